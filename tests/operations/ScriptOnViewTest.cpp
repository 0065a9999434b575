// The script engine on the program's own view against the virtual programmer: scripts run on
// their thread and line by line on the GUI thread, typed lines, the editor tab, failures that end
// a script with the line that failed, and the shut-down while a script waits.

#include "operations/ui/TonrigView.h"

#include "operations/OperationControl.h"
#include "operations/ScriptFlags.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/ScriptEditor.h"
#include "operations/ui/View2Header.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "platform/ui/QtServices.h"
#include "shell/Language.h"

#include "ScriptViewFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTabBar>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tonrig::test::Count;
using tonrig::test::ProcessEventsUntil;

namespace {

// Reads a whole file as bytes. Binary mode keeps CR and LF as written, and a file that cannot be
// opened gives an empty vector, which matches no expected content.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class ScriptOnView : public tonrig::test::ScriptViewFixture {
protected:
    // Points the global view at this fixture's view and lowers both script flags. Code that
    // reaches the view through g_pMainView then finds this one, and no flag left by an earlier
    // test holds the script.
    void SetUp() override
    {
        ViewOnBoxFixture::SetUp();
        // A fatal failure in the base set-up may leave the view unusable, so nothing more is set.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        g_pMainView = view.get();
        g_bScriptCommandDone = false;
        g_bScriptMessageOpen = false;
    }
    // The global pointer is cleared and the default box service restored before the base tears the
    // view down, because tests install box callbacks that capture their own locals by reference.
    // g_bScriptFailed is lowered last so it cannot carry into the next test.
    void TearDown() override
    {
        g_pMainView = nullptr;
        platform::SetMessageBoxService({});
        ViewOnBoxFixture::TearDown();
        g_bScriptFailed = false;
    }

    // Starts the script on its thread, then pumps the GUI thread's events until the script has
    // ended, for up to 30 s. The lines run on the GUI thread, so without the pumping none of them
    // would run. On a timeout the log is printed.
    void RunScript(const std::string& path)
    {
        view->StartScriptThread(path, {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 30s)) << Log();
        Flush();
    }
    // The cast holds only for ids that name one of the rich-edit panes.
    CRichEditCtrlExtend& Pane(int id) const { return *static_cast<CRichEditCtrlExtend*>(view->GetDlgItem(id)); }
};

TEST_F(ScriptOnView, AScriptOfEveryKindRunsLineByLine)
{
    Select(200, 16);
    // Intel HEX: 16 bytes at 0.
    Write("DATA.HEX", ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    // Each kind of line appears once. cls clears the log that holds LOG first; abc is too short
    // and the ; and / lines are comments, so none of them runs. FILL 00 F FFFFFF reaches byte 15
    // alone, SAVE writes the buffer before LOAD replaces it, and CHECKBOX frob names an unknown
    // option, which only leaves a note.
    const std::string script = Write("all.zvs",
        "LOG first\r\n"
        "cls\r\n"
        "abc\r\n"
        "; a comment\r\n"
        "/ another\r\n"
        "\r\n"
        "FILL AA\r\n"
        "FILL 00 F FFFFFF\r\n"
        "BYTESWAP\r\n"
        "SAVE out.bin\r\n"
        "LOAD DATA.HEX\r\n"
        "OFFSET FILE 10\r\n"
        "OFFSET DEVICE 20\r\n"
        "SPEED -1\r\n"
        "CHECKBOX READ\r\n"
        "UNCHECKBOX ERASE\r\n"
        "CHECKBOX temp protect\r\n"
        "CHECKBOX frob\r\n"
        "COLOR LOG BKG 102030\r\n"
        "COLOR COMMAND FONT 405060\r\n"
        "HELP\r\n"
        "LOG last\r\n");
    // Each option starts opposite to what the script sets, so every change shows.
    header->SetOption(HeaderOption::Read, false);
    header->SetOption(HeaderOption::Erase, true);
    header->SetOption(HeaderOption::TempUnprotect, false);
    RunScript(script);

    const std::string log = Log();
    EXPECT_EQ(log.find("Script stopped"), std::string::npos) << log;
    // CLS cleared what came before it; the short line and the comments after it ran nothing.
    EXPECT_EQ(log.rfind("FILL AA\n", 0), 0u) << log;
    EXPECT_EQ(log.find("first"), std::string::npos) << log;
    const std::vector<std::string> order { "FILL AA\n", "FILL 00 F FFFFFF\n", "BYTESWAP\n", "SAVE out.bin\n",
        "LOAD DATA.HEX\n", "OFFSET FILE 10\n", "OFFSET DEVICE 20\n", "SPEED -1\n", "CHECKBOX READ\n",
        "UNCHECKBOX ERASE\n", "CHECKBOX temp protect\nCHECKBOX frob\nUnknown option.\n", "COLOR LOG BKG 102030\n",
        "COLOR COMMAND FONT 405060\n", "HELP\n=============================\n", "WAIT <seconds>  (wait seconds)\n",
        "================\nlast\n" };
    // Each part is searched for from the end of the one before, so the parts must appear in this
    // order. LOG lines show only their text, and HELP's echo is followed straight by the help's
    // first line. temp protect sets its option with no note, while frob's note follows its own
    // echo.
    std::size_t at = 0;
    for (const std::string& part : order) {
        const std::size_t found = log.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << log;
        at = found + part.size();
    }

    // FILL AA, FILL 00 on byte 15 alone (its end clamped to the buffer's), the pairs swapped:
    // saved; then the HEX file read as Intel HEX.
    std::vector<std::uint8_t> saved(16, 0xAA);
    saved[14] = 0x00;
    EXPECT_EQ(ReadBytes(Path("out.bin")), saved);
    std::vector<std::uint8_t> hex(16);
    for (int i = 0; i < 16; ++i)
        hex[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // LOAD replaced the buffer with the HEX record's 16 bytes, 00 to 0F.
    EXPECT_EQ(view->m_CodeBuffer, hex);

    EXPECT_EQ(header->FileOffsetText(), "10");
    EXPECT_EQ(header->DeviceOffsetText(), "20");
    EXPECT_EQ(header->SpeedLevel(), 2);
    EXPECT_TRUE(header->Snapshot().Option(HeaderOption::Read));
    EXPECT_FALSE(header->Snapshot().Option(HeaderOption::Erase));
    EXPECT_TRUE(header->Snapshot().Option(HeaderOption::TempUnprotect)) << "the help's spelling";
    // A new model reads the stored options, which shows that the script stored its changes and did
    // not only display them.
    const HeaderModel stored; // reads the stored options
    EXPECT_TRUE(stored.Option(HeaderOption::Read));
    EXPECT_FALSE(stored.Option(HeaderOption::Erase));
    EXPECT_TRUE(stored.Option(HeaderOption::TempUnprotect));
    EXPECT_EQ(Pane(CTonrigView::IDC_MESSAGE_LOG).palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(Pane(CTonrigView::IDC_COMMAND_LINE).palette().color(QPalette::Text), QColor(0x40, 0x50, 0x60));
    // No line of the script showed a box.
    EXPECT_EQ(boxes.Count(), 0u) << ::testing::PrintToString(BoxTexts());
}

TEST_F(ScriptOnView, TypedFillClampsItsEndToTheBufferAndTypedClsClearsTheLog)
{
    Select(200, 16);
    view->ExecuteScriptLine("FILL AA", CTonrigView::ScriptSource::Typed);
    EXPECT_EQ(view->m_CodeBuffer, std::vector<std::uint8_t>(16, 0xAA));
    // An end past the buffer is its last byte.
    view->ExecuteScriptLine("FILL 00 E FFFFFF", CTonrigView::ScriptSource::Typed);
    std::vector<std::uint8_t> expected(16, 0xAA);
    // The end FFFFFF is clamped to F, so bytes 14 and 15 become 00.
    expected[14] = expected[15] = 0x00;
    EXPECT_EQ(view->m_CodeBuffer, expected);
    // A start past it changes nothing and says why in red.
    view->MessageLog().clear();
    view->ExecuteScriptLine("FILL 11 10 1F", CTonrigView::ScriptSource::Typed);
    EXPECT_EQ(view->m_CodeBuffer, expected);
    // A refused typed FILL logs its echo and its reason, and the buffer keeps its bytes.
    EXPECT_EQ(Log(), "FILL 11 10 1F\nBad value: 10 (the buffer ends at F)\n");
    EXPECT_EQ(LineColour("Bad value: 10 (the buffer ends at F)"), CTonrigView::kLogError);
    view->ExecuteScriptLine("FILL 00 0 FFFFFF", CTonrigView::ScriptSource::Typed);
    EXPECT_EQ(view->m_CodeBuffer, std::vector<std::uint8_t>(16, 0x00)) << "filled to the end";
    // A one-character text does nothing; "?" is the help.
    view->ExecuteScriptLine("x", CTonrigView::ScriptSource::Typed);
    // A one-character line is not even echoed.
    EXPECT_EQ(Log().find("x\n"), std::string::npos);
    view->ExecuteScriptLine("?", CTonrigView::ScriptSource::Typed);
    EXPECT_NE(Log().find("ZelvoScript Command Example:"), std::string::npos);
    view->ExecuteScriptLine("CLS", CTonrigView::ScriptSource::Typed);
    // CLS clears the whole log, its own echo included.
    EXPECT_EQ(Log(), "");
    view->ExecuteScriptLine("FROB", CTonrigView::ScriptSource::Typed);
    // An unknown word is echoed, then refused.
    EXPECT_EQ(Log(), "FROB\nUnknown command.\n");
}

TEST_F(ScriptOnView, AFailingLineEndsTheScriptNamingItsLine)
{
    Select(200, 16);
    Write("afile", "x");
    struct Case {
        const char* name;
        std::string line;
        std::string message;
    };
    // Each case is the third line of an otherwise good script. The over-long line runs far past
    // the limit and ends in CLS, yet before must stay in the log: no part of the cut line runs.
    // The two file cases leave message empty because their text names a path, which the tests
    // further down check.
    const Case cases[] = {
        { "a missing file", "LOAD missing.bin", "" },
        { "a folder that cannot hold the file", "SAVE afile/out.bin", "" },
        { "an unknown command", "FROB 1", "Unknown command." },
        { "an over-long line", "LOG " + std::string(1492, 'x') + "   CLS", "Line longer than 1024 characters." },
        { "extra digits", "FILL 00 1000000", "Bad value: 1000000" },
        { "a FILL starting past the buffer", "FILL AA 10 30", "Bad value: 10 (the buffer ends at F)" },
        { "a FILL ending before its start", "FILL BB 8 4", "Bad value: 4 (it lies before 8)" },
        { "a missing label", "GOTO NOWHERE", "Label not found: NOWHERE" },
    };
    const std::vector<std::uint8_t> before = tonrig::test::Pattern(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same pattern and an empty log, so the checks below see only
        // this case's work.
        view->m_CodeBuffer = before;
        view->MessageLog().clear();
        const std::string script
            = Write("fail.zvs", "; the failing line is line 3\r\nLOG before\r\n" + c.line + "\r\nLOG after\r\n");
        RunScript(script);
        const std::string log = Log();
        EXPECT_EQ(Count(log, "Script stopped at line 3."), 1u) << log;
        // Exactly one stop line, so the failure is not reported twice.
        EXPECT_EQ(Count(log, "Script stopped"), 1u) << log;
        EXPECT_NE(log.find("before\n"), std::string::npos) << "the log is kept";
        EXPECT_EQ(log.find("after"), std::string::npos) << log;
        if (!c.message.empty()) {
            EXPECT_EQ(LineColour(c.message), CTonrigView::kLogError) << log;
        }
        EXPECT_LT(log.find("before\n"), log.find("Script stopped")) << log;
        // The failing line and everything after it left the buffer as it was.
        EXPECT_EQ(view->m_CodeBuffer, before) << "no byte changed";
    }
}

TEST_F(ScriptOnView, StopEndsAScriptAsAskedAndStopScriptNamesItsLine)
{
    // A STOP in the script ends it as asked: STOP is echoed, LOG two never runs and no stop
    // message is logged.
    RunScript(Write("stop.zvs", "LOG one\nSTOP\nLOG two\n"));
    EXPECT_NE(Log().find("one\nSTOP\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("two"), std::string::npos);
    EXPECT_EQ(Log().find("Script stopped"), std::string::npos) << "the script's own end\n" << Log();

    // The user's stop while the script waits on line 2: Stop Script (the menu, Esc) and a typed STOP.
    const std::pair<const char*, std::function<void()>> stops[] = {
        { "Stop Script", [&] { view->OnStopScript(); } },
        { "a typed STOP", [&] { view->ExecuteScriptLine("STOP", CTonrigView::ScriptSource::Typed); } },
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        view->MessageLog().clear();
        view->StartScriptThread(Write("wait.zvs", "LOG one\nWAIT 60\nLOG two\n"), {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
        // A posted task still runs while the script waits, and the stop ends the wait at once.
        bool ran = false;
        // A task posted now still runs, so the WAIT does not block the GUI thread.
        platform::post([&] { ran = true; });
        ASSERT_TRUE(ProcessEventsUntil([&] { return ran; }));
        QElapsedTimer timer;
        timer.start();
        stop();
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 30s));
        Flush();
        // 10 s is far below the WAIT's 60 s, so passing shows the stop cut the wait short.
        EXPECT_LT(timer.elapsed(), 10000) << "the stop does not wait for the WAIT of 60 s";
        EXPECT_FALSE(view->IsTimerArmed(CTonrigView::kTimerScriptWait));
        EXPECT_EQ(Log().find("two"), std::string::npos);
        EXPECT_EQ(Count(Log(), "Script stopped"), 1u) << Log();
        // A stop by the user, unlike a STOP in the script, logs the line the script stood on, in
        // the error colour.
        EXPECT_EQ(LineColour("Script stopped at line 2."), CTonrigView::kLogError) << Log();
    }
}

// A stop in the same turn of the GUI thread as the start holds, whether the script's thread has
// read its file by then or not: nothing of it runs.
TEST_F(ScriptOnView, AStopBeforeTheThreadGetsGoingHolds)
{
    // The stop comes before the GUI thread returns to its event loop, so the script's thread may
    // or may not have read its file yet.
    view->StartScriptThread(Write("slow.zvs", "LOG never\nLOG nor this\n"), {});
    view->OnStopScript();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 5s)) << Log();
    Flush();
    EXPECT_EQ(Log().find("never"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("nor this"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Script stopped at line 1.\n"), std::string::npos) << Log();
}

// A stop while a GOTO's run seeks its label names the GOTO, the line the script was on: the lines
// passed over on the way ran nothing. The second run is held on its way as an open MESSAGE box
// holds a script: the flag is raised once the first run has ended, before the GUI thread (which
// starts the second) gets to run again.
TEST_F(ScriptOnView, AStopWhileAGotoSeeksItsLabelNamesTheGoto)
{
    view->StartScriptThread(Write("loop.zvs", "LOG one\nGOTO far\nLOG passed over\nLOG and this\n"), {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptGoto); }, 10s)) << Log();
    // Waits up to about 10 s, in 1 ms steps, for the first run's thread to end.
    for (int i = 0; i < 10000 && view->WorkerRunning(WorkerSlot::Script); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(view->WorkerRunning(WorkerSlot::Script));
    // Raised now, the flag holds the second run once it has read a line, as an open MESSAGE box
    // would.
    g_bScriptMessageOpen = true;
    // The second run has read a line on its way to the label, and waits.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !view->ScriptHandOverPending() && view->WorkerRunning(WorkerSlot::Script); }, 10s))
        << Log();
    view->OnStopScript();
    // Lowered after the stop, so the held run can go on and see the stop.
    g_bScriptMessageOpen = false;
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 10s)) << Log();
    Flush();
    EXPECT_EQ(Log(), "one\nGOTO far\nScript stopped at line 2.\n");
}

// A line that fails while a GOTO seeks its label names itself, not the GOTO.
TEST_F(ScriptOnView, AnOverLongLineMetWhileAGotoSeeksItsLabelNamesItself)
{
    RunScript(Write("far.zvs", "LOG one\nGOTO far\nLOG " + std::string(1100, 'x') + "\nLABEL far\nLOG two\n"));
    // Waits further, until the script has ended and the log holds exactly one stop line, so the
    // log compared below is complete.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded() && Count(Log(), "stopped") == 1; }, 10s)) << Log();
    Flush();
    EXPECT_EQ(Log(), "one\nGOTO far\nLine longer than 1024 characters.\nScript stopped at line 3.\n");
}

// A typed SCRIPT ends the running script as Stop Script does, and the log says where, before the
// new script runs or its file is found missing.
TEST_F(ScriptOnView, ATypedScriptSaysWhereTheRunningOneStopped)
{
    Write("b.zvs", "LOG b1\n");
    const struct {
        const char* name;
        std::string file;
        std::string next; // what follows the stop in the log
    } cases[] = {
        { "another script", Path("b.zvs"), "b1\n" },
        { "a mistyped name", Path("c.zvs"), "file open error: " + Path("c.zvs") + "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->MessageLog().clear();
        view->StartScriptThread(Write("a.zvs", "LOG a1\nWAIT 60\nLOG a2\n"), {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
        Type("SCRIPT " + c.file);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find(c.next) != std::string::npos && ScriptEnded(); }, 10s))
            << Log();
        Flush();
        EXPECT_EQ(Log(), "a1\nWAIT 60\nSCRIPT " + c.file + "\nScript stopped at line 2.\n" + c.next);
        EXPECT_EQ(LineColour("Script stopped at line 2."), CTonrigView::kLogError);
        // The WAIT's timer ended with the old script instead of running out.
        EXPECT_FALSE(view->IsTimerArmed(CTonrigView::kTimerScriptWait)) << "the WAIT ended with its script";
    }
}

// A byte 0xFF inside a LOAD's path is part of the path: the file named up to it is not loaded,
// and what follows it runs as no command of its own.
TEST_F(ScriptOnView, AByteFFIsACharacterOfItsLine)
{
    Select(200, 16);
    Write("bad", std::string(16, '\x11'));
    const std::vector<std::uint8_t> before = tonrig::test::Pattern(16);
    // With either tail the path is no longer bad, the file that exists with sixteen 0x11 bytes, so
    // the load fails. The second tail would run as a LOG line if 0xFF ended a line.
    for (const std::string& tail : { std::string("\xFF\xFEname.bin"), std::string("\xFFLOG injected") }) {
        SCOPED_TRACE(tail);
        view->m_CodeBuffer = before;
        view->MessageLog().clear();
        RunScript(Write("ff.zvs", "LOAD bad" + tail + "\r\nLOG after\r\n"));
        EXPECT_EQ(view->m_CodeBuffer, before);
        const std::string log = Log();
        EXPECT_EQ(Count(log, "\n"), 3u) << "the echo, the file's error, the stop\n" << log;
        EXPECT_EQ(log.rfind("LOAD bad", 0), 0u) << log;
        EXPECT_EQ(LineColour("Script stopped at line 1."), CTonrigView::kLogError) << log;
        EXPECT_EQ(log.find("Unknown command."), std::string::npos) << log;
        EXPECT_EQ(log.find("\ninjected"), std::string::npos) << log;
    }
}

TEST_F(ScriptOnView, MessageShowsOneBoxAndTheNextLineWaitsForIt)
{
    int shown = 0;
    bool nextRanEarly = false;
    // The box callback checks what it is shown and that the flag is up. It then keeps the box open
    // for 300 ms, pumping events and noting whether LOG next ran meanwhile.
    platform::SetMessageBoxService([&](const std::string& text, const std::string& caption, UINT type) {
        ++shown;
        EXPECT_EQ(text, "Insert the chip");
        EXPECT_EQ(caption, platform::kAppTitle);
        EXPECT_EQ(type & MB_TYPEMASK, MB_OK);
        EXPECT_TRUE(g_bScriptMessageOpen);
        // The box stays open a while; the script's next line must not run meanwhile.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            nextRanEarly = nextRanEarly || Log().find("next") != std::string::npos;
        }
        return IDOK;
    });
    RunScript(Write("msg.zvs", "MESSAGE Insert the chip\nLOG next\n"));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(nextRanEarly);
    // The box's text comes from the MESSAGE's argument, and LOG next runs right after the box
    // closes.
    EXPECT_NE(Log().find("MESSAGE Insert the chip\nnext\n"), std::string::npos) << Log();
    // The flag drops once the box is answered.
    EXPECT_FALSE(g_bScriptMessageOpen);
}

TEST_F(ScriptOnView, GotoSkipsToItsLabelAndScriptRunsAnotherFile)
{
    // The label line, written in lower case and among blanks, matches GOTO END.
    RunScript(Write("goto.zvs", "LOG one\nGOTO END\nLOG skipped\n  label end \nLOG two\n"));
    EXPECT_EQ(Count(Log(), "one\n"), 1u) << Log();
    EXPECT_EQ(Log().find("skipped"), std::string::npos) << Log();
    EXPECT_NE(Log().find("GOTO END\n"), std::string::npos);
    // The label line is neither echoed nor run: two follows GOTO END directly.
    EXPECT_NE(Log().find("GOTO END\ntwo\n"), std::string::npos) << "the label line is found, not run\n" << Log();

    view->MessageLog().clear();
    Write("b.zvs", "LOG b1\n");
    // SCRIPT hands over to b.zvs and does not come back: a2 never runs, and no stop is logged.
    RunScript(Write("a.zvs", "LOG a1\nSCRIPT b.zvs\nLOG a2\n"));
    EXPECT_NE(Log().find("a1\nSCRIPT b.zvs\nb1\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("a2"), std::string::npos);
    EXPECT_EQ(Log().find("Script stopped"), std::string::npos);
}

TEST_F(ScriptOnView, AScriptThatCannotBeOpenedShowsItsBoxAndLine)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("afolder"))));
    const std::string missing = Path("none.zvs");
    const std::string folder = Path("afolder");
    const struct {
        const char* name;
        std::function<void()> run;
        std::string path;
        // The box names only the path; the log line adds what stands there when it is a folder.
        std::string line; // the log's, which names what stands there when it is no file
    } cases[] = {
        { "a missing file", [&] { RunScript(missing); }, missing, "file open error: " + missing },
        { "a folder", [&] { RunScript(folder); }, folder, "file open error: " + folder + ": Is a directory" },
        { "SCRIPT of a folder", [&] { RunScript(Write("a.zvs", "LOG a1\nSCRIPT afolder\nLOG a2\n")); }, folder,
            "file open error: " + folder + ": Is a directory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->MessageLog().clear();
        boxes.Clear();
        c.run();
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 5s));
        Flush();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "file open error: " + c.path);
        EXPECT_EQ(LineColour(c.line), CTonrigView::kLogError) << Log();
        // The open error is logged once. A script that could not be opened ends without a stop
        // line, even when SCRIPT named it after a1 ran.
        EXPECT_EQ(Count(Log(), "file open error"), 1u) << Log();
        EXPECT_EQ(Log().find("a2"), std::string::npos);
        EXPECT_EQ(Log().find("Script stopped"), std::string::npos) << Log();
    }
}

// LOAD of a folder fails as that of a missing file: its box and the log name the path (and the
// log what stands there).
TEST_F(ScriptOnView, ALoadThatCannotOpenItsFileNamesThePath)
{
    Select(200, 16);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("afolder"))));
    // A folder and a missing file fail the same way; only the log line differs.
    for (const std::string name : { "afolder", "missing.bin" }) {
        SCOPED_TRACE(name);
        view->MessageLog().clear();
        boxes.Clear();
        const std::vector<std::uint8_t> before = view->m_CodeBuffer;
        RunScript(Write("load.zvs", std::string("LOAD ") + name + "\nLOG after\n"));
        const std::string path = Path(name);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Error opening file\n" + path);
        EXPECT_EQ(boxes.Boxes()[0].caption, platform::kAppTitle);
        const std::string line = "file open error: " + path + (name == "afolder" ? ": Is a directory" : "");
        EXPECT_EQ(LineColour(line), CTonrigView::kLogError) << Log();
        EXPECT_EQ(Count(Log(), "file open error"), 1u) << Log();
        EXPECT_EQ(LineColour("Script stopped at line 1."), CTonrigView::kLogError) << Log();
        EXPECT_EQ(Log().find("after"), std::string::npos) << Log();
        EXPECT_EQ(view->m_CodeBuffer, before);
    }
}

TEST_F(ScriptOnView, ExitAppClosesTheWindowWithACleanJoin)
{
    // The frame's close shuts the view down; here the view is the window.
    struct CloseToShutdown : QObject {
        CTonrigView* view;
        explicit CloseToShutdown(CTonrigView* v)
            : view(v)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Close)
                view->Shutdown();
            return false;
        }
    } filter(view.get());
    view->installEventFilter(&filter);
    view->show();
    // EXIT APP must close the window, and the shut-down that follows the close must end the
    // script's thread.
    view->StartScriptThread(Write("exit.zvs", "LOG bye\nEXIT APP\nLOG after\n"), {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsShutDown(); }, 10s)) << Log();
    EXPECT_FALSE(view->WorkerRunning(WorkerSlot::Script));
    EXPECT_NE(Log().find("bye\nEXIT APP\n"), std::string::npos);
    EXPECT_EQ(Log().find("after"), std::string::npos);
    // The filter lives on this stack frame, so it is removed before it goes away.
    view->removeEventFilter(&filter);
}

TEST_F(ScriptOnView, EnterHandsTheCommandLineOverInStateZero)
{
    // kStateDisconnected is state 0; a typed line must run even there.
    g_nOperationState = kStateDisconnected;
    Type("LOG typed in state 0");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find("typed in state 0\n") != std::string::npos; })) << Log();
    // Enter clears the command line once the line is handed over.
    EXPECT_TRUE(Pane(CTonrigView::IDC_COMMAND_LINE).toPlainText().isEmpty());
    // Too long: nothing runs.
    Type("LOG " + std::string(1100, 'y'));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find("Line longer than 1024") != std::string::npos; }));
    EXPECT_EQ(Log().find("yyyy"), std::string::npos);
}

TEST_F(ScriptOnView, ATypedLineDuringAWaitEndsNothingEarly)
{
    view->StartScriptThread(Write("w.zvs", "LOG s1\nWAIT 0.5\nLOG s2\n"), {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
    Type("LOG typed");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find("typed\n") != std::string::npos; }));
    // Checked the moment typed appears: the typed line ran during the WAIT without ending it.
    EXPECT_EQ(Log().find("s2"), std::string::npos) << "the typed line ended the wait";
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }, 10s));
    // Each line ran exactly once, so the typed line neither reran nor dropped a script line.
    EXPECT_EQ(Count(Log(), "s1\n"), 1u);
    EXPECT_EQ(Count(Log(), "s2\n"), 1u);
    EXPECT_EQ(Count(Log(), "typed\n"), 1u);
}

TEST_F(ScriptOnView, ALineTypedDuringAReadWaitsForItsEnd)
{
    CheckOnly();
    Select(200, 0x8000);
    // A read of 0x8000 bytes from a simulated flash chip keeps the programmer busy while the line
    // is typed.
    Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x8000));
    view->OnDeviceRead();
    // The line must be typed while the read is still running.
    ASSERT_TRUE(view->ScriptBusy());
    Type("LOG typed");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find("typed\n") != std::string::npos; }, 30s)) << Log();
    const std::string done = g_Language.GetText(57);
    ASSERT_NE(Log().find(done), std::string::npos) << Log();
    // The typed line waited for the read: its output comes after this text from the language
    // table, which the read logs.
    EXPECT_LT(Log().find(done), Log().find("typed\n"));
}

TEST_F(ScriptOnView, TheEditorSavesAndRunsAndAsksBeforeDroppingEdits)
{
    CScriptEditor& editor = view->ScriptEditor();
    const std::string path = Path("edited.zvs");
    // The chooser returns a fixed path, so the save that comes before a run needs no dialog; its
    // caption is checked on the way.
    editor.SetSaveChooser([&](const std::string& caption, const std::string&) {
        EXPECT_EQ(caption, "Save Script As");
        return path;
    });
    view->OnNewScript();
    auto* tabs = static_cast<QTabBar*>(view->GetDlgItem(CTonrigView::IDC_TAB));
    // The editor adds a third tab, titled untitled until it is saved.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2).toStdString(), "ZelvoScript - untitled");
    EXPECT_TRUE(Pane(CTonrigView::IDC_SCRIPT_PANE).isVisibleTo(view.get()));
    Pane(CTonrigView::IDC_SCRIPT_PANE).setPlainText("LOG from the editor\n");
    view->OnRunScript();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded() && Log().find("from the editor") != std::string::npos; }))
        << Log();
    // The run first saved the pane's text, with LF line ends only, to the chosen path.
    EXPECT_EQ(ReadBytes(path),
        std::vector<std::uint8_t>(
            { 'L', 'O', 'G', ' ', 'f', 'r', 'o', 'm', ' ', 't', 'h', 'e', ' ', 'e', 'd', 'i', 't', 'o', 'r', '\n' }));
    EXPECT_EQ(tabs->tabText(2).toStdString(), "ZelvoScript - edited.zvs");
    // A run switches to the log's tab.
    EXPECT_EQ(tabs->currentIndex(), 0) << "a run shows the log";
    EXPECT_TRUE(Pane(CTonrigView::IDC_MESSAGE_LOG).isVisibleTo(view.get()));
    tabs->setCurrentIndex(2);

    // Edited again: the tab says so, and Close asks whether to save; Cancel keeps the script,
    // No drops the edit.
    Pane(CTonrigView::IDC_SCRIPT_PANE).insertPlainText("LOG changed\n");
    // An edit adds * to the tab's title.
    EXPECT_EQ(tabs->tabText(2).toStdString(), "ZelvoScript - edited.zvs *");
    // An answer is queued before each close: Cancel keeps the editor open, and No closes it
    // unsaved, so the file keeps its earlier size and the tab goes.
    boxes.QueueAnswer(IDCANCEL);
    view->OnCloseScript();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "The script \"edited.zvs\" has been changed. Save it before it is closed?");
    EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_TRUE(editor.IsOpen());
    boxes.QueueAnswer(IDNO);
    view->OnCloseScript();
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_EQ(ReadBytes(path).size(), std::string("LOG from the editor\n").size());
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_FALSE(Pane(CTonrigView::IDC_SCRIPT_PANE).isVisibleTo(view.get()));
}

TEST_F(ScriptOnView, RunScriptDuringAScriptIsRefused)
{
    view->StartScriptThread(Write("long.zvs", "WAIT 60\n"), {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
    // A second run while one waits is refused in the log; the stop then ends the first, so the
    // test leaves no script behind.
    view->OnRunScript();
    EXPECT_NE(Log().find("A script is already running."), std::string::npos);
    view->OnStopScript();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptEnded(); }));
}

// The shut-down joins the script thread wherever it waits.
TEST_F(ScriptOnView, ShutDownDuringAWaitAMessageAndALabelSearch)
{
    view->StartScriptThread(Write("w.zvs", "WAIT 60\n"), {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
    // Shutdown, called while the script is in its WAIT, returns only once the script's thread has
    // ended.
    view->Shutdown();
    EXPECT_FALSE(view->WorkerRunning(WorkerSlot::Script));
    view.reset();

    // Each part builds a new view, and first resets the shut-down state left by the previous one.
    view = std::make_unique<CTonrigView>();
    platform::ResetShutdownForTest();
    bool shutDownInBox = false;
    // The box callback shuts the view down from inside a MESSAGE box, while the script's thread
    // waits on that box.
    platform::SetMessageBoxService([&](const std::string&, const std::string&, UINT) {
        view->Shutdown();
        shutDownInBox = true;
        return IDOK;
    });
    view->StartScriptThread(Write("m.zvs", "MESSAGE hold\nLOG after\n"), {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return shutDownInBox; }));
    EXPECT_FALSE(view->WorkerRunning(WorkerSlot::Script));
    view.reset();
    platform::SetMessageBoxService({});

    view = std::make_unique<CTonrigView>();
    platform::ResetShutdownForTest();
    // GOTO FAR with no such label and 200000 lines after it, so the label search is still going
    // when the view goes away.
    std::string big = "GOTO FAR\n";
    for (int i = 0; i < 200000; ++i)
        big += "LOG filler line\n";
    view->StartScriptThread(Write("g.zvs", big), {});
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return view->IsTimerArmed(CTonrigView::kTimerScriptGoto) || view->WorkerRunning(WorkerSlot::Script); }));
    // Waits until the label is being sought while the script's thread is still running.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return !view->m_strScriptLabel.empty() && view->WorkerRunning(WorkerSlot::Script); }));
    // The view is destroyed in the middle of the search.
    view.reset();
}

} // namespace
