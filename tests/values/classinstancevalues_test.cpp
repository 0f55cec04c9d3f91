// Class instances: fields from the class defaults, positions, assignment
// with conversion and through properties, indexing, names, methods, the
// operator and conversion method table, field-wise equality, text,
// copying, destruction with destructor methods and safe pointers, and the
// packing into C structures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "tests/values/callable_fixture.h"
#include "values/classinstancevalues.h"
#include "values/nullvalues.h"
#include "values/pointervalue.h"
#include "values/propertyvalue.h"
#include "values/userclassvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

namespace {

// A callable method whose body is a test lambda; the body's answer must
// carry one reference for the caller, as every `run` answer does.
class Method : public Value {
public:
    using Body = std::function<Value*(int, Value**, Interpreter*)>;
    explicit Method(Body body) : Value(VTFunction, kOrdinaryFlags), body(std::move(body)) {}
    // The override would hide the other overloads of `run`, so the using declaration below brings
    // them back into scope.
    Value* run(int n, Value** arguments, Interpreter* I) override { return body(n, arguments, I); }
    using Value::run;
    Body body;
};

// `v` with one reference added, as a `run` answer.
Value* held(Value* v) {
    // Turns a new value, which starts without holders, into an answer the caller has to release. A
    // shared value gets one reference more, which the caller gives back in the same way.
    v->addRef();
    return v;
}

// The cast is not checked, so the caller must know that the value is an integer; the tests compare
// type() first where that is in question.
int intOf(Value* v) { return static_cast<IntValue*>(v)->value(); }
std::string textOf(Value* v) { return v->asString(nullptr, nullptr).cs(); }

class Instances : public CallableWorld {
protected:
    void TearDown() override {
        // Reset before the base class releases the classes, so a test that set this global flag
        // influences neither the tear-down nor the next test.
        DestroyingShell = false;
        CallableWorld::TearDown();
    }

    // A script class with integer fields "x" = 5 and "y" = 6.
    UserClassValue* point(const char* name = "Point") {
        // The class is created with the fixture's class table, whose entries
        // CallableWorld::TearDown releases. Tests therefore keep a plain pointer and do not
        // release it.
        UserClassValue* cls = UserClassValue::create(name, nullptr, classes);
        cls->addField(new IntValue(5), "x", 0, false);
        cls->addField(new IntValue(6), "y", 0, false);
        return cls;
    }

    // A script class "YX" with the names of point's fields in the other
    // order: "y" = 60, then "x" = 50.
    UserClassValue* reversedPoint() {
        // All four defaults differ (5, 6, 60, 50), so a value read from the wrong class or the
        // wrong position is recognised by its number alone.
        UserClassValue* cls = UserClassValue::create("YX", nullptr, classes);
        cls->addField(new IntValue(60), "y", 0, false);
        cls->addField(new IntValue(50), "x", 0, false);
        return cls;
    }

    // A new instance held by the test.
    ValueRef instanceOf(UserClassValue* cls) {
        // The ValueRef constructor adds a reference, so the new instance starts with a count of 1.
        // ValueRef::adopt, used for the answers of `at` and `run`, takes over a reference that is
        // already counted.
        return ValueRef(new ClassInstanceValue(cls, kOrdinaryFlags));
    }

    static ClassInstanceValue* inst(const ValueRef& r) {
        return static_cast<ClassInstanceValue*>(r.get());
    }

    // A method that records its calls and answers a new integer `answer`.
    Method* recorder(int answer, std::vector<std::string>* log, const char* tag) {
        // An entry is the tag, the argument count, the text of the first argument and the state of
        // the stacks: "+/1:3/this/running" is a call of "+" with the one argument 3. The log is
        // held by pointer and must outlive every instance whose destructor may still write to it.
        return new Method([=, this](int n, Value** a, Interpreter* I) -> Value* {
            std::string entry = tag;
            entry += "/" + std::to_string(n);
            if (n > 0) entry += ":" + textOf(a[0]);
            // Written only when an instance is on top of the `this` stack. Operators and runMethod
            // leave both marks, while a destructor method leaves "/this" without "/running".
            if (I != nullptr && !I->thisStack->isEmpty() && I->thisStack->top()->isClassInstance())
                entry += "/this";
            if (I != nullptr && !I->callStack->isEmpty()) entry += "/running";
            log->push_back(entry);
            (void)this;
            return held(new IntValue(answer));
        });
    }
};

// ---- construction -----------------------------------------------------------

TEST_F(Instances, FieldsAreMarkedCopiesOfTheDefaults) {
    UserClassValue* cls = point();
    // Counted before the instance exists, because the class already has holders of its own; the
    // instance must add exactly one.
    const int classRefs = cls->refCount();
    ValueRef i = instanceOf(cls);
    ClassInstanceValue* p = inst(i);
    EXPECT_EQ(p->type(), cls->typeCode);
    EXPECT_EQ(p->flags(), kOrdinaryFlags | kFlagClassInstance);
    EXPECT_EQ(cls->refCount(), classRefs + 1);
    ASSERT_EQ(p->size(0, -1), 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Each instance gets objects of its own, equal in value to the defaults. Sharing them
        // would let a change in place reach the class and its other instances.
        EXPECT_NE(p->fieldAt(k), cls->fieldDefault(k));
        EXPECT_EQ(intOf(p->fieldAt(k)), intOf(cls->fieldDefault(k)));
        // The mark tells a value still standing as the default from one that was stored;
        // AssignmentConvertsToTheFieldType shows it gone after a store.
        EXPECT_TRUE(p->fieldAt(k)->hasFlag(kFlagDefaultCopy));
        EXPECT_EQ(p->fieldAt(k)->refCount(), 1);
    }
    EXPECT_TRUE(p->isClassInstance());
    EXPECT_FALSE(p->isSimple());
    EXPECT_FALSE(p->isArray());
    // The list of pointers to the instance does not exist until the first one is registered.
    EXPECT_EQ(p->safePointers, nullptr);
}

TEST_F(Instances, EveryFieldCountKeepsItsFieldsApartThroughCopiesAndStores) {
    // An instance of a class of one field is one allocation of 72 bytes
    // (a chunk of 80), its one field slot inside it.
    EXPECT_LE(sizeof(ClassInstanceValue), 72u);
    // Classes of 0 to 5 integer fields (field k starts as k + 1): fields
    // kept in the instance or in a block of their own behave alike.
    for (int count = 0; count <= 5; ++count) {
        // The numbers are chosen so that mixed-up slots show: defaults are k + 1, stored values
        // 100 * (k + 1) and values in the copy -k. For k = 1 these are 2, 200 and -1.
        SCOPED_TRACE(count);
        const std::string name = "F" + std::to_string(count);
        UserClassValue* cls = UserClassValue::create(name.c_str(), nullptr, classes);
        for (int k = 0; k < count; ++k) {
            const std::string field = "f" + std::to_string(k);
            cls->addField(new IntValue(k + 1), field.c_str(), 0, false);
        }
        ValueRef i = instanceOf(cls);
        ASSERT_EQ(i->size(0, -1), count);
        // One field lies inside the instance; more have a block of their own.
        const auto* self = reinterpret_cast<const char*>(i.get());
        // The address of the first slot is compared with the bounds of the object itself. An
        // instance without fields must also answer an address inside itself, hence count <= 1
        // below.
        const auto* slots = reinterpret_cast<const char*>(inst(i)->fieldSlots());
        EXPECT_EQ(slots >= self && slots < self + sizeof(ClassInstanceValue), count <= 1);
        // One past the last field answers null and does not read beyond the slots.
        EXPECT_EQ(inst(i)->fieldAt(count), nullptr);
        for (int k = 0; k < count; ++k) {
            ValueRef v(new IntValue(100 * (k + 1)));
            // set_at counts from 1 and fieldAt from 0, so k + 1 here is the field read as k below.
            // A value of the field's type is stored as the same object, which gives the count of
            // 2.
            ASSERT_TRUE(inst(i)->set_at(k + 1, v.get()));
            EXPECT_EQ(v->refCount(), 2);
        }
        ValueRef copy(i->makeCopy());
        for (int k = 0; k < count; ++k) {
            ValueRef v(new IntValue(-k));
            ASSERT_TRUE(inst(copy)->set_at(k + 1, v.get()));
        }
        // Made after the stores into the two others, so its values prove that the class defaults
        // were not changed through an instance.
        ValueRef fresh = instanceOf(cls);
        for (int k = 0; k < count; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(intOf(inst(i)->fieldAt(k)), 100 * (k + 1));
            EXPECT_EQ(intOf(inst(copy)->fieldAt(k)), -k);
            EXPECT_EQ(intOf(inst(fresh)->fieldAt(k)), k + 1);
            // The local reference of the storing loop is gone by now and the copy has values of
            // its own, which leaves the field as the only holder.
            EXPECT_EQ(inst(i)->fieldAt(k)->refCount(), 1);
        }
        // The last holder frees the fields: each field value held by the
        // test too is left with the test's reference alone.
        ValueRef kept(inst(i)->fieldAt(0));
        // Drops the last reference to the instance. With fields in a separate block this has to
        // release each value once, just as with the slot inside the instance.
        i = ValueRef();
        if (count > 0) {
            EXPECT_EQ(kept->refCount(), 1);
        }
    }
}

TEST_F(Instances, MakeEmptyHasDefaultFieldsAndFlags13) {
    // Changes x to 50 first, so the 5 in the text below shows that makeEmpty starts from the class
    // defaults and not from this instance.
    UserClassValue* cls = point();
    ValueRef i = instanceOf(cls);
    inst(i)->set_at(1, new IntValue(50));
    ValueRef empty(i->makeEmpty());
    EXPECT_EQ(empty->flags(), kOrdinaryFlags | kFlagClassInstance);
    EXPECT_EQ(textOf(empty.get()), "{x = 5,y = 6}");
}

TEST_F(Instances, SharedDefaultIsHeldOnceMore) {
    UserClassValue* cls = UserClassValue::create("Holder", nullptr, classes);
    // A function is a named object and is not copied for each instance. The field refers to the
    // class's own default and holds it once more for as long as the instance lives.
    auto* f = new UserFunctionValue(3, "f");
    cls->addField(f, "f", 0, false);
    const int before = f->refCount();
    {
        ValueRef i = instanceOf(cls);
        EXPECT_EQ(inst(i)->fieldAt(0), f);
        EXPECT_EQ(f->refCount(), before + 1);
    }
    // The instance must give back exactly the one reference it took; the class still holds the
    // default.
    EXPECT_EQ(f->refCount(), before);
}

TEST_F(Instances, DefaultInstanceOfTheOwnClassIsSharedNotCopiedWithoutEnd) {
    UserClassValue* cls = point("Node");
    // Made before "next" is added, so this default instance has two fields and does not contain
    // itself.
    auto* def = new ClassInstanceValue(cls, kOrdinaryFlags);
    cls->addField(def, "next", 0, false);
    {
        ValueRef i = instanceOf(cls);
        // The default is taken over as it is. A copy for each instance would have to make the
        // nested instance's fields in turn, and with a default of the own class that need not come
        // to an end.
        EXPECT_EQ(inst(i)->fieldAt(2), def);
        ValueRef copy(i->makeCopy());
        EXPECT_EQ(inst(copy)->size(0, -1), 3);
    }
    // The default holds its class: break that cycle.
    ValueRef null(new NULLValue(VTUnknown));
    // Position 3, counted from 1, is "next". Replacing the default releases the instance, and with
    // it the reference it has on the class.
    cls->fields->set_at(3, null.get());
}

TEST_F(Instances, CollectionCopyHoldsANamedObjectOnce) {
    // Class methods and fields are copied through collections; a named
    // object copies as itself and must end up held once per holder.
    auto* f = new UserFunctionValue(3, "f");
    // The test's own reference, counted before any collection takes the function. It keeps the
    // function alive until the final check.
    f->addRef();
    {
        ValueRef list(new CollectionValue(0, nullptr));
        list->Insert(f, "f", -1, false);
        EXPECT_EQ(f->refCount(), 2);
        // The counts go 1 (test), 2 (list), 3 (copy) and 4 (the collection appended to). One
        // reference too many would leak the function, one too few would free it under a holder.
        ValueRef copy(list->makeCopy());
        EXPECT_EQ(f->refCount(), 3);
        ValueRef more(new CollectionValue(0, nullptr));
        more->appendAssign(list.get(), false, interp);
        EXPECT_EQ(f->refCount(), 4);
    }
    EXPECT_EQ(f->refCount(), 1);
    f->release();
}

// ---- positions ----------------------------------------------------------------

TEST_F(Instances, PositionForms) {
    UserClassValue* cls = point();
    cls->addField(new IntValue(7), "z", 0, false);
    ValueRef i = instanceOf(cls);
    // Positions count from 1. A negative one is added to the field count: with three fields -1
    // means 2 and gives 6, -2 means 1 and gives 5, and -3 means 0, which is out of range. The two
    // large numbers both give the last field. Messages name the position as it was asked for.
    struct Row {
        int position;
        int value;  // 0: out of range
        const char* error;
    } rows[] = {
        {1, 5, ""},
        {3, 7, ""},
        {-1, 6, ""},  // count - 1
        {-2, 5, ""},
        {0x7fffffff, 7, ""},
        {0x40000000, 7, ""},
        {4, 0, "index 4 out of range [1:3]\n"},
        {0, 0, "index 0 out of range [1:3]\n"},
        {-3, 0, "index -3 out of range [1:3]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        sink.errors.clear();
        // `at` hands over a reference, so it is adopted; wrapping it in a plain ValueRef would
        // count it twice and leak the field.
        ValueRef v = ValueRef::adopt(i->at(row.position, interp));
        if (row.value == 0) {
            EXPECT_FALSE(v);
        } else {
            ASSERT_TRUE(v);
            EXPECT_EQ(intOf(v.get()), row.value);
        }
        EXPECT_EQ(sink.errors, row.error);
    }
}

TEST_F(Instances, AtHandsOutOneReference) {
    ValueRef i = instanceOf(point());
    Value* x = inst(i)->fieldAt(0);
    Value* got = i->at(1, interp);
    // The caller gets the field object itself, and its count of 2 is the field plus the caller,
    // who has to release it.
    EXPECT_EQ(got, x);
    EXPECT_EQ(x->refCount(), 2);
    got->release();
}

TEST_F(Instances, NamesAndIndexes) {
    UserClassValue* cls = point();
    ValueRef i = instanceOf(cls);
    // name2index counts from 1 and answers -1 for an unknown name, while nameAt below counts from
    // 0 and answers an empty string past the end.
    EXPECT_EQ(i->name2index("y", 0), 2);
    EXPECT_EQ(i->name2index("w", 0), -1);
    EXPECT_STREQ(i->nameAt(0), "x");
    EXPECT_STREQ(i->nameAt(1), "y");
    EXPECT_STREQ(i->nameAt(2), "");
    // getAt gives the field without a reference to release, unlike the `at` forms.
    EXPECT_EQ(inst(i)->getAt("y"), inst(i)->fieldAt(1));
    EXPECT_EQ(inst(i)->getAt("w"), nullptr);
    EXPECT_EQ(i->obj_name(false), cls->obj_name(false));
}

// ---- assignment -----------------------------------------------------------------

TEST_F(Instances, AssignmentConvertsToTheFieldType) {
    int calls = 0;
    // The hook captures nothing, so it reaches the local counter through a static pointer that is
    // set anew on each run.
    static int* callCount;
    callCount = &calls;
    vunHooks().convertValue = [](void* v, int type, void*) -> void* {
        ++*callCount;
        auto* value = static_cast<Value*>(v);
        if (type != VTInteger || value->type() != VTString) return nullptr;
        // The text is checked for digits before std::stoi sees it, because stoi throws on "abc" or
        // an empty text, while the hook has to answer null for what it cannot convert.
        std::string text = textOf(value);
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        return new IntValue(std::stoi(text));
    };
    ValueRef i = instanceOf(point());
    ClassInstanceValue* p = inst(i);
    ValueRef twelve(new StringValue("12"));
    EXPECT_TRUE(p->set_at("x", twelve.get()));
    EXPECT_EQ(p->fieldAt(0)->type(), VTInteger);
    EXPECT_EQ(intOf(p->fieldAt(0)), 12);
    EXPECT_FALSE(p->fieldAt(0)->hasFlag(kFlagDefaultCopy));
    // The converted integer is new and has the field as its only holder; the string offered is not
    // kept.
    EXPECT_EQ(p->fieldAt(0)->refCount(), 1);

    Value* before = p->fieldAt(1);
    ValueRef bad(new StringValue("abc"));
    sink.errors.clear();
    // A failed conversion leaves the old value in the field, the very same object, and writes no
    // message, so the caller has to go by the answer.
    EXPECT_FALSE(p->set_at(2, bad.get()));
    EXPECT_EQ(p->fieldAt(1), before);
    EXPECT_EQ(sink.errors, "");
    // One call for each store of a wrong type: the "12" that was converted and the "abc" that was
    // refused.
    EXPECT_EQ(calls, 2);
}

TEST_F(Instances, WithoutTheHookAMismatchIsRefused) {
    ValueRef i = instanceOf(point());
    ValueRef s(new StringValue("1"));
    // Even "1", which reads as a number, is refused when no conversion hook is set; the field
    // keeps its 5.
    EXPECT_FALSE(inst(i)->set_at(1, s.get()));
    EXPECT_EQ(intOf(inst(i)->fieldAt(0)), 5);
}

TEST_F(Instances, NullFieldTakesAnyTypeWithoutConversion) {
    static int conversions;
    // Reset by hand because the static keeps its value when the test runs again in the same
    // process.
    conversions = 0;
    vunHooks().convertValue = [](void*, int, void*) -> void* {
        ++conversions;
        return nullptr;
    };
    // A field whose default is the null value has no type to convert to, so the first value stored
    // decides what the field holds from then on.
    UserClassValue* cls = UserClassValue::create("Loose", nullptr, classes);
    cls->addField(new NULLValue(VTUnknown), "any", 0, false);
    ValueRef values[] = {ValueRef(new StringValue("text")), ValueRef(new RealValue(2.5)),
                         ValueRef(new ClassInstanceValue(cls, kOrdinaryFlags))};
    for (const ValueRef& v : values) {
        SCOPED_TRACE(textOf(v.get()));
        // A new instance for each value, since a field that has been filled would convert the next
        // one.
        ValueRef i = instanceOf(cls);
        EXPECT_TRUE(inst(i)->set_at(1, v.get()));
        EXPECT_EQ(inst(i)->fieldAt(0), v.get());
        EXPECT_EQ(v->refCount(), 2);
    }
    EXPECT_EQ(conversions, 0);
    // Once it holds a string, the field converts like any other.
    ValueRef i = instanceOf(cls);
    inst(i)->set_at(1, values[0].get());
    // The field holds a string now, so the real goes to the hook, which answers null. The store
    // fails and the string stays.
    EXPECT_FALSE(inst(i)->set_at("any", values[1].get()));
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(inst(i)->fieldAt(0), values[0].get());
}

TEST_F(Instances, OutsideTheFieldsNothingIsStored) {
    ValueRef i = instanceOf(point());
    ValueRef v(new IntValue(1));
    // The stores count differently: set_at and collection_set_at from 1, set_field_at from 0. With
    // two fields, 3 is out of range for the first two and 2 already is for the last.
    EXPECT_FALSE(inst(i)->set_at(3, v.get()));
    EXPECT_FALSE(inst(i)->set_at("w", v.get()));
    EXPECT_FALSE(inst(i)->collection_set_at(0, v.get()));
    EXPECT_FALSE(inst(i)->collection_set_at(3, v.get()));
    EXPECT_FALSE(inst(i)->set_field_at(2, v.get()));
    EXPECT_FALSE(inst(i)->set_field_at(-1, v.get()));
    EXPECT_TRUE(inst(i)->collection_set_at(-1, v.get()));  // count - 1: field 1
    EXPECT_EQ(inst(i)->fieldAt(0), v.get());
    // The variable and one field: of all the attempts above, only the last took a reference.
    EXPECT_EQ(v->refCount(), 2);
}

TEST_F(Instances, PropertyFieldRunsItsWriteHandler) {
    std::vector<std::string> log;
    UserClassValue* cls = point();
    Method* writer = recorder(1, &log, "write");
    cls->addField(new PropertyValue(nullptr, writer, false), "p", 0, false);
    // Runs once with an instance held by the test and once with one that nobody holds. A call that
    // puts the instance on the `this` stack must not destroy the unheld one when it takes it off
    // again.
    for (bool temporary : {false, true}) {
        SCOPED_TRACE(temporary);
        log.clear();
        auto* p = new ClassInstanceValue(cls, kOrdinaryFlags);
        ValueRef hold;
        if (!temporary) hold = ValueRef(p);
        Value* property = p->fieldAt(2);
        const int thisCount = interp->thisStack->count;
        ValueRef v(new IntValue(9));
        EXPECT_TRUE(p->set_at(3, v.get()));
        // The property stays in its slot and the value goes to its write handler. Storing over it
        // would turn the property into an ordinary field.
        EXPECT_EQ(p->fieldAt(2), property);  // not replaced
        EXPECT_EQ(property->type(), VTProperty);
        // The handler gets the new value as its only argument and the instance as `this`.
        EXPECT_EQ(log, std::vector<std::string>{"write/1:9/this"});
        EXPECT_EQ(interp->thisStack->count, thisCount);
        EXPECT_EQ(p->refCount(), temporary ? 0 : 1);
        // An instance without holders has to be dropped explicitly, as no ValueRef does it.
        if (temporary) dropTemporary(p);
    }
}

TEST_F(Instances, PositionalWriteHandlerStoresTheNamedField) {
    UserClassValue* cls = point();
    // Handlers given as integers name fields by position, counted from 1. The write handler 2
    // means "y", so storing 40 in "p" changes fieldAt(1) and leaves the property where it is.
    cls->addField(new PropertyValue(new IntValue(1), new IntValue(2), false), "p", 0, false);
    ValueRef i = instanceOf(cls);
    ValueRef v(new IntValue(40));
    EXPECT_TRUE(inst(i)->set_at("p", v.get()));
    EXPECT_EQ(inst(i)->fieldAt(1), v.get());
    EXPECT_EQ(inst(i)->fieldAt(2)->type(), VTProperty);
}

// ---- indexing ---------------------------------------------------------------------

TEST_F(Instances, IndexedReads) {
    UserClassValue* cls = point();
    cls->addClassField(new IntValue(100), "shared");
    auto* m = new Method([](int, Value**, Interpreter*) { return held(new IntValue(0)); });
    cls->addMethod(m, "norm", 0, false, false);
    ValueRef i = instanceOf(cls);
    // The rows follow the search: a position, a field name, a class field, a method, an unknown
    // name, and an index that is neither an integer nor a string.
    struct Row {
        Value* index;
        Value* expected;  // compared by identity; null: null answer
    } rows[] = {
        {new IntValue(2), inst(i)->fieldAt(1)},
        {new StringValue("x"), inst(i)->fieldAt(0)},
        {new StringValue("shared"), cls->classFields->at(1, nullptr)},
        {new StringValue("norm"), m},
        {new StringValue("none"), nullptr},
        {new RealValue(1.0), nullptr},
    };
    // Reading the class field to fill the table took a reference, which would otherwise stay for
    // good.
    rows[2].expected->release();  // the class field stays held by the class
    for (const Row& row : rows) {
        // The index values in the table start without holders, so each one is taken here and freed
        // at the end of its round.
        ValueRef index(row.index);
        SCOPED_TRACE(textOf(row.index));
        const int before = row.expected != nullptr ? row.expected->refCount() : 0;
        ValueRef got = ValueRef::adopt(i->At(row.index, interp));
        EXPECT_EQ(got.get(), row.expected);
        if (row.expected != nullptr) {
            // Whatever the index finds is handed out with exactly one more reference, a method and
            // a class field just like a field of the instance.
            EXPECT_EQ(row.expected->refCount(), before + 1);
        }
    }
}

TEST_F(Instances, AttlistIndexMakesAnEmptyList) {
    ValueRef i = instanceOf(point());
    ValueRef index(new StringValue("attlist"));
    // Asking for "attlist" creates the list when the instance has none, and the instance keeps it:
    // the count of 2 below is the instance and this reference.
    ValueRef list = ValueRef::adopt(i->At(index.get(), interp));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->type(), VTCollection);
    EXPECT_EQ(list->flags(), kFlagOrdinary);
    EXPECT_EQ(list.get(), i->attlist());
    EXPECT_EQ(list->refCount(), 2);
}

TEST_F(Instances, IndexedAssignment) {
    UserClassValue* cls = point();
    cls->addClassField(new IntValue(100), "shared");
    ValueRef i = instanceOf(cls);
    ValueRef v(new IntValue(3));
    ValueRef two(new IntValue(2)), y(new StringValue("y")), shared(new StringValue("shared")),
        none(new StringValue("zz")), real(new RealValue(1.0));
    // An integer index counts from 1, so 2 writes the field that fieldAt reads as 1.
    EXPECT_TRUE(i->setIndValue(two.get(), v.get(), interp));
    EXPECT_EQ(inst(i)->fieldAt(1), v.get());
    ValueRef w(new IntValue(4));
    EXPECT_TRUE(i->setIndValue(y.get(), w.get(), interp));
    EXPECT_EQ(inst(i)->fieldAt(1), w.get());
    // A name that is no field of the instance but a class field is written in the class, and so
    // for every instance of it.
    EXPECT_TRUE(i->setIndValue(shared.get(), v.get(), interp));
    ValueRef now = ValueRef::adopt(cls->classFields->at("shared"));
    EXPECT_EQ(now.get(), v.get());
    EXPECT_EQ(sink.errors, "");
    // An unknown name is refused with a message naming class and field. An index of the wrong
    // kind, such as the real further down, is refused without one.
    EXPECT_FALSE(i->setIndValue(none.get(), v.get(), interp));
    EXPECT_EQ(sink.errors, "class 'Point' has no field 'zz'\n");
    sink.errors.clear();
    EXPECT_FALSE(i->setIndValue(real.get(), v.get(), interp));
    EXPECT_EQ(sink.errors, "");
}

TEST_F(Instances, AtByNameFallsBackToMethods) {
    UserClassValue* cls = point();
    auto* m = new Method([](int, Value**, Interpreter*) { return held(new IntValue(0)); });
    cls->addMethod(m, "norm", 0, false, false);
    ValueRef i = instanceOf(cls);
    ValueRef x = ValueRef::adopt(i->at("x"));
    EXPECT_EQ(x.get(), inst(i)->fieldAt(0));
    // A name that is no field is looked up among the methods. The method comes with a reference as
    // a field would, and a name found nowhere gives null.
    ValueRef norm = ValueRef::adopt(i->at("norm"));
    EXPECT_EQ(norm.get(), m);
    EXPECT_EQ(i->at("none"), nullptr);
}

TEST_F(Instances, NameListsFieldsThenMembersButNotConstructorOrDestructor) {
    UserClassValue* cls = point();
    auto body = [](int, Value**, Interpreter*) { return held(new IntValue(0)); };
    // A method named like the class is its constructor and one with "~" in front its destructor;
    // neither may appear in the list of names.
    cls->addMethod(new Method(body), "Point", 0, false, false);
    cls->addMethod(new Method(body), "~Point", 0, false, false);
    cls->addMethod(new Method(body), "norm", 0, false, false);
    cls->addMethod(new Method(body), "xnorm", 0, false, false);
    ValueRef i = instanceOf(cls);
    // Fields come first in their own order, then the members. A "*" in the mask stands for any run
    // of characters, so "x*" finds the field "x" and the method "xnorm"; an empty mask lets every
    // name through.
    struct Row {
        const char* mask;
        std::vector<std::string> names;
    } rows[] = {
        {"", {"x", "y", "norm", "xnorm"}},
        {"x*", {"x", "xnorm"}},
        {"*norm", {"norm", "xnorm"}},
        {"q*", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        ValueRef names(i->Name(row.mask, false, interp));
        auto* list = static_cast<SarrayValue*>(names.get());
        std::vector<std::string> got;
        for (int k = 0; k < list->storage().size; ++k) got.push_back(list->text(k).cs());
        EXPECT_EQ(got, row.names);
    }
}

// ---- methods ---------------------------------------------------------------------

TEST_F(Instances, RunMethodPushesTheInstanceAndTheMethod) {
    UserClassValue* cls = point();
    Value* seenThis = nullptr;
    Value* seenRunning = nullptr;
    int seenCount = 0;
    auto* m = new Method([&](int n, Value** a, Interpreter* I) {
        seenThis = I->thisStack->top();
        seenRunning = I->callStack->top();
        seenCount = n;
        // Answers the second argument, so the caller can tell by identity that the arguments
        // arrived in order. The added reference is the one the caller adopts.
        return held(a[1]);
    });
    cls->addMethod(m, "pick", 0, false, false);
    ValueRef i = instanceOf(cls);
    const StackCounts before = counts();
    ValueRef a(new IntValue(1)), b(new IntValue(2));
    ValueRef r = ValueRef::adopt(inst(i)->runMethod("pick", a.get(), b.get()));
    EXPECT_EQ(r.get(), b.get());
    EXPECT_EQ(b->refCount(), 2);
    EXPECT_EQ(seenThis, i.get());
    EXPECT_EQ(seenRunning, m);
    EXPECT_EQ(seenCount, 2);
    // All the stacks are back at the counts taken before the call, which is what a nested call
    // relies on.
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(i->refCount(), 1);
    // A name without a method answers null and runs nothing.
    EXPECT_EQ(inst(i)->runMethod("none"), nullptr);
}

TEST_F(Instances, ArgumentCountsOfTheRunMethodForms) {
    UserClassValue* cls = point();
    std::vector<std::string> log;
    cls->addMethod(recorder(0, &log, "m"), "m", 0, false, false);
    ValueRef i = instanceOf(cls);
    ClassInstanceValue* p = inst(i);
    ValueRef a(new IntValue(4));
    dropTemporary(p->runMethod("m"), nullptr);
    ValueRef(ValueRef::adopt(p->runMethod("m", a.get())));
    ValueRef(ValueRef::adopt(p->runMethod("m", a.get(), a.get())));
    log.clear();
    // The adopted answers are unnamed temporaries, so each is released at the end of its own
    // statement.
    ValueRef::adopt(p->runMethod("m"));
    ValueRef::adopt(p->runMethod("m", a.get()));
    ValueRef::adopt(p->runMethod("m", a.get(), a.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"m/0/this/running", "m/1:4/this/running",
                                             "m/2:4/this/running"}));
}

// ---- the operator and conversion method table --------------------------------------

struct OperatorRow {
    const char* method;
    // Every entry has the same two-operand form, so that one loop can drive them all; the
    // conversions simply ignore the second operand.
    std::function<Value*(Value*, Value*)> op;
    // Decides the log entry expected: a binary operation passes its operand ("/1:3"), a conversion
    // passes nothing ("/0").
    bool binary;
    // What the operation answers when the class has no such method:
    // 'n' null, 'c' a collection (the root's append).
    char without;
};

const OperatorRow kOperatorRows[] = {
    {"+", [](Value* s, Value* x) { return s->add(x); }, true, 'n'},
    {"-", [](Value* s, Value* x) { return s->sub(x); }, true, 'n'},
    {"*", [](Value* s, Value* x) { return s->mul(x); }, true, 'n'},
    {"/", [](Value* s, Value* x) { return s->div(x); }, true, 'n'},
    {"**", [](Value* s, Value* x) { return s->power(x); }, true, 'n'},
    {"~", [](Value* s, Value* x) { return s->match(x); }, true, 'n'},
    {"!~", [](Value* s, Value* x) { return s->nmatch(x); }, true, 'n'},
    {"//", [](Value* s, Value* x) { return s->append(x); }, true, 'c'},
    {"&", [](Value* s, Value* x) { return s->land(x); }, true, 'n'},
    {"|", [](Value* s, Value* x) { return s->lor(x); }, true, 'n'},
    {"<", [](Value* s, Value* x) { return s->ls(x); }, true, 'n'},
    {">", [](Value* s, Value* x) { return s->gt(x); }, true, 'n'},
    {"<=", [](Value* s, Value* x) { return s->lse(x); }, true, 'n'},
    {">=", [](Value* s, Value* x) { return s->gte(x); }, true, 'n'},
    {"String", [](Value* s, Value*) { return s->asStringValue(nullptr); }, false, 'n'},
    {"Integer", [](Value* s, Value*) { return s->asIntValue(nullptr); }, false, 'n'},
    {"Real", [](Value* s, Value*) { return s->asRealValue(nullptr); }, false, 'n'},
    {"Logical", [](Value* s, Value*) { return s->asLogicalValue(nullptr); }, false, 'n'},
    {"Date", [](Value* s, Value*) { return s->asDateValue(nullptr); }, false, 'n'},
    {"Iarray", [](Value* s, Value*) { return s->asIarrayValue(nullptr); }, false, 'n'},
    {"Rarray", [](Value* s, Value*) { return s->asRarrayValue(nullptr); }, false, 'n'},
    {"Sarray", [](Value* s, Value*) { return s->asSarrayValue(nullptr); }, false, 'n'},
    {"Larray", [](Value* s, Value*) { return s->asLarrayValue(nullptr); }, false, 'n'},
    {"Nof", [](Value* s, Value*) { return s->nof(nullptr); }, false, 'i'},
};

TEST_F(Instances, OperatorsCallTheMethodNamedAfterThem) {
    for (const OperatorRow& row : kOperatorRows) {
        SCOPED_TRACE(row.method);
        std::vector<std::string> log;
        // Each row needs a class of its own, with one method, and all of them live in the same
        // class table. The row's index makes the names differ: "Op0", "Op1" and so on.
        UserClassValue* cls = point(("Op" + std::to_string(&row - kOperatorRows)).c_str());
        cls->addMethod(recorder(77, &log, row.method), row.method, 0, false, false);
        ValueRef i = instanceOf(cls);
        ValueRef operand(new IntValue(3));
        Value* r = row.op(i.get(), operand.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(intOf(r), 77);
        // The method's answer comes with one reference, which the operator has to take off without
        // destroying the value. An operator result left at 1 would leak, since its receiver treats
        // it as having no holder.
        EXPECT_EQ(r->refCount(), 0);  // an operator result carries no reference
        dropTemporary(r);
        std::string expected =
            std::string(row.method) + (row.binary ? "/1:3" : "/0") + "/this/running";
        EXPECT_EQ(log, std::vector<std::string>{expected});
        EXPECT_EQ(i->refCount(), 1);
        // The instance must be gone from the `this` stack again, or the next method would see the
        // wrong one.
        EXPECT_TRUE(interp->thisStack->isEmpty());
    }
}

TEST_F(Instances, OperatorsWithoutTheirMethod) {
    UserClassValue* cls = point();
    ValueRef i = instanceOf(cls);
    ValueRef operand(new IntValue(3));
    for (const OperatorRow& row : kOperatorRows) {
        SCOPED_TRACE(row.method);
        Value* r = row.op(i.get(), operand.get());
        // Without a method most operations answer null, so the interpreter can tell that the class
        // does not support them. Appending still builds a collection of two items, and the number
        // of elements falls back to the count of fields.
        switch (row.without) {
        case 'n': EXPECT_EQ(r, nullptr); break;
        case 'c':
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->type(), VTCollection);
            EXPECT_EQ(r->size(0, -1), 2);
            break;
        case 'i':
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(intOf(r), 2);  // the field count
            break;
        }
        // Also runs for the rows that answered null, so dropTemporary has to accept a null
        // pointer.
        dropTemporary(r);
    }
    EXPECT_EQ(i->length(), nullptr);
    EXPECT_EQ(i->asArrayValue(interp, VTUnknown), nullptr);
    // The instance answers itself here without a reference added, as the count of 1 at the end
    // confirms; `convert` in the next test does add one.
    EXPECT_EQ(i->asCollectionValue(interp), i.get());
    EXPECT_EQ(i->asMatrixValue(interp), nullptr);
    EXPECT_EQ(i->asTableValue(interp), nullptr);
    EXPECT_EQ(i->asFolderValue(interp), nullptr);
    EXPECT_EQ(i->getFirstItem(interp), nullptr);
    EXPECT_EQ(i->getNextItem(interp), nullptr);
    EXPECT_EQ(i->getCurrentItem(interp), nullptr);
    EXPECT_EQ(i->refCount(), 1);
}

// An instance is its own collection form. `convert` answers the source
// itself with a reference added, which its callers release: an instance
// offered to an array of collections once lost its only reference that way
// and was destroyed while still held. It is not a collection, so the array
// refuses it, and the instance is left as it was.
TEST_F(Instances, ConvertToACollectionAnswersTheInstanceWithAReference) {
    ValueRef i = instanceOf(point());
    Value* c = i->convert(VTCollection, interp);
    EXPECT_EQ(c, i.get());
    EXPECT_EQ(i->refCount(), 2);
    c->release();
    ValueRef array(new ArrayValue(VTCollection));
    // Insert answers 0 for a refused value. The conversion before it took a reference on the
    // instance, and exactly that one must be given back.
    EXPECT_EQ(array->Insert(i.get(), "", -1, false), 0);
    EXPECT_EQ(i->refCount(), 1);
    EXPECT_EQ(array->size(0, -1), 0);
}

TEST_F(Instances, LengthMethodGivesTheLength) {
    UserClassValue* cls = point();
    std::vector<std::string> log;
    cls->addMethod(recorder(12, &log, "Length"), "Length", 0, false, false);
    ValueRef i = instanceOf(cls);
    // length() asks for the method "Length", and without one it answers null as in the test
    // before. It is separate from nof(), which asks for "Nof".
    Value* n = i->length();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(intOf(n), 12);
    dropTemporary(n);
}

TEST_F(Instances, OperatorOnATemporaryInstanceLeavesItToItsMaker) {
    UserClassValue* cls = point();
    std::vector<std::string> log;
    cls->addMethod(recorder(1, &log, "+"), "+", 0, false, false);
    // Nobody holds this instance. The operator puts it on the stack and takes it off again, and
    // its count must be back at 0 without the instance being destroyed, because the maker still
    // drops it below.
    auto* temp = new ClassInstanceValue(cls, kOrdinaryFlags);
    ValueRef operand(new IntValue(3));
    Value* r = temp->add(operand.get());
    EXPECT_EQ(temp->refCount(), 0);
    dropTemporary(r);
    dropTemporary(temp);
}

// ---- equality -------------------------------------------------------------------------

TEST_F(Instances, FieldwiseEquality) {
    UserClassValue* cls = point();
    // Has the same field names and values as the first class, so that only the class itself can
    // make the two instances unequal.
    UserClassValue* other = point("Other");
    UserClassValue* wider = point("Wider");
    wider->addField(new IntValue(1), "z", 0, false);
    ValueRef a = instanceOf(cls), b = instanceOf(cls), c = instanceOf(cls), d = instanceOf(other);
    ValueRef e = instanceOf(wider);
    ValueRef nine(new IntValue(9));
    // Changes "y" of one instance from 6 to 9, so the difference lies in the last field and the
    // comparison has to get that far.
    inst(c)->set_at(2, nine.get());
    ValueRef five(new IntValue(5));
    struct Row {
        const char* name;
        Value* x;
        bool equal;
    } rows[] = {
        {"same fields", b.get(), true},
        {"itself", a.get(), true},
        {"one field differs", c.get(), false},
        {"another class", d.get(), false},
        {"another field count", e.get(), false},
        {"an integer", five.get(), false},
        {"nothing", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The answer is one of the two shared logicals, so comparing pointers is enough and
        // nothing has to be released. `neq` must give the exact opposite in every row.
        EXPECT_EQ(a->eq(row.x), sharedLogical(row.equal));
        EXPECT_EQ(a->neq(row.x), sharedLogical(!row.equal));
    }
}

TEST_F(Instances, MissingFieldValueIsNeverEqual) {
    UserClassValue* cls = point();
    ValueRef a = instanceOf(cls), b = instanceOf(cls);
    // Storing null empties the field. The comparison is tried from both sides, as the missing
    // value may be on the left or on the right.
    inst(a)->collection_set_at(1, nullptr);
    EXPECT_EQ(a->eq(b.get()), sharedLogical(false));
    EXPECT_EQ(b->eq(a.get()), sharedLogical(false));
}

TEST_F(Instances, EqualityMethodsWin) {
    UserClassValue* cls = point();
    std::vector<std::string> log;
    // "==" answers a non-logical value: `neq` without "!=" is then true.
    cls->addMethod(recorder(0, &log, "=="), "==", 0, false, false);
    ValueRef a = instanceOf(cls), b = instanceOf(cls);
    Value* r = a->eq(b.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type(), VTInteger);
    dropTemporary(r);
    // The class has no "!=", so the answer of "==" is negated; an integer is not a true logical,
    // and its negation counts as true.
    EXPECT_EQ(a->neq(b.get()), sharedLogical(true));

    UserClassValue* cls2 = point("Eq2");
    cls2->addMethod(
        new Method([](int, Value**, Interpreter*) { return held(sharedLogical(true)); }), "==", 0,
        false, false);
    ValueRef c = instanceOf(cls2);
    // With a logical from "==" the negation works as expected: equal gives true, not equal gives
    // false, although the two instances are of different classes.
    EXPECT_EQ(c->eq(b.get()), sharedLogical(true));
    EXPECT_EQ(c->neq(b.get()), sharedLogical(false));
    // The method adds a reference to the shared logical on each call. The operators must give it
    // back, or the count of this lasting object would grow with every comparison.
    EXPECT_EQ(sharedLogical(true)->refCount(), 1);

    // Once the class has a "!=" of its own, that method answers and "==" is no longer consulted;
    // the 5 comes back as the method made it.
    cls2->addMethod(recorder(5, &log, "!="), "!=", 0, false, false);
    ValueRef d = instanceOf(cls2);
    r = d->neq(b.get());
    EXPECT_EQ(intOf(r), 5);
    dropTemporary(r);
}

// ---- membership -------------------------------------------------------------------------

TEST_F(Instances, InFollowsTheClassChain) {
    UserClassValue* base = point("Base");
    UserClassValue* sub = UserClassValue::create("Sub", base, classes);
    UserClassValue* other = point("Other");
    ValueRef i = instanceOf(sub);
    ValueRef five(new IntValue(5));
    // The own class and its parent contain the instance. An unrelated class, the class of the
    // integers, a value that is no class and null all give false, not an error.
    struct Row {
        Value* x;
        bool in;
    } rows[] = {{sub, true},           {base, true},        {other, false},
                {classes['i'], false}, {five.get(), false}, {nullptr, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x != nullptr ? textOf(row.x) : "null");
        EXPECT_EQ(i->in(row.x), sharedLogical(row.in));
    }
}

// ---- text --------------------------------------------------------------------------------

TEST_F(Instances, TextForm) {
    ValueRef i = instanceOf(point());
    EXPECT_EQ(textOf(i.get()), "{x = 5,y = 6}");
    // Building the text puts the instance on the `this` stack so that properties can be read; it
    // has to be taken off again.
    EXPECT_TRUE(interp->thisStack->isEmpty());
    i->print();
    EXPECT_EQ(sink.out, "{x = 5,y = 6}");
    sink.out.clear();
    i->show("", nullptr, nullptr, false);
    EXPECT_EQ(sink.out, "{x = 5,y = 6}");
    UserClassValue* empty = UserClassValue::create("Empty", nullptr, classes);
    ValueRef e = instanceOf(empty);
    EXPECT_EQ(textOf(e.get()), "{}");
}

TEST_F(Instances, TextOfAPropertyIsReadWithTheInstanceAsThis) {
    UserClassValue* cls = point();
    // The read handler 2 names the second field, so "p" shows the 6 of "y". Finding that field
    // needs the instance as `this` while the text is built.
    cls->addField(new PropertyValue(new IntValue(2), nullptr, false), "p", 0, false);
    ValueRef i = instanceOf(cls);
    EXPECT_EQ(textOf(i.get()), "{x = 5,y = 6,p = 6}");
    EXPECT_TRUE(interp->thisStack->isEmpty());
}

TEST_F(Instances, PrintAndShowMethods) {
    // A "print" method serves both calls, unless the class also has "show", which then wins for
    // show(). The reverse does not hold: with only a "show" method, print() writes the usual text.
    // The recorders write nothing, so `out` stays empty when a method ran.
    struct Row {
        std::vector<const char*> methods;
        const char* call;  // "print" or "show"
        std::vector<std::string> log;
        const char* out;
    } rows[] = {
        {{"print"}, "print", {"print/0/this/running"}, ""},
        {{"print"}, "show", {"print/0/this/running"}, ""},
        {{"show", "print"}, "show", {"show/0/this/running"}, ""},
        {{"show"}, "print", {}, "{x = 5,y = 6}"},
    };
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(k);
        std::vector<std::string> log;
        // A new class for each row, since the methods differ; the counter keeps the names apart.
        UserClassValue* cls = point(("Shown" + std::to_string(k++)).c_str());
        for (const char* m : row.methods) cls->addMethod(recorder(0, &log, m), m, 0, false, false);
        ValueRef i = instanceOf(cls);
        sink.out.clear();
        if (std::string(row.call) == "print")
            i->print();
        else
            i->show("", nullptr, nullptr, false);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(sink.out, row.out);
    }
}

// ---- copying -------------------------------------------------------------------------------

TEST_F(Instances, CopyHasItsOwnFieldsAndAttributes) {
    UserClassValue* cls = point();
    std::vector<std::string> log;
    cls->addField(new PropertyValue(nullptr, recorder(1, &log, "w"), false), "p", 0, false);
    ValueRef i = instanceOf(cls);
    ValueRef nine(new IntValue(9));
    inst(i)->set_at(1, nine.get());
    ValueRef attr(new StringValue("a"));
    ValueRef attlist(new StringValue("attlist"));
    // Asking for the attribute list creates it, so the note stored next belongs to the instance
    // and has to reach the copy.
    ValueRef list = ValueRef::adopt(i->At(attlist.get(), interp));
    list->set_at("note", attr.get());
    ValueRef copy(i->makeCopy());
    ClassInstanceValue* c = inst(copy);
    EXPECT_EQ(c->flags(), kOrdinaryFlags | kFlagClassInstance);
    EXPECT_EQ(textOf(c->fieldAt(0)), "9");
    // The field of the copy has the same text but is another object, so a change in place on one
    // side cannot reach the other.
    EXPECT_NE(c->fieldAt(0), nine.get());
    EXPECT_NE(c->fieldAt(2), inst(i)->fieldAt(2));  // its own property
    EXPECT_EQ(c->fieldAt(2)->type(), VTProperty);
    EXPECT_EQ(log.size(), 0u);  // no write handler ran
    ASSERT_NE(c->attlist(), nullptr);
    // The copy needs a list of its own with the same entries; a shared list would pass later notes
    // from one instance to the other.
    EXPECT_NE(c->attlist(), i->attlist());
    EXPECT_EQ(c->attlist()->size(0, -1), 1);
    EXPECT_EQ(c->eq(i.get()), sharedLogical(false));  // property fields differ by value
}

TEST_F(Instances, CopyConstructorKeepsTheInterpreter) {
    UserClassValue* cls = point();
    ValueRef i = instanceOf(cls);
    inst(i)->interpreter = interp;
    ValueRef seven(new IntValue(7));
    inst(i)->set_at(2, seven.get());
    ValueRef copy(new ClassInstanceValue(*inst(i)));
    // The copy constructor gives the bare instance flag, without the ordinary flags that makeCopy
    // adds.
    EXPECT_EQ(copy->flags(), kFlagClassInstance);
    // The interpreter set on the source goes along with the copy.
    EXPECT_EQ(inst(copy)->interpreter, interp);
    EXPECT_EQ(textOf(copy.get()), "{x = 5,y = 7}");
    EXPECT_EQ(copy->eq(i.get()), sharedLogical(true));
}

TEST_F(Instances, BoundFunctionIsReboundToTheCopy) {
    UserClassValue* cls = UserClassValue::create("Bound", nullptr, classes);
    cls->addField(new NULLValue(VTUnknown), "f", 0, false);
    ValueRef i = instanceOf(cls);
    ValueRef f(new UserFunctionValue(4, "f"));
    auto* fn = static_cast<UserFunctionValue*>(f.get());
    // Binds the function to the instance. The link does not keep the instance alive, as
    // BoundFunctionOfADestroyedInstanceIsUnbound shows.
    fn->setLinkedValue(i.get(), true);
    inst(i)->set_at(1, f.get());
    // An unbound function would be shared by both instances. A bound one must be copied, as the
    // copy's function would otherwise go on working on the original.
    ValueRef copy(i->makeCopy());
    auto* rebound = dynamic_cast<UserFunctionValue*>(inst(copy)->fieldAt(0));
    ASSERT_NE(rebound, nullptr);
    EXPECT_NE(rebound, fn);
    EXPECT_EQ(rebound->linkedValue, copy.get());
    // The original function keeps its link; only the new one points to the copy.
    EXPECT_EQ(fn->linkedValue, i.get());
    EXPECT_EQ(rebound->refCount(), 1);
}

TEST_F(Instances, BoundFunctionInACollectionFieldIsReboundToTheCopy) {
    UserClassValue* cls = UserClassValue::create("Bag", nullptr, classes);
    cls->addField(new NULLValue(VTUnknown), "items", 0, false);
    ValueRef i = instanceOf(cls);
    ValueRef f(new UserFunctionValue(4, "f"));
    auto* fn = static_cast<UserFunctionValue*>(f.get());
    fn->setLinkedValue(i.get(), true);
    ValueRef items(new CollectionValue(0, nullptr));
    ValueRef seven(new IntValue(7));
    items->Insert(f.get(), "f", -1, false);
    items->Insert(seven.get(), "n", -1, false);
    // The function is now one level down, inside a collection held by a field, so copying has to
    // look into the collection to find the link.
    inst(i)->set_at(1, items.get());
    ValueRef copy(i->makeCopy());
    Value* copied = inst(copy)->fieldAt(0);
    ASSERT_NE(copied, items.get());
    ASSERT_EQ(copied->size(0, -1), 2);
    EXPECT_STREQ(copied->nameAt(0), "f");
    // `at` counts from 1 while nameAt above counts from 0; both address the function here.
    ValueRef g = ValueRef::adopt(copied->at(1, nullptr));
    auto* rebound = dynamic_cast<UserFunctionValue*>(g.get());
    ASSERT_NE(rebound, nullptr);
    EXPECT_NE(rebound, fn);
    EXPECT_EQ(rebound->linkedValue, copy.get());
    ValueRef n = ValueRef::adopt(copied->at(2, nullptr));
    // Ordinary items of the collection are copied as well, so the rebound function is not the only
    // object that is new.
    EXPECT_NE(n.get(), seven.get());
    EXPECT_EQ(intOf(n.get()), 7);
}

// ---- destruction ----------------------------------------------------------------------------

TEST_F(Instances, DestructorsRunOwnClassFirst) {
    std::vector<std::string> log;
    UserClassValue* base = point("Base");
    base->addMethod(recorder(0, &log, "~Base"), "~Base", 0, false, false);
    UserClassValue* sub = UserClassValue::create("Sub", base, classes);
    sub->addMethod(recorder(0, &log, "~Sub"), "~Sub", 0, false, false);
    { ValueRef i = instanceOf(sub); }
    // The destructor of the own class runs while the parent's part is still intact, then the
    // parent's. Neither entry ends in "/running", as a destructor is not put on the call stack.
    EXPECT_EQ(log, (std::vector<std::string>{"~Sub/0/this", "~Base/0/this"}));
    EXPECT_TRUE(interp->thisStack->isEmpty());
    log.clear();
    { ValueRef i = instanceOf(base); }
    EXPECT_EQ(log, std::vector<std::string>{"~Base/0/this"});
}

Value* builtinDestructor(int n, Value** arguments, Interpreter* I) {
    // A built-in destructor gets the instance as its first argument and no interpreter. Writing to
    // a field of the object shows that its memory is still valid at this point.
    static_cast<ClassInstanceValue*>(arguments[0])->reserved = -1;  // touched while alive
    EXPECT_EQ(n, 1);
    EXPECT_EQ(I, nullptr);
    EXPECT_TRUE(arguments[0]->isClassInstance());
    return new IntValue(1);
}

TEST_F(Instances, BuiltinDestructorGetsTheInstanceAsArgument) {
    UserClassValue* cls = point("Native");
    cls->addMethod(new BuildFunctionValue("", builtinDestructor), "~Native", 0, false, false);
    { ValueRef i = instanceOf(cls); }
    EXPECT_EQ(sink.errors, "");
}

TEST_F(Instances, NoDestructorWhileTheShellIsDestroyed) {
    std::vector<std::string> log;
    UserClassValue* cls = point();
    cls->addMethod(recorder(0, &log, "~Point"), "~Point", 0, false, false);
    // With the flag set the instance is freed without calling its destructor, as the interpreter
    // may no longer be fit to run one. The fixture's TearDown resets the flag.
    DestroyingShell = true;
    { ValueRef i = instanceOf(cls); }
    EXPECT_TRUE(log.empty());
}

TEST_F(Instances, DestructorOfAnInstanceWithoutHoldersRunsOnce) {
    std::vector<std::string> log;
    UserClassValue* cls = point();
    cls->addMethod(recorder(0, &log, "~Point"), "~Point", 0, false, false);
    // The count is 0 before the destructor starts. Putting the instance on the stack for the
    // method and taking it off must not begin the destruction a second time.
    dropTemporary(new ClassInstanceValue(cls, kOrdinaryFlags));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Instances, PointerToADestroyedInstanceRefersToNull) {
    auto* i = new ClassInstanceValue(point(), kOrdinaryFlags);
    i->addRef();
    ValueRef p(new PointerValue(i));
    ValueRef q(new PointerValue(i));
    ASSERT_NE(i->safePointers, nullptr);
    // Each pointer registers itself with the instance it refers to. That list is how the instance
    // finds them when it goes.
    EXPECT_EQ(i->safePointers->size(), 2u);
    i->release();
    // Both pointers are turned to the interpreter's null value, so reading through them later
    // finds a value and not freed memory.
    EXPECT_EQ(static_cast<PointerValue*>(p.get())->target(), interp->nullValue);
    EXPECT_EQ(static_cast<PointerValue*>(q.get())->target(), interp->nullValue);
    EXPECT_EQ(p->resolve_pointer(interp), interp->nullValue);
}

TEST_F(Instances, BoundFunctionOfADestroyedInstanceIsUnbound) {
    ValueRef f(new UserFunctionValue(4, "f"));
    auto* fn = static_cast<UserFunctionValue*>(f.get());
    {
        ValueRef i = instanceOf(point());
        fn->setLinkedValue(i.get(), true);
    }
    // The dying instance clears the link and leaves a mark, so the function can tell that its
    // parent is gone from never having had one.
    EXPECT_EQ(fn->linkedValue, nullptr);
    EXPECT_EQ(fn->parentDeleted, 1);
    // Running the function now is refused with a message and a null answer; its body would have no
    // instance to work on.
    ValueRef r = ValueRef::adopt(fn->run(0, nullptr, interp));
    EXPECT_FALSE(r);
    EXPECT_EQ(sink.errors, "parent of the function 'f' was deleted\n");
}

TEST_F(Instances, DelSafePointerRemovesEveryEntry) {
    ValueRef i = instanceOf(point());
    ValueRef v(new IntValue(1)), w(new IntValue(2));
    // One value is registered twice with another between the two, so a removal that stops at the
    // first match would leave an entry behind.
    i->addSafePointer(v.get());
    i->addSafePointer(w.get());
    i->addSafePointer(v.get());
    i->delSafePointer(v.get());
    EXPECT_EQ(*inst(i)->safePointers, std::vector<Value*>{w.get()});
    i->delSafePointer(w.get());
    // The list itself stays once created, even with nothing in it.
    EXPECT_TRUE(inst(i)->safePointers->empty());
}

TEST_F(Instances, FailedInstanceIsReleased) {
    // A constructor that fails: the call answers null and the half-made
    // instance goes (the sanitizer's leak check sees to the rest).
    std::vector<std::string> log;
    UserClassValue* cls = point();
    cls->addMethod(recorder(0, &log, "~Point"), "~Point", 0, false, false);
    // The constructor, named like the class, answers null, which counts as failure.
    cls->addMethod(new Method([](int, Value**, Interpreter*) -> Value* { return nullptr; }),
                   "Point", 0, false, false);
    ValueRef r = ValueRef::adopt(cls->run(0, nullptr, interp));
    EXPECT_FALSE(r);
    // The destructor method runs for the half-made instance too, and exactly once, although its
    // constructor did not succeed.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(interp->thisStack->isEmpty());
}

// ---- structures -----------------------------------------------------------------------------

// A class of the given fields: {name, default, declared size}.
struct FieldSpec {
    const char* name;
    std::function<Value*()> make;
    // The bytes the field takes in the structure. 0 means the natural size, which the tests below
    // show as 4 for an integer and 8 for a real or for the address of a string.
    int size;
};

Value* makeInt(int v) { return new IntValue(v); }

class Structs : public Instances {
protected:
    UserClassValue* layout(const char* name, const std::vector<FieldSpec>& fields) {
        UserClassValue* cls = UserClassValue::create(name, nullptr, classes);
        for (const FieldSpec& f : fields) cls->addField(f.make(), f.name, f.size, false);
        return cls;
    }
    static int32_t int32At(const char* b, int off) {
        // Copied byte by byte because the offsets need not be aligned: an integer at offset 2
        // could not be read through an int pointer everywhere.
        int32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
    }
};

TEST_F(Structs, OffsetsAndSizes) {
    // Traced row by row: 2 + 4 = 6 bytes are padded to 8; a string of 6 puts the integer at 8 and
    // ends at 12; 8 + 4 = 12 stays as it is, without padding up to a multiple of 8; 4 + 2 = 6 is
    // padded to 8.
    struct Row {
        const char* name;
        std::vector<FieldSpec> fields;
        int size;
        std::vector<int> intOffsets;  // offsets where the int fields 1, 2, ... sit
    } rows[] = {
        {"S2I4", {{"a", [] { return makeInt(1); }, 2}, {"b", [] { return makeInt(2); }, 4}}, 8, {}},
        {"Str6I",
         {{"s", [] { return new StringValue("abc"); }, 6}, {"b", [] { return makeInt(2); }, 0}},
         12,
         {}},
        {"RI",
         {{"r", [] { return new RealValue(1.5); }, 0}, {"b", [] { return makeInt(2); }, 0}},
         12,
         {}},
        {"F4S2",
         {{"r", [] { return new RealValue(1.5); }, 4}, {"b", [] { return makeInt(2); }, 2}},
         8,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef i = instanceOf(layout(row.name, row.fields));
        EXPECT_EQ(inst(i)->structSize(), row.size);
        char buffer[32];
        // A pattern that the packing itself would not leave there, so the byte right after the
        // structure shows any write past its size.
        std::memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(inst(i)->asStruct(buffer, sizeof buffer), row.size);
        EXPECT_EQ(static_cast<unsigned char>(buffer[row.size]), 0xAA);  // nothing beyond
    }
}

TEST_F(Structs, TwoByteThenFourByteIntegerSitsAtOffset2) {
    ValueRef i = instanceOf(layout(
        "S24", {{"a", [] { return makeInt(0x12345); }, 2}, {"b", [] { return makeInt(-2); }, 4}}));
    char b[8];
    std::memset(b, 0xAA, sizeof b);
    ASSERT_EQ(inst(i)->asStruct(b, sizeof b), 8);
    // The number 0x12345 does not fit into two bytes; the low half 0x2345 is stored without an
    // error, low byte first.
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x45);
    EXPECT_EQ(static_cast<unsigned char>(b[1]), 0x23);
    // The four-byte integer follows at once at offset 2. It is not moved to a multiple of 4, so
    // code that lays the structure out like a C compiler would read the wrong bytes.
    EXPECT_EQ(int32At(b, 2), -2);
    EXPECT_EQ(b[6], 0);  // padding is zero-filled
    EXPECT_EQ(b[7], 0);
}

TEST_F(Structs, SixByteStringThenIntegerSitsAtOffset8) {
    ValueRef i = instanceOf(layout("S6", {{"s", [] { return new StringValue("abc"); }, 6},
                                          {"n", [] { return makeInt(7); }, 0}}));
    char b[12];
    std::memset(b, 0xAA, sizeof b);
    ASSERT_EQ(inst(i)->asStruct(b, sizeof b), 12);
    EXPECT_EQ(std::string(b, 6), std::string("abc\0\0\0", 6));  // zero-filled tail
    // Bytes 6 and 7 are the gap in front of the integer. They are written as zeros, not left with
    // what the buffer held before.
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[7], 0);
    EXPECT_EQ(int32At(b, 8), 7);
}

TEST_F(Structs, LongStringIsCutToTheDeclaredSize) {
    ValueRef i = instanceOf(layout("Cut", {{"s", [] { return new StringValue("abcdef"); }, 3}}));
    char b[3];
    EXPECT_EQ(inst(i)->asStruct(b, sizeof b), 3);
    // The cut string has no closing zero; a reader has to know the declared size.
    EXPECT_EQ(std::string(b, 3), "abc");
}

TEST_F(Structs, RoundTrip) {
    // The nested structure mixes a short integer and a fixed string, so the round trip also covers
    // fields inside a field.
    UserClassValue* inner = layout("Inner", {{"k", [] { return makeInt(3); }, 2},
                                             {"t", [] { return new StringValue("xy"); }, 4}});
    UserClassValue* outer =
        layout("Outer", {{"r", [] { return new RealValue(2.25); }, 0},
                         {"f", [] { return new RealValue(0.5); }, 4},
                         {"i", [] { return makeInt(-7); }, 0},
                         {"h", [] { return makeInt(-3); }, 2},
                         {"in", [&] { return new ClassInstanceValue(inner, kOrdinaryFlags); }, 0}});
    ValueRef src = instanceOf(outer);
    ValueRef big(new IntValue(70000));
    char b[64] = {};
    const int size = inst(src)->structSize();
    ASSERT_EQ(inst(src)->asStruct(b, sizeof b), size);
    ValueRef dst(new ClassInstanceValue(outer, kOrdinaryFlags));
    // Change every number so that the read must restore it.
    ValueRef otherReal(new RealValue(9.0)), otherInt(new IntValue(70000));
    // Positions 1 and 2 hold the reals, 3 and 4 the integers. The number 70000 needs more than 16
    // bits, so a two-byte read that left the old upper half in place would not give -3.
    for (int k : {1, 2}) inst(dst)->collection_set_at(k, otherReal.get());
    for (int k : {3, 4}) inst(dst)->collection_set_at(k, otherInt.get());
    EXPECT_EQ(inst(dst)->fromStruct(b, size), size);
    ClassInstanceValue* d = inst(dst);
    EXPECT_DOUBLE_EQ(static_cast<RealValue*>(d->fieldAt(0))->value(), 2.25);
    EXPECT_DOUBLE_EQ(static_cast<RealValue*>(d->fieldAt(1))->value(), 0.5);
    EXPECT_EQ(intOf(d->fieldAt(2)), -7);
    // The two-byte field has to be widened with its sign: -3 is stored as FD FF and must not come
    // back as 65533.
    EXPECT_EQ(intOf(d->fieldAt(3)), -3);
    auto* nested = static_cast<ClassInstanceValue*>(d->fieldAt(4));
    ASSERT_TRUE(nested->isClassInstance());
    // The nested instance read belongs to the target. Filling the source's own nested instance
    // would tie the two together.
    EXPECT_NE(nested, inst(src)->fieldAt(4));
    EXPECT_EQ(intOf(nested->fieldAt(0)), 3);
    // A string field reads exactly its declared bytes, zeros included.
    EXPECT_EQ(static_cast<StringValue*>(nested->fieldAt(1))->text(), VunString("xy\0\0", 4));
    EXPECT_EQ(sink.errors, "");
}

TEST_F(Structs, ShortBufferIsRefused) {
    ValueRef i = instanceOf(layout("Short", {{"a", [] { return makeInt(1); }, 0},
                                             {"s", [] { return new StringValue("abc"); }, 6}}));
    const int size = inst(i)->structSize();
    ASSERT_EQ(size, 12);
    // The two fields hold 4 + 6 = 10 bytes and the structure 12. The lengths stop at the very
    // start, inside the integer, one byte short of the fields, and inside the padding; even 11 is
    // refused.
    for (int length : {0, 3, 9, 11}) {
        SCOPED_TRACE(length);
        sink.errors.clear();
        // One byte more than the length passed on, as a guard behind the end that the packing must
        // leave alone.
        std::vector<char> b(length + 1, 'Z');
        EXPECT_EQ(inst(i)->asStruct(b.data(), length), -1);
        EXPECT_EQ(b[length], 'Z');  // nothing written past the end
        // Only the beginning of the message is compared, because the field it names depends on the
        // length.
        EXPECT_NE(sink.errors.find("structure buffer too short for field"), std::string::npos);
        sink.errors.clear();
        EXPECT_EQ(inst(i)->fromStruct(b.data(), length), -1);
        EXPECT_NE(sink.errors.find("structure buffer too short for field"), std::string::npos);
    }
}

TEST_F(Structs, WrongSizesAndTypes) {
    // A real cannot be packed into 2 bytes nor an integer into 8, and a logical or a null value
    // has no structure form at all. Both directions must give the same message for the same field.
    struct Row {
        FieldSpec field;
        const char* error;
    } rows[] = {
        {{"r", [] { return new RealValue(1); }, 2}, "wrong size of field 'r'\n"},
        {{"i", [] { return makeInt(1); }, 8}, "wrong size of field 'i'\n"},
        {{"l", [] { return sharedLogical(true)->makeCopy(); }, 0}, "wrong field 'l' type\n"},
        {{"n", [] { return new NULLValue(VTUnknown); }, 0}, "wrong field 'n' type\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field.name);
        ValueRef i = instanceOf(layout(row.field.name, {row.field}));
        char b[16];
        sink.errors.clear();
        EXPECT_EQ(inst(i)->asStruct(b, sizeof b), -1);
        EXPECT_EQ(sink.errors, row.error);
        sink.errors.clear();
        EXPECT_EQ(inst(i)->fromStruct(b, sizeof b), -1);
        EXPECT_EQ(sink.errors, row.error);
    }
}

TEST_F(Structs, AddressStringIsNotFollowedWhenRead) {
    ValueRef i = instanceOf(layout("Addr", {{"s", [] { return new StringValue("abc"); }, 0}}));
    // A string without a declared size is packed as its address, which takes 8 bytes.
    char b[8];
    EXPECT_EQ(inst(i)->structSize(), 8);
    EXPECT_EQ(inst(i)->asStruct(b, sizeof b), 8);
    std::memset(b, 0x41, sizeof b);  // an address pointing nowhere
    // Reading refuses such a field, as any bytes may stand where the address is expected; the
    // string in the field stays "abc".
    EXPECT_EQ(inst(i)->fromStruct(b, sizeof b), -1);
    EXPECT_EQ(sink.errors, "wrong field 's' type\n");
    EXPECT_EQ(textOf(inst(i)->fieldAt(0)), "abc");
}

TEST_F(Structs, StringFieldReadsItsExactBytes) {
    ValueRef i = instanceOf(layout("Exact", {{"s", [] { return new StringValue(""); }, 4}}));
    // Zeros in the middle and at the end belong to the value. Reading up to the first zero would
    // give a length of 1 where 4 is expected.
    const char b[4] = {'a', 0, 'b', 0};
    EXPECT_EQ(inst(i)->fromStruct(b, 4), 4);
    EXPECT_EQ(static_cast<StringValue*>(inst(i)->fieldAt(0))->text().length(), 4);
}

TEST_F(Structs, FieldsOfAFurtherParentCountAsNaturalSize) {
    UserClassValue* extra = layout("Extra", {{"e", [] { return makeInt(9); }, 0}});
    UserClassValue* cls = layout("Multi", {{"a", [] { return makeInt(1); }, 2}});
    // The further parent adds its field to the class after the class's own, and the size declared
    // for "a" must not be applied to it.
    cls->addParent(extra);
    ValueRef i = instanceOf(cls);
    ASSERT_EQ(i->size(0, -1), 2);
    EXPECT_EQ(inst(i)->structSize(), 8);  // 2, then 4 at offset 2, padded to 8
    char b[8];
    EXPECT_EQ(inst(i)->asStruct(b, sizeof b), 8);
    EXPECT_EQ(int32At(b, 2), 9);
    EXPECT_EQ(inst(i)->fromStruct(b, sizeof b), 8);
}

TEST_F(Structs, InstanceNestedInItselfIsRefused) {
    UserClassValue* cls = layout("Loop", {{"a", [] { return makeInt(1); }, 0},
                                          {"me", [] { return new NULLValue(VTUnknown); }, 0}});
    auto* i = new ClassInstanceValue(cls, kOrdinaryFlags);
    i->addRef();
    // Writes the instance into its own second field, so it holds itself. Following the nesting
    // without a check would not end.
    i->set_at(2, i);  // a cycle made by hand
    char b[64];
    // The answer is -1 with a message naming the field where the nesting turns back on itself;
    // asStruct below fails in the same way.
    EXPECT_EQ(i->structSize(), -1);
    EXPECT_EQ(sink.errors, "wrong field 'me' type\n");
    sink.errors.clear();
    EXPECT_EQ(i->asStruct(b, sizeof b), -1);
    EXPECT_EQ(sink.errors, "wrong field 'me' type\n");
    // The instance's reference on itself has to go first, or the release after it would not be the
    // last one.
    i->collection_set_at(2, nullptr);  // break the cycle
    i->release();
}

TEST_F(Structs, ClassNestedInItselfIsRefusedWhenRead) {
    UserClassValue* cls = layout("Self", {{"a", [] { return makeInt(1); }, 0}});
    // The second field's default is an instance of the class itself.
    cls->addField(new ClassInstanceValue(cls, kOrdinaryFlags), "me", 0, false);
    ValueRef i = instanceOf(cls);
    char b[64] = {};
    // Reading is refused because the nested instance is of the class being read, even though this
    // default instance has no "me" field itself and the nesting would end.
    EXPECT_EQ(inst(i)->fromStruct(b, sizeof b), -1);
    EXPECT_EQ(sink.errors, "wrong field 'me' type\n");
    // The default instance holds its class: break that cycle.
    ValueRef null(new NULLValue(VTUnknown));
    // Position 2, counted from 1, is "me". Replacing the default frees the instance and its
    // reference on the class.
    cls->fields->set_at(2, null.get());
}

// ---- look-ups remembered per site ----

TEST_F(Instances, CachedFieldFollowsTheClassAtHand) {
    UserClassValue* xy = point("XY");
    UserClassValue* yx = reversedPoint();
    ValueRef a = instanceOf(xy), b = instanceOf(yx);
    // One site serves instances of two classes, as an instruction in a loop over mixed objects
    // would.
    MemberSlotCache site;
    struct Case {
        const ValueRef& object;
        const char* name;
        int expected;
    };
    // The same name sits at different positions in the two classes, and the names change as well.
    // The repeated row for "y" is the one that can use the remembered position directly.
    const Case cases[] = {{a, "x", 5}, {b, "x", 50}, {a, "x", 5}, {b, "y", 60},
                          {a, "y", 6}, {a, "y", 6},  {b, "x", 50}};
    for (const Case& c : cases) {
        // The field comes with a reference of its own, which is adopted and dropped at the end of
        // the round.
        ValueRef field = ValueRef::adopt(inst(c.object)->cachedField(c.name, site));
        ASSERT_NE(field.get(), nullptr) << c.name;
        EXPECT_EQ(intOf(field.get()), c.expected) << c.name;
    }
    EXPECT_TRUE(inst(a)->hasPlainFields());
    // Not fields: the attribute list, a method, an unknown name.
    auto* m = new Method([](int, Value**, Interpreter*) { return held(new IntValue(0)); });
    xy->addMethod(m, "norm", 0, false, false);
    for (const char* name : {"attlist", "norm", "zz"})
        EXPECT_EQ(inst(a)->cachedField(name, site), nullptr) << name;
}

TEST_F(Instances, CachedFieldOfAFieldAddedAfterTheInstance) {
    UserClassValue* cls = point();
    // Made while the class has two fields; an instance does not grow when the class gets another
    // one later.
    ValueRef early = instanceOf(cls);
    MemberSlotCache site;
    cls->addField(new IntValue(7), "z", 0, false);
    ValueRef late = instanceOf(cls);
    ValueRef z = ValueRef::adopt(inst(late)->cachedField("z", site));
    ASSERT_NE(z.get(), nullptr);
    EXPECT_EQ(intOf(z.get()), 7);
    // The site remembers slot 2, which the older instance does not have.
    EXPECT_EQ(inst(early)->cachedField("z", site), nullptr);
    // A store at the remembered position is refused with -1 and not written behind the slots of
    // the older instance.
    EXPECT_EQ(inst(early)->storeCachedField("z", z.get(), site), -1);
}

TEST_F(Instances, CachedLookUpsFollowRenamedMembers) {
    UserClassValue* cls = point();
    auto body = [](int, Value**, Interpreter*) { return held(new IntValue(0)); };
    auto* norm = new Method(body);
    cls->addMethod(norm, "norm", 0, false, false);
    ValueRef a = instanceOf(cls);
    // Fields and methods use separate sites, since their positions belong to different
    // collections.
    MemberSlotCache fieldSite, methodSite;
    ValueRef y = ValueRef::adopt(inst(a)->cachedField("y", fieldSite));
    ASSERT_NE(y.get(), nullptr);
    EXPECT_EQ(intOf(y.get()), 6);
    ASSERT_EQ(inst(a)->cachedMethod("norm", methodSite), norm);
    // The entries at the remembered positions take other names.
    ASSERT_TRUE(cls->fields->rename(1, "w"));
    // name2index counts from 1 and rename from 0, hence the position less one below; the check
    // keeps a missing name from becoming a negative position.
    const int at = cls->members()->name2index("norm", 0);
    ASSERT_GE(at, 1);
    ASSERT_TRUE(cls->members()->rename(at - 1, "gone"));
    // The remembered position still exists but now has another name. The site must compare the
    // name again before it answers.
    EXPECT_EQ(inst(a)->cachedField("y", fieldSite), nullptr);
    EXPECT_EQ(inst(a)->storeCachedField("y", y.get(), fieldSite), -1);
    EXPECT_EQ(inst(a)->cachedMethod("norm", methodSite), nullptr);
    ValueRef w = ValueRef::adopt(inst(a)->cachedField("w", fieldSite));
    ASSERT_NE(w.get(), nullptr);
    // Renaming touches the class only. The instance keeps its value in the same slot, so "w" gives
    // the 6 that "y" gave.
    EXPECT_EQ(intOf(w.get()), 6);
    EXPECT_EQ(inst(a)->cachedMethod("gone", methodSite), norm);
    // A name given as the class's own text of it is found as well.
    ValueRef x = ValueRef::adopt(inst(a)->cachedField(cls->fields->nameAt(0), fieldSite));
    ASSERT_NE(x.get(), nullptr);
    EXPECT_EQ(intOf(x.get()), 5);
}

TEST_F(Instances, StoreCachedFieldWritesTheSlotOfTheClassAtHand) {
    UserClassValue* xy = point("XY");
    UserClassValue* yx = reversedPoint();
    ValueRef a = instanceOf(xy), b = instanceOf(yx);
    ValueRef one(new IntValue(1)), two(new IntValue(2));
    MemberSlotCache site;
    // The answer is 1 for a store that was made and -1 when the class has no such field, in which
    // case the site reports nothing itself.
    EXPECT_EQ(inst(a)->storeCachedField("x", one.get(), site), 1);
    // The same site now meets the class where "x" is second; the store has to go to fieldAt(1) and
    // leave the 60 in front of it alone.
    EXPECT_EQ(inst(b)->storeCachedField("x", two.get(), site), 1);
    EXPECT_EQ(inst(a)->fieldAt(0), one.get());
    EXPECT_EQ(intOf(inst(a)->fieldAt(1)), 6);
    EXPECT_EQ(inst(b)->fieldAt(1), two.get());
    EXPECT_EQ(intOf(inst(b)->fieldAt(0)), 60);
    EXPECT_EQ(inst(a)->storeCachedField("zz", one.get(), site), -1);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(Instances, AddToNumberFieldChangesAPlainNumberInPlaceAndReplacesOthers) {
    UserClassValue* cls = point();
    // What is done to the field's value before the addition: given a second holder, an attribute
    // list, another flag, or the mark of a class default.
    enum Extra { None, Shared, Attributes, InPlaceFlag, DefaultMark };
    // InPlace changes the number in the same object, Replaced puts a new sum into the slot, and
    // Refused answers false and leaves the field as it was.
    enum Outcome { InPlace, Replaced, Refused };
    struct Case {
        const char* label;
        std::function<Value*()> field;  // the field's value; null: empty
        std::function<Value*()> operand;
        bool subtract;
        Extra extra;
        Outcome outcome;
        const char* after;  // the field's text afterwards
    };
    auto real = [](double d) { return [d]() -> Value* { return new RealValue(d); }; };
    auto integer = [](int n) { return [n]() -> Value* { return new IntValue(n); }; };
    auto wide = [](long n) { return [n]() -> Value* { return new BigIntValue(n); }; };
    // A local copy of the pointer, so the makers can capture it by value without capturing the
    // fixture.
    Interpreter* I = interp;
    // A number is changed in place only when the field alone holds it and it has neither
    // attributes nor flags beyond the ordinary ones and the default mark. An integer field takes
    // only integers whose result fits: 2147483647 + 1 is refused, not wrapped round. A real field
    // also takes integers of either width.
    const Case cases[] = {
        {"real + real", real(1.5), real(0.25), false, None, InPlace, "1.750000"},
        {"real - int", real(1.5), integer(2), true, None, InPlace, "-0.500000"},
        {"real + 64-bit", real(0.5), wide(5000000000L), false, None, InPlace, "5000000000.500000"},
        {"int + int", integer(5), integer(3), false, None, InPlace, "8"},
        {"int - int", integer(5), integer(7), true, None, InPlace, "-2"},
        {"pooled int", [I]() -> Value* { return new (I) FastIntValue(9, I); }, integer(1), false,
         None, InPlace, "10"},
        {"class default", real(2.0), real(1.0), false, DefaultMark, InPlace, "3.000000"},
        {"shared real", real(1.0), real(1.0), false, Shared, Replaced, "2.000000"},
        {"shared small int", [I]() -> Value* { return I->smallInts[5]; }, integer(1), false, None,
         Replaced, "6"},
        {"attributes", real(1.0), real(1.0), false, Attributes, Replaced, "2.000000"},
        {"other flag", real(1.0), real(1.0), false, InPlaceFlag, Replaced, "2.000000"},
        {"int overflow", integer(2147483647), integer(1), false, None, Refused, "2147483647"},
        {"int underflow", integer(-2147483647 - 1), integer(1), true, None, Refused, "-2147483648"},
        {"int + real", integer(5), real(0.5), false, None, Refused, "5"},
        {"int + 64-bit", integer(5), wide(1), false, None, Refused, "5"},
        {"64-bit field", wide(5), integer(1), false, None, Refused, "5"},
        {"text field", []() -> Value* { return new StringValue("a"); }, integer(1), false, None,
         Refused, "a"},
        {"property", []() -> Value* { return new PropertyValue(new RealValue(1), nullptr, false); },
         real(1.0), false, None, Refused, ""},
        {"text operand", real(1.0), []() -> Value* { return new StringValue("2"); }, false, None,
         Refused, "1.000000"},
        {"logical operand", integer(1), []() -> Value* { return new LogicalValue(1, 1); }, false,
         None, Refused, "1"},
        {"empty", nullptr, integer(1), false, None, Refused, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        ValueRef i = instanceOf(cls);
        ValueRef own(k.field ? k.field() : nullptr);
        // Puts the value into the slot directly, without conversion or property handling, so that
        // text, a property or null can be tried as well.
        ASSERT_TRUE(inst(i)->set_field_at(0, own.get()));
        if (k.extra == DefaultMark) own->setFlag(kFlagDefaultCopy);
        if (k.extra == InPlaceFlag) own->setFlag(kFlagInPlace);
        if (k.extra == Attributes) own->adoptAttlist(held(makeCollectionValue()));
        // A second holder is kept where the row is about sharing, and also for refused rows, where
        // it does not affect the outcome. In the other rows the field must be left as the only
        // holder, or nothing could be changed in place.
        const ValueRef other = k.extra == Shared || k.outcome == Refused ? own : ValueRef();
        own = ValueRef();
        Value* before = inst(i)->fieldAt(0);
        // Counted after the local references are settled, so a refused addition can be checked for
        // leaving the count alone.
        const int holders = before != nullptr ? before->refCount() : 0;
        ValueRef x(k.operand());
        MemberSlotCache site;
        EXPECT_EQ(inst(i)->addToNumberField("x", x.get(), k.subtract, site), k.outcome != Refused);
        Value* now = inst(i)->fieldAt(0);
        // Object identity tells the outcomes apart: only a replacement may put another object into
        // the slot.
        EXPECT_EQ(now == before, k.outcome != Replaced);
        EXPECT_EQ(intOf(inst(i)->fieldAt(1)), 6);  // the other field is untouched
        // The row with the empty field ends here, as there is no value left to look at.
        if (now == nullptr) continue;
        if (*k.after != 0) {
            EXPECT_EQ(textOf(now), k.after);
        }
        if (k.outcome == Refused) {
            EXPECT_EQ(now->refCount(), holders);
            continue;
        }
        // A sum as a store leaves it: only the field holds it, an ordinary
        // value without attributes.
        EXPECT_EQ(now->refCount(), 1);
        // The default mark is gone as well, since the sum is no longer the class's default.
        EXPECT_EQ(now->flags(), kOrdinaryFlags);
        EXPECT_EQ(now->attlist(), nullptr);
        if (k.extra == Shared) {
            // The other holder still reads the old 1; a change in place would have altered its
            // value too.
            EXPECT_EQ(textOf(other.get()), "1.000000");
        }
    }
    // The small integers are shared throughout the interpreter, so adding 1 to a field that holds
    // the 5 must not turn every other 5 into a 6.
    EXPECT_EQ(intOf(I->smallInts[5]), 5);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(Instances, AddToNumberFieldFindsTheFieldOfTheClassAtHand) {
    UserClassValue* xy = point("XY");
    UserClassValue* yx = reversedPoint();
    auto* m = new Method([](int, Value**, Interpreter*) { return held(new IntValue(0)); });
    xy->addMethod(m, "norm", 0, false, false);
    ValueRef a = instanceOf(xy), b = instanceOf(yx);
    ValueRef one(new IntValue(1));
    MemberSlotCache site;
    // One site on instances of two classes with "x" at other positions.
    EXPECT_TRUE(inst(a)->addToNumberField("x", one.get(), false, site));
    EXPECT_TRUE(inst(b)->addToNumberField("x", one.get(), true, site));
    // Worked through: "x" of the first instance goes 5, 6, 7, while the second goes from 50 to 49
    // by the subtraction in between. The neighbouring fields keep 6 and 60.
    EXPECT_TRUE(inst(a)->addToNumberField("x", one.get(), false, site));
    EXPECT_EQ(intOf(inst(a)->fieldAt(0)), 7);
    EXPECT_EQ(intOf(inst(a)->fieldAt(1)), 6);
    EXPECT_EQ(intOf(inst(b)->fieldAt(1)), 49);
    EXPECT_EQ(intOf(inst(b)->fieldAt(0)), 60);
    // A renamed field is no longer found by its old name, the new one is.
    ASSERT_TRUE(xy->fields->rename(0, "w"));
    // The site still remembers position 0 for "x". It must notice that the entry is called "w" now
    // and refuse, where adding to the old position would change the wrong name.
    EXPECT_FALSE(inst(a)->addToNumberField("x", one.get(), false, site));
    EXPECT_TRUE(inst(a)->addToNumberField("w", one.get(), false, site));
    EXPECT_EQ(intOf(inst(a)->fieldAt(0)), 8);
    // No fields: the attribute list, a method, a name the class lacks.
    for (const char* name : {"attlist", "norm", "zz"})
        EXPECT_FALSE(inst(a)->addToNumberField(name, one.get(), false, site)) << name;
}

// Every instruction is part of an assignment target while one lives.
class TargetMark {
public:
    // The hook answers true for whatever it is asked, so a read made while this object lives
    // counts as the first step of a change inside the value.
    TargetMark() {
        vunHooks().inAssignTarget = [](void*) { return true; };
    }
    // Clears the hook and does not restore an earlier one, so marks must not be nested.
    ~TargetMark() { vunHooks().inAssignTarget = nullptr; }
    // A copy would clear the hook at its own end, while the original still counts on it.
    TargetMark(const TargetMark&) = delete;
    TargetMark& operator=(const TargetMark&) = delete;
};

TEST_F(Instances, SharedFieldReadForAChangeInsideItIsCopiedIntoItsSlot) {
    UserClassValue* cls = point();
    enum Read { Cached, ByName, ByPosition };
    // A copy is made only when all three hold: the read belongs to an assignment target, somebody
    // else holds the value, and neither in-place flag is set. Without the copy, changing an
    // element through the field would change the variable's value too.
    struct Case {
        Read read;
        bool marked;
        unsigned flags;  // added to the field's value
        bool shared;     // a variable holds the value too
        bool copied;
    } cases[] = {
        {Cached, true, 0, true, true},
        {ByName, true, 0, true, true},
        {ByPosition, true, 0, true, true},
        {Cached, false, 0, true, false},
        {ByName, false, 0, true, false},
        {Cached, true, 0, false, false},
        {Cached, true, kFlagInPlace, true, false},
        {ByName, true, kFlagInPlaceAlways, true, false},
    };
    ValueRef x(new StringValue("x"));
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.read << " " << k.marked << " " << k.flags << " " << k.shared);
        ValueRef i = instanceOf(cls);
        ValueRef own(new IntValue(41));
        own->setFlag(k.flags);
        ASSERT_TRUE(inst(i)->set_field_at(0, own.get()));
        ValueRef other = k.shared ? own : ValueRef();
        // For rows without sharing the local reference goes, which leaves the field as the only
        // holder and makes a copy needless.
        if (!k.shared) own = ValueRef();
        Value* before = inst(i)->fieldAt(0);
        const int held = before->refCount();
        // The mark covers just the read below and is reset before the checks, so nothing else runs
        // under it.
        std::unique_ptr<TargetMark> mark(k.marked ? new TargetMark : nullptr);
        MemberSlotCache site;
        ValueRef read = ValueRef::adopt(k.read == Cached   ? inst(i)->cachedField("x", site)
                                        : k.read == ByName ? i->At(x.get(), interp)
                                                           : i->at(1, interp));
        mark.reset();
        ASSERT_TRUE(read);
        EXPECT_EQ(read.get() != before, k.copied);
        // Read and slot have to be the same object in every row. If the copy were handed out but
        // not stored, the change would be lost.
        EXPECT_EQ(inst(i)->fieldAt(0), read.get());
        EXPECT_EQ(intOf(read.get()), 41);
        // The field and the read, and the test's two names of a value kept shared.
        EXPECT_EQ(read->refCount(), k.shared && !k.copied ? 4 : 2);
        if (k.copied) {
            // The field gave up its reference to the shared value when the copy took its place.
            EXPECT_EQ(before->refCount(), held - 1);
        }
    }
}

TEST_F(Instances, PropertyFieldReadForAChangeIsNotCopied) {
    UserClassValue* cls = point();
    ValueRef i = instanceOf(cls);
    ValueRef property(new PropertyValue(new IntValue(1), nullptr, false));
    // This flag is what marks a value that handles stores itself; the test depends on the property
    // having it.
    ASSERT_TRUE(property->hasFlag(kFlagInterceptStore));
    ASSERT_TRUE(inst(i)->set_field_at(0, property.get()));
    TargetMark mark;
    ValueRef read = ValueRef::adopt(i->at(1, interp));
    // The property is held twice and read for a change, which would get an ordinary value copied.
    // A copy would put another property into the slot, so the same object must come back.
    EXPECT_EQ(read.get(), property.get());
}

TEST_F(Instances, CachedMethodSeesReplacedAndOverridingMethods) {
    UserClassValue* base = point("Base");
    auto body = [](int, Value**, Interpreter*) { return held(new IntValue(0)); };
    auto* first = new Method(body);
    // Added first so that "norm" sits at different positions in the two classes, which a position
    // remembered without its class would miss.
    base->addMethod(new Method(body), "other", 0, false, false);
    base->addMethod(first, "norm", 0, false, false);
    UserClassValue* kid = UserClassValue::create("Kid", base, classes);
    auto* own = new Method(body);
    kid->addMethod(own, "norm", 0, false, false);
    ValueRef b = instanceOf(base), k = instanceOf(kid);
    MemberSlotCache site;
    // The site goes from the parent to the child and back; the child's own "norm" has to win there
    // and must not stick for the parent.
    EXPECT_EQ(inst(b)->cachedMethod("norm", site), first);
    EXPECT_EQ(inst(k)->cachedMethod("norm", site), own);
    EXPECT_EQ(inst(b)->cachedMethod("norm", site), first);
    // A method defined again in place replaces the one the site found.
    auto* second = new Method(body);
    base->addMethod(second, "norm", 0, false, false);
    // The new method takes the old one's place under the same name and position. A site that kept
    // the method itself, not its place, would still answer the first one.
    EXPECT_EQ(inst(b)->cachedMethod("norm", site), second);
    EXPECT_EQ(inst(b)->cachedMethod("none", site), nullptr);
    // The remembered look-up must agree with the plain one, also straight after a miss on the same
    // site.
    EXPECT_EQ(inst(b)->cachedMethod("norm", site), inst(b)->getMethod("norm"));
}

}  // namespace
