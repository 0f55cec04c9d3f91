// NumVector: construction, arithmetic in the element type, norms, extremes,
// transforms, statistics, sorting, conversions and the binary forms.
#include "containers/uvector.h"

#include "base/ubinstream.h"
#include "base/ustream.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "quiet_nan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace uvector_test {

namespace {

// The element type follows from the list: vec({1, 2}) holds int and vec({1.0}) holds double. Other
// types must be named, as in vec<long>({5}), or literals would pick the wrong vector.
template <class T>
NumVector<T> vec(std::initializer_list<T> values) {
    return NumVector<T>(GVector<T>(values.begin(), int(values.size())));
}

// Copying into a std::vector lets the test macros compare and print the elements. A null vector
// and one of size 0 both come out empty, so tests that care about the difference ask isNull() as
// well.
template <class T>
std::vector<T> values(const GVector<T>& v) {
    return std::vector<T>(v.begin(), v.end());
}

// ---- Construction and conversion ----------------------------------------

TEST(NumVectorConstruction, SizedNullAndEmpty) {
    // Size 0 and null are two states: this vector is not null although it has no data.
    const NumVector<int> empty(0);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_FALSE(empty.isGoodPos(0));
    const NumVector<int> zeros(3);
    EXPECT_EQ(values(zeros), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(values(NumVector<double>(3, 1.5)), (std::vector<double>{1.5, 1.5, 1.5}));
    NumVector<int> a = vec({1, 2});
    a = a;
    EXPECT_EQ(values(a), (std::vector<int>{1, 2}));
}

TEST(NumVectorConstruction, ResizeSetAtGrowsWithFill) {
    NumVector<int> a = vec({1, 2});
    // Position 5 lies past the size 2, so the size becomes 6: positions 2 to 4 take the fill 0 and
    // position 5 takes 9.
    a.resizeSetAt(5, 9, 0);
    EXPECT_EQ(values(a), (std::vector<int>{1, 2, 0, 0, 0, 9}));
    NumVector<int> null;
    null.resizeSetAt(5, 9, 0);
    EXPECT_EQ(values(null), (std::vector<int>{0, 0, 0, 0, 0, 9}));
    NumVector<int> b = vec({1, 2});
    // Position 1 exists, so the size stays and the fill is not used.
    b.resizeSetAt(1, 9, 0);
    EXPECT_EQ(values(b), (std::vector<int>{1, 9}));
    // Value and fill taken from the vector itself survive the growth.
    NumVector<int> c = vec({7, 8});
    c.resizeSetAt(40, c[0], c[1]);
    EXPECT_EQ(c[39], 8);
    EXPECT_EQ(c[40], 7);
}

TEST(NumVectorConstruction, CopyOutAndBuildFromArrays) {
    int dst[3] = {-1, -1, -1};
    NumVector<int>().copyNTo(0, dst, 0);
    // The first vector gives the target positions and the last argument is added: dst[2] = 10 + 1
    // and dst[0] = 20 + 1.
    vec({10, 20}).copyNTo(vec({2, 0}), dst, 1);
    EXPECT_EQ(dst[2], 11);
    EXPECT_EQ(dst[0], 21);
    const unsigned char src[] = {250, 5};
    // The sum is formed in the element type: 250 + 10 = 260 wraps to 4 in an unsigned char.
    EXPECT_EQ(values(NumVector<unsigned char>::offsetCopy(2, src, 10)),
              (std::vector<unsigned char>{4, 15}));
    VunBitSet bits(5, 0);
    bits.qSetBit(1);
    bits.qSetBit(4);
    EXPECT_EQ(values(NumVector<int>::fromBitSet(bits)), (std::vector<int>{0, 1, 0, 0, 1}));
    EXPECT_EQ(values(NumVector<double>::fromBitSet(bits)), (std::vector<double>{0, 1, 0, 0, 1}));
    EXPECT_FALSE(NumVector<int>::fromBitSet(VunBitSet()).isNull());
}

TEST(NumVectorConstruction, GetRange) {
    const RRange r = vec({3, -1, 7}).getRange();
    EXPECT_EQ(r.low(), -1);
    EXPECT_EQ(r.high(), 7);
    // The leading NaN is passed over, so it neither becomes a bound nor hides the real numbers
    // behind it.
    const RRange d = vec({kNaN, 2.0, 1.0}).getRange();
    EXPECT_EQ(d.low(), 1);
    EXPECT_EQ(d.high(), 2);
    // No real number: the invalid range instead of a failed check.
    const RRange none = vec({kNaN, kNaN}).getRange();
    EXPECT_FALSE(none.isValid());
    // The low bound is the largest finite double and the high bound the smallest positive normal
    // one, so low lies above high.
    EXPECT_EQ(none.low(), 1.7976931348623157e308);
    EXPECT_EQ(none.high(), 2.2250738585072014e-308);
}

TEST(NumVectorConstruction, ToRVector) {
    EXPECT_FALSE(NumVector<int>().toRVector().isNull());
    EXPECT_EQ(NumVector<int>().toRVector().size(), 0);
    // A double has 53 significant bits, so 2^53 + 1 cannot be held and becomes 2^53.
    EXPECT_EQ(vec({(1L << 53) + 1}).toRVector()[0], 9007199254740992.0);
    const int src[] = {5, 6, 7};
    // The index vector picks the elements, with repeats allowed: positions 2, 2, 0 give 7, 7, 5. A
    // null index vector stands for all n elements, while one of size 0 picks none.
    EXPECT_EQ(values(NumVector<int>::toRVector(3, src, vec({2, 2, 0}))),
              (std::vector<double>{7, 7, 5}));
    EXPECT_EQ(NumVector<int>::toRVector(3, src, NumVector<int>()).size(), 3);
    EXPECT_EQ(NumVector<int>::toRVector(3, src, NumVector<int>(0)).size(), 0);
}

// ---- Arithmetic ---------------------------------------------------------

TEST(NumVectorArithmetic, ElementWiseAndSharing) {
    NumVector<int> x = vec({1, 2, 3});
    const NumVector<int> y(x);
    // Both operands are the same vector, and y shares its buffer. The operator must give x its own
    // buffer first, or y would change too.
    x += x;
    EXPECT_EQ(values(x), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(values(y), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values(y + y), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(values(y - x), (std::vector<int>{-1, -2, -3}));
    EXPECT_EQ(values(y * x), (std::vector<int>{2, 8, 18}));
    EXPECT_TRUE((NumVector<int>() + NumVector<int>()).isNull());
    EXPECT_EQ(values(vec({7, -7}) / 2), (std::vector<int>{3, -3}));
    // Integer overflow wraps around in these vectors, where plain int arithmetic would be
    // undefined.
    EXPECT_EQ(values(vec({INT_MAX}) + 1), (std::vector<int>{INT_MIN}));
    // The true quotient 2^63 does not fit into a long and the plain division is undefined, so -1
    // needs separate treatment; the result wraps to LONG_MIN.
    EXPECT_EQ(values(vec<long>({LONG_MIN}) / -1L), (std::vector<long>{LONG_MIN}));
    // NaN is not equal to 0, so it passes the divisor check and turns each element into NaN.
    const NumVector<double> nan = vec({1.0, 2.0}) / kNaN;
    EXPECT_TRUE(std::isnan(nan[0]) && std::isnan(nan[1]));
}

TEST(NumVectorArithmetic, DivByReal) {
    EXPECT_EQ(values(vec({1, 2}).divByReal(4)), (std::vector<double>{0.25, 0.5}));
    EXPECT_FALSE(NumVector<int>().divByReal(2).isNull());
    // A divisor of 2e-7 is still accepted, while the death test below shows that 1e-7 already
    // counts as zero.
    EXPECT_EQ(vec({1.0}).divByReal(2e-7)[0], 1.0 / 2e-7);
}

TEST(NumVectorArithmetic, SumsInTheElementType) {
    const NumVector<unsigned char> u = vec<unsigned char>({200, 100});
    // The running sum stays an unsigned char: 200 + 100 = 300, less 256, is 44.
    EXPECT_EQ(u.sum(), 44);
    EXPECT_EQ(u.norm1(), 44);
    const NumVector<signed char> s = vec<signed char>({100, 100});
    // 100 * 100 twice is 20000, and 20000 - 78 * 256 = 32. The norm below is the root of this
    // wrapped value.
    EXPECT_EQ(s.sqrNorm(), 32);
    EXPECT_DOUBLE_EQ(s.norm2(), std::sqrt(32.0));
    // At 2^24 neighbouring floats are 2 apart, so adding 1 rounds back each time. A sum kept in
    // double would give 16777218.
    const NumVector<float> f = vec<float>({16777216.0f, 1.0f, 1.0f});
    EXPECT_EQ(f.sum(), 16777216.0f);
    // An end of -1 stands for the last element, so the call with 0 and -1 covers the whole vector
    // and is allowed on a null one.
    EXPECT_EQ(NumVector<int>().sum(0, -1), 0);
    EXPECT_EQ(vec({1, 2, 3}).sum(1, -1), 5);
    EXPECT_EQ(NumVector<int>::ip(NumVector<int>(), NumVector<int>(0)), 0);
    // The differences are -3 and 4, so the result is 9 + 16 = 25.
    EXPECT_EQ(NumVector<int>::sqrDist(vec({1, 5}), vec({4, 1})), 25);
    EXPECT_EQ(NumVector<int>::sqrDist(NumVector<int>(), NumVector<int>(0)), 0);
}

TEST(NumVectorArithmetic, Norms) {
    struct Row {
        VunNormType type;
        double expected;
        bool ok;
    };
    // Expected values for {3, 4}: the range is 4 - 3 = 1. The mean is 3.5, the squared deviations
    // add up to 0.5 and are divided by n - 1 = 1, which gives the root of 0.5.
    const Row rows[] = {
        {VunNormNone, 0, false}, {VunNormRange, 1, true}, {VunNormRmsd, std::sqrt(0.5), true},
        {VunNormL1, 7, true},    {VunNormL2, 5, true},    {VunNormLinf, 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // The flag starts as the opposite of the expected answer, so a call that fails to set it
        // is noticed.
        bool ok = !row.ok;
        EXPECT_NEAR(vec({3, 4}).norm(row.type, &ok), row.expected, 1e-12);
        EXPECT_EQ(ok, row.ok);
    }
    bool ok = false;
    // With one element n - 1 is 0; the result is then defined as 0 and still reported as valid.
    EXPECT_EQ(vec({3}).norm(VunNormRmsd, &ok), 0.0);
    EXPECT_TRUE(ok);
}

TEST(NumVectorArithmetic, InvertElements) {
    NumVector<int> a = vec({2, 0, 4});
    // The work stops at the first element that counts as zero: 8 / 2 = 4 is stored, then the 0
    // ends it and the last 4 keeps its value. In the real vector 1e-8 has the same effect, so 4.0
    // does not become 0.25.
    EXPECT_FALSE(a.invertElements(8));
    EXPECT_EQ(values(a), (std::vector<int>{4, 0, 4}));
    NumVector<double> d = vec({0.5, 1e-8, 4.0});
    EXPECT_FALSE(d.invertElements(1));
    EXPECT_EQ(values(d), (std::vector<double>{2, 1e-8, 4}));
    NumVector<int> b = vec({3, -2});
    EXPECT_TRUE(b.invertElements(1));
    EXPECT_EQ(values(b), (std::vector<int>{0, 0}));
}

TEST(NumVectorArithmetic, SquareAndAbsolute) {
    EXPECT_EQ(values(vec({-3, 2}).square()), (std::vector<int>{9, 4}));
    // The positive counterpart of INT_MIN does not fit into an int, so the value stays as it is.
    EXPECT_EQ(values(vec({INT_MIN, -2}).absolute()), (std::vector<int>{INT_MIN, 2}));
    NumVector<double> z = vec({-0.0});
    z.absolute();
    // The sign bit must be looked at directly, since -0.0 == 0.0 holds and a plain comparison
    // would not notice a remaining minus sign.
    EXPECT_FALSE(std::signbit(z[0]));
    const NumVector<int> empty(0);
    NumVector<int> shared(empty);
    shared.square();
    // There is no element to write, so the call leaves the buffer shared instead of detaching it.
    EXPECT_FALSE(shared.isUnlinked());
}

TEST(NumVectorArithmetic, Extremes) {
    int pos = -1;
    // The minimum occurs at positions 1 and 2; the first one is reported.
    EXPECT_EQ(vec({3, 1, 1}).getMin(&pos), 1);
    EXPECT_EQ(pos, 1);
    double lo = 7;
    double hi = 7;
    // Without elements the call returns false and leaves the outputs alone, so lo keeps its 7.
    EXPECT_FALSE(NumVector<double>(0).getMinMax(&lo, &hi));
    EXPECT_EQ(lo, 7);
    EXPECT_TRUE(vec({kNaN, 2.0, 1.0}).getMinMax(&lo, &hi));
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    // Unlike getMinMax, getMin does not skip NaN: no element compares below a leading NaN, so that
    // one stays the result.
    EXPECT_TRUE(std::isnan(vec({kNaN, 2.0, 1.0}).getMin(&pos)));
    EXPECT_EQ(pos, 0);
}

TEST(NumVectorArithmetic, CompareTo) {
    struct Row {
        NumVector<int> x, y;
        int expected;
    };
    // The first differing pair decides, and for int the result is its difference: 5 - 2 = 3. If
    // one vector is the start of the other, the shorter one comes first. Null and size 0 compare
    // as equal.
    const Row rows[] = {
        {vec({1, 5}), vec({1, 2}), 3},
        {vec({1, 2}), vec({1, 2, 0}), -1},
        {NumVector<int>(), NumVector<int>(0), 0},
        {vec({INT_MIN}), vec({1}), INT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(values(row.x)));
        EXPECT_EQ(row.x.compareTo(row.y), row.expected);
    }
    // Real and unsigned char elements yield just the sign: 5.0 against 2.0 gives 1, not 3, and 1
    // against 200 gives -1, not -199. NaN is neither smaller nor larger, hence 0.
    EXPECT_EQ(vec({1.0, 5.0}).compareTo(vec({1.0, 2.0})), 1);
    EXPECT_EQ(vec({kNaN}).compareTo(vec({1.0})), 0);
    EXPECT_EQ(vec<unsigned char>({1}).compareTo(vec<unsigned char>({200})), -1);
    EXPECT_TRUE(NumVector<int>() == NumVector<int>(0));
    EXPECT_TRUE(vec({1, 2}) < vec({1, 2, 0}));
    EXPECT_TRUE(vec({1, 3}) >= vec({1, 2, 9}));
}

// ---- Transforms and statistics ---------------------------------------------

TEST(NumVectorTransforms, Normalize) {
    NumVector<double> d = vec({3.0, 4.0});
    d.normalize();
    EXPECT_NEAR(d[0], 0.6, 1e-15);
    EXPECT_NEAR(d[1], 0.8, 1e-15);
    // A length of 1e-8 counts as zero, so the values stay instead of being scaled up.
    EXPECT_EQ(values(vec({1e-8, 0.0}).normalize()), (std::vector<double>{1e-8, 0}));
    EXPECT_EQ(values(vec({3, 4}).normalize()), (std::vector<int>{0, 0}));
    // The length is itself cut to the element type: the root of 10001 becomes 100, so 100 / 100
    // gives 1. Dividing by 100.005 and then cutting would give 0.
    EXPECT_EQ(values(vec({100, 1}).normalize()), (std::vector<int>{1, 0}));
    EXPECT_EQ(values(vec<unsigned char>({3, 4}).normalize()), (std::vector<unsigned char>{0, 0}));
    const NumVector<int> zeros = vec({0, 0});
    NumVector<int> shared(zeros);
    // A zero length leaves nothing to scale, so the buffer must stay shared. For the same reason
    // normalized() below hands back the same data.
    shared.normalize();
    EXPECT_FALSE(shared.isUnlinked());
    const NumVector<double> tiny = vec({1e-8});
    EXPECT_EQ(tiny.normalized().getData(), tiny.getData());
    // A wrapped square sum has no length: the values stay.
    EXPECT_EQ(values(vec({46341, 0}).normalize()), (std::vector<int>{46341, 0}));
}

TEST(NumVectorTransforms, MapToRange) {
    EXPECT_EQ(values(vec({2.0, 4.0, 6.0}).mapToRange(0, 1)), (std::vector<double>{0, 0.5, 1}));
    // The middle value maps to 0.5 and is cut to 0 in an int vector.
    EXPECT_EQ(values(vec({1, 2, 3}).mapToRange(0, 1)), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(values(vec({2, 4, 6}).mapToRange(0, 10)), (std::vector<int>{0, 5, 10}));
    // Equal elements span no range to scale by; they land in the middle of the target range, 0.5,
    // which the int vector below cuts to 0.
    EXPECT_EQ(values(vec({5.0, 5.0}).mapToRange(0, 1)), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(values(vec({5, 5}).mapToRange(0, 1)), (std::vector<int>{0, 0}));
    EXPECT_EQ(values(vec({1, 2}).mapFromRangeToRange(10, 0, -1, 1)), (std::vector<int>{0, 0}));
    // The bounds are taken from 1 and 3 alone, so these map to 0 and 1 while the NaN passes
    // through.
    const NumVector<double> nan = vec({kNaN, 1.0, 3.0}).mapToRange(0, 1);
    EXPECT_TRUE(std::isnan(nan[0]));
    EXPECT_EQ(nan[1], 0);
    EXPECT_EQ(nan[2], 1);
    // Out-of-range and NaN results of real-to-integer conversion.
    EXPECT_EQ(values(vec({0, 1}).mapFromRangeToRange(0, 1, 0, 1e20)),
              (std::vector<int>{0, INT_MAX}));
    EXPECT_EQ(vunRealToElement<int>(kNaN), 0);
    // 300.7 is cut to 300 and then wraps to 300 - 256 = 44. Values beyond int or long stop at the
    // limit of the type instead.
    EXPECT_EQ(vunRealToElement<signed char>(300.7), 44);
    EXPECT_EQ(vunRealToElement<long>(-1e300), LONG_MIN);
}

TEST(NumVectorTransforms, EntropyCumulativeDifferences) {
    // The argument scales each element to a probability: 1 * 0.5 twice gives -2 * 0.5 * ln 0.5 =
    // ln 2. A 0 element adds nothing, and a single probability of 4 * 0.25 = 1 gives 0.
    EXPECT_DOUBLE_EQ(vec({1, 1}).entropy(0.5), 0.6931471805599453);
    EXPECT_DOUBLE_EQ(vec({1, 0, 1}).entropy(0.5), 0.6931471805599453);
    EXPECT_EQ(vec({4}).entropy(0.25), 0.0);
    EXPECT_EQ(NumVector<int>(0).entropy(1), 0.0);
    EXPECT_EQ(values(vec({1, 2, 3}).makeCumulative()), (std::vector<int>{1, 3, 6}));
    // This undoes makeCumulative: the first element stays and each later one loses its
    // predecessor, 3 - 1 = 2 and 6 - 3 = 3.
    EXPECT_EQ(values(vec({1, 3, 6}).makeDifferences()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values(vec({5}).makeDifferences()), (std::vector<int>{5}));
}

TEST(NumVectorTransforms, Builders) {
    EXPECT_EQ(values(NumVector<int>::arProgression(1, 4, 2)), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_FALSE(NumVector<int>::arProgression(0, 0, 1).isNull());
    // The arguments are start, count and step. The third value is 250 + 10 = 260, which wraps to
    // 4.
    EXPECT_EQ(values(NumVector<unsigned char>::arProgression(250, 3, 5)),
              (std::vector<unsigned char>{250, 255, 4}));
    EXPECT_EQ(values(NumVector<int>::geomProgression(1, 4, 3)), (std::vector<int>{1, 3, 9, 27}));
    // For integers both ends belong to the range, so equal bounds are valid and give that one
    // value. For reals the upper end is excluded, as the next loop expects.
    EXPECT_EQ(values(NumVector<int>::randomInRange(3, 5, 5)), (std::vector<int>{5, 5, 5}));
    for (double x : values(NumVector<double>::randomInRange(100, 0, 1))) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 1);
    }
    for (unsigned char c : values(NumVector<unsigned char>::randomInRange(200, 250, 255)))
        EXPECT_GE(c, 250);
    // hi + 1 once wrapped to the smallest int for the largest hi.
    for (int x : values(NumVector<int>::randomInRange(100, INT_MAX - 1, INT_MAX)))
        EXPECT_GE(x, INT_MAX - 1);
    // Over the full int range about half of the draws should be negative. With even draws, 100
    // values of one sign have odds of about 2^-99, so the two checks do not fail by chance.
    int negative = 0;
    for (int x : values(NumVector<int>::randomInRange(100, INT_MIN, INT_MAX))) negative += x < 0;
    EXPECT_GT(negative, 0);
    EXPECT_LT(negative, 100);
    const int r0[] = {1, 2, 3};
    const int r1[] = {4, 5, 6};
    const int r2[] = {7, 8, 9};
    const int* rows[] = {r0, r1, r2};
    // The elements right of the diagonal are taken row by row: 2 and 3 from the first row, 6 from
    // the second. With n = 1 there are none.
    EXPECT_EQ(values(NumVector<int>::aboveDiag(3, rows)), (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(NumVector<int>::aboveDiag(1, rows).size(), 0);
}

TEST(NumVectorTransforms, RandomLongDrawsInsideTheRange) {
    // Seven values are possible, so 200 even draws miss a given end with a chance of (6/7)^200,
    // about 4e-14.
    const NumVector<long> a = NumVector<long>::randomInRange(200, -3, 3);
    bool low = false;
    bool high = false;
    for (long x : values(a)) {
        EXPECT_GE(x, -3);
        EXPECT_LE(x, 3);
        low = low || x == -3;
        high = high || x == 3;
    }
    EXPECT_TRUE(low && high);
    // These bounds do not fit into an int, so a draw that passed through int would leave the
    // range.
    EXPECT_EQ(values(NumVector<long>::randomInRange(2, 1L << 40, 1L << 40)),
              (std::vector<long>{1L << 40, 1L << 40}));
    // The full range holds 2^64 values, a count that even an unsigned 64-bit number cannot hold.
    EXPECT_EQ(NumVector<long>::randomInRange(3, LONG_MIN, LONG_MAX).size(), 3);
}

// ---- Sorting ------------------------------------------------------------

TEST(NumVectorSort, SortSortedUniqueLeaveSharersAlone) {
    const NumVector<int> original = vec({3, 1, 1, 2});
    // The copy shares the buffer of original, so sort() and unique() must detach before they move
    // elements.
    NumVector<int> v(original);
    v.sort(VunAscendingOrder);
    EXPECT_EQ(values(v), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(values(original), (std::vector<int>{3, 1, 1, 2}));
    NumVector<int> u(original);
    u.unique();
    // The duplicate 1 goes, while the order of the remaining elements is kept; the vector is not
    // sorted.
    EXPECT_EQ(values(u), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(original.size(), 4);
    EXPECT_EQ(values(original.sorted(VunDescendingOrder)), (std::vector<int>{3, 2, 1, 1}));
    EXPECT_TRUE(original.sorted(VunAscendingOrder).isSorted());
    EXPECT_TRUE(NumVector<int>().sorted(VunAscendingOrder).isNull());
    EXPECT_EQ(NumVector<int>().sortingOrder(), VunAscendingOrder);
    EXPECT_EQ(vec({3, 2}).sortingOrder(), VunDescendingOrder);
    NumVector<int> one = vec({1});
    // One element needs no sorting, so the order value is not checked here. With two elements the
    // same value fails, as the death test shows.
    one.sort(VunSortOrder(0));
    NumVector<int> s = vec({3, 1, 2});
    // The result holds the old positions in sorted order: 1 stood at position 1, 2 at position 2
    // and 3 at position 0.
    EXPECT_EQ(values(s.sortTellOrder(VunAscendingOrder)), (std::vector<int>{1, 2, 0}));
}

// ---- Brace text ---------------------------------------------------------

TEST(NumVectorText, BraceForm) {
    EXPECT_STREQ(vec({1, 2, 3}).toString().cs(), "{1,2,3}");
    EXPECT_STREQ(NumVector<int>().toString().cs(), "{}");
    EXPECT_STREQ(NumVector<int>(0).toString().cs(), "{}");
    // Reals without a fraction keep a decimal point in this form, so 1.0 reads as "1."; the stream
    // form further down writes 2.0 as "2".
    EXPECT_STREQ(vec({1.0, 0.5, 0.0}).toString().cs(), "{1.,0.5,0.}");
    // Both char types must print as numbers, not as characters.
    EXPECT_STREQ(vec<unsigned char>({200}).toString().cs(), "{200}");
    EXPECT_STREQ(vec<signed char>({-5}).toString().cs(), "{-5}");
    EXPECT_STREQ(vec<long>({-(1L << 40)}).toString().cs(), "{-1099511627776}");
    EXPECT_STREQ(vec({1, 2}).join(" ").cs(), "1 2");
    EXPECT_STREQ(vec({1, 2}).join("[", "; ", "]").cs(), "[1; 2]");
    EXPECT_STREQ(vec({1, 2}).join("<", ",", "").cs(), "<1,2");
    VunString s;
    // A null array is accepted when the count is 0. Nothing is appended, yet the string must no
    // longer be null.
    addNumVectorToString<int>(s, 0, nullptr, ",");
    EXPECT_FALSE(s.isNull());
}

// ---- Stream text and reader ------------------------------------------------

TEST(NumVectorText, StreamForm) {
    // A limit of -1 prints all elements; otherwise it is the number of elements to show before the
    // list is shortened.
    struct Row {
        NumVector<int> v;
        const char* sep;
        const char* options;
        int limit;
        const char* expected;
    };
    const NumVector<int> three = vec({1, 2, 3});
    const NumVector<int> five = vec({1, 2, 3, 4, 5});
    // S adds the size and b drops the brackets; B and s reverse them, and the later letter wins.
    // With limit 3 the first 3 - 1 = 2 elements and the last one are shown; limits 0 and 1 leave
    // the last one only. A blank separator also follows the last element, a comma does not.
    const Row rows[] = {
        {three, " ", "", -1, "(1 2 3 )"},
        {three, ",", "", -1, "(1,2,3)"},
        {three, ",", "S", -1, "( [3] 1,2,3)"},
        {three, ",", "bS", -1, " [3] 1,2,3"},
        {three, ",", "SbBs", -1, "(1,2,3)"},
        {three, ",", nullptr, -1, "(1,2,3)"},
        {five, ",", "", 3, "(1,2,...,5)"},
        {five, ",", "", 1, "(,...,5)"},
        {five, ",", "", 0, "(,...,5)"},
        {five, ",", "", 5, "(1,2,3,4,5)"},
        {five, ",", "", 6, "(1,2,3,4,5)"},
        {NumVector<int>(0), " ", "", -1, "()"},
        {NumVector<int>(0), " ", "S", -1, "( [0] )"},
        {NumVector<int>(), ",", "", -1, "()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_STREQ(row.v.toString_old(row.sep, row.options, row.limit).cs(), row.expected);
    }
    EXPECT_STREQ(vec({0.5, 2.0}).toString_old(",", "", -1).cs(), "(0.5,2)");
    EXPECT_STREQ(vec<unsigned char>({200}).toString_old(",", "", -1).cs(), "(200)");
}

TEST(NumVectorText, ReadBothForms) {
    // The expected elements are given for failed reads too, because the values read before the
    // error stay in the vector.
    struct Row {
        const char* text;
        bool ok;
        std::vector<int> expected;
    };
    // One comma or blanks may separate numbers, and so may a minus sign, as in "1-2". A second
    // comma, a foreign character or the wrong closing bracket fails, but the end of the input may
    // replace the closing one. A leading [n] sets the size first, so "[3 ] 1" leaves three zeros.
    // Numbers follow the C prefixes: 0x10 is 16 and 010 is 8.
    const Row rows[] = {
        {"1 4 0 0 0 4", true, {1, 4, 0, 0, 0, 4}},
        {"{1,4,0,0,0,4}", true, {1, 4, 0, 0, 0, 4}},
        {"( 1 , 4,0 0 0 4 )", true, {1, 4, 0, 0, 0, 4}},
        {"[6] 1 4 0 0 0 4", true, {1, 4, 0, 0, 0, 4}},
        {"", true, {}},
        {"   ", true, {}},
        {"(", true, {}},
        {"(1,2,", true, {1, 2}},
        {"{1,,2}", false, {1}},
        {"(1,2}", false, {1, 2}},
        {"{1 x}", false, {1}},
        {"[2] 7 8 9", true, {7, 8}},
        {"[3 ] 1", false, {0, 0, 0}},
        {"1-2", true, {1, -2}},
        {"{0x10, 010}", true, {16, 8}},
        {",5", true, {5}},
        {"[-2] 1", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        NumVector<int> v;
        EXPECT_EQ(v.fromString(row.text), row.ok);
        // The vector starts as null, so this shows that even a failed read leaves a sized vector
        // behind.
        EXPECT_FALSE(v.isNull());
        EXPECT_EQ(values(v), row.expected);
    }
}

TEST(NumVectorText, SizedListOverAnOldVector) {
    NumVector<int> v = vec({5, 6});
    // The list announces four elements but gives one: 7 replaces the 5, the old 6 stays at its
    // position and the two new positions are 0.
    EXPECT_TRUE(v.fromString("[4] 7"));
    EXPECT_EQ(values(v), (std::vector<int>{7, 6, 0, 0}));
    // A vector whose capacity holds old cells past its size: the positions
    // beyond the old size are 0, not the old cells.
    NumVector<int> w = vec({1, 2, 3, 4});
    w.resize(1);
    EXPECT_TRUE(w.fromString("[3]"));
    EXPECT_EQ(values(w), (std::vector<int>{1, 0, 0}));
}

TEST(NumVectorText, ReadStopsAfterTheClosingBracket) {
    UIStrStream in("(1 2) 3");
    NumVector<int> v;
    // The reader must not consume input behind the bracket, since the caller may go on reading
    // from the same stream.
    EXPECT_TRUE(read(&in, v));
    EXPECT_EQ(values(v), (std::vector<int>{1, 2}));
    VunString rest;
    in.getAll(rest);
    EXPECT_STREQ(rest.cs(), " 3");
}

TEST(NumVectorText, RoundTripThroughTheStreamForm) {
    const NumVector<int> ints = vec({-3, 0, 70000});
    const NumVector<long> longs = vec<long>({-(1L << 40), 9});
    // Each separator meets each mix of brackets and size prefix, as the reader has to recognise
    // the form from the text alone.
    for (const char* sep : {" ", ",", ", ", "  "}) {
        for (const char* options : {"", "b", "S", "bS"}) {
            SCOPED_TRACE(testing::Message() << "'" << sep << "' " << options);
            EXPECT_EQ(values(NumVector<int>::makeFromString(ints.toString_old(sep, options, -1))),
                      values(ints));
            EXPECT_EQ(values(NumVector<long>::makeFromString(longs.toString_old(sep, options, -1))),
                      values(longs));
        }
    }
    EXPECT_EQ(values(NumVector<double>::makeFromString(vec({0.25, -1.5}).toString())),
              (std::vector<double>{0.25, -1.5}));
}

// ---- Binary forms -------------------------------------------------------

template <class V>
std::string written(const V& v, bool old = false) {
    OBinStream o;
    EXPECT_TRUE(old ? v.writeBinary_old(&o) : v.writeBinary(&o));
    return hexBytes(o.data());
}

TEST(NumVectorBinary, Bytes) {
    // In the current form a small size is one byte, 0x80 plus the size, up to 120 = F8. From 121
    // on the size takes four bytes, highest first. F9 stands for null. The elements follow with
    // their lowest byte first.
    EXPECT_EQ(written(vec({1, 2})), "82 01 00 00 00 02 00 00 00");
    // The old form starts with a four-byte size, lowest byte first. It has no mark for null, so
    // null and size 0 give the same bytes.
    EXPECT_EQ(written(vec({1, 2}), true), "02 00 00 00 01 00 00 00 02 00 00 00");
    EXPECT_EQ(written(NumVector<int>()), "F9");
    EXPECT_EQ(written(NumVector<int>(), true), "00 00 00 00");
    EXPECT_EQ(written(NumVector<int>(0)), "80");
    EXPECT_EQ(written(NumVector<int>(0), true), "00 00 00 00");
    EXPECT_EQ(written(NumVector<int>(121)).substr(0, 11), "00 00 00 79");
    EXPECT_EQ(written(NumVector<int>(120)).substr(0, 2), "F8");
    // A long takes four bytes in this form, which hold its low half: 2^32 + 5 is written as 5.
    EXPECT_EQ(written(vec<long>({(1L << 32) + 5})), "81 05 00 00 00");
    EXPECT_EQ(written(vec({0.5})), "81 00 00 00 00 00 00 E0 3F");
}

// Writes v and reads the bytes back into a vector that already holds an element, so old content
// that survives the read is noticed.
template <class T>
void expectRoundTrip(const NumVector<T>& v, bool old) {
    OBinStream o;
    ASSERT_TRUE(old ? v.writeBinary_old(&o) : v.writeBinary(&o));
    const VunString bytes = o.data();
    IBinStream in(bytes);
    NumVector<T> back = vec<T>({T(9)});
    ASSERT_TRUE(old ? back.readBinary_old(&in) : back.readBinary(&in));
    // The reader must consume exactly what was written, or whatever follows in a stream would be
    // read from the wrong position.
    EXPECT_EQ(in.nofReadBytes(), bytes.length());
    EXPECT_EQ(values(back), values(v));
    // Only the current form can bring null back; through the old form a null vector returns as one
    // of size 0.
    EXPECT_EQ(back.isNull(), v.isNull() && !old);
}

TEST(NumVectorBinary, RoundTrips) {
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "old form" : "current form");
        expectRoundTrip(vec({1, -2, INT_MAX}), old);
        expectRoundTrip(vec<long>({-1, 7}), old);
        expectRoundTrip(vec<float>({0.25f, -3.5f}), old);
        expectRoundTrip(vec({0.5, 1e300}), old);
        expectRoundTrip(vec<signed char>({-5, 100}), old);
        expectRoundTrip(vec<unsigned char>({200, 0}), old);
        expectRoundTrip(NumVector<double>(), old);
        expectRoundTrip(NumVector<double>(0), old);
        // 500 elements exceed the one-byte size, so this case covers the four-byte size of the
        // current form.
        expectRoundTrip(NumVector<int>::arProgression(0, 500, 3), old);
    }
}

TEST(NumVectorBinary, DamagedInputLeavesTheVectorUnchanged) {
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        bool old;
    };
    // 0x83 announces three ints, 12 bytes, but four follow. 0xFA lies above the null mark F9. The
    // old size bytes 00 00 00 80 mean 2^31, one more than an int can hold. The last row again
    // promises 12 bytes and brings four.
    const Row rows[] = {
        {"short current form", {0x83, 0x01, 0x00, 0x00, 0x00}, false},
        {"invalid first byte", {0xFA}, false},
        {"empty input", {}, false},
        {"old count 2^31", {0x00, 0x00, 0x00, 0x80}, true},
        {"old count beyond the input", {0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NumVector<int> v = vec({4, 5});
        // This second holder shares the buffer, so a reader that wrote into it before noticing the
        // damage would show up here too.
        const NumVector<int> other(v);
        IBinStream in(reinterpret_cast<const char*>(row.bytes.data()), long(row.bytes.size()));
        EXPECT_FALSE(row.old ? v.readBinary_old(&in) : v.readBinary(&in));
        EXPECT_EQ(values(v), (std::vector<int>{4, 5}));
        EXPECT_EQ(values(other), (std::vector<int>{4, 5}));
    }
    const unsigned char nullForm[] = {0xF9};
    NumVector<int> v = vec({1, 2, 3, 4, 5});
    IBinStream in(reinterpret_cast<const char*>(nullForm), 1);
    // The single byte F9 is a complete vector, so this read succeeds and replaces five elements
    // with null.
    EXPECT_TRUE(v.readBinary(&in));
    EXPECT_TRUE(v.isNull());
}

TEST(NumVectorBinary, ReadingIntoASharedVectorLeavesTheOtherHolder) {
    const VunString bytes = [] {
        OBinStream o;
        vec({7, 8, 9}).writeBinary(&o);
        return o.data();
    }();
    NumVector<int> v = vec({1, 2});
    const NumVector<int> other(v);
    IBinStream in(bytes);
    // The read must give v a buffer of its own; writing into the shared one would change other as
    // well.
    ASSERT_TRUE(v.readBinary(&in));
    EXPECT_EQ(values(v), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(values(other), (std::vector<int>{1, 2}));
}

// ---- Failed checks --------------------------------------------------------

TEST(NumVectorDeathTest, FailedPreconditions) {
    const NumVector<int> null;
    const NumVector<int> empty(0);
    const NumVector<int> three = vec({1, 2, 3});
    NumVector<int> v = vec({1, 2});
    // Each death statement runs in a child process, so v still holds {1, 2} for the lines that
    // follow.
    EXPECT_DEATH(v += empty, failedCheck("GVector<T>::hasSameSize(v)", "operator+="));
    EXPECT_DEATH(v -= three, failedCheck("GVector<T>::hasSameSize(v)", "operator-="));
    EXPECT_DEATH(v *= three, failedCheck("GVector<T>::hasSameSize(v)", "operator*="));
    // The operators tell null from size 0 and reject the pair, although ip and sqrDist accept it.
    EXPECT_DEATH(null + empty, failedCheck("GVector<T>::hasSameSize(v)", "operator+"));
    EXPECT_DEATH(v - three, failedCheck("GVector<T>::hasSameSize(v)", "operator-"));
    EXPECT_DEATH(v * three, failedCheck("GVector<T>::hasSameSize(v)", "operator*"));
    // The divisor is checked before the elements, so even a null vector rejects 0. The plain
    // division below reports operator/= because it works through it.
    EXPECT_DEATH(NumVector<int>() /= 0, failedCheck("NumVector<T>::/=(T)", "(c)", "operator/="));
    EXPECT_DEATH(v / 0, failedCheck("NumVector<T>::/=(T)", "(c)", "operator/="));
    EXPECT_DEATH(vec({1.0}) /= -0.0, failedCheck("NumVector<T>::/=(T)", "(c)", "operator/="));
    EXPECT_DEATH(v.divByReal(1e-7), failedCheck("div", "!REAL_ABOUT_EQUAL(r,0.)", "divByReal"));
    EXPECT_DEATH(NumVector<int>::ip(v, three),
                 failedCheck("(GVector<T>::haveSameSize(x,y))", "ip"));
    EXPECT_DEATH(NumVector<int>::ip(&v, &three),
                 failedCheck("(GVector<T>::haveSameSize(x,y))", "ip"));
    EXPECT_DEATH(NumVector<int>::sqrDist(v, three),
                 failedCheck("(GVector<T>::haveSameSize(x,y))", "sqrDist"));
    EXPECT_DEATH(null.getMax(), failedCheck("!this->isEmpty()", "getMax"));
    EXPECT_DEATH(empty.getMin(), failedCheck("!this->isEmpty()", "getMin"));
    // A null vector has its own check and accepts just 0 and -1; one with elements needs two valid
    // positions in rising order.
    EXPECT_DEATH(null.sum(1, -1), failedCheck("fr==0 && to==-1", "sum"));
    EXPECT_DEATH(three.sum(2, 1), failedCheck("isGoodPos(fr) && isGoodPos(to) && fr<=to", "sum"));
    EXPECT_DEATH(NumVector<int>::randomInRange(-1, 0, 1),
                 failedCheck("NumVector<T>::isGoodSize(n)", "randomInRange"));
    EXPECT_DEATH(three.copyNTo(2, nullptr, 0), failedCheck("n==this->size()", "copyNTo"));
    EXPECT_DEATH(null.getRange(), failedCheck("!this->isEmpty()", "getRange"));
    const int src[] = {1, 2};
    // Position 2 is one past the end of the two source elements.
    EXPECT_DEATH(NumVector<int>::toRVector(2, src, vec({2})),
                 failedCheck("elements[i]>=0 && elements[i]<n", "toRVector"));
    // Growth covers positions past the end, not negative ones, so -1 reaches the position check of
    // setAt.
    EXPECT_DEATH(v.resizeSetAt(-1, 0, 0), failedCheck("isGoodPos(i)", "setAt"));
    // Two elements are needed here, as a single one returns before the order is checked.
    NumVector<int> sortMe = vec({2, 1});
    EXPECT_DEATH(
        sortMe.sort(VunSortOrder(0)),
        failedCheck("sortOrder==VunAscendingOrder || sortOrder==VunDescendingOrder", "vunSort"));
    VunString s;
    // The two calls break one half of the condition each: first a count without an array, then a
    // negative count with one.
    EXPECT_DEATH(addNumVectorToString<int>(s, 2, nullptr, ","),
                 failedCheck("n>=0 && vec", "addNumVectorToString"));
    EXPECT_DEATH(addNumVectorToString<int>(s, -1, src, ","),
                 failedCheck("n>=0 && vec", "addNumVectorToString"));
}

}  // namespace

}  // namespace uvector_test
