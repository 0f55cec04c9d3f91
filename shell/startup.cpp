// Start-up, run buffers, script files and the end of a session.
#include "shell/vunsh.h"

int VUNShell::startup(bool) { return 0; }
int VUNShell::runBuffer(Interpreter*, Parser*, char*, char*, int, int, char*) { return 0; }
int VUNShell::runScript(const char*, bool, bool, bool) { return 0; }
int VUNShell::runScript(int) { return 0; }
int VUNShell::runCompiledBuffer(char*, int) { return 0; }
int VUNShell::compileBuffer(const char*, char*, bool) { return 0; }
int VUNShell::compileScript(const char*) { return 0; }
int VUNShell::readCode(int, char, bool) { return 0; }
int VUNShell::readCode(char*) { return 0; }
int VUNShell::readCode(char*, int, char) { return 0; }
int VUNShell::writeCode(char*, int) { return 0; }
bool VUNShell::readModule(const char*) { return false; }
void VUNShell::shutdown() { QuitShell = 0; }
int std_run_buffer_routine(Interpreter*, Parser*, char*, char*, int, int, char*) { return 0; }
bool checkCreateStartup(VunString&) { return false; }
bool checkForRead(int) { return false; }
void VUNShell::writeSessionLog() {}
int shellRunScriptFile(Interpreter*, const char*, bool, bool, bool) { return 0; }
