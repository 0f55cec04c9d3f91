// Column indexes of tables: the result form of an index answer, the walks of
// the relational search, index upkeep across every change, the filters and
// the uniqueness forms.
#include "arrays/tableindex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "array_test_support.h"
#include "base/vunstringvector.h"
#include "table_test_support.h"
#include "values/intvalues.h"
#include "values/optable.h"

namespace {

// The rows whose key compares with `value` by `op`, found by a scan.
std::vector<int> scannedRows(TableValue* table, int column0, int op, int value) {
    std::vector<int> rows;
    // Index calls number columns from 0 while AtCol counts from 1, hence the added one.
    const std::vector<int> keys = intsOf(table->AtCol(column0 + 1));
    for (size_t i = 0; i < keys.size(); ++i) {
        const int k = keys[i];
        // The last branch takes whatever operator is left as "greater or equal", so callers must
        // pass one of the five relations.
        const bool hit = op == OpEq    ? k == value
                         : op == OpLs  ? k < value
                         : op == OpGt  ? k > value
                         : op == OpLse ? k <= value
                                       : k >= value;
        if (hit) rows.push_back(static_cast<int>(i) + 1);
    }
    return rows;
}

// The rows the index answers, sorted; empty when it gives no answer.
std::vector<int> indexedRows(TableValue* table, int column0, int op, int value) {
    ValueRef key(makeIntValue(value));
    // The filter may answer null when the index cannot serve the relation. This helper makes that
    // look like an empty result, so it suits only tests that expect rows.
    ValueRef answer(table->filter(column0, op, key.get()));
    return answer ? selectedRows(answer.get()) : std::vector<int>{};
}

TEST(TableIndex, AnswerIsRowListBelowTenPercentElseMask) {
    ErrorSink sink;
    struct Case {
        // With 100 rows the count is also the percentage: 9 matches come back as a row list, and
        // exactly 10 already as a mask.
        int matching;
        VType form;
    } cases[] = {{9, VTIarray}, {10, VTLarray}, {1, VTIarray}, {100, VTLarray}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matching);
        std::vector<int> keys(100);
        // The first rows share the key 7 and the others get distinct keys from 1000 up, so the
        // number of matches is exactly the one wanted.
        for (int i = 0; i < 100; ++i) keys[i] = i < c.matching ? 7 : 1000 + i;
        ValueRef table = intTable({{"a", keys}});
        ASSERT_NE(asTable(table)->createIndex(0, true), nullptr);
        ValueRef seven(makeIntValue(7));
        ValueRef answer(asTable(table)->filter(0, OpEq, seven.get()));
        ASSERT_TRUE(answer);
        auto* selection = static_cast<SelectionValue*>(answer.get());
        // The selection must refer to the very table that was filtered, not to a copy.
        EXPECT_EQ(selection->container(), table.get());
        EXPECT_EQ(selection->levelIndex(0)->type(), c.form);
        EXPECT_EQ(selectedRows(answer.get()).size(), static_cast<size_t>(c.matching));
    }
}

TEST(TableIndex, BugSwitchNamesTheForm) {
    ErrorSink sink;
    OutputSink output;
    ValueRef table = intTable({{"a", {1, 2, 3}}});
    asTable(table)->createIndex(0, true);
    ValueRef two(makeIntValue(2));
    ValueRef answer(asTable(table)->filter(0, OpEq, two.get()));
    // One matching row out of three is far above ten percent, so the message names the mask form.
    EXPECT_EQ(output.out, "using Larray for index\n");
}

TEST(TableIndex, WalksListRowsInIndexOrder) {
    ErrorSink sink;
    // Rows 1..7 hold keys 5, 3, 9, 1, 7, 5, 3.
    ValueRef table = intTable({{"a", {5, 3, 9, 1, 7, 5, 3}}});
    ColumnIndex* index = asTable(table)->createIndex(0, true);
    ASSERT_NE(index, nullptr);
    struct Case {
        int op;
        int value;
        // For keys below 5 the rows 2, 7 and 4 hold 3, 3 and 1, so the walk goes down. Rows 2 and
        // 7 tie and may come in either order.
        std::vector<int> rows;  // in walk order; the equal rows in any order
        bool found;
    } cases[] = {
        {OpLs, 5, {2, 7, 4}, true},  // from the largest smaller key down
        {OpGt, 5, {5, 3}, true},     // from the smallest larger key up
        {OpLse, 3, {2, 7, 4}, true}, {OpGte, 7, {5, 3}, true},
        {OpEq, 4, {}, false},                                // not a key: no index answer
        {OpLs, 4, {}, false},        {OpNeq, 5, {}, false},  // not one of the five operators
    };
    for (const Case& c : cases) {
        // Packs operator and value into one number, so a failure shows which case it was.
        SCOPED_TRACE(c.op * 100 + c.value);
        Array<int> rows(0);
        ValueRef key(makeIntValue(c.value));
        // The walk starts from an entry equal to the value. For "less than 4" the search therefore
        // reports false although three rows hold smaller keys, because no row holds 4.
        EXPECT_EQ(asTable(table)->search(index, key.get(), c.op, rows), c.found);
        std::vector<int> got(rows.data, rows.data + rows.size);
        // Equal keys stand in no fixed order: compare them as runs.
        std::vector<int> keys = intsOf(asTable(table)->AtCol(1));
        auto byKeyDown = [&](int a, int b) { return keys[a - 1] > keys[b - 1]; };
        auto byKeyUp = [&](int a, int b) { return keys[a - 1] < keys[b - 1]; };
        // Sorting both lists by key in the direction of the walk and then comparing keys instead
        // of row numbers removes the effect of ties.
        std::vector<int> want = c.rows;
        if (c.op == OpLs || c.op == OpLse) {
            std::stable_sort(got.begin(), got.end(), byKeyDown);
            std::stable_sort(want.begin(), want.end(), byKeyDown);
        } else {
            std::stable_sort(got.begin(), got.end(), byKeyUp);
            std::stable_sort(want.begin(), want.end(), byKeyUp);
        }
        std::vector<int> gotKeys, wantKeys;
        for (int r : got) gotKeys.push_back(keys[r - 1]);
        for (int r : want) wantKeys.push_back(keys[r - 1]);
        EXPECT_EQ(gotKeys, wantKeys);
        // The walk itself hands out keys in that order (ties aside).
        std::vector<int> walked;
        for (int i = 0; i < rows.size; ++i) walked.push_back(keys[rows.data[i] - 1]);
        // The sorted copy serves as the standard here: if the walk had handed out a key out of
        // turn, its own sequence would differ from it.
        EXPECT_EQ(walked, gotKeys);
    }
}

TEST(TableIndex, DuplicateKeysAllFound) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {4, 8, 1, 6, 8, 2, 3, 0, 8, 5}}});
    asTable(table)->createIndex(0, true);
    // Three rows of ten share the key, placed apart in the table. The helper reads either answer
    // form and returns rows in ascending order, so the form does not matter here.
    EXPECT_EQ(indexedRows(asTable(table), 0, OpEq, 8), (std::vector<int>{2, 5, 9}));
}

TEST(TableIndex, OneIndexPerColumnShownInColumnOrder) {
    ErrorSink sink;
    OutputSink output;
    ValueRef table = intTable({{"a", {1, 2}}, {"b", {3, 4}}});
    asTable(table)->showIndexes();
    EXPECT_EQ(output.out, "table does not contain indexes");
    // The sink keeps adding to its text, so it is emptied before the next output is checked.
    output.out.clear();
    ColumnIndex* first = asTable(table)->createIndex(1, false);
    // A second request for the same column returns the existing index, even with a different last
    // argument.
    EXPECT_EQ(asTable(table)->createIndex(1, true), first);
    // Created after the index on column 1, yet the listing shows a before b: the order is that of
    // the columns, not of creation.
    asTable(table)->createIndex(0, false);
    asTable(table)->showIndexes();
    EXPECT_EQ(output.out, "a b ");
    EXPECT_TRUE(asTable(table)->dropIndex(1));
    // The index is already gone, so dropping it again reports false.
    EXPECT_FALSE(asTable(table)->dropIndex(1));
    EXPECT_EQ(asTable(table)->getIndex(1), nullptr);
    // The table has two columns, so a request for position 5 gives no index.
    EXPECT_EQ(asTable(table)->createIndex(5, false), nullptr);
}

// Each change to the table, then every relation against every key: the
// index answer equals the scan.
TEST(TableIndex, StaysExactAcrossChanges) {
    ErrorSink sink;
    struct Change {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing and receive the table
        // as their argument.
        void (*apply)(TableValue*);
    } changes[] = {
        {"store through the column",
         [](TableValue* t) {
             ValueRef seven(makeIntValue(7));
             t->AtCol(1)->set_at(2, seven.get());
         }},
        {"delete a row", [](TableValue* t) { t->delRow(0, 1); }},
        {"insert a row before the end",
         [](TableValue* t) {
             // The new row is a collection keyed by column name. It gives no value for z, so only
             // a and b are supplied.
             ValueRef one(makeIntValue(1));
             ValueRef two(makeIntValue(2));
             ValueRef row(makeCollectionValue());
             row->Insert(one.get(), "a", -1, false);
             row->Insert(two.get(), "b", -1, false);
             t->addRow(static_cast<BaseArrayValue*>(row.get()), nullptr, 0);
         }},
        {"append a row",
         [](TableValue* t) {
             ValueRef row(makeCollectionValue());
             ValueRef nine(makeIntValue(9));
             row->Insert(nine.get(), "a", -1, false);
             row->Insert(nine.get(), "b", -1, false);
             t->addRow(static_cast<BaseArrayValue*>(row.get()), nullptr, -1);
         }},
        {"swap rows", [](TableValue* t) { t->swap(0, 3, 1, nullptr); }},
        {"sort by the other column",
         [](TableValue* t) {
             // The column is linked to its table for the sort and unlinked afterwards, so the
             // change leaves no link behind for the checks that follow.
             BaseArrayValue* column = t->AtCol("b");
             column->setOfTable(t, t->colNumber("b"), 0);
             column->Sort(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
             column->setOfTable(nullptr, 0, 0);
         }},
        {"delete the column before", [](TableValue* t) { t->delCol(1); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ValueRef table =
            intTable({{"z", {0, 0, 0, 0, 0}}, {"a", {3, 1, 4, 1, 5}}, {"b", {5, 4, 3, 2, 1}}});
        TableValue* t = asTable(table);
        // Column a sits at position 1 counted from 0. Its keys contain 1 twice, so every change
        // also has to keep track of equal keys.
        t->createIndex(1, true);
        // Column numbers after the change: the index follows its column.
        change.apply(t);
        // The position is looked up by name because a change may move the column: deleting z takes
        // a from position 1 to 0. colNumber counts from 1, the index calls from 0.
        const int column0 = t->colNumber("a") - 1;
        ASSERT_NE(t->getIndex(column0), nullptr);
        for (int op : {OpEq, OpLs, OpGt, OpLse, OpGte}) {
            // The range starts below the smallest original key and ends above the 9 that the
            // appended row brings, so values that are no key are asked for as well.
            for (int v = 0; v <= 10; ++v) {
                SCOPED_TRACE(op * 100 + v);
                // The scan reads the column as it stands after the change, so it needs no
                // knowledge of what the change did.
                const std::vector<int> scanned = scannedRows(t, column0, op, v);
                ValueRef key(makeIntValue(v));
                ValueRef answer(t->filter(column0, op, key.get()));
                if (!answer) continue;  // no answer: the caller scans
                EXPECT_EQ(selectedRows(answer.get()), scanned);
            }
        }
    }
}

TEST(TableIndex, FollowsItsColumnAndGoesWithIt) {
    ErrorSink sink;
    OutputSink output;
    ValueRef table = intTable({{"a", {1, 2}}, {"b", {3, 4}}, {"c", {5, 6}}});
    // Puts the index on c, at position 2 counted from 0.
    asTable(table)->createIndex(2, false);
    addIntColumn(asTable(table), "d", {7, 8});
    // delCol counts from 1, so this removes a, and c with its index moves to position 1.
    asTable(table)->delCol(1);
    ASSERT_NE(asTable(table)->getIndex(1), nullptr);
    asTable(table)->showIndexes();
    EXPECT_EQ(output.out, "c ");
    // Now c itself is removed. Column d slides into position 1, so the check there shows that d
    // did not inherit the index.
    asTable(table)->delCol(2);
    EXPECT_EQ(asTable(table)->getIndex(1), nullptr);
    EXPECT_EQ(asTable(table)->getIndex(0), nullptr);
}

TEST(TableIndex, ArrayOperandOnEmptyTableGivesEmptyRowList) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {}}});
    asTable(table)->createIndex(0, true);
    // Here the key is an integer array, not a single value.
    ValueRef keys(new IarrayValue(3, 1));
    ValueRef answer(asTable(table)->filter(0, OpEq, keys.get()));
    // An empty table still gets a real answer, a selection with an empty row list, and not null,
    // which callers take to mean that they must scan.
    ASSERT_TRUE(answer);
    Value* index = static_cast<SelectionValue*>(answer.get())->levelIndex(0);
    EXPECT_EQ(index->type(), VTIarray);
    EXPECT_EQ(index->size(0, -1), 0);
}

TEST(TableIndex, RemoveKeyRemovesThatRowsEntry) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {8, 8, 8}}});
    ColumnIndex* index = asTable(table)->createIndex(0, true);
    // The argument is a row counted from 0, while rowAt reports rows from 1. As all three keys are
    // equal, the entry has to be found by its row; the key alone would fit any of them.
    index->removeKey(1);  // row 2
    std::vector<int> rows;
    for (int i = 0; i < index->count; ++i) rows.push_back(index->rowAt(i));
    std::sort(rows.begin(), rows.end());
    // The remaining entries keep their row numbers: removing a key takes no row out of the table,
    // so row 3 is not renumbered to 2.
    EXPECT_EQ(rows, (std::vector<int>{1, 3}));
}

TEST(TableUnique, ByColumnByNamesAndWholeRows) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 1, 2, 2, 2, 3}}, {"b", {5, 5, 6, 7, 7, 5}}});
    // The number is a column counted from 1. The first row of each value in a is kept, rows 1, 3
    // and 6, which hold 5, 6 and 5 in b.
    ValueRef byColumn(asTable(table)->Unique(1));
    EXPECT_EQ(intsOf(asTable(byColumn)->AtCol(2)), (std::vector<int>{5, 6, 5}));
    // Without arguments a row is a repeat only if all its cells are. Row 4 (2, 7) now stays beside
    // row 3 (2, 6), and only rows 2 and 5 go.
    ValueRef whole(asTable(table)->Unique());
    EXPECT_EQ(intsOf(asTable(whole)->AtCol(2)), (std::vector<int>{5, 6, 7, 5}));
    // The names are passed as an array of non-const char pointers, so a writable array is used in
    // place of a string literal.
    char b[] = "b";
    char* names[] = {b};
    // The first row of each distinct b: the 5 of row 6 is a repeat although
    // row 5 holds 7 (it once was kept, only neighbours being compared).
    ValueRef byName(asTable(table)->Unique(1, names));
    EXPECT_EQ(intsOf(asTable(byName)->AtCol(1)), (std::vector<int>{1, 2, 2}));
    char z[] = "z";
    char* unknown[] = {z};
    // An unknown name gives null and a message, not a table without rows.
    EXPECT_EQ(asTable(table)->Unique(1, unknown), nullptr);
    EXPECT_NE(sink.text.find("table has no column 'z'\n"), std::string::npos);
}

TEST(TableFilter, PatternsKeepRowsWhereEachMatchesSomeCell) {
    ErrorSink sink;
    ValueRef table(new TableValue());
    addTextColumn(asTable(table), "x", {"apple", "pear", "plum", ""});
    addTextColumn(asTable(table), "y", {"red", "green", "red", "red"});
    struct Case {
        // Every pattern has to match, but each may do so in a different cell. With "^p" and "red"
        // the row plum, red passes while pear, green fails. "e" alone finds all four rows, the
        // last through "red" beside its empty cell.
        std::vector<const char*> patterns;
        int rows;
    } cases[] = {{{}, 0}, {{"^p"}, 2}, {{"^p", "red"}, 1}, {{"e"}, 4}, {{"zz"}, 0}};
    for (const Case& c : cases) {
        VunStringVector patterns;
        for (const char* p : c.patterns) patterns.append(VunString(p));
        ValueRef result(asTable(table)->filter(patterns));
        // The columns survive even when no row does, as in the cases without patterns or without a
        // match.
        EXPECT_EQ(asTable(result)->numCols(), 2);
        EXPECT_EQ(asTable(result)->numRows(), c.rows);
    }
}

TEST(TableFilter, PredicateSelectsRows) {
    ErrorSink sink;
    struct Even : Value {
        Even() : Value(VTFunction, kOrdinaryFlags) {}
        Value* run(int, Value** args, Interpreter*) override {
            // The predicate receives the row as its first argument, and position 1 is the cell of
            // the first column.
            ValueRef cell = ValueRef::adopt(args[0]->at(1, nullptr));
            Value* answer = sharedLogical(integerOperand(cell.get()) % 2 == 0);
            // The caller takes over a reference to the answer, so one is added for it.
            answer->addRef();
            return answer;
        }
    };
    ValueRef table = intTable({{"a", {1, 2, 3, 4}}});
    ValueRef fn(new Even());
    ValueRef answer(asTable(table)->Filter(fn.get(), nullptr));
    ASSERT_TRUE(answer);
    // The selection lists the rows for which the predicate answered true, here those holding 2 and
    // 4.
    EXPECT_EQ(selectedRows(answer.get()), (std::vector<int>{2, 4}));
}

}  // namespace

namespace {

TEST(TableIndexValue, ReadsTheCellsOfItsRow) {
    ErrorSink sink;
    ValueRef table = intTable({{"a", {1, 2, 3}}});
    addTextColumn(asTable(table), "s", {"x", "y", "z"});
    // Stands for row 2, counted from 1, so the reads below should find 2 in a and "y" in s.
    ValueRef ref(new TableIndexValue(asTable(table), 2));
    // Seen from outside the row reference has the type of a collection, one item per column.
    EXPECT_EQ(ref->getType(0), VTCollection);
    ValueRef s(makeStringValue("s"));
    ValueRef cell = ValueRef::adopt(ref->At(s.get(), nullptr));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->asString(nullptr, nullptr), VunString("y"));
    ValueRef first(makeIntValue(1));
    // A number as index selects the column by position from 1, where the string above selected it
    // by name.
    ValueRef byPosition = ValueRef::adopt(ref->At(first.get(), nullptr));
    ASSERT_TRUE(byPosition);
    EXPECT_EQ(integerOperand(byPosition.get()), 2);
    Value* row = ref->getValue(nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->size(0, -1), 2);
    ValueRef q(makeStringValue("q"));
    EXPECT_EQ(ref->At(q.get(), nullptr), nullptr);
    // Comparing the whole text also shows that the successful reads before this one reported
    // nothing.
    EXPECT_EQ(sink.text, "table has no column 'q'\n");
    Value* two[] = {first.get(), first.get()};
    // One index picks a cell of the row; a call with two finds nothing and gives null.
    EXPECT_EQ(ref->At(2, two, nullptr), nullptr);
}

}  // namespace
