// The script reader and parser as pure functions: every keyword and its prefix forms, argument
// forms, values and refusals; line ends, long lines and the byte-order mark.

#include "operations/script/ScriptLine.h"

#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Three parallel records of what ReadAll got, one entry per line returned: the line's bytes, the
// line number ReadScriptLine gave it (counting the empty lines passed over) and its too-long flag;
// index i of each vector belongs to the same line.
struct ReadLines {
    std::vector<std::string> lines;
    std::vector<int> numbers;
    std::vector<bool> tooLong;
};

// A script's bytes as a stream that reads forward only, as a pipe does: it cannot seek.
class ForwardOnly final : public std::streambuf {
public:
    // The get area points into m_bytes itself, so the pointers stay valid for the buffer's life.
    // Neither seekoff nor seekpos is overridden, so the base class answers every seek with
    // failure. The reader must therefore work with the bytes it has already taken and can never
    // step back.
    explicit ForwardOnly(std::string bytes)
        : m_bytes(std::move(bytes))
    {
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
    }

private:
    std::string m_bytes;
};

// Reads a whole script as the program would, skipping the mark first unless bom is false, and
// collects each line ReadScriptLine returns. Empty lines never come back as lines (see the cases
// below), so a count of zero is taken as the end of the input. The length argument sets the buffer
// size handed to the reader, kScriptLineLimit by default.
ReadLines ReadAll(const std::string& bytes, std::size_t length = kScriptLineLimit, bool bom = true)
{
    // bytesIn is declared before in and stream, so it is destroyed after both of them, which read
    // through it.
    ForwardOnly bytesIn(bytes);
    std::istream in(&bytesIn);
    ScriptStream stream(in);
    if (bom)
        stream.SkipByteOrderMark();
    ReadLines out;
    for (;;) {
        // A fresh zeroed buffer on every pass, so no byte of a longer earlier line can show
        // through.
        std::vector<char> buffer(length, 0);
        const ScriptLineRead read = ReadScriptLine(stream, buffer.data(), length);
        if (read.count == 0)
            break;
        // The line is taken as count bytes, not up to a NUL, so every byte the reader kept, 0xFF
        // included, reaches the comparison.
        out.lines.emplace_back(buffer.data(), read.count);
        out.numbers.push_back(read.line);
        out.tooLong.push_back(read.tooLong);
    }
    return out;
}

TEST(ScriptLineRead, LineEndsEmptyLinesAndNumbers)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        { "CR", "LOG a\rLOG b\r", { "LOG a", "LOG b" }, { 1, 2 } },
        { "LF", "LOG a\nLOG b\n", { "LOG a", "LOG b" }, { 1, 2 } },
        { "CR LF", "LOG a\r\nLOG b\r\n", { "LOG a", "LOG b" }, { 1, 2 } },
        { "0xFF is a character of its line", "LOG a\xFFLOG b\nLOG c", { "LOG a\xFFLOG b", "LOG c" }, { 1, 2 } },
        { "0xFF alone is a line", "\r\n\xFF\n\xFF\xFE", { "\xFF", "\xFF\xFE" }, { 2, 3 } },
        { "leading empty lines", "\r\n\n\r\r\nLOG a\n", { "LOG a" }, { 5 } },
        { "empty lines between", "LOG a\r\n\r\n\nLOG b", { "LOG a", "LOG b" }, { 1, 4 } },
        { "no final line end", "LOG a\nLOG b", { "LOG a", "LOG b" }, { 1, 2 } },
        { "byte-order mark", "\xEF\xBB\xBFLOG a\n", { "LOG a" }, { 1 } },
        { "nothing", "", {}, {} },
        { "only line ends", "\r\n\r\n\r", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadLines got = ReadAll(c.bytes);
        EXPECT_EQ(got.lines, c.lines);
        EXPECT_EQ(got.numbers, c.numbers);
    }
}

TEST(ScriptLineRead, AByteOrderMarkOnlyAtTheStartAndOnlyWhole)
{
    // Two bytes of a mark are text.
    EXPECT_EQ(ReadAll("\xEF\xBBX\n").lines, std::vector<std::string>({ "\xEF\xBBX" }));
    // The mark's three bytes inside a line are plain text.
    EXPECT_EQ(ReadAll("LOG \xEF\xBB\xBF\n").lines, std::vector<std::string>({ "LOG \xEF\xBB\xBF" }));
    // A lone first byte of the mark, then the end of the input: the stream cannot seek, so the
    // byte read while looking for the mark must still be handed on as the line.
    EXPECT_EQ(ReadAll("\xEF").lines, std::vector<std::string>({ "\xEF" }));
    // After one mark is skipped, a second mark right behind it is the start of the line's text.
    EXPECT_EQ(ReadAll("\xEF\xBB\xBF\xEF\xBB\xBFX").lines, std::vector<std::string>({ "\xEF\xBB\xBFX" }))
        << "one mark is skipped";
}

TEST(ScriptLineRead, TooLongWhenTheLimitIsFullAndTheLineGoesOn)
{
    // 1024 characters exactly fill the default buffer. With any of the three line ends, or the end
    // of the input, right after them, the line is complete and not too long.
    const std::string exact(1024, 'A');
    for (const std::string& end : { std::string("\n"), std::string("\r\n"), std::string("\r") }) {
        const ReadLines got = ReadAll(exact + end + "LOG b");
        // Two lines show the line end after the full buffer was consumed, so LOG b is neither
        // dropped nor read as an empty line.
        ASSERT_EQ(got.lines.size(), 2u);
        EXPECT_EQ(got.lines[0], exact);
        EXPECT_FALSE(got.tooLong[0]);
    }
    const ReadLines atEnd = ReadAll(exact);
    ASSERT_EQ(atEnd.lines.size(), 1u);
    EXPECT_FALSE(atEnd.tooLong[0]) << "the end of the file ends the line";

    // The 1,025th character makes it too long, 0xFF as any other.
    for (const char next : { 'B', '\xFF' }) {
        const ReadLines longer = ReadAll(std::string(1024, 'A') + next + "\n");
        // Only the first line is checked: what follows the cut may come back as further lines, and
        // their count is left open here.
        ASSERT_GE(longer.lines.size(), 1u);
        EXPECT_EQ(longer.lines[0].size(), 1024u);
        EXPECT_TRUE(longer.tooLong[0]);
    }
}

TEST(ScriptLineDecode, Utf8StaysLatin1IsConverted)
{
    // Valid UTF-8 passes through untouched.
    EXPECT_EQ(DecodeScriptText("LOG gr\xC3\xBC\xC3\x9F"), "LOG gr\xC3\xBC\xC3\x9F");
    // Bytes that are not valid UTF-8 are taken as Latin-1, and each byte of 0x80 or more becomes
    // two bytes: 0xFC becomes C3 BC and 0xDF becomes C3 9F.
    EXPECT_EQ(DecodeScriptText("LOG gr\xFC\xDF"), "LOG gr\xC3\xBC\xC3\x9F");
    // 0xC3 starts a two-byte sequence that never gets its second byte, so it is converted on its
    // own into C3 83.
    EXPECT_EQ(DecodeScriptText("LOG \xC3"), "LOG \xC3\x83") << "a cut sequence is Latin-1";
    // E0 80 80 has the shape of a three-byte sequence but encodes a value that needs fewer bytes.
    // It is refused as UTF-8, and each of its bytes is converted: E0 to C3 A0, and each 80 to C2
    // 80.
    EXPECT_EQ(DecodeScriptText("\xE0\x80\x80"), "\xC3\xA0\xC2\x80\xC2\x80") << "an overlong form is Latin-1";
}

// Short lines are passed over, CLS alone excepted; comments whatever their length.
TEST(ScriptLineSkip, ShortLinesAndCommentsButCls)
{
    // The rule these cases pin: after trimming, a line of fewer than four characters is skipped
    // unless it is CLS in any case, and a line whose first non-blank character is ; or / is
    // skipped at any length. Characters are counted, not bytes, so the line led by a two-byte
    // character is still short at four bytes.
    const struct {
        const char* text;
        bool skipped;
    } cases[] = {
        { "CLS", false },
        { "cls", false },
        { "  Cls", false },
        { "CLS \t", false },
        { "CL", true },
        { "CLX", true },
        { "?", true },
        { "abc", true },
        { "LOG", true },
        { "   ", true },
        { "\u00E4bc", true }, // three characters in four bytes
        { "\u00E4bcd", false },
        { "LOG x", false },
        { ";CLS", true },
        { "/ a comment", true },
        { "  ; a comment", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSkippedScriptLine(c.text), c.skipped) << "\"" << c.text << "\"";
}

TEST(ScriptLineParse, KeywordsAndPrefixFormsInTableOrder)
{
    struct Case {
        const char* text;
        ScriptCommand command;
    };
    // Keywords match in any case, and a longer word that starts with a keyword counts as that
    // keyword (READCODE, WRITECODE, VERIFYCODE). A keyword that takes an argument needs a blank
    // after it once the line is trimmed, so a bare DEVICE or LOAD is Unknown, as is LOAD with only
    // trailing blanks; EXIT needs its APP. Text of one character or less is Ignored, except ?,
    // which is Help even between blanks.
    const Case cases[] = {
        { "DEVICE SST27SF512", ScriptCommand::Device },
        { "READ", ScriptCommand::Read },
        { "READCODE", ScriptCommand::Read },
        { "read", ScriptCommand::Read },
        { "WRITE", ScriptCommand::Write },
        { "WRITECODE", ScriptCommand::Write },
        { "VERIFY", ScriptCommand::Verify },
        { "VERIFYCODE", ScriptCommand::Verify },
        { "ERASE", ScriptCommand::Erase },
        { "BLANKCHECK", ScriptCommand::BlankCheck },
        { "MESSAGE hi", ScriptCommand::Message },
        { "WAIT 1", ScriptCommand::Wait },
        { "OFFSET FILE 10", ScriptCommand::OffsetFile },
        { "OFFSET DEVICE 10", ScriptCommand::OffsetDevice },
        { "BYTESWAP", ScriptCommand::ByteSwap },
        { "STOP", ScriptCommand::Stop },
        { "FILL AA", ScriptCommand::Fill },
        { "SPEED +1", ScriptCommand::Speed },
        { "LOAD a.bin", ScriptCommand::Load },
        { "Load a.bin", ScriptCommand::Load },
        { "SAVE a.bin", ScriptCommand::Save },
        { "UNCHECKBOX READ", ScriptCommand::UncheckBox },
        { "CHECKBOX READ", ScriptCommand::CheckBox },
        { "COLOR LOG BKG ffffff", ScriptCommand::Color },
        { "SCRIPT b.zvs", ScriptCommand::Script },
        { "EXIT APP", ScriptCommand::ExitApp },
        { "LOG hello", ScriptCommand::Log },
        { "CLS", ScriptCommand::Cls },
        { "GOTO END", ScriptCommand::Goto },
        { "LABEL END", ScriptCommand::Label },
        { "HELP", ScriptCommand::Help },
        { "?", ScriptCommand::Help },
        { "  ?  ", ScriptCommand::Help },
        { "DEVICE", ScriptCommand::Unknown }, // no blank after the keyword
        { "LOAD", ScriptCommand::Unknown },
        { "LOAD   ", ScriptCommand::Unknown }, // trimmed first
        { "FROB", ScriptCommand::Unknown },
        { "EXIT", ScriptCommand::Unknown },
        { "x", ScriptCommand::Ignored },
        { "", ScriptCommand::Ignored },
        { "   ", ScriptCommand::Ignored },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseScriptLine(c.text).command, c.command);
    }
}

TEST(ScriptLineParse, EchoAndArgumentComeFromTheTrimmedText)
{
    struct Case {
        const char* text;
        const char* echo;
        const char* argument;
    };
    // The echo is the trimmed line as written, with case and inner blanks kept; LOG has no echo,
    // only its text. For most commands the argument drops all blanks after the keyword, but LOG
    // drops just one, so "log  two  blanks" keeps one leading blank. DEVICE's argument is
    // upper-cased, and an unknown command has none.
    const Case cases[] = {
        { "  LOAD a.bin  ", "LOAD a.bin", "a.bin" },
        { "\tSave  Out Dir/x.bin", "Save  Out Dir/x.bin", "Out Dir/x.bin" },
        { "LOG hello", "", "hello" },
        { "  log  two  blanks ", "", " two  blanks" },
        { "MESSAGE Insert the Chip", "MESSAGE Insert the Chip", "Insert the Chip" },
        { "device  sst27sf512 ", "device  sst27sf512", "SST27SF512" },
        { "GOTO end ", "GOTO end", "end" },
        { "SCRIPT  b.zvs", "SCRIPT  b.zvs", "b.zvs" },
        { "FROB x", "FROB x", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse p = ParseScriptLine(c.text);
        EXPECT_EQ(p.echo, c.echo);
        EXPECT_EQ(p.argument, c.argument);
    }
}

TEST(ScriptLineParse, FillValuesAndRefusals)
{
    struct Case {
        const char* text;
        std::string error;
        int byte;
        std::uint32_t from;
        std::optional<std::uint32_t> to;
    };
    // All values are hex. The fill byte takes one or two digits ("a" is 0x0A, "ABC" is refused),
    // and the start and end take up to six, so FFFFFF passes and 1000000 does not. A missing start
    // is 0, and a missing end leaves fillTo empty. The error names the word that failed, as
    // written.
    const Case cases[] = {
        { "FILL AA", "", 0xAA, 0, std::nullopt },
        { "FILL a", "", 0x0A, 0, std::nullopt },
        { "FILL 00 10 1F", "", 0x00, 0x10, 0x1F },
        { "FILL 5a 100", "", 0x5A, 0x100, std::nullopt },
        { "FILL 00   FFFFFF   ffffff", "", 0x00, 0xFFFFFF, 0xFFFFFF },
        { "FILL 00 1000000", "Bad value: 1000000", 0, 0, std::nullopt },
        { "FILL 00 10 1000000", "Bad value: 1000000", 0, 0, std::nullopt },
        { "FILL 00 1G", "Bad value: 1G", 0, 0, std::nullopt },
        { "FILL XY", "Bad value: XY", 0, 0, std::nullopt },
        { "FILL ABC", "Bad value: ABC", 0, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse p = ParseScriptLine(c.text);
        EXPECT_EQ(p.error, c.error);
        // A refused line's fields carry no meaning, so only its error is compared.
        if (!c.error.empty())
            continue;
        EXPECT_EQ(p.fillByte, c.byte);
        EXPECT_EQ(p.fillFrom, c.from);
        EXPECT_EQ(p.fillTo, c.to);
    }
}

// What a FILL changes in a buffer of 64 KiB (or none): an end past the buffer is its last byte;
// a start past it or an end before the start changes nothing and fails the line.
TEST(ScriptLineParse, FillRangesInsideTheBufferOrRefused)
{
    struct Case {
        const char* text;
        std::size_t size;
        std::size_t from;
        std::size_t to;
        std::string error;
    };
    // A missing end, or one past the buffer, becomes the buffer's last byte: FILL FF FFFF 20000 on
    // 0x10000 bytes fills 0xFFFF alone. The start is checked against the buffer before start and
    // end are compared, so FILL AA 20000 100 names 20000, not 100. Equal start and end fill one
    // byte.
    const Case cases[] = {
        { "FILL FF", 0x10000, 0, 0xFFFF, "" },
        { "FILL FF 0 FFFFFF", 0x10000, 0, 0xFFFF, "" },
        { "FILL FF 100", 0x10000, 0x100, 0xFFFF, "" },
        { "FILL FF 100 100", 0x10000, 0x100, 0x100, "" },
        { "FILL FF FFFF", 0x10000, 0xFFFF, 0xFFFF, "" },
        { "FILL FF FFFF 20000", 0x10000, 0xFFFF, 0xFFFF, "" },
        { "FILL AA 10000", 0x10000, 0, 0, "Bad value: 10000 (the buffer ends at FFFF)" },
        { "FILL AA 20000 30000", 0x10000, 0, 0, "Bad value: 20000 (the buffer ends at FFFF)" },
        { "FILL AA 20000 100", 0x10000, 0, 0, "Bad value: 20000 (the buffer ends at FFFF)" },
        { "FILL BB 100 50", 0x10000, 0, 0, "Bad value: 50 (it lies before 100)" },
        { "FILL BB 1 0", 0x10000, 0, 0, "Bad value: 0 (it lies before 1)" },
        { "FILL BB", 0, 0, 0, "Bad value: 0 (the buffer is empty)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse p = ParseScriptLine(c.text);
        // Every line here parses; refusals come only from FillRangeIn, which knows the buffer's
        // size.
        ASSERT_TRUE(p.error.empty());
        const ScriptFillRange range = FillRangeIn(p, c.size);
        EXPECT_EQ(range.error, c.error);
        if (!c.error.empty())
            continue;
        EXPECT_EQ(range.from, c.from);
        EXPECT_EQ(range.to, c.to);
    }
}

TEST(ScriptLineParse, ColourTargetsValuesAndRefusals)
{
    struct Case {
        const char* text;
        ColorTarget target;
        COLORREF colour;
        std::string error;
    };
    // The value is RRGGBB in hex, with fewer digits filling from the right: 12 is RGB(0, 0, 0x12).
    // Target words match in any case. A refused value is named upper-cased, and with no hex value
    // at all the error names the words LOG BKG.
    const Case cases[] = {
        { "COLOR LOG BKG ff0080", ColorTarget::LogBack, RGB(0xFF, 0x00, 0x80), "" },
        { "COLOR log font 00ff00", ColorTarget::LogText, RGB(0, 0xFF, 0), "" },
        { "COLOR COMMAND BKG 12", ColorTarget::CommandBack, RGB(0, 0, 0x12), "" },
        { "COLOR COMMAND FONT  abcdef", ColorTarget::CommandText, RGB(0xAB, 0xCD, 0xEF), "" },
        { "COLOR 0000ff", ColorTarget::LogBack, RGB(0, 0, 0xFF), "" }, // no target: the log's background
        { "COLOR LOG BKG 1000000", ColorTarget::LogBack, 0, "Bad value: 1000000" },
        { "COLOR LOG BKG red", ColorTarget::LogBack, 0, "Bad value: RED" },
        { "COLOR LOG BKG", ColorTarget::LogBack, 0, "Bad value: LOG BKG" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScriptParse p = ParseScriptLine(c.text);
        EXPECT_EQ(p.error, c.error);
        if (!c.error.empty())
            continue;
        EXPECT_EQ(p.colorTarget, c.target);
        EXPECT_EQ(p.color, c.colour);
    }
}

TEST(ScriptLineParse, SpeedWaitAndOptions)
{
    // Levels run from 1 to 5, as the value from -2 to +2 plus 3; larger values stop at 5, and
    // blanks around the value do not matter.
    const std::pair<const char*, int> speeds[] = { { "SPEED -2", 1 }, { "SPEED -1", 2 }, { "SPEED 0", 3 },
        { "SPEED +1", 4 }, { "SPEED +2", 5 }, { "SPEED 9", 5 }, { "SPEED  -1 ", 2 } };
    for (const auto& [text, level] : speeds)
        EXPECT_EQ(ParseScriptLine(text).speedLevel, level) << text;

    // Seconds, whole or decimal, become milliseconds: 0.25 is 250 and .5 is 500. Reading stops at
    // the first character that is not part of the number, so 1.5s is 1500 and 1e9 is 1000.
    // Negative or non-numeric values give 0, and anything over 86400 seconds stops at 86400000 ms.
    const std::pair<const char*, std::uint32_t> waits[]
        = { { "WAIT 5", 5000 }, { "WAIT 0.25", 250 }, { "WAIT 1.5s", 1500 }, { "WAIT -3", 0 }, { "WAIT soon", 0 },
              { "WAIT .5", 500 }, { "WAIT 86400", 86400000 }, { "WAIT 999999", 86400000 }, { "WAIT 1e9", 1000 } };
    for (const auto& [text, ms] : waits)
        EXPECT_EQ(ParseScriptLine(text).waitMs, ms) << text;

    // Option names match in any case and allow extra blanks between words.
    const std::pair<const char*, HeaderOption> options[] = { { "CHECKBOX id", HeaderOption::IdCheck },
        { "CHECKBOX READ", HeaderOption::Read }, { "CHECKBOX write", HeaderOption::Write },
        { "CHECKBOX BLANKCHECK", HeaderOption::BlankCheck }, { "CHECKBOX ERASE", HeaderOption::Erase },
        { "UNCHECKBOX VERIFY", HeaderOption::Verify }, { "CHECKBOX double write", HeaderOption::DoubleWrite },
        { "UNCHECKBOX TEMP UNPROTECT", HeaderOption::TempUnprotect },
        // The help's own spelling.
        { "CHECKBOX temp protect", HeaderOption::TempUnprotect },
        { "UNCHECKBOX  TEMP PROTECT", HeaderOption::TempUnprotect } };
    for (const auto& [text, option] : options) {
        const ScriptParse p = ParseScriptLine(text);
        ASSERT_TRUE(p.option.has_value()) << text;
        EXPECT_EQ(*p.option, option) << text;
        EXPECT_TRUE(p.note.empty());
    }
    // Any other name is noted, and the line done.
    const ScriptParse unknown = ParseScriptLine("CHECKBOX temp");
    EXPECT_FALSE(unknown.option.has_value());
    EXPECT_EQ(unknown.note, "Unknown option.");
    EXPECT_TRUE(unknown.error.empty());
}

TEST(ScriptLineParse, HelpHasItsThirtyFiveLines)
{
    const std::vector<std::string>& help = ScriptHelpLines();
    // The count, and the exact lines at indices 0, 7 and 29 and at the end, pin the help's layout;
    // any change to the help text must change them too.
    ASSERT_EQ(help.size(), 35u);
    EXPECT_EQ(help.front(), "=============================");
    EXPECT_EQ(help[7], "CHECKBOX id/read/write/erase/blankcheck/double write/temp protect  (check the checkbox)");
    EXPECT_EQ(help[29], "SAVE <d:\\data\\myData.bin>");
    EXPECT_EQ(help.back(), "================");
}

} // namespace
