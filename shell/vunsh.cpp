// Construction and destruction of the shell and its prefix list.
#include "shell/vunsh.h"

#include "arrays/sarrayvalues.h"
#include "base/vunbitset.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "values/classvalues.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/objectlisting.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

VUNShell* Current_Shell = nullptr;
int QuitShell = 0;

namespace {

constexpr int kCodeRoom = 100;

// The process's current directory; "" when it cannot be read.
VunString processDirectory() {
    std::unique_ptr<char, decltype(&std::free)> dir(getcwd(nullptr, 0), &std::free);
    return dir != nullptr ? VunString(dir.get()) : VunString("");
}

}  // namespace

VUNShell::VUNShell() : currentDir(processDirectory()), scriptFile("") {
    classes = new ClassValue*[kClassCount]();
    objects = new IndexedVunObjects(this);
    rootFolder = new FolderValue("", objects, objects);
    rootFolder->addRef();
    currentFolder = rootFolder;
    objects->ownerFolder = rootFolder;
    code = new VunCode(kCodeRoom);
    valueStack = new VunStack<Value*>(Interpreter::kValueStackRoom);
    localStack = new VunStack<Value*>(Interpreter::kLocalStackRoom);
    iteratorStack = new VunStack<Value*>(Interpreter::kIteratorStackRoom);
    sources = new Sources;
    interpreter =
        new Interpreter(code, objects, valueStack, localStack, iteratorStack, sources, this);
    Current_Shell = this;
    Current_Interpreter = interpreter;
    QuitShell = 0;
}

VUNShell::~VUNShell() {
    delete sources;
    delete code;
    DestroyingShell = true;
    delete objects;
    // Values left on the stacks hold references; the stacks are the shell's.
    for (VunStack<Value*>* stack : {valueStack, localStack, iteratorStack}) {
        releaseAll(*stack);
        delete stack;
    }
    delete interpreter;
    // The table is gone already; the root folder goes whatever its count.
    rootFolder->table = nullptr;
    delete rootFolder;
    for (int i = kClassCount - 1; i >= 0; --i) {
        if (classes[i] != nullptr) classes[i]->release();
    }
    delete[] classes;
    DestroyingShell = false;
    if (Current_Shell == this) Current_Shell = nullptr;
    if (Current_Interpreter == interpreter) Current_Interpreter = nullptr;
}

bool VUNShell::chDir(const VunString& path) {
    if (path == currentDir) return true;
    if (chdir(path.cs()) != 0) return false;
    currentDir = processDirectory();
    return true;
}

bool VUNShell::addUserPrefix(const char* name, Value* value, const char* text) {
    auto* prefix = new Prefix{name, value, text};
    if (prefixes.Insert(prefix) >= 0) return true;
    delete prefix;
    return false;
}

Prefixes::Prefixes() : TCollection(10, 5) {
    sorted = 1;
}

Prefixes::~Prefixes() {
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    count = 0;
}

void* Prefixes::KeyOf(void* item) {
    return const_cast<char*>(static_cast<Prefix*>(item)->name.cs());
}

int Prefixes::Compare(void* key1, void* key2) {
    return std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

void Prefixes::FreeItem(void* item) {
    delete static_cast<Prefix*>(item);
}

void VUNShell::import_symbols(const StringArray& names, FolderValue* from, FolderValue* to) {
    if (from == to || names.size == 0 || from == nullptr || to == nullptr) return;
    VunBitSet everyType(kClassCount, 1);
    // Hidden objects too: a variable named while compiling has no value yet.
    for (int i = 0; i < names.size; ++i) {
        std::unique_ptr<TCollection> found(
            filter(*from->table, everyType, names.data[i].cs(), nullptr, 0, false, true));
        for (int j = 0; j < found->count; ++j) {
            auto* object = static_cast<VunObjectValue*>(found->items[j]);
            to->table->Insert(new AliasValue(object->name, object->obj_name(true)));
        }
    }
}
