// Variables: assignment with declared types and class chains, unsharing of
// shared values before they change, values that change in place, values
// that take assignments themselves, local cells in enclosing frames, links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "scalar_fixture.h"
#include "shell/interpreter.h"
#include "value_test_support.h"
#include "values/preferencevalue.h"
#include "values/regexpstringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

using namespace scalartest;

namespace {

// The conversions of the shell that the tests need: a string to an
// integer, and a null to a null of the wanted type.
void* fakeConvert(void* value, int type, void* interp) {
    auto* v = static_cast<Value*>(value);
    // The answer of asIntValue goes back unchanged, so it decides whether a text converts: "12"
    // ends up as the integer 12 in the declared-type tests, while "abc" makes the store fail.
    if (v->type() == VTString && type == VTInteger)
        return v->asIntValue(static_cast<Interpreter*>(interp));
    // No reference is added to the new null here; whoever asked for the conversion takes it over.
    if (v->type() == VTNull) return new NULLValue(static_cast<VType>(type));
    // A null pointer means no conversion exists, which covers every pair of types not handled
    // above.
    return nullptr;
}

// What the class services were asked: "insert s" / "delete i".
std::vector<std::string>* classCalls = nullptr;

// Ties one interpreter and one call list to the globals that the code under test and the hooks
// read. Those globals point into the fixture, so they are valid only between SetUp and TearDown.
class VariableTest : public ScalarTest {
protected:
    void SetUp() override {
        ScalarTest::SetUp();
        classCalls = &calls;
        // Set after the base fixture's own SetUp, so that this conversion is the one in force
        // during the test.
        vunHooks().convertValue = fakeConvert;
        Current_Interpreter = &interp;
    }
    void TearDown() override {
        // The globals are cleared before the fixture dies; otherwise the next user of them would
        // follow pointers into a destroyed object.
        Current_Interpreter = nullptr;
        classCalls = nullptr;
        ScalarTest::TearDown();
    }
    // Pushes a cell holding `v` on the local stack.
    void pushCell(Value* v) {
        // The stack gets a reference of its own. Callers pass temporaries such as I(5).get(),
        // whose holder dies at the end of the statement, so without this the cell would dangle.
        v->addRef();
        interp.localStack->push(v);
    }

    Interpreter interp{nullptr, nullptr, nullptr, nullptr};
    std::vector<std::string> calls;
};

// A selection stand-in: type 'y', changed in place (flag 0x20); a compound
// assignment appends to the container it views.
class FakeSelection : public Value {
public:
    // The container is borrowed without a reference, so the test has to keep it alive for as long
    // as the selection is used.
    explicit FakeSelection(StringValue* container)
        : Value(VTSelection, kOrdinaryFlags | kFlagInPlace), container_(container) {}
    Value* addAssign(Value* x, Interpreter* I) override {
        container_->addAssign(x, I);
        // The container's own result is dropped and the selection is returned, so the variable
        // sees the value it already holds and has nothing new to store.
        return this;
    }

private:
    StringValue* container_;
};

// A value that takes assignments itself (flag 0x10), recording them.
class FakeHolder : public Value {
public:
    FakeHolder() : Value(VTPreference, kOrdinaryFlags | kFlagInterceptStore) {}
    bool setValue(Value* v, Interpreter*) override {
        // Only the description is kept, not the value, so the test may pass a temporary and still
        // check it afterwards.
        taken = describe(v);
        // True reports the store as done; the variable keeps this object and doesn't put the new
        // value in its place.
        return true;
    }
    std::string taken;
};

// An integer whose in-place addition answers a new string instead of
// changing itself.
class TextOnAdd : public Value {
public:
    TextOnAdd() : Value(VTInteger, kOrdinaryFlags) {}
    // The result is a different object of a different type from the held integer, so a variable
    // that merely kept its old pointer would lose the sum.
    Value* addAssign(Value*, Interpreter*) override { return new StringValue("grown"); }
};

// A compound assignment may answer with an object other than the held one. The variable then has
// to hold that object and return it, not the value it started from.
TEST_F(VariableTest, CompoundResultOfAnotherKindIsStoredThroughSetValue) {
    GlobalVariableValue var("v", new TextOnAdd);
    Value* r = var.addAssign(I(1).get(), nullptr);
    EXPECT_EQ(r, var.getValue(nullptr));
    EXPECT_EQ(describe(var.getValue(nullptr)), "s:grown");
    ValueRef plain = I(1);
    GlobalVariableValue number("n", plain.get());
    // The text "x" has no integer to subtract, and the failure comes back as a null pointer.
    EXPECT_EQ(number.subAssign(S("x").get(), nullptr), nullptr);
}

// An array that is a column of a table carries a link to that table. Assigning it keeps the same
// array object but drops the link, so the variable's value no longer counts as part of the table.
TEST_F(VariableTest, TableColumnIsDetachedWhenAssigned) {
    ValueRef table(new Value(VTTable, kOrdinaryFlags));
    int items[2] = {1, 2};
    ValueRef column(new IarrayValue(items, 2));
    // The link is set by hand on a bare value of table type, since only the pointer to the table
    // matters here.
    static_cast<BaseArrayValue*>(column.get())->setOfTable(table.get(), 1, 0);
    ASSERT_EQ(column->OfTable(), table.get());
    GlobalVariableValue var("v", I(0).get());
    EXPECT_TRUE(var.setValue(column.get(), nullptr));
    EXPECT_EQ(var.getValue(nullptr), column.get());
    EXPECT_EQ(column->OfTable(), nullptr);
}

TEST_F(VariableTest, DeclaredIntegerConvertsRefusesAndTakesNull) {
    GlobalVariableValue var("n", I(1).get());
    // A typed declaration clears the any-type bit the value brought along.
    var.clearFlag(kFlagAnyType);
    // The declared type counts only once the any-type bit is off; the next test leaves the bit on,
    // and there the same declaration converts nothing.
    var.declType = VTInteger;
    EXPECT_TRUE(var.setValue(S("12").get(), nullptr));
    EXPECT_EQ(describe(var.getValue(nullptr)), "i:12");
    // A refused store returns false and leaves the old value in place, so the variable still holds
    // 12 afterwards.
    EXPECT_FALSE(var.setValue(S("abc").get(), nullptr));
    EXPECT_EQ(describe(var.getValue(nullptr)), "i:12");
    // A null fits a variable of any declared type: the store succeeds and the held value reports
    // VTNull, not VTInteger.
    EXPECT_TRUE(var.setValue(N(VTUnknown).get(), nullptr));
    EXPECT_EQ(var.getValue(nullptr)->type(), VTNull);
}

// The any-type bit outranks declType. "abc", which the previous test sees refused as an integer,
// is stored here as the string it is.
TEST_F(VariableTest, AnyTypeVariableTakesEveryValueUnconverted) {
    GlobalVariableValue var("v", I(1).get());
    var.declType = VTInteger;
    EXPECT_TRUE(var.setValue(S("abc").get(), nullptr));
    EXPECT_EQ(describe(var.getValue(nullptr)), "s:abc");
}

TEST_F(VariableTest, ClassChainsFollowTheTypeOfTheValue) {
    FakeClassTable table;
    table.addBuiltins();
    // The lambda captures nothing, so it can reach the fixture's list only through the global
    // classCalls.
    vunHooks().classInsertObj = [](void* cls, void*, void*) {
        classCalls->push_back("insert " + std::string(static_cast<FakeClass*>(cls)->name));
    };
    vunHooks().classDeleteObj = [](void* cls, void*, void*) {
        classCalls->push_back("delete " + std::string(static_cast<FakeClass*>(cls)->name));
    };
    GlobalVariableValue var("v", I(1).get());
    EXPECT_TRUE(var.setValue(S("x").get(), &interp));
    // The variable leaves the chain of its old type before it enters that of the new one, so it is
    // never in both.
    EXPECT_EQ(calls, (std::vector<std::string>{"delete integer", "insert string"}));
    calls.clear();
    // String over string leaves the type as it was, so no chain is touched and the hooks stay
    // silent.
    EXPECT_TRUE(var.setValue(S("y").get(), &interp));
    EXPECT_TRUE(calls.empty());
    // The interpreter remembers, for each type, the variable that was last given a value of it.
    EXPECT_EQ(interp.currentObjects[VTString], &var);
}

TEST_F(VariableTest, StoreOfTheHeldTypeTakesWhatSetValueStoresWithoutFurtherSteps) {
    // The loop's short store: a value of the held type, when setValue would
    // only store it (no conversion, no class chain moved, no handler, no
    // value taking the store itself, nothing freed that may run code: a
    // plain text nobody else holds frees only its bytes), with
    // the effects setValue has then; anything else untouched, for setValue.
    enum Held {
        // The names with Last stand for values whose only holder will be the variable. The others
        // keep a second holder, so that replacing them frees nothing.
        kHeldInt,
        kHeldString,
        kHeldLastString,
        kHeldLastAttributed,
        kHeldLastPattern,
        kHeldUnknown,
        kHeldHolder
    };
    enum Given { kInt, kReal, kString, kUnknown, kStoresSelected, kCollectionFlag, kChosen };
    struct Case {
        const char* what;
        Held held;
        Given given;
        bool watched;  // a change handler
        bool stored;
    } cases[] = {
        {"int over int", kHeldInt, kInt, false, true},
        {"string over a shared string", kHeldString, kString, false, true},
        {"string over the last holder's string", kHeldLastString, kString, false, true},
        {"string over the last holder's string with attributes", kHeldLastAttributed, kString,
         false, false},
        {"string over the last holder's pattern", kHeldLastPattern, kString, false, false},
        {"another type", kHeldInt, kReal, false, false},
        {"another type, a string", kHeldInt, kString, false, false},
        {"no known type", kHeldUnknown, kUnknown, false, false},
        {"a selection's store", kHeldString, kStoresSelected, false, false},
        {"a collection", kHeldString, kCollectionFlag, false, false},
        {"a handler watches", kHeldInt, kInt, true, false},
        {"a held value that takes the store", kHeldHolder, kChosen, false, false},
    };
    // Each row builds a held value and a given one, brings the reference counts to the state the
    // row needs, then checks that the short store either did everything or touched nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef held;
        ValueRef other;  // a second holder of the held value
        switch (c.held) {
        case kHeldInt: held = I(1); break;
        case kHeldString: held = S("old"); break;
        case kHeldLastString: held = S("old"); break;
        case kHeldLastAttributed:
            held = S("old");
            // detach gives up the reference and adoptAttlist takes it over, so the attribute list
            // ends up with the string as its owner.
            held->adoptAttlist(ValueRef(new CollectionValue(0, nullptr)).detach());
            break;
        case kHeldLastPattern: held = ValueRef(new RegexpStringValue(VunString("o+"), 0)); break;
        case kHeldUnknown: held = ValueRef(new Value(kOrdinaryFlags)); break;
        case kHeldHolder:
            held = ValueRef(new PreferenceValue("none|break|exit|quit", 1,
                                                kOrdinaryFlags | kFlagInterceptStore, nullptr));
            break;
        }
        ValueRef w;
        switch (c.given) {
        case kInt: w = I(2); break;
        case kReal: w = R(2.5); break;
        case kString: w = S("new"); break;
        case kUnknown: w = ValueRef(new Value(kOrdinaryFlags)); break;
        case kStoresSelected:
            w = S("new");
            w->setFlag(kFlagSelectionStores);
            break;
        case kCollectionFlag:
            w = S("new");
            w->setFlag(kFlagCollection);
            break;
        case kChosen:
            // The instance is built on the preference in `held`, which is why the held value has
            // to be made first. The cast is valid only because this choice is paired with
            // kHeldHolder in the table.
            w = ValueRef(new PreferenceInstanceValue(static_cast<PreferenceValue*>(held.get()), 3,
                                                     kOrdinaryFlags));
            break;
        }
        // The mark is set on purpose: a completed store clears it and a declined one must leave
        // it, so it shows which of the two happened.
        w->setFlag(kFlagInPlace);
        GlobalVariableValue var("v", held.get());
        const bool last = c.held == kHeldLastString || c.held == kHeldLastAttributed ||
                          c.held == kHeldLastPattern;
        // Once `held` is emptied below, the value has two holders, the variable and `other`, or
        // just the variable in the Last rows.
        if (!last) other = held;
        held = ValueRef();
        Value* before = var.getValue(nullptr);
        const int count = before->refCount();
        ValueRef handler;
        if (c.watched) {
            handler = S("handler");
            // The handler is lent to the variable without adding a reference, so the pointer has
            // to be taken back before the variable is destroyed.
            var.changeHandler = handler.get();
        }
        // Emptied first, so that a later entry can come only from the store being tested.
        interp.currentObjects[w->type()] = nullptr;
        EXPECT_EQ(var.storeSameType(w.get(), &interp), c.stored);
        if (c.stored) {
            EXPECT_EQ(var.getValue(nullptr), w.get());
            // One reference belongs to `w` and one to the variable; a count of 3 would be a leak
            // and 1 a dangling variable.
            EXPECT_EQ(w->refCount(), 2);
            EXPECT_FALSE(w->hasFlag(kFlagInPlace));
            EXPECT_EQ(interp.currentObjects[w->type()], &var);
        } else {
            // A declined store must leave no trace, because the caller goes on to setValue, which
            // expects to start from the untouched state.
            EXPECT_EQ(var.getValue(nullptr), before);
            EXPECT_EQ(before->refCount(), count);
            EXPECT_EQ(w->refCount(), 1);
            EXPECT_TRUE(w->hasFlag(kFlagInPlace));
            EXPECT_EQ(interp.currentObjects[w->type()], nullptr);
        }
        // `handler` is declared after `var` and so is released first; without this line the
        // variable would be destroyed while pointing at a dead value.
        var.changeHandler = nullptr;
    }
    // Without an interpreter, or a value, setValue decides.
    GlobalVariableValue empty("e", nullptr);
    ValueRef x = I(3);
    // The variable holds nothing, so there is no held type that the given value could match.
    EXPECT_FALSE(empty.storeSameType(x.get(), &interp));
    GlobalVariableValue var("v", I(1).get());
    EXPECT_FALSE(var.storeSameType(x.get(), nullptr));
}

// Covers three ways of reaching into a value held by two variables: compound assignment, element
// store and element read. Each gives the acting variable a private copy and leaves the other's
// text alone.
TEST_F(VariableTest, SharedStringIsCopiedBeforeAnyChange) {
    ValueRef shared = S("ab");
    GlobalVariableValue a("a", shared.get());
    GlobalVariableValue b("b", shared.get());
    // With the test's own reference gone, the two variables are the only holders and the count is
    // exactly 2.
    shared = ValueRef();
    ASSERT_EQ(a.getValue(nullptr)->refCount(), 2);

    EXPECT_NE(a.addAssign(S("c").get(), nullptr), nullptr);
    EXPECT_EQ(describe(a.getValue(nullptr)), "s:abc");
    EXPECT_EQ(describe(b.getValue(nullptr)), "s:ab");
    // The first variable moved to its copy and gave up its reference, so the count drops from 2 to
    // 1.
    EXPECT_EQ(b.getValue(nullptr)->refCount(), 1);

    GlobalVariableValue c("c", b.getValue(nullptr));
    // Indexes start at 1, so the store replaces the first character: "ab" becomes "Xb".
    EXPECT_TRUE(c.SetIndValue(I(1).get(), S("X").get(), nullptr));
    EXPECT_EQ(describe(c.getValue(nullptr)), "s:Xb");
    EXPECT_EQ(describe(b.getValue(nullptr)), "s:ab");

    GlobalVariableValue d("d", b.getValue(nullptr));
    // At hands over a reference, hence adopt. The element is the second character, 'b', shown as
    // its code 98.
    ValueRef element = ValueRef::adopt(d.At(I(2).get(), nullptr));
    EXPECT_EQ(describe(element.get()), "h:98");
    // Even reading an element makes the value private first, so the variable no longer shares its
    // string.
    EXPECT_NE(d.getValue(nullptr), b.getValue(nullptr));
    EXPECT_EQ(b.getValue(nullptr)->refCount(), 1);
}

TEST_F(VariableTest, CopyMadeWithAnInterpreterComesFromItsPool) {
    ValueRef shared = S("ab");
    GlobalVariableValue a("a", shared.get());
    EXPECT_NE(a.addAssign(S("c").get(), &interp), nullptr);
    // Passing an interpreter decides the kind of copy: a FastStringValue stands in the variable
    // although the shared original was a plain string.
    EXPECT_NE(dynamic_cast<FastStringValue*>(a.getValue(nullptr)), nullptr);
    EXPECT_EQ(describe(shared.get()), "s:ab");
}

TEST_F(VariableTest, InPlaceMarksKeepASharedValue) {
    // Either mark alone is enough to switch off the copy, so the change is seen by all holders, as
    // "ab" turning into "abc" shows.
    for (unsigned mark : {kFlagInPlace, kFlagInPlaceAlways}) {
        SCOPED_TRACE(mark);
        ValueRef shared = S("ab");
        shared->setFlag(mark);
        GlobalVariableValue a("a", shared.get());
        EXPECT_EQ(a.addAssign(S("c").get(), nullptr), shared.get());
        EXPECT_EQ(a.getValue(nullptr), shared.get());
        EXPECT_EQ(describe(shared.get()), "s:abc");
    }
}

TEST_F(VariableTest, GlobalHoldingASelectionChangesTheContainer) {
    ValueRef container = S("ab");
    ValueRef selection(new FakeSelection(static_cast<StringValue*>(container.get())));
    GlobalVariableValue var("sel", selection.get());
    // The selection has two holders, yet it isn't copied, because it carries the in-place flag.
    // The variable keeps it, and the text "z" lands in the container behind it.
    EXPECT_EQ(var.addAssign(S("z").get(), nullptr), selection.get());
    EXPECT_EQ(var.getValue(nullptr), selection.get());
    EXPECT_EQ(describe(container.get()), "s:abz");
}

TEST_F(VariableTest, VariableHoldingAnInterceptingValuePassesAssignmentsOn) {
    auto* holder = new FakeHolder;
    ValueRef held(holder);
    GlobalVariableValue var("pref", holder);
    // The variable takes the flag over from the value it is built with, so that callers can ask
    // the variable itself.
    EXPECT_TRUE(var.hasFlag(kFlagInterceptStore));
    EXPECT_TRUE(var.setValue(S("two").get(), nullptr));
    EXPECT_EQ(holder->taken, "s:two");
    // The assigned text went into the holder; the variable still holds the same object.
    EXPECT_EQ(var.getValue(nullptr), holder);
}

// A chosen instance shares the preference's type code; storing it (as the
// undoing of a call's temporary setting does) selects its choice in the
// held preference instead of replacing the preference.
TEST_F(VariableTest, PreferenceInstanceStoredSelectsItsChoiceInTheHeldPreference) {
    auto* preference = new PreferenceValue("none|break|exit|quit", 1,
                                           kOrdinaryFlags | kFlagInterceptStore, nullptr);
    ValueRef held(preference);
    GlobalVariableValue global("action", preference);
    ValueRef chosen(new PreferenceInstanceValue(preference, 3, kOrdinaryFlags));
    EXPECT_TRUE(global.setValue(chosen.get(), nullptr));
    // The variable keeps the preference. Only its choice moves, to the number 3 that the instance
    // was made with.
    EXPECT_EQ(global.getValue(nullptr), preference);
    EXPECT_EQ(preference->current(), 3);
}

TEST_F(VariableTest, IncrementCopiesASharedInteger) {
    ValueRef shared = I(4);
    GlobalVariableValue var("n", shared.get());
    // inc returns the variable itself, not the new value, which has to be read through getValue.
    EXPECT_EQ(var.inc(nullptr), &var);
    EXPECT_EQ(describe(var.getValue(nullptr)), "i:5");
    // The integer had a second holder, so 5 went into a copy and the original stayed at 4.
    EXPECT_EQ(describe(shared.get()), "i:4");
}

// The second argument decides whether the handler names are added. The integer brings no names of
// its own, so the results show the handlers alone, filtered by the pattern when one is given.
TEST_F(VariableTest, NamesOfTheValueWithHandlerAttributes) {
    GlobalVariableValue var("v", I(1).get());
    ValueRef all(var.Name("", true, nullptr));
    EXPECT_EQ(elements(all.get()), "s:onChange,s:onItemChange");
    ValueRef some(var.Name("onI*", true, nullptr));
    EXPECT_EQ(elements(some.get()), "s:onItemChange");
    ValueRef none(var.Name("", false, nullptr));
    // Without the handler names the answer is an empty list, not a null pointer.
    EXPECT_EQ(none->size(0, -1), 0);
}

TEST_F(VariableTest, DeclaredTypeNameAndListing) {
    GlobalVariableValue var("v", I(1).get());
    // The name tells what was declared, not what is held: the variable contains an integer, yet
    // nothing was declared.
    EXPECT_STREQ(var.declaredType().cs(), "unknown");
    EXPECT_TRUE(var.showInList());
    GlobalVariableValue empty;
    // A variable without a value is left out of listings.
    EXPECT_FALSE(empty.showInList());
    EXPECT_STREQ(var.asString(nullptr, nullptr).cs(), "1");
}

// The enclosing frame starts at cell 0 and holds 5 and 6; the running one starts at cell 2 and
// holds 100. A level of 1 with slot 1 leads to cell 0 + 1, and level -1 with slot 0 to cell 2 + 0.
TEST_F(VariableTest, LevelOneLocalReadsAndWritesTheEnclosingCell) {
    pushCell(I(5).get());
    pushCell(I(6).get());
    // Saves the start of the enclosing frame, which is where a level-1 variable looks it up once
    // frameBase has moved on to 2.
    interp.frameBases->push(0);
    interp.localStack->frameBase = 2;
    pushCell(I(100).get());
    LocalVariableValue outer("x", 1, 1);
    LocalVariableValue own("y", 0, -1);
    EXPECT_EQ(describe(outer.getValue(&interp)), "i:6");
    EXPECT_EQ(describe(own.getValue(&interp)), "i:100");
    EXPECT_TRUE(outer.setValue(I(9).get(), &interp));
    EXPECT_EQ(describe(interp.localStack->items[1]), "i:9");
    EXPECT_EQ(describe(interp.localStack->items[2]), "i:100");
}

TEST_F(VariableTest, LocalDeclaredTypeAndCopyOnEveryStore) {
    pushCell(I(1).get());
    LocalVariableValue var("n", 0, -1, kOrdinaryFlags & ~kFlagAnyType);
    var.declType = VTInteger;
    // No interpreter is passed, so the cell is found through Current_Interpreter, which SetUp
    // points at the fixture's one.
    EXPECT_TRUE(var.setValue(S("12").get(), nullptr));
    EXPECT_EQ(describe(var.getValue(nullptr)), "i:12");
    EXPECT_FALSE(var.setValue(S("x").get(), nullptr));

    // The mark sits on the held value but governs the next store: the new integer is copied
    // instead of shared, and the copy gets the mark too, so it carries on from store to store.
    var.getValue(nullptr)->setFlag(kFlagCopyOnAssign);
    ValueRef next = I(3);
    EXPECT_TRUE(var.setValue(next.get(), nullptr));
    EXPECT_NE(var.getValue(nullptr), next.get());
    EXPECT_EQ(describe(var.getValue(nullptr)), "i:3");
    EXPECT_TRUE(var.getValue(nullptr)->hasFlag(kFlagCopyOnAssign));
}

TEST_F(VariableTest, LocalCompoundAssignmentUnsharesWithThePool) {
    ValueRef shared = S("ab");
    pushCell(shared.get());
    LocalVariableValue var("s", 0, -1);
    EXPECT_NE(var.addAssign(S("c").get(), nullptr), nullptr);
    EXPECT_EQ(describe(var.getValue(nullptr)), "s:abc");
    // Unlike a global variable, a local one makes its copy from the pool even when no interpreter
    // is passed.
    EXPECT_NE(dynamic_cast<FastStringValue*>(var.getValue(nullptr)), nullptr);
    EXPECT_EQ(describe(shared.get()), "s:ab");
}

TEST_F(VariableTest, FieldStoreTargetIsTheHeldValueMadePrivate) {
    // What a store of a named field through a variable goes into: the
    // held value, unshared as the variable's own element store unshares
    // it; nothing for the names of the variable's handlers (left to that
    // store, which sets the handler) or a variable without a value.
    struct Case {
        const char* index;
        bool local;
        // True when the store goes to the held value. "onItemChang" shows that handler names must
        // match whole: one letter short, it is an ordinary field.
        bool target;
    } cases[] = {
        {"x", false, true},
        {"x", true, true},
        {"onChange", false, false},
        {"onChange", true, false},
        {"onItemChange", false, false},
        {"onItemChang", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.local);
        // The string is always shared by this reference, by `other` and by the variable, so a
        // target can be handed out only after a copy.
        ValueRef shared = S("ab");
        GlobalVariableValue other("other", shared.get());
        std::unique_ptr<VariableValue> var;
        if (c.local) {
            // The loop empties the stack after each row, so this cell is always number 0, the slot
            // used below.
            pushCell(shared.get());
            var.reset(new LocalVariableValue("l", 0, -1));
        } else {
            var.reset(new GlobalVariableValue("g", shared.get()));
        }
        ValueRef index = S(c.index);
        Value* target =
            c.local ? static_cast<LocalVariableValue*>(var.get())->fieldStoreTarget(index.get(),
                                                                                    &interp)
                    : static_cast<GlobalVariableValue*>(var.get())->fieldStoreTarget(index.get());
        EXPECT_EQ(target != nullptr, c.target);
        // Unshared only when there is a target; the other holder keeps its own.
        EXPECT_EQ(var->getValue(nullptr) != shared.get(), c.target);
        if (target != nullptr) {
            EXPECT_EQ(target, var->getValue(nullptr));
            EXPECT_EQ(describe(target), "s:ab");
        }
        EXPECT_EQ(other.getValue(nullptr), shared.get());
        while (interp.localStack->count > 0) interp.localStack->pop()->release();
    }
    GlobalVariableValue empty("e", nullptr);
    ValueRef x = S("x");
    EXPECT_EQ(empty.fieldStoreTarget(x.get()), nullptr);
}

TEST_F(VariableTest, LocalDeepCopyKeepsNameSlotAndLevel) {
    LocalVariableValue var("x", 3, 2, kOrdinaryFlags);
    // The copy is checked for its place, not for a value: the stack is empty, so slot 3 at level 2
    // names no cell here.
    ValueRef copy(var.makeDeepCopy());
    auto* local = static_cast<LocalVariableValue*>(copy.get());
    EXPECT_STREQ(local->name.cs(), "x");
    EXPECT_EQ(local->slot, 3);
    EXPECT_EQ(local->frameLevel, 2);
}

TEST_F(VariableTest, LinkSlotTakesTheShadowingVariableAndHandlers) {
    IndexedVunObjects table(nullptr);
    interp.objects = &table;
    auto* target = new GlobalVariableValue("x", I(1).get());
    ValueRef holdTarget(target);
    ValueRef handler = S("handler");
    target->changeHandler = handler.get();
    // changeHandler is a bare pointer, so the reference that the variable holds on it is added by
    // hand.
    handler->addRef();
    // Links are kept as VunObjectValue pointers, hence the casts here and in the comparisons.
    int slot = table.links->Insert(static_cast<VunObjectValue*>(target));
    GlobalVariableValue shadow("x", I(2).get());
    shadow.linkSlot = slot;
    shadow.linkTarget = target;
    // Puts the shadowing variable into the target's slot, so that code reaching "x" by number
    // finds it, and takes over the target's handler as well.
    shadow.setLink(&interp);
    EXPECT_EQ(table.links->items[slot], static_cast<VunObjectValue*>(&shadow));
    EXPECT_EQ(shadow.changeHandler, handler.get());
    // Has to follow setLink once the shadow goes out of use, or the slot would go on pointing at a
    // dead local object.
    shadow.restoreLink(&interp);
    EXPECT_EQ(table.links->items[slot], static_cast<VunObjectValue*>(target));
    // The table is local to this test and the interpreter outlives it, so the pointer is cleared
    // first.
    interp.objects = nullptr;
}

TEST_F(VariableTest, LocalWithoutSlotKeepsItsValueInItsOwnCell) {
    // An empty stack: a frame cell would lie outside it.
    auto* var = new LocalVariableValue("", -1, -1);
    ValueRef held(var);
    // Nothing has been stored yet, and with slot -1 there is no stack cell to look at either.
    EXPECT_EQ(var->getValue(&interp), nullptr);
    ValueRef five = I(5);
    EXPECT_TRUE(var->setValue(five.get(), &interp));
    ASSERT_NE(var->getValue(&interp), nullptr);
    ASSERT_EQ(var->getValue(&interp)->type(), VTInteger);
    EXPECT_EQ(static_cast<IntValue*>(var->getValue(&interp))->value(), 5);
    // The store went into the variable itself and pushed nothing on the stack.
    EXPECT_EQ(interp.localStack->count, 0);
    // Destroying the variable releases what its cell holds.
    Value* stored = var->getValue(&interp);
    // An extra reference keeps the value alive past its variable, so that its count can still be
    // read below.
    ValueRef keep(stored);
    const int before = stored->refCount();
    // `held` was the only holder of the variable, so this destroys it, and its share in the value
    // goes with it.
    held = ValueRef();
    EXPECT_EQ(stored->refCount(), before - 1);
}

}  // namespace
