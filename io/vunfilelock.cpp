// Advisory lock files beside the locked files.
#include "io/vunfilelock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "base/confine.h"
#include "base/exceptions.h"
#include "base/vundir.h"
#include "base/vunstringrep.h"

// Guards files by cooperation: a lock is a hidden file beside the locked one, which binds just
// those processes that look for it. The file on disk shows that a lock exists, while the list held
// here in memory shows which locks are this process's own; the session tests combine the two.
// Locking writes the disk file first and extends the list once the text is complete. Releasing
// everything walks that list.
VunStringVector VunFileLock::LockedFiles;

VunString VunFileLock::lockFileName() const {
    VunString dir;
    const VunString name = VunDir::fileNameWExt(fileName, &dir);
    if (dir.isNull()) return VunStringRep(".%1.lock").arg(name).s();
    // A file directly in "/" has the empty directory part: its lock file
    // lies beside it in "/" too.
    return VunStringRep("%1%2.%3.lock").arg(dir, "/", name).s();
}

bool VunFileLock::isLocked(VunString* content) const {
    const VunString lockName = lockFileName();
    if (!VunDir::fileExists(lockName.cs())) return false;
    if (content != nullptr) {
        // The lock file can vanish or be unreadable after the test above; the lock is still
        // reported then, with a null text.
        try {
            *content = VunString::readBytes(lockName);
        } catch (const VunError&) {
            *content = VunString();
        }
    }
    return true;
}

bool VunFileLock::isLockedInCurrentSession() const { return LockedFiles.find(fileName) >= 0; }

bool VunFileLock::isLockedInOtherSession(VunString* content) const {
    return !isLockedInCurrentSession() && isLocked(content);
}

bool VunFileLock::isReadOnly() const {
    return VunDir::isReadable(fileName.cs()) && !VunDir::isWriteable(fileName.cs());
}

bool VunFileLock::lock() {
    if (isReadOnly()) return false;
    const VunString lockName = lockFileName();
    if (VunDir::fileExists(lockName.cs())) return isLockedInCurrentSession();
    // Exclusive creation: a lock file that another process makes meanwhile,
    // or a link planted at the name, makes this lock fail instead of being
    // taken over.
    const int fd =
        openToWrite(lockName.cs(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
    if (fd < 0) return false;
    const char* user = std::getenv("USERNAME");
    const VunString content = VunStringRep("by '%1' on '%2'")
                                  .arg(VunString(user != nullptr ? user : ""), currentDateTime())
                                  .s();
    // A short write counts as a failure too, and the partial lock file is removed so that it does
    // not block later attempts.
    const bool written =
        ::write(fd, content.cs(), content.length()) == static_cast<ssize_t>(content.length());
    ::close(fd);
    if (!written) {
        ::unlink(lockName.cs());
        return false;
    }
    // The name can still be listed if its lock file was deleted from outside; the test avoids a
    // second entry.
    if (!isLockedInCurrentSession()) LockedFiles.append(fileName);
    return true;
}

bool VunFileLock::unlock(bool forget) {
    const VunString lockName = lockFileName();
    if (!VunDir::fileExists(lockName.cs())) return true;
    ::unlink(lockName.cs());
    if (forget) {
        const int i = LockedFiles.find(fileName);
        if (i >= 0) LockedFiles.remove(i, 1);
    }
    return true;
}

void VunFileLock::unlockAll() {
    // Passing false leaves the list alone, because removing entries would disturb the loop that is
    // walking it.
    for (const VunString& path : LockedFiles) VunFileLock(path).unlock(false);
    LockedFiles.clear();
}
