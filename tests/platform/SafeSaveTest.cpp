// The safe save every saver of the program goes through: a save with room, without and with room
// for part of it, on file systems with and without unnamed files; what it keeps of the target
// (mode, owner, links) and what it refuses, and that it never touches anything beside the target.

#include "platform/SafeSave.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::SafeSave;
using tonrig::test::FileSnapshot;
using tonrig::test::ScopedFileSizeLimit;

// Both ways of making the temporary file, the one chosen while it lives.
class TemporaryWay {
public:
    // The choice is set through a static call, so it holds for every SafeSave until the destructor
    // sets it back to false. Tests that make no TemporaryWay use the unnamed way.
    explicit TemporaryWay(bool named) { SafeSave::UseNamedTemporaryFilesForTest(named); }
    ~TemporaryWay() { SafeSave::UseNamedTemporaryFilesForTest(false); }
};

class SafeSaveTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }
    // Creates or truncates the file, then sets its mode with chmod after writing, so the umask has
    // no say in the mode a case asks for. Returns the full path.
    std::string Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const
    {
        const std::string path = Path(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    // Every entry of the folder, hidden ones too, with what each holds.
    std::string Entries() const
    {
        std::string out;
        for (const QString& name :
            QDir(m_dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            // A pipe is listed, never opened: a reader would wait for a writer.
            const std::string path = Path(name.toStdString());
            // Regular files and folders are recorded through FileSnapshot, anything else as
            // "(special)", one line for each name in name order. Two calls compare equal only if
            // no entry was added, removed or changed in what FileSnapshot records.
            out += name.toStdString() + "="
                + (QFileInfo(QString::fromStdString(path)).isFile() || QFileInfo(QString::fromStdString(path)).isDir()
                        ? FileSnapshot(path)
                        : "(special)")
                + "\n";
        }
        return out;
    }
    QStringList Names() const
    {
        // Names only, with the same filter and order, for checks where presence alone matters.
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static mode_t Mode(const std::string& path)
    {
        struct stat st { };
        // Keeps the permission bits plus the set-user, set-group and sticky bits, and gives 0 when
        // stat fails.
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    QTemporaryDir m_dir;
};

// Gives repeatable filler, so a saved file can be compared byte for byte. For example, i=0 gives
// 'a', i=1 gives 7, which is 'h', and i=26 gives (182+1)%26=1, which is 'b'.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

TEST_F(SafeSaveTest, ASaveWithRoomReplacesTheTargetAndOneWithoutLeavesItAndTheFolderAsTheyWere)
{
    struct Room {
        const char* name;
        rlim_t limit; // RLIM_INFINITY: room for all of it
    };
    // The limit goes to ScopedFileSizeLimit. A limit of 0 leaves no room for a single byte, while
    // 1000 bytes and 300 KiB let part of a larger save through.
    const Room rooms[] = { { "room", RLIM_INFINITY }, { "no room", 0 }, { "room for part", 1000 },
        { "room for part of a large write", 300 * 1024 } };
    // Small writes stay buffered until the commit; a large one goes to the file at once.
    struct Writes {
        const char* name;
        std::vector<std::size_t> sizes;
    };
    const Writes ways[] = { { "small writes", { 10, 600, 3000, 7 } }, { "one large write", { 700 * 1024 } },
        { "small then large", { 100, 400 * 1024, 5 } } };
    const std::string neighbours[] = { "image.hex~", "image.hex.bak", "image.hex.AbCdEf", ".image.hex.swp" };
    // The loops cover 2 ways, old or new target, 4 rooms and 3 write patterns: 48 combinations
    // before any are skipped.
    for (const bool named : { false, true }) {
        const TemporaryWay way(named);
        for (const bool existing : { true, false }) {
            for (const Room& room : rooms) {
                for (const Writes& writes : ways) {
                    SCOPED_TRACE(std::string(named ? "named" : "unnamed") + ", " + (existing ? "old" : "new")
                        + " file, " + room.name + ", " + writes.name);
                    // The folder is rebuilt for each combination, so no combination sees what an
                    // earlier one left.
                    QDir(m_dir.path()).removeRecursively();
                    QDir().mkpath(m_dir.path());
                    for (const std::string& n : neighbours)
                        Put(n, "a user's " + n);
                    const std::string target = existing ? Put("image.hex", "old contents\n") : Path("image.hex");
                    const std::string before = Entries();
                    QStringList names = Names();
                    // For a new target the expected list gains its name. The list is sorted so it
                    // can be compared with Names.
                    if (!existing)
                        names = QStringList(names) << "image.hex";
                    names.sort();
                    std::string bytes;
                    for (std::size_t size : writes.sizes)
                        bytes += Pattern(size);
                    // A limited room that holds every byte would not make the save fail, so that
                    // combination is skipped. For example, the small writes total
                    // 10+600+3000+7=3617 bytes: they run with 1000 bytes of room and are skipped
                    // with 300 KiB.
                    if (room.limit != RLIM_INFINITY && bytes.size() <= room.limit)
                        continue;

                    SafeSave file;
                    bool committed = false;
                    {
                        // The limit lasts only for Open, the writes and Commit. The checks
                        // afterwards read files with no limit in force.
                        const ScopedFileSizeLimit limit(room.limit);
                        ASSERT_TRUE(file.Open(target)) << file.Error();
                        std::size_t at = 0;
                        for (std::size_t size : writes.sizes) {
                            // Write results go unchecked here, since later calls fail after the
                            // first failure and Commit decides the outcome.
                            file.Write(bytes.data() + at, size);
                            at += size;
                        }
                        committed = file.Commit();
                    }
                    // After Commit the save is closed, whether it succeeded or failed.
                    EXPECT_FALSE(file.IsOpen());
                    if (room.limit == RLIM_INFINITY) {
                        EXPECT_TRUE(committed) << file.Error();
                        EXPECT_EQ(file.ErrorCode(), 0);
                        EXPECT_EQ(FileSnapshot(target), bytes);
                        EXPECT_EQ(Names(), names) << "the target, and nothing new beside it";
                    } else {
                        EXPECT_FALSE(committed);
                        EXPECT_EQ(file.ErrorCode(), EFBIG);
                        EXPECT_EQ(file.Error(), "File too large");
                        // With too little room the failure is EFBIG with the system's message. The
                        // folder matches its earlier state: the old target whole, or still absent,
                        // and no temporary file.
                        EXPECT_EQ(Entries(), before) << "the old file whole, nothing new beside it";
                        // Every later call fails, with the first reason.
                        EXPECT_FALSE(file.Write("x", 1));
                        EXPECT_FALSE(file.Commit());
                        EXPECT_EQ(file.Error(), "File too large");
                    }
                    // Neighbours with names close to the target's are checked in every
                    // combination.
                    for (const std::string& n : neighbours)
                        EXPECT_EQ(FileSnapshot(Path(n)), "a user's " + n);
                }
            }
        }
    }
}

TEST_F(SafeSaveTest, CancelOrNoCommitLeavesTheTargetAndNothingBeside)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const TemporaryWay way(named);
        const std::string target = Put("settings.json", "{}");
        const std::string before = Entries();
        {
            SafeSave file;
            ASSERT_TRUE(file.Open(target));
            EXPECT_GE(file.Handle(), 0);
            ASSERT_TRUE(file.Write(Pattern(1 << 20)));
            // Flush comes before Cancel so the megabyte reaches the temporary file rather than
            // sitting in a buffer. Written counts all 1<<20 = 1048576 bytes.
            ASSERT_TRUE(file.Flush());
            EXPECT_EQ(file.Written(), 1 << 20);
            // Cancel closes the save, leaving Handle at -1 and no error.
            file.Cancel();
            EXPECT_EQ(file.Handle(), -1);
            EXPECT_EQ(file.Error(), "");
        }
        EXPECT_EQ(Entries(), before);
        {
            // A save destroyed without Commit leaves the folder as before, the same as Cancel.
            SafeSave file;
            ASSERT_TRUE(file.Open(target));
            ASSERT_TRUE(file.Write("half"));
        }
        EXPECT_EQ(Entries(), before);
        // Opened again, a save drops the one before.
        SafeSave file;
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.Write("first"));
        // A second Open on the same object drops the first save. Only "second" reaches the target,
        // and the folder holds one file, hidden ones counted.
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.Write("second"));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(FileSnapshot(target), "second");
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // A committed save takes no more writes.
        EXPECT_FALSE(file.Write("late"));
        EXPECT_EQ(FileSnapshot(target), "second");
    }
}

TEST_F(SafeSaveTest, ASaveKilledBeforeItsRenameLeavesItsFileAndTheNextSaveLeavesItToo)
{
    const TemporaryWay way(true);
    const std::string target = Put("image.hex", "old contents");
    // The block runs in a child process. std::_Exit ends it without running destructors, so the
    // SafeSave neither commits nor cleans up, like a process killed mid-save.
    EXPECT_EXIT(
        {
            SafeSave file;
            if (!file.Open(target) || !file.Write("the newest data") || !file.Flush())
                std::_Exit(1);
            std::_Exit(0); // killed: no commit, no cancel
        },
        testing::ExitedWithCode(0), "");
    QStringList names = QDir(m_dir.path()).entryList(QDir::Files);
    // Only the target and one leftover file are in the folder.
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    names.removeOne("image.hex");
    const std::string left = Path(names[0].toStdString());
    // The leftover's name starts with the target's name and a dot ("image.hex." is 10 characters),
    // and it holds the flushed data.
    EXPECT_EQ(names[0].left(10).toStdString(), "image.hex.");
    EXPECT_EQ(FileSnapshot(left), "the newest data");
    // Two later saves replace the target but leave the leftover alone, so two files remain.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(platform::SaveFileBytes(target, "saved again"));
    EXPECT_EQ(FileSnapshot(target), "saved again");
    EXPECT_EQ(FileSnapshot(left), "the newest data") << "only the save that made it removes it";
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(SafeSaveTest, TheTargetKeepsItsModeAndANewFileTakesTheUmask)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const TemporaryWay way(named);
        for (const mode_t mode : { 0600, 0640, 0664, 0755, 0620 }) {
            // Put sets this exact mode, and the save must keep it on the replaced file.
            const std::string target = Put("kept.bin", "old", mode);
            ASSERT_TRUE(platform::SaveFileBytes(target, "new"));
            EXPECT_EQ(Mode(target), mode);
            EXPECT_EQ(FileSnapshot(target), "new");
        }
        // A new file takes 0666 less the mask: 022 gives 0644, 077 gives 0600, and 002 gives 0664.
        for (const mode_t mask : { 022, 077, 002 }) {
            const mode_t old = ::umask(mask);
            const std::string target = Path("new.bin");
            QFile::remove(QString::fromStdString(target));
            const bool saved = platform::SaveFileBytes(target, "new");
            ::umask(old);
            ASSERT_TRUE(saved);
            EXPECT_EQ(Mode(target), 0666 & ~mask);
        }
    }
}

TEST_F(SafeSaveTest, UntilTheCommitTheFileIsTheSaversAlone)
{
    struct Row {
        mode_t target; // the old file's mode, 0 for a new target
        std::optional<mode_t> asked; // a new file's own mode
        mode_t whileWritten;
        mode_t after;
    };
    const Row rows[] = {
        // An old file's contents may be more private than its mode says; a new one's are not.
        { 0644, std::nullopt, 0600, 0644 },
        { 0666, std::nullopt, 0600, 0666 },
        { 0755, std::nullopt, 0600, 0755 },
        { 0640, std::nullopt, 0600, 0640 },
        { 0, std::nullopt, 0644, 0644 },
        // A new file given a mode: exactly that mode, the umask left out, and only at the commit.
        { 0, 0600, 0600, 0600 },
        { 0, 0640, 0600, 0640 },
        { 0, 0666, 0600, 0666 },
    };
    // The umask is fixed at 022, so the new-file row with no mode ends at 0666&~022 = 0644. It is
    // restored after the loops.
    const mode_t old = ::umask(022);
    for (const bool named : { false, true }) {
        const TemporaryWay way(named);
        for (const Row& row : rows) {
            // 64 bytes hold the longest trace, "unnamed, mode 0000, asked 0000", with room to
            // spare.
            char trace[64];
            std::snprintf(trace, sizeof trace, "%s, mode %04o, asked %04o", named ? "named" : "unnamed", row.target,
                row.asked.value_or(0));
            SCOPED_TRACE(trace);
            const std::string target = Path("image.hex");
            QFile::remove(QString::fromStdString(target));
            if (row.target)
                Put("image.hex", "old", row.target);
            SafeSave file;
            // OpenNew is given a row's own mode. Every other row uses Open.
            ASSERT_TRUE(row.asked ? file.OpenNew(target, *row.asked) : file.Open(target));
            ASSERT_TRUE(file.Write(Pattern(1 << 20)));
            struct stat st { };
            // fstat on the descriptor reads the mode of the file being written, which also works
            // in the unnamed way, where there is no name to stat.
            ASSERT_EQ(::fstat(file.Handle(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.whileWritten);
            if (named) {
                const QStringList names = Names();
                // There are two names with an old target and one for a new one. Any name other
                // than the target is the temporary file, whose mode must match too.
                ASSERT_EQ(names.size(), row.target ? 2 : 1);
                for (const QString& name : names) {
                    if (name != "image.hex") {
                        EXPECT_EQ(Mode(Path(name.toStdString())), row.whileWritten);
                    }
                }
            }
            ASSERT_TRUE(file.Commit());
            // Only Commit gives the file its final mode.
            EXPECT_EQ(Mode(target), row.after);
        }
    }
    ::umask(old);
}

TEST_F(SafeSaveTest, AUsersOwnSetUserFileKeepsTheBit)
{
    // The kernel clears the bit at a write by anyone but root: the mode must come after the writes.
    const std::string target = Put("tool", "#!/bin/sh\n", 0755);
    EXPECT_EXIT(
        {
            const tonrig::test::UnprivilegedChild child({ m_dir.path().toStdString() });
            for (const bool named : { false, true }) {
                SCOPED_TRACE(named ? "named" : "unnamed");
                const TemporaryWay way(named);
                // The bit is set again before each way, so each save starts from 04755.
                EXPECT_EQ(::chmod(target.c_str(), 04755), 0);
                EXPECT_TRUE(platform::SaveFileBytes(target, "#!/bin/sh\nexit 0\n"));
                EXPECT_EQ(Mode(target), 04755u);
                EXPECT_EQ(FileSnapshot(target), "#!/bin/sh\nexit 0\n");
            }
            child.Exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SafeSaveTest, WithoutProcAUserStillSaves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hide /proc";
    // /proc hidden in a mount namespace of a child's own, where the system allows one.
    const auto hideProc = [] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::umount2("/proc", MNT_DETACH) == 0;
    };
    // A throwaway child tries this first, so a system that cannot do it skips the test rather than
    // failing it. The probe's namespace ends when the probe exits.
    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0)
        std::_Exit(hideProc() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "no mount namespace to hide /proc in";

    const std::string old = Put("old.hex", "old");
    EXPECT_EXIT(
        {
            EXPECT_TRUE(hideProc());
            EXPECT_NE(::access("/proc/self/fd", X_OK), 0);
            const tonrig::test::UnprivilegedChild child({ m_dir.path().toStdString() });
            for (const std::string& target : { old, Path("new.hex") }) {
                SCOPED_TRACE(target);
                std::string why;
                EXPECT_TRUE(platform::SaveFileBytes(target, "saved", &why)) << why;
                EXPECT_EQ(FileSnapshot(target), "saved");
            }
            EXPECT_EQ(Names(), QStringList({ "new.hex", "old.hex" }));
            child.Exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SafeSaveTest, ALinkIsFollowedToTheFileItLeadsToAndStays)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const TemporaryWay way(named);
        // The folder and links are rebuilt on each way so the symlink calls find their names free.
        QDir(m_dir.filePath("real")).removeRecursively();
        QDir().mkpath(m_dir.filePath("real"));
        const std::string file = Put("real/data.bin", "old", 0640);
        QFile::remove(QString::fromStdString(Path("link.bin")));
        QFile::remove(QString::fromStdString(Path("chain.bin")));
        // chain.bin leads to link.bin, which leads to real/data.bin. The link texts are relative
        // and resolve from the links' folder.
        ASSERT_EQ(::symlink("real/data.bin", Path("link.bin").c_str()), 0);
        ASSERT_EQ(::symlink("link.bin", Path("chain.bin").c_str()), 0);
        SafeSave save;
        ASSERT_TRUE(save.Open(Path("chain.bin")));
        // Target reports the absolute path of the file at the end of the chain.
        EXPECT_EQ(save.Target(), m_dir.path().toStdString() + "/real/data.bin");
        ASSERT_TRUE(save.Write("through two links"));
        ASSERT_TRUE(save.Commit());
        EXPECT_EQ(FileSnapshot(file), "through two links");
        // The file keeps its 0640 mode, both links stay links, and the real folder holds only the
        // one file.
        EXPECT_EQ(Mode(file), 0640u);
        EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("link.bin"))).isSymLink());
        EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("chain.bin"))).isSymLink());
        EXPECT_EQ(QDir(m_dir.filePath("real")).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A link that leads nowhere yet: the file is made where it leads.
        QFile::remove(m_dir.filePath("real/later.bin"));
        QFile::remove(QString::fromStdString(Path("dangling.bin")));
        // An absolute link to a name that is not there yet. The save creates the file at that name
        // and leaves the link in place.
        ASSERT_EQ(::symlink(Path("real/later.bin").c_str(), Path("dangling.bin").c_str()), 0);
        ASSERT_TRUE(platform::SaveFileBytes(Path("dangling.bin"), "made"));
        EXPECT_EQ(FileSnapshot(Path("real/later.bin")), "made");
        EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("dangling.bin"))).isSymLink());
    }
    // Links in a loop lead nowhere.
    ASSERT_EQ(::symlink("loop.b", Path("loop.a").c_str()), 0);
    ASSERT_EQ(::symlink("loop.a", Path("loop.b").c_str()), 0);
    std::string why;
    EXPECT_FALSE(platform::SaveFileBytes(Path("loop.a"), "x", &why));
    EXPECT_EQ(why, "Too many levels of symbolic links");
}

// A new file of the program's own: made whole, or not at all, and never over anything that is at
// its name, found there at the start or come there while it was written.
TEST_F(SafeSaveTest, ANewFileIsMadeWholeOrNotAtAllAndNeverReplacesAnything)
{
    for (const bool named : { false, true }) {
        const TemporaryWay way(named);
        const std::string bytes = Pattern(40000);
        struct Case {
            const char* name;
            std::function<void(const std::string&)> plant; // what stands at the name beforehand
            rlim_t limit;
            int error;
        };
        // The 16384-byte limit is under the 40000 bytes, so that case fails with EFBIG. Anything
        // standing at the name, even an empty file, a dangling link or a folder, gives EEXIST.
        const Case cases[] = {
            { "nothing there", nullptr, RLIM_INFINITY, 0 },
            { "nothing there, room for part", nullptr, 16384, EFBIG },
            { "a file", [this](const std::string&) { Put("new.txt", "the user's"); }, RLIM_INFINITY, EEXIST },
            { "an empty file", [this](const std::string&) { Put("new.txt", ""); }, RLIM_INFINITY, EEXIST },
            { "a link that leads nowhere",
                [](const std::string& path) { ASSERT_EQ(::symlink("elsewhere.txt", path.c_str()), 0); }, RLIM_INFINITY,
                EEXIST },
            { "a folder", [](const std::string& path) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); },
                RLIM_INFINITY, EEXIST },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + c.name);
            QDir(m_dir.path()).removeRecursively();
            QDir().mkpath(m_dir.path());
            // A neighbour with a similar name must survive every case.
            Put("new.txt~", "a neighbour");
            const std::string path = Path("new.txt");
            if (c.plant)
                c.plant(path);
            const std::string before = Entries();
            std::string why;
            int error = 0;
            {
                const ScopedFileSizeLimit limit(c.limit);
                // CreateFileBytes returns an errno value, 0 on success, and puts the message in
                // why.
                error = platform::CreateFileBytes(path, bytes, &why);
            }
            EXPECT_EQ(error, c.error) << why;
            if (c.error == 0) {
                EXPECT_EQ(FileSnapshot(path), bytes);
                EXPECT_EQ(Names(), (QStringList { "new.txt", "new.txt~" }));
            } else {
                EXPECT_EQ(why, std::generic_category().message(c.error));
                EXPECT_EQ(Entries(), before) << "nothing made, nothing touched";
            }
            // elsewhere.txt never appears, so the dangling link was not followed to make a file.
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("elsewhere.txt")))) << "a link is not followed";
        }

        // A file that comes to the name while the new one is written is the one that stays.
        SCOPED_TRACE(std::string(named ? "named" : "unnamed") + ", a file that came meanwhile");
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        SafeSave file;
        // Nothing is at the name when the save opens. A file is then put there before Commit.
        ASSERT_TRUE(file.OpenNew(Path("new.txt"))) << file.Error();
        ASSERT_TRUE(file.Write(bytes));
        Put("new.txt", "came meanwhile");
        // Commit refuses with EEXIST. The file that came meanwhile stays, and the temporary file
        // is gone.
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(file.ErrorCode(), EEXIST);
        EXPECT_EQ(FileSnapshot(Path("new.txt")), "came meanwhile");
        EXPECT_EQ(Names(), QStringList { "new.txt" }) << "no temporary file left";
    }
}

TEST_F(SafeSaveTest, WhatCannotBeReplacedIsRefusedWithTheSystemsReasonAndLeftAlone)
{
    const std::string folder = Path("folder");
    QDir().mkpath(QString::fromStdString(folder));
    const std::string pipe = Path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string plain = Put("plain", "a file");
    // Each case is a path Open must refuse and the reason expected: a folder with and without a
    // trailing slash, a missing folder, a file used as a folder, a pipe, and an empty name.
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        { "a folder", folder, "Is a directory" },
        { "a folder's name with a slash", folder + "/", "Is a directory" },
        { "a missing folder", Path("no/such/file.bin"), "No such file or directory" },
        { "a file as a folder", plain + "/file.bin", "Not a directory" },
        { "a pipe", pipe, "Not a regular file" },
        { "no name", "", "No such file or directory" },
    };
    for (const bool named : { false, true }) {
        const TemporaryWay way(named);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + c.name);
            const std::string before = Entries();
            SafeSave file;
            // After a refused Open, Write and Commit also fail and keep the first reason. The
            // folder is unchanged.
            EXPECT_FALSE(file.Open(c.path));
            EXPECT_EQ(file.Error(), c.reason);
            EXPECT_FALSE(file.Write("x"));
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.Error(), c.reason) << "the first reason stays";
            EXPECT_EQ(Entries(), before);
        }
    }
}

TEST_F(SafeSaveTest, AFileNoOneMayWriteIsRefusedAsRootAndAsAUser)
{
    const std::string target = Put("locked.hex", "write-protected", 0444);
    const std::string before = Entries();
    // As this test runs (root or not), then as an ordinary user.
    SafeSave file;
    // A mode of 0444 gives no write bit to anyone, so Open refuses even when the test runs as
    // root, and the mode stays 0444.
    EXPECT_FALSE(file.Open(target));
    EXPECT_EQ(file.ErrorCode(), EACCES);
    EXPECT_EQ(file.Error(), "Permission denied");
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(Mode(target), 0444u);
    EXPECT_EXIT(
        {
            const tonrig::test::UnprivilegedChild child({ m_dir.path().toStdString() });
            for (const bool named : { false, true }) {
                const TemporaryWay way(named);
                std::string why;
                // An ordinary user is refused in both ways with the same reason.
                EXPECT_FALSE(platform::SaveFileBytes(target, "replaced", &why));
                EXPECT_EQ(why, "Permission denied");
            }
            child.Exit();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(Entries(), before);
    // Root may still save a file only its owner may write.
    if (::geteuid() == 0) {
        // With the owner's write bit on a file owned by another uid, root's save succeeds.
        ASSERT_EQ(::chmod(target.c_str(), 0400 | 0200), 0);
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(platform::SaveFileBytes(target, "saved by root"));
        EXPECT_EQ(FileSnapshot(target), "saved by root");
    }
}

TEST_F(SafeSaveTest, AnotherUsersFileSavedByRootKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const TemporaryWay way(named);
        // The modes include set-group (02750), set-user (04755) and both together (06750).
        for (const mode_t mode : { 0600, 02750, 04755, 06750 }) {
            const std::string target = Put("theirs.hex", "their data", 0600);
            // chown comes before chmod because a chown clears the set-user and set-group bits.
            ASSERT_EQ(::chown(target.c_str(), 65534, 65533), 0);
            ASSERT_EQ(::chmod(target.c_str(), mode), 0);
            ASSERT_TRUE(platform::SaveFileBytes(target, "saved by root"));
            struct stat st { };
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65533u);
            EXPECT_EQ(st.st_mode & 07777, mode) << "the set-user and set-group bits too";
        }
    }
    // The owner reads it still.
    const std::string target = Path("theirs.hex");
    // 0711 lets another user reach the file by name without listing the folder.
    ASSERT_EQ(::chmod(m_dir.path().toUtf8().constData(), 0711), 0);
    EXPECT_EXIT(
        {
            const tonrig::test::UnprivilegedChild child({});
            EXPECT_EQ(FileSnapshot(target), "saved by root");
            child.Exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SafeSaveTest, WhatStopsASaveIsSeenBeforeItIsTried)
{
    struct Case {
        const char* name;
        std::string path;
        int error; // for an ordinary user; root passes the read-only folders
        bool ownFolder;
    };
    QDir(m_dir.path()).mkpath("locked");
    QDir(m_dir.path()).mkpath("open");
    Put("open/file.hex", "old");
    Put("a file", "not a folder");
    ASSERT_EQ(::chmod(Path("locked").c_str(), 0555), 0);
    // error is what SaveObstacle reports for an ordinary user. ownFolder is true only where the
    // blocking folder is the target's own.
    const std::vector<Case> cases = {
        { "a file that may be replaced", Path("open/file.hex"), 0, false },
        { "a new file", Path("open/new.hex"), 0, false },
        { "a folder in its place", Path("open"), EISDIR, false },
        { "folders that can be made", Path("open/x/y/new.hex"), ENOENT, false },
        { "a file on the way", Path("a file/x/new.hex"), ENOTDIR, false },
        { "a read-only folder", Path("locked/new.hex"), EACCES, true },
        { "folders that cannot be made in a read-only one", Path("locked/x/y/new.hex"), EACCES, false },
    };
    const auto check = [&](bool root) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The flag starts opposite to the expected value, so the check proves SaveObstacle
            // wrote it.
            bool ownFolder = !c.ownFolder;
            const bool stopsUser = c.error == EACCES;
            // As root, the EACCES cases change: the read-only folder becomes 0, and the deeper
            // path becomes ENOENT because x/y is still missing.
            const int expected = root && stopsUser ? (c.ownFolder ? 0 : ENOENT) : c.error;
            EXPECT_EQ(platform::SaveObstacle(c.path, &ownFolder), expected);
            EXPECT_EQ(ownFolder, c.ownFolder && !root);
        }
    };
    // Runs as the test runs, then again in a child as an ordinary user.
    check(::geteuid() == 0);
    EXPECT_EXIT(
        {
            const tonrig::test::UnprivilegedChild child({ m_dir.path().toStdString() });
            check(false);
            // A path from the working folder.
            EXPECT_EQ(::chdir(m_dir.path().toUtf8().constData()), 0);
            EXPECT_EQ(platform::SaveObstacle("locked/x/new.hex"), EACCES);
            EXPECT_EQ(platform::SaveObstacle("new.hex"), 0);
            child.Exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SafeSaveTest, ANameAtTheFileSystemsLimitStillSavesBesideItself)
{
    for (const bool named : { false, true }) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const TemporaryWay way(named);
        // The temporary name is cut to fit, between characters.
        for (const std::string& name :
            { std::string(255, 'n'), std::string(247, 'e') + "\xc3\xa9" + std::string(6, 'e') }) {
            const std::string target = Put(name, "old");
            ASSERT_TRUE(platform::SaveFileBytes(target, "new"));
            EXPECT_EQ(FileSnapshot(target), "new");
            // One name remains, so the temporary file was made and removed despite the target's
            // long name.
            EXPECT_EQ(Names().size(), 1);
            QFile::remove(QString::fromStdString(target));
        }
    }
}

} // namespace
