// The console's line reader and the session's command history.
#include "shell/lineeditor.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "base/hooks.h"
#include "shell/commands.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"

HistoryList* HList = nullptr;
int HInd = -1;
bool alreadyInserted = false;

namespace {

constexpr int kHistoryRoom = 10;
constexpr int kHistoryGrowth = 5;

HistoryList& historyList() {
    if (HList == nullptr) HList = new HistoryList;
    return *HList;
}

// Empty lines and lone line ends are never kept.
bool isStorable(const VunString& line) {
    return !line.isEmpty() && line != "\r" && line != "\n";
}

// Drops the saved line at the end of the history when one is held.
void dropSavedLine() {
    if (!alreadyInserted) return;
    alreadyInserted = false;
    HistoryList& list = historyList();
    if (list.count > 0) list.Free(list.count - 1);
}

void consoleWrite(const VunString& text) {
    if (!text.isEmpty()) vunout.write(text.cs(), text.length());
}

void consoleFlush() {
    vunout.flushRoutine(vunout.fd);
}

// Keeps a secret line off the screen: the terminal stops echoing what is
// typed (it still echoes the line end, and its signal keys keep working)
// until the guard ends. Nothing happens when `fd` is not a terminal.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// The end of input ends the session the way Ctrl-D on an empty line does:
// a line end, then the quit command without arguments.
void quitAtEndOfInput() {
    vunout.write("\n", 1);
    if (Current_Interpreter != nullptr)
        cmdQuit(0, nullptr, Current_Interpreter);
    else
        QuitShell = 1;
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

// ---- HistoryList ----------------------------------------------------------------------------

HistoryList::HistoryList() : TCollection(kHistoryRoom, kHistoryGrowth) {}

HistoryList::~HistoryList() {
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    count = 0;
}

void HistoryList::FreeItem(void* item) {
    delete static_cast<VunString*>(item);
}

// ---- history ----------------------------------------------------------------------------------

void updateHistory(const VunString& line) {
    dropSavedLine();
    if (!isStorable(line)) return;
    HistoryList& list = historyList();
    list.Insert(new VunString(line));
    HInd = list.count;
}

void updateHistory2(const VunString& line) {
    dropSavedLine();
    if (!isStorable(line)) return;
    historyList().Insert(new VunString(line));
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

VunString readline(const char* prompt, char hidden, const VunString& initial,
                   const char* /*okChars*/, bool history, StringArray* /*answers*/,
                   bool /*checkChars*/, bool /*echoNewline*/, bool /*arrowsAsText*/) {
    historyList();
    consoleFlush();
    const bool shellPrompt = prompt == nullptr || *prompt == '\0';
    if (shellPrompt && Current_Shell != nullptr)
        consoleWrite(Current_Shell->vunPrompt());
    else if (!shellPrompt)
        vunout.write(prompt, static_cast<int>(std::strlen(prompt)));
    consoleWrite(initial);
    consoleFlush();

    VunString line("");
    if (QuitShell == 0) {
        bool got;
        {
            EchoOff secret(hidden != 0 ? vunin.fd : -1);
            got = vunin.readString(line, false, false, false);
        }
        if (!got) {
            line = "";
            quitAtEndOfInput();
        } else if (line.isEmpty() && !initial.isEmpty()) {
            // Enter alone keeps the text the line started with.
            line = initial;
        }
    }
    consoleFlush();
    if (history) updateHistory(line);
    return line;
}

bool shellReadDebugAnswer(const char* prompt, const char* initial, const char* keys,
                          VunString& answer) {
    answer = readline(prompt, 0, VunString(initial != nullptr ? initial : ""), keys, false,
                      nullptr, false, true, false);
    return QuitShell == 0;
}

// ---- crash report --------------------------------------------------------------------------

void fillHistoryCrashView(CrashView& view) {
    view.historyCount = HList != nullptr ? HList->count : -1;
    view.historyLine = historyLineText;
}

void installHistoryHooks(VunHooks& hooks) {
    hooks.crashView = historyOnlyCrashView;
}
