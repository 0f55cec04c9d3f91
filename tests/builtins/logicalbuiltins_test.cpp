// The bins of the bin masks of "logical".
#include "builtins/logicalbuiltins.h"

#include <gtest/gtest.h>

namespace {

TEST(BinMask, BinOfValue) {
    const struct {
        double x, min, max;
        int bins, want;
    } cases[] = {
        {0.99, 0, 1, 4, 3},                    // inside the last bin
        {0.25, 0, 1, 4, 0},                    // a boundary goes to the lower bin
        {0.26, 0, 1, 4, 1}, {-1, 0, 1, 4, 0},  // below the minimum
        {0, 0, 1, 4, 0},    {2, 0, 1, 4, 3},   // above the maximum
        {1, 0, 1, 4, 3},    {0.5, 0, 1, 1, 0}, {5, -10, 10, 20, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(binOfValue(c.x, c.min, c.max, c.bins), c.want);
    }
}

}  // namespace
