// The constructor of the class "infint".
#include "builtins/infintbuiltins.h"

#include "arrays/infintvalue.h"
#include "values/callframe.h"

Value* fInfInt(int n, Value** arguments, Interpreter* I) {
    // "e" rather than "i": an integer beyond 32 bits keeps its value.
    long number = 0;
    if (n != 1 || !gefuar(0, arguments, n, I, "e", &number)) return wrarer("");
    return new InfIntValue(number);
}
