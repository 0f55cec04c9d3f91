// A benchmark's shell for compiled scripts: the reserved words, the built-in
// classes and catalogue, and the hooks a compiled script needs to run; it
// compiles statements onto its code list and runs them.
#pragma once

#include <memory>

#include "base/hooks.h"
#include "bench/shellhooks.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/logvalues.h"
#include "values/vunobjects.h"

class ScriptSession {
public:
    ScriptSession() {
        InitLogicalValues();
        installShellBenchHooks();
        shell = std::make_unique<VUNShell>();
        Current_Shell = shell.get();
        I = shell->interpreter;
        I->makeCurrent();
        Interpreter::installCallHooks(vunHooks());
        shell->objects->addDefObjects(nullptr, nullptr);
    }

    // Compiles `text`; the first instruction's index, or -1 after an error.
    int compile(const char* text) {
        const int from = shell->code->size();
        Source* source = Source::copyOf(text, VunString("bench"));
        shell->sources->Insert(source);
        Parser parser(source, shell->sources, shell->code, shell->objects, false);
        int start = 0;
        return parser.parse(start, 0) != 0 ? from : -1;
    }

    // Runs the code from `from`; false when the run failed.
    bool run(int from) {
        int pcOut;
        const bool ok = I->runSubCode(from, -1, pcOut) == 1;
        releaseAll(*I->valueStack);
        return ok;
    }

    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
    Interpreter* I = nullptr;
};
