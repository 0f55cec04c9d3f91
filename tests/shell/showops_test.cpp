// Show, eval of a string, "$" substitution and text conversion.
#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <string>
#include <vector>

#include "tests/shell/rareopsfixture.h"
#include "values/nullvalues.h"

namespace {

// A value whose show writes a set text, and whose write (the table form)
// records its arguments. Counts its live instances.
class ShownValue : public Value {
public:
    // Counts the instances of the whole program, not of one test, so SetUp sets it back to 0;
    // otherwise an instance left over by one test would upset the counts of the next.
    static inline int live = 0;
    explicit ShownValue(VType type = VTCollection) : Value(type, kOrdinaryFlags) { ++live; }
    ~ShownValue() override { --live; }

    // Writes to vunout, the stream ConsoleCapture catches, and not to the fixture's `out`. A test
    // can thus tell shown values from error messages.
    void show(const char*, const char*, const char*, bool) override { vunout.write("SHOWN", 5); }
    bool write(VunOut& out, const char* name, const char*, const char* separator, bool header,
               RWStyle style) override {
        // A null pointer is recorded as "<null>", so that a test can tell a missing name or
        // separator from an empty one.
        writeName = name != nullptr ? name : "<null>";
        writeSeparator = separator != nullptr ? separator : "<null>";
        writeHeader = header;
        writeStyle = style;
        out.write("TABLE", 5);
        return true;
    }
    VunString asString(const char*, const char*) override { return "shown"; }

    std::string writeName, writeSeparator;
    bool writeHeader = false;
    // No write has happened yet while this is -1.
    int writeStyle = -1;
};

class ShowOps : public RareOpsFixture {
protected:
    // `live` and the fake's record are static and outlive a test, so both are reset for each one.
    void SetUp() override {
        RareOpsFixture::SetUp();
        ShownValue::live = 0;
        fake() = Fake{};
    }
    // A wrong type on top is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value; the text is then fetched all the same.
    std::string topText() {
        EXPECT_EQ(top()->type(), VTString);
        return top()->asString(nullptr, nullptr).cs();
    }

    // The run-buffer routine the "$" statements reach: records its call,
    // pushes `pushes` integers, moves `pc` and answers `status`.
    struct Fake {
        int calls = 0;
        std::string name, text;
        // The starting values differ from the -1 and 0 that the "$" statements are expected to
        // pass, so a call that left them unset would be noticed.
        int unused = 0, show = -1;
        bool parser = false, folder = false;
        int pushes = 0;
        int status = 0;
    };
    // Static because fakeRunBuffer is installed as a plain function pointer and has no fixture
    // object to reach its settings through.
    static Fake& fake() {
        static Fake f;
        return f;
    }
    static int fakeRunBuffer(Interpreter* interp, Parser* parser, char* name, char* text,
                             int unused, int show, char* folder) {
        Fake& f = fake();
        ++f.calls;
        f.name = name;
        // Copied into a string here, because the buffer itself is freed just below.
        f.text = text;
        // The routine takes the text over.
        std::free(text);
        f.unused = unused;
        f.show = show;
        f.parser = parser != nullptr;
        f.folder = folder != nullptr;
        // The integers count up from 40: with `pushes` 3 the stack gets 40, 41 and 42, so the last
        // one can be told from those below it.
        for (int i = 0; i < f.pushes; ++i) interp->push(interp->intResult(40 + i));
        // A position no test uses. The instruction that called the routine has to put its own
        // back, and this shows whether it did.
        interp->pc = 12345;
        return f.status;
    }
};

// ---- show ----

TEST_F(ShowOps, ShowPrintsTheValueAndANewline) {
    std::string console;
    ConsoleCapture capture(console);
    put(new ShownValue());
    ASSERT_EQ(perform(OcShow), 1);
    EXPECT_EQ(console, "SHOWN\n");
    EXPECT_GE(ConsoleCapture::flushes(), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(ShownValue::live, 0) << "the shown value was released";
}

// The final count of 1 means that neither the put nor the show left an extra reference to the
// variable behind.
TEST_F(ShowOps, ShowOfAVariableShowsItsValue) {
    std::string console;
    ConsoleCapture capture(console);
    auto* x = global("x", new ShownValue());
    put(x);
    ASSERT_EQ(perform(OcShow), 1);
    EXPECT_EQ(console, "SHOWN\n");
    EXPECT_EQ(x->refCount(), 1);
}

TEST_F(ShowOps, TableIsWrittenInItsDefaultStyleWithTabs) {
    std::string console;
    ConsoleCapture capture(console);
    auto* table = new ShownValue(VTTable);
    // Keeps the table alive after the instruction has taken it off the stack, since its recorded
    // arguments are read afterwards.
    ValueRef held(table);
    put(table);
    ASSERT_EQ(perform(OcShow), 1);
    EXPECT_EQ(console, "TABLE\n");
    EXPECT_EQ(table->writeName, "");
    EXPECT_EQ(table->writeSeparator, "\t");
    EXPECT_TRUE(table->writeHeader);
    EXPECT_EQ(table->writeStyle, static_cast<int>(table->default_style()));
}

// In all three rows the instruction succeeds and still takes the value off the stack. Flag 0x2
// belongs to the instruction, not to the value, and the unshown ShownValue is released like a
// shown one, as the final count of 0 tells.
TEST_F(ShowOps, NothingIsShown) {
    struct Row {
        const char* name;
        std::function<Value*()> make;
        int flags;
    } rows[] = {
        {"no-value of a command", [this] { return I->noValue; }, 0},
        {"a plain untyped value", [] { return new Value(kOrdinaryFlags); }, 0},
        {"suppressed by the instruction", [] { return new ShownValue(); }, 0x2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string console;
        ConsoleCapture capture(console);
        put(row.make());
        EXPECT_EQ(perform(OcShow, row.flags), 1);
        EXPECT_EQ(console, "");
        EXPECT_EQ(depth(), 0);
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(ShownValue::live, 0);
}

TEST_F(ShowOps, ShowOnceMarkSuppressesOneShow) {
    std::string console;
    ConsoleCapture capture(console);
    // This reference carries the same value through both shows; without it the first one would
    // release the value.
    ValueRef v(new ShownValue());
    v->setFlag(0x1000);
    put(v.get());
    ASSERT_EQ(perform(OcShow), 1);
    EXPECT_EQ(console, "");
    EXPECT_FALSE(v->hasFlag(0x1000)) << "the mark is cleared";
    put(v.get());
    ASSERT_EQ(perform(OcShow), 1);
    EXPECT_EQ(console, "SHOWN\n");
}

// A variable without a value and one holding the no-value give the same message. A failing show
// also leaves the stack empty.
TEST_F(ShowOps, ShowFailures) {
    struct Row {
        const char* name;
        std::function<void()> setup;
        const char* message;
    } rows[] = {
        {"empty stack", [] {}, "error in show\n"},
        {"variable never given a value", [this] { put(global("never", nullptr)); },
         "unknown word 'never'\n"},
        {"variable holding the no-value", [this] { put(global("nothing", I->noValue)); },
         "unknown word 'nothing'\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The output gathers over the whole test, so it is emptied before a row to let the exact
        // comparison hold.
        out.clear();
        row.setup();
        EXPECT_EQ(perform(OcShow), 0);
        EXPECT_EQ(out, errorLine(row.message));
        EXPECT_EQ(depth(), 0);
    }
}

// The 3 is pushed after the show. Finding it alone on the stack proves that the loop went on past
// the instruction and that the show took just its own operand.
TEST_F(ShowOps, ShowRunsInTheLoop) {
    std::string console;
    ConsoleCapture capture(console);
    pushValue(new ShownValue());
    op(OcShow);
    pushInt(3);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(console, "SHOWN\n");
    EXPECT_EQ(ints(), std::vector<long>{3});
}

// ---- eval of a string, text of a value ----

TEST_F(ShowOps, EvalExpandsTheSubstitutionsOfAString) {
    global("x", new IntValue(5));
    put(new StringValue("x is $x"));
    ASSERT_EQ(perform(OcEval), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(topText(), "x is 5");
}

// The operand is taken off the stack even though the instruction fails.
TEST_F(ShowOps, EvalOfANumberIsATypeMismatch) {
    put(new IntValue(3));
    EXPECT_EQ(perform(OcEval), 0);
    EXPECT_EQ(out, errorLine("type mismatch in 'eval(string)'\n"));
    EXPECT_EQ(depth(), 0);
}

// The last row passes a variable: the text is that of its value, "7", and not its name "t".
TEST_F(ShowOps, TextOfAValue) {
    struct Row {
        std::function<Value*()> make;
        const char* expected;
    } rows[] = {
        {[] { return new IntValue(42); }, "42"},
        {[] { return new StringValue("abc"); }, "abc"},
        {[this] { return global("t", new IntValue(7)); }, "7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        put(row.make());
        ASSERT_EQ(perform(OcToText), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(topText(), row.expected);
        clearStack();
    }
}

// ---- "$" substitution ----

TEST_F(ShowOps, DollarOfAVariable) {
    // The object must exist before the first row runs: `s` holds the text "tgt", which is looked
    // up as a name and leads to 42. The integer in `n` comes back as 7.
    global("tgt", new IntValue(42));
    struct Row {
        const char* name;
        Value* variable;
        int expected;
    } rows[] = {
        {"string naming an object", global("s", new StringValue("tgt")), 42},
        {"integer", global("n", new IntValue(7)), 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        put(row.variable);
        ASSERT_EQ(perform(OcSubstValue), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(topInt(), row.expected);
        clearStack();
    }
    EXPECT_EQ(out, "");
}

TEST_F(ShowOps, DollarOfAnotherValueVariableUsesTheVariablesName) {
    // A variable whose value is no scalar stands for its own name, which
    // then names the variable itself: its value is pushed.
    ValueRef list(new ShownValue());
    global("lst", list.get());
    put(shell->objects->atObj("lst", false));
    ASSERT_EQ(perform(OcSubstValue), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), list.get()) << "a variable result is replaced by its value";
}

// The global is there on purpose: OcSubstExpr leaves the text "tgt" as it is, where a lookup by
// name would have given 42.
TEST_F(ShowOps, DollarWithoutNameLookupTakesNamesAsText) {
    global("tgt", new IntValue(42));
    put(new StringValue("tgt"));
    ASSERT_EQ(perform(OcSubstExpr), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(topText(), "tgt");
}

TEST_F(ShowOps, DollarOfAnExpression) {
    put(new StringValue("1+2"));
    ASSERT_EQ(perform(OcSubstValue2), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(topInt(), 3);
}

// The number opening a row's name goes with the opcode beside it: 126 is OcSubstValue, 127
// OcSubstValue2 and 128 OcSubstExpr. Each failure leaves the stack empty.
TEST_F(ShowOps, DollarOfNothing) {
    struct Row {
        const char* name;
        OpCode op;
        std::function<void()> setup;
        const char* message;
    } rows[] = {
        {"126, empty stack", OcSubstValue, [] {}, "empty string $\n"},
        {"126, empty text", OcSubstValue, [this] { put(new StringValue("")); }, "empty string $\n"},
        {"126, empty string variable", OcSubstValue,
         [this] { put(global("e", new StringValue(""))); }, "empty string $\n"},
        {"128, empty text", OcSubstExpr, [this] { put(new StringValue("")); }, "empty string $\n"},
        {"127, empty stack", OcSubstValue2, [] {}, "empty string $\n"},
        {"127, empty text", OcSubstValue2, [this] { put(new StringValue("")); },
         "empty string $\n"},
        {"127, no value", OcSubstValue2, [this] { put(new StringValue("(")); },
         "error in dollar substitution\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        row.setup();
        EXPECT_EQ(perform(row.op), 0);
        EXPECT_EQ(out, errorLine(row.message));
        EXPECT_EQ(depth(), 0);
    }
    EXPECT_EQ(fake().calls, 0);
}

// An assignment such as "nosuch = 1" yields no value as an expression, so the instruction hands
// the text to the run-buffer routine. The fake stands in for that routine and plays each outcome
// without compiling anything.
TEST_F(ShowOps, DollarTextWithoutValueRunsAsAStatement) {
    I->runBuffer = fakeRunBuffer;
    struct Row {
        const char* name;
        int pushes;  // by the statement
        int status;  // of the run
        int result;  // of the instruction
        int depth;   // after
    } rows[] = {
        {"leaves nothing: the no-value", 0, 0, 1, 1},
        {"leaves a value", 1, 0, 1, 1},
        // Several expression statements: the last one's value is the
        // expression's, the others are not left below it.
        {"leaves three values: the last", 3, 0, 1, 1},
        {"fails", 0, 1, 0, 0},
        {"fails after leaving values", 2, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fake() = Fake{};
        fake().pushes = row.pushes;
        fake().status = row.status;
        out.clear();
        // Starting from 0 makes the expected position equal the instruction's result: 0 after a
        // failure, 1 after a success.
        I->pc = 0;
        put(new StringValue("nosuch = 1"));
        EXPECT_EQ(perform(OcSubstValue), row.result);
        EXPECT_EQ(fake().calls, 1);
        EXPECT_EQ(fake().name, "subst");
        EXPECT_EQ(fake().text, "nosuch = 1");
        EXPECT_EQ(fake().unused, -1);
        EXPECT_EQ(fake().show, 0);
        EXPECT_FALSE(fake().parser);
        EXPECT_FALSE(fake().folder);
        EXPECT_EQ(out, "") << "a failed statement reported its own errors";
        EXPECT_EQ(I->pc, row.result) << "the position is restored (then advanced on success)";
        ASSERT_EQ(depth(), row.depth);
        if (row.depth == 1) {
            // Pointers are compared here, so this relies on intResult giving the same object again
            // for an equal number. With three pushes the expected one is 40 + 3 - 1 = 42.
            EXPECT_EQ(top(), row.pushes == 0 ? I->noValue : I->intResult(40 + row.pushes - 1));
        }
        clearStack();
    }
}

}  // namespace
