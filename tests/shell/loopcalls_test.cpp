// The method calls the instruction loop enters itself, as calls of plain
// script functions (`Interpreter::startMethodCall`), and the end of their
// contexts (`Interpreter::leaveMethodContext`), run through the shell.
#include <gtest/gtest.h>

#include <string>

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "tests/shell/shellrunfixture.h"
#include "values/classinstancevalues.h"
#include "values/intvalues.h"
#include "values/userclassvalues.h"

namespace {

class MethodCalls : public ShellRunFixture {
protected:
    // The value the global variable `name` holds; null when none.
    Value* valueOf(const char* name) {
        VunObjectValue* variable = shell->objects->existObject(name, true);
        return variable != nullptr ? variable->getValue(I) : nullptr;
    }
    // The integer field `name` of the instance the global `object` holds.
    long field(const char* object, const char* name) {
        auto* instance = static_cast<ClassInstanceValue*>(valueOf(object));
        return integerOperand(instance->getAt(name));
    }
    // How many records from `from` on start a method call sequence.
    int methodSequences(int from) {
        int n = 0;
        for (int i = from; i < shell->code->size(); ++i)
            n += shell->code->at(i)->fusion == kFusionMethodCall ? 1 : 0;
        return n;
    }
    void expectContextsAndCallsGone() {
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(I->thisClassStack->count, 0);
        EXPECT_EQ(I->contextKinds->count, 0);
        EXPECT_EQ(I->tempStack->count, 0);
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->localStack->count, 0);
        EXPECT_EQ(I->runDepth, 0);
    }
};

TEST_F(MethodCalls, UpToThreeArgumentsOnAVariableRunAsOneSequence) {
    // A method of a script class instance that a variable holds, or that
    // an expression leaves on the stack, with up to three arguments, is
    // entered the way the loop enters a plain call (the receiver's push, or
    // the copy of the value on top, is read as one sequence with the call);
    // four arguments take the records. Each
    // leaves the instance's and the class's references and the stacks as
    // it found them, and gives each argument to its own parameter.
    ASSERT_EQ(run("class Acct\nbalance = 0\nfunction Deposit(x)\n"
                  "this.balance = this.balance + x\nendfunction\n"
                  "function Both(x, y)\nthis.balance = this.balance + x - y\nendfunction\n"
                  "function Three(p, q, s)\nthis.balance = p * 100 + q * 10 + s\nendfunction\n"
                  "function Four(p, q, s, t)\nthis.balance = p * 1000 + q * 100 + s * 10 + t\n"
                  "endfunction\nfunction Get()\nreturn this.balance\nendfunction\nendclass\n"
                  "a = Acct()\nothers = {Acct()}\n"),
              0)
        << out;
    Value* instance = valueOf("a");
    ASSERT_NE(instance, nullptr);
    const int holders = instance->refCount();
    Value* cls = static_cast<ClassInstanceValue*>(instance)->userClass;
    const int classHolders = cls->refCount();
    Value* other = valueOf("others");
    ASSERT_NE(other, nullptr);
    Value* element = other->at(1, I);
    ASSERT_NE(element, nullptr);
    element->release();
    const int elementHolders = element->refCount();
    struct Case {
        const char* text;
        bool oneSequence;  // the receiver's push read with the call
        long balance;      // of `a` after the call
    } cases[] = {
        {"r = a.Deposit(5)\n", true, 5},
        {"r = a.Get()\n", true, 5},
        {"r = a.Both(7, 2)\n", true, 10},
        {"r = a.Three(1, 2, 3)\n", true, 123},
        {"r = others[1].Deposit(2)\n", true, 123},
        {"r = others[1].Both(3, 1)\n", true, 123},
        {"function one()\nreturn others[1]\nendfunction\nr = one().Three(4, 5, 6)\n", true, 123},
        {"function f(o)\nd = 3\nreturn o.Deposit(d)\nendfunction\nr = f(a)\n", true, 126},
        {"r = a.Four(1, 2, 3, 4)\n", false, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int from = shell->code->size();
        EXPECT_EQ(run(c.text), 0) << out;
        EXPECT_EQ(methodSequences(from), c.oneSequence ? 1 : 0);
        EXPECT_EQ(field("a", "balance"), c.balance);
        EXPECT_EQ(instance->refCount(), holders);
        EXPECT_EQ(cls->refCount(), classHolders);
        EXPECT_EQ(element->refCount(), elementHolders);
        expectContextsAndCallsGone();
    }
    // The element's own field, as the calls of its rows left it: 2, 2 + 3 - 1,
    // then 456.
    Value* now = other->at(1, I);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, element);
    EXPECT_EQ(integerOperand(static_cast<ClassInstanceValue*>(now)->getAt("balance")), 456);
    now->release();
}

TEST_F(MethodCalls, AnInterruptOrABudgetStopsALoopOfThem) {
    // A thousand method calls the loop enters itself run to the end; an
    // interrupt inside the tenth call's body stops the run there; under a
    // budget of 50 operations the run stops part-way. A run stopped inside
    // a call leaves its context entered, as the records' own steps leave
    // it: once the stacks are emptied as after an overflow, nothing more
    // holds the instance.
    struct Case {
        const char* name;
        long budget;  // 0: none
        long calls;   // -1: some, fewer than all
    } cases[] = {
        {"to the end", 0, 1000},
        {"an interrupt", 0, 10},
        {"a budget of 50 operations", 50, -1},
    };
    ASSERT_EQ(run("class Acct\nn = 0\nfunction Step(x)\nthis.n = this.n + x\n"
                  "if this.n == stopAt then\ninterrupt()\nendif\nendfunction\nendclass\n"
                  "a = Acct()\n"),
              0)
        << out;
    Value* instance = valueOf("a");
    ASSERT_NE(instance, nullptr);
    const int holders = instance->refCount();
    long done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "stopAt = " + std::to_string(c.calls == 10 ? done + 10 : -1) +
                                 "\nfor i = 1, 1000\nr = a.Step(1)\nendfor\n";
        const Interpreter::StackMarks marks = I->stackMarks();
        I->opBudget = c.budget;
        I->stepMode = c.budget != 0 ? Interpreter::kStepBudget : 0;
        run(text.c_str());
        sigQuit = 0;
        I->stepMode = 0;
        I->stopFlag = 0;
        QuitShell = 0;
        const long n = field("a", "n") - done;
        done += n;
        if (c.calls >= 0) {
            EXPECT_EQ(n, c.calls);
        } else {
            EXPECT_GE(n, 1);
            EXPECT_LT(n, 1000);
        }
        I->resetAfterOverflow(marks);
        EXPECT_EQ(instance->refCount(), holders);
        expectContextsAndCallsGone();
    }
}

}  // namespace
