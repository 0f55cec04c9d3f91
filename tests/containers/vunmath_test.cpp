// Element arithmetic in T, integer division and the statistics over strided
// arrays.
#include "containers/vunmath.h"

#include "failed_check_pattern.h"
#include "quiet_nan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(IDivide, TruncatesTowardZeroWithTheDividendsSign) {
    struct Case {
        int num, den, quotient, rest;
    };
    // Each row satisfies num = quotient * den + rest, as in -7 = -3 * 2 + -1. In the last row the
    // true quotient, 2147483648, does not fit an int, so it wraps to INT_MIN with rest 0.
    const Case cases[] = {
        {-7, 2, -3, -1},
        {7, 2, 3, 1},
        {7, -2, -3, 1},
        {-7, -2, 3, -1},
        {0, 5, 0, 0},
        {6, 3, 2, 0},
        {INT_MAX, 1, INT_MAX, 0},
        {INT_MIN, 2, INT_MIN / 2, 0},
        {INT_MIN, -1, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + " / " + std::to_string(c.den));
        // The starting value 99 is no row's rest, so a call that leaves the output unset is
        // caught.
        int rest = 99;
        EXPECT_EQ(iDivide(c.num, c.den, rest), c.quotient);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(VunArith, IntegerTypesWrapWithoutSignedOverflow) {
    EXPECT_EQ(vunAdd(INT_MAX, 1), INT_MIN);
    // The product is 2^32, whose low 32 bits are all zero.
    EXPECT_EQ(vunMul(65536, 65536), 0);
    EXPECT_EQ(vunSub(LONG_MIN, 1L), LONG_MAX);
    EXPECT_EQ(vunNeg(INT_MIN), INT_MIN);
    EXPECT_EQ(vunAbs(INT_MIN), INT_MIN);
    EXPECT_EQ(vunDiv(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(vunDiv(-7, 2), -3);
}

TEST(VunArith, EightBitTypesReduceTheIntResult) {
    // The type is given explicitly because the literals are ints. The int result is cut to 8 bits:
    // 260 - 256 = 4, 10000 - 39 * 256 = 16, and 200 - 256 = -56. The absolute value of -128 is
    // 128, which wraps back to -128 in a signed char.
    EXPECT_EQ(vunAdd<unsigned char>(250, 10), 4);
    EXPECT_EQ(vunMul<signed char>(100, 100), 16);
    EXPECT_EQ(vunSub<signed char>(100, -100), -56);
    EXPECT_EQ(vunAbs<signed char>(-128), -128);
    EXPECT_EQ(vunAbs<unsigned char>(200), 200);
}

TEST(VunArith, FloatStaysSinglePrecision) {
    // 2^24 + 1 is not a float: a single-precision sum drops the 1.
    EXPECT_EQ(vunAdd(16777216.0f, 1.0f), 16777216.0f);
    // -0.0 compares equal to 0.0, so an equality check could not show whether the sign was
    // removed.
    EXPECT_TRUE(std::signbit(vunAbs(-0.0)) == false);
}

TEST(VunInner, SumsInTheElementType) {
    const int a[] = {1, 2, 3};
    EXPECT_EQ(vunInner(0, a, a), 0);
    EXPECT_EQ(vunInner(3, a, a), 14);
    const unsigned char u[] = {16};
    // 16 * 16 is 256, which becomes 0 in an unsigned char: the sum is kept in the element type,
    // not in int.
    EXPECT_EQ(vunInner(1, u, u), 0);
    const float f[] = {16777216.0f, 1.0f, 1.0f};
    const float ones[] = {1.0f, 1.0f, 1.0f};
    // Each added 1 is lost to rounding at 2^24. A sum held in double would give 16777218.
    EXPECT_EQ(vunInner(3, f, ones), 16777216.0f);
}

TEST(VunMean, PlainScaledAndStrided) {
    const double x[] = {1, 2, 3};
    EXPECT_DOUBLE_EQ(vunMean(3, x, false, 1), 2.0);
    EXPECT_DOUBLE_EQ(vunMean(3, x, true, 1), 2.0);
    const int strided[] = {1, 9, 2, 9, 3};
    // The count is the number of values taken, not the array length: 3 values at step 2 read
    // indices 0, 2 and 4 and skip the nines.
    EXPECT_DOUBLE_EQ(vunMean(3, strided, false, 2), 2.0);
}

TEST(VunRmsd, PopulationAndSampleDeviation) {
    // The mean is 5 and the squared deviations add up to 32. Dividing by n - k gives 32 / 8 = 4
    // and a root of 2 for k = 0, and 32 / 7 under the root for k = 1.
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
    // Here n - k is 0, and the result is 0 rather than the NaN of 0 / 0.
    EXPECT_EQ(vunRmsd(1, one, true, 1, 1), 0.0);
}

TEST(VunRmsd, RoundingNegativeVarianceGivesZeroNotNaN) {
    const double x[] = {0.1, 0.1, 0.1};
    const double r = vunRmsd(3, x, true, 0, 1);
    EXPECT_FALSE(std::isnan(r));
    // The tolerance is wide because the root enlarges small errors: a variance off by 1e-16
    // becomes a deviation of 1e-8.
    EXPECT_NEAR(r, 0.0, 1e-8);
}

TEST(VunFindMinMax, FirstPositionOnTiesCountingValues) {
    const int a[] = {1, 3, 3};
    int pos = -1;
    EXPECT_EQ(vunFindMax(3, a, &pos, 1), 3);
    EXPECT_EQ(pos, 1);
    const int strided[] = {5, 0, 7, 0, 7};
    EXPECT_EQ(vunFindMax(3, strided, &pos, 2), 7);
    // The position counts values, not array slots: the first 7 is the second value taken, so it is
    // 1 although its index is 2. The later equal 7 does not replace it.
    EXPECT_EQ(pos, 1);
    const int b[] = {3, 1, 1};
    EXPECT_EQ(vunFindMin(3, b, &pos, 1), 1);
    EXPECT_EQ(pos, 1);
    const double nanFirst[] = {kNaN, 2, 1};
    // Comparisons with NaN are false, so a NaN in first place is not displaced by any later value.
    // vunFindMinMaxNum is the variant that passes over NaN.
    EXPECT_TRUE(std::isnan(vunFindMin(3, nanFirst, &pos, 1)));
    EXPECT_EQ(pos, 0);
}

VunBitSet maskOf(int n, std::initializer_list<int> set) {
    // The set starts with all bits clear; a set bit marks a position to leave out.
    VunBitSet b(n, 0);
    for (int i : set) b.qSetBit(i);
    return b;
}

TEST(VunFindMinMax, SkipsMaskedPositions) {
    const int a[] = {100, 2, 5};
    int lo = 0;
    int hi = 0;
    EXPECT_TRUE(vunFindMinMax(3, a, &lo, &hi, 1, maskOf(3, {0})));
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);
    // With all positions masked there is no extreme: the call returns false and both outputs keep
    // the -9 placed here.
    lo = hi = -9;
    EXPECT_FALSE(vunFindMinMax(3, a, &lo, &hi, 1, maskOf(3, {0, 1, 2})));
    EXPECT_EQ(lo, -9);
    EXPECT_EQ(hi, -9);
    const int strided[] = {9, 1, 4, 1, 6};
    // The mask has one bit per value taken, not per array slot. Bit 0 drops the 9, and the values
    // left are 4 and 6.
    EXPECT_TRUE(vunFindMinMax(3, strided, &lo, &hi, 2, maskOf(3, {0})));
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 6);
    // Either output may be null when it is not wanted, and a null mask leaves out nothing.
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
    // An array of NaN alone still counts as having a result, so the call returns true and gives
    // NaN for both. An empty array returns false and leaves the outputs as they were.
    EXPECT_TRUE(vunFindMinMaxNum(2, allNaN, &lo, &hi, 1));
    EXPECT_TRUE(std::isnan(lo));
    EXPECT_TRUE(std::isnan(hi));
    lo = 7;
    EXPECT_FALSE(vunFindMinMaxNum(0, a, &lo, &hi, 1));
    EXPECT_EQ(lo, 7);
}

TEST(VunFindClosest, FirstOfEqualDistances) {
    const double x[] = {1, 4, 6};
    double distance = -1;
    // 4 and 6 are both 1 away from 5, and the earlier position wins.
    EXPECT_EQ(vunFindClosest(3, x, 5.0, 1, &distance), 1);
    EXPECT_EQ(distance, 1.0);
    EXPECT_EQ(vunFindClosest(0, x, 5.0, 1, &distance), -1);
    // With no values the distance is still written, as infinity, alongside the position -1.
    EXPECT_EQ(distance, std::numeric_limits<double>::infinity());
    const double withNaN[] = {kNaN, 9};
    // The distance to NaN is NaN, which is not less than anything, so the search passes on to the
    // 9. The distance output may be null.
    EXPECT_EQ(vunFindClosest(2, withNaN, 5.0, 1, nullptr), 1);
    // Distances of ints are taken in double: the far end of the range does
    // not wrap to a near one.
    const int ints[] = {INT_MIN, 0};
    // In double the distances are 4294967295 and 2147483647, so position 1 wins. In int the first
    // would wrap to -1, a distance of 1, and position 0 would be chosen.
    EXPECT_EQ(vunFindClosest(2, ints, INT_MAX, 1, &distance), 1);
    EXPECT_EQ(distance, double(INT_MAX));
}

TEST(VunDistances, SquaredAndCityBlock) {
    const int x[] = {1, 2};
    const int y[] = {4, 6};
    const int spaced[] = {1, 9, 2, 9};
    EXPECT_EQ(vunSqrDist(2, x, y, 1, 1), 25.0);
    EXPECT_EQ(vunL1Dist(2, x, y, 1, 1), 7);
    // Each array has its own step: the first is read at 0 and 2, the second at 0 and 1, which
    // gives the same differences of 3 and 4 as above.
    EXPECT_EQ(vunSqrDist(2, spaced, y, 2, 1), 25.0);
    EXPECT_EQ(vunL1Dist(2, spaced, y, 2, 1), 7);
    EXPECT_EQ(vunSqrDist(0, x, y, 1, 1), 0.0);
    // A step of 0 gives 0. Reading x[0] repeatedly would have given 3 + 5 = 8.
    EXPECT_EQ(vunL1Dist(2, x, y, 0, 1), 0);
    const double dx[] = {0.5, -1};
    const double dy[] = {1, 1};
    EXPECT_EQ(vunSqrDist(2, dx, dy, 1, 1), 4.25);
    EXPECT_EQ(vunL1Dist(2, dx, dy, 1, 1), 2.5);
    // Integer differences are never squared in int.
    const int big[] = {46341};
    const int zero[] = {0};
    // 46341 is the smallest int whose square, 2147488281, exceeds INT_MAX.
    EXPECT_EQ(vunSqrDist(1, big, zero, 1, 1), 2147488281.0);
    const int top[] = {INT_MAX};
    const int bottom[] = {INT_MIN};
    EXPECT_EQ(vunSqrDist(1, top, bottom, 1, 1), 4294967295.0 * 4294967295.0);
    // The city-block terms stay in int: the difference wraps to -1.
    EXPECT_EQ(vunL1Dist(1, top, bottom, 1, 1), 1);
}

TEST(VunSum, InTheElementType) {
    const int x[] = {1, 2, 3, 4};
    EXPECT_EQ(vunSum(4, x, 1), 10);
    // Two values at step 2 are x[0] and x[2], so the sum is 1 + 3.
    EXPECT_EQ(vunSum(2, x, 2), 4);
    EXPECT_EQ(vunSum(0, x, 1), 0);
    const int big[] = {INT_MAX, 1};
    EXPECT_EQ(vunSum(2, big, 1), INT_MIN);
    const double d[] = {0.5, 0.25};
    EXPECT_EQ(vunSum(2, d, 1), 0.75);
}

TEST(VunCorr, MeansOfProducts) {
    const double x[] = {1, 2, 3};
    const double y[] = {2, 4, 6};
    double mx = 0, my = 0, mxx = 0, mxy = 0, myy = 0;
    EXPECT_TRUE(vunCalcMeanSquaresOverflowsafe(3, x, y, &mx, &my, &mxx, &mxy, &myy));
    EXPECT_DOUBLE_EQ(mx, 2.0);
    EXPECT_DOUBLE_EQ(my, 4.0);
    // These are means of products, not centered on the means: (1 + 4 + 9) / 3 here, then (2 + 8 +
    // 18) / 3 and (4 + 16 + 36) / 3.
    EXPECT_DOUBLE_EQ(mxx, 14.0 / 3);
    EXPECT_DOUBLE_EQ(mxy, 28.0 / 3);
    EXPECT_DOUBLE_EQ(myy, 56.0 / 3);
    EXPECT_TRUE(vunCalcMeanSquaresOverflowsafe(3, x, y, nullptr, nullptr, nullptr, &mxy, nullptr));
    // With no pairs the call returns false before writing, so mx must still hold this 7.
    mx = 7;
    EXPECT_FALSE(vunCalcMeanSquaresOverflowsafe(0, x, y, &mx, &my, &mxx, &mxy, &myy));
    EXPECT_EQ(mx, 7.0);
}

TEST(VunCorr, PearsonInBothForms) {
    // The covariance column divides by n, not n - 1: for the first row (2 + 0 + 2) / 3 = 4 / 3.
    // Rows without a defined correlation expect -infinity, covariance 0 and ok false.
    struct Row {
        const char* what;
        std::vector<double> x;
        std::vector<double> y;
        double corr;
        double covariance;
        bool ok;
    } rows[] = {
        {"proportional", {1, 2, 3}, {2, 4, 6}, 1.0, 4.0 / 3, true},
        {"opposed", {1, 2, 3}, {3, 2, 1}, -1.0, -2.0 / 3, true},
        {"constant", {1, 1, 1}, {1, 2, 3}, -std::numeric_limits<double>::infinity(), 0.0, false},
        {"one pair", {5}, {7}, -std::numeric_limits<double>::infinity(), 0.0, false},
        // Shifted arrays keep their digits (numpy.corrcoef and numpy.cov with
        // bias=True give these); the one-pass form lost them and had no result.
        {"shifted by 1e8",
         {100000001.0, 100000002.0, 100000003.0, 100000005.0},
         {1, 2, 3, 5.5},
         0.9980827590608692,
         2.46875,
         true},
        {"shifted by 1e12",
         {1000000000001.0, 1000000000002.0, 1000000000003.0},
         {1, 2, 3},
         1.0,
         2.0 / 3,
         true},
        {"shifted by 1e15", {1e15 + 1, 1e15 + 3, 1e15 + 2}, {0.5, 1.5, 1.0}, 1.0, 1.0 / 3, true},
        // A constant array whose mean rounds (0.7 * 3 / 3 is not 0.7) is
        // still constant: it gave NaN, 0 or nothing depending on the value.
        {"constant 0.7",
         {1.0, 2.5, 3.0},
         {0.7, 0.7, 0.7},
         -std::numeric_limits<double>::infinity(),
         0.0,
         false},
        {"constant 123.456",
         {-7.0, 2.5, 30.0, 0.125, 9.0},
         {123.456, 123.456, 123.456, 123.456, 123.456},
         -std::numeric_limits<double>::infinity(),
         0.0,
         false},
    };
    for (const Row& r : rows) {
        for (bool scaled : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.what << (scaled ? " scaled" : " plain"));
            double covariance = -99;
            // Both outputs start with values the row does not expect, so a call that fails to
            // write them is noticed.
            bool ok = !r.ok;
            const int n = static_cast<int>(r.x.size());
            const double c = vunCorr(n, r.x.data(), r.y.data(), scaled, &covariance, &ok);
            if (r.ok) {
                EXPECT_NEAR(c, r.corr, 1e-12);
            } else {
                // The expected value is -infinity, and the difference of two infinities is NaN, so
                // this compares for equality instead of using a tolerance.
                EXPECT_EQ(c, r.corr);
            }
            EXPECT_NEAR(covariance, r.covariance, 1e-12);
            EXPECT_EQ(ok, r.ok);
            EXPECT_EQ(vunCorr(n, r.x.data(), r.y.data(), scaled, nullptr, nullptr), c);
        }
    }
    double covariance = -99;
    bool ok = false;
    // Having no pairs differs from having one: the result is 1.0 instead of -infinity, and the
    // covariance is left untouched instead of being set to 0.
    EXPECT_EQ(vunCorr(0, nullptr, nullptr, true, &covariance, &ok), 1.0);
    EXPECT_EQ(covariance, -99);
    EXPECT_FALSE(ok);
}

TEST(VunCorr, PlainCovarianceScalesInDouble) {
    // n * n = 2.5e9 would overflow an int.
    std::vector<double> x(50000);
    // Half the values are 0 and half are 1, so the mean is 0.5, each deviation is 0.5 in size and
    // the covariance is 0.25.
    for (int i = 0; i < 50000; ++i) x[i] = i % 2;
    double covariance = 0;
    bool ok = false;
    EXPECT_NEAR(vunCorr(50000, x.data(), x.data(), false, &covariance, &ok), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(covariance, 0.25);
    EXPECT_TRUE(ok);
}

TEST(VunCorr, MaskedPairsAreLeftOut) {
    const double x[] = {1, 100, 2, 3, 5};
    const double y[] = {2, 4, 4, -50, 6};
    VunBitSet nullsX(5, 0);
    // One array masks position 1 and the other position 3; a pair is dropped if either side is
    // masked.
    nullsX.qSetBit(1);
    VunBitSet nullsY(5, 0);
    nullsY.qSetBit(3);
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled);
        double covariance = 0;
        bool ok = false;
        // The pairs kept are (1, 2), (2, 4), (5, 6).
        const double keptX[] = {1, 2, 5};
        const double keptY[] = {2, 4, 6};
        double expectedCov = 0;
        double plainCov = 0;
        const double expected = vunCorr(3, keptX, keptY, scaled, &expectedCov, nullptr);
        EXPECT_NEAR(vunCorrNull(5, x, y, &nullsX, &nullsY, scaled, &covariance, &ok), expected,
                    1e-12);
        EXPECT_NEAR(covariance, expectedCov, 1e-12);
        EXPECT_TRUE(ok);
        // The other form is computed as well, so the masked covariance has to agree with both
        // forms and not just with the one it was asked for.
        vunCorr(3, keptX, keptY, !scaled, &plainCov, nullptr);
        EXPECT_NEAR(covariance, plainCov, 1e-12);
    }
    // A null set masks nothing; every pair masked reads as no pair.
    const VunBitSet none;
    EXPECT_EQ(vunCorrNull(3, x, y, &none, nullptr, true, nullptr, nullptr),
              vunCorr(3, x, y, true, nullptr, nullptr));
    VunBitSet all(2, 1);
    double covariance = -99;
    // Masking out both pairs gives what zero pairs give: 1.0, with the covariance left at -99.
    EXPECT_EQ(vunCorrNull(2, x, y, nullptr, &all, true, &covariance, nullptr), 1.0);
    EXPECT_EQ(covariance, -99);
}

TEST(VunMatrixRows, SymmetricFillAndSquareRoots) {
    // The diagonal and the lower triangle start with values that must be overwritten: the fill
    // copies 1, 2 and 3 across the diagonal and sets the diagonal to 0.
    double a[3][3] = {{7, 1, 2}, {8, 7, 3}, {9, 9, 7}};
    double* rows[] = {a[0], a[1], a[2]};
    fillSymmMatrixFromUpper(3, rows);
    EXPECT_EQ(std::vector<double>(a[0], a[0] + 3), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(std::vector<double>(a[1], a[1] + 3), (std::vector<double>{1, 0, 3}));
    EXPECT_EQ(std::vector<double>(a[2], a[2] + 3), (std::vector<double>{2, 3, 0}));
    double b[3][3] = {{0, 4, 9}, {4, 0, 16}, {9, 16, 0}};
    double* brows[] = {b[0], b[1], b[2]};
    sqrtMatrixUpper(3, brows);
    EXPECT_EQ(std::vector<double>(b[0], b[0] + 3), (std::vector<double>{0, 2, 3}));
    // Entries below the diagonal keep their old values, so the matrix is no longer symmetric after
    // this call: 4 below stands against 2 above.
    EXPECT_EQ(std::vector<double>(b[1], b[1] + 3), (std::vector<double>{4, 0, 4}));
    EXPECT_EQ(std::vector<double>(b[2], b[2] + 3), (std::vector<double>{9, 16, 0}));
    double c[2][2] = {{0, -1}, {5, 0}};
    double* crows[] = {c[0], c[1]};
    sqrtMatrixUpper(2, crows);
    EXPECT_TRUE(std::isnan(c[0][1]));
    // A 1 by 1 matrix has nothing above the diagonal; the call just has to return.
    sqrtMatrixUpper(1, crows);
}

TEST(VunMathDeathTest, FailedPreconditions) {
    const int a[] = {1, 2};
    const double d[] = {1, 2};
    EXPECT_DEATH(vunMean(0, a, false, 1), failedCheck("n>0", "vunMean"));
    // The failure is reported from vunMean because vunRmsd computes the mean first. vunRmsdM is
    // given the mean and so has to check n itself.
    EXPECT_DEATH(vunRmsd(0, a, false, 1, 1), failedCheck("n>0", "vunMean"));
    EXPECT_DEATH(vunRmsdM(0, a, 0.0, false, 1, 1), failedCheck("n>0", "vunRmsdM"));
    EXPECT_DEATH(vunFindMin(0, a, nullptr, 1), failedCheck("n > 0", "vunFindMin"));
    EXPECT_DEATH(vunFindMax(0, a, nullptr, 1), failedCheck("n > 0", "vunFindMax"));
    // A count of 0 is allowed here and returns false, so the check needs a negative count to fail.
    // Finding a single minimum or maximum, in contrast, already fails at 0.
    EXPECT_DEATH(vunFindMinMax<int>(-1, a, nullptr, nullptr, 1, VunBitSet()),
                 failedCheck("(n>=0)", "vunFindMinMax"));
    // A mask that is not null must have exactly n bits; here it has 3 for 2 values.
    EXPECT_DEATH(vunFindMinMax<int>(2, a, nullptr, nullptr, 1, VunBitSet(3, 0)),
                 failedCheck("(nulls.isNull() || nulls.size()==n)", "vunFindMinMax"));
    EXPECT_DEATH(vunFindMinMaxNum<double>(-1, d, nullptr, nullptr, 1),
                 failedCheck("(n>=0)", "vunFindMinMaxNum"));
    EXPECT_DEATH(vunSum(-1, a, 1), failedCheck("n >= 0", "vunSum"));
}

}  // namespace
