// Tests of the instruction loop: entry and exit, the push kinds, jumps, the
// integer fast path, the check point and `to`, the failure path and its
// error actions, exceptions of operations, interrupts, the run-depth and
// stack limits, the rare-operation dispatcher's default and the stepping
// debugger.
#include "shell/interpreter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>

#include "base/exceptions.h"
#include "base/vunsignal.h"
#include "shell/loopvalues.h"
#include "shell/vunio.h"
#include "tests/shell/runfixture.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// An interrupt pending for as long as the guard lives.
class SigQuitGuard {
public:
    SigQuitGuard() { sigQuit = 1; }
    ~SigQuitGuard() { sigQuit = 0; }
};

class RunSubCodeTest : public RunFixture {
protected:
    // An instruction that always reaches the check point (it clears the
    // error state and goes on).
    int checkPointOp() { return op(OcClearError); }

    // The counting step of `counter` and the jump back to the loop's test
    // at `test`, whose jump at `exit` leads past them.
    void closeCountingLoop(Value* counter, int test, int exit) {
        pushVar(counter, BcPushOperand);
        op(OcLoopStep);
        op(OcJump, test);
        at(exit)->arg = next();
    }
    // Runs from `from` under an operation budget of `budget` operations (0:
    // none), while an interrupt is pending when `interrupted`; the run's
    // result. The budget and its stop are gone afterwards.
    int runWatched(int from, long budget, bool interrupted) {
        I->opBudget = budget;
        I->stepMode = budget != 0 ? Interpreter::kStepBudget : 0;
        int result;
        {
            std::optional<SigQuitGuard> interrupt;
            if (interrupted) interrupt.emplace();
            result = run(from);
        }
        I->stepMode = 0;
        I->stopFlag = 0;
        return result;
    }

    // Makes the running frame one of the cells `cells`, above the local
    // stack's top, each holding one reference; `closeFrame` releases them
    // and puts the frame before back.
    void openFrame(std::initializer_list<Value*> cells) {
        VunStack<Value*>& locals = *I->localStack;
        savedBase_ = locals.frameBase;
        locals.frameBase = locals.count;
        for (Value* cell : cells) {
            cell->addRef();
            locals.push(cell);
        }
    }
    void closeFrame() {
        VunStack<Value*>& locals = *I->localStack;
        while (locals.count > locals.frameBase) locals.items[--locals.count]->release();
        locals.frameBase = savedBase_;
    }

    // The error line of the dispatcher's refusal of `number`.
    static std::string illegal(int number) {
        return errorLine("illegal instruction code " + std::to_string(number) + "\n");
    }

private:
    int savedBase_ = 0;
};

// ---- entry and exit ----

TEST_F(RunSubCodeTest, PushesConstantsInOrderAndEndsPastTheList) {
    const int first = pushInt(1);
    pushInt(2);
    EXPECT_EQ(run(first), 1);
    EXPECT_EQ(pcOut, -1);
    EXPECT_EQ(ints(), (std::vector<long>{1, 2}));
}

TEST_F(RunSubCodeTest, StartAtOrPastTheEndEndsAtOnce) {
    pushInt(1);
    for (int from : {next(), next() + 5}) {
        SCOPED_TRACE(from);
        pcOut = 77;
        EXPECT_EQ(run(from), 1);
        EXPECT_EQ(pcOut, -1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(I->cursor, nullptr);
    }
}

TEST_F(RunSubCodeTest, EntryClearsTheErrorState) {
    pushInt(1);
    I->errorFlag = 1;
    I->inHandler = 1;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->errorFlag, 0);
    EXPECT_EQ(I->inHandler, 0);
}

TEST_F(RunSubCodeTest, ToStopsAtTheFirstCheckPointAtOrAfterIt) {
    pushInt(1);      // 0
    checkPointOp();  // 1
    pushInt(2);      // 2
    pushInt(3);      // 3
    checkPointOp();  // 4
    pushInt(4);      // 5
    struct Row {
        int to;
        int pcOut;
        std::vector<long> stack;
    } rows[] = {
        {2, 2, {1}},        // the check point after 1 is at 2
        {1, 2, {1}},        // a push at `to` runs on to the next check point
        {3, 5, {1, 2, 3}},  // pushes past `to` up to the next check point
        {5, 5, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        EXPECT_EQ(run(0, row.to), 1);
        EXPECT_EQ(pcOut, row.pcOut);
        EXPECT_EQ(ints(), row.stack);
        clearStack();
    }
}

// ---- sequences run as one step ----

TEST_F(RunSubCodeTest, ASequenceIsReadAgainAfterTheListIsCutIntoIt) {
    // Ran once as compare-and-jump; then the list is cut after the pushes
    // and an addition follows them. The old reading would take the addition
    // for the comparison and read past the list.
    pushInt(1);           // 0
    pushInt(2);           // 1
    op(OcCondLs);         // 2
    op(OcJumpIfCond, 5);  // 3
    pushInt(10);          // 4
    pushInt(20);          // 5
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{20}));
    clearStack();
    shell->code->truncate(2);
    op(OcAdd);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{3}));
}

TEST_F(RunSubCodeTest, ADecodedSumIsReadAgainAfterTheListIsCutIntoIt) {
    // g = g + 5 runs once, decoded with its operands; then the list is cut
    // after the pushes, a subtraction follows them and many records after
    // it (the decoded entries move). The old decoding would add again.
    ValueRef g(new GlobalVariableValue("g", new IntValue(100000)));
    const int first = pushVar(g.get(), BcPushOperand);
    pushVar(g.get(), BcPushValue);
    pushInt(5);
    op(OcAdd);
    op(OcAssign);
    EXPECT_EQ(run(first), 1);
    EXPECT_EQ(integerOperand(g->getValue(I)), 100005);
    shell->code->truncate(first + 3);
    op(OcSub);
    op(OcAssign);
    const int end = op(OcJump, kNoAddr);
    for (int i = 0; i < 1000; ++i) op(OcNop);
    at(end)->arg = next();
    EXPECT_EQ(run(first), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(integerOperand(g->getValue(I)), 100000);
}

TEST_F(RunSubCodeTest, AnAssignedSumLeavesAnotherHolderOfTheNumberAlone) {
    // g = g + 1 twice: first while `other` holds the number g holds, then
    // with the sum g alone holds.
    ValueRef g(new GlobalVariableValue("g", new IntValue(100000)));
    ValueRef other(static_cast<GlobalVariableValue*>(g.get())->heldValue());
    const int first = pushVar(g.get(), BcPushOperand);
    pushVar(g.get(), BcPushValue);
    pushInt(1);
    op(OcAdd);
    op(OcAssign);
    for (int expected : {100001, 100002}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(run(first), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(integerOperand(g->getValue(I)), expected);
        EXPECT_EQ(integerOperand(other.get()), 100000);
    }
}

TEST_F(RunSubCodeTest, APushThatUnlinksFirstIsNotRunAsPartOfASequence) {
    // x < 2, jump on it, where the push of x unlinks x first: x gets a
    // number of its own, which `other` does not share.
    ValueRef x(new GlobalVariableValue("x", new IntValue(100000)));
    ValueRef other(static_cast<GlobalVariableValue*>(x.get())->heldValue());
    const int push = pushVar(x.get(), BcPushValue);
    at(push)->flags |= VunInstr::kUnlink;
    pushInt(2);
    op(OcCondLs);
    op(OcJumpIfNotCond, next() + 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(I->condition, 0);
        EXPECT_NE(static_cast<GlobalVariableValue*>(x.get())->heldValue(), other.get());
        EXPECT_EQ(integerOperand(x->getValue(I)), 100000);
        static_cast<GlobalVariableValue*>(x.get())->setValue(other.get(), I);
    }
}

// ---- the push kinds ----

TEST_F(RunSubCodeTest, PushOfAGlobalVariableReadsItsValue) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(42)));
    pushVar(x.get(), BcPushValue);
    pushVar(x.get(), BcPushVariable);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{42, 42}));
}

TEST_F(RunSubCodeTest, PushOfAVariableWithoutValueGivesTheNoValue) {
    ValueRef x(new GlobalVariableValue("x", nullptr));
    pushVar(x.get());
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), I->noValue);
}

TEST_F(RunSubCodeTest, PushOfALocalVariableReadsItsFrameSlot) {
    ValueRef local(new LocalVariableValue("y", 1, -1));
    ValueRef seven(new IntValue(7));
    VunStack<Value*>& locals = *I->localStack;
    const int savedBase = locals.frameBase;
    locals.frameBase = locals.count;
    locals.push(nullptr);
    locals.push(seven.get());
    pushVar(local.get());
    EXPECT_EQ(run(), 1);
    locals.count -= 2;
    locals.frameBase = savedBase;
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), seven.get());
}

// A local variable made without a frame has slot -1, and one read from a
// packet may name any slot: neither reaches outside the local stack.
TEST_F(RunSubCodeTest, LocalVariableOutsideTheFrameKeepsItsOwnCell) {
    ValueRef frameless(new LocalVariableValue("z", -1, -1));
    ValueRef far(new LocalVariableValue("w", 1 << 20, -1));
    pushVar(frameless.get());
    pushVar(far.get());
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(top(), I->noValue);
    EXPECT_EQ(I->valueStack->items[0], I->noValue);
    for (Value* local : {frameless.get(), far.get()}) {
        ValueRef five(new IntValue(5));
        EXPECT_TRUE(local->setValue(five.get(), I));
        EXPECT_EQ(local->getValue(I), five.get());
    }
}

TEST_F(RunSubCodeTest, ReferenceIsResolvedByValuePushOnly) {
    auto* target = new TestValue;
    ValueRef hold(target);
    auto* reference = new TestValue;
    reference->setFlag(kFlagReference);
    reference->answers["getValue"] = target;
    ValueRef holder(new GlobalVariableValue("r", reference));
    pushVar(holder.get(), BcPushValue);
    pushVar(holder.get(), BcPushVariable);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(top(1), target);
    EXPECT_EQ(top(0), reference);
}

TEST_F(RunSubCodeTest, UnlinkFlagUnlinksTheOperandBeforeThePush) {
    auto* v = new TestValue;
    pushValue(v);
    pushValue(v);
    at(1)->flags |= VunInstr::kUnlink;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(v->count("Unlink"), 1);
    EXPECT_EQ(depth(), 2);
}

TEST_F(RunSubCodeTest, PushHoldsOneReferencePerEntry) {
    auto* v = new TestValue;
    pushValue(v);  // the record's reference
    pushValue(v);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(v->refCount(), 4);
    clearStack();
    EXPECT_EQ(v->refCount(), 2);
}

// ---- jumps ----

TEST_F(RunSubCodeTest, JumpsTakeTheirTargetByTheTruthOfTheValue) {
    ValueRef str(new StringValue("x"));
    struct Row {
        const char* name;
        OpCode jump;
        Value* tested;  // null: the integer `number`
        int number;
        bool jumps;
        bool pops;
    } rows[] = {
        {"47 on 1", OcPopJumpIfTrue, nullptr, 1, true, true},
        {"47 on 0", OcPopJumpIfTrue, nullptr, 0, false, true},
        {"49 on 0", OcPopJumpIfFalse, nullptr, 0, true, true},
        {"49 on -3", OcPopJumpIfFalse, nullptr, -3, false, true},
        {"48 on 2", OcJumpIfTrue, nullptr, 2, true, false},
        {"48 on 0", OcJumpIfTrue, nullptr, 0, false, false},
        {"50 on 0", OcJumpIfFalse, nullptr, 0, true, false},
        {"50 on 5", OcJumpIfFalse, nullptr, 5, false, false},
        {"48 on true", OcJumpIfTrue, sharedLogical(true), 0, true, false},
        {"50 on false", OcJumpIfFalse, sharedLogical(false), 0, true, false},
        {"48 on a string never jumps", OcJumpIfTrue, str.get(), 0, false, false},
        {"50 on a string never jumps", OcJumpIfFalse, str.get(), 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int start = next();
        if (row.tested != nullptr) {
            pushValue(row.tested);
        } else {
            pushInt(row.number);
        }
        op(row.jump, start + 4);  // start + 1
        pushInt(100);             // start + 2: not jumped
        op(OcJump, start + 5);    // start + 3
        pushInt(200);             // start + 4: jumped
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(depth(), row.pops ? 1 : 2);
        EXPECT_EQ(topInt(), row.jumps ? 200 : 100);
        clearStack();
    }
}

TEST_F(RunSubCodeTest, PopJumpAsksOtherValuesForTheirLogicalForm) {
    struct Row {
        const char* name;
        Value* logical;  // what asLogicalValue answers; null refuses
        bool jumps;
    } rows[] = {
        {"true", sharedLogical(true), true},
        {"false", sharedLogical(false), false},
        {"refused", nullptr, false},
        {"not a logical", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* v = new TestValue;
        if (row.logical != nullptr) {
            v->answers["asLogicalValue"] = row.logical;
        } else if (std::string(row.name) == "refused") {
            v->refuse("asLogicalValue");
        }  // else it answers itself, which is no logical
        const int start = pushValue(v);
        op(OcPopJumpIfTrue, start + 3);
        pushInt(100);
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(v->count("asLogicalValue"), 1);
        EXPECT_EQ(depth(), row.jumps ? 0 : 1);
        EXPECT_EQ(v->refCount(), 1) << "popped and released";
        clearStack();
    }
}

TEST_F(RunSubCodeTest, CompareAndSetFillsTheConditionForTheConditionalJumps) {
    struct Row {
        OpCode compare;
        int left, right;
        bool condition;
    } rows[] = {
        {OcCondEq, 3, 3, true},   {OcCondEq, 3, 4, false},  {OcCondLs, 3, 4, true},
        {OcCondLs, 4, 4, false},  {OcCondGt, 5, 4, true},   {OcCondGt, 4, 4, false},
        {OcCondLse, 4, 4, true},  {OcCondLse, 5, 4, false}, {OcCondGte, 4, 4, true},
        {OcCondGte, 3, 4, false}, {OcCondLs, -1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.compare << " " << row.left << " " << row.right);
        const int start = pushInt(row.left);
        pushInt(row.right);
        op(row.compare);
        op(OcJumpIfCond, start + 6);      // start + 3
        pushInt(0);                       // start + 4
        op(OcJump, start + 7);            // start + 5
        pushInt(1);                       // start + 6
        op(OcJumpIfNotCond, start + 10);  // start + 7
        pushInt(1);                       // start + 8
        op(OcJump, start + 11);           // start + 9
        pushInt(0);                       // start + 10
        EXPECT_EQ(run(start), 1);
        EXPECT_EQ(I->condition, row.condition ? 1 : 0);
        const long c = row.condition ? 1 : 0;
        EXPECT_EQ(ints(), (std::vector<long>{c, c}));
        clearStack();
    }
}

// A test of a local against a constant, as a function body begins, decoded
// for the calls the loop runs in place: the jump resolved to where each
// outcome goes, a jump back left to the records, and what the records
// there do with the local compared (read for it when not read yet).
TEST_F(RunSubCodeTest, ACallsTestResolvesItsJumpAndReadsWhereItGoes) {
    ValueRef n(new LocalVariableValue("n", 1, -1));
    ValueRef m(new LocalVariableValue("m", 0, -1));
    struct Row {
        OpCode jump;
        int target;            // relative to the test's first record
        bool returnsCompared;  // the record after the jump returns `n`, else `m`
        bool decoded;
        int body, exit;  // relative, when decoded
        uint8_t flags;
    } rows[] = {
        // The compiler's form: past the return on a false condition.
        {OcJumpIfNotCond, 6, true, true, 4, 6, DecodedInstr::kBodyReturnsLocal},
        {OcJumpIfNotCond, 6, false, true, 4, 6, 0},
        // On a true condition the return after the jump is where it fails.
        {OcJumpIfCond, 6, true, true, 6, 4, DecodedInstr::kBodyReturnsLocal},
        {OcJumpIfCond, 6, false, true, 6, 4, DecodedInstr::kBodyReturnsLocal},
        // A jump to the record after the test goes there either way.
        {OcJumpIfNotCond, 4, true, true, 4, 4, DecodedInstr::kBodyReturnsLocal},
        // Back to the test, or before it: the loop's jump.
        {OcJumpIfNotCond, 0, true, false, 0, 0, 0},
        {OcJumpIfNotCond, 3, true, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.jump << " " << row.target << " " << row.returnsCompared);
        const int start = next();
        pushVar(n.get());                                  // start
        pushInt(2);                                        // start + 1
        op(OcCondLs);                                      // start + 2
        op(row.jump, start + row.target);                  // start + 3
        pushVar(row.returnsCompared ? n.get() : m.get());  // start + 4
        op(OcReturnValue);                                 // start + 5
        pushVar(n.get());                                  // start + 6
        op(OcReturnValue);                                 // start + 7
        // The loop's reading of the test's records.
        at(start)->fusion = kFusionCompareLsJumpLocal;
        const DecodedInstr d = decodeCallTest(shell->code->items, static_cast<unsigned>(start),
                                              static_cast<unsigned>(next()));
        EXPECT_EQ(d.fusion, kFusionCompareLsJumpLocal);
        if (!row.decoded) {
            EXPECT_EQ(d.op, kDecodedRecord);
            continue;
        }
        ASSERT_EQ(d.op, kDecodedCallTest);
        EXPECT_EQ(d.compare, static_cast<uint8_t>(OcCondLs));
        EXPECT_EQ(d.aSlot, 1);
        EXPECT_EQ(d.a, n.get());
        EXPECT_EQ(d.b, at(start + 1)->operand);
        EXPECT_EQ(d.body, start + row.body);
        EXPECT_EQ(d.exit, start + row.exit);
        EXPECT_EQ(d.flags, row.flags);
        // The return where the run goes when the comparison holds was read
        // as the loop reads it; one where it goes otherwise is no call and
        // is left to the loop.
        EXPECT_EQ(at(start + row.body)->fusion, kFusionReturnLocal);
        if (row.exit != row.body) {
            EXPECT_EQ(at(start + row.exit)->fusion, kFusionUnread);
        }
    }
}

// A test whose first record is no compare-and-jump of a local, or whose
// records end before its jump, is left to its records.
TEST_F(RunSubCodeTest, OnlyAWholeTestOfALocalDecodesAsACallsTest) {
    ValueRef n(new LocalVariableValue("n", 0, -1));
    const int start = pushVar(n.get());
    pushInt(2);
    op(OcCondLs);
    op(OcJumpIfNotCond, start + 6);
    const auto decode = [&](unsigned size) {
        return decodeCallTest(shell->code->items, static_cast<unsigned>(start), size).op;
    };
    for (uint8_t fusion : {kFusionUnread, kFusionNone, kFusionCompareLsJump, kFusionReturnLocal}) {
        at(start)->fusion = fusion;
        EXPECT_EQ(decode(static_cast<unsigned>(next())), kDecodedRecord) << int{fusion};
    }
    at(start)->fusion = kFusionCompareLsJumpLocal;
    EXPECT_EQ(decode(static_cast<unsigned>(start + 3)), kDecodedRecord);
    // Its targets lie past the list's end: nothing is read there.
    EXPECT_EQ(decode(static_cast<unsigned>(next())), kDecodedCallTest);
}

TEST_F(RunSubCodeTest, NoOperationsOnlyGoOn) {
    for (OpCode nop : {OcNop102, OcNop, OcNop120, OcNop121}) op(nop);
    pushInt(3);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{3}));
    EXPECT_EQ(out, "");
}

// ---- the integer fast path ----

TEST_F(RunSubCodeTest, IntegerFastPath) {
    enum Kind { Shared, Pooled, Logical, Widened };
    struct Row {
        int left;
        OpCode code;
        int right;
        long result;
        Kind kind;
    } rows[] = {
        {2147483647, OcAdd, 1, 2147483648L, Widened},
        // A difference beyond 32 bits widens as a sum does (it wrapped).
        {-2147483647 - 1, OcSub, 1, -2147483649L, Widened},
        {2147483647, OcSub, -1, 2147483648L, Widened},
        {1, OcShl, 33, 2, Shared},
        {-8, OcShr, 1, -4, Pooled},
        {1, OcShl, 31, -2147483647L - 1, Pooled},
        {-1, OcShr, 63, -1, Pooled},
        {2, OcAdd, 3, 5, Shared},
        {250, OcAdd, 249, 499, Shared},
        {250, OcAdd, 250, 500, Pooled},
        {-1, OcAdd, 0, -1, Pooled},
        {7, OcSub, 9, -2, Pooled},
        {6, OcBitAnd, 3, 2, Shared},
        {6, OcBitOr, 3, 7, Shared},
        {3, OcEq, 3, 1, Logical},
        {3, OcEq, 4, 0, Logical},
        {3, OcLs, 4, 1, Logical},
        {4, OcGt, 4, 0, Logical},
        {4, OcLse, 4, 1, Logical},
        {3, OcGte, 4, 0, Logical},
        {3, OcNeq, 4, 1, Logical},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.left << " op " << row.code << " " << row.right);
        const int start = pushInt(row.left);
        pushInt(row.right);
        op(row.code);
        EXPECT_EQ(run(start), 1);
        ASSERT_EQ(depth(), 1);
        Value* result = top();
        EXPECT_EQ(integerOperand(result), row.result);
        switch (row.kind) {
        case Shared: EXPECT_EQ(result, I->smallInts[row.result]); break;
        case Pooled: {
            auto* pooled = dynamic_cast<FastIntValue*>(result);
            ASSERT_NE(pooled, nullptr);
            EXPECT_EQ(pooled->interpreter(), I);
            EXPECT_EQ(result->refCount(), 1);
            break;
        }
        case Logical: EXPECT_EQ(result, sharedLogical(row.result != 0)); break;
        case Widened: EXPECT_EQ(result->subtype(), kSubtypeLong); break;
        }
        clearStack();
    }
}

TEST_F(RunSubCodeTest, SameObjectIsEqualEvenWhenItsEqRefuses) {
    auto* x = new TestValue;
    x->refuseAll = true;
    pushValue(x);
    pushValue(x);
    op(OcEq);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), sharedLogical(true));
    EXPECT_EQ(x->count("eq"), 0);
    EXPECT_EQ(x->refCount(), 2) << "both operands released; the records hold the rest";
}

TEST_F(RunSubCodeTest, WideAndCharacterOperandsLeaveTheFastPath) {
    struct Row {
        const char* name;
        Value* left;
        Value* right;
        long result;
        int subtype;
    } rows[] = {
        {"64-bit left", new BigIntValue(2), new IntValue(3), 5, kSubtypeLong},
        {"64-bit right", new IntValue(2), new BigIntValue(3), 5, kSubtypeLong},
        {"character", new CharValue('A'), new IntValue(1), 'B', kSubtypeChar},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int start = pushValue(row.left);
        pushValue(row.right);
        op(OcAdd);
        EXPECT_EQ(run(start), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top()->subtype(), row.subtype);
        EXPECT_EQ(integerOperand(top()), row.result);
        clearStack();
    }
}

// ---- failures that end the run ----

TEST_F(RunSubCodeTest, IllegalOperationNumbersFailThroughTheDispatcher) {
    for (int number : {27, 29, 36, 76, 93, 165, 175, 179, 191, 204, 209, 217, 229, 231, 1000}) {
        SCOPED_TRACE(number);
        out.clear();
        const int start = op(static_cast<OpCode>(number));
        EXPECT_EQ(run(start), 0);
        EXPECT_THAT(out, HasSubstr(illegal(number)));
        EXPECT_EQ(I->pc, -1);
    }
}

TEST_F(RunSubCodeTest, UnknownKindEndsTheRunWithoutCuttingBack) {
    pushInt(1);
    append(new VunInstr(new IntValue(2), true));  // kind 4
    pushInt(3);
    I->valueStack->push(I->smallInts[9]);
    I->smallInts[9]->addRef();
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr(errorLine("unknown instruction type '4'\n")));
    EXPECT_EQ(ints(), (std::vector<long>{9, 1}));
}

TEST_F(RunSubCodeTest, BreakWithoutContinueTargetAbandonsTheRun) {
    pushInt(0);
    EXPECT_EQ(run(), 1);  // the entry depth of the next run is 1
    const int start = pushInt(5);
    pushInt(6);
    op(OcThis);
    pushInt(7);
    EXPECT_EQ(run(start), 0);
    EXPECT_EQ(I->pc, -1);
    EXPECT_EQ(ints(), (std::vector<long>{0}));
}

TEST_F(RunSubCodeTest, BreakGoesOnAtTheContinueTarget) {
    pushInt(5);
    const int failing = op(OcThis);
    pushInt(6);
    const int resume = pushInt(7);
    setTargets(failing, {.cont = resume});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{7}));
    EXPECT_EQ(I->errorFlag, 0);
}

TEST_F(RunSubCodeTest, ContinueTargetMinusOneEndsTheRunWithFailure) {
    const int failing = op(OcThis);
    pushInt(7);
    setTargets(failing, {.cont = -1});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
}

TEST_F(RunSubCodeTest, QuitActionStopsThisAndEveryLaterRun) {
    errorAction("quit");
    op(OcThis);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(I->stopFlag, 1);
    const int later = pushInt(1);
    EXPECT_EQ(run(later), 1);
    EXPECT_EQ(depth(), 0);
    I->stopFlag = 0;
}

TEST_F(RunSubCodeTest, ExitActionJumpsToTheExitTargetAndFails) {
    errorAction("exit");
    const int withTarget = op(OcThis);
    setTargets(withTarget, {.exit = 12});
    EXPECT_EQ(run(withTarget), 0);
    EXPECT_EQ(I->pc, 12);
    const int without = op(OcThis);
    EXPECT_EQ(run(without), 0);
    EXPECT_EQ(I->pc, -1);
}

TEST_F(RunSubCodeTest, NoneActionIsBreak) {
    errorAction("none");
    pushInt(1);
    const int failing = op(OcThis);
    const int resume = pushInt(2);
    setTargets(failing, {.cont = resume});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{2}));
}

// ---- exceptions of operations ----

TEST_F(RunSubCodeTest, ExceptionsOfAnOperationAreReportedAndTakeTheErrorAction) {
    struct Row {
        const char* name;
        std::function<void()> thrower;
        const char* message;
    } rows[] = {
        {"assertion", [] { throw EAssert(); }, "assertion failed: opCode=47\n"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "out of memory\n"},
        {"out of memory", [] { throw EOutOfMemory(); }, "out of memory\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        auto* v = new TestValue;
        v->onCall = [&row](const char* op) {
            if (std::string(op) == "asLogicalValue") row.thrower();
        };
        const int start = pushInt(1);
        pushValue(v);
        const int failing = op(OcPopJumpIfTrue, kNoAddr);
        pushInt(2);
        const int resume = pushInt(3);
        setTargets(failing, {.cont = resume});
        EXPECT_EQ(run(start), 1);
        EXPECT_THAT(out, HasSubstr(errorLine(row.message)));
        EXPECT_EQ(ints(), (std::vector<long>{3})) << "cut back, then the continue target";
        EXPECT_EQ(v->refCount(), 1) << "the operand went with the cut-back";
        clearStack();
    }
}

TEST_F(RunSubCodeTest, ExceptionWithoutContinueTargetAbandonsTheRun) {
    auto* v = new TestValue;
    v->onCall = [](const char*) { throw EAssert(); };
    pushValue(v);
    op(OcPopJumpIfFalse, kNoAddr);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr(errorLine("assertion failed: opCode=49\n")));
    EXPECT_EQ(I->pc, -1);
    EXPECT_EQ(depth(), 0);
}

TEST_F(RunSubCodeTest, ExceptionOfAPushIsReportedForThePush) {
    auto* v = new TestValue;
    v->onCall = [](const char*) { throw std::bad_alloc(); };
    pushInt(1);
    const int failing = pushVar(v);
    const int resume = pushInt(2);
    setTargets(failing, {.cont = resume});
    EXPECT_EQ(run(), 1);
    EXPECT_THAT(out, HasSubstr(errorLine("out of memory\n")));
    EXPECT_EQ(ints(), (std::vector<long>{2}));
}

// ---- the interrupt flag ----

TEST_F(RunSubCodeTest, ACountingLoopRunsItsTestAfterTheStepAsTheOperationsWould) {
    // while test <= 3: push 7; j += 1; i += 1 (the counting step and its
    // jump back to the test). The test reads the counter just stepped,
    // another variable, or the counter while another holder keeps its
    // number; an operation budget or an interrupt ends the loop at the
    // jump back. Each ends as the operations one by one would end it.
    struct Row {
        const char* what;
        bool testsCounter;
        bool counterShared;
        long budget;  // 0: none
        bool interrupted;
        std::vector<long> pushed;
        long counterAfter;
    } rows[] = {
        {"the counter", true, false, 0, false, {7, 7, 7}, 4},
        {"another variable", false, false, 0, false, {7, 7, 7, 7}, 5},
        {"a shared counter", true, true, 0, false, {7, 7, 7}, 4},
        {"a budget of two jumps", true, false, 2, false, {7, 7}, 3},
        {"an interrupt", true, false, 0, true, {7}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shell->code->truncate(0);
        ValueRef counter(new GlobalVariableValue("i", new IntValue(1)));
        ValueRef other(new GlobalVariableValue("j", new IntValue(0)));
        ValueRef holder(static_cast<GlobalVariableValue*>(counter.get())->heldValue());
        if (!row.counterShared) holder = ValueRef();
        // j steps with i but one behind, so testing j takes one more round.
        const int test = pushVar(row.testsCounter ? counter.get() : other.get());
        pushInt(3);
        op(OcCondLse);
        const int exit = op(OcJumpIfNotCond);
        pushInt(7);
        pushVar(other.get(), BcPushOperand);
        op(OcLoopStep);
        closeCountingLoop(counter.get(), test, exit);
        EXPECT_EQ(runWatched(test, row.budget, row.interrupted), 1);
        EXPECT_EQ(ints(), row.pushed);
        EXPECT_EQ(integerOperand(counter->getValue(I)), row.counterAfter);
        if (holder) {
            EXPECT_EQ(integerOperand(holder.get()), 1);
        }
        clearStack();
    }
}

TEST_F(RunSubCodeTest, ALocalSumInACountingLoopEndsAsItsOperationsWould) {
    // In a frame of three cells (s, i, n): for i = 1, 100: s = s + i, with
    // the sum, the counter and the limit locals. The sum starts as a plain
    // integer, one about to widen past 32 bits, a real, or a number another
    // holder keeps; an operation budget or an interrupt ends the loop at
    // the jump back, on the first passes or on those the loop repeats on
    // the numbers alone. Each ends as the operations one by one would end
    // it.
    struct Row {
        const char* what;
        double start;
        bool real;
        bool limitLocal;
        bool shared;
        long budget;  // 0: none
        bool interrupted;
        double sum;
        long counterAfter;
    } rows[] = {
        {"a constant limit", 1000, false, false, false, 0, false, 6050, 101},
        {"a local limit", 1000, false, true, false, 0, false, 6050, 101},
        {"a sum that widens", 2147483000, false, true, false, 0, false, 2147488050, 101},
        {"a real sum", 0.5, true, true, false, 0, false, 5050.5, 101},
        {"a shared sum", 1000, false, true, true, 0, false, 6050, 101},
        {"a budget of two jumps", 1000, false, true, false, 2, false, 1003, 3},
        {"a budget that ends the repeated passes", 1000, false, true, false, 50, false, 2275, 51},
        {"a budget that ends a widening sum's passes", 2147483000, false, false, false, 60, false,
         2147484830, 61},
        {"an interrupt", 1000, false, true, false, 0, true, 1001, 2},
    };
    ValueRef sum(new LocalVariableValue("s", 0, -1));
    ValueRef counter(new LocalVariableValue("i", 1, -1));
    ValueRef limit(new LocalVariableValue("n", 2, -1));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shell->code->truncate(0);
        Value* start = row.real ? static_cast<Value*>(new RealValue(row.start))
                                : new IntValue(static_cast<int>(row.start));
        ValueRef holder(start);
        openFrame({start, new IntValue(1), new IntValue(100)});
        if (!row.shared) holder = ValueRef();
        const int test = pushVar(counter.get());
        if (row.limitLocal) {
            pushVar(limit.get());
        } else {
            pushInt(100);
        }
        op(OcCondLse);
        const int exit = op(OcJumpIfNotCond);
        pushVar(sum.get(), BcPushOperand);
        pushVar(sum.get(), BcPushValue);
        pushVar(counter.get(), BcPushValue);
        op(OcAdd);
        op(OcAssign);
        closeCountingLoop(counter.get(), test, exit);
        EXPECT_EQ(runWatched(test, row.budget, row.interrupted), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(numericOperand(sum->getValue(I)), row.sum);
        EXPECT_EQ(integerOperand(counter->getValue(I)), row.counterAfter);
        if (holder) {
            EXPECT_EQ(numericOperand(holder.get()), row.start);
        }
        closeFrame();
        clearStack();
    }
}

TEST_F(RunSubCodeTest, AWhileLoopOfSumsEndsAsItsOperationsWould) {
    // while i < n: i = i + 1; s = s + i, with globals or with the locals of
    // a frame (s, i, n), n a constant 100 or a variable. The counter starts
    // as a plain integer or near the largest one (it widens in the middle);
    // an operation budget or an interrupt ends the loop at the jump back.
    struct Row {
        const char* what;
        bool locals;
        bool limitVariable;
        int start;
        long budget;  // 0: none
        bool interrupted;
        long sum;
        long counterAfter;
    } rows[] = {
        {"globals", false, true, 0, 0, false, 6050, 100},
        {"a constant limit", false, false, 0, 0, false, 6050, 100},
        {"locals", true, true, 0, 0, false, 6050, 100},
        {"a counter that widens", true, true, 2147483600, 0, false, 1000 + 100L * 2147483600 + 5050,
         2147483700},
        {"a budget of two jumps", true, true, 0, 2, false, 1003, 2},
        {"an interrupt", false, true, 0, 0, true, 1001, 1},
        {"an interrupt on locals", true, true, 0, 0, true, 1001, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shell->code->truncate(0);
        const long limitValue = row.start == 0 ? 100 : 2147483700L;
        ValueRef start(new IntValue(row.start));
        ValueRef sum, counter, limit;
        if (row.locals) {
            openFrame({new IntValue(1000), start.get(), makeWholeValue(limitValue)});
            sum = ValueRef(new LocalVariableValue("s", 0, -1));
            counter = ValueRef(new LocalVariableValue("i", 1, -1));
            limit = ValueRef(new LocalVariableValue("n", 2, -1));
        } else {
            sum = ValueRef(new GlobalVariableValue("s", new IntValue(1000)));
            counter = ValueRef(new GlobalVariableValue("i", start.get()));
            limit = ValueRef(new GlobalVariableValue("n", makeWholeValue(limitValue)));
        }
        start = ValueRef();
        const int test = pushVar(counter.get());
        if (row.limitVariable) {
            pushVar(limit.get());
        } else {
            pushInt(static_cast<int>(limitValue));
        }
        op(OcCondLs);
        const int exit = op(OcJumpIfNotCond);
        for (Value* var : {counter.get(), sum.get()}) {
            pushVar(var, BcPushOperand);
            pushVar(var, BcPushValue);
            if (var == counter.get()) {
                pushInt(1);
            } else {
                pushVar(counter.get(), BcPushValue);
            }
            op(OcAdd);
            op(OcAssign);
        }
        op(OcJump, test);
        at(exit)->arg = next();
        EXPECT_EQ(runWatched(test, row.budget, row.interrupted), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(integerOperand(sum->getValue(I)), row.sum);
        EXPECT_EQ(integerOperand(counter->getValue(I)), row.counterAfter);
        if (row.locals) closeFrame();
        clearStack();
    }
}

TEST_F(RunSubCodeTest, InterruptEndsAFailingRunWithoutAnErrorAction) {
    errorAction("quit");
    pushInt(1);
    op(OcThis);
    pushInt(2);
    SigQuitGuard interrupted;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->stopFlag, 0);
    EXPECT_EQ(ints(), (std::vector<long>{1})) << "results stay, nothing cut back";
}

TEST_F(RunSubCodeTest, InterruptEndsEveryNestingLevel) {
    const int inner = op(OcThis);
    pushInt(8);
    int innerResult = -1;
    auto* nested = new TestValue;
    nested->answers["getValue"] = I->smallInts[4];
    nested->onCall = [&](const char*) {
        // As a call does, the caller keeps its own program counter.
        const int savedPc = I->pc;
        int innerPcOut = 0;
        innerResult = I->runSubCode(inner, -1, innerPcOut);
        I->pc = savedPc;
    };
    const int outer = pushVar(nested);
    checkPointOp();
    pushInt(9);
    SigQuitGuard interrupted;
    EXPECT_EQ(run(outer), 1);
    EXPECT_EQ(innerResult, 1);
    EXPECT_EQ(ints(), (std::vector<long>{4}));
}

TEST_F(RunSubCodeTest, LoopOfPushesAndJumpsIsInterruptedAtItsJumpBack) {
    // A loop made only of inline cases reaches no check point: the jump
    // back reads the flag, so the loop ends there with its results kept.
    // Such a loop once ran on until the stack was full.
    const int start = pushInt(1);
    op(OcJump, start);
    SigQuitGuard interrupted;
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(ints(), (std::vector<long>{1}));
}

TEST_F(RunSubCodeTest, ConditionalJumpBackIsInterruptedAForwardJumpIsNot) {
    // A jump back on a popped condition stops; a jump forward goes on.
    const int loop = pushInt(1);
    op(OcPopJumpIfTrue, loop);
    const int skip = op(OcJump, loop + 4);
    pushInt(9);
    pushInt(2);
    SigQuitGuard interrupted;
    EXPECT_EQ(run(loop), 1);
    EXPECT_TRUE(ints().empty());
    EXPECT_EQ(run(skip), 1);
    EXPECT_EQ(ints(), (std::vector<long>{2}));
}

TEST_F(RunSubCodeTest, ABudgetStopsALoopClosedByACompareAndJumpBack) {
    // do: i += 1 while i < 100 (the sum-and-assign sequence, then a
    // compare-and-jump sequence whose jump goes back). Neither sequence
    // reaches a check point: under a budget the jump back spends one
    // operation, so a budget of 5 ends the loop at its fifth jump back;
    // without one it runs to its end. An endless loop of the same kind once
    // ran on under any budget.
    struct Row {
        const char* what;
        long budget;  // 0: none
        int stopFlag;
        long iAfter;
    } rows[] = {
        {"no budget", 0, 0, 100},
        {"a budget of five jumps", 5, 1, 5},
        {"a budget larger than the loop", 1000, 0, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shell->code->truncate(0);
        ValueRef counter(new GlobalVariableValue("i", new IntValue(0)));
        const int body = pushVar(counter.get(), BcPushOperand);
        pushVar(counter.get());
        pushInt(1);
        op(OcAdd);
        op(OcAssign);
        pushVar(counter.get());
        pushInt(100);
        op(OcCondLs);
        op(OcJumpIfCond, body);
        I->opBudget = row.budget;
        I->stepMode = row.budget != 0 ? Interpreter::kStepBudget : 0;
        EXPECT_EQ(run(body), 1);
        const int stopped = I->stopFlag;
        I->stepMode = 0;
        I->stopFlag = 0;
        EXPECT_EQ(stopped, row.stopFlag);
        EXPECT_EQ(integerOperand(counter->getValue(I)), row.iAfter);
        EXPECT_TRUE(ints().empty());
        clearStack();
    }
}

// ---- limits ----

TEST_F(RunSubCodeTest, FullValueStackRaisesStackOverflow) {
    // 1001 pushes: the 1001st finds the stack full.
    for (int i = 0; i < 1001; ++i) pushInt(i);
    EXPECT_THROW(run(), EStackOverflow);
    EXPECT_EQ(depth(), I->valueStack->capacity);
    EXPECT_EQ(I->runDepth, 0);
}

TEST_F(RunSubCodeTest, EndlessReentryRaisesStackOverflowBeforeTheNativeStackEnds) {
    const char* outermost = nullptr;
    const char* innermost = nullptr;
    int deepest = 0;
    auto* callable = new TestValue;
    const int start = pushVar(callable);
    callable->onCall = [&](const char*) {
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (outermost == nullptr) outermost = here;
        innermost = here;
        deepest = I->runDepth;
        int innerPcOut = 0;
        I->runSubCode(start, -1, innerPcOut);
    };
    EXPECT_THROW(run(start), EStackOverflow);
    EXPECT_EQ(deepest, Interpreter::kMaxRunDepth);
    EXPECT_EQ(I->runDepth, 0);
    RecordProperty("bytesPerRun",
                   static_cast<int>((outermost - innermost) / (deepest > 1 ? deepest - 1 : 1)));
}

TEST_F(RunSubCodeTest, ReentryWithLargeNativeFramesStopsAtTheNativeStackBudget) {
    // 64 KB of native stack between two runs: the budget, not the run
    // count, ends the nesting.
    int deepest = 0;
    auto* callable = new TestValue;
    const int start = pushVar(callable);
    callable->onCall = [&](const char*) {
        volatile char frame[64 * 1024];
        frame[0] = 1;
        deepest = I->runDepth;
        int innerPcOut = 0;
        I->runSubCode(start, -1, innerPcOut);
        frame[1] = frame[0];
    };
    EXPECT_THROW(run(start), EStackOverflow);
    EXPECT_GT(deepest, 10);
    EXPECT_LT(deepest, Interpreter::kMaxRunDepth);
    EXPECT_EQ(I->runDepth, 0);
}

// ---- the rare-operation dispatcher ----

TEST_F(RunSubCodeTest, DispatcherRefusesNumbersWithoutACase) {
    for (int number : {27, 36, 0, 38, 119, 209, 231, 5000, -1}) {
        SCOPED_TRACE(number);
        out.clear();
        I->errorFlag = 1;
        int pc = 4;
        EXPECT_EQ(I->performInstr(number, 0, pc), 0);
        EXPECT_EQ(pc, 4);
        EXPECT_EQ(I->errorFlag, 0);
        EXPECT_THAT(out, HasSubstr(illegal(number)));
    }
}

TEST_F(RunSubCodeTest, DispatcherSuccessAdvancesAndReachesTheCheckPoint) {
    const int nop = op(OcNop147);
    pushInt(1);
    int pc = nop;
    I->cursor = nullptr;
    EXPECT_EQ(I->performInstr(OcNop147, 0, pc), 1);
    EXPECT_EQ(pc, nop + 1);
    EXPECT_EQ(I->cursor, &shell->code->items[nop + 1]);
    EXPECT_EQ(run(nop, nop + 1), 1);
    EXPECT_EQ(pcOut, nop + 1);
    EXPECT_EQ(depth(), 0);
}

// ---- the stepping debugger ----

class StepDebuggerTest : public RunSubCodeTest {
protected:
    void SetUp() override {
        RunSubCodeTest::SetUp();
        answers().clear();
        asked() = 0;
        source_ = Source::copyOf("a = 1\nb = 2\n\n\nc = 3\nd = 4\n", VunString("script.vun"));
        shell->sources->Insert(source_);
        I->readDebugAnswer = [](const char* prompt, const char* initial, const char* keys,
                                VunString& answer) {
            EXPECT_STREQ(prompt, "Debug(N(ext)/S(tep)/C(ontinue)> ");
            EXPECT_STREQ(initial, "N");
            EXPECT_STREQ(keys, "NSC");
            ++asked();
            if (answers().empty()) return false;
            answer = VunString(answers().front().c_str());
            answers().erase(answers().begin());
            return true;
        };
        I->stepMode = 1;
    }
    void TearDown() override {
        I->stepMode = 0;
        I->stopFlag = 0;
        RunSubCodeTest::TearDown();
    }

    // A check-point instruction whose line start is the line after
    // `previous` in the source text (so the debugger shows `previous`).
    int stepAfter(const char* previous) {
        const int index = checkPointOp();
        const char* text = source_->text;
        const char* found = std::strstr(text, previous);
        const char* start = std::strchr(found, '\n') + 1;
        while (*start == '\n') ++start;
        at(index)->source = source_;
        at(index)->lineStart = start;
        return index;
    }

    static std::vector<std::string>& answers() {
        static std::vector<std::string> list;
        return list;
    }
    static int& asked() {
        static int n = 0;
        return n;
    }

    Source* source_ = nullptr;
};

TEST_F(StepDebuggerTest, ShowsALineOnceAndGoesOnWithNextOrStep) {
    answers() = {"N", "S"};
    stepAfter("a = 1");
    stepAfter("a = 1");
    stepAfter("b = 2");  // after the blank lines
    pushInt(1);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "a = 1\nb = 2\n");
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(ints(), (std::vector<long>{1}));
    EXPECT_EQ(I->stepMode, 1);
}

TEST_F(StepDebuggerTest, EmptyAnswerIsNext) {
    answers() = {"", "N"};
    stepAfter("a = 1");
    stepAfter("c = 3");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(asked(), 2);
}

TEST_F(StepDebuggerTest, OtherAnswersAreShownAsExpressionsAndAskedAgain) {
    answers() = {"1+2", "N"};
    stepAfter("a = 1");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, "a = 1\n3\n");
    EXPECT_EQ(asked(), 2);
}

TEST_F(StepDebuggerTest, ContinueStopsStepping) {
    answers() = {"C", "N"};
    stepAfter("a = 1");
    stepAfter("b = 2");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(I->stepMode, 0);
    EXPECT_EQ(out, "a = 1\n");
}

TEST_F(StepDebuggerTest, EndOfInputIsContinue) {
    stepAfter("a = 1");
    stepAfter("b = 2");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(I->stepMode, 0);
}

TEST_F(StepDebuggerTest, QuitStopsTheRun) {
    answers() = {"quit"};
    stepAfter("a = 1");
    pushInt(1);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->stopFlag, 1);
    EXPECT_EQ(depth(), 0);
}

TEST_F(StepDebuggerTest, InstructionsWithoutALineAreNotShown) {
    checkPointOp();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(asked(), 0);
    EXPECT_EQ(out, "");
}

TEST_F(StepDebuggerTest, WithoutTheHookReadsALineOfTheConsoleInput) {
    struct Input {
        static int read(int, void* buffer, int count) {
            std::string& rest = text();
            const int n = std::min<int>(count, static_cast<int>(rest.size()));
            std::memcpy(buffer, rest.data(), static_cast<size_t>(n));
            rest.erase(0, static_cast<size_t>(n));
            return n;
        }
        static std::string& text() {
            static std::string t;
            return t;
        }
    };
    Input::text() = "1+1\nN\n";
    const VunReadRoutine savedRead = vunin.readRoutine;
    vunin.readRoutine = Input::read;
    I->readDebugAnswer = nullptr;
    stepAfter("a = 1");
    stepAfter("b = 2");  // the input has ended: continue
    EXPECT_EQ(run(), 1);
    vunin.readRoutine = savedRead;
    const std::string prompt = "Debug(N(ext)/S(tep)/C(ontinue)> ";
    EXPECT_EQ(out, "a = 1\n" + prompt + "2\n" + prompt + "b = 2\n" + prompt);
    EXPECT_EQ(I->stepMode, 0);
}

}  // namespace
