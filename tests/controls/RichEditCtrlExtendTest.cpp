/*
 * Exercises the log control's coloured appends, from the GUI thread and from worker threads, along
 * with its line limit and slack, and the marks, selections and scroll positions that survive when
 * the oldest lines are dropped. It also covers scrolling to the end after the log was hidden, the
 * context menu, line entry and the selection format operations. Most tests use the LogControl
 * fixture's single control. The LogSelection and LogScroll tests build a shown control for each
 * case, because they measure layout and the clipboard. The helpers FormatAt, ColourAt and Select
 * work through QTextCursor on the control's document, so every check is made by character offset
 * into the plain text.
 */
#include "controls/ui/RichEditCtrlExtend.h"
#include "controls/ui/PointsToFontHeight.h"
#include "platform/ui/QtServices.h"
#include "support/LogView.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Three distinct colours, so each ColourAt check shows which append wrote that character.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The format of the character at `pos`.
QTextCharFormat FormatAt(const CRichEditCtrlExtend& log, int pos)
{
    // charFormat reports the character just before the cursor's position; selecting pos..pos+1
    // puts the position at pos+1, so the result is the format of the character at pos itself.
    QTextCursor c(log.document());
    c.setPosition(pos);
    c.setPosition(pos + 1, QTextCursor::KeepAnchor);
    return c.charFormat();
}

COLORREF ColourAt(const CRichEditCtrlExtend& log, int pos)
{
    // The QColor is converted back to COLORREF so it can be compared with the values passed to the
    // append calls.
    return platform::FromQColor(FormatAt(log, pos).foreground().color());
}

// `from` becomes the anchor and `to` the position, so passing to < from makes a backwards
// selection, as the "selected from the end up" cases need.
void Select(CRichEditCtrlExtend& log, int from, int to)
{
    QTextCursor c(log.document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    // Setting the cursor on the control makes this the user's visible selection, which the appends
    // are expected to leave alone.
    log.setTextCursor(c);
}

class LogControl : public testing::Test {
protected:
    // Each test gets a fresh, empty control, which is never shown.
    CRichEditCtrlExtend log;
};

TEST_F(LogControl, AppendedFragmentsTakeTheirColoursAndTheCaretEndsAtTheEnd)
{
    log.AppendText("red", kRed);
    log.AppendLine("green", kGreen);
    log.AppendText("blue", kBlue);

    // AppendLine adds a break after its text and AppendText does not: offsets 0-2 are "red", 3-7
    // "green", 8 the break and 9-12 "blue", which the colour checks below sample.
    EXPECT_EQ(log.GetText(), "redgreen\nblue");
    EXPECT_EQ(ColourAt(log, 0), kRed);
    EXPECT_EQ(ColourAt(log, 2), kRed);
    EXPECT_EQ(ColourAt(log, 3), kGreen);
    EXPECT_EQ(ColourAt(log, 7), kGreen);
    EXPECT_EQ(ColourAt(log, 9), kBlue);
    // With no user selection, the caret follows the text to its very end after the appends.
    EXPECT_EQ(log.textCursor().position(), log.GetTextLength());
    EXPECT_FALSE(log.textCursor().hasSelection());
}

TEST_F(LogControl, CarriageReturnsBecomeLineBreaksAndAnEmptyLineIsOneBreak)
{
    // An empty AppendLine writes only the line break, so the length is 1.
    log.AppendLine("", kRed);
    EXPECT_EQ(log.GetTextLength(), 1);
    // "\r\n" and a lone "\r" each turn into one "\n", and an existing "\n" stays as one.
    log.AppendText("a\r\nb\rc\n", kRed);
    EXPECT_EQ(log.GetText(), "\na\nb\nc\n");
}

TEST_F(LogControl, AppendIsNeverBoldEvenWhereTheInsertionPointIs)
{
    log.AppendText("bold ", kRed);
    log.selectAll();
    log.ToggleBold();
    ASSERT_TRUE(log.IsBold());
    QTextCursor end(log.document());
    end.movePosition(QTextCursor::End);
    log.setTextCursor(end);
    // The caret at the end of bold text takes on bold, so a plain insertion there would come out
    // bold.
    ASSERT_TRUE(log.IsBold()); // the insertion point carries bold

    // AppendText must not inherit that format: "bold " fills offsets 0-4, so offset 6 lies inside
    // "plain" and must be non-bold and blue.
    log.AppendText("plain", kBlue);
    EXPECT_GE(FormatAt(log, 0).fontWeight(), QFont::Bold);
    EXPECT_LT(FormatAt(log, 6).fontWeight(), QFont::Bold);
    EXPECT_EQ(ColourAt(log, 6), kBlue);
}

TEST_F(LogControl, UserSelectionKeepsItsColourAndStaysSelected)
{
    log.AppendLine("first line", kGreen);
    Select(log, 0, 5);
    log.ToggleBold();

    // The append must keep both the formatting the user applied to offsets 0-4 and the selection
    // itself.
    log.AppendText("more", kRed);

    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ColourAt(log, i), kGreen) << i;
        EXPECT_GE(FormatAt(log, i).fontWeight(), QFont::Bold) << i;
    }
    // "first line\n" takes offsets 0-10, so offset 11 is the first character of "more".
    EXPECT_EQ(ColourAt(log, 11), kRed);
    EXPECT_EQ(log.textCursor().selectionStart(), 0);
    EXPECT_EQ(log.textCursor().selectionEnd(), 5);
}

TEST_F(LogControl, AppendsFromWorkerThreadsLandWholeAndInOrder)
{
    constexpr int kLines = 300;
    // The worker calls AppendLine off the GUI thread; the appends only land once the GUI thread
    // processes events, so the test waits for them after join.
    std::thread worker([this] {
        for (int i = 0; i < kLines; ++i)
            log.AppendLine("line " + std::to_string(i), i % 2 ? kRed : kBlue);
    });
    worker.join();
    // 300 lines, each ending in a break, make 301 blocks; the wait ends once all of them have been
    // applied.
    ASSERT_TRUE(tonrig::test::ProcessEventsUntil([&] { return log.document()->blockCount() > kLines; }));

    const QStringList lines = log.toPlainText().split('\n');
    // Splitting on the trailing break yields one empty last entry, hence kLines + 1.
    ASSERT_EQ(lines.size(), kLines + 1);
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(lines[i], QString("line %1").arg(i));
    const int second = static_cast<int>(QString("line 0\n").size());
    EXPECT_EQ(ColourAt(log, 0), kBlue);
    EXPECT_EQ(ColourAt(log, second), kRed);
}

TEST_F(LogControl, AppendQueuedForAControlThatIsGoneIsDropped)
{
    // An append from another thread is queued for a control that is destroyed before the queue is
    // drained; the test passes if delivering the posted events does not crash.
    auto doomed = std::make_unique<CRichEditCtrlExtend>();
    std::thread worker([&] { doomed->AppendText("late", kRed); });
    worker.join();
    doomed.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(LogControl, ClearAllEmptiesTheLogAndTheNextAppendStartsAtZero)
{
    log.AppendLine("something", kRed);
    log.OnClearAll();
    EXPECT_EQ(log.GetTextLength(), 0);
    log.AppendText("again", kGreen);
    EXPECT_EQ(log.GetText(), "again");
    EXPECT_EQ(ColourAt(log, 0), kGreen);
}

TEST_F(LogControl, KeepsItsLastLinesWithTheirColoursAndMarksMoveWithThem)
{
    // GetText(mark, offset) reports the mark's current offset through its out parameter; the
    // returned text is ignored.
    const auto markAt = [this](const QTextCursor& mark) {
        std::size_t offset = 0;
        log.GetText(mark, offset);
        return offset;
    };
    log.SetMaxLines(3);
    EXPECT_EQ(log.MaxLines(), 3);
    // With a line limit set, the document's undo stack is switched off.
    EXPECT_FALSE(log.document()->isUndoRedoEnabled()) << "a limited log keeps no undo history";
    log.AppendLine("line 1", kRed);
    log.AppendLine("line 2", kGreen);
    log.AppendText("line ", kBlue);
    const QTextCursor mark = log.EndMark();
    log.AppendText("3\r\n", kRed);
    EXPECT_EQ(log.GetText(), "line 1\nline 2\nline 3\n");
    EXPECT_EQ(markAt(mark), 19u);
    // Two lines in one append: the two oldest go.
    log.AppendText("line 4\r\nline 5\r\n", kGreen);
    EXPECT_EQ(log.GetText(), "line 3\nline 4\nline 5\n");
    EXPECT_EQ(ColourAt(log, 0), kBlue);
    EXPECT_EQ(ColourAt(log, 5), kRed);
    EXPECT_EQ(ColourAt(log, 7), kGreen);
    EXPECT_EQ(markAt(mark), 5u) << "the mark stays before \"3\"";
    // A line without its end counts as one.
    log.AppendText("line 6", kRed);
    EXPECT_EQ(log.GetText(), "line 4\nline 5\nline 6");

    // A clear keeps the limit; a mark goes to the start.
    log.OnClearAll();
    EXPECT_EQ(markAt(mark), 0u);
    for (int i = 1; i <= 5; ++i)
        log.AppendLine("again " + std::to_string(i), kRed);
    EXPECT_EQ(log.GetText(), "again 3\nagain 4\nagain 5\n");

    // 0: every line stays.
    log.SetMaxLines(0);
    for (int i = 6; i <= 9; ++i)
        log.AppendLine("again " + std::to_string(i), kRed);
    EXPECT_EQ(log.LineCount(), 7);

    // A lower limit takes effect at once; with a slack, a line past the limit drops the slack too.
    log.SetMaxLines(5, 2);
    EXPECT_EQ(log.GetText(), "again 7\nagain 8\nagain 9\n");
    // Two more lines bring the count to exactly 5, which is still within the limit.
    log.AppendLine("again 10", kRed);
    log.AppendLine("again 11", kRed);
    EXPECT_EQ(log.LineCount(), 5);
    // A sixth line goes over 5, so the log drops back to 3 lines, discarding the slack in one
    // step.
    log.AppendLine("again 12", kRed);
    EXPECT_EQ(log.GetText(), "again 10\nagain 11\nagain 12\n");
}

// A user reading or copying further up keeps the text they look at when the oldest lines go.
TEST_F(LogControl, ASelectionAndItsViewStayWhenTheOldestLinesGo)
{
    // The control must be shown at a fixed size for cursorRect and the scroll bar to reflect a
    // real layout.
    log.resize(400, 200);
    log.show();
    // 100 lines fill the limit; one more crosses it and trims the log to 100 - 50 = 50 lines.
    log.SetMaxLines(100, 50);
    for (int i = 0; i < 100; ++i)
        log.AppendLine("line " + std::to_string(i), kRed);
    const int at = static_cast<int>(log.GetText().find("line 80\n"));
    Select(log, at, at + 7);
    // Scrolls by the selection's distance from the viewport top, so the selected line sits at the
    // top of the view.
    log.verticalScrollBar()->setValue(log.cursorRect().top() + log.verticalScrollBar()->value());
    const int top = log.cursorRect().top();

    log.AppendLine("line 100", kGreen);
    EXPECT_EQ(log.LineCount(), 50);
    EXPECT_EQ(log.textCursor().selectedText(), "line 80");
    // The selection's on-screen position is unchanged, even though 51 lines above it were removed.
    EXPECT_EQ(log.cursorRect().top(), top);
}

// Lines written after a Select All (the user copying the log into a report) stay out of the
// selection, so they are drawn in their own colours; the selection keeps its ends over the same
// text, and a copy copies it, also when the oldest lines go.
TEST(LogSelection, LinesAppendedAfterSelectAllStayOutOfTheSelection)
{
    const struct Case {
        const char* name;
        bool backwards; // selected from the end up: the anchor stands at the end
        int maxLines, slack;
        const char* firstKept; // the first line still there after the appends
    } cases[] = {
        { "every line kept", false, 0, 0, "line 0" },
        { "selected from the end up", true, 0, 0, "line 0" },
        { "the oldest lines dropped", false, 12, 4, "line 5" },
        { "the oldest lines dropped, selected from the end up", true, 12, 4, "line 5" },
    };
    // Each appended line has its own colour, so a character drawn in the selection colour would
    // fail the check.
    const std::pair<const char*, COLORREF> appended[] = {
        { "Verify Failed, Address=0x000200", kRed },
        { "Device verify completed", kBlue },
        { "Ready", kGreen },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRichEditCtrlExtend log;
        log.resize(400, 200);
        log.show();
        log.SetMaxLines(c.maxLines, c.slack);
        for (int i = 0; i < 10; ++i)
            log.AppendLine("line " + std::to_string(i), kGreen);
        const int end = log.GetTextLength();
        if (c.backwards)
            Select(log, end, 0);
        else
            log.selectAll();
        log.copy();
        const std::string copied = QGuiApplication::clipboard()->text().toStdString();
        ASSERT_EQ(copied, log.GetText());
        // `kept` is the part of the copied text that survives trimming, i.e. what the selection
        // should still cover afterwards.
        const std::string kept = copied.substr(copied.find(c.firstKept));

        for (const auto& [text, colour] : appended)
            log.AppendLine(text, colour);

        const std::string all = log.GetText();
        // The log must still start with exactly the kept text before anything that was appended.
        ASSERT_EQ(all.rfind(kept, 0), 0u) << all;
        const int keptEnd = static_cast<int>(kept.size());
        const QTextCursor selection = log.textCursor();
        EXPECT_EQ(selection.selectionStart(), 0);
        EXPECT_EQ(selection.selectionEnd(), keptEnd);
        // A backwards selection keeps its anchor at the end and its position at 0; a forward one
        // keeps the reverse.
        EXPECT_EQ(selection.anchor(), c.backwards ? keptEnd : 0);
        for (const auto& [text, colour] : appended) {
            SCOPED_TRACE(text);
            const int at = static_cast<int>(all.find(text));
            // Every appended line lies at or after the selection's end, which means outside the
            // selection.
            ASSERT_GE(at, keptEnd) << all;
            EXPECT_EQ(ColourAt(log, at), colour);
            // Both the first and the last character are checked, so a colour covering only part of
            // the line is caught.
            EXPECT_EQ(ColourAt(log, at + static_cast<int>(std::strlen(text)) - 1), colour);
        }
        // The clipboard is cleared first, so the later comparison cannot pass on the earlier copy.
        QGuiApplication::clipboard()->clear();
        log.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kept);
    }
}

// A log brought forward for a failure shows its last line, whatever happened while another
// pane stood in its place: lines written, a selection made, the window's width changed (the
// text is laid out again when the log is shown, the part in view first). The caret or the
// selection stays where it was.
TEST(LogScroll, ScrollToEndShowsTheLastLineOfALogThatWasHidden)
{
    const struct Case {
        const char* name;
        bool select; // Select All before the lines written while hidden
        // Changing the width while the log is hidden forces a relayout with a different wrapped
        // height when it is shown again.
        int width; // the window's width while the log is hidden; 600 before
        bool askedWhileHidden; // ScrollToEnd before the log is shown, not after
    } cases[] = {
        { "the same width", true, 600, false },
        { "the window narrowed", true, 400, false },
        { "the window widened", true, 900, false },
        { "the window narrowed, without a selection", false, 400, false },
        { "asked while hidden, the window narrowed", true, 400, true },
        { "asked while hidden, the window widened", true, 900, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        // The layout owns the log and the pane; the pane is hidden until it replaces the log.
        auto* layout = new QVBoxLayout(&window);
        auto* log = new CRichEditCtrlExtend;
        auto* pane = new QWidget; // what stands in the log's place
        layout->addWidget(log);
        layout->addWidget(pane);
        pane->hide();
        window.resize(600, 300);
        window.show();
        // 1000 lines followed by processEvents give the log a finished layout before it is hidden.
        for (int i = 0; i < 1000; ++i)
            log->AppendLine("an earlier line " + std::to_string(i), kGreen);
        QCoreApplication::processEvents();

        log->hide();
        pane->show();
        if (c.select)
            log->selectAll();
        // The selection's ends are recorded, since ScrollToEnd must not move them.
        const int anchor = log->textCursor().anchor();
        const int position = log->textCursor().position();
        window.resize(c.width, 300);
        // Lines that wrap: how high the text is depends on the width.
        for (int i = 0; i < 100; ++i)
            log->AppendLine("a long line " + std::string(300, 'x'), kGreen);
        log->AppendLine("Verify Failed", kRed);
        if (c.askedWhileHidden)
            log->ScrollToEnd();
        pane->hide();
        log->show();
        if (!c.askedWhileHidden)
            log->ScrollToEnd();

        // The last line must be in view right after the log is shown and scrolled, without waiting
        // for events.
        EXPECT_TRUE(tonrig::test::LastLineInView(*log)) << "at once";
        // The layout's late reports of the text's height.
        tonrig::test::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(tonrig::test::LastLineInView(*log)) << "once the events are in";
        if (c.select) {
            EXPECT_EQ(log->textCursor().anchor(), anchor);
            EXPECT_EQ(log->textCursor().position(), position);
        } else {
            // With no selection, the caret follows the appends to the end.
            EXPECT_EQ(log->textCursor().position(), log->GetTextLength());
        }
    }
}

TEST_F(LogControl, ContextMenuOffersCopyPasteSelectAllClearAllInOrder)
{
    auto menu = log.CreateContextMenu();
    const QList<QAction*> actions = menu->actions();
    // An entry with id 0 and empty text stands for a separator; the other entries pair a label
    // with the command id stored in the action's data.
    const std::vector<std::pair<QString, UINT>> expected { { "Copy", ID_LOG_COPY }, { "", 0 },
        { "Paste", ID_LOG_PASTE }, { "", 0 }, { "Select All", ID_LOG_SELECT_ALL }, { "", 0 },
        { "Clear All", ID_LOG_CLEAR_ALL } };
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].second == 0);
        EXPECT_EQ(actions[i]->text(), expected[i].first);
        if (expected[i].second) {
            EXPECT_EQ(actions[i]->data().toUInt(), expected[i].second);
        }
    }

    log.AppendText("abc", kRed);
    // The indices follow the expected list: 0 Copy, 2 Paste, 4 Select All, 6 Clear All.
    actions[4]->trigger(); // Select All
    actions[0]->trigger(); // Copy
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc");
    QTextCursor end(log.document());
    end.movePosition(QTextCursor::End);
    log.setTextCursor(end);
    // Pasting the copied "abc" at the end doubles the text.
    actions[2]->trigger(); // Paste
    EXPECT_EQ(log.GetText(), "abcabc");
    actions[6]->trigger(); // Clear All
    EXPECT_EQ(log.GetTextLength(), 0);
}

TEST_F(LogControl, LineEntryHandsOverTheWholeLineOnceWithoutItsLineEnd)
{
    QSignalSpy spy(&log, &CRichEditCtrlExtend::lineEntered);
    // A non-zero m_nLineEntry turns on line entry: Return emits lineEntered with the typed line,
    // and the line is taken out of the log.
    log.m_nLineEntry = 1;
    QTest::keyClicks(&log, "READ 0 100");
    QTest::keyClick(&log, Qt::Key_Return);

    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "READ 0 100");
    // The typed text does not stay in the control, and no line break is inserted.
    EXPECT_EQ(log.GetTextLength(), 0);

    // With line entry off, Return inserts an ordinary break and no signal is emitted.
    log.m_nLineEntry = 0;
    QTest::keyClicks(&log, "x");
    QTest::keyClick(&log, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(log.GetText(), "x\n");
}

// Over a selection where an effect is uniform ToggleEffect flips it; where it is mixed it sets it.
TEST_F(LogControl, ToggleEffectFlipsUniformAndSetsMixedSelections)
{
    log.AppendText("aaaa bbbb", kRed);
    Select(log, 0, 4);
    log.ToggleBold();
    Select(log, 0, 9);
    // IsBold reports false when the selection mixes bold and non-bold text.
    ASSERT_FALSE(log.IsBold()); // mixed

    log.ToggleBold(); // mixed: set
    EXPECT_TRUE(log.IsBold());
    log.ToggleBold(); // uniform bold: clear
    EXPECT_FALSE(log.IsBold());
    for (int i = 0; i < 9; ++i)
        EXPECT_LT(FormatAt(log, i).fontWeight(), QFont::Bold) << i;

    // Italic and underline are switched on over the same nine characters without touching bold,
    // which stays off.
    log.ToggleItalic();
    log.ToggleUnderline();
    EXPECT_TRUE(log.IsItalic());
    EXPECT_TRUE(log.IsUnderline());
    EXPECT_FALSE(log.IsBold());
}

TEST_F(LogControl, SelectionFormatOperationsChangeOnlyTheSelection)
{
    log.AppendText("abcdef", kRed);
    Select(log, 2, 4);
    log.SetSelectionColor(kBlue);
    log.SetFontSize(20);
    // The requested face name is replaced by the family the control maps it to, which is what the
    // family check below expects.
    log.SetFaceName("Courier New");

    EXPECT_EQ(ColourAt(log, 1), kRed);
    EXPECT_EQ(ColourAt(log, 2), kBlue);
    EXPECT_EQ(ColourAt(log, 3), kBlue);
    EXPECT_EQ(ColourAt(log, 4), kRed);
    EXPECT_EQ(log.GetFontSize(), 20);
    EXPECT_EQ(FormatAt(log, 3).fontFamilies().toStringList().value(0), "DejaVu Sans Mono");
    // Offset 0 lies outside the selection, so its point size is not changed to 20.
    EXPECT_NE(FormatAt(log, 0).fontPointSize(), 20);
}

TEST_F(LogControl, FaceAndSizeSetOnAnEmptyLogApplyToAppends)
{
    // With nothing in the log yet, the face and size become the format that later appends use.
    log.SetFaceName("Fixedsys");
    log.SetFontSize(14);
    log.AppendText("text", kRed);
    EXPECT_EQ(FormatAt(log, 1).fontPointSize(), 14);
    EXPECT_EQ(FormatAt(log, 1).fontFamilies().toStringList().value(0), "DejaVu Sans Mono");
}

TEST_F(LogControl, ApplyFontDoesNothingBeforeSetFontInfoAndRecoloursEverythingAfter)
{
    log.AppendText("one ", kRed);
    log.AppendText("two", kGreen);
    Select(log, 0, 3);
    // Before SetFontInfo, ApplyFont changes neither the colours nor the selection.
    log.ApplyFont();
    EXPECT_EQ(ColourAt(log, 0), kRed);
    EXPECT_EQ(log.textCursor().selectionEnd(), 3);

    ChooseFontRecord record;
    record.logFont.lfFaceName = "Times New Roman";
    // A negative lfHeight stands for a pixel height, so -20 gives the pixel size 20 checked below.
    record.logFont.lfHeight = -20;
    record.logFont.lfWeight = 700;
    record.rgbColors = kBlue;
    log.SetFontInfo(record);
    // The control keeps the blue it copied at SetFontInfo, not the record's later value.
    record.rgbColors = kGreen; // the control keeps its own copy
    // Once font info is set, ApplyFont recolours every character and clears the selection.
    log.ApplyFont();

    for (int i = 0; i < log.GetTextLength(); ++i)
        EXPECT_EQ(ColourAt(log, i), kBlue) << i;
    EXPECT_FALSE(log.textCursor().hasSelection());
    EXPECT_EQ(log.FontInfo().rgbColors, kBlue);
    EXPECT_EQ(log.font().pixelSize(), 20);
    EXPECT_EQ(log.font().family(), "DejaVu Serif");
}

TEST_F(LogControl, ParagraphAlignmentAndBullets)
{
    log.AppendText("para", kRed);
    // A new paragraph is left-aligned by default.
    EXPECT_TRUE(log.IsParagraphLeft());
    log.SetParagraphCenter();
    EXPECT_TRUE(log.IsParagraphCenter());
    log.SetParagraphRight();
    EXPECT_TRUE(log.IsParagraphRight());
    EXPECT_FALSE(log.IsParagraphLeft());

    EXPECT_FALSE(log.IsBullet());
    // ToggleBullet turns the bullet on and a second call turns it off again.
    log.ToggleBullet();
    EXPECT_TRUE(log.IsBullet());
    log.ToggleBullet();
    EXPECT_FALSE(log.IsBullet());
}

TEST_F(LogControl, ColourSettersAndHelpers)
{
    // SetBackColor writes the palette's Base role and SetTextColor its Text role.
    log.SetBackColor(RGB(0xFF, 0xFF, 0xEB));
    log.SetTextColor(kGreen);
    EXPECT_EQ(platform::FromQColor(log.palette().color(QPalette::Base)), RGB(0xFF, 0xFF, 0xEB));
    EXPECT_EQ(platform::FromQColor(log.palette().color(QPalette::Text)), kGreen);

    EXPECT_TRUE(CRichEditCtrlExtend::CopyToClipboard("clip"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "clip");

    std::vector<std::string> fonts;
    // The test only requires that a family known to be installed in the test environment shows up
    // in the list.
    CRichEditCtrlExtend::EnumTrueTypeFonts(fonts);
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "DejaVu Sans"), fonts.end());
}

TEST(PointsToFontHeight, IsTheNegativePixelHeightOnThePrimaryScreen)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // 72 points is one inch, so the height is the screen's logical DPI in pixels, negated; for
    // example, 96 dpi gives -96.
    EXPECT_EQ(PointsToFontHeight(72), -static_cast<int>(std::lround(dpi)));
    EXPECT_EQ(PointsToFontHeight(0), 0);
    EXPECT_LT(PointsToFontHeight(9), 0);
}

} // namespace
