// Compiles a script and writes its compiled-code file, for the tests of
// compiled code: compile_code [shell options ...] script output. The
// options go to the shell as on the program's command line ("-m" loads
// modules, which the file then lists). Exit code 0 when the file was
// written, 1 otherwise.
#include <cstdio>
#include <vector>

#include "base/misc.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: compile_code [shell options ...] script output\n", stderr);
        return 1;
    }
    std::vector<char*> shellArgs(argv, argv + argc - 2);
    shellArgs.push_back(nullptr);
    VunInit();
    auto* shell = new VUNShell(argc - 2, shellArgs.data(), true, false);
    char* text = readFile(argv[argc - 2]);
    int status = 1;
    if (text != nullptr && shell->compileBuffer(argv[argc - 2], text, false) == 0 &&
        shell->writeCode(argv[argc - 1], 0) > 0) {
        status = 0;
    }
    delete shell;
    VunDone();
    return status;
}
