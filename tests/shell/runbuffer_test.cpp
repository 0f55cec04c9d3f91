// Tests of the run-buffer routine: the status and exit code of a buffer,
// incomplete statements at the prompt, syntax errors and error.action,
// stack overflows (also inside a nested buffer), the interrupt flag, the
// compiler's switches and folder text, and compiling without running.
#include "shell/runbuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/shell/shellrunfixture.h"
#include "values/classinstancevalues.h"
#include "values/realvalues.h"

namespace {

class RunBufferTest : public ShellRunFixture {
protected:
    // The prompt's compiler: interactive, so open constructs are incomplete
    // statements rather than syntax errors.
    std::unique_ptr<Parser> promptCompiler() {
        return std::make_unique<Parser>(nullptr, nullptr, shell->code, shell->objects, true);
    }
};

// The outcome of one buffer of a non-interactive text.
struct StatusRow {
    const char* text;
    bool syntaxError;  // status is the compiler's (not 0, 1 or an open code)
    int status;        // when not a syntax error
    int parseStatus;
    int exitStatus;
    int quitShell;
};

TEST_F(RunBufferTest, StatusAndExitCodeOfABuffer) {
    const StatusRow rows[] = {
        {"x = 1", false, 0, 0, 0, 0},
        {"fail()", false, 1, 1, 1, 0},
        {"quitSeven()", false, 0, 0, 7, 1},
        {"x = (", true, 0, 0, 1, 0},
        // Outside the prompt an open construct is a syntax error.
        {"for i = 1, 3", true, 0, 0, 1, 0},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(row.text);
        I->stopFlag = 0;
        QuitShell = 0;
        shell->exitStatus = 99;
        const int status = run(row.text);
        if (row.syntaxError) {
            EXPECT_NE(status, 0);
            EXPECT_FALSE(isOpenCode(status));
        } else {
            EXPECT_EQ(status, row.status);
            EXPECT_EQ(shell->parseStatus, row.parseStatus);
        }
        EXPECT_EQ(shell->exitStatus, row.exitStatus);
        EXPECT_EQ(QuitShell, row.quitShell);
    }
}

TEST_F(RunBufferTest, ANullTextRunsNothingAndClearsTheStatuses) {
    shell->parseStatus = 5;
    shell->exitStatus = 3;
    const int sources = shell->sources->count;
    EXPECT_EQ(run(nullptr), 0);
    EXPECT_EQ(shell->parseStatus, 0);
    EXPECT_EQ(shell->exitStatus, 0);
    EXPECT_EQ(shell->sources->count, sources);
}

TEST_F(RunBufferTest, TheTextBecomesASourceOfItsName) {
    const int sources = shell->sources->count;
    run("x = 1", nullptr, "job.vun");
    ASSERT_EQ(shell->sources->count, sources + 1);
    auto* source = static_cast<Source*>(shell->sources->items[sources]);
    EXPECT_STREQ(source->name.cs(), "job.vun");
    EXPECT_STREQ(source->text, "x = 1");
}

TEST_F(RunBufferTest, ATextIsCompiledWholeBeforeAnythingRuns) {
    EXPECT_NE(run("x = 5\nfor i = 1, 3"), 0);
    EXPECT_EQ(intOf("x"), INT_MIN);
    EXPECT_EQ(shell->exitStatus, 1);
}

TEST_F(RunBufferTest, IncompleteStatementsAtThePromptDropTheirCode) {
    const struct {
        const char* text;
        int status;
    } rows[] = {
        {"for i = 1, 3", EvalOpenFor},
        {"if 1 == 1 then", EvalOpenIf},
        {"while 1 == 1", EvalOpenWhile},
        {"function g()", EvalOpenFunction},
    };
    auto prompt = promptCompiler();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const int before = shell->code->size();
        EXPECT_EQ(run(row.text, prompt.get()), row.status);
        EXPECT_EQ(shell->code->size(), before);
        EXPECT_EQ(shell->parseStatus, row.status);
        EXPECT_GT(shell->openLevel, 0);
        EXPECT_EQ(shell->exitStatus, 1);
    }
    // Completed, the statement runs.
    EXPECT_EQ(run("for i = 1, 3\nx = i\nendfor", prompt.get()), 0);
    EXPECT_EQ(intOf("x"), 3);
    EXPECT_EQ(shell->openLevel, 0);
    EXPECT_EQ(shell->exitStatus, 0);
}

TEST_F(RunBufferTest, ASyntaxErrorEndsTheSessionOnlyWhenErrorActionIsQuit) {
    const struct {
        const char* action;
        int quitShell;
    } rows[] = {{"break", 0}, {"exit", 0}, {"quit", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        errorAction(row.action);
        QuitShell = 1 - row.quitShell;
        EXPECT_NE(run("x = ("), 0);
        EXPECT_EQ(QuitShell, row.quitShell);
        EXPECT_EQ(shell->exitStatus, 1);
    }
}

TEST_F(RunBufferTest, TheCompilerTakesTheShowFlagAndTheStrictOption) {
    auto prompt = promptCompiler();
    const struct {
        int show;
        unsigned options;
    } rows[] = {{1, 0}, {0, VUNShell::kOptionStrict}, {1, VUNShell::kOptionStrict}, {0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.show);
        shell->options = row.options;
        shell->runBuffer(I, prompt.get(), const_cast<char*>("stdin"), copy("x = 1"), -1, row.show,
                         nullptr);
        EXPECT_EQ(prompt->showFlag, row.show != 0);
        EXPECT_EQ(prompt->strict, row.options != 0);
    }
}

TEST_F(RunBufferTest, AFolderIsTheCompilersFolderForThisTextOnly) {
    const std::filesystem::path folder = std::filesystem::current_path() / "calls";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "part.vun") << "w = 9\n";
    auto prompt = promptCompiler();
    prompt->scriptDir = "/nowhere";
    const std::string text = folder.string();
    const int status =
        shell->runBuffer(I, prompt.get(), const_cast<char*>("stdin"), copy("call \"part.vun\""), -1,
                         1, const_cast<char*>(text.c_str()));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(intOf("w"), 9);
    EXPECT_STREQ(prompt->scriptDir.cs(), "/nowhere");
    std::filesystem::remove_all(folder);
}

// ---- stack overflow ----

constexpr const char* kEndlessRecursion = "function f()\nreturn f()\nendfunction\nf()";

TEST_F(RunBufferTest, AStackOverflowIsReportedAndTheNextBufferRuns) {
    EXPECT_EQ(run(kEndlessRecursion), kStatusStackOverflow);
    EXPECT_EQ(out, " Error> stack overflow \n");
    EXPECT_EQ(shell->exitStatus, 1);
    EXPECT_EQ(QuitShell, 0);
    EXPECT_EQ(shell->valueStack->count, 0);
    EXPECT_EQ(shell->localStack->count, 0);
    EXPECT_EQ(I->callStack->count, 0);
    EXPECT_EQ(I->runDepth, 0);
    EXPECT_EQ(run("x = 3"), 0);
    EXPECT_EQ(intOf("x"), 3);
    EXPECT_EQ(shell->exitStatus, 0);
}

TEST_F(RunBufferTest, AStackOverflowTakesErrorActionQuit) {
    errorAction("quit");
    EXPECT_EQ(run(kEndlessRecursion), kStatusStackOverflow);
    EXPECT_EQ(QuitShell, 1);
    EXPECT_EQ(shell->exitStatus, 1);
}

TEST_F(RunBufferTest, AStackOverflowInANestedBufferLeavesTheOuterRunGoingOn) {
    seen().nestedText = kEndlessRecursion;
    EXPECT_EQ(run("a = 1\nnested()\nb = a + 1"), 0) << out;
    EXPECT_EQ(seen().nestedStatus, std::vector<int>{kStatusStackOverflow});
    EXPECT_EQ(intOf("b"), 2);
    EXPECT_EQ(shell->valueStack->count, 0);
    EXPECT_EQ(I->callStack->count, 0);
}

// ---- the operation budget ----

TEST_F(RunBufferTest, ABudgetStopsEndlessCallsOfFunctionsAndMethods) {
    // As a host of untrusted text runs it: each text would run for ever, or
    // until the depth limit. The calls the loop makes itself and the
    // method calls' one-step sequences spend the budget too, so the run
    // ends on the stop flag (a budget below the native depth limit of a
    // method's recursion), `r` is never assigned and every call is gone.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"an endless recursion", "function f(n)\nreturn f(n + 1)\nendfunction\nr = f(0)"},
        {"fib(60)",
         "function fib(n)\nif n < 2 then\nreturn n\nendif\n"
         "return fib(n - 1) + fib(n - 2)\nendfunction\nr = fib(60)"},
        {"a method that calls itself",
         "class P\n  x = 1\n  function Down(d)\n    return this.Down(d + this.x)\n"
         "  endfunction\nendclass\np = P()\nr = p.Down(0)"},
        {"an endless loop of method calls",
         "class P\n  x = 1\n  function Bump(d)\n    this.x = this.x + d\n"
         "    return this.x\n  endfunction\nendclass\np = P()\n"
         "while 1\n  p.Bump(1)\nendwhile\nr = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("r = 0"), 0);
        I->opBudget = 40;
        I->stepMode |= Interpreter::kStepBudget;
        const int status = run(c.text);
        const int stopped = I->stopFlag;
        const long left = I->opBudget;
        I->stepMode &= static_cast<unsigned char>(~Interpreter::kStepBudget);
        I->stopFlag = 0;
        EXPECT_NE(status, kStatusStackOverflow) << out;
        EXPECT_EQ(stopped, 1) << out;
        EXPECT_EQ(left, 0);
        EXPECT_EQ(intOf("r"), 0);
        EXPECT_EQ(shell->localStack->count, 0);
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->tempStack->count, 0);
        EXPECT_EQ(I->runDepth, 0);
        // The values of the expressions the stop left unfinished, and the
        // method's context, went with the run.
        EXPECT_EQ(shell->valueStack->count, 0);
        EXPECT_EQ(I->thisStack->count, 0);
        out.clear();
    }
}

TEST_F(RunBufferTest, FieldUpdatesUnderABudgetCostWhatTheirStatementsCost) {
    // A method updating two number fields of its instance on every call of
    // a loop, and one whose body is one such update (which the loop may
    // make without entering the call), run to the end without a budget and
    // under one, and stopped by a small budget in the middle: the same
    // fields, operations spent and stopping point as the instructions run
    // one by one give.
    struct Case {
        const char* name;
        const char* loop;
        long budget;  // 0: none
        long spent;
        bool stopped;
        double balance;
        int count;
    } cases[] = {
        {"no budget", "r = a.Dep(0.5)", 0, 0, false, 50.0, 100},
        {"a large budget", "r = a.Dep(0.5)", 1000000, 300, false, 50.0, 100},
        {"a budget of 100 operations", "r = a.Dep(0.5)", 100, 100, true, 16.5, 33},
        {"one update, no budget", "r = a.Add(0.5)", 0, 0, false, 50.0, 0},
        {"one update, a large budget", "r = a.Add(0.5)", 1000000, 300, false, 50.0, 0},
        {"one update, a budget of 100", "r = a.Add(0.5)", 100, 100, true, 16.5, 0},
    };
    ASSERT_EQ(run("class Acc\n  balance = 0.0\n  count = 0\n  function Dep(x)\n"
                  "    this.balance = this.balance + x\n    this.count += 1\n"
                  "  endfunction\n  function Add(x)\n    this.balance = this.balance + x\n"
                  "  endfunction\nendclass\n"),
              0)
        << out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("a = Acc()"), 0) << out;
        const std::string loop = std::string("for i = 1, 100\n  ") + c.loop + "\nendfor\n";
        const BudgetRun done = runWithBudget(loop.c_str(), c.budget);
        EXPECT_EQ(done.stopped, c.stopped) << out;
        EXPECT_EQ(done.spent, c.spent);
        Value* a = shell->objects->existObject("a", true)->getValue(I);
        ASSERT_TRUE(a->isClassInstance());
        Value* balance = static_cast<ClassInstanceValue*>(a)->getAt("balance");
        ASSERT_EQ(balance->type(), VTReal);
        EXPECT_EQ(static_cast<RealValue*>(balance)->value(), c.balance);
        Value* count = static_cast<ClassInstanceValue*>(a)->getAt("count");
        EXPECT_EQ(integerOperand(count), c.count);
    }
}

TEST_F(RunBufferTest, InstancesMadeUnderABudgetCostWhatTheirInitialisersRecordsCost) {
    // Instances made in a loop by two classes whose initialisers run the
    // same records: constants, which the loop may store without the
    // records' pushes, and a global's values, which it never does. Without
    // a budget, under a large one and stopped by a small one, both spend
    // the same operations and stop at the same pass: a budget sees every
    // record of an initialiser.
    ASSERT_EQ(run("zero = 0.0\nnone = 0\nname = \"n\"\n"
                  "class Fixed\n  balance = 0.0\n  count = 0\n  owner = \"n\"\nendclass\n"
                  "class Read\n  balance = zero\n  count = none\n  owner = name\nendclass\n"),
              0)
        << out;
    struct Case {
        const char* name;
        long budget;  // 0: none
        bool stopped;
    } cases[] = {
        {"no budget", 0, false},
        {"a large budget", 1000000, false},
        {"a budget of 100 operations", 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BudgetRun fixed = runWithBudget(
            "made = 0\nfor i = 1, 200\n  k = Fixed()\n  made = i\nendfor\n", c.budget);
        const int fixedMade = intOf("made");
        const BudgetRun read =
            runWithBudget("made = 0\nfor i = 1, 200\n  k = Read()\n  made = i\nendfor\n", c.budget);
        EXPECT_EQ(fixed.stopped, c.stopped) << out;
        EXPECT_EQ(read.stopped, c.stopped) << out;
        EXPECT_EQ(fixed.spent, read.spent);
        EXPECT_EQ(fixedMade, intOf("made"));
        if (c.stopped) {
            EXPECT_LT(fixedMade, 200);
        } else {
            EXPECT_EQ(fixedMade, 200);
        }
    }
    // Each instance starts with the constants and keeps its changes apart.
    ASSERT_EQ(run("p = Fixed()\nq = Fixed()\np.balance = p.balance + 1.5\np.count += 2\n"
                  "p.owner = \"p\"\n"),
              0)
        << out;
    auto* p = static_cast<ClassInstanceValue*>(shell->objects->existObject("p", true)->getValue(I));
    auto* q = static_cast<ClassInstanceValue*>(shell->objects->existObject("q", true)->getValue(I));
    EXPECT_EQ(static_cast<RealValue*>(p->getAt("balance"))->value(), 1.5);
    EXPECT_EQ(static_cast<RealValue*>(q->getAt("balance"))->value(), 0.0);
    EXPECT_EQ(integerOperand(p->getAt("count")), 2);
    EXPECT_EQ(integerOperand(q->getAt("count")), 0);
    EXPECT_STREQ(p->getAt("owner")->asString(nullptr, nullptr).cs(), "p");
    EXPECT_STREQ(q->getAt("owner")->asString(nullptr, nullptr).cs(), "n");
}

TEST_F(RunBufferTest, ARunStoppedInsideAMethodLeavesTheStacksAsAFinishedRunDoes) {
    // Each text stops in the middle of a method call of `p`: by the end of
    // an operation budget, by an interrupt, by quit, and by an interrupt in
    // a buffer the method runs. Afterwards no context of the call is left:
    // `this` at the prompt is refused, and `p` is held by its variable
    // alone, as after a call that returned.
    struct Case {
        const char* name;
        const char* call;
        long budget;  // 0: none
        bool interruptInNested;
    } cases[] = {
        {"the end of a budget", "r = p.Spin()", 40, false},
        {"an interrupt", "r = 1 + p.Stop(1)", 0, false},
        {"quit", "r = 1 + p.Stop(2)", 0, false},
        {"an interrupt in a nested buffer", "r = 1 + p.Stop(3)", 0, true},
    };
    ASSERT_EQ(run("class P\n  x = 1\n  function Spin()\n    while 1\n      this.x = this.x + 1\n"
                  "    endwhile\n  endfunction\n  function Stop(how)\n"
                  "    if how == 1 then\n      interrupt()\n    endif\n"
                  "    if how == 2 then\n      quitSeven()\n    endif\n"
                  "    if how == 3 then\n      nested()\n    endif\n"
                  "    return this.x\n  endfunction\nendclass\np = P()\nr = 0"),
              0)
        << out;
    Value* p = shell->objects->existObject("p", true)->getValue(I);
    ASSERT_NE(p, nullptr);
    const int held = p->refCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen().interruptInside = c.interruptInNested;
        seen().nestedText = "probe()";
        I->opBudget = c.budget;
        if (c.budget != 0) I->stepMode |= Interpreter::kStepBudget;
        run(c.call);
        I->stepMode &= static_cast<unsigned char>(~Interpreter::kStepBudget);
        I->stopFlag = 0;
        QuitShell = 0;
        EXPECT_EQ(intOf("r"), 0);
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(I->thisClassStack->count, 0);
        EXPECT_EQ(I->contextKinds->count, 0);
        EXPECT_EQ(shell->valueStack->count, 0);
        EXPECT_EQ(I->iteratorStack->count, 0);
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(p->refCount(), held);
        out.clear();
        EXPECT_EQ(run("t = this"), 1);
        EXPECT_NE(out.find("can not use 'this' outside method"), std::string::npos) << out;
        out.clear();
    }
}

TEST_F(RunBufferTest, OverflowResetCutsBackToTheMarksOnly) {
    auto* kept = new IntValue(1);
    I->push(kept);
    I->callStack->push(kept);
    const Interpreter::StackMarks marks = I->stackMarks();
    auto* dropped = new IntValue(2);
    dropped->addRef();
    I->push(dropped);
    I->callStack->push(dropped);
    I->errorFlag = 1;
    I->resetAfterOverflow(marks);
    EXPECT_EQ(I->valueStack->count, 1);
    EXPECT_EQ(I->valueStack->top(), kept);
    EXPECT_EQ(I->callStack->count, 1);
    EXPECT_EQ(I->errorFlag, 0);
    EXPECT_EQ(dropped->refCount(), 1) << "the stack's reference is given back";
    dropped->release();
    I->callStack->pop();
    I->pop()->release();
}

// ---- the interrupt flag ----

TEST_F(RunBufferTest, TheOutermostBufferClearsTheInterruptFlagAtItsStart) {
    sigQuit = 1;
    EXPECT_EQ(run("probe()\nx = 1"), 0);
    EXPECT_EQ(seen().interrupts, std::vector<int>{0});
    EXPECT_EQ(intOf("x"), 1);
}

TEST_F(RunBufferTest, ANestedBufferLeavesTheInterruptFlagToTheOutermost) {
    seen().interruptInside = true;
    seen().nestedText = "probe()";
    run("nested()\nz = 3");
    // The inner buffer saw the flag set, and it still was after it.
    EXPECT_EQ(seen().interrupts, (std::vector<int>{1, 1}));
    // The interrupt ended the outer run after the call.
    EXPECT_EQ(intOf("z"), INT_MIN);
    EXPECT_EQ(run("z = 4"), 0);
    EXPECT_EQ(intOf("z"), 4);
    EXPECT_EQ(sigQuit, 0);
}

TEST_F(RunBufferTest, ANestedBufferRunsAfterTheOuterCodeAndResetsTheStatuses) {
    seen().nestedText = "y = x + 1";
    EXPECT_EQ(run("x = 1\nnested()\nw = y + 1"), 0);
    EXPECT_EQ(seen().nestedStatus, std::vector<int>{0});
    EXPECT_EQ(intOf("w"), 3);
}

TEST_F(RunBufferTest, TheCodeOfANestedBufferRunsOnlyOnce) {
    // It is appended after the outer buffer's code, which must not run on
    // into it.
    seen().nestedText = "probe()";
    EXPECT_EQ(run("nested()\nx = 1"), 0);
    EXPECT_EQ(seen().dirs.size(), 1u);
    EXPECT_EQ(intOf("x"), 1);
}

// ---- compiling without running ----

TEST_F(RunBufferTest, CompileBufferCompilesWithoutRunning) {
    const int before = shell->code->size();
    shell->parseStatus = 4;
    EXPECT_EQ(shell->compileBuffer("lib", copy("x = 5"), false), 0);
    EXPECT_EQ(shell->parseStatus, 0);
    EXPECT_GT(shell->code->size(), before);
    EXPECT_EQ(intOf("x"), INT_MIN);
    EXPECT_EQ(shell->compileBuffer("lib", nullptr, false), 0);
    EXPECT_NE(shell->compileBuffer("lib", copy("x = ("), false), 0);
}

TEST_F(RunBufferTest, CompileBufferAnnouncesFunctionsWhenAsked) {
    const struct {
        bool announce;
        const char* shown;
    } rows[] = {{false, ""}, {true, " Info> function 'g' is loaded\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.announce);
        out.clear();
        EXPECT_EQ(
            shell->compileBuffer("lib", copy("function g()\nreturn 1\nendfunction"), row.announce),
            0);
        EXPECT_EQ(out, row.shown);
    }
}

}  // namespace
