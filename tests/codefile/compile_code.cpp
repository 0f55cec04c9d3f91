// Compiles a script and writes its compiled-code file, for the tests of
// compiled code: compile_code [--lines] [shell options ...] script output.
// The options go to the shell as on the program's command line ("-m" loads
// modules, which the file then lists). With "--lines" the file keeps the
// source names and lines of the instructions, so that its messages name
// the lines of the script. The shell has the modules of the full program
// (cluster, MySQL, Oracle, XML), so that the names of their classes resolve
// as they do when the program reads the file. Exit code 0 when the file was
// written, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/misc.h"
#include "programs/fullmodules.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"

namespace {

const VunBuild kBuild = {"compile_code", "mysql,oracle", nullptr, initFullProgramModules,
                         selfTestHandler};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: compile_code [--lines] [shell options ...] script output\n", stderr);
        return 1;
    }
    const bool lines = argc > 3 && std::strcmp(argv[1], "--lines") == 0;
    std::vector<char*> shellArgs(argv, argv + argc - 2);
    if (lines) shellArgs.erase(shellArgs.begin() + 1);
    const int shellCount = static_cast<int>(shellArgs.size());
    shellArgs.push_back(nullptr);
    Current_Build = &kBuild;
    VunInit();
    auto* shell = new VUNShell(shellCount, shellArgs.data(), true, false);
    if (lines) shell->options |= VUNShell::kOptionNoCodeLines;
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
