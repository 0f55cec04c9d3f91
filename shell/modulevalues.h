// Plug-in modules: shared libraries that add functions, classes and other
// objects to a running shell. A library exports the record
// `InitModuleStruct`; its init routine, called with the shell, registers
// what the module offers. A loaded module is the named object `ModuleValue`
// (type 'u'), which keeps the library open and is written by name and path
// into compiled-code files.
#pragma once

#include "base/collect.h"
#include "values/vunobjectvalue.h"

class IndexedVunObjects;
class VUNShell;
struct VunHooks;

// The record a module library exports under the symbol "InitModuleStruct".
struct InitModuleStruct {
    const char* name;               // the module's name
    bool (*init)(VUNShell* shell);  // registers the module's objects; true on success
};

// The index the next module loaded receives; it counts every module whose
// record was found, also one whose init routine then failed.
extern int cur_module_index;

class ModuleValue : public VunObjectValue {
public:
    // A module not opened yet (flags 13).
    ModuleValue(const char* name, const char* path, IndexedVunObjects* objects);
    // A module over a library a caller has opened already (taken over).
    ModuleValue(const char* name, const char* path, void* library, IndexedVunObjects* objects);
    // Closes the library when one is open.
    ~ModuleValue() override;

    // The module's name.
    VunString asString(const char* format, const char* format2) override;

    // Loads the module: finds its record, takes its name and the next
    // module index, runs its init routine with `Current_Shell`. True on
    // success; false after "error while loading module '%s'\n" (the index
    // is used up) or the messages of `smartOpen`.
    bool readModule();
    // Opens the library when it is not open and returns its record; null
    // after "can not open module '%s'\n" or, for a library without the
    // record (closed again), "cannot find external '%s'\n".
    InitModuleStruct* smartOpen();
    // A loader handle for the completed `name`; null after printing the
    // loader's reason.
    static void* tryOpen(const VunString& name);

    // ---- fields, in order ----
    VunString path;              // the library path the caller gave
    void* library = nullptr;     // null until opened
    int moduleIndex = -1;        // place in the loading order; -1 until loaded
    IndexedVunObjects* objects;  // the table given at construction
};

// The modules of an object table in loading order (limit 10, delta 5);
// owns nothing.
class TModuleList : public TCollection {
public:
    TModuleList();
    // The first module's index minus the second's.
    int Compare(void* key1, void* key2) override;
};

// Installs the module loaders the compiler reaches through base/hooks.h:
// `tryOpenModule` (quiet), `readNativeModule` and `closeModule`.
void installModuleHooks(VunHooks& hooks);
