// The declaration-only compile behind the read-back hook: exactly one
// declaration of the expected kind and name, no compile-time actions, and
// nothing left filed after a refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "language/declcompile.h"
#include "tests/language/parsertest.h"
#include "values/userclassvalues.h"

namespace {

class DeclCompileTest : public parsertest::ParserFixture {
protected:
    void SetUp() override {
        ParserFixture::SetUp();
        defineClass("any", "any", 0);  // referred to by every script class's class methods
        installCompilerHooks(vunHooks());
    }

    // Goes through the installed hook and not straight to compileDeclaration, so the tests cover
    // the route that callers use. Messages are cleared first, which leaves those of this call
    // alone to compare. A null name accepts whatever name the text declares.
    Value* readBack(const char* text, int kind, const char* name) {
        messages.clear();
        return static_cast<Value*>(vunHooks().compileDeclaration(
            text, static_cast<int>(std::strlen(text)), kind, name, nullptr));
    }

    int filedCount() const { return shell->objects->count; }

    // Counts the occupied entries over the whole table. Compared before and after a refusal, it
    // shows whether a class that was begun gave its slot back, which the object count alone would
    // not reveal.
    int usedClassSlots() const {
        int n = 0;
        for (int code = 0; code < Interpreter::kClassSlots; ++code)
            n += shell->classes[code] != nullptr;
        return n;
    }
};

// Uses a fresh VunHooks, since SetUp has already installed into the shared one and a check there
// could not tell which call set it.
TEST_F(DeclCompileTest, InstallerSetsTheHook) {
    VunHooks hooks;
    installCompilerHooks(hooks);
    EXPECT_EQ(hooks.compileDeclaration, &compileDeclaration);
}

TEST_F(DeclCompileTest, SuccessFilesExactlyOneObject) {
    const int objectsBefore = filedCount();
    const int slotsBefore = usedClassSlots();
    Value* made = readBack("class A x = 1 endclass", VTClass, "A");
    ASSERT_NE(made, nullptr) << messages;
    EXPECT_EQ(made, lookup("A"));
    EXPECT_EQ(filedCount(), objectsBefore + 1);
    EXPECT_EQ(usedClassSlots(), slotsBefore + 1);
    EXPECT_EQ(static_cast<UserClassValue*>(made)->fieldCount(), 1);
    EXPECT_EQ(messages, "");
}

TEST_F(DeclCompileTest, FunctionReadBackFilesTheFunction) {
    const int objectsBefore = filedCount();
    Value* made = readBack("function f(a) return a endfunction", VTFunction, "f");
    ASSERT_NE(made, nullptr) << messages;
    EXPECT_EQ(made, lookup("f"));
    EXPECT_EQ(filedCount(), objectsBefore + 1);
}

TEST_F(DeclCompileTest, AFunctionCalledBeforeItIsReadBackIsFilledIn) {
    // The call leaves a global variable holding the function without a body.
    ASSERT_TRUE(compile("r = later(2)")) << messages;
    const int objectsBefore = filedCount();
    Value* made = readBack("function later(a) return a endfunction", VTFunction, nullptr);
    ASSERT_NE(made, nullptr) << messages;
    EXPECT_EQ(made->type(), VTFunction);
    // The name leads to the variable that the call created, so the function is one step further,
    // in the variable's value. In a plain read-back, as for f above, lookup gives the function
    // itself.
    EXPECT_EQ(made, lookup("later")->getValue(nullptr));
    EXPECT_NE(static_cast<UserFunctionValue*>(made)->bodyStart, UserFunctionValue::kNoBody);
    // The body went into the function that already existed, so code that refers to it sees the
    // body too and no second object is filed.
    EXPECT_EQ(filedCount(), objectsBefore);
}

TEST_F(DeclCompileTest, AnyNameWhenNoneIsExpected) {
    Value* made = readBack("class Free endclass;\n", VTClass, nullptr);
    ASSERT_NE(made, nullptr) << messages;
    EXPECT_EQ(made, lookup("Free"));
}

// Covers a wrong name, a second declaration, trailing or foreign statements, a wrong kind and
// errors inside the class. In the rows with a null name the message still says 'A', the name found
// in the text.
TEST_F(DeclCompileTest, RefusalsLeaveNothingFiled) {
    struct Refusal {
        const char* text;
        int kind;
        const char* name;
        const char* message;
    };
    const std::vector<Refusal> rows = {
        {"class B endclass", VTClass, "A", "expected the declaration of 'A' only"},
        {"class A endclass class C endclass", VTClass, "A", "expected the declaration of 'A' only"},
        {"class A endclass x = 1", VTClass, nullptr, "expected the declaration of 'A' only"},
        {"x = 1", VTClass, "A", "expected the declaration of 'A' only"},
        {"class A endclass", VTFunction, "A", "expected the declaration of 'A' only"},
        {"class A x endclass", VTMacro, nullptr, "expected the declaration of 'A' only"},
        {"class A x", VTClass, "A", "'endclass' expected"},
        {"class A { y } static s = z + 1 endclass", VTClass, "A",
         "constant expression expected in initialisation of static field 's'"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.text);
        const int objectsBefore = filedCount();
        const int slotsBefore = usedClassSlots();
        EXPECT_EQ(readBack(row.text, row.kind, row.name), nullptr);
        EXPECT_THAT(messages, ::testing::HasSubstr(row.message));
        EXPECT_EQ(filedCount(), objectsBefore);
        EXPECT_EQ(usedClassSlots(), slotsBefore);
        EXPECT_EQ(lookup("A"), nullptr);
        // The second row declares C after a complete A, so refusing the text must also undo what
        // had already compiled without error.
        EXPECT_EQ(lookup("C"), nullptr);
    }
}

TEST_F(DeclCompileTest, CompileTimeActionsAreRefusedInAReadBack) {
    struct Action {
        const char* text;
        const char* word;
    };
    const std::vector<Action> rows = {
        {"read module m", "read module"}, {"import x", "import"}, {"mkdir d", "mkdir"},
        {"delete alias a", "delete"},     {"alias a b", "alias"}, {"call x", "call"},
        {"profile", "profile"},
    };
    for (const Action& row : rows) {
        SCOPED_TRACE(row.text);
        messages.clear();
        // Sets the flag on the parser setup directly and bypasses compileDeclaration, so the
        // refusal is shown to come from the parse itself and not from the check for a single
        // declaration.
        prepare(row.text).readBack = true;
        EXPECT_FALSE(run());
        EXPECT_EQ(status, EvalReported);
        // The whole output is compared, so a second message, or one printed by the action itself,
        // would fail the row.
        EXPECT_EQ(messages, std::string(" Error> '") + row.word +
                                "' can not be used in a declaration that is read back (stdin:1)\n");
    }
}

// The alias stands inside the class body, so the refusal comes when the class is already begun;
// its name and its slot must both be released.
TEST_F(DeclCompileTest, AliasMemberIsRefusedInAReadBackClass) {
    const int slotsBefore = usedClassSlots();
    EXPECT_EQ(readBack("class A alias a b endclass", VTClass, "A"), nullptr);
    EXPECT_THAT(messages,
                ::testing::HasSubstr("'alias' can not be used in a declaration that is read back"));
    EXPECT_EQ(lookup("A"), nullptr);
    EXPECT_EQ(usedClassSlots(), slotsBefore);
}

// At namespace scope because the hooks are plain function pointers: a lambda converts to one only
// when it captures nothing, so it could not count in a local variable.
int moduleHookCalls = 0;

TEST_F(DeclCompileTest, ReadModuleInAMethodMakesNoHookCall) {
    // Reset here so that the count starts at zero even if the test is repeated in one process.
    moduleHookCalls = 0;
    vunHooks().tryOpenModule = [](const char*) -> void* {
        ++moduleHookCalls;
        return nullptr;
    };
    vunHooks().readNativeModule = [](const char*, void*, void*) -> void* {
        ++moduleHookCalls;
        return nullptr;
    };
    const int objectsBefore = filedCount();
    const int slotsBefore = usedClassSlots();
    EXPECT_EQ(
        readBack("class A\n function m()\n  read module mm\n endfunction\nendclass", VTClass, "A"),
        nullptr);
    // Checking the message alone would not be enough, as a module could have been looked up before
    // the refusal. Zero calls show that the statement was stopped ahead of both hooks.
    EXPECT_EQ(moduleHookCalls, 0);
    EXPECT_THAT(messages, ::testing::HasSubstr(
                              "'read module' can not be used in a declaration that is read back"));
    EXPECT_EQ(filedCount(), objectsBefore);
    EXPECT_EQ(usedClassSlots(), slotsBefore);
}

}  // namespace
