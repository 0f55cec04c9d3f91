// The numeric helpers of the built-in library.
#include "builtins/vunmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "containers/quantile.h"
#include "failed_check_pattern.h"

namespace {

// The result is the floor of the base-2 logarithm, so it steps up exactly at a power of two: 255
// gives 7 and 256 gives 8. Zero has no logarithm and answers 0, the same as 1.
TEST(ILog2, LooksUpTheHighestByte) {
    const struct {
        long a;
        int log2;
    } cases[] = {{0, 0},         {1, 0},          {255, 7},
                 {256, 8},       {1L << 40, 40},  {(1L << 40) - 1, 39},
                 {LONG_MAX, 62}, {0x7FFFFFFF, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(iLog2(c.a), c.log2);
    }
    // A negative argument ends the process; the death test runs the call in a child, so the
    // remaining tests go on.
    EXPECT_DEATH(iLog2(-1L), failedCheck("a>=0", "iLog2"));
}

TEST(NiceRoundedDecimalStep, OneTwoOrFiveTimesAPowerOfTen) {
    const struct {
        double x, step;
    } cases[] = {{0.03, 0.02}, {7, 5}, {8, 10}, {1, 1}, {5e-11, 0}, {130, 100}, {0.4, 0.5}};
    // The step may lie on either side of x: 7 goes down to 5, 8 up to 10. A tiny x such as 5e-11
    // gives 0 instead of a step.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(niceRoundedDecimalStep(c.x), c.step, 1e-15);
    }
}

// What the hooks of a session give the inverse of erfc: the plain output
// written, and whether shell.bug is on.
struct TraceSession {
    std::string out;
    bool bugOn = false;
};
// The hooks are plain functions with no context argument, so they reach the running test's session
// through this pointer. It must be set before traceWrite is called, which does not check it.
TraceSession* traceSession = nullptr;

void traceWrite(const char* bytes, size_t length) { traceSession->out.append(bytes, length); }
void traceFlush() {}
bool traceSwitch(ShellSwitch which) { return which == ShellSwitch::Bug && traceSession->bugOn; }

class InverseErfc : public testing::Test {
protected:
    void SetUp() override {
        traceSession = &session_;
        vunHooks().outWrite = traceWrite;
        vunHooks().outFlush = traceFlush;
        vunHooks().switchOn = traceSwitch;
    }
    void TearDown() override { traceSession = nullptr; }

    HooksGuard guard_;
    TraceSession session_;
};

TEST_F(InverseErfc, EndsAndRoundTrips) {
    // erfc(0) is 1, hence 0 here. The arguments 0 and 2 are reached only at plus and minus
    // infinity, for which the finite values 1000 and -1000 are returned.
    EXPECT_EQ(ivErfc(1.0), 0.0);
    EXPECT_EQ(ivErfc(0.0), 1000.0);
    EXPECT_EQ(ivErfc(2.0), -1000.0);
    for (double x : {0.3, 1e-10, 0.9, 1.2, 1.7, 1.999}) {
        SCOPED_TRACE(x);
        // The ratio makes the tolerance relative; an absolute 1e-6 would accept nearly anything
        // for x = 1e-10.
        EXPECT_NEAR(std::erfc(ivErfc(x)) / x, 1.0, 1e-6);
    }
    EXPECT_EQ(session_.out, "");
}

TEST_F(InverseErfc, TracesEachRoundOnlyWhileBugIsOn) {
    session_.bugOn = true;
    const double y = ivErfc(0.3);
    ASSERT_EQ(session_.out.rfind(" inverseErfc> niter=0 : ", 0), 0u) << session_.out;
    // The last line shows the value given back.
    char last[64];
    // The trailing space keeps the text from matching just the front of a longer number.
    std::snprintf(last, sizeof last, "%.12g ", y);
    EXPECT_NE(session_.out.find(last), std::string::npos) << session_.out;
    session_.out.clear();
    session_.bugOn = false;
    ivErfc(0.3);
    EXPECT_EQ(session_.out, "");
}

// Collects script errors of the routines under test.
std::string* errorSink = nullptr;
// Appends to the string errorSink points to, so a test must set that before any error is raised.
// Messages beyond 255 characters are cut.
int sinkErrors(const void*, const char* format, va_list args) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, format, args);
    *errorSink += buf;
    return 0;
}

TEST(InternalCoordinates, TorsionSignAndSingularities) {
    HooksGuard guard;
    std::string errors;
    errorSink = &errors;
    vunHooks().errorWriter = sinkErrors;
    // The middle bond p2-p3 runs along x and p4 lies 2 above p3 in y, so the distance is 2 and the
    // angle at p3 is a right one. Only the first point varies: on p4's side the torsion is 0,
    // opposite it is pi.
    const double p2[3] = {0, 0, 0}, p3[3] = {1, 0, 0};
    const double sameSide[3] = {0, 1, 0}, p4[3] = {1, 2, 0}, opposite[3] = {0, -1, 0};
    double d = 0, a = 0, t = 0;
    ASSERT_TRUE(vun_xyztoad(sameSide, p2, p3, p4, d, a, t));
    EXPECT_DOUBLE_EQ(d, 2.0);
    EXPECT_NEAR(a, std::acos(0.0), 1e-15);
    EXPECT_EQ(t, 0.0);
    ASSERT_TRUE(vun_xyztoad(opposite, p2, p3, p4, d, a, t));
    EXPECT_DOUBLE_EQ(t, 3.141592653589793);
    const double above[3] = {0, 0, 1};
    ASSERT_TRUE(vun_xyztoad(above, p2, p3, p4, d, a, t));
    // Only the magnitude is compared, so either sign of the quarter turn passes.
    EXPECT_NEAR(std::fabs(t), std::acos(0.0), 1e-15);
    EXPECT_EQ(errors, "");

    EXPECT_FALSE(vun_xyztoad(sameSide, p2, p3, p3, d, a, t));
    EXPECT_EQ(errors, "zero bond length in vun_xyztoad\n");
    errors.clear();
    // With p4 on the line through p2 and p3 the torsion is undefined and the call fails, yet
    // distance and angle are already stored.
    const double onLine[3] = {2, 0, 0};
    EXPECT_FALSE(vun_xyztoad(sameSide, p2, p3, onLine, d, a, t));
    EXPECT_EQ(errors, "singularity in vun_xyztoad\n");
    EXPECT_DOUBLE_EQ(d, 1.0);
    EXPECT_DOUBLE_EQ(a, 3.141592653589793);
    errorSink = nullptr;
}

TEST(QuantileOfReals, SmallestOfAReversedArrayAtTheLowEnd) {
    std::vector<double> values = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    ArrayAccessHelper<double> access(values.data());
    QuantileGeneral(access, 0, 8, 0);
    EXPECT_EQ(values[0], 1.0);
    // Works on the array as the first call left it; afterwards index 4 holds the fifth smallest of
    // the nine values.
    QuantileGeneral(access, 0, 8, 4);
    EXPECT_EQ(values[4], 5.0);
}

TEST(GaussDistr, StandardMomentsOverManyDraws) {
    const int n = 20000;
    double sum = 0, squares = 0;
    for (int k = 0; k < n; ++k) {
        const double x = gaussDistr();
        sum += x;
        squares += x * x;
    }
    // The mean of 20000 draws has a standard error near 0.007 and the mean square one of 0.01, so
    // 0.05 leaves at least five of them.
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_NEAR(squares / n, 1.0, 0.05);
}

TEST(ArrMean, WeightedMean) {
    const std::vector<double> x = {1, 2, 4}, w = {1, 1, 2};
    // (1*1 + 2*1 + 4*2) / (1 + 1 + 2) = 11/4.
    EXPECT_DOUBLE_EQ(arrMean(x, w), 11.0 / 4);
    EXPECT_TRUE(std::isnan(arrMean({}, {})));
    const std::vector<double> shorter = {1};
    EXPECT_DEATH(arrMean(x, shorter), failedCheck("x.size() == w.size()", "arrMean"));
}

}  // namespace

namespace {

TEST(IPower, RaisesIntAndDoubleBasesExactly) {
    struct Case {
        int base, n;
        long expected;
    };
    // An exponent of 0 gives 1 even for base 0, and a negative exponent also gives 1, not a
    // reciprocal.
    const Case cases[] = {
        {10, 0, 1},       {10, 1, 10},         {10, 2, 100},      {10, 3, 1000},
        {10, 6, 1000000}, {10, 9, 1000000000}, {2, 30, 1L << 30}, {-3, 3, -27},
        {-3, 4, 81},      {0, 0, 1},           {0, 5, 0},         {7, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + " ^ " + std::to_string(c.n));
        EXPECT_EQ(iPower(c.base, c.n), c.expected);
        EXPECT_EQ(iPower(double(c.base), c.n), double(c.expected));
    }
    // Beyond the range of an int, the double form stays exact up to 10^22.
    EXPECT_EQ(iPower(10., 22), 1e22);
    EXPECT_EQ(iPower(0.5, 3), 0.125);
}

TEST(IFloorLog2, IsThePositionOfTheHighestSetBit) {
    struct Case {
        unsigned long n;
        int expected;
    };
    // Zero has no set bit and shares the answer 0 with 1; the last row needs a 64-bit unsigned
    // long.
    const Case cases[] = {
        {0, 0},          {1, 0},     {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {(1UL << 40) - 1, 39},
        {1UL << 40, 40}, {~0UL, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n));
        EXPECT_EQ(iFloorLog2(c.n), c.expected);
    }
}

}  // namespace
