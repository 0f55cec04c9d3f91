// Temporary folder and names, path normalisation and file sizes.
#include "io/vundir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/debug_env.h"

namespace {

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
    return fileSize(fileno(f));
}

VunString VunDir::createTempFile(const VunString& prefix, const VunString& dir, int* fd) {
    VunString name = standardizeDir((dir.isNull() ? temporary() : dir) + "/");
    name += prefix;
    name += "XXXXXX";
    *fd = ::mkstemp(name.chars());
    return *fd >= 0 ? name : VunString();
}

VunString VunDir::tempFileName(const VunString& prefix, const VunString& dir, bool) {
    int fd = -1;
    VunString name = createTempFile(prefix, dir, &fd);
    if (fd >= 0) ::close(fd);
    return name;
}
