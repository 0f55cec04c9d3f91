// The statistics, aggregation and distribution built-ins called directly,
// and the plain routines under them.
#include "builtins/statbuiltins.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "builtins/distbuiltins.h"
#include "builtins/groupbuiltins.h"
#include "builtins/handlercall.h"
#include "builtins/matrixbuiltins.h"
#include "builtins/statvalues.h"
#include "containers/vunmatrix.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"

namespace statbuiltins_test {

namespace {

using handlercall::call;
using handlercall::ints;
using handlercall::text;

// Returns a new array that no ValueRef holds yet, so the caller must pass it on to one or to a
// call. The bytes behind `values` last only for the caller's full expression, while the tests read
// the array in later statements.
Value* reals(std::initializer_list<double> values) {
    return new RarrayValue(std::data(values), int(values.size()));
}

// The cast is unchecked: the value must really be a RealValue, and a null reference must be ruled
// out before this is called.
double realOf(const ValueRef& v) { return static_cast<RealValue*>(v.get())->value(); }

// Calls `handler` with the values of a table row (each held for the call).
ValueRef callWith(BuiltinHandler handler, const std::vector<Value*>& arguments) {
    // A reference to each argument is taken before the handler runs, so values made with `new` in
    // a table row outlive the call. The result is wrapped before `held` is destroyed, so a handler
    // that returns one of its own arguments still gives a live value.
    std::vector<ValueRef> held(arguments.begin(), arguments.end());
    std::vector<Value*> raw(arguments);
    return ValueRef(handler(int(raw.size()), raw.data(), nullptr));
}

// What the message writers were given during a test.
struct Capture {
    // Collects the output hook's text unchanged, whereas `errors` gets a "|" after each message.
    // `warnOn` is what the hook answers when a handler asks whether warnings are on.
    std::string out;
    std::string errors;
    bool warnOn = true;
};
// The hook lambdas capture nothing, so they reach the running test's state through this pointer.
// It is valid only between SetUp and TearDown.
Capture* capture = nullptr;

// Fixture for tests that run handlers: SetUp points `capture` at this object's state and installs
// the hooks that write there. TearDown clears the pointer before `state_` is destroyed.
class StatBuiltinsTest : public testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        capture = &state_;
        // The bytes come with a length and are appended by count, so the text needs no terminator.
        vunHooks().outWrite = [](const char* bytes, size_t n) { capture->out.append(bytes, n); };
        vunHooks().outFlush = [] {};
        // Only two switches can be on: Warn follows the test's `warnOn` and Error is on
        // throughout. Any other switch reads as off.
        vunHooks().switchOn = [](ShellSwitch which) {
            return which == ShellSwitch::Warn ? capture->warnOn : which == ShellSwitch::Error;
        };
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            // vsnprintf cuts a message at 511 characters, so a longer one would be compared only
            // by its beginning.
            char buf[512];
            std::vsnprintf(buf, sizeof buf, format, args);
            capture->errors += buf;
            capture->errors += "|";
            return 0;
        };
    }
    void TearDown() override { capture = nullptr; }

    HooksGuard guard_;
    Capture state_;
};

TEST(StatRoutines, SumsMeansAndRanks) {
    const int big[] = {INT_MAX, INT_MAX, 2};
    // The sum is 4294967296, past the range of a 32-bit int, so the routine must add in a wider
    // type. The expected value is computed as long for the same reason.
    EXPECT_EQ(sumOfIntegers(big, 3), 2L * INT_MAX + 2);
    EXPECT_EQ(sumOfIntegers(big, 0), 0);

    const double x[] = {1.0, 3.0};
    const double w[] = {3.0, 1.0};
    const double cancel[] = {1.0, -1.0};
    // -7.0 is a marker. The good call must replace it with (1*3 + 3*1) / 4 = 1.5, and the refused
    // calls, with weights adding up to 0 or with no elements, must leave it alone.
    double mean = -7.0;
    EXPECT_TRUE(weightedMean(x, w, 2, mean));
    EXPECT_DOUBLE_EQ(mean, 1.5);
    mean = -7.0;
    EXPECT_FALSE(weightedMean(x, cancel, 2, mean));
    EXPECT_FALSE(weightedMean(x, w, 0, mean));
    EXPECT_EQ(mean, -7.0);

    // Ranks count from 1. The rows fit n * percent / 100 rounded down but not below 1: 10 elements
    // at 99.9 give 9.99, hence 9, and 4 elements at 0 give 1.
    struct Row {
        int n;
        double percent;
        int rank;
    } rows[] = {{4, 50, 2}, {4, 100, 4}, {4, 0, 1}, {1, 100, 1}, {10, 99.9, 9}, {10, 100, 10}};
    for (const Row& r : rows)
        EXPECT_EQ(percentileRank(r.n, r.percent), r.rank) << r.n << " " << r.percent;
}

// Every rank is an element, and a sorted array, read directly, gives the
// same element as the selection on an unsorted one.
TEST_F(StatBuiltinsTest, PercentileReadsSortedAndSelectsUnsorted) {
    const std::vector<double> values = {7.5, -2.0, 9.0, 3.0, 3.0, 11.0, 0.5};
    ValueRef unsorted(reals({7.5, -2.0, 9.0, 3.0, 3.0, 11.0, 0.5}));
    ValueRef ascending(reals({-2.0, 0.5, 3.0, 3.0, 7.5, 9.0, 11.0}));
    // The mark tells the handler that the data is already in order, 1 for ascending and 2 for
    // descending. It must match the real order of the elements, since the array is then read by
    // position.
    static_cast<RarrayValue*>(ascending.get())->setSortedMark(1);
    ValueRef descending(reals({11.0, 9.0, 7.5, 3.0, 3.0, 0.5, -2.0}));
    static_cast<RarrayValue*>(descending.get())->setSortedMark(2);
    const double expected[] = {-2.0, 0.5, 3.0, 3.0, 7.5, 9.0, 11.0};
    for (double p : {0.0, 10.0, 33.4, 50.0, 66.7, 99.0, 100.0}) {
        // The rank counts from 1 and the array from 0, hence the - 1. For p = 50 the rank is 3.5
        // rounded down to 3, so element 2, which is 3.0; for p = 99 it is 6, which gives 9.0.
        const double want = expected[percentileRank(7, p) - 1];
        // Ranks count from the smallest value whatever the storage order, so in the descending
        // array rank 1 is the last element, -2.0.
        for (const ValueRef& a : {unsorted, ascending, descending}) {
            ValueRef got = call(fPercentile, {a.get(), new RealValue(p)});
            ASSERT_NE(got.get(), nullptr);
            EXPECT_EQ(realOf(got), want) << p;
        }
    }
    // The selection worked on a copy.
    EXPECT_STREQ(text(unsorted).cs(),
                 "{ 7.500000,-2.000000,9.000000,3.000000,3.000000,11.000000,0.500000 }");
    // Quantile takes the rank itself instead of a percentage: 1 is the smallest value, even though
    // it is stored last here.
    ValueRef quantile = call(fQuantile, {descending.get(), new IntValue(1)});
    EXPECT_EQ(realOf(quantile), -2.0);
}

TEST_F(StatBuiltinsTest, RefusalsGiveNullAfterTheirMessage) {
    // NaN compares false with both 0 and 100, so a range check that only looks for values below or
    // above the ends would let it pass. Its row below requires the refusal.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two empty arrays for the weighted mean have equal sizes, so they pass the size check and are
    // refused for their zero total weight, not as an empty array. An empty `message` means that
    // only the null result is checked.
    struct Row {
        BuiltinHandler handler;
        std::vector<Value*> arguments;
        const char* message;
    } rows[] = {
        {fPercentile, {reals({}), new IntValue(50)}, "empty array provided\n"},
        {fPercentile, {ints({}), new IntValue(50)}, "empty array provided\n"},
        {fPercentile, {ints({1, 2}), new RealValue(-0.5)}, "percentile out of [0.0,100.0] range"},
        {fPercentile, {ints({1, 2}), new RealValue(100.5)}, "percentile out of [0.0,100.0] range"},
        {fPercentile, {ints({1, 2}), new RealValue(nan)}, "percentile out of [0.0,100.0] range"},
        {fQuantile, {ints({1, 2}), new IntValue(3)}, "quantile position out of array range"},
        {fQuantile, {reals({1.0}), new IntValue(0)}, "quantile position out of array range"},
        {fMean_R, {reals({})}, "empty array provided\n"},
        {fMean, {ints({})}, "empty array provided\n"},
        {fMedian, {ints({})}, "empty array provided\n"},
        {fMean_R,
         {reals({1.0}), reals({1.0, 2.0})},
         "Different number of elements in array and its weights array: 1 vs 2\n"},
        {fMean_R, {reals({}), reals({})}, "zero total weight\n"},
        {fMean, {new MatrixValue(0, 3)}, "empty matrix in Mean() function\n"},
        {fMax, {}, ""},
        {fSum, {}, ""},
    };
    for (Row& row : rows) {
        // Cleared for each row, or the message of an earlier row with the same text would satisfy
        // the search.
        capture->errors.clear();
        EXPECT_EQ(callWith(row.handler, row.arguments).get(), nullptr) << row.message;
        if (row.message[0] != '\0') {
            EXPECT_NE(capture->errors.find(row.message), std::string::npos)
                << row.message << " in " << capture->errors;
        }
    }
}

TEST_F(StatBuiltinsTest, MedianOfIntegersNearTheLimit) {
    // Adding the two middle values as ints would overflow. The answer 2147483646.5 is exact in a
    // double.
    ValueRef median = call(fMedian, {ints({INT_MAX, INT_MAX - 1})});
    EXPECT_EQ(realOf(median), INT_MAX - 0.5);
    // The sum of the two values is 3.4e308, beyond the largest double, so adding first and halving
    // afterwards would give infinity.
    ValueRef huge = call(fMedian, {reals({1.7e308, 1.7e308})});
    EXPECT_EQ(realOf(huge), 1.7e308);
    // An odd count returns the middle element in its own type, so an integer array gives "3" and
    // not "3.000000".
    EXPECT_STREQ(text(call(fMedian, {ints({5, 1, 3})})).cs(), "3");
}

// The first two sums lie one step outside the int range at either end. The third has an int
// extreme among its elements but a sum that fits.
TEST_F(StatBuiltinsTest, SumWidensPastThirtyTwoBits) {
    EXPECT_STREQ(text(call(fSum, {ints({INT_MAX, 1})})).cs(), "2147483648");
    EXPECT_STREQ(text(call(fSum, {ints({INT_MIN, -1})})).cs(), "-2147483649");
    EXPECT_STREQ(text(call(fSum, {ints({INT_MAX, -1})})).cs(), "2147483646");
}

// With an array and a number, fMax lowers the elements above the limit and fMin raises those below
// it. An integer limit drops its fraction, so 2.9 acts as 2. A limit outside the int range leaves
// the array as it is, and so does INT_MIN for fMax: the 1 stays. When fMax does clip integers,
// INT_MIN itself becomes -2147483647, one above it.
TEST_F(StatBuiltinsTest, ClippingCopiesAndKeepsTheArgument) {
    struct Row {
        const char* what;
        BuiltinHandler handler;
        Value* array;
        double limit;
        const char* expected;
    } rows[] = {
        {"max of integers", fMax, ints({1, 12, INT_MIN}), 10, "{ 1,10,-2147483647 }"},
        {"max limit out of range", fMax, ints({1, INT_MIN}), 3e9, "{ 1,-2147483648 }"},
        {"max limit smallest int", fMax, ints({1, INT_MIN}), INT_MIN, "{ 1,-2147483648 }"},
        {"min of integers", fMin, ints({1, 12, INT_MIN}), 2.9, "{ 2,12,2 }"},
        {"min limit out of range", fMin, ints({1, 5}), -3e9, "{ 1,5 }"},
        {"max of reals", fMax, reals({1.0, 5.0}), 2.0, "{ 1.000000,2.000000 }"},
        {"min of reals", fMin, reals({1.0, 5.0}), 2.0, "{ 2.000000,5.000000 }"},
    };
    for (Row& row : rows) {
        ValueRef argument(row.array);
        // The text is taken before the call, so the last check of the loop shows whether the
        // handler wrote into its argument.
        const VunString before = text(argument);
        ValueRef got = call(row.handler, {argument.get(), new RealValue(row.limit)});
        ASSERT_NE(got.get(), nullptr) << row.what;
        EXPECT_NE(got.get(), argument.get()) << row.what;
        EXPECT_STREQ(text(got).cs(), row.expected) << row.what;
        EXPECT_STREQ(text(argument).cs(), before.cs()) << row.what;
    }
    // The infinity beyond the limit's side becomes the largest finite real.
    ValueRef infinite(reals({-HUGE_VAL, HUGE_VAL}));
    ValueRef low = call(fMax, {infinite.get(), new RealValue(1.0)});
    EXPECT_EQ(static_cast<RarrayValue*>(low.get())->item(0), -DBL_MAX);
    EXPECT_EQ(static_cast<RarrayValue*>(low.get())->item(1), 1.0);
    ValueRef high = call(fMin, {infinite.get(), new RealValue(1.0)});
    EXPECT_EQ(static_cast<RarrayValue*>(high.get())->item(0), 1.0);
    EXPECT_EQ(static_cast<RarrayValue*>(high.get())->item(1), DBL_MAX);
}

TEST_F(StatBuiltinsTest, ExtremesOfPlainValues) {
    // The values are held here because the test compares addresses: `b` and `c` are both 9, and
    // only the pointer tells which of them came back.
    ValueRef a(new IntValue(3));
    ValueRef b(new IntValue(9));
    ValueRef c(new IntValue(9));
    // The first of equal values, the argument itself.
    EXPECT_EQ(call(fMax, {a.get(), b.get(), c.get()}).get(), b.get());
    EXPECT_EQ(call(fMin, {b.get(), a.get(), c.get()}).get(), a.get());
    EXPECT_STREQ(text(call(fMax, {new RealValue(2.0), new RealValue(-1.0)})).cs(), "2.000000");
    EXPECT_STREQ(text(call(fMin, {new IntValue(2), new IntValue(-1)})).cs(), "-1");
}

TEST_F(StatBuiltinsTest, MeanOfMatrix) {
    ValueRef m(new MatrixValue(2, 3, 1.0));
    // Five cells of 1.0 and one of 4.0 add up to 9, and 9 / 6 = 1.5, so the mean runs over all
    // cells and not over one row or column.
    static_cast<MatrixValue*>(m.get())->floatMatrix().data[1][2] = 4.0;
    EXPECT_STREQ(text(call(fMean, {m.get()})).cs(), "1.500000");
}

// ---- distribution ----

TEST(DistRoutines, HistogramBinsCountOnlyTheirRows) {
    // The arguments are the bin count, the lower end and the width. A bin's value is its midpoint:
    // 1 + 2/2 = 2 for bin 0 and 1 + 2*2 + 2/2 = 6 for bin 2.
    HistogramBins bins(3, 1.0, 2.0);
    EXPECT_EQ(bins.value(0), 2.0);
    EXPECT_EQ(bins.value(2), 6.0);
    // Rows -1, 3 and the huge one lie outside the three bins and must be dropped without touching
    // memory beyond them. Row 2 comes twice and counts twice.
    for (long row : {0L, 2L, 2L, -1L, 3L, 1000000000000L}) bins.countIn(row);
    EXPECT_EQ(bins.count(0), 1.0);
    EXPECT_EQ(bins.count(1), 0.0);
    EXPECT_EQ(bins.count(2), 2.0);
}

TEST(DistRoutines, CorrelationAndItsProbability) {
    EXPECT_NEAR(zeroCorrelationProbability(0.0, 10), 1.0, 1e-12);
    EXPECT_LT(zeroCorrelationProbability(0.99, 30), 1e-6);
    const double x[] = {1.0, 2.0, 3.0};
    const double y[] = {2.0, 4.0, 6.5};
    const double flat[] = {5.0, 5.0, 5.0};
    const double ones[] = {1.0, 1.0, 1.0};
    const double none[] = {0.0, 0.0, 0.0};
    double r = 0.0;
    // Starts as true, so the check after the constant data shows that the routine clears it. The
    // flag separates the two refusals: data without spread leaves it false, weights adding up to
    // zero set it.
    bool zeroWeight = true;
    ASSERT_TRUE(weightedCorrelation(x, y, ones, 3, r, zeroWeight));
    // The deviations of x are -1, 0, 1 with squares adding up to 2, those of y have squares adding
    // up to 61/6, and the cross products add up to 4.5.
    EXPECT_NEAR(r, 4.5 / std::sqrt(2.0 * (61.0 / 6.0)), 1e-12);
    EXPECT_FALSE(weightedCorrelation(x, flat, ones, 3, r, zeroWeight));
    EXPECT_FALSE(zeroWeight);
    EXPECT_FALSE(weightedCorrelation(x, y, none, 3, r, zeroWeight));
    EXPECT_TRUE(zeroWeight);
}

// The forms treat a value on an inner edge differently. With a cell count or a ruler, 2 falls into
// the lower bin (0, 1, 2 make 3); with a cell size or a range it falls into the upper one. The
// range form also counts 4.00001 at an upper end of 4, but not 5. NaN is counted nowhere.
TEST_F(StatBuiltinsTest, HistogramForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // `expected` reads as rows x columns, then value:count for each row. Integers get a row for
    // every number from the smallest to the largest, gaps included, so the span from INT_MIN to
    // INT_MAX would need more rows than an int can count.
    struct Row {
        const char* what;
        BuiltinHandler handler;
        std::vector<Value*> arguments;
        const char* expected;  // null: refused
    } rows[] = {
        {"integers", fHistogram_I, {ints({2, 2, 5})}, "4x2 2:2 3:0 4:0 5:1"},
        {"no integers", fHistogram_I, {ints({})}, "0x2"},
        {"integer span beyond an int", fHistogram_I, {ints({INT_MIN, INT_MAX})}, nullptr},
        {"cells", fHistogram_Ri, {reals({0, 1, nan, 2, 3, 4}), new IntValue(2)}, "2x2 1:3 3:2"},
        {"no cells", fHistogram_Ri, {reals({0, 1}), new IntValue(0)}, nullptr},
        {"zero width", fHistogram_Ri, {reals({1, 1}), new IntValue(2)}, nullptr},
        {"all NaN", fHistogram_Ri, {reals({nan}), new IntValue(2)}, nullptr},
        {"cell size", fHistogram_Rr, {reals({0, 1, 2, 3, 4}), new RealValue(2)}, "3x2 1:2 3:2 5:1"},
        {"negative size", fHistogram_Rr, {reals({0, 1}), new RealValue(-1)}, nullptr},
        {"range",
         fHistogram_Rrrr,
         {reals({-1, 0, 1, 2, 3, 4, 4.00001, 5}), new RealValue(0), new RealValue(4),
          new RealValue(2)},
         "2x2 1:2 3:4"},
        {"empty range",
         fHistogram_Rrrr,
         {reals({1}), new RealValue(4), new RealValue(4), new RealValue(1)},
         nullptr},
        {"ruler", fHistogram_RR, {reals({0, 1, 2, 3, 4, 9}), reals({0, 2, 4})}, "2x2 1:3 3:2"},
        {"short ruler", fHistogram_RR, {reals({0, 1}), reals({1})}, nullptr},
    };
    for (Row& row : rows) {
        ValueRef got = callWith(row.handler, row.arguments);
        if (row.expected == nullptr) {
            EXPECT_EQ(got.get(), nullptr) << row.what;
            continue;
        }
        ASSERT_NE(got.get(), nullptr) << row.what;
        const FloatMatrix& m = static_cast<MatrixValue*>(got.get())->floatMatrix();
        // The casts to int below lose nothing for this table, because its bin values are whole
        // numbers. A new row with a midpoint such as 0.5 would show as 0.
        std::string picture = std::to_string(m.sizeRow) + "x" + std::to_string(m.sizeCol);
        for (int i = 0; i < m.sizeRow; ++i)
            picture +=
                " " + std::to_string(int(m.data[i][0])) + ":" + std::to_string(int(m.data[i][1]));
        EXPECT_EQ(picture, row.expected) << row.what;
    }
}

// Constant data has no correlation: the warning when warnings are on, and
// a null real either way.
TEST_F(StatBuiltinsTest, CorrelationOfConstantData) {
    for (bool warnOn : {true, false}) {
        capture->warnOn = warnOn;
        capture->out.clear();
        ValueRef r = call(fCorr, {reals({1.0, 1.0}), reals({2.0, 3.0})});
        // Unlike the refusals tested above, which return a null pointer, this is a real object
        // whose type is VTNull.
        ASSERT_NE(r.get(), nullptr);
        EXPECT_EQ(r->type(), VTNull);
        const std::string warning =
            " Warning> Correlation: some of the data arrays contain identical values or the "
            "arrays are too short\n";
        EXPECT_EQ(capture->out, warnOn ? warning : "");
    }
}

TEST_F(StatBuiltinsTest, TrimAndFind) {
    // Values outside the two limits move to the nearer limit: 1 becomes 2 and 9 becomes 6. NaN
    // stays, and the array passed in is not changed.
    ValueRef r(reals({1.0, 5.0, std::numeric_limits<double>::quiet_NaN(), 9.0}));
    EXPECT_STREQ(text(call(fTrim_IRM, {r.get(), new RealValue(2.0), new RealValue(6.0)})).cs(),
                 "{ 2.000000,5.000000,nan,6.000000 }");
    EXPECT_STREQ(text(r).cs(), "{ 1.000000,5.000000,nan,9.000000 }");
    ValueRef i(ints({1, 5, 9}));
    // With the lower limit above the upper one nothing is trimmed and the values come back as they
    // were.
    EXPECT_STREQ(text(call(fTrim_IRM, {i.get(), new IntValue(6), new IntValue(2)})).cs(),
                 "{ 1,5,9 }");
    // 95 is read as 0.95; fewer than 4 values come back unchanged.
    ValueRef few(reals({1.0, 50.0, 3.0}));
    EXPECT_STREQ(text(call(fTrim_IRM, {few.get(), new IntValue(95)})).cs(),
                 "{ 1.000000,50.000000,3.000000 }");
    // Unlike 95, a share of 0.3 is refused, even for an array too short to be trimmed.
    EXPECT_EQ(call(fTrim_IRM, {few.get(), new RealValue(0.3)}).get(), nullptr);
    // Find gives the position, counted from 1, of the nearest element. Here 5 and 9 are both 2
    // away from 7 and the earlier one wins; 8.0 is nearer to 9, hence 3. An empty array gives 0.
    EXPECT_STREQ(text(call(fFind_Ii, {ints({1, 5, 9}), new IntValue(7)})).cs(), "2");
    EXPECT_STREQ(text(call(fFind_Rr, {reals({1, 5, 9}), new RealValue(8.0)})).cs(), "3");
    EXPECT_STREQ(text(call(fFind_Ii, {ints({}), new IntValue(7)})).cs(), "0");
}

// `values` needs an entry for the null elements too, since `nullAt` holds positions in it, counted
// from 0. Each position must lie inside the list.
Value* intsWithNulls(std::initializer_list<int> values, std::initializer_list<int> nullAt) {
    auto* made = static_cast<IarrayValue*>(ints(values));
    for (int i : nullAt) made->setNull(i);
    return made;
}

Value* realsWithNulls(std::initializer_list<double> values, std::initializer_list<int> nullAt) {
    auto* made = static_cast<RarrayValue*>(reals(values));
    for (int i : nullAt) made->setNull(i);
    return made;
}

// A null element takes part in no statistic: each answer is that of the
// array without it (0 stored under each null would otherwise pull the mean,
// median, minimum, spread and ranks down). An array of nulls only has no
// answer.
TEST_F(StatBuiltinsTest, NullElementsTakePartInNoStatistic) {
    // In the first weighted mean an element drops out if it or its weight is null, so only 4 with
    // weight 1 remains; with weights 1, 1, 3 the result is (4*1 + 8*3) / 4 = 7. The rmsd of 1 and
    // 3 divides by n - 1: the square root of 2/1. Quantile 3 is refused because only two values
    // remain of three. A sum over nulls only has no value, but a sum over no element is 0.
    struct Row {
        const char* what;
        BuiltinHandler handler;
        std::vector<Value*> arguments;
        const char* expected;  // null: no value
    } rows[] = {
        {"mean of integers", fMean, {intsWithNulls({4, 0, 8, 0}, {1, 3})}, "6.000000"},
        {"mean of reals", fMean_R, {realsWithNulls({4, 0, 8}, {1})}, "6.000000"},
        {"weighted mean",
         fMean_R,
         {realsWithNulls({4, 0, 8}, {1}), realsWithNulls({1, 1, 0}, {2})},
         "4.000000"},
        {"median odd", fMedian, {intsWithNulls({5, 0, 1, 3}, {1})}, "3"},
        {"median even", fMedian, {intsWithNulls({0, 4, 1, 3, 2}, {0})}, "2.500000"},
        {"median of reals", fMedian, {realsWithNulls({0, 0, 9, 1, 2}, {0, 1})}, "2.000000"},
        {"percentile",
         fPercentile,
         {intsWithNulls({0, 10, 20, 30, 40}, {0}), new RealValue(50)},
         "20"},
        {"quantile", fQuantile, {intsWithNulls({7, 0, 3}, {1}), new IntValue(1)}, "3"},
        {"quantile beyond the values",
         fQuantile,
         {intsWithNulls({7, 0, 3}, {1}), new IntValue(3)},
         nullptr},
        {"sum of integers", fSum, {intsWithNulls({2, 0, 3}, {1})}, "5"},
        {"sum of reals", fSum, {realsWithNulls({2, 0, 3}, {1})}, "5.000000"},
        {"min", fMin, {intsWithNulls({0, 5, 2}, {0})}, "2"},
        {"max", fMax, {intsWithNulls({-3, 0, -5}, {1})}, "-3"},
        {"rmsd", fRmsd_R, {realsWithNulls({1, 0, 3}, {1})}, "1.414214"},
        {"weighted mean of two real arrays",
         fMean_T,
         {realsWithNulls({4, 0, 8}, {1}), realsWithNulls({1, 1, 3}, {}),
          new SarrayValue(0, nullptr)},
         "7.000000"},
        {"mean of nulls only", fMean, {intsWithNulls({0, 0}, {0, 1})}, nullptr},
        {"median of nulls only", fMedian, {realsWithNulls({0}, {0})}, nullptr},
        {"sum of nulls only", fSum, {intsWithNulls({0}, {0})}, nullptr},
        {"sum of no element", fSum, {ints({})}, "0"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        ValueRef got = callWith(row.handler, row.arguments);
        if (row.expected == nullptr) {
            // Either way of having no answer is accepted: a null pointer or a value of type
            // VTNull.
            EXPECT_TRUE(got.get() == nullptr || got->type() == VTNull) << text(got).cs();
            continue;
        }
        ASSERT_NE(got.get(), nullptr);
        EXPECT_STREQ(text(got).cs(), row.expected);
    }
}

TEST_F(StatBuiltinsTest, NullPositionsOfSeveralArrays) {
    ValueRef x(intsWithNulls({1, 2, 3, 4}, {1}));
    ValueRef y(intsWithNulls({5, 6, 7, 8}, {3}));
    // A position is kept only if none of the arrays has a null there. Here x drops 1 and y drops
    // 3, so 0 and 2 remain; the null pointer stands for an absent array and excludes nothing.
    const NonNullElements kept(
        {static_cast<BaseArrayValue*>(x.get()), static_cast<BaseArrayValue*>(y.get()), nullptr}, 4);
    EXPECT_EQ(kept.size(), 2);
    EXPECT_TRUE(kept.taken(0));
    EXPECT_FALSE(kept.taken(1));
    EXPECT_FALSE(kept.taken(3));
    std::vector<int> packed;
    // The kept elements are not adjacent in the storage, so they are gathered in `packed`, which
    // must stay unchanged while `values` is read. Positions 0 and 2 of y give 5 and 7.
    const int* values = kept.values(static_cast<IarrayValue*>(y.get())->storage(), packed);
    EXPECT_EQ(std::vector<int>(values, values + 2), (std::vector<int>{5, 7}));
    // Without a null the storage itself is read.
    ValueRef whole(ints({1, 2}));
    const NonNullElements all({static_cast<BaseArrayValue*>(whole.get())}, 2);
    EXPECT_EQ(all.values(static_cast<IarrayValue*>(whole.get())->storage(), packed),
              static_cast<IarrayValue*>(whole.get())->storage().data);
}

}  // namespace

}  // namespace statbuiltins_test
