/*
 * Tests lists of integer ranges written as text such as ":3,8:9,11,15:", where a lone number is a
 * point and a missing end means open. Most tests parse a list, apply one operation and compare the
 * written text, so they rest on reading and writing being right. Additions take a flag that either
 * merges overlaps or refuses them. The last tests cover the binary form, where a failed read must
 * leave the list as it was.
 */
#include "containers/rangelist.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "failed_check_pattern.h"
#include "hex_bytes.h"

namespace {

using IndexRangeList = RangeList<int>;

IndexRangeList list(const char* text) {
    IndexRangeList l;
    // A bad text is recorded as a failure but does not stop the test, since ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(l.initFromString(text)) << text;
    return l;
}

// The characters belong to a temporary that lives to the end of the expression, so they must be
// copied into the std::string here.
std::string text(const IndexRangeList& l) { return l.toString().cs(); }

std::string listed(const NumVector<int>& v) { return v.join(" ").cs(); }

}  // namespace

// The container checks of the self-test suite, in its order.
TEST(RangeList, SelfTestChecks) {
    // listFromTo answers pairs of first and last value, clipped to the window, so a point appears
    // twice: 11 11. A range is listed only if one of its ends lies in the window, which is why 1
    // to 1 lists nothing although :3 covers 1.
    IndexRangeList ls = list(":3,8:9,11,12:14,15:");
    EXPECT_TRUE(ls.isLeftOpen());                                    // 1
    EXPECT_TRUE(ls.isRightOpen());                                   // 2
    EXPECT_EQ(listed(ls.listFromTo(3, 13)), "3 3 8 9 11 11 12 13");  // 3
    EXPECT_EQ(listed(ls.listFromTo(14, 16)), "14 14 15 16");         // 4
    EXPECT_EQ(listed(ls.listFromTo(1, 1)), "");                      // 5
    ls = list("3, 8:9, 11");
    EXPECT_FALSE(ls.isOpen());                                 // 6
    EXPECT_EQ(ls.nOpen(), 0);                                  // 7
    EXPECT_EQ(ls.nSegm(), 3);                                  // 8
    EXPECT_EQ(listed(ls.listFromTo(3, 13)), "3 3 8 9 11 11");  // 9
    EXPECT_EQ(listed(ls.listFromTo(14, 16)), "");              // 10

    ls = list("4,9,34,56:60,61:66");
    EXPECT_TRUE(ls.addRange(140, 143, false));  // 11, 12
    EXPECT_EQ(ls, list("4,9,34,56:60,61:66,140:143"));
    // The lambdas capture nothing, so they convert to plain function pointers and each row can
    // carry its own operation.
    struct Add {
        bool (*call)(IndexRangeList&);
        const char* expected;
    } unmerged[] = {
        {[](IndexRangeList& l) { return l.addPoint(10, false); }, "10"},
        {[](IndexRangeList& l) { return l.addRange(10, 10, false); }, "10:10"},
        {[](IndexRangeList& l) { return l.addRange(10, 11, false); }, "10:11"},
        {[](IndexRangeList& l) { return l.addLeftOpenRange(10, false); }, ":10"},
        {[](IndexRangeList& l) { return l.addRightOpenRange(11, false); }, "11:"},
        {[](IndexRangeList& l) { return l.addFullOpenRange(false); }, ":"},
    };
    for (const Add& a : unmerged) {  // 13 to 24
        SCOPED_TRACE(a.expected);
        ls.clear();
        EXPECT_TRUE(a.call(ls));
        // Both comparisons are needed: the first tests the stored list, the second the writer.
        EXPECT_EQ(ls, list(a.expected));
        EXPECT_EQ(text(ls), a.expected);
    }

    const IndexRangeList L1 = list("10,34:40,44,61:66");
    // Overlapping segments are joined: 54:62 meets 61:66 and gives 54:66. Neighbours are not, so
    // 54:60 stays beside 61:66. An open range that starts inside a segment takes over its far end,
    // as 38: in 34:40 gives 34:.
    Add merged[] = {
        {[](IndexRangeList& l) { return l.addPoint(64, true); }, "10,34:40,44,61:66"},
        {[](IndexRangeList& l) { return l.addRange(54, 62, true); }, "10,34:40,44,54:66"},
        {[](IndexRangeList& l) { return l.addRange(54, 60, true); }, "10,34:40,44,54:60,61:66"},
        {[](IndexRangeList& l) { return l.addRange(43, 45, true); }, "10,34:40,43:45,61:66"},
        {[](IndexRangeList& l) { return l.addRange(20, 45, true); }, "10,20:45,61:66"},
        {[](IndexRangeList& l) { return l.addRightOpenRange(20, true); }, "10,20:"},
        {[](IndexRangeList& l) { return l.addRightOpenRange(38, true); }, "10,34:"},
        {[](IndexRangeList& l) { return l.addRightOpenRange(40, true); }, "10,34:"},
        {[](IndexRangeList& l) { return l.addRightOpenRange(70, true); }, "10,34:40,44,61:66,70:"},
        {[](IndexRangeList& l) { return l.addLeftOpenRange(5, true); }, ":5,10,34:40,44,61:66"},
        {[](IndexRangeList& l) { return l.addLeftOpenRange(44, true); }, ":44,61:66"},
        {[](IndexRangeList& l) { return l.addLeftOpenRange(38, true); }, ":40,44,61:66"},
        {[](IndexRangeList& l) { return l.addLeftOpenRange(61, true); }, ":66"},
        {[](IndexRangeList& l) { return l.addFullOpenRange(true); }, ":"},
    };
    for (const Add& a : merged) {  // 25 to 38
        SCOPED_TRACE(a.expected);
        ls = L1;
        a.call(ls);
        EXPECT_EQ(ls, list(a.expected));
        EXPECT_EQ(text(ls), a.expected);
    }
    EXPECT_EQ(text(L1), "10,34:40,44,61:66");  // the copies never touched L1

    // p1 to p2 is added to before with merging on. Swallowed segments vanish and the outer ends
    // win: 10 to 55 over 1:40,50:60 gives 1:60. A range that only touches an end at p1 stays
    // separate, so 5:10 with 10 to 20 gives 5:10,10:20, but once it also swallows 44 the result is
    // 5:50.
    struct Merge {
        const char* before;
        int p1, p2;
        const char* after;
    } ranges[] = {
        {"1:100", 10, 15, "1:100"},               // 39, 40
        {"1:40,50:60", 10, 55, "1:60"},           // 41
        {"1:40,50", 10, 55, "1:55"},              // 42, 43
        {"1:40,50:60,63,65:70", 10, 71, "1:71"},  // 44
        {"1:40,50:60,63,65:70", 10, 69, "1:70"},  // 45
        {"1:40,50:", 10, 55, "1:"},               // 46
        {"5,10,44", 10, 50, "5,10:50"},
        {"5:10,44", 10, 50, "5:50"},
        {"10", 10, 20, "10,10:20"},
        {"5:10", 10, 20, "5:10,10:20"},
        {"5:10,44", 10, 20, "5:10,10:20,44"},
        {":5", 1, 3, ":5"},
    };
    for (const Merge& m : ranges) {
        SCOPED_TRACE(m.before);
        ls = list(m.before);
        EXPECT_EQ(text(ls), m.before);
        EXPECT_TRUE(ls.addRange(m.p1, m.p2, true));
        EXPECT_EQ(text(ls), m.after);
    }
}

TEST(RangeList, RefusedAdditionsLeaveTheList) {
    IndexRangeList l = list("10,34:40");
    // Without merging, an overlap is refused: 35 lies in 34:40, and 10 is already a point. With
    // merging, the same point is accepted and changes nothing.
    EXPECT_FALSE(l.addRange(35, 36, false));
    EXPECT_FALSE(l.addPoint(10, false));
    EXPECT_TRUE(l.addPoint(10, true));
    EXPECT_EQ(text(l), "10,34:40");
    IndexRangeList r = list("5,10:");
    // :20 and 10: overlap and together cover everything, so the point 5 disappears as well.
    EXPECT_TRUE(r.addLeftOpenRange(20, true));
    EXPECT_TRUE(r.isFullOpen());
    IndexRangeList p = list("5,10,44");
    EXPECT_TRUE(p.addRightOpenRange(10, true));
    EXPECT_EQ(text(p), "5,10:");
    IndexRangeList q = list(":10,44");
    EXPECT_TRUE(q.addRightOpenRange(10, true));
    EXPECT_EQ(text(q), ":");
    IndexRangeList one = list("10");
    EXPECT_TRUE(one.addRightOpenRange(11, true));
    EXPECT_EQ(text(one), "10,11:");
    one = list("10");
    EXPECT_TRUE(one.addPoint(10, true));
    EXPECT_EQ(text(one), "10");
    EXPECT_EQ(text(IndexRangeList::range(3, 5)), "3:5");
    EXPECT_EQ(text(IndexRangeList::point(3)), "3");
}

TEST(RangeList, RemoveInRange) {
    // The removed bounds are inclusive: cutting 4 to 9 from 1:5,8:12,14 leaves 1:3 and 10:12. A
    // range that reaches beyond both sides of the cut is not split, so 1:12 stays whole.
    struct Row {
        const char* before;
        int fr, to;
        const char* after;
    } table[] = {
        {"1:5,8:12,14", 0, 20, ""}, {"1:5,8:12,14", 4, 9, "1:3,10:12,14"}, {"5:", 5, 5, "6:"},
        {"1:12", 4, 9, "1:12"},     {"1:40,50:60", 30, 55, "1:29,56:60"},  {":5,8", 0, 10, ":-1"},
        {":5,8", INT_MIN, 6, "8"},  // nothing below INT_MIN: the open end goes whole
        {"3,8:", 7, INT_MAX, "3"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.before);
        IndexRangeList l = list(r.before);
        l.removeInRange(r.fr, r.to);
        EXPECT_EQ(text(l), r.after);
    }
    IndexRangeList l = list("1:5,8");
    // Position 0 is the left end of 1:5, which removeRange does not accept.
    EXPECT_DEATH(l.removeRange(0), failedCheck("!isLeftEnd(i)", "removeRange"));
    EXPECT_DEATH(l.removeInRange(5, 1), failedCheck("(fr<=to)", "pointsInRange_h"));
}

TEST(RangeList, Building) {
    IndexRangeList l;
    // The calls must come in this order: a begin, the ranges and points in ascending order, then
    // an end. The Open variants add the unbounded ends.
    l.initBeginOpen(3);
    l.initAppendRange(8, 9);
    l.initAppendPoint(11);
    l.initEndOpen(15);
    EXPECT_EQ(text(l), ":3,8:9,11,15:");
    // A new begin drops the previous contents, so only the point 2 remains.
    l.initBegin();
    l.initAppendPoint(2);
    l.initEnd();
    EXPECT_EQ(text(l), "2");
}

TEST(RangeList, Queries) {
    const IndexRangeList l = list(":3,8:");
    EXPECT_EQ(l.nOpen(), 2);
    EXPECT_EQ(l.nSegm(), 2);
    EXPECT_EQ(listed(l.listFromTo(0, 10)), "0 3 8 10");
    // A full range has two open ends but is one segment.
    EXPECT_EQ(list(":").nOpen(), 2);
    EXPECT_EQ(list(":").nSegm(), 1);
    EXPECT_EQ(list("").nSegm(), 0);
    const IndexRangeList c = list("1:5,8,10:");
    for (int x : {1, 3, 5, 8, 10, 1000}) EXPECT_TRUE(c.contains(x)) << x;
    for (int x : {0, 6, 9}) EXPECT_FALSE(c.contains(x)) << x;
    EXPECT_TRUE(list(":").contains(-7));
    EXPECT_FALSE(list("").contains(0));
    const IndexRangeList cap = list("1:5,8,10:12");
    // Step 1 counts values: 5 + 1 + 3 = 9. Step 2 starts afresh in each segment: 1, 3, 5, then 8,
    // then 10, 12, which makes 6.
    EXPECT_EQ(cap.capacity(0, 20, 1), 9);
    EXPECT_EQ(cap.capacity(0, 20, 2), 6);
    EXPECT_EQ(list("5:").capacity(10, 20, 1), 11);
    EXPECT_EQ(listed(list("3:20").listFromTo(5, 9)), "");
    const VunBitSet bits = list("1:3,5,10:").bitmask(12);
    // Character i of the mask is bit i: 1 to 3, 5, and 10 up to the last bit, 11.
    EXPECT_EQ(bits, VunBitSet::mask("011101000011"));
    EXPECT_EQ(list("3:20").bitmask(10), VunBitSet::mask("0001111111"));
    EXPECT_EQ(list("-5:20").bitmask(10), VunBitSet(10, 0));
    EXPECT_TRUE(list("1:5").isContainedInSegment(0, 5));
    EXPECT_FALSE(list("1:5").isContainedInSegment(2, 5));
    EXPECT_DEATH(cap.capacity(0, 20, 0),
                 failedCheck("!REAL_ABOUT_EQUAL(double(step),0)", "capacity"));
    // The iterator must be asked notDone before each step; one step past the end is a failed
    // check.
    RangeListIterator<int> it(cap, 0, 20);
    while (it.notDone()) it.nextRange();
    EXPECT_DEATH(it.nextRange(), failedCheck("notDone()", "nextRange"));
}

TEST(RangeList, TextReading) {
    // Numbers must not decrease, and a comma needs a number or range on both sides. A blank
    // separates like a comma, 0x10 is read as hexadecimal and 020 as octal, both 16. Text after an
    // open range is left unread, so 10:x is accepted.
    struct Row {
        const char* text;
        bool ok;
        const char* list;
    } table[] = {
        {"", true, ""},
        {":", true, ":"},
        {"10:", true, "10:"},
        {"10:x", true, "10:"},
        {"1,x", false, nullptr},
        {",1", false, nullptr},
        {"1,", false, nullptr},
        {"1:5:8", false, nullptr},
        {"5,3", false, nullptr},
        {"0x10,020", true, "16,16"},
        {"1 2", true, "1,2"},
        {"1,:5", true, "1:5"},
        {"  1 : 5 , 8", true, "1:5,8"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.text);
        IndexRangeList l;
        EXPECT_EQ(l.initFromString(r.text), r.ok);
        if (r.ok) {
            EXPECT_EQ(text(l), r.list);
        }
    }
    IndexRangeList off;
    // The offset is subtracted on reading and added on writing, so 11:15 is held as 1:5.
    ASSERT_TRUE(off.initFromString("11:15", 10));
    EXPECT_EQ(text(off), "1:5");
    EXPECT_EQ(off.toString(10), VunString("11:15"));
    EXPECT_TRUE(IndexRangeList() == list(""));
    // Equality compares the stored form and not the covered values: a range of one value is not a
    // point.
    EXPECT_FALSE(list("10:10") == list("10"));
}

TEST(RangeList, BinaryForm) {
    OBinStream o;
    ASSERT_TRUE(list("1:5").writeRangeList(&o));
    // A count of 2, the points 1 and 5 in four bytes each, lowest byte first, then a mask of
    // covered gaps. Bit 0 stands for the gap left of the first point and bit 1 for the next one,
    // so 02 covers what lies between 1 and 5.
    EXPECT_EQ(hexBytes(o.data()), "82 01 00 00 00 05 00 00 00 02");
    OBinStream on;
    ASSERT_TRUE(IndexRangeList().writeRangeList(&on));
    EXPECT_EQ(hexBytes(on.data()), "F9 00");
    for (const char* t : {":3,8:9,11,12:14,15:", "", ":", "10:10"}) {
        SCOPED_TRACE(t);
        OBinStream w;
        ASSERT_TRUE(list(t).writeRangeList(&w));
        IndexRangeList back;
        IBinStream in(w.data());
        ASSERT_TRUE(back.readRangeList(&in));
        EXPECT_EQ(back, list(t));
        // The reader must take exactly the written bytes, so that other data can follow in the
        // same stream.
        EXPECT_EQ(in.nofReadBytes(), w.data().length());
    }
    // Starts from a list with contents to show that reading the null form clears it.
    IndexRangeList null = list("3");
    IBinStream in(on.data());
    ASSERT_TRUE(null.readRangeList(&in));
    EXPECT_TRUE(null.isNull());
}

TEST(RangeList, DamagedBinaryFormLeavesTheList) {
    // One point has two gaps, so mask 03 covers both sides of the 5 and 04 names a third gap that
    // does not exist. The cut row is the form of 1:5 without its mask byte.
    struct Row {
        const char* name;
        VunString bytes;
    } table[] = {
        {"huge count", VunString("\x7F\xFF\xFF\xFF"
                                 "abcd",
                                 8)},
        {"points decrease", VunString("\x82\x05\x00\x00\x00\x03\x00\x00\x00\x00", 10)},
        {"neighbouring gaps covered", VunString("\x81\x05\x00\x00\x00\x03", 6)},
        {"bit beyond the gaps", VunString("\x81\x05\x00\x00\x00\x04", 6)},
        {"cut", VunString("\x82\x01\x00\x00\x00\x05\x00\x00\x00", 9)},
        {"empty", VunString("", 0)},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        IndexRangeList l = list("7,9:");
        IBinStream in(r.bytes);
        EXPECT_FALSE(l.readRangeList(&in));
        EXPECT_EQ(text(l), "7,9:");
    }
}
