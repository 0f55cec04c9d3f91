// The MySQL back-end against the private server: connecting, statements,
// result slots, the reading of every column type, literals that hold quote
// characters, backslashes and NUL bytes in both quoting modes, and the
// client's refusals (local files, silent servers).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "db/mysql/mysqldatabase.h"
#include "db/dataset.h"
#include "mysqlfixture.h"

namespace {

using MySqlDatabaseTest = MySqlFixture;

// The connection must show up in the interpreter's count as well as be returned, since scripts
// reach it through that list.
TEST_F(MySqlDatabaseTest, ConnectsAndListsTheConnection) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr) << errorText;
    EXPECT_EQ(db->connected, 1);
    EXPECT_EQ(I->nDatabases, 1);
    EXPECT_STREQ(db->driver_name().cs(), "MySQL");
}

// Only the start of the message is compared, because what follows names the user and the host and
// depends on the server in use.
TEST_F(MySqlDatabaseTest, RefusesAWrongPasswordWithTheServerText) {
    const SqlServer& s = SqlServer::get();
    EXPECT_FALSE(make_MySQLconnection(I, "bad", s.host.c_str(), s.database.c_str(), s.user.c_str(),
                                      (s.password + "x").c_str(), s.port));
    EXPECT_EQ(errorText.rfind("MySQL connection error: Access denied for user", 0), 0u)
        << errorText;
    // A refused connection must leave no entry behind, neither in the count nor under its name.
    EXPECT_EQ(I->nDatabases, 0);
    EXPECT_EQ(found_database(I, "bad"), nullptr);
}

// Here the refusal shows only in the return value; unlike with a wrong password, errorText must
// stay empty.
TEST_F(MySqlDatabaseTest, RefusesAnUnknownDatabaseWithoutAMessage) {
    const SqlServer& s = SqlServer::get();
    EXPECT_FALSE(make_MySQLconnection(I, "bad", s.host.c_str(), "nosuchdb", s.user.c_str(),
                                      s.password.c_str(), s.port));
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(I->nDatabases, 0);
}

// Both connections stay alive, held by the fixture. The older one gives up its name, so a lookup
// of "db" can find only the newer.
TEST_F(MySqlDatabaseTest, ASecondConnectionUnderOneNameRenamesTheFirst) {
    TDatabase* first = connect();
    ASSERT_NE(first, nullptr);
    TDatabase* second = connect();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->name.cs(), "???");
    EXPECT_EQ(found_database(I, "db"), second);
}

// A connection name is kept whole, however long.
TEST_F(MySqlDatabaseTest, KeepsLongConnectionNamesWhole) {
    const std::string name(60, 'n');
    TDatabase* db = connect(name.c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(found_database(I, name.c_str()), db);
}

TEST_F(MySqlDatabaseTest, MovesThroughRowsInAnyOrder) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "drop table if exists rows_t");
    exec(db, "create table rows_t (n int)");
    // seq_1_to_50 is a virtual table of MariaDB's sequence engine. It gives the values 1 to 50, so
    // after ordering, row index r holds r + 1.
    exec(db, "insert into rows_t select seq from seq_1_to_50");
    const int h = db->open_query(VunString("select n from rows_t order by n"), nullptr, false);
    ASSERT_GT(h, 0) << db->last_error().cs();
    EXPECT_EQ(db->records_count(h), 50);
    EXPECT_EQ(db->fields_count(h), 1);
    // get_field returns a new object that the caller owns and that reflects the current row, so
    // the cell is read anew after each move. -1 cannot be mistaken for a value of the table.
    auto cell = [&] {
        std::unique_ptr<TField> f(db->get_field(h, 0, nullptr));
        return f->isNull ? -1 : f->asInteger();
    };
    EXPECT_EQ(cell(), 1);
    // The order mixes long jumps both ways, both ends (0 and 49) and a run of neighbours (10, 11,
    // 12), so a cursor that can only step forward would fail.
    const int rows[] = {30, 4, 49, 0, 10, 11, 12, 49, 2};
    for (int row : rows) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(db->get_at(h, row));
        EXPECT_EQ(cell(), row + 1);
    }
    db->last(h);
    EXPECT_EQ(cell(), 50);
    // Reading past the last row fails and sets the end mark; first() then has to lead back from
    // there to a readable row.
    EXPECT_FALSE(db->fetch_query(h));
    EXPECT_TRUE(db->eof(h));
    db->first(h);
    EXPECT_EQ(cell(), 1);
    // The rows have indexes 0 to 49, so 50 is the first one outside.
    db->get_at(h, 50);
    EXPECT_TRUE(db->eof(h));
    db->close_query(h);
    // A closed slot can still be asked for its count and answers 0.
    EXPECT_EQ(db->records_count(h), 0);
}

// open_query tells three outcomes apart: a slot above 0 for a result set, -1 for a statement that
// ran without one, and 0 for an error, whose text last_error() then holds.
TEST_F(MySqlDatabaseTest, AStatementWithoutRowsOpensAsMinusOne) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "drop table if exists upd_t");
    exec(db, "create table upd_t (n int)");
    EXPECT_EQ(db->open_query(VunString("update upd_t set n = 1"), nullptr, false), -1);
    EXPECT_EQ(db->open_query(VunString("select nosuch from upd_t"), nullptr, false), 0);
    EXPECT_NE(std::string(db->last_error().cs()).find("nosuch"), std::string::npos);
}

// The rows of a statement run without a result set (explain, show) are read
// and dropped, so the next statement runs.
TEST_F(MySqlDatabaseTest, ExecOfAStatementWithRowsLeavesTheConnectionUsable) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "explain select 1");
    exec(db, "show tables");
    const int h = db->open_query(VunString("select 7"), nullptr, false);
    ASSERT_GT(h, 0) << db->last_error().cs();
    std::unique_ptr<TField> f(db->get_field(h, 0, nullptr));
    EXPECT_EQ(f->asInteger(), 7);
}

// The expectations are matched to the columns by name, so their order in the table below does not
// matter.
struct TypeRow {
    const char* column;
    int code;
    const char* text;  // asString of the field; null for a null field
};

// Every column type: its field type code and the value read.
TEST_F(MySqlDatabaseTest, ReadsEveryColumnType) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "drop table if exists types_t");
    exec(db,
         "create table types_t (ti tinyint, si smallint, mi mediumint, i int, "
         "iu int unsigned, bi bigint, bu bigint unsigned, dc decimal(10,2), f float, "
         "d double, bt bit(3), y year, dt date, tm time, dtm datetime, ts timestamp null, "
         "vc varchar(20), ch char(5), tx text, bl blob, en enum('a','b'), st set('x','y'), "
         "js json, n int)");
    // The doubled backslash reaches the server as \0, which it reads as a NUL byte, so the blob
    // holds three bytes. This needs a session in which backslashes are escapes.
    exec(db,
         "insert into types_t values (-5, 300, 70000, -2000000000, 4000000000, 5000000000, "
         "9000000000000000000, 12.34, 1.5, 2.25, b'101', 1999, '2007-01-05', '25:04:09', "
         "'2007-01-05 03:04:09', '2020-02-29 12:00:00', 'text', 'ch', 'long', 'a\\0b', 'b', "
         "'x,y', '[1]', null)");
    // b'101' is 5, hence the one byte \x05 for the bit column. The date column has an empty text
    // here, and its value is checked through asDateTime() further down.
    const TypeRow rows[] = {
        {"ti", 2, "-5"},
        {"si", 2, "300"},
        {"mi", 2, "70000"},
        {"i", 2, "-2000000000"},
        {"iu", 3, "4000000000"},
        {"bi", 3, "5000000000"},
        {"bu", 3, "9000000000000000000"},
        {"dc", 6, "12.340000"},
        {"f", 6, "1.500000"},
        {"d", 6, "2.250000"},
        {"bt", 1, "\x05"},
        {"y", 2, "1999"},
        {"dt", 5, ""},
        {"tm", 1, "25:04:09"},
        {"dtm", 4, "2007-01-05 03:04:09"},
        {"ts", 4, "2020-02-29 12:00:00"},
        {"vc", 1, "text"},
        {"ch", 1, "ch"},
        {"tx", 7, "long"},
        {"en", 1, "b"},
        {"st", 1, "x,y"},
        {"js", 7, "[1]"},
        {"n", 2, nullptr},
    };
    const int h = db->open_query(VunString("select * from types_t"), nullptr, false);
    ASSERT_GT(h, 0) << db->last_error().cs();
    for (int c = 0; c < db->fields_count(h); ++c) {
        std::unique_ptr<TField> f(db->get_field(h, c, nullptr));
        for (const TypeRow& row : rows) {
            // A column without an entry is passed over without a failure. That holds for bl, which
            // is checked by its length below.
            if (std::string(row.column) != f->name.cs()) continue;
            SCOPED_TRACE(row.column);
            EXPECT_EQ(db->field_type(h, c), row.code);
            if (row.text == nullptr) {
                EXPECT_TRUE(f->isNull);
            } else {
                EXPECT_FALSE(f->isNull);
                // The text is built with its length, so bytes behind a NUL would be compared too.
                EXPECT_EQ(std::string(f->asString().cs(), f->asString().length()), row.text);
            }
        }
    }
    // Field indexes count from 0 in the order of the create statement: dt is 12 and bl is 19.
    std::unique_ptr<TField> date(db->get_field(h, 12, nullptr));
    EXPECT_EQ(date->asDateTime().year, 2007);
    EXPECT_EQ(date->asDateTime().hour, 0);
    std::unique_ptr<TField> blob(db->get_field(h, 19, nullptr));
    // The bytes are a, NUL and b; a reading that stopped at the NUL would give 1.
    EXPECT_EQ(blob->asString().length(), 3);
    // A select of null alone has a column of its own type.
    const int n = db->open_query(VunString("select null"), nullptr, false);
    ASSERT_GT(n, 0);
    std::unique_ptr<TField> none(db->get_field(n, 0, nullptr));
    EXPECT_TRUE(none->isNull);
    EXPECT_EQ(none->type, 1);
}

// Quote characters, backslashes, NUL bytes and an attempt to widen the
// condition travel as data, whether or not the server reads backslashes
// as escapes.
TEST_F(MySqlDatabaseTest, LiteralsRoundTripInBothQuotingModes) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    // The text with the NUL needs its length given, or it would end after the a.
    const std::string texts[] = {"'",   "\"",      "\\",  std::string("a\0b", 3), "x' or '1'='1",
                                 "\\'", "^s\"x\"", "$pp0"};
    // The mode belongs to the session, so it is set on the same connection that then quotes the
    // values. The table is made anew for each mode and the ids start at 1 again.
    for (const char* mode : {"set sql_mode=''", "set sql_mode='NO_BACKSLASH_ESCAPES'"}) {
        SCOPED_TRACE(mode);
        exec(db, mode);
        exec(db, "drop table if exists lit_t");
        // A binary column compares byte by byte, so no collation can make two different texts
        // match.
        exec(db, "create table lit_t (id int, v varbinary(40))");
        int id = 0;
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            const VunString value(text.data(), int(text.size()));
            TQuery insert(db);
            insert.set_sql(VunString("insert into lit_t values ($id, $v)"));
            insert.set_param("id", ++id);
            insert.set_param("v", value, true);
            ASSERT_TRUE(insert.exec_sql()) << insert.last_error().cs();
            TQuery select(db);
            // Each text is in the table once, so one row must match. If "x' or '1'='1" left its
            // literal, the condition would hold for all five rows inserted by then.
            select.set_sql(VunString("select id, v from lit_t where v = $v"));
            select.set_param("v", value, false);
            ASSERT_GT(select.open(false), 0) << select.last_error().cs();
            EXPECT_EQ(select.records_count(), 1);
            TField* v = select.field_by_name("v");
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(std::string(v->text.cs(), v->text.length()), text);
        }
    }
}

// A server cannot make the client send a local file.
TEST_F(MySqlDatabaseTest, SendsNoLocalFileTheServerAsksFor) {
    TDatabase* db = connect();
    ASSERT_NE(db, nullptr);
    exec(db, "drop table if exists infile_t");
    exec(db, "create table infile_t (line text)");
    // The refusal alone is not enough, so the count below also checks that no line of the file
    // reached the table.
    EXPECT_FALSE(
        db->exec_query(VunString("load data local infile '/etc/hostname' into table infile_t")));
    const int h = db->open_query(VunString("select count(*) from infile_t"), nullptr, false);
    ASSERT_GT(h, 0) << db->last_error().cs();
    std::unique_ptr<TField> count(db->get_field(h, 0, nullptr));
    EXPECT_EQ(count->asInteger(), 0);
}

// A listener that accepts and never answers: the connect gives up after
// misc.tcp_transfer_timeout seconds instead of waiting for ever.
TEST_F(MySqlDatabaseTest, ASilentServerTimesOut) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The address is zeroed, so the port is 0 and the system picks a free one. getsockname then
    // tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes the TCP handshake for a listening socket without any accept(). The
    // client therefore connects at once and then waits for a greeting that does not come.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    TMySQLdatabase silent("silent", port, 2);
    // The steady clock cannot be set back or forward, so a change of the system time does not
    // falsify the measured wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(silent.connect("127.0.0.1", "vuntest", "u", "p"));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The time is taken before the socket is closed, and closing comes before the last checks so
    // that the listener is released whatever they find.
    close(listener);
    EXPECT_EQ(errorText.rfind("MySQL connection error: ", 0), 0u) << errorText;
    // Far below the read time-out of 600 s and any default.
    EXPECT_LT(waited, std::chrono::seconds(30));
}

}  // namespace
