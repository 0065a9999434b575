// CGridCtrl keyboard: focus moves, Tab handling, typed and input-method characters that start
// an edit.

#include "controls/ui/grid/GridCtrl.h"

#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>

// ---- keyboard -------------------------------------------------------------------------------

bool CGridCtrl::focusNextPrevChild(bool next)
{
    // A grid that wants Tab keeps it: Tab and Backtab reach keyPressEvent.
    if (m_bWantTab)
        return false;
    // Without m_bWantTab, Tab moves the focus along Qt's normal chain.
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool CGridCtrl::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Returns false with no focus cell. The result reflects only navigation, F2 and Delete. A
    // Ctrl+C, V, X or A shortcut runs its command but still reports false.
    if (!IsValid(m_FocusCell))
        return false;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    // Backtab is either the Backtab key or Shift+Tab.
    const bool backtab = key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift);

    if (ctrl) {
        if (key == Qt::Key_Insert || key == Qt::Key_C)
            OnEditCopy();
        else if (key == Qt::Key_A)
            OnEditSelectAll();
        else if (key == Qt::Key_V)
            OnEditPaste();
        else if (key == Qt::Key_X)
            OnEditCut();
    } else if (shift && key == Qt::Key_Insert) {
        OnEditPaste();
    }

    CGridCellPos next = m_FocusCell;
    bool lineChange = false;
    bool handled = true;
    // GRID_SB_ENDSCROLL here means no line scroll was chosen.
    UINT lineScroll = GRID_SB_ENDSCROLL; // the one-line scroll towards a cell out of view
    int lineBar = GRID_SB_VERT;
    bool ctrlHome = false;
    bool ctrlEnd = false;
    if (key == Qt::Key_Left || backtab) {
        lineScroll = GRID_SB_LINELEFT;
        lineBar = GRID_SB_HORZ;
        // A negative result from VisibleColumn or VisibleRow is treated as none found. Backtab
        // from the first visible column wraps to the last visible column of the previous visible
        // row.
        const int col = VisibleColumn(next.col - 1, -1);
        if (col >= 0) {
            next.col = col;
        } else if (backtab) {
            const int row = VisibleRow(next.row - 1, -1);
            const int last = VisibleColumn(m_nColumnCount - 1, -1);
            if (row >= 0 && last >= 0) {
                next = CGridCellPos(row, last);
                lineChange = true;
            }
        }
    } else if (key == Qt::Key_Right || tab) {
        lineScroll = GRID_SB_LINERIGHT;
        lineBar = GRID_SB_HORZ;
        const int col = VisibleColumn(next.col + 1, 1);
        if (col >= 0) {
            next.col = col;
        } else if (tab) {
            const int row = VisibleRow(next.row + 1, 1);
            const int first = VisibleColumn(m_nHeaderColumns, 1);
            if (row >= 0 && first >= 0) {
                next = CGridCellPos(row, first);
                lineChange = true;
            }
        }
    } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int step = key == Qt::Key_Up ? -1 : 1;
        lineScroll = step < 0 ? GRID_SB_LINEUP : GRID_SB_LINEDOWN;
        const int row = VisibleRow(next.row + step, step);
        if (row >= 0)
            next.row = row;
    } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        const bool up = key == Qt::Key_PageUp;
        lineScroll = up ? GRID_SB_LINEUP : GRID_SB_LINEDOWN;
        // The focus moves as many rows as the page scroll moved the top row. Example: top row 10 →
        // 30 moves focus from 15 to 35, clamped to the last row. If nothing scrolled, the focus
        // jumps to the first non-header row or to the last row.
        const int before = GetTopleftNonFixedCell().row;
        OnVScroll(up ? GRID_SB_PAGEUP : GRID_SB_PAGEDOWN);
        const int moved = GetTopleftNonFixedCell().row - before;
        if (moved == 0)
            next.row = up ? m_nHeaderRows : m_nRowCount - 1;
        else
            next.row = std::clamp(next.row + moved, m_nHeaderRows, m_nRowCount - 1);
        // A hidden row is stepped over, in the key's direction first.
        if (GetRowHeight(next.row) == 0) {
            int row = VisibleRow(next.row, up ? -1 : 1);
            if (row < 0)
                row = VisibleRow(next.row, up ? 1 : -1);
            if (row >= 0)
                next.row = row;
        }
    } else if (key == Qt::Key_Home) {
        // Home goes to the first visible non-header column. With Ctrl it also goes to the first
        // visible non-header row and scrolls to the top.
        const int col = VisibleColumn(m_nHeaderColumns, 1);
        if (col >= 0)
            next.col = col;
        if (ctrl) {
            const int row = VisibleRow(m_nHeaderRows, 1);
            if (row >= 0)
                next.row = row;
            OnVScroll(GRID_SB_TOP);
            ctrlHome = true;
        }
        OnHScroll(GRID_SB_LEFT);
    } else if (key == Qt::Key_End) {
        // End goes to the last column with width, but never left of column m_nHeaderColumns, and
        // Ctrl does the same for rows.
        int col = m_nColumnCount - 1;
        while (col > m_nHeaderColumns && GetColumnWidth(col) == 0)
            --col;
        next.col = col;
        if (ctrl) {
            int row = m_nRowCount - 1;
            while (row > m_nHeaderRows && GetRowHeight(row) == 0)
                --row;
            next.row = row;
            OnVScroll(GRID_SB_BOTTOM);
            ctrlEnd = true;
        }
        OnHScroll(GRID_SB_RIGHT);
    } else if (key == Qt::Key_F2) {
        BeginCellEdit(m_FocusCell.row, m_FocusCell.col, QPoint(-1, -1), GridEditStart::Key(GRID_KEY_F2));
    } else if (key == Qt::Key_Delete) {
        ClearSelectedText();
    } else {
        handled = false;
    }

    if (!(next == m_FocusCell)) {
        // Outside a mouse operation, the move is run as a one-step keyboard selection between the
        // GN_SELCHANGING and GN_SELCHANGED notices. The mouse state is set for the step, so
        // OnSelecting selects cells or rows. Shift keeps the anchor so the selection grows, but
        // Tab always moves the anchor.
        if (m_nMouseState == GRID_MOUSE_NOTHING) {
            m_PrevSelection.clear();
            m_nMouseState = m_bRowMode ? GRID_MOUSE_SELECT_ROWS : GRID_MOUSE_SELECT_CELLS;
            if (!shift || tab)
                m_AnchorCell = next;
            NotifyOwner(next.row, next.col, GN_SELCHANGING);
            OnSelecting(next);
            NotifyOwner(next.row, next.col, GN_SELCHANGED);
            m_nMouseState = GRID_MOUSE_NOTHING;
        }
        SetFocusCell(next);
        if (!IsCellVisible(next)) {
            // A wrapped Tab or Backtab scrolls one line and puts the horizontal bar at the
            // matching end. Other moves scroll one line in the key's direction.
            if (lineChange) {
                OnVScroll(backtab ? GRID_SB_LINEUP : GRID_SB_LINEDOWN);
                SetScrollPos32(GRID_SB_HORZ, backtab ? m_nHorzRange : 0);
            } else if (lineScroll != GRID_SB_ENDSCROLL) {
                if (lineBar == GRID_SB_HORZ)
                    OnHScroll(lineScroll);
                else
                    OnVScroll(lineScroll);
            }
            EnsureVisible(next);
            viewport()->update();
        }
        EnsureVisible(next);
        // Ctrl+Home and Ctrl+End close their scrolls with GRID_SB_ENDSCROLL.
        if (ctrlHome) {
            OnVScroll(GRID_SB_ENDSCROLL);
            OnHScroll(GRID_SB_ENDSCROLL);
        } else if (ctrlEnd) {
            OnVScroll(GRID_SB_ENDSCROLL);
        }
    }
    return handled;
}

void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    m_Tip.Hide();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    // Alt combinations are the system's keys: default processing only.
    if (modifiers & Qt::AltModifier) {
        event->ignore();
        return;
    }
    if (!IsValid(m_FocusCell)) {
        event->ignore();
        return;
    }
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool handled = OnKeyDown(key, modifiers);
    // A wanted Tab stays in the grid even where the focus could not move.
    if (handled || (tab && m_bWantTab))
        event->accept();
    else
        event->ignore();

    // One event carries the key and its character: the character follows the key's steps.
    if (modifiers & Qt::ControlModifier)
        return;
    const bool inDialog = qobject_cast<QDialog*>(window()) != nullptr;
    std::optional<UINT> ch;
    // The key becomes a character code: Backspace 8, Return and Enter 13 outside a dialog, and Tab
    // 9 only when the grid does not want Tab. Otherwise it is the first printable character of the
    // text. Escape and Delete give none.
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        break;
    case Qt::Key_Backspace:
        ch = 8;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a dialog the default button takes Return, as the dialog did before the grid.
        if (!inDialog)
            ch = 13;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!m_bWantTab)
            ch = 9;
        break;
    default:
        if (const QString text = event->text(); !text.isEmpty() && text.at(0).isPrint())
            ch = text.at(0).unicode();
        break;
    }
    if (ch) {
        OnChar(GridEditStart::Char(*ch));
        // The character's event is accepted only when no mouse operation is running and it is not
        // a wanted Tab.
        if (m_nMouseState == GRID_MOUSE_NOTHING && !(*ch == 9 && m_bWantTab))
            event->accept();
    }
}

void CGridCtrl::OnChar(GridEditStart ch)
{
    // keyPressEvent passes no character while Control is held.
    if (m_nMouseState != GRID_MOUSE_NOTHING || ch.code == 27 || (ch.code == 9 && m_bWantTab))
        return;
    BeginCellEdit(m_FocusCell.row, m_FocusCell.col, QPoint(-1, -1), ch);
}

LRESULT CGridCtrl::OnImeChar(UINT ch)
{
    // The same filter as OnChar applies to input-method characters; the return value is always 0.
    if (m_nMouseState == GRID_MOUSE_NOTHING && ch != 27 && !(ch == 9 && m_bWantTab))
        BeginCellEdit(m_FocusCell.row, m_FocusCell.col, QPoint(-1, -1), GridEditStart::Char(ch));
    return 0;
}

void CGridCtrl::inputMethodEvent(QInputMethodEvent* event)
{
    // Only the committed string is used, not the pre-edit text. Each committed character is passed
    // to OnImeChar in order.
    const QString text = event->commitString();
    for (const QChar c : text)
        OnImeChar(c.unicode());
    event->accept();
}
