// The range value as begun here: fields, size, text and copies.
#include "values/miscobjects.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/values/scalar_fixture.h"

using namespace scalartest;

namespace {

class Ranges : public ScalarTest {};

TEST_F(Ranges, FieldsSizeAndText) {
    const struct {
        int start, end, size;
        const char* text;
    } rows[] = {
        {1, 3, 3, "1:3"},
        {3, 1, 0, "3:1"},
        {-2, 2, 5, "-2:2"},
        {INT_MIN, INT_MAX, INT_MAX, "-2147483648:2147483647"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        RangeValue r(row.start, row.end);
        EXPECT_EQ(r.type(), VTRange);
        EXPECT_EQ(r.flags(), 13u);
        EXPECT_EQ(r.start(), row.start);
        EXPECT_EQ(r.end(), row.end);
        EXPECT_EQ(r.current(), row.start);
        EXPECT_EQ(r.rangeFlags(), 0);
        EXPECT_EQ(r.size(0, -1), row.size);
        EXPECT_EQ(std::string(r.asString(nullptr, nullptr).cs()), row.text);
    }
    ValueRef r(new RangeValue(1, 3));
    EXPECT_EQ(std::string(r->Type(0).cs()), "range");
    EXPECT_EQ(std::string(r->FullType().cs()), "range");
    EXPECT_EQ(take(r->asIntValue(nullptr)), "i:3");
    ValueRef copy(r->makeCopy());
    EXPECT_EQ(std::string(copy->asString(nullptr, nullptr).cs()), "1:3");
}

}  // namespace
