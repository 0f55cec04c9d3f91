// What the network client classes share: the receiving instance of a
// method call, the integer time-out settings of the system variables, and
// writing instance fields.
#pragma once

class Interpreter;
class Value;
class VunString;

// The instance a method runs on (the top of the receivers' stack), null
// when none.
Value* methodReceiver(Interpreter* I);

// The integer system variable `name` of `I` (the running interpreter when
// null) in seconds; `fallback` when it is missing or not an integer, and 1
// for a value below 1.
int systemSeconds(Interpreter* I, const char* name, int fallback);

// Stores a new string (integer) value, or the shared logical value, in the
// field `name` of `instance`.
void storeStringField(Value* instance, const char* name, const VunString& text);
void storeIntField(Value* instance, const char* name, int value);
void storeLogicalField(Value* instance, const char* name, bool value);

// True when `v` is a function value a method can call.
bool isFunctionValue(const Value* v);
