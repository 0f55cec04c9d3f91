/*
 * Recognises a compiled-code file by its first bytes; the path form opens the file and hands its
 * descriptor to the other.
 */
#include "language/codefilemagic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "base/descriptorcloser.h"

const char* const VUN_CODE_PREFIX = "VUC100";

namespace {

constexpr int kMagicCompared = 5;

}  // namespace

bool isVunCodeFile(int fd, char& version) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    // A pipe has no position, so it is refused before a byte is consumed.
    if (at < 0) return false;
    char header[kCodeMagicBytes];
    const ssize_t n = read(fd, header, kCodeMagicBytes);
    // Done before the bytes are judged, so a mismatch restores the position too.
    lseek(fd, at, SEEK_SET);
    if (n != kCodeMagicBytes || std::memcmp(header, VUN_CODE_PREFIX, kMagicCompared) != 0)
        return false;
    version = header[kCodeMagicBytes - 1];
    return true;
}

bool isVunCodeFile(const char* path, char& version) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    DescriptorCloser closer(fd);
    return isVunCodeFile(fd, version);
}
