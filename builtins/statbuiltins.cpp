// Descriptive statistics of arrays, matrices and lists of values.
#include "builtins/statbuiltins.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/vunmessages.h"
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

// The mean of the stored values, each term scaled by 1/n before it is added.
template <class T>
Value* meanOf(const Array<T>& x, Interpreter* I) {
    if (x.size == 0) {
        vun_wrer("%s", kEmptyArray);
        return nullptr;
    }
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

// The element of 1-based rank `k` among the stored values: read directly
// from a sorted array, otherwise selected on one private copy.
template <class T>
Value* elementOfRank(BaseArrayValue* array, const Array<T>& x, int k, Interpreter* I) {
    const int n = x.size;
    switch (array->getSortedMark()) {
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

Value* elementOfRank(BaseArrayValue* array, int k, Interpreter* I) {
    if (array->type() == VTRarray)
        return elementOfRank(array, static_cast<RarrayValue*>(array)->storage(), k, I);
    return elementOfRank(array, static_cast<IarrayValue*>(array)->storage(), k, I);
}

double storedNumber(BaseArrayValue* array, int i) {
    if (array->type() == VTRarray) return static_cast<RarrayValue*>(array)->item(i);
    return static_cast<IarrayValue*>(array)->item(i);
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

}  // namespace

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
        const Array<double>& values = static_cast<RarrayValue*>(x)->storage();
        const Array<double>& weights = static_cast<RarrayValue*>(w)->storage();
        if (values.size != weights.size) {
            vun_wrer("Different number of elements in array and its weights array: %d vs %d\n",
                     values.size, weights.size);
            return nullptr;
        }
        double mean = 0.0;
        if (!weightedMean(values.data, weights.data, values.size, mean)) {
            vun_wrer("zero total weight\n");
            return nullptr;
        }
        return newFastReal(I, mean);
    }
    if (!gefuar(0, arguments, n, I, "R", &x)) return wrarer("");
    return meanOf(static_cast<RarrayValue*>(x)->storage(), I);
}

Value* fMean(int n, Value** arguments, Interpreter* I) {
    Value* x = nullptr;
    if (gefuar(0, arguments, n, I, "I", &x))
        return meanOf(static_cast<IarrayValue*>(x)->storage(), I);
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
    const int count = array->size(0, -1);
    if (count == 0) {
        vun_wrer("%s", kEmptyArray);
        return nullptr;
    }
    if (count == 1) return handOver(array->at(1, I));
    ValueRef copy;
    BaseArrayValue* sorted = array;
    if (array->getSortedMark() != 1 && array->getSortedMark() != 2) {
        copy = ValueRef(array->makeCopy());
        sorted = static_cast<BaseArrayValue*>(copy.get());
        sorted->Sort(0, 0, 0, nullptr, I, nullptr, nullptr, nullptr);
    }
    const int c = (count + 1) / 2;
    if (count % 2 != 0) return handOver(sorted->at(c, I));
    // Halves added, so that neither two large reals overflow nor two
    // integers lose a unit.
    return new RealValue(storedNumber(sorted, c - 1) * 0.5 + storedNumber(sorted, c) * 0.5);
}

Value* fPercentile(int n, Value** arguments, Interpreter* I) {
    double percent = 0.0;
    BaseArrayValue* array = numberArray(arguments, n, I, "Rr", "Ir", &percent);
    if (array == nullptr) return wrarer("");
    if (percent < 0.0 || percent > 100.0 || std::isnan(percent))
        return wrarer("percentile out of [0.0,100.0] range");
    const int count = array->size(0, -1);
    if (count == 0) {
        vun_wrer("%s", kEmptyArray);
        return nullptr;
    }
    return elementOfRank(array, percentileRank(count, percent), I);
}

Value* fQuantile(int n, Value** arguments, Interpreter* I) {
    int k = 0;
    BaseArrayValue* array = numberArray(arguments, n, I, "Ri", "Ii", &k);
    if (array == nullptr) return wrarer("");
    if (k < 1 || k > array->size(0, -1)) return wrarer("quantile position out of array range");
    return elementOfRank(array, k, I);
}

Value* fSum(int n, Value** arguments, Interpreter* I) {
    if (n < 1) return wrarer("");
    Value* x = nullptr;
    if (gefuar(0, arguments, n, I, "I", &x)) {
        const Array<int>& values = static_cast<IarrayValue*>(x)->storage();
        return newWholeNumber(I, sumOfIntegers(values.data, values.size));
    }
    if (gefuar(0, arguments, n, I, "R", &x)) {
        const Array<double>& values = static_cast<RarrayValue*>(x)->storage();
        return newFastReal(I, vunSum(values.size, values.data, 1));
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
