// The makers through which the value layer hands out containers it cannot
// name (values/ sits below arrays/): collections, arrays, typed arrays, the
// table-column unlink of the release idiom.
#include <cmath>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/arrayhelpers.h"
#include "arrays/matrixvalues.h"
#include "arrays/sarrayvalues.h"
#include "containers/vunmatrix.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

Value* makeCollectionValue() { return new CollectionValue(0, nullptr); }

Value* makeArrayValue(VType element) { return new ArrayValue(element); }

Value* makeStringArrayValue(const VunString* texts, int n) { return new SarrayValue(texts, n); }

namespace {

bool isLongArray(Value* v) {
    return v->type() == VTArray && static_cast<ArrayValue*>(v)->getElementType() == VTInteger;
}

double realOf(Value* scalar) {
    return scalar->type() == VTReal ? static_cast<RealValue*>(scalar)->value()
                                    : static_cast<double>(integerOperand(scalar));
}

// An array of `n` elements, each the number `scalar`: a real array for a
// real; for an integer, a long array when it is 64-bit or `wide` asks,
// else an integer array.
Value* filledArray(int n, Value* scalar, bool wide) {
    if (scalar->type() == VTReal) return new RarrayValue(n, realOf(scalar));
    if (!wide && scalar->subtype() != kSubtypeLong)
        return new IarrayValue(n, static_cast<int>(integerOperand(scalar)));
    ValueRef longs(new ArrayValue(VTInteger));
    for (int i = 0; i < n; ++i) {
        ValueRef item(new BigIntValue(integerOperand(scalar)));
        longs->Insert(item.get(), "", -1, false);
    }
    return handOver(longs);
}

// A container shaped as `container` whose every element is `scalar`: a
// real array under a real array, a matrix of its shape under a matrix.
Value* filledLike(Value* container, Value* scalar) {
    if (container->type() == VTMatrix) {
        const FloatMatrix& m = static_cast<MatrixValue*>(container)->floatMatrix();
        return new MatrixValue(m.sizeRow, m.sizeCol, realOf(scalar));
    }
    const int n = container->size(0, -1);
    if (container->type() == VTRarray) return new RarrayValue(n, realOf(scalar));
    return filledArray(n, scalar, isLongArray(container));
}

// `scalar` / element for every element of the matrix `divisor`: a new
// matrix; "Division by zero" and null for a zero element.
Value* quotientsOfMatrix(double scalar, MatrixValue* divisor) {
    const FloatMatrix& m = divisor->floatMatrix();
    ValueRef result(new MatrixValue(m.sizeRow, m.sizeCol));
    FloatMatrix& out = static_cast<MatrixValue*>(result.get())->floatMatrix();
    for (int r = 0; r < m.sizeRow; ++r) {
        for (int c = 0; c < m.sizeCol; ++c) {
            if (m.data[r][c] == 0.0) return refuseDivisionByZero();
            out.data[r][c] = scalar / m.data[r][c];
        }
    }
    return handOver(result);
}

}  // namespace

bool isNumberContainer(Value* v) {
    const VType t = v->type();
    return t == VTIarray || t == VTRarray || t == VTMatrix || isLongArray(v);
}

Value* scalarOnLeft(char op, Value* scalar, Value* container, Interpreter* I) {
    if (op == '/' && container->type() == VTMatrix)
        return quotientsOfMatrix(realOf(scalar), static_cast<MatrixValue*>(container));
    // The filled container takes the container's own operator, so nulls,
    // widening and refusals come out as with the number on the right.
    ValueRef filled(filledLike(container, scalar));
    Value* r = op == '-' ? sub(filled.get(), container, I) : dv(filled.get(), container, I);
    if (r == filled.get()) return handOver(filled);
    return r;
}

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
