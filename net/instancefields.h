// Field access for the built-in network classes ("socket", "vunsocket"),
// whose state lives in instance fields: the instance a method runs on,
// typed reads with defaults, typed stores, and the time-out settings of
// the "misc" folder. Private to net/.
#pragma once

#include "base/vunstring.h"

class ClassInstanceValue;
class Interpreter;
class Value;

// The instance the running method was called on (seen through a variable);
// null when the method runs on anything else.
ClassInstanceValue* methodInstance(Interpreter* I);
// The instance a destructor gets: its first argument when that is an
// instance, else the running method's instance.
ClassInstanceValue* destructorInstance(int n, Value** arguments, Interpreter* I);

// Field reads; a missing field or one of another type gives the fallback.
int intField(Value* self, const char* name, int fallback = 0);
bool logicalField(Value* self, const char* name);
VunString textField(Value* self, const char* name);

// Field stores (new values; the field takes its reference).
void setIntField(Value* self, const char* name, int value);
void setLogicalField(Value* self, const char* name, bool value);
void setTextField(Value* self, const char* name, const VunString& value);

// The integer system variable at `path` (e.g. "misc.tcp_transfer_timeout"),
// read now; `fallback` when it is missing or not an integer.
int integerSetting(Interpreter* I, const char* path, int fallback);
