// Element arithmetic in T and the statistics over strided arrays.
#include "containers/vunmath.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(VunArith, IntegerTypesWrapWithoutSignedOverflow) {
    EXPECT_EQ(vunAdd(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(vunMul(65536, 65536), 0);
    EXPECT_EQ(vunSub(LONG_MIN, 1L), LONG_MAX);
    EXPECT_EQ(vunNeg(INT_MIN), INT_MIN);
    EXPECT_EQ(vunAbs(INT_MIN), INT_MIN);
    EXPECT_EQ(vunDiv(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(vunDiv(-7, 2), -3);
}

TEST(VunArith, EightBitTypesReduceTheIntResult) {
    EXPECT_EQ(vunAdd<unsigned char>(250, 10), 4);
    EXPECT_EQ(vunMul<signed char>(100, 100), 16);
    EXPECT_EQ(vunSub<signed char>(100, -100), -56);
    EXPECT_EQ(vunAbs<signed char>(-128), -128);
    EXPECT_EQ(vunAbs<unsigned char>(200), 200);
}

TEST(VunArith, FloatStaysSinglePrecision) {
    // 2^24 + 1 is not a float: a single-precision sum drops the 1.
    EXPECT_EQ(vunAdd(16777216.0f, 1.0f), 16777216.0f);
    EXPECT_TRUE(std::signbit(vunAbs(-0.0)) == false);
}

TEST(VunInner, SumsInTheElementType) {
    const int a[] = {1, 2, 3};
    EXPECT_EQ(vunInner(0, a, a), 0);
    EXPECT_EQ(vunInner(3, a, a), 14);
    const unsigned char u[] = {16};
    EXPECT_EQ(vunInner(1, u, u), 0);
    const float f[] = {16777216.0f, 1.0f, 1.0f};
    const float ones[] = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(vunInner(3, f, ones), 16777216.0f);
}

TEST(VunMean, PlainScaledAndStrided) {
    const double x[] = {1, 2, 3};
    EXPECT_DOUBLE_EQ(vunMean(3, x, false, 1), 2.0);
    EXPECT_DOUBLE_EQ(vunMean(3, x, true, 1), 2.0);
    const int strided[] = {1, 9, 2, 9, 3};
    EXPECT_DOUBLE_EQ(vunMean(3, strided, false, 2), 2.0);
}

TEST(VunRmsd, PopulationAndSampleDeviation) {
    const double x[] = {2, 4, 4, 4, 5, 5, 7, 9};
    struct Row {
        bool scaled;
        int k;
        double expected;
    };
    const Row rows[] = {
        {false, 0, 2.0},
        {true, 0, 2.0},
        {false, 1, std::sqrt(32.0 / 7.0)},
        {true, 1, std::sqrt(32.0 / 7.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "scaled " << row.scaled << " k " << row.k);
        EXPECT_NEAR(vunRmsd(8, x, row.scaled, row.k, 1), row.expected, 1e-12);
    }
    const double one[] = {42};
    EXPECT_EQ(vunRmsd(1, one, true, 1, 1), 0.0);
}

TEST(VunRmsd, RoundingNegativeVarianceGivesZeroNotNaN) {
    const double x[] = {0.1, 0.1, 0.1};
    const double r = vunRmsd(3, x, true, 0, 1);
    EXPECT_FALSE(std::isnan(r));
    EXPECT_NEAR(r, 0.0, 1e-8);
}

TEST(VunFindMinMax, FirstPositionOnTiesCountingValues) {
    const int a[] = {1, 3, 3};
    int pos = -1;
    EXPECT_EQ(vunFindMax(3, a, &pos, 1), 3);
    EXPECT_EQ(pos, 1);
    const int strided[] = {5, 0, 7, 0, 7};
    EXPECT_EQ(vunFindMax(3, strided, &pos, 2), 7);
    EXPECT_EQ(pos, 1);
    const int b[] = {3, 1, 1};
    EXPECT_EQ(vunFindMin(3, b, &pos, 1), 1);
    EXPECT_EQ(pos, 1);
    const double nanFirst[] = {kNaN, 2, 1};
    EXPECT_TRUE(std::isnan(vunFindMin(3, nanFirst, &pos, 1)));
    EXPECT_EQ(pos, 0);
}

VunBitSet maskOf(int n, std::initializer_list<int> set) {
    VunBitSet b(n, 0);
    for (int i : set)
        b.qSetBit(i);
    return b;
}

TEST(VunFindMinMax, SkipsMaskedPositions) {
    const int a[] = {100, 2, 5};
    int lo = 0;
    int hi = 0;
    EXPECT_TRUE(vunFindMinMax(3, a, &lo, &hi, 1, maskOf(3, {0})));
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);
    lo = hi = -9;
    EXPECT_FALSE(vunFindMinMax(3, a, &lo, &hi, 1, maskOf(3, {0, 1, 2})));
    EXPECT_EQ(lo, -9);
    EXPECT_EQ(hi, -9);
    const int strided[] = {9, 1, 4, 1, 6};
    EXPECT_TRUE(vunFindMinMax(3, strided, &lo, &hi, 2, maskOf(3, {0})));
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 6);
    EXPECT_TRUE(vunFindMinMax(3, a, &lo, nullptr, 1, VunBitSet()));
    EXPECT_EQ(lo, 2);
    EXPECT_FALSE(vunFindMinMax(0, a, &lo, &hi, 1, VunBitSet()));
}

TEST(VunFindMinMaxNum, IgnoresNaN) {
    const double a[] = {kNaN, 3, kNaN, 1};
    double lo = 0;
    double hi = 0;
    EXPECT_TRUE(vunFindMinMaxNum(4, a, &lo, &hi, 1));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    const double allNaN[] = {kNaN, kNaN};
    EXPECT_TRUE(vunFindMinMaxNum(2, allNaN, &lo, &hi, 1));
    EXPECT_TRUE(std::isnan(lo));
    EXPECT_TRUE(std::isnan(hi));
    lo = 7;
    EXPECT_FALSE(vunFindMinMaxNum(0, a, &lo, &hi, 1));
    EXPECT_EQ(lo, 7);
}

TEST(VunMathDeathTest, FailedPreconditions) {
    const int a[] = {1, 2};
    const double d[] = {1, 2};
    EXPECT_DEATH(vunMean(0, a, false, 1), failedCheck("n>0", "vunMean"));
    EXPECT_DEATH(vunRmsd(0, a, false, 1, 1), failedCheck("n>0", "vunMean"));
    EXPECT_DEATH(vunRmsdM(0, a, 0.0, false, 1, 1), failedCheck("n>0", "vunRmsdM"));
    EXPECT_DEATH(vunFindMin(0, a, nullptr, 1), failedCheck("n > 0", "vunFindMin"));
    EXPECT_DEATH(vunFindMax(0, a, nullptr, 1), failedCheck("n > 0", "vunFindMax"));
    EXPECT_DEATH(vunFindMinMax<int>(-1, a, nullptr, nullptr, 1, VunBitSet()),
                 failedCheck("(n>=0)", "vunFindMinMax"));
    EXPECT_DEATH(vunFindMinMax<int>(2, a, nullptr, nullptr, 1, VunBitSet(3, 0)),
                 failedCheck("(nulls.isNull() || nulls.size()==n)", "vunFindMinMax"));
    EXPECT_DEATH(vunFindMinMaxNum<double>(-1, d, nullptr, nullptr, 1),
                 failedCheck("(n>=0)", "vunFindMinMaxNum"));
}

} // namespace
