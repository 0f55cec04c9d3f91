/*
 * Pins down the exact text that the printf-style calls of VunString and the number formatters
 * produce. Most tests walk a table whose rows hold an input and the expected text, and name the
 * row in a trace so that a failure can be found. Results are mostly compared through str(), which
 * keeps embedded zero bytes. Unusable formats are met in different ways: the engine drops unknown
 * conversions, ftoa and itoa fall back to their default text, and sprintf and appendf can return
 * false. The tests share no state, so they can run in any order.
 */
#include "base/vunts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <limits>
#include <string>

#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// ---- The engine --------------------------------------------------------------

struct EngineRow {
    // Written once per row and passed to run, so the trace and the call cannot disagree about the
    // format.
    const char* format;
    std::function<VunString(const char*)> run;  // formats `format` with the row's arguments
    const char* expected;
};

// A dropped conversion must leave the arguments alone, or the next one would read the wrong value:
// in "%F%a%A%*%d" the single argument 9 still reaches "%d". In "%-+5d" the directive ends at the
// "+", and "5d" is then copied as plain text.
TEST(VunStringPrintf, FormatsEachDirectiveAsTheTableSays) {
    // "%hd" keeps the low 16 bits, so 70000 gives 70000 - 65536 = 4464. The rows with 1L << 40 and
    // ~0UL need a 64-bit long, and "(nil)" is how glibc prints a null pointer.
    const EngineRow rows[] = {
        {"%d%%", [](const char* f) { return VunString::printf(f, 5); }, "5%"},
        {"%%", [](const char* f) { return VunString::printf(f); }, "%"},
        {"%5.2f", [](const char* f) { return VunString::printf(f, 3.14159); }, " 3.14"},
        {"%-6s|", [](const char* f) { return VunString::printf(f, "ab"); }, "ab    |"},
        {"%ld", [](const char* f) { return VunString::printf(f, 1L << 40); }, "1099511627776"},
        // An unknown conversion appends nothing and consumes nothing.
        {"%q%d", [](const char* f) { return VunString::printf(f, 7); }, "7"},
        // A second flag ends the directive as an unknown conversion.
        {"%-+5d", [](const char* f) { return VunString::printf(f, 7); }, "5d"},
        {"", [](const char* f) { return VunString::printf(f); }, ""},
        {"%I64d", [](const char* f) { return VunString::printf(f, 1L << 40); }, "1099511627776"},
        {"%I64x", [](const char* f) { return VunString::printf(f, -1L); }, "ffffffffffffffff"},
        {"%Lf", [](const char* f) { return VunString::printf(f, 1.5L); }, "1.500000"},
        {"%Ld", [](const char* f) { return VunString::printf(f, 1L << 33); }, "8589934592"},
        {"%lu", [](const char* f) { return VunString::printf(f, ~0UL); }, "18446744073709551615"},
        {"%hd", [](const char* f) { return VunString::printf(f, 70000); }, "4464"},
        {"%c%3c", [](const char* f) { return VunString::printf(f, 'x', 'y'); }, "x  y"},
        {"%x %X %#o %u", [](const char* f) { return VunString::printf(f, 255, 255, 8, 3u); },
         "ff FF 010 3"},
        {"%e|%G", [](const char* f) { return VunString::printf(f, 12345.678, 0.5); },
         "1.234568e+04|0.5"},
        {"%p", [](const char* f) { return VunString::printf(f, nullptr); }, "(nil)"},
        {"x=%d, y=%s, z=%.1f!", [](const char* f) { return VunString::printf(f, 1, "two", 3.0); },
         "x=1, y=two, z=3.0!"},
        // Conversions that are not supported are dropped without an argument.
        {"%F%a%A%*%d", [](const char* f) { return VunString::printf(f, 9); }, "9"},
        {"%lc%ls%hc%Ls%d", [](const char* f) { return VunString::printf(f, 7); }, "7"},
        {"%5%|", [](const char* f) { return VunString::printf(f); }, "|"},
        // A precision on "%s" bounds what is read of an unterminated buffer.
        {"%.2s|",
         [](const char* f) {
             // Two bytes without a terminating zero: looking for the end of the string before
             // applying the precision would read past the array.
             static const char bytes[2] = {'o', 'k'};
             return VunString::printf(f, bytes);
         },
         "ok|"},
        // A directive cut off by the end of the format ends the walk.
        {"ab%", [](const char* f) { return VunString::printf(f); }, "ab"},
        {"ab%-5.", [](const char* f) { return VunString::printf(f); }, "ab"},
        {"ab%5l", [](const char* f) { return VunString::printf(f); }, "ab"},
    };
    for (const EngineRow& row : rows) {
        SCOPED_TRACE(row.format);
        VunString s = row.run(row.format);
        // Even an empty format gives a non-null string. Null is how printf reports a failure, as
        // the "%I" test below shows.
        EXPECT_FALSE(s.isNull());
        EXPECT_EQ(str(s), row.expected);
    }
}

TEST(VunStringPrintf, OutputLongerThanTheRoomLandsWhole) {
    struct Row {
        const char* format;
        std::function<VunString(const char*)> run;
        std::string expected;
    };
    // Must outlive the rows, since one of the callables captures it by reference.
    const std::string longText(5000, 'z');
    // Width and precision make these outputs long, not the values: "%.1000e" of 1.0 takes 2 + 1000
    // + 4 = 1006 characters.
    const Row rows[] = {
        // Room 40, output 100.
        {"%.100d", [](const char* f) { return VunString::printf(f, 1); },
         std::string(99, '0') + "1"},
        // Room 318, output 502.
        {"%.500f", [](const char* f) { return VunString::printf(f, 1.0); },
         "1." + std::string(500, '0')},
        {"%2000d", [](const char* f) { return VunString::printf(f, 5); },
         std::string(1999, ' ') + "5"},
        {"<%s>", [&](const char* f) { return VunString::printf(f, longText.c_str()); },
         "<" + longText + ">"},
        {"%.1000e", [](const char* f) { return VunString::printf(f, 1.0); },
         "1." + std::string(1000, '0') + "e+00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(str(row.run(row.format)), row.expected);
    }
}

// "%n" prints nothing and takes a pointer. It stores 3 after "abc", 4 after the "5" and 6 after
// "xy". The prefix must match the type pointed to, because a store of the wrong size would miss
// bytes or overwrite what lies next to the variable. The starting -1 shows a store that did not
// happen.
TEST(VunStringPrintf, PercentNStoresTheLengthSoFar) {
    int n = -1;
    short h = -1;
    long l = -1;
    VunString s;
    ASSERT_TRUE(s.sprintf("abc%n%d%hn%s%ln", &n, 5, &h, "xy", &l));
    EXPECT_EQ(str(s), "abc5xy");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(l, 6);
}

TEST(VunStringPrintf, IWithout64FailsKeepingTheTextBefore) {
    VunString s("old");
    EXPECT_FALSE(s.sprintf("ab%dc%I32d", 1, 2));
    // The failure comes at "%I32d", when "ab1c" has already been produced. The old contents are
    // gone by then, so a caller cannot count on them after false.
    EXPECT_EQ(str(s), "ab1c");
    // printf returns the string itself and has no bool to give, so the same error shows as a null
    // result. A format that ends within "%I64" is that error too.
    EXPECT_TRUE(VunString::printf("x%I6").isNull());
    EXPECT_TRUE(VunString::printf("%I").isNull());
}

TEST(VunStringPrintf, SprintfReplacesTheContentsOfAPrivateString) {
    VunString s("something long enough");
    VunString copy = s;
    ASSERT_TRUE(s.sprintf("%d", 12));
    EXPECT_EQ(str(s), "12");
    EXPECT_EQ(str(copy), "something long enough");
    // The string shared its text with the copy, so sprintf has to leave the shared buffer before
    // it writes.
    EXPECT_TRUE(s.isUnlinked());
    VunString empty;
    ASSERT_TRUE(empty.sprintf(""));
    // A successful call with no output turns a null string into an empty one.
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
}

TEST(VunStringPrintf, FormatAndArgumentsMayPointIntoTheStringItself) {
    // Runs under AddressSanitizer in the sanitizer build.
    VunString s("x%dy");
    // The format lies in the buffer that the call replaces, so that buffer must stay intact and
    // allocated until the output is complete. The next case asks the same for arguments, read
    // twice.
    ASSERT_TRUE(s.sprintf(s.cs(), 5));
    EXPECT_EQ(str(s), "x5y");
    VunString t("abc");
    ASSERT_TRUE(t.sprintf("%s-%s", t.cs(), t.cs()));
    EXPECT_EQ(str(t), "abc-abc");
}

TEST(VunStringPrintfDeathTest, NullStringArgumentIsAFailedCheck) {
    const char* none = nullptr;
    // The condition is a bare "false", so the function name in the pattern is what identifies the
    // check.
    EXPECT_DEATH(VunString::printf("%s", none), failedCheck("false", "appendDirective"));
}

// ---- appendf -----------------------------------------------------------------

TEST(VunStringAppendf, AppendsWholeOutputWhateverTheRoom) {
    struct Row {
        int room;
        int value;
        const char* expected;
    };
    // The room is a hint and not a limit: five digits must arrive whole with a room of 0 or 2.
    const Row rows[] = {{0, 12345, "ab12345"}, {2, 12345, "ab12345"}, {100, -7, "ab-7"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.room);
        VunString s("ab");
        VunString copy = s;
        ASSERT_TRUE(s.appendf(row.room, "%d", row.value));
        EXPECT_EQ(str(s), row.expected);
        EXPECT_EQ(str(copy), "ab");
        // The 2 is the length of "ab" before the call, so at least the requested room must have
        // been available behind the existing text.
        EXPECT_GE(s.allocated() - 2, row.room);
    }
}

TEST(VunStringAppendf, ReservesTheRoomByTheGrowthRule) {
    VunString s("ab");  // capacity 4
    ASSERT_TRUE(s.appendf(30, "%d", 1));
    // The 2 characters present plus a room of 30 make 32; growth adds half of that, 16, and one
    // more byte, 49 in all. The size follows the room asked for, not the single character written.
    EXPECT_EQ(s.allocated(), 32 + 16 + 1);
    EXPECT_EQ(str(s), "ab1");
}

// A null string is treated as an empty one to append to.
TEST(VunStringAppendf, NullStringBecomesTheOutput) {
    VunString s;
    ASSERT_TRUE(s.appendf(0, "%s", "xyz"));
    EXPECT_EQ(str(s), "xyz");
}

TEST(VunStringAppendf, FormatterErrorLeavesTheStringAsItWas) {
    VunString s("ab");
    // The engine drops "%lc", but appendf reports an error for it, so the two do not treat formats
    // alike. 0xFFFF has no multibyte form, which makes the conversion fail after the "x".
    EXPECT_FALSE(s.appendf(10, "x%lc", static_cast<wint_t>(0xFFFF)));
    EXPECT_EQ(str(s), "ab");
    // str() goes by the length, while this comparison reads up to the terminating zero. Together
    // they show that no "x" was left behind the "ab" by the failed attempt.
    EXPECT_STREQ(s.cs(), "ab");
}

// ---- ftoa --------------------------------------------------------------------

TEST(Ftoa, DefaultTextOfReals) {
    struct Row {
        double x;
        const char* expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Whole numbers keep a trailing point and are written out up to 10000000; 1e8 already takes an
    // exponent. At the small end 0.00001 is still written out, while 9.99999e-6 is not. The
    // exponent form has at most six decimals, without trailing zeros and without padding in the
    // exponent, so 123456789 gives "1.234568e+8". NaN becomes "null".
    const Row rows[] = {
        {1.5, "1.5"},
        {2.0, "2."},
        {0.0, "0."},
        {-0.0, "-0."},
        {0.1234567, "0.123457"},
        {0.00001, "0.00001"},
        {10000000, "10000000."},
        {0.000001, "1e-6"},
        {2.5e10, "2.5e+10"},
        {123456789, "1.234568e+8"},
        {10000000.5, "1e+7"},
        {-3e20, "-3e+20"},
        {1e100, "1e+100"},
        {-5.0, "-5."},
        {100.0, "100."},
        {10.05, "10.05"},
        {1e6, "1000000."},
        {1e8, "1e+8"},
        {1.05e8, "1.05e+8"},
        {9.99999e-6, "9.99999e-6"},
        {5e-324, "4.940656e-324"},
        {std::numeric_limits<double>::max(), "1.797693e+308"},
        {nan, "null"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(str(ftoa(row.x)), row.expected);
        // An empty format asks for the default text, just like no format.
        EXPECT_EQ(str(ftoa(row.x, "")), row.expected);
    }
}

TEST(Ftoa, FormatWithOneRealConversionGoesToTheCFormatter) {
    struct Row {
        const char* format;
        double x;
        const char* expected;
    };
    // One double is all that ftoa passes on, so the format may hold a single conversion that reads
    // a double, besides any "%%". The others would read something that is not there: "%f%f" a
    // second double, "%*f" an int for the width, "%Lf" a long double, and "%n" would write through
    // a pointer.
    const Row rows[] = {
        {"%.2f", 1.5, "1.50"},
        {"%4.2f", 3.14159, "3.14"},
        {"%lf", 2.0, "2.000000"},
        {"x=%g%%", 0.5, "x=0.5%"},
        {"%-+10.3e|", 1.0, "+1.000e+00|"},
        {"%G", 1e-10, "1E-10"},
        // Anything else is ignored: the default text.
        {"%n", 1.5, "1.5"},
        {"%*f", 1.5, "1.5"},
        {"%f%f", 1.5, "1.5"},
        {"%d", 1.5, "1.5"},
        {"%s", 1.5, "1.5"},
        {"%Lf", 1.5, "1.5"},
        {"%.*f", 1.5, "1.5"},
        {"no conversion", 1.5, "1.5"},
        {"%", 1.5, "1.5"},
        {"%%", 1.5, "1.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(str(ftoa(row.x, row.format)), row.expected);
    }
}

TEST(Ftoa, FormattedTextStopsAt1024Characters) {
    VunString s = ftoa(1.0, "%.2000f");
    // The full text would have 2002 characters. The limit cuts it without an error, leaving "1."
    // and 1022 zeros.
    EXPECT_EQ(s.length(), 1024);
    EXPECT_EQ(str(s), "1." + std::string(1022, '0'));
}

// ---- itoa and its format check -------------------------------------------------

TEST(Itoa, FormatsThroughOneIntegerDirective) {
    struct Row {
        int value;
        const char* format;
        const char* expected;
    };
    // A format that is not accepted gives the plain decimal text, and none of its literal
    // characters are kept: "abc" gives "42". The sign counts towards a width, so -42 under "%05d"
    // is "-0042". The lowest int is written as a difference because 2147483648 does not fit an
    // int.
    const Row rows[] = {
        {42, "%5d", "   42"},
        {42, "%.3d", "042"},
        {42, "%5.3d", "42"},  // width with precision: not acceptable
        {42, "%ld", "42"},    // length prefix: not acceptable
        {42, "x=%d;", "x=42;"},
        {42, "%d%%", "42%"},
        {-42, "%05d", "-0042"},
        {255, "%x", "ff"},
        {255, "%-4X|", "FF  |"},
        {65, "%c", "A"},
        {65, "%C", "A"},
        {42, "", "42"},
        {42, nullptr, "42"},
        {42, "abc", "42"},
        {42, "%d%d", "42"},
        {42, "%s", "42"},
        {42, "%f", "42"},
        {-2147483647 - 1, "%d", "-2147483648"},
        // A "*" would read a second argument that is never passed.
        {42, "%*d", "42"},
        // A formatter error gives the plain text, not a failed check.
        {200, "%C", "200"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format != nullptr ? row.format : "(null)");
        EXPECT_EQ(str(itoa(row.value, row.format)), row.expected);
    }
}

TEST(Itoa, CharacterZeroKeepsItsByte) {
    VunString s = itoa(0, "<%c>");
    // The zero byte belongs to the text, so the length must come from the formatter's count and
    // not from a search for the terminator.
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(str(s), std::string("<\0>", 3));
}

TEST(UpboundFormattedIntWidth, ChecksAndBoundsTheFormat) {
    struct Row {
        const char* format;
        bool ok;
        int bound;
    };
    // Plain characters add to the bound, so "x=%d;" has 31 + 3 = 34. A large width takes over:
    // "%40d" gives 41, one more than the 40 characters it prints. A refused format gives 0, and so
    // does a width too large for an int.
    const Row rows[] = {
        {"%d", true, 31},   {"x=%d;", true, 34}, {"%5d", true, 31},           {"%40d", true, 41},
        {"%.3d", true, 32}, {"%-05d", true, 32}, {"%d%%", true, 32},          {"%%d", true, 32},
        {"%5%", true, 31},  {"%5.3d", false, 0}, {"%ld", false, 0},           {"%d%", false, 0},
        {"%d%s", false, 0}, {"%f", false, 0},    {"%*d", false, 0},           {"abc", false, 0},
        {"", false, 0},     {nullptr, false, 0}, {"%99999999999d", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format != nullptr ? row.format : "(null)");
        // Starts as the opposite of the expected answer, so a call that never sets ok fails the
        // test.
        bool ok = !row.ok;
        EXPECT_EQ(upboundFormattedIntWidth(row.format, &ok), row.bound);
        EXPECT_EQ(ok, row.ok);
        // The flag pointer may be left out, with the same bound as the result.
        EXPECT_EQ(upboundFormattedIntWidth(row.format), row.bound);
    }
}

// ---- Small formatters -----------------------------------------------------------

TEST(AlignedIntFormat, WidthIsTheNumberOfDigits) {
    struct Row {
        int n;
        char flag;
        const char* expected;
    };
    // The sign is not counted: -100 gives a width of 3, the same as 100. Zero has one digit. The
    // lowest int has ten, and negating it as an int would overflow. A flag of 0 adds no character
    // to the format, since a zero byte there would end it early.
    const Row rows[] = {
        {1234, '-', "%-4d"},
        {0, '0', "%01d"},
        {9, ' ', "% 1d"},
        {99, '-', "%-2d"},
        {100, '-', "%-3d"},
        {-100, '-', "%-3d"},
        {-2147483647 - 1, '0', "%010d"},
        {5, 0, "%1d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(str(VunString::alignedIntFormat(row.n, row.flag)), row.expected);
    }
}

TEST(StdColumnName, SpreadsheetNames) {
    struct Row {
        int n;
        const char* expected;
    };
    // There is no zero digit, so names of each length start afresh with the first letter: 26 names
    // of one letter, then 676 of two. Hence 701 is "ZZ" and 702 is "AAA", and 26 + 676 + 17576 =
    // 18278 is the first name with four letters.
    const Row rows[] = {{0, "A"},    {25, "Z"},    {26, "AA"},     {27, "AB"},
                        {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}, {18278, "AAAA"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(str(VunString::stdColumnName(row.n)), row.expected);
        EXPECT_EQ(str(VunString::stdColumnName(row.n, 'A', 26)), row.expected);
        EXPECT_EQ(str(VunString::stdName(row.n, "ABCDEFGHIJKLMNOPQRSTUVWXYZ")), row.expected);
    }
    // With the two letters a and b the names run a, b, aa, so number 2 is "aa".
    EXPECT_EQ(str(VunString::stdColumnName(2, 'a', 2)), "aa");
    // The order is 0, 1, 00, 01, 10, 11, so the result differs from the binary form of 5, which is
    // 101.
    EXPECT_EQ(str(VunString::stdName(5, "01")), "11");
    // Names of up to 30 characters number 2 + 4 + ... + 2^30 = 2147483646, so the largest int
    // falls among those of 31. This is the longest name that two letters can lead to.
    EXPECT_EQ(str(VunString::stdName(2147483647, "01")).size(), 31u);
}

TEST(StdColumnNameDeathTest, NegativeNumbersAndEmptyAlphabetsAreFailedChecks) {
    EXPECT_DEATH(VunString::stdColumnName(-1), failedCheck("n >= 0", "stdColumnName"));
    // The number 0 is valid, so it must be the empty alphabet that fails.
    EXPECT_DEATH(VunString::stdName(0, ""), failedCheck("alphabet && *alphabet", "stdName"));
}

TEST(Commaize, GroupsOfThreeFromTheEnd) {
    struct Row {
        const char* number;
        const char* expected;
    };
    // Characters are counted from the end without looking at what they are, and no comma is put
    // before the first one: "123" stays whole and "1234567" splits as 1, 234 and 567.
    const Row rows[] = {{"123456", "123,456"},    {"-123", "-,123"}, {"1234", "1,234"},
                        {"1234567", "1,234,567"}, {"123", "123"},    {"1", "1"},
                        {"12.5", "1,2.5"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(str(commaize(row.number)), row.expected);
    }
}

// Null and empty texts fail in separate checks, so a caller must have at least one character to
// pass.
TEST(CommaizeDeathTest, NullAndEmptyTextsAreFailedChecks) {
    EXPECT_DEATH(commaize(nullptr), failedCheck("& number", "commaize"));
    EXPECT_DEATH(commaize(""), failedCheck("size > 0", "commaize"));
}

}  // namespace

// ---- Exact texts of reals ----------------------------------------------------

TEST(RoundTripText, IsTheShortestTextThatReadsBackAsTheSameReal) {
    const double kMax = std::numeric_limits<double>::max();
    // The neighbours of this smallest positive real are 0 and about 1e-323, so the single digit in
    // 5e-324 is enough to find it again. ftoa writes the same value as "4.940656e-324".
    const double kTiny = std::numeric_limits<double>::denorm_min();
    struct Row {
        double x;
        const char* text;
    } rows[] = {
        {40.65236278, "40.65236278"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {123456789.12345679, "123456789.12345679"},
        {2.0, "2.0"},  // a whole number keeps its point: it reads back as a real
        {-0.0, "-0.0"},
        {1e20, "1e+20"},
        {kMax, "1.7976931348623157e+308"},
        {-kTiny, "-5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string got = str(roundTripText(row.x));
        EXPECT_EQ(got, row.text);
        const double back = std::strtod(got.c_str(), nullptr);
        // Compares the bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &row.x, sizeof back), 0);
    }
    // Kept out of the table because the bytes of a NaN need not survive being written and read
    // back. The text also differs from ftoa, which gives "null".
    EXPECT_EQ(str(roundTripText(std::nan(""))), "nan");
}
