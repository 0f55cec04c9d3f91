// Index mappings: the constructors and their refusals, the fillers, the
// static operations over index vectors and the text form.
#include "sets/mapping.h"

#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// The tests check Mapping, which keeps two index vectors, A to B and B to A, each the inverse of
// the other, with -1 for a position without a partner. Tables feed plain vectors through vec() and
// compare the results through values(), so failures print readable lists. The constructors come
// first, with the size of B derived or given, then the checks that end the program, the static
// functions over bare vectors, and the operations that change a mapping in place.
NumVector<int> vec(std::vector<int> values) {
    NumVector<int> v;
    for (int x : values) v.append(x);
    return v;
}

std::vector<int> values(const NumVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

TEST(Mapping, DerivedDimB) {
    struct Case {
        std::vector<int> v;
        int startsFrom;
        bool atobNull;
        std::vector<int> atob;
        bool btoaNull;
        std::vector<int> btoa;
    };
    // B's size is the largest index plus one: {0, -1, 1} gives 2, and B's positions lead back to 0
    // and 2. Starting from 1, {1, 2, 3} shifts to {0, 1, 2}. A repeated index or one below -1
    // after the shift is refused. The INT_MIN and INT_MAX rows would overflow when shifted, and
    // are refused as well.
    const Case cases[] = {
        {{0, -1, 1}, 0, false, {0, -1, 1}, false, {0, 2}},
        {{1, 2, 3}, 1, false, {0, 1, 2}, false, {0, 1, 2}},
        {{-1, -1}, 0, false, {-1, -1}, false, {}},
        {{0, 0}, 0, true, {}, false, {0}},
        {{0, -2}, 0, true, {}, true, {}},
        {{}, 0, true, {}, true, {}},
        {{INT_MIN, 0}, 1, true, {}, true, {}},
        {{INT_MAX}, -1, true, {}, true, {}},
    };
    for (const Case& c : cases) {
        const Mapping m(vec(c.v), c.startsFrom);
        SCOPED_TRACE(testing::PrintToString(c.v));
        // Null and empty are different states that values() shows alike, so null is checked
        // separately: {-1, -1} leaves B empty but not null.
        EXPECT_EQ(m.AtoBVector().isNull(), c.atobNull);
        EXPECT_EQ(values(m.AtoBVector()), c.atob);
        EXPECT_EQ(m.BtoAVector().isNull(), c.btoaNull);
        EXPECT_EQ(values(m.BtoAVector()), c.btoa);
        EXPECT_EQ(m.dimA(), int(c.atob.size()));
        if (!c.atobNull) {
            EXPECT_TRUE(m.isCorrect());
        }
    }
    const int raw[] = {2, 1};
    const Mapping fromArray(raw, 2, 1);
    EXPECT_EQ(values(fromArray.AtoBVector()), (std::vector<int>{1, 0}));
    EXPECT_EQ(values(fromArray.BtoAVector()), (std::vector<int>{1, 0}));
}

TEST(Mapping, GivenDimBIgnoringErrorsNeverFails) {
    struct Case {
        std::vector<int> v;
        int dimB;
        std::vector<int> atob;
        std::vector<int> btoa;
        bool correct;
    };
    // Indices outside B become -1, as the 5 does for size 3, and a negative size counts as zero. A
    // repeated index stays in A to B while B keeps the first partner, so {0, 0} is the one row
    // that is not correct.
    const Case cases[] = {
        {{0, 5, 1}, 3, {0, -1, 1}, {0, 2, -1}, true},
        {{0, 0}, 2, {0, 0}, {0, -1}, false},
        {{}, 2, {}, {-1, -1}, true},
        {{INT_MIN, 1}, 2, {-1, 1}, {-1, 1}, true},
        {{0, 1}, -3, {-1, -1}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.v));
        const Mapping m(vec(c.v), c.dimB, true, 0);
        EXPECT_EQ(values(m.AtoBVector()), c.atob);
        EXPECT_EQ(values(m.BtoAVector()), c.btoa);
        EXPECT_EQ(m.isCorrect(), c.correct);
    }
    Mapping filler(vec({0, 5, 1}), 3, true, 0);
    const int raw[] = {0, 5, 1};
    // The return value still reports the bad index 5 even though errors are ignored. The next call
    // passes the strict form because with a length of 1 it reads just the first entry.
    EXPECT_FALSE(filler.initByIndexVector(raw, 3, 3, true, 0));
    EXPECT_TRUE(filler.initByIndexVector(raw, 1, 3, false, 0));
}

TEST(MappingDeathTest, FailedChecks) {
    // The patterns quote the source text of the failed condition and the function's name, so
    // rewording a check in Mapping means changing it here too.
    const char* vectorForm =
        "initByIndexVector(v.getData(),v.size(),dimB,ignoreErrors,startsFrom) || ignoreErrors";
    EXPECT_DEATH(Mapping(vec({0, 5, 1}), 3, false, 0), failedCheck(vectorForm, "Mapping"));
    // The strict form refuses an empty vector, which the form ignoring errors accepts.
    EXPECT_DEATH(Mapping(vec({}), 3, false, 0), failedCheck(vectorForm, "Mapping"));
    const int raw[] = {0, 0};
    EXPECT_DEATH(Mapping(raw, 2, 2, false, 0),
                 failedCheck("initByIndexVector(v,n,dimB,ignoreErrors,startsFrom) || ignoreErrors",
                             "Mapping"));
    EXPECT_DEATH(Mapping(vec({0, 0}), vec({0, -1})), failedCheck("isCorrect()", "Mapping"));
    const Mapping m(vec({0, -1, 1}), 0);
    EXPECT_DEATH(m.AtoB(3), failedCheck("i>=0 && i<dimA()", "AtoB"));
    EXPECT_DEATH(m.BtoA(-1), failedCheck("i>=0 && i<dimB()", "BtoA"));
    // The vector has two entries, so its index 2 fits B's size of 3 but cannot be part of a
    // permutation of two.
    Mapping notPerm(vec({0, 2}), 3, true, 0);
    EXPECT_DEATH(notPerm.setBijectiveBtoA(), failedCheck("isUnlinked() && isGoodPos(n)", "q"));
}

TEST(Mapping, NextPermAndPermutationTest) {
    NumVector<int> v = vec({0, 2, 1});
    // Steps go in lexicographic order. From the last order, such as 2 1 0, the call returns false
    // and leaves the vector as it is.
    EXPECT_TRUE(Mapping::nextPerm(v));
    EXPECT_EQ(values(v), (std::vector<int>{1, 0, 2}));
    for (std::vector<int> last : {std::vector<int>{2, 1, 0}, std::vector<int>{4}}) {
        NumVector<int> w = vec(last);
        EXPECT_FALSE(Mapping::nextPerm(w));
        EXPECT_EQ(values(w), last);
    }
    NumVector<int> four = vec({0, 1, 2, 3});
    int trues = 0;
    while (Mapping::nextPerm(four)) ++trues;
    // Four values have 24 orders, and the first is the starting one, which leaves 23 steps.
    EXPECT_EQ(trues, 23);
    EXPECT_EQ(values(four), (std::vector<int>{3, 2, 1, 0}));
    // A repeated value still ends: 0 0 1 has three distinct orders.
    NumVector<int> rep = vec({0, 0, 1});
    trues = 0;
    while (Mapping::nextPerm(rep)) ++trues;
    EXPECT_EQ(trues, 2);

    struct Case {
        std::vector<int> v;
        bool permutation;
    };
    const Case cases[] = {
        {{2, 0, 1}, true}, {{0, 0}, false}, {{0, 3}, false}, {{}, true}, {{-1, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Mapping::isPermutation(vec(c.v)), c.permutation) << testing::PrintToString(c.v);
    EXPECT_TRUE(Mapping::isPermutation(NumVector<int>()));
}

TEST(Mapping, IndexVectorOperations) {
    // Each entry of the first vector picks from the second: 1 gives 7, -1 stays, 0 gives 5. An
    // index past the end, like the 2 below, gives -1.
    EXPECT_EQ(values(Mapping::composition(vec({1, -1, 0}), vec({5, 7}))),
              (std::vector<int>{7, -1, 5}));
    EXPECT_EQ(values(Mapping::composition(vec({2}), vec({5, 7}))), (std::vector<int>{-1}));

    // The nines show which entries get written: {2, -1, 0} packs to {2, 0}, so value 2 is now at 0
    // and value 0 at 1, while entry 1 keeps its 9.
    NumVector<int> inv = vec({9, 9, 9});
    int removed = -1;
    EXPECT_EQ(values(Mapping::removeNulls(vec({2, -1, 0}), inv, &removed)),
              (std::vector<int>{2, 0}));
    EXPECT_EQ(values(inv), (std::vector<int>{1, 9, 0}));
    EXPECT_EQ(removed, 1);
    const NumVector<int> clean = vec({1, 0});
    NumVector<int> untouched = vec({4, 4});
    const NumVector<int> same = Mapping::removeNulls(clean, untouched, nullptr);
    // With nothing to remove, the result shares the input's data, the inverse stays untouched and
    // a null counter is accepted.
    EXPECT_EQ(same.getData(), clean.getData());
    EXPECT_EQ(values(untouched), (std::vector<int>{4, 4}));

    NumVector<int> v = vec({1, 0});
    NumVector<int> w = vec({1, 0});
    // Two nulls go in at position 1, so the entry of w that pointed to 1 now points to 3, and the
    // two stay inverse to each other.
    Mapping::insertNullsAt(v, w, 1, 2);
    EXPECT_EQ(values(v), (std::vector<int>{1, -1, -1, 0}));
    EXPECT_EQ(values(w), (std::vector<int>{3, 0}));
    EXPECT_TRUE(Mapping::checkCorrectAtoB(v, w) && Mapping::checkCorrectAtoB(w, v));
    // A position past the end appends.
    Mapping::insertNullsAt(v, w, 9, 1);
    EXPECT_EQ(values(v), (std::vector<int>{1, -1, -1, 0, -1}));

    struct Check {
        std::vector<int> x, y;
        bool correct;
    };
    const Check checks[] = {
        {{1, -1, 0}, {2, 0}, true}, {{1, 0}, {0, 1}, false}, {{-2}, {0}, false}, {{3}, {0}, false}};
    for (const Check& c : checks)
        EXPECT_EQ(Mapping::checkCorrectAtoB(vec(c.x), vec(c.y)), c.correct);
}

TEST(Mapping, RebuildsAndFilter) {
    Mapping m(vec({2, 0, 1}), 0);
    // A size of 4 for three entries leaves B's last position without a partner; the bijective form
    // below returns to three.
    m.setBtoA(4);
    EXPECT_EQ(values(m.BtoAVector()), (std::vector<int>{1, 2, 0, -1}));
    m.setBijectiveBtoA();
    EXPECT_EQ(values(m.BtoAVector()), (std::vector<int>{1, 2, 0}));

    Mapping ab(vec({1, 0}), 0);         // A to B, dimB 2
    Mapping bc(vec({2, -1, 0, 1}), 0);  // dimA 4: no composition
    const Mapping before = ab;
    // The second mapping's A side must have the size of the first one's B side. Here it is 4
    // against 2, so the call fails and changes nothing.
    EXPECT_FALSE(ab.filter(bc));
    EXPECT_EQ(values(ab.AtoBVector()), values(before.AtoBVector()));
    Mapping bc2(vec({1, 0}), 0);
    // On success the mapping becomes the composition: 0 goes to 1 and back to 0, and 1 likewise
    // returns to 1, with B to A rebuilt to match.
    EXPECT_TRUE(ab.filter(bc2));
    EXPECT_EQ(values(ab.AtoBVector()), (std::vector<int>{0, 1}));
    EXPECT_EQ(values(ab.BtoAVector()), (std::vector<int>{0, 1}));
    Mapping ab3(vec({1, 0}), 0);
    EXPECT_TRUE(ab3.filter(Mapping(vec({0, 1}), 2, true, 0)));
    EXPECT_TRUE(ab3.isCorrect());
}

TEST(Mapping, TextForm) {
    Mapping m(vec({1, 0, -1}), vec({1, 0}));
    // Every index is followed by a blank, the last one too, and an empty vector prints as "()".
    EXPECT_STREQ(m.toString().cs(), "{\n(1 0 -1 )\n(1 0 )\n}");
    EXPECT_STREQ(Mapping().toString().cs(), "{\n()\n()\n}");
}

}  // namespace
