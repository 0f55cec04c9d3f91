// The console streams: `VunIn`, a buffered text input over a descriptor
// (character, line and whole-text readers, '#' comment skipping for text
// tables), `StringVunIn`, the same over a string, and `VunOut`, a buffered
// output over a descriptor whose write and flush routines can be replaced.
// The globals `vunin` (standard input) and `vunout` (standard output) carry
// every byte the session reads from the user and prints to the user.
#pragma once

#include <cstdint>

#include "base/vunstring.h"

class VunRegex;
struct VunHooks;

// The descriptor routines of the streams. The read and write routines
// return the byte count (0 at end of input, negative on error).
using VunReadRoutine = int (*)(int fd, void* buffer, int count);
using VunWriteRoutine = int (*)(int fd, const void* bytes, int count);
using VunFlushRoutine = void (*)(int fd);

// The plain descriptor read and write.
int stub_read(int fd, void* buffer, int count);
int stub_write(int fd, const void* bytes, int count);
// Flushes the C standard input stream when `fd` is its descriptor; does
// nothing otherwise (standard output is never held by a `VunOut`).
void stub_flush(int fd);

// Always true.
bool readyForWrite(int fd);
// Always "*.*".
VunString guessExt(const VunString& name);

// The longest line the line readers take, in bytes: the environment setting
// VUN_MAX_LINE (read once, when the first stream is made), else 64 MiB.
int maxLineBytes();

// Buffered input over a descriptor. A refill reads 8192 bytes, or one byte
// when unbuffered (standard input, so that nothing typed after a line is
// taken from a reader that still needs it). A read error counts as end of
// input; a stream whose file failed to open (descriptor -1) is at its end.
class VunIn {
public:
    static constexpr int kBufferSize = 8192;
    static constexpr char kEndOfTransmission = 4;

    // Standard input: descriptor 0, not owned, buffered, unzip flag set.
    VunIn();
    // The file at `path`, opened read-only and owned, buffered; "stdin" is
    // the C standard input's descriptor, not owned, unbuffered. The integer
    // is not used. Only a regular file or a named pipe is read: anything
    // else (a device such as /dev/zero, a folder, a socket) leaves the
    // descriptor -1 with `notAFile` set, so that no reader waits for a line
    // end that never comes. With `unzip`, a file of 2 bytes or more that is
    // compressed is read through an uncompressed copy; when it
    // fails to decompress the descriptor is -1, as for a file that did not
    // open.
    VunIn(const char* path, int, bool unzip);
    // The open descriptor `fd`, closed on destruction when `owns`; buffered
    // unless `fd` is 0. `unzip` is only stored.
    VunIn(int fd, bool owns, bool unzip);
    // Closes an owned descriptor.
    virtual ~VunIn();
    VunIn(const VunIn&) = delete;
    VunIn& operator=(const VunIn&) = delete;

    // Up to `count` raw bytes past the read-ahead buffer; the count read,
    // 0 at end, negative on error. Advances `position`.
    virtual int read(void* dst, int count);
    // The size of the file behind the descriptor; 0 when unknown.
    virtual int64_t size();
    // The offset of the next character to be delivered.
    virtual int64_t currentPos();
    // `currentPos()` has reached `size()`.
    virtual bool atEnd();

    // The next character. With `allowEot` 0 the end-of-transmission byte
    // (Ctrl-D) stays unread and ends the input. False at end of input.
    bool readChar(char& c, int allowEot);
    // Steps back over the last character within the current buffer, so it
    // is delivered again. Always true.
    bool unreadChar();

    // One line into `s` (without its line end, which is "\n", "\r", "\r\n"
    // or NUL). A UTF-8 byte-order mark at the start of the input is no part
    // of the first line. A line longer than `maxLine` bytes ends the input: the answer
    // is false, `s` is empty and `lineTooLong` is set. `quoted` (the CSV mode): line ends inside
    // double quotes stay in the line and leading line ends are skipped; a double quote opens a
    // quoted section only at the start of a field (the line's start or
    // after a character of `delims`, "," when null), a doubled quote inside
    // a section stays in it, and any other quote is a plain character. `skipBlank`: lines of white
    // space are skipped (an empty line is still returned). `peekHeader` (not with `quoted`): a line
    // beginning "#>" is left unread and the answer is false with "#>" and the next character in
    // `s`. With `skipComments`, comment lines are skipped and an unquoted '#' ends the line's text.
    // False at end of input.
    bool readString(VunString& s, bool peekHeader, bool skipBlank, bool quoted,
                    const char* delims = nullptr);
    // The whole rest of the input (comments dropped with `skipComments`);
    // false when there is no character left.
    bool readIntoString(VunString& s);
    // The characters up to the next one of `delims` (consumed, not kept) or
    // the end; with no delimiters, one character. False at end of input.
    bool readString(const char* delims, VunString& s);
    // Lines, each preceded by "\n", up to the end, an empty line or a line
    // equal to `terminator` (when given). Always true.
    bool readStrings(VunString& s, const char* terminator);
    // The characters up to a NUL (consumed) or the end; the end-of-
    // transmission byte ends the input. False at end of input.
    bool readString0(VunString& s);
    // Everything to the end, end-of-transmission bytes included, after one
    // leading "\n". False at end of input.
    bool readStringBinary(VunString& s);

    VunReadRoutine readRoutine = stub_read;
    bool ownsFd = false;
    int fd = -1;
    char buffer[kBufferSize];
    int bufPos = 0;
    int bufCount = 0;      // 0 or less: nothing buffered
    int64_t position = 0;  // bytes delivered by `read`
    bool buffered = true;
    bool skipComments = false;
    char lastChar = 0;
    bool unzip = false;
    bool unzipFailed = false;      // the file opened but failed to decompress
    bool notAFile = false;         // the path names no regular file or pipe: not opened
    int maxLine = maxLineBytes();  // the longest line the line readers take
    bool lineTooLong = false;      // a line passed `maxLine`: the input ended there
    bool startSeen = false;        // the first line read looked for a byte-order mark
    VunString path;                // null for a descriptor, "buffer" for a string

private:
    // Reads the next buffer load when the buffer is used up; false at end.
    bool refill();
    // The next character with the comments dropped when `skipComments`.
    bool readTextChar(char& c);
    // After a delivered '#': when "#>" starts here, appends '>' and the
    // character after it to `s` and leaves the '#' unread.
    bool peekHeaderLine(VunString& s);
    // Makes `count` characters after the next unread one available in the
    // buffer, keeping the last delivered one before them; false when the
    // input ends first.
    bool fillAhead(int count);
    // Consumes the UTF-8 byte-order mark (EF BB BF) at the read position;
    // anything else stays unread.
    void skipByteOrderMark();
    // Consumes a '\n' that follows a '\r'.
    void skipLineFeed();
    // The rest of a line whose first character `first` is in `s`; the
    // answer says whether all its kept characters are white space.
    bool readLineRest(VunString& s, char first, bool quoted, const char* delims);
    // Appends the run of characters at the read position that need no
    // look (no line end, quote or comment sign) to `s` in one step; clears
    // `allBlank` when one is not white space. The run's length.
    int copyOrdinaryRun(VunString& s, bool& allBlank);
};

// A `VunIn` over a string that it holds: named "buffer", at its end when
// the text is used up.
class StringVunIn : public VunIn {
public:
    explicit StringVunIn(const VunString& text);
    ~StringVunIn() override;

    // Copies the next bytes of the text.
    int read(void* dst, int count) override;
    // The length of the text.
    int64_t size() override;

    VunString text;
};

// Buffered output over a descriptor. Standard output (descriptor 1) is
// never held, so prompts and messages appear at once; other descriptors
// gather output into 8192-byte blocks. A failed write is remembered.
class VunOut {
public:
    static constexpr int kBufferSize = 8192;

    // The console: standard output, not owned.
    VunOut();
    // The file at `path`, opened for reading and writing, created (mode
    // 0664) or emptied; owned when `owns` is not 0. An open failure leaves
    // the descriptor -1, so every write fails.
    VunOut(const char* path, int owns);
    // Writes out the held bytes and closes an owned descriptor.
    virtual ~VunOut();
    VunOut(const VunOut&) = delete;
    VunOut& operator=(const VunOut&) = delete;

    // `count` when the bytes were written or held; -1 when a write failed
    // (writing out the held bytes first included; the bytes are then not
    // taken). Standard output and large writes (8192 bytes or more, after
    // the held bytes) go to the write routine at once, as many calls as
    // it takes.
    virtual int write(const void* bytes, int count);
    // The character to the write routine at once, after any held bytes;
    // the routine's result, or -1 when writing out the held bytes failed.
    virtual int write(char c);
    // The pager (shell/pager.cpp). `startMore` turns it on for the output
    // that follows, `stopMore` off; both change nothing unless the shell
    // runs in none of its silent, web and no-pager modes, the write routine
    // is `stub_write` and the descriptor is a terminal. While it is on,
    // `write(bytes, count)` shows the output a screen at a time.
    virtual void startMore();
    virtual void stopMore();

    bool isStdOut() const { return fd == 1; }
    // Some write on this stream failed.
    bool failed() const { return writeFailed; }
    // Writes out the held bytes; true when every write on this stream so
    // far took all its bytes. The descriptor stays open.
    [[nodiscard]] bool finish();

    int paging = 0;
    int pageLines = 0;
    int column = 0;
    bool oneLine = false;
    bool searching = false;
    VunString lineText;
    int pagerQuit = 0;
    VunRegex* searchPattern = nullptr;  // owned
    char buffer[kBufferSize];
    int bufCount = 0;
    bool cutLongLines = false;
    VunWriteRoutine writeRoutine = stub_write;
    VunFlushRoutine flushRoutine = stub_flush;
    int fd = 1;
    bool ownsFd = false;
    bool writeFailed = false;
    // The system's error number of the first failed write (ENOSPC for a
    // write that took nothing); 0 while none failed.
    int writeError = 0;

private:
    // Remembers a failed write whose routine answered `result`.
    void noteFailure(int result);
    // Passes the held bytes to the write routine; false (and remembered)
    // when they were not all written. They count as gone either way.
    bool writeHeld();
    // The write routine's result for `count` bytes, remembered when failed.
    int writeThrough(const void* bytes, int count);
    // The write while paging is on: the screen-sized pieces of the output
    // with the pager's prompt between them. `count`, or 0 once the user
    // left the pager.
    int pagedWrite(const char* bytes, int count);
    // Whether this stream may page (see `startMore`).
    bool mayPage() const;
};

// The console. `vunin` reads standard input one byte at a time.
extern VunIn vunin;
extern VunOut vunout;

// Installs the console as the session output and input services of the
// base library: `outWrite`, `outFlush`, `outPending`, `sessionStream`,
// `streamWrite`, `readRestOfInput` and `pagerQuit`. The shell calls it
// while it starts.
void installConsoleHooks(VunHooks& hooks);
