// The constructor of the class "infint".
#pragma once

class Interpreter;
class Value;

// infint(n): a new big integer of the integer n (a 64-bit integer keeps its
// 64-bit value); anything else is wrong arguments and no value.
Value* fInfInt(int n, Value** arguments, Interpreter* I);
