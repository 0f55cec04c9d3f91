// AUTO_FILE: the owner of one open stdio stream. It opens the stream in its
// constructor, gives it a large buffer, closes it in its destructor (removing
// the file when it was opened as temporary) and reports every failure as one
// VunError (code 4674, "Cannot <operation> file \"<name>\""). On it stand
// the record files: RecordFile (fixed-size records addressed by number),
// CharFile (one-byte records read and written as strings) and VarrecordFile
// (records of varying length behind a size header, rewritable in place while
// they do not grow). Whoever makes one of these objects catches the
// VunError at the edge of its own component.
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/vunstring.h"

class AUTO_FILE {
public:
    // Stdio buffer size given to every stream: 2 MiB.
    static constexpr size_t kBufferSize = 2097152;

    // Opens `name` with fopen and `mode`. A temporary file is always a new
    // one, so with `temporary` the mode must contain "w"; the file is then
    // removed when the object is destroyed. Throws VunError with the
    // operation "make temporary" (wrong mode), "open", or "allocate buffer
    // for"; a failed constructor leaves no open stream and no temporary file.
    AUTO_FILE(const VunString& name, const VunString& mode, bool temporary);
    // Closes the stream; a temporary file is removed.
    virtual ~AUTO_FILE();
    AUTO_FILE(const AUTO_FILE&) = delete;
    AUTO_FILE& operator=(const AUTO_FILE&) = delete;

    // The open stream (owned by this object) and the path as given.
    FILE* file() const { return f; }
    const VunString& fileName() const { return name; }

    // Full buffering of `n` bytes with a buffer the C library allocates.
    void setBuffer(size_t n);

    // Rewinds the stream; the argument is not used.
    virtual void startPass(const VunString&);

    // Raises the failure of `operation` on this file.
    [[noreturn]] void throwOperation(const char* operation) const;
    [[noreturn]] void throwOperation(const VunString& operation) const;

protected:
    VunString name;
    bool temporary;
    FILE* f = nullptr;
    size_t bufferSize = kBufferSize;

private:
    // Closes the stream and removes a temporary file.
    void close();
};

// A file of records of one fixed size, addressed by 0-based number, read and
// written in place. Between operations the stream stands at the start of
// record `curPos`.
class RecordFile : public AUTO_FILE {
public:
    // Opens `name` as a new, empty file with `create` ("w+b"), else as an
    // existing one ("r+b"), which must hold a whole number of records
    // (otherwise the operation "open" fails). `recordSize` is not 0.
    RecordFile(const VunString& name, bool create, bool temporary, size_t recordSize);

    // The number of records in the file.
    size_t recordCount() const { return size; }
    size_t getRecordSize() const { return recordSize; }

    // Makes `p` the current record without moving the stream. Fails with
    // "set position after end of" beyond the last record + 1, and with "set
    // a too large position for" when the byte offset would not fit.
    void setCurPos(size_t p);
    // The current record number; "get the position after the end of" when
    // it lies beyond the end.
    size_t getCurPos() const;
    // Moves to record `p` (`size` is allowed: appending); "position at
    // offset <n> for" when the stream cannot be moved.
    void seek(size_t p);
    // Writes `record` (exactly recordSize bytes) at the current record and
    // advances; appending grows the file. "write into" on failure.
    void write(const VunString& record);
    // Reads the current record into `record` (which holds recordSize bytes
    // already) and advances. "read after the end of" at the end (the
    // position unchanged), "read" on failure.
    void read(VunString& record);
    // Rewinds: record 0, no last transfer.
    void startPass(const VunString&) override;

protected:
    // The number of records from the current one to the end.
    size_t recordsLeft() const { return size - curPos; }
    // The stream is moved before a read that follows a write and before a
    // write that follows a read, as stdio requires.
    void prepareRead();
    void prepareWrite();
    // Notes a transfer of `n` records at the current position.
    void afterRead(size_t n);
    void afterWrite(size_t n);

    size_t recordSize;
    size_t size = 0;
    size_t curPos = 0;
    // The last transfer: 0 none (after opening, seek or a new pass), 1 read,
    // 2 write.
    int lastOp = 0;
};

// A record file of one-byte records, read and written as strings.
class CharFile : public RecordFile {
public:
    CharFile(const VunString& name, bool create, bool temporary);

    // Writes the bytes of `s`, one record each.
    void writeChars(const VunString& s);
    // Reads `n` records as a string of `n` bytes; "read after the end of"
    // when fewer are left (nothing is read then).
    VunString readChars(size_t n);
};

// A file of records of varying length, one after the other: an 8-byte
// capacity, an 8-byte used length (little-endian, used <= capacity), then
// `capacity` bytes of which the first `used` hold the contents.
class VarrecordFile : public CharFile {
public:
    VarrecordFile(const VunString& name, bool create, bool temporary);

    // An 8-byte little-endian size, written and read at the current place.
    void writeSize(size_t n);
    size_t readSize();
    // At the end of the file appends a record holding `s`; inside the file
    // rewrites the record that starts at the current place, which keeps its
    // capacity ("write long record in the middle of the" for longer
    // contents, the record unchanged). The stream then stands at the next
    // record.
    void writeContents(const VunString& s);
    // The contents of the record at the current place; the stream then
    // stands at the next record. "read record with corrupted size for" when
    // the used length exceeds the capacity or the capacity the bytes left.
    VunString readContents();
};
