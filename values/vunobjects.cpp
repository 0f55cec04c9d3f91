// The object tables: insertion with plural entries and class chains, lookup
// through enclosing folders, dotted paths, index-only removal, default
// names, and the order of destruction (plug-in modules last).
#include "values/vunobjects.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "base/hooks.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "values/aliasvalue.h"
#include "values/classtable.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

constexpr int kListRoom = 100;
constexpr int kListStep = 100;
constexpr int kLinksRoom = 10;

unsigned registrationMask() {
    const VunHooks& hooks = vunHooks();
    return hooks.registrationMask != nullptr ? hooks.registrationMask() : 0;
}

// The class object of the type of `object`'s value; null when none.
void* classOfValue(VunObjectValue* object, Interpreter* I) {
    Value* value = object->getValue(nullptr);
    return const_cast<void*>(classAt(I, value != nullptr ? value->type() : VTUnknown));
}

// Takes `object` out of the chain of named objects of its value's type,
// which `IndexedVunObjects::Insert` put it in, and out of that type's
// current-object slot: a table that goes must leave no chain or slot
// pointing at the objects it frees.
void leaveClassChain(VunObjectValue* object) {
    const VunHooks& hooks = vunHooks();
    // The shell that goes takes the chains and slots with it, and a slot
    // may name an object freed with the code before the tables.
    if (DestroyingShell || hooks.classDeleteObj == nullptr || Current_Interpreter == nullptr)
        return;
    if (object->type() == VTUnknown || object->type() == VTLocalVariable) return;
    void* cls = classOfValue(object, Current_Interpreter);
    if (cls != nullptr) hooks.classDeleteObj(cls, object, Current_Interpreter);
}

// The parts of a dotted path in order. Empty parts are kept: they name no
// object, so a walk through them fails.
std::vector<VunString> splitPath(const char* path) {
    std::vector<VunString> parts;
    const char* start = path;
    for (const char* p = path;; ++p) {
        if (*p == '.' || *p == '\0') {
            parts.emplace_back(start, static_cast<int>(p - start));
            if (*p == '\0') return parts;
            start = p + 1;
        }
    }
}

// `v`'s At by the text in `key`, handed back borrowed from its container.
// A result that nobody else holds would die with the reference At gave:
// then the step yields nothing.
Value* borrowedAt(Value* v, StringValue* key, Interpreter* I) {
    Value* r = v->At(key, I);
    if (r == nullptr) return nullptr;
    const bool heldElsewhere = r->refCount() > 1;
    r->release();
    return heldElsewhere ? r : nullptr;
}

}  // namespace

// ---- VunObjects ----

VunObjects::VunObjects(VUNShell* shell, bool local)
    : TCollection(kListRoom, kListStep), shell(shell), local(local) {}

VunObjects::~VunObjects() = default;

int VunObjects::Insert(void* object) {
    VunObjectValue* named = static_cast<VunObjectValue*>(object);
    if (named != nullptr) {
        named->addRef();
        named->setFlag(registrationMask());
    }
    return TCollection::Insert(object);
}

void VunObjects::Delete(int position) { TCollection::Delete(position); }

void* VunObjects::KeyOf(void* item) {
    return const_cast<char*>(static_cast<VunObjectValue*>(item)->name.cs());
}

int VunObjects::Compare(void* key1, void* key2) {
    return -std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

void VunObjects::FreeItem(void* item) {
    if (item != nullptr) static_cast<VunObjectValue*>(item)->release();
}

void VunObjects::Delete(const char* name) {
    int position = 0;
    if (Search(const_cast<char*>(name), position)) TCollection::Delete(position);
}

VunObjectValue* VunObjects::atObj(int position) {
    if (position < 0 || position >= count) return nullptr;
    return static_cast<VunObjectValue*>(items[position]);
}

VunObjectValue* VunObjects::atObj(const char* name, bool) {
    int position = 0;
    return Search(const_cast<char*>(name), position) ? atObj(position) : nullptr;
}

void VunObjects::removeFromList(const char* name) {
    if (atObj(name, false) != nullptr) Delete(name);
}

VunObjects* VunObjects::startTable(bool fromRoot, FolderValue*& folder) {
    const VunHooks& hooks = vunHooks();
    void* (*which)() = fromRoot ? hooks.rootFolder : hooks.currentFolder;
    folder = which != nullptr ? static_cast<FolderValue*>(which()) : nullptr;
    return folder != nullptr ? folder->table : this;
}

namespace {

// The object named by the `n` bytes at `name` in `table`. The error writer
// looks its settings up for every message, so a short name is copied to
// the stack rather than into a new string.
VunObjectValue* atObjOfPart(VunObjects* table, const char* name, size_t n) {
    constexpr size_t kShortName = 64;
    if (n >= kShortName) return table->atObj(VunString(name, static_cast<int>(n)).cs(), false);
    char part[kShortName];
    std::memcpy(part, name, n);
    part[n] = '\0';
    return table->atObj(part, false);
}

// The folder a step of a dotted path names: a folder object, or a global
// variable holding a folder. With `make`, a global variable never assigned
// is given a new folder: the compiler makes such a variable for a name a
// script uses before anything is stored under it (a script that reads a
// workspace and then uses its folders), and its compiled references then
// reach the folder too. The folder is held as the variable's value, with no
// parent link, as a folder made by `folder()` is. Null for anything else.
FolderValue* stepFolder(VunObjectValue* step, const char* name, bool make) {
    if (step->type() == VTFolder) return static_cast<FolderValue*>(step);
    if (step->type() != VTGlobalVariable) return nullptr;
    Value* held = step->getValue(nullptr);
    if (held != nullptr && held->type() == VTFolder) return static_cast<FolderValue*>(held);
    if (!make || (held != nullptr && held->type() != VTUnknown)) return nullptr;
    ValueRef made(new FolderValue(name, nullptr, false));
    if (!step->setValue(made.get(), nullptr)) return nullptr;
    held = step->getValue(nullptr);
    return held != nullptr && held->type() == VTFolder ? static_cast<FolderValue*>(held) : nullptr;
}

}  // namespace

VunObjectValue* VunObjects::existObject(const char* path, bool fromRoot) {
    const char* dot = std::strchr(path, '.');
    if (dot == nullptr) return atObj(path, false);
    FolderValue* folder = nullptr;
    VunObjects* table = startTable(fromRoot, folder);
    // Every part before the last names a folder; an empty part names none.
    const char* part = path;
    for (; dot != nullptr; part = dot + 1, dot = std::strchr(part, '.')) {
        VunObjectValue* step = atObjOfPart(table, part, static_cast<size_t>(dot - part));
        FolderValue* inner = step != nullptr ? stepFolder(step, nullptr, false) : nullptr;
        if (inner == nullptr) return nullptr;
        table = inner->table;
    }
    return table->atObj(part, false);
}

bool VunObjects::create_folders(const char* path, VunString& last, VunObjects*& table,
                                bool fromRoot) {
    if (std::strchr(path, '.') == nullptr) {
        last = path;
        table = this;
        return true;
    }
    const std::vector<VunString> parts = splitPath(path);
    const int n = static_cast<int>(parts.size());
    FolderValue* parent = nullptr;
    table = startTable(fromRoot, parent);
    bool linked = true;
    for (int k = 0; k + 1 < n; ++k) {
        VunObjectValue* step = table->atObj(parts[k].cs(), false);
        if (step == nullptr) {
            FolderValue* made = new FolderValue(parts[k].cs(), parent, false);
            table->Insert(made);
            made->inList = true;
            step = made;
        }
        FolderValue* inner = stepFolder(step, parts[k].cs(), true);
        if (inner == nullptr) return vun_wrer("assertion failed: 'folder creation'\n");
        // Below a folder a variable holds, folders are made without the
        // link up: it would keep the folder that owns them alive for ever.
        linked = linked && inner == step;
        parent = linked ? inner : nullptr;
        table = inner->table;
    }
    last = parts[n - 1];
    return true;
}

Value* VunObjects::atVar(const char* path) {
    Value* object = nullptr;
    int n = 0;
    return atVar(path, object, n, nullptr);
}

Value* VunObjects::atVar(const char* path, Value*& object, int& n, VunString* parts) {
    object = nullptr;
    n = 0;
    std::vector<VunString> all = splitPath(path);
    // Empty parts are skipped; the first named part is an object here.
    std::erase_if(all, [](const VunString& part) { return part.isEmpty(); });
    if (all.empty()) return nullptr;
    if (parts != nullptr)
        for (size_t k = 1; k < all.size(); ++k) parts[n++] = all[k];
    VunObjectValue* head = atObj(all[0].cs(), false);
    object = head;
    if (head == nullptr) return nullptr;
    Value* v = head->getValue(nullptr);
    ValueRef key(new StringValue(VunString()));
    StringValue* text = static_cast<StringValue*>(key.get());
    for (size_t k = 1; k < all.size() && v != nullptr; ++k) {
        text->setText(all[k]);
        v = borrowedAt(v, text, Current_Interpreter);
    }
    return v;
}

Value* VunObjects::atVar(const char* name, int n, VunString* parts) {
    if (n == 0) return nullptr;
    VunObjectValue* object = atObj(name, false);
    if (object == nullptr) return nullptr;
    ValueRef key(new StringValue(parts[0]));
    StringValue* text = static_cast<StringValue*>(key.get());
    Value* r = object->At(text, Current_Interpreter);
    for (int k = 1; k < n && r != nullptr; ++k) {
        text->setText(parts[k]);
        Value* next = r->At(text, Current_Interpreter);
        r->release();
        r = next;
    }
    return r;
}

VunString VunObjects::getDefObjName(VType type) {
    const void* cls = classAt(Current_Interpreter, type);
    const VunHooks& hooks = vunHooks();
    if (cls == nullptr || hooks.classShortName == nullptr) return "";
    const VunString shortName = hooks.classShortName(cls);
    for (int k = 1;; ++k) {
        VunString candidate = shortName + itoa(k);
        if (atObj(candidate.cs(), false) == nullptr) return candidate;
    }
}

bool VunObjects::is_protected_name(const char*) { return false; }

void VunObjects::add_define(const VunString& name, const VunString& text) {
    Insert(new AliasValue(name, text, kOrdinaryFlags));
}

// ---- IndexedVunObjects ----

IndexedVunObjects::IndexedVunObjects(VUNShell* shell)
    : VunObjects(shell, false),
      ownerFolder(nullptr),
      links(new TCollection(kLinksRoom, 0)),
      index(new BTree<const char*, VunObjectValue*>()) {
    const VunHooks& hooks = vunHooks();
    if (hooks.rootFolder != nullptr) ownerFolder = static_cast<FolderValue*>(hooks.rootFolder());
}

IndexedVunObjects::IndexedVunObjects(VUNShell* shell, FolderValue* folder)
    : VunObjects(shell, false),
      ownerFolder(folder),
      links(new TCollection(kLinksRoom, 0)),
      index(new BTree<const char*, VunObjectValue*>()) {}

IndexedVunObjects::~IndexedVunObjects() {
    if (pending != nullptr) pending->tableGone(*this);
    pending = nullptr;
    if (DestroyingShell) emptyVariables();
    delete index;
    index = nullptr;
    // Plug-in modules go after every object that may still use them.
    // A released slot is cleared at once: an object listed twice may be
    // gone after its second release.
    for (int i = 0; i < count; ++i) {
        VunObjectValue* object = static_cast<VunObjectValue*>(items[i]);
        if (object == nullptr || object->type() == VTModule) continue;
        items[i] = nullptr;
        if (object->type() == VTFolder) static_cast<FolderValue*>(object)->dropChildLinks();
        leaveClassChain(object);
        if (LeaveBuiltinsAtExit && (leaveBuiltinAtExit(object) || leaveWordAtExit(object)))
            continue;
        FreeItem(object);
    }
    for (int i = 0; i < count; ++i) {
        VunObjectValue* object = static_cast<VunObjectValue*>(items[i]);
        items[i] = nullptr;
        if (object == nullptr) continue;
        leaveClassChain(object);
        FreeItem(object);
    }
    count = 0;
    delete links;
    links = nullptr;
}

// A value that holds a pointer to the variable holding it (an instance's
// field, a collection's item) keeps that variable alive through the
// pointer's reference, and the variable keeps the value: releasing the
// variables alone would leave both once the shell is gone. Each variable
// first holds one untyped value, shared by the table's variables, instead
// of its own.
void IndexedVunObjects::emptyVariables() {
    ValueRef untyped(new Value(kOrdinaryFlags));
    for (int i = 0; i < count; ++i) {
        auto* object = static_cast<VunObjectValue*>(items[i]);
        if (object == nullptr || object->type() != VTGlobalVariable) continue;
        auto* variable = static_cast<GlobalVariableValue*>(object);
        if (variable->heldValue() != nullptr) variable->holdUntyped(untyped.get());
    }
}

int IndexedVunObjects::Insert(void* object) {
    VunObjectValue* named = static_cast<VunObjectValue*>(object);
    if (named == nullptr) return false;
    // A waiting built-in of the same name comes first, as it would have
    // been registered before anything a script files.
    if (pending != nullptr) pending->makeNamed(*this, named->name.cs());
    const unsigned mask = registrationMask();
    const int position = VunObjects::Insert(object);
    named->owner = this;
    named->clearFlag(mask);
    named->parentFolder = ownerFolder;
    const bool indexed = index->Insert(named, position);
    if ((named->hasPlurals() & 1) != 0 && !named->name.isEmpty()) addPlural(named);
    if (!indexed) return false;
    if (named->type() != VTUnknown && named->type() != VTLocalVariable) {
        void* cls = classOfValue(named, Current_Interpreter);
        const VunHooks& hooks = vunHooks();
        if (cls != nullptr && hooks.classInsertObj != nullptr)
            hooks.classInsertObj(cls, named, Current_Interpreter);
    }
    return true;
}

void IndexedVunObjects::addPlural(VunObjectValue* object) {
    VunString plural = object->name;
    plural(0) = static_cast<char>(std::toupper(static_cast<unsigned char>(plural[0])));
    PluralValue* entry = new PluralValue(plural, object);
    if (!index->Insert(entry, -1)) {
        delete entry;
        return;
    }
    // The list holds a counted reference, as on every other entry: code that
    // names the plural (an instruction pushing it) takes and gives back its
    // own reference without ending the entry the table still lists.
    entry->addRef();
    TCollection::Insert(entry);
}

void IndexedVunObjects::Delete(int position) {
    VunObjectValue* object = VunObjects::atObj(position);
    if (object == nullptr) return;
    // A stale list entry (an object renamed, or one whose name the index
    // refused) must not take away the entry of the object now filed under
    // that name.
    VunObjectValue* filed = nullptr;
    int filedPosition = 0;
    if (index->Search(object->name.cs(), filed, filedPosition) && filed == object)
        index->Delete(object->name.cs());
}

void IndexedVunObjects::Delete(const char* name) {
    if (pending != nullptr) pending->makeNamed(*this, name);
    index->Delete(name);
}

VunObjectValue* IndexedVunObjects::atObj(int position) { return VunObjects::atObj(position); }

VunObjectValue* IndexedVunObjects::findNamed(const char* name) {
    VunObjectValue* hit = nullptr;
    int position = 0;
    if (index->Search(name, hit, position)) return hit;
    if (pending != nullptr && pending->makeNamed(*this, name) && index->Search(name, hit, position))
        return hit;
    return nullptr;
}

VunObjectValue* IndexedVunObjects::atObj(const char* name, bool up) {
    if (VunObjectValue* hit = findNamed(name)) return hit;
    if (!up || ownerFolder == nullptr) return nullptr;
    for (FolderValue* f = ownerFolder->parent; f != nullptr; f = f->parent)
        if (f->table != nullptr)
            if (VunObjectValue* hit = f->table->findNamed(name)) return hit;
    return nullptr;
}

void IndexedVunObjects::placeLate(int from, int position) {
    if (from < 0 || from > count || position < 0 || position > from) return;
    for (int i = from; i < count; ++i)
        if (items[i] != nullptr) leaveClassChain(static_cast<VunObjectValue*>(items[i]));
    std::rotate(items + position, items + from, items + count);
}

// ---- free functions ----

VunString getVarName(const char* text) {
    const char* dot = std::strrchr(text, '.');
    return dot == nullptr || dot == text ? VunString(text) : VunString(dot + 1);
}

const char* getPtrToClassFormat(VType type, Interpreter* I) {
    const void* cls = classAt(I, type);
    const VunHooks& hooks = vunHooks();
    if (cls == nullptr || hooks.classAttributeText == nullptr) return nullptr;
    return hooks.classAttributeText(cls, "format");
}

const char* getPtrToClassFormat(Value* v, Interpreter* I) {
    return getPtrToClassFormat(v->type(), I);
}

Value* InitRandomSeedOnChange(int, Value**, Interpreter*) {
    __InitRandomSeed__ = true;
    return nullptr;
}
