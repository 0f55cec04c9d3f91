// Function and macro declarations: the code layout behind the jump, the
// callable filed at compile time, names (reuse, built-ins, class-qualified,
// nested), parameters and defaults, prototypes, macros, exit targets, and
// every refusal with its status and whole message.
#include "language/parser.h"

#include <string>
#include <vector>

#include "tests/language/exprcases.h"
#include "tests/language/parsertest.h"
#include "values/userclassvalues.h"

namespace parsefunc_test {

namespace {

using exprcases::ErrorRow;
using exprcases::ExprFixture;
using exprcases::jump;
using parsertest::op;
using parsertest::push;
using parsertest::Row;

class FunctionTest : public ExprFixture {
protected:
    // Gives null both for an unknown name and for an object of another kind, so callers check the
    // result before using it. A function held by a global variable has to be reached through
    // getValue instead.
    UserFunctionValue* function(const char* name) {
        return dynamic_cast<UserFunctionValue*>(lookup(name));
    }

    // The parameter names of `f`, blank-separated.
    static std::string paramNames(const UserFunctionValue* f) {
        std::string names;
        // The blank is added before every name but the first, so a function without parameters
        // gives an empty string.
        for (const FunctionParam& p : f->params)
            names += std::string(names.empty() ? "" : " ") + p.name.cs();
        return names;
    }

    // Files the class among the shell's objects so that compiled text can name it. A parent has to
    // be created first, as it is passed by pointer.
    UserClassValue* defineScriptClass(const char* name, UserClassValue* parent = nullptr) {
        UserClassValue* cls = UserClassValue::create(VunString(name), parent, shell->classes);
        shell->objects->Insert(cls);
        return cls;
    }
};

TEST_F(FunctionTest, DefinitionLaysOutParametersBodyAndImplicitReturn) {
    const char* text = "function f(a, b = 2)\n return a\nendfunction";
    ASSERT_TRUE(compile(text)) << messages;
    // Instruction 0 jumps over the function to 11, so running the text does not run the body. Each
    // parameter takes three instructions: its push, its default (null if none is written) and the
    // conditional assignment. `return a` is 7 and 8, the implicit return 9 and 10, and the closing
    // instruction at 11 carries the address of the jump.
    expectCode(placed({jump(OcJump, 11), push("a"), push("null"), op(OcAssignIfUnknown), push("b"),
                       push("2"), op(OcAssignIfUnknown), push("a", 1), op(OcReturnValue),
                       push("null"), op(OcEnd), op(OcNop120, at(0))}));
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    // The body range begins at the parameter code, not at the first statement, so that defaults
    // are filled in as part of the call. Its end is the address the jump goes to.
    EXPECT_EQ(f->bodyStart, at(1));
    EXPECT_EQ(f->bodyEnd, at(11));
    EXPECT_EQ(paramNames(f), "a b");
    EXPECT_EQ(f->params[0].flags, 0);
    EXPECT_EQ(f->params[1].flags, kParamOptional);
    // Slots are counted from 0 in declaration order, so `b` gets 1.
    EXPECT_EQ(f->params[1].variable->slot, 1);
    // The declaration text runs from just after the word to the end.
    ASSERT_NE(f->sourceStart, nullptr);
    EXPECT_EQ(std::string(f->sourceStart, f->sourceEnd), " f(a, b = 2)\n return a\nendfunction");
    EXPECT_EQ(messages, "");
}

TEST_F(FunctionTest, ExitTargetsPointAtTheImplicitReturnsNullPush) {
    ASSERT_TRUE(compile("function f(a)\n x = a\nendfunction")) << messages;
    const std::vector<VunInstr*> code = emitted();
    // The code ends with the null push, OcEnd and OcNop120, which puts the push third from the
    // end.
    const int nullPush = at(static_cast<int>(code.size()) - 3);
    EXPECT_EQ(code[code.size() - 3]->kind, BcPushOperand);
    // From the first parameter instruction up to and including the 56.
    for (size_t i = 1; i + 1 < code.size(); ++i) {
        // The bounds leave out the first and last instruction. These two stand outside the body
        // and are checked below to have no exit target.
        SCOPED_TRACE(i);
        EXPECT_EQ(code[i]->exitAddr, nullPush);
    }
    EXPECT_EQ(code.front()->exitAddr, kNoAddr);
    EXPECT_EQ(code.back()->exitAddr, kNoAddr);
}

TEST_F(FunctionTest, ReturnWithoutValueIsUntypedAndEnds) {
    exprcases::Case cases[] = {
        {"function f()\nreturn\nendfunction",
         {jump(OcJump, 5), push("<none>"), op(OcEnd), push("null"), op(OcEnd), op(OcNop120, 0)}},
        {"function f(x)\nreturn x\nendfunction",
         {jump(OcJump, 8), push("x"), push("null"), op(OcAssignIfUnknown), push("x", 1),
          op(OcReturnValue), push("null"), op(OcEnd), op(OcNop120, 0)}},
    };
    for (const exprcases::Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        ASSERT_TRUE(compile(c.text)) << messages;
        std::vector<Row> rows = placed(c.rows);
        // The 0 in the tables only holds the place: the address of the leading jump is known once
        // the text has been compiled, so it is filled in here.
        rows.back().arg = at(0);
        expectCode(rows);
    }
}

TEST_F(FunctionTest, BodilessDeclarationIsFiledAndLaterReused) {
    ASSERT_TRUE(compile("function g;")) << messages;
    // Without a parameter list there are no defaults to compute, so not even a jump is emitted.
    expectCode({});
    UserFunctionValue* declared = function("g");
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->bodyStart, UserFunctionValue::kNoBody);
    // Calling it reports that it has no body.
    messages.clear();
    // The call fails with null and a message instead of running from the kNoBody address.
    EXPECT_EQ(declared->run(0, nullptr, shell->interpreter), nullptr);
    EXPECT_NE(messages.find("function 'g' has no body"), std::string::npos) << messages;

    ASSERT_TRUE(compile("function g(a)\nendfunction")) << messages;
    // The definition must fill in the object already filed, since code compiled in between may
    // refer to it.
    EXPECT_EQ(function("g"), declared);
    EXPECT_EQ(declared->bodyStart, at(1));
    EXPECT_EQ(paramNames(declared), "a");
}

TEST_F(FunctionTest, PrototypeKeepsParameterCodeBehindTheJumpWithoutBody) {
    ASSERT_TRUE(compile("function p(a, int b);")) << messages;
    // Two parameters take instructions 1 to 6, so the jump goes to 7, just past them. The implicit
    // return and the closing OcNop120 of a full definition are absent.
    expectCode(placed({jump(OcJump, 7), push("a"), push("null"), op(OcAssignIfUnknown), push("b"),
                       push("null"), op(OcAssignIfUnknown)}));
    UserFunctionValue* p = function("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bodyStart, UserFunctionValue::kNoBody);
    EXPECT_EQ(paramNames(p), "a b");
    EXPECT_EQ(p->params[1].type, VTInteger);

    // In strict mode the definition must match the prototype.
    prepare("function p(a, int b)\nendfunction");
    parser->strict = true;
    EXPECT_TRUE(run()) << messages;
    EXPECT_EQ(function("p"), p);
}

TEST_F(FunctionTest, ACallBeforeTheDefinitionIsCompletedByIt) {
    // The call alone files a function without a body, held by a global variable named h.
    ASSERT_TRUE(compile("h(1)")) << messages;
    Value* pending = lookup("h")->getValue(nullptr);
    ASSERT_NE(dynamic_cast<UserFunctionValue*>(pending), nullptr);
    ASSERT_TRUE(compile("function h(x)\nendfunction")) << messages;
    // If the definition made a new object, the call compiled earlier would still lead to the one
    // without a body.
    EXPECT_EQ(lookup("h")->getValue(nullptr), pending);
    EXPECT_EQ(static_cast<UserFunctionValue*>(pending)->bodyStart, at(1));
}

TEST_F(FunctionTest, RedefinitionReusesTheObjectAndMayNameAParameterLikeAnOldLocal) {
    ASSERT_TRUE(compile("function f()\n x = 1\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    // The assignment to x made one local; the next definition uses the same name for its
    // parameter.
    ASSERT_EQ(f->locals.size(), 1u);
    ASSERT_TRUE(compile("function f(x)\n return x\nendfunction")) << messages;
    EXPECT_EQ(function("f"), f);
    EXPECT_EQ(paramNames(f), "x");
    // The locals of the first definition have to be gone, or x would stand for both an old local
    // and the new parameter.
    EXPECT_TRUE(f->locals.empty());
}

// A variable a function makes by assigning it belongs to the whole
// function, wherever the assignment stands: a read after the block finds
// it and makes no global (it used to make one). A `local` declaration and
// a loop variable keep the block they stand in.
TEST_F(FunctionTest, AssignedVariablesBelongToTheWholeFunction) {
    // The first three rows assign inside a loop or a condition and read after it. The last two
    // read a `local` and a loop variable outside their block, where the name no longer reaches
    // them and a global is made instead.
    const struct {
        const char* text;
        const char* name;
        bool global;  // whether the read after the block makes a global
    } rows[] = {
        {"function f(a)\n for v in a\n last = v\n endfor\n return last\nendfunction", "last",
         false},
        {"function f(s)\n if s then\n ok = 5\n endif\n return ok + 1\nendfunction", "ok", false},
        {"function f(n)\n while n > 0\n n = n - 1\n if n then\n w = n\n endif\n endwhile\n"
         " return w\nendfunction",
         "w", false},
        {"function f()\n if yes then\n local inner = 1\n endif\n return inner\nendfunction",
         "inner", true},
        {"function f(a)\n if yes then\n for v in a\n endfor\n endif\n return v\nendfunction", "v",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_TRUE(compile(row.text)) << messages;
        // The checked names differ from row to row, because a global made by one row would still
        // be found while checking another.
        EXPECT_EQ(lookup(row.name) != nullptr, row.global);
        UserFunctionValue* f = function("f");
        ASSERT_NE(f, nullptr);
        // In these rows the read goes to the global, so there is no shared local to count.
        if (row.global) continue;
        // The read pushes the variable the assignment made.
        const LocalVariableValue* local = f->getVar(row.name, 1000);
        ASSERT_NE(local, nullptr);
        int pushes = 0;
        for (VunInstr* instr : emitted())
            pushes += isPushInstr(instr) && instr->operand == local ? 1 : 0;
        // One push comes from the assignment and one from the read. If the read had been given a
        // variable of its own, only one push would match.
        EXPECT_GE(pushes, 2) << listing();
    }
}

TEST_F(FunctionTest, NestedFunctionIsFoundOnlyInsideItsParent) {
    ASSERT_TRUE(compile("function f()\n function g()\n endfunction\n y = g()\nendfunction"))
        << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    UserFunctionValue* g = f->getChild("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->parent, f);
    // The nested name must not be filed among the top-level objects, where any other code could
    // call it.
    EXPECT_EQ(lookup("g"), nullptr);
    bool called = false;
    // Looks for a push of the nested object itself: a call bound to some other function named g
    // would not match.
    for (VunInstr* instr : emitted())
        called = called || (isPushInstr(instr) && instr->operand == g);
    EXPECT_TRUE(called) << listing();
    // The full name puts the parent before the child, joined by "&".
    EXPECT_EQ(g->full_name(), VunString("f&g"));

    // At the top level the name is some other object.
    ASSERT_TRUE(compile("g(1)")) << messages;
    EXPECT_NE(lookup("g"), nullptr);
    EXPECT_NE(lookup("g"), g);
}

TEST_F(FunctionTest, ParametersMayBeSeparatedByBlanks) {
    ASSERT_TRUE(compile("function f(a b int c)\nendfunction")) << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    // `int` is taken as the type of c and not as a fourth parameter.
    EXPECT_EQ(paramNames(f), "a b c");
    EXPECT_EQ(f->params[2].type, VTInteger);
}

TEST_F(FunctionTest, ReferenceAndTypedParameters) {
    ASSERT_TRUE(compile("function f(int *a, string s = \"x\", int n = Unix(1))\nendfunction"))
        << messages;
    UserFunctionValue* f = function("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(paramNames(f), "a s n");
    // The "*" gives the reference flag alone; with no default the parameter is not optional.
    EXPECT_EQ(f->params[0].flags, kParamReference);
    EXPECT_EQ(f->params[0].type, VTInteger);
    EXPECT_EQ(f->params[1].flags, kParamOptional);
    // The default of n is a call, which is accepted for an int parameter; a string constant there
    // is refused as a type mismatch.
    EXPECT_EQ(f->params[2].flags, kParamOptional);
}

TEST_F(FunctionTest, MacroTakesTheRestOfTheLineAsParameters) {
    ASSERT_TRUE(compile("macro m a b(2)\nendmacro")) << messages;
    // A default is written in parentheses here, so `b(2)` is the parameter b with default 2. The
    // jump goes to 9, one past the last instruction, because a macro has no closing OcNop120 as a
    // function does.
    expectCode(placed({jump(OcJump, 9), push("a"), push("null"), op(OcAssignIfUnknown), push("b"),
                       push("2"), op(OcAssignIfUnknown), push("null"), op(OcEnd)}));
    auto* m = dynamic_cast<UserMacroValue*>(lookup("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(paramNames(m), "a b");
    EXPECT_EQ(m->params[1].flags, kParamOptional);
    EXPECT_EQ(m->bodyStart, at(1));
    EXPECT_EQ(m->bodyEnd, at(9));
    EXPECT_FALSE(m->pushResult());
    EXPECT_EQ(std::string(m->sourceStart, m->sourceEnd), " m a b(2)\nendmacro");

    // A statement naming the macro calls it with the rest of the line.
    ASSERT_TRUE(compile("m 1 2")) << messages;
    // The arguments are pushed last first, after "term": 2 and then 1.
    expectCode({push("m"), push("term"), push("2"), push("1"), op(OcCall, 1)});

    // A second definition reuses the macro; a body-less one files a new one.
    ASSERT_TRUE(compile("macro m x\nendmacro\nmacro n;")) << messages;
    // Both the object and its parameter list are checked, since reuse must replace the old `a b`
    // and not add to it.
    EXPECT_EQ(lookup("m"), m);
    EXPECT_EQ(paramNames(m), "x");
    auto* n = dynamic_cast<UserMacroValue*>(lookup("n"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->bodyStart, UserFunctionValue::kNoBody);
}

TEST_F(FunctionTest, MethodDefinedOutsideItsClass) {
    UserClassValue* cls = defineScriptClass("C");
    // Compiles an ordinary method and one whose name starts with "~", so the name after the dot
    // may be more than a plain word.
    ASSERT_TRUE(compile("function C.m(a)\nendfunction\nfunction C.~C()\nendfunction")) << messages;
    auto* m = dynamic_cast<UserFunctionValue*>(cls->getMethod("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(paramNames(m), "a");
    EXPECT_NE(cls->getMethod("~C"), nullptr);
    // A method belongs to its class only; the same name at the top level stays free.
    EXPECT_EQ(lookup("m"), nullptr);
    // Inside a class a built-in's name names a method.
    ASSERT_TRUE(compile("function C.Unix()\nendfunction")) << messages;
    EXPECT_NE(dynamic_cast<UserFunctionValue*>(cls->getMethod("Unix")), nullptr);
    // A second definition reuses the method.
    ASSERT_TRUE(compile("function C.m(b)\nendfunction")) << messages;
    // As with plain functions, the object is kept and only its contents change.
    EXPECT_EQ(cls->getMethod("m"), m);
    EXPECT_EQ(paramNames(m), "b");
}

TEST_F(FunctionTest, ConstructorCallsItsParentFirst) {
    UserClassValue* parent = defineScriptClass("P");
    // The parent link is what allows the constructor to name P after the colon; an unrelated class
    // is refused.
    defineScriptClass("C", parent);
    ASSERT_TRUE(compile("function C.C(a) : P(a)\nendfunction")) << messages;
    const std::vector<VunInstr*> code = emitted();
    // J, the parameter a (3), then the parent and its call.
    ASSERT_GT(code.size(), 6u) << listing();
    EXPECT_EQ(parsertest::describe(code[4]->operand), "P");
    bool baseCall = false;
    // The place of the base call depends on the code for its arguments, so the whole list is
    // searched for it.
    for (const VunInstr* instr : code)
        baseCall = baseCall || (instr->kind == BcOperation && instr->opCode == OcCallBase);
    EXPECT_TRUE(baseCall) << listing();
}

TEST_F(FunctionTest, FailedDefinitionLeavesNoTopLevelFunction) {
    // The error comes inside the body, after the name and the parameters have been read, so the
    // unfinished function has to be withdrawn.
    EXPECT_FALSE(compile("function f(a)\n x = (\nendfunction"));
    EXPECT_EQ(lookup("f"), nullptr);
    // A function left on this stack would make later top-level text compile as if it stood inside
    // that function; `return`, for one, would then be accepted.
    EXPECT_TRUE(parser->functions.empty());
    // Earlier definitions stay after a later failure.
    EXPECT_FALSE(compile("function k()\nendfunction\nfunction f(a, a)\nendfunction"));
    EXPECT_NE(function("k"), nullptr);
    EXPECT_EQ(lookup("f"), nullptr);
}

TEST_F(FunctionTest, FailedNestedFunctionLeavesItsParentsChildren) {
    EXPECT_FALSE(compile("function f()\n function g(1)\n endfunction\nendfunction"));
    UserFunctionValue* f = function("f");
    // Whether the outer function survives is left open. If it does, the nested one that failed
    // must not be among its children.
    if (f != nullptr) {
        EXPECT_EQ(f->getChild("g"), nullptr);
    }
}

TEST_F(FunctionTest, OpenDefinitionsAtTheEndOfTheText) {
    // At the prompt, with `incomplete` set, both kinds report an open definition silently so that
    // more text can follow. Otherwise an open function is a syntax error, while an open macro
    // still returns its own status without a message.
    struct Case {
        const char* text;
        bool incomplete;
        int status;
        const char* message;
    } cases[] = {
        {"function f()\n x = 1", true, EvalOpenFunction, ""},
        {"function f()\n x = 1", false, EvalReported, " Error> syntax error (stdin:2)\n"},
        {"macro m a\n x = 1", true, EvalOpenMacro, ""},
        {"macro m a\n x = 1", false, EvalOpenMacro, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        EXPECT_FALSE(compile(c.text, c.incomplete));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(messages, c.message);
    }
}

TEST_F(FunctionTest, RefusalsGiveTheirMessages) {
    // D is unrelated to C while P is its parent. That way `C.C() : D(1)` fails on the class, and
    // `C.C() : P 1` gets past that check and fails on the missing parenthesis.
    defineScriptClass("D");
    UserClassValue* parent = defineScriptClass("P");
    defineScriptClass("C", parent);
    // Supplies an existing variable, bound to int, for the rows that expect a busy name.
    defineVariable("busyVar", new IntValue(1))->typeBinding = VTInteger;
    expectErrors({
        {"function f a", 1, " Error> '(' expected; ex. function f(a,b) (stdin:1)\n"},
        {"function f[", 1, " Error> '(' expected; ex. function f(a,b) (stdin:1)\n"},
        {"function Unix()\nendfunction", 1,
         " Error> illegal or missing name in 'function name( ... )' statement (stdin:1)\n"},
        {"function", 1,
         " Error> illegal or missing name in 'function name( ... )' statement (stdin:1)\n"},
        {"function int()\nendfunction", 1,
         " Error> illegal or missing name in 'function name( ... )' statement (stdin:1)\n"},
        {"function + ()\nendfunction", 1,
         " Error> illegal or missing name in 'function name( ... )' statement (stdin:1)\n"},
        {"function busyVar()\nendfunction", 1, " Error> name 'busyVar' is busy (stdin:2)\n"},
        {"function busyVar;", 1, " Error> name 'busyVar' is busy (stdin:1)\n"},
        {"function D m()\nendfunction", 1, " Error> '.' expected (stdin:1)\n"},
        {"function f() : P(1)\nendfunction", 1,
         " Error> can use ':' in constructors only (stdin:1)\n"},
        {"function C.C() : D(1)\nendfunction", 1,
         " Error> 'D' is not parent class for 'C' (stdin:1)\n"},
        {"function C.C() : P 1\nendfunction", 1, " Error> '(' expected (stdin:1)\n"},
        {"function f()\nendwhile", 1, " Error> unexpected token 'endwhile' (stdin:2)\n"},
        {"function f(1)\nendfunction", 1,
         " Error> '1' is wrong name for function argument (stdin:1)\n"},
        {"function f(int / a)\nendfunction", 1,
         " Error> '/' is wrong name for function argument (stdin:1)\n"},
        {"function f(a, a)\nendfunction", 1, " Error> local name 'a' already exists (stdin:1)\n"},
        {"function f(int a = \"x\")\nendfunction", 1,
         " Error> default value type mismatch ['string' vs 'int'] (stdin:1)\n"},
        {"macro\n", 1, " Error> no macro name specified (stdin:2)\n"},
        {"macro 1\nendmacro", 1, " Error> no macro name specified (stdin:1)\n"},
        {"macro busyVar;", 1, " Error> illegal macro name: 'busyVar' is busy (stdin:1)\n"},
    });
}

// A class that takes no methods.
class RefusingClass : public UserClassValue {
public:
    using UserClassValue::UserClassValue;
    // The result 0 tells the parser that the method was not added, which it turns into the message
    // expected below.
    int addMethod(Value*, const char*, unsigned, bool, bool) override { return 0; }
};

TEST_F(FunctionTest, ClassRefusingTheMethod) {
    // Built with `new` because defineScriptClass makes plain UserClassValue objects, which would
    // not have the override.
    shell->objects->Insert(new RefusingClass(VunString("R"), nullptr, shell->classes));
    expectErrors({
        {"function R.m()\nendfunction", 1,
         " Error> can not add method 'm' to class 'R' (stdin:2)\n"},
        {"function R.m;", 1, " Error> can not add method 'm' to class 'R' (stdin:1)\n"},
    });
}

TEST_F(FunctionTest, StrictModeRefusals) {
    // Supplies a function that exists before the text is compiled, so the first row clashes with
    // it and not with an earlier declaration of its own.
    defineFunction("defined", {});
    // Both texts redefine a name, which is accepted when strict is off. In the second the
    // parameter count agrees and only the name differs, a against b, and that is enough for a
    // mismatch.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"function defined()\nendfunction",
         " Error> function 'defined' is already defined (stdin:1)\n"},
        {"function p(a);\nfunction p(b)\nendfunction",
         " Error> function 'p' declaration mismatch (stdin:3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        prepare(c.text);
        // Set again for each row, after prepare and before run, so that the whole text is compiled
        // under it.
        parser->strict = true;
        EXPECT_FALSE(run());
        EXPECT_EQ(status, EvalReported);
        EXPECT_EQ(messages, c.message);
    }
}

}  // namespace

}  // namespace parsefunc_test
