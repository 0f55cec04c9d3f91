// The bytes of a string as uppercase hexadecimal pairs separated by blanks,
// for tests of binary forms.
#pragma once

#include "base/vunstring.h"

#include <cstdio>
#include <string>

inline std::string hexBytes(const VunString& s) {
    std::string out;
    char buf[4];
    for (int i = 0; i < s.length(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", static_cast<unsigned char>(s.cs()[i]));
        out += buf;
    }
    return out;
}
