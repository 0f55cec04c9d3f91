// Construction and destruction of the shell and its prefix list.
#include "shell/vunsh.h"

#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "values/classvalues.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/objectlisting.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"

#include <unistd.h>

#include <algorithm>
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
    classes = new ClassValue*[kClassCount];
    InitClasses();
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
    DoneClasses();
    delete[] classes;
    DestroyingShell = false;
    if (Current_Shell == this) Current_Shell = nullptr;
    if (Current_Interpreter == interpreter) Current_Interpreter = nullptr;
}

void VUNShell::InitClasses() {
    std::fill(classes, classes + kClassCount, nullptr);
}

void VUNShell::DoneClasses() {
    for (int i = kClassCount - 1; i >= 0; --i) {
        ClassValue* cls = classes[i];
        if (cls == nullptr) continue;
        const bool last = cls->refCount() <= 1;
        cls->release();
        if (last) classes[i] = nullptr;
    }
}

ClassValue* VUNShell::getClassByName(const char* name) const {
    for (int i = 0; i < kClassCount; ++i) {
        ClassValue* cls = classes[i];
        if (cls == nullptr) continue;
        const bool match = name != nullptr
                               ? !cls->name.isNull() && std::strcmp(cls->name.cs(), name) == 0
                               : cls->name.isNull();
        if (match) return cls;
    }
    return nullptr;
}

ClassValue* VUNShell::getClassByShortName(const char* shortName) const {
    for (int i = 0; i < kClassCount; ++i) {
        ClassValue* cls = classes[i];
        if (cls != nullptr && std::strcmp(cls->shortName, shortName) == 0) return cls;
    }
    return nullptr;
}

const char* VUNShell::getClassFormat(VType type) const {
    if (type < 0 || type >= kClassCount || classes[type] == nullptr) return nullptr;
    Value* options = classes[type]->options;
    if (options == nullptr) return nullptr;
    ValueRef format = ValueRef::adopt(options->at("format"));
    // The collection keeps its own reference, so the text outlives `format`.
    if (!format || format->type() != VTString) return nullptr;
    // cs() gives "" for the null string.
    return static_cast<StringValue*>(format.get())->text().cs();
}

void installShellClassHooks(VunHooks& hooks) {
    hooks.shellClassTable = []() -> void** {
        return Current_Shell != nullptr ? reinterpret_cast<void**>(Current_Shell->classes) : nullptr;
    };
    hooks.classByShortName = [](const char* name) -> void* {
        return Current_Shell != nullptr ? Current_Shell->getClassByShortName(name) : nullptr;
    };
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

Value*& VUNShell::catalogueRef(ShellRef which) {
    switch (which) {
    case ShellRef::DelimiterVar: return delimiterVar;
    case ShellRef::PromptVar: return promptVar;
    case ShellRef::ErrorFormatVar: return errorFormatVar;
    case ShellRef::ErrorActionVar: return errorActionVar;
    case ShellRef::VarStringLengthVar: return varStringLengthVar;
    case ShellRef::ErrorMessageVar: return errorMessageVar;
    case ShellRef::EditorVar: return editorVar;
    case ShellRef::TranslateStringVar: return translateStringVar;
    case ShellRef::RandomSeedVar: return randomSeedVar;
    case ShellRef::BrowserVar: return browserVar;
    case ShellRef::SelectionMethod: return selectionMethod;
    case ShellRef::DeleteCommand: return deleteCommand;
    case ShellRef::QuitCommand: return quitCommand;
    case ShellRef::ReadCommand: return readCommand;
    case ShellRef::UnixCommand: return unixCommand;
    case ShellRef::MkdirCommand: return mkdirCommand;
    case ShellRef::SetCommand: return setCommand;
    case ShellRef::HelpCommand: return helpCommand;
    case ShellRef::WriteCommand: return writeCommand;
    case ShellRef::ShowCommand: return showCommand;
    case ShellRef::UnixFunction: return unixFunction;
    case ShellRef::ExecSqlFunction: return execSqlFunction;
    case ShellRef::OutFolder: return outFolder;
    case ShellRef::ErrorFolder: return errorFolder;
    case ShellRef::MiscFolder: return miscFolder;
    case ShellRef::ShellFolder: return shellFolder;
    case ShellRef::SocketClass: return socketClass;
    case ShellRef::None: break;
    }
    // No field: a slot nobody reads.
    static Value* none = nullptr;
    none = nullptr;
    return none;
}

int& VUNShell::switchLink(ShellLink which) {
    switch (which) {
    case ShellLink::Commands: return commandsLink;
    case ShellLink::Info: return infoLink;
    case ShellLink::Warn: return warnLink;
    case ShellLink::Bug: return bugLink;
    case ShellLink::Error: return errorLink;
    case ShellLink::More: break;
    }
    return moreLink;
}
