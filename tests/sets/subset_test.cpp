// Index subsets: the two forms, their rebuilds and the consistency check.
#include "sets/subset.h"

#include "base/vunstring.h"
#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads the members through operator[] in the order the list holds them, without sorting. The
// tests below depend on this to tell call order, such as (33, 1), from the ascending order a
// rebuilt list has.
std::vector<int> listOf(const SubSet& s) {
    std::vector<int> out;
    for (int i = 0; i < s.size(); ++i) out.push_back(s[i]);
    return out;
}

TEST(SubSet, QAppendKeepsCallOrder) {
    const VunBitSet universe(8, 0);
    SubSet s(universe);
    ASSERT_FALSE(s.list().isNull());
    s.qAppend(5);
    s.qAppend(2);
    EXPECT_EQ(listOf(s), (std::vector<int>{5, 2}));
    EXPECT_EQ(s.setSize(), 8);
    EXPECT_EQ(s.bitset().bitWeight(), 2);
    EXPECT_TRUE(s.bitset()[2]);
    EXPECT_TRUE(s.bitset()[5]);
    EXPECT_TRUE(s.isCorrect());
    EXPECT_EQ(universe.bitWeight(), 0);  // the caller's set is not written
}

TEST(SubSet, QAppendOnANullListStartsWithRoomForTwo) {
    // The list starts out null here, so the first append has to create it; the allocated length
    // afterwards is 2 although just one element is stored.
    SubSet s{VunBitSet(4, 0), NumVector<int>()};
    s.qAppend(3);
    NumVector<int> list = s.list();
    EXPECT_EQ(list.dataRef()->alloc_, 2);
    EXPECT_EQ(listOf(s), (std::vector<int>{3}));
}

TEST(SubSet, RebuildsAndComplement) {
    SubSet empty{VunBitSet(5, 0)};
    EXPECT_EQ(empty.size(), 0);
    EXPECT_FALSE(empty.list().isNull());
    EXPECT_TRUE(empty.isCorrect());

    // Both forms start null. Each rebuild has to leave a form that is empty but not null, since
    // the tests tell a null form from one with no elements.
    SubSet none{VunBitSet(), NumVector<int>()};
    none.rebuildBitSet(0);
    EXPECT_FALSE(none.bitset().isNull());
    EXPECT_EQ(none.setSize(), 0);
    EXPECT_TRUE(none.isCorrect());
    none.rebuildList();
    EXPECT_FALSE(none.list().isNull());
    EXPECT_EQ(none.size(), 0);

    // Position 0 is the leftmost character of the mask, so "1001001" selects 0, 3 and 6.
    SubSet s(VunBitSet::mask(VunString("1001001")));
    EXPECT_EQ(listOf(s), (std::vector<int>{0, 3, 6}));
    const SubSet c = s.complement();
    EXPECT_TRUE(c.bitset() == VunBitSet::mask(VunString("0110110")));
    EXPECT_EQ(listOf(c), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_TRUE(c.isCorrect());
    EXPECT_EQ(listOf(s), (std::vector<int>{0, 3, 6}));  // unchanged

    // The list in call order, rebuilt over a larger universe and back.
    SubSet t{VunBitSet(40, 0)};
    t.qAppend(33);
    t.qAppend(1);
    // The copy shares both forms with t. The bit set rebuild must leave the copy at 40 positions,
    // and the list rebuild, which walks the bits upwards, must leave the copy's list in call
    // order.
    SubSet shared = t;
    t.rebuildBitSet(64);
    EXPECT_EQ(t.setSize(), 64);
    EXPECT_EQ(shared.setSize(), 40);  // the copy keeps its own bit set
    t.rebuildList();
    EXPECT_EQ(listOf(t), (std::vector<int>{1, 33}));
    EXPECT_EQ(listOf(shared), (std::vector<int>{33, 1}));
}

TEST(SubSetDeathTest, TwoFormsMustAgree) {
    struct Case {
        const char* mask;
        std::vector<int> list;
        bool correct;
    };
    // Order does not matter, so (2, 1) agrees with 0110. A missing element, a repeated one, and a
    // position outside the mask, such as 4 or -1 for four bits, each break the agreement.
    const Case cases[] = {
        {"", {}, true},          {"000", {}, true},           {"010", {}, false},
        {"0110", {2, 1}, true},  {"0110", {1}, false},        {"0110", {1, 2, 1}, false},
        {"0110", {1, 4}, false}, {"0110", {-1, 1, 2}, false}, {"", {0}, false},
    };
    // The check sits in the constructor, so for the incorrect cases building the object is already
    // what must die.
    for (const Case& c : cases) {
        const VunBitSet bits = VunBitSet::mask(VunString(c.mask));
        NumVector<int> list;
        for (int e : c.list) list.append(e);
        if (c.correct)
            EXPECT_TRUE(SubSet(bits, list).isCorrect()) << c.mask;
        else
            EXPECT_DEATH(SubSet(bits, list), failedCheck("isCorrect()", "SubSet")) << c.mask;
    }
}

TEST(SubSetDeathTest, FailedChecks) {
    SubSet s{VunBitSet(8, 0)};
    s.qAppend(5);
    // Each death statement runs in a child process, so s still holds just element 5 for the checks
    // that follow.
    EXPECT_DEATH(s.qAppend(5), failedCheck("!bits_[el]", "qAppend"));
    // The universe is 0 to 7. A position outside it fails in the bit access that qAppend makes, so
    // the message names `at`.
    EXPECT_DEATH(s.qAppend(8), failedCheck("isGoodPos(pos)", "at"));
    EXPECT_DEATH(s.qAppend(-1), failedCheck("isGoodPos(pos)", "at"));
    // Element 5 in the list has no place in a universe of 3, so setting its bit fails.
    EXPECT_DEATH(s.rebuildBitSet(3), failedCheck("isGoodPos(index)", "qSetBit"));
    SubSet nullBits{VunBitSet(), NumVector<int>()};
    EXPECT_DEATH(nullBits.rebuildBitSet(-1), failedCheck("n>=0", "rebuildBitSet"));
    EXPECT_DEATH(s.rebuildBitSet(-1), failedCheck("n>=0", "rebuildBitSet"));
}

TEST(SubSetDeathTest, RepeatedListRebuiltFails) {
    // qAppend does not unshare, so two copies sharing one list can each
    // append position 1 once; the shared list then reads (1, 1).
    SubSet a{VunBitSet(3, 0)};
    SubSet b = a;
    b.rebuildBitSet(3);  // b takes its own bit set, the list stays shared
    a.qAppend(1);
    b.qAppend(1);
    EXPECT_EQ(listOf(a), (std::vector<int>{1, 1}));
    EXPECT_FALSE(a.isCorrect());
    // Setting bit 1 twice still leaves one bit for two list entries, so the rebuild cannot make
    // the forms agree.
    EXPECT_DEATH(a.rebuildBitSet(3), failedCheck("isCorrect()", "rebuildBitSet"));
}

}  // namespace
