// A shell with the registered catalogue, its messages and output caught,
// and a fake connection as its current database: the fixture of the tests
// of the SQL script values.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "db/databasevalue.h"
#include "shell/catalogue.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "tests/db/fakedatabase.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

// Builds a fresh shell for each test and calls builtin handlers directly, with the message and
// output hooks redirected into strings. connect gives the shell a current database, record stores
// a "$" reference for the next statement, and call runs a handler. Results come back as plain
// pointers but are held until TearDown, which drops them and the leftover records before the shell
// and then expects no fake connection to be alive.
class SqlShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        errors().clear();
        shell = std::make_unique<VUNShell>();
        I = shell->interpreter;
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        registerCatalogue(*shell, nullptr, nullptr, catalogueHandler);
        I->makeCurrent();
        hooks.errorWriter = [](const void*, const char* format, va_list args) {
            // vsnprintf cuts a message to the buffer, so at most 1023 characters of it arrive in
            // errors.
            char buffer[1024];
            std::vsnprintf(buffer, sizeof buffer, format, args);
            errors() += buffer;
            return 0;
        };
        hooks.outWrite = [](const char* bytes, size_t n) { output().append(bytes, n); };
        output().clear();
    }
    void TearDown() override {
        held_.clear();
        I->releaseSubsts();
        shell.reset();
        EXPECT_EQ(FakeDatabase::live, 0) << "a connection outlived its holders";
    }

    // A connected fake in the variable "db", the current database.
    FakeDatabase* connect() {
        auto* db = new FakeDatabase("db");
        db->connected = 1;
        add_database_to_list(I, db);
        auto* variable = new GlobalVariableValue("db", new DatabaseValue(db));
        shell->objects->Insert(variable);
        auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, VTDatabase)));
        EXPECT_NE(cls, nullptr);
        if (cls != nullptr) {
            EXPECT_TRUE(cls->setCurrent(variable, I));
        }
        return db;
    }
    // A "$" record of the reference at `start` of `length`, holding `v`.
    void record(int start, int length, bool inQuotes, Value* v) {
        // The record holds its own reference; releaseSubsts in TearDown covers records that no
        // statement consumed.
        v->addRef();
        I->substs[I->nSubsts++] = SubstInfo{start, length, inQuotes, v};
    }
    Value* call(BuiltinHandler handler, std::initializer_list<Value*> arguments) {
        std::vector<Value*> raw(arguments);
        for (Value* v : raw) v->addRef();
        Value* result = handler(static_cast<int>(raw.size()), raw.data(), I);
        // The result gets its reference before the arguments lose theirs, since a handler may
        // return an argument itself, as fDatabase does with a database value.
        if (result != nullptr) result->addRef();
        for (Value* v : raw) v->release();
        held_.push_back(ValueRef::adopt(result));
        return result;
    }

    static std::string& errors() {
        // One static text serves all tests, hence the clearing in SetUp.
        static std::string text;
        return text;
    }
    static std::string& output() {
        static std::string text;
        return text;
    }

    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
    Interpreter* I = nullptr;

private:
    std::vector<ValueRef> held_;
};
