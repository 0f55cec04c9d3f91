// Eigenvalues, geometric routines, checks and test utilities.
#include "builtins/matrixmisc.h"

// Each routine here has an empty body or returns a fixed false or zero, so no matrix, vector or
// reference argument is read or written and no state is shared. A caller gets its own data back
// unchanged.
void initM(double**, double, int, int) {}
bool equalM(double**, double**, int, int) { return false; }
void tridiagonalM(double**, int, double*, double*) {}
bool findEVV(double*, double*, int, double**) { return false; }
void sortEVV(double*, double**, int) {}
void renormEVV1(double*, double**, int, int) {}
void renormEVV(double*, double**, int, int) {}
void initDistanceM(double**, double*, double*, int) {}
bool disgeoM(double**, int, double*) { return false; }
// The two reference parameters keep whatever the caller put in them, so they need a value before
// the call.
bool axisV(const double*, double*, double*, double&, double&) { return false; }
void axisM(double**, double*, double*, double&) {}
void tensorM(double**, double**, int, int) {}
bool checkDistanceM(double**, int, int) { return false; }
bool checkSymmetricE(double**, int, int) { return false; }
// Returning zero tells a sort that uses this comparison that the two elements rank equal.
int dba1ix(const void*, const void*) { return 0; }
void eigenvaluesBalancM(double**, int) {}
void hessenbergReductionM(double**, int) {}
bool findEigenValuesForHessenbergM(double**, int, double*, double*) { return false; }
// The false result comes with the pointer and the count left as they were passed in.
bool egenValuesM(double**, int, double*&, int&) { return false; }
bool gaussTrans(double**, int, int) { return false; }
long double pnValue(const double*, double, int) { return 0; }
void pnRoots(const double*, double*, int, int&) {}
bool eigenVectors(double**, const double*, double**, int, int) { return false; }
void randomMTridiagonal(double**, double, double, int, int) {}
void randomM(double**, double, double, int, int) {}
void randM(double**, int, int) {}
void printV(const double*, int) {}
void printM(double**, int, int) {}
int nod(int, int) { return 0; }
