// Searching vectors of elements that are not plain numbers (strings and
// the like): binary search over a sorted range and the search by order.
#pragma once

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
