// Control statements: the instructions each form emits with its jump
// targets (counted from the compile's first instruction), the targets the
// loops and try blocks fill in, the switch jump table, labels, remote
// blocks, and every refusal with its status and whole message.
#include "language/parser.h"

#include <string>
#include <vector>

#include "tests/language/exprcases.h"
#include "values/userclassvalues.h"

namespace {

using exprcases::Case;
using exprcases::ErrorRow;
using exprcases::ExprFixture;
using exprcases::jump;
using parsertest::op;
using parsertest::opAny;
using parsertest::push;

// The tests compile short texts and compare the emitted instructions, the status or the collected
// messages with expected ones. Positions count from 0 at the first instruction of the compile, and
// a jump target may be one past the last instruction, which is where code after the statement
// would go on.
class ControlTest : public ExprFixture {
protected:
    void SetUp() override {
        ExprFixture::SetUp();
        // These names exist before each test. "z" must stay out of the list:
        // RemoteWritesItsBodyAndPushesTheNames expects lookup("z") to find nothing.
        for (const char* name : {"x", "y", "i", "s", "k", "a", "b"}) defineVariable(name);
    }

    // The emitted instruction `i`.
    VunInstr* instr(int i) const { return emitted().at(static_cast<size_t>(i)); }

    // Builds the whole expected message from its bare text: error("bad\n", 2) gives " Error> bad
    // (stdin:2)\n". One trailing newline is dropped and put back after the position, so "'endif'
    // expected" and "'endif' expected\n" give the same result. Other trailing characters, blanks
    // included, stay.
    static std::string error(const char* message, int line = 1) {
        std::string text(message);
        // empty() has to be tested first, because back() on an empty string is undefined.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return " Error> " + text + " (stdin:" + std::to_string(line) + ")\n";
    }
};

// ---- if ----

TEST_F(ControlTest, IfForms) {
    // In the first row the seven instructions stand at 0 to 6, so the false jump at 3 goes to 7,
    // one past the end. In the elseif row the first branch ends at 7 with a jump to 15, which is
    // the second branch's own end jump to 19; a false first test goes to 8, where the second
    // condition starts.
    expectCases({
        // Without "then": one statement, the false jump lands after it.
        {"if x < 3 y = 1",
         {push("x", 1), push("3"), opAny(OcCondLs), jump(OcJumpIfNotCond, 7), push("y"), push("1"),
          op(OcAssign)}},
        // A condition that is no comparison pops and tests its value.
        {"if x then y = 1 endif",
         {push("x", 1), jump(OcPopJumpIfFalse, 5), push("y"), push("1"), op(OcAssign)}},
        {"if x then y = 1 else y = 2 endif",
         {push("x", 1), jump(OcPopJumpIfFalse, 6), push("y"), push("1"), op(OcAssign),
          jump(OcJump, 9), push("y"), push("2"), op(OcAssign)}},
        // Each branch's jump reaches the next branch's jump; the last one
        // the end: the chain never enters another branch.
        {"if x == 1 then y = 1 elseif x == 2 then y = 2 else y = 3 endif",
         {push("x", 1), push("1"), opAny(OcCondEq), jump(OcJumpIfNotCond, 8), push("y"), push("1"),
          op(OcAssign), jump(OcJump, 15), push("x", 1), push("2"), opAny(OcCondEq),
          jump(OcJumpIfNotCond, 16), push("y"), push("2"), op(OcAssign), jump(OcJump, 19),
          push("y"), push("3"), op(OcAssign)}},
        // Without else the last false jump goes to the end.
        {"if x then y = 1 elseif y then y = 2 endif",
         {push("x", 1), jump(OcPopJumpIfFalse, 6), push("y"), push("1"), op(OcAssign),
          jump(OcJump, 11), push("y", 1), jump(OcPopJumpIfFalse, 11), push("y"), push("2"),
          op(OcAssign)}},
    });
    // Each "if" opened above was closed again, the elseif chains included; a depth left over would
    // make a finished text look unfinished.
    EXPECT_EQ(parser->openDepth, 0);
}

TEST_F(ControlTest, IfRefusals) {
    // Each row holds the text, the expected status and the whole message. The strings error()
    // returns live until the end of this call expression, so their c_str() pointers are good while
    // the rows are checked. Rows moved to a named array would be left with pointers to destroyed
    // strings.
    expectErrors({
        {"if", 4, error("truncated or wrong 'if' statement\n").c_str()},
        // Without "then" exactly one statement must follow.
        {"if x", 4, error("wrong 'if(<expr>) ..' statement\n").c_str()},
        {"if then y = 1 endif", 4, error("wrong condition in an 'if(<cond>)' statement\n").c_str()},
        {"if x then y = 1 elseif then y = 2 endif", 1,
         error("wrong condition in 'elseif(cond)..'\n").c_str()},
        {"if x then y = 1 elseif", 1, error("wrong condition in 'elseif(cond)..'\n").c_str()},
        {"if x then y = 1 elseif x y = 2 endif", 1,
         error("truncated 'elseif(cond) then': missing 'then'\n").c_str()},
        {"if x then y = 1", 1, error("'endif' expected").c_str()},
        {"if x then", 1, error("'endif' expected").c_str()},
        {"if x then y = 1 else", 1, error("'endif' expected").c_str()},
        {"if x then y = 1 elseif x then", 1, error("'endif' expected\n").c_str()},
        {"if x then y = 1 elseif x then y = 2", 1, error("'endif' expected\n").c_str()},
        {"if x then y = 1 endwhile", 1, error("'endif' expected").c_str()},
    });
}

// ---- open statements at the prompt ----

TEST_F(ControlTest, OpenStatementsAtThePrompt) {
    // The status names the kind of statement still open: 5 for "for", 6 for "if", 8 for "while", 9
    // for "switch", 25 for a goto whose label has not come, 36 for "remote" and 37 for "try".
    struct Row {
        const char* text;
        int status;
    } rows[] = {
        {"if x then y = 1", 6},  {"if x then y = 1 elseif x then", 6},
        {"while x < 3", 8},      {"while x < 3 y = 1", 8},
        {"for i = 1, 3", 5},     {"for i = 1, 3, 1 y = 1", 5},
        {"for x in s y = 1", 5}, {"switch x case 1: y = 1", 9},
        {"try y = 1", 37},       {"remote a", 36},
        {"remote a\ny = 1", 36}, {"goto later", 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        messages.clear();
        // With the second argument true, a text that ends inside a statement gives the status of
        // the open statement and no message. The same "if x then y = 1" compiled without it is
        // refused in IfRefusals with status 1 and "'endif' expected".
        EXPECT_FALSE(compile(row.text, true));
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(messages, "");
    }
}

// Unlike if, while, for and switch, these two give their open status without the prompt argument
// too, so a missing "endtry" or "endremote" at the end of the text produces no message.
TEST_F(ControlTest, TryAndRemoteStayOpenInAFileToo) {
    for (const char* text : {"try y = 1", "try y = 1 onError y = 2", "remote a\ny = 1"}) {
        SCOPED_TRACE(text);
        messages.clear();
        EXPECT_FALSE(compile(text));
        // The first letter tells the "try" rows (37) from the "remote" row (36), so a new row for
        // another statement needs its own status here.
        EXPECT_EQ(status, text[0] == 't' ? 37 : 36);
        EXPECT_EQ(messages, "");
    }
}

// ---- while ----

TEST_F(ControlTest, WhileLoop) {
    // The condition takes 0 to 3 and the body 4 to 6. The jump at 7 goes back to 0, so the
    // condition is evaluated again on each pass, and a false test leaves for 8.
    expectCase({"while x < 3 y = 1 endwhile",
                {push("x", 1), push("3"), opAny(OcCondLs), jump(OcJumpIfNotCond, 8), push("y"),
                 push("1"), op(OcAssign), jump(OcJump, 0)}});
    // The loop fills in its exit as contAddr for the whole range 0 to 7, the condition and the
    // closing jump included, not just for the body.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(instr(i)->contAddr, at(8)) << i;
}

TEST_F(ControlTest, WhileBreakAndContinue) {
    // The false jump at 3 skips the break at 4, which leaves for 7, one past the loop. The
    // continue at 5 goes to the condition at 0, and the loop's own closing jump at 6 follows it
    // with the same target.
    expectCase({"while x\nif y then break endif\ncontinue\nendwhile",
                {push("x", 1), jump(OcPopJumpIfFalse, 7), push("y", 1), jump(OcPopJumpIfFalse, 5),
                 jump(OcJump, 7), jump(OcJump, 0), jump(OcJump, 0)}});
}

TEST_F(ControlTest, WhileRefusals) {
    expectErrors({
        {"while", 4, error("truncated 'while' statement\n").c_str()},
        {"while endwhile", 4,
         error("missing or wrong expression in a 'while( <expression> )' statement\n").c_str()},
        // In a file the text may not end inside the loop.
        {"while x < 3", 1, error("'endwhile' expected").c_str()},
        {"while x y = 1 endif", 1, error("'endwhile' expected").c_str()},
    });
}

// ---- counting for ----

TEST_F(ControlTest, CountingForWithoutStep) {
    // From 1 to 0: the first test already fails and jumps past the loop.
    expectCase({"for i = 1, 0 y = 1 endfor",
                {push("i"), push("1"), op(OcAssign), push("i", 1), push("0"), opAny(OcCondLse),
                 jump(OcJumpIfNotCond, 13), push("y"), push("1"), op(OcAssign), push("i"),
                 op(OcLoopStep), jump(OcJump, 3)}});
    // The exit is 13, one past the loop, since a loop without a step holds no temporary and emits
    // no clean-up there. For the same reason errorAddr stays unset, in contrast to the stepped
    // loop below.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(instr(i)->contAddr, at(13)) << i;
        EXPECT_EQ(instr(i)->errorAddr, kNoAddr) << i;
    }
}

TEST_F(ControlTest, CountingForWithStep) {
    // A negative step tests x >= to, another step x <= to; break reaches
    // the 87 after the loop, continue the increment.
    expectCase({"for i = 3, 1, -1\nif y then break endif\ncontinue\nendfor",
                {push("i"),
                 push("3"),
                 op(OcAssign),
                 push("i", 1),
                 push("1"),
                 push("-1"),
                 op(OcTempMove),
                 op(OcTempPush),
                 push("0"),
                 opAny(OcCondLs),
                 jump(OcJumpIfCond, 13),
                 opAny(OcCondLse),
                 jump(OcJump, 14),
                 opAny(OcCondGte),
                 jump(OcJumpIfNotCond, 25),
                 push("y", 1),
                 jump(OcPopJumpIfFalse, 18),
                 jump(OcJump, 25),
                 jump(OcJump, 19),
                 push("i"),
                 op(OcTempPush),
                 op(OcAddAssign),
                 op(OcTempDrop),
                 op(OcEndGuard),
                 jump(OcJump, 3),
                 op(OcTempDrop),
                 op(OcEndGuard)}});
    // The exit at 25 is also the error target, because the temporary holding the step has to be
    // dropped on that way out as well. With from 3, to 1 and step -1 the test at 9 finds the step
    // below 0 and goes to 13, so 3, 2 and 1 run the body and 0 fails at 14. A normal pass drops
    // its temporary at 22 before 24 returns to 3, where the step is pushed anew; the break at 17
    // skips that drop and relies on 25.
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(instr(i)->contAddr, at(25)) << i;
        EXPECT_EQ(instr(i)->errorAddr, at(25)) << i;
    }
    // The clean-up lies outside the range the loop marks; pointing it at its own address would run
    // it again.
    EXPECT_EQ(instr(25)->contAddr, kNoAddr);
    // The loop must take its own entries off both stacks when it ends, or a later break, continue
    // or return would still count it as open.
    EXPECT_TRUE(parser->blocks.empty());
    EXPECT_TRUE(parser->loopKinds.empty());
}

TEST_F(ControlTest, ProfiledCallInsideASteppedLoopKeepsItsCleanUp) {
    // The loop gives its exit as onError target only to instructions
    // without one: the profiled call keeps its 146.
    defineFunction("f", {"a"});
    // Profiling surrounds the call at 19 with OcProfileStart at 18 and OcProfileEnd at 20.
    shell->options |= VUNShell::kOptionProfile;
    expectCase({"for i = 1, 2, 1 f(1) endfor",
                {push("i"),
                 push("1"),
                 op(OcAssign),
                 push("i", 1),
                 push("2"),
                 push("1"),
                 op(OcTempMove),
                 op(OcTempPush),
                 push("0"),
                 opAny(OcCondLs),
                 jump(OcJumpIfCond, 13),
                 opAny(OcCondLse),
                 jump(OcJump, 14),
                 opAny(OcCondGte),
                 jump(OcJumpIfNotCond, 28),
                 push("f"),
                 push("term"),
                 push("1"),
                 op(OcProfileStart),
                 op(OcCall, 1),
                 op(OcProfileEnd),
                 op(OcEndGuard),
                 push("i"),
                 op(OcTempPush),
                 op(OcAddAssign),
                 op(OcTempDrop),
                 op(OcEndGuard),
                 jump(OcJump, 3),
                 op(OcTempDrop),
                 op(OcEndGuard)}});
    // A failing call goes to OcProfileEnd first, so the profile entry it opened gets closed. The
    // instruction before it had no error target yet and takes the loop's exit, 28.
    EXPECT_EQ(instr(19)->errorAddr, at(20));
    EXPECT_EQ(instr(18)->errorAddr, at(28));
}

TEST_F(ControlTest, ReturnInsideLoopsDropsTheirState) {
    // Inside a function body the loop kinds are ORed: return drops the
    // switch value, the iterator and the step.
    prepare("for i = 1, 2, 1 for x in s switch y case 1: return endswitch endfor endfor");
    // This sets up by hand the state of a function body being compiled: the function itself, a
    // loop-kind entry of 0 for the enclosed statements to add their kinds to, and a body block. It
    // has to be in place before run(), as "return" is compiled there.
    parser->functions.push_back(defineFunction("f", {}));
    parser->loopKinds.push_back(0);
    parser->blocks.emplace_back(CodeBlock::kBody);
    ASSERT_TRUE(run()) << messages;
    parser->functions.clear();
    // Collects the clean-up codes in the order they were emitted. The return sits in the innermost
    // statement, so its codes come before the ones each statement emits after its own body. They
    // run from the inside out: switch value, iterator, step, and then the function's end.
    std::vector<int> drops;
    for (VunInstr* in : emitted())
        if (in->kind == BcOperation && (in->opCode == OcDrop || in->opCode == OcIteratorDrop ||
                                        in->opCode == OcTempDrop || in->opCode == OcEnd))
            drops.push_back(in->opCode);
    // return: 90, 88, 87, then 56; after it the statements' own clean-ups.
    ASSERT_GE(drops.size(), 4u);
    EXPECT_EQ((std::vector<int>(drops.begin(), drops.begin() + 4)),
              (std::vector<int>{OcDrop, OcIteratorDrop, OcTempDrop, OcEnd}));
}

TEST_F(ControlTest, CountingForRefusals) {
    // The status shows how far the head was read: 3 up to the start value, 14 for the comma after
    // it, 4 for the limit or the step, and 1 once the head is complete but "endfor" does not
    // follow the body.
    expectErrors({
        {"for", 3, error("truncated 'for' statement\n").c_str()},
        {"for 5 = 1, 2 endfor", 3, error("wrong 'for' statement\n").c_str()},
        {"for i 1, 2 endfor", 3, error("wrong 'for' statement\n").c_str()},
        {"for i += 1, 2 endfor", 3, error("wrong 'for' statement\n").c_str()},
        {"for i = , 2 endfor", 3, error("wrong 'for' statement\n").c_str()},
        {"for i = 1 2 endfor", 14,
         error("missing comma in a 'for <x>=<from> , <to>' statement\n").c_str()},
        {"for i = 1, endfor", 4, error("wrong limit(s) in a 'for' statement\n").c_str()},
        {"for i = 1, 2, endfor", 4,
         error("wrong <step> in a 'for <x>=<from>,<to>,<step>' statement x\n").c_str()},
        {"for i = 1, 2 y = 1", 1, error("'endfor' expected").c_str()},
        {"for i = 1, 2, 1 y = 1 endwhile", 1, error("'endfor' expected").c_str()},
    });
}

TEST_F(ControlTest, ClassMemberIsNoLoopVariable) {
    UserClassValue* cls = UserClassValue::create(VunString("C"), nullptr, shell->classes);
    ASSERT_NE(cls, nullptr);
    ASSERT_TRUE(cls->addField(new IntValue(0), "f", 0, false));
    prepare("for f = 1, 2 endfor");
    // The class becomes current after prepare() and before run(), so the name "f" in the loop head
    // is found as the field added above and refused.
    parser->currentClass = cls;
    messages.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages, error("can not use class members as loop variables\n"));
}

// ---- for ... in ----

TEST_F(ControlTest, ForInLoop) {
    // An empty set jumps past the iterator clean-up (it made no iterator).
    expectCase(
        {"for x in s, k y = 1 endfor",
         {push("x"), push("s", 1), push("k"), push("1"), op(OcAssign), jump(OcForInFirst, 15),
          push("k"), op(OcLoopPosStore), push("y"), push("1"), op(OcAssign), push("x"),
          jump(OcForInNext, 6), op(OcIteratorDrop), op(OcEndGuard)}});
    // The range ends with OcForInNext at 12. Leaving from inside it goes to 13, where the iterator
    // is dropped, whereas the empty set at 5 jumps to 15 and skips that drop. OcForInNext returns
    // to 6, not to the body at 8, so that the position is stored in "k" for each further element
    // too.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(instr(i)->contAddr, at(13)) << i;
        EXPECT_EQ(instr(i)->errorAddr, at(13)) << i;
    }
}

// A body that stores through the loop variable writes into the set: the
// variable the set is read from (or the root of its path) is unlinked
// before it is read; a set that is no variable is copied by the first step
// when shared; a set read from an enclosing loop's variable makes that
// loop's set private instead. A body that only reads leaves every flag off.
TEST_F(ControlTest, ForInStoresUnshareTheSet) {
    // The names in "unlinked" stand in the order of their pushes, one entry per flagged push, so a
    // second flagged push of the same variable would fail the comparison.
    struct Row {
        const char* text;
        std::vector<const char*> unlinked;  // variables whose pushes unlink
        int firstSteps;                     // first steps that copy a shared set
    };
    // In the nested row that stores through "y", the inner set is read from "x", so the store
    // reaches into "s": the push of "s" is flagged and the one of "x" is not. With "t" as the
    // inner set the outer loop is untouched. In f(s) the push of "s" stays unflagged, because the
    // loop walks the call's result, and the first step copies that.
    const Row rows[] = {
        {"for x in s y = x endfor", {}, 0},
        {"for x in s x = 0 endfor", {"s"}, 0},
        {"for x in s x += 1 endfor", {"s"}, 0},
        {"for x in s x[1] = 0 endfor", {"s"}, 0},
        {"for x in s.a x = 0 endfor", {"s"}, 0},
        {"for x in s[2:3] x = 0 endfor", {"s"}, 0},
        {"for x in {1, 2} x = 0 endfor", {}, 1},
        {"for x in s + 1 x = 0 endfor", {}, 1},
        {"for x in f(s) x = 0 endfor", {}, 1},
        {"for x in s for y in x y = 0 endfor endfor", {"s"}, 0},
        {"for x in s for y in x z = y endfor endfor", {}, 0},
        {"for x in s for y in t y = 0 endfor endfor", {"t"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_TRUE(compile(row.text)) << messages;
        SCOPED_TRACE("emitted:\n" + listing());
        std::vector<std::string> unlinked;
        int firstSteps = 0;
        for (const VunInstr* in : emitted()) {
            if ((in->flags & VunInstr::kUnlink) == 0) continue;
            // An index read of an assignment target carries the flag too.
            if (in->kind == BcOperation) {
                // Other flagged operations, such as the index read in "x[1] = 0", are passed over
                // without being counted; without this test that row would report a first step it
                // does not have.
                if (in->opCode == OcForInFirst) ++firstSteps;
            } else {
                unlinked.push_back(parsertest::describe(in->operand));
            }
        }
        EXPECT_EQ(unlinked, std::vector<std::string>(row.unlinked.begin(), row.unlinked.end()));
        EXPECT_EQ(firstSteps, row.firstSteps);
    }
}

TEST_F(ControlTest, ForInBreakAndContinue) {
    // The break at 5 goes to the iterator drop at 9, because the iterator exists by then. The
    // continue at 6 goes to 7, where the next element is fetched, and the empty set at 2 goes past
    // the drop to 11.
    expectCase({"for x in s\nif y then break endif\ncontinue\nendfor",
                {push("x"), push("s", 1), jump(OcForInFirst, 11), push("y", 1),
                 jump(OcPopJumpIfFalse, 6), jump(OcJump, 9), jump(OcJump, 7), push("x"),
                 jump(OcForInNext, 3), op(OcIteratorDrop), op(OcEndGuard)}});
}

// The loop variable on the left of an operator is pushed as its value,
// without the two markers an assignment to it would rewrite: left as a
// push of the variable object, `{x == 1}` compared the object.
TEST_F(ControlTest, ForInVariableBeforeAnOperatorIsItsValue) {
    messages.clear();
    ASSERT_TRUE(compile("for x in s\ny = {x == 1, x}\nendfor")) << messages;
    const std::vector<VunInstr*> code = emitted();
    bool compared = false;
    // For "x == 1" the code is the push of x, the push of 1 and then OcEq, so the left operand
    // stands two places before the operator. Inside the braces the comparison yields a value and
    // is OcEq, not the OcCondEq that an "if" condition ends in.
    for (size_t i = 1; i < code.size(); ++i) {
        if (code[i]->kind != BcOperation || code[i]->opCode != OcEq) continue;
        compared = true;
        // The index is unsigned: with i at 1, i - 2 would wrap to a huge number and read outside
        // the vector.
        ASSERT_GE(i, 2u);
        EXPECT_EQ(code[i - 2]->kind, BcPushValue) << listing();
        EXPECT_EQ(parsertest::describe(code[i - 2]->operand), "x") << listing();
    }
    // Without this check a text that emitted no OcEq at all would pass, since the loop would have
    // compared nothing.
    EXPECT_TRUE(compared) << listing();
}

TEST_F(ControlTest, ForInOverAnIndexedSetIteratesASelection) {
    messages.clear();
    ASSERT_TRUE(compile("for x in s[1] endfor")) << messages;
    // Both halves are needed: no OcIndex may appear, which would yield an element in place of a
    // set to walk, and an OcSelect must.
    bool selected = false;
    for (VunInstr* in : emitted()) {
        EXPECT_FALSE(in->kind == BcOperation && in->opCode == OcIndex) << listing();
        selected = selected || (in->kind == BcOperation && in->opCode == OcSelect);
    }
    EXPECT_TRUE(selected) << listing();
}

TEST_F(ControlTest, ForInRefusals) {
    // Messages are compared letter by letter. The one for "s, 5" ends in a blank that error()
    // keeps, so the expected text has two blanks before "(stdin:1)".
    expectErrors({
        {"for 5 in s endfor", 1,
         error("wrong argument type in a 'for x in set' statement\n").c_str()},
        {"for x in endfor", 1, error("wrong set in a 'for x in set' statement\n").c_str()},
        {"for x in s, 5 endfor", 1,
         error("loop variable name expected after comman in a 'for x in set[,index_var]' "
               "statement ")
             .c_str()},
        {"for x in s y = 1", 1, error("'endfor' expected").c_str()},
        {"for x in s y = 1 endif", 1, error("'endfor' expected").c_str()},
    });
}

// ---- switch ----

TEST_F(ControlTest, SwitchWithJumpTable) {
    // For x equal to 2 the tests fail at 4 and match at 7, which leads to the body at 9; the jump
    // at 12 then goes to 25. For 7 the jumps at 8 and 16 lead on to the default at 21, which is
    // also the argument of OcJumpTable. Each way ends at 25, where the switch value is dropped.
    expectCase({"switch x case 1, 2: y = 1 case 3: y = 2 default: y = 3 endswitch",
                {push("x", 1),
                 jump(OcJumpTable, 21),
                 push("1"),
                 op(OcSwitchCompare),
                 jump(OcPopJumpIfTrue, 9),
                 push("2"),
                 op(OcSwitchCompare),
                 jump(OcPopJumpIfTrue, 9),
                 jump(OcJump, 13),
                 push("y"),
                 push("1"),
                 op(OcAssign),
                 jump(OcJump, 25),
                 push("3"),
                 op(OcSwitchCompare),
                 jump(OcPopJumpIfTrue, 17),
                 jump(OcJump, 21),
                 push("y"),
                 push("2"),
                 op(OcAssign),
                 jump(OcJump, 25),
                 push("y"),
                 push("3"),
                 op(OcAssign),
                 jump(OcJump, 25),
                 op(OcDrop)}});
    // One match jump per case, shared by its values.
    EXPECT_EQ(instr(4), instr(7));
    // The table is indexed by the case value, 0 to 499, and an entry points to the match jump of
    // its case, not to the body. Values 1 and 2 share the jump at 4 and so reach the body at 9
    // through its target. Values without a case stay null.
    const Array<VunInstr*>* table = instr(1)->jumpTable;
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size, 500);
    EXPECT_EQ(table->data[1], instr(4));
    EXPECT_EQ(table->data[2], instr(4));
    EXPECT_EQ(table->data[3], instr(15));
    for (int v : {0, 4, 499}) EXPECT_EQ(table->data[v], nullptr) << v;
    EXPECT_TRUE(parser->blocks.empty());
}

TEST_F(ControlTest, SwitchTableArgumentWithoutDefaultIsTheEnd) {
    // With no default the table's argument is 15, the drop of the switch value. The constant "1+2"
    // is folded to 3 before the case is entered, so it gets a table entry as a plain 3 would. Its
    // empty body is just the jump at 14.
    expectCase({"switch x case 0: y = 1 case 1+2: endswitch",
                {push("x", 1), jump(OcJumpTable, 15), push("0"), op(OcSwitchCompare),
                 jump(OcPopJumpIfTrue, 6), jump(OcJump, 10), push("y"), push("1"), op(OcAssign),
                 jump(OcJump, 15), push("3", 1), op(OcSwitchCompare), jump(OcPopJumpIfTrue, 14),
                 jump(OcJump, 15), jump(OcJump, 15), op(OcDrop)}});
    EXPECT_EQ(instr(1)->jumpTable->data[0], instr(4));
    EXPECT_EQ(instr(1)->jumpTable->data[3], instr(12));
}

TEST_F(ControlTest, DuplicateCaseValueKeepsTheFirstEntry) {
    // The table and the sequential tests agree: the first case of a value.
    expectCase(
        {"switch x case 3: y = 1 case 3: y = 2 endswitch",
         {push("x", 1), jump(OcJumpTable, 18), push("3"), op(OcSwitchCompare),
          jump(OcPopJumpIfTrue, 6), jump(OcJump, 10), push("y"), push("1"), op(OcAssign),
          jump(OcJump, 18), push("3"), op(OcSwitchCompare), jump(OcPopJumpIfTrue, 14),
          jump(OcJump, 18), push("y"), push("2"), op(OcAssign), jump(OcJump, 18), op(OcDrop)}});
    // A second "case 3" must not overwrite the entry: the sequential tests already match at 4 and
    // go to 6, and the table has to lead to the same body.
    EXPECT_EQ(instr(1)->jumpTable->data[3], instr(4));
}

TEST_F(ControlTest, SwitchWithoutTableKeepsThePlaceholder) {
    // One unsuitable value anywhere gives up the table for the whole switch: in the second row 3
    // and 4 would fit, but "a" does not. Integers outside 0 to 499, the non-integer 1.0 and a
    // variable have the same effect.
    struct Row {
        const char* text;
    } rows[] = {
        {"switch x case \"a\": y = 1 case 3: y = 2 endswitch"},
        {"switch x case 3: y = 1 case \"a\", 4: y = 2 endswitch"},
        {"switch x case 500: y = 1 endswitch"},
        {"switch x case -1: y = 1 endswitch"},
        {"switch x case 1.0: y = 1 endswitch"},
        {"switch x case y: y = 1 endswitch"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        messages.clear();
        ASSERT_TRUE(compile(row.text)) << messages;
        EXPECT_EQ(instr(1)->kind, BcOperation);
        // The instruction at 1 is still there but does nothing, and the cases are then told apart
        // by their sequential comparisons.
        EXPECT_EQ(instr(1)->opCode, OcNop) << listing();
        EXPECT_EQ(instr(1)->arg, kNoAddr);
    }
}

TEST_F(ControlTest, BreakInsideSwitchReachesTheDrop) {
    // Three jumps to the drop follow each other: the one at 5 for no match, the break at 6, and
    // the end of the case at 7. A break that went past 8 would leave the switch value on the
    // stack.
    expectCase({"switch x case 1: break endswitch",
                {push("x", 1), jump(OcJumpTable, 8), push("1"), op(OcSwitchCompare),
                 jump(OcPopJumpIfTrue, 6), jump(OcJump, 8), jump(OcJump, 8), jump(OcJump, 8),
                 op(OcDrop)}});
}

TEST_F(ControlTest, SwitchRefusals) {
    // A wrong closing word such as "endif" is refused as unexpected, and not with "'endswitch'
    // expected" as the loops do with theirs; that message comes when the text ends inside the
    // switch.
    expectErrors({
        {"switch", 1, error("expression expected after 'switch'\n").c_str()},
        {"switch x case : y = 1 endswitch", 4, error("wrong 'case' statement\n").c_str()},
        {"switch x case 1 y = 1 endswitch", 4, error("wrong 'case' statement\n").c_str()},
        {"switch x case 1: y = 1", 1, error("'endswitch' expected").c_str()},
        {"switch x case 1: y = 1 endif", 1, error("unexpected keyword 'endif'").c_str()},
        {"switch x ) endswitch", 1, error("unexpected token ')'").c_str()},
    });
}

// ---- try ----

TEST_F(ControlTest, TryWithoutOnErrorSetsNoTryTargets) {
    // "endtry" emits nothing, so the code is OcTryStart and the body. With no handler there is no
    // address to fill in.
    expectCase({"try y = 1 endtry", {op(OcTryStart), push("y"), push("1"), op(OcAssign)}});
    for (VunInstr* in : emitted()) EXPECT_EQ(in->tryAddr, kNoAddr);
}

TEST_F(ControlTest, TryWithHandler) {
    expectCase({"try y = 1 onError y = 2 endtry",
                {op(OcTryStart), push("y"), push("1"), op(OcAssign), jump(OcJump, 9),
                 op(OcClearError), push("y"), push("2"), op(OcAssign)}});
    // The protected range covers OcTryStart through the jump at 4 that skips the handler after a
    // normal end. The handler from 5 to 8 is left out, so an error in it cannot lead back to its
    // own start.
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(instr(i)->tryAddr, at(5)) << i;
    for (int i = 5; i <= 8; ++i) EXPECT_EQ(instr(i)->tryAddr, kNoAddr) << i;
}

TEST_F(ControlTest, NestedTryKeepsTheInnerHandler) {
    // The inner block's instructions already have a try target: they keep
    // it; the outer handler takes only the instructions without one.
    expectCase({"try\ntry y = 1 onError endtry\nonError endtry",
                {op(OcTryStart), op(OcTryStart), push("y"), push("1"), op(OcAssign),
                 jump(OcJump, 7), op(OcClearError), jump(OcJump, 9), op(OcClearError)}});
    // The inner handler starts at 6 and the outer one at 8. The inner handler's own instruction
    // has no target when the outer block is finished, so it gets 8: an error inside the inner
    // handler goes on to the outer one.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(instr(i)->tryAddr, at(6)) << i;
    for (int i : {0, 6, 7}) EXPECT_EQ(instr(i)->tryAddr, at(8)) << i;
    EXPECT_EQ(instr(8)->tryAddr, kNoAddr);
}

TEST_F(ControlTest, TryRefusals) {
    // These are refused because another keyword stands where "endtry" is due, a second "onError"
    // included; a text that just ends there stays open with status 37 instead.
    expectErrors({
        {"try y = 1 endif", 1, error("'endtry' expected\n").c_str()},
        {"try y = 1 onError y = 2 endif", 1, error("'endtry' expected\n").c_str()},
        {"try y = 1 onError y = 2 onError endtry", 1, error("'endtry' expected\n").c_str()},
    });
}

// ---- goto and labels ----

TEST_F(ControlTest, GotoAndLabels) {
    // The row with two gotos must stay last, because the check after the rows reads the code left
    // by the final compile.
    expectCases({
        // Forward: the shared jump gets its target when the label comes.
        {"goto l\ny = 1\nl: y = 2",
         {jump(OcJump, 4), push("y"), push("1"), op(OcAssign), push("y"), push("2"), op(OcAssign)}},
        // Backward.
        {"l: y = 1\ngoto l", {push("y"), push("1"), op(OcAssign), jump(OcJump, 0)}},
        {"goto l\ngoto l\nl:", {jump(OcJump, 2), jump(OcJump, 2)}},
    });
    // Every goto to one label is the same instruction.
    EXPECT_EQ(instr(0), instr(1));
}

TEST_F(ControlTest, UndefinedLabelLeavesTheSourceOpen) {
    // A missing label gives status 25 without the prompt argument too, and no message, since the
    // label may still come in text that follows.
    messages.clear();
    EXPECT_FALSE(compile("goto nowhere\ny = 1"));
    EXPECT_EQ(status, 25);
    EXPECT_EQ(messages, "");
}

TEST_F(ControlTest, LabelRefusals) {
    expectErrors({
        {"l: y = 1\nl: y = 2", 26,
         error("name 'l' is busy: use different label name\n", 2).c_str()},
        {"goto 5", 1, ""},
    });
}

// ---- remote ----

TEST_F(ControlTest, RemoteWritesItsBodyAndPushesTheNames) {
    messages.clear();
    // The lines between the head and "endremote" are written out as text, and compiling resumes
    // with "y = 3". The names are pushed after the "term" marker, as the argument of the profiled
    // call above is.
    ASSERT_TRUE(compile("remote a, b\ny = 1\nz = 2\nendremote\ny = 3")) << messages;
    EXPECT_EQ(messages, "y = 1\nz = 2\n");
    expectCode({push("term"), push("a"), push("b"), push("y"), push("3"), op(OcAssign)});
    // "z" occurs only in the remote body, so finding nothing under that name confirms the body was
    // not compiled here.
    EXPECT_EQ(lookup("z"), nullptr);
}

TEST_F(ControlTest, RemoteRefusals) {
    expectErrors({
        {"remote 5\ny = 1\nendremote", 1, error("bad syntax in 'remote'\n").c_str()},
        {"remote a b\ny = 1\nendremote", 1, error("bad syntax in 'remote'\n").c_str()},
    });
}

}  // namespace
