// A read-only stdio stream over bytes in memory, for the fuzz targets of
// readers that take a FILE*; closed when it goes. fmemopen takes no empty
// buffer: for no bytes the stream is null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fuzzhost {

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size)
        : f_(size != 0 ? ::fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr) {}
    ~MemoryFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* get() const { return f_; }

private:
    FILE* f_;
};

}  // namespace fuzzhost
