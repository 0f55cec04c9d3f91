// The item steps of the loop statement.
#include "values/loopitems.h"

#include "values/variablevalues.h"

namespace {

using ItemStep = Value* (Value::*)(Interpreter*);

bool storeItem(Value* container, VariableValue* loopVariable, Interpreter* I, ItemStep step) {
    if (container == nullptr || loopVariable == nullptr) return false;
    Value* item = (container->*step)(I);
    if (item == nullptr) return false;
    if (item->type() == VTSelection) item->clearFlag(kFlagSelectionState);
    // The step hands the item over with one reference; the variable takes
    // its own.
    loopVariable->setValue(item, I);
    item->release();
    return true;
}

}  // namespace

bool get_first(Value* container, VariableValue* loopVariable, Interpreter* I) {
    return storeItem(container, loopVariable, I, &Value::getFirstItem);
}

bool get_next(Value* container, VariableValue* loopVariable, Interpreter* I) {
    return storeItem(container, loopVariable, I, &Value::getNextItem);
}

bool get_current(Value* container, VariableValue* loopVariable, Interpreter* I) {
    return storeItem(container, loopVariable, I, &Value::getCurrentItem);
}
