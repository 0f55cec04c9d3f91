// The loop statement's steps over a container: the first, next or current
// item is stored in the loop variable.
#pragma once

class Value;
class VariableValue;
class Interpreter;

// False when either argument is missing or the container has no such item
// (the loop variable is then left unchanged). Otherwise the item (a
// selection with its state bits 0xC0 cleared) is stored with the loop
// variable's setValue and released; true.
bool get_first(Value* container, VariableValue* loopVariable, Interpreter* I);
bool get_next(Value* container, VariableValue* loopVariable, Interpreter* I);
bool get_current(Value* container, VariableValue* loopVariable, Interpreter* I);
// The same with the item of the loop over `container` that lies
// `levelsOut` loops out from the innermost loop over it (Value::outerLoopItem).
bool get_outer_current(Value* container, int levelsOut, VariableValue* loopVariable,
                       Interpreter* I);
