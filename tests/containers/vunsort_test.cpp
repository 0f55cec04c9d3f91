// The quicksort with its companion permutation, order tests and
// vunMakeUnique. The partition steps are the contract: a plain recursive
// version of them here must give the same arrays and permutations.
#include "containers/vunsort.h"

#include "containers/uvector.h"
#include "failed_check_pattern.h"
#include "quiet_nan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vunsort_test {

namespace {

template <class T>
std::vector<T> values(const GVector<T>& v) {
    return std::vector<T>(v.begin(), v.end());
}

// The recursive form of the same steps: recursion into the left part, a
// loop over the right part.
template <class T>
void recursiveSort(T* a, int s, int e, VunSortOrder order, std::vector<int>* perm) {
    for (;;) {
        const T p = a[(s + e) >> 1];
        int l = s;
        int r = e;
        do {
            if (order == VunAscendingOrder) {
                while (a[l] < p) ++l;
                while (p < a[r]) --r;
            } else {
                while (p < a[l]) ++l;
                while (a[r] < p) --r;
            }
            if (l < r) {
                std::swap(a[l], a[r]);
                if (perm) std::swap((*perm)[l], (*perm)[r]);
                ++l;
                --r;
            } else if (l == r) {
                ++l;
                --r;
            }
        } while (l <= r);
        if (r > s) recursiveSort(a, s, r, order, perm);
        if (e > l)
            s = l;
        else
            return;
    }
}

struct TellOrderRow {
    std::vector<double> input;
    VunSortOrder order;
    std::vector<double> sorted;
    std::vector<int> permutation;
};

bool sameDoubles(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) != std::isnan(b[i])) return false;
        if (!std::isnan(a[i]) && a[i] != b[i]) return false;
    }
    return true;
}

TEST(VunSortTellOrder, PartitionStepsFixValuesAndPermutation) {
    const TellOrderRow rows[] = {
        {{3, 1, 2}, VunAscendingOrder, {1, 2, 3}, {1, 2, 0}},
        {{4, 4, 4, 4}, VunAscendingOrder, {4, 4, 4, 4}, {2, 3, 0, 1}},
        {{2, 1, 2, 1}, VunAscendingOrder, {1, 1, 2, 2}, {3, 1, 0, 2}},
        {{5, 3, 5, 1, 3}, VunAscendingOrder, {1, 3, 3, 5, 5}, {3, 1, 4, 0, 2}},
        {{1, 2, 2, 1}, VunDescendingOrder, {2, 2, 1, 1}, {2, 1, 3, 0}},
        {{1, 2, 3, 4, 5}, VunDescendingOrder, {5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}},
        {{2.0, kNaN, 1.0, 3.0}, VunAscendingOrder, {1.0, 3.0, 2.0, kNaN}, {2, 3, 0, 1}},
        {{7}, VunAscendingOrder, {7}, {0}},
    };
    for (const TellOrderRow& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        GVector<double> v(row.input.data(), int(row.input.size()));
        const NumVector<int> perm = vunSortTellOrder(v, row.order);
        EXPECT_TRUE(sameDoubles(values(v), row.sorted)) << testing::PrintToString(values(v));
        EXPECT_EQ(values(perm), row.permutation);
    }
}

TEST(VunSortTellOrder, NullVectorGivesEmptyNonNullOrder) {
    GVector<int> v;
    const NumVector<int> perm = vunSortTellOrder(v, VunSortOrder(0));
    EXPECT_FALSE(perm.isNull());
    EXPECT_EQ(perm.size(), 0);
    EXPECT_TRUE(v.isNull());
}

TEST(VunSort, CompanionIsUnsharedOnce) {
    int a[] = {3, 1, 2};
    GVector<int> perm = NumVector<int>::arProgression(0, 3, 1);
    const GVector<int> other(perm);
    vunSort(a, 0, 2, VunAscendingOrder, &perm);
    EXPECT_EQ(values(perm), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(values(other), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{1, 2, 3}));
}

TEST(VunSort, EightBitComparisons) {
    unsigned char u[] = {100, 200};
    vunSort(u, 0, 1, VunDescendingOrder);
    EXPECT_EQ(u[0], 200);
    signed char c[] = {-56, 100};
    vunSort(c, 0, 1, VunDescendingOrder);
    EXPECT_EQ(c[0], 100);
}

// Random arrays with many equal keys (and NaNs for doubles), both orders:
// the explicit stack gives what the recursion gives.
TEST(VunSort, MatchesTheRecursiveStepsOnRandomArrays) {
    std::mt19937 gen(12345);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = 1 + int(gen() % 300);
        const int keys = 1 + int(gen() % 12);
        std::vector<double> input(n);
        for (double& x : input) x = (gen() % 20 == 0) ? kNaN : double(gen() % keys);
        for (VunSortOrder order : {VunAscendingOrder, VunDescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << " order " << order);
            std::vector<double> expected = input;
            std::vector<int> expectedPerm(n);
            for (int i = 0; i < n; ++i) expectedPerm[i] = i;
            recursiveSort(expected.data(), 0, n - 1, order, &expectedPerm);

            GVector<double> v(input.data(), n);
            const NumVector<int> perm = vunSortTellOrder(v, order);
            ASSERT_TRUE(sameDoubles(values(v), expected));
            ASSERT_EQ(values(perm), expectedPerm);
        }
    }
}

// The input that drives this middle-pivot quicksort to its worst split at
// every step (quadratic time): each partition takes the largest key of its
// range as pivot, exchanges it with the last element and leaves everything
// else in place. Built by replaying those steps on positions.
std::vector<int> adversarial(int n) {
    std::vector<int> a(n);
    std::vector<int> pos(n);
    for (int i = 0; i < n; ++i) pos[i] = i;
    int key = n;
    for (int e = n - 1; e >= 0; --e) {
        const int m = e >> 1;
        a[pos[m]] = --key;
        std::swap(pos[m], pos[e]);
    }
    return a;
}

TEST(VunSort, ExplicitStackStaysLogarithmic) {
    const int n = 1 << 16;
    std::mt19937 gen(7);
    std::vector<int> random(n);
    for (int& x : random) x = int(gen() % 1000);
    std::vector<int> sorted(n);
    for (int i = 0; i < n; ++i) sorted[i] = i;
    struct Row {
        const char* name;
        std::vector<int> input;
        int maxDepth;  // log2 of the size
    };
    const Row rows[] = {
        {"random", random, 16},
        {"sorted", sorted, 16},
        {"all equal", std::vector<int>(n, 3), 16},
        {"adversarial", adversarial(4096), 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> a = row.input;
        const int size = int(a.size());
        int depth = -1;
        vunsort_detail::sortRanges(a.data(), 0, size - 1, VunAscendingOrder, nullptr, &depth);
        EXPECT_TRUE(vunIsSorted(VunAscendingOrder, size, a.data()));
        EXPECT_GE(depth, 0);
        EXPECT_LE(depth, row.maxDepth);
        // The same result as the recursion (whose depth would be the size
        // for the adversarial input).
        std::vector<int> b = row.input;
        if (row.maxDepth == 16) {
            recursiveSort(b.data(), 0, size - 1, VunAscendingOrder, nullptr);
            EXPECT_EQ(a, b);
        }
    }
}

// An element whose order is no order: every element sorts before every
// other, itself included (as a NaN real variant does).
struct AlwaysLess {
    int id;
    bool operator<(const AlwaysLess&) const { return true; }
};

// Regression: the scans of a partition ran past the ends of the range when
// an element sorted before itself. They now stop at the ends; the sort
// ends and keeps every element.
TEST(VunSort, AnOrderThatIsNoOrderStaysInsideTheRange) {
    for (int n : {1, 2, 3, 7, 64}) {
        SCOPED_TRACE(n);
        for (VunSortOrder order : {VunAscendingOrder, VunDescendingOrder}) {
            std::vector<AlwaysLess> a(size_t(n) + 2);
            for (int i = 0; i < n + 2; ++i) a[size_t(i)].id = i;
            vunSort(a.data(), 1, n, order);  // a[0] and a[n + 1] stay outside
            EXPECT_EQ(a.front().id, 0);
            EXPECT_EQ(a.back().id, n + 1);
            std::vector<int> ids;
            for (int i = 1; i <= n; ++i) ids.push_back(a[size_t(i)].id);
            std::sort(ids.begin(), ids.end());
            for (int i = 0; i < n; ++i) EXPECT_EQ(ids[size_t(i)], i + 1);
        }
    }
}

TEST(VunIsSorted, TiesNaNAndOtherOrders) {
    const double withNaN[] = {1, kNaN, 0};
    EXPECT_TRUE(vunIsSorted(VunAscendingOrder, 3, withNaN));
    const int twoOne[] = {2, 1};
    EXPECT_TRUE(vunIsSorted(VunSortOrder(0), 2, twoOne));
    const int ties[] = {1, 2, 2, 3};
    EXPECT_TRUE(vunIsSorted(VunAscendingOrder, 4, ties));
    EXPECT_FALSE(vunIsSorted(VunDescendingOrder, 4, ties));
}

TEST(VunEstablishSortOrder, AscendingDescendingOrNeither) {
    const int fives[] = {5, 5};
    const int down[] = {3, 2, 2};
    const int mixed[] = {1, 3, 2};
    EXPECT_EQ(vunEstablishSortOrder(0, fives), VunAscendingOrder);
    EXPECT_EQ(vunEstablishSortOrder(2, fives), VunAscendingOrder);
    EXPECT_EQ(vunEstablishSortOrder(3, down), VunDescendingOrder);
    EXPECT_EQ(vunEstablishSortOrder(3, mixed), VunSortOrder(0));
}

TEST(VunMakeUnique, CollapsesRunsOfEqualNeighbours) {
    int a[] = {1, 1, 2, 1, 1};
    EXPECT_EQ(vunMakeUnique(5, a), 3);
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{1, 2, 1}));
    double nans[] = {kNaN, kNaN};
    EXPECT_EQ(vunMakeUnique(2, nans), 2);
    double zeros[] = {0.0, -0.0};
    EXPECT_EQ(vunMakeUnique(2, zeros), 1);
    EXPECT_EQ(vunMakeUnique(0, zeros), 0);
}

TEST(VunSortDeathTest, OrderNeitherAscendingNorDescending) {
    int a[] = {2, 1};
    EXPECT_DEATH(
        vunSort(a, 0, 1, VunSortOrder(0)),
        failedCheck("sortOrder==VunAscendingOrder || sortOrder==VunDescendingOrder", "vunSort"));
    GVector<int> v = GVector<int>::make(2, 1);
    EXPECT_DEATH(
        vunSortTellOrder(v, VunSortOrder(0)),
        failedCheck("sortOrder==VunAscendingOrder || sortOrder==VunDescendingOrder", "vunSort"));
}

}  // namespace

}  // namespace vunsort_test
