// The automatic conversion table and the shell's typed-store conversion.
#include "shell/autoconvert.h"

#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/nullvalues.h"
#include "values/userclassvalues.h"
#include "values/values.h"

// Maps a packed pair of source and target type codes to the Value operation that converts between
// them, and falls back on two rules for pairs the map lacks: a collection can become an instance
// of a user class, and a null takes on the target type. Until the map is filled, lookups miss and
// only these fallbacks can succeed.
VunMap<uint32_t, AutoConvertor> AutoConvertors;

void InitAutoConvertors() {
    if (AutoConvertors.size() > 0) return;
    static const struct {
        VType source;
        VType target;
        AutoConvertor convert;
    } kEntries[] = {
        {VTInteger, VTReal, &Value::asRealValue},
        {VTReal, VTInteger, &Value::asIntValue},
        {VTString, VTInteger, &Value::asIntValue},
        {VTInteger, VTString, &Value::asStringValue},
        {VTString, VTReal, &Value::asRealValue},
        {VTReal, VTString, &Value::asStringValue},
        {VTCollection, VTIarray, &Value::asIarrayValue},
        {VTCollection, VTRarray, &Value::asRarrayValue},
        {VTCollection, VTSarray, &Value::asSarrayValue},
        {VTCollection, VTArray, &Value::asArrayValue_},
        {VTIarray, VTCollection, &Value::asCollectionValue},
        {VTRarray, VTCollection, &Value::asCollectionValue},
        {VTSarray, VTCollection, &Value::asCollectionValue},
        {VTArray, VTCollection, &Value::asCollectionValue},
        {VTIarray, VTRarray, &Value::asRarrayValue},
        {VTRarray, VTIarray, &Value::asIarrayValue},
        {VTSelection, VTString, &Value::asStringValue},
        {VTSelection, VTInteger, &Value::asIntValue},
        {VTSelection, VTReal, &Value::asRealValue},
        {VTSelection, VTDate, &Value::asDateValue},
    };
    // The pair is ordered, so each direction needs its own entry: source 3 with target 5 gives key
    // 196613, the reverse 327683.
    for (const auto& entry : kEntries)
        AutoConvertors.insert(autoConvertKey(entry.source, entry.target), entry.convert);
}

void DoneAutoConvertors() {}

// Needs a non-null value. A null result means either no rule for the pair or a failed conversion.
Value* VUNShell::ConvertValue(Value* value, VType target, Interpreter* interpreter) {
    const auto found = AutoConvertors.find(autoConvertKey(value->type(), target));
    // Returned even when null, so a failed table conversion does not go on to the fallbacks.
    if (found != AutoConvertors.end()) return (value->*found.value())(interpreter);
    // The range test must precede the indexing of the class table by target.
    if (value->type() == VTCollection && target >= 0 && target < kClassCount) {
        ClassValue* cls = classes != nullptr ? classes[target] : nullptr;
        if (cls != nullptr && cls->isUser())
            return value->asClassInstanceValue(static_cast<UserClassValue*>(cls), interpreter);
    }
    if (value->type() == VTNull) return new NULLValue(target);
    return nullptr;
}
