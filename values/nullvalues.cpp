// The null value: propagation through arithmetic, equality only with other
// nulls, its text "null".
#include "values/nullvalues.h"

#include "base/hooks.h"
#include "values/valuemakers.h"

Value* makeTypedNull(VType carried) { return new NULLValue(carried); }

VunString NULLValue::Type(int) { return "null"; }

VType NULLValue::getType(int level) {
    if (level != 0) return VTUnknown;
    // Level 0 reports the carried kind, so a null made with VTString looks like a string here;
    // only a null without a kind answers VTNull.
    return carried_ == VTUnknown ? VTNull : carried_;
}

bool NULLValue::isNull(int) { return true; }

Value* NULLValue::makeCopy() { return propagate(); }

// Tests type(), which is VTNull whatever the null carries; getType(0) would give the carried kind,
// and typed nulls would not match.
Value* NULLValue::eq(Value* x) { return sharedLogical(x->type() == VTNull); }

// Arithmetic on a null gives a null of the same kind; the operand is not
// looked at.
Value* NULLValue::add(Value*) { return propagate(); }
Value* NULLValue::sub(Value*) { return propagate(); }
Value* NULLValue::mul(Value*) { return propagate(); }
Value* NULLValue::div(Value*) { return propagate(); }
Value* NULLValue::power(Value*) { return propagate(); }
Value* NULLValue::match(Value*) { return propagate(); }
Value* NULLValue::nmatch(Value*) { return propagate(); }
Value* NULLValue::neg() { return propagate(); }
Value* NULLValue::land(Value*) { return propagate(); }

// Null counts as false, so the result of the "or" rests on `x` alone and is handed back as a copy.
Value* NULLValue::lor(Value* x) { return x->makeCopy(); }

Value* NULLValue::nnot() { return sharedLogical(true); }

Value* NULLValue::asLogicalValue(Interpreter*) { return sharedLogical(false); }

Value* NULLValue::append(Value* x) {
    Value* pair = makeCollectionValue();
    pair->Insert(this, "", -1, false);
    pair->Insert(x, "", -1, false);
    return pair;
}

VunString NULLValue::asString(const char*, const char*) { return "null"; }

void NULLValue::print() { vunOutWrite("null", 4); }

// Stays a null and only the carried kind changes to string; the text "null" comes from asString.
Value* NULLValue::asStringValue(Interpreter*) { return new NULLValue(VTString); }

bool NULLValue::showExtraInList() { return true; }
