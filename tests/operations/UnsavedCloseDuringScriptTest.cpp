// The program's close while a script runs: asked first, and the question about edits only once
// the script and any box it opened are done.

#include "UnsavedChangesFixture.h"

#include "operations/ScriptFlags.h"
#include "platform/MessageBox.h"

#include <QDialog>
#include <QTimer>

namespace {

using namespace tonrig::test::unsaved;

// Closing the window while a script runs asks first; No lets it run on, Yes stops it and the
// program ends once its thread has.
TEST_F(UnsavedBuffer, ClosingDuringAScriptAsksAndYesStopsItFirst)
{
    for (const int answer : { IDNO, IDYES }) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Start();
        const std::string script = Path("long.zvs");
        WriteFileText(script, "WAIT 60\nLOG never\n");
        view->StartScriptThread(script, {});
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
        boxes.QueueAnswer(answer);
        app->MainFrame()->close();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "An operation is running. Cancel it and exit?");
        EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        if (answer == IDNO) {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            EXPECT_TRUE(g_bScriptRunning);
            EXPECT_FALSE(view->IsShutDown());
            view->OnStopScript();
            ASSERT_TRUE(ProcessEventsUntil([&] { return !view->WorkerRunning(WorkerSlot::Script); }));
            continue;
        }
        EXPECT_FALSE(g_bScriptRunning);
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsShutDown(); }));
        EXPECT_FALSE(view->WorkerRunning(WorkerSlot::Script));
        EXPECT_EQ(Occurrences(Log(), "never"), 0u) << Log();
    }
}

// A box the ending operation opens is answered before the close goes on: the program does not
// end under it, and the question about edits comes after it.
TEST_F(UnsavedBuffer, TheCloseAfterACancelWaitsForABoxTheOperationOpened)
{
    Start();
    TypeEdit();
    const std::string script = Path("long.zvs");
    WriteFileText(script, "WAIT 60\n");
    view->StartScriptThread(script, {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));

    bool boxShown = false;
    bool shutDownUnderBox = false;
    std::size_t askedUnderBox = 0;
    boxes.QueueAnswer(IDYES); // cancel it and exit
    boxes.QueueAnswer(IDNO); // the edits
    // As the operation's end would, a box opens as the cancel goes through; it stays a while,
    // longer than the close looks for the operation's end.
    QTimer::singleShot(0, [&] {
        QDialog box(app->MainFrame());
        QTimer::singleShot(500, &box, [&] {
            shutDownUnderBox = view->IsShutDown();
            askedUnderBox = Asked();
            box.accept();
        });
        boxShown = true;
        box.exec();
    });
    app->MainFrame()->close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsShutDown(); }));
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(shutDownUnderBox);
    EXPECT_EQ(askedUnderBox, 0u);
    EXPECT_EQ(Asked(), 1u);
    EXPECT_FALSE(view->WorkerRunning(WorkerSlot::Script));
}

// A script's EXIT APP waits while the person is asked whether to cancel the script: the answer
// No lets it run after, it asks about the edits as a script's exit does, and later closes still ask.
TEST_F(UnsavedBuffer, AScriptsExitWaitsForTheExitQuestionAndLeavesTheNextCloseAsking)
{
    Start();
    TypeEdit();
    std::vector<std::string> asked;
    bool exitRanUnderTheQuestion = true;
    platform::SetMessageBoxService([&](const std::string& text, const std::string&, UINT) {
        asked.push_back(text);
        if (text != CTonrigView::kExitQuestion)
            return IDCANCEL;
        // A box runs an event loop: the WAIT ends meanwhile, and the EXIT APP after it is held.
        EXPECT_TRUE(ProcessEventsUntil([&] {
            return g_strScriptLine.Text() == "EXIT APP"
                && (view->IsTimerArmed(CTonrigView::kTimerScriptRetry) || Occurrences(Log(), "EXIT APP") > 0);
        }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        exitRanUnderTheQuestion = Occurrences(Log(), "EXIT APP") > 0 || asked.size() > 1;
        return IDNO;
    });
    const std::string script = Path("s.zvs");
    WriteFileText(script, "WAIT 1\nEXIT APP\n");
    view->StartScriptThread(script, {});
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }));
    app->MainFrame()->close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !g_bScriptRunning && !view->WorkerRunning(WorkerSlot::Script); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(exitRanUnderTheQuestion) << Log();
    EXPECT_EQ(asked, (std::vector<std::string> { CTonrigView::kExitQuestion, CUnsavedEditsGuard::kEditsQuestion }));
    EXPECT_EQ(Occurrences(Log(), CUnsavedEditsGuard::kExitCancelledLine), 1u) << Log();
    EXPECT_FALSE(view->IsShutDown());

    for (const bool exitCommand : { true, false }) {
        SCOPED_TRACE(exitCommand ? "File Exit" : "the window's close");
        asked.clear();
        if (exitCommand)
            ASSERT_TRUE(Execute(ID_APP_EXIT));
        else
            app->MainFrame()->close();
        EXPECT_EQ(asked, std::vector<std::string> { CUnsavedEditsGuard::kEditsQuestion });
        EXPECT_FALSE(view->IsShutDown());
    }
    platform::SetMessageBoxService({});
}

} // namespace
