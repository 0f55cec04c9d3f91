// VunDir: the system's one place for questions about paths and files. This
// part holds the temporary folder and temporary names, path normalisation,
// path splitting, file tests and file sizes, and the directory listing by
// wildcard. Paths are POSIX paths; on reading, a backslash counts as a
// second separator, and only "/" is ever written.
#pragma once

#include <cstdio>

#include "base/vunstring.h"

class Interpreter;
class SarrayValue;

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

    // ---- path texts and file tests (a position is a 0-based byte index) ----

    // The working directory, always ending in "/"; null when it cannot be
    // read.
    static VunString current();
    // True when `p` is not empty and begins with "/".
    static bool isAbsolutePath(const VunString& p);
    // `p` when absolute, else current() followed by `p`.
    static VunString makeAbsolutePath(const VunString& p);
    // The position just after the last separator; 0 when there is none.
    static int fileNameStartPosition(const VunString& p);
    // The extension without its dot: scanning from the end, a "." before
    // any separator gives everything after it ("" for a name ending in
    // "."), and `base` receives everything before that dot; otherwise the
    // null string, and `base` receives all of `p`.
    static VunString fileExtension(const VunString& p, VunString* base = nullptr);
    // The file name without its extension. `dir` receives the text before
    // the name, its trailing separator included (null when there is none);
    // `ext` receives the extension with its dot (null when there is none).
    static VunString fileNameSplit(const VunString& p, VunString* dir = nullptr,
                                   VunString* ext = nullptr);
    // True when `stat` succeeds (a file or a directory).
    static bool fileExists(const char* path);
};

// A new string array (no reference held yet) of the names of the entries of
// `dir` that match the wildcard `mask` (`check_wildcard`), in the order the
// system lists them, without "." and "..". The folder opened is `dir` itself
// when it is one character long, else `dir` followed by "/". When it cannot
// be opened, "dir not found" goes through the running interpreter's error
// writer and the answer is null.
SarrayValue* ReadDirectory(const VunString& dir, const VunString& mask, Interpreter* interpreter);
