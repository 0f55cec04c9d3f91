// The remote-shell wire format: hello, header, padded and enciphered data
// payloads, and the bounded socket transfers of whole messages.
#include "net/remoteshell.h"

#include "base/ciphers.h"
#include "net/tcphelpers.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// The largest single read while a payload comes in.
constexpr int kReadChunk = 1 << 16;

// Gives poll-style milliseconds. Zero and negative seconds become 0, so a bad time-out can never
// turn into a negative wait, which means "without limit" here. The test runs before the
// multiplication because 2147484 * 1000 would overflow an int; from that value on the result is
// INT_MAX.
int secondsToMs(int seconds) {
    if (seconds <= 0) return 0;
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

// ---- Building and parsing --------------------------------------------------------------

VunString remoteShellHello(unsigned char request, const VunString& sessionId) {
    // The zero fill supplies the NUL after the id and every unused byte. The longest id covers
    // indexes 1 to 49, so index 50 stays 0 even then.
    char hello[kRemoteShellHelloSize] = {};
    hello[0] = static_cast<char>(request);
    if (request == kRemoteShellResume) {
        int n = std::min(sessionId.length(), kRemoteShellMaxIdLength);
        // The id is text: it ends at its first NUL, like the NUL after it.
        n = static_cast<int>(strnlen(sessionId.cs(), static_cast<size_t>(n)));
        std::memcpy(hello + 1, sessionId.cs(), static_cast<size_t>(n));
    }
    // The length is passed explicitly because the hello contains NUL bytes.
    return VunString(hello, kRemoteShellHelloSize);
}

// The scan is bounded by n - 1, so the reply needs no NUL of its own. The five bytes 1, 'a', 'b',
// 0, 'x' give the id "ab"; a single non-zero byte is accepted with an empty id. On a refusal
// `sessionId` is left as it was.
bool parseRemoteShellReply(const char* reply, int n, VunString& sessionId) {
    if (reply == nullptr || n < 1 || reply[0] == 0) return false;
    int idLength = static_cast<int>(strnlen(reply + 1, static_cast<size_t>(n - 1)));
    sessionId = VunString(reply + 1, idLength);
    return true;
}

void putRemoteShellHeader(unsigned char kind, uint32_t length, char* out) {
    out[0] = static_cast<char>(kind);
    // Shifting makes the byte order independent of the host: a length of 264 (0x108) is written as
    // 8, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    out[5] = out[6] = out[7] = 0;
}

RemoteShellHeader readRemoteShellHeader(const char* in) {
    RemoteShellHeader h;
    h.kind = static_cast<unsigned char>(in[0]);
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
    // the higher bits of the length.
    for (int i = 0; i < 4; ++i)
        h.length |= static_cast<uint32_t>(static_cast<unsigned char>(in[1 + i])) << (8 * i);
    return h;
}

// The wide parameter keeps a 32-bit header length positive: 0xFFFFFFF8 arrives as 4294967288 and
// is refused as too large. Accepted lengths fit an int, which the payload code relies on.
bool isValidRemoteShellLength(long long length) {
    return length > 0 && length % 8 == 0 && length <= kRemoteShellMaxPayload;
}

void remoteShellKey(const VunString& hex, unsigned key[8]) {
    unsigned char bytes[32] = {};
    int digits = std::min(hex.length(), 64);
    // An odd count converts its last digit as a high nibble only.
    char text[65] = {};
    std::memcpy(text, hex.cs(), static_cast<size_t>(digits));
    hex_to_bin(text, digits, reinterpret_cast<char*>(bytes), false);
    // The words are assembled byte by byte, so the host's order does not matter: text starting
    // "01020304" gives key[0] = 0x04030201.
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<unsigned>(bytes[4 * i]) |
                 static_cast<unsigned>(bytes[4 * i + 1]) << 8 |
                 static_cast<unsigned>(bytes[4 * i + 2]) << 16 |
                 static_cast<unsigned>(bytes[4 * i + 3]) << 24;
}

void cipherRemoteShellPayload(char* bytes, int n, const unsigned key[8]) {
    auto* words = reinterpret_cast<unsigned*>(bytes);
    // The count is in blocks of two 32-bit words, hence n / 8. Source and destination are the same
    // buffer, and starting from the same synchro each time is what lets a second call with the
    // same key restore the bytes.
    gostofb(words, words, n / 8, kRemoteShellSynchro, key);
}

VunString remoteShellDataMessage(const char* packet, int n, const unsigned* key) {
    // Rounds up to whole blocks: 13 gives 20 / 8 * 8 = 16, while 16 stays 16. The sum is done in
    // long long because n + 7 could overflow an int.
    const long long padded = (static_cast<long long>(n) + 7) / 8 * 8;
    if (padded + kRemoteShellHeaderSize >= INT_MAX) throw std::bad_alloc();
    const int total = kRemoteShellHeaderSize + static_cast<int>(padded);
    // The NUL fill is the padding; the copy below overwrites only the first `n` payload bytes.
    VunString message(total, '\0');
    char* bytes = message.chars();
    putRemoteShellHeader(kRemoteShellData, static_cast<uint32_t>(padded), bytes);
    std::memcpy(bytes + kRemoteShellHeaderSize, packet, static_cast<size_t>(n));
    // The header stays in clear, since the receiver needs the kind and length before it can
    // decipher anything.
    if (key != nullptr)
        cipherRemoteShellPayload(bytes + kRemoteShellHeaderSize, static_cast<int>(padded), key);
    return message;
}

// ---- Socket transfers ----------------------------------------------------------------------

RemoteShellRead readRemoteShellBytes(int fd, long long n, VunString& out, int timeoutSeconds,
                                     int firstWaitMs) {
    // Starts from an empty buffer, so its length counts just this call's bytes. After an early end
    // it holds the part that did arrive.
    out.unlink();
    long long left = n;
    bool first = true;
    while (left > 0) {
        int wait = first ? firstWaitMs : secondsToMs(timeoutSeconds);
        int ready = waitForSocket(fd, POLLIN, wait);
        if (ready < 0) return RemoteShellRead::Failed;
        if (ready == 0) return RemoteShellRead::TimedOut;
        const int want = static_cast<int>(std::min<long long>(left, kReadChunk));
        const int had = out.length();
        if (static_cast<long long>(had) + want >= INT_MAX) return RemoteShellRead::Failed;
        // Room grows with what arrives (geometrically), never ahead of it.
        if (had + want >= out.allocated()) out.qAllocate(had + want, true);
        // MSG_DONTWAIT keeps the call from blocking if the readiness report was stale; EAGAIN then
        // leads back to the bounded wait.
        ssize_t got = recv(fd, out.chars() + had, static_cast<size_t>(want), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return RemoteShellRead::Failed;
        }
        if (got == 0) return RemoteShellRead::Closed;
        out.qAssignLength(had + static_cast<int>(got));
        left -= got;
        // Cleared only once bytes have arrived, so a retry after EINTR or EAGAIN still uses
        // `firstWaitMs`.
        first = false;
    }
    return RemoteShellRead::Done;
}

RemoteShellSend sendRemoteShellBytes(int fd, const VunString& message, int timeoutSeconds) {
    const char* bytes = message.cs();
    const int len = message.length();
    int sent = 0;
    while (sent < len) {
        int ready = waitForSocket(fd, POLLOUT, secondsToMs(timeoutSeconds));
        if (ready < 0) return RemoteShellSend::PollError;
        if (ready == 0) return RemoteShellSend::Stalled;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE, which would end the process by default. A partial send just advances `sent`.
        ssize_t n =
            send(fd, bytes + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return RemoteShellSend::Refused;
        sent += static_cast<int>(n);
    }
    return RemoteShellSend::Done;
}

RemoteShellMessage readRemoteShellMessage(int fd, int firstWaitMs, int timeoutSeconds,
                                          const unsigned* key) {
    RemoteShellMessage m;
    VunString head;
    RemoteShellRead r =
        readRemoteShellBytes(fd, kRemoteShellHeaderSize, head, timeoutSeconds, firstWaitMs);
    if (r != RemoteShellRead::Done) {
        // NoMessage requires that no byte was consumed: the stream is then still at a message
        // boundary and can be read again later. A partly read header has lost that boundary.
        m.status = r == RemoteShellRead::TimedOut && head.isEmpty() ? RemoteShellStatus::NoMessage
                                                                    : RemoteShellStatus::HeaderLost;
        return m;
    }
    const RemoteShellHeader header = readRemoteShellHeader(head.cs());
    m.kind = header.kind;
    // These kinds must return before the length check, because they are sent with length 0, which
    // would count as BadLength.
    if (header.kind == kRemoteShellLogout || header.kind == kRemoteShellGoodbye) {
        m.status = RemoteShellStatus::Ok;
        return m;
    }
    if (!isValidRemoteShellLength(header.length)) {
        m.status = RemoteShellStatus::BadLength;
        return m;
    }
    // Once a header is in, the payload's first byte is also bounded by `timeoutSeconds`, even when
    // the caller waited for the message without limit.
    r = readRemoteShellBytes(fd, header.length, m.payload, timeoutSeconds,
                             secondsToMs(timeoutSeconds));
    if (r != RemoteShellRead::Done) {
        m.status = RemoteShellStatus::PayloadLost;
        return m;
    }
    if (key != nullptr) cipherRemoteShellPayload(m.payload.chars(), m.payload.length(), key);
    m.status = RemoteShellStatus::Ok;
    return m;
}
