// Fuzz target: the scanners of mail server replies. The first byte chooses
// the scanner (0 an SMTP reply, any other a POP3 status line and listing
// split into lines); the rest is its input. A complete SMTP reply must lie
// within the input and carry a three-digit code; listing words must lie
// within their line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/mailconnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    const size_t n = size - 1;
    if (data[0] == 0) {
        const SmtpReply reply = scanSmtpReply(rest, n);
        if (reply.state == ReplyScan::Complete &&
            (reply.used == 0 || reply.used > n || reply.code < 0 || reply.code > 999))
            std::abort();
        return 0;
    }
    size_t start = 0;
    while (start < n) {
        size_t end = start;
        while (end < n && rest[end] != '\n') ++end;
        const VunString line(rest + start, int(end - start));
        const VunString bare = withoutLineEnd(line);
        if (bare.length() > line.length()) std::abort();
        isPop3Ok(line);
        VunString id;
        VunString info;
        if (splitListLine(bare, id, info) &&
            (id.length() == 0 || id.length() + info.length() > bare.length()))
            std::abort();
        start = end + 1;
    }
    return 0;
}
