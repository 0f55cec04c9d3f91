// Control flow, loop and block operations run by the instruction loop:
// compares off the integer fast path, switch cases and jump tables, the
// ends of runs, try and clean-up blocks, set loops and iteration operators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/array.h"
#include "tests/shell/keptvalues.h"
#include "tests/shell/runfixture.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/variablevalues.h"

namespace {

// A set the loop statement walks: the items 10, 20, ... (n of them), each
// a new integer handed over with one reference. `ForEach` answers a new
// integer n and `ForEachDeep` 100 + n, unless `refuse` is set.
class CountedSet : public Value {
public:
    static inline int live = 0;

    explicit CountedSet(int n) : Value(static_cast<VType>('W'), kOrdinaryFlags), n_(n) { ++live; }
    ~CountedSet() override { --live; }

    Value* getFirstItem(Interpreter*) override {
        // Rewinds to the first item, so one set object can be walked again from the start.
        position_ = 0;
        return item();
    }
    Value* getNextItem(Interpreter*) override {
        // The position moves on before the item is looked up, so the call after the last item
        // leaves position_ equal to n_ and returns null. That null is how the loop learns that the
        // set is finished.
        ++position_;
        return item();
    }
    Value* getCurrentItem(Interpreter*) override { return item(); }
    // This index counts from 0, while the loop position operations count from 1: at item 10 the
    // index is 0 and the loop tests expect position 1.
    int getCurrentIndex() override { return position_; }
    // Only counts the calls, so that a test can check that a finished loop left the set once and
    // that a loop never entered did not leave it at all.
    void upLevel() override { ++upLevels; }
    // The function argument is ignored; the answer depends on n_ alone. A null return stands for a
    // container that refuses the operation.
    Value* ForEach(Value*, Interpreter*) override { return refuse ? nullptr : new IntValue(n_); }
    Value* ForEachDeep(Value*, Interpreter*) override {
        return refuse ? nullptr : new IntValue(100 + n_);
    }

    int upLevels = 0;
    bool refuse = false;

private:
    Value* item() {
        if (position_ >= n_) return nullptr;
        // Position 0 gives 10, position 1 gives 20, and so on, so an item's value tells which
        // position it came from.
        Value* v = new IntValue(10 * (position_ + 1));
        // The reference belongs to the caller, who has to release it or adopt it, as the
        // ValueRef::adopt calls in the outer level test do.
        v->addRef();
        return v;
    }

    int n_;
    int position_ = 0;
};

// The integer a global variable holds; -1 when it holds something else.
long heldInt(GlobalVariableValue* variable) {
    Value* v = variable->getValue(nullptr);
    // The -1 can't be told apart from a variable that really holds -1, so the tests that use this
    // store positive numbers only.
    return v != nullptr && v->type() == VTInteger ? integerOperand(v) : -1;
}

class ControlOps : public RunFixture, public KeptValues {
protected:
    void TearDown() override {
        // The values kept by the test are given up first, then the base fixture takes itself down.
        // This override replaces the base version, so the explicit call to it has to stay.
        releaseKept();
        RunFixture::TearDown();
    }

    // A new global variable `name` holding `v` (may be null), kept alive by
    // the test.
    GlobalVariableValue* variable(const char* name, Value* v = nullptr) {
        return keep(new GlobalVariableValue(name, v));
    }
    // Pushes a new value of type 0.
    int pushUnknown() { return pushValue(new Value(kOrdinaryFlags)); }
    // An instruction that fails when run: a switch compare with an untyped
    // case value (the subject pushed first). Its index.
    int failing() {
        pushInt(1);
        pushUnknown();
        // Three instructions are emitted and the index of the last is returned, so the sequence
        // begins two before it. Tests that run nothing ahead of it start at `failing() - 2`; error
        // targets are set on the returned index itself.
        return op(OcSwitchCompare);
    }
};

// ---- compares off the fast path ----

TEST_F(ControlOps, CompareOffTheFastPathSetsTheConditionFromTheAnswer) {
    auto* answerTrue = keep(new TestValue);
    // This answer is not a logical value itself. It has to be converted through asLogicalValue,
    // which gives true, so the condition becomes 1.
    answerTrue->answers["asLogicalValue"] = sharedLogical(true);
    auto* answerNoLogical = keep(new TestValue);
    // An answer that refuses the conversion does not fail the run: the row that uses it expects
    // result 1 and condition 0.
    answerNoLogical->refuse("asLogicalValue");
    struct Row {
        OpCode code;
        const char* op;
        Value* answer;
        int condition;
    } rows[] = {
        {OcCondEq, "eq", sharedLogical(true), 1},    {OcCondLs, "ls", sharedLogical(false), 0},
        {OcCondGt, "gt", sharedLogical(true), 1},    {OcCondLse, "lse", sharedLogical(true), 1},
        {OcCondGte, "gte", sharedLogical(false), 0}, {OcCondEq, "eq", answerTrue, 1},
        {OcCondEq, "eq", answerNoLogical, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        auto* left = keep(new TestValue);
        // The operand is told to answer under the operator's name, and the count checked after the
        // run proves that this operator was asked exactly once.
        left->answers[row.op] = row.answer;
        const int start = pushValue(left);
        pushInt(7);
        op(row.code);
        // 7 is neither of the results a row expects, so a compare that left the condition
        // untouched would be noticed.
        I->condition = 7;
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(left->count(row.op), 1);
        EXPECT_EQ(I->condition, row.condition);
        EXPECT_EQ(depth(), 0);
        // Only the code list and the test still hold the operand.
        EXPECT_EQ(left->refCount(), 2);
    }
}

TEST_F(ControlOps, CompareWithoutAnAnswerFailsAndReleasesBoth) {
    auto* right = keep(new TestValue);
    // Neither side can answer: the left one is an untyped value and the right one refuses every
    // request. The compare then has to fail instead of setting a condition.
    right->refuseAll = true;
    const int start = pushUnknown();
    pushValue(right);
    op(OcCondLs);
    // This push shows up on the stack only if the run wrongly goes on after the failure. Many
    // tests below end their code with such a marker.
    pushInt(5);
    EXPECT_EQ(run(start), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(right->refCount(), 2);
}

// ---- switch ----

TEST_F(ControlOps, SwitchComparePushesTheAnswerAndKeepsTheSubject) {
    const int start = pushInt(3);
    pushInt(3);
    op(OcSwitchCompare);
    pushInt(4);
    op(OcSwitchCompare);
    EXPECT_EQ(run(start), 1);
    // Each compare replaces the case value with its answer and leaves what lies below in place.
    // The stack goes from 3, 3 to 3, true, then with the next case value to 3, true, 4 and at last
    // to 3, true, false.
    ASSERT_EQ(depth(), 3);
    EXPECT_EQ(top(2)->type(), VTInteger);
    EXPECT_EQ(top(1), sharedLogical(true));
    EXPECT_EQ(top(0), sharedLogical(false));
}

TEST_F(ControlOps, SwitchCompareWithoutAnAnswerFails) {
    const int start = failing() - 2;
    EXPECT_EQ(run(start), 0);
    EXPECT_NE(out.find("type mismatch in 'switch compare'"), std::string::npos) << out;
    EXPECT_EQ(depth(), 0);
}

TEST_F(ControlOps, JumpTableTakesThePlainIntegerEntryOrTheDefault) {
    // Three outcomes are told apart by the marker: 200 or 201 for a table entry, 300 for the
    // default, and 100 when the subject is not a plain integer and the run simply goes on with the
    // next instruction. That last case covers the 64-bit 1 and the string "1", although entry 1
    // exists.
    struct Row {
        const char* name;
        Value* subject;
        int marker;
    } rows[] = {
        {"entry 0", new IntValue(0), 200},       {"entry 1", new IntValue(1), 201},
        {"missing entry", new IntValue(2), 300}, {"negative", new IntValue(-1), 300},
        {"too large", new IntValue(3), 300},     {"64-bit", new BigIntValue(1L), 100},
        {"character", new CharValue('a'), 100},  {"string", new StringValue("1"), 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row adds its code behind that of the earlier rows and runs from its own start, so
        // jump targets have to be the indexes returned here, not fixed numbers.
        const int start = pushValue(row.subject);
        const int table = op(OcJumpTable);
        pushInt(100);
        const int fallEnd = op(OcJump);
        const int entry0 = pushInt(200);
        const int end0 = op(OcJump);
        const int entry1 = pushInt(201);
        const int end1 = op(OcJump);
        const int byDefault = pushInt(300);
        const int end = op(OcNop);
        // The end index is known only once all the branches are emitted, so the jumps get their
        // target afterwards. Without them a branch would run on into the markers that follow it.
        for (int jump : {fallEnd, end0, end1}) at(jump)->arg = end;
        // The instruction's own argument is the default target, used for the null entry and for
        // integers outside the table, here -1 and 3.
        at(table)->arg = byDefault;
        auto* entries = new Array<VunInstr*>(-1);
        // The -1 puts a null entry at index 2. Subject 2 is therefore inside the table but has no
        // target, unlike subject 3, which is past its end.
        for (int target : {entry0, entry1, -1}) {
            VunInstr* entry = nullptr;
            if (target >= 0) {
                // An entry is an instruction used only as a carrier: its argument holds the index
                // to jump to.
                entry = new VunInstr(OcNop, target);
                entry->addRef();
            }
            entries->insertAt(-1, entry);
        }
        at(table)->jumpTable = entries;
        EXPECT_EQ(run(start), 1);
        // The subject stays below the marker, as the jump table only looks at it.
        ASSERT_EQ(depth(), 2);
        EXPECT_EQ(top(1), row.subject);
        EXPECT_EQ(topInt(), row.marker);
        clearStack();
    }
}

// ---- the jumps that peek ----

TEST_F(ControlOps, PeekingJumpsLeaveTheTestedValue) {
    struct Row {
        OpCode code;
        int value;
        bool jumps;
    } rows[] = {
        {OcJumpIfTrue, 1, true},
        {OcJumpIfTrue, 0, false},
        {OcJumpIfFalse, 0, true},
        {OcJumpIfFalse, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const int start = pushInt(row.value);
        const int jump = op(row.code);
        pushInt(99);
        // The target lies behind the push of 99, so a taken jump leaves the tested value alone on
        // the stack and one not taken leaves two values.
        at(jump)->arg = op(OcNop);
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(depth(), row.jumps ? 1 : 2);
        // Index 0 is the top, so `depth() - 1` reads the bottom item, which is the tested value in
        // both outcomes.
        EXPECT_EQ(topInt(depth() - 1), row.value);
        clearStack();
    }
}

// ---- ends of runs ----

TEST_F(ControlOps, ReturnOfAnUnknownValueWarnsWithTheRunningFunction) {
    struct Row {
        const char* function;
        bool unknownValue;
        const char* warning;
    } rows[] = {
        {"f", true, " Warning> function 'f' returns unknown\n"},
        {nullptr, true, " Warning> function '' returns unknown\n"},
        {"f", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.warning);
        out.clear();
        // The warning takes the name from the call stack. With no function pushed there, the name
        // in the message is empty, as the second row expects.
        if (row.function != nullptr) I->callStack->push(variable(row.function));
        const int start = row.unknownValue ? pushUnknown() : pushInt(4);
        op(OcReturnValue);
        pushInt(5);
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(out, row.warning);
        EXPECT_EQ(depth(), 1);
        EXPECT_EQ(I->pc, kNoAddr);
        // The call stack has to be empty again before the next row, or the row without a function
        // would still report 'f'.
        if (row.function != nullptr) I->callStack->pop();
        clearStack();
    }
}

TEST_F(ControlOps, EndOfBodyEndsTheRunAndForgetsAnEnteredHandler) {
    const int fails = failing();
    const int start = fails - 2;
    const int handler = op(OcClearError);
    // The failure jumps to this handler, so the run enters it before it reaches the end of the
    // body.
    setTargets(fails, {.tryAt = handler});
    op(OcEnd);
    pushInt(5);
    EXPECT_EQ(run(start), 1);
    // The handler was entered, yet its index is not reported. The same jump without an OcEnd
    // behind it leaves the handler's index in pcOut, as ClearErrorEntersTheTryHandlerCleanly
    // shows.
    EXPECT_EQ(pcOut, -1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(I->pc, kNoAddr);
}

TEST_F(ControlOps, EndOfBodyWithALimitLeavesNoneInPcOut) {
    const int start = op(OcEnd);
    pushInt(5);
    // The second argument is the index at which the run has to stop, here the one right after
    // OcEnd. With such a limit pcOut ends as kNoAddr, where the test above expects -1.
    EXPECT_EQ(run(start, start + 1), 1);
    EXPECT_EQ(pcOut, kNoAddr);
    EXPECT_EQ(depth(), 0);
}

TEST_F(ControlOps, EndOfBodyLeavesTheSameStateWhenABudgetWatchesTheRun) {
    // The end of a body with nothing watching the run takes a shorter way
    // than under an operation budget; both must leave the interpreter alike.
    struct State {
        int result, pc, pcOut, errorFlag, curFlags, pendingCutBack, pendingPcOut, depth;
        const void* cursor;
        bool operator==(const State&) const = default;
    };
    for (const OpCode end : {OcEnd, OcReturnValue}) {
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(testing::Message() << end << (limited ? " limited" : ""));
            // Drops the code of the previous combination, so every combination starts from an
            // empty list.
            shell->code->truncate(0);
            const int start = pushInt(4);
            at(op(end))->flags = VunInstr::kTestEnd;
            pushInt(5);
            const auto runOnce = [&](bool budget) {
                // The budget is set for both runs, so only stepMode differs between them. 100 is
                // far more than these three instructions need, so it can't run out and end the run
                // by itself.
                I->opBudget = 100;
                I->stepMode = budget ? Interpreter::kStepBudget : 0;
                // The limited run stops at start + 3, just past the three instructions emitted
                // above; -1 means no limit.
                const int result = run(start, limited ? start + 3 : -1);
                I->stepMode = 0;
                // The state is copied before clearStack, since the depth left by the run is part
                // of what is compared.
                State state{result,          I->pc,       pcOut,
                            I->errorFlag,    I->curFlags, I->pendingCutBack,
                            I->pendingPcOut, depth(),     I->cursor};
                clearStack();
                return state;
            };
            // The two calls may be evaluated in either order. That does no harm, because runOnce
            // sets the budget and the mode itself and clears the stack when done.
            EXPECT_EQ(runOnce(false), runOnce(true));
        }
    }
}

TEST_F(ControlOps, EndOfTextEndsTheRunAtOnce) {
    const int start = op(OcEndOfText);
    pushInt(5);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(I->pc, -1);
    EXPECT_EQ(I->cursor, nullptr);
    EXPECT_EQ(depth(), 0);
}

TEST_F(ControlOps, QuitEndsThisRunAndEveryLaterOne) {
    const int start = op(OcQuit);
    pushInt(5);
    const int later = pushInt(6);
    EXPECT_EQ(run(start), 1);
    EXPECT_TRUE(I->stopFlag);
    EXPECT_EQ(I->pc, -1);
    // The stop flag stays set after the first run, so this one returns success without running its
    // push of 6, which the empty stack confirms.
    EXPECT_EQ(run(later), 1);
    EXPECT_EQ(depth(), 0);
}

// ---- try blocks and clean-up blocks ----

TEST_F(ControlOps, TryStartMovesTheCutBackDepth) {
    struct Row {
        bool tryStart;
        // The values expected to survive the failure. With OcTryStart run after 1 and 2, the stack
        // is cut back to those two and loses the 3 and the compare's operands; without it the cut
        // goes down to the empty stack.
        std::vector<long> left;
    } rows[] = {{true, {1, 2}}, {false, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tryStart);
        const int start = pushInt(1);
        pushInt(2);
        op(row.tryStart ? OcTryStart : OcNop);
        pushInt(3);
        const int fails = failing();
        const int after = op(OcNop);
        // The `cont` target is where the run resumes after the failure, so the run still ends with
        // 1 and the stack can be examined.
        setTargets(fails, {.cont = after});
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(ints(), row.left);
        clearStack();
    }
}

TEST_F(ControlOps, TryStartEmptiesTheErrorMessage) {
    setting("error.message", new StringValue("earlier"));
    const int start = op(OcTryStart);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(settingText("error.message"), "");
}

TEST_F(ControlOps, ClearErrorEntersTheTryHandlerCleanly) {
    const int start = pushInt(1);
    const int fails = failing();
    const int handler = op(OcClearError);
    pushInt(9);
    // The failure cuts the 1 from the stack before the handler runs, which is why only the
    // handler's own 9 is left at the end.
    setTargets(fails, {.tryAt = handler});
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(pcOut, handler);
    EXPECT_FALSE(I->errorFlag);
    EXPECT_FALSE(I->inHandler);
    EXPECT_EQ(ints(), std::vector<long>({9}));
}

// The clean-up block of a failing instruction: its onError target runs a
// marker push and the end guard.
struct CleanUp {
    int start;
    // Index of the end guard, returned so that a test can give the guard its own try or continue
    // target and so choose where the error goes next.
    int guard;
};

class EndGuard : public ControlOps {
protected:
    // 1, a failing instruction whose onError target is the clean-up (push
    // 7, then 142), then 8.
    CleanUp failingWithCleanUp() {
        const int start = pushInt(1);
        const int fails = failing();
        pushInt(8);
        // Keeps code that runs in order out of the clean-up, which is meant to be entered only
        // through the onError target.
        const int jumpOver = op(OcJump);
        const int cleanUp = pushInt(7);
        const int guard = op(OcEndGuard);
        // The jump lands just behind the guard, so whatever a test emits next follows the whole
        // block.
        at(jumpOver)->arg = op(OcNop);
        setTargets(fails, {.onError = cleanUp});
        return {start, guard};
    }
};

TEST_F(EndGuard, ReachedInOrderGoesOn) {
    const int start = pushInt(1);
    op(OcEndGuard);
    pushInt(2);
    EXPECT_EQ(run(start), 1);
    // With no error being handled the guard does nothing: it keeps the stack and the run goes on
    // to the push of 2.
    EXPECT_EQ(ints(), std::vector<long>({1, 2}));
}

TEST_F(EndGuard, InAHandlerPassesTheErrorToTheTryTarget) {
    CleanUp c = failingWithCleanUp();
    const int handler = op(OcClearError);
    pushInt(9);
    setTargets(c.guard, {.tryAt = handler});
    EXPECT_EQ(run(c.start), 1);
    EXPECT_EQ(pcOut, handler);
    // The failure drops the 1 and skips the 8, then the clean-up pushes 7. Passing the error on to
    // the try target keeps that 7, and the handler adds 9.
    EXPECT_EQ(ints(), std::vector<long>({7, 9}));
}

TEST_F(EndGuard, InAHandlerWithoutTryTargetTakesItsOwnErrorAction) {
    errorAction("break");
    CleanUp c = failingWithCleanUp();
    const int after = pushInt(9);
    // The guard has no try target here, so the `break` action applies and resumes at the guard's
    // own `cont` target, not at one of the instruction that failed first. This time the 7 of the
    // clean-up is cut away too.
    setTargets(c.guard, {.cont = after});
    EXPECT_EQ(run(c.start), 1);
    EXPECT_EQ(ints(), std::vector<long>({9}));
}

// A clean-up inside a function that was called inside a try block passes
// the error on to that try block, whatever `error.action` says: the action
// is chosen with the program counter on the guard, where the call's in-try
// mark is seen.
TEST_F(EndGuard, InAHandlerOfACallInsideATryBlockLeavesTheQuitActionAlone) {
    errorAction("quit");
    GlobalVariableValue* function = variable("f");
    // The mark sits on the function at the top of the call stack and tells that the call was made
    // inside a try block; the guard itself has no try target.
    function->setFlag(Interpreter::kInTryMark);
    I->callStack->push(function);
    CleanUp c = failingWithCleanUp();
    EXPECT_EQ(run(c.start), 0);
    EXPECT_FALSE(I->stopFlag);
    EXPECT_EQ(depth(), 0);
    I->callStack->pop();
}

// ---- loops ----

TEST_F(ControlOps, LoopStepIncrementsTheVariable) {
    GlobalVariableValue* x = variable("x", new IntValue(5));
    // The variable itself is pushed, not its value, because the step has to write the new number
    // back into it. The step also takes it off the stack.
    const int start = pushValue(x);
    op(OcLoopStep);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(heldInt(x), 6);
    EXPECT_EQ(depth(), 0);
}

TEST_F(ControlOps, LoopStepOnAValueWithoutStepFails) {
    auto* counter = keep(new TestValue);
    counter->refuse("inc");
    const int start = pushValue(counter);
    op(OcLoopStep);
    EXPECT_EQ(run(start), 0);
    EXPECT_NE(out.find("wrong loop variable type"), std::string::npos) << out;
    // The failed step has to release its operand: only the code list and the test may still hold
    // it.
    EXPECT_EQ(counter->refCount(), 2);
}

class SetLoop : public ControlOps {
protected:
    // for x in set: push x, push the position, store the position in y and
    // the current item in z; then drop the iterator.
    int forIn(Value* set) {
        // `pushValue(x)` pushes the variable as the place to store an item, while `pushVar(x)` in
        // the body pushes what it holds at that moment.
        const int start = pushValue(x);
        pushValue(set);
        const int first = op(OcForInFirst);
        const int body = pushVar(x);
        op(OcLoopPos);
        pushValue(y);
        op(OcLoopPosStore);
        pushValue(z);
        op(OcForInCurrent);
        pushValue(x);
        // Jumps back to the body as long as the set hands over another item. After the last one
        // the run falls through to the drop.
        op(OcForInNext, body);
        op(OcIteratorDrop);
        // An empty set jumps here, behind the drop. It was never left on the iterator stack, so
        // running the drop would remove the set of an enclosing loop instead.
        at(first)->arg = op(OcNop);
        return start;
    }

    GlobalVariableValue* x = variable("x");
    GlobalVariableValue* y = variable("y");
    GlobalVariableValue* z = variable("z");
};

TEST_F(SetLoop, WalksEveryItemWithItsPosition) {
    auto* set = keep(new CountedSet(3));
    EXPECT_EQ(run(forIn(set)), 1);
    EXPECT_EQ(ints(), std::vector<long>({10, 1, 20, 2, 30, 3}));
    EXPECT_EQ(heldInt(y), 3);
    EXPECT_EQ(heldInt(z), 30);
    EXPECT_EQ(I->iteratorStack->count, 0);
    EXPECT_EQ(set->upLevels, 1);
    // Held by the code list and the test only.
    EXPECT_EQ(set->refCount(), 2);
}

TEST_F(SetLoop, EmptySetJumpsToTheEndAndLeavesTheIteratorStack) {
    auto* outer = keep(new CountedSet(1));
    I->iteratorStack->push(outer);
    // The iterator stack holds a reference of its own to each set. A test that pushes a set by
    // hand has to add that reference, and releaseAll gives it back at the end.
    outer->addRef();
    auto* set = keep(new CountedSet(0));
    EXPECT_EQ(run(forIn(set)), 1);
    EXPECT_EQ(depth(), 0);
    ASSERT_EQ(I->iteratorStack->count, 1);
    EXPECT_EQ(I->iteratorStack->top(), outer);
    EXPECT_EQ(set->upLevels, 0);
    EXPECT_EQ(set->refCount(), 2);
    EXPECT_EQ(outer->upLevels, 0);
    releaseAll(*I->iteratorStack);
}

TEST_F(SetLoop, NonVariableEndsTheRunWithoutAnAction) {
    auto* set = keep(new CountedSet(2));
    const int start = pushInt(1);
    pushValue(set);
    const int first = op(OcForInFirst);
    const int handler = op(OcClearError);
    pushInt(9);
    // The try target is set on purpose and must not be used: the run ends with 0 and the handler's
    // 9 never reaches the stack.
    setTargets(first, {.tryAt = handler});
    setting("error.message", new StringValue(""));
    EXPECT_EQ(run(start), 0);
    // Inside the try block the message is collected, not printed.
    EXPECT_NE(settingText("error.message").find("non-variable in 'for x in set' loop"),
              std::string::npos);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(I->iteratorStack->count, 0);
    EXPECT_EQ(set->refCount(), 2);
}

TEST_F(SetLoop, LoopIteratorPushesTheInnermostSet) {
    auto* set = keep(new CountedSet(2));
    I->iteratorStack->push(set);
    set->addRef();
    const int start = op(OcLoopIterator);
    EXPECT_EQ(run(start), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), set);
    clearStack();
    releaseAll(*I->iteratorStack);
}

TEST_F(SetLoop, NextWithoutIteratorGoesOn) {
    const int start = pushValue(x);
    const int next = op(OcForInNext);
    pushInt(4);
    // The target lies behind the push of 4, so the 4 on the stack proves that no jump was taken
    // when no loop is open.
    at(next)->arg = op(OcNop);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(ints(), std::vector<long>({4}));
}

// Malformed code that asks for the loop position outside every loop fails
// the operation's check instead of reading an empty stack.
TEST_F(SetLoop, PositionWithoutIteratorFailsTheCheck) {
    struct Row {
        OpCode code;
        const char* message;
    } rows[] = {
        {OcLoopPos, "assertion failed: opCode=113"},
        {OcLoopIterator, "assertion failed: opCode=114"},
        {OcLoopPosStore, "assertion failed: opCode=112"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // The output collects across rows, so it is emptied to make sure that the message found
        // belongs to this row.
        out.clear();
        const int start = pushValue(y);
        op(row.code);
        EXPECT_EQ(run(start), 0);
        EXPECT_NE(out.find(row.message), std::string::npos) << out;
        EXPECT_EQ(depth(), 0);
    }
}

// The loop item operations of a store into an outer loop's variable read
// that loop's set and position, not the innermost loop's; a level past the
// open loops is malformed code, and a set run over by an inner loop too that
// cannot tell its outer position apart says so.
TEST_F(SetLoop, OuterLevelReadsItsOwnLoopsSet) {
    auto* outer = keep(new CountedSet(3));
    auto* inner = keep(new CountedSet(2));
    for (CountedSet* set : {outer, inner}) {
        I->iteratorStack->push(set);
        set->addRef();
        // The item itself is not needed, only the set's position. Adopting the returned reference
        // releases it at once.
        ValueRef::adopt(set->getFirstItem(I));
    }
    ValueRef::adopt(outer->getNextItem(I));  // the outer loop at position 2
    // The argument is the number of loops to go outwards: 0 is the innermost loop and 1 the one
    // around it, here `outer`.
    int start = op(OcLoopIterator, 1);
    op(OcLoopPos, 1);
    pushValue(z);
    op(OcForInCurrent, 1);
    EXPECT_EQ(run(start), 1);
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(top(1), outer);
    // The outer set stands at position 2 with item 20, the inner one at position 1 with item 10,
    // so reading the wrong loop would show in both checks.
    EXPECT_EQ(topInt(), 2);
    EXPECT_EQ(heldInt(z), 20);
    clearStack();

    struct Row {
        OpCode code;
        int level;
        const char* message;
    } rows[] = {
        {OcLoopPos, 2, "assertion failed: opCode=113"},
        {OcLoopIterator, 2, "assertion failed: opCode=114"},
        {OcForInCurrent, 5, "assertion failed: opCode=111"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        out.clear();
        start = pushValue(y);
        op(row.code, row.level);
        EXPECT_EQ(run(start), 0);
        EXPECT_NE(out.find(row.message), std::string::npos) << out;
        EXPECT_EQ(depth(), 0);
    }

    // The stack is now outer, inner, inner, so level 1 names the same object as level 0. A
    // CountedSet has a single position, which can't serve two loops, so the operation has to fail
    // instead of giving the inner loop's position.
    I->iteratorStack->push(inner);
    inner->addRef();
    out.clear();
    start = op(OcLoopPos, 1);
    EXPECT_EQ(run(start), 0);
    EXPECT_NE(out.find("can not reach the item of an outer loop over the same set"),
              std::string::npos)
        << out;
    EXPECT_EQ(depth(), 0);
    releaseAll(*I->iteratorStack);
}

TEST_F(ControlOps, IteratorDropOnAnEmptyStackDoesNothing) {
    const int start = op(OcIteratorDrop);
    pushInt(3);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(ints(), std::vector<long>({3}));
}

// ---- iteration operators ----

TEST_F(ControlOps, ForEachPushesTheContainersAnswer) {
    auto* set = keep(new CountedSet(4));
    auto* function = keep(new TestValue);
    // Holds the same set, to show that a variable given as the container is replaced by its value
    // before the operator is applied.
    GlobalVariableValue* holder = variable("s", set);
    struct Row {
        const char* name;
        OpCode code;
        Value* container;
        int answer;
    } rows[] = {
        {"%", OcForEach, set, 4},
        {"%%", OcForEachDeep, set, 104},
        {"% through a variable", OcForEach, holder, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int start = pushValue(row.container);
        pushValue(function);
        op(row.code);
        // Counted after the code is emitted, so the references of the code list are included. The
        // same count after the run means that the run released whatever it took.
        const int holders = function->refCount();
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(ints(), std::vector<long>({row.answer}));
        clearStack();
        EXPECT_EQ(function->refCount(), holders);
    }
}

TEST_F(ControlOps, ForEachFailures) {
    auto* refusing = keep(new CountedSet(2));
    refusing->refuse = true;
    auto* function = keep(new TestValue);
    GlobalVariableValue* empty = variable("e");
    struct Row {
        const char* name;
        Value* container;  // null: the function alone on the stack
    } rows[] = {
        {"refused", refusing},
        {"variable without value", empty},
        {"function alone", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The start is taken before anything is emitted, because the first instruction differs:
        // the container in two rows, the function in the row without one.
        const int start = next();
        if (row.container != nullptr) pushValue(row.container);
        pushValue(function);
        op(OcForEach);
        pushInt(5);
        const int holders = function->refCount();
        EXPECT_EQ(run(start), 0);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(function->refCount(), holders);
    }
    // The code list and the test hold one reference each; a third would mean that the failed
    // operation kept its container.
    EXPECT_EQ(refusing->refCount(), 2);
    EXPECT_EQ(empty->refCount(), 2);
}

}  // namespace
