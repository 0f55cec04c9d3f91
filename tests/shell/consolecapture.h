// ConsoleCapture: what the console output routine receives while a test
// runs, and how often the console is flushed.
#pragma once

#include <string>

#include "shell/vunio.h"

// Collects what reaches the console's write routine while it lives, and
// counts the console's flushes.
class ConsoleCapture {
public:
    explicit ConsoleCapture(std::string& sink)
        : savedWrite_(vunout.writeRoutine), savedFlush_(vunout.flushRoutine) {
        text() = &sink;
        flushes() = 0;
        vunout.writeRoutine = [](int, const void* bytes, int n) {
            text()->append(static_cast<const char*>(bytes), static_cast<size_t>(n));
            return n;
        };
        vunout.flushRoutine = [](int) { ++flushes(); };
    }
    ~ConsoleCapture() {
        vunout.writeRoutine = savedWrite_;
        vunout.flushRoutine = savedFlush_;
        text() = nullptr;
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    static int& flushes() {
        static int n = 0;
        return n;
    }

private:
    static std::string*& text() {
        static std::string* sink = nullptr;
        return sink;
    }
    VunWriteRoutine savedWrite_;
    VunFlushRoutine savedFlush_;
};
