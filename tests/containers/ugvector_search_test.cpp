// GVector search, order and permutations: linear search, set inclusion,
// prefix test, bsearch/qsort with a comparison function, unique, reverse,
// shuffle and permgen.
#include "containers/ugvector.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <vector>

namespace ugvector_search_test {

namespace {

GVector<int> ints(std::initializer_list<int> values) {
    return GVector<int>(values.begin(), int(values.size()));
}

// Copies the cells out so gtest can compare and print them; a null vector must come out as an
// empty one, since ContainsSubset passes one here.
std::vector<int> values(const GVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// Three-way comparison in the qsort style; comparing instead of returning x - y avoids signed
// overflow for values far apart.
int compareInts(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

TEST(GVectorSearch, CountFindFindAll) {
    const GVector<int> null;
    EXPECT_EQ(null.count(1, 0, -1), 0);
    EXPECT_EQ(null.find(1, 0, -1), -1);
    const GVector<int> v = ints({7, 1, 7, 2});
    EXPECT_EQ(v.find(7, 2, -1), 2);
    // The search starts at index 1 with a limit of 1, so it must not reach the 7 at index 2.
    EXPECT_EQ(v.find(7, 1, 1), -1);
    EXPECT_EQ(v.count(7), 2);
    EXPECT_TRUE(v.contains(2));
    EXPECT_FALSE(v.contains(3));
    EXPECT_EQ(values(ints({7, 1, 7}).findAll(7)), (std::vector<int>{0, 2}));
    // No match gives an empty vector that is still not null; the two states are distinct
    // throughout these tests.
    const GVector<int> none = v.findAll(9);
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(none.size(), 0);
}

TEST(GVectorSearch, ContainsSubset) {
    struct Row {
        GVector<int> subset;
        bool contained;
        bool equal;
    };
    const Row rows[] = {
        {ints({3, 1}), true, false},
        {ints({3, 2, 1}), true, true},
        {ints({4}), false, false},
        {GVector<int>(), true, false},
    };
    const GVector<int> v = ints({1, 2, 3});
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(values(row.subset)));
        // Seeded with the opposite of the expected value, so a contains() that leaves the out
        // parameter unwritten fails the row.
        bool equal = !row.equal;
        EXPECT_EQ(v.contains(row.subset, equal), row.contained);
        EXPECT_EQ(equal, row.equal);
    }
}

TEST(GVectorSearch, StartsWith) {
    const GVector<int> v = ints({1, 2, 3});
    EXPECT_TRUE(v.startsWith(ints({1, 2})));
    EXPECT_FALSE(v.startsWith(ints({1, 3})));
    EXPECT_FALSE(v.startsWith(ints({1, 2, 3, 4})));
    EXPECT_TRUE(v.startsWith(GVector<int>()));
}

TEST(GVectorSearch, BinarySearch) {
    const GVector<int> v = ints({1, 3, 5, 7});
    int index = -1;
    EXPECT_TRUE(v.bSearch(5, compareInts, index));
    EXPECT_EQ(index, 2);
    // A miss must leave index untouched, which the sentinel 99 reveals.
    index = 99;
    EXPECT_FALSE(v.bSearch(4, compareInts, index));
    EXPECT_EQ(index, 99);
    EXPECT_FALSE(GVector<int>().bSearch(4, compareInts, index));
}

TEST(GVectorOrder, SortUniqueReverse) {
    GVector<int> v = ints({3, 2, 1});
    // Only the first two cells are sorted: {3, 2, 1} becomes {2, 3, 1}, with the trailing 1 left
    // in place.
    v.sort(compareInts, 2);
    EXPECT_EQ(values(v), (std::vector<int>{2, 3, 1}));
    v.sort(compareInts);
    EXPECT_EQ(values(v), (std::vector<int>{1, 2, 3}));
    GVector<int> null;
    null.sort(compareInts, -1);
    EXPECT_TRUE(null.isNull());
    // Only adjacent repeats collapse, so the final 1 survives: {1, 1, 2, 2, 2, 1} gives {1, 2, 1}.
    // The copy taken beforehand must keep its six elements.
    GVector<int> u = ints({1, 1, 2, 2, 2, 1});
    const GVector<int> other(u);
    u.unique(compareInts);
    EXPECT_EQ(values(u), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(other.size(), 6);
    EXPECT_EQ(values(ints({1, 2, 3}).reverse()), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(values(ints({1, 2}).reverse()), (std::vector<int>{2, 1}));
}

TEST(GVectorOrder, ShuffleKeepsTheElementsAndTheOtherHolder) {
    GVector<int> v = ints({1, 2, 3, 4, 5, 6, 7, 8});
    const GVector<int> other(v);
    v.shuffle();
    // The shuffled order is unpredictable and may even equal the original, so the test sorts the
    // result and checks only that the elements are the same.
    std::vector<int> sorted = values(v);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, values(other));
    EXPECT_EQ(values(other), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    const GVector<int> s = other.shuffled();
    EXPECT_EQ(s.size(), 8);
    EXPECT_EQ(values(other), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(GVectorOrder, Permgen) {
    const GVector<int> v = ints({1, 2, 3});
    const GVector<GVector<int>> all = v.permgen();
    // The order is fixed but not lexicographic: {3, 2, 1} comes before {3, 1, 2}, as when each
    // element in turn is swapped into the first place.
    const std::vector<std::vector<int>> expected = {
        {1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 2, 1}, {3, 1, 2},
    };
    // Must be an ASSERT, because the loop below indexes six entries.
    ASSERT_EQ(all.size(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(values(all[i]), expected[i]) << i;
    EXPECT_EQ(values(v), (std::vector<int>{1, 2, 3}));
    const GVector<GVector<int>> four = ints({1, 2, 3, 4}).permgen();
    EXPECT_EQ(four.size(), 24);
    // Each leading element heads a block of 3! = 6 permutations, so index 6 opens the second
    // block, with 1 and 2 swapped.
    EXPECT_EQ(values(four[6]), (std::vector<int>{2, 1, 3, 4}));
    // Permutations go by position, not by value, so equal elements yield duplicate results.
    const GVector<GVector<int>> twins = ints({5, 5}).permgen();
    ASSERT_EQ(twins.size(), 2);
    EXPECT_EQ(values(twins[0]), values(twins[1]));
    // Zero elements have exactly one permutation, and it keeps the null or empty state of its
    // source.
    const GVector<GVector<int>> ofNull = GVector<int>().permgen();
    ASSERT_EQ(ofNull.size(), 1);
    EXPECT_TRUE(ofNull[0].isNull());
    const GVector<GVector<int>> ofEmpty = GVector<int>(0).permgen();
    ASSERT_EQ(ofEmpty.size(), 1);
    EXPECT_FALSE(ofEmpty[0].isNull());
}

TEST(GVectorSearchDeathTest, FailedChecks) {
    GVector<int> v = ints({3, 2, 1});
    // A size of -1 is exempt from this check; any other size may not exceed the element count, and
    // here 4 > 3.
    EXPECT_DEATH(v.sort(compareInts, 4),
                 failedCheck("! (sizeToSort != -1) || (sizeToSort <= size ())", "sort"));
    bool equal = false;
    // The overload that reports equality requires distinct elements on both sides: first the
    // vector itself breaks this, then the subset.
    EXPECT_DEATH(ints({1, 1, 2}).contains(ints({1}), equal),
                 failedCheck("! (at (i) == at (j))", "contains"));
    EXPECT_DEATH(ints({1, 2}).contains(ints({2, 2}), equal),
                 failedCheck("! (subset. at (i) == subset. at (j))", "contains"));
}

}  // namespace

}  // namespace ugvector_search_test
