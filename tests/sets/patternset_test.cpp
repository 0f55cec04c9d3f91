// The array pattern sets: the distances of every element type with and
// without the norm cache, rows, medoids, coordinates, text forms, copies and
// subset views.
#include "sets/patternset.h"

#include "arrays/sarrayvalues.h"
#include "base/ustream.h"
#include "failed_check_pattern.h"
#include "patternset_support.h"
#include "values/values.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// ---- Every element type ---------------------------------------------------------------

template <class T>
class PatternSetTyped : public testing::Test {};

using ElementTypes = testing::Types<VunString, NumVector<int>, NumVector<float>, NumVector<double>,
                                    VunBitSet, SparseVector<int, int>, SparseVector<int, double>>;
// The fixture holds no state, so a test builds its sets anew from Samples<TypeParam>::make(); a
// type added to the list needs its own samples there.
TYPED_TEST_SUITE(PatternSetTyped, ElementTypes);

// The rows read in one loop give what diss gives cell by cell, and the
// cached distances equal the plain ones on these small integral patterns.
TYPED_TEST(PatternSetTyped, RowsMatchDissWithAndWithoutCache) {
    const URefPointer<VectorSet> set = arraySet(Samples<TypeParam>::make());
    const ListPatternSet<TypeParam> view(Samples<TypeParam>::make());  // per-cell path
    const int n = set->size();
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "plain");
        // Both sets change mode together, because their distances are compared below. The cached
        // pass comes second, so the same set works first without the norm array and then with it.
        set->calculateNormSquares(cached);
        view.calculateNormSquares(cached);
        // A subset view in reverse order: its rows loop over the parent.
        SubSet reversed{VunBitSet(n, 0)};
        // Position p of the subset stands for item n - 1 - p: with 4 items, position 0 is item 3
        // and position 3 is item 0.
        for (int k = n - 1; k >= 0; --k) reversed.qAppend(k);
        // Made after the cache switch and once per pass, since a view picks up the parent's cached
        // squares for its own members, as CopyAndView checks further down.
        const URefPointer<VectorSet> subView(set->makeSubSet(reversed, VectorSet::ShareVectors));
        for (int i = 0; i < n; ++i) {
            // The fill of -7 marks untouched cells. The squared distances of these small patterns
            // are not negative, so a write outside the requested range shows up.
            std::vector<double> row(size_t(n), -7.0);
            std::vector<float> frow(size_t(n), -7.0f);
            std::vector<double> viewRow(size_t(n), -7.0);
            std::vector<double> subRow(size_t(n), -7.0);
            std::vector<float> subFrow(size_t(n), -7.0f);
            // Column j goes to cell j of the buffer, not to cell j - fr. With n = 4 and i = 1 the
            // call fills cells 2 and 3; for the last i it starts at n with a count of 0 and must
            // write nothing.
            set->fillDissRow(i, row.data(), i + 1, n - i - 1);
            set->fillDissRow(i, frow.data(), i + 1, n - i - 1);
            view.fillDissRow(i, viewRow.data(), i + 1, n - i - 1);
            // In the reversed view the items after i stand before it, at positions 0 to n - 2 - i.
            // With n = 4 and i = 1 this is row 2, columns 0 and 1, which are items 3 and 2.
            subView->fillDissRow(n - 1 - i, subRow.data(), 0, n - 1 - i);
            subView->fillDissRow(n - 1 - i, subFrow.data(), 0, n - 1 - i);
            for (int j = 0; j < n; ++j) {
                const double expected = j > i ? set->diss(i, j) : -7.0;
                EXPECT_EQ(row[size_t(j)], expected) << i << "," << j;
                EXPECT_EQ(frow[size_t(j)], float(expected)) << i << "," << j;
                EXPECT_EQ(viewRow[size_t(j)], expected) << i << "," << j;
                // Item j sits at its mirrored position in the view's row, so one expected value
                // serves both the view and the parent.
                EXPECT_EQ(subRow[size_t(n - 1 - j)], expected) << i << "," << j;
                EXPECT_EQ(subFrow[size_t(n - 1 - j)], float(expected)) << i << "," << j;
                if (j > i) {
                    EXPECT_EQ(set->diss(i, j), view.sqrDist(i, j));
                    EXPECT_EQ(set->sqrDist(i, set.ptr(), j), set->diss(i, j));
                }
            }
        }
    }
    // Switching the mode off must release the squares computed in the cached pass.
    set->calculateNormSquares(false);
    EXPECT_TRUE(static_cast<PatternSet<TypeParam>*>(set.ptr())->normSquares().isNull());
}

// ---- Numeric rows ----------------------------------------------------------------------

template <class V>
class NumericRows : public testing::Test {};

// The primary template has no definition, so asking for the element of a type other than NumVector
// does not compile.
template <class V>
struct ElementOf;
// Recovers N from NumVector<N>; seededPatterns cannot deduce it from its int arguments and needs
// it spelled out.
template <class N>
struct ElementOf<NumVector<N>> {
    using type = N;
};

using NumericTypes = testing::Types<NumVector<int>, NumVector<float>, NumVector<double>>;
TYPED_TEST_SUITE(NumericRows, NumericTypes);

// Seeded patterns of `dim` elements with fractional parts (for int: values
// whose squares wrap), so that another order of the sums would show.
template <class N>
std::vector<NumVector<N>> seededPatterns(int count, int dim, unsigned seed) {
    // One engine runs through the whole list, so the patterns differ from one another while the
    // same seed repeats the same list.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    std::vector<NumVector<N>> patterns;
    for (int i = 0; i < count; ++i) {
        NumVector<N> p(dim);
        // For int, halving keeps the elements between -2^30 and 2^30 - 1. The difference of two
        // such elements still fits in an int, being at most 2^31 - 1, while its square can pass 32
        // bits. For the other types the division by 7 leaves fractions whose sums depend on
        // rounding.
        for (int k = 0; k < dim; ++k)
            p.refData()[k] = std::is_same_v<N, int> ? N(int(gen()) / 2) : N(u(gen) / 7.0);
        patterns.push_back(p);
    }
    return patterns;
}

// A row filled over any range of columns holds, bit for bit, the distance
// sqrDist computes for each pair on its own.
TYPED_TEST(NumericRows, RowsHoldEachPairsOwnDistance) {
    using N = typename ElementOf<TypeParam>::type;
    // Dimension 0 gives patterns without elements. The counts lie on both sides of 8 and 16, so a
    // loop that took columns in blocks would be tried with and without a remainder.
    for (int dim : {0, 1, 3, 10, 17}) {
        for (int count : {1, 7, 8, 9, 16, 23, 40}) {
            SCOPED_TRACE(testing::Message() << "dim " << dim << " count " << count);
            // The seed differs for each combination, since count stays below 100: dim 3 with count
            // 40 gives 340.
            const std::vector<TypeParam> patterns =
                seededPatterns<N>(count, dim, unsigned(dim * 100 + count));
            const URefPointer<VectorSet> set = arraySet(patterns);
            for (int i = 0; i < count; ++i) {
                // Start 0 also covers the cell of i itself and the columns before it, i + 1 covers
                // the part after the diagonal, and count / 3 does not depend on i. With count 9
                // and i = 4 the rows start at 0, 5 and 3.
                for (int fr : {0, i + 1, count / 3}) {
                    if (fr > count) continue;
                    const int n = count - fr;
                    std::vector<double> row(size_t(count), -7.0);
                    std::vector<float> frow(size_t(count), -7.0f);
                    set->fillDissRow(i, row.data(), fr, n);
                    set->fillDissRow(i, frow.data(), fr, n);
                    for (int j = 0; j < count; ++j) {
                        // The wanted value comes from the source patterns through the static
                        // sqrDist, so the row code under test takes no part in it.
                        const double want = j >= fr ? double(TypeParam::sqrDist(
                                                          patterns[size_t(i)], patterns[size_t(j)]))
                                                    : -7.0;
                        // Bytes are compared because == would accept 0.0 for -0.0.
                        EXPECT_EQ(std::memcmp(&row[size_t(j)], &want, sizeof want), 0)
                            << i << "," << j << ": " << row[size_t(j)] << " vs " << want;
                        EXPECT_EQ(frow[size_t(j)], float(want)) << i << "," << j;
                    }
                }
            }
        }
    }
}

// A pattern of another length among many fails the check of sqrDist, as it
// does for a single pair.
TYPED_TEST(NumericRows, AnotherLengthFailsTheCheck) {
    using N = typename ElementOf<TypeParam>::type;
    // Pattern 6 gets 2 elements among patterns of 3. The row of pattern 0 over columns 1 to 11
    // meets it in the middle, so the check has to work inside the row and not just at its first
    // column.
    std::vector<TypeParam> patterns = seededPatterns<N>(12, 3, 5);
    patterns[6] = seededPatterns<N>(1, 2, 6)[0];
    const URefPointer<VectorSet> set = arraySet(patterns);
    std::vector<double> row(12);
    // The statement runs in a child process, so the abort ends that process and the test goes on.
    EXPECT_DEATH(set->fillDissRow(0, row.data(), 1, 11),
                 failedCheck("(GVector<T>::haveSameSize(x,y))", "sqrDist"));
}

TYPED_TEST(PatternSetTyped, CopiesShareDataAndDropTheCache) {
    const URefPointer<VectorSet> set = arraySet(Samples<TypeParam>::make());
    // The source needs its cache on before the copy is made, otherwise a null array in the copy
    // would prove nothing.
    set->calculateNormSquares(true);
    const URefPointer<VectorSet> copy(set->makeCopy());
    EXPECT_TRUE(static_cast<PatternSet<TypeParam>*>(copy.ptr())->normSquares().isNull());
    EXPECT_EQ(copy->size(), set->size());
    EXPECT_EQ(copy->type(), set->type());
    // The source has its cache on and the copy has none, so this also compares the two modes over
    // ordered pairs, the diagonal included.
    for (int i = 0; i < set->size(); ++i)
        for (int j = 0; j < set->size(); ++j) EXPECT_EQ(copy->diss(i, j), set->diss(i, j));
    EXPECT_TRUE(copy->compatibleWith(set.ptr()));
}

// write, then readVectors through create, skipping what stands before "|".
// The text streams have no reader of a string item (their read of a
// VunString always fails), so a string set written as text cannot be read.
TYPED_TEST(PatternSetTyped, TextRoundTrip) {
    const URefPointer<VectorSet> set = arraySet(Samples<TypeParam>::make());
    UOStrStream out;
    ASSERT_TRUE(set->write(&out));
    // The noise contains no bar, so the reader has to pass over it to reach the first pattern.
    VunString text("noise");
    text += out.str_;
    UIStrStream in(text);
    // The text carries neither the pattern type nor the number of patterns, so create is told
    // both.
    const URefPointer<VectorSet> back(VectorSet::create(&in, set->type(), set->size()));
    if (set->type() == PatternCharVector) {
        EXPECT_TRUE(back.isNull());
        return;
    }
    ASSERT_TRUE(back.notNull()) << text.cs();
    for (int i = 0; i < set->size(); ++i) EXPECT_EQ(back->sqrDist(i, set.ptr(), i), 0.0) << i;
}

TYPED_TEST(PatternSetTyped, EmptySet) {
    const URefPointer<VectorSet> set = arraySet(std::vector<TypeParam>());
    EXPECT_EQ(set->vectorDim(), 0);
    UOStrStream text;
    EXPECT_TRUE(set->write(&text));
    EXPECT_EQ(text.str_.length(), 0);
    const ValueRef value(set->asValue());
    EXPECT_EQ(value->type(), 'S');
    EXPECT_EQ(value->size(0, -1), 0);
    OBinStream body;
    ASSERT_TRUE(set->writeBinaryVectorSet(&body));
    EXPECT_EQ(VunString(body.data()), VunString("\x01\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(set->colAsRVector(0).size(), 0);
    // The reader gets the body just written and an object of the same pattern type. Reading zero
    // patterns counts as success, unlike the refused body in the next test.
    const URefPointer<VectorSet> fresh(VectorSet::createByPatternType(set->type()));
    IBinStream in(body.data());
    EXPECT_TRUE(fresh->readBinaryVectorSet(&in));
    EXPECT_TRUE(fresh->isEmpty());
}

TYPED_TEST(PatternSetTyped, BodyOfVersion2LeavesTheSetEmpty) {
    const PatternType type = arraySet(Samples<TypeParam>::make())->type();
    const URefPointer<VectorSet> set(VectorSet::createByPatternType(type));
    // It differs from the body an empty set writes in the first byte alone, so that byte decides
    // the refusal. The length is passed because the literal contains zero bytes, at which a C
    // string would end.
    const VunString body("\x02\0\0\0\0\0\0\0", 8);
    IBinStream in(body);
    EXPECT_FALSE(set->readBinaryVectorSet(&in));
    EXPECT_TRUE(set->isEmpty());
}

// ---- Values of the element operations ----------------------------------------------------

struct PairCase {
    const char* name;
    URefPointer<VectorSet> set;
    // norm0 and norm1 are squared norms, and the four numbers obey dist = norm0 + norm1 - 2 * ip.
    // For the int case that is 5 + 25 - 22 = 8.
    double ip, norm0, norm1, dist;
};

TEST(PatternSetValues, InnerProductsNormsAndDistances) {
    // The strings abc and abd agree in two places and have three bytes each, so their distance is
    // 3 + 3 - 2 * 2 = 2. The sparse patterns share just index 2, which gives ip 5 * 1 = 5 and
    // distance (5 - 1)^2 + 2^2 = 20.
    const PairCase cases[] = {
        {"strings abc abd", arraySet<VunString>({VunString("abc"), VunString("abd")}), 2, 3, 3, 2},
        {"strings ab abc", arraySet<VunString>({VunString("ab"), VunString("abc")}), 2, 2, 3, 1},
        {"bits {0,2} {2,3}",
         arraySet({VunBitSet::mask(VunString("1010")), VunBitSet::mask(VunString("0011"))}), 1, 2,
         2, 2},
        {"ints", arraySet({numbers<int>({1, 2}), numbers<int>({3, 4})}), 11, 5, 25, 8},
        {"floats", arraySet({numbers<float>({1, 2}), numbers<float>({3, 4})}), 11, 5, 25, 8},
        {"reals", arraySet({numbers<double>({1, 2}), numbers<double>({3, 4})}), 11, 5, 25, 8},
        {"sparse ints", arraySet({sparse<int>(3, {{2, 5}}), sparse<int>(3, {{2, 1}, {3, 2}})}), 5,
         25, 5, 20},
        {"sparse reals",
         arraySet({sparse<double>(3, {{2, 5}}), sparse<double>(3, {{2, 1}, {3, 2}})}), 5, 25, 5,
         20},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected numbers are the same in both passes, so the cache may not change a result
        // even by rounding.
        for (bool cached : {false, true}) {
            c.set->calculateNormSquares(cached);
            EXPECT_EQ(c.set->ip(0, 1), c.ip);
            EXPECT_EQ(c.set->siml(0, 1), c.ip);
            EXPECT_EQ(c.set->sqrNorm(0), c.norm0);
            EXPECT_EQ(c.set->sqrNorm(1), c.norm1);
            EXPECT_EQ(c.set->sqrDist(0, 1), c.dist);
            EXPECT_EQ(c.set->diss(1, 0), c.dist);
            EXPECT_EQ(c.set->sqrDist(0, c.set.ptr(), 1), c.dist);
        }
    }
}

TEST(PatternSetValues, Coordinates) {
    double out[4] = {};
    // The byte 0xFF comes out as -1, so the coordinates of a string pattern are signed byte
    // values.
    const URefPointer<VectorSet> bytes = arraySet<VunString>({VunString("\x41\xFF")});
    ASSERT_TRUE(bytes->asRVector(0, out, 2));
    EXPECT_EQ(out[0], 65.0);
    EXPECT_EQ(out[1], -1.0);
    // A length other than the pattern's own is refused through the return value, not through a
    // failed check.
    EXPECT_FALSE(bytes->asRVector(0, out, 3));

    const URefPointer<VectorSet> bits = arraySet({VunBitSet::mask(VunString("1010"))});
    ASSERT_TRUE(bits->asRVector(0, out, 4));
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{1, 0, 1, 0}));
    EXPECT_FALSE(bits->asRVector(0, out, 3));

    // Sparse entries are numbered from 1 and coordinates from 0, so entry 2 with value 5 lands in
    // out[1]. The dimension 3 is the limit given to sparse, although neither pattern stores an
    // entry 3.
    const URefPointer<VectorSet> sparseSet =
        arraySet({sparse<double>(3, {{2, 5}}), sparse<double>(3, {{1, 7}})});
    EXPECT_EQ(sparseSet->vectorDim(), 3);
    ASSERT_TRUE(sparseSet->asRVector(0, out, 3));
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0, 5, 0}));
    // Column 1 reads entry 2 of both patterns; the second has no such entry and yields 0.
    const NumVector<double> column = sparseSet->colAsRVector(1);
    EXPECT_EQ(column.size(), 2);
    EXPECT_EQ(column[0], 5.0);
    EXPECT_EQ(column[1], 0.0);
    // Columns count from 0, so column 3 lies past the dimension of 3. This error is thrown, and
    // the explicit try block lets the test look at its code.
    try {
        (void)sparseSet->colAsRVector(3);
        ADD_FAILURE() << "no exception";
    } catch (const ESparseVectorRTError& e) {
        EXPECT_EQ(e.code_, 4);
    }
    // The 2 given here does not limit the index range, so the reported dimension is 0.
    const URefPointer<VectorSet> unlimited = arraySet({SparseVector<int, int>(2)});
    EXPECT_EQ(unlimited->vectorDim(), 0);

    const URefPointer<VectorSet> ints = arraySet({numbers<int>({1, 2}), numbers<int>({3, 4})});
    const NumVector<double> second = ints->colAsRVector(1);
    EXPECT_EQ(second[0], 2.0);
    EXPECT_EQ(second[1], 4.0);
}

// 32-bit products and sums wrap modulo 2^32 instead of overflowing; the
// sanitizer build would stop on a signed overflow.
TEST(PatternSetValues, IntegerArithmeticWraps) {
    const int big = 46341;  // big * big passes 2^31
    // Cuts the value to its low 32 bits and reads them as a signed int. 46341 squared is
    // 2147488281, which becomes -2147479015; twice the square becomes 9266.
    const auto wrapped = [](unsigned long v) { return double(int(unsigned(v))); };
    const URefPointer<VectorSet> set =
        arraySet({numbers<int>({big, big}), numbers<int>({big, -big}), numbers<int>({0, 0})});
    const double square = wrapped(unsigned(big) * unsigned(big));
    EXPECT_EQ(set->sqrNorm(0), wrapped(2UL * unsigned(big) * unsigned(big)));
    EXPECT_EQ(set->ip(0, 1), 0.0);
    EXPECT_EQ(set->ip(0, 0), wrapped(2UL * unsigned(big) * unsigned(big)));
    // The sum has to wrap in 32 bits as well: adding the two wrapped squares in double would give
    // -4294958030 instead of 9266.
    EXPECT_NE(set->ip(0, 0), 2.0 * square);
    EXPECT_EQ(set->sqrDist(0, 2), set->sqrNorm(0));
    set->calculateNormSquares(true);
    std::vector<double> row(3);
    set->fillDissRow(0, row.data(), 1, 2);
    // Pattern 2 is zero, so its norm and its inner product with pattern 0 are 0 and the distance
    // is 9266.
    EXPECT_EQ(row[2], set->sqrNorm(0) + set->sqrNorm(2));
    const URefPointer<VectorSet> sparseSet =
        arraySet({sparse<int>(2, {{1, big}, {2, big}}), sparse<int>(2, {{1, big}})});
    sparseSet->calculateNormSquares(true);
    EXPECT_EQ(sparseSet->ip(0, 1), square);
    // The doubled inner product has to wrap before it is subtracted: 9266 + (-2147479015) - 9266 =
    // -2147479015.
    EXPECT_EQ(sparseSet->sqrDist(0, 1), (sparseSet->sqrNorm(0) + sparseSet->sqrNorm(1)) -
                                            wrapped(2UL * unsigned(big) * unsigned(big)));
}

TEST(PatternSetValues, MedoidAndRows) {
    const URefPointer<VectorSet> set =
        arraySet({numbers<double>({0}), numbers<double>({1}), numbers<double>({2}),
                  numbers<double>({4}), numbers<double>({3})});
    // The result is an item number, not a position in the list. Items 4 and 2 hold the values 3
    // and 2, each at distance 1 from the other, and the one listed first wins although its number
    // is larger.
    const int pair[] = {4, 2};
    EXPECT_EQ(set->findMean(pair, 2), 4);  // equal sums: the first candidate
    // The values 0, 1 and 2 have distance sums 1 + 4 = 5, 1 + 1 = 2 and 4 + 1 = 5, so item 1 wins.
    const int three[] = {0, 1, 2};
    EXPECT_EQ(set->findMean(three, 3), 1);
    EXPECT_EQ(set->findMean(nullptr, 0), -1);

    std::vector<double> row(5, -1.0);
    // A start equal to size() is legal with a count of 0 and leaves the row as it was.
    set->fillDissRow(0, row.data(), set->size(), 0);
    EXPECT_EQ(row, std::vector<double>(5, -1.0));
    // Here fr + n is 1 + 5 = 6 for a set of 5.
    EXPECT_DEATH(set->fillDissRow(0, row.data(), 1, set->size()),
                 failedCheck("fr>=0 && n>=0 && fr+n<=size()", "fillRow"));
}

TEST(PatternSetValues, TextForms) {
    const URefPointer<VectorSet> ints = arraySet({numbers<int>({1, 2}), numbers<int>({3})});
    UOStrStream out;
    ASSERT_TRUE(ints->write(&out));
    EXPECT_STREQ(out.str_.cs(), "|(1 2 )\n|(3 )\n");
    const ValueRef texts(ints->asValue());
    auto* array = static_cast<SarrayValue*>(texts.get());
    EXPECT_STREQ(array->text(0).cs(), "{1,2}");
    EXPECT_STREQ(array->text(1).cs(), "{3}");

    CArrayPatternSet<NumVector<int>> two(2);
    // readVectors fills as many patterns as the set was constructed for, and skips text before a
    // bar at the start as well as between two patterns.
    UIStrStream in("x y|(1 2) skipped |(3)");
    ASSERT_TRUE(two.readVectors(&in));
    EXPECT_EQ(two.getVector(0), numbers<int>({1, 2}));
    EXPECT_EQ(two.getVector(1), numbers<int>({3}));
    CArrayPatternSet<NumVector<int>> three(3);
    // Two patterns for a set of three: the search for a third one runs to the end of the stream,
    // hence the failure together with eof_.
    UIStrStream shortText("|(1)|(2)");
    EXPECT_FALSE(three.readVectors(&shortText));
    EXPECT_TRUE(shortText.eof_);
    UIStrStream noText("");
    EXPECT_EQ(VectorSet::create(&noText, PatternMixedVector, 0), nullptr);
    EXPECT_EQ(VectorSet::create(&noText, PatternUnknown, 0), nullptr);
}

TEST(PatternSetValues, Compatibility) {
    const URefPointer<VectorSet> ints = arraySet({numbers<int>({1, 2})});
    const URefPointer<VectorSet> reals = arraySet({numbers<double>({1, 2})});
    // Differs from ints in length alone, so compatibility needs an equal dimension besides an
    // equal element type.
    const URefPointer<VectorSet> longer = arraySet({numbers<int>({1, 2, 3})});
    EXPECT_FALSE(ints->compatibleWith(reals.ptr()));
    EXPECT_FALSE(ints->compatibleWith(longer.ptr()));
    EXPECT_TRUE(ints->compatibleWith(ints.ptr()));
}

// ---- Subsets ------------------------------------------------------------------------------

SubSet listed(int n, std::initializer_list<int> members) {
    // The members keep the order in which they are given: listed(3, {2, 0}) puts item 2 at
    // position 0, and the view test below depends on that.
    SubSet sub{VunBitSet(n, 0)};
    for (int m : members) sub.qAppend(m);
    return sub;
}

TEST(PatternSubSets, CopyAndView) {
    const URefPointer<VectorSet> source =
        arraySet({numbers<double>({3}), numbers<double>({2}), numbers<double>({1})});
    const URefPointer<VectorSet> copy(
        source->makeSubSet(listed(3, {0, 2}), VectorSet::CopyVectors));
    ASSERT_EQ(copy->size(), 2);
    EXPECT_NE(dynamic_cast<CArrayPatternSet<NumVector<double>>*>(copy.ptr()), nullptr);
    EXPECT_EQ(copy->sqrDist(1, source.ptr(), 2), 0.0);

    // The view made next picks its squares out of these by member: items 2 and 0 give (1, 9).
    source->calculateNormSquares(true);  // (9, 4, 1)
    {
        const URefPointer<VectorSet> view(
            source->makeSubSet(listed(3, {2, 0}), VectorSet::ShareVectors));
        auto* sub = dynamic_cast<PatternSubSet<NumVector<double>>*>(view.ptr());
        ASSERT_NE(sub, nullptr);
        // The second reference belongs to the view, which keeps its parent alive. The inner block
        // ends both views, so the count must be back at 1 after it.
        EXPECT_EQ(source->nofRef_, 2);
        EXPECT_EQ(sub->normSquares(), GVector<double>::make(1.0, 9.0));
        EXPECT_EQ(view->diss(0, 1), 4.0);
        EXPECT_EQ(sub->getVector(1), numbers<double>({3}));
        const URefPointer<VectorSet> empty(
            source->makeSubSet(listed(3, {}), VectorSet::ShareVectors));
        EXPECT_EQ(empty->size(), 0);
    }
    EXPECT_EQ(source->nofRef_, 1);
    source->calculateNormSquares(false);
    const URefPointer<VectorSet> plain(source->makeSubSet(listed(3, {1}), VectorSet::ShareVectors));
    EXPECT_TRUE(static_cast<PatternSet<NumVector<double>>*>(plain.ptr())->normSquares().isNull());
}

TEST(PatternSubSets, CallerErrorsAreFailedChecks) {
    const URefPointer<VectorSet> source = arraySet({numbers<int>({1}), numbers<int>({2, 3})});
    // The subset is declared over 3 items and the set has 2. Its one member, item 0, would be
    // valid in both, so it is the declared size that fails.
    EXPECT_DEATH((void)source->makeSubSet(listed(3, {0}), VectorSet::CopyVectors),
                 failedCheck("sub.setSize()==set->size()", "CArrayPatternSet"));
    EXPECT_DEATH((void)source->makeSubSet(listed(2, {0}), VectorSet::CopyMode(2)),
                 failedCheck("Error", "makeSubSet", "makeSubSet"));
    EXPECT_DEATH((void)source->diss(0, 1),
                 failedCheck("(GVector<T>::haveSameSize(x,y))", "sqrDist"));
    EXPECT_DEATH((void)source->sqrNorm(2), failedCheck("isGoodPos(pos)", "getVector"));
}

}  // namespace
