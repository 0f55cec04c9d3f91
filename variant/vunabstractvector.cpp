// The element vectors of Vector variants: the base class, the one template
// over six element classes, their creation and ordering.
#include "variant/vunabstractvector.h"

#include <algorithm>

#include "base/debug_env.h"
#include "containers/urefpointer.h"

namespace {

// marks_ may be shorter than the vector, and a position past its end counts as unmarked. The size
// test has to come before the read of marks_.
bool isMarked(const VunAbstractVector* v, int i) { return i < v->marks_.size() && v->marks_.at(i); }

// How a variant becomes an element of each class. A value that does not
// convert stores what the conversion gives on failure.
template <class T>
struct ElementTraits;

template <>
struct ElementTraits<VunBitSet> {
    static VunBitSet from(const VunVariant& v) { return v.toBitVector(nullptr); }
};

template <>
struct ElementTraits<VunStringVector> {
    static VunStringVector from(const VunVariant& v) {
        VunStringVector x;
        v.copyTo(x);
        return x;
    }
};

template <>
struct ElementTraits<NumVector<int>> {
    static NumVector<int> from(const VunVariant& v) { return v.toIVector(nullptr); }
};

template <>
struct ElementTraits<NumVector<double>> {
    static NumVector<double> from(const VunVariant& v) { return v.toRVector(nullptr); }
};

template <>
struct ElementTraits<VunImage> {
    static VunImage from(const VunVariant& v) {
        VunImage x;
        v.copyTo(x);
        return x;
    }
};

template <>
struct ElementTraits<VunDate> {
    static VunDate from(const VunVariant& v) {
        VunDate x;
        v.copyTo(x);
        return x;
    }
};

}  // namespace

template <class T>
VunAbstractVector* VunAbstractGVector<T>::makeCopy() const {
    // The raw pointer comes back without a holder; mid, by contrast, wraps its new object in a
    // URefPointer at once.
    return new VunAbstractGVector<T>(elementType(), v_);
}

template <class T>
void VunAbstractGVector<T>::unlink() {
    // Null storage has nothing to unshare. After this call the isUnlinked() part of the check in
    // qSetAt can hold.
    if (v_.notNull()) v_.unlink();
}

template <class T>
VunVariant VunAbstractGVector<T>::at(int i) const {
    VUN_CHECK_TEXT(v_.isGoodPos(i), "isGoodPos(i)");
    return VunVariant(v_[i]);
}

template <class T>
VunVariant VunAbstractGVector<T>::mid(int fr, int n) const {
    URefPointer<VunAbstractVector> p(new VunAbstractGVector<T>(elementType(), v_.mid(fr, n)));
    return VunVariant(p);
}

template <class T>
void VunAbstractGVector<T>::qSetAt(int i, const VunVariant& v) {
    const int n = i;
    // The write goes straight into the storage, so the caller calls unlink() first; otherwise the
    // change would show in every copy sharing it.
    VUN_CHECK_TEXT(v_.isUnlinked() && v_.isGoodPos(n), "isUnlinked() && isGoodPos(n)");
    v_.qSetAt(n, ElementTraits<T>::from(v));
}

template <class T>
void VunAbstractGVector<T>::setAll(const VunVariant& v) {
    // An empty vector returns before the conversion of v is run.
    if (v_.isEmpty()) return;
    v_.setAll(ElementTraits<T>::from(v));
}

template <class T>
void VunAbstractGVector<T>::resizeSetAt(int i, const VunVariant& v) {
    VUN_CHECK_TEXT(i >= 0, "i>=0");
    // Positions between the old end and i are filled with T(). With size 2 and i = 5 the vector
    // grows to 6, positions 2 to 4 keep T(), and position 5 takes the converted value.
    if (i >= v_.size()) v_.resizeDataSafe(i + 1, T());
    v_.setAt(i, ElementTraits<T>::from(v));
}

template <class T>
void VunAbstractGVector<T>::insertAt(int pos, const VunVariant& v) {
    v_.insertAt(pos, ElementTraits<T>::from(v), 1);
}

template <class T>
void VunAbstractGVector<T>::append(const VunVariant& v) {
    v_.append(ElementTraits<T>::from(v));
}

template <class T>
void VunAbstractGVector<T>::remove(int fr, int n) {
    v_.remove(fr, n);
}

// The member bodies live in this file and the header declares these instantiations extern. A
// further element class needs a line here, one in the header, an ElementTraits specialisation and
// a case in create.
template class VunAbstractGVector<VunBitSet>;
template class VunAbstractGVector<VunStringVector>;
template class VunAbstractGVector<NumVector<int>>;
template class VunAbstractGVector<NumVector<double>>;
template class VunAbstractGVector<VunImage>;
template class VunAbstractGVector<VunDate>;

VunAbstractVector* VunAbstractVector::create(int n, VunVariantType elementType) {
    switch (elementType) {
    case vvBitVector: return new VunAbstractGVector<VunBitSet>(elementType, GVector<VunBitSet>(n));
    case vvSVector:
        return new VunAbstractGVector<VunStringVector>(elementType, GVector<VunStringVector>(n));
    case vvIVector:
        return new VunAbstractGVector<NumVector<int>>(elementType, GVector<NumVector<int>>(n));
    case vvRVector:
        return new VunAbstractGVector<NumVector<double>>(elementType,
                                                         GVector<NumVector<double>>(n));
    case vvImage: return new VunAbstractGVector<VunImage>(elementType, GVector<VunImage>(n));
    case vvDate: return new VunAbstractGVector<VunDate>(elementType, GVector<VunDate>(n));
    default: VUN_FAIL("Failed", "0");
    }
}

// Gives a sign, not just -1, 0 or 1. Null sorts before any vector, then the element type decides,
// then the first differing position, then the length.
int VunAbstractVector::compare(VunAbstractVector* a, VunAbstractVector* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    const int d = a->elementType_ - b->elementType_;
    if (d != 0) return d;
    const int n = std::min(a->size(), b->size());
    for (int i = 0; i < n; ++i) {
        // Marks are compared before values, so a marked position sorts before an unmarked one
        // whatever they hold. When both or neither are marked, the values decide.
        const bool ma = isMarked(a, i);
        const bool mb = isMarked(b, i);
        if (ma != mb) return ma ? -1 : 1;
        const int c = a->at(i).compareTo(b->at(i));
        if (c != 0) return c;
    }
    // With all common positions equal the shorter vector is the smaller: sizes 2 and 5 give -3.
    return a->size() - b->size();
}
