// Speed of reading SQL results: a million rows of five columns fetched by
// ExecSql and turned into a table, a script loop over the records of a
// query table, and one integer field of an SQL table value read into an
// integer array over a million rows. The server is the private one of the SQL tests: the one the
// VUN_SQL_* variables name, or one this program starts (and stops) through
// tests/db/mariadb_server.py. Without mariadbd every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/shellhooks.h"
#include "db/databasevalue.h"
#include "db/dbtablefieldvalue.h"
#include "db/dbtablevalue.h"
#include "db/execsql.h"
#include "db/mysql/mysqldatabase.h"
#include "db/mysql/mysqlmodule.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "shell/catalogue.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

struct Server {
    std::string host, user, password, database, state;
    int port = 0;
    bool ok = false;
    std::string why;
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// The server the VUN_SQL_* variables name, else a private one started here.
Server startServer() {
    Server s;
    if (!env("VUN_SQL_PORT").empty()) {
        s = {env("VUN_SQL_HOST"),
             env("VUN_SQL_USER"),
             env("VUN_SQL_PASSWORD"),
             env("VUN_SQL_DATABASE"),
             "",
             std::atoi(env("VUN_SQL_PORT").c_str()),
             true,
             ""};
        return s;
    }
    char folder[] = "/tmp/vunbenchsql.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        s.why = "no temporary folder";
        return s;
    }
    s.state = folder;
    const std::string script = std::string(VUN_SOURCE_DIR) + "/tests/db/mariadb_server.py";
    const std::string start = "python3 " + script + " start " + s.state + " >/dev/null";
    if (std::system(start.c_str()) != 0) {
        s.why = "the private server did not start";
        return s;
    }
    const std::string show = "python3 " + script + " exec " + s.state +
                             " -- sh -c 'echo $VUN_SQL_HOST $VUN_SQL_PORT $VUN_SQL_USER "
                             "$VUN_SQL_PASSWORD $VUN_SQL_DATABASE'";
    FILE* p = popen(show.c_str(), "r");
    char host[256] = "", user[256] = "", password[256] = "", database[256] = "";
    int port = 0;
    const int got = p != nullptr ? std::fscanf(p, "%255s %d %255s %255s %255s", host, &port, user,
                                               password, database)
                                 : 0;
    const int status = p != nullptr ? pclose(p) : -1;
    if (got != 5 || status != 0) {
        s.why = "mariadb-server not installed: run scripts/deps.sh";
        return s;
    }
    s = {host, user, password, database, s.state, port, true, ""};
    return s;
}

void stopServer();

Server& server() {
    static Server s = [] {
        Server started = startServer();
        if (!started.state.empty()) std::atexit(stopServer);
        return started;
    }();
    return s;
}

void stopServer() {
    const Server& s = server();
    const std::string script = std::string(VUN_SOURCE_DIR) + "/tests/db/mariadb_server.py";
    std::system(("python3 " + script + " stop " + s.state + " >/dev/null").c_str());
}

// A shell with one connection; the database value of it.
struct Session {
    VUNShell shell;
    Interpreter* I = nullptr;
    ValueRef db;

    bool open() {
        I = shell.interpreter;
        I->makeCurrent();
        const Server& s = server();
        if (!make_MySQLconnection(I, "benchdb", s.host.c_str(), s.database.c_str(), s.user.c_str(),
                                  s.password.c_str(), s.port))
            return false;
        db = ValueRef(new DatabaseValue(found_database(I, "benchdb"), kOrdinaryFlags));
        return true;
    }
    // Makes the connection the current database, as the SQL table values
    // use it: a variable "benchdb" holding the database value.
    bool makeCurrent() {
        if (classAt(I, VTDatabase) == nullptr)
            registerCatalogue(shell, nullptr, nullptr, catalogueHandler);
        auto* variable = new GlobalVariableValue("benchdb", db.get());
        shell.objects->Insert(variable);
        auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, VTDatabase)));
        return cls != nullptr && cls->setCurrent(variable, I);
    }
    // ExecSql(text, no, db); the result with one reference (null: none).
    ValueRef exec(const char* text) {
        ValueRef sql(new StringValue(VunString(text)));
        Value* args[] = {sql.get(), sharedLogical(false), db.get()};
        return ValueRef(fExecSQL(3, args, I));
    }
};

bool prepare(benchmark::State& state, Session& session, int rows) {
    if (!server().ok) {
        state.SkipWithError(server().why.c_str());
        return false;
    }
    if (!session.open()) {
        state.SkipWithError("no connection to the private server");
        return false;
    }
    char fill[512];
    std::snprintf(fill, sizeof fill, "drop table if exists bench_%d", rows);
    session.exec(fill);
    std::snprintf(fill, sizeof fill,
                  "create table bench_%d (i int, b bigint, r double, s varchar(40), "
                  "d datetime)",
                  rows);
    session.exec(fill);
    std::snprintf(fill, sizeof fill,
                  "insert into bench_%d select seq, seq * 4294967296, seq / 7, "
                  "concat('row ', seq), '2020-01-01' + interval seq second "
                  "from seq_1_to_%d",
                  rows, rows);
    session.exec(fill);
    return true;
}

// ExecSql of a select of 1,000,000 rows x 5 columns, then asTableValue.
void BM_FetchToTable(benchmark::State& state) {
    InitLogicalValues();
    installShellBenchHooks();
    mysqlClientInit();
    constexpr int kRows = 1000000;
    Session session;
    if (!prepare(state, session, kRows)) return;
    for (auto _ : state) {
        ValueRef q = session.exec("select i, b, r, s, d from bench_1000000");
        ValueRef table(q ? q->asTableValue(session.I) : nullptr);
        if (!table || table->size(0, -1) != kRows) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}
BENCHMARK(BM_FetchToTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// A loop over the 100,000 records of a query table, reading one field of
// each (the loop protocol moving one row query table).
void BM_QueryTableLoop(benchmark::State& state) {
    InitLogicalValues();
    installShellBenchHooks();
    mysqlClientInit();
    constexpr int kRows = 100000;
    Session session;
    if (!prepare(state, session, kRows)) return;
    ValueRef q = session.exec("select i, b, r, s, d from bench_100000");
    if (!q) {
        state.SkipWithError("no query table");
        return;
    }
    ValueRef column(new StringValue(VunString("i")));
    for (auto _ : state) {
        long sum = 0;
        for (Value* row = q->getFirstItem(session.I); row != nullptr;
             row = q->getNextItem(session.I)) {
            ValueRef cell = ValueRef::adopt(row->At(column.get(), session.I));
            row->release();
            if (cell) sum += 1;
        }
        q->upLevel();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}
BENCHMARK(BM_QueryTableLoop)->Unit(benchmark::kMillisecond);

// The integer field i of an SQL table value over 1,000,000 rows read into
// an integer array: one select of that field, rows read by position, the
// array allocated at the record count. A new SQL table value each time, so
// that every iteration runs its select.
void BM_FieldToIarray(benchmark::State& state) {
    InitLogicalValues();
    installShellBenchHooks();
    mysqlClientInit();
    constexpr int kRows = 1000000;
    Session session;
    if (!prepare(state, session, kRows)) return;
    if (!session.makeCurrent()) {
        state.SkipWithError("the connection cannot be made current");
        return;
    }
    for (auto _ : state) {
        ValueRef table(
            new DBTableValue(new TSearchResult(VunString("bench_1000000"), VunString("i"))));
        ValueRef field(
            new DBTableFieldValue(static_cast<DBTableValue*>(table.get()), VunString("i")));
        ValueRef array(field->asIarrayValue(session.I));
        if (!array || array->size(0, -1) != kRows) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRows));
}
BENCHMARK(BM_FieldToIarray)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
