// Argument lists, literal arrays, here-documents and the call wrappers:
// compiled texts compared with the emitted instructions, one line each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/language/parsertest.h"
#include "values/functionvalues.h"
#include "values/valuemakers.h"

namespace {

using Lines = std::vector<std::string>;

// One text and the exact instructions it must compile to, written in the form that line() gives.
struct Row {
    const char* text;
    Lines expected;
};

// "push<kind> <operand>" for a push, "op <n>" for an operation with
// " <arg>" when its argument is set.
std::string line(const VunInstr* instr) {
    // The kind number is kept in the text because it tells two pushes of one variable apart:
    // "push0 x" passes the variable itself as an argument, "push1 x" is what a statement "x"
    // compiles to.
    if (instr->kind != BcOperation)
        return "push" + std::to_string(instr->kind) + " " + parsertest::describe(instr->operand);
    std::string text = "op " + std::to_string(instr->opCode);
    // An unset argument is left out, so "op 68 0" and a bare "op 68" remain different lines.
    return instr->arg == kNoAddr ? text : text + " " + std::to_string(instr->arg);
}

// Each test compiles a text with statusOf and compares what was emitted, through lines() for whole
// sequences or instr() for single instructions. Both look at the code from `start` on, so
// instructions from earlier compiles in the same shell do not disturb the comparison. The callees
// that SetUp defines differ in what they declare: parameters, option words or neither.
class ArgsTest : public parsertest::ParserFixture {
protected:
    void SetUp() override {
        ParserFixture::SetUp();
        function("f", {"a", "b"});
        function("g3", {"a", "b", "c"});
        function("p", {});
        function("q", {});
        // The two option words are what "opt(all)" and "opt(level=...)" set; v has neither options
        // nor parameters and takes a plain list.
        built("opt", {"all", "level"});
        built("v", {});
        defineVariable("x");
    }

    UserFunctionValue* function(const char* name, const std::vector<const char*>& params) {
        return defineFunction(name, params);
    }

    // A built-in function with option words (default 0).
    BuildFunctionValue* built(const char* name, const std::vector<const char*>& options) {
        BuildFunctionValue* f = defineBuiltin(name);
        for (const char* option : options) f->addOptionalArg(option, makeIntValue(0));
        return f;
    }

    CommandValue* command(const char* name, unsigned extraFlags = 0) {
        CommandValue* c = defineCommand(name);
        c->setFlag(extraFlags);
        return c;
    }

    // Compiles `text`; the parse status.
    int statusOf(const char* text, bool incomplete = false) {
        // Cleared first, so that a test compares the messages of this compile alone. The result of
        // compile() is dropped because the status tells more than success or failure.
        messages.clear();
        compile(text, incomplete);
        return status;
    }

    Lines lines() const {
        Lines out;
        for (const VunInstr* instr : emitted()) out.push_back(line(instr));
        return out;
    }

    // The index counts from the start of the emitted range, while an errorAddr counts from the
    // start of the shell's code. A test comparing the two has to add `start`.
    VunInstr* instr(int i) const { return shell->code->at(start + i); }
    int count() const { return shell->code->size() - start; }

    // A row must compile with status 0 and without a message, and its lines must match completely;
    // an additional instruction fails it as well.
    void expectRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.text);
            EXPECT_EQ(statusOf(row.text), 0);
            EXPECT_EQ(messages, "");
            EXPECT_EQ(lines(), row.expected);
        }
    }

    // How often `text` stands in the emitted range.
    int countOf(const std::string& text) const {
        int n = 0;
        // Whole lines are compared, so "op 41 1" does not count an "op 41" with another argument.
        for (const std::string& l : lines()) n += l == text ? 1 : 0;
        return n;
    }
};

// The callee is pushed first, then the marker "term", then the arguments from last to first. In
// "f(b=2, 5)" the name fills b and the 5 takes the free a, giving the pushes 2 and 5. Nested calls
// follow the same order, so q() is called before p(); their call has the argument 0, where that of
// the outer statement has 1.
TEST_F(ArgsTest, ArgumentsAreEmittedLastFirstBetweenMarkerAndCall) {
    expectRows({
        // a = 5, b = 2: the first argument ends on top.
        {"f(b=2, 5)", {"push0 f", "push0 term", "push0 2", "push0 5", "op 53 1"}},
        // Missing arguments are the shared untyped value.
        {"g3(1)", {"push0 g3", "push0 term", "push0 <none>", "push0 <none>", "push0 1", "op 53 1"}},
        // A variable argument is passed as the variable itself.
        {"f(1, x)", {"push0 f", "push0 term", "push0 x", "push0 1", "op 53 1"}},
        // h runs before g.
        {"f(p(), q())",
         {"push0 f", "push0 term", "push0 q", "push0 term", "op 53 0", "push0 p", "push0 term",
          "op 53 0", "op 53 1"}},
        // Commas may be left out.
        {"f(1 2)", {"push0 f", "push0 term", "push0 2", "push0 1", "op 53 1"}},
        {"p()", {"push0 p", "push0 term", "op 53 1"}},
    });
}

// A named argument goes to the slot of its parameter wherever it is written. In "g3(c=3, 1)" the 1
// takes a, nothing is left for b, and the pushes are 3, the untyped value and 1.
TEST_F(ArgsTest, NamedArgumentsKeepTheOrderOfTheParameters) {
    expectRows({
        {"f(a=1, 2)", {"push0 f", "push0 term", "push0 2", "push0 1", "op 53 1"}},
        {"g3(c=3, 1)", {"push0 g3", "push0 term", "push0 3", "push0 <none>", "push0 1", "op 53 1"}},
    });
}

// These failures print their own message, so the status is EvalReported in each row. In "f(b=2, 5,
// 6)" the 5 fills a and the 6 arrives at b, which already has its value. An unclosed "f(1" gives
// two messages, one for the token and one for the bracket.
TEST_F(ArgsTest, FailedListsReportWhy) {
    const struct {
        const char* text;
        const char* message;
    } rows[] = {
        {"f(b=2, 5, 6)", " Error> wrong argument(s) order in f (stdin:1)\n"},
        {"f(a=1, a=2)", " Error> wrong argument(s) order in f (stdin:1)\n"},
        {"f(1", " Error> unexpected token '' (stdin:1)\n Error> ')' expected (stdin:1)\n"},
        {"{1 2", " Error> truncated array expr.: '}' expected (stdin:1)\n"},
        {"{1:}", " Error> unfinished '{.. from:to ..}' expression (stdin:1)\n"},
        // An empty item read again as a target meets the "," in its place.
        {"{a,,b} = 1", " Error> truncated array expr.: '}' expected (stdin:1)\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(statusOf(row.text), EvalReported);
        EXPECT_EQ(messages, row.message);
    }
}

// Here the status alone is compared. A missing or broken expression gives EvalExpression, a
// character that cannot continue the list gives EvalParameters.
TEST_F(ArgsTest, WrongArgumentsSetTheirStatus) {
    const struct {
        const char* text;
        int status;
    } rows[] = {
        {"f(,2)", EvalExpression},
        {"f(1 <<)", EvalExpression},  // an operator between arguments
        {"f(1 ])", EvalParameters},   // a stray character
        {"f(a=)", EvalExpression},    // a named argument without value
        {"opt(level=)", EvalExpression},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(statusOf(row.text), row.status);
    }
}

// With `reorder` set, the list that f refuses is accepted: 5 goes before the named 2 and 6 after
// it. Pushed last first this gives 6, 2, 5.
TEST_F(ArgsTest, ACalleeInAnyOrderTakesARepeatedSlotInTurn) {
    BuildFunctionValue* any = built("anyorder", {});
    any->reorder = true;
    any->addTemplate(nullptr, "i_a i_b i_c", shell->classes, shell->objects, false, true);
    expectRows({{"anyorder(b=2, 5, 6)",
                 {"push0 anyorder", "push0 term", "push0 6", "push0 2", "push0 5", "op 53 1"}}});
}

// The same kind of argument compiles differently depending on the callee: on a flag of the
// function, on a flag of the parameter, or on a word the function declares for itself. These
// settings must be in place before the text is compiled.
TEST_F(ArgsTest, WhatTheCalleeAsksOfItsArguments) {
    built("unresolved", {})->setFlag(0x2000);
    UserFunctionValue* view = function("view", {"a"});
    view->params[0].flags = kParamReference;
    BuildFunctionValue* sorted = built("sorted", {});
    // The id is kept for the comparison at the end of the test, since the compiled word carries
    // the id and an empty name.
    const int desc = sorted->addLocalRword("descending", -1);
    expectRows({
        // A "$" substitution is passed as the variable it names.
        {"unresolved($x)", {"push0 unresolved", "push0 term", "push0 x", "op 127", "op 53 1"}},
        // A parameter passed as a view receives a selection.
        {"view(x[1])",
         {"push0 view", "push0 term", "push0 x", "op 119", "op 119", "push0 1", "op 69 0",
          "op 53 1"}},
    });
    ASSERT_EQ(statusOf("sorted(x, descending)"), 0);
    ASSERT_EQ(count(), 5);
    // Index 2 is the first push after callee and marker, which is the last argument of the source:
    // "descending", not x.
    Value* word = instr(2)->operand;
    ASSERT_EQ(word->type(), VTRword);
    EXPECT_EQ(static_cast<RWordValue*>(word)->id, desc);
    EXPECT_STREQ(static_cast<RWordValue*>(word)->name.cs(), "");
}

// With x[1] as the sole argument the index ends in "op 69", as for a parameter passed as a view. A
// second argument turns it back into the "op 68" of an ordinary index.
TEST_F(ArgsTest, TheSelectionConstructorSelectsWithItsOneIndex) {
    defineClass("selection", "sel", VTSelection);
    expectRows({
        {"selection(x[1])",
         {"push0 selection", "push0 term", "push0 x", "op 119", "op 119", "push0 1", "op 69 0",
          "op 53 1"}},
        {"selection(x[1], 2)",
         {"push0 selection", "push0 term", "push0 2", "push0 x", "op 119", "op 119", "push0 1",
          "op 68 0", "op 53 1"}},
    });
}

// v declares no parameters, so nothing limits or names the slots. The expected code has 63 lines:
// callee, marker, sixty pushes from 60 down to 1, and the call.
TEST_F(ArgsTest, SixtyArgumentsAreSixtyPushesLastFirst) {
    std::string text = "v(";
    for (int i = 1; i <= 60; ++i) text += std::to_string(i) + (i < 60 ? "," : ")");
    ASSERT_EQ(statusOf(text.c_str()), 0);
    Lines expected = {"push0 v", "push0 term"};
    for (int i = 60; i >= 1; --i) expected.push_back("push0 " + std::to_string(i));
    expected.push_back("op 53 1");
    EXPECT_EQ(lines(), expected);
}

// The setting is made before the marker and undone by "op 41 1" after the call. A bare option word
// is set to yes. An option's variable is pushed as "push1 x", unlike an ordinary argument, which
// would be "push0 x". The 7 in the second row is no setting and stays an argument behind the
// marker.
TEST_F(ArgsTest, OptionSettingsHoldForTheCallOnly) {
    expectRows({
        {"opt(all)",
         {"push0 opt", "push0 opt", "push0 \"options\"", "op 68 1", "push0 \"all\"", "push0 yes",
          "op 74", "push0 term", "op 53 1", "op 41 1", "op 142"}},
        {"opt(level=x, 7)",
         {"push0 opt", "push0 opt", "push0 \"options\"", "op 68 1", "push0 \"level\"", "push1 x",
          "op 74", "push0 term", "push0 7", "op 53 1", "op 41 1", "op 142"}},
    });
    // Every instruction of the call goes to the undoing of the setting.
    ASSERT_EQ(statusOf("opt(all)"), 0);
    // Instructions 1 to 8 run from the start of the setting to the call itself, and 9 is the
    // undoing. Were one of them without this target, an error there would leave the option
    // changed.
    for (int i = 1; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(instr(i)->errorAddr, start + 9);
        EXPECT_NE(instr(i)->flags & VunInstr::kCleanupCall, 0);
    }
    EXPECT_EQ(instr(0)->errorAddr, kNoAddr);  // the callee pushed before the list
}

// Compiling an argument a second time without dropping the code of the first pass would repeat its
// setting. One "op 74" and one "op 41 1" show that this does not happen, with the call one level
// deep or two.
TEST_F(ArgsTest, ANestedCallSetsItsOptionOnce) {
    ASSERT_EQ(statusOf("f(opt(all=1))"), 0);
    EXPECT_EQ(countOf("op 74"), 1);
    EXPECT_EQ(countOf("op 41 1"), 1);
    ASSERT_EQ(statusOf("f(p(opt(all=1)))"), 0);
    EXPECT_EQ(countOf("op 74"), 1);
    EXPECT_EQ(countOf("op 41 1"), 1);
}

// The inner call is an argument of the outer one, so its setting is made and undone while the
// outer setting holds. That places the outer setting at 1 to 6, the inner one at 9 to 14, and the
// two undoings at 17 and 20.
TEST_F(ArgsTest, NestedSettingsKeepTheirOwnHandlers) {
    ASSERT_EQ(statusOf("opt(opt(all), level=1)"), 0);
    ASSERT_EQ(
        lines(),
        (Lines{
            "push0 opt",         "push0 opt", "push0 \"options\"", "op 68 1",   "push0 \"level\"",
            "push0 1",           "op 74",     "push0 term",        "push0 opt", "push0 opt",
            "push0 \"options\"", "op 68 1",   "push0 \"all\"",     "push0 yes", "op 74",
            "push0 term",        "op 53 0",   "op 41 1",           "op 142",    "op 53 1",
            "op 41 1",           "op 142"}));
    // A failure inside the inner call undoes its setting first; its block
    // end then passes the error on to the outer undoing.
    for (int i = 1; i <= 19; ++i) {
        SCOPED_TRACE(i);
        // 9 to 16 belong to the inner setting and its call and go to 17. The rest goes to 20,
        // including 8, which pushes the inner callee before its setting starts, and 17 and 18,
        // which undo the inner setting.
        const int handler = i >= 9 && i <= 16 ? 17 : 20;
        EXPECT_EQ(instr(i)->errorAddr, start + handler);
    }
}

// f has no parameter zz, so "zz=1" is compiled as an assignment in front of the marker and gives
// the call no argument; both parameters are missing. The variable is restored as an option is, by
// "op 41 1" after the call.
TEST_F(ArgsTest, AnAssignmentInAListIsUndoneAfterTheCall) {
    expectRows({
        {"f(zz=1)",
         {"push0 f", "push0 zz", "push0 1", "op 39", "push0 term", "push0 <none>", "push0 <none>",
          "op 53 1", "op 41 1", "op 142"}},
    });
}

TEST_F(ArgsTest, ALocalOfTheCalleeIsNoNamedParameter) {
    // A script function also answers the position of a local for its name.
    UserFunctionValue* withLocal = function("withlocal", {"a"});
    // The locals stand at positions 1 and 2, behind the single parameter at 0. If such a position
    // were taken for a parameter's slot, "tmp2=1" would become an argument; it has to stay an
    // assignment, with a passed as missing.
    withLocal->addLocal(VunString("tmp"), new LocalVariableValue("tmp", 1, -1), 0);
    withLocal->addLocal(VunString("tmp2"), new LocalVariableValue("tmp2", 2, -1), 0);
    expectRows({
        {"withlocal(tmp2=1)",
         {"push0 withlocal", "push0 tmp2", "push0 1", "op 39", "push0 term", "push0 <none>",
          "op 53 1", "op 41 1", "op 142"}},
    });
}

// The text that compiles to an assignment in the ordinary mode is refused here, so a misspelt
// argument name is not silently turned into a variable.
TEST_F(ArgsTest, StrictModeRefusesAnUnknownArgumentName) {
    shell->options |= VUNShell::kOptionStrict;
    EXPECT_EQ(statusOf("f(zz=1)"), 1);
    EXPECT_EQ(messages, " Error> unknown argument 'zz' (stdin:1)\n");
}

TEST_F(ArgsTest, ProfiledCallIsBracketed) {
    function("one", {"a"});
    ASSERT_EQ(statusOf("profile\none(1)"), 0);
    // The code of the "profile" statement comes first in the range, so the last seven lines are
    // compared. The size check keeps `end() - 7` inside the vector.
    const Lines all = lines();
    ASSERT_GE(all.size(), 7u);
    const Lines expected = {"push0 one", "push0 term", "push0 1", "op 145",
                            "op 53 1",   "op 146",     "op 142"};
    EXPECT_EQ(Lines(all.end() - 7, all.end()), expected);
    // The call's onError target is the profile end.
    EXPECT_EQ(instr(count() - 3)->errorAddr, start + count() - 2);
}

// Without parentheses either ";" or the line end closes the list, and the x behind it is a
// statement of its own, hence "push1 x". A command standing alone is still called, with no
// arguments.
TEST_F(ArgsTest, CommandArgumentsEndWithTheLine) {
    command("cmd");
    expectRows({
        {"cmd 1 2; x", {"push0 cmd", "push0 term", "push0 2", "push0 1", "op 53 1", "push1 x"}},
        {"cmd 1, 2\nx", {"push0 cmd", "push0 term", "push0 2", "push0 1", "op 53 1", "push1 x"}},
        {"cmd", {"push0 cmd", "push0 term", "op 53 1"}},
    });
}

// Instruction 2 is the push of y, which has to carry the target mark. The parser's own
// assignTarget must be off again afterwards, or the next statement would be compiled as a target
// too.
TEST_F(ArgsTest, ACommandWithTargetArgumentsCompilesThemAsTargets) {
    command("settle", kOrdinaryFlags | 0x20);
    ASSERT_EQ(statusOf("settle y"), 0);
    ASSERT_EQ(count(), 4);
    EXPECT_NE(instr(2)->flags & VunInstr::kAssignTarget, 0);
    EXPECT_FALSE(parser->assignTarget);
}

// The macro needs no body, since the test stops at the compiled call: arguments run to the line
// end as they do for a command.
TEST_F(ArgsTest, AMacroCallTakesTheRestOfTheLine) {
    auto* m = new UserMacroValue(0, VunString("m"), kOrdinaryFlags, VTMacro);
    shell->objects->Insert(m);
    expectRows(
        {{"m 1 2\nx", {"push0 m", "push0 term", "push0 2", "push0 1", "op 53 1", "push1 x"}}});
}

// An empty item is pushed as null, not as the untyped value that stands for a missing call
// argument. A named item is its value, its name and set_name, in that order; the items themselves
// come last first, so b stands before a. The variable x keeps each literal from folding into a
// constant.
TEST_F(ArgsTest, LiteralArraysRecordEmptyNamedAndRangeItems) {
    expectRows({
        // Not foldable: the items last first.
        {"{x, 2}", {"push0 term", "push0 2", "push0 x", "op 115"}},
        {"{x 2}", {"push0 term", "push0 2", "push0 x", "op 115"}},
        {"{x,}", {"push0 term", "push0 null", "push0 x", "op 115"}},
        {"{,x}", {"push0 term", "push0 x", "push0 null", "op 115"}},
        {"{x:3}", {"push0 term", "push0 x", "push0 3", "op 118", "op 115"}},
        {"{a=x, b=2}",
         {"push0 term", "push0 2", "push0 \"b\"", "push0 set_name", "push0 x", "push0 \"a\"",
          "push0 set_name", "op 115"}},
    });
}

// A literal made of constants becomes a single push. The empty item after a trailing comma counts,
// so "{1,}" has size 2, and so has "{,}". The names must come out in source order even though
// unfolded items are emitted last first.
TEST_F(ArgsTest, ConstantLiteralsFoldInSourceOrder) {
    ASSERT_EQ(statusOf("{1,}"), 0);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(instr(0)->operand->size(0, -1), 2);

    ASSERT_EQ(statusOf("{,}"), 0);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(instr(0)->operand->size(0, -1), 2);

    ASSERT_EQ(statusOf("{a=1, b=2}"), 0);
    ASSERT_EQ(count(), 1);
    Value* named = instr(0)->operand;
    ASSERT_EQ(named->type(), VTCollection);
    EXPECT_STREQ(named->nameAt(0), "a");
    EXPECT_STREQ(named->nameAt(1), "b");
}

TEST_F(ArgsTest, ALongLiteralIsBuiltFromGroups) {
    std::string text = "{";
    for (int i = 1; i <= 300; ++i) text += std::to_string(i) + " ";
    text += "}";
    ASSERT_EQ(statusOf(text.c_str()), 0);
    // The last 251 items fold into one constant; the first 49 follow, last
    // first, and are joined in front of it.
    ASSERT_EQ(count(), 1 + 1 + 49 + 1);
    // The constant holds items 50 to 300, which is 251 values; at() counts from 1, so 1 and 251
    // are its two ends. With the marker, the 49 remaining pushes and the joining operation the
    // code has 52 instructions, the last at index 51.
    Value* folded = instr(0)->operand;
    ASSERT_NE(folded, nullptr);
    ASSERT_EQ(folded->size(0, -1), 251);
    ValueRef first(folded->at(1, nullptr));
    ValueRef last(folded->at(251, nullptr));
    EXPECT_EQ(parsertest::describe(first.get()), "50");
    EXPECT_EQ(parsertest::describe(last.get()), "300");
    EXPECT_EQ(line(instr(1)), "push0 term");
    for (int i = 0; i < 49; ++i) EXPECT_EQ(line(instr(2 + i)), "push0 " + std::to_string(49 - i));
    EXPECT_EQ(line(instr(51)), "op 116");
}

// ---- here-documents ----

class HereDocTest : public ArgsTest {
protected:
    void SetUp() override {
        ArgsTest::SetUp();
        // Both names must already be in the shell, as the result of lookup is used without a
        // check. The flag has to be set before a text is compiled.
        lookup("read")->setFlag(0x200);
        lookup("ExecSql")->setFlag(0x200);
    }

    // Reads the here-document that starts `text`, with `prefix`.
    int hereDoc(const char* text, const char* prefix, int& from, int& to, bool incomplete = false) {
        messages.clear();
        prepare(text, incomplete);
        // stringUntilLabel is called here without compile(), so the start of the emitted range is
        // set by hand; lines() would otherwise include older code. The first lexem must be read
        // before the call, and -1 tells a failure there from the 0 of a missing label.
        start = shell->code->size();
        if (parser->getLexem() == nullptr) return -1;
        return parser->stringUntilLabel(from, to, VunString(prefix), false);
    }
};

TEST_F(HereDocTest, TheBodyLeavesOutBothLineEnds) {
    int from = 0;
    int to = 0;
    ASSERT_EQ(hereDoc("<<END\nline one\nline two\nEND\nx", "", from, to), 1);
    EXPECT_EQ(lines(), (Lines{"push0 \"line one\nline two\""}));
    // 5 is the line end after the opening label and 24 the first character of the closing one. The
    // body itself lies between the two line ends, from 6 to 22.
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 24);
    // The scanner stands after the closing label, on its line.
    EXPECT_EQ(parser->lexem.kind, LexName);
    EXPECT_EQ(parser->scaner->line(), 4);

    // With a prefix the first line end is kept and separates "head" from "body". A document whose
    // label follows at once is an empty string, not an error.
    ASSERT_EQ(hereDoc("<<END\nbody\nEND", "head", from, to), 1);
    EXPECT_EQ(lines(), (Lines{"push0 \"head\nbody\""}));
    ASSERT_EQ(hereDoc("<<END\nEND", "", from, to), 1);
    EXPECT_EQ(lines(), (Lines{"push0 \"\""}));
}

// "ENDING" starts with the label and "_END" ends with it. Neither may close the document, so a
// match needs a boundary on both sides.
TEST_F(HereDocTest, TheLabelMustStandAlone) {
    int from = 0;
    int to = 0;
    ASSERT_EQ(hereDoc("<<END\nENDING and _END\nEND", "", from, to), 1);
    EXPECT_EQ(lines(), (Lines{"push0 \"ENDING and _END\""}));
}

// A finished text reports the missing label, while an incomplete one gives EvalOpenOther without a
// message, so that more lines can still be added. "<<" with no label after it is a different
// error, with its own message.
TEST_F(HereDocTest, AMissingLabelIsReported) {
    int from = 0;
    int to = 0;
    EXPECT_EQ(hereDoc("<<END\nno end", "", from, to), 0);
    EXPECT_EQ(parser->status, EvalReported);
    EXPECT_EQ(messages, " Error> end of <<LABEL not found (stdin:1)\n");
    messages.clear();
    // At the prompt the statement is incomplete.
    EXPECT_EQ(hereDoc("<<END\nno end", "", from, to, true), 0);
    EXPECT_EQ(parser->status, EvalOpenOther);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(statusOf("read << ;"), 1);
    EXPECT_EQ(messages, " Error> label expected after << (stdin:1)\n");
}

// The document becomes a setting of the option "input" for this one call, built and undone like
// "opt(level=...)". The text here is "ab\n", with the line end before the label included. If the
// label has not arrived yet, the statement stays open.
TEST_F(HereDocTest, ReadTakesItAsItsInputKeepingTheLastLineEnd) {
    expectRows({
        {"read <<END\nab\nEND\nx",
         {"push0 read", "push0 read", "push0 \"options\"", "op 68 1", "push0 \"input\"",
          "push0 \"ab\n\"", "op 74", "push0 term", "op 53 1", "op 41 1", "op 142", "push1 x"}},
    });
    EXPECT_EQ(statusOf("read <<END\nab\n", true), EvalOpenOther);
}

TEST_F(HereDocTest, AnotherCalleeTakesItAsRawText) {
    // The text keeps its last line end; ExecSql's query is left to the SQL
    // layer, so no "$" expansion follows the text itself.
    // The text's own push becomes a no-op and the kept-apart expansion
    // pushes the unchanged text (no "$" in it: no 108/107).
    ASSERT_EQ(statusOf("ExecSql(<<END\nselect 1\nEND\n)"), 0);
    const Lines all = lines();
    // Keeps `begin() + 4` inside the vector; what follows the text's push is not compared.
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(Lines(all.begin(), all.begin() + 4),
              (Lines{"push0 ExecSql", "push0 term", "op 119", "push0 \"select 1\n\""}));
}

// "op 125" follows the push of x, the query, and none follows the 2. As arguments are pushed last
// first, the query is on top when the operation runs.
TEST_F(HereDocTest, ExecSqlSubstitutesItsQueryApart) {
    ASSERT_EQ(statusOf("ExecSql(x, 2)"), 0);
    EXPECT_EQ(lines(),
              (Lines{"push0 ExecSql", "push0 term", "push0 2", "push0 x", "op 125", "op 53 1"}));
}

}  // namespace
