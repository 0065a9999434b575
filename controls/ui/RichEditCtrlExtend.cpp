/*
 * A QTextEdit used as a log and as a small rich-text box. Text appended from any thread is handed
 * to the GUI thread, drawn in the given colour, and trimmed to a line limit while the user's
 * selection and scroll place are kept. The formatting commands (effects, face, size, colour,
 * alignment, bullets) act on the selection, or on the format for the next typed text when nothing
 * is selected. Face and size changes made with no selection also go into m_appendFormat, which
 * every append starts from. SetMaxLines sets the limit and slack that DropOldestLines applies
 * after each append, and a ScrollToEnd made while hidden is finished in showEvent.
 */
#include "controls/ui/RichEditCtrlExtend.h"

#include "platform/GuiThread.h"
#include "platform/ui/QtServices.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace {

// Whether `format` shows one CFE_ effect bit: bold means a weight at or above QFont::Bold, so a
// heavier weight also counts. Any other bit reads as off.
bool HasEffect(const QTextCharFormat& format, DWORD bit)
{
    switch (bit) {
    case CFE_BOLD:
        return format.fontWeight() >= QFont::Bold;
    case CFE_ITALIC:
        return format.fontItalic();
    case CFE_UNDERLINE:
        return format.fontUnderline();
    default:
        return false;
    }
}

// Sets or clears one CFE_ effect bit in `format`; turning bold off sets Normal weight, not the
// weight it had before. Other bits leave `format` as it is.
void SetEffect(QTextCharFormat& format, DWORD bit, bool on)
{
    switch (bit) {
    case CFE_BOLD:
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case CFE_ITALIC:
        format.setFontItalic(on);
        break;
    case CFE_UNDERLINE:
        format.setFontUnderline(on);
        break;
    default:
        break;
    }
}

} // namespace

CRichEditCtrlExtend::CRichEditCtrlExtend(QWidget* parent)
    : QTextEdit(parent)
{
    // Pasted or dropped content arrives as plain text, so colours and fonts come only from appends
    // and the formatting calls.
    setAcceptRichText(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

CRichEditCtrlExtend::~CRichEditCtrlExtend() = default;

void CRichEditCtrlExtend::AppendText(std::string text, COLORREF colour)
{
    // Called off the GUI thread, the text is moved into a task posted to it instead.
    if (platform::IsGuiThread()) {
        AppendOnGuiThread(text, colour);
        return;
    }
    // The QPointer turns null if the control is destroyed before the posted task runs, and the
    // task then drops the text.
    QPointer<CRichEditCtrlExtend> self(this);
    platform::post([self, text = std::move(text), colour] {
        if (self)
            self->AppendOnGuiThread(text, colour);
    });
}

void CRichEditCtrlExtend::AppendLine(std::string text, COLORREF colour)
{
    // AppendOnGuiThread turns this CR LF into one newline.
    text += "\r\n";
    AppendText(std::move(text), colour);
}

void CRichEditCtrlExtend::AppendOnGuiThread(const std::string& text, COLORREF colour)
{
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CR LF is replaced before lone CR, so "a\r\nb\rc" gives three lines rather than four.
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');

    // The control's own cursor moves with text inserted where it stands: a selection that ends
    // at the end would take in every line appended, and draw it in the selection's colours.
    const QTextCursor user = textCursor();
    const bool keepSelection = user.hasSelection();
    const int anchor = user.anchor();
    const int position = user.position();
    QScrollBar* bar = verticalScrollBar();
    const int scroll = bar->value();

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // Each append starts from m_appendFormat (the face and size set with no selection) with its
    // own colour and normal weight, so bold chosen for typed text does not spread to log lines.
    QTextCharFormat format = m_appendFormat;
    format.setForeground(platform::ToQColor(colour));
    format.setFontWeight(QFont::Normal);
    end.insertText(s, format);
    if (keepSelection) {
        // Back over the text it held, before the oldest lines go: it moves with that text then.
        QTextCursor selection(document());
        selection.setPosition(anchor);
        selection.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(selection);
    }
    // The pixel height of the lines removed, used below to keep the view still.
    const int dropped = DropOldestLines();

    if (keepSelection) {
        // The user is reading or copying: leave the view on the text it shows.
        bar->setValue(scroll - dropped);
    } else {
        // With no selection the caret goes to the end and the view follows the newest line.
        QTextCursor caret(document());
        caret.movePosition(QTextCursor::End);
        setTextCursor(caret);
        bar->setValue(bar->maximum());
    }
}

int CRichEditCtrlExtend::GetTextLength() const
{
    // characterCount includes the final paragraph separator, so an empty document gives 1 and a
    // length of 0.
    return std::max(0, document()->characterCount() - 1);
}

std::string CRichEditCtrlExtend::GetText() const
{
    return toPlainText().toStdString();
}

void CRichEditCtrlExtend::SetMaxLines(int lines, int slack)
{
    // A negative limit counts as 0, which means no limit. The slack is kept within 0 to limit - 1;
    // for example, SetMaxLines(1000, 200) trims once there are 1001 lines, down to 800, so
    // trimming happens about once every 200 lines.
    m_nMaxLines = std::max(0, lines);
    m_nSlack = std::clamp(slack, 0, std::max(0, m_nMaxLines - 1));
    // With undo on, every appended and removed text would stay in the document's undo stack.
    if (m_nMaxLines > 0)
        document()->setUndoRedoEnabled(false);
    DropOldestLines();
}

int CRichEditCtrlExtend::LineCount() const
{
    // Text that ends with a line end has one more, empty block after it.
    const QTextDocument* doc = document();
    // For example, "a\nb\n" has three blocks, the last empty with length 1, so this gives 2.
    return doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

int CRichEditCtrlExtend::DropOldestLines()
{
    const int lines = LineCount();
    if (m_nMaxLines <= 0 || lines <= m_nMaxLines)
        return 0;
    // For example, 1001 lines with a limit of 1000 and slack of 200 gives drop = 201, leaving 800
    // lines.
    const int drop = lines - (m_nMaxLines - m_nSlack);
    QTextCursor cursor(document());
    // The cursor starts at the document's start, so this selects the first `drop` whole blocks,
    // together with their separators.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, drop);
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // The height is measured before the removal: from the top of the first block to the top of the
    // first block kept.
    const int height = static_cast<int>(
        layout->blockBoundingRect(cursor.block()).top() - layout->blockBoundingRect(document()->begin()).top());
    // The first line kept keeps its paragraph's format, as it would had it been the first.
    const QTextCharFormat first = cursor.blockCharFormat();
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(first);
    return height;
}

QTextCursor CRichEditCtrlExtend::EndMark() const
{
    QTextCursor mark(document());
    mark.movePosition(QTextCursor::End);
    // Text appended at the end goes after the mark, so the mark stays where the text ended when it
    // was taken.
    mark.setKeepPositionOnInsert(true);
    return mark;
}

std::string CRichEditCtrlExtend::GetText(const QTextCursor& mark, std::size_t& markOffset) const
{
    const QString text = toPlainText();
    // Document positions count a block's end as one character, as the plain text's "\n" is.
    markOffset = mark.isNull() ? 0 : static_cast<std::size_t>(text.left(mark.position()).toUtf8().size());
    return text.toStdString();
}

void CRichEditCtrlExtend::ScrollToEnd()
{
    if (!isVisible()) {
        // Hidden, the control keeps the size it had: its text is laid out again, and its scroll
        // range set anew, when it is shown at the size it has then.
        m_bScrollToEndOnShow = true;
        return;
    }
    m_bScrollToEndOnShow = false;
    // The scroll range follows the height the layout reports: after appends it is told on the
    // next turn of the event loop, and after a change of width it is guessed from the part laid
    // out so far. So the text is laid out to its end here and the range set from its height at
    // once, as QTextEdit does on a resize; one to the same size does nothing else.
    document()->documentLayout()->documentSize();
    QResizeEvent sameSize(size(), size());
    QTextEdit::resizeEvent(&sameSize);
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

std::vector<QTextCharFormat> CRichEditCtrlExtend::SelectionFormats() const
{
    const QTextCursor cursor = textCursor();
    // With no selection, only the format at the caret counts.
    if (!cursor.hasSelection())
        return { cursor.charFormat() };
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    std::vector<QTextCharFormat> formats;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Fragments wholly outside [start, end) are skipped; a fragment that straddles an edge
            // counts whole.
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            formats.push_back(fragment.charFormat());
        }
    }
    if (formats.empty())
        formats.push_back(cursor.charFormat());
    return formats;
}

void CRichEditCtrlExtend::MergeFormat(const QTextCharFormat& format)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    else
        mergeCurrentCharFormat(format);
}

void CRichEditCtrlExtend::SetSelectionColor(COLORREF colour)
{
    QTextCharFormat format;
    format.setForeground(platform::ToQColor(colour));
    MergeFormat(format);
}

bool CRichEditCtrlExtend::IsBold() const
{
    const auto formats = SelectionFormats();
    // True only when every fragment of the selection is bold.
    return std::all_of(formats.begin(), formats.end(), [](const auto& f) { return HasEffect(f, CFE_BOLD); });
}

bool CRichEditCtrlExtend::IsItalic() const
{
    const auto formats = SelectionFormats();
    return std::all_of(formats.begin(), formats.end(), [](const auto& f) { return HasEffect(f, CFE_ITALIC); });
}

bool CRichEditCtrlExtend::IsUnderline() const
{
    const auto formats = SelectionFormats();
    return std::all_of(formats.begin(), formats.end(), [](const auto& f) { return HasEffect(f, CFE_UNDERLINE); });
}

void CRichEditCtrlExtend::ToggleEffect(DWORD mask, DWORD effect)
{
    const auto formats = SelectionFormats();
    QTextCharFormat change;
    // Per requested bit: a uniform selection toggles it (all bold with bold requested turns bold
    // off), while a mixed selection takes the requested state.
    for (DWORD bit : { CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE }) {
        if (!(mask & bit))
            continue;
        const bool first = HasEffect(formats.front(), bit);
        const bool uniform
            = std::all_of(formats.begin(), formats.end(), [&](const auto& f) { return HasEffect(f, bit) == first; });
        const bool wanted = (effect & bit) != 0;
        SetEffect(change, bit, uniform ? first != wanted : wanted);
    }
    MergeFormat(change);
}

void CRichEditCtrlExtend::SetFaceName(const std::string& face)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList { FontFamilyFor(face) });
    // Only with no selection does the face also go into later log text.
    if (!textCursor().hasSelection())
        m_appendFormat.merge(format);
    MergeFormat(format);
}

void CRichEditCtrlExtend::SetFontSize(int points)
{
    // Sizes of zero or below are ignored.
    if (points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    if (!textCursor().hasSelection())
        m_appendFormat.merge(format);
    MergeFormat(format);
}

int CRichEditCtrlExtend::GetFontSize() const
{
    const double size = SelectionFormats().front().fontPointSize();
    // A format with no point size of its own reports 0 or less, and the widget's size is used
    // instead; otherwise the size is rounded, so 10.5 gives 11.
    return size > 0 ? static_cast<int>(size + 0.5) : font().pointSize();
}

void CRichEditCtrlExtend::SelectColor()
{
    // The dialog starts from the palette's text colour; a cancel returns an invalid colour and
    // nothing changes.
    const QColor chosen = QColorDialog::getColor(palette().color(QPalette::Text), this);
    if (chosen.isValid())
        SetSelectionColor(platform::FromQColor(chosen));
}

void CRichEditCtrlExtend::SetFontInfo(const ChooseFontRecord& record, bool redraw)
{
    // The record is kept for ApplyFont; unlike ApplyFont, this leaves the formats of the existing
    // text as they are.
    m_ChooseFont = record;
    m_bHaveFont = true;
    const QFont font = FontFromLogFont(record.logFont);
    setFont(font);
    document()->setDefaultFont(font);
    m_appendFormat.setFont(font);
    if (redraw)
        viewport()->update();
}

void CRichEditCtrlExtend::ApplyFont()
{
    if (!m_bHaveFont)
        return;
    const QFont font = FontFromLogFont(m_ChooseFont.logFont);
    setFont(font);
    document()->setDefaultFont(font);
    m_appendFormat.setFont(font);

    // Every character takes the record's font and colour, replacing what each fragment had.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(platform::ToQColor(m_ChooseFont.rgbColors));
    all.mergeCharFormat(format);

    QTextCursor caret(document());
    caret.movePosition(QTextCursor::End);
    setTextCursor(caret);
}

void CRichEditCtrlExtend::SetParagraphLeft()
{
    setAlignment(Qt::AlignLeft);
}
void CRichEditCtrlExtend::SetParagraphRight()
{
    setAlignment(Qt::AlignRight);
}
void CRichEditCtrlExtend::SetParagraphCenter()
{
    setAlignment(Qt::AlignHCenter);
}
bool CRichEditCtrlExtend::IsParagraphLeft() const
{
    const Qt::Alignment a = alignment() & Qt::AlignHorizontal_Mask;
    // A paragraph with no horizontal flag, the default, also counts as left.
    return a == Qt::AlignLeft || a == (Qt::AlignLeft | Qt::AlignAbsolute) || a == Qt::Alignment();
}
bool CRichEditCtrlExtend::IsParagraphRight() const
{
    // The absolute bit is removed first, so AlignRight | AlignAbsolute also counts as right.
    return (alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) == Qt::AlignRight;
}
bool CRichEditCtrlExtend::IsParagraphCenter() const
{
    return (alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
}

void CRichEditCtrlExtend::ToggleBullet()
{
    QTextCursor cursor = textCursor();
    // Only a disc list is removed; a caret in a list of another style gets a new disc list
    // instead.
    if (IsBullet()) {
        QTextList* list = cursor.currentList();
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        // Using <= takes in the block where the selection ends even when the end lies at that
        // block's start.
        for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
             block = block.next()) {
            if (block.textList() == list)
                list->remove(block);
            QTextCursor c(block);
            QTextBlockFormat format = block.blockFormat();
            // The indent is reset to 0 once the block leaves the list.
            format.setIndent(0);
            c.setBlockFormat(format);
        }
        return;
    }
    cursor.createList(QTextListFormat::ListDisc);
}

bool CRichEditCtrlExtend::IsBullet() const
{
    const QTextList* list = textCursor().currentList();
    return list && list->format().style() == QTextListFormat::ListDisc;
}

void CRichEditCtrlExtend::SetBackColor(COLORREF colour)
{
    m_crBack = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, platform::ToQColor(colour));
    setPalette(p);
}

void CRichEditCtrlExtend::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, platform::ToQColor(colour));
    setPalette(p);
}

void CRichEditCtrlExtend::EnumTrueTypeFonts(std::vector<std::string>& list)
{
    // Only smoothly scalable families are added, and `list` is appended to without being cleared
    // first.
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isSmoothlyScalable(family))
            list.push_back(family.toStdString());
}

bool CRichEditCtrlExtend::CopyToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
    return true;
}

void CRichEditCtrlExtend::OnClearAll()
{
    clear();
}

std::unique_ptr<QMenu> CRichEditCtrlExtend::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // Adds an item carrying `id` as its data, wired to `handler`, and returns the action so the
    // caller can disable it.
    auto add = [&](const char* text, UINT id, void (CRichEditCtrlExtend::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(id);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("Copy", ID_LOG_COPY, &CRichEditCtrlExtend::OnContextCopy);
    menu->addSeparator();
    // Paste is disabled when the control is read-only.
    add("Paste", ID_LOG_PASTE, &CRichEditCtrlExtend::OnContextPaste)->setEnabled(!isReadOnly());
    menu->addSeparator();
    add("Select All", ID_LOG_SELECT_ALL, &CRichEditCtrlExtend::OnSelectAll);
    menu->addSeparator();
    add("Clear All", ID_LOG_CLEAR_ALL, &CRichEditCtrlExtend::OnClearAll);
    return menu;
}

void CRichEditCtrlExtend::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes; the unique_ptr then deletes it on return.
    auto menu = CreateContextMenu();
    menu->exec(event->globalPos());
}

void CRichEditCtrlExtend::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    // Finishes a ScrollToEnd that was asked for while the control was hidden.
    if (m_bScrollToEndOnShow)
        ScrollToEnd();
}

void CRichEditCtrlExtend::keyPressEvent(QKeyEvent* event)
{
    // In line-entry mode, Return or Enter inserts nothing: the whole text, without its trailing
    // line ends, goes out through lineEntered and the box is cleared.
    if (m_nLineEntry == 1 && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        QString line = toPlainText();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        clear();
        emit lineEntered(line);
        return;
    }
    QTextEdit::keyPressEvent(event);
}
