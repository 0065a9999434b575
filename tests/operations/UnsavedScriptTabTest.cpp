// An edited script tab is asked about before Close Script, New Script, Open Script and the exit;
// Run Script saves it unasked.

#include "UnsavedChangesFixture.h"

#include "controls/ui/RichEditCtrlExtend.h"
#include "operations/ScriptFlags.h"
#include "operations/ui/ScriptEditor.h"

#include <QTabBar>
#include <QTextCursor>

namespace {

using namespace tonrig::test::unsaved;

constexpr UINT kRunScript = 32962;
constexpr UINT kCloseScript = 32968;

class UnsavedScript : public UnsavedChanges {
protected:
    void OpenScript(const std::string& text)
    {
        script = Path("edit.zvs");
        WriteFileText(script, text);
        ASSERT_TRUE(view->ScriptEditor().OpenFile(script));
    }
    CRichEditCtrlExtend& Pane() const
    {
        return *static_cast<CRichEditCtrlExtend*>(view->GetDlgItem(CTonrigView::IDC_SCRIPT_PANE));
    }
    std::string TabText() const
    {
        const QTabBar* tabs = view->BufferCommands().Tabs();
        return tabs->tabText(tabs->count() - 1).toStdString();
    }
    std::string FileText() const
    {
        const Bytes bytes = tonrig::test::ReadFileBytes(script);
        return { bytes.begin(), bytes.end() };
    }
    std::string script;
};

TEST_F(UnsavedScript, AnEditedTabIsMarkedAndAsksOnCloseScriptAndOnExit)
{
    const std::string question = "The script \"edit.zvs\" has been changed. Save it before it is closed?";
    for (const bool exitProgram : { false, true }) {
        for (const int answer : { IDCANCEL, IDNO, IDYES }) {
            SCOPED_TRACE(std::string(exitProgram ? "Exit" : "Close Script") + " "
                + (answer == IDYES       ? "Yes"
                        : answer == IDNO ? "No"
                                         : "Cancel"));
            Start();
            OpenScript("LOG one\n");
            EXPECT_EQ(TabText(), "ZelvoScript - edit.zvs");
            Pane().moveCursor(QTextCursor::End);
            Pane().insertPlainText("LOG two\n");
            EXPECT_EQ(TabText(), "ZelvoScript - edit.zvs *");
            boxes.QueueAnswer(answer);
            ASSERT_TRUE(Execute(exitProgram ? ID_APP_EXIT : kCloseScript));
            const auto shown = boxes.Boxes();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, question);
            EXPECT_EQ(shown[0].caption, "Tonrig");
            EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
            EXPECT_EQ(FileText(), answer == IDYES ? "LOG one\nLOG two\n" : "LOG one\n");
            if (answer == IDCANCEL) {
                EXPECT_TRUE(view->ScriptEditor().IsOpen());
                EXPECT_FALSE(view->IsShutDown());
                EXPECT_EQ(TabText(), "ZelvoScript - edit.zvs *");
            } else if (exitProgram) {
                EXPECT_TRUE(view->IsShutDown());
            } else {
                EXPECT_FALSE(view->ScriptEditor().IsOpen());
            }
        }
    }
}

// New Script and Open Script over an edited tab ask the Close Script question, once: Yes saves and
// goes on, No drops the edits and goes on, Cancel keeps the tab as it is.
TEST_F(UnsavedScript, NewAndOpenScriptAskTheCloseScriptQuestionFirst)
{
    constexpr UINT kOpenScript = 32964;
    constexpr UINT kNewScript = 32967;
    const std::string save = "The script \"edit.zvs\" has been changed. Save it before it is closed?";
    struct Case {
        const char* name;
        std::vector<int> answers;
        std::vector<std::string> asked;
        bool goesOn;
        bool saved;
    };
    const Case cases[] = {
        { "Yes", { IDYES }, { save }, true, true },
        { "No", { IDNO }, { save }, true, false },
        { "Cancel", { IDCANCEL }, { save }, false, false },
    };
    for (const bool open : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(open ? "Open Script, " : "New Script, ") + c.name);
            Start();
            const std::string other = Path("other.zvs");
            WriteFileText(other, "LOG other\n");
            view->ScriptEditor().SetOpenChooser([&](const std::string&, const std::string&) { return other; });
            OpenScript("LOG one\n");
            Pane().moveCursor(QTextCursor::End);
            Pane().insertPlainText("LOG two\n");
            for (int answer : c.answers)
                boxes.QueueAnswer(answer);
            ASSERT_TRUE(Execute(open ? kOpenScript : kNewScript));
            std::vector<std::string> asked;
            for (const auto& box : boxes.Boxes())
                asked.push_back(box.text);
            EXPECT_EQ(asked, c.asked);
            EXPECT_EQ(FileText(), c.saved ? "LOG one\nLOG two\n" : "LOG one\n");
            if (c.goesOn) {
                EXPECT_EQ(TabText(), open ? "ZelvoScript - other.zvs" : "ZelvoScript - untitled");
                EXPECT_EQ(Pane().toPlainText().toStdString(), open ? "LOG other\n" : "");
            } else {
                EXPECT_EQ(TabText(), "ZelvoScript - edit.zvs *");
                EXPECT_EQ(Pane().toPlainText().toStdString(), "LOG one\nLOG two\n");
            }
        }
    }
}

TEST_F(UnsavedScript, AnUneditedTabAsksWhetherToCloseAndNothingOnExit)
{
    Start();
    OpenScript("LOG one\n");
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(Execute(kCloseScript));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Close current ZelvoScrip?");
    EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_TRUE(view->ScriptEditor().IsOpen());
    boxes.QueueAnswer(IDYES);
    ASSERT_TRUE(Execute(kCloseScript));
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_FALSE(view->ScriptEditor().IsOpen());

    OpenScript("LOG one\n");
    ASSERT_TRUE(Execute(ID_APP_EXIT));
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_TRUE(view->IsShutDown());
}

TEST_F(UnsavedScript, RunScriptSavesAnEditedTabAndSaysSo)
{
    Start();
    OpenScript("LOG one\n");
    ASSERT_TRUE(Execute(kRunScript));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find("one\n") != std::string::npos && !g_bScriptRunning; }));
    EXPECT_EQ(Occurrences(Log(), "Script saved: "), 0u) << Log();

    Pane().moveCursor(QTextCursor::End);
    Pane().insertPlainText("LOG two\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->WorkerRunning(WorkerSlot::Script); }));
    ASSERT_TRUE(Execute(kRunScript));
    EXPECT_EQ(FileText(), "LOG one\nLOG two\n");
    EXPECT_EQ(Occurrences(Log(), "Script saved: " + script + "\n"), 1u) << Log();
    EXPECT_EQ(TabText(), "ZelvoScript - edit.zvs");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Log().find("two\n") != std::string::npos && !g_bScriptRunning; }));
}

} // namespace
