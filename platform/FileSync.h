#pragma once
// Sending a large file to disk while it is still being written, so that the sync at the end of a
// safe save (SafeSave) waits only for what is left.

#include <cstdint>

namespace platform {

// Asks the system to start writing `length` bytes from `offset` of the open file `fd` to disk and
// returns at once. Does nothing where the system has no such request.
void StartWriteback(int fd, std::int64_t offset, std::int64_t length);

} // namespace platform
