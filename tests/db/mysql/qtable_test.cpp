// Query tables over results of the private server: indexing, loops, the
// cell update and the lifetime of the shared query and its connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/databasevalue.h"
#include "db/qtablevalue.h"
#include "db/dataset.h"
#include "mysqlfixture.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

class QtableTest : public MySqlFixture {
protected:
    // A whole query table over `sql` on `db`.
    ValueRef open(TDatabase* db, const char* sql) {
        auto* query = new TQuery(db);
        query->set_sql(VunString(sql));
        if (query->open(false) <= 0) {
            ADD_FAILURE() << sql << ": " << query->last_error().cs();
            delete query;
            return ValueRef();
        }
        return ValueRef(new QtableValue(query, kOrdinaryFlags));
    }

    // The text of the value at (row, field) read through two indexes.
    std::string cell(Value* q, int row, const char* field) {
        ValueRef r(new IntValue(row));
        ValueRef f(new StringValue(VunString(field)));
        Value* indexes[] = {r.get(), f.get()};
        ValueRef v = ValueRef::adopt(q->At(2, indexes, I));
        return v ? v->asString(nullptr, nullptr).cs() : "<none>";
    }
};

// The id keeps its type: a 64-bit id selects its own row, not the one whose
// id has the same low 32 bits.
TEST_F(QtableTest, CellUpdateSelectsTheRowByItsWholeId) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "drop table if exists big_t");
    exec(db, "create table big_t (id bigint, b varchar(10))");
    // 5000000000 and 705032704 share their low 32 bits.
    exec(db, "insert into big_t values (5000000000, 'x'), (705032704, 'y')");
    // Without "order by": the update takes the table text up to "where".
    ValueRef q = open(db, "select id, b from big_t");
    ASSERT_TRUE(q);
    ASSERT_EQ(cell(q.get(), 1, "b"), "x");
    ValueRef row(new IntValue(1));
    ValueRef field(new StringValue(VunString("b")));
    ValueRef text(new StringValue(VunString("n")));
    Value* indexes[] = {row.get(), field.get()};
    ASSERT_TRUE(q->setIndValue(2, indexes, text.get(), I)) << errorText;
    ValueRef again = open(db, "select id, b from big_t order by id");
    EXPECT_EQ(cell(again.get(), 1, "b"), "y");
    EXPECT_EQ(cell(again.get(), 2, "b"), "n");
}

TEST_F(QtableTest, CellUpdateRefusals) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "drop table if exists cu_t");
    exec(db, "create table cu_t (id int, b varchar(10))");
    exec(db, "insert into cu_t values (1, 'x')");
    struct Row {
        const char* sql;
        const char* message;
    } rows[] = {
        {"select b from cu_t", "table has no unqiue column 'id'\n"},
        {"select a.id, a.b from cu_t a, cu_t c", "can not update join query\n"},
        {"select 1 as id, 'x' as b", "can not find the table of the query\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql);
        errorText.clear();
        ValueRef q = open(db, r.sql);
        ASSERT_TRUE(q);
        ValueRef row(new IntValue(1));
        ValueRef field(new StringValue(VunString("b")));
        ValueRef text(new StringValue(VunString("n")));
        Value* indexes[] = {row.get(), field.get()};
        EXPECT_FALSE(q->setIndValue(2, indexes, text.get(), I));
        EXPECT_EQ(errorText, r.message);
    }
}

TEST_F(QtableTest, NestedLoopsAreIndependentUpToTen) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    ValueRef q = open(db, "select seq as n from seq_1_to_3");
    ASSERT_TRUE(q);
    std::string seen;
    ValueRef name(new StringValue(VunString("n")));
    for (Value* a = q->getFirstItem(I); a != nullptr; a = q->getNextItem(I)) {
        for (Value* b = q->getFirstItem(I); b != nullptr; b = q->getNextItem(I)) {
            ValueRef x = ValueRef::adopt(a->At(name.get(), I));
            ValueRef y = ValueRef::adopt(b->At(name.get(), I));
            seen += std::string(x->asString(nullptr, nullptr).cs()) +
                    y->asString(nullptr, nullptr).cs() + " ";
            b->release();
        }
        q->upLevel();
        a->release();
    }
    q->upLevel();
    EXPECT_EQ(seen, "11 12 13 21 22 23 31 32 33 ");
    // Ten levels run; the eleventh is refused with a message.
    for (int level = 0; level < 10; ++level) {
        Value* item = q->getFirstItem(I);
        ASSERT_NE(item, nullptr);
        item->release();
    }
    EXPECT_EQ(q->getFirstItem(I), nullptr);
    EXPECT_EQ(errorText, "too many nested loops over a query table\n");
    for (int level = 0; level < 10; ++level) q->upLevel();
}

// Releasing the last database value while a query table lives leaves the
// connection nameless ("???"); it goes with the query table.
TEST_F(QtableTest, TheLastQueryTableTakesTheConnectionWithIt) {
    TDatabase* db = connect("db", false);
    ASSERT_NE(db, nullptr);
    ValueRef holder(new DatabaseValue(db, kOrdinaryFlags));
    ValueRef q = open(db, "select 1 as n");
    ASSERT_TRUE(q);
    holder = ValueRef();
    EXPECT_STREQ(db->name.cs(), "???");
    EXPECT_EQ(found_database(I, "db"), nullptr);
    EXPECT_EQ(I->nDatabases, 1);
    ValueRef copy(q->makeCopy());
    q = ValueRef();
    EXPECT_EQ(I->nDatabases, 1);
    copy = ValueRef();
    EXPECT_EQ(I->nDatabases, 0);
}

}  // namespace
