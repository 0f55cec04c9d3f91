// The pointer value.
#include "values/pointervalue.h"

#include <cstdint>

#include "base/vunmessages.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

PointerValue::PointerValue(Value* target) : Value(VTPointer, kOrdinaryFlags), target_(target) {
    if (target_) target_->addSafePointer(this);
}

PointerValue::~PointerValue() {
    if (target_ == nullptr) return;
    target_->delSafePointer(this);
    if (hasFlag(kFlagOwnsTarget)) target_->release();
}

void PointerValue::setLinkedValue(Value* target, bool unregister) {
    if (target == target_) return;
    Value* old = target_;
    if (unregister && old) old->delSafePointer(this);
    target_ = target;
    if (target_) target_->addSafePointer(this);
    if (!hasFlag(kFlagOwnsTarget)) return;
    // The owned reference follows the target; taken on the new one before
    // the old one is let go, in case the old target holds the new one.
    if (target_) target_->addRef();
    if (old) old->release();
}

Value* PointerValue::makeCopy() { return new PointerValue(target_); }

bool PointerValue::setValue(Value* v, Interpreter*) {
    setLinkedValue(v, true);
    return true;
}

Value* PointerValue::eq(Value* x) {
    if (x == nullptr) return sharedLogical(false);
    if (x->type() == VTPointer)
        return sharedLogical(static_cast<PointerValue*>(x)->target_ == target_);
    if (x->type() == VTNull) return sharedLogical(target_ && target_->type() == VTNull);
    return sharedLogical(false);
}

// Target addresses are compared as integers: pointers to distinct objects
// need not be ordered by the built-in operators.
static uintptr_t address(const Value* v) { return reinterpret_cast<uintptr_t>(v); }

Value* PointerValue::ls(Value* x) {
    return sharedLogical(x && x->type() == VTPointer &&
                         address(target_) < address(static_cast<PointerValue*>(x)->target_));
}

Value* PointerValue::gt(Value* x) {
    return sharedLogical(x && x->type() == VTPointer &&
                         address(target_) > address(static_cast<PointerValue*>(x)->target_));
}

// The compound assignments act on the target and answer what it answers.
Value* PointerValue::addAssign(Value* x, Interpreter* I) {
    return target_ ? target_->addAssign(x, I) : nullptr;
}
Value* PointerValue::subAssign(Value* x, Interpreter* I) {
    return target_ ? target_->subAssign(x, I) : nullptr;
}
Value* PointerValue::mulAssign(Value* x, Interpreter* I) {
    return target_ ? target_->mulAssign(x, I) : nullptr;
}
Value* PointerValue::divAssign(Value* x, Interpreter* I) {
    return target_ ? target_->divAssign(x, I) : nullptr;
}
Value* PointerValue::andAssign(Value* x, Interpreter* I) {
    return target_ ? target_->andAssign(x, I) : nullptr;
}
Value* PointerValue::orAssign(Value* x, Interpreter* I) {
    return target_ ? target_->orAssign(x, I) : nullptr;
}
Value* PointerValue::matchAssign(Value* x, Interpreter* I) {
    return target_ ? target_->matchAssign(x, I) : nullptr;
}
Value* PointerValue::bit_andAssign(Value* x, Interpreter* I) {
    return target_ ? target_->bit_andAssign(x, I) : nullptr;
}
Value* PointerValue::bit_orAssign(Value* x, Interpreter* I) {
    return target_ ? target_->bit_orAssign(x, I) : nullptr;
}
Value* PointerValue::appendAssign(Value* x, bool flag, Interpreter* I) {
    return target_ ? target_->appendAssign(x, flag, I) : nullptr;
}
Value* PointerValue::appendAssignCol(Value* x, const char* name, const char* format,
                                     Interpreter* I) {
    return target_ ? target_->appendAssignCol(x, name, format, I) : nullptr;
}

Value* PointerValue::resolve_pointer(Interpreter* I) {
    if (target_ == nullptr) return nullptr;
    if (I == nullptr) I = Current_Interpreter;
    if (target_->type() == VTLocalVariable && I && valueContext(I)->callDepth < callLevel_) {
        vun_wrer("resolving pointer to the local variable '%s' outside function\n",
                 target_->obj_name(false).cs());
        return nullptr;
    }
    return target_;
}

VunString PointerValue::asString(const char*, const char*) {
    VunString text("pointer(");
    if (target_) text += target_->obj_name(false);
    text += ")";
    return text;
}

Value* PointerValue::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}
