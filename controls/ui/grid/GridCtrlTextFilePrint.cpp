// CGridCtrl text files and printing: saving and loading the cell texts with a separator, the
// print margins, pagination and the pages with their title and page numbers.

#include "controls/ui/grid/GridCtrl.h"

#include "controls/ui/FontFromLogFont.h"

#include "platform/MessageBox.h"
#include "platform/SafeSave.h"
#include "platform/TextFormat.h"

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>
#include <ctime>

namespace {

// Format for an open failure: %1 takes the path and %2 the reason the file layer reports.
constexpr const char* kCannotOpen = "%1 cannot be opened.\n%2";
constexpr const char* kUnableToSave = "Unable to save grid list";
constexpr const char* kUnableToLoad = "Unable to load grid data";

} // namespace

// ---- text files -----------------------------------------------------------------------------

bool CGridCtrl::WriteText(platform::SafeSave& file, const QByteArray& bytes)
{
    // Writes the whole UTF-8 text in one call; the result is the save layer's own success flag.
    return file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Writes every cell row by row, with fields joined by the separator and each row ended by a
// newline. Header rows and columns are included because indices start at 0. A missing cell writes
// an empty field, so a 2x3 grid gives 2 lines with 2 separators each. On any failure a warning box
// is shown and FALSE is returned.
BOOL CGridCtrl::Save(const QString& path, QChar separator)
{
    platform::SafeSave file;
    // The path is converted with the local file-name encoding before it reaches the save layer.
    if (!file.Open(QFile::encodeName(path).toStdString())) {
        MessageBox(QString::fromLatin1(kCannotOpen).arg(path, QString::fromStdString(file.Error())).toStdString(),
            platform::kAppTitle, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    QString text;
    // The text is built fully in memory and written in one piece once this loop ends.
    for (int row = 0; row < m_nRowCount; ++row)
        for (int col = 0; col < m_nColumnCount; ++col) {
            if (const CGridCellBase* cell = GetCell(row, col))
                text += cell->GetText();
            // The last column closes the line; with ',' the row "a","","c" becomes "a,,c\n".
            text += col == m_nColumnCount - 1 ? QChar(QLatin1Char('\n')) : separator;
        }
    // Commit runs only after a successful write; either failure cancels the save and shows one
    // warning.
    if (!WriteText(file, text.toUtf8()) || !file.Commit()) {
        // The failure's own reason, read before the save is dropped; the reason on the line below.
        const std::string reason = file.Error();
        file.Cancel();
        // With no reason text the message is the bare heading; otherwise the reason follows on its
        // own line.
        MessageBox(reason.empty() ? std::string(kUnableToSave) : std::string(kUnableToSave) + "\n" + reason,
            platform::kAppTitle, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

namespace {

// A line's fields: each ends at the separator or the line's end; an empty field at the very
// end ends the list.
QStringList SplitFields(const QString& line, QChar separator)
{
    // With ',' the line "a,b," gives "a","b"; ",," gives two empty fields; an empty line gives an
    // empty list.
    QStringList fields;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype next = line.indexOf(separator, pos);
        if (next < 0) {
            if (pos < line.size())
                fields.push_back(line.mid(pos));
            return fields;
        }
        fields.push_back(line.mid(pos, next - pos));
        // Steps past the separator; a separator at the very end leaves pos at the line's size,
        // which ends the list without an empty field.
        pos = next + 1;
    }
}

// The bytes at the end of a chunk that start a UTF-8 character the chunk cuts off, else 0.
qsizetype IncompleteUtf8Tail(const QByteArray& bytes)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype continuation = 0;
    // Walks back over at most 3 continuation bytes (10xxxxxx). A chunk ending E2 82 has
    // continuation 1, and the lead E2 announces 3 bytes, so 2 is returned. A chunk ending E2 82 AC
    // holds a whole character, so 0 is returned.
    while (continuation < 3 && continuation < bytes.size() && (byte(bytes.size() - 1 - continuation) & 0xC0) == 0x80)
        ++continuation;
    const qsizetype lead = bytes.size() - 1 - continuation;
    // A lead at index 0 or before the chunk gives 0, so chopping the tail always leaves at least
    // one byte.
    if (lead < 1)
        return 0;
    const unsigned char c = byte(lead);
    // A byte with no multi-byte lead pattern counts as length 1, which never exceeds continuation
    // + 1 and so yields 0.
    const qsizetype length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return length > continuation + 1 ? continuation + 1 : 0;
}

} // namespace

// Loads a separated text file: the first line's fields become column headings and each later line
// becomes a row. Owner-data grids are refused with FALSE and no message. The grid is emptied only
// after the file opens, so a failed open keeps the current contents.
BOOL CGridCtrl::Load(const QString& path, QChar separator)
{
    if (m_bOwnerData)
        return FALSE;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox(QString::fromLatin1(kCannotOpen).arg(path, file.errorString()).toStdString(), platform::kAppTitle,
            MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    // From here on, a failure leaves the grid holding whatever rows were read so far.
    DeleteAllItems();
    // Lines of at most 1023 bytes; a longer one goes on as the next line.
    constexpr qint64 kLineBytes = 1023;
    // Reads one line, drops its line end ("\n", "\r\n" or a trailing "\r") and decodes the bytes
    // into text. Returns false when nothing more is read.
    const auto readLine = [&](QString& line) {
        QByteArray bytes = file.readLine(kLineBytes + 1);
        if (bytes.isEmpty())
            return false;
        if (bytes.endsWith('\n')) {
            bytes.chop(1);
        } else if (bytes.size() >= kLineBytes) {
            // A line that just fills the chunk ends here: its line end is no line of its own.
            if (file.peek(1) == "\n")
                file.skip(1);
            else if (file.peek(2) == "\r\n")
                file.skip(2);
            else if (const qsizetype tail = IncompleteUtf8Tail(bytes); tail > 0 && file.seek(file.pos() - tail))
                bytes.chop(tail); // the next line starts with the whole character
        }
        // A "\r" before the chopped newline, or one at a full chunk's end, is removed here.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        line = QString::fromStdString(
            platform::DecodeEightBitText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
        return true;
    };
    QString line;
    bool failed = false;
    // An empty file creates no columns and no rows, and still returns TRUE after AutoSizeColumns.
    if (readLine(line)) {
        for (const QString& heading : SplitFields(line, separator))
            InsertColumn(heading, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        while (readLine(line)) {
            const QStringList fields = SplitFields(line, separator);
            // An empty line still appends its row, so line i stays row i.
            const int row = InsertRow(fields.isEmpty() ? QString() : fields[0]);
            if (row < 0) {
                failed = true;
                break;
            }
            // Fields beyond the column count are dropped; a line with fewer fields leaves its
            // remaining cells unset by this loop.
            for (int k = 1; k < fields.size() && k < m_nColumnCount; ++k)
                SetItemText(row, k, fields[k]);
        }
    }
    // A read error reported by the file is handled like a failed row insert: both give the same
    // warning and FALSE.
    if (failed || file.error() != QFileDevice::NoError) {
        MessageBox(kUnableToLoad, platform::kAppTitle, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    // Column widths are fitted only after a successful load.
    AutoSizeColumns();
    return TRUE;
}

// ---- print margins --------------------------------------------------------------------------

void CGridCtrl::SetPrintMarginInfo(
    int headerLines, int footerLines, int leftChars, int rightChars, int topLines, int bottomLines, int gapLines)
{
    // A negative argument keeps the current value, so SetPrintMarginInfo(-1, -1, 5, 5, -1, -1, -1)
    // changes only the left and right margins.
    const auto keep = [](int& member, int value) {
        if (value >= 0)
            member = value;
    };
    keep(m_nHeaderLines, headerLines);
    keep(m_nFooterLines, footerLines);
    keep(m_nLeftMarginChars, leftChars);
    keep(m_nRightMarginChars, rightChars);
    keep(m_nTopMarginLines, topLines);
    keep(m_nBottomMarginLines, bottomLines);
    keep(m_nGapLines, gapLines);
}

// Reads out the seven margin values in the setter's order.
void CGridCtrl::GetPrintMarginInfo(int& headerLines, int& footerLines, int& leftChars, int& rightChars, int& topLines,
    int& bottomLines, int& gapLines) const
{
    headerLines = m_nHeaderLines;
    footerLines = m_nFooterLines;
    leftChars = m_nLeftMarginChars;
    rightChars = m_nRightMarginChars;
    topLines = m_nTopMarginLines;
    bottomLines = m_nBottomMarginLines;
    gapLines = m_nGapLines;
}

// ---- printing -------------------------------------------------------------------------------

namespace {

// Packs consecutive lines from first into bands whose sizes sum to at most usable; each pair holds
// a band's first and last index. A line larger than usable still gets its own band, because a band
// is closed only when it already holds something. Sizes {10,20,30,40} with first 1 and usable 50
// give (1,2) and (3,3). There are no bands when usable is not positive or first is past the end.
std::vector<std::pair<int, int>> Bands(const std::vector<int>& sizes, int first, int usable)
{
    std::vector<std::pair<int, int>> bands;
    const int count = static_cast<int>(sizes.size());
    if (usable <= 0 || first >= count)
        return bands;
    int start = first;
    int sum = 0;
    for (int line = first; line < count; ++line) {
        const int size = sizes[static_cast<size_t>(line)];
        if (sum > 0 && sum + size > usable) {
            bands.emplace_back(start, line - 1);
            start = line;
            sum = 0;
        }
        sum += size;
    }
    // The last open band always closes at the last line.
    bands.emplace_back(start, count - 1);
    return bands;
}

} // namespace

// Row bands always come from Bands. Without column paging, all columns from firstCol share one
// band and usableWidth is ignored. With column paging, columns are packed like rows.
GridPagination PaginateGrid(const std::vector<int>& rowHeights, int firstRow, int usableHeight,
    const std::vector<int>& columnWidths, int firstCol, int usableWidth, bool columnPaging)
{
    GridPagination pagination;
    pagination.rowBands = Bands(rowHeights, firstRow, usableHeight);
    if (!columnPaging) {
        if (firstCol < static_cast<int>(columnWidths.size()))
            pagination.columnBands.emplace_back(firstCol, static_cast<int>(columnWidths.size()) - 1);
    } else {
        pagination.columnBands = Bands(columnWidths, firstCol, usableWidth);
    }
    return pagination;
}

// Returns the nearest ancestor widget with a non-empty title, else this widget's own title, which
// may be empty.
QString CGridCtrl::AncestorTitle() const
{
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    return windowTitle();
}

QString CGridCtrl::PageNumberText(int page) const
{
    // m_nLastPage is set in OnBeginPrinting, so the total is meaningful only during a print run;
    // page 2 of 5 reads "Page 2 of 5".
    return QString::asprintf("Page %d of %d", page, m_nLastPage);
}

// Prints every page of the grid. With a null printer, a print dialog runs on a printer owned here,
// and cancelling returns FALSE before anything is drawn. FALSE is also returned when painting
// cannot begin or a new page fails.
BOOL CGridCtrl::Print(QPrinter* printer)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>();
        QPrintDialog dialog(own.get(), this);
        // The dialog offers no file output, selection or page range; the loop below prints every
        // page regardless.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        if (dialog.exec() != QDialog::Accepted)
            return FALSE;
        printer = own.get();
    }
    // The document name prefers the application's display name and falls back to the nearest
    // window title.
    QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty())
        name = AncestorTitle();
    printer->setDocName(name);
    QPainter painter;
    if (!painter.begin(printer))
        return FALSE;
    // Must run before the loop: it computes m_nLastPage and the bands that OnPrint reads.
    OnBeginPrinting(&painter, printer);
    bool good = true;
    for (int page = 1; page <= m_nLastPage && good; ++page) {
        // A new page is started before each page except the first; a failure here stops the run
        // and aborts the job.
        if (page > 1 && !printer->newPage()) {
            good = false;
            break;
        }
        m_nCurrentPage = page;
        OnPrint(&painter, printer, page);
    }
    // End-of-print cleanup runs on success and failure alike, before the painter closes.
    OnEndPrinting(&painter, printer);
    if (!good)
        printer->abort();
    painter.end();
    return good ? TRUE : FALSE;
}

// Sets up a print run: chooses the print font, measures an average character, and sizes the
// logical page and the area left for cells. It then splits rows, and in print mode also columns,
// into page bands.
void CGridCtrl::OnBeginPrinting(QPainter* /*painter*/, QPrinter* printer)
{
    LogFont logFont;
    logFont.lfHeight = -10;
    logFont.lfWeight = 400;
    logFont.lfFaceName = "Arial";
    m_PrintFont = FontFromLogFont(logFont);
    const QFontMetrics metrics(m_PrintFont, printer);
    const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ").left(52);
    // The average character width is the sample's advance divided by 52; both sizes are kept at 1
    // or more so neither is 0.
    m_PrintCharSize = QSize(std::max(1, metrics.horizontalAdvance(sample) / 52), std::max(1, metrics.height()));
    m_PaperExtent = QSize(std::max(1, printer->width()), std::max(1, printer->height()));
    const int charW = m_PrintCharSize.width();
    const int charH = m_PrintCharSize.height();
    // In print mode the page is the paper scaled to the screen's resolution, then to three
    // quarters. With 96 dpi on screen, 600 dpi on the printer and 4800 paper pixels, 96*4800/600 =
    // 768 and 768*3/4 = 576.
    if (m_bPrintMode) {
        m_PageExtent
            = QSize(viewport()->logicalDpiX() * m_PaperExtent.width() / std::max(1, printer->logicalDpiX()) * 3 / 4,
                viewport()->logicalDpiY() * m_PaperExtent.height() / std::max(1, printer->logicalDpiY()) * 3 / 4);
    } else {
        // Otherwise the page is as wide as the whole grid plus both margins, and its height keeps
        // the paper's aspect: width 1000 on 4800x6400 paper gives 1333.
        const int width = std::max(1, GetVirtualWidth() + (m_nLeftMarginChars + m_nRightMarginChars) * charW);
        m_PageExtent = QSize(width,
            static_cast<int>(std::lround(static_cast<double>(width) * m_PaperExtent.height() / m_PaperExtent.width())));
    }
    // The height left for scrolling rows is the page minus the fixed rows, the header and footer
    // lines, and a gap above and below. It can go negative on a small page; the clip rectangles
    // later clamp it to 0.
    m_nPrintableHeight
        = m_PageExtent.height() - GetFixedRowHeight() - (m_nHeaderLines + m_nFooterLines + 2 * m_nGapLines) * charH;
    m_nPrintableWidth
        = m_PageExtent.width() - GetFixedColumnWidth() - (m_nLeftMarginChars + m_nRightMarginChars) * charW;
    std::vector<int> heights(m_RowHeights.begin(), m_RowHeights.end());
    std::vector<int> widths(m_ColumnWidths.begin(), m_ColumnWidths.end());
    // Only print mode pages across; otherwise the page width was built from the grid width. Paging
    // starts after the header rows and columns, which every page draws again.
    m_Pagination = PaginateGrid(
        heights, m_nHeaderRows, m_nPrintableHeight, widths, m_nHeaderColumns, m_nPrintableWidth, m_bPrintMode);
    m_nPagesDown = m_Pagination.PagesDown();
    m_nPagesAcross = m_Pagination.PagesAcross();
    m_nLastPage = m_Pagination.PageCount();
    m_nCurrentPage = 1;
}

// Draws one page: the title at the top, the fixed rows and columns for this page's bands, the
// band's cells clipped to the printable area, and the footer. Painter state is saved and restored
// around the whole page.
void CGridCtrl::OnPrint(QPainter* painter, QPrinter* printer, int page)
{
    painter->save();
    painter->setFont(m_PrintFont);
    const int charW = m_PrintCharSize.width();
    const int charH = m_PrintCharSize.height();
    // The logical window starts at minus the left margin, so x = 0 is the printable area's left
    // edge, and the whole logical page maps onto the paper pixels.
    painter->setWindow(-m_nLeftMarginChars * charW, 0, m_PageExtent.width(), m_PageExtent.height());
    painter->setViewport(0, 0, m_PaperExtent.width(), m_PaperExtent.height());
    painter->setPen(Qt::black);

    const int printableWidth = m_PageExtent.width() - (m_nLeftMarginChars + m_nRightMarginChars) * charW;
    // m_PrintRect carries the header area to PrintTitle and later the footer area to
    // PrintPageNumber, so it must be set before each call.
    m_PrintRect = QRect(0, 0, printableWidth, m_nHeaderLines * charH);
    PrintTitle(painter, printer);

    const int rowBand = m_Pagination.RowBand(page);
    const int columnBand = m_Pagination.ColumnBand(page);
    // The defaults are an empty range (first > last), so a band index past the list prints no
    // cells or label rows for that direction.
    m_nPrintFirstRow = m_nHeaderRows;
    m_nPrintLastRow = m_nHeaderRows - 1;
    if (rowBand <= static_cast<int>(m_Pagination.rowBands.size())) {
        m_nPrintFirstRow = m_Pagination.rowBands[static_cast<size_t>(rowBand - 1)].first;
        m_nPrintLastRow = m_Pagination.rowBands[static_cast<size_t>(rowBand - 1)].second;
    }
    m_nPrintFirstColumn = m_nHeaderColumns;
    m_nPrintLastColumn = m_nHeaderColumns - 1;
    if (columnBand <= static_cast<int>(m_Pagination.columnBands.size())) {
        m_nPrintFirstColumn = m_Pagination.columnBands[static_cast<size_t>(columnBand - 1)].first;
        m_nPrintLastColumn = m_Pagination.columnBands[static_cast<size_t>(columnBand - 1)].second;
    }

    // Fixed rows start one gap below the header area; scrolling rows start below all fixed rows.
    const int headingTop = m_PrintRect.bottom() + 1 + m_nGapLines * charH;
    const int rowsTop = headingTop + GetFixedRowHeight();
    PrintLabelColumns(painter, printer, rowsTop);
    PrintHeadingRows(painter, printer, headingTop);

    // The page's cells; a band's one line larger than the page is cut at the page's edge.
    if (m_nPrintFirstRow <= m_nPrintLastRow && m_nPrintFirstColumn <= m_nPrintLastColumn) {
        painter->save();
        // In print mode cells are clipped to the printable width, otherwise to the full page
        // width.
        painter->setClipRect(QRect(GetFixedColumnWidth(), rowsTop,
            m_bPrintMode ? m_nPrintableWidth : m_PageExtent.width(), std::max(0, m_nPrintableHeight)));
        int y = rowsTop;
        for (int row = m_nPrintFirstRow; row <= m_nPrintLastRow; ++row) {
            PrintRowStrip(painter, row, m_nPrintFirstColumn, m_nPrintLastColumn, GetFixedColumnWidth(), y);
            // Each row moves y down by its own height; a zero-height row draws nothing and adds
            // nothing.
            y += GetRowHeight(row);
        }
        painter->restore();
    }

    const int footerHeight = m_nFooterLines * charH;
    // The footer area is the page's bottom lines; setting m_PrintRect hands it to PrintPageNumber.
    m_PrintRect = QRect(0, m_PageExtent.height() - footerHeight, printableWidth, footerHeight);
    PrintPageNumber(painter, printer, page);
    painter->restore();
}

void CGridCtrl::OnEndPrinting(QPainter* /*painter*/, QPrinter* /*printer*/)
{
    // Dropping the print font ends the run; the other print members keep their last values.
    m_PrintFont = QFont();
}

// Draws one row's cells from firstCol to lastCol starting at x, y, with grid lines chosen by
// m_nLineStyle: 1 horizontal, 2 vertical, 3 both. Cell rectangles are inclusive, so a 50-wide
// column at x 10 spans 10..59.
void CGridCtrl::PrintRowStrip(QPainter* painter, int row, int firstCol, int lastCol, int x, int y)
{
    const int height = GetRowHeight(row);
    if (height <= 0)
        return;
    const bool horizontal = m_nLineStyle == 1 || m_nLineStyle == 3;
    const bool vertical = m_nLineStyle == 2 || m_nLineStyle == 3;
    for (int col = firstCol; col <= lastCol; ++col) {
        const int width = GetColumnWidth(col);
        // A zero-width column is skipped without advancing x, so the next column takes its place.
        if (width <= 0)
            continue;
        const WinRect rect { x, y, x + width - 1, y + height - 1 };
        if (CGridCellBase* cell = GetCell(row, col))
            cell->PrintCell(painter, row, col, rect);
        if (horizontal) {
            painter->drawLine(rect.left, rect.bottom, rect.right, rect.bottom);
            // Only the grid's first row and first column get the outer top and left lines; other
            // cells rely on a neighbour's bottom or right line.
            if (row == 0)
                painter->drawLine(rect.left, rect.top, rect.right, rect.top);
        }
        if (vertical) {
            painter->drawLine(rect.right, rect.top, rect.right, rect.bottom);
            if (col == 0)
                painter->drawLine(rect.left, rect.top, rect.left, rect.bottom);
        }
        x += width;
    }
}

// Each fixed row is drawn twice: first its fixed columns at the left edge, then the page's column
// band to their right. That second part is clipped to the row's height and the printable width, or
// the full page width outside print mode.
void CGridCtrl::PrintHeadingRows(QPainter* painter, QPrinter* /*printer*/, int y)
{
    for (int row = 0; row < m_nHeaderRows; ++row) {
        PrintRowStrip(painter, row, 0, m_nHeaderColumns - 1, 0, y);
        if (m_nPrintFirstColumn <= m_nPrintLastColumn) {
            painter->save();
            painter->setClipRect(QRect(GetFixedColumnWidth(), y,
                m_bPrintMode ? m_nPrintableWidth : m_PageExtent.width(), std::max(0, GetRowHeight(row))));
            PrintRowStrip(painter, row, m_nPrintFirstColumn, m_nPrintLastColumn, GetFixedColumnWidth(), y);
            painter->restore();
        }
        y += GetRowHeight(row);
    }
}

// Draws the fixed columns for the page's rows from y down, clipped to the fixed width and the
// printable height; nothing is drawn when there are no fixed columns.
void CGridCtrl::PrintLabelColumns(QPainter* painter, QPrinter* /*printer*/, int y)
{
    if (m_nHeaderColumns == 0)
        return;
    painter->save();
    painter->setClipRect(QRect(0, y, GetFixedColumnWidth(), std::max(0, m_nPrintableHeight)));
    for (int row = m_nPrintFirstRow; row <= m_nPrintLastRow; ++row) {
        PrintRowStrip(painter, row, 0, m_nHeaderColumns - 1, 0, y);
        y += GetRowHeight(row);
    }
    painter->restore();
}

// Draws the header: the nearest window title centred, the application name right-aligned in the
// same rectangle, and a rule along its bottom.
void CGridCtrl::PrintTitle(QPainter* painter, QPrinter* /*printer*/)
{
    painter->save();
    QFont bold = m_PrintFont;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(Qt::black);
    const QString title = AncestorTitle();
    if (!title.isEmpty())
        painter->drawText(m_PrintRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, title);
    const QString application = QGuiApplication::applicationDisplayName();
    if (!application.isEmpty())
        painter->drawText(m_PrintRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, application);
    painter->drawLine(m_PrintRect.left(), m_PrintRect.bottom(), m_PrintRect.right(), m_PrintRect.bottom());
    painter->restore();
}

// Draws the footer: a rule along its top, the page text on the left and the local date and time in
// the locale's "%c" form on the right, both in bold.
void CGridCtrl::PrintPageNumber(QPainter* painter, QPrinter* /*printer*/, int page)
{
    painter->save();
    painter->setPen(Qt::black);
    painter->drawLine(m_PrintRect.left(), m_PrintRect.top(), m_PrintRect.right(), m_PrintRect.top());
    QFont bold = m_PrintFont;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->drawText(m_PrintRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, PageNumberText(page));
    char stamp[128] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%c", &local);
    painter->drawText(
        m_PrintRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLocal8Bit(stamp));
    painter->restore();
}
