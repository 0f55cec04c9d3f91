// Distance of arrays, strings, sparse integer vectors and logical values,
// the Tanimoto matrix of a logical array, and Equal(array, ...).
#include "builtins/distancebuiltins.h"

#include <cmath>

#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sparsevectorvalue.h"
#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "base/vunstring.h"
#include "containers/urefpointer.h"
#include "containers/vunmath.h"
#include "containers/vunmatrix.h"
#include "sets/vunvectorset.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

// The reserved words of Distance.
constexpr int kWordL1 = 491;
constexpr int kWordL2 = 492;
constexpr int kWordTanimoto = 495;

// The metric word at argument position 2 into `word` (left as it is when
// the call has no third argument); false when that argument is no word.
bool readMetricWord(Value** arguments, int n, Interpreter* I, int& word) {
    return n < 3 || gefuar(2, arguments, 3, I, "w", &word);
}

// L2 over the shorter length, L1 over equal lengths; `T` the element type.
template <class T, class ArrayValue>
Value* arrayDistance(int n, Value** arguments, Interpreter* I, const char* codes) {
    Value* first = nullptr;
    Value* second = nullptr;
    int word = kWordL2;
    if (n < 2 || !gefuar(0, arguments, 2, I, codes, &first, &second) ||
        !readMetricWord(arguments, n, I, word))
        return wrarer("");
    const Array<T>& a = static_cast<ArrayValue*>(first)->storage();
    const Array<T>& b = static_cast<ArrayValue*>(second)->storage();
    if (word == kWordL2) {
        const int count = a.size < b.size ? a.size : b.size;
        return newFastReal(I, std::sqrt(vunSqrDist(count, a.data, b.data, 1, 1)));
    }
    if (word != kWordL1) return wrarer("");
    if (a.size != b.size) {
        vun_wrer("size mismatch");
        return nullptr;
    }
    const T sum = vunL1Dist(a.size, a.data, b.data, 1, 1);
    if constexpr (sizeof(T) == sizeof(int))
        return newFastInt(I, sum);
    else
        return newFastReal(I, sum);
}

// One side of the logical form: a logical value (bits, count) or an array.
struct LogicalOperand {
    LarrayValue* array = nullptr;
    int bits = 0;
    int count = 0;

    // The bit count a pairing compares: the value's count or the array's
    // bits per element.
    int bitCount() const { return array != nullptr ? array->bitsPerElement() : count; }
    // The value's bits in the order of an array element's bits.
    VunBitSet asBitSet() const { return VunBitSet::fromMask(bits, short(count), true); }
};

bool readLogicalOperand(Value** arguments, int pos, Interpreter* I, LogicalOperand& out) {
    Value* array = nullptr;
    if (gefuar(pos, arguments, pos + 1, I, "L", &array)) {
        out.array = static_cast<LarrayValue*>(array);
        return true;
    }
    return gefuar(pos, arguments, pos + 1, I, "l", &out.bits, &out.count);
}

Value* dimensionMismatch(int a, int b) {
    vun_wrer("wrong array dimensions [%d vs %d]\n", a, b);
    return nullptr;
}

// The Tanimoto distance of two logical values of `count` bits.
double valueDistance(unsigned a, unsigned b, int count) {
    const unsigned mask = count >= 32 ? ~0u : (1u << count) - 1u;
    return TanimotoDistance32(a & mask, b & mask);
}

// Element i of `many` against element i of `other` (its first element when
// it is shorter), or against the fixed set `fixed` when `other` is null.
Value* elementDistances(LarrayValue* many, LarrayValue* other, const VunBitSet* fixed) {
    const int count = many->size(0, -1);
    auto* result = new RarrayValue(count, 0.0);
    double* out = const_cast<double*>(result->storage().data);
    const int otherCount = other != nullptr ? other->size(0, -1) : 0;
    for (int i = 0; i < count; ++i) {
        VunBitSet partner;
        if (fixed != nullptr)
            partner = *fixed;
        else if (otherCount > 0)
            partner = other->elementBits(i < otherCount ? i : 0);
        out[i] = TanimotoDistance(many->elementBits(i), partner, 0);
    }
    return result;
}

// The pairs of a fill of `count` positions before row `i`, for the
// progress callback (which counts in int).
int pairsBefore(long i, long count) { return int(i * (2 * count - i - 1) / 2); }

}  // namespace

bool fillDissMatrixUpper(VectorSet* set, double** rows,
                         int (*progress)(const char* text, int amount),
                         const NumVector<int>& indices) {
    const bool listed = indices.size() > 0;
    const int count = listed ? indices.size() : set->size();
    if (progress != nullptr) progress("Calculating distance matrix", pairsBefore(count, count));
    if (!listed) set->accelerateDiss(true);
    for (int i = 0; i + 1 < count; ++i) {
        if (listed) {
            for (int j = i + 1; j < count; ++j) rows[i][j] = set->diss(indices[i], indices[j]);
        } else {
            set->fillDissRow(i, rows[i], i + 1, count - i - 1);
        }
        if (progress != nullptr && progress(".", pairsBefore(i, count)) != 0) {
            progress("\n", -1);
            return false;
        }
    }
    if (!listed) set->accelerateDiss(false);
    if (progress != nullptr) progress("\n", -1);
    return true;
}

Value* fullDistanceMatrix(VectorSet* set) {
    const int count = set->size();
    // Every cell is written below, so the rows are not zeroed first.
    auto* result = new MatrixValue(new FloatMatrix(count, count, false));
    double** rows = result->floatMatrix().data;
    // Rows are computed kBlock at a time, kSpan columns at a time: each such
    // tile (64 KB) gets its square roots and is mirrored below the diagonal
    // while it is in cache, and the writes of one tile go on while the next
    // is computed. The patterns of a span are read once for kBlock rows, and
    // a lower row takes kBlock cells (eight cache lines) a visit, so it is
    // visited count / kBlock times.
    constexpr int kBlock = 64;
    constexpr int kSpan = 128;
    set->accelerateDiss(true);
    for (int top = 0; top < count; top += kBlock) {
        const int end = top + kBlock < count ? top + kBlock : count;
        for (int i = top; i < end; ++i) rows[i][i] = 0.0;
        for (int from = top + 1; from < count; from += kSpan) {
            const int to = from + kSpan < count ? from + kSpan : count;
            for (int i = top; i < end; ++i) {
                const int first = from > i + 1 ? from : i + 1;
                if (first >= to) continue;
                double* row = rows[i];
                set->fillDissRow(i, row, first, to - first);
                for (int j = first; j < to; ++j) row[j] = std::sqrt(row[j]);
            }
            for (int j = from; j < to; ++j) {
                double* lower = rows[j];
                const int stop = j < end ? j : end;
                for (int i = top; i < stop; ++i) lower[i] = rows[i][j];
            }
        }
    }
    set->accelerateDiss(false);
    return result;
}

Value* fDistance_full(int n, Value** arguments, Interpreter* I) {
    int word = 0;
    Value* objects = nullptr;
    if (n < 2 || !gefuar(0, arguments, 2, I, "w_", &word, &objects)) return wrarer("");
    const URefPointer<VectorSet> set(makeNewVectorSetFromValue(objects, VunString("")));
    if (set.ptr() == nullptr) return wrarer("");
    return fullDistanceMatrix(set.ptr());
}

Value* fDistance_L(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    Value* weights = nullptr;
    const bool weighted = n >= 2 && gefuar(0, arguments, 2, I, "LR", &array, &weights);
    if (!weighted && !gefuar(0, arguments, 1, I, "L", &array)) return wrarer("");
    auto* bits = static_cast<LarrayValue*>(array);
    const int count = bits->size(0, -1);
    const double* w = nullptr;
    if (weighted) {
        const Array<double>& ws = static_cast<RarrayValue*>(weights)->storage();
        if (ws.size != count) {
            vun_wrer("weight array dimension mismatch [%d vs %d]\n", ws.size, count);
            return nullptr;
        }
        w = ws.data;
    }
    auto* result = new MatrixValue(count, count);
    FloatMatrix& m = result->floatMatrix();
    for (int i = 0; i < count; ++i) {
        const VunBitSet a = bits->elementVector(i);
        for (int k = i + 1; k < count; ++k) {
            const VunBitSet b = bits->elementVector(k);
            const double d =
                weighted ? TanimotoDistanceWeighted(a, b, count, w) : TanimotoDistance(a, b, 0);
            m.data[i][k] = d;
            m.data[k][i] = d;
        }
    }
    return result;
}

Value* fDistance_II(int n, Value** arguments, Interpreter* I) {
    return arrayDistance<int, IarrayValue>(n, arguments, I, "II");
}

Value* fDistance_RR(int n, Value** arguments, Interpreter* I) {
    return arrayDistance<double, RarrayValue>(n, arguments, I, "RR");
}

Value* fDistance_LL(int n, Value** arguments, Interpreter* I) {
    LogicalOperand x;
    LogicalOperand y;
    int word = kWordTanimoto;
    if (n < 2 || !readLogicalOperand(arguments, 0, I, x) ||
        !readLogicalOperand(arguments, 1, I, y) || !readMetricWord(arguments, n, I, word))
        return wrarer("");
    if (word != kWordTanimoto) {
        vun_wrer("unsupported distance type");
        return nullptr;
    }
    if (x.bitCount() != y.bitCount()) return dimensionMismatch(x.bitCount(), y.bitCount());
    if (x.array == nullptr && y.array == nullptr)
        return newFastReal(I, valueDistance(unsigned(x.bits), unsigned(y.bits), x.count));
    if (x.array != nullptr && y.array != nullptr) {
        if (x.bitCount() == 1)
            return newFastReal(
                I, TanimotoDistance(x.array->elementBits(0), y.array->elementBits(0), 0));
        return elementDistances(x.array, y.array, nullptr);
    }
    // An array of several bits against one value, in either order: the
    // distance of every element to the value.
    const LogicalOperand& many = x.array != nullptr ? x : y;
    const LogicalOperand& one = x.array != nullptr ? y : x;
    if (many.bitCount() == 1) return dimensionMismatch(x.bitCount(), y.bitCount());
    const VunBitSet fixed = one.asBitSet();
    return elementDistances(many.array, nullptr, &fixed);
}

Value* fDistance_ss(int n, Value** arguments, Interpreter* I) {
    VunString s;
    VunString t;
    if (!gefuar(0, arguments, n < 2 ? n : 2, I, "ss", &s, &t)) return wrarer("");
    return newFastReal(I, VunString::sqrDist(s, t));
}

Value* fDistance_siv(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    int word = kWordL2;
    if (n < 2 || !gefuar(0, arguments, 2, I, ",,", &first, &second) ||
        !readMetricWord(arguments, n, I, word))
        return wrarer("");
    const SparseIVector& x = static_cast<SparseIVectorValue*>(first)->vector();
    const SparseIVector& y = static_cast<SparseIVectorValue*>(second)->vector();
    if (!SparseIVector::sizesMatchAndFinite(x, y)) return wrarer("");
    switch (word) {
    case kWordL1: return newFastReal(I, double(SparseIVector::dist1(x, y)));
    case kWordL2: return newFastReal(I, std::sqrt(double(SparseIVector::sqrDist(x, y))));
    case kWordTanimoto: return newFastReal(I, SparseIVector::tanimotoDist(x, y));
    default: return wrarer("");
    }
}

Value* fEqual_N(int n, Value** arguments, Interpreter* I) {
    int word = 0;
    Value* a = nullptr;
    Value* b = nullptr;
    if (n < 3 || !gefuar(0, arguments, 3, I, "wN_", &word, &a, &b)) return wrarer("");
    const int count = a->size(0, -1);
    const bool pairwise = b->isArray();
    if (pairwise && b->size(0, -1) != count) {
        vun_wrer("size mismatch %d vs %d", count, b->size(0, -1));
        return nullptr;
    }
    VunBitSet bits(count, 0);
    for (int p = 1; p <= count; ++p) {
        ValueRef element = ValueRef::adopt(a->at(p, I));
        ValueRef partner = pairwise ? ValueRef::adopt(b->at(p, I)) : ValueRef(b);
        if (!element || !partner) return wrarer("");
        ValueRef answer(eq(element.get(), partner.get(), I));
        if (answer.get() == sharedLogical(true)) bits.qSetBit(p - 1);
    }
    return new LarrayValue(bits);
}
