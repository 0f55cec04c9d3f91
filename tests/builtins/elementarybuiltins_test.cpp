// The elementary and random built-ins called directly: when an array form
// works in place and when on a copy, what a refused element leaves behind,
// null elements, and the shapes of the results that are built anew.
#include "builtins/elementarybuiltins.h"
#include "builtins/randombuiltins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "containers/vunmatrix.h"
#include "handlercall.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"

namespace elementarybuiltins_test {

namespace {

using handlercall::call;
using handlercall::ints;

// The new array has no holder yet. It must go straight into a ValueRef or into call(), which holds
// it.
RarrayValue* reals(std::initializer_list<double> values) {
    return new RarrayValue(std::data(values), int(values.size()));
}

// Calls `handler` with the one argument `temporary`, held by the caller
// alone as the interpreter holds a temporary on its stack.
ValueRef callOnTemporary(BuiltinHandler handler, const ValueRef& temporary) {
    // Nothing here adds a holder, unlike call(), whose own references would make an argument look
    // shared. The tests of the in-place path therefore have to go through this function.
    Value* arguments[] = {temporary.get()};
    return ValueRef(handler(1, arguments, nullptr));
}

// Copies the elements out, so the result stays valid when the array is changed or released. The
// cast is unchecked: the value must be an array of reals and not null.
std::vector<double> realsOf(const ValueRef& v) {
    const Array<double>& a = static_cast<RarrayValue*>(v.get())->storage();
    return std::vector<double>(a.data, a.data + a.size);
}

std::vector<int> intsOf(const ValueRef& v) {
    // The elements are copied before a temporary reference passed as the argument dies, so the
    // answer of call() can be handed in directly.
    const Array<int>& a = static_cast<IarrayValue*>(v.get())->storage();
    return std::vector<int>(a.data, a.data + a.size);
}

TEST(ElementwiseForms, TemporaryInPlaceSharedOnACopy) {
    ValueRef temporary(reals({4.0, 9.0}));
    ValueRef result = callOnTemporary(fSqrt_R, temporary);
    // The same pointer coming back is the proof that the array was changed in place.
    EXPECT_EQ(result.get(), temporary.get());
    EXPECT_EQ(realsOf(result), (std::vector<double>{2.0, 3.0}));

    ValueRef shared(reals({4.0, 9.0}));
    ValueRef other = shared;  // a second holder
    result = callOnTemporary(fSqrt_R, shared);
    EXPECT_NE(result.get(), shared.get());
    EXPECT_EQ(realsOf(result), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(realsOf(shared), (std::vector<double>{4.0, 9.0}));
}

TEST(ElementwiseForms, ARefusedElementLeavesTheEarlierOnesReplaced) {
    ValueRef temporary(reals({4.0, -1.0, 9.0}));
    EXPECT_FALSE(callOnTemporary(fSqrt_R, temporary));
    // The work runs from the front: 4 has become 2, -1 stops it, and 9 is never reached. The
    // answer is null, but the elements already replaced are not restored.
    EXPECT_EQ(realsOf(temporary), (std::vector<double>{2.0, -1.0, 9.0}));
    // A NaN fails every domain test.
    ValueRef nan(reals({NAN}));
    EXPECT_FALSE(call(fLog_R, {nan.get()}));
    EXPECT_FALSE(call(fAcos_R, {nan.get()}));
}

// Long arrays are checked and mapped in runs of numbers: a refused number at
// either side of a run's edge stops the work at that number in place, and
// leaves a shared array alone.
TEST(ElementwiseForms, ARefusalInALongArrayStopsAtItsNumber) {
    const int n = 1500;
    // The positions sit on both sides of 512 and 1024, at the very first and the very last
    // element; -1 stands for an array in which nothing is refused.
    for (int refused : {0, 511, 512, 513, 1023, 1024, n - 1, -1}) {
        SCOPED_TRACE(refused);
        std::vector<double> values(n);
        // Every value is at least 1, so the single -0.5 is the only one the root can refuse.
        for (int i = 0; i < n; ++i) values[i] = 1.0 + i * 0.37;
        if (refused >= 0) values[refused] = -0.5;
        std::vector<double> expected = values;
        // Only the numbers before the refused one are expected as roots; that number and all after
        // it keep their old values.
        const int stop = refused >= 0 ? refused : n;
        for (int i = 0; i < stop; ++i) expected[i] = std::sqrt(values[i]);

        ValueRef temporary(new RarrayValue(values.data(), n));
        ValueRef result = callOnTemporary(fSqrt_R, temporary);
        EXPECT_EQ(bool(result), refused < 0);
        EXPECT_EQ(realsOf(temporary), expected);

        ValueRef shared(new RarrayValue(values.data(), n));
        ValueRef other = shared;
        result = callOnTemporary(fSqrt_R, shared);
        EXPECT_EQ(bool(result), refused < 0);
        // This holds whether the call succeeds or not: with a second holder the roots go to a
        // copy, so even a refusal halfway through leaves no trace here.
        EXPECT_EQ(realsOf(shared), values);
        if (result) {
            EXPECT_EQ(realsOf(result), expected);
        }
    }
}

TEST(ElementwiseForms, AcoshSkipsNullElementsStoringZero) {
    // The middle value 0.5 lies below 1, outside the domain of acosh, and would be refused if it
    // were not null. The outer ones give acosh(1) = 0, so all three cells end up as 0 and only the
    // null mark tells the middle one apart.
    ValueRef temporary(reals({1.0, 0.5, 1.0}));
    static_cast<RarrayValue*>(temporary.get())->setNull(1);
    ValueRef result = call(fAcosh_R, {temporary.get()});
    ASSERT_TRUE(result);
    EXPECT_EQ(realsOf(result), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_TRUE(static_cast<RarrayValue*>(result.get())->isNull(1));
    // Elsewhere a null element keeps its mark and is transformed.
    ValueRef squares(reals({2.0, 3.0}));
    static_cast<RarrayValue*>(squares.get())->setNull(0);
    result = call(fSquare_R, {squares.get()});
    // The null element is squared like the other, 2 to 4, and its mark survives.
    EXPECT_EQ(realsOf(result), (std::vector<double>{4.0, 9.0}));
    EXPECT_TRUE(static_cast<RarrayValue*>(result.get())->isNull(0));
}

TEST(ElementwiseForms, IntegerDividerZeroChangesNothing) {
    ValueRef temporary(ints({7, -8}));
    for (auto handler : {fMod_I, fRemainder_I}) {
        // The divider is made anew in each round, because call() drops its hold on it when it
        // returns.
        EXPECT_FALSE(call(handler, {temporary.get(), makeIntValue(0)}));
        EXPECT_EQ(intsOf(temporary), (std::vector<int>{7, -8}));
    }
    EXPECT_FALSE(call(fMod_i, {makeIntValue(7), makeIntValue(0)}));
    // The real forms keep the IEEE result.
    ValueRef real = call(fMod_r, {new RealValue(7.0), new RealValue(0.0)});
    EXPECT_TRUE(std::isnan(static_cast<RealValue*>(real.get())->value()));
    // The result is not negative even for a negative divider. INT_MIN leaves -2 on division by 7,
    // which is raised by 7 to 5; INT_MAX leaves 1.
    ValueRef extreme = call(fMod_I, {ints({INT_MIN, INT_MAX}), makeIntValue(-7)});
    EXPECT_EQ(intsOf(extreme), (std::vector<int>{5, 1}));
}

TEST(ElementwiseForms, MatrixInPlaceAndAbsAlwaysCopies) {
    ValueRef matrix(new MatrixValue(2, 2, 4.0));
    ValueRef result = callOnTemporary(fSqrt_M, matrix);
    EXPECT_EQ(result.get(), matrix.get());
    EXPECT_EQ(static_cast<MatrixValue*>(matrix.get())->floatMatrix().data[1][1], 2.0);

    ValueRef negative(reals({-1.5, 2.0}));
    // The array has a single holder, which is enough for the root to work in place, yet fAbs still
    // answers with a new array.
    result = callOnTemporary(fAbs, negative);
    EXPECT_NE(result.get(), negative.get());
    EXPECT_EQ(realsOf(result), (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(realsOf(negative), (std::vector<double>{-1.5, 2.0}));
    result = call(fAbs, {makeIntValue(INT_MIN)});
    // The positive counterpart of INT_MIN does not fit an int, so the value comes back unchanged.
    EXPECT_EQ(static_cast<IntValue*>(result.get())->value(), INT_MIN);
}

TEST(ElementwiseForms, SignOfANaNIsMinusOne) {
    ValueRef result = call(fSign_r, {new RealValue(NAN)});
    EXPECT_EQ(static_cast<IntValue*>(result.get())->value(), -1);
    // The array form answers with reals, while the form for one number gives an integer.
    result = call(fSign_R, {reals({NAN, 0.0, 2.5})});
    EXPECT_EQ(realsOf(result), (std::vector<double>{-1.0, 0.0, 1.0}));
}

TEST(Power, AdjacencyOfMarkedItems) {
    // The adjacency is an n by n matrix laid out row by row, with a 1 where two different items
    // are both marked. For marks 1, 0, 1 these are cells (0, 2) and (2, 0), positions 2 and 6. A
    // single item has no partner, and any number other than 0 counts as a mark, -1 included.
    const struct {
        std::vector<int> marks;
        std::vector<int> adjacency;
    } cases[] = {
        {{}, {}},
        {{5}, {0}},
        {{1, 0, 1}, {0, 0, 1, 0, 0, 0, 1, 0, 0}},
        {{2, -1}, {0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        ValueRef marks(new IarrayValue(c.marks.data(), int(c.marks.size())));
        EXPECT_EQ(intsOf(call(fPower_I, {marks.get()})), c.adjacency);
    }
}

TEST(Atan2, ArraysMakeANewArray) {
    ValueRef x(reals({1.0, 0.0}));
    ValueRef y(reals({0.0, -1.0}));
    ValueRef result = call(fAtan2_R, {x.get(), y.get()});
    // The angles are in degrees and the first argument plays the part of the sine: (1, 0) gives 90
    // and (0, -1) gives 180.
    EXPECT_EQ(realsOf(result), (std::vector<double>{90.0, 180.0}));
    EXPECT_EQ(realsOf(x), (std::vector<double>{1.0, 0.0}));
    // Arrays of different lengths are refused.
    EXPECT_FALSE(call(fAtan2_R, {reals({1.0}), reals({1.0, 2.0})}));
}

TEST(RandomDraws, WeightsGiveTheirShares) {
    ValueRef weights(ints({0, 3, 1}));
    ValueRef drawn = call(fRandom_freq, {weights.get(), makeIntValue(4000)});
    // Categories are numbered from 1, so slot 0 must stay empty, and slot 1 belongs to the weight
    // 0.
    int counts[4] = {};
    // Held in a named vector: GCC 12 at -O3 takes the loop over a temporary
    // for a delete of a pointer off the heap when the file is compiled in a
    // batch with others.
    const std::vector<int> draws = intsOf(drawn);
    for (int k : draws) ++counts[k];
    EXPECT_EQ(counts[0] + counts[1], 0);
    // The share expected is 3/(0+3+1) = 0.75. The standard deviation over 4000 draws is about
    // 0.007, so the margin of 0.04 is nearly six of them and a chance failure is very unlikely.
    EXPECT_NEAR(counts[2] / 4000.0, 0.75, 0.04);
    // All weights 0: always the last category.
    drawn = call(fRandom_freq, {reals({0.0, 0.0}), makeIntValue(5)});
    EXPECT_EQ(intsOf(drawn), (std::vector<int>{2, 2, 2, 2, 2}));
    EXPECT_EQ(intsOf(call(fRandom_freq, {ints({}), makeIntValue(0)})), std::vector<int>{});
    // One negative weight refuses the whole call.
    EXPECT_FALSE(call(fRandom_freq, {ints({1, -1}), makeIntValue(5)}));
}

TEST(RandomDraws, ClosedRangesAtTheIntegerEnds) {
    ValueRef drawn =
        call(fRandom_iii, {makeIntValue(INT_MAX - 1), makeIntValue(INT_MAX), makeIntValue(200)});
    bool sawTop = false;
    const std::vector<int> values = intsOf(drawn);
    for (int k : values) {
        // A range computed with an int overflow would give numbers far below this bound. No upper
        // check is needed, as no int exceeds INT_MAX.
        EXPECT_GE(k, INT_MAX - 1);
        sawTop = sawTop || k == INT_MAX;
    }
    // With two equally likely values, 200 draws without the top one are practically impossible, so
    // a missing top means that the range is not closed.
    EXPECT_TRUE(sawTop);
    ValueRef one = call(fRandom_i, {makeIntValue(1)});
    EXPECT_EQ(static_cast<IntValue*>(one.get())->value(), 1);
}

TEST(Shuffle, PermutesInPlaceOrACopy) {
    ValueRef alone(ints({1, 2, 3, 4, 5, 6, 7, 8}));
    ValueRef result = callOnTemporary(fShuffle_N, alone);
    EXPECT_EQ(result.get(), alone.get());
    // The order is random, so the numbers are sorted before comparing: each must still be there
    // exactly once.
    std::vector<int> sorted = intsOf(result);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    ValueRef shared(ints({1, 2, 3, 4, 5, 6, 7, 8}));
    ValueRef other = shared;
    result = callOnTemporary(fShuffle_N, shared);
    EXPECT_NE(result.get(), shared.get());
    EXPECT_EQ(intsOf(shared), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Shuffle, StringPermutationsShareNothing) {
    ValueRef list = call(fShuffle_si, {makeStringValue("aabbcc"), makeIntValue(3)});
    auto* texts = static_cast<SarrayValue*>(list.get());
    ASSERT_EQ(texts->size(0, -1), 3);
    for (int k = 0; k < 3; ++k) {
        const VunString& t = texts->storage().data[k];
        std::string s(t.cs(), t.length());
        // Sorting undoes any permutation, so a letter lost, doubled or taken from another text
        // would show. The sort works on a copy and leaves the array alone.
        std::sort(s.begin(), s.end());
        EXPECT_EQ(s, "aabbcc");
    }
}

}  // namespace

}  // namespace elementarybuiltins_test
