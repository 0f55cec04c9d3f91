// Fixture of the start-up and run-buffer tests: a shell made with the
// default constructor, its interpreter running with the shell's run-buffer
// routine and script runner, the reserved words and a few classes the
// compiler needs, the session output captured, and built-in functions
// through which a script reports what it saw: the working directory, the
// interrupt flag, a nested buffer, a failure, a quit with a code.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/vunsignal.h"
#include "language/declcompile.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/rwords.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

class ShellRunFixture : public ::testing::Test {
protected:
    // What the reporting built-ins saw, in call order.
    struct Seen {
        std::vector<std::string> dirs;     // probe(): the working directory
        std::vector<int> interrupts;       // probe(): the interrupt flag
        std::vector<int> nestedStatus;     // nested(): the inner buffer's status
        std::string nestedText = "y = 2";  // what nested() runs
        bool interruptInside = false;      // nested() raises the interrupt first
    };

    void SetUp() override {
        InitLogicalValues();
        sink() = &out;
        seen() = Seen{};
        sigQuit = 0;
        shell = new VUNShell;
        I = shell->interpreter;
        I->makeCurrent();
        VunHooks& hooks = vunHooks();
        hooks.outWrite = [](const char* bytes, size_t n) { sink()->append(bytes, n); };
        hooks.outFlush = [] {};
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installCompilerHooks(hooks);
        hooks.rootFolder = [] { return static_cast<void*>(Current_Shell->rootFolder); };
        hooks.currentFolder = [] { return static_cast<void*>(Current_Shell->currentFolder); };
        I->runBuffer = std_run_buffer_routine;
        I->runScriptFile = shellRunScriptFile;
        registerLanguage();
        startDir_ = std::filesystem::current_path();
    }

    void TearDown() override {
        std::filesystem::current_path(startDir_);
        delete shell;
        sigQuit = 0;
        QuitShell = 0;
        sink() = nullptr;
    }

    // Runs `text` as one buffer named "stdin" (or `name`) through the
    // shell; its status.
    int run(const char* text, Parser* parser = nullptr, const char* name = "stdin") {
        return shell->runBuffer(I, parser, const_cast<char*>(name), copy(text), -1, 1, nullptr);
    }

    // What a run of `text` under an operation budget of `budget` (0: none)
    // did: whether the budget stopped it, and the operations it spent.
    // Afterwards the budget is taken away and the stacks are emptied as
    // after an overflow.
    struct BudgetRun {
        bool stopped;
        long spent;
    };
    BudgetRun runWithBudget(const char* text, long budget) {
        I->opBudget = budget;
        if (budget != 0) I->stepMode |= Interpreter::kStepBudget;
        run(text);
        const BudgetRun done{I->stopFlag != 0, budget - I->opBudget};
        I->stepMode &= static_cast<unsigned char>(~Interpreter::kStepBudget);
        I->stopFlag = 0;
        I->resetAfterOverflow();
        return done;
    }

    // A C-allocated copy for a buffer to take over.
    static char* copy(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

    // The integer the global variable `name` holds; INT_MIN when it holds
    // none.
    int intOf(const char* name) {
        VunObjectValue* variable = shell->objects->existObject(name, true);
        if (variable == nullptr) return INT_MIN;
        Value* v = variable->getValue(I);
        return v != nullptr && v->type() == VTInteger ? static_cast<int>(integerOperand(v))
                                                      : INT_MIN;
    }

    // Sets `error.action` (registered by the catalogue) to the choice `word`.
    void errorAction(const char* word) {
        ASSERT_NE(shell->errorActionVar, nullptr);
        Value* preference = shell->errorActionVar->getValue(I);
        ASSERT_NE(preference, nullptr);
        // A choice name selects the choice.
        ValueRef choice(new StringValue(word));
        ASSERT_TRUE(preference->setValue(choice.get(), I));
    }

    static Seen& seen() {
        static Seen s;
        return s;
    }

    HooksGuard guard_;
    std::string out;
    VUNShell* shell = nullptr;
    Interpreter* I = nullptr;

private:
    static std::string*& sink() {
        static std::string* s = nullptr;
        return s;
    }

    void registerLanguage() {
        // The reserved words and the built-in classes.
        shell->objects->addDefObjects(nullptr, nullptr);
        builtin("probe", [](int, Value**, Interpreter* in) -> Value* {
            seen().dirs.push_back(std::filesystem::current_path().string());
            seen().interrupts.push_back(static_cast<int>(sigQuit));
            return in->noValue;
        });
        builtin("fail", [](int, Value**, Interpreter*) -> Value* { return nullptr; });
        builtin("interrupt", [](int, Value**, Interpreter* in) -> Value* {
            sigQuit = 1;
            return in->noValue;
        });
        // What the quit command does to a run: the code kept, every run
        // stopped.
        builtin("quitSeven", [](int, Value**, Interpreter* in) -> Value* {
            in->shell->exitStatus = 7;
            in->stopFlag = 1;
            return in->noValue;
        });
        // Runs a buffer inside the running one, as "$" substitution and
        // script calls do: the run goes on after the call.
        builtin("nested", [](int, Value**, Interpreter* in) -> Value* {
            if (seen().interruptInside) sigQuit = 1;
            const int savedPc = in->pc;
            seen().nestedStatus.push_back(
                in->shell->runBuffer(in, nullptr, const_cast<char*>("stdin"),
                                     copy(seen().nestedText.c_str()), -1, 1, nullptr));
            in->pc = savedPc;
            in->cursor = &in->code->items[savedPc];
            seen().interrupts.push_back(static_cast<int>(sigQuit));
            return in->noValue;
        });
    }

    void builtin(const char* name, BuiltinHandler handler) {
        shell->objects->Insert(new BuildFunctionValue(VunString(name), handler));
    }

    std::filesystem::path startDir_;
};
