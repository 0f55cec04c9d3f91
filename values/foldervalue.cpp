// Folders: their tables, lookup through enclosing folders, indexing by name
// and the display path.
#include "values/foldervalue.h"

#include <vector>

#include "base/hooks.h"
#include "base/vunregex.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

// The root folder's table, null without a shell.
IndexedVunObjects* rootTable() {
    const VunHooks& hooks = vunHooks();
    if (hooks.rootFolder == nullptr) return nullptr;
    FolderValue* root = static_cast<FolderValue*>(hooks.rootFolder());
    return root != nullptr ? root->table : nullptr;
}

}  // namespace

FolderValue::FolderValue(const char* name, FolderValue* parent, bool inList)
    : VunObjectValue(name, VTFolder),
      inList(inList),
      parent(parent),
      table(new IndexedVunObjects(nullptr, this)),
      ownsTable_(true) {
    if (parent != nullptr) parent->addRef();
    owner = rootTable();
}

FolderValue::FolderValue(const char* name, IndexedVunObjects* table, IndexedVunObjects* owner)
    : VunObjectValue(name, VTFolder), inList(false), table(table), ownsTable_(false) {
    this->owner = owner;
}

FolderValue::~FolderValue() {
    FolderValue* up = parent;
    parent = nullptr;
    if (up != nullptr) up->release();
    giveUpTable();
}

void FolderValue::giveUpTable() {
    IndexedVunObjects* old = table;
    FolderValue* holder = tableHolder_;
    table = nullptr;
    tableHolder_ = nullptr;
    if (ownsTable_) {
        ownsTable_ = false;
        delete old;
        return;
    }
    if (holder == nullptr) return;
    // The table stays its holder's: what names this folder names the
    // holder again, so nothing points at this folder once it is gone.
    if (old->ownerFolder == this) old->ownerFolder = holder;
    for (int i = 0; i < old->count; ++i) {
        VunObjectValue* item = old->atObj(i);
        if (item != nullptr && item->parentFolder == this) item->parentFolder = holder;
    }
    holder->release();
}

void FolderValue::dropChildLinks() {
    // A table handed over to another folder is that folder's concern.
    if (!ownsTable_) return;
    for (int i = 0; i < table->count; ++i) {
        VunObjectValue* item = table->atObj(i);
        if (item == nullptr || item->type() != VTFolder) continue;
        FolderValue* child = static_cast<FolderValue*>(item);
        if (child->parent != this) continue;
        child->parent = nullptr;
        release();
    }
}

VunObjectValue* FolderValue::getObj(const char* name) {
    for (FolderValue* f = this; f != nullptr; f = f->parent) {
        if (VunObjectValue* hit = f->table->existObject(name, true)) return hit;
    }
    return nullptr;
}

Value* FolderValue::At(Value* index, Interpreter*) {
    const VunString* text = indexText(index);
    if (text == nullptr) return nullptr;
    VunObjectValue* object = table->atObj(text->cs(), false);
    if (object == nullptr) return nullptr;
    Value* value = object->getValue(nullptr);
    if (value != nullptr) value->addRef();
    return value;
}

Value* FolderValue::At(int n, Value** indexes, Interpreter* I) {
    return n >= 1 ? At(indexes[0], I) : nullptr;
}

bool FolderValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    const VunString* text = indexText(index);
    if (text == nullptr || v == nullptr) return false;
    return table->addUpdateVariable(I, text->cs(), v->getValue(I), false, false, true) != nullptr;
}

bool FolderValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    return n >= 1 && setIndValue(indexes[0], v, I);
}

Value* FolderValue::Name(const char* pattern, bool, Interpreter*) {
    const bool all = pattern == nullptr || pattern[0] == '\0';
    std::vector<VunString> names;
    table->complete();
    names.reserve(table->count);
    for (int i = 0; i < table->count; ++i) {
        VunString name = table->atObj(i)->obj_name(false);
        if (all || check_wildcard(name.cs(), pattern)) names.push_back(name);
    }
    return makeStringArrayValue(names.data(), static_cast<int>(names.size()));
}

bool FolderValue::setValue(Value* other, Interpreter*) {
    if (other == nullptr || other->type() != VTFolder) return false;
    FolderValue* from = static_cast<FolderValue*>(other);
    inList = true;
    // Assigning a folder whose table this one shows already changes nothing.
    if (from == this || from->table == table) return true;
    // The table stays with the folder that owns it (the first one when the
    // other folder shows a table itself); this folder holds a reference on
    // that folder, so the table lives while any folder shows it and goes
    // with the last of them.
    FolderValue* holder = from->tableHolder_ != nullptr ? from->tableHolder_ : from;
    holder->addRef();
    giveUpTable();
    table = from->table;
    tableHolder_ = holder;
    table->ownerFolder = this;
    return true;
}

VunString FolderValue::asString(const char*, const char*) {
    VunString path = name;
    for (FolderValue* f = parent; f != nullptr; f = f->parent) path = f->name + "/" + path;
    return path;
}

bool FolderValue::isTextWritable() { return true; }
bool FolderValue::showInList() { return inList; }
