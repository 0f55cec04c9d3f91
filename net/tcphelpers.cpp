// TCP helpers shared by the network clients: resolving, bounded connects,
// request and reply exchanges with time-outs, environment settings.
#include "net/tcphelpers.h"

#include "base/confine.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "io/vununzip.h"
#include "values/intvalues.h"
#include "values/values.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Process-wide and unguarded; null selects `systemResolve`. `get_host_ip` reads it on each lookup
// that gets past its early returns.
HostResolver testResolver = nullptr;

// The largest single read of `Socket_Receive`; the string grows past it.
constexpr int kMaxReadChunk = 1 << 20;
// The chunk of `sendAndWait`.
constexpr int kWaitChunk = 2048;

// Saturates instead of overflowing: 2147483 seconds give 2147483000 ms, while 2147484 give
// INT_MAX. Zero and negative values become 0, which makes poll check once; a negative time-out
// would make it wait for ever.
int secondsToMs(int seconds) {
    if (seconds <= 0) return 0;
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

// Milliseconds left until `deadline`, 0 once it has passed.
int msLeft(Clock::time_point deadline) {
    // The cast drops fractions, so less than one whole millisecond left counts as 0 and the next
    // poll only checks.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

// The plain-buffer exchanges fix this point once, after their send phase, so repeated waits share
// one allowance instead of each getting a new one.
Clock::time_point deadlineAfter(int seconds) {
    return Clock::now() + std::chrono::milliseconds(secondsToMs(seconds));
}

// Four runs of digits joined by exactly three dots.
bool isDottedQuad(const char* name) {
    int dots = 0;
    bool digitBefore = false;
    for (const char* c = name; *c != 0; ++c) {
        if (*c == '.') {
            if (!digitBefore) return false;
            ++dots;
            digitBefore = false;
        } else if (*c >= '0' && *c <= '9') {
            digitBefore = true;
        } else {
            return false;
        }
    }
    return dots == 3 && digitBefore;
}

VunString systemResolve(const char* name) {
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast of ai_addr to sockaddr_in valid below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return VunString("");
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // s_addr is in network byte order, so its bytes in memory already stand in the order of the
    // dotted form, whatever the host's endianness. Reading them unsigned keeps 192 from printing
    // as a negative number.
    const auto* b = reinterpret_cast<const unsigned char*>(&in->sin_addr.s_addr);
    VunString ip = VunString::printf("%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    freeaddrinfo(found);
    return ip;
}

// Runs the progress function with the byte count so far; drops its result.
void reportProgress(Value* func, Interpreter* interpreter, int bytes) {
    if (func == nullptr) return;
    // `args` only borrows the pointer, so `count` has to stay alive until the call has returned.
    ValueRef count(new IntValue(bytes));
    Value* args[] = {count.get()};
    const VunHooks& hooks = vunHooks();
    // An installed hook takes precedence over running the function directly.
    if (hooks.callFunction != nullptr)
        ValueRef::adopt(static_cast<Value*>(
            hooks.callFunction(func, 1, reinterpret_cast<void**>(args), interpreter)));
    else
        ValueRef::adopt(func->run(1, args, interpreter));
}

// The send phase of the plain-buffer exchanges: -1 when it cannot finish.
int sendPhase(int sock, const char* data, int len, int timeout) {
    // Nothing to send counts as sent without touching the socket, so a broken connection shows up
    // only in the receive that follows.
    if (len <= 0) return 0;
    return sendAllWithin(sock, data, len, timeout) ? 0 : -1;
}

// One receive that does not block (the socket was reported ready); retries
// an interrupted call. Returns what recv returns, with EAGAIN as -2.
ssize_t receiveReady(int fd, char* buf, size_t n) {
    for (;;) {
        // Descriptors from `connectWithTimeout` are in blocking mode, and poll can report data
        // that is gone by the time of the read. Without MSG_DONTWAIT such a read could block past
        // the caller's deadline.
        ssize_t got = recv(fd, buf, n, MSG_DONTWAIT);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        // Kept apart from -1 so that callers go back to waiting instead of ending the transfer.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        return -1;
    }
}

// Appends up to `want` received bytes to `out`: what recv gives (-2 for
// nothing yet).
ssize_t receiveInto(int fd, VunString& out, int want) {
    const int had = out.length();
    // The sum is taken in a wider type because `had + want` could overflow an int. The cut leaves
    // the total at INT_MAX - 1 at most; a string already that long gets `want` 0 and fails with
    // EFBIG.
    if (static_cast<long long>(had) + want >= INT_MAX) want = INT_MAX - 1 - had;
    if (want <= 0) {
        errno = EFBIG;
        return -1;
    }
    // recv writes straight behind the existing text, so the room must exist before the call.
    if (had + want >= out.allocated()) out.qAllocate(had + want, true);
    ssize_t got = receiveReady(fd, out.chars() + had, static_cast<size_t>(want));
    // The length grows only by what really arrived; after a close, an error or -2 the old length
    // stands.
    if (got > 0) out.qAssignLength(had + static_cast<int>(got));
    return got;
}

bool receiveToSilence(int fd, int timeout, VunString& out, int& status, bool progress, Value* func,
                      Interpreter* interpreter, bool silenceEndsWell) {
    // The core appends to what it is given, so an earlier reply has to be cleared here.
    out = "";
    TransferEnd end = receiveUntilSilence(fd, secondsToMs(timeout), out, status,
                                          progress ? func : nullptr, interpreter);
    switch (end) {
    case TransferEnd::Done: return true;
    // The only point where `Socket_Receive` and `Socket_Long_Receive` differ: whether silence is a
    // normal end of the reply.
    case TransferEnd::TimedOut: return silenceEndsWell;
    case TransferEnd::PollError: return false;
    case TransferEnd::IoError:
        vun_wrer("error reading from socket '%s'\n", std::strerror(errno));
        return false;
    case TransferEnd::TooLarge:
        vun_wrer("reply larger than %ld MiB (misc.max_unpacked_mb)\n", maxUnpackedBytes() >> 20);
        return false;
    }
    return false;
}

}  // namespace

// ---- Host names and connecting -----------------------------------------------

VunString get_host_ip(const char* name) {
    // A confined process asks no name server.
    if (name == nullptr || *name == 0 || isConfined()) return VunString("");
    // Numeric addresses are handled before either resolver, so a test resolver does not see them.
    if (isDottedQuad(name)) return VunString(name);
    return testResolver != nullptr ? testResolver(name) : systemResolve(name);
}

HostResolver setHostResolverForTests(HostResolver resolver) {
    // The previous resolver is handed back so that a caller can put it in place again afterwards.
    HostResolver before = testResolver;
    testResolver = resolver;
    return before;
}

int connectWithTimeout(const char* dottedIp, int port, int timeoutSeconds, VunString& err) {
    if (isConfined()) {
        err = "connections are refused in this process";
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The cast may cut a bad port, 70000 to 4464 for instance, but the range test below looks at
    // the uncut `port` and returns before `addr` is used.
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The null test must come first, because inet_pton reads the string. The same call also fills
    // in sin_addr, so it is more than a check.
    if (dottedIp == nullptr || port < 0 || port > 65535 ||
        inet_pton(AF_INET, dottedIp, &addr.sin_addr) != 1) {
        err = "invalid address";
        return -1;
    }
    // Non-blocking mode makes connect return at once with EINPROGRESS, which leaves the length of
    // the wait to poll rather than to the kernel's own connect time-out.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        err = std::strerror(errno);
        return -1;
    }
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // An interrupted connect carries on in the background, so EINTR is waited for just like
    // EINPROGRESS. Calling connect again would report EALREADY instead of the outcome.
    if (rc != 0 && errno != EINPROGRESS && errno != EINTR) {
        err = std::strerror(errno);
        close(fd);
        return -1;
    }
    if (rc != 0) {
        int ready =
            waitForSocket(fd, POLLOUT, secondsToMs(timeoutSeconds < 1 ? 1 : timeoutSeconds));
        int soError = 0;
        socklen_t soLen = sizeof soError;
        if (ready <= 0) {
            // The error text is taken before close, which may change errno.
            err = ready == 0 ? "connection timed out" : std::strerror(errno);
            close(fd);
            return -1;
        }
        // A failed connect also makes the socket ready, so readiness alone proves nothing. For a
        // refused connection the wait returns 1 and SO_ERROR holds ECONNREFUSED.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &soLen) != 0 || soError != 0) {
            err = std::strerror(soError != 0 ? soError : errno);
            close(fd);
            return -1;
        }
    }
    // Callers get an ordinary blocking descriptor. The transfer loops here do not depend on the
    // mode, as they pass MSG_DONTWAIT with each call.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// ---- Waiting ---------------------------------------------------------------------

int waitForSocket(int fd, short events, int timeoutMs) {
    // Fixed before the first poll, so that a stream of signals cannot stretch the wait:
    // interrupted after 300 of 1000 ms, the next poll gets about 700.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, wait);
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
        wait = msLeft(deadline);
    }
}

bool peerAddress(int fd, VunString& address) {
    // A longer address, such as an IPv6 one, is cut to this size, but its family field still
    // arrives and is enough to refuse it. `address` is written only on success.
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        peer.sin_family != AF_INET)
        return false;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr) return false;
    address = text;
    return true;
}

bool sendAllWithin(int fd, const char* data, int len, int timeoutSeconds) {
    int status = 0;
    // Passing false gives each wait the full time-out, so a slow but steady peer can keep the
    // whole send going for longer than `timeoutSeconds`.
    return sendWithin(fd, data, len, secondsToMs(timeoutSeconds), false, status, nullptr,
                      nullptr) == TransferEnd::Done;
}

// ---- Transfer cores ----------------------------------------------------------------

TransferEnd sendWithin(int fd, const char* data, int len, int waitMs, bool wholeTransfer,
                       int& status, Value* progress, Interpreter* interpreter) {
    status = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    int sent = 0;
    // With nothing to send the loop is skipped and the result is Done while `status` is still 0,
    // so callers must judge success by the result and not by `status`.
    while (sent < len) {
        // With `waitMs` 5000 and 2 seconds already used, the next wait lasts up to 3000 ms for
        // `wholeTransfer` and up to 5000 ms otherwise.
        status = waitForSocket(fd, POLLOUT, wholeTransfer ? msLeft(deadline) : waitMs);
        if (status == 0) return TransferEnd::TimedOut;
        if (status < 0) return TransferEnd::PollError;
        ssize_t n =
            send(fd, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // A momentarily full socket waits again, up to the deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return TransferEnd::IoError;
        }
        // send may take only part of the data; the next round continues behind it.
        sent += static_cast<int>(n);
        if (progress != nullptr) reportProgress(progress, interpreter, sent);
    }
    return TransferEnd::Done;
}

TransferEnd receiveUntilSilence(int fd, int waitMs, VunString& out, int& status, Value* progress,
                                Interpreter* interpreter) {
    status = 0;
    out.unlink();
    // A peer may send without end: the reply stops at the cap (and at what a
    // string can hold) instead of taking the memory.
    const long cap = std::min(maxUnpackedBytes(), static_cast<long>(INT_MAX - kMaxReadChunk));
    for (;;) {
        // Tested before each read, so a reply may pass the cap by up to one chunk. Keeping the cap
        // kMaxReadChunk below INT_MAX leaves space for that last chunk in an int length. Text
        // already in `out` counts too.
        if (out.length() > cap) return TransferEnd::TooLarge;
        // Each round starts a fresh wait, so `waitMs` limits the gap between chunks and not the
        // whole reply.
        status = waitForSocket(fd, POLLIN, waitMs);
        if (status == 0) return TransferEnd::TimedOut;
        if (status < 0) return TransferEnd::PollError;
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 1) waiting = 1;
        // Readable with nothing waiting is the peer's close or a pending
        // error; the one-byte read then tells which.
        ssize_t got = receiveInto(fd, out, waiting > kMaxReadChunk ? kMaxReadChunk : waiting);
        if (got == -2) continue;
        if (got < 0) return TransferEnd::IoError;
        if (got == 0) return TransferEnd::Done;
        if (progress != nullptr) reportProgress(progress, interpreter, out.length());
    }
}

// ---- Plain buffers ---------------------------------------------------------------

int sendAndReceive(int sock, const char* data, int len, char* reply, int replysize, int timeout) {
    if (sendPhase(sock, data, len, timeout) < 0) return -1;
    if (replysize <= 0) return 0;
    // Set before waiting, so a time-out leaves an empty string. A failed send returns earlier and
    // leaves `reply` untouched.
    reply[0] = 0;
    Clock::time_point deadline = deadlineAfter(timeout);
    for (;;) {
        int ready = waitForSocket(sock, POLLIN, msLeft(deadline));
        if (ready < 0) return -1;
        if (ready == 0) return 0;
        ssize_t got = receiveReady(sock, reply, static_cast<size_t>(replysize));
        if (got == -2) continue;
        if (got < 0) return -1;
        reply[got] = 0;
        return static_cast<int>(got);
    }
}

int sendAndWait(int sock, const char* data, int len, const char* pattern, int timeout) {
    if (sendPhase(sock, data, len, timeout) < 0) return -1;
    Clock::time_point deadline = deadlineAfter(timeout);
    int patternLen = static_cast<int>(std::strlen(pattern));
    VunString collected("");
    char chunk[kWaitChunk];
    for (;;) {
        int ready = waitForSocket(sock, POLLIN, msLeft(deadline));
        if (ready <= 0) return -1;
        ssize_t got = receiveReady(sock, chunk, sizeof chunk);
        if (got == -2) continue;
        // A close is a failure at this point, because all text received before it has already been
        // searched.
        if (got <= 0) return -1;
        // The reply is handled as text: a NUL byte ends what the chunk adds.
        int textLen = static_cast<int>(strnlen(chunk, static_cast<size_t>(got)));
        // Only the tail that could complete a match needs searching again.
        int from = collected.length() - patternLen + 1;
        collected.qAdd(textLen, chunk);
        collected.qTerminate();
        if (collected.index(patternLen, pattern, from < 0 ? 0 : from) >= 0) return 1;
    }
}

// ---- VunString buffers -------------------------------------------------------------

int sendAndReceive(int sock, const VunString& request, VunString& reply, int timeout) {
    int status = 0;
    if (!Socket_Send(sock, timeout, request, status, false, nullptr, nullptr)) return -1;
    // This step checks writability; waiting for the reply itself is left to `Socket_Receive`. As
    // that ends on silence or a close, a peer that keeps the connection open costs a full
    // `timeout` after its last byte. No reply at all gives 0, not -1.
    if (!Socket_Wait(sock, timeout, status)) return -1;
    if (!Socket_Receive(sock, timeout, reply, status, false, nullptr, nullptr)) return -1;
    return reply.length();
}

bool Socket_Send(int fd, int timeout, const VunString& data, int& status, bool progress,
                 Value* func, Interpreter* interpreter) {
    status = 0;
    TransferEnd end = sendWithin(fd, data.cs(), data.length(), secondsToMs(timeout), false, status,
                                 progress ? func : nullptr, interpreter);
    // Time-outs and poll errors stay quiet; the caller can tell them apart by `status`, 0 or -1.
    if (end == TransferEnd::IoError) vun_wrer("Error while communicating\n");
    return end == TransferEnd::Done;
}

bool Socket_Receive(int fd, int timeout, VunString& out, int& status, bool progress, Value* func,
                    Interpreter* interpreter) {
    return receiveToSilence(fd, timeout, out, status, progress, func, interpreter, true);
}

bool Socket_Long_Receive(int fd, int timeout, VunString& out, int& status, bool progress,
                         Value* func, Interpreter* interpreter) {
    return receiveToSilence(fd, timeout, out, status, progress, func, interpreter, false);
}

bool Socket_Wait(int fd, int timeout, int& status) {
    status = waitForSocket(fd, POLLOUT, secondsToMs(timeout));
    return status > 0;
}

bool disconnect_socket(int fd) {
    // The result is dropped and close is not retried: on Linux the descriptor is released even
    // when the call is interrupted, and a second close could hit a reused number.
    close(fd);
    return true;
}
