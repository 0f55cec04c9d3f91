// The row order of a sort: keyOrder against a stable sort by the element
// comparison itself, over tables of cases and a random table with ties and
// nulls; the failing and inconsistent comparisons of stableOrder; the moves
// of moveByOrder and every kind's reorder; the table sort's stability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "arrays/arraysort.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/roworder.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "table_test_support.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

// A namespace of its own: the test files of a folder may be built as one.
namespace roworder_test {

constexpr int kNullInt = std::numeric_limits<int>::min() + 1;  // a null in a list
const char* const kNullText = "<null>";                        // a null in a list

IarrayValue* intArray(const std::vector<int>& values) {
    auto* array = new IarrayValue(0, 0);
    for (int v : values) {
        if (v == kNullInt) {
            array->appendNull();
        } else {
            array->appendItem(v);
        }
    }
    return array;
}

// Reals; a NaN entry at a position listed in `nulls` is a null element.
RarrayValue* realArray(const std::vector<double>& values, const std::vector<int>& nulls = {}) {
    auto* array = new RarrayValue(values.data(), static_cast<int>(values.size()));
    for (int p : nulls) array->setNull(p);
    return array;
}

SarrayValue* textArray(const std::vector<std::string>& values) {
    auto* array = new SarrayValue(0, nullptr);
    for (const std::string& v : values) {
        if (v == kNullText) {
            array->appendNull();
        } else {
            ValueRef text(makeStringValue(v.c_str()));
            array->Insert(text.get(), "", -1, false);
        }
    }
    return array;
}

BaseArrayValue* arrayOf(const ValueRef& v) { return static_cast<BaseArrayValue*>(v.get()); }

// The reference: a stable sort of the positions by keysCompare, the
// element comparison of the keys themselves.
std::vector<int> referenceOrder(const KeyAttr* keys, int n) {
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [keys](int a, int b) { return keysCompare(keys, a, b) < 0; });
    return order;
}

// The texts of an array's elements, nulls as "null".
std::vector<std::string> textsOf(Value* array) {
    std::vector<std::string> out;
    for (int p = 1; p <= array->size(0, -1); ++p) {
        ValueRef v = ValueRef::adopt(array->at(p, nullptr));
        out.push_back(!v || v->type() == VTNull ? "null" : v->asString(nullptr, nullptr).cs());
    }
    return out;
}

TEST(KeyOrder, OneKeyOfEveryKindAsTheElementComparisonOrders) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        ValueRef key;
        unsigned char reverse;
        unsigned char icase;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"integers, nulls first, ties in place",
         ValueRef(intArray({3, kNullInt, 1, 3, kNullInt, -7, 1})),
         0,
         0,
         {1, 4, 5, 2, 6, 0, 3}},
        {"integers descending, nulls last, ties in place",
         ValueRef(intArray({3, kNullInt, 1, 3, kNullInt, -7, 1})),
         1,
         0,
         {0, 3, 2, 6, 5, 1, 4}},
        {"the integer extremes",
         ValueRef(intArray({2147483647, -2147483647 - 1, 0, -1})),
         0,
         0,
         {1, 3, 2, 0}},
        {"reals: -0 equals 0, a null first",
         ValueRef(realArray({0.0, -0.0, -inf, 2.5, 0.0, inf, -1e-300}, {4})),
         0,
         0,
         {4, 2, 6, 0, 1, 3, 5}},
        {"reals descending", ValueRef(realArray({0.5, -2.0, 0.5, 7.0}, {1})), 1, 0, {3, 0, 2, 1}},
        {"a NaN after every number",
         ValueRef(realArray({nan, 1.0, inf, -inf})),
         0,
         0,
         {3, 1, 2, 0}},
        {"texts: a byte above 0x7f first, then the letters",
         ValueRef(textArray({"b", "\xe9t", "a", kNullText, "", "ab"})),
         0,
         0,
         {3, 1, 4, 2, 5, 0}},
        {"texts without regard to case keep equal ones in place",
         ValueRef(textArray({"b", "A", "a", "B", "a"})),
         0,
         1,
         {1, 2, 4, 0, 3}},
        {"texts descending", ValueRef(textArray({"b", "A", kNullText, "c"})), 1, 0, {3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyAttr keys[] = {KeyAttr{arrayOf(c.key), c.reverse, 0, 0, c.icase}, KeyAttr{}};
        const int n = c.key->size(0, -1);
        EXPECT_EQ(keyOrder(keys, 0, n), c.want);
        // NaN compares equal to everything, so only the rest must agree.
        if (std::string(c.name).find("NaN") == std::string::npos) {
            EXPECT_EQ(keyOrder(keys, 0, n), referenceOrder(keys, n));
        }
    }
}

TEST(KeyOrder, NumberFlagAndGeneralArraysUseTheirOwnComparison) {
    ValueRef numbers(textArray({"10", "9", "x", "-3", "9"}));
    const KeyAttr numeric[] = {KeyAttr{arrayOf(numbers), 0, 1, 0, 0}, KeyAttr{}};
    EXPECT_EQ(keyOrder(numeric, 0, 5), (std::vector<int>{3, 2, 1, 4, 0}));
    // A collection orders its null items last.
    ValueRef general(new CollectionValue(0, nullptr));
    ValueRef null(makeTypedNull(VTUnknown));
    ValueRef seven(makeIntValue(7));
    for (Value* item : {null.get(), seven.get(), null.get(), null.get()})
        general->Insert(item, "", -1, false);
    const KeyAttr keys[] = {KeyAttr{arrayOf(general)}, KeyAttr{}};
    EXPECT_EQ(keyOrder(keys, 0, 4), (std::vector<int>{1, 0, 2, 3}));
    const KeyAttr reverse[] = {KeyAttr{arrayOf(general), 1}, KeyAttr{}};
    EXPECT_EQ(keyOrder(reverse, 0, 4), (std::vector<int>{0, 2, 3, 1}));
    // A part of the positions only.
    EXPECT_EQ(keyOrder(keys, 0, 2), (std::vector<int>{1, 0}));
}

// A random table with many ties and nulls, sorted by every combination of
// keys and directions, agrees with the stable reference.
TEST(KeyOrder, RandomKeysWithTiesAndNullsAgreeWithAStableReference) {
    std::mt19937 random(78);
    const int n = 3000;
    std::vector<int> small(n);
    std::vector<double> real(n);
    std::vector<int> realNulls;
    std::vector<std::string> text(n);
    for (int i = 0; i < n; ++i) {
        small[std::size_t(i)] = random() % 9 == 0 ? kNullInt : int(random() % 7) - 3;
        real[std::size_t(i)] = double(int(random() % 11) - 5) / 4;
        if (random() % 10 == 0) realNulls.push_back(i);
        const int t = int(random() % 6);
        text[std::size_t(i)] = t == 0 ? kNullText : std::string(1, "aAbB\xe9"[t - 1]);
    }
    ValueRef ints(intArray(small));
    ValueRef reals(realArray(real, realNulls));
    ValueRef texts(textArray(text));
    BaseArrayValue* arrays[] = {arrayOf(ints), arrayOf(reals), arrayOf(texts)};
    for (int first = 0; first < 3; ++first) {
        for (int second = 0; second < 3; ++second) {
            if (second == first) continue;
            for (int flags = 0; flags < 8; ++flags) {
                SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second) + " " +
                             std::to_string(flags));
                const KeyAttr keys[] = {
                    KeyAttr{arrays[first], static_cast<unsigned char>(flags & 1), 0, 0,
                            static_cast<unsigned char>((flags >> 2) & 1)},
                    KeyAttr{arrays[second], static_cast<unsigned char>((flags >> 1) & 1), 0, 0,
                            static_cast<unsigned char>((flags >> 2) & 1)},
                    KeyAttr{}};
                ASSERT_EQ(keyOrder(keys, 0, n), referenceOrder(keys, n));
            }
        }
    }
}

TEST(StableOrder, AFailedComparisonLeavesTheOrderAndAsksNoMore) {
    std::vector<int> order{4, 3, 2, 1, 0};
    int asked = 0;
    const bool complete = stableOrder(order, [&](int a, int b, bool& ok) {
        ++asked;
        if (asked == 3) ok = false;
        return a - b;
    });
    EXPECT_FALSE(complete);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(StableOrder, AnInconsistentComparisonStillGivesAPermutation) {
    std::mt19937 random(7);
    std::vector<int> order(5000);
    std::iota(order.begin(), order.end(), 0);
    EXPECT_TRUE(stableOrder(order, [&](int, int, bool&) { return int(random() % 3) - 1; }));
    std::vector<int> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> all(5000);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all);
}

TEST(Reorder, EveryKindMovesItsElementsAndNullMarks) {
    const std::vector<int> order{2, 0, 3, 1};
    ValueRef general(new CollectionValue(0, nullptr));
    for (const char* v : {"p", "q", "r", "s"}) {
        ValueRef element(makeStringValue(v));
        general->Insert(element.get(), "", -1, false);
    }
    struct Case {
        const char* name;
        ValueRef array;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"integers", ValueRef(intArray({10, kNullInt, 30, 40})), {"30", "10", "40", "null"}},
        {"reals",
         ValueRef(realArray({1.5, 2.5, 3.5, 4.5}, {0})),
         {"3.500000", "null", "4.500000", "2.500000"}},
        {"texts", ValueRef(textArray({"a", "b", kNullText, "d"})), {"null", "a", "d", "b"}},
        {"general", general, {"r", "p", "s", "q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrayOf(c.array)->reorder(order.data(), 4);
        EXPECT_EQ(textsOf(c.array.get()), c.want);
        // Another count changes nothing.
        arrayOf(c.array)->reorder(order.data(), 3);
        EXPECT_EQ(textsOf(c.array.get()), c.want);
    }
    auto* set = new VunBitSet(4, 0);
    set->qSetBit(2);
    ValueRef bits(new LarrayValue(set, 1));
    arrayOf(bits)->reorder(order.data(), 4);
    auto* logical = static_cast<LarrayValue*>(bits.get());
    EXPECT_TRUE(logical->bit(0));
    EXPECT_FALSE(logical->bit(1) || logical->bit(2) || logical->bit(3));
}

TEST(MoveByOrder, AColumnMovesItsTableOnceAndAnotherCountStays) {
    ValueRef table = intTable({{"k", {3, 1, 2}}, {"v", {30, 10, 20}}});
    ValueRef key = columnOf(table, "k");
    ValueRef other(intArray({7, 8, 9}));
    ValueRef shorter(intArray({1, 2}));
    const std::vector<int> order{1, 2, 0};
    // The column, its table and the other array each once.
    moveByOrder({arrayOf(key), asTable(table), arrayOf(other), arrayOf(other), arrayOf(shorter)},
                order);
    EXPECT_EQ(intsOf(asTable(table)->AtCol("k")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(intsOf(asTable(table)->AtCol("v")), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(intsOf(other.get()), (std::vector<int>{8, 9, 7}));
    EXPECT_EQ(intsOf(shorter.get()), (std::vector<int>{1, 2}));
}

// Once failed: the quicksort that exchanged whole rows reversed rows of
// equal keys, so a sort by one key and then by another did not compose.
TEST(MultiKeySort, RowsOfEqualKeysKeepTheirOrder) {
    ValueRef same = intTable({{"g", {1, 1, 1, 1}}, {"id", {1, 2, 3, 4}}});
    ValueRef one = columnOf(same, "g");
    const KeyAttr equal[] = {KeyAttr{arrayOf(one)}, KeyAttr{}};
    MultyKeyQuickSort(equal, 0, 3);
    EXPECT_EQ(intsOf(asTable(same)->AtCol("id")), (std::vector<int>{1, 2, 3, 4}));
    ValueRef table = intTable({{"g", {2, 1, 2, 1, 2, 1}}, {"id", {1, 2, 3, 4, 5, 6}}});
    ValueRef g = columnOf(table, "g");
    const KeyAttr keys[] = {KeyAttr{arrayOf(g)}, KeyAttr{}};
    MultyKeyQuickSort(keys, 0, 5);
    EXPECT_EQ(intsOf(asTable(table)->AtCol("id")), (std::vector<int>{2, 4, 6, 1, 3, 5}));
    const KeyAttr reverse[] = {KeyAttr{arrayOf(g), 1}, KeyAttr{}};
    MultyKeyQuickSort(reverse, 0, 5);
    EXPECT_EQ(intsOf(asTable(table)->AtCol("id")), (std::vector<int>{1, 3, 5, 2, 4, 6}));
    // A part of the rows; the others stay where they are.
    MultyKeyQuickSort(keys, 1, 4);
    EXPECT_EQ(intsOf(asTable(table)->AtCol("id")), (std::vector<int>{1, 2, 4, 3, 5, 6}));
}

TEST(ArraySortStability, CompanionsFollowEqualKeysInOrder) {
    ValueRef key(intArray({1, 0, 1, 0, 1}));
    ValueRef along(intArray({1, 2, 3, 4, 5}));
    // The same companion twice still moves once.
    Value* list[] = {along.get(), along.get(), nullptr};
    arrayOf(key)->Sort(0, 0, 0, list, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(intsOf(along.get()), (std::vector<int>{2, 4, 1, 3, 5}));
    // Texts equal without regard to case keep their order in the direct sort.
    ValueRef texts(textArray({"b", "A", "a", "B"}));
    arrayOf(texts)->Sort(0, 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(textsOf(texts.get()), (std::vector<std::string>{"A", "a", "b", "B"}));
}

}  // namespace roworder_test

namespace roworder_test {

// The repeats go in one rearrangement and one deletion (once one deletion
// each, which took minutes on a million elements); the same positions
// leave every companion, and a table column's table loses whole rows.
TEST(UniqueInPlace, CompanionsAndTableRowsLoseTheSamePositions) {
    ValueRef key(intArray({1, 1, 2, 2, 2, 3, 1}));
    ValueRef along(textArray({"a", "b", "c", "d", "e", "f", "g"}));
    Value* list[] = {along.get(), nullptr};
    arrayOf(key)->Unique(1, 0, list, nullptr);
    EXPECT_EQ(intsOf(key.get()), (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(textsOf(along.get()), (std::vector<std::string>{"a", "c", "f", "g"}));
    ValueRef table = intTable({{"k", {5, 5, 6}}, {"v", {1, 2, 3}}});
    ValueRef k = columnOf(table, "k");
    arrayOf(k)->Unique(1, 0, nullptr, nullptr);
    EXPECT_EQ(intsOf(asTable(table)->AtCol("k")), (std::vector<int>{5, 6}));
    EXPECT_EQ(intsOf(asTable(table)->AtCol("v")), (std::vector<int>{1, 3}));
}

}  // namespace roworder_test
