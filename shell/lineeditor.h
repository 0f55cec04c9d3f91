// The line reader of the console and the session's command history.
// `readline` shows a prompt on `vunout` and reads one line from `vunin` in
// the terminal's own line mode (the terminal echoes and edits); lines typed
// with history on are kept, oldest first, in `HList`, which the session
// log, the history commands and the crash report read.
#pragma once

#include "base/collect.h"
#include "base/vunstring.h"

class StringArray;
struct CrashView;
struct VunHooks;

// The command history: owned `VunString` entries, oldest first, unsorted
// (equal lines are all kept); room 10, grows by 5, no upper limit.
class HistoryList : public TCollection {
public:
    HistoryList();
    // Deletes every line.
    ~HistoryList() override;

    // Deletes the line `item`.
    void FreeItem(void* item) override;

    // Entry `i` (0 = oldest).
    const VunString& line(int i) const { return *static_cast<const VunString*>(items[i]); }
};

// The session's history; made by the first `readline`, null before.
extern HistoryList* HList;
// The entry the history keys show; -1 at start, the entry count after a
// line is stored.
extern int HInd;
// Set while the newest entry is the line that was being edited when the
// user first browsed back (the saved line).
extern bool alreadyInserted;

// Reads one line and answers it without its line end.
// - `prompt` is written first; an empty one means the shell prompt
//   (`VUNShell::vunPrompt`). `initial` follows it; a typed line replaces it,
//   and an empty typed line answers `initial`.
// - `hidden` not 0: secret input; the terminal does not echo the line.
// - `history`: the line is stored in `HList` (`updateHistory`).
// - `okChars`, `answers`, `checkChars`, `echoNewline` and `arrowsAsText`
//   shape key-at-a-time input. Read a line at a time, the terminal echoes
//   the line end itself, and these do not change what is read.
// When the session is to end (`QuitShell`) the answer is empty at once. The
// end of input acts as Ctrl-D on an empty line: a line end is written and
// the quit command runs without arguments, which ends the session; the
// answer is empty. Ctrl-C keeps its usual meaning (an interrupt).
VunString readline(const char* prompt, char hidden, const VunString& initial,
                   const char* okChars, bool history, StringArray* answers, bool checkChars,
                   bool echoNewline, bool arrowsAsText);

// Stores a finished line: drops the saved line when one is held, then,
// unless `line` is empty, "\r" or "\n", appends a copy and points `HInd`
// past the newest entry. Makes `HList` when missing.
void updateHistory(const VunString& line);
// Saves the line being edited before the history is browsed: drops a saved
// line when one is held, then, unless `line` is empty, "\r" or "\n",
// appends a copy and marks it as the saved line. Makes `HList` when missing.
void updateHistory2(const VunString& line);
// Stores every piece of `text` between '\n' and '\r' characters as a line
// (`updateHistory`). Makes `HList` when missing.
void putInHistory(const char* text);

// Installs the crash report's view of the typed lines: `crashView` fills the
// history fields from `HList` and answers that there is no interpreter to
// show. A fuller view that also shows the interpreter calls
// `fillHistoryCrashView` itself.
void installHistoryHooks(VunHooks& hooks);
// The history fields of `view` from `HList` (count -1 when there is none).
void fillHistoryCrashView(CrashView& view);
