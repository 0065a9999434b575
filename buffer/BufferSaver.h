#pragma once
// Saving a buffer as binary, Intel HEX or S-records, chosen by the file's extension. The file is
// written through platform::SafeSave: a failed save leaves the old file byte for byte, keeps the
// buffer's changed mark, and its box and log line give the system's reason.

#include "buffer/BufferModel.h"
#include "buffer/BufferTexts.h"
#include "buffer/BufferTypes.h"
#include "buffer/FileFormat.h"

#include <optional>
#include <string>
#include <vector>

namespace buffer {

struct SaveOptions {
    std::string pattern; // a format pattern or filter text; empty: the extension decides
    bool confirmedIncomplete = false; // the user answered Yes to kIncompleteQuestion
};

struct SaveResult {
    bool saved = false;
    // A buffer the file would hold (BuffersASaveHolds) is an incomplete read: nothing was written;
    // ask kIncompleteQuestion, then save again with confirmedIncomplete.
    bool needsConfirmation = false;
    FileFormat format = FileFormat::Binary;
    // Saved: the buffers whose bytes the file holds (BuffersASaveHolds), no longer marked modified.
    std::vector<int> held;
    std::vector<std::string> log;
    std::vector<BoxMessage> boxes;
};

// The format a file name's extension names, by the one list kFormatExtensions (FileFormat.h):
// ".hex" Intel HEX; ".s", ".mot", ".srec", ".s19", ".s28", ".s37" S-records; ".bin" binary;
// letter case ignored. None for any other extension or none at all.
std::optional<FileFormat> SaveFormatOfExtension(const std::string& path);

// The format a save uses: by pattern when given, else by the extension (anything it does not
// name is binary).
FileFormat SaveFormatFor(const std::string& path, const std::string& pattern);

// The format's name in the save's log line: "Binary", "Intel HEX", "Motorola S-record".
const char* SaveFormatName(FileFormat format);

// A save of buffer `bufferIndex` in `format` writes a PIC's combined image: Intel HEX from the
// main buffer or from the configuration word (index kConfigWord, the configuration grid).
bool SavesCombinedImage(int bufferIndex, FileFormat format, const CBufferDeviceParams& device);

// The buffers whose bytes a save of `bufferIndex` in `format` puts into the file: for a combined
// image the main buffer, and the data buffer and configuration word when the image holds them
// whole (never the configuration memory buffer, of which it holds only the ID locations); else
// the one buffer written, the main buffer for any index but 1 and 2 (Buffer(3) is the main
// buffer).
std::vector<int> BuffersASaveHolds(
    const CBufferModel& model, int bufferIndex, FileFormat format, const CBufferDeviceParams& device);

// The text or bytes of a buffer in a format. A combined image (SavesCombinedImage) is the program
// memory words back to low byte first, ID locations, configuration word and data EEPROM at their
// file addresses, with extended linear records; any other buffer is written in the segment form
// below 1 MB and the linear form from 1 MB on.
std::string FormatBuffer(
    const CBufferModel& model, int bufferIndex, FileFormat format, const CBufferDeviceParams& device);

// Saves the buffer; the buffers the file holds (BuffersASaveHolds) are no longer marked modified,
// and every other keeps its mark.
SaveResult SaveBuffer(CBufferModel& model, int bufferIndex, const std::string& path, const CBufferDeviceParams& device,
    const SaveOptions& options = {});

} // namespace buffer
