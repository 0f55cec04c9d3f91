// Tests of the call boundary: the argument array, the result, the reports of
// failed and refused calls and of the callee's exceptions, the in-try mark,
// the clean-up of leftovers, local-variable lookup across frames, and what a
// stack overflow leaves behind (nothing, after the reset).
#include "shell/interpreter.h"

#include <gmock/gmock.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "base/vunregex.h"
#include "base/vunsignal.h"
#include "language/parser.h"
#include "shell/restoredata.h"
#include "shell/valueprinters.h"
#include "tests/language/parsertest.h"
#include "tests/shell/runfixture.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/nullvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// `v` with the one reference `run` hands to its caller.
Value* handOver(Value* v) {
    v->addRef();
    return v;
}

// A callable that records its calls and answers what the test says: by
// default a new TestValue. `pushes` is its pushResult.
class FakeCallable : public Value {
public:
    explicit FakeCallable(const char* name, VType type = VTFunction, bool pushes = true)
        : Value(type, kOrdinaryFlags), name_(name), pushes_(pushes) {}

    Value* run(int n, Value** arguments, Interpreter* I) override {
        ++calls;
        seen.assign(arguments, arguments + n);
        if (body) return body(n, arguments, I);
        return handOver(new TestValue);
    }
    Value* initInstance(int n, Value** arguments, Interpreter*, Value* method) override {
        ++calls;
        seen.assign(arguments, arguments + n);
        initMethod = method;
        return initOk ? this : nullptr;
    }
    bool pushResult() override { return pushes_; }
    VunString obj_name(bool) override { return VunString(name_.c_str()); }

    std::function<Value*(int, Value**, Interpreter*)> body;
    std::vector<Value*> seen;  // the arguments of the last call, borrowed
    int calls = 0;
    bool initOk = true;
    Value* initMethod = nullptr;

private:
    std::string name_;
    bool pushes_;
};

class CallTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        TestValue::live = 0;
    }
    void TearDown() override { RunFixture::TearDown(); }

    // Emits the call of `f` with `args` in source order (the first argument
    // pushed last, so that it is on top); the index of the call.
    int call(Value* f, const std::vector<Value*>& args, OpCode code = OcCall) {
        pushValue(f);
        pushValue(Parser::newArgMarker());
        for (auto it = args.rbegin(); it != args.rend(); ++it) pushValue(*it);
        return op(code);
    }
    FakeCallable* fake(const char* name, VType type = VTFunction, bool pushes = true) {
        return new FakeCallable(name, type, pushes);
    }
    // Every auxiliary stack is as a run found it.
    void expectStacksEmpty() {
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->iteratorStack->count, 0);
        EXPECT_EQ(I->tempStack->count, 0);
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(I->localStack->count, 0);
    }
};

// ---- the argument array and the result ----

TEST_F(CallTest, ArgumentsReachTheCalleeInSourceOrderAndTheResultIsPushed) {
    FakeCallable* f = fake("f");
    Value* seven = new IntValue(7);
    f->body = [&](int, Value**, Interpreter*) { return handOver(seven); };
    const int at = call(f, {new IntValue(1), new IntValue(2), new IntValue(3)});
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(f->seen.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(integerOperand(f->seen[k]), k + 1);
    EXPECT_EQ(ints(), (std::vector<long>{7}));
    // The function value, the marker and the arguments hold no stack
    // references any more: only the code list's.
    EXPECT_EQ(f->refCount(), 1);
    EXPECT_EQ(at, 5);
    expectStacksEmpty();
}

TEST_F(CallTest, FortyArgumentsAllReachTheCalleeInOrder) {
    FakeCallable* f = fake("many");
    std::vector<Value*> args;
    for (int k = 0; k < 40; ++k) args.push_back(new IntValue(1000 + k));
    call(f, args);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(f->seen.size(), 40u);
    for (int k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(integerOperand(f->seen[k]), 1000 + k);
        EXPECT_EQ(args[k]->refCount(), 1);
    }
    EXPECT_EQ(depth(), 1);
}

TEST_F(CallTest, ACommandsResultIsNeitherPushedNorLeaked) {
    FakeCallable* command = fake("cmd", VTCommand, false);
    call(command, {new IntValue(1)});
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(TestValue::live, 0);
    // The shared no-value a command returns keeps its count.
    const int before = I->noValue->refCount();
    command->body = [&](int, Value**, Interpreter* in) { return handOver(in->noValue); };
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(I->noValue->refCount(), before);
    EXPECT_EQ(depth(), 0);
}

TEST_F(CallTest, ASelectionResultIsPushedWithTheReferenceFlag) {
    FakeCallable* f = fake("f");
    f->body = [](int, Value**, Interpreter*) { return handOver(new TestValue(VTSelection)); };
    call(f, {});
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_TRUE(top()->hasFlag(kFlagReference));
}

TEST_F(CallTest, TheResolveFlagReplacesAReferenceResultByItsValue) {
    FakeCallable* f = fake("f");
    f->addRef();  // outlives the first code list
    auto* link = new TestValue;
    link->setFlag(kFlagReference);
    auto* target = new TestValue;
    link->answers["getValue"] = target;
    link->addRef();  // the test's hold
    target->addRef();
    f->body = [&](int, Value**, Interpreter*) { return handOver(link); };
    const int at = call(f, {});
    this->at(at)->flags |= VunInstr::kResolveResult;
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), target);
    clearStack();
    EXPECT_EQ(link->refCount(), 1);
    EXPECT_EQ(target->refCount(), 1);

    // A reference that resolves to nothing is a refused call whose
    // arguments are gone already.
    link->refuse("getValue");
    shell->code->truncate(0);
    call(f, {new IntValue(5)});
    this->at(2 + 1)->flags |= VunInstr::kResolveResult;
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("error while running 'f()'"));
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(link->refCount(), 1);
    link->release();
    target->release();
    f->release();
}

TEST_F(CallTest, AResultIsDroppedWhenTheCalleeMovedTheProgramCounter) {
    FakeCallable* f = fake("f");
    f->body = [](int, Value**, Interpreter* in) {
        ++in->pc;
        return handOver(new TestValue);
    };
    call(f, {});
    run();
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(TestValue::live, 0);
}

TEST_F(CallTest, LeftoverIteratorsAndTemporariesAreReleasedAfterASuccessfulCall) {
    FakeCallable* f = fake("f");
    f->body = [](int, Value**, Interpreter* in) {
        auto* iterator = new TestValue;
        iterator->addRef();
        in->iteratorStack->push(iterator);
        auto* temp = new TestValue;
        temp->addRef();
        in->tempStack->push(temp);
        return handOver(in->noValue);
    };
    call(f, {});
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(I->iteratorStack->count, 0);
    EXPECT_EQ(I->tempStack->count, 0);
    EXPECT_EQ(TestValue::live, 0);
}

TEST_F(CallTest, DefaultsABuiltInAddedToItsArgumentsAreReleased) {
    // A built-in completes its argument list with the default of its
    // template; the default is handed over with a reference of its own.
    new ClassValue("integer", "int", VTInteger, shell->classes);
    auto* f = new BuildFunctionValue(
        "opt", [](int n, Value**, Interpreter* in) -> Value* { return in->intResult(n); },
        "i_n [i_value=5]", shell->classes, shell->objects);
    call(f, {new IntValue(1)});
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{2}));
    clearStack();
    Value* fallback = f->overloads().record(0)->types[1];
    const int held = fallback->refCount();
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(fallback->refCount(), held);
}

TEST_F(CallTest, ACallPlaceHoldsTheBuiltInItCallsUntilItsInstructionGoes) {
    // The call instruction remembers the overload the call chose, with one
    // reference on the built-in; a variable naming another function at the
    // same instruction is followed, and the instruction's end lets go.
    new ClassValue("integer", "int", VTInteger, shell->classes);
    auto* sum = new BuildFunctionValue(
        "sum",
        [](int n, Value** a, Interpreter* in) -> Value* {
            int x = 0;
            int y = 0;
            if (!gefuar(0, a, n, in, "ii", &x, &y)) return nullptr;
            return in->intResult(x + y);
        },
        "i_x [i_y=5]", shell->classes, shell->objects);
    sum->addRef();
    FakeCallable* other = fake("other");
    other->body = [](int n, Value**, Interpreter* in) { return handOver(in->intResult(100 + n)); };
    auto* name = new GlobalVariableValue("g", sum);
    shell->objects->Insert(name);
    const int held = sum->refCount();
    pushVar(name, BcPushVariable);
    pushValue(Parser::newArgMarker());
    pushInt(1);
    const int callIndex = op(OcCall);
    const std::vector<long> expected[] = {{6}, {6}, {101}, {6}, {6}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        if (k == 2) name->setValue(other, I);
        if (k == 3) name->setValue(sum, I);
        ASSERT_EQ(run(), 1) << out;
        EXPECT_EQ(ints(), expected[k]);
        clearStack();
        EXPECT_EQ(sum->refCount(), held + (k == 2 ? 0 : 1)) << "the variable and the call place";
    }
    EXPECT_NE(at(callIndex)->callSite, nullptr);
    shell->code->truncate(callIndex);
    EXPECT_EQ(sum->refCount(), held);
    expectStacksEmpty();
    sum->release();
}

// ---- unknown and refused calls ----

TEST_F(CallTest, ANameHoldingNoFunctionIsUnknownAndConsumesEverything) {
    setting("error.action",
            new PreferenceValue("none|break|exit|quit", 1, kOrdinaryFlags, nullptr));
    auto* name = new GlobalVariableValue("foo", new Value(kOrdinaryFlags));
    shell->objects->Insert(name);
    const int holders = name->refCount() + 1;  // and the code list
    Value* argument = new IntValue(12345);
    pushInt(99);  // below the call: stays until the error action cuts back
    call(name, {argument, new IntValue(2)});
    const int after = pushInt(3);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("unknown function 'foo()'"));
    EXPECT_EQ(I->pc, -1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(argument->refCount(), 1);
    EXPECT_EQ(name->refCount(), holders);
    expectStacksEmpty();

    // With a continue target the run goes on: everything of the call went.
    const int callIndex = after - 1;
    setTargets(callIndex, {.cont = after});
    out.clear();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(ints(), (std::vector<long>{3}));
}

TEST_F(CallTest, TheNullValueIsAnUnknownFunction) {
    auto* name = new GlobalVariableValue("nothing", new NULLValue(VTUnknown));
    shell->objects->Insert(name);
    call(name, {});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("unknown function 'nothing()'"));
    expectStacksEmpty();
}

TEST_F(CallTest, AFunctionValueResolvingToNothingIsUnknownAndTheCallStackStays) {
    auto* unresolved = new TestValue;
    unresolved->refuse("getValue");
    unresolved->typeName = "strange";
    Value* outer = fake("outer");
    I->callStack->push(outer);
    call(unresolved, {new IntValue(1)});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("unknown function '"));
    EXPECT_EQ(I->callStack->count, 1);
    EXPECT_EQ(I->callStack->top(), outer);
    I->callStack->pop();
    outer->addRef();
    outer->release();
}

// The reported argument list is built from the printers' texts.
std::string listOf(std::vector<Value*> values) {
    return index2str(static_cast<int>(values.size()), values.data()).cs();
}

TEST_F(CallTest, ABuiltInFailingOnOneAndAbReportsBothArguments) {
    auto* fail = new BuildFunctionValue(
        "fail", [](int, Value**, Interpreter*) -> Value* { return nullptr; });
    Value* one = new IntValue(1);
    Value* ab = new StringValue("ab");
    const int at = call(fail, {one, ab});
    // The message is written at the call instruction, line 5 of its script.
    Source* source = Source::copyOf("x = fail(1, 'ab')\n", VunString("job.vun"));
    shell->sources->Insert(source);
    this->at(at)->source = source;
    this->at(at)->line = 4;
    EXPECT_EQ(run(), 0);
    const std::string expected = "error while running 'fail(" + std::string(rvalue(one).cs()) +
                                 "," + rvalue(ab).cs() + ")' (job.vun:5)";
    EXPECT_THAT(out, HasSubstr(expected));
    // Each value in parentheses after its type text, the string quoted.
    EXPECT_THAT(out, HasSubstr("(1),"));
    EXPECT_THAT(out, HasSubstr("(\"ab\"))'"));
    EXPECT_EQ(listOf({one, ab}), std::string(rvalue(one).cs()) + "," + rvalue(ab).cs());
    EXPECT_EQ(one->refCount(), 1);
    EXPECT_EQ(ab->refCount(), 1);
}

TEST_F(CallTest, ACommandFailingReportsItsArgumentsAfterABlank) {
    FakeCallable* command = fake("cmd", VTCommand, false);
    command->body = [](int, Value**, Interpreter*) -> Value* { return nullptr; };
    Value* one = new IntValue(1);
    Value* ab = new StringValue("ab");
    call(command, {one, ab});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("error while running 'cmd " + listOf({one, ab}) + "'"));
}

TEST_F(CallTest, AnUnknownTypeLastArgumentLeavesATrailingComma) {
    FakeCallable* f = fake("f");
    f->body = [](int, Value**, Interpreter*) -> Value* { return nullptr; };
    Value* one = new IntValue(1);
    Value* untyped = new Value(kOrdinaryFlags);
    call(f, {one, untyped});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("error while running 'f(" + listOf({one, untyped}) + ")'"));
    EXPECT_EQ(listOf({one, untyped}).back(), ',');
}

TEST_F(CallTest, ABaseConstructorCallOutsideAMethodIsRefused) {
    FakeCallable* base = fake("Base");
    call(base, {new IntValue(1)}, OcCallBase);
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("error while running 'Base("));
    EXPECT_EQ(base->calls, 0);
    expectStacksEmpty();
}

TEST_F(CallTest, ABaseConstructorRunsOnTheObjectOfTheMethodAndPushesNothing) {
    FakeCallable* base = fake("Base");
    auto* object = new TestValue;
    object->addRef();
    I->thisStack->push(object);
    call(base, {new IntValue(1)}, OcCallBase);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(base->calls, 1);
    EXPECT_EQ(base->seen.size(), 1u);
    EXPECT_EQ(base->initMethod, nullptr);  // not an instance of a script class
    EXPECT_EQ(depth(), 0);

    base->initOk = false;
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(out, HasSubstr("error while running 'Base("));
    releaseAll(*I->thisStack);
}

// ---- exceptions of the callee ----

TEST_F(CallTest, EachExceptionOfTheCalleeBecomesItsReport) {
    struct Row {
        const char* name;
        std::function<void()> raise;
        const char* message;  // "" for none
    };
    const std::vector<Row> rows = {
        {"regex", [] { throw ERegexError{RegexBraces}; },
         "error in regular expression: 'braces { } not balanced'"},
        {"assert", [] { throw EAssert(); }, "Error> assertion failed "},
        {"badalloc", [] { throw std::bad_alloc(); }, "out of memory in 'badalloc()'"},
        {"nomemory", [] { throw EOutOfMemory(); }, "out of memory in 'nomemory()'"},
        {"unknown", [] { throw EUnknownFunction(); }, "unknown function 'unknown()'"},
        {"refused", [] { throw ERunFunction(); }, "error while running 'refused("},
        {"badargs", [] { throw EBadArguments(); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        out.clear();
        FakeCallable* f = fake(row.name);
        f->body = [&](int, Value**, Interpreter*) -> Value* {
            row.raise();
            return nullptr;
        };
        Value* argument = new TestValue;
        call(f, {argument});
        EXPECT_EQ(run(), 0);
        if (*row.message != '\0') {
            EXPECT_THAT(out, HasSubstr(row.message));
        } else {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(argument->refCount(), 1);
        EXPECT_EQ(f->refCount(), 1);
        expectStacksEmpty();
        EXPECT_FALSE(f->hasFlag(Interpreter::kInTryMark));
    }
}

TEST_F(CallTest, AStackOverflowPassesTheCallReleasingWhatItHeld) {
    FakeCallable* f = fake("deep");
    f->body = [](int, Value**, Interpreter*) -> Value* { throw EStackOverflow(); };
    Value* argument = new TestValue;
    const int at = call(f, {argument});
    setTargets(at, {.tryAt = at + 1});
    pushInt(1);
    EXPECT_THROW(run(), EStackOverflow);
    EXPECT_EQ(argument->refCount(), 1);
    EXPECT_EQ(f->refCount(), 1);
    EXPECT_EQ(I->callStack->count, 0);
    EXPECT_FALSE(f->hasFlag(Interpreter::kInTryMark));
    EXPECT_EQ(out, "");
}

// ---- the in-try mark ----

TEST_F(CallTest, ACallInsideATryBlockMarksTheCalleeForItsDuration) {
    FakeCallable* f = fake("f");
    bool markedWhileRunning = false;
    bool onTop = false;
    f->body = [&](int, Value**, Interpreter* in) {
        onTop = in->callStack->count == 1 && in->callStack->top() == f;
        markedWhileRunning = f->hasFlag(Interpreter::kInTryMark) && in->inTryBlock();
        return handOver(in->noValue);
    };
    const int at = call(f, {});
    setTargets(at, {.tryAt = at + 1});
    ASSERT_EQ(run(), 1);
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(markedWhileRunning);
    EXPECT_FALSE(f->hasFlag(Interpreter::kInTryMark));

    // Outside a try block the callee is not marked.
    setTargets(at, {});
    clearStack();
    ASSERT_EQ(run(), 1);
    EXPECT_FALSE(markedWhileRunning);
}

TEST_F(CallTest, ANestedActivationLeavesTheOuterActivationsMark) {
    FakeCallable* f = fake("f");
    f->setFlag(Interpreter::kInTryMark);  // an outer activation made in a try block
    I->callStack->push(f);
    call(f, {});
    ASSERT_EQ(run(), 1);
    EXPECT_TRUE(f->hasFlag(Interpreter::kInTryMark));
    I->callStack->pop();
    f->clearFlag(Interpreter::kInTryMark);
}

TEST_F(CallTest, AFunctionFailingDeepInsideATryBlockCallPrintsNothing) {
    setting("error.message", new StringValue(""));
    Interpreter::installCallHooks(vunHooks());
    auto* missing = new GlobalVariableValue("missing", new Value(kOrdinaryFlags));
    shell->objects->Insert(missing);
    // inner(): calls the missing function. outer(): calls inner().
    auto* inner = new UserFunctionValue(next(), "inner");
    call(missing, {});
    op(OcEnd);
    inner->bodyEnd = next();
    auto* outer = new UserFunctionValue(next(), "outer");
    call(inner, {});
    op(OcEnd);
    outer->bodyEnd = next();
    // Main: outer() inside a try block whose handler pushes 42.
    const int main = next();
    const int callAt = call(outer, {});
    op(OcJump, callAt + 3);
    const int handler = pushInt(42);
    setTargets(callAt, {.tryAt = handler});

    EXPECT_EQ(run(main), 1);
    EXPECT_EQ(ints(), (std::vector<long>{42}));
    EXPECT_EQ(out, "");
    const std::string collected = settingText("error.message");
    EXPECT_THAT(collected, HasSubstr("unknown function 'missing()'"));
    EXPECT_THAT(collected, HasSubstr("error while running 'inner()'"));
    EXPECT_THAT(collected, HasSubstr("error while running 'outer()'"));
    expectStacksEmpty();
    EXPECT_FALSE(outer->hasFlag(Interpreter::kInTryMark));
    EXPECT_FALSE(inner->hasFlag(Interpreter::kInTryMark));
}

// ---- local variables of running functions ----

class LocalLookupTest : public CallTest {
protected:
    // f(a) runs g(b): a at local slot 0, b at slot 1.
    void SetUp() override {
        CallTest::SetUp();
        f = new UserFunctionValue(0, "f");
        f->addParam("a", new LocalVariableValue("a", 0, -1), 0, VTUnknown);
        g = new UserFunctionValue(0, "g");
        g->addParam("b", new LocalVariableValue("b", 0, -1), 0, VTUnknown);
        a = new IntValue(10);
        b = new IntValue(20);
        for (Value* v : {a, b}) {
            v->addRef();
            I->localStack->push(v);
        }
        I->callStack->push(f);
        I->callStack->push(g);
        I->localStack->frameBase = 1;
    }
    void TearDown() override {
        I->callStack->count = 0;
        releaseAll(*I->localStack);
        I->localStack->frameBase = 0;
        f->addRef();
        f->release();
        g->addRef();
        g->release();
        CallTest::TearDown();
    }

    UserFunctionValue* f = nullptr;
    UserFunctionValue* g = nullptr;
    Value* a = nullptr;
    Value* b = nullptr;
};

TEST_F(LocalLookupTest, FindsLocalsOfEveryRunningFunctionInnermostFirst) {
    EXPECT_EQ(I->getLocalValue("b", false, false), b);
    EXPECT_EQ(I->getLocalValue("a", false, false), a);
    EXPECT_EQ(I->getLocalValue("a", false, true), nullptr);
    EXPECT_EQ(I->getLocalValue("c", false, false), nullptr);
    Value* variable = I->getLocalValue("b", true, true);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->type(), VTLocalVariable);
    EXPECT_EQ(I->localStack->frameBase, 1);
}

TEST_F(LocalLookupTest, BuiltInsBetweenFramesAreSkipped) {
    Value* builtin = fake("builtin");
    I->callStack->push(builtin);
    EXPECT_EQ(I->getLocalValue("a", false, false), a);
    EXPECT_EQ(I->getLocalValue("b", false, true), b);
    I->callStack->pop();
    builtin->addRef();
    builtin->release();
}

TEST_F(LocalLookupTest, NoRunningScriptFunctionFindsNothing) {
    I->callStack->count = 0;
    EXPECT_EQ(I->getLocalValue("a", false, false), nullptr);
    Interpreter::installCallHooks(vunHooks());
    I->callStack->push(f);
    I->localStack->frameBase = 0;
    EXPECT_EQ(static_cast<Value*>(vunHooks().localValue(I, "a", false, true)), a);
}

TEST_F(CallTest, NumRunningCountsTheActivationsOfAValue) {
    Value* f = fake("f");
    Value* g = fake("g");
    EXPECT_EQ(I->numRunning(f), 0);
    for (Value* v : {f, g, f}) I->callStack->push(v);
    EXPECT_EQ(I->numRunning(f), 2);
    EXPECT_EQ(I->numRunning(g), 1);
    I->callStack->count = 0;
    for (Value* v : {f, g}) {
        v->addRef();
        v->release();
    }
}

// ---- recursion of compiled script functions ----

class RecursionTest : public parsertest::ParserFixture {
protected:
    void SetUp() override {
        ParserFixture::SetUp();
        Interpreter::installCallHooks(vunHooks());
        I = shell->interpreter;
    }
    // Compiles `text` and runs it from its first instruction.
    int compileAndRun(const char* text) {
        const int from = shell->code->size();
        EXPECT_TRUE(compile(text)) << messages;
        int pcOut;
        return I->runSubCode(from, -1, pcOut);
    }
    void expectAllStacksEmpty() {
        EXPECT_EQ(I->valueStack->count, 0);
        EXPECT_EQ(I->localStack->count, 0);
        EXPECT_EQ(I->localStack->frameBase, 0);
        EXPECT_EQ(I->iteratorStack->count, 0);
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(I->thisClassStack->count, 0);
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->tempStack->count, 0);
        EXPECT_EQ(I->pipeStack->count, 0);
        EXPECT_EQ(I->dirStack->count, 0);
        EXPECT_EQ(I->frameBases->count, 0);
        EXPECT_EQ(I->contextKinds->count, 0);
        EXPECT_EQ(I->restoreList->count, 0);
        EXPECT_EQ(I->runDepth, 0);
        EXPECT_EQ(I->errorFlag, 0);
    }

    Interpreter* I = nullptr;
};

TEST_F(RecursionTest, UnboundedRecursionEndsInOneStackOverflow) {
    struct Case {
        const char* text;
        const char* functions[2];
    } cases[] = {
        {"function f()\nf()\nendfunction\nf()\n", {"f", nullptr}},
        {"function p()\nq()\nendfunction\nfunction q()\np()\nendfunction\np()\n", {"p", "q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        EXPECT_THROW(compileAndRun(c.text), EStackOverflow) << messages;
        // Every frame took its own things down as the overflow passed.
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->localStack->count, 0);
        for (const char* name : c.functions) {
            if (name == nullptr) continue;
            Value* f = lookup(name);
            ASSERT_NE(f, nullptr);
            EXPECT_FALSE(f->hasFlag(Interpreter::kInTryMark));
        }
        I->resetAfterOverflow();
        expectAllStacksEmpty();
    }
}

TEST_F(RecursionTest, AnOverflowInsideATryBlockLeavesNoMarkBehind) {
    const int from = shell->code->size();
    ASSERT_TRUE(compile("function f()\nf()\nendfunction\nf()\n")) << messages;
    // The top-level call sits in a try block whose handler would follow.
    for (int i = from; i < shell->code->size(); ++i) {
        VunInstr* instr = shell->code->at(i);
        if (instr->kind == BcOperation && instr->opCode == OcCall && instr->function == nullptr)
            instr->tryAddr = shell->code->size();
    }
    const int holders = lookup("f")->refCount();
    int pcOut;
    EXPECT_THROW(I->runSubCode(from, -1, pcOut), EStackOverflow);
    EXPECT_FALSE(lookup("f")->hasFlag(Interpreter::kInTryMark));
    EXPECT_EQ(lookup("f")->refCount(), holders);
    I->resetAfterOverflow();
    expectAllStacksEmpty();
}

TEST_F(RecursionTest, CallsRunInTheLoopLeaveEveryStackAsTheyFoundIt) {
    // One argument from a sum, none, and two: the loop runs all of them
    // itself, each a thousand nested calls or so in all.
    ASSERT_EQ(compileAndRun("function fib(n)\nif n < 2 then\nreturn n\nendif\n"
                            "return fib(n - 1) + fib(n - 2)\nendfunction\n"
                            "function one()\nreturn 1\nendfunction\n"
                            "function add(a, b)\nreturn a + b\nendfunction\n"
                            "r = add(fib(15), one())\n"),
              1)
        << messages;
    Value* r = lookup("r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(integerOperand(r->getValue(I)), 611);
    expectAllStacksEmpty();
}

TEST_F(RecursionTest, AnInterruptOrABudgetStopsCallsRunOneAfterAnother) {
    // A recursion of 2^10 leaves, each returning 1, run by the loop's own
    // calls; `r` is 1024 when it runs to the end. With the interrupt flag
    // up when the run starts (nothing before the first call reads it, and
    // the calls start and end without a check point of the loop's) the
    // first end of a call stops the run; under an operation budget the run
    // stops when the budget is spent. Either way `r` is never assigned and
    // every frame goes.
    struct Case {
        const char* name;
        bool interrupted;
        long budget;  // 0: none
        long r;       // -1: not assigned
    } cases[] = {
        {"to the end", false, 0, 1024},
        {"an interrupt", true, 0, -1},
        {"a budget of 50 operations", false, 50, -1},
    };
    const int from = shell->code->size();
    ASSERT_TRUE(
        compile("function walk(n)\nif n < 1 then\nreturn 1\nendif\n"
                "return walk(n - 1) + walk(n - 1)\nendfunction\n"
                "r = walk(10)\n"))
        << messages;
    const int holders = lookup("walk")->refCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value* r = lookup("r");
        if (r != nullptr) static_cast<GlobalVariableValue*>(r)->setValue(I->smallInts[0], I);
        I->opBudget = c.budget;
        I->stepMode = c.budget != 0 ? Interpreter::kStepBudget : 0;
        sigQuit = c.interrupted ? 1 : 0;
        int pcOut;
        const int result = I->runSubCode(from, -1, pcOut);
        const int flag = sigQuit;
        sigQuit = 0;
        I->stepMode = 0;
        I->stopFlag = 0;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(flag, c.interrupted ? 1 : 0) << "the interrupt is left to the prompt";
        r = lookup("r");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(integerOperand(r->getValue(I)), c.r < 0 ? 0 : c.r);
        EXPECT_EQ(lookup("walk")->refCount(), holders);
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->localStack->count, 0);
        EXPECT_EQ(I->runDepth, 0);
    }
}

TEST_F(RecursionTest, AnInterruptOrABudgetStopsASumReturnedAtOnce) {
    // `x = step(x)` a hundred times, each body the sum of its parameter and
    // a constant returned at once, which goes straight to the call's end;
    // and a count down whose body first tests its parameter right after
    // the call began. An interrupt stops the run at the first check point
    // the loop reaches, a budget when it is spent: the variables as the
    // operations one by one leave them, every frame gone.
    struct Case {
        const char* name;
        bool interrupted;
        long budget;  // 0: none
        long x;
        long i;
        long d;  // -1: not assigned
    } cases[] = {
        {"to the end", false, 0, 100, 101, 0},
        {"an interrupt", true, 0, 0, 1, -1},
        {"a budget of 50 operations", false, 50, 24, 25, -1},
        {"a budget that ends in the count down", false, 230, 100, 101, -1},
        {"a budget that lasts", false, 700, 100, 101, 0},
    };
    const int from = shell->code->size();
    ASSERT_TRUE(
        compile("function step(a)\nreturn a + 1\nendfunction\n"
                "function down(n)\nif n < 1 then\nreturn 0\nendif\n"
                "return down(n - 1)\nendfunction\n"
                "x = 0\nd = -1\nfor i = 1, 100\nx = step(x)\nendfor\nd = down(60)\n"))
        << messages;
    const int holders = lookup("step")->refCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        I->opBudget = c.budget;
        I->stepMode = c.budget != 0 ? Interpreter::kStepBudget : 0;
        sigQuit = c.interrupted ? 1 : 0;
        int pcOut;
        const int result = I->runSubCode(from, -1, pcOut);
        sigQuit = 0;
        I->stepMode = 0;
        I->stopFlag = 0;
        EXPECT_EQ(result, 1) << messages;
        EXPECT_EQ(integerOperand(lookup("x")->getValue(I)), c.x);
        EXPECT_EQ(integerOperand(lookup("i")->getValue(I)), c.i);
        EXPECT_EQ(integerOperand(lookup("d")->getValue(I)), c.d);
        EXPECT_EQ(I->runDepth, 0);
        I->cutBack(0);
        EXPECT_EQ(lookup("step")->refCount(), holders);
        expectAllStacksEmpty();
    }
}

TEST_F(RecursionTest, ABudgetStopsEndlessAndExponentialRecursions) {
    // Each runs for ever or for far longer than any test: the calls the
    // loop makes itself spend one operation each as they begin, so a
    // budget smaller than the depth limit ends the run with the stop flag,
    // `r` never assigned, and every frame, temporary and context gone.
    // Without that spending the recursions ran on to the depth limit.
    struct Case {
        const char* name;
        const char* text;
        const char* function;  // its holders are the same after the stop
    } cases[] = {
        {"an endless recursion", "function f(n)\nreturn f(n + 1)\nendfunction\nr = f(0)\n", "f"},
        {"fib(60)",
         "function fib(n)\nif n < 2 then\nreturn n\nendif\n"
         "return fib(n - 1) + fib(n - 2)\nendfunction\nr = fib(60)\n",
         "fib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = shell->code->size();
        ASSERT_TRUE(compile(c.text)) << messages;
        const int holders = lookup(c.function)->refCount();
        static_cast<GlobalVariableValue*>(lookup("r"))->setValue(I->smallInts[0], I);
        I->opBudget = 500;
        I->stepMode = Interpreter::kStepBudget;
        int pcOut;
        const int result = I->runSubCode(from, -1, pcOut);
        const int stopped = I->stopFlag;
        const long left = I->opBudget;
        I->stepMode = 0;
        I->stopFlag = 0;
        EXPECT_EQ(result, 1) << messages;
        EXPECT_EQ(stopped, 1);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(integerOperand(lookup("r")->getValue(I)), 0);
        EXPECT_EQ(I->runDepth, 0);
        // What the stopped run left on the value stack goes as the prompt
        // lets it go; then nothing else holds the function.
        I->cutBack(0);
        EXPECT_EQ(lookup(c.function)->refCount(), holders);
        expectAllStacksEmpty();
    }
}

// The native stack's depth at each call of `probe()`, in call order.
std::vector<std::uintptr_t> probedDepths;

TEST_F(RecursionTest, UnderABudgetTheLoopMakesTheCallsItself) {
    // A call the loop makes itself runs its body in the same native frame
    // as its caller's, where the general path nests a run per call: a
    // built-in called at every level of a recursion of 50 finds the native
    // stack as deep at the bottom as at the top. Under a budget, too, which
    // spends at least one operation per call and ends the run unstopped.
    probedDepths.clear();
    auto* probe = new BuildFunctionValue("probe", [](int, Value**, Interpreter* in) -> Value* {
        probedDepths.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
        return in->intResult(0);
    });
    shell->objects->Insert(probe);
    I->opBudget = 1000000;
    I->stepMode = Interpreter::kStepBudget;
    const int result = compileAndRun(
        "function down(n)\nx = probe()\nif n < 1 then\nreturn 0\nendif\n"
        "return down(n - 1)\nendfunction\nr = down(50)\n");
    const long spent = 1000000 - I->opBudget;
    I->stepMode = 0;
    EXPECT_EQ(result, 1) << messages;
    EXPECT_EQ(I->stopFlag, 0);
    ASSERT_NE(lookup("r"), nullptr);
    EXPECT_EQ(integerOperand(lookup("r")->getValue(I)), 0);
    ASSERT_EQ(probedDepths.size(), 51u);
    // The first call at the call place chooses the built-in's overload, in
    // frames of its own; every call after it takes the choice remembered
    // there, at one depth.
    for (size_t k = 2; k < probedDepths.size(); ++k)
        EXPECT_EQ(probedDepths[1], probedDepths[k]) << "the native stack grew with the recursion";
    EXPECT_GE(spent, 51);
    expectAllStacksEmpty();
}

TEST_F(RecursionTest, AnOverflowInCallsRunInTheLoopLetsGoOfTheirArguments) {
    const int from = shell->code->size();
    ASSERT_TRUE(compile("function f(s)\nf(\"k\")\nendfunction\nf(\"k\")\n")) << messages;
    // The two constants "k" the calls pass, and the references to them
    // outside the run.
    std::vector<std::pair<Value*, int>> constants;
    for (int i = from; i < shell->code->size(); ++i) {
        Value* v = shell->code->at(i)->operand;
        if (v != nullptr && v->type() == VTString) constants.emplace_back(v, v->refCount());
    }
    ASSERT_EQ(constants.size(), 2u);
    const int holders = lookup("f")->refCount();
    int pcOut;
    EXPECT_THROW(I->runSubCode(from, -1, pcOut), EStackOverflow);
    EXPECT_EQ(I->runDepth, 0);
    EXPECT_EQ(I->callStack->count, 0);
    EXPECT_EQ(I->localStack->count, 0);
    EXPECT_EQ(lookup("f")->refCount(), holders);
    for (const auto& [v, count] : constants) EXPECT_EQ(v->refCount(), count);
    I->resetAfterOverflow();
    expectAllStacksEmpty();
}

TEST_F(RecursionTest, AfterTheResetTheNextRunIsRight) {
    EXPECT_THROW(compileAndRun("function f()\nf()\nendfunction\nf()\n"), EStackOverflow);
    // Leftovers of the overflowed run on every stack go with the reset.
    for (VunStack<Value*>* stack : {I->valueStack, I->tempStack, I->pipeStack, I->thisStack}) {
        auto* v = new StringValue("left");
        v->addRef();
        stack->push(v);
    }
    ValueRef option(new StringValue("option"));
    I->restoreList->Insert(new RestoreData(option.get(), option.get(), nullptr, I, false));
    I->substs[0].value = handOver(new StringValue("subst"));
    I->nSubsts = 1;
    I->errorFlag = 1;
    I->muteErrors = 1;
    I->resetAfterOverflow();
    expectAllStacksEmpty();
    EXPECT_EQ(I->nSubsts, 0);
    EXPECT_EQ(I->muteErrors, 0);

    auto* next = new BuildFunctionValue("next", [](int, Value** args, Interpreter* in) -> Value* {
        return in->intResult(static_cast<int>(integerOperand(args[0])) + 1);
    });
    shell->objects->Insert(next);
    const int from = shell->code->size();
    shell->code->append(new VunInstr(BcPushOperand, handOver(next)));
    shell->code->append(new VunInstr(BcPushOperand, handOver(Parser::newArgMarker())));
    shell->code->append(new VunInstr(BcPushOperand, handOver(new IntValue(41))));
    shell->code->append(new VunInstr(OcCall, kNoAddr));
    int pcOut;
    ASSERT_EQ(I->runSubCode(from, -1, pcOut), 1);
    ASSERT_EQ(I->valueStack->count, 1);
    EXPECT_EQ(integerOperand(I->valueStack->top()), 42);
    releaseAll(*I->valueStack);
}

}  // namespace
