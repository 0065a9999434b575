// CGridCtrl's items: each cell's text, state, data word, image, format, colours and font,
// and the modified marks.

#include "controls/ui/grid/GridCtrl.h"

#include "platform/Resources.h"

#include <cstdarg>

// ---- items ----------------------------------------------------------------------------------

BOOL CGridCtrl::SetItem(const GRID_ITEM* item)
{
    // Refused in owner-data mode. The cell is marked modified before the masked fields are
    // applied. Because of that order, a GI_STATE value replaces the whole state, including the
    // GCS_MODIFIED bit just set. The state goes through SetItemState so m_Selection follows the
    // GCS_SELECTED bit.
    if (!item || m_bOwnerData)
        return FALSE;
    CGridCellBase* cell = GetCell(item->row, item->col);
    if (!cell)
        return FALSE;

    SetModified(TRUE, item->row, item->col);
    if (item->mask & GI_TEXT)
        cell->SetText(item->strText);
    if (item->mask & GI_DATA)
        cell->SetData(item->lParam);
    if (item->mask & GI_IMAGE)
        cell->SetImage(item->iImage);
    if (item->mask & GI_STATE)
        SetItemState(item->row, item->col, item->nState);
    if (item->mask & GI_FORMAT)
        cell->SetFormat(item->nFormat);
    if (item->mask & GI_BKCOLOUR)
        cell->SetBackColour(item->crBkClr);
    if (item->mask & GI_FGCOLOUR)
        cell->SetTextColour(item->crFgClr);
    if (item->mask & GI_FONT)
        cell->SetFont(&item->lfFont);
    if (item->mask & GI_MARGIN)
        cell->SetMargin(item->nMargin);
    return TRUE;
}

BOOL CGridCtrl::GetItem(GRID_ITEM* item)
{
    if (!item)
        return FALSE;
    // Only the fields named in the mask are filled; the others keep what the caller put there.
    // Unlike SetItem, this is not refused in owner-data mode.
    const CGridCellBase* cell = GetCell(item->row, item->col);
    if (!cell)
        return FALSE;
    if (item->mask & GI_TEXT)
        item->strText = cell->GetText();
    if (item->mask & GI_DATA)
        item->lParam = cell->GetData();
    if (item->mask & GI_IMAGE)
        item->iImage = cell->GetImage();
    if (item->mask & GI_STATE)
        item->nState = cell->GetState();
    if (item->mask & GI_FORMAT)
        item->nFormat = cell->GetFormat();
    if (item->mask & GI_BKCOLOUR)
        item->crBkClr = cell->GetBackColour();
    if (item->mask & GI_FGCOLOUR)
        item->crFgClr = cell->GetTextColour();
    if (item->mask & GI_FONT) {
        // When the cell has no font of its own, lfFont is left unchanged.
        if (const LogFont* font = cell->GetFont())
            item->lfFont = *font;
    }
    if (item->mask & GI_MARGIN)
        item->nMargin = cell->GetMargin();
    return TRUE;
}

BOOL CGridCtrl::SetItemText(int row, int col, const QString& text)
{
    if (m_bOwnerData)
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    // Text changes mark the cell modified but do not redraw it.
    cell->SetText(text);
    SetModified(TRUE, row, col);
    return TRUE;
}

QString CGridCtrl::GetItemText(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetText() : QString();
}

BOOL CGridCtrl::SetItemState(int row, int col, UINT state)
{
    if (!IsValid(row, col))
        return FALSE;
    // In owner-data mode there are no cell objects, so only m_Selection changes. Otherwise a
    // missing cell refuses the call. Example: GCS_SELECTED|GCS_READONLY adds (row, col) to
    // m_Selection and stores the whole value as the cell's state.
    CGridCellBase* cell = m_bOwnerData ? nullptr : GetCell(row, col);
    if (!m_bOwnerData && !cell)
        return FALSE;
    const CGridCellPos pos(row, col);
    if (state & GCS_SELECTED)
        m_Selection.insert(pos);
    else
        m_Selection.erase(pos);
    if (cell)
        cell->SetState(state);
    return TRUE;
}

UINT CGridCtrl::GetItemState(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetState() : 0;
}

BOOL CGridCtrl::IsCellSelected(int row, int col) const
{
    // With selection disabled this is always FALSE. Owner-data grids answer from m_Selection, and
    // other grids from the cell's own flag.
    if (!m_bSelectEnabled)
        return FALSE;
    if (m_bOwnerData)
        return m_Selection.count(CGridCellPos(row, col)) ? TRUE : FALSE;
    const CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsSelected() ? TRUE : FALSE;
}

BOOL CGridCtrl::CanEditCell(int row, int col) const
{
    // Editable means editing is enabled, the cell exists and GCS_READONLY is clear.
    if (!m_bEditEnabled)
        return FALSE;
    const CGridCellBase* cell = GetCell(row, col);
    return cell && !(cell->GetState() & GCS_READONLY) ? TRUE : FALSE;
}

void CGridCtrl::SetModified(BOOL modified, int row, int col)
{
    // A change in the sorted column, or a call with col -1, clears m_nSortedColumn.
    if (col == -1 || col == m_nSortedColumn)
        m_nSortedColumn = -1;
    // A negative row or column sets the grid-wide flag, so (5, -1) is grid-wide too. A single
    // cell's mark can set m_bChanged but never clear it.
    if (row < 0 || col < 0) {
        m_bChanged = modified;
    } else if (CGridCellBase* cell = GetCell(row, col)) {
        if (modified) {
            cell->SetState(cell->GetState() | GCS_MODIFIED);
            m_bChanged = TRUE;
        } else {
            cell->SetState(cell->GetState() & ~GCS_MODIFIED);
        }
    }
    // When the grid-wide flag ends up FALSE, every cell loses GCS_MODIFIED. Example:
    // SetModified(FALSE, -1, -1) clears all marks at once.
    if (!m_bChanged && !m_bOwnerData)
        for (auto& cells : m_Rows)
            for (auto& cell : cells)
                if (cell)
                    cell->SetState(cell->GetState() & ~GCS_MODIFIED);
}

BOOL CGridCtrl::GetModified(int row, int col) const
{
    // A negative row or column asks for the grid-wide flag instead of a cell's.
    if (row < 0 || col < 0)
        return m_bChanged;
    const CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsModified() ? TRUE : FALSE;
}

// ---- items ----------------------------------------------------------------------------------

BOOL CGridCtrl::SetItemTextFmt(int row, int col, const char* format, ...)
{
    if (!format)
        return FALSE;
    va_list args;
    va_start(args, format);
    // The variadic arguments are formatted printf-style by QString::vasprintf, bracketed by
    // va_start and va_end.
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    return SetItemText(row, col, text);
}

BOOL CGridCtrl::SetItemTextFmtID(int row, int col, UINT id, ...)
{
    // The format string is the STRING resource with this id. Without it the call fails and nothing
    // is formatted.
    const std::optional<QByteArray> format = platform::LoadResource("STRING", static_cast<int>(id));
    if (!format)
        return FALSE;
    const QByteArray text = *format; // keeps the terminating zero of constData()
    va_list args;
    va_start(args, id);
    // vasprintf reads the format as a UTF-8, zero-terminated byte string.
    const QString result = QString::vasprintf(text.constData(), args);
    va_end(args);
    return SetItemText(row, col, result);
}

BOOL CGridCtrl::SetItemData(int row, int col, qintptr data)
{
    if (m_bOwnerData)
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    // Data and image changes mark the cell modified. The format, colour and font setters below do
    // not.
    cell->SetData(data);
    SetModified(TRUE, row, col);
    return TRUE;
}

qintptr CGridCtrl::GetItemData(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetData() : 0;
}

BOOL CGridCtrl::SetItemImage(int row, int col, int image)
{
    if (m_bOwnerData)
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetImage(image);
    SetModified(TRUE, row, col);
    return TRUE;
}

int CGridCtrl::GetItemImage(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    // Missing cells read as data 0, image -1, format 0 and colour 0.
    return cell ? cell->GetImage() : -1;
}

BOOL CGridCtrl::SetItemFormat(int row, int col, UINT format)
{
    // Format, colours and fonts are refused in owner-data mode, as well as for a missing cell.
    CGridCellBase* cell = m_bOwnerData ? nullptr : GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetFormat(format);
    return TRUE;
}

UINT CGridCtrl::GetItemFormat(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetFormat() : 0;
}

BOOL CGridCtrl::SetItemBkColour(int row, int col, COLORREF colour)
{
    CGridCellBase* cell = m_bOwnerData ? nullptr : GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetBackColour(colour);
    return TRUE;
}

COLORREF CGridCtrl::GetItemBkColour(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetBackColour() : 0;
}

BOOL CGridCtrl::SetItemFgColour(int row, int col, COLORREF colour)
{
    CGridCellBase* cell = m_bOwnerData ? nullptr : GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetTextColour(colour);
    return TRUE;
}

COLORREF CGridCtrl::GetItemFgColour(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetTextColour() : 0;
}

BOOL CGridCtrl::SetItemFont(int row, int col, const LogFont* font)
{
    CGridCellBase* cell = m_bOwnerData ? nullptr : GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetFont(font);
    return TRUE;
}

const LogFont* CGridCtrl::GetItemFont(int row, int col) const
{
    if (const CGridCellBase* cell = GetCell(row, col))
        return cell->GetFont();
    // Without a cell, the font comes from the default cell for the cell's kind: header row, header
    // column, both or neither.
    return DefaultCellFor(row >= 0 && row < m_nHeaderRows, col >= 0 && col < m_nHeaderColumns)->GetFont();
}

BOOL CGridCtrl::IsItemEditing(int row, int col) const
{
    const CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsEditing() ? TRUE : FALSE;
}

QSize CGridCtrl::GetTextExtent(int row, int col, const QString& text)
{
    CGridCellBase* cell = GetCell(row, col);
    // A missing cell measures as a 0×0 size.
    return cell ? cell->GetTextExtent(text) : QSize(0, 0);
}
