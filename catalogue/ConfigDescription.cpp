/*
 * Reads a device description text into a fixed table of configuration words, each holding fields
 * and each field its settings, and moves word values to and from a device's raw configuration
 * bytes. LoadDeviceFile or LoadBuiltInDeviceFile resets the table, then LoadDeviceText splits the
 * text into lines and ProcessLine matches each line's keys against a copy with quoted text masked,
 * filling the device's sizes and id and the next word, field or setting slot. Counts are not
 * stored: WordCount, FieldCount and SettingCount stop at the first slot whose name or description
 * is empty. Touched counters record how far each level was filled, so ResetRecords clears only
 * those slots unless m_bAllTouched is set.
 */
#include "catalogue/ConfigDescription.h"

#include "catalogue/DeviceLibrary.h"
#include "platform/FileToRead.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/TextFormat.h"
#include "shell/HexParse.h"

#include <QFile>

#include <algorithm>

namespace {

// The colour Warn hands to DeviceListLog for every warning line.
constexpr COLORREF kWarningColour = RGB(192, 96, 0);
// Stands for a character of quoted text in the copy of a line that keys are searched in.
constexpr char kQuoted = '\x01';

// Keywords, in the order they are processed when a line holds several.
constexpr const char* kPgmMem = "pgmmem (region=0x0-0x";
constexpr const char* kLatches = "latches(pgm=";
constexpr const char* kCfgMem = "cfgmem (region=0x";
// Like the pgmmem key, this one holds the start 0x0 and the dash, so the value read after it is
// the end address alone, and a region starting anywhere else does not match.
constexpr const char* kEeData = "eedata (region=0x0-0x";
constexpr const char* kDevId = "devid ";
constexpr const char* kCfgBits = "cfgbits ";
constexpr const char* kField = "field ";
constexpr const char* kSetting = "setting ";
constexpr const char* kDesc = "desc=\"";

// The line with the characters between double quotes replaced, so that a key inside a
// description is never taken for one. The quotes themselves stay.
void MaskQuoted(const std::string& line, std::string& masked)
{
    masked = line;
    bool quoted = false;
    // Each quote toggles the state, so an opening quote with no closing one masks everything up to
    // the end of the line.
    for (char& c : masked) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            c = kQuoted;
    }
}

// The leading decimal digits of the text (after an optional sign), as atoi reads them; wraps
// rather than overflows.
std::uint32_t Decimal(const std::string& text)
{
    std::size_t i = 0;
    // Only spaces and tabs are skipped before the sign.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    // Reading stops at the first non-digit: " +12x" gives 12, and text with no digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    // A minus sign wraps the value: "-5" returns 4294967291, which a cast to 8 bits makes 251.
    return negative ? 0u - value : value;
}

// A plain substring search, so a key matches anywhere in the line and not only at its start;
// callers pass the masked copy so quoted text never matches.
bool Has(const std::string& masked, const char* key)
{
    return masked.find(key) != std::string::npos;
}

} // namespace

// Resets every setting slot of the field, however many were filled.
void CFG_FIELD_DESC::Reset()
{
    m_strKey.clear();
    m_nMask = 0;
    m_nInit = kNoInit;
    m_strDesc.clear();
    for (CFG_SETTING_DESC& s : m_Settings)
        s.Reset();
}

void CFG_WORD_DESC::Reset()
{
    m_strName.clear();
    m_nAddress = 0;
    m_nValue = 0;
    m_nMask = 0;
    m_nUnused = 0;
    for (CFG_FIELD_DESC& f : m_Fields)
        f.Reset();
}

// All kMaxWords slots exist from the start; WordCount, not the vector's size, tells how many hold
// a word.
CConfigDescription::CConfigDescription()
    : m_Words(kMaxWords)
{
}

void CConfigDescription::ResetRecords()
{
    // With m_bAllTouched set, every word, field and setting is cleared and all touched counters go
    // to zero; otherwise only the slots the counters record are cleared.
    if (m_bAllTouched) {
        for (CFG_WORD_DESC& w : m_Words)
            w.Reset();
        m_bAllTouched = false;
        m_nWordsTouched = 0;
        for (auto& f : m_nFieldsTouched)
            f = 0;
        for (auto& word : m_nSettingsTouched)
            for (auto& n : word)
                n = 0;
        return;
    }
    // ResetWord zeroes the word's own field counter, so only the word counter is left to clear
    // here.
    for (int w = 0; w < m_nWordsTouched; ++w)
        ResetWord(w);
    m_nWordsTouched = 0;
}

void CConfigDescription::ResetField(int w, int f)
{
    CFG_FIELD_DESC& field = m_Words[static_cast<std::size_t>(w)].m_Fields[f];
    field.m_strKey.clear();
    field.m_nMask = 0;
    field.m_nInit = CFG_FIELD_DESC::kNoInit;
    field.m_strDesc.clear();
    // Settings are filled from index 0 upwards, so clearing the first m_nSettingsTouched slots
    // clears all that were written.
    for (int s = 0; s < m_nSettingsTouched[w][f]; ++s)
        field.m_Settings[s].Reset();
    m_nSettingsTouched[w][f] = 0;
}

void CConfigDescription::ResetWord(int w)
{
    CFG_WORD_DESC& word = m_Words[static_cast<std::size_t>(w)];
    word.m_strName.clear();
    word.m_nAddress = 0;
    word.m_nValue = 0;
    word.m_nMask = 0;
    word.m_nUnused = 0;
    for (int f = 0; f < m_nFieldsTouched[w]; ++f)
        ResetField(w, f);
    m_nFieldsTouched[w] = 0;
}

int CConfigDescription::WordCount() const
{
    int n = 0;
    // A word whose cfgbits line had no "key=" value has an empty name, so it and every word after
    // it are not counted.
    while (n < kMaxWords && !m_Words[static_cast<std::size_t>(n)].m_strName.empty())
        ++n;
    return n;
}

int CConfigDescription::FieldCount(const CFG_WORD_DESC& word)
{
    int n = 0;
    // A field without a desc value ends the count, hiding the fields after it.
    while (n < kMaxFields && !word.m_Fields[n].m_strDesc.empty())
        ++n;
    return n;
}

int CConfigDescription::SettingCount(const CFG_FIELD_DESC& field)
{
    int n = 0;
    while (n < kMaxSettings && !field.m_Settings[n].m_strDesc.empty())
        ++n;
    return n;
}

int CConfigDescription::CountFieldRows() const
{
    int rows = 0;
    for (int w = 0, words = WordCount(); w < words; ++w)
        rows += FieldCount(Word(w));
    return rows;
}

// The resolved path of a device file under the application data folder, or empty when the name
// holds a slash, a backslash or "..". When no file matches without regard to case, the plain
// joined path is returned so the caller's existence check fails and its message shows that path.
std::string CConfigDescription::DeviceFilePath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos
        || name.find("..") != std::string::npos)
        return {};
    const std::string folder = GetAppDataFolder() + "/devices";
    const std::string found = ResolveFileCaseInsensitive(folder, name);
    return found.empty() ? folder + "/" + name : found;
}

// Reads the next line from position and returns false only once the text is used up. A line longer
// than length sets tooLong and leaves line empty, yet position still moves past it. For "ab\r\ncd"
// the calls give "ab", an empty line, "cd", then false; text ending with a terminator gives no
// empty last line.
bool CConfigDescription::ReadTextLine(
    std::string_view text, std::size_t& position, std::string& line, std::size_t length, bool& tooLong)
{
    line.clear();
    tooLong = false;
    if (position >= text.size())
        return false;
    std::size_t end = position;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    if (end - position > length)
        tooLong = true;
    else
        line.assign(text.substr(position, end - position));
    // The terminator is not part of the line; a CR LF pair gives the line, then an empty one.
    position = end < text.size() ? end + 1 : end;
    return true;
}

// Finds key in the masked line but copies the value from the original, up to the next delimiter or
// the line's end. For line mask=0x7 desc="Osc" with key "mask=0x" and delimiter ' ' it gives "7".
// Only the first match counts, a missing key gives an empty string, and the result is a member
// that the next call overwrites, as it does m_strMasked.
const std::string& CConfigDescription::ExtractValue(const std::string& key, const std::string& line, char delimiter)
{
    MaskQuoted(line, m_strMasked);
    m_strValue.clear();
    const std::size_t at = m_strMasked.find(key);
    if (at == std::string::npos)
        return m_strValue;
    const std::size_t start = at + key.size();
    std::size_t end = line.find(delimiter, start);
    if (end == std::string::npos)
        end = line.size();
    m_strValue = line.substr(start, end - start);
    return m_strValue;
}

// Logs "#WARNING# name, line n: what" to the device list in the warning colour.
void CConfigDescription::Warn(const std::string& fileName, int lineNumber, const std::string& what)
{
    DeviceListLog(
        platform::Format("#WARNING# %s, line %d: %s", fileName.c_str(), lineNumber, what.c_str()), kWarningColour);
}

bool CConfigDescription::LoadDeviceFile(CDeviceClass& device)
{
    // The table is reset before the file is looked for, so a failed load leaves it empty.
    ResetRecords();
    m_strOpenError.clear();
    const std::string path = DeviceFilePath(device.m_strDeviceFile);
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.exists()) {
        // A rejected name still gets a path built for the message.
        const std::string shown = path.empty() ? GetAppDataFolder() + "/devices/" + device.m_strDeviceFile : path;
        MessageBox(platform::Format("File open error: %s device file", shown.c_str()), platform::kAppTitle, MB_OK);
        return false;
    }
    // One that is there but cannot be opened (no permission, a folder or a named pipe in its place)
    // reads as empty.
    QByteArray text;
    // The open error is kept in m_strOpenError and the empty text is still parsed, so the call
    // returns true with no records.
    if (const platform::FileToRead opened = platform::OpenFileToRead(file, path); !opened)
        m_strOpenError = opened.why;
    else
        text = file.readAll();
    LoadDeviceText(
        device, std::string_view(text.constData(), static_cast<std::size_t>(text.size())), device.m_strDeviceFile);
    return true;
}

// Loads a description from the application's Qt resources; a missing or unreadable one returns
// false without a message.
bool CConfigDescription::LoadBuiltInDeviceFile(CDeviceClass& device)
{
    ResetRecords();
    const std::string& name = device.m_strDeviceFile;
    const std::string path = ResolveFileCaseInsensitive(":/devices/descriptions", name);
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    LoadDeviceText(device, std::string_view(text.constData(), static_cast<std::size_t>(text.size())), name);
    return true;
}

// Copies the sizes, the id and the whole configuration info, the latter only when both devices
// have one.
void CConfigDescription::TakeFileValues(const CDeviceClass& from, CDeviceClass& to)
{
    to.m_nCodeSize = from.m_nCodeSize;
    to.m_nDataSize = from.m_nDataSize;
    to.m_strId = from.m_strId;
    if (from.m_pPicConfig && to.m_pPicConfig)
        *to.m_pPicConfig = *from.m_pPicConfig;
}

void CConfigDescription::LoadDeviceText(CDeviceClass& device, std::string_view bytes, const std::string& fileName)
{
    // Per-load parse state: the words read, the current field, the limit warnings and the NUL-line
    // tally all start over for each text.
    m_nWordsRead = 0;
    m_nCurrentField = -1;
    m_bDataSizeSeen = false;
    m_bWordLimitWarned = m_bFieldLimitWarned = m_bSettingLimitWarned = false;
    m_nNulLines = 0;
    m_nFirstNulLine = 0;
    const std::string text = platform::DecodeTextFile(bytes);

    std::size_t position = 0;
    std::string line;
    bool tooLong = false;
    int lineNumber = 1;
    while (ReadTextLine(text, position, line, kLineLength, tooLong)) {
        // The physical line: a CR LF pair ends one line, though it reads as two.
        const int number = lineNumber;
        const char ended = position > 0 && position <= text.size() ? text[position - 1] : '\0';
        const bool crBeforeLf = ended == '\r' && position < text.size() && text[position] == '\n';
        if ((ended == '\n' || ended == '\r') && !crBeforeLf)
            ++lineNumber;
        if (tooLong) {
            Warn(fileName, number, "line longer than 1023 characters skipped");
            continue;
        }
        const std::size_t first = line.find_first_not_of(" \t\f\v");
        if (first == std::string::npos)
            continue;
        line.erase(0, first);
        // After trimming, lines of fewer than 8 characters and comments starting with ';', '/' or
        // '#' are skipped; trailing blanks count towards the 8.
        if (line.size() < 8 || line[0] == ';' || line[0] == '/' || line[0] == '#')
            continue;
        // The text is not what was written there: neither its keys nor its values are trusted.
        if (line.find('\0') != std::string::npos) {
            // NUL lines are only counted here; one warning after the loop covers them all and
            // names the first.
            if (m_nNulLines++ == 0)
                m_nFirstNulLine = number;
            continue;
        }
        ProcessLine(device, line, fileName, number);
    }
    if (m_nNulLines == 1)
        Warn(fileName, m_nFirstNulLine, "line holding a NUL byte skipped");
    else if (m_nNulLines > 1)
        Warn(fileName, m_nFirstNulLine,
            platform::Format("%d lines holding NUL bytes skipped, this the first", m_nNulLines));
    // The last word read carries its unused bits as set.
    if (m_nWordsRead > 0 && m_nWordsRead <= kMaxWords) {
        // The bound leaves out the value kMaxWords + 1 that ProcessLine sets once the word limit
        // was passed.
        CFG_WORD_DESC& last = m_Words[static_cast<std::size_t>(m_nWordsRead - 1)];
        last.m_nValue |= last.m_nUnused;
    }
}

void CConfigDescription::ProcessLine(
    CDeviceClass& device, const std::string& line, const std::string& fileName, int lineNumber)
{
    CPicConfigInfo* info = device.m_pPicConfig.get();
    // With no configuration info, core is 0 and sizes use the two-bytes-per-address formulas.
    const int core = info ? info->m_nCoreBits : 0;
    std::string masked;
    MaskQuoted(line, masked);

    // Until the file has given its data EEPROM, the device has none.
    if (!m_bDataSizeSeen)
        device.m_nDataSize = 0;

    if (Has(masked, kPgmMem)) {
        const std::int32_t end = ParseDeviceId(ExtractValue(kPgmMem, line, ')'));
        // A parsed end of 2047 gives 4096 bytes below 16 core bits and 2048 otherwise.
        device.m_nCodeSize = core >= 16 ? end + 1 : 2 * end + 2;
    }
    if (Has(masked, kLatches) && info) {
        // Each value is read as decimal up to the next space and cut to 8 bits; "eedata=" and
        // "cfg=" are searched anywhere in the line.
        info->m_nProgramLatch = static_cast<std::uint8_t>(Decimal(ExtractValue(kLatches, line, ' ')));
        info->m_nDataLatch = static_cast<std::uint8_t>(Decimal(ExtractValue("eedata=", line, ' ')));
        info->m_nConfigLatch = static_cast<std::uint8_t>(Decimal(ExtractValue("cfg=", line, ' ')));
    }
    if (Has(masked, kCfgMem) && info) {
        const std::int64_t start = ParseHexString(ExtractValue(kCfgMem, line, '-'));
        // The end is the text between the first "-" and the next ")".
        std::int64_t end = 0;
        // The first dash anywhere in the line is taken, so the end must be the first
        // dash-separated value.
        const std::size_t dash = masked.find('-');
        if (dash != std::string::npos) {
            std::size_t close = masked.find(')', dash + 1);
            if (close == std::string::npos)
                close = line.size();
            end = ParseHexString(std::string_view(line).substr(dash + 1, close - dash - 1));
        }
        // Below 16 core bits each address holds two bytes: 0x2007 to 0x2008 gives 4; at 16 or
        // more, 0x300000 to 0x30000D gives 14.
        std::int64_t length = core >= 16 ? end - start + 1 : 2 * (end - start) + 2;
        if (end < start || length > 32) {
            Warn(fileName, lineNumber,
                end < start ? "configuration memory ends below its start; length set to 0"
                            : "configuration memory longer than 32 bytes; length set to 32");
            length = end < start ? 0 : 32;
        }
        info->m_nConfigBytes = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, 32));
    }
    if (Has(masked, kEeData)) {
        // The region's end plus one; m_bDataSizeSeen stops later lines from zeroing it again.
        device.m_nDataSize = ParseDeviceId(ExtractValue(kEeData, line, ')')) + 1;
        m_bDataSizeSeen = true;
    }
    if (Has(masked, kDevId) && info) {
        info->m_nIdMask = static_cast<std::uint16_t>(ParseDeviceId(ExtractValue("idmask=0x", line, ' ')));
        const std::int32_t id = ParseDeviceId(ExtractValue("id=0x", line, ')'));
        info->m_nDeviceId = static_cast<std::uint16_t>(id);
        // The id as at least four upper-case hex digits, wider for a value above 0xFFFF.
        device.m_strId = platform::Format("%04X", static_cast<unsigned>(id));
    }
    if (Has(masked, kCfgBits)) {
        // Past the limit, the warning is given once and the counter is pinned above kMaxWords so
        // the field and setting branches below ignore lines until the file ends.
        if (m_nWordsRead >= kMaxWords) {
            if (!m_bWordLimitWarned)
                Warn(fileName, lineNumber, "more than 32 configuration words; the rest are ignored");
            m_bWordLimitWarned = true;
            m_nWordsRead = kMaxWords + 1; // the fields and settings that follow have no word
        } else {
            const int w = m_nWordsRead++;
            CFG_WORD_DESC& word = m_Words[static_cast<std::size_t>(w)];
            // The slot is cleared before filling so nothing remains from an earlier load.
            if (m_bAllTouched)
                word.Reset();
            else
                ResetWord(w);
            m_nWordsTouched = std::max(m_nWordsTouched, m_nWordsRead);
            word.m_nUnused = ParseDeviceId(ExtractValue("unused=0x", line, ')'));
            word.m_strName = ExtractValue("key=", line, ' ');
            word.m_nAddress = ParseDeviceId(ExtractValue("addr=0x", line, ' '));
        }
        // Settings after a cfgbits line with no field are refused, and the next field goes to
        // index 0.
        m_nCurrentField = -1;
    }
    if (Has(masked, kField)) {
        if (m_nWordsRead == 0) {
            Warn(fileName, lineNumber, "field before any cfgbits ignored");
        } else if (m_nWordsRead <= kMaxWords) {
            CFG_WORD_DESC& word = m_Words[static_cast<std::size_t>(m_nWordsRead - 1)];
            const int next = m_nCurrentField + 1;
            // Past the field limit, m_nCurrentField stays at kMaxFields, so later fields of this
            // word are refused too and settings are skipped.
            if (next >= kMaxFields) {
                if (!m_bFieldLimitWarned)
                    Warn(fileName, lineNumber, "more than 16 fields in a word; the rest are ignored");
                m_bFieldLimitWarned = true;
                m_nCurrentField = kMaxFields; // the settings that follow have no field
            } else {
                m_nCurrentField = next;
                const int w = m_nWordsRead - 1;
                CFG_FIELD_DESC& field = word.m_Fields[next];
                if (m_bAllTouched)
                    field.Reset();
                else
                    ResetField(w, next);
                m_nFieldsTouched[w] = static_cast<std::uint8_t>(std::max<int>(m_nFieldsTouched[w], next + 1));
                field.m_strKey = ExtractValue("key=", line, ' ');
                field.m_nMask = ParseDeviceId(ExtractValue("mask=0x", line, ' '));
                field.m_strDesc = ExtractValue(kDesc, line, '"');
                const std::string init = ExtractValue("init=0x", line, ')');
                // Without an "init=0x" value, the literal "init=0)" sets 0; otherwise m_nInit
                // keeps the kNoInit the reset gave it.
                const std::size_t zero = masked.find("init=0)");
                if (!init.empty())
                    field.m_nInit = ParseDeviceId(init);
                else if (zero != std::string::npos && zero > 0)
                    field.m_nInit = 0;
                // The word's mask and default value gather the bits of all its fields.
                word.m_nMask |= field.m_nMask;
                word.m_nValue |= field.m_nInit & field.m_nMask;
            }
        }
    }
    if (Has(masked, kSetting)) {
        // m_nCurrentField is -1 after each cfgbits line, so a setting must follow a field of the
        // same word.
        if (m_nWordsRead == 0 || m_nCurrentField < 0) {
            Warn(fileName, lineNumber, "setting before any field ignored");
        } else if (m_nWordsRead <= kMaxWords && m_nCurrentField < kMaxFields) {
            CFG_FIELD_DESC& field = m_Words[static_cast<std::size_t>(m_nWordsRead - 1)].m_Fields[m_nCurrentField];
            // The slot after the last one with a description; a setting stored with no desc is not
            // counted, so the next setting overwrites it.
            const int next = SettingCount(field);
            if (next >= kMaxSettings) {
                if (!m_bSettingLimitWarned)
                    Warn(fileName, lineNumber, "more than 128 settings in a field; the rest are ignored");
                m_bSettingLimitWarned = true;
            } else {
                const int w = m_nWordsRead - 1;
                m_nSettingsTouched[w][m_nCurrentField]
                    = static_cast<std::uint8_t>(std::max<int>(m_nSettingsTouched[w][m_nCurrentField], next + 1));
                CFG_SETTING_DESC& setting = field.m_Settings[next];
                setting.m_strDesc = ExtractValue(kDesc, line, '"');
                setting.m_nReq = ParseDeviceId(ExtractValue("req=0x", line, ' '));
                setting.m_nValue = ParseDeviceId(ExtractValue("value=0x", line, ' '));
            }
        }
    }
}

// Takes word values from the device's raw configuration bytes; nothing happens without a device
// file name or info.
void CConfigDescription::LoadFromDevice(const CDeviceClass& device)
{
    const CPicConfigInfo* info = device.m_pPicConfig.get();
    if (device.m_strDeviceFile.empty() || !info)
        return;
    const int length = info->m_nConfigBytes;
    if (length > 32) {
        MessageBox("CFG too long!", "Error!", MB_OK);
        return;
    }
    const int words = WordCount();
    if (info->m_nCoreBits < 16) {
        // Below 16 core bits word k is the low-byte-first pair at 2k and 2k+1: bytes 0xFF and 0x3F
        // give 0x3FFF.
        for (int k = 0; k < words && 2 * k + 1 < length; ++k)
            m_Words[static_cast<std::size_t>(k)].m_nValue
                = info->m_ConfigValue[2 * k + 1] * 256 + info->m_ConfigValue[2 * k];
        return;
    }
    // Otherwise each byte goes to every word whose address equals the configuration address plus
    // its index.
    for (int i = 0; i < length; ++i) {
        for (int w = 0; w < words; ++w) {
            CFG_WORD_DESC& word = m_Words[static_cast<std::size_t>(w)];
            if (word.m_nAddress == info->m_nConfigAddress + i)
                word.m_nValue = info->m_ConfigValue[i];
        }
    }
}

// Writes word values into the first m_nConfigBytes raw bytes (at most 32) and marks them present,
// clearing the rest of that range first; returns whether any byte was written.
bool CConfigDescription::StoreWords(CPicConfigInfo& info) const
{
    const int length = std::clamp(info.m_nConfigBytes, 0, 32);
    for (int i = 0; i < length; ++i) {
        info.m_ConfigValue[i] = 0;
        info.m_ConfigPresent[i] = 0;
    }
    bool stored = false;
    const int words = WordCount();
    for (int w = 0; w < words; ++w) {
        const CFG_WORD_DESC& word = Word(w);
        if (info.m_nCoreBits >= 16) {
            // The index is the address's low 8 bits: address 0x300005 goes to byte 5, and an index
            // at or past the length is dropped.
            const int i = word.m_nAddress & 0xFF;
            if (i < length) {
                info.m_ConfigValue[i] = static_cast<std::uint8_t>(word.m_nValue);
                info.m_ConfigPresent[i] = 1;
                stored = true;
            }
        } else if (2 * w + 1 < length) {
            info.m_ConfigValue[2 * w] = static_cast<std::uint8_t>(word.m_nValue);
            info.m_ConfigValue[2 * w + 1] = static_cast<std::uint8_t>(word.m_nValue >> 8);
            info.m_ConfigPresent[2 * w] = 1;
            info.m_ConfigPresent[2 * w + 1] = 1;
            stored = true;
        }
    }
    return stored;
}

// Returns the index of the first setting matching the field's current bits, or -1 for an index out
// of range or no match. Bits of the field mask that a setting does not require are free; when all
// are set in the word, they are ORed into that setting's value, which changes the table. Mask 0x7,
// req 0x3 and current 0x5: free is 0x4, a value of 0x1 becomes 0x5 and matches.
int CConfigDescription::SelectedSetting(int w, int f)
{
    if (w < 0 || w >= WordCount())
        return -1;
    CFG_WORD_DESC& word = m_Words[static_cast<std::size_t>(w)];
    if (f < 0 || f >= FieldCount(word))
        return -1;
    CFG_FIELD_DESC& field = word.m_Fields[f];
    const std::int32_t current = word.m_nValue & field.m_nMask;
    int chosen = -1;
    for (int s = 0, settings = SettingCount(field); s < settings; ++s) {
        CFG_SETTING_DESC& setting = field.m_Settings[s];
        const std::int32_t free = field.m_nMask & ~setting.m_nReq;
        if (free != 0 && (current & free) == free)
            setting.m_nValue |= free;
        if (chosen < 0 && (current == setting.m_nValue || current == (setting.m_nValue & ~free)))
            chosen = s;
    }
    return chosen;
}

// Maps a list row to a word and field: row 0 never matches, and with words of 2 and 3 fields rows
// 1 and 2 are word 0, rows 3 to 5 word 1, and row 6 returns false.
bool CConfigDescription::FieldAtRow(int row, int& word, int& field) const
{
    int r = 1;
    for (int w = 0, words = WordCount(); w < words; ++w) {
        const int fields = FieldCount(Word(w));
        if (row >= r && row < r + fields) {
            word = w;
            field = row - r;
            return true;
        }
        r += fields;
    }
    return false;
}

bool CConfigDescription::ApplySetting(int w, int f, int s, CPicConfigInfo* info)
{
    if (w < 0 || w >= WordCount())
        return false;
    CFG_WORD_DESC& word = m_Words[static_cast<std::size_t>(w)];
    if (f < 0 || f >= FieldCount(word))
        return false;
    const CFG_FIELD_DESC& field = word.m_Fields[f];
    if (s < 0 || s >= SettingCount(field))
        return false;
    // The field's bits are replaced by the setting's value, which is ORed in as stored.
    word.m_nValue = (word.m_nValue & ~field.m_nMask) | field.m_Settings[s].m_nValue;
    if (!info)
        return true;
    const int length = std::clamp(info->m_nConfigBytes, 0, 32);
    auto put = [&](int index, std::int32_t value) {
        if (index < length)
            info->m_ConfigValue[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
    };
    // When the word's address is the configuration address plus i, its value goes to bytes 2i and
    // 2i+1 below 16 core bits, or to byte i, with any index past the length dropped by put.
    for (int i = 0; i < length; ++i) {
        if (word.m_nAddress != info->m_nConfigAddress + i)
            continue;
        if (info->m_nCoreBits < 16) {
            put(2 * i, word.m_nValue);
            put(2 * i + 1, word.m_nValue >> 8);
        } else {
            put(i, word.m_nValue);
        }
    }
    return true;
}
