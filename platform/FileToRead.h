#pragma once
// The one way the program opens a file that a person named, to read it (a buffer's file, a file
// to combine, a script, a device's description file, a byte-code file): only a regular file is
// read, symbolic links followed. A named pipe with no writer would hold the open, or a read, for
// as long as none comes; a device may never end; a socket does not open at all. Anything but a
// regular file is refused at once, and the refusal says what stands there.

#include <string>

class QFile;

namespace platform {

// What stands at `path` when it is no regular file, in the system's words: "Is a directory",
// "Is a named pipe (FIFO)", "Is a character device", "Is a block device", "Is a socket"; empty for
// a regular file and where nothing can be found (the open that follows says why). Only stat()
// looks: nothing is opened, so nothing waits.
std::string NotRegularFile(const std::string& path);

// A file opened to be read, or why it was not.
struct FileToRead {
    int fd = -1; // close-on-exec; the caller closes it
    // Empty when open; else what stands there (as NotRegularFile says it), or the system's words
    // for an open that failed ("No such file or directory").
    std::string why;
    bool notRegular = false; // refused for what it is
    explicit operator bool() const { return fd >= 0; }
};

// Opens `path` to read when it is a regular file. It is looked at before it is opened, opened
// without waiting (so that a named pipe put in its place meanwhile cannot hold the open), and
// looked at again through the open descriptor, which then reads as any other.
FileToRead OpenFileToRead(const std::string& path);

// The same into `file`, which then owns the descriptor (its fileName() is empty: callers name
// the path themselves). `fd` of the result is the file's handle.
FileToRead OpenFileToRead(QFile& file, const std::string& path);

} // namespace platform
