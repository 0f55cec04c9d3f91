// Recognising compiled-code files by their magic.
#include "shell/vuncodefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "base/descriptorcloser.h"

namespace {

constexpr char kMagic[] = "VUC100";
constexpr int kMagicCompared = 5;
constexpr int kHeaderBytes = 6;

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
    DescriptorCloser closer(fd);
    return isVunCodeFile(fd, version);
}
