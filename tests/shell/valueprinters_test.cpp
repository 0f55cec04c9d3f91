// How messages show values, argument lists and callables: the type text
// with the value in parentheses, strings quoted and cut, variables by name,
// lists joined with values of unknown type left out, class methods through
// their class, and the reordering of short index lists.
#include "shell/valueprinters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shell/runfixture.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/userclassvalues.h"

namespace {

class Printers : public InterpreterFixture {
protected:
    void SetUp() override { InterpreterFixture::SetUp(); }
    // A value of type `type` whose type text is `typeName` and whose text
    // form is `text`, held by the test.
    static Value* shown(VType type, const char* typeName, const std::string& text) {
        auto* v = new TestValue(type);
        v->typeName = typeName;
        v->text = text;
        return v;
    }
    static std::string text(const VunString& s) { return std::string(s.cs(), s.length()); }
};

TEST_F(Printers, RvalueShowsTypeAndValue) {
    struct Row {
        Value* value;
        const char* expected;
    } rows[] = {
        {shown(VTInteger, "int", "5"), "int(5)"},
        {shown(VTLogical, "logical", "yes"), "logical(yes)"},
        {shown(VTReal, "real", "1.500000"), "real(1.500000)"},
        {shown(VTString, "string", "ab"), "string(\"ab\")"},
        // nothing to show: the type text alone
        {shown(VTString, "string", ""), "string"},
        // other types never show their text
        {shown(VTIarray, "iarray", "1 2"), "iarray"},
        {shown(TestValue::kType, "test", "t"), "test"},
        // 28 bytes and their quotes make exactly 30: not cut
        {shown(VTString, "s", std::string(28, 'y')), "s(\"yyyyyyyyyyyyyyyyyyyyyyyyyyyy\")"},
        // 29 bytes quoted are 31: the first 30 of them and "..."
        {shown(VTString, "s", std::string(29, 'z')), "s(\"zzzzzzzzzzzzzzzzzzzzzzzzzzzzz...)"},
        {shown(VTString, "s", std::string(40, 'x')), "s(\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxx...)"},
        {shown(VTInteger, "int", std::string(31, '9')), "int(999999999999999999999999999999...)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        ValueRef hold(row.value);
        EXPECT_EQ(text(rvalue(row.value)), row.expected);
    }
}

TEST_F(Printers, RvalueCutsAtTheRegisteredLength) {
    setting("error.varStringLength", new IntValue(5));
    ValueRef s(shown(VTString, "string", "abcdef"));
    ValueRef n(shown(VTInteger, "int", "1234567"));
    ValueRef fits(shown(VTString, "string", "abc"));
    EXPECT_EQ(text(rvalue(s.get())), "string(\"abcd...)");
    EXPECT_EQ(text(rvalue(n.get())), "int(12345...)");
    EXPECT_EQ(text(rvalue(fits.get())), "string(\"abc\")");
}

TEST_F(Printers, LvalueNamesVariablesOnly) {
    auto* x = new GlobalVariableValue("x", shown(VTInteger, "int", "3"));
    ValueRef holdX(x);
    ValueRef five(shown(VTInteger, "int", "5"));
    EXPECT_EQ(text(lvalue(x)), "x");
    EXPECT_EQ(text(lvalue(five.get())), "int(5)");
}

TEST_F(Printers, IndexListLeavesOutUnknownTypes) {
    ValueRef one(shown(VTInteger, "int", "1"));
    ValueRef ab(shown(VTString, "string", "ab"));
    ValueRef unknown(new Value(kOrdinaryFlags));
    struct Row {
        std::vector<Value*> values;
        const char* expected;
    } rows[] = {
        {{}, ""},
        {{one.get()}, "int(1)"},
        {{one.get(), ab.get()}, "int(1),string(\"ab\")"},
        {{one.get(), unknown.get(), ab.get()}, "int(1),string(\"ab\")"},
        // the skipped last value leaves the comma before it
        {{one.get(), ab.get(), unknown.get()}, "int(1),string(\"ab\"),"},
        {{unknown.get()}, ""},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(text(index2str(static_cast<int>(row.values.size()), row.values.data())),
                  row.expected);
    }
}

TEST_F(Printers, ReverseIndexTurnsTwoToFourOnly) {
    struct Row {
        int n;
        std::vector<int> expected;  // positions of the original values
    } rows[] = {
        {0, {}}, {1, {0}}, {2, {1, 0}}, {3, {2, 1, 0}}, {4, {3, 2, 1, 0}}, {5, {0, 1, 2, 3, 4}},
    };
    Value dummies[5] = {Value(0u), Value(0u), Value(0u), Value(0u), Value(0u)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        std::vector<Value*> values;
        for (int i = 0; i < row.n; ++i) values.push_back(&dummies[i]);
        reverse_index(values.data(), row.n);
        for (int i = 0; i < row.n; ++i) EXPECT_EQ(values[i], &dummies[row.expected[i]]);
    }
}

TEST_F(Printers, FuncNameNamesScriptMethodsThroughTheirClass) {
    UserClassValue* point = UserClassValue::create("Point", nullptr, shell->classes);
    ASSERT_NE(point, nullptr);
    auto* builtin = new ClassValue("builtin", "bi", 'W', shell->classes);
    ValueRef method(new UserFunctionValue(0, "move"));
    ValueRef plain(new UserFunctionValue(0, "helper"));
    ValueRef builtinMethod(new UserFunctionValue(0, "size"));
    static_cast<UserFunctionValue*>(method.get())->ownerClass = point;
    static_cast<UserFunctionValue*>(builtinMethod.get())->ownerClass = builtin;
    EXPECT_EQ(text(func_name(method.get())), "Point.move");
    EXPECT_EQ(text(func_name(plain.get())), "helper");
    // a method of a class that is not a script class keeps its own name
    EXPECT_EQ(text(func_name(builtinMethod.get())), "size");
}

}  // namespace
