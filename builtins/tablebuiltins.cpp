// Constructors of tables.
#include "builtins/tablebuiltins.h"

#include "arrays/tablevalues.h"
#include "values/callframe.h"

Value* fTable(int n, Value** arguments, Interpreter* I) {
    // Answered before gefuar is called, so `source` below is read from exactly one argument.
    if (n == 0) return new TableValue(kOrdinaryFlags);
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    return source->asTableValue(I);
}

Value* fTable_s(int n, Value** arguments, Interpreter* I) {
    VunString query;
    // Stays 0 when no word is given; a nonzero word number sets the constructor's second argument.
    int word = 0;
    if (!gefuar(0, arguments, n, I, "sw", &query, &word)) return wrarer("");
    return new TableValue(query.cs(), word != 0);
}
