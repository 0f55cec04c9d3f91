// Replay of a recorded exchange with a server (log-in, a change of
// database, a select of every column type) by a python3 stub on 127.0.0.1,
// cut at each packet and inside it, with lengths and type bytes changed:
// each run gives an error or values, never a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "db/mysql/mysqldatabase.h"
#include "db/dataset.h"
#include "mysqlfixture.h"

namespace {

// Reads what the client makes of one replayed exchange: every field of
// every row, by every reader.
int readAll(TMySQLdatabase& db) {
    if (!db.connect("127.0.0.1", "vuntest", "user", "password")) return 0;
    const int h =
        db.open_query(VunString("select * from replay_types order by id"), nullptr, false);
    if (h <= 0) return 1;
    int cells = 0;
    const int rows = db.records_count(h);
    for (int r = 0; r <= rows; ++r) {
        db.get_at(h, r);
        for (int c = 0; c < db.fields_count(h); ++c) {
            std::unique_ptr<TField> f(db.get_field(h, c, nullptr));
            if (f == nullptr) continue;
            (void)db.field_name(h, c);
            (void)db.field_size(h, c);
            (void)f->asString();
            (void)f->asInt64();
            (void)f->asReal();
            ++cells;
        }
    }
    db.close_query(h);
    return 2 + cells;
}

TEST(MySqlReplayTest, MutatedExchangesGiveAnErrorOrAValue) {
    InitLogicalValues();
    mysqlClientInit();
    HooksGuard guard;
    vunHooks().errorWriter = [](const void*, const char*, va_list) { return 0; };
    const std::string command =
        std::string(VUN_PYTHON) + " " + VUN_MYSQL_STUB + " serve " + VUN_MYSQL_EXCHANGE;
    FILE* stub = popen(command.c_str(), "r");
    ASSERT_NE(stub, nullptr);
    int port = 0;
    int count = 0;
    ASSERT_EQ(std::fscanf(stub, "PORT %d COUNT %d", &port, &count), 2);
    ASSERT_GT(count, 100);
    int connected = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        TMySQLdatabase db("replay", port, 5);
        if (readAll(db) > 0) ++connected;
    }
    EXPECT_EQ(pclose(stub), 0);
    // Most mutations lie after the log-in, so most runs get that far.
    EXPECT_GT(connected, count / 2);
}

}  // namespace
