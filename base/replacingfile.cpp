// The checked writes and the file that replaces another only when whole.
#include "base/replacingfile.h"

#include "base/confine.h"
#include "base/vunsignal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool writeFully(int fd, const void* bytes, size_t n) {
    const auto* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t put = ::write(fd, from, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that takes nothing is a full device without a number.
            if (put == 0) errno = ENOSPC;
            return false;
        }
        from += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool writeFullyAt(int fd, const void* bytes, size_t n, off_t offset) {
    const auto* from = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, from, n, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        from += put;
        offset += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

bool lockWithin(int fd, bool exclusive, int waitMilliseconds) {
    const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // Polled rather than blocked on, so that the wait has an end and a
    // signal needs no handler of its own to end it.
    constexpr int kStepMilliseconds = 10;
    for (int waited = 0;; waited += kStepMilliseconds) {
        if (::flock(fd, operation) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= waitMilliseconds) {
            errno = EWOULDBLOCK;
            return false;
        }
        ::usleep(kStepMilliseconds * 1000);
    }
}

bool stillAtPath(int fd, const char* path) {
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

namespace {

// The folder part of `path` ("." when it has none).
VunString folderOf(const VunString& path) {
    const char* text = path.cs();
    const char* slash = std::strrchr(text, '/');
    if (slash == nullptr) return VunString(".");
    if (slash == text) return VunString("/");
    return VunString(text, static_cast<int>(slash - text));
}

// The last part of `path`, at most 100 bytes of it: the temporary file is
// named after it, so that one left by a crash says what it was for.
VunString baseOf(const VunString& path) {
    const char* text = path.cs();
    const char* slash = std::strrchr(text, '/');
    const char* base = slash != nullptr ? slash + 1 : text;
    const size_t length = std::strlen(base);
    return VunString(base, static_cast<int>(length < 100 ? length : 100));
}

mode_t currentUmask() {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Flushes the folder `folder`, so that a rename in it survives a crash; a
// folder that cannot be flushed (some file systems refuse) is no failure.
void flushFolder(const VunString& folder) {
    const int fd = ::open(folder.cs(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const int synced = ::fsync(fd);
    ::close(fd);
}

}  // namespace

ReplacingFile::ReplacingFile(const char* target, mode_t mode, bool followLink) : target_(target) {
    // A confined process writes only inside its folder.
    if (!writeAllowed(target)) {
        error_ = EACCES;
        return;
    }
    struct stat old;
    const bool exists = (followLink ? ::stat(target, &old) : ::lstat(target, &old)) == 0;
    // A device or a pipe is written, never replaced by a plain file.
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
        inPlace_ = true;
        fd_ = ::open(target, O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) error_ = errno;
        return;
    }
    // A file the user may not write is not replaced either: its protection
    // holds as it would against writing it in place.
    if (exists && S_ISREG(old.st_mode) && ::access(target, W_OK) != 0) {
        error_ = errno;
        return;
    }
    // Another user's file cannot be given back to them once replaced (nor
    // replaced at all in a sticky folder): it is written in place.
    if (followLink && exists && S_ISREG(old.st_mode) && old.st_uid != ::geteuid() &&
        ::geteuid() != 0) {
        openInPlace(mode);
        return;
    }
    struct stat link;
    if (followLink && exists && ::lstat(target, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(target, nullptr);
        if (resolved != nullptr) {
            target_ = VunString(resolved);
            std::free(resolved);
        }
    }
    const VunString folder = folderOf(target_);
    VunString pattern = folder;
    pattern += "/.";
    pattern += baseOf(target_);
    pattern += ".XXXXXX";
    // mkostemp creates the file with O_EXCL and mode 0600.
    fd_ = ::mkostemp(pattern.chars(), O_CLOEXEC);
    if (fd_ >= 0) {
        temporary_ = pattern;
        pendingSlot_ = registerPendingFile(temporary_.cs());
        const bool keepsMode = exists && S_ISREG(old.st_mode);
        const mode_t wanted = keepsMode ? (old.st_mode & 07777) : (mode & ~currentUmask() & 07777);
        // The superuser gives the file back to its owner; anyone else owns
        // the file already and keeps its group where they may.
        if (keepsMode && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
            [[maybe_unused]] const int owned = ::fchown(fd_, old.st_uid, old.st_gid);
        }
        if (::fchmod(fd_, wanted) != 0) error_ = errno;
        return;
    }
    const int made = errno;
    // A folder closed to new files: the target itself may still be writable.
    if (followLink && (made == EACCES || made == EPERM)) {
        openInPlace(mode);
        return;
    }
    error_ = made;
}

void ReplacingFile::openInPlace(mode_t mode) {
    inPlace_ = true;
    fd_ = ::open(target_.cs(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd_ < 0) error_ = errno;
}

ReplacingFile::~ReplacingFile() {
    if (!done_) discard();
}

void ReplacingFile::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool ReplacingFile::write(const void* bytes, size_t n) {
    if (fd_ < 0) {
        fail(EBADF);
        return false;
    }
    if (writeFully(fd_, bytes, n)) return true;
    fail(errno);
    return false;
}

bool ReplacingFile::commit() {
    if (done_) return !failed();
    if (fd_ < 0 && error_ == 0) error_ = EBADF;
    struct stat info;
    const bool regular = fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    // Only a plain file is flushed to the disk: devices and pipes refuse it.
    if (!failed() && regular && ::fsync(fd_) != 0) fail(errno);
    if (fd_ >= 0 && ::close(fd_) != 0) fail(errno);
    fd_ = -1;
    if (!failed() && !inPlace_ && std::rename(temporary_.cs(), target_.cs()) != 0) fail(errno);
    if (failed()) {
        discard();
        return false;
    }
    forgetPendingFile(pendingSlot_);
    pendingSlot_ = -1;
    done_ = true;
    if (!inPlace_) flushFolder(folderOf(target_));
    return true;
}

void ReplacingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty() && !done_) ::unlink(temporary_.cs());
    forgetPendingFile(pendingSlot_);
    pendingSlot_ = -1;
    done_ = true;
}
