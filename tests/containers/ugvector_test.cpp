// Tests of GVector: sharing and unsharing, the capacity rules, every size
// change and editing operation over each storage shape (null, empty, private,
// shared) and several element types, the failed checks, and the binary form.
#include "containers/ugvector.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/debug_env.h"
#include "base/vunstring.h"

namespace {

// An element type that records every construction and destruction, and
// notices use of a destroyed object, so leaks, double releases and stale
// references show up as wrong counts.
struct Counted {
    static inline int live = 0;
    static inline int damaged = 0;
    static constexpr unsigned kAlive = 0xA11CE;
    static constexpr unsigned kDead = 0xDEAD;

    int value;
    unsigned magic = kAlive;

    Counted() : value(0) { ++live; }
    Counted(int v) : value(v) { ++live; }
    Counted(const Counted& o) : value(o.value) {
        o.verify();
        ++live;
    }
    Counted(Counted&& o) noexcept : value(o.value) {
        o.verify();
        ++live;
    }
    Counted& operator=(const Counted& o) {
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
        verify();
        magic = kDead;
        --live;
    }
    void verify() const {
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

template <class T>
T val(int k);
template <>
int val<int>(int k) {
    return k;
}
template <>
double val<double>(int k) {
    return k * 1.5;
}
template <>
Counted val<Counted>(int k) {
    return Counted(k);
}
template <>
VunString val<VunString>(int k) {
    return VunString(std::to_string(k).c_str());
}

template <class T>
T cell(int k) {
    return k == F ? T() : val<T>(k);
}

template <class T>
GVector<T> vec(const std::vector<int>& ks) {
    std::vector<T> items;
    for (int k : ks) items.push_back(cell<T>(k));
    return GVector<T>(items.data(), int(items.size()));
}

template <class T>
int capacity(GVector<T>& v) {
    return v.dataRef() != nullptr ? v.dataRef()->alloc_ : -1;
}

template <class T>
int refCount(GVector<T>& v) {
    return v.dataRef() != nullptr ? v.dataRef()->numRef_ : 0;
}

template <class T>
void expectContents(const GVector<T>& v, const std::vector<int>& want) {
    ASSERT_TRUE(v.notNull());
    ASSERT_EQ(v.size(), int(want.size()));
    for (int k = 0; k < v.size(); ++k) {
        SCOPED_TRACE("position " + std::to_string(k));
        EXPECT_TRUE(v[k] == cell<T>(want[k]));
    }
}

// Counts vector blocks and counted elements around each test: every block
// made must be freed exactly once and every element destroyed.
template <class T>
class GVectorTest : public testing::Test {
protected:
    void SetUp() override {
        blocks_ = nofDynamicObjects;
        live_ = Counted::live;
        Counted::damaged = 0;
    }
    void TearDown() override {
        EXPECT_EQ(nofDynamicObjects, blocks_) << "vector blocks not freed, or freed twice";
        EXPECT_EQ(Counted::live, live_) << "elements not destroyed, or destroyed twice";
        EXPECT_EQ(Counted::damaged, 0) << "a destroyed element was used";
    }

private:
    int blocks_ = 0;
    int live_ = 0;
};

using ElementTypes = testing::Types<int, double, Counted, VunString>;
TYPED_TEST_SUITE(GVectorTest, ElementTypes);

// ---- Storage shapes ---------------------------------------------------------

enum Shape { kNull, kEmpty, kPrivate, kShared, kNofShapes };
const char* const kShapeNames[] = {"null", "empty", "private", "shared"};

// A vector of one shape: private and shared hold [1, 2, 3, 4, 5] with
// capacity 5; the shared one has a second holder, `other`.
template <class T>
struct Subject {
    GVector<T> v;
    GVector<T> other;
    explicit Subject(Shape shape) {
        if (shape == kEmpty) v = GVector<T>(0);
        if (shape == kPrivate || shape == kShared) v = vec<T>({1, 2, 3, 4, 5});
        if (shape == kShared) other = v;
    }
};

// What an operation leaves.
struct Outcome {
    enum Kind { Skip, Null, Block } kind = Skip;
    int capacity = 0;
    int size = 0;
    int contents[8] = {};
    bool shared = false;  // still sharing its block with the other holder

    std::vector<int> items() const { return std::vector<int>(contents, contents + size); }
};
constexpr Outcome kSkip{};  // a failed check (tested as a death test) or not applicable
constexpr Outcome kIsNull{Outcome::Null, 0, 0, {}, false};
constexpr Outcome has(int capacity, std::initializer_list<int> contents, bool shared = false) {
    Outcome o{Outcome::Block, capacity, int(contents.size()), {}, shared};
    int k = 0;
    for (int c : contents) o.contents[k++] = c;
    return o;
}
constexpr Outcome kStillShared = has(5, {1, 2, 3, 4, 5}, true);
constexpr Outcome kUnchanged = has(5, {1, 2, 3, 4, 5});

// The values the operations of a table use.
template <class T>
struct Args {
    T x = val<T>(9);
    T zero = val<T>(0);
    GVector<T> w = vec<T>({7, 8});
};

template <class T>
struct OpRow {
    const char* name;
    void (*op)(GVector<T>& v, const Args<T>& a);
    Outcome outcome[kNofShapes];
};

template <class T>
void checkRow(const OpRow<T>& row, const Args<T>& args) {
    for (int shape = 0; shape < kNofShapes; ++shape) {
        const Outcome& want = row.outcome[shape];
        if (want.kind == Outcome::Skip) continue;
        SCOPED_TRACE(std::string(row.name) + " on the " + kShapeNames[shape] + " vector");
        const int blocksBefore = nofDynamicObjects;
        {
            Subject<T> s{Shape(shape)};
            row.op(s.v, args);
            if (want.kind == Outcome::Null) {
                EXPECT_TRUE(s.v.isNull());
            } else {
                expectContents(s.v, want.items());
                EXPECT_EQ(capacity(s.v), want.capacity);
                EXPECT_EQ(s.v.isUnlinked(), !want.shared);
            }
            if (shape == kShared) {
                expectContents(s.other, {1, 2, 3, 4, 5});
                EXPECT_EQ(capacity(s.other), 5);
                EXPECT_EQ(s.other.isUnlinked(), !want.shared);
            }
        }
        EXPECT_EQ(nofDynamicObjects, blocksBefore);
    }
}

// The size changes of the storage layer, over every shape.
TYPED_TEST(GVectorTest, SizeChangesOverShapes) {
    using T = TypeParam;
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
    const Args<T> args;
    for (const auto& row : rows) checkRow(row, args);
}

// Access and editing, over every shape.
TYPED_TEST(GVectorTest, EditingOverShapes) {
    using T = TypeParam;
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
             const T items[] = {val<T>(7), val<T>(8)};
             v.setMid(3, 2, items);
         },
         {kSkip, kSkip, has(5, {1, 2, 3, 7, 8}), has(5, {1, 2, 3, 7, 8})}},
        {"reading", [](GVector<T>& v, const Args<T>&) {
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

TYPED_TEST(GVectorTest, CopiesShareUntilOneWrites) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3});
    const int made = nofCallsNew;
    GVector<T> w(v);
    EXPECT_EQ(w.dataRef(), v.dataRef());
    EXPECT_EQ(refCount(v), 2);
    EXPECT_EQ(nofCallsNew, made) << "a copy must not copy elements";
    v.setAt(0, val<T>(9));
    expectContents(w, {1, 2, 3});
    expectContents(v, {9, 2, 3});
    EXPECT_EQ(refCount(v), 1);
    EXPECT_EQ(capacity(v), 3);
    EXPECT_EQ(refCount(w), 1);
}

TYPED_TEST(GVectorTest, SelfAssignmentChangesNothing) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2});
    GVector<T> n1, n2;
    const int made = nofCallsNew, freed = nofCallsDelete;
    GVector<T>& alias = v;
    v = alias;
    n1 = n2;
    EXPECT_EQ(refCount(v), 1);
    EXPECT_TRUE(n1.isNull());
    EXPECT_EQ(nofCallsNew, made);
    EXPECT_EQ(nofCallsDelete, freed);
}

TYPED_TEST(GVectorTest, MovesTakeTheBlock) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2});
    GVector<T> w(std::move(v));
    EXPECT_TRUE(v.isNull());
    expectContents(w, {1, 2});
    GVector<T> u = w;
    u = std::move(w);  // both held the same block: one reference goes
    EXPECT_EQ(refCount(u), 1);
    EXPECT_TRUE(w.isNull());
}

// The done-when case: the other holder keeps its 10 elements.
TYPED_TEST(GVectorTest, AppendToSharedVectorOfTen) {
    using T = TypeParam;
    GVector<T> v = vec<T>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    GVector<T> other = v;
    v.append(val<T>(10));
    EXPECT_EQ(v.size(), 11);
    EXPECT_EQ(capacity(v), 16);
    expectContents(other, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(capacity(other), 10);
    EXPECT_TRUE(other.isUnlinked());
}

// ---- Capacity rules ---------------------------------------------------------------

TEST(GVectorCapacity, FirstBlockForARequest) {
    const struct {
        int request, capacity;
    } rows[] = {{0, 1}, {1, 2}, {2, 4}, {3, 5}, {4, 7}, {10, 16}, {100, 151}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        GVector<int> v;
        EXPECT_TRUE(v.qCreate_h(row.request));
        EXPECT_EQ(v.size(), 0);
        EXPECT_EQ(capacity(v), row.capacity);
    }
}

TEST(GVectorCapacity, Growth) {
    const struct {
        int alloc, request, capacity;
    } rows[] = {{0, 1, 1},   {2, 3, 4},    {10, 11, 16}, {10, 40, 40},
                {8, 10, 13}, {20, 10, 20}, {5, 5, 5},    {0, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.alloc) + " -> " + std::to_string(row.request));
        VectorDSO<int> block(row.alloc);
        block.N_ = row.alloc / 2;
        EXPECT_TRUE(block.reallocate(row.request));
        EXPECT_EQ(block.alloc_, row.capacity);
        EXPECT_EQ(block.N_, row.alloc / 2);
    }
}

TEST(GVectorCapacity, Reserve) {
    GVector<int> null;
    null.reserve(10);
    EXPECT_EQ(capacity(null), 10);
    const struct {
        int alloc, request, capacity;
    } rows[] = {{8, 10, 13}, {20, 10, 20}, {0, 10, 10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alloc);
        GVector<int> v(row.alloc);
        v.reserve(row.request);
        EXPECT_EQ(capacity(v), row.capacity);
        EXPECT_EQ(v.size(), row.alloc);
    }
}

TEST(GVectorCapacity, NearTheLimitGrowthStaysInRange) {
    EXPECT_EQ(VectorCapacity::first(INT_MAX), INT_MAX);
    EXPECT_EQ(VectorCapacity::grown(2000000000, 2000000001), INT_MAX);
}

// ---- Cells ---------------------------------------------------------------------------

TYPED_TEST(GVectorTest, ShrinkingKeepsTheCells) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3, 4, 5});
    v.resize(2);
    v.resize(5);
    expectContents(v, {1, 2, 3, 4, 5});
    v.clear();
    v.growTo(3);
    expectContents(v, {1, 2, 3});
}

TYPED_TEST(GVectorTest, ConstructorsAndMake) {
    using T = TypeParam;
    GVector<T> sized(3);
    expectContents(sized, {F, F, F});
    EXPECT_EQ(capacity(sized), 3);
    GVector<T> filled(3, val<T>(4));
    expectContents(filled, {4, 4, 4});
    GVector<T> empty(0);
    EXPECT_TRUE(empty.notNull());
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(capacity(empty), 0);
    const struct {
        GVector<T> made;
        std::vector<int> want;
    } rows[] = {{GVector<T>::make(val<T>(1), val<T>(2)), {1, 2}},
                {GVector<T>::make(val<T>(1), val<T>(2), val<T>(3)), {1, 2, 3}},
                {GVector<T>::make(val<T>(1), val<T>(2), val<T>(3), val<T>(4)), {1, 2, 3, 4}}};
    for (const auto& row : rows) {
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
    target.init(2, items);
    expectContents(target, {6, 7});
    expectContents(holder, {5});
}

TYPED_TEST(GVectorTest, DrainData) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3});
    GVector<T> other = v;
    T* items = v.drainData();
    EXPECT_TRUE(items[0] == val<T>(1) && items[1] == val<T>(2) && items[2] == val<T>(3));
    delete[] items;
    EXPECT_TRUE(v.notNull());
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(capacity(v), 0);
    EXPECT_EQ(v.getData(), nullptr);
    expectContents(other, {1, 2, 3});
    v.append(val<T>(4));
    expectContents(v, {4});
}

TYPED_TEST(GVectorTest, QShrinkGreedyKeepsCapacity) {
    using T = TypeParam;
    GVector<T> v = vec<T>({1, 2, 3});
    v.qShrinkGreedy(1);
    expectContents(v, {1});
    EXPECT_EQ(capacity(v), 3);
}

// ---- Reading, predicates, new vectors ---------------------------------------------------

TYPED_TEST(GVectorTest, Predicates) {
    using T = TypeParam;
    GVector<T> null, empty(0), three = vec<T>({1, 2, 3});
    EXPECT_FALSE(null.hasSameSize(empty));
    EXPECT_FALSE(empty.hasSameSize(null));
    EXPECT_TRUE(null.hasSameSize(null));
    EXPECT_TRUE(GVector<T>::haveSameSize(null, empty));
    EXPECT_FALSE(GVector<T>::haveSameSize(null, three));
    EXPECT_FALSE(three.exists(3));
    EXPECT_TRUE(three.exists(2));
    EXPECT_FALSE(null.exists(0));
    EXPECT_TRUE(null.isEmpty() && empty.isEmpty());
    EXPECT_FALSE(null.isUnlinked());
    EXPECT_TRUE(GVector<T>::isGoodPosIn(0, 1));
    EXPECT_FALSE(GVector<T>::isGoodPosIn(1, 1));
    EXPECT_TRUE(GVector<T>::isGoodSize(0));
    EXPECT_FALSE(GVector<T>::isGoodSize(-1));
    const T d = val<T>(7);
    EXPECT_EQ(&three.getIfExists(5, d), &d);
    EXPECT_TRUE(three.getIfExists(1, d) == val<T>(2));
    EXPECT_EQ(&three.safeAt(-1, d), &d);
    EXPECT_EQ(&null.safeAt(0, d), &d);
    EXPECT_TRUE(three.safeAt(2, d) == val<T>(3));
    EXPECT_TRUE(three.q(0) == val<T>(1));
    EXPECT_EQ(three.end() - three.begin(), 3);
    EXPECT_EQ(null.begin(), nullptr);
    EXPECT_EQ(null.end(), nullptr);
}

TYPED_TEST(GVectorTest, Equality) {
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
        SCOPED_TRACE(&row - rows);
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

TYPED_TEST(GVectorTest, Mid) {
    using T = TypeParam;
    const GVector<T> v = vec<T>({7, 8, 9});
    const struct {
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
    GVector<T> fromNull = GVector<T>().mid(0, -1);
    expectContents(fromNull, {});
}

// The fresh positions of mid hold 0 for numbers, not leftover memory.
TEST(GVectorCells, MidPastTheEndHoldsZero) {
    const GVector<int> v = GVector<int>::make(7, 8, 9);
    GVector<int> m = v.mid(2, 3);
    expectContents(m, {9, 0, 0});
    GVector<double> grown;
    grown.resize(4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(grown[k], 0.0);
}

TYPED_TEST(GVectorTest, CopyElementsAndCopyMidTo) {
    using T = TypeParam;
    const GVector<T> v = vec<T>({1, 2, 3});
    GVector<T> gathered = v.copyElements(GVector<int>::make(2, 0));
    expectContents(gathered, {3, 1});
    EXPECT_EQ(capacity(gathered), 2);
    GVector<T> fromArray;
    fromArray.copyElements(v.getData(), GVector<int>::make(1, 1, 0));
    expectContents(fromArray, {2, 2, 1});
    GVector<T> self = vec<T>({4, 5, 6});
    self.copyElements(self, GVector<int>::make(2, 1));  // gathers from its own old block
    expectContents(self, {6, 5});
    T out[2];
    v.copyMidTo(1, 2, out);
    EXPECT_TRUE(out[0] == val<T>(2) && out[1] == val<T>(3));
}

// ---- Inserting and appending ----------------------------------------------------------------

TYPED_TEST(GVectorTest, InsertingAndAppendingVectors) {
    using T = TypeParam;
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
        GVector<T> v = vec<T>(row.start);
        row.op(v);
        expectContents(v, row.want);
    }
}

// Inserting a vector grows the capacity as inserting its elements one by
// one would.
TEST(GVectorCells, InsertVectorCapacity) {
    const struct {
        int alloc, size, m, capacity;
    } rows[] = {{2, 2, 3, 7}, {0, 0, 2, 2}, {10, 4, 3, 10}, {10, 9, 3, 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        GVector<int> v(row.alloc);
        v.qShrinkGreedy(row.size);
        v.insertAt(0, GVector<int>(row.m, 1));
        EXPECT_EQ(capacity(v), row.capacity);
        EXPECT_EQ(v.size(), row.size + row.m);
    }
    GVector<int> null;
    null.insertAt(0, GVector<int>(3, 1));
    EXPECT_EQ(capacity(null), 4);
}

// ---- Removing
// -------------------------------------------------------------------------------------

TYPED_TEST(GVectorTest, RemovingResetsVacatedCells) {
    using T = TypeParam;
    const struct {
        const char* name;
        std::function<int(GVector<T>&)> op;
        std::vector<int> start, want, cells;  // cells: all capacity cells afterwards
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
        v.resize(int(row.cells.size()));
        expectContents(v, row.cells);
    }
    GVector<T> null;
    EXPECT_FALSE(null.pop());
    EXPECT_TRUE(null.remove(0, 0) == T());
    EXPECT_TRUE(null.isNull());
}

// ---- Values that are the vector's own elements -----------------------------------------

TYPED_TEST(GVectorTest, OwnElementAsValue) {
    using T = TypeParam;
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

// ---- Vectors of vectors ------------------------------------------------------------------

TEST(GVectorNested, CopyingSharesTheElementBlocks) {
    const int blocks = nofDynamicObjects;
    {
        GVector<GVector<int>> outer;
        outer.reserve(4);
        outer.append(GVector<int>::make(1, 2));
        outer.append(GVector<int>::make(3, 4));
        EXPECT_TRUE(outer.dataRef()->items_[2].isNull()) << "a new cell is the null vector";
        GVector<GVector<int>> other = outer;
        outer.unlink();
        EXPECT_EQ(refCount(outer.refAt(0)), 2);
        EXPECT_EQ(outer[0].getData(), other[0].getData());
        outer.refAt(0).setAt(0, 9);
        EXPECT_EQ(outer[0], GVector<int>::make(9, 2));
        EXPECT_EQ(other[0], GVector<int>::make(1, 2));
        EXPECT_EQ(outer[1].getData(), other[1].getData());
        outer.remove(0, 1);
        EXPECT_TRUE(outer.dataRef()->items_[1].isNull()) << "a vacated cell is reset";
        outer.append(outer[0]);  // the element's block is shared, not copied
        EXPECT_EQ(outer[1].getData(), outer[0].getData());
        EXPECT_EQ(refCount(outer.refAt(0)), 3);
    }
    EXPECT_EQ(nofDynamicObjects, blocks);
}

// ---- Failed checks -------------------------------------------------------------------------

std::string escapeRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The failed-check line of `text` reported by `function` in this header.
std::string failedLine(const std::string& text, const std::string& function) {
    return "Failed: \"" + escapeRegex(text) + "\"\\(ugvector\\.h:[0-9]+ in " +
           escapeRegex(function) + "\\)";
}

// Receives values read in death tests, so that the reads are kept.
int gSink = 0;

GVector<int> three() { return GVector<int>::make(1, 2, 3); }

struct DeathRow {
    const char* name;
    std::function<void()> op;
    const char* text;
    const char* function;
};

void expectDeaths(const DeathRow* rows, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const DeathRow& row = rows[k];
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(row.op(), testing::ExitedWithCode(kFailedCheckStatus),
                    failedLine(row.text, row.function));
    }
}

TEST(GVectorDeathTest, PositionChecks) {
    const DeathRow rows[] = {
        {"at(5) on 3 elements", [&] { gSink = three().at(5); }, "isGoodPos(i)", "at"},
        {"at(0) on empty", [&] { gSink = GVector<int>(0).at(0); }, "isGoodPos(i)", "at"},
        {"first() on null", [&] { gSink = GVector<int>().first(); }, "isGoodPos(i)", "at"},
        {"last() on null", [&] { gSink = GVector<int>().last(); }, "isGoodPos(i)", "at"},
        {"getIfExists(-1, d)", [&] { gSink = three().getIfExists(-1, 0); }, "isGoodPos(i)", "at"},
        {"[3]", [&] { gSink = three()[3]; }, "isGoodPos(pos)", "operator[]"},
        {"(-1)", [&] { three()(-1) = 0; }, "isGoodPos(pos)", "operator()"},
        {"r(3)", [&] { three().r(3) = 0; }, "isGoodPos(pos)", "r"},
        {"refAt(3)", [&] { three().refAt(3) = 0; }, "isGoodPos(i)", "refAt"},
        {"refFirst() on null", [&] { GVector<int>().refFirst() = 0; }, "isGoodPos(i)", "refAt"},
        {"refLast() on empty", [&] { GVector<int>(0).refLast() = 0; }, "isGoodPos(i)", "refAt"},
        {"setAt(3, x)", [&] { three().setAt(3, 0); }, "isGoodPos(i)", "setAt"},
        {"resizeSetAt(-1, x, f)", [&] { three().resizeSetAt(-1, 0, 0); }, "isGoodPos(i)", "setAt"},
        {"only() on 3",
         [&] {
             const GVector<int> v = three();
             gSink = v.only();
         },
         "size() == 1", "only"},
        {"only() on null", [&] { GVector<int>().only() = 0; }, "size() == 1", "only"},
        {"exists(-1)", [&] { gSink = three().exists(-1); }, "pos>=0", "exists"},
        {"q(0) on a shared vector",
         [&] {
             const GVector<int> v = three(), w = v;
             gSink = v.q(0);
         },
         "isUnlinked() && isGoodPos(n)", "q"},
        {"q(3)", [&] { three().q(3) = 0; }, "isUnlinked() && isGoodPos(n)", "q"},
        {"qRefAt(0) on null", [&] { GVector<int>().qRefAt(0) = 0; }, "isUnlinked() && isGoodPos(n)",
         "qRefAt"},
        {"qSetAt(0) on a shared vector",
         [&] {
             GVector<int> v = three(), w = v;
             v.qSetAt(0, 1);
         },
         "isUnlinked() && isGoodPos(n)", "qSetAt"},
        {"copyMidTo(2, 2)",
         [&] {
             int out[4];
             three().copyMidTo(2, 2, out);
         },
         "fr>=0 && n>=0 && fr+n<=size()", "copyMidTo"},
        {"setMid(1, 3)",
         [&] {
             const int in[3] = {};
             three().setMid(1, 3, in);
         },
         "fr>=0 && n>=0 && fr+n<=size()", "setMid"},
        {"setMid(0, 0) on null", [&] { GVector<int>().setMid(0, 0, nullptr); }, "(data_)",
         "refData"},
        {"copyElements([0,1,2,0])", [&] { three().copyElements(GVector<int>(4, 0)); },
         "elements.size() <= v.size()", "copyElements"},
        {"copyElements([5])", [&] { three().copyElements(GVector<int>(1, 5)); }, "isGoodPos(pos)",
         "operator[]"},
    };
    expectDeaths(rows, std::size(rows));
}

TEST(GVectorDeathTest, EditingChecks) {
    const DeathRow rows[] = {
        {"append(x, -1)", [] { three().append(1, -1); }, "times>=0", "append"},
        {"insertAt(0, x, -1)", [] { three().insertAt(0, 1, -1); }, "times>=0", "insertAt"},
        {"insertAt(4, x, 1) on 3", [] { three().insertAt(4, 1, 1); }, "pos>=0 && pos<=size()",
         "insertAt"},
        {"insertAt(-1, w)", [] { three().insertAt(-1, three()); }, "pos>=0 && pos<=size()",
         "insertAt"},
        {"insertAt(1, x, 1) on null", [] { GVector<int>().insertAt(1, 1, 1); },
         "pos>=0 && pos<=size()", "insertAt"},
        {"remove(0, -1)", [] { three().remove(0, -1); }, "n>= 0", "remove"},
        {"remove(2, 2) on 3", [] { three().remove(2, 2); }, "fr>=0 && fr+n<=size()", "remove"},
        {"remove(-1, 1)", [] { three().remove(-1, 1); }, "fr>=0 && fr+n<=size()", "remove"},
        {"removeLast(1) on null", [] { GVector<int>().removeLast(1); }, "fr>=0 && fr+n<=size()",
         "remove"},
        {"move(5, 0)", [] { three().move(5, 0); }, "fr>=0 && fr+n<=size()", "remove"},
        {"move(0, 3) on 3", [] { three().move(0, 3); }, "pos>=0 && pos<=size()", "insertAt"},
        {"qSwap on a shared vector",
         [] {
             GVector<int> v = three(), w = v;
             v.qSwap(0, 1);
         },
         "isUnlinked()", "qSwap"},
        {"qSwap(0, 3)", [] { three().qSwap(0, 3); }, "isGoodPos(i1) && isGoodPos(i2)", "qSwap"},
        {"swap(0, 1) on null", [] { GVector<int>().swap(0, 1); }, "isUnlinked()", "qSwap"},
    };
    expectDeaths(rows, std::size(rows));
}

TEST(GVectorDeathTest, StorageChecks) {
    const DeathRow rows[] = {
        {"reserve(-1) on a private vector", [] { three().reserve(-1); }, "nnew >= 0", "reallocate"},
        {"reserve(-1) on a shared vector",
         [] {
             GVector<int> v = three(), w = v;
             v.reserve(-1);
         },
         "nnew >= 0", "reallocate"},
        {"reserve(-1) on null", [] { GVector<int>().reserve(-1); }, "nalloc>=0", "VectorDSO"},
        {"makeCopy of a broken block",
         [] {
             GVector<int> v = three(), w = v;
             v.dataRef()->N_ = 4;
             v.unlink();
         },
         "N_ <= alloc_", "makeCopy"},
        {"qCreate_h on empty", [] { GVector<int>(0).qCreate_h(1); }, "!data_", "qCreate_h"},
        {"refData on null", [] { GVector<int>().refData(); }, "(data_)", "refData"},
        {"refBegin on null", [] { GVector<int>().refBegin(); }, "(data_)", "refData"},
        {"drainData on null", [] { GVector<int>().drainData(); }, "(data_)", "drainData"},
        {"qShrinkGreedy on a shared vector",
         [] {
             GVector<int> v = three(), w = v;
             v.qShrinkGreedy(1);
         },
         "isUnlinked()", "qShrinkGreedy"},
        {"qShrinkGreedy on null", [] { GVector<int>().qShrinkGreedy(0); }, "isUnlinked()",
         "qShrinkGreedy"},
        {"qShrinkGreedy(2) on 1", [] { GVector<int>(1).qShrinkGreedy(2); }, "N<=D_N",
         "qShrinkGreedy"},
    };
    expectDeaths(rows, std::size(rows));
}

TEST(GVectorDeathTest, NegativeSizes) {
    const int items[1] = {};
    const DeathRow rows[] = {
        {"GVector(-1)", [] { GVector<int> v(-1); }, "isGoodSize(n)", "GVector"},
        {"GVector(-1, x)", [] { GVector<int> v(-1, 0); }, "isGoodSize(n)", "GVector"},
        {"GVector(p, -1)", [&] { GVector<int> v(items, -1); }, "isGoodSize(n)", "GVector"},
        {"VectorDSO(-1)", [] { VectorDSO<int> b(-1); }, "n>=0", "VectorDSO"},
        {"init(-1, p)", [&] { three().init(-1, items); }, "isGoodSize(n)", "init"},
        {"copy(-1, p)", [&] { GVector<int>().copy(-1, items); }, "isGoodSize(n)", "init"},
        {"resize(-1)", [] { three().resize(-1); }, "isGoodSize(n)", "resize"},
        {"uResize(-1)", [] { three().uResize(-1); }, "isGoodSize(n)", "uResize"},
        {"resizeDataSafe(-1, x)", [] { three().resizeDataSafe(-1, 0); }, "isGoodSize(n)",
         "resizeDataSafe"},
        {"uResizeDataSafe(-1, x)", [] { three().uResizeDataSafe(-1, 0); }, "isGoodSize(n)",
         "uResizeDataSafe"},
        {"resizeExact(-1)", [] { three().resizeExact(-1); }, "isGoodSize(n)", "resizeExact"},
        {"resizeExactDataSafe(-1, x)", [] { three().resizeExactDataSafe(-1, 0); }, "isGoodSize(n)",
         "resizeExactDataSafe"},
        {"growTo(-1)", [] { three().growTo(-1); }, "isGoodSize(n)", "growTo"},
        {"growBy(-4) on 3", [] { three().growBy(-4); }, "isGoodSize(n)", "growTo"},
        {"growBy(-1) on null", [] { GVector<int>().growBy(-1); }, "isGoodSize(n)", "growTo"},
        {"qShrinkGreedy(-1)", [] { three().qShrinkGreedy(-1); }, "isGoodSize(n)", "qShrinkGreedy"},
        {"qCreate_h(-1)", [] { GVector<int>().qCreate_h(-1); }, "isGoodSize(n)", "qCreate_h"},
        {"mid(0, -2)", [] { three().mid(0, -2); }, "isGoodSize(n)", "mid"},
    };
    expectDeaths(rows, std::size(rows));
}

// The failed check of a class-type vector reads the same.
TEST(GVectorDeathTest, CountedElements) {
    EXPECT_EXIT(GVector<Counted>(2).at(2), testing::ExitedWithCode(kFailedCheckStatus),
                failedLine("isGoodPos(i)", "at"));
}

}  // namespace

#include "base/ubinstream.h"

namespace {

// ---- Binary form ----------------------------------------------------------------------

std::string bytesOf(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

template <class T>
std::string written(const GVector<T>& v) {
    OBinStream o;
    EXPECT_TRUE(writeBinaryGVector(&o, v));
    return std::string(o.data().cs(), size_t(o.nofWrittenBytes()));
}

TEST(GVectorBinary, Write) {
    GVector<long> big;
    big.append(4294967297L);  // 2^32 + 1: the high half is not written
    const struct {
        const char* name;
        std::string bytes, want;
    } rows[] = {
        {"null int", written(GVector<int>()), bytesOf({0xF9})},
        {"empty int", written(GVector<int>(0)), bytesOf({0x80})},
        {"ints [1, 2]", written(GVector<int>::make(1, 2)), bytesOf({0x82, 1, 0, 0, 0, 2, 0, 0, 0})},
        {"long 2^32 + 1", written(big), bytesOf({0x81, 1, 0, 0, 0})},
        {"long -2", written(GVector<long>(1, -2L)), bytesOf({0x81, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"float 1", written(GVector<float>(1, 1.0f)), bytesOf({0x81, 0, 0, 0x80, 0x3F})},
        {"double 1", written(GVector<double>(1, 1.0)),
         bytesOf({0x81, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"signed char -1", written(GVector<signed char>(1, -1)), bytesOf({0x81, 0xFF})},
        {"unsigned char 200", written(GVector<unsigned char>(1, 200)), bytesOf({0x81, 0xC8})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bytes, row.want);
    }
}

TEST(GVectorBinary, HeaderLengths) {
    const struct {
        int n;
        std::string header;
    } rows[] = {{120, bytesOf({0xF8})}, {121, bytesOf({0, 0, 0, 0x79})}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        const std::string bytes = written(GVector<int>(row.n, 7));
        EXPECT_EQ(bytes.substr(0, row.header.size()), row.header);
        EXPECT_EQ(bytes.size(), row.header.size() + 4 * size_t(row.n));
    }
    const std::string doubles = written(GVector<double>(200, 0.5));
    EXPECT_EQ(doubles.substr(0, 4), bytesOf({0, 0, 0, 0xC8}));
    EXPECT_EQ(doubles.size(), 4u + 1600u);
    OBinStream o;
    EXPECT_TRUE(writeBinaryGVectorHeader(&o, GVector<int>(3, 1)));
    EXPECT_EQ(o.nofWrittenBytes(), 1);
}

// Reads the header of `bytes` into a vector of one shape; `other` keeps
// the shared block, `made` counts the blocks the read made.
struct HeaderRead {
    bool result = false;
    GVector<int> v, other;
    int made = 0;
};

enum ReadShape { kReadNull, kReadPrivate10, kReadShared, kReadFive };

HeaderRead readHeader(const std::string& bytes, ReadShape shape) {
    HeaderRead r;
    if (shape != kReadNull) r.v = GVector<int>(5, 5);
    if (shape == kReadPrivate10) r.v.reserve(10);
    if (shape == kReadShared) r.other = r.v;
    IBinStream in(bytes.data(), long(bytes.size()));
    const int made = nofCallsNew;
    r.result = readBinaryGVectorHeader(&in, r.v);
    r.made = nofCallsNew - made;
    return r;
}

TEST(GVectorBinary, ReadHeader) {
    const std::string three = bytesOf({0x83}) + std::string(12, '\x01');
    const struct {
        const char* name;
        std::string bytes;
        ReadShape shape;
        bool result, isNull;
        int size, capacity;
    } rows[] = {
        {"F9 into 5 elements", bytesOf({0xF9}), kReadFive, true, true, 0, -1},
        {"83 into a private vector of capacity 10", three, kReadPrivate10, true, false, 3, 10},
        {"83 into a shared vector of 5", three, kReadShared, true, false, 3, 5},
        {"83 into the null vector", three, kReadNull, true, false, 3, 5},
        {"00 00 00 05 into the null vector", bytesOf({0, 0, 0, 5}) + std::string(20, '\0'),
         kReadNull, true, false, 5, 8},
        {"85 into 5 elements", bytesOf({0x85}) + std::string(20, '\0'), kReadFive, true, false, 5,
         5},
        {"FA", bytesOf({0xFA}) + std::string(12, '\0'), kReadFive, false, false, 5, 5},
        {"FF into null", bytesOf({0xFF}), kReadNull, false, true, 0, -1},
        {"empty input", "", kReadFive, false, false, 5, 5},
        {"cut four-byte length", bytesOf({0, 0, 1}), kReadFive, false, false, 5, 5},
        {"83 with 11 item bytes", bytesOf({0x83}) + std::string(11, '\0'), kReadFive, false, false,
         5, 5},
        {"7F FF FF FF with 4 item bytes", bytesOf({0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}), kReadFive,
         false, false, 5, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeaderRead r = readHeader(row.bytes, row.shape);
        EXPECT_EQ(r.result, row.result);
        EXPECT_EQ(r.v.isNull(), row.isNull);
        EXPECT_EQ(r.v.size(), row.size);
        EXPECT_EQ(capacity(r.v), row.capacity);
        if (row.shape == kReadShared) {
            EXPECT_TRUE(r.v.isUnlinked());
            EXPECT_EQ(r.other, GVector<int>(5, 5));
        }
        if (!row.result) {
            EXPECT_EQ(r.made, 0) << "a refused header must allocate nothing";
            if (row.shape == kReadFive) {
                EXPECT_EQ(r.v, GVector<int>(5, 5));
            }
        }
    }
}

// A refused length leaves even a shared vector shared.
TEST(GVectorBinary, RefusedLengthChangesNothing) {
    GVector<double> v(2, 1.5), other = v;
    const std::string bytes = bytesOf({0x7F, 0xFF, 0xFF, 0xFF}) + std::string(4, '\0');
    IBinStream in(bytes.data(), long(bytes.size()));
    const int made = nofCallsNew;
    EXPECT_FALSE(readBinaryGVectorHeader(&in, v));
    EXPECT_EQ(nofCallsNew, made);
    EXPECT_EQ(v.dataRef(), other.dataRef());
    // Element types without an item count one byte each.
    GVector<Counted> counted;
    const std::string three = bytesOf({0x83, 0, 0, 0});
    IBinStream in3(three.data(), long(three.size()));
    EXPECT_TRUE(readBinaryGVectorHeader(&in3, counted));
    EXPECT_EQ(counted.size(), 3);
    const std::string short3 = bytesOf({0x83, 0, 0});
    IBinStream inShort(short3.data(), long(short3.size()));
    EXPECT_FALSE(readBinaryGVectorHeader(&inShort, counted));
}

template <class T>
class GVectorBinaryTest : public testing::Test {};
using NumberTypes = testing::Types<int, long, float, double, signed char, unsigned char>;
TYPED_TEST_SUITE(GVectorBinaryTest, NumberTypes);

template <class T>
bool readItem(IBinStream& in, T& x) {
    if constexpr (sizeof(T) == 1)
        return in.read1(x);
    else if constexpr (std::is_same_v<T, long>)
        return in.read(x);
    else if constexpr (sizeof(T) == 4)
        return in.read4(x);
    else
        return in.read8(x);
}

TYPED_TEST(GVectorBinaryTest, RoundTrip) {
    using T = TypeParam;
    const struct {
        const char* name;
        GVector<T> v;
    } rows[] = {
        {"null", GVector<T>()},
        {"empty", GVector<T>(0)},
        {"three", GVector<T>::make(T(1), T(-2), T(100))},
        {"130 elements", GVector<T>(130, T(7))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OBinStream o;
        ASSERT_TRUE(writeBinaryGVector(&o, row.v));
        EXPECT_EQ(o.nofWrittenBytes(),
                  (row.v.size() > 120 ? 4 : 1) + long(row.v.size()) * binaryItemSize<T>());
        const VunString bytes = o.data();
        IBinStream in(bytes);
        GVector<T> back = GVector<T>::make(T(5), T(5));
        ASSERT_TRUE(readBinaryGVectorHeader(&in, back));
        for (int k = 0; k < back.size(); ++k) ASSERT_TRUE(readItem(in, back.q(k)));
        EXPECT_EQ(back, row.v);
        EXPECT_EQ(in.nofReadBytes(), in.length());
    }
}

}  // namespace
