// CGridCtrl painting: deferred redraws, the paint pass over background, cells and grid lines,
// and the window events that change the look (resize, font, palette).

#include "controls/ui/grid/GridCtrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

// ---- redrawing ------------------------------------------------------------------------------

void CGridCtrl::Refresh()
{
    // Queues a repaint of the whole viewport, but only while redraw is on, so SetRedraw(TRUE) has
    // to call it again afterwards.
    if (m_bRedrawOn)
        viewport()->update();
}

// The painter is not used: the cell is only queued for the next paint pass, which OnDraw performs.
// FALSE means redraw is off, the cell is off screen or it has no rectangle.
BOOL CGridCtrl::RedrawCell(int row, int col, QPainter* /*painter*/)
{
    if (!m_bRedrawOn || !IsCellVisible(row, col))
        return FALSE;
    WinRect rect;
    if (!GetCellRect(row, col, rect))
        return FALSE;
    // The cell's pixels with its right and bottom lines, which a fixed cell draws itself and
    // a normal cell's redraw restores.
    viewport()->update(QRect(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1));
    return TRUE;
}

// Queues every column of the row, header columns included. The result is TRUE only when each cell
// was queued, so one off-screen cell makes it FALSE even though the others are still queued.
BOOL CGridCtrl::RedrawRow(int row)
{
    BOOL all = TRUE;
    for (int col = 0; col < m_nColumnCount; ++col)
        if (!RedrawCell(row, col))
            all = FALSE;
    return all;
}

// Same as RedrawRow, down every row of one column, header rows included.
BOOL CGridCtrl::RedrawColumn(int col)
{
    BOOL all = TRUE;
    for (int row = 0; row < m_nRowCount; ++row)
        if (!RedrawCell(row, col))
            all = FALSE;
    return all;
}

// Same test and same area as RedrawCell, including the one extra pixel for the right and bottom
// lines.
BOOL CGridCtrl::InvalidateCellRect(int row, int col)
{
    if (!m_bRedrawOn || !IsCellVisible(row, col))
        return FALSE;
    WinRect rect;
    if (!GetCellRect(row, col, rect))
        return FALSE;
    viewport()->update(QRect(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1));
    return TRUE;
}

// The span is first cut to the visible non-fixed cells, so any fixed cells in it are not repainted
// here.
BOOL CGridCtrl::InvalidateCellSpan(const CGridCellSpan& span)
{
    if (!m_bRedrawOn)
        return FALSE;
    const CGridCellSpan visible = span.Intersect(GetVisibleNonFixedCellRange());
    WinRect rect;
    // An empty intersection returns FALSE before any rectangle is looked up.
    if (!visible.IsValid() || !GetCellRangeRect(visible, rect))
        return FALSE;
    viewport()->update(QRect(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1));
    return TRUE;
}

// When redraw is switched on from off, the flag must be set before Refresh, which does nothing
// while it is off. Switching redraw off schedules no repaint.
void CGridCtrl::SetRedraw(BOOL allow, BOOL resetScrollBars)
{
    if (allow && !m_bRedrawOn) {
        m_bRedrawOn = TRUE;
        Refresh();
    }
    m_bRedrawOn = allow;
    // UpdateScrollBars returns early while redraw is off, so with allow FALSE this only clears the
    // cached top-left cell.
    if (resetScrollBars)
        UpdateScrollBars();
}

// The style is read by OnDraw: 1 draws horizontal lines, 2 vertical, 3 both, and any other value
// none.
void CGridCtrl::SetGridLines(int style)
{
    m_nLineStyle = style;
    Refresh();
}

// ---- painting -------------------------------------------------------------------------------

void CGridCtrl::paintEvent(QPaintEvent* event)
{
    // In a scroll area the pixels belong to the viewport, not to the widget itself.
    QPainter painter(viewport());
    OnDraw(&painter, WinRect::FromQRect(event->rect()));
    // A divider drag's band: two inverted pixels across the client area.
    if (m_nTrackPos >= 0) {
        // The band is drawn after the cells so that it inverts the finished pixels, and only
        // inside the area being repainted.
        painter.setClipRect(event->rect());
        // This mode inverts whatever lies under the band and ignores the fill colour, so the band
        // shows on any background.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        const QRect client = viewport()->rect();
        // m_nTrackPos is an x position while a column is being sized and a y position otherwise;
        // the band covers pixels m_nTrackPos - 1 and m_nTrackPos.
        if (m_nMouseState == GRID_MOUSE_SIZING_COLUMN)
            painter.fillRect(QRect(m_nTrackPos - 1, 0, 2, client.height()), Qt::black);
        else
            painter.fillRect(QRect(0, m_nTrackPos - 1, client.width(), 2), Qt::black);
    }
}

// Each zone of the clip area is filled with the back colour of its default cell before any cell
// draws over it; space past the last visible row or column gets m_crOutsideBack.
void CGridCtrl::EraseBackground(QPainter* painter, const WinRect& clip)
{
    WinRect visible;
    // Only the pixel rectangle matters here: its right and bottom edges end the header and normal
    // fills.
    GetVisibleNonFixedCellRange(&visible);
    const int fixedWidth = GetFixedColumnWidth();
    const int fixedHeight = GetFixedRowHeight();

    if (clip.left < fixedWidth && clip.top < fixedHeight)
        FillSolidRect(
            *painter, WinRect { clip.left, clip.top, fixedWidth, fixedHeight }, m_DefaultCornerCell.GetBackColour());
    // The fixed column below the corner, which keeps its own colour.
    if (clip.left < fixedWidth && clip.top < visible.bottom)
        FillSolidRect(*painter, WinRect { clip.left, std::max(clip.top, fixedHeight), fixedWidth, visible.bottom },
            m_DefaultHeaderColumnCell.GetBackColour());
    if (clip.top < fixedHeight && clip.right > fixedWidth && clip.left < visible.right)
        FillSolidRect(*painter, WinRect { fixedWidth - 1, clip.top, visible.right, fixedHeight },
            m_DefaultHeaderRowCell.GetBackColour());

    // The clip area cut to the part between the fixed edges and the last visible cell. It is empty
    // when the clip lies only in the fixed or outside parts.
    WinRect normal { std::max(clip.left, fixedWidth), std::max(clip.top, fixedHeight),
        std::min(clip.right, visible.right), std::min(clip.bottom, visible.bottom) };
    if (!normal.IsEmpty())
        FillSolidRect(*painter, normal, m_DefaultCell.GetBackColour());

    if (clip.right > visible.right)
        FillSolidRect(*painter, WinRect { visible.right, clip.top, clip.right, clip.bottom }, m_crOutsideBack);
    // Only up to visible.right, since the previous fill already covered the clip area to the right
    // of it.
    if (clip.bottom > visible.bottom && clip.left < visible.right)
        FillSolidRect(*painter, WinRect { clip.left, visible.bottom, visible.right, clip.bottom }, m_crOutsideBack);
}

// Paints in this order: background, corner cells, header columns, header rows, body, then grid
// lines, so that the lines end up on top of the cell fills.
void CGridCtrl::OnDraw(QPainter* painter, const WinRect& clip)
{
    // A null painter or redraw off leaves even the background unpainted.
    if (!m_bRedrawOn || !painter)
        return;
    EraseBackground(painter, clip);

    const int fixedHeight = GetFixedRowHeight();
    const int fixedWidth = GetFixedColumnWidth();
    WinRect visibleRect;
    const CGridCellSpan visible = GetVisibleNonFixedCellRange(&visibleRect);
    // scrollContentsBy compares the next top-left cell with this one to decide whether the
    // scrolling part needs new pixels.
    m_DrawnTopLeft = visible.TopLeft();
    // In owner-data mode the owner learns which cells are about to be drawn; the -1 span at the
    // end tells it the pass is over.
    if (m_bOwnerData)
        NotifyCacheHint(visible);

    // SetCoords runs first so that the cell draws with its current position; a position without a
    // cell object is skipped and keeps the background.
    const auto draw = [&](int row, int col, const WinRect& rect) {
        if (CGridCellBase* cell = GetCell(row, col)) {
            cell->SetCoords(row, col);
            cell->Draw(painter, row, col, rect, FALSE);
        }
    };
    // Cells run from the pixel after the previous cell's last pixel to that pixel + size - 1.
    WinRect rect;
    // Starting at -1 puts the first row's top at 0. For example, rows of 20 and 25 pixels take
    // pixels 0..19 and 20..44.
    rect.bottom = -1;
    // The corner cells are drawn without a clip test, unlike the cells in the passes below.
    for (int row = 0; row < m_nHeaderRows; ++row) {
        const int height = GetRowHeight(row);
        // A row or column of size 0 is hidden and takes no pixels.
        if (height <= 0)
            continue;
        rect.top = rect.bottom + 1;
        rect.bottom = rect.top + height - 1;
        rect.right = -1;
        for (int col = 0; col < m_nHeaderColumns; ++col) {
            const int width = GetColumnWidth(col);
            if (width <= 0)
                continue;
            rect.left = rect.right + 1;
            rect.right = rect.left + width - 1;
            draw(row, col, rect);
        }
    }

    // Lays out rows from pixel top and columns from pixel left, skipping hidden lines. Lines lie
    // in order, so the first one starting past the clip ends the loop, while lines ending before
    // the clip are only skipped.
    const auto pass = [&](int firstRow, int lastRow, int top, int firstCol, int lastCol, int left) {
        WinRect r;
        r.bottom = top - 1;
        for (int row = firstRow; row <= lastRow; ++row) {
            const int height = GetRowHeight(row);
            if (height <= 0)
                continue;
            r.top = r.bottom + 1;
            r.bottom = r.top + height - 1;
            if (r.top > clip.bottom)
                break;
            // This is continue, not break: r.bottom has already moved on, so the following rows
            // still get their correct positions.
            if (r.bottom < clip.top)
                continue;
            r.right = left - 1;
            for (int col = firstCol; col <= lastCol; ++col) {
                const int width = GetColumnWidth(col);
                if (width <= 0)
                    continue;
                r.left = r.right + 1;
                r.right = r.left + width - 1;
                if (r.left > clip.right)
                    break;
                if (r.right < clip.left)
                    continue;
                draw(row, col, r);
            }
        }
    };
    if (m_nRowCount > 0 && m_nColumnCount > 0) {
        // First the header columns of the visible rows, then the header rows of the visible
        // columns, then the scrolling body; with no header columns or rows the inner loop is
        // empty.
        pass(visible.minRow, visible.maxRow, fixedHeight, 0, m_nHeaderColumns - 1, 0);
        pass(0, m_nHeaderRows - 1, 0, visible.minCol, visible.maxCol, fixedWidth);
        pass(visible.minRow, visible.maxRow, fixedHeight, visible.minCol, visible.maxCol, fixedWidth);
    }

    // Each vertical line lies on a column's last pixel. For example, with fixedWidth 50 and widths
    // 30 and 40, the lines fall at x 79 and 119; fixed columns get none here.
    if (m_nLineStyle == 2 || m_nLineStyle == 3) {
        int x = fixedWidth;
        // The col >= 0 test skips the loop when the visible range is -1, that is, when no
        // non-fixed cell is visible.
        for (int col = visible.minCol; col <= visible.maxCol && col >= 0; ++col) {
            const int width = GetColumnWidth(col);
            if (width <= 0)
                continue;
            x += width;
            DrawLine(*painter, x - 1, fixedHeight, x - 1, visibleRect.bottom, m_crLineColour);
        }
    }
    // Horizontal lines are placed the same way, on each visible row's last pixel, from the fixed
    // columns to the right edge of the visible cells.
    if (m_nLineStyle == 1 || m_nLineStyle == 3) {
        int y = fixedHeight;
        for (int row = visible.minRow; row <= visible.maxRow && row >= 0; ++row) {
            const int height = GetRowHeight(row);
            if (height <= 0)
                continue;
            y += height;
            DrawLine(*painter, fixedWidth, y - 1, visibleRect.right, y - 1, m_crLineColour);
        }
    }
    if (m_bOwnerData)
        NotifyCacheHint(CGridCellSpan(-1, -1, -1, -1));
}

// ---- window events --------------------------------------------------------------------------

void CGridCtrl::resizeEvent(QResizeEvent* event)
{
    // The base class runs first, so the new viewport size is in place before the scroll bars read
    // it.
    QAbstractScrollArea::resizeEvent(event);
    // A resize that arrives while this one is still running (for example, during the scroll bar
    // update) is ignored.
    if (m_bInOnSize)
        return;
    m_bInOnSize = true;
    // The drop site is registered on the first resize and left alone after that.
    if (!m_DropSite.IsRegistered())
        m_DropSite.Register(this);
    EndFocusCellEdit();
    UpdateScrollBars();
    m_bInOnSize = false;
}

void CGridCtrl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The grid font and the four default cells all take the widget's new font before the
        // repaint.
        m_GridFont = font();
        for (CGridDefaultCell* cell :
            { &m_DefaultCell, &m_DefaultHeaderColumnCell, &m_DefaultHeaderRowCell, &m_DefaultCornerCell })
            cell->SetFontObject(font());
        Refresh();
    } else if (event->type() == QEvent::PaletteChange) {
        OnSysColorChange();
    }
}

// A colour is replaced only while it still equals the previous system colour, so colours set by
// the user survive. The default cell never takes the button-face colour.
void CGridCtrl::OnSysColorChange()
{
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (CGridDefaultCell* cell :
        { &m_DefaultCell, &m_DefaultHeaderColumnCell, &m_DefaultHeaderRowCell, &m_DefaultCornerCell }) {
        if (cell->GetTextColour() == m_crSysWindowText)
            cell->SetTextColour(text);
        if (cell->GetBackColour() == m_crSysWindow)
            cell->SetBackColour(window);
        else if (cell != &m_DefaultCell && cell->GetBackColour() == m_crSysButtonFace)
            cell->SetBackColour(face);
    }
    if (m_crOutsideBack == m_crSysButtonShadow)
        m_crOutsideBack = shadow;
    // These are stored after the loop because the loop compares against the old values; the next
    // change compares against these.
    m_crSysWindowText = text;
    m_crSysWindow = window;
    m_crSysButtonFace = face;
    m_crSysButtonShadow = shadow;
    Refresh();
}
