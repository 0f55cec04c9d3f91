// The system command runner.
#include "shell/system.h"

#include <cstdio>
#include <cstdlib>

#include "base/ciphers.h"
#include "base/confine.h"
#include "base/vunmessages.h"

namespace {

// Bytes read from the pipe at a time.
constexpr size_t kChunk = 1024;

}  // namespace

bool System(const VunString& command, int& status, VunString& output, bool mergeStderr) {
    output = "";
    if (isConfined()) {
        vun_wrer("can not execute System command: %s\n", command.cs());
        return false;
    }
    VunString line = command;
    if (mergeStderr) line += " 2>&1";
    // Output the session has not written yet would otherwise follow the
    // command's own, which goes straight to the descriptors it inherits.
    std::fflush(nullptr);
    const CryptPasswordHidden hidden;
    FILE* pipe = popen(line.cs(), "r");
    if (pipe == nullptr) {
        vun_wrer("can not execute System command: %s\n", line.cs());
        return false;
    }
    char chunk[kChunk];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output += VunString(chunk, static_cast<int>(n));
    status = pclose(pipe);
    return true;
}

int runShellCommand(const char* command) {
    // A confined process starts no command: as when no child can be made.
    if (isConfined()) {
        vun_wrer("can not execute System command: %s\n", command);
        return -1;
    }
    const CryptPasswordHidden hidden;
    return std::system(command);
}
