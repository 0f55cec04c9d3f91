// The binary streams through which every binary file and packet is written
// and read, and the system's binary encoding rules:
// - multi-byte items are little-endian unless the operation ends in "BE";
// - the plain long item is 4 bytes (the low 32 bits), read back
//   sign-extended (zero-extended for unsigned long); write8/read8 keep 64;
// - the packed length of n: one byte 0x80 | n for n up to 120, else four
//   bytes big-endian (top bit clear); the packed null is the byte 0xF9;
//   first bytes 0xFA to 0xFF are invalid; the four-byte form of a value up
//   to 120 is read but never written;
// - a skippable section is an 8-byte little-endian count of the body bytes
//   after it, written as a placeholder and patched when the body is done
//   (BinSizeTag); a reader moves to the section's end whatever it consumed
//   (BinSectionReader), so older readers skip fields newer writers add;
// - a byte is read once: when a damaged section's body ran past the
//   section's stored end, the bytes it read there are spent, and while the
//   cursor stands among them nothing is left to read (so nested damaged
//   sections cannot make a reader go over the same bytes again and again).
#pragma once

#include <type_traits>

#include "base/vunstring.h"

// Fixed-width type names of the binary formats.
using Byte = unsigned char;
using Int16 = short;
using Word16 = unsigned short;
using Word32 = unsigned int;

// Reader over a memory buffer that it neither owns nor changes; the buffer
// must outlive the stream. Every read returns true when the item lay wholly
// inside the buffer; otherwise it returns false and changes nothing.
class IBinStream {
public:
    // Over the `length` bytes at `bytes`.
    IBinStream(const char* bytes, long length)
        : start_(bytes), cursor_(bytes), length_(length), end_(bytes + length), spent_(bytes) {}
    // Over the bytes of `s` (none for a null string). Nothing is copied.
    explicit IBinStream(const VunString& s) : IBinStream(s.cs(), s.length()) {}
    // A temporary string would die before the stream reads it.
    explicit IBinStream(VunString&&) = delete;

    bool read(bool& v);  // any non-zero byte is true
    bool read(signed char& v) { return read1(v); }
    bool read(unsigned char& v) { return read1(v); }
    bool read(short& v) { return read2(v); }
    bool read(unsigned short& v) { return read2(v); }
    bool read(int& v) { return read4(v); }
    bool read(unsigned int& v) { return read4(v); }
    // The 4-byte plain long item, sign-extended / zero-extended.
    bool read(long& v);
    bool read(unsigned long& v);

    bool read1(signed char& v);
    bool read1(unsigned char& v);
    bool read2(short& v);
    bool read2(unsigned short& v);
    bool read4(int& v);
    bool read4(unsigned int& v);
    bool read4(float& v);
    bool read8(long& v);
    bool read8(unsigned long& v);
    bool read8(double& v);
    bool read4BE(int& v);
    bool read4BE(unsigned int& v);

    // Steps back over the byte just read and reads 4 bytes big-endian (the
    // four-byte packed length, whose first byte has been consumed). Stepping
    // back before the start is a failed check.
    bool read3MoreBE(unsigned int& v);

    // Reads a packed length or the packed null (then `n` is 0 and `*isNull`
    // true). False at the end of the buffer, for a first byte 0xFA to 0xFF
    // (which stays consumed) and for a four-byte form cut off by the end
    // (the cursor then stays on its first byte).
    bool readPackedLength(int& n, bool* isNull = nullptr);

    // Copies up to `n` >= 0 bytes into `p` and returns their number, fewer
    // only at the end of the buffer.
    long sgetn(char* p, long n);
    // Moves past the next `n` bytes when 0 <= n <= the bytes left; otherwise
    // returns false and stays where it is. A stored length is compared with
    // what is left, never added to the position first.
    bool skip(long n);
    // Bytes that can still be read: those not yet read, none while the
    // cursor stands among spent bytes.
    long bytesLeft() const { return end_ - cursor_; }

    long nofReadBytes() const { return cursor_ - start_; }
    // Bytes in the buffer, read or not.
    long length() const { return length_; }

private:
    // Takes the next `W` bytes, or returns null and changes nothing.
    template <int W>
    const unsigned char* take();
    // Reads a `W`-byte item into `v` in its byte order.
    template <int W, typename T>
    bool readItem(T& v, bool bigEndian);

    // Moves the cursor to `p`, the end of a section. Moving back from where
    // the body stopped spends the bytes up to there.
    void endSectionAt(const char* p);

    const char* start_;
    const char* cursor_;
    long length_;
    // Where reading stops: the buffer's end, or the cursor itself while it
    // stands before `spent_`.
    const char* end_;
    // The furthest point a section's body reached before the cursor was
    // moved back to the section's end; the bytes before it have been read.
    const char* spent_;

    friend class BinSectionReader;
};

// Writer appending to a string that it owns, or filling a caller's buffer of
// fixed capacity. Every write returns true (the result lets format writers
// chain their steps); exhausted memory throws std::bad_alloc. Writing past
// a fixed buffer's capacity is a failed check: that buffer never grows.
// Not reentrant: items are assembled in one class-wide scratch area.
class OBinStream {
public:
    // Appends to a new empty string.
    OBinStream();
    // Fills the `capacity` bytes at `buffer`, which stay the caller's; for
    // packets whose exact size is measured first.
    OBinStream(char* buffer, int capacity);
    ~OBinStream();
    OBinStream(const OBinStream&) = delete;
    OBinStream& operator=(const OBinStream&) = delete;

    // The bytes written so far; copy it to keep them (the copy shares).
    const VunString& data() const { return data_; }
    long nofWrittenBytes() const { return data_.length(); }

    bool write(bool v);
    bool write(signed char v) { return write1(v); }
    bool write(unsigned char v) { return write1(v); }
    bool write(short v) { return write2(v); }
    bool write(unsigned short v) { return write2(v); }
    bool write(int v) { return write4(v); }
    bool write(unsigned int v) { return write4(v); }
    // The 4-byte plain long item: the low 32 bits.
    bool write(long v);
    bool write(unsigned long v);
    // A char would silently become a 4-byte int, a pointer a bool.
    bool write(char v) = delete;
    template <typename T>
    bool write(const T* v) = delete;

    bool write1(signed char v);
    bool write1(unsigned char v);
    bool write2(short v);
    bool write2(unsigned short v);
    bool write4(int v);
    bool write4(unsigned int v);
    bool write4(float v);
    bool write8(long v);
    bool write8(unsigned long v);
    bool write8(double v);
    bool write2BE(short v);
    bool write4BE(int v);
    bool write4BE(unsigned int v);
    bool write4BE(float v);
    bool write8BE(long v);
    bool write8BE(double v);

    // The packed length of `n` >= 0, and the packed null.
    bool writePackedLength(int n);
    bool writePackedNull();
    // The `n` bytes at `v`; `v` may be null only when `n` is 0.
    bool writeBytes(int n, const char* v);
    // A 4-byte big-endian count (length + 1), the bytes and one NUL; a null
    // string is the count 1 and the NUL.
    bool writeCountedStringZ(const VunString& s);

    // Overwrite bytes already written, from `pos` on (little-endian; the BE
    // form most significant first). The bytes must lie within those written.
    bool modify1(long pos, unsigned char v);
    bool modify2(long pos, unsigned short v);
    bool modify4(long pos, unsigned int v);
    bool modify8(long pos, unsigned long v);
    bool modify4BE(long pos, unsigned int v);

    // Bytes that writing the item takes.
    static int sizeOfPacked(int n) { return n <= 120 ? 1 : 4; }
    static int sizeOf(bool) { return 1; }
    static int sizeOf(signed char) { return 1; }
    static int sizeOf(unsigned char) { return 1; }
    static int sizeOf(short) { return 2; }
    static int sizeOf(unsigned short) { return 2; }
    static int sizeOf(int) { return 4; }
    static int sizeOf(unsigned int) { return 4; }
    static int sizeOf(long) { return 4; }
    static int sizeOf(unsigned long) { return 4; }
    // The string's binary form: packed length and bytes, or the packed null.
    static int sizeOf(const VunString& s) {
        return s.isNull() ? 1 : sizeOfPacked(s.length()) + s.length();
    }

private:
    // Appends the first `n` bytes of `buff_`.
    bool appendScratch(int n);
    template <int W>
    bool appendLE(unsigned long v);
    template <int W>
    bool appendBE(unsigned long v);
    template <int W>
    bool modify(long pos, unsigned long v, bool bigEndian);
    // True when `n` more bytes fit into a fixed buffer held by this stream
    // alone.
    bool fitsFixedBuffer(long n) const;

    VunString data_;
    bool owned_;
    static char buff_[16];
};

// The writing half of a skippable section: write8BeginChunk appends the
// 8-byte size placeholder, update8EndChunk patches it with the number of
// body bytes written since. Sections nest, the inner closed first.
struct BinSizeTag {
    long sizePos = 0;      // where the size field starts
    unsigned long fr = 0;  // where the body starts: sizePos + 8

    bool write8BeginChunk(OBinStream* o);
    bool update8EndChunk(OBinStream* o);
};

// The reading half of a skippable section: reads the 8-byte body size, and
// when finished (at the latest when it goes out of scope, so every way out
// of the body reader is covered) moves the cursor to the end of the section
// whatever the body consumed, provided that end lies within the buffer;
// otherwise the cursor stays where the body reader left it. A body that ran
// past the section's end (a damaged size) leaves those bytes spent: what
// follows the section cannot be read until an enclosing section moves the
// cursor beyond them.
class BinSectionReader {
public:
    explicit BinSectionReader(IBinStream* in);
    ~BinSectionReader() { finish(); }
    BinSectionReader(const BinSectionReader&) = delete;
    BinSectionReader& operator=(const BinSectionReader&) = delete;

    // The size field could be read.
    bool isOpen() const { return open_; }
    // The section's stored end lies within the buffer.
    bool fits() const;
    // Moves to the section's end (once); returns fits().
    bool finish();

private:
    IBinStream* in_;
    bool open_ = false;
    bool finished_ = false;
    long bodyStart_ = 0;
    unsigned long size_ = 0;
};

// Forwarding forms of the format writers and readers.
template <typename T>
requires std::is_arithmetic_v<T>
bool writeBinary(OBinStream* o, T v) { return o->write(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool writeBinary1(OBinStream* o, T v) { return o->write1(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool writeBinary2(OBinStream* o, T v) { return o->write2(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool writeBinary4(OBinStream* o, T v) { return o->write4(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool writeBinary8(OBinStream* o, T v) { return o->write8(v); }

template <typename T>
requires std::is_arithmetic_v<T>
bool readBinary(IBinStream* i, T& v) { return i->read(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool readBinary1(IBinStream* i, T& v) { return i->read1(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool readBinary2(IBinStream* i, T& v) { return i->read2(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool readBinary4(IBinStream* i, T& v) { return i->read4(v); }
template <typename T>
requires std::is_arithmetic_v<T>
bool readBinary8(IBinStream* i, T& v) { return i->read8(v); }
