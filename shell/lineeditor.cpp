// The console's line editor and the session's command history.
#include "shell/lineeditor.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/secretmask.h"
#include "base/vunsignal.h"
#include "shell/commands.h"
#include "shell/completion.h"
#include "shell/escapekeys.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/vunobjectvalue.h"

HistoryList* HList = nullptr;
int HInd = -1;
bool alreadyInserted = false;
VunString clipBoard("");
char hiddenChar = 0;
int prevLevel = 0;
OpenCallList last_func;

namespace {

constexpr int kHistoryRoom = 10;
constexpr int kHistoryGrowth = 5;
constexpr char kEscape = 27;
constexpr char kBell = 7;
constexpr char kBackspace = 8;
constexpr char kDelete = 127;
constexpr char kCtrlA = 1;
constexpr char kCtrlD = 4;
constexpr char kCtrlE = 5;
// The escape decoder's state lives across keys and across calls.
EscapeKeys escape;
// Set when the last line read met the end of the input.
bool inputEnded = false;
// Microseconds the editor waits after a read that found no key.
constexpr useconds_t kIdleSleep = 10000;
// Columns of one level of live indentation.
constexpr int kIndent = 2;

HistoryList& historyList() {
    if (HList == nullptr) HList = new HistoryList;
    return *HList;
}

// Empty lines and lone line ends are never kept.
bool isStorable(const VunString& line) { return !line.isEmpty() && line != "\r" && line != "\n"; }

// Drops the saved line at the end of the history when one is held.
void dropSavedLine() {
    if (!alreadyInserted) return;
    alreadyInserted = false;
    HistoryList& list = historyList();
    if (list.count > 0) list.Free(list.count - 1);
}

void consoleWrite(const char* bytes, int n) {
    if (n > 0) vunout.write(bytes, n);
}

void consoleWrite(const VunString& text) { consoleWrite(text.cs(), text.length()); }

void consoleFlush() { vunout.flushRoutine(vunout.fd); }

// `count` copies of `c` on the console, in pieces of a small buffer.
void writeRepeated(char c, int count) {
    char run[64];
    std::memset(run, c, sizeof run);
    while (count > 0) {
        const int piece =
            count < static_cast<int>(sizeof run) ? count : static_cast<int>(sizeof run);
        consoleWrite(run, piece);
        count -= piece;
    }
}

// Holds the terminal on `fd` raw while it lives: every local mode off (no
// canonical input, no echo, no signal keys), a read returns after 0.1 s
// without a key. The saved attributes go back when it ends, also when an
// exception passes, and the signal handlers that end the process put them
// back through the terminal slot of base/vunsignal. Nested editors (a
// question asked while a line is edited) leave the slot to the outermost.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag = 0;
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        if (depth_++ == 0) setRawTerminal(fd_, saved_);
        active_ = true;
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
    ~RawTerminal() {
        if (!active_) return;
        ::tcsetattr(fd_, TCSANOW, &saved_);
        if (--depth_ == 0) clearRawTerminal();
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    static int depth_;
    int fd_;
    termios saved_{};
    bool active_ = false;
};

int RawTerminal::depth_ = 0;

bool isTerminal(int fd) {
    termios now{};
    return fd >= 0 && ::tcgetattr(fd, &now) == 0;
}

// The next key from the console input: true with `c` set; false at the
// end of input (a failed read, or an empty read while the input is not, or
// no longer, a terminal). An empty read on a terminal is its time-out: the
// editor waits 10 ms and tries again, unless the session is ending.
bool readKey(char& c) {
    for (;;) {
        if (vunin.bufPos < vunin.bufCount) {
            c = vunin.buffer[vunin.bufPos++];
            return true;
        }
        const int n = vunin.read(&c, 1);
        if (n > 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !isTerminal(vunin.fd)) return false;
        ::usleep(kIdleSleep);
        if (QuitShell != 0) return false;
    }
}

// Ctrl-D on an empty line: a line end and the quit command.
void quitSession() {
    consoleWrite("\n", 1);
    if (Current_Interpreter != nullptr)
        cmdQuit(0, nullptr, Current_Interpreter);
    else
        QuitShell = 1;
}

bool isPrintable(char c) { return c >= ' ' && c <= '~'; }

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool equalsAnswer(StringArray* answers, const VunString& line) {
    if (answers == nullptr) return false;
    for (int i = 0; i < answers->size; ++i)
        if (answers->a(i) == line) return true;
    return false;
}

// ---- editing ------------------------------------------------------------------------------------

// Redraws `line` from `from` to its end and puts the cursor at `cursor`.
void redrawRest(const VunString& line, int from, int cursor) {
    putdtse(line.cs() + from, 0);
    bc(line.length() - cursor);
}

// Inserts `text` at the cursor; the cursor moves past it when `advance`.
void insertText(VunString& line, int& pos, const char* text, int n, bool advance) {
    if (n <= 0) return;
    if (pos == line.length()) {
        line.insert(pos, n, text);
        putdtse(line.cs() + pos, 0);
        if (advance)
            pos += n;
        else
            bc(n);
        return;
    }
    line.insert(pos, n, text);
    const int from = pos;
    if (advance) pos += n;
    redrawRest(line, from, pos);
}

// Replaces the shown line by `text`, cursor at its end: back to the start,
// the text, blanks over what is left of the old line, back over them.
void showLine(VunString& line, int& pos, const VunString& text) {
    const int extra = line.length() > text.length() ? line.length() - text.length() : 0;
    bc(pos);
    putdtse(text.cs(), extra);
    bc(extra);
    line = text;
    pos = line.length();
}

// Erases the shown line and empties it.
void eraseLine(VunString& line, int& pos) {
    bc(pos);
    writeRepeated(' ', line.length());
    bc(line.length());
    line = "";
    pos = 0;
}

void deleteAt(VunString& line, int pos, int blanks) {
    line.remove(pos, 1);
    putdtse(line.cs() + pos, blanks);
    bc(line.length() - pos + blanks);
}

// A printable key: recorded in the list of open calls when it opens or
// closes an argument list, then inserted at the cursor.
void typeChar(char c, int& pos, VunString& line) {
    if (c == '(') {
        int start = pos;
        while (start > 0 && isWordChar(line[start - 1])) --start;
        if (last_func.count() < OpenCallList::kRoom) {
            const VunString name = line.mid(start, pos - start);
            last_func.push(getObj(atCurrentObj(name.cs())));
        }
    } else if (c == ')') {
        last_func.pop();
    }
    if (pos == line.length()) {
        line.append(c);
        ++pos;
        fw(c);
        return;
    }
    insertText(line, pos, &c, 1, true);
}

// Tab: the completion of the text before the cursor.
void complete(int& pos, VunString& line) {
    int back = 0;
    const VunString found = showHint(&line, pos, back);
    if (found == "$") {
        beep();
        return;
    }
    if (found.isEmpty()) {
        if (Current_Shell != nullptr) consoleWrite(Current_Shell->vunPrompt());
        putdtse(line.cs(), 0);
        bc(line.length() - pos);
        return;
    }
    insertText(line, pos, found.cs(), found.length(), true);
    if (back > 0 && back <= pos) {
        bc(back);
        pos -= back;
    }
}

// The history key up.
void historyUp(int& pos, VunString& line) {
    const int n = historyList().count;
    if (HInd <= 0 || HInd > n) {
        beep();
        return;
    }
    if (HInd + (alreadyInserted ? 1 : 0) == n) updateHistory2(line);
    --HInd;
    showLine(line, pos, HList->line(HInd));
}

// The history key down.
void historyDown(int& pos, VunString& line) {
    const int n = historyList().count;
    if (HInd >= 0 && HInd < n - 1) {
        ++HInd;
        showLine(line, pos, HList->line(HInd));
        return;
    }
    if (!line.isEmpty()) eraseLine(line, pos);
    HInd = n;
    beep();
}

// The arrow key `key`.
void arrowKey(EscapeKey key, int& pos, VunString& line, bool history, bool arrowsAsText) {
    switch (key) {
    case EscapeKey::Up:
    case EscapeKey::Down:
        if (arrowsAsText)
            showLine(line, pos, VunString(key == EscapeKey::Up ? "[A" : "[B"));
        else if (history)
            key == EscapeKey::Up ? historyUp(pos, line) : historyDown(pos, line);
        break;
    case EscapeKey::Right:
        if (pos < line.length())
            fw(line[pos++]);
        else
            beep();
        break;
    case EscapeKey::Left:
        if (pos > 0) {
            bc(1);
            --pos;
        } else {
            beep();
        }
        break;
    default: break;
    }
}

// A control key (state 0).
void controlKey(char c, int& pos, VunString& line) {
    switch (c) {
    case kCtrlA:
        bc(pos);
        pos = 0;
        break;
    case 3:  // Ctrl-C
        QuitShell = 1;
        break;
    case kCtrlD:
        if (line.isEmpty())
            quitSession();
        else if (pos < line.length())
            deleteAt(line, pos, kIndent);
        break;
    case kCtrlE:
        putdtse(line.cs() + pos, 0);
        pos = line.length();
        break;
    case kBackspace:
    case kDelete:
        if (pos == 0) {
            beep();
            break;
        }
        bc(1);
        deleteAt(line, --pos, 1);
        break;
    case '\t': complete(pos, line); break;
    case 11: {  // Ctrl-K
        const int rest = line.length() - pos;
        writeRepeated(' ', rest);
        bc(rest);
        line.remove(pos, rest);
        break;
    }
    case 16:  // Ctrl-P
    case 25:  // Ctrl-Y
        insertText(line, pos, clipBoard.cs(), clipBoard.length(), false);
        break;
    case 21:  // Ctrl-U
        clipBoard = line;
        eraseLine(line, pos);
        break;
    default: break;
    }
}

// ---- live indentation ---------------------------------------------------------------------------

bool isClosingLine(const VunString& line) {
    static const char* const kClosing[] = {"endfor",      "endwhile",  "endif",
                                           "endfunction", "endmacro",  "endswitch",
                                           "endclass",    "endremote", "endtry"};
    if (!line.isEmpty() && line[0] == '}') return true;
    for (const char* word : kClosing)
        if (line == word) return true;
    return false;
}

bool isMiddleLine(const VunString& line) {
    return line == "else" || line == "elseif" || line == "onError";
}

// Draws the line one level further left (or back to the right) with the
// cursor kept at `pos`.
void shiftLine(const VunString& line, int pos, bool left) {
    if (left) {
        bc(pos + kIndent);
        putdtse(line.cs(), kIndent);
        bc(kIndent + line.length() - pos);
    } else {
        bc(pos);
        writeRepeated(' ', kIndent);
        putdtse(line.cs(), 0);
        bc(line.length() - pos);
    }
}

// After a key: a line that closes a block (or is its middle word) is drawn
// one level further left, and the shell's depth lowered for a closing
// word; a line that no longer does goes back to its place. The line moves
// at most once each way, so keys that leave it as it is do not move it on.
void indentLive(const VunString& line, int pos, bool& shifted) {
    if (Current_Shell == nullptr) return;
    int& depth = Current_Shell->openLevel;
    const bool closing = isClosingLine(line);
    if ((closing || isMiddleLine(line)) && (depth > 0 || shifted)) {
        if (shifted) return;
        if (closing) --depth;
        shiftLine(line, pos, true);
        shifted = true;
        return;
    }
    if (shifted) {
        shiftLine(line, pos, false);
        if (depth != prevLevel) ++depth;
        shifted = false;
    }
    prevLevel = depth;
}

const char* historyLineText(int index) {
    if (HList == nullptr || index < 0 || index >= HList->count) return nullptr;
    return HList->line(index).cs();
}

bool historyOnlyCrashView(CrashView& view) {
    fillHistoryCrashView(view);
    return false;
}

}  // namespace

// ---- echo routines ------------------------------------------------------------------------------

void fw(char c) {
    const char shown = hiddenChar != 0 ? hiddenChar : c;
    consoleWrite(&shown, 1);
}

void beep() { consoleWrite(&kBell, 1); }

void bc(int n) { writeRepeated(kBackspace, n); }

void putdtse(const char* s, int n) {
    const int length = static_cast<int>(std::strlen(s));
    if (hiddenChar != 0)
        writeRepeated(hiddenChar, length);
    else
        consoleWrite(s, length);
    writeRepeated(' ', n);
}

void putdts(const char* s, int n) {
    putdtse(s, n);
    bc(static_cast<int>(std::strlen(s)));
}

// ---- HistoryList ----------------------------------------------------------------------------

HistoryList::HistoryList() : TCollection(kHistoryRoom, kHistoryGrowth) {}

HistoryList::~HistoryList() {
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    count = 0;
}

void HistoryList::FreeItem(void* item) { delete static_cast<VunString*>(item); }

// ---- history ----------------------------------------------------------------------------------

void updateHistory(const VunString& line) {
    dropSavedLine();
    if (!isStorable(line)) return;
    HistoryList& list = historyList();
    list.Insert(new VunString(maskSecrets(line)));
    HInd = list.count;
}

void updateHistory2(const VunString& line) {
    dropSavedLine();
    if (!isStorable(line)) return;
    historyList().Insert(new VunString(maskSecrets(line)));
    alreadyInserted = true;
}

void putInHistory(const char* text) {
    historyList();
    if (text == nullptr) return;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p != '\0' && *p != '\n' && *p != '\r') continue;
        updateHistory(VunString(start, static_cast<int>(p - start)));
        if (*p == '\0') return;
        start = p + 1;
    }
}

// ---- reading a line ------------------------------------------------------------------------

bool is_ok_char(char c, const char* okChars, StringArray* answers, const VunString& line) {
    if (line.isEmpty() && okChars != nullptr && *okChars != '\0' &&
        (*okChars == '*' || (c != '\0' && std::strchr(okChars, c) != nullptr)))
        return true;
    if (answers == nullptr) return false;
    // The typed text taken literally: it can still grow into the answer.
    const VunString typed = line + c;
    for (int i = 0; i < answers->size; ++i) {
        const VunString& answer = answers->a(i);
        if (answer.length() >= typed.length() &&
            std::memcmp(answer.cs(), typed.cs(), static_cast<size_t>(typed.length())) == 0)
            return true;
    }
    return false;
}

bool edll(char c, int& pos, VunString* line, bool history, bool arrowsAsText) {
    if (escape.active()) {
        const EscapeKey key = escape.feed(c);
        switch (key) {
        case EscapeKey::Pending: return false;
        case EscapeKey::Dropped: return true;
        case EscapeKey::Unknown: beep(); return true;
        // The byte that broke the sequence off is a key of its own.
        case EscapeKey::Broken: break;
        case EscapeKey::Home: controlKey(kCtrlA, pos, *line); return true;
        case EscapeKey::End: controlKey(kCtrlE, pos, *line); return true;
        case EscapeKey::Delete:
            // Ctrl-D on an empty line would end the session.
            if (!line->isEmpty()) controlKey(kCtrlD, pos, *line);
            return true;
        default: arrowKey(key, pos, *line, history, arrowsAsText); return true;
        }
    }
    if (c == kEscape) {
        escape.start();
        return false;
    }
    if (isPrintable(c))
        typeChar(c, pos, *line);
    else
        controlKey(c, pos, *line);
    return true;
}

VunString readline(const char* prompt, char hidden, const VunString& initial, const char* okChars,
                   bool history, StringArray* answers, bool checkChars, bool echoNewline,
                   bool arrowsAsText) {
    historyList();
    inputEnded = false;
    last_func.clear();
    prevLevel = Current_Shell != nullptr ? Current_Shell->openLevel : 0;
    hiddenChar = hidden;
    consoleFlush();
    VunString line(initial.isNull() ? VunString("") : initial);
    int pos = line.length();
    const bool singleKeys = okChars != nullptr && *okChars != '\0';
    const bool withAnswers = answers != nullptr && answers->size > 0;
    bool shifted = false;
    {
        // Raw before the prompt shows: a key typed once the prompt is seen
        // is always the editor's (Ctrl-C and Ctrl-D included).
        RawTerminal raw(vunin.fd);
        const bool shellPrompt = prompt == nullptr || *prompt == '\0';
        if (shellPrompt && Current_Shell != nullptr)
            consoleWrite(Current_Shell->vunPrompt());
        else if (!shellPrompt)
            consoleWrite(prompt, static_cast<int>(std::strlen(prompt)));
        putdtse(initial.cs(), 0);
        consoleFlush();
        for (;;) {
            if (QuitShell != 0) {
                line = "";
                break;
            }
            char c = 0;
            if (!readKey(c)) {
                if (QuitShell != 0) {
                    line = "";
                    break;
                }
                inputEnded = true;
                if (line.isEmpty()) quitSession();
                break;
            }
            // The bytes of an escape sequence are no typed characters.
            if (checkChars && !escape.active() && isPrintable(c) &&
                !is_ok_char(c, okChars, answers, line))
                continue;
            if (singleKeys && line.isEmpty() &&
                (*okChars == '*' || (c != '\0' && std::strchr(okChars, c) != nullptr))) {
                const bool done = edll(c, pos, &line, history, arrowsAsText);
                consoleFlush();
                if (done) break;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (checkChars && withAnswers && !equalsAnswer(answers, line)) continue;
                // A sequence that Enter broke off does not reach into the next line.
                escape = EscapeKeys();
                break;
            }
            edll(c, pos, &line, history, arrowsAsText);
            consoleFlush();
            if (QuitShell != 0) break;
            if (withAnswers && equalsAnswer(answers, line)) break;
            if (arrowsAsText && (line == "[A" || line == "[B")) break;
            indentLive(line, pos, shifted);
            consoleFlush();
        }
    }
    if (echoNewline && QuitShell == 0) consoleWrite("\n", 1);
    consoleFlush();
    // A line typed behind a mask is a secret: it never reaches the history
    // (and so neither the session log nor the crash report).
    if (history && hidden == 0) updateHistory(line);
    return line;
}

bool shellReadDebugAnswer(const char* prompt, const char* initial, const char* keys,
                          VunString& answer) {
    answer = readline(prompt, 0, VunString(initial != nullptr ? initial : ""), keys, false, nullptr,
                      false, true, false);
    // At the end of the input the debugger stops asking.
    return QuitShell == 0 && !inputEnded;
}

// ---- crash report --------------------------------------------------------------------------

void fillHistoryCrashView(CrashView& view) {
    view.historyCount = HList != nullptr ? HList->count : -1;
    view.historyLine = historyLineText;
}

void installHistoryHooks(VunHooks& hooks) { hooks.crashView = historyOnlyCrashView; }

void installAskHook(VunHooks& hooks) {
    // A question never enters the history: a hidden answer (a password) must
    // not reach the session log, and answers are not commands to recall.
    hooks.askLine = [](const char* prompt, char hidden, const VunString& initial,
                       const char* okChars, void* answers, bool only) {
        return readline(prompt, hidden, initial, okChars, false, static_cast<StringArray*>(answers),
                        only, true, false);
    };
}
