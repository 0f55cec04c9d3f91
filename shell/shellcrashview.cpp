// What the crash report shows of the running shell: its home, directory,
// script and web mode, the instruction being run, the value stack and the
// typed lines. Called from inside a fault handler, so it only reads what
// the shell already holds.
#include "shell/vunsh.h"

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "values/values.h"

#include <cstdio>

namespace {

// Copies `text` into `out` (`room` bytes), cut to fit and NUL-terminated.
void copyCut(const VunString& text, char* out, size_t room) {
    if (room == 0) return;
    std::snprintf(out, room, "%s", text.cs());
}

bool stackEntry(int index, char* type, size_t typeSize, char* name, size_t nameSize) {
    Value* v = Current_Shell->valueStack->items[index];
    if (v == nullptr) return false;
    copyCut(v->FullType(), type, typeSize);
    copyCut(v->obj_name(true), name, nameSize);
    return true;
}

const char* historyLine(int index) { return HList->line(index).cs(); }

}  // namespace

bool shellCrashView(CrashView& view) {
    if (HList != nullptr) {
        view.historyCount = HList->count;
        view.historyLine = historyLine;
    }
    VUNShell* shell = Current_Shell;
    if (shell == nullptr || shell->interpreter == nullptr) return false;
    view.hasShell = true;
    view.programHome = shell->homeDir.cs();
    view.currentDir = shell->currentDir.cs();
    view.inputFile = shell->scriptFile.cs();
    view.webMode = (shell->options & VUNShell::kOptionWeb) != 0;
    const VunInstr* instr = shell->interpreter->currentInstr();
    if (instr != nullptr && instr->source != nullptr) {
        view.hasInstruction = true;
        view.line = instr->line;
        view.sourceName = instr->source->name.cs();
        view.sourceText = instr->source->text;
    }
    if (shell->valueStack != nullptr) {
        view.stackCount = shell->valueStack->count;
        view.stackEntry = stackEntry;
    }
    return true;
}
