// CGridCtrl layout: row heights and column widths, cell rectangles and hit tests, the visible
// ranges, automatic sizing and filling the client area.

#include "controls/ui/grid/GridCtrl.h"

#include <cstdlib>
#include <numeric>

// ---- sizes ----------------------------------------------------------------------------------

BOOL CGridCtrl::SetRowHeight(int row, int height)
{
    // Zero is a valid height; the rest of the grid treats zero-height rows as hidden. Negative
    // heights and rows out of range are refused. Each change updates the scroll bars.
    if (row < 0 || row >= m_nRowCount || height < 0)
        return FALSE;
    m_RowHeights[static_cast<size_t>(row)] = static_cast<UINT>(height);
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_nColumnCount || width < 0)
        return FALSE;
    m_ColumnWidths[static_cast<size_t>(col)] = static_cast<UINT>(width);
    UpdateScrollBars();
    return TRUE;
}

int CGridCtrl::GetRowHeight(int row) const
{
    // Out of range gives -1, not 0, so checks for "== 0" do not treat it as hidden.
    if (row < 0 || row >= m_nRowCount)
        return -1;
    return static_cast<int>(m_RowHeights[static_cast<size_t>(row)]);
}

int CGridCtrl::GetColumnWidth(int col) const
{
    if (col < 0 || col >= m_nColumnCount)
        return -1;
    return static_cast<int>(m_ColumnWidths[static_cast<size_t>(col)]);
}

int CGridCtrl::GetFixedRowHeight() const
{
    int height = 0;
    for (int row = 0; row < m_nHeaderRows; ++row)
        height += GetRowHeight(row);
    return height;
}

int CGridCtrl::GetFixedColumnWidth() const
{
    int width = 0;
    for (int col = 0; col < m_nHeaderColumns; ++col)
        width += GetColumnWidth(col);
    return width;
}

int CGridCtrl::GetVirtualHeight() const
{
    // The sum is taken in 64 bits and then narrowed to int.
    return static_cast<int>(std::accumulate(m_RowHeights.begin(), m_RowHeights.end(), std::int64_t { 0 }));
}

int CGridCtrl::GetVirtualWidth() const
{
    return static_cast<int>(std::accumulate(m_ColumnWidths.begin(), m_ColumnWidths.end(), std::int64_t { 0 }));
}

// ---- geometry -------------------------------------------------------------------------------

WinRect CGridCtrl::GetClientRect() const
{
    // The viewport's rect, so all cell coordinates are relative to the viewport.
    return WinRect::FromQRect(viewport()->rect());
}

BOOL CGridCtrl::GetCellOrigin(int row, int col, QPoint* point)
{
    if (!IsValid(row, col) || !point)
        return FALSE;
    CGridCellPos topLeft;
    // A cell in both a header row and a header column ignores the scroll position. Non-header
    // cells are placed after the fixed band, counting from the top-left non-fixed cell. Cells
    // scrolled off above or to the left fail. Cells beyond the bottom or right still get an origin
    // outside the client area. Example: one header column of 50, top-left column 4 with widths 30
    // and 40 gives column 6 an x of 50+30+40 = 120.
    if (col >= m_nHeaderColumns || row >= m_nHeaderRows)
        topLeft = GetTopleftNonFixedCell();
    if ((row >= m_nHeaderRows && row < topLeft.row) || (col >= m_nHeaderColumns && col < topLeft.col))
        return FALSE;

    int x = 0;
    if (col < m_nHeaderColumns) {
        for (int i = 0; i < col; ++i)
            x += GetColumnWidth(i);
    } else {
        x = GetFixedColumnWidth();
        for (int i = topLeft.col; i < col; ++i)
            x += GetColumnWidth(i);
    }
    int y = 0;
    if (row < m_nHeaderRows) {
        for (int i = 0; i < row; ++i)
            y += GetRowHeight(i);
    } else {
        y = GetFixedRowHeight();
        for (int i = topLeft.row; i < row; ++i)
            y += GetRowHeight(i);
    }
    *point = QPoint(x, y);
    return TRUE;
}

BOOL CGridCtrl::GetCellRect(int row, int col, WinRect& rect)
{
    QPoint origin;
    if (!GetCellOrigin(row, col, &origin))
        return FALSE;
    // Right and bottom are inclusive: width 30 at x 50 spans 50..79.
    rect = WinRect { origin.x(), origin.y(), origin.x() + GetColumnWidth(col) - 1, origin.y() + GetRowHeight(row) - 1 };
    return TRUE;
}

BOOL CGridCtrl::GetCellTextRect(int row, int col, WinRect& rect)
{
    WinRect cellRect;
    if (!GetCellRect(row, col, cellRect))
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    // The cell narrows the whole cell rect to its text area; the call fails if the cell refuses.
    if (!cell->GetTextRect(cellRect))
        return FALSE;
    rect = cellRect;
    return TRUE;
}

BOOL CGridCtrl::GetCellRangeRect(const CGridCellSpan& span, WinRect& rect)
{
    QPoint minOrigin;
    QPoint maxOrigin;
    // Both corner cells must have an origin. The rect runs from the first cell's origin to the far
    // edge of the last cell.
    if (!GetCellOrigin(span.minRow, span.minCol, &minOrigin) || !GetCellOrigin(span.maxRow, span.maxCol, &maxOrigin))
        return FALSE;
    rect = WinRect { minOrigin.x(), minOrigin.y(), maxOrigin.x() + GetColumnWidth(span.maxCol) - 1,
        maxOrigin.y() + GetRowHeight(span.maxRow) - 1 };
    return TRUE;
}

CGridCellPos CGridCtrl::GetCellFromPt(QPoint point, BOOL allowFixed)
{
    CGridCellPos cell;
    const CGridCellPos topLeft = GetTopleftNonFixedCell();
    // Columns and rows are found separately. Points in the fixed band give header indices only
    // with allowFixed, otherwise -1. Negative points and points past the last line give -1.
    // Without allowFixed, an invalid top-left returns a default position. Example: fixed width 50,
    // top-left column 4 with widths 30 and 40: x = 85 passes 80, reaches 120 and gives column 5.
    if (!allowFixed && !IsValid(topLeft))
        return cell;

    const int fixedWidth = GetFixedColumnWidth();
    if (point.x() < 0 || (!allowFixed && point.x() < fixedWidth)) {
        cell.col = -1;
    } else if (point.x() < fixedWidth) {
        int x = 0;
        int col = 0;
        for (; col < m_nHeaderColumns; ++col) {
            x += GetColumnWidth(col);
            if (x > point.x())
                break;
        }
        cell.col = col;
    } else {
        int x = fixedWidth;
        int col = std::max(topLeft.col, 0);
        for (; col < m_nColumnCount; ++col) {
            x += GetColumnWidth(col);
            if (x > point.x())
                break;
        }
        cell.col = col >= m_nColumnCount ? -1 : col;
    }

    const int fixedHeight = GetFixedRowHeight();
    if (point.y() < 0 || (!allowFixed && point.y() < fixedHeight)) {
        cell.row = -1;
    } else if (point.y() < fixedHeight) {
        int y = 0;
        int row = 0;
        for (; row < m_nHeaderRows; ++row) {
            y += GetRowHeight(row);
            if (y > point.y())
                break;
        }
        cell.row = row;
    } else {
        int y = fixedHeight;
        int row = std::max(topLeft.row, 0);
        for (; row < m_nRowCount; ++row) {
            y += GetRowHeight(row);
            if (y > point.y())
                break;
        }
        cell.row = row >= m_nRowCount ? -1 : row;
    }
    return cell;
}

CGridCellPos CGridCtrl::GetTopleftNonFixedCell(BOOL force)
{
    // A valid cache is returned unless force asks for a new walk.
    if (m_TopLeftCache.IsValid() && !force)
        return m_TopLeftCache;
    const int horz = GetScrollPos32(GRID_SB_HORZ);
    const int vert = GetScrollPos32(GRID_SB_VERT);

    int col = m_nHeaderColumns;
    // Widths are added from the first non-header column until the scroll position is reached,
    // never past the last column. Example: scroll position 45 with widths 30 and 40 stops after 70
    // and gives column m_nHeaderColumns + 2.
    for (int right = 0; right < horz && col < m_nColumnCount - 1;)
        right += GetColumnWidth(col++);
    int row = m_nHeaderRows;
    for (int bottom = 0; bottom < vert && row < m_nRowCount - 1;)
        bottom += GetRowHeight(row++);
    m_TopLeftCache = CGridCellPos(row, col);
    return m_TopLeftCache;
}

CGridCellSpan CGridCtrl::GetVisibleNonFixedCellRange(WinRect* rect, BOOL force)
{
    const WinRect client = GetClientRect();
    const CGridCellPos topLeft = GetTopleftNonFixedCell(force);

    // The last row or column counts even when only part of it shows, and the optional rect is
    // clipped to the client area. Rows and columns that run past the grid end clamp to the last
    // index.
    int bottom = GetFixedRowHeight();
    int row = topLeft.row;
    for (; row < m_nRowCount; ++row) {
        bottom += GetRowHeight(row);
        if (bottom >= client.bottom) {
            bottom = client.bottom;
            break;
        }
    }
    const int maxRow = std::min(row, m_nRowCount - 1);

    int right = GetFixedColumnWidth();
    int col = topLeft.col;
    for (; col < m_nColumnCount; ++col) {
        right += GetColumnWidth(col);
        if (right >= client.right) {
            right = client.right;
            break;
        }
    }
    const int maxCol = std::min(col, m_nColumnCount - 1);
    if (rect)
        *rect = WinRect { 0, 0, right, bottom };
    return { topLeft.row, topLeft.col, maxRow, maxCol };
}

CGridCellSpan CGridCtrl::GetUnobstructedNonFixedCellRange(BOOL force)
{
    const WinRect client = GetClientRect();
    const CGridCellPos topLeft = GetTopleftNonFixedCell(force);

    int bottom = GetFixedRowHeight();
    int row = topLeft.row;
    for (; row < m_nRowCount; ++row) {
        bottom += GetRowHeight(row);
        if (bottom >= client.bottom)
            break;
    }
    // Only fully shown lines count. A last line that runs past the client edge is dropped.
    // Example: client bottom 100, fixed 20, rows of 30 reach 50, 80 and 110, so the third row is
    // left out.
    int maxRow = std::min(row, m_nRowCount - 1);
    if (maxRow > 0 && bottom > client.bottom)
        --maxRow;

    int right = GetFixedColumnWidth();
    int col = topLeft.col;
    for (; col < m_nColumnCount; ++col) {
        right += GetColumnWidth(col);
        if (right >= client.right)
            break;
    }
    int maxCol = std::min(col, m_nColumnCount - 1);
    if (maxCol > 0 && right > client.right)
        --maxCol;
    return { topLeft.row, topLeft.col, maxRow, maxCol };
}

BOOL CGridCtrl::IsOverRowBorder(QPoint point)
{
    // Only the fixed-column band has row borders. The grip sits within m_nBorderGrip of a row's
    // bottom edge, or its top edge except for row 0. Example: grip 3, origin 40, height 20: y 41
    // and y 58 both hit.
    if (point.x() >= GetFixedColumnWidth())
        return FALSE;
    const CGridCellPos cell = GetCellFromPt(point, TRUE);
    QPoint origin;
    if (!GetCellOrigin(cell, &origin))
        return FALSE;
    const int end = origin.y() + GetRowHeight(cell.row);
    return ((point.y() - origin.y() < m_nBorderGrip && cell.row != 0) || end - point.y() < m_nBorderGrip) ? TRUE
                                                                                                          : FALSE;
}

BOOL CGridCtrl::IsOverColumnBorder(QPoint point)
{
    // Only the header-row band is checked; the rule is the same as for rows, with row 0 replaced
    // by column 0.
    if (point.y() >= GetFixedRowHeight())
        return FALSE;
    const CGridCellPos cell = GetCellFromPt(point, TRUE);
    QPoint origin;
    if (!GetCellOrigin(cell, &origin))
        return FALSE;
    const int end = origin.x() + GetColumnWidth(cell.col);
    return ((point.x() - origin.x() < m_nBorderGrip && cell.col != 0) || end - point.x() < m_nBorderGrip) ? TRUE
                                                                                                          : FALSE;
}

BOOL CGridCtrl::IsCellVisible(int row, int col)
{
    QPoint origin;
    // Partly shown cells count. Cells scrolled off above or to the left fail through
    // GetCellOrigin.
    if (!GetCellOrigin(row, col, &origin))
        return FALSE;
    const WinRect client = GetClientRect();
    return origin.x() < client.right && origin.y() < client.bottom ? TRUE : FALSE;
}

// ---- automatic sizing -----------------------------------------------------------------------

namespace {

// The rows that sizing flags take: bit 1 the fixed rows, bit 2 the others.
std::pair<int, int> SizedRows(UINT flags, int fixedRows, int rows)
{
    // Flags 1 give rows 0..fixedRows-1, flags 2 give fixedRows..rows-1, and flags 3 give every
    // row. With neither bit, last < first and the range is empty.
    const int first = (flags & 1) ? 0 : fixedRows;
    const int last = (flags & 2) ? rows - 1 : fixedRows - 1;
    return { first, last };
}

} // namespace

BOOL CGridCtrl::AutoSizeColumn(int col, UINT flags, BOOL resetScrollBars)
{
    // Hidden columns are refused, and flags 0 fall back to m_nFitStyle. The width is the widest
    // cell extent over the chosen rows, hidden rows included.
    if (col < 0 || col >= m_nColumnCount || GetColumnWidth(col) == 0)
        return FALSE;
    if (flags == 0)
        flags = static_cast<UINT>(m_nFitStyle);
    const auto [first, last] = SizedRows(flags, m_nHeaderRows, m_nRowCount);
    int width = -1;
    for (int row = first; row <= last; ++row)
        if (CGridCellBase* cell = GetCell(row, col))
            width = std::max(width, cell->GetCellExtent().width());
    // A column that no row measured keeps its width.
    if (width >= 0)
        m_ColumnWidths[static_cast<size_t>(col)] = static_cast<UINT>(width);
    if (resetScrollBars)
        UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::AutoSizeRow(int row, BOOL resetScrollBars)
{
    // Every column is measured, hidden ones included.
    if (row < 0 || row >= m_nRowCount || GetRowHeight(row) == 0)
        return FALSE;
    int height = -1;
    for (int col = 0; col < m_nColumnCount; ++col)
        if (CGridCellBase* cell = GetCell(row, col))
            height = std::max(height, cell->GetCellExtent().height());
    if (height >= 0)
        m_RowHeights[static_cast<size_t>(row)] = static_cast<UINT>(height);
    if (resetScrollBars)
        UpdateScrollBars();
    return TRUE;
}

void CGridCtrl::AutoSizeColumns(UINT flags)
{
    // Hidden columns are skipped, and the scroll bars are updated once at the end instead of per
    // column.
    for (int col = 0; col < m_nColumnCount; ++col)
        if (GetColumnWidth(col) > 0)
            AutoSizeColumn(col, flags, FALSE);
    UpdateScrollBars();
}

void CGridCtrl::AutoSizeRows()
{
    for (int row = 0; row < m_nRowCount; ++row)
        if (GetRowHeight(row) > 0)
            AutoSizeRow(row, FALSE);
    UpdateScrollBars();
}

void CGridCtrl::AutoSize(UINT flags)
{
    if (flags == 0)
        flags = static_cast<UINT>(m_nFitStyle);
    // Widths and heights come from one pass that skips hidden rows and columns. Rows outside the
    // flags' range keep their height, and a measured height is never below 1.
    const auto [first, last] = SizedRows(flags, m_nHeaderRows, m_nRowCount);
    // Only lines that something measured change; hidden ones stay hidden.
    std::vector<int> heights(static_cast<size_t>(std::max(0, m_nRowCount)), -1);
    for (int col = 0; col < m_nColumnCount; ++col) {
        if (GetColumnWidth(col) == 0)
            continue;
        int width = -1;
        for (int row = first; row <= last; ++row) {
            if (GetRowHeight(row) == 0)
                continue;
            CGridCellBase* cell = GetCell(row, col);
            if (!cell)
                continue;
            const QSize extent = cell->GetCellExtent();
            width = std::max(width, extent.width());
            heights[static_cast<size_t>(row)] = std::max(heights[static_cast<size_t>(row)], extent.height());
        }
        if (width >= 0)
            m_ColumnWidths[static_cast<size_t>(col)] = static_cast<UINT>(width);
    }
    for (int row = first; row <= last; ++row)
        if (heights[static_cast<size_t>(row)] >= 0)
            m_RowHeights[static_cast<size_t>(row)] = static_cast<UINT>(std::max(1, heights[static_cast<size_t>(row)]));
    UpdateScrollBars();
    Refresh();
}

// ---- filling the client area ----------------------------------------------------------------

void CGridCtrl::ApplyExpansion(std::vector<UINT>& sizes, int first, int total, int client)
{
    int expandable = 0;
    for (size_t i = static_cast<size_t>(first); i < sizes.size(); ++i)
        if (sizes[i] > 0)
            ++expandable;
    if (expandable == 0)
        return;
    // The gap between the client size and the total is shared equally over the non-zero sizes from
    // first on. Note that total counts every line. The integer remainder then adds one step to
    // each of the first remainder entries, and hidden entries in that stretch take no step.
    // Example: client 100, total 90 and 4 lines give +2 each, then +1 to the first two. A gap of
    // -10 gives -2 each and -1 to the first two.
    const int difference = client - total;
    const int share = difference / expandable;
    // Sizes are unsigned: a line narrower than its share stops at 1 rather than wrapping.
    const auto add
        = [](UINT size, int delta) { return static_cast<UINT>(std::max(1, static_cast<int>(size) + delta)); };
    for (size_t i = static_cast<size_t>(first); i < sizes.size(); ++i)
        if (sizes[i] > 0)
            sizes[i] = add(sizes[i], share);
    const int remainder = std::abs(difference - share * expandable);
    const int step = difference < 0 ? -1 : 1;
    for (int i = first; i < first + remainder && i < static_cast<int>(sizes.size()); ++i)
        if (sizes[static_cast<size_t>(i)] > 0)
            sizes[static_cast<size_t>(i)] = add(sizes[static_cast<size_t>(i)], step);
}

void CGridCtrl::ExpandColumnsToFit(BOOL expandFixed)
{
    // There is nothing to do without lines past the headers, or without any line when expandFixed
    // is set. The horizontal bar is switched off before the widths change.
    if (expandFixed ? m_nColumnCount <= 0 : m_nColumnCount <= m_nHeaderColumns)
        return;
    EnableScrollBars(GRID_SB_HORZ, FALSE);
    ApplyExpansion(m_ColumnWidths, expandFixed ? 0 : m_nHeaderColumns, GetVirtualWidth(), viewport()->width());
    Refresh();
    UpdateScrollBars();
}

void CGridCtrl::ExpandRowsToFit(BOOL expandFixed)
{
    if (expandFixed ? m_nRowCount <= 0 : m_nRowCount <= m_nHeaderRows)
        return;
    EnableScrollBars(GRID_SB_VERT, FALSE);
    ApplyExpansion(m_RowHeights, expandFixed ? 0 : m_nHeaderRows, GetVirtualHeight(), viewport()->height());
    Refresh();
    UpdateScrollBars();
}

void CGridCtrl::ExpandToFit(BOOL expandFixed)
{
    // Columns are fitted a second time after the rows, using the viewport width as it is by then.
    ExpandColumnsToFit(expandFixed);
    ExpandRowsToFit(expandFixed);
    ExpandColumnsToFit(expandFixed);
    Refresh();
}

void CGridCtrl::ExpandLastColumn()
{
    // The last column with a positive width takes the whole gap. Nothing happens when that is
    // column 0 or when there is none. The column only grows, and the scroll bars are not updated
    // here.
    int last = m_nColumnCount - 1;
    while (last >= 0 && GetColumnWidth(last) <= 0)
        --last;
    if (last <= 0)
        return;
    EnableScrollBars(GRID_SB_HORZ, FALSE);
    const int difference = viewport()->width() - GetVirtualWidth();
    if (difference > 0)
        m_ColumnWidths[static_cast<size_t>(last)] += static_cast<UINT>(difference);
    Refresh();
}
