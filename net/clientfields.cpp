// Receivers, time-out settings and field writes of the network client classes.
#include "net/clientfields.h"

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/values.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

// Links native client methods to the interpreter: the receiver comes through a hook, time-outs
// from the interpreter's objects, and results go into instance fields as typed values. The
// receiver is null when no hook is installed or the hook yields no object, so callers must test it
// first.
Value* methodReceiver(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    auto* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    return object != nullptr ? object->getValue(I) : nullptr;
}

int systemSeconds(Interpreter* I, const char* name, int fallback) {
    if (I == nullptr) I = Current_Interpreter;
    if (I == nullptr || I->objects == nullptr) return fallback;
    VunObjectValue* setting = I->objects->existObject(name, true);
    Value* value = setting != nullptr ? setting->getValue(I) : nullptr;
    // Both the type tag and the cast must agree, so a value of another type ends in the fallback.
    auto* integer = value != nullptr && value->type() == VTInteger
                        ? dynamic_cast<IntValue*>(value)
                        : nullptr;
    if (integer == nullptr) return fallback;
    return integer->value() > 0 ? integer->value() : 1;
}

void storeStringField(Value* instance, const char* name, const VunString& text) {
    // The local reference keeps the new value alive during set_at and drops its own hold on
    // return.
    ValueRef v(makeStringValue(text));
    instance->set_at(name, v.get());
}

void storeIntField(Value* instance, const char* name, int value) {
    ValueRef v(makeIntValue(value));
    instance->set_at(name, v.get());
}

void storeLogicalField(Value* instance, const char* name, bool value) {
    instance->set_at(name, sharedLogical(value));
}

bool isFunctionValue(const Value* v) { return v != nullptr && v->type() == VTFunction; }
