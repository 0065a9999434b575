// CGridCtrl sorting: the text and number comparisons and the quick sort that moves rows whole.

#include "controls/ui/grid/GridCtrl.h"

#include <limits>

// ---- sorting --------------------------------------------------------------------------------

int CGridCtrl::CompareCellText(const CGridCellBase* a, const CGridCellBase* b, qintptr /*data*/)
{
    // A missing cell compares equal to anything.
    if (!a || !b)
        return 0;
    // Without a locale, QString::compare orders by UTF-16 code unit values.
    return QString::compare(a->GetText(), b->GetText(), Qt::CaseSensitive);
}

// Skips leading spaces and \t..\r, takes an optional sign, then digits up to the first non-digit;
// no digits give 0. Values past the range of long saturate at its ends.
long CGridCtrl::TextToLong(const QString& text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated negative, so the most negative value fits too.
    constexpr long least = std::numeric_limits<long>::min();
    long value = 0;
    bool saturated = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i].unicode() - '0';
        if (saturated)
            continue;
        // Tests before multiplying: value * 10 - digit stays at or above least exactly when value
        // >= (least + digit) / 10, since this division rounds toward zero.
        if (value < (least + digit) / 10) {
            saturated = true;
            value = least;
            continue;
        }
        // For example, "123" builds -1, -12, -123.
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // A positive number that reached least (or saturated) becomes the largest long; any other
    // value only flips its sign.
    return value == least ? std::numeric_limits<long>::max() : -value;
}

int CGridCtrl::CompareCellNumbers(const CGridCellBase* a, const CGridCellBase* b, qintptr /*data*/)
{
    if (!a || !b)
        return 0;
    // Text with no leading number counts as 0.
    const long x = TextToLong(a->GetText());
    const long y = TextToLong(b->GetText());
    return x < y ? -1 : x > y ? 1 : 0;
}

void CGridCtrl::SetSortColumn(int col)
{
    // Row 0 of the old and new columns is repainted, so the sort mark moves with the sort column.
    if (m_nSortedColumn >= 0)
        InvalidateCellRect(0, m_nSortedColumn);
    m_nSortedColumn = col;
    if (col >= 0)
        InvalidateCellRect(0, col);
}

BOOL CGridCtrl::SortItems(int col, BOOL ascending, qintptr data)
{
    // The custom comparison is used when set; otherwise text is compared.
    if (m_pfnSortCompare)
        return SortItemsWith(m_pfnSortCompare, col, ascending, data);
    return SortItemsWith(&CGridCtrl::CompareCellText, col, ascending, data);
}

BOOL CGridCtrl::SortTextItems(int col, BOOL ascending, qintptr data)
{
    return SortItemsWith(&CGridCtrl::CompareCellText, col, ascending, data);
}

BOOL CGridCtrl::SortItemsWith(const CompareFunction& compare, int col, BOOL ascending, qintptr data)
{
    // Nothing is sorted in owner-data mode, for a bad column or with fewer than two non-header
    // rows.
    if (!compare || col < 0 || col >= m_nColumnCount || m_nRowCount - m_nHeaderRows < 2 || m_bOwnerData)
        return FALSE;
    // An open edit ends first: its text goes to its cell, which then moves with its row.
    EndFocusCellEdit();
    SetSortColumn(col);
    m_bSortUp = ascending;
    // The selection and focus are stored as positions, which moving rows would make stale, so both
    // are cleared before the sort.
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    // A high of -1 means the last row.
    const BOOL sorted = QuickSortRange(compare, col, ascending, data, m_nHeaderRows, -1);
    Refresh();
    return sorted;
}

void CGridCtrl::SwapRows(int a, int b)
{
    // Cell pointers and heights swap together. Each cell in both rows then gets its new position,
    // so later Draw calls and lookups agree.
    std::swap(m_Rows[static_cast<size_t>(a)], m_Rows[static_cast<size_t>(b)]);
    for (int row : { a, b })
        for (int col = 0; col < m_nColumnCount; ++col)
            if (CGridCellBase* cell = m_Rows[static_cast<size_t>(row)][static_cast<size_t>(col)].get())
                cell->SetCoords(row, col);
    std::swap(m_RowHeights[static_cast<size_t>(a)], m_RowHeights[static_cast<size_t>(b)]);
}

BOOL CGridCtrl::QuickSortRange(const CompareFunction& compare, int col, BOOL ascending, qintptr data, int low, int high)
{
    if (m_bOwnerData || col < 0 || col >= m_nColumnCount)
        return FALSE;
    if (high == -1)
        high = m_nRowCount - 1;
    // Rows inside the headers are never sorted, and a range of fewer than two rows returns FALSE.
    if (low < m_nHeaderRows || high >= m_nRowCount || low >= high)
        return FALSE;
    const auto cell = [&](int row) { return m_Rows[static_cast<size_t>(row)][static_cast<size_t>(col)].get(); };
    // The smaller part recurses, the larger one loops: the depth stays logarithmic.
    while (low < high) {
        // The pivot is a cell object: it moves with its row during the pass.
        const CGridCellBase* pivot = cell((low + high) / 2);
        int i = low;
        int j = high;
        // A Hoare partition: i stops at a cell that is not before the pivot, j at one that is not
        // after it, and the pair is swapped. The i < high and j > low limits keep both inside the
        // range.
        while (i <= j) {
            if (ascending) {
                while (i < high && compare(cell(i), pivot, data) < 0)
                    ++i;
                while (j > low && compare(cell(j), pivot, data) > 0)
                    --j;
            } else {
                // Descending order uses the same walk with the comparisons reversed.
                while (i < high && compare(cell(i), pivot, data) > 0)
                    ++i;
                while (j > low && compare(cell(j), pivot, data) < 0)
                    --j;
            }
            if (i <= j) {
                // Equal cells are not swapped, which avoids moving rows for nothing, but i and j
                // still advance.
                if (i != j && compare(cell(i), cell(j), data) != 0)
                    SwapRows(i, j);
                ++i;
                --j;
            }
        }
        // The smaller side recurses and the larger one is handled by the next turn of the loop.
        if (j - low < high - i) {
            if (low < j)
                QuickSortRange(compare, col, ascending, data, low, j);
            low = i;
        } else {
            if (i < high)
                QuickSortRange(compare, col, ascending, data, i, high);
            high = j;
        }
    }
    return TRUE;
}
