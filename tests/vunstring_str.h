// A string's bytes as a std::string, so that tests compare and print texts
// with GoogleTest's own string support.
#pragma once

#include "base/vunstring.h"

#include <cstddef>
#include <string>

// The bytes of `s`, embedded zeros included; a null string gives "".
inline std::string str(const VunString& s) {
    return std::string(s.cs(), static_cast<std::size_t>(s.length()));
}
