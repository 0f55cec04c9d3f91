#include "base/ubinstream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "failed_check_pattern.h"

namespace {

// The bytes as upper-case hex pairs separated by blanks: "FB FF FF FF".
std::string hex(const char* bytes, long n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (long i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hex(const OBinStream& o) { return hex(o.data().cs(), o.nofWrittenBytes()); }

// The bytes of a hex text as in hex().
std::string bytes(const std::string& hexText) {
    std::string out;
    for (size_t i = 0; i < hexText.size(); i += 3)
        out += static_cast<char>(std::stoi(hexText.substr(i, 2), nullptr, 16));
    return out;
}

// ---- Packed lengths -------------------------------------------------------------

TEST(PackedLength, WrittenInOneOrFourBytesAndReadBack) {
    struct Row {
        int n;
        const char* expected;
    };
    const Row rows[] = {
        {0, "80"},
        {10, "8A"},
        {119, "F7"},
        {120, "F8"},
        {121, "00 00 00 79"},
        {122, "00 00 00 7A"},
        {126, "00 00 00 7E"},
        {127, "00 00 00 7F"},
        {128, "00 00 00 80"},
        {255, "00 00 00 FF"},
        {256, "00 00 01 00"},
        {4000, "00 00 0F A0"},
        {1916010754, "72 34 01 02"},
        {INT_MAX, "7F FF FF FF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        OBinStream o;
        ASSERT_TRUE(o.writePackedLength(row.n));
        EXPECT_EQ(hex(o), row.expected);
        EXPECT_EQ(o.nofWrittenBytes(), OBinStream::sizeOfPacked(row.n));
        IBinStream i(o.data());
        int n = -1;
        bool isNull = true;
        ASSERT_TRUE(i.readPackedLength(n, &isNull));
        EXPECT_EQ(n, row.n);
        EXPECT_FALSE(isNull);
        EXPECT_EQ(i.nofReadBytes(), o.nofWrittenBytes());
    }
}

TEST(PackedLength, NullIsF9AndSetsTheFlag) {
    OBinStream o;
    ASSERT_TRUE(o.writePackedNull());
    EXPECT_EQ(hex(o), "F9");
    IBinStream i(o.data());
    int n = 7;
    bool isNull = false;
    ASSERT_TRUE(i.readPackedLength(n, &isNull));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(isNull);
    IBinStream j(o.data());
    n = 7;
    ASSERT_TRUE(j.readPackedLength(n));
    EXPECT_EQ(n, 0);
}

TEST(PackedLength, ReadingEdgeCases) {
    struct Row {
        const char* input;
        bool ok;
        int n;
        long cursorAfter;
    };
    const Row rows[] = {
        {"FA", false, -1, 1},
        {"FB", false, -1, 1},
        {"FC", false, -1, 1},
        {"FD", false, -1, 1},
        {"FE", false, -1, 1},
        {"FF", false, -1, 1},
        // The four-byte form is read for small values too.
        {"00 00 00 05", true, 5, 4},
        // Cut off: the cursor stays on the first byte of the length.
        {"00 00 01", false, -1, 0},
        {"", false, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        std::string in = bytes(row.input);
        IBinStream i(in.data(), static_cast<long>(in.size()));
        int n = -1;
        EXPECT_EQ(i.readPackedLength(n), row.ok);
        EXPECT_EQ(n, row.n);
        EXPECT_EQ(i.nofReadBytes(), row.cursorAfter);
    }
}

// ---- Items ------------------------------------------------------------------------

TEST(OBinStream, EachItemHasItsBytes) {
    struct Row {
        const char* item;
        std::function<bool(OBinStream&)> write;
        const char* expected;
    };
    const Row rows[] = {
        {"bool true", [](OBinStream& o) { return o.write(true); }, "01"},
        {"bool false", [](OBinStream& o) { return o.write(false); }, "00"},
        {"signed char", [](OBinStream& o) { return o.write(static_cast<signed char>(-1)); }, "FF"},
        {"unsigned char", [](OBinStream& o) { return o.write1(static_cast<unsigned char>(0xAB)); },
         "AB"},
        {"short", [](OBinStream& o) { return o.write(static_cast<short>(-2)); }, "FE FF"},
        {"unsigned short",
         [](OBinStream& o) { return o.write2(static_cast<unsigned short>(0x0102)); }, "02 01"},
        {"int", [](OBinStream& o) { return o.write(0x01020304); }, "04 03 02 01"},
        {"unsigned int", [](OBinStream& o) { return o.write4(0xFFFFFFFEu); }, "FE FF FF FF"},
        {"plain long", [](OBinStream& o) { return o.write(-5L); }, "FB FF FF FF"},
        {"plain long, high half lost", [](OBinStream& o) { return o.write((1L << 32) + 1); },
         "01 00 00 00"},
        {"plain unsigned long", [](OBinStream& o) { return o.write(0x1FFFFFFFFUL); },
         "FF FF FF FF"},
        {"8-byte long", [](OBinStream& o) { return o.write8(-2L); }, "FE FF FF FF FF FF FF FF"},
        {"8-byte unsigned long", [](OBinStream& o) { return o.write8(0x0102030405060708UL); },
         "08 07 06 05 04 03 02 01"},
        {"float", [](OBinStream& o) { return o.write4(1.0f); }, "00 00 80 3F"},
        {"double", [](OBinStream& o) { return o.write8(1.0); }, "00 00 00 00 00 00 F0 3F"},
        {"short BE", [](OBinStream& o) { return o.write2BE(static_cast<short>(0x0102)); }, "01 02"},
        {"int BE", [](OBinStream& o) { return o.write4BE(0x01020304); }, "01 02 03 04"},
        {"unsigned int BE", [](OBinStream& o) { return o.write4BE(0xFFFFFFFEu); }, "FF FF FF FE"},
        {"float BE", [](OBinStream& o) { return o.write4BE(1.0f); }, "3F 80 00 00"},
        {"long BE", [](OBinStream& o) { return o.write8BE(0x0102030405060708L); },
         "01 02 03 04 05 06 07 08"},
        {"double BE", [](OBinStream& o) { return o.write8BE(1.0); }, "3F F0 00 00 00 00 00 00"},
        {"bytes", [](OBinStream& o) { return o.writeBytes(3, "a\0b"); }, "61 00 62"},
        {"no bytes", [](OBinStream& o) { return o.writeBytes(0, nullptr); }, ""},
        {"counted string", [](OBinStream& o) { return o.writeCountedStringZ("ab"); },
         "00 00 00 03 61 62 00"},
        {"counted null string", [](OBinStream& o) { return o.writeCountedStringZ(VunString()); },
         "00 00 00 01 00"},
        {"counted string with a NUL",
         [](OBinStream& o) { return o.writeCountedStringZ(VunString("a\0b", 3)); },
         "00 00 00 04 61 00 62 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        OBinStream o;
        EXPECT_TRUE(row.write(o));
        EXPECT_EQ(hex(o), row.expected);
    }
}

TEST(OBinStream, ForwardingFormsWriteTheSameBytes) {
    OBinStream o;
    writeBinary(&o, 7);
    writeBinary1(&o, static_cast<unsigned char>(1));
    writeBinary2(&o, static_cast<Word16>(2));
    writeBinary4(&o, static_cast<Word32>(3));
    writeBinary8(&o, 4.0);
    EXPECT_EQ(hex(o), "07 00 00 00 01 02 00 03 00 00 00 00 00 00 00 00 00 10 40");
    IBinStream i(o.data());
    int a = 0;
    Byte b = 0;
    Word16 c = 0;
    Word32 d = 0;
    double e = 0;
    EXPECT_TRUE(readBinary(&i, a) && readBinary1(&i, b) && readBinary2(&i, c) &&
                readBinary4(&i, d) && readBinary8(&i, e));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(d, 3u);
    EXPECT_EQ(e, 4.0);
}

TEST(IBinStream, EveryItemReadsBack) {
    OBinStream o;
    o.write(true);
    o.write(static_cast<signed char>(-3));
    o.write(static_cast<unsigned char>(250));
    o.write(static_cast<short>(-300));
    o.write(static_cast<unsigned short>(60000));
    o.write(-70000);
    o.write(4000000000u);
    o.write8(-1234567890123L);
    o.write8(18000000000000000000UL);
    o.write4(1.25f);
    o.write8(-2.5);
    o.write4BE(-9);
    o.write4BE(4000000001u);
    IBinStream i(o.data());
    bool b = false;
    signed char sc = 0;
    unsigned char uc = 0;
    short s = 0;
    unsigned short us = 0;
    int n = 0;
    unsigned int u = 0;
    long l = 0;
    unsigned long ul = 0;
    float f = 0;
    double d = 0;
    int nBE = 0;
    unsigned int uBE = 0;
    ASSERT_TRUE(i.read(b) && i.read(sc) && i.read(uc) && i.read(s) && i.read(us) && i.read(n) &&
                i.read(u) && i.read8(l) && i.read8(ul) && i.read4(f) && i.read8(d) &&
                i.read4BE(nBE) && i.read4BE(uBE));
    EXPECT_TRUE(b);
    EXPECT_EQ(sc, -3);
    EXPECT_EQ(uc, 250);
    EXPECT_EQ(s, -300);
    EXPECT_EQ(us, 60000);
    EXPECT_EQ(n, -70000);
    EXPECT_EQ(u, 4000000000u);
    EXPECT_EQ(l, -1234567890123L);
    EXPECT_EQ(ul, 18000000000000000000UL);
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(d, -2.5);
    EXPECT_EQ(nBE, -9);
    EXPECT_EQ(uBE, 4000000001u);
    EXPECT_EQ(i.nofReadBytes(), o.nofWrittenBytes());
    EXPECT_FALSE(i.read(b));
}

TEST(IBinStream, PlainLongIsSignExtendedOrZeroExtended) {
    const std::string in = bytes("FB FF FF FF");
    IBinStream i(in.data(), 4);
    long l = 1234567890123L;
    ASSERT_TRUE(i.read(l));
    EXPECT_EQ(l, -5);
    IBinStream j(in.data(), 4);
    unsigned long ul = ~0UL;
    ASSERT_TRUE(j.read(ul));
    EXPECT_EQ(ul, 4294967291UL);
}

TEST(IBinStream, AnyNonZeroByteIsTrue) {
    const std::string in = bytes("05 00");
    IBinStream i(in.data(), 2);
    bool a = false;
    bool b = true;
    ASSERT_TRUE(i.read(a) && i.read(b));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
}

TEST(IBinStream, ReadThatDoesNotFitChangesNothing) {
    const std::string in = bytes("01 02 03");
    struct Row {
        const char* item;
        std::function<bool(IBinStream&)> read;
    };
    int n = 99;
    unsigned int u = 99;
    long l = 99;
    unsigned long ul = 99;
    float f = 99;
    double d = 99;
    const Row rows[] = {
        {"int", [&](IBinStream& i) { return i.read(n); }},
        {"unsigned int BE", [&](IBinStream& i) { return i.read4BE(u); }},
        {"plain long", [&](IBinStream& i) { return i.read(l); }},
        {"plain unsigned long", [&](IBinStream& i) { return i.read(ul); }},
        {"float", [&](IBinStream& i) { return i.read4(f); }},
        {"8-byte long", [&](IBinStream& i) { return i.read8(l); }},
        {"double", [&](IBinStream& i) { return i.read8(d); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        IBinStream i(in.data(), 3);
        EXPECT_FALSE(row.read(i));
        EXPECT_EQ(i.nofReadBytes(), 0);
    }
    EXPECT_EQ(n, 99);
    EXPECT_EQ(u, 99u);
    EXPECT_EQ(l, 99);
    EXPECT_EQ(ul, 99u);
    EXPECT_EQ(f, 99);
    EXPECT_EQ(d, 99);
}

TEST(IBinStream, SgetnTakesWhatIsLeft) {
    const std::string in = bytes("01 02 03");
    IBinStream i(in.data(), 3);
    int n = 0;
    EXPECT_FALSE(i.read(n));
    char out[8] = {};
    EXPECT_EQ(i.sgetn(out, 4), 3);
    EXPECT_EQ(hex(out, 3), "01 02 03");
    EXPECT_EQ(i.sgetn(out, 4), 0);
    EXPECT_EQ(i.sgetn(out, 0), 0);
    EXPECT_EQ(i.nofReadBytes(), 3);
}

// A skip never leaves the buffer: a negative or too long count is refused
// and the position stays.
TEST(IBinStream, SkipStaysInsideTheBuffer) {
    const std::string in = bytes("01 02 03 04");
    IBinStream i(in.data(), 4);
    EXPECT_TRUE(i.skip(1));
    EXPECT_EQ(i.bytesLeft(), 3);
    for (long n : {-1L, 4L, 0x7FFFFFFFL, 1L << 62}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(i.skip(n));
        EXPECT_EQ(i.nofReadBytes(), 1);
    }
    EXPECT_TRUE(i.skip(0));
    EXPECT_TRUE(i.skip(3));
    EXPECT_EQ(i.bytesLeft(), 0);
}

TEST(IBinStream, NullStringGivesAnEmptyStream) {
    VunString none;
    IBinStream i(none);
    EXPECT_EQ(i.length(), 0);
    unsigned char b = 0;
    EXPECT_FALSE(i.read1(b));
}

// ---- Sizes and growth ----------------------------------------------------------

TEST(OBinStream, SizesOfItems) {
    struct Row {
        const char* item;
        int size;
        int expected;
    };
    const Row rows[] = {
        {"string of 10 bytes", OBinStream::sizeOf(VunString(10, 'x')), 11},
        {"string of 120 bytes", OBinStream::sizeOf(VunString(120, 'x')), 121},
        {"string of 2000 bytes", OBinStream::sizeOf(VunString(2000, 'x')), 2004},
        {"null string", OBinStream::sizeOf(VunString()), 1},
        {"empty string", OBinStream::sizeOf(VunString("")), 1},
        {"plain long", OBinStream::sizeOf(5L), 4},
        {"short", OBinStream::sizeOf(static_cast<short>(5)), 2},
        {"bool", OBinStream::sizeOf(true), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        EXPECT_EQ(row.size, row.expected);
    }
}

TEST(OBinStream, StartsEmptyAndGrowsByHalfAgainOnlyPastTheCapacity) {
    OBinStream o;
    EXPECT_FALSE(o.data().isNull());
    EXPECT_EQ(o.nofWrittenBytes(), 0);
    EXPECT_EQ(o.data().allocated(), 10);
    o.writeBytes(10, "0123456789");
    EXPECT_EQ(o.data().allocated(), 10);
    o.write(true);  // through the string's append, which keeps a terminator
    o.write1(static_cast<unsigned char>(1));
    EXPECT_EQ(o.nofWrittenBytes(), 12);
    const int capacity = o.data().allocated();
    EXPECT_GE(capacity, 12);
    o.writeBytes(capacity - 12, std::string(capacity, 'x').data());
    EXPECT_EQ(o.data().allocated(), capacity);
    o.write1(static_cast<unsigned char>(1));
    EXPECT_EQ(o.data().allocated(), capacity + 1 + (capacity + 1) / 2 + 1);
}

TEST(OBinStream, ModifyOverwritesWrittenBytes) {
    OBinStream o;
    o.writeBytes(8, "\0\0\0\0\0\0\0\0");
    o.modify1(0, 0xAA);
    o.modify2(1, 0x0102);
    o.modify4BE(3, 0x01020304u);
    o.modify1(7, 0xFF);
    EXPECT_EQ(hex(o), "AA 02 01 01 02 03 04 FF");
    o.modify4(4, 0x05060708u);
    EXPECT_EQ(hex(o), "AA 02 01 01 08 07 06 05");
    o.modify8(0, 0x1122334455667788UL);
    EXPECT_EQ(hex(o), "88 77 66 55 44 33 22 11");
}

TEST(OBinStream, ModifyUnsharesTheBytes) {
    OBinStream o;
    o.write(0);
    VunString kept = o.data();
    o.modify4(0, 1u);
    EXPECT_EQ(hex(kept.cs(), 4), "00 00 00 00");
    EXPECT_EQ(hex(o), "01 00 00 00");
}

// ---- The fixed buffer ----------------------------------------------------------

TEST(OBinStream, FixedBufferIsFilledInPlaceToTheLastByte) {
    char buffer[8];
    std::memset(buffer, 0x55, sizeof buffer);
    {
        OBinStream o(buffer, 7);
        EXPECT_EQ(o.data().cs(), buffer);
        o.write(0x04030201);
        o.write2(static_cast<short>(0x0605));
        o.write(true);  // the last byte: no room for a terminator, none needed
        o.modify1(0, 0x11);
        EXPECT_EQ(o.nofWrittenBytes(), 7);
        EXPECT_EQ(o.data().cs(), buffer);
    }
    EXPECT_EQ(hex(buffer, 8), "11 02 03 04 05 06 01 55");
}

TEST(OBinStream, EmptyFixedBuffer) {
    OBinStream o(nullptr, 0);
    EXPECT_TRUE(o.writeBytes(0, nullptr));
    EXPECT_EQ(o.nofWrittenBytes(), 0);
}

// ---- Sections --------------------------------------------------------------------

TEST(BinSizeTag, StoresTheBodySize) {
    struct Row {
        const char* body;
        const char* expected;
    };
    const Row rows[] = {
        {"", "00 00 00 00 00 00 00 00"},
        {"abcde", "05 00 00 00 00 00 00 00 61 62 63 64 65"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        OBinStream o;
        BinSizeTag tag;
        ASSERT_TRUE(tag.write8BeginChunk(&o));
        EXPECT_EQ(tag.sizePos, 0);
        EXPECT_EQ(tag.fr, 8u);
        o.writeBytes(static_cast<int>(std::strlen(row.body)), row.body);
        ASSERT_TRUE(tag.update8EndChunk(&o));
        EXPECT_EQ(hex(o), row.expected);
    }
}

TEST(BinSizeTag, NestedSectionsEachStoreTheirOwnSize) {
    OBinStream o;
    o.write1(static_cast<unsigned char>(0xEE));
    BinSizeTag outer;
    BinSizeTag inner;
    outer.write8BeginChunk(&o);
    o.write1(static_cast<unsigned char>(1));
    inner.write8BeginChunk(&o);
    o.write2(static_cast<short>(2));
    inner.update8EndChunk(&o);
    outer.update8EndChunk(&o);
    EXPECT_EQ(hex(o), "EE 0B 00 00 00 00 00 00 00 01 02 00 00 00 00 00 00 00 02 00");
}

// A section of `body` followed by the marker byte 0x7E.
std::string sectionThenMarker(const std::string& body) {
    OBinStream o;
    BinSizeTag tag;
    tag.write8BeginChunk(&o);
    o.writeBytes(static_cast<int>(body.size()), body.data());
    tag.update8EndChunk(&o);
    o.write1(static_cast<unsigned char>(0x7E));
    return std::string(o.data().cs(), o.nofWrittenBytes());
}

TEST(BinSectionReader, ReaderStoppingEarlyEndsAtTheSectionsEnd) {
    const std::string in = sectionThenMarker("abcde");
    IBinStream i(in.data(), static_cast<long>(in.size()));
    {
        BinSectionReader section(&i);
        ASSERT_TRUE(section.isOpen());
        EXPECT_TRUE(section.fits());
        unsigned char b = 0;
        ASSERT_TRUE(i.read1(b));
        EXPECT_EQ(b, 'a');
    }
    EXPECT_EQ(i.nofReadBytes(), 13);
    unsigned char marker = 0;
    ASSERT_TRUE(i.read1(marker));
    EXPECT_EQ(marker, 0x7E);
}

TEST(BinSectionReader, ReaderPastTheEndIsMovedBack) {
    const std::string in = sectionThenMarker("ab");
    IBinStream i(in.data(), static_cast<long>(in.size()));
    BinSectionReader section(&i);
    char tooFar[3];
    ASSERT_EQ(i.sgetn(tooFar, 3), 3);  // the body and the marker behind it
    EXPECT_TRUE(section.finish());
    EXPECT_EQ(i.nofReadBytes(), 10);
    EXPECT_TRUE(section.finish());  // once only
    EXPECT_EQ(i.nofReadBytes(), 10);
}

// A body that ran past its section's end has read the bytes there: they
// are not read a second time, and reading resumes only where an enclosing
// section ends beyond them.
TEST(BinSectionReader, BytesReadPastTheEndAreNotReadAgain) {
    // An outer section of 15 bytes: an inner one claiming 1 body byte whose
    // reader takes 4, then 2 bytes; then the marker behind the outer one.
    const std::string in =
        bytes("0F 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 61 62 63 64 65 66 67 7E");
    IBinStream i(in.data(), static_cast<long>(in.size()));
    BinSectionReader outer(&i);
    {
        BinSectionReader inner(&i);
        unsigned int body = 0;
        ASSERT_TRUE(i.read4(body));
        EXPECT_TRUE(inner.finish());
    }
    EXPECT_EQ(i.nofReadBytes(), 17);
    unsigned char b = 0;
    EXPECT_EQ(i.bytesLeft(), 0);
    EXPECT_FALSE(i.read1(b));
    char run[2];
    EXPECT_EQ(i.sgetn(run, 2), 0);
    EXPECT_FALSE(i.skip(1));
    EXPECT_TRUE(i.skip(0));
    {
        // A section cannot be opened there either, nor moves the cursor.
        BinSectionReader spent(&i);
        EXPECT_FALSE(spent.isOpen());
    }
    EXPECT_EQ(i.nofReadBytes(), 17);
    EXPECT_EQ(i.length(), 24);
    // The outer section ends beyond the spent bytes: reading goes on.
    EXPECT_TRUE(outer.finish());
    EXPECT_EQ(i.nofReadBytes(), 23);
    EXPECT_EQ(i.bytesLeft(), 1);
    ASSERT_TRUE(i.read1(b));
    EXPECT_EQ(b, 0x7E);
}

TEST(BinSectionReader, SectionEndingAmongSpentBytesKeepsThemSpent) {
    // An outer section of 10 bytes holding an empty inner one whose reader
    // takes 6 bytes, 4 of them beyond the outer section's end.
    const std::string in =
        bytes("0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 61 62 63 64 65 66 67 68");
    IBinStream i(in.data(), static_cast<long>(in.size()));
    {
        BinSectionReader outer(&i);
        {
            BinSectionReader inner(&i);
            char body[6];
            ASSERT_EQ(i.sgetn(body, 6), 6);
        }
        EXPECT_EQ(i.nofReadBytes(), 16);
    }
    // Moved forward to the outer end, which still lies among spent bytes.
    EXPECT_EQ(i.nofReadBytes(), 18);
    EXPECT_EQ(i.bytesLeft(), 0);
    unsigned short two = 0;
    EXPECT_FALSE(i.read2(two));
}

TEST(BinSectionReader, SizeRunningPastTheBufferLeavesTheCursor) {
    std::string in = sectionThenMarker("abc");
    in[0] = 5;  // claims 5 body bytes, 4 remain
    IBinStream i(in.data(), static_cast<long>(in.size()));
    {
        BinSectionReader section(&i);
        EXPECT_FALSE(section.fits());
        char two[2];
        i.sgetn(two, 2);
    }
    EXPECT_EQ(i.nofReadBytes(), 10);
}

TEST(BinSectionReader, CutOffSizeFieldOpensNothing) {
    const std::string in = bytes("05 00 00");
    IBinStream i(in.data(), 3);
    BinSectionReader section(&i);
    EXPECT_FALSE(section.isOpen());
    EXPECT_FALSE(section.finish());
    EXPECT_EQ(i.nofReadBytes(), 0);
}

// ---- Failed checks -------------------------------------------------------------

TEST(BinStreamDeathTest, CallerErrorsAreFailedChecks) {
    EXPECT_DEATH(
        {
            char buffer[4];
            OBinStream o(buffer, 4);
            o.write2(static_cast<short>(1));
            o.write(1);  // 2 bytes left
        },
        failedCheck("owned_ || fitsFixedBuffer(n)", "appendScratch"));
    EXPECT_DEATH(
        {
            char buffer[4];
            OBinStream o(buffer, 4);
            o.writeBytes(5, "abcde");
        },
        failedCheck("owned_ || fitsFixedBuffer(n)", "writeBytes"));
    EXPECT_DEATH(
        {
            char buffer[1];
            OBinStream o(buffer, 1);
            o.write(true);
            o.write(false);
        },
        failedCheck("owned_ || fitsFixedBuffer(n)", "appendScratch"));
    EXPECT_DEATH(
        {
            char buffer[4];
            VunString kept;
            {
                OBinStream o(buffer, 4);
                kept = o.data();
            }
        },
        failedCheck("data_.p->numRef==1", "~OBinStream"));
    EXPECT_DEATH(
        {
            OBinStream o;
            o.write(1);
            o.modify2(3, 1);
        },
        failedCheck("pos >= 0 && pos + W <= nofWrittenBytes()", "modify"));
    EXPECT_DEATH(
        {
            OBinStream o;
            o.write(1);
            o.modify1(-1, 1);
        },
        failedCheck("pos >= 0 && pos + W <= nofWrittenBytes()", "modify"));
    EXPECT_DEATH(
        {
            OBinStream o;
            o.writePackedLength(-1);
        },
        failedCheck("n >= 0", "writePackedLength"));
    EXPECT_DEATH(
        {
            OBinStream o;
            o.writeBytes(3, nullptr);
        },
        failedCheck("v || !n", "writeBytes"));
    EXPECT_DEATH(
        {
            OBinStream o;
            VunString kept = o.data();
            o.write(1);
        },
        failedCheck("isUnlinked()", "qAddBinary"));
    EXPECT_DEATH(
        {
            OBinStream o;
            BinSizeTag tag;
            tag.fr = 4;
            tag.update8EndChunk(&o);
        },
        failedCheck("(to >= fr)", "update8EndChunk"));
    EXPECT_DEATH(
        {
            IBinStream i("abcd", 4);
            unsigned int v;
            i.read3MoreBE(v);
        },
        failedCheck("nofReadBytes()>=0", "read3MoreBE"));
    EXPECT_DEATH(
        {
            IBinStream i("abcd", 4);
            char out[4];
            i.sgetn(out, -1);
        },
        failedCheck("n >= 0", "sgetn"));
}

}  // namespace
