// Searching vectors of elements that are not plain numbers (strings and
// the like): binary search over a sorted range, the search by order, and
// the selection of elements by a bit set.
#pragma once

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/vunsort.h"

// Element equality for vunFind: `==` of the element type; strings are equal
// when both are null, or both are not null with the same bytes.
template <class T>
bool vunSameElement(const T& a, const T& b) {
    return a == b;
}

inline bool vunSameElement(const VunString& a, const VunString& b) {
    return a.isNull() == b.isNull() && a.equals(b, ExactBytes);
}

// Binary search of `key` in the ascending range lo .. hi of `s`: the
// position of an equal element (any one of several), or -1.
template <class S, class K>
int vunBinarySearch(const S& s, const K& key, int lo, int hi) {
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        const auto& e = s[mid];
        if (key < e)
            hi = mid - 1;
        else if (e < key)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

// The position of `x` in from .. to of `v`, or -1: a binary search for
// VunAscendingOrder, else the first equal element of a linear scan.
template <class T>
int vunFind(const GVector<T>& v, const T& x, int from, int to, VunSortOrder order) {
    if (order == VunAscendingOrder) return vunBinarySearch(v, x, from, to);
    for (int pos = from; pos <= to; ++pos)
        if (vunSameElement(v[pos], x)) return pos;
    return -1;
}

// The elements of `v` whose bit in `subset` equals `flag`, in order, in a
// new vector of exactly that many elements. The sizes must agree.
template <class T>
GVector<T> subVector(const GVector<T>& v, const VunBitSet& subset, bool flag) {
    VUN_CHECK(v.size() == subset.size());
    const int set = subset.bitWeight();
    const int k = flag ? set : subset.size() - set;
    GVector<T> res(k);
    for (int i = 0, j = 0; j < k; ++i)
        if (subset.at(i) == flag) res.qSetAt(j++, v[i]);
    return res;
}
