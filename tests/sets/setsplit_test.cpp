// Set splits: the makers and their refusals, the random makers, the checks,
// the text form, the mismatch matrix and the two alignments, which must give
// the same pairing.
#include "sets/setsplit.h"

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/misc.h"
#include "failed_check_pattern.h"
#include "values/valuemakers.h"
#include "values/values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

namespace setsplit_test {

namespace {

using Groups = std::vector<std::vector<int>>;

NumVector<int> vec(const std::vector<int>& values) {
    NumVector<int> v;
    for (int x : values) v.append(x);
    return v;
}

// A standard vector can be compared and printed by the test macros.
std::vector<int> values(const NumVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// The order of the groups and of the items within them is kept, so comparisons cover both. A null
// group and an empty one look alike here, which is why Construction also asks isNull.
Groups groupsOf(const SetSplit& s) {
    Groups g;
    for (int i = 0; i < s.size(); ++i) g.push_back(values(s[i]));
    return g;
}

// A split built group by group (0-based items).
SetSplit byGroups(const Groups& groups) {
    SetSplit s;
    // A refused group fails the test, but the building goes on with the next one.
    for (const std::vector<int>& g : groups) EXPECT_TRUE(s.append(vec(g)));
    return s;
}

ValueRef intArray(const std::vector<int>& v) {
    return ValueRef(new IarrayValue(v.data(), int(v.size())));
}

// The numbers go in as they are; the shift from 1-based script items to 0-based ones is the work
// of makeSetSplit.
ValueRef arrayOfIntArrays(const Groups& groups) {
    ValueRef array(new ArrayValue(VTIarray));
    for (const std::vector<int>& g : groups) array->Insert(intArray(g).get(), "", -1, false);
    return array;
}

TEST(SetSplit, Construction) {
    // A size alone puts items 0 to 99 into one group, while a size of 0 gives no group at all
    // rather than one empty group.
    const SetSplit hundred(100);
    EXPECT_EQ(hundred.setSize(), 100);
    EXPECT_EQ(hundred.size(), 1);
    EXPECT_EQ(hundred[0].size(), 100);
    EXPECT_EQ(hundred[0][99], 99);
    EXPECT_TRUE(hundred.isCorrect());
    const SetSplit none(0);
    EXPECT_EQ(none.setSize(), 0);
    EXPECT_EQ(none.size(), 0);

    // The vector gives the group number of each item. The largest number, 3, makes four groups,
    // and group 2, which no item names, stays a null vector.
    const SetSplit byIndex(vec({1, 0, 1, 3}));
    EXPECT_EQ(groupsOf(byIndex), (Groups{{1}, {0, 2}, {}, {3}}));
    EXPECT_TRUE(byIndex[2].isNull());
    EXPECT_TRUE(byIndex.isCorrect());

    const SetSplit bits = SetSplit::binarySplit(VunBitSet::mask(VunString("0110")));
    EXPECT_EQ(groupsOf(bits), (Groups{{0, 3}, {1, 2}}));
    EXPECT_EQ(values(bits.groupOf()), (std::vector<int>{0, 1, 1, 0}));
    // A binary split has two groups even when no bit is set. The second is then empty but not
    // null, unlike the unnamed group above.
    const SetSplit clear = SetSplit::binarySplit(VunBitSet(3, 0));
    EXPECT_EQ(groupsOf(clear), (Groups{{0, 1, 2}, {}}));
    EXPECT_FALSE(clear[1].isNull());

    const SubSet sub = byIndex.subset(1);
    EXPECT_EQ(sub.setSize(), 4);
    EXPECT_EQ(values(sub.list()), (std::vector<int>{0, 2}));
    EXPECT_TRUE(sub.bitset() == VunBitSet::mask(VunString("1010")));
    // Repeated items count each time: of 0, 1, 2, 2 the group {0, 2} matches three.
    EXPECT_EQ(byIndex.countMatchesInSubset(1, vec({0, 1, 2, 2})), 3);
}

TEST(SetSplitDeathTest, FailedChecks) {
    // Wrong arguments from calling code end in a failed check; values from scripts, tested further
    // down, yield the empty split instead.
    EXPECT_DEATH(SetSplit(-1), failedCheck("size >= 0", "SetSplit"));
    EXPECT_DEATH(SetSplit(vec({0, -1})), failedCheck("isGoodPos(pos)", "r"));
    EXPECT_DEATH(SetSplit::kGroups(3, 4, false), failedCheck("k>0 && k<=n", "kGroups"));
    EXPECT_DEATH(SetSplit::kGroups(3, 0, false), failedCheck("k>0 && k<=n", "kGroups"));
    const SetSplit s(vec({0, 1}));
    // Item 2 is one past the two items of the split.
    EXPECT_DEATH(s.countMatchesInSubset(0, vec({2})),
                 failedCheck("subsetIndex_.isGoodPos(v[i])", "countMatchesInSubset"));
    EXPECT_DEATH(mismatchMatrix(s, SetSplit(3)),
                 failedCheck("s1.setSize()==s2.setSize()", "mismatchMatrix"));
    // The matrix has a row for each of the two groups, but the permutation has one entry.
    EXPECT_DEATH(alignmentScore(vec({0}), mismatchMatrix(s, s)),
                 failedCheck("A.rows()==perm.size()", "alignmentScore"));
}

TEST(SetSplit, AppendRefusals) {
    SetSplit s;
    // The split grows to the largest item plus one, here 3, and item 1, which no group lists, gets
    // -1.
    EXPECT_TRUE(s.append(vec({0, 2})));
    EXPECT_EQ(values(s.groupOf()), (std::vector<int>{0, -1, 0}));
    EXPECT_TRUE(s.append(vec({4})));
    EXPECT_EQ(values(s.groupOf()), (std::vector<int>{0, -1, 0, -1, 1}));
    EXPECT_TRUE(s.isCorrect());
    // In order: no items, a negative item, an item that already has a group, a repeat within the
    // group, a repeat found after a new item, and an item for which the size, item + 1, would
    // overflow an int.
    const std::vector<std::vector<int>> refused = {{}, {-1}, {2}, {1, 1}, {5, 6, 5}, {INT_MAX}};
    for (const std::vector<int>& items : refused) {
        // A fresh copy for each list, so that one wrongly accepted group cannot change the outcome
        // of the next.
        SetSplit t = s;
        EXPECT_FALSE(t.append(vec(items))) << testing::PrintToString(items);
        EXPECT_EQ(t.size(), 2);
    }
    EXPECT_FALSE(s.append(NumVector<int>()));
}

TEST(SetSplit, MakeFromScriptValues) {
    struct Case {
        const char* name;
        ValueRef value;
        bool empty;
        std::vector<int> groupOf;
    };
    const double reals[] = {1, 2};
    // Two forms are accepted, both 1-based. An array of integer arrays lists the items of each
    // group, and {1, 3} is fine there because item 2 may stay without a group. A plain integer
    // array gives the group number of each item, and 1 3 is refused there because group 2 would be
    // empty. INT_MIN tests the shift to 0-based numbers, which would overflow.
    const Case cases[] = {
        {"(1 2) (3)", arrayOfIntArrays({{1, 2}, {3}}), false, {0, 0, 1}},
        {"(1 3)", arrayOfIntArrays({{1, 3}}), false, {0, -1, 0}},
        {"(1 2) (2 3)", arrayOfIntArrays({{1, 2}, {2, 3}}), true, {}},
        {"(1 1)", arrayOfIntArrays({{1, 1}}), true, {}},
        {"(0)", arrayOfIntArrays({{0}}), true, {}},
        {"(1) ()", arrayOfIntArrays({{1}, {}}), true, {}},
        {"(-2147483648)", arrayOfIntArrays({{INT_MIN}}), true, {}},
        {"no groups", arrayOfIntArrays({}), true, {}},
        {"2 1 2", intArray({2, 1, 2}), false, {1, 0, 1}},
        {"1 3 2", intArray({1, 3, 2}), false, {0, 2, 1}},
        {"1 3", intArray({1, 3}), true, {}},
        {"0 1", intArray({0, 1}), true, {}},
        {"4 1 1 1", intArray({4, 1, 1, 1}), true, {}},
        {"min", intArray({INT_MIN}), true, {}},
        {"empty", intArray({}), true, {}},
        {"reals", ValueRef(new RarrayValue(reals, 2)), true, {}},
        {"array of reals", ValueRef(new ArrayValue(VTRarray)), true, {}},
        {"integer", ValueRef(makeIntValue(3)), true, {}},
    };
    // A refused value still yields a usable split: empty, with an empty groupOf, and passing
    // isCorrect.
    for (const Case& c : cases) {
        const SetSplit s = makeSetSplit(c.value.get());
        EXPECT_EQ(s.isEmptySplit(), c.empty) << c.name;
        EXPECT_EQ(values(s.groupOf()), c.groupOf) << c.name;
        EXPECT_TRUE(s.isCorrect()) << c.name;
    }
    EXPECT_EQ(groupsOf(makeSetSplit(intArray({2, 1, 2}).get())), (Groups{{1}, {0, 2}}));
    EXPECT_TRUE(makeSetSplit(nullptr).isEmptySplit());
}

TEST(SetSplit, IndexArraysAndGoodSplits) {
    const int v[] = {3, 1, 3};
    // With base 1 the numbers 3 1 3 become 2 0 2, so group 1 has no items. The last argument
    // decides whether such a gap is kept or turns the result into the empty split.
    EXPECT_EQ(groupsOf(SetSplit::fromSubsetIndexArray(3, v, 1, false)), (Groups{{1}, {}, {0, 2}}));
    EXPECT_TRUE(SetSplit::fromSubsetIndexArray(3, v, 1, true).isEmptySplit());
    // One item in group 7 makes eight groups, seven of them empty.
    const int far[] = {7};
    EXPECT_EQ(SetSplit::fromSubsetIndexArray(1, far, 0, false).size(), 8);

    struct Case {
        std::vector<int> v;
        bool good;
    };
    // A good split uses each number from 0 to its largest, in whatever order: 2 1 0 passes, while
    // 0 2 2 fails because 1 is missing. No items at all count as good.
    const Case cases[] = {{{0, 1, 0}, true},  {{2, 1, 0}, true}, {{0, 2, 2}, false},
                          {{2, 0, 0}, false}, {{0, 3}, false},   {{-1, 0}, false},
                          {{}, true},         {{INT_MIN}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SetSplit::isGoodSplit(int(c.v.size()), c.v.data(), 0), c.good)
            << testing::PrintToString(c.v);
}

TEST(SetSplit, RandomMakers) {
    // Without shuffling the items are dealt in turn, item i to group i % 3, so the first group
    // gets the extra tenth item.
    EXPECT_EQ(groupsOf(SetSplit::kGroups(10, 3, false)),
              (Groups{{0, 3, 6, 9}, {1, 4, 7}, {2, 5, 8}}));
    struct Sized {
        int n;
        double size;
        std::vector<int> counts;  // empty: the empty split
    };
    // With size 2.5 the groups end at the multiples of it rounded down, 2, 5, 7 and 10, which
    // gives the counts 2, 3, 2, 3. A size below 1 still puts one item in each group. A size that
    // is not below n, not positive or not a number gives the empty split.
    const Sized sized[] = {
        {10, 2.5, {2, 3, 2, 3}},
        {10, 3, {3, 3, 3, 1}},
        {5, 0.5, {1, 1, 1, 1, 1}},
        {10, 10, {}},
        {10, 0, {}},
        {10, -1, {}},
        {10, std::nan(""), {}},
    };
    for (const Sized& c : sized) {
        const SetSplit s = SetSplit::equalGroups(c.n, c.size, false);
        std::vector<int> counts;
        for (int g = 0; g < s.size(); ++g) counts.push_back(s[g].size());
        EXPECT_EQ(counts, c.counts) << c.n << " by " << c.size;
        EXPECT_EQ(s.isEmptySplit(), c.counts.empty());
    }
    // Shuffled: the same group sizes, every item once.
    const SetSplit shuffled = SetSplit::kGroups(10, 3, true);
    // The order is random, so just the properties that hold for any shuffle are checked.
    EXPECT_TRUE(shuffled.isCorrect());
    EXPECT_EQ(shuffled[0].size(), 4);
    EXPECT_EQ(shuffled[2].size(), 3);

    // Strata (0 1 2 3) (4 5 6): each group takes a share of each stratum.
    const SetSplit strata = byGroups({{0, 1, 2, 3}, {4, 5, 6}});
    // Each stratum is dealt out in turn: group 0 takes 0 and 2 from the first and 4 and 6 from the
    // second.
    const SetSplit k2 = SetSplit::kStratifiedGroups(strata, 2, false);
    EXPECT_EQ(groupsOf(k2), (Groups{{0, 2, 4, 6}, {1, 3, 5}}));
    // Here the 2 is the share taken from each stratum. The strata fall into (0 1) (2 3) and (4 5)
    // (6), and group g joins the pieces numbered g, so the groups have 4 and 3 items.
    const SetSplit e2 = SetSplit::equalStratifiedGroups(strata, 2, false);
    EXPECT_EQ(groupsOf(e2), (Groups{{0, 1, 4, 5}, {2, 3, 6}}));
    const SetSplit loose = SetSplit::kStratifiedGroups(byGroups({{0, 2}, {3, 1}}), 2, true);
    EXPECT_TRUE(loose.isCorrect());
    // Item 1 belongs to no stratum and so to no group.
    EXPECT_EQ(values(SetSplit::kStratifiedGroups(byGroups({{0, 2}}), 1, false).groupOf()),
              (std::vector<int>{0, -1, 0}));
}

TEST(SetSplit, TextForm) {
    EXPECT_STREQ(SetSplit(vec({0, 1, 0})).toString().cs(), "{\n(0 2 )\n(1 )\n}");
    // Group 0 has no items and still gets its own line, so the line number tells the group.
    EXPECT_STREQ(SetSplit(vec({1})).toString().cs(), "{\n()\n(0 )\n}");
    EXPECT_STREQ(SetSplit().toString().cs(), "{\n}");
}

TEST(SetSplit, MismatchAndAlignment) {
    const SetSplit A = byGroups({{0, 1}, {2}});
    const SetSplit B = byGroups({{2}, {0, 1}});
    // Cell (i, j) counts the items that lie in exactly one of group i of A and group j of B: {0,
    // 1} against {2} gives 3, {0, 1} against itself 0.
    const UMatrix<int> M = mismatchMatrix(A, B);
    EXPECT_EQ(M.at(0, 0), 3);
    EXPECT_EQ(M.at(0, 1), 0);
    EXPECT_EQ(M.at(1, 0), 0);
    EXPECT_EQ(M.at(1, 1), 3);
    EXPECT_EQ(alignmentScore(vec({1, 0}), M), 0);

    // Starts at a value the alignment cannot return, so that a call which left it alone would be
    // noticed.
    int matched = -5;
    const Mapping m = SetSplit::alignStupid(A, B, &matched);
    EXPECT_EQ(values(m.AtoBVector()), (std::vector<int>{1, 0}));
    EXPECT_EQ(values(m.BtoAVector()), (std::vector<int>{1, 0}));
    // An item out of place is counted in two groups, so matched is n minus half the score, here 3
    // - 0 / 2.
    EXPECT_EQ(matched, 3);
    // The columns are the item, its group in A and its group in B, numbered from the last
    // argument. The star marks items whose B group is the partner of their A group; under the
    // identity mapping below no item earns one.
    EXPECT_STREQ(SetSplit::printAlignment(A, B, m, 1).cs(),
                 "   1  1  2 *\n   2  1  2 *\n   3  2  1 *\n");
    EXPECT_STREQ(SetSplit::printAlignment(A, B, Mapping(vec({0, 1}), 0), 0).cs(),
                 "   0  0  1  \n   1  0  1  \n   2  1  0  \n");

    // Identical splits pair by identity; among equal scores the
    // lexicographically first pairing wins.
    const SetSplit C = SetSplit::kGroups(9, 3, false);
    EXPECT_EQ(values(SetSplit::alignStupid(C, C, &matched).AtoBVector()),
              (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(matched, 9);
    const SetSplit D = byGroups({{0, 1}, {2, 3}});
    const SetSplit E = byGroups({{0, 2}, {1, 3}});
    // Each group of D shares one item with each group of E, so both pairings score 2 + 2 = 4 and
    // leave 4 - 4 / 2 = 2 items matched. The tie goes to (0, 1).
    EXPECT_EQ(values(SetSplit::alignStupid(D, E, &matched).AtoBVector()), (std::vector<int>{0, 1}));
    EXPECT_EQ(matched, 2);

    // No groups: the null mapping and every item matched; no items: "".
    const Mapping none = SetSplit::alignStupid(SetSplit(), SetSplit(), &matched);
    // Null here is a valid answer for zero groups; matched tells it from a refusal, which sets -1.
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(matched, 0);
    EXPECT_STREQ(SetSplit::printAlignment(SetSplit(), SetSplit(), none, 1).cs(), "");
    // An empty text means there was nothing to print, a null one that printing was refused.
    EXPECT_FALSE(SetSplit::printAlignment(SetSplit(), SetSplit(), none, 1).isNull());
    SetSplit ungrouped;
    ungrouped.append(vec({3}));  // items 0 .. 2 in no group
    SetSplit ungrouped2;
    ungrouped2.append(vec({3}));
    EXPECT_TRUE(SetSplit::alignStupid(ungrouped, ungrouped2, &matched).isCorrect());
    EXPECT_EQ(matched, 4);  // the score counts grouped items only
}

// Two splits that cannot be aligned or printed: the operations refuse and
// the process goes on.
TEST(SetSplit, AlignmentRefusals) {
    const SetSplit three = SetSplit::kGroups(6, 3, false);
    const SetSplit two = SetSplit::kGroups(6, 2, false);
    const SetSplit fewer = SetSplit::kGroups(5, 3, false);
    SetSplit partial;
    partial.append(vec({0, 1}));
    partial.append(vec({2, 3}));
    partial.append(vec({5}));  // item 4 in no group
    struct Case {
        const SetSplit* a;
        const SetSplit* b;
        bool align;
    };
    // Alignment needs the same number of items and the same number of groups: three and two differ
    // in groups, three and fewer in items. An item without a group, as in partial, does not
    // prevent it.
    const Case cases[] = {{&three, &two, false},
                          {&three, &fewer, false},
                          {&two, &three, false},
                          {&three, &partial, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetSplit::canAlign(*c.a, *c.b), c.align);
        // Both start at 7, so a refusal has to write -1 itself.
        int matched = 7;
        int matchedH = 7;
        const Mapping stupid = SetSplit::alignStupid(*c.a, *c.b, &matched);
        const Mapping hungarian = SetSplit::alignHungarian(*c.a, *c.b, &matchedH);
        EXPECT_EQ(stupid.isNull(), !c.align);
        EXPECT_EQ(hungarian.isNull(), !c.align);
        EXPECT_EQ(matched == -1, !c.align);
        EXPECT_EQ(matchedH, matched);
        // After a refusal both mappings are null and give empty vectors, so the comparison holds
        // for those cases too.
        EXPECT_EQ(values(hungarian.AtoBVector()), values(stupid.AtoBVector()));
        // Printing refuses also for the splits that align: item 4 of
        // `partial` has no group.
        EXPECT_FALSE(SetSplit::canPrintAlignment(*c.a, *c.b, stupid));
        EXPECT_TRUE(SetSplit::printAlignment(*c.a, *c.b, stupid, 1).isNull());
    }
    // A mapping whose sides do not fit the splits.
    const Mapping identity(vec({0, 1}), 0);
    EXPECT_FALSE(SetSplit::canPrintAlignment(three, three, identity));
    EXPECT_TRUE(SetSplit::printAlignment(three, three, identity, 0).isNull());
    // The match count may be left out by passing null, also when the alignment is refused.
    EXPECT_TRUE(SetSplit::alignStupid(three, two, nullptr).isNull());
}

// Random group numbers for n items in k groups, some items in no group
// when `holes`; every group gets at least one item.
SetSplit randomSplit(std::mt19937& rng, int n, int k, bool holes) {
    // Needs n >= k, since append refuses an empty group.
    SetSplit s;
    std::vector<int> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) items[size_t(i)] = i;
    std::shuffle(items.begin(), items.end(), rng);
    Groups groups(static_cast<size_t>(k));
    for (int i = 0; i < n; ++i) {
        // The first k shuffled items go one to each group, the others to a random one. With holes
        // and k = 3 the draw is from 0 to 3, and a 3 leaves the item out.
        const int g = i < k ? i : int(rng() % unsigned(k + (holes ? 1 : 0)));
        if (g < k) groups[size_t(g)].push_back(items[size_t(i)]);
    }
    for (const std::vector<int>& g : groups) EXPECT_TRUE(s.append(vec(g)));
    // With holes the split's n is one more than the largest item listed.
    return s;
}

TEST(SetSplit, HungarianEqualsEnumeration) {
    std::mt19937 rng(20261217);
    // Counts the trials that were really compared, so that skipping too many cannot pass
    // unnoticed.
    int compared = 0;
    for (int k = 1; k <= 7; ++k) {
        for (int trial = 0; trial < 60; ++trial) {
            // Few items per group make many ties.
            const int n = k + int(rng() % unsigned(3 * k + 1));
            // One trial in three has holes. Over seven values of k that leaves 280 trials without
            // holes, which can be aligned, so the final bound of 300 also needs more than 20 of
            // the 140 with holes.
            const bool holes = trial % 3 == 0;
            const SetSplit A = randomSplit(rng, n, k, holes);
            const SetSplit B = randomSplit(rng, n, k, holes);
            if (!SetSplit::canAlign(A, B)) continue;  // holes at the end changed n
            int ms = -1;
            int mh = -1;
            const Mapping s = SetSplit::alignStupid(A, B, &ms);
            const Mapping h = SetSplit::alignHungarian(A, B, &mh);
            // The pairings themselves must agree, not just their scores, so both methods have to
            // break ties the same way. The splits are printed on a mismatch because they are
            // random.
            ASSERT_EQ(values(h.AtoBVector()), values(s.AtoBVector()))
                << A.toString().cs() << B.toString().cs();
            ASSERT_EQ(values(h.BtoAVector()), values(s.BtoAVector()));
            ASSERT_EQ(mh, ms);
            ++compared;
        }
    }
    EXPECT_GT(compared, 300);
}

TEST(SetSplit, ManyGroupsGoByAssignment) {
    std::mt19937 rng(42);
    // Eight groups: alignStupid still enumerates, and agrees.
    for (int trial = 0; trial < 5; ++trial) {
        // Without holes all 20 items are grouped, so both splits have the same size and can be
        // aligned without asking canAlign.
        const SetSplit A = randomSplit(rng, 20, 8, false);
        const SetSplit B = randomSplit(rng, 20, 8, false);
        int ms = -1;
        int mh = -1;
        EXPECT_EQ(values(SetSplit::alignStupid(A, B, &ms).AtoBVector()),
                  values(SetSplit::alignHungarian(A, B, &mh).AtoBVector()));
        EXPECT_EQ(ms, mh);
    }
    // Twelve groups: B is A with its groups renumbered, so the least score
    // is 0 and the pairing undoes the renumbering.
    const SetSplit A = randomSplit(rng, 40, 12, false);
    std::vector<int> renumber(12);
    // 5 and 12 share no factor, so the products modulo 12 hit each group once: 0, 5, 10, 3, 8 and
    // so on.
    for (int g = 0; g < 12; ++g) renumber[size_t(g)] = (g * 5) % 12;
    Groups shuffled(12);
    // Group g of A becomes group renumber[g] of B, so the mapping from A to B has to equal
    // renumber.
    for (int g = 0; g < 12; ++g) shuffled[size_t(renumber[size_t(g)])] = values(A[g]);
    const SetSplit B = byGroups(shuffled);
    int ms = -1;
    int mh = -1;
    const Mapping s = SetSplit::alignStupid(A, B, &ms);
    const Mapping h = SetSplit::alignHungarian(A, B, &mh);
    EXPECT_EQ(values(s.AtoBVector()), std::vector<int>(renumber.begin(), renumber.end()));
    EXPECT_EQ(values(s.AtoBVector()), values(h.AtoBVector()));
    EXPECT_EQ(ms, 40);
    EXPECT_EQ(mh, 40);
    // Twelve groups of two items over 24 items paired as (2i, 2i+1) against
    // (2i+1, 2i+2): every pairing scores the same or worse than the first
    // lexicographic one that is optimal.
    Groups a12, b12;
    // Group g of A shares item 2g + 1 with group g of B and item 2g with the group before it. The
    // modulo closes the ring, so the last B group is {23, 0}. Two pairings are therefore optimal,
    // the identity and the shift by one, and the identity comes first.
    for (int g = 0; g < 12; ++g) {
        a12.push_back({2 * g, 2 * g + 1});
        b12.push_back({2 * g + 1, (2 * g + 2) % 24});
    }
    const SetSplit A12 = byGroups(a12);
    const SetSplit B12 = byGroups(b12);
    const Mapping m12 = SetSplit::alignStupid(A12, B12, &ms);
    EXPECT_TRUE(Mapping::isPermutation(m12.AtoBVector()));
    EXPECT_EQ(values(m12.AtoBVector()),
              values(SetSplit::alignHungarian(A12, B12, &mh).AtoBVector()));
    EXPECT_EQ(ms, mh);
    // Each pair scores 2, in total 24, and 24 - 24 / 2 = 12.
    EXPECT_EQ(ms, 12);  // each A group shares one item with its partner
    EXPECT_EQ(values(m12.AtoBVector()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

}  // namespace

}  // namespace setsplit_test
