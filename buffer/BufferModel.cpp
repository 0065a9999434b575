/*
 * Implements the model's index-checked accessors and the checksum helpers. Buffer falls back to
 * the main buffer on a bad index, while the incomplete and modified flags ignore a bad index:
 * reads give false and writes are dropped.
 */
#include "buffer/BufferModel.h"

#include "platform/TextFormat.h"

namespace buffer {

namespace {
int Clamp(int index)
{
    // Any index outside 0..kBufferCount-1, such as -1 or 7, selects the main buffer rather than
    // failing.
    return index >= 0 && index < kBufferCount ? index : kMainBuffer;
}
} // namespace

std::vector<std::uint8_t>& CBufferModel::Buffer(int index)
{
    return m_buffers[static_cast<std::size_t>(Clamp(index))];
}

const std::vector<std::uint8_t>& CBufferModel::Buffer(int index) const
{
    return m_buffers[static_cast<std::size_t>(Clamp(index))];
}

bool CBufferModel::IsIncomplete(int index) const
{
    return index >= 0 && index < kBufferCount && m_incomplete[static_cast<std::size_t>(index)];
}

void CBufferModel::SetIncomplete(int index, bool incomplete)
{
    if (index >= 0 && index < kBufferCount)
        m_incomplete[static_cast<std::size_t>(index)] = incomplete;
}

bool CBufferModel::IsModified(int index) const
{
    // The modified flags reach up to kConfigWord, whose flag sits in the extra last slot of
    // m_modified.
    return index >= 0 && index <= kConfigWord && m_modified[static_cast<std::size_t>(index)];
}

void CBufferModel::SetModified(int index, bool modified)
{
    if (index >= 0 && index <= kConfigWord)
        m_modified[static_cast<std::size_t>(index)] = modified;
}

std::uint16_t BufferChecksum(const std::vector<std::uint8_t>& data)
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    // Only the low 16 bits are kept, and they stay exact even if the 32-bit sum wraps; e.g. 300
    // bytes of 0xFF sum to 76500 = 0x12AD4, giving 0x2AD4.
    return static_cast<std::uint16_t>(sum);
}

std::string ChecksumText(const std::vector<std::uint8_t>& data)
{
    return ChecksumText(BufferChecksum(data));
}

std::string ChecksumText(std::uint16_t checksum)
{
    return platform::Format("Checksum: 0x%04X", checksum);
}

} // namespace buffer
