// Signal handlers and the crash report. All code reached from a handler uses
// system calls and static buffers only: the interrupted code may hold the
// allocator's or stdio's locks.
#include "base/vunsignal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "base/hooks.h"
#include "base/misc.h"
#include "base/replacingfile.h"
#include "base/secretmask.h"

#ifndef VUN_SUPPORT_ADDRESS
#define VUN_SUPPORT_ADDRESS ""
#endif

volatile sig_atomic_t sigQuit = 0;
int numProgArgs = 0;
char** progArgs = nullptr;

namespace {

constexpr char kReportName[] = "crashlog.vun";
constexpr char kProcessor[] = "AMD64";
constexpr char kSystem[] = "linux";
constexpr int kMaxProgArgs = 99;

char buildOptions[128] = "int64,fast_alloc";
// The report of the fault being handled is in web mode: line feeds go out
// as "<br>".
bool reportWebMode = false;
// Set when a fault handler starts; a fault while it is set ends the process.
volatile sig_atomic_t handlingFault = 0;

// The terminal slot: the descriptor (-1: empty) and its saved attributes.
// The attributes are stored before the descriptor, so a handler never sees
// a descriptor with attributes not yet written.
volatile sig_atomic_t rawTerminalFd = -1;

// The pending files: a slot is used while its mark is set; the mark is set
// after the path is copied in and cleared before the slot is given again, so
// that a handler never reads a path being written.
constexpr int kPendingFiles = 8;
constexpr size_t kPendingPathSize = 4096;
char pendingPaths[kPendingFiles][kPendingPathSize];
volatile sig_atomic_t pendingUsed[kPendingFiles];

// Removes the pending files; safe inside a signal handler.
void removePendingFiles() {
    for (int i = 0; i < kPendingFiles; ++i)
        if (pendingUsed[i] != 0) ::unlink(pendingPaths[i]);
}
termios rawTerminalSaved;

// Room on the alternate stack, where the fault handler runs even when the
// fault was a stack overflow.
constexpr size_t kAltStackSize = 256 * 1024;
alignas(16) char altStack[kAltStackSize];

// ---- Writing without stdio -------------------------------------------------

// Nothing can be done here about a failed write: the report goes on.
void writeAll(int fd, const char* bytes, size_t length) {
    [[maybe_unused]] const bool written = writeFully(fd, bytes, length);
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

// A small text builder over a caller's buffer, cutting what does not fit.
class FixedText {
public:
    FixedText(char* buf, size_t size) : buf_(buf), size_(size) { buf_[0] = '\0'; }

    void add(char c) {
        if (length_ + 1 < size_) {
            buf_[length_++] = c;
            buf_[length_] = '\0';
        }
    }
    void add(const char* text) {
        for (; *text != '\0'; ++text) add(*text);
    }
    void pad(char c, int count) {
        for (; count > 0; --count) add(c);
    }
    // `text` in a field of `width` characters, blanks on the right when
    // `left`, else `fill` on the left.
    void addField(const char* text, int width, bool left, char fill) {
        const int gap = width - static_cast<int>(std::strlen(text));
        if (!left) pad(fill, gap);
        add(text);
        if (left) pad(' ', gap);
    }
    // Decimal `value` in a field; a '0' fill goes between sign and digits.
    void addNumber(long value, int width, bool left, bool zeroFill) {
        char digits[24];
        int n = 0;
        unsigned long magnitude =
            value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        const int used = n + (value < 0 ? 1 : 0);
        if (!left && !zeroFill) pad(' ', width - used);
        if (value < 0) add('-');
        if (!left && zeroFill) pad('0', width - used);
        while (n > 0) add(digits[--n]);
        if (left) pad(' ', width - used);
    }
    const char* text() const { return buf_; }
    size_t length() const { return length_; }

private:
    char* buf_;
    size_t size_;
    size_t length_ = 0;
};

// The printf subset of addToReportf.
void formatSafe(FixedText& out, const char* format, va_list args) {
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out.add(*f);
            continue;
        }
        bool left = false, zeroFill = false, isLong = false;
        for (++f; *f == '-' || *f == '0'; ++f) (*f == '-' ? left : zeroFill) = true;
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
        if (*f == 'l') {
            isLong = true;
            ++f;
        }
        switch (*f) {
        case 'd':
            out.addNumber(isLong ? va_arg(args, long) : va_arg(args, int), width, left,
                          zeroFill && !left);
            break;
        case 's': {
            const char* text = va_arg(args, const char*);
            out.addField(text != nullptr ? text : "(null)", width, left, ' ');
            break;
        }
        case 'c': {
            const char c[2] = {static_cast<char>(va_arg(args, int)), '\0'};
            out.addField(c, width, left, ' ');
            break;
        }
        case '%': out.add('%'); break;
        default:  // an unknown conversion ends the text
            return;
        }
    }
}

// ---- Signal names and apologies --------------------------------------------

// The fatal signals: the report's name and the apology line of each.
struct FaultSignal {
    int signal;
    const char* name;
    const char* apology;
};
constexpr char kAssertionApology[] = "Sorry - assertion failed";
constexpr FaultSignal kFaultSignals[] = {
    {0, "SIGSEGV", "Sorry - segmentation violation occurred"},
    {SIGSEGV, "SIGSEGV", "Sorry - segmentation violation occurred"},
    {SIGBUS, "SIGBUS", "Sorry - bus error occurred"},
    {SIGFPE, "SIGFPE",
     "Sorry - floating point exception: illegal arithmetic operation or NaN value encountered"},
    {SIGILL, "SIGILL", kAssertionApology},
    {SIGTRAP, "SIGTRAP", kAssertionApology},
};

// The entry of `signal`; null for a signal without one.
const FaultSignal* faultSignal(int signal) {
    for (const FaultSignal& entry : kFaultSignals)
        if (entry.signal == signal) return &entry;
    return nullptr;
}

const char* apologyFor(int signal) {
    const FaultSignal* entry = faultSignal(signal);
    return entry != nullptr ? entry->apology : kAssertionApology;
}

void addSignalName(FixedText& out, int signal) {
    if (const FaultSignal* entry = faultSignal(signal)) {
        out.add(entry->name);
        return;
    }
    out.add("UNKNOWN (");
    out.addNumber(signal, 0, false, false);
    out.add(")");
}

// ---- Pieces of the report --------------------------------------------------

// The name of the running input: the shell's input file, else the source
// name of the current instruction; null when there is neither.
const char* runningInputName(bool hasInterpreter, const CrashView& view) {
    if (!hasInterpreter) return nullptr;
    if (view.hasShell && view.inputFile != nullptr) return view.inputFile;
    if (view.hasInstruction && view.sourceName != nullptr) return view.sourceName;
    return nullptr;
}

// The current local time in the form of ctime without its line break;
// localtime_r needs no allocation once the time zone is loaded at start-up.
void addLocalTime(FixedText& out) {
    static const char kDays[] = "SunMonTueWedThuFriSat";
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const time_t now = ::time(nullptr);
    struct tm t;
    if (now == static_cast<time_t>(-1) || ::localtime_r(&now, &t) == nullptr || t.tm_wday < 0 ||
        t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) {
        out.add("unknown");
        return;
    }
    for (int i = 0; i < 3; ++i) out.add(kDays[t.tm_wday * 3 + i]);
    out.add(' ');
    for (int i = 0; i < 3; ++i) out.add(kMonths[t.tm_mon * 3 + i]);
    out.addNumber(t.tm_mday, 3, false, false);
    out.add(' ');
    out.addNumber(t.tm_hour, 2, false, true);
    out.add(':');
    out.addNumber(t.tm_min, 2, false, true);
    out.add(':');
    out.addNumber(t.tm_sec, 2, false, true);
    out.add(' ');
    out.addNumber(t.tm_year + 1900L, 0, false, false);
}

// The "#!" line: every argument but those that name the running input.
void writeCommandLine(int fd, const char* inputName) {
    if (numProgArgs < 1 || numProgArgs > kMaxProgArgs || progArgs == nullptr) {
        addToReport(fd, "#FATAL> command line damaged\n");
        return;
    }
    addToReport(fd, "#!");
    for (int i = 0; i < numProgArgs; ++i) {
        const char* arg = progArgs[i] != nullptr ? progArgs[i] : "";
        if (inputName != nullptr && std::strstr(arg, inputName) != nullptr) continue;
        addToReport(fd, arg);
        addToReport(fd, " ");
    }
    addToReport(fd, "\n");
}

void writeHeader(int fd, int signal, const char* inputName) {
    addToReportf(fd, "VUN version %d.%d built %s %s\n", kVunMajorVersion, kVunMinorVersion,
                 __DATE__, __TIME__);
    writeCommandLine(fd, inputName);

    static char buf[256];
    FixedText line(buf, sizeof buf);
    line.add("# VUN3 Crash report created \"");
    addLocalTime(line);
    line.add("\"\n# Signal=");
    addSignalName(line, signal);
    addToReport(fd, line.text());
    addToReportf(fd, " Ver=\"%d.%d/%s\" OS=\"%s\" Defines=\"%s\"\n", kVunMajorVersion,
                 kVunMinorVersion, kProcessor, kSystem, buildOptions);
}

const char* orNull(const char* text) { return text != nullptr ? text : "NULL"; }

// The value stack from the top down, numbered from 2.
void writeStack(int fd, const CrashView& view) {
    addToReport(fd, "# STACK= \n");
    if (view.stackCount < 0) {
        addToReport(fd, "NULL ");
        return;
    }
    static char type[256];
    static char name[256];
    int listed = 0;
    for (int i = view.stackCount - 1; i >= 0; --i) {
        type[0] = name[0] = '\0';
        if (view.stackEntry == nullptr ||
            !view.stackEntry(i, type, sizeof type, name, sizeof name)) {
            break;
        }
        type[sizeof type - 1] = name[sizeof name - 1] = '\0';
        addToReportf(fd, "#%-6d%s ", listed + 2, type);
        addMaskedToReport(fd, name);
        addToReport(fd, "()\n");
        ++listed;
    }
    if (listed == 0) addToReport(fd, "\tSTACK EMPTY ");
}

void writeInterpreterState(int fd, const CrashView& view) {
    addToReport(fd, "# Shell Options={ ");
    if (view.hasShell) {
        addToReportf(fd, "vunHome=\"%s\" curDir=\"%s\" inputFile=\"%s\"", orNull(view.programHome),
                     orNull(view.currentDir), orNull(view.inputFile));
    } else {
        addToReport(fd, "NULL");
    }
    addToReport(fd, " }\n# CurInstr={ ");
    if (view.hasInstruction)
        addToReportf(fd, " Line=%d Fname=\"%s\" ", view.line, orNull(view.sourceName));
    else
        addToReport(fd, "NULL ");
    addToReport(fd, "}\n");
    writeStack(fd, view);
}

// The typed lines, oldest first. Returns whether the source should follow
// raw: no history, or a last line that called a script (it is written as a
// comment so that replaying does not run that script again).
bool writeHistory(int fd, const CrashView& view) {
    if (view.historyCount <= 0 || view.historyLine == nullptr) {
        addToReport(fd, "# History of commands empty\n\n");
        return true;
    }
    addToReportf(fd, "# HList->count=%d\n\n", view.historyCount);
    for (int i = 0; i + 1 < view.historyCount; ++i) {
        addMaskedToReport(fd, orNull(view.historyLine(i)), -1);
        addToReport(fd, "\n");
    }
    const char* last = view.historyLine(view.historyCount - 1);
    if (last == nullptr) last = "";
    const bool called = std::strstr(last, "call") != nullptr;
    if (called) addToReport(fd, "# ");
    addMaskedToReport(fd, last, -1);
    addToReport(fd, called ? "\n" : " # LAST EXECUTED\n");
    return called;
}

// ---- Handlers --------------------------------------------------------------

void watchdogHandler(int) { ::_exit(kFatalSignalStatus); }

// Ends the process if the fault handler has not finished in time.
void startWatchdog() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = watchdogHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(kCrashWatchdogSeconds);
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void installAltStack() {
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    ::sigaltstack(&stack, nullptr);
}

}  // namespace

void set_vun_signal_handler(int argc, char** argv, const char* options) {
    numProgArgs = argc;
    progArgs = argv;
    FixedText kept(buildOptions, sizeof buildOptions);
    kept.add(options != nullptr ? options : "");
    // Loads the time zone now, so that the report's local time needs no
    // allocation inside the handler.
    ::tzset();
    installAltStack();
    const int faultFlags = SA_ONSTACK | SA_NODEFER;
    for (int signal : {SIGILL, SIGSEGV, SIGFPE, SIGTRAP, SIGBUS})
        install(signal, vun_exception_handler, faultFlags);
    install(SIGINT, vun_quit_handler, 0);
    install(SIGQUIT, vun_interrupt_handler, SA_RESTART);
    for (int signal : {SIGTERM, SIGHUP}) install(signal, vun_end_handler, 0);
}

void setRawTerminal(int fd, const termios& saved) {
    rawTerminalFd = -1;
    rawTerminalSaved = saved;
    rawTerminalFd = fd;
}

void clearRawTerminal() { rawTerminalFd = -1; }

void restoreRawTerminal() {
    const int fd = rawTerminalFd;
    if (fd < 0) return;
    const int savedErrno = errno;
    ::tcsetattr(fd, TCSANOW, &rawTerminalSaved);
    errno = savedErrno;
}

int registerPendingFile(const char* path) {
    if (path == nullptr || std::strlen(path) >= kPendingPathSize) return -1;
    for (int i = 0; i < kPendingFiles; ++i) {
        if (pendingUsed[i] != 0) continue;
        std::strcpy(pendingPaths[i], path);
        pendingUsed[i] = 1;
        return i;
    }
    return -1;
}

void forgetPendingFile(int slot) {
    if (slot >= 0 && slot < kPendingFiles) pendingUsed[slot] = 0;
}

void vun_end_handler(int signal) {
    restoreRawTerminal();
    removePendingFiles();
    install(signal, SIG_DFL, 0);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action ends the process
}

void vun_interrupt_handler(int) {
    const int savedErrno = errno;
    writeText(STDOUT_FILENO, "\n...vun interrupt...\n");
    sigQuit = 1;
    errno = savedErrno;
}

void vun_quit_handler(int) {
    restoreRawTerminal();
    removePendingFiles();
    // The message goes after what the session output already holds, as it
    // would through the stream itself.
    const char* pending = nullptr;
    const size_t length = vunHooks().outPending(&pending);
    if (pending != nullptr) writeAll(STDOUT_FILENO, pending, length);
    writeText(STDOUT_FILENO, "\n...vun quit...\n");
    ::_exit(kQuitSignalStatus);
}

void vun_exception_handler(int signal) {
    if (handlingFault) ::_exit(kFatalSignalStatus);
    handlingFault = 1;
    restoreRawTerminal();
    startWatchdog();
    writeSorryMess(apologyFor(signal));
    writeCrashLog(signal);
    ::_exit(kFatalSignalStatus);
}

void writeMess(const char* text) {
    writeText(STDOUT_FILENO, "Exception> ");
    writeText(STDOUT_FILENO, text);
    writeText(STDOUT_FILENO, "\n");
}

void writeSorryMess(const char* text) { writeMess(text); }

void writeCrashLog(int signal) {
    CrashView view;
    const bool hasInterpreter = vunHooks().crashView(view);
    const char* inputName = runningInputName(hasInterpreter, view);
    if (inputName != nullptr && std::strstr(inputName, "crashlog") != nullptr) {
        writeMess("crashlog.vun runned. Recreation skipped ...");
        return;
    }
    const int fd = openFileInHome(kReportName);
    if (fd < 0) return;
    reportWebMode = hasInterpreter && view.hasShell && view.webMode;

    writeHeader(fd, signal, inputName);
    if (hasInterpreter)
        writeInterpreterState(fd, view);
    else
        addToReport(fd, "NULL ");
    const bool raw = writeHistory(fd, view);
    if (hasInterpreter && view.hasInstruction && view.sourceText != nullptr)
        addSourseToReport(fd, view.sourceText, view.line, raw);
    addToReport(fd, "\n#Please attach the file to your mail to ");
    addToReport(fd, VUN_SUPPORT_ADDRESS);
    addToReport(fd, "\n");
    ::close(fd);
    reportWebMode = false;
}

void addToReport(int fd, const char* text, int length) {
    if (text == nullptr) return;
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (!reportWebMode) {
        writeAll(fd, text, size);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] != '\n') continue;
        writeAll(fd, text + start, i - start);
        writeAll(fd, "<br>", 4);
        start = i + 1;
    }
    writeAll(fd, text + start, size - start);
}

void addMaskedToReport(int fd, const char* text, int length) {
    if (text == nullptr) return;
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    size_t done = 0;
    size_t start = 0;
    size_t end = 0;
    while (nextSecret(text, size, done, start, end)) {
        addToReport(fd, text + done, static_cast<int>(start - done));
        addToReport(fd, kSecretMask);
        done = end;
    }
    addToReport(fd, text + done, static_cast<int>(size - done));
}

void addToReportf(int fd, const char* format, ...) {
    static char buf[1024];
    FixedText text(buf, sizeof buf);
    va_list args;
    va_start(args, format);
    formatSafe(text, format, args);
    va_end(args);
    addToReport(fd, text.text(), static_cast<int>(text.length()));
}

void addSourseToReport(int fd, const char* text, int line, bool raw) {
    if (text == nullptr) text = "";
    if (*text == '\0') addToReport(fd, "# Source=NULL\n");
    if (!raw) addToReport(fd, "\n# Source of CurInstr details ==============\n");
    const int current = line + 1;
    int number = 1;
    for (const char* start = text;; ++number) {
        const char* end = std::strchr(start, '\n');
        const int length = static_cast<int>(end != nullptr ? end - start : std::strlen(start));
        if (raw) {
            addMaskedToReport(fd, start, length);
            if (number == current) addToReport(fd, " # LAST EXECUTED");
        } else {
            addToReportf(fd, "#%03d%s", number, number == current ? ">>\t" : "\t");
            addMaskedToReport(fd, start, length);
        }
        addToReport(fd, "\n");
        if (end == nullptr) break;
        start = end + 1;
    }
}
