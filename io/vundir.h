// VunDir: the system's one place for questions about paths and files. This
// part holds the temporary folder and temporary names, path normalisation and
// file sizes. Paths are POSIX paths; on reading, a backslash counts as a
// second separator, and only "/" is ever written.
#pragma once

#include <cstdio>

#include "base/vunstring.h"

class VunDir {
public:
    VunDir() = delete;

    // The value of TMPDIR when it is set and not empty, else "/tmp".
    static VunString temporary();

    // `p` with every backslash turned into "/" and every run of "/" collapsed
    // into one; a `p` that begins with "//" keeps that leading "//".
    static VunString standardize(const VunString& p);

    // standardize(p) ending in "/"; "/" for an empty or null `p`.
    static VunString standardizeDir(const VunString& p);

    // Size in bytes of the named file, -1 when it cannot be examined.
    static long fileSize(const char* path);
    // Size of the file open on descriptor `fd`, -1 on failure.
    static long fileSize(int fd);
    // Size of the whole file under stream `f` (its position is not used or
    // changed); `f` must not be null.
    static long fileSize(FILE* f);

    // Creates a new, empty temporary file and returns its name: `dir` (the
    // temporary folder when `dir` is null) as a standardized folder, then
    // `prefix` and six characters that make the name unique. The file is
    // created exclusively with mode 0600, so no other process can take the
    // name between its choice and its use; the caller removes it. The null
    // string when no file could be created. The third argument has no effect.
    static VunString tempFileName(const VunString& prefix, const VunString& dir, bool = false);

    // As tempFileName, leaving the new file open: `*fd` receives its
    // descriptor (read and write), which the caller closes. `*fd` is -1 and
    // the result null when no file could be created.
    static VunString createTempFile(const VunString& prefix, const VunString& dir, int* fd);
};
