// The operand level: index lists and ranges, "$" inside and outside
// brackets, calls of names never assigned, the special names, the
// attribute form, inline conversions, members and method calls, and the
// messages of malformed operands.
#include <gtest/gtest.h>

#include <vector>

#include "tests/language/exprcases.h"
#include "values/userclassvalues.h"

namespace {

using exprcases::Case;
using exprcases::ErrorRow;
using parsertest::op;
using parsertest::push;

// Compiles single operands and compares the emitted rows, because the order of the pushes and the
// argument of each operation tell one reading of an operand from another. In a row, push(name, 1)
// is a push of the value and push(name, 0) one of the variable itself. Tables of valid texts go
// through expectCases and tables of malformed ones through expectErrors. Tests that need a current
// function or class call prepare, set the parser's field, run, and clear the field again.
class ParseOperandTest : public exprcases::ExprFixture {};

TEST_F(ParseOperandTest, IndexLists) {
    // Two slots follow the container. The first is OcNop, or OcTempCopy when "$" occurs among the
    // indexes, and then OcTempDrop follows the last index. The second is OcNop for a single index,
    // or the marker "term" for several, which end in OcMultiIndex. The argument of OcSize is the
    // position of the index, counted from zero: 0 in a[$] and 1 in a[1, $].
    const std::vector<Case> cases = {
        // An empty position stands for all: the range 1 to 2147483647.
        {"a[]", {push("a", 1), op(OcNop), op(OcNop), push("1:2147483647"), op(OcIndex, 1)}},
        {"a[,2]",
         {push("a", 1), op(OcNop), push("term"), push("1:2147483647"), push("2"),
          op(OcMultiIndex, 0)}},
        {"a[1,]",
         {push("a", 1), op(OcNop), push("term"), push("1"), push("1:2147483647"),
          op(OcMultiIndex, 0)}},
        // Blanks separate indexes like commas.
        {"a[1 2]",
         {push("a", 1), op(OcNop), push("term"), push("1"), push("2"), op(OcMultiIndex, 0)}},
        {"a[i]", {push("a", 1), op(OcNop), op(OcNop), push("i", 1), op(OcIndex, 1)}},
        // Ranges with an open end or an omitted start.
        {"a[2:]",
         {push("a", 1), op(OcNop), op(OcNop), push("2"), push("2147483647"), op(OcRange),
          op(OcIndex, 1)}},
        {"a[:3]",
         {push("a", 1), op(OcNop), op(OcNop), push("1"), push("3"), op(OcRange), op(OcIndex, 1)}},
        // "$" is the size of the container being indexed.
        {"a[$]",
         {push("a", 1), op(OcTempCopy), op(OcNop), op(OcSize, 0), op(OcTempDrop), op(OcIndex, 1)}},
        {"a[1, $]",
         {push("a", 1), op(OcTempCopy), push("term"), push("1"), op(OcSize, 1), op(OcTempDrop),
          op(OcMultiIndex, 0)}},
        // Inside brackets a prefix minus selects the complement.
        {"a[-b]",
         {push("a", 1), op(OcNop), op(OcNop), push("b", 1), op(OcIndexNeg, 1), op(OcIndex, 1)}},
        {"a[1][2]",
         {push("a", 1), op(OcNop), op(OcNop), push("1"), op(OcIndex, 1), op(OcNop), op(OcNop),
          push("2"), op(OcIndex, 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseOperandTest, MembersAttributesAndSubstitutions) {
    defineVariable("n", new IntValue(3));
    // A member name after "." or "->" becomes a text constant used as an index, and "->"
    // dereferences the object first. After "::" the name is text as well, but "$b" takes it from
    // the value of b, so OcToText must come before OcAttribute. In "(1, 2)" the first value is
    // dropped and the last one is the result.
    const std::vector<Case> cases = {
        {"n.b", {push("n", 1), push("\"b\""), op(OcIndex, 1)}},
        {"a->b", {push("a", 1), op(OcDerefValue), push("\"b\""), op(OcIndex, 1)}},
        {"a::x", {push("a", 1), push("\"x\""), op(OcAttribute)}},
        {"a::$b", {push("a", 1), push("b", 1), op(OcToText), op(OcAttribute)}},
        {"$x", {push("x"), op(OcSubstValue)}},
        {"@", {op(OcPipeOut)}},
        {"this", {op(OcThis)}},
        {"thisclass", {op(OcThisClass)}},
        {"null", {push("null")}},
        {"(1, 2)", {push("1"), op(OcDrop), push("2")}},
    };
    expectCases(cases);
}

TEST_F(ParseOperandTest, SpecialNames) {
    // Lines count from one, so two line breaks before __LINE__ give 3. Outside a function or class
    // the last two names still give a text, not an error.
    const std::vector<Case> cases = {
        {"__LINE__", {push("1")}},
        {"\n\n__LINE__", {push("3")}},
        {"__FILE__", {push("\"stdin\"")}},
        {"__FUNCTION__", {push("\"no function\"")}},
        {"__CLASS__", {push("\"no class\"")}},
    };
    expectCases(cases);
}

TEST_F(ParseOperandTest, ThePluralOfAClassNameDenotesTheClass) {
    const std::vector<Case> cases = {
        {"ints", {push("int")}},
        {"strings", {push("string")}},
        // Not a plural of any class: a variable.
        {"items", {push("items", 1)}},
    };
    expectCases(cases);
}

TEST_F(ParseOperandTest, AttributeFormSetsAttributesAndYieldsTheObject) {
    // OcTempPush brings the object back before each setting, since each assignment uses it. The
    // last OcTempPush leaves it as the value of the whole form, and only then is the temporary
    // dropped. "attlist" is set with OcIndexAssign, other names with OcAttributeAssign.
    const std::vector<Case> cases = {
        {"<t, color=1, attlist=c>",
         {push("t"), op(OcTempPrivate), op(OcTempPush), push("\"color\""), push("1"),
          op(OcAttributeAssign), op(OcTempPush), push("\"attlist\""), push("c", 1),
          op(OcIndexAssign), op(OcTempPush), op(OcTempDrop)}},
    };
    expectCases(cases);
    // ">>" is read as two ">" only inside the form.
    EXPECT_TRUE(parser->scaner->pipeRecognition());
}

TEST_F(ParseOperandTest, OneArgumentConversionsCompileInline) {
    const std::vector<Case> cases = {
        {"int(x)", {push("x", 1), op(OcToInt)}},
        {"real(x)", {push("x", 1), op(OcToReal)}},
        {"string(x)", {push("x", 1), op(OcToString)}},
    };
    expectCases(cases);
    // With two arguments the class is called.
    ASSERT_TRUE(compile("int(x, 2)")) << messages;
    // Only the first and last instructions are compared here; the code of the arguments between
    // them is left open.
    expectEnds({push("int")}, {op(OcCall, 1)});
}

TEST_F(ParseOperandTest, CallOfANameNeverAssignedMakesAnEmptyFunction) {
    ASSERT_TRUE(compile("f(1)")) << messages;
    expectCode({push("f"), push("term"), push("1"), op(OcCall, 1)});
    Value* f = lookup("f");
    ASSERT_NE(f, nullptr);
    // The name is filed as a variable that holds the function, not as a function itself. kNoBody
    // marks that there is no code to enter yet.
    ASSERT_EQ(f->type(), VTGlobalVariable);
    Value* held = f->getValue(nullptr);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->type(), VTFunction);
    EXPECT_EQ(static_cast<UserFunctionValue*>(held)->bodyStart, UserFunctionValue::kNoBody);
}

TEST_F(ParseOperandTest, StrictCompilationRefusesUnknownNames) {
    // f exists as a variable, yet calling it is refused as an unknown function, while zz is not
    // known at all and gets the other message.
    defineVariable("f");
    shell->options |= VUNShell::kOptionStrict;
    const std::vector<ErrorRow> rows = {
        {"f(1)", 1, " Error> unknown function 'f' (stdin:1)\n"},
        {"zz + 1", 1,
         " Error> unknown or undeclared identifier 'zz' used in expression (stdin:1)\n"},
    };
    expectErrors(rows);
}

TEST_F(ParseOperandTest, MethodOfTheObjectsClassBindsStatically) {
    auto* ints = static_cast<ClassValue*>(lookup("int"));
    auto* bound = new BuildFunctionValue(VunString("m"), nullptr);
    ints->addMethod(bound, "m", 0, false, false);
    bound->classMethod = 1;
    // Holding an integer, obj leads the compiler to the class int, where m has just been added.
    defineVariable("obj", new IntValue(1));

    ASSERT_TRUE(compile("obj.m(1)")) << messages;
    // The method itself is pushed. In the next test, where int has no m, its name as text and
    // OcMethod take this place.
    expectEnds({push("obj", 1), op(OcTempCopy), op(OcDrop), push("m")},
               {op(OcLeavePlain), op(OcEndGuard)});
}

TEST_F(ParseOperandTest, MethodUnknownAtCompileTimeIsFoundByName) {
    defineVariable("obj", new IntValue(1));
    ASSERT_TRUE(compile("obj.m(1)")) << messages;
    // The variable itself is the object (kind 0): a method that changes its
    // object unshares the variable's value first.
    expectEnds({push("obj", 0), op(OcTempCopy), push("\"m\""), op(OcMethod)},
               {op(OcLeaveContext), op(OcEndGuard)});
    // The call's clean-up runs also when the call fails.
    const std::vector<VunInstr*> code = emitted();
    // The code ends with the call, OcLeaveContext and OcEndGuard, so the call is third from the
    // end. Its errorAddr names the instruction right after it: with ten instructions the call is
    // at index 7 and a failure continues at index 8, the clean-up.
    const VunInstr* call = code[code.size() - 3];
    EXPECT_EQ(call->opCode, OcCall);
    EXPECT_EQ(call->errorAddr, at(static_cast<int>(code.size()) - 2));
    EXPECT_NE(call->flags & VunInstr::kCleanupCall, 0);
}

TEST_F(ParseOperandTest, InsideAFunctionATargetNameBecomesALocal) {
    UserFunctionValue* f = defineFunction("body", {});
    prepare("x = 1; y");
    // Puts the parser inside f without compiling a function statement. It is popped after the run,
    // so that the parser does not go on treating f as current.
    parser->functions.push_back(f);
    ASSERT_TRUE(run()) << messages;
    parser->functions.pop_back();
    // Only x was assigned; y was merely read, so it does not become a local.
    ASSERT_EQ(f->locals.size(), 1u);
    EXPECT_EQ(f->locals[0].name, "x");
    const std::vector<VunInstr*> code = emitted();
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code[0]->operand->type(), VTLocalVariable);
    // A name in a value position is looked up in the folders, made global.
    Value* y = lookup("y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->type(), VTGlobalVariable);
    EXPECT_EQ(lookup("x"), nullptr);
}

TEST_F(ParseOperandTest, AFieldOfTheClassBeingCompiledHidesAFunctionOfTheSameName) {
    defineFunction("f", {});
    // This reference keeps the class alive while the parser and the raw pointer below use it.
    ValueRef cls(UserClassValue::create(VunString("C"), nullptr, shell->classes));
    ASSERT_TRUE(cls);
    auto* userClass = static_cast<UserClassValue*>(cls.get());
    userClass->addField(new IntValue(0), "f", 0, false);
    prepare("f");
    parser->currentClass = userClass;
    ASSERT_TRUE(run()) << messages;
    // Cleared before the reference above ends, so the parser does not keep a pointer to the class.
    parser->currentClass = nullptr;
    // The field is reached by its position, 1, in the current object; the function f is not pushed
    // at all.
    expectCode({op(OcThis), push("1"), op(OcIndex)});
}

TEST_F(ParseOperandTest, MalformedOperandsReportStatusAndMessage) {
    // Status and message are separate results: "()" sets status 4 and writes nothing, while the
    // rows with a text leave status 1.
    const std::vector<ErrorRow> rows = {
        {"$", 1, " Error> can not use '$' outside index expression (stdin:1)\n"},
        {"()", 4, ""},
        {"(1", 1, " Error> ')' expected (stdin:1)\n"},
        {"a[1", 1, " Error> ']' expected (stdin:1)\n"},
        {"a[1;]", 1, " Error> invalid index expression in '[ .. ]' (stdin:1)\n"},
        {"a.", 1, " Error> '.member' field expected (stdin:1)\n"},
        {"a::", 1, " Error> 'attlist' member expected (stdin:1)\n"},
        {"superclass", 1, " Error> can not user 'super' keyword outside class method (stdin:1)\n"},
        {"<t, =1>", 1,
         " Error> wrong attribute name in <object, name=value> expression (stdin:1)\n"},
        {"<t, color 1>", 1, " Error> '=' expected (stdin:1)\n"},
        {"<t, color=1", 1, " Error> '>' expected (stdin:1)\n"},
    };
    expectErrors(rows);
}

}  // namespace
