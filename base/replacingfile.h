// ReplacingFile: writes a file that takes the place of the file at a path
// only once it is whole, so a full disk, a size limit or a crash midway
// leaves the old file as it was; and `writeFully`, the checked write every
// file writer uses.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "base/vunstring.h"

// Writes all `n` bytes of `bytes` to `fd`, in as many writes as it takes
// (short writes and interrupted calls are written on); false with errno
// set when a write fails or takes nothing.
[[nodiscard]] bool writeFully(int fd, const void* bytes, size_t n);

// The same at `offset`, through positioned writes.
[[nodiscard]] bool writeFullyAt(int fd, const void* bytes, size_t n, off_t offset);

// How long a lock is waited for before the file is reported as locked.
inline constexpr int kFileLockWaitMilliseconds = 10000;

// Takes an advisory lock on the open file `fd` (exclusive, else shared),
// waiting for another process that holds one up to `waitMilliseconds`;
// false (errno EWOULDBLOCK) when it is still held then, or when the system
// refuses the lock. The lock goes with the last descriptor of that opening.
[[nodiscard]] bool lockWithin(int fd, bool exclusive,
                              int waitMilliseconds = kFileLockWaitMilliseconds);

// Whether `path` still names the file open on `fd` (not removed or replaced
// by a rename since it was opened).
bool stillAtPath(int fd, const char* path);

// The bytes go into a new temporary file in the folder of the target (made
// with O_EXCL, given the mode of the file it replaces), and `commit` flushes
// it to the disk and renames it over the target. When the folder cannot take
// a new file (no write permission there) but the target itself is writable,
// the target is written in place instead: every write is still checked, but
// a failure then leaves a cut file. So is a file of another user (unless the
// writer is the superuser), whose owner a new file could not keep. A target that is a symbolic link
// has the file it points to replaced, unless `followLink` is false: the link itself is then
// replaced and nothing is ever written through it (nor in place).
//
// A file the user may not write (by its permissions) is refused as an open
// would refuse it.
//
// Destroying the object before `commit` removes the temporary file, so the
// target is left untouched on every early way out.
class ReplacingFile {
public:
    // Opens the temporary file for `target`; `mode` is the mode of a file
    // that does not exist yet (the umask applies). `fd()` is -1 when that
    // failed, with the system's error number in `error()`.
    ReplacingFile(const char* target, mode_t mode, bool followLink = true);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The descriptor to write to (read and write), -1 when not open; it
    // belongs to this object.
    int fd() const { return fd_; }
    // The system's error number of the first failure, 0 when none.
    int error() const { return error_; }
    // Whether a failure happened (opening, a write through `write`, or
    // `commit`), or was reported through `fail`.
    bool failed() const { return error_ != 0; }
    // Records a failure of a write the caller made on `fd()` itself, so
    // that `commit` refuses; `error` 0 counts as EIO.
    void fail(int error);

    // `writeFully` on `fd()`; false after recording the failure.
    [[nodiscard]] bool write(const void* bytes, size_t n);

    // Flushes the file to the disk, closes it and renames it over the
    // target (then flushes the folder); false, with the temporary file
    // removed and the target untouched, after any earlier failure or when
    // one of these steps fails.
    [[nodiscard]] bool commit();

    // Removes the temporary file now; the target stays as it was.
    void discard();

private:
    // Opens the target itself, emptied (created with `mode` when missing).
    void openInPlace(mode_t mode);

    VunString target_;      // the file replaced (a link resolved)
    VunString temporary_;   // the file written; empty when writing in place
    int pendingSlot_ = -1;  // its slot among the files a signal removes
    int fd_ = -1;
    int error_ = 0;
    bool inPlace_ = false;
    bool done_ = false;
};
