// The property value.
#include "values/propertyvalue.h"

#include <climits>

#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/userclassvalues.h"
#include "values/valuecontext.h"
#include "values/vunstack.h"

namespace {

// A handler that is an integer names a field by its 1-based position.
bool isFieldPosition(Value* handler) { return handler->type() == VTInteger; }

// A 64-bit position beyond the 32-bit range names no field.
int fieldPosition(Value* handler) {
    // 0 is safe to hand on as "no field", whereas cutting to 32 bits would turn 4294967297 into
    // position 1.
    const long k = integerOperand(handler);
    return k < INT_MIN || k > INT_MAX ? 0 : static_cast<int>(k);
}

}  // namespace

// Either handler may be null, which leaves that direction without effect: reads give null and
// writes answer false. The property holds one reference on each handler it has.
PropertyValue::PropertyValue(Value* onRead, Value* onWrite, bool indexed)
    : Value(VTProperty, kOrdinaryFlags | kFlagInterceptStore),
      onRead_(onRead),
      onWrite_(onWrite),
      indexed_(indexed) {
    if (onRead_) onRead_->addRef();
    if (onWrite_) onWrite_->addRef();
}

PropertyValue::~PropertyValue() {
    if (onRead_) onRead_->release();
    if (onWrite_) onWrite_->release();
}

// A null `h` clears the slot unless `keepWhenNull` is set. Setting the present handler again does
// nothing, so the counts stay as they are.
void PropertyValue::replaceHandler(Value*& slot, Value* h, bool keepWhenNull) {
    if ((h == nullptr && keepWhenNull) || h == slot) return;
    // The new handler is referenced before the old one is released, in case releasing the old one
    // would drop the last other reference on the new one.
    if (h) h->addRef();
    if (slot) slot->release();
    slot = h;
}

void PropertyValue::setOnRead(Value* h, bool keepWhenNull) {
    replaceHandler(onRead_, h, keepWhenNull);
}

void PropertyValue::setOnWrite(Value* h, bool keepWhenNull) {
    replaceHandler(onWrite_, h, keepWhenNull);
}

// A method gives its own name. A field position needs the class `c` to be named: position 3 asks
// for field index 2, and without a class the answer is empty.
VunString PropertyValue::handlerName(Value* handler, UserClassValue* c) {
    if (handler == nullptr) return VunString("");
    if (!isFieldPosition(handler)) return handler->obj_name(false);
    return VunString(c != nullptr ? c->fieldName(fieldPosition(handler) - 1) : "");
}

VunString PropertyValue::onReadName(UserClassValue* c) { return handlerName(onRead_, c); }

VunString PropertyValue::onWriteName(UserClassValue* c) { return handlerName(onWrite_, c); }

// The copy shares both handlers and adds its own references to them.
Value* PropertyValue::makeCopy() { return new PropertyValue(onRead_, onWrite_, indexed_); }

// Looks at the object the property is being used on without removing it. Null means there is no
// such object, and then nothing may be popped.
Value* PropertyValue::instance(Interpreter* I) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->thisStack == nullptr || context->thisStack->isEmpty())
        return nullptr;
    return context->thisStack->top();
}

// Drops the top object together with the reference that was added when it was pushed. Call it only
// when the stack is known to hold an entry, as after `instance` answered non-null.
void PropertyValue::popInstance(Interpreter* I) {
    Value* entry = valueContext(I)->thisStack->pop();
    entry->release();
}

// The instance stays on the stack. Who owns the result depends on the handler: a field comes back
// without a reference for the caller, a method's result with the one `run` hands over. `asString`
// has to tell the two apart.
Value* PropertyValue::getValue(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    Value* self = instance(I);
    if (self == nullptr || onRead_ == nullptr) return nullptr;
    if (isFieldPosition(onRead_)) {
        Value* field = self->at(fieldPosition(onRead_), I);
        // The field as stored: `at` hands over one reference, the instance
        // keeps its own.
        if (field) field->release();
        return field;
    }
    return onRead_->run(0, nullptr, I);
}

// Reads from a given object instead of one already on the stack. In both cases a non-null result
// carries one reference for the caller, unlike `getValue`.
Value* PropertyValue::readFor(Value* self, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (onRead_ == nullptr) return nullptr;
    // A field is read from `self` itself: `at` hands over the reference the
    // caller takes, so a field made on the fly (an element of an integer
    // array) lives as long as the caller holds it.
    if (isFieldPosition(onRead_)) return self->at(fieldPosition(onRead_), I);
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->thisStack == nullptr) return nullptr;
    // A method handler finds its object on this stack. The push is paired with an added reference
    // because `popInstance` releases one; without it the caller's own reference would be lost.
    context->thisStack->push(self);
    self->addRef();
    Value* v = onRead_->run(0, nullptr, I);
    popInstance(I);
    return v;
}

// Uses up the instance: once one is found, it is popped on every path, whether or not the write
// succeeded. The result tells only whether the write was done.
bool PropertyValue::setValue(Value* v, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    Value* self = instance(I);
    if (self == nullptr) return false;
    bool done = false;
    if (onWrite_ == nullptr) {
        done = false;
    } else if (isFieldPosition(onWrite_)) {
        done = self->set_at(fieldPosition(onWrite_), v);
    } else {
        Value* result = onWrite_->run(v, I);
        // A method signals failure by returning null; what it returns otherwise is not looked at.
        done = result != nullptr;
        if (result) result->release();  // the reference `run` handed over
    }
    popInstance(I);
    return done;
}

Value* PropertyValue::resolve_pointer(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    Value* v = getValue(I);
    if (v == nullptr) return nullptr;
    popInstance(I);
    return v->resolve_pointer(I);
}

Value* PropertyValue::At(Value* index, Interpreter* I) {
    if (!indexed_) {
        vun_wrer("property is not declared as index property\n");
        return nullptr;
    }
    if (I == nullptr) I = Current_Interpreter;
    Value* self = instance(I);
    if (self == nullptr) return nullptr;
    Value* answer = nullptr;
    if (onRead_ == nullptr) {
        answer = nullptr;
    } else if (isFieldPosition(onRead_)) {
        // The reference from `at` is adopted, so the field is released at the end of this block,
        // while the element found in it carries its own reference to the caller.
        ValueRef field = ValueRef::adopt(self->at(fieldPosition(onRead_), I));
        answer = field ? field->At(index, I) : nullptr;
    } else {
        // `run` already hands over the one reference an `At` result carries;
        // a second one would never be released.
        answer = onRead_->run(index, I);
    }
    // Popped only now because a method handler needs the object on the stack while it runs.
    popInstance(I);
    return answer;
}

bool PropertyValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (!indexed_) {
        vun_wrer("property is not declared as index property\n");
        return false;
    }
    if (I == nullptr) I = Current_Interpreter;
    Value* self = instance(I);
    if (self == nullptr) return false;
    bool done = false;
    if (onWrite_ == nullptr) {
        done = false;
    } else if (isFieldPosition(onWrite_)) {
        // The write goes into the field's own element, and the field is not stored back into the
        // object. A missing field makes the write fail.
        ValueRef field = ValueRef::adopt(self->at(fieldPosition(onWrite_), I));
        done = field && field->setIndValue(index, v, I);
    } else {
        Value* result = onWrite_->run(index, v, I);
        done = result != nullptr;
        if (result) result->release();  // the reference `run` handed over
    }
    popInstance(I);
    return done;
}

// Indexing with several indexes is not supported, for reading or for writing, even when the
// property is declared as indexed.
Value* PropertyValue::At(int, Value**, Interpreter*) { return nullptr; }

bool PropertyValue::setIndValue(int, Value**, Value*, Interpreter*) { return false; }

VunString PropertyValue::asString(const char* format, const char* format2) {
    Value* v = getValue(Current_Interpreter);
    if (v == nullptr) return VunString("null");
    // The text is taken before the release below, which may destroy the value.
    VunString text = v->asString(format, format2);
    // A method's result carries the reference `run` hands out; a field is
    // read as stored.
    if (!isFieldPosition(onRead_)) v->release();
    return text;
}

// Lists the handlers present, naming methods only: a field for reading and a method setX for
// writing give "read:  write:setX".
VunString PropertyValue::asShortString(char*) {
    VunString text;
    if (onRead_) {
        text += "read:";
        if (!isFieldPosition(onRead_)) text += onRead_->obj_name(false);
    }
    if (onWrite_) {
        text += "  write:";
        if (!isFieldPosition(onWrite_)) text += onWrite_->obj_name(false);
    }
    return text;
}

// A property has no packet form: nothing is written, and reading uses no bytes.
int PropertyValue::get_packet_size() { return 0; }

void PropertyValue::get_as_packet(char*) {}

int PropertyValue::from_bin_packet(char*, int, int, int) { return 0; }
