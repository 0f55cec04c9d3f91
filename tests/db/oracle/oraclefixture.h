// Fixture of the Oracle back-end tests: a shell whose script errors and
// output are collected, and the fake client library (VUN_FAKEOCI) as the
// Oracle client, answering from a scenario written by each test and
// logging every call.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/oracle/oracledatabase.h"
#include "db/sqldriver.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/valuemakers.h"

class OracleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        dir = tmp != nullptr ? tmp : "/tmp";
        scenarioPath = dir + "/oracle_scenario.txt";
        logPath = dir + "/oracle_calls.log";
        setenv("VUN_ORACLE_CLIENT", VUN_FAKEOCI, 1);
        setenv("VUN_FAKEOCI_SCENARIO", scenarioPath.c_str(), 1);
        setenv("VUN_FAKEOCI_LOG", logPath.c_str(), 1);
        scenario("");
        InitLogicalValues();
        errors() = &errorText;
        output() = &outputText;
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
        hooks.outWrite = [](const char* bytes, size_t n) {
            if (output() != nullptr) output()->append(bytes, n);
        };
        installShellClassHooks(hooks);
    }

    void TearDown() override {
        holders.clear();
        delete shell;
        errors() = nullptr;
        output() = nullptr;
    }

    // Writes the scenario, makes the fake read it, and empties the log.
    void scenario(const std::string& text) {
        std::ofstream(scenarioPath) << text;
        std::ofstream(logPath, std::ios::trunc);
        void* fake = dlopen(VUN_FAKEOCI, RTLD_NOW | RTLD_NOLOAD);
        if (fake == nullptr) fake = dlopen(VUN_FAKEOCI, RTLD_NOW);
        ASSERT_NE(fake, nullptr) << dlerror();
        auto reload = reinterpret_cast<void (*)()>(dlsym(fake, "fakeoci_reload"));
        live = reinterpret_cast<long (*)()>(dlsym(fake, "fakeoci_live_handles"));
        ASSERT_NE(reload, nullptr);
        reload();
        dlclose(fake);
    }

    // The calls logged since the last scenario.
    std::vector<std::string> calls() const {
        std::ifstream in(logPath);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    // The logged calls that begin with `prefix`.
    std::vector<std::string> calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : calls())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    std::string log() const {
        std::ifstream in(logPath);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // A connection named `name` through the fake, held by the fixture.
    TOracleSQLdatabase* connect(const char* name = "db", const char* password = "tiger") {
        if (!make_OracleSQLconnection(I, name, "orcl", "scott", password)) return nullptr;
        auto* db = static_cast<TOracleSQLdatabase*>(found_database(I, name));
        holders.push_back(ValueRef(new DatabaseValue(db, kOrdinaryFlags)));
        return db;
    }

    static std::string*& errors() {
        static std::string* text = nullptr;
        return text;
    }
    static std::string*& output() {
        static std::string* text = nullptr;
        return text;
    }

    HooksGuard guard;
    std::vector<ValueRef> holders;
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;
    std::string errorText;
    std::string outputText;
    std::string dir, scenarioPath, logPath;
    long (*live)() = nullptr;
};
