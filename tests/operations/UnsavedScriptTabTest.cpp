// An edited script tab is asked about before Close Script, New Script, Open Script and the exit;
// Run Script saves it unasked. Neither writes over text that another program put in the file
// meanwhile without asking: an unedited tab is read again before it runs, an edited one asks.

#include "UnsavedChangesFixture.h"

#include "controls/ui/RichEditCtrlExtend.h"
#include "operations/ScriptFlags.h"
#include "operations/ui/ScriptEditor.h"

#include <QTabBar>
#include <QTextCursor>

#include <cstdint>
#include <fstream>
#include <utility>

#include <sys/stat.h>

namespace {

using namespace tonrig::test::unsaved;

constexpr UINT kRunScript = 32962;
constexpr UINT kSaveScript = 32965;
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
    // Which file stands at the script's path, and when it was written last: a save replaces it.
    std::pair<ino_t, std::int64_t> FileIdentity() const
    {
        struct stat st { };
        EXPECT_EQ(::stat(script.c_str(), &st), 0);
        return { st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
    }
    // Another program writes the script's file.
    void WriteFromOutside(const std::string& text) const
    {
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << text;
    }
    bool ScriptDone() const { return !g_bScriptRunning && !view->WorkerRunning(WorkerSlot::Script); }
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

// F5 on a tab without edits writes nothing. Its file, rewritten by another program meanwhile, is
// read again first, so that what runs is what the tab shows.
TEST_F(UnsavedScript, RunScriptOfAnUneditedTabWritesNothingAndRunsWhatTheFileHolds)
{
    for (const bool rewritten : { false, true }) {
        SCOPED_TRACE(rewritten ? "rewritten by another program" : "as the tab read it");
        Start();
        OpenScript("MESSAGE v1\n");
        if (rewritten)
            WriteFromOutside("MESSAGE v2\n");
        const std::string text = rewritten ? "MESSAGE v2\n" : "MESSAGE v1\n";
        const auto before = FileIdentity();
        ASSERT_TRUE(Execute(kRunScript));
        ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.Count() > 0 && ScriptDone(); })) << Log();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, rewritten ? "v2" : "v1");
        EXPECT_EQ(FileText(), text);
        EXPECT_EQ(FileIdentity(), before) << "the file was written";
        EXPECT_EQ(Pane().toPlainText().toStdString(), text);
        EXPECT_EQ(TabText(), "ZelvoScript - edit.zvs");
        EXPECT_EQ(Occurrences(Log(), "Script read again: " + script + "\n"), rewritten ? 1u : 0u) << Log();
        EXPECT_EQ(Occurrences(Log(), "Script saved"), 0u) << Log();
    }
}

// An edited tab whose file another program rewrote asks before Save Script or F5 writes over it:
// Yes writes the tab's text (and F5 runs it), No leaves the file as the other program wrote it and
// the tab as it is, and F5 then runs nothing. A file that is gone holds no one's text: it is
// written unasked. A script's SCRIPT line runs the file as it stands and asks nothing.
TEST_F(UnsavedScript, AnEditedTabAsksBeforeItWritesOverTextWrittenMeanwhile)
{
    const std::string notRun
        = "The script was not run: its file has changed on disk, and the script as shown is not saved.\n";
    const std::string tab = "LOG one\nLOG two\n";
    const std::string other = "LOG other\n";
    enum class Way { Save, Run, ScriptLine };
    struct Case {
        const char* name;
        Way way;
        int answer; // 0: nothing is asked
        bool gone = false; // the other program removed the file instead
    };
    const Case cases[] = {
        { "Save Script, Yes", Way::Save, IDYES },
        { "Save Script, No", Way::Save, IDNO },
        { "Save Script over a removed file", Way::Save, 0, true },
        { "F5, Yes", Way::Run, IDYES },
        { "F5, No", Way::Run, IDNO },
        { "a typed SCRIPT of the file", Way::ScriptLine, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        OpenScript("LOG one\n");
        Pane().moveCursor(QTextCursor::End);
        Pane().insertPlainText("LOG two\n");
        if (c.gone)
            ASSERT_TRUE(QFile::remove(QString::fromStdString(script)));
        else
            WriteFromOutside(other);
        if (c.answer != 0)
            boxes.QueueAnswer(c.answer);
        switch (c.way) {
        case Way::Save:
            ASSERT_TRUE(Execute(kSaveScript));
            break;
        case Way::Run:
            ASSERT_TRUE(Execute(kRunScript));
            break;
        case Way::ScriptLine:
            view->OnRunScriptText("SCRIPT " + script);
            break;
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return ScriptDone() && !view->ScriptHandOverPending(); })) << Log();
        std::vector<std::string> asked;
        for (const auto& box : boxes.Boxes())
            asked.push_back(box.text);
        if (c.answer != 0) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0],
                "The file \"" + script
                    + "\" has been changed on disk since the script was opened or saved. Overwrite it with the "
                      "script as it is shown?");
            EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
        } else {
            EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
        }
        const bool written = c.answer == IDYES || c.gone;
        EXPECT_EQ(FileText(), written ? tab : other);
        EXPECT_EQ(TabText(), written ? "ZelvoScript - edit.zvs" : "ZelvoScript - edit.zvs *");
        EXPECT_EQ(Pane().toPlainText().toStdString(), tab);
        const std::string log = Log();
        const bool ranTab = c.way == Way::Run && c.answer == IDYES;
        EXPECT_EQ(Occurrences(log, "one\n"), ranTab ? 1u : 0u) << log;
        EXPECT_EQ(Occurrences(log, "\nother\n"), c.way == Way::ScriptLine ? 1u : 0u) << log;
        EXPECT_EQ(Occurrences(log, notRun), c.way == Way::Run && c.answer == IDNO ? 1u : 0u) << log;
        // Saving again over the file as this tab wrote it asks nothing.
        if (written) {
            boxes.Clear();
            Pane().insertPlainText("LOG three\n");
            ASSERT_TRUE(Execute(kSaveScript));
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(FileText(), tab + "LOG three\n");
        }
    }
}

} // namespace
