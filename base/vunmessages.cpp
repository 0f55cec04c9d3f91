// The message writers and the progress routine.
#include "base/vunmessages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/hooks.h"
#include "base/vunsignal.h"

namespace {

// Room of the plain writers: 1007 characters and the terminator.
constexpr size_t kMessageRoom = 1008;
// Room of WRER's message and of its prefixed line.
constexpr size_t kErrorRoom = 512;

// Row width that the progress label and its full row of dots share.
constexpr int kProgressColumns = 57;

// The characters that a formatter result `n` left in a buffer of `size`
// bytes: the text is cut to fit; an encoding error (`n` < 0) leaves none.
size_t keptLength(int n, size_t size) {
    if (n < 0) return 0;
    return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

// Formats into `buf` of `size` bytes, cutting what does not fit; returns the
// number of characters kept.
size_t formatInto(char* buf, size_t size, const char* format, va_list args) {
    buf[0] = '\0';
    return keptLength(std::vsnprintf(buf, size, format, args), size);
}

void writeOut(const char* text, size_t length) {
    if (length > 0) vunOutWrite(text, length);
}

// The gated writers: prefix and message when `which` is on.
bool writeGated(ShellSwitch which, const char* prefix, const char* format, va_list args) {
    if (!vunSwitchOn(which)) return true;
    char buf[kMessageRoom];
    const size_t length = formatInto(buf, sizeof buf, format, args);
    writeOut(prefix, std::strlen(prefix));
    writeOut(buf, length);
    vunOutFlush();
    return true;
}

}  // namespace

unsigned long vunErrorCount = 0;

bool vun_wrer(const char* format, ...) {
    ++vunErrorCount;
    va_list args;
    va_start(args, format);
    vunHooks().errorWriter(nullptr, format, args);
    va_end(args);
    return false;
}

bool WRER(const char* format, ...) {
    char message[kErrorRoom];
    va_list args;
    va_start(args, format);
    formatInto(message, sizeof message, format, args);
    va_end(args);
    char line[kErrorRoom];
    const int n = std::snprintf(line, sizeof line, " Error> %s", message);
    writeOut(line, keptLength(n, sizeof line));
    vunOutFlush();
    return false;
}

bool warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeGated(ShellSwitch::Warn, " Warning> ", format, args);
    va_end(args);
    return true;
}

bool wrin(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeGated(ShellSwitch::Info, " Info> ", format, args);
    va_end(args);
    return true;
}

bool wrbug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeGated(ShellSwitch::Bug, " Bug> ", format, args);
    va_end(args);
    return true;
}

bool vun_wrou(const char* format, ...) {
    char buf[kMessageRoom];
    va_list args;
    va_start(args, format);
    const size_t length = formatInto(buf, sizeof buf, format, args);
    va_end(args);
    writeOut(buf, length);
    vunOutFlush();
    return true;
}

bool vun_wrou_strz(const char* text) { return vun_wrou(" Info> %s\n", text); }

int vun_rdots(const char* text, int n) {
    static double unitPrice = 0;            // dots per unit of work
    static int npts = 0;                    // dots on the current row so far
    static const clock_t processStart = 0;  // times count from process start

    const int interrupted = sigQuit;
    if (text == nullptr) text = "";
    if (n == -1) {
        sigQuit = 0;
        if (vunSwitchOn(ShellSwitch::Info)) {
            std::printf("(%lg s)%s", static_cast<double>(std::clock() - processStart) / 1000000.0,
                        text);
            std::fflush(stdout);
            sigQuit = 0;
        }
        return interrupted;
    }
    if (!vunSwitchOn(ShellSwitch::Info)) return interrupted;

    const int textLength = static_cast<int>(std::strlen(text));
    if (textLength >= 2) {
        npts = 0;
        unitPrice = n >= 1 ? static_cast<double>(kProgressColumns - textLength) / n : 0;
        std::printf(" Info> %s ", text);
        std::fflush(stdout);
        return interrupted;
    }
    const int target = static_cast<int>(n * unitPrice);
    if (npts >= target) return interrupted;
    // An empty step text has no first character to draw: a dot stands in.
    std::putchar(textLength == 1 ? text[0] : '.');
    for (++npts; npts < target; ++npts) std::putchar('.');
    std::fflush(stdout);
    return interrupted;
}
