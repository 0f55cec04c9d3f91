/*
 * Stores pairwise distances in storage the caller owns, with the position checked before a cell is
 * touched, either in a full matrix by row and column or in a packed triangle where both orders of
 * a pair reach one cell.
 */
#include "module/cluster/dmatrixexport.h"

#include "base/debug_env.h"

#include <utility>

void DMatrixExport::setAt(int, int, double) {}
void DMatrixExport::setSymmAt(int, int, double) {}
void DMatrixExport::setAtDiag(int, double) {}

double DMatrixExport_D::at(int i, int j) const {
    VUN_CHECK(isGoodPos(i,j));
    return rows_[i][j];
}

void DMatrixExport_D::setAt(int i, int j, double x) {
    VUN_CHECK(isGoodPos(i,j));
    rows_[i][j] = x;
}

void DMatrixExport_D::setSymmAt(int i, int j, double x) {
    VUN_CHECK(isGoodPos(i,j));
    // The mirrored cell exists only when the matrix is wide and tall enough.
    VUN_CHECK(isGoodPos(j,i));
    rows_[i][j] = x;
    rows_[j][i] = x;
}

void DMatrixExport_D::setAtDiag(int i, double x) {
    VUN_CHECK(isGoodPos(i,i));
    rows_[i][i] = x;
}

long DMatrixExport_AboveDiagV::position(int i, int j, int n) {
    if (i > j) std::swap(i, j);
    // The rows before i hold i(2n - i - 1)/2 cells, and j - i - 1 more precede j in row i: with n
    // = 4, pair (1, 3) gives 3 + 1 = 4.
    return long(i) * (2L * n - i - 1) / 2 + (long(j) - i - 1);
}

double DMatrixExport_AboveDiagV::at(int i, int j) const {
    VUN_CHECK(isGoodPos(i,j));
    if (i == j) return 0.0;
    return vec_[position(i, j, nRows_)];
}

void DMatrixExport_AboveDiagV::setAt(int i, int j, double x) {
    VUN_CHECK(isGoodPos(i,j));
    if (i != j) vec_[position(i, j, nRows_)] = x;
}

void DMatrixExport_AboveDiagV::setSymmAt(int i, int j, double x) { setAt(i, j, x); }

void DMatrixExport_AboveDiagV::setAtDiag(int i, double) { VUN_CHECK(isGoodPos(i,i)); }
