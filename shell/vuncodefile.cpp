// Recognising compiled-code files by their magic.
#include "shell/vuncodefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char kMagic[] = "VUC100";
constexpr int kMagicCompared = 5;
constexpr int kHeaderBytes = 6;

// Closes a descriptor when it goes out of scope.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

}  // namespace

bool isVunCodeFile(int fd, char& version) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    char header[kHeaderBytes];
    const ssize_t n = read(fd, header, kHeaderBytes);
    lseek(fd, at, SEEK_SET);
    if (n != kHeaderBytes || std::memcmp(header, kMagic, kMagicCompared) != 0) return false;
    version = header[kHeaderBytes - 1];
    return true;
}

bool isVunCodeFile(const char* path, char& version) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    FdCloser closer(fd);
    return isVunCodeFile(fd, version);
}
