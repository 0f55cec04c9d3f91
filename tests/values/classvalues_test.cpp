// Class values: the class-table slot, short names, members (constructor,
// forward declarations), options and calling the class.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "tests/values/callable_fixture.h"
#include "values/classtable.h"
#include "shell/vunio.h"
#include "values/pointervalue.h"

namespace {

// Checks class values as they stand in the class table, which is indexed by type code: a class
// takes and clears its slot there, gathers constructors, methods and options, and is then run,
// indexed, listed and assigned through. The fixture supplies the table, the global objects, the
// interpreter and a sink whose `out` and `errors` collect the text that is compared, so a test
// reading the sink repeatedly clears it in between. Ownership runs through every test: a plain
// ValueRef adds a reference, while ValueRef::adopt takes over one that the callee has already
// handed back. makeSeven serves as a constructor body that ignores its arguments.
Value* makeSeven(int, Value**, Interpreter*) { return new IntValue(7); }

class Classes : public CallableWorld {};

TEST_F(Classes, TakesItsSlotAndCutsTheShortName) {
    EXPECT_EQ(classes['s']->name, "string");
    EXPECT_EQ(std::string(classes['s']->shortName), "str");
    // typeCode tells which values the class describes, whereas type() tells what the class object
    // itself is; the two differ even for the same object.
    EXPECT_EQ(classes['s']->typeCode, 's');
    EXPECT_EQ(classes['s']->type(), VTClass);
}

TEST_F(Classes, OccupiedSlotIsReportedAndTaken) {
    // Fetched before the second class is made, because that constructor overwrites the slot and no
    // pointer would be left for releasing the displaced class.
    ClassValue* old = classes['i'];
    auto* second = new ClassValue("integer2", "in2", 'i', classes);
    EXPECT_EQ(sink.out, " Error> letter 'i' is already used\n");
    EXPECT_EQ(classes['i'], second);
    old->release();  // the table's reference on the displaced class
}

TEST_F(Classes, DestructionClearsTheSlot) {
    auto* cls = new ClassValue("temp", "tmp", 'Q', classes);
    EXPECT_EQ(classes['Q'], cls);
    // The test added no reference, so this gives up the one held for the table. The count reaches
    // zero, and the destructor has to null the slot or the table would keep a dangling pointer.
    cls->release();
    EXPECT_EQ(classes['Q'], nullptr);
}

TEST_F(Classes, CallingRunsTheConstructor) {
    ClassValue* cls = classes['i'];
    // With no constructor added yet, run answers null and reports an error, so a caller has to
    // test the result before using it.
    EXPECT_EQ(cls->run(0, nullptr, interp), nullptr);
    EXPECT_EQ(sink.errors, "can not find any suitable constructor\n");
    auto* constructor = new BuildFunctionValue("", makeSeven);
    EXPECT_NE(cls->addConstructor(constructor), 0);
    EXPECT_EQ(cls->getConstructor(), constructor);
    // The constructor was made with an empty name and takes the name of the class it is added to.
    EXPECT_EQ(constructor->name, "integer");
    EXPECT_TRUE(constructor->hasFlag(kFlagNullFirstArgRuns));
    // adopt, because run has already counted a reference for the caller; a plain ValueRef would
    // add a second one and the value would leak.
    ValueRef made = ValueRef::adopt(cls->run(0, nullptr, interp));
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<IntValue*>(made.get())->value(), 7);
}

TEST_F(Classes, ForwardDeclarationKeepsTheDefinedMethod) {
    ClassValue* cls = classes['r'];
    auto* defined = new UserFunctionValue(5, "m");
    // kNoBody in place of a body position is what marks a forward declaration; the same name with
    // 5 or 9 counts as a definition.
    auto* forward = new UserFunctionValue(UserFunctionValue::kNoBody, "m");
    // The class does not store this object below, so without the test's own reference nothing
    // would own it.
    ValueRef keep(forward);
    cls->addMethod(defined, "m", 0, false, false);
    // The answer 1 does not mean that the object was stored: the lookup on the next line still
    // gives the earlier definition.
    EXPECT_EQ(cls->addMethod(forward, "m", 0, false, false), 1);
    EXPECT_EQ(cls->getMethod("m"), defined);
    auto* redefined = new UserFunctionValue(9, "m");
    // Unlike the forward declaration, a function with a body replaces the member already filed
    // under that name.
    cls->addMethod(redefined, "m", 0, false, false);
    EXPECT_EQ(cls->getMethod("m"), redefined);
    EXPECT_EQ(cls->getMethod("none"), nullptr);
}

TEST_F(Classes, MethodTakesItsMemberNameAndKeepsEachKey) {
    // A method named otherwise takes the member's name; one object added to
    // two classes under two names leaves each class its own key, and
    // renaming it (as the second addition does) changes no key.
    ClassValue* first = classes['i'];
    ClassValue* second = classes['r'];
    auto* method = new BuildFunctionValue("made", makeSeven);
    // The method is shared by two classes and read to the end of the test, so the test keeps a
    // reference that depends on neither.
    ValueRef keep(method);
    first->addMethod(method, "twice", 0, false, false);
    EXPECT_EQ(method->name, "twice");
    second->addMethod(method, "thrice", 0, false, false);
    EXPECT_EQ(method->name, "thrice");
    EXPECT_EQ(first->getMethod("twice"), method);
    // The second addition renamed the method to `thrice`, yet the first class must not find it
    // under that name: lookup goes by the key stored in each class, not by the object's current
    // name.
    EXPECT_EQ(first->getMethod("thrice"), nullptr);
    EXPECT_EQ(second->getMethod("thrice"), method);
    const int at = first->members()->name2index("twice", 0);
    // The position found counts from 1 while nameAt counts from 0, so the first member would be
    // position 1 and be read with nameAt(0).
    ASSERT_GE(at, 1);
    EXPECT_STREQ(first->members()->nameAt(at - 1), "twice");
    // Changes one character of the name in place. If the second class's key shared its characters
    // with the method's name, that key would now read `Thrice` and the lookup of `thrice` below
    // would fail.
    method->name(0) = 'T';
    EXPECT_EQ(method->name, "Thrice");
    EXPECT_STREQ(first->members()->nameAt(at - 1), "twice");
    EXPECT_EQ(second->getMethod("thrice"), method);
    // A method already named so is filed under that name.
    auto* same = new BuildFunctionValue("norm", makeSeven);
    first->addMethod(same, "norm", 0, false, false);
    EXPECT_EQ(first->getMethod("norm"), same);
    EXPECT_EQ(same->name, "norm");
}

TEST_F(Classes, PrivateMethodAndDestructor) {
    ClassValue* cls = classes['l'];
    auto* destructor = new BuildFunctionValue("", makeSeven);
    // A tilde followed by the class name files the function as the destructor, and the last
    // argument makes the member private.
    cls->addMethod(destructor, "~logical", 0, false, true);
    EXPECT_EQ(cls->getDestructor(), destructor);
    EXPECT_TRUE(destructor->hasFlag(kFlagPrivateMember));
    // The mask limits the comparison to the low 16 bits, so flags held above them may change
    // without breaking this line.
    EXPECT_EQ(destructor->flags() & 0xffff, 0x400du);
}

TEST_F(Classes, OptionsAndComparisons) {
    ClassValue* cls = classes['s'];
    cls->addOptionalArg("format", new StringValue("%s"));
    // A known option answers 1 and an unknown one -1. The result must not be used as a condition,
    // since -1 would count as true.
    EXPECT_EQ(cls->isOptionWord("format"), 1);
    EXPECT_EQ(cls->isOptionWord("width"), -1);
    ValueRef name(new StringValue("string"));
    ValueRef other(new StringValue("strings"));
    // eq compares a string with the whole class name, so `strings` is unequal although it begins
    // with `string`. The pointers can be compared directly because the logical results are shared
    // objects.
    EXPECT_EQ(cls->eq(name.get()), sharedLogical(true));
    EXPECT_EQ(cls->eq(other.get()), sharedLogical(false));
    EXPECT_EQ(cls->eq(classes['i']), sharedLogical(false));
    ValueRef number(new IntValue(1));
    // For a value that is neither a string nor a class, eq gives null rather than false, while
    // `in` answers false for the same number. Callers of eq need a null check.
    EXPECT_EQ(cls->eq(number.get()), nullptr);
    EXPECT_EQ(cls->in(name.get()), sharedLogical(true));
    EXPECT_EQ(cls->in(number.get()), sharedLogical(false));
    EXPECT_EQ(cls->hasPlurals(), 3);
    EXPECT_FALSE(classes['w']->showInList());
    EXPECT_FALSE(classes[0]->showInList());
    EXPECT_TRUE(cls->showInList());
}

TEST_F(Classes, ClassWithoutMembersShowsNothing) {
    // Even though the header is asked for, a class without members writes no text at all.
    classes['r']->showing(true);
    EXPECT_EQ(sink.out, "");
    EXPECT_EQ(classes['r']->HintString(), "");
}

// A built-in function with the given overloads.
BuildFunctionValue* builtinWith(ClassValue** classes, IndexedVunObjects* globals,
                                std::initializer_list<const char*> overloads) {
    // The function has neither a name nor a handler of its own; each overload brings makeSeven as
    // its handler, and the name comes from the class when it is added as a constructor.
    auto* fn = new BuildFunctionValue("", nullptr);
    for (const char* text : overloads) {
        // EXPECT rather than ASSERT, since a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(fn->addTemplate(makeSeven, text, classes, globals, false, false));
    }
    return fn;
}

TEST_F(Classes, ShowingUsesTheSingularHeadingForOneLine) {
    struct Row {
        std::initializer_list<const char*> overloads;
        const char* expected;
    };
    // In `i_n` the letter before the underscore picks the class, listed by its short name, and the
    // rest is the parameter name, which gives `n=int`. A second overload adds a line and turns the
    // heading into the plural.
    const Row rows[] = {
        {{"i_n"}, "Class: quad\n  Constructor:\n    quad( n=int );\n"},
        {{"i_n", "s_t"}, "Class: quad\n  Constructors:\n    quad( n=int );\n    quad( t=str );\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        // Cleared before the class is made, so that any message from its constructor would show up
        // in the comparison too.
        sink.out.clear();
        auto* cls = new ClassValue("quad", "qd", 'Q', classes);
        cls->addConstructor(builtinWith(classes, globals, row.overloads));
        cls->show(nullptr, nullptr, nullptr, false);  // always with the header
        EXPECT_EQ(sink.out, row.expected);
        // The class has no hint of its own here: it passes on that of its constructor.
        EXPECT_EQ(cls->HintString(), cls->getConstructor()->HintString());
        // Frees slot 'Q' for the next row. Otherwise the next class would report the letter as
        // already used, and that text would spoil the expected output.
        cls->release();
    }
}

TEST_F(Classes, ShowingGroupsMembers) {
    ClassValue* cls = classes['i'];
    cls->addOptionalArg("width", new IntValue(3));
    // Made without a name; addMethod supplies `twice`, which is the name the listing shows.
    auto* script = new UserFunctionValue(4, "");
    ASSERT_TRUE(script->addParam("a", nullptr, 0, VType{}));
    ASSERT_TRUE(script->addParam("b", nullptr, 0, VType{}));
    cls->addMethod(script, "twice", 0, false, true);
    // The member name alone decides the group: `+` and `==` are listed as operators and `~` as the
    // destructor, though all three are the same kind of function.
    cls->addMethod(new UserFunctionValue(4, ""), "+", 0, false, false);
    cls->addMethod(new UserFunctionValue(4, ""), "==", 0, false, false);
    cls->addMethod(new UserFunctionValue(4, ""), "~", 0, false, false);
    // A member that is not a function is still listed under Functions, but by its bare name
    // without parentheses.
    cls->addMethod(new IntValue(5), "limit", 0, false, false);
    cls->showing(true);
    EXPECT_EQ(sink.out,
              "Class: integer\n  Options:\n    { width=3 }\n"
              "  Functions:\n    private twice( a b );\n    limit\n"
              "  Operators:\n    operator+();\n    operator==();\n"
              "  Destructor:\n    ~();\n");
    sink.out.clear();
    cls->showing(false);
    // rfind with position 0 tests for a prefix. Starting at Functions means that neither the class
    // header nor the options come first when showing is given false.
    EXPECT_EQ(sink.out.rfind("  Functions:", 0), 0u);
}

TEST_F(Classes, CurrentObjectChainFallsBackToThePrevious) {
    ClassValue* cls = classes['i'];
    auto* a = new GlobalVariableValue("a", new IntValue(1));
    auto* b = new GlobalVariableValue("b", new IntValue(2));
    auto* c = new GlobalVariableValue("c", new IntValue(3));
    // Holds the three variables for the whole test, so that their links can still be read after
    // they are taken out of the chain.
    ValueRef ka(a), kb(b), kc(c);
    cls->InsertObj(a, interp);
    cls->InsertObj(b, interp);
    cls->InsertObj(c, interp);
    EXPECT_EQ(cls->getCurrent(interp), c);
    EXPECT_EQ(cls->makeSelection(0, nullptr), c);
    // Only selection 0 gives an object, the current one; 1 gives null although the chain has three
    // objects.
    EXPECT_EQ(cls->makeSelection(1, nullptr), nullptr);
    // The chain is a, b, c with c current. Removing b joins a to c and clears b's own link back;
    // removing c afterwards makes its predecessor a current.
    cls->DeleteObj(b, interp);  // from the middle: the slot stays
    EXPECT_EQ(cls->getCurrent(interp), c);
    EXPECT_EQ(c->prevObject, a);
    EXPECT_EQ(a->nextObject, c);
    EXPECT_EQ(b->prevObject, nullptr);
    cls->DeleteObj(c, interp);
    EXPECT_EQ(cls->getCurrent(interp), a);
    auto* s = new GlobalVariableValue("s", new StringValue("x"));
    ValueRef ks(s);
    // The variable holds a string, so the integer class refuses it and the current object stays as
    // it was.
    EXPECT_FALSE(cls->setCurrent(s, interp));
    EXPECT_EQ(cls->getCurrent(interp), a);
    // b was taken out of the chain earlier and can still be made current again.
    EXPECT_TRUE(cls->setValue(b, interp));
    EXPECT_EQ(cls->getCurrent(interp), b);
    ValueRef constant(new IntValue(4));
    // Only a variable can become the current object; a bare value of the right type is refused
    // with an error.
    EXPECT_FALSE(cls->setValue(constant.get(), interp));
    EXPECT_EQ(sink.errors, "can assign current object to a constant expression\n");
    EXPECT_TRUE(cls->setCurrent(nullptr, interp));
    EXPECT_EQ(cls->getCurrent(interp), nullptr);
}

TEST_F(Classes, AtFindsObjectsOfTheTypeThenOptions) {
    ClassValue* cls = classes['i'];
    cls->addOptionalArg("width", new IntValue(3));
    globals->Insert(new GlobalVariableValue("n", new IntValue(8)));
    globals->Insert(new GlobalVariableValue("t", new StringValue("x")));
    ValueRef n = ValueRef::adopt(cls->at("n"));
    ASSERT_TRUE(n);
    EXPECT_EQ(static_cast<IntValue*>(n.get())->value(), 8);
    // No global variable is called `width`, so the name is answered from the options.
    ValueRef width = ValueRef::adopt(cls->at("width"));
    ASSERT_TRUE(width);
    EXPECT_EQ(static_cast<IntValue*>(width.get())->value(), 3);
    ValueRef options = ValueRef::adopt(cls->at("options"));
    EXPECT_EQ(options.get(), cls->options);
    EXPECT_EQ(cls->at("t"), nullptr);  // another type, not an option
    EXPECT_EQ(cls->at("none"), nullptr);
}

TEST_F(Classes, IndexByNameAndByNameList) {
    ClassValue* cls = classes['i'];
    globals->Insert(new GlobalVariableValue("a", new IntValue(1)));
    globals->Insert(new GlobalVariableValue("b", new IntValue(2)));
    ValueRef one(new StringValue("b"));
    ValueRef b = ValueRef::adopt(cls->At(one.get(), interp));
    ASSERT_TRUE(b);
    EXPECT_EQ(static_cast<IntValue*>(b.get())->value(), 2);
    const VunString both[] = {"a", "b"};
    ValueRef list(new SarrayValue(both, 2));
    ValueRef picked = ValueRef::adopt(cls->At(list.get(), interp));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->size(0, -1), 2);
    EXPECT_EQ(std::string(picked->nameAt(1)), "b");
    // `a` is found before `zz` fails, so a partly filled collection exists at the moment of the
    // error.
    const VunString missing[] = {"a", "zz"};
    ValueRef bad(new SarrayValue(missing, 2));
    EXPECT_EQ(cls->At(bad.get(), interp), nullptr);  // LSan: the partial result is released
    // The sink was not cleared before, so this also shows that the successful lookups above
    // reported nothing.
    EXPECT_EQ(sink.errors, "class 'integer' has no instance named 'zz'\n");
    sink.errors.clear();
    ValueRef number(new IntValue(1));
    EXPECT_EQ(cls->At(number.get(), interp), nullptr);
    EXPECT_EQ(sink.errors,
              "type mismatch in index, use class['name'] or class[{'name1', 'name2', ...} ]\n");
}

TEST_F(Classes, MakeInstanceByTypeAndSubtype) {
    struct Row {
        int code, subtype;
        bool made;
        int type;
    };
    // `type` is read only when an instance was made, so its 0 in the refused row is never
    // compared.
    const Row rows[] = {
        {'i', 0, true, 'i'}, {'i', 'e', true, 'i'}, {'i', 'h', true, 'i'}, {'i', 300, true, 'i'},
        {'i', 7, false, 0},  {'r', 0, true, 'r'},   {'s', 0, true, 's'},   {'s', 301, true, 's'},
        {'l', 0, true, 'l'}, {'I', 0, true, 'I'},   {'R', 0, true, 'R'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << char(row.code) << " " << row.subtype);
        // A plain ValueRef, not adopt: makeInstance hands over a value that has no reference
        // counted yet, unlike run.
        ValueRef made(classes[row.code]->makeInstance(interp, row.subtype, 0));
        EXPECT_EQ(bool(made), row.made);
        if (made) {
            EXPECT_EQ(made->type(), row.type);
            // For subtype 0 the expected side is the instance's own answer, so such rows ask
            // nothing of the subtype. A row such as {'i', 'e'} requires getType(1) to be 'e'.
            EXPECT_EQ(made->getType(1), row.subtype == 0 ? made->getType(1) : row.subtype);
        }
    }
    auto* cls = new ClassValue("klass", "kl", 'x', classes);
    EXPECT_EQ(cls->makeInstance(interp, 0, 0), nullptr);  // only the xml style makes one
    cls->release();
}

TEST_F(Classes, CompilerQuestionsGoToTheConstructor) {
    ClassValue* cls = classes['r'];
    // Without a constructor there is nothing to ask, so each of these questions answers -1 for not
    // found.
    EXPECT_EQ(cls->name2index("x", 0), -1);
    EXPECT_EQ(cls->isLocalRword("x"), -1);
    Value* found = nullptr;
    int position = 0;
    EXPECT_EQ(cls->isInSearchPath("x", found, position, nullptr, true), -1);
    auto* constructor = new UserFunctionValue(4, "");
    ASSERT_TRUE(constructor->addParam("x", nullptr, 0, VType{}));
    cls->addConstructor(constructor);
    EXPECT_EQ(cls->name2index("x", 0), constructor->name2index("x", -1));
    // The line above would also hold if both sides were -1; this one makes sure that the parameter
    // is really found.
    EXPECT_NE(cls->name2index("x", 0), -1);
}

TEST_F(Classes, CollectionOfTheObjectsOfTheType) {
    globals->Insert(new GlobalVariableValue("b", new IntValue(2)));
    globals->Insert(new GlobalVariableValue("t", new StringValue("x")));
    globals->Insert(new GlobalVariableValue("a", new IntValue(1)));
    // The string `t` is left out by its type. The names are not sorted here, in contrast to Name.
    ValueRef all(classes['i']->asCollectionValue(nullptr));
    ASSERT_EQ(all->size(0, -1), 2);
    EXPECT_EQ(std::string(all->nameAt(0)), "b");  // table order
    EXPECT_EQ(std::string(all->nameAt(1)), "a");
}

TEST_F(Classes, SetAtAssignsOptionsAndObjectsOfTheType) {
    ClassValue* cls = classes['i'];
    cls->addOptionalArg("width", new IntValue(3));
    EXPECT_TRUE(cls->set_at("width", new IntValue(4)));
    ValueRef width = ValueRef::adopt(cls->at("width"));
    EXPECT_EQ(static_cast<IntValue*>(width.get())->value(), 4);
    // Held by the test because the same value is passed to set_at twice and is refused the second
    // time.
    ValueRef nine(new IntValue(9));
    EXPECT_TRUE(cls->set_at("fresh", nine.get()));  // a new global variable
    ValueRef fresh = ValueRef::adopt(cls->at("fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(static_cast<IntValue*>(fresh.get())->value(), 9);
    globals->Insert(new GlobalVariableValue("t", new StringValue("x")));
    EXPECT_FALSE(cls->set_at("t", nine.get()));  // an object of another type
    ValueRef text(new StringValue("y"));
    // The name is still free, but the value is a string. set_at thus checks both the object
    // already there and the value being assigned.
    EXPECT_FALSE(cls->set_at("other", text.get()));  // a value of another type
}

TEST_F(Classes, TwoLevelAssignmentReachesTheElement) {
    ClassValue* cls = classes['I'];
    globals->Insert(new GlobalVariableValue("a", new IarrayValue(3, 0)));
    ValueRef name(new StringValue("a"));
    ValueRef two(new IntValue(2));
    ValueRef five(new IntValue(5));
    // The first index picks the variable by name and the second its element. Reading back with the
    // same pair reaches the same element, so the test does not depend on where counting starts.
    Value* indexes[] = {name.get(), two.get()};
    EXPECT_TRUE(cls->setIndValue(2, indexes, five.get(), interp));
    ValueRef element = ValueRef::adopt(cls->At(2, indexes, interp));
    ASSERT_TRUE(element);
    EXPECT_EQ(static_cast<IntValue*>(element.get())->value(), 5);
}

TEST_F(Classes, NamesOfTheObjectsOfTheTypeInNameOrder) {
    ClassValue* cls = classes['i'];
    // The class itself is put among the globals to show that it is not counted as one of its own
    // objects: the full list below has two names, not three.
    globals->Insert(cls);
    globals->Insert(new GlobalVariableValue("bb", new IntValue(2)));
    globals->Insert(new GlobalVariableValue("ab", new IntValue(1)));
    globals->Insert(new GlobalVariableValue("ac", new StringValue("x")));
    // `ac` matches the pattern as well but holds a string, so only `ab` remains.
    ValueRef names(cls->Name("a*", false, interp));
    ASSERT_EQ(names->size(0, -1), 1);
    EXPECT_EQ(static_cast<SarrayValue*>(names.get())->text(0), "ab");
    ValueRef all(cls->Name(nullptr, false, interp));
    ASSERT_EQ(all->size(0, -1), 2);
    // `bb` was inserted before `ab` and comes second, which shows the sorting.
    EXPECT_EQ(static_cast<SarrayValue*>(all.get())->text(1), "bb");
}

// A full class table hands out -1; a class made with it takes no entry and
// no table reference (LSan sees a leak otherwise, ASan a write before the
// table).
TEST_F(Classes, FullTableStoresNothingAtMinusOne) {
    // Every entry points to the same class, so no code is free. The vector holds bare pointers and
    // adds no references.
    std::vector<ClassValue*> table(kClassTableSize, classes['i']);
    const int code = genvtype(0, table.data());
    EXPECT_EQ(code, -1);
    EXPECT_EQ(sink.out, " Error> max number of classes exeeded\n");
    sink.out.clear();
    auto* cls = new ClassValue("spare", "sp", code, table.data());
    ValueRef hold(cls);
    // The single reference is the one from `hold`; a reference taken for the table would make it
    // two.
    EXPECT_EQ(cls->refCount(), 1);
    EXPECT_EQ(sink.out, "");
    EXPECT_EQ(std::count(table.begin(), table.end(), classes['i']), kClassTableSize);
    EXPECT_EQ(cls->InstanceType(), "spare");
    EXPECT_EQ(cls->makeSelection(0, nullptr), nullptr);
    auto* a = new GlobalVariableValue("a", new IntValue(1));
    ValueRef ka(a);
    cls->InsertObj(a, interp);  // no slot to write before the slot array
    EXPECT_EQ(cls->getCurrent(interp), nullptr);
    EXPECT_TRUE(cls->setCurrent(nullptr, interp));
    ValueRef names(cls->Name(nullptr, false, interp));
    EXPECT_EQ(names->size(0, -1), 0);
}

TEST_F(Classes, MakeInstanceOfAPointerTargetsTheSharedUntypedValue) {
    ClassValue* cls = new ClassValue("pointer", "ptr", VTPointer, classes);
    ValueRef made(cls->makeInstance(interp, 0, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type(), VTPointer);
    EXPECT_EQ(made->refCount(), 1);  // handed over with count 0
    EXPECT_EQ(static_cast<PointerValue*>(made.get())->target(), interp->noValue);
    // The global is cleared as well, because a null interpreter argument may be answered from it,
    // as classGetCurrent does in the hooks test.
    Current_Interpreter = nullptr;
    EXPECT_EQ(cls->makeInstance(nullptr, 0, 0), nullptr);  // no target: no pointer
    // Put back because this is a global that outlives the test body.
    Current_Interpreter = interp;
}

TEST_F(Classes, HooksReachTheClassObject) {
    HooksGuard guard;
    installClassHooks(vunHooks());
    ClassValue* cls = classes['i'];
    cls->addMethod(new UserFunctionValue(4, ""), "twice", 0, false, false);
    const VunHooks& h = vunHooks();
    ValueRef made(static_cast<Value*>(h.classMakeInstance(cls, interp, 'h')));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getType(1), 'h');
    EXPECT_EQ(h.classMakeInstance(cls, interp, 7), nullptr);
    EXPECT_EQ(h.className(cls), "integer");
    EXPECT_EQ(h.classShortName(cls), "int");
    EXPECT_EQ(h.classMethodCount(cls), 1);
    EXPECT_EQ(h.classMethodName(cls, 0), "twice");
    auto* a = new GlobalVariableValue("a", new IntValue(1));
    ValueRef ka(a);
    h.classInsertObj(cls, a, interp);
    EXPECT_EQ(h.classGetCurrent(cls, interp), a);
    // A null interpreter means the current one, so the answer is the same as on the line before.
    EXPECT_EQ(h.classGetCurrent(cls, nullptr), a);
    h.classDeleteObj(cls, a, interp);
    EXPECT_EQ(h.classGetCurrent(cls, interp), nullptr);
    // A table filled before any interpreter runs keeps no current object.
    Current_Interpreter = nullptr;
    h.classInsertObj(cls, a, nullptr);
    EXPECT_EQ(h.classGetCurrent(cls, nullptr), nullptr);
    Current_Interpreter = interp;
    // With the interpreter back there is still no current object: the insertion made without one
    // was dropped, not kept for later.
    EXPECT_EQ(h.classGetCurrent(cls, nullptr), nullptr);
}

// A function standing for a script one: answers the name of its argument,
// or nothing for the name "stop".
class NameOf : public Value {
public:
    NameOf() : Value(VTFunction, kOrdinaryFlags) {}
    Value* run(int n, Value** arguments, Interpreter*) override {
        if (n != 1) return nullptr;
        // The cast is unchecked, so the function must be handed the named variable itself and not
        // the value it holds.
        VunString name = static_cast<VunObjectValue*>(arguments[0])->name;
        if (name == "stop") return nullptr;
        Value* result = new StringValue(name);
        // run has to hand back one counted reference, and a new value starts without one.
        result->addRef();
        return result;
    }
};

TEST_F(Classes, ForEachRunsTheFunctionOverTheObjectsOfTheType) {
    ClassValue* cls = classes['i'];
    globals->Insert(new GlobalVariableValue("b", new IntValue(2)));
    globals->Insert(new GlobalVariableValue("t", new StringValue("x")));
    globals->Insert(new GlobalVariableValue("a", new IntValue(1)));
    ValueRef fn(new NameOf);
    ValueRef results(cls->ForEach(fn.get(), interp));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->type(), VTArray);
    ASSERT_EQ(results->size(0, -1), 2);
    // Index 1 is the second result: b comes first in the table, and the string `t` is skipped.
    ValueRef first = ValueRef::adopt(results->at(1, interp));
    EXPECT_EQ(std::string(first->asString(nullptr, nullptr).cs()), "a");
    // A null result ends the call with null (LSan: the partial array goes).
    globals->Insert(new GlobalVariableValue("stop", new IntValue(3)));
    EXPECT_EQ(cls->ForEach(fn.get(), interp), nullptr);
}

// run, at and At hand back one reference for the caller; eq answers a
// shared logical value without one.
TEST_F(Classes, ReferencesHandedBack) {
    ClassValue* cls = classes['i'];
    auto* constructor = new BuildFunctionValue("", makeSeven);
    cls->addConstructor(constructor);
    Value* made = cls->run(0, nullptr, interp);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->refCount(), 1);
    made->release();
    auto* n = new IntValue(8);
    globals->Insert(new GlobalVariableValue("n", n));
    // Read after the insertion, so that the variable's own reference is included and the
    // difference of one below belongs to the caller alone.
    const int held = n->refCount();
    Value* byName = cls->at("n");
    EXPECT_EQ(n->refCount(), held + 1);
    byName->release();
    ValueRef name(new StringValue("n"));
    Value* byIndex = cls->At(name.get(), interp);
    EXPECT_EQ(n->refCount(), held + 1);
    byIndex->release();
    // Releasing the answer of eq would take away a reference that the caller never received, from
    // a value shared by everyone.
    const int logicalCount = sharedLogical(true)->refCount();
    EXPECT_EQ(cls->eq(cls), sharedLogical(true));
    EXPECT_EQ(sharedLogical(true)->refCount(), logicalCount);
}

TEST_F(Classes, PrintAndWriteGiveTheNameOrTheInstances) {
    auto* cls = new ClassValue("quad", "qd", 'Q', classes);
    cls->print();
    EXPECT_EQ(sink.out, "quad");
    EXPECT_EQ(cls->asString(nullptr, nullptr), "quad");
    EXPECT_EQ(cls->asShortString(nullptr), "quad");
    struct Case {
        int style;
        const char* expected;
    } cases[] = {
        {1, "quad"},  // the vun style: the name
        {2, "{}"},    // others: the collection of its instances (none here),
        {7, ""},      // whose brace form refuses the styles but vun and text
    };
    VunOut out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        sink.out.clear();
        // The answer is true even for style 7, where no text comes out, so it cannot be used to
        // tell whether anything was written.
        EXPECT_TRUE(cls->write(out, "q", nullptr, nullptr, false, static_cast<RWStyle>(c.style)));
        EXPECT_EQ(sink.out, c.expected);
    }
    cls->release();
}

}  // namespace
