// The assignment of an element read by one index to a variable (`a = c[i]`),
// which the instruction loop reads as one sequence
// (`Interpreter::readElementInto`), run through the shell: what it stores,
// the references it leaves, and a budget that stops a loop of them.
#include <gtest/gtest.h>

#include <string>

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "tests/shell/shellrunfixture.h"
#include "values/classinstancevalues.h"
#include "values/intvalues.h"

namespace {

class ElementAssign : public ShellRunFixture {
protected:
    // The value the global variable `name` holds; null when none.
    Value* valueOf(const char* name) {
        VunObjectValue* variable = shell->objects->existObject(name, true);
        return variable != nullptr ? variable->getValue(I) : nullptr;
    }
    // How many records from `from` on start an element-assignment sequence.
    int sequences(int from) {
        int n = 0;
        for (int i = from; i < shell->code->size(); ++i)
            n += shell->code->at(i)->fusion == kFusionElementAssign ? 1 : 0;
        return n;
    }
};

TEST_F(ElementAssign, ReadsAsOneSequenceAndStoresWhatTheRecordsStore) {
    // Each form of the statement, in a loop (the container's push is then
    // followed by two no-ops) and outside one; a global or a local as the
    // target; elements of the held type (stored by the sequence), of
    // changing types and of a container that is no collection (handed to
    // the records). Each leaves the value stack as it found it and the
    // element held by the collection and the variable alone.
    ASSERT_EQ(run("class P\nx = 0\nendclass\n"
                  "ps = {P(), P(), P()}\nps[1].x = 1\nps[2].x = 2\nps[3].x = 3\n"
                  "mixed = {1, \"two\", P(), 4.5}\ntext = \"abc\"\n"
                  "function lastOf(c)\nfor i = 1, 3\nt = c[i]\nendfor\nreturn t.x\nendfunction\n"),
              0)
        << out;
    struct Case {
        const char* text;
        int sequences;      // read as the sequence
        const char* name;   // the global that takes the element
        long x;             // the field `x` of the instance it holds, or -1
        const char* shown;  // or the text of what it holds
    } cases[] = {
        {"for i = 1, 3\np = ps[i]\nendfor\n", 1, "p", 3, nullptr},
        {"p = ps[2]\n", 1, "p", 2, nullptr},
        {"for i = 1, 4\nm = mixed[i]\nendfor\n", 1, "m", -1, "4.500000"},
        {"for i = 1, 3\nch = text[i]\nendfor\n", 1, "ch", -1, "c"},
        {"r = lastOf(ps)\n", 0, "r", -1, "3"},
        {"i = 1\np = ps[i + 1]\n", 0, "p", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int depth = I->valueStack->count;
        const int from = shell->code->size();
        EXPECT_EQ(run(c.text), 0) << out;
        EXPECT_EQ(sequences(from), c.sequences);
        EXPECT_EQ(I->valueStack->count, depth);
        Value* held = valueOf(c.name);
        ASSERT_NE(held, nullptr);
        if (c.x >= 0) {
            ASSERT_TRUE(held->isClassInstance());
            EXPECT_EQ(integerOperand(static_cast<ClassInstanceValue*>(held)->getAt("x")), c.x);
            // The collection and the variable.
            EXPECT_EQ(held->refCount(), 2);
        } else {
            EXPECT_EQ(held->asString(nullptr, nullptr), c.shown);
        }
    }
    // The instance read is the collection's own, shared: a method changes
    // it for both, a field stored through the variable gives the variable
    // a copy of its own first.
    ASSERT_EQ(run("class Q\nx = 0\nfunction Set(v)\nthis.x = v\nendfunction\nendclass\n"
                  "qs = {Q(), Q()}\nfor i = 1, 2\nq = qs[i]\nr = q.Set(i * 10)\nendfor\n"
                  "q.x = 30\nseen = qs[2].x\nown = q.x\nfirst = qs[1].x\n"),
              0)
        << out;
    EXPECT_EQ(intOf("first"), 10);
    EXPECT_EQ(intOf("seen"), 20);
    EXPECT_EQ(intOf("own"), 30);
}

TEST_F(ElementAssign, ABudgetStopsALoopOfThemWhereTheRecordsStop) {
    // A loop of element assignments under budgets: the operations spent and
    // the pass reached are those the records run one by one give (taken
    // with the sequence switched off).
    struct Case {
        const char* name;
        long budget;  // 0: none
        long spent;
        bool stopped;
        int reached;
    } cases[] = {
        {"no budget", 0, 0, false, 1000},
        {"a large budget", 1000000, 1000, false, 1000},
        {"a budget of 100 operations", 100, 100, true, 100},
    };
    ASSERT_EQ(run("c = {}\nfor i = 1, 1000\nc[i] = i\nendfor\n"), 0) << out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BudgetRun done = runWithBudget("for i = 1, 1000\n  a = c[i]\nendfor\n", c.budget);
        EXPECT_EQ(done.stopped, c.stopped) << out;
        EXPECT_EQ(done.spent, c.spent);
        EXPECT_EQ(intOf("a"), c.reached);
    }
}

}  // namespace
