// The date value: parts, comparisons, text and packet.
#include <gtest/gtest.h>

#include "arrays/datevalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"

namespace {

class DateValueTest : public testing::Test {
protected:
    void SetUp() override { InitLogicalValues(); }

    int part(DateValue& d, Value* index) {
        ValueRef v = ValueRef::adopt(d.At(index, nullptr));
        return v ? static_cast<IntValue*>(v.get())->value() : -999;
    }
};

TEST_F(DateValueTest, PartsByNameAndNumber) {
    DateValue d(Tdatetime{1, 1, 2000, 10, 20, 30});
    struct Row {
        const char* name;
        int expected;
    } rows[] = {{"day", 1},     {"month", 1},   {"year", 2000},    {"hour", 10},
                {"min", 20},    {"sec", 30},    {"dayYear", 1},    {"weekYear", 0},
                {"dayWeek", 7}, {"other", -999}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef name(new StringValue(row.name));
        EXPECT_EQ(part(d, name.get()), row.expected);
    }
    ValueRef three(new IntValue(3));
    EXPECT_EQ(part(d, three.get()), 2000);
    DateValue feb(Tdatetime{1, 2, 2001, 0, 0, 0});
    ValueRef seven(new IntValue(7));
    EXPECT_EQ(part(feb, seven.get()), 32);
}

TEST_F(DateValueTest, PartAssignmentIsUnchecked) {
    DateValue d(Tdatetime{1, 1, 2000, 0, 0, 0});
    ValueRef month(new StringValue("month"));
    ValueRef thirteen(new IntValue(13));
    ValueRef text(new StringValue("x"));
    EXPECT_TRUE(d.setIndValue(month.get(), thirteen.get(), nullptr));
    EXPECT_EQ(d.date().month, 13);
    EXPECT_FALSE(d.setIndValue(month.get(), text.get(), nullptr));
    EXPECT_FALSE(d.setIndValue(thirteen.get(), thirteen.get(), nullptr));
}

TEST_F(DateValueTest, ComparisonsAndText) {
    ValueRef a(new DateValue(Tdatetime{5, 3, 2001, 13, 7, 9}));
    ValueRef b(new DateValue(Tdatetime{5, 3, 2001, 13, 7, 9}));
    ValueRef later(new DateValue(Tdatetime{6, 3, 2001, 0, 0, 0}));
    ValueRef text(new StringValue("x"));
    ValueRef n(new IntValue(1));
    EXPECT_EQ(a->eq(b.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(text.get()), sharedLogical(false));
    EXPECT_EQ(a->ls(later.get()), sharedLogical(true));
    EXPECT_EQ(a->ls(n.get()), nullptr);
    EXPECT_STREQ(a->asString(nullptr, nullptr).cs(), "03/05/2001");
    EXPECT_STREQ(a->asString("%DD.%MM.%Y", nullptr).cs(), "05.03.2001");
}

TEST_F(DateValueTest, PacketRoundTrip) {
    DateValue d(Tdatetime{5, 3, 2001, 13, 7, 9});
    ASSERT_EQ(d.get_packet_size(), 13);
    char buf[13];
    d.get_as_packet(buf);
    const unsigned char expected[13] = {'d', 0, 0, 0, 5, 3, 13, 7, 9, 0xD1, 0x07, 0, 0};
    EXPECT_EQ(std::memcmp(buf, expected, 13), 0);
    DateValue back;
    EXPECT_EQ(back.from_bin_packet(buf, 13, 0, 0), 13);
    EXPECT_EQ(cmp_dates(back.date(), d.date()), 0);
}

}  // namespace
