// The root's conversion operations and the conversion registries.
#include "values/valueconversions.h"

#include "arrays/infintvalue.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/values.h"

VunMap<unsigned, ConvertFunction> ConvertTable;
VunMap<int, DefaultConstructor> DefaultConstructors;

void RegisterConvertFunction(VType source, VType target, ConvertFunction fn) {
    ConvertTable.insert(convertKey(source, target), fn);
}

void RegisterDefaultConstructor(VType type, DefaultConstructor fn) {
    DefaultConstructors.insert(type, fn);
}

void InitConvertTable() {}

// The conversions both `convert` and `asValue` know, by target code; null
// for a target neither knows.
static Value* typedConversion(Value* v, VType target, Interpreter* I, bool* known) {
    *known = true;
    switch (target) {
    case VTIarray: return v->asIarrayValue(I);
    case VTLarray: return v->asLarrayValue(I);
    case VTRarray: return v->asRarrayValue(I);
    case VTSarray: return v->asSarrayValue(I);
    case VTArray: return v->asArrayValue(I, VTUnknown);
    case VTCollection: return v->asCollectionValue(I);
    case VTDate: return v->asDateValue(I);
    case VTInteger: return v->asIntValue(I);
    case VTLogical: return v->asLogicalValue(I);
    case VTReal: return v->asRealValue(I);
    case VTString: return v->asStringValue(I);
    default: *known = false; return nullptr;
    }
}

Value* Value::convert(VType target, Interpreter* I) {
    if (type_ == VTUnknown) return nullptr;
    if (type_ == target) {
        addRef();
        return this;
    }
    if (target == VTLong) return asBigIntValue(I);
    // A big integer is made from an integer, whose whole value it takes;
    // nothing else converts to one, and a null standing in for the missing
    // conversion would answer an operator on a big integer with a null
    // instead of the report that the pair has no operation.
    if (target == VTInfint)
        return isIntegerValue(this) ? new InfIntValue(integerOperand(this)) : nullptr;
    bool known;
    Value* result = typedConversion(this, target, I, &known);
    // A value that is its own form of the target (a class instance is its
    // own collection) answers itself without a reference; the callers of
    // convert release what they get, so the source keeps its own count.
    if (known && result == this) addRef();
    if (known) return result;
    if (target == VTUnknown) return nullptr;
    return makeTypedNull(VTUnknown);
}

Value* Value::asValue(VType target, Interpreter* I) {
    if (target == VTMatrix) return asMatrixValue(I);
    if (target == VTTable) return asTableValue(I);
    bool known;
    Value* result = typedConversion(this, target, I, &known);
    if (known) return result;
    ConvertFunction fn = ConvertTable.value(convertKey(type_, target), nullptr);
    return fn != nullptr ? fn(this, target, I) : nullptr;
}

// Root typed conversions: a value of the conversion's own kind answers a
// copy (or itself with a reference, for the containers that are shared),
// any other value a typed null carrying the kind.
Value* Value::copyOrTypedNull(VType code) {
    return type_ == code ? makeCopy() : makeTypedNull(code);
}

Value* Value::selfOrTypedNull(VType code) {
    if (type_ != code) return makeTypedNull(code);
    addRef();
    return this;
}

Value* Value::asIntValue(Interpreter*) { return copyOrTypedNull(VTInteger); }
Value* Value::asBigIntValue(Interpreter*) { return copyOrTypedNull(VTInteger); }
Value* Value::asRealValue(Interpreter*) { return copyOrTypedNull(VTReal); }
Value* Value::asDateValue(Interpreter*) { return copyOrTypedNull(VTDate); }
Value* Value::asIarrayValue(Interpreter*) { return copyOrTypedNull(VTIarray); }
Value* Value::asRarrayValue(Interpreter*) { return copyOrTypedNull(VTRarray); }
Value* Value::asSarrayValue(Interpreter*) { return copyOrTypedNull(VTSarray); }
Value* Value::asLarrayValue(Interpreter*) { return copyOrTypedNull(VTLarray); }
Value* Value::asCollectionValue(Interpreter*) { return selfOrTypedNull(VTCollection); }
Value* Value::asMatrixValue(Interpreter*) { return selfOrTypedNull(VTMatrix); }
Value* Value::asTableValue(Interpreter*) { return selfOrTypedNull(VTTable); }
Value* Value::asFolderValue(Interpreter*) { return selfOrTypedNull(VTFolder); }
