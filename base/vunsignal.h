// Signal handling: the interrupt flag set by SIGQUIT, the end of the process
// on SIGINT, SIGTERM and SIGHUP with the terminal's attributes put back when
// the line editor had changed them, and on a fatal fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP)
// an apology and the crash report "crashlog.vun" in the per-user folder.
//
// The report is written in the form of a script: a version line, a "#!"
// line with the program's options, comment lines with the state at the
// fault, the commands typed in the session and the source around the failing
// instruction. It reads the interpreter only through the crash-view hook of
// base/hooks.h. Everything here that runs inside a handler uses system calls
// and static buffers only (no stdio, no allocation of its own), and a fault
// handler that does not finish in time, or faults again, ends the process.
#pragma once

#include <csignal>

struct termios;

// The interrupt flag: 1 after SIGQUIT. The interpreter tests it after every
// instruction; only the finish call of vun_rdots clears it.
extern volatile sig_atomic_t sigQuit;

// The program's arguments, kept for the report's "#!" line.
extern int numProgArgs;
extern char** progArgs;

// Version written into the report.
inline constexpr int kVunMajorVersion = 1;
inline constexpr int kVunMinorVersion = 71;

// Option list of the build without SQL back-ends.
inline constexpr const char* kDefaultBuildOptions = "int64,fast_alloc";

// Exit status after a fatal fault.
inline constexpr int kFatalSignalStatus = 3;
// Exit status after SIGINT.
inline constexpr int kQuitSignalStatus = 1;
// Seconds a fault handler may take before the process ends without it.
inline constexpr unsigned kCrashWatchdogSeconds = 5;

// Keeps the program's arguments (`argv` must live as long as the process)
// and the build's option list (copied; cut at 127 characters), and installs
// the handlers: the fault handler for SIGILL, SIGSEGV, SIGFPE, SIGTRAP and
// SIGBUS (on an alternate stack), the quit handler for SIGINT, the interrupt
// handler for SIGQUIT. The program entry calls it before anything else.
void set_vun_signal_handler(int argc, char** argv, const char* buildOptions = kDefaultBuildOptions);

// The terminal slot: while the line editor holds descriptor `fd` in raw
// mode, the handlers that end the process first put the attributes `saved`
// back. `clearRawTerminal` empties the slot once the editor restored them.
void setRawTerminal(int fd, const termios& saved);
void clearRawTerminal();
// Puts the slot's attributes back when it is set; safe inside a handler.
void restoreRawTerminal();

// Files the process must not leave behind when a signal ends it (the hidden
// copy of a file being rewritten): `registerPendingFile` keeps a copy of
// `path` and gives its slot, -1 when every slot is taken or the path is too
// long (the file is then removed only by its owner, as before);
// `forgetPendingFile` frees a slot (-1: nothing). The handlers of SIGTERM,
// SIGHUP and SIGINT remove every registered file before the process ends.
int registerPendingFile(const char* path);
void forgetPendingFile(int slot);

// SIGTERM and SIGHUP: restores the terminal (see above), removes the
// pending files, then ends the process with the signal's default action.
[[noreturn]] void vun_end_handler(int signal);

// SIGQUIT: writes "\n...vun interrupt...\n" to standard output and sets
// `sigQuit`; the interrupted code goes on.
void vun_interrupt_handler(int signal);

// SIGINT: restores the terminal, removes the pending files, writes out what
// the session output stream
// holds, then
// "\n...vun quit...\n", and ends the process with status 1.
[[noreturn]] void vun_quit_handler(int signal);

// A fatal fault: restores the terminal, writes the apology line and the crash report and ends the
// process with status 3.
[[noreturn]] void vun_exception_handler(int signal);

// Write "Exception> `text`\n" to standard output.
void writeMess(const char* text);
void writeSorryMess(const char* text);

// Writes the crash report for `signal` into "crashlog.vun" of the per-user
// folder (created with mode 0600, never through a symbolic link). Writes
// nothing but a notice when the running input is itself a crash report.
void writeCrashLog(int signal);

// Writes `length` bytes of `text` (-1: up to its NUL) to the report on
// descriptor `fd`; in web mode every line feed becomes "<br>".
void addToReport(int fd, const char* text, int length = -1);

// addToReport of `text` with every secret written as "***"
// (base/secretmask.h): source and typed lines go through it.
void addMaskedToReport(int fd, const char* text, int length = -1);

// addToReport of a formatted text. The formatter is safe inside a signal
// handler and knows %d, %ld, %s, %c and %% with the flags '-' and '0' and a
// width; a piece is cut at 1023 characters.
void addToReportf(int fd, const char* format, ...);

// Writes the source `text` around the instruction of the stored line `line`
// (counted from 0): raw (the lines as they are, " # LAST EXECUTED" after the
// failing one) or numbered ("#%03d" and ">>\t" at the failing line, "\t" at
// the others, under a heading); secrets are masked in both.
void addSourseToReport(int fd, const char* text, int line, bool raw);
