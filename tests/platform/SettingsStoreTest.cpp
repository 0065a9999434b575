/*
 * Tests a store that keeps named keys and typed values in a JSON file and saves each change to
 * disk. Most tests build a store on a path in a fresh temporary folder, change it through
 * SetValue, CreateKey or DeleteKey, or load hand-written file bytes through Open. A second store
 * on the same path then shows what actually reached the file. Log lines come back through the sink
 * that Capture installs, and refused saves through a separate save-failure sink. Tests check both
 * channels as well as the files left in the folder.
 */
#include "platform/SettingsStore.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using platform::SettingsStore;
using platform::SettingValue;

namespace {

// Each test gets its own QTemporaryDir, so files from one test never appear in another. The
// settings file sits one folder below it, so the first save must also create the "nested" folder.
class SettingsStoreTest : public testing::Test {
protected:
    std::string Path() const { return m_dir.path().toStdString() + "/nested/settings.json"; }
    QTemporaryDir m_dir;
    // Holds every line the store sent to the log sink, in order. Tests clear it just before the
    // step whose lines they count.
    std::vector<std::string> m_log;
    void Capture(SettingsStore& store)
    {
        // The sink keeps a pointer to the fixture. Every store here is local to its test, so none
        // can log after the fixture is gone.
        store.SetLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
};

TEST_F(SettingsStoreTest, EveryTypeSurvivesAReopen)
{
    // Holds each byte from 0 to 255 exactly once, so one Binary round trip checks the encoding of
    // every byte.
    std::vector<std::uint8_t> allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    std::string deepest;
    // Builds a key path with exactly kMaxKeyDepth parts. For a depth of 3 it gives "L0\L1\L2"; the
    // first part has no separator because i is 0.
    for (int i = 0; i < SettingsStore::kMaxKeyDepth; ++i)
        deepest += (i ? "\\" : "") + std::string("L") + std::to_string(i);
    // The explicit length 8 on the control-character string keeps the bytes after the embedded
    // NUL, which a plain literal would cut off. The rows cover empty strings, both DWORD extremes
    // and empty binary.
    const struct {
        std::string key, name;
        SettingValue value;
    } values[] = {
        { "Software\\Zelvo", "Name", SettingValue::String("Grüße \"quoted\"") },
        { "Software\\Zelvo", "Controls", SettingValue::String(std::string("a\0b\r\n\t\x01\x7F", 8)) },
        { "Software\\Zelvo", "Wide", SettingValue::String("\xF0\x9F\x94\x8C \xEF\xBB\xBF\\ /") },
        { "Software\\Zelvo", "Nothing", SettingValue::String("") },
        { "Software\\Zelvo", "Count", SettingValue::Dword(0xFFFFFFFF) },
        { "Software\\Zelvo", "Zero", SettingValue::Dword(0) },
        { "Software\\Zelvo", "Bytes", SettingValue::Binary(allBytes) },
        { "Software\\Zelvo", "Empty", SettingValue::Binary({}) },
        { deepest, "Deepest", SettingValue::Dword(7) },
    };
    {
        // The inner block ends this store before another store reads the same file again.
        SettingsStore store(Path());
        Capture(store);
        for (const auto& v : values)
            EXPECT_TRUE(store.SetValue(v.key, v.name, v.value)) << v.name;
        EXPECT_TRUE(store.CreateKey("Software\\Zelvo\\Empty Key"));
        // The reader refuses deeper keys, so the writer never makes them.
        EXPECT_FALSE(store.SetValue(deepest + "\\Beyond", "V", SettingValue::Dword(1)));
        // Creating the key fails at the same depth limit, and nothing is left half made.
        EXPECT_FALSE(store.CreateKey(deepest + "\\Beyond"));
        EXPECT_FALSE(store.KeyExists(deepest + "\\Beyond"));
    }
    // A fresh store sees only what the saves put in the file, not what the first store held in
    // memory.
    SettingsStore reopened(Path());
    Capture(reopened);
    for (const auto& v : values)
        EXPECT_EQ(reopened.GetValue(v.key, v.name), v.value) << v.name;
    // Lookups ignore case in both the key path and the value name.
    EXPECT_EQ(reopened.GetValue("software\\zelvo", "name"), SettingValue::String("Grüße \"quoted\""));
    EXPECT_EQ(reopened.GetValue("Software\\Zelvo", "COUNT"), SettingValue::Dword(0xFFFFFFFF));
    EXPECT_TRUE(reopened.KeyExists("SOFTWARE\\ZELVO\\EMPTY KEY"));
    // The streamed message is evaluated only when the check fails, so m_log[0] is read only when
    // the log has a line.
    EXPECT_TRUE(m_log.empty()) << m_log[0];
    // A clean file gives no load message.
    EXPECT_TRUE(reopened.TakeLoadMessages().empty());
}

// The second write uses other spellings but reaches the same key and value. Listings keep the
// first spelling, while the data is the newest.
TEST_F(SettingsStoreTest, NamesMatchAcrossCaseAndKeepTheirFirstSpelling)
{
    SettingsStore store(Path());
    store.SetValue("Software\\MixedCase", "LastDevice", SettingValue::String("a"));
    store.SetValue("SOFTWARE\\mixedcase", "LASTDEVICE", SettingValue::String("b"));
    EXPECT_EQ(store.SubKeyNames("software"), std::vector<std::string> { "MixedCase" });
    EXPECT_EQ(store.ValueNames("Software\\MixedCase"), std::vector<std::string> { "LastDevice" });
    EXPECT_EQ(store.GetValue("software\\MIXEDCASE", "lastdevice")->text, "b");
}

// DeleteKey refuses a key that still has subkeys, and also a key that does not exist. Once C is
// gone, B is a leaf and can be deleted, while its parent A stays.
TEST_F(SettingsStoreTest, DeletingAKeyWithSubkeysFails)
{
    SettingsStore store(Path());
    store.CreateKey("A\\B\\C");
    EXPECT_FALSE(store.DeleteKey("A\\B"));
    EXPECT_FALSE(store.DeleteKey("A\\X"));
    EXPECT_TRUE(store.DeleteKey("A\\B\\C"));
    EXPECT_TRUE(store.DeleteKey("A\\B"));
    EXPECT_FALSE(store.KeyExists("A\\B"));
    EXPECT_TRUE(store.KeyExists("A"));
}

// Wraps a root object in the header the reader accepts: the format tag and version 1. Cases that
// test the header itself write raw JSON instead.
QByteArray OurFile(const QByteArray& root)
{
    return R"({"format": "tonrig-settings", "version": 1, "root": )" + root + "}";
}

// Puts `depth` layers of "keys": {"K": ...} around a key holding one dword. Nested(2) gives root,
// K, K, and then the values, so depth n means n keys below the root.
QByteArray Nested(int depth)
{
    QByteArray json = R"({"values": {"V": {"type": "dword", "data": 1}}})";
    for (int i = 0; i < depth; ++i)
        json = R"({"keys": {"K": )" + json + "}}";
    return OurFile(json);
}

// Settings the program keeps beside the one a case spoils.
const QByteArray kGoodValues = R"("LanguageFile": {"type": "string", "data": "/l/Deutsch.dic.txt"},
                                  "Recent": {"type": "binary", "data": "00FF"})";

// Each case writes its bytes, opens them and expects exactly one log line. A case with no dropped
// names is damaged: the whole file is moved aside and nothing loads. Otherwise only the listed
// values are dropped, a copy is made aside, and the file itself stays.
TEST_F(SettingsStoreTest, FilesOfTheWrongShapeAreSetAsideAndBadValuesDroppedAlone)
{
    const std::string kSettings = "Software\\Zelvo USB Programmer\\Settings";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message; // in the one log line
        std::vector<std::string> dropped; // value names under kSettings named in the message
    } cases[] = {
        // Structure that cannot be read: the whole file is set aside, defaults apply.
        { "truncated", R"({"root": {"values": {"X": {"type": "string", "data": "abc")", "is damaged (", {} },
        { "not JSON", "not json at all", "is damaged (", {} },
        { "empty", "", "is damaged (", {} },
        { "binary", QByteArray("\x00\xFF\x01\x02", 4), "is damaged (", {} },
        { "root an array", "[1, 2, 3]", "is damaged (not a JSON object)", {} },
        { "root a string", R"("settings")", "is damaged (", {} },
        { "keys an array", OurFile(R"({"keys": [1, 2]})"), "is damaged (keys is not an object)", {} },
        { "values an array", OurFile(R"({"keys": {"Software": {"values": []}}})"),
            "is damaged (values of Software is not an object)", {} },
        { "a key not an object", R"({"root": {"keys": {"K": 5}}})", "is damaged (key K is not an object)", {} },
        { "a foreign object", R"({"editor": {"theme": "dark"}})", "is damaged (not a settings file of this program)",
            {} },
        { "a foreign format", R"({"format": "other", "root": {}})", "is damaged (not a settings file of this program)",
            {} },
        { "a later version", R"({"format": "tonrig-settings", "version": 2, "root": {}})",
            "is damaged (written by another version)", {} },
        { "a key name that is no text", OurFile(R"({"keys": {"\udc00": {}}})"),
            "is damaged (a key name below the root is not text)", {} },
        { "two keys of one name", OurFile(R"({"keys": {"A": {}, "a": {}}})"), "is damaged (two keys named a)", {} },
        { "500 keys deep", Nested(500), "is damaged (", {} },
        { "33 keys deep", Nested(SettingsStore::kMaxKeyDepth + 1), "is damaged (keys nested deeper than 32)", {} },
        // One value that cannot be read: dropped alone, the rest kept.
        { "a wrong-typed value",
            OurFile(R"({"keys": {"Software": {"keys": {"Zelvo USB Programmer": {"keys": {"Settings": {"values": {)"
                + kGoodValues + R"(, "Programmer": {"type": "dword", "data": "7"}}}}}}}}})"),
            "holds values that cannot be read: Software\\Zelvo USB Programmer\\Settings\\Programmer (not a number)",
            { "Programmer" } },
        { "an out-of-range value",
            OurFile(R"({"keys": {"Software": {"keys": {"Zelvo USB Programmer": {"keys": {"Settings": {"values": {)"
                + kGoodValues + R"(, "LastDevice": {"type": "dword", "data": 4294967296}}}}}}}}})"),
            "holds values that cannot be read: Software\\Zelvo USB Programmer\\Settings\\LastDevice (out of range)",
            { "LastDevice" } },
        { "every kind of bad value",
            OurFile(R"({"keys": {"Software": {"keys": {"Zelvo USB Programmer": {"keys": {"Settings": {"values": {)"
                + kGoodValues +
                R"(, "Big": {"type": "dword", "data": 4294967296}, "Neg": {"type": "dword", "data": -5},
                      "Hex": {"type": "binary", "data": "zz"}, "Odd": {"type": "binary", "data": "123"},
                      "Half": {"type": "dword", "data": 1.5}, "Kind": {"type": "float", "data": 1},
                      "Lone": {"type": "string", "data": "\ud800"}, "Bare": 5}}}}}}}})"),
            "Settings\\Big (out of range)", { "Big", "Neg", "Hex", "Odd", "Half", "Kind", "Lone", "Bare" } },
    };
    // The folder of the settings file, where copies aside appear.
    const QString folder = m_dir.path() + "/nested";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole temporary folder and mkpath rebuilds it, so no copy aside from an
        // earlier case is counted.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(folder);
        QFile file(QString::fromStdString(Path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // Whether a case is damaged follows from its dropped list: empty means the file as a whole
        // could not be read.
        const bool damaged = c.dropped.empty();

        m_log.clear();
        // The store is first made on a path with no file, so nothing loads before Capture installs
        // the sink. Open then reads the case's file with the sink in place.
        SettingsStore store("/nonexistent-at-first");
        Capture(store);
        store.Open(Path());
        // One line per load, however many values are bad; the "every kind" case folds eight values
        // into it.
        ASSERT_EQ(m_log.size(), 1u);
        EXPECT_NE(m_log[0].find(c.message), std::string::npos) << m_log[0];
        for (const std::string& name : c.dropped)
            EXPECT_NE(m_log[0].find("Settings\\" + name + " ("), std::string::npos) << name << ": " << m_log[0];
        // A fractional DWORD has its own reason, "not a whole number", apart from "not a number"
        // for text.
        if (std::find(c.dropped.begin(), c.dropped.end(), "Half") != c.dropped.end()) {
            EXPECT_NE(m_log[0].find("Settings\\Half (not a whole number)"), std::string::npos) << m_log[0];
        }
        // The wording differs: a damaged file drops all settings ("defaults"), and a file with bad
        // values drops only those ("their defaults").
        EXPECT_NE(m_log[0].find(damaged ? "; defaults are used, the file was kept as "
                                        : "; their defaults are used, the file was kept as "),
            std::string::npos)
            << m_log[0];
        // TakeLoadMessages returns the lines already logged and then empties, so a second call
        // gives nothing.
        EXPECT_EQ(store.TakeLoadMessages(), m_log) << "kept for the message log";
        EXPECT_TRUE(store.TakeLoadMessages().empty()) << "given once";

        // Exactly one copy aside is made, and the log line names it.
        const QStringList aside = QDir(folder).entryList({ "settings.json.damaged-*" });
        ASSERT_EQ(aside.size(), 1);
        EXPECT_NE(m_log[0].find(aside[0].toStdString()), std::string::npos);
        QFile kept(folder + "/" + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes) << "the copy aside is the file as it was";
        // A damaged file is moved, so the original is gone; a file with bad values is copied, so
        // the original stays.
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(Path())), !damaged) << "only a damaged file moves";

        for (const std::string& name : c.dropped)
            EXPECT_FALSE(store.ValueExists(kSettings, name)) << name;
        // The good values load only when the file could be read as a whole.
        EXPECT_EQ(store.GetValue(kSettings, "LanguageFile"),
            damaged ? std::nullopt : std::optional(SettingValue::String("/l/Deutsch.dic.txt")));
        EXPECT_EQ(store.GetValue(kSettings, "Recent"),
            damaged ? std::nullopt : std::optional(SettingValue::Binary({ 0x00, 0xFF })));

        // The first write keeps what was read and nothing else; the next start reads it quietly.
        EXPECT_TRUE(store.SetValue("K", "V", SettingValue::Dword(1)));
        m_log.clear();
        // This store reads the file the save just wrote, which holds no dropped value. So the load
        // logs nothing, and kSettings keeps only the two values from kGoodValues.
        SettingsStore next(Path());
        Capture(next);
        EXPECT_TRUE(m_log.empty());
        EXPECT_EQ(next.GetValue("K", "V"), SettingValue::Dword(1));
        EXPECT_EQ(next.ValueNames(kSettings).size(), damaged ? 0u : 2u);
        // Reading the saved file makes no further copy aside.
        EXPECT_EQ(QDir(folder).entryList({ "settings.json.damaged-*" }).size(), 1) << "one copy, not one per start";
    }
}

// A copy aside that cannot be written whole is no copy: none is left, cut or whole, and the line
// says so with the system's reason instead of naming one.
TEST_F(SettingsStoreTest, ACopyAsideThatCannotBeWrittenWholeIsNotClaimed)
{
    const QString folder = m_dir.path() + "/nested";
    QDir().mkpath(folder);
    const QByteArray bytes
        = OurFile(R"({"keys": {"Software": {"keys": {"Zelvo USB Programmer": {"keys": {"Settings": {"values": {)"
            + kGoodValues + R"(, "Programmer": {"type": "dword", "data": "7"}}}}}}}}})");
    QFile file(QString::fromStdString(Path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The file must be larger than the 100-byte limit below, so that no copy of it can be written
    // whole.
    ASSERT_GT(bytes.size(), 100);

    SettingsStore store("/nonexistent-at-first");
    Capture(store);
    {
        // The limit holds only while Open runs; the block ends it before the checks.
        const tonrig::test::ScopedFileSizeLimit limit(100);
        store.Open(Path());
    }
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("; their defaults are used, and no copy of the file could be kept (File too large)."),
        std::string::npos)
        << m_log[0];
    EXPECT_EQ(m_log[0].find("kept as"), std::string::npos) << m_log[0];
    // Hidden files are listed too, so neither a cut copy nor any temporary file may remain.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "settings.json" });
    QFile original(QString::fromStdString(Path()));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The original keeps its exact bytes even though the copy failed.
    EXPECT_EQ(original.readAll(), bytes) << "reading never changes the file";
}

// The copy aside of a file with values that cannot be read has the file's own permission bits,
// whatever the umask: a private settings file never gets a copy others may read.
TEST_F(SettingsStoreTest, ACopyAsideIsAsPrivateAsTheFile)
{
    const QString folder = m_dir.path() + "/nested";
    const QByteArray bytes
        = OurFile(R"({"keys": {"Software": {"keys": {"Zelvo USB Programmer": {"keys": {"Settings": {"values": {)"
            + kGoodValues + R"(, "Programmer": {"type": "dword", "data": "7"}}}}}}}}})");
    // Under umask 022, a file created with mode 0666 comes out 0644, which matches neither 0600
    // nor 0660. A match therefore shows that the copy took the file's own bits. The old umask is
    // restored after the loop.
    const mode_t umask = ::umask(022);
    for (const mode_t mode : { 0600, 0640, 0660, 0644 }) {
        SCOPED_TRACE(mode);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        tonrig::test::WriteFileText(Path(), bytes.toStdString());
        ASSERT_EQ(::chmod(Path().c_str(), mode), 0);
        m_log.clear();
        SettingsStore store("/nonexistent-at-first");
        Capture(store);
        store.Open(Path());
        const QStringList aside = QDir(folder).entryList({ "settings.json.damaged-*" });
        ASSERT_EQ(aside.size(), 1) << (m_log.empty() ? "" : m_log[0]);
        struct stat st { };
        ASSERT_EQ(::stat((folder + "/" + aside[0]).toLocal8Bit().constData(), &st), 0);
        // Masking with 07777 drops the file-type bits and compares only permission bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(tonrig::test::FileSnapshot((folder + "/" + aside[0]).toStdString()), bytes.toStdString());
    }
    ::umask(umask);
}

// Both damaged files are opened in quick succession, likely within one second. A copy named from
// the time alone would collide, and the second copy would replace the first.
TEST_F(SettingsStoreTest, ASecondDamagedFileInTheSameSecondKeepsTheFirstCopy)
{
    const QString folder = m_dir.path() + "/nested";
    QDir().mkpath(folder);
    for (const char* bytes : { "first", "second" }) {
        QFile file(QString::fromStdString(Path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        SettingsStore store("/nonexistent-at-first");
        Capture(store);
        store.Open(Path());
    }
    // One log line per damaged load.
    ASSERT_EQ(m_log.size(), 2u);
    QStringList contents;
    for (const QString& name : QDir(folder).entryList({ "settings.json.damaged-*" })) {
        QFile kept(folder + "/" + name);
        kept.open(QIODevice::ReadOnly);
        contents << QString::fromLatin1(kept.readAll());
    }
    // Sorted because directory order says nothing about which copy came first.
    contents.sort();
    EXPECT_EQ(contents, QStringList({ "first", "second" }));
}

// Each byte of binary data is stored as two hex characters, as "00FF" in kGoodValues shows.
// kMaxFileBytes / 2 + 1 bytes therefore need kMaxFileBytes + 2 characters, more than the whole
// file may hold.
TEST_F(SettingsStoreTest, AWriteThatWouldGrowPastTheLimitIsRefused)
{
    SettingsStore store(Path());
    Capture(store);
    ASSERT_TRUE(store.SetValue("K", "Small", SettingValue::Dword(1)));
    const std::vector<std::uint8_t> huge(static_cast<size_t>(SettingsStore::kMaxFileBytes / 2 + 1), 0xAB);
    EXPECT_FALSE(store.SetValue("K", "Huge", SettingValue::Binary(huge)));
    // The refusal is logged once, saying the change is not saved.
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("the change is not saved"), std::string::npos);
    m_log.clear();
    // The file on disk still holds only the earlier value.
    SettingsStore reopened(Path());
    Capture(reopened);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(reopened.GetValue("K", "Small"), SettingValue::Dword(1));
    EXPECT_FALSE(reopened.ValueExists("K", "Huge"));
}

// The threads write 50 values each under distinct names, 100 in all. The reopened store reads
// disk, so no save may drop a value the other thread had just added.
TEST_F(SettingsStoreTest, TwoThreadsWritingLoseNothing)
{
    SettingsStore store(Path());
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < 50; ++i)
            store.SetValue(
                "Software\\Threads", prefix + std::to_string(i), SettingValue::Dword(static_cast<std::uint32_t>(i)));
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    SettingsStore reopened(Path());
    EXPECT_EQ(reopened.ValueNames("Software\\Threads").size(), 100u);
    EXPECT_EQ(reopened.GetValue("Software\\Threads", "b49"), SettingValue::Dword(49));
}

TEST_F(SettingsStoreTest, ASaveTheFileSystemRefusesIsGivenOnceWithItsReasonAndTheFileIsKept)
{
    const QString file = QString::fromStdString(Path());
    const QString folder = QFileInfo(file).absolutePath();
    // WaysAFileRefusesWrites supplies, for each case, a name, a spoil step and the reason text the
    // failure must carry.
    for (const auto& c : tonrig::test::WaysAFileRefusesWrites(file)) {
        SCOPED_TRACE(c.name);
        // Makes the folder writable again so the next case can remove and rebuild it.
        tonrig::test::RestoreWritableFolder(file);
        QDir(folder).removeRecursively();
        // A first save is made before spoiling, so the file exists with known contents for the
        // snapshot.
        ASSERT_TRUE(SettingsStore(Path()).SetValue("K", "V", SettingValue::String("first")));
        c.spoil();
        const std::string before = tonrig::test::FileSnapshot(Path());

        // The checks run in a separate child process, which must exit with code 0. Whatever the
        // child changes stays out of the test process.
        EXPECT_EXIT(
            {
                const tonrig::test::UnprivilegedChild child({ m_dir.path().toStdString() });
                SettingsStore store(Path());
                Capture(store);
                std::vector<platform::SaveFailure> given;
                // Refused before anyone listens, as at start-up: given when the sink comes.
                EXPECT_FALSE(store.SetValue("K", "V", SettingValue::String("second")));
                store.SetSaveFailureSink([&](const platform::SaveFailure& failure) { given.push_back(failure); });
                EXPECT_EQ(given, std::vector<platform::SaveFailure>({ { Path(), c.reason } }));
                EXPECT_FALSE(store.SetValue("K", "W", SettingValue::Dword(1)));
                EXPECT_EQ(given.size(), 1u) << "once a run";
                EXPECT_EQ(store.GetValue("K", "V"), SettingValue::String("second")) << "held for the run";
                for (const std::string& line : m_log)
                    EXPECT_EQ(line.find("locked"), std::string::npos) << line;
                child.Exit();
            },
            testing::ExitedWithCode(0), "");
        // The refused saves left the file byte for byte as it was.
        EXPECT_EQ(tonrig::test::FileSnapshot(Path()), before);
    }
    // Leaves the folder writable so QTemporaryDir can remove it.
    tonrig::test::RestoreWritableFolder(file);
}

// Makes `path` a file last written `ageSeconds` ago.
void PutFile(const QString& path, int ageSeconds)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    // Flushes before setting the time, so no later write of buffered data moves the modification
    // time again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

// Sets up entries beside the settings file whose names look like a save's temporary files, plus
// user copies, other files' names, a folder, a link, a file owned by another user, and a file in a
// subfolder. Neither opening nor saving may remove or change any of them.
TEST_F(SettingsStoreTest, WhatAnInterruptedSaveLeftBesideTheFileStaysAtStartAndAtEverySave)
{
    const QString folder = m_dir.path() + "/nested";
    QDir().mkpath(folder + "/sub");
    QDir().mkpath(m_dir.path() + "/elsewhere");
    constexpr int kHourAgo = 3600;
    // Names a save gave its temporary file.
    const QStringList leftovers = { "settings.json.uYrWnP", "settings.json.rBharF", "settings.json.HxQzWv" };
    for (const QString& name : leftovers)
        PutFile(folder + "/" + name, kHourAgo);
    // The kind of entry each row makes.
    enum Kind { File, Folder, Link, OtherUser };
    const struct {
        const char* name;
        int age;
        Kind kind;
    } others[] = {
        { "settings.json.QwErTy", 0, File }, // written in this run: a save of this copy or of one started since
        { "settings.json.QwErT", kHourAgo, File },
        { "settings.json.QwErTyU", kHourAgo, File },
        { "settings.json.Qw3rTy", kHourAgo, File },
        { "settings.json.damaged-20240101-120000", kHourAgo, File },
        // A user's own copies: one or two words, in any case.
        { "settings.json.backup", kHourAgo, File },
        { "settings.json.BACKUP", kHourAgo, File },
        { "settings.json.Backup", kHourAgo, File },
        { "settings.json.golden", kHourAgo, File },
        { "settings.json.myCopy", kHourAgo, File },
        { "settings.json.OldRev", kHourAgo, File },
        { "settings.json.OldBAK", kHourAgo, File },
        { "devices.json.AsDfGh", kHourAgo, File }, // another file's
        { "settings.json.FoLdEr", kHourAgo, Folder },
        { "settings.json.LiNkEd", kHourAgo, Link },
        { "settings.json.NoBoDy", kHourAgo, OtherUser },
    };
    for (const auto& other : others) {
        const QString path = folder + "/" + other.name;
        if (other.kind == Folder) {
            QDir().mkdir(path);
        } else if (other.kind == Link) {
            PutFile(m_dir.path() + "/elsewhere/old", other.age);
            ASSERT_TRUE(QFile::link(m_dir.path() + "/elsewhere/old", path));
        } else if (other.kind == File || geteuid() == 0) {
            PutFile(path, other.age);
            if (other.kind == OtherUser) {
                // Changes the owner and group to ids other than the test's own.
                ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            }
        }
    }
    PutFile(folder + "/sub/settings.json.SuBdIr", kHourAgo);
    const auto list = [&] {
        // System is included so that entries such as links are listed too; sorting makes the lists
        // comparable as text.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        names.sort();
        return names;
    };
    // Nothing tells a save's leftover from a user's file, and a leftover may hold the newest
    // settings: everything stays, at start and at every save.
    QStringList expected = list();
    expected << "settings.json";
    expected.sort();
    const auto entries = [&] { return list().join(' ').toStdString(); };

    const std::string atFirst = entries();
    {
        SettingsStore store(Path());
        // Opening a store alone adds, removes and renames nothing.
        EXPECT_EQ(entries(), atFirst);
        for (const QString& name : leftovers)
            EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name.toStdString() << " taken at start";
    }
    SettingsStore store(Path());
    Capture(store);
    EXPECT_TRUE(store.SetValue("K", "V", SettingValue::Dword(1)));
    EXPECT_TRUE(store.SetValue("K", "W", SettingValue::Dword(2)));
    // After two saves, the folder holds exactly the earlier entries plus settings.json.
    EXPECT_EQ(entries(), expected.join(' ').toStdString());
    for (const QString& name : leftovers)
        EXPECT_EQ(tonrig::test::FileSnapshot((folder + "/" + name).toStdString()), "{}") << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/sub/settings.json.SuBdIr"));
    EXPECT_TRUE(m_log.empty()) << m_log[0];
}

TEST_F(SettingsStoreTest, AFailedSaveIntoAFileInPlaceOfItsFolderLeavesNoFile)
{
    // Works as root too: the folder cannot be made where a file stands.
    const std::string blocker = m_dir.path().toStdString() + "/blocker";
    // An empty file where the store would make its folder.
    QFile(QString::fromStdString(blocker)).open(QIODevice::WriteOnly);
    SettingsStore store(blocker + "/settings.json");
    Capture(store);
    std::vector<platform::SaveFailure> given;
    store.SetSaveFailureSink([&](const platform::SaveFailure& failure) { given.push_back(failure); });
    EXPECT_FALSE(store.SetValue("K", "V", SettingValue::Dword(1)));
    // The value stays in memory for this run even though it was never saved.
    EXPECT_EQ(store.GetValue("K", "V"), SettingValue::Dword(1)); // still held for this run
    EXPECT_FALSE(m_log.empty());
    // The failure names the path and the system's reason for refusing.
    EXPECT_EQ(given, std::vector<platform::SaveFailure>({ { blocker + "/settings.json", "Not a directory" } }));
}

} // namespace

namespace {

TEST_F(SettingsStoreTest, AWriteWhileAnotherCopyHoldsTheLockIsRefusedAndTheFileKept)
{
    SettingsStore store(Path());
    ASSERT_TRUE(store.SetValue("K", "V", SettingValue::String("first")));
    // Holds the lock file beside the settings file, as another running copy would. tryLock(0)
    // takes it without waiting.
    QLockFile other(QString::fromStdString(Path()) + ".lock");
    ASSERT_TRUE(other.tryLock(0));
    Capture(store);
    bool given = false;
    // A lock held by another copy must not reach the save-failure sink.
    store.SetSaveFailureSink([&](const platform::SaveFailure&) { given = true; });
    EXPECT_FALSE(store.SetValue("K", "V", SettingValue::String("second")));
    // Released before reading back, so the check below reads the file unhindered.
    other.unlock();
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("locked"), std::string::npos);
    EXPECT_FALSE(given) << "another copy is writing: nothing is lost";
    // The refused write left "first" on disk.
    EXPECT_EQ(SettingsStore(Path()).GetValue("K", "V")->text, "first");
}

} // namespace
