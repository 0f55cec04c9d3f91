// The console's line editor and the session's command history. `readline`
// shows a prompt on `vunout` and reads one line key by key from `vunin`
// with the terminal raw: cursor keys, deletion, a one-entry clipboard,
// history with the arrow keys, completion with Tab (shell/completion.h) and
// live indentation of block-closing words. Lines typed with history on are
// kept, oldest first, in `HList`, which the session log, the history
// commands and the crash report read.
#pragma once

#include "base/collect.h"
#include "base/vunstring.h"

class StringArray;
class Value;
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

// The line editor's state. `clipBoard` is the one-entry clipboard of
// Ctrl-U and Ctrl-Y; `hiddenChar`, when not 0, is drawn for every echoed
// character; `prevLevel` is the open-block depth the line is drawn at (live
// indentation).
extern VunString clipBoard;
extern char hiddenChar;
extern int prevLevel;

// The functions whose argument lists are open in the line being edited,
// innermost last (entries may be null: a '(' after a name that is no
// function); emptied by every `readline`. Pushing onto a full list (100
// entries) records nothing.
class OpenCallList {
public:
    static constexpr int kRoom = 100;

    void push(Value* function) {
        if (count_ < kRoom) items_[count_++] = function;
    }
    void pop() {
        if (count_ > 0) --count_;
    }
    void clear() { count_ = 0; }
    bool isEmpty() const { return count_ == 0; }
    int count() const { return count_; }
    Value* last() const { return count_ > 0 ? items_[count_ - 1] : nullptr; }

private:
    Value* items_[kRoom] = {};
    int count_ = 0;
};
extern OpenCallList last_func;

// Reads one line with the editor and answers it without its line end. The
// terminal on `vunin` is raw while the keys are read (no canonical input,
// no echo, no signal keys; a read waits at most 0.1 s) and its attributes
// are put back on every way out; the editor draws the echo on `vunout`.
// - `prompt` is written first; an empty one means the shell prompt
//   (`VUNShell::vunPrompt`). The line starts as `initial`, cursor at its end.
// - `hidden` not 0: every echoed character is drawn as `hidden`, and the
//   line is never stored in the history.
// - `okChars` not empty: a key in it (any key when it begins with '*')
//   typed on an empty line answers at once.
// - `history`: the up and down keys browse `HList`, and the line is stored.
// - `answers`: the line ends as soon as it equals one of them.
// - `checkChars`: printable keys that cannot grow the line into one of the
//   answers are ignored, and Enter ends only a line equal to one of them.
// - `echoNewline`: a line end is written when the line ends.
// - `arrowsAsText`: up and down make the line "[A" or "[B" and end it.
// Ctrl-C sets `QuitShell` and ends the line as it stands; once `QuitShell`
// is set the answer is empty. The end of input (descriptor 0 not, or no
// longer, a terminal, or a failed read) acts as Ctrl-D on an empty line: a
// line end and the quit command without arguments; a line being typed
// then ends as typed.
VunString readline(const char* prompt, char hidden, const VunString& initial, const char* okChars,
                   bool history, StringArray* answers, bool checkChars, bool echoNewline,
                   bool arrowsAsText);

// The key handler: applies byte `c` to `line` with the cursor at `pos`.
// False while an escape sequence is being collected, true otherwise.
bool edll(char c, int& pos, VunString* line, bool history, bool arrowsAsText);

// Whether key `c` may be typed on `line`: an empty line and `okChars` that
// begins with '*' or holds `c`; otherwise some answer that begins with the
// line followed by `c`.
bool is_ok_char(char c, const char* okChars, StringArray* answers, const VunString& line);

// The echo routines, all on `vunout`: `fw` one character (`hiddenChar`
// when set), `beep` the bell, `bc` `n` backspaces, `putdtse` the text
// (masked when `hiddenChar` is set) then `n` blanks, `putdts` the same
// followed by a backspace for every character of `s`.
void fw(char c);
void beep();
void bc(int n);
void putdtse(const char* s, int n);
void putdts(const char* s, int n);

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
// Installs `askLine`, through which built-ins ask the user a question.
void installAskHook(VunHooks& hooks);
// The history fields of `view` from `HList` (count -1 when there is none).
void fillHistoryCrashView(CrashView& view);
