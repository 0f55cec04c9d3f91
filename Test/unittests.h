// The built-in self-test suite that the script function Test runs: nineteen
// test functions, each a fixed sequence of checks on one family of library
// classes. A check that does not hold reports through the failed-check
// report, naming the suite's source "unittests", the check's line and the
// test, and the test returns false (the report itself ends the process).
#pragma once

#include "base/debug_env.h"

class Interpreter;
class Value;

// The suite's source name in every report of a failed check.
inline constexpr const char* kUnitTestsSource = "unittests";

// Reports a failed check of the suite: `text` is the condition as written,
// `line` its line in the suite, `test` the test's name.
inline void unitCheckFailed(const char* text, int line, const char* test) {
    TraceAssertionFailed(VUN_CHECK_FORMAT, "Failed", text, kUnitTestsSource, line, test);
}

// Checks `cond` in a test function; the report quotes "(cond)" as written.
#define UT_CHECK(cond) UT_CHECK_AT(__LINE__, "(" #cond ")", cond)

// As UT_CHECK with a fixed line number and quoted text, for checks whose
// report must carry given text and line whatever the layout of this source.
#define UT_CHECK_AT(line, text, cond)              \
    do {                                           \
        if (!(cond)) [[unlikely]] {                \
            unitCheckFailed(text, line, __func__); \
            return false;                          \
        }                                          \
    } while (0)

bool TestMath();
bool TestXReal();
bool TestBinaryRW();
bool TestCompression();
bool TestMapping();
bool TestVunMap();
bool TestVunString();
bool TestVunStringRep();
bool TestVunStringMatch();
bool TestVunBitSet();
bool TestVector();
bool TestRangeList();
bool TestVunEval();
bool TestCsv();
bool TestSparseVector();
bool TestPredictionStats();
bool TestChunkyMemory();
bool TestWMatrix();
bool TestUtilityClasses();

// The script function Test: runs the nineteen tests in order and prints
// "NAME() test successful" after each that passed, on `Ucout`. The
// interpreter's `noValue` when all passed, the shared false logical value
// as soon as one returned false. The arguments are not used.
Value* fTest(int n, Value** arguments, Interpreter* I);

// The handler the catalogue names `name`, of those this folder gives
// (`fTest`); null for any other name. The programs hand it to the shell,
// which sits below this folder.
using SelfTestHandler = Value* (*)(int n, Value** arguments, Interpreter* I);
SelfTestHandler selfTestHandler(const char* name);
