// VunDir: the system's one place for questions about paths and files: the
// temporary, home and working folders, path normalisation and splitting,
// file tests, sizes and times, small changes, temporary names, directory
// listings, file comparison (vundir.cpp, vundirlist.cpp) and the table of
// known file formats with the format guesses (vunfileformat.cpp). Paths are
// POSIX paths; on reading, a backslash counts as a second separator, and
// only "/" is ever written.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <ctime>

#include "base/vunstring.h"

class VunRegex;
class VunStringVector;

// The known file formats by number. Codes 2, 38, 40 and 41 have no title
// and are never reported by a guess.
enum VunFileFormat : int {
    FormatUnknown = 0,
    FormatVunLegacyBinary = 1,
    FormatVunLegacyBinary2 = 2,  // reported as 1
    FormatVunIdb = 3,
    FormatVunLegacyObject = 4,
    FormatVunBinary = 5,
    FormatVunDatabase = 6,
    FormatPng = 7,
    FormatMng = 8,
    FormatJng = 9,
    FormatJpeg = 10,
    FormatJpegExif = 11,  // basic code 10
    FormatTiff = 12,
    FormatTiffBigEndian = 13,  // basic code 12
    FormatGif = 14,
    FormatSgiRgb = 15,
    FormatPhotoshop = 16,
    FormatPostScript = 17,
    FormatEps = 18,
    FormatEpsBinary = 19,  // basic code 18
    FormatPdf = 20,
    FormatWmf = 21,
    FormatGzip = 22,
    FormatPkzip = 23,
    Format7zip = 24,
    FormatBzip2 = 25,
    FormatRar = 26,
    FormatMpeg1 = 27,
    FormatAvi = 28,
    FormatQuickTime = 29,
    FormatAsf = 30,
    FormatFlash = 31,
    FormatMatroska = 32,
    FormatMp3 = 33,
    FormatWav = 34,
    FormatSketchUp = 35,
    FormatKml = 36,
    FormatKmz = 37,
    FormatReserved38 = 38,
    Format3dxml = 39,
    FormatReserved40 = 40,
    FormatReserved41 = 41,
    FormatSwissProt = 42,
    FormatGenBank = 43,
    FormatFasta = 44,
    FormatSdf = 45,
    FormatSmiles = 46,
    FormatMmcif = 47,
    FormatCsv = 48,
    FormatCsvWithHeader = 49,
};
constexpr int kFileFormatCount = 50;

// The local date and time in the C library's ctime form without its
// newline: 24 characters such as "Tue Dec 15 18:48:43 2026".
VunString currentDateTime();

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
    // descriptor (read and write, close-on-exec), which the caller closes. `*fd` is -1 and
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
    // The file name with its extension (from fileNameStartPosition(p) on).
    // `dir` receives the text before the last separator: "" when that
    // separator is the first byte, null when `p` has none.
    static VunString fileNameWExt(const VunString& p, VunString* dir = nullptr);
    // The base of fileExtension(p), then "." unless `ext` begins with one,
    // then `ext`.
    static VunString setExtension(const VunString& p, const VunString& ext);
    // `p` when it has an extension (a name ending in "." has one), else `p`,
    // "." unless `ext` begins with one, and `ext`.
    static VunString setExtensionIfNone(const VunString& p, const VunString& ext);
    // True when `p` begins with "http://" or "ftp://".
    static bool isUrl(const VunString& p);

    // ---- standard places ----

    // HOME; null when it is not set. userDataHome() is the same.
    static VunString userHome();
    static VunString userDataHome();
    // userHome() + "/Desktop".
    static VunString desktop();

    // ---- file tests and properties ----

    // True when `stat` succeeds (a file or a directory).
    static bool fileExists(const char* path);
    // True for a regular file.
    static bool isRegular(const char* path);
    // True for a directory; trailing separators are ignored, and a path of
    // separators only is the root, a directory.
    static bool isDirectory(const VunString& path);
    // What `access` grants: reading, writing, both.
    static bool isReadable(const char* path);
    static bool isWriteable(const char* path);
    static bool isReadWrite(const char* path);
    // The last status change and the last modification; 0 when the file
    // cannot be examined.
    static time_t fileCreation(const VunString& path);
    static time_t fileModification(const VunString& path);

    // ---- changes (true on success) ----

    // A new directory, mode 0755; its parent must exist.
    static bool createDirectory(const char* path);
    // Removes the file. `denied`, when given, tells whether a failure was a
    // refusal for lack of permission (false after a success).
    static bool deleteFile(const char* path, bool* denied = nullptr);
    static bool renameFile(const char* from, const char* to);

    // ---- listings ----

    // Lists every directory that `path` names (its directory components
    // may hold wildcards, "/data/*/logs") into `out`: the entries whose
    // names match `re` (a shell wildcard in the second form), as full paths
    // or bare names, directories only with `dirsOnly`, descending into
    // subdirectories with `recursive`. A directory that cannot be opened
    // adds nothing. Always true. Mind the flag order: fullPath first.
    static bool rdDir(const VunString& path, const VunRegex& re, VunStringVector& out,
                      bool fullPath, bool dirsOnly, bool recursive);
    static bool rdDir(const VunString& path, const VunString& wildcard, VunStringVector& out,
                      bool fullPath, bool dirsOnly, bool recursive);

    // ---- comparison ----

    // True when both files hold the same bytes. `error`, when given, tells
    // whether a false answer comes from a file that could not be examined.
    static bool filesEqual(const VunString& a, const VunString& b, bool* error = nullptr);

    // ---- known file formats (codes of VunFileFormat) ----

    // The title and the extension (without dot) of `format`; null for
    // codes without one and numbers outside 0 to 49; the extension of 0 is "".
    static VunString formatTitle(VunFileFormat format);
    static VunString formatExtension(VunFileFormat format);
    // The basic code of a variant: 11 -> 10, 13 -> 12, 19 -> 18; others
    // unchanged.
    static VunFileFormat simpleFormat(VunFileFormat format);
    // The format that the first bytes of a file identify, 0 when none.
    static VunFileFormat guessTypeByFirstBytes(const VunString& bytes);
    // The format of an open file from its first 100 bytes, a PKZIP archive
    // refined by its member names; the stream is left where reading stopped.
    static VunFileFormat guessType(FILE* f);
    // The format of a named file: by contents, then by extension; 0 when
    // the file cannot be opened.
    static VunFileFormat guessType(const VunString& path);
    // The format that an extension alone identifies ("sdf", ".CSV"), 0
    // when none.
    static VunFileFormat guessTypeByExt(const VunString& ext);
};

// Appends to `out` the entries of the one directory `dir` (not "." and
// "..") whose names match `re` (an anchored shell wildcard in the second
// form), as full paths or bare names; with `dirsOnly` only directories;
// with `recursive` each subdirectory whose name does not begin with "."
// follows with its own entries. A directory that is the same as one being
// listed above it on the same path (a link back up) is listed but not
// entered. False only when `dir` cannot be opened.
bool VunDir_rdDir(const VunString& dir, const VunRegex& re, VunStringVector& out, bool dirsOnly,
                  bool fullPath, bool recursive);
bool VunDir_rdDir(const VunString& dir, const VunString& wildcard, VunStringVector& out,
                  bool dirsOnly, bool fullPath, bool recursive);
// Expands path `components` whose names may hold wildcards ("*", "?",
// "[") into the concrete directories they name, appended to `dirs`; with
// `absolute` they begin with "/". An empty relative prefix stands for the
// current directory ".".
void VunDir_rdDir(const VunStringVector& components, VunStringVector& dirs, bool absolute);
