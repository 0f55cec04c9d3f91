/*
 * Exercises a list that stores its elements in linked blocks of ten and shares one data object
 * between copies until one of them changes. The helpers build lists holding 0, 1, 2 and so on,
 * read them back as vectors and compare the block chain with the size. The tests grow, shorten,
 * walk, compare and assign lists, looking through dso() at the blocks, lastPos and the reference
 * count. The last test checks that bad sizes and positions end the process with the expected
 * message.
 */
#include "containers/listarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "failed_check_pattern.h"

namespace {

using Digits = ListArray<int, 10>;
using Block = Digits::Block;

int blockCount(const Digits& list) {
    int n = 0;
    for (const Block* b = list.dso()->firstBlock; b != nullptr; b = b->next) ++n;
    return n;
}

// The block chain must be linked both ways and end at lastBlock.
void checkChain(const Digits& list) {
    const auto* d = list.dso();
    // Rounds up to whole blocks: size 0 gives 0, size 10 gives 1 and size 11 gives 2.
    EXPECT_EQ(blockCount(list), (d->size + 9) / 10);
    // The empty list needs its own case, because (0 - 1) % 10 is -1 in C++ while the list keeps 9
    // there.
    EXPECT_EQ(d->lastPos, d->size == 0 ? 9 : (d->size - 1) % 10);
    const Block* prev = nullptr;
    for (const Block* b = d->firstBlock; b != nullptr; prev = b, b = b->next)
        EXPECT_EQ(b->prev, prev);
    // After the loop prev is the last block reached, or null for an empty chain, so an empty list
    // must have a null lastBlock.
    EXPECT_EQ(d->lastBlock, prev);
}

std::vector<int> values(const Digits& list) {
    std::vector<int> out;
    for (ListArrayConstIteratorFtoL<int, 10> it(list); it.count() > 0; it.next())
        out.push_back(it.value());
    return out;
}

// Appends one at a time from empty, so the blocks come from append and not from the sizing
// constructor. The local's share is gone once the result is held, so callers start with a
// reference count of 1.
Digits counting(int n) {
    Digits list(0);
    for (int i = 0; i < n; ++i) list.append(i);
    return list;
}

std::vector<int> range(int n, int from = 0) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i);
    return v;
}

}  // namespace

// Sizes on both sides of a block boundary. For 25, three blocks are needed and the last index 24
// sits at 24 % 10 = 4.
TEST(ListArray, BlocksAndLastPos) {
    struct Row {
        int size, blocks, lastPos;
    } rows[] = {{0, 0, 9}, {1, 1, 0}, {9, 1, 8}, {10, 1, 9}, {11, 2, 0}, {25, 3, 4}, {30, 3, 9}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        Digits list(r.size);
        EXPECT_EQ(list.size(), r.size);
        EXPECT_EQ(blockCount(list), r.blocks);
        EXPECT_EQ(list.dso()->lastPos, r.lastPos);
        checkChain(list);
    }
}

TEST(ListArray, AppendAddsABlockAndShortenFreesIt) {
    Digits list = counting(10);
    EXPECT_EQ(list.dso()->lastPos, 9);
    EXPECT_EQ(blockCount(list), 1);
    // The only block is full here, so the eleventh element must open a second one at position 0.
    list.append(10);
    EXPECT_EQ(blockCount(list), 2);
    EXPECT_EQ(list.dso()->lastPos, 0);
    EXPECT_EQ(list.getLast(), 10);
    list.shortenBy(1);
    EXPECT_EQ(blockCount(list), 1);
    EXPECT_EQ(list.dso()->lastPos, 9);
    EXPECT_EQ(values(list), range(10));
    checkChain(list);
}

TEST(ListArray, GrowByValueOnEmptyList) {
    Digits list(0);
    list.growBy(25, 7);
    EXPECT_EQ(list.size(), 25);
    EXPECT_EQ(blockCount(list), 3);
    EXPECT_EQ(list.dso()->lastPos, 4);
    EXPECT_EQ(values(list), std::vector<int>(25, 7));
}

// Growing must first give the list data of its own. From 9 elements, one zero fills the last free
// place and two go into a new block, which makes 12 elements in 2 blocks.
TEST(ListArray, GrowByValueOnSharedList) {
    Digits list = counting(9);
    Digits copy(list);
    EXPECT_EQ(copy.dso(), list.dso());
    list.growBy(3, 0);
    EXPECT_EQ(copy.size(), 9);
    EXPECT_EQ(values(copy), range(9));
    std::vector<int> expected = range(9);
    expected.insert(expected.end(), {0, 0, 0});
    EXPECT_EQ(values(list), expected);
    EXPECT_EQ(blockCount(list), 2);
    checkChain(list);
    checkChain(copy);
}

TEST(ListArray, GrowByValueFromFullLastBlock) {
    Digits list = counting(10);
    list.growBy(12, -1);
    std::vector<int> expected = range(10);
    expected.insert(expected.end(), 12, -1);
    EXPECT_EQ(values(list), expected);
    checkChain(list);
}

TEST(ListArray, ShortenByWholeSizeLeavesNoBlocks) {
    Digits list = counting(23);
    list.shortenBy(23);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.dso()->firstBlock, nullptr);
    EXPECT_EQ(list.dso()->lastBlock, nullptr);
    EXPECT_EQ(list.dso()->lastPos, 9);
    // An empty list has the same lastPos, 9, as one with a full last block, so append has to start
    // a new block in both cases. Here there is no previous block to link it to.
    list.append(5);
    EXPECT_EQ(values(list), std::vector<int>({5}));
}

TEST(ListArray, ShortenSharedListLeavesTheCopy) {
    Digits list = counting(15);
    Digits copy = list;
    list.shortenBy(7);
    EXPECT_EQ(values(list), range(8));
    EXPECT_EQ(values(copy), range(15));
}

TEST(ListArray, GetCoordinates) {
    Digits list = counting(30);
    Block* block = nullptr;
    int offset = -1;
    // Position 23 is block 23 / 10 = 2, two links after the first, at offset 3.
    list.getCoordinates(23, block, offset);
    EXPECT_EQ(block, list.dso()->firstBlock->next->next);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(block->items[offset], 23);
    list.getCoordinates(0, block, offset);
    EXPECT_EQ(block, list.dso()->firstBlock);
    EXPECT_EQ(offset, 0);
}

// The cursor starts on the first element and atNext() moves before it reports, so 11 elements give
// 10 true results. At the end count() is 11, whereas the iterators' count() runs down to 0.
TEST(ListArray, CursorSteps) {
    Digits list = counting(11);
    ListArrayConstCursor<int, 10> cursor(list);
    std::vector<int> seen = {cursor.value()};
    int trues = 0;
    while (cursor.atNext()) {
        ++trues;
        seen.push_back(cursor.value());
    }
    EXPECT_EQ(trues, 10);
    EXPECT_EQ(cursor.count(), 11);
    EXPECT_EQ(seen, range(11));
}

TEST(ListArray, CursorOverEmptyListStopsAtOnce) {
    Digits list(0);
    ListArrayConstCursor<int, 10> cursor(list);
    EXPECT_FALSE(cursor.atNext());
}

TEST(ListArray, IteratorsBothWays) {
    Digits list = counting(23);
    std::vector<int> backwards;
    for (ListArrayConstIteratorLtoF<int, 10> it(list); it.count() > 0; it.next())
        backwards.push_back(it.value());
    std::vector<int> expected = range(23);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(backwards, expected);

    list.unlink();
    for (ListArrayIteratorFtoL<int, 10> it(list); it.count() > 0; it.next()) it.value() *= 2;
    int k = 0;
    // k is 0 at the last element, so element i gains 22 - i on top of its doubled value: 2i + 22 -
    // i = i + 22, or 22 to 44 in list order.
    for (ListArrayIteratorLtoF<int, 10> it(list); it.count() > 0; it.next()) it.value() += k++;
    EXPECT_EQ(values(list), range(23, 22));  // 2i + (22 - i)
}

TEST(ListArray, SetAllAndEquality) {
    Digits a(13);
    a.setAll(4);
    Digits b(0);
    // Reaches the same contents by another route, so equality must depend on size and elements and
    // not on sharing data.
    b.growBy(13, 4);
    EXPECT_TRUE(a == b);
    Digits shared = a;
    EXPECT_TRUE(shared == a);
    b.append(4);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(Digits(0) == Digits(0));
    EXPECT_FALSE(counting(3) == counting(4));
    Digits c = counting(13);
    EXPECT_FALSE(a == c);
}

TEST(ListArray, AssignmentSharesAndReleases) {
    Digits a = counting(5);
    Digits b = counting(7);
    b = a;
    EXPECT_EQ(b.dso(), a.dso());
    EXPECT_EQ(a.dso()->refCount, 2);
    Digits& same = b;
    // Self-assignment through a reference: releasing the old data before taking the new would lose
    // a count, so it must stay at 2.
    b = same;
    EXPECT_EQ(a.dso()->refCount, 2);
    b.append(5);
    EXPECT_EQ(a.dso()->refCount, 1);
    EXPECT_EQ(values(a), range(5));
    EXPECT_EQ(values(b), range(6));
}

TEST(ListArray, CountsSharedData) {
    // The counter is global, so the test compares against its value at entry. Sharing adds no
    // object, the append to b adds one for its own copy, and leaving the scope releases both.
    const int before = nofDynamicObjects;
    {
        Digits a = counting(3);
        EXPECT_EQ(nofDynamicObjects, before + 1);
        Digits b = a;
        EXPECT_EQ(nofDynamicObjects, before + 1);
        b.append(1);
        EXPECT_EQ(nofDynamicObjects, before + 2);
    }
    EXPECT_EQ(nofDynamicObjects, before);
}

TEST(ListArrayDeathTest, FailedChecks) {
    // Each death statement runs in a child process, so this list keeps its 30 elements throughout.
    // That makes 30 the first bad position and 31 the first bad amount to shorten by.
    Digits list = counting(30);
    Block* block = nullptr;
    int offset = 0;
    EXPECT_DEATH(
        list.getCoordinates(30, block, offset),
        failedCheck("ListArray<T,BLOCKSIZE>::getCoordinates", "isGoodPos(pos)", "getCoordinates"));
    EXPECT_DEATH(
        list.getCoordinates(-1, block, offset),
        failedCheck("ListArray<T,BLOCKSIZE>::getCoordinates", "isGoodPos(pos)", "getCoordinates"));
    EXPECT_DEATH(Digits(-1),
                 failedCheck("ListArray<T> : isGoodSize", "isGoodSize(size)", "ListArray"));
    EXPECT_DEATH(list.growBy(-1), failedCheck("n>=0", "grow"));
    EXPECT_DEATH(list.shortenBy(-1), failedCheck("ListArrayDSO::shorten : n<0", "n>=0", "shorten"));
    EXPECT_DEATH(list.shortenBy(31), failedCheck("n<=size", "shorten"));
    EXPECT_DEATH(Digits(0).getLast(), failedCheck("D_SIZE>0", "getLast"));
}
