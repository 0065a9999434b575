// What the main window shows of the operations, end to end against the virtual programmer on the
// manual clock: the tab and status pane 0 after each kind of result, the state pane while steps
// run, the checksum pane after every change of the buffer, Save and Save As, and Byte Swap.

#include "operations/ui/TonrigView.h"

#include "app/MainFrame.h"
#include "buffer/BufferLoader.h"
#include "buffer/BufferModel.h"
#include "buffer/FileFormat.h"
#include "buffer/ui/HexEditBase.h"
#include "controls/ui/RichEditCtrlExtend.h"
#include "link/ProgrammerCommand.h"
#include "link/ProgrammerLink.h"
#include "operations/BufferDeviceParams.h"
#include "operations/CommandChannelPump.h"
#include "operations/OperationControl.h"
#include "operations/ui/BufferCommands.h"
#include "operations/ui/PumpController.h"
#include "operations/ui/View2Header.h"
#include "operations/ui/ViewSetup.h"
#include "platform/GuiThread.h"
#include "platform/TextFormat.h"
#include "shell/ui/ProgressDlg.h"
#include "shell/ui/StatusBar.h"
#include "support/LogView.h"
#include "support/TestEnvironment.h"

#include "TapChannel.h"
#include "ViewOnBoxFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextDocument>

#include <atomic>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tonrig::test::LastLineInView;
using tonrig::test::LogColourAt;
using tonrig::test::Pattern;
using tonrig::test::ProcessEventsUntil;
using tonrig::test::TapChannel;

namespace {

// Runs the main window's operations end to end against the simulated programmer and checks what
// the user sees: the tab brought forward and the start of status pane 0 after each kind of result,
// the log's colour, selection and scrolling after a failure, the state and checksum panes, Save
// and Save As, and Byte Swap. The fixture builds on ViewOnBoxFixture, installs its own status bar
// as both global status-bar pointers, and taps the view's command channel. The tap lets a test
// react when the pump sends a command code for the nth time. Reactions that touch widgets are
// handed to the GUI thread with platform::send or platform::post. The global pointers are cleared
// only after the base fixture's TearDown has run.
void WriteAll(const std::string& path, const std::string& text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only paint events are counted; every other event passes through untouched.
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returns the base filter's answer, so each paint still reaches the widget.
        return QObject::eventFilter(watched, event);
    }
};

class MainWindowOnBox : public tonrig::test::ViewOnBoxFixture {
protected:
    void SetUp() override
    {
        ViewOnBoxFixture::SetUp();
        // Stops when the base fixture failed, since the view and box it builds are not usable
        // then.
        if (HasFatalFailure())
            return;
        statusBar = std::make_unique<CStatusBar>();
        g_pStatusBar = g_hStatusBar = statusBar.get();
        CheckOnly();
        // Lets tests react to each command the view's pump sends.
        TapViewChannel(*view, pumpChannel, tap);
        // Shown at a fixed size, so the visibility and scroll-bar checks work on a laid-out view.
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        ViewOnBoxFixture::TearDown();
        g_pStatusBar = g_hStatusBar = nullptr;
        statusBar.reset();
    }

    void RunToEnd()
    {
        // Waits up to 60s for Idle, then processes events once more so that events still queued
        // when Idle became true are handled before the checks.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Idle(); }, 60s)) << Log();
        QCoreApplication::processEvents();
    }
    // Finds the pane by its command id; pane 0, the message pane, is read by index instead.
    std::string Pane(UINT id) const { return statusBar->GetPaneText(statusBar->CommandToIndex(id)); }
    std::string MessagePane() const { return statusBar->GetPaneText(0); }
    int Tab() const { return view->BufferCommands().Tabs()->currentIndex(); }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    void SetChipByte(std::uint32_t at, std::uint8_t value)
    {
        // The chip's contents are changed under the box's own mutex.
        std::lock_guard lock(box->Mutex());
        box->ChipSocket().Get()->Contents(sim::ChipMemory::Main)[at] = value;
    }
    void SetChip(const std::vector<std::uint8_t>& bytes)
    {
        std::lock_guard lock(box->Mutex());
        box->ChipSocket().Get()->Contents(sim::ChipMemory::Main) = bytes;
    }
    // Samples `id` on the GUI thread when the pump sends `code` for the nth time.
    void SampleOn(std::uint8_t code, int nth, UINT id, std::string& sample)
    {
        // The tap callback runs off the GUI thread, so the pane is read through platform::send.
        // `sample` is captured by reference and must outlive the operation.
        tap->Reset([this, code, nth, id, &sample](std::uint8_t sent, int count) {
            if (sent == code && count == nth)
                platform::send([this, id, &sample] { sample = Pane(id); });
        });
    }
    void PressCancel()
    {
        // Takes the first push button found in the progress dialog as its Cancel button.
        auto* cancel = view->ProgressDlg().findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    }
    std::string Checksum() const
    {
        // Checksum text of the buffer currently selected in the buffer commands, which is what the
        // checksum pane should show.
        return buffer::ChecksumText(view->Buffers().Buffer(view->BufferCommands().GetBufferIndex()));
    }

    std::unique_ptr<CStatusBar> statusBar;
    std::unique_ptr<CommandChannelPump> pumpChannel;
    std::unique_ptr<TapChannel> tap;
    QTemporaryDir dir;
};

TEST_F(MainWindowOnBox, AFailedOperationShowsTheLogAndItsFirstLineInPaneZero)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> start;
        // The tab expected after the operation. Each row starts with the other tab shown, so the
        // check proves that the tab changed.
        int tab; // 0 the Message Log, 1 the Buffer
        std::string pane0; // what pane 0 begins with
        // The operation state expected at the end; only the lost link ends disconnected.
        int state = kStateIdle;
    };
    // A flash device and a matching chip of the given size, with a pattern in the code buffer, so
    // a write, read or verify can succeed.
    const auto flash = [this](std::size_t size) {
        Select(200, static_cast<int>(size));
        Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, static_cast<std::uint32_t>(size)));
        view->m_CodeBuffer = Pattern(size, 3);
    };
    // An 8051 device whose ID text matches the chip's signature unless `change` alters it, with
    // the given header options ticked for a batch run.
    const auto mcu = [this](std::vector<HeaderOption> checked, std::function<void(sim::ChipSpec&)> change) {
        Select(8, 4096);
        g_CurrentDevice.m_strId = "1E51FF";
        sim::ChipSpec chipSpec = sim::ChipSpec::Make(sim::ChipCategory::Mcu8051, 4096);
        chipSpec.signature = { 0x1E, 0x51, 0xFF };
        if (change)
            change(chipSpec);
        Insert(chipSpec);
        view->m_CodeBuffer = Pattern(4096, 9);
        for (HeaderOption option : checked)
            header->SetOption(option, true);
    };
    const std::vector<Row> rows = {
        { "write failure",
            [&] {
                Select(200, 0x2000);
                sim::ChipSpec chipSpec = sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x2000);
                // Programming fails at 0x0400, which pane 0 must then report.
                chipSpec.conditions.failAt = { 0x0400 };
                Insert(chipSpec);
                view->m_CodeBuffer = Pattern(0x2000, 2);
            },
            [&] { view->OnDeviceWrite(); }, 0, "Write failed, Address=0x000400" },
        // The next command lets go of the failure: "Ready" again.
        { "write done", [&] { flash(0x2000); }, [&] { view->OnDeviceWrite(); }, 1, "Ready" },
        { "verify done", [] {}, [&] { view->OnDeviceVerify(); }, 1, "Ready" },
        { "verify mismatch", [&] { SetChipByte(0x0200, static_cast<std::uint8_t>(view->m_CodeBuffer[0x200] ^ 0x0F)); },
            [&] { view->OnDeviceVerify(); }, 0, "Verify Failed, Address=0x000200" },
        { "blank check not blank",
            [&] {
                flash(0x2000);
                // A single zero byte at 0x1234 of the new chip makes the blank check fail there.
                SetChipByte(0x1234, 0x00);
            },
            [&] { view->OnDeviceBlankCheck(); }, 0, "Device blank check failed at address:  0x001234" },
        { "an ID mismatch answered No",
            [&] {
                // The signature differs from the device ID in its middle byte. The queued IDNO
                // declines to go on, so the batch ends at the ID check.
                mcu({ HeaderOption::IdCheck, HeaderOption::BlankCheck }, [](sim::ChipSpec& c) {
                    c.signature = { 0x1E, 0x52, 0xFF };
                });
                boxes.QueueAnswer(IDNO);
            },
            [&] { view->OnBatchRun(); }, 0, "ID check failed." },
        { "a failed batch step",
            [&] {
                // The write step of the batch fails at 0x100, and pane 0 reports that failure.
                mcu({ HeaderOption::BlankCheck, HeaderOption::Write, HeaderOption::Verify },
                    [](sim::ChipSpec& c) { c.conditions.failAt = { 0x100 }; });
            },
            [&] { view->OnBatchRun(); }, 0, "Write failed, Address=0x000100" },
        { "an erase the chip refuses",
            [&] {
                Select(122, 2048);
                Insert(sim::ChipSpec::Make(sim::ChipCategory::Eprom, 2048));
                // IDYES answers the box the erase asks, so the erase is attempted and then refused
                // by the chip.
                boxes.QueueAnswer(IDYES);
            },
            [&] { view->EraseDevice(); }, 0, "Erase Failed." },
        { "a lock failure", [&] { mcu({ HeaderOption::Lock }, [](sim::ChipSpec& c) { c.hasLock = false; }); },
            [&] {
                // A lock value is requested from a chip that has no lock.
                g_CurrentDevice.m_strLockText = "3";
                view->OnBatchRun();
            },
            0, "Lock failed." },
        { "a Get ID without an answer",
            [&] {
                mcu({}, nullptr);
                // The box never answers the signature command, so Get ID gets no reply.
                box->AddFault(sim::Fault::OnCode(P_SIGNATURE, sim::FaultAction::WithholdReply));
            },
            [&] { view->ReadDeviceId(); }, 0, "No reply from the programmer." },
        { "a cancel",
            [&] {
                flash(0x40000);
                // The Cancel button is pressed on the GUI thread at the 100th write-OK, part way
                // through the large write.
                tap->Reset([this](std::uint8_t sent, int count) {
                    if (sent == P_WRITE_OK && count == 100)
                        platform::send([this] { PressCancel(); });
                });
            },
            [&] { view->OnDeviceWrite(); }, 0, "Device write cancelled" },
        { "a lost link",
            [&] {
                flash(0x20000);
                tap->Reset([this](std::uint8_t code, int nth) {
                    // Only the fifth read triggers the unplug, so the read is already under way
                    // when the link goes.
                    if (code != P_READ || nth != 5)
                        return;
                    box->Port()->Unplug();
                    // The change message is posted to the view directly, and the row expects the
                    // disconnected state.
                    platform::post([this] { view->OnMessage(WM_PROGRAMMER_CHANGED, 1, 0); });
                });
            },
            [&] { view->OnDeviceRead(); }, 0, "USB connection lost!", kStateDisconnected },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckOnly();
        // Each row starts with no tap reaction and no recorded boxes left over from the row
        // before.
        tap->Reset();
        boxes.Clear();
        row.arrange();
        // A long log, read from its top.
        for (int i = 0; i < 100; ++i)
            view->Log("an earlier line\r\n");
        // Scrolled to the top, so the check below proves that a failure scrolls the log to its
        // end.
        view->MessageLog().verticalScrollBar()->setValue(0);
        // What the user last looked at: the other tab.
        if (row.tab == 0)
            view->ShowBufferTab(1);
        else
            view->BufferCommands().ShowLogTab();
        row.start();
        RunToEnd();
        EXPECT_EQ(g_nOperationState, row.state) << Log();
        EXPECT_EQ(Tab(), row.tab) << Log();
        EXPECT_EQ(view->MessageLog().isVisible(), row.tab == 0);
        // rfind at position 0 tests a prefix: pane 0 must begin with the row's text.
        EXPECT_EQ(MessagePane().rfind(row.pane0, 0), 0u) << MessagePane() << "\n" << Log();
        if (row.tab == 0) {
            const QScrollBar* bar = view->MessageLog().verticalScrollBar();
            // The hundred earlier lines give the log a scroll range, and a failure leaves it
            // scrolled fully down.
            EXPECT_GT(bar->maximum(), 0);
            EXPECT_EQ(bar->value(), bar->maximum());
        }
    }
}

// The message log keeps its last 200,000 lines; one at its limit drops its oldest lines while an
// operation logs, and pane 0 still finds the failure's first line.
TEST_F(MainWindowOnBox, ALogAtItsLineLimitStillShowsTheFailureInPaneZero)
{
    EXPECT_EQ(view->MessageLog().MaxLines(), 200000);
    // The limit is lowered to 20 lines, so the earlier lines and the write's own lines push old
    // lines out while the write runs.
    view->MessageLog().SetMaxLines(20);
    Select(200, 0x2000);
    sim::ChipSpec chipSpec = sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x2000);
    chipSpec.conditions.failAt = { 0x0400 };
    Insert(chipSpec);
    view->m_CodeBuffer = Pattern(0x2000, 2);
    // Long ones: each that goes moves the text by more than the failure's line.
    for (int i = 0; i < 100; ++i)
        view->Log(platform::Format("an earlier line %d %s\r\n", i, std::string(100, '.').c_str()));
    view->OnDeviceWrite();
    RunToEnd();
    EXPECT_EQ(MessagePane().rfind("Write failed, Address=0x000400", 0), 0u) << MessagePane() << "\n" << Log();
    // The block count stays one above the 20-line limit, and the very first earlier line is gone.
    EXPECT_EQ(view->MessageLog().document()->blockCount(), 21) << Log();
    EXPECT_EQ(Log().find("an earlier line 0 "), std::string::npos) << Log();
}

// The user copied the whole log into a report (Select All, Copy) and left the selection: a
// failure after it is still drawn in red, not inside the selection, and the log comes forward
// with its last line in view, from either tab. The selection stays over the text it held.
TEST_F(MainWindowOnBox, AFailureAfterSelectAllIsShownInItsOwnColourAtTheEndOfTheLog)
{
    const struct Row {
        const char* name;
        bool bufferTab; // the tab shown while the operation runs
    } rows[] = { { "the Buffer tab shown", true }, { "the log shown", false } };
    CRichEditCtrlExtend& log = view->MessageLog();
    QClipboard* clipboard = QGuiApplication::clipboard();
    Select(200, 0x2000);
    Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x2000));
    view->m_CodeBuffer = Pattern(0x2000, 2);
    // The chip holds the buffer except at 0x200, where the low four bits are flipped, so every
    // verify fails there.
    SetChip(view->m_CodeBuffer);
    SetChipByte(0x0200, static_cast<std::uint8_t>(view->m_CodeBuffer[0x200] ^ 0x0F));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.OnClearAll();
        for (int i = 0; i < 100; ++i)
            view->Log(platform::Format("an earlier line %d\r\n", i));
        if (row.bufferTab)
            view->ShowBufferTab(1);
        else
            view->BufferCommands().ShowLogTab();
        log.selectAll();
        log.copy();
        const std::string copied = clipboard->text().toStdString();
        ASSERT_EQ(copied, Log());
        // After Select All the cursor sits at the end of the text; its position is kept to check
        // that the selection has not moved.
        const int selectionEnd = log.textCursor().position();

        view->OnDeviceVerify();
        RunToEnd();
        ASSERT_EQ(Tab(), 0);
        ASSERT_TRUE(log.isVisible());

        // The selection is the one the user made; what follows it keeps its colours.
        EXPECT_EQ(log.textCursor().anchor(), 0);
        EXPECT_EQ(log.textCursor().position(), selectionEnd);
        clipboard->clear();
        log.copy();
        EXPECT_EQ(clipboard->text().toStdString(), copied);
        const std::string all = Log();
        const std::string failure = "Verify Failed, Address=0x000200";
        // The search starts after the copied text, so it finds the line this verify added.
        const std::size_t at = all.find(failure, copied.size());
        ASSERT_NE(at, std::string::npos) << all;
        // Both the first and the last character of the failure carry the error colour, so the
        // whole line is coloured and not only its start.
        EXPECT_EQ(LogColourAt(log, static_cast<int>(at)), CTonrigView::kLogError);
        EXPECT_EQ(LogColourAt(log, static_cast<int>(at + failure.size()) - 1), CTonrigView::kLogError);
        EXPECT_TRUE(LastLineInView(log));

        // The user reads further up: the next plain line leaves the view where it is.
        log.verticalScrollBar()->setValue(0);
        view->Log("a later line\r\n");
        RunToEnd();
        EXPECT_EQ(log.verticalScrollBar()->value(), 0);
        EXPECT_EQ(log.textCursor().position(), selectionEnd);
    }
}

// While the Buffer tab was shown, lines came and the window grew narrower; the log a failure
// brings forward is laid out again at its new width, and has its last line in view straight
// away, not only once the layout has caught up.
TEST_F(MainWindowOnBox, TheLogAFailureBringsForwardHasItsLastLineInViewAtOnce)
{
    CRichEditCtrlExtend& log = view->MessageLog();
    view->BufferCommands().ShowLogTab();
    for (int i = 0; i < 1000; ++i)
        view->Log(platform::Format("an earlier line %d\r\n", i));
    QCoreApplication::processEvents();
    view->ShowBufferTab(1);
    // The selection is made while the log is hidden, and it must survive the log being brought
    // forward.
    log.selectAll();
    const int selectionEnd = log.textCursor().position();
    // Narrowing the view makes the long lines wrap anew, so the log's layout is out of date when
    // ShowFailure brings it forward.
    view->resize(600, 500);
    for (int i = 0; i < 100; ++i)
        view->Log("a long line " + std::string(300, 'x') + "\r\n");
    view->Log("Verify Failed, Address=0x000200\r\n", CTonrigView::kLogError);

    view->ShowFailure();
    EXPECT_EQ(Tab(), 0);
    EXPECT_TRUE(LastLineInView(log)) << "at once";
    // The condition never holds, so this simply processes events for 100ms before checking again.
    ProcessEventsUntil([] { return false; }, 100ms);
    EXPECT_TRUE(LastLineInView(log)) << "once the events are in";
    EXPECT_EQ(log.textCursor().anchor(), 0);
    EXPECT_EQ(log.textCursor().position(), selectionEnd);
}

TEST_F(MainWindowOnBox, TheStatePaneSaysWhatTheProgrammerIsDoing)
{
    // Before any operation, pane 2 reads "Idle".
    EXPECT_EQ(statusBar->GetPaneText(2), "Idle");
    Select(200, 0x40000);
    Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x40000));
    view->m_CodeBuffer = Pattern(0x40000, 4);

    std::string during;
    // Read at the 20th write-OK, while the large write is still running.
    SampleOn(P_WRITE_OK, 20, CStatusBar::ID_INDICATOR_STATE, during);
    view->OnDeviceWrite();
    RunToEnd();
    EXPECT_EQ(during, "Writing...");
    EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_STATE), "Idle");

    during.clear();
    // Read at the third read command, in the middle of the read.
    SampleOn(P_READ, 3, CStatusBar::ID_INDICATOR_STATE, during);
    view->OnDeviceRead();
    RunToEnd();
    EXPECT_EQ(during, "Reading...");
    EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_STATE), "Idle");
    EXPECT_TRUE(view->m_CodeBuffer == Chip());

    // The monitor's word that the programmer went.
    box->Port()->Unplug();
    // Called directly, so the pane must change without any event processing.
    view->OnMessage(WM_PROGRAMMER_CHANGED, 1, 0);
    EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_STATE), "No programmer");
}

TEST_F(MainWindowOnBox, TheChecksumPaneFollowsEveryChangeOfTheBuffer)
{
    // Pane 1 is blanked before a step, so an old checksum left there cannot pass the check.
    auto cleared = [this] { statusBar->SetPaneText(1, ""); };
    // A device change sizes the buffers anew.
    InitDeviceClassTable();
    g_CurrentDevice = g_DeviceClassTable[200];
    view->m_CodeBuffer = Pattern(0x1000, 1);
    cleared();
    // Device 200 sizes the buffer anew, so its checksum must differ from that of the pattern set
    // just before.
    view->StartDeviceSetup(200, 1, 1, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->DeviceSetupOwner().Setup().Busy(); }, 60s)) << Log();
    ASSERT_EQ(g_nCurrentClass, 200) << Log();
    EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_CHECKSUM), Checksum());
    EXPECT_NE(Checksum(), buffer::ChecksumText(Pattern(0x1000, 1)));

    const std::size_t size = view->m_CodeBuffer.size();
    // A chip the size of the new buffer, holding another pattern, so that the read step changes
    // the checksum.
    Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, static_cast<std::uint32_t>(size)));
    SetChip(Pattern(size, 6));

    // A load.
    const std::string path = Path("some.bin");
    const std::vector<std::uint8_t> file = Pattern(0x100, 8);
    WriteAll(path, std::string(file.begin(), file.end()));
    view->BufferCommands().ShowLogTab();
    cleared();
    // Loaded while the log tab is in front.
    view->OpenFileByName(path);
    EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_CHECKSUM), Checksum());

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "read", [&] { view->OnDeviceRead(); } },
        { "fill", [&] { view->OnFillBufferFF(); } },
        { "swap",
            [&] {
                view->m_CodeBuffer = Pattern(size, 5);
                view->OnByteSwap();
            } },
        // A byte typed in the hex view, without waiting for anything.
        { "a typed byte",
            [&] {
                view->ShowBufferTab(1);
                statusBar->SetPaneText(1, "");
                CHexEditBase& editor = *view->BufferCommands().HexView();
                editor.SetCursor(0x10);
                QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
                QApplication::sendEvent(&editor, &key);
                // The typed digit becomes the high nibble of the byte at the cursor. The pane is
                // checked at once, before the loop's RunToEnd.
                ASSERT_EQ(view->m_CodeBuffer[0x10] >> 4, 7);
                EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_CHECKSUM), Checksum());
            } },
    };
    // Every step runs with the log tab in front and pane 1 blanked, then the pane must match the
    // buffer's checksum.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        view->BufferCommands().ShowLogTab();
        cleared();
        step.run();
        RunToEnd();
        EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_CHECKSUM), Checksum());
    }
}

TEST_F(MainWindowOnBox, SaveWritesOnlyOverTheFileTheBufferCameFrom)
{
    Select(200, 0x2000);
    Insert(sim::ChipSpec::Make(sim::ChipCategory::Flash, 0x2000));
    SetChip(Pattern(0x2000, 7));
    CBufferCommands& commands = view->BufferCommands();
    int asked = 0;
    std::string preset;
    CBufferCommands::FileChoice answer;
    // Counts each time the save dialog would be shown and records the path it is preset with. It
    // returns `answer`, where an empty choice means the user cancelled.
    commands.SetSaveFileChooser([&](const std::string&, const std::string& lastPath) {
        ++asked;
        preset = lastPath;
        return answer;
    });

    // A small HEX file opened: Save (after a fill, which still counts) writes it.
    const std::string opened = Path("small.hex");
    // A small Intel HEX file; after loading, the buffer must hold 0x0F at 0x0F.
    WriteAll(opened, ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    view->OpenFileByName(opened);
    ASSERT_EQ(view->m_CodeBuffer[0x0F], 0x0F);
    view->m_CodeBuffer[0] = 0xAA;
    view->OnFileSave();
    // The buffer still counts as coming from the opened file, so Save writes it without asking.
    EXPECT_EQ(asked, 0);
    {
        buffer::CBufferModel model;
        model.Buffer(0).assign(0x2000, 0xFF);
        buffer::LoadRequest request;
        request.device = CurrentBufferDeviceParams();
        // Loads the saved file into a fresh model over a buffer of 0xFF and compares the result
        // with the view's buffer, which proves Save wrote the changed byte.
        ASSERT_TRUE(buffer::LoadFile(model, opened, "Hex Files (*.hex)", request).readOk);
        EXPECT_TRUE(model.Buffer(0) == view->m_CodeBuffer);
    }
    const std::vector<std::uint8_t> before = tonrig::test::ReadFileBytes(opened);

    // After a read the buffer is the chip's: Save asks, preset with the opened file.
    view->OnDeviceRead();
    RunToEnd();
    ASSERT_TRUE(view->m_CodeBuffer == Chip());
    answer = {};
    view->OnFileSave();
    EXPECT_EQ(asked, 1);
    // The dialog is preset with the opened file, yet a cancel leaves that file unchanged.
    EXPECT_EQ(preset, opened);
    EXPECT_EQ(tonrig::test::ReadFileBytes(opened), before) << "a cancelled Save As leaves the opened file alone";

    const std::string dump = Path("dump.bin");
    answer = { dump, "Binary Files (*.bin)" };
    view->OnFileSave();
    EXPECT_EQ(asked, 2);
    // Saved as binary, so the file's bytes are exactly the buffer's.
    EXPECT_TRUE(tonrig::test::ReadFileBytes(dump) == view->m_CodeBuffer);
    EXPECT_EQ(tonrig::test::ReadFileBytes(opened), before);
    // Saved there, Save goes there from now on.
    view->OnFileSave();
    EXPECT_EQ(asked, 2);

    // A device change: the buffers are the new device's.
    view->StartDeviceSetup(201, 1, 1, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->DeviceSetupOwner().Setup().Busy(); }, 60s)) << Log();
    answer = {};
    view->OnFileSave();
    // After the device change Save asks again, even though it had a path to write to.
    EXPECT_EQ(asked, 3);
}

TEST_F(MainWindowOnBox, TheNameTypedInSaveAsDecidesTheFormat)
{
    Select(200, 0x8000);
    view->m_CodeBuffer = Pattern(0x8000, 11);
    CBufferCommands& commands = view->BufferCommands();
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        buffer::FileFormat format;
        const char* formatName;
    };
    // The typed extension wins over the chosen filter. A name with no extension takes the filter's
    // extension and its format.
    const Case cases[] = {
        { "out.hex", "Binary Files (*.bin)", "out.hex", buffer::FileFormat::IntelHex, "Intel HEX" },
        { "out.S19", "Hex Files (*.hex)", "out.S19", buffer::FileFormat::SRecord, "Motorola S-record" },
        { "out.bin", "Hex Files (*.hex)", "out.bin", buffer::FileFormat::Binary, "Binary" },
        { "out", "Hex Files (*.hex)", "out.hex", buffer::FileFormat::IntelHex, "Intel HEX" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        commands.SetSaveFileChooser([&](const std::string&, const std::string&) {
            return CBufferCommands::FileChoice { Path(c.typed), c.filter };
        });
        view->MessageLog().OnClearAll();
        view->OnFileSaveAs();
        const std::string written = Path(c.written);
        const std::vector<std::uint8_t> bytes = tonrig::test::ReadFileBytes(written);
        ASSERT_FALSE(bytes.empty());
        buffer::CBufferModel model;
        model.Buffer(0).assign(0x8000, 0xFF);
        buffer::LoadRequest request;
        request.device = CurrentBufferDeviceParams();
        // Loads the file back through the loader using the filter for the expected format.
        const char* pattern = c.format == buffer::FileFormat::IntelHex ? "Hex Files (*.hex)"
            : c.format == buffer::FileFormat::SRecord                  ? "Motorola S Files (*.s *.mot)"
                                                                       : "Binary Files (*.bin)";
        if (c.format == buffer::FileFormat::Binary) {
            EXPECT_TRUE(bytes == view->m_CodeBuffer);
        } else {
            // An Intel HEX file starts with ':', an S-record file with 'S'.
            EXPECT_EQ(bytes.front(), c.format == buffer::FileFormat::IntelHex ? ':' : 'S');
            ASSERT_TRUE(buffer::LoadFile(model, written, pattern, request).readOk);
            EXPECT_TRUE(model.Buffer(0) == view->m_CodeBuffer);
        }
        // The log names the path, the 32768 bytes of the 0x8000 buffer, and the format's name.
        const std::string line = "Saved 32768 bytes to " + written + " (" + c.formatName + ").";
        EXPECT_NE(Log().find(line), std::string::npos) << Log();
    }

    // What a script's SAVE asks for: binary, whatever the name.
    const std::string scripted = Path("script.hex");
    // SaveTo follows the filter it is given, so it writes binary even under a .hex name.
    ASSERT_TRUE(commands.SaveTo(scripted, "Binary Files (*.bin)"));
    EXPECT_TRUE(tonrig::test::ReadFileBytes(scripted) == view->m_CodeBuffer);
}

TEST_F(MainWindowOnBox, ByteSwapRedisplaysTheBufferAtOnce)
{
    Select(200, 0x1000);
    view->m_CodeBuffer = Pattern(0x1000, 12);
    view->ShowBufferTab(1);
    QCoreApplication::processEvents();
    CHexEditBase* hex = view->BufferCommands().HexView();
    ASSERT_TRUE(hex->isVisible());
    PaintCounter counter;
    // Counting paints on the viewport shows that the swap repainted the hex view and did not only
    // change the bytes.
    hex->viewport()->installEventFilter(&counter);
    const std::vector<std::uint8_t> before = view->m_CodeBuffer;

    view->OnByteSwap();
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "the hex view was not repainted";
    // Bytes 0 and 1 trade places.
    EXPECT_EQ(view->m_CodeBuffer[0], before[1]);
    EXPECT_EQ(view->m_CodeBuffer[1], before[0]);
    const std::string row = hex->RowText(0);
    // The first row on screen already shows the swapped pair.
    EXPECT_NE(row.find(platform::Format(" %02X %02X", before[1], before[0])), std::string::npos) << row;
    // 0x1000 bytes make 2048 two-byte words.
    EXPECT_NE(Log().find("Buffer bytes swapped (2048 words)."), std::string::npos) << Log();
    EXPECT_EQ(Pane(CStatusBar::ID_INDICATOR_CHECKSUM), Checksum());
}

} // namespace
