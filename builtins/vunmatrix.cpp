// FloatMatrix and the free routines on plain row tables.
#include "builtins/vunmatrix.h"

// Bodies for the matrix class and the row-table routines that hold no numeric work: each
// constructor sets scratch to 0 and data to null, and no routine here allocates rows or writes
// through its arguments. Results are constants. Functions that return a pointer to rows or a
// vector give null, the free routines returning bool give false, and the append members give true.
// Callers therefore find their output arrays as they were before the call.
FloatMatrix::FloatMatrix(int rows, int cols, bool) : sizeRow(rows), sizeCol(cols), scratch(0.0), data(nullptr) {}
FloatMatrix::FloatMatrix(int rows, int cols, double**, bool) : sizeRow(rows), sizeCol(cols), scratch(0.0), data(nullptr) {}
FloatMatrix::FloatMatrix(const Array<double>&, int) : sizeRow(0), sizeCol(0), scratch(0.0), data(nullptr) {}
// A copy starts as 0 by 0 with null data whatever the source holds, so two objects never share
// rows.
FloatMatrix::FloatMatrix(const FloatMatrix&) : sizeRow(0), sizeCol(0), scratch(0.0), data(nullptr) {}
// Every constructor leaves data null, so there are no rows to release here.
FloatMatrix::~FloatMatrix() {}
double& FloatMatrix::at(int, int) const { return data[0][0]; }
double* FloatMatrix::rowAt(int) const { return nullptr; }
void FloatMatrix::swapRow(int, int) {}
void FloatMatrix::swapCol(int, int) {}
double FloatMatrix::trace() const { return 0; }
// The reference argument is not written, so after false it still holds the caller's earlier value.
bool FloatMatrix::Det(long double&) const { return false; }
void FloatMatrix::Transpose() {}
void FloatMatrix::power(double) {}
// The four append forms return true and leave sizeRow and sizeCol unchanged.
bool FloatMatrix::appendCol(const Array<double>*) { return true; }
bool FloatMatrix::appendCol(const FloatMatrix*) { return true; }
bool FloatMatrix::append(const Array<double>*) { return true; }
bool FloatMatrix::append(const FloatMatrix*) { return true; }
Array<double> FloatMatrix::Mean() const { return Array<double>(0); }
Array<double> FloatMatrix::atCol(int) const { return Array<double>(0); }
Array<double> FloatMatrix::atRow(int) const { return Array<double>(0); }
Array<double> FloatMatrix::Sum(bool) const { return Array<double>(0); }
void FloatMatrix::Trim(double, double) {}
double** FloatMatrix::allocRows(int, int, bool) { return nullptr; }
void FloatMatrix::freeRows() {}

double* allocV(int) { return nullptr; }
// Pairs with allocV, which hands out null, so nothing has to be released.
void freeV(double*) {}
double** allocM(int, int, int) { return nullptr; }
void freeM(double**, int) {}
double** vun_allocMtmp(int, int) { return nullptr; }
void vun_freeMtmp(double**) {}
void copyM(double**, double**, int, int, int) {}
void copyMtmp(double**, double**, int, int, int) {}
void transM(double**, double**, int, int) {}
void addM(double**, double**, double**, int, int) {}
void subM(double**, double**, double**, int, int) {}
void mulM(double**, double**, double**, int, int, int) {}
void mulMVec(double**, const double*, double*, int, int) {}
double traceM(double**, int) { return 0; }
void addMi(double**, int, int, int) {}
void addMr(double**, int, int, double) {}
void subMr(double**, int, int, double) {}
void mulMr(double**, int, int, double) {}
void divMr(double**, int, int, double) {}
void absM(double**, int, int) {}
// On false the result vector is untouched; test the return value before reading it. The same holds
// for the mean, minimum and maximum below.
bool sumM(double**, double*, int, int) { return false; }
bool meanM(double**, double*, int, int) { return false; }
bool minM(double**, double*, int, int) { return false; }
bool maxM(double**, double*, int, int) { return false; }
bool powerM(double**, double**, int, int) { return false; }
bool inverseM(double**, double**, int) { return false; }
// Neither the matrix, the index array nor the long double reference is modified when this returns
// false.
bool gaussLU_M(double**, int, int*, long double&) { return false; }
void gaussLU_BackStepM(double**, int, const int*, double*) {}
bool detM(double**, int, long double&) { return false; }
