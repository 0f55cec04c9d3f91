// The numeric helpers of the built-in library.
#include "builtins/vunmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(IDivide, TruncatesTowardZeroWithTheDividendsSign) {
    struct Case {
        int num, den, quotient, rest;
    };
    const Case cases[] = {
        {-7, 2, -3, -1},  {7, 2, 3, 1},        {7, -2, -3, 1},        {-7, -2, 3, -1},
        {0, 5, 0, 0},     {6, 3, 2, 0},        {INT_MAX, 1, INT_MAX, 0},
        {INT_MIN, 2, INT_MIN / 2, 0},          {INT_MIN, -1, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + " / " + std::to_string(c.den));
        int rest = 99;
        EXPECT_EQ(iDivide(c.num, c.den, rest), c.quotient);
        EXPECT_EQ(rest, c.rest);
    }
}

}  // namespace
