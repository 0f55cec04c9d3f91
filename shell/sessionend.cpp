// The end of a session: the shutdown step before the shell is destroyed and
// the session log of the command history ("-l").
#include "shell/vunsh.h"

#include <cstdio>

#include "base/misc.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"

void VUNShell::shutdown() { QuitShell = 0; }

void VUNShell::writeSessionLog() {
    if (!logSession || HList == nullptr || HList->count == 0) return;
    const VunString path = getHomeDir() + "/.vun/seslog.vun";
    FILE* out = createFileInHome("seslog.vun");
    bool written = out != nullptr;
    for (int i = 0; written && i < HList->count; ++i) {
        // A line is the format's argument, so a '%' in it stays as typed.
        written = std::fprintf(out, "%s\n", HList->line(i).cs()) >= 0;
    }
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) {
        interpreter->vun_wrer("could not save history to %s\n", path.cs());
        return;
    }
    interpreter->wrin("%d history lines written to file %s\n", HList->count, path.cs());
}
