// FileValue: the open file behind an instance of the script class "file".
// It wraps one POSIX descriptor with an 8192-byte read buffer and offers
// reading by delimiter or by count, writing, positioning by byte or by line,
// size, position, modification time and closing. Every system-call failure
// is reported once through the script error writer (unless reporting is off)
// and the operation answers -1.
//
// The logical read position is the descriptor's offset less the buffered
// bytes not yet read.
#pragma once

#include <cstdint>

#include "base/vunstring.h"
#include "values/values.h"

class FileValue final : public Value {
public:
    static constexpr int kBufferSize = 8192;

    // Kinds of a Seek.
    enum SeekKind { kFromStart = 0, kFromEnd = 1, kToLine = 2 };

    // Over `descriptor` (-1: no open file, no buffer). Standard input (0) is
    // read one byte per system call. The value owns the descriptor: it is
    // closed when the value goes (never 0, 1 or 2).
    explicit FileValue(int descriptor);
    ~FileValue() override;

    // A new value on a duplicate of the descriptor with the same buffered
    // bytes, flags and attribute list.
    Value* makeCopy() override;
    // "\"private member\"", whatever the value holds.
    VunString asString(const char* format, const char* format2) override;

    int descriptor() const { return descriptor_; }
    bool Opened() const { return descriptor_ != -1; }
    bool reportErrors() const { return reportErrors_; }
    void setReportErrors(bool on) { reportErrors_ = on; }

    // Reports "%s: bad file descriptor" and answers true when there is no
    // open file.
    bool WrongDescriptor(const char* label);
    // Reports "%s: I/O Error. %s%s." with the system's text of errno.
    void Error(const char* label);

    // Closes the descriptor (never 0, 1 or 2); 0, or -1 when the system
    // call fails (state unchanged).
    int Close();
    // The file's size; -1 on failure.
    int64_t Length();
    // The logical read position; -1 on failure.
    int64_t Position();
    // A new date value of the modification time (local time), or a null of
    // the date type.
    Value* FileDate();

    // Writes `n` bytes at the logical position (buffered bytes not yet read
    // are given back first); the count written, or -1.
    int64_t Write(const char* bytes, int64_t n);
    // Appends the rest of `source`, from its logical position to its end,
    // in pieces; the count written, or -1.
    int64_t Write(FileValue* source);

    // Reads up to the next `delimiter` (consumed, not stored), appending to
    // `text`; the length of `text`, or -1 when no byte could be read. An
    // empty (or null) delimiter reads one byte. Delimiters of any length are
    // found wherever they stand, overlapping ones included.
    int64_t Read(const VunString& delimiter, VunString& text);
    // Appends bytes until `text` holds `n`; n, or at the end of the data the
    // length of `text` when positive, else -1 (also for n <= 0).
    int64_t Read(VunString& text, int64_t n);

    // Positions by `kind`: from the start, relative to the end, or at the
    // start of line `offset` (from 1); the new position or -1.
    int64_t Seek(int64_t offset, int kind);

private:
    // Makes a byte available at next_; false at the end of the data.
    bool refill();
    // Gives back the buffered bytes not yet read: the descriptor moves to the
    // logical position and the buffer empties. False (reported through
    // `label`) when the move fails.
    bool dropReadAhead(const char* label);

    int descriptor_;
    char* buffer_ = nullptr;
    int filled_ = 0;
    int next_ = 0;
    bool buffered_;
    bool reportErrors_ = true;
};
