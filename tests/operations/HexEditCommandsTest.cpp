// The view's editing commands over the hex editor: Fill Buffer (Hex) and Fill buffer with 0xFF,
// Copy, Cut and Paste through the real clipboard, the gate while the buffers must not change,
// the checksum after every typed byte and the modified mark.

#include "operations/ui/BufferCommands.h"

#include "app/MainFrame.h"
#include "app/TonrigApp.h"
#include "buffer/BufferModel.h"
#include "buffer/ui/FillBufferDlg.h"
#include "buffer/ui/FindDlg.h"
#include "buffer/ui/HexEditBase.h"
#include "catalogue/DeviceClass.h"
#include "catalogue/DeviceClassTable.h"
#include "link/LinkLease.h"
#include "operations/OperationState.h"
#include "operations/ui/TonrigView.h"
#include "platform/TextFormat.h"
#include "shell/MenuTable.h"
#include "shell/ui/StatusBar.h"
#include "support/LogView.h"
#include "support/RecordingMessageBox.h"
#include "support/TestEnvironment.h"

#include "AppViewFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using tonrig::test::LastLineInView;
using tonrig::test::LogColourAt;
using Bytes = std::vector<std::uint8_t>;

// Returns n bytes where each byte holds its own index truncated to 8 bits, so Seq(16) is
// 0x00..0x0F and any changed byte stands out against its address; from n = 257 on, the values wrap
// to 0.
Bytes Seq(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}

// Counts the bytes a search string stands for, which is the length the found selection must have.
// Hex text is taken as two-digit pairs split by single spaces, so "DE AD BE EF" (11 characters)
// gives (11 + 1) / 3 = 4. Plain text counts one byte per character, so "abc" gives 3.
template <typename C> std::size_t ParseSize(const C& c)
{
    return c.isHex ? (std::string(c.typed).size() + 1) / 3 : std::string(c.typed).size();
}

// Each test starts from a 16-byte main buffer holding Seq(16), with buffer tab 1 shown and the hex
// editor's cursor on byte 0.
class HexEditCommands : public tonrig::test::AppViewFixture {
protected:
    void SetUp() override
    {
        AppViewFixture::SetUp();
        // If the base setup failed, the view and its commands may not exist, so nothing below may
        // touch them.
        if (HasFatalFailure())
            return;
        Main() = Seq(16);
        commands->ShowBufferTab(1);
        Editor().SetCursor(0);
    }

    // Dereferences the view's hex editor without a check; it relies on the fixture having created
    // the commands.
    CHexEditBase& Editor() { return *commands->HexView(); }
    // Status pane 1 is where the tests expect buffer::ChecksumText of the shown buffer.
    std::string Pane() const { return g_pStatusBar->GetPaneText(1); }
    // Sends one key press per character, carrying only its text and no key code or release.
    // QApplication::sendEvent delivers each one at once, so the edit has been applied by the time
    // Type returns.
    void Type(const std::string& text)
    {
        for (char c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(c)));
            QApplication::sendEvent(&Editor(), &press);
        }
    }
};

TEST_F(HexEditCommands, FillRangesFromTheDialog)
{
    const struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* data;
        // An empty optional means the dialog refuses the input, so the buffer must stay Seq(16)
        // and error must hold the dialog's message.
        std::optional<std::vector<std::pair<std::size_t, std::uint8_t>>> bytes; // none: refused
        const char* error = "";
    } cases[] = {
        { "a pattern cut at To", "1", "5", "A1 B2",
            { { { 1, 0xA1 }, { 2, 0xB2 }, { 3, 0xA1 }, { 4, 0xB2 }, { 5, 0xA1 } } } },
        { "one byte", "2", "3", "ff", { { { 2, 0xFF }, { 3, 0xFF } } } },
        { "From = To", "4", "4", "11 22", { { { 4, 0x11 } } } },
        { "To = the last byte", "E", "F", "5A", { { { 14, 0x5A }, { 15, 0x5A } } } },
        { "To past the end", "0", "10", "FF", std::nullopt, "The buffer ends at 0xF." },
        { "From > To", "5", "4", "FF", std::nullopt, "From Address: it lies after To Address." },
        { "odd data", "0", "3", "ABC", std::nullopt, "Data: enter hex bytes such as \"FF\" or \"12 34\"." },
        { "empty data", "0", "3", "", std::nullopt, "Data: enter hex bytes such as \"FF\" or \"12 34\"." },
        { "a bad address", "x", "3", "FF", std::nullopt, "From Address: enter 1 to 8 hex digits." },
    };
    // The cases cover a pattern repeated and cut short at To (A1 B2 over 1..5 ends on A1), From
    // equal to To (only the first data byte is used), and To = 0x10, which is one past the last
    // index 0xF.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is reset for each case, so no case sees an earlier fill.
        Main() = Seq(16);
        commands->ShowBufferTab(1);
        std::string error;
        // The runner stands in for the modal dialog. It first checks the defaults for a buffer
        // with no selection (0 to F, data FF), then types the case's fields and accepts. It
        // records ErrorText and returns whether the dialog ended as Accepted.
        commands->SetFillRunner([&](CFillBufferDlg& dialog) {
            EXPECT_EQ(dialog.FromEdit()->text().toStdString(), "0");
            EXPECT_EQ(dialog.ToEdit()->text().toStdString(), "F");
            EXPECT_EQ(dialog.DataEdit()->text().toStdString(), "FF");
            dialog.FromEdit()->setText(c.from);
            dialog.ToEdit()->setText(c.to);
            dialog.DataEdit()->setText(c.data);
            dialog.accept();
            error = dialog.ErrorText();
            return dialog.result() == QDialog::Accepted;
        });
        ASSERT_TRUE(Execute(32812));
        // The expected buffer is Seq(16) with the case's listed bytes written over it. A refused
        // case lists none, so it expects the buffer untouched.
        Bytes want = Seq(16);
        if (c.bytes)
            for (const auto& [at, value] : *c.bytes)
                want[at] = value;
        EXPECT_EQ(Main(), want);
        EXPECT_EQ(error, c.error);
        if (c.bytes) {
            // The pane must already show the new checksum when the command returns, with no
            // further event processing.
            EXPECT_EQ(Pane(), buffer::ChecksumText(want)) << "the checksum follows at once";
        }
    }

    // The dialog starts with the selection; 32811 fills the whole buffer.
    Editor().Select(4, 7);
    // With bytes 4..7 selected, the dialog opens on them. Returning false leaves the buffer alone,
    // so the following 32811 starts from the unchanged buffer and overwrites all 16 bytes with
    // 0xFF, selection or not.
    commands->SetFillRunner([](CFillBufferDlg& dialog) {
        EXPECT_EQ(dialog.FromEdit()->text().toStdString(), "4");
        EXPECT_EQ(dialog.ToEdit()->text().toStdString(), "7");
        return false;
    });
    ASSERT_TRUE(Execute(32812));
    ASSERT_TRUE(Execute(32811));
    EXPECT_EQ(Main(), Bytes(16, 0xFF));
    EXPECT_EQ(Pane(), buffer::ChecksumText(Main()));
}

TEST_F(HexEditCommands, ClipboardRoundTripsAndRefusals)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    Main() = Bytes(16, 0x77);
    // A zero, a carriage return and 0xFF among 0x77 bytes must come through both the text and the
    // binary clipboard forms unchanged.
    Main()[2] = 0x00, Main()[3] = 0x0D, Main()[4] = 0xFF;
    commands->ShowBufferTab(1);
    Editor().Select(2, 4);
    ASSERT_TRUE(commands->CanCopy());
    ASSERT_TRUE(Execute(57634));
    EXPECT_EQ(clipboard->text().toStdString(), "00 0D FF");
    // The explicit length 3 keeps the leading zero byte; a plain C string would end there.
    EXPECT_EQ(clipboard->mimeData()->data(CBufferCommands::kBinaryMime), QByteArray("\x00\x0D\xFF", 3));

    // Pasted elsewhere: the same bytes, selected.
    Editor().SetCursor(10);
    ASSERT_TRUE(Execute(57637));
    // Paste overwrites rather than inserts. The buffer keeps 16 bytes, only bytes 10..12 change,
    // and byte 13 is still 0x77.
    EXPECT_EQ(Bytes(Main().begin() + 10, Main().begin() + 13), (Bytes { 0x00, 0x0D, 0xFF }));
    // The pasted bytes become the selection, with an inclusive end: 10 + 3 - 1 = 12.
    EXPECT_EQ(Editor().SelectionStart(), 10u);
    EXPECT_EQ(Editor().SelectionEnd(), 12u);
    EXPECT_EQ(Main()[13], 0x77);

    // Into another buffer.
    view->Buffers().Buffer(buffer::kDataBuffer) = Bytes(8, 0x00);
    commands->SetBufferIndex(buffer::kDataBuffer);
    commands->ShowBufferTab(1);
    Editor().SetCursor(5);
    // From cursor 5 in the 8-byte data buffer, the three bytes fill 5..7 exactly, the largest
    // paste that still fits.
    ASSERT_TRUE(Execute(57637));
    EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer), (Bytes { 0, 0, 0, 0, 0, 0x00, 0x0D, 0xFF }));

    // Too long for what remains: nothing changes.
    Editor().SetCursor(6);
    const Bytes before = view->Buffers().Buffer(buffer::kDataBuffer);
    ASSERT_TRUE(Execute(57637));
    EXPECT_EQ(view->Buffers().Buffer(buffer::kDataBuffer), before);
    EXPECT_NE(Log().find("Paste: 3 bytes do not fit, 2 remain."), std::string::npos);
    commands->SetBufferIndex(buffer::kMainBuffer);
    commands->ShowBufferTab(1);

    // Text: hex bytes in the hex column, characters in the character column.
    clipboard->setText("12 34\r\n56");
    Editor().SetCursor(0);
    ASSERT_TRUE(Execute(57637));
    EXPECT_EQ(Bytes(Main().begin(), Main().begin() + 4), (Bytes { 0x12, 0x34, 0x56, 0x0D }));
    clipboard->setText("Hi");
    // In the character column each character is stored as its own byte: 'H' at 8 and 'i' at 9.
    Editor().SetCursor(8, CHexEditBase::Column::Chars);
    ASSERT_TRUE(Execute(57637));
    EXPECT_EQ(Main()[8], 'H');
    EXPECT_EQ(Main()[9], 'i');
    clipboard->setText("not hex");
    Editor().SetCursor(0);
    const Bytes kept = Main();
    ASSERT_TRUE(Execute(57637));
    EXPECT_EQ(Main(), kept);
    EXPECT_NE(Log().find("Paste: the clipboard holds no hex bytes."), std::string::npos);

    // Cut leaves 0xFF and the bytes on the clipboard.
    Editor().Select(0, 1);
    // Cut copies the selected bytes (0x12 0x34) and then sets them to 0xFF; the buffer's size
    // stays the same.
    ASSERT_TRUE(Execute(57635));
    EXPECT_EQ(Main()[0], 0xFF);
    EXPECT_EQ(Main()[1], 0xFF);
    EXPECT_EQ(clipboard->text().toStdString(), "12 34");
    Editor().ClearSelection();
    EXPECT_FALSE(commands->CanCopy());
    clipboard->clear();
    EXPECT_FALSE(commands->CanPaste());
    // The menu actions' enabled states are read only after Refresh, which brings them in line with
    // CanCopy and CanPaste.
    app.MainFrame()->Commands().Refresh();
    EXPECT_FALSE(app.MainFrame()->Commands().Action(57637)->isEnabled());
    EXPECT_FALSE(app.MainFrame()->Commands().Action(57634)->isEnabled());
}

// A Paste refused on the Buffer tab says why where it is seen: the log comes in front with the red
// line last and in view, status pane 0 holds that line, and the buffer is as it was.
TEST_F(HexEditCommands, ARefusedPasteBringsItsLineIntoView)
{
    // The main window is sized and shown because isVisible and the scroll position of the log are
    // only meaningful for a shown widget.
    app.MainFrame()->resize(900, 600);
    app.MainFrame()->show();
    CRichEditCtrlExtend& log = view->MessageLog();
    const struct Case {
        const char* name;
        const char* clipboard;
        std::size_t cursor;
        const char* line;
    } cases[] = {
        { "no hex bytes", "not hex", 0, "Paste: the clipboard holds no hex bytes." },
        { "more bytes than remain", "11 22 33", 14, "Paste: 3 bytes do not fit, 2 remain." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.OnClearAll();
        // 200 earlier lines make the log longer than its view, so LastLineInView only holds if the
        // refusal scrolled it to the end.
        for (int i = 0; i < 200; ++i)
            view->Log(platform::Format("an earlier line %d\r\n", i));
        Main() = Seq(16);
        commands->ShowBufferTab(1);
        // The paste starts from the focused editor on the Buffer tab, and the refusal has to
        // switch to the log tab.
        Editor().setFocus();
        Editor().SetCursor(c.cursor);
        QGuiApplication::clipboard()->setText(c.clipboard);
        ASSERT_TRUE(Execute(57637));

        EXPECT_EQ(Main(), Seq(16));
        EXPECT_EQ(commands->Tabs()->currentIndex(), CBufferCommands::kLogTab);
        EXPECT_TRUE(log.isVisible());
        const std::string text = Log();
        // Log() ends each line with "\n", so the refusal must be the very last line of the text.
        const std::string last = std::string(c.line) + "\n";
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
        // The colour is taken at the first character of that last line.
        EXPECT_EQ(LogColourAt(log, static_cast<int>(text.size() - last.size())), CTonrigView::kLogError);
        EXPECT_TRUE(LastLineInView(log));
        EXPECT_EQ(g_pStatusBar->GetPaneText(0), c.line);
    }
}

TEST_F(HexEditCommands, NothingChangesWhileTheBuffersAreBusy)
{
    QGuiApplication::clipboard()->setText("AA BB");
    // Pass 0 gives the lease to an operation, pass 1 gives it to the setup, and pass 2 leaves the
    // lease free but sets the operation state. Every pass tries typing, Cut, Paste and Fill.
    for (int busy = 0; busy < 3; ++busy) {
        SCOPED_TRACE(busy);
        Main() = Seq(16);
        commands->ShowBufferTab(1);
        Editor().Select(0, 3);
        if (busy == 0)
            ASSERT_TRUE(g_LinkLease.Take(LeaseHolder::Operation));
        else if (busy == 1)
            ASSERT_TRUE(g_LinkLease.Take(LeaseHolder::Setup));
        else
            g_nOperationState = 3; // a read runs
        Type("12");
        // The commands' return values are ignored; only the unchanged buffer and the log lines
        // count.
        Execute(57635);
        Execute(57637);
        // The runner accepts the defaults (0 to F, data FF). Without the gate this fill alone
        // would turn all 16 bytes into 0xFF.
        commands->SetFillRunner([](CFillBufferDlg& dialog) {
            dialog.accept();
            return true;
        });
        Execute(32812);
        EXPECT_EQ(Main(), Seq(16));
        // Both holders and the state are reset after every pass, so the next pass and the final
        // typing start idle.
        g_LinkLease.Release(LeaseHolder::Operation);
        g_LinkLease.Release(LeaseHolder::Setup);
        g_nOperationState = kStateIdle;
    }
    EXPECT_NE(Log().find("Paste: an operation is running."), std::string::npos);
    EXPECT_NE(Log().find("Cut: the programmer is busy"), std::string::npos);
    Editor().SetCursor(0);
    // After the busy passes, typing works again. Two hex digits make one byte, so byte 0 becomes
    // 0x12.
    Type("12");
    EXPECT_EQ(Main()[0], 0x12);
}

TEST_F(HexEditCommands, TheChecksumFollowsEveryTypedByteAndTheModifiedMark)
{
    const std::string path = dir.filePath("image.bin").toStdString();
    // Saving and reopening gives the buffer a file name, so the window title and pane recorded
    // here are the unmodified baseline.
    ASSERT_TRUE(commands->SaveTo(path, {}));
    view->OpenFileByName(path);
    const std::string title = app.MainFrame()->windowTitle().toStdString();
    const std::string pane = Pane();
    // Each key, in the hex and the character column, at once.
    Editor().SetCursor(0);
    // The pane is compared after every single digit, including the fifth, which leaves a byte with
    // only one digit typed.
    for (char key : std::string("ABCDE")) {
        Type(std::string(1, key));
        EXPECT_EQ(Pane(), buffer::ChecksumText(Main())) << key;
    }
    Editor().SetCursor(8, CHexEditBase::Column::Chars);
    Type("z");
    EXPECT_EQ(Main()[8], 'z');
    EXPECT_EQ(Pane(), buffer::ChecksumText(Main()));
    // The pane must also differ from the saved file's checksum, so the edits really reached the
    // buffer.
    EXPECT_NE(Pane(), pane);
    EXPECT_TRUE(view->Buffers().IsModified(buffer::kMainBuffer));
    EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), title + " *");

    // A save clears the mark, and so does a load.
    ASSERT_TRUE(commands->SaveTo(path, {}));
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
    EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), title);
    Type("1");
    EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), title + " *");
    // Reopening a modified buffer asks about the unsaved edit. The queued No lets the load go
    // ahead without saving, and the load clears the mark.
    boxes.QueueAnswer(IDNO); // drop the edit
    view->OpenFileByName(path);
    EXPECT_FALSE(view->Buffers().IsModified(buffer::kMainBuffer));
    EXPECT_EQ(app.MainFrame()->windowTitle().toStdString(), title);
}

TEST_F(HexEditCommands, FindsWrapOnceAndFindNextWalksOn)
{
    // The layout is "xaBc" at 0..3, E2 FB E2 FB E2 at 4..8, "AbC" at 9..11 and DE AD BE EF at
    // 28..31, with zeros elsewhere. E2 FB therefore starts at 4 and at 6.
    Bytes data(32, 0x00);
    const std::string text = "xaBc";
    std::copy(text.begin(), text.end(), data.begin());
    const Bytes hex { 0xE2, 0xFB, 0xE2, 0xFB, 0xE2, 'A', 'b', 'C' };
    std::copy(hex.begin(), hex.end(), data.begin() + 4);
    const Bytes tail { 0xDE, 0xAD, 0xBE, 0xEF };
    std::copy(tail.begin(), tail.end(), data.begin() + 28);
    struct Case {
        const char* name;
        std::size_t cursor;
        const char* typed;
        bool isHex = true;
        bool down = true;
        bool matchCase = false;
        bool newSearch = false;
        std::optional<std::size_t> at = std::nullopt; // none: not found, or refused
        const char* error = "";
    };
    // Worked cases: without matching case, "abc" hits "aBc" at 1 before "AbC" at 9. Searching up
    // from 20 finds 6, the later start. From 10 nothing lies ahead, so the search wraps to 4. New
    // Search from 5 restarts at byte 0 and finds 4 instead of 6.
    const Case cases[] = {
        { "hex", 0, "E2 FB", true, true, false, false, 4 },
        { "text ignoring case", 0, "abc", false, true, false, false, 1 },
        { "text matching case", 0, "AbC", false, true, true, false, 9 },
        { "text matching case, not there", 0, "Abc", false, true, true, false },
        { "up", 20, "E2 FB", true, false, false, false, 6 },
        { "a wrap finds it before the cursor", 10, "E2 FB", true, true, false, false, 4 },
        { "new search starts at the first byte", 5, "E2 FB", true, true, false, true, 4 },
        { "a match in the last bytes", 0, "DE AD BE EF", true, true, false, false, 28 },
        { "not found", 3, "12 34" },
        { "a hex typo", 3, "E2 GB", true, true, false, false, std::nullopt,
            "Not a hex string at character 4: enter bytes such as \"E2 FB CD 00 21\"." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Main() = data;
        commands->ShowBufferTab(1);
        Editor().SetCursor(c.cursor);
        // The box recorder is cleared so the counts below hold for this case alone.
        boxes.Clear();
        std::string error;
        commands->SetFindRunner([&](CFindDlg& dialog) {
            (c.isHex ? dialog.HexButton() : dialog.TextButton())->setChecked(true);
            dialog.Edit()->setText(c.typed);
            (c.down ? dialog.DownButton() : dialog.UpButton())->setChecked(true);
            dialog.MatchCaseBox()->setChecked(c.matchCase);
            dialog.NewSearchBox()->setChecked(c.newSearch);
            dialog.accept();
            error = dialog.ErrorText();
            return dialog.result() == QDialog::Accepted;
        });
        ASSERT_TRUE(Execute(32947));
        EXPECT_EQ(error, c.error);
        if (c.at) {
            EXPECT_TRUE(Editor().HasSelection());
            EXPECT_EQ(Editor().SelectionStart(), *c.at);
            EXPECT_EQ(Editor().Cursor(), *c.at);
            // The selection's inclusive length must equal the number of bytes searched for, as
            // counted by ParseSize.
            EXPECT_EQ(Editor().SelectionEnd() - Editor().SelectionStart() + 1, ParseSize(c));
            EXPECT_EQ(boxes.Count(), 0u);
        } else {
            EXPECT_EQ(Editor().Cursor(), c.cursor) << "nothing moved";
            EXPECT_FALSE(Editor().HasSelection());
            // A typo is reported in the dialog's error text and not in a message box, so only a
            // plain miss is expected to show one box.
            if (std::string(c.error).empty()) {
                ASSERT_EQ(boxes.Count(), 1u);
                EXPECT_EQ(boxes.Boxes()[0].text, "\"" + std::string(c.typed) + "\" was not found.");
                EXPECT_EQ(boxes.Boxes()[0].caption, "Binary Search");
            }
        }
    }

    // Find Next walks over overlapping matches and wraps.
    Main() = data;
    commands->ShowBufferTab(1);
    Editor().SetCursor(0);
    commands->SetFindRunner([](CFindDlg& dialog) {
        dialog.HexButton()->setChecked(true);
        dialog.Edit()->setText("E2 FB E2");
        dialog.NewSearchBox()->setChecked(false);
        dialog.DownButton()->setChecked(true);
        dialog.accept();
        return true;
    });
    // "E2 FB E2" matches at 4 and at 6, and the two matches overlap. Find Next resumes after the
    // last match's start, not after its end, so it finds 6 and then wraps back to 4.
    ASSERT_TRUE(Execute(32947));
    std::vector<std::size_t> walk { Editor().SelectionStart() };
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Execute(32948));
        walk.push_back(Editor().SelectionStart());
    }
    EXPECT_EQ(walk, (std::vector<std::size_t> { 4, 6, 4 }));
}

TEST_F(HexEditCommands, TheConfigurationWordIsEditedAsIndex3AndReachesTheDescriptor)
{
    InitDeviceClassTable();
    g_CurrentDevice = g_DeviceClassTable[313]; // a 14-bit PIC
    g_nCurrentClass = 313;
    ASSERT_TRUE(g_CurrentDevice.m_pPicConfig);
    view->Buffers().ConfigWord() = { 0xFF, 0x3F };
    commands->SetBufferIndex(buffer::kConfigWord);
    commands->ShowBufferTab(1);
    // With the config word selected, the editor shows exactly its 2 bytes.
    ASSERT_EQ(Editor().Size(), 2u);
    Editor().SetCursor(0);
    Type("12");
    // Typing "12" replaces only byte 0; byte 1 keeps 0x3F.
    EXPECT_EQ(view->Buffers().ConfigWord(), (Bytes { 0x12, 0x3F }));
    EXPECT_EQ(Main(), Seq(16)) << "the main buffer is not index 3";
    EXPECT_EQ(g_CurrentDevice.m_pPicConfig->m_ConfigValue[0], 0x12);
    // Switches the view back to the main buffer before the fixture tears down.
    commands->SetBufferIndex(buffer::kMainBuffer);
}

} // namespace
