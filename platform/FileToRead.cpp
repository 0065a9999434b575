#include "platform/FileToRead.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What a file of this mode is when it is no regular file; empty for a regular one.
std::string KindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return {};
    case S_IFDIR:
        return std::generic_category().message(EISDIR);
    case S_IFIFO:
        return "Is a named pipe (FIFO)";
    case S_IFCHR:
        return "Is a character device";
    case S_IFBLK:
        return "Is a block device";
    case S_IFSOCK:
        return "Is a socket";
    default:
        return "Is not a regular file";
    }
}

FileToRead Refused(std::string why, bool notRegular)
{
    FileToRead result;
    result.why = std::move(why);
    result.notRegular = notRegular;
    return result;
}

} // namespace

std::string NotRegularFile(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    return KindOf(st.st_mode);
}

FileToRead OpenFileToRead(const std::string& path)
{
    if (std::string kind = NotRegularFile(path); !kind.empty())
        return Refused(std::move(kind), true);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Refused(std::generic_category().message(errno), false);
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Refused(std::generic_category().message(error), false);
    }
    if (std::string kind = KindOf(st.st_mode); !kind.empty()) {
        ::close(fd);
        return Refused(std::move(kind), true);
    }
    // A regular file's reads never wait anyway; its descriptor reads as any other from here on.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FileToRead result;
    result.fd = fd;
    return result;
}

FileToRead OpenFileToRead(QFile& file, const std::string& path)
{
    file.close();
    FileToRead result = OpenFileToRead(path);
    if (!result)
        return result;
    if (!file.open(result.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(result.fd);
        return Refused(file.errorString().toStdString(), false);
    }
    return result;
}

} // namespace platform
