// Datasets and queries over a connection: opening, the holders they count,
// parameters, and the readers of fetched fields.
#include "db/dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/databasevalue.h"
#include "tests/db/fakedatabase.h"
#include "vunstring_str.h"

namespace {

// A connected fake held by one outside holder, as a database value holds it.
FakeDatabase* heldConnection() {
    auto* db = new FakeDatabase("db");
    db->connected = 1;
    // This use belongs to the test, which must give it back with TDatabase::releaseUse() once its
    // queries are gone; that last release deletes the fake.
    db->addUse();
    db->columns = {"a", "b"};
    db->rows = {{"1", "x"}, {"2", "y"}};
    return db;
}

TEST(Dataset, OpeningTwiceRunsTheStatementOnce) {
    FakeDatabase* db = heldConnection();
    {
        TQuery query(db);
        query.set_sql(VunString("select a, b from t"));
        // The first open returns the handle from the connection and adds a use to it. A second
        // open returns 1 without sending anything or counting again.
        EXPECT_EQ(query.open(false), 7);
        EXPECT_EQ(db->uses, 2);
        EXPECT_EQ(query.open(false), 1);
        EXPECT_EQ(db->sent.size(), 1u);
        EXPECT_EQ(db->uses, 2);
        ASSERT_EQ(query.fieldCount, 2);
        EXPECT_EQ(str(query.field_by_name("b")->asString()), "x");
        // Field names are matched with their case, and an unknown name gives a null pointer.
        EXPECT_EQ(query.field_by_name("B"), nullptr);
        // Rows count from 0 and open() already stands on row 0, so this moves to the second row.
        query.get_at(1);
        EXPECT_EQ(str(query.field_by_name("b")->asString()), "y");
        query.get_at(2);  // one past the last row: nothing moves
        EXPECT_EQ(str(query.field_by_name("b")->asString()), "y");
        query.close();
        EXPECT_EQ(db->uses, 1);
        EXPECT_EQ(db->closed, 1);
        EXPECT_EQ(query.handle, 0);
    }
    // Closing gave back only the query's use; the test's own use keeps the connection alive until
    // the release below.
    EXPECT_EQ(FakeDatabase::live, 1);
    TDatabase::releaseUse(db, true);
    EXPECT_EQ(FakeDatabase::live, 0);
}

TEST(Dataset, AFailedOrEmptyOpenKeepsTheUseCount) {
    FakeDatabase* db = heldConnection();
    // Both 0 and -1 are passed back unchanged and leave the query unopened. Had a failed open kept
    // its use, the final release would not delete the connection.
    for (int answer : {0, -1}) {
        SCOPED_TRACE(answer);
        db->nextHandle = answer;
        TQuery query(db);
        query.set_sql(VunString("update t set a = 1"));
        EXPECT_EQ(query.open(false), answer);
        EXPECT_FALSE(query.opened);
        EXPECT_EQ(db->uses, 1);
    }
    db->connected = 0;
    // A good handle is ready again, so the 0 returned below can only come from the missing
    // connection.
    db->nextHandle = 7;
    {
        TQuery offline(db);
        EXPECT_EQ(offline.open(false), 0);
        EXPECT_FALSE(offline.exec_sql());
        // The two statements are those of the loop above, which were sent even though their opens
        // gave no handle.
        EXPECT_EQ(db->sent.size(), 2u) << "nothing reaches a connection that is not connected";
    }
    TDatabase::releaseUse(db, true);
    EXPECT_EQ(FakeDatabase::live, 0);
}

TEST(Dataset, WithoutAConnection) {
    TQuery query(static_cast<TDatabase*>(nullptr));
    EXPECT_EQ(query.open(false), 0);
    EXPECT_FALSE(query.exec_sql());
    EXPECT_EQ(str(query.last_error()), "Alias not found");
    EXPECT_EQ(query.records_count(), 0);
    // eof() is false even though there is nothing to read, so a reading loop must not rely on it
    // alone; the result of open() tells whether there are rows.
    EXPECT_FALSE(query.eof());
    EXPECT_FALSE(query.canCancel());
}

TEST(Dataset, FieldsGrowWithTheColumns) {
    FakeDatabase* db = heldConnection();
    db->columns.clear();
    // One empty row has to exist before the loop can append its values to rows[0].
    db->rows = {{}};
    for (int c = 0; c < 350; ++c) {
        db->columns.push_back("c" + std::to_string(c));
        db->rows[0].push_back(std::to_string(c));
    }
    {
        TDataset dataset(db);
        dataset.set_sql(VunString("select * from wide"));
        ASSERT_EQ(dataset.open(false), 7);
        EXPECT_EQ(dataset.fieldCount, 350);
        ASSERT_NE(dataset.field_by_name("c349"), nullptr);
        EXPECT_EQ(dataset.field_by_name("c349")->asInteger(), 349);
    }
    TDatabase::releaseUse(db, true);
    EXPECT_EQ(FakeDatabase::live, 0);
}

// The last database value going while a dataset still holds the connection
// only takes its name; the dataset's end then deletes it.
TEST(Dataset, TheLastHolderDeletesTheConnection) {
    auto* db = new FakeDatabase("db");
    db->connected = 1;
    db->columns = {"a"};
    db->rows = {{"1"}};
    // Unlike heldConnection(), the test takes no use of its own here, so the value and later the
    // open query are the only holders.
    auto* value = new DatabaseValue(db);
    value->addRef();
    auto* query = new TQuery(db);
    query->set_sql(VunString("select a from t"));
    ASSERT_EQ(query->open(false), 7);
    value->release();
    EXPECT_EQ(FakeDatabase::live, 1);
    EXPECT_EQ(str(db->name), "???");
    // The query was not closed first: its destructor gives back the use, and as that was the last
    // one the connection goes with it.
    delete query;
    EXPECT_EQ(FakeDatabase::live, 0);

    auto* alone = new FakeDatabase("alone");
    auto* only = new DatabaseValue(alone);
    only->addRef();
    // With no dataset open the value is the single holder, so its release deletes the connection
    // at once.
    EXPECT_EQ(alone->uses, 1);
    only->release();
    EXPECT_EQ(FakeDatabase::live, 0);
}

TEST(Query, ParametersAreReplacedByNameAndLimited) {
    FakeDatabase* db = heldConnection();
    {
        TQuery query(db);
        query.set_param("a", 1);
        query.set_param("a", 2);
        query.set_param("A", 3);
        // Setting "a" again replaces its value, while "A" is stored as a second parameter. Markers
        // are looked up without regard to case and the first match wins, so both $a and $A become
        // 2 below.
        EXPECT_EQ(query.paramCount, 2);
        query.set_sql(VunString("update t set x = $a, y = $A"));
        EXPECT_TRUE(query.exec_sql());
        EXPECT_EQ(db->last(), "update t set x = 2, y = 2");
        // The loop runs on paramCount rather than on k because two parameters are already stored;
        // k only makes the names distinct.
        for (int k = 0; query.paramCount < TQuery::kMaxParams; ++k)
            query.set_param(("p" + std::to_string(k)).c_str(), k);
        // The 200th name is not kept; the sanitizer's leak check sees that it
        // was released.
        query.set_param("one too many", 5);
        EXPECT_EQ(query.paramCount, TQuery::kMaxParams);
        query.set_sql(VunString("x $one"));
        EXPECT_TRUE(query.exec_sql());
        // No parameter is called "one", and a marker without a parameter is replaced by nothing,
        // leaving the blank after the x.
        EXPECT_EQ(db->last(), "x ");
    }
    TDatabase::releaseUse(db, true);
}

TEST(Query, TypedSettersMakeTheirMarkers) {
    FakeDatabase* db = heldConnection();
    {
        TQuery query(db);
        query.set_param("n");
        query.set_param("l", 5000000000L);
        query.set_param("r", 2.5);
        query.set_param("s", "it's");
        // The explicit length keeps the zero byte and the b after it, which a plain C string would
        // lose. The flag selects the binary marker ^b, where the zero byte is written as \0.
        query.set_param("b", VunString("a\0b", 3), true);
        query.set_date_param("d", "2007-01-05 03:04:09");
        query.set_int_param("i", "42");
        query.set_real_param("f", "0.25");
        query.set_str_param("t", 7);
        // Tdatetime is filled as day, month, year and then the time, so 5, 1, 2007 is the fifth of
        // January.
        query.set_str_param("u", Tdatetime{5, 1, 2007, 0, 0, 0});
        query.set_sql(VunString("$n $l $r $s $b $d $i $f $t $u"));
        EXPECT_TRUE(query.exec_sql());
        // After exec_sql() the query's own sql holds the typed markers. The setter decides the
        // type: the text "42" becomes ^i through set_int_param(), and the number 7 becomes ^s
        // through set_str_param(). Quotes inside a string are escaped.
        EXPECT_EQ(str(query.sql),
                  "^n ^l\"5000000000\" ^r\"2.500000\" ^s\"it\\'s\" ^b\"a\\0b\" "
                  "^d\"2007-01-05 03:04:09\" ^i\"42\" ^r\"0.250000\" ^s\"7\" "
                  "^s\"2007-01-05 00:00:00\"");
    }
    TDatabase::releaseUse(db, true);
}

TEST(Field, ReadersByType) {
    auto field = [](int type) {
        auto f = std::make_unique<TField>();
        f->type = type;
        return f;
    };
    auto text = field(kSqlString);
    text->text = "42abc";
    // Conversion reads the leading digits and ignores the rest of the text.
    EXPECT_EQ(text->asInteger(), 42);
    EXPECT_EQ(text->asInt64(), 42);
    EXPECT_EQ(str(text->asString()), "42abc");
    auto half = field(kSqlReal);
    half->realValue = 2.5;
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2. Rounding away from zero would give -3
    // for the second, and rounding to even would give 2 for the first.
    EXPECT_EQ(half->asInteger(), 3);
    half->realValue = -2.5;
    EXPECT_EQ(half->asInteger(), -2);
    EXPECT_EQ(half->asInt64(), -2);
    EXPECT_EQ(str(half->asString()), "-2.500000");
    auto big = field(kSqlInt64);
    big->longValue = 5000000000;
    EXPECT_EQ(big->asInt64(), 5000000000);
    // Only the low 32 bits survive: 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(big->asInteger(), static_cast<int>(5000000000 & 0xffffffff));
    EXPECT_EQ(str(big->asString()), "5000000000");
    EXPECT_DOUBLE_EQ(big->asReal(), 5e9);
    auto null = field(kSqlInt);
    // The null flag outranks whatever the field still stores, so the 9 and the date set below must
    // not show through.
    null->isNull = true;
    null->intValue = 9;
    null->date = Tdatetime{5, 1, 2007, 1, 2, 3};
    EXPECT_EQ(null->asInteger(), 0);
    EXPECT_EQ(null->asDateTime().year, 0);
    EXPECT_EQ(str(null->asString()), "null");
    auto unknown = field(kSqlUnknown);
    EXPECT_EQ(str(unknown->asString()), "field type unknown");
    auto date = field(kSqlDateTime);
    date->date = Tdatetime{5, 1, 2007, 3, 4, 9};
    EXPECT_EQ(str(date->asString()), "2007-01-05 03:04:09");
    // A type number with no reader yields 0 and an empty string, unlike kSqlUnknown, which has a
    // text of its own.
    auto beyond = field(8);
    beyond->intValue = 4;
    EXPECT_EQ(beyond->asInteger(), 0);
    EXPECT_EQ(str(beyond->asString()), "");
}

}  // namespace
