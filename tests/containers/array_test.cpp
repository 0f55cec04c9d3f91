#include "containers/array.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/blockcache.h"
#include "base/vunstring.h"
#include "failed_check_pattern.h"

namespace array_test {

namespace {

template <class T>
std::vector<T> contents(const Array<T>& a) {
    return std::vector<T>(a.data, a.data + a.size);
}

std::vector<std::string> texts(const Array<VunString>& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.size; ++i) out.emplace_back(a.data[i].cs(), a.data[i].length());
    return out;
}

Array<int> abc() {
    Array<int> a(0);
    for (int v : {'a', 'b', 'c'}) a.insertAt(a.size, v);
    return a;
}

// Counts live elements, so tests see every slot of a block built and freed.
struct Counted {
    static int live;
    int value = 0;
    Counted() { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};
int Counted::live = 0;

// Counts copies and moves of elements.
struct Tracked {
    static int copies;
    static int moves;
    int value = 0;
    Tracked() = default;
    Tracked(const Tracked& o) : value(o.value) { ++copies; }
    Tracked& operator=(const Tracked& o) {
        value = o.value;
        ++copies;
        return *this;
    }
    Tracked& operator=(Tracked&& o) noexcept {
        value = o.value;
        ++moves;
        return *this;
    }
};
int Tracked::copies = 0;
int Tracked::moves = 0;

// An array whose grow is replaced, counting the calls.
struct StepArray : Array<int> {
    int grows = 0;
    StepArray() : Array<int>(0) {}
    void grow() override {
        ++grows;
        Array<int>::grow();
    }
};

}  // namespace

TEST(Array, CountConstructorCapacity) {
    struct Row {
        int n, size, capacity;
    } rows[] = {{0, 0, 10}, {1, 1, 2}, {3, 3, 6}, {100, 100, 200}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        Array<int> a(r.n);
        EXPECT_EQ(a.size, r.size);
        EXPECT_EQ(a.nof(), r.size);
        EXPECT_EQ(a.capacity, r.capacity);
        EXPECT_TRUE(a.owns);
        EXPECT_NE(a.data, nullptr);
    }
}

TEST(Array, MinusOneIsEmptyWithoutBlock) {
    Array<int> a(-1);
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_FALSE(a.owns);
    EXPECT_EQ(a.data, nullptr);
    a.insertAt(0, 7);  // growth from no block gives 10 slots
    EXPECT_EQ(contents(a), std::vector<int>({7}));
    EXPECT_EQ(a.capacity, 10);
    EXPECT_TRUE(a.owns);
}

TEST(Array, InsertAtPositions) {
    struct Row {
        int pos;
        std::vector<int> expected;
    } rows[] = {
        {-1, {'a', 'b', 'c', 'x'}}, {3, {'a', 'b', 'c', 'x'}}, {3 + 5, {'a', 'b', 'c', 'x'}},
        {0, {'x', 'a', 'b', 'c'}},  {1, {'a', 'x', 'b', 'c'}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pos);
        Array<int> a = abc();
        a.insertAt(r.pos, 'x');
        EXPECT_EQ(contents(a), r.expected);
    }
}

TEST(Array, EleventhAppendDoublesAndKeepsOrder) {
    Array<VunString> a(0);
    for (int i = 0; i < 10; ++i) a.insertAt(a.size, VunString::fromChar(char('0' + i)));
    EXPECT_EQ(a.capacity, 10);
    a.insertAt(a.size, "x");
    EXPECT_EQ(a.capacity, 20);
    EXPECT_EQ(texts(a),
              std::vector<std::string>({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "x"}));
}

TEST(Array, InsertOfOwnElementCopiesItFirst) {
    // The value lives in the block that the growth frees and the shift moves.
    Array<VunString> a(0);
    for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}) a.insertAt(a.size, s);
    a.insertAt(0, a.data[9]);
    EXPECT_EQ(texts(a)[0], "j");
    a.insertAt(0, a.data[1]);  // "a", which the shift overwrites with "j"
    EXPECT_EQ(texts(a)[0], "a");
    EXPECT_EQ(texts(a)[1], "j");
    Array<int> b = abc();
    b.insertAt(0, b.data[1]);
    EXPECT_EQ(contents(b), std::vector<int>({'b', 'a', 'b', 'c'}));
}

TEST(Array, Delete) {
    struct Row {
        int pos, n, result;
        std::vector<int> expected;
    } rows[] = {
        {1, 1, 1, {'a', 'c'}},
        {3, 1, 0, {'a', 'b', 'c'}},
        {-1, 1, 0, {'a', 'b', 'c'}},
        {1, 2, 1, {'a'}},
        {0, 3, 1, {}},
        {1, 10, 1, {'a'}},  // the count is clamped at the end
        {1, -4, 1, {'a', 'b', 'c'}},
        {2, 0, 1, {'a', 'b', 'c'}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pos << "," << r.n);
        Array<int> a = abc();
        EXPECT_EQ(a.Delete(r.pos, r.n), r.result);
        EXPECT_EQ(contents(a), r.expected);
        EXPECT_GE(a.size, 0);
    }
}

TEST(Array, DeleteOfStringsMovesByAssignment) {
    Array<VunString> a(0);
    for (const char* s : {"a", "b", "c", "d"}) a.insertAt(a.size, s);
    EXPECT_EQ(a.Delete(1, 2), 1);
    EXPECT_EQ(texts(a), std::vector<std::string>({"a", "d"}));
}

TEST(Array, ElementAccess) {
    Array<int> a(0);
    a.insertAt(0, 42);
    EXPECT_EQ(a.a(0), 42);
    a.a(0) = 5;
    EXPECT_EQ(a.data[0], 5);
}

TEST(ArrayDeathTest, ElementAccessOutOfRange) {
    Array<int> a = abc();
    EXPECT_DEATH(a.a(a.size), failedCheck("i>=0 && i<size", "a"));
    EXPECT_DEATH(a.a(-1), failedCheck("i>=0 && i<size", "a"));
    const Array<int>& c = a;
    EXPECT_DEATH(c.a(3), failedCheck("i>=0 && i<size", "a"));
}

TEST(Array, CopyIsIndependent) {
    Array<VunString> a(0);
    for (const char* s : {"a", "b"}) a.insertAt(a.size, s);
    Array<VunString> copy(a);
    EXPECT_NE(copy.data, a.data);
    EXPECT_EQ(copy.capacity, a.capacity);
    EXPECT_TRUE(copy.owns);
    copy.data[0] = "z";
    copy.insertAt(copy.size, "c");
    EXPECT_EQ(texts(a), std::vector<std::string>({"a", "b"}));
    EXPECT_EQ(texts(copy), std::vector<std::string>({"z", "b", "c"}));
}

TEST(Array, FromCArray) {
    const double src[] = {1.5, 2.5, 3.5};
    Array<double> a(src, 3);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.capacity, 3);
    EXPECT_NE(a.data, src);
    EXPECT_EQ(contents(a), std::vector<double>({1.5, 2.5, 3.5}));
    a.insertAt(-1, 4.5);
    EXPECT_EQ(a.capacity, 6);
}

TEST(Array, EmptyCArrayGrowsOnFirstInsert) {
    Array<int> a(static_cast<const int*>(nullptr), 0);
    EXPECT_EQ(a.capacity, 0);
    a.insertAt(0, 1);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(contents(a), std::vector<int>({1}));
}

TEST(Array, LentBlockIsLeftToItsOwner) {
    int block[3] = {1, 2, 3};
    {
        Array<int> a(block, 3, false);
        EXPECT_EQ(a.data, block);
        a.data[0] = 9;  // the lent block itself
    }
    EXPECT_EQ(block[0], 9);  // still alive: the array did not free it
}

TEST(Array, GrowOfLentBlockCopiesIntoOwnBlock) {
    int block[3] = {1, 2, 3};
    Array<int> a(block, 3, false);
    a.insertAt(a.size, 4);
    EXPECT_NE(a.data, block);
    EXPECT_TRUE(a.owns);
    EXPECT_EQ(a.capacity, 6);
    EXPECT_EQ(contents(a), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(block[2], 3);
}

TEST(Array, ClassElementsBuiltForEverySlotAndFreed) {
    Counted::live = 0;
    {
        Array<Counted> a(3);
        EXPECT_EQ(Counted::live, 6);
        Counted c;
        c.value = 7;
        for (int i = 0; i < 4; ++i) a.insertAt(a.size, c);  // grows 6 -> 12
        EXPECT_EQ(Counted::live, 12 + 1);
        EXPECT_EQ(a.data[6].value, 7);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Array, VirtualGrowCanBeReplaced) {
    StepArray a;
    for (int i = 0; i < 25; ++i) a.insertAt(a.size, i);
    EXPECT_EQ(a.grows, 2);
    EXPECT_EQ(a.capacity, 40);
}

// A freed block of a big plain array is the block of the next array of its
// capacity, whichever way either was made; its old contents stay unset.
TEST(Array, BigPlainBlocksAreReusedThroughTheCache) {
    dropCachedBlocks();
    const int n = int(kCachedBlockMin / sizeof(double));
    const double* freed = nullptr;
    {
        Array<double> grown(n / 2);
        grown.size = grown.capacity;
        grown.grow();
        freed = grown.data;
        EXPECT_EQ(grown.capacity, 2 * n);
    }
    Array<double> made(n);
    EXPECT_EQ(made.data, freed);
    Array<double> copy(made);
    EXPECT_NE(copy.data, made.data);
    EXPECT_EQ(copy.capacity, 2 * n);
    dropCachedBlocks();
}

// Growing moves an owned block's elements instead of copying them (a string
// then keeps its header untouched), and copies those of a lent block, whose
// owner keeps them.
TEST(Array, GrowMovesOwnedElementsAndCopiesLentOnes) {
    Array<Tracked> owned(0);
    Tracked t;
    for (int i = 0; i < 10; ++i) {
        t.value = i;
        owned.insertAt(owned.size, t);
    }
    Tracked::copies = Tracked::moves = 0;
    owned.grow();
    EXPECT_EQ(Tracked::copies, 0);
    EXPECT_EQ(Tracked::moves, 10);
    EXPECT_EQ(owned.data[9].value, 9);

    Tracked block[3];
    block[2].value = 5;
    Array<Tracked> lent(block, 3, false);
    Tracked::copies = Tracked::moves = 0;
    lent.grow();
    EXPECT_EQ(Tracked::copies, 3);
    EXPECT_EQ(Tracked::moves, 0);
    EXPECT_EQ(block[2].value, 5);
    EXPECT_EQ(lent.data[2].value, 5);

    Array<VunString> strings(0);
    strings.insertAt(0, VunString("kept"));
    const VunString other = strings.data[0];
    strings.grow();
    EXPECT_EQ(strings.data[0].cs(), other.cs());
    EXPECT_EQ(texts(strings), std::vector<std::string>({"kept"}));
}

// An append moves the value into the slot after the last element: a class
// element is never copied (a string keeps its header and stays the one
// holder), the array grows as an insert does, and a derived class's grow is
// the one used.
TEST(Array, AppendMovesTheValueIn) {
    Array<Tracked> tracked(0);
    Tracked::copies = Tracked::moves = 0;
    for (int i = 0; i < 25; ++i) {
        Tracked t;
        t.value = i;
        tracked.append(std::move(t));
    }
    EXPECT_EQ(Tracked::copies, 0);
    EXPECT_EQ(tracked.size, 25);
    EXPECT_EQ(tracked.capacity, 40);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(tracked.data[i].value, i);

    Array<VunString> strings(0);
    VunString piece("piece");
    const char* bytes = piece.cs();
    strings.append(std::move(piece));
    EXPECT_TRUE(piece.isNull());
    EXPECT_EQ(strings.data[0].cs(), bytes);
    EXPECT_TRUE(strings.data[0].isUnlinked());
    strings.insertAt(0, VunString("first"));
    strings.append(VunString("last"));
    EXPECT_EQ(texts(strings), std::vector<std::string>({"first", "piece", "last"}));

    StepArray steps;
    for (int i = 0; i < 21; ++i) steps.append(int(i));
    EXPECT_EQ(steps.grows, 2);
    EXPECT_EQ(steps.data[20], 20);
}

// The block a big array leaves behind as it grows is freed, not kept by the
// large-block cache: the arrays growing beside it ask for larger blocks, so
// a kept one would only stay resident.
TEST(Array, GrowFreesTheOldBlockAtOnce) {
    dropCachedBlocks();
    const int n = int(kCachedBlockMin / sizeof(double));
    Array<double> grown(n);
    grown.size = grown.capacity;
    grown.grow();
    EXPECT_EQ(grown.capacity, 4 * n);
    EXPECT_EQ(cachedBlockCount(), 0u);
    dropCachedBlocks();
}

}  // namespace array_test
