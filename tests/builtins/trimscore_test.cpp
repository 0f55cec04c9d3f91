// The robust trimming and the dominance score of the numeric helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "builtins/vunmath.h"

namespace {

TEST(TrimSmart, FewerThanFourValuesChangeNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::vector<double> values;
        double low;
        double high;
    } rows[] = {
        {{3.0, -1.0, 8.0}, -1.0, 8.0}, {{nan, 2.0}, 2.0, 2.0}, {{}, 0.0, 1.0}, {{nan}, 0.0, 1.0}};
    for (Row& row : rows) {
        std::vector<double> out(row.values.size(), -7.0);
        double low = -5.0;
        double high = -5.0;
        EXPECT_EQ(trimSmart(int(row.values.size()), row.values.data(), out.data(), 0.05, 0.1, 0,
                            &low, &high),
                  0);
        EXPECT_EQ(low, row.low);
        EXPECT_EQ(high, row.high);
        for (double v : out) EXPECT_EQ(v, -7.0);
    }
}

// 100 values: ranks 5 and 94 widened by 0.15 of their distance (the upper
// bound from the widened lower one), and only the values beyond clipped.
TEST(TrimSmart, HundredValuesClipOnlyBeyondTheWidenedBounds) {
    std::vector<double> values(100);
    for (int i = 0; i < 100; ++i) values[size_t(i)] = (i * 37) % 100;  // 0..99 shuffled
    values[3] = -1000.0;  // replaces one value: rank 5 is now 5
    values[10] = 5000.0;  // rank 94 is now 94
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    const double low = sorted[5];
    const double high = sorted[94];
    const double w = 0.05 + 0.1;  // tail + widen, as the routine adds them
    const double lo = low - (high - low) * w;
    const double hi = high + (high - lo) * w;
    std::vector<double> out(100);
    double gotLow = 0.0;
    double gotHigh = 0.0;
    const std::vector<double> before(values);
    const int changed = trimSmart(100, values.data(), out.data(), 0.05, 0.1, 0, &gotLow, &gotHigh);
    EXPECT_DOUBLE_EQ(gotLow, lo);
    EXPECT_DOUBLE_EQ(gotHigh, hi);
    EXPECT_EQ(values, before);
    int beyond = 0;
    for (int i = 0; i < 100; ++i) {
        const double x = values[size_t(i)];
        const double want = x > hi ? hi : x < lo ? lo : x;
        beyond += x > hi || x < lo;
        EXPECT_EQ(out[size_t(i)], want) << i;
    }
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(beyond, 2);
    // Without a target only the count; in place the same values.
    EXPECT_EQ(trimSmart(100, values.data(), nullptr, 0.05, 0.1, 0, nullptr, nullptr), 2);
    std::vector<double> inPlace(values);
    EXPECT_EQ(trimSmart(100, inPlace.data(), inPlace.data(), 0.05, 0.1, 0, nullptr, nullptr), 2);
    EXPECT_EQ(inPlace, out);
    // Compression pulls the outliers in logarithmically, past the bound.
    std::vector<double> soft(100);
    trimSmart(100, values.data(), soft.data(), 0.05, 0.1, 1, nullptr, nullptr);
    const double f = hi - lo;
    EXPECT_DOUBLE_EQ(soft[10], hi + f * std::log((5000.0 - hi) / f + 1));
    EXPECT_DOUBLE_EQ(soft[3], lo - f * std::log((lo + 1000.0) / f + 1));
}

TEST(TrimSmart, SmallTailTakesRankOne) {
    // n * tail below 2: rank 1 and n - 2, the tail then 1 / (n - 2).
    const double values[] = {0.0, 1.0, 2.0, 3.0, 4.0};
    double low = 0.0;
    double high = 0.0;
    trimSmart(5, values, nullptr, 0.05, 0.1, 0, &low, &high);
    const double w = 1.0 / 3 + 0.1;
    const double lo = 1.0 - 2.0 * w;
    EXPECT_DOUBLE_EQ(low, lo);
    EXPECT_DOUBLE_EQ(high, 3.0 + (3.0 - lo) * w);
}

TEST(ScoreArrays, BothWaysAgreeOnAHundredByAHundred) {
    std::vector<double> a(100);
    std::vector<double> b(100);
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 50);  // many ties
    };
    for (int round = 0; round < 5; ++round) {
        for (double& x : a) x = next();
        for (double& x : b) x = next() + round;
        const double pairs = scoreArraysByPairs(a.data(), b.data(), 100, 100);
        EXPECT_EQ(scoreArraysSorted(a.data(), b.data(), 100, 100), pairs);
        EXPECT_EQ(scoreArrays(a.data(), b.data(), 100, 100), pairs);
    }
    // A NaN counts nowhere but in the divisor, either way.
    a[7] = std::numeric_limits<double>::quiet_NaN();
    b[0] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(scoreArraysSorted(a.data(), b.data(), 100, 100),
              scoreArraysByPairs(a.data(), b.data(), 100, 100));
}

TEST(ScoreArrays, SmallCases) {
    const double a[] = {1.0, 2.0};
    const double b[] = {2.0, 3.0};
    EXPECT_EQ(scoreArrays(a, b, 2, 2), -0.75);
    EXPECT_EQ(scoreArrays(b, a, 2, 2), 0.75);
    EXPECT_EQ(scoreArraysSorted(a, b, 2, 2), -0.75);
    EXPECT_TRUE(std::isnan(scoreArrays(a, b, 0, 2)));
    EXPECT_TRUE(std::isnan(scoreArraysSorted(a, b, 2, 0)));
}

}  // namespace
