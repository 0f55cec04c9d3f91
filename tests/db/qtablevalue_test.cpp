// Query tables over a scripted connection: the statement of the cell update
// with its typed parameters, the value of each field type, and tables made
// of records.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/qtablevalue.h"
#include "db/sqldriver.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

using Cell = std::optional<std::string>;

// A connection that answers every select with its one result and records
// the statements run without rows.
class ScriptedDatabase : public TDatabase {
public:
    // No test calls connect(), so the object marks itself connected from the start.
    ScriptedDatabase() : TDatabase("db") { connected = 1; }

    // `names`, `codes` and the cells of each row run in parallel by column. get_field() indexes
    // them unchecked, so a test must give a code and a cell per row for every name. An empty Cell
    // stands for a database null.
    std::vector<std::string> names;
    std::vector<int> codes;
    std::vector<std::vector<Cell>> rows;
    // Grows with each exec_query(), so a test that counts statements clears it before the update
    // it checks.
    std::vector<std::string> statements;

    bool connect(const char*, const char*, const char*, const char*) override { return true; }
    // Records what do_query_stuff() makes of `sql`, not `sql` itself. The expected statements in
    // the tests are therefore the final text, with literals such as 'n' in place.
    bool exec_query(const VunString& sql) override {
        VunString text;
        do_query_stuff(sql, text);
        statements.emplace_back(text.cs(), size_t(text.length()));
        return true;
    }
    // The SQL text is ignored, and the cursor `row_` belongs to the connection, not to a query.
    // Opening a second query rewinds the first one too.
    int open_query(const VunString&, void*, bool) override {
        row_ = 0;
        return 1;
    }
    // Opening already stands on row 0, so fetching moves on before it tests. With three rows it
    // answers true, true, false and leaves `row_` at 3, where eof() holds.
    bool fetch_query(int) override { return ++row_ < int(rows.size()); }
    // Accepts any row, even one outside the result; get_field() then reports nulls there.
    bool get_at(int, int row) override {
        row_ = row;
        return true;
    }
    void first(int) override { row_ = 0; }
    bool eof(int) override { return row_ >= int(rows.size()); }
    int records_count(int) override { return int(rows.size()); }
    int fields_count(int) override { return int(names.size()); }
    int field_type(int, int column) override { return codes[size_t(column)]; }
    VunString field_name(int, int column) override {
        return VunString(names[size_t(column)].c_str());
    }
    // Makes a field only when the caller passes none. A passed field keeps its name and type and
    // has just its null flag and value refreshed.
    TField* get_field(int, int column, TField* field) override {
        if (field == nullptr) {
            field = new TField;
            field->name = field_name(0, column);
            field->type = codes[size_t(column)];
        }
        const bool inside = row_ >= 0 && row_ < int(rows.size());
        // One arm of the choice is a temporary, so the whole yields a copy whose life this
        // reference extends. The pointer taken from it below stays valid until the return.
        const Cell& cell = inside ? rows[size_t(row_)][size_t(column)] : Cell();
        field->isNull = !cell.has_value();
        // A reused field keeps the value of an earlier row here, so `isNull` has to be read before
        // the value.
        if (!cell) return field;
        const char* text = cell->c_str();
        // Strings, blobs and unknown codes such as 8 all end in `default` and travel as text.
        switch (field->type) {
        case kSqlInt: field->intValue = std::atoi(text); break;
        case kSqlInt64: field->longValue = std::atol(text); break;
        case kSqlReal: field->realValue = std::atof(text); break;
        case kSqlDateTime:
        case kSqlDate: field->date = str_to_dt(text); break;
        default: field->text = VunString(text); break;
        }
        return field;
    }

private:
    int row_ = 0;
};

class QtableValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook lambdas capture nothing, so they reach this fixture's `errorText` through the
        // static errors() pointer, which is set before they are installed.
        InitLogicalValues();
        errors() = &errorText;
        shell = new VUNShell;
        I = shell->interpreter;
        I->makeCurrent();
        VunHooks& hooks = vunHooks();
        hooks.errorWriter = [](const void*, const char* format, va_list args) {
            char buffer[1024];
            vsnprintf(buffer, sizeof buffer, format, args);
            // TearDown() resets the pointer, and a message that comes later is dropped instead of
            // written into a dead fixture.
            if (errors() != nullptr) *errors() += buffer;
            return 0;
        };
        hooks.outWrite = [](const char*, size_t) {};
        installShellClassHooks(hooks);
        db = new ScriptedDatabase;
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs with an
        // unregistered connection.
        ASSERT_TRUE(add_database_to_list(I, db));
        holder = ValueRef(new DatabaseValue(db, kOrdinaryFlags));
    }
    void TearDown() override {
        // The connection's value goes first, while the interpreter still exists. The error pointer
        // goes last, so messages from deleting the shell still have a live string to land in.
        holder = ValueRef();
        delete shell;
        errors() = nullptr;
    }
    static std::string*& errors() {
        static std::string* text = nullptr;
        return text;
    }

    // A whole query table over `sql` with the connection's result.
    ValueRef open(const char* sql) {
        // ASSERT macros work only in functions returning void, so a failed open is reported here
        // without stopping the test.
        auto* query = new TQuery(db);
        query->set_sql(VunString(sql));
        EXPECT_GT(query->open(false), 0);
        return ValueRef(new QtableValue(query, kOrdinaryFlags));
    }

    // Assigns `v` to q[row, field]; the update's success.
    bool update(Value* q, int row, const char* field, Value* v) {
        // `row` counts from 1: with ids 1 and 2 in the result, row 2 is the record whose id is 2.
        // `hold` covers `v` during the call, so callers pass a fresh value and do not touch it
        // afterwards.
        ValueRef r(new IntValue(row));
        ValueRef f(new StringValue(VunString(field)));
        ValueRef hold(v);
        Value* indexes[] = {r.get(), f.get()};
        return q->setIndValue(2, indexes, v, I);
    }

    HooksGuard guard;
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;
    ScriptedDatabase* db = nullptr;
    ValueRef holder;
    std::string errorText;
};

// The text after the word "from", up to "where" or the end, is kept with its spaces. " t "
// therefore gives "update  t  set", and " t" at the end gives "update  t set". In the third case
// "fromage" must not be taken for the word "from". Reals are written with six decimals, and a
// quote inside a string gets a backslash.
TEST_F(QtableValueTest, CellUpdateStatements) {
    db->names = {"id", "a", "b"};
    db->codes = {kSqlInt, kSqlInt, kSqlString};
    db->rows = {{"1", "10", "x"}, {"2", "20", "y"}};
    struct Row {
        const char* sql;
        const char* field;
        Value* value;
        const char* statement;
    } rows[] = {
        {"select id, a, b from t", "b", new StringValue(VunString("n")),
         "update  t set b='n' where id=2"},
        // The row test is the id alone; "from" and "where" are words in any case.
        {"SELECT id, a, b FROM t WHERE a > 1", "a", new IntValue(7),
         "update  t  set a=7 where id=2"},
        {"select id, fromage as a, b From t", "a", new RealValue(2.5),
         "update  t set a=2.500000 where id=2"},
        {"select id, a, b from t", "b", new StringValue(VunString("it's")),
         "update  t set b='it\\'s' where id=2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql);
        // exec_query() only records, so the rows stay as they were and every case starts from the
        // same data. Clearing makes the count of one belong to this case alone.
        db->statements.clear();
        ValueRef q = open(r.sql);
        EXPECT_TRUE(update(q.get(), 2, r.field, r.value)) << errorText;
        ASSERT_EQ(db->statements.size(), 1u);
        EXPECT_EQ(db->statements[0], r.statement);
    }
}

// A 64-bit id travels whole.
TEST_F(QtableValueTest, CellUpdateKeepsTheIdType) {
    db->names = {"id", "b"};
    // The value 5000000000 does not fit in 32 bits; cut down it would become 705032704. A 64-bit
    // id is written in quotes, unlike the bare `id=2` of a kSqlInt column.
    db->codes = {kSqlInt64, kSqlString};
    db->rows = {{"5000000000", "x"}};
    ValueRef q = open("select id, b from t");
    EXPECT_TRUE(update(q.get(), 1, "b", new StringValue(VunString("n"))));
    ASSERT_EQ(db->statements.size(), 1u);
    EXPECT_EQ(db->statements[0], "update  t set b='n' where id='5000000000'");
}

// Each refusal must return false and give exactly its own message. In turn the cases lack a table,
// name two tables, and assign a value with no SQL form.
TEST_F(QtableValueTest, CellUpdateRefusals) {
    db->names = {"id", "b"};
    db->codes = {kSqlInt, kSqlString};
    db->rows = {{"1", "x"}};
    struct Row {
        const char* sql;
        Value* value;
        const char* message;
    } rows[] = {
        {"select id, b", new StringValue(VunString("n")), "can not find the table of the query\n"},
        {"select t.id, u.b from t, u", new StringValue(VunString("n")),
         "can not update join query\n"},
        {"select id, b from t", makeCollectionValue(), "cannot update this value type"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql);
        errorText.clear();
        db->statements.clear();
        ValueRef q = open(r.sql);
        EXPECT_FALSE(update(q.get(), 1, "b", r.value));
        EXPECT_EQ(errorText, r.message);
        // The refusal has to come before anything is sent to the connection.
        EXPECT_TRUE(db->statements.empty());
    }
    // The row is looked up by a column named "id"; another column holding distinct values does not
    // serve instead.
    db->names = {"key", "b"};
    errorText.clear();
    ValueRef q = open("select key, b from t");
    EXPECT_FALSE(update(q.get(), 1, "b", new StringValue(VunString("n"))));
    EXPECT_EQ(errorText, "table has no unqiue column 'id'\n");
}

TEST_F(QtableValueTest, ValuesOfFields) {
    db->names = {"s", "i", "l", "dt", "d", "r", "bl", "u"};
    db->codes = {kSqlString, kSqlInt, kSqlInt64, kSqlDateTime, kSqlDate, kSqlReal, kSqlBlob, 8};
    // Row 1 has a value in every column and row 2 only nulls, so each type is checked both ways.
    db->rows = {{"x", "5", "5000000000", "2007-01-05 03:04:09", "2007-01-05", "2.5", "b", "?"},
                {Cell(), Cell(), Cell(), Cell(), Cell(), Cell(), Cell(), Cell()}};
    ValueRef q = open("select * from t");
    struct Row {
        const char* name;
        VType type;
        // The subtype 'e' tells a 64-bit integer from a plain one, as both are VTInteger. A null
        // still carries the type of its column.
        int subtype;
        VType nullCarries;
    } rows[] = {
        {"s", VTString, 0, VTString},     {"i", VTInteger, 0, VTInteger},
        {"l", VTInteger, 'e', VTInteger}, {"dt", VTDate, 0, VTDate},
        {"d", VTDate, 0, VTDate},         {"r", VTReal, 0, VTReal},
        {"bl", VTString, 0, VTString},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ValueRef name(new StringValue(VunString(r.name)));
        ValueRef one(new IntValue(1));
        ValueRef two(new IntValue(2));
        Value* first[] = {one.get(), name.get()};
        Value* second[] = {two.get(), name.get()};
        ValueRef v = ValueRef::adopt(q->At(2, first, I));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type(), r.type);
        EXPECT_EQ(v->subtype(), r.subtype);
        ValueRef n = ValueRef::adopt(q->At(2, second, I));
        ASSERT_TRUE(n);
        // The cast below is unchecked, so the type must be confirmed first.
        ASSERT_EQ(n->type(), VTNull);
        EXPECT_EQ(static_cast<NULLValue*>(n.get())->carriedType(), r.nullCarries);
    }
    ValueRef u(new StringValue(VunString("u")));
    ValueRef one(new IntValue(1));
    Value* unknown[] = {one.get(), u.get()};
    EXPECT_FALSE(ValueRef::adopt(q->At(2, unknown, I)));
    // `errorText` is not cleared in this test, so equality also shows that the reads above printed
    // nothing.
    EXPECT_EQ(errorText, "Unknown field type\n");
}

// A table of the records: typed columns with null elements where the
// fields were null.
TEST_F(QtableValueTest, TablesOfRecordsAndRanges) {
    db->names = {"i", "r", "s", "l"};
    db->codes = {kSqlInt, kSqlReal, kSqlString, kSqlInt64};
    db->rows = {{"1", "0.5", "a", "7"}, {Cell(), Cell(), Cell(), Cell()}, {"3", "1.5", "c", "9"}};
    ValueRef q = open("select * from t");
    ValueRef table(q->asTableValue(I));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(0, -1), 3);
    auto* t = static_cast<TableValue*>(table.get());
    EXPECT_EQ(t->AtCol(1)->type(), VTIarray);
    EXPECT_EQ(t->AtCol(2)->type(), VTRarray);
    EXPECT_EQ(t->AtCol(3)->type(), VTSarray);
    // Columns count from 1 but isNull() counts from 0, so isNull(1) asks about the second record,
    // the one made of nulls.
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(t->AtCol(c)->isNull(0));
        EXPECT_TRUE(t->AtCol(c)->isNull(1));
    }
    EXPECT_EQ(std::string(t->AtCol(3)->asString(nullptr, nullptr).cs()), "{ a,null,c }");
    // The 64-bit column holds values: a null one there.
    ValueRef nullItem = ValueRef::adopt(t->AtCol(4)->at(2, I));
    // Here at(2) counts from 1 and means that same second record.
    ASSERT_TRUE(nullItem);
    EXPECT_EQ(nullItem->type(), VTNull);
    // Both ends are included: 2 to 3 gives two rows. A backward range such as 3 to 2 gives a table
    // of no rows, not a missing value.
    struct Range {
        int from, to, rows;
    } ranges[] = {{2, 3, 2}, {3, 2, 0}, {1, 3, 3}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.from);
        ValueRef index(new RangeValue(r.from, r.to));
        ValueRef part = ValueRef::adopt(q->At(index.get(), I));
        ASSERT_TRUE(part);
        EXPECT_EQ(part->size(0, -1), r.rows);
    }
    // No records: no range, no message.
    db->rows.clear();
    ValueRef empty = open("select * from t");
    ValueRef index(new RangeValue(1, 2));
    errorText.clear();
    EXPECT_FALSE(ValueRef::adopt(empty->At(index.get(), I)));
    EXPECT_EQ(errorText, "");
    // Unlike a range, the conversion of an empty result still yields a table, with no rows.
    ValueRef none(empty->asTableValue(I));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size(0, -1), 0);
}

}  // namespace
