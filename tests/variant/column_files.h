// Helpers of the row-record and table file tests: bytes laid into a
// temporary file and opened for reading, and the bytes of a whole file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/vundir.h"
#include "base/vunstring.h"

// A temporary file holding given bytes, open for reading; removed with the
// object.
class BytesFile {
public:
    explicit BytesFile(const VunString& bytes) : BytesFile(bytes.cs(), bytes.length()) {}
    BytesFile(const char* bytes, long n) {
        path_ = VunDir::tempFileName("ress", VunString()).cs();
        FILE* out = std::fopen(path_.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (n > 0) {
            EXPECT_EQ(std::fwrite(bytes, 1, size_t(n), out), size_t(n));
        }
        std::fclose(out);
        f_ = std::fopen(path_.c_str(), "rb");
        EXPECT_NE(f_, nullptr);
    }
    ~BytesFile() {
        if (f_ != nullptr) std::fclose(f_);
        std::remove(path_.c_str());
    }
    BytesFile(const BytesFile&) = delete;
    BytesFile& operator=(const BytesFile&) = delete;

    FILE* file() const { return f_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    FILE* f_ = nullptr;
};

// The bytes of `s` as a std::string.
inline std::string bytesOf(const VunString& s) { return std::string(s.cs(), size_t(s.length())); }
