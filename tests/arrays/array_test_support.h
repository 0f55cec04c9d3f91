// Fixtures of the array tests: a sink for script error messages and a value
// type that counts its constructions and destructions, so that a test can
// prove every value it made was released exactly once.
#pragma once

#include <cstdarg>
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
