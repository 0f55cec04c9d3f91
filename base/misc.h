// Small shared helpers: C-string helpers of the scanner, the text readers and
// the codecs; the process random generator; and the platform helpers over
// the environment, files, web addresses and times, with the per-user files.
#pragma once

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "base/vunstring.h"

// ---- C-string helpers ------------------------------------------------------
// White space is what isspace accepts in the C locale; bytes 128 and above
// never are.

// The first byte of `s` that is not white space (or the terminating NUL).
char* ptfsch_(char* s);
// The first white-space byte of `s` (or the terminating NUL).
char* ptfsbk_(char* s);
// The start of the next word: skips white space, the word and the white
// space after it; the terminating NUL when there is no further word.
char* ptnxwd_(char* s);
// ptnxwd_ applied `n` times (`s` itself for 0).
char* ptwd_(char* s, int n);
// The first double quote of `s` not preceded by an odd number of
// backslashes; null when there is none.
const char* s_dquote_(const char* s);

// The byte of the two hexadecimal digits p[0] (high half) and p[1]; a
// character that is no hexadecimal digit counts as 0 for its half.
char hex2bin_(const char* p);
// Writes the two upper-case hexadecimal digits of `c` to out[0] and out[1]
// (no terminator); returns `out`.
char* bin2hex_(char* out, char c);
// The value of the C escape sequence whose first character after the
// backslash is at `p`; `n` receives the characters it uses (3 for an octal
// triple 000 to 377 and for x and two hexadecimal digits, else 1). An
// unknown escape stands for its own character.
char escape2special(const char* p, int& n);

// Upper-cases the ASCII letters of `s` in place; returns `s`.
char* sttoup_(char* s);
// Replaces every byte `a` by `b` in the `n` bytes at `p`; returns how many.
int memsbst(char* p, char a, char b, int n);
// A copy of `s` from new[] (free with delete[]); null for null.
char* newStr(const char* s);
// A copy of `s` from malloc (free with free); null for null.
char* _newStr(const char* s);
// A NUL-terminated copy of the `length` bytes at `s` from malloc (free with
// free); null when no memory is left.
char* _newStr(const char* s, int length);
// Hash of `s` into 0 .. m-1: h = (k * h + byte) mod m over its bytes.
// k * (m - 1) + 255 must fit in an int.
int str_hash(const char* s, int m, int k);
// Writes the decimal text of `v` into `buf` of `len` bytes and returns
// `buf`. When the text needs `len` or more characters, a script error says
// so and `buf` holds the text cut to len - 1 characters; it is never
// written past `len` bytes.
char* iitoa_(int v, char* buf, int len);

// ---- Random numbers --------------------------------------------------------
// One generator for the process (the C library's 48-bit generator). The
// first draw, and the first after the flag below is set again, seeds it from
// the system variable `randomSeed` (0: the clock in seconds) and writes the
// information message "randomSeed = %d\n".

// When set, the next draw seeds the generator first. Starts set; the change
// handler of `randomSeed` sets it whenever a script assigns the variable.
extern bool __InitRandomSeed__;

// A uniform real in [a, b).
double dbrnnu_(double a, double b);
// a when a equals b; else a + (draw mod (b - a)), the remainder taking the
// sign of the draw: in [a, b) for b > a, in [a, 2a - b) for b < a.
int iirnnu_(int a, int b);
// A normal deviate, mean 0 and variance 1 (polar method: the second deviate
// of each pair is kept for the next call, across a re-seeding too).
double gasdev_();
// Placeholder that nothing calls: always a failed check.
long Random(long, long);

// ---- Environment -----------------------------------------------------------

// The value of HOME; an empty string when it is not set.
VunString getHomeDir();
// The value of TMP, else of TEMP, with '/' appended when missing; an empty
// string when neither is set (or both are empty).
VunString getTmpPath();
// The environment setting `name` read now (every call reads it afresh): a
// whole decimal number from 1 to INT_MAX, optionally surrounded by blanks.
// A missing, empty, non-numeric or out-of-range value gives `defaultValue`.
int envIntSetting(const char* name, int defaultValue);

// ---- Reading whole files ---------------------------------------------------
// The texts below come from malloc and belong to the caller (free them with
// free); a NUL follows the bytes read.

// Reads as many bytes as the open file's size says; a pipe or socket, which
// has no size, to its end. Null when the size cannot be had or there is no
// memory.
char* readFile(int fd);
// Null when the file cannot be opened or read.
char* readFile(const char* path);
// The file `name` as given; else, with `usedFolder` set to `folder`, the file
// `folder` + "/" + `name`; null when neither can be read. `usedFolder` is
// empty when the first succeeded.
char* readFile(const VunString& name, const VunString& folder, VunString& usedFolder);
// The whole file as a string that takes over the read buffer; the file must
// be smaller than 2147483647 bytes (a failed check otherwise). The null
// string when it cannot be read.
VunString readFileS(const char* path);

// ---- Web addresses ---------------------------------------------------------

// Splits "http://[user[:password]@]host[:port][/path]": the scheme is not
// examined, the path keeps its leading '/' ("/" when missing), the port is
// 0 when not given. Outputs not found are empty. Always true.
bool _splitURL(const VunString& url, VunString& host, VunString& path, int& port, VunString& user,
               VunString& password);
// For an address beginning with "http://" or "ftp://": host is the text up
// to the first '/', path the rest ("/" when missing); true. False (host and
// path empty) for any other address.
bool splitURL(const VunString& url, VunString& host, VunString& path);

// ---- Times -----------------------------------------------------------------

// Milliseconds from `a` to `b`: the microsecond difference / 1000 (toward
// zero) plus the second difference * 1000.
int time_diff_msec(const timeval& a, const timeval& b);
// Seconds from `a` to `b`; the microseconds are ignored.
int time_diff_sec(const timeval& a, const timeval& b);
// The time the program started, set during static initialisation: the
// script's time functions measure elapsed time from it.
extern const time_t time_start_vun;
// Writes `secs` as "hh:mm:ss" (more hour digits past 99) into `buf`, which
// must hold the text; returns `buf`.
char* convert_time_to_string(char* buf, long secs);

// ---- Without effect on this platform ---------------------------------------

// An empty string.
VunString moneyToStr(double, int);
// `path` itself.
VunString normPath(const VunString& path);
// Sets *err (when given) to "not supported on that platform"; false.
bool regGetKey(const VunString& key, int, VunString& value, VunString* err);

// ---- Per-user files --------------------------------------------------------
// The per-user folder is HOME + "/.vun".

// Opens the file `name` of the per-user folder for writing, made (mode 0600)
// or truncated; makes the folder (mode 0700) when neither exists. Never
// follows a symbolic link and opens regular files only. Returns the
// descriptor, -1 on failure. Uses system calls and stack memory only, so a
// signal handler may call it.
int openFileInHome(const char* name);
// openFileInHome as a stdio stream; null on failure.
FILE* createFileInHome(const VunString& name);
