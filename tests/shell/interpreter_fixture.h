// Fixture of the interpreter tests: a shell with its interpreter, the
// session output captured through the hooks, system variables registered
// the way the catalogue registers them, and instructions with a source
// position in the shell's code list.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

class InterpreterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        output() = &out;
        vunHooks().outWrite = [](const char* bytes, size_t n) { output()->append(bytes, n); };
        vunHooks().outFlush = [] { ++flushes(); };
        flushes() = 0;
        shell = new VUNShell;
        I = shell->interpreter;
    }
    void TearDown() override {
        delete shell;
        output() = nullptr;
    }

    // Makes the interpreter the running one, so that the free error writer
    // and the value layer's messages reach it, while the session output
    // stays in this fixture's sink.
    void makeCurrentKeepingOutput() {
        VunHooks& hooks = vunHooks();
        const auto write = hooks.outWrite;
        const auto flush = hooks.outFlush;
        I->makeCurrent();
        hooks.outWrite = write;
        hooks.outFlush = flush;
    }

    // Registers the system variable `path` (its folders made as needed)
    // holding `v`, as the catalogue does: the variable takes one reference
    // on the value itself.
    Value* setting(const char* path, Value* v) {
        VunString last;
        VunObjects* table = nullptr;
        EXPECT_TRUE(shell->objects->create_folders(path, last, table, true));
        table->Insert(new GlobalVariableValue(last, v));
        return v;
    }
    // The text held by the string variable `path`.
    std::string settingText(const char* path) {
        VunObjectValue* variable = shell->objects->existObject(path, true);
        if (variable == nullptr) return "<absent>";
        Value* v = variable->getValue(I);
        if (v == nullptr || v->type() != VTString) return "<not a string>";
        return static_cast<StringValue*>(v)->text().cs();
    }

    // A new instruction of the source `sourceName` at 0-based `line` (no
    // source when `sourceName` is null), appended to the code list; its
    // index.
    int addInstr(const char* sourceName, int line, int tryAddr = kNoAddr) {
        auto* instr = new VunInstr(OcAdd, 0);
        if (sourceName != nullptr) {
            Source* source = Source::copyOf("a = 1\n", VunString(sourceName));
            shell->sources->Insert(source);
            instr->source = source;
        }
        instr->line = line;
        instr->tryAddr = tryAddr;
        return shell->code->append(instr);
    }
    // Makes instruction `index` the current one.
    void runAt(int index) {
        I->pc = index;
        I->cursor = &shell->code->items[index];
    }

    static std::string*& output() {
        static std::string* sink = nullptr;
        return sink;
    }
    static int& flushes() {
        static int n = 0;
        return n;
    }

    HooksGuard guard_;
    std::string out;
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;
};
