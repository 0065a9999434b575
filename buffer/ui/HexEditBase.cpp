/*
 * A Qt scroll area that shows a byte block as rows of kColumns bytes, each row giving the address,
 * the bytes as hex pairs and as characters, under a header row. The vertical scroll bar's value is
 * the first row shown, and every position comes from it together with LineHeight, CellWidth and
 * the text columns that RowText, HitTest, CellRect and paintEvent share. The cursor and the anchor
 * bound the selection; keys and the mouse move them and repaint only the rows they touch where
 * they can. When SetData is given a writable block, typed hex digits or characters overwrite bytes
 * one at a time through Write, which emits aboutToChange before each change and changed after it.
 */
#include "buffer/ui/HexEditBase.h"

#include "platform/ui/QtServices.h"
#include "shell/HexParse.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// Serves the header, the addresses and the hex pairs, and CellWidth measures these digits.
constexpr char kDigits[] = "0123456789ABCDEF";
// Pixels before the first cell; the content width adds it on both sides.
constexpr int kMargin = 4;

// Addresses take 6 digits below 16 MB, 8 above.
int AddressDigits(std::size_t size)
{
    // Exactly 16 MB still takes 6 digits, since its highest offset, 0xFFFFFF, fits.
    return size > 0x1000000 ? 8 : 6;
}

} // namespace

CHexEditBase::CHexEditBase(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // The face is proportional: every character gets a cell as wide as the widest hex digit.
    QFont font = platform::MakeFont("Times New Roman", 12, 700);
    font.setPixelSize(22);
    font.setItalic(true);
    setFont(font);
    // The painter draws on the viewport, so it needs the font too; LineHeight and CellWidth
    // measure the widget's own font.
    viewport()->setFont(font);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    UpdateScrollRange();
}

void CHexEditBase::SetData(std::uint8_t* data, std::size_t size)
{
    // The const overload always clears m_writable, so the block becomes writable only here, and
    // only when it was taken (a zero size leaves m_data null); for the same block this switches
    // editing on and keeps the cursor.
    SetData(static_cast<const std::uint8_t*>(data), size);
    m_writable = m_data ? data : nullptr;
}

void CHexEditBase::SetData(const std::uint8_t* data, std::size_t size)
{
    // The same block again only repaints, since its bytes may have changed.
    if (data && size && data == m_data && size == m_size) {
        m_writable = nullptr; // the same block again: cursor and selection stay
        viewport()->update();
        return;
    }
    // A null pointer or a zero size both give an empty view with m_data null and m_size 0.
    m_data = size ? data : nullptr;
    m_writable = nullptr;
    m_size = data ? size : 0;
    // The cursor is kept where it fits: cursor 300 in a new block of 256 bytes becomes 255.
    m_cursor = m_size ? std::min(m_cursor, m_size - 1) : 0;
    m_anchor = m_cursor;
    SetHasSelection(false);
    m_dragging = false;
    UpdateScrollRange();
    UpdateVisibleRange();
    viewport()->update();
}

void CHexEditBase::SetOffsetTitle(const std::string& title)
{
    m_offsetTitle = title;
    UpdateScrollRange();
    viewport()->update();
}

int CHexEditBase::LineHeight() const
{
    // At least 1, because VisibleRows and HitTest divide by it.
    return std::max(1, fontMetrics().height());
}

int CHexEditBase::CellWidth() const
{
    // Every character, letters included, is drawn centred in a cell this wide, so a proportional
    // face still lines up in columns.
    int width = 1;
    for (const char c : std::string_view(kDigits))
        width = std::max(width, fontMetrics().horizontalAdvance(QChar(c)));
    return width;
}

std::size_t CHexEditBase::AddressWidth() const
{
    // The address column widens to hold the offset title.
    return std::max<std::size_t>(static_cast<std::size_t>(AddressDigits(m_size)), m_offsetTitle.size());
}

std::size_t CHexEditBase::HexTextColumn(std::size_t byteInRow) const
{
    // Past the address come a blank and then 3 cells per byte (blank, two digits); with an address
    // width of 6, byte 2's first digit is in column 6 + 2 + 6 = 14.
    return AddressWidth() + 2 + 3 * byteInRow;
}

std::size_t CHexEditBase::CharTextColumn(std::size_t byteInRow) const
{
    // After the address, its blank and the hex pairs come two blanks and then one cell per byte,
    // as RowText builds it.
    return AddressWidth() + 1 + 3 * kColumns + 2 + byteInRow;
}

int CHexEditBase::VisibleRows() const
{
    // The header line takes the first row of the viewport.
    return std::max(1, viewport()->height() / LineHeight() - 1);
}

bool CHexEditBase::IsOffsetVisible(std::size_t offset) const
{
    // An empty block has no visible offsets, whatever the stored range says.
    return m_size != 0 && offset >= FirstVisibleOffset() && offset <= LastVisibleOffset();
}

void CHexEditBase::ScrollToOffset(std::size_t offset)
{
    const std::size_t row = offset / kColumns;
    // The row goes to the top when the scroll range allows it, otherwise as far as the maximum;
    // the range is refreshed here even when the value does not change.
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(row, verticalScrollBar()->maximum())));
    UpdateVisibleRange();
}

void CHexEditBase::EnsureVisible(std::size_t offset)
{
    const std::size_t row = offset / kColumns;
    const std::size_t top = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t rows = static_cast<std::size_t>(VisibleRows());
    // Scrolls as little as possible: a row above becomes the top row, one below becomes the last;
    // e.g. top 10, 9 rows, row 25 gives top 17.
    if (row < top)
        verticalScrollBar()->setValue(static_cast<int>(row));
    else if (row >= top + rows)
        verticalScrollBar()->setValue(static_cast<int>(row - rows + 1));
    UpdateVisibleRange();
}

void CHexEditBase::Refresh()
{
    viewport()->update();
}

void CHexEditBase::RefreshBytes(std::size_t offset, std::size_t count)
{
    if (m_size == 0 || count == 0)
        return;
    const std::size_t top = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t bottom = top + static_cast<std::size_t>(VisibleRows()); // a partly visible row too
    // Only the rows of the changed bytes that are on screen are repainted; rows are shifted by one
    // for the header.
    const std::size_t first = std::max(offset / kColumns, top);
    const std::size_t last = std::min((offset + count - 1) / kColumns, bottom);
    if (first > last)
        return;
    const int line = LineHeight();
    // Records how many rows the last partial update asked for.
    m_lastUpdatedRows = static_cast<int>(last - first + 1);
    viewport()->update(QRect(
        0, static_cast<int>(first - top + 1) * line, viewport()->width(), static_cast<int>(last - first + 1) * line));
}

void CHexEditBase::UpdateScrollRange()
{
    const std::size_t rows = RowCount();
    const int page = VisibleRows();
    // The maximum lets the last page end at the last row: 100 rows and a page of 9 give 91; it is
    // clamped because the scroll bar takes an int.
    const std::size_t maximum = rows > static_cast<std::size_t>(page) ? rows - page : 0;
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::size_t>(maximum, INT32_MAX)));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    // The content runs to the column after the last character cell, with the margin on both sides.
    const int width = static_cast<int>(CharTextColumn(kColumns)) * CellWidth() + 2 * kMargin;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void CHexEditBase::UpdateVisibleRange()
{
    if (m_size == 0) {
        m_firstVisible = 0;
        m_lastVisible = 0;
        return;
    }
    const std::size_t top = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t first = std::min(top * kColumns, m_size - 1);
    // The last offset is clamped to the final byte, and max keeps it no lower than the first when
    // the block ends above the page.
    const std::size_t last = std::min((top + VisibleRows()) * kColumns, m_size) - 1;
    m_firstVisible = first;
    m_lastVisible = std::max(first, last);
}

std::string CHexEditBase::HeaderText() const
{
    std::string title = m_offsetTitle;
    const std::size_t width = static_cast<std::size_t>(AddressDigits(m_size));
    // The title is padded to the address digits so the column numbers line up over the hex pairs.
    if (title.size() < width)
        title.resize(width, ' ');
    std::string text = title + " ";
    for (int column = 0; column < kColumns; ++column) {
        text += ' ';
        // Each column number is written as two hex digits.
        text += kDigits[(column >> 4) & 0xF];
        text += kDigits[column & 0xF];
    }
    return text;
}

std::string CHexEditBase::RowText(std::size_t row) const
{
    const std::size_t offset = row * kColumns;
    if (!m_data || offset >= m_size)
        return {};
    const int digits = AddressDigits(m_size);
    // Leading blanks fill the address to AddressWidth when the title is wider than the digits.
    std::string text(AddressWidth() - static_cast<std::size_t>(digits), ' ');
    // Prints the offset from its highest nibble down.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += kDigits[(offset >> shift) & 0xF];
    text += ' ';
    const std::size_t count = std::min<std::size_t>(kColumns, m_size - offset);
    std::string chars;
    for (std::size_t i = 0; i < kColumns; ++i) {
        if (i < count) {
            const std::uint8_t byte = m_data[offset + i];
            text += ' ';
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0xF];
            // Bytes outside the printable ASCII range show as '.'.
            chars += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
        } else {
            // Blank cells past the end of a short last row keep the character column in place.
            text += "   ";
        }
    }
    return text + "  " + chars;
}

QRect CHexEditBase::CellRect(std::size_t row, std::size_t textColumn) const
{
    const std::size_t top = static_cast<std::size_t>(verticalScrollBar()->value());
    const int line = LineHeight();
    const int cell = CellWidth();
    const int x = kMargin - horizontalScrollBar()->value() + static_cast<int>(textColumn) * cell;
    // Row positions are shifted down one line for the header.
    const int y = (static_cast<int>(row) - static_cast<int>(top) + 1) * line;
    return QRect(x, y, cell, line);
}

bool CHexEditBase::HitTest(const QPoint& point, std::size_t& offset, Column& column, int& nibble) const
{
    if (m_size == 0)
        return false;
    const int line = LineHeight();
    const std::size_t top = static_cast<std::size_t>(verticalScrollBar()->value());
    // A click on the header maps to the top row; clicks below the last row clamp to it.
    const int rowOnScreen = std::max(0, point.y() / line - 1);
    const std::size_t row = std::min(top + static_cast<std::size_t>(rowOnScreen), RowCount() - 1);
    const int x = point.x() + horizontalScrollBar()->value() - kMargin;
    const std::size_t textColumn = x < 0 ? 0 : static_cast<std::size_t>(x / CellWidth());
    const std::size_t hexStart = AddressWidth() + 1;
    const std::size_t charStart = CharTextColumn(0);
    std::size_t byte = 0;
    column = Column::Hex;
    nibble = 0;
    // The blank cell just before the characters also counts as the character column, at byte 0; a
    // click in the address column lands on byte 0's high nibble.
    if (textColumn + 1 >= charStart) {
        column = Column::Chars;
        byte = textColumn >= charStart ? std::min<std::size_t>(textColumn - charStart, kColumns - 1) : 0;
    } else if (textColumn >= hexStart) {
        const std::size_t within = textColumn - hexStart;
        byte = std::min<std::size_t>(within / 3, kColumns - 1);
        // Within a byte, cell 0 is the blank, 1 the high digit and 2 the low digit; e.g. within 8
        // gives byte 2, nibble 1.
        nibble = within / 3 < kColumns && within % 3 == 2 ? 1 : 0;
    }
    offset = std::min(row * kColumns + byte, m_size - 1);
    // A click past the last byte of a short final row clamps to that byte, on its high nibble.
    if (offset != row * kColumns + byte)
        nibble = 0;
    return true;
}

void CHexEditBase::SetCursor(std::size_t offset, Column column, int nibble)
{
    if (m_size == 0)
        return;
    const std::size_t old = m_cursor;
    // Clears any selection (repainting everything then) and otherwise repaints only the old and
    // the new cursor cells.
    m_cursor = std::min(offset, m_size - 1);
    m_anchor = m_cursor;
    m_column = column;
    m_nibble = column == Column::Hex ? (nibble ? 1 : 0) : 0;
    if (m_hasSelection) {
        SetHasSelection(false);
        viewport()->update();
    }
    EnsureVisible(m_cursor);
    RefreshBytes(old, 1);
    RefreshBytes(m_cursor, 1);
}

void CHexEditBase::Select(std::size_t first, std::size_t last)
{
    if (m_size == 0)
        return;
    // The cursor takes the start and the anchor the end; reversed bounds select one byte, e.g.
    // Select(10, 5) selects byte 5.
    last = std::min(last, m_size - 1);
    first = std::min(first, last);
    m_anchor = last;
    m_cursor = first;
    m_nibble = 0;
    SetHasSelection(true);
    EnsureVisible(m_cursor);
    viewport()->update();
}

void CHexEditBase::ClearSelection()
{
    if (!m_hasSelection)
        return;
    SetHasSelection(false);
    m_anchor = m_cursor;
    viewport()->update();
}

void CHexEditBase::SelectAll()
{
    if (m_size == 0)
        return;
    m_anchor = 0;
    m_cursor = m_size - 1;
    SetHasSelection(true);
    EnsureVisible(m_cursor);
    viewport()->update();
}

void CHexEditBase::MoveTo(std::size_t offset, bool extend)
{
    if (m_size == 0)
        return;
    offset = std::min(offset, m_size - 1);
    const bool hadSelection = m_hasSelection;
    const std::size_t old = m_cursor;
    // When extending without a selection, the anchor stays at the old cursor; without extending,
    // it follows the cursor.
    if (extend) {
        if (!m_hasSelection)
            m_anchor = m_cursor;
        SetHasSelection(true);
    } else {
        SetHasSelection(false);
        m_anchor = offset;
    }
    m_cursor = offset;
    m_nibble = 0;
    EnsureVisible(m_cursor);
    // A selection that was or is shown needs a full repaint; otherwise the two cursor cells are
    // enough.
    if (hadSelection || m_hasSelection) {
        viewport()->update();
    } else {
        RefreshBytes(old, 1);
        RefreshBytes(m_cursor, 1);
    }
}

void CHexEditBase::SetHasSelection(bool selected)
{
    // selectionChanged is emitted only when the state actually changes.
    if (m_hasSelection == selected)
        return;
    m_hasSelection = selected;
    emit selectionChanged(selected);
}

bool CHexEditBase::Allowed()
{
    // Beeps and refuses when the block is read-only or empty, or when the gate turns down
    // "Typing".
    if (!m_writable || m_size == 0 || (m_gate && !m_gate("Typing"))) {
        QApplication::beep();
        return false;
    }
    return true;
}

void CHexEditBase::Write(std::size_t offset, std::uint8_t value)
{
    // Each byte is announced before and after it changes, always with a count of 1.
    emit aboutToChange(offset, 1);
    m_writable[offset] = value;
    RefreshBytes(offset, 1);
    emit changed(offset, 1);
}

bool CHexEditBase::focusNextPrevChild(bool /*next*/)
{
    return false; // Tab switches between the columns
}

void CHexEditBase::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::size_t rowStart = m_cursor / kColumns * kColumns;
    const std::size_t page = static_cast<std::size_t>(VisibleRows()) * kColumns;
    switch (event->key()) {
    case Qt::Key_Left:
        MoveTo(m_cursor > 0 ? m_cursor - 1 : 0, shift);
        return;
    case Qt::Key_Right:
        MoveTo(m_cursor + 1, shift);
        return;
    case Qt::Key_Up:
        // Up and Down leave the cursor where it is when no row above or below holds its column.
        MoveTo(m_cursor >= kColumns ? m_cursor - kColumns : m_cursor, shift);
        return;
    case Qt::Key_Down:
        MoveTo(m_cursor + kColumns < m_size ? m_cursor + kColumns : m_cursor, shift);
        return;
    case Qt::Key_Home:
        MoveTo(control ? 0 : rowStart, shift);
        return;
    case Qt::Key_End:
        // Without Control, End aims at the end of the row; MoveTo clamps it to the last byte on a
        // short final row.
        MoveTo(control ? (m_size ? m_size - 1 : 0) : rowStart + kColumns - 1, shift);
        return;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - verticalScrollBar()->pageStep());
        // The view scrolls a page first; near the top the cursor goes to the same column in row 0.
        MoveTo(m_cursor >= page ? m_cursor - page : m_cursor % kColumns, shift);
        return;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + verticalScrollBar()->pageStep());
        MoveTo(m_cursor + page < m_size ? m_cursor + page : m_cursor, shift);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        m_column = m_column == Column::Hex ? Column::Chars : Column::Hex;
        m_nibble = 0;
        viewport()->update();
        return;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return; // overwrite only: no byte comes or goes
    default:
        break;
    }
    if (control && event->key() == Qt::Key_A) {
        SelectAll();
        return;
    }
    const QString text = event->text();
    // Control combinations and keys giving no single character go to the base class.
    if (text.size() != 1 || control) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const QChar c = text.front();
    // A negative HexDigit result means the character is not a hex digit.
    const int digit = HexDigit(c.toLatin1());
    const bool isChar = c.unicode() >= 0x20 && c.unicode() <= 0x7E;
    if ((m_column == Column::Hex && digit < 0) || (m_column == Column::Chars && !isChar)) {
        QApplication::beep();
        return;
    }
    if (!Allowed())
        return;
    // Typing over a selection starts at its first byte and drops the selection; the other selected
    // bytes keep their values.
    if (m_hasSelection) {
        m_cursor = SelectionStart();
        m_anchor = m_cursor;
        m_nibble = 0;
        SetHasSelection(false);
        viewport()->update();
    }
    const std::size_t at = m_cursor;
    if (m_column == Column::Hex) {
        const std::uint8_t old = m_writable[at];
        // The high digit replaces the upper four bits and the low digit the lower four: 0x3C with
        // 'A' gives 0xAC, then '5' gives 0xA5; the cursor stays on the byte between the two.
        Write(at, static_cast<std::uint8_t>(m_nibble == 0 ? (digit << 4 | (old & 0x0F)) : ((old & 0xF0) | digit)));
        if (m_nibble == 0) {
            m_nibble = 1;
            return;
        }
        m_nibble = 0;
    } else {
        Write(at, static_cast<std::uint8_t>(c.unicode()));
    }
    // The cursor moves on after a full byte; on the last byte it stays, on the high nibble again.
    if (at + 1 < m_size) {
        m_cursor = at + 1;
        m_anchor = m_cursor;
        EnsureVisible(m_cursor);
        RefreshBytes(m_cursor, 1);
    }
}

void CHexEditBase::mousePressEvent(QMouseEvent* event)
{
    std::size_t offset = 0;
    Column column = Column::Hex;
    int nibble = 0;
    if (event->button() != Qt::LeftButton || !HitTest(event->position().toPoint(), offset, column, nibble)) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Shift-click extends the selection to the clicked byte and takes its column.
    if (event->modifiers() & Qt::ShiftModifier) {
        MoveTo(offset, true);
        m_column = column;
        return;
    }
    SetCursor(offset, column, nibble);
    // Mouse moves extend the selection only until the button is released.
    m_dragging = true;
}

void CHexEditBase::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    QPoint point = event->position().toPoint();
    // Past the top or the bottom the view scrolls a row at a time.
    const int line = LineHeight();
    if (point.y() < line) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
        // The point is pulled back inside so that HitTest picks the edge row.
        point.setY(line);
    } else if (point.y() >= viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
        point.setY(viewport()->height() - 1);
    }
    std::size_t offset = 0;
    Column column = Column::Hex;
    int nibble = 0;
    if (!HitTest(point, offset, column, nibble) || offset == m_cursor)
        return;
    m_cursor = offset;
    m_nibble = 0;
    // A drag back onto the anchor leaves no selection.
    SetHasSelection(m_cursor != m_anchor);
    viewport()->update();
}

void CHexEditBase::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CHexEditBase::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int line = LineHeight();
    const int cell = CellWidth();
    const int x0 = kMargin - horizontalScrollBar()->value();
    const QRect area = event->rect();
    const QColor text = palette().color(QPalette::Text);
    const QColor selected = palette().color(QPalette::Highlight);
    const QColor selectedText = palette().color(QPalette::HighlightedText);

    // Each non-blank character is centred in its own cell; blanks are skipped.
    auto drawCells = [&](const std::string& row, int y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] != ' ')
                painter.drawText(QRect(x0 + static_cast<int>(i) * cell, y, cell, line), Qt::AlignCenter,
                    QString(QChar::fromLatin1(row[i])));
    };

    // The header is painted only when the dirty area reaches its line.
    if (area.top() < line) {
        painter.fillRect(QRect(0, 0, viewport()->width(), line), palette().color(QPalette::AlternateBase));
        painter.setPen(text);
        drawCells(HeaderText(), 0);
    }

    const std::size_t top = static_cast<std::size_t>(verticalScrollBar()->value());
    const int rows = VisibleRows() + 1; // a partly visible last row
    const std::size_t selFirst = SelectionStart(), selLast = SelectionEnd();
    int painted = 0;
    for (int i = 0; i < rows; ++i) {
        const std::size_t row = top + static_cast<std::size_t>(i);
        if (row >= RowCount())
            break;
        const int y = (i + 1) * line;
        // Rows outside the dirty area are skipped, which keeps the partial updates from
        // RefreshBytes cheap.
        if (y + line <= area.top() || y >= area.bottom() + 1)
            continue;
        const std::string rowText = RowText(row);
        // The selection and the cursor behind the text, in both columns.
        for (std::size_t b = 0; b < kColumns; ++b) {
            const std::size_t offset = row * kColumns + b;
            if (offset >= m_size)
                break;
            const bool inSelection = m_hasSelection && offset >= selFirst && offset <= selLast;
            if (inSelection) {
                // The selection covers both digit cells and the character cell; the cursor is a
                // 3-pixel bar under its nibble's digit or its character.
                painter.fillRect(QRect(x0 + static_cast<int>(HexTextColumn(b)) * cell, y, 2 * cell, line), selected);
                painter.fillRect(QRect(x0 + static_cast<int>(CharTextColumn(b)) * cell, y, cell, line), selected);
            }
            if (offset == m_cursor) {
                const std::size_t at = m_column == Column::Hex ? HexTextColumn(b) + static_cast<std::size_t>(m_nibble)
                                                               : CharTextColumn(b);
                painter.fillRect(QRect(x0 + static_cast<int>(at) * cell, y + line - 3, cell, 3), text);
            }
        }
        painter.setPen(text);
        drawCells(rowText, y);
        // Selected bytes are drawn a second time, in the highlight text colour, over the plain
        // text.
        if (m_hasSelection && selFirst <= row * kColumns + kColumns - 1 && selLast >= row * kColumns) {
            painter.setPen(selectedText);
            for (std::size_t b = 0; b < kColumns; ++b) {
                const std::size_t offset = row * kColumns + b;
                if (offset >= m_size || offset < selFirst || offset > selLast)
                    continue;
                // Indexes into the row text match the column functions because RowText uses the
                // same layout.
                for (std::size_t c : { HexTextColumn(b), HexTextColumn(b) + 1, CharTextColumn(b) })
                    painter.drawText(QRect(x0 + static_cast<int>(c) * cell, y, cell, line), Qt::AlignCenter,
                        QString(QChar::fromLatin1(rowText[c])));
            }
        }
        ++painted;
    }
    // Counts the rows the last paint drew.
    m_lastPaintedRows = painted;
}

void CHexEditBase::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes the page, so the scroll range and the visible range are worked out again.
    UpdateScrollRange();
    UpdateVisibleRange();
}

void CHexEditBase::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // The deltas are not used: the whole viewport is repainted from the new scroll bar values.
    UpdateVisibleRange();
    viewport()->update();
}
