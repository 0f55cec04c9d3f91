// A whole file read into a string, for tests that check what was written.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

// The bytes of the file `path`, "" when it cannot be read.
inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
