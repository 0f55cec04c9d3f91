// Constructors of collections and selections, and collections written as
// query text.
#include "builtins/collectionbuiltins.h"

#include "arrays/collectionvalues.h"
#include "values/callframe.h"
#include "values/stringvalues.h"

namespace {

bool isVariable(const Value* v) {
    // Both variable kinds must be listed, as fSelection opens its argument only when this test
    // holds.
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

}  // namespace

Value* fCollection(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new CollectionValue(0, nullptr);
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    // A collection is its own collection form.
    if (source->type() == VTCollection) return source;
    Value* converted = source->asCollectionValue(I);
    // A conversion can fail in two ways, by a null pointer or by a value of type null, and both
    // lead to the same report.
    if (converted == nullptr || converted->type() == VTNull) {
        // The null value is not handed on, so it is dropped here before the return.
        dropTemporary(converted);
        wrcnver(source);
        return nullptr;
    }
    return converted;
}

Value* fCollection_i(int n, Value** arguments, Interpreter* I) {
    int count = 0;
    if (!gefuar(0, arguments, n, I, "u", &count)) return wrarer("");
    return new CollectionValue(count, nullptr);
}

Value* fCollection_s(int n, Value** arguments, Interpreter* I) {
    VunString query;
    int word = 0;
    if (!gefuar(0, arguments, n, I, "sw", &query, &word)) return wrarer("");
    // Only whether the word is nonzero matters; without the argument it stays 0 and the texts are
    // decoded once.
    return new CollectionValue(query.cs(), word != 0);
}

Value* fSelection(int n, Value** arguments, Interpreter* I) {
    Value* given = n == 1 ? arguments[0] : nullptr;
    // Only a variable is opened. A selection passed directly is used as it stands.
    if (given != nullptr && isVariable(given)) given = given->getValue(I);
    if (given == nullptr || given->type() != VTSelection) return wrarer("");
    // The flags change on the given object and not on a copy, so whoever else holds this selection
    // sees them too.
    given->clearFlag(kFlagSelectionState);
    given->setFlag(kFlagInterceptStore);
    return given;
}

// Two items, "a" with text 1 and an unnamed one with text 2, give "a=1&=2"; an empty collection
// gives the empty text.
VunString collectionQueryText(Value* collection) {
    VunString text;
    const int count = collection->size(0, -1);
    for (int p = 1; p <= count; ++p) {
        if (p > 1) text += "&";
        // nameAt counts from 0 while at counts from 1, hence the different indexes for the same
        // item.
        const char* name = collection->nameAt(p - 1);
        text += name != nullptr ? name : "";
        text += "=";
        ValueRef item = ValueRef::adopt(collection->at(p, nullptr));
        // An item that can not be read adds nothing after its "=", so the number of pairs still
        // matches the size.
        if (item) text += item->asString(nullptr, nullptr).encodeURL();
    }
    return text;
}

Value* fString_Cw(int n, Value** arguments, Interpreter* I) {
    Value* collection = nullptr;
    int word = 0;
    if (!gefuar(0, arguments, n, I, "cw", &collection, &word)) return wrarer("");
    return new StringValue(collectionQueryText(collection));
}
