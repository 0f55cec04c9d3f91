// The makers through which the value layer hands out containers it cannot
// name (values/ sits below arrays/): collections, arrays, typed arrays, the
// table-column unlink of the release idiom.
#include <cmath>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"

Value* makeCollectionValue() { return new CollectionValue(0, nullptr); }

Value* makeArrayValue(VType element) { return new ArrayValue(element); }

Value* makeStringArrayValue(const VunString* texts, int n) { return new SarrayValue(texts, n); }

void unlinkTableColumn(Value* column) {
    static_cast<BaseArrayValue*>(column)->setOfTable(nullptr, -1, 0);
}

Value* makeIntArray(const int* values, int n) { return new IarrayValue(values, n); }

Value* makeNullIntArray() {
    auto* array = new IarrayValue(0, 0);
    array->appendNull();
    return array;
}

Value* makeRealArray(const double* values, int n) { return new RarrayValue(values, n); }

Value* makeTextArray(const VunString& text) { return new SarrayValue(&text, 1); }

Value* makeLogicalArray(VunBitSet* bits) { return new LarrayValue(bits, static_cast<short>(1)); }

Value* prependToIntArray(Value* array, int v) {
    Value* copy = array->makeCopy();
    ValueRef first(makeIntValue(v));
    copy->Insert(first.get(), "", 0, false);
    return copy;
}

Value* prependToRealArray(Value* array, double v) {
    auto* copy = static_cast<RarrayValue*>(array->makeCopy());
    ValueRef first(new RarrayValue(&v, 1));
    copy->Insert(first.get(), "", 0, false);
    return copy;
}

void raiseRealArray(double base, Value* array) {
    auto* reals = static_cast<RarrayValue*>(array);
    for (int i = 0; i < reals->size(0, -1); ++i) reals->setItem(i, std::pow(base, reals->item(i)));
}
