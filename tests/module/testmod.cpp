// A plug-in module for the tests, built several ways from this one file:
// `TESTMOD_NAME` names the module, its marker and its function;
// `TESTMOD_NO_RECORD` leaves out the record; `TESTMOD_FAIL` makes the init
// routine fail. The shell's own symbols come from the program that loads
// the library. When the environment names a file in VUN_TESTMOD_MARKER,
// loading the library writes that file, so a test can tell whether the
// library's code ran at all.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/modulevalues.h"
#include "shell/vunsh.h"
#include "values/functionvalues.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

#ifndef TESTMOD_NAME
#define TESTMOD_NAME "testmod"
#endif

namespace {

// The function the module adds: a fixed text naming the module.
[[maybe_unused]] Value* moduleText(int, Value**, Interpreter*) {
    return new StringValue("text of " TESTMOD_NAME);
}

[[maybe_unused]] bool initModule(VUNShell* shell) {
#ifdef TESTMOD_FAIL
    (void)shell;
    return false;
#else
    std::string marker = std::string("_") + TESTMOD_NAME + "_";
    for (char& c : marker) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    shell->objects->add_define(VunString(marker.c_str()), VunString("1"));
    auto* f = new BuildFunctionValue(VunString(TESTMOD_NAME) + "_text", moduleText);
    return shell->objects->Insert(f) >= 0;
#endif
}

__attribute__((constructor)) void writeLoadMarker() {
    const char* path = std::getenv("VUN_TESTMOD_MARKER");
    if (path == nullptr) return;
    if (FILE* out = std::fopen(path, "w")) {
        std::fputs(TESTMOD_NAME "\n", out);
        std::fclose(out);
    }
}

}  // namespace

#ifndef TESTMOD_NO_RECORD
extern "C" {
struct InitModuleStruct InitModuleStruct = {TESTMOD_NAME, initModule};
}
#endif
