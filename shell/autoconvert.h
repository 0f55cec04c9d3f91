// The automatic conversions of a typed store: when a value is stored into a
// variable, parameter or class field declared with another type, the shell
// converts it through this table (`VUNShell::ConvertValue`). Separate from
// the operator layer's conversion registry.
#pragma once

#include <cstdint>

#include "containers/vunmap.h"

class Value;
class Interpreter;

// A conversion operation of Value: a new value of the target type (count 0)
// or null.
using AutoConvertor = Value* (Value::*)(Interpreter*);

// The table, by source type code << 16 | target type code. Empty until
// `InitAutoConvertors`; never changed afterwards.
extern VunMap<uint32_t, AutoConvertor> AutoConvertors;

// The key of a conversion from `source` to `target` (both below 900).
inline uint32_t autoConvertKey(int source, int target) {
    return static_cast<uint32_t>(source) << 16 | static_cast<uint32_t>(target);
}

// Enters the twenty conversions; again does nothing more.
void InitAutoConvertors();
// Does nothing: the table lives until the process ends.
void DoneAutoConvertors();
