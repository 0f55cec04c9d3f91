// The compiler core: emission with constant folding, the statement loop and
// dispatcher, break/continue/return, profiling brackets, saved positions,
// levels of local names, inline argument trials, the status precedence and
// the message writer.
#include "language/parser.h"

#include <string>

#include "tests/language/parsertest.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"

namespace {

using parsertest::op;
using parsertest::opAny;
using parsertest::ParserFixture;
using parsertest::push;

// Checks the compiler core at two levels: some tests compile source text, others begin with an
// empty text and call addInstr directly, so folding, profiling brackets and composition bodies are
// seen without the grammar in between. emitted() and expectCode look at the code from start
// onwards, and at(i) turns an index there into an address in the whole code. Where a test needs an
// enclosing loop or function, it pushes one by hand onto the parser's blocks, functions or
// loopKinds between prepare and run.
class ParserCoreTest : public ParserFixture {
protected:
    // A parser over an empty text, for driving the emission directly.
    Parser& emitter() {
        Parser& p = prepareAtFirstToken("");
        return p;
    }

    // Pushes with kind 0. The flags let a test mark a push, as the kTestEnd case does.
    VunInstr* pushInt(int n, short flags = 0) {
        return parser->addInstr(BcPushOperand, new IntValue(n), false, flags);
    }
    VunInstr* pushText(const char* text) {
        return parser->addInstr(BcPushOperand, new StringValue(text));
    }
};

// ---- constant folding ----

TEST_F(ParserCoreTest, BinaryOperationsOfTwoConstantPushesFold) {
    struct Case {
        OpCode op;
        int left;
        int right;
        const char* result;
    } cases[] = {
        {OcAdd, 1, 2, "3"}, {OcSub, 5, 7, "-2"}, {OcMul, 6, 7, "42"},
        {OcDiv, 8, 2, "4"}, {OcShl, 1, 3, "8"},  {OcShr, 16, 2, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Begins anew for each case; otherwise the folded push of the previous case would stand
        // before the new operands.
        emitter();
        pushInt(c.left);
        pushInt(c.right);
        // The operands are taken in push order: 5, then 7, then OcSub gives -2. addInstr returns
        // the instruction that now holds the result.
        VunInstr* folded = parser->addInstr(BcOperation, c.op);
        expectCode({push(c.result)});
        // The result takes the place of the first operand's push, and the second push is gone.
        EXPECT_EQ(folded, shell->code->at(start));
        EXPECT_EQ(folded->declType, VTInteger);
    }
}

TEST_F(ParserCoreTest, StringsFoldByTheirOperator) {
    emitter();
    pushText("ab");
    pushText("cd");
    parser->addInstr(BcOperation, OcAdd);
    expectCode({push("\"abcd\"")});
}

// The code keeps a folded constant for as long as the code lives (for a
// top-level statement, the session): a text repeated into megabytes is
// left to run time, with both operands as written; a short one folds.
TEST_F(ParserCoreTest, ALargeResultIsNotFolded) {
    emitter();
    pushText("ab");
    pushInt(3);
    parser->addInstr(BcOperation, OcMul);
    expectCode({push("\"ababab\"")});

    emitter();
    pushText("ab");
    // The result would have 2 * 5000000 = 10000000 characters, against 6 for the case above.
    pushInt(5000000);
    parser->addInstr(BcOperation, OcMul);
    expectCode({push("\"ab\""), push("5000000"), op(OcMul)});
}

TEST_F(ParserCoreTest, OperationArgumentIsKeptOnlyWhenNotFolded) {
    emitter();
    pushInt(2);
    pushInt(3);
    parser->addInstr(OcMul, 1);
    // The argument 1 belonged to the multiplication and disappears with it; the remaining push
    // keeps kind 0.
    expectCode({push("6")});

    emitter();
    parser->addInstr(BcPushOperand, defineVariable("a"), true);
    pushInt(3);
    parser->addInstr(OcMul, 1);
    // With a variable on the left the operation stays, and so does its argument.
    expectCode({push("a", 1), push("3"), op(OcMul, 1)});
}

TEST_F(ParserCoreTest, DivisionByZeroFoldsNothingAndPrintsNothing) {
    emitter();
    pushInt(7);
    pushInt(0);
    // Both pushes and the operator must survive, so that the error comes at run time, and only if
    // the division is reached. A message here would report code that may never run.
    parser->addInstr(BcOperation, OcDiv);
    expectCode({push("7"), push("0"), op(OcDiv)});
    EXPECT_EQ(messages, "");
}

TEST_F(ParserCoreTest, PushesThatMustNotFoldStayApart) {
    // A marked push (the second branch of a conditional) and a variable.
    emitter();
    // If 2 is the second branch of a conditional, the first branch jumps past it to the 3. Folding
    // 2 * 3 into 6 would leave the first branch's value without its multiplication.
    pushInt(2, VunInstr::kTestEnd);
    pushInt(3);
    parser->addInstr(BcOperation, OcMul);
    expectCode({push("2"), push("3"), op(OcMul)});

    emitter();
    // A variable's value is known only at run time, so nothing may be computed from it here.
    parser->addInstr(BcPushOperand, defineVariable("v"));
    pushInt(1);
    parser->addInstr(BcOperation, OcAdd);
    expectCode({push("v"), push("1"), op(OcAdd)});
}

TEST_F(ParserCoreTest, NegationFoldsIntoThePush) {
    emitter();
    pushInt(5);
    // One operand is enough here: the push of 5 is changed to -5 in place and no instruction is
    // added.
    VunInstr* folded = parser->addInstr(BcOperation, OcNeg);
    expectCode({push("-5")});
    EXPECT_EQ(folded, shell->code->at(start));

    emitter();
    parser->addInstr(BcPushOperand, defineVariable("n"), true);
    parser->addInstr(BcOperation, OcNeg);
    expectCode({push("n", 1), op(OcNeg)});
}

TEST_F(ParserCoreTest, CharOfAnIntegerConstantKeepsItsLowestByte) {
    emitter();
    // 321 is 256 + 65, so its lowest byte is 65. The subtype 'h' sets the result apart from a
    // plain integer.
    pushInt(321);
    parser->addInstr(BcOperation, OcToChar);
    ASSERT_EQ(emitted().size(), 1u);
    Value* v = emitted()[0]->operand;
    ASSERT_EQ(v->type(), VTInteger);
    EXPECT_EQ(v->subtype(), 'h');
    EXPECT_EQ(static_cast<IntValue*>(v)->value(), 65);

    emitter();
    // A text of a single character is not folded; only the integer case is done at compile time.
    pushText("x");
    parser->addInstr(BcOperation, OcToChar);
    expectCode({push("\"x\""), op(OcToChar)});
}

TEST_F(ParserCoreTest, EvalOfANonStringIsEmitted) {
    emitter();
    // A constant operand alone does not lead to folding: OcEval of an integer is left for run
    // time.
    pushInt(5);
    parser->addInstr(BcOperation, OcEval);
    expectCode({push("5"), op(OcEval)});
}

// The literal list helpers: marker, items last first, constructor.
class ArrayFoldTest : public ParserCoreTest {
protected:
    // Takes the items in the order in which the compiler pushes them, last first: the list 1 2 3
    // is passed as 3, 2, 1.
    void literal(const std::vector<Value*>& itemsLastFirst) {
        emitter();
        parser->pushArgMarker();
        for (Value* v : itemsLastFirst) parser->addInstr(BcPushOperand, v);
        parser->addInstr(OcCollection, kNoAddr);
    }
    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. When
    // nothing was emitted it returns null, so callers check before they use the result.
    Value* folded() {
        EXPECT_EQ(emitted().size(), 1u);
        return emitted().empty() ? nullptr : emitted()[0]->operand;
    }
};

TEST_F(ArrayFoldTest, IntegersBecomeOneIntegerArrayInSourceOrder) {
    literal({new IntValue(3), new IntValue(2), new IntValue(1)});
    Value* v = folded();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type(), VTIarray);
    EXPECT_EQ(v->size(0, -1), 3);
    // Positions count from one. The value 1 was pushed last, so finding it first shows that the
    // source order was restored; push order would give 3.
    ValueRef first = ValueRef::adopt(v->at(1, nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(parsertest::describe(first.get()), "1");
}

TEST_F(ArrayFoldTest, ElementTypeDecidesTheArray) {
    struct Case {
        const char* name;
        std::vector<Value*> items;
        VType type;
    };
    std::vector<Case> cases;
    cases.push_back({"reals", {new RealValue(1.5), new RealValue(2.5)}, VTRarray});
    cases.push_back({"strings", {new StringValue("b"), new StringValue("a")}, VTSarray});
    // A text and a number share no array type, so the list becomes a collection.
    cases.push_back({"mixed", {new StringValue("x"), new IntValue(1)}, VTCollection});
    // A null among integers does not spoil the integer array.
    cases.push_back({"null item", {new NULLValue(VType(0)), new IntValue(1)}, VTIarray});
    // With no item there is no element type to choose, and the result is a collection.
    cases.push_back({"empty", {}, VTCollection});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        literal(c.items);
        Value* v = folded();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type(), c.type);
    }
}

TEST_F(ArrayFoldTest, NamedItemMakesACollectionUnderThatName) {
    emitter();
    parser->pushArgMarker();
    // A named item is three steps: the value, its name as text, and the marker that joins them. b
    // comes first because items are pushed last first, so a ends up at index 1 and b at 2.
    parser->addInstr(BcPushOperand, new IntValue(2));
    parser->addInstr(BcPushOperand, new StringValue("b"));
    parser->pushSetNameMarker();
    parser->addInstr(BcPushOperand, new IntValue(1));
    parser->addInstr(BcPushOperand, new StringValue("a"));
    parser->pushSetNameMarker();
    parser->addInstr(OcCollection, kNoAddr);
    Value* v = folded();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->type(), VTCollection);
    EXPECT_EQ(v->name2index("a", -1), 1);
    EXPECT_EQ(v->name2index("b", -1), 2);
}

TEST_F(ArrayFoldTest, AVariableOrAFunctionKeepsTheConstructor) {
    literal({defineVariable("a"), new IntValue(1)});
    expectCode({push("term"), push("a"), push("1"), op(OcCollection)});
    // A function is an object known at compile time, yet it keeps the constructor just as a
    // variable does.
    literal({defineFunction("g", {}), new IntValue(1)});
    expectCode({push("term"), push("g"), push("1"), op(OcCollection)});
}

// ---- profiling brackets ----

TEST_F(ParserCoreTest, CallWhileProfilingIsBracketed) {
    emitter();
    shell->options |= VUNShell::kOptionProfile;
    parser->addInstr(BcPushOperand, defineFunction("f", {"a"}));
    parser->pushArgMarker();
    parser->addInstr(BcPushOperand, new IntValue(1));
    VunInstr* call = parser->addInstr(OcCall, 1);
    // The bracket opens after the arguments are pushed, so their evaluation is not counted as part
    // of the call.
    expectCode({push("f"), push("term"), push("1"), op(OcProfileStart), op(OcCall, 1),
                op(OcProfileEnd), op(OcEndGuard)});
    // addInstr returns the call, at index 4, although two more instructions were emitted after it.
    // Callers can therefore go on adjusting the call itself.
    EXPECT_EQ(call, shell->code->at(at(4)));
    // Index 5 is OcProfileEnd: a failing call continues there, so the bracket is closed in either
    // case.
    EXPECT_EQ(call->errorAddr, at(5));
}

TEST_F(ParserCoreTest, ProfileStatementSwitchesProfilingOnForTheCallsAfterIt) {
    defineFunction("f", {"a"});
    // The option is switched on while the first line is compiled, which is why the call on the
    // next line is already bracketed.
    compile("profile\nf(1)");
    EXPECT_TRUE(ok) << messages;
    EXPECT_NE(shell->options & VUNShell::kOptionProfile, 0u);
    expectCode({push("<none>"), push("term"), op(OcProfileStart), push("f"), push("term"),
                push("1"), op(OcProfileStart), op(OcCall, 1), op(OcProfileEnd), op(OcEndGuard)});
    // Rows 0 to 2 belong to the profile statement, so the call is at index 7 and its OcProfileEnd
    // at index 8.
    EXPECT_EQ(emitted()[7]->errorAddr, at(8));
}

TEST_F(ParserCoreTest, EndprofileEmitsTheProfileEnd) {
    EXPECT_TRUE(compile("endprofile"));
    expectCode({op(OcProfileEnd)});
}

// ---- expressions reach the folding ----

TEST_F(ParserCoreTest, ExpressionStatementsFoldAsListed) {
    // In the first row 2 * 3 folds to 6 and then 1 + 6 to 7. The push has kind 1 because the
    // result stays in the push of the left operand, 1.
    struct Case {
        const char* text;
        std::vector<parsertest::Row> rows;
    } cases[] = {
        // The left operand of an operator is pushed as a value.
        {"1 + 2 * 3", {push("7", 1)}},
        {"-5", {push("-5")}},
        {"a + 1", {push("a", 1), push("1"), op(OcAdd, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(compile(c.text)) << messages;
        expectCode(c.rows);
    }
}

TEST_F(ParserCoreTest, BracedListsFoldWhenEveryItemIsAConstant) {
    EXPECT_TRUE(compile("{1 2 3}")) << messages;
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0]->operand->type(), VTIarray);

    EXPECT_TRUE(compile("{1 \"x\"}")) << messages;
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0]->operand->type(), VTCollection);

    EXPECT_TRUE(compile("{a 1}")) << messages;
    ASSERT_GT(emitted().size(), 1u);
    // One variable among the items is enough to keep the constructor as the last instruction.
    EXPECT_EQ(emitted().back()->opCode, OcCollection);
}

TEST_F(ParserCoreTest, DivisionByZeroInAnAssignmentCompilesQuietly) {
    EXPECT_TRUE(compile("x = 7/0")) << messages;
    EXPECT_EQ(messages, "");
    // The quotient stays unfolded between the push of the target and the assignment, and the
    // statement still counts as compiled.
    expectCode({push("x"), push("7", 1), push("0"), op(OcDiv, 1), op(OcAssign)});
}

// ---- break, continue, return ----

TEST_F(ParserCoreTest, BreakAndContinueOutsideALoopAreRefused) {
    // A level of 0 is refused for its number alone: these texts stand outside any loop too, yet
    // the message speaks of the level.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"break 0", " Error> wrong level '-1' specified in 'break' command (stdin:1)\n"},
        {"continue 0", " Error> wrong level '-1' specified in 'break' command (stdin:1)\n"},
        {"break", " Error> can not 'break' outside a loop or switch (stdin:1)\n"},
        {"continue", " Error> can not 'continue' outside a loop (stdin:1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        EXPECT_FALSE(compile(c.text));
        EXPECT_EQ(status, EvalReported);
        EXPECT_EQ(messages, c.message);
    }
}

TEST_F(ParserCoreTest, BreakAppendsTheSharedJumpOfTheBlock) {
    prepare("break\nbreak");
    // Stands for an enclosing loop that the text itself lacks. It must be added after prepare and
    // before run.
    parser->blocks.emplace_back(CodeBlock::kWhile);
    EXPECT_TRUE(run()) << messages;
    expectCode({op(OcJump), op(OcJump)});
    VunInstr* jump = parser->blocks.back().breakInstr;
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(emitted()[0], jump);
    // Both places in the code hold the same instruction object, not two equal ones.
    EXPECT_EQ(emitted()[1], jump);
    // Setting the target retargets every use.
    parser->blocks.back().setAddr(40, 30);
    EXPECT_EQ(emitted()[0]->arg, 40);
    EXPECT_EQ(parser->blocks.back().contInstr->arg, 30);
}

TEST_F(ParserCoreTest, BreakWithALevelLeavesOuterBlocksWithTheirCleanUp) {
    // Blocks inside the one being left are cleaned up before the jump: "break 2" drops the
    // iterator of the inner for-in, and "continue" inside a switch drops the switch value and goes
    // on with the loop around it. The block that is left itself adds nothing, as the plain "break"
    // row shows.
    struct Case {
        const char* text;
        // Pushed in this order, so the last kind becomes the innermost block, the one at level 1.
        std::vector<int> kinds;  // innermost last
        int target;              // index of the block left
        bool viaBreak;
        std::vector<parsertest::Row> cleanUp;
    } cases[] = {
        {"break 2", {CodeBlock::kWhile, CodeBlock::kForIn}, 0, true, {op(OcIteratorDrop)}},
        {"continue", {CodeBlock::kForStep, CodeBlock::kSwitch}, 0, false, {op(OcDrop)}},
        {"break", {CodeBlock::kWhile, CodeBlock::kSwitch}, 1, true, {}},
        {"continue 2", {CodeBlock::kForNoStep, CodeBlock::kForStep}, 0, false, {op(OcTempDrop)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prepare(c.text);
        for (int kind : c.kinds) parser->blocks.emplace_back(kind);
        EXPECT_TRUE(run()) << messages;
        std::vector<parsertest::Row> rows = c.cleanUp;
        rows.push_back(op(OcJump));
        expectCode(rows);
        const CodeBlock& left = parser->blocks[c.target];
        // Comparing pointers proves that the jump belongs to the intended block; the opcode alone
        // would fit any of them.
        EXPECT_EQ(emitted().back(), c.viaBreak ? left.breakInstr : left.contInstr);
    }
}

TEST_F(ParserCoreTest, BreakDoesNotLeaveAFunctionBody) {
    prepare("break");
    parser->blocks.emplace_back(CodeBlock::kWhile);
    // The body block shuts off the loop outside it, so the search for a loop must end here.
    parser->blocks.emplace_back(CodeBlock::kBody);
    EXPECT_FALSE(run());
    EXPECT_EQ(messages, " Error> can not 'break' outside a loop or switch (stdin:1)\n");
}

TEST_F(ParserCoreTest, ReturnAtTopLevelIsStatus23) {
    EXPECT_FALSE(compile("return 1"));
    // This refusal has a status of its own, unlike a break outside a loop, which leaves
    // EvalReported.
    EXPECT_EQ(status, EvalReturn);
    EXPECT_EQ(messages, " Error> can not 'return' outside a function or a macro (stdin:1)\n");
}

TEST_F(ParserCoreTest, ReturnInsideAFunctionDropsTheLoopStateAfterItsValue) {
    UserFunctionValue* f = defineFunction("f", {});
    // With a value, OcSwap first brings the switch value above the result so that OcDrop removes
    // the right one. Without a value the clean-up comes first and the empty result is pushed last,
    // so no swap is needed.
    struct Case {
        const char* text;
        // A sum of bits, one for each kind of enclosing block that holds state to be dropped.
        int loopKinds;
        std::vector<parsertest::Row> rows;
    } cases[] = {
        {"return", 0, {push("<none>"), op(OcEnd)}},
        {"return 4", 0, {push("4"), op(OcReturnValue)}},
        {"return 4",
         CodeBlock::kSwitch | CodeBlock::kForIn | CodeBlock::kForStep,
         {push("4"), op(OcSwap), op(OcDrop), op(OcIteratorDrop), op(OcTempDrop),
          op(OcReturnValue)}},
        {"return",
         CodeBlock::kSwitch | CodeBlock::kForIn | CodeBlock::kForStep,
         {op(OcDrop), op(OcIteratorDrop), op(OcTempDrop), push("<none>"), op(OcEnd)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prepare(c.text);
        parser->functions.push_back(f);
        parser->loopKinds.push_back(c.loopKinds);
        EXPECT_TRUE(run()) << messages;
        expectCode(c.rows);
        // Instructions emitted inside a function belong to it.
        for (VunInstr* instr : emitted()) EXPECT_EQ(instr->function, f);
        // Takes f off again, so that the next case does not begin inside it.
        parser->functions.clear();
    }
}

// ---- the statement loop ----

TEST_F(ParserCoreTest, StrayTokenIsASyntaxError) {
    EXPECT_FALSE(compile(")"));
    EXPECT_EQ(status, EvalReported);
    EXPECT_EQ(messages, " Error> syntax error near ')' (stdin:1)\n");
}

// Statements nested inside one another cost native stack at each level:
// beyond the limit the text is refused with a message (tens of thousands
// of nested blocks used to overflow the stack), while ordinary depths
// compile.
TEST_F(ParserCoreTest, StatementsNestedBeyondTheLimitAreRefused) {
    // The text is open repeated, then body once, then close repeated. The one-line "if (1)" has an
    // empty close: it nests without opening a block, and the limit has to count it too.
    struct Case {
        const char* open;
        const char* body;
        const char* close;
    } cases[] = {
        {"while 0\n", "1\n", "endwhile\n"},
        {"if 1 then\n", "1\n", "endif\n"},
        {"if (1) ", "1\n", ""},
        {"try\n", "1\n", "onError\n2\nendtry\n"},
        {"for i = 1, 2\n", "1\n", "endfor\n"},
        {"switch 1\ncase 1:\n", "1\n", "endswitch\n"},
        {"function f()\n", "1\n", "endfunction\n"},
    };
    for (const Case& c : cases) {
        // One ordinary depth and the first depth beyond the limit, so each form is tried on both
        // sides.
        for (int depth : {50, Parser::kMaxStatementNesting + 1}) {
            SCOPED_TRACE(std::string(c.open) + " " + std::to_string(depth));
            std::string text;
            for (int i = 0; i < depth; ++i) text += c.open;
            text += c.body;
            for (int i = 0; i < depth; ++i) text += c.close;
            const bool refused = depth > Parser::kMaxStatementNesting;
            messages.clear();
            EXPECT_EQ(compile(text.c_str()), !refused) << messages;
            // The message must appear exactly when the text is refused, so a failure for some
            // other reason does not pass as the limit.
            EXPECT_EQ(messages.find("blocks nested too deeply") != std::string::npos, refused)
                << messages;
        }
    }
}

TEST_F(ParserCoreTest, StatementsSeparatedBySemicolonsAndLines) {
    // The empty statement between the two semicolons emits nothing.
    EXPECT_TRUE(compile("1;; 2\n3")) << messages;
    expectCode({push("1"), push("2"), push("3")});
    EXPECT_TRUE(compile("")) << messages;
    expectCode({});
}

TEST_F(ParserCoreTest, ParseWithEndAppendsTheEndOfText) {
    prepare("1");
    int first = -1;
    // The second argument asks for the closing OcEndOfText; with 0 the code ends at the last
    // statement. The address of the first instruction comes back in first.
    EXPECT_TRUE(parser->parse(first, 1));
    // parse was called directly here, so the comparison must be told where the code begins.
    start = first;
    expectCode({push("1"), op(OcEndOfText)});
}

TEST_F(ParserCoreTest, HelpPushesTheRestOfTheLineAsItsArgument) {
    EXPECT_TRUE(compile("help topic")) << messages;
    ASSERT_EQ(emitted().size(), 4u) << listing();
    // The "*" row leaves the operand open; its type and text are checked separately below.
    expectCode({push("help"), push("term"), push("*"), op(OcCall)});
    ASSERT_EQ(emitted()[2]->operand->type(), VTString);
    EXPECT_NE(
        std::string(static_cast<StringValue*>(emitted()[2]->operand)->text().cs()).find("topic"),
        std::string::npos);
}

TEST_F(ParserCoreTest, FailedCompileSetsTheStopFlagOnlyForTheQuitAction) {
    shell->errorActionVar = defineVariable("error.action", new StringValue("quit"));
    EXPECT_FALSE(compile(")"));
    EXPECT_TRUE(QuitShell);
    // Changes the action from "quit" to "break" in the same variable, so the shell's pointer to it
    // stays as it is.
    static_cast<GlobalVariableValue*>(shell->errorActionVar)
        ->setValue(new StringValue("break"), nullptr);
    EXPECT_FALSE(compile(")"));
    // The flag was true before this compile, so false shows that it was set again and not merely
    // left alone.
    EXPECT_FALSE(QuitShell);
}

// ---- status and messages ----

TEST_F(ParserCoreTest, RealErrorWinsOverAnOpenConstruct) {
    // The first status is kept, with one exception: a real error replaces an open construct. An
    // open construct invites more text, and more text cannot mend a real error.
    struct Case {
        EvalError first;
        EvalError second;
        EvalError kept;
    } cases[] = {
        {EvalOpenIf, EvalSemicolon, EvalSemicolon},
        {EvalSemicolon, EvalOpenIf, EvalSemicolon},
        {EvalOpenIf, EvalOpenWhile, EvalOpenIf},
        {EvalReported, EvalExpression, EvalReported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        prepare("");
        EXPECT_EQ(parser->setError(c.first), 1);
        parser->setError(c.second);
        EXPECT_EQ(parser->status, c.kept);
    }
    prepare("");
    parser->setError(EvalSemicolon);
    // The second argument forces the change: without it EvalSemicolon would stay, as the second
    // row of the table shows.
    parser->setError(EvalOpenIf, 1);
    EXPECT_EQ(parser->status, EvalOpenIf);
}

TEST(SetFileLine, FillsOrRemovesThePosition) {
    // A line of -1 means there is no position. The whole "(%F:%L)" then disappears, and in the
    // last row the colon goes together with %L. Otherwise each %F and %L is filled in, while %s is
    // left for the message to be inserted later.
    struct Case {
        const char* format;
        const char* file;
        int line;
        const char* expected;
    } cases[] = {
        {" Error> %s (%F:%L)", "stdin", -1, " Error> %s "},
        {" Error> %s (%F:%L)", "a.vun", 12, " Error> %s (a.vun:12)"},
        {"%F %F %L", "x", 3, "x x 3"},
        {"<b>%s</b> at %L:", "", -1, "<b>%s</b> at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        VunString text(c.format);
        // Changes the text in place; the file and line are the only inputs besides it.
        set_file_line(text, c.file, c.line);
        EXPECT_STREQ(text.cs(), c.expected);
    }
}

TEST_F(ParserCoreTest, MessageWriterPutsTheMessageIntoTheErrorFormat) {
    // One line break at the end of the message is taken off before the position is added, so the
    // first two rows give the same output. A second one is kept, which puts the position on a line
    // of its own.
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"abc\n", " Error> abc (stdin:1)\n"},
        {"abc", " Error> abc (stdin:1)\n"},
        {"two\n\n", " Error> two\n (stdin:1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        prepare("");
        messages.clear();
        EXPECT_EQ(parser->vun_wrer("%s", c.message), 0);
        EXPECT_EQ(messages, c.expected);
    }
}

TEST_F(ParserCoreTest, MessageWriterUsesTheErrorFormatVariableAndTheScannerLine) {
    shell->errorFormatVar = defineVariable("error.format", new StringValue("E[%F|%L] %s"));
    prepare("\n\nx");
    // Reading the token moves the scanner to the third line, and that is the line the message must
    // name.
    parser->getLexem();
    parser->vun_wrer("bad %d\n", 7);
    EXPECT_EQ(messages, "E[stdin|3] bad 7\n");
}

TEST_F(ParserCoreTest, MessageWriterCutsLongMessagesAt4000Bytes) {
    prepare("");
    // The limit applies to the message alone: 4000 of the 5000 characters remain, and the error
    // prefix and position are still written in full around them.
    const std::string longText(5000, 'x');
    parser->vun_wrer("%s", longText.c_str());
    EXPECT_EQ(messages, " Error> " + std::string(4000, 'x') + " (stdin:1)\n");
}

TEST_F(ParserCoreTest, MissingBracketNamesTheStartLineWhenItMoved) {
    prepare("a\nb");
    parser->getLexem();
    // The argument is the line where the expression began, counted from zero. The scanner is still
    // on that line, so naming it again would add nothing.
    EXPECT_EQ(parser->RBracketMissingError(0), 0);
    EXPECT_EQ(messages, " Error> ')' expected (stdin:1)\n");
    messages.clear();
    // Moves the scanner on to the second line, so that the start line, 0 inside and 1 in the
    // message, differs from the current one.
    parser->getLexem();
    parser->getLexem();
    parser->RBracketMissingError(0);
    EXPECT_EQ(messages, " Error> ')' expected. Expression started at line 1 (stdin:2)\n");
    EXPECT_EQ(parser->status, EvalReported);
}

// ---- positions and inline arguments ----

TEST_F(ParserCoreTest, SavedPositionComesBackWithItsTokenAndLine) {
    Parser& p = prepareAtFirstToken("first\nsecond third");
    p.pushPos();
    p.getLexem();
    p.getLexem();
    EXPECT_STREQ(p.lexem.text, "third");
    // The scanner counts lines from zero, so the second line is 1.
    EXPECT_EQ(p.scaner->line(), 1);
    p.popPos();
    EXPECT_STREQ(p.lexem.text, "first");
    EXPECT_EQ(p.scaner->line(), 0);
    // Reading on after popPos gives "second" again, which shows that the reading point was
    // restored along with the token.
    p.getLexem();
    EXPECT_STREQ(p.lexem.text, "second");
}

TEST_F(ParserCoreTest, InlineArgumentsSucceedOnlyWithTheExactCount) {
    Parser& p = prepareAtFirstToken("(5) + 1");
    // On success the code of the argument stays and the parser stands on the token after the
    // closing bracket, here "+".
    EXPECT_TRUE(p.inlineArgsI(nullptr, 1));
    expectCode({push("5")});
    EXPECT_TRUE(p.lexem.kind == LexOperator && p.lexem.op == OpAdd);
    // The saved position must be given up on success too, or the next popPos would return to a
    // stale place.
    EXPECT_TRUE(p.positions.empty());
}

TEST_F(ParserCoreTest, InlineArgumentsRollBackEverything) {
    // The rows fail for different reasons: too many arguments, an "@", a broken expression, none
    // at all, and one where two are wanted.
    struct Case {
        const char* text;
        int count;
    } cases[] = {{"(1, 2)", 1}, {"(@)", 1}, {"(1 +)", 1}, {"()", 1}, {"(a)", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parser& p = prepareAtFirstToken(c.text);
        // A failed trial has to leave no trace in code, status, token or flags, so that the same
        // arguments can be compiled in another way.
        EXPECT_FALSE(p.inlineArgsI(nullptr, c.count));
        expectCode({});
        EXPECT_EQ(p.status, EvalNone);
        EXPECT_TRUE(p.lexem.kind == LexChar && p.lexem.ch == '(');
        EXPECT_FALSE(p.inlineArgs);
        EXPECT_TRUE(p.positions.empty());
    }
}

// ---- levels and lifecycle ----

TEST_F(ParserCoreTest, LocalVariablesOfEnclosingFunctionsAreReachedByDistance) {
    UserFunctionValue* outer = defineFunction("outer", {"a"});
    UserFunctionValue* middle = defineFunction("middle", {"b"});
    UserFunctionValue* inner = defineFunction("inner", {"c"});
    Parser& p = prepare("");
    // The outermost function comes first and the one being compiled last.
    p.functions = {outer, middle, inner};
    // Begins as true so that the false after the first call must have been written by getLocalVar.
    bool isOuter = true;
    LocalVariableValue* c = p.getLocalVar("c", isOuter);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(isOuter);
    ValueRef b(p.getLocalVar("b", isOuter));
    ASSERT_TRUE(b);
    EXPECT_TRUE(isOuter);
    // The distance counts functions outwards: b belongs to the next one out, giving 1, and a to
    // the one beyond, giving 2.
    EXPECT_EQ(static_cast<LocalVariableValue*>(b.get())->frameLevel, 1);
    ValueRef a(p.getLocalVar("a", isOuter));
    ASSERT_TRUE(a);
    EXPECT_EQ(static_cast<LocalVariableValue*>(a.get())->frameLevel, 2);
    EXPECT_EQ(p.getLocalVar("z", isOuter), nullptr);
    p.functions.clear();
    // The same name is no longer found once no function is being compiled.
    EXPECT_EQ(p.getLocalVar("c", isOuter), nullptr);
}

TEST_F(ParserCoreTest, LocalFunctionsAreFoundInnermostLevelFirst) {
    Parser& p = prepare("");
    auto* first = new UserFunctionValue(0, VunString("h"));
    p.levels.back()->own->Insert(first);
    // Opens a further level, so the second "h" hides the first instead of clashing with it.
    p.downLocalLevel();
    auto* second = new UserFunctionValue(0, VunString("h"));
    p.levels.back()->own->Insert(second);
    EXPECT_EQ(p.getLocalFunc("h"), second);
    // Closing the level uncovers the first "h" again.
    p.upLocalLevel();
    EXPECT_EQ(p.getLocalFunc("h"), first);
    EXPECT_EQ(p.getLocalFunc("k"), nullptr);
}

TEST_F(ParserCoreTest, ResetDropsFunctionsLeftWithoutABody) {
    UserFunctionValue* done = defineFunction("done", {});
    // Built by hand instead of through defineFunction, it stands for a function whose body was
    // begun but not completed.
    auto* unfinished = new UserFunctionValue(5, VunString("unfinished"));
    shell->objects->Insert(unfinished);
    Parser& p = prepare("");
    Source* next = Source::copyOf("1", VunString("stdin"));
    shell->sources->Insert(next);
    p.Reset(next, shell->sources, shell->code, shell->objects);
    // Were it kept, later text could call a function that has no complete body. From here on the
    // pointer unfinished must not be used.
    EXPECT_EQ(lookup("unfinished"), nullptr);
    EXPECT_EQ(lookup("done"), done);
}

TEST_F(ParserCoreTest, ResetClearsTheCompileState) {
    Parser& p = prepare("");
    // These settings leave the parser as a broken-off compile might, so that each check below has
    // something to detect.
    p.setError(EvalSemicolon);
    p.assignTarget = true;
    p.pipeBalance = 3;
    p.loopKinds.push_back(2);
    Source* next = Source::copyOf("7", VunString("stdin"));
    shell->sources->Insert(next);
    p.Reset(next, shell->sources, shell->code, shell->objects);
    EXPECT_EQ(p.status, EvalNone);
    EXPECT_FALSE(p.assignTarget);
    EXPECT_EQ(p.pipeBalance, 0);
    EXPECT_TRUE(p.loopKinds.empty());
    // One level of local names always remains after the reset; it is the base that further levels
    // are added to.
    EXPECT_EQ(p.levels.size(), 1u);
    // The parser goes on in the same code store, so the start has to be taken after what is there
    // already.
    start = shell->code->size();
    int first = 0;
    EXPECT_TRUE(p.parse(first, 0));
    expectCode({push("7")});
}

// ---- composition ----

TEST_F(ParserCoreTest, CompositionStartsWhereAFunctionMeetsAnOperatorOrAnAt) {
    defineFunction("g", {"a"});
    // The level decides whether the operator counts: "g + 1" starts a composition at level 2 but
    // not at 3. At level 0 the operator plays no part and an "@" among the arguments does it. "x +
    // 1" starts none because x is not a function.
    struct Case {
        const char* text;
        int level;
        bool starts;
    } cases[] = {
        {"g + 1", 2, true},   {"g * 2", 2, true}, {"g + 1", 3, false},      {"g == 1", 1, true},
        {"g(@, 2)", 0, true}, {"g(2)", 0, false}, {"g(h(1), @)", 0, false}, {"x + 1", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at level " + std::to_string(c.level));
        Parser& p = prepareAtFirstToken(c.text);
        EXPECT_EQ(p.check_composition(c.level), c.starts);
        // Nothing was consumed.
        EXPECT_EQ(p.lexem.kind, c.text[0] == 'g' ? LexFunction : LexName);
        EXPECT_TRUE(p.positions.empty());
    }
    Parser& p = prepareAtFirstToken("g + 1");
    // While emission is off no composition may begin, even for a text that otherwise qualifies.
    p.setEmitting(false);
    EXPECT_FALSE(p.check_composition(2));
}

TEST_F(ParserCoreTest, CompositionBodyBecomesAFunctionOfItsParameter) {
    Parser& p = emitter();
    UserFunctionValue* f = nullptr;
    UserFunctionValue* parent = nullptr;
    VunInstr* jump = nullptr;
    int first = 0;
    EXPECT_EQ(p.start_composition(f, parent, jump, first), 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(parent, nullptr);
    // Index 0 holds the jump over the body, so the body itself begins at index 1.
    EXPECT_EQ(first, at(1));
    ASSERT_EQ(p.compositions.size(), 1u);
    EXPECT_EQ(p.functions.back(), f);
    EXPECT_EQ(p.blocks.back().kind, CodeBlock::kBody);
    // The last entry of compositions is the parameter of the new function and appears as x in the
    // rows.
    p.addInstr(BcPushOperand, p.compositions.back(), true);
    p.addInstr(BcPushOperand, new IntValue(1));
    p.addInstr(BcOperation, OcAdd);
    p.end_composition(f, parent, jump, first);

    // The function has no name in the source, so it gets the address of its first instruction,
    // written as a decimal number.
    const std::string name = std::to_string(first);
    expectCode({op(OcJump, at(5)), push("x", 1), push("1"), op(OcAdd), op(OcEnd), push(name)});
    EXPECT_EQ(f->bodyStart, first);
    // The end is one past OcEnd: the body fills indexes 1 to 4, and index 5, where the jump leads,
    // pushes the finished function.
    EXPECT_EQ(f->bodyEnd, at(5));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(emitted()[i]->exitAddr, at(5)) << i;
        EXPECT_EQ(emitted()[i]->function, f) << i;
    }
    EXPECT_EQ(lookup(name.c_str()), f);
    // Everything that start_composition opened must be closed again, or the text that follows
    // would be compiled as part of the body.
    EXPECT_TRUE(p.compositions.empty());
    EXPECT_TRUE(p.functions.empty());
    EXPECT_TRUE(p.blocks.empty());
    EXPECT_TRUE(p.loopKinds.empty());
    EXPECT_EQ(p.levels.size(), 1u);
    EXPECT_EQ(p.localNames->count, 0);
}

TEST_F(ParserCoreTest, ErrorInstructionIsTheLastWithAKnownColumn) {
    Parser& p = emitter();
    p.addInstr(BcPushOperand, new IntValue(1));
    p.addInstr(BcPushOperand, new IntValue(2));
    // A column of -1 marks the instruction as having no known place in the source, so the search
    // must pass over it.
    emitted()[1]->column = -1;
    int index = -1;
    // The first argument is an exclusive bound: at(0) - 1 still admits index 0. With at(0) only
    // the second instruction is left, and it has no column, so the answer is null.
    EXPECT_EQ(p.getErrorInstr(at(0) - 1, index), emitted()[0]);
    EXPECT_EQ(index, at(0));
    EXPECT_EQ(p.getErrorInstr(at(0), index), nullptr);
}

TEST_F(ParserCoreTest, PrefixIsTheLongestRegisteredStart) {
    Parser& p = prepare("");
    EXPECT_EQ(p.isPrefix("dbname"), 0);
    shell->addUserPrefix("d", nullptr, "");
    shell->addUserPrefix("db", nullptr, "");
    shell->addUserPrefix("dbx", nullptr, "");
    // Both "d" and "db" begin "dbname", and the longer one wins with length 2; "dbx" does not fit.
    // For "dx" only "d" fits, which gives 1.
    EXPECT_EQ(p.isPrefix("dbname"), 2);
    EXPECT_EQ(p.isPrefix("dx"), 1);
    EXPECT_EQ(p.isPrefix("x"), 0);
}

TEST_F(ParserCoreTest, TestLastInstrTurnsAComparisonIntoItsFlagForm) {
    emitter();
    parser->addInstr(BcPushOperand, defineVariable("a"), true);
    parser->addInstr(BcPushOperand, defineVariable("b"), true);
    parser->addInstr(OcLse, 1);
    VunInstr* flagged = parser->testLastInstr();
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(flagged->opCode, OcCondLse);
    // The last instruction is now the flag form and no longer a plain comparison, so a second call
    // finds nothing to turn.
    EXPECT_EQ(parser->testLastInstr(), nullptr);
}

TEST_F(ParserCoreTest, NestedFunctionIsUsableOnlyInsideItsParent) {
    UserFunctionValue* parent = defineFunction("parent", {});
    UserFunctionValue* other = defineFunction("other", {});
    auto* child = new UserFunctionValue(0, VunString("child"));
    // The child is not entered in any folder, so this reference is what keeps it alive through the
    // test.
    ValueRef hold(child);
    child->setParent(parent);
    Parser& p = prepare("");
    // At top level no function is current, so the parent cannot be among the enclosing ones and
    // the call is refused with a message.
    EXPECT_EQ(p.checkFuncCall(child), 0);
    EXPECT_EQ(p.status, EvalReported);
    EXPECT_NE(messages.find("can not use"), std::string::npos);
    p.functions = {parent};
    EXPECT_EQ(p.checkFuncCall(child), 1);
    // Being inside some function is not enough; it has to be the parent.
    p.functions = {other};
    EXPECT_EQ(p.checkFuncCall(child), 0);
    p.functions.clear();
    // A function without a parent may be called from anywhere, top level included.
    EXPECT_EQ(p.checkFuncCall(other), 1);
}

}  // namespace
