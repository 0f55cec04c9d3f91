// Norms over strided arrays and the real range.
#include "containers/vunnorm.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VunNorm, LinfAndRange) {
    const int a[] = {-3, 2};
    EXPECT_EQ(VunNorm::Linf(2, a, 1), 3);
    EXPECT_EQ(VunNorm::Linf(0, a, 1), 0);
    const int b[] = {3, -1, 7};
    EXPECT_EQ(VunNorm::Range(3, b, 1), 8);
    EXPECT_EQ(VunNorm::Range(0, b, 1), 0);
    EXPECT_EQ(VunNorm::Range(1, b, 1), 0);
    const signed char c[] = {100, -100};
    EXPECT_EQ(VunNorm::Range(2, c, 1), -56);
    const double inf[] = {std::numeric_limits<double>::infinity()};
    EXPECT_TRUE(std::isnan(VunNorm::Range(1, inf, 1)));
    const int minInt[] = {std::numeric_limits<int>::min(), 5};
    EXPECT_EQ(VunNorm::Linf(2, minInt, 1), 5);
}

TEST(VunNorm, NormByType) {
    const double x[] = {3, 4};
    const int xi[] = {3, 4};
    struct Row {
        VunNormType type;
        double expected;
    };
    const Row rows[] = {
        {VunNormL2, 5.0},   {VunNormL1, 7.0},  {VunNormLinf, 4.0},
        {VunNormRange, 1.0}, {VunNormRmsd, std::sqrt(0.5)}, {VunNormNone, 0.0},
        {VunNormType(9), 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        EXPECT_NEAR(VunNorm::norm(2, x, row.type, true, 1), row.expected, 1e-12);
        EXPECT_NEAR(VunNorm::norm(2, xi, row.type, true, 1), row.expected, 1e-12);
    }
    EXPECT_EQ(VunNorm::norm(1, x, VunNormRmsd, true, 1), 0.0);
    EXPECT_EQ(VunNorm::norm(0, x, VunNormRmsd, true, 1), 0.0);
}

TEST(VunNorm, SqrL2AndL1) {
    const int a[] = {1, -2, 3, -4};
    EXPECT_EQ(VunNorm::SqrL2(4, a, 1), 30);
    EXPECT_EQ(VunNorm::L1(4, a, 1), 10);
    EXPECT_EQ(VunNorm::SqrL2(2, a, 2), 10);
    EXPECT_EQ(VunNorm::L1(0, a, 1), 0);
    // The int sum of squares wraps; the L2 norm sums in double instead.
    const int big[] = {46341, 0};
    EXPECT_LT(VunNorm::SqrL2(2, big, 1), 0);
    EXPECT_DOUBLE_EQ(VunNorm::norm(2, big, VunNormL2, true, 1), 46341.0);
}

TEST(RRange, ValidAndInvalid) {
    const RRange r(-1, 7);
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(r.low(), -1);
    EXPECT_EQ(r.high(), 7);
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
    EXPECT_DEATH(RRange(2, 1), failedCheck("isValid()", "RRange"));
    EXPECT_DEATH(RRange(nan, 1), failedCheck("isValid()", "RRange"));
    EXPECT_DEATH(RRange(0, 1).set(1, 0), failedCheck("isValid()", "set"));
}

} // namespace
