// The element vectors of Vector variants over six element classes: bit
// sets, string lists, integer and real vectors, images and dates.
#pragma once

#include "base/vunbitset.h"
#include "base/vunstringvector.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "variant/vundate.h"
#include "variant/vunimage.h"
#include "variant/vunvariant.h"

// The element vector over GVector<T>, T one of VunBitSet, VunStringVector,
// NumVector<int>, NumVector<double>, VunImage and VunDate. Copies of the
// object share the element storage until a writer unshares it; a variant
// is stored into an element by the conversion to T, whose failure result is
// stored without a report.
template <class T>
class VunAbstractGVector : public VunAbstractVector {
public:
    GVector<T> v_;

    VunAbstractGVector(VunVariantType elementType, const GVector<T>& v)
        : VunAbstractVector(elementType), v_(v) {}

    VunAbstractVector* makeCopy() const override;
    void unlink() override;
    VunVariant at(int i) const override;
    VunVariant mid(int fr, int n) const override;
    void qSetAt(int i, const VunVariant& v) override;
    void setAll(const VunVariant& v) override;
    void resizeSetAt(int i, const VunVariant& v) override;
    void insertAt(int pos, const VunVariant& v) override;
    void append(const VunVariant& v) override;
    int size() const override { return v_.size(); }
    void remove(int fr, int n) override;
};

extern template class VunAbstractGVector<VunBitSet>;
extern template class VunAbstractGVector<VunStringVector>;
extern template class VunAbstractGVector<NumVector<int>>;
extern template class VunAbstractGVector<NumVector<double>>;
extern template class VunAbstractGVector<VunImage>;
extern template class VunAbstractGVector<VunDate>;
