/*
 * Connects the device catalogue to the buffer model. It builds the load/save parameters from a
 * device record. It decides which buffers a device change blanks and whether any buffer must grow.
 * It also copies a PIC's configuration word between the model and the device's descriptor. None of
 * these keeps state; the Current variant only reads g_CurrentDevice and g_nCurrentClass.
 */
#include "operations/BufferDeviceParams.h"

#include "catalogue/DeviceClass.h"

#include <algorithm>

buffer::CBufferDeviceParams MakeBufferDeviceParams(const CDeviceClass& device, int currentClass)
{
    buffer::CBufferDeviceParams params;
    // Not selected when the class is outside 0 to kNoDeviceClass-1 or the name is empty or "All";
    // then every other field keeps its default.
    params.selected
        = currentClass >= 0 && currentClass < kNoDeviceClass && !device.m_strName.empty() && device.m_strName != "All";
    if (!params.selected)
        return params;
    // Negative catalogue sizes become 0 instead of wrapping to a huge unsigned size.
    params.memorySize = static_cast<std::uint32_t>(std::max(0, device.m_nCodeSize));
    params.dataSize = static_cast<std::uint32_t>(std::max(0, device.m_nDataSize));
    params.typeCode = device.m_nType;
    if (const CPicConfigInfo* pic = device.m_pPicConfig.get()) {
        params.pic = true;
        params.coreBits = pic->m_nCoreBits;
        params.configMemoryWords = pic->m_nConfigMemoryWords;
        // The declared byte count is clamped to the stored value array: 4 declared with a 2-byte
        // array gives 2, and -1 gives 0.
        params.configBytes = std::clamp(pic->m_nConfigBytes, 0, static_cast<int>(pic->m_ConfigValue.size()));
        params.configHexAddress = static_cast<std::uint32_t>(pic->m_nConfigHexAddress);
        params.idHexAddress = static_cast<std::uint32_t>(pic->m_nIdHexAddress);
        params.eepromHexAddress = static_cast<std::uint32_t>(pic->m_nEepromHexAddress);
    }
    return params;
}

buffer::CBufferDeviceParams CurrentBufferDeviceParams()
{
    return MakeBufferDeviceParams(g_CurrentDevice, g_nCurrentClass);
}

namespace {

// The size `device` gives a buffer: 0 when it gives none.
std::size_t SizeOf(std::int32_t size)
{
    // Negative sizes count as 0, which the callers treat as "the device gives no such buffer".
    return static_cast<std::size_t>(std::max<std::int32_t>(0, size));
}

} // namespace

std::vector<int> BuffersADeviceChangeReplaces(
    const CDeviceClass& device, const CDeviceClass& previous, bool classChanges, const HeldBufferSizes& held)
{
    std::vector<int> replaced;
    // Same class: only a buffer held larger than a non-zero device size is replaced. Held code
    // 65536 against a device of 32768 lists the main buffer; a device size of 0 lists nothing.
    if (!classChanges) {
        const std::size_t code = SizeOf(device.m_nCodeSize);
        const std::size_t data = SizeOf(device.m_nDataSize);
        if (code > 0 && held.code > code)
            replaced.push_back(buffer::kMainBuffer);
        if (data > 0 && held.data > data)
            replaced.push_back(buffer::kDataBuffer);
        return replaced;
    }
    // Class change: the main buffer only when the device has code, the data buffer in every case,
    // the config buffer for a new PIC, and the config word whenever either device is a PIC.
    if (device.m_nCodeSize > 0)
        replaced.push_back(buffer::kMainBuffer);
    replaced.push_back(buffer::kDataBuffer);
    if (device.m_pPicConfig)
        replaced.push_back(buffer::kConfigBuffer);
    if (device.m_pPicConfig || previous.m_pPicConfig)
        replaced.push_back(buffer::kConfigWord);
    return replaced;
}

bool BufferGrowsFor(const CDeviceClass& device, const HeldBufferSizes& held)
{
    // True when either held buffer is smaller than the device's size. Held data 0 against a device
    // of 256 grows it.
    return held.code < SizeOf(device.m_nCodeSize) || held.data < SizeOf(device.m_nDataSize);
}

void StoreConfigWord(const buffer::CBufferModel& model, CDeviceClass& device)
{
    CPicConfigInfo* pic = device.m_pPicConfig.get();
    if (!pic)
        return;
    const std::vector<std::uint8_t>& word = model.ConfigWord();
    // Copies no more than fits either side; array bytes past the word keep their values. The word
    // is marked supplied even when the model's word is empty.
    const std::size_t count = std::min(word.size(), pic->m_ConfigValue.size());
    std::copy_n(word.begin(), count, pic->m_ConfigValue.begin());
    pic->m_bConfigSupplied = true;
}

void LoadConfigWord(buffer::CBufferModel& model, const CDeviceClass& device)
{
    const CPicConfigInfo* pic = device.m_pPicConfig.get();
    if (!pic)
        return;
    // The model's word is replaced by exactly the clamped count of bytes, the same clamp
    // MakeBufferDeviceParams uses.
    const std::size_t count
        = static_cast<std::size_t>(std::clamp(pic->m_nConfigBytes, 0, static_cast<int>(pic->m_ConfigValue.size())));
    model.ConfigWord().assign(
        pic->m_ConfigValue.begin(), pic->m_ConfigValue.begin() + static_cast<std::ptrdiff_t>(count));
}
