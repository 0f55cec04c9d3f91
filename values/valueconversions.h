// Conversions between value kinds: the registries of conversion functions
// and default constructors (extension points: nothing registers into them at
// start-up), and the free conversions. The conversion operations themselves
// (`convert`, `asValue` and the typed `as...Value`) are members of Value.
#pragma once

#include "base/vtype.h"
#include "containers/vunmap.h"

class Value;
class Interpreter;

using ConvertFunction = Value* (*)(Value* source, VType target, Interpreter* I);
using DefaultConstructor = Value* (*)(Interpreter* I);

// Conversion functions by source code * 65536 + target code. Null (absent)
// until the first registration.
extern VunMap<unsigned, ConvertFunction> ConvertTable;
// Default constructors by type code. Null until the first registration.
extern VunMap<int, DefaultConstructor> DefaultConstructors;

// The key of a (source, target) pair in ConvertTable.
inline unsigned convertKey(VType source, VType target) {
    return (static_cast<unsigned>(source) << 16) | static_cast<unsigned>(target);
}

// Stores `fn` for (source, target), replacing an earlier entry.
void RegisterConvertFunction(VType source, VType target, ConvertFunction fn);
// Stores `fn` as the default constructor of `type`, replacing an earlier one.
void RegisterDefaultConstructor(VType type, DefaultConstructor fn);
// The start-up registration of conversions: registers nothing.
void InitConvertTable();
