// Explicit instantiations of the container templates for the element types
// that the whole system uses, compiled once here.
#include "containers/ugvector.h"
#include "containers/umatrix.h"

#include "base/vunstring.h"

template class GVector<int>;
template class GVector<long>;
template class GVector<float>;
template class GVector<double>;
template class GVector<signed char>;
template class GVector<unsigned char>;
template class GVector<VunString>;

template class UMatrix<int>;
template class UMatrix<double>;
template class UMatrix<float>;
