// The root value: counting and the release idiom, attribute-list access,
// type names, method-name lists, range errors and the root defaults.
#include "values/values.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>

#include "arrays/basearrayvalues.h"
#include "value_test_support.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

// Gives each test the shared logicals and fresh probe counters, and fails a test that leaves a
// probe alive. ValueRef objects in a test body are gone before TearDown looks.
class ValueRoot : public testing::Test {
protected:
    void SetUp() override {
        // May run before every test, because it keeps logicals that already exist.
        InitLogicalValues();
        ProbeValue::made = ProbeValue::destroyed = 0;
    }
    void TearDown() override { EXPECT_EQ(ProbeValue::live(), 0) << "a probe value leaked"; }
};

// ---- counting and release ----

TEST_F(ValueRoot, EveryValueMadeHereStartsAtCountZero) {
    // A count of zero means that nobody holds the value yet. The makers leave it to the caller to
    // take the first reference or to release the value.
    struct Row {
        const char* what;
        Value* v;
    } rows[] = {
        {"untyped", new Value(kOrdinaryFlags)},
        {"typed", new Value(VTCollection, kOrdinaryFlags)},
        {"typed null", makeTypedNull(VTInteger)},
        {"integer", makeIntValue(7)},
        {"string", makeStringValue("abc")},
        {"probe", new ProbeValue()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.v->refCount(), 0);
        EXPECT_EQ(row.v->subtype(), 0);
        EXPECT_EQ(row.v->attlist(), nullptr);
        // Takes the count from 0 to 1 and releases at the end of the round, which destroys the
        // value.
        ValueRef drop(row.v);
    }
}

TEST_F(ValueRoot, OneReferenceAddedAndReleasedDestroysTheValue) {
    auto* v = new ProbeValue();
    v->addRef();
    EXPECT_EQ(ProbeValue::live(), 1);
    v->release();
    EXPECT_EQ(ProbeValue::destroyed, 1);
}

// Release tests for one or less, not for exactly one. A result that nobody took, still at count 0,
// is therefore destroyed by a single release instead of sinking to -1.
TEST_F(ValueRoot, ReleaseAtCountOneOrLessDeletes) {
    for (int start : {1, 0, -3}) {
        SCOPED_TRACE(start);
        auto* v = new ProbeValue();
        v->setRefCount(start);
        // The counter runs on over the three rounds, so each round checks its own step.
        int before = ProbeValue::destroyed;
        v->release();
        EXPECT_EQ(ProbeValue::destroyed, before + 1);
    }
}

TEST_F(ValueRoot, ReleaseAboveOneOnlyCountsDown) {
    auto* v = new ProbeValue();
    v->setRefCount(3);
    v->release();
    EXPECT_EQ(v->refCount(), 2);
    EXPECT_EQ(ProbeValue::destroyed, 0);
    // Two references were never really held; the count is set back so that one release frees the
    // probe.
    v->setRefCount(1);
    v->release();
}

// The table link of a column goes before its count falls.
int countSeenByUnlinker = -100;
// Stands in for the table code: it notes the count it finds and clears the flag, so that a later
// release sees no link.
void recordingUnlinker(Value* column) {
    countSeenByUnlinker = column->refCount();
    column->clearFlag(kFlagTableColumn);
}

TEST_F(ValueRoot, TableColumnDropsItsTableLinkBeforeTheCountFalls) {
    // The unlinker is a global hook. It is put back at the end of the test, or later tests would
    // call the recorder.
    auto saved = ValueTableUnlinker;
    ValueTableUnlinker = recordingUnlinker;
    auto* v = new ProbeValue();
    v->setFlag(kFlagTableColumn);
    // The first release must call the unlinker while the count is still 2 and only then lower it
    // to 1. The second finds the flag cleared and goes straight to destruction.
    v->setRefCount(2);
    // No count in this test is -100, so the value still being there proves that the unlinker was
    // not called.
    countSeenByUnlinker = -100;
    v->release();
    EXPECT_EQ(countSeenByUnlinker, 2);
    EXPECT_FALSE(v->hasFlag(kFlagTableColumn));
    EXPECT_EQ(v->refCount(), 1);
    countSeenByUnlinker = -100;
    v->release();
    EXPECT_EQ(countSeenByUnlinker, -100) << "no link left to drop";
    EXPECT_EQ(ProbeValue::destroyed, 1);
    ValueTableUnlinker = saved;
}

// The safe-pointer pair changes the count as addRef and release do, but skips the unlinker even
// though the column flag is still set when the value is destroyed.
TEST_F(ValueRoot, SafePointerCountsWithoutTheTableStep) {
    auto saved = ValueTableUnlinker;
    ValueTableUnlinker = recordingUnlinker;
    auto* v = new ProbeValue();
    v->setFlag(kFlagTableColumn);
    v->addSafePointer(nullptr);
    EXPECT_EQ(v->refCount(), 1);
    countSeenByUnlinker = -100;
    v->delSafePointer(nullptr);
    EXPECT_EQ(countSeenByUnlinker, -100);
    EXPECT_EQ(ProbeValue::destroyed, 1);
    ValueTableUnlinker = saved;
}

// The count goes 1 for a, 2 for the copy b, still 2 after the move to c, 3 by the plain addRef,
// and stays 3 when d adopts that reference. At the closing brace a, c and d give back one each,
// and the empty b none.
TEST_F(ValueRoot, ValueRefHoldsCopiesAndAdopts) {
    auto* v = new ProbeValue();
    {
        ValueRef a(v);
        EXPECT_EQ(v->refCount(), 1);
        ValueRef b = a;
        EXPECT_EQ(v->refCount(), 2);
        ValueRef c = std::move(b);
        EXPECT_EQ(v->refCount(), 2);
        EXPECT_FALSE(b);
        v->addRef();  // as an `at` result would carry
        ValueRef d = ValueRef::adopt(v);
        EXPECT_EQ(v->refCount(), 3);
    }
    EXPECT_EQ(ProbeValue::destroyed, 1);
}

// Operators answer the shared logicals themselves, and callers release them like any other result.
// If one call gave away a reference it did not take, ten thousand rounds would wear the count down
// and destroy a value that everyone uses.
TEST_F(ValueRoot, SharedLogicalsSurviveTenThousandReleasedResults) {
    Value* t = LogicalValues[1];
    Value* f = LogicalValues[0];
    ASSERT_NE(t, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(t->flags(), kFlagOrdinary);
    EXPECT_EQ(f->flags(), kFlagOrdinary);
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    for (int k = 0; k < 10000; ++k) {
        ValueRef a(eq(one.get(), one.get(), nullptr));
        ValueRef b(ls(two.get(), one.get(), nullptr));
        // An at result already carries a reference for the caller, so it is adopted; wrapping it
        // in a plain ValueRef would add a second one and leak the first.
        ValueRef c = ValueRef::adopt(t->at(1, nullptr));
        ValueRef d = ValueRef::adopt(f->at(1, nullptr));
    }
    // In-place operations must leave the shared values as they are. Otherwise true and-assigned
    // with false would turn the shared true into false, and the append would give it a second
    // element.
    for (Value* x : {t, f}) {
        x->andAssign(f, nullptr);
        x->orAssign(t, nullptr);
        ValueRef drop(x->appendAssign(t, false, nullptr));
    }
    EXPECT_GE(t->refCount(), 1);
    EXPECT_GE(f->refCount(), 1);
    EXPECT_EQ(static_cast<LogicalValue*>(t)->bits(), 1);
    EXPECT_EQ(static_cast<LogicalValue*>(f)->bits(), 0);
    EXPECT_EQ(static_cast<LogicalValue*>(t)->count(), 1);
    EXPECT_EQ(static_cast<LogicalValue*>(f)->count(), 1);
}

// Code holds and compares these values by address, so a second call must not replace them.
TEST_F(ValueRoot, InitLogicalValuesKeepsTheValuesItFinds) {
    Value* t = LogicalValues[1];
    InitLogicalValues();
    EXPECT_EQ(LogicalValues[1], t);
    EXPECT_GE(t->refCount(), 1);
}

// ---- attribute list ----

TEST_F(ValueRoot, AttlistIsMadeOnceWithFlagWordEight) {
    ValueRef v(new ProbeValue());
    ValueRef first = ValueRef::adopt(v->at("attlist"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type(), VTCollection);
    EXPECT_EQ(first->flags(), kFlagOrdinary);
    EXPECT_EQ(first->size(0, -1), 0);
    EXPECT_EQ(first->refCount(), 2);  // the value's hold and ours
    ValueRef second = ValueRef::adopt(v->at("attlist"));
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(v->attlist(), first.get());
}

// The name must match in full and in case. A near miss answers null and must not create a list as
// a side effect.
TEST_F(ValueRoot, NamesOtherThanAttlistAreOrdinaryNames) {
    ValueRef v(new ProbeValue());
    for (const char* name : {"attlists", "attlis", "Attlist", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(v->at(name), nullptr);
    }
    EXPECT_EQ(v->attlist(), nullptr);
}

TEST_F(ValueRoot, SetAtAttlistTakesACollectionOnly) {
    ValueRef v(new ProbeValue());
    ValueRef list = ValueRef::adopt(v->at("attlist"));  // an old list to replace
    ValueRef c(makeCollectionValue());
    EXPECT_TRUE(v->set_at("attlist", c.get()));
    EXPECT_EQ(v->attlist(), c.get());
    EXPECT_EQ(c->flags(), kFlagOrdinary);
    // One reference is the test's and one the value's. The old list falls from 2 to 1 in the same
    // step, leaving only the test's hold.
    EXPECT_EQ(c->refCount(), 2);
    EXPECT_EQ(list->refCount(), 1) << "the old list was released";
    EXPECT_TRUE(v->set_at("attlist", c.get())) << "setting the same list again";
    EXPECT_EQ(c->refCount(), 2) << "still one hold by the value";
    ValueRef i(makeIntValue(3));
    // A refused value leaves the present list in place.
    EXPECT_FALSE(v->set_at("attlist", i.get()));
    EXPECT_EQ(v->attlist(), c.get());
}

// A plain value has no elements to reach by position, whether the index comes alone or in an array
// of two.
TEST_F(ValueRoot, IntegerIndexesAnswerNothingOnAPlainValue) {
    ValueRef v(new ProbeValue());
    ValueRef index(makeIntValue(1));
    ValueRef item(makeIntValue(5));
    EXPECT_EQ(v->At(index.get(), nullptr), nullptr);
    EXPECT_FALSE(v->setIndValue(index.get(), item.get(), nullptr));
    Value* two[] = {index.get(), index.get()};
    EXPECT_EQ(v->At(2, two, nullptr), nullptr);
}

// A string index leads to the same place as at and set_at with that name, and the list it answers
// carries a reference to adopt.
TEST_F(ValueRoot, StringIndexesReachTheAttributeList) {
    ValueRef v(new ProbeValue());
    ValueRef name(makeStringValue("attlist"));
    ValueRef list = ValueRef::adopt(v->At(name.get(), nullptr));
    ASSERT_TRUE(list);
    EXPECT_EQ(list.get(), v->attlist());
    ValueRef again = ValueRef::adopt(v->At(nullptr, 1, name.get()));
    EXPECT_EQ(again.get(), list.get());
    ValueRef c(makeCollectionValue());
    EXPECT_TRUE(v->setIndValue(name.get(), c.get(), nullptr));
    EXPECT_EQ(v->attlist(), c.get());
}

TEST_F(ValueRoot, AttlistAtWantsAStringIndexAndAList) {
    ValueRef v(new ProbeValue());
    ValueRef name(makeStringValue("colour"));
    EXPECT_EQ(v->attlistAt(name.get(), nullptr), nullptr) << "no list";
    ValueRef list = ValueRef::adopt(v->at("attlist"));
    ValueRef red(makeStringValue("red"));
    list->Insert(red.get(), "colour", -1, false);
    ValueRef found = ValueRef::adopt(v->attlistAt(name.get(), nullptr));
    EXPECT_EQ(found.get(), red.get());
    ValueRef one(makeIntValue(1));
    // The list does have a first item, but attlistAt looks up by name only, so an integer index
    // finds nothing.
    EXPECT_EQ(v->attlistAt(one.get(), nullptr), nullptr);
}

// The first argument is the right operand and the second names the element. The result is the
// list, not the element, or null when the name is missing.
TEST_F(ValueRoot, ElementCompoundAssignmentOnTheAttributeList) {
    ValueRef v(new ProbeValue());
    ValueRef list = ValueRef::adopt(v->at("attlist"));
    ValueRef n(makeIntValue(40));
    list->Insert(n.get(), "n", -1, false);
    ValueRef name(makeStringValue("n"));
    ValueRef two(makeIntValue(2));
    EXPECT_EQ(v->addAssignAtt(two.get(), name.get(), nullptr), list.get());
    // The sum 40 + 2 is written into the integer the list holds, which is the very object the test
    // inserted.
    EXPECT_EQ(static_cast<IntValue*>(n.get())->value(), 42);
    ValueRef missing(makeStringValue("m"));
    EXPECT_EQ(v->addAssignAtt(two.get(), missing.get(), nullptr), nullptr);
}

// A refused in-place operation gives the element's reference back too:
// keeping it leaked the element (seen by the leak checker).
TEST_F(ValueRoot, RefusedElementAssignmentReleasesTheElement) {
    ValueRef v(new ProbeValue());
    ValueRef list = ValueRef::adopt(v->at("attlist"));
    // A probe has no in-place addition, so the element is found but the operation on it is
    // refused.
    ValueRef item(new ProbeValue());
    list->Insert(item.get(), "p", -1, false);
    ValueRef name(makeStringValue("p"));
    ValueRef two(makeIntValue(2));
    int before = item->refCount();
    EXPECT_EQ(v->addAssignAtt(two.get(), name.get(), nullptr), nullptr);
    EXPECT_EQ(item->refCount(), before);
}

// ---- type names ----

TEST_F(ValueRoot, FullTypeJoinsTheDistinctLevels) {
    // The name is built from type and subtype, joined by a dot. Equal levels are written once, a
    // subtype of 0 adds nothing, and an untyped value is "unknown".
    FakeClassTable classes;
    classes.addBuiltins();
    ValueRef big(new BigIntValue(5));
    ValueRef plain(makeIntValue(5));
    ValueRef same(new ProbeValue(VTInteger));
    same->setSubtype(VTInteger);
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(big->FullType(), "integer.long");
    EXPECT_EQ(plain->FullType(), "integer");
    EXPECT_EQ(same->FullType(), "integer");
    EXPECT_EQ(untyped->FullType(), "unknown");
}

// Level 0 is the type and level 1 the subtype. A level that is not set gives "unknown", while a
// set code without a class, like 700, gives an empty name.
TEST_F(ValueRoot, TypeNamesTheClassOfEachLevel) {
    FakeClassTable classes;
    classes.addBuiltins();
    ValueRef big(new BigIntValue(5));
    ValueRef plain(makeIntValue(5));
    EXPECT_EQ(big->Type(1), "long");
    EXPECT_EQ(plain->Type(1), "unknown");
    EXPECT_EQ(plain->Type(2), "unknown");
    ValueRef unlisted(new ProbeValue(static_cast<VType>(700)));
    EXPECT_EQ(unlisted->Type(0), "") << "no class at the code";
}

TEST_F(ValueRoot, NameListsMatchingMethodsWithoutConstructorOrDestructor) {
    FakeClassTable classes;
    // Registers the method names for the probe's type, constructor and destructor among them, so
    // the test can see them left out.
    classes.add('X', "probe", "", {"probe", "~probe", "size", "sort", "print", "sum"});
    ValueRef v(new ProbeValue());
    struct Row {
        const char* pattern;
        // An empty pattern takes all names, a star any run of characters and a question mark one
        // character. "pr?be" fits only the constructor and "~*" only the destructor, so both lists
        // come out empty.
        const char* names;
    } rows[] = {
        {"", "size sort print sum"},
        {"s*", "size sort sum"},
        {"*o*", "sort"},
        {"pr?be", ""},
        {"~*", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        ValueRef list(v->Name(row.pattern, false, nullptr));
        // No match still gives a list, one of size 0, and not a null pointer.
        ASSERT_TRUE(list);
        VunString got;
        // List positions count from 1.
        for (int k = 1; k <= list->size(0, -1); ++k) {
            ValueRef item = ValueRef::adopt(list->at(k, nullptr));
            if (k > 1) got += " ";
            got += item->asString(nullptr, nullptr);
        }
        EXPECT_EQ(std::string(got.cs()), row.names);
    }
}

TEST_F(ValueRoot, InNameAsksTheMethodList) {
    FakeClassTable classes;
    classes.add('X', "probe", "", {"probe", "size"});
    ValueRef v(new ProbeValue());
    ValueRef size(makeStringValue("size"));
    ValueRef ctor(makeStringValue("probe"));
    // The answers are the shared logicals, compared by address, with no reference to give back.
    EXPECT_EQ(v->in_name(size.get()), LogicalValues[1]);
    EXPECT_EQ(v->in_name(ctor.get()), LogicalValues[0]);
}

// ---- messages ----

TEST_F(ValueRoot, RangeErrorReportsTheIndexAndTheSize) {
    ValueRef v(new ProbeValue());
    // Sets the size the probe reports, which becomes the upper bound in the messages.
    static_cast<ProbeValue*>(v.get())->items = 3;
    struct Row {
        int index;
        const char* text;
    } rows[] = {
        {0, "index 0 out of range [1:3]\n"},
        {7, "index 7 out of range [1:3]\n"},
        {-1, "index out of range [1:3]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        // A new sink in each round keeps the texts of the rows apart.
        MessageSink sink;
        EXPECT_FALSE(v->rangeError(row.index, true));
        EXPECT_EQ(sink.errors, row.text);
    }
}

TEST_F(ValueRoot, FromTextIsNotImplementedAtTheRoot) {
    MessageSink sink;
    ValueRef v(new ProbeValue());
    VunString error;
    alignas(16) char stream[64] = {};  // the root never reads its stream
    EXPECT_FALSE(v->fromTextReg(nullptr, *reinterpret_cast<VunIn*>(stream), error, "", true,
                                static_cast<RWStyle>(2), true));
    EXPECT_EQ(sink.errors, "fromText not implemented\n");
}

// The format comes from the class table, not from the value: 2.5 under "%.2f" is written with two
// decimals.
TEST_F(ValueRoot, PrintWritesTheTextInTheClassFormat) {
    FakeClassTable classes;
    classes.add(VTReal, "real", "%.2f");
    MessageSink sink;
    ValueRef r(new RealValue(2.5));
    r->print();
    EXPECT_EQ(sink.out, "2.50");
}

TEST_F(ValueRoot, ShowWritesAHeaderOnlyWhenAsked) {
    MessageSink sink;
    ValueRef s(makeStringValue("abc"));
    s->show("x", nullptr, nullptr, false);
    EXPECT_EQ(sink.out, "abc");
    sink.out.clear();
    s->show("x", nullptr, nullptr, true);
    // With a header the output is the type prefix, a blank and the name on one line, then the text
    // with a closing newline. Without one the bare text has no newline. The prefix is asked of the
    // value, so this test does not fix its wording.
    EXPECT_EQ(sink.out, std::string(s->getTypePrefix().cs()) + " x\nabc\n");
}

// ---- root defaults that carry logic ----

TEST_F(ValueRoot, SizeCountsOneForATypedValue) {
    ValueRef untyped(new Value(kOrdinaryFlags));
    ValueRef null(makeTypedNull(VTInteger));
    ValueRef typed(new Value(VTDate, kOrdinaryFlags));
    EXPECT_EQ(untyped->size(0, -1), 0);
    // The qualified call goes to the root's own version even where a class overrides size; the
    // same form is used for other root defaults below.
    EXPECT_EQ(typed->Value::size(0, -1), 1);
    EXPECT_EQ(null->Value::size(0, -1), 0);
    // The element count is built from the size and comes back as an integer value.
    ValueRef n(typed->nof(nullptr));
    EXPECT_EQ(n->type(), VTInteger);
    EXPECT_EQ(static_cast<IntValue*>(n.get())->value(), 1);
}

// Only levels 0 and 1 exist. Levels past them and negative ones answer VTUnknown and must not read
// outside the two codes.
TEST_F(ValueRoot, GetTypeAnswersTypeSubtypeThenZero) {
    ValueRef v(new ProbeValue(VTInteger));
    v->setSubtype(VTLong);
    EXPECT_EQ(v->getType(0), VTInteger);
    EXPECT_EQ(v->getType(1), VTLong);
    EXPECT_EQ(v->getType(2), VTUnknown);
    EXPECT_EQ(v->getType(-1), VTUnknown);
}

TEST_F(ValueRoot, PlainTypeIsTheTypeWithSubtypeZero) {
    // The count and the flags lie next to the type word: odd values in them
    // must not change the answer.
    ValueRef counted(makeIntValue(3));
    // Makes the count equal to the type code looked for, so a test that reads the wrong
    // neighbouring word would give a wrong answer.
    counted->setRefCount(VTInteger);
    counted->setFlag(kFlagReference | kFlagInPlaceAlways | kFlagResolveResult);
    ValueRef changed(new ProbeValue(VTInteger));
    changed->setSubtype(VTLong);
    // Back at subtype 0 the value is plain again; only the present codes matter, not how they came
    // about.
    changed->setSubtype(0);
    struct Row {
        const char* what;
        Value* v;
        VType type;
        bool plain;
    } rows[] = {
        {"integer", makeIntValue(7), VTInteger, true},
        {"integer as a real", makeIntValue(7), VTReal, false},
        {"64-bit integer", new BigIntValue(7), VTInteger, false},
        {"character", new CharValue('A'), VTInteger, false},
        {"element count", new NofIntValue(3), VTInteger, false},
        {"real", new RealValue(0.5), VTReal, true},
        {"untyped", new Value(kOrdinaryFlags), VTUnknown, true},
        {"date", new Value(VTDate, kOrdinaryFlags), VTDate, true},
        {"typed null", makeTypedNull(VTInteger), VTInteger, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.v->hasPlainType(row.type), row.plain);
        ValueRef drop(row.v);
    }
    EXPECT_TRUE(counted->hasPlainType(VTInteger));
    // Puts the true count back, since only the ValueRef holds the value; otherwise its release
    // would merely count down and leak.
    counted->setRefCount(1);
    counted->clearFlag(kFlagReference | kFlagInPlaceAlways | kFlagResolveResult);
    EXPECT_TRUE(changed->hasPlainType(VTInteger));
    changed->setSubtype(VTChar);
    EXPECT_FALSE(changed->hasPlainType(VTInteger));
    // Wherever the block lies in a cache line.
    alignas(64) unsigned char line[64 + sizeof(IntValue)];
    // Tries each aligned start from offset 0 to 64, so the object also lies across the border
    // between two cache lines.
    for (size_t at = 0; at + sizeof(IntValue) <= sizeof line; at += alignof(IntValue)) {
        SCOPED_TRACE(at);
        // Built in the local buffer, so it must end by an explicit destructor call; a release
        // would try to free memory that is not on the heap.
        auto* v = ::new (line + at) IntValue(9);
        EXPECT_TRUE(v->hasPlainType(VTInteger));
        v->~IntValue();
    }
}

// A typed value without a logical form of its own counts as false: with true, land gives false and
// lor gives true. An untyped value gives null in place of a logical.
TEST_F(ValueRoot, LogicalFormOfTheRoot) {
    ValueRef untyped(new Value(kOrdinaryFlags));
    ValueRef typed(new ProbeValue());
    EXPECT_EQ(untyped->asLogicalValue(nullptr), nullptr);
    EXPECT_EQ(typed->asLogicalValue(nullptr), LogicalValues[0]);
    EXPECT_EQ(typed->Value::land(LogicalValues[1]), LogicalValues[0]);
    EXPECT_EQ(typed->Value::lor(LogicalValues[1]), LogicalValues[1]);
    EXPECT_EQ(untyped->land(LogicalValues[1]), nullptr);
}

// Two values of the same type fit into one array. Different types need a collection, which holds
// the operand itself, as the last check shows by address.
TEST_F(ValueRoot, AppendOfOneKindGivesAnArrayOfUnlikeKindsACollection) {
    ValueRef a(new ProbeValue());
    ValueRef b(new ProbeValue());
    ValueRef s(makeStringValue("x"));
    ValueRef same(a->Value::append(b.get()));
    EXPECT_EQ(same->type(), VTArray);
    EXPECT_EQ(same->size(0, -1), 2);
    ValueRef unlike(a->Value::append(s.get()));
    EXPECT_EQ(unlike->type(), VTCollection);
    EXPECT_EQ(unlike->size(0, -1), 2);
    ValueRef second = ValueRef::adopt(unlike->at(2, nullptr));
    EXPECT_EQ(second.get(), s.get());
}

// The array gets its own copy, so changing the array's item leaves the original value alone. The
// empty form has the same kind but no items.
TEST_F(ValueRoot, AsArrayHoldsACopyOfTheValue) {
    ValueRef v(new ProbeValue());
    int before = ProbeValue::made;
    ValueRef array(v->Value::asArray());
    EXPECT_EQ(array->type(), VTArray);
    EXPECT_EQ(array->size(0, -1), 1);
    EXPECT_EQ(ProbeValue::made, before + 1) << "the item is a copy";
    ValueRef empty(v->Value::asEmptyArray());
    EXPECT_EQ(empty->type(), VTArray);
    EXPECT_EQ(empty->size(0, -1), 0);
}

TEST_F(ValueRoot, RunFormsPassTheirArgumentsInOrder) {
    struct Recorder : Value {
        Recorder() : Value(VTFunction, kOrdinaryFlags) {}
        std::vector<Value*> got;
        // The forms with separate arguments gather them into an array and end in this one, so
        // overriding it is enough to receive them all.
        Value* run(int n, Value** args, Interpreter*) override {
            // Copies the pointers, because the argument array need not outlive the call.
            got.assign(args, args + n);
            return nullptr;
        }
        using Value::run;
    };
    Recorder r;
    // The recorder lives on the stack. The extra reference keeps a paired addRef and release
    // during a call from reaching zero and deleting it.
    r.addRef();
    Value* a = LogicalValues[0];
    Value* b = LogicalValues[1];
    // The alternating pattern makes swapped, missing or repeated arguments visible.
    r.run(a, b, a, b, nullptr);
    EXPECT_EQ(r.got, (std::vector<Value*>{a, b, a, b}));
    r.run(b, nullptr);
    EXPECT_EQ(r.got, (std::vector<Value*>{b}));
}

TEST_F(ValueRoot, MakeRangeWantsTwoIntegers) {
    ValueRef one(makeIntValue(1));
    ValueRef five(makeIntValue(5));
    ValueRef real(new RealValue(5.0));
    ValueRef big(new BigIntValue(0x100000003L));
    ValueRef r(make_range(one.get(), five.get(), nullptr));
    ASSERT_TRUE(r);
    auto* range = static_cast<RangeValue*>(r.get());
    EXPECT_EQ(range->start(), 1);
    EXPECT_EQ(range->end(), 5);
    // A new range begins its walk at its start.
    EXPECT_EQ(range->current(), 1);
    // A real is refused even when it is a whole number such as 5.0, and so is a missing bound.
    EXPECT_EQ(make_range(one.get(), real.get(), nullptr), nullptr);
    EXPECT_EQ(make_range(nullptr, five.get(), nullptr), nullptr);
    // A bound beyond 32 bits is not cut to its low bits (0x100000003 is not 3):
    // a long end is the last position, a long start one past every array,
    // a bound below the 32-bit range one before every array.
    ValueRef toLong(make_range(one.get(), big.get(), nullptr));
    EXPECT_EQ(static_cast<RangeValue*>(toLong.get())->end(), kLastPosition);
    ValueRef fromLong(make_range(big.get(), five.get(), nullptr));
    EXPECT_EQ(static_cast<RangeValue*>(fromLong.get())->start(), kFromEndPosition - 1);
    // Cut to its low 32 bits this would be -3, a position counted in range; instead the start is
    // held at INT_MIN.
    ValueRef below(new BigIntValue(-0x100000003L));
    ValueRef fromBelow(make_range(below.get(), five.get(), nullptr));
    EXPECT_EQ(static_cast<RangeValue*>(fromBelow.get())->start(), INT_MIN);
}

TEST_F(ValueRoot, UntypedPacketFrame) {
    ValueRef v(new Value(kOrdinaryFlags));
    v->setSubtype(0x1234);
    ASSERT_EQ(v->get_packet_size(), 4);
    char frame[4] = {};
    v->get_as_packet(frame);
    // The frame is type 0 and subtype 0x1234, low byte first. Both strings are given their length
    // of 4, because the leading zero bytes would otherwise end them.
    EXPECT_EQ(std::string(frame, 4), std::string("\0\0\x34\x12", 4));
    EXPECT_EQ(v->from_bin_packet(frame, 4, 62947232, 4), 4);
    // Without a list the attribute part is a single byte, which comes before the four bytes of the
    // frame.
    EXPECT_EQ(v->get_attlist_size(), 1);
}

// A typed value must override the packet methods to have a packet form. The size query answers 0
// without a message; writing and reading report one each, which makes the two lines expected.
TEST_F(ValueRoot, TypedValueHasNoRootPacketForm) {
    MessageSink sink;
    ValueRef v(new ProbeValue());
    EXPECT_EQ(v->get_packet_size(), 0);
    char frame[4] = {};
    v->get_as_packet(frame);
    EXPECT_EQ(v->from_bin_packet(frame, 4, 62947232, 4), 0);
    EXPECT_EQ(sink.errors,
              "Binary representation not implemented for this object\n"
              "Binary representation not implemented for this object\n");
}

}  // namespace
