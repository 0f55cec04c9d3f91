// The restore record of a temporary setting.
#include "shell/restoredata.h"

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/classvalues.h"
#include "values/variablevalues.h"

namespace {

// The old state a record keeps, held once: the class's current object for
// a class changed as a whole, else a copy of the present value.
ValueRef keptState(Value* target, Value* current, Value* index, Interpreter* I) {
    if (target->type() == VTClass && index == nullptr)
        return ValueRef(static_cast<ClassValue*>(target)->getCurrent(I));
    return current != nullptr ? heldCopy(current, current->makeCopy()) : ValueRef();
}

}  // namespace

bool setSettingElement(Value* container, Value* index, Value* v, Interpreter* I) {
    switch (container->type()) {
    case VTGlobalVariable:
        return static_cast<GlobalVariableValue*>(container)->SetIndValue(index, v, I);
    case VTLocalVariable:
        return static_cast<LocalVariableValue*>(container)->SetIndValue(index, v, I);
    default: return container->setIndValue(index, v, I);
    }
}

RestoreData::RestoreData(Value* target, Value* current, Value* index, Interpreter* interpreter,
                         bool restoreWanted)
    : target(target),
      saved(keptState(target, current, index, interpreter).detach()),
      interpreter(interpreter),
      index(index),
      restoreWanted(restoreWanted),
      undoAddr(kNoAddr) {
    target->addRef();
    if (index != nullptr) index->addRef();
}

RestoreData::~RestoreData() {
    if (index != nullptr) index->release();
    target->release();
    if (saved != nullptr) saved->release();
}

void RestoreData::restore() {
    if (!restoreWanted) return;
    if (index != nullptr) {
        if (saved != nullptr && target->OnItemChange(index, saved, nullptr))
            setSettingElement(target, index, saved, interpreter);
        return;
    }
    if (!target->OnChange(saved, nullptr)) return;
    // A class that had no current object gets none again; its setValue
    // would refuse the null and leave the temporary object current.
    if (saved == nullptr) {
        if (target->type() == VTClass)
            static_cast<ClassValue*>(target)->setCurrent(nullptr, interpreter);
        return;
    }
    target->setValue(saved, interpreter);
}
