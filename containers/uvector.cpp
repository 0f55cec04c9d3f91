// The numeric vectors of the six element types, compiled once here.
#include "containers/uvector.h"

template class NumVector<int>;
template class NumVector<long>;
template class NumVector<float>;
template class NumVector<double>;
template class NumVector<signed char>;
template class NumVector<unsigned char>;

// Lists of numeric vectors (the permutation lists among them).
template class GVector<NumVector<int>>;
template class GVector<NumVector<double>>;
