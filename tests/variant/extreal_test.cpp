// Tests of reading extended reals.
#include "variant/extreal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Matching is case-sensitive: INF is an infinity whose value carries just the sign, 1 or -1, while
// Inf reads as ND with value 0. Blanks before the sign or after it are skipped, and <= gives the
// same kind as <.
TEST(ExtReal, UnboundedForm) {
    const struct {
        const char* text;
        double value;
        E_DBSPEC kind;
    } rows[] = {{"  <=3.5", 3.5, DBSPEC_LESS}, {">4", 4, DBSPEC_GREATER}, {"-INF", -1, DBSPEC_M_INFTY},
                {"+INF", 1, DBSPEC_P_INFTY},   {"INF", 1, DBSPEC_P_INFTY},  {"Inf", 0, DBSPEC_ND},
                {"-5", -5, DBSPEC_NUMBER},     {"", 0, DBSPEC_ND},          {"ND", 0, DBSPEC_ND},
                {"< 5", 5, DBSPEC_LESS},       {"abc", 0, DBSPEC_ND}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        E_DBSPEC kind = DBSPEC_NUMBER;
        EXPECT_EQ(atodspec(r.text, &kind, false), r.value);
        EXPECT_EQ(kind, r.kind);
    }
}

TEST(ExtReal, BoundedForm) {
    const struct {
        const char* text;
        int n;
        // With exact set, text left over within n is an error: "12 x" with n = 3 still yields 12
        // but clears ok, while n = 2 ends at the number and passes.
        bool exact;
        double value;
        E_DBSPEC kind;
        bool ok;
    } rows[] = {{">abc", 4, false, 0, DBSPEC_ND, false}, {"ND", 2, false, 0, DBSPEC_ND, true},
                {"NDX", 3, false, 0, DBSPEC_ND, true},   {"NDX", 3, true, 0, DBSPEC_ND, false},
                {"12 x", 3, true, 12, DBSPEC_NUMBER, false}, {"12 x", 2, true, 12, DBSPEC_NUMBER, true},
                {"", 0, false, 0, DBSPEC_ND, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        E_DBSPEC kind = DBSPEC_NUMBER;
        // Starts as the opposite of the expected result, so a call that leaves ok unwritten fails
        // the row.
        bool ok = !r.ok;
        EXPECT_EQ(atodspec(r.n, r.text, &kind, &ok, r.exact), r.value);
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(ok, r.ok);
    }
    bool ok = true;
    // A negative length is refused even with null text, and the kind pointer may be null.
    EXPECT_EQ(atodspec(-1, nullptr, nullptr, &ok, false), 0.0);
    EXPECT_FALSE(ok);
}

}  // namespace
