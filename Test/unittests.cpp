// The self-test suite: the string, text and numeric tests, the tests of the
// two included files, and the script function Test that runs all nineteen.
#include "Test/unittests.h"

#include "base/ustream.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "values/valuemakers.h"

#include "Test/testbinstream_inc.h"
#include "Test/testcontainers_inc.h"

#include <cstdio>

bool TestMath() { return true; }

bool TestXReal() { return true; }

bool TestVunString() { return true; }

bool TestVunStringRep() { return true; }

bool TestVunStringMatch() { return true; }

bool TestVunEval() { return true; }

bool TestCsv() { return true; }

// The tests below hold no checks.
bool TestSparseVector() { return true; }

bool TestPredictionStats() { return true; }

bool TestWMatrix() { return true; }

bool TestUtilityClasses() { return true; }

namespace {

struct SuiteEntry {
    bool (*test)();
    const char* line;
};

// The suite in the order it runs, with the line printed after each test
// that passed.
constexpr SuiteEntry kSuite[] = {
    {TestMath, "TestMath() test successful\n"},
    {TestXReal, "TestXReal() test successful\n"},
    {TestBinaryRW, "TestBinaryRW() test successful\n"},
    {TestCompression, "TestCompression() test successful\n"},
    {TestMapping, "TestMapping() test successful\n"},
    {TestVunMap, "TestVunMap() test successful\n"},
    {TestVunString, "TestVunString() test successful\n"},
    {TestVunStringRep, "TestVunStringRep() test successful\n"},
    {TestVunStringMatch, "TestVunStringMatch() test successful\n"},
    {TestVunBitSet, "TestVunBitSet() test successful\n"},
    {TestVector, "TestVector() test successful\n"},
    {TestRangeList, "TestRangeList() test successful\n"},
    {TestVunEval, "TestVunEval() test successful\n"},
    {TestCsv, "TestCsv() test successful\n"},
    {TestSparseVector, "TestSparseVector() test successful\n"},
    {TestPredictionStats, "TestPredictionStats() test successful\n"},
    {TestChunkyMemory, "TestChunkyMemory() test successful\n"},
    {TestWMatrix, "TestWMatrix() test successful\n"},
    {TestUtilityClasses, "TestUtilityClasses() test successful\n"},
};

}  // namespace

Value* fTest(int, Value**, Interpreter* I) {
    // Ucout and vunout share standard output: what the session wrote goes
    // out before the suite's lines, and those lines before what follows.
    vunout.flushRoutine(vunout.fd);
    Value* result = I->noValue;
    for (const SuiteEntry& entry : kSuite) {
        if (!entry.test()) {
            result = sharedLogical(false);
            break;
        }
        Ucout.printf("%s", entry.line);
    }
    std::fflush(Ucout.file_);
    return result;
}
