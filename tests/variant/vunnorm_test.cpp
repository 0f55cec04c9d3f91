// Norm names of the scripts and the text form and outlier range of real
// ranges.
#include "variant/vunnorm.h"

#include "base/vunstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A name counts only if the whole word matches, letter case aside, and 0 is the answer for
// everything else. Blanks are not trimmed, so "l1 " gives 0. The last row has an explicit length
// of 3, so its zero byte belongs to the name and it must not pass as "l1".
TEST(NormTypeByName, WholeWordsInAnyCase) {
    struct Row {
        VunString name;
        int type;
    } rows[] = {
        {"range", 1},     {"RMSD", 2},      {"l1", 3},
        {"CityBlock", 3}, {"manhattan", 3}, {"L2", 4},
        {"Euclidean", 4}, {"linf", 5},      {"LInfinity", 5},
        {"L1", 3},        {"l1 ", 0},       {" l1", 0},
        {"", 0},          {VunString(), 0}, {"l", 0},
        {"euclid", 0},    {"maximum", 0},   {VunString("l1\0", 3), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.cs());
        EXPECT_EQ(normTypeByName(r.name), r.type);
    }
}

// The invalid range is a fixed pair of marker values, so both ends are compared exactly.
bool isTheInvalidRange(const RRange& r) {
    return r.low() == RRange::kInvalidLow && r.high() == RRange::kInvalidHigh;
}

// Both numbers must use up their whole side of the text, though blanks in front are accepted.
// Equal ends form a range, descending ends do not.
TEST(RRangeText, ReadsTwoWholeNumbersAroundTheSeparator) {
    const struct {
        VunString text;
        char separator;
        bool valid;
        double low, high;
    } rows[] = {
        {"1.5:2", ':', true, 1.5, 2.0},
        {"1:1", ':', true, 1.0, 1.0},
        {"-3;4e1", ';', true, -3.0, 40.0},
        {" 1: 2", ':', true, 1.0, 2.0},
        {"2:1.5", ':', false, 0, 0},
        {":2", ':', false, 0, 0},
        {"1.5:", ':', false, 0, 0},
        {"1.5:2x", ':', false, 0, 0},
        {"1.5", ':', false, 0, 0},
        {"1.5x:2", ':', false, 0, 0},
        {"1:2:3", ':', false, 0, 0},
        {"nan:1", ':', false, 0, 0},
        {VunString("1:2\0", 4), ':', false, 0, 0},
        {VunString(), ':', false, 0, 0},
        {"", ':', false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.isNull() ? "(null)" : r.text.cs());
        // The range starts out valid, so a failed read that merely left it untouched would be
        // noticed.
        RRange range(0.0, 1.0);
        RRange& result = range.fromString(r.text, r.separator);
        EXPECT_EQ(&result, &range);
        if (r.valid) {
            EXPECT_EQ(range.low(), r.low);
            EXPECT_EQ(range.high(), r.high);
        } else {
            EXPECT_TRUE(isTheInvalidRange(range));
            EXPECT_TRUE(range.toString(':').isNull());
        }
    }
}

TEST(RRangeText, WritesBothEndsInTheShortestForm) {
    EXPECT_STREQ(RRange(1.0, 2.0).toString(':').cs(), "1.:2.");
    EXPECT_STREQ(RRange(-0.5, 1e8).toString(';').cs(), "-0.5;1e+8");
    RRange back(0.0, 0.0);
    // Both numbers have exact binary forms, so the values read back can be compared without a
    // tolerance.
    back.fromString(RRange(-0.5, 10.25).toString(':'), ':');
    EXPECT_EQ(back.low(), -0.5);
    EXPECT_EQ(back.high(), 10.25);
}

// For "ten" the limits start at 2 and 9. The low end becomes 2 - 0.225 * 7 = 0.425, and the high
// end is then widened by the distance from that new low end: 9 + 0.225 * 8.575 = 10.929375.
// Swapping the two steps would change both results.
TEST(RRangeOutliers, TrimmedLimitsOfTheValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<double> values;
        bool valid;
        double low, high;
    } rows[] = {
        // Fewer than four values: their smallest and largest.
        {"three", {3.0, 1.0, 2.0}, true, 1.0, 3.0},
        {"one", {4.0}, true, 4.0, 4.0},
        {"no numbers", {nan, nan}, true, 0.0, 1.0},
        // Ranks 1 and n - 2 (2 and 9), widened by 0.225 of their distance,
        // so the outlier 1000 is left out.
        {"ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, 0.425, 10.929375},
        {"outlier", {1000, 2, 3, 4, 5, 6, 7, 8, 9, 1}, true, 0.425, 10.929375},
        // Limits that form no range give the invalid range, not a failed check.
        {"not numbers", {nan, nan, nan, nan, nan}, false, 0, 0},
        {"infinities", {-inf, -inf, -inf, -inf}, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The copy reveals any reordering of the caller's array. A NaN never equals itself, so the
        // loop below accepts those positions without comparing them.
        const std::vector<double> before = r.values;
        RRange range(0.0, 1.0);
        EXPECT_EQ(&range.rangeWithoutOutliers(int(r.values.size()), r.values.data()), &range);
        if (r.valid) {
            EXPECT_DOUBLE_EQ(range.low(), r.low);
            EXPECT_DOUBLE_EQ(range.high(), r.high);
        } else {
            EXPECT_TRUE(isTheInvalidRange(range));
        }
        for (size_t i = 0; i < before.size(); ++i)  // the values are not changed
            EXPECT_TRUE(r.values[i] == before[i] || std::isnan(before[i]));
    }
    // No values at all give the invalid range, unlike the two NaN values above, which end at 0 to
    // 1.
    RRange empty(0.0, 1.0);
    EXPECT_TRUE(isTheInvalidRange(empty.rangeWithoutOutliers(0, nullptr)));
}

}  // namespace
