// Index, attribute, size and inline conversion operations: element reads by
// one index or by several, deletion of elements, the current object of a
// class, attribute reads, the size "$" stands for inside brackets, and the
// built-in conversions the compiler turns into single instructions.
#include <typeinfo>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/exceptions.h"
#include "builtins/containerbuiltins.h"
#include "shell/commandsupport.h"
#include "shell/indexoperands.h"
#include "shell/interpreter.h"
#include "shell/loopvalues.h"
#include "shell/runerrors.h"
#include "shell/valueprinters.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/propertyvalue.h"
#include "values/stringvalues.h"
#include "values/wordvalues.h"

namespace {

using OpStep = Interpreter::OpStep;

// An error function's answer (always false) as the failure continuation.
inline OpStep failed(bool) { return OpStep::Fail; }

inline bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}
// Strings and positional containers read a plain integer index by 1-based
// position, negative positions counting from the end.
inline bool readsByPosition(const Value* v) {
    return v->type() == VTString || v->hasFlag(kFlagCollection);
}

// Moves a reference the caller owns onto the value stack. Every caller has
// popped at least one operand before, so the stack has room.
inline void pushOwned(Interpreter& I, Value* v) { I.valueStack->push(v); }

// Pushes a result that carries no reference of its own (a new value, or a
// conversion's answer); a full stack leaves nothing behind.
void pushNew(Interpreter& I, Value* v) {
    ValueRef held(v);
    I.push(v);
}

// What a container operand is read through: a variable stands for the value
// it holds (null when it holds none), any other value for itself; one
// reference either way.
ValueRef resolvedContainer(Interpreter& I, Value* container) {
    if (!isVariable(container)) return ValueRef(container);
    return ValueRef(container->getValue(&I));
}

// The element of `container` at `index`, with the reference `at` and `At`
// hand over; null when there is none. A field of a script-class instance
// named by a string is found through the site's `cache`.
Value* elementAt(Interpreter& I, Value* container, Value* index, MemberSlotCache& cache) {
    // A position from 0x40000000 up is read as written by `At`, not as the
    // code of an end-relative position.
    if (isPlainInt(index) && plainInt(index) < kFromEndPosition && readsByPosition(container))
        return container->at(plainInt(index), &I);
    if (ClassInstanceValue* instance = ClassInstanceValue::plainFieldSite(container, index)) {
        Value* field = instance->cachedField(static_cast<StringValue*>(index)->text().cs(), cache);
        if (field != nullptr) return field;
    }
    return container->At(index, &I);
}

// The value a plain property computes for `container`, one reference owned;
// null when it yields none.
ValueRef propertyValue(Interpreter& I, PropertyValue* property, Value* container) {
    return ValueRef::adopt(property->readFor(container, &I));
}

// ---- element reads ----

// An index that picks several elements: a range, positions or a mask.
inline bool picksSeveral(const Value* index) {
    return index->type() == VTRange || index->type() == VTIarray || index->type() == VTLarray;
}

// 68: container, index -> the element; a property element is evaluated
// for the container, or left for its own index operation.
OpStep indexRead(Interpreter& I, const VunInstr* instr) {
    ValueRef index = ValueRef::adopt(I.pop());
    ValueRef container = ValueRef::adopt(I.pop());
    if (isVariable(container.get()) && (instr->flags & VunInstr::kUnlink)) container->Unlink(&I);
    ValueRef target = resolvedContainer(I, container.get());
    if (target && (instr->flags & VunInstr::kAssignTarget) && picksSeveral(index.get()) &&
        (target->isArray() || target->type() == VTTable)) {
        // Part of an assignment target: a view, so that the assignment
        // further on writes into the container rather than into a copy
        // (t[mask][2, "x"] = v changes the table's row).
        pushNew(I, new SelectionValue(target.get(), SelectionValue::SliceIndex, index.get(),
                                      kOrdinaryFlags, &I));
        return OpStep::Next;
    }
    ValueRef element =
        target ? ValueRef::adopt(elementAt(I, target.get(), index.get(), instr->memberCache))
               : ValueRef();
    if (!element) return failed(GetIndexError(container.detach(), index.detach()));
    if (element->type() != VTProperty) {
        pushOwned(I, element.detach());
        return OpStep::Next;
    }
    auto* property = static_cast<PropertyValue*>(element.get());
    if (property->indexed()) {
        // The property's own index operation takes the container off again.
        I.thisStack->push(target.get());
        static_cast<void>(target.detach());  // the this-stack entry holds it now
        pushOwned(I, element.detach());
        return OpStep::Next;
    }
    ValueRef value = propertyValue(I, property, target.get());
    if (!value) return failed(GetIndexError(container.detach(), index.detach()));
    pushOwned(I, value.detach());
    return OpStep::Next;
}

// 69: container, index -> a selection of the container by the index; a
// variable container is unlinked as the selection takes its value. A
// selection views a container's indexes: a value that takes none (an
// object's field or property, a document's root) would give a selection
// that selects nothing, so its element is read as 68 reads it.
OpStep selectionOf(Interpreter& I, const VunInstr* instr) {
    const VunStack<Value*>& stack = *I.valueStack;
    ValueRef held = resolvedContainer(I, stack.items[stack.count - 2]);
    if (held && held->numInd() == 0) return indexRead(I, instr);
    ValueRef index = ValueRef::adopt(I.pop());
    ValueRef container = ValueRef::adopt(I.pop());
    pushNew(I, new SelectionValue(container.get(), SelectionValue::SliceIndex, index.get(),
                                  kOrdinaryFlags, &I));
    return OpStep::Next;
}

// 70: an integer or string index reads an element; a global variable is
// read through its value, a local variable through its own `At`. Any other
// index makes a selection of the container.
OpStep indexReadApart(Interpreter& I, const VunInstr* instr) {
    ValueRef index = ValueRef::adopt(I.pop());
    ValueRef container = ValueRef::adopt(I.pop());
    if (index->type() != VTInteger && index->type() != VTString) {
        pushNew(I, new SelectionValue(container.get(), SelectionValue::SliceIndex, index.get(),
                                      kOrdinaryFlags, &I));
        return OpStep::Next;
    }
    ValueRef target =
        container->type() == VTGlobalVariable ? ValueRef(container->getValue(&I)) : container;
    Value* element = target ? elementAt(I, target.get(), index.get(), instr->memberCache) : nullptr;
    if (element == nullptr) return failed(GetIndexError(container.detach(), index.detach()));
    pushOwned(I, element);
    return OpStep::Next;
}

// 71: container, marker, indexes -> the element at all the indexes.
OpStep multiIndexRead(Interpreter& I) {
    IndexOperands indexes(I);
    ValueRef container = ValueRef::adopt(I.pop());
    ValueRef target =
        container->type() == VTGlobalVariable ? ValueRef(container->getValue(&I)) : container;
    Value* element = target ? target->At(indexes.count(), indexes.items(), &I) : nullptr;
    if (element == nullptr) {
        const int n = indexes.count();
        indexes.handOver();
        return failed(GetMulIndexError(container.detach(), n, indexes.items()));
    }
    pushOwned(I, element);
    return OpStep::Next;
}

// ---- deletion ----

// 77: container, index -> nothing; the element is removed. A variable is
// unlinked first unless its value is changed in place anyway.
OpStep deleteItem(Interpreter& I) {
    ValueRef index = ValueRef::adopt(I.pop());
    ValueRef container = ValueRef::adopt(I.pop());
    if (isVariable(container.get())) {
        Value* held = container->getValue(&I);
        if (held == nullptr || !held->hasFlag(kFlagInPlace | kFlagInPlaceAlways))
            container->Unlink(&I);
    }
    if (!del_at(container.get(), index.get(), &I))
        return failed(DeleteIndexError(container.detach(), index.detach()));
    return OpStep::Next;
}

// 78: container, marker, indexes -> nothing.
OpStep deleteMultiItem(Interpreter& I) {
    IndexOperands indexes(I);
    ValueRef container = ValueRef::adopt(I.pop());
    if (!del_at(container.get(), indexes.count(), indexes.items(), &I))
        return failed(DeleteMulIndexError(container.detach(), indexes.count(), indexes.items()));
    return OpStep::Next;
}

// ---- objects and attributes ----

// 79: class -> the value of its current object. A class without one gives
// the shared null instead of nothing to push.
OpStep currentObject(Interpreter& I) {
    ValueRef cls = ValueRef::adopt(I.pop());
    if (cls->type() != VTClass) throw EAssert();
    VunObjectValue* current = static_cast<ClassValue*>(cls.get())->getCurrent(&I);
    Value* value = current != nullptr ? current->getValue(&I) : nullptr;
    I.push(value != nullptr ? value : I.nullValue);
    return OpStep::Next;
}

// 60: object, name -> the attribute. A missing attribute ends the run, also
// inside a try block; its message is then printed, as the block's onError
// branch, which would read it, never runs.
OpStep attributeRead(Interpreter& I) {
    ValueRef name = ValueRef::adopt(I.pop());
    ValueRef object = ValueRef::adopt(I.pop());
    ValueRef target = object;
    if (isVariable(object.get())) {
        object->Unlink(&I);
        target = ValueRef(object->getValue(&I));
    }
    Value* attribute = target ? target->attlistAt(name.get(), &I) : nullptr;
    if (attribute == nullptr) {
        I.runEndingError("attlist has no member '%s'\n", name->asString(nullptr, nullptr).cs());
        return OpStep::Abort;
    }
    pushOwned(I, attribute);
    return OpStep::Next;
}

// ---- the size "$" stands for ----

// GetMulIndexError for operands that stay where they are (the container on
// the temporaries, the indexes on the value stack): each is lent one more
// reference for the error function to release.
OpStep sizeReadError(Value* container, int n, Value** indexes) {
    container->addRef();
    for (int k = 0; k < n; ++k) indexes[k]->addRef();
    return failed(GetMulIndexError(container, n, indexes));
}

// 123 with `arg` the position of the index holding the "$": the size of
// the container on top of the temporaries, or of the element the indexes
// before the "$" select. Those indexes are the `arg` entries right above
// the argument marker, in source order; anything the "$" item's own
// expression pushed before the size lies above them.
OpStep dollarSize(Interpreter& I, const VunInstr* instr) {
    if (I.tempStack->isEmpty()) throw EAssert();
    Value* container = I.tempStack->top();
    // A value that getValue makes (a preference's choice) goes with the step.
    cmd::ArgValue held(container, &I);
    Value* value = held.get();
    if (value == nullptr) return sizeReadError(container, 0, nullptr);
    const int arg = instr->arg;
    if (arg < 1 || value->numInd() > 1) {
        pushNew(I, I.newInt(value->size(arg, -1)));
        return OpStep::Next;
    }
    VunStack<Value*>& stack = *I.valueStack;
    const int given = I.argumentsAboveMarker();
    Value** above = &stack.items[stack.count - given];
    if (given < arg) return sizeReadError(container, given, above);
    int size;
    if (arg == 1 && isPlainInt(above[0])) {
        size = value->size(1, plainInt(above[0]) - 1);
    } else {
        ValueRef element = ValueRef::adopt(value->At(arg, above, &I));
        if (!element) return sizeReadError(container, arg, above);
        size = element->size(0, -1);
    }
    pushNew(I, I.newInt(size));
    return OpStep::Next;
}

// ---- inline conversions ----

// 150, 151: the value's own conversion; `name` for the message.
OpStep convertInline(Interpreter& I, const char* name, Value* (Value::*convert)(Interpreter*)) {
    ValueRef v = ValueRef::adopt(I.pop());
    Value* result = (v.get()->*convert)(&I);
    if (result == nullptr) return failed(InlineError(name, v.detach()));
    I.push(result);
    return OpStep::Next;
}

// The current text of the system variable "translateString".
VunString translateText(Interpreter& I) {
    Value* variable = I.shell != nullptr ? I.shell->translateStringVar : nullptr;
    Value* text = variable != nullptr ? variable->getValue(&I) : nullptr;
    if (text == nullptr || text->type() != VTString) return "";
    return static_cast<StringValue*>(text)->text();
}

// The string form of `v` for 152; null when it has none. Integer and real
// arrays and matrices give their text picture over "translateString".
Value* stringForm(Interpreter& I, Value* v) {
    switch (v->type()) {
    case VTIarray: return static_cast<IarrayValue*>(v)->convertToString(translateText(I));
    case VTRarray: return static_cast<RarrayValue*>(v)->convertToString(translateText(I));
    case VTMatrix: return static_cast<MatrixValue*>(v)->convertToString(translateText(I));
    case VTSarray: {
        auto* strings = static_cast<SarrayValue*>(v);
        return newFastString(&I, strings->size(0, -1) > 0 ? strings->text(0) : VunString(""));
    }
    case VTInteger:
    case VTReal: return newFastString(&I, v->asString(nullptr, nullptr));
    default: return v->asStringValue(&I);
    }
}

// 152: value -> its string form.
OpStep toString(Interpreter& I) {
    ValueRef v = ValueRef::adopt(I.pop());
    Value* result = stringForm(I, v.get());
    if (result == nullptr) return failed(InlineError("VunString", v.detach()));
    I.push(result);
    return OpStep::Next;
}

// 153: integer -> the character of its low byte.
OpStep toChar(Interpreter& I) {
    ValueRef v = ValueRef::adopt(I.pop());
    if (v->type() != VTInteger) return failed(InlineError("Char", v.detach()));
    I.push(new CharValue(static_cast<int>(integerOperand(v.get()) & 0xff)));
    return OpStep::Next;
}

// 154: a character's number, or the one byte of a one-byte string as a
// signed number.
OpStep ord(Interpreter& I) {
    ValueRef v = ValueRef::adopt(I.pop());
    if (v->type() == VTInteger && v->subtype() == kSubtypeChar) {
        I.push(I.intResult(static_cast<int>(integerOperand(v.get()))));
        return OpStep::Next;
    }
    if (v->type() == VTString) {
        const VunString& text = static_cast<StringValue*>(v.get())->text();
        if (text.length() == 1) {
            I.push(I.intResult(static_cast<signed char>(text.cs()[0])));
            return OpStep::Next;
        }
    }
    return failed(InlineError("Ord", v.detach()));
}

// 155: the positions a selection picks (the built-in "Index" of one
// argument); 156: the same of the selection inverted in place first.
OpStep indexOf(Interpreter& I, bool inverted) {
    ValueRef v = ValueRef::adopt(I.pop());
    if (inverted && (v->type() != VTSelection || !static_cast<SelectionValue*>(v.get())->invert()))
        return failed(InlineError("Index", v.detach()));
    Value* argument = v.get();
    Value* result = fIndex_(1, &argument, &I);
    if (result == nullptr) return failed(InlineError("Index", v.detach()));
    I.push(result);
    return OpStep::Next;
}

}  // namespace

int Interpreter::indexInLoop(VunInstr* instr, int ip) {
    VunStack<Value*>* const stack = valueStack;
    Value* const index = stack->items[stack->count - 1];
    Value* const container = stack->items[stack->count - 2];
    // A position of a plain collection (`elementAt`'s read by position; a
    // position from 0x40000000 up is left to it), or a field by name. The
    // read asks whether the running instruction is part of an assignment
    // target (an element read there is made private first): it must be
    // this one, not the last the general path ran, which may be the
    // target's read when this read is on the right side.
    pc = ip;
    Value* element;
    if (isPlainInt(index)) {
        if (plainInt(index) >= kFromEndPosition || typeid(*container) != typeid(CollectionValue))
            return -1;
        element = container->at(plainInt(index), this);
    } else if (ClassInstanceValue* instance =
                   ClassInstanceValue::plainFieldSite(container, index)) {
        element = instance->cachedField(static_cast<StringValue*>(index)->text().cs(),
                                        instr->memberCache);
    } else {
        return -1;
    }
    // Nothing there, or a property, which the read evaluates: the general
    // read, which finds the same.
    if (element == nullptr || element->type() == VTProperty) {
        if (element != nullptr) element->release();
        return -1;
    }
    // The read's reference moves to the stack; the operands go.
    --stack->count;
    stack->items[stack->count - 1] = element;
    const auto goesQuietly = [](const Value* v) {
        return v->refCount() > 1 && !v->hasFlag(kFlagTableColumn);
    };
    if (goesQuietly(container) && goesQuietly(index)) {
        container->releaseQuietly();
        index->releaseQuietly();
        return 1;
    }
    // An operand that goes may run code (a destructor): in the state the
    // general read runs it in.
    pc = ip;
    cursor = &code->items[ip];
    errorFlag = 0;
    curFlags = static_cast<short>(instr->flags);
    container->release();
    index->release();
    return 0;
}

Interpreter::OpStep Interpreter::indexOp(VunInstr* instr) {
    switch (instr->opCode) {
    case OcIndex: return indexRead(*this, instr);
    case OcSelect: return selectionOf(*this, instr);
    case OcIndexApart: return indexReadApart(*this, instr);
    case OcMultiIndex: return multiIndexRead(*this);
    case OcDeleteItem: return deleteItem(*this);
    case OcDeleteMultiItem: return deleteMultiItem(*this);
    case OcCurrentObject: return currentObject(*this);
    case OcAttribute: return attributeRead(*this);
    case OcSize: return dollarSize(*this, instr);
    case OcNof: {
        ValueRef v = ValueRef::adopt(pop());
        push(newInt(v->size(0, -1)));
        return OpStep::Next;
    }
    case OcToInt: return convertInline(*this, "Integer", &Value::asIntValue);
    case OcToReal: return convertInline(*this, "Real", &Value::asRealValue);
    case OcToString: return toString(*this);
    case OcToChar: return toChar(*this);
    case OcOrd: return ord(*this);
    case OcIndexOf: return indexOf(*this, false);
    case OcIndexInverted: return indexOf(*this, true);
    default:
        vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
        return OpStep::Fail;
    }
}
