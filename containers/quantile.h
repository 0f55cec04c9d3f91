// Selection and binary searches over a plain C array seen through
// ArrayAccessHelper: the quick-select QuantileGeneral, and the upper and lower
// bound searches maximumSearch and supremumSearch over an ascending range.
#pragma once

#include "base/debug_env.h"

#include <type_traits>
#include <utility>

// Index access to a C array of T that it does not own; for a non-const T the
// elements can be written.
template <class T>
class ArrayAccessHelper {
public:
    explicit ArrayAccessHelper(T* items) : items_(items) {}
    T& operator[](int i) const { return items_[i]; }
    T* data() const { return items_; }

private:
    T* items_;
};

// Reorders positions from .. to so that position k holds the element that an
// ascending sort would put there, every element before it <= it and every
// element after it >= it. A median-of-three quick-select in a loop (no
// recursion, no allocation), comparing with the element type's <. A k outside
// the range leaves it partly ordered with nothing selected.
template <class T>
void QuantileGeneral(ArrayAccessHelper<T>& a, int from, int to, int k) {
    for (;;) {
        if (to - from <= 1) {
            if (to - from == 1 && a[to] < a[from]) std::swap(a[from], a[to]);
            return;
        }
        const int mid = (from + to) / 2;
        if (a[from] < a[mid]) std::swap(a[from], a[mid]);
        if (a[to] < a[from]) std::swap(a[from], a[to]);
        if (a[from] < a[mid]) std::swap(a[from], a[mid]);
        // Now a[mid] <= a[from] <= a[to]: the pivot stays at `from`, and
        // a[to] and the pivot stop the two scans.
        const T pivot = a[from];
        int i = from + 1;
        int j = to;
        for (;;) {
            while (a[i] < pivot) ++i;
            while (pivot < a[j]) --j;
            if (i >= j) break;
            std::swap(a[i], a[j]);
            --j;
            ++i;
        }
        std::swap(a[from], a[j]);
        if (j == k) return;
        if (k < j)
            to = j - 1;
        else
            from = j + 1;
    }
}

namespace quantile_detail {

// Binary search over fr .. to: the first position at which `goesRight` is
// false, or to + 1.
template <class T, class GoesRight>
int firstNotRight(const ArrayAccessHelper<T>& a, int fr, int to, GoesRight goesRight) {
    int lo = fr;
    int hi = to;
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        if (goesRight(a[mid]))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace quantile_detail

// The first position in fr .. to (sorted ascending) whose value exceeds
// `key`, or to + 1 when none does. An empty range is a failed check.
template <class T>
int maximumSearch(const ArrayAccessHelper<T>& a, int fr, int to, std::remove_const_t<T> key) {
    VUN_CHECK(fr<=to);
    return quantile_detail::firstNotRight(a, fr, to, [&key](const T& v) { return key >= v; });
}

// The first position in fr .. to (sorted ascending) whose value is at least
// `key`, or to + 1 when none is. An empty range is a failed check.
template <class T>
int supremumSearch(const ArrayAccessHelper<T>& a, int fr, int to, std::remove_const_t<T> key) {
    VUN_CHECK(fr<=to);
    return quantile_detail::firstNotRight(a, fr, to, [&key](const T& v) { return v < key; });
}

extern template class ArrayAccessHelper<int>;
extern template class ArrayAccessHelper<double>;
extern template class ArrayAccessHelper<const int>;
extern template class ArrayAccessHelper<const unsigned int>;
