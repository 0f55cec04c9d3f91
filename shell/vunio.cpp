// The console streams: buffered input and output over descriptors, the
// string input, the console globals and the hooks through which the base
// library writes to the session output.
#include "shell/vunio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/confine.h"
#include "base/hooks.h"
#include "base/misc.h"
#include "base/vundir.h"
#include "base/vunregex.h"
#include "io/vununzip.h"
#include "shell/interpreter.h"
#include "values/values.h"

// Made before the entry point runs and destroyed at exit in reverse order:
// `vunout` goes before `vunin`.
VunIn vunin(0, false, true);
VunOut vunout;

namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Empties `s`, keeping its buffer when it is the only holder (line readers
// reuse one string for every line).
void emptyText(VunString& s) {
    if (s.isUnlinked())
        s.resize(0);
    else
        s = "";
}

}  // namespace

// ---- Descriptor routines --------------------------------------------------

int stub_read(int fd, void* buffer, int count) {
    return static_cast<int>(::read(fd, buffer, static_cast<size_t>(std::max(count, 0))));
}

int stub_write(int fd, const void* bytes, int count) {
    return static_cast<int>(::write(fd, bytes, static_cast<size_t>(std::max(count, 0))));
}

void stub_flush(int fd) {
    if (fd == fileno(stdin)) std::fflush(stdin);
}

bool readyForWrite(int) { return true; }

VunString guessExt(const VunString&) { return VunString("*.*"); }

// ---- VunIn: construction ----------------------------------------------------

int maxLineBytes() {
    static const int bytes = envIntSetting("VUN_MAX_LINE", 64 << 20);
    return bytes;
}

namespace {

// Whether the open descriptor `fd` is a regular file or a named pipe, the
// inputs that end.
bool isFileOrPipe(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

VunIn::VunIn() : fd(0), unzip(true) {}

VunIn::VunIn(const char* name, int, bool unzipFlag) : unzip(unzipFlag), path(name) {
    if (name != nullptr && std::strcmp(name, "stdin") == 0) {
        fd = fileno(stdin);
        buffered = false;
        return;
    }
    // Close-on-exec: commands started through the system shell do not
    // inherit the files a script reads.
    fd = name != nullptr ? ::open(name, O_RDONLY | O_CLOEXEC) : -1;
    ownsFd = true;
    if (fd >= 0 && !isFileOrPipe(fd)) {
        ::close(fd);
        fd = -1;
        notAFile = true;
        return;
    }
    // A compressed file is read through its decompressed copy; a file that
    // fails to decompress leaves the stream failed (descriptor -1) after the
    // decoder's message, so no reader takes a partial copy for the file.
    if (unzip && fd > 0 && VunDir::fileSize(fd) >= 2) {
        fd = checkUnzip(name, fd);
        unzipFailed = fd < 0;
    }
}

VunIn::VunIn(int descriptor, bool owns, bool unzipFlag)
    : ownsFd(owns), fd(descriptor), buffered(descriptor != 0), unzip(unzipFlag) {}

VunIn::~VunIn() {
    if (ownsFd && fd != -1) ::close(fd);
}

// ---- VunIn: raw reading -------------------------------------------------------

int VunIn::read(void* dst, int count) {
    const int n = readRoutine(fd, dst, count);
    // An error reads nothing: the position stays where it was.
    if (n > 0) position += n;
    return n;
}

int64_t VunIn::size() {
    const long n = VunDir::fileSize(fd);
    return n > 0 ? n : 0;
}

int64_t VunIn::currentPos() { return position - (bufCount - bufPos); }

bool VunIn::atEnd() { return currentPos() >= size(); }

bool VunIn::refill() {
    if (bufCount > 0 && bufPos < bufCount) return true;
    if (lineTooLong) return false;
    // An error holds nothing, so the position stays right.
    bufCount = std::max(read(buffer, buffered ? kBufferSize : 1), 0);
    bufPos = 0;
    return bufCount > 0;
}

// ---- VunIn: characters ------------------------------------------------------------

bool VunIn::readChar(char& c, int allowEot) {
    if (!refill()) return false;
    const char next = buffer[bufPos++];
    if (allowEot == 0 && next == kEndOfTransmission) {
        --bufPos;
        return false;
    }
    c = next;
    lastChar = next;
    return true;
}

bool VunIn::unreadChar() {
    if (bufPos > 0) --bufPos;
    return true;
}

bool VunIn::readTextChar(char& c) {
    for (;;) {
        if (!readChar(c, 1)) return false;
        if (!skipComments || c != '#') return true;
        char next = 0;
        if (!readChar(next, 1)) return false;
        if (next == '>') {
            // "#>" header lines of text tables are data.
            unreadChar();
            c = '#';
            return true;
        }
        while (next != '\n') {
            if (!readChar(next, 1)) return false;
        }
    }
}

void VunIn::skipLineFeed() {
    char next = 0;
    if (readChar(next, 1) && next != '\n') unreadChar();
}

bool VunIn::fillAhead(int count) {
    if (bufCount - bufPos >= count) return true;
    // Keep the delivered character, so that it can still be stepped back
    // over, and make room behind what is left.
    const int keep = bufCount - (bufPos - 1);
    std::memmove(buffer, buffer + bufPos - 1, static_cast<size_t>(keep));
    bufPos = 1;
    bufCount = keep;
    while (bufCount - bufPos < count) {
        const int n = read(buffer + bufCount, buffered ? kBufferSize - bufCount : 1);
        if (n <= 0) return false;
        bufCount += n;
    }
    return true;
}

bool VunIn::peekHeaderLine(VunString& s) {
    // The look-ahead fills the buffer when "#>" is split between two loads,
    // and on standard input it reads no further than the current line.
    if (!fillAhead(1) || buffer[bufPos] != '>') return false;
    s.append('>');
    if (fillAhead(2)) s.append(buffer[bufPos + 1]);
    --bufPos;
    return true;
}

// ---- VunIn: lines -------------------------------------------------------------------

namespace {

// The characters a line scan must look at one by one: line ends, double
// quotes and, when comments are dropped, '#'. Everything else is copied in
// runs straight out of the buffer.
struct LineSpecials {
    bool plain[256] = {};
    bool comments[256] = {};
    LineSpecials() {
        for (const unsigned char c : {'\n', '\r', '\0', '"'}) plain[c] = comments[c] = true;
        comments[static_cast<unsigned char>('#')] = true;
    }
};

const LineSpecials kLineSpecials;

}  // namespace

int VunIn::copyOrdinaryRun(VunString& s, bool& allBlank) {
    const bool* special = skipComments ? kLineSpecials.comments : kLineSpecials.plain;
    int end = bufPos;
    while (end < bufCount && !special[static_cast<unsigned char>(buffer[end])]) ++end;
    const int n = end - bufPos;
    if (n == 0) return 0;
    for (int k = bufPos; allBlank && k < end; ++k) allBlank = isWhiteSpace(buffer[k]);
    s.quickAdd(buffer + bufPos, n);
    lastChar = buffer[end - 1];
    bufPos = end;
    return n;
}

bool VunIn::readLineRest(VunString& s, char first, bool quoted, const char* delims) {
    bool inQuotes = first == '"';
    bool allBlank = isWhiteSpace(first);
    // A line that starts with '#' is a comment unless "#>" follows; the
    // caller drops it, and quotes in it do not join it to the next line.
    bool hashFirst = skipComments && first == '#';
    bool inComment = false;
    // In the CSV mode a double quote opens a quoted section only at the
    // start of a field (line start or after a delimiter character), so a
    // stray quote inside a field does not swallow the lines after it.
    const char* fieldDelims = delims != nullptr ? delims : ",";
    char previous = first;
    char c = 0;
    for (;;) {
        if (!hashFirst && !inComment && copyOrdinaryRun(s, allBlank) > 0) previous = s.last();
        if (s.length() > maxLine) {
            // Nothing more is delivered: no reader takes the rest of such an
            // input for lines.
            lineTooLong = true;
            bufPos = bufCount;
            break;
        }
        if (!readChar(c, 1)) break;
        if (isLineEnd(c) && !(quoted && inQuotes)) {
            if (c == '\r') skipLineFeed();
            break;
        }
        if (hashFirst) {
            hashFirst = false;
            inComment = c != '>';
        }
        if (inComment) continue;
        if (c == '"') {
            if (!quoted) {
                inQuotes = !inQuotes;
            } else if (inQuotes) {
                // A doubled quote inside a section is one quote character.
                char next = 0;
                if (readChar(next, 1)) {
                    if (next == '"') {
                        s.append(c);
                        s.append(next);
                        previous = next;
                        allBlank = false;
                        continue;
                    }
                    unreadChar();
                }
                inQuotes = false;
            } else if (std::strchr(fieldDelims, previous) != nullptr && previous != '\0') {
                inQuotes = true;
            }
        } else if (c == '#' && skipComments && !inQuotes) {
            inComment = true;
            continue;
        }
        s.append(c);
        previous = c;
        if (!isWhiteSpace(c)) allBlank = false;
    }
    return allBlank;
}

void VunIn::skipByteOrderMark() {
    char c = 0;
    if (!readChar(c, 1)) return;
    if (c == '\xEF' && fillAhead(2) && buffer[bufPos] == '\xBB' && buffer[bufPos + 1] == '\xBF') {
        bufPos += 2;
        return;
    }
    unreadChar();
}

bool VunIn::readString(VunString& s, bool peekHeader, bool skipBlank, bool quoted,
                       const char* delims) {
    // Files saved by spreadsheets and editors often begin with a byte-order
    // mark; it would otherwise become part of the first column's name.
    if (!startSeen) {
        startSeen = true;
        if (currentPos() == 0) skipByteOrderMark();
    }
    for (;;) {
        emptyText(s);
        char c = 0;
        if (!readChar(c, 1)) return false;
        if (quoted) {
            while (isLineEnd(c)) {
                if (!readChar(c, 1)) return false;
            }
        } else if (isLineEnd(c)) {
            if (c == '\r') skipLineFeed();
            return true;
        }
        s.append(c);
        if (peekHeader && !quoted && c == '#' && peekHeaderLine(s)) return false;
        const bool allBlank = readLineRest(s, c, quoted, delims);
        if (lineTooLong) {
            emptyText(s);
            return false;
        }
        if (allBlank && skipBlank) continue;
        if (skipComments && s[0] == '#' && (s.length() < 2 || s[1] != '>')) continue;
        return true;
    }
}

// ---- VunIn: whole texts ---------------------------------------------------------------

bool VunIn::readIntoString(VunString& s) {
    emptyText(s);
    if (!skipComments) {
        // Whole buffer loads at a time.
        while (refill()) {
            s.quickAdd(buffer + bufPos, bufCount - bufPos);
            lastChar = buffer[bufCount - 1];
            bufPos = bufCount;
        }
        return !s.isEmpty();
    }
    char c = 0;
    while (readTextChar(c)) s.append(c);
    return !s.isEmpty();
}

bool VunIn::readString(const char* delims, VunString& s) {
    emptyText(s);
    char c = 0;
    if (!readTextChar(c)) return false;
    const size_t nDelims = delims != nullptr ? std::strlen(delims) : 0;
    if (nDelims == 0) {
        s.append(c);
        return true;
    }
    const auto isDelim = [&](char x) { return std::memchr(delims, x, nDelims) != nullptr; };
    for (;;) {
        if (isDelim(c)) return true;
        s.append(c);
        // The run of ordinary characters still in the buffer, in one step.
        int end = bufPos;
        while (end < bufCount && !isDelim(buffer[end]) && !(skipComments && buffer[end] == '#'))
            ++end;
        if (end > bufPos) {
            s.quickAdd(buffer + bufPos, end - bufPos);
            lastChar = buffer[end - 1];
            bufPos = end;
        }
        if (!readTextChar(c)) return true;
    }
}

bool VunIn::readStrings(VunString& s, const char* terminator) {
    emptyText(s);
    VunString line;
    while (readString(line, false, false, false)) {
        if (line.isEmpty()) break;
        if (terminator != nullptr && std::strcmp(line.cs(), terminator) == 0) break;
        s += "\n";
        s += line;
    }
    return true;
}

bool VunIn::readString0(VunString& s) {
    emptyText(s);
    char c = 0;
    if (!readChar(c, 0)) return false;
    while (c != '\0') {
        s.append(c);
        if (!readChar(c, 0)) break;
    }
    return true;
}

bool VunIn::readStringBinary(VunString& s) {
    emptyText(s);
    char c = 0;
    if (!readChar(c, 1)) return false;
    if (c != '\n') s.append(c);
    while (readChar(c, 1)) s.append(c);
    return true;
}

// ---- StringVunIn --------------------------------------------------------------------------

StringVunIn::StringVunIn(const VunString& source) : text(source) { path = "buffer"; }

StringVunIn::~StringVunIn() = default;

int StringVunIn::read(void* dst, int count) {
    const int64_t left = text.length() - position;
    const int n = static_cast<int>(std::clamp<int64_t>(count, 0, left));
    if (n > 0) std::memcpy(dst, text.cs() + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int64_t StringVunIn::size() { return text.length(); }

// ---- VunOut ---------------------------------------------------------------------------------

VunOut::VunOut() = default;

VunOut::VunOut(const char* name, int owns) : ownsFd(owns != 0) {
    fd = name != nullptr && writeAllowed(name)
             ? ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0664)
             : -1;
}

VunOut::~VunOut() {
    if (bufCount > 0) writeHeld();
    if (ownsFd && fd != -1) ::close(fd);
    delete searchPattern;
}

int VunOut::writeThrough(const void* bytes, int count) {
    // A short write (a pipe, a file reaching its size limit) is written on:
    // the rest either goes too or fails with its own error.
    const auto* from = static_cast<const char*>(bytes);
    int done = 0;
    while (done < count) {
        const int n = writeRoutine(fd, from + done, count - done);
        if (n <= 0) {
            noteFailure(n);
            return -1;
        }
        done += n;
    }
    return count;
}

bool VunOut::finish() {
    if (bufCount > 0) writeHeld();
    return !writeFailed;
}

bool VunOut::writeHeld() {
    // Pipes and devices may take less than asked: the rest is written on.
    int done = 0;
    while (done < bufCount) {
        const int n = writeRoutine(fd, buffer + done, bufCount - done);
        if (n <= 0) {
            noteFailure(n);
            break;
        }
        done += n;
    }
    const bool ok = done >= bufCount;
    bufCount = 0;
    return ok;
}

void VunOut::noteFailure(int result) {
    if (!writeFailed) writeError = result < 0 && errno != 0 ? errno : ENOSPC;
    writeFailed = true;
}

int VunOut::write(const void* bytes, int count) {
    if (count < 0) return -1;
    if (paging == 1) return pagedWrite(static_cast<const char*>(bytes), count);
    if (isStdOut()) return writeThrough(bytes, count);
    if (count < kBufferSize) {
        if (bufCount + count > kBufferSize - 1 && bufCount > 0 && !writeHeld()) return -1;
        std::memcpy(buffer + bufCount, bytes, static_cast<size_t>(count));
        bufCount += count;
        return count;
    }
    if (bufCount > 0 && !writeHeld()) return -1;
    return writeThrough(bytes, count);
}

int VunOut::write(char c) {
    // Held bytes go first, so the character keeps its place in the output.
    if (bufCount > 0 && !writeHeld()) return -1;
    return writeThrough(&c, 1);
}

// ---- Console hooks ----------------------------------------------------------------------------

namespace {

void streamWrite(void* stream, const char* bytes, size_t length) {
    VunOut& out = *static_cast<VunOut*>(stream);
    // A write takes an int count: longer texts go in pieces.
    while (length > 0) {
        const int piece = static_cast<int>(std::min<size_t>(length, INT_MAX));
        out.write(bytes, piece);
        bytes += piece;
        length -= static_cast<size_t>(piece);
    }
}

void consoleWrite(const char* bytes, size_t length) { streamWrite(&vunout, bytes, length); }

void consoleFlush() { vunout.flushRoutine(vunout.fd); }

size_t consolePending(const char** bytes) {
    *bytes = vunout.bufCount > 0 ? vunout.buffer : nullptr;
    return vunout.bufCount > 0 ? static_cast<size_t>(vunout.bufCount) : 0;
}

void* consoleStream() { return &vunout; }

// Replaces `text` with what is left of `in`, up to `limit` bytes (all of it
// when negative): the read-ahead buffer first, then blocks read straight
// into the string. False, with `text` empty, when the text would pass the
// longest string.
bool readBlocks(VunIn& in, VunString& text, int64_t limit) {
    emptyText(text);
    int64_t room = limit < 0 ? INT64_MAX : limit;
    const int held = static_cast<int>(std::clamp<int64_t>(in.bufCount - in.bufPos, 0, room));
    if (held > 0) {
        text.quickAdd(in.buffer + in.bufPos, held);
        in.bufPos += held;
        room -= held;
    }
    while (room > 0) {
        const int length = text.length();
        const int want = static_cast<int>(std::min<int64_t>(
            {room, VunIn::kBufferSize, static_cast<int64_t>(INT_MAX) - 1 - length}));
        if (want == 0) {
            // Full: one more byte makes the text too long.
            char probe = 0;
            if (in.read(&probe, 1) <= 0) break;
            text = "";
            return false;
        }
        if (length + want >= text.allocated()) text.qAllocate(length + want, true);
        const int n = in.read(text.chars() + length, want);
        if (n <= 0) break;
        text.qAssignLength(length + n);
        room -= n;
    }
    if (!text.isEmpty()) in.lastChar = text.last();
    return true;
}

bool readRestOfInput(void* stream, VunString& text) {
    VunIn& in = *static_cast<VunIn*>(stream);
    return readBlocks(in, text, std::max<int64_t>(in.size() - in.currentPos(), 0)) &&
           !text.isEmpty();
}

int64_t inputLeft(void* stream) {
    VunIn& in = *static_cast<VunIn*>(stream);
    return std::max<int64_t>(in.size() - in.currentPos(), 0);
}

VunString inputPath(void* stream) {
    const VunString& path = static_cast<VunIn*>(stream)->path;
    return path.isNull() ? VunString("") : path;
}

// A descriptor for reading the regular file `path`, opened without waiting
// (a FIFO has no writer to wait for) and blocking again once known to be a
// regular file; -1 when it does not open, -2 when it is no regular file.
int openRegularFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -2;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

NamedInput readNamedInput(const char* path, bool unzip, int64_t limit, VunString& text) {
    emptyText(text);
    std::unique_ptr<VunIn> in;
    if (std::strcmp(path, "stdin") == 0) {
        in = std::make_unique<VunIn>(path, 0, false);
    } else {
        const int fd = openRegularFile(path);
        if (fd < 0) return fd == -2 ? NamedInput::NotRegular : NamedInput::Missing;
        in = std::make_unique<VunIn>(fd, true, unzip);
        if (unzip && VunDir::fileSize(fd) >= 2) {
            in->fd = checkUnzip(path, fd);
            in->unzipFailed = in->fd < 0;
            if (in->fd < 0) return NamedInput::Missing;
        }
    }
    // One byte past the limit tells a text of exactly `limit` bytes from a
    // longer one without reading the rest.
    if (readBlocks(*in, text, limit + 1) && text.length() <= limit) return NamedInput::Read;
    emptyText(text);
    return NamedInput::TooLarge;
}

bool readLine(void* stream, VunString& line, bool peekHeader, bool skipBlank, bool quoted,
              const char* delimiters) {
    return static_cast<VunIn*>(stream)->readString(line, peekHeader, skipBlank, quoted, delimiters);
}

bool setInputComments(void* stream, bool on) {
    VunIn& in = *static_cast<VunIn*>(stream);
    const bool was = in.skipComments;
    in.skipComments = on;
    return was;
}

bool isConsoleInput(void* stream) {
    const VunIn* in = static_cast<VunIn*>(stream);
    return in == &vunin || (in->fd == fileno(stdin) && in->path != "buffer");
}

// Reads until the end of the input, not up to a size the descriptor
// reports: a pipe or a device reports none and still has bytes to give.
bool readRawInput(void* stream, VunString& text, VunString& error) {
    VunIn& in = *static_cast<VunIn*>(stream);
    emptyText(text);
    if (in.bufPos < in.bufCount) {
        text.quickAdd(in.buffer + in.bufPos, in.bufCount - in.bufPos);
        in.bufPos = in.bufCount;
    }
    // The bytes go straight into the string. A file that reports its size
    // gets room for all of it (and one byte more, to see its end) at once;
    // anything else, a pipe above all, grows the room by half each time.
    int length = text.length();
    const int64_t left = in.size() - in.currentPos();
    int64_t room = left > 0 ? left + 1 : VunIn::kBufferSize;
    int capacity = length;
    for (;;) {
        if (capacity == length) {
            const int64_t most = INT_MAX - 1 - static_cast<int64_t>(length);
            if (room > most) room = most;
            if (room <= 0) {
                error = "text too long";
                text.resize(length);
                return false;
            }
            capacity = length + static_cast<int>(room);
            text.resize(capacity);
            room = std::max<int64_t>(VunIn::kBufferSize, capacity / 2);
        }
        const int n = in.read(text.chars() + length, capacity - length);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            text.resize(length);
            return false;
        }
        length += n;
    }
    text.resize(length);
    if (!text.isEmpty()) in.lastChar = text.last();
    return true;
}

bool readValueText(void* value, const VunString& text, VunString& error) {
    StringVunIn in(text);
    return static_cast<Value*>(value)->fromText(Current_Interpreter, in, error, "", true,
                                                static_cast<RWStyle>(2), true);
}

bool consolePagerQuit() { return vunout.paging != 0 && vunout.pagerQuit != 0; }

}  // namespace

void installConsoleHooks(VunHooks& hooks) {
    hooks.outWrite = consoleWrite;
    hooks.outFlush = consoleFlush;
    hooks.outPending = consolePending;
    hooks.sessionStream = consoleStream;
    hooks.streamWrite = streamWrite;
    hooks.readRestOfInput = readRestOfInput;
    hooks.readNamedInput = readNamedInput;
    hooks.inputPath = inputPath;
    hooks.inputLeft = inputLeft;
    hooks.readLine = readLine;
    hooks.setInputComments = setInputComments;
    hooks.isConsoleInput = isConsoleInput;
    hooks.readRawInput = readRawInput;
    hooks.readValueText = readValueText;
    hooks.pagerQuit = consolePagerQuit;
}
