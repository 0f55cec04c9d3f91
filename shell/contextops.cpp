// The operations on the interpreter's auxiliary stacks: method look-ups, the
// object and class contexts that `this` and `thisclass` read, pointers, the
// temporaries, the pipe, the shadowing of local variables and the records of
// "$" substitutions. Every fixed table refuses a push beyond its room with
// EStackOverflow before anything has moved, so an overflow leaves each stack
// consistent for the run-buffer routine that empties them.
#include <cstring>

#include "arrays/collectionvalues.h"
#include "base/exceptions.h"
#include "language/liteparser.h"
#include "shell/interpreter.h"
#include "shell/loopcalls.h"
#include "shell/loopvalues.h"
#include "shell/runerrors.h"
#include "shell/vuncode.h"
#include "values/classinstancevalues.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/pointervalue.h"
#include "values/propertyvalue.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/variablevalues.h"

namespace {

using OpStep = Interpreter::OpStep;

// Context kinds recorded per entered context.
constexpr int kContextClass = Interpreter::kContextClass;    // a class or plain value
constexpr int kContextObject = Interpreter::kContextObject;  // an object on the this-stack
// An instance on the this-stack, its class on the class-context stack.
constexpr int kContextInstance = Interpreter::kContextInstance;

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// Raises EStackOverflow unless `stack` has room for `n` more entries.
template <class T>
void needRoom(const VunStack<T>* stack, int n = 1) {
    if (stack->count + n > stack->capacity) throw EStackOverflow();
}

// Pops of the auxiliary stacks that only broken code can find empty are
// refused as a failed operation check instead of reading below the stack.
template <class T>
void needEntries(const VunStack<T>* stack, int n = 1) {
    if (stack->count < n) throw EAssert();
}

// The text of a method name operand; null when it is not a string.
const char* nameText(Value* name) {
    return name->type() == VTString ? static_cast<StringValue*>(name)->text().cs() : nullptr;
}

// A copy of `v` holding one reference for the caller.
Value* ownedCopy(Value* v) { return heldCopy(v, v->makeCopy()).detach(); }

// The property element that an index operation of its own reads later.
bool isIndexProperty(Value* element) {
    return element->type() == VTProperty && static_cast<PropertyValue*>(element)->indexed();
}

// A property read through a method answers the method's result, which holds
// the reference the run handed over; a field read answers the field as
// stored.
bool readHandsOverReference(Value* element) {
    if (element->type() != VTProperty) return false;
    Value* handler = static_cast<PropertyValue*>(element)->onRead();
    return handler != nullptr && handler->type() != VTInteger;
}

// What the object of a method call stands for, as pushing it by value
// gives it: a variable reads as the value it holds, and a link or a
// reference held there as what it refers to (a value that may be made for
// the read, with count 0). Any other object stands for itself; null when a
// variable refers to nothing.
Value* receiverOf(Interpreter* I, Value* object) {
    if (!isVariable(object)) return object;
    Value* held = object->getValue(I);
    if (held == nullptr) return nullptr;
    if (held->type() != VTLink && !held->hasFlag(kFlagReference)) return held;
    Value* referred = held->getValue(I);
    return referred != nullptr ? referred : held;
}

// ---- sequences run as one step ----

// The instruction `k` places after the running one, or null past the end of
// the code list.
const VunInstr* ahead(const Interpreter* I, int k) {
    const unsigned at = static_cast<unsigned>(I->pc + k);
    return at < static_cast<unsigned>(I->code->count) ? I->code->at(static_cast<int>(at)) : nullptr;
}

bool isOperationAt(const VunInstr* instr, int op) {
    return instr != nullptr && instr->kind == BcOperation && instr->opCode == op;
}

// The member name `instr` pushes as a constant string; null for any other
// instruction.
const char* pushedName(const VunInstr* instr) {
    if (instr == nullptr || instr->kind != BcPushOperand || (instr->flags & VunInstr::kUnlink) != 0)
        return nullptr;
    return nameText(instr->operand);
}

// ---- method look-ups ----

// 65: the method `name` of the object below it, an instance's found
// through the site's `cache`; the answer holds one reference, or is null.
Value* findMethod(Interpreter* I, Value* target, const char* name, MemberSlotCache& cache) {
    if (target->hasFlag(kFlagClassInstance) && target->isClassInstance()) {
        auto* instance = static_cast<ClassInstanceValue*>(target);
        Value* method = instance->cachedMethod(name, cache);
        if (method == nullptr) method = instance->getClassMethod(name);
        if (method != nullptr) {
            method->addRef();
            return method;
        }
        return instance->at(name);
    }
    Value* member = target->at(name);
    if (member != nullptr && member->type() != VTNull) return member;
    if (member != nullptr) member->release();
    auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, target->type())));
    Value* method = cls != nullptr ? cls->getMethod(name) : nullptr;
    if (method != nullptr) method->addRef();
    return method;
}

// The method `text` of `object` (a variable stands for the value it
// holds), found through `cache`; one reference, or null (also for an object
// that is no script class instance when `instancesOnly`). A variable whose
// value a built-in method changes in place gets a private copy of a shared
// value now, before the context entered for the call takes the value it
// holds.
Value* methodFor(Interpreter* I, Value* object, const char* text, MemberSlotCache& cache,
                 bool instancesOnly = false) {
    Value* target = receiverOf(I, object);
    if (instancesOnly && target != nullptr &&
        !(target->hasFlag(kFlagClassInstance) && target->isClassInstance()))
        return nullptr;
    // Only a value made for the read is held here: a reference more on a
    // variable's own value would make it look shared to the unsharing below.
    const ValueRef made(target != nullptr && target->refCount() == 0 ? target : nullptr);
    Value* method =
        target != nullptr && text != nullptr ? findMethod(I, target, text, cache) : nullptr;
    if (method != nullptr && isVariable(object) && changesMethodObject(method)) object->Unlink(I);
    return method;
}

OpStep methodOf(Interpreter* I, const VunInstr* instr) {
    Value* name = I->pop();
    Value* object = I->pop();
    const char* text = nameText(name);
    Value* method = methodFor(I, object, text, instr->memberCache);
    if (method == nullptr) {
        Value* target = receiverOf(I, object);
        const ValueRef made(target != nullptr && target->refCount() == 0 ? target : nullptr);
        I->vun_wrer("'%s' has no method '%s'\n",
                    target != nullptr ? target->Type(0).cs() : object->Type(0).cs(),
                    text != nullptr ? text : "");
        name->release();
        object->release();
        return OpStep::Fail;
    }
    I->valueStack->push(method);  // the look-up's reference moves to the stack
    name->release();
    object->release();
    return OpStep::Next;
}

// 66: a method of a class defined in a script, found in its method list.
OpStep classMethodOf(Interpreter* I) {
    Value* name = I->valueStack->items[I->valueStack->count - 1];
    Value* cls = I->valueStack->items[I->valueStack->count - 2];
    if (cls->type() != VTClass || !cls->isUser()) throw EAssert();
    I->valueStack->count -= 2;
    auto* userClass = static_cast<UserClassValue*>(cls);
    const char* text = nameText(name);
    const int position = text != nullptr ? userClass->members()->name2index(text, 0) : -1;
    Value* method = position >= 1 ? userClass->members()->at(position, I) : nullptr;
    if (method == nullptr) {
        I->vun_wrer("'%s' has no method '%s'\n", userClass->name.cs(), text != nullptr ? text : "");
        name->release();
        cls->release();
        return OpStep::Fail;
    }
    I->valueStack->push(method);  // `at` handed over one reference
    name->release();
    cls->release();
    return OpStep::Next;
}

// ---- contexts ----

// 130: the value on top (it stays) becomes the context of a method call.
// Every entry of the class-context stack holds a reference of its own, the
// class of an instance too, so that emptying the stacks after an overflow
// releases exactly what was taken.
void enterContext(Interpreter* I, Value* top) {
    Value* context = isVariable(top) ? receiverOf(I, top) : top->getValue(I);
    if (context == nullptr) context = top;
    needRoom(I->contextKinds);
    if (context->type() == VTClass) {
        needRoom(I->thisClassStack);
        I->thisClassStack->push(context);
        context->addRef();
        I->contextKinds->push(kContextClass);
        return;
    }
    const bool instance = context->hasFlag(kFlagClassInstance) && context->isClassInstance();
    needRoom(I->thisStack);
    if (instance) {
        needRoom(I->thisClassStack);
        I->pushInstanceContext(static_cast<ClassInstanceValue*>(context));
        return;
    }
    I->thisStack->push(context);
    context->addRef();
    I->contextKinds->push(kContextObject);
}

// 131: leaves the context 130 entered.
void leaveContext(Interpreter* I) {
    needEntries(I->contextKinds);
    const int kind = I->contextKinds->top();
    if (kind != kContextClass) needEntries(I->thisStack);
    if (kind != kContextObject) needEntries(I->thisClassStack);
    I->contextKinds->pop();
    if (kind != kContextClass) I->thisStack->pop()->release();
    if (kind != kContextObject) I->thisClassStack->pop()->release();
}

// 131 as the end of a method call: the end of the call's clean-up block
// (142) that follows, reached in order, is its check point, taken here.
OpStep leaveCallContext(Interpreter* I) {
    leaveContext(I);
    if ((I->stepMode & Interpreter::kStepAsk) != 0 || I->inHandler ||
        !isOperationAt(ahead(I, 1), OcEndGuard))
        return OpStep::Next;
    // As the general steps start 142: no error yet, its own flags.
    ++I->pc;
    I->errorFlag = 0;
    I->curFlags = static_cast<short>(ahead(I, 0)->flags);
    return OpStep::Check;
}

// 135: the value on top (it stays) is also entered as a plain class context.
void enterPlain(Interpreter* I) {
    needRoom(I->thisClassStack);
    needRoom(I->contextKinds);
    Value* top = I->valueStack->top();
    I->thisClassStack->push(top);
    top->addRef();
    I->contextKinds->push(kContextClass);
}

// 136: leaves the plain context.
void leavePlain(Interpreter* I) {
    needEntries(I->thisClassStack);
    needEntries(I->contextKinds);
    I->thisClassStack->pop()->release();
    I->contextKinds->pop();
}

// The number a push of a constant or of a variable's value (no unlinking)
// gives, when the push needs nothing more than reading it; null for other
// pushes and values.
const Value* pushedNumber(Interpreter* I, const VunInstr* push) {
    if (push == nullptr || (push->flags & VunInstr::kUnlink) != 0) return nullptr;
    const Value* v;
    if (push->kind == BcPushOperand) {
        v = push->operand;
    } else if (push->kind == BcPushValue) {
        v = plainValueOf(I, push->operand);
    } else {
        return nullptr;
    }
    return v != nullptr && (v->type() == VTReal || v->type() == VTInteger) ? v : nullptr;
}

// The most values the records of a field update below stack up at once.
constexpr int kFieldUpdateDepth = 4;

// Whether the `this` at `at` starts a class's field initialiser `x = v`
// with a constant number or text `v`: `this; push the field's position;
// push v; store if empty` (the instance being made is `this`).
bool isFieldInitialiser(const VunCode* code, unsigned at) {
    const VunInstr* position = code->at(static_cast<int>(at + 1));
    const VunInstr* push = code->at(static_cast<int>(at + 2));
    if (position->kind != BcPushOperand || push->kind != BcPushOperand ||
        ((position->flags | push->flags) & VunInstr::kUnlink) != 0 ||
        !isPlainInt(position->operand) ||
        !isOperationAt(code->at(static_cast<int>(at + 3)), OcIndexAssignIfNull)) {
        return false;
    }
    Value* const v = push->operand;
    return (v->type() == VTInteger || v->type() == VTReal || v->type() == VTString) &&
           !v->isArray();
}

// The initialiser that the `this` at `at` starts (`isFieldInitialiser`)
// on `object`, a plain instance (which watches no item changes) whose
// field there is still an untyped empty value that takes stores as they
// come: the read of the field, then the store of the constant, as the
// records make them, without their pushes. False, with nothing changed,
// for the records to run.
bool fieldInitialise(Interpreter* I, Value* object, unsigned at) {
    if (!object->hasFlag(kFlagClassInstance) || typeid(*object) != typeid(ClassInstanceValue))
        return false;
    auto* const instance = static_cast<ClassInstanceValue*>(object);
    const VunCode* code = I->code;
    Value* const index = code->at(static_cast<int>(at + 1))->operand;
    Value* const value = code->at(static_cast<int>(at + 2))->operand;
    const int position = plainInt(index);
    if (position < 1 || position > instance->fieldCount) return false;
    Value* const field = instance->fieldAt(position - 1);
    if (field == nullptr || field->type() != VTNull || field->getType(0) != VTNull ||
        field->hasFlag(kFlagInterceptStore)) {
        return false;
    }
    // An empty default only the instance holds, the common case: the read
    // hands it out as it is and the store puts the constant (with no
    // default mark) in its place, which is all the two steps do to it.
    if (field->refCount() == 1 && field->hasFlag(kFlagDefaultCopy)) {
        value->clearFlag(kFlagDefaultCopy);
        value->addRef();
        instance->fieldSlots()[position - 1] = value;
        field->release();
        return true;
    }
    // The store's record reads the element first (a shared value becomes
    // the instance's own); an empty one takes the constant, which an
    // untyped field stores as it is.
    const ValueRef element = ValueRef::adopt(instance->At(index, I));
    if (element && element->type() != VTNull && !element->hasFlag(kFlagDefaultCopy)) return true;
    return element && instance->setIndValue(index, value, I);
}

// The form of the update of a field that `this` at `at` starts: `this.x =
// this.x + e` (or `- e`), compiled as `this; push "x"; nop; this; push
// "x"; index; push e; + or -; indexed assignment` (the target's read is the
// nop), or `this.x += e` (`-=`): `this; push "x"; nop; push e; += or -= on
// an element`. The number of records after `this` that the update stands
// for (`kThisFieldUpdate` or `kThisFieldCompound`), `kFusionNone` when the
// records are no update. Compiled records do not change, so the form is
// read once.
uint8_t fieldUpdateForm(const VunCode* code, unsigned at) {
    const unsigned count = static_cast<unsigned>(code->count);
    if (at + 3 < count && isFieldInitialiser(code, at)) return kThisFieldInit;
    if (at + 4 >= count) return kFusionNone;
    const VunInstr* target = code->at(static_cast<int>(at + 1));
    const char* name = pushedName(target);
    if (name == nullptr || !isOperationAt(code->at(static_cast<int>(at + 2)), OcNop))
        return kFusionNone;
    const VunInstr* push = code->at(static_cast<int>(at + 3));
    const VunInstr* store = code->at(static_cast<int>(at + 4));
    if (isOperationAt(push, OcThis)) {
        if (at + 8 >= count) return kFusionNone;
        const VunInstr* sum = code->at(static_cast<int>(at + 7));
        const char* read = pushedName(store);
        if (read == nullptr || !isOperationAt(code->at(static_cast<int>(at + 5)), OcIndex) ||
            !isOperationAt(code->at(static_cast<int>(at + 8)), OcIndexAssign) ||
            !(isOperationAt(sum, OcAdd) || isOperationAt(sum, OcSub)) ||
            (read != name && std::strcmp(read, name) != 0))
            return kFusionNone;
        return kThisFieldUpdate;
    }
    const bool compound =
        isOperationAt(store, OcAddAssignInd) || isOperationAt(store, OcSubAssignInd);
    return compound ? kThisFieldCompound : static_cast<uint8_t>(kFusionNone);
}

// The push of the number the field update at `at` of form `form`
// (`fieldUpdateForm`) adds or subtracts.
const VunInstr* fieldUpdateOperand(const VunCode* code, unsigned at, uint8_t form) {
    return code->at(static_cast<int>(at + (form == kThisFieldCompound ? 3 : 6)));
}

// The field update at `at` of form `form` made on `object` with the number
// `x`: when the field holds a number that can change in place
// (`addToNumberField`) it does so here; false, with nothing changed, when
// the records must run one by one.
__attribute__((always_inline)) inline bool updateFieldBy(const VunCode* code, Value* object,
                                                         unsigned at, uint8_t form,
                                                         const Value* x) {
    const VunInstr* target = code->at(static_cast<int>(at + 1));
    ClassInstanceValue* instance = ClassInstanceValue::plainFieldSite(object, target->operand);
    if (instance == nullptr) return false;
    const VunInstr* store = code->at(static_cast<int>(at + form));
    const bool subtract = form == kThisFieldCompound
                              ? store->opCode == OcSubAssignInd
                              : code->at(static_cast<int>(at + 7))->opCode == OcSub;
    return instance->addToNumberField(nameText(target->operand), x, subtract, store->memberCache);
}

// The update of a field of `object` (the running `this`) by a number that
// the `this` at `at` starts, whose records have the form `form`: false when
// the records must run one by one.
bool fieldUpdate(Interpreter* I, Value* object, unsigned at, uint8_t form) {
    const Value* x = pushedNumber(I, fieldUpdateOperand(I->code, at, form));
    return x != nullptr && updateFieldBy(I->code, object, at, form, x);
}

// 132: `this`. A read of one of its fields by name that follows (`push
// name; index`) runs here too when the field is a plain one of a script
// class instance: its value is pushed in place of `this`; so does the
// update of a number field that follows (`fieldUpdate`). Anything else
// (a property, a method, a name the class lacks, a full stack) leaves the
// read to its own instruction.
OpStep pushThis(Interpreter* I) {
    if (I->thisStack->isEmpty()) {
        I->vun_wrer("can not use 'this' outside method\n");
        return OpStep::Fail;
    }
    Value* object = I->thisStack->top();
    VunStack<Value*>* values = I->valueStack;
    if ((I->stepMode & Interpreter::kStepAsk) == 0 && values->count < values->capacity) {
        if (const int taken = I->thisFieldUpdate(I->code->at(I->pc), I->pc)) {
            I->pc += taken;
            return OpStep::Next;
        }
        const VunInstr* read = ahead(I, 2);
        const VunInstr* name = isOperationAt(read, OcIndex) ? ahead(I, 1) : nullptr;
        const char* text = pushedName(name);
        ClassInstanceValue* instance =
            text != nullptr ? ClassInstanceValue::plainFieldSite(object, name->operand) : nullptr;
        if (instance != nullptr) {
            // The read runs as its own instruction: whether it is part of an
            // assignment target (a shared field is then made private first)
            // is asked of the read, not of `this`.
            I->pc += 2;
            if (Value* field = instance->cachedField(text, read->memberCache)) {
                if (field->type() != VTProperty) {
                    values->push(field);  // the read's reference moves to the stack
                    return OpStep::Next;
                }
                field->release();
            }
            I->pc -= 2;
        }
    }
    I->push(object);
    return OpStep::Next;
}

// 85: the object on top (it stays) goes to the temporaries too. The method
// look-up by name that follows (`push name; method`) runs here too when the
// object is a script class instance that has the method: the method takes
// the object's place. A look-up that fails is left to its own instruction,
// which reports it.
OpStep tempCopy(Interpreter* I) {
    Value* top = I->valueStack->top();
    I->tempStack->push(top);
    top->addRef();
    if ((I->stepMode & Interpreter::kStepAsk) != 0) return OpStep::Next;
    const VunInstr* look = ahead(I, 2);
    const char* text = isOperationAt(look, OcMethod) ? pushedName(ahead(I, 1)) : nullptr;
    if (text == nullptr) return OpStep::Next;
    Value* method = methodFor(I, top, text, look->memberCache, true);
    if (method == nullptr) return OpStep::Next;
    I->valueStack->items[I->valueStack->count - 1] = method;  // the look-up's reference
    top->release();
    I->pc += 2;
    return OpStep::Next;
}

// 83: the temporary on top goes back to the value stack. When it is the
// object of a method call whose context follows (`enter context; drop the
// temporary; drop`), the context is entered here and the temporary let go
// of, with the value stack as those steps leave it.
OpStep tempPush(Interpreter* I) {
    if (I->tempStack->isEmpty()) throw EAssert();
    Value* object = I->tempStack->top();
    if ((I->stepMode & Interpreter::kStepAsk) == 0 && isOperationAt(ahead(I, 1), OcEnterContext) &&
        isOperationAt(ahead(I, 2), OcTempDrop) && isOperationAt(ahead(I, 3), OcDrop)) {
        enterContext(I, object);
        I->tempStack->pop()->release();
        I->pc += 3;
        return OpStep::Next;
    }
    I->push(object);
    return OpStep::Next;
}

// 137: `thisclass`: the class entered last, or the class of the instance
// whose context was entered last.
OpStep pushThisClass(Interpreter* I) {
    Value* cls = nullptr;
    if (!I->contextKinds->isEmpty()) {
        const int kind = I->contextKinds->top();
        if (kind == kContextClass && !I->thisClassStack->isEmpty()) {
            cls = I->thisClassStack->top();
        } else if (kind == kContextInstance && !I->thisStack->isEmpty()) {
            Value* object = I->thisStack->top();
            if (object->isClassInstance())
                cls = static_cast<ClassInstanceValue*>(object)->userClass;
        }
    }
    if (cls == nullptr) {
        I->vun_wrer("can not use 'thisclass' outside class method\n");
        return OpStep::Fail;
    }
    I->push(cls);
    return OpStep::Next;
}

// 133 and 134: the element at a position of an object (a property as a
// rule), read with the object as `this`. 134 and an index property leave
// the object on the this-stack for the property's own operation.
OpStep objectItem(Interpreter* I, bool keepThis) {
    VunStack<Value*>* values = I->valueStack;
    Value* position = values->items[values->count - 1];
    Value* object = values->items[values->count - 2];
    needRoom(I->thisStack);
    values->count -= 2;
    Value* target = isVariable(object) ? object->getValue(I) : object;
    Value* element = target != nullptr && position->type() == VTInteger
                         ? target->at(static_cast<int>(integerOperand(position)), I)
                         : nullptr;
    if (element == nullptr) {
        GetIndexError(object, position);
        return OpStep::Fail;
    }
    I->thisStack->push(target);
    target->addRef();
    if (keepThis || isIndexProperty(element)) {
        values->push(element);  // `at` handed over one reference
        object->release();
        position->release();
        return OpStep::Next;
    }
    Value* v = element->getValue(I);
    const bool owned = v != nullptr && readHandsOverReference(element);
    I->thisStack->pop()->release();
    if (v == nullptr) {
        element->release();
        GetIndexError(object, position);
        return OpStep::Fail;
    }
    I->push(v);
    if (owned) v->release();
    element->release();
    object->release();
    position->release();
    return OpStep::Next;
}

// ---- pointers ----

// 140: a pointer to the value on top. A value nothing else holds is kept
// alive by the pointer: most values count the pointer's registration as a
// holder; for one that does not, the pointer takes a reference of its own.
void makePointer(Interpreter* I) {
    Value* v = I->pop();
    v->Unlink(I);
    auto* pointer = new PointerValue(v);
    // Counted after the registration; the popped entry's reference is ours.
    if (v->refCount() < 2) {
        pointer->setFlag(kFlagOwnsTarget);
        v->addRef();
    }
    // A pointer to a local acts on its cell in this frame, not on the cell
    // of the same slot in whatever frame runs when it is used.
    if (v->type() == VTLocalVariable) {
        if (LocalVariableValue* view = static_cast<LocalVariableValue*>(v)->cellView(I))
            pointer->actOnCell(view);
    }
    I->push(pointer);
    v->release();
}

// 138 (`asVariable` false) and 139: the target of a pointer. No target
// ends the run at once.
OpStep dereference(Interpreter* I, bool asVariable) {
    Value* pointer = I->pop();
    Value* target = pointer->resolve_pointer(I);
    if (target == nullptr) {
        UnaryOpError("*", pointer);
        return OpStep::Abort;
    }
    if (asVariable && !isVariable(target)) {
        I->valueStack->push(pointer);  // the pointer goes back with its reference
        return OpStep::Next;
    }
    if (!asVariable && isVariable(target)) {
        target = target->getValue(I);
        // A variable without a value reads as the shared untyped value.
        if (target == nullptr) target = I->noValue;
    }
    I->push(target);
    pointer->release();
    return OpStep::Next;
}

// ---- temporaries ----

// 86: a private form of the popped value goes to the temporaries.
void privateTemporary(Interpreter* I) {
    needRoom(I->tempStack);
    Value* v = I->valueStack->top();
    Value* kept;
    if (isVariable(v)) {
        v->Unlink(I);
        kept = v->getValue(I);
        if (kept == nullptr) kept = I->noValue;
        kept->addRef();
    } else {
        kept = ownedCopy(v);
        if (kept == nullptr) throw EAssert();
    }
    I->tempStack->push(kept);
    I->pop();
    v->release();
}

// ---- the pipe ----

// 100: the value waiting in the pipe comes back to the value stack.
OpStep pipeOut(Interpreter* I) {
    if (I->pipeStack->isEmpty()) {
        I->vun_wrer("pipe is empty\n");
        return OpStep::Fail;
    }
    I->valueStack->push(I->pipeStack->top());  // the reference moves
    I->pipeStack->pop();
    return OpStep::Next;
}

// 101: the value on top goes into the pipe; nothing (or a null entry)
// sends a plain untyped value instead.
void pipeIn(Interpreter* I) {
    needRoom(I->pipeStack);
    VunStack<Value*>* values = I->valueStack;
    if (values->count > 0 && values->top() != nullptr) {
        I->pipeStack->push(values->pop());  // the reference moves
        return;
    }
    if (values->count > 0) values->pop();
    Value* plain = new Value(kOrdinaryFlags);
    plain->addRef();
    I->pipeStack->push(plain);
}

// ---- substitution records ----

// 107 (108 empties the records first): the popped value becomes the record
// of the instruction's substitution; its reference moves into the record.
// Past the room the value is released and the overflow is marked, for the
// reader of the records to refuse the text.
void recordSubst(Interpreter* I, const VunInstr* instr) {
    Value* v = I->pop();
    if (I->nSubsts >= Interpreter::kSubstRoom) {
        if (v != nullptr) v->release();
        I->substOverflow = true;
        return;
    }
    I->substs[I->nSubsts++] =
        SubstInfo{instr->subst.start, instr->subst.length, instr->substFlag != 0, v};
}

// 125: the "$" substitutions of the string on top (it stays) replace the
// records.
void applySubsts(Interpreter* I) {
    // A selection on top stands for a new value, which goes after the read.
    const ResolvedOperand v(I->valueStack->top(), I);
    if (!v || v->type() != VTString) return;
    // The text is held while the substitutions run code that may change it.
    const VunString text = static_cast<StringValue*>(v.get())->text();
    I->releaseSubsts();
    I->nSubsts = evalString(text.cs(), I->substs, Interpreter::kSubstRoom, false, I);
}

}  // namespace

void Interpreter::releaseSubsts(int keep) {
    for (int k = keep; k < nSubsts; ++k) {
        if (substs[k].value != nullptr) substs[k].value->release();
        substs[k].value = nullptr;
    }
    if (nSubsts > keep) nSubsts = keep;
    if (keep == 0) substOverflow = false;
}

int Interpreter::thisFieldUpdate(VunInstr* instr, int ip) {
    if (instr->fusion == kFusionUnread) instr->fusion = fieldUpdateForm(code, ip);
    const uint8_t form = instr->fusion;
    // Updating in place pushes nothing; the records would push up to four
    // values, and a stack without that room is left to refuse them.
    if (form == kFusionNone || thisStack->isEmpty() ||
        valueStack->count + kFieldUpdateDepth > valueStack->capacity) {
        return 0;
    }
    // An initialiser's records run while a budget or the debugger watches:
    // their own steps count and show.
    if (form == kThisFieldInit) {
        return stepMode == 0 && fieldInitialise(this, thisStack->top(), static_cast<unsigned>(ip))
                   ? form
                   : 0;
    }
    return fieldUpdate(this, thisStack->top(), static_cast<unsigned>(ip), form) ? form : 0;
}

bool Interpreter::constantFieldInitialisers(int from, int to, Value* instance) {
    if (stepMode != 0 || from < 0 || to > code->count || from >= to) return false;
    // The records first, with nothing changed: constant initialisers
    // (`this; push position; push constant; store-if-empty`), forward jumps
    // over the methods' bodies, the no-operation that ends a method, and
    // the end record last.
    for (int at = from; at < to - 1;) {
        const VunInstr* instr = code->at(at);
        if (isOperationAt(instr, OcThis) && at + 4 < to &&
            isFieldInitialiser(code, static_cast<unsigned>(at))) {
            at += 4;
        } else if (isOperationAt(instr, OcJump) && instr->arg > at && instr->arg < to) {
            at = instr->arg;
        } else if (isOperationAt(instr, OcNop120) || isOperationAt(instr, OcNop)) {
            ++at;
        } else {
            return false;
        }
    }
    if (!isOperationAt(code->at(to - 1), OcEnd)) return false;
    for (int at = from; at < to - 1;) {
        const VunInstr* instr = code->at(at);
        if (isOperationAt(instr, OcThis)) {
            if (!fieldInitialise(this, instance, static_cast<unsigned>(at))) return false;
            at += 4;
        } else {
            at = isOperationAt(instr, OcJump) ? instr->arg : at + 1;
        }
    }
    return true;
}

Value* Interpreter::fieldUpdateBody(const UserFunctionValue* f, Value* object, Value* argument) {
    int at = f->bodyStart;
    if (at < 0 || f->bodyEnd > code->count || at + 3 > f->bodyEnd) return nullptr;
    // The first parameter's default, which a value of a known type does
    // not want, comes first.
    const VunInstr* const first = code->at(at);
    if (first->kind == BcPushOperand && !f->params.empty() &&
        first->operand == f->params[0].variable) {
        if (argument == nullptr || argument->type() == VTUnknown ||
            !isOperationAt(code->at(at + 2), OcAssignIfUnknown)) {
            return nullptr;
        }
        at += 3;
        if (at >= f->bodyEnd) return nullptr;
    }
    VunInstr* const head = code->at(at);
    if (!isOperationAt(head, OcThis)) return nullptr;
    if (head->fusion == kFusionUnread)
        head->fusion = fieldUpdateForm(code, static_cast<unsigned>(at));
    const uint8_t form = head->fusion;
    if ((form != kThisFieldUpdate && form != kThisFieldCompound) || at + form + 3 != f->bodyEnd)
        return nullptr;
    // The body's end: the push of the null it returns, then its end.
    const VunInstr* const result = code->at(at + form + 1);
    if (result->kind != BcPushOperand || (result->flags & VunInstr::kUnlink) != 0 ||
        !isOperationAt(code->at(at + form + 2), OcEnd)) {
        return nullptr;
    }
    // The update's operand: the first parameter, which holds the argument's
    // bound value, or a constant; the records would push up to four values
    // and the null.
    const VunInstr* const push = fieldUpdateOperand(code, static_cast<unsigned>(at), form);
    const bool parameter = push->kind == BcPushValue && argument != nullptr && !f->params.empty() &&
                           push->operand == f->params[0].variable;
    if ((push->flags & VunInstr::kUnlink) != 0 || (!parameter && push->kind != BcPushOperand) ||
        valueStack->count + kFieldUpdateDepth + 1 > valueStack->capacity) {
        return nullptr;
    }
    const Value* const x = parameter ? plainValue(argument) : push->operand;
    if (x == nullptr || (x->type() != VTReal && x->type() != VTInteger)) return nullptr;
    return updateFieldBy(code, object, static_cast<unsigned>(at), form, x) ? result->operand
                                                                           : nullptr;
}

// ---- the dispatcher of this family ----

Interpreter::OpStep Interpreter::contextOp(VunInstr* instr) {
    switch (instr->opCode) {
    // ---- method look-ups ----
    case OcMethod: return methodOf(this, instr);
    case OcClassMethod: return classMethodOf(this);

    // ---- temporaries ----
    case OcTempPush: return tempPush(this);
    case OcTempMove:
        tempStack->push(valueStack->top());  // the reference moves
        valueStack->pop();
        return OpStep::Next;
    case OcTempCopy: return tempCopy(this);
    case OcTempPrivate: privateTemporary(this); return OpStep::Next;
    case OcTempDrop:
        needEntries(tempStack);
        tempStack->pop()->release();
        return OpStep::Next;

    // ---- the value stack ----
    case OcSwap: {
        Value** items = valueStack->items + valueStack->count;
        Value* top = items[-1];
        items[-1] = items[-2];
        items[-2] = top;
        return OpStep::Next;
    }
    case OcDrop:
        if (valueStack->count > 0) {
            Value* v = pop();
            if (v != nullptr) v->release();
        }
        return OpStep::Next;

    // ---- shadowing of variables by locals ----
    case OcSetLink:
    case OcRestoreLink: {
        Value* v = pop();
        if (isVariable(v)) {
            auto* variable = static_cast<VariableValue*>(v);
            if (instr->opCode == OcSetLink)
                variable->setLink(this);
            else
                variable->restoreLink(this);
        }
        v->release();
        return OpStep::Next;
    }

    // ---- the pipe ----
    case OcPipeOut: return pipeOut(this);
    case OcPipeIn: pipeIn(this); return OpStep::Next;

    // ---- "$" substitution records ----
    case OcSubstFirst:
        releaseSubsts();
        recordSubst(this, instr);
        return OpStep::Next;
    case OcSubst: recordSubst(this, instr); return OpStep::Next;
    case OcSubstApply: applySubsts(this); return OpStep::Next;

    // ---- contexts ----
    case OcEnterContext: enterContext(this, valueStack->top()); return OpStep::Next;
    case OcLeaveContext: return leaveCallContext(this);
    case OcThis: return pushThis(this);
    case OcObjectItem: return objectItem(this, false);
    case OcObjectItemThis: return objectItem(this, true);
    case OcEnterPlain: enterPlain(this); return OpStep::Next;
    case OcLeavePlain: leavePlain(this); return OpStep::Next;
    case OcThisClass: return pushThisClass(this);

    // ---- pointers ----
    case OcDerefValue: return dereference(this, false);
    case OcDerefVariable: return dereference(this, true);
    case OcPointer: makePointer(this); return OpStep::Next;

    default:
        vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
        return OpStep::Fail;
    }
}
