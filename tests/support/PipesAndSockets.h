#pragma once
// Files that are no regular files, for the tests of their refusal: a named pipe, a bound Unix
// socket, and a watchdog that keeps a test whose refusal is missing from hanging in the open of a
// named pipe that no one writes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tonrig::test {

// Frees whoever waits in the open of the named pipe `path` for a writer: after a grace time it
// opens the pipe for writing and closes it again, as often as someone waits, until it is
// destroyed. The open that waited then goes on and reads an empty file, so a test of a refusal
// fails instead of hanging when the refusal is missing. Fired() says whether it had to.
class PipeWatchdog {
public:
    explicit PipeWatchdog(std::string path, std::chrono::milliseconds grace = std::chrono::seconds(5))
        : m_thread([this, path = std::move(path), grace](std::stop_token stop) { Watch(path, grace, stop); })
    {
    }
    bool Fired() const { return m_fired; }

private:
    void Watch(const std::string& path, std::chrono::milliseconds grace, const std::stop_token& stop)
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        const auto never = [] { return false; };
        wake.wait_for(lock, stop, grace, never);
        while (!stop.stop_requested()) {
            // Without a reader waiting, the open fails at once (ENXIO).
            if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                m_fired = true;
                ::close(fd);
            }
            wake.wait_for(lock, stop, std::chrono::milliseconds(50), never);
        }
    }

    std::atomic<bool> m_fired { false };
    std::jthread m_thread; // last: stopped and joined first
};

// A Unix socket bound at `path` while it lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || path.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

} // namespace tonrig::test
