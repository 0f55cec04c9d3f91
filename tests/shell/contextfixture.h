// Fixture of the context and delete operation tests: a shell whose class
// table gives the type names and whose interpreter receives the messages of
// the value layer, the session output kept in the fixture's sink; a counted
// probe value; and the building and running of small code lists.
#pragma once

#include <gtest/gtest.h>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "tests/shell/interpreter_fixture.h"
#include "values/classvalues.h"

// A value that counts the live instances of its class, so that leaks and
// double releases show.
struct Probe : Value {
    static inline int live = 0;
    explicit Probe(VType type = VTMatrix) : Value(type, kOrdinaryFlags) { ++live; }
    ~Probe() override { --live; }
    Value* makeCopy() override { return new Probe(type()); }
};

class ContextFixture : public InterpreterFixture {
protected:
    void SetUp() override {
        InterpreterFixture::SetUp();
        routeHooks();
        Probe::live = 0;
    }
    void TearDown() override {
        I->releaseSubsts();
        InterpreterFixture::TearDown();
        EXPECT_EQ(Probe::live, 0) << "a value leaked or was released once too often";
    }

    // ---- building and running code ----
    int emit(VunInstr* instr) { return shell->code->append(instr); }
    // A push of `v`; the instruction holds one reference.
    int pushOperand(Value* v) {
        v->addRef();
        return emit(new VunInstr(BcPushOperand, v));
    }
    int op(OpCode code) { return emit(new VunInstr(code, kNoAddr)); }
    // Runs the code list from `from`; the run's result.
    int run(int from = 0) {
        int pcOut = 0;
        return I->runSubCode(from, -1, pcOut);
    }

private:
    // Type names come from the shell's class table, as the catalogue fills
    // it, and the free error writer reaches this interpreter; the session
    // output stays in the fixture's sink.
    void routeHooks() {
        shellClasses() = shell->classes;
        VunHooks& hooks = vunHooks();
        installClassHooks(hooks);
        hooks.classTable = [](void*) { return reinterpret_cast<void**>(shellClasses()); };
        hooks.shellClassTable = [] { return reinterpret_cast<void**>(shellClasses()); };
        makeCurrentKeepingOutput();
    }
    static ClassValue**& shellClasses() {
        static ClassValue** table = nullptr;
        return table;
    }
};
