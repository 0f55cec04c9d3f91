// Compiles a text onto a shell's code list with a fresh parser and gives the
// code back, for benchmarks of the compiler.
#pragma once

#include <string>

#include "language/parser.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"

// True when `text` compiled; the code list is emptied afterwards.
inline bool compileAndDiscard(VUNShell& shell, const std::string& text) {
    Source* source = Source::copyOf(text.c_str(), VunString("bench"));
    int start = 0;
    bool ok = false;
    {
        Parser parser(source, nullptr, shell.code, shell.objects, false);
        parser.showFlag = false;
        ok = parser.parse(start, 0) != 0;
    }
    shell.code->truncate(0);
    return ok;
}
