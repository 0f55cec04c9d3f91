// The suite's tests of the binary streams, the item compressor with the
// compressed byte vector, and the chunked spill buffer. Included once, by the
// suite's source; the lines these tests print go to Ucout.
#pragma once

#include <cstring>

#include "Test/unittests.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunbitset.h"
#include "base/vundir.h"
#include "base/vunstring.h"
#include "containers/compressedvector.h"
#include "containers/memcompress.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "variant/chunkymemory.h"

namespace {

// An item read back is printed when its binary form takes at most this many
// bytes; a longer one prints only its size.
constexpr long kMaxPrintedBinarySize = 299;

void printSkipped(long size) { Ucout.printf("Skip. (length=%d)\n", int(size)); }

// Numbers in decimal, the byte types as numbers rather than letters.
template <typename T>
requires std::is_arithmetic_v<T>
void printReadItem(T v, long) {
    if constexpr (sizeof(T) == 1)
        Ucout.write(int(v));
    else
        Ucout.write(v);
    Ucout.write("\n");
}

// The size is the binary size recorded by the writing half, length prefix included, not the text
// length. The 289-character string takes 293 bytes and is printed; the one of 643 takes 647 and
// gives the skip line.
void printReadItem(const VunString& s, long size) {
    if (size > kMaxPrintedBinarySize) return printSkipped(size);
    Ucout.write(s);
    Ucout.write("\n");
}

template <typename T>
void printReadItem(const NumVector<T>& v, long size) {
    if (size > kMaxPrintedBinarySize) return printSkipped(size);
    printTo(v, &Ucout, " ", nullptr, -1);
    Ucout.write("\n");
}

// Each bit as the digit 0 or 1, bit 0 first.
void printReadItem(const VunBitSet& b, long size) {
    if (size > kMaxPrintedBinarySize) return printSkipped(size);
    VunString digits(b.size(), '0');
    for (int k = 0; k < b.size(); ++k)
        if (b.at(k)) digits(k) = '1';
    Ucout.write(digits);
    Ucout.write("\n");
}

}  // namespace

// Writes one item with `call`, which must succeed and take `bytes` bytes; the
// count is kept in `sizes` for the reading half. Uses the writer `o`.
#define VUN_UT_WRITE(call, bytes)                            \
    do {                                                     \
        const long fr = o->nofWrittenBytes();                \
        UT_CHECK(call);                                      \
        UT_CHECK_AT(__LINE__, "((o->nofWrittenBytes()-fr)==(" #bytes "))",         \
                    (o->nofWrittenBytes() - fr) == (bytes)); \
        sizes.append(o->nofWrittenBytes() - fr);             \
    } while (0)

// Reads the next item into a new `T v1` with `call`, which must succeed, give
// back `v` and consume the bytes its write took; then prints its line. Uses
// the reader `i` and the item counter `item`.
#define VUN_UT_READ(T, v, call)                                                    \
    do {                                                                           \
        const long fr = i->nofReadBytes();                                         \
        T v1{};                                                                    \
        UT_CHECK(call);                                                            \
        UT_CHECK_AT(__LINE__, "(v==v1)", (v) == v1);                               \
        UT_CHECK_AT(__LINE__, "((i->nofReadBytes()-fr)==(sizes[item]))", \
                    item < sizes.size() && i->nofReadBytes() - fr == sizes[item]); \
        printReadItem(v1, sizes[item]);                                            \
        ++item;                                                                    \
    } while (0)

// Writes a fixed row of items into one stream and reads them back in the same order. The two
// halves are tied by position: the k-th counted write appends to sizes, and the k-th counted read
// compares with that entry. An item added to one half must be added at the same place in the
// other, with the same type, or the reads after it run out of step.
bool TestBinaryRW() {
    // The bits are random, so the size checks can rest on their number alone: 25000 bits fill 3125
    // bytes, 250 fill 32 and 25 fill 4, a partial byte rounded up.
    const VunBitSet random25000 = VunBitSet::bernoulli(25000, 0.5);
    const VunBitSet random250 = VunBitSet::bernoulli(250, 0.5);
    const VunBitSet random25 = VunBitSet::bernoulli(25, 0.5);

    const unsigned char u8 = 8;
    const unsigned short u16 = 50517;
    const unsigned int u32 = 0x04030201;
    const unsigned long u64 = 0x0C080400;
    const signed char s8 = 65;
    const short s16 = 410;
    const int s32a = -500;
    const int s32b = 655500;
    // Negative and written in eight bytes: the upper four carry just the sign, so a reader that
    // dropped them without extending the sign would fail the comparison.
    const long s64 = -1073741824;
    const signed char s8zero = 0;
    const unsigned char u8b = 11;

    const VunString nullString;
    const VunString hello("Hello world!");
    const VunString a180(180, 'A');
    const VunString b1024(1024, 'B');
    const VunString c643(643, 'C');
    const VunString d65536(65536, 'D');
    const VunString d289(289, 'D');

    const NumVector<unsigned char> nullBytes;
    const NumVector<unsigned char> emptyBytes(0);
    const NumVector<unsigned char> ones(10, 1);
    const NumVector<unsigned char> twos(2000, 2);
    const NumVector<int> minusTens(200, -10);
    const NumVector<int> threes = NumVector<int>::arProgression(0, 40, 3);

    const VunBitSet nullBits;
    const VunBitSet clear10(10, 0);
    const VunBitSet clear100(100, 0);
    const VunBitSet clear10000(10000, 0);

    // Packed lengths and the bytes each takes.
    static const struct {
        // Up to 120 a packed length takes one byte, from 121 it takes four; the entries 120 and
        // 121 pin that border. The prefixes of the strings, vectors and bit sets written below
        // follow the same rule.
        int n;
        long bytes;
    } kPacked[] = {{1916010754, 4}, {0, 1},   {10, 1},  {119, 1}, {120, 1}, {121, 4}, {122, 4},
                   {126, 4},        {127, 4}, {128, 4}, {255, 4}, {256, 4}, {4000, 4}};

    OBinStream out;
    // The macros name o, i, sizes and item directly, so these locals must keep their names.
    OBinStream* o = &out;
    GVector<long> sizes;

    // writeBinary takes the width from the type of its argument, so u8, u16 and u32 give 1, 2 and
    // 4 bytes. In the calls with a digit in the name, the digit states the width.
    VUN_UT_WRITE(::writeBinary(o, u8), 1);
    VUN_UT_WRITE(::writeBinary(o, u16), 2);
    VUN_UT_WRITE(::writeBinary(o, u32), 4);
    VUN_UT_WRITE(::writeBinary(o, u8), 1);
    VUN_UT_WRITE(::writeBinary2(o, u16), 2);
    VUN_UT_WRITE(::writeBinary4(o, u32), 4);
    VUN_UT_WRITE(::writeBinary8(o, u64), 8);
    VUN_UT_WRITE(::writeBinary1(o, s8), 1);
    VUN_UT_WRITE(::writeBinary2(o, s16), 2);
    VUN_UT_WRITE(::writeBinary4(o, s32a), 4);
    VUN_UT_WRITE(::writeBinary4(o, s32b), 4);
    VUN_UT_WRITE(::writeBinary8(o, s64), 8);
    VUN_UT_WRITE(::writeBinary(o, s8zero), 1);
    VUN_UT_WRITE(::writeBinary(o, u8b), 1);

    // The null string takes one byte and must come back null: TestVunString requires that a null
    // and an empty string differ, so the reading half would fail if it came back empty.
    VUN_UT_WRITE(nullString.writeBinary(o), 1);
    VUN_UT_WRITE(hello.writeBinary(o), 1 + 12);
    VUN_UT_WRITE(a180.writeBinary(o), 4 + 180);
    VUN_UT_WRITE(b1024.writeBinary(o), 4 + 1024);
    VUN_UT_WRITE(c643.writeBinary(o), 4 + 643);
    VUN_UT_WRITE(d65536.writeBinary(o), 4 + 65536);
    VUN_UT_WRITE(d289.writeBinary(o), 4 + 289);

    VUN_UT_WRITE(::writeBinaryGVector(o, nullBytes), 1);
    VUN_UT_WRITE(::writeBinaryGVector(o, emptyBytes), 1);
    VUN_UT_WRITE(::writeBinaryGVector(o, ones), 1 + 10);
    VUN_UT_WRITE(::writeBinaryGVector(o, twos), 4 + 2000);
    VUN_UT_WRITE(::writeBinaryGVector(o, minusTens), 4 + 200 * 4);
    // The prefix counts elements, not bytes: 40 ints are 160 bytes of data, which would need a
    // 4-byte prefix, yet 40 fits in one byte. So 1 + 160 = 161.
    VUN_UT_WRITE(::writeBinaryGVector(o, threes), 1 + 4 * 40);

    VUN_UT_WRITE(nullBits.writeBinary(o), 1);
    // Written a second time to hold sizeBinary() against the bytes really written; the reading
    // half therefore reads nullBits twice as well.
    VUN_UT_WRITE(nullBits.writeBinary(o), nullBits.sizeBinary());
    VUN_UT_WRITE(clear10.writeBinary(o), 1 + 2);
    VUN_UT_WRITE(clear100.writeBinary(o), 1 + 13);
    VUN_UT_WRITE(clear10000.writeBinary(o), 4 + 1250);
    VUN_UT_WRITE(random25000.writeBinary(o), 4 + 3125);
    // The prefix counts bits: 250 is above 120 and takes four bytes, although the number of data
    // bytes, 32, would fit the short form.
    VUN_UT_WRITE(random250.writeBinary(o), 4 + 32);
    VUN_UT_WRITE(random25.writeBinary(o), 1 + 4);

    for (const auto& p : kPacked) {
        const int v = p.n;
        VUN_UT_WRITE(o->writePackedLength(v), p.bytes);
        // The macro has just appended this size, so last() belongs to the length written here;
        // sizeOfPacked must foretell the same number as the table.
        UT_CHECK(sizes.last() == o->sizeOfPacked(v));
    }
    // Written outside the macro, so it has no entry in sizes. It has to stay last, since the
    // reading half takes it by hand after the counted items.
    UT_CHECK(o->writePackedNull());

    const VunString written = o->data();
    IBinStream in(written);
    IBinStream* i = &in;
    int item = 0;

    // The v1 in the call is the variable the macro declares from its first argument. That type
    // decides how many bytes readBinary takes, so it must be the type the write was given.
    VUN_UT_READ(unsigned char, u8, ::readBinary(i, v1));
    VUN_UT_READ(unsigned short, u16, ::readBinary(i, v1));
    VUN_UT_READ(unsigned int, u32, ::readBinary(i, v1));
    VUN_UT_READ(unsigned char, u8, ::readBinary(i, v1));
    VUN_UT_READ(unsigned short, u16, ::readBinary2(i, v1));
    VUN_UT_READ(unsigned int, u32, ::readBinary4(i, v1));
    VUN_UT_READ(unsigned long, u64, ::readBinary8(i, v1));
    VUN_UT_READ(signed char, s8, ::readBinary1(i, v1));
    VUN_UT_READ(short, s16, ::readBinary2(i, v1));
    VUN_UT_READ(int, s32a, ::readBinary4(i, v1));
    VUN_UT_READ(int, s32b, ::readBinary4(i, v1));
    VUN_UT_READ(long, s64, ::readBinary8(i, v1));
    VUN_UT_READ(signed char, s8zero, ::readBinary(i, v1));
    VUN_UT_READ(unsigned char, u8b, ::readBinary(i, v1));

    VUN_UT_READ(VunString, nullString, v1.readBinary(i));
    VUN_UT_READ(VunString, hello, v1.readBinary(i));
    VUN_UT_READ(VunString, a180, v1.readBinary(i));
    VUN_UT_READ(VunString, b1024, v1.readBinary(i));
    VUN_UT_READ(VunString, c643, v1.readBinary(i));
    VUN_UT_READ(VunString, d65536, v1.readBinary(i));
    VUN_UT_READ(VunString, d289, v1.readBinary(i));

    // Written by the free function writeBinaryGVector, read by the vector's own readBinary: the
    // two must agree on the format.
    VUN_UT_READ(NumVector<unsigned char>, nullBytes, v1.readBinary(i));
    VUN_UT_READ(NumVector<unsigned char>, emptyBytes, v1.readBinary(i));
    VUN_UT_READ(NumVector<unsigned char>, ones, v1.readBinary(i));
    VUN_UT_READ(NumVector<unsigned char>, twos, v1.readBinary(i));
    VUN_UT_READ(NumVector<int>, minusTens, v1.readBinary(i));
    VUN_UT_READ(NumVector<int>, threes, v1.readBinary(i));

    VUN_UT_READ(VunBitSet, nullBits, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, nullBits, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, clear10, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, clear100, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, clear10000, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, random25000, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, random250, v1.readBinary(i));
    VUN_UT_READ(VunBitSet, random25, v1.readBinary(i));

    for (const auto& p : kPacked) {
        const int v = p.n;
        VUN_UT_READ(int, v, i->readPackedLength(v1));
    }

    // Both start at values the call must change, so the check of isnull and l == 0 cannot pass on
    // leftovers.
    int l = -1;
    bool isnull = false;
    UT_CHECK_AT(__LINE__, "(i->readPackedLength(l, &isnull))", i->readPackedLength(l, &isnull));
    UT_CHECK_AT(__LINE__, "(isnull && l==0)", isnull && l == 0);
    // The null mark was not counted item by item; the totals show that it too was read in full and
    // that nothing is left over.
    UT_CHECK_AT(__LINE__, "(i->nofReadBytes() == o->nofWrittenBytes())",
                i->nofReadBytes() == o->nofWrittenBytes());
    return true;
}

#undef VUN_UT_READ
#undef VUN_UT_WRITE

namespace {

// An empty input would divide by zero and is reported as 0.00%. 50 bytes from 200 give 25.00%; a
// packed form larger than its input gives more than 100.
void printCompression(int packed, long from) {
    const double percent = from == 0 ? 0.0 : 100.0 * packed / double(from);
    Ucout.printf("Compression: (%d from %d = %.2f%%).\n", packed, int(from), percent);
}

// Compresses the bytes of `s` as 1-byte items and restores them.
bool TestCompressionString(const VunString& s) {
    const int n = s.length();
    const VunString kms = MemCompress::compress(n, s.cs(), 1, 0, 1);
    UT_CHECK(!kms.isNull());
    printCompression(kms.length(), n);
    // decompress writes into memory the caller provides, so the string gets its full length first.
    // With n = 0 it is handed a null pointer instead of the start of an empty buffer.
    VunString s1(n, '\0');
    UT_CHECK_AT(__LINE__, "(MemCompress::decompress(kms, n, (void *)(s1.c_str()), 1 ))",
                MemCompress::decompress(kms, n, n ? s1.chars() : nullptr, 1, 0, 1));
    UT_CHECK_AT(__LINE__, "(s==s1)", s == s1);
    return true;
}

// Compresses the elements of `v` as items of their own size and restores
// them into a new vector.
template <class T>
bool TestCompressionVector(const NumVector<T>& v) {
    const int n = v.size();
    const VunString kms = MemCompress::compress(n, v.getData(), sizeof(T), 0, sizeof(T));
    UT_CHECK(!kms.isNull());
    printCompression(kms.length(), long(n) * long(sizeof(T)));
    NumVector<T> v1(n);
    UT_CHECK_AT(__LINE__,
                "(MemCompress::decompress(kms, n, (void *)(v1.refData()), sizeof(T), 0, sizeof(T) ))",
                MemCompress::decompress(kms, n, n ? v1.refData() : nullptr, sizeof(T), 0,
                                        sizeof(T)));
    UT_CHECK_AT(__LINE__, "(v1 == v)", v1 == v);
    return true;
}

// A compressed byte vector of `v` goes through its binary form and back.
template <class T>
bool TestCompressedVectorBinary(const GVector<T>& v) {
    const CompressedVector<T> cv = CompressedVector<T>::compress(v, 1);
    Ucout.printf("CompressedVector: (%d from %d).\n", cv.bytes().length(), v.size());
    OBinStream ostr;
    UT_CHECK(cv.writeBinary(&ostr));
    const VunString bytes = ostr.data();
    IBinStream istr(bytes);
    CompressedVector<T> cv1;
    UT_CHECK(cv1.readBinary(&istr));
    const GVector<T> v1 = CompressedVector<T>::decompress(cv1, 1);
    UT_CHECK(v1 == v);
    return true;
}

}  // namespace

bool TestCompression() {
    using Bytes = NumVector<unsigned char>;
    using Words = NumVector<unsigned short>;
    using Reals = NumVector<double>;

    UT_CHECK(TestCompressionString(VunString("")));
    UT_CHECK(TestCompressionString(VunString("AAAAAAAAAAAA")));
    UT_CHECK(TestCompressionString(VunString("ABBCCA0DE0000")));
    UT_CHECK(TestCompressionString(VunString("ABBCCAAADDDDCCBB")));

    UT_CHECK(TestCompressionVector(Bytes(0)));
    UT_CHECK(TestCompressionVector(Bytes(200, 1)));
    // 256 steps give each byte value once; the line after it stops at 254 and leaves 255 out.
    UT_CHECK(TestCompressionVector(Bytes::arProgression(0, 256, 1)));
    UT_CHECK(TestCompressionVector(Bytes::arProgression(0, 255, 1)));

    UT_CHECK(TestCompressionVector(Reals(200, 1.0)));
    UT_CHECK(TestCompressionVector(Reals::arProgression(0.0, 255, 1.0)));

    for (int k = 0; k < 10; ++k) UT_CHECK(TestCompressionVector(Bytes::randomInRange(256, 0, 255)));
    // The narrow range makes values repeat: 256 draws from about thirty numbers.
    for (int k = 0; k < 10; ++k)
        UT_CHECK(TestCompressionVector(Bytes::randomInRange(256, 101, 130)));

    UT_CHECK(TestCompressionVector(Words::arProgression(0, 5000, 1)));

    for (int k = 0; k < 10; ++k) {
        UT_CHECK(TestCompressionVector(Words::randomInRange(5000, 101, 130)));
        UT_CHECK(TestCompressionVector(NumVector<int>::randomInRange(5000, 101, 130)));
    }

    UT_CHECK(TestCompressedVectorBinary(GVector<unsigned char>(Bytes::arProgression(0, 255, 1))));
    UT_CHECK(TestCompressedVectorBinary(GVector<unsigned char>(200, 1)));
    return true;
}

// Writes `dataSize` random bytes in chunks of `chunkSize` through a buffer
// of `memSize` bytes to the spill file and reads them back in order. Static
// at file scope rather than in an unnamed namespace: there it would hide the
// test of the same name from the driver's table, itself in such a namespace.
static bool TestChunkyMemory(int chunkSize, int memSize, int dataSize) {
    ChunkyMemory cm;
    // The sizes come first, then writeBegin, writeChunks, writeEnd, readBegin, readFrom, the chunk
    // loop and readEnd; the reading half works on the file the writing half finished.
    cm.setSizes(chunkSize, memSize);
    const VunString d = VunString::randomBytes(dataSize);
    UT_CHECK_AT(__LINE__, "(d.length()==dataSize)", d.length() == dataSize);

    UT_CHECK_AT(__LINE__, "(cm.writeBegin())", cm.writeBegin());
    // Whole chunks alone are written: 330 / 10 gives 33. A dataSize that is no multiple of
    // chunkSize would lose its tail and fail the file size check.
    UT_CHECK_AT(__LINE__, "(cm.writeChunks( dataSize/chunkSize, (Byte*)d.getData() ))",
                cm.writeChunks(dataSize / chunkSize, reinterpret_cast<const Byte*>(d.cs())));
    UT_CHECK_AT(__LINE__, "(cm.writeEnd())", cm.writeEnd());
    // The file must be there even when the data fit in the buffer, 330 bytes in 1000, so writeEnd
    // has to put out what the buffer still holds.
    UT_CHECK_AT(__LINE__, "(VunDir::fileExists(cm.fileName()))",
                VunDir::fileExists(cm.fileName().cs()));
    // Equal, not at least: the file holds the data without header or padding.
    UT_CHECK_AT(__LINE__, "(VunDir::fileSize(cm.fileName())==dataSize)",
                VunDir::fileSize(cm.fileName().cs()) == dataSize);

    UT_CHECK_AT(__LINE__, "(cm.readBegin())", cm.readBegin());
    UT_CHECK_AT(__LINE__, "(cm.readFrom(0))", cm.readFrom(0));
    VunString d1(dataSize, '\0');
    int offset = 0;
    while (const Byte* chunk = cm.readNextChunk()) {
        // Checked before the copy, so that a chunk too many fails here instead of running past the
        // end of d1: after 33 chunks offset is 330, and 340 would exceed dataSize.
        UT_CHECK(offset + chunkSize <= dataSize);
        std::memcpy(d1.chars() + offset, chunk, size_t(chunkSize));
        offset += chunkSize;
    }
    // Too few chunks show here, as the tail of d1 would still hold zeros.
    UT_CHECK_AT(__LINE__, "(d1==d)", d1 == d);
    cm.readEnd();
    return true;
}

bool TestChunkyMemory() {
    // The first run writes its chunks in one block larger than the buffer;
    // the second keeps them in the buffer until the write ends.
    return TestChunkyMemory(10, 100, 330) && TestChunkyMemory(10, 1000, 330);
}
