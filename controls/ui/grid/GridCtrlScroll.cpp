// CGridCtrl scrolling: the scroll bars, the scroll codes, bringing a cell into view and the
// auto-scroll timer of a mouse selection.

#include "controls/ui/grid/GridCtrl.h"

#include <QScrollBar>

// ---- scroll bars ----------------------------------------------------------------------------

QScrollBar* CGridCtrl::ScrollBar(int bar) const
{
    // Any value other than GRID_SB_HORZ, GRID_SB_BOTH included, gives the vertical bar.
    return bar == GRID_SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
}

int CGridCtrl::GetScrollPos32(int bar, BOOL track) const
{
    const QScrollBar* scrollBar = ScrollBar(bar);
    if (!scrollBar)
        return 0;
    // While the thumb is held down, sliderPosition is where the thumb is, and it can differ from
    // value.
    return track && scrollBar->isSliderDown() ? scrollBar->sliderPosition() : scrollBar->value();
}

// The redraw flag is ignored. The top-left cell depends on the position, so its cache is cleared;
// setValue keeps the value within the bar's limits.
BOOL CGridCtrl::SetScrollPos32(int bar, int pos, BOOL /*redraw*/)
{
    m_TopLeftCache = CGridCellPos(-1, -1);
    QScrollBar* scrollBar = ScrollBar(bar);
    if (!scrollBar)
        return FALSE;
    scrollBar->setValue(pos);
    return TRUE;
}

// Bit 1 of m_nScrollBarsShown stands for the horizontal bar and bit 2 for the vertical one. The
// bits mirror the policies, so a bar already in the asked state is not touched. Always on or off
// means the grid, not Qt, decides.
void CGridCtrl::EnableScrollBars(int bar, BOOL show)
{
    const auto apply = [&](int bit, bool horizontal) {
        const bool shown = (m_nScrollBarsShown & bit) != 0;
        if (shown == static_cast<bool>(show))
            return;
        const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (horizontal)
            setHorizontalScrollBarPolicy(policy);
        else
            setVerticalScrollBarPolicy(policy);
        m_nScrollBarsShown = show ? (m_nScrollBarsShown | bit) : (m_nScrollBarsShown & ~bit);
    };
    if (bar == GRID_SB_HORZ || bar == GRID_SB_BOTH)
        apply(1, true);
    if (bar == GRID_SB_VERT || bar == GRID_SB_BOTH)
        apply(2, false);
}

void CGridCtrl::UpdateScrollBars()
{
    m_TopLeftCache = CGridCellPos(-1, -1);
    if (!m_bRedrawOn)
        return;
    // A viewport with no size, such as one not yet laid out, leaves the bars as they are.
    const QRect client = viewport()->rect();
    if (client.width() <= 0 || client.height() <= 0)
        return;

    // The area the frame gives the viewport and its bars together.
    const QRect area = contentsRect();
    const int fixedWidth = GetFixedColumnWidth();
    const int fixedHeight = GetFixedRowHeight();
    int visibleWidth = area.width() - fixedWidth;
    int visibleHeight = area.height() - fixedHeight;
    // When the fixed cells fill the whole area, nothing can scroll and both bars are hidden.
    if (visibleWidth <= 0 || visibleHeight <= 0) {
        EnableScrollBars(GRID_SB_BOTH, FALSE);
        return;
    }

    // Only the scrolling part of the content is measured against the room left beside the fixed
    // cells.
    const int virtualWidth = GetVirtualWidth() - fixedWidth;
    const int virtualHeight = GetVirtualHeight() - fixedHeight;
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    // A bar that one dimension needs can make the other overflow: settle both, which takes at
    // most two passes.
    bool vertical = false;
    bool horizontal = false;
    // For example, with an area of 200x100, content of 210x95 and bars 16 pixels thick, pass 1
    // adds only the horizontal bar, leaving 84 in height. Pass 2 then needs the vertical bar as
    // well, leaving 184 in width.
    for (int pass = 0; pass < 2; ++pass) {
        if (!vertical && visibleHeight < virtualHeight) {
            vertical = true;
            visibleWidth -= barWidth;
        }
        if (!horizontal && visibleWidth < virtualWidth) {
            horizontal = true;
            visibleHeight -= barHeight;
        }
    }

    // A range is the offset of the last content pixel, or 0 when there is no bar.
    m_nVertRange = vertical ? virtualHeight - 1 : 0;
    m_nHorzRange = horizontal ? virtualWidth - 1 : 0;
    EnableScrollBars(GRID_SB_VERT, vertical);
    EnableScrollBars(GRID_SB_HORZ, horizontal);

    // The maximum leaves the last page showing the last pixel. For example, a range of 499 (500
    // pixels) and a page of 200 give a maximum of 300, where pixels 300..499 show.
    const auto setBar = [](QScrollBar* bar, int range, int page) {
        page = range > 0 ? std::max(page, 0) : 0;
        bar->setPageStep(page);
        bar->setMinimum(0);
        bar->setMaximum(range > 0 ? std::max(0, range - page + 1) : 0);
    };
    setBar(horizontalScrollBar(), m_nHorzRange, visibleWidth);
    setBar(verticalScrollBar(), m_nVertRange, visibleHeight);
    // Cleared again because the new maximum can clamp the value and so change the top-left cell.
    m_TopLeftCache = CGridCellPos(-1, -1);
}

// dx and dy are not used; this partial update takes the place of the pixel copy that the base
// class would make.
void CGridCtrl::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // Whole cells are drawn from the top-left one: only a new top-left cell needs pixels, and
    // only the scrolling part; the fixed rows and columns stay.
    m_TopLeftCache = CGridCellPos(-1, -1);
    if (!m_bRedrawOn)
        return;
    const CGridCellPos topLeft = GetTopleftNonFixedCell();
    const QRect client = viewport()->rect();
    // The column changed: everything right of the fixed columns is repainted, header rows
    // included.
    if (topLeft.col != m_DrawnTopLeft.col) {
        const int fixedWidth = GetFixedColumnWidth();
        viewport()->update(QRect(fixedWidth, 0, client.width() - fixedWidth, client.height()));
    }
    if (topLeft.row != m_DrawnTopLeft.row) {
        const int fixedHeight = GetFixedRowHeight();
        viewport()->update(QRect(0, fixedHeight, client.width(), client.height() - fixedHeight));
    }
    // Recorded so that more pixel movement inside the same top-left cell repaints nothing.
    m_DrawnTopLeft = topLeft;
}

// ---- scrolling ------------------------------------------------------------------------------

void CGridCtrl::OnScrollBarAction(int bar, int action)
{
    // Qt has moved the slider by its own step; the grid's step replaces it before Qt applies
    // it (the scroll below sets the value, which Qt then leaves alone).
    UINT code = GRID_SB_ENDSCROLL;
    // Qt's slider actions map to the grid's scroll codes; any other action returns and changes
    // nothing.
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        code = GRID_SB_LINEDOWN;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        code = GRID_SB_LINEUP;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = GRID_SB_PAGEDOWN;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = GRID_SB_PAGEUP;
        break;
    case QAbstractSlider::SliderToMinimum:
        code = GRID_SB_TOP;
        break;
    case QAbstractSlider::SliderToMaximum:
        code = GRID_SB_BOTTOM;
        break;
    case QAbstractSlider::SliderMove:
        code = GRID_SB_THUMBTRACK;
        break;
    default:
        return;
    }
    QScrollBar* scrollBar = ScrollBar(bar);
    // Where Qt has put the thumb; it is handed on as the track position for thumb moves.
    const int track = scrollBar->sliderPosition();
    // Back to where the grid stands, so that a step the grid refuses leaves it there.
    scrollBar->setSliderPosition(scrollBar->value());
    if (bar == GRID_SB_HORZ)
        OnHScroll(code, track);
    else
        OnVScroll(code, track);
    // The slider is synced once more to the value the grid chose; if the grid refused the step,
    // the value never changed.
    scrollBar->setSliderPosition(scrollBar->value());
}

// Walks from 'from' by step (1 or -1) across non-header columns only and returns the first one
// with a width, or -1. For example, from 5 with step -1 and columns 5 and 4 hidden, it gives 3 if
// 3 is not a header column.
int CGridCtrl::VisibleColumn(int from, int step) const
{
    for (int col = from; col >= m_nHeaderColumns && col < m_nColumnCount; col += step)
        if (GetColumnWidth(col) > 0)
            return col;
    return -1;
}

int CGridCtrl::VisibleRow(int from, int step) const
{
    for (int row = from; row >= m_nHeaderRows && row < m_nRowCount; row += step)
        if (GetRowHeight(row) > 0)
            return row;
    return -1;
}

// Horizontal scroll codes go to Scroll with the horizontal bar.
void CGridCtrl::OnHScroll(UINT code, int trackPos)
{
    Scroll(GRID_SB_HORZ, code, trackPos);
}

// Vertical scroll codes go to Scroll with the vertical bar.
void CGridCtrl::OnVScroll(UINT code, int trackPos)
{
    Scroll(GRID_SB_VERT, code, trackPos);
}

// Any open edit ends and the tip hides before the position changes. Each code moves the bar
// position in pixels, then only the scrolling part, or the whole viewport for top and bottom, is
// queued for repainting.
void CGridCtrl::Scroll(int bar, UINT code, int trackPos)
{
    EndFocusCellEdit();
    m_Tip.Hide();
    const bool horizontal = bar == GRID_SB_HORZ;
    const int position = GetScrollPos32(bar);
    const int range = horizontal ? m_nHorzRange : m_nVertRange;
    const CGridCellPos topLeft = GetTopleftNonFixedCell();
    const int topLine = horizontal ? topLeft.col : topLeft.row;
    const int firstLine = horizontal ? m_nHeaderColumns : m_nHeaderRows;
    const int lineCount = horizontal ? m_nColumnCount : m_nRowCount;
    const auto size = [&](int line) { return horizontal ? GetColumnWidth(line) : GetRowHeight(line); };
    const QRect client = viewport()->rect();
    const int fixedExtent = horizontal ? GetFixedColumnWidth() : GetFixedRowHeight();
    // The area that moves: right of the fixed columns for horizontal scrolls, below the fixed rows
    // for vertical ones.
    const QRect scrolling = horizontal ? QRect(fixedExtent, 0, client.width() - fixedExtent, client.height())
                                       : QRect(0, fixedExtent, client.width(), client.height() - fixedExtent);
    // A page is the size of the scrolling part in pixels.
    const int page = (horizontal ? client.width() : client.height()) - fixedExtent;

    bool changed = false;
    bool whole = false;
    switch (code) {
    // Moves by the size of the current top line (the first one with a size), so the next line
    // becomes the top one. For example, a 40-pixel top row at position 120 moves the position to
    // 160.
    case GRID_SB_LINEDOWN:
        if (position < range) {
            int step = 0;
            for (int line = topLine; line >= 0 && line < lineCount; ++line)
                if ((step = size(line)) > 0)
                    break;
            SetScrollPos32(bar, position + step);
            // The new value is read back because setValue can clamp it, and then nothing may have
            // moved.
            changed = GetScrollPos32(bar) != position;
        }
        break;
    case GRID_SB_LINEUP:
        // Moves back by the size of the nearest non-hidden line above the top one; at the first
        // non-header line there is nothing to reveal.
        if (position > 0 && topLine > firstLine) {
            int step = 0;
            for (int line = topLine - 1; line >= firstLine; --line)
                if ((step = size(line)) > 0)
                    break;
            SetScrollPos32(bar, std::max(0, position - step));
            changed = true;
        }
        break;
    case GRID_SB_PAGEDOWN:
        if (position < range) {
            SetScrollPos32(bar, std::min(range, position + page));
            changed = true;
        }
        break;
    case GRID_SB_PAGEUP:
        if (position > 0) {
            SetScrollPos32(bar, std::max(0, position - page));
            changed = true;
        }
        break;
    case GRID_SB_THUMBPOSITION:
    case GRID_SB_THUMBTRACK: {
        // A negative trackPos means the thumb's current position is used instead.
        SetScrollPos32(bar, trackPos >= 0 ? trackPos : ScrollBar(bar)->sliderPosition());
        const CGridCellPos now = GetTopleftNonFixedCell();
        // Whole cells are drawn from the top-left one, so a repaint is needed only when the top
        // line changes.
        changed = (horizontal ? now.col : now.row) != topLine;
        break;
    }
    case GRID_SB_TOP:
        if (position > 0) {
            SetScrollPos32(bar, 0);
            changed = whole = true;
        }
        break;
    case GRID_SB_BOTTOM:
        if (position < range) {
            SetScrollPos32(bar, range);
            changed = whole = true;
        }
        break;
    default:
        break;
    }
    // Nothing is queued if the position did not change or redraw is off.
    if (changed && m_bRedrawOn)
        viewport()->update(whole ? client : scrolling);
}

// First steps one line per non-hidden line between the visible range and the target. For example,
// with columns 2..5 visible and a target of 8, all with widths, it takes three steps. Then it
// nudges further while the cell is only partly shown.
void CGridCtrl::EnsureVisible(int row, int col)
{
    if (!m_bRedrawOn || !IsValid(row, col))
        return;
    const CGridCellSpan visible = GetVisibleNonFixedCellRange();
    for (int c = visible.maxCol + 1; c <= col; ++c)
        if (GetColumnWidth(c) > 0)
            OnHScroll(GRID_SB_LINERIGHT);
    // The loop stops at the header columns, which never scroll.
    for (int c = visible.minCol - 1; c >= col && c >= m_nHeaderColumns; --c)
        if (GetColumnWidth(c) > 0)
            OnHScroll(GRID_SB_LINELEFT);
    for (int r = visible.maxRow + 1; r <= row; ++r)
        if (GetRowHeight(r) > 0)
            OnVScroll(GRID_SB_LINEDOWN);
    for (int r = visible.minRow - 1; r >= row && r >= m_nHeaderRows; --r)
        if (GetRowHeight(r) > 0)
            OnVScroll(GRID_SB_LINEUP);

    // A cell seen only in part: one line more while that still shows more of it. A scroll that
    // no longer moves ends the loop (the end of the range).
    WinRect rect;
    const WinRect client = GetClientRect();
    // Further scrolling would push the cell's left edge under the fixed columns, so the loop stops
    // there; it also needs a horizontal bar (bit 1).
    while (GetCellRect(row, col, rect) && rect.right > client.right && rect.left > GetFixedColumnWidth()
        && (m_nScrollBarsShown & 1)) {
        const int before = GetScrollPos32(GRID_SB_HORZ);
        OnHScroll(GRID_SB_LINERIGHT);
        if (GetScrollPos32(GRID_SB_HORZ) == before)
            break;
    }
    // Same for rows against the bottom edge; this needs the vertical bar (bit 2).
    while (GetCellRect(row, col, rect) && rect.bottom > client.bottom && rect.top > GetFixedRowHeight()
        && (m_nScrollBarsShown & 2)) {
        const int before = GetScrollPos32(GRID_SB_VERT);
        OnVScroll(GRID_SB_LINEDOWN);
        if (GetScrollPos32(GRID_SB_VERT) == before)
            break;
    }
}

// Auto-scroll for a mouse selection that has left the scrolling area: each tick handles one
// direction, checking vertical first. The point is pulled just inside the area's edge, so that the
// selection extends to the edge cell.
void CGridCtrl::OnTimer(UINT id)
{
    if (id != GRID_SCROLL_TIMER)
        return;
    QPoint point = m_ptLastMouse;
    const WinRect client = GetClientRect();
    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();
    if (point.y() > client.bottom) {
        // The arrow key is fed to OnKeyDown as if it had been pressed.
        OnKeyDown(Qt::Key_Down, Qt::NoModifier);
        point.setX(std::clamp(point.x(), 0, client.right));
        point.setY(client.bottom);
    } else if (point.y() < fixedHeight) {
        OnKeyDown(Qt::Key_Up, Qt::NoModifier);
        point.setX(std::clamp(point.x(), 0, client.right));
        // One pixel below the fixed rows, so the point hits a body cell.
        point.setY(fixedHeight + 1);
    } else if (point.x() > client.right) {
        OnKeyDown(Qt::Key_Right, Qt::NoModifier);
        point.setY(std::clamp(point.y(), 0, client.bottom));
        point.setX(client.right);
    } else if (point.x() < fixedWidth) {
        OnKeyDown(Qt::Key_Left, Qt::NoModifier);
        point.setY(std::clamp(point.y(), 0, client.bottom));
        point.setX(fixedWidth + 1);
    } else {
        // A point inside the scrolling area needs no auto-scroll.
        return;
    }
    OnSelecting(GetCellFromPt(point, TRUE));
}
