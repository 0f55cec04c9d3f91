// Test world of the callables: an interpreter with its global table, a class
// table of real class objects installed through the hooks, a body runner
// standing in for the code list, and a check that a call left every
// interpreter stack at the count it found.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "tests/values/value_test_support.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

// The counts of the interpreter's stacks at one moment.
struct StackCounts {
    int values, locals, thisCount, calls, bases, frameBase, entryCount;
    bool operator==(const StackCounts&) const = default;
};

class CallableWorld : public testing::Test {
protected:
    void SetUp() override {
        world() = this;
        InitLogicalValues();
        VunHooks& h = vunHooks();
        h.switchOn = [](ShellSwitch) { return true; };
        h.classTable = [](void*) { return reinterpret_cast<void**>(world()->classes); };
        h.shellClassTable = [] { return reinterpret_cast<void**>(world()->classes); };
        h.className = [](const void* c) { return static_cast<const ClassValue*>(c)->name; };
        h.classByShortName = [](const char* name) -> void* {
            for (ClassValue* c : world()->classes) {
                if (c != nullptr && std::string(c->shortName) == name) return c;
            }
            return nullptr;
        };
        h.runSubCode = [](void* interp, int from, int, int) {
            return world()->body ? world()->body(static_cast<Interpreter*>(interp), from) : 1;
        };
        globals = new IndexedVunObjects(nullptr);
        interp = new Interpreter(nullptr, globals, nullptr, nullptr);
        Current_Interpreter = interp;
        for (auto [code, name, shortName] : kClasses)
            new ClassValue(name, shortName, code, classes);
    }

    void TearDown() override {
        for (ClassValue*& c : classes) {
            if (c != nullptr) c->release();
        }
        delete globals;
        Current_Interpreter = nullptr;
        delete interp;
        world() = nullptr;
    }

    StackCounts counts() const {
        return {interp->valueStack->count,     interp->localStack->count,
                interp->thisStack->count,      interp->callStack->count,
                interp->frameBases->count,     interp->localStack->frameBase,
                interp->localStack->entryCount};
    }

    static CallableWorld*& world() {
        static CallableWorld* w = nullptr;
        return w;
    }

    struct ClassRow {
        int code;
        const char* name;
        const char* shortName;
    };
    static constexpr ClassRow kClasses[] = {
        {0, "any", "any"},         {'i', "integer", "int"}, {'r', "real", "real"},
        {'s', "string", "string"}, {'R', "rarray", "ra"},   {'I', "iarray", "ia"},
        {'N', "basearray", "ba"},  {'w', "rword", "rw"},    {'l', "logical", "log"},
    };

    MessageSink sink;
    ClassValue* classes[kClassTableSize] = {};
    IndexedVunObjects* globals = nullptr;
    Interpreter* interp = nullptr;
    // The stand-in for the code list: runs the body starting at `from`;
    // non-zero for success. Unset: an empty body that succeeds.
    std::function<int(Interpreter*, int)> body;
};
