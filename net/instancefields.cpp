// Field access and settings for the built-in network classes.
#include "net/instancefields.h"

#include "base/hooks.h"
#include "builtins/callframe.h"
#include "io/vunfile.h"
#include "values/classinstancevalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"

ClassInstanceValue* methodInstance(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    auto* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    if (object != nullptr) object = object->getValue(I);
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

// Stores the new value `v` in the field `name`; the hold frees it when the
// instance has no such field.
void storeField(Value* self, const char* name, Value* v) {
    ValueRef hold(v);
    self->set_at(name, v);
}

}  // namespace

void setIntField(Value* self, const char* name, int value) {
    storeField(self, name, new IntValue(value));
}

void setLogicalField(Value* self, const char* name, bool value) {
    storeField(self, name, new LogicalValue(value ? 1 : 0, 1));
}

void setTextField(Value* self, const char* name, const VunString& value) {
    storeField(self, name, new StringValue(value));
}

int integerSetting(Interpreter* I, const char* path, int fallback) {
    FolderValue* root = rootFolder();
    VunObjectValue* setting = root != nullptr ? root->getObj(path) : nullptr;
    Value* v = setting != nullptr ? setting->getValue(I) : nullptr;
    if (v == nullptr || v->type() != VTInteger) return fallback;
    if (auto* narrow = dynamic_cast<IntValue*>(v)) return narrow->value();
    if (auto* wide = dynamic_cast<BigIntValue*>(v)) return static_cast<int>(wide->value());
    return fallback;
}
