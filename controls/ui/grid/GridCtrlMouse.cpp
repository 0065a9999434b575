// CGridCtrl mouse: presses, moves, releases, double clicks and the wheel, the dividers, the
// cursor shape, the capture and the title tips.

#include "controls/ui/grid/GridCtrl.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cstdlib>

// ---- focus, capture and title tips ----------------------------------------------------------

void CGridCtrl::focusOutEvent(QFocusEvent* event)
{
    // Losing focus is handled like losing the capture, so the auto-scroll timer stops and a drag
    // in progress ends.
    QAbstractScrollArea::focusOutEvent(event);
    OnCaptureChanged();
}

void CGridCtrl::OnCaptureChanged()
{
    // Only the dragging state is reset here; sizing and selecting states keep their value until
    // the next release or move.
    KillTimer(513);
    m_nScrollTimer = 0;
    if (m_nMouseState == GRID_MOUSE_DRAGGING)
        m_nMouseState = GRID_MOUSE_NOTHING;
}

void CGridCtrl::TitleTipHide(QPoint point)
{
    // The point is relative to the viewport, so it is mapped to global and then to the tip's own
    // coordinates before testing HoverRect; the tip stays while the mouse is still inside that
    // area.
    if (m_Tip.isVisible() && !m_Tip.HoverRect().contains(m_Tip.mapFromGlobal(viewport()->mapToGlobal(point))))
        m_Tip.Hide();
}

void CGridCtrl::TitleTipShow(QPoint point)
{
    // Nothing is shown while tips are off or while a tip is already up, so moving inside one cell
    // does not re-show it.
    if (!m_bShowTips || m_Tip.isVisible())
        return;
    const CGridCellPos pos = GetCellFromPt(point, TRUE);
    if (!IsValid(pos))
        return;
    CGridCellBase* cell = GetCell(pos.row, pos.col);
    // No tip is shown for a null cell or for a cell that is being edited.
    if (!cell || cell->IsEditing())
        return;
    const QString tip = cell->GetTipText();
    WinRect cellRect;
    // Both conditions are needed: non-empty tip text, and a rectangle for the cell; GetCellRect
    // can fail, and the tip is then skipped.
    if (tip.isEmpty() || !GetCellRect(pos, cellRect))
        return;
    // The cell works out where its tip goes from its own on-screen rectangle.
    const WinRect tipRect = cell->GetTipRect(cellRect);
    m_Tip.Show(tipRect, tip, 0, &cellRect, cell->GetFont(), m_crTipText, m_crTipBack);
}

// ---- mouse ----------------------------------------------------------------------------------

QPoint CGridCtrl::GetPointInCell(int row, int col, QPoint point)
{
    QPoint origin;
    // Returns the offset from the cell's top-left corner, or (0,0) when the cell has no origin;
    // for example, origin (100,40) and point (130,52) give (30,12).
    if (!GetCellOrigin(row, col, &origin))
        return QPoint(0, 0);
    return point - origin;
}

int CGridCtrl::HoverMode(QPoint point)
{
    // Column borders are tested before row borders, so where both meet, column resizing wins; each
    // test runs only when that kind of resizing is enabled.
    if (m_bColumnResizable && IsOverColumnBorder(point))
        return GRID_MOUSE_OVER_COLUMN_DIVIDER;
    if (m_bRowResizable && IsOverRowBorder(point))
        return GRID_MOUSE_OVER_ROW_DIVIDER;
    return GRID_MOUSE_NOTHING;
}

void CGridCtrl::MoveTrackingBand(int position)
{
    // The band is painted by paintEvent: the old strip and the new one are repainted.
    const bool vertical = m_nMouseState == GRID_MOUSE_SIZING_COLUMN;
    const QRect client = viewport()->rect();
    // Each strip is two pixels wide, from at-1 to at; it is a vertical strip only while a column
    // is being sized.
    const auto strip
        = [&](int at) { return vertical ? QRect(at - 1, 0, 2, client.height()) : QRect(0, at - 1, client.width(), 2); };
    // A negative position means there is no band, so MoveTrackingBand(-1) only repaints the old
    // strip away.
    if (m_nTrackPos >= 0)
        viewport()->update(strip(m_nTrackPos));
    m_nTrackPos = position;
    if (m_nTrackPos >= 0)
        viewport()->update(strip(m_nTrackPos));
}

void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    // A press with any button hides the tip, but only the left button goes on to OnLButtonDown;
    // the event is accepted so it does not reach the parent.
    m_Tip.Hide();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->modifiers(), event->position().toPoint());
    event->accept();
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // All held buttons are passed on; OnMouseMove checks the left button itself.
    OnMouseMove(event->buttons(), event->position().toPoint());
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The right button acts on release; its press is ignored apart from hiding the tip.
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(event->position().toPoint());
    event->accept();
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not the base class: it would run mousePressEvent, and the first press already came.
    m_Tip.Hide();
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(event->position().toPoint());
    event->accept();
}

void CGridCtrl::wheelEvent(QWheelEvent* event)
{
    // Only the vertical angle delta is used; 120 units make one standard wheel notch.
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

void CGridCtrl::OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point)
{
    // m_ptLeftDown is kept for the drag threshold in OnMouseMove and for the unmoved-release check
    // in OnLButtonUp; a press outside every cell stops after this bookkeeping.
    setFocus(Qt::MouseFocusReason);
    m_bLeftDown = TRUE;
    m_ptLeftDown = point;
    m_ptLastMouse = point;
    m_LeftDownCell = GetCellFromPt(point, TRUE);
    if (!IsValid(m_LeftDownCell))
        return;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    // Without Shift the anchor moves to the pressed cell; with Shift an existing anchor is kept,
    // and the focus cell is used if there is none.
    if (!shift)
        m_AnchorCell = m_LeftDownCell;
    else if (!IsValid(m_AnchorCell))
        m_AnchorCell = m_FocusCell;

    // Any edit in progress ends before the pressed cell receives OnClickDown.
    EndFocusCellEdit();
    if (CGridCellBase* cell = GetCell(m_LeftDownCell.row, m_LeftDownCell.col))
        cell->OnClickDown(GetPointInCell(m_LeftDownCell.row, m_LeftDownCell.col, point));
    WinRect textRect;
    const bool onText
        = GetCellTextRect(m_LeftDownCell.row, m_LeftDownCell.col, textRect) && textRect.Contains(point.x(), point.y());

    // A plain click on the text of the already focused editable cell only arms an edit; it starts
    // on release unless the mouse first moves past the drag distance.
    if (m_LeftDownCell == m_FocusCell && !ctrl && onText && IsCellEditable(m_LeftDownCell)) {
        m_nMouseState = GRID_MOUSE_PREPARE_EDIT;
        return;
    }
    // A press inside the selection moves focus there; with Ctrl the row or cell range goes to
    // SelectRows or SelectCellRange and the press ends with no tracking.
    if (IsCellSelected(m_LeftDownCell)) {
        SetFocusCell(m_LeftDownCell);
        if (ctrl) {
            if (m_bRowMode)
                SelectRows(m_LeftDownCell);
            else
                SelectCellRange(m_LeftDownCell);
            return;
        }
        if (m_bDragEnabled)
            m_nMouseState = GRID_MOUSE_PREPARE_DRAG;
    } else if (m_nMouseState != GRID_MOUSE_OVER_COLUMN_DIVIDER && m_nMouseState != GRID_MOUSE_OVER_ROW_DIVIDER) {
        if (IsCellFixed(m_LeftDownCell.row, m_LeftDownCell.col))
            SetFocusCell(-1, -1);
        else
            SetFocusCell(m_LeftDownCell);
    }

    // Qt's implicit grab during a press stands for the capture.
    if (m_nMouseState == GRID_MOUSE_NOTHING) {
        // The state can still be nothing when no move came over the divider before the press, so
        // the hover test is made again here.
        m_nMouseState = HoverMode(point);
        OnSetCursor();
    }

    const WinRect client = GetClientRect();
    if (m_nMouseState == GRID_MOUSE_OVER_COLUMN_DIVIDER) {
        m_nMouseState = GRID_MOUSE_SIZING_COLUMN;
        const int last = m_nColumnCount - 1;
        bool lastRule = false;
        WinRect visible;
        GetVisibleNonFixedCellRange(&visible);
        // A last column narrower than the grip, with the press near the right edge of the visible
        // range, is taken as the target so it can still be widened; lastRule skips the
        // left-neighbour step.
        if (GetColumnWidth(last) < m_nBorderGrip && std::abs(point.x() - visible.right) < m_nBorderGrip) {
            m_LeftDownCell.col = last;
            lastRule = true;
        }
        QPoint start;
        if (!GetCellOrigin(m_LeftDownCell, &start)) {
            m_nMouseState = GRID_MOUSE_NOTHING;
            return;
        }
        // Near a cell's left edge the divider is its left neighbour's.
        int col = m_LeftDownCell.col;
        // For example, with a grip of 3 and the cell starting at x=200, a press at x=201 (offset 1
        // < 3) sizes the column to the left.
        if (!lastRule && point.x() - start.x() < m_nBorderGrip)
            --col;
        // Unless zero-width picking is on, hidden columns are skipped so the nearest visible
        // column on the left is sized.
        if (!m_bZeroWidthPick)
            while (col >= 0 && GetColumnWidth(col) == 0)
                --col;
        if (col < 0) {
            m_nMouseState = GRID_MOUSE_NOTHING;
            return;
        }
        m_LeftDownCell.col = col;
        GetCellOrigin(m_LeftDownCell, &start);
        // The band may run from one pixel right of the column's left edge to one scrollable client
        // width beyond it; origin 150, client 800 and fixed 100 give 151 to 851.
        m_nTrackMin = start.x() + 1;
        m_nTrackMax = start.x() + client.Width() - GetFixedColumnWidth() + 1;
        MoveTrackingBand(std::clamp(point.x(), m_nTrackMin, m_nTrackMax));
        return;
    }
    if (m_nMouseState == GRID_MOUSE_OVER_ROW_DIVIDER) {
        m_nMouseState = GRID_MOUSE_SIZING_ROW;
        const int last = m_nRowCount - 1;
        bool lastRule = false;
        WinRect visible;
        GetVisibleNonFixedCellRange(&visible);
        // Rows follow the same rules as columns: a thin last row near the bottom of the visible
        // range, the upper neighbour near a top edge, and the skipping of zero heights.
        if (GetRowHeight(last) < m_nBorderGrip && std::abs(point.y() - visible.bottom) < m_nBorderGrip) {
            m_LeftDownCell.row = last;
            lastRule = true;
        }
        QPoint start;
        if (!GetCellOrigin(m_LeftDownCell, &start)) {
            m_nMouseState = GRID_MOUSE_NOTHING;
            return;
        }
        int row = m_LeftDownCell.row;
        if (!lastRule && point.y() - start.y() < m_nBorderGrip)
            --row;
        if (!m_bZeroHeightPick)
            while (row >= 0 && GetRowHeight(row) == 0)
                --row;
        if (row < 0) {
            m_nMouseState = GRID_MOUSE_NOTHING;
            return;
        }
        m_LeftDownCell.row = row;
        GetCellOrigin(m_LeftDownCell, &start);
        m_nTrackMin = start.y() + 1;
        m_nTrackMax = start.y() + client.Height() - GetFixedRowHeight() + 1;
        MoveTrackingBand(std::clamp(point.y(), m_nTrackMin, m_nTrackMax));
        return;
    }

    // A press inside the selection that may become a drag leaves the selection as it is until
    // release.
    if (m_nMouseState != GRID_MOUSE_PREPARE_DRAG) {
        NotifyOwner(m_LeftDownCell.row, m_LeftDownCell.col, GN_SELCHANGING);
        // With Ctrl the current selection is saved in m_PrevSelection; without Ctrl that saved
        // copy is empty.
        m_PrevSelection.clear();
        if (ctrl)
            m_PrevSelection = m_Selection;
        // Header rows are tested first, so a corner cell that is in both a header row and a header
        // column counts as a row-header click.
        if (m_LeftDownCell.row < m_nHeaderRows) {
            OnHeaderRowClick(m_LeftDownCell);
        } else if (m_LeftDownCell.col < m_nHeaderColumns) {
            OnHeaderColumnClick(m_LeftDownCell);
        } else {
            m_nMouseState = m_bRowMode ? GRID_MOUSE_SELECT_ROWS : GRID_MOUSE_SELECT_CELLS;
            OnSelecting(m_LeftDownCell);
            // Only a selection in the body starts the scroll timer; release and capture loss stop
            // it.
            m_nScrollTimer = GRID_SCROLL_TIMER;
            SetTimer(GRID_SCROLL_TIMER, static_cast<UINT>(m_nScrollTimerMs));
        }
    }
    m_ptLastMouse = point;
}

void CGridCtrl::OnMouseMove(Qt::MouseButtons buttons, QPoint point)
{
    // The tip is hidden first whenever the mouse has left its hover area.
    TitleTipHide(point);
    // Both parts are needed: a press seen by this control and the button still held, so a press
    // that began elsewhere does not select.
    const bool leftDown = m_bLeftDown && (buttons & Qt::LeftButton);
    const WinRect client = GetClientRect();
    // Outside the client area there is no hover or tracking except while dragging; only the point
    // is recorded.
    if (m_nMouseState != GRID_MOUSE_DRAGGING && !client.Contains(point.x(), point.y())) {
        // The auto-scroll timer still needs to know where the mouse went.
        m_ptLastMouse = point;
        return;
    }

    // With no left button, or with nothing in progress, the move is a hover: the state follows the
    // divider under the mouse and the cursor is refreshed, every time while off a divider so the
    // cursor can follow each cell.
    if (!leftDown || m_nMouseState == GRID_MOUSE_NOTHING) {
        const int mode = HoverMode(point);
        if (mode != m_nMouseState || mode == GRID_MOUSE_NOTHING) {
            m_nMouseState = mode;
            m_ptLastMouse = point;
            OnSetCursor();
        }
        // Cell hover and title tips happen only away from dividers.
        if (m_nMouseState == GRID_MOUSE_NOTHING) {
            const CGridCellPos pos = GetCellFromPt(point, TRUE);
            if (CGridCellBase* cell = IsValid(pos) ? GetCell(pos.row, pos.col) : nullptr)
                cell->OnHover();
            TitleTipShow(point);
        }
        m_ptLastMouse = point;
        return;
    }

    // When the press was outside every cell, moves only record the point.
    if (IsValid(m_LeftDownCell)) {
        switch (m_nMouseState) {
        case GRID_MOUSE_SELECT_COLUMNS:
        case GRID_MOUSE_SELECT_ROWS:
        case GRID_MOUSE_SELECT_CELLS: {
            const CGridCellPos pos = GetCellFromPt(point, TRUE);
            if (!IsValid(pos)) {
                m_ptLastMouse = point;
                return;
            }
            // Work is done only on entering a cell other than the focus cell; in cell selection,
            // fixed cells extend the selection without taking focus.
            if (!(pos == m_FocusCell)) {
                OnSelecting(pos);
                if (!IsCellFixed(pos.row, pos.col) || m_nMouseState != GRID_MOUSE_SELECT_CELLS)
                    SetFocusCell(pos);
            }
            break;
        }
        case GRID_MOUSE_SIZING_ROW:
            // The band stays within the track range set at the press.
            MoveTrackingBand(std::clamp(point.y(), m_nTrackMin, m_nTrackMax));
            break;
        case GRID_MOUSE_SIZING_COLUMN:
            MoveTrackingBand(std::clamp(point.x(), m_nTrackMin, m_nTrackMax));
            break;
        case GRID_MOUSE_PREPARE_EDIT:
        case GRID_MOUSE_PREPARE_DRAG:
            // A click with a little jitter is still a click.
            if ((point - m_ptLeftDown).manhattanLength() >= QApplication::startDragDistance()) {
                m_nMouseState = GRID_MOUSE_PREPARE_DRAG;
                OnBeginDrag();
            }
            break;
        default:
            break;
        }
    }
    m_ptLastMouse = point;
}

void CGridCtrl::OnLButtonUp(QPoint point)
{
    // The left-down flag and the scroll timer end before the state is acted on.
    m_bLeftDown = FALSE;
    KillTimer(GRID_SCROLL_TIMER);
    m_nScrollTimer = 0;

    switch (m_nMouseState) {
    case GRID_MOUSE_PREPARE_EDIT:
        // The armed edit starts in the focus cell, marked as started by the mouse.
        BeginCellEdit(m_FocusCell.row, m_FocusCell.col, point, GridEditStart::Key(GRID_KEY_MOUSE));
        break;
    case GRID_MOUSE_PREPARE_DRAG: {
        // A press inside the selection that never became a drag acts as a plain click: OnClick,
        // GN_CLICK, GN_SELCHANGING, the selection reset, then GN_SELCHANGED.
        if (CGridCellBase* cell = IsValid(m_FocusCell) ? GetCell(m_FocusCell.row, m_FocusCell.col) : nullptr)
            cell->OnClick(GetPointInCell(m_FocusCell.row, m_FocusCell.col, point));
        NotifyOwner(m_LeftDownCell.row, m_LeftDownCell.col, GN_CLICK);
        NotifyOwner(m_LeftDownCell.row, m_LeftDownCell.col, GN_SELCHANGING);
        ResetSelectedRange();
        NotifyOwner(m_FocusCell.row, m_FocusCell.col, GN_SELCHANGED);
        break;
    }
    case GRID_MOUSE_SIZING_COLUMN:
    case GRID_MOUSE_SIZING_ROW: {
        const bool column = m_nMouseState == GRID_MOUSE_SIZING_COLUMN;
        // The band is erased first, whether or not a size is applied.
        MoveTrackingBand(-1);
        QPoint start;
        // Nothing is resized when the release is at the press point or at (0,0).
        if (!(point == m_ptLeftDown) && !point.isNull() && GetCellOrigin(m_LeftDownCell, &start)) {
            // The point as far as the band lets it go.
            const int at = std::clamp(column ? point.x() : point.y(), m_nTrackMin, m_nTrackMax);
            const bool canVanish = column ? m_bColumnCanVanish : m_bRowCanVanish;
            // The size is the clamped band position minus the origin, and at least 1 unless
            // vanishing is allowed; origin 150 and a release at 230 give 80, and a release at 140
            // clamps to 151, giving 1.
            const int size = std::max(at - (column ? start.x() : start.y()), canVanish ? 0 : 1);
            if (column)
                SetColumnWidth(m_LeftDownCell.col, size);
            else
                SetRowHeight(m_LeftDownCell.row, size);
            // Sizes changed, so the scroll ranges and the whole view are refreshed.
            UpdateScrollBars();
            viewport()->update();
        }
        break;
    }
    default:
        // Selections and header clicks end here: GN_SELCHANGED first, then the cell's OnClick and
        // GN_CLICK.
        NotifyOwner(m_FocusCell.row, m_FocusCell.col, GN_SELCHANGED);
        if (CGridCellBase* cell = IsValid(m_FocusCell) ? GetCell(m_FocusCell.row, m_FocusCell.col) : nullptr)
            cell->OnClick(GetPointInCell(m_FocusCell.row, m_FocusCell.col, point));
        NotifyOwner(m_LeftDownCell.row, m_LeftDownCell.col, GN_CLICK);
        break;
    }
    // Every path returns to the idle state with an arrow cursor.
    m_nMouseState = GRID_MOUSE_NOTHING;
    viewport()->setCursor(Qt::ArrowCursor);
    if (IsValid(m_LeftDownCell)) {
        const int id = GetDlgCtrlID();
        // The queued call makes cellReleased reach its slots only after this handler has returned;
        // it is sent only for presses on a cell.
        QMetaObject::invokeMethod(
            this, [this, id] { emit cellReleased(id); }, Qt::QueuedConnection);
    }
}

void CGridCtrl::OnLButtonDblClk(QPoint point)
{
    // Double clicks outside every cell are ignored.
    const CGridCellPos pos = GetCellFromPt(point, TRUE);
    if (!IsValid(pos))
        return;
    // The release left mode 0; the divider under the point counts as hovered again.
    if (m_nMouseState == GRID_MOUSE_NOTHING)
        m_nMouseState = HoverMode(point);
    QPoint start;
    if (m_nMouseState == GRID_MOUSE_OVER_COLUMN_DIVIDER) {
        if (!GetCellOrigin(pos, &start))
            return;
        int col = pos.col;
        // The divider is chosen as on a press, but with no last-column rule, and zero widths are
        // always skipped.
        if (point.x() - start.x() < m_nBorderGrip)
            --col;
        while (col >= 0 && GetColumnWidth(col) == 0)
            --col;
        if (col < 0)
            return;
        // A double click on a column divider fits that column using m_nFitStyle.
        AutoSizeColumn(col, static_cast<UINT>(m_nFitStyle));
        viewport()->update();
    } else if (m_nMouseState == GRID_MOUSE_OVER_ROW_DIVIDER) {
        if (!GetCellOrigin(pos, &start))
            return;
        int row = pos.row;
        if (point.y() - start.y() < m_nBorderGrip)
            --row;
        while (row >= 0 && GetRowHeight(row) == 0)
            --row;
        if (row < 0)
            return;
        AutoSizeRow(row);
        viewport()->update();
    } else if (m_nMouseState == GRID_MOUSE_NOTHING) {
        WinRect textRect;
        // Editing starts only on the text of a non-fixed cell, but the cell's OnDoubleClick and
        // GN_DBLCLK happen either way.
        if (!IsCellFixed(pos.row, pos.col) && GetCellTextRect(pos.row, pos.col, textRect)
            && textRect.Contains(point.x(), point.y()))
            BeginCellEdit(pos.row, pos.col, point, GridEditStart::Key(GRID_KEY_MOUSE));
        if (CGridCellBase* cell = GetCell(pos.row, pos.col))
            cell->OnDoubleClick(GetPointInCell(pos.row, pos.col, point));
        NotifyOwner(pos.row, pos.col, GN_DBLCLK);
    }
}

void CGridCtrl::OnRButtonUp(QPoint point)
{
    // Any edit ends first; a right click outside every cell notifies with (-1,-1).
    EndFocusCellEdit();
    const CGridCellPos pos = GetCellFromPt(point, TRUE);
    if (!IsValid(pos)) {
        NotifyOwner(-1, -1, GN_RCLICK);
        return;
    }
    SetFocusCell(-1, -1);
    // Header positions are moved into the body; with one header row and one header column, a click
    // on (0,3) focuses (1,3).
    const CGridCellPos focus(std::max(pos.row, m_nHeaderRows), std::max(pos.col, m_nHeaderColumns));
    SetFocusCell(focus);
    if (CGridCellBase* cell = GetCell(focus.row, focus.col))
        cell->OnRightClick(GetPointInCell(focus.row, focus.col, point));
    NotifyOwner(focus.row, focus.col, GN_RCLICK);
}

void CGridCtrl::OnMouseWheel(int delta)
{
    // Deltas finer than a notch add up until they make a whole line or page.
    const int perNotch = m_nWheelLines == -1 ? 1 : m_nWheelLines;
    m_nWheelRemainder += delta * perNotch;
    // Integer division truncates toward zero and the remainder keeps its sign; with 3 lines a
    // delta of 40 gives 120, so one step and remainder 0, and with 1 line a delta of -200 gives
    // one step down and remainder -80.
    const int steps = m_nWheelRemainder / 120;
    m_nWheelRemainder -= steps * 120;
    const bool pages = m_nWheelLines == -1;
    // A positive step count scrolls up; zero steps run no loop.
    const UINT code
        = steps > 0 ? (pages ? GRID_SB_PAGEUP : GRID_SB_LINEUP) : (pages ? GRID_SB_PAGEDOWN : GRID_SB_LINEDOWN);
    for (int i = 0; i < std::abs(steps); ++i)
        OnVScroll(code);
}

bool CGridCtrl::viewportEvent(QEvent* event)
{
    // Leaving for the tip over a cell keeps it.
    if (event->type() == QEvent::Leave && m_Tip.isVisible()
        && !m_Tip.HoverRect().contains(m_Tip.mapFromGlobal(QCursor::pos())))
        m_Tip.Hide();
    // All events still reach the base class after the tip check.
    return QAbstractScrollArea::viewportEvent(event);
}

BOOL CGridCtrl::OnSetCursor()
{
    // Dividers show resize cursors; while sizing or dragging the cursor is left unchanged.
    switch (m_nMouseState) {
    case GRID_MOUSE_OVER_ROW_DIVIDER:
        viewport()->setCursor(Qt::SizeVerCursor);
        return TRUE;
    case GRID_MOUSE_OVER_COLUMN_DIVIDER:
        viewport()->setCursor(Qt::SizeHorCursor);
        return TRUE;
    case GRID_MOUSE_SIZING_ROW:
    case GRID_MOUSE_SIZING_COLUMN:
    case GRID_MOUSE_DRAGGING:
        return TRUE;
    default:
        break;
    }
    // Otherwise, unless the grid uses owner data, the cell under the last mouse point sets the
    // cursor; the arrow is the fallback.
    if (!m_bOwnerData) {
        const CGridCellPos pos = GetCellFromPt(m_ptLastMouse, TRUE);
        if (CGridCellBase* cell = IsValid(pos) ? GetCell(pos.row, pos.col) : nullptr)
            return cell->OnSetCursor();
    }
    viewport()->setCursor(Qt::ArrowCursor);
    return TRUE;
}

// ---- wheel settings -------------------------------------------------------------------------

int CGridCtrl::QueryWheelLines()
{
    // A zero or negative system setting falls back to 3 lines.
    const int lines = QApplication::wheelScrollLines();
    return lines > 0 ? lines : 3;
}
