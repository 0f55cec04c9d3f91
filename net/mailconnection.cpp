// Reading mail protocol replies line by line under deadlines, and the
// scanners of SMTP replies and POP3 status lines and listings.
#include "net/mailconnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "net/instancefields.h"
#include "net/tcphelpers.h"

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kMaxDrainChunks = 256;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- scanners ---------------------------------------------------------------------

SmtpReply scanSmtpReply(const char* data, size_t n) {
    SmtpReply reply;
    size_t pos = 0;
    int firstCode = -1;
    while (pos < n) {
        const char* start = data + pos;
        const size_t left = n - pos;
        const void* lf = memchr(start, '\n', left < kMaxMailLine ? left : kMaxMailLine);
        if (lf == nullptr) {
            if (left >= kMaxMailLine || pos + left > kMaxSmtpReply)
                reply.state = ReplyScan::Malformed;
            return reply;
        }
        const size_t lineLength = size_t(static_cast<const char*>(lf) - start) + 1;
        if (pos + lineLength > kMaxSmtpReply || lineLength < 4 || !isDigit(start[0]) ||
            !isDigit(start[1]) || !isDigit(start[2])) {
            reply.state = ReplyScan::Malformed;
            return reply;
        }
        const int code = (start[0] - '0') * 100 + (start[1] - '0') * 10 + (start[2] - '0');
        if (firstCode >= 0 && code != firstCode) {
            reply.state = ReplyScan::Malformed;
            return reply;
        }
        firstCode = code;
        pos += lineLength;
        const char mark = start[3];
        if (mark == '-') continue;
        if (mark != ' ' && mark != '\r' && mark != '\n') {
            reply.state = ReplyScan::Malformed;
            return reply;
        }
        reply.state = ReplyScan::Complete;
        reply.code = code;
        reply.used = pos;
        return reply;
    }
    return reply;
}

bool isPop3Ok(const VunString& line) {
    return line.length() >= 3 && memcmp(line.cs(), "+OK", 3) == 0;
}

VunString withoutLineEnd(const VunString& line) {
    int n = line.length();
    while (n > 0 && (line.cs()[n - 1] == '\n' || line.cs()[n - 1] == '\r')) --n;
    return VunString(line.cs(), n);
}

bool splitListLine(const VunString& line, VunString& id, VunString& info) {
    const char* s = line.cs();
    const int n = line.length();
    int i = 0;
    bool first = true;
    bool any = false;
    info = VunString("");
    while (i < n) {
        while (i < n && isBlank(s[i])) ++i;
        const int start = i;
        while (i < n && !isBlank(s[i])) ++i;
        if (i == start) break;
        VunString word(s + start, i - start);
        if (first) {
            id = word;
            first = false;
            any = true;
        } else {
            info = word;
        }
    }
    return any;
}

bool hasLineBreak(const VunString& text) {
    const char* s = text.cs();
    for (int i = 0; i < text.length(); ++i)
        if (s[i] == '\r' || s[i] == '\n') return true;
    return false;
}

// ---- the connection ---------------------------------------------------------------

MailConnection::Clock::time_point MailConnection::deadlineIn(int seconds) {
    return Clock::now() + std::chrono::seconds(seconds < 1 ? 1 : seconds);
}

LineRead MailConnection::fill(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return LineRead::TimedOut;
    const int ready = waitForSocket(fd_, POLLIN, int(left.count()));
    if (ready == 0) return LineRead::TimedOut;
    if (ready < 0) return LineRead::Error;
    char chunk[kReadChunk];
    ssize_t got;
    do {
        got = recv(fd_, chunk, sizeof chunk, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return LineRead::Error;
    if (got == 0) return LineRead::Closed;
    pending_.append(chunk, size_t(got));
    return LineRead::Ok;
}

LineRead MailConnection::readLine(VunString& line, Clock::time_point deadline, size_t maxLine) {
    size_t searched = 0;
    for (;;) {
        const size_t lf = pending_.find('\n', searched);
        if (lf != std::string::npos && lf < maxLine) {
            line = VunString(pending_.data(), int(lf + 1));
            pending_.erase(0, lf + 1);
            return LineRead::Ok;
        }
        if (pending_.size() >= maxLine) return LineRead::TooLong;
        searched = pending_.size();
        const LineRead got = fill(deadline);
        if (got != LineRead::Ok) return got;
    }
}

int MailConnection::readSmtpReply(Clock::time_point deadline) {
    for (;;) {
        const SmtpReply reply = scanSmtpReply(pending_.data(), pending_.size());
        if (reply.state == ReplyScan::Malformed) return -1;
        if (reply.state == ReplyScan::Complete) {
            pending_.erase(0, reply.used);
            return reply.code;
        }
        if (fill(deadline) != LineRead::Ok) return -1;
    }
}

bool MailConnection::send(const VunString& text, int timeoutSeconds) {
    if (text.length() == 0) return true;
    return sendAllWithin(fd_, text.cs(), text.length(), timeoutSeconds < 1 ? 1 : timeoutSeconds);
}

void MailConnection::drainPending() {
    pending_.clear();
    char chunk[kReadChunk];
    // Bounded, so that a peer that never stops sending cannot hold the call.
    for (int i = 0; i < kMaxDrainChunks && waitForSocket(fd_, POLLIN, 0) > 0; ++i) {
        const ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got <= 0) break;
    }
}

int mailTransferTimeout(Interpreter* I) {
    constexpr int kDefaultTimeout = 30;
    return integerSetting(I, "misc.mail_transfer_timeout", kDefaultTimeout, BelowOne::Fallback);
}
