// The link value.
#include "values/linkvalue.h"

#include "values/valuecontext.h"
#include "values/variablevalues.h"

// The reference taken here keeps the target alive as long as the link, and the destructor gives it
// back. A null target is accepted, which is why the forwarding methods test `target_` first.
LinkValue::LinkValue(Value* target)
    : Value(VTLink, kOrdinaryFlags | kFlagInterceptStore), target_(target) {
    if (target_) target_->addRef();
}

LinkValue::~LinkValue() {
    if (target_) target_->release();
}

bool LinkValue::targetIsVariable() const {
    return target_ && (target_->type() == VTGlobalVariable || target_->type() == VTLocalVariable);
}

bool LinkValue::isSimple() { return false; }

// Copies the link and not the target: both links then act on the same value. The constructor adds
// a reference for the new link, so either one can be destroyed first.
Value* LinkValue::makeCopy() { return new LinkValue(target_); }

// Even the empty form keeps the target, exactly as `makeCopy` does.
Value* LinkValue::makeEmpty() { return new LinkValue(target_); }

// One level is used up by the link, and the target is read through `getValue` before the rest is
// asked. For a link to a variable holding an integer, level 1 reads the variable and asks the
// integer for its level 0. A target without a value answers as the link itself.
VType LinkValue::getType(int level) {
    if (level == 0 || target_ == nullptr) return VTLink;
    Value* v = target_->getValue(nullptr);
    return v ? v->getType(level - 1) : VTLink;
}

Value* LinkValue::At(Value* index, Interpreter* I) {
    return target_ ? target_->At(index, I) : nullptr;
}

Value* LinkValue::At(int n, Value** indexes, Interpreter* I) {
    return target_ ? target_->At(n, indexes, I) : nullptr;
}

// Element assignment goes through a variable's own element assignment, with
// the running interpreter whatever the caller gave.
bool LinkValue::setIndValue(Value* index, Value* v, Interpreter*) {
    if (target_ == nullptr) return false;
    Interpreter* I = Current_Interpreter;
    // `SetIndValue` belongs to the variable classes, so the type tag must be tested before the
    // cast. Any other target gets its ordinary `setIndValue`.
    if (target_->type() == VTGlobalVariable)
        return static_cast<GlobalVariableValue*>(target_)->SetIndValue(index, v, I);
    if (target_->type() == VTLocalVariable)
        return static_cast<LocalVariableValue*>(target_)->SetIndValue(index, v, I);
    return target_->setIndValue(index, v, I);
}

bool LinkValue::setIndValue(int n, Value** indexes, Value* v, Interpreter*) {
    if (target_ == nullptr) return false;
    Interpreter* I = Current_Interpreter;
    if (target_->type() == VTGlobalVariable)
        return static_cast<GlobalVariableValue*>(target_)->SetIndValue(n, indexes, v, I);
    if (target_->type() == VTLocalVariable)
        return static_cast<LocalVariableValue*>(target_)->SetIndValue(n, indexes, v, I);
    return target_->setIndValue(n, indexes, v, I);
}

Value* LinkValue::getOptWord(char* word) { return target_ ? target_->getOptWord(word) : nullptr; }

Value* LinkValue::getOptWord(int index) { return target_ ? target_->getOptWord(index) : nullptr; }

Value* LinkValue::Name(const char* pattern, bool flag, Interpreter* I) {
    return target_ ? target_->Name(pattern, flag, I) : nullptr;
}

Value* LinkValue::getValue(Interpreter* I) { return target_ ? target_->getValue(I) : nullptr; }

bool LinkValue::setValue(Value* v, Interpreter* I) {
    return target_ ? target_->setValue(v, I) : false;
}

// The target's answer is not passed on: it goes to `dropTemporary` together with the target, and
// the caller gets the link back, even when there is no target and nothing was done. The other
// compound assignments below follow the same pattern.
Value* LinkValue::addAssign(Value* x, Interpreter* I) {
    if (target_) dropTemporary(target_->addAssign(x, I), target_);
    return this;
}

Value* LinkValue::subAssign(Value* x, Interpreter* I) {
    if (target_) dropTemporary(target_->subAssign(x, I), target_);
    return this;
}

Value* LinkValue::mulAssign(Value* x, Interpreter* I) {
    if (target_) dropTemporary(target_->mulAssign(x, I), target_);
    return this;
}

Value* LinkValue::divAssign(Value* x, Interpreter* I) {
    if (target_) dropTemporary(target_->divAssign(x, I), target_);
    return this;
}

Value* LinkValue::appendAssign(Value* x, bool flag, Interpreter* I) {
    if (target_) dropTemporary(target_->appendAssign(x, flag, I), target_);
    return this;
}

Value* LinkValue::appendAssignCol(Value* x, const char* name, const char* format, Interpreter* I) {
    if (target_) dropTemporary(target_->appendAssignCol(x, name, format, I), target_);
    return this;
}

Value* LinkValue::run(int n, Value** arguments, Interpreter* I) {
    return target_ ? target_->run(n, arguments, I) : nullptr;
}

// The target's own text: the display code passes no format on.
VunString LinkValue::asString(const char*, const char*) {
    return target_ ? target_->asString(nullptr, nullptr) : VunString();
}

// The display code passes no format on to the target.
VunString LinkValue::asShortString(char*) {
    VunString text("->");
    if (target_ == nullptr) return text;
    // A variable is shown by name, not by contents. Links nest: a link to a link to variable `x`
    // gives "->->x". Without a target only the arrow is left.
    text += targetIsVariable() ? target_->obj_name(false) : target_->asShortString(nullptr);
    return text;
}

// The caller's header flag is dropped and the target is shown with false.
void LinkValue::show(const char* name, const char* format, const char* format2, bool) {
    if (target_) target_->show(name, format, format2, false);
}

// Size, writing and reading all go to the target, so the packet is the target's own and carries no
// mark of the link. The three must stay forwarded together, or the announced size would no longer
// fit the bytes written. Without a target the size is 0 and nothing is written.
int LinkValue::get_packet_size() { return target_ ? target_->get_packet_size() : 0; }

void LinkValue::get_as_packet(char* out) {
    if (target_) target_->get_as_packet(out);
}

// Reads into the existing target; without one, no input is used and 0 is returned.
int LinkValue::from_bin_packet(char* in, int left, int magic, int version) {
    return target_ ? target_->from_bin_packet(in, left, magic, version) : 0;
}

bool LinkValue::showExtraInList() { return true; }
