// The value hooks of the regular-expression replacement by a script
// function: the engine of the base library makes its argument strings and
// reads the function's result (a string, a character or a string array)
// through them.
#include "arrays/replacehooks.h"

#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

const Value* valueOf(const void* v) { return static_cast<const Value*>(v); }

bool isCharacter(const Value* v) { return v->type() == VTInteger && v->subtype() == kSubtypeChar; }

}  // namespace

void installReplaceValueHooks(VunHooks& hooks) {
    hooks.makeStringValue = [](const VunString& text) -> void* { return new StringValue(text); };
    hooks.setStringValueText = [](void* v, const VunString& text) {
        static_cast<StringValue*>(v)->setText(text);
    };
    hooks.holdValue = [](void* v) { static_cast<Value*>(v)->addRef(); };
    hooks.releaseValue = [](void* v) { static_cast<Value*>(v)->release(); };
    hooks.valueKind = [](const void* v) -> int {
        return isCharacter(valueOf(v)) ? VTChar : valueOf(v)->type();
    };
    hooks.valueText = [](const void* v) -> VunString {
        return static_cast<const StringValue*>(v)->text();
    };
    hooks.valueChar = [](const void* v) -> char {
        return static_cast<char>(static_cast<const IntValue*>(v)->value());
    };
    hooks.stringArraySize = [](const void* v) -> int {
        return static_cast<int>(static_cast<const SarrayValue*>(v)->storage().size);
    };
    hooks.stringArrayElement = [](const void* v, int i) -> VunString {
        return static_cast<const SarrayValue*>(v)->text(i);
    };
}
