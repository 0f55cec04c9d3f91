// Bit set literals, bracketed text, binary forms, packets and distances.
#include "base/vunbitset.h"

#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunstring.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Forty bits in two 32-bit words. The low word holds 0xABCD and the second holds 0xFF, which fills
// exactly the eight remaining bits (32 to 39), so no bit lies beyond the size.
VunBitSet fortyBits() {
    const unsigned cells[] = {0xABCDu, 0xFFu};
    return VunBitSet(40, 2, cells);
}

TEST(VunBitSetText, Literals) {
    // The two literals run in opposite directions: mask puts its leftmost character in bit 0,
    // while hex puts its last digit in the lowest four bits. Read from bit 0 up, 1101 1100 1000
    // gives the digits B, 3, 1, which is 0x13B.
    EXPECT_EQ(VunBitSet::mask("110111001000"), VunBitSet::hex("13B"));
    EXPECT_EQ(VunBitSet::hex("1aef5cb68"), VunBitSet::hex("1AEF5CB68"));
    // Each digit counts for four bits, so nine digits make 36 bits and need a second word, while
    // the eight digits below just fit into one.
    EXPECT_EQ(VunBitSet::hex("1aef5cb68").size(), 36);
    EXPECT_EQ(VunBitSet::hex("1aef5cb68").allocated(), 2);
    EXPECT_EQ(VunBitSet::hex("1aef5cb6").allocated(), 1);
    // An empty literal gives a set of size 0, which is a different state from a null set.
    EXPECT_FALSE(VunBitSet::mask("").isNull());
    EXPECT_EQ(VunBitSet::mask("").size(), 0);
    EXPECT_FALSE(VunBitSet::hex("").isNull());
    EXPECT_EQ(VunBitSet::mask("101L").size(), 3);
    // toHexString writes the lowest digit first, so the literal comes back reversed. Its first
    // argument is the group length: three digits stay together in a group of eight, and 1234
    // splits into 43 and 21.
    EXPECT_STREQ(VunBitSet::hex("13B").toHexString(8, "-").cs(), "B31");
    EXPECT_STREQ(VunBitSet::hex("1234").toHexString(2, "-").cs(), "43-21");
}

TEST(VunBitSetText, BracketedForm) {
    // The separator follows each item instead of standing between items, which is why the last
    // form below ends in a comma. Words are written from the lowest up, eight digits each, and the
    // letters in the second argument leave parts out: "s" the size, "bs" the brackets as well.
    EXPECT_STREQ(fortyBits().toString(" ", "").cs(), "( [40] 0000ABCD 000000FF )");
    EXPECT_STREQ(fortyBits().toString("", "").cs(), "([40]0000ABCD000000FF)");
    EXPECT_STREQ(VunBitSet().toString("", "").cs(), "([0])");
    EXPECT_STREQ(fortyBits().toString(",", "bs").cs(), "0000ABCD,000000FF,");
}

TEST(VunBitSetText, PrintToRestoresTheStreamFormat) {
    UOStrStream out;
    const int flags = out.flags_;
    fortyBits().printTo(&out, "", "");
    // The words are printed in zero-padded hexadecimal. If that setting stayed on the stream, this
    // number would appear as FF instead of 255.
    out.write(255);
    EXPECT_EQ(out.flags_, flags);
    EXPECT_EQ(out.fill_, ' ');
    EXPECT_STREQ(out.str_.cs(), "([40]0000ABCD000000FF)255");
}

TEST(VunBitSetText, ReadBack) {
    const std::vector<VunBitSet> sets = {
        fortyBits(), VunBitSet::mask("1"), VunBitSet(0), VunBitSet(64, 1), VunBitSet(100, 1),
    };
    for (const VunBitSet& b : sets) {
        for (const char* sep : {"", " ", "\n"}) {
            SCOPED_TRACE(b.toString(sep, "").cs());
            // The target starts with four ones, so bits or a size kept from before the read would
            // break the equality below.
            VunBitSet back = VunBitSet::mask("1111");
            EXPECT_TRUE(back.fromString(b.toString(sep, "")));
            EXPECT_EQ(back, b);
            EXPECT_TRUE(back.isCorrect());
        }
    }
    // Without the size, every word that got a digit is 32 bits.
    VunBitSet noSize;
    EXPECT_TRUE(noSize.fromString(fortyBits().toString("", "s")));
    // The text holds two words, so the size becomes 2 * 32 = 64 and the original 40 is lost.
    EXPECT_EQ(noSize.size(), 64);
}

TEST(VunBitSetText, BadTextLeavesTheSetUnchanged) {
    const char* bad[] = {
        "([40]0000ABCD000000FG)",  // not a digit
        "([80]0000ABCD)",          // size needs three words, two were read
        "([-5]00000000)",          // negative size
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // The first text fails only at its last digit, after a whole valid word, so the target may
        // not be changed until the entire text has been accepted.
        VunBitSet b = VunBitSet::mask("101");
        EXPECT_FALSE(b.fromString(text));
        EXPECT_EQ(b, VunBitSet::mask("101"));
    }
}

TEST(VunBitSetBinary, SizesAndRoundTrips) {
    OBinStream o120;
    VunBitSet(120, 1).writeBinary(&o120);
    // Up to 120 bits the size takes one byte, followed by 120 / 8 = 15 data bytes. One bit more
    // switches to a four-byte size, and the data rounds up to 16 bytes.
    EXPECT_EQ(o120.data().length(), 1 + 15);
    EXPECT_EQ(VunBitSet(120, 1).sizeBinary(), 16);
    OBinStream o121;
    VunBitSet(121, 1).writeBinary(&o121);
    EXPECT_EQ(o121.data().length(), 4 + 16);
    EXPECT_EQ(VunBitSet(121, 1).sizeBinary(), 20);
    EXPECT_EQ(VunBitSet().sizeBinary(), 1);
    // The first byte is 0x80 plus the size 10. Bit 0 gives the byte 01, and bits 8 and 9 give 03.
    EXPECT_EQ(hexBytes(VunBitSet::mask("1000000011").asBinString()), "8A 01 03");

    for (const VunBitSet& b : {fortyBits(), VunBitSet(), VunBitSet(0), VunBitSet(121, 1)}) {
        SCOPED_TRACE(b.size());
        VunBitSet back = VunBitSet::mask("10");
        EXPECT_TRUE(back.fromBinString(b.asBinString()));
        EXPECT_EQ(back, b);
        EXPECT_EQ(back.isNull(), b.isNull());

        OBinStream o;
        // The older form does not keep the null state: a null set reads back as an empty one that
        // is not null. The checks therefore use the size and compareTo.
        ASSERT_TRUE(b.writeBinary_old(&o));
        const VunString bytes = o.data();
        IBinStream in(bytes);
        VunBitSet old;
        EXPECT_TRUE(old.readBinary_old(&in));
        EXPECT_EQ(old.size(), b.size());
        EXPECT_FALSE(old.isNull());
        EXPECT_EQ(old.compareTo(b), 0);
    }
}

TEST(VunBitSetBinary, ReadClearsBitsBeyondTheSize) {
    // The first byte is 0x80 plus the size 4, so one data byte follows, and its bits 4 to 7 have
    // to be cleared on reading.
    const unsigned char bytes[] = {0x84, 0xFF};  // 4 bits, but a full byte of ones
    IBinStream in(reinterpret_cast<const char*>(bytes), 2);
    VunBitSet b;
    EXPECT_TRUE(b.readBinary(&in));
    EXPECT_EQ(b, VunBitSet::mask("1111"));
    EXPECT_TRUE(b.isCorrect());
}

TEST(VunBitSetBinary, DataBytes) {
    OBinStream o;
    const VunBitSet b = fortyBits();
    ASSERT_TRUE(b.writeDataAsBytes(&o));
    const VunString bytes = o.data();
    IBinStream in(bytes);
    // The target gets its 40 bits before the read. They need five bytes, which is why the
    // three-byte stream below is refused.
    VunBitSet c(40, 0);
    EXPECT_TRUE(c.readDataAsBytes(&in));
    EXPECT_EQ(c, b);
    IBinStream shortIn(bytes.cs(), 3);
    VunBitSet d(40, 0);
    EXPECT_FALSE(d.readDataAsBytes(&shortIn));
}

TEST(VunBitSetBinary, DamagedInputLeavesTheSetUnchanged) {
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        bool old;
    };
    // In the current form 0x8A announces ten bits, hence two data bytes, but one follows. The old
    // form starts with two four-byte numbers, low byte first: the size in bits and the word count.
    // Forty bits with a count of one cannot fit.
    const Row rows[] = {
        {"current form past the end", {0x8A, 0x01}, false},
        {"invalid first byte", {0xFB}, false},
        {"old form with a negative size", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, true},
        {"old form with too few cells", {40, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}, true},
        {"old form past the end", {8, 0, 0, 0, 1, 0, 0, 0, 1, 2}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VunBitSet b = VunBitSet::mask("101");
        IBinStream in(reinterpret_cast<const char*>(row.bytes.data()), long(row.bytes.size()));
        EXPECT_FALSE(row.old ? b.readBinary_old(&in) : b.readBinary(&in));
        EXPECT_EQ(b, VunBitSet::mask("101"));
    }
}

TEST(VunBitSetPacket, LayoutAndReadBack) {
    const VunBitSet null;
    EXPECT_EQ(null.get_packet_size(), 8);
    char zero[8];
    // The buffer is filled with a nonzero pattern so that the comparison proves all eight header
    // bytes are written, even for a null set.
    std::memset(zero, 0x55, sizeof zero);
    null.get_as_packet(zero);
    EXPECT_EQ(std::string(zero, 8), std::string(8, '\0'));
    VunBitSet back = VunBitSet::mask("11");
    EXPECT_EQ(back.from_bin_packet(zero, 8), 8);
    EXPECT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), 0);

    const VunBitSet b = fortyBits();
    std::vector<char> buf(b.get_packet_size());
    b.get_as_packet(buf.data());
    VunString bytes(buf.data(), int(buf.size()));
    // Size 40 (0x28), word count 2, then each word with its low byte first, so 0xABCD appears as
    // CD AB 00 00. The total is 8 + 2 * 4 = 16 bytes, which from_bin_packet returns as the number
    // of bytes used.
    EXPECT_EQ(hexBytes(bytes), "28 00 00 00 02 00 00 00 CD AB 00 00 FF 00 00 00");
    VunBitSet c;
    EXPECT_EQ(c.from_bin_packet(buf.data(), int(buf.size())), 16);
    EXPECT_EQ(c, b);
}

TEST(VunBitSetPacket, DamagedPacketsGiveMinusOne) {
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Row rows[] = {
        {"shorter than the header", {1, 0, 0}},
        {"negative size", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"too few cells", {40, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}},
        {"cells past the end", {8, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VunBitSet b = VunBitSet::mask("01");
        EXPECT_EQ(b.from_bin_packet(reinterpret_cast<const char*>(row.bytes.data()),
                                    int(row.bytes.size())),
                  -1);
        EXPECT_EQ(b, VunBitSet::mask("01"));
    }
}

TEST(VunBitSetDistance, TanimotoAndXor) {
    EXPECT_EQ(TanimotoDistance32(0, 0), 0.0);
    // One bit is common to both values and three are set in at least one, so the distance is 1 -
    // 1/3. Two empty values have no such ratio and are defined as distance 0.
    EXPECT_DOUBLE_EQ(TanimotoDistance32(0b0110, 0b0011), 2.0 / 3.0);
    EXPECT_EQ(TanimotoDistance(VunBitSet(), VunBitSet(), 0), 0.0);
    const VunBitSet a = VunBitSet::mask("0110");
    const VunBitSet b = VunBitSet::mask("1100");
    EXPECT_EQ(TanimotoDistance(a, a, 0), 0.0);
    EXPECT_DOUBLE_EQ(TanimotoDistance(a, b, 0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(TanimotoDistanceWeighted(a, b, 0, nullptr), 2.0 / 3.0);
    // The masks set bits 1 and 2 against bits 0 and 1, so they differ in bits 0 and 2.
    EXPECT_EQ(XorDistance(a, b), 2);
    EXPECT_EQ(XorDistance(VunBitSet(), VunBitSet()), 0);
}

TEST(VunBitSetTextDeathTest, MalformedLiterals) {
    EXPECT_DEATH(VunBitSet::mask("102"), failedCheck("m[i]=='0' || m[i]=='1'", "mask"));
    EXPECT_DEATH(VunBitSet::hex("1G"), failedCheck("isxdigit(*p)", "hex"));
    // Unlike readBinary, which returns false, fromBinString stops the program on bad input. The
    // first string lacks its second data byte; the next one is readable but has a byte left over,
    // and the whole buffer must be used.
    EXPECT_DEATH(VunBitSet().fromBinString(VunString("\x8A\x01", 2)),
                 failedCheck("(readBinary(&i))", "fromBinString"));
    EXPECT_DEATH(VunBitSet().fromBinString(VunString("\x81\x01\x00", 3)),
                 failedCheck("(i.nofReadBytes()-fr==buf.length())", "fromBinString"));
}

}  // namespace
