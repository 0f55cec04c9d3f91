// The method calls the instruction loop enters itself, as calls of plain
// script functions (`Interpreter::startMethodCall`), the end of their
// contexts (`Interpreter::leaveMethodContext`), and the lines that call
// built-in functions (`Interpreter::runBuiltinCalls`), run through the
// shell.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "tests/shell/shellrunfixture.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"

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
    // How many records from `from` on start a method call sequence (on a
    // variable, or the same with the push of the global its result is
    // assigned to).
    int methodSequences(int from) {
        int n = 0;
        for (int i = from; i < shell->code->size(); ++i) {
            const uint8_t kind = shell->code->at(i)->fusion;
            n += kind == kFusionMethodCall || kind == kFusionAssignMethodCall ? 1 : 0;
        }
        return n;
    }
    // How many records from `from` on start an assigned method call.
    int assignedSequences(int from) {
        int n = 0;
        for (int i = from; i < shell->code->size(); ++i)
            n += shell->code->at(i)->fusion == kFusionAssignMethodCall ? 1 : 0;
        return n;
    }
    void expectContextsAndCallsGone() {
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(I->thisClassStack->count, 0);
        EXPECT_EQ(I->contextKinds->count, 0);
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

TEST_F(MethodCalls, AnAssignedResultGoesIntoItsGlobalAsTheAssignmentStoresIt) {
    // `r = a.M(x)` is read as one sequence from the push of `r`: a body of
    // one field update stores its null into `r` without pushing either; any
    // other target's value, a body that runs a frame or a receiver that is
    // no instance leave the store to the assignment's record, with `r`
    // pushed as its record pushes it. Every row leaves the stacks, the
    // instance's, the target variable's and the held values' references as
    // the records leave them.
    ASSERT_EQ(run("class Acct\nbalance = 0\nfunction Deposit(x)\n"
                  "this.balance = this.balance + x\nendfunction\n"
                  "function Get()\nreturn this.balance\nendfunction\n"
                  "function Both(x, y)\nthis.balance = this.balance + x - y\nendfunction\n"
                  "endclass\na = Acct()\nkeep = {a}\nr = 0\ntext = \"held\"\n"),
              0)
        << out;
    Value* instance = valueOf("a");
    ASSERT_NE(instance, nullptr);
    const int holders = instance->refCount();
    VunObjectValue* target = shell->objects->existObject("r", true);
    ASSERT_NE(target, nullptr);
    // The variable's holders: the objects' list and the records that push
    // it (each row's records stay in the code list).
    int targetHolders = target->refCount();
    Value* text = valueOf("text");
    ASSERT_NE(text, nullptr);
    const int textHolders = text->refCount();
    struct Case {
        const char* text;
        int assigned;  // sequences read from the target's push
        long balance;  // of `a` after the row
        VType result;  // of what `r` holds after the row
    } cases[] = {
        // A number held: the assignment's record stores the null.
        {"r = a.Deposit(5)\n", 1, 5, VTNull},
        // Null over null, ten times round.
        {"for k = 1, 10\nr = a.Deposit(1)\nendfor\n", 1, 15, VTNull},
        // A text, then the instance itself, given up for the null.
        {"r = text\nr = a.Deposit(2)\n", 1, 17, VTNull},
        {"r = a\nr = a.Deposit(3)\n", 1, 20, VTNull},
        // Bodies that run a frame: a value returned, two arguments.
        {"r = a.Get()\n", 1, 20, VTInteger},
        {"for k = 1, 3\nr = a.Both(k, 1)\nendfor\n", 1, 23, VTNull},
        // The instance's own variable as the target; then back.
        {"a = a.Deposit(1)\na = keep[1]\n", 1, 24, VTNull},
        // A receiver that is no instance, in try.
        {"n = 4\ntry\nr = n.Deposit(1)\nonError\nr = a.Deposit(1)\nendtry\n", 2, 25, VTNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int from = shell->code->size();
        const int values = I->valueStack->count;
        EXPECT_EQ(run(c.text), 0) << out;
        EXPECT_EQ(assignedSequences(from), c.assigned);
        EXPECT_EQ(field("a", "balance"), c.balance);
        Value* held = valueOf("r");
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->type(), c.result);
        EXPECT_EQ(I->valueStack->count, values);
        EXPECT_EQ(valueOf("a"), instance);
        EXPECT_EQ(instance->refCount(), holders);
        for (int i = from; i < shell->code->size(); ++i) {
            const VunInstr* record = shell->code->at(i);
            if (record->kind != BcOperation && record->operand == target) ++targetHolders;
        }
        EXPECT_EQ(target->refCount(), targetHolders);
        EXPECT_EQ(text->refCount(), textHolders);
        expectContextsAndCallsGone();
    }
}

TEST_F(MethodCalls, MemberSitesPushTheTextTheClassesFileTheirMembersUnder) {
    // The name a method call or a field read after a dot pushes is the very
    // text (one address) under which the script classes' member lists file
    // that member, for two classes with the member, for a subclass's copy,
    // and for a class declared after the site was compiled; the cached
    // look-ups then find a name without comparing its bytes.
    ASSERT_EQ(run("function early(o)\nreturn o.Total(1)\nendfunction\n"
                  "class One\ntotal = 1\nfunction Total(x)\nreturn this.total + x\nendfunction\n"
                  "endclass\nclass Two\nlabel = \"\"\ntotal = 2\n"
                  "function Total(x)\nreturn this.total * x\nendfunction\nendclass\n"
                  "class Three(One)\nextra = 0\nendclass\n"
                  "a = One()\nb = Two()\nc = Three()\n"),
              0)
        << out;
    const int from = shell->code->size();
    ASSERT_EQ(run("objs = {a, b, c}\nr = early(b)\ns = 0\nfor k = 1, 3\n  o = objs[k]\n"
                  "  r = r + o.Total(k)\n  s = s + o.total\nendfor\n"),
              0)
        << out;
    EXPECT_EQ(integerOperand(valueOf("r")), 2 + 2 + 4 + 4);
    EXPECT_EQ(integerOperand(valueOf("s")), 4);
    // The texts of the member names pushed from `from` on (a site's name
    // push is followed by its look-up).
    std::vector<const char*> total, method;
    for (int i = from; i + 1 < shell->code->size(); ++i) {
        const VunInstr* push = shell->code->at(i);
        const VunInstr* next = shell->code->at(i + 1);
        if (push->kind != BcPushOperand || push->operand->type() != VTString ||
            next->kind != BcOperation || (next->opCode != OcMethod && next->opCode != OcIndex))
            continue;
        const char* text = static_cast<StringValue*>(push->operand)->text().cs();
        if (std::string(text) == "total") total.push_back(text);
        if (std::string(text) == "Total") method.push_back(text);
    }
    ASSERT_EQ(total.size(), 1u);
    ASSERT_EQ(method.size(), 1u);
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        UserClassValue* cls = static_cast<ClassInstanceValue*>(valueOf(name))->userClass;
        const int field = cls->fields->name2index("total", 0);
        const int member = cls->members()->name2index("Total", 0);
        ASSERT_GE(field, 1);
        ASSERT_GE(member, 1);
        EXPECT_EQ(cls->fields->entryAt(field - 1)->key.cs(), total[0]);
        EXPECT_EQ(cls->members()->entryAt(member - 1)->key.cs(), method[0]);
    }
    // The function compiled before the classes pushes the same text too.
    const VunString early = memberName("Total");
    EXPECT_EQ(early.cs(), method[0]);
    // A name no class has is one text too; names differing in case are two.
    EXPECT_EQ(memberName("missing").cs(), memberName("missing").cs());
    EXPECT_NE(memberName("total").cs(), memberName("Total").cs());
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

TEST_F(MethodCalls, AFrameOfItsArgumentAloneGivesBackWhatTheCallHeld) {
    // A call made in the loop whose frame is its one argument's slot ends
    // by changing counts alone when its value and the argument are held
    // by others too; any other end takes the general steps. Either way
    // every value and variable the call was given is held as before once
    // it ended: a constant, a sum, the number or the text a variable
    // holds, a collection and an instance given by a variable, the same
    // value given down a recursion, the argument returned, and a method's.
    // The calls are made by functions compiled once, so that the code the
    // test runs holds no more references to the variables as it goes.
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {
        {"byConstant", "return one(7)"},
        {"byNumber", "return one(n)"},
        {"byText", "return one(t)"},
        {"byCollection", "return one(c)"},
        {"byInstance", "return one(acct)"},
        {"byWide", "return one(wide)"},
        {"byLoop",
         "local s = 0\nfor i = 1, 3\ns = s + one(t) + one(n) + one(i + 1)\nendfor\n"
         "return s"},
        {"byRecursion", "return down(n)"},
        {"byWideSum", "return down(wide - 2999999990)"},
        {"byTextBack", "local x = id(t)\nreturn 0"},
        {"byCollectionBack", "local x = id(c)\nreturn 0"},
        {"byMethod", "return acct.Add(n)"},
        {"byMethodConstant", "return acct.Add(4)"},
        // The record of the wider call before, at the same depth, is the
        // one the call of one slot takes again.
        {"byCollectionAfterWider", "local w = two(n, c)\nreturn one(c)"},
        {"byTextBackAfterWider", "local w = two(t, n)\nlocal x = id(t)\nreturn w"},
        {"byInstanceAfterWider", "local w = two(acct, t)\nreturn one(acct) + w"},
    };
    std::string text =
        "function one(a)\nreturn 1\nendfunction\n"
        "function id(a)\nreturn a\nendfunction\n"
        "function two(a, b)\nlocal x = 1\nreturn x + 1\nendfunction\n"
        "function down(a)\nif a < 1 then\nreturn 0\nendif\nreturn down(a - 1)\nendfunction\n"
        "class Acct\nbalance = 0\nfunction Add(x)\nreturn x + 1\nendfunction\nendclass\n"
        "n = 2.5\nt = \"text\"\nc = {1, 2}\nacct = Acct()\nwide = 3000000000\n";
    for (const Case& c : cases)
        text += std::string("function ") + c.name + "()\n" + c.body + "\nendfunction\n";
    // A variable's value, shared with the code's constant, is made its own
    // by the first call that binds it; the first run of each function reads
    // its sequences.
    for (const Case& c : cases) text += std::string("r = ") + c.name + "()\n";
    ASSERT_EQ(run(text.c_str()), 0) << out;
    const char* const held[] = {"n", "t", "c", "acct", "wide"};
    std::vector<VunObjectValue*> variables;
    std::vector<Value*> values;
    std::vector<int> holders;
    std::vector<int> variableHolders;
    for (const char* name : held) {
        VunObjectValue* variable = shell->objects->existObject(name, true);
        ASSERT_NE(variable, nullptr) << name;
        Value* v = variable->getValue(I);
        ASSERT_NE(v, nullptr) << name;
        variables.push_back(variable);
        values.push_back(v);
        holders.push_back(v->refCount());
        variableHolders.push_back(variable->refCount());
    }
    // Each line calls one of the functions three times.
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        lines.push_back(std::string("for k = 1, 3\nr = ") + c.name + "()\nendfor\n");
    }
    for (size_t j = 0; j < lines.size(); ++j) {
        SCOPED_TRACE(cases[j].name);
        EXPECT_EQ(run(lines[j].c_str()), 0) << out;
        for (size_t k = 0; k < values.size(); ++k) {
            EXPECT_EQ(variables[k]->getValue(I), values[k]) << held[k];
            EXPECT_EQ(values[k]->refCount(), holders[k]) << held[k];
            EXPECT_EQ(variables[k]->refCount(), variableHolders[k]) << held[k];
        }
        expectContextsAndCallsGone();
        EXPECT_EQ(I->valueStack->count, 0);
    }
}

// ---- lines that call built-in functions ----

class BuiltinLineCalls : public ShellRunFixture {
protected:
    void SetUp() override {
        ShellRunFixture::SetUp();
        // A new integer: how many arguments it was given.
        add("argc", [](int n, Value**, Interpreter*) -> Value* { return makeIntValue(n); });
        // The value of its argument itself, which the argument's variable
        // holds too.
        add("same", [](int n, Value** args, Interpreter* in) -> Value* {
            return n == 1 ? args[0]->getValue(in) : nullptr;
        });
        // Counts its calls and gives 1; raises the interrupt at the call
        // `stopAt()`, and turns the stepping debugger on at the call
        // `debugAt()`.
        add("tick", [](int, Value**, Interpreter* in) -> Value* {
            ++ticks();
            if (ticks() == stopAt()) sigQuit = 1;
            if (ticks() == debugAt()) in->stepMode |= Interpreter::kStepAsk;
            return makeIntValue(1);
        });
        ticks() = 0;
        stopAt() = -1;
        debugAt() = -1;
    }

    static int& ticks() {
        static int n = 0;
        return n;
    }
    static int& stopAt() {
        static int n = -1;
        return n;
    }
    static int& debugAt() {
        static int n = -1;
        return n;
    }

    struct Outcome {
        int status;
        std::string printed;
        int n;          // the global `n` after the run (INT_MIN: no integer)
        int calls;      // of `tick`
        int values;     // left on the value stack
        int temps;      // left on the temporaries' stack
        int sequences;  // records read as the start of a line's built-in
                        // call or of the step of a `for x in set` loop
    };
    // Runs `text` with the loop's own sequences, or with `records` under an
    // operation budget that never ends, under which the loop runs every
    // record by its own case: what each run did is to be the same.
    Outcome runOnce(const std::string& text, bool records) {
        const size_t printedFrom = out.size();
        const int codeFrom = shell->code->size();
        const int valuesFrom = I->valueStack->count;
        const int tempsFrom = I->tempStack->count;
        ticks() = 0;
        // The debugger shows a line that differs from the one it showed
        // last: each run starts with none shown.
        I->lastShownLine = VunString();
        if (records) {
            I->opBudget = 1000000000L;
            I->stepMode = Interpreter::kStepBudget;
        }
        const int status = run(text.c_str());
        sigQuit = 0;
        I->stepMode = 0;
        I->opBudget = 0;
        I->stopFlag = 0;
        QuitShell = 0;
        int sequences = 0;
        for (int i = codeFrom; i < shell->code->size(); ++i)
            sequences += shell->code->at(i)->fusion == kFusionBuiltinCall ||
                                 shell->code->at(i)->fusion == kFusionForInNext
                             ? 1
                             : 0;
        const Outcome o{
            status,   out.substr(printedFrom),           intOf("n"),
            ticks(),  I->valueStack->count - valuesFrom, I->tempStack->count - tempsFrom,
            sequences};
        EXPECT_EQ(I->callStack->count, 0);
        EXPECT_EQ(I->localStack->count, 0);
        EXPECT_EQ(I->runDepth, 0);
        return o;
    }
    // Runs `text` both ways and expects the same outcome; the outcome of
    // the loop's own run.
    Outcome expectSameBothWays(const std::string& text) {
        const Outcome records = runOnce(text, true);
        const Outcome fast = runOnce(text, false);
        EXPECT_EQ(fast.status, records.status);
        EXPECT_EQ(fast.printed, records.printed);
        EXPECT_EQ(fast.n, records.n);
        EXPECT_EQ(fast.calls, records.calls);
        EXPECT_EQ(fast.values, records.values);
        EXPECT_EQ(fast.temps, records.temps);
        return fast;
    }

private:
    void add(const char* name, BuiltinHandler handler) {
        shell->objects->Insert(new BuildFunctionValue(VunString(name), handler));
    }
};

TEST_F(BuiltinLineCalls, LinesAnswerAsTheirRecords) {
    // Each line shape that calls a built-in, run by the loop's sequence and
    // by the records one by one: the same output, values and stack. `n`
    // is the number the text leaves in `n`; `sequences` the records read
    // as the start of a built-in call or of a for-in step (0: the line's
    // records run as ever).
    struct Case {
        const char* name;
        const char* text;
        int n;
        int sequences;
        int stop = -1;  // the call of `tick` that raises the interrupt
    } cases[] = {
        {"sum and difference",
         "n = 0\nfor i = 1, 100\nn = n + argc(i, 2)\nn = n - argc(i)\nendfor\n", 100, 2},
        {"calls inside a call",
         "n = 0\nfor i = 1, 5\nn = n + argc(argc(i), argc(1, 2), 3)\nendfor\n", 15, 2},
        {"past the sequence's reach",
         "n = 0\nfor i = 1, 2\nn = n + argc(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)\nendfor\n", 22, 0},
        {"a script function of a built-in's result",
         "function twice(v)\nreturn v * 2\nendfunction\nn = 0\nfor i = 1, 3\n"
         "n = n + twice(argc(i, i))\nendfor\n",
         12, 1},
        {"a built-in of a script function's result",
         "function twice(v)\nreturn v * 2\nendfunction\nn = 0\nfor i = 1, 3\n"
         "n = n + argc(twice(i), 1)\nendfor\n",
         6, 0},
        {"a number two variables hold",
         "a = 5\nb = a\nfor i = 1, 3\na = a + argc(1, 2)\nendfor\nprint a, b\nn = b\n", 5, 2},
        {"the result is the number summed", "n = 3\nfor i = 1, 3\nn = n + same(n)\nendfor\n", 24,
         1},
        {"past 32 bits, then a real",
         "n = 2147483646\nfor i = 1, 3\nn = n + argc(1)\nendfor\nprint n\nx = 0.5\n"
         "for i = 1, 2\nx = x + argc(1, 2)\nendfor\nprint x\nn = 1\n",
         1, 4},
        {"a string summed", "s = \"a\"\nfor i = 1, 2\ns = s + argc(1)\nendfor\nprint s\nn = 2\n", 2,
         2},
        {"locals and a parameter",
         "function f(p)\nq = 0\nfor i = 1, 4\nq = q + argc(i, p)\np = p - argc(1)\nendfor\n"
         "return q * 100 + p\nendfunction\nn = f(10)\n",
         806, 2},
        {"tests on the result",
         "n = 0\nfor i = 1, 6\nif argc(i, i, i) > 2 then\nn = n + 1\nendif\n"
         "if argc(i) == 1 then\nn = n + 10\nendif\nif real(argc(i)) >= 1 then\nn = n + 100\n"
         "endif\nendfor\nk = 0\nwhile argc(1, 2, 3) > k\nk = k + 1\nendwhile\nn = n + k\n",
         669, 4},
        {"conversions and sizes of the result",
         "n = 0\nfor i = 1, 3\nn = n + integer(string(argc(i, i)))\nn = n + Nof(argc(1))\n"
         "n = n + integer(real(argc(1)))\nendfor\n",
         12, 3},
        {"an error inside, caught",
         "n = 0\nfor i = 1, 3\ntry\nn = n + argc(fail())\nonError\nprint \"caught\", i\n"
         "endtry\nn = n + argc(i)\nendfor\n",
         3, 3},
        {"an error inside, not caught",
         "n = 0\nfor i = 1, 3\nn = n + argc(fail(), 1)\nn = n + 1\nendfor\nprint n\n", 0, 2},
        {"a built-in that runs a buffer of its own",
         "n = 0\nfor i = 1, 3\nn = n + argc(nested(), i)\nendfor\n", 6, 1},
        {"loops over collections",
         "n = 0\nc = {1, 2, 3}\nfor x in c\nn = n + argc(x, x)\nendfor\nd = {\"ab\", \"c\"}\n"
         "for x in d\nn = n + argc(x)\nendfor\n",
         8, 4},
        {"a loop's variable that is a local, changed in the loop",
         "function f(c)\ns = 0\nfor x in c\nx = x * 10\ns = s + argc(x) + x\nendfor\n"
         "return s\nendfunction\nn = f({1, 2, 3})\n",
         63, 2},
        {"loops inside loops, one broken off, then another over the same collection",
         "n = 0\nc = {1, 2, 3}\nfor x in c\nfor y in c\nn = n + x * y\nendfor\nendfor\n"
         "for x in c\nif x == 2 then\nbreak\nendif\nendfor\nfor x in c\nn = n + x\nendfor\n",
         42, 4},
        {"an interrupt inside a loop over a collection",
         "n = 0\nc = {1, 2, 3, 4, 5}\nfor x in c\nn = n + tick()\nendfor\n", 2, 2, 3},
        {"an interrupt inside the tenth call", "n = 0\nfor i = 1, 100\nn = n + tick()\nendfor\n", 9,
         1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopAt() = c.stop;
        const Outcome o = expectSameBothWays(c.text);
        EXPECT_EQ(o.n, c.n) << o.printed;
        EXPECT_EQ(o.sequences, c.sequences);
    }
}

TEST_F(BuiltinLineCalls, ASumTakesItsResultInPlaceOnlyWhenNothingElseHoldsIt) {
    // `n = n + f(x)` on a number that only `n` holds changes that number;
    // on a number something else holds too, a new number goes to `n` and
    // the other holder keeps its own.
    // (Results below 500 are the shared small integers.)
    ASSERT_EQ(run("n = 1000\nn = n + argc(1)\n"), 0) << out;
    VunObjectValue* n = shell->objects->existObject("n", true);
    Value* held = n->getValue(I);
    ASSERT_EQ(run("for i = 1, 3\nn = n + argc(1, 2)\nendfor\n"), 0) << out;
    EXPECT_EQ(n->getValue(I), held);
    EXPECT_EQ(intOf("n"), 1007);
    ASSERT_EQ(run("m = n\nfor i = 1, 2\nn = n + argc(1)\nendfor\n"), 0) << out;
    EXPECT_EQ(intOf("n"), 1009);
    EXPECT_EQ(intOf("m"), 1007);
}

TEST_F(BuiltinLineCalls, AnInterruptABudgetOrTheDebuggerInsideACallStopsWhereTheRecordsStop) {
    // An interrupt raised inside the tenth call stops the loop there, with
    // that call's line unfinished; a budget stops the loop part-way; the
    // stepping debugger turned on inside the fifth call asks at the check
    // point after it and at each one after, as the records' own run asks.
    const std::string loop = "n = 0\nfor i = 1, 100\nn = n + tick()\nendfor\n";
    stopAt() = 10;
    Outcome fast = runOnce(loop, false);
    EXPECT_EQ(fast.calls, 10);
    EXPECT_EQ(fast.n, 9);
    stopAt() = -1;
    I->opBudget = 50;
    I->stepMode = Interpreter::kStepBudget;
    run(loop.c_str());
    I->stepMode = 0;
    I->stopFlag = 0;
    // The number of calls the records' own steps make under this budget
    // (each call and each jump back spends one operation).
    EXPECT_EQ(ticks(), 35);
    // The debugger: each question answered "N" until the answers run out,
    // then "C" (its stepping ends).
    static int asked = 0;
    I->readDebugAnswer = [](const char*, const char*, const char*, VunString& answer) {
        answer = VunString(++asked < 6 ? "N" : "C");
        return true;
    };
    debugAt() = 5;
    const std::string watched = "n = 0\nfor i = 1, 10\nn = n + tick()\nk = i\nendfor\n";
    const Outcome records = runOnce(watched, true);
    const int recordsAsked = asked;
    asked = 0;
    fast = runOnce(watched, false);
    EXPECT_EQ(asked, recordsAsked);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(fast.printed, records.printed);
    EXPECT_EQ(fast.n, 10);
    EXPECT_EQ(records.n, 10);
}

}  // namespace
