// Colours: parsing, names, the table, HSV, the colour operations, the two
// binary forms and the pen.
#include "variant/vuncolor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "base/misc.h"
#include "base/ubinstream.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"

namespace {

// Ten characters and the closing zero need 11 bytes, so the buffer of 16 has room to spare.
std::string hexWord(unsigned int w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", w);
    return buf;
}

// Compares the words as text, so that a failure prints 0xFF102030 and not a decimal number in
// which the channels cannot be seen.
#define EXPECT_WORD(actual, expected) EXPECT_EQ(hexWord(actual), hexWord(expected))

// The old form of a colour written, then read back.
VunColor oldFormRoundTrip(unsigned int word) {
    OBinStream o;
    EXPECT_TRUE(VunColor(word).writeBinary_old(&o));
    IBinStream i(o.data());
    // Starts from a word unlike the expected ones, so a read that left the colour alone would show
    // up in the comparison.
    VunColor back(0x12345678u);
    EXPECT_TRUE(back.readBinary_old(&i));
    EXPECT_EQ(i.nofReadBytes(), 4);
    return back;
}

}  // namespace

TEST(VunColor, FromString) {
    // Anything unreadable gives no colour, 0x00010101. Of eight digits the last two are dropped,
    // yet they must still be hex digits. In the short form each digit becomes the high half of its
    // channel, so #FFF is F0F0F0, and a fourth digit is ignored. Names must match exactly,
    // including case and blanks.
    const struct {
        const char* text;
        unsigned int word;
    } cases[] = {
        {"#12345678", 0xFF123456u},   {"#123456", 0xFF123456u}, {"#FFF", 0xFFF0F0F0u},
        {"#1234", 0xFF102030u},       {"#abcdef", 0xFFABCDEFu}, {"#1234567G", 0x00010101u},
        {"#12", 0x00010101u},         {"#", 0x00010101u},       {"#12345", 0x00010101u},
        {"#12345G", 0x00010101u},     {"Red", 0x00010101u},     {"", 0x00010101u},
        {"red", 0xFFFF0000u},         {"transparent", 0u},      {"void", 0u},
        {"yellowgreen", 0xFF9ACD32u}, {"red ", 0x00010101u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_WORD(VunColor::fromString(c.text).word(), c.word);
    }
    // A null string is a separate case from the empty text in the table and gives the same answer.
    EXPECT_TRUE(VunColor::fromString(VunString()).isNoColor());
}

TEST(VunColor, HexNames) {
    // The name holds the three colour channels only, so the alpha 0x80 is lost. No colour prints
    // its channels too, as 010101, and cannot be told by its name from an opaque 0xFF010101.
    EXPECT_EQ(VunColor(0x80FF8000u).hexName("#"), VunString("#FF8000"));
    EXPECT_EQ(VunColor().hexName("#"), VunString("#010101"));
    EXPECT_EQ(VunColor(0xFF0A0B0Cu).hexName(""), VunString("0A0B0C"));
    // A null prefix works like an empty one.
    EXPECT_EQ(VunColor(0xFF0A0B0Cu).hexName(VunString()), VunString("0A0B0C"));
    EXPECT_EQ(VunColor(0xFFABCDEFu).niceName(), VunString("#ABCDEF"));
}

TEST(VunColor, WordBuildersAndNormalisation) {
    // The channels (1, 1, 1) with alpha 0 would be the very word that means no colour. argb,
    // setAlpha and setRgb turn that result into 0, so that a computed transparent colour is not
    // mistaken for no colour.
    EXPECT_WORD(VunColor::argb(1, 1, 1, 0), 0u);
    // rgb leaves alpha at 0 and does not normalise, so this call yields the word of no colour
    // itself.
    EXPECT_WORD(VunColor::rgb(1, 1, 1), 0x00010101u);
    EXPECT_WORD(VunColor::argb(0x12, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_WORD(VunColor::argbOpaque(1, 2, 3), 0xFF010203u);
    VunColor c(0xFF010101u);
    c.setAlpha(0);
    EXPECT_WORD(c.word(), 0u);
    VunColor d(0x00FFFFFFu);
    d.setRgb(1, 1, 1);
    EXPECT_WORD(d.word(), 0u);
    // A stored word is read back as it is.
    const std::string four("\x01\x01\x01\x00", 4);
    // Read low byte first, 01 01 01 00 is the word 0x00010101. The length is given because the
    // last byte is a zero.
    IBinStream in(four.data(), 4);
    VunColor read;
    ASSERT_TRUE(read.readBinary4(&in));
    EXPECT_TRUE(read.isNoColor());
}

TEST(VunColor, Hsv) {
    double h, s, v;
    VunColor(0xFF0000C8u).toHsv(&h, &s, &v);
    // Pure blue at 200 (0xC8): hue 240, full saturation, and the value is the largest channel over
    // 255.
    EXPECT_DOUBLE_EQ(h, 240);
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(v, 200 / 255.0);
    VunColor(0xFF000000u).toHsv(&h, &s, &v);
    // A colour without saturation has no hue, which is reported as -1. Callers must replace it
    // before they use it as an angle.
    EXPECT_EQ(h, -1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 0);
    VunColor c(0xFF123456u);
    // The largest channel is 0.5 * 255 = 127.5, rounded to 0x80. The other two are half of that,
    // 63.75, rounded to 0x40. The alpha of c stays.
    c.fromHsv(240, 0.5, 0.5);
    EXPECT_WORD(c.word(), 0xFF404080u);
    VunColor grey(0x7F000000u);
    // With saturation 0 the hue of 17 has no effect: the three channels are equal, and the alpha
    // 0x7F is kept.
    grey.fromHsv(17, 0, 0.5);
    EXPECT_WORD(grey.word(), 0x7F808080u);
}

// toHsv then fromHsv gives every table colour and a seeded sample of opaque
// words back exactly.
TEST(VunColor, HsvRoundTrip) {
    auto roundTrip = [](unsigned int word) {
        double h, s, v;
        VunColor c(word);
        c.toHsv(&h, &s, &v);
        // Carries over only the alpha, because fromHsv sets the three channels and keeps the alpha
        // it finds.
        VunColor back(word & 0xFF000000u);
        // Greys come with hue -1. Any hue in range serves for them, since their saturation is 0.
        back.fromHsv(h < 0 ? 0 : h, s, v);
        return back.word();
    };
    for (const NamedRgba& e : NamedColorTable) {
        SCOPED_TRACE(e.name);
        EXPECT_WORD(roundTrip(e.rgba.word()), e.rgba.word());
    }
    // The fixed seed gives the same 20000 words in every run, so a failure can be repeated.
    std::mt19937 gen(35);
    for (int k = 0; k < 20000; ++k) {
        const unsigned int w = 0xFF000000u | (gen() & 0xFFFFFFu);
        SCOPED_TRACE(hexWord(w));
        // A fatal check, so one broken conversion ends the loop at its first word instead of
        // reporting thousands.
        ASSERT_EQ(hexWord(roundTrip(w)), hexWord(w));
    }
}

TEST(VunColor, LightSaturateBlend) {
    // light() is no mix with white: black stays black, and 0x80 grows by half to 0xC0. saturate()
    // leaves pure red alone and turns greys, white among them, into black. Both keep the alpha, as
    // the row with 0x40 shows.
    const struct {
        unsigned int in, light, saturated;
    } cases[] = {
        {0xFFFF0000u, 0xFFFF8080u, 0xFFFF0000u}, {0xFF808080u, 0xFFC0C0C0u, 0xFF000000u},
        {0xFF000000u, 0xFF000000u, 0xFF000000u}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u},
        {0xFFFFC8C8u, 0xFFFFFFFFu, 0xFF9B0000u},  // (255, 200, 200) -> (155, 0, 0)
        {0x40FF0000u, 0x40FF8080u, 0x40FF0000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexWord(c.in));
        EXPECT_WORD(VunColor(c.in).light().word(), c.light);
        VunColor s(c.in);
        s.saturate();
        EXPECT_WORD(s.word(), c.saturated);
    }
    VunColor a(0x80000000u);
    // Half of black and half of white is 127.5, rounded to 0x80 in each channel. The alpha stays
    // the 0x80 of a; the opaque alpha of the other colour is not mixed in.
    a.blendOpaqueWith(VunColor(0xFFFFFFFFu), 0.5);
    EXPECT_WORD(a.word(), 0x80808080u);
    VunColor b(0x00000000u);
    b.blendOpaqueWith(VunColor(0xFF020202u), 0.5);  // (1, 1, 1) at alpha 0
    // The blended word would read as no colour, so it too is normalised to 0.
    EXPECT_WORD(b.word(), 0u);
}

TEST(VunColor, NamedColorTable) {
    // Each name must be strictly greater than the one before, which also rules out duplicates. The
    // indices in the cases below depend on this order, so a new entry shifts those after it.
    for (int k = 1; k < NamedColorTableSize; ++k)
        EXPECT_LT(std::strcmp(NamedColorTable[k - 1].name, NamedColorTable[k].name), 0) << k;
    // The cases include the first entry (0) and the last (148). Lookup distinguishes case: "grey"
    // is found and "Grey" is not.
    const struct {
        const char* name;
        int index;
    } cases[] = {{"aliceblue", 0},     {"black", 7},       {"cyan", 20},  {"darkgrey", 26},
                 {"gray", 53},         {"grey", 56},       {"lime", 82},  {"red", 119},
                 {"transparent", 140}, {"turquoise", 141}, {"void", 143}, {"yellowgreen", 148},
                 {"Grey", -1},         {"", -1},           {"zzz", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VunColor::namedColorIndex(c.name), c.index);
    }
    EXPECT_EQ(VunColor::namedColorIndex(VunString()), -1);
    EXPECT_WORD(VunColor::namedColorByIndex(141).word(), 0xFF40E0D0u);
    EXPECT_WORD(VunColor::namedColorByIndex(140).word(), 0u);
    // The table has 149 entries, so 149 is the first index out of range.
    EXPECT_DEATH(VunColor::namedColorByIndex(149),
                 failedCheck("index>=0 && index<NamedColorTableSize", "namedColorByIndex"));
}

TEST(VunColor, ListNamedColors) {
    // One expected size for each level from 0 to 4. A higher level lists fewer colours, from the
    // whole table down to none.
    const int counts[] = {149, 140, 24, 17, 0};
    for (int p = 0; p <= 4; ++p) {
        SCOPED_TRACE(p);
        // The output vectors start with wrong sizes and contents, so the size checks below prove
        // that they are replaced and not appended to.
        GVector<VunColor> colors(5, VunColor(7u));
        GVector<int> indices(2, 9);
        const GVector<VunString> names = VunColor::listNamedColors(&colors, p, &indices);
        EXPECT_EQ(names.size(), counts[p]);
        EXPECT_EQ(colors.size(), counts[p]);
        EXPECT_EQ(indices.size(), counts[p]);
        // The three results run in parallel: the entry at k of each belongs to the same row of the
        // table.
        for (int k = 0; k < names.size(); ++k) {
            EXPECT_EQ(names[k], VunString(NamedColorTable[indices[k]].name));
            EXPECT_EQ(colors[k], NamedColorTable[indices[k]].rgba);
        }
    }
    // A negative level acts like 0, and both output pointers may be null when only the names are
    // wanted.
    EXPECT_EQ(VunColor::listNamedColors(nullptr, -3, nullptr).size(), 149);
    const GVector<VunString> basic = VunColor::listNamedColors(nullptr, 3, nullptr);
    // The basic colours in table order, which is alphabetical.
    const char* expected[] = {"black",     "blue",        "cyan",        "darkblue", "darkcyan",
                              "darkgray",  "darkgreen",   "darkmagenta", "darkred",  "gray",
                              "lightgray", "lightyellow", "lime",        "magenta",  "red",
                              "white",     "yellow"};
    ASSERT_EQ(basic.size(), 17);
    for (int k = 0; k < 17; ++k) EXPECT_EQ(basic[k], VunString(expected[k]));
}

TEST(VunColor, RandomNamedColorIsATableEntry) {
    for (int k = 0; k < 50; ++k) {
        const VunColor c = VunColor::randomNamedColor();
        bool found = false;
        // Only membership is checked, so the test holds whatever entry the random choice picks.
        for (const NamedRgba& e : NamedColorTable) found = found || e.rgba == c;
        EXPECT_TRUE(found);
    }
}

TEST(VunColor, OldBinaryForm) {
    // Alpha passes through a coarser scale on which 255 is stored as 0xFA, or 250, so some values
    // come back one higher. For 127 the numbers fit 127 * 250 / 255 = 124.5, kept as 125, and 125
    // * 255 / 250 = 127.5, read as 128.
    const struct {
        int alpha, back;
    } alphas[] = {{255, 255}, {127, 128}, {25, 26}, {76, 77}, {178, 179}, {229, 230}, {0, 0}};
    for (const auto& a : alphas) {
        SCOPED_TRACE(a.alpha);
        // The cast comes before the shift because 255 << 24 does not fit a signed int.
        const unsigned int word = unsigned(a.alpha) << 24 | 0x102030u;
        EXPECT_WORD(oldFormRoundTrip(word).word(), unsigned(a.back) << 24 | 0x102030u);
    }
    OBinStream o;
    VunColor(0xFF123456u).writeBinary_old(&o);
    // The alpha code comes first, then the colour bytes with the lowest one in front.
    EXPECT_EQ(hexBytes(o.data()), "FA 56 34 12");
    // No colour is written with its own code, so it reads back as no colour
    // (written by its alpha it read back as transparent black, and a cluster
    // tree's style then wrote different bytes at its second writing).
    OBinStream none;
    VunColor().writeBinary_old(&none);
    EXPECT_EQ(hexBytes(none.data()), "FB 01 01 01");
    EXPECT_WORD(oldFormRoundTrip(VunColor::kNoColor).word(), VunColor::kNoColor);
}

TEST(VunColor, OldBinaryFormCodes) {
    // The first byte chooses the reading. FB gives no colour whatever the other bytes are, FD and
    // FF give an opaque colour, and FC announces a 4-byte length and a block to skip: 4 + 4 + 3 =
    // 11 bytes, with the "!" left unread. A length that is negative or passes the end fails after
    // 8 bytes.
    const struct {
        const char* name;
        // Built with explicit lengths, because the bytes contain zeros that would cut a plain
        // literal short.
        std::string bytes;
        bool ok;
        unsigned int word;
        long consumed;
    } cases[] = {
        {"no colour", std::string("\xFB\x56\x34\x12", 4), true, 0x00010101u, 4},
        {"block of 3", std::string("\xFC\x56\x34\x12\x03\x00\x00\x00xyz!", 12), true, 0xFF123456u,
         11},
        {"opaque 253", std::string("\xFD\x56\x34\x12", 4), true, 0xFF123456u, 4},
        {"opaque 255", std::string("\xFF\x56\x34\x12", 4), true, 0xFF123456u, 4},
        {"block past the end", std::string("\xFC\x56\x34\x12\x04\x00\x00\x00xyz", 11), false, 0, 8},
        {"negative block", std::string("\xFC\x56\x34\x12\xFF\xFF\xFF\xFFxyz", 11), false, 0, 8},
        {"short word", std::string("\xFD\x56\x34", 3), false, 0, 0},
        {"short length", std::string("\xFC\x56\x34\x12\x03\x00", 6), false, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IBinStream in(c.bytes.data(), long(c.bytes.size()));
        VunColor color;
        EXPECT_EQ(color.readBinary_old(&in), c.ok);
        // Rows that must fail have only a filler in word, so the colour is compared just for good
        // reads.
        if (c.ok) {
            EXPECT_WORD(color.word(), c.word);
        }
        EXPECT_EQ(in.nofReadBytes(), c.consumed);
    }
}

TEST(VunPen, BinaryForm) {
    OBinStream o;
    ASSERT_TRUE(VunPen(0x00010001).writeBinary(&o));
    // The pen is one 4-byte word, low byte first.
    EXPECT_EQ(hexBytes(o.data()), "01 00 01 00");
    IBinStream in(o.data());
    VunPen back;
    ASSERT_TRUE(back.readBinary(&in));
    EXPECT_EQ(back.penWord, 0x00010001);

    // A negative word is followed by a length and a block to skip, 4 + 4 + 2 = 10 bytes for the
    // first row. The literals are split before "ab" because a and b are hex digits and would
    // otherwise join the \x00 escape.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        long consumed;
    } cases[] = {
        {"extension of 2",
         std::string("\xFF\xFF\xFF\xFF\x02\x00\x00\x00"
                     "ab",
                     10),
         true, 10},
        {"extension past the end",
         std::string("\xFF\xFF\xFF\xFF\x09\x00\x00\x00"
                     "ab",
                     10),
         false, 8},
        {"negative extension",
         std::string("\xFF\xFF\xFF\xFF\xFE\xFF\xFF\xFF"
                     "ab",
                     10),
         false, 8},
        {"no length", std::string("\xFF\xFF\xFF\xFF", 4), false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IBinStream i(c.bytes.data(), long(c.bytes.size()));
        VunPen pen;
        EXPECT_EQ(pen.readBinary(&i), c.ok);
        // The word is -1 in the failing rows as well, so the return value is what tells a failed
        // read.
        EXPECT_EQ(pen.penWord, -1);
        EXPECT_EQ(i.nofReadBytes(), c.consumed);
    }
}

// A pen read from an extended form keeps its negative word; written, it
// must read back as the same pen (with an empty block), not as a word that
// swallows the bytes after it.
TEST(VunPen, ExtendedFormReadsBackAfterWriting) {
    const std::string bytes(
        "\xFE\xFF\xFF\xFF\x02\x00\x00\x00"
        "ab",
        10);
    IBinStream in(bytes.data(), long(bytes.size()));
    VunPen pen;
    ASSERT_TRUE(pen.readBinary(&in));
    OBinStream o;
    ASSERT_TRUE(pen.writeBinary(&o));
    // A follower written straight after the pen. Reading it back as 7 proves that the pen consumed
    // its own 8 bytes and no more.
    o.write4(7);
    // FE FF FF FF is -2. The block "ab" is not kept, so a length of 0 is written in its place.
    EXPECT_EQ(hexBytes(o.data()), "FE FF FF FF 00 00 00 00 07 00 00 00");
    IBinStream again(o.data());
    VunPen back;
    ASSERT_TRUE(back.readBinary(&again));
    EXPECT_EQ(back.penWord, -2);
    int next = 0;
    ASSERT_TRUE(again.read4(next));
    EXPECT_EQ(next, 7);
}

TEST(VunColor, FailedChecks) {
    EXPECT_DEATH(VunColor::rgb(256, 0, 0), failedCheck("isGood(r)&&isGood(g)&&isGood(b)", "rgb"));
    EXPECT_DEATH(VunColor::argb(0, 0, 0, -1),
                 failedCheck("isGood(r)&&isGood(g)&&isGood(b)&&isGood(a)", "argb"));
    VunColor c(0xFF000000u);
    // Hue runs from 0 up to but not including 360, so a full turn has to be passed as 0.
    EXPECT_DEATH(c.fromHsv(360, 1, 1), failedCheck("0", "fromHsv"));
    // A value above 1 is not stopped in fromHsv itself: the channel becomes 1.5 * 255 = 382.5, and
    // the range check in setRgb catches it.
    EXPECT_DEATH(c.fromHsv(0, 1, 1.5), failedCheck("isGood(r)&&isGood(g)&&isGood(b)", "setRgb"));
    EXPECT_DEATH(c.blendOpaqueWith(c, 1.5),
                 failedCheck("guestColorRatio>=0. && guestColorRatio<=1.", "blendOpaqueWith"));
    EXPECT_DEATH(c.toHsv(nullptr, nullptr, nullptr), failedCheck("ph && ps && pv", "toHsv"));
    unsigned char v = 0;
    EXPECT_DEATH(readHexCharTo('g', v, 0), failedCheck("isxdigit(h)", "readHexCharTo"));
}

TEST(VunColor, ReadHexCharTo) {
    unsigned char v = 0;
    // The last argument picks the half of the byte: 1 is the high one, 0 the low one. 'A' gives
    // 0xA0, then 'f' fills in the rest without disturbing it. Both cases of letters are accepted.
    readHexCharTo('A', v, 1);
    readHexCharTo('f', v, 0);
    EXPECT_EQ(v, 0xAF);
}
