// The binary forms of variants: the bytes of each type and version, the
// collection and map chunks, the readers' refusals, the SQL blob and the
// point block.
#include "variant/vunvariant.h"

#include "base/ubinstream.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/sparsevector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "variant/vunimage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "variant/variant_samples.h"

namespace {

// The full form of `v` in hexadecimal.
std::string fullHex(const VunVariant& v) {
    OBinStream o;
    // A failed write is recorded without ending the helper, so the caller still compares whatever
    // bytes were written and the report shows both the failure and the partial form.
    EXPECT_TRUE(v.writeBinary(&o));
    return hexBytes(o.data());
}

// Reads one variant in the full form from `bytes`; false when it fails.
bool readFull(const VunString& bytes, VunVariant& v, long* consumed = nullptr) {
    IBinStream in(bytes);
    const bool ok = v.readBinary(&in);
    // The count is taken after a failed read as well as after a good one. Callers use it to check
    // where the cursor stopped, which decides what the next read on the same stream sees.
    if (consumed) *consumed = in.nofReadBytes();
    return ok;
}

// The kind is set after the number and apart from it, so the two can disagree: the +INF row below
// holds the number 1.0, and its kind byte 05 alone makes it infinite.
VunVariant realOfKind(double x, E_DBSPEC kind) {
    VunVariant v(x);
    v.setXrealSpec(kind);
    return v;
}

}  // namespace

// ---- The bytes of each type ---------------------------------------------------------------

TEST(VariantBinary, BytesOfScalars) {
    // The high half of the header byte is the type class and the low half the version. An Int
    // picks the version by size: 0 has no data, 126 takes one byte (21 7E), 127 two (22 7F 00),
    // 32767 four and 2147483647 eight, so the largest positive value of each width already moves
    // to the next. String counts are packed: 82 is two bytes of text, 80 an empty String and F9 a
    // null one.
    const struct {
        const char* what;
        VunVariant v;
        const char* hex;
    } rows[] = {
        {"Int 0", VunVariant(0), "20"},
        {"Int 5", VunVariant(5), "21 05"},
        {"Int -1", VunVariant(-1), "21 FF"},
        {"Int 126", VunVariant(126), "21 7E"},
        {"Int -126", VunVariant(-126), "21 82"},
        {"Int 127", VunVariant(127), "22 7F 00"},
        {"Int 32766", VunVariant(32766), "22 FE 7F"},
        {"Int 32767", VunVariant(32767), "23 FF 7F 00 00"},
        {"Int -32767", VunVariant(-32767), "23 01 80 FF FF"},
        {"Int 2147483646", VunVariant(2147483646), "23 FE FF FF 7F"},
        {"Int 2147483647", VunVariant(2147483647), "24 FF FF FF 7F 00 00 00 00"},
        {"Int min", VunVariant(int64_t(INT64_MIN)), "24 00 00 00 00 00 00 00 80"},
        {"Real 0.0", VunVariant(0.0), "30"},
        {"Real -0.0", VunVariant(-0.0), "30"},
        {"Real 1.5", VunVariant(1.5), "31 00 00 00 00 00 00 F8 3F"},
        {"true", VunVariant(true), "41"},
        {"false", VunVariant(false), "40"},
        {"Null", VunVariant(), "00"},
        {"String ab", VunVariant("ab"), "11 82 61 62"},
        {"null String", VunVariant::createEmpty(vvString), "11 F9"},
        {"empty String", VunVariant(""), "11 80"},
        {"Char A", charVariant('A'), "51 41"},
        {"Char 0", charVariant('\0'), "50"},
        {"Date", VunVariant(sampleDate()), "F1 1C E8 07 02 06 0E 05 09 00"},
        {"ND", realOfKind(0.0, DBSPEC_ND), "32 00 00 00 00 00 00 00 00 01"},
        {"+INF", realOfKind(1.0, DBSPEC_P_INFTY), "32 00 00 00 00 00 00 F0 3F 05"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both zeros expect the single byte 30, so the sign of -0.0 is dropped on writing. A Real
        // of a kind other than plain number takes version 2, which is the eight bytes of the
        // number and one byte for the kind.
        EXPECT_EQ(fullHex(row.v), row.hex);
    }
}

// Types outside the short classes start with F and the version, then a type code byte. A
// collection goes on with a two-byte form and an eight-byte chunk length. For [Int 1] that length
// is 3: the count 81 and the element 21 01. A map has the chunk length but no form field, and the
// two vectors here have neither.
TEST(VariantBinary, BytesOfContainers) {
    VunVariantVector one;
    one.append(VunVariant(1));
    VunVariant nullVector = VunVariant::createEmpty(vvNullVector);
    // A NullVector has no elements to append; its count is its whole content, so it is set
    // directly and comes out as the eight bytes after F2 19.
    nullVector.qNullVector().count_ = 5;
    VunVariant dates = VunVariant::createEmpty(vvDateVector);
    dates.qDateVector().append(sampleDate());
    const struct {
        const char* what;
        VunVariant v;
        const char* hex;
    } rows[] = {
        {"[Int 1]", VunVariant(one), "F1 04 01 00 03 00 00 00 00 00 00 00 81 21 01"},
        {"null Collection", VunVariant(VunVariantVector()),
         "F1 04 01 00 01 00 00 00 00 00 00 00 F9"},
        {"empty Map", VunVariant::createEmpty(vvMap), "F1 1E 01 00 00 00 00 00 00 00 80"},
        {"NullVector of 5", nullVector, "F2 19 05 00 00 00 00 00 00 00"},
        {"DateVector", dates, "F2 1D 81 E8 07 02 06 0E 05 09 00"},
        {"null DateVector", VunVariant::createEmpty(vvDateVector), "F2 1D F9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(fullHex(row.v), row.hex);
    }
}

// Every sample reads back into a variant that writes the same bytes.
TEST(VariantBinary, RoundTripOfEverySample) {
    for (const Sample& s : variantSamples()) {
        SCOPED_TRACE(s.what);
        OBinStream o;
        ASSERT_TRUE(s.v.writeBinary(&o));
        VunVariant back;
        long consumed = 0;
        ASSERT_TRUE(readFull(o.data(), back, &consumed));
        // The reader must use up exactly what the writer produced. Stopping early or late would
        // pass for a lone value but shift whatever follows it inside a collection or a stream.
        EXPECT_EQ(consumed, o.data().length());
        EXPECT_EQ(back.type(), s.v.type());
        // Writing the copy again and comparing bytes checks every type in one way, with no need
        // for an equality test per type.
        EXPECT_EQ(fullHex(back), hexBytes(o.data()));
    }
}

TEST(VariantBinary, ValuesReadBack) {
    // One variant takes all the reads in turn, so each read must also replace the type and value
    // left by the one before.
    VunVariant v;
    ASSERT_TRUE(readFull(hexToBytes("24 00 00 00 00 00 00 00 80"), v));
    EXPECT_EQ(v.atInt(), INT64_MIN);
    ASSERT_TRUE(readFull(hexToBytes("21 FF"), v));
    EXPECT_EQ(v.atInt(), -1);
    ASSERT_TRUE(readFull(hexToBytes("30"), v));
    EXPECT_EQ(v.atReal(), 0.0);
    // The comparison with 0.0 holds for -0.0 too, so the sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(v.atReal()));
    ASSERT_TRUE(readFull(hexToBytes("51 41"), v));
    EXPECT_EQ(v.type(), vvChar);
    EXPECT_EQ(fullHex(v), "51 41");
    // Version 2 of a logical keeps the value in a data byte instead of in the version. The byte 07
    // shows that a value other than 1 counts as true.
    ASSERT_TRUE(readFull(hexToBytes("42 07"), v));  // the byte form of a logical
    EXPECT_TRUE(v.atBool());
    ASSERT_TRUE(readFull(hexToBytes("F1 1C E8 07 02 06 0E 05 09 00"), v));
    EXPECT_EQ(v.atDate(), sampleDate());
    // The low half F means that the version did not go into the header. The next byte gives it,
    // here 01, and the data byte 05 follows as in the short form 21 05.
    ASSERT_TRUE(readFull(hexToBytes("2F 01 05"), v));  // the version in a byte of its own
    EXPECT_EQ(v.atInt(), 5);
    ASSERT_TRUE(readFull(hexToBytes("11 F9"), v));
    EXPECT_TRUE(v.atString().isNull());
}

// Every kind of a Real survives the full form and the blob; a plain number
// keeps its old bytes.
TEST(VariantBinary, RealKindsSurvive) {
    // The kinds run from 0, a plain number, to 5, plus infinity. Each goes through both forms with
    // a number beside it, since a reader could keep one and lose the other.
    for (int k = DBSPEC_NUMBER; k <= DBSPEC_P_INFTY; ++k) {
        SCOPED_TRACE(k);
        const VunVariant r = realOfKind(k == DBSPEC_ND ? 0.0 : 2.5, E_DBSPEC(k));
        VunVariant back;
        OBinStream o;
        ASSERT_TRUE(r.writeBinary(&o));
        ASSERT_TRUE(readFull(o.data(), back));
        EXPECT_EQ(back.xrealSpec(), k);
        EXPECT_EQ(back.atReal(), r.atReal());
        const VunString blob = variantToSqlBlob(r);
        const VunVariant fromBlob = variantFromSqlBlob(blob.length(), blob.cs(), nullptr);
        EXPECT_EQ(fromBlob.xrealSpec(), k);
        EXPECT_EQ(fromBlob.atReal(), r.atReal());
        // Eleven characters of hexadecimal are the first four bytes: the blob mark, the version
        // and the two-byte type code. Kind 0 stays at version 1, so blobs of plain numbers do not
        // change; each other kind needs version 2 for its extra byte.
        EXPECT_EQ(hexBytes(blob).substr(0, 11), k == 0 ? "DC 01 03 00" : "DC 02 03 00");
    }
    // With no value to look at, the version has to be one that can hold any kind, hence 2 even
    // though a plain number alone would be written as 1.
    EXPECT_EQ(VunVariant::versionBinary_h(vvReal, nullptr), 2);
    // The forms without a kind still read, as plain numbers.
    VunVariant v;
    ASSERT_TRUE(readFull(hexToBytes("31 00 00 00 00 00 00 F8 3F"), v));
    EXPECT_EQ(v.xrealSpec(), DBSPEC_NUMBER);
    EXPECT_FALSE(readFull(hexToBytes("32 00 00 00 00 00 00 F8 3F 06"), v));  // no kind 6
}

// Version 2 keeps dates and null counts; the header-only version 1 still
// reads as it always did.
TEST(VariantBinary, DateVectorsAndNullVectors) {
    VunVariant dates = VunVariant::createEmpty(vvDateVector);
    dates.qDateVector().append(sampleDate());
    // A null date among the elements must keep its place; dropping it would shorten the vector and
    // move the dates after it.
    dates.qDateVector().append(VunDate());
    VunVariant back;
    OBinStream o;
    ASSERT_TRUE(dates.writeBinary(&o));
    ASSERT_TRUE(readFull(o.data(), back));
    ASSERT_EQ(back.atDateVector().size(), 2);
    EXPECT_EQ(back.atDateVector()[0], sampleDate());
    EXPECT_TRUE(back.atDateVector()[1].isNull());

    VunVariant nulls = VunVariant::createEmpty(vvNullVector);
    nulls.qNullVector().count_ = 5;
    OBinStream p;
    ASSERT_TRUE(nulls.writeBinary(&p));
    ASSERT_TRUE(readFull(p.data(), back));
    EXPECT_EQ(back.atNullVector().count_, 5);

    // The header alone gives a vector without dates, and for a NullVector the count -1. Since -1
    // is a count in use, the refusal below is tried with -2.
    ASSERT_TRUE(readFull(hexToBytes("F1 1D"), back));
    EXPECT_EQ(back.type(), vvDateVector);
    EXPECT_EQ(back.atDateVector().size(), 0);
    ASSERT_TRUE(readFull(hexToBytes("F1 19"), back));
    EXPECT_EQ(back.atNullVector().count_, -1);
    EXPECT_FALSE(readFull(hexToBytes("F2 19 FE FF FF FF FF FF FF FF"), back));  // count -2
}

TEST(VariantBinary, RegexpReadBackMatchesTheSameTexts) {
    const VunVariant re = regexFromPattern("^a[0-9]+$");
    VunVariant back;
    OBinStream o;
    ASSERT_TRUE(re.writeBinary(&o));
    // The pattern text is all that is stored: code 09, the packed count 89 for nine characters,
    // then the characters. The reader has to build a working expression from the text again, which
    // is why the test goes on to compare matches.
    EXPECT_EQ(hexBytes(o.data()), "F1 09 89 5E 61 5B 30 2D 39 5D 2B 24");
    ASSERT_TRUE(readFull(o.data(), back));
    for (const char* text : {"a12", "a", "b12", "a1x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(regexMatches(back.atRegex(), text), regexMatches(re.atRegex(), text));
    }
    // The loop would also pass if neither expression matched anything, so one text that has to
    // match is checked outright.
    EXPECT_TRUE(regexMatches(back.atRegex(), "a7"));
}

// The map's own writer leaves out the F1 1E header and starts with the chunk length. 0A is ten
// bytes: the count 82, then 81 61 11 81 78 for "a" and 81 62 21 02 for "b". The target starts with
// "a" and "c"; reading replaces "a", adds "b" and leaves "c" alone, which makes three entries. A
// caller that wants just the stored entries must start with an empty map.
TEST(VariantBinary, MapReadAddsToTheEntriesPresent) {
    VunVariant m = VunVariant::createEmpty(vvMap);
    m.qMap().insert("b", VunVariant(2));
    m.qMap().insert("a", VunVariant("x"));
    OBinStream o;
    ASSERT_TRUE(m.atMap().writeBinary(&o));
    EXPECT_EQ(hexBytes(o.data()),
              "0A 00 00 00 00 00 00 00 82 81 61 11 81 78 81 62 21 02");  // keys in order
    VunVariantMap target;
    target.insert("a", VunVariant(1));
    target.insert("c", VunVariant(3));
    IBinStream in(o.data());
    ASSERT_TRUE(target.readBinary(&in));
    EXPECT_EQ(target.size(), 3);
    EXPECT_EQ(std::string(target.value("a").atString().cs()), "x");
    EXPECT_EQ(target.value("c").atInt(), 3);
}

// ---- Chunks ----------------------------------------------------------------------------------

TEST(VariantBinary, LongerChunkIsSkipped) {
    // [Int 1] whose chunk claims two extra bytes, then the Int 7.
    const VunString bytes = hexToBytes("F1 04 01 00 05 00 00 00 00 00 00 00 81 21 01 AA BB 21 07");
    IBinStream in(bytes);
    VunVariant v;
    ASSERT_TRUE(v.readBinary(&in));
    ASSERT_EQ(v.atVVector().size(), 1);
    EXPECT_EQ(v.atVVector()[0].atInt(), 1);
    // The chunk starts after 12 bytes of header, form and length, and claims 5, so the cursor must
    // land on 17. The elements end at 15; the chunk length and not the last element decides where
    // reading goes on. Readers can thus step over trailing data they do not know.
    EXPECT_EQ(in.nofReadBytes(), 17);
    ASSERT_TRUE(v.readBinary(&in));
    EXPECT_EQ(v.atInt(), 7);
    // The same for a map.
    const VunString map = hexToBytes("F1 1E 03 00 00 00 00 00 00 00 80 AA BB 20");
    IBinStream mapIn(map);
    ASSERT_TRUE(v.readBinary(&mapIn));
    // A map has no form field, so its chunk starts at 10 and with length 3 ends at 13, in front of
    // the last byte.
    EXPECT_EQ(mapIn.nofReadBytes(), 13);
}

// The collection claims four bytes where three are left, and the map two where one is left. Both
// fail although their contents are complete, because the claimed end lies outside the buffer. The
// last case has the same map with a length that fits exactly.
TEST(VariantBinary, ChunkPastTheBufferFails) {
    VunVariant v;
    EXPECT_FALSE(readFull(hexToBytes("F1 04 01 00 04 00 00 00 00 00 00 00 81 21 01"), v));
    EXPECT_FALSE(readFull(hexToBytes("F1 1E 02 00 00 00 00 00 00 00 80"), v));
    EXPECT_TRUE(readFull(hexToBytes("F1 1E 01 00 00 00 00 00 00 00 80"), v));
}

// A collection of Int 5 whose chunk holds its count alone.
constexpr const char* kShortCollection = "F1 04 01 00 01 00 00 00 00 00 00 00 81 21 05";

TEST(VariantBinary, ShortChunkEndsThereAndItsBytesAreNotReadAgain) {
    // Alone: the collection is read, the stream ends at the chunk's end and
    // the Int 5 read past it cannot be read a second time as what follows.
    const VunString alone = hexToBytes((std::string(kShortCollection) + " 21 07").c_str());
    IBinStream in(alone);
    VunVariant v;
    ASSERT_TRUE(v.readBinary(&in));
    ASSERT_EQ(v.atVVector().size(), 1);
    EXPECT_EQ(v.atVVector()[0].atInt(), 5);
    // The chunk begins at 12 and has one byte, so the cursor goes back to 13 although the element
    // was read up to 15. The bytes 21 05 at the cursor would make a good Int, yet the next read
    // must fail because they are already used.
    EXPECT_EQ(in.nofReadBytes(), 13);
    EXPECT_FALSE(v.readBinary(&in));
    // As the last element of a sound collection, whose chunk ends where the
    // short one's reader stopped: both are read, and reading goes on.
    const VunString inner = hexToBytes(
        (std::string("F1 04 01 00 10 00 00 00 00 00 00 00 81 ") + kShortCollection + " 21 07")
            .c_str());
    IBinStream innerIn(inner);
    ASSERT_TRUE(v.readBinary(&innerIn));
    ASSERT_EQ(v.atVVector().size(), 1);
    EXPECT_EQ(v.atVVector()[0].atVVector()[0].atInt(), 5);
    ASSERT_TRUE(v.readBinary(&innerIn));
    EXPECT_EQ(v.atInt(), 7);
    EXPECT_EQ(innerIn.bytesLeft(), 0);
}

// The variants in `v`, itself included, through every collection level.
long variantsIn(const VunVariant& v) {
    // Collections are the one type opened up here; a value of another type counts as one, whatever
    // it contains.
    long n = 1;
    if (v.type() == vvVVector)
        for (const VunVariant& e : v.atVVector()) n += variantsIn(e);
    return n;
}

TEST(VariantBinary, NestedShortChunksAreReadOnce) {
    // Collections of two elements nested 28 deep, each chunk holding the
    // count alone: every level's second element would start where the level
    // below moved the cursor back to, reading the levels below again, so
    // that the bytes were read some 11 million times over into 1.6 million
    // variants. The second element now finds those bytes spent.
    std::string chain;
    for (int level = 0; level < 28; ++level) chain += "F1 04 01 00 01 00 00 00 00 00 00 00 82 ";
    chain += "00 00";
    const VunString bytes = hexToBytes(chain.c_str());
    IBinStream in(bytes);
    VunVariant v;
    EXPECT_FALSE(v.readBinary(&in));
    // The outermost collection and two elements at each of 28 levels make 57 variants, one less
    // than the bound. Reading any level twice would soon exceed it. The count is taken on what the
    // failed read left in the variant.
    EXPECT_LE(variantsIn(v), 2 * 28 + 2);
    EXPECT_LE(in.nofReadBytes(), bytes.length());
}

// ---- Refusals --------------------------------------------------------------------------------

TEST(VariantBinary, ReadsThatFail) {
    // Most rows are a readable form with one thing changed, so the refusal can be traced to it.
    // "23 01 02" has two of the four data bytes, "11 85 61" promises five characters and has one,
    // and the count 85 asks for five elements when no input is left. Codes that name a type
    // without a binary form are refused as firmly as unknown ones.
    const struct {
        const char* what;
        const char* hex;
    } rows[] = {
        {"empty input", ""},
        {"header class 6", "60"},
        {"header class 14", "E1"},
        {"type code 32", "F1 20"},
        {"type Vector", "F1 15"},
        {"type Color", "F1 18"},
        {"type Enum", "F1 12"},
        {"type Word", "F1 1F"},
        {"reserved code", "F1 17"},
        {"String version 2", "12 80"},
        {"Int version 5", "25 00 00 00 00 00 00 00 00"},
        {"Real version 3", "33 00 00 00 00 00 00 00 00"},
        {"Logical version 3", "43 01"},
        {"Char version 2", "52 41"},
        {"Collection form 2", "F1 04 02 00 01 00 00 00 00 00 00 00 80"},
        {"Collection version 2", "F2 04 01 00 01 00 00 00 00 00 00 00 80"},
        {"short Int", "23 01 02"},
        {"short String", "11 85 61"},
        {"missing type", "F1"},
        {"missing version byte", "2F"},
        {"element fails", "F1 04 01 00 02 00 00 00 00 00 00 00 81 60"},
        {"count beyond the input", "F1 04 01 00 01 00 00 00 00 00 00 00 85"},
        {"bad date month", "F1 1C E8 07 0C 06 0E 05 09 00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VunVariant v;
        EXPECT_FALSE(readFull(hexToBytes(row.hex), v));
    }
}

// Collections and maps nest up to 1000 deep; one more level is refused.
TEST(VariantBinary, NestingLimit) {
    for (bool maps : {false, true}) {
        SCOPED_TRACE(maps ? "maps" : "collections");
        for (int depth : {1000, 1001}) {
            SCOPED_TRACE(depth);
            const VunVariant nested = nestedContainers(depth, maps);
            OBinStream o;
            ASSERT_TRUE(nested.writeBinary(&o));
            VunVariant back;
            // The limit belongs to the reader alone: the writer accepts 1001 levels, as the
            // assertion before shows, and only reading them back fails. Both sides of the limit
            // are tried for both containers, as each has a reader of its own.
            EXPECT_EQ(readFull(o.data(), back), depth <= 1000);
        }
    }
}

// The death tests run their statement in a child process, so the stream here stays empty and the
// calls do not affect each other. Version 0 has no data bytes, so writing 3 or 0.5 with it would
// silently turn the value into zero; the check stops that. A value handed to the version lookup
// must have the type asked about.
TEST(VariantBinary, MisuseIsAFailedCheck) {
    OBinStream o;
    EXPECT_DEATH(VunVariant::writeBinaryData(&o, 2, charVariant('A')),
                 failedCheck("ver==0 || ver==1", "writeBinaryData"));
    EXPECT_DEATH(VunVariant::writeBinaryInt(&o, 0, 3), failedCheck("val==0", "writeBinaryInt"));
    EXPECT_DEATH(VunVariant::writeBinaryReal(&o, 0, 0.5), failedCheck("val==0", "writeBinaryReal"));
    const VunVariant i(1);
    EXPECT_DEATH(VunVariant::versionBinary_h(vvReal, &i),
                 failedCheck("!v || v->type()==ty", "versionBinary_h"));
}

// Without a value the answer must suit every value of the type: 4 for Int, the eight-byte form,
// and 2 for Bool, the one with a data byte. With a value the header can be tighter, so true gives
// 0x41, version 1. The header 0xF1 yields vvNull because the type is in the byte after it.
TEST(VariantBinary, VersionsWithoutAValue) {
    const struct {
        VunVariantType t;
        int version;
    } rows[] = {
        {vvNull, 0},   {vvInt, 4},     {vvReal, 2},       {vvBool, 2},       {vvChar, 1},
        {vvString, 1}, {vvVVector, 1}, {vvDateVector, 2}, {vvNullVector, 2}, {vvMap, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.t));
        EXPECT_EQ(VunVariant::versionBinary_h(row.t, nullptr), row.version);
    }
    EXPECT_EQ(VunVariant::typeFromHeader(0x41), vvBool);
    EXPECT_EQ(VunVariant::typeFromHeader(0x51), vvChar);
    EXPECT_EQ(VunVariant::typeFromHeader(0xF1), vvNull);
    EXPECT_EQ(VunVariant(true).headerBinary(), 0x41);
    EXPECT_EQ(VunVariant::createEmpty(vvMap).headerBinary(), 0xF1);
}

// The data form alone, with the version a table column keeps.
TEST(VariantBinary, DataFormWithAKeptVersion) {
    OBinStream o;
    ASSERT_TRUE(VunVariant::writeBinaryData(&o, 4, VunVariant(5)));
    ASSERT_TRUE(VunVariant::writeBinaryData(&o, 2, VunVariant(1.5)));
    ASSERT_TRUE(VunVariant::writeBinaryData(&o, 2, VunVariant(true)));
    // Eight bytes for the Int, nine for the Real with its kind 00, and one for the logical. There
    // is no header between them and small values are not shortened, so 5 takes all eight bytes.
    EXPECT_EQ(hexBytes(o.data()), "05 00 00 00 00 00 00 00 00 00 00 00 00 00 F8 3F 00 01");
    IBinStream in(o.data());
    // The data form names neither type nor version. The target must have the right type before the
    // read, and the caller must pass the same version and keep the same order as in writing, or
    // the bytes are taken for something else.
    VunVariant i = VunVariant::createEmpty(vvInt);
    VunVariant r = VunVariant::createEmpty(vvReal);
    VunVariant b = VunVariant::createEmpty(vvBool);
    ASSERT_TRUE(VunVariant::readBinaryData(&in, 4, i));
    ASSERT_TRUE(VunVariant::readBinaryData(&in, 2, r));
    ASSERT_TRUE(VunVariant::readBinaryData(&in, 2, b));
    EXPECT_EQ(i.atInt(), 5);
    EXPECT_EQ(r.atReal(), 1.5);
    EXPECT_TRUE(b.atBool());
    EXPECT_EQ(in.bytesLeft(), 0);
}

// ---- SQL blob and point block ------------------------------------------------------------

TEST(VariantBlob, BlobOfInt) {
    const VunString blob = variantToSqlBlob(VunVariant(5));
    // After the mark come the version 01, the type code 02 in two bytes and the data 05. The
    // header is therefore four bytes long, and the check with length 3 fails although the pointer
    // leads to a whole blob.
    EXPECT_EQ(hexBytes(blob), "DC 01 02 00 05");
    EXPECT_TRUE(checkSqlBlobHeader(blob.length(), blob.cs(), vvInt));
    EXPECT_FALSE(checkSqlBlobHeader(blob.length(), blob.cs(), vvReal));
    EXPECT_FALSE(checkSqlBlobHeader(3, blob.cs(), vvInt));
    bool plain = true;
    const VunVariant back = variantFromSqlBlob(blob.length(), blob.cs(), &plain);
    EXPECT_EQ(back.atInt(), 5);
    EXPECT_FALSE(plain);
}

TEST(VariantBlob, WhatIsNotABlob) {
    // After the four-byte mark come the count 1 and three four-byte floats, 1, 2 and 3. A point
    // thus needs 12 bytes, and the short block below has two.
    const VunString points =
        hexToBytes("C2 B3 03 39 01 00 00 00 00 00 80 3F 00 00 00 40 00 00 40 40");
    const struct {
        const char* what;
        VunString bytes;
        VunVariantType type;
        bool plain;
    } rows[] = {
        {"plain bytes", VunString("abc"), vvString, true},
        {"data missing", hexToBytes("DC 01 02 00"), vvString, false},
        {"type missing", hexToBytes("DC 01 02"), vvString, false},
        {"type above 31", hexToBytes("DC 01 20 00"), vvString, false},
        {"type that cannot be made", hexToBytes("DC 01 15 00"), vvString, false},
        {"empty", VunString(""), vvString, false},
        {"point block", points, vvRVector, false},
        {"negative point count", hexToBytes("C2 B3 03 39 FF FF FF FF"), vvNull, false},
        {"short point block", hexToBytes("C2 B3 03 39 01 00 00 00 00 00"), vvNull, false},
        {"no points", hexToBytes("C2 B3 03 39 00 00 00 00"), vvRVector, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The flag starts as the opposite of what is expected, so a call that leaves it alone
        // fails the test.
        bool plain = !row.plain;
        const VunVariant v = variantFromSqlBlob(row.bytes.length(), row.bytes.cs(), &plain);
        EXPECT_EQ(v.type(), row.type);
        EXPECT_EQ(plain, row.plain);
        // Input that cannot be decoded as a blob comes back as a String of all its bytes, the blob
        // mark included, so nothing is lost. The plain flag tells the cases apart: true for "abc",
        // false for a damaged blob and for empty input. A damaged point block gives Null instead.
        if (row.type == vvString) {
            EXPECT_EQ(hexBytes(v.atString()), hexBytes(row.bytes));
        }
    }
    const VunVariant v = variantFromSqlBlob(points.length(), points.cs(), nullptr);
    ASSERT_EQ(v.atRVector().size(), 3);
    EXPECT_EQ(v.atRVector()[0], 1.0);
    EXPECT_EQ(v.atRVector()[1], 2.0);
    EXPECT_EQ(v.atRVector()[2], 3.0);
}

TEST(VariantBlob, EverySampleThroughTheBlob) {
    for (const Sample& s : variantSamples()) {
        SCOPED_TRACE(s.what);
        const VunString blob = variantToSqlBlob(s.v);
        // The header check has to accept the blob of each sample under its own type, containers
        // included, before the content is decoded.
        EXPECT_TRUE(checkSqlBlobHeader(blob.length(), blob.cs(), s.v.type()));
        bool plain = true;
        const VunVariant back = variantFromSqlBlob(blob.length(), blob.cs(), &plain);
        EXPECT_FALSE(plain);
        EXPECT_EQ(back.type(), s.v.type());
        EXPECT_EQ(fullHex(back), fullHex(s.v));
    }
}
