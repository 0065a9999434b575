/*
 * Exercises the Intel HEX writer and reader. It covers the record and checksum helpers, whole
 * images written in the segment (type 02) and linear (type 04) forms, and CIntelHexReader parsing
 * text into a caller-owned byte vector under the Main, Mcu and Data parsers. Each reader gets a
 * fill byte, an address limit and optionally an offset. It is fed either whole text through
 * ParseText or pieces through Parse. The tests then compare the buffer against the Seq and Bytes
 * helpers and inspect the problem list, stop box, highest data end, lowest address and the line of
 * the first data after an end record.
 */
#include "buffer/IntelHex.h"

#include "BufferTestUtil.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace buffer;
using buffertest::Bytes;
using buffertest::Lines;
using buffertest::Seq;

TEST(IntelHexWriter, ChecksumsAndSingleRecords)
{
    // Each expected sum is the two's complement of the low byte of the byte sum. For example,
    // 0x02+0x02+0x10 = 0x14 gives 0x100-0x14 = 0xEC, and 0xFF+0xFF = 0x1FE gives 0x100-0xFE =
    // 0x02. An empty run sums to 0 and checksums to 0.
    struct Case {
        Bytes bytes;
        std::uint8_t sum;
    } cases[] = { { {}, 0x00 }, { { 0x01 }, 0xFF }, { { 0x00, 0x00, 0x00, 0x01 }, 0xFF },
        { { 0x02, 0x00, 0x00, 0x02, 0x10, 0x00 }, 0xEC }, { { 0x02, 0x00, 0x00, 0x04, 0x00, 0x10 }, 0xEA },
        { { 0xFF, 0xFF }, 0x02 } };
    for (const auto& c : cases)
        EXPECT_EQ(IntelHexChecksum(c.bytes.data(), c.bytes.size()), c.sum);

    // FormatHexByte appends two upper-case digits to the string it is given, so two calls build
    // "0AF0".
    std::string text;
    FormatHexByte(text, 0x0A);
    FormatHexByte(text, 0xF0);
    EXPECT_EQ(text, "0AF0");

    std::string out;
    const std::uint8_t data[] = { 0x02, 0x33, 0x7A };
    // Count 03, address 0030, type 00 and data 02 33 7A sum to 0xE2, so the checksum is 0x1E. Each
    // record is appended to out and ends in CR LF.
    EXPECT_TRUE(WriteIntelHexRecord(out, 3, 0x0030, 0, data));
    EXPECT_TRUE(WriteIntelHexRecord(out, 0, 0, 1, nullptr));
    EXPECT_EQ(out, ":0300300002337A1E\r\n:00000001FF\r\n");
    // The count must fit the record's one-byte field, so 256 and -1 are refused, and a nonzero
    // count without data is refused too.
    EXPECT_FALSE(WriteIntelHexRecord(out, 256, 0, 0, data));
    EXPECT_FALSE(WriteIntelHexRecord(out, -1, 0, 0, data));
    EXPECT_FALSE(WriteIntelHexRecord(out, 2, 0, 0, nullptr));
}

TEST(IntelHexWriter, SegmentFormLayout)
{
    {
        // 0x10000 bytes fill exactly the first 64 KB, giving 0x1000 sixteen-byte records and the
        // end record with no type-02 base record. The first record's checksum is 0x00 because 0x10
        // + 16 * 0xFF = 0x1000.
        const Bytes image(0x10000, 0xFF); // all-0xFF records are written like any other
        std::string out;
        WriteIntelHex(out, image.data(), image.size());
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 0x1000u + 1);
        EXPECT_EQ(lines.front(), ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00");
        EXPECT_EQ(out.find(":02000002"), std::string::npos);
        EXPECT_EQ(lines.back(), ":00000001FF");
    }
    {
        // Sixteen bytes past 64 KB need one segment record: base 0x1000 selects 0x1000 * 16 =
        // 0x10000. The lines are therefore 0x1000 data records, the base record, one data record
        // and the end record.
        const Bytes image = Seq(0x10010);
        std::string out;
        WriteIntelHex(out, image.data(), image.size());
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 0x1001u + 2);
        EXPECT_EQ(lines[0x1000], ":020000021000EC");
        EXPECT_EQ(lines[0x1001].substr(0, 9), ":10000000"); // the record address wraps to 0000
        EXPECT_EQ(lines[0x0FFF].substr(0, 9), ":10FFF000");
    }
    {
        // 21 bytes give one full 16-byte record and then a 5-byte record at 0x0010.
        const Bytes image = Seq(21);
        std::string out;
        WriteIntelHex(out, image.data(), image.size());
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].substr(0, 9), ":05001000"); // a short last record
    }
}

TEST(IntelHexWriter, LinearFormLayout)
{
    // With start 0 and 16 bytes a record, 0x100010 bytes span sixteen full 64 KB pages and part of
    // a seventeenth, each opened by a type-04 record. The last base is 0x0010 (address 0x100000),
    // with checksum 0x100-0x16 = 0xEA.
    const Bytes image(0x100010, 0x5A);
    std::string out;
    // The two last arguments are the start address and the bytes per record. A result of 1 is
    // success and 0 failure; the end of this test refuses 0 and 256 bytes a record and accepts
    // 255.
    ASSERT_EQ(WriteIntelHexLinear(out, image.data(), image.size(), 0, 16), 1);
    const auto lines = Lines(out);
    EXPECT_EQ(lines.front(), ":020000040000FA");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3], ":020000040010EA");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), ":10000000");
    EXPECT_EQ(lines.back(), ":00000001FF");
    int type04 = 0;
    for (const auto& line : lines) {
        // Characters 7-8 of a record line hold its type, characters 1-2 its byte count.
        if (line.substr(7, 2) == "04")
            ++type04;
        else if (line.substr(7, 2) == "00") {
            EXPECT_EQ(line.substr(1, 2), "10");
        }
    }
    EXPECT_EQ(type04, 17);

    // A record that would cross 64 KB is split in two.
    out.clear();
    const Bytes small = Seq(32);
    // Starting at 0xFFF8, 32 bytes become 8 bytes up to 0x10000, a new base 0x0001, then 16 and 8
    // bytes at 0x0000 and 0x0010.
    ASSERT_EQ(WriteIntelHexLinear(out, small.data(), small.size(), 0xFFF8, 16), 1);
    const auto split = Lines(out);
    ASSERT_EQ(split.size(), 6u);
    EXPECT_EQ(split[0], ":020000040000FA");
    EXPECT_EQ(split[1].substr(0, 9), ":08FFF800"); // 8 bytes up to the boundary
    EXPECT_EQ(split[2], ":020000040001F9");
    EXPECT_EQ(split[3].substr(0, 9), ":10000000");
    EXPECT_EQ(split[4].substr(0, 9), ":08001000");
    EXPECT_EQ(split[5], ":00000001FF");

    out.clear();
    // Refused calls return 0 and append nothing, which the empty check below confirms before the
    // one accepted call.
    EXPECT_EQ(WriteIntelHexLinear(out, small.data(), small.size(), 0, 0), 0);
    EXPECT_EQ(WriteIntelHexLinear(out, small.data(), small.size(), 0, 256), 0);
    EXPECT_EQ(WriteIntelHexLinear(out, nullptr, 16, 0, 16), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(WriteIntelHexLinear(out, small.data(), small.size(), 0, 255), 1);
}

// Each parser's reaction to one line after a good data record at 0: the main parser refuses the
// record and goes on, the PIC and data parsers stop with a box.
TEST(IntelHexReader, ReactionOfEachParserToBadLines)
{
    const std::string good = ":0400000001020304F2\n";
    // Writing the same bytes again at an address is accepted, while different bytes at 0x0002
    // overlap the good record. End, start-segment (03) and start-linear (05) records and a line of
    // blanks raise nothing.
    const struct Case {
        const char* name;
        std::string text;
        std::optional<ProblemKind> kind; // none: the line is fine
        // The text the Mcu and Data parsers put in their stop box for this kind of line.
        const char* strictBox;
    } cases[] = {
        { "good end record", ":00000001FF", {}, "" },
        { "start segment 03", ":0400000300000000F9", {}, "" },
        { "start linear 05", ":0400000508000000EF", {}, "" },
        { "the same bytes again", ":0400000001020304F2", {}, "" },
        { "blank line", "   \t", {}, "" },
        { "bad checksum", ":0400100001020304E1", ProblemKind::Checksum, "Checksum Error reading Hexfile" },
        { "not a record", "hello", ProblemKind::NotARecord, "Error reading Hexfile" },
        { "leading blank", " :0400100001020304E2", ProblemKind::NotARecord, "Error reading Hexfile" },
        { "type 06", ":0400000600000000F6", ProblemKind::UnknownType, "Invailid line in hex file." },
        { "count disagrees with length", ":0500000001020304F1", ProblemKind::Length, "Error reading Hexfile" },
        { "cut line", ":04001000010203", ProblemKind::Length, "Error reading Hexfile" },
        { "base record of one byte", ":0100000210ED", ProblemKind::Length, "Error reading Hexfile" },
        { "non-hex digit", ":04000000010203G4F2", ProblemKind::Digit, "Error reading Hexfile" },
        { "other bytes at the same address", ":0400020009090909D6", ProblemKind::Overlap, "Error reading Hexfile" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on all three parsers over a fresh buffer with fill 0xFF and a 1 MB limit.
        for (HexParser parser : { HexParser::Main, HexParser::Mcu, HexParser::Data }) {
            std::vector<std::uint8_t> buffer;
            CIntelHexReader reader(buffer, parser, 0xFF, 1 << 20);
            const int result = reader.ParseText(good + c.text + "\n:0100200077" + "68\n");
            ASSERT_GE(buffer.size(), 4u);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Seq(4, 1)) << "records before it stay";
            if (!c.kind) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(reader.ProblemCount(), 0);
                continue;
            }
            // Every bad line gives exactly one problem, recorded with line number 2 and its kind.
            ASSERT_EQ(reader.ProblemCount(), 1) << static_cast<int>(parser);
            EXPECT_EQ(reader.Problems()[0], (ReadProblem { 2, *c.kind }));
            if (parser == HexParser::Main) {
                EXPECT_EQ(result, 1);
                EXPECT_TRUE(reader.StopBox().text.empty());
                ASSERT_EQ(buffer.size(), 0x21u) << "the read goes on";
                EXPECT_EQ(buffer[0x20], 0x77);
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(reader.StopBox().text, c.strictBox);
                EXPECT_EQ(buffer.size(), 4u) << "the read stops";
            }
        }
    }
}

TEST(IntelHexReader, MainParserCountsRefusedRecords)
{
    std::vector<std::uint8_t> buffer;
    CIntelHexReader reader(buffer, HexParser::Main, 0x00, 1 << 20);
    const std::string text = ":0400000001020304F2\r\n"
                             ":0400040001020304ED\r\n" // checksum off by one
                             "; a comment\r\n"
                             "\r\n"
                             ":0400080005060708DA\r\n"
                             ":00000001FF\r\n";
    EXPECT_EQ(reader.ParseText(text), 1);
    EXPECT_EQ(reader.ProblemCount(), 2);
    EXPECT_EQ(
        reader.Problems(), (std::vector<ReadProblem> { { 2, ProblemKind::Checksum }, { 3, ProblemKind::NotARecord } }));
    EXPECT_EQ(buffer.size(), 12u);
    EXPECT_EQ(buffer[4], 0x00); // the refused record's place keeps the fill byte
    EXPECT_EQ(buffer[8], 0x05);
}

TEST(IntelHexReader, AddressBasesAndHighestEnd)
{
    // A segment base is value*16 (0x1000 gives 0x10000, 0x0010 gives 0x100), and a linear base is
    // the upper 16 bits (0x0001 gives 0x10000). A later base of either kind replaces the earlier
    // one. With segment 0xF000, two bytes at 0xFFFF land at 0xFFFFF and 0x100000.
    struct Case {
        const char* name;
        HexParser parser;
        std::string text;
        std::uint64_t highestEnd;
        std::uint64_t probe; // address holding 0xAB
    } cases[] = {
        { "segment base", HexParser::Main, ":020000021000EC\n:01000000AB54\n", 0x10001, 0x10000 },
        { "linear base", HexParser::Main, ":020000040001F9\n:01001000AB44\n", 0x10011, 0x10010 },
        { "segment after linear: the segment alone", HexParser::Main,
            ":020000040001F9\n:020000020010EC\n:01000000AB54\n", 0x101, 0x100 },
        { "linear after segment: the linear alone", HexParser::Main,
            ":020000020010EC\n:020000040001F9\n:01000000AB54\n", 0x10001, 0x10000 },
        { "MCU segment after linear", HexParser::Mcu, ":020000040001F9\n:020000020010EC\n:01000000AB54\n", 0x101,
            0x100 },
        { "data segment", HexParser::Data, ":020000020010EC\n:01000000AB54\n", 0x101, 0x100 },
        { "highest end, not the last record", HexParser::Main, ":01100000AB44\n:01000000CD32\n", 0x1001, 0x1000 },
        // A record crossing 64 KB in the segment form is placed linearly.
        { "segment record across 64 KB", HexParser::Main, ":02000002F0000C\n:02FFFF00CDAB88\n", 0x100001, 0x100000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer;
        // The fill here is 0x00, so finding 0xFF at address 0 shows that the Mcu and Data parsers
        // fill gaps with 0xFF themselves.
        CIntelHexReader reader(buffer, c.parser, 0x00, 1 << 24);
        EXPECT_EQ(reader.ParseText(c.text), 1);
        EXPECT_EQ(reader.ProblemCount(), 0);
        // HighestDataEnd is one past the highest byte any record wrote, whatever order the records
        // came in.
        EXPECT_EQ(reader.HighestDataEnd(), c.highestEnd);
        ASSERT_GT(buffer.size(), c.probe);
        EXPECT_EQ(buffer[c.probe], 0xAB);
        if (c.parser != HexParser::Main && c.probe > 0) {
            EXPECT_EQ(buffer[0], 0xFF) << "gaps of the MCU and data parsers are 0xFF";
        }
    }
}

TEST(IntelHexReader, FullRecordsTheLimitAndTheOffset)
{
    // A full 255-byte record is a 521-character line; it is read whole.
    std::string text;
    const Bytes data = Seq(255);
    // 1 colon + 2 count + 4 address + 2 type + 510 data + 2 checksum digits make 521 characters,
    // plus CR LF.
    WriteIntelHexRecord(text, 255, 0, 0, data.data());
    EXPECT_EQ(text.size(), 521u + 2);
    std::vector<std::uint8_t> buffer;
    CIntelHexReader reader(buffer, HexParser::Main, 0xFF, 1 << 20);
    EXPECT_EQ(reader.ParseText(text), 1);
    EXPECT_EQ(buffer, data);

    // A record at 0xFFFF0000 is refused, not allocated: the main parser goes on, the PIC one stops.
    const std::string far = ":02000004FFFFFC\n:01000000AB54\n:020000040000FA\n:01000400CD2E\n";
    std::vector<std::uint8_t> small;
    CIntelHexReader main(small, HexParser::Main, 0xFF, 1 << 20);
    EXPECT_EQ(main.ParseText(far), 1);
    EXPECT_EQ(main.Problems(), (std::vector<ReadProblem> { { 2, ProblemKind::PastLimit } }));
    EXPECT_EQ(small.size(), 5u) << "nothing allocated for it";
    EXPECT_FALSE(main.Image().AllPastLimit()) << "the last record lies within";
    std::vector<std::uint8_t> picImage;
    CIntelHexReader pic(picImage, HexParser::Mcu, 0xFF, 1 << 20);
    EXPECT_EQ(pic.ParseText(far), 0);
    EXPECT_EQ(pic.StopBox().text, "Hex address beyond buffer limit");

    // The offset moves each record before the limit is checked; bytes moved below 0 drop out.
    const std::string high = ":020000040800F2\n:0400000001020304F2\n:00000001FF\n";
    std::vector<std::uint8_t> low;
    // The offset -0x08000002 moves the bytes to -2..1. Bytes 1 and 2 drop out, 3 and 4 land at 0
    // and 1, and LowestAddress still reports the unmoved 0x08000000.
    CIntelHexReader moved(low, HexParser::Main, 0xFF, 1 << 20, -0x08000002);
    EXPECT_EQ(moved.ParseText(high), 1);
    EXPECT_EQ(moved.ProblemCount(), 0);
    EXPECT_EQ(low, (Bytes { 3, 4 }));
    EXPECT_EQ(moved.Image().LowestAddress(), 0x08000000u);
    std::vector<std::uint8_t> none;
    // Without the offset, 0x08000000 lies beyond the 1 MB limit, so no record falls within it.
    CIntelHexReader unmoved(none, HexParser::Main, 0xFF, 1 << 20);
    unmoved.ParseText(high);
    EXPECT_TRUE(unmoved.Image().AllPastLimit());
}

// A text fed in two blocks, split anywhere, reads as the whole text does: the reader keeps a
// line that the block cuts for the next block, a CR LF split between blocks included.
TEST(IntelHexReader, BlocksSplitAnywhereReadAsTheWholeText)
{
    const std::string body = ":0400000001020304F2\r\n"
                             ":0400040001020304ED  \r" // a bad checksum, trailing blanks, CR alone
                             ":0400080005060708DA\n"
                             "\n"
                             ":04000C00090A0B0CC6\r\n"
                             ":040010000102"; // cut at the end
    std::vector<std::uint8_t> whole;
    CIntelHexReader reference(whole, HexParser::Main, 0x00, 1 << 20);
    reference.ParseText(body);
    ASSERT_EQ(reference.ProblemCount(), 2);
    // Every cut from one character to one short of the whole is tried. The first Parse returns how
    // many characters it consumed, and the rest is passed from there with that count as its
    // position, so line numbers continue correctly.
    for (std::size_t cut = 1; cut < body.size(); ++cut) {
        SCOPED_TRACE(cut);
        std::vector<std::uint8_t> buffer;
        CIntelHexReader reader(buffer, HexParser::Main, 0x00, 1 << 20);
        const std::size_t used = reader.Parse(TextBlock { std::string_view(body).substr(0, cut), 0, false, false });
        ASSERT_LE(used, cut);
        reader.Parse(TextBlock { std::string_view(body).substr(used), used, true, false });
        EXPECT_EQ(buffer, whole);
        EXPECT_EQ(reader.Problems(), reference.Problems());
        EXPECT_EQ(reader.LineNumber(), reference.LineNumber());
    }
}

// Files joined together: data records after an end-of-file record are read like the others, and
// the reader names the first of them, for every parser and however the text is cut into blocks.
TEST(IntelHexReader, DataAfterAnEndRecordIsReadAndItsFirstLineNamed)
{
    const std::string head = ":0400000001020304F2\n:00000001FF\n";
    const struct Case {
        const char* name;
        std::string tail;
        int line; // of the first data record after the end record, 0 for none
        std::size_t size; // of the image
    } cases[] = {
        { "nothing after the end", "", 0, 4 },
        { "blank lines and start records after the end", "\n:00000003FD\n:0400000500000000F7\n", 0, 4 },
        { "an empty data record after the end", ":00001000F0\n", 0, 4 },
        { "a base record alone after the end", ":020000021000EC\n", 0, 4 },
        { "a second file", ":0400040005060708DE\n:02000800090AE3\n:00000001FF\n", 3, 10 },
        { "after blank lines and a second end record", "\n:00000001FF\n:02000800090AE3\n", 5, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = head + c.tail;
        for (HexParser parser : { HexParser::Main, HexParser::Mcu, HexParser::Data }) {
            std::vector<std::uint8_t> buffer;
            CIntelHexReader reader(buffer, parser, 0xFF, 1 << 20);
            EXPECT_EQ(reader.ParseText(text), 1);
            EXPECT_EQ(reader.ProblemCount(), 0);
            EXPECT_EQ(reader.DataAfterEndLine(), c.line);
            EXPECT_EQ(reader.HighestDataEnd(), c.size);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Seq(4, 1));
            if (c.size == 10) {
                EXPECT_EQ(buffer[9], 0x0A);
            }
            // Cut right after the end record: the second block alone holds the records after it.
            std::vector<std::uint8_t> split;
            CIntelHexReader blocks(split, parser, 0xFF, 1 << 20);
            // The first block stops right after the end record, so the records after it reach the
            // reader only in the second block.
            const std::size_t used = blocks.Parse({ std::string_view(text).substr(0, head.size()), 0, false, false });
            blocks.Parse({ std::string_view(text).substr(used), used, true, false });
            EXPECT_EQ(blocks.DataAfterEndLine(), c.line);
            EXPECT_EQ(split, buffer);
        }
    }
}

TEST(IntelHexReader, LineEndsOfEveryKind)
{
    // Each pass uses one line end throughout the text: LF, CR LF or a lone CR.
    for (const char* eol : { "\n", "\r\n", "\r" }) {
        std::vector<std::uint8_t> buffer;
        CIntelHexReader reader(buffer, HexParser::Data, 0xFF, 1 << 20);
        const std::string text = std::string(":0400000001020304F2") + eol + ":0400040005060708DE" + eol;
        EXPECT_EQ(reader.ParseText(text), 1);
        EXPECT_EQ(buffer, Seq(8, 1));
    }
}

TEST(IntelHexReader, ReportsProgressEvery5002Lines)
{
    // 12,000 sixteen-byte records span 0x2EE00 bytes, which is three 64 KB pages. The callback
    // receives the characters consumed so far and the total size of the text.
    const Bytes image = Seq(12000 * 16);
    std::string text;
    WriteIntelHexLinear(text, image.data(), image.size(), 0, 16);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    std::vector<std::uint8_t> buffer;
    CIntelHexReader reader(buffer, HexParser::Main, 0xFF, 1 << 24);
    reader.ParseText(text, [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); });
    ASSERT_EQ(calls.size(), 2u); // 12,000 data records and 3 type-04 records: lines 5,002 and 10,004
    EXPECT_LT(calls[0].first, calls[1].first);
    EXPECT_LT(calls[1].first, text.size());
    EXPECT_EQ(calls[1].second, text.size());
    EXPECT_EQ(buffer, image);
}

} // namespace
