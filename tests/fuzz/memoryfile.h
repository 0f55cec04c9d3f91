// A read-only stdio stream over a copy of bytes in memory, for the fuzz
// targets of readers that take a FILE*: an anonymous memory file, so that
// the reader can also ask its size through the descriptor. Closed when it
// goes; null when the file could not be made.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace fuzzhost {

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) {
        const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
        if (fd < 0) return;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done != size || ::lseek(fd, 0, SEEK_SET) != 0 || (f_ = ::fdopen(fd, "rb")) == nullptr)
            ::close(fd);
    }
    ~MemoryFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* get() const { return f_; }

private:
    FILE* f_ = nullptr;
};

}  // namespace fuzzhost
