// The constructors of the object kinds that have no value of their own to
// convert from: a script function made empty, to be filled by a reader.
#pragma once

class Interpreter;
class Value;

// function(): a new unnamed script function without a body; the arguments
// are ignored.
Value* fUserFunction(int n, Value** arguments, Interpreter* I);
