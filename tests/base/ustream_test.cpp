// Text streams: format building, string and file output, string and file
// input, the open-mode table and whole-file reading.
#include "base/ustream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "containers/ugvector.h"
#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// A stdio stream over a fresh temporary file holding `contents`, at its start.
FILE* fileWith(const std::string& contents) {
    // The temporary file is opened for update, where a read may follow a write only after a flush
    // or a repositioning. The rewind does that job as well as returning to byte 0. The explicit
    // size lets contents with zero bytes, such as "x\0y", arrive whole.
    FILE* f = std::tmpfile();
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::rewind(f);
    return f;
}

// Flushes first so that text still in the stdio buffer counts as written, then reads from byte 0
// to the end. The loop variable is an int because EOF must stay distinct from the byte 0xFF. The
// file is left open for the caller to close.
std::string fileText(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) out += static_cast<char>(c);
    return out;
}

// ---- Format builders --------------------------------------------------------

TEST(FormatBuilders, IntegerFormatsFollowTheFlags) {
    // Each row sets the stream's public state and names the builder to run on it. In the second
    // row 0x2000 gives the '-', the fill gives the '0', the width gives the 5 and the builder adds
    // the letter, hence "%-05d". When 0x0001 and 0x0002 are both set, the result is "%x" again, as
    // for 0x0001 alone.
    struct Row {
        int flags;
        char fill;
        int width;
        // A pointer to member function, so that one loop can run builders for different value
        // types.
        const char* (UOStream::*builder)();
        const char* format;
    } rows[] = {
        {0, ' ', 0, &UOStream::format_i, "%d"},
        {0x2000, '0', 5, &UOStream::format_i, "%-05d"},
        {0x0001, ' ', 0, &UOStream::format_i, "%x"},
        {0x0005, ' ', 0, &UOStream::format_i, "%X"},
        {0x0002, ' ', 0, &UOStream::format_i, "%o"},
        {0x0003, ' ', 0, &UOStream::format_i, "%x"},
        {0x0001, '0', 4, &UOStream::format_uh, "%04hx"},
        {0, ' ', 0, &UOStream::format_uh, "%hu"},
        {0, ' ', 3, &UOStream::format_h, "%3hd"},
        {0x0002, ' ', 0, &UOStream::format_l, "%lo"},
        {0, ' ', 0, &UOStream::format_ul, "%lu"},
        {0, ' ', 0, &UOStream::format_ui, "%u"},
        {0, ' ', 0, &UOStream::format_L, "%ld"},
        {0x0001, ' ', 0, &UOStream::format_uL, "%lx"},
        {0, ' ', 0, &UOStream::format_c, "%c"},
        {0x2000, ' ', 8, &UOStream::format_s, "%-8s"},
        {0, ' ', 0, &UOStream::format_p, "%p"},
        {0x1000, ' ', 0, &UOStream::format_i, "%d"},  // a group no builder reads
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        UOStrStream s;
        s.flags_ = r.flags;
        s.fill_ = r.fill;
        s.width_ = r.width;
        EXPECT_STREQ((s.*r.builder)(), r.format);
        // Building a format uses up the width, even though nothing has been written yet.
        EXPECT_EQ(s.width_, 0);
    }
}

// 0x0100 and 0x0200 choose "%f" and "%e"; both together fall back to "%g", as neither does. 0x0400
// turns the letter into a capital for 'e' and 'g', but 0x0500 still gives "%f".
TEST(FormatBuilders, RealFormatsFollowTheNotation) {
    struct Row {
        int flags;
        const char* format;
    } rows[] = {
        {0, "%g"},      {0x0100, "%f"}, {0x0200, "%e"}, {0x0600, "%E"},
        {0x0400, "%G"}, {0x0300, "%g"}, {0x0500, "%f"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        UOStrStream s;
        s.flags_ = r.flags;
        EXPECT_STREQ(s.format_d(), r.format);
        // Set again so that the second builder starts from the row's flags, whatever the first one
        // did to them.
        s.flags_ = r.flags;
        EXPECT_STREQ(s.format_f(), r.format);
    }
    UOStrStream s;
    s.flags_ = 0x0200;
    EXPECT_STREQ(s.format_ld(), "%Le");
}

// 0x0008 switches from digits to words. A width of 2 leaves "true" whole, a width of 6 puts two
// blanks before it, and adding 0x2000 moves the padding behind the text, as in "false ".
TEST(FormatBuilders, BoolTextIsPaddedNeverCut) {
    struct Row {
        int flags;
        int width;
        bool value;
        const char* text;
    } rows[] = {
        {0, 0, true, "1"},
        {0, 0, false, "0"},
        {0x0008, 0, true, "true"},
        {0x0008, 0, false, "false"},
        {0x0008, 2, true, "true"},
        {0x0008, 6, true, "  true"},
        {0x2008, 6, false, "false "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        UOStrStream s;
        s.flags_ = r.flags;
        s.width_ = r.width;
        EXPECT_TRUE(s.write(r.value));
        EXPECT_EQ(str(s.str_), r.text);
        EXPECT_EQ(s.width_, 0);
    }
}

TEST(FormatBuilders, WidthAppliesToOneItemOnly) {
    UOStrStream s;
    s.flags_ = 0x2000;
    s.fill_ = '0';
    s.width_ = 5;
    s.write(42);
    // The format string is a static member shared by the streams, so after a write it shows the
    // format that write has just built.
    EXPECT_STREQ(UOStream::fmtStr_.cs(), "%-05d");
    s.write(7);
    EXPECT_STREQ(UOStream::fmtStr_.cs(), "%-0d");  // the width was used up
    s.fill_ = ' ';
    s.flags_ = 0;
    s.write(42);
    EXPECT_STREQ(UOStream::fmtStr_.cs(), "%d");
    // With '-' present printf ignores the '0' flag, so 42 at width 5 becomes "42   " with blanks.
    // Then 7 and 42 follow without padding, which gives "42   742".
    EXPECT_EQ(str(s.str_), "42   742");
}

// Guards the reserved size of the shared format string. The longest format built here,
// "%-1000000lu", has 11 characters, well under the 40 expected as a minimum.
TEST(FormatBuilders, TheFormatStringKeepsItsReservation) {
    const int capacity = UOStream::fmtStr_.allocated();
    EXPECT_GE(capacity, 40);
    UOStrStream s;
    for (int i = 0; i < 100; ++i) {
        // Width and flags are set in every round because building a format resets the width. The
        // format is only built and not used for a write, so no million-character field is
        // produced.
        s.width_ = 1000000 + i;
        s.flags_ = 0x2000;
        s.format_ul();
    }
    EXPECT_EQ(UOStream::fmtStr_.allocated(), capacity);
}

// A flag is widened to the full mask of the group it belongs to: 0x0001 gives 0x0003 and 0x2000
// gives 0x6000. Flags from two groups give both masks, as 0x0408 does. For 0x7FFF the bits 0x00F0
// drop out along with 0x0800, leaving 0x770F.
TEST(UIOS, GetMaskGivesWholeGroups) {
    struct Row {
        int flags;
        int mask;
    } rows[] = {
        {0, 0},           {0x0001, 0x0003}, {0x0002, 0x0003}, {0x0004, 0x0004},
        {0x0100, 0x0300}, {0x2000, 0x6000}, {0x4000, 0x6000}, {0x0408, 0x0408},
        {0x1000, 0x1000}, {0x7FFF, 0x770F},  // 0x0800 belongs to no group
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        EXPECT_EQ(UIOS::getMask(r.flags), r.mask);
    }
}

// 0x0100 asks for "r" and 0x0200 for "w"; 0x2000 added to the first or 0x1000 added to the second
// appends the '+'. On their own 0x1000 means "r" and 0x2000 means "w". Zero yields an empty
// string, not a null pointer.
TEST(UIOS, GetFOpenFormat) {
    struct Row {
        int flags;
        const char* mode;
    } rows[] = {
        {0x0100, "r"}, {0x2100, "r+"}, {0x0200, "w"}, {0x1200, "w+"},
        {0x1000, "r"}, {0x2000, "w"},  {0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        EXPECT_STREQ(UIOS::getFOpenFormat(r.flags), r.mode);
    }
}

// The suffix DeathTest in the suite name makes googletest run these tests before the others.
// 0x3000 combines the two bits that work alone, but without 0x0100 or 0x0200 to say which mode is
// the base one.
TEST(UIOSDeathTest, ReadingAndWritingWithoutAModeIsAFailedCheck) {
    EXPECT_DEATH(UIOS::getFOpenFormat(0x3000), failedCheck("!(fmt & fmWrite)", "getFOpenFormat"));
}

// ---- Output -----------------------------------------------------------------------

TEST(UOStrStream, TypedWritesAppendFormattedText) {
    UOStrStream s;
    EXPECT_TRUE(s.write(-12));
    EXPECT_TRUE(s.write(static_cast<short>(3)));
    // The shift and the expected text for ULONG_MAX need a 64-bit long: 2^40 is 1099511627776.
    EXPECT_TRUE(s.write(1L << 40));
    // Above INT_MAX, so a signed conversion would print a negative number.
    EXPECT_TRUE(s.write(4000000000U));
    EXPECT_TRUE(s.write(static_cast<unsigned short>(65535)));
    EXPECT_TRUE(s.write(ULONG_MAX));
    // 0.1f is not exactly 0.1, but the six significant digits of "%g" round it back to "0.1".
    EXPECT_TRUE(s.write(0.1f));
    EXPECT_TRUE(s.write(2.5));
    EXPECT_TRUE(s.write('c'));
    EXPECT_TRUE(s.write("text"));
    EXPECT_EQ(str(s.str_),
              "-12"
              "3"
              "1099511627776"
              "4000000000"
              "65535"
              "18446744073709551615"
              "0.1"
              "2.5"
              "c"
              "text");
    // For a string stream the byte count is the length of the collected text.
    EXPECT_EQ(s.nofWrittenBytes(), s.str_.length());
}

TEST(UOStrStream, ZeroByteThroughUnsignedCharLeavesTheText) {
    UOStrStream s;
    s.write("abc");
    // The cast selects the unsigned char overload. A zero byte that has to be stored goes through
    // writeBytes, as the next test does.
    EXPECT_FALSE(s.write(static_cast<unsigned char>(0)));
    EXPECT_EQ(str(s.str_), "abc");
}

TEST(UOStrStream, StringsAndBytesIgnoreTheWidth) {
    UOStrStream s;
    s.width_ = 6;
    EXPECT_TRUE(s.write(VunString("ab")));
    EXPECT_TRUE(s.write(VunString()));
    // The count decides how much is written, so the zero byte in the middle does not end the data.
    EXPECT_TRUE(s.writeBytes(3, "x\0y"));
    EXPECT_EQ(s.width_, 6);
    EXPECT_TRUE(s.write(1));  // the width applies to the next typed item
    // The expected string is built with its length, since the zero byte would end it early: 2
    // bytes "ab", 3 bytes "x\0y" and a field of 6 for the number make 11.
    EXPECT_EQ(str(s.str_), std::string("abx\0y     1", 11));
}

// A printf call follows its own format alone. The pending width of 4 neither pads "n=5;" nor gets
// used up; the blank before 3.14 comes from "%5.2f".
TEST(UOStrStream, PrintfAppendsAndKeepsTheWidth) {
    UOStrStream s;
    s.width_ = 4;
    EXPECT_TRUE(s.printf("%s=%d;", "n", 5));
    EXPECT_TRUE(s.printf("%5.2f", 3.14159));
    EXPECT_EQ(str(s.str_), "n=5; 3.14");
    EXPECT_EQ(s.width_, 4);
}

TEST(UOStrStream, TheTextCanBeTakenWhileWritingGoesOn) {
    UOStrStream s;
    s.write("ab");
    // Taken between two writes. Later output through writeBytes and through write must not show up
    // in this copy, so the stream may not append into text that others still hold.
    const VunString taken = s.str_;
    s.writeBytes(2, "cd");
    s.write(VunString("ef"));
    EXPECT_EQ(str(taken), "ab");
    EXPECT_EQ(str(s.str_), "abcdef");
}

TEST(UOStrStream, ANullCStringWritesAnEmptyField) {
    UOStrStream s;
    s.width_ = 3;
    // The cast selects the C string overload. Null counts as empty text, and the field is still
    // padded to the width of 3.
    EXPECT_TRUE(s.write(static_cast<const char*>(nullptr)));
    EXPECT_EQ(str(s.str_), "   ");
}

TEST(UOStream, TheBaseWritesNothing) {
    // Adds and overrides nothing, so the calls below end in the base class's own behaviour: false,
    // and a byte count of 0.
    struct Bare : UOStream {};
    Bare s;
    EXPECT_FALSE(s.write(1));
    EXPECT_FALSE(s.write(VunString("x")));
    EXPECT_FALSE(s.printf("x"));
    EXPECT_EQ(s.nofWrittenBytes(), 0);
}

TEST(UOFileStream, WritesToTheFile) {
    FILE* f = std::tmpfile();
    {
        // Built without the ownership argument, the stream leaves the file open when the block
        // ends; the test still reads and closes it afterwards.
        UOFileStream s(f);
        EXPECT_TRUE(s.ok_);
        s.flags_ = 0x0001;
        s.width_ = 4;
        s.fill_ = '0';
        EXPECT_TRUE(s.write(255));
        s.flags_ = 0x0008;
        // Flags and fill stay until they are changed, unlike the width, so both are set back
        // before the next item.
        s.fill_ = ' ';
        EXPECT_TRUE(s.write(true));
        EXPECT_TRUE(s.write(VunString("|")));
        EXPECT_TRUE(s.writeBytes(2, "a\0"));
        EXPECT_TRUE(s.printf("%d-%s", 7, "x"));
        // A file stream reports 0 here even after successful writes; the count is kept for string
        // streams, not for this one.
        EXPECT_EQ(s.nofWrittenBytes(), 0);
    }
    // The literal is split after "a\0" because "\07" would be read as a single octal escape. The
    // length of 14 is 4 for "00ff", 4 for "true", 1 for the bar, 2 for the raw bytes and 3 for
    // "7-x".
    EXPECT_EQ(fileText(f), std::string("00fftrue|a\0"
                                       "7-x",
                                       14));
    std::fclose(f);
}

TEST(UOFileStream, AFailedWriteIsReported) {
    // On Linux /dev/full accepts being opened but refuses written data with "no space left on
    // device".
    UOFileStream s(std::fopen("/dev/full", "w"), true);
    // Without a buffer the error appears in the write itself. A buffered stream would accept these
    // few bytes and fail only at a later flush.
    std::setvbuf(s.file_, nullptr, _IONBF, 0);
    EXPECT_FALSE(s.write(12345));
    EXPECT_FALSE(s.write(VunString("abc")));
    // A null file is allowed: the stream starts with ok_ false and its writes return false.
    UOFileStream none(nullptr);
    EXPECT_FALSE(none.ok_);
    EXPECT_FALSE(none.write(1));
}

// Checks the state the global streams have from the start. A test that changed the flags, fill or
// width of Ucout without restoring them would make this one depend on the order of the tests.
TEST(UOFileStream, GlobalsStartClean) {
    EXPECT_TRUE(Ucout.ok_);
    EXPECT_TRUE(Ucerr.ok_);
    EXPECT_EQ(Ucout.file_, stdout);
    EXPECT_EQ(Ucerr.file_, stderr);
    // The global must not own stdout, or its destruction would close a file the rest of the
    // program still uses.
    EXPECT_FALSE(Ucout.ownsFile_);
    EXPECT_EQ(Ucout.flags_, 0);
    EXPECT_EQ(Ucout.fill_, ' ');
    EXPECT_EQ(Ucout.width_, 0);
    EXPECT_TRUE(Usout.ok_);
    EXPECT_FALSE(Usout.str_.isNull());
}

// ---- String input -------------------------------------------------------------------

TEST(UIStrStream, IntegerReadsStopAtTheEnd) {
    VunString text("12 0x1F -3");
    UIStrStream s(text);
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 99;
    EXPECT_TRUE(s.read(a));
    EXPECT_TRUE(s.read(b));
    EXPECT_TRUE(s.read(c));
    // The third number ends exactly at the end of the text, and that alone does not set eof_. It
    // takes the next, failing read to set it, and that read leaves d at 99.
    EXPECT_FALSE(s.eof_);
    EXPECT_FALSE(s.read(d));
    EXPECT_TRUE(s.eof_);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 31);
    EXPECT_EQ(c, -3);
    EXPECT_EQ(d, 99);
}

// A failed conversion consumes nothing and stores nothing: v keeps 5, the count stays 0 and the
// next get returns 'a'.
TEST(UIStrStream, AFailedReadLeavesTheCursorOnTheLetters) {
    UIStrStream s("abc");
    int v = 5;
    EXPECT_FALSE(s.read(v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(s.nofReadBytes(), 0);
    EXPECT_FALSE(s.eof_);
    EXPECT_EQ(s.get(), 'a');
}

TEST(UIStrStream, NumberReadsNeverPassTheLimit) {
    const char* text = "12345";
    // The digits 4 and 5 are present in memory but lie past the limit of 3, so a conversion that
    // ran on to the terminating zero would give 12345 instead of 123.
    UIStrStream s(text, 3);
    int v = 0;
    EXPECT_TRUE(s.read(v));
    EXPECT_EQ(v, 123);
    EXPECT_EQ(s.nofReadBytes(), 3);
    double d = 0;
    UIStrStream r("1.5e3x", 4);  // the exponent lies beyond the limit
    EXPECT_TRUE(r.read(d));
    EXPECT_EQ(d, 1.5);
    // Within the limit the text is "1.5e". An 'e' without digits is no exponent, so the number
    // ends before it and the 'e' is still there to be read.
    EXPECT_EQ(r.get(), 'e');
    EXPECT_EQ(r.get(), -1);
}

TEST(UIStrStream, TypedReadsConvertAndTruncate) {
    VunString text(" 1 70000 -1 4294967295 0.1 0.1 0 0x10 3000000000");
    UIStrStream s(text);
    bool b = false;
    short h = 0;
    long l = 0;
    unsigned int u = 0;
    float f = 0;
    double d = 0;
    // Starts as true so that reading "0" has to store something to pass.
    bool zero = true;
    void* p = nullptr;
    unsigned short uh = 0;
    // The reads depend on each other's cursor, so the first failure ends the test instead of
    // letting later values be compared with the wrong numbers.
    ASSERT_TRUE(s.read(b));
    ASSERT_TRUE(s.read(h));
    ASSERT_TRUE(s.read(l));
    ASSERT_TRUE(s.read(u));
    ASSERT_TRUE(s.read(f));
    ASSERT_TRUE(s.read(d));
    ASSERT_TRUE(s.read(zero));
    ASSERT_TRUE(s.read(p));
    ASSERT_TRUE(s.read(uh));
    EXPECT_TRUE(b);
    // The value is cut to the low 16 bits: 70000 - 65536 = 4464. The last read works alike, where
    // 3000000000 leaves 24064.
    EXPECT_EQ(h, static_cast<short>(70000));
    EXPECT_EQ(l, -1);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(d, 0.1);  // full double precision
    EXPECT_FALSE(zero);
    EXPECT_EQ(p, reinterpret_cast<void*>(16));
    EXPECT_EQ(uh, static_cast<unsigned short>(3000000000UL));
}

// Character reads do not skip blanks, in contrast to number reads, so the leading ' ' is the first
// result.
TEST(UIStrStream, CharacterReadsTakeTheNextByte) {
    UIStrStream s(" a");
    signed char c = 0;
    unsigned char u = 0;
    EXPECT_TRUE(s.read(c));
    EXPECT_TRUE(s.read(u));
    EXPECT_EQ(c, ' ');
    EXPECT_EQ(u, 'a');
    EXPECT_FALSE(s.read(u));
    EXPECT_TRUE(s.eof_);
}

TEST(UIStrStream, StringAndByteReadsAreNotSupported) {
    UIStrStream s("abc");
    VunString v("keep");
    EXPECT_FALSE(s.read(v));
    EXPECT_FALSE(v.readFrom(&s));
    char c = 0;
    EXPECT_FALSE(s.read1(c));
    EXPECT_EQ(str(v), "keep");
}

TEST(UIStrStream, GetAndPeekAtTheLimit) {
    const char* text = "abcdef";
    UIStrStream s(text, 3);
    EXPECT_EQ(s.get(), 'a');
    EXPECT_EQ(s.get(), 'b');
    EXPECT_EQ(s.get(), 'c');
    // Looking ahead at the limit returns -1 without touching eof_; the get that follows is what
    // sets it.
    EXPECT_EQ(s.peek(), -1);
    EXPECT_FALSE(s.eof_);
    EXPECT_EQ(s.get(), -1);
    EXPECT_TRUE(s.eof_);
}

TEST(UIStrStream, AVunStringEndsAtItsLengthNotAtANul) {
    VunString text("a\0b", 3);
    UIStrStream s(text);
    // Starts at 1, so the '\0' checked below must have come from the stream.
    char c = 1;
    EXPECT_TRUE(s.get(c));
    EXPECT_TRUE(s.get(c));
    EXPECT_EQ(c, '\0');
    EXPECT_TRUE(s.get(c));
    EXPECT_EQ(c, 'b');
    EXPECT_FALSE(s.get(c));
    // The extra parentheses keep this from being parsed as a function declaration. A null string
    // reads like an empty one.
    UIStrStream null((VunString()));
    EXPECT_EQ(null.get(), -1);
}

TEST(UIStrStream, PutbackChangesTheStreamNotTheCallersText) {
    VunString text("ab");
    const VunString sharer = text;
    UIStrStream s(text);
    EXPECT_FALSE(s.putback('z'));  // at the start
    EXPECT_EQ(s.get(), 'a');
    // 'x' differs from the 'a' that was read, so the stream has to change its text. It must do so
    // in a copy of its own, because text and sharer hold the same string.
    EXPECT_TRUE(s.putback('x'));
    VunString rest;
    // On a string stream getAll copies the rest without moving the cursor, which is why the two
    // gets below still find 'x' and 'b'.
    s.getAll(rest);
    EXPECT_EQ(str(rest), "xb");
    EXPECT_EQ(s.get(), 'x');
    EXPECT_EQ(s.get(), 'b');
    EXPECT_EQ(str(text), "ab");
    EXPECT_EQ(str(sharer), "ab");

    UIStrStream literal("cd");  // read-only text: must not be written
    EXPECT_EQ(literal.get(), 'c');
    EXPECT_TRUE(literal.putback('e'));
    EXPECT_EQ(literal.get(), 'e');
    EXPECT_EQ(literal.get(), 'd');
    EXPECT_EQ(literal.get(), -1);
}

TEST(UIStrStream, PutbackOfTheSameCharacterJustStepsBack) {
    UIStrStream s("ab");
    EXPECT_EQ(s.get(), 'a');
    EXPECT_TRUE(s.putback('a'));
    EXPECT_EQ(s.nofReadBytes(), 0);
    s.get();
    // Takes no character and simply steps back by one, so a get must have come before it.
    s.putbackSame();
    EXPECT_EQ(s.get(), 'a');
}

// At most n - 1 characters are stored, followed by a zero, and the delimiter stays unread. With n
// = 4, "abcdef" gives "abc" and leaves 'd' next. The result is false only in the row where the
// text ends before a delimiter or a full buffer; n = 1 has room for the terminator alone.
TEST(UIStrStream, GetIntoABufferUpToADelimiter) {
    struct Row {
        const char* text;
        int n;
        bool ok;
        const char* stored;
        int next;
    } rows[] = {
        {"abcdef", 4, true, "abc", 'd'}, {"ab,c", 4, true, "ab", ','}, {"ab", 4, false, "ab", -1},
        {",x", 4, true, "", ','},        {"abc", 1, true, "", 'a'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        UIStrStream s(r.text);
        // Filled with '#' so that a missing terminator would show in the comparison.
        char buf[8] = "#######";
        EXPECT_EQ(s.get(buf, r.n, ','), r.ok);
        EXPECT_STREQ(buf, r.stored);
        EXPECT_EQ(s.peek(), r.next);
    }
    UIStrStream s("abc");
    char buf[2] = {'#', '#'};
    // With n = 0 there is no room even for the terminator, so the buffer stays untouched.
    EXPECT_TRUE(s.get(buf, 0, ','));
    EXPECT_EQ(buf[0], '#');
}

TEST(UIStrStream, GetIntoABufferUpToAStopCharacter) {
    UIStrStream s("word;rest");
    char buf[16];
    EXPECT_TRUE(s.get(buf, sizeof buf, [](char c) { return c == ';'; }));
    EXPECT_STREQ(buf, "word");
    EXPECT_EQ(s.peek(), ';');
}

// This form consumes the delimiter, unlike the buffer form: the second call starts at "two". A
// call at the end still empties the target.
TEST(UIStrStream, GetAStringUpToADelimiter) {
    UIStrStream s("one,two");
    VunString part;
    EXPECT_TRUE(s.get(part, ','));
    EXPECT_EQ(str(part), "one");
    EXPECT_FALSE(s.get(part, ','));  // no delimiter left: the rest, false
    EXPECT_EQ(str(part), "two");
    EXPECT_TRUE(s.eof_);
    EXPECT_FALSE(s.get(part, ','));
    EXPECT_EQ(str(part), "");
}

TEST(UIStrStream, ReadUntilChars) {
    UIStrStream s("alpha,beta");
    VunString word;
    // The result is the index of the stopping character within the set: ',' is at 1 in ";,". It is
    // not consumed, so the get below has to step over it.
    EXPECT_EQ(s.readUntilChars(word, ";,"), 1);
    EXPECT_EQ(str(word), "alpha");
    EXPECT_EQ(s.peek(), ',');
    s.get();
    EXPECT_EQ(s.readUntilChars(word, ";,", 1), -1);
    EXPECT_EQ(str(word), "beta");
}

TEST(UIStrStream, IgnoreNAndGetAll) {
    const char* text = "abcdef";
    UIStrStream s(text, 4);
    // Skipping is all or nothing: 5 exceeds the 4 available characters, so the cursor stays at 0.
    EXPECT_FALSE(s.ignoreN(5));
    EXPECT_EQ(s.nofReadBytes(), 0);
    EXPECT_TRUE(s.ignoreN(1));
    VunString rest;
    EXPECT_TRUE(s.getAll(rest));
    EXPECT_EQ(str(rest), "bcd");
    EXPECT_EQ(s.nofReadBytes(), 1);
    UIStrStream nulEnded("xy");
    EXPECT_FALSE(nulEnded.ignoreN(3));
    EXPECT_TRUE(nulEnded.ignoreN(2));
}

TEST(UIStrStream, EatChars) {
    UIStrStream s("  \t x");
    s.eatChars(" \t");
    EXPECT_EQ(s.get(), 'x');
    // The 'x' was the last character, so this call meets the end at once and sets eof_.
    s.eatChars(" ");
    EXPECT_TRUE(s.eof_);
    UIStrStream none("ab");
    none.eatChars("ab", 0);
    EXPECT_EQ(none.get(), 'a');
}

TEST(UIStrStreamDeathTest, SgetnIsNotSupported) {
    UIStrStream s("abc");
    char buf[4];
    EXPECT_DEATH(s.sgetn(buf, 2), failedCheck("feature not implemented", "sgetn"));
}

// ---- File input -------------------------------------------------------------------

TEST(UIFileStream, TypedReadsWithFscanf) {
    FILE* f = fileWith("7 -2 3000000000 0.5 x1");
    UIFileStream s(f, true);
    int i = 0;
    short h = 0;
    unsigned long ul = 0;
    double d = 0;
    signed char c = 0;
    bool b = false;
    EXPECT_TRUE(s.read(i));
    EXPECT_TRUE(s.read(h));
    EXPECT_TRUE(s.read(ul));
    EXPECT_TRUE(s.read(d));
    EXPECT_TRUE(s.read(c));  // "%c" takes the blank
    EXPECT_TRUE(s.read(c));
    EXPECT_TRUE(s.read(b));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(h, -2);
    EXPECT_EQ(ul, 3000000000UL);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(b);
    EXPECT_FALSE(s.read(i));
    EXPECT_TRUE(s.eof_);
}

// Follows one cursor through the file: "ab," is taken with its comma, "cd" fills the buffer of 3,
// "ef" goes with its line end, ignoreN drops 'r' and getAll returns "est". Here getAll does move
// the position, so peek then finds the end.
TEST(UIFileStream, BaseFormsReadThroughGet) {
    UIFileStream s(fileWith("ab,cdef\nrest"), true);
    char buf[8];
    EXPECT_TRUE(s.get(buf, sizeof buf, ','));
    EXPECT_STREQ(buf, "ab");  // the delimiter is consumed
    EXPECT_TRUE(s.get(buf, 3, ','));
    EXPECT_STREQ(buf, "cd");
    VunString line;
    EXPECT_TRUE(s.get(line, '\n'));
    EXPECT_EQ(str(line), "ef");
    EXPECT_TRUE(s.ignoreN(1));
    VunString rest;
    EXPECT_TRUE(s.getAll(rest));
    EXPECT_EQ(str(rest), "est");
    EXPECT_EQ(s.peek(), -1);
    EXPECT_FALSE(s.putback('x'));
}

TEST(UIFileStream, EatCharsGivesBackTheFirstOtherCharacter) {
    UIFileStream s(fileWith("   x"), true);
    // The stream has to read 'x' to see that it is no blank, so it must hand it back for the next
    // get.
    s.eatChars(" ");
    EXPECT_EQ(s.get(), 'x');
}

TEST(UIFileStream, SeekAndSgetn) {
    UIFileStream s(fileWith("0123456789"), true);
    EXPECT_TRUE(s.seekg(4, UIOS::beg));
    // Zeroed because the comparison below needs a terminator after the 3 bytes read.
    char buf[8] = {};
    EXPECT_EQ(s.sgetn(buf, 3), 3);
    EXPECT_STREQ(buf, "456");
    EXPECT_TRUE(s.ok_);
    EXPECT_TRUE(s.seekg(-2, UIOS::end));
    // Two bytes remain after seeking to 2 before the end, so the result is the number read, not
    // the 8 requested.
    EXPECT_EQ(s.sgetn(buf, 8), 2);
    EXPECT_FALSE(s.seekg(-100, UIOS::beg));
    EXPECT_FALSE(s.ok_);
}

// ---- Whole files ----------------------------------------------------------------------

TEST(UFile, ReadAll) {
    FILE* f = fileWith(std::string("x\0y", 3));
    // The temporary UFile does not close the file, which the test does itself. The zero byte must
    // survive in the result.
    EXPECT_EQ(str(UFile(f).readAll()), std::string("x\0y", 3));
    std::fclose(f);
}

TEST(UFile, ReadLines) {
    FILE* f = fileWith("one\r\ntwo\nthree");
    // -1 sets no limit. Both "\r\n" and "\n" are stripped, and the last line counts although no
    // line end follows it.
    const GVector<VunString> lines = UFile(f).readLines(-1);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(str(lines[0]), "one");
    EXPECT_EQ(str(lines[1]), "two");
    EXPECT_EQ(str(lines[2]), "three");
    std::rewind(f);
    const GVector<VunString> none = UFile(f).readLines(0);
    // A limit of 0 gives an empty vector, not a null one. Null is the result for a null file and,
    // with -1, for an empty file; with a limit of 2 the empty file gives a vector that is not
    // null.
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(none.size(), 0);
    std::fclose(f);
    EXPECT_TRUE(UFile(nullptr).readLines(-1).isNull());
    FILE* empty = fileWith("");
    EXPECT_TRUE(UFile(empty).readLines(-1).isNull());
    EXPECT_FALSE(UFile(empty).readLines(2).isNull());
    std::fclose(empty);
}

// ---- The string's hand-over ----------------------------------------------------------

TEST(HandOver, PrintToWritesTheStringAsItIs) {
    UOStrStream s;
    s.width_ = 5;
    // The text is not treated as a format, so "%d" comes out literally. The width of 5 and the two
    // further arguments have no effect here.
    EXPECT_TRUE(VunString("a%d").printTo(&s, "ignored", "ignored"));
    EXPECT_EQ(str(s.str_), "a%d");
}

}  // namespace
