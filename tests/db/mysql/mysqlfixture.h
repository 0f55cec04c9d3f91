// Fixture of the MySQL back-end tests: a shell whose script errors are
// collected, and the private server named by VUN_SQL_HOST, VUN_SQL_PORT,
// VUN_SQL_USER, VUN_SQL_PASSWORD and VUN_SQL_DATABASE (set by
// tests/db/mariadb_server.py exec). Each test gets a fresh connection "db".
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "db/databasevalue.h"
#include "db/mysql/mysqldatabase.h"
#include "db/mysql/mysqlmodule.h"
#include "db/sqldriver.h"
#include "db/dataset.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/valuemakers.h"

struct SqlServer {
    std::string host, user, password, database;
    int port = 0;

    static const SqlServer& get() {
        static const SqlServer server = [] {
            SqlServer s;
            auto env = [](const char* name) {
                const char* v = std::getenv(name);
                return std::string(v != nullptr ? v : "");
            };
            s.host = env("VUN_SQL_HOST");
            s.user = env("VUN_SQL_USER");
            s.password = env("VUN_SQL_PASSWORD");
            s.database = env("VUN_SQL_DATABASE");
            s.port = std::atoi(env("VUN_SQL_PORT").c_str());
            return s;
        }();
        return server;
    }
};

class MySqlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (SqlServer::get().port == 0) GTEST_SKIP() << "no VUN_SQL_PORT: run through ctest";
        InitLogicalValues();
        mysqlClientInit();
        errors() = &errorText;
        shell = new VUNShell;
        I = shell->interpreter;
        I->makeCurrent();
        VunHooks& hooks = vunHooks();
        hooks.errorWriter = [](const void*, const char* format, va_list args) {
            char buffer[4096];
            vsnprintf(buffer, sizeof buffer, format, args);
            if (errors() != nullptr) *errors() += buffer;
            return 0;
        };
        hooks.outWrite = [](const char*, size_t) {};
        installShellClassHooks(hooks);
    }

    void TearDown() override {
        holders.clear();
        delete shell;
        errors() = nullptr;
    }

    // A new connection named `name` to the private server, held by a
    // database value of the fixture unless `hold` is false (the connection
    // then goes with its last dataset).
    TDatabase* connect(const char* name = "db", bool hold = true) {
        const SqlServer& s = SqlServer::get();
        if (!make_MySQLconnection(I, name, s.host.c_str(), s.database.c_str(), s.user.c_str(),
                                  s.password.c_str(), s.port))
            return nullptr;
        TDatabase* db = found_database(I, name);
        if (hold) holders.push_back(ValueRef(new DatabaseValue(db, kOrdinaryFlags)));
        return db;
    }

    // Runs `sql` on `db`; fails the test when the server refuses it.
    void exec(TDatabase* db, const std::string& sql) {
        ASSERT_TRUE(db->exec_query(VunString(sql.c_str()))) << sql << ": " << db->last_error().cs();
    }

    static std::string*& errors() {
        static std::string* text = nullptr;
        return text;
    }

    HooksGuard guard;
    std::vector<ValueRef> holders;
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;
    std::string errorText;
};
