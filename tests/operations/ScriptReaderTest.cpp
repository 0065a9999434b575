// The script thread over a file it is given open (a file, a device, a pipe, a FIFO), with the
// view's part played by the test: a line longer than the limit ends the script as soon as its
// 1,025th character is read, and a stop ends the script wherever its reader waits, also for bytes
// that never come.

#include "operations/script/ScriptThread.h"

#include "operations/DeviceSetup.h"
#include "operations/ScriptFlags.h"

#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A guard against a hang, not a measure: a thread that has not ended by then never will.
constexpr auto kHang = 20s;

class ScriptReader : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        g_bScriptFailed = false;
        g_bScriptInterrupted = false;
        g_bScriptCommandDone = false;
        g_bScriptMessageOpen = false;
        g_bSetupIdle = 1;
    }
    void TearDown() override
    {
        // A thread that is still there is told to stop and joined.
        thread = {};
        for (int fd : writers)
            ::close(fd);
        g_bScriptRunning = false;
        g_bScriptFailed = false;
        g_bScriptInterrupted = false;
    }

    // Runs the script thread on `fd` as the view starts it: the script runs from here. Each line
    // it hands over is taken as done at once.
    void Start(int fd)
    {
        ASSERT_GE(fd, 0);
        g_bScriptRunning = true;
        ScriptThreadHost host;
        host.armLine = [this] {
            {
                std::lock_guard lock(mutex);
                handed.push_back(g_strScriptLine.Text());
            }
            g_bScriptCommandDone = true;
        };
        host.log = [this](const std::string& text) {
            std::lock_guard lock(mutex);
            logged += text;
        };
        host.box = [this](const std::string& text) {
            std::lock_guard lock(mutex);
            boxes.push_back(text);
        };
        std::promise<void> endedPromise;
        ended = endedPromise.get_future();
        thread
            = std::jthread([fd, host = std::move(host), done = std::move(endedPromise)](std::stop_token stop) mutable {
                  ScriptThreadOnDescriptor(fd, ScriptStart { "script.zvs", {}, 0 }, host, stop);
                  done.set_value();
              });
    }
    bool Ended() { return ended.valid() && ended.wait_for(kHang) == std::future_status::ready; }
    // Waits until `count` lines were handed over.
    bool HandedOver(std::size_t count)
    {
        const auto until = std::chrono::steady_clock::now() + kHang;
        while (Handed().size() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return Handed().size() >= count;
    }
    std::vector<std::string> Handed()
    {
        std::lock_guard lock(mutex);
        return handed;
    }
    std::string Logged()
    {
        std::lock_guard lock(mutex);
        return logged;
    }

    // The read end of a pipe whose writer has sent `bytes` and stays open.
    int PipeHolding(const std::string& bytes)
    {
        int fds[2] { -1, -1 };
        EXPECT_EQ(::pipe(fds), 0);
        writers.push_back(fds[1]);
        EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fds[0];
    }
    // A FIFO that no one writes, opened for reading without waiting for a writer.
    int FifoWithoutWriter()
    {
        const std::string path = dir.filePath("fifo").toStdString();
        ::unlink(path.c_str());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    int FileHolding(const std::string& bytes)
    {
        const std::string path = dir.filePath("file.zvs").toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }

    QTemporaryDir dir;
    std::jthread thread;
    std::future<void> ended;
    std::vector<int> writers;
    std::mutex mutex;
    std::vector<std::string> handed;
    std::string logged;
    std::vector<std::string> boxes;
};

// Whatever follows it, and whether or not more ever comes, the 1,025th character of a line ends
// the script at that line.
TEST_F(ScriptReader, ALineLongerThanTheLimitEndsTheScriptAtItsLine)
{
    struct Case {
        const char* name;
        std::function<int()> open;
        std::vector<std::string> handed;
        const char* stopLine;
    };
    const Case cases[] = {
        { "/dev/zero", [] { return ::open("/dev/zero", O_RDONLY | O_CLOEXEC); }, {}, "Script stopped at line 1.\r\n" },
        { "a file of 100,000 bytes with no line end", [&] { return FileHolding(std::string(100000, 'x')); }, {},
            "Script stopped at line 1.\r\n" },
        { "a pipe that sent a line and 1,025 characters and stays open",
            [&] { return PipeHolding("LOG one\n" + std::string(1025, 'x')); }, { "LOG one" },
            "Script stopped at line 2.\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        logged.clear();
        g_bScriptFailed = false;
        Start(c.open());
        ASSERT_TRUE(Ended()) << "the reader is still reading";
        thread = {};
        EXPECT_EQ(Handed(), c.handed);
        EXPECT_EQ(Logged(), std::string("Line longer than 1024 characters.\r\n") + c.stopLine);
        EXPECT_TRUE(g_bScriptFailed);
        EXPECT_FALSE(g_bScriptRunning);
        EXPECT_TRUE(boxes.empty());
    }
}

// Stop Script (Esc, a typed STOP) and the shut-down end a script whose reader waits for bytes
// that do not come; a line it had begun to read does not run.
TEST_F(ScriptReader, AStopEndsAReaderWaitingForBytes)
{
    struct Reader {
        const char* name;
        std::function<int()> open;
        std::vector<std::string> handed; // before the stop
    };
    const Reader readers[] = {
        { "a FIFO no one writes", [&] { return FifoWithoutWriter(); }, {} },
        { "a pipe that sent a line and stays open", [&] { return PipeHolding("LOG one\n"); }, { "LOG one" } },
        { "a pipe that sent a line and the start of the next", [&] { return PipeHolding("LOG one\r\nLOG tw"); },
            { "LOG one" } },
    };
    struct Stop {
        const char* name;
        std::function<void(std::jthread&)> stop;
        const char* logged;
    };
    const Stop stops[] = {
        { "Stop Script", [](std::jthread&) { InterruptRunningScript(); }, "Script stopped at line 1.\r\n" },
        { "the shut-down", [](std::jthread& t) { t.request_stop(); }, "" },
    };
    for (const Reader& r : readers) {
        for (const Stop& s : stops) {
            SCOPED_TRACE(std::string(r.name) + ", " + s.name);
            handed.clear();
            logged.clear();
            g_bScriptInterrupted = false;
            Start(r.open());
            ASSERT_TRUE(HandedOver(r.handed.size()));
            s.stop(thread);
            ASSERT_TRUE(Ended()) << "the reader still waits";
            thread = {};
            EXPECT_EQ(Handed(), r.handed);
            EXPECT_EQ(Logged(), s.logged);
            EXPECT_FALSE(g_bScriptRunning);
        }
    }
}

} // namespace
