/*
 * Turns a script's bytes into parsed commands. ScriptStream reads bytes, skips a leading UTF-8
 * byte-order mark and counts lines, so a CR LF pair ends only one line. ReadScriptLine collects
 * the next non-empty line into the caller's buffer, and DecodeScriptText makes that text UTF-8.
 * IsSkippedScriptLine drops comment and very short lines, and ParseScriptLine matches the first
 * keyword in table order and parses that command's argument into a ScriptParse. A FILL's addresses
 * are checked against a buffer only later, by FillRangeIn, once the buffer size is known.
 */
#include "operations/script/ScriptLine.h"

#include "platform/Colour.h"
#include "platform/TextFormat.h"
#include "shell/HexParse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

bool StartsWith(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

// 1 to `digits` hex digits; nothing else.
std::optional<std::uint32_t> ParseHex(std::string_view text, std::size_t digits)
{
    if (text.empty() || text.size() > digits)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

// Splits on any blank run and never yields an empty word; "  AA 10 " gives "AA" and "10".
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        if (at > start)
            words.push_back(text.substr(start, at - start));
    }
    return words;
}

std::string BadValue(std::string_view value)
{
    return "Bad value: " + std::string(value);
}

// Upper-case hex digits with no prefix, as in error texts like "Bad value: 1FF".
std::string Hex(std::uint32_t value)
{
    return platform::Format("%X", value);
}

// Seconds as a decimal, fractions allowed: the leading number of the text; 0 when there is none
// or it is negative, at most a day.
std::uint32_t WaitMilliseconds(std::string_view text)
{
    const std::string word(Trim(text));
    std::string number;
    std::size_t at = 0;
    if (at < word.size() && (word[at] == '+' || word[at] == '-'))
        number += word[at++];
    bool point = false;
    bool digits = false;
    for (; at < word.size(); ++at) {
        const char c = word[at];
        if (c >= '0' && c <= '9') {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    // digits being true means number holds at least one character, so number[0] is in range.
    if (!digits || number[0] == '-')
        return 0;
    // Plain digits and one point: the integer and fraction parts are read without the locale.
    double seconds = 0;
    double scale = 1;
    bool fraction = false;
    for (char c : number) {
        if (c == '+')
            continue;
        if (c == '.') {
            fraction = true;
            continue;
        }
        if (fraction) {
            scale /= 10;
            seconds += (c - '0') * scale;
        } else {
            seconds = seconds * 10 + (c - '0');
        }
        // The cap is checked after every digit, so a long run of digits returns at once with
        // 86400000 ms, which fits in 32 bits.
        if (seconds > 86400)
            return 86400u * 1000u;
    }
    return static_cast<std::uint32_t>(std::lround(seconds * 1000));
}

struct Keyword {
    const char* text;
    ScriptCommand command;
};

// Each keyword is matched as a prefix of the upper-cased trimmed line, and the first entry in this
// order wins. An entry ending in a space needs a space after the word, so "WAIT5" stays Unknown.
// An entry with no space also matches longer words, so "READING" is Read.
constexpr std::array<Keyword, 27> kKeywords { {
    { "DEVICE ", ScriptCommand::Device },
    { "READ", ScriptCommand::Read },
    { "WRITE", ScriptCommand::Write },
    { "VERIFY", ScriptCommand::Verify },
    { "ERASE", ScriptCommand::Erase },
    { "BLANKCHECK", ScriptCommand::BlankCheck },
    { "MESSAGE ", ScriptCommand::Message },
    { "WAIT ", ScriptCommand::Wait },
    { "OFFSET FILE ", ScriptCommand::OffsetFile },
    { "OFFSET DEVICE ", ScriptCommand::OffsetDevice },
    { "BYTESWAP", ScriptCommand::ByteSwap },
    { "STOP", ScriptCommand::Stop },
    { "FILL ", ScriptCommand::Fill },
    { "SPEED ", ScriptCommand::Speed },
    { "LOAD ", ScriptCommand::Load },
    { "SAVE ", ScriptCommand::Save },
    { "UNCHECKBOX ", ScriptCommand::UncheckBox },
    { "CHECKBOX ", ScriptCommand::CheckBox },
    { "COLOR ", ScriptCommand::Color },
    { "SCRIPT ", ScriptCommand::Script },
    { "EXIT APP", ScriptCommand::ExitApp },
    { "LOG ", ScriptCommand::Log },
    { "CLS", ScriptCommand::Cls },
    { "GOTO ", ScriptCommand::Goto },
    { "LABEL", ScriptCommand::Label },
    { "HELP", ScriptCommand::Help },
    { "?", ScriptCommand::Help },
} };

struct OptionName {
    const char* text;
    HeaderOption option;
};

// The last is the help text's own spelling of the one before.
constexpr std::array<OptionName, 9> kOptionNames { {
    { "ID", HeaderOption::IdCheck },
    { "READ", HeaderOption::Read },
    { "WRITE", HeaderOption::Write },
    { "BLANKCHECK", HeaderOption::BlankCheck },
    { "ERASE", HeaderOption::Erase },
    { "VERIFY", HeaderOption::Verify },
    { "DOUBLE WRITE", HeaderOption::DoubleWrite },
    { "TEMP UNPROTECT", HeaderOption::TempUnprotect },
    { "TEMP PROTECT", HeaderOption::TempUnprotect },
} };

// Words past the third are ignored. fillFrom keeps its default when only the data byte is given,
// and fillTo stays empty unless a third word is given. Example: "FILL FF 100 1FF" gives fillByte
// 0xFF, fillFrom 0x100 and fillTo 0x1FF.
void ParseFill(ScriptParse& p)
{
    const std::vector<std::string_view> words = Words(p.argument);
    if (words.empty()) {
        p.error = BadValue("");
        return;
    }
    const std::optional<std::uint32_t> data = ParseHex(words[0], 2);
    if (!data) {
        p.error = BadValue(words[0]);
        return;
    }
    p.fillByte = static_cast<std::uint8_t>(*data);
    if (words.size() > 1) {
        const std::optional<std::uint32_t> from = ParseHex(words[1], 6);
        if (!from) {
            p.error = BadValue(words[1]);
            return;
        }
        p.fillFrom = *from;
    }
    if (words.size() > 2) {
        const std::optional<std::uint32_t> to = ParseHex(words[2], 6);
        if (!to) {
            p.error = BadValue(words[2]);
            return;
        }
        p.fillTo = *to;
    }
}

// With no target prefix the colour goes to the log background. Example: "COLOR LOG FONT 0000FF"
// selects LogText and RGB(0, 0, 255). The argument is upper-cased first, so the hex digits may be
// any case.
void ParseColor(ScriptParse& p)
{
    struct Target {
        const char* text;
        ColorTarget target;
    };
    static constexpr Target kTargets[] = { { "LOG BKG ", ColorTarget::LogBack }, { "LOG FONT ", ColorTarget::LogText },
        { "COMMAND BKG ", ColorTarget::CommandBack }, { "COMMAND FONT ", ColorTarget::CommandText } };
    const std::string upper = UpperAscii(p.argument);
    std::string_view colour = upper;
    p.colorTarget = ColorTarget::LogBack;
    for (const Target& t : kTargets) {
        if (StartsWith(upper, t.text)) {
            p.colorTarget = t.target;
            colour.remove_prefix(std::string_view(t.text).size());
            break;
        }
    }
    const std::string text = Trim(colour);
    const std::optional<std::uint32_t> rgb = ParseHex(text, 6);
    if (!rgb) {
        p.error = BadValue(text);
        return;
    }
    p.color = RGB(
        static_cast<std::uint8_t>(*rgb >> 16), static_cast<std::uint8_t>(*rgb >> 8), static_cast<std::uint8_t>(*rgb));
}

// An unknown option sets only a note, not an error, and leaves p.option as it was.
void ParseOption(ScriptParse& p)
{
    const std::string upper = UpperAscii(TrimLeft(p.argument));
    for (const OptionName& name : kOptionNames) {
        if (StartsWith(upper, name.text)) {
            p.option = name.option;
            return;
        }
    }
    p.note = "Unknown option.";
}

// Only these exact texts map to levels 1 to 4. Anything else, including the help text's "+2" and
// an empty argument, gives 5.
int SpeedLevel(std::string_view argument)
{
    const std::string text = Trim(argument);
    if (text == "-2")
        return 1;
    if (text == "-1")
        return 2;
    if (text == "0")
        return 3;
    if (text == "+1")
        return 4;
    return 5;
}

} // namespace

// m_in is read directly rather than the pending bytes, so the mark is found only when this is
// called before any Get. Each matching byte is consumed into m_pending; if a later byte differs,
// the bytes taken so far stay pending and Next returns them first.
bool ScriptStream::SkipByteOrderMark()
{
    // Only the bytes that match are taken; those of a partial mark are given back as text.
    for (const int mark : { 0xEF, 0xBB, 0xBF }) {
        const int c = m_in.peek();
        if (c == std::char_traits<char>::eof() || (c & 0xFF) != mark)
            return false;
        m_pending += static_cast<char>(m_in.get());
    }
    m_pending.clear();
    return true;
}

// Bytes come back as 0 to 255 and the end as -1. Pending bytes are served before the stream.
int ScriptStream::Next()
{
    if (m_pendingAt < m_pending.size())
        return static_cast<unsigned char>(m_pending[m_pendingAt++]);
    const int c = m_in.get();
    return c == std::char_traits<char>::eof() ? -1 : (c & 0xFF);
}

// m_line counts line ends seen, and m_lastLine is the line of the byte just returned. For "A\r\nB"
// starting on line L, A, CR and LF all report L, and B reports L+1, because the LF after a CR
// neither counts nor moves to the next line.
int ScriptStream::Get()
{
    const int byte = Next();
    if (byte < 0)
        return -1;
    if (byte == '\n' && m_afterCr) {
        // The LF of a CR LF: the CR ended the line already.
        m_afterCr = false;
        m_lastLine = m_line - 1;
        return byte;
    }
    m_lastLine = m_line;
    m_afterCr = byte == '\r';
    if (byte == '\r' || byte == '\n')
        ++m_line;
    return byte;
}

// Looks at the same byte Next would return, without changing the pending position, the line count
// or the CR state.
int ScriptStream::Peek()
{
    if (m_pendingAt < m_pending.size())
        return static_cast<unsigned char>(m_pending[m_pendingAt]);
    const int c = m_in.peek();
    return c == std::char_traits<char>::eof() ? -1 : (c & 0xFF);
}

// Empty lines are skipped, and the result is neither line-end nor NUL terminated. read.line is the
// line of the first byte kept. When the buffer fills, the rest stays in the stream. Example: with
// length 4, "ABCDE\n" gives "ABCD" with tooLong set, and the next call gives "E".
ScriptLineRead ReadScriptLine(ScriptStream& stream, char* line, std::size_t length)
{
    ScriptLineRead read;
    while (read.count < length) {
        const int c = stream.Get();
        if (c < 0)
            return read;
        if (IsLineEnd(c)) {
            if (read.count > 0)
                return read;
            continue;
        }
        if (read.count == 0)
            read.line = stream.LineOfLast();
        line[read.count++] = static_cast<char>(c);
    }
    const int next = stream.Peek();
    // A full buffer followed by a line end or the end of input is an exact fit, not too long.
    read.tooLong = next >= 0 && !IsLineEnd(next);
    return read;
}

// All or nothing: one invalid sequence makes the whole text Latin-1. Each byte of 0x80 or above
// then becomes two UTF-8 bytes, so 0xE9 becomes C3 A9; this is why twice the size is reserved.
std::string DecodeScriptText(std::string_view bytes)
{
    // Valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) stays as it is.
    std::size_t i = 0;
    bool valid = true;
    while (i < bytes.size() && valid) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07;
        } else {
            valid = false;
            break;
        }
        // A lead byte whose continuation bytes would run past the end makes the text invalid.
        if (i + n >= bytes.size()) {
            valid = false;
            break;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        if (!valid)
            break;
        // n == 2 is a three-byte form and n == 3 a four-byte form. Two-byte overlong forms are
        // already excluded because lead bytes start at 0xC2.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            valid = false;
        i += n + 1;
    }
    if (valid)
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | b >> 6);
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

std::string TrimLeft(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    return std::string(text.substr(start));
}

std::string Trim(std::string_view text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Lines starting with ';' or '/' after leading blanks are comments. Characters are counted as
// UTF-8 lead bytes, and trailing blanks count too. A line of fewer than 4 characters is skipped
// unless it is CLS, so "?" and "RD" are skipped.
bool IsSkippedScriptLine(std::string_view text)
{
    const std::string line = TrimLeft(text);
    if (line.empty() || line[0] == ';' || line[0] == '/')
        return true;
    std::size_t characters = 0;
    for (char c : line)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters < 4 && UpperAscii(Trim(line)) != "CLS";
}

ScriptParse ParseScriptLine(std::string_view text)
{
    ScriptParse p;
    const std::string trimmed = Trim(text);
    // Lines of under two characters, other than "?", come back as a default ScriptParse with no
    // echo.
    if (trimmed.size() < 2 && trimmed != "?")
        return p;
    const std::string key = UpperAscii(trimmed);
    // LOG lines are not echoed, because their text is the log entry itself.
    if (!StartsWith(key, "LOG "))
        p.echo = trimmed;
    p.command = ScriptCommand::Unknown;
    for (const Keyword& k : kKeywords) {
        if (StartsWith(key, k.text)) {
            p.command = k.command;
            p.keyword = k.text;
            break;
        }
    }
    if (p.command == ScriptCommand::Unknown)
        return p;
    // UpperAscii keeps the length, so the keyword's length cuts the original-case text at the same
    // place. DEVICE alone takes its argument from the upper-cased text.
    p.argument = trimmed.substr(p.keyword.size());
    switch (p.command) {
    case ScriptCommand::Device:
        p.argument = TrimLeft(key.substr(p.keyword.size()));
        break;
    case ScriptCommand::OffsetFile:
    case ScriptCommand::OffsetDevice:
    case ScriptCommand::Load:
    case ScriptCommand::Save:
    case ScriptCommand::Script:
    case ScriptCommand::Goto:
        p.argument = Trim(p.argument);
        break;
    case ScriptCommand::Wait:
        p.waitMs = WaitMilliseconds(p.argument);
        break;
    case ScriptCommand::Fill:
        ParseFill(p);
        break;
    case ScriptCommand::Speed:
        p.speedLevel = SpeedLevel(p.argument);
        break;
    case ScriptCommand::CheckBox:
    case ScriptCommand::UncheckBox:
        ParseOption(p);
        break;
    case ScriptCommand::Color:
        ParseColor(p);
        break;
    default:
        break;
    }
    return p;
}

// Example: for a size of 0x100, "FILL 00 10" covers 0x10 to 0xFF and "FILL 00 10 200" is cut back
// to 0xFF. An end before the start, or any start at 0x100 or beyond, is an error naming the bad
// value.
ScriptFillRange FillRangeIn(const ScriptParse& parse, std::size_t size)
{
    ScriptFillRange range;
    const std::uint32_t from = parse.fillFrom;
    if (size == 0) {
        range.error = platform::Format("%s (the buffer is empty)", BadValue(Hex(from)).c_str());
        return range;
    }
    const std::size_t last = size - 1;
    if (from > last) {
        range.error = platform::Format("%s (the buffer ends at %zX)", BadValue(Hex(from)).c_str(), last);
        return range;
    }
    const std::size_t to = parse.fillTo ? *parse.fillTo : last;
    if (to < from) {
        range.error = platform::Format("%s (it lies before %X)", BadValue(Hex(*parse.fillTo)).c_str(), from);
        return range;
    }
    range.from = from;
    range.to = std::min<std::size_t>(to, last);
    return range;
}

// Built once on first use; the reference stays valid for the rest of the program.
const std::vector<std::string>& ScriptHelpLines()
{
    static const std::vector<std::string> lines {
        "=============================",
        "ZelvoScript Command Example:",
        "Capital words are key words",
        "------------------------------",
        "?  this help message",
        "BLANKCHECK",
        "BYTESWAP",
        "CHECKBOX id/read/write/erase/blankcheck/double write/temp protect  (check the checkbox)",
        "CLS (clear main message log screen)",
        "COLOR LOG BKG ffffff  (where ffffff is the RGB color digit) ",
        "COLOR COMMAND BKG ffffff  (where ffffff is the RGB color digit) ",
        "DEVICE SST27SF512",
        "ERASE",
        "EXIT APP  (exit the software)",
        "FILL <data>",
        "FILL <data> <fromAddress(hex)>",
        "FILL <data> <fromAddress(hex>) <toAddress(hex)>",
        "GOTO <label>",
        "HELP  (this help message)",
        "LABEL <for GOTO script use only>",
        "LOAD <myData.bin>",
        "LOG <this is a message log only.>",
        "MESSAGE <my message prompt>",
        "OFFSET FILE <offset value>",
        "OFFSET DEVICE <offset value>",
        "READ",
        "SCRIPT <myScript.zvs>",
        "SPEED <speed>(eg. +2)",
        "STOP (stop the script)",
        "SAVE <d:\\data\\myData.bin>",
        "UNCHECKBOX <id/read/write/erase/blankcheck/double write/temp protect>  (uncheck the checkbox)",
        "VERIFY",
        "WAIT <seconds>  (wait seconds)",
        "WRITE",
        "================",
    };
    return lines;
}

std::string FileOpenErrorText(const std::string& path, const std::string& what)
{
    // Example: a path of "a.bin" with what set to "not found" gives "file open error: a.bin: not
    // found"; an empty what leaves off the colon part.
    return "file open error: " + path + (what.empty() ? std::string() : ": " + what);
}
