#pragma once
// The one way the program replaces a file it saves: the new contents go to a temporary file in the
// target's folder, every write is checked, the file is synced, renamed over the target, and the
// folder synced after it. A save that fails anywhere leaves the target byte for byte as it was and
// nothing new beside it, and says why in the system's words ("No space left on device").
//
// Where the file system has unnamed files (O_TMPFILE: ext4, xfs, btrfs, tmpfs) and the process can
// name them later (through /proc, or as root) the temporary file has no name until its contents are
// safe on disk; elsewhere it is "<name>.XXXXXX", made without ever replacing a file that is there.
// A save killed before its rename may leave that file behind; nothing ever removes such a file but
// the save that made it.
//
// A symbolic link as the target is followed: the file it leads to is replaced, the link stays. An
// existing target keeps its mode, and its owner and group where the program may set them; both
// come at the commit, after the last write (which would clear a set-user bit), and until then the
// temporary file may be read by the saver alone. A new file takes the umask, or exactly the mode its
// maker gives, which it has, like a kept one, before it gets its name. A target no one may write is
// refused with "Permission denied", as root too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

class SafeSave {
public:
    SafeSave();
    // Cancel() unless committed.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Starts a save of `target` (an earlier one not committed is cancelled). False, with Error(),
    // when the target may not be replaced or no temporary file can be made beside it.
    bool Open(const std::string& target);
    // Starts a save that makes `target` and never replaces anything: anything at that name (a
    // file, a folder, a symbolic link, even one that leads nowhere) fails it with EEXIST, here or,
    // when it appeared meanwhile, at the commit, which then leaves it as it is. With `mode` the
    // file gets exactly those permission bits (no umask); until then the saver's alone.
    bool OpenNew(const std::string& target, std::optional<mode_t> mode = std::nullopt);
    // Buffered; large blocks go to the file at once. After the first failure every call fails.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Hands what is buffered to the file.
    bool Flush();
    // Flushes, syncs, puts the file in the target's place and syncs the folder. On failure the
    // save is cancelled and Error() tells why; the target is as it was unless the rename was done
    // and only the folder's sync failed.
    bool Commit();
    // Drops the temporary file; the target stays as it was. Error() is kept.
    void Cancel();

    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file's descriptor while open (for a write-back request), else -1.
    int Handle() const { return m_fd; }
    // Bytes handed to the file so far (without what is still buffered).
    std::int64_t Written() const { return m_written; }
    // The file that is replaced: the target with its symbolic links followed.
    const std::string& Target() const { return m_target; }
    // The first failure's errno, 0 when none.
    int ErrorCode() const { return m_error; }
    // The first failure in the system's words; empty when none.
    std::string Error() const;

    // Tests reach the way of file systems without unnamed files.
    static void UseNamedTemporaryFilesForTest(bool named);

private:
    bool Start(const std::string& target, bool newOnly, std::optional<mode_t> newMode = std::nullopt);
    bool Fail(int error, std::string reason = {});
    bool PutInPlace();
    bool WriteAll(const char* data, std::size_t size);
    bool MakeTemporary();
    void SetOwnerAndMode();
    bool NameTemporary();
    void CloseAll();

    int m_dirFd = -1;
    bool m_dirSyncable = false; // the folder opened for reading: it can be synced
    int m_fd = -1;
    bool m_unnamed = false;
    std::string m_target;
    std::string m_name; // the target's name in its folder
    std::string m_tempName; // the temporary file's name in the folder, while it has one
    bool m_keep = false; // the target exists: its owner, group and mode go to the new file
    bool m_newOnly = false; // OpenNew: the target must not exist
    std::optional<mode_t> m_newMode; // OpenNew: the mode the new file gets
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    mode_t m_mode = 0;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    std::int64_t m_written = 0;
    int m_error = 0;
    std::string m_reason;
};

// Saves `bytes` as the whole of `path` through a SafeSave. On failure `why` (when given) gets the
// system's reason.
bool SaveFileBytes(const std::string& path, std::string_view bytes, std::string* why = nullptr);

// Makes `path` a new file of `bytes` through SafeSave::OpenNew (with `mode` when given): whole, or
// not there at all. On failure the errno (EEXIST: something is at that name, left as it is), and
// `why` (when given) the system's reason; 0 on success.
int CreateFileBytes(const std::string& path, std::string_view bytes, std::string* why = nullptr,
    std::optional<mode_t> mode = std::nullopt);

// What stops a file being saved as `path`, as far as can be seen without trying, as an errno; 0
// when nothing does. EISDIR: a folder in its place. Where folders on its way are missing, the
// nearest one that exists says: EACCES (or EROFS) when they may not be made in it, ENOTDIR when it
// is a file, else ENOENT. Else the file's own folder's refusal (`ownFolder`, when given, is then
// set), or the file's. Root passes where the mode alone would stop a user.
int SaveObstacle(const std::string& path, bool* ownFolder = nullptr);

} // namespace platform
