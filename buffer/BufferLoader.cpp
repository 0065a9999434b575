/*
 * Loads a file into the buffer model in two stages. StageMain (main buffer) or StageData (data
 * buffer) first reads a binary, Intel HEX or S-record file into a StagedLoad of its own, applying
 * the file offset, the truncation warnings, a PIC image's split into sections and the read mode.
 * Settle then commits the stage at once or, when records were refused, returns a pending result
 * that holds it until KeepReadData or DeclineReadData. Text files reach their readers through
 * ReadBlocks, one block at a time. The caller's model is not touched before Commit.
 */
#include "buffer/BufferLoader.h"

#include "buffer/BufferTexts.h"
#include "buffer/FileFormat.h"
#include "buffer/ImageTransforms.h"
#include "buffer/IntelHex.h"
#include "buffer/SRecord.h"
#include "platform/FileToRead.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace buffer {

// A load read into buffers of its own, waiting to go into the view's.
struct StagedLoad {
    CBufferModel buffers; // the buffers that result.changed names, the configuration word, fill byte, read mode
    LoadResult result; // what the view does once they are in
    std::string statement; // the sentence that names the refused records
    bool entry = false; // a LoadFile: masks, the loaded-file name and the log line follow the data
    // The device parameters LoadFile read with; Commit masks the PIC buffers by them.
    CBufferDeviceParams device;
    // The entry's file name, which Commit stores as the loaded-file name and logs.
    std::string fileName;
};

namespace {

// Starting sizes of the image a text reader grows, each capped by the buffer limit before use.
constexpr std::size_t kHexStartBlock = 1024;
constexpr std::size_t kSRecordStartBlock = 0x80000;
// Text files are read in 1 MiB blocks; a smaller file gets a block one byte longer than itself.
constexpr qint64 kReadBlock = 1 << 20;

std::string FileName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

// "Error opening file", naming the file on the line below.
BoxMessage OpenErrorBox(const std::string& path)
{
    return { std::string(kTextOpenError) + "\n" + path, MB_OK | MB_ICONERROR };
}

// A box that ends a load, and the same text in the log.
void Refuse(LoadResult& result, const std::string& text)
{
    result.boxes.push_back({ text, MB_OK | MB_ICONWARNING });
    result.log.push_back(text);
}

// Opens a file to load; one that cannot be read, is no regular file, is too large or is empty is
// refused.
bool Open(QFile& file, const std::string& path, LoadResult& result)
{
    // A file that is not a regular one also records why in result.notRegular.
    const platform::FileToRead opened = platform::OpenFileToRead(file, path);
    if (!opened) {
        result.boxes.push_back(OpenErrorBox(path));
        if (opened.notRegular)
            result.notRegular = opened.why;
        return false;
    }
    const std::string name = FileName(path);
    // A file over kMaxFileSize gets an error box only, with no log line; an empty file is refused
    // through Refuse, which also logs it.
    if (file.size() > kMaxFileSize) {
        result.boxes.push_back({ kTextTooLarge, MB_OK | MB_ICONERROR });
        return false;
    }
    if (file.size() == 0) {
        Refuse(result, platform::Format(kFormatNoData, name.c_str()));
        return false;
    }
    return true;
}

BoxMessage TruncatedBox()
{
    return BoxMessage { kTextTruncatedFallback, MB_OK, kTextTruncated };
}

// Where a file's data end in the buffer once a positive file offset has moved them up; a
// negative offset drops bytes at the file's start, which the user asked for, and moves its end
// nowhere past the device.
std::uint64_t EndAfterOffset(std::uint64_t end, int offset)
{
    // For example, end 1000 with offset 16 gives 1016, and with offset -16 stays 1000.
    return end + static_cast<std::uint64_t>(std::max(offset, 0));
}

std::string Upper(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool EndsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string BadRecordsText(const std::string& name, int count, const ReadProblem& first)
{
    // One bad record takes the singular text, any other count the plural one with the count first.
    if (count == 1)
        return platform::Format(kFormatBadRecord, name.c_str(), first.line, ProblemKindText(first.kind));
    return platform::Format(kFormatBadRecords, count, name.c_str(), first.line, ProblemKindText(first.kind));
}

// Runs a reader over the file from its start, one block at a time, until the reader is done.
// False when the file cannot be read.
template <typename Reader> bool ReadBlocks(QFile& file, Reader& reader)
{
    if (!file.seek(0))
        return false;
    // With the whole file fitting in one block, the first read takes all of it and is the last.
    std::vector<char> block(static_cast<std::size_t>(std::min<qint64>(kReadBlock, file.size() + 1)));
    std::size_t held = 0; // the unparsed tail of the previous block
    std::uint64_t position = 0;
    bool first = true;
    for (;;) {
        const std::size_t room = block.size() - held;
        const qint64 n = file.read(block.data() + held, static_cast<qint64>(room));
        if (n < 0)
            return false;
        const std::size_t size = held + static_cast<std::size_t>(n);
        // The read is the last at the file's end, or when a read with room returned nothing; room
        // 0 means the held tail fills the whole block, which the reader is told in the block's
        // last field.
        const bool last = file.atEnd() || (room > 0 && n == 0);
        std::size_t skip = 0;
        // The mark is looked for only in the first block; its 3 bytes count as used and shift the
        // block's file position.
        if (first && size >= 3 && std::memcmp(block.data(), "\xEF\xBB\xBF", 3) == 0)
            skip = 3; // a UTF-8 byte-order mark
        first = false;
        // Parse returns how many bytes it consumed; the rest is an incomplete line kept for the
        // next block.
        const std::size_t used = skip
            + reader.Parse(
                TextBlock { std::string_view(block.data() + skip, size - skip), position + skip, last, room == 0 });
        if (last || reader.Done())
            return true;
        // The unconsumed tail moves to the block's start and the next read fills in behind it, so
        // positions passed to the reader stay offsets into the file. For example, 1,048,576 bytes
        // of which 1,048,500 were used leave a 76-byte tail.
        std::memmove(block.data(), block.data() + used, size - used);
        held = size - used;
        position += used;
    }
}

// The outcome of a text-format read into an image.
struct TextRead {
    bool ok = false; // there are data to load (maybe after the question)
    std::uint64_t highestEnd = 0;
    std::uint64_t endBelow = 0; // of the data stored below the read's `below` position
    int problemCount = 0;
    std::vector<ReadProblem> problems;
};

// What every record read ends with: a file without data, or with data only past the limit,
// loads nothing.
TextRead FinishRead(const CRecordImage& image, const std::string& name, LoadResult& result, std::uint64_t below)
{
    TextRead read;
    read.highestEnd = image.HighestDataEnd();
    read.endBelow = image.StoredEndBelow(below);
    read.problemCount = image.ProblemCount();
    read.problems = image.Problems();
    // With no data the load is refused: with the plain no-data text when no record was bad,
    // otherwise with the problem count (plural "s" unless one) and the first problem's line and
    // kind.
    if (!image.HasData()) {
        if (read.problemCount == 0) {
            Refuse(result, platform::Format(kFormatNoData, name.c_str()));
        } else {
            const ReadProblem& p = read.problems.front();
            Refuse(result,
                platform::Format(kFormatNoDataBad, name.c_str(), read.problemCount, read.problemCount == 1 ? "" : "s",
                    p.line, ProblemKindText(p.kind)));
        }
        return read;
    }
    // Data that all lie past the limit are refused too, naming the lowest address and the limit.
    if (image.AllPastLimit()) {
        const unsigned long long lowest = image.LowestAddress();
        Refuse(result,
            platform::Format(
                kFormatPastLimit, name.c_str(), lowest, static_cast<unsigned long long>(image.Limit()), lowest));
        return read;
    }
    read.ok = true;
    return read;
}

// `below`: the position under which the read tells where the data stored end (TextRead::endBelow).
TextRead ReadSRecordImage(QFile& file, const std::string& path, std::vector<std::uint8_t>& image, std::uint8_t fill,
    std::size_t limit, std::int64_t offset, const ProgressFn& progress, LoadResult& result,
    std::uint64_t below = UINT64_MAX)
{
    const std::string name = FileName(path);
    // The image starts filled with the fill byte; the reader grows it as records land higher.
    image.assign(std::min(kSRecordStartBlock, limit), fill);
    CSRecordReader reader(image, fill, limit, offset);
    // Storage is reserved from the file's size before any record is read.
    reader.Image().ReserveForText(static_cast<std::uint64_t>(file.size()));
    reader.SetProgress(progress, static_cast<std::uint64_t>(file.size()));
    if (!ReadBlocks(file, reader)) {
        result.boxes.push_back(OpenErrorBox(path));
        return {};
    }
    // Lines after the end record only add a log line; the load goes on.
    if (reader.LineAfterEnd() > 0)
        result.log.push_back(platform::Format(kFormatAfterEnd, name.c_str(), reader.LineAfterEnd()));
    return FinishRead(reader.Image(), name, result, below);
}

// Reads an Intel HEX file; a file of S-records, or one whose read stops at a line holding "S",
// goes to the S-record reader instead.
TextRead ReadHexImage(QFile& file, const std::string& path, std::vector<std::uint8_t>& image, HexParser parser,
    std::uint8_t fill, std::size_t limit, std::int64_t offset, const ProgressFn& progress, LoadResult& result,
    std::uint64_t below = UINT64_MAX)
{
    // The first 64 KiB are peeked without moving the read position, and a file that looks like
    // S-records is read as such.
    if (LooksLikeSRecords(std::string_view(file.peek(1 << 16))))
        return ReadSRecordImage(file, path, image, fill, limit, offset, progress, result, below);
    const std::string name = FileName(path);
    // Only the main parser fills with the buffer's fill byte; the MCU and data parsers start from
    // 0xFF.
    image.assign(std::min(kHexStartBlock, limit), parser == HexParser::Main ? fill : 0xFF);
    CIntelHexReader reader(image, parser, fill, limit, offset);
    reader.Image().ReserveForText(static_cast<std::uint64_t>(file.size()));
    reader.SetProgress(progress, static_cast<std::uint64_t>(file.size()));
    if (!ReadBlocks(file, reader)) {
        result.boxes.push_back(OpenErrorBox(path));
        return {};
    }
    // Done here means the reader stopped at a problem. A stop line holding "S" sends the file to
    // the S-record reader, which reads it again from its start; any other stop refuses the load
    // with the reader's box and a log line naming its last problem.
    if (reader.Done()) {
        if (reader.StopLine().find('S') != std::string::npos)
            return ReadSRecordImage(file, path, image, fill, limit, offset, progress, result, below);
        const ReadProblem& p = reader.Problems().back();
        result.boxes.push_back(reader.StopBox());
        result.log.push_back(platform::Format(
            kFormatStopLog, reader.StopBox().text.c_str(), name.c_str(), p.line, ProblemKindText(p.kind)));
        return {};
    }
    TextRead read = FinishRead(reader.Image(), name, result, below);
    // Data after the end line are only logged, and only for a read that loads.
    if (read.ok && reader.DataAfterEndLine() > 0)
        result.log.push_back(platform::Format(kFormatDataAfterEnd, name.c_str(), reader.DataAfterEndLine()));
    return read;
}

void FinishTitle(const std::string& path, LoadResult& result)
{
    // A read that loads sets the window title and adds the file to the recent list.
    result.title = "Zelvo USB Programmer - " + path;
    result.addToRecent = true;
}

// Reads a file into the main buffer of `staging` (whose fill byte and read mode apply).
LoadResult StageMain(
    CBufferModel& staging, const std::string& path, const std::string& pattern, const LoadRequest& request)
{
    LoadResult result;
    result.path = path;
    const CBufferDeviceParams& device = request.device;
    const std::size_t limit = device.Limit();
    QFile file;
    if (!Open(file, path, result))
        return result;
    const std::size_t length = static_cast<std::size_t>(file.size());
    const FileFormat format = FormatFromPattern(pattern);
    const std::uint8_t fill = staging.FillByte();
    // The offset k comes from the request's text and may be negative.
    const int k = ParseFileOffset(request.fileOffsetText);
    std::vector<std::uint8_t> image;
    bool offsetApplied = false;
    if (format == FileFormat::Binary) {
        // A binary file fills the device's memory size when a device is selected, else its own
        // length.
        const std::size_t size = device.selected ? device.memorySize : length;
        // Data running past the memory after the offset give a truncation warning, though not for
        // type code 7; the load still goes on.
        if (device.selected && EndAfterOffset(length, k) > size && device.typeCode != 7)
            result.boxes.push_back(TruncatedBox());
        // A size over the buffer limit refuses the load with no partial read.
        if (size > limit) {
            result.boxes.push_back({ kTextBinaryTooLarge, MB_OK | MB_ICONERROR });
            return result;
        }
        // Only min(size, length) bytes are read; the rest keeps the fill. For example, 40 KiB read
        // into 64 KiB of memory leaves the top 24 KiB filled.
        image.assign(size, fill);
        const qint64 want = static_cast<qint64>(std::min(size, length));
        if (file.read(reinterpret_cast<char*>(image.data()), want) != want) {
            result.boxes.push_back(OpenErrorBox(path));
            return result;
        }
    } else {
        // A combined PIC image takes the offset after its sections are split off, as a binary
        // one; any other image takes it record by record, before the limit is checked.
        const bool pic = format == FileFormat::IntelHex && device.pic;
        const std::int64_t recordOffset = pic ? 0 : k;
        const TextRead read = format == FileFormat::IntelHex
            ? ReadHexImage(file, path, image, pic ? HexParser::Mcu : HexParser::Main, fill, limit, recordOffset,
                request.progress, result, pic ? ProgramSectionEnd(device) : UINT64_MAX)
            : ReadSRecordImage(file, path, image, fill, limit, recordOffset, request.progress, result);
        if (!read.ok)
            return result;
        // Records other than a PIC image's have taken the offset already, so it is not applied
        // again below.
        offsetApplied = !pic;
        result.problemCount = read.problemCount;
        result.problems = read.problems;
        // Where the data end in the buffer: a combined PIC image holds its other sections far
        // above the program memory, so only its program section counts, moved up by the offset
        // it takes after the split; any other image took the offset record by record.
        const std::uint64_t end = pic ? EndAfterOffset(read.endBelow, k) : read.highestEnd;
        if (device.selected && device.memorySize < end)
            result.boxes.push_back(TruncatedBox());
        // Without a device the image is cut back to the highest data end the reader saw.
        if (!device.selected && read.highestEnd < image.size())
            image.resize(static_cast<std::size_t>(read.highestEnd));
        // A PIC image is split into the data, configuration and configuration-word buffers, each
        // flagged changed only when the device has that section, and its program words are then
        // swapped.
        if (pic) {
            SplitCombinedImage(staging, image, device);
            result.changed[kDataBuffer] = device.dataSize > 0;
            result.changed[kConfigBuffer] = device.configMemoryWords > 0;
            result.configWordChanged = device.configBytes > 0 && device.configHexAddress < image.size();
            SwapProgramWords(image, device);
        }
    }
    // Binary and PIC images take the offset here as a whole; one that would end past the limit is
    // refused.
    if (!offsetApplied && !ApplyFileOffset(image, k, fill, limit)) {
        result.boxes.push_back({ kTextOffsetTooLarge, MB_OK | MB_ICONERROR });
        return result;
    }
    // With a device, the image is padded with the fill byte or cut to exactly its memory size.
    if (device.selected && device.memorySize != 0)
        image.resize(device.memorySize, fill);
    // The read mode takes bytes from the offset k on.
    ApplyReadMode(image, staging.ReadMode(), k, fill, device.selected);
    staging.Buffer(kMainBuffer) = std::move(image);
    result.readOk = true;
    result.changed[kMainBuffer] = true;
    result.showChecksum = true;
    FinishTitle(path, result);
    return result;
}

// Reads a file into the data buffer of `staging`.
LoadResult StageData(
    CBufferModel& staging, const std::string& path, const std::string& pattern, const LoadRequest& request)
{
    LoadResult result;
    result.path = path;
    const CBufferDeviceParams& device = request.device;
    // The limit is the larger of the buffer limit and the device's data size.
    const std::size_t limit = device.bufferLimit > device.dataSize ? device.bufferLimit : device.dataSize;
    QFile file;
    if (!Open(file, path, result))
        return result;
    const std::size_t length = static_cast<std::size_t>(file.size());
    const FileFormat format = FormatFromPattern(pattern);
    const int k = ParseFileOffset(request.fileOffsetText);
    std::vector<std::uint8_t> image;
    if (format == FileFormat::Binary) {
        // Without a device, the size is the file's length plus k, clamped at 0: length 100 with k
        // = -200 gives 0.
        const std::int64_t wanted
            = device.selected ? static_cast<std::int64_t>(device.dataSize) : static_cast<std::int64_t>(length) + k;
        const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(wanted, 0));
        if (device.selected && EndAfterOffset(length, k) > device.dataSize)
            result.boxes.push_back(TruncatedBox());
        if (size > limit) {
            result.boxes.push_back({ kTextBinaryTooLarge, MB_OK | MB_ICONERROR });
            return result;
        }
        // The data buffer always fills with 0xFF, whatever the model's fill byte.
        image.assign(size, 0xFF);
        const qint64 want = static_cast<qint64>(std::min(size, length));
        if (file.read(reinterpret_cast<char*>(image.data()), want) != want) {
            result.boxes.push_back(OpenErrorBox(path));
            return result;
        }
    } else {
        // Records are read with offset 0; a positive offset is applied afterwards by the shift
        // below.
        const TextRead read = format == FileFormat::IntelHex
            ? ReadHexImage(file, path, image, HexParser::Data, 0xFF, limit, 0, request.progress, result)
            : ReadSRecordImage(file, path, image, 0xFF, limit, 0, request.progress, result);
        if (!read.ok)
            return result;
        result.problemCount = read.problemCount;
        result.problems = read.problems;
        if (device.selected && device.dataSize < EndAfterOffset(read.highestEnd, k))
            result.boxes.push_back(TruncatedBox());
        if (!device.selected && read.highestEnd < image.size())
            image.resize(static_cast<std::size_t>(read.highestEnd));
        // A known data size cuts the image to it, even without a selected device.
        if (device.dataSize != 0 && device.dataSize < image.size())
            image.resize(device.dataSize);
    }
    // A positive k shifts the data up within the same size, losing the top k bytes: 8 bytes with k
    // = 3 put bytes 0 to 4 at 3 to 7 and 0xFF in 0 to 2. With k at or above the size every byte
    // becomes 0xFF.
    if (k > 0) {
        std::vector<std::uint8_t> moved(image.size(), 0xFF);
        if (static_cast<std::size_t>(k) < image.size())
            std::copy_n(image.begin(), image.size() - static_cast<std::size_t>(k), moved.begin() + k);
        image = std::move(moved);
    }
    staging.Buffer(kDataBuffer) = std::move(image);
    result.readOk = true;
    result.addToRecent = true;
    result.changed[kDataBuffer] = true;
    result.showChecksum = true;
    return result;
}

// Puts the staged buffers into the model.
LoadResult Commit(CBufferModel& model, StagedLoad& staged, bool incomplete)
{
    // Each changed buffer replaces the model's, marked incomplete as asked and not modified; the
    // others stay untouched.
    LoadResult result = std::move(staged.result);
    for (int index = 0; index < kBufferCount; ++index) {
        if (!result.changed[static_cast<std::size_t>(index)])
            continue;
        model.Buffer(index) = std::move(staged.buffers.Buffer(index));
        model.SetIncomplete(index, incomplete);
        model.SetModified(index, false);
    }
    if (result.configWordChanged) {
        model.ConfigWord() = std::move(staged.buffers.ConfigWord());
        model.SetModified(kConfigWord, false);
    }
    // Fill byte and read mode are always set: a LoadFile brings the entry's, the other loads the
    // model's own.
    model.SetFillByte(staged.buffers.FillByte());
    model.SetReadMode(staged.buffers.ReadMode());
    if (staged.entry) {
        // Only a PIC device masks the main buffer, the configuration buffer and the configuration
        // word, in that order, and their boxes join the result.
        if (staged.device.pic)
            for (int kind : { 0, 2, 3 })
                for (auto& box : MaskBuffer(model, kind, staged.device))
                    result.boxes.push_back(box);
        model.m_strLoadedFileName = staged.fileName;
        result.log.push_back(staged.fileName + ".");
        const std::string upper = Upper(staged.fileName);
        // The comparison is on the upper-cased name, so ".jam" and ".Stapl" also count.
        result.compileSource = EndsWith(upper, ".JAM") || EndsWith(upper, ".STAPL");
    }
    return result;
}

// A clean read goes in at once; one with refused records waits for the question.
LoadResult Settle(CBufferModel& model, const std::shared_ptr<StagedLoad>& staged)
{
    // A failed read is returned as it is, and a read with no problems is committed as complete.
    // Otherwise the result only asks the question and holds the stage through a shared pointer.
    LoadResult& read = staged->result;
    if (!read.readOk)
        return std::move(read);
    if (read.problemCount == 0)
        return Commit(model, *staged, false);
    LoadResult pending;
    pending.path = read.path;
    pending.problemCount = read.problemCount;
    pending.problems = read.problems;
    // The statement is kept in the stage so that a decline can log it.
    staged->statement = BadRecordsText(FileName(read.path), read.problemCount, read.problems.front());
    pending.needsConfirmation = true;
    pending.question = staged->statement + kTextKeepQuestion;
    pending.staged = staged;
    return pending;
}

std::shared_ptr<StagedLoad> NewStage(std::uint8_t fill, int readMode)
{
    // The stage starts with the given fill byte and read mode, which StageMain uses and Commit
    // copies into the model.
    auto staged = std::make_shared<StagedLoad>();
    staged->buffers.SetFillByte(fill);
    staged->buffers.SetReadMode(readMode);
    return staged;
}

} // namespace

LoadResult KeepReadData(CBufferModel& model, LoadResult& pending)
{
    // The stage is moved out of the pending result, so a second call with it returns an empty
    // result. The kept data are committed marked incomplete.
    if (!pending.staged)
        return {};
    const std::shared_ptr<StagedLoad> staged = std::move(pending.staged);
    LoadResult result = Commit(model, *staged, true);
    result.problemCount = pending.problemCount;
    result.problems = pending.problems;
    return result;
}

// The model is left unchanged; the stage is dropped and the statement logged with the not-loaded
// text.
LoadResult DeclineReadData(LoadResult& pending)
{
    LoadResult result;
    result.path = pending.path;
    result.problemCount = pending.problemCount;
    result.problems = pending.problems;
    if (pending.staged)
        result.log.push_back(pending.staged->statement + kTextNotLoaded);
    pending.staged.reset();
    return result;
}

const char* ReadModeText(int mode)
{
    static const char* const kTexts[] = { "Normal", "Even Byte", "Odd Byte", "1st Byte of 4", "2nd Byte of 4",
        "3rd Byte of 4", "4th Byte of 4", "1st 2 Byte of 4", "2nd 2 Byte of 4" };
    // Any mode outside 0 to 8 gives an empty text.
    return mode >= 0 && mode <= 8 ? kTexts[mode] : "";
}

// Negative k drops up to -k bytes from the image's start (100 bytes with k = -30 leave 70).
// Positive k puts k fill bytes in front, unless the result would pass the limit, in which case the
// image is unchanged and false returned.
bool ApplyFileOffset(std::vector<std::uint8_t>& image, int k, std::uint8_t fill, std::size_t limit)
{
    if (k == 0)
        return true;
    const std::int64_t size = static_cast<std::int64_t>(image.size());
    if (k < 0) {
        const std::int64_t drop = std::min<std::int64_t>(-static_cast<std::int64_t>(k), size);
        image.erase(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(drop));
        return true;
    }
    if (static_cast<std::uint64_t>(size) + static_cast<std::uint64_t>(k) > limit)
        return false;
    image.insert(image.begin(), static_cast<std::size_t>(k), fill);
    return true;
}

void ApplyReadMode(std::vector<std::uint8_t>& image, int mode, int i0Signed, std::uint8_t fill, bool deviceSelected)
{
    // Mode 0 and any unknown mode leave the image as it is.
    if (mode < 1 || mode > 8)
        return;
    const std::size_t size = image.size();
    // Copying starts at i0 (k clamped to 0 to size), and bytes below it become the fill byte. Mode
    // 2 on 10 bytes with i0 2 gives n 8 and newSize 6: bytes 2, 4, 6 and 8 go to positions 2 to 5,
    // and 0 to 1 hold fill.
    const std::size_t i0 = std::min<std::size_t>(static_cast<std::size_t>(std::max(i0Signed, 0)), size);
    const std::size_t n = size - i0;
    std::size_t newSize = 0;
    std::size_t step = 0, first = 0, group = 1; // take `group` bytes at i0 + first, then every `step`
    switch (mode) {
    case 1:
        // With a device selected, mode 1 keeps the full size, the upper half left as fill.
        newSize = deviceSelected ? size : i0 + n / 2;
        step = 2, first = 1;
        break;
    case 2:
        newSize = i0 + n / 2;
        step = 2, first = 0;
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        newSize = i0 + n / 4;
        step = 4, first = static_cast<std::size_t>(mode - 3);
        break;
    case 7:
    case 8:
        newSize = i0 + n / 2;
        // Modes 7 and 8 take two bytes of each four, the first pair or the second.
        step = 4, first = mode == 7 ? 0 : 2, group = 2;
        break;
    }
    std::vector<std::uint8_t> out(newSize, fill);
    std::size_t to = i0;
    for (std::size_t from = i0 + first; from < size && to < newSize; from += step)
        for (std::size_t g = 0; g < group && from + g < size && to < newSize; ++g)
            out[to++] = image[from + g];
    image = std::move(out);
}

std::vector<BoxMessage> MaskBuffer(CBufferModel& model, int kind, const CBufferDeviceParams& device, std::size_t from)
{
    // A non-PIC device gets the no-mask box and no buffer changes.
    if (!device.pic)
        return { BoxMessage { kTextNoMask, MB_OK } };
    // Kind 1 sets the data buffer to 0xFF from `from` to its end.
    if (kind == 1) {
        auto& data = model.Buffer(kDataBuffer);
        if (from < data.size())
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(from), data.end(), 0xFF);
        return {};
    }
    // Kind 3 masks the word's second byte by the core width; widths of 16 or more leave it, as
    // does a word under 2 bytes.
    if (kind == 3) {
        auto& word = model.ConfigWord();
        if (device.coreBits < 16 && word.size() >= 2) {
            switch (device.coreBits) {
            case 10:
                word[1] &= 0x0F;
                break;
            case 12:
                word[1] &= 0x1F;
                break;
            case 14:
                word[1] &= 0x3F;
                break;
            case 15:
                word[1] &= 0x7F;
                break;
            default:
                break;
            }
        }
        return {};
    }
    if (kind != 0 && kind != 2)
        return {};
    // Core widths other than 12 to 15 keep the mask 0xFF, leaving the bytes unchanged.
    std::uint8_t mask = 0xFF;
    switch (device.coreBits) {
    case 12:
        mask = 0x0F;
        break;
    case 13:
        mask = 0x1F;
        break;
    case 14:
        mask = 0x3F;
        break;
    case 15:
        mask = 0x7F;
        break;
    default:
        break;
    }
    // Kind 0 masks the main buffer and kind 2 the configuration buffer; an odd `from` is rounded
    // up to even, so 5 starts at 6.
    auto& buffer = model.Buffer(kind == 0 ? kMainBuffer : kConfigBuffer);
    // The high byte of each word is at an even position.
    for (std::size_t i = from + from % 2; i < buffer.size(); i += 2)
        buffer[i] &= mask;
    return {};
}

LoadResult ReadMainBufferFile(
    CBufferModel& model, const std::string& path, const std::string& pattern, const LoadRequest& request)
{
    // The stage takes the model's own fill byte and read mode, so Commit sets them back unchanged.
    const auto staged = NewStage(model.FillByte(), model.ReadMode());
    staged->result = StageMain(staged->buffers, path, pattern, request);
    return Settle(model, staged);
}

LoadResult ReadDataBufferFile(
    CBufferModel& model, const std::string& path, const std::string& pattern, const LoadRequest& request)
{
    const auto staged = NewStage(model.FillByte(), model.ReadMode());
    staged->result = StageData(staged->buffers, path, pattern, request);
    return Settle(model, staged);
}

LoadResult LoadFile(
    CBufferModel& model, const std::string& path, const std::string& pattern, const LoadRequest& request)
{
    // The no-device box is put in front of every other box of the result at the end.
    std::vector<BoxMessage> first;
    if (!request.device.selected)
        first.push_back({ kTextNoDevice, MB_OK });
    COpenedFileEntry entry;
    entry.FileName = path;
    entry.Offset = request.fileOffsetText;
    if (request.lookupOpenedFile)
        LookupOpenedFile(entry);
    // A format recorded for the file, when there is one, overrides the pattern; the entry's
    // offset, fill and open mode are used below.
    const std::string usePattern = entry.Format.empty() ? pattern : entry.Format;

    LoadRequest inner = request;
    inner.fileOffsetText = entry.Offset;
    // The fill is 0xFF only for the text "FF", 0x00 otherwise; an open mode outside 0 to 8 becomes
    // 0.
    const auto staged
        = NewStage(entry.Fill == "FF" ? 0xFF : 0x00, entry.OpenMode >= 0 && entry.OpenMode <= 8 ? entry.OpenMode : 0);
    staged->entry = true;
    staged->device = request.device;
    staged->fileName = entry.FileName;
    // A PIC device always loads through the main buffer, whose read splits off the other sections.
    // Any buffer other than main or data only logs the no-file text and reads nothing.
    if (request.device.pic || request.bufferIndex == kMainBuffer) {
        staged->result = StageMain(staged->buffers, entry.FileName, usePattern, inner);
    } else if (request.bufferIndex == kDataBuffer) {
        staged->result = StageData(staged->buffers, entry.FileName, usePattern, inner);
    } else {
        staged->result.path = entry.FileName;
        staged->result.log.push_back(kTextNoFileForBuffer);
    }
    // The header pane's field shows the offset the data went in with.
    staged->result.offsetText = entry.Offset;
    LoadResult result = Settle(model, staged);
    // A result that did not read clears the offset, so the header field is not set from it.
    if (!result.readOk)
        result.offsetText.clear();
    result.boxes.insert(result.boxes.begin(), first.begin(), first.end());
    return result;
}

} // namespace buffer
