// Directory listings: one directory with a regular expression or a shell
// wildcard, and paths whose directory components hold wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/vundir.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"

namespace {

// Closes a directory stream when it goes out of scope.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using OwnedDir = std::unique_ptr<DIR, DirCloser>;

// The device and inode of a directory being listed.
struct DirId {
    dev_t dev;
    ino_t ino;
};

// True when `path` names a directory that is already being listed above it
// (a link back up the path): listing it again would never end.
bool isBeingListed(const char* path, const std::vector<DirId>& listing) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    for (const DirId& id : listing)
        if (id.dev == st.st_dev && id.ino == st.st_ino) return true;
    return false;
}

bool listDirectory(const VunString& dir, const VunRegex& re, VunStringVector& out, bool dirsOnly,
                   bool fullPath, bool recursive, std::vector<DirId>& listing) {
    const VunString openName = dir.length() == 1 ? dir : dir + "/";
    OwnedDir d(opendir(openName.cs()));
    if (d == nullptr) return false;
    struct stat self;
    if (::fstat(dirfd(d.get()), &self) == 0) listing.push_back({self.st_dev, self.st_ino});
    const size_t depth = listing.size();
    VunString prefix = dir;
    if (!dir.isEmpty() && dir.last() != '/') prefix += "/";
    while (const dirent* entry = readdir(d.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        const VunString path = prefix + name;
        int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
        const bool matches = re.match(name, from, len, mstart, mlen, err);
        if (matches && (!dirsOnly || VunDir::isDirectory(path)))
            out.append(fullPath ? path : VunString(name));
        if (recursive && name[0] != '.' && VunDir::isDirectory(path) &&
            !isBeingListed(path.cs(), listing)) {
            // The subdirectory's entries follow it in `out`.
            listDirectory(path, re, out, dirsOnly, fullPath, true, listing);
            listing.resize(depth);
        }
    }
    return true;
}

bool hasWildcard(const VunString& component) { return component.find_first_of("*?[") >= 0; }

// The directory that the components of `prefix` name: joined by "/", with
// a leading "/" when `absolute`; an empty relative prefix is ".".
VunString joinedPrefix(const VunStringVector& prefix, bool absolute) {
    VunString dir = prefix.join(absolute ? "/" : "", "/", "");
    return dir.isEmpty() ? VunString(absolute ? "/" : ".") : dir;
}

void expand(const VunStringVector& components, int next, VunStringVector& prefix,
            VunStringVector& dirs, bool absolute) {
    for (; next < components.size(); ++next) {
        const VunString& component = components[next];
        if (!hasWildcard(component)) {
            prefix.append(component);
            continue;
        }
        VunStringVector matches;
        VunDir_rdDir(joinedPrefix(prefix, absolute), component, matches, true, false, false);
        for (const VunString& sub : matches) {
            VunStringVector longer = prefix;
            longer.append(sub);
            expand(components, next + 1, longer, dirs, absolute);
        }
        return;
    }
    dirs.append(joinedPrefix(prefix, absolute));
}

}  // namespace

bool VunDir_rdDir(const VunString& dir, const VunRegex& re, VunStringVector& out, bool dirsOnly,
                  bool fullPath, bool recursive) {
    std::vector<DirId> listing;
    return listDirectory(dir, re, out, dirsOnly, fullPath, recursive, listing);
}

bool VunDir_rdDir(const VunString& dir, const VunString& wildcard, VunStringVector& out,
                  bool dirsOnly, bool fullPath, bool recursive) {
    const VunRegex re(VunRegex::fromWildcard(wildcard.cs(), true), 0);
    return VunDir_rdDir(dir, re, out, dirsOnly, fullPath, recursive);
}

void VunDir_rdDir(const VunStringVector& components, VunStringVector& dirs, bool absolute) {
    VunStringVector prefix;
    expand(components, 0, prefix, dirs, absolute);
}

bool VunDir::rdDir(const VunString& path, const VunRegex& re, VunStringVector& out, bool fullPath,
                   bool dirsOnly, bool recursive) {
    const VunStringVector components = path.split('/', SkipEmptyParts);
    VunStringVector dirs;
    VunDir_rdDir(components, dirs, VunDir::isAbsolutePath(path));
    for (const VunString& dir : dirs) VunDir_rdDir(dir, re, out, dirsOnly, fullPath, recursive);
    return true;
}

bool VunDir::rdDir(const VunString& path, const VunString& wildcard, VunStringVector& out,
                   bool fullPath, bool dirsOnly, bool recursive) {
    const VunRegex re(VunRegex::fromWildcard(wildcard.cs(), true), 0);
    return rdDir(path, re, out, fullPath, dirsOnly, recursive);
}
