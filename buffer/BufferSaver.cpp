/*
 * Chooses a save format from the dialog pattern or the extension, decides which buffers the file
 * will hold, and writes them through a SafeSave. SaveBuffer asks for confirmation before touching
 * the disk if any held buffer is incomplete. It then opens, writes and commits, and only then
 * clears the held buffers' modified flags. Failures return a box and a log line carrying the
 * system's reason. Large text images are streamed in slices; a PIC combined image and smaller
 * Intel HEX images are formatted whole.
 */
#include "buffer/BufferSaver.h"

#include "buffer/BufferTexts.h"
#include "buffer/ImageTransforms.h"
#include "buffer/IntelHex.h"
#include "buffer/SRecord.h"
#include "platform/FileSync.h"
#include "platform/MessageBox.h"
#include "platform/SafeSave.h"

#include <algorithm>
#include <cstring>

namespace buffer {

namespace {
// Images below 1 MB are written in Intel HEX segment form; from this size on, the linear form is
// used.
constexpr std::size_t kSegmentFormLimit = 0x100000;
} // namespace

std::optional<FileFormat> SaveFormatOfExtension(const std::string& path)
{
    return FormatForFileName(path);
}

FileFormat SaveFormatFor(const std::string& path, const std::string& pattern)
{
    // A non-empty pattern wins over the extension; with no pattern and an unknown extension the
    // file is Binary.
    if (!pattern.empty())
        return FormatFromPattern(pattern);
    return FormatForFileName(path).value_or(FileFormat::Binary);
}

const char* SaveFormatName(FileFormat format)
{
    switch (format) {
    case FileFormat::IntelHex:
        return "Intel HEX";
    case FileFormat::SRecord:
        return "Motorola S-record";
    case FileFormat::Binary:
        break;
    }
    return "Binary";
}

bool SavesCombinedImage(int bufferIndex, FileFormat format, const CBufferDeviceParams& device)
{
    // Only Intel HEX for a PIC device, saved from the main buffer or the configuration word,
    // writes the combined image.
    return format == FileFormat::IntelHex && device.pic && (bufferIndex == kMainBuffer || bufferIndex == kConfigWord);
}

std::vector<int> BuffersASaveHolds(
    const CBufferModel& model, int bufferIndex, FileFormat format, const CBufferDeviceParams& device)
{
    if (!SavesCombinedImage(bufferIndex, format, device))
        return { bufferIndex == kDataBuffer || bufferIndex == kConfigBuffer ? bufferIndex : kMainBuffer };
    std::vector<int> held { kMainBuffer };
    // The data buffer and configuration word join the combined file only when the device has them
    // and their current contents fit its size.
    if (device.dataSize > 0 && model.Buffer(kDataBuffer).size() <= device.dataSize)
        held.push_back(kDataBuffer);
    if (device.configBytes > 0 && model.ConfigWord().size() <= static_cast<std::size_t>(device.configBytes))
        held.push_back(kConfigWord);
    return held;
}

std::string FormatBuffer(
    const CBufferModel& model, int bufferIndex, FileFormat format, const CBufferDeviceParams& device)
{
    const std::vector<std::uint8_t>& data = model.Buffer(bufferIndex);
    std::string out;
    switch (format) {
    case FileFormat::Binary:
        out.assign(data.begin(), data.end());
        break;
    case FileFormat::SRecord:
        WriteSRecords(out, data.data(), data.size());
        break;
    case FileFormat::IntelHex:
        if (SavesCombinedImage(bufferIndex, format, device)) {
            // One upper-address state is carried across all sections, starting at kNoUpper; empty
            // sections are skipped.
            std::uint64_t upper = kNoUpper;
            for (const ImageSection& section : CombinedImageSections(model, device))
                if (!section.bytes.empty())
                    WriteIntelHexSection(out, section.bytes.data(), section.bytes.size(), section.address, 16, upper);
            WriteIntelHexEnd(out);
        } else if (data.size() < kSegmentFormLimit) {
            WriteIntelHex(out, data.data(), data.size());
        } else {
            WriteIntelHexLinear(out, data.data(), data.size(), 0, 16);
        }
        break;
    }
    return out;
}

namespace {

// Writes the buffer's text in slices, so that no text of the whole image is held at once, and
// starts each slice on its way to disk while the next is formatted: the commit's sync then waits
// for little. False on a failed write.
bool WriteText(platform::SafeSave& file, const std::vector<std::uint8_t>& data, FileFormat format)
{
    constexpr std::size_t kSlice = 1 << 20; // image bytes per slice: a multiple of 64 KB
    constexpr std::int64_t kWriteback = 4 << 20;
    const bool hex = format == FileFormat::IntelHex;
    // Chosen once for the whole image, so that every slice's S-records use the same address form.
    const bool shortForm = data.size() <= 0xFFFF;
    std::string text;
    // The buffer is sized once for the larger of either format's bound on one slice, and the 64
    // spare bytes leave room for the end record.
    text.resize(std::max(IntelHexLinearBound(kSlice), SRecordsBound(kSlice)) + 64);
    std::uint64_t upper = kNoUpper;
    std::int64_t started = 0;
    // The p == 0 test gives an empty image one pass with n = 0, so its file still gets the end
    // record.
    for (std::size_t p = 0; p < data.size() || p == 0; p += kSlice) {
        const std::size_t n = std::min(kSlice, data.size() - p);
        char* end = hex ? PutIntelHexLinear(text.data(), data.data() + p, n, static_cast<std::uint32_t>(p), upper)
                        : PutSRecords(text.data(), data.data() + p, n, static_cast<std::uint32_t>(p), shortForm);
        if (p + n >= data.size()) {
            const char* tail = hex ? ":00000001FF\r\n" : "S9030000FC\r\n";
            const std::size_t length = std::char_traits<char>::length(tail);
            std::memcpy(end, tail, length);
            end += length;
        }
        if (!file.Write(text.data(), static_cast<std::size_t>(end - text.data())))
            return false;
        // Whenever at least 4 MB of text has been written since the last start, writeback of that
        // range begins.
        if (file.Written() - started >= kWriteback) {
            platform::StartWriteback(file.Handle(), started, file.Written() - started);
            started = file.Written();
        }
        if (p + n >= data.size())
            break;
    }
    return true;
}

bool WriteBytes(platform::SafeSave& file, const CBufferModel& model, int bufferIndex, FileFormat format,
    const CBufferDeviceParams& device)
{
    const std::vector<std::uint8_t>& data = model.Buffer(bufferIndex);
    if (format == FileFormat::Binary)
        return file.Write(data.data(), data.size());
    const bool combined = SavesCombinedImage(bufferIndex, format, device);
    const bool segmentForm = format == FileFormat::IntelHex && data.size() < kSegmentFormLimit;
    // Streaming covers S-records of any size and Intel HEX of 1 MB and up; the other text cases
    // are formatted whole in memory.
    if (!combined && !segmentForm)
        return WriteText(file, data, format);
    return file.Write(FormatBuffer(model, bufferIndex, format, device));
}

// A refused save's box: its text, and the system's reason on the line below.
BoxMessage RefusedBox(const char* text, const std::string& reason)
{
    // With no system reason, the box shows only the text.
    return { reason.empty() ? std::string(text) : std::string(text) + "\r\n" + reason, MB_OK | MB_ICONERROR };
}

} // namespace

SaveResult SaveBuffer(CBufferModel& model, int bufferIndex, const std::string& path, const CBufferDeviceParams& device,
    const SaveOptions& options)
{
    SaveResult result;
    result.format = SaveFormatFor(path, options.pattern);
    // The question is about every buffer the file will hold, not only the one on view: a save
    // from the configuration grid writes the main buffer, a combined image the data buffer too.
    const std::vector<int> held = BuffersASaveHolds(model, bufferIndex, result.format, device);
    const auto incomplete = [&model](int index) { return model.IsIncomplete(index); };
    // The check runs before the file is opened, so a refused question leaves the disk untouched;
    // the caller repeats the save with confirmedIncomplete set.
    if (!options.confirmedIncomplete && std::any_of(held.begin(), held.end(), incomplete)) {
        result.needsConfirmation = true;
        return result;
    }
    platform::SafeSave file;
    if (!file.Open(path)) {
        result.boxes.push_back(RefusedBox(kTextOpenError, file.Error()));
        result.log.push_back("Could not save " + path + ": " + file.Error());
        return result;
    }
    if (!WriteBytes(file, model, bufferIndex, result.format, device) || !file.Commit()) {
        // The reason is the failure's own, whatever cancelling the save does after it.
        const std::string reason = file.Error();
        file.Cancel();
        result.boxes.push_back(RefusedBox(kTextWriteError, reason));
        result.log.push_back("Could not save " + path + ": " + reason);
        return result;
    }
    result.saved = true;
    result.held = held;
    // Modified flags are cleared only after a successful commit, and only for the buffers the file
    // holds.
    for (int index : result.held)
        model.SetModified(index, false);
    // The count is the size of the buffer at bufferIndex, even when a combined image also holds
    // other buffers.
    result.log.push_back("Saved " + std::to_string(model.Buffer(bufferIndex).size()) + " bytes to " + path + " ("
        + SaveFormatName(result.format) + ").");
    return result;
}

} // namespace buffer
