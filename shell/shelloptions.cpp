// The command line of the shell and the small services it offers.
#include "shell/vunsh.h"

#include <cstdlib>

VUNShell::VUNShell(int, char**, bool, bool) : VUNShell() {}
void VUNShell::showCmdLineHelp() { std::exit(1); }
void VUNShell::add_search_path(const VunString&) {}
void VUNShell::add_defines(const StringArray&) {}
void VUNShell::buildInlineHelp() {}
void* VUNShell::VUNshellMalloc(size_t size) { return std::malloc(size); }
void split_argv(int, StringArray&) {}
const VunBuild* Current_Build = nullptr;
int vunMain(int, char**, const VunBuild&) { return 0; }
