// The user prefix list and the alias import the compiler and the shell
// share.
#include "language/compilecontext.h"

#include <cstring>
#include <memory>

#include "arrays/sarrayvalues.h"
#include "base/vunbitset.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/objectlisting.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

Prefixes::Prefixes() : TCollection(10, 5) { sorted = 1; }

Prefixes::~Prefixes() {
    // Freed here because, once the base destructor runs, a virtual call no longer reaches this
    // class's `FreeItem`.
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    // No freed record is left counted when the base destructor runs.
    count = 0;
}

void* Prefixes::KeyOf(void* item) {
    return const_cast<char*>(static_cast<Prefix*>(item)->name.cs());
}

int Prefixes::Compare(void* key1, void* key2) {
    return std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

void Prefixes::FreeItem(void* item) { delete static_cast<Prefix*>(item); }

// A null folder also makes this do nothing. Each pattern is searched on its own, so an object that
// two of them match, as "ab" does "a*" and "*b", is offered to `to` twice.
void CompileContext::import_symbols(const StringArray& names, FolderValue* from, FolderValue* to) {
    if (from == to || names.size == 0 || from == nullptr || to == nullptr) return;
    VunBitSet everyType(kClassCount, 1);
    // Hidden objects too: a variable named while compiling has no value yet.
    for (int i = 0; i < names.size; ++i) {
        // The list is freed at the end of this pattern's turn.
        std::unique_ptr<TCollection> found(
            filter(*from->table, everyType, names.data[i].cs(), nullptr, 0, false, true));
        for (int j = 0; j < found->count; ++j) {
            auto* object = static_cast<VunObjectValue*>(found->items[j]);
            to->table->Insert(new AliasValue(object->name, object->obj_name(true)));
        }
    }
}
