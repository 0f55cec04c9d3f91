// Completing library names and opening native libraries through one checked
// descriptor.
#include "base/modulelibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/confine.h"
#include "base/descriptorcloser.h"
#include "base/vundir.h"

namespace {

// The highest group number the system hands to its own groups (Debian's
// staff, adm, ... below 1000); ordinary users' groups come after it.
constexpr gid_t kLastSystemGroup = 999;

// Who besides the owner may change a module file or a folder on its way.
enum class Writers { Owner, Group, Others };

// One rule for files and folders: the others' write bit lets anyone change
// it (in a folder, unless the sticky bit keeps them to their own entries);
// the group's write bit lets the group, unless root owns it and the group is
// one of the system's own (Debian's /usr/local/lib: root, group staff).
Writers foreignWriters(const struct stat& status) {
    if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) return Writers::Owner;
    if ((status.st_mode & S_IWOTH) != 0) return Writers::Others;
    if ((status.st_mode & S_IWGRP) == 0) return Writers::Owner;
    return status.st_uid == 0 && status.st_gid <= kLastSystemGroup ? Writers::Owner
                                                                   : Writers::Group;
}

// How one candidate file fared.
enum class Attempt { Loaded, Missing, Refused, Failed };

// The folders the dynamic loader searches for a name without '/', in its
// order (the library path of the environment, the program's run path, the
// system folders), as the loader reports them for the program itself.
std::vector<std::string> loaderFolders() {
    std::vector<std::string> folders;
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self == nullptr) return folders;
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
        std::vector<char> block(size.dls_size);
        auto* info = reinterpret_cast<Dl_serinfo*>(block.data());
        *info = size;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    dlclose(self);
    return folders;
}

// The names of the objects loaded now.
int addLoadedName(dl_phdr_info* info, size_t, void* names) {
    if (info->dlpi_name != nullptr)
        static_cast<std::set<std::string>*>(names)->insert(info->dlpi_name);
    return 0;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Loads the file open on `fd` through its descriptor path. The loader knows
// a loaded object by the name it was loaded under, and a descriptor number
// is used again once closed: a name that a loaded object already bears is
// avoided with a copy of the descriptor under another number.
void* loadDescriptor(int fd, std::string& usedPath) {
    std::set<std::string> loaded;
    dl_iterate_phdr(addLoadedName, &loaded);
    std::vector<int> copies;
    int use = fd;
    while (use >= 0 && loaded.count(descriptorPath(use)) != 0) {
        use = fcntl(fd, F_DUPFD_CLOEXEC, use + 1);
        if (use >= 0) copies.push_back(use);
    }
    void* handle = nullptr;
    usedPath = descriptorPath(use);
    dlerror();
    if (use >= 0) handle = dlopen(usedPath.c_str(), RTLD_LAZY);
    for (int copy : copies) close(copy);
    return handle;
}

// The loader's text with the descriptor path replaced by the file's own.
VunString loaderError(const char* fdPath, const std::string& path) {
    const char* text = dlerror();
    std::string message = text != nullptr ? text : "cannot load shared object";
    const std::string::size_type at = message.find(fdPath);
    if (at != std::string::npos) message.replace(at, std::strlen(fdPath), path);
    return VunString(message.c_str());
}

// The folder on the way to the file open on `fd` that someone besides its
// owner may write (`foreignWriters`), from the file's own folder up to "/",
// with who that is in `writers`; empty when there is none. Whoever may write
// such a folder may put a file of their own in the module's place, or rename
// the folders below it. A folder that cannot be seen is taken as unsafe.
std::string foreignFolder(int fd, const std::string& path, Writers& writers) {
    writers = Writers::Others;
    char resolved[PATH_MAX];
    const std::string link = descriptorPath(fd);
    const ssize_t length = readlink(link.c_str(), resolved, sizeof resolved - 1);
    std::string file;
    if (length > 0 && resolved[0] == '/') {
        file.assign(resolved, static_cast<size_t>(length));
    } else if (realpath(path.c_str(), resolved) != nullptr) {
        file = resolved;
    } else {
        return path;
    }
    std::string folder = file;
    for (;;) {
        const std::string::size_type slash = folder.find_last_of('/');
        if (slash == std::string::npos) return std::string();
        folder.erase(slash == 0 ? 1 : slash);
        struct stat status;
        if (stat(folder.c_str(), &status) != 0) return folder;
        writers = foreignWriters(status);
        if (writers != Writers::Owner) return folder;
        if (folder == "/") return std::string();
    }
}

// Opens `path`, checks who owns it and who may write it and the folders
// above it, and loads it through the open descriptor.
Attempt loadFile(const std::string& path, void*& handle, VunString& error) {
    handle = nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = VunString::printf("%s: cannot open shared object file: %s", path.c_str(),
                                  std::strerror(code));
        return code == ENOENT || code == ENOTDIR ? Attempt::Missing : Attempt::Failed;
    }
    const DescriptorCloser closer(fd);
    struct stat status;
    if (fstat(fd, &status) != 0) {
        error = VunString::printf("%s: %s", path.c_str(), std::strerror(errno));
        return Attempt::Failed;
    }
    if (foreignWriters(status) != Writers::Owner) {
        error = VunString::printf(
            "module file '%s' is not safe to load: writable by group or others", path.c_str());
        return Attempt::Refused;
    }
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        error = VunString::printf("module file '%s' is not safe to load: owned by another user",
                                  path.c_str());
        return Attempt::Refused;
    }
    Writers writers = Writers::Owner;
    const std::string folder = foreignFolder(fd, path, writers);
    if (!folder.empty()) {
        error = VunString::printf(
            "module file '%s' is not safe to load: folder '%s' is writable by %s", path.c_str(),
            folder.c_str(), writers == Writers::Group ? "its group" : "others");
        return Attempt::Refused;
    }
    std::string fdPath;
    handle = loadDescriptor(fd, fdPath);
    if (handle != nullptr) return Attempt::Loaded;
    error = loaderError(fdPath.c_str(), path);
    return Attempt::Failed;
}

// Seeks the bare `name` in the loader's folders; the first file found is
// the one tried.
Attempt searchAndLoad(const std::string& name, void*& handle, VunString& error) {
    for (const std::string& folder : loaderFolders()) {
        const Attempt attempt = loadFile(folder + "/" + name, handle, error);
        if (attempt != Attempt::Missing) return attempt;
    }
    handle = nullptr;
    error = VunString::printf("%s: cannot open shared object file: No such file or directory",
                              name.c_str());
    return Attempt::Missing;
}

}  // namespace

void checkModuleName(VunString& name) {
    const char* text = name.cs() != nullptr ? name.cs() : "";
    const char* slash = std::strrchr(text, '/');
    const char* base = slash != nullptr ? slash + 1 : text;
    const bool hasDot = std::strchr(base, '.') != nullptr;
    if (!hasDot) name += ".so";
    if (slash == nullptr && VunDir::fileExists(name.cs())) name = VunString("./") + name;
}

void* openModuleLibrary(const VunString& name, VunString& error) {
    if (isConfined()) {
        error = VunString::printf("module '%s' is not loaded: modules are refused in this process",
                                  name.cs() != nullptr ? name.cs() : "");
        return nullptr;
    }
    VunString completed = name;
    checkModuleName(completed);
    const std::string path = completed.cs() != nullptr ? completed.cs() : "";
    void* handle = nullptr;
    if (path.find('/') != std::string::npos) {
        loadFile(path, handle, error);
        return handle;
    }
    const Attempt plain = searchAndLoad(path, handle, error);
    // A refused file is not passed over for another of a similar name.
    if (plain == Attempt::Loaded || plain == Attempt::Refused) return handle;
    searchAndLoad("lib" + path, handle, error);
    return handle;
}

void closeModuleLibrary(void* handle) {
    if (handle != nullptr) dlclose(handle);
}

void* moduleSymbol(void* handle, const char* symbol) {
    return handle != nullptr ? dlsym(handle, symbol) : nullptr;
}
