// CGridCtrl selection and focus: the focus cell, selecting cells, rows, columns and all, and
// the header clicks that select.

#include "controls/ui/grid/GridCtrl.h"

#include <QApplication>

// ---- clearing the selection -----------------------------------------------------------------

void CGridCtrl::ClearSelection()
{
    m_PrevSelection.clear();
    // With all bounds -1, no new range is selected. When selection is enabled, this call only
    // unselects and redraws the selected cells and drops invalid ones.
    SelectCells(-1, -1, -1, -1, FALSE, TRUE);
    // Entries that selection switched off could not visit.
    for (const CGridCellPos& pos : std::set<CGridCellPos>(m_Selection))
        SetSelectedBit(pos.row, pos.col, false);
    // The loop works on a copy so that m_Selection may change while it runs; it is emptied only at
    // the end.
    m_Selection.clear();
}

// Only the GCS_SELECTED bit changes and other state bits are kept, except in owner-data mode,
// where the state starts from 0.
void CGridCtrl::SetSelectedBit(int row, int col, bool selected)
{
    // In virtual mode the map is the selection: the owner is not asked for the state.
    const UINT state = m_bOwnerData ? 0 : GetItemState(row, col);
    SetItemState(row, col, selected ? (state | GCS_SELECTED) : (state & ~GCS_SELECTED));
}

// The selection is cleared first, then the focus is removed.
void CGridCtrl::ResetSelectedRange()
{
    ClearSelection();
    SetFocusCell(-1, -1);
}

// ---- header clicks --------------------------------------------------------------------------

void CGridCtrl::OnHeaderColumnClick(const CGridCellPos& cell)
{
    // A click in the corner (a header row) selects all; any other click selects rows from the
    // anchor to the clicked row.
    if (!IsValid(cell) || !m_bRowHeaderSelects)
        return;
    m_nMouseState = cell.row < m_nHeaderRows ? GRID_MOUSE_SELECT_ALL : GRID_MOUSE_SELECT_ROWS;
    OnSelecting(cell);
}

void CGridCtrl::OnHeaderRowClick(const CGridCellPos& cell)
{
    if (!IsValid(cell))
        return;
    // The wait cursor is restored when the guard is destroyed, whatever SortItems returns.
    // Clicking the sorted column again reverses the direction, while a new column starts
    // ascending.
    if (m_bHeaderSorts) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct CursorGuard {
            ~CursorGuard() { QApplication::restoreOverrideCursor(); }
        } guard;
        SortItems(cell.col, cell.col == m_nSortedColumn ? !m_bSortUp : TRUE, 0);
        viewport()->update();
    }
    // Selection still follows the sort when enabled; a click in the corner selects all.
    if (m_bColumnHeaderSelects) {
        m_nMouseState = cell.col < m_nHeaderColumns ? GRID_MOUSE_SELECT_ALL : GRID_MOUSE_SELECT_COLUMNS;
        OnSelecting(cell);
    }
}

// ---- focus ----------------------------------------------------------------------------------

CGridCellPos CGridCtrl::SetFocusCell(int row, int col)
{
    // Returns the previous focus. -1 means no focus; a header row or column is moved to the first
    // non-header one (for example, row 0 becomes row 1 with one header row).
    const CGridCellPos previous = m_FocusCell;
    if (row == m_FocusCell.row && col == m_FocusCell.col)
        return previous;
    if (row != -1 && row < m_nHeaderRows)
        row = m_nHeaderRows;
    if (col != -1 && col < m_nHeaderColumns)
        col = m_nHeaderColumns;
    // Checked again after the clamp, so a clamped position equal to the current focus redraws
    // nothing.
    if (row == m_FocusCell.row && col == m_FocusCell.col)
        return previous;

    m_FocusCell = CGridCellPos(row, col);
    // The old cell loses the focus flag. If headers mark the focus, the header cells of its column
    // or row are redrawn, but only where that column or row changes.
    if (IsValid(previous)) {
        if (CGridCellBase* cell = GetCell(previous.row, previous.col))
            cell->SetState(cell->GetState() & ~GCS_FOCUSED);
        RedrawCell(previous);
        if (m_bMarkFocusHeaders) {
            if (previous.col != col)
                for (int r = 0; r < m_nHeaderRows; ++r)
                    RedrawCell(r, previous.col);
            if (previous.row != row)
                for (int c = 0; c < m_nHeaderColumns; ++c)
                    RedrawCell(previous.row, c);
        }
    }
    // The new cell gets the flag, with the same header redraws as the old one.
    if (IsValid(m_FocusCell)) {
        if (CGridCellBase* cell = GetCell(row, col))
            cell->SetState(cell->GetState() | GCS_FOCUSED);
        RedrawCell(m_FocusCell);
        if (m_bMarkFocusHeaders) {
            if (previous.col != col)
                for (int r = 0; r < m_nHeaderRows; ++r)
                    RedrawCell(r, col);
            if (previous.row != row)
                for (int c = 0; c < m_nHeaderColumns; ++c)
                    RedrawCell(row, c);
        }
    }
    return previous;
}

// ---- selection ------------------------------------------------------------------------------

void CGridCtrl::SelectCells(int minRow, int minCol, int maxRow, int maxCol, BOOL /*forceRepaint*/, BOOL select)
{
    // Any bound that is not negative and lies inside the headers moves to the first non-header
    // line; -1 stays and means no range.
    if (!m_bSelectEnabled)
        return;
    // Redraws are updates scheduled at once, forced or not.
    if (minRow >= 0 && minRow < m_nHeaderRows)
        minRow = m_nHeaderRows;
    if (maxRow >= 0 && maxRow < m_nHeaderRows)
        maxRow = m_nHeaderRows;
    if (minCol >= 0 && minCol < m_nHeaderColumns)
        minCol = m_nHeaderColumns;
    if (maxCol >= 0 && maxCol < m_nHeaderColumns)
        maxCol = m_nHeaderColumns;
    const CGridCellSpan span(minRow, minCol, maxRow, maxCol);
    const bool allBounds = minRow >= 0 && minCol >= 0 && maxRow >= 0 && maxCol >= 0;

    // Selecting replaces the selection: every selected cell is unselected first. Cells inside the
    // new span are not redrawn here but left to the loop below.
    if (select) {
        for (const CGridCellPos& pos : std::set<CGridCellPos>(m_Selection)) {
            if (!IsValid(pos)) {
                m_Selection.erase(pos);
                continue;
            }
            SetSelectedBit(pos.row, pos.col, false);
            if (!span.Contains(pos))
                RedrawCell(pos);
        }
        // Cells kept in m_PrevSelection are selected again on top of the new range, unless only
        // one row may be selected.
        if (!IsOneRowOnly() && allBounds)
            for (const CGridCellPos& pos : m_PrevSelection) {
                if (!IsValid(pos))
                    continue;
                SetSelectedBit(pos.row, pos.col, true);
                RedrawCell(pos);
            }
    }

    // Only cells whose state really changes are set and redrawn. With select FALSE, only this
    // range is unselected.
    if (allBounds && maxRow < m_nRowCount && maxCol < m_nColumnCount && minRow <= maxRow && minCol <= maxCol)
        for (int row = minRow; row <= maxRow; ++row)
            for (int col = minCol; col <= maxCol; ++col) {
                const bool selected = m_Selection.count(CGridCellPos(row, col)) != 0;
                if (selected == static_cast<bool>(select))
                    continue;
                SetSelectedBit(row, col, select);
                RedrawCell(row, col);
            }
}

void CGridCtrl::SelectAllCells()
{
    if (!m_bSelectEnabled)
        return;
    // The range runs from the first non-header cell to the last cell.
    SetSelectedRange(m_nHeaderRows, m_nHeaderColumns, m_nRowCount - 1, m_nColumnCount - 1, FALSE, TRUE);
}

// Whole columns over the non-header rows. For example, anchor column 2 and clicked column 5 select
// columns 2..5; in one-column mode only the clicked column is selected.
void CGridCtrl::SelectColumns(const CGridCellPos& cell, BOOL forceRepaint, BOOL select)
{
    if (!m_bSelectEnabled || !IsValid(cell) || cell.col < m_nHeaderColumns)
        return;
    if (m_bOneColumnOnly)
        SetSelectedRange(m_nHeaderRows, cell.col, m_nRowCount - 1, cell.col, forceRepaint, select);
    else
        SetSelectedRange(m_nHeaderRows, std::min(m_AnchorCell.col, cell.col), m_nRowCount - 1,
            std::max(m_AnchorCell.col, cell.col), forceRepaint, select);
}

// Whole rows over the non-header columns, from the anchor row to the clicked row, or only the
// clicked row in one-row mode.
void CGridCtrl::SelectRows(const CGridCellPos& cell, BOOL forceRepaint, BOOL select)
{
    if (!m_bSelectEnabled || !IsValid(cell) || cell.row < m_nHeaderRows)
        return;
    if (IsOneRowOnly())
        SetSelectedRange(cell.row, m_nHeaderColumns, cell.row, m_nColumnCount - 1, forceRepaint, select);
    else
        SetSelectedRange(std::min(m_AnchorCell.row, cell.row), m_nHeaderColumns, std::max(m_AnchorCell.row, cell.row),
            m_nColumnCount - 1, forceRepaint, select);
}

// Clicks on fixed cells are ignored. The range is the rectangle between the anchor and the clicked
// cell.
void CGridCtrl::SelectCellRange(const CGridCellPos& cell, BOOL forceRepaint, BOOL select)
{
    if (!m_bSelectEnabled || !IsValid(cell) || IsCellFixed(cell.row, cell.col))
        return;
    SetSelectedRange(std::min(m_AnchorCell.row, cell.row), std::min(m_AnchorCell.col, cell.col),
        std::max(m_AnchorCell.row, cell.row), std::max(m_AnchorCell.col, cell.col), forceRepaint, select);
}

// Chooses how a mouse selection grows from the current mouse state; states such as sizing select
// nothing.
void CGridCtrl::OnSelecting(const CGridCellPos& cell)
{
    if (!m_bSelectEnabled)
        return;
    switch (m_nMouseState) {
    case GRID_MOUSE_SELECT_ALL:
        SelectAllCells();
        break;
    case GRID_MOUSE_SELECT_COLUMNS:
        SelectColumns(cell, FALSE);
        break;
    case GRID_MOUSE_SELECT_ROWS:
        SelectRows(cell, FALSE);
        break;
    case GRID_MOUSE_SELECT_CELLS:
        SelectCellRange(cell, FALSE);
        break;
    default:
        break;
    }
}

CGridCellSpan CGridCtrl::GetSelectedCellRange() const
{
    CGridCellSpan span(m_nRowCount, m_nColumnCount, -1, -1);
    for (const CGridCellPos& pos : m_Selection) {
        if (!IsValid(pos))
            continue;
        span.minRow = std::min(span.minRow, pos.row);
        span.minCol = std::min(span.minCol, pos.col);
        span.maxRow = std::max(span.maxRow, pos.row);
        span.maxCol = std::max(span.maxCol, pos.col);
    }
    return span;
}
