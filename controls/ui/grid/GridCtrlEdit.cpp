// CGridCtrl in-place editing: starting an editor over a cell, taking its text back and going
// on to the next cell.

#include "controls/ui/grid/GridCtrl.h"

// ---- in-place editing -----------------------------------------------------------------------

void CGridCtrl::BeginCellEdit(int row, int col, QPoint point, GridEditStart first)
{
    m_Tip.Hide();
    if (!IsValid(row, col) || !CanEditCell(row, col))
        return;
    EnsureVisible(row, col);
    WinRect rect;
    if (!IsCellVisible(row, col) || !GetCellRect(row, col, rect))
        return;
    if (NotifyOwner(row, col, GN_BEGINEDIT) < 0)
        return;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return;
    if (!m_bToggleBits) {
        cell->Edit(row, col, rect, point, GRID_EDIT_ID, first);
        return;
    }
    // Toggle-bit mode flips a "1" or "0" cell in place; the owner hears of it either way.
    const QString text = cell->GetText();
    if (text.startsWith(QLatin1Char('1')))
        cell->SetText(QStringLiteral("0"));
    else if (text.startsWith(QLatin1Char('0')))
        cell->SetText(QStringLiteral("1"));
    Refresh();
    emit bitsToggled();
}

void CGridCtrl::FinishCellEdit(int row, int col, const QString& text)
{
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return;
    const QString old = cell->GetText();
    if (text != old) {
        cell->SetText(text);
        GRID_ITEM item;
        item.row = row;
        item.col = col;
        item.mask = GI_TEXT;
        item.strText = text;
        if (ValidateCellText(row, col, text) && NotifyOwner(row, col, GN_ENDEDIT, &item) >= 0) {
            SetModified(TRUE, row, col);
            RedrawCell(row, col);
        } else if (GetCell(row, col) == cell) {
            // The owner may have deleted the cell while it answered.
            cell->SetText(old);
        }
    }
    // The owner may have deleted the cell meanwhile.
    if (CGridCellBase* still = GetCell(row, col))
        still->OnEndEdit();
}

LRESULT CGridCtrl::OnInPlaceEditDone(GRID_EDIT_NOTIFY* notify)
{
    if (!notify)
        return 0;
    const GRID_ITEM& item = notify->item;
    // The cell moved or went while it was edited: its text has no place any more.
    const CGridCellBase* cell = GetCell(item.row, item.col);
    if (!cell || cell->GetEditor() != notify->hwndFrom)
        return 0;
    FinishCellEdit(item.row, item.col, item.strText);
    const UINT key = static_cast<UINT>(item.lParam);
    static const std::pair<UINT, int> keys[]
        = { { GRID_KEY_TAB, Qt::Key_Tab }, { GRID_KEY_PRIOR, Qt::Key_PageUp }, { GRID_KEY_NEXT, Qt::Key_PageDown },
              { GRID_KEY_END, Qt::Key_End }, { GRID_KEY_HOME, Qt::Key_Home }, { GRID_KEY_LEFT, Qt::Key_Left },
              { GRID_KEY_UP, Qt::Key_Up }, { GRID_KEY_RIGHT, Qt::Key_Right }, { GRID_KEY_DOWN, Qt::Key_Down } };
    for (const auto& [code, qtKey] : keys) {
        if (code != key)
            continue;
        // The modifiers stay with the key (Shift+Tab moves back); Ctrl only made the key leave.
        OnKeyDown(qtKey, notify->modifiers & Qt::ShiftModifier);
        BeginCellEdit(m_FocusCell.row, m_FocusCell.col, QPoint(-1, -1), GridEditStart::Key(key));
        break;
    }
    return 0;
}

BOOL CGridCtrl::ValidateCellText(int row, int col, const QString& text)
{
    if (CGridCellBase* cell = GetCell(row, col))
        return cell->ValidateEdit(text);
    return TRUE;
}

void CGridCtrl::EndFocusCellEdit()
{
    if (!IsValid(m_FocusCell))
        return;
    if (CGridCellBase* cell = GetCell(m_FocusCell.row, m_FocusCell.col))
        cell->EndEdit();
}

// ---- the list editor's pick -----------------------------------------------------------------

BOOL CGridCtrl::OnSelectionChanged(int)
{
    return TRUE;
}
