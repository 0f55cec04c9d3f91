// Tests of extended reals: their texts, ordering, equality and formats.
#include "base/extreal.h"

#include "base/vunstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "failed_check_pattern.h"

namespace {

TEST(ExtReal, UnboundedForm) {
    const struct {
        const char* text;
        double value;
        E_DBSPEC kind;
    } rows[] = {
        {"  <=3.5", 3.5, DBSPEC_LESS}, {">4", 4, DBSPEC_GREATER},  {"-INF", -1, DBSPEC_M_INFTY},
        {"+INF", 1, DBSPEC_P_INFTY},   {"INF", 1, DBSPEC_P_INFTY}, {"Inf", 0, DBSPEC_ND},
        {"-5", -5, DBSPEC_NUMBER},     {"", 0, DBSPEC_ND},         {"ND", 0, DBSPEC_ND},
        {"< 5", 5, DBSPEC_LESS},       {"abc", 0, DBSPEC_ND}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        E_DBSPEC kind = DBSPEC_NUMBER;
        EXPECT_EQ(atodspec(r.text, &kind, false), r.value);
        EXPECT_EQ(kind, r.kind);
    }
}

// The count limits what is read, and the exact flag decides whether leftovers within it are an
// error. For "12 x", a count of 3 covers "12 " and the trailing space fails the exact form, though
// 12 is still returned; a count of 2 covers just "12" and succeeds.
TEST(ExtReal, BoundedForm) {
    const struct {
        const char* text;
        int n;
        bool exact;
        double value;
        E_DBSPEC kind;
        bool ok;
    } rows[] = {
        {">abc", 4, false, 0, DBSPEC_ND, false},     {"ND", 2, false, 0, DBSPEC_ND, true},
        {"NDX", 3, false, 0, DBSPEC_ND, true},       {"NDX", 3, true, 0, DBSPEC_ND, false},
        {"12 x", 3, true, 12, DBSPEC_NUMBER, false}, {"12 x", 2, true, 12, DBSPEC_NUMBER, true},
        {"", 0, false, 0, DBSPEC_ND, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        E_DBSPEC kind = DBSPEC_NUMBER;
        // Starting from the opposite of the expected flag makes the row fail if the call leaves it
        // unwritten.
        bool ok = !r.ok;
        EXPECT_EQ(atodspec(r.n, r.text, &kind, &ok, r.exact), r.value);
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(ok, r.ok);
    }
    bool ok = true;
    // A negative count is refused with 0 and a false flag, even with null pointers for the text
    // and the kind.
    EXPECT_EQ(atodspec(-1, nullptr, nullptr, &ok, false), 0.0);
    EXPECT_FALSE(ok);
}

// The bound's sign comes before the minus, as in ">-5.", and ND and the infinities ignore both the
// number and the format. An empty format gives the default form, like a null one.
TEST(ExtReal, TextForm) {
    const struct {
        double x;
        E_DBSPEC kind;
        const char* format;
        const char* text;
    } rows[] = {
        {0.0, DBSPEC_P_INFTY, nullptr, "+INF"}, {0.0, DBSPEC_ND, nullptr, "ND"},
        {5.0, DBSPEC_NUMBER, nullptr, "5."},    {-5.0, DBSPEC_GREATER, nullptr, ">-5."},
        {-5.0, DBSPEC_LESS, nullptr, "<-5."},   {7.0, DBSPEC_M_INFTY, nullptr, "-INF"},
        {3.0, DBSPEC_ND, "%.2f", "ND"},         {1.5, DBSPEC_LESS, "%.2f", "<1.50"},
        {1e8, DBSPEC_NUMBER, nullptr, "1e+8"},  {2.25, DBSPEC_GREATER, "", ">2.25"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_STREQ(dspectoa(r.x, r.kind, r.format).cs(), r.text);
    }
}

// Results 1, -1 and 0 mean greater, less and equal; -2 means the order can't be decided, and 3 or
// -3 marks ND on one side. For example, 2 against <3 gives -2, since the bound may lie on either
// side of 2, but 3 against <3 gives 1. The tolerance, about 1.19e-7, makes 1 and 1 + 1e-8 equal
// but not 1 and 1 + 2.5e-7. Swapping the operands flips the sign, except for -2.
TEST(ExtReal, Ordering) {
    const E_DBSPEC N = DBSPEC_NUMBER, ND = DBSPEC_ND, L = DBSPEC_LESS, G = DBSPEC_GREATER,
                   M = DBSPEC_M_INFTY, P = DBSPEC_P_INFTY;
    const struct {
        E_DBSPEC kindA, kindB;
        double a, b;
        int order;
    } rows[] = {
        // Two numbers, with the tolerance 2^-23.
        {N, N, 1.0, 1.0 + 1e-8, 0},
        {N, N, 2.0, 1.0, 1},
        {N, N, 1.0, 2.0, -1},
        {N, N, 1.0, 1.0 + 2.5e-7, -1},
        // A number against a bound: the bounds compare exactly.
        {N, L, 2.0, 3.0, -2},
        {N, L, 3.0, 3.0, 1},
        {N, L, 4.0, 3.0, 1},
        {N, G, 3.0, 3.0, -1},
        {N, G, 4.0, 3.0, -2},
        {L, N, 3.0, 3.0, -1},
        {L, N, 3.0 + 1e-8, 3.0, -2},
        {G, N, 3.0, 3.0, 1},
        {G, N, 2.0, 3.0, -2},
        // Two bounds.
        {L, L, 1.0, 1.0, -2},
        {G, G, 1.0, 1.0, -2},
        {L, G, 1.0, 2.0, -1},
        {L, G, 3.0, 2.0, -2},
        {G, L, 3.0, 2.0, 1},
        {G, L, 1.0, 2.0, -2},
        // The infinities, whatever the doubles say.
        {N, M, -1e300, 0.0, 1},
        {L, M, 0.0, 0.0, 1},
        {G, P, 1e300, 0.0, -1},
        {P, P, 0.0, 5.0, 0},
        {M, M, 3.0, 0.0, 0},
        {M, P, 0.0, 0.0, -1},
        {P, M, 0.0, 0.0, 1},
        {M, N, 0.0, -1e300, -1},
        {P, G, 0.0, 1e300, 1},
        {M, L, 0.0, 0.0, -1},
        // ND orders after every other kind.
        {ND, ND, 1.0, 2.0, 0},
        {ND, N, 0.0, 0.0, 3},
        {ND, M, 0.0, 0.0, 3},
        {ND, P, 0.0, 0.0, 3},
        {N, ND, 0.0, 0.0, -3},
        {P, ND, 0.0, 0.0, -3},
        {M, ND, 0.0, 0.0, -3},
        {L, ND, 0.0, 0.0, -3},
    };
    for (const auto& r : rows) {
        // to_string prints six decimals, so 1.0 and 1.0 + 1e-8 look the same in the trace.
        SCOPED_TRACE(std::to_string(r.kindA) + " " + std::to_string(r.kindB) + " " +
                     std::to_string(r.a) + " " + std::to_string(r.b));
        EXPECT_EQ(dspecCmp(r.kindA, r.kindB, r.a, r.b), r.order);
    }
}

// Different kinds are never equal here, even with the same number. Two bounds of the same kind are
// compared with a tolerance, unlike in dspecCmp, which calls <1 against <1 undecidable.
TEST(ExtReal, Equality) {
    const struct {
        E_DBSPEC kindA, kindB;
        double a, b;
        bool equal;
    } rows[] = {
        {DBSPEC_ND, DBSPEC_ND, 1.0, 2.0, true},
        {DBSPEC_LESS, DBSPEC_NUMBER, 1.0, 1.0, false},
        {DBSPEC_NUMBER, DBSPEC_NUMBER, 1.0, 1.0 + 1e-8, true},
        {DBSPEC_NUMBER, DBSPEC_NUMBER, 1.0, 1.001, false},
        {DBSPEC_LESS, DBSPEC_LESS, 1.0, 1.0 + 1e-8, true},
        {DBSPEC_GREATER, DBSPEC_GREATER, 1.0, 2.0, false},
        {DBSPEC_P_INFTY, DBSPEC_P_INFTY, 0.0, 5.0, true},
        {DBSPEC_M_INFTY, DBSPEC_P_INFTY, 0.0, 0.0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.kindA) + " " + std::to_string(r.kindB));
        EXPECT_EQ(dspecEqual(r.kindA, r.kindB, r.a, r.b), r.equal);
    }
}

// A bound puts its sign before every conversion and keeps width and precision, so the caller still
// passes the numbers. ND and the infinities replace the whole conversion, and noNumber then
// reports that no number is to be formatted. That flag follows the kind, not the text: it is true
// even for "no conversion".
TEST(ExtReal, FormatRewriting) {
    const struct {
        E_DBSPEC kind;
        const char* format;
        bool html;
        const char* result;
        bool noNumber;
    } rows[] = {
        {DBSPEC_NUMBER, "x=%6.2f mm", false, "x=%6.2f mm", false},
        {DBSPEC_LESS, "x=%6.2f mm", false, "x=<%6.2f mm", false},
        {DBSPEC_LESS, "x=%6.2f mm", true, "x=&lt;%6.2f mm", false},
        {DBSPEC_GREATER, "x=%6.2f mm", true, "x=&gt;%6.2f mm", false},
        {DBSPEC_GREATER, "x=%6.2f mm", false, "x=>%6.2f mm", false},
        {DBSPEC_ND, "x=%6.2f mm", false, "x=ND mm", true},
        {DBSPEC_M_INFTY, "%g", false, "-INF", true},
        {DBSPEC_P_INFTY, "v %.3E", true, "v +INF", true},
        {DBSPEC_LESS, "%g to %-8.1e", false, "<%g to <%-8.1e", false},
        {DBSPEC_ND, "no conversion", false, "no conversion", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        bool noNumber = !r.noNumber;
        EXPECT_STREQ(dspecProcessFormat(r.kind, r.format, &noNumber, r.html).cs(), r.result);
        EXPECT_EQ(noNumber, r.noNumber);
    }
    // The flag is optional.
    EXPECT_STREQ(dspecProcessFormat(DBSPEC_ND, "%f", nullptr, false).cs(), "ND");
}

TEST(ExtRealDeathTest, KindOutsideTheTableIsAFailedCheck) {
    // The cast is needed because an integer does not convert to an enum implicitly. The bad kind
    // is tried as the first operand of dspecEqual and as the second of dspecCmp.
    const auto bad = static_cast<E_DBSPEC>(6);
    EXPECT_DEATH(dspectoa(1.0, bad), failedCheck("0", "dspectoa"));
    EXPECT_DEATH(dspecEqual(bad, DBSPEC_NUMBER, 1.0, 1.0), failedCheck("0", "dspecEqual"));
    EXPECT_DEATH(dspecCmp(DBSPEC_NUMBER, bad, 1.0, 1.0), failedCheck("0", "dspecCmp"));
    EXPECT_DEATH(dspecProcessFormat(bad, "%f", nullptr, false),
                 failedCheck("0", "dspecProcessFormat"));
}

}  // namespace
