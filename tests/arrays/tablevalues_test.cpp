// Tables: columns and their names, rows added by collections and tables,
// comparison, texts, the CSV display, index access, assignment and
// deletion, the packet body and its reader over damaged input, and that a
// column handed out keeps a temporary table alive.
#include "arrays/tablevalues.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "array_test_support.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "tests/values/packet_test_support.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// The helpers build their values raw, without a reference held, so a test has to put the result in
// a ValueRef or pass it to something that does. sink_.errors gathers messages until a test clears
// it, which is why tests that provoke several errors clear it in between.
class Tables : public PacketTestBase {
protected:
    void SetUp() override {
        PacketTestBase::SetUp();
        classes_.add(VTIarray, "iarray");
        classes_.add(VTRarray, "rarray");
        classes_.add(VTSarray, "sarray");
        classes_.add(VTTable, "table");
        // Chooses the class by its registered name, so the four names added above and the four
        // compared here have to stay in step. The instances start with no elements, and a name
        // outside the four gives null.
        vunHooks().classMakeInstance = [](const void* cls, void*, int) -> void* {
            const std::string name = vunHooks().className(cls).cs();
            if (name == "iarray") return new IarrayValue(0, 0);
            if (name == "rarray") return new RarrayValue(0, 0.0);
            if (name == "sarray") return new SarrayValue(0, nullptr);
            if (name == "table") return new TableValue(kOrdinaryFlags);
            return nullptr;
        };
    }

    // The list is copied into a vector because the array is built from a pointer and a count. An
    // empty list gives a column of zero rows, which ColumnForm uses for its table without rows.
    static Value* ints(std::initializer_list<int> v) {
        std::vector<int> values(v);
        return new IarrayValue(values.data(), static_cast<int>(values.size()));
    }
    static Value* texts(std::initializer_list<const char*> v) {
        std::vector<const char*> values(v);
        return new SarrayValue(values.data(), static_cast<int>(values.size()));
    }
    // A table of the given columns, in order (count 0).
    static TableValue* tableOf(std::initializer_list<std::pair<const char*, Value*>> columns) {
        auto* t = new TableValue(kOrdinaryFlags);
        for (const auto& [name, column] : columns) {
            // Holds the column for one round: if addColumn refuses it, the handle frees it here,
            // and otherwise the table's own hold keeps it alive after the handle is gone.
            ValueRef hold(column);
            EXPECT_TRUE(t->addColumn(static_cast<BaseArrayValue*>(column), name, -1));
        }
        return t;
    }
    // k = 1, 2, 3 and x = p, q, r.
    static TableValue* sample() {
        return tableOf({{"k", ints({1, 2, 3})}, {"x", texts({"p", "q", "r"})}});
    }
    // The show instruction's text of a table: CSV with tabs and the header.
    std::string shown(Value* t) {
        // Clearing first makes the result the text of this one call. A missing cell comes out as
        // nothing between the tabs, so a test can tell it from a zero or from the word null.
        sink_.out.clear();
        t->write(hookedStream(), "", nullptr, "\t", true, static_cast<RWStyle>(2));
        return sink_.out;
    }
    // Items keep the order of the list, which matters where a row is matched to columns by
    // position. The name in front of an item decides which column it belongs to when a table takes
    // the row.
    static Value* row(std::initializer_list<std::pair<const char*, Value*>> items) {
        auto* c = new CollectionValue(0, nullptr);
        for (const auto& [name, v] : items) {
            ValueRef hold(v);
            c->Insert(v, name, -1, false);
        }
        return c;
    }
    // Both ends belong to the range and count from 1, so range(2, 3) picks rows 2 and 3 of the
    // sample. Tests pass kLastPosition as the upper end to mean up to the last row, however many
    // there are.
    static Value* range(int from, int to) { return new RangeValue(from, to); }
    static Value* str(const char* s) { return new StringValue(s); }
    static Value* num(int n) { return makeIntValue(n); }
};

TEST_F(Tables, DefaultColumnNamesSkipTakenNames) {
    ValueRef t(tableOf({{"A", ints({1})}, {"C", ints({2})}}));
    auto* table = static_cast<TableValue*>(t.get());
    EXPECT_EQ(table->getDefColumnName(1, false), VunString("A"));
    // Numbers run through the letters like spreadsheet columns: 26 is Z, so 27 starts the
    // two-letter names with AA. With false the taken names are not looked at, which is why 1 gives
    // A although the table has an A.
    EXPECT_EQ(table->getDefColumnName(27, false), VunString("AA"));
    // With true the search starts at the given number and goes on to the first free name: A is
    // taken, B is not, and C is never reached.
    EXPECT_EQ(table->getDefColumnName(1, true), VunString("B"));

    ValueRef full(new TableValue(kOrdinaryFlags));
    auto* all = static_cast<TableValue*>(full.get());
    for (int n = 1; n <= 26; ++n) {
        ValueRef column(ints({n}));
        all->addColumn(static_cast<BaseArrayValue*>(column.get()),
                       all->getDefColumnName(n, false).cs(), -1);
    }
    // The loop above took A to Z, so a search from 1 passes 26 taken names and ends at number 27,
    // AA.
    EXPECT_EQ(all->getDefColumnName(1, true), VunString("AA"));
}

TEST_F(Tables, ColumnWidths) {
    ValueRef t(tableOf({{"abc", texts({"seventy"})}, {"twelve_chars", ints({1})}}));
    auto* table = static_cast<TableValue*>(t.get());
    EXPECT_EQ(table->colSize(1), 11);
    EXPECT_EQ(table->colSize(2), 14);
    // Columns count from 1, and a number past the last one gives width 0 instead of an error.
    EXPECT_EQ(table->colSize(3), 0);
}

TEST_F(Tables, ColumnsKeepOneRowCountAndUniqueNames) {
    ValueRef t(sample());
    auto* table = static_cast<TableValue*>(t.get());
    ValueRef again(ints({4, 5, 6}));
    EXPECT_TRUE(table->addColumn(static_cast<BaseArrayValue*>(again.get()), "k", -1));
    ValueRef third(ints({7, 8, 9}));
    // Position 0 puts the column in front of the others, while -1 appends. Since k and k1 are both
    // taken by now, the new column becomes k2, and the order is k2, k, x, k1, which moves k1 to
    // number 4.
    EXPECT_TRUE(table->addColumn(static_cast<BaseArrayValue*>(third.get()), "k", 0));
    EXPECT_STREQ(table->colName(1), "k2");
    EXPECT_STREQ(table->colName(4), "k1");

    ValueRef shorter(ints({1}));
    EXPECT_FALSE(table->addColumn(static_cast<BaseArrayValue*>(shorter.get()), "s", -1));
    EXPECT_EQ(sink_.errors, "column size mismatch 1 vs 3\n");
    // This array has the right three rows, so the size check cannot be what refuses it: position 9
    // lies beyond the four columns.
    EXPECT_FALSE(table->addColumn(static_cast<BaseArrayValue*>(third.get()), "s", 9));

    // The first column fixes the row count, whatever it is.
    ValueRef empty(new TableValue(kOrdinaryFlags));
    auto* fresh = static_cast<TableValue*>(empty.get());
    EXPECT_EQ(fresh->numRows(), 0);
    // The same one-element array that was refused above is accepted here, because a table without
    // columns has no row count to compare with. From now on a further column needs one row as
    // well.
    EXPECT_TRUE(fresh->addColumn(static_cast<BaseArrayValue*>(shorter.get()), "one", -1));
    EXPECT_EQ(fresh->numRows(), 1);
}

TEST_F(Tables, RowsGoUnderTheirNamesWithConversions) {
    ValueRef t(sample());
    auto* table = static_cast<TableValue*>(t.get());
    // The items stand in the opposite order to the columns. The names decide, so 4 still lands
    // under k and s under x.
    ValueRef named(row({{"x", str("s")}, {"k", num(4)}}));
    EXPECT_TRUE(table->addRow(static_cast<BaseArrayValue*>(named.get()), nullptr, -1));
    // These two items go by position: 5 into the integer column k, and the real 2.5 into the text
    // column x, where it is stored as its text 2.500000.
    ValueRef unnamed(row({{"", num(5)}, {"", new RealValue(2.5)}}));
    EXPECT_TRUE(table->addRow(static_cast<BaseArrayValue*>(unnamed.get()), nullptr, -1));
    EXPECT_EQ(shown(table), "k\tx\n1\tp\n2\tq\n3\tr\n4\ts\n5\t2.500000\n");

    // Three items do not fit two columns, and the row is refused rather than cut short. The
    // message gives the table's count first and the row's count second.
    ValueRef wide(row({{"", num(1)}, {"", num(2)}, {"", num(3)}}));
    EXPECT_FALSE(table->addRow(static_cast<BaseArrayValue*>(wide.get()), nullptr, -1));
    EXPECT_EQ(sink_.errors, "number of column mismatch [2 vs 3]\n");

    // An empty table takes the row's names and types.
    ValueRef fresh(new TableValue(kOrdinaryFlags));
    auto* empty = static_cast<TableValue*>(fresh.get());
    // Column order follows the row here, x before k, and the types follow the values: 4 is an
    // integer, so the second column becomes an integer array.
    EXPECT_TRUE(empty->addRow(static_cast<BaseArrayValue*>(named.get()), nullptr, -1));
    EXPECT_EQ(shown(empty), "x\tk\ns\t4\n");
    EXPECT_EQ(empty->AtCol(2)->type(), VTIarray);
}

TEST_F(Tables, RowsOfAnotherTableGoByPosition) {
    ValueRef t(sample());
    ValueRef u(sample());
    auto* table = static_cast<TableValue*>(t.get());
    // Position 1 leaves one row in front: row 1 of the table, then the three rows of the other,
    // then the old rows 2 and 3, so k reads 1, 1, 2, 3, 2, 3.
    EXPECT_TRUE(table->addRow(static_cast<TableValue*>(u.get()), nullptr, 1));
    EXPECT_EQ(shown(table), "k\tx\n1\tp\n1\tp\n2\tq\n3\tr\n2\tq\n3\tr\n");
    ValueRef narrow(tableOf({{"k", ints({1})}}));
    EXPECT_FALSE(table->addRow(static_cast<TableValue*>(narrow.get()), nullptr, -1));
    EXPECT_EQ(sink_.errors, "number of column mismatch [2 vs 1]\n");
    // A table's own rows, inserted before its second row.
    ValueRef own(sample());
    auto* self = static_cast<TableValue*>(own.get());
    // Source and target are the same object, so the rows to insert have to be taken as they were
    // before the call. Reading them while the insertion shifts rows would repeat new rows instead
    // of giving 1, then 1, 2, 3, then 2, 3.
    EXPECT_TRUE(self->addRow(self, nullptr, 1));
    EXPECT_EQ(shown(self), "k\tx\n1\tp\n1\tp\n2\tq\n3\tr\n2\tq\n3\tr\n");
}

TEST_F(Tables, ColumnsAddedFromArraysCollectionsAndTables) {
    ValueRef t(sample());
    auto* table = static_cast<TableValue*>(t.get());
    ValueRef y(ints({7, 8, 9}));
    // Success returns the table itself and failure returns null, so the pointer doubles as the
    // status. The new column gets the default name A, since the table has only k and x.
    EXPECT_EQ(table->appendAssignCol(y.get(), "", "", nullptr), table);
    EXPECT_STREQ(table->colName(3), "A");
    ValueRef wrong(ints({1, 2}));
    EXPECT_EQ(table->appendAssignCol(wrong.get(), "w", "", nullptr), nullptr);
    EXPECT_EQ(sink_.errors, "non-matching array dimensions: [3] vs [2]\n");
    sink_.errors.clear();
    // The items are added one after another: z is an array of three and goes in, then the number n
    // is refused. There is no rollback, which leaves k, x, A and z.
    ValueRef list(row({{"z", ints({1, 1, 1})}, {"n", num(1)}}));
    EXPECT_EQ(table->appendAssignCol(list.get(), "", "", nullptr), nullptr);
    EXPECT_EQ(sink_.errors, "array required");
    EXPECT_EQ(table->numCols(), 4);  // the column before the failing item stays
    ValueRef other(sample());
    // Both names of the other table are taken here, so its columns arrive as k1 and x1 and the
    // existing ones keep their names.
    EXPECT_EQ(table->appendAssignCol(other.get(), "", "", nullptr), table);
    EXPECT_EQ(shown(table),
              "k\tx\tA\tz\tk1\tx1\n1\tp\t7\t1\t1\tp\n2\tq\t8\t1\t2\tq\n3\tr\t9\t1\t3\tr\n");
}

TEST_F(Tables, EqualityMembershipAndTexts) {
    ValueRef a(sample());
    ValueRef b(sample());
    // The logical results are shared objects, so comparing pointers is enough to compare the
    // values.
    EXPECT_EQ(a->eq(b.get()), sharedLogical(true));
    EXPECT_EQ(a->neq(b.get()), sharedLogical(false));
    ValueRef cell(str("z"));
    // Row 2, column 2 of b, which holds q before the assignment and z after it. The handles i0 and
    // i1 own the two index values, since the plain array only borrows them.
    Value* index[] = {num(2), num(2)};
    ValueRef i0(index[0]), i1(index[1]);
    EXPECT_TRUE(b->setIndValue(2, index, cell.get(), nullptr));
    EXPECT_EQ(a->eq(b.get()), sharedLogical(false));
    ValueRef number(num(3));
    // Comparing a table with a number gives no value at all, not false. Membership does accept a
    // number and looks for it among the cells: 3 occurs in k, 9 occurs nowhere.
    EXPECT_EQ(a->eq(number.get()), nullptr);
    EXPECT_EQ(a->in(number.get()), sharedLogical(true));
    ValueRef absent(num(9));
    EXPECT_EQ(a->in(absent.get()), sharedLogical(false));
    // A collection is looked up as a whole row. It is found because 2 and q stand together in row
    // 2.
    ValueRef r2(row({{"k", num(2)}, {"x", str("q")}}));
    EXPECT_EQ(a->in(r2.get()), sharedLogical(true));

    auto* table = static_cast<TableValue*>(a.get());
    EXPECT_EQ(table->objInfo(), VunString("(3 rows, 2 columns)"));
    ValueRef ten(new TableValue(kOrdinaryFlags));
    for (const char* name : {"a", "b", "c"}) {
        ValueRef column(new IarrayValue(10, 0));
        static_cast<TableValue*>(ten.get())->addColumn(static_cast<BaseArrayValue*>(column.get()),
                                                       name, -1);
    }
    EXPECT_EQ(ten->asShortString(nullptr), VunString("0 headers, 3 arrays[10]"));
    EXPECT_EQ(table->get_text_file_ext(7), VunString("csv"));
    EXPECT_EQ(table->get_text_file_ext(1), VunString(""));
}

TEST_F(Tables, WholeTablesDoNotJoinOrCombineLogically) {
    ValueRef a(sample());
    ValueRef b(sample());
    // 485 is the kind of an inner join, which works on key columns. A whole table names no key, so
    // the request is refused with a message and a null result, and the logical operators give null
    // too.
    EXPECT_EQ(a->join(b.get(), 485, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(sink_.errors, "not implemented\n");
    EXPECT_EQ(a->land(b.get()), nullptr);
    EXPECT_EQ(a->lor(b.get()), nullptr);
}

TEST_F(Tables, CsvQuotesOnlyWhatNeedsIt) {
    // Quoting depends on the delimiter in use: a,b is quoted for commas but left bare for tabs. A
    // delimiter of several characters counts only as a whole and in its own case, so AB triggers
    // quoting and ab does not. Doubling comes before wrapping: a lone quote becomes two, and the
    // enclosing pair makes four.
    struct Case {
        const char* text;
        const char* delimiter;
        const char* expected;
    } cases[] = {
        {"plain", ",", "plain"},
        {"a,b", ",", "\"a,b\""},
        {"say \"hi\", ok", ",", "\"say \"\"hi\"\", ok\""},
        {"two\nlines", "\t", "\"two\nlines\""},
        {"a,b", "\t", "a,b"},
        {"xABy", "AB", "\"xABy\""},
        {"xaby", "AB", "xaby"},
        // A carriage return ends a row for CSV readers; a double quote
        // anywhere is doubled in a quoted field (once `say "hi" now` was
        // written bare and R's read.csv lost its quotes).
        {"a\rb", ",", "\"a\rb\""},
        {"\"x", ",", "\"\"\"x\""},
        {"q\"", ",", "\"q\"\"\""},
        {"say \"hi\" now", ",", "\"say \"\"hi\"\" now\""},
        {"\"", ",", "\"\"\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeForCsv(c.text, c.delimiter), VunString(c.expected));
    ValueRef t(
        tableOf({{"n", ints({1, 2})}, {"r", new RarrayValue(2, 0.5)}, {"s", texts({"a,b", "c"})}}));
    // AtCol counts columns from 1, but setNull counts rows from 0, so this clears the second row
    // of n. The expected text shows it as an empty first field before 0.500000.
    static_cast<BaseArrayValue*>(static_cast<TableValue*>(t.get())->AtCol(1))->setNull(1);
    sink_.out.clear();
    t->write(hookedStream(), "", nullptr, "", true, static_cast<RWStyle>(7));
    EXPECT_EQ(sink_.out, "n,r,s\n1,0.500000,\"a,b\"\n,0.500000,c\n");
}

// The column form: titles followed by dashes, cells padded to the widths,
// columns left out by an empty output name or an empty field format.
TEST_F(Tables, ColumnForm) {
    // Checks that the write succeeded and returns only its own text. With header true a line
    // naming the table precedes the title line, and with false the title line comes first.
    auto written = [this](TableValue* t, bool header) {
        sink_.out.clear();
        EXPECT_TRUE(t->write(hookedStream(), "t", "", "", header, static_cast<RWStyle>(3)));
        return sink_.out;
    };
    ValueRef t(tableOf({{"n", ints({1, 22})}, {"s", texts({"a b", "c"})}}));
    auto* table = static_cast<TableValue*>(t.get());
    EXPECT_EQ(written(table, true), "#>T t\n#>-n-s-------\n   1 \"a b\"   \n   22 \"c\"     \n");
    ValueRef names(texts({"", "text"}));
    table->initNewColNames(names.get());
    EXPECT_EQ(written(table, false), "#>-text----\n   \"a b\"   \n   \"c\"     \n");
    // The output names stay set on the table across writes. Without this call n would still be
    // left out of the next outputs, which expect it.
    table->freeNewColNames();
    ValueRef formats(texts({"%03d", ""}));
    // The format of n pads with zeros to three digits, so 1 is written as 001 and 22 as 022.
    table->initFieldFmt(formats.get());
    EXPECT_EQ(written(table, false), "#>-n---\n   001 \n   022 \n");
    table->freeFieldFmt();
    // A format that does not fit the column: a warning, default formatting.
    ValueRef wrong(texts({"%s", "%s"}));
    // The same text format is right for s and wrong for the integer column n, so only n draws the
    // warning. The output then equals the one written without formats, which shows that a bad
    // format does not stop the write.
    table->initFieldFmt(wrong.get());
    EXPECT_EQ(written(table, false),
              " Warning> wrong format for column 'n'='%s' will ignored\n"
              "#>-n-s-------\n   1 \"a b\"   \n   22 \"c\"     \n");
    table->freeFieldFmt();
    // No rows: the header and the title line only.
    ValueRef empty(tableOf({{"n", ints({})}}));
    EXPECT_EQ(written(static_cast<TableValue*>(empty.get()), true), "#>T t\n#>-n------------\n");
}

// The HTML and LaTeX forms: data never turns into markup, a missing cell
// is empty (once "null" in HTML and 0 in LaTeX), names are escaped too.
TEST_F(Tables, MarkupForms) {
    ValueRef t(tableOf({{"a&b", ints({1, 2})}, {"s", texts({"Bill & Ted <b>", "x_y^2"})}}));
    auto* table = static_cast<TableValue*>(t.get());
    // Rows count from 0 here, so this empties row 2 of the first column and the next line empties
    // row 1 of the second. What remains as data is 1 and x_y^2.
    table->AtCol(1)->setNull(1);
    table->AtCol(2)->setNull(0);
    sink_.out.clear();
    // The ampersand in the column name is escaped, while x_y^2 passes unchanged because underscore
    // and caret mean nothing in HTML.
    EXPECT_TRUE(table->write(hookedStream(), "t_1", "", "", true, static_cast<RWStyle>(5)));
    EXPECT_EQ(sink_.out,
              "<table>\n<tr><td>a&amp;b</td><td>s</td></tr>\n"
              "<tr><td>1</td><td></td></tr>\n<tr><td></td><td>x_y^2</td></tr>\n</table>");
    // In LaTeX underscore and caret are special, so the same cell is escaped. The table name is
    // escaped in the caption, which is typeset, but kept as it is in the label, which is a key
    // that references have to match exactly.
    EXPECT_EQ(std::string(table->asTexToWrite("t_1", true).cs()),
              "\\begin{table}[h]\n  \\centering\n    \\begin{tabular}{|cc|} \\hline\n"
              "      a\\&b & s \\\\ \\hline\n      1 &  \\\\ \n"
              "       & x\\_y\\textasciicircum{}2 \\\\ \\hline\n    \\end{tabular}\n"
              "  \\caption{t\\_1}\n  \\label{tab:t_1}\n\\end{table}\n");
}

// The text form is what the text reader splits: blanks between cells,
// texts quoted with escapes, a missing cell the word null.
TEST_F(Tables, TextForm) {
    // The name holds a blank and the second text holds quotes, a tab and a backslash, characters
    // that would break the splitting of a line if they were written bare.
    ValueRef t(tableOf({{"n", ints({1, 2})}, {"my name", texts({"a b", "say \"hi\"\t\\"})}}));
    auto* table = static_cast<TableValue*>(t.get());
    table->AtCol(1)->setNull(1);
    auto written = [&](const char* delimiter, bool header) {
        sink_.out.clear();
        EXPECT_TRUE(table->asTextFormToWrite(hookedStream(), "t", delimiter, header));
        return sink_.out;
    };
    // The missing number is the bare word null, without quotes, so a reader can tell it from a
    // text that spells null. The tab is written as a two-character escape and therefore cannot be
    // taken for a separator.
    EXPECT_EQ(written("", false), "1 \"a b\"\nnull \"say \\\"hi\\\"\\t\\\\\"\n");
    EXPECT_EQ(written(";", true),
              "#>T t\n\"n\";\"my name\"\n1;\"a b\"\nnull;\"say \\\"hi\\\"\\t\\\\\"\n");
}

TEST_F(Tables, ColumnTypesFromClassNames) {
    ValueRef t(new TableValue(kOrdinaryFlags));
    auto* table = static_cast<TableValue*>(t.get());
    VunString refused;
    ValueRef words(texts({"integer", "date", "long", "real", "string"}));
    // The words are matched to columns by position, and the resulting codes keep that order. The
    // second argument receives the first word refused, which the failing call below relies on.
    ASSERT_TRUE(table->initColTypes(words.get(), refused));
    const Array<VType>* codes = table->getColTypes();
    ASSERT_NE(codes, nullptr);
    ASSERT_EQ(codes->size, 5);
    const VType expected[] = {VTInteger, VTDate, VTLong, VTReal, VTString};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(codes->data[i], expected[i]) << i;
    // A word that names no column class sets no list.
    ValueRef wrong(texts({"integer", "dat"}));
    // A failed call also drops the list set before, so getColTypes goes back to null. The pointer
    // in codes must not be used from here on.
    EXPECT_FALSE(table->initColTypes(wrong.get(), refused));
    EXPECT_EQ(std::string(refused.cs()), "dat");
    EXPECT_EQ(table->getColTypes(), nullptr);
}

TEST_F(Tables, QueryText) {
    // The flag asks for a second round of decoding: %2520 turns into %20 in the first round and
    // into a blank in the second. A part without an equals sign still makes a row, a second equals
    // sign ends the value so that a=b=c gives b, and a plus sign stands for a blank.
    struct Case {
        const char* text;
        bool decode;
        const char* expected;
    } cases[] = {
        {"a=1&b=x%20y", false, "name\tvalue\na\t1\nb\tx y\n"},
        {"a=1&b=x%2520y", true, "name\tvalue\na\t1\nb\tx y\n"},
        {"a", false, "name\tvalue\na\t\n"},
        {"a=b=c", false, "name\tvalue\na\tb\n"},
        {"p+q=r", false, "name\tvalue\np q\tr\n"},
    };
    for (const Case& c : cases) {
        ValueRef t(new TableValue(c.text, c.decode));
        EXPECT_EQ(shown(t.get()), c.expected) << c.text;
    }
}

TEST_F(Tables, OneIndexReads) {
    ValueRef t(sample());
    // Negative numbers are added to the row count: with three rows, -1 gives 3 - 1 = 2, the row
    // before the last, not the last one. Zero is refused. A row number gives a collection of named
    // cells, a column name the column, and a range a table.
    struct Case {
        Value* index;
        const char* shownOrText;  // the table's CSV, the value's text
        const char* error;
    } cases[] = {
        {num(0), nullptr, "index 0 out of range [1:3]\n"},
        {num(4), nullptr, "index 4 out of range [1:3]\n"},
        {num(-1), "{ k=2,x=q }", ""},
        {num(3), "{ k=3,x=r }", ""},
        {str("z"), nullptr, "table has no column 'z'\n"},
        {str("x"), "{ p,q,r }", ""},
        {range(2, 3), "k\tx\n2\tq\n3\tr\n", ""},
        // An index kind a table does not read gives no value, at once.
        {new RealValue(1.5), nullptr, ""},
    };
    for (const Case& c : cases) {
        // Takes over the raw index made in the case list, which works because a case is run only
        // once.
        ValueRef index(c.index);
        sink_.errors.clear();
        // The result already carries a reference for the caller, so it is adopted. Building a
        // ValueRef from it in the ordinary way would count it once more and leak it.
        ValueRef got = ValueRef::adopt(t->At(index.get(), nullptr));
        EXPECT_EQ(sink_.errors, c.error) << c.error;
        if (c.shownOrText == nullptr) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        std::string text =
            got->type() == VTTable ? shown(got.get()) : got->asString(nullptr, ", ").cs();
        if (got->type() != VTTable) text = got->asString(nullptr, nullptr).cs();
        EXPECT_EQ(text, std::string(c.shownOrText));
    }
}

TEST_F(Tables, AColumnReadByNameIsTheColumnItself) {
    ValueRef t(sample());
    ValueRef name(str("k"));
    ValueRef column = ValueRef::adopt(t->At(name.get(), nullptr));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->OfTable(), t.get());
    EXPECT_EQ(column->IndInTable(), 1);
    ValueRef nine(num(9));
    // Writing row 2 through the column shows up in the table, so the read handed out the table's
    // own array and not a copy. A caller that wants to change the values privately has to copy
    // them first.
    EXPECT_TRUE(column->set_at(2, nine.get()));
    EXPECT_EQ(shown(t.get()), "k\tx\n1\tp\n9\tq\n3\tr\n");
}

TEST_F(Tables, AColumnOfATemporaryTableKeepsItAlive) {
    ValueRef column;
    {
        ValueRef t(sample());
        ValueRef name(str("x"));
        column = ValueRef::adopt(t->At(name.get(), nullptr));
        // Drops the test's only handle on the table while the column is still held.
        t = ValueRef();
        // Only the column holds the table now.
    }
    ASSERT_TRUE(column);
    auto* array = static_cast<BaseArrayValue*>(column.get());
    ASSERT_NE(array->OfTable(), nullptr);
    EXPECT_EQ(array->column_name(), VunString("x"));
    // Asking the owner for its row count reads the table's own data, which would be freed memory
    // if the column did not hold its table.
    EXPECT_EQ(array->OfTable()->size(0, -1), 3);
}

TEST_F(Tables, TwoIndexReads) {
    ValueRef t(sample());
    // One row and one column give the cell, one row and several columns a collection, several rows
    // and one column an array. A range past the last column is refused, not clipped. Lists differ:
    // the number 7 fails the whole read, while the unknown name nope is skipped, leaving x and k
    // in the order asked. A single unknown name is an error.
    struct Case {
        Value* rows;
        Value* cols;
        const char* text;
        const char* error;
    } cases[] = {
        {num(2), str("x"), "q", ""},
        {num(2), range(1, 2), "{ k=2,x=q }", ""},
        {range(1, kLastPosition), str("k"), "{ 1,2,3 }", ""},
        {range(2, 3), num(1), "{ 2,3 }", ""},
        {num(1), range(1, 5), nullptr, "index out of range\n"},
        {num(1), num(5), nullptr, "index out of range\n"},
        {num(1), str("z"), nullptr, "table has no column 'z'\n"},
        {num(1), ints({2, 7}), nullptr, "index out 7 of range [1:2]\n"},
        {num(1), texts({"x", "nope", "k"}), "{ x=p,k=1 }", ""},
    };
    for (const Case& c : cases) {
        ValueRef rows(c.rows), cols(c.cols);
        // Only raw pointers are passed on, so the two handles above have to live until the read is
        // done.
        Value* indexes[] = {c.rows, c.cols};
        sink_.errors.clear();
        ValueRef got = ValueRef::adopt(t->At(2, indexes, nullptr));
        EXPECT_EQ(sink_.errors, c.error);
        if (c.text == nullptr) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(std::string(got->asString(nullptr, nullptr).cs()), c.text);
    }
}

TEST_F(Tables, OneIndexAssignments) {
    ValueRef t(sample());
    // A row number sets the named columns only.
    ValueRef partial(row({{"x", str("z")}}));
    ValueRef two(num(2));
    EXPECT_TRUE(t->setIndValue(two.get(), partial.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n1\tp\n2\tz\n3\tr\n");
    // An item naming no column stops after the items before it.
    ValueRef bad(row({{"k", num(7)}, {"nope", num(1)}, {"x", str("w")}}));
    // The failure does not undo what came before it: row 2 already has 7 under k, while x keeps z
    // because the item w is never reached. Callers cannot take false to mean unchanged.
    EXPECT_FALSE(t->setIndValue(two.get(), bad.get(), nullptr));
    EXPECT_EQ(sink_.errors, "table has no column 'nope'\n");
    EXPECT_EQ(shown(t.get()), "k\tx\n1\tp\n7\tz\n3\tr\n");
    // A range is replaced by all rows of a table; an empty collection deletes.
    ValueRef rows(range(1, 2));
    ValueRef other(sample());
    // The two sides need not have the same number of rows: two of the three rows go and three come
    // in, which gives four.
    EXPECT_TRUE(t->setIndValue(rows.get(), other.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n1\tp\n2\tq\n3\tr\n3\tr\n");
    ValueRef none(new CollectionValue(0, nullptr));
    // Rows 1 and 2 of the four are removed, leaving the two rows whose k is 3. The column assigned
    // below therefore needs exactly two elements.
    EXPECT_TRUE(t->setIndValue(rows.get(), none.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n3\tr\n3\tr\n");
    // A column name replaces the column.
    ValueRef name(str("k"));
    ValueRef column(ints({5, 6}));
    EXPECT_TRUE(t->setIndValue(name.get(), column.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n5\tr\n6\tr\n");
    ValueRef longer(ints({1, 2, 3}));
    sink_.errors.clear();
    EXPECT_FALSE(t->setIndValue(name.get(), longer.get(), nullptr));
    EXPECT_EQ(sink_.errors, "column size mismatch 3 vs 2\n");
    sink_.errors.clear();
    // A single number is not spread over the column. It is refused by its type, before any
    // question of size.
    EXPECT_FALSE(t->setIndValue(name.get(), two.get(), nullptr));
    EXPECT_EQ(sink_.errors, "can not assign 'integer' to table column\n");
}

TEST_F(Tables, TwoIndexAssignments) {
    ValueRef t(sample());
    ValueRef three(num(3)), a(str("k")), v(num(30));
    // Column name and row number in either order.
    Value* nameFirst[] = {a.get(), three.get()};
    Value* rowFirst[] = {three.get(), a.get()};
    EXPECT_TRUE(t->setIndValue(2, nameFirst, v.get(), nullptr));
    ValueRef w(num(31));
    ValueRef one(num(1));
    // Row 1 and column 1 are the same value here, so one handle can serve as both indexes.
    Value* byNumber[] = {one.get(), one.get()};
    EXPECT_TRUE(t->setIndValue(2, byNumber, w.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n31\tp\n2\tq\n30\tr\n");
    ValueRef all(range(1, kLastPosition));
    ValueRef column(ints({4, 5, 6}));
    // All rows of a named column mean the column as a whole, so the array has to match the row
    // count: three elements are taken, one is refused.
    Value* whole[] = {all.get(), a.get()};
    EXPECT_TRUE(t->setIndValue(2, whole, column.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n4\tp\n5\tq\n6\tr\n");
    ValueRef shorter(ints({1}));
    EXPECT_FALSE(t->setIndValue(2, whole, shorter.get(), nullptr));
    EXPECT_EQ(sink_.errors, "column size mismatch 1 vs 3\n");
    sink_.errors.clear();
    ValueRef missing(str("nope"));
    Value* noColumn[] = {three.get(), missing.get()};
    // With two indexes an unknown column name is reported as an index out of range, not with the
    // message naming the column that a single index gives.
    EXPECT_FALSE(t->setIndValue(2, noColumn, v.get(), nullptr));
    EXPECT_EQ(sink_.errors, "index out of range\n");
    (void)rowFirst;
    // A column range takes an array in place of its columns.
    ValueRef cols(range(2, 2));
    ValueRef y(ints({7, 8, 9}));
    Value* replace[] = {all.get(), cols.get()};
    // The array takes the place of column 2 but not its name: x disappears and the new column gets
    // the default name A. To keep the name, assign by column name as above.
    EXPECT_TRUE(t->setIndValue(2, replace, y.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tA\n4\t7\n5\t8\n6\t9\n");
    sink_.errors.clear();
    EXPECT_FALSE(t->setIndValue(2, replace, shorter.get(), nullptr));
    EXPECT_EQ(sink_.errors, "non matching dimensions 1 vs 3\n");
}

TEST_F(Tables, Deletions) {
    // The expected text is checked after refusals too, because a refusal may come halfway: the
    // list x, y deletes x, then fails on y and leaves only k. The list 2, 1 means the columns as
    // numbered before the call, so both go and just an empty header line remains. The range 1 to 3
    // counts as whole because the sample has three rows.
    struct Case {
        const char* what;
        std::vector<Value*> indexes;
        bool ok;
        const char* shownAfter;
        const char* error;
    };
    std::vector<Case> cases = {
        {"rows not whole",
         {range(1, 2), num(1)},
         false,
         "k\tx\n1\tp\n2\tq\n3\tr\n",
         "can delete only whole columns\n"},
        {"whole rows, one column", {range(1, kLastPosition), num(1)}, true, "x\np\nq\nr\n", ""},
        {"whole rows, mask", {range(1, 3), nullptr}, true, "x\np\nq\nr\n", ""},
        {"name", {str("x")}, true, "k\n1\n2\n3\n", ""},
        {"no name", {str("z")}, false, "k\tx\n1\tp\n2\tq\n3\tr\n", "table has no column 'z'\n"},
        {"one row", {num(2)}, true, "k\tx\n1\tp\n3\tr\n", ""},
        {"a range of rows", {range(1, 2)}, true, "k\tx\n3\tr\n", ""},
        {"three indexes",
         {num(1), num(1), num(1)},
         false,
         "k\tx\n1\tp\n2\tq\n3\tr\n",
         "cannot delete such subtable\n"},
        {"names list",
         {range(1, kLastPosition), texts({"x", "y"})},
         false,
         "k\n1\n2\n3\n",
         "table has not column 'y'\n"},
        {"sorted numbers", {range(1, kLastPosition), ints({2, 1})}, true, "\n", ""},
    };
    VunBitSet bits(2, 0);
    bits.qSetBit(0);
    // Fills the null placeholder of the third case, so that case has to stay at position 2 of the
    // list. Bit 0 stands for column 1, which is why k is the column that goes.
    cases[2].indexes[1] = new LarrayValue(bits);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef t(sample());
        std::vector<ValueRef> held;
        // The handles keep the index values alive through the call and free them at the end of the
        // round, since the case itself stores only raw pointers.
        for (Value* v : c.indexes) held.emplace_back(v);
        sink_.errors.clear();
        EXPECT_EQ(t->deleteIndValue(static_cast<int>(c.indexes.size()), c.indexes.data()), c.ok);
        EXPECT_EQ(sink_.errors, c.error);
        EXPECT_EQ(shown(t.get()), c.shownAfter);
    }
}

TEST_F(Tables, ColumnsTheUserMayNotDeleteStay) {
    ValueRef t(sample());
    auto* table = static_cast<TableValue*>(t.get());
    // The permission sits on the column, not on the table: k can no longer be deleted, while x,
    // which keeps its flag, still can.
    table->AtCol(1)->clearFlag(kFlagUserDelete);
    EXPECT_FALSE(table->delCol(1));
    EXPECT_EQ(sink_.errors, "permission denied\n");
    EXPECT_EQ(table->numCols(), 2);
    EXPECT_FALSE(table->delCol(3));
    EXPECT_TRUE(table->delCol(2));
    EXPECT_EQ(shown(table), "k\n1\n2\n3\n");
}

TEST_F(Tables, RowsSetFromCollectionsWithinNamedColumns) {
    ValueRef t(sample());
    ValueRef r(num(1));
    ValueRef only(texts({"x"}));
    ValueRef good(row({{"x", str("a")}}));
    ValueRef bad(row({{"k", num(5)}}));
    Value* indexes[] = {r.get(), only.get()};
    EXPECT_TRUE(t->setIndValue(2, indexes, good.get(), nullptr));
    // The table does have a column k, but the selection names only x, so the item is refused and
    // row 1 keeps k = 1.
    EXPECT_FALSE(t->setIndValue(2, indexes, bad.get(), nullptr));
    EXPECT_EQ(sink_.errors, "selection has no column 'k'\n");
    EXPECT_EQ(shown(t.get()), "k\tx\n1\ta\n2\tq\n3\tr\n");
    // A mask of rows sets every chosen row.
    VunBitSet bits(3, 0);
    bits.qSetBit(0);
    // Bits 0 and 2 choose rows 1 and 3. Row 1 already holds a from the assignment above, so only
    // row 3 changes visibly.
    bits.qSetBit(2);
    ValueRef mask(new LarrayValue(bits));
    EXPECT_TRUE(t->setIndValue(mask.get(), good.get(), nullptr));
    EXPECT_EQ(shown(t.get()), "k\tx\n1\ta\n2\tq\n3\ta\n");
}

TEST_F(Tables, PacketBodyByteForByteAndBack) {
    ValueRef t(sample());
    auto* table = static_cast<TableValue*>(t.get());
    // The buffer is allocated from this size and then filled without a length being passed, so
    // get_packet_size has to agree exactly with what get_as_packet writes.
    const int size = table->get_packet_size();
    std::vector<char> body(size);
    table->get_as_packet(body.data());
    Bytes k = pack(ints({1, 2, 3}));
    Bytes x = pack(texts({"p", "q", "r"}));
    // The body is the letter T padded to four bytes, the column count as a little-endian 32-bit
    // number, then for each column its name with a closing NUL and its complete packet, and last
    // the count of index columns, here 0.
    Bytes expected = {'T', 0, 0, 0, 2, 0, 0, 0, 'k', 0};
    expected.insert(expected.end(), k.begin(), k.end());
    expected.insert(expected.end(), {'x', 0});
    expected.insert(expected.end(), x.begin(), x.end());
    expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(Bytes(body.begin(), body.end()), expected);

    ValueRef back(new TableValue(kOrdinaryFlags));
    // The reader returns the number of bytes it used, which for an intact body is the whole size.
    // Zero means refusal.
    EXPECT_EQ(back->from_bin_packet(body.data(), size, kPacketMagic, kPacketVersion), size);
    EXPECT_EQ(t->eq(back.get()), sharedLogical(true));
    EXPECT_EQ(shown(back.get()), "k\tx\n1\tp\n2\tq\n3\tr\n");

    ValueRef empty(new TableValue(kOrdinaryFlags));
    // Without columns only the fixed parts remain: 4 bytes of tag, 4 of column count and 4 of
    // index count.
    EXPECT_EQ(empty->get_packet_size(), 12);
    int used = 0;
    Bytes whole = pack(sample());
    Value* read = PacketTestBase::read(whole, used);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(used, static_cast<int>(whole.size()));
    drop(read);
}

TEST_F(Tables, DamagedBodiesAreRefused) {
    ValueRef t(sample());
    const int size = t->get_packet_size();
    std::vector<char> good(size);
    t->get_as_packet(good.data());
    // Every proper prefix.
    for (int n = 0; n < size; ++n) {
        // The copy holds exactly n bytes, so a read past the cut leaves the buffer, where a memory
        // checker can notice it, instead of quietly finding the rest of the good body.
        std::vector<char> cut(good.begin(), good.begin() + n);
        ValueRef back(new TableValue(kOrdinaryFlags));
        EXPECT_EQ(back->from_bin_packet(cut.data(), n, kPacketMagic, kPacketVersion), 0) << n;
    }
    // Returns a changed copy and leaves the good body alone, so the cases do not affect one
    // another. Offset 4 is the column count, right behind the tag.
    auto with32 = [&](int offset, int v) {
        std::vector<char> bytes(good);
        putPacket32(bytes.data() + offset, v);
        return bytes;
    };
    // The index count is the last four bytes, because the sample has no index columns behind it.
    const int indexCount = size - 4;
    std::vector<char> noNul(good.begin(), good.begin() + 9);  // "k" without its NUL
    // A body with one index column: the count becomes 1 and four more bytes hold the column's
    // number, counted from 0. With two columns 0 and 1 would be valid, so the 2 set below is the
    // first number outside.
    std::vector<char> oneIndex(good);
    oneIndex.resize(size + 4);
    putPacket32(oneIndex.data() + indexCount, 1);
    std::vector<char> outside(oneIndex);
    putPacket32(outside.data() + size, 2);
    std::vector<char> negativeColumn(oneIndex);
    putPacket32(negativeColumn.data() + size, -1);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"negative column count", with32(4, -1)},
        {"column count beyond the input", with32(4, 0x7fffffff)},
        {"a name without its NUL", noNul},
        {"negative index count", with32(indexCount, -1)},
        {"index count beyond the input", with32(indexCount, 2)},
        {"index column past the columns", outside},
        {"negative index column", negativeColumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> exact(c.bytes);
        ValueRef back(new TableValue(kOrdinaryFlags));
        EXPECT_EQ(back->from_bin_packet(exact.data(), static_cast<int>(exact.size()), kPacketMagic,
                                        kPacketVersion),
                  0);
    }
}

TEST_F(Tables, MutatedBodiesNeverCrash) {
    ValueRef t(tableOf(
        {{"k", ints({1, 2, 3})}, {"x", texts({"p", "q", "r"})}, {"r", new RarrayValue(3, 1.5)}}));
    const int size = t->get_packet_size();
    std::vector<char> good(size);
    t->get_as_packet(good.data());
    // The fixed seed makes a failing round repeatable. Adding or removing a draw inside the loop
    // changes the input of the rounds after it.
    std::mt19937 gen(20261217);
    for (int round = 0; round < 2000; ++round) {
        std::vector<char> bytes(good);
        const int flips = 1 + static_cast<int>(gen() % 4);
        for (int f = 0; f < flips; ++f) bytes[gen() % bytes.size()] = static_cast<char>(gen());
        // Every third round also cuts the body to a length from 0 to size - 1, which combines
        // changed bytes with a missing end.
        const int cut = round % 3 == 0 ? static_cast<int>(gen() % bytes.size()) : size;
        std::vector<char> exact(bytes.begin(), bytes.begin() + cut);
        ValueRef back(new TableValue(kOrdinaryFlags));
        const int used = back->from_bin_packet(exact.data(), cut, kPacketMagic, kPacketVersion);
        // A changed byte may still leave a readable body, so success is allowed. What has to hold
        // is that the reader never claims more bytes than it was given.
        EXPECT_GE(used, 0);
        EXPECT_LE(used, cut);
    }
}

// The element type a column converts stored values to, which the table
// writers check formats against and the readers convert columns by.
TEST(ColumnElementType, TypedArraysGeneralArraysAndOtherValues) {
    // VTUnknown answers both for an array without an element type and for a value that is no
    // array, so a caller has to be ready for it before choosing a format or a conversion.
    const struct {
        const char* what;
        Value* column;
        VType element;
    } rows[] = {
        {"iarray", new IarrayValue(0, 0), VTInteger},
        {"rarray", new RarrayValue(0, 0.0), VTReal},
        {"sarray", new SarrayValue(0, nullptr), VTString},
        {"larray", new LarrayValue(8), VTLogical},
        {"array of dates", new ArrayValue(VTDate), VTDate},
        {"array without element type", new ArrayValue(VTNull), VTUnknown},
        {"integer", new IntValue(1), VTUnknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ValueRef hold(row.column);
        EXPECT_EQ(columnElementType(row.column), row.element);
    }
}

// A gather of rows (appendRows, gatherRows) gives what InsertFrom gives row
// by row, to the packet byte: stored values, null marks, the mask's presence
// and length, the sorted mark. Each source has nulls and a stored value
// under one of them; targets start empty, with elements, or with a mask.
TEST_F(Tables, GatherIsInsertFromRowByRow) {
    struct Case {
        const char* what;
        std::vector<int> rows;  // 0-based, -1 a null element
    } cases[] = {
        {"none", {}},
        {"all in order", {0, 1, 2, 3, 4}},
        {"repeats and reverse", {4, 4, 1, 0, 1}},
        {"no null picked", {0, 2, 4}},
        {"only the null", {1}},
        {"appended nulls", {-1, 2, -1}},
    };
    auto sources = []() {
        std::vector<ValueRef> made;
        made.emplace_back(ints({5, 6, 7, 8, 9}));
        made.emplace_back(new RarrayValue(5, 2.5));
        made.emplace_back(texts({"a", "b", "", "d", "e"}));
        made.emplace_back(new LarrayValue(5, 1, 1));  // the element-by-element path
        // Marks the second element null while its stored value, such as 6 or b, stays underneath.
        // A gather that copied the mark but not the value would then differ in the packet.
        for (ValueRef& v : made) static_cast<BaseArrayValue*>(v.get())->setNull(1);
        return made;
    };
    // Targets: empty; holding one element; holding one null element.
    auto target = [](Value* source, int start) {
        ValueRef t(source->makeEmpty());
        auto* array = static_cast<BaseArrayValue*>(t.get());
        if (start >= 1) array->InsertFrom(static_cast<BaseArrayValue*>(source), 1, -1);
        // Nulling the single element gives the target a null mask before the gather, so the mask
        // has to be extended and not created.
        if (start == 2) array->setNull(0);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ValueRef& source : sources()) {
            auto* from = static_cast<BaseArrayValue*>(source.get());
            for (int start = 0; start <= 2; ++start) {
                SCOPED_TRACE(start);
                // Two targets are built the same way from the same source, so a difference between
                // their packets can only come from how the rows were added.
                ValueRef byRow = target(from, start);
                ValueRef gathered = target(from, start);
                auto* one = static_cast<BaseArrayValue*>(byRow.get());
                for (int r : c.rows) {
                    if (r < 0) {
                        one->appendNull();
                    } else {
                        // InsertFrom counts rows from 1 and appendRows from 0, hence the added
                        // one.
                        one->InsertFrom(from, r + 1, -1);
                    }
                }
                EXPECT_TRUE(static_cast<BaseArrayValue*>(gathered.get())
                                ->appendRows(from, c.rows.data(), int(c.rows.size())));
                EXPECT_EQ(pack(byRow.get()), pack(gathered.get()));
            }
        }
    }
    // Rows of a table: each column gathered, names and kinds kept.
    ValueRef t(tableOf({{"k", ints({1, 2, 3})}, {"x", texts({"p", "q", "r"})}}));
    auto* table = static_cast<TableValue*>(t.get());
    table->AtCol(2)->setNull(2);
    // Row 3 comes first with its null text, then row 1, and -1 adds a row that is null in both
    // columns.
    const int rows[] = {2, 0, -1};
    ValueRef picked(table->gatherRows(rows, 3));
    ASSERT_TRUE(picked);
    EXPECT_EQ(shown(picked.get()), "k\tx\n3\t\n1\tp\n\t\n");
}

// A row outside the source is left out and reported; the others copy.
TEST_F(Tables, GatherLeavesOutRowsOutside) {
    ValueRef source(ints({5, 6, 7}));
    ValueRef target(source->makeEmpty());
    const int rows[] = {0, 3, 2};
    // Index 3 is the first one past the three elements. False means that something was left out,
    // not that the target is unchanged: 5 and 7 have been appended.
    EXPECT_FALSE(static_cast<BaseArrayValue*>(target.get())
                     ->appendRows(static_cast<BaseArrayValue*>(source.get()), rows, 3));
    EXPECT_STREQ(target->asString(nullptr, nullptr).cs(), "{ 5,7 }");
}

// An array gathering from itself reads the rows as they were.
TEST_F(Tables, GatherFromItself) {
    ValueRef array(texts({"a", "b"}));
    auto* a = static_cast<BaseArrayValue*>(array.get());
    a->setNull(0);
    const int rows[] = {1, 0, 1, 1};
    // The indexes mean the two elements present before the call, null and b, so the four appended
    // ones are b, null, b, b. The array grows while it is its own source, so the gather must not
    // depend on storage that the growth may move.
    EXPECT_TRUE(a->appendRows(a, rows, 4));
    EXPECT_STREQ(a->asString(nullptr, nullptr).cs(), "{ null,b,b,null,b,b }");
}

}  // namespace
