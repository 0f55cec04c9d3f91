// The fast paths of the integer and real arrays: element-wise arithmetic
// over the raw element blocks and the null-mask cells, negation, matching,
// in-place addition and element updates. Integer sums, differences,
// products and quotients are exact: when one does not fit 32 bits the
// result is a long array (an array of 64-bit integers); everything these
// paths do not cover goes to the general operations of the array base.
#include <algorithm>
#include <cmath>
#include <limits>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/blockcache.h"
#include "base/vunmessages.h"
#include "containers/vunmatrix.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

int wrapAdd(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// The element operations are the integer operators' 64-bit forms (addWrap
// and the others): exact for two 32-bit operands; with a 64-bit scalar
// they wrap in 64 bits, as the scalar operators do.
long negWrap(long a, long) { return subWrap(0, a); }

constexpr bool fitsInt(long v) { return v == static_cast<int>(v); }

// `left[i]` combined with `right(i)` by the 64-bit `op` for i below `n`,
// written in place while the results fit 32 bits: a chunk at a time, first
// checked, then written, so that each pass runs on vector lanes over a
// chunk in cache. Answers `n` when every result was written; otherwise the
// start of the first chunk holding a result beyond 32 bits, from which on
// nothing was written.
template <class Right, class Op>
int combineFitting(int* left, int n, Right right, Op op) {
    constexpr int kChunk = 256;
    for (int from = 0; from < n; from += kChunk) {
        const int to = std::min(n, from + kChunk);
        bool fits = true;
        for (int i = from; i < to; ++i) fits &= fitsInt(op(left[i], right(i)));
        if (!fits) return from;
        for (int i = from; i < to; ++i) left[i] = static_cast<int>(op(left[i], right(i)));
    }
    return n;
}

// The long array of a result that does not fit 32 bits: the elements of
// `ints` below `from` (results already written), op(ints[i], right(i)) from
// `from` to `common`, the elements of `ints` after; nulls where `ints`
// marks them.
template <class Right, class Op>
Value* longElements(IarrayValue* ints, int from, int common, Right right, Op op) {
    const Array<int>& stored = ints->storage();
    ValueRef result(new ArrayValue(VTInteger));
    auto* longs = static_cast<ArrayValue*>(result.get());
    for (int i = 0; i < stored.size; ++i) {
        if (ints->isNull(i)) {
            longs->appendNull();
            continue;
        }
        const long v = i >= from && i < common ? op(stored.data[i], right(i)) : stored.data[i];
        ValueRef item(new BigIntValue(v));
        longs->Insert(item.get(), "", -1, false);
    }
    return handOver(result);
}

double realOf(Value* v) {
    return v->type() == VTReal ? static_cast<RealValue*>(v)->value()
                               : static_cast<double>(integerOperand(v));
}

bool isNumber(const Value* v) { return v->type() == VTInteger || v->type() == VTReal; }

// `left`'s block combined in place with `right` over the common positions.
template <class T, class S, class Op>
void combineBlocks(T* left, int n, const S* right, int m, Op op) {
    const int common = n < m ? n : m;
    for (int i = 0; i < common; ++i) left[i] = op(left[i], right[i]);
}

template <class T, class Op>
void applyScalar(T* left, int n, Op op) {
    for (int i = 0; i < n; ++i) left[i] = op(left[i]);
}

// The array `v` as a row vector times `m`: element c is the sum over the
// rows r of m(r, c) * v[r], in double; null marks are not consulted.
Value* timesMatrix(RarrayValue* v, const FloatMatrix& m) {
    if (v->size(0, -1) != m.sizeRow) {
        vun_wrer("Non-matching vector-matrix dimensions\n");
        return nullptr;
    }
    auto* product = new RarrayValue(m.sizeCol, 0.0);
    for (int c = 0; c < m.sizeCol; ++c) {
        double sum = 0.0;
        for (int r = 0; r < m.sizeRow; ++r) sum += m.data[r][c] * v->item(r);
        product->setItem(c, sum);
    }
    return product;
}

// The quotient of the real array `left` by an integer or real array (`right`,
// elements `divisor`) as the element operations give it: a new array over
// the common positions, a null (stored as 0) where either element is null;
// a zero divisor under two non-null elements refuses the whole quotient.
template <class S>
Value* quotientArray(RarrayValue* left, BaseArrayValue* right, const Array<S>& divisor) {
    const Array<double>& dividend = left->storage();
    const int common = std::min(dividend.size, divisor.size);
    auto* block = newPlainBlock<double>(size_t(common > 0 ? common : 0));
    // The zero flag is a double, so that the loop runs on vector lanes.
    double zeros = 0.0;
    for (int i = 0; i < common; ++i) {
        const double d = double(divisor.data[i]);
        zeros = d == 0.0 ? 1.0 : zeros;
        block[i] = dividend.data[i] / d;
    }
    const bool zero = zeros != 0.0;
    ValueRef result(new RarrayValue(block, common, true));
    auto* quotient = static_cast<RarrayValue*>(result.get());
    const bool masked = left->getNullMask() != nullptr || right->getNullMask() != nullptr;
    for (int i = 0; zero && i < common; ++i) {
        if (divisor.data[i] == 0 && !(masked && (left->isNull(i) || right->isNull(i))))
            return refuseDivisionByZero();
    }
    for (int i = 0; masked && i < common; ++i) {
        if (left->isNull(i) || right->isNull(i)) {
            block[i] = 0.0;
            quotient->setNull(i);
        }
    }
    return handOver(result);
}

// The general addition of the array `elements` and an integer (`v` its
// value as a real) when no element is null, in one loop: that path gives a
// new array (no mask, no sorted mark) whose elements are the reals of the
// elements plus `v`.
Value* sumWithInteger(const Array<double>& elements, double v) {
    const int n = elements.size;
    double* block = newPlainBlock<double>(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) block[i] = elements.data[i] + v;
    return new RarrayValue(block, n, true);
}

}  // namespace

// ---- shared steps ------------------------------------------------------------------

void BaseArrayValue::uniteNulls(BaseArrayValue* other, int count) {
    const VunBitSet* theirs = other->getNullMask();
    const int n = size(0, -1);
    if (theirs == nullptr || n == 0) return;
    VunBitSet marks(*theirs);
    marks.resizeDataSafe(n, false);
    if (count < n) marks.qSetFromTo(false, count, n - 1);
    if (nullMask == nullptr) nullMask = new VunBitSet(n, 0);
    resizeMask(n);
    *nullMask |= marks;
}

// UpdateFrom between two arrays of one numeric kind: element `pos` of
// `self` (storage `mine`) becomes element `sourcePos` of `source` (storage
// `theirs`), or their sum when `op` is the addition; its null mark is the
// source element's (with addition: null when either is null).
template <class T, class Add>
bool updateStored(BaseArrayValue* self, Array<T>& mine, BaseArrayValue* source,
                  const Array<T>& theirs, int pos, int sourcePos, ElementOp op, Add add) {
    if (!normPosition(pos, mine.size) || sourcePos < 1 || sourcePos > theirs.size) return false;
    self->setSortedMark(0);
    self->noteChange();
    const int i = pos - 1;
    const int j = sourcePos - 1;
    bool null = source->isNull(j);
    if (op == static_cast<ElementOp>(::add)) {
        mine.data[i] = add(mine.data[i], theirs.data[j]);
        null = null || self->isNull(i);
    } else {
        mine.data[i] = theirs.data[j];
    }
    if (null) {
        self->setNull(i);
    } else {
        self->clearNull(i);
    }
    return true;
}

template <class Self>
Self* ownOrCopy(Self* array) {
    return array->refCount() < 2 ? array : static_cast<Self*>(array->makeCopy());
}

void BaseArrayValue::takeMaskSlice(const VunBitSet& mask, int from, int n) {
    auto* slice = new VunBitSet(n, 0);
    const int available = mask.size() - from;
    for (int i = 0; i < n && i < available; ++i) {
        if (mask.at(from + i)) slice->qSetBit(i);
    }
    delete nullMask;
    nullMask = slice;
}

// ---- integer arrays --------------------------------------------------------------------

RarrayValue* IarrayValue::asReals() {
    auto* reals = static_cast<RarrayValue*>(asRarrayValue(nullptr));
    return reals;
}

template <class Right, class Op>
Value* IarrayValue::combinedInts(IarrayValue* other, int count, Right right, Op op) {
    IarrayValue* target = ownOrCopy(this);
    ValueRef held(target != this ? target : nullptr);
    const int common = std::min(target->elements->size, count);
    const int from = combineFitting(target->elements->data, common, right, op);
    if (other != nullptr) target->uniteNulls(other, count);
    target->sortedMark = 0;
    target->noteChange();
    if (from < common) return longElements(target, from, common, right, op);
    if (held) held.detach()->setRefCount(0);
    return target;
}

template <class WideOp, class RealOp>
Value* IarrayValue::arithmetic(Value* x, WideOp wideOp, RealOp realOp) {
    switch (x->type()) {
    case VTIarray: {
        auto* other = static_cast<IarrayValue*>(x);
        const int* right = other->elements->data;
        return combinedInts(
            other, other->elements->size, [right](int i) { return long{right[i]}; }, wideOp);
    }
    case VTRarray: {
        auto* other = static_cast<RarrayValue*>(x);
        RarrayValue* target = asReals();
        target->combineWith(other->storage(), realOp);
        target->uniteNulls(other, other->size(0, -1));
        return target;
    }
    case VTInteger: {
        const long v = integerOperand(x);
        return combinedInts(
            nullptr, elements->size, [v](int) { return v; }, wideOp);
    }
    case VTReal: {
        RarrayValue* target = asReals();
        const double v = realOf(x);
        target->applyEach([&](double e) { return realOp(e, v); });
        return target;
    }
    default: return nullptr;
    }
}

Value* IarrayValue::add(Value* x) {
    Value* r = arithmetic(x, addWrap, [](double a, double b) { return a + b; });
    return r != nullptr ? r : BaseArrayValue::add(x);
}

Value* IarrayValue::sub(Value* x) {
    if (x->type() != VTIarray && x->type() != VTInteger) return BaseArrayValue::sub(x);
    return arithmetic(x, subWrap, [](double a, double b) { return a - b; });
}

Value* IarrayValue::mul(Value* x) {
    Value* r = arithmetic(x, mulWrap, [](double a, double b) { return a * b; });
    return r != nullptr ? r : BaseArrayValue::mul(x);
}

Value* IarrayValue::div(Value* x) {
    if (elements->size == 0) return this;
    const bool zero = (x->type() == VTInteger && integerOperand(x) == 0) ||
                      (x->type() == VTReal && realOf(x) == 0.0);
    if (zero) return divisionByZero();
    if (x->type() == VTIarray) {
        const Array<int>& divisor = static_cast<IarrayValue*>(x)->storage();
        const int common = std::min(elements->size, divisor.size);
        for (int i = 0; i < common; ++i) {
            if (divisor.data[i] == 0) return divisionByZero();
        }
    }
    if (x->type() == VTRarray) {
        const Array<double>& divisor = static_cast<RarrayValue*>(x)->storage();
        for (int i = 0; i < divisor.size && i < elements->size; ++i) {
            if (divisor.data[i] == 0.0) return divisionByZero();
        }
    }
    Value* r = arithmetic(x, divWrap, [](double a, double b) { return a / b; });
    return r != nullptr ? r : BaseArrayValue::div(x);
}

Value* IarrayValue::divisionByZero() {
    vun_wrer("division be zero\n");
    return nullptr;
}

Value* IarrayValue::widened() {
    return longElements(
        this, 0, 0, [](int) { return 0L; }, addWrap);
}

Value* IarrayValue::neg() {
    return combinedInts(
        nullptr, elements->size, [](int) { return 0L; }, negWrap);
}

Value* IarrayValue::match(Value* x) {
    if (x->type() != VTIarray) return BaseArrayValue::match(x);
    const Array<int>& other = static_cast<IarrayValue*>(x)->storage();
    if (other.size != elements->size) return sharedLogical(false);
    for (int i = 0; i < other.size; ++i) {
        if (elements->data[i] < other.data[i]) return sharedLogical(false);
    }
    return sharedLogical(true);
}

Value* IarrayValue::addAssign(Value* x, Interpreter* I) {
    int common = elements->size;
    int from = common;
    if (x->type() == VTIarray) {
        auto* other = static_cast<IarrayValue*>(x);
        const int* right = other->elements->data;
        common = std::min(common, other->elements->size);
        const auto item = [right](int i) { return long{right[i]}; };
        from = combineFitting(elements->data, common, item, addWrap);
        uniteNulls(other, other->elements->size);
        if (from < common) return longElements(this, from, common, item, addWrap);
    } else if (x->type() == VTInteger) {
        const long v = integerOperand(x);
        const auto item = [v](int) { return v; };
        from = combineFitting(elements->data, common, item, addWrap);
        if (from < common) return longElements(this, from, common, item, addWrap);
    } else {
        return BaseArrayValue::addAssign(x, I);
    }
    sortedMark = 0;
    noteChange();
    return this;
}

bool IarrayValue::UpdateFrom(int pos, BaseArrayValue* source, int sourcePos, ElementOp op) {
    if (source->type() != VTIarray) return BaseArrayValue::UpdateFrom(pos, source, sourcePos, op);
    return updateStored(this, *elements, source, static_cast<IarrayValue*>(source)->storage(), pos,
                        sourcePos, op, wrapAdd);
}

// ---- real arrays -----------------------------------------------------------------------

template <class Op>
void RarrayValue::combineWith(const Array<double>& other, Op op) {
    combineBlocks(elements->data, elements->size, other.data, other.size, op);
    sortedMark = 0;
    noteChange();
}

template <class Op>
void RarrayValue::combineWith(const Array<int>& other, Op op) {
    combineBlocks(elements->data, elements->size, other.data, other.size, op);
    sortedMark = 0;
    noteChange();
}

template <class Op>
void RarrayValue::applyEach(Op op) {
    applyScalar(elements->data, elements->size, op);
    sortedMark = 0;
    noteChange();
}

// The elements of a shared `source` combined with `right` into its copy
// `target` (elements 0 .. common - 1 not yet written): one pass.
template <class S, class Op>
void combineInto(RarrayValue* target, const Array<double>& source, const Array<S>& right, Op op) {
    double* out = const_cast<double*>(target->storage().data);
    const int common = source.size < right.size ? source.size : right.size;
    for (int i = 0; i < common; ++i) out[i] = op(source.data[i], right.data[i]);
}

template <class Op>
Value* RarrayValue::arithmetic(Value* x, Op op) {
    const bool shared = refCount() >= 2;
    switch (x->type()) {
    case VTRarray:
    case VTIarray: {
        auto* other = static_cast<BaseArrayValue*>(x);
        const int otherSize = other->size(0, -1);
        const int stored = x->type() == VTRarray ? static_cast<RarrayValue*>(x)->storage().size
                                                 : static_cast<IarrayValue*>(x)->storage().size;
        RarrayValue* target = shared ? copyForWrite(stored) : this;
        if (shared) {
            if (x->type() == VTRarray)
                combineInto(target, *elements, static_cast<RarrayValue*>(x)->storage(), op);
            else
                combineInto(target, *elements, static_cast<IarrayValue*>(x)->storage(), op);
            target->sortedMark = 0;
            target->noteChange();
        } else if (x->type() == VTRarray) {
            target->combineWith(static_cast<RarrayValue*>(x)->storage(), op);
        } else {
            target->combineWith(static_cast<IarrayValue*>(x)->storage(), op);
        }
        target->uniteNulls(other, otherSize);
        return target;
    }
    case VTInteger:
    case VTReal: {
        const double v = realOf(x);
        if (!shared) {
            applyEach([&](double e) { return op(e, v); });
            return this;
        }
        RarrayValue* target = copyForWrite(elements->size);
        double* out = target->elements->data;
        const double* in = elements->data;
        for (int i = 0; i < elements->size; ++i) out[i] = op(in[i], v);
        target->sortedMark = 0;
        target->noteChange();
        return target;
    }
    default: return nullptr;
    }
}

Value* RarrayValue::add(Value* x) {
    if (x->type() == VTInteger && (nullMask == nullptr || nullMask->isEmptySet()))
        return sumWithInteger(*elements, realOf(x));
    if (x->type() != VTRarray && x->type() != VTIarray && x->type() != VTReal)
        return BaseArrayValue::add(x);
    return arithmetic(x, [](double a, double b) { return a + b; });
}

Value* RarrayValue::sub(Value* x) {
    if (x->type() != VTRarray && !isNumber(x)) return BaseArrayValue::sub(x);
    return arithmetic(x, [](double a, double b) { return a - b; });
}

Value* RarrayValue::mul(Value* x) {
    if (x->type() == VTMatrix)
        return timesMatrix(this, static_cast<MatrixValue*>(x)->floatMatrix());
    Value* r = arithmetic(x, [](double a, double b) { return a * b; });
    return r != nullptr ? r : BaseArrayValue::mul(x);
}

Value* RarrayValue::div(Value* x) {
    if (x->type() == VTRarray) {
        auto* divisor = static_cast<RarrayValue*>(x);
        return quotientArray(this, divisor, divisor->storage());
    }
    if (x->type() == VTIarray) {
        auto* divisor = static_cast<IarrayValue*>(x);
        return quotientArray(this, divisor, divisor->storage());
    }
    if (!isNumber(x)) return BaseArrayValue::div(x);
    if (realOf(x) == 0.0) {
        vun_wrer("division by zero\n");
        return nullptr;
    }
    return arithmetic(x, [](double a, double b) { return a / b; });
}

Value* RarrayValue::_mul(Value* x) {
    if (x->type() == VTMatrix) return nullptr;
    return x->mul(this);
}

Value* RarrayValue::neg() {
    if (refCount() < 2) {
        applyEach([](double e) { return -e; });
        return this;
    }
    // A held array is read once into its copy.
    RarrayValue* target = copyForWrite(elements->size);
    double* out = target->elements->data;
    const double* in = elements->data;
    for (int i = 0; i < elements->size; ++i) out[i] = -in[i];
    target->sortedMark = 0;
    target->noteChange();
    return target;
}

bool RarrayValue::UpdateFrom(int pos, BaseArrayValue* source, int sourcePos, ElementOp op) {
    if (source->type() != VTRarray) return BaseArrayValue::UpdateFrom(pos, source, sourcePos, op);
    return updateStored(this, *elements, source, static_cast<RarrayValue*>(source)->storage(), pos,
                        sourcePos, op, [](double a, double b) { return a + b; });
}
