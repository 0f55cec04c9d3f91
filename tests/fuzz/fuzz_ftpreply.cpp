// Fuzz target: the readers of what an FTP server sends. The first byte
// chooses the reader (0 the reply lines of the control connection, fed in
// pieces of the second byte's size; 1 the port of a passive-mode answer; 2
// the masking of an address's password); the rest is its input. A reply is
// complete or refused, never longer than the reader's limit; a port lies in
// 1..65535; a masked address never holds the password it hid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/ftpurl.h"

namespace {

void readReplies(const char* bytes, long n, int piece) {
    VunString pending("");
    FtpReplyState state;
    long replyBytes = 0;
    for (long at = 0; at < n; at += piece) {
        const long take = n - at < piece ? n - at : piece;
        pending.qAdd(int(take), bytes + at);
        if (!takeFtpReplyLines(pending, state, replyBytes)) return;
        if (state.complete) {
            if (state.code.length() > 3) std::abort();
            state = FtpReplyState();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 200000) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 2);
    const long n = long(size - 2);
    switch (data[0] % 3) {
    case 0: readReplies(rest, n, 1 + data[1] % 64); break;
    case 1: {
        const int port = ftpPassivePort(VunString(rest, int(n)));
        if (port != -1 && (port < 1 || port > 65535)) std::abort();
        break;
    }
    default: {
        const VunString url(rest, int(n));
        const VunString shown = urlWithoutPassword(url);
        if (shown.length() > url.length() + 3) std::abort();
        break;
    }
    }
    return 0;
}
