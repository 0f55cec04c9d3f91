// How values, argument lists and callables are named in run-time messages.
#include "shell/valueprinters.h"

#include <climits>

#include "base/secretmask.h"
#include "shell/interpreter.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/values.h"

namespace {

// `error.varStringLength` before the catalogue registers it.
constexpr int kDefaultVarStringLength = 30;

// The types whose value is shown in parentheses after the type text.
bool showsItsValue(VType t) {
    return t == VTInteger || t == VTLogical || t == VTReal || t == VTString;
}

}  // namespace

int Interpreter::varStringLength() {
    const Value* v = settingValue("error.varStringLength");
    if (v == nullptr || v->type() != VTInteger) return kDefaultVarStringLength;
    const long n = integerOperand(v);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

VunString func_name(Value* v) {
    if (v == nullptr) return VunString("");
    // A method of a script class is named through its class.
    auto* function = dynamic_cast<UserFunctionValue*>(v);
    if (function != nullptr && function->ownerClass != nullptr && function->ownerClass->isUser()) {
        VunString name = function->ownerClass->obj_name(false);
        name += ".";
        name += function->obj_name(false);
        return name;
    }
    return v->obj_name(false);
}

VunString rvalue(Value* v) {
    if (v == nullptr) return VunString("");
    VunString text = v->FullType();
    if (!showsItsValue(v->type())) return text;
    const int limit = Current_Interpreter != nullptr ? Current_Interpreter->varStringLength()
                                                     : kDefaultVarStringLength;
    // Masked before it is cut, so that no part of a secret shows; only as
    // much as is shown is masked (a long text is not scanned to its end).
    VunString shown = maskSecretsPrefix(v->asString(nullptr, nullptr), limit);
    if (shown.isEmpty()) return text;
    if (v->type() == VTString) shown = VunString("\"") + shown + "\"";
    if (shown.length() > limit) {
        shown = shown.at(0, limit > 0 ? limit : 0);
        shown += "...";
    }
    text += "(";
    text += shown;
    text += ")";
    return text;
}

VunString lvalue(Value* v) {
    if (v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable))
        return v->obj_name(false);
    return rvalue(v);
}

VunString index2str(int n, Value** values) {
    VunString text("");
    for (int i = 0; i < n; ++i) {
        Value* v = values[i];
        // A value of unknown type is left out together with its separator.
        if (v == nullptr || v->type() == VTUnknown) continue;
        text += rvalue(v);
        if (i != n - 1) text += ",";
    }
    return text;
}

void reverse_index(Value** values, int n) {
    if (n < 2 || n > 4) return;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        Value* swap = values[i];
        values[i] = values[j];
        values[j] = swap;
    }
}
