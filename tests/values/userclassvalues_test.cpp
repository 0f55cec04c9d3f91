// Script classes: type codes, parents, fields, class methods, properties,
// calling the class (copies, collections, positional fields, constructors,
// field initialisers of the whole chain), IsKidOf/IsParentOf, showing and
// the text forms. Bodies of script functions and field initialisers run
// through the fixture's stand-in for the code list.
#include "values/userclassvalues.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "tests/values/callable_fixture.h"
#include "values/classinstancevalues.h"
#include "values/nullvalues.h"
#include "values/propertyvalue.h"

namespace {

// Destructor calls of the counting destructor.
int destroyedInstances = 0;
// Filed as a destructor by countDestructions. It keeps its count in a file-level variable because
// the handler is a plain function with no object of its own to write to.
Value* countDestruction(int, Value**, Interpreter*) {
    ++destroyedInstances;
    return nullptr;
}

// Tests steer script code through `body`: it receives the start position of the function or
// initialiser being run, and returns 1 for success or 0 for failure. Giving each body its own
// start number is how a test tells which one ran.
class ScriptClasses : public CallableWorld {
protected:
    void SetUp() override {
        CallableWorld::SetUp();
        // The counter outlives a single test, so without this reset the expected counts would
        // depend on which tests ran earlier.
        destroyedInstances = 0;
        // Strings of digits convert to integers; nothing else converts.
        vunHooks().convertValue = [](void* value, int type, void*) -> void* {
            auto* v = static_cast<Value*>(value);
            // A null result tells the caller that no conversion exists, which is what turns a
            // positional argument into a type error.
            if (type != VTInteger || v->type() != VTString) return nullptr;
            const VunString& text = static_cast<StringValue*>(v)->text();
            // The first character decides: "12" passes and becomes 12, while "abc" and the empty
            // text are refused. The length test comes first so that text[0] is not read from an
            // empty string.
            if (text.length() == 0 || text[0] < '0' || text[0] > '9') return nullptr;
            return new IntValue(std::atoi(text.cs()));
        };
    }

    // A class filed in the fixture's table (which holds its one reference).
    UserClassValue* makeClass(const char* name, UserClassValue* parent = nullptr) {
        // The pointer returned is borrowed. A test that wants the class gone before the end
        // releases the table's reference itself, and must not use the pointer afterwards.
        return new UserClassValue(name, parent, classes);
    }

    // "point" with the integer fields x and y.
    UserClassValue* makePoint() {
        UserClassValue* point = makeClass("point");
        // Field numbering differs by call: x is 0 for fieldDefault and fieldName, but 1 for
        // name2index and for at and set_at on an instance.
        point->addField(new IntValue(0), "x", 0, false);
        point->addField(new IntValue(0), "y", 0, false);
        return point;
    }

    // Calls `cls` with the arguments; the result adopted.
    ValueRef call(UserClassValue* cls, std::vector<Value*> arguments) {
        // Fresh arguments arrive with a count of 0, so each is held for the length of the run and
        // freed on return unless something else took a reference. An argument the caller already
        // holds simply gets its count back.
        std::vector<ValueRef> held;
        for (Value* a : arguments) held.emplace_back(a);
        // The reference that run returns is taken over without adding another, so a newly made
        // instance ends up with a count of exactly 1.
        return ValueRef::adopt(
            cls->run(static_cast<int>(arguments.size()), arguments.data(), interp));
    }

    // The integer in field `position` of an instance.
    static int intField(const ValueRef& instance, int position) {
        // Positions start at 1 here, so position 1 of a "point" instance is x and position 2 is y.
        ValueRef field = ValueRef::adopt(instance->at(position, nullptr));
        EXPECT_TRUE(field && field->type() == VTInteger);
        // A missing field yields -1 after the failed expectation, so the test can go on and report
        // instead of reading through null.
        return field ? static_cast<IntValue*>(field.get())->value() : -1;
    }

    // A script method whose body starts at `bodyStart`, added to `cls`.
    static UserFunctionValue* addScriptMethod(UserClassValue* cls, const char* name, int bodyStart,
                                              std::vector<const char*> params = {}) {
        // `bodyStart` is the number that `body` later sees as `from`. The function is created
        // without a name, since the name is passed to addMethod.
        auto* method = new UserFunctionValue(bodyStart, "");
        for (const char* p : params) EXPECT_TRUE(method->addParam(p, nullptr, 0, VType{}));
        cls->addMethod(method, name, 0, false, false);
        return method;
    }

    // Gives a class the counting destructor.
    static void countDestructions(UserClassValue* cls) {
        // A destructor is a method named after its class with a leading tilde, so for class "rec"
        // this builds "~rec".
        VunString name("~");
        name += cls->name;
        cls->addMethod(new BuildFunctionValue("", countDestruction), name.cs(), 0, false, false);
    }
};

// ---- construction ----------------------------------------------------------

TEST_F(ScriptClasses, CodesAreTakenFrom899Down) {
    UserClassValue* a = makeClass("a");
    UserClassValue* b = makeClass("b");
    // Codes are handed out downwards: the first class gets 899 and the next 898. The code is also
    // the index of the class in the table.
    EXPECT_EQ(a->typeCode, 899);
    EXPECT_EQ(b->typeCode, 898);
    EXPECT_EQ(classes[899], a);
    EXPECT_TRUE(a->registered());
    EXPECT_TRUE(a->isUser());
    // Two different codes are in play: type() of the class object itself is VTClass, while
    // typeCode is what its instances report as their type.
    EXPECT_EQ(a->type(), VTClass);
    EXPECT_EQ(std::string(a->shortName), "");
    // kNoInit in both bounds marks a class without field initialisers, so calling it has no
    // initialiser body to run.
    EXPECT_EQ(a->initStart, UserClassValue::kNoInit);
    EXPECT_EQ(a->initEnd, UserClassValue::kNoInit);
    EXPECT_EQ(a->getTypePrefix(), "#>u");
    EXPECT_TRUE(a->isTextWritable());
    EXPECT_FALSE(a->require_make_new_subclass());
}

TEST_F(ScriptClasses, ClassMethodsIsParentOfAndIsKidOf) {
    UserClassValue* a = makeClass("a");
    for (const char* name : {"IsParentOf", "IsKidOf"}) {
        SCOPED_TRACE(name);
        auto* method = static_cast<BuildFunctionValue*>(a->getClassMethod(name));
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->name, name);
        EXPECT_EQ(method->flags(), kOrdinaryFlags);
        EXPECT_EQ(method->classMethod, 1);
        // The pair is made afresh for each class, and ownerClass ties each method object to the
        // class it was made for.
        EXPECT_EQ(method->ownerClass, a);
        ASSERT_EQ(method->overloads().count, 1);
        EXPECT_EQ(method->overloads().record(0)->nParams, 1);
        EXPECT_EQ(a->getMethod(name), nullptr);  // not an instance method
    }
    EXPECT_NE(a->getClassMethod("IsParentOf"), a->getClassMethod("IsKidOf"));
    // Comparing the handler itself catches the two names being bound to each other's routines,
    // which the checks on names and flags would not notice.
    EXPECT_EQ(static_cast<BuildFunctionValue*>(a->getClassMethod("IsKidOf"))
                  ->overloads()
                  .record(0)
                  ->handler,
              &fClassIsKidOf);
}

TEST_F(ScriptClasses, FullClassTableStoresNothing) {
    // Any non-null pointer makes a slot look taken. This one is put in the free slots without
    // adding references, so the slots have to be emptied again before the table is torn down.
    ClassValue* filler = classes[0];
    std::vector<int> filled;
    for (int code = 0; code < kClassTableSize; ++code) {
        if (classes[code] == nullptr) {
            classes[code] = filler;
            filled.push_back(code);
        }
    }
    // create reports the full table and gives null, whereas the constructor below cannot refuse
    // and leaves an object marked as unregistered with code -1.
    EXPECT_EQ(UserClassValue::create("late", nullptr, classes), nullptr);
    EXPECT_EQ(sink.out, " Error> max number of classes exeeded\n");
    auto* unregistered = new UserClassValue("late", nullptr, classes);
    EXPECT_FALSE(unregistered->registered());
    EXPECT_EQ(unregistered->typeCode, -1);
    EXPECT_EQ(unregistered->refCount(), 0);  // no table holds it
    // With the table still full, the subclass request fails in the same way and gives null.
    EXPECT_EQ(unregistered->make_new_subclass("later", classes), nullptr);
    // With a count of 0 there is no reference to release, so the object is disposed of as a
    // temporary.
    dropTemporary(unregistered);
    // Just the slots filled above are cleared; the classes that were there before the test keep
    // their places.
    for (int code : filled) classes[code] = nullptr;
    for (int code = 0; code < kClassTableSize; ++code) {
        if (classes[code] != nullptr) {
            EXPECT_NE(std::string(classes[code]->name.cs()), "late");
        }
    }
}

TEST_F(ScriptClasses, NewSubclassTakesThisClassAsParent) {
    UserClassValue* point = makePoint();
    UserClassValue* sub = point->make_new_subclass("point3", classes);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->parent, point);
    // The subclass is filed right after its parent, so it gets the next code down, for example 898
    // after 899.
    EXPECT_EQ(sub->typeCode, point->typeCode - 1);
    EXPECT_EQ(sub->flags(), kOrdinaryFlags);
    // Both fields are already there without any declaration in the subclass: x and y come from the
    // parent at creation.
    EXPECT_EQ(sub->fieldCount(), 2);
}

// ---- parents ---------------------------------------------------------------

TEST_F(ScriptClasses, SubclassStartsFromTheParentsMembers) {
    UserClassValue* point = makeClass("point");
    point->addField(new IntValue(0), "x", 4, false);
    point->addClassField(new IntValue(7), "count");
    UserFunctionValue* norm = addScriptMethod(point, "norm", 10);
    auto* make = new UserFunctionValue(11, "");
    point->addClassMethod(make, "make");
    // The parent is given its members before this line because the subclass takes them over when
    // it is constructed.
    UserClassValue* sub = makeClass("point3", point);
    sub->addField(new IntValue(0), "z", 2, false);

    EXPECT_EQ(sub->fieldCount(), 2);
    // Parent and child refer to the same default object, so changing that object in place would
    // show in both classes.
    EXPECT_EQ(sub->fieldDefault(0), point->fieldDefault(0));  // shared default
    EXPECT_EQ(sub->fieldSize("x"), 4);
    EXPECT_EQ(sub->fieldSize("z"), 2);
    // Adding z to the subclass must not reach back into the parent, which still has just x.
    EXPECT_EQ(point->fieldCount(), 1);
    EXPECT_EQ(sub->getMethod("norm"), norm);
    EXPECT_EQ(sub->getClassMethod("make"), make);  // shared
    // Its own IsKidOf, as every class gets.
    EXPECT_NE(sub->getClassMethod("IsKidOf"), point->getClassMethod("IsKidOf"));
    EXPECT_EQ(static_cast<RunableObjectValue*>(sub->getClassMethod("IsKidOf"))->ownerClass, sub);
    // The index string is a temporary, and it lives until the end of the full expression, so the
    // raw pointer handed to At stays valid during the call.
    ValueRef count = ValueRef::adopt(sub->At(ValueRef(new StringValue("count")).get(), interp));
    ASSERT_TRUE(count);
    EXPECT_EQ(static_cast<IntValue*>(count.get())->value(), 7);

    // The is_self_ queries separate what a class declares from what it took over: x came from the
    // parent, z was declared here.
    EXPECT_FALSE(sub->is_self_field("x", nullptr));
    EXPECT_TRUE(sub->is_self_field("z", nullptr));
    EXPECT_FALSE(sub->is_self_class_field("count", nullptr));
    EXPECT_FALSE(sub->is_self_method("norm"));
    // Asking by pointer has to agree with asking by name. The method object is shared, yet it
    // belongs to the parent.
    EXPECT_FALSE(sub->is_self_method(norm));
    EXPECT_TRUE(point->is_self_method("norm"));
    // Redefining an inherited name makes it the subclass's own from here on, while the parent's
    // entry still leads to the old function.
    addScriptMethod(sub, "norm", 20);
    EXPECT_TRUE(sub->is_self_method("norm"));
    EXPECT_EQ(point->getMethod("norm"), norm);  // the parent keeps its own
}

TEST_F(ScriptClasses, FurtherParentAppendsItsMembers) {
    UserClassValue* a = makeClass("a");
    a->addField(new IntValue(1), "p", 4, false);
    UserClassValue* b = makeClass("b");
    b->addField(new IntValue(2), "q", 8, false);
    b->addClassField(new IntValue(3), "shared");
    addScriptMethod(b, "bm", 30);
    UserClassValue* c = makeClass("c", a);
    // At this point c holds p from its first parent, so b's field q is appended behind it at index
    // 1.
    c->addParent(b);

    EXPECT_EQ(c->fieldCount(), 2);
    EXPECT_EQ(std::string(c->fieldName(1)), "q");
    ASSERT_NE(c->moreParents, nullptr);
    ASSERT_EQ(c->moreParents->size, 1);
    EXPECT_EQ(c->moreParents->data[0], b);
    // For each further parent the index of its first field is recorded. One field was there before
    // b was added, hence 1.
    EXPECT_EQ(c->parentFieldStart->data[0], 1);
    // Appended fields count as size 0, and a field added afterwards keeps
    // its own size at its own position.
    EXPECT_EQ(c->declaredSize(1), 0);
    EXPECT_EQ(c->fieldSize("q"), 0);
    // This guards the alignment of sizes and fields: the entry for q has to exist, even as 0, or
    // the 2 given for r would land at q's position.
    c->addField(new IntValue(0), "r", 2, false);
    EXPECT_EQ(c->fieldSize("r"), 2);
    EXPECT_EQ(c->declaredSize(2), 2);
    EXPECT_NE(c->getMethod("bm"), nullptr);
    // Positions from name2index start at 1, so "shared", the first class field of c, is found at
    // 1.
    EXPECT_EQ(c->classFields->name2index("shared", 0), 1);
    EXPECT_FALSE(b->isParentOf(c));  // further parents are not followed
    EXPECT_TRUE(a->isParentOf(c));
}

TEST_F(ScriptClasses, IsParentOfWalksFirstParentsOnly) {
    UserClassValue* a = makeClass("a");
    UserClassValue* b = makeClass("b", a);
    UserClassValue* c = makeClass("c", b);
    struct Row {
        UserClassValue* ancestor;
        UserClassValue* cls;
        bool expected;
    };
    // The chain is c<-b<-a. That makes a an ancestor of c by way of b, while a class is not its
    // own parent and a null class gives false rather than a crash.
    const Row rows[] = {
        {a, c, true},  {b, c, true},  {a, b, true},        {c, c, false},
        {c, a, false}, {b, a, false}, {a, nullptr, false},
    };
    for (const Row& row : rows) {
        // The null row needs a substitute text here, because its name cannot be read.
        SCOPED_TRACE(std::string(row.ancestor->name.cs()) + " of " +
                     (row.cls ? row.cls->name.cs() : "null"));
        EXPECT_EQ(row.ancestor->isParentOf(row.cls), row.expected);
    }
}

// ---- fields and class methods ---------------------------------------------

TEST_F(ScriptClasses, FieldsKeepTheirFirstDeclaration) {
    UserClassValue* cls = makeClass("rec");
    // The class takes this object as the field's default, so the raw pointer stays valid for the
    // comparison further down.
    Value* first = new IntValue(1);
    EXPECT_TRUE(cls->addField(first, "a", 2, true));
    // Held here because the class does not keep a second default for the same name. Declaring the
    // name again still reports success.
    ValueRef second(new IntValue(2));
    EXPECT_TRUE(cls->addField(second.get(), "a", 8, false));
    EXPECT_EQ(cls->fieldCount(), 1);
    EXPECT_EQ(cls->fieldDefault(0), first);
    // The private mark is a flag on the default value object itself, so a default shared between
    // classes carries its privacy along.
    EXPECT_TRUE(first->hasFlag(kFlagPrivateMember));
    // The size stays 2 from the first declaration; the 8 of the second is ignored together with
    // its value. An unknown name gives 0.
    EXPECT_EQ(cls->fieldSize("a"), 2);
    EXPECT_EQ(cls->fieldSize("none"), 0);
    // Names map to positions from 1 and unknown names to -1, whereas fieldDefault counts from 0.
    // Code that goes from a name to a default has to subtract 1.
    EXPECT_EQ(cls->name2index("a", 0), 1);
    EXPECT_EQ(cls->name2index("none", 0), -1);
    // Index 1 is just past the single field. Out of range gives a null default here and an empty
    // name below.
    EXPECT_EQ(cls->fieldDefault(1), nullptr);
    EXPECT_EQ(std::string(cls->fieldName(5)), "");
    cls->addClassField(new IntValue(5), "k");
    ValueRef other(new IntValue(6));
    cls->addClassField(other.get(), "k");
    // Class fields follow the same rule: the second "k" added no entry.
    EXPECT_EQ(cls->classFields->size(0, -1), 1);
}

TEST_F(ScriptClasses, ForwardClassMethodKeepsTheDefinedOne) {
    UserClassValue* cls = makeClass("rec");
    auto* defined = new UserFunctionValue(40, "");
    // Both flags are set so that the next check can show what addClassMethod does with them: the
    // private mark is kept and the running mark is cleared.
    defined->setFlag(kFlagPrivateMember | kFlagRunning);
    EXPECT_NE(cls->addClassMethod(defined, "make"), 0);
    EXPECT_EQ(defined->flags(), kOrdinaryFlags | kFlagPrivateMember);
    EXPECT_EQ(defined->name, "make");
    EXPECT_EQ(defined->classMethod, 1);
    EXPECT_EQ(defined->ownerClass, cls);
    // kNoBody makes this a mere announcement of the method. It is held here because the class
    // keeps the function that already has a body.
    ValueRef forward(new UserFunctionValue(UserFunctionValue::kNoBody, ""));
    EXPECT_EQ(cls->addClassMethod(forward.get(), "make"), 1);
    EXPECT_EQ(cls->getClassMethod("make"), defined);
    auto* redefined = new UserFunctionValue(50, "");
    cls->addClassMethod(redefined, "make");
    EXPECT_EQ(cls->getClassMethod("make"), redefined);
    // Every class starts with IsParentOf and IsKidOf, so "make" sits at position 3. Still being 3
    // shows that the redefinition took over the old entry instead of adding a fourth.
    EXPECT_EQ(cls->classMethods->name2index("make", 0), 3);  // replaced in place
    // at hands out a reference of its own, which is adopted so that the method's count is balanced
    // when viaAt goes.
    ValueRef viaAt = ValueRef::adopt(cls->at("make"));
    EXPECT_EQ(viaAt.get(), redefined);
}

TEST_F(ScriptClasses, CountsForTheCompiledCodeWriter) {
    UserClassValue* base = makeClass("base");
    base->addField(new IntValue(0), "a", 0, false);
    base->addClassField(new IntValue(0), "k");
    addScriptMethod(base, "m", 60);
    addScriptMethod(base, "n", 61);
    base->addClassMethod(new UserFunctionValue(62, ""), "make");
    // The subclass inherits m, n, a, k and make, then adds b, its own n and a built-in method, so
    // each count below has something it must leave out.
    UserClassValue* sub = makeClass("sub", base);
    sub->addField(new IntValue(0), "b", 0, false);
    addScriptMethod(sub, "n", 63);
    sub->addMethod(new BuildFunctionValue("", countDestruction), "builtin", 0, false, false);
    EXPECT_EQ(base->numSelfUserMethods(), 2);
    // The inherited m is not counted and neither is the built-in method, which leaves the
    // redefined n.
    EXPECT_EQ(sub->numSelfUserMethods(), 1);
    // Unlike the counts of own members, this one includes the inherited make. The built-in
    // IsParentOf and IsKidOf are left out.
    EXPECT_EQ(sub->numUserClassMethods(), 1);
    EXPECT_EQ(sub->numSelfUserFields(), 1);
    EXPECT_EQ(base->numSelfUserFields(), 1);
    EXPECT_EQ(sub->numSelfUserClassFields(), 0);
    EXPECT_FALSE(sub->has_forwards());
    // A method without a body is what makes the class report open forward declarations.
    sub->addMethod(new UserFunctionValue(UserFunctionValue::kNoBody, ""), "later", 0, false, false);
    EXPECT_TRUE(sub->has_forwards());
}

// ---- class-level access ------------------------------------------------------

TEST_F(ScriptClasses, IndexingReachesClassFieldsMethodsAndOptions) {
    UserClassValue* cls = makeClass("rec");
    cls->addClassField(new IntValue(5), "k");
    // This has to come before the table below, which reads cls->options once when it is built.
    cls->addOptionalArg("width", new IntValue(9));
    struct Row {
        const char* index;
        Value* expected;  // null: an integer of `number`
        int number;
    };
    // Rows with a pointer require that very object back; the others compare an integer value. One
    // index form thus reaches class fields, optional arguments, class methods and the options
    // collection alike.
    const Row rows[] = {
        {"k", nullptr, 5},
        {"width", nullptr, 9},
        {"IsKidOf", cls->getClassMethod("IsKidOf"), 0},
        {"options", cls->options, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        ValueRef v = ValueRef::adopt(cls->At(ValueRef(new StringValue(row.index)).get(), interp));
        ASSERT_TRUE(v);
        if (row.expected != nullptr) {
            EXPECT_EQ(v.get(), row.expected);
        } else {
            EXPECT_EQ(static_cast<IntValue*>(v.get())->value(), row.number);
        }
    }
    EXPECT_TRUE(cls->setIndValue(ValueRef(new StringValue("k")).get(),
                                 ValueRef(new IntValue(6)).get(), interp));
    ValueRef k = ValueRef::adopt(cls->At(ValueRef(new StringValue("k")).get(), interp));
    EXPECT_EQ(static_cast<IntValue*>(k.get())->value(), 6);
    // Class members are addressed by name, so an integer index is refused with a message and
    // nothing is stored.
    EXPECT_FALSE(cls->setIndValue(ValueRef(new IntValue(1)).get(), k.get(), interp));
    EXPECT_EQ(sink.errors,
              "type mismatch in index, use class['name'] or class[{'name1', 'name2', ...} ]\n");
}

TEST_F(ScriptClasses, InAcceptsInstancesOfSubclasses) {
    UserClassValue* base = makePoint();
    UserClassValue* sub = makeClass("point3", base);
    UserClassValue* other = makeClass("other");
    // A call without arguments gives an instance that holds the field defaults.
    ValueRef baseInstance = call(base, {});
    ValueRef subInstance = call(sub, {});
    ASSERT_TRUE(baseInstance && subInstance);
    struct Row {
        UserClassValue* cls;
        Value* value;
        bool expected;
    };
    ValueRef number(new IntValue(1));
    // Membership runs one way: an instance of point3 is in point, but an instance of point is not
    // in point3. A plain integer gives false rather than an error.
    const Row rows[] = {
        {base, baseInstance.get(), true}, {base, subInstance.get(), true},
        {sub, baseInstance.get(), false}, {other, subInstance.get(), false},
        {base, number.get(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cls->name.cs());
        // Logical results are shared objects, one for true and one for false, so comparing
        // pointers is enough.
        EXPECT_EQ(row.cls->in(row.value), sharedLogical(row.expected));
    }
}

// ---- calling the class -------------------------------------------------------

TEST_F(ScriptClasses, PositionalArgumentsFillTheFields) {
    UserClassValue* cls = makeClass("rec");
    // The default value also sets the type of the field: the integer 0 makes the text "12" go
    // through the conversion hook and arrive as 12.
    cls->addField(new IntValue(0), "n", 0, false);
    cls->addField(new NULLValue(VTUnknown), "any", 0, false);
    ValueRef made = call(cls, {new StringValue("12"), new StringValue("text")});
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isClassInstance());
    EXPECT_EQ(made->refCount(), 1);
    EXPECT_EQ(intField(made, 1), 12);  // converted to the field's type
    ValueRef any = ValueRef::adopt(made->at(2, nullptr));
    EXPECT_EQ(any->type(), VTString);  // a null field takes any type
    // An omitted argument leaves its field alone.
    ValueRef partial = call(cls, {new Value(kOrdinaryFlags), new IntValue(3)});
    ASSERT_TRUE(partial);
    EXPECT_EQ(intField(partial, 1), 0);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(ScriptClasses, PositionalArgumentRefusals) {
    UserClassValue* cls = makeClass("rec");
    countDestructions(cls);
    cls->addField(new IntValue(0), "n", 0, false);
    // The refusal message names the callable on top of the call stack, so a function called
    // "caller" is put there. That stack takes no reference; `keep` holds the function until after
    // the pop.
    auto* running = new UserFunctionValue(1, "caller");
    ValueRef keep(running);
    interp->callStack->push(running);
    // The snapshot is taken after the push, so it already includes "caller". Every failed call has
    // to return to this depth.
    const StackCounts before = counts();
    struct Row {
        std::vector<Value*> arguments;
        const char* message;
    };
    // The first row fails in the conversion hook, since "abc" does not start with a digit. The
    // second has two arguments for one field. The values are freed inside call, so a row can be
    // used just once.
    const Row rows[] = {
        {{new StringValue("abc")}, "wrong argument type 'string' vs 'integer'\n"},
        {{new IntValue(1), new IntValue(2)}, "wrong arguments in 'caller'"},
    };
    int expectedDestructions = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        sink.errors.clear();
        EXPECT_FALSE(call(cls, row.arguments));
        EXPECT_EQ(sink.errors, row.message);
        EXPECT_EQ(counts(), before);
        // The failed instance is released.
        EXPECT_EQ(destroyedInstances, ++expectedDestructions);
    }
    interp->callStack->pop();
    sink.errors.clear();
    EXPECT_FALSE(call(cls, {new IntValue(1), new IntValue(2)}));
    EXPECT_EQ(sink.errors, "");  // no running callable: nothing named
}

TEST_F(ScriptClasses, OneInstanceArgumentGivesACopy) {
    UserClassValue* point = makePoint();
    int constructorRuns = 0;
    // A method with the name of its class is the constructor, so this one runs when "point" is
    // called with an ordinary argument.
    addScriptMethod(point, "point", 500, {"a"});
    body = [&](Interpreter*, int from) {
        if (from == 500) ++constructorRuns;
        return 1;
    };
    ValueRef original = call(point, {new IntValue(4)});
    ASSERT_TRUE(original);
    EXPECT_EQ(constructorRuns, 1);
    // x is changed after construction so that the copy can be told from a fresh instance: copying
    // the current state gives 8, the default would give 0.
    ASSERT_TRUE(original->set_at(1, ValueRef(new IntValue(8)).get()));
    ValueRef copy = call(point, {original.get()});
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->refCount(), 1);
    EXPECT_EQ(intField(copy, 1), 8);
    EXPECT_EQ(constructorRuns, 1);  // the constructor did not run again
}

TEST_F(ScriptClasses, CollectionArgumentConvertsWithTwoOrMoreFields) {
    UserClassValue* point = makePoint();
    auto* items = new CollectionValue(0, nullptr);
    // The items are put in out of field order, with one that matches no field. Matching goes by
    // name, so x becomes 1 and y becomes 3, and "other" is dropped.
    items->Insert(ValueRef(new IntValue(3)).get(), "y", -1, false);
    items->Insert(ValueRef(new IntValue(1)).get(), "x", -1, false);
    items->Insert(ValueRef(new IntValue(9)).get(), "other", -1, false);
    ValueRef made = call(point, {items});
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isClassInstance());
    EXPECT_EQ(made->refCount(), 1);
    EXPECT_EQ(intField(made, 1), 1);
    EXPECT_EQ(intField(made, 2), 3);

    // A named object among the items is shared, not copied.
    UserClassValue* pair = makeClass("pair");
    pair->addField(new NULLValue(VTUnknown), "f", 0, false);
    pair->addField(new NULLValue(VTUnknown), "n", 0, false);
    auto* function = new UserFunctionValue(1, "f");
    // This reference keeps the function alive after the instance and the collection are both gone,
    // so that its count can still be read at the end.
    ValueRef keepFunction(function);
    auto* named = new CollectionValue(0, nullptr);
    named->Insert(function, "f", -1, false);
    named->Insert(ValueRef(new IntValue(2)).get(), "n", -1, false);
    // Taken while the collection holds its share. call frees the collection and the inner block
    // ends the instance, so the count must end up one lower; a copy or a leaked reference would
    // show here.
    const int functionRefs = function->refCount();
    {
        ValueRef pairMade = call(pair, {named});
        ASSERT_TRUE(pairMade);
        ValueRef f = ValueRef::adopt(pairMade->at(1, nullptr));
        EXPECT_EQ(f.get(), function);
    }
    EXPECT_EQ(function->refCount(), functionRefs - 1);  // only the collection's went

    // With one field the collection is the first field's value.
    UserClassValue* box = makeClass("box");
    box->addField(new NULLValue(VTUnknown), "content", 0, false);
    auto* content = new CollectionValue(0, nullptr);
    content->Insert(ValueRef(new IntValue(1)).get(), "x", -1, false);
    // An extra reference keeps the collection alive after call lets go of it, so that its address
    // can be compared. It is given back in the last line of the test.
    content->addRef();
    ValueRef boxed = call(box, {content});
    ASSERT_TRUE(boxed);
    ValueRef field = ValueRef::adopt(boxed->at(1, nullptr));
    EXPECT_EQ(field.get(), content);
    content->release();
}

TEST_F(ScriptClasses, ConstructorRunsWithTheInstanceAsThis) {
    UserClassValue* point = makePoint();
    addScriptMethod(point, "point", 500, {"a"});
    // Running a constructor pushes onto several stacks. The comparison at the end shows that all
    // of them were popped again.
    const StackCounts before = counts();
    Value* seenThis = nullptr;
    Value* seenRunning = nullptr;
    body = [&](Interpreter* I, int from) {
        if (from != 500) return 1;
        // The raw pointer is noted while the constructor runs and compared afterwards with the
        // returned instance, which shows that no copy is made in between.
        seenThis = I->thisStack->top();
        seenRunning = I->callStack->top();
        // Field 2 is y. Finding 42 there afterwards proves that the constructor wrote into the
        // object the caller receives.
        seenThis->set_at(2, ValueRef(new IntValue(42)).get());
        return 1;
    };
    ValueRef made = call(point, {new IntValue(5)});
    ASSERT_TRUE(made);
    EXPECT_EQ(seenThis, made.get());
    EXPECT_EQ(seenRunning, point->getMethod("point"));
    EXPECT_EQ(intField(made, 1), 0);  // no positional filling with a constructor
    EXPECT_EQ(intField(made, 2), 42);
    EXPECT_EQ(counts(), before);
}

TEST_F(ScriptClasses, FailingConstructorOrInitialiserReleasesTheInstance) {
    struct Row {
        const char* what;
        bool withConstructor;
        int failingStart;
    };
    // Start 500 is the constructor and 100 the field initialiser. In the first row the initialiser
    // succeeds and the constructor fails; in the second there is no constructor and the
    // initialiser itself fails.
    const Row rows[] = {{"constructor", true, 500}, {"initialiser", false, 100}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        UserClassValue* cls = makePoint();
        countDestructions(cls);
        cls->initStart = 100;
        cls->initEnd = 110;
        if (row.withConstructor) addScriptMethod(cls, "point", 500);
        body = [&](Interpreter*, int from) { return from == row.failingStart ? 0 : 1; };
        // The class of the previous round had a counting destructor too, so the counter starts
        // again for each row.
        destroyedInstances = 0;
        const StackCounts before = counts();
        // Running script code moves the program counter. A failure has to put it back just as a
        // success does, or the caller would go on at the wrong place.
        const int savedPc = interp->pc;
        EXPECT_FALSE(call(cls, {}));
        EXPECT_EQ(destroyedInstances, 1);
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(interp->pc, savedPc);
        // Each round makes its own "point", so the old one is taken away before the next begins.
        cls->release();  // the table's reference
    }
}

TEST_F(ScriptClasses, InitialisersRunFromTheMostDistantAncestor) {
    std::vector<int> ran;
    body = [&](Interpreter* I, int from) {
        ran.push_back(from);
        // The body spoils the program counter on purpose. Seeing 7 again after the call shows that
        // it is restored by the call and not merely left untouched.
        I->pc = 12345;  // the caller's program counter comes back
        return 1;
    };
    struct Row {
        int levels;
    };
    // The longer chain guards against a fixed limit on how many ancestors are visited: with 12
    // levels, 12 initialisers have to run.
    for (const Row& row : {Row{3}, Row{12}}) {
        SCOPED_TRACE(row.levels);
        ran.clear();
        std::vector<UserClassValue*> chain;
        UserClassValue* parent = nullptr;
        for (int k = 0; k < row.levels; ++k) {
            parent = makeClass(("level" + std::to_string(k)).c_str(), parent);
            // level0 is the root and gets start 1000, level1 gets 1001 and so on. Running the most
            // distant ancestor first therefore gives rising numbers.
            parent->initStart = 1000 + k;
            parent->initEnd = 1001 + k;
            chain.push_back(parent);
        }
        interp->pc = 7;
        ValueRef made = call(chain.back(), {});
        ASSERT_TRUE(made);
        EXPECT_EQ(interp->pc, 7);
        ASSERT_EQ(static_cast<int>(ran.size()), row.levels);  // every ancestor
        for (int k = 0; k < row.levels; ++k) EXPECT_EQ(ran[k], 1000 + k);
        // The instance goes before its classes, and the classes then go from the most derived one
        // up to the root.
        made = ValueRef();
        for (auto c = chain.rbegin(); c != chain.rend(); ++c) (*c)->release();
    }
}

TEST_F(ScriptClasses, ParentCycleMadeByHandIsWalkedOnce) {
    UserClassValue* a = makeClass("a");
    UserClassValue* b = makeClass("b", a);
    // The pointer is set directly, without taking a reference on b, so it has to be cleared the
    // same way before the classes are destroyed.
    a->parent = b;  // a cycle no declaration can make
    a->initStart = 1;
    b->initStart = 2;
    std::vector<int> ran;
    body = [&](Interpreter*, int from) {
        ran.push_back(from);
        return 1;
    };
    ValueRef made = call(a, {});
    ASSERT_TRUE(made);
    // From a the walk collects a, then b, then meets a again and stops. Running the farthest first
    // gives b's 2 and then a's 1.
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    EXPECT_TRUE(a->isParentOf(b));
    EXPECT_TRUE(b->isParentOf(a));
    a->showing(true);
    // The comparison takes the first line of the output, where the type chain has to end after b
    // instead of repeating a.
    EXPECT_EQ(sink.out.substr(0, sink.out.find('\n')), "Class: a ( id=U, type=a<-b )");
    made = ValueRef();
    // Cutting the cycle restores a to the state in which it was made, without a parent.
    a->parent = nullptr;
}

TEST_F(ScriptClasses, InitInstanceWithEmptyThisStackAndNoArguments) {
    UserClassValue* cls = makePoint();
    // With no instance on the stack, no arguments and no initialisers there is nothing to do, and
    // that counts as success.
    EXPECT_EQ(cls->initInstance(0, nullptr, interp, nullptr), sharedLogical(true));
    Value* argument = new IntValue(1);
    ValueRef hold(argument);
    // An argument needs an instance to be stored in, so the same call with one argument is refused
    // with null.
    EXPECT_EQ(cls->initInstance(1, &argument, interp, nullptr), nullptr);
    // A caller of makeInstance has to take the first reference itself. Adopting the pointer, as is
    // done for the result of run, would miss that reference.
    ValueRef made(cls->makeInstance(interp, 0, 0));
    EXPECT_EQ(made->refCount(), 1);  // handed over with count 0, held here
    // Field initialisers need an instance for `this`.
    cls->initStart = 100;
    int runs = 0;
    body = [&](Interpreter*, int) { return ++runs; };
    EXPECT_EQ(cls->initInstance(0, nullptr, interp, nullptr), nullptr);
    // The refusal comes before any initialiser is started, so no body runs without its `this`.
    EXPECT_EQ(runs, 0);
}

TEST_F(ScriptClasses, MakeInstanceHasTheDefaults) {
    UserClassValue* point = makePoint();
    ValueRef made(point->makeInstance(interp, 0, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type(), point->typeCode);
    EXPECT_EQ(made->flags(), kOrdinaryFlags | kFlagClassInstance);
    EXPECT_EQ(made->size(0, 0), 2);
}

// ---- properties ------------------------------------------------------------

TEST_F(ScriptClasses, PropertyHandlersByNameAndTheirRefusals) {
    UserClassValue* cls = makePoint();
    addScriptMethod(cls, "getX", 600);
    UserFunctionValue* setter = addScriptMethod(cls, "setX", 610, {"v"});
    struct Row {
        const char* read;
        const char* write;
        const char* name;
        bool ok;
        const char* message;
        const char* shortText;
    };
    // A read handler may be a method or a field, as "y" shows, while a write handler has to be a
    // method. That is why one refusal says "member" and the other "method".
    const Row rows[] = {
        {"getX", "setX", "px", true, "", "read:getX  write:setX"},
        {"y", "", "py", true, "", "read:"},
        {"none", "", "p1", false, "class 'point' has no member 'none'\n", nullptr},
        {"getX", "none", "p2", false, "class 'point' has no method 'none'\n", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sink.errors.clear();
        EXPECT_EQ(cls->addProperty(row.read, row.write, row.name, false), row.ok);
        EXPECT_EQ(sink.errors, row.message);
        const int pos = cls->name2index(row.name, 0);
        if (!row.ok) {
            // A refused property leaves no field behind, even in the last row, where the read
            // handler was fine.
            EXPECT_EQ(pos, -1);
            continue;
        }
        Value* property = cls->fieldDefault(pos - 1);
        ASSERT_EQ(property->type(), VTProperty);
        // The short text names handler methods. A property that reads a field has none to name, so
        // "read:" stands alone.
        EXPECT_EQ(property->asShortString(nullptr), row.shortText);
        EXPECT_EQ(cls->fieldSize(row.name), 0);
    }
    // Becoming a write handler changes the method itself: the flag stays on setX, which the class
    // still offers as an ordinary method.
    EXPECT_TRUE(setter->hasFlag(kFlagNullFirstArgRuns));
}

// The new integer has a count of 0 and belongs to whoever receives it. The showing tests also use
// this routine as a filler handler for constructor overloads.
Value* readSeven(int, Value**, Interpreter*) { return new IntValue(7); }
Value* acceptAny(int, Value**, Interpreter*) { return new IntValue(1); }

TEST_F(ScriptClasses, PropertyHandlersByBuiltinRoutines) {
    UserClassValue* cls = makeClass("rec");
    EXPECT_TRUE(cls->addProperty(readSeven, acceptAny, "color", true));
    EXPECT_TRUE(cls->addProperty(readSeven, nullptr, "size", false));
    auto* color = static_cast<PropertyValue*>(cls->fieldDefault(0));
    // Built-in routines carry no name, so one is made from the property's: "color" becomes
    // GetColor and SetColor. Without a write routine, as for "size", the write part is missing.
    EXPECT_EQ(color->asShortString(nullptr), "read:GetColor  write:SetColor");
    EXPECT_TRUE(color->indexed());
    EXPECT_EQ(cls->fieldDefault(1)->asShortString(nullptr), "read:GetSize");
    ValueRef made = call(cls, {});
    ASSERT_TRUE(made);
    // The this stack owns a reference to what it holds, unlike the call stack. Each push therefore
    // needs an addRef first, and each pop a release.
    made->addRef();
    interp->thisStack->push(made.get());
    ValueRef seven = ValueRef::adopt(color->getValue(interp));
    ASSERT_TRUE(seven);
    EXPECT_EQ(static_cast<IntValue*>(seven.get())->value(), 7);
    interp->thisStack->pop()->release();
}

TEST_F(ScriptClasses, PropertiesAreReboundInASubclass) {
    UserClassValue* base = makePoint();
    addScriptMethod(base, "getX", 600);
    ASSERT_TRUE(base->addProperty("getX", "", "px", false));
    base->correct_properties();
    UserClassValue* sub = makeClass("point3", base);
    // The subclass's getX has to be in place before correct_properties runs, since that call is
    // what binds the inherited property to the new method.
    addScriptMethod(sub, "getX", 700);
    sub->correct_properties();
    int lastRead = 0;
    body = [&](Interpreter*, int from) {
        lastRead = from;
        return 1;
    };
    struct Row {
        UserClassValue* cls;
        int expectedBody;
    };
    for (const Row& row : {Row{base, 600}, Row{sub, 700}}) {
        SCOPED_TRACE(row.cls->name.cs());
        ValueRef made = call(row.cls, {});
        ASSERT_TRUE(made);
        const int pos = row.cls->name2index("px", 0);
        // The property object is taken straight from the instance's field, counted from 0, so that
        // its getValue can be run by hand with the instance as `this`.
        Value* property = static_cast<ClassInstanceValue*>(made.get())->fieldAt(pos - 1);
        ASSERT_EQ(property->type(), VTProperty);
        made->addRef();
        interp->thisStack->push(made.get());
        ValueRef read = ValueRef::adopt(property->getValue(interp));
        interp->thisStack->pop()->release();
        EXPECT_EQ(lastRead, row.expectedBody);
    }
    // Index 2 is px, behind x and y. The subclass has a property object of its own; rebinding a
    // shared one would have made the base read through body 700 as well.
    EXPECT_NE(sub->fieldDefault(2), base->fieldDefault(2));
}

TEST_F(ScriptClasses, PropertyPassRunsTheWriteHandlerTwice) {
    UserClassValue* cls = makeClass("rec");
    cls->addField(new IntValue(0), "n", 0, false);
    addScriptMethod(cls, "setN", 800, {"v"});
    ASSERT_TRUE(cls->addProperty("n", "setN", "pn", false));
    int writes = 0;
    body = [&](Interpreter*, int from) {
        if (from == 800) ++writes;
        return 1;
    };
    const StackCounts before = counts();
    // The omitted argument skips n, so the 5 goes to the property pn and reaches it through setN.
    ValueRef made = call(cls, {new Value(kOrdinaryFlags), new IntValue(5)});
    ASSERT_TRUE(made);
    // One value for the property leads to two runs of its write handler. Handlers with side
    // effects depend on this number, so a change to it should be deliberate.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(counts(), before);
}

// ---- IsKidOf and IsParentOf -----------------------------------------------------

TEST_F(ScriptClasses, IsKidOfAndIsParentOf) {
    UserClassValue* a = makeClass("a");
    UserClassValue* b = makeClass("b", a);
    UserClassValue* c = makeClass("c", b);
    ValueRef aInstance = call(a, {});
    ValueRef cInstance = call(c, {});
    struct Row {
        Value* receiver;
        const char* method;
        Value* argument;
        bool expected;
    };
    // A class counts as its own kid when it is passed as a class, but not when an instance of it
    // is passed. IsParentOf is strict for classes: a is not its own parent. An instance as
    // receiver stands for its class.
    const Row rows[] = {
        {c, "IsKidOf", c, true},
        {c, "IsKidOf", a, true},
        {a, "IsKidOf", c, false},
        {c, "IsKidOf", cInstance.get(), false},
        {c, "IsKidOf", aInstance.get(), true},
        {a, "IsParentOf", a, false},
        {a, "IsParentOf", c, true},
        {c, "IsParentOf", a, false},
        {a, "IsParentOf", cInstance.get(), true},
        {b, "IsParentOf", aInstance.get(), false},
        {aInstance.get(), "IsParentOf", c, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.receiver->obj_name(false).cs()) + "." + row.method + "(" +
                     row.argument->obj_name(false).cs() + ")");
        // The this-class stack owns its entries, so the reference added here is the one released
        // after the pop.
        row.receiver->addRef();
        interp->thisClassStack->push(row.receiver);
        Value* argument = row.argument;
        // The method object is fetched from a in every row, even when the receiver is b or c. The
        // answer has to follow the receiver on the stack, not the class the method came from.
        ValueRef answer = ValueRef::adopt(a->getClassMethod(row.method)->run(1, &argument, interp));
        interp->thisClassStack->pop()->release();
        EXPECT_EQ(answer.get(), sharedLogical(row.expected));
    }
    EXPECT_EQ(sink.errors, "");
}

TEST_F(ScriptClasses, IsKidOfRefusesOtherReceiversAndArguments) {
    UserClassValue* a = makeClass("a");
    Value* method = a->getClassMethod("IsKidOf");
    // The error text takes the method's name from the top of the call stack. No reference is
    // added, as the class keeps the method alive.
    interp->callStack->push(method);
    ValueRef number(new IntValue(1));
    struct Row {
        const char* what;
        Value* receiver;  // null: empty this-class stack
        Value* argument;
    };
    // Each row breaks one condition: no receiver at all, an argument that is a class but not a
    // script class, an argument that is no class or instance, and a receiver of that kind.
    const Row rows[] = {
        {"empty stack", nullptr, a},
        {"built-in class argument", a, classes['i']},
        {"integer argument", a, number.get()},
        {"integer receiver", number.get(), a},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sink.errors.clear();
        if (row.receiver != nullptr) {
            row.receiver->addRef();
            interp->thisClassStack->push(row.receiver);
        }
        Value* argument = row.argument;
        // The routine is called directly, so the refusal seen is its own and not that of an
        // argument check made earlier.
        EXPECT_EQ(fClassIsKidOf(1, &argument, interp), nullptr);
        EXPECT_EQ(sink.errors, "wrong arguments in 'IsKidOf'");
        if (row.receiver != nullptr) interp->thisClassStack->pop()->release();
    }
    interp->callStack->pop();
}

TEST_F(ScriptClasses, ThisClassStackReleasesWhatIsLeftWithTheInterpreter) {
    UserClassValue* a = makeClass("a");
    const int held = a->refCount();
    {
        Interpreter other(nullptr, globals, nullptr, nullptr);
        EXPECT_EQ(other.thisClassStack->capacity, 100);
        // This reference is handed to the stack and deliberately not popped. When `other` is
        // destroyed at the end of the block, the count has to be back at `held`.
        a->addRef();
        other.thisClassStack->push(a);
    }
    EXPECT_EQ(a->refCount(), held);
}

// ---- showing and text forms ---------------------------------------------------

BuildFunctionValue* overloads(ClassValue** classes, std::initializer_list<const char*> texts) {
    // The function has no handler of its own; the overloads are added one by one from template
    // texts. In the output below "i_n" appears as n=int and "s_t" as t=str.
    auto* fn = new BuildFunctionValue("", nullptr);
    for (const char* text : texts)
        EXPECT_TRUE(fn->addTemplate(readSeven, text, classes, nullptr, false, false));
    return fn;
}

TEST_F(ScriptClasses, ShowingWithOneAndTwoConstructorOverloads) {
    struct Row {
        std::initializer_list<const char*> texts;
        const char* expected;
    };
    // Headings follow the number of entries: a single field stays on the line of "Member:", and a
    // second overload turns "Constructor:" into "Constructors:".
    const Row rows[] = {
        {{"i_n"},
         "Class: quad ( id=U )\n  Member: integer side = 0\n"
         "  Constructor:\n    quad( n=int );\n"},
        {{"i_n", "s_t"},
         "Class: quad ( id=U )\n  Member: integer side = 0\n"
         "  Constructors:\n    quad( n=int );\n    quad( t=str );\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        sink.out.clear();
        UserClassValue* quad = makeClass("quad");
        quad->addField(new IntValue(0), "side", 0, false);
        quad->addConstructor(overloads(classes, row.texts));
        quad->show(nullptr, nullptr, nullptr, false);
        EXPECT_EQ(sink.out, row.expected);
        // Each round makes a new "quad", so the old one leaves the table first.
        quad->release();
    }
}

TEST_F(ScriptClasses, ShowingListsOwnFieldsAndMethods) {
    UserClassValue* point = makePoint();
    point->addField(new StringValue("a"), "label", 4, true);
    // This method shares the name of the class, so it is listed under "Constructor:" and not among
    // the functions.
    addScriptMethod(point, "point", 500, {"x", "y"});
    addScriptMethod(point, "norm", 510);
    ASSERT_TRUE(point->addProperty("x", "", "px", false));
    point->showing(true);
    EXPECT_EQ(sink.out,
              "Class: point ( id=U )\n"
              "  Members: \n"
              "    integer x = 0\n"
              "    integer y = 0\n"
              "    private string label = \"a\"\n"
              "    property px = read:\n"
              "  Constructor:\n"
              "    point( x y );\n"
              "  Function:\n"
              "    norm();\n");
    sink.out.clear();
    UserClassValue* sub = makeClass("point3", point);
    // point3 adds nothing of its own, yet it still has to appear in the type chain of point4.
    UserClassValue* subsub = makeClass("point4", sub);
    subsub->addField(new IntValue(0), "z", 0, false);
    addScriptMethod(subsub, "volume", 520);
    subsub->showing(true);
    // Members taken over from point, including its constructor, are not repeated. The heading is
    // plural although z is the one field listed.
    EXPECT_EQ(sink.out,
              "Class: point4 ( id=U, type=point4<-point3<-point )\n"
              "  Members: \n"
              "    integer z = 0\n"
              "  Function:\n"
              "    volume();\n");
}

TEST_F(ScriptClasses, ShowingUntypedFieldsOnOneLine) {
    UserClassValue* bag = makeClass("bag");
    // A bare Value has neither type nor content to print, so such fields are listed by name alone,
    // side by side.
    bag->addField(new Value(kOrdinaryFlags), "a", 0, false);
    bag->addField(new Value(kOrdinaryFlags), "b", 0, false);
    // With false the "Class:" line is left out and the output starts with the members.
    bag->showing(false);
    EXPECT_EQ(sink.out, "  Members: \n    a b \n");
    sink.out.clear();
    UserClassValue* one = makeClass("one");
    one->addField(new NULLValue(VTUnknown), "n", 0, false);
    one->showing(false);
    EXPECT_EQ(sink.out, "  Member: null n\n");
}

TEST_F(ScriptClasses, PluralsTextAndDeclarationText) {
    UserClassValue* cls = makeClass("point");
    EXPECT_EQ(cls->hasPlurals(), 3);  // made by the system
    cls->plural = 0;                  // the compiler clears it for a class with a body
    EXPECT_EQ(cls->hasPlurals(), 0);
    const char* source = "class point { x = 1; } trailing";
    // Offset 5 is the blank after "class" and offset 22 lies just behind the closing brace, so the
    // text covers " point { x = 1; }" and stops short of " trailing".
    cls->textBegin = source + 5;
    cls->textEnd = source + 22;
    EXPECT_EQ(cls->asString(nullptr, nullptr), cls->Type(0) + " point { x = 1; }");
}

TEST_F(ScriptClasses, FromTextCompilesOneClassDeclarationOnly) {
    UserClassValue* cls = makeClass("point");
    struct Seen {
        std::string text;
        int kind = 0;
        bool anyName = false;
        bool refuse = false;
    };
    // Static, so that the hook lambdas can reach it without capturing anything. It is reset in the
    // next line because a static keeps its contents when the test is run again.
    static Seen seen;
    seen = Seen{};
    // Mere storage to form a reference from. The reading hook below ignores its stream argument
    // and supplies the text itself.
    char stream[16] = {};
    VunIn& in = *reinterpret_cast<VunIn*>(stream);
    VunString error;
    // The order of the steps matters, since hooks stay in place once they are set: first neither
    // hook, then the reader alone, then both. Each stage before the last has to fail.
    EXPECT_FALSE(cls->fromText(interp, in, error, "", false, RWStyle{}, false));  // no hooks
    vunHooks().readRestOfInput = [](void*, VunString& text) {
        text = " point { x = 1; }";
        return true;
    };
    EXPECT_FALSE(cls->fromText(interp, in, error, "", false, RWStyle{}, false));  // no compiler
    vunHooks().compileDeclaration = [](const char* text, int length, int kind, const char* name,
                                       void*) -> void* {
        seen.text.assign(text, length);
        seen.kind = kind;
        // A null name places no demand on what the declared class is called, so the test records
        // that none was passed.
        seen.anyName = name == nullptr;
        // The returned object stands in for a compiled class; being non-null is enough for
        // fromText to report success.
        return seen.refuse ? nullptr : Current_Interpreter->noValue;
    };
    EXPECT_TRUE(cls->fromText(interp, in, error, "", false, RWStyle{}, false));
    EXPECT_EQ(seen.text, " point { x = 1; }");
    EXPECT_EQ(seen.kind, VTClass);
    EXPECT_TRUE(seen.anyName);
    // Same input and same hooks, but the compiler now gives null, which fromText has to pass on as
    // a failure.
    seen.refuse = true;
    EXPECT_FALSE(cls->fromText(interp, in, error, "", false, RWStyle{}, false));
}

}  // namespace
