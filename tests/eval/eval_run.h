// Helpers of the evaluator tests: an expression text parsed and evaluated
// once, with the error the evaluator reports.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "eval/vuneval.h"
#include "variant/vunvariant.h"

namespace evaltest {

inline std::string shown(const VunString& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.cs(), size_t(s.length()));
}

struct Outcome {
    bool parsed = false;
    bool ok = false;  // parsed and evaluated without error
    int code = 0;
    VunVariant value;
    std::string error;
    // The evaluator's text of the value ("null" for Null).
    std::string text() const { return shown(value.toEvalString(nullptr)); }
};

// Parses and evaluates `text` after clearing the catalogue's messages.
inline Outcome run(const char* text) {
    VunEval::resetErrorCount(nullptr);
    VunEval eval;
    Outcome out;
    out.parsed = eval.setExpression(text);
    out.code = eval.errorCode();
    if (!out.parsed) {
        out.error = shown(eval.errorText());
        return out;
    }
    VunString error;
    out.ok = eval.eval(out.value, &error);
    out.code = eval.errorCode();
    if (!out.ok) out.error = shown(error);
    return out;
}

// `text` repeated `n` times.
inline std::string repeat(const std::string& text, int n) {
    std::string out;
    out.reserve(text.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

}  // namespace evaltest
