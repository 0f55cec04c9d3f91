// The process confinement flag and the check of paths written.
#include "base/confine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace {

bool confined = false;
std::string confinedRoot;

// `path` made absolute against the current folder, with empty and "." parts
// dropped and each ".." taking away the part before it. Empty when the
// current folder cannot be read.
std::string resolvedPath(const char* path) {
    std::string full;
    if (path[0] != '/') {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof here) == nullptr) return std::string();
        full = here;
        full += '/';
    }
    full += path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& part : parts) resolved += "/" + part;
    return resolved.empty() ? std::string("/") : resolved;
}

}  // namespace

void confineProcess(const char* root) {
    confined = true;
    confinedRoot = resolvedPath(root != nullptr ? root : "/");
}

bool isConfined() { return confined; }

bool writeAllowed(const char* path) {
    if (!confined) return true;
    if (path == nullptr || path[0] == '\0') return false;
    const std::string resolved = resolvedPath(path);
    return resolved.size() > confinedRoot.size() &&
           resolved.compare(0, confinedRoot.size(), confinedRoot) == 0 &&
           resolved[confinedRoot.size()] == '/';
}

int openToWrite(const char* path, int flags, unsigned mode) {
    if (!writeAllowed(path)) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags, static_cast<mode_t>(mode));
}
