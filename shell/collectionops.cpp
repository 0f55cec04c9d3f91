// Collection constructors, target lists, ranges and multi-index compound
// assignment: the operations that build one value out of a run of stack
// entries closed by the argument marker.
#include "shell/interpreter.h"

#include <typeinfo>
#include <utility>

#include "arrays/collectionvalues.h"
#include "arrays/indexvalues.h"
#include "base/exceptions.h"
#include "shell/runerrors.h"
#include "shell/valueprinters.h"
#include "shell/vuncode.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valueoperators.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

int markerId(const Value* v) {
    if (v == nullptr || v->type() != VTRword) return 0;
    return static_cast<const RWordValue*>(v)->id;
}

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// The kind that chooses a constructed array's element type: the subtype
// when set, else the type code; a range and a 64-bit integer count as an
// integer (the list of integers is a long array when one needs 64 bits),
// a name marker as a string.
int kindOf(Value* v) {
    const int kind = v->subtype() != 0 ? v->subtype() : static_cast<int>(v->type());
    if (kind == VTRange || kind == kSubtypeLong) return VTInteger;
    if (kind == kNameMarkerWord) return VTString;
    return kind;
}

// The running kind after an item of kind `item`: kept when equal or when
// the item is a null, taken over from a run of nulls, else mixed (0).
int mergeKind(int running, int item) {
    if (item == running || item == VTNull) return running;
    if (running == VTNull) return item;
    return 0;
}

// The copy a list keeps of a value someone else holds. A pooled temporary
// number is kept as a plain one: the same value and attributes, without the
// link to the interpreter's pool that only temporaries need (8 bytes an item).
Value* keptCopy(Value* v) {
    if (typeid(*v) == typeid(FastIntValue)) return static_cast<IntValue*>(v)->IntValue::makeCopy();
    if (typeid(*v) == typeid(FastRealValue))
        return static_cast<RealValue*>(v)->RealValue::makeCopy();
    return v->makeCopy();
}

// What a list item stores: a variable stands for its value, copied when
// someone else holds that value too, so later changes of the variable leave
// the list alone. A variable without a value stores a new null (the
// collection marks its items, so a shared one is not handed to it).
ValueRef storedItem(Interpreter* I, Value* entry) {
    if (!isVariable(entry)) return ValueRef(entry);
    Value* v = entry->getValue(I);
    if (v == nullptr) return ValueRef(new NULLValue(VTUnknown));
    return v->refCount() > 1 ? heldCopy(v, keptCopy(v)) : ValueRef(v);
}

// The text a named item is filed under: a string's text, else "".
VunString itemName(Value* name) {
    if (name->type() != VTString) return VunString("");
    return static_cast<StringValue*>(name)->text();
}

// The constructed collection in its final form: kept for a mixed or named
// list, else converted to the array of its one kind.
ValueRef finalForm(Interpreter* I, ValueRef list, int kind) {
    auto* items = static_cast<CollectionValue*>(list.get());
    Value* converted = nullptr;
    switch (kind) {
    case 0: return list;
    case VTInteger: converted = items->asIntegerArray(I); break;
    case VTLogical: converted = items->asLarrayValue(I); break;
    case VTReal: converted = items->asRarrayValue(I); break;
    case VTString: converted = items->asSarrayValue(I); break;
    default: converted = items->asArrayValue(I, static_cast<VType>(kind)); break;
    }
    return converted != nullptr ? ValueRef(converted) : list;
}

const char* compoundOperatorText(int opCode) {
    switch (opCode) {
    case OcAddAssignMulti: return "+=";
    case OcSubAssignMulti: return "-=";
    case OcMulAssignMulti: return "*=";
    default: return "/=";
    }
}

Value* applyCompound(int opCode, Value* element, Value* operand, Interpreter* I) {
    switch (opCode) {
    case OcAddAssignMulti: return add(element, operand, I);
    case OcSubAssignMulti: return sub(element, operand, I);
    case OcMulAssignMulti: return mul(element, operand, I);
    default: return dv(element, operand, I);
    }
}

// Stores `v` at the multi-index position of `target`, through the variable
// when the target is one so that it unshares its value first.
bool storeMultiIndexed(Value* target, int n, Value** indexes, Value* v, Interpreter* I) {
    switch (target->type()) {
    case VTGlobalVariable:
        return static_cast<GlobalVariableValue*>(target)->SetIndValue(n, indexes, v, I);
    case VTLocalVariable:
        return static_cast<LocalVariableValue*>(target)->SetIndValue(n, indexes, v, I);
    default: return target->setIndValue(n, indexes, v, I);
    }
}

// The number of items above the argument marker: a named item is three
// entries (value, name, name marker), any other item one.
int listLength(const VunStack<Value*>& stack) {
    int n = 0;
    for (int k = stack.count - 1; k >= 0 && !isArgMarker(stack.items[k]); ++n)
        k -= markerId(stack.items[k]) == kNameMarkerWord ? 3 : 1;
    return n;
}

// Pops the items down to the argument marker into a new collection and
// gives it its final form. Named items and variables follow storedItem.
ValueRef popListItems(Interpreter* I) {
    VunStack<Value*>& stack = *I->valueStack;
    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    // A record's room is its size: a few slots, made once.
    items->reserve(listLength(stack));
    int kind = 0;
    if (stack.count > 0 && markerId(stack.top()) != kArgMarkerWord &&
        markerId(stack.top()) != kNameMarkerWord) {
        Value* first = stack.top()->getValue(I);
        kind = first != nullptr ? kindOf(first) : VTNull;
        // A value that getValue makes (a preference's choice) is only read.
        dropTemporary(first, stack.top());
    }
    while (stack.count > 0 && !isArgMarker(stack.top())) {
        ValueRef entry = ValueRef::adopt(I->pop());
        if (markerId(entry.get()) == kNameMarkerWord) {
            // Malformed code without the name and value ends the list here.
            if (stack.count < 2) break;
            ValueRef name = ValueRef::adopt(I->pop());
            ValueRef value = ValueRef::adopt(I->pop());
            ValueRef item = storedItem(I, value.get());
            // The entry shares the name's text with the code's constant.
            items->appendNamed(item.get(), itemName(name.get()));
            kind = 0;
            continue;
        }
        ValueRef item = storedItem(I, entry.get());
        items->Insert(item.get(), "", -1, false);
        kind = mergeKind(kind, kindOf(item.get()));
    }
    if (stack.count > 0) I->pop()->release();
    return finalForm(I, std::move(list), kind);
}

// Joins the value below `chunk` on the stack behind it and pushes `chunk`.
// The compiler emits the items last first, so the group just built holds the
// items that stand before those of the value below. The group is new; the
// value below, which may be the code list's constant of the first group, is
// only read, so building the same list again starts from the same groups.
int appendChunk(Interpreter* I, Value* chunk) {
    ValueRef below = ValueRef::adopt(I->pop());
    if (chunk->appendAssign(below.get(), false, nullptr) == nullptr) {
        // Groups whose arrays cannot be joined: say so rather than push a
        // list that silently lacks some.
        chunk->addRef();
        return BinaryOpError("//", chunk, below.detach());
    }
    I->push(chunk);
    return 1;
}

int buildTargetList(Interpreter* I) {
    VunStack<Value*>& stack = *I->valueStack;
    ValueRef list(new CollectionValue(0, nullptr));
    while (stack.count > 0 && !isArgMarker(stack.top())) {
        ValueRef entry = ValueRef::adopt(I->pop());
        const VType type = entry->type();
        if (type != VTLocalVariable && type != VTGlobalVariable && type != VTNull) {
            return I->vun_wrer("cannot assign to a constant in {a b c}={x y z}\n");
        }
        list->Insert(entry.get(), "", -1, false);
    }
    if (stack.count > 0) I->pop()->release();
    I->push(list.get());
    return 1;
}

int buildRange(Interpreter* I) {
    ValueRef high = ValueRef::adopt(I->pop());
    ValueRef low = ValueRef::adopt(I->pop());
    RangeValue* range = make_range(low.get(), high.get(), I);
    if (range == nullptr) {
        return I->vun_wrer("type mismatch in an index range expression '[%s:%s]'\n",
                           low->FullType().cs(), high->FullType().cs());
    }
    I->push(range);
    return 1;
}

// `+=`, `-=`, `*=` or `/=` on the element the indices choose. The element
// is read, combined and stored back through the target.
int multiIndexAssign(Interpreter* I, int opCode) {
    // Held until the indices are gathered: a full index buffer throws.
    ValueRef operand = ValueRef::adopt(I->pop());
    const int n = I->popIndexOperands();
    Value** indexes = I->indexOperands;
    ValueRef target = ValueRef::adopt(I->pop());
    Value* container = target->getValue(I);
    ValueRef element =
        container != nullptr ? ValueRef::adopt(container->At(n, indexes, I)) : ValueRef();
    if (!element) return GetMulIndexError(target.detach(), n, indexes);
    // A refused operator leaves the element as it is: storing the no-value
    // in its place would lose it without a word.
    ValueRef updated(applyCompound(opCode, element.get(), operand.get(), I));
    const bool stored = updated && storeMultiIndexed(target.get(), n, indexes, updated.get(), I);
    if (!stored) {
        OpAssignMulIndexError(compoundOperatorText(opCode), target.detach(), n, indexes,
                              operand.detach());
    }
    I->releaseIndexOperands(n);
    return stored ? 1 : 0;
}

// A selection of the container by several indexes: the first index opens
// it, each further one starts the container's next dimension unless it
// falls on a multiple of the dimension count (a number after the rows of a
// table stays on the rows).
int multiSelect(Interpreter* I) {
    const int n = I->popIndexOperands();
    Value** indexes = I->indexOperands;
    ValueRef container = ValueRef::adopt(I->pop());
    Value* value = n > 0 ? container->getValue(I) : nullptr;
    const int d = value != nullptr ? value->numInd() : 0;
    if (d == 0) return GetMulIndexError(container.detach(), n, indexes);
    ValueRef selection(
        new SelectionValue(value, SelectionValue::SliceIndex, indexes[0], kOrdinaryFlags, I));
    auto* levels = static_cast<SelectionValue*>(selection.get());
    bool added = true;
    for (int i = 1; i < n && added; ++i) {
        const bool rowsOfTable = value->type() == VTTable && indexes[i]->type() != VTString;
        if (i % d != 0 && !rowsOfTable) {
            added = levels->updateSlice(SelectionValue::SliceSeparator, nullptr);
        }
        added = added && levels->updateSlice(SelectionValue::SliceIndex, indexes[i]);
    }
    I->releaseIndexOperands(n);
    if (!added) return 0;
    I->push(selection.get());
    return 1;
}

}  // namespace

int Interpreter::argumentsAboveMarker(int above) const {
    for (int k = valueStack->count - 1 - above; k >= 0; --k) {
        if (!isArgMarker(valueStack->items[k])) continue;
        const int n = valueStack->count - 1 - above - k;
        if (n > kIndexOperandRoom) throw EStackOverflow();
        return n;
    }
    throw EAssert();
}

int Interpreter::popIndexOperands() {
    const int n = argumentsAboveMarker();
    for (int k = 0; k < n; ++k) indexOperands[k] = pop();
    pop()->release();
    reverse_index(indexOperands, n);
    return n;
}

void Interpreter::releaseIndexOperands(int n) {
    while (n > 0) indexOperands[--n]->release();
}

int Interpreter::collectionOp(int opCode) {
    switch (opCode) {
    case OcCollection: {
        ValueRef list = popListItems(this);
        push(list.get());
        return 1;
    }
    case OcCollectionAppend: {
        ValueRef list = popListItems(this);
        return appendChunk(this, list.get());
    }
    case OcTargetList: return buildTargetList(this);
    case OcRange: return buildRange(this);
    case OcAddAssignMulti:
    case OcSubAssignMulti:
    case OcMulAssignMulti:
    case OcDivAssignMulti: return multiIndexAssign(this, opCode);
    case OcMultiSelect: return multiSelect(this);
    default: return vun_wrer("illegal instruction code %d\n", opCode);
    }
}
