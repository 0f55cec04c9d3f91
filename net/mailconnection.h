// The line-oriented side of the mail clients: a connected socket read one
// reply line at a time under a deadline, and the pure scanners of SMTP
// replies and POP3 status lines and listings that the clients (and their
// replay tests) share. Every wait ends at its deadline; buffers grow with
// the bytes received and a line is refused past a fixed length.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/vunstring.h"

// ---- Pure scanners ------------------------------------------------------------

// The longest reply or listing line accepted, line end included.
inline constexpr size_t kMaxMailLine = 4096;
// The most bytes one SMTP reply (all its lines) may take.
inline constexpr size_t kMaxSmtpReply = 65536;

enum class ReplyScan {
    Incomplete,  // more bytes are needed
    Complete,    // a whole reply; `code` and `used` are set
    Malformed,   // not an SMTP reply (or too long)
};

struct SmtpReply {
    ReplyScan state = ReplyScan::Incomplete;
    int code = 0;     // the three digits of the last line
    size_t used = 0;  // bytes the reply takes, its last line end included
};

// Scans `n` bytes at `data` for one SMTP reply: lines of three digits
// followed by "-" (more lines follow) or by a blank or the line end (the
// last line). Every line must start with the same three digits. A line
// without its LF within kMaxMailLine bytes, or a reply past kMaxSmtpReply,
// is malformed.
SmtpReply scanSmtpReply(const char* data, size_t n);

// True when `line` starts with "+OK".
bool isPop3Ok(const VunString& line);

// `line` without its line end (any run of CR and LF at its end).
VunString withoutLineEnd(const VunString& line);

// One line of a POP3 listing (its end already cut): the first word goes to
// `id`, the last further word to `info` (empty when the line has one
// word). Words are separated by runs of blanks and tabs and kept whole.
// False for a line without any word.
bool splitListLine(const VunString& line, VunString& id, VunString& info);

// True when `text` holds a CR or LF byte.
bool hasLineBreak(const VunString& text);

// ---- The connection -------------------------------------------------------------

enum class LineRead {
    Ok,        // a line, its LF included, is in `line`
    TimedOut,  // the deadline passed first
    Closed,    // the peer closed (bytes before the close stay unread)
    Error,     // a socket error
    TooLong,   // no LF within the longest line allowed
};

// A connected socket read line by line. Does not own the descriptor.
class MailConnection {
public:
    using Clock = std::chrono::steady_clock;

    explicit MailConnection(int fd) : fd_(fd) {}

    int fd() const { return fd_; }

    // The next line from the socket, LF included, waiting until `deadline`;
    // TooLong when no LF comes within `maxLine` bytes.
    LineRead readLine(VunString& line, Clock::time_point deadline, size_t maxLine = kMaxMailLine);
    // Reads until `scan` finds a whole SMTP reply; its code, or -1 when the
    // deadline passes, the peer closes or the reply is malformed.
    int readSmtpReply(Clock::time_point deadline);
    // Sends all of `text`, each wait for room bounded by `timeoutSeconds`.
    bool send(const VunString& text, int timeoutSeconds);
    // Drops whatever input is waiting now, without waiting for more.
    void drainPending();

    // The deadline `seconds` from now.
    static Clock::time_point deadlineIn(int seconds);

private:
    // Receives what is there (waiting until `deadline`) onto `pending_`.
    LineRead fill(Clock::time_point deadline);

    int fd_;
    std::string pending_;
};

class Interpreter;
// `misc.mail_transfer_timeout` read now: whole seconds, 30 when it is not
// a positive integer.
int mailTransferTimeout(Interpreter* I);
