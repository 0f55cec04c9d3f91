// Cell formulas: lazy recalculation, replacement, failures, renumbering
// across row and column changes, copies; column links and the column move.
#include "arrays/tablefunc_collect.h"

#include <gtest/gtest.h>

#include "array_test_support.h"
#include "table_test_support.h"
#include "values/intvalues.h"

namespace {

// A formula answering its row times `factor`; counts its calls. With
// `fails` it answers nothing.
struct RowTimes : Value {
    explicit RowTimes(int f, bool failing = false)
        : Value(VTFunction, kOrdinaryFlags), factor(f), fails(failing) {}
    // The row number arrives as args[1] and counts from 1, so factor 10 on row 2 answers 20. The
    // caller takes over one reference to the result, which is why it is added before returning.
    Value* run(int, Value** args, Interpreter*) override {
        ++calls;
        // Answering null is how a formula reports failure; the call has already been counted by
        // then.
        if (fails) return nullptr;
        Value* v = makeIntValue(static_cast<int>(integerOperand(args[1])) * factor);
        v->addRef();
        return v;
    }
    int factor;
    bool fails;
    int calls = 0;
};

// Fetching the column by number does not start a recalculation, so the tests can look at the cells
// while a formula is still pending.
std::vector<int> columnA(TableValue* t) { return intsOf(t->AtCol(1)); }

TEST(TableFormula, ComputedAtRecalculationNotBefore) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 2, 3}}, {"b", {4, 5, 6}}});
    ValueRef f(new RowTimes(10));
    // Row first, then column, both counted from 1.
    asTable(table)->setFormula(2, 1, f.get());
    EXPECT_EQ(columnA(asTable(table)), (std::vector<int>{1, 2, 3}));
    asTable(table)->do_recalc();
    // Only the cell with the formula changes: row 2 times 10.
    EXPECT_EQ(columnA(asTable(table)), (std::vector<int>{1, 20, 3}));
    // Nothing marked the table since: no second run.
    asTable(table)->do_recalc();
    EXPECT_EQ(static_cast<RowTimes*>(f.get())->calls, 1);
}

TEST(TableFormula, SecondFormulaReplacesFirstAndFailureKeepsCell) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 2, 3}}});
    ValueRef ten(new RowTimes(10));
    ValueRef hundred(new RowTimes(100));
    ValueRef failing(new RowTimes(0, true));
    asTable(table)->setFormula(1, 1, ten.get());
    // Same cell as the line before. Had both formulas been kept, the outcome would depend on their
    // order; only the second may run.
    asTable(table)->setFormula(1, 1, hundred.get());
    asTable(table)->setFormula(2, 1, failing.get());
    asTable(table)->setFormula(3, 1, ten.get());
    asTable(table)->do_recalc();
    // Row 1 shows the replacement, 1 times 100. Row 2 keeps its old 2 because its formula failed,
    // and that failure does not stop row 3 from becoming 30.
    EXPECT_EQ(columnA(asTable(table)), (std::vector<int>{100, 2, 30}));
    EXPECT_EQ(static_cast<RowTimes*>(failing.get())->calls, 1);
}

// Formulas follow rows and columns: deleted cells lose theirs, later
// ones are renumbered; inserting renumbers.
TEST(TableFormula, RenumberedAcrossInsertsAndDeletes) {
    ErrorSink sink;
    struct Case {
        const char* what;
        int from;
        // Positive inserts that many rows or columns before `from`; negative deletes that many
        // starting at `from`.
        int count;
        bool columns;
        std::vector<std::pair<int, int>> cells;  // (row, column) left
    } cases[] = {
        {"delete row 1", 1, -1, false, {{1, 1}, {2, 2}}},
        {"delete row 2", 2, -1, false, {{1, 1}, {2, 2}}},
        {"insert before row 2", 2, 1, false, {{1, 1}, {3, 1}, {4, 2}}},
        {"delete column 1", 1, -1, true, {{3, 1}}},
        {"insert before column 1", 1, 2, true, {{1, 3}, {2, 3}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTablefuncCollection formulas;
        ValueRef f(new RowTimes(1));
        // The three cells are chosen so that each shift treats them differently. Deleting row 1
        // drops the first and moves the others to (1,1) and (2,2); deleting column 1 drops the
        // first two and moves (3,2) to (3,1).
        formulas.set(1, 1, f.get());
        formulas.set(2, 1, f.get());
        formulas.set(3, 2, f.get());
        formulas.shift(c.from, c.count, c.columns);
        std::vector<std::pair<int, int>> left;
        for (int i = 0; i < formulas.count; ++i)
            left.emplace_back(formulas.entryAt(i)->row, formulas.entryAt(i)->column);
        EXPECT_EQ(left, c.cells);
        // The collection holds one reference per entry and the test holds one itself, so a deleted
        // entry must have released its own.
        EXPECT_EQ(f->refCount(), 1 + formulas.count);
    }
}

// Reads recompute only after a counted-index assignment marked the table;
// a change through a column the script holds does not mark it.
TEST(TableFormula, CountedAssignmentMarksTheTable) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 2, 3}}});
    ValueRef f(new RowTimes(10));
    auto* formula = static_cast<RowTimes*>(f.get());
    // The array only lends the two indexes to the call; the references declared next keep them
    // alive and release them.
    Value* cell[] = {makeIntValue(2), makeIntValue(1)};
    ValueRef row(cell[0]);
    ValueRef col(cell[1]);
    // Assigning a function to a cell stores it as the formula of row 2, column 1 instead of as a
    // value.
    ASSERT_TRUE(asTable(table)->setIndValue(2, cell, f.get(), nullptr));
    ValueRef name(makeStringValue("a"));
    ValueRef column = ValueRef::adopt(table->At(name.get(), nullptr));
    ASSERT_TRUE(column);
    EXPECT_EQ(intsOf(column.get()), (std::vector<int>{1, 20, 3}));
    ValueRef five(makeIntValue(5));
    // Overwrites the computed 20 directly in the column. The table is not marked, so the next read
    // by name still shows 5 and the call count stays at 1.
    column->set_at(2, five.get());
    ValueRef again = ValueRef::adopt(table->At(name.get(), nullptr));
    EXPECT_EQ(intsOf(again.get()), (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(formula->calls, 1);
    ValueRef one(makeIntValue(1));
    Value* first[] = {one.get(), one.get()};
    ValueRef nine(makeIntValue(9));
    ASSERT_TRUE(asTable(table)->setIndValue(2, first, nine.get(), nullptr));
    ValueRef third = ValueRef::adopt(table->At(name.get(), nullptr));
    // Storing 9 in another cell marked the whole table, so the formula of row 2 ran again and
    // replaced the 5 with 20.
    EXPECT_EQ(intsOf(third.get()), (std::vector<int>{9, 20, 3}));
    EXPECT_EQ(formula->calls, 2);
}

TEST(TableFormula, ColumnFormulaCoversTheCurrentRows) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 2, 3}}});
    ValueRef f(new RowTimes(10));
    ValueRef name(makeStringValue("a"));
    Value* column[] = {name.get()};
    // A single index names the column, and the formula then applies to each of its rows; the three
    // calls counted at the end are one per row.
    ASSERT_TRUE(asTable(table)->setIndValue(1, column, f.get(), nullptr));
    ValueRef unknown(makeStringValue("z"));
    Value* missing[] = {unknown.get()};
    // An unknown column name makes the assignment report false.
    EXPECT_FALSE(asTable(table)->setIndValue(1, missing, f.get(), nullptr));
    asTable(table)->do_recalc();
    EXPECT_EQ(columnA(asTable(table)), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(static_cast<RowTimes*>(f.get())->calls, 3);
}

TEST(TableFormula, CopyCarriesFormulasNotIndexes) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 2}}});
    ValueRef f(new RowTimes(7));
    asTable(table)->setFormula(2, 1, f.get());
    // The original gets an index so that finding none in the copy means something.
    asTable(table)->createIndex(0, true);
    ValueRef copy(asTable(table)->makeCopy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(asTable(copy)->getIndex(0), nullptr);
    asTable(copy)->do_recalc();
    EXPECT_EQ(columnA(asTable(copy)), (std::vector<int>{1, 14}));
    // Recalculating the copy leaves the original alone: its own formula is still pending and its
    // row 2 still holds 2.
    EXPECT_EQ(columnA(asTable(table)), (std::vector<int>{1, 2}));
}

TEST(TableLinks, FirstLinkKeptAndColumnMove) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1}}, {"b", {2}}, {"c", {3}}});
    ValueRef other = intTable({{"x", {1}}});
    asTable(table)->setLink(2, asTable(other), 0);
    // Tries to link the same column elsewhere; the lookup below must still find the first link.
    asTable(table)->setLink(2, asTable(table), 5);
    TableValue* linked = nullptr;
    int column = 0;
    ASSERT_TRUE(asTable(table)->columnIsLinked(2, linked, column));
    EXPECT_EQ(linked, asTable(other));
    // The link was given column 0 and is reported as 1: setLink counts the target column from 0,
    // columnIsLinked from 1.
    EXPECT_EQ(column, 1);
    EXPECT_FALSE(asTable(table)->columnIsLinked(1, linked, column));
    struct Case {
        int from;
        // Both positions count from 0, and `to` is a gap in the order before the move. Moving a
        // from 0 to 2 puts it in front of c, giving "bac"; 3 is the gap after the last column,
        // giving "bca".
        int to;
        const char* order;
    } cases[] = {{0, 2, "bac"}, {0, 3, "bca"}, {2, 0, "cab"}, {1, 1, "abc"}};
    for (const Case& c : cases) {
        ValueRef t = intTable({{"a", {1}}, {"b", {2}}, {"c", {3}}});
        asTable(t)->moveColumn(c.from, c.to);
        std::string order;
        for (int n = 1; n <= 3; ++n) order += asTable(t)->colName(n);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
