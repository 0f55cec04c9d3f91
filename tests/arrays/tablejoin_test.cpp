// Joins of tables on key columns, the composed right and full joins, and
// the side-by-side table of two arrays.
#include <gtest/gtest.h>

#include <random>

#include "array_test_support.h"
#include "builtins/joinbuiltins.h"
#include "table_test_support.h"
#include "arrays/rarrayvalues.h"
#include "arrays/tableindex.h"
#include "values/intvalues.h"
#include "values/realvalues.h"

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

// A key column of `kind` ('i', 'r' or 's') with keys drawn from 0..5 (one
// in six null) and a payload column "row" holding the row numbers.
ValueRef keyedTable(std::mt19937& random, int rows, char kind) {
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    std::vector<int> keys(rows);
    std::vector<int> numbers(rows);
    for (int r = 0; r < rows; ++r) {
        keys[r] = static_cast<int>(random() % 6);
        numbers[r] = r;
    }
    ValueRef column;
    if (kind == 'i') {
        column = ValueRef(new IarrayValue(keys.data(), rows));
    } else if (kind == 'r') {
        std::vector<double> reals(keys.begin(), keys.end());
        column = ValueRef(new RarrayValue(reals.data(), rows));
    } else {
        std::vector<std::string> texts;
        for (int k : keys) texts.push_back(std::string(1, static_cast<char>('a' + k)));
        addTextColumn(t, "k", texts);
    }
    if (column) t->addColumn(static_cast<BaseArrayValue*>(column.get()), "k", -1);
    for (int r = 0; r < rows; ++r) {
        if (random() % 6 == 0) t->AtCol(1)->setNull(r);
    }
    addIntColumn(t, "row", numbers);
    return table;
}

// Whether cell `i` of `a` and cell `j` of `b` hold equal keys: two nulls,
// two numbers of one value, two equal texts.
bool sameKey(BaseArrayValue* a, int i, BaseArrayValue* b, int j) {
    if (a->isNull(i) || b->isNull(j)) return a->isNull(i) && b->isNull(j);
    ValueRef x = ValueRef::adopt(a->at(i + 1, nullptr));
    ValueRef y = ValueRef::adopt(b->at(j + 1, nullptr));
    if (x->type() == VTString || y->type() == VTString)
        return x->asString(nullptr, nullptr) == y->asString(nullptr, nullptr);
    auto number = [](Value* v) {
        return v->type() == VTInteger ? static_cast<double>(integerOperand(v))
                                      : static_cast<RealValue*>(v)->value();
    };
    return number(x.get()) == number(y.get());
}

// Random tables with duplicate keys and nulls, joined on every pair of key
// kinds that join: each left row in order with its partners in the order
// the right key's index holds them (read from the index the join leaves),
// once with nulls in a left join when it has none; only those rows when the
// join asks for the unmatched ones.
TEST(TableJoin, RandomKeysAgainstTheIndexOrder) {
    ErrorSink sink;
    std::mt19937 random(78);
    const char* pairs[] = {"ii", "ir", "ri", "rr", "ss"};
    for (int round = 0; round < 20; ++round) {
        for (const char* kinds : pairs) {
            for (int kind : {kInner, kLeft}) {
                for (bool unmatchedOnly : {false, true}) {
                    SCOPED_TRACE(testing::Message() << round << kinds << kind << unmatchedOnly);
                    ValueRef a = keyedTable(random, 1 + static_cast<int>(random() % 40), kinds[0]);
                    ValueRef b = keyedTable(random, 1 + static_cast<int>(random() % 25), kinds[1]);
                    ValueRef joined(
                        asTable(a)->make_join(1, asTable(b), 1, kind, nullptr, unmatchedOnly));
                    ASSERT_TRUE(joined);
                    BaseArrayValue* ka = asTable(a)->AtCol(1);
                    BaseArrayValue* kb = asTable(b)->AtCol(1);
                    ColumnIndex* index = asTable(b)->getIndex(0);
                    ASSERT_NE(index, nullptr);
                    std::vector<int> leftRows;
                    std::vector<int> rightRows;
                    for (int i = 0; i < ka->size(0, -1); ++i) {
                        std::vector<int> partners;
                        for (int p = 0; p < index->count; ++p) {
                            if (sameKey(ka, i, kb, index->rowAt(p) - 1))
                                partners.push_back(index->rowAt(p) - 1);
                        }
                        if (!partners.empty() && !unmatchedOnly) {
                            for (int r : partners) {
                                leftRows.push_back(i);
                                rightRows.push_back(r);
                            }
                        } else if (partners.empty() && kind == kLeft) {
                            leftRows.push_back(i);
                            rightRows.push_back(-999);
                        }
                    }
                    TableValue* t = asTable(joined);
                    EXPECT_EQ(intsOf(t->AtCol("row")), leftRows);
                    EXPECT_EQ(intsOf(t->AtCol("row1")), rightRows);
                }
            }
        }
    }
}

}  // namespace
