// The range value as begun here: fields, size, text and copies.
#include "values/miscobjects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/values/scalar_fixture.h"

using namespace scalartest;

namespace {

// Builds RangeValue objects on the stack or behind a ValueRef and compares their fields, size,
// text, conversions and packed bytes with literal values. The ranges include both ends, so
// reversed bounds and the extremes of int are the cases that matter.
class Ranges : public ScalarTest {};

// The size is end - start + 1, so -2:2 has 5 elements. A start above the end gives 0, not a
// negative count, and INT_MIN:INT_MAX, whose true count does not fit an int, is capped at INT_MAX.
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

// The array runs upward from start to end; 3:1 is not walked downward but becomes an empty array.
TEST_F(Ranges, ConvertsToIntegerArray) {
    const struct {
        int start, end;
        const char* elements;
    } rows[] = {
        {1, 3, "i:1,i:2,i:3"},
        {3, 1, ""},
        {-1, 0, "i:-1,i:0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.elements);
        RangeValue r(row.start, row.end);
        ValueRef a(r.asIarrayValue(nullptr));
        EXPECT_EQ(a->type(), VTIarray);
        EXPECT_EQ(a->size(0, -1), r.size(0, -1));
        EXPECT_EQ(elements(a.get()), row.elements);
    }
}

TEST_F(Ranges, PacketBodyIsSixteenBytes) {
    RangeValue r(-2, 300);
    ASSERT_EQ(r.get_packet_size(), 16);
    EXPECT_TRUE(r.isBinWritable());
    char bytes[16];
    r.get_as_packet(bytes);
    // Four little-endian 4-byte fields: the code ':', start -2 (0xfffffffe), end 300 (0x12c, so 2c
    // 01), and the current position, which still equals the start.
    const unsigned char expected[16] = {':',  0, 0, 0, 0xfe, 0xff, 0xff, 0xff,
                                        0x2c, 1, 0, 0, 0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    // Starts as 0:0 so that the fields checked below can only have come from the bytes.
    RangeValue back(0, 0);
    EXPECT_EQ(back.from_bin_packet(bytes, 16, 0, 0), 16);
    EXPECT_EQ(back.start(), -2);
    EXPECT_EQ(back.end(), 300);
    EXPECT_EQ(back.current(), -2);
}

}  // namespace
