// The matrix and data-analysis built-ins and the routines under them.
#include "builtins/matrixbuiltins.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "builtins/statvalues.h"
#include "containers/matrixmisc.h"
#include "containers/vunmath.h"
#include "containers/vunmatrix.h"
#include "values/callframe.h"
#include "values/realvalues.h"

namespace {

// The reserved-word numbers of the local words of Join and Rmsd.
constexpr int kRowWord = 480;
constexpr int kColumnWord = 481;
constexpr int kDistanceWord = 476;
constexpr int kAllWord = 403;

// The window of Smooth when neither the call nor its option gives one.
constexpr int kDefaultWindow = 7;
// The correlation a fit reports when one of its variables does not vary.
constexpr double kNoCorrelation = 9.0;

// A new zero-filled real array of `count` values (count 0); a count that
// no array can index is exhausted memory, reported at the call.
RarrayValue* newRealArray(long count) {
    // The count arrives as a long so that a product of two matrix dimensions can be tested before
    // it is narrowed. A 70000 by 70000 matrix would ask for 4900000000 values, beyond an int.
    if (count > INT_MAX) throw EOutOfMemory();
    return new RarrayValue(static_cast<int>(count), 0.0);
}

// The cast is unchecked, so the value must be a real array already, either accepted by the letter
// "R" or made by newRealArray. The pointer leads into the array's own storage, so writing through
// it changes the value and it must not outlive the array.
double* elementsOf(Value* array) { return static_cast<RarrayValue*>(array)->storage().data; }
int sizeOf(Value* array) { return static_cast<RarrayValue*>(array)->storage().size; }

// Gives the matrix inside the value, not a copy. Handlers that work in place therefore call copyOf
// first, or the caller's matrix would change.
FloatMatrix& matrixOf(Value* matrix) { return static_cast<MatrixValue*>(matrix)->floatMatrix(); }

// A new matrix value taking over `m`.
Value* matrixValueOf(std::unique_ptr<FloatMatrix> m) {
    // The pointer is released only after the constructor has succeeded. If making the value
    // throws, `m` still owns the matrix and frees it.
    Value* made = new MatrixValue(m.get());
    m.release();
    return made;
}

// A new matrix value holding a copy of `m`, held by the caller.
ValueRef copyOf(const FloatMatrix& m) { return ValueRef(new MatrixValue(m, kOrdinaryFlags)); }

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// Stores `v` as out.`name` and writes `note` through the information
// writer; false when the store was refused (the object layer has said
// why).
bool storeExtraResult(const char* name, Value* v, const char* note, Interpreter* I) {
    // The note tells the user where to find the result, so it is written only once the store has
    // succeeded.
    if (!storeOutResult(name, v, I)) return false;
    wrin("%s", note);
    return true;
}

// The window of the running Smooth call's option "window", read as the
// argument letter "i" reads an integer; the default when it is none.
int optionWindow(Interpreter* I) {
    // The option is passed as an argument array of one, which lets gefuar apply the same
    // conversion as for a real argument.
    Value* option = geoptar("window", I);
    int window = kDefaultWindow;
    if (option == nullptr || !gefuar(0, &option, 1, I, "i", &window)) return kDefaultWindow;
    return window;
}

// The running count, sum and sum of squares of values, for their spread.
struct Moments {
    // A long count, since it covers a whole matrix in wholeSpread and not just one row or column.
    long count = 0;
    double sum = 0.0;
    double squares = 0.0;

    void add(double x) {
        ++count;
        sum += x;
        squares += x * x;
    }
    // Meaningful from two values on, because the variance is divided by count - 1. Callers must
    // rule out shorter input.
    double spread() const { return spreadOfSums(sum, squares, count); }
};

// The body of both LinearFit handlers; `w` null for the unweighted form.
Value* linearFit(Value* x, Value* y, Value* w, Interpreter* I) {
    // Checks the lengths, drops the null positions, fits the rest and spreads the residuals back
    // over the original positions. The residuals go to the out folder, and the four fit numbers
    // are the return value.
    const int n = sizeOf(x);
    if (sizeOf(y) != n) {
        vun_wrer("different number of elements in two arrays: %d != %d\n", n, sizeOf(y));
        return nullptr;
    }
    if (w != nullptr && sizeOf(w) != n) {
        vun_wrer("Different number of elements in arrays and their weights array: %d vs %d\n", n,
                 sizeOf(w));
        return nullptr;
    }
    // The fit takes the positions at which none of the arrays is null; the
    // residual of any other position is null.
    auto* xs = static_cast<RarrayValue*>(x);
    auto* ys = static_cast<RarrayValue*>(y);
    auto* ws = static_cast<RarrayValue*>(w);
    // The lengths were compared above, so one n serves all the arrays. In the unweighted form `ws`
    // is a null pointer in this list.
    const NonNullElements kept({xs, ys, ws}, n);
    const int m = kept.size();
    // The count that matters is that of the kept positions: ten elements of which nine are null
    // still give no line.
    if (m < 2) {
        vun_wrer("number of elements too small: n=%d\n", m);
        return nullptr;
    }
    std::vector<double> px;
    std::vector<double> py;
    std::vector<double> pw;
    // Holds the residuals of the kept positions only, packed together. It has m places, not n.
    std::vector<double> fitted(size_t(m), 0.0);
    LineFit fit;
    switch (fitLine(kept.values(xs->storage(), px), kept.values(ys->storage(), py),
                    ws != nullptr ? kept.values(ws->storage(), pw) : nullptr, m, fit,
                    fitted.data())) {
    case FitOutcome::ZeroWeight: vun_wrer("zero total weight\n"); return nullptr;
    case FitOutcome::InfiniteSlope: vun_wrer("infinite slope\n"); return nullptr;
    case FitOutcome::Done: break;
    }
    ValueRef residuals(newRealArray(n));
    auto* r = static_cast<RarrayValue*>(residuals.get());
    // `k` moves on only at kept positions. With n = 4 and a null at position 1, the packed
    // residuals 0, 1 and 2 go to positions 0, 2 and 3, and position 1 becomes null.
    for (int i = 0, k = 0; i < n; ++i) {
        if (kept.taken(i)) {
            r->setItem(i, fitted[size_t(k++)]);
        } else {
            r->setNull(i);
        }
    }
    // Stored before the result array is made, so a refused store can return at once with nothing
    // left to free; the ValueRef lets go of the residuals.
    if (!storeExtraResult("residuals", residuals.get(),
                          "residuals R_Y-(A*R_X+B) are stored in out folder as 'residuals'\n", I))
        return nullptr;
    RarrayValue* result = newRealArray(4);
    // Scripts see these by position: slope, intercept, root mean square of the residuals,
    // correlation. Changing the order changes the meaning of the result.
    result->setItem(0, fit.slope);
    result->setItem(1, fit.intercept);
    result->setItem(2, fit.rms);
    result->setItem(3, fit.correlation);
    return result;
}

}  // namespace

// ---- routines on plain data ----

long joinedCount(const FloatMatrix& m, MatrixJoin order) {
    // Held as a long so that the products below are computed in long and do not overflow an int.
    // Four rows give 4 * 3 / 2 = 6 elements above the diagonal.
    const long rows = m.sizeRow;
    if (order == MatrixJoin::UpperTriangle) return rows * (rows - 1) / 2;
    return rows * m.sizeCol;
}

// `out` must have room for joinedCount(m, order) values, since nothing here checks its size. The
// two functions have to be changed together.
void joinMatrix(const FloatMatrix& m, MatrixJoin order, double* out) {
    const int rows = m.sizeRow;
    const int cols = m.sizeCol;
    if (rows == 0 || cols == 0) return;
    switch (order) {
    case MatrixJoin::Rows:
        // std::copy returns the position after the last value written, which is where the next row
        // begins.
        for (int r = 0; r < rows; ++r) out = std::copy(m.data[r], m.data[r] + cols, out);
        break;
    case MatrixJoin::Columns:
        // Goes down each column in turn: a matrix with rows (1, 2) and (3, 4) gives 1, 3, 2, 4.
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) *out++ = m.data[r][c];
        break;
    case MatrixJoin::UpperTriangle:
        // Takes what lies right of the diagonal. For 3 by 3 that is [0][1], [0][2], then [1][2],
        // and the last row adds nothing. The matrix must be square, or the start of a late row
        // could pass its end; fJoin_M checks this.
        for (int r = 0; r < rows; ++r) out = std::copy(m.data[r] + r + 1, m.data[r] + cols, out);
        break;
    }
}

// Works in place: `z` goes in as the symmetric matrix and comes out holding the eigenvectors,
// while `values` receives one eigenvalue per row and needs that many places. After a failure `z`
// may be partly overwritten, so callers pass a copy.
EigenOutcome symmetricEigen(FloatMatrix& z, double* values) {
    const int n = z.sizeRow;
    VectorOnExit<> offDiagonal(allocV(n));
    if (offDiagonal.get() == nullptr) return EigenOutcome::NoMemory;
    // The order is fixed: the matrix is reduced to a diagonal and an off-diagonal vector, and
    // findEVV then works from those two and the transformed `z`.
    tridiagonalM(z.data, n, values, offDiagonal.get());
    if (!findEVV(values, offDiagonal.get(), n, z.data)) return EigenOutcome::NotFound;
    // Sorting takes the values and the vectors together so that each value stays paired with its
    // vector.
    sortEVV(values, z.data, n);
    renormEVV1(values, z.data, n, n);
    return EigenOutcome::Done;
}

// `out` must already be a.sizeRow by b.sizeRow. Both matrices are read over a.sizeCol coordinates,
// so `b` needs as many columns; fDistance_MM tests that beforehand.
void rowDistances(const FloatMatrix& a, const FloatMatrix& b, FloatMatrix& out) {
    for (int i = 0; i < a.sizeRow; ++i)
        for (int j = 0; j < b.sizeRow; ++j)
            out.data[i][j] = std::sqrt(vunSqrDist(a.sizeCol, a.data[i], b.data[j], 1, 1));
}

// Distances within one set are symmetric, so each pair is computed once and written to both [i][j]
// and [j][i], with the diagonal set to 0 directly.
void rowDistances(const FloatMatrix& a, FloatMatrix& out) {
    for (int i = 0; i < a.sizeRow; ++i) {
        out.data[i][i] = 0.0;
        for (int j = i + 1; j < a.sizeRow; ++j)
            out.data[i][j] = out.data[j][i] =
                std::sqrt(vunSqrDist(a.sizeCol, a.data[i], a.data[j], 1, 1));
    }
}

// The sample standard deviation from running sums, dividing by count - 1. The values 1, 2, 3 have
// sum 6 and squares 14, so the variance is (14 - 36 / 3) / 2 = 1. A count of 1 would divide 0 by
// 0.
double spreadOfSums(double sum, double sumSquares, long count) {
    const double n = static_cast<double>(count);
    const double variance = (sumSquares - sum * sum / n) / (n - 1);
    // Equal values can leave a variance a rounding step below 0, whose
    // root would be NaN; their spread is 0.
    return variance < 0 ? 0.0 : std::sqrt(variance);
}

// Each row starts with fresh sums. The matrix needs at least two columns, which fRmsd_M checks
// before calling.
void rowSpreads(const FloatMatrix& m, double* out) {
    for (int r = 0; r < m.sizeRow; ++r) {
        Moments row;
        for (int c = 0; c < m.sizeCol; ++c) row.add(m.data[r][c]);
        out[r] = row.spread();
    }
}

// The counterpart of rowSpreads: it needs two rows or more and writes m.sizeCol values.
void columnSpreads(const FloatMatrix& m, double* out) {
    for (int c = 0; c < m.sizeCol; ++c) {
        Moments column;
        for (int r = 0; r < m.sizeRow; ++r) column.add(m.data[r][c]);
        out[c] = column.spread();
    }
}

double wholeSpread(const FloatMatrix& m) {
    Moments all;
    for (int r = 0; r < m.sizeRow; ++r)
        for (int c = 0; c < m.sizeCol; ++c) all.add(m.data[r][c]);
    // An empty or one-element matrix has no n - 1 to divide by, so its spread is given as 0.
    return all.count < 2 ? 0.0 : all.spread();
}

// The first pass finds the weighted mean, the second the weighted squares around it. The division
// is by the total weight, not by a count less one: values 1 and 3 with weights 1 and 1 give 1,
// where the unweighted spread gives the root of 2.
bool weightedSpread(const double* x, const double* w, int n, double& spread) {
    double total = 0.0;
    double weighted = 0.0;
    for (int i = 0; i < n; ++i) {
        total += w[i];
        weighted += w[i] * x[i];
    }
    // Returns before either division by the total, leaving `spread` as the caller set it.
    if (total == 0) return false;
    const double mean = weighted / total;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) squares += w[i] * (x[i] - mean) * (x[i] - mean);
    spread = std::sqrt(squares / total);
    return true;
}

// Weighted least squares in two passes. For x = 0, 1, 2 and y = 1, 3, 5 the means are 1 and 3, the
// variance of x is 5/3 - 1 = 2/3, the slope (13/3 - 3) / (2/3) = 2 and the intercept 1, so the
// residuals are 0.
FitOutcome fitLine(const double* x, const double* y, const double* w, int n, LineFit& fit,
                   double* residuals) {
    double total = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double wi = w != nullptr ? w[i] : 1.0;
        total += wi;
        sx += wi * x[i];
        sy += wi * y[i];
        sxx += wi * x[i] * x[i];
        sxy += wi * x[i] * y[i];
    }
    // Both failure returns come before `fit` and `residuals` are written, so the caller must look
    // at the outcome before using either.
    if (total == 0) return FitOutcome::ZeroWeight;
    const double mx = sx / total;
    const double my = sy / total;
    const double variance = sxx / total - mx * mx;
    // When all x agree the points stand on a vertical line, and the slope would be a division by
    // 0.
    if (variance == 0) return FitOutcome::InfiniteSlope;
    fit.slope = (sxy / total - mx * my) / variance;
    fit.intercept = my - fit.slope * mx;

    double squares = 0.0;
    double dxx = 0.0;
    double dyy = 0.0;
    double dxy = 0.0;
    // A second pass is needed because residuals exist only once the line is known. The sums for
    // the correlation are taken around the means found in the first pass.
    for (int i = 0; i < n; ++i) {
        const double wi = w != nullptr ? w[i] : 1.0;
        const double r = y[i] - (fit.slope * x[i] + fit.intercept);
        residuals[i] = r;
        squares += wi * r * r;
        const double dx = x[i] - mx;
        const double dy = y[i] - my;
        dxx += wi * dx * dx;
        dyy += wi * dy * dy;
        dxy += wi * dx * dy;
    }
    fit.rms = std::sqrt(squares / total);
    // A constant y makes dyy 0 and the quotient undefined. The substitute 9 lies outside -1 to 1,
    // so it cannot be mistaken for a real correlation.
    fit.correlation = dxx * dyy == 0 ? kNoCorrelation : dxy / std::sqrt(dxx * dyy);
    return FitOutcome::Done;
}

// Running integral by the trapezoid rule, with as many values as `y` and the first always 0. For y
// = 1, 3, 5 and dx = 1 the steps are 2 and 4, giving 0, 2, 6.
void cumulativeIntegral(const double* y, const double* x, double dx, int n, double* out) {
    // An empty array has no first element to set to 0.
    if (n <= 0) return;
    out[0] = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        // With `x` given, its own spacing is used and `dx` is ignored. The spacing is signed, so a
        // stretch where x falls is subtracted.
        const double step =
            x != nullptr ? (y[i] + y[i + 1]) / 2 * (x[i + 1] - x[i]) : (y[i] + y[i + 1]) * dx / 2;
        out[i + 1] = out[i] + step;
    }
}

void smoothByWindow(const double* a, int n, int window, bool trace, double* out) {
    // In 64 bits, so that no window size overflows the bounds.
    const long before = (static_cast<long>(window) - 1) / 2;
    // An even window reaches one further to the right: 4 gives one value before and two after,
    // while 7 gives three on each side. A window of 0 gives 0 on both sides and so leaves the data
    // unchanged.
    const long after = window / 2;
    for (long j = 0; j < n; ++j) {
        // The window is cut at the ends of the data and the average taken over what remains. With
        // window 7 and ten values, position 0 averages the four values 0 to 3.
        const long first = std::max(0L, j - before);
        const long last = std::min(static_cast<long>(n) - 1, j + after);
        const long count = std::max(0L, last - first + 1);
        double sum = 0.0;
        for (long i = first; i <= last; ++i) sum += a[i];
        // The trace prints the position, the first index, the index after the last, and the number
        // of values averaged.
        if (trace)
            vun_wrou(" %d %d %d %d\n", static_cast<int>(j), static_cast<int>(first),
                     static_cast<int>(last + 1), static_cast<int>(count));
        out[j] = sum / static_cast<double>(count);
    }
}

bool smoothByKernel(const double* a, int n, const double* k, int m, double* out) {
    // The kernel element that sits on position j itself: index 1 for three weights and also for
    // four, so an even kernel reaches one further to the right.
    const long centre = (static_cast<long>(m) - 1) / 2;
    // The sum of all weights is the same for every position the kernel fits, so it is computed
    // once.
    double total = 0.0;
    for (int t = 0; t < m; ++t) total += k[t];
    bool skipped = false;
    for (long j = 0; j < n; ++j) {
        // The data indices t whose kernel index centre + t - j lies inside
        // the kernel: none at all for an empty kernel.
        const long kernelFirst = j - centre;
        const long kernelLast = kernelFirst + m - 1;
        double sum = 0.0;
        double weights = 0.0;
        for (long t = std::max(0L, kernelFirst);
             t <= std::min(static_cast<long>(n) - 1, kernelLast); ++t) {
            // t - kernelFirst equals centre + t - j, and the loop bounds keep it within 0 and m -
            // 1.
            const double weight = k[t - kernelFirst];
            sum += weight * a[t];
            weights += weight;
        }
        // Where the kernel fits entirely, the sum is divided by the full total; near the ends it
        // is divided by the weights used. With kernel 1, 2, 1 on 4, 8, 4, 0 position 0 gives (8 +
        // 8) / 3 and position 1 gives 24 / 4 = 6.
        const bool wholeKernel = m < n && kernelFirst >= 0 && kernelLast <= n - 1;
        if (wholeKernel) {
            if (total != 0) {
                sum /= total;
            } else {
                // A total of 0, as in a differencing kernel such as -1, 0, 1, cannot be divided
                // by. The raw sum is kept and the caller is told through the return value.
                skipped = true;
            }
        } else if (weights != 0) {
            // Weights that cancel out at an end also leave the raw sum, but without setting
            // `skipped`.
            sum /= weights;
        }
        out[j] = sum;
    }
    return skipped;
}

// ---- handlers ----

Value* fJoin_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    // The starting value is the default: without a word the matrix is joined row by row.
    int word = kRowWord;
    if (!gefuar(0, arguments, n, I, "Mw", &matrix, &word)) return wrarer("");
    MatrixJoin order = MatrixJoin::Rows;
    switch (word) {
    case kRowWord: break;
    case kColumnWord: order = MatrixJoin::Columns; break;
    case kDistanceWord: order = MatrixJoin::UpperTriangle; break;
    default: return wrarer("");
    }
    const FloatMatrix& m = matrixOf(matrix);
    // Only the triangle needs a square matrix; joining by rows or columns takes whatever shape
    // there is.
    if (order == MatrixJoin::UpperTriangle && m.sizeRow != m.sizeCol) {
        vun_wrer("distance matrix should be square");
        return nullptr;
    }
    RarrayValue* result = newRealArray(joinedCount(m, order));
    joinMatrix(m, order, elementsOf(result));
    return result;
}

Value* fEigen(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& m = matrixOf(matrix);
    if (m.sizeRow != m.sizeCol) {
        vun_wrer("Matrix is not square\n");
        return nullptr;
    }
    // The routine below is valid for symmetric matrices only, so others are turned away here with
    // a pointer to the general function.
    if (!checkSymmetricE(m.data, m.sizeRow, m.sizeCol)) {
        vun_wrer("The matrix specified does not look symmetric. Use EigenG.\n");
        return nullptr;
    }
    // symmetricEigen overwrites its matrix with the vectors, so it gets a copy and the argument
    // stays as it was.
    ValueRef vectors = copyOf(m);
    ValueRef values(newRealArray(m.sizeRow));
    switch (symmetricEigen(matrixOf(vectors.get()), elementsOf(values.get()))) {
    case EigenOutcome::NoMemory: vun_wrer("Memory allocation error\n"); return nullptr;
    case EigenOutcome::NotFound: vun_wrer("Eigen vectors not found\n"); return nullptr;
    case EigenOutcome::Done: break;
    }
    // The vectors are the return value and the eigenvalues go to the out folder. If that store is
    // refused the whole call fails, so a script does not get one without the other.
    if (!storeExtraResult("eValues", values.get(),
                          "eigenvalues are stored in out folder as 'eValues'\n", I))
        return nullptr;
    return handOver(vectors);
}

Value* fDet_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& m = matrixOf(matrix);
    long double det = 0;
    // A matrix without rows is refused before Det is asked.
    if (m.sizeRow == 0 || !m.Det(det)) {
        vun_wrer("can not calculate the matrix determinant\n");
        return nullptr;
    }
    // Beyond the finite doubles on either side: a negative determinant
    // too large is as much an overflow as a positive one.
    if (std::fabs(det) > DBL_MAX) {
        vun_wrer("Float overflow\n");
        return nullptr;
    }
    // The narrowing to double comes last, after the range test on the long double; a result too
    // large would otherwise turn into an infinity or be undefined.
    return newFastReal(I, static_cast<double>(det));
}

Value* fTrace_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    return newFastReal(I, matrixOf(matrix).trace());
}

Value* fTranspose_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    // Transpose works in place, so it is applied to a copy and the argument keeps its shape.
    ValueRef transposed = copyOf(matrixOf(matrix));
    matrixOf(transposed.get()).Transpose();
    return handOver(transposed);
}

Value* fTranspose_R(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "R", &array)) return wrarer("");
    // The one-row matrix of the array, transposed: one column.
    auto column = std::make_unique<FloatMatrix>(static_cast<RarrayValue*>(array)->storage(), 0);
    column->Transpose();
    return matrixValueOf(std::move(column));
}

Value* fTensor_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& m = matrixOf(matrix);
    if (m.sizeRow == 0 || m.sizeCol == 0) return wrarer("");
    // The result is square in the number of columns: a 5 by 3 matrix gives a 3 by 3 one.
    auto tensor = std::make_unique<FloatMatrix>(m.sizeCol, m.sizeCol, true);
    tensorM(m.data, tensor->data, m.sizeRow, m.sizeCol);
    return matrixValueOf(std::move(tensor));
}

Value* fDisgeo(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& m = matrixOf(matrix);
    if (!checkDistanceM(m.data, m.sizeRow, m.sizeCol)) {
        vun_wrer("The matrix is't a distance\n");
        return nullptr;
    }
    // A matrix that nothing else holds is worked on in place and returned.
    const bool shared = isVariable(arguments[0]) || matrix->refCount() > 1;
    // Either way `work` holds the matrix, so the error returns below and handOver need not know
    // whether it is a copy.
    ValueRef work = shared ? copyOf(m) : ValueRef(matrix);
    FloatMatrix& a = matrixOf(work.get());
    ValueRef percents(newRealArray(4));
    // A QL iteration that does not converge leaves no usable axes: the
    // call fails rather than hand out partial work.
    bool converged = true;
    // disgeoM can fail in two ways. `converged` starts as true, so a failure that leaves it true
    // is reported as a memory error, and one that clears it as missing eigenvectors.
    if (!disgeoM(a.data, a.sizeRow, elementsOf(percents.get()), &converged)) {
        vun_wrer("%s",
                 converged ? "Memory allocation error in Disgeo\n" : "Eigen vectors not found\n");
        return nullptr;
    }
    if (!storeExtraResult("nonEuclideanError", percents.get(),
                          "non-euclidean error is stored in out folder as 'nonEuclideanError'\n",
                          I))
        return nullptr;
    return handOver(work);
}

Value* fDistance_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    const FloatMatrix& points = matrixOf(matrix);
    auto distances = std::make_unique<FloatMatrix>(points.sizeRow, points.sizeRow, true);
    rowDistances(points, *distances);
    return matrixValueOf(std::move(distances));
}

Value* fDistance_MM(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    if (!gefuar(0, arguments, n, I, "MM", &first, &second)) return wrarer("");
    const FloatMatrix& a = matrixOf(first);
    const FloatMatrix& b = matrixOf(second);
    // rowDistances uses the column count of the first matrix for both, so a narrower second one
    // would be read past the end of its rows.
    if (a.sizeCol != b.sizeCol) {
        vun_wrer("row-vectors in two matrices have different dimensions: %d %d\n", a.sizeCol,
                 b.sizeCol);
        return nullptr;
    }
    auto distances = std::make_unique<FloatMatrix>(a.sizeRow, b.sizeRow, true);
    rowDistances(a, b, *distances);
    return matrixValueOf(std::move(distances));
}

Value* fRmsd_I(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "I", &array)) return wrarer("");
    const PresentValues<int> x(static_cast<IarrayValue*>(array));
    // Elements that are all null give no value and no message; a single present element gives 0 in
    // the return below.
    if (x.allNull()) return nullptr;
    return newFastReal(I, x.size < 2 ? 0.0 : vunRmsd(x.size, x.data, false, 1, 1));
}

Value* fRmsd_R(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    Value* weights = nullptr;
    // The weighted form is tried first. When the arguments do not match it, control falls through
    // to the one-array form further down.
    if (gefuar(0, arguments, n, I, "RR", &array, &weights)) {
        if (sizeOf(weights) != sizeOf(array)) {
            vun_wrer("Different number of elements in array and its weights array: %d vs %d\n",
                     sizeOf(array), sizeOf(weights));
            return nullptr;
        }
        auto* xs = static_cast<RarrayValue*>(array);
        auto* ws = static_cast<RarrayValue*>(weights);
        const NonNullElements kept({xs, ws}, sizeOf(array));
        const int count = kept.size();
        // Nothing is left although the array had elements, so there is no value to give. An array
        // that was empty from the start goes on and yields 0.
        if (count == 0 && sizeOf(array) > 0) return nullptr;
        std::vector<double> x;
        std::vector<double> w;
        double spread = 0.0;
        // With fewer than two kept positions the weights are not looked at and `spread` stays 0,
        // so the zero-weight message needs at least two.
        if (count >= 2 && !weightedSpread(kept.values(xs->storage(), x),
                                          kept.values(ws->storage(), w), count, spread)) {
            vun_wrer("zero total weight\n");
            return nullptr;
        }
        return newFastReal(I, spread);
    }
    if (!gefuar(0, arguments, n, I, "R", &array)) return wrarer("");
    const PresentValues<double> x(static_cast<RarrayValue*>(array));
    if (x.allNull()) return nullptr;
    return newFastReal(I, x.size < 2 ? 0.0 : vunRmsd(x.size, x.data, false, 1, 1));
}

Value* fRmsd_M(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    int word = kAllWord;
    if (!gefuar(0, arguments, n, I, "Mw", &matrix, &word)) return wrarer("");
    const FloatMatrix& m = matrixOf(matrix);
    const char* const wrongDimension = "wrong dimension matrix in Rmsd() function\n";
    if (m.sizeRow == 0 || m.sizeCol == 0) {
        vun_wrer("%s", wrongDimension);
        return nullptr;
    }
    switch (word) {
    // The whole matrix needs no size test of its own, since wholeSpread answers 0 for a single
    // element.
    case kAllWord: return newFastReal(I, wholeSpread(m));
    case kRowWord:
    case kColumnWord: {
        const bool byRow = word == kRowWord;
        // The length that counts is the one walked along: rows need two columns and columns need
        // two rows, or the division by n - 1 would fail.
        if ((byRow ? m.sizeCol : m.sizeRow) < 2) {
            vun_wrer("%s", wrongDimension);
            return nullptr;
        }
        RarrayValue* result = newRealArray(byRow ? m.sizeRow : m.sizeCol);
        if (byRow) {
            rowSpreads(m, elementsOf(result));
        } else {
            columnSpreads(m, elementsOf(result));
        }
        return result;
    }
    default: return wrarer("");
    }
}

Value* fLinearFit_RR(int n, Value** arguments, Interpreter* I) {
    Value* x = nullptr;
    Value* y = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &x, &y)) return wrarer("");
    return linearFit(x, y, nullptr, I);
}

Value* fLinearFit_RRR(int n, Value** arguments, Interpreter* I) {
    Value* x = nullptr;
    Value* y = nullptr;
    Value* w = nullptr;
    if (!gefuar(0, arguments, n, I, "RRR", &x, &y, &w)) return wrarer("");
    return linearFit(x, y, w, I);
}

Value* fIntegral_Rr(int n, Value** arguments, Interpreter* I) {
    Value* y = nullptr;
    double dx = 0.0;
    if (!gefuar(0, arguments, n, I, "Rr", &y, &dx)) return wrarer("");
    RarrayValue* result = newRealArray(sizeOf(y));
    cumulativeIntegral(elementsOf(y), nullptr, dx, sizeOf(y), elementsOf(result));
    return result;
}

Value* fIntegral_RR(int n, Value** arguments, Interpreter* I) {
    Value* y = nullptr;
    Value* x = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &y, &x)) return wrarer("");
    // Each y is paired with the x at the same position, so the lengths must agree before
    // cumulativeIntegral reads both over one n.
    if (sizeOf(x) != sizeOf(y)) {
        vun_wrer("Different number of elements in rarrays\n");
        return nullptr;
    }
    RarrayValue* result = newRealArray(sizeOf(y));
    cumulativeIntegral(elementsOf(y), elementsOf(x), 0.0, sizeOf(y), elementsOf(result));
    return result;
}

Value* fSmooth_R_Ri(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    // The option is read first and serves as the default; a window given in the call replaces it.
    int window = optionWindow(I);
    if (!gefuar(0, arguments, n, I, "Ri", &array, &window)) return wrarer("");
    RarrayValue* result = newRealArray(sizeOf(array));
    smoothByWindow(elementsOf(array), sizeOf(array), window, vunSwitchOn(ShellSwitch::Bug),
                   elementsOf(result));
    return result;
}

Value* fSmooth_RR(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    Value* kernel = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &array, &kernel)) return wrarer("");
    RarrayValue* result = newRealArray(sizeOf(array));
    const bool skipped = smoothByKernel(elementsOf(array), sizeOf(array), elementsOf(kernel),
                                        sizeOf(kernel), elementsOf(result));
    // The warning does not stop the call: the unnormalized sums are returned whether or not it is
    // shown.
    if (skipped && vunSwitchOn(ShellSwitch::Warn))
        vun_wrou(" Warning> norm of the smoothing Rarray iz zero. Normalization skipped\n");
    return result;
}

Value* fSmooth_Mr(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    double r = 3.0;
    double yScale = 1.0;
    if (!gefuar(0, arguments, n, I, "Mrr", &matrix, &r, &yScale)) return wrarer("");
    ValueRef copy = copyOf(matrixOf(matrix));
    vun_wrou(" Warning> Smooth matrix,[r=%f],[yscale=%f] under construction\n ", r, yScale);
    return handOver(copy);
}
