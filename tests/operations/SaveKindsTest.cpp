// Every kind of save the program makes (a buffer as binary, Intel HEX and S-records; a script;
// grid text; a language file; the settings), each as the user starts it, with room for the file,
// with none and with room for part of it: the new file, or else the old one byte for byte with
// nothing beside it, the changed mark kept and the system's reason shown. And the files users keep
// beside theirs survive every kind of save.

#include "buffer/BufferModel.h"
#include "buffer/BufferSaver.h"
#include "controls/ui/RichEditCtrlExtend.h"
#include "controls/ui/grid/GridCtrl.h"
#include "operations/ui/ScriptEditor.h"
#include "platform/SettingsStore.h"
#include "shell/LanguageLoader.h"
#include "shell/ui/LanguageDlg.h"
#include "support/FileSizeLimit.h"

#include "AppViewFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include <utime.h>

namespace {

using tonrig::test::FileSnapshot;
using tonrig::test::ScopedFileSizeLimit;

void Put(const std::string& path, const std::string& bytes)
{
    // The parent folder is made first, so paths such as program/Language/English.dic.txt can be
    // written into a fresh test folder.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    // An ASSERT in a void helper returns only from Put, so a failed open fails the test but the
    // caller still goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    // m_had is declared before m_old, so it is set first; m_old's initializer reads it and copies
    // the old value only when the variable existed.
    ScopedEnv(const char* name, const std::string& value)
        : m_name(name)
        , m_had(std::getenv(name) != nullptr)
        , m_old(m_had ? std::getenv(name) : "")
    {
        // The third argument 1 overwrites any value already set.
        setenv(name, value.c_str(), 1);
    }
    // Restores the value seen at construction, or removes the variable if it was not set then.
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Keeps the caller's pointer rather than a copy, so the name must outlive this object; the
    // callers here pass string literals.
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// One kind of save as the user makes it.
struct SaveKind {
    std::string name;
    // The file it writes, in `folder` (the language file's place is the program's own choice).
    std::function<std::string(const std::string& folder)> target;
    // Brings version `v` of its contents to where the user saves them from (null: nothing to do).
    std::function<void(const std::string& target, int v)> prepare;
    // Saves version `v` of its contents; true when the program says it saved.
    std::function<bool(const std::string& target, int v)> save;
    // The bytes version `v` gives.
    std::function<std::string(int v)> bytes;
    // What the user was told since the last call, each box or report one line.
    std::function<std::vector<std::string>()> told;
    // What a refused save tells, for the target and the system's reason.
    std::function<std::vector<std::string>(const std::string& target, const std::string& reason)> refusal;
    // Whether the contents are still marked changed; null for a kind without a mark.
    std::function<bool()> marked;
    // When false, the first test skips its "over an old file" cases, and the second test removes
    // the target before each save.
    bool replaces = true; // a language file is made once, never replaced
};

class SaveKinds : public tonrig::test::AppViewFixture {
protected:
    // Points the program folder at the test folder and writes an English template of 200 numbered
    // texts, the first being 0100="Text number 0"; the template is kept so language.bytes can
    // build the expected copy.
    void SetUp() override
    {
        AppViewFixture::SetUp();
        m_program = std::make_unique<ScopedEnv>("TONRIG_PROGRAM_DIR", Path("program"));
        std::string languageTemplate = "; the English texts\r\nLanguageName=English\r\n";
        for (int i = 0; i < 200; ++i)
            languageTemplate += "0" + std::to_string(100 + i) + "=\"Text number " + std::to_string(i) + "\";\r\n";
        Put(Path("program/Language/English.dic.txt"), languageTemplate);
        m_languageTemplate = languageTemplate;
    }
    // APPDATA is restored before the program folder, and both before the base fixture tears down.
    void TearDown() override
    {
        m_appData.reset();
        m_program.reset();
        AppViewFixture::TearDown();
    }

    CRichEditCtrlExtend& ScriptPane() const
    {
        return *static_cast<CRichEditCtrlExtend*>(view->GetDlgItem(CTonrigView::IDC_SCRIPT_PANE));
    }
    // Clears the boxes after reading them, so each call returns only the boxes shown since the
    // previous one.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> out;
        for (const auto& box : boxes.Boxes())
            out.push_back(box.text);
        boxes.Clear();
        return out;
    }
    // mt19937 seeded with v gives the same 2048 bytes for the same v on every call, and other
    // bytes for another v. 2048 is more than the 1024-byte limit of "room for part".
    static std::string ImageBytes(int v)
    {
        std::mt19937 random(static_cast<unsigned>(v));
        std::string image(2048, '\0');
        for (char& c : image)
            c = static_cast<char>(random());
        return image;
    }
    // Formats a fresh model holding ImageBytes(v), which gives the text a HEX or S-record save of
    // that image is expected to write.
    std::string BufferText(buffer::FileFormat format, int v)
    {
        buffer::CBufferModel model;
        const std::string image = ImageBytes(v);
        model.Buffer(buffer::kMainBuffer).assign(image.begin(), image.end());
        return buffer::FormatBuffer(model, buffer::kMainBuffer, format, {});
    }
    // Gives 101 lines, well over 1024 bytes, and the text differs with v.
    static std::string ScriptText(int v)
    {
        std::string text = "; version " + std::to_string(v) + "\n";
        for (int i = 0; i < 100; ++i)
            text += "LOG line " + std::to_string(i) + " of version " + std::to_string(v) + "\n";
        return text;
    }
    // For example, row 2, column 3, version 1 gives "r2 c3 v1".
    static QString GridText(int row, int col, int v) { return QString("r%1 c%2 v%3").arg(row).arg(col).arg(v); }
    // Cells are joined by commas and each row ends after column 3; for version 2 the first row is
    // "r0 c0 v2,r0 c1 v2,r0 c2 v2,r0 c3 v2\n".
    static std::string GridBytes(int v)
    {
        std::string text;
        for (int row = 0; row < 40; ++row)
            for (int col = 0; col < 4; ++col)
                text += GridText(row, col, v).toStdString() + (col == 3 ? "\n" : ",");
        return text;
    }
    // For example, v = 2 gives 2000 copies of 'c'.
    static std::string SettingText(int v) { return std::string(2000, static_cast<char>('a' + v)); }

    SaveKind BufferKind(const char* name, const char* extension, buffer::FileFormat format)
    {
        SaveKind kind;
        kind.name = name;
        kind.target = [extension](const std::string& folder) { return folder + "/image." + extension; };
        // Marks the main buffer as modified, so a successful save must clear the mark and a
        // refused one must leave it set.
        kind.prepare = [this](const std::string&, int v) {
            const std::string image = ImageBytes(v);
            Main().assign(image.begin(), image.end());
            view->Buffers().SetModified(buffer::kMainBuffer, true);
        };
        // v is ignored because prepare has already put that version in the main buffer.
        kind.save = [this](const std::string& target, int) { return commands->SaveTo(target, {}); };
        // A binary save writes the image itself; the other formats write its formatted text.
        kind.bytes = [this, format](int v) {
            return format == buffer::FileFormat::Binary ? ImageBytes(v) : BufferText(format, v);
        };
        kind.told = [this] { return Boxes(); };
        kind.refusal = [](const std::string&, const std::string& reason) {
            return std::vector<std::string> { "Error writing file\r\n" + reason };
        };
        kind.marked = [this] { return view->Buffers().IsModified(buffer::kMainBuffer); };
        return kind;
    }

    std::vector<SaveKind> Kinds()
    {
        std::vector<SaveKind> kinds = { BufferKind("buffer as binary", "bin", buffer::FileFormat::Binary),
            BufferKind("buffer as Intel HEX", "hex", buffer::FileFormat::IntelHex),
            BufferKind("buffer as S-records", "s19", buffer::FileFormat::SRecord) };

        SaveKind script;
        script.name = "script";
        script.target = [](const std::string& folder) { return folder + "/job.zvs"; };
        // An old script is opened, edited and saved; a new one is saved as.
        script.prepare = [this](const std::string& target, int v) {
            CScriptEditor& editor = view->ScriptEditor();
            // Checked before start.zvs is written, so only an earlier save of the target counts as
            // an old script.
            const bool old = QFileInfo::exists(QString::fromStdString(target));
            const std::string start = Path("start.zvs");
            Put(start, "; a script to start from\n");
            ASSERT_TRUE(editor.OpenFile(old ? target : start));
            ScriptPane().selectAll();
            ScriptPane().insertPlainText(QString::fromStdString(ScriptText(v)));
            // The chooser always answers with the target, so a Save As writes there without a
            // dialog.
            editor.SetSaveChooser([target](const std::string&, const std::string&) { return target; });
        };
        script.save = [this](const std::string& target, int) {
            CScriptEditor& editor = view->ScriptEditor();
            // Save is used when the target is the open file, which happens only for an old script;
            // otherwise Save As is used.
            return editor.FileName() == target ? editor.Save() : editor.SaveAs();
        };
        script.bytes = [](int v) { return ScriptText(v); };
        script.told = [this] { return Boxes(); };
        script.refusal = [](const std::string& target, const std::string& reason) {
            return std::vector<std::string> { "The script could not be saved to " + target + ".\r\n" + reason };
        };
        script.marked = [this] { return view->ScriptEditor().IsEdited(); };

        // Grid text has no prepare and no changed mark; each save builds its own 40 by 4 grid.
        SaveKind grid;
        grid.name = "grid text";
        grid.target = [](const std::string& folder) { return folder + "/history.csv"; };
        grid.save = [](const std::string& target, int v) {
            CGridCtrl grid(40, 4);
            for (int row = 0; row < 40; ++row)
                for (int col = 0; col < 4; ++col)
                    grid.SetItemText(row, col, GridText(row, col, v));
            // Save returns a BOOL, so it is compared with TRUE.
            return grid.Save(QString::fromStdString(target)) == TRUE;
        };
        grid.bytes = [](int v) { return GridBytes(v); };
        grid.told = [this] { return Boxes(); };
        grid.refusal = [](const std::string&, const std::string& reason) {
            return std::vector<std::string> { "Unable to save grid list\n" + reason };
        };

        SaveKind language;
        language.name = "language file";
        language.replaces = false;
        language.target = [this](const std::string& folder) {
            // The previous override is dropped first so that its destructor restores the original
            // APPDATA. The new override then records that original and not the previous case's
            // folder.
            m_appData.reset();
            m_appData = std::make_unique<ScopedEnv>("APPDATA", folder);
            // The file's folder comes from the loader and may lie below the case folder; the tests
            // use the folder of this path.
            return CLanguageLoader::LanguageFolder() + "Klingon.dic.txt";
        };
        // v is ignored, because the new file is made from the English template.
        language.save = [](const std::string&, int) { return CLanguageDlg::CreateLanguageFile("Klingon"); };
        language.bytes = [this](int) {
            std::string out = m_languageTemplate;
            const std::string from = "LanguageName=English";
            // Expected contents: the template with only its LanguageName line changed.
            out.replace(out.find(from), from.size(), "LanguageName=Klingon");
            return out;
        };
        language.told = [this] { return Boxes(); };
        language.refusal = [](const std::string& target, const std::string& reason) {
            return std::vector<std::string> { "File open error: " + target + "\r\n" + reason };
        };

        SaveKind settings;
        settings.name = "settings";
        settings.target = [](const std::string& folder) { return folder + "/settings.json"; };
        // Each save uses a fresh store on the target. Log output is dropped, and each save failure
        // is recorded as "path: reason" for told to return.
        settings.save = [this](const std::string& target, int v) {
            platform::SettingsStore store(target);
            store.SetLogSink([](const std::string&) {});
            store.SetSaveFailureSink([this](const platform::SaveFailure& failure) {
                m_reports.push_back(failure.path + ": " + failure.reason);
            });
            return store.SetValue("Software\\Test", "Text", platform::SettingValue::String(SettingText(v)));
        };
        // The expected bytes are whatever the store itself writes for that value, read from a
        // store in a temporary folder.
        settings.bytes = [](int v) {
            // What the store writes, as the store reads it back.
            QTemporaryDir dir;
            const std::string path = dir.filePath("s.json").toStdString();
            platform::SettingsStore store(path);
            store.SetLogSink([](const std::string&) {});
            store.SetValue("Software\\Test", "Text", platform::SettingValue::String(SettingText(v)));
            return FileSnapshot(path);
        };
        // Returns the reports and empties them in one step.
        settings.told = [this] { return std::exchange(m_reports, {}); };
        settings.refusal = [](const std::string& target, const std::string& reason) {
            return std::vector<std::string> { target + ": " + reason };
        };

        // Adds script, grid, language and settings after the three buffer kinds, seven kinds in
        // all.
        for (SaveKind* kind : { &script, &grid, &language, &settings })
            kinds.push_back(std::move(*kind));
        return kinds;
    }

    // Every entry of `folder`, hidden ones too, each with its bytes and its time.
    static std::string Listing(const std::string& folder)
    {
        // Entries are sorted by name, and each time is kept to the millisecond. Comparing two
        // listings therefore catches a new or missing entry, any changed byte and any touched
        // time.
        std::string out;
        const QDir dir(QString::fromStdString(folder));
        for (const QFileInfo& entry :
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            out += entry.fileName().toStdString() + " " + entry.lastModified().toString(Qt::ISODateWithMs).toStdString()
                + " " + FileSnapshot(entry.absoluteFilePath().toStdString()) + "\n";
        return out;
    }

    // Environment overrides held for the whole test and restored in TearDown.
    std::unique_ptr<ScopedEnv> m_program;
    std::unique_ptr<ScopedEnv> m_appData;
    std::string m_languageTemplate;
    std::vector<std::string> m_reports;
};

TEST_F(SaveKinds, EveryKindWithRoomWithoutAndWithRoomForPart)
{
    struct Room {
        const char* name;
        rlim_t limit;
        const char* reason;
    };
    // A 1024-byte limit lets a save write part of a file but not all of it, since every kind's
    // contents are over 1024 bytes. The expected reason is the one shown for a file-size limit.
    const Room rooms[] = { { "room", RLIM_INFINITY, nullptr }, { "no room", 0, "File too large" },
        { "room for part", 1024, "File too large" } };
    // Gives each case its own folder: six cases for each kind that replaces a file and three for
    // the language file, 39 folders in all.
    int caseNumber = 0;
    for (const SaveKind& kind : Kinds()) {
        for (const bool old : { false, true }) {
            if (old && !kind.replaces)
                continue;
            for (const Room& room : rooms) {
                SCOPED_TRACE(kind.name + (old ? ", over an old file, " : ", a new file, ") + room.name);
                const std::string folder = Path("case" + std::to_string(++caseNumber));
                QDir().mkpath(QString::fromStdString(folder));
                const std::string target = kind.target(folder);
                // For the language file this folder can differ from the case folder, so listings
                // and counts are taken here.
                const std::string targetFolder = QFileInfo(QString::fromStdString(target)).absolutePath().toStdString();
                // An old file is made as version 1, with no limit in force, and checked before
                // version 2 is tried.
                if (old) {
                    if (kind.prepare)
                        kind.prepare(target, 1);
                    ASSERT_TRUE(kind.save(target, 1));
                    ASSERT_EQ(FileSnapshot(target), kind.bytes(1));
                }
                // Throws away what earlier steps showed, so told later holds only the version 2
                // save.
                kind.told();
                ASSERT_GT(kind.bytes(2).size(), 1024u) << "room for part is room for less than all of it";
                const std::string before = Listing(targetFolder);

                if (kind.prepare)
                    kind.prepare(target, 2);
                bool saved = false;
                {
                    // The limit holds only while the save runs; prepare and the checks run without
                    // it.
                    const ScopedFileSizeLimit limit(room.limit);
                    saved = kind.save(target, 2);
                }
                const std::vector<std::string> told = kind.told();
                if (!room.reason) {
                    EXPECT_TRUE(saved);
                    EXPECT_EQ(FileSnapshot(target), kind.bytes(2));
                    // Exactly one entry, the target, so no temporary or partial file is left
                    // behind.
                    EXPECT_EQ(QDir(QString::fromStdString(targetFolder))
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                  .size(),
                        1)
                        << Listing(targetFolder);
                    EXPECT_EQ(told, std::vector<std::string> {});
                    if (kind.marked) {
                        EXPECT_FALSE(kind.marked());
                    }
                } else {
                    EXPECT_FALSE(saved);
                    // On an old file the listing must match byte for byte and time for time; on a
                    // new one the folder must still lack the target.
                    EXPECT_EQ(Listing(targetFolder), before) << "the old file byte for byte, nothing beside it";
                    EXPECT_EQ(told, kind.refusal(target, room.reason));
                    if (kind.marked) {
                        EXPECT_TRUE(kind.marked()) << "a refused save keeps the changed mark";
                    }
                }
            }
        }
    }
}

TEST_F(SaveKinds, FilesBesideTheTargetOutliveTwoSavesAndARefusedOne)
{
    int caseNumber = 0;
    for (const SaveKind& kind : Kinds()) {
        // Neighbours set 30 days back show up in the listing if any save rewrites or touches them.
        for (const bool aged : { true, false }) {
            SCOPED_TRACE(kind.name + (aged ? ", neighbours 30 days old" : ", new neighbours"));
            const std::string folder = Path("beside" + std::to_string(++caseNumber));
            QDir().mkpath(QString::fromStdString(folder));
            const std::string target = kind.target(folder);
            const QFileInfo info(QString::fromStdString(target));
            const std::string targetFolder = info.absolutePath().toStdString();
            const std::string name = info.fileName().toStdString();
            QDir().mkpath(QString::fromStdString(targetFolder));
            // Names users and their tools give, none of them chosen by a rule of the program.
            std::vector<std::string> beside;
            // Backup-like names built from the target's own name, so a save that clears such names
            // would be caught.
            for (const char* suffix : { "~", ".bak", ".orig", ".1", ".nRFbak", ".dsPICa", ".AbCdEf", ".eMMCbk" })
                beside.push_back(name + suffix);
            beside.push_back("." + name + ".swp");
            for (const std::string& n : beside)
                Put(targetFolder + "/" + n, "kept: " + n);
            // mkstemp replaces the six X characters in place with a unique suffix, writing through
            // the string's own buffer.
            std::string made = targetFolder + "/" + name + ".XXXXXX";
            const int fd = ::mkstemp(made.data());
            ASSERT_GE(fd, 0);
            // 13 is the length of "a mktemp file", with no terminating zero written.
            ASSERT_EQ(::write(fd, "a mktemp file", 13), 13);
            ::close(fd);
            if (aged) {
                const time_t monthAgo = time(nullptr) - 30 * 24 * 3600;
                const utimbuf times { monthAgo, monthAgo };
                // Only the neighbours are aged, because the target has not been made yet in this
                // fresh folder.
                for (const QString& entry : QDir(QString::fromStdString(targetFolder))
                                                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                    ASSERT_EQ(
                        ::utime((QString::fromStdString(targetFolder) + "/" + entry).toUtf8().constData(), &times), 0);
            }
            // Taken before any save, so it holds the neighbours alone.
            const std::string neighbours = Listing(targetFolder);

            for (int v = 1; v <= 2; ++v) {
                // The language file is made once, so it is removed before each save to let that
                // save succeed.
                if (!kind.replaces)
                    QFile::remove(QString::fromStdString(target));
                if (kind.prepare)
                    kind.prepare(target, v);
                EXPECT_TRUE(kind.save(target, v));
            }
            EXPECT_EQ(FileSnapshot(target), kind.bytes(2));
            // The removal makes the refused language save a creation, so kept is the state of a
            // missing target.
            if (!kind.replaces)
                QFile::remove(QString::fromStdString(target));
            const std::string kept = FileSnapshot(target);
            if (kind.prepare)
                kind.prepare(target, 3);
            {
                const ScopedFileSizeLimit limit(0);
                // A zero size limit leaves no room for any bytes, so this save must be refused.
                EXPECT_FALSE(kind.save(target, 3));
            }
            // Drops the refusal's messages before the next kind runs.
            kind.told();
            EXPECT_EQ(FileSnapshot(target), kept);
            // With the target gone, the listing must match the neighbours as first recorded.
            QFile::remove(QString::fromStdString(target));
            EXPECT_EQ(Listing(targetFolder), neighbours) << "every neighbour, byte for byte, with its time";
        }
    }
}

} // namespace
