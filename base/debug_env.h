// Failed internal checks, the diagnostic object counters and the per-user
// folder helper. A failed check reports to standard error, to an optional
// callback and to "assertioncrash" in the per-user folder, lists the call
// stack and ends the process; it never returns. These routines use only the
// C library, the string type and the date type, never the shell, so they
// work during static initialisation too.
#pragma once

class VunString;

// Exit status of a process ended by a failed check.
inline constexpr int kFailedCheckStatus = 70;

// Reports a failed check and ends the process. `format` is a C printf format;
// every check passes "%s: \"%s\"(%s:%d in %s)\n" with the kind ("Failed" or
// the check's own message), the condition text, the file, line and function.
[[noreturn]] void TraceAssertionFailed(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// The one format of every failed-check line.
#define VUN_CHECK_FORMAT "%s: \"%s\"(%s:%d in %s)\n"

// Fails with kind "Failed" unless `cond` holds; the report quotes `cond` as
// written.
#define VUN_CHECK(cond) VUN_CHECK_KIND("Failed", cond)

// As VUN_CHECK, with the check's own message in place of "Failed".
#define VUN_CHECK_KIND(kind, cond)                                                       \
    do {                                                                                 \
        if (!(cond)) [[unlikely]]                                                        \
            TraceAssertionFailed(VUN_CHECK_FORMAT, kind, #cond, __FILE_NAME__, __LINE__, \
                                 __func__);                                              \
    } while (0)

// As VUN_CHECK, quoting `text` instead of the code of `cond` (for checks whose
// reported text is fixed while the code that tests it reads differently).
#define VUN_CHECK_TEXT(cond, text)                                                          \
    do {                                                                                    \
        if (!(cond)) [[unlikely]]                                                           \
            TraceAssertionFailed(VUN_CHECK_FORMAT, "Failed", text, __FILE_NAME__, __LINE__, \
                                 __func__);                                                 \
    } while (0)

// An unconditional failed check with its own message and quoted text.
#define VUN_FAIL(kind, text) \
    TraceAssertionFailed(VUN_CHECK_FORMAT, kind, text, __FILE_NAME__, __LINE__, __func__)

// Sets the per-user folder that holds "assertioncrash". Returns false and
// keeps the previous folder when `path` is null or longer than 900 bytes.
bool debug_env_SetExecHome(const char* path);

// The per-user folder as set, "" before it is set.
const char* debug_env_ExecHome();

// Installs a callback that receives the text of a failed check (at most 1024
// characters); null removes it.
void debug_env_SetErrorStream(void (*callback)(const char* text));

// Text listing of the call stack, at most `depth` frames captured; the
// listing routine and the report are left out, the frame numbered 0 is the
// function whose check failed. Null when nothing remains to list.
VunString backtraceStack(int depth);

// Diagnostic counters of the containers' shared data blocks.
extern int nofDynamicObjects;
extern int maxNofDynamicObjects;
extern int nofCallsNew;
extern int nofCallsDelete;

void NewDynamicObject(int kind, const char* name);
void DeleteDynamicObject(int kind, const char* name);
inline void NewDynamicObject(const char* name) { NewDynamicObject(1, name); }
inline void DeleteDynamicObject(const char* name) { DeleteDynamicObject(1, name); }

// Writes "---> N=%d D=%d Obj=%d MaxNofObj=%d\n" to standard error.
void PrintRefStatistics();

// Places where reference-count tracing would go; they do nothing.
inline void PrintNofRefs(int) {}
inline void PrintNofRefs(int, const char*) {}

// Makes the per-user folder `path` (mode 0700) when it does not exist. True
// when the folder exists afterwards. Every creator of per-user files uses it.
bool makeUserFolder(const char* path);
