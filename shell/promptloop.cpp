// The prompt loop and the prompt text.
#include "shell/vunsh.h"

#include "base/collect.h"

void VUNShell::promptMode(bool) {}
VunString VUNShell::vunPrompt() { return VunString(""); }
TCollection* VUNShell::LocalList() { return new TCollection(10, 5); }
void VUNShell::listLocalWords() {}
bool shellReadDebugAnswer(const char*, const char*, const char*, VunString&) { return false; }
