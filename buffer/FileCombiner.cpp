/*
 * Checks the file's size against the limit before reading anything, reads it whole, and only then
 * builds the new image, so every refusal returns a box and leaves `image` exactly as it was. The
 * file's bytes are copied in at `offset`. Every other byte is either the old image or 0xFF
 * padding.
 */
#include "buffer/FileCombiner.h"

#include "platform/FileToRead.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

namespace buffer {

namespace {

BoxMessage OffsetWrongBox()
{
    return BoxMessage { "Offset setting wrong.", MB_OK | MB_ICONERROR, kTextOffsetWrong, "Error", kTextErrorCaption };
}

} // namespace

CombineResult CombineFile(
    std::vector<std::uint8_t>& image, const std::string& path, std::int64_t offset, std::size_t limit)
{
    CombineResult result;
    if (offset < 0) {
        result.boxes.push_back(OffsetWrongBox());
        return result;
    }
    QFile file;
    if (const platform::FileToRead opened = platform::OpenFileToRead(file, path); !opened) {
        result.boxes.push_back({ "Error opening file", MB_OK | MB_ICONERROR });
        if (opened.notRegular)
            result.notRegular = opened.why;
        return result;
    }
    // The size is known before anything is read: a huge file or offset never gets allocated.
    const std::int64_t length = file.size();
    // The end may equal the limit. With offset 0x100, a 0x200-byte file and limit 0x300, the end
    // is 0x300 and the file is accepted.
    if (length < 0 || static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(length) > limit) {
        result.boxes.push_back(OffsetWrongBox());
        return result;
    }
    const QByteArray bytes = file.readAll();
    // A failed or short read is refused like an unopened file.
    if (file.error() != QFileDevice::NoError || bytes.size() != length) {
        result.boxes.push_back({ "Error opening file", MB_OK | MB_ICONERROR });
        return result;
    }

    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t end = at + static_cast<std::size_t>(length);
    // An empty image counts as blank too. A blank image is rebuilt at exactly `end` bytes, so a
    // 1024-byte all-0xFF image with offset 16 and a 32-byte file becomes 48 bytes.
    const bool blank = std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
    std::vector<std::uint8_t> combined(blank ? end : std::max(image.size(), end), 0xFF);
    if (!blank)
        std::copy(image.begin(), image.end(), combined.begin());
    std::copy(bytes.begin(), bytes.end(), combined.begin() + static_cast<std::ptrdiff_t>(at));
    // The image is replaced only here, after every check has passed.
    image = std::move(combined);
    result.combined = true;
    return result;
}

} // namespace buffer
