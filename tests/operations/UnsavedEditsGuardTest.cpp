// The one guard before anything replaces or drops unsaved edits, on the program's own virtual
// programmer: every path that loads, reads, changes the device, ends the program or replaces the
// script tab, with nothing unsaved, an edited code buffer or an edited script tab, as a person
// or a script asks for it. A person is asked (and Cancel leaves everything as it was, nothing
// started), a script goes on and the log says which buffer's edits it replaced, or the edits are
// not at stake and nothing is said. Then a script's EXIT APP from a file, and the window's title.

#include "operations/ui/UnsavedEdits.h"

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "buffer/ui/FileOptionsDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceLibrary.h"
#include "catalogue/DeviceSelection.h"
#include "controls/ui/RichEditCtrlExtend.h"
#include "link/ProgrammerCommand.h"
#include "operations/HeaderModel.h"
#include "operations/LastSession.h"
#include "operations/OperationControl.h"
#include "operations/ScriptFlags.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/ScriptEditor.h"
#include "operations/ui/TonrigView.h"
#include "operations/ui/View2Header.h"
#include "operations/ui/ViewSetup.h"
#include "platform/ui/QtServices.h"
#include "shell/MenuTable.h"
#include "sim/VirtualProgrammer.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"
#include "support/ViewGlobalsReset.h"
#include "support/VirtualProgram.h"

#include "TapChannel.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;
using tonrig::test::Occurrences;
using tonrig::test::ProcessEventsUntil;
using tonrig::test::WriteFileText;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSize = 0x8000; // the 27C256 set up at the start
constexpr UINT kDeviceRead = 32803; // Device > Read, Ctrl+R
constexpr UINT kToolbarRead = 32773;
constexpr UINT kRunScript = 32962;
constexpr UINT kOpenScript = 32964;
constexpr UINT kNewScript = 32967;
// The question Close Script asks about the edited script tab.
constexpr const char* kScriptQuestion = "The script \"edit.zvs\" has been changed. Save it before it is closed?";
constexpr const char* kReplacedCode = "Unsaved buffer changes were replaced (code buffer).";

Bytes Image(unsigned seed)
{
    Bytes bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 13);
    return bytes;
}


// The whole program on its own virtual programmer (TONRIG_USB=virtual), a 27C256 set up whose
// chip holds Image(3), a.bin (Image(1)) loaded. Every box is answered Cancel unless a test queues
// another answer.
class GuardOnBox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        a = Path("a.bin");
        b = Path("b.bin");
        for (const auto& [path, seed] : { std::pair { a, 1u }, std::pair { b, 2u } }) {
            const Bytes image = Image(seed);
            WriteFileText(path, std::string(image.begin(), image.end()));
        }
        WriteFileText(Path("edit.zvs"), "LOG one\n");
        WriteFileText(Path("other.zvs"), "LOG other\n");
    }
    void TearDown() override
    {
        app.reset();
        tap.reset();
        pumpChannel.reset();
        g_DeviceLibrary.FreeAll();
        g_PreviousDevice = CDeviceClass();
        tonrig::test::ResetViewGlobals();
    }

    // The program afresh (again, after a case that ended it).
    void Start()
    {
        app.reset();
        tap.reset();
        pumpChannel.reset();
        platform::ResetShutdownForTest();
        boxes.Clear();
        app = std::make_unique<CTonrigApp>();
        ASSERT_TRUE(app->InitInstance(false));
        view = app->MainFrame()->MainView();
        commands = &view->BufferCommands();
        ASSERT_TRUE(ProcessEventsUntil([&] { return g_nOperationState == kStateIdle && box; }, 60s)) << Log();
        // The window is on screen and has the keyboard, as a person uses it.
        app->MainFrame()->show();
        app->MainFrame()->activateWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == app->MainFrame()->windowHandle(); }));
        tonrig::test::TapViewChannel(*view, pumpChannel, tap);
        view->OnRunScriptText("DEVICE 27C256");
        WaitForSetup();
        ASSERT_EQ(g_CurrentDevice.m_strName, "27C256");
        {
            std::lock_guard lock(box->Mutex());
            ASSERT_FALSE(box->ChipSocket().Empty());
            box->ChipSocket().Get()->Contents(sim::ChipMemory::Main) = Image(3);
        }
        commands->SetSaveFileChooser([this](const std::string&, const std::string&) {
            return CBufferCommands::FileChoice { saveAsAnswer, "" };
        });
        commands->SetOpenFileChooser([this](const std::string&, const std::string&) {
            return CBufferCommands::FileChoice { b, "" };
        });
        commands->SetOptionsRunner([](CFileOptionsDlg& dialog) {
            dialog.accept();
            return true;
        });
        view->ScriptEditor().SetOpenChooser(
            [this](const std::string&, const std::string&) { return Path("other.zvs"); });
        view->OpenFileByName(a);
        ASSERT_EQ(Main(), Image(1));
        ASSERT_EQ(Title(), "Zelvo USB Programmer - " + a);
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Boxes()[0].text;
        // Only Read is ticked for Batch Run.
        ASSERT_NE(g_pView2Header, nullptr);
        for (int i = 0; i < static_cast<int>(HeaderOption::Count); ++i)
            g_pView2Header->SetOption(static_cast<HeaderOption>(i), static_cast<HeaderOption>(i) == HeaderOption::Read);
        tap->Reset();
    }

    // Types "AB" over the first byte of the buffer shown.
    void TypeEdit()
    {
        commands->ShowBufferTab(1);
        commands->HexView()->SetCursor(0);
        for (char c : std::string("AB")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(c)));
            QApplication::sendEvent(commands->HexView(), &press);
        }
    }
    // edit.zvs open in the script tab with a line added; then the Buffer tab is shown again, so
    // that File > Open opens a file into the buffer.
    void EditScriptTab()
    {
        ASSERT_TRUE(view->ScriptEditor().OpenFile(Path("edit.zvs")));
        ScriptPane().moveCursor(QTextCursor::End);
        ScriptPane().insertPlainText("LOG two\n");
        ASSERT_TRUE(view->ScriptEditor().IsEdited());
        commands->ShowBufferTab(1);
    }
    // Makes buffer `index` the current one and shows it, as a walk over the buffers does.
    void Show(int index)
    {
        view->m_nBufferIndex = index;
        commands->SetBufferIndex(index);
        commands->ShowBufferTab(1);
    }
    void RunScript(const std::string& text)
    {
        const std::string script = Path("s.zvs");
        WriteFileText(script, text);
        view->StartScriptThread(script, {});
    }
    // The class of a device of the program's lists, the current device left as it is.
    static int ClassOf(const std::string& name)
    {
        const CurrentDeviceSnapshot keep;
        const int index = SelectDeviceByName(name);
        keep.Restore();
        return index;
    }

    bool Idle() const
    {
        return !view->Pump().Running() && !view->ExchangeRunning() && view->Control().ArmedTimer() == 0
            && !g_LinkLease.IsHeld() && g_nOperationState <= kStateIdle;
    }
    bool ScriptEnded() const
    {
        return !view->WorkerRunning(WorkerSlot::Script) && !view->IsTimerArmed(CTonrigView::kTimerScriptGoto)
            && !view->IsTimerArmed(CTonrigView::kTimerScriptStart) && !g_bScriptRunning;
    }
    void WaitForSetup()
    {
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !view->DeviceSetupOwner().Setup().Busy() && g_bSetupIdle == 1 && Idle(); }, 60s))
            << Log();
        QCoreApplication::processEvents();
    }
    // Until nothing runs or waits any more, or the program has ended.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return view->IsShutDown()
                    || (Idle() && ScriptEnded() && !view->DeviceSetupOwner().Setup().Busy() && g_bSetupIdle == 1);
            },
            60s))
            << Log();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    Bytes& Main() { return view->Buffers().Buffer(buffer::kMainBuffer); }
    std::string Log() const { return view->MessageLog().GetText(); }
    std::string Title() const { return app->MainFrame()->windowTitle().toStdString(); }
    bool Execute(UINT id) { return app->MainFrame()->Commands().Execute(id); }
    CRichEditCtrlExtend& ScriptPane() const
    {
        return *static_cast<CRichEditCtrlExtend*>(view->GetDlgItem(CTonrigView::IDC_SCRIPT_PANE));
    }
    std::string ScriptTabText() const
    {
        if (!view->ScriptEditor().IsOpen())
            return {};
        const QTabBar* tabs = commands->Tabs();
        return tabs->tabText(view->ScriptEditor().TabIndex()).toStdString();
    }
    // The boxes that asked about edits.
    std::vector<std::string> Questions() const
    {
        std::vector<std::string> asked;
        for (const auto& box : boxes.Boxes())
            if (box.text == CUnsavedEditsGuard::kEditsQuestion || box.text == kScriptQuestion)
                asked.push_back(box.text);
        return asked;
    }
    // The colour of the first log line that reads `text`; -1 when there is none.
    long long LineColour(const std::string& text) const
    {
        for (QTextBlock block = view->MessageLog().document()->begin(); block.isValid(); block = block.next())
            if (block.text().toStdString() == text && block.begin() != block.end())
                return platform::FromQColor(block.begin().fragment().charFormat().foreground().color());
        return -1;
    }
    Bytes Edited() const
    {
        Bytes bytes = Image(1);
        bytes[0] = 0xAB;
        return bytes;
    }

    tonrig::test::ScopedSettingsFile settings;
    tonrig::test::RecordingMessageBox boxes { IDCANCEL };
    platform::ScopedClock clock { platform::MakeScaledClock(20) };
    std::shared_ptr<sim::Box> box;
    tonrig::test::ScopedVirtualProgram program { box };
    QTemporaryDir dir;
    std::string a, b;
    std::string saveAsAnswer; // what Save As is given: empty cancels it
    std::unique_ptr<CTonrigApp> app;
    CTonrigView* view = nullptr;
    CBufferCommands* commands = nullptr;
    std::unique_ptr<CommandChannelPump> pumpChannel;
    std::unique_ptr<tonrig::test::TapChannel> tap;
};

// ---- Every path × what is unsaved × who asks ----

enum class Way {
    FileOpen,
    RecentFile,
    LaterRecentFile,
    DroppedFile,
    TypedLoad,
    ScriptLoad,
    MenuRead,
    ToolbarRead,
    CtrlR,
    TypedRead,
    BatchRunWithRead,
    ScriptRead,
    SelectionDialog,
    TypedDevice,
    ScriptDevice,
    DetectedChip,
    FileExit,
    WindowClose, // Alt+F4 and the close button: the window system's close
    TypedExit,
    ScriptExit,
    NewScript,
    OpenScript,
};

enum class Unsaved { Nothing, CodeBuffer, ScriptTab };

enum class Outcome {
    GoesOn, // nothing asked, nothing said: the action is done
    GoesOnLogged, // nothing asked; done, and kReplacedCode in the warning colour
    AskedBuffers, // kEditsQuestion; Cancel leaves everything as it was
    AskedScript, // kScriptQuestion; likewise
    AskedBuffersLogged, // kEditsQuestion; Cancel as above, and kExitCancelledLine
    AskedScriptLogged, // kScriptQuestion; likewise
};

enum class Kind { Load, Read, Device, Exit, ScriptTab };

struct Row {
    Way way;
    const char* name;
    Kind kind;
    Outcome nothing, codeBuffer, scriptTab;
};

using enum Outcome;
const Row kRows[] = {
    { Way::FileOpen, "FileOpen", Kind::Load, GoesOn, AskedBuffers, GoesOn },
    { Way::RecentFile, "RecentFile", Kind::Load, GoesOn, AskedBuffers, GoesOn },
    { Way::LaterRecentFile, "LaterRecentFile", Kind::Load, GoesOn, AskedBuffers, GoesOn },
    { Way::DroppedFile, "DroppedFile", Kind::Load, GoesOn, AskedBuffers, GoesOn },
    { Way::TypedLoad, "TypedLoad", Kind::Load, GoesOn, AskedBuffers, GoesOn },
    { Way::ScriptLoad, "ScriptLoad", Kind::Load, GoesOn, GoesOnLogged, GoesOn },
    { Way::MenuRead, "MenuRead", Kind::Read, GoesOn, AskedBuffers, GoesOn },
    { Way::ToolbarRead, "ToolbarRead", Kind::Read, GoesOn, AskedBuffers, GoesOn },
    { Way::CtrlR, "CtrlR", Kind::Read, GoesOn, AskedBuffers, GoesOn },
    { Way::TypedRead, "TypedRead", Kind::Read, GoesOn, AskedBuffers, GoesOn },
    { Way::BatchRunWithRead, "BatchRunWithRead", Kind::Read, GoesOn, AskedBuffers, GoesOn },
    { Way::ScriptRead, "ScriptRead", Kind::Read, GoesOn, GoesOnLogged, GoesOn },
    { Way::SelectionDialog, "SelectionDialog", Kind::Device, GoesOn, AskedBuffers, GoesOn },
    { Way::TypedDevice, "TypedDevice", Kind::Device, GoesOn, AskedBuffers, GoesOn },
    { Way::ScriptDevice, "ScriptDevice", Kind::Device, GoesOn, GoesOnLogged, GoesOn },
    { Way::DetectedChip, "DetectedChip", Kind::Device, GoesOn, AskedBuffers, GoesOn },
    { Way::FileExit, "FileExit", Kind::Exit, GoesOn, AskedBuffers, AskedScript },
    { Way::WindowClose, "WindowClose", Kind::Exit, GoesOn, AskedBuffers, AskedScript },
    { Way::TypedExit, "TypedExit", Kind::Exit, GoesOn, AskedBuffers, AskedScript },
    { Way::ScriptExit, "ScriptExit", Kind::Exit, GoesOn, AskedBuffersLogged, AskedScriptLogged },
    { Way::NewScript, "NewScript", Kind::ScriptTab, GoesOn, GoesOn, AskedScript },
    { Way::OpenScript, "OpenScript", Kind::ScriptTab, GoesOn, GoesOn, AskedScript },
};

// Failures name the row, not its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const char* NameOf(Unsaved unsaved)
{
    switch (unsaved) {
    case Unsaved::Nothing:
        return "NothingUnsaved";
    case Unsaved::CodeBuffer:
        return "EditedCodeBuffer";
    case Unsaved::ScriptTab:
        return "EditedScriptTab";
    }
    return "";
}

void PrintTo(Unsaved unsaved, std::ostream* out)
{
    *out << NameOf(unsaved);
}

class EveryPath : public GuardOnBox, public testing::WithParamInterface<std::tuple<Row, Unsaved>> {
protected:
    // What is state before the path goes, for "everything as it was".
    struct State {
        Bytes main;
        bool mainEdited = false;
        std::string title;
        int classIndex = 0;
        std::string device;
        std::string scriptText;
        std::string scriptTab;
        std::size_t deviceLines = 0;
        std::size_t readsCompleted = 0;
    };
    State Now()
    {
        return { Main(), view->Buffers().IsModified(buffer::kMainBuffer), Title(), g_nCurrentClass,
            g_CurrentDevice.m_strName, ScriptPane().toPlainText().toStdString(), ScriptTabText(),
            Occurrences(Log(), "Device: "), Occurrences(Log(), "Read completed.") };
    }

    void Go(Way way)
    {
        switch (way) {
        case Way::FileOpen:
            ASSERT_TRUE(Execute(ID_FILE_OPEN));
            break;
        case Way::RecentFile:
            app->AddToRecentFileList(b);
            ASSERT_TRUE(Execute(ID_FILE_MRU_FILE1));
            break;
        case Way::LaterRecentFile:
            app->AddToRecentFileList(b);
            app->AddToRecentFileList(Path("other.bin"));
            ASSERT_TRUE(Execute(ID_FILE_MRU_FILE1 + 1));
            break;
        case Way::DroppedFile: {
            // Onto the hex view on show, as a person drops it.
            QMimeData mime;
            mime.setUrls({ QUrl::fromLocalFile(QString::fromStdString(b)) });
            QWidget* target = commands->HexView()->viewport();
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            ASSERT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
            break;
        }
        case Way::TypedLoad:
            view->OnRunScriptText("LOAD " + b);
            break;
        case Way::ScriptLoad:
            RunScript("LOAD " + b + "\nLOG end\n");
            break;
        case Way::MenuRead:
            ASSERT_TRUE(Execute(kDeviceRead));
            break;
        case Way::ToolbarRead:
            ASSERT_TRUE(Execute(kToolbarRead));
            break;
        case Way::CtrlR:
            QTest::keyClick(commands->HexView(), Qt::Key_R, Qt::ControlModifier);
            break;
        case Way::TypedRead:
            view->OnRunScriptText("READ");
            break;
        case Way::BatchRunWithRead:
            static_cast<QPushButton*>(view->GetDlgItem(CTonrigView::IDC_AUTO_BUTTON))->click();
            break;
        case Way::ScriptRead:
            RunScript("READ\nLOG end\n");
            break;
        case Way::SelectionDialog:
            // The dialog makes the highlighted device current before its OK.
            app->SetDeviceSelector([] { return CTonrigApp::DeviceChoice { false, SelectDeviceByName("M27C512") }; });
            ASSERT_TRUE(Execute(ID_SELECT_DEVICE));
            break;
        case Way::TypedDevice:
            view->OnRunScriptText("DEVICE M27C512");
            break;
        case Way::ScriptDevice:
            RunScript("DEVICE M27C512\nLOG end\n");
            break;
        case Way::DetectedChip:
            view->OnMessage(WM_DEVICE_DETECTED, 0, ClassOf("M27C512"));
            break;
        case Way::FileExit:
            ASSERT_TRUE(Execute(ID_APP_EXIT));
            break;
        case Way::WindowClose:
            app->MainFrame()->windowHandle()->close();
            break;
        case Way::TypedExit:
            view->OnRunScriptText("EXIT APP");
            break;
        case Way::ScriptExit:
            RunScript("EXIT APP\nLOG end\n");
            break;
        case Way::NewScript:
            ASSERT_TRUE(Execute(kNewScript));
            break;
        case Way::OpenScript:
            ASSERT_TRUE(Execute(kOpenScript));
            break;
        }
    }

    // What the path does when it goes on.
    void ExpectDone(Kind kind)
    {
        switch (kind) {
        case Kind::Load:
            EXPECT_EQ(Main(), Image(2));
            EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
            break;
        case Kind::Read:
            EXPECT_GT(tap->Sends(P_READ), 0);
            EXPECT_EQ(Occurrences(Log(), "Read completed."), 1u) << Log();
            EXPECT_EQ(Main(), Image(3));
            EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
            break;
        case Kind::Device:
            EXPECT_EQ(g_nCurrentClass, ClassOf("M27C512"));
            EXPECT_EQ(Main(), Bytes(Main().size(), 0xFF));
            EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
            break;
        case Kind::Exit:
            EXPECT_TRUE(view->IsShutDown());
            break;
        case Kind::ScriptTab:
            EXPECT_EQ(ScriptTabText(),
                std::get<0>(GetParam()).way == Way::NewScript ? "ZelvoScript - untitled" : "ZelvoScript - other.zvs");
            EXPECT_FALSE(view->ScriptEditor().IsEdited());
            break;
        }
    }
};

TEST_P(EveryPath, IsAskedLoggedOrLeftAlone)
{
    const auto& [row, unsaved] = GetParam();
    const Outcome outcome = unsaved == Unsaved::Nothing ? row.nothing
        : unsaved == Unsaved::CodeBuffer                ? row.codeBuffer
                                                        : row.scriptTab;
    Start();
    if (HasFatalFailure())
        return;
    if (unsaved == Unsaved::CodeBuffer) {
        TypeEdit();
        ASSERT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
    } else if (unsaved == Unsaved::ScriptTab) {
        EditScriptTab();
        if (HasFatalFailure())
            return;
    }
    boxes.Clear();
    const State before = Now();
    const std::size_t logMark = Log().size();

    Go(row.way);
    if (HasFatalFailure())
        return;
    Settle();
    if (HasFatalFailure())
        return;

    const bool asked = outcome == AskedBuffers || outcome == AskedScript || outcome == AskedBuffersLogged
        || outcome == AskedScriptLogged;
    const std::string added = view->IsShutDown() ? std::string() : Log().substr(std::min(logMark, Log().size()));
    if (asked) {
        const bool aboutBuffers = outcome == AskedBuffers || outcome == AskedBuffersLogged;
        EXPECT_EQ(Questions(),
            std::vector<std::string> { aboutBuffers ? CUnsavedEditsGuard::kEditsQuestion : kScriptQuestion });
        for (const auto& box : boxes.Boxes()) {
            if (box.text == CUnsavedEditsGuard::kEditsQuestion || box.text == kScriptQuestion) {
                EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
                EXPECT_EQ(box.caption, "Tonrig");
            }
        }
        // Cancel: everything as it was, and nothing started.
        const State after = Now();
        EXPECT_FALSE(view->IsShutDown());
        EXPECT_EQ(after.main, before.main);
        EXPECT_EQ(after.mainEdited, before.mainEdited);
        EXPECT_EQ(after.title, before.title);
        EXPECT_EQ(after.classIndex, before.classIndex);
        EXPECT_EQ(after.device, before.device);
        EXPECT_EQ(after.scriptText, before.scriptText);
        EXPECT_EQ(after.scriptTab, before.scriptTab);
        EXPECT_EQ(after.deviceLines, before.deviceLines) << added;
        EXPECT_EQ(after.readsCompleted, before.readsCompleted) << added;
        EXPECT_EQ(tap->Sends(P_READ), 0);
        const bool logged = outcome == AskedBuffersLogged || outcome == AskedScriptLogged;
        EXPECT_EQ(Occurrences(added, CUnsavedEditsGuard::kExitCancelledLine), logged ? 1u : 0u) << added;
        if (logged) {
            EXPECT_EQ(LineColour(CUnsavedEditsGuard::kExitCancelledLine), CUnsavedEditsGuard::kWarningColour);
            EXPECT_EQ(Occurrences(added, "end\n"), 0u) << added; // the script ended at its EXIT APP
        }
        EXPECT_EQ(Occurrences(added, CUnsavedEditsGuard::kEditsReplacedLine), 0u) << added;
        return;
    }

    EXPECT_EQ(Questions(), std::vector<std::string> {});
    ExpectDone(row.kind);
    if (view->IsShutDown())
        return;
    EXPECT_EQ(Occurrences(added, CUnsavedEditsGuard::kExitCancelledLine), 0u) << added;
    if (outcome == GoesOnLogged) {
        EXPECT_EQ(Occurrences(added, std::string(kReplacedCode) + "\n"), 1u) << added;
        EXPECT_EQ(LineColour(kReplacedCode), CUnsavedEditsGuard::kWarningColour);
    } else {
        EXPECT_EQ(Occurrences(added, CUnsavedEditsGuard::kEditsReplacedLine), 0u) << added;
    }
    // The edits the path does not touch are still there.
    if (unsaved == Unsaved::ScriptTab && row.kind != Kind::ScriptTab) {
        EXPECT_EQ(ScriptPane().toPlainText().toStdString(), before.scriptText);
        EXPECT_EQ(ScriptTabText(), "ZelvoScript - edit.zvs *");
    }
    if (unsaved == Unsaved::CodeBuffer && row.kind == Kind::ScriptTab) {
        EXPECT_EQ(Main(), Edited());
        EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
        EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
    }
}

INSTANTIATE_TEST_SUITE_P(UnsavedEditsGuard, EveryPath,
    testing::Combine(
        testing::ValuesIn(kRows), testing::Values(Unsaved::Nothing, Unsaved::CodeBuffer, Unsaved::ScriptTab)),
    [](const testing::TestParamInfo<EveryPath::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
    });

// ---- A script's EXIT APP from a file ----

// Started by a typed SCRIPT line or with F5 from the script tab, a script's EXIT APP over an
// edited buffer or an edited script tab asks as File > Exit does: Cancel keeps the program and the
// edits, the log says so and the script ends there; No ends the program. With nothing unsaved it
// ends the program unasked, as unattended scripts need.
TEST_F(GuardOnBox, AScriptsExitAppAsksOnlyOverUnsavedEdits)
{
    struct Case {
        const char* name;
        bool f5; // else a typed SCRIPT line
        Unsaved unsaved;
        int answer;
        bool ends;
    };
    const Case cases[] = {
        { "SCRIPT typed, nothing unsaved", false, Unsaved::Nothing, IDCANCEL, true },
        { "SCRIPT typed, edited buffer, Cancel", false, Unsaved::CodeBuffer, IDCANCEL, false },
        { "SCRIPT typed, edited buffer, No", false, Unsaved::CodeBuffer, IDNO, true },
        { "SCRIPT typed, edited script tab, Cancel", false, Unsaved::ScriptTab, IDCANCEL, false },
        { "F5, nothing unsaved", true, Unsaved::Nothing, IDCANCEL, true },
        { "F5, edited buffer, Cancel", true, Unsaved::CodeBuffer, IDCANCEL, false },
        { "F5, script tab edited while it runs, Cancel", true, Unsaved::ScriptTab, IDCANCEL, false },
        { "F5, script tab edited while it runs, No", true, Unsaved::ScriptTab, IDNO, true },
    };
    const std::string exitScript = Path("exit.zvs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(exitScript, "LOG start\nWAIT 1\nEXIT APP\nLOG after\n");
        Start();
        if (HasFatalFailure())
            return;
        if (c.unsaved == Unsaved::CodeBuffer)
            TypeEdit();
        if (c.unsaved == Unsaved::ScriptTab && !c.f5)
            EditScriptTab();
        boxes.Clear();
        boxes.QueueAnswer(c.answer);
        if (c.f5) {
            ASSERT_TRUE(view->ScriptEditor().OpenFile(exitScript));
            ASSERT_TRUE(Execute(kRunScript));
        } else {
            view->OnRunScriptText("SCRIPT " + exitScript);
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }, 60s))
            << Log();
        std::string tabText;
        if (c.unsaved == Unsaved::ScriptTab && c.f5) {
            // The person adds a line to the running script's tab.
            ScriptPane().moveCursor(QTextCursor::End);
            ScriptPane().insertPlainText("LOG two\n");
            tabText = ScriptPane().toPlainText().toStdString();
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsShutDown() || (!g_bScriptRunning && ScriptEnded()); }, 60s))
            << Log();
        Settle();

        const std::string question = c.unsaved == Unsaved::CodeBuffer ? CUnsavedEditsGuard::kEditsQuestion
            : c.f5 ? "The script \"exit.zvs\" has been changed. Save it before it is closed?"
                   : kScriptQuestion;
        std::vector<std::string> asked;
        for (const auto& box : boxes.Boxes())
            asked.push_back(box.text);
        EXPECT_EQ(asked, c.unsaved == Unsaved::Nothing ? std::vector<std::string> {} : std::vector { question });
        EXPECT_EQ(view->IsShutDown(), c.ends);
        if (c.ends)
            continue;
        EXPECT_EQ(Occurrences(Log(), std::string(CUnsavedEditsGuard::kExitCancelledLine) + "\n"), 1u) << Log();
        EXPECT_EQ(LineColour(CUnsavedEditsGuard::kExitCancelledLine), CUnsavedEditsGuard::kWarningColour);
        EXPECT_EQ(Occurrences(Log(), "after\n"), 0u) << Log();
        if (c.unsaved == Unsaved::CodeBuffer) {
            EXPECT_EQ(Main(), Edited());
            EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
            EXPECT_EQ(Title(), "Zelvo USB Programmer - " + a + " *");
        } else {
            EXPECT_TRUE(view->ScriptEditor().IsEdited());
            EXPECT_NE(ScriptPane().toPlainText().toStdString().find("LOG two"), std::string::npos);
            if (c.f5) {
                EXPECT_EQ(ScriptPane().toPlainText().toStdString(), tabText);
            }
        }
        // The program goes on: a later exit asks again.
        boxes.Clear();
        ASSERT_TRUE(Execute(ID_APP_EXIT));
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_FALSE(view->IsShutDown());
    }
}

// A script that runs while a person's question is open holds its next line until the answer:
// the answer then acts on what the person saw, and the script goes on after it.
TEST_F(GuardOnBox, AScriptHoldsItsNextLineWhileAPersonIsAsked)
{
    struct Case {
        const char* name;
        std::string script;
        UINT command;
    };
    const Case cases[] = {
        { "the script reads while Read asks", "WAIT 1\nREAD\nLOG end\n", kDeviceRead },
        { "the script exits while Open asks", "WAIT 1\nEXIT APP\nLOG end\n", ID_FILE_OPEN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (HasFatalFailure())
            return;
        TypeEdit();
        RunScript(c.script);
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsTimerArmed(CTonrigView::kTimerScriptWait); }, 60s))
            << Log();
        // The person takes their time over the question: the script's wait ends meanwhile.
        std::vector<std::string> asked;
        platform::SetMessageBoxService([&](const std::string& text, const std::string&, UINT) {
            asked.push_back(text);
            if (text != CUnsavedEditsGuard::kEditsQuestion)
                return IDCANCEL;
            QTest::qWait(600);
            return IDNO;
        });
        ASSERT_TRUE(Execute(c.command));
        Settle();
        boxes.Install();
        EXPECT_EQ(asked, std::vector<std::string> { CUnsavedEditsGuard::kEditsQuestion });
        EXPECT_EQ(Occurrences(Log(), "busy"), 0u) << Log();
        EXPECT_EQ(Occurrences(Log(), "Script stopped"), 0u) << Log();
        if (c.command == kDeviceRead) {
            EXPECT_EQ(Occurrences(Log(), "end\n"), 1u) << Log();
            EXPECT_EQ(Main(), Image(3));
        } else {
            // Open went ahead with b.bin, and the script's exit then ended the program unasked.
            EXPECT_TRUE(view->IsShutDown());
        }
    }
}

// ---- The title ----

// The title names the file the buffer on view holds: after Save As the file saved to, after a
// read none (the read's own title), after a device change that blanked the buffer none (the
// program's name). It ends with " *" while any buffer holds edits, also one not on view.
TEST_F(GuardOnBox, TheTitleNamesTheFileTheShownBufferHolds)
{
    const std::string prefix = "Zelvo USB Programmer - ";
    Start();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Title(), prefix + a);
    TypeEdit();
    EXPECT_EQ(Title(), prefix + a + " *");

    saveAsAnswer = Path("saved.bin");
    ASSERT_TRUE(Execute(ID_FILE_SAVE_AS));
    EXPECT_EQ(tonrig::test::ReadFileBytes(saveAsAnswer), Edited());
    EXPECT_EQ(Title(), prefix + saveAsAnswer);

    ASSERT_TRUE(Execute(kDeviceRead));
    Settle();
    ASSERT_EQ(Main(), Image(3));
    EXPECT_EQ(Title(), CPumpController::kReadTitle);
    saveAsAnswer = Path("chip.bin");
    ASSERT_TRUE(Execute(ID_FILE_SAVE_AS));
    EXPECT_EQ(Title(), prefix + saveAsAnswer);

    view->OnRunScriptText("DEVICE M27C512");
    WaitForSetup();
    ASSERT_EQ(g_CurrentDevice.m_strName, "M27C512");
    EXPECT_EQ(Main(), Bytes(Main().size(), 0xFF));
    EXPECT_EQ(Title(), "Tonrig");

    // A PIC's data buffer edited, its code buffer on view.
    view->OnRunScriptText("DEVICE PIC16F628A");
    WaitForSetup();
    ASSERT_EQ(g_CurrentDevice.m_strName, "PIC16F628A");
    Show(buffer::kDataBuffer);
    TypeEdit();
    ASSERT_TRUE(view->Buffers().IsModified(buffer::kDataBuffer));
    Show(buffer::kMainBuffer);
    EXPECT_EQ(Title(), "Tonrig *");
    // The read fills the data buffer too: it asks, and No lets it go on.
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(Execute(kDeviceRead));
    Settle();
    EXPECT_EQ(Questions(), std::vector<std::string> { CUnsavedEditsGuard::kEditsQuestion });
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kDataBuffer));
    Show(buffer::kMainBuffer);
    EXPECT_EQ(Title(), CPumpController::kReadTitle);
    // The configuration word came from the chip as well.
    Show(buffer::kConfigWord);
    EXPECT_EQ(Title(), CPumpController::kReadTitle);
}

} // namespace
