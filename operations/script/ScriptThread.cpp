#include "operations/script/ScriptThread.h"

#include "operations/DeviceSetup.h"
#include "operations/ScriptFlags.h"
#include "operations/script/ScriptLine.h"
#include "platform/Clock.h"
#include "platform/FileToRead.h"
#include "platform/TextFormat.h"
#include "platform/Trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <istream>
#include <streambuf>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

// How long one wait for a script's next bytes lasts before the stop is looked at again.
constexpr int kReadPollMs = 10;

// One step of a wait. A manual clock returns from its 10 ms at once; the short real pause keeps
// such a wait from spinning.
bool WaitStep(const std::stop_token& stop)
{
    using namespace std::chrono_literals;
    platform::GetClock().SleepFor(10ms, stop);
    std::this_thread::sleep_for(200us);
    return !stop.stop_requested();
}

template <class Pred> void WaitWhile(const std::stop_token& stop, Pred pred)
{
    while (!stop.stop_requested() && pred() && WaitStep(stop)) { }
}

// A script file's bytes as a stream over its descriptor (owned, closed at the end). A read waits
// for bytes in short polls and, once `stopped` says so, ends as the file's end would: a pipe or
// FIFO that has no data, or a device that never ends, holds a script only until it is stopped.
class StoppableFileBuf final : public std::streambuf {
public:
    StoppableFileBuf(int fd, std::function<bool()> stopped)
        : m_fd(fd)
        , m_stopped(std::move(stopped))
    {
    }
    ~StoppableFileBuf() override { ::close(m_fd); }
    StoppableFileBuf(const StoppableFileBuf&) = delete;
    StoppableFileBuf& operator=(const StoppableFileBuf&) = delete;

protected:
    int_type underflow() override
    {
        while (!m_stopped()) {
            pollfd poll { m_fd, POLLIN, 0 };
            const int ready = ::poll(&poll, 1, kReadPollMs);
            if (ready < 0 && errno != EINTR)
                return traits_type::eof();
            if (ready <= 0)
                continue;
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n > 0) {
                setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + n);
                return traits_type::to_int_type(m_buffer[0]);
            }
            // Its end, or an error (a folder's too), ends the script's text.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return traits_type::eof();
        }
        return traits_type::eof();
    }

private:
    int m_fd;
    std::function<bool()> m_stopped;
    std::array<char, 4096> m_buffer {};
};

int EndScriptThread()
{
    g_bScriptRunning = false;
    TraceText("Script task ended.\n");
    return 0;
}

} // namespace

int ScriptThreadProc(ScriptStart start, const ScriptThreadHost& host, std::stop_token stop)
{
    // Only a regular file: a named pipe with no writer, or a device, would hold the script for ever.
    const platform::FileToRead file = platform::OpenFileToRead(start.file);
    if (!file) {
        const std::string text = FileOpenErrorText(start.file);
        if (host.log)
            host.log(FileOpenErrorText(start.file, file.notRegular ? file.why : std::string()) + "\r\n");
        if (host.box)
            host.box(text);
        return EndScriptThread();
    }
    return ScriptThreadOnDescriptor(file.fd, std::move(start), host, stop);
}

int ScriptThreadOnDescriptor(int fd, ScriptStart start, const ScriptThreadHost& host, std::stop_token stop)
{
    StoppableFileBuf file(fd, [&stop] { return stop.stop_requested() || !g_bScriptRunning; });
    std::istream in(&file);
    ScriptStream stream(in);
    stream.SkipByteOrderMark();
    std::string label = start.label;
    int line = 0;
    std::array<char, kScriptLineLimit> buffer {};
    while (g_bScriptRunning && !stop.stop_requested()) {
        g_bScriptCommandDone = false;
        buffer.fill(0);
        const ScriptLineRead read = ReadScriptLine(stream, buffer.data(), buffer.size());
        // Stopped while it read, the reader gave up: what it read of the line does not run.
        if (read.count == 0 || !g_bScriptRunning || stop.stop_requested())
            break;
        line = read.line;
        if (read.tooLong) {
            // A bad line as soon as its 1,025th character is read: nothing after it is read.
            if (host.log)
                host.log("Line longer than 1024 characters.\r\n");
            FailRunningScript();
            break;
        }
        const std::string text = TrimLeft(DecodeScriptText(std::string_view(buffer.data(), read.count)));
        if (IsSkippedScriptLine(text))
            continue;
        if (label.empty()) {
            g_strScriptLine.Set(text, line);
            WaitWhile(stop, [] { return g_bSetupIdle != 1 && g_bScriptRunning; });
            if (!g_bScriptRunning || stop.stop_requested())
                break;
            if (host.armLine)
                host.armLine();
        } else {
            if (UpperAscii(Trim(text)) == "LABEL " + UpperAscii(Trim(label)))
                label.clear();
            g_bScriptCommandDone = true;
        }
        WaitWhile(stop, [] { return !g_bScriptCommandDone && g_bScriptRunning; });
        WaitWhile(stop, [] { return g_bScriptMessageOpen.load(); });
    }
    if (!label.empty() && g_bScriptRunning && !stop.stop_requested()) {
        if (host.log)
            host.log(platform::Format("Label not found: %s\r\n", label.c_str()));
        line = start.gotoLine;
        FailRunningScript();
    }
    if ((g_bScriptFailed || g_bScriptInterrupted) && !stop.stop_requested() && host.log) {
        // Stopped before it read a line, it stopped at its first; stopped by a person while it
        // sought a GOTO's label, at the GOTO. A line that failed names itself.
        if (g_bScriptInterrupted && !label.empty() && start.gotoLine > 0)
            line = start.gotoLine;
        host.log(platform::Format("Script stopped at line %d.\r\n", std::max(line, 1)));
    }
    return EndScriptThread();
}
