// The owning wrapper of a stdio stream and the record files built on it.
#include "base/autofile.h"

#include <unistd.h>

#include <cstdint>

#include "base/confine.h"
#include "base/exceptions.h"
#include "base/vundir.h"

// Opens one stdio stream per object and layers record access over it. The record classes keep a
// record number, a record count and the kind of the last transfer beside the stream's own
// position, and the two positions must agree whenever data moves. Each transfer first calls a
// prepare step, which repositions the stream if the direction changed, and then an after step,
// which advances the number. Variable-length records are built from the character reads and
// writes, so they inherit these checks.
AUTO_FILE::AUTO_FILE(const VunString& name, const VunString& mode, bool temporary)
    : name(name), temporary(temporary) {
    if (temporary && mode.index('w') < 0) throwOperation("make temporary");
    const bool writes = mode.index('w') >= 0 || mode.index('a') >= 0 || mode.index('+') >= 0;
    // Checked before fopen, because a "w" mode would already have truncated the file by the time
    // it opened.
    if (writes && !writeAllowed(name.cs())) throwOperation("open");
    f = std::fopen(name.cs(), mode.cs());
    if (f == nullptr) throwOperation("open");
    try {
        setBuffer(bufferSize);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the stream and
        // any temporary file are released here.
        close();
        throw;
    }
}

AUTO_FILE::~AUTO_FILE() { close(); }

// The null test makes a second call harmless.
void AUTO_FILE::close() {
    if (f == nullptr) return;
    std::fclose(f);
    f = nullptr;
    if (temporary) ::unlink(name.cs());
}

// Stdio accepts setvbuf only before any other operation on the stream, so call this straight after
// opening.
void AUTO_FILE::setBuffer(size_t n) {
    if (std::setvbuf(f, nullptr, _IOFBF, n) != 0) throwOperation("allocate buffer for");
}

void AUTO_FILE::startPass(const VunString&) { std::rewind(f); }

void AUTO_FILE::throwOperation(const char* operation) const {
    throw VunError::fileOperation(operation, name);
}

void AUTO_FILE::throwOperation(const VunString& operation) const { throwOperation(operation.cs()); }

// ---- RecordFile ----

RecordFile::RecordFile(const VunString& name, bool create, bool temporary, size_t recordSize)
    : AUTO_FILE(name, create ? "w+b" : "r+b", temporary), recordSize(recordSize) {
    VUN_CHECK(recordSize != 0);
    if (create) return;
    const long bytes = VunDir::fileSize(f);
    // With 4-byte records, 12 bytes give a size of 3, while 10 bytes leave a remainder of 2 and
    // are refused.
    if (bytes < 0 || static_cast<size_t>(bytes) % recordSize != 0) throwOperation("open");
    size = static_cast<size_t>(bytes) / recordSize;
    std::rewind(f);
}

void RecordFile::setCurPos(size_t p) {
    // The size test comes second: a position whose byte offset overflows
    // is always beyond the end, and is named for what it is.
    if (p >= SIZE_MAX / recordSize) throwOperation("set a too large position for");
    if (p > size) throwOperation("set position after end of");
    curPos = p;
}

size_t RecordFile::getCurPos() const {
    VUN_CHECK(static_cast<size_t>(ftello(f)) == curPos * recordSize);
    if (curPos > size) throwOperation("get the position after the end of");
    return curPos;
}

void RecordFile::seek(size_t p) {
    setCurPos(p);
    // Cannot wrap, since setCurPos has already refused such record numbers.
    const size_t offset = p * recordSize;
    if (offset > static_cast<size_t>(INT64_MAX) ||
        fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) {
        throwOperation(VunString::printf("position at offset %lu for", offset));
    }
    // Repositioning satisfies stdio's rule for switching direction, so either a read or a write
    // may follow.
    lastOp = 0;
}

void RecordFile::prepareWrite() {
    if (lastOp == 1) seek(getCurPos());
}

void RecordFile::prepareRead() {
    if (lastOp == 2) seek(curPos);
}

void RecordFile::afterWrite(size_t n) {
    lastOp = 2;
    curPos += n;
    // Overwriting leaves the count alone: with 3 records, writing record 2 keeps size at 3, and
    // the next write makes it 4.
    if (curPos > size) size = curPos;
}

void RecordFile::afterRead(size_t n) {
    lastOp = 1;
    curPos += n;
}

void RecordFile::write(const VunString& record) {
    VUN_CHECK(static_cast<size_t>(record.length()) == recordSize);
    prepareWrite();
    if (std::fwrite(record.cs(), 1, recordSize, f) != recordSize) throwOperation("write into");
    afterWrite(1);
}

void RecordFile::read(VunString& record) {
    VUN_CHECK(static_cast<size_t>(record.length()) == recordSize);
    if (curPos >= size) throwOperation("read after the end of");
    prepareRead();
    if (std::fread(record.chars(), 1, recordSize, f) != recordSize) throwOperation("read");
    afterRead(1);
}

void RecordFile::startPass(const VunString& s) {
    AUTO_FILE::startPass(s);
    curPos = 0;
    lastOp = 0;
}

// ---- CharFile ----

CharFile::CharFile(const VunString& name, bool create, bool temporary)
    : RecordFile(name, create, temporary, 1) {}

void CharFile::writeChars(const VunString& s) {
    // One-byte records: the bytes of `s` go out as one block.
    const size_t n = s.length();
    prepareWrite();
    if (std::fwrite(s.cs(), 1, n, f) != n) throwOperation("write into");
    afterWrite(n);
}

VunString CharFile::readChars(size_t n) {
    // Tested before the string is allocated, so an absurd length read from a file costs no memory.
    if (n > recordsLeft()) throwOperation("read after the end of");
    if (n > INT32_MAX) throwOperation("read");  // more than one string holds
    prepareRead();
    VunString s(static_cast<int>(n), '\0');
    if (n > 0 && std::fread(s.chars(), 1, n, f) != n) throwOperation("read");
    afterRead(n);
    return s;
}

// ---- VarrecordFile ----

namespace {

constexpr size_t kSizeBytes = 8;

}  // namespace

VarrecordFile::VarrecordFile(const VunString& name, bool create, bool temporary)
    : CharFile(name, create, temporary) {}

void VarrecordFile::writeSize(size_t n) {
    char bytes[kSizeBytes];
    // Lowest byte first: 300 is stored as 44, 1 and six zeros.
    for (size_t i = 0; i < kSizeBytes; ++i) bytes[i] = static_cast<char>(n >> (8 * i));
    writeChars(VunString(bytes, kSizeBytes));
}

size_t VarrecordFile::readSize() {
    const VunString bytes = readChars(kSizeBytes);
    size_t n = 0;
    // Without the unsigned char cast, a byte of 128 or more could sign-extend and set all the
    // higher bits.
    for (size_t i = 0; i < kSizeBytes; ++i)
        n |= static_cast<size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return n;
}

void VarrecordFile::writeContents(const VunString& s) {
    const size_t length = s.length();
    const size_t start = getCurPos();
    if (start == size) {
        // A new record has no spare room: capacity and used length are both the length of the
        // contents.
        writeSize(length);
        writeSize(length);
        writeChars(s);
        return;
    }
    const size_t capacity = readSize();
    // The first test keeps the unsigned subtraction in the second from wrapping.
    const bool corrupt = recordsLeft() < kSizeBytes || capacity > recordsLeft() - kSizeBytes;
    const char* refusal = corrupt             ? "read record with corrupted size for"
                          : length > capacity ? "write long record in the middle of the"
                                              : nullptr;
    if (refusal != nullptr) {
        // Returns to the record's header, so a refused write leaves the position as it was.
        seek(start);
        throwOperation(refusal);
    }
    // The stream now stands after the capacity, so only the used length is replaced. Writing 4
    // bytes into a record at 0 with capacity 10 fills offsets 16 to 19, and the next record starts
    // at 26.
    writeSize(length);
    writeChars(s);
    // The unused rest of the record is skipped, so that the next transfer
    // meets the next record's header rather than old contents.
    seek(start + 2 * kSizeBytes + capacity);
}

VunString VarrecordFile::readContents() {
    const size_t capacity = readSize();
    const size_t used = readSize();
    // Both lengths come from the file: neither may reach past its end, nor
    // beyond what one string holds.
    if (used > capacity || capacity > recordsLeft() || used > INT32_MAX)
        throwOperation("read record with corrupted size for");
    VunString contents = readChars(used);
    // With capacity 10 and 4 bytes used, 6 are skipped; a full record already ends at the next
    // header.
    if (used < capacity) seek(curPos + (capacity - used));
    return contents;
}
