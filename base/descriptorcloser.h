// Closes a file descriptor when it goes out of scope, on every way out.
#pragma once

#include <unistd.h>

class DescriptorCloser {
public:
    // Takes over `fd`; a negative descriptor is not closed.
    explicit DescriptorCloser(int fd) : fd_(fd) {}
    ~DescriptorCloser() {
        if (fd_ >= 0) close(fd_);
    }
    DescriptorCloser(const DescriptorCloser&) = delete;
    DescriptorCloser& operator=(const DescriptorCloser&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};
