// A recorded run of the whole program, offscreen on the virtual programmer: the application and
// its main window start, a device is chosen, the chip is read, a small HEX file is opened and
// written, a short script runs, and the window is closed over an edit in the buffer. Everything
// the program shows on the way (each message-log line in its colour, each message box with its
// buttons and the answer it got, each dialog the run passes, the window's title after each step)
// goes into a transcript, which must match tests/app/recorded-run.txt line for line. What varies
// from run to run (temporary folders, elapsed times) is replaced by placeholders.
//
// TONRIG_RECORD=1 in the environment writes the transcript to that file instead.

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "buffer/ui/FileOptionsDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceClassTable.h"
#include "catalogue/DeviceLibrary.h"
#include "catalogue/DeviceSelection.h"
#include "controls/ui/RichEditCtrlExtend.h"
#include "link/LinkLease.h"
#include "link/ProgrammerLink.h"
#include "link/ProgrammerModel.h"
#include "operations/OperationControl.h"
#include "operations/OperationState.h"
#include "operations/ScriptFlags.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/ScriptEditor.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/ViewSetup.h"
#include "platform/Clock.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/OsVersion.h"
#include "platform/TextFormat.h"
#include "platform/usb/UsbProviders.h"
#include "shell/MenuTable.h"
#include "sim/VirtualProgrammer.h"
#include "support/TestEnvironment.h"
#include "support/ViewGlobalsReset.h"
#include "support/VirtualProgram.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <utility>

using namespace std::chrono_literals;
using tonrig::test::ProcessEventsUntil;

namespace {

// The menu commands the run gives, by the ids the menus and the toolbar use.
constexpr UINT kDeviceRead = 32803;
constexpr UINT kDeviceWrite = 32804;
constexpr UINT kRunScript = 32962;
constexpr UINT kOpenScript = 32964;

// The script of step (c): a fill of the code buffer that its READ then replaces unasked, a
// verify against the chip, a box, and lines of its own.
constexpr const char* kScript = "; the recorded run's script\n"
                                "LOG The script begins.\n"
                                "FILL 5A 0 F\n"
                                "READ\n"
                                "VERIFY\n"
                                "MESSAGE The script has read and verified the chip.\n"
                                "LOG The script ends.\n";

// Intel HEX records of 16 bytes for `data` from `address`, without the end record.
std::string HexRecords(std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, data.size() - at);
        const unsigned where = address + static_cast<unsigned>(at);
        unsigned sum = static_cast<unsigned>(n) + ((where >> 8) & 0xFF) + (where & 0xFF);
        out += platform::Format(":%02X%04X00", static_cast<unsigned>(n), where);
        for (std::size_t i = 0; i < n; ++i) {
            out += platform::Format("%02X", data[at + i]);
            sum += data[at + i];
        }
        out += platform::Format("%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    return out;
}

// Control characters as escapes, so that each entry stays one line of the transcript.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20)
            out += platform::Format("\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        else
            out += c;
    }
    return out;
}

std::string ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return "OK";
    case MB_OKCANCEL:
        return "OK/Cancel";
    case MB_YESNOCANCEL:
        return "Yes/No/Cancel";
    case MB_YESNO:
        return "Yes/No";
    case MB_RETRYCANCEL:
        return "Retry/Cancel";
    default:
        return platform::Format("buttons 0x%X", type & MB_TYPEMASK);
    }
}

std::string IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case 0:
        return "none";
    case MB_ICONERROR:
        return "error";
    case MB_ICONQUESTION:
        return "question";
    case MB_ICONWARNING:
        return "warning";
    case MB_ICONINFORMATION:
        return "information";
    default:
        return platform::Format("0x%X", type & MB_ICONMASK);
    }
}

std::string AnswerName(int answer)
{
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDRETRY:
        return "Retry";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return std::to_string(answer);
    }
}

// The run as the program shows it, a line an entry. Message-log lines are taken from the log's
// document as it stands, each once it is complete; a box answered on the GUI thread first takes
// the lines before it, so boxes and lines keep their order.
class Transcript {
public:
    // Answers boxes from the queue, then with OK (the first button of the boxes the run expects
    // to see unasked).
    Transcript()
    {
        platform::SetMessageBoxService([this](const std::string& text, const std::string& caption, UINT type) {
            return Box(text, caption, type);
        });
    }
    ~Transcript() { platform::SetMessageBoxService({}); }

    void Watch(CRichEditCtrlExtend* log) { m_log = log; }
    // Replaces `path` (and what it stands for) by `placeholder` wherever the transcript shows it.
    void Hide(const std::string& path, const std::string& placeholder)
    {
        if (path.empty())
            return;
        m_hidden.emplace_back(path, placeholder);
        const QString canonical = QDir(QString::fromStdString(path)).canonicalPath();
        if (!canonical.isEmpty() && canonical.toStdString() != path)
            m_hidden.emplace_back(canonical.toStdString(), placeholder);
    }
    void QueueAnswer(int answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(answer);
    }
    std::size_t UnusedAnswers() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers.size();
    }

    void Step(const std::string& name)
    {
        TakeLog(false);
        Add("== " + name);
    }
    void Note(const std::string& kind, const std::string& text)
    {
        TakeLog(false);
        Add(kind + " " + Normalise(text));
    }
    // The log's new lines and the main window's title; `last`: the run's end, where the log's
    // unfinished line counts too.
    void EndOfStep(const QWidget* window, bool last = false)
    {
        TakeLog(last);
        if (window)
            Add("title " + Normalise(window->windowTitle().toStdString()));
    }

    std::string Text() const
    {
        std::lock_guard lock(m_mutex);
        std::string out;
        for (const std::string& line : m_lines)
            out += line + "\n";
        return out;
    }

private:
    int Box(const std::string& text, const std::string& caption, UINT type)
    {
        const bool onGui = QThread::currentThread() == qApp->thread();
        if (onGui)
            TakeLog(false);
        int answer = IDOK;
        {
            std::lock_guard lock(m_mutex);
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.pop_front();
            }
        }
        std::string extra;
        if (type & ~(MB_TYPEMASK | MB_ICONMASK))
            extra = platform::Format(" flags=0x%X", type & ~(MB_TYPEMASK | MB_ICONMASK));
        Add("box [" + Normalise(caption) + "] \"" + Normalise(text) + "\" buttons=" + ButtonsOf(type)
            + " icon=" + IconOf(type) + extra + (onGui ? "" : " (from a worker)") + " -> " + AnswerName(answer));
        return answer;
    }

    // The complete log lines not yet taken; the last line too, finished or not, when `all`. A log
    // that has lost lines (cleared, or its oldest dropped) is taken again from its top.
    void TakeLog(bool all)
    {
        if (!m_log || QThread::currentThread() != qApp->thread())
            return;
        const QTextDocument* document = m_log->document();
        const int blocks = document->blockCount();
        if (blocks - 1 < m_logBlocks) {
            Add("log (lines went)");
            m_logBlocks = 0;
        }
        const int end = all ? blocks : blocks - 1;
        for (; m_logBlocks < end; ++m_logBlocks) {
            const QTextBlock block = document->findBlockByNumber(m_logBlocks);
            if (m_logBlocks == blocks - 1 && block.text().isEmpty())
                break;
            Add(LogLine(block));
        }
    }

    // "log #rrggbb text": the colour of each run of text before it ("default" where the text has
    // none of its own); an empty line is "log -".
    std::string LogLine(const QTextBlock& block) const
    {
        std::vector<std::pair<std::string, std::string>> runs; // colour, text
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.text().isEmpty())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const std::string colour = format.hasProperty(QTextFormat::ForegroundBrush)
                ? format.foreground().color().name().toStdString()
                : std::string("default");
            if (runs.empty() || runs.back().first != colour)
                runs.emplace_back(colour, std::string());
            runs.back().second += fragment.text().toStdString();
        }
        if (runs.empty())
            return "log -";
        std::string out = "log";
        for (const auto& [colour, text] : runs)
            out += " " + colour + " " + Normalise(text);
        return out;
    }

    std::string Normalise(const std::string& raw) const
    {
        std::string text = OneLine(raw);
        for (const auto& [path, placeholder] : m_hidden) {
            for (std::size_t at = text.find(path); at != std::string::npos;
                 at = text.find(path, at + placeholder.size()))
                text.replace(at, path.size(), placeholder);
        }
        QString q = QString::fromStdString(text);
        // A temporary folder no one named above.
        static const QRegularExpression kTemporary(QStringLiteral("/tmp/[^\\s\"/]*-[A-Za-z0-9]{6}"));
        q.replace(kTemporary, QStringLiteral("<temporary>"));
        // Elapsed times, in seconds or as hours:minutes:seconds.
        static const QRegularExpression kSeconds(QStringLiteral("\\d+(\\.\\d+)? seconds"));
        q.replace(kSeconds, QStringLiteral("<n> seconds"));
        static const QRegularExpression kClock(QStringLiteral("\\b\\d+:\\d\\d:\\d\\d\\b"));
        q.replace(kClock, QStringLiteral("<h:mm:ss>"));
        return q.toStdString();
    }

    void Add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::deque<int> m_answers;
    std::vector<std::pair<std::string, std::string>> m_hidden;
    CRichEditCtrlExtend* m_log = nullptr;
    int m_logBlocks = 0;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first lines where `actual` leaves `expected`, with a few lines before them.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(actual);
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    std::string out = platform::Format("the transcript leaves the recording at line %zu:\n", at + 1);
    for (std::size_t i = at >= 3 ? at - 3 : 0; i < at; ++i)
        out += "    " + want[i] + "\n";
    for (std::size_t i = at; i < std::min(want.size(), at + 6); ++i)
        out += "  - " + want[i] + "\n";
    if (at >= want.size())
        out += "  - (the recording ends)\n";
    for (std::size_t i = at; i < std::min(got.size(), at + 6); ++i)
        out += "  + " + got[i] + "\n";
    if (at >= got.size())
        out += "  + (the run ends)\n";
    return out;
}

class RecordedRun : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The program starts as a fresh process does, with no device list loaded yet.
        g_DeviceLibrary.FreeAll();
        transcript.Hide(dir.path().toStdString(), "<run>");
        transcript.Hide(tonrig::test::IsolatedEnvironment::Root(), "<home>");
    }
    void TearDown() override
    {
        app.reset();
        g_DeviceLibrary.FreeAll();
        tonrig::test::ResetViewGlobals();
    }

    bool Idle() const
    {
        return !view->Pump().Running() && view->Control().ArmedTimer() == 0 && !g_LinkLease.IsHeld()
            && g_nOperationState <= kStateIdle && !view->DeviceSetupOwner().Setup().Busy();
    }
    bool ScriptEnded() const
    {
        return !view->WorkerRunning(WorkerSlot::Script) && !view->IsTimerArmed(CTonrigView::kTimerScriptGoto)
            && !view->IsTimerArmed(CTonrigView::kTimerScriptStart) && !g_bScriptRunning;
    }
    // Waits for `done`, then lets what the step posted on its way out arrive.
    void Settle(const std::function<bool()>& done)
    {
        ASSERT_TRUE(ProcessEventsUntil(done, 60s)) << view->MessageLog().GetText();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_TRUE(done()) << view->MessageLog().GetText();
    }
    bool Execute(UINT id) { return app->MainFrame()->Commands().Execute(id); }
    QWidget* Window() const { return app->MainFrame(); }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    tonrig::test::ScopedSettingsFile settings;
    Transcript transcript;
    platform::ScopedClock clock { platform::MakeScaledClock(20) };
    // The log names the system at start-up: the same one on every machine.
    platform::ScopedOsVersionProbe osFacts { [] {
        platform::OsFacts facts;
        facts.ok = true;
        facts.kernelRelease = "6.1.0-13-amd64";
        facts.kernel = { 6, 1, 0 };
        facts.machine = "x86_64";
        facts.prettyName = "Debian GNU/Linux 12 (bookworm)";
        facts.buildArchitecture = "x86_64";
        return facts;
    } };
    std::shared_ptr<sim::Box> box;
    tonrig::test::ScopedVirtualProgram program { box };
    std::unique_ptr<CTonrigApp> app;
    CTonrigView* view = nullptr;
};

TEST_F(RecordedRun, ReadWriteScriptAndCloseShowWhatTheRecordingShows)
{
    ASSERT_TRUE(platform::usb::VirtualUsbRequested());

    transcript.Step("start");
    app = std::make_unique<CTonrigApp>();
    ASSERT_TRUE(app->InitInstance(false));
    view = app->MainFrame()->MainView();
    transcript.Watch(&view->MessageLog());
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return g_nOperationState == kStateIdle && box && Idle(); }));
    transcript.EndOfStep(Window());

    transcript.Step("choose the device 27C256");
    const std::optional<DeviceSelectEntry> found = tonrig::test::SelectionEntryNamed("27C256");
    ASSERT_TRUE(found);
    const DeviceSelectEntry entry = *found;
    app->SetDeviceSelector([this, entry] {
        transcript.Note("dialog", "device selection -> " + entry.name);
        CTonrigApp::DeviceChoice choice;
        choice.cancelled = !SelectDeviceEntry(entry);
        choice.selectedClass = entry.classIndex;
        return choice;
    });
    ASSERT_TRUE(Execute(ID_DEVICE_LIST));
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return Idle(); }));
    ASSERT_EQ(g_CurrentDevice.m_strName, "27C256");
    transcript.EndOfStep(Window());

    transcript.Step("(a) Device > Read");
    ASSERT_TRUE(Execute(kDeviceRead));
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return Idle(); }));
    transcript.EndOfStep(Window());

    transcript.Step("(b) File > Open a HEX file, Device > Write");
    std::vector<std::uint8_t> low(48), high(20);
    for (std::size_t i = 0; i < low.size(); ++i)
        low[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t i = 0; i < high.size(); ++i)
        high[i] = static_cast<std::uint8_t>(0xC0 - i * 5);
    const std::string hexFile = Path("image.hex");
    tonrig::test::WriteFileText(hexFile, HexRecords(0x0000, low) + HexRecords(0x1000, high) + ":00000001FF\n");
    CBufferCommands& commands = view->BufferCommands();
    commands.SetOpenFileChooser([&](const std::string&, const std::string&) {
        transcript.Note("dialog", "Open -> " + hexFile);
        return CBufferCommands::FileChoice { hexFile, "" };
    });
    commands.SetOptionsRunner([&](CFileOptionsDlg& dialog) {
        dialog.accept();
        transcript.Note("dialog",
            dialog.windowTitle().toStdString() + " -> OK: format \"" + dialog.m_strFormat + "\", offset "
                + dialog.m_strOffset + ", fill " + dialog.m_strFill + ", mode " + std::to_string(dialog.m_nOpenMode));
        return true;
    });
    commands.SetSaveFileChooser([&](const std::string&, const std::string&) {
        transcript.Note("dialog", "Save As -> cancelled");
        return CBufferCommands::FileChoice {};
    });
    ASSERT_TRUE(Execute(ID_FILE_OPEN));
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return Idle(); }));
    transcript.EndOfStep(Window());
    ASSERT_TRUE(Execute(kDeviceWrite));
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return Idle(); }));
    transcript.EndOfStep(Window());

    transcript.Step("(c) Script > Open Script, Run Script");
    const std::string scriptFile = Path("run.zvs");
    tonrig::test::WriteFileText(scriptFile, kScript);
    view->ScriptEditor().SetOpenChooser([&](const std::string& caption, const std::string&) {
        transcript.Note("dialog", caption + " -> " + scriptFile);
        return scriptFile;
    });
    ASSERT_TRUE(Execute(kOpenScript));
    ASSERT_TRUE(Execute(kRunScript));
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return ScriptEnded() && Idle(); }));
    transcript.EndOfStep(Window());

    transcript.Step("(d) an edit in the buffer, the window closed: Cancel, then No");
    commands.ShowBufferTab(1);
    commands.HexView()->SetCursor(0);
    for (const char c : std::string("AB")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(c)));
        QApplication::sendEvent(commands.HexView(), &press);
    }
    transcript.EndOfStep(Window());
    transcript.QueueAnswer(IDCANCEL);
    app->MainFrame()->close();
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return Idle(); }));
    transcript.EndOfStep(Window());
    transcript.QueueAnswer(IDNO);
    app->MainFrame()->close();
    ASSERT_NO_FATAL_FAILURE(Settle([&] { return view->IsShutDown(); }));
    transcript.EndOfStep(Window(), true);
    EXPECT_EQ(transcript.UnusedAnswers(), 0u);
    EXPECT_TRUE(box->ProtocolErrors().empty());

    const std::string recording = tonrig::test::SourcePath("tests/app/recorded-run.txt");
    const std::string actual = transcript.Text();
    const char* record = std::getenv("TONRIG_RECORD");
    if (record && std::string(record) == "1") {
        tonrig::test::WriteFileText(recording, actual);
        std::cout << "recorded " << recording << "\n";
        return;
    }
    const std::vector<std::uint8_t> bytes = tonrig::test::ReadFileBytes(recording);
    const std::string expected(bytes.begin(), bytes.end());
    ASSERT_FALSE(expected.empty()) << recording << " holds no recording: run with TONRIG_RECORD=1";
    EXPECT_TRUE(actual == expected) << FirstDifference(expected, actual);
}

} // namespace
