// Descriptive statistics of arrays, matrices and lists of values.
#include "builtins/statbuiltins.h"

#include <cfloat>
#include <climits>
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/vunmessages.h"
#include "builtins/distbuiltins.h"
#include "builtins/matrixbuiltins.h"
#include "builtins/statvalues.h"
#include "containers/quantile.h"
#include "containers/vunmath.h"
#include "containers/vunmatrix.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valueoperators.h"

namespace {

// The reserved-word numbers of the local words of Mean.
constexpr int kRowWord = 480;
constexpr int kColumnWord = 481;
constexpr int kAllWord = 403;

const char* const kEmptyArray = "empty array provided\n";

// A real or integer array argument, followed by the arguments the further
// `extras` take ("R" codes first, then "I" codes); null when neither
// matches.
template <class... Extras>
BaseArrayValue* numberArray(Value** arguments, int n, Interpreter* I, const char* realCodes,
                            const char* integerCodes, Extras*... extras) {
    Value* array = nullptr;
    if (gefuar(0, arguments, n, I, realCodes, &array, extras...) ||
        gefuar(0, arguments, n, I, integerCodes, &array, extras...))
        return static_cast<BaseArrayValue*>(array);
    return nullptr;
}

// Null with the empty-array message for an array of no element; null
// alone for an array whose every element is null.
Value* noElements(BaseArrayValue* array) {
    if (array->size(0, -1) == 0) vun_wrer("%s", kEmptyArray);
    return nullptr;
}

// The mean of the values that are not null, each term scaled by 1/n
// before it is added.
template <class A>
Value* meanOf(A* array, Interpreter* I) {
    using T = std::remove_reference_t<decltype(*array->storage().data)>;
    const PresentValues<T> x(array);
    if (x.size == 0) return noElements(array);
    return newFastReal(I, vunMean(x.size, x.data, true, 1));
}

// Mean of a matrix by row, by column or over every element.
Value* matrixMean(Value* matrix, int word) {
    const FloatMatrix& m = static_cast<MatrixValue*>(matrix)->floatMatrix();
    if (m.sizeRow == 0 || m.sizeCol == 0) {
        vun_wrer("empty matrix in Mean() function\n");
        return nullptr;
    }
    switch (word) {
    case kRowWord:
    case kColumnWord: {
        const bool byRow = word == kRowWord;
        Array<double> sums = m.Sum(!byRow);
        const double count = byRow ? m.sizeCol : m.sizeRow;
        for (int i = 0; i < sums.size; ++i) sums.data[i] /= count;
        return new RarrayValue(sums, nullptr);
    }
    case kAllWord: {
        double total = 0.0;
        for (int r = 0; r < m.sizeRow; ++r)
            for (int c = 0; c < m.sizeCol; ++c) total += m.data[r][c];
        return new RealValue(total / (double(m.sizeRow) * m.sizeCol));
    }
    default: return wrarer("");
    }
}

// The element of 1-based rank `k` among the values: read directly from a
// sorted array, otherwise selected on one private copy.
template <class T>
Value* elementOfRank(const PresentValues<T>& x, int k, Interpreter* I) {
    const int n = x.size;
    switch (x.sortedMark) {
    case 1: return newPlainNumber(x.data[k - 1]);
    case 2: return newPlainNumber(x.data[n - k]);
    default: {
        std::vector<T> work(x.data, x.data + n);
        ArrayAccessHelper<T> access(work.data());
        QuantileGeneral(access, 0, n - 1, k - 1);
        return newFastNumber(I, work[k - 1]);
    }
    }
}

// The middle value of the values: for an even count the mean of the two
// middle ones, as a real.
template <class T>
Value* medianOf(const PresentValues<T>& x, Interpreter* I) {
    const int n = x.size;
    const int c = (n + 1) / 2;
    if (n % 2 != 0) return elementOfRank(x, c, I);
    // The two middle positions are the same in either order.
    std::vector<T> work(x.data, x.data + n);
    if (x.sortedMark != 1 && x.sortedMark != 2) std::sort(work.begin(), work.end());
    const double low = double(work[size_t(c - 1)]);
    const double high = double(work[size_t(c)]);
    // Halves added, so that neither two large reals overflow nor two
    // integers lose a unit.
    return new RealValue(low * 0.5 + high * 0.5);
}

// `body(present)` over the values of a real or integer array that are not
// null; null after the message when the array has no element at all, null
// alone when every element is null.
template <class Body>
Value* overNumbers(BaseArrayValue* array, Body body) {
    if (array->type() == VTRarray) {
        const PresentValues<double> x(static_cast<RarrayValue*>(array));
        return x.size == 0 ? noElements(array) : body(x);
    }
    const PresentValues<int> x(static_cast<IarrayValue*>(array));
    return x.size == 0 ? noElements(array) : body(x);
}

// ---- Min and Max ----

enum class Extreme { Min, Max };

// A copy of the integer array with the elements beyond `limit` set to it;
// for Max the smallest integer, too, is raised by one. A limit outside the
// int range (or, for Max, the smallest int) leaves the copy unchanged.
Value* clipIntegers(Value* array, double limit, Extreme which) {
    const double whole = std::trunc(limit);
    const bool usable =
        whole >= INT_MIN && whole <= INT_MAX && !(which == Extreme::Max && whole == INT_MIN);
    if (!usable) return unsortedCopy<IarrayValue>(array);
    const int bound = static_cast<int>(whole);
    if (which == Extreme::Max) return clampedCopy<IarrayValue>(array, INT_MIN + 1, bound);
    return clampedCopy<IarrayValue>(array, bound, INT_MAX);
}

// A copy of the real array with the elements beyond `limit` set to it and
// the infinity on the other side brought to the largest finite double. A
// limit that is itself that infinity leaves the copy unchanged.
Value* clipReals(Value* array, double limit, Extreme which) {
    if (which == Extreme::Max) {
        if (limit < -DBL_MAX) return unsortedCopy<RarrayValue>(array);
        return clampedCopy<RarrayValue>(array, -DBL_MAX, limit);
    }
    if (limit > DBL_MAX) return unsortedCopy<RarrayValue>(array);
    return clampedCopy<RarrayValue>(array, limit, DBL_MAX);
}

Value* extreme(int n, Value** arguments, Interpreter* I, Extreme which) {
    // Without arguments every code string would match.
    if (n < 1) return wrarer("");
    const bool max = which == Extreme::Max;
    Value* array = nullptr;
    double limit = 0.0;
    if (gefuar(0, arguments, n, I, "Ir", &array, &limit)) return clipIntegers(array, limit, which);
    if (gefuar(0, arguments, n, I, "Rr", &array, &limit)) return clipReals(array, limit, which);
    if (gefuar(0, arguments, n, I, "N", &array)) {
        auto* items = dynamic_cast<BaseArrayValue*>(array);
        if (items != nullptr) {
            if (geoptlar("index", I)) return newFastInt(I, max ? items->maxInd() : items->minInd());
            return max ? items->Max() : items->Min();
        }
    }
    Value* matrix = nullptr;
    if (gefuar(0, arguments, n, I, "M", &matrix)) {
        // A matrix argument that holds no matrix (an empty selection) has
        // no extreme.
        if (matrix == nullptr) return wrarer("");
        auto* m = static_cast<MatrixValue*>(matrix);
        return max ? m->Max() : m->Min();
    }
    int i1 = 0;
    int i2 = 0;
    if (gefuar(0, arguments, n, I, "zz", &i1, &i2))
        return newFastInt(I, max ? (i1 > i2 ? i1 : i2) : (i1 < i2 ? i1 : i2));
    double r1 = 0.0;
    double r2 = 0.0;
    if (gefuar(0, arguments, n, I, "rr", &r1, &r2))
        return newFastReal(I, max ? (r1 > r2 ? r1 : r2) : (r1 < r2 ? r1 : r2));
    Value* best = nullptr;
    for (int i = 0; i < n; ++i) {
        Value* v = nullptr;
        if (!gefuar(i, arguments, i + 1, I, "_", &v)) return wrarer("");
        if (best == nullptr || (max ? gtl(v, best, I) : lsl(v, best, I))) best = v;
    }
    return best;
}

// A new integer array (every element fits 32 bits) or real array with the
// elements and null marks of the general array of whole numbers `array`.
BaseArrayValue* typedNumbers(BaseArrayValue* array) {
    const int n = array->size(0, -1);
    std::vector<long> values(static_cast<size_t>(n), 0);
    std::vector<char> nulls(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        if (array->isNull(i)) {
            nulls[size_t(i)] = 1;
        } else {
            values[size_t(i)] = wholeAt(array, i);
        }
    }
    return wholeColumn(values, nulls, WideForm::Real);
}

using Handler = Value* (*)(int, Value**, Interpreter*);

// `handler` with its first argument, a general array of whole numbers,
// in its typed form; wrong arguments for any other general array.
Value* onTypedNumbers(int n, Value** arguments, Interpreter* I, Handler handler) {
    Value* array = nullptr;
    if (n < 1 || !gefuar(0, arguments, 1, I, "Y", &array) ||
        numberKind(static_cast<BaseArrayValue*>(array)) != NumberKind::Whole)
        return wrarer("");
    ValueRef typed(typedNumbers(static_cast<BaseArrayValue*>(array)));
    std::vector<Value*> passed(arguments, arguments + n);
    passed[0] = typed.get();
    return handler(n, passed.data(), I);
}

}  // namespace

Value* fMean_Y(int n, Value** arguments, Interpreter* I) {
    return onTypedNumbers(n, arguments, I, [](int m, Value** a, Interpreter* J) {
        return a[0]->type() == VTRarray ? fMean_R(m, a, J) : fMean(m, a, J);
    });
}

Value* fMedian_Y(int n, Value** arguments, Interpreter* I) {
    return onTypedNumbers(n, arguments, I, fMedian);
}

Value* fPercentile_Y(int n, Value** arguments, Interpreter* I) {
    return onTypedNumbers(n, arguments, I, fPercentile);
}

Value* fQuantile_Y(int n, Value** arguments, Interpreter* I) {
    return onTypedNumbers(n, arguments, I, fQuantile);
}

Value* fRmsd_Y(int n, Value** arguments, Interpreter* I) {
    return onTypedNumbers(n, arguments, I, [](int m, Value** a, Interpreter* J) {
        return a[0]->type() == VTRarray ? fRmsd_R(m, a, J) : fRmsd_I(m, a, J);
    });
}

Value* fHistogram_Y(int n, Value** arguments, Interpreter* I) {
    return onTypedNumbers(n, arguments, I, [](int m, Value** a, Interpreter* J) {
        return a[0]->type() == VTIarray ? fHistogram_I(m, a, J) : wrarer("");
    });
}

NumberKind numberKind(BaseArrayValue* array) {
    switch (array->type()) {
    case VTIarray: return NumberKind::Whole;
    case VTRarray: return NumberKind::Real;
    case VTArray:
        if (static_cast<ArrayValue*>(array)->getElementType() == VTInteger)
            return NumberKind::Whole;
        return NumberKind::None;
    default: return NumberKind::None;
    }
}

long wholeAt(BaseArrayValue* array, int i) {
    if (array->type() == VTIarray) return static_cast<IarrayValue*>(array)->item(i);
    ValueRef v = ValueRef::adopt(array->at(i + 1, nullptr));
    return v && isIntegerValue(v.get()) ? integerOperand(v.get()) : 0;
}

double realAt(BaseArrayValue* array, int i) {
    if (array->type() == VTRarray) return static_cast<RarrayValue*>(array)->item(i);
    if (array->type() == VTIarray) return static_cast<IarrayValue*>(array)->item(i);
    ValueRef v = ValueRef::adopt(array->at(i + 1, nullptr));
    return v && isNumericValue(v.get()) ? numericOperand(v.get()) : 0.0;
}

BaseArrayValue* wholeColumn(const std::vector<long>& values, const std::vector<char>& nulls,
                            WideForm wide) {
    const int n = static_cast<int>(values.size());
    bool fits = true;
    for (long x : values) fits = fits && x >= INT_MIN && x <= INT_MAX;
    if (fits || wide == WideForm::Real) {
        BaseArrayValue* column = nullptr;
        if (fits) {
            auto* ints = new IarrayValue(n, 0);
            for (int i = 0; i < n; ++i)
                ints->storage().data[i] = static_cast<int>(values[size_t(i)]);
            column = ints;
        } else {
            auto* reals = new RarrayValue(n, 0.0);
            for (int i = 0; i < n; ++i)
                reals->storage().data[i] = static_cast<double>(values[size_t(i)]);
            column = reals;
        }
        for (int i = 0; i < n; ++i)
            if (nulls[size_t(i)] != 0) column->setNull(i);
        return column;
    }
    auto* column = new ArrayValue(VTInteger);
    for (int i = 0; i < n; ++i) {
        if (nulls[size_t(i)] != 0) {
            column->appendNull();
            continue;
        }
        ValueRef item(new BigIntValue(values[size_t(i)]));
        column->Insert(item.get(), "", -1, false);
    }
    return column;
}

long sumOfIntegers(const int* x, int n) {
    long total = 0;
    for (int i = 0; i < n; ++i) total += x[i];
    return total;
}

bool weightedMean(const double* x, const double* w, int n, double& mean) {
    double sum = 0.0;
    double weights = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += w[i] * x[i];
        weights += w[i];
    }
    if (n == 0 || weights == 0.0) return false;
    mean = sum / weights;
    return true;
}

int percentileRank(int n, double percent) {
    const double e = ((n - 1) * percent) * 0.01 + 1;
    return static_cast<int>(e);
}

Value* fMean_R(int n, Value** arguments, Interpreter* I) {
    Value* x = nullptr;
    Value* w = nullptr;
    if (gefuar(0, arguments, n, I, "RR", &x, &w)) {
        auto* xs = static_cast<RarrayValue*>(x);
        auto* ws = static_cast<RarrayValue*>(w);
        const int size = xs->storage().size;
        if (size != ws->storage().size) {
            vun_wrer("Different number of elements in array and its weights array: %d vs %d\n",
                     size, ws->storage().size);
            return nullptr;
        }
        const NonNullElements kept({xs, ws}, size);
        std::vector<double> values;
        std::vector<double> weights;
        double mean = 0.0;
        if (!weightedMean(kept.values(xs->storage(), values), kept.values(ws->storage(), weights),
                          kept.size(), mean)) {
            vun_wrer("zero total weight\n");
            return nullptr;
        }
        return newFastReal(I, mean);
    }
    if (!gefuar(0, arguments, n, I, "R", &x)) return wrarer("");
    return meanOf(static_cast<RarrayValue*>(x), I);
}

Value* fMean(int n, Value** arguments, Interpreter* I) {
    Value* x = nullptr;
    if (gefuar(0, arguments, n, I, "I", &x)) return meanOf(static_cast<IarrayValue*>(x), I);
    if (gefuar(0, arguments, n, I, "M", &x)) return matrixMean(x, kAllWord);
    return wrarer("");
}

Value* fMean_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    int word = kAllWord;
    if (!gefuar(0, arguments, n, I, "Mw", &matrix, &word)) return wrarer("");
    return matrixMean(matrix, word);
}

Value* fMedian(int n, Value** arguments, Interpreter* I) {
    BaseArrayValue* array = numberArray(arguments, n, I, "R", "I");
    if (array == nullptr) return wrarer("");
    return overNumbers(array, [I](const auto& x) { return medianOf(x, I); });
}

Value* fPercentile(int n, Value** arguments, Interpreter* I) {
    double percent = 0.0;
    BaseArrayValue* array = numberArray(arguments, n, I, "Rr", "Ir", &percent);
    if (array == nullptr) return wrarer("");
    if (percent < 0.0 || percent > 100.0 || std::isnan(percent))
        return wrarer("percentile out of [0.0,100.0] range");
    return overNumbers(array, [I, percent](const auto& x) {
        return elementOfRank(x, percentileRank(x.size, percent), I);
    });
}

Value* fQuantile(int n, Value** arguments, Interpreter* I) {
    int k = 0;
    BaseArrayValue* array = numberArray(arguments, n, I, "Ri", "Ii", &k);
    if (array == nullptr) return wrarer("");
    // The position counts among the values that are not null.
    const NonNullElements kept({array}, array->size(0, -1));
    if (k < 1 || k > kept.size()) return wrarer("quantile position out of array range");
    return overNumbers(array, [I, k](const auto& x) { return elementOfRank(x, k, I); });
}

Value* fSum(int n, Value** arguments, Interpreter* I) {
    if (n < 1) return wrarer("");
    Value* x = nullptr;
    // An empty array sums to 0; an array whose every element is null has
    // no sum.
    if (gefuar(0, arguments, n, I, "I", &x)) {
        const PresentValues<int> values(static_cast<IarrayValue*>(x));
        if (values.allNull()) return nullptr;
        return newWholeNumber(I, sumOfIntegers(values.data, values.size));
    }
    if (gefuar(0, arguments, n, I, "R", &x)) {
        const PresentValues<double> values(static_cast<RarrayValue*>(x));
        if (values.allNull()) return nullptr;
        return newFastReal(I, vunSum(values.size, values.data, 1));
    }
    if (gefuar(0, arguments, n, I, "Y", &x) &&
        numberKind(static_cast<BaseArrayValue*>(x)) == NumberKind::Whole) {
        auto* items = static_cast<BaseArrayValue*>(x);
        const NonNullElements kept({items}, items->size(0, -1));
        if (kept.size() == 0 && items->size(0, -1) > 0) return nullptr;
        long total = 0;
        for (int i = 0; i < items->size(0, -1); ++i)
            if (kept.taken(i)) total += wholeAt(items, i);
        return newWholeNumber(I, total);
    }
    if (gefuar(0, arguments, n, I, "M", &x))
        return new RarrayValue(static_cast<MatrixValue*>(x)->floatMatrix().Sum(true), nullptr);
    VunString delimiter(" ");
    if (gefuar(0, arguments, n, I, "Ss", &x, &delimiter)) {
        auto* texts = static_cast<SarrayValue*>(x);
        const StringArray& items = texts->storage();
        VunString joined("");
        for (int i = 0; i < items.size; ++i) {
            if (i > 0) joined += delimiter;
            if (!texts->isNull(i)) joined += items.data[i];
        }
        return newFastString(I, joined);
    }
    return wrarer("");
}

Value* fMin(int n, Value** arguments, Interpreter* I) {
    return extreme(n, arguments, I, Extreme::Min);
}

Value* fMax(int n, Value** arguments, Interpreter* I) {
    return extreme(n, arguments, I, Extreme::Max);
}
