// The shell commands: quit.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"

namespace {

// SetUp puts the interpreter and the shell in a state that differs from the ended one in the
// position, the cursor and the exit status. quit() runs the handler and keeps its result, and
// expectEnded() then checks result and state, so it has to come after a run.
class QuitCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        // This flag is global and outlives the fixture's shell, so it is cleared before and after
        // each test.
        QuitShell = 0;
        I = shell.interpreter;
        I->pc = 12;
        // Any non-null address will do, as the tests only check that quitting sets the cursor to
        // null.
        I->cursor = reinterpret_cast<void**>(&I->pc);
        // Starts at 1 so that an exit status of 0 proves the handler wrote it.
        shell.exitStatus = 1;
    }
    void TearDown() override { QuitShell = 0; }

    // Runs quit with `arguments` (each given one reference, as the call
    // protocol holds them); what it wrote to standard error.
    std::string quit(std::initializer_list<Value*> arguments) {
        Value* slots[30] = {};
        int n = 0;
        for (Value* v : arguments) {
            v->addRef();
            slots[n++] = v;
        }
        // The capture covers the handler call alone, so the returned text is what quit wrote.
        testing::internal::CaptureStderr();
        result = cmdQuit(n, slots, I);
        std::string err = testing::internal::GetCapturedStderr();
        for (int i = 0; i < n; ++i) slots[i]->release();
        return err;
    }

    void expectEnded(int exitStatus) {
        EXPECT_EQ(result, I->noValue);
        EXPECT_EQ(I->pc, -1);
        EXPECT_EQ(I->stopFlag, 1);
        EXPECT_EQ(I->cursor, nullptr);
        EXPECT_EQ(QuitShell, 1);
        EXPECT_EQ(shell.exitStatus, exitStatus);
    }

    VUNShell shell;
    Interpreter* I = nullptr;
    Value* result = nullptr;
};

TEST_F(QuitCommandTest, AMessageGoesToStandardErrorAndTheValueBecomesTheExitCode) {
    EXPECT_EQ(quit({new StringValue("bye"), new IntValue(2)}), "bye\n");
    expectEnded(2);
}

TEST_F(QuitCommandTest, WithoutArgumentsItEndsSilentlyWithZero) {
    EXPECT_EQ(quit({}), "");
    expectEnded(0);
}

TEST_F(QuitCommandTest, DefaultsAndLeftOutArgumentsMeanNoMessageAndZero) {
    const struct {
        const char* name;
        Value* message;
        Value* value;
    } rows[] = {
        {"defaults filled", new StringValue(""), new IntValue(0)},
        {"left out", I->noValue, I->noValue},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row left the flag at 1 and the status at 0, exactly what expectEnded looks
        // for, so both are set back.
        QuitShell = 0;
        shell.exitStatus = 1;
        EXPECT_EQ(quit({row.message, row.value}), "");
        expectEnded(0);
    }
}

// The handler receives the variables themselves and has to reach the values inside: "done" is
// printed and 3 becomes the exit status.
TEST_F(QuitCommandTest, ArgumentsAreReadThroughVariables) {
    ValueRef message(new GlobalVariableValue("m", new StringValue("done")));
    ValueRef value(new GlobalVariableValue("v", new IntValue(3)));
    EXPECT_EQ(quit({message.get(), value.get()}), "done\n");
    expectEnded(3);
}

TEST_F(QuitCommandTest, AMessageAloneLeavesZero) {
    EXPECT_EQ(quit({new StringValue("only text")}), "only text\n");
    expectEnded(0);
}

// Goes through the command's run instead of calling the handler directly, so missing arguments
// come from the template. With one argument given, the message is "bye" and the status is the
// default 0; with both, it is 4.
TEST_F(QuitCommandTest, TheTemplateFillsTheDefaults) {
    // Classes of the two slots of the template.
    new ClassValue("string", "string", VTString, shell.classes);
    new ClassValue("integer", "int", VTInteger, shell.classes);
    ValueRef quitCommand(new CommandValue("quit", cmdQuit, "[s_message=''] [i_returnValue=0]",
                                          shell.classes, shell.objects));
    const struct {
        const char* name;
        int n;
        const char* err;
        int exitStatus;
    } rows[] = {{"none", 0, "", 0}, {"message", 1, "bye\n", 0}, {"both", 2, "bye\n", 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QuitShell = 0;
        shell.exitStatus = 1;
        // The call protocol fills the slots past `n` with held defaults.
        Value* given[2] = {new StringValue("bye"), new IntValue(4)};
        Value* slots[30] = {};
        for (int i = 0; i < row.n; ++i) {
            given[i]->addRef();
            slots[i] = given[i];
        }
        // Values not passed in this row never got a reference, so no release would free them and
        // they are deleted directly.
        for (int i = row.n; i < 2; ++i) delete given[i];
        testing::internal::CaptureStderr();
        result = quitCommand->run(row.n, slots, I);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err);
        ASSERT_NE(result, nullptr);
        // Unlike the result of the direct handler call, the one from run is released here;
        // expectEnded afterwards only compares the pointer.
        result->release();
        expectEnded(row.exitStatus);
        // Goes over the whole array rather than the first n slots, to release the defaults that
        // run filled in as well as the given arguments.
        for (Value*& slot : slots) {
            if (slot != nullptr) slot->release();
        }
    }
}

}  // namespace
