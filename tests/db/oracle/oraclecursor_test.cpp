// The class "Cursor" through the fake client: scrollable fetches as
// collections, the position the server reports, fetch errors, refusal of
// other connections, and the release of everything a cursor holds.
#include <gtest/gtest.h>

#include <string>

#include "db/fakedatabase.h"
#include "db/oracle/oraclemodule.h"
#include "oraclefixture.h"
#include "shell/dbmodules.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

// Drives cursors over a scripted client: a scenario text gives the columns, rows and forced
// failures, and the tests check the rendered rows, the error text and the recorded library calls.
// SetUp registers the Oracle module first, because the class behind newCursor is looked up in the
// shell. A typical test connects, sets its scenario, wraps the raw database in a DatabaseValue and
// hands that to openCursor; fetch then brings one row per call. The caller has to let go of a
// fetched row, which shown, a ValueRef or dropTemporary does here.
class OracleCursorTest : public OracleFixture {
protected:
    void SetUp() override {
        OracleFixture::SetUp();
        InitOracleModule(shell);
        // The cast gives null both when the name is not registered and when it holds another kind
        // of object. newCursor uses the pointer unchecked, so a failed lookup has to be caught by
        // an assertion before it.
        cls = dynamic_cast<UserClassValue*>(shell->objects->existObject("oracle.Cursor", true));
    }

    // A new cursor instance (one reference held by the caller).
    ValueRef newCursor() { return ValueRef(cls->makeInstance(I, 0, 0)); }
    static OracleCursorInstance* cursorOf(const ValueRef& v) {
        // An unchecked cast, valid just for values that newCursor made.
        return static_cast<OracleCursorInstance*>(v.get());
    }
    // The display text of a fetch result; "NULL" for the null value,
    // "FAILED" for a failure.
    static std::string shown(Value* v) {
        // A null pointer means the fetch failed, while a value of type VTNull means there was no
        // row. The text is copied into the returned string before the holder lets the value go.
        if (v == nullptr) return "FAILED";
        ValueRef hold(v);
        if (v->type() == VTNull) return "NULL";
        return v->asString(nullptr, nullptr).cs();
    }

    UserClassValue* cls = nullptr;
};

// Cells are separated by tabs and \N stands for a null, so row 2 has no NAME and row 3 no PRICE.
const char* kGoods =
    "column ID 2 38\ncolumn NAME 1 0\ncolumn PRICE 2 10\n"
    "row 1\tapple\t1.5\nrow 2\t\\N\t2.25\nrow 3\tcherry\t\\N\n";

TEST_F(OracleCursorTest, ScrollsThroughTheRowsAsCollections) {
    ASSERT_NE(cls, nullptr);
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario(kGoods);
    ValueRef c = newCursor();
    ValueRef given(new DatabaseValue(db, kOrdinaryFlags));
    ASSERT_EQ(openCursor(cursorOf(c), VunString("select * from goods"), given.get(), I), c.get())
        << errorText;
    EXPECT_EQ(calls("OCIStmtExecute"), std::vector<std::string>{"OCIStmtExecute iters=0 mode=8"});
    // Names match by their beginning, so this count also covers OCIStmtFetch2.
    EXPECT_EQ(calls("OCIStmtFetch").size(), 0u);  // nothing fetched yet
    struct Row {
        unsigned short orientation;
        const char* expected;
        int position;
    };
    // The steps share one cursor, so each starts where the one before it stopped. A Next at row 3
    // finds nothing and leaves the position at 3, which is why the following Prior gives row 2 and
    // not row 3 again. The front mirrors this: Prior at row 1 stays there, and Next then gives row
    // 2.
    const Row rows[] = {
        {oci::kFetchFirst, "{ ID=1,NAME=apple,PRICE=1.500000 }", 1},
        {oci::kFetchLast, "{ ID=3,NAME=cherry,PRICE=null }", 3},
        {oci::kFetchNext, "NULL", 3},  // past the last row: no row, no failure
        {oci::kFetchPrior, "{ ID=2,NAME=null,PRICE=2.250000 }", 2},
        {oci::kFetchPrior, "{ ID=1,NAME=apple,PRICE=1.500000 }", 1},
        {oci::kFetchPrior, "NULL", 1},
        {oci::kFetchNext, "{ ID=2,NAME=null,PRICE=2.250000 }", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.orientation);
        EXPECT_EQ(shown(cursorOf(c)->fetch(r.orientation)), r.expected);
        EXPECT_EQ(cursorOf(c)->currentPosition(), r.position);
    }
    EXPECT_EQ(errorText, "");
    const std::vector<std::string> fetches = calls("OCIStmtFetch2");
    // Seven steps make seven calls, so the two steps that found no row went to the server as well.
    ASSERT_EQ(fetches.size(), 7u);
    // Entries 0 and 3 belong to the kFetchFirst step and the first kFetchPrior step.
    EXPECT_EQ(fetches[0], "OCIStmtFetch2 rows=1 orientation=4 offset=0");
    EXPECT_EQ(fetches[3], "OCIStmtFetch2 rows=1 orientation=16 offset=0");
}

TEST_F(OracleCursorTest, ReadsLargeObjectsAndDatesIntoItems) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario("column DOC 113 0\ncolumn D 12 0\nrow \\R7000:k\t2024-05-06 07:08:09\n");
    ValueRef c = newCursor();
    ValueRef given(new DatabaseValue(db, kOrdinaryFlags));
    ASSERT_NE(openCursor(cursorOf(c), VunString("select doc, d from t"), given.get(), I), nullptr);
    Value* row = cursorOf(c)->fetch(oci::kFetchNext);
    ASSERT_NE(row, nullptr);
    ValueRef hold(row);
    EXPECT_EQ(row->size(0, -1), 2);
    // The cell expands to 7000 characters, read as one piece of 5000 and one of 2000.
    EXPECT_EQ(calls("OCILobRead").size(), 2u);
}

TEST_F(OracleCursorTest, FailsAFetchWithTheServerText) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // The added line makes the second OCIStmtFetch2 answer -1, so the first fetch still delivers a
    // row.
    scenario(std::string(kGoods) +
             "fail OCIStmtFetch2 2 -1\nerror 1002 ORA-01002: fetch out of sequence\n");
    ValueRef c = newCursor();
    ValueRef given(new DatabaseValue(db, kOrdinaryFlags));
    ASSERT_NE(openCursor(cursorOf(c), VunString("select * from goods"), given.get(), I), nullptr);
    EXPECT_NE(shown(cursorOf(c)->fetch(oci::kFetchNext)), "FAILED");
    EXPECT_EQ(shown(cursorOf(c)->fetch(oci::kFetchNext)), "FAILED");
    EXPECT_EQ(errorText, "ORA-01002: fetch out of sequence\nerror in fetch\n");
}

TEST_F(OracleCursorTest, RefusesAConnectionThatIsNotOracle) {
    ASSERT_NE(cls, nullptr);
    // Given as the second argument.
    ValueRef otherValue(new DatabaseValue(new FakeDatabase("x"), kOrdinaryFlags));
    ValueRef first = newCursor();
    EXPECT_EQ(openCursor(cursorOf(first), VunString("select 1 from dual"), otherValue.get(), I),
              nullptr);
    EXPECT_EQ(errorText, "No current Oracle connectio\n");
    // Cleared so that the second half cannot pass on the message left by the first.
    errorText.clear();
    // Current. The class "database" comes with the catalogue.
    shell->objects->addDefObjects(nullptr, nullptr);
    auto* other = new FakeDatabase("m");
    auto* variable = new GlobalVariableValue("m", nullptr);
    shell->objects->Insert(variable);
    variable->setValue(new DatabaseValue(other, kOrdinaryFlags), I);
    auto* dbClass = static_cast<ClassValue*>(const_cast<void*>(classAt(I, VTDatabase)));
    ASSERT_NE(dbClass, nullptr);
    dbClass->setCurrent(variable, I);
    ValueRef c = newCursor();
    // With no connection argument the cursor falls back to the current database, here the fake one
    // set through the variable.
    EXPECT_EQ(openCursor(cursorOf(c), VunString("select 1 from dual"), nullptr, I), nullptr);
    EXPECT_EQ(errorText, "No current Oracle connectio\n");
}

TEST_F(OracleCursorTest, RefusesAFailedOpenAndGivesTheSlotBack) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    ValueRef given(new DatabaseValue(db, kOrdinaryFlags));
    scenario(std::string(kGoods) + "fail OCIStmtExecute 1 -1\nerror 942 ORA-00942: no table\n");
    ValueRef c = newCursor();
    EXPECT_EQ(openCursor(cursorOf(c), VunString("select * from nosuch"), given.get(), I), nullptr);
    EXPECT_EQ(errorText, "ORA-00942: no table\n");
    // Slot 1, the first one handed out, is empty again after the failed open. A fetch on such a
    // cursor reports a failure instead of touching a statement.
    EXPECT_EQ(db->cache(1), nullptr);
    EXPECT_EQ(shown(cursorOf(c)->fetch(oci::kFetchNext)), "FAILED");
}

// A cursor's statement, binds, buffers and slot go with the cursor, not
// with the connection: two thousand cursors in turn fit the 999 slots.
TEST_F(OracleCursorTest, FreesItsStatementAndSlotWithTheCursor) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario("column DOC 112 0\ncolumn N 2 38\nrow x\t1\n");
    // Taken with the connection already open, so its own handles are part of the baseline.
    const long before = live();
    ValueRef given(new DatabaseValue(db, kOrdinaryFlags));
    // The cursor dies at the end of each round. If it kept its slot, the 999 slots would be used
    // up in round 1000. The marker in the statement adds a bind to what has to be freed.
    for (int k = 0; k < 2000; ++k) {
        ValueRef c = newCursor();
        ASSERT_EQ(openCursor(cursorOf(c), VunString("select doc, n from t where n = ^i\"1\""),
                             given.get(), I),
                  c.get())
            << k << ": " << errorText;
        Value* row = cursorOf(c)->fetch(oci::kFetchNext);
        ASSERT_NE(row, nullptr);
        dropTemporary(row);
    }
    EXPECT_EQ(live(), before);
    EXPECT_EQ(db->cache(1), nullptr);
}

// A cursor keeps its connection alive after the variable that held it
// went.
TEST_F(OracleCursorTest, KeepsItsConnection) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario(kGoods);
    ValueRef c = newCursor();
    {
        ValueRef given(new DatabaseValue(db, kOrdinaryFlags));
        ASSERT_NE(openCursor(cursorOf(c), VunString("select * from goods"), given.get(), I),
                  nullptr);
    }
    // The inner block has already dropped the value given to the cursor; this drops the fixture's
    // references too. From here the cursor alone keeps the connection, and the fetch below needs
    // it.
    holders.clear();
    EXPECT_EQ(shown(cursorOf(c)->fetch(oci::kFetchLast)), "{ ID=3,NAME=cherry,PRICE=null }");
}

}  // namespace
