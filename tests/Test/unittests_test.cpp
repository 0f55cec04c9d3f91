// The self-test suite's tests each pass, and pass again on a second run (no
// test depends on state a previous run left); a failed check reports and
// ends the process.
#include "Test/unittests.h"

#include <gtest/gtest.h>

namespace {

struct NamedTest {
    const char* name;
    bool (*test)();
};

constexpr NamedTest kTests[] = {
    {"TestMath", TestMath},
    {"TestXReal", TestXReal},
    {"TestBinaryRW", TestBinaryRW},
    {"TestCompression", TestCompression},
    {"TestMapping", TestMapping},
    {"TestVunMap", TestVunMap},
    {"TestVunString", TestVunString},
    {"TestVunStringRep", TestVunStringRep},
    {"TestVunStringMatch", TestVunStringMatch},
    {"TestVunBitSet", TestVunBitSet},
    {"TestVector", TestVector},
    {"TestRangeList", TestRangeList},
    {"TestVunEval", TestVunEval},
    {"TestCsv", TestCsv},
    {"TestSparseVector", TestSparseVector},
    {"TestPredictionStats", TestPredictionStats},
    {"TestChunkyMemory", TestChunkyMemory},
    {"TestWMatrix", TestWMatrix},
    {"TestUtilityClasses", TestUtilityClasses},
};

TEST(UnitTests, EveryTestPassesTwice) {
    for (const NamedTest& t : kTests) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(t.test());
        EXPECT_TRUE(t.test());
    }
}

// A test whose one check does not hold, named like a test of the suite so
// that the report carries that name.
namespace failing {
bool TestXReal() {
    const bool holds = false;
    UT_CHECK_AT(107, "(ftoa( 100. )==\"100.\")", holds);
    return true;
}
}  // namespace failing

TEST(UnitTestsDeathTest, FailedCheckReportsAndEndsTheProcess) {
    EXPECT_DEATH(
        failing::TestXReal(),
        "Failed: \"\\(ftoa\\( 100\\. \\)==\"100\\.\"\\)\"\\(unittests:107 in TestXReal\\)");
}

}  // namespace
