// The suite's tests of the containers: permutation stepping, subsets and
// splits, the ordered map, the bit set, vector insertion and the range list.
// Included once, by the suite's source.
#pragma once

#include "Test/unittests.h"
#include "base/ubinstream.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/rangelist.h"
#include "containers/uvector.h"
#include "containers/vunmap.h"
#include "sets/mapping.h"
#include "sets/setsplit.h"
#include "sets/subset.h"

bool TestMapping() {
    NumVector<int> perm = NumVector<int>::arProgression(0, 4, 1);
    int calls = 0;
    bool more = true;
    // nextPerm steps perm in place and returns false on the call that has no further order to
    // give; that call is counted too. Four elements have 4! = 24 orders, so 23 calls return true
    // and the 24th false.
    while (more) {
        more = Mapping::nextPerm(perm);
        ++calls;
    }
    UT_CHECK(calls == 24);

    const SubSet subset(VunBitSet::mask("1001001"));
    UT_CHECK(subset.complement().bitset() == VunBitSet::mask("0110110"));

    const SetSplit split(100);
    UT_CHECK(split.setSize() == 100 && split.size() == 1);
    return true;
}

bool TestVunMap() {
    VunMap<double, char> reals;
    // The keys go in unsorted. findGeq gives the smallest key not below its argument: among 0.11,
    // 0.32, 0.6, 0.77 and 0.89, the argument 0.4 finds 0.6, an exact match finds itself, and 1.0
    // finds end(). The keys are stored and not computed, so comparing doubles with == is exact
    // here.
    for (const double key : {0.89, 0.6, 0.11, 0.32, 0.77}) reals.insert(key, char(1));
    UT_CHECK(reals.findGeq(0.4).key() == 0.6);
    UT_CHECK(reals.findGeq(0.8).key() == 0.89);
    UT_CHECK(reals.findGeq(0.1).key() == 0.11);
    UT_CHECK(reals.findGeq(0.32).key() == 0.32);
    UT_CHECK(reals.findGeq(0.89).key() == 0.89);
    UT_CHECK(reals.findGeq(1.0) == reals.end());

    VunMap<int, VunString> texts;
    texts.insert(5, "aaa");
    UT_CHECK(!texts.isNull());
    texts.insert(6, "abc");
    texts.insert(7, "nnn");
    UT_CHECK(texts.size() == 3);
    UT_CHECK(texts.contains(5));
    UT_CHECK(texts.contains(6));
    UT_CHECK(texts.contains(7));
    UT_CHECK(!texts.contains(8));
    UT_CHECK(texts.value(6) == "abc");
    UT_CHECK(texts.value(6, "xxx") == "abc");
    UT_CHECK(texts.value(8, "xxx") == "xxx");
    texts.clear();
    UT_CHECK(texts.isEmpty());
    UT_CHECK(!texts.contains(5));
    UT_CHECK(!texts.contains(6));
    return true;
}

namespace {

// Character k of a mask is bit k, while a hex text puts the lowest four bits in its last digit. So
// 110111001000 is 13B: 1101 read from bit 0 is B, 1100 is 3 and 1000 is 1.
VunBitSet bitMask(const char* m) { return VunBitSet::mask(m); }
VunBitSet bitHex(const char* h) { return VunBitSet::hex(h); }

// `b` after removing `n` bits at `fr`.
VunBitSet bitsRemoved(VunBitSet b, int fr, int n) {
    b.remove(fr, n);
    return b;
}

}  // namespace

bool TestVunBitSet() {
    const VunBitSet many = VunBitSet::bernoulli(10000, 0.5);
    UT_CHECK(many.size() == 10000);
    UT_CHECK(many.findSetBit() >= 0 && many.findUnsetBit() >= 0);
    UT_CHECK(VunBitSet::bernoulli(100, 0).findSetBit() == -1);
    UT_CHECK(VunBitSet::bernoulli(100, 1).findUnsetBit() == -1);

    const VunBitSet bs = VunBitSet::bernoulli(1000, 0.5);
    OBinStream out;
    UT_CHECK(bs.writeDataAsBytes(&out));
    const VunString bytes = out.data();
    IBinStream in(bytes);
    // The size is set beforehand, since readDataAsBytes is told no bit count.
    VunBitSet bs1(1000, 0);
    UT_CHECK(bs1.readDataAsBytes(&in));
    UT_CHECK(bs == bs1);

    UT_CHECK(bitMask("110111001000") == bitHex("13B"));
    UT_CHECK(bitHex("1aef5cb68") == bitHex("1AEF5CB68"));
    UT_CHECK(bitHex("1aef5cb68").size() == 36);
    UT_CHECK(bitHex("1aef5cb6").allocated() == 1);
    UT_CHECK(bitHex("1aef5cb68").allocated() == 2);
    // The mask marks bits 0, 2 and 4. removed() drops them and closes up bits 1, 3 and 5 to 110;
    // insertedAt() goes the other way, filling the marked places with the given value.
    UT_CHECK(bitMask("110110").removed(bitMask("101010")) == bitMask("110"));
    UT_CHECK(bitMask("110").insertedAt(bitMask("101010"), true) == bitMask("111110"));
    UT_CHECK(bitMask("110").insertedAt(bitMask("101010"), false) == bitMask("010100"));

    bs1 = VunBitSet();
    bs1.setAll(false);
    UT_CHECK(bs1.isNull());
    bs1.resizeDataSafe(12, true);
    UT_CHECK(bs1 == bitHex("FFF"));
    UT_CHECK(bs1.size() == 12);
    bs1.resizeDataSafe(4, false);
    UT_CHECK(bs1.size() == 4);
    UT_CHECK(bs1 == bitHex("F"));
    bs1 = VunBitSet();
    for (int k = 0; k < 4; ++k) {
        bs1.resizeDataSafe(bs1.size() + 1, false);
        bs1.qSetBit(bs1.size() - 1);
    }
    UT_CHECK(bs1 == bitHex("F"));

    VunBitSet bs2;
    UT_CHECK(bs2.fromString(bs1.toString("", "")));
    UT_CHECK(bs2 == bs1);
    UT_CHECK((bitMask("110110") & bitMask("011000")) == bitMask("010000"));
    UT_CHECK((bitMask("110110") | bitMask("011000")) == bitMask("111110"));
    UT_CHECK((bitMask("110110") ^ bitMask("011000")) == bitMask("101110"));
    UT_CHECK((bitMask("110110") - bitMask("011000")) == bitMask("100110"));

    // Forty bits. Removing 32 from bit 6 keeps bits 0 to 5 and 38 to 39, which are 101011 and 01;
    // the lengths 32, 30 and 2 start at the same place.
    const VunBitSet m40 = bitMask("1010110011110000101010101111000010011001");
    UT_CHECK(bitsRemoved(m40, 6, 32) == bitMask("10101101"));
    // Hex digits count from the right: bit 8 starts the third digit from the end, and 32 bits are
    // the eight digits written on their own line.
    UT_CHECK(bitsRemoved(bitHex("AEF801AB01234"
                                "5678ABAB"
                                "EE"),
                         8, 32) == bitHex("AEF801AB01234EE"));
    UT_CHECK(bitsRemoved(m40, 6, 30) == bitMask("1010111001"));
    UT_CHECK(bitsRemoved(bitHex("696F9F90F0F0F0F069"), 8, 4) == bitHex("696F9F90F0F0F0F69"));
    UT_CHECK(bitsRemoved(m40, 6, 2) == bitMask("10101111110000101010101111000010011001"));
    UT_CHECK(bitsRemoved(bitMask("1"), 0, 0) == bitMask("1"));
    UT_CHECK(bitsRemoved(bitMask("1"), 0, 1) == bitMask(""));

    bs1 = bitMask("110111101000");
    // Both ends belong to the range: 2 to 2 sets one bit, and 3 to 5 clears three.
    bs1.qSetFromTo(true, 2, 2);
    UT_CHECK(bs1 == bitMask("111111101000"));
    bs1 = bitMask("110111101000");
    bs1.qSetFromTo(false, 3, 5);
    UT_CHECK(bs1 == bitMask("110000101000"));
    // Bits 3 to 40 of 48. The last digit F keeps its three low bits and becomes 7; bit 40 is the
    // lowest of the top byte, so 07 becomes 06. The longer cases below, of 64 and 128 bits, end at
    // the same bit of the top byte, 56 and 120.
    bs1 = bitHex("07C5AAAA37DF");
    bs1.qSetFromTo(false, 3, 40);
    UT_CHECK(bs1 == bitHex("060000000007"));
    bs1 = bitHex("06C5AAAA37D0");
    bs1.qSetFromTo(true, 3, 40);
    UT_CHECK(bs1 == bitHex("07FFFFFFFFF8"));
    bs1 = bitHex("07C5AAABBBBA37DF");
    bs1.qSetFromTo(false, 3, 56);
    UT_CHECK(bs1 == bitHex("0600000000000007"));
    bs1 = bitHex("06C5AAAABBBB37D0");
    bs1.qSetFromTo(true, 3, 56);
    UT_CHECK(bs1 == bitHex("07FFFFFFFFFFFFF8"));
    bs1 = bitHex("07C5AAAABBBB111122223333444437DF");
    bs1.qSetFromTo(false, 3, 120);
    UT_CHECK(bs1 == bitHex("06000000000000000000000000000007"));
    bs1 = bitHex("06C5AAAABBBB111122223333444437D0");
    bs1.qSetFromTo(true, 3, 120);
    UT_CHECK(bs1 == bitHex("07FFFFFFFFFFFFFFFFFFFFFFFFFFFFF8"));
    return true;
}

bool TestVector() {
    NumVector<int> v(1, 1);
    // append takes the value first and then the count, the reverse of the constructor: 1 becomes 1
    // 4 4. insertAt then puts three zeros at index 2, giving 1 4 0 0 0 4.
    v.append(4, 2);
    v.insertAt(2, 0, 3);
    UT_CHECK(v.compareTo(TIVector::makeFromString("1 4 0 0 0 4")) == 0);
    return true;
}

namespace {

using IndexRangeList = RangeList<int>;
using TIndexVector = NumVector<int>;

// The (first, last) pairs of `ls` within [fr, to] equal the numbers of `expected`.
bool listsFromTo(const IndexRangeList& ls, int fr, int to, const char* expected) {
    return ls.listFromTo(fr, to).compareTo(TIndexVector::makeFromString(expected)) == 0;
}

// `ls` holds what the text `expected` describes.
bool holds(const IndexRangeList& ls, const char* expected) {
    return ls == IndexRangeList::fromString(expected);
}

}  // namespace

bool TestRangeList() {
    IndexRangeList ls = IndexRangeList::fromString(":3,8:9,11,12:14,15:");
    UT_CHECK(ls.isLeftOpen());
    UT_CHECK(ls.isRightOpen());
    // Stored ranges are cut to the window: 12:14 comes out as 12 13 and the open :3 as 3 3.
    // Neighbours such as 11 and 12:14 stay apart.
    UT_CHECK(listsFromTo(ls, 3, 13, "3 3 8 9 11 11 12 13"));
    UT_CHECK(listsFromTo(ls, 14, 16, "14 14 15 16"));
    UT_CHECK(listsFromTo(ls, 1, 1, ""));

    ls = IndexRangeList::fromString("3, 8:9, 11");
    UT_CHECK(!ls.isOpen());
    UT_CHECK(ls.nOpen() == 0);
    UT_CHECK(ls.nSegm() == 3);
    UT_CHECK(listsFromTo(ls, 3, 13, "3 3 8 9 11 11"));
    UT_CHECK(listsFromTo(ls, 14, 16, ""));

    ls = IndexRangeList::fromString("4,9,34,56:60,61:66");
    // With false as the last argument these additions go past the stored ranges or into an empty
    // list, and must return true.
    UT_CHECK(ls.addRange(140, 143, false));
    UT_CHECK(holds(ls, "4,9,34,56:60,61:66,140:143"));
    ls.clear();
    UT_CHECK(ls.addPoint(10, false));
    UT_CHECK(holds(ls, "10"));
    ls.clear();
    UT_CHECK(ls.addRange(10, 10, false));
    UT_CHECK(holds(ls, "10:10"));
    ls.clear();
    UT_CHECK(ls.addRange(10, 11, false));
    UT_CHECK(holds(ls, "10:11"));
    ls.clear();
    UT_CHECK(ls.addLeftOpenRange(10, false));
    UT_CHECK(holds(ls, ":10"));
    ls.clear();
    UT_CHECK(ls.addRightOpenRange(11, false));
    UT_CHECK(holds(ls, "11:"));
    ls.clear();
    UT_CHECK(ls.addFullOpenRange(false));
    UT_CHECK(holds(ls, ":"));

    const IndexRangeList l1 = IndexRangeList::fromString("10,34:40,44,61:66");
    // Each case starts again from l1, since an addition changes ls in place.
    ls = l1;
    (void)ls.addPoint(64, true);
    UT_CHECK(holds(ls, "10,34:40,44,61:66"));
    ls = l1;
    (void)ls.addRange(54, 62, true);
    UT_CHECK(holds(ls, "10,34:40,44,54:66"));
    ls = l1;
    (void)ls.addRange(54, 60, true);
    // 54:60 ends right next to 61:66 without sharing a number, so the two stay separate; 54:62
    // above shares 61 and 62 and merges.
    UT_CHECK(holds(ls, "10,34:40,44,54:60,61:66"));
    ls = l1;
    (void)ls.addRange(43, 45, true);
    UT_CHECK(holds(ls, "10,34:40,43:45,61:66"));
    ls = l1;
    (void)ls.addRange(20, 45, true);
    UT_CHECK(holds(ls, "10,20:45,61:66"));
    ls = l1;
    (void)ls.addRightOpenRange(20, true);
    UT_CHECK(holds(ls, "10,20:"));
    ls = l1;
    (void)ls.addRightOpenRange(38, true);
    UT_CHECK(holds(ls, "10,34:"));
    ls = l1;
    (void)ls.addRightOpenRange(40, true);
    // 40 is the last number of 34:40 and so still overlaps it; the open range starts at 34.
    UT_CHECK(holds(ls, "10,34:"));
    ls = l1;
    (void)ls.addRightOpenRange(70, true);
    UT_CHECK(holds(ls, "10,34:40,44,61:66,70:"));
    ls = l1;
    (void)ls.addLeftOpenRange(5, true);
    UT_CHECK(holds(ls, ":5,10,34:40,44,61:66"));
    ls = l1;
    (void)ls.addLeftOpenRange(44, true);
    UT_CHECK(holds(ls, ":44,61:66"));
    ls = l1;
    (void)ls.addLeftOpenRange(38, true);
    UT_CHECK(holds(ls, ":40,44,61:66"));
    ls = l1;
    (void)ls.addLeftOpenRange(61, true);
    UT_CHECK(holds(ls, ":66"));
    ls = l1;
    (void)ls.addFullOpenRange(true);
    UT_CHECK(holds(ls, ":"));

    ls = IndexRangeList::fromString("1:100");
    UT_CHECK(ls.toString() == "1:100");
    (void)ls.addRange(10, 15, true);
    UT_CHECK(holds(ls, "1:100"));
    ls = IndexRangeList::fromString("1:40,50:60");
    (void)ls.addRange(10, 55, true);
    // 10:55 starts in one range and ends in the other, so the gap between them closes.
    UT_CHECK(holds(ls, "1:60"));
    ls = IndexRangeList::fromString("1:40,50");
    UT_CHECK(ls.toString() == "1:40,50");
    (void)ls.addRange(10, 55, true);
    UT_CHECK(holds(ls, "1:55"));
    ls = IndexRangeList::fromString("1:40,50:60,63,65:70");
    (void)ls.addRange(10, 71, true);
    UT_CHECK(holds(ls, "1:71"));
    ls = IndexRangeList::fromString("1:40,50:60,63,65:70");
    (void)ls.addRange(10, 69, true);
    // 69 lies inside 65:70, so the end stays 70; with 71 above, the new end wins.
    UT_CHECK(holds(ls, "1:70"));
    ls = IndexRangeList::fromString("1:40,50:");
    (void)ls.addRange(10, 55, true);
    // Overlap with the right-open 50: leaves the result right-open.
    UT_CHECK(holds(ls, "1:"));
    return true;
}
