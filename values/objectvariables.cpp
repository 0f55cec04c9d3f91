// The variable services of the object tables: making and updating
// variables by dotted path, deletion by the user, renaming and the variable
// slots.
#include <cstring>

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/foldervalue.h"
#include "values/optable.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// Finds, makes, updates, deletes and renames script variables and other named objects. Updates by
// path go through create_folders, which yields the table and last name part, then getAddVariable,
// then the object's setValue; the local-aware calls ask the interpreter's hook first, so a running
// function's local hides a table variable. Deletion and renaming both depend on kFlagUserDelete,
// and renaming onto an existing object ends by calling remove on the old name.
constexpr const char* kBusy = "Sorry, name '%s' is busy .. Use another name\n";

// A null is no variable, so lookup results can be passed in untested. The casts to VariableValue
// further down rely on this check.
bool isVariable(const Value* v) {
    return v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable);
}

// For example "in" gives 26 and is refused as a name, while "index" is longer than three
// characters, gives -1 and is allowed.
bool isOperatorText(const char* text) { return str2op(text) != -1; }

// The local variable `name` of the running script functions, through the
// interpreter's lookup; null when no function runs.
Value* localValue(Interpreter* I, const char* name, bool innermost) {
    const VunHooks& hooks = vunHooks();
    if (hooks.localValue == nullptr) return nullptr;
    return static_cast<Value*>(hooks.localValue(I, name, true, innermost));
}

// The interpreter's shared untyped value, or null without an interpreter.
Value* sharedNoValue(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    return I != nullptr ? valueContext(I)->noValue : nullptr;
}

}  // namespace

// Files a new variable without looking for an existing object of that name or for an operator
// text; both checks are left to the caller.
VunObjectValue* VunObjects::addVariable(const char* name, Interpreter* I, Value* v) {
    Value* held = v != nullptr ? v : sharedNoValue(I);
    GlobalVariableValue* variable = new GlobalVariableValue(name, held, kOrdinaryFlags);
    Insert(variable);
    return variable;
}

// Answers whatever object already bears the name, variable or not, so the caller must check its
// type before treating it as one.
VunObjectValue* VunObjects::getAddVariable(const char* name) {
    if (VunObjectValue* found = atObj(name, false)) return found;
    // A new variable starts with an untyped value of its own, not the interpreter's shared one
    // that addVariable uses.
    GlobalVariableValue* variable =
        new GlobalVariableValue(name, new Value(kOrdinaryFlags), kOrdinaryFlags);
    Insert(variable);
    return variable;
}

// Null means that the folders could not be made, the name is taken by an operator or a
// non-variable, or the store was refused.
VunObjectValue* VunObjects::addUpdateVariable(Interpreter* I, const char* name, Value* v, bool,
                                              bool unprotect, bool fromRoot) {
    VunString last;
    VunObjects* table = nullptr;
    if (!create_folders(name, last, table, fromRoot)) return nullptr;
    // Only the last part is tested, since that is the name the variable would bear; the message
    // still shows the whole path.
    if (isOperatorText(last.cs())) {
        vun_wrer(kBusy, name);
        return nullptr;
    }
    VunObjectValue* object = table->getAddVariable(last.cs());
    if (!isVariable(object)) {
        vun_wrer(kBusy, name);
        return nullptr;
    }
    // With `unprotect` the object's own flags are set aside just for the store, and they come back
    // even when setValue fails.
    const unsigned saved = object->flags();
    if (unprotect) object->setFlags(kOrdinaryFlags);
    const bool stored = object->setValue(v, I);
    if (unprotect) object->setFlags(saved);
    return stored ? object : nullptr;
}

// A local that refuses the value ends the call with null; the table is tried only when no local is
// found.
Value* VunObjects::addUpdateVariableLocal(Interpreter* I, const char* name, Value* v, bool flag,
                                          bool unprotect, bool fromRoot) {
    VunString local = getVarName(name);
    if (Value* variable = localValue(I, local.cs(), true))
        return variable->setValue(v, I) ? variable : nullptr;
    return addUpdateVariable(I, name, v, flag, unprotect, fromRoot);
}

// Unlike the update above, this lookup passes false for `innermost`. A table object that is not a
// variable counts as not found.
Value* VunObjects::getVariable(const char* name, Interpreter* I) {
    VunString local = getVarName(name);
    if (Value* variable = localValue(I, local.cs(), false)) return variable;
    VunObjectValue* object = atObj(name, false);
    return isVariable(object) ? object : nullptr;
}

// Answers whether the name can be taken, and is not a pure test: a variable without a type binding
// is unlisted on the way. Other objects and bound variables stay and give false.
bool VunObjects::checkObject(const char* name) {
    VunObjectValue* object = atObj(name, false);
    if (object == nullptr) return true;
    if (!isVariable(object) || static_cast<VariableValue*>(object)->typeBinding != 0) return false;
    removeFromList(name);
    return true;
}

// Variables are reset in place, while other objects are deleted from the table. False means that
// the name is unknown or the object lacks kFlagUserDelete.
bool VunObjects::remove(const char* name, Interpreter* I, int) {
    VunObjectValue* object = atObj(name, false);
    if (object == nullptr) return false;
    Value* value = object->getValue(nullptr);
    if (value == nullptr || value->type() == VTUnknown)
        warn("cannot delete '%s': no such object of folder\n", name);
    if (!object->hasFlag(kFlagUserDelete)) {
        warn("cannot delete '%s': permission denied\n", name);
        return false;
    }
    const VunHooks& hooks = vunHooks();
    void* cls = const_cast<void*>(classAt(I, value != nullptr ? value->type() : VTUnknown));
    // The class hook runs while the object still has its value and its place in the table, so it
    // must come before both branches below.
    if (cls != nullptr && hooks.classDeleteObj != nullptr) hooks.classDeleteObj(cls, object, I);
    if (isVariable(object)) {
        // A deleted variable keeps its name and holds the untyped value.
        object->setFlags(kOrdinaryFlags);
        object->setValue(sharedNoValue(I), nullptr);
        // Once the binding is cleared, checkObject no longer refuses this name.
        static_cast<VariableValue*>(object)->typeBinding = 0;
    } else {
        Delete(name);
    }
    return true;
}

// When the new name is free, the object itself moves there. When it is taken, the existing target
// receives the value and the old name goes through remove. Equal names succeed without any lookup.
bool VunObjects::rename(const char* oldName, const char* newName, Interpreter* I) {
    if (std::strcmp(oldName, newName) == 0) return true;
    if (isOperatorText(newName)) return vun_wrer(kBusy, newName);
    VunString last;
    VunObjects* table = nullptr;
    if (!create_folders(newName, last, table, false)) return false;
    VunObjectValue* object = atObj(oldName, false);
    if (object == nullptr) return false;
    if (!object->hasFlag(kFlagUserDelete)) return vun_wrer(kBusy, oldName);
    Value* value = object->getValue(nullptr);
    // An object without a typed value is not renamed; this gives false without a message.
    if (value == nullptr || value->type() == VTUnknown) return false;
    VunObjectValue* target = table->atObj(last.cs(), false);
    if (target == nullptr) {
        // The index forgets the old name before the name changes; the
        // object is then filed under the new one (in another folder when
        // the path says so).
        removeFromList(oldName);
        object->name = last;
        table->Insert(object);
        return true;
    }
    if (!target->hasFlag(kFlagUserDelete)) return vun_wrer(kBusy, newName);
    // The binding is carried over only between two variables, as other objects have no such field.
    if (isVariable(object) && isVariable(target))
        static_cast<VariableValue*>(target)->typeBinding =
            static_cast<VariableValue*>(object)->typeBinding;
    target->setValue(value, nullptr);
    // This must come last: for a variable, remove clears the binding and replaces the value, and
    // both are read above.
    remove(oldName, I, 1);
    return true;
}

// Reached when the two are not both known as VariableValue at the call; such a pair is refused
// with the target's name.
bool VunObjects::rename(VunObjectValue*, VunObjectValue* target, Interpreter*) {
    return vun_wrer(kBusy, target->obj_name(false).cs());
}

// Copies binding and value onto the target, then resets the source through remove, so the source
// variable keeps its name.
bool VunObjects::rename(VariableValue* variable, VariableValue* target, Interpreter* I) {
    if (variable == target || variable->name == target->name) return false;
    target->typeBinding = variable->typeBinding;
    target->setValue(variable->getValue(nullptr), nullptr);
    // The removal goes by bare name, so it must run on the table of the folder holding the
    // variable; without a parent folder that is this table.
    VunObjects* table = variable->parentFolder != nullptr ? variable->parentFolder->table : this;
    table->remove(variable->name.cs(), I, 1);
    return true;
}

// The variable remembers its position in `links`, so the slot can be read back from it without a
// search.
int IndexedVunObjects::storeLink(VariableValue* v) {
    const int slot = links->Insert(v);
    v->linkSlot = slot;
    return slot;
}
