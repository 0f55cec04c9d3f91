// The item steps of the loop statement.
#include "values/loopitems.h"

#include "values/variablevalues.h"

namespace {

using ItemStep = Value* (Value::*)(Interpreter*);

// Stores the `item` a step handed over (null: none) in the loop variable.
bool storeHandedItem(Value* item, VariableValue* loopVariable, Interpreter* I) {
    if (item == nullptr) return false;
    if (item->type() == VTSelection) item->clearFlag(kFlagSelectionState);
    // The step hands the item over with one reference; the variable takes
    // its own.
    loopVariable->setValue(item, I);
    item->release();
    return true;
}

bool storeItem(Value* container, VariableValue* loopVariable, Interpreter* I, ItemStep step) {
    if (container == nullptr || loopVariable == nullptr) return false;
    return storeHandedItem((container->*step)(I), loopVariable, I);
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

bool get_outer_current(Value* container, int levelsOut, VariableValue* loopVariable,
                       Interpreter* I) {
    if (container == nullptr || loopVariable == nullptr) return false;
    return storeHandedItem(container->outerLoopItem(levelsOut, I), loopVariable, I);
}
