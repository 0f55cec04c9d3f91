// The failed-check report, the per-user folder it logs to, and the
// diagnostic object counters.
#include "base/debug_env.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/vunstring.h"
#include "variant/vundate.h"

int nofDynamicObjects = 0;
int maxNofDynamicObjects = 0;
int nofCallsNew = 0;
int nofCallsDelete = 0;

namespace {

constexpr int kHomeDirSize = 1024;
constexpr size_t kMaxHomeDirLength = 900;
constexpr int kCallbackTextSize = 1025;
constexpr int kListedFrames = 10;
const char kLogName[] = "assertioncrash";

char VUN_homeDir[kHomeDirSize] = "";
void (*VUN_errorStream)(const char*) = nullptr;

void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void writeAll(int fd, const std::string& text) { writeAll(fd, text.data(), text.size()); }

std::string formatted(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// Appends the dated report to "assertioncrash" in the per-user folder. The
// log is opened for appending only, never through a symbolic link, and is
// readable by its owner alone.
void appendToLog(const std::string& text) {
    if (VUN_homeDir[0] == '\0') {
        writeAll(STDERR_FILENO, "Vun_homeDir is empty\n", 21);
        return;
    }
    const std::string path = std::string(VUN_homeDir) + "/" + kLogName;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        writeAll(STDERR_FILENO, "Cannot write to " + path + "\n");
        return;
    }
    const VunString stamp = VunDate::system().toString();
    writeAll(fd, std::string(stamp.cs(), static_cast<size_t>(stamp.length())) + " :" + text);
    ::close(fd);
}

}  // namespace

void TraceAssertionFailed(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);

    writeAll(STDERR_FILENO, text);
    if (VUN_errorStream != nullptr) {
        char shortText[kCallbackTextSize];
        std::snprintf(shortText, sizeof shortText, "%s", text.c_str());
        VUN_errorStream(shortText);
    }
    appendToLog(text);

    const VunString listing = backtraceStack(kListedFrames);
    writeAll(STDERR_FILENO, listing.cs(), static_cast<size_t>(listing.length()));
    writeAll(STDERR_FILENO, "\n", 1);
    // No exit handlers: the process may be in any state after a failed check.
    _exit(kFailedCheckStatus);
}

bool debug_env_SetExecHome(const char* path) {
    if (path == nullptr || std::strlen(path) > kMaxHomeDirLength) return false;
    std::strcpy(VUN_homeDir, path);
    return true;
}

const char* debug_env_ExecHome() { return VUN_homeDir; }

void debug_env_SetErrorStream(void (*callback)(const char* text)) { VUN_errorStream = callback; }

__attribute__((noinline)) VunString backtraceStack(int depth) {
    // A few frames more than asked for, in case the platform's backtrace is
    // wrapped (as under a sanitizer) and reports frames of its own.
    constexpr int kCaptured = kListedFrames + 6;
    void* frames[kCaptured];
    if (depth > kListedFrames) depth = kListedFrames;
    const int n = backtrace(frames, kCaptured);
    // The two innermost frames of interest are this routine and its caller
    // (the report): skip everything up to the return into the caller.
    const void* intoCaller = __builtin_return_address(0);
    int first = 2;
    for (int i = 0; i < n; ++i) {
        if (frames[i] == intoCaller) {
            first = i + 1;
            break;
        }
    }
    const int last = std::min(n, first + depth - 2) - 1;
    if (last < first) return VunString();
    char** symbols = backtrace_symbols(frames, n);
    if (symbols == nullptr) return VunString();
    // Outermost first, numbered down to 0: the function that called the report.
    std::string listing;
    for (int i = last; i >= first; --i) {
        listing += '#';
        listing += std::to_string(i - first);
        listing += ": ";
        listing += symbols[i];
        listing += '\n';
    }
    std::free(symbols);
    return VunString(listing.data(), static_cast<int>(listing.size()));
}

void NewDynamicObject(int, const char*) {
    ++nofDynamicObjects;
    if (nofDynamicObjects > maxNofDynamicObjects) maxNofDynamicObjects = nofDynamicObjects;
    ++nofCallsNew;
}

void DeleteDynamicObject(int, const char*) {
    --nofDynamicObjects;
    ++nofCallsDelete;
}

void PrintRefStatistics() {
    std::fprintf(stderr, "---> N=%d D=%d Obj=%d MaxNofObj=%d\n", nofCallsNew, nofCallsDelete,
                 nofDynamicObjects, maxNofDynamicObjects);
}

bool makeUserFolder(const char* path) {
    if (path == nullptr || *path == '\0') return false;
    if (::mkdir(path, 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info;
    return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
