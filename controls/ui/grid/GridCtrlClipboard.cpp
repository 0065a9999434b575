// CGridCtrl clipboard and drag and drop: the user's text changes, copy, cut, paste and the
// drag source and drop target.

#include "controls/ui/grid/GridCtrl.h"

#include "platform/ui/ImageList.h"
#include "platform/ui/QtServices.h"

#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>

// ---- text changes, clipboard, drag and drop ------------------------------------------------

BOOL CGridCtrl::ReplaceCellText(int row, int col, const QString& text)
{
    // The edit is refused when the cell cannot be edited or the owner answers GN_BEGINEDIT with a
    // negative value. The result is TRUE only when the text really changed and both the cell's
    // validation and the owner's GN_ENDEDIT answer accepted it.
    if (!CanEditCell(row, col) || NotifyOwner(row, col, GN_BEGINEDIT) < 0)
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    const QString old = cell->GetText();
    if (text == old)
        return FALSE;
    // The new text goes into the cell before validation and the GN_ENDEDIT notice, so both see it
    // in place. If either rejects it, the old text is put back below.
    cell->SetText(text);
    GRID_ITEM item;
    item.row = row;
    item.col = col;
    item.mask = GI_TEXT;
    item.strText = text;
    if (ValidateCellText(row, col, text) && NotifyOwner(row, col, GN_ENDEDIT, &item) >= 0) {
        SetModified(TRUE, row, col);
        RedrawCell(row, col);
        return TRUE;
    }
    // The cell is looked up again instead of reusing the earlier pointer, so nothing is written to
    // a cell that is no longer at (row, col) after the owner's notice.
    if (CGridCellBase* still = GetCell(row, col))
        still->SetText(old);
    return FALSE;
}

// Only visible cells (non-zero row height and column width) are emptied. Each one goes through
// ReplaceCellText, so read-only cells, owner vetoes and failed validation leave that cell's text
// in place. Refresh runs once, after the whole span.
void CGridCtrl::ClearCells(const CGridCellSpan& span)
{
    if (!IsValid(span))
        return;
    for (int row = span.minRow; row <= span.maxRow; ++row)
        for (int col = span.minCol; col <= span.maxCol; ++col)
            if (GetRowHeight(row) > 0 && GetColumnWidth(col) > 0)
                ReplaceCellText(row, col, QString());
    Refresh();
}

void CGridCtrl::ClearSelectedText()
{
    if (!m_bEditEnabled)
        return;
    // The loop walks a copy, so changes the calls make to m_Selection cannot invalidate the
    // iteration.
    const std::set<CGridCellPos> selected = m_Selection;
    for (const CGridCellPos& pos : selected)
        ReplaceCellText(pos.row, pos.col, QString());
}

// The text covers the bounding range of the selection: tabs between columns and CRLF between rows,
// with nothing after the last row. Hidden rows and columns are left out entirely. Unselected cells
// inside the range give empty fields, which keeps the shape. Example: with (1,1)="A" and (2,2)="D"
// selected, the range 1..2 × 1..2 gives "A\t\r\n\tD". The result is nullptr when there is no valid
// range; the caller owns the result.
std::unique_ptr<QMimeData> CGridCtrl::CopySelectionAsText()
{
    const CGridCellSpan range = GetSelectedCellRange();
    if (!IsValid(range))
        return nullptr;
    // In owner-data mode the range is announced before the cells are read, and an empty span is
    // sent once reading is done.
    if (m_bOwnerData)
        NotifyCacheHint(range);
    QString text;
    for (int row = range.minRow; row <= range.maxRow; ++row) {
        if (GetRowHeight(row) == 0)
            continue;
        for (int col = range.minCol; col <= range.maxCol; ++col) {
            if (GetColumnWidth(col) == 0)
                continue;
            if (const CGridCellBase* cell = GetCell(row, col); cell && IsCellSelected(row, col))
                text += cell->GetText();
            if (col != range.maxCol)
                text += QLatin1Char('\t');
        }
        if (row != range.maxRow)
            text += QStringLiteral("\r\n");
    }
    if (m_bOwnerData)
        NotifyCacheHint(CGridCellSpan());
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Needs a valid, editable start cell and text data. Lines split at '\n' and fields at tab or
// comma. Hidden rows and columns are stepped over, and fields or lines past the grid's edge are
// dropped. Trimming each field also removes the '\r' of CRLF text. Example: "a\tb\r\n" gives the
// lines "a\tb\r" and "", and the empty last line is dropped. The fields "a" and "b" then go to
// (row, col) and (row, col+1).
BOOL CGridCtrl::PasteTextIntoCells(int row, int col, const QMimeData* data, BOOL selectPasted)
{
    if (!IsValid(row, col) || !IsCellEditable(row, col) || !data || !data->hasText())
        return FALSE;
    QStringList lines = data->text().split(QLatin1Char('\n'));
    // A closing line end starts no further line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    // Because a comma is a delimiter too, "1,5" fills two cells.
    static const QRegularExpression delimiters(QStringLiteral("[\t,]"));
    CGridCellSpan pasted(row, col, row, col);
    int target = row;
    for (const QString& line : lines) {
        while (target < m_nRowCount && GetRowHeight(target) == 0)
            ++target;
        if (target >= m_nRowCount)
            break;
        // Every delimiter ends one field: "a\t\tc" has an empty second field.
        const QStringList fields = line.split(delimiters);
        int column = col;
        for (const QString& field : fields) {
            while (column < m_nColumnCount && GetColumnWidth(column) == 0)
                ++column;
            if (column >= m_nColumnCount)
                break;
            ReplaceCellText(target, column, field.trimmed());
            // Each written cell loses only its GCS_SELECTED bit. SetItemState also removes it from
            // m_Selection.
            SetItemState(target, column, GetItemState(target, column) & ~GCS_SELECTED);
            // The span grows even when ReplaceCellText refused the cell, so it covers every cell a
            // field was aimed at.
            pasted.maxRow = std::max(pasted.maxRow, target);
            pasted.maxCol = std::max(pasted.maxCol, column);
            ++column;
        }
        ++target;
    }
    // A paste from the clipboard selects the pasted block. A drop passes FALSE, which clears the
    // selection instead.
    if (selectPasted) {
        SetSelectedRange(pasted, TRUE);
        viewport()->update();
    } else {
        ResetSelectedRange();
        Refresh();
    }
    return TRUE;
}

void CGridCtrl::OnEditCopy()
{
    // The clipboard takes ownership of the data, hence release(). Nothing happens when nothing is
    // selected.
    if (std::unique_ptr<QMimeData> data = CopySelectionAsText())
        QGuiApplication::clipboard()->setMimeData(data.release());
}

void CGridCtrl::OnEditCut()
{
    if (!m_bEditEnabled)
        return;
    // The copy takes every selected cell. The clearing step goes through ReplaceCellText, so
    // read-only cells are copied but keep their text.
    OnEditCopy();
    ClearSelectedText();
}

void CGridCtrl::OnEditPaste()
{
    if (!m_bEditEnabled)
        return;
    // The paste starts at the selection's top-left. If that is invalid it falls back to the focus
    // cell, then to the top-left non-fixed cell.
    CGridCellPos start = GetSelectedCellRange().TopLeft();
    if (!IsValid(start))
        start = m_FocusCell;
    if (!IsValid(start))
        start = GetTopleftNonFixedCell();
    if (!IsValid(start))
        return;
    if (CGridCellBase* cell = GetCell(start.row, start.col); cell && cell->IsEditing()) {
        // The open editor takes the paste: an edit box, or the edit part of a drop-down list.
        QLineEdit* edit = qobject_cast<QLineEdit*>(cell->GetEditor());
        // QComboBox::lineEdit() is null for a non-editable list. In that case, and for any other
        // editor, the text is pasted into the cells instead.
        if (auto* list = qobject_cast<QComboBox*>(cell->GetEditor()))
            edit = list->lineEdit();
        if (edit) {
            edit->paste();
            return;
        }
    }
    PasteTextIntoCells(start.row, start.col, QGuiApplication::clipboard()->mimeData(), TRUE);
}

void CGridCtrl::OnEditSelectAll()
{
    // Selecting all is wrapped in the GN_SELCHANGING and GN_SELCHANGED notices.
    NotifyOwner(m_LeftDownCell.row, m_LeftDownCell.col, GN_SELCHANGING);
    SelectAllCells();
    NotifyOwner(m_FocusCell.row, m_FocusCell.col, GN_SELCHANGED);
}

BOOL CGridCtrl::OnUpdateEditCopy() const
{
    return GetSelectedCount() > 0 ? TRUE : FALSE;
}

BOOL CGridCtrl::OnUpdateEditCut() const
{
    return m_bEditEnabled && GetSelectedCount() > 0 ? TRUE : FALSE;
}

BOOL CGridCtrl::OnUpdateEditPaste() const
{
    // Paste is enabled only for an editable focus cell and clipboard text, even though OnEditPaste
    // may start at the selection's top-left instead.
    if (!IsValid(m_FocusCell) || !CanEditCell(m_FocusCell.row, m_FocusCell.col))
        return FALSE;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? TRUE : FALSE;
}

BOOL CGridCtrl::OnUpdateEditSelectAll() const
{
    return m_bSelectEnabled;
}

void CGridCtrl::OnBeginDrag()
{
    if (!m_bDragEnabled)
        return;
    // The drag carries the same text that Copy would put on the clipboard.
    std::unique_ptr<QMimeData> data = CopySelectionAsText();
    if (!data)
        return;
    const CGridCellPos topLeft = GetSelectedCellRange().TopLeft();
    NotifyOwner(topLeft.row, topLeft.col, GN_BEGINDRAG);
    // The dragging state and the cleared button flag are set before RunDrag, which does not return
    // until the drop or cancel.
    m_nMouseState = GRID_MOUSE_DRAGGING;
    m_bLeftDown = FALSE;
    const Qt::DropAction result = RunDrag(data.release());
    // A move clears the text of the cells still selected once the drag has ended.
    if (result == Qt::MoveAction)
        ClearSelectedText();
    OnCaptureChanged();
}

Qt::DropAction CGridCtrl::RunDrag(QMimeData* data)
{
    // The QDrag is parented to the viewport and takes ownership of the mime data. exec() runs its
    // own event loop and returns the chosen action.
    auto* drag = new QDrag(viewport());
    drag->setMimeData(data);
    return drag->exec(Qt::CopyAction | Qt::MoveAction);
}

int CGridCtrl::OnDragEnter(const QMimeData* data, DWORD keyState, QPoint point)
{
    if (!m_bDragEnabled || !data || !data->hasText())
        return GRID_DROPEFFECT_NONE;
    // The cell under the point is remembered even when it is invalid, and OnDragLeave and OnDrop
    // work from it. Only text over an editable cell is accepted. Ctrl gives a copy, otherwise a
    // move.
    m_LastDragCell = GetCellFromPt(point);
    if (!IsValid(m_LastDragCell) || !IsCellEditable(m_LastDragCell))
        return GRID_DROPEFFECT_NONE;
    SetItemState(
        m_LastDragCell.row, m_LastDragCell.col, GetItemState(m_LastDragCell.row, m_LastDragCell.col) | GCS_DROPHILITED);
    RedrawCell(m_LastDragCell);
    return (keyState & GRID_MK_CONTROL) ? GRID_DROPEFFECT_COPY : GRID_DROPEFFECT_MOVE;
}

int CGridCtrl::OnDragOver(const QMimeData* data, DWORD keyState, QPoint point)
{
    if (!m_bDragEnabled || !m_bEditEnabled || !data || !data->hasText())
        return GRID_DROPEFFECT_NONE;
    const CGridCellPos pos = GetCellFromPt(point);
    // Off the cells, the highlight is removed and the remembered cell is reset to (-1, -1).
    if (!IsValid(pos)) {
        OnDragLeave();
        m_LastDragCell = CGridCellPos(-1, -1);
        return GRID_DROPEFFECT_NONE;
    }
    if (!IsCellEditable(pos))
        return GRID_DROPEFFECT_NONE;
    // The highlight moves only when the pointer reaches a different cell: the old cell loses
    // GCS_DROPHILITED and the new one gains it.
    if (!(pos == m_LastDragCell)) {
        if (IsValid(m_LastDragCell)) {
            SetItemState(m_LastDragCell.row, m_LastDragCell.col,
                GetItemState(m_LastDragCell.row, m_LastDragCell.col) & ~GCS_DROPHILITED);
            RedrawCell(m_LastDragCell);
        }
        m_LastDragCell = pos;
        SetItemState(pos.row, pos.col, GetItemState(pos.row, pos.col) | GCS_DROPHILITED);
        RedrawCell(pos);
    }
    return (keyState & GRID_MK_CONTROL) ? GRID_DROPEFFECT_COPY : GRID_DROPEFFECT_MOVE;
}

void CGridCtrl::OnDragLeave()
{
    // Only the highlight is removed; m_LastDragCell is kept for OnDrop.
    if (!IsValid(m_LastDragCell))
        return;
    SetItemState(m_LastDragCell.row, m_LastDragCell.col,
        GetItemState(m_LastDragCell.row, m_LastDragCell.col) & ~GCS_DROPHILITED);
    RedrawCell(m_LastDragCell);
}

BOOL CGridCtrl::OnDrop(const QMimeData* data, int /*dropEffect*/, QPoint /*point*/)
{
    // The mouse state is reset whatever the outcome. The text lands at the last highlighted cell,
    // not at the drop point, and the pasted cells are not selected.
    m_nMouseState = GRID_MOUSE_NOTHING;
    if (!m_bDragEnabled || !IsCellEditable(m_LastDragCell))
        return FALSE;
    OnDragLeave();
    return PasteTextIntoCells(m_LastDragCell.row, m_LastDragCell.col, data, FALSE);
}

void CGridCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    m_DropSite.OnDragEnter(viewport(), event);
}

void CGridCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    m_DropSite.OnDragOver(viewport(), event);
}

void CGridCtrl::dragLeaveEvent(QDragLeaveEvent* /*event*/)
{
    m_DropSite.OnDragLeave(viewport());
}

void CGridCtrl::dropEvent(QDropEvent* event)
{
    m_DropSite.OnDrop(viewport(), event);
}

std::unique_ptr<ImageList> CGridCtrl::BuildDragImage(QPoint* hotSpot)
{
    WinRect rect;
    // Returns nullptr without a focus cell, when that cell is scrolled out of view, or when the
    // list cannot be created or the image added. The hot spot is set to (width, height).
    if (!IsValid(m_FocusCell) || !GetCellRect(m_FocusCell, rect))
        return nullptr;
    const int width = rect.Width();
    const int height = rect.Height();
    CGridCellBase* cell = GetCell(m_FocusCell.row, m_FocusCell.col);
    auto images = std::make_unique<ImageList>();
    if (!cell || !images->Create(width, height))
        return nullptr;
    if (hotSpot)
        *hotSpot = QPoint(width, height);
    // The default cell's back colour is used both as the fill and as the colour Add treats as
    // transparent.
    const COLORREF transparent = m_DefaultCell.GetBackColour();
    QImage image(width, height, QImage::Format_RGB32);
    // What the cell leaves undrawn is the transparent colour.
    image.fill(platform::ToQColor(transparent));
    {
        // The painter lives in its own block so it has finished with the image before the image is
        // handed to Add.
        QPainter painter(&image);
        cell->Draw(&painter, m_FocusCell.row, m_FocusCell.col, WinRect { 0, 0, width, height }, FALSE);
    }
    if (images->Add(image, transparent) < 0)
        return nullptr;
    return images;
}
