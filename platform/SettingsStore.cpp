/*
 * Keeps a tree of keys holding typed values in memory, matched without regard to ASCII case,
 * loaded from one JSON file and rewritten whole after each change. Load parses the file through
 * NodeFromJson and ValueFromJson. It refuses a damaged structure whole, renaming the file aside,
 * but drops single unreadable values after copying the file aside. Each public method takes
 * m_mutex; each mutator then changes the tree and calls SaveAndReport, which runs Save (lock file,
 * ToJson, SaveFileBytes). On failure, Refused records the run's first failure and GiveFailure
 * hands it to the sink once, with the mutex released. Find and FindOrCreate walk the tree by the
 * SplitKey parts, lowered with Lower.
 */
#include "platform/SettingsStore.h"

#include "platform/SafeSave.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QtGlobal>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// One key. Both maps are keyed by the lower-cased name so lookups ignore case, while the stored
// name keeps the spelling first seen for writing back and listing; std::map makes listings come
// out in lower-name order.
struct SettingsStore::Node {
    std::string name;
    std::map<std::string, std::unique_ptr<Node>> children; // by lower-case name
    std::map<std::string, std::pair<std::string, SettingValue>> values; // lower-case → (name, value)
};

namespace {

// Only ASCII A–Z are lowered; other bytes, including UTF-8 sequences, pass unchanged, so "Ä" and
// "ä" stay different names.
std::string Lower(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Backslash and slash both separate, and empty parts are dropped: "\\A//B\\" gives {"A","B"},
// while "" or "\\" gives no parts, which every caller treats as the root.
std::vector<std::string> SplitKey(const std::string& key)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : key) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Writes a node as {"keys": {...}, "values": {name: {"type", "data"}}}, leaving out an empty
// member, with names in their kept spelling. A dword goes out as qint64 so values past 2^31 stay
// positive; binary goes out as lower-case hex, bytes {0x0A, 0xFF} giving "0aff".
QJsonObject ToJson(const SettingsStore::Node& node)
{
    QJsonObject keys;
    for (const auto& [lower, child] : node.children)
        keys.insert(QString::fromStdString(child->name), ToJson(*child));
    QJsonObject values;
    for (const auto& [lower, entry] : node.values) {
        const SettingValue& v = entry.second;
        QJsonObject value;
        switch (v.type) {
        case ValueType::String:
            value["type"] = "string";
            value["data"] = QString::fromStdString(v.text);
            break;
        case ValueType::Dword:
            value["type"] = "dword";
            value["data"] = static_cast<qint64>(v.dword);
            break;
        case ValueType::Binary:
            value["type"] = "binary";
            value["data"] = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(v.binary.data()),
                                                           static_cast<qsizetype>(v.binary.size()))
                                                    .toHex());
            break;
        }
        values.insert(QString::fromStdString(entry.first), value);
    }
    QJsonObject out;
    if (!keys.isEmpty())
        out["keys"] = keys;
    if (!values.isEmpty())
        out["values"] = values;
    return out;
}

// QByteArray::fromHex skips characters it cannot read, so this check is what turns odd or non-hex
// text into "bad hex" instead of different bytes; an empty string passes and yields empty binary.
bool IsHexText(const QString& text)
{
    if (text.size() % 2)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// One stored value, or the reason it cannot be read back as the writer would write it.
std::optional<SettingValue> ValueFromJson(const QJsonValue& json, QString& why)
{
    if (!json.isObject()) {
        why = "not a value";
        return std::nullopt;
    }
    const QJsonObject value = json.toObject();
    const QString type = value.value("type").toString();
    const QJsonValue data = value.value("data");
    if (type == "string") {
        // A lone surrogate would come back as U+FFFD.
        if (data.isString() && data.toString().isValidUtf16())
            return SettingValue::String(data.toString().toStdString());
        why = "not a string";
    } else if (type == "dword") {
        // toInteger(-1) gives -1 for any number that is not whole, so 2.5 and -1 both fail the
        // range test below, which allows 0 to 4294967295.
        const qint64 n = data.isDouble() ? data.toInteger(-1) : -1;
        if (n >= 0 && n <= 0xFFFFFFFFLL)
            return SettingValue::Dword(static_cast<std::uint32_t>(n));
        // The reason is chosen after the fact: 2.5 has toInteger() 0, which is not 2.5, so "not a
        // whole number"; -5 or 4294967296 are whole, so "out of range".
        why = !data.isDouble()                                         ? "not a number"
            : data.toDouble() != static_cast<double>(data.toInteger()) ? "not a whole number"
                                                                       : "out of range";
    } else if (type == "binary") {
        if (data.isString() && IsHexText(data.toString())) {
            // toLatin1 loses nothing here because IsHexText admitted only ASCII digits; "0aff"
            // becomes two bytes.
            const QByteArray bytes = QByteArray::fromHex(data.toString().toLatin1());
            return SettingValue::Binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        why = "bad hex";
    } else {
        why = "no known type";
    }
    return std::nullopt;
}

// Gathers what one load found: damage stops the walk at once, dropped entries only accumulate.
struct LoadResult {
    QString damage; // set when the structure cannot be read: the whole file is refused
    QStringList dropped; // values that cannot be read, each with its reason; the rest is kept
};

// Reads one node at `depth` (the root is 0) below `path`.
void NodeFromJson(const QJsonValue& json, SettingsStore::Node& node, const QString& path, int depth, LoadResult& result)
{
    // A non-object at any depth, even deep inside a child key, is damage and refuses the whole
    // file.
    if (!json.isObject()) {
        result.damage = (path.isEmpty() ? QString("the root") : "key " + path) + " is not an object";
        return;
    }
    // The root is depth 0; a node at depth 33 is refused. This matches the write side, where a key
    // of up to 32 parts is accepted, so whatever Save writes can be read back.
    if (depth > SettingsStore::kMaxKeyDepth) {
        result.damage = "keys nested deeper than " + QString::number(SettingsStore::kMaxKeyDepth);
        return;
    }
    const QJsonObject object = json.toObject();
    // Backslash path used only in messages, e.g. "A\\B\\" below key A\\B.
    const QString prefix = path.isEmpty() ? QString() : path + "\\";
    // Either member may be absent, as ToJson leaves out empty ones, but one that is present and
    // not an object is damage.
    for (const char* member : { "keys", "values" }) {
        if (object.contains(member) && !object.value(member).isObject()) {
            result.damage = QString(member) + (path.isEmpty() ? QString() : " of " + path) + " is not an object";
            return;
        }
    }
    const QJsonObject keys = object.value("keys").toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // A key name holding a lone surrogate would not survive toStdString unchanged, so it
        // refuses the file rather than renaming the key.
        if (!it.key().isValidUtf16()) {
            result.damage = "a key name below " + (path.isEmpty() ? QString("the root") : path) + " is not text";
            return;
        }
        const std::string name = it.key().toStdString();
        // operator[] inserts an empty slot; finding it already filled means a name equal ignoring
        // case was read, e.g. "Foo" then "foo".
        auto& child = node.children[Lower(name)];
        if (child) {
            result.damage = "two keys named " + prefix + it.key();
            return;
        }
        child = std::make_unique<SettingsStore::Node>();
        child->name = name;
        // Damage found in the child is checked right after, so the first damage ends the walk and
        // its message is the one reported.
        NodeFromJson(it.value(), *child, prefix + it.key(), depth + 1, result);
        if (!result.damage.isEmpty())
            return;
    }
    const QJsonObject values = object.value("values").toObject();
    // Problems in this loop drop only the value concerned; the rest of the node is kept.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::string name = it.key().toStdString();
        QString why;
        std::optional<SettingValue> value = ValueFromJson(it.value(), why);
        // The name and duplicate checks run only once the value itself parsed, so the reported
        // reason is the first that fails: type, then name, then duplicate, where the first of
        // "X"/"x" in iteration order is the one kept.
        if (value && !it.key().isValidUtf16()) {
            value.reset();
            why = "its name is not text";
        } else if (value && node.values.count(Lower(name))) {
            value.reset();
            why = "named twice";
        }
        if (!value) {
            // Entries read like "A\\B\\Level (out of range)".
            result.dropped << prefix + it.key() + " (" + why + ")";
            continue;
        }
        node.values[Lower(name)] = { name, std::move(*value) };
    }
}

// Appends ".damaged-" and a local-time stamp in yyyyMMdd-hhmmss form, then "-2", "-3" and so on
// until no file of that name exists.
QString AsideName(const QString& path)
{
    const QString base = path + ".damaged-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + "-" + QString::number(n);
    return name;
}

std::string SystemReason(int error)
{
    return std::generic_category().message(error);
}

// Permission errors on the folder get a plain phrase; any other error keeps the system's message.
std::string FolderReason(int error)
{
    return error == EACCES || error == EPERM ? "the folder is read-only" : SystemReason(error);
}

// Why no new file can take the place of `path`, as far as can be seen; empty when nothing stops it.
std::string WhyNotWritable(const QString& path)
{
    bool ownFolder = false;
    const int error = SaveObstacle(QFile::encodeName(path).toStdString(), &ownFolder);
    if (!error)
        return {};
    return ownFolder ? FolderReason(error) : SystemReason(error);
}

// Counts the non-empty parts; CreateKey and SetValue compare it with kMaxKeyDepth.
int KeyDepth(const std::vector<std::string>& parts)
{
    return static_cast<int>(parts.size());
}

} // namespace

// A function-local static is built, and its file loaded, on the first call; the language makes
// that initialization happen once across threads.
SettingsStore& SettingsStore::Instance()
{
    static SettingsStore store(DefaultPath());
    return store;
}

// TONRIG_SETTINGS wins when set and non-empty; an unset or empty XDG_CONFIG_HOME falls back to
// ~/.config.
std::string SettingsStore::DefaultPath()
{
    if (const char* path = std::getenv("TONRIG_SETTINGS"); path && *path)
        return path;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    return (base + "/Ostrand/Zelvo USB Programmer/settings.json").toStdString();
}

// The empty root exists before Load runs, so a missing or damaged file leaves an empty tree rather
// than a null one.
SettingsStore::SettingsStore(std::string filePath) : m_path(std::move(filePath)), m_root(std::make_unique<Node>())
{
    Load();
}

SettingsStore::~SettingsStore() = default;

// Clearing the failure state starts a new run, so a failure on the new file can reach the sink
// even if one was already given.
void SettingsStore::Open(std::string filePath)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(filePath);
    m_root = std::make_unique<Node>();
    m_loadMessages.clear();
    m_failure.reset();
    m_failureGiven = false;
    Load();
}

std::string SettingsStore::FilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void SettingsStore::SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(m_mutex);
    m_log = std::move(sink);
}

// Takes no lock: callers hold m_mutex already or run during construction.
void SettingsStore::Log(const std::string& line) const
{
    if (m_log)
        m_log(line);
    else
        qWarning("%s", line.c_str());
}

void SettingsStore::SetSaveFailureSink(std::function<void(const SaveFailure&)> sink)
{
    std::unique_lock lock(m_mutex);
    m_failureSink = std::move(sink);
    GiveFailure(lock);
}

// The failure and sink are copied and m_failureGiven is set before unlocking, so the sink can call
// back into the store and a second failing save cannot give it twice. The lock stays released, so
// callers must not touch state afterwards.
void SettingsStore::GiveFailure(std::unique_lock<std::mutex>& lock)
{
    if (!m_failure || m_failureGiven || !m_failureSink)
        return;
    m_failureGiven = true;
    const SaveFailure failure = *m_failure;
    const auto sink = m_failureSink;
    lock.unlock();
    sink(failure);
}

// A missing file means defaults with no message.
void SettingsStore::Load()
{
    QFile file(QString::fromStdString(m_path));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        LoadMessage("Settings file " + m_path + " cannot be read; defaults are used.");
        return;
    }
    const qint64 size = file.size();
    // A file past the limit is not read at all, so a huge file costs no memory.
    const QByteArray data = size > kMaxFileBytes ? QByteArray() : file.readAll();
    // A copy aside is as private as the file it copies.
    struct stat st { };
    // Taken from the open handle; nullopt when fstat fails.
    const std::optional<mode_t> mode
        = ::fstat(file.handle(), &st) == 0 ? std::optional<mode_t>(st.st_mode & 0777) : std::nullopt;
    file.close();

    LoadResult result;
    auto root = std::make_unique<Node>();
    QJsonParseError error {};
    const QJsonDocument doc = size > kMaxFileBytes ? QJsonDocument() : QJsonDocument::fromJson(data, &error);
    // Checks go from cheapest to deepest, and the first that fails is the one reported.
    if (size > kMaxFileBytes) {
        result.damage = "larger than " + QString::number(kMaxFileBytes) + " bytes";
    } else if (error.error != QJsonParseError::NoError) {
        result.damage = error.errorString() + " at offset " + QString::number(error.offset);
    } else if (!doc.isObject()) {
        result.damage = "not a JSON object";
    } else {
        const QJsonObject top = doc.object();
        // "format" and "version" may be missing, but when present they must match; "root" must
        // always be an object.
        if ((top.contains("format") && top.value("format") != QJsonValue(kFormat)) || !top.value("root").isObject())
            result.damage = "not a settings file of this program";
        else if (top.contains("version") && top.value("version").toInteger(-1) != kVersion)
            result.damage = "written by another version";
        else
            NodeFromJson(top.value("root"), *root, {}, 0, result);
    }

    const QString path = QString::fromStdString(m_path);
    if (!result.damage.isEmpty()) {
        // Renamed, so the first write starts a new file and the old one stays as it was.
        const QString aside = AsideName(path);
        // When the rename fails, the message just omits the copy's name and the store still uses
        // defaults.
        const bool kept = QFile::rename(path, aside);
        LoadMessage("Settings file " + m_path + " is damaged (" + result.damage.toStdString() + "); defaults are used"
            + (kept ? ", the file was kept as " + aside.toStdString() + "." : "."));
        return;
    }
    // The new tree is taken only when there was no damage, so a partly filled tree from
    // NodeFromJson is discarded.
    m_root = std::move(root);
    if (result.dropped.isEmpty())
        return;
    // The rest is kept and the file will be rewritten without the dropped values: copy it first,
    // whole or not at all, never over another file, and readable by no one the file keeps out.
    const QString aside = AsideName(path);
    std::string why;
    // A zero return means the copy was made; on failure `why` receives the reason shown in the
    // message.
    const bool kept = CreateFileBytes(QFile::encodeName(aside).toStdString(),
                          std::string_view(data.constData(), static_cast<std::size_t>(data.size())), &why, mode)
        == 0;
    LoadMessage("Settings file " + m_path
        + " holds values that cannot be read: " + result.dropped.join(", ").toStdString() + "; their defaults are used"
        + (kept ? ", the file was kept as " + aside.toStdString() + "."
                : ", and no copy of the file could be kept (" + why + ")."));
}

void SettingsStore::LoadMessage(const std::string& line)
{
    m_loadMessages.push_back(line);
    Log(line);
}

std::vector<std::string> SettingsStore::TakeLoadMessages()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_loadMessages, {});
}

bool SettingsStore::Save()
{
    const QString path = QString::fromStdString(m_path);
    // mkpath's result is not checked; a folder that cannot be made shows up as a failed lock or
    // save below.
    QDir().mkpath(QFileInfo(path).absolutePath());

    QLockFile lockFile(path + ".lock");
    // A lock older than 10 s is treated as stale and taken over; the wait for a live one is at
    // most 2 s.
    lockFile.setStaleLockTime(10000);
    if (!lockFile.tryLock(2000)) {
        // A folder that takes no files leaves no lock file either: that is no second copy.
        const std::string why = WhyNotWritable(path);
        if (!why.empty())
            return Refused(why);
        // LockFailedError means another process holds the lock, which is not recorded as a failure
        // and reaches no sink; any other lock error is judged below.
        if (lockFile.error() != QLockFile::LockFailedError) {
            // The lock file takes a few bytes beside the file: what stopped them (a full disk)
            // would stop the save, and a trial save that is dropped says what it is.
            SafeSave trial;
            // A trial that writes means space and folder take a file, so the lock file alone is
            // blamed; otherwise the trial's own error is the reason.
            const bool wrote = trial.Open(m_path) && trial.Write(std::string(64, ' ')) && trial.Flush();
            return Refused(wrote ? "its lock file cannot be made" : trial.Error());
        }
        Log("Settings file " + m_path + " is locked by another copy; the change is not saved.");
        return false;
    }
    QJsonObject top;
    top["format"] = kFormat;
    top["version"] = kVersion;
    top["root"] = ToJson(*m_root);
    const QByteArray bytes = QJsonDocument(top).toJson();
    // Never write what the next start would refuse.
    if (bytes.size() > kMaxFileBytes) {
        Log("Settings file " + m_path + " would grow past " + std::to_string(kMaxFileBytes)
            + " bytes; the change is not saved.");
        return false;
    }

    std::string reason;
    if (!SaveFileBytes(m_path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &reason)) {
        // WhyNotWritable's plainer reason, when there is one, replaces the message SaveFileBytes
        // gave.
        const std::string why = WhyNotWritable(path);
        return Refused(why.empty() ? reason : why);
    }
    return true;
}

// Every refusal is logged and returns false, but only the first reason of the run is kept for the
// sink.
bool SettingsStore::Refused(const std::string& reason)
{
    Log("Settings file " + m_path + " cannot be written: " + reason);
    if (!m_failure)
        m_failure = SaveFailure { m_path, reason };
    return false;
}

// After a failure GiveFailure may have released `lock`, so callers return at once.
bool SettingsStore::SaveAndReport(std::unique_lock<std::mutex>& lock)
{
    if (Save())
        return true;
    GiveFailure(lock);
    return false;
}

// No parts means the root is returned, so KeyExists("") is true.
const SettingsStore::Node* SettingsStore::Find(const std::string& key) const
{
    const Node* node = m_root.get();
    for (const std::string& part : SplitKey(key)) {
        auto it = node->children.find(Lower(part));
        if (it == node->children.end())
            return nullptr;
        node = it->second.get();
    }
    return node;
}

// New nodes take the spelling passed now; nodes that exist keep theirs.
SettingsStore::Node* SettingsStore::FindOrCreate(const std::string& key)
{
    Node* node = m_root.get();
    for (const std::string& part : SplitKey(key)) {
        auto& child = node->children[Lower(part)];
        if (!child) {
            child = std::make_unique<Node>();
            child->name = part;
        }
        node = child.get();
    }
    return node;
}

bool SettingsStore::KeyExists(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return Find(key) != nullptr;
}

// The root or an existing key gives true without a save; a key deeper than kMaxKeyDepth gives
// false without a log line.
bool SettingsStore::CreateKey(const std::string& key)
{
    std::unique_lock lock(m_mutex);
    if (SplitKey(key).empty())
        return true;
    if (KeyDepth(SplitKey(key)) > kMaxKeyDepth)
        return false;
    if (Find(key))
        return true;
    FindOrCreate(key);
    return SaveAndReport(lock);
}

// The root cannot be deleted; a key with values but no subkeys is removed together with its
// values.
bool SettingsStore::DeleteKey(const std::string& key)
{
    std::unique_lock lock(m_mutex);
    std::vector<std::string> parts = SplitKey(key);
    if (parts.empty())
        return false;
    const std::string last = Lower(parts.back());
    parts.pop_back();
    Node* parent = m_root.get();
    for (const std::string& part : parts) {
        auto it = parent->children.find(Lower(part));
        if (it == parent->children.end())
            return false;
        parent = it->second.get();
    }
    auto it = parent->children.find(last);
    if (it == parent->children.end() || !it->second->children.empty())
        return false;
    parent->children.erase(it);
    return SaveAndReport(lock);
}

std::vector<std::string> SettingsStore::SubKeyNames(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (const Node* node = Find(key))
        for (const auto& [lower, child] : node->children)
            names.push_back(child->name);
    return names;
}

bool SettingsStore::ValueExists(const std::string& key, const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const Node* node = Find(key);
    return node && node->values.count(Lower(name));
}

std::optional<SettingValue> SettingsStore::GetValue(const std::string& key, const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const Node* node = Find(key);
    if (!node)
        return std::nullopt;
    auto it = node->values.find(Lower(name));
    if (it == node->values.end())
        return std::nullopt;
    return it->second.second;
}

// The tree changes before the save, so the value stays in memory when the save fails. The name's
// first spelling is kept, so setting "level" over "Level" keeps "Level".
bool SettingsStore::SetValue(const std::string& key, const std::string& name, const SettingValue& value)
{
    std::unique_lock lock(m_mutex);
    if (KeyDepth(SplitKey(key)) > kMaxKeyDepth)
        return false;
    Node* node = FindOrCreate(key);
    auto& entry = node->values[Lower(name)];
    if (entry.first.empty())
        entry.first = name;
    entry.second = value;
    return SaveAndReport(lock);
}

// A missing key or value gives false and writes nothing.
bool SettingsStore::DeleteValue(const std::string& key, const std::string& name)
{
    std::unique_lock lock(m_mutex);
    const Node* found = Find(key);
    if (!found)
        return false;
    Node* node = const_cast<Node*>(found);
    if (!node->values.erase(Lower(name)))
        return false;
    return SaveAndReport(lock);
}

// Names come in lower-name order, as the map holds them, in their kept spelling.
std::vector<std::string> SettingsStore::ValueNames(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    if (const Node* node = Find(key))
        for (const auto& [lower, entry] : node->values)
            names.push_back(entry.first);
    return names;
}

} // namespace platform
