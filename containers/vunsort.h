// The one sort of the system below the language, and its companions over
// plain C arrays: in-place quicksort with an optional companion permutation,
// order tests and the collapsing of equal neighbours. Only operator< (and
// operator== for vunMakeUnique) of the element type is used, so strings,
// variants and records sort through the same templates.
#pragma once

#include "base/debug_env.h"
#include "containers/ugvector.h"

// Sort orders; 0 stands for neither and comes only from
// vunEstablishSortOrder.
enum VunSortOrder : int {
    VunAscendingOrder = 1,
    VunDescendingOrder = 2,
};

namespace vunsort_detail {

// A pending sub-range of the sort.
struct Range {
    int s;
    int e;
};

// Entries of the explicit stack. Only the larger of two parts is pushed and
// the smaller is sorted next, so every entry holds at most half of the range
// below it: log2(2^31) = 31 entries suffice for any int range.
inline constexpr int kStackDepth = 32;

// One partition step over a[s..e] around the middle element: the two-cursor
// exchange of the classic quicksort. On return a[s..r] holds no element
// after the pivot and a[l..e] none before it; the parts are disjoint.
// The cursors stop at the ends of the range: the classic scans rely on no
// element sorting before itself, which an order over variants breaks (a NaN
// real compares below everything, itself included), and would then run off
// the array. Under a true order the ends are never reached.
template <class T>
void partition(T* a, int s, int e, VunSortOrder sortOrder, GVector<int>* perm, int& l, int& r) {
    const T p = a[(s + e) >> 1];
    l = s;
    r = e;
    const bool ascending = sortOrder == VunAscendingOrder;
    do {
        if (ascending) {
            while (l < e && a[l] < p) ++l;
            while (r > s && p < a[r]) --r;
        } else {
            while (l < e && p < a[l]) ++l;
            while (r > s && a[r] < p) --r;
        }
        if (l < r) {
            using std::swap;
            swap(a[l], a[r]);
            if (perm) perm->qSwap(l, r);
            ++l;
            --r;
        } else if (l == r) {
            ++l;
            --r;
        }
    } while (l <= r);
}

// The sort proper; `maxDepth`, when given, receives the deepest use of the
// explicit stack (for tests of its bound).
template <class T>
void sortRanges(T* a, int s, int e, VunSortOrder sortOrder, GVector<int>* perm, int* maxDepth) {
    if (perm) perm->unlink();
    Range stack[kStackDepth];
    int depth = 0;
    int deepest = 0;
    for (;;) {
        int l = s;
        int r = e;
        if (s < e) partition(a, s, e, sortOrder, perm, l, r);
        const bool left = s < e && r > s;
        const bool right = s < e && e > l;
        if (left && right) {
            // The parts are disjoint, so the order in which they are sorted
            // does not change the outcome: keep the larger for later.
            if (r - s > e - l) {
                stack[depth++] = {s, r};
                s = l;
            } else {
                stack[depth++] = {l, e};
                e = r;
            }
            if (depth > deepest) deepest = depth;
            VUN_CHECK(depth < kStackDepth);
        } else if (left) {
            e = r;
        } else if (right) {
            s = l;
        } else if (depth > 0) {
            s = stack[--depth].s;
            e = stack[depth].e;
        } else {
            break;
        }
    }
    if (maxDepth) *maxDepth = deepest;
}

}  // namespace vunsort_detail

// Sorts a[s..e] (both ends included) in place in `sortOrder`, a quicksort
// with the middle element as pivot; not stable. Every exchange of two
// elements exchanges the same two positions of `perm` when given (its block
// is made private once). An order other than ascending or descending is a
// failed check, made before anything is touched.
template <class T>
void vunSort(T* a, int s, int e, VunSortOrder sortOrder, GVector<int>* perm = nullptr) {
    VUN_CHECK(sortOrder==VunAscendingOrder || sortOrder==VunDescendingOrder);
    vunsort_detail::sortRanges(a, s, e, sortOrder, perm, nullptr);
}

// Whether a[0..n-1] is in `order`, ties allowed; true for n < 2 and for any
// other order value. A NaN never breaks an order.
template <class T>
bool vunIsSorted(VunSortOrder order, int n, const T* a) {
    if (order == VunAscendingOrder) {
        for (int k = 0; k + 1 < n; ++k)
            if (a[k + 1] < a[k]) return false;
    } else if (order == VunDescendingOrder) {
        for (int k = 0; k + 1 < n; ++k)
            if (a[k] < a[k + 1]) return false;
    }
    return true;
}

// Ascending when a[0..n-1] is ascending, else descending when it is
// descending, else 0.
template <class T>
VunSortOrder vunEstablishSortOrder(int n, const T* a) {
    if (vunIsSorted(VunAscendingOrder, n, a)) return VunAscendingOrder;
    if (vunIsSorted(VunDescendingOrder, n, a)) return VunDescendingOrder;
    return VunSortOrder(0);
}

// Removes in place every element equal to the input element before it (runs
// of equal neighbours collapse); returns the new count.
template <class T>
int vunMakeUnique(int n, T* a) {
    if (n <= 0) return 0;
    int kept = 1;
    for (int i = 1; i < n; ++i) {
        if (!(a[i] == a[i - 1])) a[kept++] = a[i];
    }
    return kept;
}
