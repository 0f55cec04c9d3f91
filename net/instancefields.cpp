// Field access and settings for the built-in network classes.
#include "net/instancefields.h"

#include "base/hooks.h"
#include "io/vunfile.h"
#include "values/callframe.h"
#include "values/classinstancevalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

Value* methodReceiver(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    auto* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    return object != nullptr ? object->getValue(I) : nullptr;
}

ClassInstanceValue* methodInstance(Interpreter* I) {
    Value* object = methodReceiver(I);
    return object != nullptr && object->isClassInstance()
               ? dynamic_cast<ClassInstanceValue*>(object)
               : nullptr;
}

ClassInstanceValue* destructorInstance(int n, Value** arguments, Interpreter* I) {
    if (n > 0 && arguments != nullptr && arguments[0] != nullptr) {
        Value* v = arguments[0]->getValue(I);
        if (v != nullptr && v->isClassInstance())
            if (auto* self = dynamic_cast<ClassInstanceValue*>(v)) return self;
    }
    return methodInstance(I);
}

int intField(Value* self, const char* name, int fallback) {
    int value = fallback;
    if (!geinar(self, name, nullptr, "i", &value)) return fallback;
    return value;
}

bool logicalField(Value* self, const char* name) {
    int value = 0;
    if (!geinar(self, name, nullptr, "l", &value)) return false;
    return value != 0;
}

VunString textField(Value* self, const char* name) {
    VunString value("");
    if (!geinar(self, name, nullptr, "s", &value) || value.isNull()) return VunString("");
    return value;
}

namespace {

// Stores `v` (a new value or a shared one) in the field `name`; the hold
// frees a new value when the instance has no such field.
void storeField(Value* self, const char* name, Value* v) {
    ValueRef hold(v);
    self->set_at(name, v);
}

}  // namespace

void setIntField(Value* self, const char* name, int value) {
    storeField(self, name, new IntValue(value));
}

void setLogicalField(Value* self, const char* name, bool value) {
    // The shared logical values once they exist, so a field compares equal
    // by identity to the ones the class started with.
    Value* shared = sharedLogical(value);
    storeField(self, name, shared != nullptr ? shared : new LogicalValue(value ? 1 : 0, 1));
}

void setTextField(Value* self, const char* name, const VunString& value) {
    storeField(self, name, new StringValue(value));
}

bool isFunctionValue(const Value* v) { return v != nullptr && v->type() == VTFunction; }

int integerSetting(Interpreter* I, const char* path, int fallback, BelowOne below) {
    VunObjectValue* setting = settingObject(I, path);
    Value* v = setting != nullptr ? setting->getValue(I) : nullptr;
    if (v == nullptr || v->type() != VTInteger) return fallback;
    int value = fallback;
    if (auto* narrow = dynamic_cast<IntValue*>(v))
        value = narrow->value();
    else if (auto* wide = dynamic_cast<BigIntValue*>(v))
        value = static_cast<int>(wide->value());
    else
        return fallback;
    if (value >= 1 || below == BelowOne::Keep) return value;
    return below == BelowOne::One ? 1 : fallback;
}
