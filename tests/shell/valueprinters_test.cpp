// How messages show values, argument lists and callables: the type text
// with the value in parentheses, strings quoted and cut, variables by name,
// lists joined with values of unknown type left out, class methods through
// their class, and the reordering of short index lists.
#include "shell/valueprinters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shell/interpreter_fixture.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/userclassvalues.h"

namespace {

// Type texts come from the class table, as the catalogue fills it: the
// class hooks read the shell's table.
ClassValue** shellClasses = nullptr;
void registerTypeNames(VUNShell* shell) {
    shellClasses = shell->classes;
    installClassHooks(vunHooks());
    vunHooks().classTable = [](void*) { return reinterpret_cast<void**>(shellClasses); };
    new ClassValue("int", "i", VTInteger, shell->classes);
    new ClassValue("string", "s", VTString, shell->classes);
    new ClassValue("real", "r", VTReal, shell->classes);
    new ClassValue("logical", "l", VTLogical, shell->classes);
}

// Routes the free error writer through the fixture's interpreter while
// keeping the session output in the fixture's sink.
void makeCurrentKeepingOutput(Interpreter* I) {
    VunHooks& hooks = vunHooks();
    const auto write = hooks.outWrite;
    const auto flush = hooks.outFlush;
    I->makeCurrent();
    hooks.outWrite = write;
    hooks.outFlush = flush;
}

class Printers : public InterpreterFixture {
protected:
    void SetUp() override {
        InterpreterFixture::SetUp();
        registerTypeNames(shell);
        makeCurrentKeepingOutput(I);
    }
    static std::string text(const VunString& s) { return std::string(s.cs(), s.length()); }
};

TEST_F(Printers, RvalueShowsTypeAndValue) {
    const std::string long40(40, 'x');
    struct Row {
        Value* value;
        const char* expected;
    } rows[] = {
        {new IntValue(5), "int(5)"},
        {new IntValue(-7), "int(-7)"},
        {new StringValue("ab"), "string(\"ab\")"},
        // nothing to show: the type text alone
        {new StringValue(""), "string"},
        {new RealValue(1.5), "real(1.500000)"},
        {new Value(kOrdinaryFlags), ""},
        // 28 bytes and their quotes make exactly 30: not cut
        {new StringValue(std::string(28, 'y').c_str()),
         "string(\"yyyyyyyyyyyyyyyyyyyyyyyyyyyy\")"},
        // 29 bytes quoted are 31: the first 30 of them and "..."
        {new StringValue(std::string(29, 'z').c_str()),
         "string(\"zzzzzzzzzzzzzzzzzzzzzzzzzzzzz...)"},
        {new StringValue(long40.c_str()), "string(\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxx...)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        ValueRef hold(row.value);
        EXPECT_EQ(text(rvalue(row.value)), row.expected);
    }
    ValueRef logical(sharedLogical(true));
    EXPECT_EQ(text(rvalue(logical.get())), "logical(" + text(logical->asString(nullptr, nullptr)) +
                                               ")");
}

TEST_F(Printers, RvalueCutsAtTheRegisteredLength) {
    setting("error.varStringLength", new IntValue(5));
    ValueRef s(new StringValue("abcdef"));
    ValueRef n(new IntValue(1234567));
    EXPECT_EQ(text(rvalue(s.get())), "string(\"abcd...)");
    EXPECT_EQ(text(rvalue(n.get())), "int(12345...)");
}

TEST_F(Printers, LvalueNamesVariablesOnly) {
    auto* x = new GlobalVariableValue("x", new IntValue(3));
    ValueRef holdX(x);
    ValueRef five(new IntValue(5));
    EXPECT_EQ(text(lvalue(x)), "x");
    EXPECT_EQ(text(lvalue(five.get())), "int(5)");
}

TEST_F(Printers, IndexListLeavesOutUnknownTypes) {
    ValueRef one(new IntValue(1));
    ValueRef ab(new StringValue("ab"));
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
        {0, {}},
        {1, {0}},
        {2, {1, 0}},
        {3, {2, 1, 0}},
        {4, {3, 2, 1, 0}},
        {5, {0, 1, 2, 3, 4}},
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
