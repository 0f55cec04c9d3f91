// Calling a built-in handler directly in a unit test, without an
// interpreter, and making the arrays its arguments often are.
#pragma once

#include <initializer_list>
#include <iterator>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "base/vunstring.h"
#include "values/functionvalues.h"
#include "values/values.h"

namespace handlercall {

// Calls `handler` with the values (each held for the call) and holds what
// it gives.
inline ValueRef call(BuiltinHandler handler, std::initializer_list<Value*> arguments) {
    std::vector<ValueRef> held(arguments.begin(), arguments.end());
    std::vector<Value*> raw(arguments.begin(), arguments.end());
    return ValueRef(handler(int(raw.size()), raw.data(), nullptr));
}

inline VunString text(const ValueRef& v) { return v->asString(nullptr, nullptr); }

inline Value* ints(std::initializer_list<int> values) {
    return new IarrayValue(std::data(values), int(values.size()));
}

}  // namespace handlercall
