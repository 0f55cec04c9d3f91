// SQL table and field values over a fake connection: the statements they
// send (selects, inserts, updates), when they send them, what they read
// back, the conditions they build and the relations their joins record.
#include "db/dbtablevalue.h"

#include <gtest/gtest.h>

#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "db/dataset.h"
#include "db/dbtablefieldvalue.h"
#include "db/sqlbuilders.h"
#include "db/sqlscript.h"
#include "shell/commands.h"
#include "tests/db/sqlshell.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/wordvalues.h"
#include "vunstring_str.h"

namespace {

// Drives DBTableValue and its field values against a FakeDatabase and checks them by text: the
// statements in db->sent, the messages in errors() and the values rendered by text(), which gives
// "<null>" for a null pointer. A test fills the fake, builds a table value with table(), takes
// columns with field(), and then compares, joins, converts, inserts or updates. Comparisons and
// joins only build new table values; the select goes out when rows are needed, so the fake's rows
// must be in place by then. Messages, sent statements and the interpreter's relation list pile up
// within a test, which is why loops clear errors() before each case.
std::string text(Value* v) { return v != nullptr ? str(v->asString(nullptr, nullptr)) : "<null>"; }

// At's answers are taken with adopt, while operator answers and fresh objects start at count 0 and
// are held by the plain constructor, through made(). Keep that pairing when adding cases.
class DbTable : public SqlShellTest {
protected:
    // A fake with goods: id, name, price, w over three rows, the second
    // with a null name and price.
    FakeDatabase* goods() {
        FakeDatabase* db = connect();
        db->columns = {"id", "name", "price", "w"};
        db->types = {kSqlInt, kSqlString, kSqlInt, kSqlReal};
        db->rows = {{"1", "nut", "3", "0.5"}, {"2", "", "", "1.5"}, {"3", "gear", "9", "2.5"}};
        // These pairs count rows and columns from 0, while script indexes count from 1: {1, 2} is
        // the price of record 2. The cell's text is still "", which the fake reads as the integer
        // 0.
        db->nulls = {{1, 1}, {1, 2}};
        return db;
    }
    // dbtable("name"), held.
    ValueRef table(const char* name) {
        return ValueRef(new DBTableValue(new TSearchResult(VunString(name), VunString(""))));
    }
    // t[name]: the field value, held.
    ValueRef field(const ValueRef& t, const char* name) {
        // The index is held so that it lives through the At call and is released on return.
        ValueRef index(new StringValue(name));
        return ValueRef::adopt(t->At(index.get(), I));
    }
    // An operator's answer (count 0), held.
    static ValueRef made(Value* v) { return ValueRef(v); }
    Value* word() { return new RWordValue("link", 415, kOrdinaryFlags); }
};

TEST_F(DbTable, TheSelectRunsOnceAndRecordsAreReadByPosition) {
    FakeDatabase* db = goods();
    ValueRef t = table("goods");
    EXPECT_TRUE(db->sent.empty()) << "nothing runs before rows are needed";
    // This first size call is what sends the select. Dimension 0 counts the records and 1 the
    // fields; dimension 2 answers 1.
    EXPECT_EQ(t->size(0, -1), 3);
    EXPECT_EQ(t->size(1, -1), 4);
    EXPECT_EQ(t->size(2, -1), 1);
    ValueRef second(made(new IntValue(2)));
    ValueRef record = ValueRef::adopt(t->At(second.get(), I));
    ASSERT_TRUE(record);
    // The whole record comes back as a collection in column order, with null cells kept as null
    // and the real "1.5" shown with six decimals.
    EXPECT_EQ(text(record.get()), "{ id=2,name=null,price=null,w=1.500000 }");
    ValueRef name(made(new StringValue("price")));
    // With two indexes the record number and the field name may come in either order. {2, "price"}
    // reads the null cell here, and {"price", 3} below reads "9" from the third row.
    Value* pair[] = {second.get(), name.get()};
    ValueRef cell = ValueRef::adopt(t->At(2, pair, I));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->type(), VTNull);
    EXPECT_EQ(static_cast<NULLValue*>(cell.get())->carriedType(), VTInteger)
        << "a null field stands for an integer, in any column";
    ValueRef third(made(new IntValue(3)));
    Value* swapped[] = {name.get(), third.get()};
    ValueRef last = ValueRef::adopt(t->At(2, swapped, I));
    EXPECT_EQ(text(last.get()), "9");
    // nameAt counts from 0, unlike the record indexes: 1 is the second column, and 4 is one past
    // the last of the four, so it gives null.
    EXPECT_STREQ(t->nameAt(1), "name");
    EXPECT_EQ(t->nameAt(4), nullptr);
    // One statement in the list shows that the sizes, both cells, the record and the names were
    // served by a single open query.
    EXPECT_EQ(db->sent, std::vector<std::string>{"select goods.* from goods"});
    // Only get_at raises this counter in the fake; stepping with fetch_query would leave it at 0.
    EXPECT_GE(db->positioned, 2) << "records are reached by position";
}

// Record numbers run from 1 to 3 here, so 0 and 4 both fail. A lone index and a pair report a bad
// record with different messages, and a pair needs one name: two integers are refused by type.
TEST_F(DbTable, IndexErrors) {
    goods();
    ValueRef t = table("goods");
    struct Row {
        std::vector<Value*> indexes;
        const char* message;
    } rows[] = {
        {{new IntValue(0)}, "Index to big\n"},
        {{new IntValue(4)}, "Index to big\n"},
        {{new RealValue(1.5)}, "Invalid index type\n"},
        {{new IntValue(1), new IntValue(2)}, "Invalid indexes type\n"},
        {{new IntValue(4), new StringValue("id")}, "Record index too big\n"},
        {{new IntValue(1), new StringValue("nosuch")}, "Field not found\n"},
        {{new IntValue(1), new StringValue("id"), new IntValue(1)}, "Invalid number of indexes\n"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.message);
        std::vector<ValueRef> held;
        // The table rows hold bare pointers; taking them into ValueRefs keeps the operands alive
        // for the call and frees them at the end of the pass.
        for (Value* v : row.indexes) held.emplace_back(v);
        errors().clear();
        EXPECT_EQ(t->At(int(row.indexes.size()), row.indexes.data(), I), nullptr);
        EXPECT_EQ(errors(), row.message);
    }
}

TEST_F(DbTable, AFailedSelectIsTriedAgain) {
    FakeDatabase* db = goods();
    // Handle 0 makes the fake's open_query fail, but the statement is recorded first, so failed
    // attempts count in db->sent too.
    db->nextHandle = 0;
    ValueRef t = table("goods");
    EXPECT_EQ(t->size(0, -1), 0);
    // The driver's own text comes first and has no line break, so the two messages run together.
    EXPECT_EQ(errors(),
              "fake failure"
              "Error opening query\n");
    // A failed open leaves no query behind. That is what lets the next size call send the select
    // again, giving two statements in all.
    EXPECT_EQ(static_cast<DBTableValue*>(t.get())->query(), nullptr);
    db->nextHandle = 7;
    EXPECT_EQ(t->size(0, -1), 3);
    EXPECT_EQ(db->sent.size(), 2u);
}

TEST_F(DbTable, WithoutAConnection) {
    // No connect() call comes before this, so the select and the insert both meet a missing
    // connection. Size falls back to 0 rows and Insert to 0.
    ValueRef t = table("goods");
    EXPECT_EQ(t->size(0, -1), 0);
    EXPECT_EQ(errors(), "Not connected to SQL\nError opening query\n");
    errors().clear();
    ValueRef row(made(makeCollectionValue()));
    EXPECT_EQ(t->Insert(row.get(), "", -1, false), 0);
    EXPECT_EQ(errors(), "Not connected to SQL\n");
}

// Each item's name becomes a column and its value a parameter, which the fake turns into a literal
// before recording: {a: 1, b: "x"} is sent as "( a, b) values (1, 'x')". An item that cannot be
// sent stops the whole insert.
TEST_F(DbTable, InsertSendsNamedParameters) {
    struct Row {
        const char* label;
        std::vector<std::pair<const char*, Value*>> items;
        // 1 when the statement went out, 0 when the collection was refused before sending. A
        // statement that was sent but failed gives -1, as InsertRefusals checks.
        int result;
        // Null means nothing may reach the connection. In the dates case, Tdatetime lists day,
        // month, year and then the time, so {2, 1, 2020, 3, 4, 5} is written as '2020-01-02
        // 03:04:05'.
        const char* sent;
        const char* message;
    } rows[] = {
        {"two items",
         {{"a", new IntValue(1)}, {"b", new StringValue("x")}},
         1,
         "insert into goods ( a, b) values (1, 'x')",
         ""},
        {"dates, reals, quotes",
         {{"d", new DateValue(Tdatetime{2, 1, 2020, 3, 4, 5})},
          {"r", new RealValue(0.25)},
          {"s", new StringValue("it's")}},
         1,
         "insert into goods ( d, r, s) values ('2020-01-02 03:04:05', 0.250000, 'it\\'s')",
         ""},
        {"a name that is no plain name is quoted and its value still travels",
         {{"a) values (1); drop table t; --", new IntValue(5)}, {"b", new IntValue(6)}},
         1,
         "insert into goods ( `a) values (1); drop table t; --`, b) values (5, 6)",
         ""},
        {"an array item",
         {{"a", new IntValue(1)}, {"b", new IarrayValue(2, 0)}},
         0,
         nullptr,
         "cannot insert this value type\n"},
        {"an unnamed item", {{"", new IntValue(1)}}, 0, nullptr, "There are fields without name"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.label);
        errors().clear();
        // The list of statements is compared whole below, so each case needs a connection with
        // nothing recorded yet.
        FakeDatabase* db = connect();
        ValueRef t = table("goods");
        ValueRef collection(made(makeCollectionValue()));
        for (auto& [name, v] : row.items) collection->Insert(v, name, -1, false);
        EXPECT_EQ(t->Insert(collection.get(), "", -1, false), row.result);
        EXPECT_EQ(errors(), row.message);
        if (row.sent != nullptr) {
            EXPECT_EQ(db->sent, std::vector<std::string>{row.sent});
        } else {
            EXPECT_TRUE(db->sent.empty());
        }
    }
}

TEST_F(DbTable, InsertRefusals) {
    FakeDatabase* db = connect();
    ValueRef t = table("goods");
    ValueRef number(made(new IntValue(1)));
    EXPECT_EQ(t->Insert(number.get(), "", -1, false), 0);
    EXPECT_EQ(errors(), "We are waiting for a collection arg\n");
    errors().clear();
    // From here on the fake still records the statement but reports failure, so Insert answers -1
    // instead of the 0 it gives for a wrong argument.
    db->execAnswer = false;
    ValueRef row(made(makeCollectionValue()));
    row->Insert(new IntValue(1), "a", -1, false);
    EXPECT_EQ(t->Insert(row.get(), "", -1, false), -1);
    EXPECT_EQ(errors(), "Error while run insert:\nfake failure\n");
}

TEST_F(DbTable, UpdateSetsTheSelectedRows) {
    FakeDatabase* db = connect();
    ValueRef t = table("goods");
    ValueRef five(made(new IntValue(5)));
    // Comparing a field gives a new table value that carries the condition. The field value itself
    // is gone at the end of this statement, so the result cannot depend on it. An update through
    // narrowed gets the where clause; one through t has none and covers every row.
    ValueRef narrowed(made(field(t, "price")->gt(five.get())));
    ASSERT_TRUE(narrowed);
    struct Row {
        const char* label;
        Value* target;
        const char* field;
        Value* value;
        bool ok;
        const char* sent;
        const char* message;
    } rows[] = {
        {"narrowed", narrowed.get(), "qty", new IntValue(0), true,
         "update goods set qty = 0 where (goods.price > 5)", ""},
        {"every row", t.get(), "qty", new StringValue("it's"), true,
         "update goods set qty = 'it\\'s'", ""},
        {"a name that is no plain name", t.get(), "q = 1, a", new IntValue(2), true,
         "update goods set `q = 1, a` = 2", ""},
        {"an array", t.get(), "qty", new IarrayValue(1, 1), false, nullptr,
         "cannot update this value type"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.label);
        errors().clear();
        // One connection serves all cases, so the earlier statements must go before the list is
        // compared.
        db->sent.clear();
        ValueRef name(made(new StringValue(row.field)));
        ValueRef value(row.value);
        EXPECT_EQ(row.target->setIndValue(name.get(), value.get(), I), row.ok);
        EXPECT_EQ(errors(), row.message);
        if (row.sent != nullptr) {
            EXPECT_EQ(db->sent, std::vector<std::string>{row.sent});
        } else {
            EXPECT_TRUE(db->sent.empty());
        }
    }
    errors().clear();
    ValueRef one(made(new IntValue(1)));
    // The index names the column to set, so an integer index is refused by type.
    EXPECT_FALSE(t->setIndValue(one.get(), one.get(), I));
    EXPECT_EQ(errors(), "Invalid index type\n");
    errors().clear();
    db->execAnswer = false;
    ValueRef qty(made(new StringValue("qty")));
    EXPECT_FALSE(t->setIndValue(qty.get(), one.get(), I));
    EXPECT_EQ(errors(), "Error while run update:fake failure");
    Value* two[] = {qty.get(), one.get()};
    EXPECT_FALSE(t->setIndValue(2, two, one.get(), I));
}

TEST_F(DbTable, ComparisonsBuildConditionsWithoutRunningAnything) {
    FakeDatabase* db = connect();
    ValueRef t = table("goods");
    ValueRef price = field(t, "price");
    EXPECT_EQ(text(price.get()), "goods.price");
    struct Row {
        // A pointer to the operator, called on the price field below, so that one loop covers
        // comparisons, pattern matches and the logical operators.
        Value* (Value::*op)(Value*);
        // The operand decides whether a condition can be built. Null works with eq, as "is null",
        // but not with ls. A BigIntValue of 7 is accepted, while 5000000000, beyond a 32-bit
        // integer, gives no value. An array has no literal form here.
        Value* operand;
        const char* where;  // null: no value
    } rows[] = {
        {&Value::gt, new IntValue(5), "(goods.price > 5)"},
        {&Value::gte, new IntValue(5), "(goods.price >= 5)"},
        {&Value::ls, new RealValue(1.5), "(goods.price < 1.500000)"},
        {&Value::lse, new IntValue(-2), "(goods.price <= -2)"},
        {&Value::eq, new NULLValue(VTUnknown), "(goods.price is null)"},
        {&Value::ls, new NULLValue(VTUnknown), nullptr},
        {&Value::match, new StringValue("b%'"), "(goods.price like 'b%\\'')"},
        {&Value::nmatch, new StringValue("b%"), nullptr},
        {&Value::eq, new DateValue(Tdatetime{2, 1, 2020, 0, 0, 0}),
         "(goods.price = '2020-01-02 00:00:00')"},
        {&Value::eq, new BigIntValue(7L), "(goods.price = 7)"},
        {&Value::eq, new BigIntValue(5000000000L), nullptr},
        {&Value::eq, new IarrayValue(1, 1), nullptr},
        {&Value::land, new IntValue(1), nullptr},
        {&Value::lor, new IntValue(1), nullptr},
    };
    for (Row& row : rows) {
        ValueRef operand(row.operand);
        SCOPED_TRACE(text(operand.get()));
        ValueRef result(made((price.get()->*row.op)(operand.get())));
        if (row.where == nullptr) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        ASSERT_EQ(result->type(), VTDbTable);
        VunString sql;
        // The value's text keeps its constants as markers such as ^i"5"; do_query_stuff turns them
        // into literals, here 5, just as the fake does when it records a statement.
        db->do_query_stuff(result->asString(nullptr, nullptr), sql);
        EXPECT_EQ(str(sql), std::string("select goods.* from goods where ") + row.where);
    }
    // An operand that does not fit yields a null result without a message, and building conditions
    // sends nothing.
    EXPECT_EQ(errors(), "");
    EXPECT_TRUE(db->sent.empty());
    ValueRef five(made(new IntValue(5)));
    ValueRef three(made(new IntValue(3)));
    ValueRef p(made(price->gt(five.get())));
    // The field is taken from p, which is already narrowed, so its comparison is joined to p's
    // condition with "and". The result is a further value, and p keeps its single condition.
    ValueRef both(made(field(p, "qty")->ls(three.get())));
    EXPECT_EQ(
        text(both.get()),
        "select goods.* from goods where ((goods.price > ^i\"5\") and (goods.qty < ^i\"3\"))");
    EXPECT_EQ(text(p.get()), "select goods.* from goods where (goods.price > ^i\"5\")")
        << "the narrowed value is left as it was";
    ValueRef names(made(makeStringArrayValue(std::vector<VunString>{"price", "qty"}.data(), 2)));
    // Indexing a table by an array of names picks columns rather than a record. It keeps the
    // condition and, unlike reading a record, sends no select.
    ValueRef projected = ValueRef::adopt(p->At(names.get(), I));
    EXPECT_EQ(text(projected.get()),
              "select goods.price, goods.qty from goods where (goods.price > ^i\"5\")");
    EXPECT_TRUE(db->sent.empty());
}

TEST_F(DbTable, CombinedConditions) {
    connect();
    ValueRef t = table("goods");
    ValueRef five(made(new IntValue(5)));
    ValueRef three(made(new IntValue(3)));
    ValueRef p(made(field(t, "price")->gt(five.get())));
    ValueRef q(made(field(t, "qty")->ls(three.get())));
    // Built like t, so it has no condition either. Its case below therefore shows that table names
    // are compared before the right side's condition is looked for.
    ValueRef other(made(new DBTableValue(new TSearchResult("other", ""))));
    const std::string base = "select goods.* from goods";
    // A left table without a condition stands for all its rows: t and q leaves q's condition
    // alone, while t or q is the whole table again. The rule is one-sided, since a right operand
    // without a condition is an error. An operand that is no table gives null with no message.
    struct Row {
        Value* left;
        bool andOp;
        Value* right;
        std::string result;  // empty: no value
        const char* message;
    } rows[] = {
        {p.get(), true, q.get(),
         base + " where ((goods.price > ^i\"5\") and (goods.qty < ^i\"3\"))", ""},
        {p.get(), false, q.get(),
         base + " where ((goods.price > ^i\"5\") or (goods.qty < ^i\"3\"))", ""},
        {t.get(), true, q.get(), base + " where (goods.qty < ^i\"3\")", ""},
        {t.get(), false, q.get(), base, ""},
        {p.get(), true, t.get(), "", "Rigth oper has no condition\n"},
        {p.get(), true, other.get(), "", "Table names are differ\n"},
        {p.get(), true, five.get(), "", ""},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.result);
        errors().clear();
        ValueRef result(made(row.andOp ? row.left->land(row.right) : row.left->lor(row.right)));
        // text() turns a missing result into "<null>", so an empty expected string is mapped to
        // the same word.
        EXPECT_EQ(text(result.get()), row.result.empty() ? "<null>" : row.result);
        EXPECT_EQ(errors(), row.message);
    }
}

TEST_F(DbTable, FieldJoinsRecordOneRelationAndTableJoinsFindIt) {
    connect();
    ValueRef orders = table("orders");
    ValueRef buyers = table("buyers");
    // Joining two tables without naming fields relies on a relation recorded earlier. The list is
    // still empty, so the lookup fails.
    EXPECT_EQ(made(orders->join(buyers.get(), 485, nullptr, I, false)).get(), nullptr);
    EXPECT_EQ(errors(), "cannot find link to join\n");
    errors().clear();
    // A field join names both columns, so it needs no earlier relation and records one itself. The
    // operand's table is the one selected: buyers.bid joined with orders.buyer gives orders.*.
    ValueRef joined(
        made(field(buyers, "bid")->join(field(orders, "buyer").get(), 485, nullptr, I, false)));
    EXPECT_EQ(text(joined.get()),
              "select orders.* from orders,buyers where buyers.bid=orders.buyer");
    ASSERT_EQ(I->nRelations, 1);
    // The same two fields in either orientation reuse the relation.
    ValueRef again(
        made(field(orders, "buyer")->join(field(buyers, "bid").get(), 485, nullptr, I, false)));
    ValueRef same(
        made(field(buyers, "bid")->join(field(orders, "buyer").get(), 485, nullptr, I, false)));
    // Swapping the operands changes which table is selected, but the condition keeps the order in
    // which the relation was first recorded: buyers.bid=orders.buyer.
    EXPECT_EQ(text(again.get()),
              "select buyers.* from buyers,orders where buyers.bid=orders.buyer");
    EXPECT_EQ(I->nRelations, 1);
    // The same table join that failed at the start now succeeds, because the field join left its
    // relation in the interpreter's list. It works from either side.
    EXPECT_EQ(text(made(orders->join(buyers.get(), 485, nullptr, I, false)).get()),
              "select buyers.* from buyers,orders where buyers.bid=orders.buyer");
    EXPECT_EQ(text(made(buyers->join(orders.get(), 485, nullptr, I, false)).get()),
              "select orders.* from orders,buyers where buyers.bid=orders.buyer");
    EXPECT_EQ(errors(), "");
    ValueRef id = field(orders, "id");
    // A field of a join result, used below to show that such a result is refused as the operand of
    // a join as well as its receiver.
    ValueRef joinedBid = field(joined, "bid");
    ValueRef unnamed(made(new DBTableValue(new TSearchResult("", ""))));
    // Both sides must be of one kind: a table joins a table and a field joins a field. Mixed pairs
    // get a message that depends on the receiver.
    struct Row {
        Value* receiver;
        Value* other;
        const char* message;
    } rows[] = {
        {joined.get(), buyers.get(), "can not make this joint\n"},
        {orders.get(), id.get(), "Invalid join operand\n"},
        {id.get(), orders.get(), "Invalid operands to join\n"},
        {id.get(), joinedBid.get(), "can not make this joint\n"},
        {orders.get(), unnamed.get(), "can not joint given tables"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.message);
        errors().clear();
        EXPECT_EQ(made(row.receiver->join(row.other, 485, nullptr, I, false)).get(), nullptr);
        EXPECT_EQ(errors(), row.message);
    }
    errors().clear();
    ValueRef qty(made(new StringValue("qty")));
    ValueRef zero(made(new IntValue(0)));
    // A join result draws on two tables, so it cannot be the target of an update, unlike a value
    // narrowed by a condition.
    EXPECT_FALSE(joined->setIndValue(qty.get(), zero.get(), I));
    EXPECT_EQ(errors(), "cannot update - its a join result\n");
}

TEST_F(DbTable, TheRelationListHoldsAHundred) {
    connect();
    ValueRef a = table("a");
    ValueRef b = table("b");
    // The link command records a relation between the two fields without selecting anything from
    // them; its text is a.x=b.y and its name stays empty.
    EXPECT_NE(call(cmdMakeLink_db, {word(), field(a, "x").get(), field(b, "y").get()}), nullptr);
    ASSERT_EQ(I->nRelations, 1);
    EXPECT_EQ(str(I->relations[0]->get_as_where()), "a.x=b.y");
    EXPECT_EQ(str(I->relations[0]->name), "");
    // Fills the list up to its limit. The filler relations use tables c and d, so they cannot
    // match the lookups on a and b that follow.
    while (I->nRelations < Interpreter::kMaxRelations) {
        auto* r = new TRelation;
        r->table1 = "c";
        r->table2 = "d";
        ASSERT_GE(addRelation(I, r), 0);
    }
    // A field join that finds its relation needs no room.
    EXPECT_NE(made(field(b, "y")->join(field(a, "x").get(), 485, nullptr, I, false)).get(),
              nullptr);
    EXPECT_EQ(errors(), "");
    // b.z with a.x is a new pair, so this join has to add a relation and fails on the full list,
    // whereas b.y with a.x above was found.
    EXPECT_EQ(made(field(b, "z")->join(field(a, "x").get(), 485, nullptr, I, false)).get(),
              nullptr);
    EXPECT_EQ(errors(), "too many relations\n");
    errors().clear();
    // The link command does not look for an existing relation first: a.x and b.y are already
    // linked, yet it still asks for room and fails.
    EXPECT_EQ(call(cmdMakeLink_db, {word(), field(a, "x").get(), field(b, "y").get()}), nullptr);
    EXPECT_EQ(errors(), "too many relations\n");
    errors().clear();
    // This function takes the fields as "table.field" texts instead of field values, and meets the
    // same limit.
    EXPECT_EQ(call(fKnowRelation, {new StringValue("a.x"), new StringValue("b.y")}), nullptr);
    EXPECT_EQ(errors(), "too many relations\n");
    EXPECT_EQ(I->nRelations, Interpreter::kMaxRelations);
}

TEST_F(DbTable, TheFieldOverTheSelectedRows) {
    FakeDatabase* db = goods();
    ValueRef t = table("goods");
    struct Row {
        const char* field;
        // The conversion to run on the field. The typed arrays hold plain elements, so a null
        // price becomes 0 in { 3,0,9 }, while the collection keeps it as null.
        Value* (Value::*convert)(Interpreter*);
        const char* result;
    } rows[] = {
        {"price", &Value::asIarrayValue, "{ 3,0,9 }"},
        {"w", &Value::asRarrayValue, "{ 0.500000,1.500000,2.500000 }"},
        {"name", &Value::asSarrayValue, "{ nut,null,gear }"},
        {"price", &Value::asCollectionValue, "{ 3,null,9 }"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.result);
        ValueRef result(made((field(t, row.field).get()->*row.convert)(I)));
        EXPECT_EQ(text(result.get()), row.result);
        // A collection is left out because the cast to BaseArrayValue below holds only for the
        // three typed arrays.
        if (row.convert != &Value::asCollectionValue) {
            ASSERT_TRUE(result);
            EXPECT_FALSE(static_cast<BaseArrayValue*>(result.get())->isNull(1))
                << "a null field is a plain element of a typed array";
        }
    }
    ValueRef texts(made(field(t, "name")->asSarrayValue(I)));
    // The null name has become the ordinary four-letter text "null", so in the string array it
    // cannot be told from a cell holding that word.
    EXPECT_EQ(str(static_cast<SarrayValue*>(texts.get())->text(1)), "null");
    struct Kind {
        const char* field;
        VType type;
    } kinds[] = {{"price", VTIarray}, {"w", VTRarray}, {"name", VTSarray}, {"id", VTIarray}};
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.field);
        // With VTUnknown as the wanted type, the column's own type picks the array: integer, real
        // and string columns give VTIarray, VTRarray and VTSarray.
        ValueRef array(made(field(t, kind.field)->asArrayValue(I, VTUnknown)));
        ASSERT_TRUE(array);
        EXPECT_EQ(array->type(), kind.type);
    }
    ValueRef column(made(field(t, "price")->asTableValue(I)));
    ASSERT_TRUE(column);
    auto* one = static_cast<TableValue*>(column.get());
    ASSERT_EQ(one->numCols(), 1);
    EXPECT_STREQ(one->colName(1), "price");
    // AtCol counts columns from 1 but isNull counts rows from 0, so this is the price of record 2.
    EXPECT_TRUE(one->AtCol(1)->isNull(1)) << "the table keeps the null";
    // Every field value made from t reads through the table's one open query, so all the
    // conversions above cost a single select.
    EXPECT_EQ(db->sent.size(), 1u);
    ValueRef first(made(new IntValue(1)));
    // On a field value a single index picks the record, counted from 1; the valid range here is 1
    // to 3.
    ValueRef cell = ValueRef::adopt(field(t, "name")->At(first.get(), I));
    EXPECT_EQ(text(cell.get()), "nut");
    struct Bad {
        Value* index;
        const char* message;
    } bad[] = {{new IntValue(0), "Index too big\n"},
               {new IntValue(4), "Index too big\n"},
               {new StringValue("a"), "Invalid index type\n"}};
    for (Bad& row : bad) {
        SCOPED_TRACE(row.message);
        ValueRef index(row.index);
        errors().clear();
        EXPECT_EQ(field(t, "name")->At(index.get(), I), nullptr);
        EXPECT_EQ(errors(), row.message);
    }
    errors().clear();
    // A field value can be made for a column that does not exist; the name is checked only when
    // rows are read.
    EXPECT_EQ(made(field(t, "nosuch")->asIarrayValue(I)).get(), nullptr);
    EXPECT_EQ(errors(), "Field not found\n");
    EXPECT_EQ(field(t, "name")->size(0, -1), 3);
    EXPECT_EQ(field(t, "name")->At(1, nullptr, I), nullptr);
}

// The columns are known even when the result has no records, so arrays come out empty rather than
// null and the table keeps its four columns.
TEST_F(DbTable, NoRowsGiveEmptyArrays) {
    FakeDatabase* db = goods();
    db->rows.clear();
    db->nulls.clear();
    ValueRef t = table("goods");
    EXPECT_EQ(text(made(field(t, "price")->asIarrayValue(I)).get()), "{  }");
    EXPECT_EQ(text(made(field(t, "name")->asSarrayValue(I)).get()), "{  }");
    EXPECT_EQ(text(made(field(t, "w")->asRarrayValue(I)).get()), "{  }");
    EXPECT_EQ(text(made(field(t, "id")->asCollectionValue(I)).get()), "{  }");
    ValueRef whole(made(t->asTableValue(I)));
    ASSERT_TRUE(whole);
    EXPECT_EQ(static_cast<TableValue*>(whole.get())->numCols(), 4);
    EXPECT_EQ(static_cast<TableValue*>(whole.get())->numRows(), 0);
}

TEST_F(DbTable, TheTableOfTheSelectedRows) {
    FakeDatabase* db = goods();
    db->columns.push_back("made");
    db->types.push_back(kSqlDateTime);
    // The fake reads cells by column position without a bounds check, so a new column needs a cell
    // in every row.
    for (auto& row : db->rows) row.push_back("");
    ValueRef t = table("goods");
    ValueRef whole(made(t->asTableValue(I)));
    ASSERT_TRUE(whole);
    auto* table = static_cast<TableValue*>(whole.get());
    ASSERT_EQ(table->numCols(), 5);
    EXPECT_EQ(table->numRows(), 3);
    // Expected column types in select order. Dates have no typed array here, so the date column
    // arrives as a collection. AtCol counts from 1, hence c - 1 below.
    const VType kinds[] = {VTIarray, VTSarray, VTIarray, VTRarray, VTCollection};
    for (int c = 1; c <= 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(table->AtCol(c)->type(), kinds[c - 1]);
    }
    EXPECT_TRUE(table->AtCol(2)->isNull(1));
    EXPECT_FALSE(table->AtCol(2)->isNull(0));
}

TEST_F(DbTable, PrintRunsTheSelectAgain) {
    FakeDatabase* db = goods();
    ValueRef t = table("goods");
    ValueRef name = field(t, "name");
    // Sends the first select, so that the print below already finds an open query.
    EXPECT_EQ(t->size(0, -1), 3);
    db->rows[0][1] = "bolt";
    testing::internal::CaptureStdout();
    name->print();
    // Output still buffered must be flushed before the capture is read, or it would be missing
    // from the text.
    vunOutFlush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{\"bolt\",\"null\",\"gear\"}");
    // The fake serves its rows live, so the changed name alone would not show a new select; the
    // second statement does.
    EXPECT_EQ(db->sent.size(), 2u);
    // Makes the reopening fail. Print then reports it and drops the old query, leaving query()
    // null as after a failed first select.
    db->nextHandle = 0;
    errors().clear();
    t->print();
    EXPECT_EQ(errors(), "Error reopening table\n");
    EXPECT_EQ(static_cast<DBTableValue*>(t.get())->query(), nullptr);
}

}  // namespace
