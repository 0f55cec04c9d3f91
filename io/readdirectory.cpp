// The wildcard listing of one folder as a string array.
#include "io/readdirectory.h"

#include <dirent.h>

#include <cstring>
#include <memory>

#include "arrays/sarrayvalues.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "base/vunstring.h"

// Walks a directory stream once, filters each entry name through the wildcard and gathers the
// matches in a new string array.
SarrayValue* ReadDirectory(const VunString& dir, const VunString& mask, Interpreter*) {
    const VunString path = dir.length() == 1 ? dir : dir + "/";
    // The smart pointer closes the stream on every return after a successful open; a null stream
    // is never passed to closedir.
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(path.cs()), ::closedir);
    if (stream == nullptr) {
        vun_wrer("dir not found\n");
        return nullptr;
    }
    auto* names = new SarrayValue(0, nullptr);
    // A reference to the array's own list, so the insertions below fill the returned value
    // directly.
    StringArray& list = names->elementList();
    while (const dirent* entry = ::readdir(stream.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (check_wildcard(name, mask.cs())) list.insertAt(list.size, VunString(name));
    }
    return names;
}
