// Conversions of collections into the other containers of the language: a
// folder of named variables and an instance of a script class.
#include <cstring>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "values/foldervalue.h"
#include "values/userclassvalues.h"
#include "values/vunobjects.h"

Value* CollectionValue::asFolderValue(Interpreter* I) {
    ValueRef result(new FolderValue("", nullptr, false));
    IndexedVunObjects* table = static_cast<FolderValue*>(result.get())->table;
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        VunString name = items->KeyAt(i);
        if (name.isEmpty()) name = table->getDefObjName(v->type());
        // A dotted name would walk from the shell's current folder and
        // overwrite a variable there; the item keeps its name as it is.
        if (std::strchr(name.cs(), '.') != nullptr) {
            VunObjectValue* variable = table->getAddVariable(name.cs());
            if (variable->type() != VTGlobalVariable || !variable->setValue(v, I)) return nullptr;
            continue;
        }
        if (table->addUpdateVariable(I, name.cs(), v, false, false, false) == nullptr) {
            return nullptr;
        }
    }
    return handOver(result);
}

Value* CollectionValue::asClassInstanceValue(UserClassValue* cls, Interpreter* I) {
    // Running the class hands the instance over with one reference; a
    // conversion answers it without.
    ValueRef made = ValueRef::adopt(instanceFromCollection(this, cls, I));
    return made ? handOver(made) : nullptr;
}
