// VunFileLock: an advisory lock on a file, kept as a small hidden lock file
// beside it (".name.lock") that says who locked it and when. The process
// remembers the files it has locked itself, to tell its own locks from those
// of other sessions and to release them all at once.
#pragma once

#include "base/vunstring.h"
#include "base/vunstringvector.h"

class VunFileLock {
public:
    // A lock on the file `fileName` (not the lock file). Cheap: any number of
    // objects may name the same file.
    explicit VunFileLock(const VunString& fileName) : fileName(fileName) {}

    // The files this process has locked and not yet released, in the order
    // of locking.
    static VunStringVector LockedFiles;

    // The lock file: D + "/." + N + ".lock" for the directory D and name N
    // of the locked file, "." + N + ".lock" for a bare name; a file in "/"
    // locks as "/.N.lock".
    VunString lockFileName() const;
    // True when the lock file exists; `content` then receives its text.
    bool isLocked(VunString* content = nullptr) const;
    // True when this process holds the lock (the file is in LockedFiles).
    bool isLockedInCurrentSession() const;
    // True when another session holds it: locked, but not by this process.
    bool isLockedInOtherSession(VunString* content = nullptr) const;
    // True when the file can be read but not written.
    bool isReadOnly() const;

    // Takes the lock: creates the lock file exclusively (mode 0664 less the
    // umask; never through a symbolic link) holding "by '<USERNAME>' on
    // '<date and time>'". True when this process made it now or already
    // holds it; false for a read-only file and when the lock file exists
    // otherwise or cannot be made, with nothing changed.
    bool lock();
    // Removes the lock file when there is one; with `forget` the file also
    // leaves LockedFiles. Always true.
    bool unlock(bool forget = true);
    // Releases every lock of this process and empties LockedFiles.
    static void unlockAll();

private:
    VunString fileName;
};
