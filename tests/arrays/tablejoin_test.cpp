// Joins of tables on key columns, the composed right and full joins, and
// the side-by-side table of two arrays.
#include <gtest/gtest.h>

#include "array_test_support.h"
#include "builtins/joinbuiltins.h"
#include "table_test_support.h"
#include "values/intvalues.h"

namespace {

constexpr int kInner = 485;
constexpr int kLeft = 482;
constexpr int kRight = 483;
constexpr int kFull = 443;

struct JoinCase {
    const char* what;
    int kind;
    std::vector<int> leftKeys;   // column "k" of the result
    std::vector<int> rightKeys;  // column "k1"
    std::vector<int> values;     // column "v" (left) row by row
};

// Left keys 1, 2, 3 (v 10, 20, 30) against right keys 2, 2, 4 (w 7, 8, 9).
TEST(TableJoin, KindsByKeysTwoTwoFour) {
    ErrorSink sink;
    const JoinCase cases[] = {
        {"inner", kInner, {2, 2}, {2, 2}, {20, 20}},
        {"left", kLeft, {1, 2, 2, 3}, {-999, 2, 2, -999}, {10, 20, 20, 30}},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef a = intTable({{"k", {1, 2, 3}}, {"v", {10, 20, 30}}});
        ValueRef b = intTable({{"k", {2, 2, 4}}, {"w", {7, 8, 9}}});
        ValueRef joined(asTable(a)->make_join(1, asTable(b), 1, c.kind, nullptr, false));
        ASSERT_TRUE(joined);
        TableValue* t = asTable(joined);
        ASSERT_EQ(t->numCols(), 4);
        EXPECT_STREQ(t->colName(3), "k1");
        EXPECT_EQ(intsOf(t->AtCol(1)), c.leftKeys);
        EXPECT_EQ(intsOf(t->AtCol(3)), c.rightKeys);
        EXPECT_EQ(intsOf(t->AtCol(2)), c.values);
        // The partners of left row 2 are both right rows, in index order.
        std::vector<int> w = intsOf(t->AtCol(4));
        std::vector<int> partners;
        for (size_t i = 0; i < w.size(); ++i)
            if (c.leftKeys[i] == 2) partners.push_back(w[i]);
        std::sort(partners.begin(), partners.end());
        EXPECT_EQ(partners, (std::vector<int>{7, 8}));
        // The join leaves an index on the right key.
        EXPECT_NE(asTable(b)->getIndex(0), nullptr);
    }
}

TEST(TableJoin, ColumnListNamesAndOrdersTheResult) {
    ErrorSink sink;
    ValueRef a = intTable({{"k", {1, 2, 3}}, {"v", {10, 20, 30}}});
    ValueRef b = intTable({{"k", {3, 2}}, {"w", {300, 200}}});
    ValueRef list(makeCollectionValue());
    ValueRef w = columnOf(b, "w");
    ValueRef k = columnOf(a, "k");
    list->Insert(w.get(), "", -1, false);
    list->Insert(k.get(), "key", -1, false);
    ValueRef joined(asTable(a)->make_join(1, asTable(b), 1, kInner,
                                          static_cast<CollectionValue*>(list.get()), false));
    ASSERT_TRUE(joined);
    EXPECT_STREQ(asTable(joined)->colName(1), "w");
    EXPECT_STREQ(asTable(joined)->colName(2), "key");
    EXPECT_EQ(intsOf(asTable(joined)->AtCol(1)), (std::vector<int>{200, 300}));
    EXPECT_EQ(intsOf(asTable(joined)->AtCol(2)), (std::vector<int>{2, 3}));
}

TEST(TableJoin, ColumnListRefusals) {
    struct Case {
        const char* what;
        bool third;  // an item of a third table, else a plain array
        const char* message;
    } cases[] = {
        {"third table", true, "columns[2] does not belong to join tables\n"},
        {"plain array", false, "columns[2] is not table column\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorSink sink;
        ValueRef a = intTable({{"k", {1}}});
        ValueRef b = intTable({{"k", {1}}});
        ValueRef other = intTable({{"z", {1}}});
        ValueRef list(makeCollectionValue());
        ValueRef k = columnOf(a, "k");
        ValueRef z = c.third ? columnOf(other, "z") : ValueRef(new IarrayValue(1, 5));
        list->Insert(k.get(), "", -1, false);
        list->Insert(z.get(), "", -1, false);
        ValueRef joined(asTable(a)->make_join(1, asTable(b), 1, kInner,
                                              static_cast<CollectionValue*>(list.get()), false));
        EXPECT_FALSE(joined);
        EXPECT_EQ(sink.text, c.message);
    }
}

TEST(TableJoin, NoRightTable) {
    ErrorSink sink;
    ValueRef a = intTable({{"k", {1}}});
    EXPECT_EQ(asTable(a)->make_join(1, nullptr, 1, kInner, nullptr, false), nullptr);
    EXPECT_EQ(sink.text, "can not link to empty object\n");
}

// The composed kinds of "Join": right swaps the roles, full appends the
// right rows without partner under their own table's columns.
TEST(TableJoin, ComposedRightAndFull) {
    ErrorSink sink;
    struct Case {
        const char* what;
        int kind;
        std::vector<int> firstColumn;
        std::vector<int> aKeys;  // the column named k (table a's key)
        std::vector<int> bKeys;
    } cases[] = {
        {"right", kRight, {2, 4}, {2, -999}, {2, 4}},
        {"full", kFull, {1, 2, 3, -999}, {1, 2, 3, -999}, {-999, 2, -999, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef a = intTable({{"k", {1, 2, 3}}});
        ValueRef b = intTable({{"m", {2, 4}}});
        ValueRef ka = columnOf(a, "k");
        ValueRef kb = columnOf(b, "m");
        bool wrongWord = false;
        ValueRef joined(joinTables(ka.get(), kb.get(), c.kind, nullptr, wrongWord));
        ASSERT_TRUE(joined);
        EXPECT_EQ(intsOf(asTable(joined)->AtCol(1)), c.firstColumn);
        EXPECT_EQ(intsOf(asTable(joined)->AtCol("k")), c.aKeys);
        EXPECT_EQ(intsOf(asTable(joined)->AtCol("m")), c.bKeys);
    }
}

TEST(TableJoin, RefusedOperands) {
    ErrorSink sink;
    ValueRef a = intTable({{"k", {1}}});
    ValueRef ka = columnOf(a, "k");
    ValueRef five(makeIntValue(5));
    bool wrongWord = false;
    EXPECT_EQ(joinTables(ka.get(), five.get(), kInner, nullptr, wrongWord), nullptr);
    EXPECT_EQ(sink.text, "table column expected\n");
    EXPECT_EQ(joinTables(ka.get(), ka.get(), 999, nullptr, wrongWord), nullptr);
    EXPECT_TRUE(wrongWord);
    sink.text.clear();
    EXPECT_EQ(ka->join(a.get(), kInner, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(sink.text, "not implemented\n");
}

TEST(TableJoin, SideBySideTables) {
    ErrorSink sink;
    ValueRef x(new IarrayValue(3, 1));
    ValueRef y(new IarrayValue(3, 2));
    ValueRef joined(x->appendCol(y.get(), "", ""));
    ASSERT_TRUE(joined);
    EXPECT_STREQ(asTable(joined)->colName(1), "A");
    EXPECT_STREQ(asTable(joined)->colName(2), "B");
    ValueRef shorter(new IarrayValue(2, 1));
    EXPECT_EQ(x->appendCol(shorter.get(), "s", "x"), nullptr);
    EXPECT_EQ(sink.text, "non-matching array dimensions: [3] vs [2]\n");
    ValueRef table = intTable({{"p", {4, 5, 6}}, {"q", {7, 8, 9}}});
    ValueRef wide(x->appendCol(table.get(), "", "x"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(asTable(wide)->numCols(), 3);
    EXPECT_STREQ(asTable(wide)->colName(1), "x");
    EXPECT_EQ(intsOf(asTable(wide)->AtCol("q")), (std::vector<int>{7, 8, 9}));
}

}  // namespace
