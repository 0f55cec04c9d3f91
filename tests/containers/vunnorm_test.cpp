// Norms over strided arrays and the real range.
#include "containers/vunnorm.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(VunNorm, LinfAndRange) {
    const int a[] = {-3, 2};
    EXPECT_EQ(VunNorm::Linf(2, a, 1), 3);
    EXPECT_EQ(VunNorm::Linf(0, a, 1), 0);
    const int b[] = {3, -1, 7};
    EXPECT_EQ(VunNorm::Range(3, b, 1), 8);
    EXPECT_EQ(VunNorm::Range(0, b, 1), 0);
    EXPECT_EQ(VunNorm::Range(1, b, 1), 0);
    // The difference is kept in the element type: 100 - (-100) = 200 does not fit a signed char
    // and wraps to 200 - 256 = -56.
    const signed char c[] = {100, -100};
    EXPECT_EQ(VunNorm::Range(2, c, 1), -56);
    const double inf[] = {std::numeric_limits<double>::infinity()};
    // Even a single value is subtracted from itself, and infinity minus infinity is NaN rather
    // than 0.
    EXPECT_TRUE(std::isnan(VunNorm::Range(1, inf, 1)));
    const int minInt[] = {std::numeric_limits<int>::min(), 5};
    // The magnitude of the smallest int does not fit an int, so it does not win the maximum and 5
    // remains.
    EXPECT_EQ(VunNorm::Linf(2, minInt, 1), 5);
}

TEST(VunNorm, NormByType) {
    const double x[] = {3, 4};
    const int xi[] = {3, 4};
    struct Row {
        VunNormType type;
        double expected;
    };
    // For 3 and 4 the mean is 3.5 and the squared deviations add up to 0.25 + 0.25 = 0.5.
    // VunNormRmsd is the root of that sum; dividing by the count of 2 first would give 0.5 instead
    // of 0.7071. A type outside the enum, such as 9, gives 0 like VunNormNone.
    const Row rows[] = {
        {VunNormL2, 5.0},
        {VunNormL1, 7.0},
        {VunNormLinf, 4.0},
        {VunNormRange, 1.0},
        {VunNormRmsd, std::sqrt(0.5)},
        {VunNormNone, 0.0},
        {VunNormType(9), 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        EXPECT_NEAR(VunNorm::norm(2, x, row.type, true, 1), row.expected, 1e-12);
        EXPECT_NEAR(VunNorm::norm(2, xi, row.type, true, 1), row.expected, 1e-12);
    }
    // One value has no deviation from its own mean, and no values at all must give 0 rather than a
    // division by zero.
    EXPECT_EQ(VunNorm::norm(1, x, VunNormRmsd, true, 1), 0.0);
    EXPECT_EQ(VunNorm::norm(0, x, VunNormRmsd, true, 1), 0.0);
}

TEST(VunNorm, SqrL2AndL1) {
    const int a[] = {1, -2, 3, -4};
    EXPECT_EQ(VunNorm::SqrL2(4, a, 1), 30);
    EXPECT_EQ(VunNorm::L1(4, a, 1), 10);
    // The count is of values visited, not of array elements: two values at stride 2 are a[0] and
    // a[2], so 1 + 9 = 10.
    EXPECT_EQ(VunNorm::SqrL2(2, a, 2), 10);
    EXPECT_EQ(VunNorm::L1(0, a, 1), 0);
    // The int sum of squares wraps; the L2 norm sums in double instead.
    const int big[] = {46341, 0};
    // 46341 squared is 2147488281, just above the int maximum of 2147483647, and wraps to
    // -2147479015. A root taken from that sum would be NaN.
    EXPECT_LT(VunNorm::SqrL2(2, big, 1), 0);
    EXPECT_DOUBLE_EQ(VunNorm::norm(2, big, VunNormL2, true, 1), 46341.0);
}

TEST(VunNorm, MaxAndMinNeverTakeANaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::vector<double> values;
        int stride;
        double max;
        double min;
    } rows[] = {
        {{}, 1, 0.0, 0.0},
        {{5, nan, 7}, 1, 7.0, 5.0},
        {{2, 9, -3, 9}, 2, 2.0, -3.0},
        {{-1, -4}, 1, -1.0, -4.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.values));
        // Rounds up, so that a last partial stride still counts its first value: 4 values at
        // stride 2 give (4 + 1) / 2 = 2, and an empty vector gives 0.
        const int n = static_cast<int>((r.values.size() + r.stride - 1) / r.stride);
        EXPECT_EQ(VunNorm::Max(n, r.values.data(), r.stride), r.max);
        EXPECT_EQ(VunNorm::Min(n, r.values.data(), r.stride), r.min);
    }
    // The first value is the starting candidate and no later comparison with NaN can replace it,
    // so here the NaN stays.
    const double nanFirst[] = {nan, 5};
    EXPECT_TRUE(std::isnan(VunNorm::Max(2, nanFirst, 1)));
    EXPECT_TRUE(std::isnan(VunNorm::Min(2, nanFirst, 1)));
}

TEST(VunNorm, Normalize) {
    struct Row {
        std::vector<double> values;
        VunNormType type;
        std::vector<double> result;
        double norm;
    } rows[] = {
        {{2, 2, 2}, VunNormRange, {2, 2, 2}, 0.0},  // a norm below 1e-10 copies
        {{1, 3}, VunNormRange, {0.5, 1.5}, 2.0},   {{3, 4}, VunNormL2, {0.6, 0.8}, 5.0},
        {{3, -4}, VunNormLinf, {0.75, -1.0}, 4.0}, {{0, 0}, VunNormL1, {0, 0}, 0.0},
        {{1, 3}, VunNormType(9), {1, 3}, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type);
        // The filler -99 is in none of the expected results, so an element that normalize() leaves
        // unwritten fails the comparison below.
        std::vector<double> out(r.values.size(), -99.0);
        const int n = static_cast<int>(r.values.size());
        EXPECT_DOUBLE_EQ(VunNorm::normalize(n, r.values.data(), out.data(), r.type, true, 1, 1),
                         r.norm);
        for (size_t k = 0; k < out.size(); ++k) EXPECT_DOUBLE_EQ(out[k], r.result[k]);
    }
    // Strides: every second value in, consecutive out; ints in, doubles out.
    const double spaced[] = {1, 9, 3, 9};
    double out[2];
    // The last two arguments are the input and the output stride. Ignoring the input stride would
    // sum 1 + 9 = 10 instead of 1 + 3 = 4.
    EXPECT_EQ(VunNorm::normalize(2, spaced, out, VunNormL1, true, 2, 1), 4.0);
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[1], 0.75);
    const int ints[] = {1, 3};
    EXPECT_EQ(VunNorm::normalize(2, ints, out, VunNormL1, true, 1, 1), 4.0);
    EXPECT_EQ(out[1], 0.75);
    // In place.
    double inPlace[] = {3, 4};
    VunNorm::normalize(2, inPlace, inPlace, VunNormL2, true, 1, 1);
    EXPECT_DOUBLE_EQ(inPlace[0], 0.6);
    EXPECT_DOUBLE_EQ(inPlace[1], 0.8);
}

TEST(VunNorm, NormalizeCentral) {
    const double x[] = {1, 3};
    double out[2];
    // Dividing by the range 2 gives 0.5 and 1.5, whose middle is 1; shifting that middle to 0
    // gives -0.5 and 0.5.
    EXPECT_TRUE(VunNorm::normalizeCentral(2, x, out, VunNormRange, 0.0, true, 1, 1));
    EXPECT_DOUBLE_EQ(out[0], -0.5);
    EXPECT_DOUBLE_EQ(out[1], 0.5);
    // For VunNormRmsd the mean is the centre: the norm is sqrt(1 + 1), and the deviations of -1
    // and 1 divided by it lie around 10.
    EXPECT_TRUE(VunNorm::normalizeCentral(2, x, out, VunNormRmsd, 10.0, true, 1, 1));
    EXPECT_NEAR(out[0], 10.0 - 1.0 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(out[1], 10.0 + 1.0 / std::sqrt(2.0), 1e-12);
    // VunNormL1 has no centre to move, so the result is false, yet out still receives the
    // normalized values without the shift to 10.
    EXPECT_FALSE(VunNorm::normalizeCentral(2, x, out, VunNormL1, 10.0, true, 1, 1));
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[1], 0.75);
    // Strided output: the centre is read back with the output stride.
    double spread[4] = {0, -7, 0, -7};
    // Reading back with stride 1 would take 0.5 and the filler -7, and so find the centre at -3.25
    // instead of 1.
    EXPECT_TRUE(VunNorm::normalizeCentral(2, x, spread, VunNormRange, 1.0, false, 1, 2));
    EXPECT_DOUBLE_EQ(spread[0], 0.5);
    EXPECT_DOUBLE_EQ(spread[2], 1.5);
    EXPECT_EQ(spread[1], -7);
    // No values: nothing to shift, for the mean as for the range.
    double untouched = 42.0;
    EXPECT_TRUE(VunNorm::normalizeCentral(0, x, &untouched, VunNormRmsd, 1.0, true, 1, 1));
    EXPECT_TRUE(VunNorm::normalizeCentral(0, x, &untouched, VunNormRange, 1.0, true, 1, 1));
    EXPECT_EQ(untouched, 42.0);
}

TEST(RRange, ValidAndInvalid) {
    const RRange r(-1, 7);
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(r.low(), -1);
    EXPECT_EQ(r.high(), 7);
    // The low end is the largest double and the high end the smallest positive normal one, so low
    // exceeds high. The constructor's check stops such a pair, as the death test below shows, but
    // invalid() can still deliver it.
    const RRange bad = RRange::invalid();
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.low(), 1.7976931348623157e308);
    EXPECT_EQ(bad.high(), 2.2250738585072014e-308);
    RRange s(0, 0);
    s.set(2, 3);
    EXPECT_EQ(s.low(), 2);
}

TEST(VunNormDeathTest, FailedPreconditions) {
    const int a[] = {1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DEATH(VunNorm::Linf(-1, a, 1), failedCheck("n>=0", "Linf"));
    EXPECT_DEATH(VunNorm::Range(-1, a, 1), failedCheck("n>=0", "Range"));
    EXPECT_DEATH(VunNorm::SqrL2(-1, a, 1), failedCheck("n>=0", "SqrL2"));
    EXPECT_DEATH(VunNorm::L1(-1, a, 1), failedCheck("n>=0", "L1"));
    const double d[] = {1};
    EXPECT_DEATH(VunNorm::Max(-1, d, 1), failedCheck("n>=0", "Max"));
    EXPECT_DEATH(VunNorm::Min(-1, d, 1), failedCheck("n>=0", "Min"));
    EXPECT_DEATH(VunNorm::normalize(1, d, nullptr, VunNormL1, true, 1, 1),
                 failedCheck("res", "normalize"));
    EXPECT_DEATH(VunNorm::normalizeCentral(1, d, nullptr, VunNormL1, 0.0, true, 1, 1),
                 failedCheck("res", "normalizeCentral"));
    EXPECT_DEATH(RRange(2, 1), failedCheck("isValid()", "RRange"));
    // Every ordered comparison with NaN is false, so a NaN bound cannot meet the condition that
    // low is at most high.
    EXPECT_DEATH(RRange(nan, 1), failedCheck("isValid()", "RRange"));
    EXPECT_DEATH(RRange(0, 1).set(1, 0), failedCheck("isValid()", "set"));
}

}  // namespace
