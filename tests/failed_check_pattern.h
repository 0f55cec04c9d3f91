// Death-test pattern of a failed internal check: the label, the quoted
// condition and the function, with any file and line.
#pragma once

#include <string>

inline std::string regexEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string(".[]{}()\\*+?|^$").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Matches "label: \"expression\"(file:line in function)".
inline std::string failedCheck(const std::string& label, const std::string& expression,
                               const std::string& function) {
    return regexEscaped(label + ": \"" + expression + "\"(") + "[^:]+:[0-9]+ in " +
           regexEscaped(function + ")");
}

inline std::string failedCheck(const std::string& expression, const std::string& function) {
    return failedCheck("Failed", expression, function);
}
