// Histograms, norms, correlation, the dominance score, numeric trimming and
// nearest-element search, and the position of a regular-expression match.
#include "builtins/distbuiltins.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sparsevectorvalue.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "builtins/statvalues.h"
#include "builtins/vunmath.h"
#include "containers/vunmath.h"
#include "containers/vunmatrix.h"
#include "containers/vunnorm.h"
#include "values/callframe.h"
#include "values/valuemakers.h"
#include "variant/vunnorm.h"

namespace {

// The reserved-word numbers of the local words of Norm.
constexpr int kWordL1 = 491;
constexpr int kWordL2 = 492;

// The histogram constants: the bin factor of the count-of-cells form and
// the range guard of the cell-size forms.
constexpr double kCellFactor = 0.99999;
// Used in two ways: as a fraction of a cell added before rounding up the row count, and as a
// fraction of the cell size added to the upper limit. Either way it lets a value lying exactly on
// the upper edge still be counted.
constexpr double kRangeGuard = 1e-5;

const Array<double>& realsOf(Value* array) { return static_cast<RarrayValue*>(array)->storage(); }
const Array<int>& integersOf(Value* array) { return static_cast<IarrayValue*>(array)->storage(); }

// A new matrix value taking over the bins.
Value* histogramMatrix(HistogramBins& bins) {
    // The local pointer keeps the matrix until the value has been built, so a throw on the way
    // cannot leak it. Only then does release() leave the value as the one owner.
    std::unique_ptr<FloatMatrix> m = bins.take();
    Value* made = new MatrixValue(m.get());
    m.release();
    return made;
}

// The smallest and largest non-NaN value; false when there is none.
bool numberRange(const PresentValues<double>& x, double& lo, double& hi) {
    // A NaN minimum is treated like an empty array, so callers that get true can derive a cell
    // width from the two numbers.
    return vunFindMinMaxNum(x.size, x.data, &lo, &hi, 1) && !std::isnan(lo);
}

// The row of x among `rows` rows starting at `from`, each `width` wide;
// -1 for a NaN or a row no long can hold.
long rowOf(double x, double from, double width, double factor = 1.0) {
    // The range is tested on the double, before the cast, because converting a NaN or too large a
    // double to an integer is undefined. The floor matters below the start: with from 0 and width
    // 2, x = -0.5 gives -1 and is refused, where the bare cast would cut -0.25 to row 0. x = 5
    // gives 2.5, row 2.
    const double r = std::floor(factor / width * (x - from));
    if (!(r >= 0.0 && r < static_cast<double>(INT_MAX))) return -1;
    return static_cast<long>(factor / width * (x - from));
}

// The norm type of a name or of a norm word; 0 when it names none.
int normTypeOf(Value** arguments, int n, Interpreter* I, Value*& array) {
    // Without a type (left out, or the empty value in its place) the range.
    if (n == 1 || (n == 2 && arguments[1]->type() == VTUnknown)) {
        if (gefuar(0, arguments, n, I, "R?", &array) || gefuar(0, arguments, n, I, "I?", &array))
            return VunNormRange;
        // A null array is how fNorm_R tells arguments of the wrong shape from a good array with an
        // unknown norm name; both come back with type 0.
        array = nullptr;
        return 0;
    }
    int word = 0;
    VunString name;
    // On a match the array stays set even if the word names no norm, so the caller then reports
    // the norm type and not the arguments.
    if (gefuar(0, arguments, n, I, "Rw", &array, &word) ||
        gefuar(0, arguments, n, I, "Iw", &array, &word))
        return normTypeByWord(word);
    if (gefuar(0, arguments, n, I, "Rs", &array, &name) ||
        gefuar(0, arguments, n, I, "Is", &array, &name))
        return normTypeByName(name);
    array = nullptr;
    return 0;
}

// The type must already be known to be non-zero: it is cast to the enumeration without a check,
// and fNorm_R turns 0 away before calling.
template <class T>
double normOf(const Array<T>& x, int type) {
    return VunNorm::norm(x.size, x.data, static_cast<VunNormType>(type), false, 1);
}

// The result is a real array for integer input too, since scaled values are seldom whole. An empty
// array gives an empty result without entering the normalization. As in normOf, the caller has
// already excluded type 0.
template <class T>
Value* normalizedArray(const Array<T>& x, int type) {
    auto* result = new RarrayValue(x.size, 0.0);
    if (x.size > 0)
        VunNorm::normalize(x.size, x.data, static_cast<RarrayValue*>(result)->storage().data,
                           static_cast<VunNormType>(type), false, 1, 1);
    return result;
}

Value* wrongNormType() {
    vun_wrer("wrong norm type");
    return nullptr;
}

}  // namespace

// ---- routines on plain data ----

HistogramBins::HistogramBins(int rows, double from, double width)
    : bins_(std::make_unique<FloatMatrix>(rows, 2, true)) {
    // Column 0 holds the middle of each cell and column 1 its count, starting from zero. From 10
    // with width 2 the middles are 11, 13, 15. Callers whose cells are not evenly spaced pass 0
    // for both numbers and overwrite column 0 through setValue.
    for (int i = 0; i < rows; ++i) bins_->data[i][0] = (i + 0.5) * width + from;
}

// Rows outside the matrix are dropped without a message, so the -1 of rowOf can be passed straight
// in.
void HistogramBins::countIn(long row) {
    if (row >= 0 && row < rows()) bins_->data[row][1] += 1.0;
}

// Fisher's transform of r, scaled by the root of n - 1 and read as a two-sided tail of the normal
// distribution. The 1.00001 in place of 1 keeps the logarithm finite at r = 1 and r = -1: for r =
// 1 and n = 5 it is ln(200001), about 12.2, which is also z. r = 0 gives z = 0 and probability 1.
// n must be at least 1, or the root is NaN.
double zeroCorrelationProbability(double r, int n) {
    const double z = std::sqrt(n - 1.0) * 0.5 * std::log((r + 1.00001) / (1.00001 - r));
    return std::erfc(std::fabs(z) / 1.4142135623730951);
}

// Two passes: weighted means first, then weighted squares and products of the deviations. For x =
// 1, 2, 3, y = 2, 4, 6 and w = 1, 1, 2 the means are 2.25 and 4.5, cov is 5.5, vx 2.75 and vy 11,
// so r = 5.5 / sqrt(30.25) = 1. r is written only when the answer is true; after false, zeroWeight
// tells which of the two reasons applied.
bool weightedCorrelation(const double* x, const double* y, const double* w, int n, double& r,
                         bool& zeroWeight) {
    double sw = 0.0;
    double swx = 0.0;
    double swy = 0.0;
    for (int i = 0; i < n; ++i) {
        sw += w[i];
        swx += w[i] * x[i];
        swy += w[i] * y[i];
    }
    // Tested before the means, which divide by the weight sum. Weights of mixed sign that cancel
    // out end here as well.
    zeroWeight = n == 0 || sw == 0.0;
    if (zeroWeight) return false;
    const double mx = swx / sw;
    const double my = swy / sw;
    double cov = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = x[i] - mx;
        const double dy = y[i] - my;
        cov += w[i] * dx * dy;
        vx += w[i] * dx * dx;
        vy += w[i] * dy * dy;
    }
    // A constant array has no correlation, also when its mean was rounded
    // (0.7, 0.7, 0.7 leaves deviations of 1e-16, which gave any number).
    auto varies = [n](const double* v) {
        // Compares the raw values exactly, with no mean involved, so rounding cannot make a
        // constant array look varied. One element alone counts as constant.
        for (int i = 1; i < n; ++i)
            if (!(v[i] == v[0])) return true;
        return false;
    };
    if (vx * vy == 0.0 || !varies(x) || !varies(y)) return false;
    r = cov / std::sqrt(vx * vy);
    return true;
}

// ---- Histogram ----

Value* fHistogram_I(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "I", &array)) return wrarer("");
    // Null elements are counted in no cell.
    const PresentValues<int> x(static_cast<IarrayValue*>(array));
    // No elements give a matrix of no rows here, whereas the real-array forms below report wrong
    // arguments.
    if (x.size == 0) return new MatrixValue(0, 2);
    int lo = 0;
    int hi = 0;
    vunFindMinMax(x.size, x.data, &lo, &hi, 1, VunBitSet());
    // Counted in 64 bits: the span of two ints can exceed an int.
    const long rows = static_cast<long>(hi) - lo + 1;
    if (rows > INT_MAX) return wrarer("");
    HistogramBins bins(static_cast<int>(rows), 0.0, 0.0);
    // Each row stands for one integer, so column 0 gets the integer itself and not a cell middle.
    // The data 3, 5, 5 make three rows, 3, 4, 5, with the counts 1, 0, 2.
    for (int j = 0; j < rows; ++j) bins.setValue(j, static_cast<float>(static_cast<long>(lo) + j));
    for (int i = 0; i < x.size; ++i) bins.countIn(static_cast<long>(x.data[i]) - lo);
    return histogramMatrix(bins);
}

Value* fHistogram_Ri(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    int cells = 0;
    if (!gefuar(0, arguments, n, I, "Ri", &array, &cells)) return wrarer("");
    const PresentValues<double> x(static_cast<RarrayValue*>(array));
    double lo = 0.0;
    double hi = 0.0;
    if (cells <= 0 || !numberRange(x, lo, hi)) return wrarer("");
    const double width = (hi - lo) / cells;
    // Equal values throughout give width 0, which rowOf would divide by, and a span too large for
    // a double gives infinity. The negated comparison also catches NaN.
    if (!(width > 0.0) || std::isinf(width)) return wrarer("");
    HistogramBins bins(cells, lo, width);
    // The factor just below 1 keeps the largest value inside the last row. For data from 0 to 10
    // in 5 cells, 10 gives 4.99995 and so row 4; without the factor it would be row 5 and countIn
    // would drop it. A value on an inner border goes to the lower cell for the same reason: 4
    // gives 1.99998, row 1.
    for (int i = 0; i < x.size; ++i) bins.countIn(rowOf(x.data[i], lo, width, kCellFactor));
    return histogramMatrix(bins);
}

Value* fHistogram_Rr(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    double size = 0.0;
    if (!gefuar(0, arguments, n, I, "Rr", &array, &size)) return wrarer("");
    const PresentValues<double> x(static_cast<RarrayValue*>(array));
    double lo = 0.0;
    double hi = 0.0;
    if (!(size > 0.0) || !numberRange(x, lo, hi)) return wrarer("");
    // The guard adds a row when the span is a whole multiple of the cell size. For data from 0 to
    // 10 with size 5, 2.00001 rounds up to 3 rows, and the value 10 lands in row 2; with two rows
    // it would be lost.
    const double rows = std::ceil((hi - lo) / size + kRangeGuard);
    // Checked while still a double, since a tiny cell size can ask for more rows than an int
    // holds.
    if (!(rows >= 1.0 && rows <= INT_MAX)) return wrarer("");
    HistogramBins bins(static_cast<int>(rows), lo, size);
    for (int i = 0; i < x.size; ++i) bins.countIn(rowOf(x.data[i], lo, size));
    return histogramMatrix(bins);
}

Value* fHistogram_Rrrr(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    double from = 0.0;
    double to = 0.0;
    double size = 0.0;
    if (!gefuar(0, arguments, n, I, "Rrrr", &array, &from, &to, &size)) return wrarer("");
    const PresentValues<double> x(static_cast<RarrayValue*>(array));
    if (x.size == 0 || !(size > 0.0) || !(to > from)) return wrarer("");
    // The last cell may reach past the upper limit: 0 to 10 with size 3 makes 4 cells, the last
    // from 9 to 12, though values are taken only up to the limit.
    const double rows = std::ceil((to - from) / size);
    if (!(rows >= 1.0 && rows <= INT_MAX)) return wrarer("");
    const int last = static_cast<int>(rows) - 1;
    HistogramBins bins(last + 1, from, size);
    // The upper limit itself is meant to count, so the open end is moved a little past it, in
    // proportion to the cell size: 10.00003 for a limit of 10 and size 3.
    const double end = to + size * kRangeGuard;
    for (int i = 0; i < x.size; ++i) {
        const double v = x.data[i];
        // The minimum pulls a value at the upper limit back into the last cell. From 0 to 10 with
        // size 5 there are rows 0 and 1, and 10 computes to row 2. NaN fails the comparisons and
        // is skipped.
        if (v >= from && v < end) bins.countIn(std::min<long>(last, rowOf(v, from, size)));
    }
    return histogramMatrix(bins);
}

Value* fHistogram_RR(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    Value* ruler = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &array, &ruler)) return wrarer("");
    const PresentValues<double> x(static_cast<RarrayValue*>(array));
    const Array<double>& b = realsOf(ruler);
    if (x.size == 0 || b.size < 2) return wrarer("");
    // The first two bounds set the direction, and the loop holds the rest to it. Later bounds may
    // repeat, as in 0, 5, 5, 10; only a step the other way is refused.
    const bool ascending = b.data[0] < b.data[1];
    for (int i = 1; i < b.size; ++i) {
        if (ascending ? b.data[i] < b.data[i - 1] : b.data[i] > b.data[i - 1]) {
            vun_wrer("second Rarray must be monotonous\n");
            return nullptr;
        }
    }
    HistogramBins bins(b.size - 1, 0.0, 0.0);
    for (int i = 0; i + 1 < b.size; ++i) bins.setValue(i, (b.data[i] + b.data[i + 1]) / 2);
    const double* first = b.data + 1;
    const double* end = b.data + b.size;
    const double low = ascending ? b.data[0] : b.data[b.size - 1];
    const double high = ascending ? b.data[b.size - 1] : b.data[0];
    for (int i = 0; i < x.size; ++i) {
        const double v = x.data[i];
        // Keeps the search below from running off the end: a value within the bounds always meets
        // one that stops it. NaN fails here too.
        if (!(v >= low && v <= high)) continue;
        // The first bound j >= 1 that v does not pass: v <= b[j] ascending,
        // v >= b[j] descending.
        const double* at = ascending ? std::lower_bound(first, end, v)
                                     : std::lower_bound(first, end, v, std::greater<double>());
        // As the search starts at the second bound, its offset is already the cell number. With
        // bounds 0, 5, 10 the values 0 and 5 go to cell 0 and 5.1 to cell 1, so an inner bound
        // belongs to the earlier cell. The same holds for 10, 5, 0.
        bins.countIn(at - first);
    }
    return histogramMatrix(bins);
}

// ---- Norm and Normalize ----

Value* fNorm_R(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    const int type = normTypeOf(arguments, n, I, array);
    // Tested before the type, because type is 0 in this case as well and would give the wrong
    // message.
    if (array == nullptr) return wrarer("");
    if (type == 0) return wrongNormType();
    if (array->type() == VTRarray) return newFastReal(I, normOf(realsOf(array), type));
    return newFastReal(I, normOf(integersOf(array), type));
}

Value* fNorm_sv(int n, Value** arguments, Interpreter* I) {
    Value* vector = nullptr;
    // Stays in force when the vector is the only argument, so the Euclidean norm is the default.
    int word = kWordL2;
    const bool real = gefuar(0, arguments, n, I, ";w", &vector, &word) ||
                      (n == 1 && gefuar(0, arguments, n, I, ";", &vector));
    if (!real && !gefuar(0, arguments, n, I, ",w", &vector, &word) &&
        !(n == 1 && gefuar(0, arguments, n, I, ",", &vector)))
        return wrarer("");
    if (word != kWordL1 && word != kWordL2) return wrarer("");
    // Covers both branches, since either vector kind can throw from its norm; the exception must
    // end here as an ordinary argument error.
    try {
        if (real) {
            const SparseRVector& v = static_cast<SparseRVectorValue*>(vector)->vector();
            return newFastReal(I, word == kWordL1 ? v.norm1() : std::sqrt(v.sqrNorm()));
        }
        const SparseIVector& v = static_cast<SparseIVectorValue*>(vector)->vector();
        return newFastReal(I, word == kWordL1 ? v.norm1() : std::sqrt(v.sqrNorm()));
    } catch (const ESparseVectorRTError&) {
        // An unlimited vector whose default is not 0 has no norm.
        return wrarer("");
    }
}

Value* fNormalize_R(int n, Value** arguments, Interpreter* I) {
    Value* value = nullptr;
    VunString name("range");
    if (!gefuar(0, arguments, n, I, "Rs", &value, &name) &&
        !gefuar(0, arguments, n, I, "Is", &value, &name) &&
        !gefuar(0, arguments, n, I, "Ms", &value, &name))
        return wrarer("");
    const int type = normTypeByName(name);
    if (type == 0) return wrongNormType();
    // All three argument shapes share the name check above, so the value's own type now picks the
    // path; what is neither kind of array can only be a matrix.
    if (value->type() == VTRarray) return normalizedArray(realsOf(value), type);
    if (value->type() == VTIarray) return normalizedArray(integersOf(value), type);
    auto* result = new MatrixValue(static_cast<MatrixValue*>(value)->floatMatrix(), kOrdinaryFlags);
    FloatMatrix& m = result->floatMatrix();
    // Each row is normalized by itself, with the same row as source and destination.
    for (int r = 0; r < m.sizeRow; ++r)
        VunNorm::normalize(m.sizeCol, m.data[r], m.data[r], static_cast<VunNormType>(type), false,
                           1, 1);
    return result;
}

Value* fNormalize_Rcenter(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    VunString name;
    double centre = 0.0;
    if (!gefuar(0, arguments, n, I, "Rsr", &array, &name, &centre)) return wrarer("");
    const int type = normTypeByName(name);
    if (type == 0) return wrongNormType();
    const Array<double>& x = realsOf(array);
    // Held by a reference so that the early return for a refused norm type frees the array; detach
    // gives it up only on success.
    ValueRef result(new RarrayValue(x.size, 0.0));
    if (!VunNorm::normalizeCentral(x.size, x.data, realsOf(result.get()).data,
                                   static_cast<VunNormType>(type), centre, false, 1, 1)) {
        vun_wrer("wrong central norm type");
        return nullptr;
    }
    return handOver(result.detach());
}

// ---- Corr and Score ----

Value* fCorr(int n, Value** arguments, Interpreter* I) {
    Value* xa = nullptr;
    Value* ya = nullptr;
    Value* wa = nullptr;
    // The three-array form is tried first. With two arrays wa stays null, and that alone selects
    // the unweighted path further down.
    if (!gefuar(0, arguments, n, I, "RRR", &xa, &ya, &wa) &&
        !gefuar(0, arguments, n, I, "RR", &xa, &ya))
        return wrarer("");
    const int size = realsOf(xa).size;
    if (realsOf(ya).size != size) {
        vun_wrer("Different number of elements in arrays: %d vs %d\n", size, realsOf(ya).size);
        return nullptr;
    }
    if (wa != nullptr && realsOf(wa).size != size) {
        vun_wrer("Different number of elements in arrays and their weights array: %d vs %d\n", size,
                 realsOf(wa).size);
        return nullptr;
    }
    // The pairs at which neither array (nor the weights) is null.
    const NonNullElements kept({static_cast<RarrayValue*>(xa), static_cast<RarrayValue*>(ya),
                                static_cast<RarrayValue*>(wa)},
                               size);
    // These buffers are lent to values() and must live as long as x and y are read. Both arrays,
    // and the weights later, go through the same selection, so index i still means one pair after
    // nulls have been left out.
    std::vector<double> px;
    std::vector<double> py;
    const double* x = kept.values(realsOf(xa), px);
    const double* y = kept.values(realsOf(ya), py);
    const int count = kept.size();
    double r = 0.0;
    if (wa != nullptr) {
        std::vector<double> pw;
        bool zeroWeight = false;
        if (!weightedCorrelation(x, y, kept.values(realsOf(wa), pw), count, r, zeroWeight)) {
            vun_wrer(zeroWeight ? "zero total weight\n"
                                : "some of the data arrays contain identical values or the "
                                  "arrays are too short\n");
            return nullptr;
        }
    } else {
        bool defined = true;
        r = vunCorrNull(count, x, y, nullptr, nullptr, true, nullptr, &defined);
        // Without weights an undefined correlation is a warning and a null real, so the caller's
        // script can go on; the weighted form above fails with an error instead.
        if (!defined) {
            warn(
                "Correlation: some of the data arrays contain identical values or the arrays "
                "are too short\n");
            return makeTypedNull(VTReal);
        }
    }
    // The probability uses the number of pairs kept after nulls, not the array length, and takes
    // no account of the weights. If it cannot be stored the call fails without giving r.
    if (!storeOutResult("zeroCorr", new RealValue(zeroCorrelationProbability(r, count)), I))
        return nullptr;
    wrin("probability of zero correlation is stored in out folder as 'zeroCorr'\n");
    return newFastReal(I, r);
}

Value* fScore_RR(int n, Value** arguments, Interpreter* I) {
    Value* a = nullptr;
    Value* b = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &a, &b)) return wrarer("");
    return newFastReal(
        I, scoreArrays(realsOf(a).data, realsOf(b).data, realsOf(a).size, realsOf(b).size));
}

// ---- Trim, Find, Indexx ----

Value* fTrim_IRM(int n, Value** arguments, Interpreter* I) {
    Value* value = nullptr;
    int imin = 0;
    int imax = 0;
    if (gefuar(0, arguments, n, I, "Iii", &value, &imin, &imax))
        return clampedCopy<IarrayValue>(value, imin, imax);
    double q = 0.0;
    if (gefuar(0, arguments, n, I, "Rr", &value, &q)) {
        // More than 50 is read as a percentage: 95 becomes 0.95, and 1 - q hands 0.05 to the
        // trimming. After this step only 0.5 to 1 is accepted, and NaN is refused.
        if (q > 50) q /= 100;
        if (!(q >= 0.5 && q <= 1.0)) return wrarer("");
        const Array<double>& x = realsOf(value);
        RarrayValue* copy = unsortedCopy<RarrayValue>(value);
        trimSmart(x.size, x.data, realsOf(copy).data, 1 - q, 0.1, 0, nullptr, nullptr);
        return copy;
    }
    double rmin = 0.0;
    double rmax = 0.0;
    if (gefuar(0, arguments, n, I, "Rrr", &value, &rmin, &rmax))
        return clampedCopy<RarrayValue>(value, rmin, rmax);
    if (gefuar(0, arguments, n, I, "Mrr", &value, &rmin, &rmax)) {
        auto* copy =
            new MatrixValue(static_cast<MatrixValue*>(value)->floatMatrix(), kOrdinaryFlags);
        copy->floatMatrix().Trim(rmin, rmax);
        return copy;
    }
    return wrarer("");
}

Value* fFind_Rr(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    double key = 0.0;
    if (!gefuar(0, arguments, n, I, "Rr", &array, &key)) return wrarer("");
    const Array<double>& x = realsOf(array);
    // The search counts from 0 and the language's positions from 1, hence the added 1.
    return newFastInt(I, vunFindClosest(x.size, x.data, key, 1, nullptr) + 1);
}

Value* fFind_Ii(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    int key = 0;
    if (!gefuar(0, arguments, n, I, "Ii", &array, &key)) return wrarer("");
    const Array<int>& x = integersOf(array);
    return newFastInt(I, vunFindClosest(x.size, x.data, key, 1, nullptr) + 1);
}

Value* fIndexx(int n, Value** arguments, Interpreter* I) {
    VunString text;
    VunString pattern;
    Value* variable = nullptr;
    if (!gefuar(0, arguments, n, I, "ss@", &text, &pattern, &variable) &&
        !gefuar(0, arguments, n, I, "ss", &text, &pattern))
        return wrarer("");
    VunRegex regex(pattern);
    const int compileError = regex.compile(0);
    if (compileError != 0) {
        RegError(compileError);
        return nullptr;
    }
    int from = 0;
    int len = 0;
    int start = 0;
    int length = 0;
    int error = 0;
    const bool found = regex.match(text.cs(), from, len, start, length, error, text.length());
    // Looked at before the match result, so that a failure while matching is reported and not
    // mistaken for a text without a match.
    if (error != 0) {
        RegError(error);
        return nullptr;
    }
    if (variable != nullptr) {
        // The variable is set in both cases, to 0 without a match, so it never keeps an older
        // length. A match of no characters also stores 0; the returned position tells the two
        // apart.
        ValueRef held(newFastInt(I, found ? length : 0));
        variable->setValue(held.get(), I);
    }
    // Positions start at 1, which leaves 0 free to mean no match: a match at the very beginning of
    // the text returns 1.
    return newFastInt(I, found ? start + 1 : 0);
}
