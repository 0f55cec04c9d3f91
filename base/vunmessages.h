// The message writers: printf-style functions through which code without an
// interpreter at hand reports errors, warnings, information and plain
// output, and the progress routine of long computations. They reach the
// interpreter and the session output stream only through base/hooks.h.
#pragma once

// Reports a script error through the running interpreter's error writer,
// which adds the source position and obeys `shell.error`. Returns false.
bool vun_wrer(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How many script errors `vun_wrer` has reported since the start (printed,
// collected or muted alike), so that a caller can tell whether an operation
// it ran refused with a message. Read inline: the operator dispatch asks on
// every addition and subtraction.
extern unsigned long vunErrorCount;
inline unsigned long vunErrorsReported() { return vunErrorCount; }

// Writes " Error> " and the message to the session output and flushes it,
// whatever `shell.error` says. The message is cut at 503 characters.
// Returns false.
bool WRER(const char* format, ...) __attribute__((format(printf, 1, 2)));

// When `shell.warn` (`shell.info`, `shell.bug`) is on: writes " Warning> "
// (" Info> ", " Bug> ") and the message to the session output and flushes
// it. The switch is read first, so nothing is formatted when it is off. The
// message is cut at 1007 characters. Returns true either way.
bool warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool wrin(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool wrbug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message (cut at 1007 characters) to the session output and
// flushes it. Returns true.
bool vun_wrou(const char* format, ...) __attribute__((format(printf, 1, 2)));

// vun_wrou(" Info> %s\n", text). Returns true.
bool vun_wrou_strz(const char* text);

// Progress dots on the C library's standard output, drawn only while
// `shell.info` is on. Three kinds of call:
// - start (`text` of two or more characters): writes " Info> `text` " and
//   plans a row of dots that ends in the same column for every label, `n`
//   being the units of work to come (no dots when `n` < 1);
// - step (`text` shorter, normally "."): `n` units are done; writes the
//   first character of `text` (a dot when empty) and dots up to the planned
//   count;
// - finish (`n` = -1): writes the processor time used and `text`, and
//   clears the interrupt flag `sigQuit`, on or off.
// Returns the interrupt flag as it was at entry, so a caller polling the
// result stops at its next step after an interrupt.
int vun_rdots(const char* text, int n);
