// Explicit instantiations of the container templates for the element types
// that the whole system uses, compiled once here.
#include "containers/ugvector.h"
#include "containers/quantile.h"

#include "base/vunstring.h"

template class GVector<int>;
template class GVector<long>;
template class GVector<float>;
template class GVector<double>;
template class GVector<signed char>;
template class GVector<unsigned char>;
template class GVector<VunString>;

// The accessors of the selection and searches over C arrays.
template class ArrayAccessHelper<int>;
template class ArrayAccessHelper<double>;
template class ArrayAccessHelper<const int>;
template class ArrayAccessHelper<const unsigned int>;
