// Selection by sorted position and the bound searches over C arrays.
#include "containers/quantile.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(QuantileGeneral, SelectsThePositionOfASortedOrder) {
    struct Row {
        std::vector<int> values;
        int k;
    } rows[] = {
        {{5, 1, 4, 2, 3}, 2},
        {{5, 1, 4, 2, 3}, 0},
        {{5, 1, 4, 2, 3}, 4},
        {{2, 1}, 0},
        {{7}, 0},
        {{3, 3, 3, 1, 3}, 1},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1}, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.values) + " k " + std::to_string(r.k));
        std::vector<int> v = r.values;
        // The helper only wraps the pointer, so the selection reorders v itself. Both bounds are
        // inclusive, hence size - 1.
        ArrayAccessHelper<int> a(v.data());
        QuantileGeneral(a, 0, static_cast<int>(v.size()) - 1, r.k);
        std::vector<int> sorted = r.values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(v[r.k], sorted[r.k]);
        // Beyond placing the k-th value, the call must partition: nothing larger before k and
        // nothing smaller after it. For 5 1 4 2 3 and k 2, position 2 holds 3, with 1 and 2 before
        // it in either order.
        for (int i = 0; i < r.k; ++i) EXPECT_LE(v[i], v[r.k]);
        for (size_t i = r.k + 1; i < v.size(); ++i) EXPECT_GE(v[i], v[r.k]);
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, sorted);  // a permutation of the input
    }
    std::vector<int> example = {5, 1, 4, 2, 3};
    ArrayAccessHelper<int> a(example.data());
    QuantileGeneral(a, 0, 4, 2);
    EXPECT_EQ(example[2], 3);
}

TEST(QuantileGeneral, RandomRealsAndSubranges) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> small(0, 20);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(random() % 60);
        std::vector<double> v(n);
        for (double& x : v) x = small(random) * 0.5;  // many ties
        // Gives 0 <= from <= k <= to < n. The modulus n - from is at least 1 because from is below
        // n.
        const int from = static_cast<int>(random() % n);
        const int to = from + static_cast<int>(random() % (n - from));
        const int k = from + static_cast<int>(random() % (to - from + 1));
        std::vector<double> expected(v.begin() + from, v.begin() + to + 1);
        std::sort(expected.begin(), expected.end());
        const std::vector<double> outside = v;
        ArrayAccessHelper<double> a(v.data());
        QuantileGeneral(a, from, to, k);
        // The expected copy starts at from, so position k of v is its element k - from.
        ASSERT_EQ(v[k], expected[k - from]);
        for (int i = 0; i < n; ++i) {
            if (i < from || i > to) {
                ASSERT_EQ(v[i], outside[i]);
            }
        }
    }
}

TEST(BoundSearches, UpperAndLowerBounds) {
    const int values[] = {1, 2, 2, 3};
    const ArrayAccessHelper<const int> a(values);
    // For key 2 in 1 2 2 3, maximum is the first index with a larger value, 3, and supremum the
    // first with a value not below the key, 1. When no such value exists both give one past the
    // range, as 9 gives 4.
    struct Row {
        int key;
        int maximum;
        int supremum;
    } rows[] = {{2, 3, 1}, {9, 4, 4}, {0, 0, 0}, {1, 1, 0}, {3, 4, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(maximumSearch(a, 0, 3, r.key), r.maximum);
        EXPECT_EQ(supremumSearch(a, 0, 3, r.key), r.supremum);
    }
    // In the range 1 to 2 both values equal the key, so the answer is the end plus one, even
    // though the array goes on.
    EXPECT_EQ(maximumSearch(a, 1, 2, 2), 3);
    EXPECT_EQ(supremumSearch(a, 3, 3, 2), 3);

    const double reals[] = {0.5, 1.5};
    ArrayAccessHelper<double> d(const_cast<double*>(reals));
    EXPECT_EQ(maximumSearch(d, 0, 1, 1.0), 1);
    // The unsigned instance compares as unsigned.
    const unsigned int big[] = {1, 0x80000000u, 0xFFFFFFFFu};
    const ArrayAccessHelper<const unsigned int> u(big);
    // Read as signed, the last two values would be negative and the array no longer ascending.
    EXPECT_EQ(maximumSearch(u, 0, 2, 0x80000000u), 2);
}

TEST(BoundSearchesDeathTest, EmptyRangeIsAFailedCheck) {
    const int values[] = {1, 2, 2, 3};
    const ArrayAccessHelper<const int> a(values);
    EXPECT_DEATH(maximumSearch(a, 3, 2, 2), failedCheck("fr<=to", "maximumSearch"));
    EXPECT_DEATH(supremumSearch(a, 3, 2, 2), failedCheck("fr<=to", "supremumSearch"));
}

}  // namespace
