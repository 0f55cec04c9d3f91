// Temporary folder and names, path normalisation, file sizes and the
// directory listing.
#include "io/vundir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "arrays/sarrayvalues.h"
#include "base/debug_env.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"

namespace {

// Answers questions about paths by scanning their text, and about files through POSIX calls. Text
// functions accept a slash or a backslash as separator through isSeparator, while isAbsolutePath
// accepts only a leading slash. Temporary names are built on standardizeDir and end in mkstemp,
// which creates the file at the same moment. Failures come back as -1, false, a null string or a
// null pointer, so callers must test the result.
bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

VunString VunDir::temporary() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? VunString(dir) : VunString("/tmp");
}

VunString VunDir::standardize(const VunString& p) {
    const int n = p.length();
    const char* in = p.cs();
    VunString out = VunString::reserved(n + 1);
    // Adds the extra slash of a leading "//", as the loop keeps just one per run: "//a//b" becomes
    // "//a/b". Two leading backslashes get no such treatment.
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
    // stat follows symbolic links, so the size is that of the target.
    return path != nullptr && ::stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

long VunDir::fileSize(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

long VunDir::fileSize(FILE* f) {
    VUN_CHECK(f);
    // Output still held in the stream's buffer is not counted until it is flushed.
    return fileSize(fileno(f));
}

VunString VunDir::createTempFile(const VunString& prefix, const VunString& dir, int* fd) {
    // The added "/" may double one already there, which standardizing collapses. A null dir means
    // the temporary folder, but an empty one means the root.
    VunString name = standardizeDir((dir.isNull() ? temporary() : dir) + "/");
    name += prefix;
    // mkstemp needs these six characters at the end and overwrites them in place, so name then
    // holds the real file name.
    name += "XXXXXX";
    *fd = ::mkstemp(name.chars());
    return *fd >= 0 ? name : VunString();
}

VunString VunDir::tempFileName(const VunString& prefix, const VunString& dir, bool) {
    int fd = -1;
    VunString name = createTempFile(prefix, dir, &fd);
    // Only the descriptor is closed; the file stays and keeps the name reserved.
    if (fd >= 0) ::close(fd);
    return name;
}

// ---- path texts and file tests ----

VunString VunDir::current() {
    char buffer[4096];
    // Also fails when the path does not fit the buffer with its terminator.
    if (getcwd(buffer, sizeof buffer) == nullptr) return VunString();
    VunString dir(buffer);
    if (dir.isEmpty() || dir[dir.length() - 1] != '/') dir += "/";
    return dir;
}

bool VunDir::isAbsolutePath(const VunString& p) {
    return !p.isEmpty() && p[0] == '/';
}

VunString VunDir::makeAbsolutePath(const VunString& p) {
    return isAbsolutePath(p) ? p : current() + p;
}

int VunDir::fileNameStartPosition(const VunString& p) {
    // In "/usr/a.txt" the name starts at 5. A path ending in a separator gives its length, so its
    // file name is empty.
    for (int i = p.length() - 1; i >= 0; --i)
        if (isSeparator(p[i])) return i + 1;
    return 0;
}

namespace {

// The position of the dot that starts the extension of the name at the end
// of `p`: found scanning back to the first "." or separator; -1 when a
// separator or the start of the text comes first.
int extensionDot(const VunString& p) {
    // "a.tar.gz" gives 5, the last dot, and "a.b/c" gives -1. A name such as ".profile" gives 0
    // and so counts wholly as extension.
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
    // The base keeps its folder: "d/a.txt" gives "d/a" and returns "txt".
    if (base != nullptr) *base = p.mid(0, dot);
    return p.mid(dot + 1);
}

VunString VunDir::fileNameSplit(const VunString& p, VunString* dir, VunString* ext) {
    const int start = fileNameStartPosition(p);
    const int dot = extensionDot(p);
    if (dir != nullptr) *dir = start > 0 ? p.mid(0, start) : VunString();
    if (ext != nullptr) *ext = dot >= 0 ? p.mid(dot) : VunString();
    // A dot is never before start, because extensionDot stops at a separator. "/usr/a.tar.gz" has
    // start 5 and dot 10, giving "a.tar", with "/usr/" in dir and ".gz" in ext.
    return dot >= 0 ? p.mid(start, dot - start) : p.mid(start);
}

bool VunDir::fileExists(const char* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0;
}

SarrayValue* ReadDirectory(const VunString& dir, const VunString& mask, Interpreter*) {
    const VunString path = dir.length() == 1 ? dir : dir + "/";
    // The pointer owns the stream and closes it on every return after a successful open.
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(path.cs()), ::closedir);
    if (stream == nullptr) {
        vun_wrer("dir not found\n");
        return nullptr;
    }
    auto* names = new SarrayValue(0, nullptr);
    StringArray& list = names->elementList();
    while (const dirent* entry = ::readdir(stream.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Inserting at the current size appends, which keeps the system's order.
        if (check_wildcard(name, mask.cs())) list.insertAt(list.size, VunString(name));
    }
    return names;
}
