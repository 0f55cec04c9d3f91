// Loading plug-in modules: opening the library, finding its record and
// running its init routine; the list of modules in loading order; the
// loaders the compiler's "read module" reaches through the hooks.
#include "shell/modulevalues.h"

#include "base/hooks.h"
#include "base/modulelibrary.h"
#include "base/vunmessages.h"
#include "shell/vunsh.h"

// Turns a shared library into a module object of the shell. readModule drives the work: smartOpen
// supplies the library's record, opening the path through tryOpen if no handle was given, and then
// the record's init routine runs against Current_Shell, which must be set by then. The counter
// below numbers the modules, and TModuleList sorts by that number.
int cur_module_index = 0;

namespace {

constexpr const char* kRecordSymbol = "InitModuleStruct";

}  // namespace

ModuleValue::ModuleValue(const char* name, const char* path, IndexedVunObjects* objects)
    : ModuleValue(name, path, nullptr, objects) {}

ModuleValue::ModuleValue(const char* name, const char* path, void* library,
                         IndexedVunObjects* objects)
    : VunObjectValue(name, VTModule), path(path), library(library), objects(objects) {}

ModuleValue::~ModuleValue() {
    closeModuleLibrary(library);
    library = nullptr;
}

VunString ModuleValue::asString(const char*, const char*) { return name; }

void* ModuleValue::tryOpen(const VunString& name) {
    VunString reason;
    void* handle = openModuleLibrary(name, reason);
    if (handle == nullptr) vun_wrer("%s\n", reason.cs());
    return handle;
}

InitModuleStruct* ModuleValue::smartOpen() {
    if (library == nullptr) {
        library = tryOpen(path);
        if (library == nullptr) {
            vun_wrer("can not open module '%s'\n", path.cs());
            return nullptr;
        }
    }
    // The record lies inside the library, so the pointer is good only while the library stays
    // open.
    auto* record = static_cast<InitModuleStruct*>(moduleSymbol(library, kRecordSymbol));
    if (record == nullptr) {
        closeModuleLibrary(library);
        library = nullptr;
        vun_wrer("cannot find external '%s'\n", kRecordSymbol);
    }
    return record;
}

bool ModuleValue::readModule() {
    InitModuleStruct* record = smartOpen();
    if (record == nullptr) return false;
    name = VunString(record->name != nullptr ? record->name : "");
    // The number is taken before init runs: if the first module fails in init it has used 0, and
    // the next gets 1.
    moduleIndex = cur_module_index++;
    // A record without an init routine counts as a failed load.
    if (record->init != nullptr && record->init(Current_Shell)) return true;
    // What the init routine registered before it failed may point into the
    // library, so it stays open for the session.
    library = nullptr;
    return vun_wrer("error while loading module '%s'\n", name.cs());
}

TModuleList::TModuleList() : TCollection(10, 5) {
    sorted = 1;
    // Modules not yet loaded share index -1, so equal keys must be accepted.
    duplicates = 1;
}

int TModuleList::Compare(void* key1, void* key2) {
    // Indexes 2 and 5 give -3, placing the earlier load first.
    return static_cast<ModuleValue*>(key1)->moduleIndex -
           static_cast<ModuleValue*>(key2)->moduleIndex;
}

void installModuleHooks(VunHooks& hooks) {
    hooks.tryOpenModule = [](const char* name) -> void* {
        VunString reason;
        return openModuleLibrary(VunString(name), reason);
    };
    hooks.readNativeModule = [](const char* file, void* handle, void* table) -> void* {
        auto* module = new ModuleValue("", file, handle, static_cast<IndexedVunObjects*>(table));
        if (module->readModule()) return module;
        // On failure the handle is already closed (no record) or deliberately left open (init
        // failed), so the caller must not close it.
        module->addRef();
        module->release();
        return nullptr;
    };
    hooks.closeModule = closeModuleLibrary;
}
