// Tests of the choice of the error action after a failing instruction and
// of what each action does to the run: program counter, value stack, the
// handler flags and the stop flag.
#include "shell/interpreter.h"

#include <gmock/gmock.h>

#include <functional>

#include "tests/shell/runfixture.h"

using ::testing::HasSubstr;

namespace {

// The failing instruction in these tests is OcThis, which reports an error because no method is
// running. Where a test sets targets on it, they steer what happens next.
class ErrorActionTest : public RunFixture {
protected:
    void TearDown() override {
        // The callables were pushed without a reference for the call stack, and the ValueRef that
        // held them ended with the test body. So the entries are dropped by count, not released.
        I->callStack->count = 0;
        // The "quit" action leaves the stop flag set, and tests call TearDown between their rows
        // too.
        I->stopFlag = 0;
        RunFixture::TearDown();
    }
    // An instruction with the given try and onError targets, made current.
    VunInstr* failingAt(int tryAt, int onError) {
        const int index = op(OcThis);
        setTargets(index, {.tryAt = tryAt, .onError = onError});
        // The choice looks at the program counter as well as at the instruction passed in, so both
        // must mean the same record.
        I->pc = index;
        return at(index);
    }
};

TEST_F(ErrorActionTest, OnErrorTargetUnlessASmallerTryTargetComesFirst) {
    struct Row {
        int tryAt;
        int onError;
        unsigned action;
    } rows[] = {
        {3, 5, Interpreter::kActionTry},      // try target below the onError target
        {5, 5, Interpreter::kActionOnError},  // equal: the onError target
        {7, 5, Interpreter::kActionOnError},  // try target after it
        {kNoAddr, 5, Interpreter::kActionOnError},
        {3, kNoAddr, Interpreter::kActionTry},          // inside a try block
        {kNoAddr, kNoAddr, Interpreter::kActionBreak},  // error.action's default
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.tryAt << " " << row.onError);
        // The code list grows by one instruction for each row; failingAt moves the program counter
        // to the newest, so earlier targets play no part.
        EXPECT_EQ(I->chooseErrorAction(failingAt(row.tryAt, row.onError)), row.action);
    }
}

TEST_F(ErrorActionTest, InTryMarkOfTheRunningCallableMeansATryBlock) {
    auto* callable = new TestValue;
    ValueRef hold(callable);
    I->callStack->push(callable);
    VunInstr* instr = failingAt(kNoAddr, kNoAddr);
    // A callable on the call stack changes nothing by itself; the mark set next is what turns the
    // choice from break to try.
    EXPECT_EQ(I->chooseErrorAction(instr), Interpreter::kActionBreak);
    callable->setFlag(Interpreter::kInTryMark);
    EXPECT_EQ(I->chooseErrorAction(instr), Interpreter::kActionTry);
    // Also when the program counter has left the code list.
    I->pc = next() + 3;
    EXPECT_EQ(I->chooseErrorAction(instr), Interpreter::kActionTry);
    // No instruction lies three past the end of the list, so the cursor is null and the mark alone
    // decides.
    EXPECT_EQ(I->cursor, nullptr);
}

TEST_F(ErrorActionTest, InTryBlockMovesTheCursorToTheProgramCounter) {
    const int inside = op(OcThis);
    setTargets(inside, {.tryAt = 9});
    const int outside = op(OcThis);
    I->pc = inside;
    // The cursor is cleared first, so the address found afterwards can come from inTryBlock alone.
    I->cursor = nullptr;
    EXPECT_TRUE(I->inTryBlock());
    EXPECT_EQ(I->cursor, &shell->code->items[inside]);
    I->pc = outside;
    EXPECT_FALSE(I->inTryBlock());
    EXPECT_EQ(I->cursor, &shell->code->items[outside]);
    // A position before the list counts as outside a try block.
    I->pc = -1;
    EXPECT_FALSE(I->inTryBlock());
}

TEST_F(ErrorActionTest, ErrorActionWordGivesItsPositionPlusOne) {
    struct Row {
        const char* word;
        unsigned action;
    } rows[] = {{"none", 1}, {"break", 2}, {"exit", 3}, {"quit", 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        // The fixture is built anew for each row, so neither the setting nor the code of the row
        // before is left.
        TearDown();
        SetUp();
        errorAction(row.word);
        EXPECT_EQ(I->chooseErrorAction(failingAt(kNoAddr, kNoAddr)), row.action);
    }
}

// error.action may hold anything a script stored there: a chosen instance
// of the preference chooses like the preference, anything else (another
// kind of 'p' value, another type, a choice past the actions) means break.
TEST_F(ErrorActionTest, ErrorActionHoldingNoPreferenceChoosesSafely) {
    struct Row {
        const char* what;
        // The value is made by a function because it must be created after the row's SetUp, not
        // once for the whole table before the first TearDown.
        std::function<Value*()> make;
        unsigned action;
    } rows[] = {
        {"instance of exit",
         [] {
             auto* p = new PreferenceValue("none|break|exit|quit", 0, kOrdinaryFlags, nullptr);
             // Choice 2, counted from zero, is "exit", and the action is the choice plus one: 3.
             return new PreferenceInstanceValue(p, 2, kOrdinaryFlags);
         },
         3},
        {"instance past the actions",
         [] {
             auto* p = new PreferenceValue("a|b|c|d|e|f", 0, kOrdinaryFlags, nullptr);
             // Choice 5 would give action 6, past the last one, 4 for quit, so break, 2, is taken.
             // The preference with choice 4 below would give 5 and ends the same way.
             return new PreferenceInstanceValue(p, 5, kOrdinaryFlags);
         },
         2},
        {"preference past the actions",
         [] { return new PreferenceValue("a|b|c|d|e|f", 4, kOrdinaryFlags, nullptr); }, 2},
        {"integer", [] { return new IntValue(4); }, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        setting("error.action", row.make());
        EXPECT_EQ(I->chooseErrorAction(failingAt(kNoAddr, kNoAddr)), row.action);
    }
}

TEST_F(ErrorActionTest, TryActionEntersTheHandlerAndSetsPcOut) {
    pushInt(1);
    const int failing = op(OcThis);
    pushInt(2);
    const int handler = pushInt(3);
    setTargets(failing, {.tryAt = handler});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(pcOut, handler);
    // The 1 pushed before the failure is cut away, the push of 2 is jumped over, and the handler
    // pushes 3.
    EXPECT_EQ(ints(), (std::vector<long>{3}));
    EXPECT_EQ(I->inHandler, 1);
    EXPECT_EQ(I->errorFlag, 0);
}

TEST_F(ErrorActionTest, TryActionWithoutTargetEndsTheRunWithFailure) {
    auto* callable = new TestValue;
    ValueRef hold(callable);
    // The mark alone makes the choice "try", but the instruction has no target to jump to. So the
    // run fails, and pcOut keeps its -1.
    callable->setFlag(Interpreter::kInTryMark);
    I->callStack->push(callable);
    pushInt(1);
    op(OcThis);
    pushInt(2);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(pcOut, -1);
}

TEST_F(ErrorActionTest, OnErrorActionEntersTheCleanUpBlock) {
    pushInt(1);
    const int failing = op(OcThis);
    pushInt(2);
    const int cleanUp = pushInt(4);
    // The try target lies one past the clean-up block, so it is not the smaller one and the
    // onError target is taken.
    setTargets(failing, {.tryAt = cleanUp + 1, .onError = cleanUp});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{4}));
    EXPECT_EQ(I->inHandler, 1);
    EXPECT_EQ(pcOut, -1) << "only a try handler sets pcOut";
}

TEST_F(ErrorActionTest, EveryActionCutsBackToTheEntryDepth) {
    struct Row {
        const char* word;
        int result;
    } rows[] = {{"none", 0}, {"break", 0}, {"exit", 0}, {"quit", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        TearDown();
        SetUp();
        errorAction(row.word);
        // This 7 is on the stack before the run starts, so the entry depth is 1. The cut-back
        // removes the 1 and the 2 pushed by the run and must leave the 7.
        I->push(I->smallInts[7]);
        const int start = pushInt(1);
        pushInt(2);
        op(OcThis);
        EXPECT_EQ(run(start), row.result);
        EXPECT_EQ(ints(), (std::vector<long>{7}));
        EXPECT_EQ(I->stopFlag, std::string(row.word) == "quit" ? 1 : 0);
        EXPECT_THAT(out, HasSubstr(errorLine("can not use 'this' outside method\n")));
    }
}

TEST_F(ErrorActionTest, TryBlockStartMovesTheCutBackDepth) {
    pushInt(1);
    // The block starts at depth 1, which becomes the new cut-back depth. The 1 stays, the 2 pushed
    // inside the block goes, and the handler adds 3.
    op(OcTryStart);
    pushInt(2);
    const int failing = op(OcThis);
    const int handler = pushInt(3);
    setTargets(failing, {.tryAt = handler});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{1, 3}));
}

TEST_F(ErrorActionTest, MessageInsideATryBlockGoesToErrorMessage) {
    // The variable has to exist before the run to receive the text; the handler is a no-op, so the
    // run then ends normally with nothing printed.
    setting("error.message", new StringValue(""));
    const int failing = op(OcThis);
    const int handler = op(OcNop);
    setTargets(failing, {.tryAt = handler});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "");
    EXPECT_THAT(settingText("error.message"), HasSubstr("can not use 'this' outside method"));
}

}  // namespace
