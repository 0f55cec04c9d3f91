// Assignment operations: stores into a variable, into an element of a
// container (one index or several), into an attribute, as a statement or
// inside an expression, and the compound assignments on each of those
// targets. Every store asks the target's change hook first; a hook that
// answers false skips the store without an error.
#include <typeinfo>

#include "arrays/collectionvalues.h"
#include "base/exceptions.h"
#include "shell/indexoperands.h"
#include "shell/interpreter.h"
#include "shell/loopvalues.h"
#include "shell/runerrors.h"
#include "shell/valueprinters.h"
#include "shell/vuncode.h"
#include "values/classinstancevalues.h"
#include "values/functionvalues.h"
#include "values/propertyvalue.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

using OpStep = Interpreter::OpStep;
using OperatorFunction = Value* (*)(Value*, Value*, Interpreter*);

// A container that takes an indexed assignment even when nobody else holds
// it (the change is not lost).
constexpr unsigned kFlagTakesIndexAssign = 0x8000;

bool isVariable(const Value* v) {
    return v->type() == VTGlobalVariable || v->type() == VTLocalVariable;
}

// Takes over the reference a popped stack entry held.
ValueRef popped(Interpreter& I) { return ValueRef::adopt(I.pop()); }

// A private copy of `v` when someone besides the caller holds it, else `v`.
ValueRef privateIfShared(Value* v) { return v->refCount() <= 1 ? ValueRef(v) : privateCopy(v); }

// Whether `v` is the set of the innermost `for x in set` loop, which an
// assignment to the loop variable writes into.
bool isLoopSet(const Interpreter& I, const Value* v) {
    const VunStack<Value*>* loops = I.iteratorStack;
    return loops != nullptr && loops->count > 0 && loops->items[loops->count - 1] == v;
}

// A store into the temporary `target` that is a constant the compiled code
// holds changes a private copy, which takes the constant's place in
// `target`: the code must read the same value the next time it runs, and
// the change goes with the temporary. A loop's set is the variable's value
// the loop runs over and keeps the store. One flag test for any other value.
[[gnu::noinline]] void replaceConstant(const Interpreter& I, ValueRef& target) {
    Value* v = target.get();
    if (!isVariable(v) && !isLoopSet(I, v)) target = privateCopy(v);
}

inline void privateIfConstant(const Interpreter& I, ValueRef& target) {
    if (target->hasFlag(kFlagCodeConstant)) [[unlikely]]
        replaceConstant(I, target);
}

// A store into the field of a script-class instance, or of the instance a
// variable holds (made private first, as the variable's own element store
// makes it), named by a string, found through the site's cache: 1 stored,
// 0 refused, -1 no such store (the general path takes it).
int storeNamedField(Interpreter& I, Value* container, Value* index, Value* v,
                    const VunInstr* instr) {
    if (index->type() != VTString) return -1;
    if (container->type() == VTGlobalVariable) {
        container = static_cast<GlobalVariableValue*>(container)->fieldStoreTarget(index);
    } else if (container->type() == VTLocalVariable) {
        container = static_cast<LocalVariableValue*>(container)->fieldStoreTarget(index, &I);
    }
    ClassInstanceValue* instance =
        container != nullptr ? ClassInstanceValue::plainFieldSite(container, index) : nullptr;
    if (instance == nullptr) return -1;
    return instance->storeCachedField(static_cast<StringValue*>(index)->text().cs(), v,
                                      instr->memberCache);
}

// Element stores: a variable stores through its own element assignment
// (which unshares its value first and knows the change-handler names);
// any other container through its setIndValue.
bool storeElement(Interpreter& I, Value* container, Value* index, Value* v) {
    switch (container->type()) {
    case VTGlobalVariable:
        return static_cast<GlobalVariableValue*>(container)->SetIndValue(index, v, &I);
    case VTLocalVariable:
        return static_cast<LocalVariableValue*>(container)->SetIndValue(index, v, &I);
    default: return container->setIndValue(index, v, &I);
    }
}

bool storeElement(Interpreter& I, Value* container, int n, Value** indexes, Value* v) {
    switch (container->type()) {
    case VTGlobalVariable:
        return static_cast<GlobalVariableValue*>(container)->SetIndValue(n, indexes, v, &I);
    case VTLocalVariable:
        return static_cast<LocalVariableValue*>(container)->SetIndValue(n, indexes, v, &I);
    default: return container->setIndValue(n, indexes, v, &I);
    }
}

// The operands of an operation on one element (container, index and the
// value on top) with the element the index now reads (one reference).
struct ElementOperands {
    ValueRef value;
    ValueRef index;
    ValueRef container;
    // The value the container stands for, held while the element is: a
    // selection answers a new value of its own.
    ValueRef holder;
    ValueRef element;
};

// Pops the operands and reads the element of the value the container
// stands for; false after the message when there is none.
bool popElementOperands(Interpreter& I, ElementOperands& ops) {
    ops.value = popped(I);
    ops.index = popped(I);
    ops.container = popped(I);
    ops.holder = ValueRef(ops.container->getValue(&I));
    if (ops.holder) ops.element = ValueRef::adopt(ops.holder->At(ops.index.get(), &I));
    if (ops.element) return true;
    GetIndexError(ops.container.detach(), ops.index.detach());
    return false;
}

// The attribute list of `v`, made empty (flags 8) when it has none.
Value* attributeList(Value* v) {
    if (v->attlist() == nullptr) {
        Value* list = makeCollectionValue();
        list->setFlags(kFlagOrdinary);
        list->addRef();
        v->adoptAttlist(list);
    }
    return v->attlist();
}

// The name operator "///" passes for an operand: a variable's own name,
// else "".
VunString operandName(Value* v) {
    return isVariable(v) ? static_cast<VariableValue*>(v)->name : VunString("");
}

// ---- plain assignment ----

// 23 and 24: value, target -> the target (23) or its new value (24). The
// value a selection stands for (23) is new: held until the target takes it,
// it goes when the store is refused or stores a converted copy.
OpStep assignInExpression(Interpreter& I, bool pushNewValue) {
    ValueRef target = popped(I);
    ValueRef value = popped(I);
    ResolvedOperand resolved(pushNewValue ? nullptr : value.get(), &I);
    Value* v = pushNewValue ? value.get() : resolved.get();
    if (target->OnChange(v, nullptr) && !target->setValue(v, &I)) {
        AssignError(target.detach(), value.detach());
        return OpStep::Fail;
    }
    if (!pushNewValue) {
        I.push(target.get());
        return OpStep::Next;
    }
    Value* now = target->getValue(&I);
    I.push(now != nullptr ? now : I.noValue);
    return OpStep::Next;
}

// 38: target, value -> nothing. A value of unknown type is refused.
OpStep assignStatement(Interpreter& I) {
    ValueRef value = popped(I);
    ValueRef target = popped(I);
    const bool refused = value->type() == VTUnknown;
    if (refused || (target->OnChange(value.get(), nullptr) && !target->setValue(value.get(), &I))) {
        AssignError(target.detach(), value.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// 40: target, value -> nothing; stores only while the target's value has
// no known type.
OpStep assignIfUnknown(Interpreter& I) {
    ValueRef value = popped(I);
    ValueRef target = popped(I);
    Value* now = target->getValue(&I);
    if (now != nullptr && now->type() != VTUnknown) return OpStep::Next;
    if (!target->setValue(value.get(), &I)) {
        AssignError(target.detach(), value.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// 37: pushes item `position` of the top temporary (a positional
// container), a new null beyond its end, or the temporary itself.
OpStep pushTemporaryItem(Interpreter& I, int position) {
    if (I.tempStack == nullptr || I.tempStack->isEmpty()) throw EAssert();
    Value* temp = I.tempStack->top();
    if (!temp->hasFlag(kFlagCollection)) {
        I.push(temp);
        return OpStep::Next;
    }
    ValueRef item;
    if (position <= temp->size(0, -1)) item = ValueRef::adopt(temp->at(position, &I));
    if (!item) item = ValueRef(makeTypedNull(VTUnknown));
    I.push(item.get());
    return OpStep::Next;
}

// 104: the variable in the operand takes the declared type `arg`.
void declareType(const VunInstr* instr) {
    Value* operand = instr->operand;
    if (operand == nullptr || !isVariable(operand)) throw EAssert();
    auto* variable = static_cast<VariableValue*>(operand);
    variable->declType = static_cast<VType>(instr->arg);
    variable->clearFlag(kFlagAnyType);
}

// 67: value, function -> a copy of the function bound to the value.
OpStep bindFunction(Interpreter& I) {
    ValueRef function = popped(I);
    ValueRef value = popped(I);
    auto* callable = dynamic_cast<RunableObjectValue*>(function.get());
    if (callable == nullptr) throw EAssert();
    ValueRef copy = heldCopy(callable, callable->MakeCopy());
    auto* bound = dynamic_cast<RunableObjectValue*>(copy.get());
    if (bound == nullptr) throw EAssert();
    bound->setLinkedValue(value.get(), true);
    I.push(bound);
    return OpStep::Next;
}

// ---- indexed assignment ----

// 73: container, index, value -> nothing. A temporary that nobody else
// holds is refused: the change would be lost.
OpStep assignIndexed(Interpreter& I, const VunInstr* instr) {
    ValueRef value = popped(I);
    ValueRef index = popped(I);
    ValueRef container = popped(I);
    const bool keeps = isVariable(container.get()) || container->refCount() > 1 ||
                       container->hasFlag(kFlagTakesIndexAssign) ||
                       container->type() == VTSelection;
    if (!keeps) {
        SetIndexError(container.detach(), index.detach(), value.detach());
        return OpStep::Fail;
    }
    privateIfConstant(I, container);
    if (!container->OnItemChange(index.get(), value.get(), nullptr)) return OpStep::Next;
    ValueRef stored = value->hasFlag(kFlagCollection) ? privateIfShared(value.get()) : value;
    const int field = storeNamedField(I, container.get(), index.get(), stored.get(), instr);
    if (field > 0) return OpStep::Next;
    if (field == 0 || !storeElement(I, container.get(), index.get(), stored.get())) {
        SetIndexError(container.detach(), index.detach(), value.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// 80: value, container, index -> the value.
OpStep assignIndexedInExpression(Interpreter& I) {
    ValueRef index = popped(I);
    ValueRef container = popped(I);
    privateIfConstant(I, container);
    ValueRef value = popped(I);
    if (container->OnItemChange(index.get(), value.get(), nullptr) &&
        !storeElement(I, container.get(), index.get(), value.get())) {
        SetIndexError(container.detach(), index.detach(), value.detach());
        return OpStep::Fail;
    }
    I.push(value.get());
    return OpStep::Next;
}

// 82: container, index, value -> nothing; stores only into an element that
// is null or still the class default.
OpStep assignIndexedIfNull(Interpreter& I) {
    ElementOperands ops;
    if (!popElementOperands(I, ops)) return OpStep::Fail;
    Value* element = ops.element.get();
    if (element->type() != VTNull && !element->hasFlag(kFlagDefaultCopy)) return OpStep::Next;
    Value* value = ops.value.get();
    if (!ops.container->OnItemChange(ops.index.get(), value, nullptr)) return OpStep::Next;
    if (value->type() == VTUnknown) return OpStep::Next;
    ValueRef stored = value->isArray() ? privateIfShared(value) : ops.value;
    privateIfConstant(I, ops.container);
    if (!storeElement(I, ops.container.get(), ops.index.get(), stored.get())) {
        SetIndexError(ops.container.detach(), ops.index.detach(), ops.value.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// 75: container, marker, indexes, value -> nothing.
OpStep assignMultiIndexed(Interpreter& I) {
    I.argumentsAboveMarker(1);  // refuses a malformed or too long list before any pop
    ValueRef value = popped(I);
    IndexOperands indexes(I);
    const int n = indexes.count();
    ValueRef container = popped(I);
    privateIfConstant(I, container);
    if (!storeElement(I, container.get(), n, indexes.items(), value.get())) {
        indexes.handOver();
        SetMulIndexError(container.detach(), n, indexes.items(), value.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// 81: value, container, marker, indexes -> the value.
OpStep assignMultiIndexedInExpression(Interpreter& I) {
    IndexOperands indexes(I);
    ValueRef container = popped(I);
    privateIfConstant(I, container);
    ValueRef value = popped(I);
    if (!storeElement(I, container.get(), indexes.count(), indexes.items(), value.get())) {
        const int n = indexes.count();
        indexes.handOver();
        SetMulIndexError(container.detach(), n, indexes.items(), value.detach());
        return OpStep::Fail;
    }
    I.push(value.get());
    return OpStep::Next;
}

// ---- attribute assignment ----

// Stores `value` under `name` in the attribute list of the value `object`
// stands for; false after the message. The failure ends the run, also
// inside a try block, whose onError branch then never runs: the message is
// printed there as well as kept.
bool storeAttribute(Interpreter& I, Value* object, ValueRef& name, Value* value) {
    object->Unlink(&I);
    // A selection stands for a new value, held while the store runs.
    const ResolvedOperand resolved(object, &I);
    ValueRef holder(resolved ? resolved.get() : object);
    privateIfConstant(I, holder);
    if (attributeList(holder.get())->setIndValue(name.get(), value, &I)) return true;
    I.runEndingError("type mismatch in: %s :: %s\n", rvalue(holder.get()).cs(),
                     rvalue(name.get()).cs());
    return false;
}

// 61: object, name, value -> nothing. A failure ends the run. An object
// that only the stack held (an element read out of a typed array, which
// keeps numbers, not values; a call's new result) would take the attribute
// away with it: the store is refused instead of being lost.
OpStep assignAttribute(Interpreter& I) {
    ValueRef value = popped(I);
    ValueRef name = popped(I);
    ValueRef object = popped(I);
    if (object->refCount() == 1 && !isVariable(object.get()) && object->type() != VTSelection)
        [[unlikely]] {
        I.runEndingError("can not keep attribute '%s' on %s: nothing holds it as a value\n",
                         name->asString(nullptr, nullptr).cs(), rvalue(object.get()).cs());
        return OpStep::Abort;
    }
    return storeAttribute(I, object.get(), name, value.get()) ? OpStep::Next : OpStep::Abort;
}

// 62: value, object, name -> the object, or the private copy that took the
// attribute in place of a shared one. A failure ends the run.
OpStep assignAttributeInExpression(Interpreter& I) {
    ValueRef name = popped(I);
    ValueRef object = popped(I);
    ValueRef value = popped(I);
    // A variable unshares its own value; any other shared object (a shared
    // logical value among them) is replaced by a private copy.
    ValueRef target = isVariable(object.get()) ? object : privateIfShared(object.get());
    if (!storeAttribute(I, target.get(), name, value.get())) return OpStep::Abort;
    I.push(target.get());
    return OpStep::Next;
}

// ---- compound assignment on a variable ----

struct VariableForm {
    const char* text;
    Value* (Value::*assign)(Value*, Interpreter*);
    OperatorFunction hook;  // what the change hook computes the new value with; null: no hook
};

const VariableForm* variableForm(int op) {
    static const VariableForm kForms[] = {
        {"+=", &Value::addAssign, &add},          {"-=", &Value::subAssign, &sub},
        {"*=", &Value::mulAssign, &mul},          {"/=", &Value::divAssign, nullptr},
        {"&=", &Value::andAssign, &land},         {"|=", &Value::orAssign, &lor},
        {"&&=", &Value::bit_andAssign, &bit_and}, {"||=", &Value::bit_orAssign, &bit_or},
    };
    static const VariableForm kMatch = {"~=", &Value::matchAssign, nullptr};
    if (op >= OcAddAssign && op <= OcBitOrAssign) return &kForms[op - OcAddAssign];
    return op == OcMatchAssign ? &kMatch : nullptr;
}

// The end of a compound assignment on a variable: a refused operation
// (null `result`) is reported; an intermediate result nobody holds (other
// than `kept`) is dropped.
OpStep endCompound(const char* text, ValueRef& target, ValueRef& right, Value* result,
                   Value* kept) {
    if (result == nullptr) {
        BinaryOpAssignError(text, target.detach(), right.detach());
        return OpStep::Fail;
    }
    dropTemporary(result, kept);
    return OpStep::Next;
}

// 157..164 and 178: target, right -> nothing.
OpStep compoundOnVariable(Interpreter& I, const VariableForm& form) {
    ValueRef right = popped(I);
    ValueRef target = popped(I);
    privateIfConstant(I, target);
    // The hook computes the prospective value from the current one, so it
    // is asked only when there is a current value. A selection answers a
    // new value, which the test drops again.
    if (form.hook != nullptr && ResolvedOperand(target.get(), &I) &&
        !target->OnChange(right.get(), reinterpret_cast<void*>(form.hook)))
        return OpStep::Next;
    Value* result = (target.get()->*form.assign)(right.get(), &I);
    return endCompound(form.text, target, right, result, target.get());
}

// 176 "//=": target, right -> nothing; a variable or reference operand is
// appended as the value it stands for.
OpStep appendOnVariable(Interpreter& I) {
    ValueRef right = popped(I);
    ValueRef target = popped(I);
    privateIfConstant(I, target);
    const bool resolve = isVariable(right.get()) || right->hasFlag(kFlagReference);
    // A selection's data is made for this append alone (see ResolvedOperand).
    const ResolvedOperand item(resolve ? right.get() : nullptr, &I);
    Value* appended = resolve ? item.get() : right.get();
    Value* result = appended != nullptr ? target->appendAssign(appended, false, &I) : nullptr;
    return endCompound("//=", target, right, result, target.get());
}

// 177 "///=": target, right -> nothing; the columns are named as the
// operator "///" names them.
OpStep appendColumnOnVariable(Interpreter& I) {
    ValueRef right = popped(I);
    ValueRef target = popped(I);
    privateIfConstant(I, target);
    target->Unlink(&I);
    const ResolvedOperand holder(target.get(), &I);
    const ResolvedOperand column(right.get(), &I);
    const VunString rightName = operandName(right.get());
    const VunString targetName = operandName(target.get());
    Value* result = holder && column
                        ? holder->appendAssignCol(column.get(), rightName.cs(), targetName.cs(), &I)
                        : nullptr;
    return endCompound("///=", target, right, result, holder.get());
}

// ---- compound assignment on an indexed element ----

Value* appendColumnUnnamed(Value* left, Value* right, Interpreter* I) {
    return appendCol(left, right, "", "", I);
}

struct ElementForm {
    const char* text;
    OperatorFunction compute;
    bool passInterpreter;
};

const ElementForm* elementForm(int op) {
    static const ElementForm kForms[] = {
        {"+=", &add, true},       {"-=", &sub, false},     {"*=", &mul, false},
        {"/=", &dv, false},       {"&=", &land, false},    {"|=", &lor, false},
        {"&&=", &bit_and, false}, {"||=", &bit_or, false},
    };
    static const ElementForm kAppend = {"//=", &append, true};
    static const ElementForm kAppendColumn = {"///=", &appendColumnUnnamed, true};
    if (op >= OcAddAssignInd && op <= OcBitOrAssignInd) return &kForms[op - OcAddAssignInd];
    if (op == OcAppendAssignInd) return &kAppend;
    return op == OcAppendColAssignInd ? &kAppendColumn : nullptr;
}

// What a compound assignment stores in place of `current`: for "+=" on a
// null value the right operand itself, else the form's operator on the
// two; null when the operator refuses them.
ValueRef combined(Interpreter& I, const ElementForm& form, bool isAdd, Value* current,
                  const ValueRef& right) {
    if (isAdd && current->type() == VTNull) return right;
    Interpreter* passed = form.passInterpreter ? &I : nullptr;
    return ValueRef(form.compute(current, right.get(), passed));
}

// 183..190, 202, 203: container, index, right -> nothing. An operator that
// refuses its operands fails the instruction and leaves the element as it
// was (storing an unknown-type value in its place would lose it). An
// element that is a property stands for the value it reads, and the store
// goes through its write handler, as `a = a + b` does.
OpStep compoundOnElement(Interpreter& I, const ElementForm& form, bool isAdd) {
    ElementOperands ops;
    if (!popElementOperands(I, ops)) return OpStep::Fail;
    if (ops.element->type() == VTProperty &&
        !static_cast<PropertyValue*>(ops.element.get())->indexed()) {
        const ResolvedOperand holder(ops.container.get(), &I);
        ops.element = ValueRef::adopt(
            holder ? static_cast<PropertyValue*>(ops.element.get())->readFor(holder.get(), &I)
                   : nullptr);
        if (!ops.element) {
            GetIndexError(ops.container.detach(), ops.index.detach());
            return OpStep::Fail;
        }
    }
    ValueRef fresh = combined(I, form, isAdd, ops.element.get(), ops.value);
    if (fresh && isAdd && !ops.container->OnItemChange(ops.index.get(), fresh.get(), nullptr))
        return OpStep::Next;
    privateIfConstant(I, ops.container);
    if (!fresh || !storeElement(I, ops.container.get(), ops.index.get(), fresh.get())) {
        OpAssignIndexError(form.text, ops.container.detach(), ops.index.detach(),
                           ops.value.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// ---- compound assignment through a property ----

// The element form computing what the variable form `op` stores; null for
// a form without one ("~=").
const ElementForm* propertyForm(int op) {
    if (op >= OcAddAssign && op <= OcBitOrAssign)
        return elementForm(op - OcAddAssign + OcAddAssignInd);
    if (op == OcAppendAssign) return elementForm(OcAppendAssignInd);
    return op == OcAppendColAssign ? elementForm(OcAppendColAssignInd) : nullptr;
}

// A variable form's target that is a property: 134 pushed it and left its
// instance on the this-stack for the store.
bool propertyTarget(Interpreter& I) {
    const VunStack<Value*>& stack = *I.valueStack;
    return stack.count >= 2 && stack.items[stack.count - 2]->type() == VTProperty &&
           !I.thisStack->isEmpty();
}

// The variable forms on a property: target, right -> nothing. `p op= x`
// means `p = p op x`: the value is read through the read handler and the
// result written through the write handler, which takes the instance off
// the this-stack; every failure takes it off too.
OpStep compoundOnProperty(Interpreter& I, int op) {
    ValueRef right = popped(I);
    ValueRef target = popped(I);
    auto* property = static_cast<PropertyValue*>(target.get());
    const ElementForm* form = propertyForm(op);
    const char* text = form != nullptr ? form->text : variableForm(op)->text;
    ValueRef current = ValueRef::adopt(property->readFor(I.thisStack->top(), &I));
    ValueRef fresh = form != nullptr && current
                         ? combined(I, *form, op == OcAddAssign, current.get(), right)
                         : ValueRef();
    if (!fresh) {
        I.thisStack->pop()->release();
        BinaryOpAssignError(text, target.detach(), right.detach());
        return OpStep::Fail;
    }
    if (!property->setValue(fresh.get(), &I)) {
        AssignError(target.detach(), fresh.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

// ---- compound assignment on an attribute ----

struct AttributeForm {
    const char* text;
    Value* (Value::*assign)(Value*, Value*, Interpreter*);
};

const AttributeForm* attributeForm(int op) {
    static const AttributeForm kForms[] = {
        {"+=", &Value::addAssignAtt}, {"-=", &Value::subAssignAtt}, {"*=", &Value::mulAssignAtt},
        {"/=", &Value::divAssignAtt}, {"&=", &Value::andAssignAtt}, {"|=", &Value::orAssignAtt},
    };
    static const AttributeForm kAppend = {"//=", &Value::appendAssignAtt};
    if (op >= OcAddAssignAttr && op <= OcOrAssignAttr) return &kForms[op - OcAddAssignAttr];
    return op == OcAppendAssignAttr ? &kAppend : nullptr;
}

// 211..216, 230: object, name, right -> nothing.
OpStep compoundOnAttribute(Interpreter& I, const AttributeForm& form) {
    ValueRef right = popped(I);
    ValueRef name = popped(I);
    ValueRef object = popped(I);
    object->Unlink(&I);
    Value* read = object->getValue(&I);
    ValueRef holder(read != nullptr ? read : object.get());
    privateIfConstant(I, holder);
    attributeList(holder.get());
    if ((holder.get()->*form.assign)(right.get(), name.get(), &I) == nullptr) {
        OpAssignAttError(form.text, object.detach(), name.detach(), right.detach());
        return OpStep::Fail;
    }
    return OpStep::Next;
}

}  // namespace

int Interpreter::readElementInto(int ip, int& current) {
    void* const* const items = code->items;
    const auto record = [&](int k) { return static_cast<const VunInstr*>(items[ip + k]); };
    // The index's push follows the container's, or the two no-ops after it
    // (`isElementAssignSequence`).
    const int at = record(2)->kind == BcOperation ? 4 : 2;
    VunStack<Value*>* const stack = valueStack;
    // The room the records' pushes would take.
    if (stack->capacity - stack->count < 3) return -1;
    Value* const container = plainValueOf(this, record(1)->operand);
    Value* const index = container != nullptr ? inlinePushed(this, record(at)) : nullptr;
    // A plain collection reads a position by `at`, which answers nothing,
    // with nothing changed, for a position outside it; a position from
    // 0x40000000 up is left to the read, which decodes it.
    if (index == nullptr || !isPlainInt(index) || plainInt(index) >= kFromEndPosition ||
        typeid(*container) != typeid(CollectionValue)) {
        return -1;
    }
    // The read's failures (memory running out) are reported at it.
    current = ip + at + 1;
    Value* const element = container->at(plainInt(index), this);
    if (element == nullptr || element->type() == VTProperty) {
        // Nothing read, or a property, which the read evaluates.
        if (element != nullptr) element->release();
        current = ip;
        return -1;
    }
    Value* const target = record(0)->operand;
    current = ip + at + 2;
    if (target->type() == VTGlobalVariable &&
        static_cast<GlobalVariableValue*>(target)->storeSameType(element, this)) {
        element->release();  // the variable holds it
        return ip + at + 3;
    }
    // Any other store is the assignment's: the stack as the records leave
    // it for the assignment's record.
    stack->items[stack->count++] = target;
    target->addRef();
    stack->items[stack->count++] = element;  // the read's reference moves to the stack
    return ip + at + 2;
}

Interpreter::OpStep Interpreter::assignOp(VunInstr* instr) {
    const int op = instr->opCode;
    switch (op) {
    case OcAssignExpr: return assignInExpression(*this, false);
    case OcArrowAssign: return assignInExpression(*this, true);
    case OcAssign: return assignStatement(*this);
    case OcAssignIfUnknown: return assignIfUnknown(*this);
    case OcTempItem: return pushTemporaryItem(*this, instr->arg);
    case OcDeclType: declareType(instr); return OpStep::Check;
    case OcBind: return bindFunction(*this);
    case OcIndexAssign: return assignIndexed(*this, instr);
    case OcIndexAssignExpr: return assignIndexedInExpression(*this);
    case OcIndexAssignIfNull: return assignIndexedIfNull(*this);
    case OcMultiIndexAssign: return assignMultiIndexed(*this);
    case OcMultiIndexAssignExpr: return assignMultiIndexedInExpression(*this);
    case OcAttributeAssign: return assignAttribute(*this);
    case OcAttributeAssign2: return assignAttributeInExpression(*this);
    case OcAppendAssign:
        return propertyTarget(*this) ? compoundOnProperty(*this, op) : appendOnVariable(*this);
    case OcAppendColAssign:
        return propertyTarget(*this) ? compoundOnProperty(*this, op)
                                     : appendColumnOnVariable(*this);
    default: break;
    }
    if (const VariableForm* form = variableForm(op))
        return propertyTarget(*this) ? compoundOnProperty(*this, op)
                                     : compoundOnVariable(*this, *form);
    if (const ElementForm* form = elementForm(op))
        return compoundOnElement(*this, *form, op == OcAddAssignInd);
    if (const AttributeForm* form = attributeForm(op)) return compoundOnAttribute(*this, *form);
    vun_wrer("illegal instruction code %d\n", op);
    return OpStep::Fail;
}
