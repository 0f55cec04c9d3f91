// The small routines of the call frame (Atoi, the norm words, the key
// comparison, the error writers), the letters that refuse reals beyond
// their range, and the path description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "arrays/arraysort.h"
#include "arrays/iarrayvalues.h"
#include "base/hooks.h"
#include "builtins/builtins.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/value_test_support.h"

namespace {

// Calls the helper routines directly with small tables of inputs and expected results, without
// running a script. Values passed as raw pointers are kept alive by an explicit addRef and given
// up with release, while the others sit in a ValueRef. Where a routine reports through the error
// hooks, a MessageSink in the test collects the text for comparison.
TEST(Atoi, ReadsDigitsOfTheBase) {
    struct Case {
        const char* text;
        int base;
        int want;
        bool error;
    };
    // "-1F" gives -(16 + 15) = -31, while lower-case "1f" is refused. Base 17 is refused although
    // 7 would be a valid digit. "FFFFFFFF" wraps to -1, and a refused text yields 0.
    const Case cases[] = {
        {"-1F", 16, -31, false},      {"1f", 16, 0, true},
        {"7", 17, 0, true},           {"1-2", 10, 0, true},
        {"+101", 2, 5, false},        {"", 10, 0, true},
        {"19", 8, 0, true},           {"FFFFFFFF", 16, -1, false},
        {"4294967296", 10, 0, false},  // the sum wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        // Starts as the opposite of the expected flag, so the check passes only if Atoi sets it on
        // success as well as on failure.
        bool error = !c.error;
        EXPECT_EQ(Atoi(c.text, c.base, error), c.want);
        EXPECT_EQ(error, c.error);
    }
}

TEST(NormTypeByWord, FourWordsAndTheRest) {
    // The results do not follow the order of the words: 493 gives 1 but 491 gives 3, so the
    // mapping is not a plain subtraction. Other words give 0.
    EXPECT_EQ(normTypeByWord(493), 1);
    EXPECT_EQ(normTypeByWord(494), 2);
    EXPECT_EQ(normTypeByWord(491), 3);
    EXPECT_EQ(normTypeByWord(492), 4);
    EXPECT_EQ(normTypeByWord(412), 0);
}

TEST(KeysCompare, FirstDifferenceEndsTheTest) {
    const int first[] = {1, 1, 2};
    const int second[] = {5, 6, 6};
    ValueRef a(new IarrayValue(first, 3));
    ValueRef b(new IarrayValue(second, 3));
    KeyAttr keys[3];
    // The keys hold plain pointers, so a and b must outlive the comparisons.
    keys[0].array = static_cast<BaseArrayValue*>(a.get());
    keys[1].array = static_cast<BaseArrayValue*>(b.get());
    // With one key, positions 0 and 1 tie on 1 and 1. Adding the second key separates them by 5
    // and 6. Positions 1 and 2 already differ in the first key, so the tie of 6 and 6 in the
    // second does not matter.
    EXPECT_EQ(keys_compare(keys, 1, 0, 1), 0);
    EXPECT_EQ(keys_compare(keys, 2, 0, 1), 1);
    EXPECT_EQ(keys_compare(keys, 2, 1, 2), 1);
}

TEST(CallFrame, IntegerLettersRefuseRealsBeyondTheirRange) {
    struct Case {
        const char* codes;
        double real;
        bool accepted;
    };
    // For "u", -0.5 is refused although cutting off its fraction would give 0, and 3e9 is refused
    // although it fits 32 unsigned bits. For "e" the range is that of a 64-bit long, about 9.22e18
    // either way, so 1e19 fails and -9.2e18 passes.
    const Case cases[] = {
        {"i", 3.9, true}, {"i", NAN, false},  {"i", 3e9, false}, {"i", -3e9, false},
        {"u", 2.7, true}, {"u", -0.5, false}, {"u", 3e9, false}, {"u", NAN, false},
        {"e", 3e9, true}, {"e", 1e19, false}, {"e", NAN, false}, {"e", -9.2e18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codes) + " " + std::to_string(c.real));
        Value* argument = new RealValue(c.real);
        argument->addRef();
        Value* arguments[] = {argument};
        // The letter decides the width that is written: "e" fills a long, the others an int, so
        // the pointer passed must match. The -7 shows whether a refused call wrote anything.
        long wide = -7;
        int narrow = -7;
        const bool got = c.codes[0] == 'e' ? gefuar(0, arguments, 1, nullptr, c.codes, &wide)
                                           : gefuar(0, arguments, 1, nullptr, c.codes, &narrow);
        EXPECT_EQ(got, c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(wide == -7 && narrow == -7);
        }
        argument->release();
    }
}

TEST(ErrorWriters, ConvertAndMemoryTexts) {
    MessageSink sink;
    ValueRef v(new RealValue(1.0));
    EXPECT_EQ(wrcnver(v.get()), 0);
    EXPECT_EQ(wrmemer("Sort"), 0);
    EXPECT_NE(sink.errors.find("can not convert '"), std::string::npos);
    EXPECT_NE(sink.errors.find("out of memory in 'Sort'"), std::string::npos);
}

TEST(FileDescription, TemporaryFileAndMissingPath) {
    MessageSink sink;
    // A writable array, because mkstemp replaces the X's in place. The file it makes is readable
    // and writable by its owner but not executable, hence "r w -" below, and the 5 is the number
    // of bytes written.
    char path[] = "/tmp/vun_file_describeXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    struct Case {
        std::string path;
        const char* want;
    };
    const Case cases[] = {
        {path, "f r w - 5"},
        {std::string(path) + ".missing", "- - - - 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Value* argument = new StringValue(c.path.c_str());
        argument->addRef();
        Value* arguments[] = {argument};
        ValueRef described(fFile_(1, arguments, nullptr));
        ASSERT_TRUE(described);
        EXPECT_EQ(std::string(described->asString(nullptr, nullptr).cs()), c.want);
        argument->release();
    }
    // Removed only after the loop, since the first case needs the file to exist.
    unlink(path);
    Value* number = new RealValue(1.0);
    number->addRef();
    Value* wrong[] = {number};
    EXPECT_EQ(fFile_(1, wrong, nullptr), nullptr);
    // Compared as a whole, so this also shows that the two descriptions above, the missing path
    // included, wrote no error.
    EXPECT_EQ(sink.errors, "Bad arguments in function 'File()'\n");
    number->release();
}

}  // namespace
