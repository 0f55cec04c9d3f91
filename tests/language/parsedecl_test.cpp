// Local and global declarations: locals of the function being compiled
// (types, initial values, blocks, the end of the statement), globals in
// the object table, and every refusal with its status and whole message.
#include "language/parser.h"

#include <string>
#include <vector>

#include "tests/language/exprcases.h"
#include "tests/language/parsertest.h"
#include "values/nullvalues.h"
#include "values/userclassvalues.h"

namespace parsedecl_test {

namespace {

using exprcases::ExprFixture;
using exprcases::jump;
using parsertest::op;
using parsertest::push;
using parsertest::Row;

class DeclTest : public ExprFixture {
protected:
    // Gives null when the name is unknown or holds another kind of value, so callers assert the
    // result before they use it.
    UserFunctionValue* function(const char* name) {
        return dynamic_cast<UserFunctionValue*>(lookup(name));
    }

    // Joins the locals with single blanks in the order of their declaration. Parameters are not
    // among them: "function f(a)" with "local b c" gives "b c", and a function without locals
    // gives an empty string.
    static std::string localNames(const UserFunctionValue* f) {
        std::string names;
        for (const FunctionParam& p : f->locals)
            names += std::string(names.empty() ? "" : " ") + p.name.cs();
        return names;
    }

    // The class must be inserted in the object table as well, since the parser has to find its
    // name there to read it as a class word.
    UserClassValue* defineScriptClass(const char* name) {
        UserClassValue* cls = UserClassValue::create(VunString(name), nullptr, shell->classes);
        shell->objects->Insert(cls);
        return cls;
    }

    // The rows of a function "f" without parameters around `body`.
    std::vector<Row> inFunction(std::vector<Row> body) {
        // The jump over the function stands at 0, the body from 1, then the implicit null and
        // OcEnd. A body of three rows therefore ends at 3 + 3 = 6, the place of the OcNop120 added
        // last; the jump lands there.
        const int end = static_cast<int>(body.size()) + 3;
        std::vector<Row> rows = {jump(OcJump, end)};
        rows.insert(rows.end(), body.begin(), body.end());
        rows.push_back(push("null"));
        rows.push_back(op(OcEnd));
        rows = placed(rows);
        rows.push_back(op(OcNop120, at(0)));
        return rows;
    }
};

TEST_F(DeclTest, TypedLocalWithInitialValue) {
    ASSERT_TRUE(compile("function f()\n local int n = 3\nendfunction")) << messages;
    expectCode(inFunction({push("n"), push("3"), op(OcAssign)}));
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(localNames(f), "n");
    LocalVariableValue* n = f->locals[0].variable;
    EXPECT_EQ(n->declType, VTInteger);
    // A declared type takes both settings: declType names it, and the any-type flag has to be off.
    EXPECT_FALSE(n->hasFlag(kFlagAnyType));
    EXPECT_EQ(n->slot, 0);
    EXPECT_EQ(n->frameLevel, -1);
}

TEST_F(DeclTest, TypedDeclarationInAFunctionTypesEveryLocal) {
    // "int n = 3" in a body: the class word is read before the locals
    // take over, and it still types each name, as at top level.
    ASSERT_TRUE(compile("function f()\n int n = 3, m\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(localNames(f), "n m");
    EXPECT_EQ(f->locals[0].variable->declType, VTInteger);
    EXPECT_EQ(f->locals[1].variable->declType, VTInteger);
}

TEST_F(DeclTest, LocalsFollowTheParametersAndAreSeparatedByCommasOrBlanks) {
    ASSERT_TRUE(compile("function f(a)\n local b c, d\n local e,\n g\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(localNames(f), "b c d e g");
    // Slots count on from the parameters: "a" takes 0, so "b" gets 1 and "g", the fifth local,
    // gets 5. The comma after "e" carries the statement over the line end to "g".
    EXPECT_EQ(f->locals[0].variable->slot, 1);
    EXPECT_EQ(f->locals[4].variable->slot, 5);
}

TEST_F(DeclTest, ScriptClassWordGivesNoDeclaredType) {
    defineScriptClass("C");
    ASSERT_TRUE(compile("function f()\n local C obj\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(localNames(f), "obj");
    // For a local the class word is accepted but its type is not kept, whereas a global declared
    // with the same kind of word takes the class's typeCode.
    EXPECT_EQ(f->locals[0].variable->declType, VTUnknown);
}

TEST_F(DeclTest, InitialValueEndingTheLineEndsTheStatement) {
    // "b" on the next line starts an expression statement, not a local.
    ASSERT_TRUE(compile("function f()\n local a = 1\nb + 1\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(localNames(f), "a");
}

TEST_F(DeclTest, InitialValueWithAClassWordBindsThePushType) {
    ASSERT_TRUE(compile("function f()\n local a = int(2.5)\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(localNames(f), "a");
    // The binding comes from the class word in the initial value, as the declaration itself names
    // no type.
    EXPECT_EQ(f->locals[0].variable->typeBinding, VTInteger);
}

TEST_F(DeclTest, MacroBodiesTakeLocals) {
    ASSERT_TRUE(compile("macro m\n local a\nendmacro")) << messages;
    auto* m = dynamic_cast<UserFunctionValue*>(lookup("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(localNames(m), "a");
}

TEST_F(DeclTest, SameNameInAnInnerBlockIsAccepted) {
    prepare("local a");
    parser->functions.push_back(new UserFunctionValue(0, VunString("f")));
    UserFunctionValue* f = parser->functions.back();
    // The test takes its own reference, because the function is handed to the parser twice and
    // read after both runs; release() at the end gives it back.
    f->addRef();
    ASSERT_NE(parser->getLexem(), nullptr);
    ASSERT_NE(parser->getLexem(), nullptr);  // past "local"
    // The level is set by hand in place of a real nested block. It decides whether a name is busy:
    // "a" at level 1 and again at 2 is accepted, while two in one block are refused below.
    parser->blockLevel = 1;
    ASSERT_TRUE(parser->localI()) << messages;
    // The same name one block further in hides the outer one there.
    prepare("local a");
    // The same function is entered again after the second prepare(), so that both declarations
    // land in one list of locals.
    parser->functions.push_back(f);
    ASSERT_NE(parser->getLexem(), nullptr);
    ASSERT_NE(parser->getLexem(), nullptr);
    parser->blockLevel = 2;
    ASSERT_TRUE(parser->localI()) << messages;
    ASSERT_EQ(f->locals.size(), 2u);
    EXPECT_EQ(f->getVar("a", 2), f->locals[1].variable);
    EXPECT_EQ(f->getVar("a", 1), f->locals[0].variable);
    // The parser's list is emptied before the reference is given up, so it does not keep a pointer
    // to a function that may be gone.
    parser->functions.clear();
    f->release();
}

TEST_F(DeclTest, GlobalDeclaresEachNameWithItsValueOrNull) {
    ASSERT_TRUE(compile("global a, b = 2")) << messages;
    // A name without a value still gets an assignment, of null, so running the declaration gives
    // each name a defined value.
    expectCode({push("a"), push("null"), op(OcAssign), push("b"), push("2"), op(OcAssign)});
    EXPECT_EQ(lookup("a")->type(), VTGlobalVariable);
    EXPECT_EQ(lookup("b")->type(), VTGlobalVariable);
}

TEST_F(DeclTest, GlobalWithAScriptClassDeclaresItsType) {
    UserClassValue* cls = defineScriptClass("C");
    ASSERT_TRUE(compile("global C obj")) << messages;
    auto* obj = dynamic_cast<VariableValue*>(lookup("obj"));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->declType, cls->typeCode);
    const std::vector<VunInstr*> code = emitted();
    ASSERT_EQ(code.size(), 3u) << listing();
    // The code is the push of the variable, the push of the null and the assignment, so the null
    // is at 1. It carries the class's type, which keeps the initial value in line with the
    // declared one.
    auto* null = dynamic_cast<NULLValue*>(code[1]->operand);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->carriedType(), cls->typeCode);
}

TEST_F(DeclTest, GlobalOfAnUntypedGlobalDeclaresItAgain) {
    GlobalVariableValue* x = defineVariable("x");
    ASSERT_TRUE(compile("global x")) << messages;
    // The same object must come back: a replacement would cut off code that already refers to the
    // old one.
    EXPECT_EQ(lookup("x"), x);
}

TEST_F(DeclTest, RefusalsGiveTheirMessages) {
    defineVariable("held", new IntValue(1));
    ASSERT_TRUE(compile("later(1)")) << messages;  // "later" now holds a function
    expectErrors({
        {"local a", 1, " Error> 'local ..' declaration outside macro or function body (stdin:1)\n"},
        {"function f()\n local function g\nendfunction", 1,
         " Error> illegal 'local ..' statement: bad name 'function' for a variable (stdin:2)\n"},
        {"function f()\n local 1\nendfunction", 1,
         " Error> illegal 'local ..' statement: bad name '1' for a variable (stdin:2)\n"},
        {"function f()\n local int 1\nendfunction", 1,
         " Error> illegal 'local ..' statement: bad name 'int' for a variable (stdin:2)\n"},
        {"function f()\n local a\n local a\nendfunction", 1,
         " Error> illegal 'local ..' statement: name 'a' is busy (stdin:3)\n"},
        {"function f(a)\n local a\nendfunction", 1,
         " Error> illegal 'local ..' statement: name 'a' is busy (stdin:2)\n"},
        {"function f()\n local a =\nendfunction", 1,
         " Error> wrong initialization of local variable: ex. local a=1 (stdin:3)\n"},
        {"global 1", 1, " Error> variable name expected in 'global' declaration (stdin:1)\n"},
        {"global int a", 1, " Error> variable name expected in 'global' declaration (stdin:1)\n"},
        {"global held", 1, " Error> variable name 'held' is busy (stdin:1)\n"},
        {"global later", 1, " Error> variable name 'later' is busy (stdin:1)\n"},
        {"global a, held", 1, " Error> variable name 'held' is busy (stdin:1)\n"},
    });
}

}  // namespace

}  // namespace parsedecl_test
