// The bit set core: sharing, algebra, ranges, search, insertion and removal.
// Bit strings are written bit 0 first.
#include "base/vunbitset.h"

#include "containers/ugvector.h"
#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns a string into a set of the same length, character i giving bit i. Anything but '1' leaves
// the bit at 0.
VunBitSet bits(const std::string& text) {
    VunBitSet b(int(text.size()), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '1') b.qSetBit(int(i));
    }
    return b;
}

// The inverse of bits(). A null set and a set of size 0 both give "", so tests that care about the
// difference ask isNull().
std::string str(const VunBitSet& b) {
    std::string s;
    for (int i = 0; i < b.size(); ++i) s += b.at(i) ? '1' : '0';
    return s;
}

TEST(VunBitSet, NullAndEmptyDiffer) {
    // Both have size 0, yet they compare as unequal: a null set has no data at all.
    EXPECT_NE(VunBitSet(), VunBitSet(0));
    EXPECT_EQ(VunBitSet(), VunBitSet());
    EXPECT_EQ(VunBitSet(0), VunBitSet(0));
    EXPECT_TRUE(VunBitSet().isNull());
    EXPECT_EQ(VunBitSet().size(), 0);
}

TEST(VunBitSet, CapacityAndGrowth) {
    EXPECT_EQ(VunBitSet(33, 0).allocated(), 2);
    EXPECT_EQ(VunBitSet(32, 0).allocated(), 1);
    VunBitSet b(32, 1);
    b.resizeDataSafe(33, true);  // needs 2 cells: max(2, 1 + 0 + 1) = 2
    EXPECT_EQ(b.allocated(), 2);
    b.resizeDataSafe(100, false);  // needs 4: max(4, 2 + 1 + 1)
    EXPECT_EQ(b.allocated(), 4);
    // Bits 0 to 32 are ones, 32 from the constructor and one from the first growth. The second
    // growth filled with zeros from bit 33 on.
    EXPECT_EQ(b.findUnsetBit(), 33);
    EXPECT_TRUE(b.isCorrect());
    VunBitSet copy(b);
    copy.setAll(false);
    EXPECT_EQ(copy.allocated(), 4);
    EXPECT_TRUE(b.at(0));
}

// Copies may share their data, so a write to either side must leave the other as it was. Both
// directions are tried: a is changed after b was copied from it, then c is changed after being
// copied from a.
TEST(VunBitSet, CopyKeepsItsBitsAfterAWrite) {
    VunBitSet a = bits("1010");
    VunBitSet b(a);
    a.swap(0, 1);
    EXPECT_EQ(str(a), "0110");
    EXPECT_EQ(str(b), "1010");
    VunBitSet c(a);
    c.invert();
    EXPECT_EQ(str(a), "0110");
    EXPECT_EQ(str(c), "1001");
    EXPECT_EQ(c.allocated(), 1);  // the copy has capacity ceil(size / 32)
}

// removed() keeps the bits where the mask is 0 and filtered() those where it is 1: from "110110",
// positions 1, 3, 5 give "110" and positions 0, 2, 4 give "101". insertedAt() goes the other way,
// putting the given value at the mask's ones and the source bits, in order, at its zeros.
TEST(VunBitSet, RemovedInsertedAtFiltered) {
    const VunBitSet mask = bits("101010");
    EXPECT_EQ(str(bits("110110").removed(mask)), "110");
    EXPECT_EQ(str(bits("110").insertedAt(mask, true)), "111110");
    EXPECT_EQ(str(bits("110").insertedAt(mask, false)), "010100");
    EXPECT_EQ(str(bits("110110").filtered(mask)), "101");
}

TEST(VunBitSet, Algebra) {
    const VunBitSet a = bits("110110");
    const VunBitSet b = bits("011000");
    EXPECT_EQ(str(a & b), "010000");
    EXPECT_EQ(str(a | b), "111110");
    EXPECT_EQ(str(a ^ b), "101110");
    // The difference clears in a the bits that b has: the two share only bit 1, so "110110"
    // becomes "100110".
    EXPECT_EQ(str(a - b), "100110");
    EXPECT_EQ(str(a), "110110");
    // With operands of different size the result takes the size of the left one, here 33. The
    // compound operator |= is stricter and fails a check unless the sizes match.
    EXPECT_EQ((VunBitSet(33, 1) ^ VunBitSet(40, 0)).size(), 33);
    EXPECT_TRUE((VunBitSet(33, 1) ^ VunBitSet(40, 0)).isCorrect());
}

TEST(VunBitSet, RemoveRanges) {
    const std::string forty = "1010110011110000101010101111000010011001";
    struct Row {
        int fr, n;
        const char* expected;
    };
    // For {6, 32} the first 6 bits and the last 2 remain, "101011" and "01". The rows cover a
    // removal longer than the tail behind it, the entire set, the last bit and an empty range.
    const Row rows[] = {
        {6, 32, "10101101"},
        {6, 30, "1010111001"},
        {6, 2, "10101111110000101010101111000010011001"},
        {0, 40, ""},
        {39, 1, "101011001111000010101010111100001001100"},
        {0, 0, "1010110011110000101010101111000010011001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fr << ", " << row.n);
        VunBitSet b = bits(forty);
        b.remove(row.fr, row.n);
        EXPECT_EQ(str(b), row.expected);
        EXPECT_TRUE(b.isCorrect());
        // Removing bits does not give memory back: both cells stay allocated even when nothing is
        // left.
        EXPECT_EQ(b.allocated(), 2);
    }
    VunBitSet one = bits("1");
    one.remove(0, 1);
    EXPECT_FALSE(one.isNull());
    EXPECT_EQ(one.size(), 0);
}

// The same removal is done on a plain string and the results are compared. Starts and lengths lie
// on and around multiples of the 32-bit cell, where shifting across cells changes its course. The
// largest range ends at 250, within the 300 bits.
TEST(VunBitSet, RemoveMatchesBitByBitOnLongSets) {
    VunBitSet big(300, 0);
    std::string text;
    for (int i = 0; i < 300; ++i) {
        const bool bit = (i * 7 + i / 5) % 3 == 0;
        text += bit ? '1' : '0';
        if (bit) big.qSetBit(i);
    }
    for (int fr : {0, 5, 31, 32, 33, 100}) {
        for (int n : {1, 31, 32, 33, 64, 65, 150}) {
            SCOPED_TRACE(testing::Message() << fr << ", " << n);
            VunBitSet b(big);
            b.remove(fr, n);
            EXPECT_EQ(str(b), text.substr(0, fr) + text.substr(fr + n));
            EXPECT_TRUE(b.isCorrect());
        }
    }
}

// A removal once left the bits of the cells past the new size in place: a
// later insertion that grew the set again failed the set's own
// consistency check, and a growth within those cells found old bits.
TEST(VunBitSet, RemoveThenGrowFindsNoDroppedBits) {
    // Every bit is one, so a dropped bit that stayed in memory would raise the weight above 300 -
    // n after the growth.
    VunBitSet big(300, 1);
    for (int fr : {0, 5, 31, 32, 100}) {
        for (int n : {1, 31, 32, 33, 64, 65, 150}) {
            SCOPED_TRACE(testing::Message() << fr << ", " << n);
            // Grown by a part of a cell, into cells the removal emptied
            // (the set itself: a copy takes only the cells in use).
            for (int more : {5, 40}) {
                SCOPED_TRACE(more);
                VunBitSet shifted(big);
                shifted.remove(fr, n);
                // Puts zeros in front, which moves the remaining bits up into cells the removal
                // had emptied. The resize further down reaches the same cells without moving
                // anything.
                shifted.insertAt(0, false, more);
                EXPECT_TRUE(shifted.isCorrect());
                EXPECT_EQ(shifted.bitWeight(), 300 - n);
                VunBitSet grown(big);
                grown.remove(fr, n);
                grown.resizeDataSafe(300 - n + more, false);
                EXPECT_TRUE(grown.isCorrect());
                EXPECT_EQ(grown.bitWeight(), 300 - n);
            }
        }
    }
}

TEST(VunBitSet, ResizeDataSafe) {
    VunBitSet b;
    // Growing works from a null set too, and the new bits take the given value.
    b.resizeDataSafe(12, true);
    EXPECT_EQ(str(b), "111111111111");
    b.resizeDataSafe(4, false);
    EXPECT_EQ(str(b), "1111");
    EXPECT_TRUE(b.isCorrect());
}

// Shrinking to a whole number of cells once left the dropped bits in the
// next cell, and growing again failed the set's own consistency check.
TEST(VunBitSet, ShrinkToWholeCellsThenGrow) {
    // Both sizes end on a cell boundary, so no partly used cell is left to be masked. For n = 32
    // the 8 dropped ones lie in the second cell, and bits 32 to 36 must read as 0 after the
    // growth.
    for (int n : {0, 32}) {
        SCOPED_TRACE(n);
        VunBitSet b(40, 1);
        b.resizeDataSafe(n, false);
        b.resizeDataSafe(n + 5, false);
        EXPECT_TRUE(b.isCorrect());
        for (int i = n; i < n + 5; ++i) EXPECT_FALSE(b.at(i)) << i;
    }
}

TEST(VunBitSet, SetFromToAcrossCellBoundaries) {
    // The range 3 to 40 includes both ends and crosses from the first cell into the second. With
    // 48 and 56 bits the set ends in that second cell; with 120 whole cells follow that must stay
    // unchanged.
    for (int size : {48, 56, 120}) {
        SCOPED_TRACE(size);
        VunBitSet b(size, 1);
        b.qSetFromTo(false, 3, 40);
        for (int i = 0; i < size; ++i) EXPECT_EQ(b.at(i), i < 3 || i > 40) << i;
        b.qSetFromTo(true, 0, size - 1);
        EXPECT_TRUE(b.isFullSet());
        b.qSetFromTo(false, 31, 40);
        EXPECT_EQ(b.findUnsetBit(), 31);
        // The argument counts matches, starting at 1. Bits 31 to 40 are ten unset bits, so the
        // tenth is 40 and an eleventh does not exist.
        EXPECT_EQ(b.findUnsetBit(10), 40);
        EXPECT_EQ(b.findUnsetBit(11), -1);
    }
}

TEST(VunBitSet, Search) {
    // The third set bit of "0110111" is at 4, after those at 1 and 2. There are five in total, so
    // asking for the sixth gives -1.
    EXPECT_EQ(bits("0110111").findSetBit(3), 4);
    EXPECT_EQ(bits("0110111").findSetBit(6), -1);
    EXPECT_EQ(bits("0110111").findUnsetBit(2), 3);
    const VunBitSet b = bits("0100000000000000000000000000000000001");
    // The search begins after the given position, so -1 starts it at bit 0. When nothing is left
    // the position goes back to -1, ready for a new pass.
    int pos = -1;
    EXPECT_TRUE(b.nextSetBit(&pos));
    EXPECT_EQ(pos, 1);
    EXPECT_TRUE(b.nextSetBit(&pos));
    EXPECT_EQ(pos, 36);
    EXPECT_FALSE(b.nextSetBit(&pos));
    EXPECT_EQ(pos, -1);
    const VunBitSet full(33, 1);
    pos = -1;
    // The second cell uses a single bit. The unused rest of it must not be reported as unset bits.
    EXPECT_FALSE(full.nextUnsetBit(&pos));
    EXPECT_EQ(pos, -1);
}

TEST(VunBitSet, Counting) {
    const VunBitSet b = bits("1101000000000000000000000000000011");
    EXPECT_EQ(b.bitWeight(), 5);
    // Counts in two raw cells from bit 1 to bit 32, both included: bits 1, 3 and 32. Bits 0 and 33
    // lie just outside.
    EXPECT_EQ(VunBitSet::BitWeightFromTo(2, b.getData(), 1, 32), 3);
    const double w[] = {1, 2, 3, 4};
    // Adds up the weights at the set positions 0, 2 and 3: 1 + 3 + 4 = 8.
    EXPECT_DOUBLE_EQ(bits("1011").weight(4, w), 8.0);
    EXPECT_DOUBLE_EQ(VunBitSet(0).weight(0, w), 0.0);
}

TEST(VunBitSet, ComparisonsAndSetPredicates) {
    // A bit with a higher index weighs more, so "01" is greater than "10" although it would sort
    // first as text.
    EXPECT_EQ(bits("01").compareTo(bits("10")), 1);
    EXPECT_EQ(bits("10").compareTo(bits("01")), -1);
    EXPECT_EQ(bits("101").compareTo(bits("10")), 1);
    EXPECT_EQ(VunBitSet().compareTo(VunBitSet()), 0);
    EXPECT_TRUE(bits("1101").isSuperSetOf(bits("0101")));
    EXPECT_FALSE(bits("0101").isSuperSetOf(bits("1101")));
    // A set without bits is empty and full at once, since no bit is there to contradict either.
    EXPECT_TRUE(VunBitSet().isEmptySet());
    EXPECT_TRUE(VunBitSet().isFullSet());
    EXPECT_TRUE(VunBitSet(0).isFullSet());
    EXPECT_FALSE(bits("10").isFullSet());
}

TEST(VunBitSet, InsertionAndShift) {
    VunBitSet b = bits("101");
    // Shifting at the position equal to the size appends a bit, here a 0.
    b.qShr(b.size(), 0);
    EXPECT_EQ(str(b), "1010");
    b.insertAt(1, true, 0);
    EXPECT_EQ(str(b), "1010");
    b.insertAt(1, true, 2);
    EXPECT_EQ(str(b), "111010");
    b.insertAt(0, bits("00"));
    EXPECT_EQ(str(b), "00111010");
    // Position 8 is the end of the set. The highest of the three bits goes in first, so 0b110
    // appears as "110" in a string that shows bit 0 first.
    b.insertBitsAt(8, 0b110, 3);
    EXPECT_EQ(str(b), "00111010110");
    VunBitSet self = bits("10");
    // Source and target are the same object, so the inserted bits must be those from before the
    // change: "1", then "10", then "0".
    self.insertAt(1, self);
    EXPECT_EQ(str(self), "1100");
    // Only four bits exist from position 2 on; the requested length of 6 is filled up with zeros.
    EXPECT_EQ(str(bits("110101").mid(2, 6)), "010100");
}

TEST(VunBitSet, SmallIntegersBytesAndNibbles) {
    VunBitSet b(40, 0);
    // The lowest bit of the number goes to bit 4 and the highest to bit 15. Byte 0 therefore holds
    // four zeros and the nibble C, read as 0xC0, and nibble 2 is B.
    b.setIntAt(4, 0xABCu, 12);
    EXPECT_EQ(b.mid_int32(4, 12), 0xABCu);
    EXPECT_EQ(b.byteAt(0), 0xC0);
    EXPECT_EQ(b.hexAt(2), 0xB);
    b.qSetByteAt(4, 0x81);
    EXPECT_TRUE(b.at(32));
    EXPECT_TRUE(b.at(39));
    // Bits 36 to 39 are the upper nibble of 0x81. The 28 positions past the end of the set count
    // as 0.
    EXPECT_EQ(b.mid_int32(36, 32), 0x8u);
    EXPECT_EQ(VunBitSet::rev_bits(0b0011, 4), 0b1100u);
    // With true the highest mask bit becomes bit 0; taking the lowest first would give "1100".
    EXPECT_EQ(str(VunBitSet::fromMask(0b0011, 4, true)), "0011");
    EXPECT_EQ(VunBitSet::fromMask(-1, -1, false).size(), 32);
}

TEST(VunBitSet, Increase) {
    VunBitSet b = bits("110");
    // The set is treated as a number with bit 0 lowest: "110" is 3, and 3 + 1 = 4 is "001". Adding
    // 4 more gives 8, which needs a fourth bit, so the call returns false but must leave the set
    // consistent.
    EXPECT_TRUE(b.increase(1));
    EXPECT_EQ(str(b), "001");
    EXPECT_FALSE(b.increase(4));
    EXPECT_TRUE(b.isCorrect());
    EXPECT_FALSE(VunBitSet().increase(1));
    EXPECT_FALSE(VunBitSet(0).increase(1));
}

TEST(VunBitSet, RandomSetsAndSetsFromPositions) {
    EXPECT_EQ(VunBitSet::bernoulli(100, 0).findSetBit(), -1);
    EXPECT_EQ(VunBitSet::bernoulli(100, 1).findUnsetBit(), -1);
    // A random result, so the test asks only that both values occur. With 10000 bits at even odds
    // the chance of getting just one value is negligible.
    const VunBitSet half = VunBitSet::bernoulli(10000, 0.5);
    EXPECT_NE(half.findSetBit(), -1);
    EXPECT_NE(half.findUnsetBit(), -1);
    const GVector<int> positions = GVector<int>::make(0, 3, 4);
    EXPECT_EQ(str(VunBitSet(positions, 6)), "100110");
    VunBitSet b = bits("111111");
    const VunBitSet other(b);
    // Returns 3 for the three positions given. The set still shares its data with other, which
    // must keep its six ones.
    EXPECT_EQ(b.setBits(positions, false), 3);
    EXPECT_EQ(str(b), "011001");
    EXPECT_EQ(str(other), "111111");
}

TEST(VunBitSetDeathTest, FailedPreconditions) {
    // EXPECT_DEATH runs its statement in a child process, so none of the calls changes this set
    // for the lines below. It has 4 bits, which makes 4 the first bad position and leaves a single
    // byte and a single nibble.
    VunBitSet b = bits("1010");
    EXPECT_DEATH(b.at(4), failedCheck("isGoodPos(pos)", "at"));
    EXPECT_DEATH(VunBitSet(3, 2), failedCheck("fillc==0 || fillc==1", "VunBitSet"));
    EXPECT_DEATH(b.remove(3, 2), failedCheck("fr>=0 && fr+n<=size()", "remove"));
    // The sum 0 + -1 would pass the upper bound, so a negative count needs a check of its own.
    EXPECT_DEATH(b.remove(0, -1), failedCheck("n>= 0", "remove"));
    EXPECT_DEATH(b |= bits("10"), failedCheck("hasSameSize(b)", "operator|="));
    EXPECT_DEATH(b.qSetFromTo(true, 2, 1), failedCheck("fr<=to", "qSetFromTo"));
    EXPECT_DEATH(b.qSetFromTo(true, 1, 4),
                 failedCheck("isGoodPos(fr) && isGoodPos(to)", "qSetFromTo"));
    EXPECT_DEATH(b.swap(0, 4), failedCheck("n1 < D_SIZE && n2 < D_SIZE", "swap"));
    EXPECT_DEATH(b.byteAt(1), failedCheck("data_ && iby>=0 && iby<byteSize()", "byteAt"));
    EXPECT_DEATH(b.hexAt(1), failedCheck("data_ && i>=0 && i<hexSize()", "hexAt"));
    EXPECT_DEATH(b.mid_int32(0, 33), failedCheck("len<=32", "mid_int32"));
    EXPECT_DEATH(b.insertAt(0, true, -1), failedCheck("times>=0", "insertAt"));
    EXPECT_DEATH(b.weight(3, nullptr), failedCheck("nw == D_SIZE", "weight"));
    EXPECT_DEATH(b.nextSetBit(nullptr), failedCheck("pPos", "nextSetBit"));
    EXPECT_DEATH(b.isSuperSetOf(bits("1")), failedCheck("b.size() == size()", "isSuperSetOf"));
    EXPECT_DEATH(b.qCreate_h(3), failedCheck("!data_", "qCreate_h"));
    EXPECT_DEATH(VunBitSet().refData(), failedCheck("(data_)", "refData"));
    EXPECT_DEATH(VunBitSet(-1), failedCheck("n>=0", "make"));
    EXPECT_DEATH(VunBitSet::bernoulli(-1, 0.5), failedCheck("isGoodSize(n)", "bernoulli"));
    EXPECT_DEATH(VunBitSet::bernoulli(3, 1.5),
                 failedCheck("probYes>=0. && probYes<=1.", "bernoulli"));
    // Position 6 is one past the last bit of a set of size 6. The failure comes from setting the
    // bit, not from the constructor itself.
    EXPECT_DEATH(VunBitSet(GVector<int>::make(0, 6), 6),
                 failedCheck("isGoodPos(index)", "qSetBit"));
    // One cell covers bits 0 to 31, and the end is included, so 32 is already outside.
    EXPECT_DEATH(VunBitSet::BitWeightFromTo(1, b.getData(), 0, 32),
                 failedCheck("fr >= 0 && to >= fr && to < sz*BITS_IN_CELL", "BitWeightFromTo"));
}

}  // namespace
