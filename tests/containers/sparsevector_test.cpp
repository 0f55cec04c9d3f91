// Sparse vectors: storage and sharing, element operations, construction,
// arithmetic, norms, distances, and the binary and text forms with their
// refusal of damaged input.
#include "containers/sparsevector.h"

#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "vunstring_str.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using SI = SparseVector<int, int>;
using SR = SparseVector<int, double>;

// Pairs of index and value. Indices count from 1, while get takes positions from 0.
template <class V>
using Entries = std::vector<std::pair<int, V>>;

// Negative, so it cannot be mistaken for a real dimension.
constexpr int kUnlimited = -1;

// A vector of dimension `dim` (kUnlimited: unlimited) with default `zero`
// and the given entries, capacity exactly their number.
template <class V>
SparseVector<int, V> make(int dim, V zero, const Entries<V>& entries) {
    // qAdd does not grow the arrays, so the capacity has to be right from the start. Indices are
    // taken as given, in ascending order and without a test against the dimension; the size checks
    // of the binary form use this to put three entries into dimension 1.
    const int n = static_cast<int>(entries.size());
    SparseVector<int, V> v(0, n, dim == kUnlimited ? 0 : dim, zero, dim == kUnlimited);
    for (const auto& [index, value] : entries) v.qAdd(index, value);
    return v;
}

template <class V>
Entries<V> entries(const SparseVector<int, V>& v) {
    // Reads the raw arrays, so entries stored with the default value show up too, which get could
    // not reveal.
    Entries<V> out;
    for (int k = 0; k < v.nofVal(); ++k) out.emplace_back(v.getIData()[k], v.getVData()[k]);
    return out;
}

// The code of the ESparseVectorRTError that `f` throws, 0 when none.
template <class F>
int thrownCode(F f) {
    // Only this exception type is caught; anything else leaves the function and fails the test.
    try {
        f();
    } catch (const ESparseVectorRTError& e) {
        return e.code_;
    }
    return 0;
}

// ---- Storage and access ---------------------------------------------------------------

TEST(SparseStorage, NullVectorReadsAsEmptyUnlimited) {
    // A null vector has no block at all. It reads as unlimited with default 0, so every position
    // from 0 up answers 0 and only negative ones throw. It is not unlinked either, since there is
    // no block to own.
    const SR v;
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(v.isUnlimited());
    EXPECT_FALSE(v.isUnlinked());
    EXPECT_EQ(v.nofVal(), 0);
    EXPECT_EQ(v.nofInd(), 0);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.nofZeros(), 0);
    EXPECT_EQ(v.zero(), 0.0);
    EXPECT_EQ(v.get(5), 0.0);
    EXPECT_EQ(thrownCode([&] { v.get(-1); }), ESparseVectorRTError::kPositionOutside);
}

TEST(SparseStorage, GetByPosition) {
    // Position p reads index p + 1, so the entry at index 2 is found at position 1. Positions 0
    // and 2 give the default 1, and 3 and -1 lie outside.
    const SI v = make<int>(3, 1, {{2, 7}});
    struct Row {
        int pos;
        int value;
        int code;
    } rows[] = {{0, 1, 0}, {1, 7, 0}, {2, 1, 0}, {3, 0, 4}, {-1, 0, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pos);
        int got = 0;
        EXPECT_EQ(thrownCode([&] { got = v.get(r.pos); }), r.code);
        if (r.code == 0) {
            EXPECT_EQ(got, r.value);
        }
    }
    // Counts the positions without an entry, 3 - 1, even though their value here is 1 and not 0.
    EXPECT_EQ(v.nofZeros(), 2);
    EXPECT_EQ(v.size(), 3);

    // Each stored value equals its index, so a search that lands on the wrong entry shows at once.
    // Position 4 reads index 5 and position 8 reads index 9.
    const SI unlimited = make<int>(kUnlimited, 9, {{1, 1}, {5, 5}, {9, 9}});
    EXPECT_EQ(unlimited.get(1000000), 9);
    EXPECT_EQ(unlimited.get(4), 5);
    EXPECT_EQ(unlimited.get(8), 9);
    EXPECT_EQ(unlimited.size(), 0);
}

TEST(SparseStorage, AppendGrowsByHalfPlusOne) {
    SR v(0);
    std::vector<int> capacities;
    for (int i = 1; i <= 20; ++i) {
        v.qAppend(i, i * 0.5);
        // Records each new capacity once. A full block of c entries grows to c + c / 2 + 1, which
        // from 0 gives 1, 2, 4, 7, 11, 17 and 26.
        if (capacities.empty() || capacities.back() != v.maxN()) capacities.push_back(v.maxN());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 7, 11, 17, 26}));
    EXPECT_EQ(v.nofVal(), 20);
    EXPECT_EQ(v.get(19), 10.0);
}

TEST(SparseStorage, ChangesNeverReachASharingVector) {
    const SI original = make<int>(4, 1, {{2, 5}});
    // Copying a vector only shares its block, so each changing operation must make a private copy
    // before it writes. A new operation that writes to the block belongs in this table.
    struct Row {
        const char* what;
        void (*change)(SI&);
    } rows[] = {
        {"+=", [](SI& v) { v += 2; }},
        {"-=", [](SI& v) { v -= 2; }},
        {"setZero", [](SI& v) { v.setZero(3); }},
        {"setTotalIndices", [](SI& v) { v.setTotalIndices(9); }},
        {"*=", [](SI& v) { v *= 3; }},
        {"/=", [](SI& v) { v /= 2; }},
        {"addElement", [](SI& v) { v.addElement(4, 1); }},
        {"refVData", [](SI& v) { v.refVData()[0] = 0; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SI copy = original;
        // False because two vectors now hold the block. After the change, the copy must be the
        // only holder of its own block.
        EXPECT_FALSE(original.isUnlinked());
        r.change(copy);
        EXPECT_TRUE(copy.isUnlinked());
        EXPECT_EQ(original.zero(), 1);
        EXPECT_EQ(original.nofInd(), 4);
        EXPECT_EQ(entries(original), (Entries<int>{{2, 5}}));
    }
}

TEST(SparseStorage, ScalarShiftAndDefaults) {
    SR v = make<double>(kUnlimited, 1.0, {{1, 2.0}, {4, -1.0}});
    // The shift applies to every position, so the default moves with the entries: 1 becomes 3, 2
    // becomes 4 and -1 becomes 1.
    v += 2.0;
    EXPECT_EQ(v.zero(), 3.0);
    EXPECT_EQ(entries(v), (Entries<double>{{1, 4.0}, {4, 1.0}}));
    v -= 1.0;
    // An entry that reaches 0 stays stored.
    EXPECT_EQ(entries(v), (Entries<double>{{1, 3.0}, {4, 0.0}}));

    // A null vector first gets an empty unlimited block.
    SR null;
    null += 2.5;
    EXPECT_FALSE(null.isNull());
    EXPECT_TRUE(null.isUnlimited());
    EXPECT_EQ(null.zero(), 2.5);
    EXPECT_EQ(null.nofVal(), 0);
    SI nullInt;
    nullInt -= 4;
    EXPECT_EQ(nullInt.zero(), -4);

    SI limits;
    // On a null vector this also creates a block, which is then limited to 5 positions but has no
    // entries.
    limits.setTotalIndices(5);
    EXPECT_FALSE(limits.isUnlimited());
    EXPECT_EQ(limits.size(), 5);
    EXPECT_EQ(limits.nofVal(), 0);
    SI zeroed;
    zeroed.setZero(7);
    EXPECT_TRUE(zeroed.isUnlimited());
    EXPECT_EQ(zeroed.zero(), 7);
}

// Regression: the private copy a shared block gets before a change swapped
// the default and the dimension, so a limited vector read back with the
// wrong size and default.
TEST(SparseStorage, UnsharingKeepsDefaultDimensionAndKind) {
    struct Row {
        const char* name;
        SR vector;
    };
    // Default and dimension differ in every row, so exchanging them would show in at least one
    // comparison.
    const std::vector<Row> rows = {
        {"limited, default 2", make<double>(5, 2.0, {{1, 1.0}, {4, 3.0}})},
        {"limited, default 0.5", make<double>(9, 0.5, {})},
        {"unlimited, default -1", make<double>(kUnlimited, -1.0, {{7, 2.5}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The copy shares the row's block, so unlink has to duplicate it; on a sole holder there
        // would be nothing to copy.
        SR shared = row.vector;
        shared.unlink();
        EXPECT_EQ(shared.isUnlimited(), row.vector.isUnlimited());
        EXPECT_EQ(shared.size(), row.vector.size());
        EXPECT_EQ(shared.zero(), row.vector.zero());
        EXPECT_EQ(entries(shared), entries(row.vector));
    }
    SI ints = make<int>(4, 3, {{2, 5}});
    SI copy = ints;
    // setZero makes the private copy by itself, so the dimension 4 must survive and the original
    // must keep its default 3.
    copy.setZero(1);
    EXPECT_EQ(copy.size(), 4);
    EXPECT_EQ(copy.zero(), 1);
    EXPECT_EQ(ints.zero(), 3);
}

TEST(SparseStorage, CopiesKeepCapacityAndEntries) {
    // A single argument is the capacity. The private copy must keep all ten places and not shrink
    // to the three in use.
    SI v(10);
    v.qAppend(1, 1);
    v.qAppend(3, 3);
    v.qAppend(8, 8);
    SI shared = v;
    shared.unlink();
    EXPECT_EQ(shared.maxN(), 10);
    EXPECT_EQ(entries(shared), entries(v));
    // The other vector now has its own block, so this one is again the sole holder.
    EXPECT_TRUE(v.isUnlinked());

    // The arguments are capacity, dimension and default. Such a vector is limited, and its old
    // entries are gone.
    v.init(3, 7, 2);
    EXPECT_FALSE(v.isUnlimited());
    EXPECT_EQ(v.nofInd(), 7);
    EXPECT_EQ(v.zero(), 2);
    EXPECT_EQ(v.maxN(), 3);
    v.destroy();
    EXPECT_TRUE(v.isNull());
    // Only allowed on a vector without a block, which is why destroy comes first.
    v.qCreate_h();
    EXPECT_TRUE(v.isUnlinked());
    EXPECT_EQ(v.maxN(), 0);
}

TEST(SparseStorage, BlocksAreCounted) {
    // The counter is global, so the test compares against its starting value and not against zero.
    const int before = nofDynamicObjects;
    {
        SR a(3);
        SR b = a;
        // Two vectors but one block: the copy added none. The += then needs a second one, and
        // leaving the scope must release both.
        EXPECT_EQ(nofDynamicObjects, before + 1);
        b += 1.0;
        EXPECT_EQ(nofDynamicObjects, before + 2);
    }
    EXPECT_EQ(nofDynamicObjects, before);
}

TEST(SparseStorageDeathTest, FailedChecks) {
    EXPECT_DEATH(
        {
            SI v = make<int>(kUnlimited, 0, {{1, 1}, {2, 2}});
            v.setTotalIndices(1);
        },
        failedCheck("n >= data_->N_", "setTotalIndices"));
    // A dimension below the last stored index, though not below the count,
    // would let a dense copy write past its block.
    EXPECT_DEATH(
        {
            SI v = make<int>(kUnlimited, 0, {{2, 1}, {9, 2}});
            v.setTotalIndices(3);
        },
        failedCheck("data_->N_ == 0 || data_->ind_[data_->N_ - 1] <= I(n)", "setTotalIndices"));
    // qAdd never grows the arrays: with capacity 1 the second entry has no room. qAppend is the
    // variant that grows.
    EXPECT_DEATH(
        {
            SI v(1);
            v.qAdd(1, 1);
            v.qAdd(2, 2);
        },
        failedCheck("(N_+1)<=allocN_", "add"));
    // The block is shared with w. qAppend does not make a private copy, so writing through it
    // would change w as well; the caller must unlink first.
    EXPECT_DEATH(
        {
            SI v(4);
            SI w = v;
            v.qAppend(1, 1);
        },
        failedCheck("isUnlinked()", "qAppend"));
    // A null vector does not count as unlinked, so this check also catches a missing block.
    EXPECT_DEATH(
        {
            SI v;
            v.qAdd(1, 1);
        },
        failedCheck("isUnlinked()", "qAdd"));
    EXPECT_DEATH(
        {
            SI v(2);
            v.qCreate_h();
        },
        failedCheck("!data_", "qCreate_h"));
    EXPECT_DEATH(
        {
            SI v;
            v.refIData();
        },
        failedCheck("(data_)", "refIData"));
    EXPECT_DEATH(SI(-1), failedCheck("n>=0 && maxN>=0", "SparseVectorDSO"));
    EXPECT_DEATH(SI(3, 2, 5, 0, false), failedCheck("n<=maxN", "SparseVectorDSO"));
    // init applies the same check of count against capacity as the constructor above.
    EXPECT_DEATH(
        {
            SI v;
            v.init(3, 2, 5, 0, false);
        },
        failedCheck("n<=maxN", "SparseVectorDSO"));
}

// ---- Construction, appending and scaling -----------------------------------------------

TEST(SparseConstruction, FromBitSetArraysAndDenseValues) {
    // Bits count from 0 and indices from 1, so bits 0, 3 and 9 become the indices 1, 4 and 10. The
    // length of the set becomes the dimension.
    VunBitSet bits(10, 0);
    bits.qSetBit(0);
    bits.qSetBit(3);
    bits.qSetBit(9);
    const SR fromBits(bits);
    EXPECT_FALSE(fromBits.isUnlimited());
    EXPECT_EQ(fromBits.nofInd(), 10);
    EXPECT_EQ(fromBits.zero(), 0.0);
    EXPECT_EQ(entries(fromBits), (Entries<double>{{1, 1.0}, {4, 1.0}, {10, 1.0}}));
    // The braces matter: with parentheses this line would declare a function. A null set gives a
    // limited vector of dimension 0, not an unlimited one.
    const SI fromNull{VunBitSet()};
    EXPECT_FALSE(fromNull.isUnlimited());
    EXPECT_EQ(fromNull.nofInd(), 0);
    EXPECT_EQ(fromNull.nofVal(), 0);

    int indices[] = {2, 5};
    double values[] = {0.5, 1.5};
    // The last argument asks for a copy, so the change to the caller's array on the next line must
    // not reach the vector.
    const SR copied(2, indices, values, true);
    indices[0] = 99;
    EXPECT_TRUE(copied.isUnlimited());
    EXPECT_EQ(entries(copied), (Entries<double>{{2, 0.5}, {5, 1.5}}));

    // Not freed here, because the vector takes the arrays over. They come from malloc so that the
    // block can manage them like its own.
    auto* ownIndices = static_cast<int*>(std::malloc(3 * sizeof(int)));
    auto* ownValues = static_cast<double*>(std::malloc(3 * sizeof(double)));
    ownIndices[0] = 1;
    ownIndices[1] = 4;
    ownValues[0] = 2;
    ownValues[1] = 3;
    SR adopted(2, ownIndices, ownValues, false);
    // Has to be tested before the append, which may move the arrays and leave this pointer stale.
    EXPECT_EQ(adopted.getIData(), ownIndices);
    adopted.qAppend(6, 4);  // the adopted arrays grow like the block's own
    EXPECT_EQ(entries(adopted), (Entries<double>{{1, 2.0}, {4, 3.0}, {6, 4.0}}));

    const int dense[] = {0, 5, 0, 0, 7};
    // The arguments are length, values and default. Values equal to the default are left out, so
    // the same array gives two entries for default 0 and four for default 5, the zeros then being
    // stored.
    const SI sparse(5, dense, 0);
    EXPECT_EQ(sparse.nofInd(), 5);
    EXPECT_EQ(entries(sparse), (Entries<int>{{2, 5}, {5, 7}}));
    const SI byFive(5, dense, 5);
    EXPECT_EQ(entries(byFive), (Entries<int>{{1, 0}, {3, 0}, {4, 0}, {5, 7}}));
}

TEST(SparseConstruction, CallerArraysAreTestedBeforeUse) {
    // A well-formed vector has indices of at least 1 in strictly ascending order, none above the
    // dimension unless it is unlimited. The indices 1, 2, 9 therefore pass with dimension 9 and
    // fail with 8.
    struct Row {
        std::vector<int> indices;
        int dim;
        bool unlimited;
        bool valid;
    } rows[] = {
        {{1, 2, 9}, 0, true, true}, {{1, 2, 9}, 9, false, true}, {{1, 2, 9}, 8, false, false},
        {{0, 2}, 0, true, false},   {{2, 2}, 0, true, false},    {{3, 1}, 0, true, false},
        {{-4}, 0, true, false},     {{}, 0, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.indices));
        const int n = static_cast<int>(r.indices.size());
        std::vector<int> values(r.indices.size(), 1);
        // The vector is created with n entries already counted, so the raw arrays can then be
        // filled with broken indices that the adding methods are not involved in.
        SI v(n, n, r.dim, 0, r.unlimited);
        for (int k = 0; k < n; ++k) {
            v.refIData()[k] = r.indices[k];
            v.refVData()[k] = values[k];
        }
        EXPECT_EQ(v.isWellFormed(), r.valid);
    }
    EXPECT_TRUE(SI().isWellFormed());
}

TEST(SparseConstruction, AddElement) {
    // Capacity 0, dimension 4, default 0, so the accepted elements also have to make the block
    // grow.
    SI limited(0, 4, 0);
    // An element is taken only if its index is above the last stored one and within the dimension.
    // After 3, a second 3 and a 2 are refused, 0 is no index, 5 exceeds 4, and 4 is taken. A
    // refusal answers false and changes nothing.
    struct Row {
        int index;
        bool appended;
    } rows[] = {{3, true}, {3, false}, {2, false}, {0, false}, {5, false}, {4, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(limited.addElement(r.index, r.index * 10), r.appended);
    }
    EXPECT_EQ(entries(limited), (Entries<int>{{3, 30}, {4, 40}}));

    SR unlimited(0);
    EXPECT_TRUE(unlimited.addElement(1000000, 1.0));

    // A null vector gets an empty unlimited block first.
    SI null;
    EXPECT_TRUE(null.addElement(3, 5));
    EXPECT_TRUE(null.isUnlimited());
    EXPECT_EQ(entries(null), (Entries<int>{{3, 5}}));
    // The index is tested before a block is created, so a refused element leaves the vector null.
    SI stillNull;
    EXPECT_FALSE(stillNull.addElement(0, 5));
    EXPECT_TRUE(stillNull.isNull());
}

TEST(SparseConstruction, AppendArrayAndDenseCopy) {
    SI v;
    // The array is laid after the current dimension and lengthens it. Its three values make
    // dimension 3 with an entry at 2; the next array then starts at index 4, so its first value
    // lands there and the dimension becomes 5.
    const int first[] = {0, 2, 0};
    EXPECT_TRUE(v.appendArray(3, first));
    EXPECT_FALSE(v.isUnlimited());
    EXPECT_EQ(v.nofInd(), 3);
    EXPECT_EQ(entries(v), (Entries<int>{{2, 2}}));
    const int second[] = {4, 0};
    EXPECT_TRUE(v.appendArray(2, second));
    EXPECT_EQ(v.nofInd(), 5);
    EXPECT_EQ(entries(v), (Entries<int>{{2, 2}, {4, 4}}));

    // An unlimited vector has no end to append after, so the call is refused.
    SI unlimited = make<int>(kUnlimited, 0, {{1, 1}});
    const SI before = unlimited;
    EXPECT_FALSE(unlimited.appendArray(2, second));
    EXPECT_EQ(unlimited, before);
    EXPECT_TRUE(unlimited.isUnlimited());

    // Dimension 0 gives a null pointer instead of an empty array.
    EXPECT_EQ(SI(0, 0, 3).copyToNewArray(), nullptr);
    const SI dense = make<int>(4, 7, {{2, 1}});
    // The caller owns the array and must release it with delete[]. Positions without an entry are
    // filled with the default, here 7.
    int* array = dense.copyToNewArray();
    EXPECT_EQ(std::vector<int>(array, array + 4), (std::vector<int>{7, 1, 7, 7}));
    delete[] array;
}

TEST(SparseConstruction, ScalingByAScalar) {
    SI v = make<int>(5, 3, {{1, 4}, {2, -7}});
    // The entries become 0 but stay stored, although the default is now 0 too.
    v *= 0;
    EXPECT_EQ(v.zero(), 0);
    EXPECT_EQ(entries(v), (Entries<int>{{1, 0}, {2, 0}}));

    SI d = make<int>(5, 7, {{1, 9}, {2, -7}, {3, INT_MIN}});
    // Integer division cuts towards zero: 7 gives 3 and -7 gives -3.
    d /= 2;
    EXPECT_EQ(d.zero(), 3);
    EXPECT_EQ(entries(d), (Entries<int>{{1, 4}, {2, -3}, {3, INT_MIN / 2}}));
    SI wrap = make<int>(2, INT_MIN, {{1, INT_MIN}});
    // The true quotient, 2^31, does not fit an int, and a plain division would be undefined. The
    // expected result is the wrapped one, INT_MIN again.
    wrap /= -1;
    EXPECT_EQ(wrap.zero(), INT_MIN);
    EXPECT_EQ(entries(wrap), (Entries<int>{{1, INT_MIN}}));
    SI big = make<int>(2, INT_MAX, {});
    big *= 2;
    EXPECT_EQ(big.zero(), -2);  // integers wrap

    SR r = make<double>(3, 1.0, {{2, 4.0}});
    // Division by zero throws for real values as well, and -0.0 counts as zero. The divisor must
    // be tested before anything is written, because the vector is expected unchanged afterwards.
    EXPECT_EQ(thrownCode([&] { r /= 0.0; }), ESparseVectorRTError::kDivisionByZero);
    EXPECT_EQ(thrownCode([&] { r /= -0.0; }), ESparseVectorRTError::kDivisionByZero);
    EXPECT_EQ(r.zero(), 1.0);
    EXPECT_EQ(entries(r), (Entries<double>{{2, 4.0}}));
    SI ri = make<int>(3, 1, {{2, 4}});
    EXPECT_EQ(thrownCode([&] { ri /= 0; }), ESparseVectorRTError::kDivisionByZero);
    EXPECT_EQ(entries(ri), (Entries<int>{{2, 4}}));
    // NaN is not equal to zero, so it passes the test of the divisor and spreads to the default
    // and the entries.
    r /= std::nan("");
    EXPECT_TRUE(std::isnan(r.zero()));
    EXPECT_TRUE(std::isnan(r.getVData()[0]));

    SR null;
    // Scaling zeros changes nothing, so no block is created. The divisor is still tested on a null
    // vector.
    null *= 2.0;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(thrownCode([&] { null /= 0.0; }), ESparseVectorRTError::kDivisionByZero);
}

// ---- Arithmetic, comparison, norms and distances -------------------------------------------

TEST(SparseArithmetic, MergesStoreEveryPosition) {
    // The result has an entry wherever either operand has one, with the other's default filling
    // in. For the sum, index 1 is 2 + 0, index 3 is 4 + 1 and index 4 is 1 + 5. In the product,
    // index 1 is stored even though its value equals the default 0.
    const SI x = make<int>(4, 1, {{1, 2}, {3, 4}});
    const SI y = make<int>(4, 0, {{3, 1}, {4, 5}});
    // The fast variants give the same entries but differ in capacity: they keep room for both
    // operands' entries, 2 + 2 = 4, where the others have exactly the 3 in use.
    struct Row {
        const char* what;
        void (*op)(const SI&, const SI&, SI&);
        int zero;
        Entries<int> expected;
        int capacity;
    } rows[] = {
        {"add", &SI::add, 1, {{1, 2}, {3, 5}, {4, 6}}, 3},
        {"sub", &SI::sub, 1, {{1, 2}, {3, 3}, {4, -4}}, 3},
        {"mul", &SI::mul, 0, {{1, 0}, {3, 4}, {4, 5}}, 3},
        {"fastAdd", &SI::fastAdd, 1, {{1, 2}, {3, 5}, {4, 6}}, 4},
        {"fastSub", &SI::fastSub, 1, {{1, 2}, {3, 3}, {4, -4}}, 4},
        {"fastMul", &SI::fastMul, 0, {{1, 0}, {3, 4}, {4, 5}}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Starts with a different kind, default and entry, so anything left over from the old
        // result would show.
        SI res = make<int>(kUnlimited, 9, {{1, 1}});
        r.op(x, y, res);
        EXPECT_EQ(res.zero(), r.zero);
        EXPECT_EQ(entries(res), r.expected);
        EXPECT_EQ(res.maxN(), r.capacity);
        EXPECT_EQ(res.nofInd(), 4);
        EXPECT_FALSE(res.isUnlimited());
    }

    // Two unlimited operands give an unlimited result.
    SR sum;
    SR::add(make<double>(kUnlimited, 0.0, {{7, 1.0}}), make<double>(kUnlimited, 0.0, {}), sum);
    EXPECT_TRUE(sum.isUnlimited());
    EXPECT_EQ(entries(sum), (Entries<double>{{7, 1.0}}));
    SR nulls;
    // Two null operands still work, each read as unlimited with default 0.
    SR::add(SR(), SR(), nulls);
    EXPECT_TRUE(nulls.isUnlimited());
    EXPECT_EQ(nulls.nofVal(), 0);

    // Integers wrap.
    SI wrapped;
    SI::add(make<int>(2, INT_MAX, {{1, INT_MAX}}), make<int>(2, 1, {}), wrapped);
    EXPECT_EQ(wrapped.zero(), INT_MIN);
    EXPECT_EQ(entries(wrapped), (Entries<int>{{1, INT_MIN}}));
}

TEST(SparseArithmetic, ResultMayBeAnOperand) {
    SR x = make<double>(5, 1.0, {{1, 2.0}, {3, 4.0}});
    const SR y = make<double>(5, 0.5, {{3, 1.0}, {5, 2.0}});
    // The result replaces an operand that is still being read, so the old entries must stay
    // available until the merge is done: index 1 is 2 + 0.5, index 3 is 4 + 1 and index 5 is 1 +
    // 2.
    SR::add(x, y, x);
    EXPECT_EQ(x.zero(), 1.5);
    EXPECT_EQ(entries(x), (Entries<double>{{1, 2.5}, {3, 5.0}, {5, 3.0}}));
    SR::mul(x, x, x);
    EXPECT_EQ(x.zero(), 2.25);
    EXPECT_EQ(entries(x), (Entries<double>{{1, 6.25}, {3, 25.0}, {5, 9.0}}));
    // z shares its block with y, so writing the result into z must leave y as it was; the last
    // comparison tests that.
    SR z = y;
    SR::sub(x, z, z);
    EXPECT_EQ(entries(z), (Entries<double>{{1, 5.75}, {3, 24.0}, {5, 7.0}}));
    EXPECT_EQ(entries(y), (Entries<double>{{3, 1.0}, {5, 2.0}}));
}

TEST(SparseArithmetic, InPlaceOperators) {
    SI a = make<int>(5, 0, {{1, 1}, {3, 3}});
    const SI b = make<int>(5, 1, {{3, 10}, {4, 4}});
    a += b;
    EXPECT_EQ(a.zero(), 1);
    EXPECT_EQ(a.nofInd(), 5);
    // Two and two entries with index 3 in common make three, and the in-place form keeps no spare
    // room.
    EXPECT_EQ(a.maxN(), 3);
    EXPECT_EQ(entries(a), (Entries<int>{{1, 2}, {3, 13}, {4, 4}}));
    // Entries are never dropped: index 4 becomes 0, equal to the default, and stays. The default
    // goes back to 0.
    a -= b;
    EXPECT_EQ(entries(a), (Entries<int>{{1, 1}, {3, 3}, {4, 0}}));
    a *= b;
    EXPECT_EQ(entries(a), (Entries<int>{{1, 1}, {3, 30}, {4, 0}}));
    // Both operands are the same object here, so the operator must not destroy one while reading
    // the other.
    a += a;
    EXPECT_EQ(a.zero(), 0);
    EXPECT_EQ(entries(a), (Entries<int>{{1, 2}, {3, 60}, {4, 0}}));
}

TEST(SparseArithmeticDeathTest, MismatchedOperandsAreFailedChecks) {
    const SI limited = make<int>(5, 0, {});
    const SI six = make<int>(6, 0, {});
    const SI unlimited = make<int>(kUnlimited, 0, {});
    const SI unlimitedOne = make<int>(kUnlimited, 1, {});
    SI res;
    // The arithmetic needs operands of the same kind and, when limited, of the same dimension. The
    // sums over all positions further down also need both defaults to be 0 if the vectors are
    // unlimited, since any other default would be added without end.
    EXPECT_DEATH(SI::add(limited, unlimited, res),
                 failedCheck("(x.isUnlimited() == y.isUnlimited())", "checkSizesMatch"));
    EXPECT_DEATH(
        {
            SI a = limited;
            a += six;
        },
        failedCheck("(x.isUnlimited() || (x.nofInd() == y.nofInd()))", "checkSizesMatch"));
    EXPECT_DEATH(SI::ip(limited, six),
                 failedCheck("(x.nofInd() == y.nofInd())", "checkSizesMatchAndFinite"));
    EXPECT_DEATH(SI::sqrDist(unlimited, unlimitedOne),
                 failedCheck("(!x.zero() && !y.zero())", "checkSizesMatchAndFinite"));
    EXPECT_DEATH(SI::dist1(unlimited, limited),
                 failedCheck("(x.isUnlimited() == y.isUnlimited())", "checkSizesMatchAndFinite"));
    EXPECT_DEATH(SI(make<int>(kUnlimited, 0, {})).copyToNewArray(),
                 failedCheck("(!isUnlimited())", "copyToNewArray"));
}

TEST(SparseArithmetic, SizeTestsAsAnswers) {
    // The same conditions as the failed checks above, but answered as true or false, so a caller
    // can ask before it calls.
    const SR limited = make<double>(5, 1.0, {});
    const SR unlimited = make<double>(kUnlimited, 0.0, {});
    const SR unlimitedNaN = make<double>(kUnlimited, std::nan(""), {});
    EXPECT_TRUE(SR::sizesMatch(limited, limited));
    EXPECT_FALSE(SR::sizesMatch(limited, unlimited));
    EXPECT_FALSE(SR::sizesMatch(limited, make<double>(4, 1.0, {})));
    // A null vector counts as unlimited with default 0 and so matches any unlimited one.
    EXPECT_TRUE(SR::sizesMatch(unlimited, SR()));
    EXPECT_TRUE(SR::sizesMatchAndFinite(limited, limited));
    EXPECT_TRUE(SR::sizesMatchAndFinite(unlimited, SR()));
    // A NaN default is not zero, so no finite sum is assured. It does not affect whether the sizes
    // match, as the next line shows.
    EXPECT_FALSE(SR::sizesMatchAndFinite(unlimited, unlimitedNaN));
    EXPECT_TRUE(SR::sizesMatch(unlimited, unlimitedNaN));
}

TEST(SparseArithmetic, Equality) {
    const double nan = std::nan("");
    // Equality goes by what is read and not by what is stored: an entry equal to the default
    // matches a missing one. Defaults count only where neither vector stores a value, so with both
    // positions of dimension 2 stored, 0 and 9 do not matter. A null vector, however, equals only
    // another null one.
    struct Row {
        const char* what;
        SR x;
        SR y;
        bool equal;
    } rows[] = {
        {"default stands in", make<double>(5, 1.0, {{2, 3.0}}),
         make<double>(5, 1.0, {{2, 3.0}, {4, 1.0}}), true},
        {"defaults differ where neither stores", make<double>(5, 1.0, {{2, 3.0}}),
         make<double>(5, 2.0, {{2, 3.0}, {4, 1.0}}), false},
        {"every position stored", make<double>(2, 0.0, {{1, 1.0}, {2, 2.0}}),
         make<double>(2, 9.0, {{1, 1.0}, {2, 2.0}}), true},
        {"two nulls", SR(), SR(), true},
        {"null and empty", SR(), make<double>(kUnlimited, 0.0, {}), false},
        {"limited and unlimited", make<double>(0, 0.0, {}), make<double>(kUnlimited, 0.0, {}),
         false},
        {"dimensions", make<double>(3, 0.0, {}), make<double>(4, 0.0, {}), false},
        {"unlimited defaults", make<double>(kUnlimited, 1.0, {{1, 2.0}}),
         make<double>(kUnlimited, 0.0, {{1, 2.0}}), false},
        {"a value", make<double>(kUnlimited, 0.0, {{1, 2.0}}),
         make<double>(kUnlimited, 0.0, {{1, 3.0}}), false},
        {"NaN", make<double>(3, 0.0, {{1, nan}}), make<double>(3, 0.0, {{1, nan}}), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(SR::eq(r.x, r.y), r.equal);
        // Operands are exchanged to show that the order does not matter.
        EXPECT_EQ(r.y == r.x, r.equal);
        EXPECT_EQ(r.x != r.y, !r.equal);
    }
    const SR self = make<double>(3, 0.0, {{1, nan}});
    // Even the very same vector is unequal to itself if it holds NaN, so comparing block addresses
    // first would be wrong.
    EXPECT_FALSE(self == self);
}

TEST(SparseArithmetic, InnerProductsAndDistances) {
    // Read the first row as 2 1 1 and 2 3 2. The inner product is 4 + 3 + 2 = 9, the squared
    // distance 0 + 4 + 1 and the city block distance 0 + 2 + 1. The last term comes from index 3,
    // which neither vector stores.
    struct Row {
        const char* what;
        SR x;
        SR y;
        double ip;
        double sqrDist;
        double dist1;
    } rows[] = {
        {"limited, both defaults", make<double>(3, 1.0, {{1, 2.0}}),
         make<double>(3, 2.0, {{2, 3.0}}), 9.0, 0.0 + 4.0 + 1.0, 0.0 + 2.0 + 1.0},
        {"unlimited", make<double>(kUnlimited, 0.0, {{1, 2.0}, {5, 3.0}}),
         make<double>(kUnlimited, 0.0, {{5, 4.0}, {9, 1.0}}), 12.0, 4.0 + 1.0 + 1.0,
         2.0 + 1.0 + 1.0},
        {"y's default only", make<double>(3, 0.0, {{1, 2.0}}), make<double>(3, 1.0, {}), 2.0,
         1.0 + 2.0, 1.0 + 2.0},
        {"x's default only", make<double>(4, 2.0, {{1, 1.0}}),
         make<double>(4, 0.0, {{1, 3.0}, {2, 5.0}}), 13.0, 4.0 + 9.0 + 8.0, 2.0 + 3.0 + 4.0},
        {"shared index", make<double>(4, 0.0, {{1, 2.0}}),
         make<double>(4, 0.0, {{1, 5.0}, {3, 1.0}}), 10.0, 9.0 + 1.0, 4.0},
        {"city block with defaults", make<double>(4, 1.0, {{1, 2.0}}),
         make<double>(4, 0.0, {{1, 5.0}, {3, 1.0}}), 11.0, 9.0 + 0.0 + 2.0, 5.0},
        {"nulls", SR(), SR(), 0.0, 0.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_DOUBLE_EQ(SR::ip(r.x, r.y), r.ip);
        // The pointer forms get the operands in reverse, which tests both the overloads and the
        // symmetry.
        EXPECT_DOUBLE_EQ(SR::ip(&r.y, &r.x), r.ip);
        EXPECT_DOUBLE_EQ(SR::sqrDist(r.x, r.y), r.sqrDist);
        EXPECT_DOUBLE_EQ(SR::sqrDist(&r.y, &r.x), r.sqrDist);
        EXPECT_DOUBLE_EQ(SR::dist1(r.x, r.y), r.dist1);
    }
    // Dimension 5 without entries, defaults 1 and 0.
    EXPECT_EQ(SI::dist1(make<int>(5, 1, {}), make<int>(5, 0, {})), 5);
    // Integer sums wrap.
    EXPECT_EQ(SI::sqrDist(make<int>(1, 0, {{1, 46341}}), make<int>(1, 0, {})),
              static_cast<int>(46341u * 46341u));
}

// The positions stored in neither vector are counted without an
// intermediate sum beyond the int range at the largest dimension.
TEST(SparseArithmetic, DistancesAtTheLargestDimension) {
    const SI x = make<int>(INT_MAX, 0, {{1, 3}, {INT_MAX, 1}});
    const SI y = make<int>(INT_MAX, 0, {{1, 1}, {INT_MAX, 1}});
    // Only index 1 differs, by 2. The positions in neither vector number INT_MAX - 2 - 2 + 2;
    // adding the shared entries before subtracting the others would leave the int range.
    EXPECT_EQ(SI::sqrDist(x, y), 4);
    EXPECT_EQ(SI::sqrDist(x, x), 0);
    EXPECT_EQ(SI::dist1(x, y), 2);
}

TEST(SparseArithmetic, TanimotoDistance) {
    // The distance is 1 minus shared over occupied positions, where occupied means not zero. The
    // sets 1, 2 and 2, 3 share one of three, which gives 2/3. If a stored zero meets a stored
    // value, the position drops out, so one of two remains and the result is 0.5. Only zero or not
    // matters: 5 and 7 at the same index have distance 0.
    struct Row {
        const char* what;
        SI x;
        SI y;
        double distance;
    } rows[] = {
        {"empty", make<int>(kUnlimited, 0, {}), make<int>(kUnlimited, 0, {}), 0.0},
        {"one shared of three", make<int>(5, 0, {{1, 1}, {2, 1}}),
         make<int>(5, 0, {{2, 1}, {3, 1}}), 2.0 / 3.0},
        {"a stored zero counts for neither", make<int>(5, 0, {{1, 1}, {2, 1}, {3, 0}}),
         make<int>(5, 0, {{2, 1}, {3, 1}}), 0.5},
        {"x's default", make<int>(4, 1, {{1, 0}}), make<int>(4, 0, {{2, 1}}), 1.0 - 1.0 / 3.0},
        {"both defaults", make<int>(4, 1, {{1, 0}}), make<int>(4, 1, {}), 1.0 - 3.0 / 4.0},
        {"equal sets", make<int>(3, 0, {{2, 5}}), make<int>(3, 0, {{2, 7}}), 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_DOUBLE_EQ(SI::tanimotoDist(r.x, r.y), r.distance);
    }
}

TEST(SparseArithmetic, Norms) {
    // Reads as 3 -2 -2 -2: the absolute sum is 3 + 6 = 9 and the sum of squares 9 + 12 = 21. The
    // default has to be counted once for each position without an entry.
    const SI v = make<int>(4, -2, {{1, 3}});
    EXPECT_EQ(v.norm1(), 9);
    EXPECT_EQ(v.sqrNorm(), 21);
    EXPECT_EQ(SI::sqrNorm(v), 21);
    EXPECT_EQ(SI::sqrNorm(&v), 21);
    bool ok = false;
    EXPECT_DOUBLE_EQ(v.norm(VunNormL2, &ok), std::sqrt(21.0));
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(v.norm(VunNormL1, &ok), 9.0);
    EXPECT_TRUE(ok);
    // A norm that is not supported gives 0 with ok set to false. Because 0 is also a real norm, a
    // caller must look at ok; the pointer may be left out, as in the last call.
    EXPECT_EQ(v.norm(VunNormLinf, &ok), 0.0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(v.norm(VunNormRange), 0.0);

    const SR half = make<double>(kUnlimited, 0.5, {{1, 1.0}});
    // Every one of endlessly many positions would add 0.5, so the norm is refused with an
    // exception. A NaN default is refused as well, since it is not zero.
    EXPECT_EQ(thrownCode([&] { half.norm1(); }), ESparseVectorRTError::kInfiniteNorm);
    EXPECT_EQ(thrownCode([&] { half.sqrNorm(); }), ESparseVectorRTError::kInfiniteNorm);
    EXPECT_EQ(thrownCode([&] { half.norm(VunNormL2); }), ESparseVectorRTError::kInfiniteNorm);
    const SR nanDefault = make<double>(kUnlimited, std::nan(""), {});
    EXPECT_EQ(thrownCode([&] { nanDefault.norm1(); }), ESparseVectorRTError::kInfiniteNorm);
    const SR plain = make<double>(kUnlimited, 0.0, {{1, -1.5}, {9, 2.0}});
    EXPECT_EQ(plain.norm1(), 3.5);
    EXPECT_EQ(plain.norm2(), 2.5);
    EXPECT_EQ(SR().norm1(), 0.0);
}

// ---- Binary form --------------------------------------------------------------------------

VunString bytesOf(std::initializer_list<int> list) {
    // Bytes are appended one at a time and the length is passed along, because these rows are full
    // of zeros.
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return VunString(s.data(), static_cast<int>(s.size()));
}

template <class V>
VunString binaryOf(const SparseVector<int, V>& v) {
    OBinStream out;
    EXPECT_TRUE(v.writeBinary(&out));
    return out.data();
}

TEST(SparseBinary, Layout) {
    const SR v = make<double>(5, 0.0, {{1, 2.5}, {3, 4.0}});
    // Count and dimension code take 4 bytes each and the default 8, then every entry 4 + 8 without
    // padding: 16 + 2 * 12 = 40. The dimension code is the dimension plus one, here 06 for 5,
    // which leaves 0 to mean unlimited. All numbers start with their lowest byte.
    EXPECT_EQ(v.sizeBinary(), 40);
    EXPECT_EQ(hexBytes(binaryOf(v)),
              "02 00 00 00 06 00 00 00 00 00 00 00 00 00 00 00 "
              "01 00 00 00 00 00 00 00 00 00 04 40 "
              "03 00 00 00 00 00 00 00 00 00 10 40");
    const SI i = make<int>(kUnlimited, -1, {{7, 1}});
    EXPECT_EQ(i.sizeBinary(), 20);
    EXPECT_EQ(hexBytes(binaryOf(i)), "01 00 00 00 00 00 00 00 FF FF FF FF 07 00 00 00 01 00 00 00");
    // A null vector is written as a header without entries, 16 bytes for real and 12 for integer
    // values.
    EXPECT_EQ(SR().sizeBinary(), 16);
    EXPECT_EQ(SI().sizeBinary(), 12);
    EXPECT_EQ(hexBytes(binaryOf(SR())), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(make<double>(1, 0.0, {{1, 1.0}, {2, 2.0}, {3, 3.0}}).sizeBinary(), 52);
    EXPECT_EQ(make<int>(1, 0, {{1, 1}, {2, 2}, {3, 3}}).sizeBinary(), 36);
}

TEST(SparseBinary, RoundTrips) {
    const SR rows[] = {
        make<double>(5, 0.0, {{1, 2.5}, {3, 4.0}}),
        make<double>(7, -1.5, {{7, 1e300}}),
        make<double>(kUnlimited, 0.0, {{1000000, 1.0}}),
        make<double>(0, 2.0, {}),
        SR(),
    };
    for (const SR& v : rows) {
        const VunString bytes = binaryOf(v);
        EXPECT_EQ(bytes.length(), v.sizeBinary());
        IBinStream in(bytes);
        // Starts with other contents so that whatever the reader fails to replace is noticed.
        SR back = make<double>(3, 9.0, {{1, 1.0}});
        ASSERT_TRUE(back.readBinary(&in));
        EXPECT_EQ(in.nofReadBytes(), bytes.length());
        EXPECT_FALSE(back.isNull());  // a null vector reads back as an empty one
        EXPECT_EQ(back.isUnlimited(), v.isUnlimited());
        EXPECT_EQ(back.nofInd(), v.nofInd());
        EXPECT_EQ(back.zero(), v.zero());
        EXPECT_EQ(entries(back), entries(v));
        // The reader makes room for exactly the entries it reads.
        EXPECT_EQ(back.maxN(), v.nofVal());
    }
    // Dimension code 1: a limited vector of dimension 0.
    const VunString code1 = bytesOf({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    IBinStream in(code1);
    SI v;
    ASSERT_TRUE(v.readBinary(&in));
    EXPECT_FALSE(v.isUnlimited());
    EXPECT_EQ(v.nofInd(), 0);
    // Dimension code 2^31, the largest read: the dimension 2^31 - 1 is
    // written back as the same code (the writer once overflowed adding 1).
    const VunString largest = bytesOf({0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0});
    IBinStream inLargest(largest);
    ASSERT_TRUE(v.readBinary(&inLargest));
    EXPECT_EQ(v.nofInd(), 2147483647);
    EXPECT_EQ(hexBytes(binaryOf(v)), "00 00 00 00 00 00 00 80 00 00 00 00");
}

TEST(SparseBinary, DamagedInputLeavesTheVectorUnchanged) {
    // Each row breaks one rule of the layout. With the 12-byte header, 20 bytes leave room for a
    // single integer entry, so a count of 2^28 must be compared with what is left and not trusted
    // for an allocation.
    struct Row {
        const char* what;
        VunString bytes;
    } rows[] = {
        {"negative count", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"2^28 entries in 20 bytes",
         bytesOf({0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0})},
        {"indices 2 then 1", bytesOf({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0,
                                      0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})},
        {"index 6 in dimension 5",
         bytesOf({1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0})},
        {"index 0", bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0})},
        {"cut inside the entries",
         bytesOf({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0})},
        {"dimension code above 2^31", bytesOf({0, 0, 0, 0, 1, 0, 0, 0x80, 0, 0, 0, 0})},
        {"cut in the header", bytesOf({0, 0, 0, 0, 0, 0})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SI v = make<int>(3, 9, {{2, 1}});
        const SI before = v;
        IBinStream in(r.bytes);
        EXPECT_FALSE(v.readBinary(&in));
        EXPECT_EQ(v, before);
        // Equality does not see the capacity, so it is compared separately to show that the old
        // block is still in place.
        EXPECT_EQ(v.maxN(), 1);
    }
    // The largest dimension that fits an int still reads.
    const VunString widest = bytesOf({0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0});
    IBinStream in(widest);
    SI v;
    ASSERT_TRUE(v.readBinary(&in));
    EXPECT_EQ(v.nofInd(), INT_MAX);
}

// ---- Text form ----------------------------------------------------------------------------

TEST(SparseText, Writing) {
    const SR real = make<double>(5, 0.0, {{1, 2.5}, {3, 4.0}});
    // Null options mean the same as an empty string: brackets, default, dimension and entries are
    // all written.
    EXPECT_EQ(str(real.toString(":", " ", nullptr)), "( <0> [5] 1:2.5 3:4 )");
    const SI unlimited = make<int>(kUnlimited, 0, {{7, 1}});
    EXPECT_EQ(str(unlimited.toString(":", " ", "")), "( <0> [inf] 7:1 )");
    EXPECT_EQ(str(SI().toString(":", " ", "")), "( <0> [inf] )");
    const SI v = make<int>(6, 0, {{1, 2}, {4, 5}});
    // s1 stands between index and value, s2 after each part. The letters b, z and s leave out the
    // brackets, the default and the size; the capital puts a part back, so bB changes nothing and
    // bzsZ still shows the default. Unknown letters are ignored.
    struct Row {
        const char* options;
        const char* s1;
        const char* s2;
        const char* text;
    } rows[] = {
        {"bzs", ":", " ", "1:2 4:5 "},           {"", ":", " ", "( <0> [6] 1:2 4:5 )"},
        {"bB", ":", " ", "( <0> [6] 1:2 4:5 )"}, {"z", "=", ",", "(,[6],1=2,4=5,)"},
        {"bs?", ":", "|", "<0>|1:2|4:5|"},       {"bzsZ", "", "", "<0>1245"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.options);
        EXPECT_EQ(str(v.toString(r.s1, r.s2, r.options)), r.text);
    }
    EXPECT_EQ(str(make<double>(2, 1e-7, {{2, -1.5e20}}).toString(":", " ", "")),
              "( <1e-07> [2] 2:-1.5e+20 )");
}

TEST(SparseText, Reading) {
    // Brackets, default and dimension are optional; without them the vector is unlimited with
    // default 0. A missing closing bracket is accepted, a closing one that was never opened is
    // not. After an error the entries read so far remain: (1:2 x:3) answers false but leaves 1:2.
    struct Row {
        const char* text;
        bool ok;
        bool unlimited;
        int dim;
        double zero;
        Entries<double> entries;
    } rows[] = {
        {"( <1.5> [10] 2:3 7:-1 )", true, false, 10, 1.5, {{2, 3.0}, {7, -1.0}}},
        {"( <0> [5] 1:2.5 3:4 )", true, false, 5, 0.0, {{1, 2.5}, {3, 4.0}}},
        {"3:4 5:6", true, true, 0, 0.0, {{3, 4.0}, {5, 6.0}}},
        {"[inf] 1:1", true, true, 0, 0.0, {{1, 1.0}}},
        {"()", true, true, 0, 0.0, {}},
        {"", true, true, 0, 0.0, {}},
        {"1=2", true, true, 0, 0.0, {{1, 2.0}}},
        {"1 : 2", true, true, 0, 0.0, {{1, 2.0}}},
        {"(1:2", true, true, 0, 0.0, {{1, 2.0}}},
        {"1:2 3", true, true, 0, 0.0, {{1, 2.0}}},  // a value cut off by the end: dropped
        {"1:2 3:", true, true, 0, 0.0, {{1, 2.0}}},
        {"<x 1:2", true, true, 0, 0.0, {{1, 2.0}}},  // an unreadable default stays 0
        {"0x10:1", true, true, 0, 0.0, {{16, 1.0}}},
        {"(1:2 x:3)", false, true, 0, 0.0, {{1, 2.0}}},
        {"1:2)", false, true, 0, 0.0, {{1, 2.0}}},
        {"1::2", false, true, 0, 0.0, {}},
        // Indices that would break the invariant are refused.
        {"0:1", false, true, 0, 0.0, {}},
        {"2:1 1:1", false, true, 0, 0.0, {{2, 1.0}}},
        {"2:1 2:1", false, true, 0, 0.0, {{2, 1.0}}},
        {"[3] 4:1", false, false, 3, 0.0, {}},
        {"[3] 3:1", true, false, 3, 0.0, {{3, 1.0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Begins with default 7 and dimension 2 to show that the old contents go even when the
        // text turns out to be bad. The binary reader behaves differently and keeps them.
        SR v = make<double>(2, 7.0, {{2, 2.0}});
        EXPECT_EQ(v.fromString(VunString(r.text)), r.ok);
        EXPECT_EQ(v.isUnlimited(), r.unlimited);
        EXPECT_EQ(v.nofInd(), r.dim);
        EXPECT_EQ(v.zero(), r.zero);
        EXPECT_EQ(entries(v), r.entries);
        // Holds after a failed read too, because each index is tested before its entry is added.
        EXPECT_TRUE(v.isWellFormed());
    }
    // A negative dimension is refused before anything changes.
    SI v = make<int>(2, 7, {{2, 2}});
    const SI before = v;
    EXPECT_FALSE(v.fromString(VunString("[-2] 1:1")));
    EXPECT_EQ(v, before);
    // A null string is read like an empty text, so the former entry is removed.
    EXPECT_TRUE(v.fromString(VunString()));
    EXPECT_EQ(v.nofVal(), 0);
}

TEST(SparseText, RoundTrips) {
    // The values are short decimals that the text form writes in full, so the exact comparison
    // below can hold.
    const SR rows[] = {
        make<double>(5, 0.0, {{1, 2.5}, {3, 4.0}}),
        make<double>(kUnlimited, 0.0, {{7, -1.0}, {70, 0.125}}),
        make<double>(3, -2.5, {}),
    };
    for (const SR& v : rows) {
        const VunString written = v.toString(":", " ", nullptr);
        SCOPED_TRACE(str(written));
        SR back;
        ASSERT_TRUE(back.fromString(written));
        EXPECT_EQ(back, v);
    }
}

// ---- Damaged input ------------------------------------------------------------------------

// Every reader answers true or false, never crashes, and never holds more
// room than the input could describe.
template <class V>
void readMutations(const VunString& seedBinary, const VunString& seedText, unsigned seed) {
    auto check = [](const SparseVector<int, V>& v, bool ok, int inputLength) {
        if (ok) {
            EXPECT_TRUE(v.isWellFormed());
        }
        // Bounds the memory by the input. An entry needs at least three characters, as in 1:1, or
        // eight bytes in binary, so a capacity above the input length would mean that room was
        // made for a count that nothing backs up.
        EXPECT_LE(v.maxN(), inputLength + 1);
    };
    for (int cut = 0; cut <= seedBinary.length(); ++cut) {
        IBinStream in(seedBinary.cs(), cut);
        SparseVector<int, V> v;
        const bool ok = v.readBinary(&in);
        // The header fixes how many bytes must follow, so every shorter input is refused and only
        // the whole one is read.
        EXPECT_EQ(ok, cut == seedBinary.length());
        check(v, ok, cut);
    }
    for (int cut = 0; cut <= seedText.length(); ++cut) {
        SparseVector<int, V> v;
        // No answer is expected here, since a cut text can still be valid, for instance one that
        // only lacks its closing bracket.
        const bool ok = v.fromString(seedText.mid(0, cut));
        check(v, ok, cut);
    }
    std::mt19937 random(seed);
    // Even rounds damage the binary form and odd ones the text. Rounds 0 and 1 of each four flip
    // single bits, 2 and 3 put in random bytes, so both forms meet both kinds of damage.
    for (int round = 0; round < 3000; ++round) {
        // Works on a copy; the seeds must stay intact because later rounds start from them again.
        VunString bytes = round % 2 == 0 ? seedBinary : seedText;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const int at = static_cast<int>(random() % bytes.length());
            if (round % 4 < 2)
                bytes(at) = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
            else
                bytes(at) = static_cast<char>(random());
        }
        SparseVector<int, V> v;
        bool ok;
        if (round % 2 == 0) {
            IBinStream in(bytes);
            ok = v.readBinary(&in);
        } else {
            ok = v.fromString(bytes);
        }
        check(v, ok, bytes.length());
        // Accepted contents are also used, so that a vector which reads well but is broken inside
        // fails in the norm, the distance or the dense copy.
        if (ok && v.notNull()) {
            (void)v.norm2();
            (void)SparseVector<int, V>::sqrDist(v, v);
            // Damage can turn the dimension into a number near 2^31, and a dense copy of that size
            // would exhaust memory. Only small dimensions are copied.
            if (!v.isUnlimited() && v.nofInd() <= 4096) {
                V* dense = v.copyToNewArray();
                delete[] dense;
            }
        }
    }
}

TEST(SparseMutation, BinaryAndTextReadersSurviveDamage) {
    // Both seeds are limited and hold several entries, so damage can strike the count, the
    // dimension, the default and the order of the indices. The fixed random seeds make a failing
    // round repeatable.
    const SR real = make<double>(9, 0.0, {{1, 2.5}, {3, 4.0}, {8, -1.0}});
    readMutations<double>(binaryOf(real), real.toString(":", " ", nullptr), 20261217);
    const SI integer = make<int>(12, 0, {{2, 7}, {5, -3}, {11, 100}, {12, 1}});
    readMutations<int>(binaryOf(integer), integer.toString(":", " ", nullptr), 17122026);
}

}  // namespace
