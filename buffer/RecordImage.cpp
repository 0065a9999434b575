/*
 * Keeps the image that a record reader fills. Store places each data record at its address plus
 * the offset in the caller's buffer, grows the buffer with the fill value, and sets one bit per
 * byte in m_written so that a later record giving those bytes the same values passes while
 * different values are refused. The bitmap and the buffer grow together, so every stored byte has
 * its bit. Refused records go through AddProblem, which counts every one and keeps the first ones
 * with their line.
 */
#include "buffer/RecordImage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace buffer {

// Gives each kind its message word; the final empty string covers a value that is none of the
// enumerators.
const char* ProblemKindText(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::NotARecord:
        return "not a record";
    case ProblemKind::Length:
        return "length";
    case ProblemKind::Digit:
        return "digit";
    case ProblemKind::Checksum:
        return "checksum";
    case ProblemKind::UnknownType:
        return "unknown record type";
    case ProblemKind::Overlap:
        return "overlap";
    case ProblemKind::PastLimit:
        return "address past the limit";
    case ProblemKind::CountMismatch:
        return "count mismatch";
    }
    return "";
}

CRecordImage::CRecordImage(std::vector<std::uint8_t>& buffer, std::uint8_t fill, std::size_t limit, std::int64_t offset)
    : m_buffer(buffer)
    , m_fill(fill)
    , m_limit(limit)
    , m_offset(offset)
{
    // Whatever the buffer holds at the start is fill, not data.
    m_written.assign((m_buffer.size() + 63) / 64, 0);
}

void CRecordImage::ReserveForText(std::uint64_t textBytes)
{
    // A record line carries at most one data byte per two characters.
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(textBytes / 2 + 64, m_limit));
    // For example, a 1,000-character text reserves 500 + 64 = 564 bytes, or less when the limit is
    // lower; capacity is only ever raised here.
    if (m_buffer.capacity() < bytes)
        m_buffer.reserve(bytes);
    if (m_written.capacity() < bytes / 64 + 1)
        m_written.reserve(bytes / 64 + 1);
}

void CRecordImage::AddProblem(int line, ProblemKind kind)
{
    // The count grows for every problem, but only the first kKeptProblems keep their line and
    // kind.
    ++m_problemCount;
    if (m_problems.size() < kKeptProblems)
        m_problems.push_back({ line, kind });
}

bool CRecordImage::AllPastLimit() const
{
    // HasData guards against m_lowest still being ~0; e.g. lowest address 0x2000 with offset
    // -0x1000 against a limit of 0x800 gives 0x1000 >= 0x800, so true.
    return HasData() && static_cast<std::int64_t>(m_lowest) + m_offset >= static_cast<std::int64_t>(m_limit);
}

std::uint64_t CRecordImage::StoredEndBelow(std::uint64_t position) const
{
    std::uint64_t end = std::min<std::uint64_t>(position, m_written.size() * 64);
    while (end > 0) {
        const std::size_t word = static_cast<std::size_t>((end - 1) / 64);
        std::uint64_t bits = m_written[word];
        // Clears the bits at and above `end` in its word; e.g. end 70 keeps bits 0..5 of word 1,
        // and with bit 3 the highest set, countl_zero is 60 and the result is 64 + 64 - 60 = 68.
        if (end % 64 != 0)
            bits &= ~0ull >> (64 - end % 64);
        if (bits)
            return word * 64ull + 64 - static_cast<unsigned>(std::countl_zero(bits));
        end = word * 64ull;
    }
    return 0;
}

bool CRecordImage::AnyWritten(std::size_t from, std::size_t to) const
{
    // Needs from < to; the first and last words are masked so that only bits from..to-1 count.
    for (std::size_t word = from / 64; word <= (to - 1) / 64; ++word) {
        std::uint64_t bits = m_written[word];
        if (word == from / 64)
            bits &= ~0ull << (from % 64);
        if (word == (to - 1) / 64 && to % 64 != 0)
            bits &= ~0ull >> (64 - to % 64);
        if (bits)
            return true;
    }
    return false;
}

void CRecordImage::MarkWritten(std::size_t from, std::size_t to)
{
    // E.g. from 60, to 70 sets bits 60..63 of word 0 and bits 0..5 of word 1.
    for (std::size_t word = from / 64; word <= (to - 1) / 64; ++word) {
        std::uint64_t bits = ~0ull;
        if (word == from / 64)
            bits &= ~0ull << (from % 64);
        if (word == (to - 1) / 64 && to % 64 != 0)
            bits &= ~0ull >> (64 - to % 64);
        m_written[word] |= bits;
    }
}

CRecordImage::Stored CRecordImage::Store(std::uint64_t address, const std::uint8_t* data, std::size_t count)
{
    // An empty record is not counted, so HasData reflects only records of at least one byte.
    if (count == 0)
        return Stored::Ok;
    ++m_dataRecords;
    // Counted and noted before the offset and limit checks, so dropped or refused records still
    // count.
    m_lowest = std::min(m_lowest, address);
    // Addresses are below 2^32 + 2^16 and counts below 256: no overflow in 64 bits.
    std::int64_t at = static_cast<std::int64_t>(address) + m_offset;
    const std::int64_t end = at + static_cast<std::int64_t>(count);
    // E.g. offset -0x100: a 16-byte record at 0xF0 ends at 0 and vanishes; one at 0xF8 loses its
    // first 8 bytes and stores the rest at 0.
    if (end <= 0)
        return Stored::Ok; // the offset drops these bytes
    if (at < 0) {
        data += -at;
        count -= static_cast<std::size_t>(-at);
        at = 0;
    }
    // The check uses the end, so a record that crosses the limit stores none of its bytes.
    if (static_cast<std::uint64_t>(end) > m_limit)
        return Stored::PastLimit;
    const std::size_t from = static_cast<std::size_t>(at);
    const std::size_t to = static_cast<std::size_t>(end);
    const std::size_t old = m_buffer.size();
    // Only bytes below the old size can have been written; the check runs before any byte changes,
    // so a refused record leaves the image as it was.
    if (from < old && AnyWritten(from, std::min(to, old))) {
        for (std::size_t i = from; i < std::min(to, old); ++i)
            if ((m_written[i / 64] >> (i % 64) & 1) && m_buffer[i] != data[i - from])
                return Stored::Overlap;
    }
    if (old < to) {
        // The gap between the old end and the record takes the fill value, and the new bitmap
        // words start clear.
        m_buffer.resize(to, m_fill);
        if (m_written.size() < (to + 63) / 64)
            m_written.resize((to + 63) / 64, 0);
    }
    std::memcpy(m_buffer.data() + from, data, count);
    MarkWritten(from, to);
    // A buffer position, after the offset, not a file address.
    m_highestEnd = std::max<std::uint64_t>(m_highestEnd, to);
    return Stored::Ok;
}

} // namespace buffer
