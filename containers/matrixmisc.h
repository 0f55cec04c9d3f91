// Eigenvalues and geometric routines on plain row tables (`double**`, see
// containers/vunmatrix.h): the symmetric eigen-decomposition, classical
// scaling of a distance matrix, the screw axis of a rigid transformation,
// the rotation axis of a 3 x 3 rotation, the covariance of columns; the
// distance and symmetry checks (which print their own messages); a group of
// general-matrix eigenvalue routines and test utilities kept as library
// routines; the filling and comparison of whole matrices; and the
// comparison of doubles used for sorting.
//
// Failure is a false result. Matrices are 0-based, except the balancing,
// Hessenberg and QR routines, which use rows and columns 1..n (row and
// column 0 unused, so the table is (n+1) x (n+1)).
#pragma once

#include <cmath>

// |a| with the sign of b (b >= 0, -0.0 included, counts as positive).
inline double withSign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// --- Filling and comparison -------------------------------------------------

// Sets every element of the n x m matrix to x.
void initM(double** a, double x, int n, int m);
// True when a and b are the same table, n < 1, or no pair of elements
// differs by more than 2^-23 in absolute value (a NaN difference counts as
// none).
bool equalM(double** a, double** b, int n, int m);

// --- Symmetric eigen-decomposition ------------------------------------------
// The sequence: tridiagonalM, findEVV, sortEVV, renormEVV1.

// Householder reduction of the symmetric n x n matrix a: d gets the
// diagonal, e the sub-diagonal in e[1..n-1] (e[0] = 0), and a the
// accumulated orthogonal transformation. O(n^3).
void tridiagonalM(double** a, int n, double* d, double* e);
// QL iteration with implicit shifts on the tridiagonal (d, e): eigenvalues
// into d, and z (from `tridiagonalM`) becomes the eigenvector matrix, one
// eigenvector per column. False when one eigenvalue takes more than 30
// iterations. e is used as work.
bool findEVV(double* d, double* e, int n, double** z);
// Sorts d in descending order (the last of equal values first, NaN skipped),
// exchanging the columns of z alike.
void sortEVV(double* d, double** z, int n);
// Scales each of the m columns of the n-row matrix z to unit length; `d` is
// not read.
void renormEVV1(double* d, double** z, int n, int m);
// As `renormEVV1`, and negates a column whose component sum is not positive.
void renormEVV(double* d, double** z, int n, int m);

// --- Classical scaling -----------------------------------------------------

// Replaces the distances (lower triangle) of a by the double-centred matrix
// of -d^2/2; v and w are work vectors of n.
void initDistanceM(double** a, double* v, double* w, int n);
// Classical scaling of the n x n distance matrix in place: unit eigenvectors
// as columns, sorted eigenvalues in the last column; `out` gets the
// non-Euclidean error and the first three axes in percent, and a summary
// line is written through `wrin`. False when work vectors cannot be
// allocated. With `converged` given, a QL iteration that does not converge
// also stops the routine (false, `*converged` false, no summary); without
// it the routine goes on with the partial result.
bool disgeoM(double** a, int n, double* out, bool* converged = nullptr);

// --- Rigid transformations --------------------------------------------------

// Screw axis of the transformation T (12 values, [R | t] row by row): unit
// axis, the point of the axis nearest the origin, angle in degrees and rise
// along the axis (made non-negative). `angle` and `rise` should hold 0 and
// `point` (0, 0, 0) on entry. False when the axis point cannot be solved.
bool axisV(const double* T, double* axis, double* point, double& angle, double& rise);
// Rotation axis and angle (degrees) of the 3 x 3 rotation R; point becomes
// (0, 0, 0).
void axisM(double** R, double* axis, double* point, double& angle);
// t (m x m) = covariance of the m columns of x over its n rows (divisor n),
// sums in extended precision.
void tensorM(double** x, double** t, int n, int m);

// --- Checks with messages ---------------------------------------------------

// Distance-matrix check: square, at least 3 x 3, zero diagonal, symmetric
// (exactly). Reports the first failure through `vun_wrer`.
bool checkDistanceM(double** a, int rows, int cols);
// Symmetry check: square, at least 2 x 2, exactly symmetric. Reports the
// first failure.
bool checkSymmetricE(double** a, int rows, int cols);

// Comparison of the doubles at p and q for qsort: -1, 1, or 0 when equal or
// when their difference is NaN.
int dba1ix(const void* p, const void* q);

// --- General eigenvalues (library routines) ---------------------------------

// Balances the 1-based n x n matrix by powers of 2 on rows and columns.
void eigenvaluesBalancM(double** a, int n);
// Reduces the 1-based matrix to upper Hessenberg form by eliminations with
// pivoting; the multipliers stay below the sub-diagonal.
void hessenbergReductionM(double** a, int n);
// Eigenvalues of the 1-based upper Hessenberg matrix by the shifted
// double-step QR iteration: real parts into wr[1..n], imaginary parts into
// wi[1..n]. The matrix is destroyed. False after 30 iterations on one
// eigenvalue.
bool findEigenValuesForHessenbergM(double** a, int n, double* wr, double* wi);
// The real eigenvalues of the 0-based n x n matrix a from its
// characteristic polynomial, whose coefficients come from the Krylov system
// [e_0, A e_0, ..., A^n e_0] triangularised by `gaussTrans`, and whose real
// roots come from `pnRoots`. `roots` gets a new block from `allocV` (free it
// with `freeV`, containers/vunmatrix.h) and `count` their number. False when a
// work block cannot be allocated or the system cannot be triangularised.
bool egenValuesM(double** a, int n, double*& roots, int& count);
// Forward elimination of the rows x cols matrix to upper triangular form,
// repairing a zero pivot by adding a lower row (or a later column) with a
// non-zero entry. False when no repair is possible.
bool gaussTrans(double** a, int rows, int cols);
// (-1)^n x^n + sum over i < n of c[i] x^(n-1-i), in extended precision.
long double pnValue(const double* c, double x, int n);
// Real roots of the polynomial of `pnValue` by secant steps with deflation:
// at most n roots into `roots`, their number into `count`.
void pnRoots(const double* c, double* roots, int n, int& count);
// Eigenvectors of the n x n matrix a for the m eigenvalues `lambda`: column
// i of z (n x m) is the solution of (a - lambda_i I) x = (1, ..., 1)
// divided by its first component. False when a decomposition fails.
bool eigenVectors(double** a, const double* lambda, double** z, int n, int m);

// --- Test utilities ---------------------------------------------------------

// Elements (those with |i - j| <= 1, zeros elsewhere; or all) become
// rand() x (hi - lo) / 2147483647 + lo.
void randomMTridiagonal(double** a, double lo, double hi, int n, int m);
void randomM(double** a, double lo, double hi, int n, int m);
// Elements become rand() x 2 / 2147483647 - 1.
void randM(double** a, int n, int m);
// Prints the vector ("%.6e " each, a line end and an empty line) or the
// matrix ("%.5f " each, a line end per row, then an empty line) to standard
// output.
void printV(const double* v, int n);
void printM(double** a, int n, int m);
// Greatest common divisor of two positive integers (Euclid).
int nod(int a, int b);
