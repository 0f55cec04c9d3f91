// Type codes seen from the value layer: the type order that unlike values
// compare by, the handing out of class ids for script classes, and the reads
// of the shell's class table (900 class objects by type code) that the root
// class needs. The table itself belongs to the shell and is reached through
// the hooks of base/hooks.h.
#pragma once

#include "base/vtype.h"
#include "base/vunstring.h"

class ClassValue;
class Interpreter;

// Entries of the class table: type codes 0 to 899.
inline constexpr int kClassTableSize = 900;

// The weight of a type code in the type order; a smaller weight sorts first.
// 2147483647 for every code without a listed weight.
int getVTypeWeight(VType code);

// Hands out or checks a class id in `table` (null: the shell's table).
// Code 0 asks for the highest free entry; -1 after "max number of classes
// exeeded\n" when all are taken. Any other code is returned as it is, after
// "letter '%c' is already used\n" when its entry is taken. The caller stores
// the class in the entry.
int genvtype(int code, ClassValue** table);

// The class object at `code` in the class table of `I`'s shell (null I: the
// running interpreter's); null when there is no table, the code is outside
// it or the entry is free.
const void* classAt(Interpreter* I, int code);

// The name of the class at `code`; "" when there is none.
VunString classNameAt(Interpreter* I, int code);

// The first class of `table` (900 entries by type code) in entry order whose
// name is `name` byte for byte; a null `name` finds the first class whose
// name is the null string. Null when none or when `table` is null.
ClassValue* classByName(ClassValue* const* table, const char* name);

// The display format of the class at `code` (its option "format"); "" when
// there is none.
VunString classFormatAt(Interpreter* I, int code);
