// Field access for the built-in network classes ("socket", "vunsocket", the
// FTP, HTTP and POP clients), whose state lives in instance fields: the
// instance a method runs on, typed reads with defaults, typed stores, and
// the time-out settings of the "misc" folder. Private to net/.
#pragma once

#include "base/vunstring.h"

class ClassInstanceValue;
class Interpreter;
class Value;

// The value the running method was called on (seen through a variable);
// null when there is none.
Value* methodReceiver(Interpreter* I);
// As methodReceiver, but null when the receiver is not a class instance.
ClassInstanceValue* methodInstance(Interpreter* I);
// The instance a destructor gets: its first argument when that is an
// instance, else the running method's instance.
ClassInstanceValue* destructorInstance(int n, Value** arguments, Interpreter* I);

// Field reads; a missing field or one of another type gives the fallback.
int intField(Value* self, const char* name, int fallback = 0);
bool logicalField(Value* self, const char* name);
VunString textField(Value* self, const char* name);

// Field stores (new values, or the shared logical ones; the field takes its
// reference).
void setIntField(Value* self, const char* name, int value);
void setLogicalField(Value* self, const char* name, bool value);
void setTextField(Value* self, const char* name, const VunString& value);

// True when `v` is a function value a method can call.
bool isFunctionValue(const Value* v);

// What a setting below 1 gives: the value itself, 1, or the fallback.
enum class BelowOne { Keep, One, Fallback };

// The integer system variable at `path` (e.g. "misc.tcp_transfer_timeout"),
// read now from the objects of `I` (the running interpreter when null);
// `fallback` when it is missing or not an integer, and a value below 1 as
// `below` says.
int integerSetting(Interpreter* I, const char* path, int fallback, BelowOne below = BelowOne::Keep);
