// Fixtures of the array tests: a sink for script error messages and a value
// type that counts its constructions and destructions, so that a test can
// prove every value it made was released exactly once.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "base/hooks.h"
#include "values/valuemakers.h"
#include "values/values.h"

// Collects what the script error writer receives; restores the hooks.
class ErrorSink {
public:
    ErrorSink() {
        current() = this;
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            char buf[512];
            std::vsnprintf(buf, sizeof buf, format, args);
            current()->text += buf;
            return 0;
        };
        InitLogicalValues();
    }
    ~ErrorSink() { current() = nullptr; }
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;

    std::string text;

private:
    static ErrorSink*& current() {
        static ErrorSink* sink = nullptr;
        return sink;
    }
    HooksGuard guard_;
};

// A plain value of type 'X' counting how many were made and destroyed.
class CountedValue : public Value {
public:
    static inline int made = 0;
    static inline int destroyed = 0;
    static int live() { return made - destroyed; }

    explicit CountedValue(unsigned flags = kOrdinaryFlags) : Value(static_cast<VType>('X'), flags) {
        ++made;
    }
    ~CountedValue() override { ++destroyed; }
    Value* makeCopy() override { return new CountedValue(); }
};

// Collects the session output and turns the warnings on.
class OutputSink {
public:
    OutputSink() {
        current() = this;
        vunHooks().outWrite = [](const char* bytes, size_t n) { current()->out.append(bytes, n); };
        vunHooks().outFlush = [] {};
        vunHooks().switchOn = [](ShellSwitch) { return true; };
    }
    ~OutputSink() { current() = nullptr; }
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;
    std::string out;

private:
    static OutputSink*& current() {
        static OutputSink* sink = nullptr;
        return sink;
    }
    HooksGuard guard_;
};

class VunOut;
// A stand-in stream for writers whose output reaches only the output hook
// (the stream is passed on, never read).
inline VunOut& hookedStream() {
    alignas(16) static char stream[64] = {};
    return *reinterpret_cast<VunOut*>(stream);
}

// The data the operator result `v` (a selection, count 0) resolves to; the
// selection itself is released. Empty for null.
inline ValueRef resolvedOf(Value* v) {
    ValueRef held(v);
    return held ? ValueRef(held->getValue(nullptr)) : ValueRef();
}
