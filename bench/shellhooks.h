// The hooks a benchmark's shell needs: its output is dropped, and the root
// folder, current folder and class tables are those of the current shell
// (the shell calls some of them while it is being made); the class look-ups
// are the shell's own.
#pragma once

#include "base/hooks.h"
#include "shell/vunsh.h"

inline void installShellBenchHooks() {
    VunHooks& hooks = vunHooks();
    hooks.outWrite = [](const char*, size_t) {};
    hooks.rootFolder = [] {
        return Current_Shell ? static_cast<void*>(Current_Shell->rootFolder) : nullptr;
    };
    hooks.currentFolder = [] {
        return Current_Shell ? static_cast<void*>(Current_Shell->currentFolder) : nullptr;
    };
    installShellClassHooks(hooks);
}
