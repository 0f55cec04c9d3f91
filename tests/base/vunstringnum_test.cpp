// Numbers read out of strings, integer texts, the binary forms of a string,
// and reading and writing stdio and named files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/exceptions.h"
#include "base/ubinstream.h"
#include "base/vunstring.h"
#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace vunstringnum_test {

namespace {

// Renders a string as upper-case hex pairs with one blank between them, so the bytes 83 61 give
// "83 61". The binary tests compare a prefix of this text, which is why the exact spacing matters.
std::string hex(const VunString& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < s.length(); ++i) {
        // Plain char may be signed: without the cast 0x83 would be negative and b >> 4 would index
        // before the digit table.
        const auto b = static_cast<unsigned char>(s[i]);
        if (i > 0) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Builds a string from raw byte values. Taking unsigned char lets callers write values above 0x7F,
// such as 0xFA, without a narrowing error.
VunString bytes(std::initializer_list<unsigned char> list) {
    std::string s(list.begin(), list.end());
    // The explicit length keeps zero bytes: the list 0x00, 0x00 becomes a string of length 2, not
    // an empty one.
    return VunString(s.data(), static_cast<int>(s.size()));
}

// A stdio stream over a fresh temporary file holding `contents`, at its start.
FILE* fileWith(const std::string& contents) {
    // The temporary file is deleted when its stream is closed, so callers only need fclose and no
    // unlink.
    FILE* f = std::tmpfile();
    std::fwrite(contents.data(), 1, contents.size(), f);
    // C requires a flush or a repositioning between writing and reading the same stream; rewind
    // also puts the next read at the first byte.
    std::rewind(f);
    return f;
}

// The folder for named test files. The test of the parameterless writeBytes expects its files here
// too, so both must follow TMPDIR in the same way.
std::string tempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr ? dir : "/tmp";
}

// ---- Reading numbers ------------------------------------------------------------

TEST(ReadNumbers, ReadIntMovesPastTheNumberOrLeavesThePosition) {
    // One call of readInt from position start. Leading blanks are part of what is consumed: "
    // 42abc" from 0 ends at 4, while from 4 the letter stops the read and the position stays. The
    // prefix selects the base, so 0x1F is 31 and 017 is octal 15. INT_MIN and INT_MAX are
    // accepted, and one step beyond either is a failure.
    struct Row {
        const char* text;
        int start;
        bool ok;
        int value;
        int end;
    } rows[] = {
        {"  42abc", 0, true, 42, 4},
        {"  42abc", 4, false, 0, 4},
        {"0x1F", 0, true, 31, 4},
        {"017", 0, true, 15, 3},
        {"-2147483648", 0, true, INT_MIN, 11},
        {"2147483647", 0, true, INT_MAX, 10},
        {"2147483648", 0, false, 0, 0},
        {"-2147483649", 0, false, 0, 0},
        {"x1", 1, true, 1, 2},
        {"abc", 0, false, 0, 0},
        {"12", 2, false, 0, 2},  // at the end
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " at " + std::to_string(r.start));
        VunString s(r.text);
        int j = r.start;
        // No row expects -7, so finding it afterwards shows that a failed read stored nothing.
        int v = -7;
        EXPECT_EQ(s.readInt(j, &v), r.ok);
        EXPECT_EQ(j, r.end);
        EXPECT_EQ(v, r.ok ? r.value : -7);
    }
}

// Unlike readInt with INT_MIN and INT_MAX, readLong refuses LONG_MIN and LONG_MAX themselves
// although they fit into a long. The largest value accepted here is LONG_MAX - 1.
TEST(ReadNumbers, ReadLongRejectsTheExtremeValues) {
    struct Row {
        const char* text;
        bool ok;
        long value;
    } rows[] = {
        {"9223372036854775807", false, 0},
        {"-9223372036854775808", false, 0},
        {"99999999999999999999", false, 0},
        {"9223372036854775806", true, LONG_MAX - 1},
        {" -12", true, -12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int j = 0;
        long v = 0;
        EXPECT_EQ(VunString(r.text).readLong(j, &v), r.ok);
        EXPECT_EQ(v, r.ok ? r.value : 0);
        // Each accepted text is a number to its last character, so success must end at its full
        // length, for example 4 for " -12". A refusal leaves the position at 0.
        EXPECT_EQ(j, r.ok ? static_cast<int>(std::string(r.text).size()) : 0);
    }
}

TEST(ReadNumbers, ReadDoubleRejectsInfinityButAcceptsNaN) {
    int j = 0;
    double v = 0;
    EXPECT_FALSE(VunString("inf").readDouble(j, &v));
    // The magnitude is too large for a double, so the conversion overflows to minus infinity and
    // is refused just like the written "inf".
    EXPECT_FALSE(VunString("-1e999").readDouble(j, &v));
    EXPECT_EQ(j, 0);
    EXPECT_TRUE(VunString("nan").readDouble(j, &v));
    // NaN compares unequal even to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(j, 3);
    // The position still stands at 3 after "nan"; without the reset the next read would begin at
    // the "e" of "1.5e3;".
    j = 0;
    // A null target is allowed: the number is skipped and only the position moves, stopping before
    // the semicolon.
    EXPECT_TRUE(VunString("1.5e3;").readDouble(j, nullptr));
    EXPECT_EQ(j, 5);
}

TEST(ReadNumbersDeathTest, APositionOutsideTheStringIsAFailedCheck) {
    VunString s("12");
    // Position 2, the end of "12", is still valid and merely gives a failed read, as a row of the
    // first readInt test shows. Position 3 is the first one that breaks the precondition.
    int j = 3;
    EXPECT_DEATH(s.readInt(j, nullptr), failedCheck("isGoodPos(j)", "readInt"));
}

// The value and ok are independent results: "12x" still returns 12 but clears ok because of the
// unread "x". A value cut to 32 bits does not clear ok: 4294967297 is 2^32 + 1, which leaves 1.
TEST(ToInt, UsesTheWholeTextForOk) {
    struct Row {
        VunString text;
        int base;
        int value;
        bool ok;
    } rows[] = {
        {"12", 10, 12, true},        {"12x", 10, 12, false}, {"", 10, 0, false},
        {VunString(), 10, 0, false}, {"ff", 16, 255, true},  {" 7", 10, 7, true},
        {"4294967297", 10, 1, true},  // cut to its low 32 bits
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(str(r.text));
        // Starting from the opposite of the expected result makes the row fail if toInt does not
        // write ok.
        bool ok = !r.ok;
        EXPECT_EQ(r.text.toInt(&ok, r.base), r.value);
        EXPECT_EQ(ok, r.ok);
    }
}

// The number equals mantissa times ten to the exponent. "100.1" is 1001 with exponent -1. "0.0010"
// has four decimals, giving 10 with exponent -4, and moving the zero out gives 1 with -3. Zero has
// exponent 0 however many zeros are written. Leading zeros do not count towards the range, and the
// last row has exactly LONG_MAX as its mantissa.
TEST(ParseFixedDecimal, MovesTrailingZerosIntoTheExponent) {
    struct Row {
        const char* text;
        long mantissa;
        int exponent;
    } rows[] = {
        {"100.1", 1001, -1},
        {"10.", 1, 1},
        {"0.0010", 1, -3},
        {"9.5", 95, -1},
        {"0", 0, 0},
        {"000", 0, 0},
        {"120", 12, 1},
        {".5", 5, -1},
        {"00000000000000000000000001", 1, 0},
        {"922337203685477580.7", 9223372036854775807L, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        long m = -1;
        int e = -1;
        // A refusal would leave both outputs at their start values, so the test stops here instead
        // of comparing them.
        ASSERT_TRUE(VunString(r.text).parseFixedDecimal(&m, &e));
        EXPECT_EQ(m, r.mantissa);
        EXPECT_EQ(e, r.exponent);
    }
}

// Only digits with at most one point are accepted, so a sign, an exponent or a second point is
// refused. Moving the final zero of 92233720368547758080 into the exponent does not help:
// 9223372036854775808 is still one more than LONG_MAX.
TEST(ParseFixedDecimal, RefusesOtherTextsAndStoresNothing) {
    // The last row does not fit into a long: refused rather than wrapped.
    for (const VunString& text :
         {VunString(), VunString(""), VunString("9.5.6"), VunString("aaa80"), VunString("-1"),
          VunString("1e5"), VunString("92233720368547758080")}) {
        SCOPED_TRACE(str(text));
        long m = -1;
        int e = -1;
        EXPECT_FALSE(text.parseFixedDecimal(&m, &e));
        EXPECT_EQ(m, -1);
        EXPECT_EQ(e, -1);
    }
}

// ---- Integer texts --------------------------------------------------------------

TEST(IntegerTexts, DecimalTexts) {
    // The extremes of each type are the critical inputs: the smallest signed value has no positive
    // counterpart in its own type, so code that negates first and then writes digits would
    // overflow.
    EXPECT_EQ(str(itoa(INT_MIN)), "-2147483648");
    EXPECT_EQ(str(ltoa(LONG_MIN)), "-9223372036854775808");
    EXPECT_EQ(str(i64toa(LONG_MAX)), "9223372036854775807");
    EXPECT_EQ(str(ui64toa(ULONG_MAX)), "18446744073709551615");
}

// The format reaches a printf-style formatter, where a conversion that disagrees with the argument
// is undefined behaviour. Formats that do not fit therefore fall back to the plain digits instead
// of failing. With the value 5, a widened "%d" and the fallback look the same; the next test tells
// them apart with values beyond 32 bits.
TEST(IntegerTexts, I64toaUsesOnlyFormatsThatFitTheLongType) {
    struct Row {
        const char* format;
        const char* text;
    } rows[] = {
        {"%05lld", "00005"},
        {"x%lld!", "x5!"},
        {nullptr, "5"},
        {"", "5"},
        {"%d", "5"},     // an int conversion would read the wrong width
        {"%*lld", "5"},  // '*' would take an argument that is not there
        {"%.*lld", "5"},
        {"%lld%%", "5"},  // a second '%' only as the last character
        {"%Lf", "5"},
        {"%2$lld", "5"},          // an argument number reads what is not there
        {"%2147483648lld", "5"},  // a width the C formatter refuses
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format != nullptr ? r.format : "(null)");
        EXPECT_EQ(str(i64toa(5, r.format)), r.text);
    }
}

// An integer format (the integer class's display format) is written for
// the 64-bit value: it was ignored, so that 3000000000 showed in decimal
// among numbers shown in hexadecimal.
TEST(IntegerTexts, I64toaWritesAnIntegerFormatForTheWholeValue) {
    // The values are chosen so that a 32-bit conversion would show a different text. -1 gives
    // sixteen F digits, not eight, and -3000000000 read as unsigned is 2^64 - 3000000000. Flags
    // and widths survive: LONG_MIN takes 20 characters, so "%-21d|" adds one blank before the bar.
    struct Row {
        long value;
        const char* format;
        const char* text;
    } rows[] = {
        {3000000000L, "%x", "b2d05e00"},
        {3000000000L, "%012d", "003000000000"},
        {-1L, "%X", "FFFFFFFFFFFFFFFF"},
        {-3000000000L, "%u", "18446744070709551616"},
        {LONG_MIN, "%-21d|", "-9223372036854775808 |"},
        {LONG_MAX, "%#x", "0x7fffffffffffffff"},
        {5L, "<%+6i>", "<    +5>"},
        // A character conversion has no 64-bit form: the plain digits.
        {3000000000L, "%c", "3000000000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(str(i64toa(r.value, r.format)), r.text);
    }
}

TEST(IntegerTexts, I64toaCutsAnOversizedTextWithinItsBuffer) {
    // A width of 2000 is a valid format, so it is used and the result is cut to 1047 characters. A
    // width beyond the int range, as in the test of refused formats, gives the plain digits
    // instead.
    EXPECT_EQ(i64toa(5, "%2000lld").length(), 1047);
}

// The underscore keeps the index apart from a number that ends the name: "x1" with index 3 becomes
// "x1_3", which cannot be mistaken for "x13". Null and empty names give the index alone.
TEST(IntegerTexts, AddIndexPutsAnUnderscoreAfterADigit) {
    struct Row {
        VunString text;
        const char* result;
    } rows[] = {{"x", "x3"}, {"x1", "x1_3"}, {"", "3"}, {VunString(), "3"}};
    for (Row& r : rows) {
        SCOPED_TRACE(r.result);
        EXPECT_EQ(str(r.text.addIndex(3)), r.result);
    }
}

// ---- Binary forms ------------------------------------------------------------------

TEST(BinaryForm, WritesPackedLengthOrNullThenTheBytes) {
    const VunString long200(200, 'z');
    // A short length is packed into one byte as 0x80 plus the length, so three bytes start with 83
    // and an empty string is just 80. Null has its own mark, F9. The length 200 takes four bytes
    // with the highest first, 00 00 00 C8, which makes 204 bytes in all.
    struct Row {
        VunString s;
        int size;
        const char* head;
    } rows[] = {
        {VunString(), 1, "F9"},
        {VunString(""), 1, "80"},
        {VunString("abc"), 4, "83 61 62 63"},
        {long200, 204, "00 00 00 C8 7A"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.head);
        OBinStream o;
        ASSERT_TRUE(r.s.writeBinary(&o));
        EXPECT_EQ(o.nofWrittenBytes(), r.size);
        EXPECT_EQ(r.s.sizeBinary(), r.size);
        // Only the start is compared, so the row for 200 bytes need list no more than the length
        // and the first "z".
        EXPECT_EQ(hex(o.data()).substr(0, std::string(r.head).size()), r.head);

        IBinStream in(o.data());
        // The old contents are neither null nor equal to a row's string, so reading must replace
        // them, even with null.
        VunString back("old");
        ASSERT_TRUE(back.readBinary(&in));
        // Null and empty both carry no bytes, so the null state is compared separately from the
        // text.
        EXPECT_EQ(back.isNull(), r.s.isNull());
        EXPECT_EQ(str(back), str(r.s));
        // The reader must consume exactly what was written, or a value following in the same
        // stream would be read from the wrong place.
        EXPECT_EQ(in.nofReadBytes(), r.size);
    }
}

// The stored length marks the end of the string, so a zero byte in the middle must not cut it
// short.
TEST(BinaryForm, KeepsNulBytes) {
    const VunString s("a\0b", 3);
    OBinStream o;
    s.writeBinary(&o);
    IBinStream in(o.data());
    VunString back;
    ASSERT_TRUE(back.readBinary(&in));
    EXPECT_EQ(str(back), std::string("a\0b", 3));
}

TEST(BinaryForm, OldFormHasItsOwnLengthLayout) {
    const VunString long200(200, 'z');
    // The old form has no mark for null, so null returns as an empty, non-null string. Short
    // lengths look as in the current form, but for 200 the byte C8 stands third instead of last,
    // so long strings must be read by the reader that matches their writer. A null readBack means
    // that the string returns unchanged.
    struct Row {
        VunString s;
        const char* head;
        int size;
        const char* readBack;
    } rows[] = {
        {VunString(), "80", 1, ""},  // null is written as empty
        {VunString("ab"), "82 61 62", 3, "ab"},
        {long200, "00 00 C8 00 7A", 204, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.head);
        OBinStream o;
        ASSERT_TRUE(r.s.writeBinary_old(&o));
        EXPECT_EQ(o.nofWrittenBytes(), r.size);
        EXPECT_EQ(hex(o.data()).substr(0, std::string(r.head).size()), r.head);
        IBinStream in(o.data());
        VunString back;
        ASSERT_TRUE(back.readBinary_old(&in));
        EXPECT_FALSE(back.isNull());
        EXPECT_EQ(str(back), r.readBack != nullptr ? r.readBack : str(r.s));
    }
}

TEST(BinaryForm, ALengthBeyondTheBytesLeftIsRefusedAndChangesNothing) {
    // Damaged data claiming 2 GB before two bytes: refused before any
    // allocation, the string kept as it was.
    const VunString data = bytes({0x7F, 0xFF, 0xFF, 0xFF, 'a', 'b'});
    struct Row {
        const char* name;
        // A member pointer runs both readers through the same damaged data, whose length bytes
        // claim 2147483647 bytes.
        bool (VunString::*read)(IBinStream*);
    } rows[] = {{"current", &VunString::readBinary}, {"old", &VunString::readBinary_old}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IBinStream in(data);
        VunString s("keep");
        EXPECT_FALSE((s.*r.read)(&in));
        EXPECT_EQ(str(s), "keep");
    }
    // The one-byte length needs the same bound: 0x85 promises five bytes and only three follow.
    const VunString shortBytes = bytes({0x85, 'a', 'b', 'c'});
    IBinStream shortData(shortBytes);
    VunString s("keep");
    EXPECT_FALSE(s.readBinary(&shortData));
    EXPECT_EQ(str(s), "keep");
}

TEST(BinaryForm, AnInvalidOrMissingLengthFails) {
    // Three ways to lack a usable length: a byte that is neither a short length nor the null mark
    // F9, no byte at all, and the first two bytes of a four-byte length.
    for (const VunString& data : {bytes({0xFA}), bytes({}), bytes({0x00, 0x00})}) {
        SCOPED_TRACE(hex(data));
        IBinStream in(data);
        VunString s("keep");
        EXPECT_FALSE(s.readBinary(&in));
        EXPECT_EQ(str(s), "keep");
    }
}

// ---- Stdio files ---------------------------------------------------------------------

TEST(StdioFiles, WriteBytesWritesEveryByte) {
    FILE* f = std::tmpfile();
    EXPECT_TRUE(VunString("a\0b", 3).writeBytes(f));
    // Null and empty strings have nothing to write, and that counts as success.
    EXPECT_TRUE(VunString().writeBytes(f));
    EXPECT_TRUE(VunString("").writeBytes(f));
    std::rewind(f);
    VunString back;
    // Ten bytes are asked for and three exist, so the result is false, yet the three bytes read
    // are kept.
    EXPECT_FALSE(back.readBytesGreedy(f, 10));
    EXPECT_EQ(str(back), std::string("a\0b", 3));
    std::fclose(f);
}

// The result is true only when the full count arrived; a short read returns false but still hands
// over what it got, here the final "o". Callers must therefore look at the string after false as
// well.
TEST(StdioFiles, ReadBytesGreedyOverwritesTheOldContents) {
    FILE* f = fileWith("hello");
    VunString s("previous text");
    EXPECT_TRUE(s.readBytesGreedy(f, 4));
    EXPECT_EQ(str(s), "hell");
    // A request for zero bytes succeeds without touching the stream or clearing the earlier
    // contents.
    EXPECT_TRUE(s.readBytesGreedy(f, 0));
    EXPECT_EQ(str(s), "hell");
    EXPECT_FALSE(s.readBytesGreedy(f, 4));
    EXPECT_EQ(str(s), "o");
    std::fclose(f);
}

// Unlike readBytesGreedy, this gives all or nothing: asking for 9 with three bytes left yields
// null, not the short rest. A count of 0 yields null as well.
TEST(StdioFiles, ReadBytesGivesNullUnlessAllCame) {
    FILE* f = fileWith("hello");
    EXPECT_EQ(str(VunString::readBytes(f, 2)), "he");
    EXPECT_TRUE(VunString::readBytes(f, 0).isNull());
    EXPECT_TRUE(VunString::readBytes(f, 9).isNull());
    std::fclose(f);
}

TEST(StdioFiles, ReadMoreBytesReadsChunksUntilTheEnd) {
    FILE* f = fileWith("abcde");
    VunString s("x");
    // Starting with true proves that a successful call clears the flag.
    bool err = true;
    std::string all;
    int calls = 0;
    // The chunks are "ab", "cd" and "e". A short last chunk still returns true; only the fourth
    // call, which gets nothing, returns false and leaves the string empty.
    while (s.readMoreBytes(f, 2, &err)) {
        EXPECT_FALSE(err);
        all += str(s);
        ++calls;
    }
    EXPECT_FALSE(err);
    EXPECT_EQ(all, "abcde");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(s.length(), 0);
    std::fclose(f);
}

TEST(StdioFiles, ReadMoreBytesReportsAReadError) {
    FILE* f = std::fopen("/dev/null", "w");  // reading a write-only stream fails
    VunString s;
    bool err = false;
    // The failure surfaces one call late: the first call still returns true, and the second
    // returns false with err set. A loop must therefore check err after it ends, since the false
    // result alone looks like the end of the file.
    EXPECT_TRUE(s.readMoreBytes(f, 4, &err));
    EXPECT_FALSE(s.readMoreBytes(f, 4, &err));
    EXPECT_TRUE(err);
    std::fclose(f);
}

// The result says whether a line end was found, not whether a line was read, and ok says whether
// reading went without an error.
TEST(StdioFiles, ReadStringReadsLinesWithoutTheirEnds) {
    FILE* f = fileWith("a\r\nb");
    VunString line;
    bool ok = false;
    EXPECT_TRUE(VunString::readString(f, &line, &ok));
    EXPECT_EQ(str(line), "a");
    EXPECT_TRUE(ok);
    // The last line has no line end, so the result is false although "b" was read. A caller that
    // stops at false without looking at the line would lose it.
    EXPECT_FALSE(VunString::readString(f, &line, &ok));
    EXPECT_EQ(str(line), "b");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(VunString::readString(f, &line, &ok));
    // Only a null line together with ok means that nothing was left to read.
    EXPECT_TRUE(line.isNull());
    EXPECT_TRUE(ok);
    std::fclose(f);
}

TEST(StdioFiles, ReadStringJoinsChunksOfALongLine) {
    const std::string longLine(3000, 'q');
    FILE* f = fileWith(longLine + "\n\r\nlast\n");
    VunString line;
    bool ok = false;
    ASSERT_TRUE(VunString::readString(f, &line, &ok));
    EXPECT_EQ(str(line), longLine);
    ASSERT_TRUE(VunString::readString(f, &line, &ok));
    EXPECT_EQ(str(line), "");
    // A blank line is empty but not null, which keeps it distinct from the end of the file.
    EXPECT_FALSE(line.isNull());
    ASSERT_TRUE(VunString::readString(f, &line, &ok));
    EXPECT_EQ(str(line), "last");
    std::fclose(f);
}

TEST(StdioFiles, ReadStringSurvivesALineStartingWithANulByte) {
    // The length 7 is given because the literal would otherwise end at its leading zero byte. A
    // line read as a C string has length 0 here, so looking for a line end just before the
    // terminator would step in front of the buffer. Only the result is checked, not the text.
    FILE* f = fileWith(std::string("\0x\nend\n", 7));
    VunString line;
    bool ok = false;
    EXPECT_TRUE(VunString::readString(f, &line, &ok));
    std::fclose(f);
}

TEST(StdioFiles, ReadStringReportsAReadError) {
    FILE* f = std::fopen("/dev/null", "w");
    VunString line("x");
    bool ok = true;
    // A read error gives the same false result and null line as the end of the file; ok is the
    // only thing that separates them.
    EXPECT_FALSE(VunString::readString(f, &line, &ok));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(line.isNull());
    std::fclose(f);
}

// Each death check runs its statement in a child process, so the string and the stream remain
// usable for the next one.
TEST(StdioFilesDeathTest, PreconditionsAreFailedChecks) {
    VunString s("x");
    VunString res;
    bool ok = false;
    FILE* f = std::tmpfile();
    // The cast names the overload that takes a stream; the others take a file name or nothing.
    EXPECT_DEATH(s.writeBytes(static_cast<FILE*>(nullptr)), failedCheck("(f)", "writeBytes"));
    EXPECT_DEATH(s.readBytesGreedy(nullptr, 3), failedCheck("(f)", "readBytesGreedy"));
    EXPECT_DEATH(s.readBytesGreedy(f, -1), failedCheck("(len >=0)", "readBytesGreedy"));
    // Zero is refused here although readBytesGreedy accepts it: an empty chunk is what marks the
    // end in a readMoreBytes loop.
    EXPECT_DEATH(s.readMoreBytes(f, 0, nullptr), failedCheck("(len>0)", "readMoreBytes"));
    EXPECT_DEATH(s.readMoreBytes(nullptr, 1, nullptr), failedCheck("(f)", "readMoreBytes"));
    EXPECT_DEATH(VunString::readString(nullptr, &res, &ok),
                 failedCheck("(f && pRes)", "readString"));
    EXPECT_DEATH(VunString::readString(f, nullptr, &ok), failedCheck("(f && pRes)", "readString"));
    std::fclose(f);
}

// ---- Named files -------------------------------------------------------------------------

TEST(NamedFiles, WriteThenReadTheSameBytes) {
    const std::string name = tempDir() + "/named.bin";
    const VunString data("x\0y\n", 4);
    data.writeBytes(VunString(name.c_str()));
    EXPECT_EQ(str(VunString::readBytes(VunString(name.c_str()))), str(data));
    VunString("").writeBytes(VunString(name.c_str()));
    // Writing an empty string empties the file, and an empty file reads back as null, so the
    // difference between empty and null is lost on the way through a file.
    EXPECT_TRUE(VunString::readBytes(VunString(name.c_str())).isNull());
    ::unlink(name.c_str());
}

// A null or empty name quietly gives null, whereas a name that cannot be opened raises an error.
TEST(NamedFiles, ReadBytesOfANullOrEmptyNameIsNull) {
    EXPECT_TRUE(VunString::readBytes(VunString()).isNull());
    EXPECT_TRUE(VunString::readBytes(VunString("")).isNull());
}

TEST(NamedFiles, AMissingFileRaisesTheOpenErrorWithTheQuotedName) {
    const std::string name = tempDir() + "/missing \"one\".txt";
    try {
        VunString::readBytes(VunString(name.c_str()));
        FAIL() << "no error raised";
    } catch (const VunError& e) {
        EXPECT_EQ(e.code(), 4674);
        // Quotes inside the name are escaped with backslashes so that they cannot be taken for the
        // closing quote around it.
        EXPECT_EQ(str(e.text()), "Cannot open file \"" + tempDir() + "/missing \\\"one\\\".txt\"");
        EXPECT_TRUE(e.detail().isNull());
    }
}

TEST(NamedFiles, ReadingAFolderRaisesTheReadError) {
    try {
        // On Linux a folder can be opened for reading and only the read itself fails, which
        // reaches the second error path. It shares code 4674 with the open error, so only the text
        // tells the two apart.
        VunString::readBytes(VunString(tempDir().c_str()));
        FAIL() << "no error raised";
    } catch (const VunError& e) {
        EXPECT_EQ(e.code(), 4674);
        EXPECT_EQ(str(e.text()), "Cannot read file \"" + tempDir() + "\"");
    }
}

TEST(NamedFiles, WriteFailuresRaiseTheirErrors) {
    // Opening and writing have separate codes here, and the texts carry no file name, unlike the
    // errors raised when reading. /dev/full opens normally but reports a full device as soon as
    // bytes are flushed to it.
    struct Row {
        const char* name;
        int code;
        const char* text;
    } rows[] = {
        {"/nonexistent-folder/x", 4676, "Cannot open file"},
        // The bytes wait in the stdio buffer and are lost when the stream is
        // closed: that is a failed write too.
        {"/dev/full", 4677, "Cannot write file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            VunString("data").writeBytes(VunString(r.name));
            FAIL() << "no error raised";
        } catch (const VunError& e) {
            EXPECT_EQ(e.code(), r.code);
            EXPECT_EQ(str(e.text()), r.text);
            EXPECT_TRUE(e.detail().isNull());
        }
    }
}

TEST(NamedFiles, WriteBytesToATemporaryFileCreatesItPrivately) {
    const VunString data("temporary bytes");
    const VunString name = data.writeBytes();
    const std::string prefix = tempDir() + "/tmp";
    // The name is the folder, "/tmp" and six more characters that vary from call to call. The test
    // stops if the length is wrong, since the prefix comparison relies on it.
    ASSERT_EQ(name.length(), static_cast<int>(prefix.size()) + 6);
    EXPECT_EQ(str(name).substr(0, prefix.size()), prefix);
    struct stat st;
    ASSERT_EQ(::stat(name.cs(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(str(VunString::readBytes(name)), str(data));
    // The first file still exists at this point, so an equal name would mean that its contents had
    // been overwritten. Both files outlive the calls, and the caller has to remove them.
    const VunString second = VunString("other").writeBytes();
    EXPECT_NE(str(second), str(name));
    ::unlink(name.cs());
    ::unlink(second.cs());
}

}  // namespace

}  // namespace vunstringnum_test
