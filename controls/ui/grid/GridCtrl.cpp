// CGridCtrl's core: construction, the owner's notifications, the counts, the cells, inserting
// and deleting rows and columns, and the list and virtual modes.

#include "controls/ui/grid/GridCtrl.h"

#include "controls/ui/grid/GridInPlaceEdit.h"

#include "platform/MessageBox.h"

#include <QScrollBar>

#include <new>
#include <stdexcept>

namespace {

// Shown by SetColumnCount, InsertColumn and InsertRow when they cannot allocate; SetRowCount only
// returns FALSE and shows nothing.
constexpr const char* kOutOfMemory = "Out of memory.";

// Allocation failures while a count grows: the grid stays consistent and says so.
template <typename Body> bool GuardAllocation(Body&& body)
{
    // Only std::bad_alloc and std::length_error become false; any other exception goes on to the
    // caller. On false, each caller undoes the part of its work that was done.
    try {
        body();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

CGridCtrl::CGridCtrl(int rows, int cols, int fixedRows, int fixedCols)
    : platform::MessageTarget(this)
{
    // Set before the counts below, because NewCell returns null without a factory and the rows
    // would then hold empty slots.
    m_pCellClass = [] { return std::make_unique<CGridCell>(); };

    // The viewport paints every pixel itself; the bars show only through EnableScrollBars.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Both bars stay hidden whatever the content size, so Qt never shows them on its own.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Each bar's actions go to OnScrollBarAction, tagged with the bar they came from.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
        [this](int action) { OnScrollBarAction(GRID_SB_HORZ, action); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
        [this](int action) { OnScrollBarAction(GRID_SB_VERT, action); });

    // The system colours are read once, here; the four default cells below take them as their
    // starting colours.
    m_crSysWindowText = GetSysColor(COLOR_WINDOWTEXT);
    m_crSysWindow = GetSysColor(COLOR_WINDOW);
    m_crSysButtonFace = GetSysColor(COLOR_BTNFACE);
    m_crSysButtonShadow = GetSysColor(COLOR_BTNSHADOW);
    m_crOutsideBack = m_crSysButtonShadow;

    m_nWheelLines = QueryWheelLines();
    m_Tip.SetParentWnd(viewport());

    // The plain default cell gets the window background; the three header kinds (column, row,
    // corner) get the button face.
    for (CGridDefaultCell* cell :
        { &m_DefaultCell, &m_DefaultHeaderColumnCell, &m_DefaultHeaderRowCell, &m_DefaultCornerCell }) {
        cell->SetGrid(this);
        cell->SetTextColour(m_crSysWindowText);
        cell->SetBackColour(cell == &m_DefaultCell ? m_crSysWindow : m_crSysButtonFace);
    }

    // Rows come before columns. With a column count of 0, SetRowCount makes empty rows, and
    // SetColumnCount then fills every row with cells. The fixed counts come last, so the cells
    // they mark already exist; a fixed count above these counts grows the grid.
    SetRowCount(rows);
    SetColumnCount(cols);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedCols);

    m_crTipText = CLR_GRID_DEFAULT;
    m_crTipBack = CLR_GRID_DEFAULT;
    m_Selection.clear();
    m_PrevSelection.clear();
    SetPrintMarginInfo(2, 2, 4, 4, 1, 1, 1);
}

// The handler is cleared first, so nothing done below reaches the owner.
CGridCtrl::~CGridCtrl()
{
    // An owner that holds the grid as a child is half gone by now: it hears nothing more.
    m_ownerHandler = nullptr;
    // Open in-place editors among the viewport's children are abandoned before DeleteAllItems
    // frees the cells they belong to.
    for (QObject* child : viewport()->children())
        if (auto* editor = dynamic_cast<CGridInPlaceEditor*>(child))
            editor->Abandon();
    DeleteAllItems();
}

// The id is stored as the object name, which GetDlgCtrlID reads back, and the style is ignored.
// Every row height and column width is reset to the plain default cell's size, and FALSE means
// that could not be allocated.
BOOL CGridCtrl::Create(const QRect& rect, QWidget* parent, UINT id, DWORD /*style*/)
{
    setParent(parent);
    setGeometry(rect);
    setObjectName(QString::number(id));
    const bool sized = GuardAllocation([&] {
        m_RowHeights.assign(static_cast<size_t>(m_nRowCount), static_cast<UINT>(m_DefaultCell.GetHeight()));
        m_ColumnWidths.assign(static_cast<size_t>(m_nColumnCount), static_cast<UINT>(m_DefaultCell.GetWidth()));
    });
    return sized ? TRUE : FALSE;
}

int CGridCtrl::GetDlgCtrlID() const
{
    // QString::toInt gives 0 when the name is not a number.
    return objectName().toInt();
}

LRESULT CGridCtrl::NotifyCacheHint(const CGridCellSpan& span)
{
    // The hint is about a block of cells, not a single one, so row and column are -1 and the block
    // travels in span.
    return NotifyOwner(-1, -1, GN_CACHEHINT, nullptr, span);
}

// Without a handler, nothing is sent and the result is 0. Otherwise the handler's return value is
// passed back unchanged, and VirtualCell relies on the handler writing into item.
LRESULT CGridCtrl::NotifyOwner(int row, int col, int code, GRID_ITEM* item, const CGridCellSpan& span)
{
    if (!m_ownerHandler)
        return 0;
    GridNotify notify;
    notify.grid = this;
    notify.controlId = GetDlgCtrlID();
    notify.code = code;
    notify.row = row;
    notify.col = col;
    notify.item = item;
    notify.span = span;
    return m_ownerHandler(notify);
}

// ---- counts ---------------------------------------------------------------------------------

BOOL CGridCtrl::SetRowCount(int rows)
{
    // A negative count is refused. An unchanged count returns TRUE without marking the grid
    // modified or refreshing it.
    if (rows < 0)
        return FALSE;
    if (rows == m_nRowCount)
        return TRUE;

    // Any change of count invalidates the cached top-left cell.
    m_TopLeftCache = CGridCellPos(-1, -1);
    // The header rows and the focus may not lie beyond the new end.
    if (m_nHeaderRows > rows)
        m_nHeaderRows = rows;
    if (m_FocusCell.row >= rows)
        SetFocusCell(-1, -1);

    const int old = m_nRowCount;
    BOOL result = TRUE;
    if (rows < old) {
        // In owner-data mode no cells are stored, so m_Rows stays empty and only the heights
        // follow the count.
        if (!m_bOwnerData)
            for (int row = rows; row < old; ++row)
                DeleteRowCells(row);
        m_Rows.resize(m_bOwnerData ? 0 : static_cast<size_t>(rows));
        m_RowHeights.resize(static_cast<size_t>(rows));
        m_nRowCount = rows;
    } else {
        const UINT height = static_cast<UINT>(m_DefaultCell.GetHeight());
        // Rows are added one at a time, so a failure keeps every row that was completed.
        int building = -1;
        const bool grown = GuardAllocation([&] {
            // Reserving up front means later push_backs do not reallocate. An exception from
            // reserve itself leaves every count untouched.
            m_RowHeights.reserve(static_cast<size_t>(rows));
            if (!m_bOwnerData)
                m_Rows.reserve(static_cast<size_t>(rows));
            for (int row = old; row < rows; ++row) {
                if (!m_bOwnerData)
                    m_Rows.emplace_back(static_cast<size_t>(m_nColumnCount));
                m_RowHeights.push_back(height);
                // The row counts while its cells are made, so that NewCell sees it.
                building = row;
                // For example, growing from 2 to 4 rows: before NewCell(2, c) runs, m_nRowCount is
                // already 3. If NewCell then throws at row 3, building is 3, that row's cells are
                // deleted, and the count goes back to 3.
                m_nRowCount = row + 1;
                if (!m_bOwnerData)
                    for (int col = 0; col < m_nColumnCount; ++col)
                        m_Rows.back()[static_cast<size_t>(col)] = NewCell(row, col);
                building = -1;
            }
        });
        if (!grown) {
            if (building >= 0) {
                // The row whose cells were not all made goes again.
                DeleteRowCells(building);
                m_nRowCount = building;
            }
            // Trims both vectors to the rows that were completed, in case an element was pushed
            // for the row that failed.
            m_Rows.resize(m_bOwnerData ? 0 : static_cast<size_t>(m_nRowCount));
            m_RowHeights.resize(static_cast<size_t>(m_nRowCount));
            result = FALSE;
        }
    }

    // Also reached after a failed grow, because the rows that were completed remain.
    SetModified();
    UpdateScrollBars();
    Refresh();
    return result;
}

BOOL CGridCtrl::SetColumnCount(int cols)
{
    if (cols < 0)
        return FALSE;
    if (cols == m_nColumnCount)
        return TRUE;

    // This is the same bookkeeping as in SetRowCount, applied to header columns and the focus
    // column.
    m_TopLeftCache = CGridCellPos(-1, -1);
    if (m_nHeaderColumns > cols)
        m_nHeaderColumns = cols;
    if (m_FocusCell.col >= cols)
        SetFocusCell(-1, -1);

    const int old = m_nColumnCount;
    BOOL result = TRUE;
    if (cols < old) {
        // Each dropped cell goes through DeleteCell, which also takes it out of the selection and
        // drops its editor, before the row vectors shrink.
        if (!m_bOwnerData)
            for (int row = 0; row < m_nRowCount; ++row)
                for (int col = cols; col < old; ++col)
                    DeleteCell(row, col);
        for (auto& cells : m_Rows)
            cells.resize(static_cast<size_t>(cols));
        m_ColumnWidths.resize(static_cast<size_t>(cols));
        m_nColumnCount = cols;
    } else {
        // New columns take the header column cell's width, whereas Create uses the plain default
        // cell's width.
        const UINT width = static_cast<UINT>(m_DefaultHeaderColumnCell.GetWidth());
        const bool grown = GuardAllocation([&] {
            m_ColumnWidths.resize(static_cast<size_t>(cols), width);
            for (auto& cells : m_Rows)
                cells.resize(static_cast<size_t>(cols));
            // The new columns count while their cells are made, so that NewCell sees them.
            m_nColumnCount = cols;
            if (!m_bOwnerData)
                for (int row = 0; row < m_nRowCount; ++row)
                    for (int col = old; col < cols; ++col)
                        m_Rows[static_cast<size_t>(row)][static_cast<size_t>(col)] = NewCell(row, col);
        });
        // For example, from 3 to 5 columns with a failure at (2, 4): cells (0..1, 3..4) and (2, 3)
        // already exist. All of them are deleted, and every row goes back to 3 slots.
        if (!grown) {
            // All or nothing: the columns made so far go again.
            for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row)
                for (int col = old; col < static_cast<int>(m_Rows[static_cast<size_t>(row)].size()); ++col)
                    if (m_Rows[static_cast<size_t>(row)][static_cast<size_t>(col)])
                        DeleteCell(row, col);
            for (auto& cells : m_Rows)
                cells.resize(static_cast<size_t>(old));
            m_ColumnWidths.resize(static_cast<size_t>(old));
            m_nColumnCount = old;
            MessageBox(kOutOfMemory, platform::kAppTitle, MB_OK | MB_ICONERROR);
            result = FALSE;
        }
    }

    SetModified();
    UpdateScrollBars();
    Refresh();
    return result;
}

void CGridCtrl::SetFixedRowBits(int row, BOOL fixed)
{
    // Slots without a cell are skipped; in owner-data mode every slot is missing, so nothing
    // changes.
    for (int col = 0; col < m_nColumnCount; ++col) {
        CGridCellBase* cell = CellAt(row, col);
        if (!cell)
            continue;
        // Fixing a row sets both fixed bits and returns the colours to the grid default.
        if (fixed) {
            cell->SetState(cell->GetState() | GCS_FIXED | GCS_FIXEDROW);
            cell->SetBackColour(CLR_GRID_DEFAULT);
            cell->SetTextColour(CLR_GRID_DEFAULT);
        } else if (col < m_nHeaderColumns) {
            cell->SetState(cell->GetState() & ~GCS_FIXEDROW);
        } else {
            cell->SetState(cell->GetState() & ~(GCS_FIXED | GCS_FIXEDROW));
            cell->SetBackColour(CLR_GRID_DEFAULT);
            cell->SetTextColour(CLR_GRID_DEFAULT);
        }
    }
}

// This is the column counterpart of SetFixedRowBits: a cell that is still in a header row keeps
// GCS_FIXED.
void CGridCtrl::SetFixedColumnBits(int col, BOOL fixed)
{
    for (int row = 0; row < m_nRowCount; ++row) {
        CGridCellBase* cell = CellAt(row, col);
        if (!cell)
            continue;
        if (fixed) {
            cell->SetState(cell->GetState() | GCS_FIXED | GCS_FIXEDCOL);
            cell->SetBackColour(CLR_GRID_DEFAULT);
            cell->SetTextColour(CLR_GRID_DEFAULT);
        } else if (row < m_nHeaderRows) {
            cell->SetState(cell->GetState() & ~GCS_FIXEDCOL);
        } else {
            cell->SetState(cell->GetState() & ~(GCS_FIXED | GCS_FIXEDCOL));
            cell->SetBackColour(CLR_GRID_DEFAULT);
            cell->SetTextColour(CLR_GRID_DEFAULT);
        }
    }
}

BOOL CGridCtrl::SetFixedRowCount(int fixedRows)
{
    if (fixedRows < 0)
        return FALSE;
    if (fixedRows == m_nHeaderRows)
        return TRUE;

    // Any selection is dropped, since cells are about to change between fixed and not.
    ResetSelectedRange();
    // At this point NewCell still sees the old header count, so rows added here are marked by the
    // loop below.
    if (fixedRows > m_nRowCount && !SetRowCount(fixedRows))
        return FALSE;
    // The focus may not sit in a header row. A focus at row -1 also passes this test and is
    // cleared again.
    if (m_FocusCell.row < fixedRows)
        SetFocusCell(-1, -1);

    if (!m_bOwnerData) {
        // For example, going from 1 to 3 fixed rows marks rows 1 and 2; going from 3 back to 1
        // unmarks rows 1 and 2. At most one of the two loops runs.
        for (int row = m_nHeaderRows; row < fixedRows; ++row)
            SetFixedRowBits(row, TRUE);
        for (int row = fixedRows; row < m_nHeaderRows; ++row)
            SetFixedRowBits(row, FALSE);
    }
    // The count changes only after the bits, because SetFixedRowBits reads m_nHeaderColumns and
    // not this value.
    m_nHeaderRows = fixedRows;
    m_TopLeftCache = CGridCellPos(-1, -1);
    Refresh();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int fixedCols)
{
    if (fixedCols < 0)
        return FALSE;
    if (fixedCols == m_nHeaderColumns)
        return TRUE;

    ResetSelectedRange();
    // This is the same order as SetFixedRowCount: grow the grid, clear the focus, set the bits,
    // then the count.
    if (fixedCols > m_nColumnCount && !SetColumnCount(fixedCols))
        return FALSE;
    if (m_FocusCell.col < fixedCols)
        SetFocusCell(-1, -1);

    if (!m_bOwnerData) {
        for (int col = m_nHeaderColumns; col < fixedCols; ++col)
            SetFixedColumnBits(col, TRUE);
        for (int col = fixedCols; col < m_nHeaderColumns; ++col)
            SetFixedColumnBits(col, FALSE);
    }
    m_nHeaderColumns = fixedCols;
    m_TopLeftCache = CGridCellPos(-1, -1);
    Refresh();
    return TRUE;
}

void CGridCtrl::DeleteRowCells(int row)
{
    // The bounds come from the stored vectors, not the counts, so this also works on a row that is
    // only partly built during a resize.
    if (row < 0 || row >= static_cast<int>(m_Rows.size()))
        return;
    for (int col = 0; col < static_cast<int>(m_Rows[static_cast<size_t>(row)].size()); ++col)
        DeleteCell(row, col);
}

BOOL CGridCtrl::DeleteAllItems()
{
    // The header counts are zeroed along with the others. Nothing is refreshed here; only the bars
    // are updated.
    ResetSelectedRange();
    for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row)
        DeleteRowCells(row);
    m_Rows.clear();
    m_RowHeights.clear();
    m_ColumnWidths.clear();
    m_Selection.clear();
    m_FocusCell = CGridCellPos(-1, -1);
    m_nRowCount = m_nHeaderRows = m_nColumnCount = m_nHeaderColumns = 0;
    m_TopLeftCache = CGridCellPos(-1, -1);
    UpdateScrollBars();
    SetModified();
    return TRUE;
}

// ---- cells ----------------------------------------------------------------------------------

CGridCellBase* CGridCtrl::CellAt(int row, int col) const
{
    // Only stored cells are looked up, with bounds taken from the vectors. In owner-data mode
    // m_Rows is empty, so the result is always null.
    if (row < 0 || col < 0 || row >= static_cast<int>(m_Rows.size()))
        return nullptr;
    const auto& cells = m_Rows[static_cast<size_t>(row)];
    if (col >= static_cast<int>(cells.size()))
        return nullptr;
    return cells[static_cast<size_t>(col)].get();
}

CGridCellBase* CGridCtrl::GetCell(int row, int col) const
{
    if (!IsValid(row, col))
        return nullptr;
    // In owner-data mode every valid position is answered by asking the owner.
    if (m_bOwnerData)
        return VirtualCell(row, col);
    return CellAt(row, col);
}

CGridCellBase* CGridCtrl::VirtualCell(int row, int col) const
{
    CGridCtrl* self = const_cast<CGridCtrl*>(this);
    const bool fixedRow = row < m_nHeaderRows;
    const bool fixedCol = col < m_nHeaderColumns;
    CGridDefaultCell* def = self->DefaultCellFor(fixedRow, fixedCol);
    // Every call resets and refills the same m_VirtualCell, so a returned pointer describes the
    // most recent position asked for.
    m_VirtualCell.Reset();
    m_VirtualCell.SetGrid(self);
    m_VirtualCell.SetFormat(def->GetFormat());
    m_VirtualCell.SetMargin(def->GetMargin());
    UINT state = 0;
    // The state is built from the grid's own records: the selection set, the header counts and the
    // focus cell.
    if (m_Selection.count(CGridCellPos(row, col)))
        state |= GCS_SELECTED;
    if (fixedRow)
        state |= GCS_FIXED | GCS_FIXEDROW;
    if (fixedCol)
        state |= GCS_FIXED | GCS_FIXEDCOL;
    if (m_FocusCell == CGridCellPos(row, col))
        state |= GCS_FOCUSED;
    m_VirtualCell.SetState(state);
    m_VirtualCell.SetCoords(row, col);

    // The owner completes the record; only the fields it leaves in the mask count.
    GRID_ITEM item;
    item.row = row;
    item.col = col;
    // GI_FONT is not in this starting mask, so a font is taken only when the owner adds that bit.
    // A bit the owner clears keeps the value set above.
    item.mask = GI_TEXT | GI_IMAGE | GI_DATA | GI_STATE | GI_FORMAT | GI_BKCOLOUR | GI_FGCOLOUR | GI_MARGIN;
    item.nState = state;
    item.nFormat = m_VirtualCell.GetFormat();
    item.iImage = -1;
    item.nMargin = m_VirtualCell.GetMargin();
    self->NotifyOwner(row, col, GN_GETCELL, &item);
    if (item.mask & GI_TEXT)
        m_VirtualCell.SetText(item.strText);
    if (item.mask & GI_IMAGE)
        m_VirtualCell.SetImage(item.iImage);
    if (item.mask & GI_DATA)
        m_VirtualCell.SetData(item.lParam);
    if (item.mask & GI_STATE)
        m_VirtualCell.SetState(item.nState);
    if (item.mask & GI_FORMAT)
        m_VirtualCell.SetFormat(item.nFormat);
    if (item.mask & GI_BKCOLOUR)
        m_VirtualCell.SetBackColour(item.crBkClr);
    if (item.mask & GI_FGCOLOUR)
        m_VirtualCell.SetTextColour(item.crFgClr);
    if (item.mask & GI_FONT)
        m_VirtualCell.SetFont(&item.lfFont);
    if (item.mask & GI_MARGIN)
        m_VirtualCell.SetMargin(item.nMargin);
    return &m_VirtualCell;
}

BOOL CGridCtrl::SetCell(int row, int col, std::unique_ptr<CGridCellBase> cell)
{
    // Owner-data grids hold no cells to replace. A position valid by count but beyond the stored
    // vectors is refused as well.
    if (m_bOwnerData || !IsValid(row, col) || row >= static_cast<int>(m_Rows.size()))
        return FALSE;
    auto& cells = m_Rows[static_cast<size_t>(row)];
    if (col >= static_cast<int>(cells.size()))
        return FALSE;
    if (cell)
        cell->SetCoords(row, col);
    // The cell previously in the slot is destroyed by this assignment without passing through
    // DeleteCell. A null cell leaves the slot empty.
    cells[static_cast<size_t>(col)] = std::move(cell);
    return TRUE;
}

std::unique_ptr<CGridCellBase> CGridCtrl::NewCell(int row, int col)
{
    // Returns null when there is no factory or the factory makes nothing; callers store that null
    // as an empty slot.
    if (!m_pCellClass)
        return nullptr;
    std::unique_ptr<CGridCellBase> cell = m_pCellClass();
    if (!cell)
        return nullptr;
    cell->SetGrid(this);
    cell->SetCoords(row, col);
    // The fixed bits come from the header counts at the moment of creation, and the format from
    // the cell's own default cell.
    if (col < m_nHeaderColumns)
        cell->SetState(cell->GetState() | GCS_FIXED | GCS_FIXEDCOL);
    if (row < m_nHeaderRows)
        cell->SetState(cell->GetState() | GCS_FIXED | GCS_FIXEDROW);
    if (const CGridDefaultCell* def = cell->GetDefaultCell())
        cell->SetFormat(def->GetFormat());
    return cell;
}

void CGridCtrl::DeleteCell(int row, int col)
{
    if (row < 0 || col < 0 || row >= static_cast<int>(m_Rows.size()))
        return;
    auto& cells = m_Rows[static_cast<size_t>(row)];
    if (col >= static_cast<int>(cells.size()) || !cells[static_cast<size_t>(col)])
        return;
    // The selection forgets the cell before it goes, and its open editor goes unheard.
    m_Selection.erase(CGridCellPos(row, col));
    if (QWidget* editor = cells[static_cast<size_t>(col)]->GetEditor()) {
        if (auto* inPlace = dynamic_cast<CGridInPlaceEditor*>(editor))
            inPlace->Abandon();
        // The editor is hidden at once and deleted later by Qt's event loop, not within this call.
        editor->hide();
        editor->deleteLater();
    }
    // The state is cleared before the cell is freed.
    cells[static_cast<size_t>(col)]->SetState(0);
    cells[static_cast<size_t>(col)].reset();
}

BOOL CGridCtrl::SetCellType(int row, int col, const CellFactory& factory)
{
    if (!factory || !IsValid(row, col))
        return FALSE;
    CGridCellBase* old = GetCell(row, col);
    // In owner-data mode GetCell returns the shared virtual cell, which is not stored, so that
    // case is refused after the lookup.
    if (!old || m_bOwnerData)
        return FALSE;
    std::unique_ptr<CGridCellBase> cell = factory();
    if (!cell)
        return FALSE;
    // The new cell starts as a copy of the old one, and SetCell then destroys the old one.
    cell->CopyFrom(*old);
    return SetCell(row, col, std::move(cell));
}

BOOL CGridCtrl::SetDefaultCellType(CellFactory factory)
{
    if (!factory)
        return FALSE;
    // Only cells created after this call use the new factory; existing cells stay as they are.
    m_pCellClass = std::move(factory);
    return TRUE;
}

// ---- state ----------------------------------------------------------------------------------

CGridDefaultCell* CGridCtrl::DefaultCellFor(BOOL fixedRow, BOOL fixedCol)
{
    // A cell in both a header row and a header column takes the corner default.
    if (fixedRow && fixedCol)
        return &m_DefaultCornerCell;
    if (fixedRow)
        return &m_DefaultHeaderRowCell;
    if (fixedCol)
        return &m_DefaultHeaderColumnCell;
    return &m_DefaultCell;
}

const CGridDefaultCell* CGridCtrl::DefaultCellFor(BOOL fixedRow, BOOL fixedCol) const
{
    // The non-const overload only returns addresses of members, so casting away const changes
    // nothing.
    return const_cast<CGridCtrl*>(this)->DefaultCellFor(fixedRow, fixedCol);
}

BOOL CGridCtrl::IsValid(int row, int col) const
{
    return row >= 0 && row < m_nRowCount && col >= 0 && col < m_nColumnCount;
}

BOOL CGridCtrl::IsValid(const CGridCellSpan& span) const
{
    // Every end must be non-negative and the upper ends must be within the counts. An inverted
    // span, with min greater than max, is invalid.
    return span.minRow >= 0 && span.minCol >= 0 && span.maxRow >= 0 && span.maxCol >= 0 && span.maxRow < m_nRowCount
        && span.maxCol < m_nColumnCount && span.minRow <= span.maxRow && span.minCol <= span.maxCol;
}

// ---- structure ------------------------------------------------------------------------------

int CGridCtrl::InsertColumn(const QString& heading, UINT format, int col)
{
    // -1 appends. Otherwise the position must be between the first non-header column and the
    // count. Inserting within the header columns is refused, and a position equal to the count
    // means append.
    if (col != -1 && (col < m_nHeaderColumns || col > m_nColumnCount))
        return -1;
    if (col == m_nColumnCount)
        col = -1;
    ClearSelection();
    // A grid without rows gets one, so the heading has a cell at row 0. If the insert fails, that
    // row is removed again.
    const bool addedRow = m_nRowCount < 1;
    if (addedRow && !SetRowCount(1))
        return -1;

    const int index = col < 0 ? m_nColumnCount : col;
    const bool inserted = GuardAllocation([&] {
        m_ColumnWidths.reserve(m_ColumnWidths.size() + 1);
        for (auto& cells : m_Rows)
            cells.reserve(cells.size() + 1);
        // All new cells are made before anything is inserted, so a failure leaves the columns as
        // they were.
        std::vector<std::unique_ptr<CGridCellBase>> made;
        if (!m_bOwnerData) {
            made.reserve(m_Rows.size());
            // NewCell sees index at or beyond the header columns, so the new cells are never
            // marked as a fixed column.
            for (int row = 0; row < m_nRowCount; ++row)
                made.push_back(NewCell(row, index));
        }
        // Nothing below allocates: the column goes in whole.
        m_ColumnWidths.insert(m_ColumnWidths.begin() + index, 0);
        for (size_t row = 0; row < made.size(); ++row)
            m_Rows[row].insert(m_Rows[row].begin() + index, std::move(made[row]));
    });
    if (!inserted) {
        if (addedRow)
            SetRowCount(0);
        MessageBox(kOutOfMemory, platform::kAppTitle, MB_OK | MB_ICONERROR);
        return -1;
    }
    // The count changes only after the insert has succeeded whole.
    ++m_nColumnCount;
    // A focus at or to the right of the new column moves one column right with its cell.
    if (m_FocusCell.IsValid() && m_FocusCell.col >= index)
        ++m_FocusCell.col;

    SetItemText(0, index, heading);
    for (int row = 0; row < m_nRowCount; ++row)
        SetItemFormat(row, index, format);
    // The width is the heading's text width, and a negative extent is stored as 0.
    m_ColumnWidths[static_cast<size_t>(index)]
        = static_cast<UINT>(std::max(0, GetTextExtent(0, index, heading).width()));

    m_TopLeftCache = CGridCellPos(-1, -1);
    UpdateScrollBars();
    SetModified();
    return index;
}

int CGridCtrl::InsertRow(const QString& heading, int row)
{
    // Unlike InsertColumn, a position equal to the count is refused here, so appending takes -1.
    // Positions inside the header rows are refused too.
    if (row != -1 && (row < m_nHeaderRows || row >= m_nRowCount))
        return -1;
    ClearSelection();
    // A grid without columns gets one, so the heading has a cell at column 0; it is removed again
    // on failure.
    const bool addedColumn = m_nColumnCount < 1;
    if (addedColumn && !SetColumnCount(1))
        return -1;

    const int index = row < 0 ? m_nRowCount : row;
    const bool inserted = GuardAllocation([&] {
        m_RowHeights.reserve(m_RowHeights.size() + 1);
        std::vector<std::unique_ptr<CGridCellBase>> cells;
        if (!m_bOwnerData) {
            m_Rows.reserve(m_Rows.size() + 1);
            cells.reserve(static_cast<size_t>(m_nColumnCount));
            for (int col = 0; col < m_nColumnCount; ++col)
                cells.push_back(NewCell(index, col));
            // In owner-data mode only the height is inserted, since no cells are stored.
            m_Rows.insert(m_Rows.begin() + index, std::move(cells));
        }
        m_RowHeights.insert(m_RowHeights.begin() + index, 0);
    });
    if (!inserted) {
        if (addedColumn)
            SetColumnCount(0);
        MessageBox(kOutOfMemory, platform::kAppTitle, MB_OK | MB_ICONERROR);
        return -1;
    }
    ++m_nRowCount;
    if (m_FocusCell.IsValid() && m_FocusCell.row >= index)
        ++m_FocusCell.row;

    SetItemText(index, 0, heading);
    // An empty heading takes the header row's default height; otherwise the row is as tall as the
    // heading's text.
    const int height
        = heading.isEmpty() ? m_DefaultHeaderRowCell.GetHeight() : GetTextExtent(index, 0, heading).height();
    m_RowHeights[static_cast<size_t>(index)] = static_cast<UINT>(std::max(0, height));

    m_TopLeftCache = CGridCellPos(-1, -1);
    UpdateScrollBars();
    SetModified();
    return index;
}

BOOL CGridCtrl::DeleteColumn(int col)
{
    if (col < 0 || col >= m_nColumnCount)
        return FALSE;
    ClearSelection();
    if (!m_bOwnerData)
        for (int row = 0; row < static_cast<int>(m_Rows.size()); ++row) {
            // DeleteCell runs before the slot is erased, so the cell's selection entry and editor
            // are dealt with first.
            DeleteCell(row, col);
            auto& cells = m_Rows[static_cast<size_t>(row)];
            cells.erase(cells.begin() + col);
        }
    m_ColumnWidths.erase(m_ColumnWidths.begin() + col);
    --m_nColumnCount;
    // Deleting a header column leaves one header column fewer.
    if (col < m_nHeaderColumns)
        --m_nHeaderColumns;
    // The focus is cleared when its column goes, and shifts left when it was to the right of it.
    if (m_FocusCell.col == col)
        m_FocusCell = CGridCellPos(-1, -1);
    else if (m_FocusCell.IsValid() && m_FocusCell.col > col)
        --m_FocusCell.col;
    m_TopLeftCache = CGridCellPos(-1, -1);
    UpdateScrollBars();
    SetModified();
    return TRUE;
}

BOOL CGridCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= m_nRowCount)
        return FALSE;
    ClearSelection();
    if (!m_bOwnerData) {
        DeleteRowCells(row);
        m_Rows.erase(m_Rows.begin() + row);
    }
    m_RowHeights.erase(m_RowHeights.begin() + row);
    --m_nRowCount;
    // This is the same header and focus bookkeeping as in DeleteColumn, applied to rows.
    if (row < m_nHeaderRows)
        --m_nHeaderRows;
    if (m_FocusCell.row == row)
        m_FocusCell = CGridCellPos(-1, -1);
    else if (m_FocusCell.IsValid() && m_FocusCell.row > row)
        --m_FocusCell.row;
    m_TopLeftCache = CGridCellPos(-1, -1);
    UpdateScrollBars();
    SetModified();
    return TRUE;
}

BOOL CGridCtrl::DeleteNonFixedRows()
{
    // Deleting from the bottom means each index still names the same row when its turn comes. The
    // result is always TRUE.
    for (int row = m_nRowCount - 1; row >= m_nHeaderRows; --row)
        DeleteRow(row);
    return TRUE;
}

void CGridCtrl::FillClientArea()
{
    const QRect client = viewport()->rect();
    // Clamping to at least 1 keeps a zero-sized default cell from dividing by zero.
    const int width = std::max(1, m_DefaultCell.GetWidth());
    const int height = std::max(1, m_DefaultCell.GetHeight());
    // For example, a 400×200 viewport with 100×20 default cells gives 5 columns and 11 rows. The
    // extra one in each count covers a partly visible last cell.
    SetColumnCount(client.width() / width + 1);
    SetRowCount(client.height() / height + 1);
    SetFixedRowCount(1);
    SetFixedColumnCount(1);
    ExpandToFit(TRUE);
}

// ---- queries and switches -------------------------------------------------------------------

BOOL CGridCtrl::IsCellFixed(int row, int col) const
{
    // The test uses the counts only, with no bounds check, so any negative row or column counts as
    // fixed.
    return row < m_nHeaderRows || col < m_nHeaderColumns;
}

BOOL CGridCtrl::IsCellEditable(int row, int col) const
{
    return CanEditCell(row, col);
}

CGridCellPos CGridCtrl::GetNextItem(const CGridCellPos& start, UINT flags) const
{
    // Condition flags name state bits, but for "modified", which is bit 0x80 of a cell.
    UINT wanted = flags & 0x1F;
    // For example, flags 0x21 look for cells with state bit 0x01 or with GCS_MODIFIED. With no
    // condition bits at all, every cell matches.
    if (flags & 0x20)
        wanted |= GCS_MODIFIED;
    const auto matches = [&](int row, int col) {
        if (wanted == 0)
            return true;
        const CGridCellBase* cell = GetCell(row, col);
        return cell && (cell->GetState() & wanted) != 0;
    };

    // 0xE00 scans forward row by row. It takes the rest of the start row after start.col, then
    // each later row from the first non-header column; a start row of 0 or less begins at the
    // first non-header row.
    if ((flags & 0xE00) == 0xE00) {
        int row = start.row <= 0 ? m_nHeaderRows : start.row;
        for (; row < m_nRowCount; ++row)
            for (int col = row == start.row ? start.col + 1 : m_nHeaderColumns; col < m_nColumnCount; ++col)
                if (matches(row, col))
                    return { row, col };
        return {};
    }
    // 0xA00 scans each row from start.row onward, but only in the columns after start.col.
    if ((flags & 0xE00) == 0xA00) {
        for (int row = start.row <= 0 ? m_nHeaderRows : start.row; row < m_nRowCount; ++row)
            for (int col = start.col + 1; col < m_nColumnCount; ++col)
                if (matches(row, col))
                    return { row, col };
        return {};
    }
    if (!IsValid(start))
        return {};
    // Otherwise each direction bit is tried in this order: rows above, rows below, columns left,
    // columns right. The first match wins, and header rows and columns are included.
    if (flags & 0x100)
        for (int row = start.row - 1; row >= 0; --row)
            if (matches(row, start.col))
                return { row, start.col };
    if (flags & 0x200)
        for (int row = start.row + 1; row < m_nRowCount; ++row)
            if (matches(row, start.col))
                return { row, start.col };
    if (flags & 0x400)
        for (int col = start.col - 1; col >= 0; --col)
            if (matches(start.row, col))
                return { start.row, col };
    if (flags & 0x800)
        for (int col = start.col + 1; col < m_nColumnCount; ++col)
            if (matches(start.row, col))
                return { start.row, col };
    return {};
}

void CGridCtrl::SetListMode(BOOL enable)
{
    // The selection and the sorted column are reset because switching modes changes what a
    // selection covers.
    ResetSelectedRange();
    m_nSortedColumn = -1;
    m_bRowMode = enable;
    // Row headers no longer select, whichever way the mode is switched.
    m_bRowHeaderSelects = FALSE;
    Refresh();
}

void CGridCtrl::SetVirtualMode(BOOL virtualMode)
{
    // Switching mode empties the grid, because stored cells and owner-supplied cells cannot
    // coexist; every count ends at 0.
    DeleteAllItems();
    m_bOwnerData = virtualMode;
    // Turning virtual mode on also turns off editing, header sorting and header selection. Turning
    // it off restores none of them.
    if (virtualMode) {
        m_bEditEnabled = FALSE;
        m_bHeaderSorts = FALSE;
        m_bRowHeaderSelects = FALSE;
        m_bColumnHeaderSelects = FALSE;
        m_nFitStyle = 1;
    }
}
