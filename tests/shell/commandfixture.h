// Fixture of the shell command tests: a shell made with the default
// constructor and its interpreter made current, the session output and the
// errors captured as text, and a running command with option words on top
// of the call stack, as the call protocol leaves it while a handler runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        shell_ = new VUNShell;
        I = shell_->interpreter;
        I->makeCurrent();
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        savedWrite_ = vunout.writeRoutine;
        savedFlush_ = vunout.flushRoutine;
        sink() = this;
        vunout.writeRoutine = [](int, const void* bytes, int n) {
            sink()->out.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
            return n;
        };
        vunout.flushRoutine = [](int) {};
    }

    void TearDown() override {
        while (pushed_ > 0) {
            I->callStack->pop();
            --pushed_;
        }
        for (Value* command : commands_) command->release();
        vunout.writeRoutine = savedWrite_;
        vunout.flushRoutine = savedFlush_;
        delete shell_;
        sink() = nullptr;
    }

    // Puts a command named `name` with the options `options` (name, value
    // handed over) on top of the call stack.
    void running(const char* name, std::vector<std::pair<const char*, Value*>> options = {}) {
        auto* command = new CommandValue(name);
        command->addRef();
        for (auto& [option, value] : options) command->addOptionalArg(option, value);
        commands_.push_back(command);
        I->callStack->push(command);
        ++pushed_;
    }

    // Runs `handler` with `arguments` (each given one reference, as the call
    // protocol holds them, and released after).
    Value* call(BuiltinHandler handler, std::vector<Value*> arguments) {
        for (Value* v : arguments) v->addRef();
        Value* result = handler(static_cast<int>(arguments.size()), arguments.data(), I);
        for (Value* v : arguments) v->release();
        return result;
    }

    // The value of the global variable `name`; null when there is none.
    Value* global(const char* name) {
        VunObjectValue* object = I->objects->atObj(name, false);
        return object != nullptr ? object->getValue(I) : nullptr;
    }

    // What the session output received; errors (decorated) land here too.
    std::string out;
    VUNShell* shell_ = nullptr;
    Interpreter* I = nullptr;

private:
    static CommandFixture*& sink() {
        static CommandFixture* current = nullptr;
        return current;
    }
    std::vector<Value*> commands_;
    int pushed_ = 0;
    VunWriteRoutine savedWrite_ = nullptr;
    VunFlushRoutine savedFlush_ = nullptr;
};
