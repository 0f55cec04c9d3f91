// The type order, class ids for script classes and class-table reads.
#include "values/classtable.h"

#include <gtest/gtest.h>

#include "value_test_support.h"

namespace {

// Checks the ordering weights of type codes, the choice of ids for new classes, and lookups of
// class names, formats and entries by code. The id and lookup tests fill a FakeClassTable first,
// then pass either its table or a null pointer, which falls back to the shell's table. Error text
// is compared exactly, so wording, leading space and newline all matter.
TEST(TypeOrder, WeightsOfTheListedAndUnlistedCodes) {
    struct Row {
        int code;
        int weight;
    } rows[] = {
        {0, 0},
        {'0', 1},
        {'i', 2},
        {'r', 3},
        {'l', 4},
        {'s', 5},
        {'I', 6},
        {'R', 7},
        {'L', 8},
        {'S', 9},
        {'c', 10},
        {'Y', 11},
        {'T', 12},
        {'d', 13},
        {'M', 14},
        {'p', 15},
        {'y', 16},
        {'.', 17},
        {'f', 18},
        {'#', 19},
        {'z', 20},
        {'o', 21},
        {'u', 22},
        {'%', 23},
        {'&', 23},
        {'w', 24},
        {'G', 25},
        {':', 26},
        {'x', 27},
        {'X', 28},
        {'B', 29},
        {'b', 30},
        {'D', 31},
        {'Q', 32},
        {'F', 33},
        {'k', 34},
        {400, 35},
        {'h', 36},
        {'>', 37},
        {'H', 38},
        {';', 40},
        {',', 41},
        {'E', 2147483647},
        {'N', 2147483647},
        {'P', 2147483647},
        {'U', 2147483647},
        {'e', 2147483647},
        {'j', 2147483647},
        {'n', 2147483647},
        {899, 2147483647},
        {900, 2147483647},
        {401, 2147483647},
        {-1, 2147483647},
    };
    // Codes without a weight of their own get 2147483647 and so sort last; '%' and '&' tie at 23,
    // and no row has 39.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(getVTypeWeight(static_cast<VType>(row.code)), row.weight);
    }
}

TEST(ClassIds, NewIdsComeFromTheTopDown) {
    FakeClassTable classes;
    EXPECT_EQ(genvtype(0, classes.table()), 899);
    classes.add(899, "a");
    EXPECT_EQ(genvtype(0, classes.table()), 898);
    classes.fill();
    // With only slot 0 free, the search must run from 899 down to the bottom; 0 is a valid id
    // here, while failure is -1.
    classes.clear(0);
    EXPECT_EQ(genvtype(0, classes.table()), 0);
}

TEST(ClassIds, AFullTableRefusesWithTheMessage) {
    FakeClassTable classes;
    classes.fill();
    MessageSink sink;
    EXPECT_EQ(genvtype(0, classes.table()), -1);
    EXPECT_EQ(sink.out, " Error> max number of classes exeeded\n");
}

TEST(ClassIds, ATakenLetterIsReportedAndStillReturned) {
    FakeClassTable classes;
    classes.addBuiltins();
    MessageSink sink;
    // 105 is the ASCII code of 'i': a clash is reported, but the requested code still comes back,
    // not -1.
    EXPECT_EQ(genvtype('i', classes.table()), 105);
    EXPECT_EQ(sink.out, " Error> letter 'i' is already used\n");
    // Emptied so the next check sees only what the call for the free letter 'Q' prints.
    sink.out.clear();
    EXPECT_EQ(genvtype('Q', classes.table()), 'Q');
    EXPECT_EQ(sink.out, "");
}

TEST(ClassIds, NoTableMeansTheShellTable) {
    FakeClassTable classes;
    classes.add(899, "a");
    EXPECT_EQ(genvtype(0, nullptr), 898);
}

TEST(ClassTable, NamesAndFormatsByCode) {
    FakeClassTable classes;
    classes.add(VTReal, "real", "%g");
    EXPECT_EQ(classNameAt(nullptr, VTReal), "real");
    EXPECT_EQ(classFormatAt(nullptr, VTReal), "%g");
    // 0 and 'i' are in range but were not added; -1 and 900 lie just outside 0 to 899.
    for (int code : {0, int('i'), -1, 900}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(classNameAt(nullptr, code), "");
        EXPECT_EQ(classAt(nullptr, code), nullptr);
    }
}

TEST(ClassTable, WithoutAShellNoClassIsKnown) {
    HooksGuard guard;
    // With this hook null, a null table argument has no fallback, and the name reads as empty.
    vunHooks().classTable = nullptr;
    EXPECT_EQ(classNameAt(nullptr, VTReal), "");
}

}  // namespace
