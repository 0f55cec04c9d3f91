// Tests of VunStringRep: placeholders filled in number order, inserted text
// never taken for a placeholder, integer, real and byte-count texts.
#include "base/vunstringrep.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

TEST(VunStringRep, FillsPlaceholdersInTurn) {
    struct Row {
        const char* name;
        const char* templ;
        // One arg() call with several strings fills as many placeholders, and calls chain, so each
        // row can mix both forms.
        std::function<void(VunStringRep&)> fill;
        const char* expected;
    };
    // "%%" stands for one percent sign and is not the start of a placeholder, so "%%1" comes out
    // as the text "%1".
    const Row rows[] = {
        {"int, then two strings", "Hello %1 world%2 and %3 by 100%%",
         [](VunStringRep& r) { r.arg(42).arg("s", "bye"); }, "Hello 42 worlds and bye by 100%"},
        {"inserted text is never a placeholder", "Hello %1=%2",
         [](VunStringRep& r) { r.arg(VunString("dye%2")).arg(VunString("ax%0im%1")); },
         "Hello dye%2=ax%0im%1"},
        {"a placeholder used twice", "%1-%1:%2", [](VunStringRep& r) { r.arg("a").arg("b"); },
         "a-a:b"},
        {"three and four strings", "%1%2%3|%4%5%6%7",
         [](VunStringRep& r) { r.arg("a", "b", "c").arg("d", "e", "f", "g"); }, "abc|defg"},
        {"nine placeholders", "%9%8%7%6%5%4%3%2%1",
         [](VunStringRep& r) {
             // The template lists the numbers backwards, so inserting '1' to '9' in order must
             // give 987654321; filling by position in the text would give 123456789.
             for (char c = '1'; c <= '9'; ++c) r.arg(c);
         },
         "987654321"},
        {"a null string inserts nothing", "[%1]", [](VunStringRep& r) { r.arg(VunString()); },
         "[]"},
        {"a trailing percent in a value", "%1%2", [](VunStringRep& r) { r.arg("5%").arg("x"); },
         "5%x"},
        {"%% before a digit", "%%1=%1", [](VunStringRep& r) { r.arg("v"); }, "%1=v"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object per row, because each arg() call uses up a placeholder number.
        VunStringRep rep{VunString(row.templ)};
        row.fill(rep);
        EXPECT_EQ(str(rep.s()), row.expected);
    }
}

TEST(VunStringRep, NumberTexts) {
    struct Row {
        const char* name;
        std::function<void(VunStringRep&)> fill;
        const char* expected;
    };
    // A positive width pads on the left, a negative one on the right. An unsigned char is written
    // as a number, a plain char as a character. The long rows need a 64-bit long.
    const Row rows[] = {
        {"width 0", [](VunStringRep& r) { r.arg(-42, 0); }, "-42"},
        {"width 5", [](VunStringRep& r) { r.arg(42, 5); }, "   42"},
        {"width -5", [](VunStringRep& r) { r.arg(42, -5); }, "42   "},
        {"short", [](VunStringRep& r) { r.arg(static_cast<short>(-7)); }, "-7"},
        {"unsigned short", [](VunStringRep& r) { r.arg(static_cast<unsigned short>(65535)); },
         "65535"},
        {"unsigned int", [](VunStringRep& r) { r.arg(4294967295u); }, "4294967295"},
        {"unsigned char", [](VunStringRep& r) { r.arg(static_cast<unsigned char>(200)); }, "200"},
        {"long above 2^32", [](VunStringRep& r) { r.arg(-5000000000L); }, "-5000000000"},
        {"largest unsigned long", [](VunStringRep& r) { r.arg(ULONG_MAX); },
         "18446744073709551615"},
        {"char", [](VunStringRep& r) { r.arg('%'); }, "%"},
        {"double, default text", [](VunStringRep& r) { r.arg(2.0); }, "2."},
        {"double, empty format", [](VunStringRep& r) { r.arg(1.5, ""); }, "1.5"},
        {"double, format", [](VunStringRep& r) { r.arg(1.5, "%.2f"); }, "1.50"},
        {"double, string format", [](VunStringRep& r) { r.arg(0.25, VunString("%.1e")); },
         "2.5e-01"},
        {"float", [](VunStringRep& r) { r.arg(0.5f); }, "0.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The brackets make padding or stray blanks at either end part of the comparison.
        VunStringRep rep{VunString("<%1>")};
        row.fill(rep);
        EXPECT_EQ(str(rep.s()), std::string("<") + row.expected + ">");
    }
}

TEST(VunStringRep, ByteSizeText) {
    struct Row {
        long n;
        const char* expected;
    };
    // The text has at most two units, the largest and the one right below it, and a zero second
    // unit is left out. Thus 1048577 is "1 MB" with its odd byte dropped, and the 300 bytes beyond
    // 440 KB vanish. For LONG_MAX the kept bits 53 to 59 give 127 * 8 = 1016 PB rather than 1023.
    const Row rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1 KB 512 B"},
        {1048577, "1 MB"},
        {1048576L + 440 * 1024 + 300, "1 MB 440 KB"},
        {1023L << 40, "1023 TB"},
        {(1L << 50) + (1L << 45), "1 PB 32 TB"},
        {LONG_MAX, "7 EB 1016 PB"},  // bits 53 to 62 kept
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        VunStringRep rep{VunString("%1")};
        rep.byteSize(row.n);
        EXPECT_EQ(str(rep.s()), row.expected);
    }
}

TEST(VunStringRepDeathTest, MisuseIsAFailedCheck) {
    struct Row {
        const char* label;
        // Must match the source text of the check character for character, spacing included.
        const char* condition;
        const char* function;
        std::function<void()> run;
    };
    // The first row runs out of placeholders at its second value; the second fails at once, since
    // filling starts at %1 and the template has just %2.
    const Row rows[] = {
        {"replacement argument not found", "fmt_.contains(cnt_)", "replaceNextArg",
         [] { VunStringRep(VunString("%1")).arg("a").arg("b"); }},
        {"replacement argument not found", "fmt_.contains(cnt_)", "replaceNextArg",
         [] { VunStringRep(VunString("%2")).arg("a"); }},
        {"Failed", "cnt_[1] <= '9'", "replaceNextArg",
         [] {
             // In ASCII ':' follows '9', so after nine values the counter stands at "%:". Having
             // that text in the template lets the search for the placeholder succeed, which leaves
             // the digit limit as the check that fails.
             VunStringRep rep{VunString("%1%2%3%4%5%6%7%8%9%:")};
             for (int i = 0; i < 10; ++i) rep.arg("x");
         }},
        {"Failed", "n>=0", "byteSize", [] { VunStringRep(VunString("%1")).byteSize(-1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.condition);
        // EXPECT_EXIT also checks the exit status, and the statement runs in a child process, so
        // the remaining rows still get their turn. The line number in the message is matched as
        // digits to survive edits of the source.
        EXPECT_EXIT(
            row.run(), testing::ExitedWithCode(kFailedCheckStatus),
            regexEscaped(std::string(row.label) + ": \"" + row.condition + "\"(vunstringrep.cpp:") +
                "[0-9]+" + regexEscaped(std::string(" in ") + row.function + ")"));
    }
}

}  // namespace
