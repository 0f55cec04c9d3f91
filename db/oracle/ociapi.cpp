// Loading the Oracle client library at run time and finding its calls.
#include "db/oracle/ociapi.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace oci {

namespace {

// The loaded library, closed at exit.
struct Library {
    void* handle = nullptr;
    // May be partly filled after a failed search, so api() hands it out only when `complete` is
    // set.
    Api calls{};
    bool tried = false;
    bool complete = false;
    std::string error;

    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
};

// Built on first use and shared by api() and loadError(), so asking for the error before any load
// gives an empty text.
Library& library() {
    static Library lib;
    return lib;
}

// Finds `name` in the library into `slot`; false (with the reason kept)
// when it is missing.
template <class F>
bool find(Library& lib, F& slot, const char* name) {
    // Clears an older loader error, so that the text read after a failed dlsym belongs to this
    // lookup.
    dlerror();
    void* symbol = dlsym(lib.handle, name);
    if (symbol == nullptr) {
        const char* why = dlerror();
        lib.error = why != nullptr ? why : std::string("missing symbol ") + name;
        return false;
    }
    slot = reinterpret_cast<F>(symbol);
    return true;
}

bool findAll(Library& lib) {
    Api& a = lib.calls;
// The member name doubles as the symbol name: OCIBreak expands to find(lib, a.OCIBreak,
// "OCIBreak"), so a member must be spelled exactly as the library exports it.
#define VUN_OCI_FIND(call) find(lib, a.call, #call)
    // The chain stops at the first missing call, whose reason stays in lib.error. A call added to
    // Api must be added here too, or its pointer stays null.
    return VUN_OCI_FIND(OCIInitialize) && VUN_OCI_FIND(OCIEnvInit) &&
           VUN_OCI_FIND(OCIHandleAlloc) && VUN_OCI_FIND(OCIHandleFree) &&
           VUN_OCI_FIND(OCIDescriptorAlloc) && VUN_OCI_FIND(OCIDescriptorFree) &&
           VUN_OCI_FIND(OCIServerAttach) && VUN_OCI_FIND(OCIServerDetach) &&
           VUN_OCI_FIND(OCIAttrSet) && VUN_OCI_FIND(OCIAttrGet) && VUN_OCI_FIND(OCISessionBegin) &&
           VUN_OCI_FIND(OCISessionEnd) && VUN_OCI_FIND(OCIStmtPrepare) &&
           VUN_OCI_FIND(OCIBindByName) && VUN_OCI_FIND(OCIStmtExecute) &&
           VUN_OCI_FIND(OCIParamGet) && VUN_OCI_FIND(OCIDefineByPos) &&
           VUN_OCI_FIND(OCIStmtFetch) && VUN_OCI_FIND(OCIStmtFetch2) && VUN_OCI_FIND(OCIErrorGet) &&
           VUN_OCI_FIND(OCILobGetLength) && VUN_OCI_FIND(OCILobRead) &&
           VUN_OCI_FIND(OCITransStart) && VUN_OCI_FIND(OCITransCommit) &&
           VUN_OCI_FIND(OCITransRollback) && VUN_OCI_FIND(OCIBreak);
#undef VUN_OCI_FIND
}

}  // namespace

const char* clientLibraryName() {
    const char* name = std::getenv("VUN_ORACLE_CLIENT");
    // A variable that is set but empty counts as unset.
    return name != nullptr && *name != '\0' ? name : "libclntsh.so";
}

const Api* api() {
    Library& lib = library();
    if (!lib.tried) {
        lib.tried = true;
        // RTLD_NOW makes unresolved references fail here and not in a later call; RTLD_LOCAL keeps
        // the library's symbols out of the lookups of other libraries.
        lib.handle = dlopen(clientLibraryName(), RTLD_NOW | RTLD_LOCAL);
        if (lib.handle == nullptr) {
            const char* why = dlerror();
            lib.error = why != nullptr ? why : "unknown error";
        } else {
            lib.complete = findAll(lib);
        }
    }
    return lib.complete ? &lib.calls : nullptr;
}

const char* loadError() { return library().error.c_str(); }

}  // namespace oci
