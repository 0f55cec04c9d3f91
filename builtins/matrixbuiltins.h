// The built-ins that take real matrices and real arrays as data: Join of a
// matrix, Eigen, Det, Trace, Transpose, Tensor, Disgeo, Distance of
// matrices, Rmsd, LinearFit, Integral and Smooth. Each handler reads its
// arguments through the call frame and stays a few lines over one of the
// routines declared first, which work on plain doubles and print nothing
// (but the traced moving average).
// Extra results go to the folder "out" with an information line.
#pragma once

class FloatMatrix;
class Interpreter;
class Value;

// ---- routines on plain data ----

// The orders in which Join lays out the elements of a matrix.
enum class MatrixJoin { Rows, Columns, UpperTriangle };

// How many values `joinMatrix` writes for `m` in `order`: rows x columns,
// or n(n - 1)/2 for the strict upper triangle of a square n x n matrix.
long joinedCount(const FloatMatrix& m, MatrixJoin order);
// Writes the elements of `m` into `out` (room for `joinedCount`): the rows
// one after another, the columns one after another, or the strict upper
// triangle row by row (m[0][1..n-1], m[1][2..n-1], ...; square `m` only).
void joinMatrix(const FloatMatrix& m, MatrixJoin order, double* out);

// How an eigen-decomposition ended.
enum class EigenOutcome { Done, NoMemory, NotFound };
// Eigen-decomposition of the symmetric n x n matrix held in `z` (n >= 1):
// on Done `z` holds the unit eigenvectors as columns and `values` (room for
// n) the eigenvalues in descending order, column i belonging to values[i].
// NoMemory when the work vector cannot be had; NotFound when the QL
// iteration does not converge (`z` and `values` then hold partial work).
// O(n^3).
EigenOutcome symmetricEigen(FloatMatrix& z, double* values);

// `out` (rows of `a` x rows of `b`, made by the caller) receives the
// distances between every row of `a` and every row of `b`; both have the
// same column count.
void rowDistances(const FloatMatrix& a, const FloatMatrix& b, FloatMatrix& out);
// `out` (n x n for the n rows of `a`) receives the distances between the
// rows of `a`: zero diagonal, each pair computed once and filled
// symmetrically.
void rowDistances(const FloatMatrix& a, FloatMatrix& out);

// The sample standard deviation of `count` values from their sum and the
// sum of their squares, sqrt((sumSquares - sum^2 / count) / (count - 1));
// a variance that rounding makes negative gives 0. `count` >= 2.
double spreadOfSums(double sum, double sumSquares, long count);
// `out` receives one spread per row of `m` (over its columns; `m` has at
// least 2 columns) or per column (over its rows; at least 2 rows).
void rowSpreads(const FloatMatrix& m, double* out);
void columnSpreads(const FloatMatrix& m, double* out);
// The spread over every element of `m`; 0 for fewer than 2 elements.
double wholeSpread(const FloatMatrix& m);
// The weighted deviation sqrt(sum w (x - m)^2 / sum w) about the weighted
// mean m = sum w x / sum w, no n - 1 correction. False, `spread` untouched,
// when the weights sum to 0.
bool weightedSpread(const double* x, const double* w, int n, double& spread);

// A straight line y = slope x + intercept fitted by least squares.
struct LineFit {
    double slope = 0;
    double intercept = 0;
    double rms = 0;          // root of the (weighted) mean squared residual
    double correlation = 0;  // Sxy / sqrt(Sxx Syy); 9 when Sxx Syy is 0
};
enum class FitOutcome { Done, InfiniteSlope, ZeroWeight };
// Fits the `n` points (x, y), each of weight w (all 1 when `w` is null):
// every mean is a weighted mean over the weight sum W; the variance term
// sum w x^2 / W - mx^2 exactly 0 gives InfiniteSlope, W = 0 ZeroWeight. On
// Done `residuals` (room for n) holds y - (slope x + intercept).
FitOutcome fitLine(const double* x, const double* y, const double* w, int n, LineFit& fit,
                   double* residuals);

// The cumulative trapezoid rule over the `n` values of `y`: out[0] = 0 and
// out[i+1] = out[i] + (y[i] + y[i+1]) / 2 times the step, which is `dx`, or
// x[i+1] - x[i] when `x` is given.
void cumulativeIntegral(const double* y, const double* x, double dx, int n, double* out);

// Moving average over a centred window of `window` values that shrinks at
// the ends: out[j] is the mean of a[max(0, j - (window-1)/2)] ..
// a[min(n-1, j + window/2)], divided by the number of values used. With
// `trace` each position writes " %d %d %d %d\n" (position, first index, one
// past the last, count) to the session output.
void smoothByWindow(const double* a, int n, int window, bool trace, double* out);
// Weighted moving average with the kernel `k` of `m` weights centred at
// (m-1)/2: each position divides by the weights that overlap the data (not
// at all when they sum to 0); when m < n, a position whose whole kernel lies
// inside the data divides by the kernel's total. True when that total is 0
// and such a position was left undivided.
bool smoothByKernel(const double* a, int n, const double* k, int m, double* out);

// ---- handlers ----

// Join(M [, row|column|distance]): the elements as a real array, by rows,
// by columns, or the strict upper triangle of a square matrix ("distance
// matrix should be square" otherwise).
Value* fJoin_M(int n, Value** arguments, Interpreter* I);
// Eigen(M): the matrix of unit eigenvectors (as columns) of a symmetric
// matrix; the eigenvalues, descending, go to out.eValues.
Value* fEigen(int n, Value** arguments, Interpreter* I);
// Det(M): the determinant as a real; "can not calculate the matrix
// determinant" for a matrix not square or without rows, "Float overflow"
// for one beyond the finite doubles.
Value* fDet_M(int n, Value** arguments, Interpreter* I);
// Trace(M): the sum of the diagonal; 0 for a matrix not square.
Value* fTrace_M(int n, Value** arguments, Interpreter* I);
// Transpose(M): a transposed copy. Transpose(R): the n x 1 matrix.
Value* fTranspose_M(int n, Value** arguments, Interpreter* I);
Value* fTranspose_R(int n, Value** arguments, Interpreter* I);
// Tensor(M): the covariance matrix of the columns (divisor: the rows).
Value* fTensor_M(int n, Value** arguments, Interpreter* I);
// Disgeo(M): classical scaling of a distance matrix; the non-Euclidean
// error and the first three axes (percent) go to out.nonEuclideanError.
Value* fDisgeo(int n, Value** arguments, Interpreter* I);
// Distance(M): the distances between the rows. Distance(M1, M2): between
// each row of M1 and each row of M2.
Value* fDistance_M(int n, Value** arguments, Interpreter* I);
Value* fDistance_MM(int n, Value** arguments, Interpreter* I);
// Rmsd(I), Rmsd(R): the sample standard deviation (0 below two values);
// Rmsd(R, w): the weighted deviation; Rmsd(M [, row|column|all]): one per
// row, one per column, or one over all elements.
Value* fRmsd_I(int n, Value** arguments, Interpreter* I);
Value* fRmsd_R(int n, Value** arguments, Interpreter* I);
Value* fRmsd_M(int n, Value** arguments, Interpreter* I);
// LinearFit(x, y [, w]): (slope, intercept, rms, correlation); the
// residuals go to out.residuals.
Value* fLinearFit_RR(int n, Value** arguments, Interpreter* I);
Value* fLinearFit_RRR(int n, Value** arguments, Interpreter* I);
// Integral(y, dx), Integral(y, x): the cumulative trapezoid integral.
Value* fIntegral_Rr(int n, Value** arguments, Interpreter* I);
Value* fIntegral_RR(int n, Value** arguments, Interpreter* I);
// Smooth(R [, window]): the moving average (window: the argument, else the
// option "window"); Smooth(R, weights): the weighted one; Smooth(M [, r]
// [, yScale]): an unchanged copy with a warning line.
Value* fSmooth_R_Ri(int n, Value** arguments, Interpreter* I);
Value* fSmooth_RR(int n, Value** arguments, Interpreter* I);
Value* fSmooth_Mr(int n, Value** arguments, Interpreter* I);
