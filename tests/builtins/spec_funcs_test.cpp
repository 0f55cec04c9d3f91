// The gamma and beta special functions: known values, the agreement of the
// series and the continued fraction where the incomplete gamma function
// switches between them, the ends of the incomplete beta function, and the
// warnings of iterations that do not converge.
#include "builtins/spec_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/hooks.h"

namespace {

constexpr double kSqrtPi = 1.7724538509055160;

TEST(SFGamma, KnownValues) {
    const struct {
        double x, gamma;
    } cases[] = {{5, 24}, {1, 1}, {0.5, kSqrtPi}, {10, 362880}, {3.5, 3.3233509704478426}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(SFGamma::gamma(c.x) / c.gamma, 1.0, 1e-10);
        EXPECT_NEAR(SFGamma::gammaLn(c.x), std::log(c.gamma), 1e-10);
    }
    EXPECT_TRUE(std::isinf(SFGamma::gamma(200)));
}

TEST(SFGamma, IncompleteMatchesClosedFormsOnBothSidesOfTheSwitch) {
    for (double x : {0.0, 0.5, 1.9, 2.0, 2.1, 7.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(SFGamma(1).incomplete(x), 1 - std::exp(-x), 3e-7);
        EXPECT_NEAR(SFGamma(1).complementIncomplete(x), std::exp(-x), 3e-7);
        EXPECT_NEAR(SFGamma(0.5).incomplete(x), std::erf(std::sqrt(x)), 3e-7);
    }
    // Just below a + 1 the series, at a + 1 the continued fraction.
    const SFGamma g(3);
    EXPECT_NEAR(g.computeSer(3, 3.999999), 1 - g.computeComplementCF(3, 3.999999), 3e-7);
    EXPECT_NEAR(g.incomplete(3.9999999), g.incomplete(4.0), 1e-6);
}

TEST(SFBeta, ValuesAndRangeEnds) {
    EXPECT_NEAR(std::exp(SFBeta(2, 3).lnBeta), 1.0 / 12, 1e-10);
    EXPECT_NEAR(SFBeta(2, 3).lnBeta, std::log(1.0 / 12), 1e-10);
    const SFBeta b(2, 3);
    EXPECT_EQ(b.incomplete(0), 0.0);
    EXPECT_EQ(b.incomplete(1), 1.0);
    EXPECT_EQ(b.incomplete(1.5), 1.5);
    EXPECT_EQ(b.incomplete(-0.5), -0.5);
    for (double x : {0.1, 0.4, 0.5, 0.9}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(SFBeta(1, 1).incomplete(x), x, 1e-7);
        // I_x(2, 3) = 6x^2 - 8x^3 + 3x^4
        EXPECT_NEAR(b.incomplete(x), 6 * x * x - 8 * x * x * x + 3 * x * x * x * x, 1e-7);
    }
    // Symmetric around t = 0; one degree of freedom is the Cauchy law.
    EXPECT_NEAR(SFBeta::studentProbability(0, 5), 0.5, 1e-7);
    EXPECT_NEAR(SFBeta::studentProbability(1, 1), 0.75, 1e-7);
    EXPECT_NEAR(SFBeta::studentProbability(-1, 1), 0.25, 1e-7);
}

std::string* messages = nullptr;
int collect(const void*, const char* format, va_list args) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, format, args);
    *messages += buf;
    *messages += '\n';
    return 0;
}

TEST(SpecialFunctionMessages, WarnAndGoOnWithTheValueReached) {
    HooksGuard guard;
    std::string got;
    messages = &got;
    vunHooks().errorWriter = collect;
    const double p = SFGamma(1e6).incomplete(1e6 - 10);
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_EQ(got, "incomplete gamma (Ser): not enough iterations for such great \"a\" value\n");
    got.clear();
    EXPECT_EQ(SFGamma(1).computeSer(1, -1), 0.0);
    EXPECT_EQ(got, "SFamma::computeSer : x<0.0\n");
    got.clear();
    EXPECT_EQ(SFGamma(1).incomplete(-1), 0.0);
    EXPECT_EQ(SFGamma(0).incomplete(1), 0.0);
    EXPECT_EQ(got, "incomplete gamma: invalid arguments\nincomplete gamma: invalid arguments\n");
    got.clear();
    EXPECT_TRUE(std::isfinite(SFBeta(1e7, 1e7).incomplete(0.5)));
    EXPECT_EQ(got, "incomplete beta: not enough iterations for such great \"a\", \"b\" values\n");
    messages = nullptr;
}

}  // namespace
