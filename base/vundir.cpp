// Standard places, path texts, file tests, sizes and times, small changes,
// temporary names and file comparison.
#include "base/vundir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/confine.h"
#include "base/debug_env.h"

namespace {

// Path texts are taken apart by scanning back from their end for a separator or a dot, and files
// are examined or changed through thin layers over POSIX calls. Nothing is kept between calls, and
// failure comes back as a value: false, -1, 0 or a null string. Functions that create, rename or
// remove something ask writeAllowed before the system call; createDirectory, deleteFile and
// renameFile report its refusal as EACCES in errno.
bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

VunString VunDir::temporary() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, since standardizeDir would turn an empty folder name into
    // the root.
    return dir != nullptr && *dir != '\0' ? VunString(dir) : VunString("/tmp");
}

VunString VunDir::standardize(const VunString& p) {
    const int n = p.length();
    const char* in = p.cs();
    VunString out = VunString::reserved(n + 1);
    // The loop keeps one separator of a run, so the second leading slash is added here: "//a\b//c"
    // gives "//a/b/c". The result still fits in n bytes, because the loop drops the slash at index
    // 1. Leading backslashes get no such treatment.
    if (n >= 2 && in[0] == '/' && in[1] == '/') out.qAdd('/');
    for (int i = 0; i < n; ++i) {
        if (!isSeparator(in[i])) {
            out.qAdd(in[i]);
        } else if (i == 0 || !isSeparator(in[i - 1])) {
            out.qAdd('/');  // the first separator of a run
        }
    }
    out.qTerminate();
    return out;
}

VunString VunDir::standardizeDir(const VunString& p) {
    if (p.isEmpty()) return VunString("/");
    VunString dir = standardize(p);
    if (dir.isEmpty() || dir.last() != '/') dir.append('/');
    return dir;
}

long VunDir::fileSize(const char* path) {
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

long VunDir::fileSize(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

long VunDir::fileSize(FILE* f) {
    VUN_CHECK(f);
    // fstat sees only what has reached the descriptor, so bytes still waiting in the buffer of a
    // stream being written are not counted.
    return fileSize(fileno(f));
}

VunString VunDir::createTempFile(const VunString& prefix, const VunString& dir, int* fd) {
    VunString name = standardizeDir((dir.isNull() ? temporary() : dir) + "/");
    name += prefix;
    // mkostemp needs these six characters at the very end and overwrites them in place, so nothing
    // may be appended after them and `name` then holds the final name.
    name += "XXXXXX";
    // Close-on-exec: commands started through the system shell do not
    // inherit the file. A confined process creates files only inside its
    // folder.
    *fd = writeAllowed(name.cs()) ? ::mkostemp(name.chars(), O_CLOEXEC) : -1;
    return *fd >= 0 ? name : VunString();
}

VunString VunDir::tempFileName(const VunString& prefix, const VunString& dir, bool) {
    int fd = -1;
    VunString name = createTempFile(prefix, dir, &fd);
    // Only the descriptor is given up; the empty file stays on disk and keeps the name taken.
    if (fd >= 0) ::close(fd);
    return name;
}

// ---- path texts and file tests ----

VunString VunDir::current() {
    char buffer[4096];
    // A working directory that does not fit in the buffer with its terminator makes getcwd fail,
    // which gives the null string too.
    if (getcwd(buffer, sizeof buffer) == nullptr) return VunString();
    VunString dir(buffer);
    // The root already ends in "/" and must not become "//"; "/home" becomes "/home/".
    if (dir.isEmpty() || dir[dir.length() - 1] != '/') dir += "/";
    return dir;
}

bool VunDir::isAbsolutePath(const VunString& p) { return !p.isEmpty() && p[0] == '/'; }

VunString VunDir::makeAbsolutePath(const VunString& p) {
    return isAbsolutePath(p) ? p : current() + p;
}

int VunDir::fileNameStartPosition(const VunString& p) {
    // For "/a/b.txt" the last separator is at 2 and the result is 3. A path ending in a separator
    // gives its own length, so the name is empty.
    for (int i = p.length() - 1; i >= 0; --i)
        if (isSeparator(p[i])) return i + 1;
    return 0;
}

namespace {

// The position of the dot that starts the extension of the name at the end
// of `p`: found scanning back to the first "." or separator; -1 when a
// separator or the start of the text comes first.
int extensionDot(const VunString& p) {
    // Stopping at a separator keeps a dot in a folder name from counting: "a.b/c" gives -1, while
    // "x.tar.gz" gives 5, the last dot.
    for (int i = p.length() - 1; i >= 0; --i) {
        if (p[i] == '.') return i;
        if (isSeparator(p[i])) return -1;
    }
    return -1;
}

}  // namespace

VunString VunDir::fileExtension(const VunString& p, VunString* base) {
    const int dot = extensionDot(p);
    if (dot < 0) {
        if (base != nullptr) *base = p;
        return VunString();
    }
    // `p` is read again after this assignment, so `base` must not point to `p` itself.
    if (base != nullptr) *base = p.mid(0, dot);
    return p.mid(dot + 1);
}

VunString VunDir::fileNameSplit(const VunString& p, VunString* dir, VunString* ext) {
    const int start = fileNameStartPosition(p);
    const int dot = extensionDot(p);
    if (dir != nullptr) *dir = start > 0 ? p.mid(0, start) : VunString();
    if (ext != nullptr) *ext = dot >= 0 ? p.mid(dot) : VunString();
    // A dot that was found lies at or after `start`, because both scans stop at the same
    // separator, so the length is never negative. "/a/b.txt" has start 3 and dot 4 and gives "b";
    // ".txt" gives an empty name.
    return dot >= 0 ? p.mid(start, dot - start) : p.mid(start);
}

bool VunDir::fileExists(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0;
}

VunString VunDir::fileNameWExt(const VunString& p, VunString* dir) {
    const int start = fileNameStartPosition(p);
    // Unlike fileNameSplit, this drops the separator: "/a/b.txt" gives "/a".
    if (dir != nullptr) *dir = start > 0 ? p.mid(0, start - 1) : VunString();
    return p.mid(start);
}

namespace {

// `text`, then "." unless `ext` begins with one, then `ext`.
VunString withExtension(const VunString& text, const VunString& ext) {
    VunString out = text;
    // An empty `ext` still adds the dot, so setExtension("a.txt", "") gives "a.".
    if (ext.isEmpty() || ext[0] != '.') out += ".";
    out += ext;
    return out;
}

}  // namespace

VunString VunDir::setExtension(const VunString& p, const VunString& ext) {
    VunString base;
    fileExtension(p, &base);
    return withExtension(base, ext);
}

VunString VunDir::setExtensionIfNone(const VunString& p, const VunString& ext) {
    // The test is for null, not empty, so that "name." counts as having an extension and stays
    // unchanged.
    return fileExtension(p).isNull() ? withExtension(p, ext) : p;
}

bool VunDir::isUrl(const VunString& p) {
    // The numbers are the lengths of the literals and must change with them.
    return p.startsWith(7, "http://") || p.startsWith(6, "ftp://");
}

// ---- standard places ----

VunString VunDir::userHome() { return VunString(std::getenv("HOME")); }

VunString VunDir::userDataHome() { return userHome(); }

VunString VunDir::desktop() { return userHome() + "/" + "Desktop"; }

VunString currentDateTime() {
    const time_t now = std::time(nullptr);
    // ctime_r needs at least 26 bytes: 24 characters, the newline and the terminator. The trailing
    // trim below removes the newline.
    char buffer[64];
    if (ctime_r(&now, buffer) == nullptr) return VunString("");
    VunString text(buffer);
    text.trimLeadingSpaces();
    text.trimTrailingSpaces();
    return text;
}

// ---- file tests and properties ----

namespace {

// stat of a path given as C text; false for a null path.
bool statOf(const char* path, struct stat& st) { return path != nullptr && ::stat(path, &st) == 0; }

}  // namespace

bool VunDir::isRegular(const char* path) {
    struct stat st;
    return statOf(path, st) && S_ISREG(st.st_mode);
}

bool VunDir::isDirectory(const VunString& path) {
    // Counts back over trailing separators: "/data//" goes from 7 to 5 and is tested as "/data".
    // An empty path stays empty and is no directory.
    int n = path.length();
    while (n > 0 && isSeparator(path[n - 1])) --n;
    // A path of separators only names the root.
    const VunString dir = n == 0 && !path.isEmpty() ? VunString("/") : path.mid(0, n);
    struct stat st;
    return statOf(dir.cs(), st) && S_ISDIR(st.st_mode);
}

bool VunDir::isReadable(const char* path) { return path != nullptr && ::access(path, R_OK) == 0; }

bool VunDir::isWriteable(const char* path) { return path != nullptr && ::access(path, W_OK) == 0; }

bool VunDir::isReadWrite(const char* path) {
    // One call asks for both rights and succeeds only if both are granted. Like the two tests
    // above, access judges by the real user and group, not the effective ones.
    return path != nullptr && ::access(path, R_OK | W_OK) == 0;
}

time_t VunDir::fileCreation(const VunString& path) {
    struct stat st;
    return statOf(path.cs(), st) ? st.st_ctime : 0;
}

time_t VunDir::fileModification(const VunString& path) {
    struct stat st;
    return statOf(path.cs(), st) ? st.st_mtime : 0;
}

// ---- changes ----

// A confined process changes nothing outside its folder (EACCES).
bool VunDir::createDirectory(const char* path) {
    if (path == nullptr) return false;
    if (!writeAllowed(path)) {
        errno = EACCES;
        return false;
    }
    return ::mkdir(path, 0755) == 0;
}

bool VunDir::deleteFile(const char* path, bool* denied) {
    bool removed = false;
    if (path != nullptr && !writeAllowed(path))
        errno = EACCES;
    else
        removed = path != nullptr && ::unlink(path) == 0;
    // errno is consulted only after a failed attempt on a real path, since otherwise it may hold
    // an older error. Both a writeAllowed refusal and an EACCES from unlink count as denied; other
    // errors do not.
    if (denied != nullptr) *denied = !removed && path != nullptr && errno == EACCES;
    return removed;
}

bool VunDir::renameFile(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return false;
    // Both names are checked because a rename removes one and creates or replaces the other.
    if (!writeAllowed(from) || !writeAllowed(to)) {
        errno = EACCES;
        return false;
    }
    return std::rename(from, to) == 0;
}

// ---- comparison ----

namespace {

// Closes a stdio stream when it goes out of scope.
struct StreamCloser {
    // unique_ptr calls this only for a non-null stream, so a failed fopen needs no care here.
    void operator()(FILE* f) const { std::fclose(f); }
};
using OwnedStream = std::unique_ptr<FILE, StreamCloser>;

}  // namespace

bool VunDir::filesEqual(const VunString& a, const VunString& b, bool* error) {
    bool ignored = false;
    bool& err = error != nullptr ? *error : ignored;
    const long sizeA = fileSize(a.cs());
    const long sizeB = fileSize(b.cs());
    err = sizeA < 0 || sizeB < 0;
    // Different sizes settle the answer without opening either file, and `err` is then false.
    if (err || sizeA != sizeB) return false;
    OwnedStream fa(std::fopen(a.cs(), "rb"));
    OwnedStream fb(std::fopen(b.cs(), "rb"));
    err = fa == nullptr || fb == nullptr;
    if (err) return false;
    constexpr size_t kChunk = 262144;
    std::unique_ptr<char[]> bufA(new char[kChunk]);
    std::unique_ptr<char[]> bufB(new char[kChunk]);
    for (;;) {
        const size_t na = std::fread(bufA.get(), 1, kChunk, fa.get());
        const size_t nb = std::fread(bufB.get(), 1, kChunk, fb.get());
        if (na != nb || std::memcmp(bufA.get(), bufB.get(), na) != 0) {
            err = false;
            return false;
        }
        // Files of 600000 bytes end on a third read of 75712. When the size is a multiple of the
        // chunk, a last read of 0 bytes ends the loop.
        if (na < kChunk) break;  // the end of both files, or a read error
    }
    // fread returns a short count for the end of a file and for an error alike; only ferror tells
    // them apart.
    err = std::ferror(fa.get()) != 0 || std::ferror(fb.get()) != 0;
    return !err;
}
