// Class declarations: the code layout of a class body, the class objects
// made and reused, parents, fields, class fields, properties, anonymous
// classes, member access inside methods, and every refusal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/language/exprcases.h"
#include "arrays/collectionvalues.h"
#include "values/nullvalues.h"
#include "values/propertyvalue.h"
#include "values/userclassvalues.h"

namespace parseclass_test {

namespace {

using exprcases::ErrorRow;
using exprcases::jump;
using parsertest::kAny;
using parsertest::op;
using parsertest::push;
using parsertest::Row;

// A script class whose subclasses must be made anew, as a module's class
// may require.
class StrictParentClass : public UserClassValue {
public:
    using UserClassValue::UserClassValue;
    // Lets the refusal table reach the case where a class already declared without a parent cannot
    // take this one, since its subclass may not be an object that exists already.
    bool require_make_new_subclass() override { return true; }
};

class ParseClassTest : public exprcases::ExprFixture {
protected:
    void SetUp() override {
        ExprFixture::SetUp();
        // The class of values of no particular type, which the class
        // methods every script class gets refer to.
        defineClass("any", "any", 0);
    }

    // Gives null when the name is unknown, is not a class or is a class not made by a script. The
    // type and isUser checks must come before the cast, which is valid only for script classes.
    UserClassValue* scriptClass(const char* name) const {
        Value* v = lookup(name);
        return v != nullptr && v->type() == VTClass && v->isUser() ? static_cast<UserClassValue*>(v)
                                                                   : nullptr;
    }

    // Compiles `text`, which must succeed, and gives the class `name`.
    UserClassValue* declare(const char* text, const char* name) {
        // Cleared first because the text must stay empty after the compile. The result can still
        // be null, so callers check it before use.
        messages.clear();
        EXPECT_TRUE(compile(text)) << messages;
        EXPECT_EQ(messages, "");
        return scriptClass(name);
    }

    // A parser positioned inside a method of `cls`, for the member access
    // routines the operand compiler calls.
    Parser& insideClass(UserClassValue* cls) {
        // The text is only a placeholder, since the tests pass the member name to the routines
        // themselves. Each call starts with empty code, so expected rows count from the first
        // instruction again.
        Parser& p = prepareAtFirstToken("x");
        p.currentClass = cls;
        return p;
    }

    // Builds the printed form of a message: one trailing newline is dropped, then the prefix, the
    // position and a newline are added. "a\n" becomes " Error> a (stdin:1)\n".
    static std::string error(const char* message) {
        std::string text(message);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return " Error> " + text + " (stdin:1)\n";
    }
};

// ---- layout ----

TEST_F(ParseClassTest, FieldsCompileToInitialisersBetweenTheJumpAndTheReturn) {
    // Members are numbered from 1, so x is stored at 1 and y at 2. A field without a value still
    // gets an initialiser, with a null as its value. The jump at 0 leads to 10, just past OcEnd,
    // so running the declaration skips the initialisers.
    UserClassValue* cls = declare("class A\n x = 5\n y\nendclass", "A");
    ASSERT_NE(cls, nullptr);
    expectCode(placed({
        jump(OcJump, 10),
        op(OcThis),
        push("1"),
        push("5"),
        op(OcIndexAssignIfNull),
        op(OcThis),
        push("2"),
        push("<none>"),
        op(OcIndexAssignIfNull),
        op(OcEnd),
    }));
    // The range is half open: it starts behind the jump and ends one past OcEnd at 9.
    EXPECT_EQ(cls->initStart, at(1));
    EXPECT_EQ(cls->initEnd, at(10));
    EXPECT_EQ(cls->plural, 0);
    EXPECT_EQ(cls->fieldCount(), 2);
    EXPECT_STREQ(cls->fieldName(0), "x");
    EXPECT_STREQ(cls->fieldName(1), "y");
    ASSERT_NE(cls->textBegin, nullptr);
    // The kept source starts directly after the word `class`, hence the leading space, and runs
    // through `endclass`.
    EXPECT_EQ(std::string(cls->textBegin, cls->textEnd), " A\n x = 5\n y\nendclass");
}

TEST_F(ParseClassTest, TypeDeclarationGivesTheFieldItsTypeAndSize) {
    UserClassValue* cls = declare("class T int(4) n, string s; m endclass", "T");
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->fieldCount(), 3);
    // The declared type travels in the null that serves as the field's default. The cast holds
    // because none of these fields has a value of its own.
    auto carried = [&](int i) {
        return static_cast<NULLValue*>(cls->fieldDefault(i))->carriedType();
    };
    EXPECT_EQ(carried(0), VTInteger);
    EXPECT_EQ(cls->declaredSize(0), 4);
    EXPECT_EQ(carried(1), VTString);
    EXPECT_EQ(cls->declaredSize(1), 0);
    EXPECT_EQ(carried(2), VType(0));  // the type applies to one field only
}

TEST_F(ParseClassTest, PrivateAppliesToTheNextMemberOnly) {
    // Privacy is a flag on the field's default value. `a` uses the word up, so b is public again
    // without any closing word.
    UserClassValue* cls = declare("class P private a; b endclass", "P");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->fieldDefault(0)->hasFlag(kFlagPrivateMember));
    EXPECT_FALSE(cls->fieldDefault(1)->hasFlag(kFlagPrivateMember));
}

TEST_F(ParseClassTest, ForwardDeclarationEmitsANoOperationAndFilesABodylessClass) {
    UserClassValue* cls = declare("class F;", "F");
    ASSERT_NE(cls, nullptr);
    // There are no initialisers to skip, so no jump is needed and one OcNop stands for the
    // statement. kNoInit marks a class that is still waiting for its body.
    expectCode({op(OcNop)});
    EXPECT_EQ(cls->initStart, UserClassValue::kNoInit);
}

TEST_F(ParseClassTest, FullDeclarationReusesAForwardClassAndABodiedOneIsReplaced) {
    UserClassValue* forward = declare("class R;", "R");
    UserClassValue* full = declare("class R x endclass", "R");
    // The full declaration fills in the object made by the forward one, so pointers taken in
    // between stay good.
    EXPECT_EQ(full, forward);
    EXPECT_EQ(full->fieldCount(), 1);
    UserClassValue* again = declare("class R y endclass", "R");
    ASSERT_NE(again, nullptr);
    // Once a class has a body, a further declaration makes a new object. Its first field is y, so
    // nothing of the old body is carried over. `full` is only compared here, not read.
    EXPECT_NE(again, full);
    EXPECT_STREQ(again->fieldName(0), "y");
}

TEST_F(ParseClassTest, ParentsFirstIsTheParentFurtherOnesAreAdded) {
    UserClassValue* a = declare("class PA a endclass", "PA");
    UserClassValue* b = declare("class PB b endclass", "PB");
    UserClassValue* c = declare("class PC(PA, PB) c endclass", "PC");
    ASSERT_NE(c, nullptr);
    // The first parent is not repeated in moreParents, which holds just the further ones: for (PA,
    // PB) it has size 1 with PB at 0.
    EXPECT_EQ(c->parent, a);
    ASSERT_NE(c->moreParents, nullptr);
    ASSERT_EQ(c->moreParents->size, 1);
    EXPECT_EQ(c->moreParents->data[0], b);
    // The second argument is what an unknown name gives back, and real positions start at 1, so a
    // result above 0 means the member was found, inherited ones included.
    EXPECT_GT(c->name2index("a", -1), 0);
    EXPECT_GT(c->name2index("b", -1), 0);
    EXPECT_GT(c->name2index("c", -1), 0);
}

TEST_F(ParseClassTest, ForwardClassGetsTheParentOfItsFullDeclaration) {
    UserClassValue* base = declare("class Base a endclass", "Base");
    UserClassValue* kid = declare("class Kid;", "Kid");
    // A parent may arrive late, as long as it allows the existing object to be used as its
    // subclass. The count of 2 is the inherited a plus k.
    EXPECT_EQ(declare("class Kid(Base) k endclass", "Kid"), kid);
    EXPECT_EQ(kid->parent, base);
    EXPECT_EQ(kid->fieldCount(), 2);
}

TEST_F(ParseClassTest, ParentListThenSemicolonDeclaresWithoutBody) {
    UserClassValue* base = declare("class Base2 a endclass", "Base2");
    UserClassValue* kid = declare("class Kid2(Base2);", "Kid2");
    ASSERT_NE(kid, nullptr);
    // The parent is recorded at once, although the semicolon leaves the class without a body.
    EXPECT_EQ(kid->parent, base);
    EXPECT_EQ(kid->initStart, UserClassValue::kNoInit);
    expectCode({op(OcNop)});
}

TEST_F(ParseClassTest, ClassFieldTakesAConstantValueOrATypedNull) {
    UserClassValue* cls = declare("class S static k = 2 + 3; static int n endclass", "S");
    ASSERT_NE(cls, nullptr);
    // Class fields live in classFields and take no position among the fields of an object, so the
    // count stays 0.
    EXPECT_EQ(cls->fieldCount(), 0);
    Value* k = Parser::itemOf(cls->classFields, cls->classFields->name2index("k", -1));
    ASSERT_NE(k, nullptr);
    // `2 + 3` is worked out while compiling, so the field holds the finished 5.
    EXPECT_EQ(k->asString(nullptr, nullptr), VunString("5"));
    Value* n = Parser::itemOf(cls->classFields, cls->classFields->name2index("n", -1));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(static_cast<NULLValue*>(n)->carriedType(), VTInteger);
}

TEST_F(ParseClassTest, PropertiesIndexedAndReadOnly) {
    UserClassValue* cls =
        declare("class Q x property p read x; property ix[] read x endclass", "Q");
    ASSERT_NE(cls, nullptr);
    auto property = [&](const char* name) {
        // name2index counts from 1 and fieldDefault from 0, hence the subtraction. Properties
        // share the member table with fields, so they are found in the same way.
        return static_cast<PropertyValue*>(cls->fieldDefault(cls->name2index(name, -1) - 1));
    };
    ASSERT_EQ(property("p")->type(), VTProperty);
    EXPECT_FALSE(property("p")->indexed());
    // No write part means a null onWrite, and that is what makes a property read-only.
    EXPECT_EQ(property("p")->onWrite(), nullptr);
    EXPECT_TRUE(property("ix")->indexed());
}

TEST_F(ParseClassTest, SecondPropertyWithoutSeparatorEndsTheBody) {
    messages.clear();
    // The result is deliberately left unchecked. What matters is that the class is filed with p,
    // the property read before the body ended, and without q.
    compile("class Q2 x property p read x property q read x endclass");
    UserClassValue* cls = scriptClass("Q2");
    ASSERT_NE(cls, nullptr);
    EXPECT_GT(cls->name2index("p", -1), 0);
    // Below 1 covers both 0 and the fallback of -1, either of which means not found.
    EXPECT_LT(cls->name2index("q", -1), 1);
}

TEST_F(ParseClassTest, AnyOtherReservedWordEndsTheBody) {
    // `endwhile` closes the body just as `endclass` does, and declare also checks that no message
    // was printed.
    UserClassValue* cls = declare("class W x endwhile", "W");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->fieldCount(), 1);
}

TEST_F(ParseClassTest, AnonymousClassIsCompiledInsideTheBody) {
    UserClassValue* cls = declare("class L { y = 1 } endclass", "L");
    ASSERT_NE(cls, nullptr);
    // The inner class is nested code with its own jump. The outer jump at 0 skips everything,
    // while the one at 1 leads to 7, past the inner initialisers, so initialising L does not run
    // them. Of the two pushes of 1, the first is the position of y and the second its value.
    expectCode(placed({
        jump(OcJump, 8),
        jump(OcJump, 7),
        op(OcThis),
        push("1"),
        push("1"),
        op(OcIndexAssignIfNull),
        op(OcEnd),
        op(OcEnd),
    }));
    EXPECT_EQ(cls->fieldCount(), 0);
    UserClassValue* anonymous = nullptr;
    // A class without a name cannot be looked up, so the slots are searched for a script class
    // with an empty name. Unused slots are null and must be skipped.
    for (int code = 0; code < Interpreter::kClassSlots; ++code) {
        ClassValue* c = shell->classes[code];
        if (c != nullptr && c->isUser() && c->name.isEmpty())
            anonymous = static_cast<UserClassValue*>(c);
    }
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->initStart, at(2));
    EXPECT_EQ(anonymous->initEnd, at(7));
    EXPECT_GT(anonymous->name2index("y", -1), 0);
}

TEST_F(ParseClassTest, NameLeftByAForwardCallBecomesTheClass) {
    messages.clear();
    // Calling an unknown name leaves a global variable behind, and the declaration may take that
    // name over. A variable bound to a type is refused instead, as the `busy` row in the refusal
    // table shows.
    compile("G(1)");
    Value* before = lookup("G");
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->type(), VTGlobalVariable);
    UserClassValue* cls = declare("class G x endclass", "G");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->fieldCount(), 1);
}

// ---- member access ----

TEST_F(ParseClassTest, MemberAccessInsideMethods) {
    UserClassValue* cls = declare("class M int a; private b; static s = 1 endclass", "M");
    ASSERT_NE(cls, nullptr);
    auto* method = new UserFunctionValue(0, VunString("m"));
    cls->addMethod(method, "m", 0, false, false);
    struct Access {
        const char* name;
        bool pushThis;
        std::vector<Row> rows;
    };
    // Fields are addressed by position, a class field by its quoted name, and a method is bound
    // with OcBind. With pushThis off, OcThis is left out. `attlist` is not declared in the class,
    // yet it compiles to a lookup by name without an error.
    const std::vector<Access> accesses = {
        {"a", true, {op(OcThis), push("1"), op(OcIndex)}},
        {"b", true, {op(OcThis), push("2"), op(OcIndex)}},
        {"a", false, {push("1"), op(OcIndex)}},
        {"s", false, {push("\"s\""), op(OcIndex)}},
        {"m", true, {op(OcThis), push("m"), op(OcBind)}},
        {"attlist", true, {op(OcThis), push("\"attlist\""), op(OcIndex)}},
    };
    for (const Access& access : accesses) {
        SCOPED_TRACE(access.name);
        messages.clear();
        Parser& p = insideClass(cls);
        EXPECT_TRUE(p.classMemberI(cls, VunString(access.name), access.pushThis)) << messages;
        expectCode(access.rows);
        EXPECT_EQ(messages, "");
    }
    Parser& p = insideClass(cls);
    ASSERT_TRUE(p.classMemberI(cls, VunString("a"), true));
    EXPECT_EQ(p.getInstr(0)->declType, VTInteger);  // the field's declared type
}

TEST_F(ParseClassTest, PrivateMemberReadThroughThisOnly) {
    UserClassValue* cls = declare("class V private secret endclass", "V");
    ASSERT_NE(cls, nullptr);
    Parser& p = insideClass(cls);
    // With pushThis off, the routine goes by the code already emitted: a private member is
    // accepted behind OcThis. The second parser lacks that instruction and is refused, although it
    // too stands inside the class.
    p.addInstr(BcOperation, OcThis);
    EXPECT_TRUE(p.classMemberI(cls, VunString("secret"), false)) << messages;
    messages.clear();
    Parser& q = insideClass(cls);
    EXPECT_FALSE(q.classMemberI(cls, VunString("secret"), false));
    EXPECT_EQ(q.status, EvalReported);
    EXPECT_EQ(messages, error("class member 'V.secret' is private\n"));
}

TEST_F(ParseClassTest, MemberOfAClassWithoutBodyIsLookedUpAtRunTime) {
    UserClassValue* cls = declare("class Later;", "Later");
    ASSERT_NE(cls, nullptr);
    Parser& p = insideClass(cls);
    // Without a body there is no member list to check against, so the name is compiled as a quoted
    // lookup and not refused. The same request on a class with a body fails, as the last test
    // shows.
    EXPECT_TRUE(p.classMemberI(cls, VunString("notYet"), true)) << messages;
    expectCode({op(OcThis), push("\"notYet\""), op(OcIndex)});
}

TEST_F(ParseClassTest, PropertyReadAndAssignment) {
    UserClassValue* cls = declare("class PR x property p read x endclass", "PR");
    ASSERT_NE(cls, nullptr);
    Parser& p = insideClass(cls);
    EXPECT_TRUE(p.classMemberI(cls, VunString("p"), true)) << messages;
    // The property has position 2, after x, and is read with OcObjectItem where a field would use
    // OcIndex.
    expectCode({op(OcThis), push("2"), op(OcObjectItem)});

    messages.clear();
    Parser& q = insideClass(cls);
    // This flag turns the access into a store target, so a property without a write part is
    // refused here and not when the code runs.
    q.assignTarget = true;
    EXPECT_FALSE(q.classMemberI(cls, VunString("p"), true));
    EXPECT_EQ(messages, error("property 'PR.p' is readonly\n"));

    // A property with a writing method is an assignment target: 134.
    auto* setter = new UserFunctionValue(0, VunString("setp"));
    cls->addMethod(setter, "setp", 0, false, false);
    ASSERT_TRUE(cls->addProperty("x", "setp", "w", false));
    messages.clear();
    Parser& r = insideClass(cls);
    r.assignTarget = true;
    EXPECT_TRUE(r.classMemberI(cls, VunString("w"), true)) << messages;
    // The position is 3, counting x, p and w: the method setp, though added before w, takes no
    // place among the members.
    expectCode({op(OcThis), push("3"), op(OcObjectItemThis)});
}

TEST_F(ParseClassTest, StaticMemberReadsByName) {
    UserClassValue* cls = declare("class SM static s endclass", "SM");
    ASSERT_NE(cls, nullptr);
    Parser& p = insideClass(cls);
    // The last argument decides whether the class itself is pushed. That takes OcThisClass, since
    // there is no object to go through, and the field is found by name, not by position.
    EXPECT_TRUE(p.staticClassMemberI(cls, VunString("s"), true));
    expectCode({op(OcThisClass), push("\"s\""), op(OcIndex)});
    Parser& q = insideClass(cls);
    EXPECT_TRUE(q.staticClassMemberI(cls, VunString("s"), false));
    expectCode({push("\"s\""), op(OcIndex)});
}

// ---- methods ----

TEST_F(ParseClassTest, MethodsAreFiledInTheClassAndPropertiesBindToThem) {
    // The two functions stand before the property that names them, and the read and write parts
    // are bound to methods here, where other tests name a plain field.
    UserClassValue* cls = declare(
        "class K v\n"
        " function getv() return v endfunction\n"
        " function setv(a) v = a endfunction\n"
        " property p read getv write setv\n"
        "endclass",
        "K");
    ASSERT_NE(cls, nullptr);
    EXPECT_NE(cls->getMethod("getv"), nullptr);
    EXPECT_NE(cls->getMethod("setv"), nullptr);
    auto* property = static_cast<PropertyValue*>(cls->fieldDefault(cls->name2index("p", -1) - 1));
    ASSERT_EQ(property->type(), VTProperty);
    EXPECT_NE(property->onWrite(), nullptr);
    // The method code lies inside the initialisation range, behind its jump.
    EXPECT_LT(cls->initStart, cls->initEnd);
    EXPECT_EQ(emitted().back()->opCode, OcEnd);
}

TEST_F(ParseClassTest, AssigningAReadOnlyPropertyInAMethodIsRefused) {
    messages.clear();
    // The refusal happens while the method body is compiled, so the faulty class is rejected
    // without the method ever being called.
    EXPECT_FALSE(compile("class K3 v property p read v; function f() p = 1 endfunction endclass"));
    EXPECT_EQ(status, EvalReported);
    EXPECT_THAT(messages, ::testing::HasSubstr("property 'K3.p' is readonly"));
}

// ---- refusals ----

TEST_F(ParseClassTest, RefusalsOfTheDeclaration) {
    defineVariable("busy", new IntValue(1))->typeBinding = VTInteger;  // a bound variable
    ASSERT_NE(declare("class E1 a endclass", "E1"), nullptr);
    ASSERT_NE(declare("class E2 b endclass", "E2"), nullptr);
    // The strict class is filed by hand, because script text has no means of asking for this
    // behaviour. Plain is declared without a parent beforehand so that its later declaration with
    // Strict finds an existing object.
    auto* strict = new StrictParentClass(VunString("Strict"), nullptr, shell->classes);
    shell->objects->Insert(strict);
    ASSERT_NE(declare("class Plain;", "Plain"), nullptr);

    // The rows share the classes and the variable set up above, so nearly every row has a class
    // name of its own; a reused name could fail for the wrong reason. `busy` serves twice: as a
    // name that is taken, and in N9 as a variable that keeps `busy + 1` from being constant.
    expectErrors({
        {"class busy endclass", EvalReported,
         " Error> name 'busy' is busy: use different class name (stdin:1)\n"},
        {"class", EvalReported, " Error> no class name specified (stdin:1)\n"},
        {"class 5 endclass", EvalReported, " Error> bad class name '5' (stdin:1)\n"},
        {"class N1(5) endclass", EvalReported, " Error> incorrect parent class '5' (stdin:1)\n"},
        {"class N2(E1 x endclass", EvalReported, " Error> ')' expected (stdin:1)\n"},
        {"class N3(E1, E2 x endclass", EvalReported, " Error> unexprected token 'x' (stdin:1)\n"},
        {"class N4(E1, 7) endclass", EvalReported,
         " Error> incorrect parent class '7' (stdin:1)\n"},
        {"class Plain(Strict) endclass", EvalReported,
         " Error> class 'Plain' was already declared without parent (stdin:1)\n"},
        {"class N5 int( x endclass", EvalReported,
         " Error> size expected in type declaration. E.g: integer(2) (stdin:1)\n"},
        {"class N6 int(2 x endclass", EvalReported,
         " Error> ')' expected in type declaration. E.g: integer(2) (stdin:1)\n"},
        {"class N7 x; x endclass", EvalReported, " Error> field name 'x' is busy (stdin:1)\n"},
        {"class N8 static s; static s endclass", EvalReported,
         " Error> field name 's' is busy (stdin:1)\n"},
        {"class N9 static s = busy + 1 endclass", EvalReported,
         " Error> constant expression expected in initialisation of static field 's' (stdin:1)\n"},
        {"class N10 x", EvalReported, " Error> 'endclass' expected (stdin:1)\n"},
        {"class N11 ) endclass", EvalReported, " Error> unexpected token ')' (stdin:1)\n"},
        {"class N12 property ( endclass", EvalReported,
         " Error> property name expected in declaration (stdin:1)\n"},
        {"class N13 x property p [ x endclass", EvalReported,
         " Error> wrong property declaration (stdin:1)\n"},
        {"class N14 x property p get x endclass", EvalReported,
         " Error> 'read' word expexted (stdin:1)\n"},
        {"class N15 property p read none endclass", EvalReported,
         "class 'N15' has no member 'none'\n"},  // the class's own message
        {"class N16 x property p read x int endclass", EvalReported,
         " Error> unexpected token 'int' (stdin:1)\n"},
        {"class N17 x = endclass", EvalReported, " Error> unexpected token 'endclass' (stdin:1)\n"},
    });
}

TEST_F(ParseClassTest, OpenBodyAtTheEndOfInputWhenIncompleteIsAllowed) {
    messages.clear();
    // The second argument allows incomplete input. The text has the same shape as row N10 above,
    // which reports a missing 'endclass'; here the outcome is EvalOpenClass with no message, so a
    // caller can tell an unfinished class from a wrong one.
    EXPECT_FALSE(compile("class O x\n", true));
    EXPECT_EQ(status, EvalOpenClass);
    EXPECT_EQ(messages, "");
}

TEST_F(ParseClassTest, FailedMethodIsReportedAsAMissingMember) {
    messages.clear();
    // `function` is followed by a token that cannot begin a method. Only part of the text is
    // compared, so the test does not depend on what else is printed.
    EXPECT_FALSE(compile("class FM function ) endclass"));
    EXPECT_EQ(status, EvalReported);
    EXPECT_THAT(messages, ::testing::HasSubstr("function or property expected"));
}

TEST_F(ParseClassTest, MemberNotFoundInAClassWithBody) {
    UserClassValue* cls = declare("class NB a endclass", "NB");
    ASSERT_NE(cls, nullptr);
    messages.clear();
    Parser& p = insideClass(cls);
    // This class has its body, so its member list is final for the compiler and an unknown name is
    // an error at once, unlike the lookup by name in a class that is only declared.
    EXPECT_FALSE(p.classMemberI(cls, VunString("zz"), true));
    EXPECT_EQ(p.status, EvalReported);
    EXPECT_EQ(messages, error("class 'NB' has no member 'zz'\n"));
}

}  // namespace

}  // namespace parseclass_test
