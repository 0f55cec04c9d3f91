// The Oracle back-end through the fake client: log-in, column types, the
// fetch into the cache, navigation, binds, transactions, large objects,
// limits, and the recovery from every failing or damaged answer.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/oracle/oraclemodule.h"
#include "oraclefixture.h"
#include "shell/dbmodules.h"
#include "values/intvalues.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

using OracleTest = OracleFixture;

// A scenario of `columns` ("name type precision" each) and `rows` (cells
// joined by tabs).
std::string table(const std::vector<std::string>& columns, const std::vector<std::string>& rows,
                  const std::string& more = "") {
    // One line per column, then one per row, then `more` unchanged, so `more` has to bring its own
    // line ends. For example, column "a 2 38" with row "1" gives "column a 2 38" and "row 1" on
    // two lines.
    std::string text;
    for (const std::string& c : columns) text += "column " + c + "\n";
    for (const std::string& r : rows) text += "row " + r + "\n";
    return text + more;
}

std::string fieldText(TDatabase* db, int slot, int column) {
    // With a null third argument get_field returns a new field that the caller owns. It reads the
    // current row of the slot, so the position has to be set first. The text is copied into the
    // result before the field is deleted.
    std::unique_ptr<TField> f(db->get_field(slot, column, nullptr));
    return f->isNull ? "null" : f->asString().cs();
}

TEST_F(OracleTest, LogsInWithTheAttributesAndListsTheConnection) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr) << errorText;
    EXPECT_EQ(db->connected, 1);
    EXPECT_STREQ(db->driver_name().cs(), "ORACLE");
    EXPECT_EQ(I->nDatabases, 1);
    const std::vector<std::string> expected = {
        "OCIServerAttach server=orcl mode=0",
        "OCIAttrSet htype=9 attr=22 value=scott",
        "OCIAttrSet htype=9 attr=23 value=tiger",
        "OCISessionBegin cred=1 mode=0",
    };
    // Keeps the four kinds of line in the order they were logged. The comparison therefore checks
    // that the server is attached and both attributes are set before the session begins, while
    // other calls in between do not matter.
    std::vector<std::string> seen;
    for (const std::string& line : calls())
        if (line.rfind("OCIServerAttach", 0) == 0 || line.rfind("OCISessionBegin", 0) == 0 ||
            line.find("attr=22") != std::string::npos || line.find("attr=23") != std::string::npos)
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
}

// The password reaches the library only as the password attribute and no
// message of ours holds it, also when the log-in fails.
TEST_F(OracleTest, ThePasswordGoesOnlyIntoItsAttribute) {
    // The first OCISessionBegin answers -1, after the password attribute has already been set.
    // That way the failure path is searched for the password as well.
    scenario("fail OCISessionBegin 1 -1\nerror 1017 ORA-01017: invalid username/password\n");
    EXPECT_EQ(connect("db", "s3cr3tpw"), nullptr);
    EXPECT_EQ(errorText, "ORA-01017: invalid username/password\n");
    EXPECT_EQ(I->nDatabases, 0);
    int holding = 0;
    for (const std::string& line : calls())
        if (line.find("s3cr3tpw") != std::string::npos) {
            ++holding;
            EXPECT_EQ(line, "OCIAttrSet htype=9 attr=23 value=s3cr3tpw");
        }
    // Counting the hits matters: with no hit at all the loop would pass without having compared
    // anything.
    EXPECT_EQ(holding, 1);
    EXPECT_EQ(outputText.find("s3cr3tpw"), std::string::npos);
}

TEST_F(OracleTest, MapsColumnTypes) {
    struct Row {
        const char* column;
        const char* cell;
        int type;
        const char* text;
    };
    // Type 2 appears twice on purpose: with precision 38 it becomes kSqlInt, with precision 10
    // kSqlReal, so the precision decides between whole and real numbers.
    const Row rows[] = {
        {"n 2 38", "42", kSqlInt, "42"},
        {"p 2 10", "3.25", kSqlReal, "3.25"},
        {"v 1 0", "hello", kSqlString, "hello"},
        {"c 96 0", "x", kSqlString, "x"},
        {"i 3 0", "-7", kSqlInt, "-7"},
        {"f 22 0", "0.5", kSqlReal, "0.5"},
        {"d 12 0", "2024-02-29 13:14:15", kSqlDateTime, "2024-02-29 13:14:15"},
        {"r 23 0", "raw", kOracleRaw, "raw"},
        {"b 113 0", "blob", kSqlBlob, "blob"},
        {"l 112 0", "clob", kOracleClob, "clob"},
    };
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.column);
        scenario(table({r.column}, {r.cell}));
        const int slot = db->open_query(VunString("select x from t"), nullptr, false);
        ASSERT_GT(slot, 0) << errorText;
        EXPECT_EQ(db->field_type(slot, 0), r.type);
        std::unique_ptr<TField> f(db->get_field(slot, 0, nullptr));
        EXPECT_FALSE(f->isNull);
        const std::string text = r.type == kSqlDateTime ? dt_to_str(f->date).cs()
                                 : r.type == kSqlReal   ? std::to_string(f->realValue)
                                                        : f->asString().cs();
        // Reals are compared as numbers, because std::to_string writes six decimals: 3.25 becomes
        // "3.250000" and would not match the text in the table.
        if (r.type == kSqlReal)
            EXPECT_DOUBLE_EQ(f->realValue, std::stod(r.text));
        else
            EXPECT_EQ(text, r.text);
        db->close_query(slot);
    }
}

TEST_F(OracleTest, RefusesAnUnknownColumnType) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario(table({"a 2 38", "odd 108 0"}, {"1\tx"}));
    // Slots in use are numbered from 1, so 0 can report the failure. The refused column comes
    // second, which means the open has to be undone after a good column was met.
    EXPECT_EQ(db->open_query(VunString("select * from t"), nullptr, false), 0);
    EXPECT_EQ(errorText, "unknown field 'odd' type");
    // The slot went back: the next open takes slot 1 again.
    scenario(table({"a 2 38"}, {"1"}));
    EXPECT_EQ(db->open_query(VunString("select a from t"), nullptr, false), 1);
}

TEST_F(OracleTest, AResultWithoutRowsIsAtItsEndAtOnce) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario(table({"name 1 0", "n 2 38"}, {}));
    const int slot = db->open_query(VunString("select name, n from t"), nullptr, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(db->records_count(slot), 0);
    EXPECT_EQ(db->fields_count(slot), 2);
    EXPECT_TRUE(db->eof(slot));
    // Even without a row, get_field returns a field that carries the column's name and type. It is
    // marked null and its text is empty, so callers can describe the columns of an empty result.
    std::unique_ptr<TField> text(db->get_field(slot, 0, nullptr));
    EXPECT_TRUE(text->isNull);
    EXPECT_EQ(text->type, kSqlString);
    EXPECT_STREQ(text->name.cs(), "name");
    EXPECT_STREQ(text->text.cs(), "");
    std::unique_ptr<TField> number(db->get_field(slot, 1, nullptr));
    EXPECT_TRUE(number->isNull);
    EXPECT_EQ(number->type, kSqlInt);
}

TEST_F(OracleTest, MovesThroughTheCachedRows) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    scenario(table({"n 2 38", "s 1 0"}, {"1\tone", "2\t\\N", "3\tthree"}));
    const int slot = db->open_query(VunString("select n, s from t"), nullptr, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(db->records_count(slot), 3);
    EXPECT_EQ(fieldText(db, slot, 0), "1");
    // fetch_query moves from 0 up to 5, then refuses.
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(db->fetch_query(slot)) << k;
    // Five moves from position 0 reach position 5, two more than the row count of 3. The sixth
    // move is refused and the slot counts as being at its end.
    EXPECT_FALSE(db->fetch_query(slot));
    EXPECT_TRUE(db->eof(slot));
    db->first(slot);
    EXPECT_FALSE(db->eof(slot));
    // get_at counts rows from 0, so 1 selects the second row, whose text is null.
    EXPECT_TRUE(db->get_at(slot, 1));
    EXPECT_EQ(fieldText(db, slot, 1), "null");
    EXPECT_TRUE(db->get_at(slot, 9));  // beyond the rows: the position stays
    EXPECT_EQ(fieldText(db, slot, 0), "2");
    db->last(slot);
    EXPECT_EQ(fieldText(db, slot, 1), "three");
    // A field given is refilled; its type stays.
    TField given;
    given.type = kSqlString;
    // A field passed in is filled and returned itself, with nothing allocated. It lives on the
    // stack here, so the result must not go into a unique_ptr.
    EXPECT_EQ(db->get_field(slot, 0, &given), &given);
    EXPECT_EQ(given.intValue, 3);
    EXPECT_EQ(given.type, kSqlString);
    db->close_query(slot);
    // The number of a closed slot may still be asked about: it has no rows, is at its end and
    // refuses to move.
    EXPECT_EQ(db->records_count(slot), 0);
    EXPECT_TRUE(db->eof(slot));
    EXPECT_FALSE(db->fetch_query(slot));
}

TEST_F(OracleTest, BindsMarkersOutsideLiterals) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    struct Row {
        const char* sql;
        const char* prepared;
        std::vector<std::string> binds;
    };
    // Markers become :p0, :p1 and so on from left to right, and the marker's letter picks the form
    // of the bytes. Strings carry a final zero, so x'y takes 4 bytes, while ^b data has none and
    // a\0b takes 3. Whole numbers are stored low byte first: 12 is 0C 00 00 00, and 4294967296,
    // which is 2 to the 32nd, sets just the fifth byte. In the date, 2024 is 0x07E8, stored as E8
    // 07 and followed by month, day, hour, minute and second.
    const Row rows[] = {
        {"select * from t where a = ^s\"x'y\" and b = ^i\"12\"",
         "text=select * from t where a = :p0 and b = :p1",
         {"name=p0 type=5 size=4 ind=0 bytes=x'y\\x00",
          "name=p1 type=3 size=4 ind=0 bytes=\\x0C\\x00\\x00\\x00"}},
        // A marker between single quotes is plain text; an escaped quote
        // opens nothing.
        {"select '^i\"1\"' from t where a = ^r\"0.5\"",
         "text=select '^i\"1\"' from t where a = :p0",
         {"name=p0 type=4 size=8 ind=0 bytes=\\x00\\x00\\x00\\x00\\x00\\x00\\xE0?"}},
        {"select \\' from t where a = ^i\"1\"",
         "text=select \\x5C' from t where a = :p0",
         {"name=p0 type=3 size=4 ind=0 bytes=\\x01\\x00\\x00\\x00"}},
        // Null and 64-bit markers are bound too.
        {"update t set a = ^n, b = ^l\"4294967296\"",
         "text=update t set a = :p0, b = :p1",
         {"name=p0 type=5 size=1 ind=-1 bytes=\\x00",
          "name=p1 type=3 size=8 ind=0 bytes=\\x00\\x00\\x00\\x00\\x01\\x00\\x00\\x00"}},
        {"insert into t values (^b\"a\\0b\", ^d\"2024-01-02 03:04:05\")",
         "text=insert into t values (:p0, :p1)",
         {"name=p0 type=23 size=3 ind=0 bytes=a\\x00b",
          "name=p1 type=156 size=7 ind=0 bytes=\\xE8\\x07\\x01\\x02\\x03\\x04\\x05"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql);
        // Setting a scenario also empties the call log, so the counts below cover this statement
        // alone.
        scenario("");
        EXPECT_TRUE(db->exec_query(VunString(r.sql))) << db->last_error().cs();
        const std::vector<std::string> prepared = calls("OCIStmtPrepare");
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(prepared[0], std::string("OCIStmtPrepare language=1 mode=0 ") + r.prepared);
        // The call name is cut off, so the table needs to hold just the arguments. Comparing whole
        // vectors checks the number and order of the binds too.
        std::vector<std::string> binds;
        for (const std::string& line : calls("OCIBindByName "))
            binds.push_back(line.substr(std::string("OCIBindByName ").size()));
        EXPECT_EQ(binds, r.binds);
    }
}

TEST_F(OracleTest, RefusesMoreThanTwoHundredMarkers) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // Tests both sides of the limit: 200 markers run and make 200 binds. With 201 the statement is
    // refused before the first bind, so no partly bound statement is left.
    for (int count : {200, 201}) {
        SCOPED_TRACE(count);
        errorText.clear();
        std::string sql = "insert into t values (";
        for (int k = 0; k < count; ++k) sql += (k > 0 ? ", " : "") + std::string("^i\"1\"");
        sql += ")";
        scenario("");
        const bool ran = db->exec_query(VunString(sql.c_str()));
        EXPECT_EQ(ran, count == 200);
        EXPECT_EQ(errorText, count == 200 ? "" : "too many parameters (at most 200)\n");
        EXPECT_EQ(calls("OCIBindByName").size(), count == 200 ? 200u : 0u);
    }
}

TEST_F(OracleTest, RefusesMoreThanThreeHundredColumns) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    for (int count : {300, 301}) {
        SCOPED_TRACE(count);
        errorText.clear();
        std::vector<std::string> columns;
        std::string row;
        // Each cell holds the index of its column. Reading "299" from field 299 shows that the
        // last permitted column is stored and not shifted.
        for (int k = 0; k < count; ++k) {
            columns.push_back("c" + std::to_string(k) + " 2 38");
            row += (k > 0 ? "\t" : "") + std::to_string(k);
        }
        scenario(table(columns, {row}));
        const int slot = db->open_query(VunString("select * from wide"), nullptr, false);
        if (count == 300) {
            ASSERT_GT(slot, 0);
            EXPECT_EQ(db->fields_count(slot), 300);
            EXPECT_EQ(fieldText(db, slot, 299), "299");
            db->close_query(slot);
        } else {
            EXPECT_EQ(slot, 0);
            EXPECT_EQ(errorText, "too many columns (at most 300)\n");
        }
    }
}

TEST_F(OracleTest, CommitsEachStatementOnlyInAutoCommitMode) {
    TOracleSQLdatabase* db = connect("db");
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->isAutoCommitMode());
    scenario("");
    EXPECT_TRUE(db->exec_query(VunString("update t set a = 1")));
    EXPECT_EQ(calls("OCITransCommit").size(), 1u);
    db->setAutoCommitMode(false);
    // The log starts afresh here, so the zero below covers both updates, and the single commit
    // after it comes from the explicit call.
    scenario("");
    EXPECT_TRUE(db->exec_query(VunString("update t set a = 2")));
    EXPECT_TRUE(db->exec_query(VunString("update t set a = 3")));
    EXPECT_EQ(calls("OCITransCommit").size(), 0u);
    EXPECT_TRUE(db->commit_transaction());
    EXPECT_EQ(calls("OCITransCommit").size(), 1u);
    EXPECT_TRUE(db->start_transaction());
    EXPECT_EQ(calls("OCITransStart"), std::vector<std::string>{"OCITransStart timeout=60 flags=1"});
    // Destruction rolls the open work back, before the session ends.
    scenario("");
    // Letting go of the holders destroys the connection, so `db` must not be used after this line.
    // The log was emptied just before, which is why the rollback can be expected as its very first
    // entry.
    holders.clear();
    const std::vector<std::string> ends = calls("OCITrans");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], "OCITransRollback flags=0");
    const std::vector<std::string> all = calls();
    EXPECT_EQ(all.front(), "OCITransRollback flags=0");
    EXPECT_EQ(calls("OCISessionEnd").size(), 1u);
}

TEST_F(OracleTest, ReportsTransactionAndStatementErrors) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // A failing statement leaves its text in last_error, without a line end. A failing commit,
    // tested below, writes its text to the error output with a line end.
    scenario("fail OCIStmtExecute 1 -1\nerror 942 ORA-00942: table or view does not exist\n");
    EXPECT_FALSE(db->exec_query(VunString("delete from nosuch")));
    EXPECT_STREQ(db->last_error().cs(), "ORA-00942: table or view does not exist");
    EXPECT_EQ(errorText, "");  // left to the caller
    // A new connection is in auto-commit mode, yet a failed statement must not be followed by a
    // commit.
    EXPECT_EQ(calls("OCITransCommit").size(), 0u);
    // The star makes all calls of that name fail, not just one chosen by its number.
    scenario("fail OCITransCommit * -1\nerror 2091 ORA-02091: transaction rolled back\n");
    EXPECT_FALSE(db->commit_transaction());
    EXPECT_EQ(errorText, "ORA-02091: transaction rolled back\n");
}

TEST_F(OracleTest, ReadsALargeObjectInPiecesOfFiveThousand) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // 12000 characters are read as 5000, 5000 and 2000. The second row holds a null object and the
    // third an empty one; they cause no reads, and the checks at the end keep the two apart.
    scenario(table({"doc 112 0", "id 2 38"}, {"\\R12000:q\t1", "\\N\t2", "\t3"}));
    const int slot = db->open_query(VunString("select doc, id from docs"), nullptr, false);
    ASSERT_GT(slot, 0) << errorText;
    // The reads are in the log before any row is asked for, so the object was brought into the
    // cache by open_query.
    std::vector<std::string> pieces;
    for (const std::string& line : calls("OCILobRead"))
        pieces.push_back(line.substr(line.rfind("piece=")));
    EXPECT_EQ(pieces, (std::vector<std::string>{"piece=5000", "piece=5000", "piece=2000"}));
    EXPECT_EQ(fieldText(db, slot, 0), std::string(12000, 'q'));
    db->get_at(slot, 1);
    EXPECT_EQ(fieldText(db, slot, 0), "null");
    db->get_at(slot, 2);
    EXPECT_EQ(fieldText(db, slot, 0), "");
}

TEST_F(OracleTest, RefusesADamagedLargeObjectRead) {
    struct Row {
        const char* more;
        const char* error;
    };
    // Status -1 gives a message with the server's code and text, while the other statuses give the
    // general message. The second case fails at the second read, after one piece has already
    // arrived, and the last one fails before any read.
    const Row rows[] = {
        {"fail OCILobRead * 99\n", "Unexpected ERROR: OCILobRead() LOB.\n"},  // endless need-data
        {"fail OCILobRead 2 -1\nerror 22275 ORA-22275: invalid LOB locator\n",
         "ERROR CODE = 22275. ORA-22275: invalid LOB locator\n"},
        {"fail OCILobRead 1 -2\n", "Unexpected ERROR: OCILobRead() LOB.\n"},
        {"fail OCILobGetLength 1 -1\nerror 1 ORA-1\n", "ERROR CODE = 1. ORA-1\n"},
    };
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.more);
        errorText.clear();
        scenario(table({"doc 113 0"}, {"\\R12000:q"}, r.more));
        // Large objects are read while the query is opened, so a damaged read makes the open
        // itself fail with 0.
        EXPECT_EQ(db->open_query(VunString("select doc from docs"), nullptr, false), 0);
        EXPECT_EQ(errorText, r.error);
    }
}

// A length claimed beyond what the object holds gives what the reads
// brought, never bytes that were not read.
TEST_F(OracleTest, TakesOnlyTheBytesALargeObjectReadBrought) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // The object claims 90000 bytes but holds 12000. The field has to end where the data ended.
    scenario(table({"doc 112 0"}, {"\\R12000:q"}, "loblength 90000\n"));
    const int slot = db->open_query(VunString("select doc from docs"), nullptr, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(fieldText(db, slot, 0), std::string(12000, 'q'));
}

// Texts longer than LongLength arrive cut, with one warning per query; a
// LongLength above a cache buffer keeps such a text whole.
TEST_F(OracleTest, CutsLongTextsToLongLengthWithOneWarning) {
    vunHooks().switchOn = [](ShellSwitch) { return true; };
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // Two of the three texts are too long, by 1 and by 5 bytes. Both are cut to 7000, but the
    // expected output holds a single warning.
    scenario(table({"t 1 0"}, {"\\R7001:a", "\\R7005:b", "short"}));
    int slot = db->open_query(VunString("select t from t"), nullptr, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(fieldText(db, slot, 0), std::string(7000, 'a'));
    db->fetch_query(slot);
    EXPECT_EQ(fieldText(db, slot, 0), std::string(7000, 'b'));
    EXPECT_EQ(outputText, " Warning> column 't' cut to 7000 bytes (oracle.LongLength)\n");
    // The buffer has one byte more than the limit of 7000.
    EXPECT_EQ(calls("OCIDefineByPos"),
              std::vector<std::string>{"OCIDefineByPos pos=1 type=5 size=7001"});

    // The setting does not exist until the module is initialised, so the first half ran with the
    // built-in limit. The second half shows that a query on the open connection picks up the new
    // value.
    ASSERT_TRUE(shell->objects->existObject("oracle.LongLength", true) == nullptr);
    InitOracleModule(shell);
    VunObjectValue* setting = shell->objects->existObject("oracle.LongLength", true);
    ASSERT_NE(setting, nullptr);
    setting->setValue(new IntValue(20000), I);
    outputText.clear();
    scenario(table({"t 1 0"}, {"\\R20000:z", "\\R14095:y"}));
    slot = db->open_query(VunString("select t from t"), nullptr, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(fieldText(db, slot, 0), std::string(20000, 'z'));
    db->fetch_query(slot);
    EXPECT_EQ(fieldText(db, slot, 0), std::string(14095, 'y'));
    EXPECT_EQ(outputText, "");
    EXPECT_EQ(db->cache(slot)->ownBlockCount(), 1);
}

// The receive buffer follows LongLength within the 16-bit lengths the
// library returns.
TEST_F(OracleTest, KeepsLongLengthWithinTheLibrarysLengths) {
    InitOracleModule(shell);
    VunObjectValue* setting = shell->objects->existObject("oracle.LongLength", true);
    ASSERT_NE(setting, nullptr);
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    struct Row {
        int longLength;
        const char* define;
    };
    // The buffer size is the limit plus one, kept between 2 and 65535. So 100 gives 101, both -5
    // and 0 give 2, and 100000 gives 65535, the largest 16-bit number.
    const Row rows[] = {{-5, "size=2"}, {0, "size=2"}, {100, "size=101"}, {100000, "size=65535"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.longLength);
        setting->setValue(new IntValue(r.longLength), I);
        scenario(table({"t 1 0"}, {"abc"}));
        const int slot = db->open_query(VunString("select t from t"), nullptr, false);
        ASSERT_GT(slot, 0);
        const std::vector<std::string> defines = calls("OCIDefineByPos");
        ASSERT_EQ(defines.size(), 1u);
        EXPECT_EQ(defines[0], std::string("OCIDefineByPos pos=1 type=5 ") + r.define);
        db->close_query(slot);
    }
}

// Returned lengths beyond the receive buffer are not believed.
TEST_F(OracleTest, ClampsReturnedLengthsToTheBuffer) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // The scenario reports 65000 returned bytes, far more than the receive buffer holds.
    scenario(table({"t 1 0", "r 23 0"}, {"abc\tdef"}, "rlen 65000\n"));
    const int slot = db->open_query(VunString("select t, r from t"), nullptr, false);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(fieldText(db, slot, 0), "abc");
    // fieldText stops at the first zero byte and cannot show how long a value is. The raw field is
    // therefore asked for its length, which is cut to 7000, the limit without a setting.
    std::unique_ptr<TField> raw(db->get_field(slot, 1, nullptr));
    EXPECT_EQ(raw->text.length(), 7000);
}

TEST_F(OracleTest, ASecondConnectionUnderOneNameRenamesTheFirstAndFiftyIsTheLimit) {
    TOracleSQLdatabase* first = connect("db");
    TOracleSQLdatabase* second = connect("db");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->name.cs(), "???");
    EXPECT_EQ(found_database(I, "db"), second);
    // Starts at 2 because two connections exist already; the renamed one still takes a place. 48
    // more make 50.
    for (int k = 2; k < Interpreter::kMaxDatabases; ++k)
        ASSERT_NE(connect(("c" + std::to_string(k)).c_str()), nullptr) << k;
    EXPECT_EQ(I->nDatabases, 50);
    // The 51st connection is refused, and the count checked next shows that the attempt left
    // nothing behind.
    EXPECT_FALSE(make_OracleSQLconnection(I, "one_more", "orcl", "scott", "tiger"));
    EXPECT_EQ(I->nDatabases, 50);
}

TEST_F(OracleTest, CancelsAFetchInProgressOrBreaksTheServerCall) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->canCancel());
    scenario("");
    // No fetch is running at this point, so the cancel goes to the server as one OCIBreak.
    db->doCancel();
    EXPECT_EQ(calls("OCIBreak").size(), 1u);
}

TEST_F(OracleTest, QuotesNamesWithDoubleQuotes) {
    TOracleSQLdatabase* db = connect();
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(sqlName(db, VunString("plain")).cs(), "plain");
    // A name with a space or quote is put in double quotes and a quote inside it is doubled, so
    // a"b c becomes "a""b c". Without a database the name gets backticks instead.
    EXPECT_STREQ(sqlName(db, VunString("a\"b c")).cs(), "\"a\"\"b c\"");
    EXPECT_STREQ(sqlName(nullptr, VunString("a b")).cs(), "`a b`");
}

// Every call failing in turn, and answering with each odd status, ends in
// an error or a result, never a crash or a leak.
TEST_F(OracleTest, SurvivesEveryCallFailing) {
    // 21 calls, 4 positions and 5 statuses make 420 runs. The later positions let a call succeed
    // first and fail afterwards, when more has been allocated.
    const char* callNames[] = {"OCIHandleAlloc",   "OCIServerAttach",    "OCIAttrSet",
                               "OCISessionBegin",  "OCIStmtPrepare",     "OCIBindByName",
                               "OCIStmtExecute",   "OCIParamGet",        "OCIAttrGet",
                               "OCIDefineByPos",   "OCIDescriptorAlloc", "OCIStmtFetch",
                               "OCILobGetLength",  "OCILobRead",         "OCITransCommit",
                               "OCITransRollback", "OCISessionEnd",      "OCIServerDetach",
                               "OCIErrorGet",      "OCIHandleFree",      "OCIDescriptorFree"};
    const int statuses[] = {-1, -2, 1, 99, 100};
    const std::string data = table({"n 2 38", "t 1 0", "d 12 0", "l 112 0"},
                                   {"1\tone\t2024-01-01 00:00:00\t\\R6000:l", "2\t\\N\t\\N\t\\N"});
    scenario("");
    connect("probe");  // the environment and error handle stay
    holders.clear();
    // Measured after one connection has come and gone, so that handles which outlive a connection
    // are not taken for a leak in the first run.
    const long baseline = live();
    for (const char* call : callNames) {
        for (int nth = 1; nth <= 4; ++nth) {
            for (int status : statuses) {
                SCOPED_TRACE(std::string(call) + " " + std::to_string(nth) + " " +
                             std::to_string(status));
                // The failure is in force from the log-in on, so connect may return null. The rest
                // of the round is then skipped, but the clean-up checks still run.
                scenario(data + "fail " + call + " " + std::to_string(nth) + " " +
                         std::to_string(status) + "\n");
                if (TOracleSQLdatabase* db = connect("db")) {
                    // Even positions run with auto-commit on and odd ones with it off, so
                    // statements meet the failures both with and without a commit of their own.
                    db->setAutoCommitMode(nth % 2 == 0);
                    db->exec_query(VunString("update t set a = ^s\"x\" where b = ^i\"1\""));
                    const int slot = db->open_query(VunString("select * from t"), nullptr, false);
                    if (slot > 0) {
                        for (int c = 0; c < db->fields_count(slot); ++c) fieldText(db, slot, c);
                        db->close_query(slot);
                    }
                }
                // The holders keep the connection alive, so they have to go before the databases
                // and handles are counted. The chosen failure still applies during this release.
                holders.clear();
                EXPECT_EQ(I->nDatabases, 0);
                // Every handle went back.
                EXPECT_EQ(live(), baseline);
            }
        }
    }
}

// Answers damaged every way a scenario can be: the good one cut at every
// length and with bytes changed (column counts, types, precisions, cells,
// large-object lengths and statuses all vary). Each ends in a result or an
// error, never a crash or a leak.
TEST_F(OracleTest, ReplaysCutAndChangedAnswers) {
    // Besides the rows, this answer makes the third fetch return status 1 and reports returned
    // lengths of 10, so cuts and changes hit those lines too.
    const std::string good =
        "column N 2 38\ncolumn T 1 0\ncolumn R 2 10\ncolumn D 12 0\ncolumn L 112 0\n"
        "column B 23 0\nrow 7\tseven\t7.5\t2024-01-02 03:04:05\t\\R9000:l\traw\n"
        "row \\N\t\\N\t\\N\t\\N\t\\N\t\\N\nfail OCIStmtFetch 3 1\nrlen 10\n";
    // Runs one whole session on an answer without checking its values, as a damaged answer may
    // give either rows or an error. The holders and the error text are cleared at the end, so
    // rounds do not affect each other.
    auto run = [&](const std::string& answer) {
        scenario(answer);
        if (TOracleSQLdatabase* db = connect("db")) {
            const int slot =
                db->open_query(VunString("select * from t where a = ^s\"x\""), nullptr, false);
            if (slot > 0) {
                for (int row = 0; row < db->records_count(slot); ++row) {
                    db->get_at(slot, row);
                    for (int c = 0; c < db->fields_count(slot); ++c) fieldText(db, slot, c);
                }
                db->close_query(slot);
            }
            db->exec_query(VunString("delete from t"));
        }
        holders.clear();
        errorText.clear();
    };
    // Goes from the empty answer up to and including the complete one.
    for (size_t length = 0; length <= good.size(); ++length) run(good.substr(0, length));
    // The fixed seed makes the generator give the same numbers in each run, so a failing round can
    // be repeated.
    std::mt19937 gen(20261218);
    // Digits, tabs, line ends, the backslash and the letters N and R all have a meaning in a
    // scenario, so the changes often alter its structure and not just the text of a cell.
    const std::string alphabet = "0123456789 \t\n\\NR:-.abc";
    for (int round = 0; round < 300; ++round) {
        std::string changed = good;
        // Up to three bytes change: a position may be drawn twice, or be given the character it
        // already had.
        for (int k = 0; k < 3; ++k)
            changed[gen() % changed.size()] = alphabet[gen() % alphabet.size()];
        run(changed);
    }
    EXPECT_EQ(I->nDatabases, 0);
}

}  // namespace
