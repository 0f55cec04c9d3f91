// The storage suite of the vector template: every size change and editing
// operation over each storage shape (null, empty, private, shared), sharing,
// cells, reading, inserting, removing, and values that are the vector's own
// elements, as a typed suite that each test program instantiates over its
// element types. Each element type brings a specialisation of val<T>(k): an
// element that differs for every k, and whose k = 0 need not equal T().
#pragma once

#include "base/debug_env.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// An element type that records every construction and destruction, and
// notices use of a destroyed object, so leaks, double releases and stale
// references show up as wrong counts.
struct Counted {
    // Raised by the four constructors and lowered by the destructor, so an element that is never
    // destroyed leaves it too high and a double destruction too low.
    static inline int live = 0;
    // Counts uses of an object whose mark is not kAlive. GVectorTest sets it to 0 before a test
    // and expects 0 afterwards.
    static inline int damaged = 0;
    static constexpr unsigned kAlive = 0xA11CE;
    static constexpr unsigned kDead = 0xDEAD;

    int value;
    unsigned magic = kAlive;

    Counted() : value(0) { ++live; }
    // Not explicit, so a plain int converts to an element.
    Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) {
        o.verify();
        ++live;
    }
    // Moving leaves the source alive with its value. Its destructor still runs and lowers `live`,
    // so the new object has to raise it just as a copy does.
    Counted(Counted&& o) noexcept : value(o.value) {
        o.verify();
        ++live;
    }
    Counted& operator=(const Counted& o) {
        // Both sides are checked: assigning into a slot that was already destroyed is as wrong as
        // reading from one.
        verify();
        o.verify();
        value = o.value;
        return *this;
    }
    Counted& operator=(Counted&& o) noexcept {
        verify();
        o.verify();
        value = o.value;
        return *this;
    }
    ~Counted() {
        // The check has to come before the mark is changed; the other way round, an ordinary
        // destruction would count as damage.
        verify();
        magic = kDead;
        --live;
    }
    void verify() const {
        // Counts instead of failing on the spot, because it is called from constructors, the
        // destructor and noexcept functions; the fixture reports the total.
        if (magic != kAlive) ++damaged;
    }
    bool operator==(const Counted& o) const {
        verify();
        o.verify();
        return value == o.value;
    }
};

// Marks a position that must hold T() (a fresh or reset cell).
constexpr int F = INT_MIN;

// Declared without a general definition: a test program supplies a specialisation for each element
// type it runs the suite with.
template <class T>
T val(int k);

template <class T>
T cell(int k) {
    // The marker F gives T(), other numbers go through val. The two are kept apart because
    // val<T>(0) may differ from T(), so a wanted 0 and a wanted fresh cell are different
    // expectations.
    return k == F ? T() : val<T>(k);
}

template <class T>
GVector<T> vec(const std::vector<int>& ks) {
    // The elements are gathered in a temporary array and copied into a vector whose capacity
    // equals its size. Tests rely on this: the next append to such a vector has to grow it.
    std::vector<T> items;
    for (int k : ks) items.push_back(cell<T>(k));
    return GVector<T>(items.data(), int(items.size()));
}

template <class T>
int capacity(GVector<T>& v) {
    // -1 marks the null vector, which has no block, and keeps it apart from an empty vector with
    // capacity 0.
    return v.dataRef() != nullptr ? v.dataRef()->alloc_ : -1;
}

template <class T>
int refCount(GVector<T>& v) {
    // A null vector has no block to count references in, so it reports 0; a private one reports 1.
    return v.dataRef() != nullptr ? v.dataRef()->numRef_ : 0;
}

template <class T>
void expectContents(const GVector<T>& v, const std::vector<int>& want) {
    // An empty expectation still requires a block: the null vector fails here. The two ASSERTs
    // stop before the loop, which would otherwise read past the end of `want`.
    ASSERT_TRUE(v.notNull());
    ASSERT_EQ(v.size(), int(want.size()));
    for (int k = 0; k < v.size(); ++k) {
        SCOPED_TRACE("position " + std::to_string(k));
        // Compares with == inside EXPECT_TRUE, so the element type needs an equality operator and
        // no printing.
        EXPECT_TRUE(v[k] == cell<T>(want[k]));
    }
}

// Counts vector blocks and counted elements around each test: every block
// made must be freed exactly once and every element destroyed.
template <class T>
class GVectorTest : public testing::Test {
protected:
    void SetUp() override {
        // The counters are global, so the values at the start serve as the base; blocks and
        // elements that exist outside the test do not disturb the comparison.
        blocks_ = nofDynamicObjects;
        live_ = Counted::live;
        Counted::damaged = 0;
    }
    void TearDown() override {
        // The locals of the test body are already destroyed when this runs, so a difference means
        // a real imbalance: higher for a leak, lower for a double release.
        EXPECT_EQ(nofDynamicObjects, blocks_) << "vector blocks not freed, or freed twice";
        // For element types other than Counted, and not built on it, this number does not move and
        // the check passes trivially.
        EXPECT_EQ(Counted::live, live_) << "elements not destroyed, or destroyed twice";
        EXPECT_EQ(Counted::damaged, 0) << "a destroyed element was used";
    }

private:
    int blocks_ = 0;
    int live_ = 0;
};

TYPED_TEST_SUITE_P(GVectorTest);

// ---- Storage shapes ---------------------------------------------------------

enum Shape { kNull, kEmpty, kPrivate, kShared, kNofShapes };
// Indexed by Shape, so the order of the names must follow the order of the enumerators.
const char* const kShapeNames[] = {"null", "empty", "private", "shared"};

// A vector of one shape: private and shared hold [1, 2, 3, 4, 5] with
// capacity 5; the shared one has a second holder, `other`.
template <class T>
struct Subject {
    GVector<T> v;
    GVector<T> other;
    explicit Subject(Shape shape) {
        // Size 0 gives a block with capacity 0, which is not the null vector. For kNull neither
        // handle is touched, so both stay null.
        if (shape == kEmpty) v = GVector<T>(0);
        if (shape == kPrivate || shape == kShared) v = vec<T>({1, 2, 3, 4, 5});
        // Copying the handle shares the block, so an operation on `v` that writes has to make its
        // own copy first.
        if (shape == kShared) other = v;
    }
};

// What an operation leaves.
struct Outcome {
    // Skip is the default: a row is not run on a shape marked so. Null expects no block at all,
    // and Block compares the fields below.
    enum Kind { Skip, Null, Block } kind = Skip;
    int capacity = 0;
    int size = 0;
    // Room for eight elements, which is what the longest row needs: append(x, 3) on five elements.
    int contents[8] = {};
    bool shared = false;  // still sharing its block with the other holder

    // Cuts the fixed array to the elements in use, so the unused zeros at its end are not taken
    // for expected values.
    std::vector<int> items() const { return std::vector<int>(contents, contents + size); }
};
constexpr Outcome kSkip{};  // a failed check (tested as a death test) or not applicable
constexpr Outcome kIsNull{Outcome::Null, 0, 0, {}, false};
constexpr Outcome has(int capacity, std::initializer_list<int> contents, bool shared = false) {
    // The list does not own its numbers beyond the call, so they are copied into the fixed array
    // of the outcome. That also lets the outcomes be compile-time constants.
    Outcome o{Outcome::Block, capacity, int(contents.size()), {}, shared};
    int k = 0;
    for (int c : contents) o.contents[k++] = c;
    return o;
}
// Asks for more than equal contents: the operation must not have made a copy of the shared block.
constexpr Outcome kStillShared = has(5, {1, 2, 3, 4, 5}, true);
// The same contents with a block of its own. In the shared column it means that the operation
// unshares even where it changes no element, as uResize(5) does and resize(5) does not.
constexpr Outcome kUnchanged = has(5, {1, 2, 3, 4, 5});

// The values the operations of a table use.
template <class T>
struct Args {
    // 9 does not occur in the starting contents 1 .. 5, so written elements can be told from kept
    // ones.
    T x = val<T>(9);
    // An explicit filler value for gaps; it is val<T>(0) and not a fresh cell, so rows expect 0
    // there and not F.
    T zero = val<T>(0);
    GVector<T> w = vec<T>({7, 8});
};

template <class T>
struct OpRow {
    const char* name;
    // A plain function pointer, so the lambdas of the tables cannot capture; the values they need
    // arrive through Args.
    void (*op)(GVector<T>& v, const Args<T>& a);
    // One expected result per shape, in the order null, empty, private, shared.
    Outcome outcome[kNofShapes];
};

template <class T>
void checkRow(const OpRow<T>& row, const Args<T>& args) {
    for (int shape = 0; shape < kNofShapes; ++shape) {
        const Outcome& want = row.outcome[shape];
        // Left out before the subject is built, since the operation is not meant to run on this
        // shape.
        if (want.kind == Outcome::Skip) continue;
        SCOPED_TRACE(std::string(row.name) + " on the " + kShapeNames[shape] + " vector");
        const int blocksBefore = nofDynamicObjects;
        {
            // The subject lives in an inner scope, so it is destroyed before the blocks are
            // counted below. Each row and shape starts from a fresh one.
            Subject<T> s{Shape(shape)};
            row.op(s.v, args);
            if (want.kind == Outcome::Null) {
                EXPECT_TRUE(s.v.isNull());
            } else {
                expectContents(s.v, want.items());
                EXPECT_EQ(capacity(s.v), want.capacity);
                // An unlinked vector is the sole holder of its block. After a write to the shared
                // shape it must be one, unless the row says that the block is still shared.
                EXPECT_EQ(s.v.isUnlinked(), !want.shared);
            }
            if (shape == kShared) {
                // Whatever the operation did to `v`, the second holder must still see 1 .. 5 with
                // capacity 5. Once `v` has left the block, `other` is its sole holder.
                expectContents(s.other, {1, 2, 3, 4, 5});
                EXPECT_EQ(capacity(s.other), 5);
                EXPECT_EQ(s.other.isUnlinked(), !want.shared);
            }
        }
        EXPECT_EQ(nofDynamicObjects, blocksBefore);
    }
}

// The size changes of the storage layer, over every shape.
TYPED_TEST_P(GVectorTest, SizeChangesOverShapes) {
    using T = TypeParam;
    // The greedy capacities follow n + n / 2 + 1. A null vector applies this to the size asked
    // for: resize(7) gives 7 + 3 + 1 = 11. A vector with a block applies it to its old capacity
    // and takes the size asked for if that is larger: capacity 5 grows to 5 + 2 + 1 = 8, and
    // capacity 0 grows to max(1, 7) = 7. The Exact operations, reserve and init do not round up.
    // With a value, resize overwrites the whole vector, while the DataSafe forms keep the old
    // elements and fill just the new ones.
    const OpRow<T> rows[] = {
        {"clear()", [](GVector<T>& v, const Args<T>&) { v.clear(); },
         {kIsNull, has(0, {}), has(5, {}), has(5, {})}},
        {"clearWith(x)", [](GVector<T>& v, const Args<T>& a) { v.clearWith(a.x); },
         {has(1, {}), has(0, {}), has(5, {}), has(5, {})}},
        {"resize(0)", [](GVector<T>& v, const Args<T>&) { v.resize(0); },
         {has(1, {}), has(0, {}), has(5, {}), has(5, {})}},
        {"resize(7)", [](GVector<T>& v, const Args<T>&) { v.resize(7); },
         {has(11, {F, F, F, F, F, F, F}), has(7, {F, F, F, F, F, F, F}),
          has(8, {1, 2, 3, 4, 5, F, F}), has(8, {1, 2, 3, 4, 5, F, F})}},
        {"resize(5)", [](GVector<T>& v, const Args<T>&) { v.resize(5); },
         {has(8, {F, F, F, F, F}), has(5, {F, F, F, F, F}), kUnchanged, kStillShared}},
        {"uResize(5)", [](GVector<T>& v, const Args<T>&) { v.uResize(5); },
         {has(8, {F, F, F, F, F}), has(5, {F, F, F, F, F}), kUnchanged, kUnchanged}},
        {"uResizeGreedy(2)", [](GVector<T>& v, const Args<T>&) { v.uResizeGreedy(2); },
         {has(4, {F, F}), has(2, {F, F}), has(5, {1, 2}), has(5, {1, 2})}},
        {"resize(3, x)", [](GVector<T>& v, const Args<T>& a) { v.resize(3, a.x); },
         {has(5, {9, 9, 9}), has(3, {9, 9, 9}), has(5, {9, 9, 9}), has(5, {9, 9, 9})}},
        {"resize(5, x)", [](GVector<T>& v, const Args<T>& a) { v.resize(5, a.x); },
         {has(8, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}),
          has(5, {9, 9, 9, 9, 9})}},
        {"uResize(5, x)", [](GVector<T>& v, const Args<T>& a) { v.uResize(5, a.x); },
         {has(8, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}),
          has(5, {9, 9, 9, 9, 9})}},
        {"resizeDataSafe(7, x)", [](GVector<T>& v, const Args<T>& a) { v.resizeDataSafe(7, a.x); },
         {has(11, {9, 9, 9, 9, 9, 9, 9}), has(7, {9, 9, 9, 9, 9, 9, 9}),
          has(8, {1, 2, 3, 4, 5, 9, 9}), has(8, {1, 2, 3, 4, 5, 9, 9})}},
        {"resizeDataSafe(0, x)", [](GVector<T>& v, const Args<T>& a) { v.resizeDataSafe(0, a.x); },
         {has(1, {}), has(0, {}), has(5, {}), has(5, {})}},
        {"resizeDataSafe(5, x)", [](GVector<T>& v, const Args<T>& a) { v.resizeDataSafe(5, a.x); },
         {has(8, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}), kUnchanged, kStillShared}},
        {"uResizeDataSafe(5, x)",
         [](GVector<T>& v, const Args<T>& a) { v.uResizeDataSafe(5, a.x); },
         {has(8, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}), kUnchanged, kUnchanged}},
        {"uResizeDataSafe(6, x)",
         [](GVector<T>& v, const Args<T>& a) { v.uResizeDataSafe(6, a.x); },
         {has(10, {9, 9, 9, 9, 9, 9}), has(6, {9, 9, 9, 9, 9, 9}),
          has(8, {1, 2, 3, 4, 5, 9}), has(8, {1, 2, 3, 4, 5, 9})}},
        {"resizeExact(5)", [](GVector<T>& v, const Args<T>&) { v.resizeExact(5); },
         {has(5, {F, F, F, F, F}), has(5, {F, F, F, F, F}), kUnchanged, kStillShared}},
        {"resizeExact(3)", [](GVector<T>& v, const Args<T>&) { v.resizeExact(3); },
         {has(3, {F, F, F}), has(3, {F, F, F}), has(3, {F, F, F}), has(3, {F, F, F})}},
        {"resizeExact(0)", [](GVector<T>& v, const Args<T>&) { v.resizeExact(0); },
         {has(0, {}), has(0, {}), has(0, {}), has(0, {})}},
        {"resizeExactDataSafe(7, x)",
         [](GVector<T>& v, const Args<T>& a) { v.resizeExactDataSafe(7, a.x); },
         {has(7, {9, 9, 9, 9, 9, 9, 9}), has(7, {9, 9, 9, 9, 9, 9, 9}),
          has(7, {1, 2, 3, 4, 5, 9, 9}), has(7, {1, 2, 3, 4, 5, 9, 9})}},
        {"resizeExactDataSafe(3, x)",
         [](GVector<T>& v, const Args<T>& a) { v.resizeExactDataSafe(3, a.x); },
         {has(3, {9, 9, 9}), has(3, {9, 9, 9}), has(3, {1, 2, 3}), has(3, {1, 2, 3})}},
        {"resizeExactDataSafe(5, x)",
         [](GVector<T>& v, const Args<T>& a) { v.resizeExactDataSafe(5, a.x); },
         {has(5, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9}), kUnchanged, kStillShared}},
        {"growTo(3)", [](GVector<T>& v, const Args<T>&) { v.growTo(3); },
         {has(5, {F, F, F}), has(3, {F, F, F}), has(5, {1, 2, 3}), has(5, {1, 2, 3})}},
        {"growTo(0)", [](GVector<T>& v, const Args<T>&) { v.growTo(0); },
         {has(1, {}), has(0, {}), has(5, {}), has(5, {})}},
        {"growBy(2)", [](GVector<T>& v, const Args<T>&) { v.growBy(2); },
         {has(4, {F, F}), has(2, {F, F}), has(8, {1, 2, 3, 4, 5, F, F}),
          has(8, {1, 2, 3, 4, 5, F, F})}},
        {"growBy(-2)", [](GVector<T>& v, const Args<T>&) { v.growBy(-2); },
         {kSkip, kSkip, has(5, {1, 2, 3}), has(5, {1, 2, 3})}},
        {"reserve(10)", [](GVector<T>& v, const Args<T>&) { v.reserve(10); },
         {has(10, {}), has(10, {}), has(10, {1, 2, 3, 4, 5}), has(10, {1, 2, 3, 4, 5})}},
        {"reserve(3)", [](GVector<T>& v, const Args<T>&) { v.reserve(3); },
         {has(3, {}), has(3, {}), kUnchanged, kUnchanged}},
        {"qCreate_h(10)", [](GVector<T>& v, const Args<T>&) { v.qCreate_h(10); },
         {has(16, {}), kSkip, kSkip, kSkip}},
        {"unlink()", [](GVector<T>& v, const Args<T>&) { v.unlink(); },
         {kIsNull, has(0, {}), kUnchanged, kUnchanged}},
        {"nullify()",
         [](GVector<T>& v, const Args<T>&) { v.nullify(); }, {kIsNull, kIsNull, kIsNull, kIsNull}},
        {"destroy()",
         [](GVector<T>& v, const Args<T>&) { v.destroy(); }, {kIsNull, kIsNull, kIsNull, kIsNull}},
        {"assigning the null vector", [](GVector<T>& v, const Args<T>&) { v = GVector<T>(); },
         {kIsNull, kIsNull, kIsNull, kIsNull}},
        {"init(2, p)", [](GVector<T>& v, const Args<T>&) {
             // The array ends with the lambda, so init has to copy the elements. The expected
             // capacity of 2, even where 5 was there before, shows that it makes a new block.
             const T items[] = {val<T>(7), val<T>(8)};
             v.init(2, items);
         },
         {has(2, {7, 8}), has(2, {7, 8}), has(2, {7, 8}), has(2, {7, 8})}},
        {"init(0, p)", [](GVector<T>& v, const Args<T>&) { v.init(0, nullptr); },
         {has(0, {}), has(0, {}), has(0, {}), has(0, {})}},
        {"resizeSetAt(6, x, 0)",
         [](GVector<T>& v, const Args<T>& a) { v.resizeSetAt(6, a.x, a.zero); },
         {has(11, {0, 0, 0, 0, 0, 0, 9}), has(7, {0, 0, 0, 0, 0, 0, 9}),
          has(8, {1, 2, 3, 4, 5, 0, 9}), has(8, {1, 2, 3, 4, 5, 0, 9})}},
        {"resizeSetFromTo(4, 6, x, 0)",
         [](GVector<T>& v, const Args<T>& a) { v.resizeSetFromTo(4, 6, a.x, a.zero); },
         {has(11, {0, 0, 0, 0, 9, 9, 9}), has(7, {0, 0, 0, 0, 9, 9, 9}),
          has(8, {1, 2, 3, 4, 9, 9, 9}), has(8, {1, 2, 3, 4, 9, 9, 9})}},
    };
    // Built once and shared by the rows, which receive it as const. Its vector `w` is thus an
    // independent source, never a copy of the subject.
    const Args<T> args;
    for (const auto& row : rows) checkRow(row, args);
}

// Access and editing, over every shape.
TYPED_TEST_P(GVectorTest, EditingOverShapes) {
    using T = TypeParam;
    // Operations that change nothing, such as append(x, 0), move(1, 1) or setFromTo(x, 3, 1), must
    // leave a null vector null and a shared block shared. Rows that need an existing element are
    // skipped for the null and empty shapes, and qAppend for the shared one. An end of -1 in
    // setFromTo means the last element. On a null vector append(w) rounds the capacity up, 2 + 1 +
    // 1 = 4, whereas insertAt(0, w) takes exactly 2.
    const OpRow<T> rows[] = {
        {"append(x)", [](GVector<T>& v, const Args<T>& a) { v.append(a.x); },
         {has(2, {9}), has(1, {9}), has(8, {1, 2, 3, 4, 5, 9}), has(8, {1, 2, 3, 4, 5, 9})}},
        {"<< x << x", [](GVector<T>& v, const Args<T>& a) { v << a.x << a.x; },
         {has(2, {9, 9}), has(2, {9, 9}), has(8, {1, 2, 3, 4, 5, 9, 9}),
          has(8, {1, 2, 3, 4, 5, 9, 9})}},
        {"qAppend(x)", [](GVector<T>& v, const Args<T>& a) { v.qAppend(a.x); },
         {has(2, {9}), has(1, {9}), has(8, {1, 2, 3, 4, 5, 9}), kSkip}},
        {"append(x, 3)", [](GVector<T>& v, const Args<T>& a) { v.append(a.x, 3); },
         {has(5, {9, 9, 9}), has(3, {9, 9, 9}), has(8, {1, 2, 3, 4, 5, 9, 9, 9}),
          has(8, {1, 2, 3, 4, 5, 9, 9, 9})}},
        {"append(x, 0)", [](GVector<T>& v, const Args<T>& a) { v.append(a.x, 0); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"append(w)", [](GVector<T>& v, const Args<T>& a) { v.append(a.w); },
         {has(4, {7, 8}), has(2, {7, 8}), has(8, {1, 2, 3, 4, 5, 7, 8}),
          has(8, {1, 2, 3, 4, 5, 7, 8})}},
        {"<< w", [](GVector<T>& v, const Args<T>& a) { v << a.w; },
         {has(4, {7, 8}), has(2, {7, 8}), has(8, {1, 2, 3, 4, 5, 7, 8}),
          has(8, {1, 2, 3, 4, 5, 7, 8})}},
        {"append(null)", [](GVector<T>& v, const Args<T>&) { v.append(GVector<T>()); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"insertAt(0, x, 2)", [](GVector<T>& v, const Args<T>& a) { v.insertAt(0, a.x, 2); },
         {has(4, {9, 9}), has(2, {9, 9}), has(8, {9, 9, 1, 2, 3, 4, 5}),
          has(8, {9, 9, 1, 2, 3, 4, 5})}},
        {"insertAt(0, x, 0)", [](GVector<T>& v, const Args<T>& a) { v.insertAt(0, a.x, 0); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"insertAt(2, x, 1)", [](GVector<T>& v, const Args<T>& a) { v.insertAt(2, a.x, 1); },
         {kSkip, kSkip, has(8, {1, 2, 9, 3, 4, 5}), has(8, {1, 2, 9, 3, 4, 5})}},
        {"prepend(x, 1)", [](GVector<T>& v, const Args<T>& a) { v.prepend(a.x, 1); },
         {has(2, {9}), has(1, {9}), has(8, {9, 1, 2, 3, 4, 5}), has(8, {9, 1, 2, 3, 4, 5})}},
        {"insertAt(0, w)", [](GVector<T>& v, const Args<T>& a) { v.insertAt(0, a.w); },
         {has(2, {7, 8}), has(2, {7, 8}), has(8, {7, 8, 1, 2, 3, 4, 5}),
          has(8, {7, 8, 1, 2, 3, 4, 5})}},
        {"insertAt(5, w)", [](GVector<T>& v, const Args<T>& a) { v.insertAt(5, a.w); },
         {kSkip, kSkip, has(8, {1, 2, 3, 4, 5, 7, 8}), has(8, {1, 2, 3, 4, 5, 7, 8})}},
        {"insertAt(0, null)", [](GVector<T>& v, const Args<T>&) { v.insertAt(0, GVector<T>()); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"remove(1, 2)",
         [](GVector<T>& v, const Args<T>&) { EXPECT_TRUE(v.remove(1, 2) == val<T>(2)); },
         {kSkip, kSkip, has(5, {1, 4, 5}), has(5, {1, 4, 5})}},
        {"remove(0, 0)", [](GVector<T>& v, const Args<T>&) { EXPECT_TRUE(v.remove(0, 0) == T()); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"removeLast(2)",
         [](GVector<T>& v, const Args<T>&) { EXPECT_TRUE(v.removeLast(2) == val<T>(4)); },
         {kSkip, kSkip, has(5, {1, 2, 3}), has(5, {1, 2, 3})}},
        {"pop()", [](GVector<T>& v, const Args<T>&) { v.pop(); },
         {kIsNull, has(0, {}), has(5, {1, 2, 3, 4}), has(5, {1, 2, 3, 4})}},
        {"removeAllOf(3)", [](GVector<T>& v, const Args<T>&) { v.removeAllOf(val<T>(3)); },
         {kIsNull, has(0, {}), has(5, {1, 2, 4, 5}), has(5, {1, 2, 4, 5})}},
        {"removeAllOf(9)",
         [](GVector<T>& v, const Args<T>&) { EXPECT_EQ(v.removeAllOf(val<T>(9)), 0); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"move(0, 2)", [](GVector<T>& v, const Args<T>&) { v.move(0, 2); },
         {kSkip, kSkip, has(5, {2, 3, 1, 4, 5}), has(5, {2, 3, 1, 4, 5})}},
        {"move(2, 0)", [](GVector<T>& v, const Args<T>&) { v.move(2, 0); },
         {kSkip, kSkip, has(5, {3, 1, 2, 4, 5}), has(5, {3, 1, 2, 4, 5})}},
        {"move(1, 1)", [](GVector<T>& v, const Args<T>&) { v.move(1, 1); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"swap(0, 4)", [](GVector<T>& v, const Args<T>&) { v.swap(0, 4); },
         {kSkip, kSkip, has(5, {5, 2, 3, 4, 1}), has(5, {5, 2, 3, 4, 1})}},
        {"setAt(0, x)", [](GVector<T>& v, const Args<T>& a) { v.setAt(0, a.x); },
         {kSkip, kSkip, has(5, {9, 2, 3, 4, 5}), has(5, {9, 2, 3, 4, 5})}},
        {"r(1) = x", [](GVector<T>& v, const Args<T>& a) { v.r(1) = a.x; },
         {kSkip, kSkip, has(5, {1, 9, 3, 4, 5}), has(5, {1, 9, 3, 4, 5})}},
        {"(2) = x", [](GVector<T>& v, const Args<T>& a) { v(2) = a.x; },
         {kSkip, kSkip, has(5, {1, 2, 9, 4, 5}), has(5, {1, 2, 9, 4, 5})}},
        {"refFirst() = x", [](GVector<T>& v, const Args<T>& a) { v.refFirst() = a.x; },
         {kSkip, kSkip, has(5, {9, 2, 3, 4, 5}), has(5, {9, 2, 3, 4, 5})}},
        {"refLast() = x", [](GVector<T>& v, const Args<T>& a) { v.refLast() = a.x; },
         {kSkip, kSkip, has(5, {1, 2, 3, 4, 9}), has(5, {1, 2, 3, 4, 9})}},
        {"setAll(x)", [](GVector<T>& v, const Args<T>& a) { v.setAll(a.x); },
         {kIsNull, has(0, {}), has(5, {9, 9, 9, 9, 9}), has(5, {9, 9, 9, 9, 9})}},
        {"setFromTo(x, 1, -1)", [](GVector<T>& v, const Args<T>& a) { v.setFromTo(a.x, 1, -1); },
         {kIsNull, has(0, {}), has(5, {1, 9, 9, 9, 9}), has(5, {1, 9, 9, 9, 9})}},
        {"setFromTo(x, 3, 1)", [](GVector<T>& v, const Args<T>& a) { v.setFromTo(a.x, 3, 1); },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
        {"setMid(3, 2, p)", [](GVector<T>& v, const Args<T>&) {
             // Two elements go over positions 3 and 4, the last ones of five, so the size stays
             // and the range ends exactly at the end.
             const T items[] = {val<T>(7), val<T>(8)};
             v.setMid(3, 2, items);
         },
         {kSkip, kSkip, has(5, {1, 2, 3, 7, 8}), has(5, {1, 2, 3, 7, 8})}},
        {"reading", [](GVector<T>& v, const Args<T>&) {
             // On 1 .. 5 the loop counts five matches, and comparing the first element with the
             // last adds 0, as 1 and 5 differ; the sum equals the size. The shared column expects
             // the block to be shared still, so reading through a non-const vector must not copy
             // it.
             int equal = 0;
             for (int k = 0; k < v.size(); ++k) equal += v[k] == v.at(k);
             if (!v.isEmpty()) equal += v.first() == v.last();
             EXPECT_EQ(equal, v.size());
         },
         {kIsNull, has(0, {}), kUnchanged, kStillShared}},
    };
    const Args<T> args;
    for (const auto& row : rows) checkRow(row, args);
}

// ---- Sharing -------------------------------------------------------------------

TYPED_TEST_P(GVectorTest, CopiesShareUntilOneWrites) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3});
    // Taken after the vector is built, so an unchanged counter shows that copying the handle
    // allocated nothing.
    const int made = nofCallsNew;
    GVector<T> w(v);
    EXPECT_EQ(w.dataRef(), v.dataRef());
    EXPECT_EQ(refCount(v), 2);
    EXPECT_EQ(nofCallsNew, made) << "a copy must not copy elements";
    // The writer moves to a new block and the other holder keeps the old one, so both counts drop
    // to 1. The copy keeps the capacity of 3.
    v.setAt(0, val<T>(9));
    expectContents(w, {1, 2, 3});
    expectContents(v, {9, 2, 3});
    EXPECT_EQ(refCount(v), 1);
    EXPECT_EQ(capacity(v), 3);
    EXPECT_EQ(refCount(w), 1);
}

TYPED_TEST_P(GVectorTest, SelfAssignmentChangesNothing) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2});
    GVector<T> n1, n2;
    const int made = nofCallsNew, freed = nofCallsDelete;
    GVector<T>& alias = v;
    // The alias names `v` itself. Releasing the old block before taking the new reference would
    // free the one block there is.
    v = alias;
    // Both sides are null here, so there is no block to count or release.
    n1 = n2;
    EXPECT_EQ(refCount(v), 1);
    EXPECT_TRUE(n1.isNull());
    EXPECT_EQ(nofCallsNew, made);
    EXPECT_EQ(nofCallsDelete, freed);
}

TYPED_TEST_P(GVectorTest, MovesTakeTheBlock) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2});
    GVector<T> w(std::move(v));
    EXPECT_TRUE(v.isNull());
    expectContents(w, {1, 2});
    GVector<T> u = w;
    // The count is 2 before the move. `u` gives up its own reference and takes over the one of
    // `w`, which leaves 1 and a null `w`.
    u = std::move(w);  // both held the same block: one reference goes
    EXPECT_EQ(refCount(u), 1);
    EXPECT_TRUE(w.isNull());
}

// The done-when case: the other holder keeps its 10 elements.
TYPED_TEST_P(GVectorTest, AppendToSharedVectorOfTen) {
    using T = TypeParam;
    GVector<T> v = vec<T>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    GVector<T> other = v;
    v.append(val<T>(10));
    EXPECT_EQ(v.size(), 11);
    // The old capacity of 10 grows to 10 + 5 + 1 = 16, while the other holder stays at 10.
    EXPECT_EQ(capacity(v), 16);
    expectContents(other, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(capacity(other), 10);
    EXPECT_TRUE(other.isUnlinked());
}

// ---- Cells ---------------------------------------------------------------------------

TYPED_TEST_P(GVectorTest, ShrinkingKeepsTheCells) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3, 4, 5});
    // Shrinking lowers the size and leaves the cells beyond it as they are, so growing again
    // within the capacity brings 3, 4 and 5 back. Code that wants default cells after a shrink
    // cannot rely on resize alone.
    v.resize(2);
    v.resize(5);
    expectContents(v, {1, 2, 3, 4, 5});
    v.clear();
    // The same holds after clear() on a private vector: the array is kept with its contents.
    v.growTo(3);
    expectContents(v, {1, 2, 3});
}

TYPED_TEST_P(GVectorTest, ConstructorsAndMake) {
    using T = TypeParam;
    GVector<T> sized(3);
    expectContents(sized, {F, F, F});
    EXPECT_EQ(capacity(sized), 3);
    GVector<T> filled(3, val<T>(4));
    expectContents(filled, {4, 4, 4});
    GVector<T> empty(0);
    EXPECT_TRUE(empty.notNull());
    // An empty vector has a block but no array, so a null data pointer does not mean a null
    // vector.
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(capacity(empty), 0);
    const struct {
        GVector<T> made;
        std::vector<int> want;
    } rows[] = {{GVector<T>::make(val<T>(1), val<T>(2)), {1, 2}},
                {GVector<T>::make(val<T>(1), val<T>(2), val<T>(3)), {1, 2, 3}},
                {GVector<T>::make(val<T>(1), val<T>(2), val<T>(3), val<T>(4)), {1, 2, 3, 4}}};
    for (const auto& row : rows) {
        // The row is const and capacity() takes a non-const reference, hence the copy; it shares
        // the block and so reports the capacity of the original.
        GVector<T> made = row.made;
        expectContents(made, row.want);
        EXPECT_EQ(capacity(made), int(row.want.size()));
    }
    GVector<T> target = vec<T>({5});
    GVector<T> holder = target;
    const T items[] = {val<T>(6), val<T>(7)};
    // copy() fills a handle under construction: it must not release anything.
    GVector<T> fresh;
    fresh.copy(2, items);
    expectContents(fresh, {6, 7});
    // The block is shared with `holder`, so init must let go of it and fill another one instead of
    // writing into it.
    target.init(2, items);
    expectContents(target, {6, 7});
    expectContents(holder, {5});
}

TYPED_TEST_P(GVectorTest, DrainData) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3});
    GVector<T> other = v;
    // The caller receives an array of its own and has to free it with delete[]. The block is
    // shared here, so the array handed out must not be the one `other` still reads.
    T* items = v.drainData();
    EXPECT_TRUE(items[0] == val<T>(1) && items[1] == val<T>(2) && items[2] == val<T>(3));
    delete[] items;
    // Draining leaves an empty vector and not a null one, and the append below shows that it can
    // be used again.
    EXPECT_TRUE(v.notNull());
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(capacity(v), 0);
    EXPECT_EQ(v.getData(), nullptr);
    expectContents(other, {1, 2, 3});
    v.append(val<T>(4));
    expectContents(v, {4});
}

TYPED_TEST_P(GVectorTest, QShrinkGreedyKeepsCapacity) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3});
    v.qShrinkGreedy(1);
    expectContents(v, {1});
    // The smaller size does not give the array back.
    EXPECT_EQ(capacity(v), 3);
}

// ---- Reading, predicates, new vectors ---------------------------------------------------

TYPED_TEST_P(GVectorTest, Predicates) {
    using T = TypeParam;
    GVector<T> null, empty(0), three = vec<T>({1, 2, 3});
    // The member function tells null from empty, whereas the static haveSameSize below treats both
    // as size 0.
    EXPECT_FALSE(null.hasSameSize(empty));
    EXPECT_FALSE(empty.hasSameSize(null));
    EXPECT_TRUE(null.hasSameSize(null));
    EXPECT_TRUE(GVector<T>::haveSameSize(null, empty));
    EXPECT_FALSE(GVector<T>::haveSameSize(null, three));
    EXPECT_FALSE(three.exists(3));
    EXPECT_TRUE(three.exists(2));
    EXPECT_FALSE(null.exists(0));
    EXPECT_TRUE(null.isEmpty() && empty.isEmpty());
    // Unlinked means holding a block alone; the null vector holds none, so the answer is false.
    EXPECT_FALSE(null.isUnlinked());
    EXPECT_TRUE(GVector<T>::isGoodPosIn(0, 1));
    EXPECT_FALSE(GVector<T>::isGoodPosIn(1, 1));
    EXPECT_TRUE(GVector<T>::isGoodSize(0));
    EXPECT_FALSE(GVector<T>::isGoodSize(-1));
    const T d = val<T>(7);
    // Addresses are compared because the functions return a reference: for a position outside the
    // vector it is the caller's own default, not a copy, so that default must live as long as the
    // result is used.
    EXPECT_EQ(&three.getIfExists(5, d), &d);
    EXPECT_TRUE(three.getIfExists(1, d) == val<T>(2));
    EXPECT_EQ(&three.safeAt(-1, d), &d);
    EXPECT_EQ(&null.safeAt(0, d), &d);
    EXPECT_TRUE(three.safeAt(2, d) == val<T>(3));
    EXPECT_TRUE(three.q(0) == val<T>(1));
    EXPECT_EQ(three.end() - three.begin(), 3);
    // Both ends are null pointers and therefore equal, so a loop over a null vector does nothing.
    EXPECT_EQ(null.begin(), nullptr);
    EXPECT_EQ(null.end(), nullptr);
}

TYPED_TEST_P(GVectorTest, Equality) {
    using T = TypeParam;
    const struct {
        GVector<T> a, b;
        bool equal;
    } rows[] = {
        {GVector<T>(), GVector<T>(), true},      {GVector<T>(), GVector<T>(0), false},
        {GVector<T>(0), GVector<T>(), false},    {GVector<T>(0), GVector<T>(0), true},
        {vec<T>({1, 2}), vec<T>({1, 2}), true},  {vec<T>({1, 2}), vec<T>({1, 2, 3}), false},
        {vec<T>({1, 2}), vec<T>({1, 3}), false},
    };
    for (const auto& row : rows) {
        // The distance from the start of the array is the row number, which a failure then shows.
        SCOPED_TRACE(&row - rows);
        EXPECT_EQ(row.a == row.b, row.equal);
        // Both operators are tested, so they cannot drift apart. Null and empty count as different
        // in either order.
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

TYPED_TEST_P(GVectorTest, Mid) {
    using T = TypeParam;
    const GVector<T> v = vec<T>({7, 8, 9});
    const struct {
        // A count of -1 means up to the end. A count that runs past the end is filled with fresh
        // cells: from position 2 of three elements, three give 9, F, F. A start behind the end
        // gives an empty vector.
        int fr, n;
        std::vector<int> want;
    } rows[] = {
        {1, -1, {8, 9}}, {2, 3, {9, F, F}}, {5, -1, {}}, {0, 0, {}}, {0, 3, {7, 8, 9}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.fr) + ", " + std::to_string(row.n));
        GVector<T> m = v.mid(row.fr, row.n);
        expectContents(m, row.want);
        EXPECT_EQ(capacity(m), int(row.want.size()));
    }
    // Even a null source yields a vector with a block, because expectContents refuses null.
    GVector<T> fromNull = GVector<T>().mid(0, -1);
    expectContents(fromNull, {});
}

TYPED_TEST_P(GVectorTest, CopyElementsAndCopyMidTo) {
    using T = TypeParam;
    const GVector<T> v = vec<T>({1, 2, 3});
    // The positions decide the order of the result, and one may occur twice, as in the next case:
    // positions 1, 1, 0 of 1, 2, 3 give 2, 2, 1.
    GVector<T> gathered = v.copyElements(GVector<int>::make(2, 0));
    expectContents(gathered, {3, 1});
    EXPECT_EQ(capacity(gathered), 2);
    GVector<T> fromArray;
    fromArray.copyElements(v.getData(), GVector<int>::make(1, 1, 0));
    expectContents(fromArray, {2, 2, 1});
    GVector<T> self = vec<T>({4, 5, 6});
    // Source and target are the same vector, so the old elements have to stay readable until the
    // new ones are in place: 4, 5, 6 at positions 2 and 1 give 6, 5.
    self.copyElements(self, GVector<int>::make(2, 1));  // gathers from its own old block
    expectContents(self, {6, 5});
    // The caller provides the room; copyMidTo takes a start and a count and fills the two elements
    // from position 1.
    T out[2];
    v.copyMidTo(1, 2, out);
    EXPECT_TRUE(out[0] == val<T>(2) && out[1] == val<T>(3));
}

// ---- Inserting and appending ----------------------------------------------------------------

TYPED_TEST_P(GVectorTest, InsertingAndAppendingVectors) {
    using T = TypeParam;
    // Inserting a vector into itself needs the contents from before the call: 1, 2, 3 inserted at
    // position 1 gives 1, then 1, 2, 3, then the rest 2, 3. Reading from the array while it is
    // being shifted or replaced would mix old and new elements.
    const struct {
        const char* name;
        std::function<void(GVector<T>&)> op;
        std::vector<int> start, want;
    } rows[] = {
        {"insertAt(3, x, 2)",
         [](GVector<T>& v) { v.insertAt(3, val<T>(9), 2); },
         {1, 2, 3},
         {1, 2, 3, 9, 9}},
        {"insertAt(1, w)",
         [](GVector<T>& v) {
             v.insertAt(1, vec<T>({7, 8}));
         },
         {1, 2},
         {1, 7, 8, 2}},
        {"insertAt(1, itself)",
         [](GVector<T>& v) { v.insertAt(1, v); },
         {1, 2, 3},
         {1, 1, 2, 3, 2, 3}},
        {"append(itself)", [](GVector<T>& v) { v.append(v); }, {1, 2}, {1, 2, 1, 2}},
        {"append(a copy of itself)",
         [](GVector<T>& v) { v.append(GVector<T>(v)); },
         {1, 2},
         {1, 2, 1, 2}},
        {"<< itself", [](GVector<T>& v) { v << v; }, {1, 2}, {1, 2, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with size equal to capacity, so the operations of the table also pass through
        // growth.
        GVector<T> v = vec<T>(row.start);
        row.op(v);
        expectContents(v, row.want);
    }
}

// ---- Removing
// -------------------------------------------------------------------------------------

TYPED_TEST_P(GVectorTest, RemovingResetsVacatedCells) {
    using T = TypeParam;
    // Removing through v[0] passes a reference to a slot that gets overwritten. Without a copy of
    // the value, 2, 1, 3, 2 would go wrong: after the 1 has moved to slot 0 the pass would look
    // for 1, and the last 2 would stay.
    const struct {
        const char* name;
        std::function<int(GVector<T>&)> op;
        std::vector<int> start, want, cells;  // cells: all capacity cells afterwards
        // The number removed for removeAllOf; in the other rows 1 stands for the right return
        // value.
        int result;
    } rows[] = {
        {"remove(1, 2)",
         [](GVector<T>& v) { return v.remove(1, 2) == val<T>(2) ? 1 : 0; },
         {1, 2, 3, 4},
         {1, 4},
         {1, 4, F, F},
         1},
        {"removeAllOf(x)",
         [](GVector<T>& v) { return v.removeAllOf(val<T>(9)); },
         {9, 1, 9, 2},
         {1, 2},
         {1, 2, F, F},
         2},
        // The value is the vector's own first element, which the pass overwrites.
        {"removeAllOf(v[0])",
         [](GVector<T>& v) { return v.removeAllOf(v[0]); },
         {2, 1, 3, 2},
         {1, 3},
         {1, 3, F, F},
         2},
        {"removeLast(2)",
         [](GVector<T>& v) { return v.removeLast(2) == val<T>(2) ? 1 : 0; },
         {1, 2, 3},
         {1},
         {1, F, F},
         1},
        {"pop()", [](GVector<T>& v) { return v.pop() ? 1 : 0; }, {1, 2}, {1}, {1, F}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GVector<T> v = vec<T>(row.start);
        EXPECT_EQ(row.op(v), row.result);
        expectContents(v, row.want);
        // Growing back to the old capacity reuses the array and makes the cells behind the new end
        // visible. They must hold T() again, unlike after a shrink by resize, which leaves the old
        // elements there.
        v.resize(int(row.cells.size()));
        expectContents(v, row.cells);
    }
    GVector<T> null;
    // On a null vector there is nothing to pop, and removing nothing answers T(); neither call may
    // create a block.
    EXPECT_FALSE(null.pop());
    EXPECT_TRUE(null.remove(0, 0) == T());
    EXPECT_TRUE(null.isNull());
}

// ---- Values that are the vector's own elements -----------------------------------------

TYPED_TEST_P(GVectorTest, OwnElementAsValue) {
    using T = TypeParam;
    // The argument refers into the array that the operation replaces or overwrites, so its value
    // must be secured first. In setMid(1, 2, own array) the ranges overlap: a plain copy from
    // front to back would turn 1, 2, 3 into 1, 1, 1 instead of 1, 1, 2. In resizeSetAt(4, v[0],
    // v[1]) the gap at position 3 takes the 2 and position 4 the 1.
    const struct {
        const char* name;
        std::function<void(GVector<T>&)> op;
        std::vector<int> want;
    } rows[] = {
        {"append(v[0]) on a full vector", [](GVector<T>& v) { v.append(v[0]); }, {1, 2, 3, 1}},
        {"qAppend(v[1])", [](GVector<T>& v) { v.qAppend(v[1]); }, {1, 2, 3, 2}},
        {"append(v[2], 3)", [](GVector<T>& v) { v.append(v[2], 3); }, {1, 2, 3, 3, 3, 3}},
        {"insertAt(0, v[2], 2)", [](GVector<T>& v) { v.insertAt(0, v[2], 2); }, {3, 3, 1, 2, 3}},
        {"insertAt(0, v[0], 1)", [](GVector<T>& v) { v.insertAt(0, v[0], 1); }, {1, 1, 2, 3}},
        {"resize(5, v[1])", [](GVector<T>& v) { v.resize(5, v[1]); }, {2, 2, 2, 2, 2}},
        {"uResize(4, v[2])", [](GVector<T>& v) { v.uResize(4, v[2]); }, {3, 3, 3, 3}},
        {"resizeDataSafe(5, v[0])",
         [](GVector<T>& v) { v.resizeDataSafe(5, v[0]); },
         {1, 2, 3, 1, 1}},
        {"uResizeDataSafe(4, v[1])",
         [](GVector<T>& v) { v.uResizeDataSafe(4, v[1]); },
         {1, 2, 3, 2}},
        {"resizeExactDataSafe(4, v[2])",
         [](GVector<T>& v) { v.resizeExactDataSafe(4, v[2]); },
         {1, 2, 3, 3}},
        {"resizeSetAt(4, v[0], v[1])",
         [](GVector<T>& v) { v.resizeSetAt(4, v[0], v[1]); },
         {1, 2, 3, 2, 1}},
        {"resizeSetFromTo(3, 4, v[0], v[1])",
         [](GVector<T>& v) { v.resizeSetFromTo(3, 4, v[0], v[1]); },
         {1, 2, 3, 1, 1}},
        {"removeAllOf(v[1])", [](GVector<T>& v) { v.removeAllOf(v[1]); }, {1, 3}},
        {"setAll(v[2])", [](GVector<T>& v) { v.setAll(v[2]); }, {3, 3, 3}},
        {"init(2, own array + 1)", [](GVector<T>& v) { v.init(2, v.getData() + 1); }, {2, 3}},
        {"setMid(0, 2, own array + 1)",
         [](GVector<T>& v) { v.setMid(0, 2, v.getData() + 1); },
         {2, 3, 3}},
        {"setMid(1, 2, own array)", [](GVector<T>& v) { v.setMid(1, 2, v.getData()); }, {1, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GVector<T> v = vec<T>({1, 2, 3});  // size 3, capacity 3: full
        row.op(v);
        expectContents(v, row.want);
    }
}

// A test of the suite has to be listed here by name to run. The test program then instantiates the
// suite with its own type list, after specialising val for those types.
REGISTER_TYPED_TEST_SUITE_P(GVectorTest, SizeChangesOverShapes, EditingOverShapes,
                            CopiesShareUntilOneWrites, SelfAssignmentChangesNothing,
                            MovesTakeTheBlock, AppendToSharedVectorOfTen, ShrinkingKeepsTheCells,
                            ConstructorsAndMake, DrainData, QShrinkGreedyKeepsCapacity, Predicates,
                            Equality, Mid, CopyElementsAndCopyMidTo, InsertingAndAppendingVectors,
                            RemovingResetsVacatedCells, OwnElementAsValue);
