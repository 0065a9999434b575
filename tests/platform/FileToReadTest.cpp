// The one open of a file a person named: a regular file (links followed) opens and reads, anything
// else is refused at once saying what stands there, and a failed open gives the system's reason.

#include "platform/FileToRead.h"

#include "support/PipesAndSockets.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using tonrig::test::BoundSocket;
using tonrig::test::PipeWatchdog;

TEST(FileToRead, OnlyARegularFileOpensAndTheRestSayWhatTheyAre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Builds absolute paths inside the temporary folder.
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    tonrig::test::WriteFileText(path("file.bin"), "abc");
    // Beside the regular file stand a link to it, a folder, a named pipe, a link to the pipe, and
    // a link to a name that does not exist.
    ASSERT_EQ(::symlink(path("file.bin").c_str(), path("to-file").c_str()), 0);
    ASSERT_TRUE(QDir().mkdir(dir.filePath("folder")));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(path("pipe").c_str(), path("to-pipe").c_str()), 0);
    ASSERT_EQ(::symlink(path("gone").c_str(), path("to-nothing").c_str()), 0);
    // BoundSocket makes a socket at this path, and Bound confirms it is there before any case
    // runs.
    const BoundSocket socket(path("socket"));
    ASSERT_TRUE(socket.Bound());

    struct Case {
        const char* name;
        std::string path;
        std::string why; // empty: it opens
        bool notRegular = false;
        bool pipe = false; // an open that waited for a writer would hang here
    };
    // why is the expected reason, empty when the open succeeds. notRegular marks a refusal for the
    // type of what stands there, so the two missing-name cases leave it false.
    const Case cases[] = {
        { "a regular file", path("file.bin"), "" },
        { "a link to one", path("to-file"), "" },
        { "a folder", path("folder"), "Is a directory", true },
        { "a named pipe no one writes", path("pipe"), "Is a named pipe (FIFO)", true, true },
        { "a link to it", path("to-pipe"), "Is a named pipe (FIFO)", true, true },
        { "a character device", "/dev/null", "Is a character device", true },
        { "a socket", path("socket"), "Is a socket", true },
        { "nothing", path("gone"), "No such file or directory" },
        { "a link to nothing", path("to-nothing"), "No such file or directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PipeWatchdog> watchdog;
        // Only the pipe cases get a watchdog, which notices if the open below blocks waiting for a
        // writer.
        if (c.pipe)
            watchdog.emplace(c.path);
        // NotRegularFile gives a reason only for something that exists and is of another type. A
        // missing path gives an empty string, the same as a regular file.
        EXPECT_EQ(platform::NotRegularFile(c.path), c.notRegular ? c.why : std::string());
        QFile file;
        const platform::FileToRead opened = platform::OpenFileToRead(file, c.path);
        EXPECT_EQ(opened.why, c.why);
        EXPECT_EQ(opened.notRegular, c.notRegular);
        // The result is true exactly when why is empty, and only then is the QFile left open.
        EXPECT_EQ(static_cast<bool>(opened), c.why.empty());
        EXPECT_EQ(file.isOpen(), c.why.empty());
        if (file.isOpen()) {
            // The descriptor reported is the one the QFile holds, and it reads the 3 bytes written
            // at the start.
            EXPECT_EQ(opened.fd, file.handle());
            EXPECT_EQ(file.size(), 3);
            EXPECT_EQ(file.readAll(), "abc");
        }
        if (watchdog) {
            EXPECT_FALSE(watchdog->Fired()) << "the open waited for a writer";
        }
    }
}

} // namespace
