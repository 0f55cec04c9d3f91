// The constructors of the object kinds without a conversion.
#include "builtins/objectbuiltins.h"

#include "values/functionvalues.h"

Value* fUserFunction(int, Value**, Interpreter*) {
    return new UserFunctionValue(UserFunctionValue::kNoBody, VunString(""));
}
