// The script side of SQL in a shell with the registered catalogue and a
// fake connection as its current database: the database value, parameters
// from the "$" records, dbtable values, Find and the table export.
#include "db/sqlscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/dbtablevalue.h"
#include "db/sqlbuilders.h"
#include "shell/catalogue.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "tests/db/fakedatabase.h"
#include "tests/db/sqlshell.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "vunstring_str.h"

namespace sqlscript_test {

namespace {

// Drives the script-side SQL functions directly, through the fixture's call, and checks what they
// leave behind: the text of the returned value, the messages in errors and the statements the fake
// connection lists in sent. Process_Params turns the interpreter's "$" records into a query's text
// and parameters, and exec_sql then sends the finished statement. A test that needs a database
// must call connect first. Messages pile up over the calls of a test, so a check compares them all
// together or clears them in between.
std::string text(Value* v) { return v != nullptr ? str(v->asString(nullptr, nullptr)) : "<null>"; }

// The text of the item `name` of a collection.
std::string item(Value* collection, const char* name) {
    ValueRef v = ValueRef::adopt(collection->at(name));
    return text(v.get());
}

using SqlScript = SqlShellTest;

TEST_F(SqlScript, ReferencesBecomeParametersOrEscapedText) {
    FakeDatabase* db = connect();
    const VunString sql("insert into t values ($x, \"$x\", $n, $big, $r, $d, $nul)");
    // Start and length must match the text above: the first $x stands at offset 22 and is 2
    // characters long, the one between double quotes at 27. The flag marks a reference inside
    // quotes, whose value is escaped into the text instead of becoming a parameter.
    record(22, 2, false, new StringValue("it's"));
    record(27, 2, true, new StringValue("it's \"q\" \\"));
    record(32, 2, false, makeIntValue(5));
    record(36, 4, false, new BigIntValue(5000000000L));
    record(42, 2, false, new RealValue(0.5));
    record(46, 2, false, new DateValue(Tdatetime{5, 1, 2007, 3, 4, 9}));
    record(50, 4, false, new NULLValue(VTUnknown));
    TQuery query(db);
    ASSERT_TRUE(Process_Params(I, &query, sql));
    EXPECT_EQ(I->nSubsts, 0);
    // The number in $pp is the record's index, so the quoted record 1 leaves a gap between $pp0
    // and $pp2.
    EXPECT_EQ(
        str(query.rawSql),
        "insert into t values ($pp0, \"it\\'s \\\"q\\\" \\\\\", $pp2, $pp3, $pp4, $pp5, $pp6)");
    ASSERT_TRUE(query.exec_sql());
    EXPECT_EQ(db->last(),
              "insert into t values ('it\\'s', \"it\\'s \\\"q\\\" \\\\\", 5, '5000000000', "
              "0.500000, '2007-01-05 03:04:09', null)");
}

TEST_F(SqlScript, AValueThatIsNoParameterStopsEverything) {
    FakeDatabase* db = connect();
    record(0, 2, false, makeIntValue(1));
    // The first record is a valid parameter, yet the logical value in the second fails the whole
    // statement, so nothing reaches the server.
    record(5, 2, false, new LogicalValue(1, 1));
    TQuery query(db);
    EXPECT_FALSE(Process_Params(I, &query, VunString("$a = $x")));
    EXPECT_EQ(errors(), "Param '$x' is not processed\n");
    EXPECT_EQ(I->nSubsts, 0) << "the next statement starts with no records";
    EXPECT_TRUE(db->sent.empty());
}

TEST_F(SqlScript, TooManyReferencesAreRefused) {
    FakeDatabase* db = connect();
    record(0, 2, false, makeIntValue(1));
    // Set by hand in place of filling the record array. Process_Params must clear it along with
    // the records, or the next statement would be refused too.
    I->substOverflow = true;
    TQuery query(db);
    EXPECT_FALSE(Process_Params(I, &query, VunString("$a")));
    EXPECT_EQ(errors(), "too many references in SQL text\n");
    EXPECT_EQ(I->nSubsts, 0);
    EXPECT_FALSE(I->substOverflow);
}

TEST_F(SqlScript, WithoutRecordsTheTextStays) {
    FakeDatabase* db = connect();
    TQuery query(db);
    ASSERT_TRUE(Process_Params(I, &query, VunString("select 1")));
    EXPECT_EQ(str(query.rawSql), "select 1");
}

// Leading blanks and tabs are skipped, case is ignored and just the beginning is compared, which
// is why "selected" counts as a select while "sel" is too short.
TEST_F(SqlScript, SelectTextsAndSplitNames) {
    struct Row {
        const char* text;
        bool select;
    } rows[] = {{"  select a from t", true},
                {"\tShow tables", true},
                {"describe t", true},
                {"selected", true},
                {"update t set a=1", false},
                {"sel", false},
                {"", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(isSelectQuery(row.text), row.select);
    }
    VunString a;
    VunString b;
    // The outputs are the parts before the first dot and after the last one, so the middle part t
    // goes into neither. Without a dot there is nothing to split and the answer is false.
    EXPECT_TRUE(SplitTableField(VunString("db.t.f"), a, b));
    EXPECT_EQ(str(a), "db");
    EXPECT_EQ(str(b), "f");
    EXPECT_FALSE(SplitTableField(VunString("plain"), a, b));
}

TEST_F(SqlScript, TheDatabaseValue) {
    connect();
    Value* db = shell->objects->existObject("db", true)->getValue(I);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(text(db), "\"db\" Fake connected");
    // A copy is the same object, so copies share one connection.
    EXPECT_EQ(db->makeCopy(), db);
    EXPECT_EQ(call(fDatabase, {db}), db);
    EXPECT_EQ(text(call(fDatabase, {db, new StringValue("t")})), "select t.* from t");
    Value* index = new StringValue("t; drop table u");
    index->addRef();
    ValueRef hostile = ValueRef::adopt(db->At(index, I));
    index->release();
    // The index is treated as a name and quoted: the whole text becomes one odd table name rather
    // than a second statement.
    EXPECT_EQ(text(hostile.get()), "select `t; drop table u`.* from `t; drop table u`");
    Value* three = makeIntValue(3);
    three->addRef();
    EXPECT_EQ(db->At(three, I), nullptr);
    three->release();
    EXPECT_EQ(errors(), "Invalid index type for database\n");
}

TEST_F(SqlScript, ReopenTableNeedsARunTable) {
    connect();
    EXPECT_EQ(call(fReopenTable, {makeIntValue(1)}), nullptr);
    // The inner result is a table value that has not been run. The fixture holds it, so it lives
    // through the outer call.
    EXPECT_EQ(call(fReopenTable, {call(fDBtable, {new StringValue("t")})}), nullptr);
    EXPECT_EQ(errors(), "Invalid params for ReopenTable\nTable is not opened\n");
}

TEST_F(SqlScript, DbtableValuesAndTheirCopies) {
    Value* t = call(fDBtable, {new StringValue("t")});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type(), VTDbTable);
    EXPECT_EQ(text(t), "select t.* from t");
    Value* listed = call(fDBtable, {new StringValue("t"), new StringValue("a,b")});
    EXPECT_EQ(text(listed), "select t.a, t.b from t");
    ValueRef copy(listed->makeCopy());
    EXPECT_NE(copy.get(), listed);
    EXPECT_EQ(text(copy.get()), "select t.a, t.b from t");
}

TEST_F(SqlScript, FindFollowsAKnownRelation) {
    Value* orders = call(fDBtable, {new StringValue("orders")});
    EXPECT_EQ(call(fSlideSearch, {orders, new StringValue("customers")}), nullptr);
    EXPECT_EQ(errors(), "Relation not found\n");
    errors().clear();
    // Both sides must be written as table.field, and "orders" has no field.
    EXPECT_EQ(call(fKnowRelation, {new StringValue("orders"), new StringValue("customers.id")}),
              nullptr);
    EXPECT_EQ(errors(), "Invalid params for KnowRelation\n");
    errors().clear();
    EXPECT_NE(call(fKnowRelation, {new StringValue("customers.id"), new StringValue("orders.cust"),
                                   new StringValue("buyer")}),
              nullptr);
    ASSERT_EQ(I->nRelations, 1);
    Value* found =
        call(fSlideSearch, {orders, new StringValue("customers"), new StringValue("name")});
    // The join condition keeps the order in which the relation was registered, customers.id first,
    // although the search starts from orders.
    EXPECT_EQ(text(found),
              "select customers.name from customers,orders where customers.id=orders.cust");
    // The fourth argument picks the relation by the name given at its registration.
    Value* named = call(fSlideSearch, {orders, new StringValue("customers"), new StringValue(""),
                                       new StringValue("buyer")});
    EXPECT_NE(named, nullptr);
    EXPECT_EQ(call(fSlideSearch, {makeIntValue(1), new StringValue("customers")}), nullptr);
    EXPECT_EQ(errors(), "First param should be DBtableValue\n");
}

// Export of a table: the create statement, then one insert per row whose
// values travel as parameters; selecting the new table back reads it.
TEST_F(SqlScript, ATableIsExportedRowByRow) {
    FakeDatabase* db = connect();
    auto* table = new TableValue;
    const int numbers[] = {1, 2};
    table->addColumn(new IarrayValue(numbers, 2), "a", -1);
    const char* words[] = {"x", "it's"};
    table->addColumn(new SarrayValue(words, 2), "b", -1);
    Value* exported = call(fDBtable_ts, {table, new StringValue("t2")});
    ASSERT_NE(exported, nullptr) << errors();
    EXPECT_EQ(text(exported), "select t2.* from t2");
    ASSERT_EQ(db->sent.size(), 3u);
    EXPECT_EQ(db->sent[0], "create table t2 ( a int, b varchar(100))");
    EXPECT_EQ(db->sent[1], "insert into t2 (a, b) values (1, 'x')");
    EXPECT_EQ(db->sent[2], "insert into t2 (a, b) values (2, 'it\\'s')");
}

TEST_F(SqlScript, AnExportRefusesColumnsWithoutSqlType) {
    FakeDatabase* db = connect();
    auto* table = new TableValue;
    table->addColumn(new RarrayValue(2, 0.5), "r", -1);
    EXPECT_EQ(call(fDBtable_ts, {table, new StringValue("t3")}), nullptr);
    EXPECT_EQ(errors(), "can not store column 'r' to SQL table\n");
    // Columns are checked before the create statement goes out, so a refusal leaves no half-made
    // table behind. The maker fDBtable does accept a real column, as the test with t4 shows.
    EXPECT_TRUE(db->sent.empty());
}

TEST_F(SqlScript, AnExportNeedsADatabase) {
    auto* table = new TableValue;
    table->addColumn(new IarrayValue(1, 1), "a", -1);
    EXPECT_EQ(call(fDBtable_ts, {table, new StringValue("t")}), nullptr);
    EXPECT_EQ(errors(), "Not connected to SQL\n");
}

// Unlike the export, the maker first drops a table of the same name, so its old rows are lost. It
// also chooses other types: a real column becomes decimal(25,10), and a text column becomes
// varchar or, for a long value such as the 200 characters here, text.
TEST_F(SqlScript, TheMakerCreatesAndFillsATable) {
    FakeDatabase* db = connect();
    auto* table = new TableValue;
    table->addColumn(new IarrayValue(1, 4), "n", -1);
    table->addColumn(new RarrayValue(1, 0.5), "r", -1);
    table->addColumn(new SarrayValue(1, std::string(200, 'w').c_str()), "s", -1);
    table->addColumn(new SarrayValue(1, "short"), "v", -1);
    Value* made = call(fDBtable, {table, new StringValue("t4")});
    ASSERT_NE(made, nullptr) << errors();
    ASSERT_EQ(db->sent.size(), 3u);
    EXPECT_EQ(db->sent[0], "drop table t4");
    EXPECT_EQ(db->sent[1], "create table t4 (n integer, r decimal(25,10), s text, v varchar(15))");
    EXPECT_EQ(db->sent[2], "insert into t4 (n, r, s, v) values (4, 0.500000, '" +
                               std::string(200, 'w') + "', 'short')");
    EXPECT_EQ(call(fDBtable, {new TableValue, new StringValue("t5")}), nullptr);
    EXPECT_EQ(errors(), "Table is empty\n");
}

TEST_F(SqlScript, YearFractions) {
    Value* from = new DateValue(Tdatetime{1, 1, 2007, 0, 0, 0});
    Value* to = new DateValue(Tdatetime{1, 7, 2007, 0, 0, 0});
    Value* same = call(fBankDays, {from, to});
    ASSERT_NE(same, nullptr);
    // January to June 2007 has 181 days, divided by the 365 of that year.
    EXPECT_NEAR(static_cast<RealValue*>(same)->value(), 181.0 / 365, 1e-12);
    Value* later = call(fBankDays, {new DateValue(Tdatetime{1, 7, 2006, 0, 0, 0}),
                                    new DateValue(Tdatetime{1, 7, 2008, 0, 0, 0})});
    // The span is split at each turn of the year: 184 days of 2006 over 365, the whole of 2007 as
    // 1, and 182 days of the leap year 2008 over 366, about 2.0014 in all.
    EXPECT_NEAR(static_cast<RealValue*>(later)->value(), 184.0 / 365 + 1 + 182.0 / 366, 1e-12);
    Value* backwards = call(fBankDays, {new DateValue(Tdatetime{1, 1, 2008, 0, 0, 0}), from});
    // An end before the start gives 0, not a negative fraction.
    EXPECT_EQ(static_cast<RealValue*>(backwards)->value(), 0);
}

}  // namespace

namespace {

// The procedure runner empties the results table, runs the command and
// reads the first row of the results; its failures land in the collection.
TEST_F(SqlScript, TheProcedureRunnerReadsItsResults) {
    EXPECT_EQ(call(fRunProc, {new StringValue("call p()")}), nullptr);
    EXPECT_EQ(errors(), "Not connected to SQL\n");
    FakeDatabase* db = connect();
    db->columns = {"OK", "MSG", "INFO_ID"};
    db->rows = {{"1", "done", "17"}};
    Value* result = call(fRunProc, {new StringValue("call p()")});
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(item(result, "OK"), "1");
    EXPECT_EQ(item(result, "MSG"), "done");
    EXPECT_EQ(item(result, "INFO_ID"), "17");
    ASSERT_EQ(db->sent.size(), 3u);
    EXPECT_EQ(db->sent[0], "delete from EXEC_RESULTS where USER_ID = ");
    EXPECT_EQ(db->sent[1], "call p()");
    // Statements fail from here on, and the delete comes first, so MSG carries its message. The
    // result is still a collection, with OK at 0, so a caller has to look at OK and cannot rely on
    // null as in the case without a connection.
    db->execAnswer = false;
    Value* failed = call(fRunProc, {new StringValue("call p()")});
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(item(failed, "OK"), "0");
    EXPECT_EQ(item(failed, "MSG"), "cannot DELETE\n");
    EXPECT_EQ(text(call(fInterface, {})), text(I->noValue));
}

}  // namespace

}  // namespace sqlscript_test
