// Explicit instantiations of the container templates for the element types
// that the whole system uses, compiled once here. Element types of other
// subsystems have theirs beside the type (the item compressor's records in
// containers/memcompress.cpp, dates and extended-real kinds in variant/).
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"
#include "containers/quantile.h"
#include "containers/sparsevector.h"
#include "containers/ugvector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "containers/vunpair.h"

template class GVector<int>;
template class GVector<long>;
template class GVector<float>;
template class GVector<double>;
template class GVector<signed char>;
template class GVector<unsigned char>;
template class GVector<VunString>;

// Plain numbers of the bit-set reader, the file indexes, the column store
// and the item compressor's self-test.
template class GVector<unsigned int>;
template class GVector<unsigned long>;
template class GVector<unsigned short>;
// The unsigned short numeric vector exists in part: comparison, random fill
// and progressions.
template int NumVector<unsigned short>::compareTo(const NumVector<unsigned short>&) const;
template NumVector<unsigned short> NumVector<unsigned short>::randomInRange(int,
                                                                            const unsigned short&,
                                                                            const unsigned short&);
template NumVector<unsigned short> NumVector<unsigned short>::arProgression(const unsigned short&,
                                                                            int,
                                                                            const unsigned short&);

// Vectors of handles: the rows read by the matrix text readers, the pattern
// elements of float vectors, bit sets and sparse vectors, the string lists of
// variants and the attribute pairs of the XML reader.
template class GVector<GVector<int>>;
template class GVector<GVector<double>>;
template class GVector<NumVector<float>>;
template class GVector<VunBitSet>;
template class GVector<VunStringVector>;
template class GVector<VunPair<VunString, VunString>>;
// The pattern elements of sparse integer and real vectors.
template class GVector<SparseVector<int, int>>;
template class GVector<SparseVector<int, double>>;

// Plain pointers (the addresses of the distinct items while decompressing).
template class GVector<void const*>;

// The accessors of the selection and searches over C arrays.
template class ArrayAccessHelper<int>;
template class ArrayAccessHelper<double>;
template class ArrayAccessHelper<const int>;
template class ArrayAccessHelper<const unsigned int>;

template class UMatrix<int>;
template class UMatrix<double>;
template class UMatrix<float>;
