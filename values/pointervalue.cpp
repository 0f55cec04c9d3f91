// The pointer value.
#include "values/pointervalue.h"

#include <cstdint>

#include "base/vunmessages.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"

// Links a script pointer to its target and passes operations on to it. Each pointer registers with
// its target through addSafePointer, and holds a reference on it only while kFlagOwnsTarget is
// set. A pointer to a local variable may also hold a counted view in `cell_`, whose slot tells
// which frame's variable is meant. Compound assignments and resolve_pointer go through
// actingTarget, which picks the view or the target, whereas setValue changes the link itself.
PointerValue::PointerValue(Value* target) : Value(VTPointer, kOrdinaryFlags), target_(target) {
    if (target_) target_->addSafePointer(this);
}

// The pointer unregisters before it releases, because the release may end the target and it must
// not be touched afterwards.
PointerValue::~PointerValue() {
    if (cell_ != nullptr) cell_->release();
    if (target_ == nullptr) return;
    target_->delSafePointer(this);
    if (hasFlag(kFlagOwnsTarget)) target_->release();
}

// Moves the registration and any owned reference to the new target; either target may be null.
// With `unregister` false the old target is not asked to drop this pointer. Linking the same
// target again changes nothing.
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

// The new view gains its reference before the old one loses its own, so passing the view already
// held cannot end it. `view` must not be null.
void PointerValue::actOnCell(LocalVariableValue* view) {
    view->addRef();
    if (cell_ != nullptr) cell_->release();
    cell_ = view;
}

// The copy registers with the target by itself and takes its own reference on the shared view.
Value* PointerValue::makeCopy() {
    auto* copy = new PointerValue(target_);
    if (cell_ != nullptr) copy->actOnCell(cell_);
    return copy;
}

// Assigning to a pointer points it elsewhere; the old target's value is not written.
bool PointerValue::setValue(Value* v, Interpreter*) {
    setLinkedValue(v, true);
    return true;
}

// A pointer equals the null value only when its target is a value of type VTNull; one without a
// target does not.
Value* PointerValue::eq(Value* x) {
    if (x == nullptr) return sharedLogical(false);
    if (x->type() == VTPointer) {
        // The same local in two frames (a recursion) is two cells.
        const auto* other = static_cast<PointerValue*>(x);
        // A pointer without a view counts as slot -1, so two such pointers compare by target
        // alone. With the same target but slots 3 and 9 they are unequal.
        const int cell = cell_ != nullptr ? cell_->slot : -1;
        const int otherCell = other->cell_ != nullptr ? other->cell_->slot : -1;
        return sharedLogical(other->target_ == target_ && otherCell == cell);
    }
    if (x->type() == VTNull) return sharedLogical(target_ && target_->type() == VTNull);
    return sharedLogical(false);
}

// Target addresses are compared as integers: pointers to distinct objects
// need not be ordered by the built-in operators.
static uintptr_t address(const Value* v) { return reinterpret_cast<uintptr_t>(v); }

// False for anything but a pointer. Views are not compared, so two pointers to one local in
// different frames are unequal by eq, yet neither is less nor greater.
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
    // Null here means no target or a local whose frame has ended; the assignment then answers
    // null, as do the others below.
    Value* t = actingTarget();
    return t != nullptr ? t->addAssign(x, I) : nullptr;
}
Value* PointerValue::subAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->subAssign(x, I) : nullptr;
}
Value* PointerValue::mulAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->mulAssign(x, I) : nullptr;
}
Value* PointerValue::divAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->divAssign(x, I) : nullptr;
}
Value* PointerValue::andAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->andAssign(x, I) : nullptr;
}
Value* PointerValue::orAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->orAssign(x, I) : nullptr;
}
Value* PointerValue::matchAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->matchAssign(x, I) : nullptr;
}
Value* PointerValue::bit_andAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->bit_andAssign(x, I) : nullptr;
}
Value* PointerValue::bit_orAssign(Value* x, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->bit_orAssign(x, I) : nullptr;
}
Value* PointerValue::appendAssign(Value* x, bool flag, Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->appendAssign(x, flag, I) : nullptr;
}
Value* PointerValue::appendAssignCol(Value* x, const char* name, const char* format,
                                     Interpreter* I) {
    Value* t = actingTarget();
    return t != nullptr ? t->appendAssignCol(x, name, format, I) : nullptr;
}

Value* PointerValue::resolve_pointer(Interpreter*) { return actingTarget(); }

// Chooses what an operation works on: the target when there is no view, the view while its slot is
// 0 or more, otherwise null after a message.
Value* PointerValue::actingTarget() {
    if (target_ == nullptr || cell_ == nullptr) return target_;
    // An ended view keeps a cell of its own (slot -1): the frame is gone.
    if (cell_->slot >= 0) return cell_;
    vun_wrer("resolving pointer to the local variable '%s' outside function\n",
             target_->obj_name(false).cs());
    return nullptr;
}

// Shows the target's name, not its value; without a target the text is "pointer()". Both arguments
// are ignored.
VunString PointerValue::asString(const char*, const char*) {
    VunString text("pointer(");
    if (target_) text += target_->obj_name(false);
    text += ")";
    return text;
}

// Each call makes a new string value.
Value* PointerValue::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}
