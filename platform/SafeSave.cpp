#include "platform/SafeSave.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr int kMaxLinkHops = 40; // the system's own limit on a path's links
constexpr int kNameTries = 100;

std::atomic<bool> g_namedOnly { false };

// `path` with the symbolic links of its last part followed, as writing through it would; a
// dangling link gives the path where it leads. Empty, with `error` set, for a loop.
std::string FollowLinks(std::string path, int& error)
{
    for (int hops = 0;; ++hops) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (hops == kMaxLinkHops) {
            error = ELOOP;
            return {};
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.empty()) {
            error = ENOENT;
            return {};
        }
        if (target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                target.insert(0, path, 0, slash + 1);
        }
        path = std::move(target);
    }
}

// "<name>.XXXXXX" with six random letters and digits, the name cut (between characters) so that
// the whole stays within the folder's limit.
std::string TemporaryName(const std::string& name)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t kSuffix = 7;
    std::size_t keep = name.size();
    if (keep + kSuffix > NAME_MAX) {
        keep = NAME_MAX - kSuffix;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
    }
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy to be had: the clock and a counter still make the names differ.
        static std::atomic<unsigned> counter { 0 };
        unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ULL
            ^ static_cast<unsigned long long>(counter++) * 0xBF58476D1CE4E5B9ULL;
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        seed ^= static_cast<unsigned long long>(now.tv_nsec) + static_cast<unsigned long long>(now.tv_sec);
        for (unsigned char& b : random) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string out = name.substr(0, keep) + '.';
    for (unsigned char b : random)
        out += kChars[b % (sizeof kChars - 1)];
    return out;
}

// The folder that holds `path` (an absolute path); "/" holds itself.
std::string FolderOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

SafeSave::SafeSave() = default;

SafeSave::~SafeSave()
{
    Cancel();
}

void SafeSave::UseNamedTemporaryFilesForTest(bool named)
{
    g_namedOnly = named;
}

std::string SafeSave::Error() const
{
    if (!m_reason.empty())
        return m_reason;
    return m_error ? std::generic_category().message(m_error) : std::string();
}

bool SafeSave::Fail(int error, std::string reason)
{
    if (!m_error) {
        m_error = error ? error : EIO;
        m_reason = std::move(reason);
    }
    return false;
}

bool SafeSave::Open(const std::string& target)
{
    return Start(target, false);
}

bool SafeSave::OpenNew(const std::string& target, std::optional<mode_t> mode)
{
    return Start(target, true, mode);
}

bool SafeSave::Start(const std::string& target, bool newOnly, std::optional<mode_t> newMode)
{
    Cancel();
    m_error = 0;
    m_reason.clear();
    m_used = 0;
    m_written = 0;
    m_target.clear();
    m_name.clear();
    m_keep = false;
    m_newOnly = newOnly;
    m_newMode = newMode;
    if (target.empty())
        return Fail(ENOENT);

    int error = 0;
    if (newOnly) {
        // A link is something at that name too: it is not followed.
        struct stat st { };
        if (::lstat(target.c_str(), &st) == 0)
            return Fail(EEXIST);
        if (errno != ENOENT)
            return Fail(errno);
        m_target = target;
    } else {
        m_target = FollowLinks(target, error);
    }
    if (m_target.empty())
        return Fail(error);
    const std::size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
        : slash == 0                                      ? std::string("/")
                                                          : m_target.substr(0, slash);
    m_name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    if (m_name.empty() || m_name == "." || m_name == "..")
        return Fail(EISDIR);

    struct stat st { };
    const bool existing = ::stat(m_target.c_str(), &st) == 0;
    if (!existing && errno != ENOENT)
        return Fail(errno);
    if (existing) {
        if (S_ISDIR(st.st_mode))
            return Fail(EISDIR);
        // A device, a pipe or a socket is no file to replace.
        if (!S_ISREG(st.st_mode))
            return Fail(EINVAL, "Not a regular file");
        // Root may write anything, but a file that no one may write is kept from root's saves too.
        if (::geteuid() == 0 && (st.st_mode & 0222) == 0)
            return Fail(EACCES);
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(errno);
    }

    m_dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_dirSyncable = m_dirFd >= 0;
    // A folder that may be written but not listed is still one to save into.
    if (m_dirFd < 0 && errno == EACCES)
        m_dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return Fail(errno);

    m_keep = existing;
    m_uid = st.st_uid;
    m_gid = st.st_gid;
    m_mode = st.st_mode & 07777;
    if (!MakeTemporary()) {
        CloseAll();
        return false;
    }
    return true;
}

void SafeSave::SetOwnerAndMode()
{
    if (m_newMode) {
        // Exactly the mode asked for, whatever the umask; the owner is the saver.
        [[maybe_unused]] const bool moded = ::fchmod(m_fd, *m_newMode & 07777) == 0;
        return;
    }
    if (!m_keep)
        return;
    // Owner first: a change of owner clears the set-user and set-group bits the mode then sets.
    // Where the program may not give the file away, the group alone may still be one of ours;
    // where neither is allowed, the new file is the saver's, as any file it makes.
    [[maybe_unused]] const bool owned
        = ::fchown(m_fd, m_uid, m_gid) == 0 || ::fchown(m_fd, static_cast<uid_t>(-1), m_gid) == 0;
    // After the last write: a write by anyone but root clears the set-user bit. A file system
    // without modes (FAT) refuses: its files have none to keep.
    [[maybe_unused]] const bool moded = ::fchmod(m_fd, m_mode) == 0;
}

bool SafeSave::MakeTemporary()
{
    // Until it is written the file is the saver's alone: the target's own mode, or the one asked
    // for, which may let others read, comes at the commit. Else a new target's file takes the
    // umask, as any new file.
    const mode_t mode = m_keep || m_newMode ? 0600 : 0666;
    // An unnamed file gets its name through /proc; without it, through its descriptor, which
    // kernels before 6.10 allow only to root.
    const bool nameable = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
    if (!g_namedOnly && nameable) {
        m_fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_unnamed = true;
            return true;
        }
        // Refusals that mean "no unnamed files here" (old kernels, FAT, network shares) lead to a
        // named file; any other says why the folder takes no file.
        const int error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL && error != ENOENT && error != ENOSYS
            && error != ENOTSUP)
            return Fail(error);
    }
    m_unnamed = false;
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = TemporaryName(m_name);
        m_fd = ::openat(m_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

bool SafeSave::WriteAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(EIO);
        data += n;
        size -= static_cast<std::size_t>(n);
        m_written += n;
    }
    return true;
}

bool SafeSave::Write(const void* data, std::size_t size)
{
    if (m_error)
        return false;
    if (m_fd < 0)
        return Fail(EBADF);
    // Nothing to copy (and `data` may be null).
    if (size == 0)
        return true;
    const char* bytes = static_cast<const char*>(data);
    if (m_used + size > kBufferSize && !Flush())
        return false;
    if (size >= kBufferSize)
        return WriteAll(bytes, size);
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferSize);
    std::memcpy(m_buffer.get() + m_used, bytes, size);
    m_used += size;
    return true;
}

bool SafeSave::Flush()
{
    if (m_error)
        return false;
    if (m_fd < 0)
        return Fail(EBADF);
    const std::size_t used = m_used;
    m_used = 0;
    return WriteAll(m_buffer.get(), used);
}

bool SafeSave::NameTemporary()
{
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = TemporaryName(m_name);
        int linked = ::linkat(AT_FDCWD, proc, m_dirFd, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, the descriptor itself (before 6.10 only root may: see MakeTemporary).
        if (linked != 0 && errno == ENOENT)
            linked = ::linkat(m_fd, "", m_dirFd, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            m_tempName = name;
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

bool SafeSave::Commit()
{
    if (m_fd < 0) {
        Fail(EBADF);
        return false;
    }
    bool ok = Flush();
    if (ok)
        SetOwnerAndMode();
    ok = ok && (::fsync(m_fd) == 0 || Fail(errno)) && (!m_unnamed || NameTemporary());
    if (ok) {
        const int fd = m_fd;
        m_fd = -1;
        // A network file system may report a failed write only here.
        if (::close(fd) != 0 && errno != EINTR)
            ok = Fail(errno);
    }
    ok = ok && PutInPlace();
    if (!ok) {
        Cancel();
        return false;
    }
    m_tempName.clear();
    // The rename survives a power cut only once the folder is on disk. A file system that cannot
    // sync a folder says EINVAL: there is nothing more to wait for.
    if (m_dirSyncable && ::fsync(m_dirFd) != 0 && errno != EINVAL)
        ok = Fail(errno);
    CloseAll();
    return ok;
}

bool SafeSave::PutInPlace()
{
    if (!m_newOnly)
        return ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) == 0 || Fail(errno);
    if (::renameat2(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot rename without replacing still refuses a second name that is
    // taken: the file gets the target's name as well, then loses the temporary one.
    if (errno != EINVAL && errno != ENOSYS)
        return Fail(errno);
    if (::linkat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str(), 0) != 0)
        return Fail(errno);
    ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    return true;
}

void SafeSave::Cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    CloseAll();
}

void SafeSave::CloseAll()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
    m_dirSyncable = false;
    m_unnamed = false;
    m_used = 0;
}

int SaveObstacle(const std::string& path, bool* ownFolder)
{
    if (ownFolder)
        *ownFolder = false;
    if (path.empty())
        return ENOENT;
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    std::string absolute = path;
    if (absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return errno;
        absolute = std::string(cwd) + '/' + absolute;
    }
    // The folder, or the nearest folder above it that exists when it could not be made.
    std::string folder = FolderOf(absolute);
    bool missing = false;
    while (::stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        const std::string parent = FolderOf(folder);
        if (error != ENOENT || parent == folder)
            return error;
        folder = parent;
        missing = true;
    }
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        // A folder above the file's, where the file's could not be made, is not "the folder".
        if (missing)
            return error == EROFS ? EROFS : EACCES;
        if (ownFolder)
            *ownFolder = true;
        return error;
    }
    if (missing)
        return ENOENT;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

int CreateFileBytes(const std::string& path, std::string_view bytes, std::string* why, std::optional<mode_t> mode)
{
    SafeSave file;
    if (file.OpenNew(path, mode) && file.Write(bytes) && file.Commit())
        return 0;
    if (why)
        *why = file.Error();
    return file.ErrorCode();
}

bool SaveFileBytes(const std::string& path, std::string_view bytes, std::string* why)
{
    SafeSave file;
    if (file.Open(path) && file.Write(bytes) && file.Commit())
        return true;
    if (why)
        *why = file.Error();
    return false;
}

} // namespace platform
