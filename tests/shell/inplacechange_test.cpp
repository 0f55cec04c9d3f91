// Changes in place through one name: a built-in method that changes the
// object it is called on, and a built-in that changes its argument, give a
// variable that shares its value with another a private copy first, so the
// other name keeps the old value; a value no other name holds is changed
// where it is, without a copy.
#include <string>
#include <vector>

#include "tests/shell/shellrunfixture.h"

namespace {

class InPlaceChange : public ShellRunFixture {
protected:
    // The value the global variable `name` holds; null when none.
    Value* valueOf(const char* name) {
        VunObjectValue* variable = shell->objects->existObject(name, true);
        return variable != nullptr ? variable->getValue(I) : nullptr;
    }
    std::string textOf(const char* name) {
        Value* v = valueOf(name);
        return v != nullptr ? std::string(v->asString(nullptr, nullptr).cs()) : "<none>";
    }
};

// One change per row: `make` gives `x` a value of its own (not a constant
// of the code, which the code holds too), `change` changes the value held
// by the name written "@" in place.
struct ChangeRow {
    const char* family;
    const char* make;
    const char* change;
};

const std::vector<ChangeRow>& changeRows() {
    static const std::vector<ChangeRow> rows = {
        {"integer sparse vector, SetZero", "x = sparseIVector({0, 5, 0, 7})", "@.SetZero(1)"},
        {"integer sparse vector, AddElement", "x = sparseIVector({1}, {3})", "@.AddElement(5, 2)"},
        {"integer sparse vector, AppendArray", "x = sparseIVector({0, 5, 0, 7})",
         "@.AppendArray({4, 5})"},
        {"real sparse vector, SetZero", "x = sparseRVector({1}, {3.0})", "@.SetZero(0.5)"},
        {"real sparse vector, AddElement", "x = sparseRVector({1}, {3.0})", "@.AddElement(2, 5.0)"},
        {"real sparse vector, AppendArray", "x = sparseRVector({1}, {3.0}, 2)",
         "@.AppendArray({1.5})"},
        {"integer array, Insert method", "x = Count(1, 3)", "@.Insert(9)"},
        {"real array, Insert method", "x = rarray(2, 1.5)", "@.Insert(2.5, 1)"},
        {"string array, Insert method", "x = sarray(2, \"a\")", "@.Insert(\"c\")"},
        {"array of values, Insert method", "x = array({1, 2}, 2)", "@.Insert(7)"},
        {"array, Insert function", "x = Count(1, 2)", "Insert(@, 5)"},
        {"table, Insert function", "x = table({a = {3, 1, 2}})", "Insert(@, {7, 8, 9}, \"c\")"},
    };
    return rows;
}

// `change` with the name `name` in place of its "@".
std::string withName(const char* change, const char* name) {
    std::string text = change;
    text.replace(text.find('@'), 1, name);
    return text;
}

TEST_F(InPlaceChange, TheOtherNameKeepsTheOldValue) {
    for (const ChangeRow& row : changeRows()) {
        SCOPED_TRACE(row.family);
        ASSERT_EQ(run(row.make), 0) << out;
        const std::string before = textOf("x");
        const std::string script = std::string("y = x\n") + withName(row.change, "y") + "\n";
        ASSERT_EQ(run(script.c_str()), 0) << out;
        EXPECT_EQ(textOf("x"), before);
        EXPECT_NE(textOf("y"), before);
        EXPECT_NE(valueOf("x"), valueOf("y"));
    }
}

TEST_F(InPlaceChange, AnUnsharedValueIsChangedWhereItIs) {
    for (const ChangeRow& row : changeRows()) {
        SCOPED_TRACE(row.family);
        ASSERT_EQ(run(row.make), 0) << out;
        Value* held = valueOf("x");
        const std::string before = textOf("x");
        ASSERT_EQ(run((withName(row.change, "x") + "\n").c_str()), 0) << out;
        EXPECT_EQ(valueOf("x"), held);
        EXPECT_NE(textOf("x"), before);
    }
}

// Element-wise operators and functions of arrays work in place on a
// temporary no name holds; the arrays the names hold, alone or shared,
// keep their values, and each result is a value of its own.
TEST_F(InPlaceChange, ArrayArithmeticLeavesTheNamedOperandsAlone) {
    const struct {
        const char* expression;
        const char* result;
    } rows[] = {
        {"Sqrt(x)", "{ 2.000000,3.000000 }"},
        {"Exp(y) - Exp(y)", "{ 0.000000,0.000000 }"},
        {"Sqrt(x + 0.0)", "{ 2.000000,3.000000 }"},
        {"Sqrt(x * y)", "{ 4.000000,9.000000 }"},
        {"x*y + x/y - y", "{ 13.000000,73.000000 }"},
        {"Sqrt(x) + Sqrt(y)", "{ 4.000000,6.000000 }"},
        {"(x + y) / x", "{ 2.000000,2.000000 }"},
        {"-x", "{ -4.000000,-9.000000 }"},
        {"x - 1", "{ 3.000000,8.000000 }"},
        {"x + 1", "{ 5.000000,10.000000 }"},
        {"x * 2", "{ 8.000000,18.000000 }"},
        {"x / 2.0", "{ 2.000000,4.500000 }"},
        // The number is spread into an array of x's size first, and that
        // temporary is what changes (it gave one element).
        {"2.0 - x", "{ -2.000000,-7.000000 }"},
        {"2 - i", "{ 1,0 }"},
        {"i * 2 + i", "{ 3,6 }"},
        {"i / j", "{ 0,0 }"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expression);
        ASSERT_EQ(run("x = rarray(2, 4.0)\nx[2] = 9.0\ny = x\ni = Count(1, 2)\nj = i + 2\n"), 0)
            << out;
        const std::string x = textOf("x");
        const std::string i = textOf("i");
        const std::string j = textOf("j");
        ASSERT_EQ(run((std::string("z = ") + row.expression + "\n").c_str()), 0) << out;
        EXPECT_EQ(textOf("z"), row.result);
        EXPECT_EQ(textOf("x"), x);
        EXPECT_EQ(textOf("y"), x);
        EXPECT_EQ(textOf("i"), i);
        EXPECT_EQ(textOf("j"), j);
        for (const char* name : {"x", "y", "i", "j"}) EXPECT_NE(valueOf("z"), valueOf(name));
    }
}

TEST_F(InPlaceChange, ParametersAndLocalsGetTheirOwnCopies) {
    const char* script =
        "function f(a)\n"
        "b = a\n"
        "b.AddElement(2, 8)\n"
        "a.SetZero(4)\n"
        "return a.GetZero() + b.GetZero()\n"
        "endfunction\n"
        "x = sparseIVector({1}, {3})\n"
        "z = f(x)\n";
    ASSERT_EQ(run(script), 0) << out;
    EXPECT_EQ(intOf("z"), 4);
    EXPECT_EQ(textOf("x"), "( <0> [inf] 1:3 )");
}

}  // namespace
