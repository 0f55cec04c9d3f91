// Assignment operations run in the instruction loop: plain, indexed,
// multi-indexed and attribute stores, compound assignments on variables,
// elements and attributes, the change hooks that may veto them, the values
// left on the stack, the messages of failures and what the error action
// does with the stack afterwards.
#include <gmock/gmock.h>

#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "base/exceptions.h"
#include "shell/valueprinters.h"
#include "tests/shell/runfixture.h"
#include "values/nullvalues.h"
#include "values/functionvalues.h"
#include "values/propertyvalue.h"
#include "values/wordvalues.h"

namespace assignops_test {

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A change or item-change function: answers the shared true or false and
// remembers how often it ran and the prospective value it was shown (as an
// integer; -1 for any other value). It holds nothing, so that it never
// makes the value it was shown look shared.
class Hook : public Value {
public:
    // Builds a function-typed value, so the interpreter can run it like a user's change function.
    // The answer is fixed here for the life of the hook.
    explicit Hook(bool allow) : Value(VTFunction, kOrdinaryFlags), allow(allow) {}
    Value* run(int n, Value** arguments, Interpreter*) override {
        ++calls;
        // The prospective value is read from the second argument. With fewer than two arguments
        // nothing was shown, and shownNumber becomes -1 just as it does for a non-integer.
        Value* shown = n > 1 ? arguments[1] : nullptr;
        shownNumber = shown != nullptr && shown->type() == VTInteger
                          ? static_cast<int>(integerOperand(shown))
                          : -1;
        Value* answer = sharedLogical(allow);
        // The logical is a shared instance, so the reference handed to the caller has to be added
        // first. Without it, the caller's release would take away a reference that belongs to
        // someone else.
        answer->addRef();
        return answer;
    }

    bool allow;
    int calls = 0;
    int shownNumber = -1;
};

// A TestValue that also takes the compound forms the base test value leaves
// out, element reads and stores (one index or several) and records what it
// was given.
class Probe : public TestValue {
public:
    Probe() = default;
    explicit Probe(unsigned flags) : TestValue(kType, 0, flags) {}

    // A compound form answers this value when it is accepted and null when it is refused. The
    // result is not computed: tests look at the counter and at the operand recorded, not at
    // arithmetic.
    Value* andAssign(Value*, Interpreter*) override { return note("andAssign"); }
    Value* orAssign(Value*, Interpreter*) override { return note("orAssign"); }
    Value* matchAssign(Value*, Interpreter*) override { return note("matchAssign"); }
    Value* appendAssign(Value* x, bool, Interpreter*) override {
        // The operand is recorded before note decides, so `given` is set here even when the append
        // is refused. The setIndValue overloads do the opposite and leave their records alone on a
        // refusal.
        given = ValueRef(x);
        return note("appendAssign");
    }
    Value* appendAssignCol(Value* x, const char* name, const char* format, Interpreter*) override {
        given = ValueRef(x);
        names = {name, format};
        return note("appendAssignCol");
    }
    // The element `At` answers (one reference for the caller), or null.
    Value* At(Value*, Interpreter*) override {
        // The call is counted before the answer is looked up. An accepted call with no answer
        // registered still yields null, which the instruction sees as a missing element.
        Value* element = note("At") != nullptr ? answers["At"] : nullptr;
        if (element != nullptr) element->addRef();
        return element;
    }
    using Value::At;
    bool setIndValue(Value* index, Value* v, Interpreter*) override {
        // A refused store returns false before touching `indexes` and `given`, so those keep
        // whatever an earlier accepted store left there.
        if (note("setIndValue") == nullptr) return false;
        indexes = {ValueRef(index)};
        given = ValueRef(v);
        return true;
    }
    // Counted under the same name as the one-index overload, so refuse("setIndValue") and
    // count("setIndValue") cover both. The list is copied element by element because it belongs to
    // the caller.
    bool setIndValue(int n, Value** list, Value* v, Interpreter*) override {
        if (note("setIndValue") == nullptr) return false;
        indexes.clear();
        for (int k = 0; k < n; ++k) indexes.emplace_back(list[k]);
        given = ValueRef(v);
        return true;
    }
    // The probe is its own value, so an instruction that resolves an operand to its value still
    // works on this very object. The pointer carries no extra reference.
    Value* getValue(Interpreter*) override { return this; }

    // Keeps a reference on the operand, so a test can still compare or read it after the run has
    // popped and released its stack entries.
    ValueRef given;
    std::vector<ValueRef> indexes;
    // The two names passed to the "///=" form, right operand first and target second: for x ///= y
    // this is {"y", "x"}.
    std::vector<std::string> names;

private:
    // Counts `op`; null when refused, else this value.
    Value* note(const char* op) {
        // Counting comes before the refusal test, so a refused call counts as well. A count of 0
        // therefore proves that the instruction did not even try the operation.
        ++calls[op];
        // The callback also runs before the refusal. It lets a test record calls outside the
        // probe, which matters when the run may destroy the probe.
        if (onCall) onCall(op);
        if (refuseAll || refused.count(op) != 0) return nullptr;
        return this;
    }
};

// Also used on logicals, where it serves to compare a value with its copy. The result is narrowed
// to int, which is enough for the small numbers used here.
int intOf(Value* v) { return static_cast<int>(integerOperand(v)); }

// How messages show an integer and a string operand.
std::string shownInt(int n) {
    // The expected text goes through the same rvalue printer as the messages, so these tests don't
    // depend on how a number is decorated. The result is copied into a string before the temporary
    // value is released.
    ValueRef v(new IntValue(n));
    return rvalue(v.get()).cs();
}
std::string shownString(const char* text) {
    ValueRef v(new StringValue(text));
    return rvalue(v.get()).cs();
}

// Fixture for the tests below. The helpers pushValue, pushInt, pushString and op append
// instructions to a program, and run executes it; I->push in contrast puts a value on the stack at
// once. Statement forms expect the target first and the value last, while expression forms expect
// the value first, so that it lies beneath the target. A run answers 1 when it completes, also
// after a veto, and 0 when a failure ended it.
class AssignOps : public CurrentRunFixture {
protected:
    // A global variable `name` holding `v` (one reference taken on it).
    ValueRef global(const char* name, Value* v) {
        return ValueRef(new GlobalVariableValue(name, v));
    }
    // Installs `hook` as the variable's change function.
    static void onChange(Value* variable, Hook* hook) {
        // The handler field is a plain pointer, so the variable's own reference is added by hand.
        // An earlier handler would not be released here: use this on a variable that has none yet.
        // The cast requires a VunObjectValue.
        hook->addRef();
        static_cast<VunObjectValue*>(variable)->changeHandler = hook;
    }
    // Installs `hook` as the variable's item-change function.
    static void onItemChange(Value* variable, Hook* hook) {
        // The same ownership rule as for onChange: the variable gets its own reference, and the
        // test keeps another one to read the call counter afterwards.
        hook->addRef();
        static_cast<VunObjectValue*>(variable)->itemChangeHandler = hook;
    }
    // The argument marker closing a run of indexes.
    int pushMarker() { return pushValue(new RWordValue(VunString("term"), 300)); }
    // The integer element `position` of the container `c`.
    int itemOf(Value* c, int position) {
        // The element comes back with a reference for the caller, which adopt takes over without
        // adding another. A missing element marks the test as failed and gives -1 instead of
        // following a null pointer.
        ValueRef item = ValueRef::adopt(c->at(position, I));
        EXPECT_TRUE(item) << "no element " << position;
        return item ? intOf(item.get()) : -1;
    }
};

// ---- plain assignment ----

TEST_F(AssignOps, AssignInExpressionPushesTheTargetWithTheValueItStandsFor) {
    ValueRef y = global("y", new IntValue(7));
    ValueRef x = global("x", nullptr);
    // The value goes first and the target on top, the reverse of the order the statement form
    // takes.
    pushValue(y.get());
    pushValue(x.get());
    op(OcAssignExpr);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), x.get()) << "23 pushes the target";
    // Compares addresses: x must hold the same value object as y. Had the variable y itself been
    // stored, later changes of y would show through x.
    EXPECT_EQ(x->getValue(I), y->getValue(I)) << "the variable's value, not the variable";
}

TEST_F(AssignOps, ArrowAssignPushesTheTargetsNewValue) {
    ValueRef x = global("x", nullptr);
    pushInt(5);
    pushValue(x.get());
    op(OcArrowAssign);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    // Here the new value itself is on the stack, whereas the other expression form leaves the
    // variable there.
    EXPECT_EQ(top(), x->getValue(I));
    EXPECT_EQ(topInt(), 5);
}

TEST_F(AssignOps, AssignStatementStoresAndPushesNothing) {
    ValueRef x = global("x", new IntValue(1));
    // The statement form takes the target first and the value last, and consumes both.
    pushValue(x.get());
    pushInt(42);
    op(OcAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(intOf(x->getValue(I)), 42);
    EXPECT_THAT(out, IsEmpty());
}

TEST_F(AssignOps, AssignStatementRefusesAValueOfUnknownType) {
    ValueRef x = global("x", new IntValue(1));
    // Pushed directly, so it counts towards the entry depth of 1. At the failure the stack holds
    // this logical, 99, x and the untyped value; the cut-back drops the upper three and keeps this
    // one.
    I->push(sharedLogical(true));  // below the run: kept by the cut-back
    pushInt(99);                   // pushed by the run: removed by the cut-back
    pushValue(x.get());
    pushValue(I->noValue);
    op(OcAssign);
    pushInt(3);  // never reached
    ASSERT_EQ(run(), 0) << "break without a continue target ends the run";
    EXPECT_EQ(I->pc, -1);
    ASSERT_EQ(depth(), 1) << "cut back to the entry depth";
    EXPECT_EQ(top(), sharedLogical(true));
    EXPECT_EQ(intOf(x->getValue(I)), 1);
    EXPECT_THAT(out, HasSubstr("wrong assignment: x(unknown)="));
}

TEST_F(AssignOps, AFailedStoreIntoAValueThatIsNotAVariableIsReported) {
    Probe* target = new Probe;
    // The target is no variable, so the store goes to the probe's own setValue, which is made to
    // fail. The message then names the target by the text the test value prints for itself.
    target->refuse("setValue");
    ValueRef hold(target);
    pushValue(target);
    pushInt(5);
    op(OcAssign);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_THAT(out, HasSubstr("wrong assignment: test=" + shownInt(5)));
}

// A change function that answers false keeps the variable's value after
// the plain forms and after every hooked compound form, without an error;
// "/=" and "~=" change it without asking.
TEST_F(AssignOps, AVetoKeepsTheValueExceptForUnhookedForms) {
    // The rows pair an instruction with the probe operation it should reach. The "&=" and "&&="
    // forms both end in andAssign, and "|=" and "||=" both in orAssign, hence the repeated names.
    struct Row {
        OpCode code;
        const char* counted;  // the operation the probe counts when the store runs
        bool hooked;
    } rows[] = {
        {OcAssign, "setValue", true},      {OcAddAssign, "addAssign", true},
        {OcSubAssign, "subAssign", true},  {OcMulAssign, "mulAssign", true},
        {OcDivAssign, "divAssign", false}, {OcAndAssign, "andAssign", true},
        {OcOrAssign, "orAssign", true},    {OcBitAndAssign, "andAssign", true},
        {OcBitOrAssign, "orAssign", true}, {OcMatchAssign, "matchAssign", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        for (bool allow : {false, true}) {
            SCOPED_TRACE(allow ? "allowed" : "vetoed");
            Probe* held = new Probe;
            // The variable holds a fresh probe for each combination of row and answer, so the
            // counters start at 0 and can be compared with exactly 1 or 0.
            ValueRef x = global("x", held);
            ValueRef hook(new Hook(allow));
            onChange(x.get(), static_cast<Hook*>(hook.get()));
            // Instructions of successive rows pile up in one program. Remembering where this row
            // begins and running from there keeps the earlier rows from being executed again.
            const int from = next();
            pushValue(x.get());
            pushInt(5);
            op(row.code);
            // A veto is not a failure: the run completes with 1 and, as checked below, with an
            // empty stack and no message.
            ASSERT_EQ(run(from), 1);
            EXPECT_EQ(depth(), 0);
            EXPECT_EQ(static_cast<Hook*>(hook.get())->calls, row.hooked ? 1 : 0);
            // A store is expected when the hook allows it or is not asked at all. With a refusing
            // hook, "+=" gives false, but "/=" gives true because its row is not hooked.
            const bool stored = allow || !row.hooked;
            // A plain assignment replaces the variable's value instead of calling an operation of
            // the held probe, so its counter would stay 0. The check is made on the address held
            // by the variable; the old probe is compared but not followed, as the store may have
            // released it.
            if (row.code == OcAssign)
                EXPECT_EQ(x->getValue(I) != held, stored);
            else
                EXPECT_EQ(held->count(row.counted), stored ? 1 : 0);
            EXPECT_THAT(out, IsEmpty());
        }
    }
}

TEST_F(AssignOps, AVetoedAddAssignOnAnIntegerKeepsItAndTheHookSeesTheSum) {
    ValueRef x = global("x", new IntValue(10));
    // Held by the test as well as by the variable, so its counters can still be read after the
    // run.
    Hook* hook = new Hook(false);
    ValueRef hold(hook);
    onChange(x.get(), hook);
    pushValue(x.get());
    pushInt(5);
    op(OcAddAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(intOf(x->getValue(I)), 10);
    // The sum 10 + 5 = 15 is worked out before the hook is asked. Its refusal then discards the
    // 15, and x still holds 10.
    EXPECT_EQ(hook->shownNumber, 15) << "the hook is shown the prospective value";
}

// The expression forms still push their result when the change is vetoed:
// the target (23) or its unchanged value (24).
TEST_F(AssignOps, AVetoedAssignmentInAnExpressionPushesTheUnchangedTarget) {
    struct Row {
        OpCode code;
        bool pushesTarget;
    } rows[] = {{OcAssignExpr, true}, {OcArrowAssign, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ValueRef x = global("x", new IntValue(10));
        ValueRef hook(new Hook(false));
        onChange(x.get(), static_cast<Hook*>(hook.get()));
        const int from = next();
        // Both expression forms take the value first and the target on top, so one operand order
        // serves the two rows.
        pushInt(5);
        pushValue(x.get());
        op(row.code);
        ASSERT_EQ(run(from), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(static_cast<Hook*>(hook.get())->calls, 1);
        EXPECT_EQ(intOf(x->getValue(I)), 10);
        // For the second form the value pushed is the 10 still held by x, not the 5 that was
        // offered.
        EXPECT_EQ(top(), row.pushesTarget ? x.get() : x->getValue(I));
        EXPECT_THAT(out, IsEmpty());
        // The result left by this row would otherwise raise the depth seen by the next one to 2.
        clearStack();
    }
}

// A variable without a value has nothing to compute a prospective value
// from: its change function is not run and the compound form fails.
TEST_F(AssignOps, CompoundAssignOnAVariableWithoutAValueSkipsTheHookAndFails) {
    ValueRef x = global("x", nullptr);
    Hook* hook = new Hook(true);
    ValueRef hold(hook);
    onChange(x.get(), hook);
    pushValue(x.get());
    pushInt(5);
    op(OcAddAssign);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    // Zero calls shows that the failure came before the hook: even a hook that would have allowed
    // the change is not consulted.
    EXPECT_EQ(hook->calls, 0);
    EXPECT_EQ(x->getValue(I), nullptr);
    EXPECT_THAT(out, HasSubstr("type mismatch in: x += " + shownInt(5)));
}

TEST_F(AssignOps, AssignIfUnknownStoresOnlyIntoAValueOfUnknownType) {
    struct Row {
        const char* name;
        Value* held;  // the variable's value before, or null
        bool stores;
    } rows[] = {
        {"no value", nullptr, true},
        {"untyped value", I->noValue, true},
        {"typed value", new IntValue(1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef x = global("x", row.held);
        // Two attempts per row. For a variable without a value the 7 is stored, and since it is an
        // integer the 8 is then ignored. The variable that already holds 1 ignores both.
        for (int value : {7, 8}) {
            const int from = next();
            pushValue(x.get());
            pushInt(value);
            op(OcAssignIfUnknown);
            ASSERT_EQ(run(from), 1);
            EXPECT_EQ(depth(), 0);
        }
        Value* now = x->getValue(I);
        // For the typed row the value is still 1, so the left side is false and matches `stores`.
        // Checking for 7 in the other rows also catches an 8 that slipped through.
        EXPECT_EQ(now->type() == VTInteger && intOf(now) == 7, row.stores)
            << "only the first 40 assigns";
    }
}

// ---- temporaries, declared types, bound functions ----

TEST_F(AssignOps, TempItemPushesTheItemOrANullBeyondTheEnd) {
    // Created empty and filled by hand, so it has exactly the two items 11 and 22.
    auto* list = new CollectionValue(0, nullptr);
    ValueRef hold(list);
    list->Insert(new IntValue(11), "", -1, false);
    list->Insert(new IntValue(22), "", -1, false);
    // The temporary stack gets a reference of its own, separate from `hold`. The pop and release
    // at the end of the test give it back.
    list->addRef();
    I->tempStack->push(list);
    struct Row {
        int position;
        int expected;  // -1: a new null value
    } rows[] = {{1, 11}, {2, 22}, {3, -1}};
    // Positions count from 1: position 2 gives 22, and position 3 lies one past the end and gives
    // a null instead of an error.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        const int from = next();
        op(OcTempItem, row.position);
        ASSERT_EQ(run(from), 1);
        ASSERT_EQ(depth(), 1);
        if (row.expected < 0) {
            EXPECT_EQ(top()->type(), VTNull);
            // The null must not be the interpreter's shared one, so the addresses are compared in
            // addition to the type.
            EXPECT_NE(top(), static_cast<Value*>(I->nullValue)) << "a new null";
        } else {
            EXPECT_EQ(topInt(), row.expected);
        }
        clearStack();
    }
    // Reading beyond the end must not lengthen the list, so it still has two items after the three
    // reads.
    EXPECT_EQ(list->size(0, -1), 2);
    I->tempStack->pop()->release();
}

TEST_F(AssignOps, TempItemPushesATemporaryThatIsNotPositionalItself) {
    ValueRef v(new IntValue(5));
    v->addRef();
    I->tempStack->push(v.get());
    // Position 2 makes no sense for a single integer, yet there is no failure: the integer itself
    // is pushed whole, whatever the position.
    op(OcTempItem, 2);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), v.get());
    I->tempStack->pop()->release();
}

// A two-item list assigned to three targets leaves the third null: the
// targets are assigned last first with 37 and 38.
TEST_F(AssignOps, AShortListLeavesTheLastTargetNull) {
    auto* list = new CollectionValue(0, nullptr);
    ValueRef hold(list);
    list->Insert(new IntValue(1), "", -1, false);
    list->Insert(new IntValue(2), "", -1, false);
    list->addRef();
    I->tempStack->push(list);
    ValueRef a = global("a", nullptr), b = global("b", nullptr), c = global("c", nullptr);
    Value* targets[] = {a.get(), b.get(), c.get()};
    // Emits three instructions per target: push the variable, fetch item k, assign. With two items
    // c gets a null for k = 3, then b gets 2 and a gets 1. The list stays on the temporary stack
    // throughout, which is why each fetch still finds it.
    for (int k = 3; k >= 1; --k) {
        pushValue(targets[k - 1]);
        op(OcTempItem, k);
        op(OcAssign);
    }
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(intOf(a->getValue(I)), 1);
    EXPECT_EQ(intOf(b->getValue(I)), 2);
    EXPECT_EQ(c->getValue(I)->type(), VTNull);
    I->tempStack->pop()->release();
}

TEST_F(AssignOps, DeclaredTypeSetsTheTypeAndGoesThroughTheCheckPoint) {
    ValueRef x = global("x", nullptr);
    // Checks the starting state, so that the cleared flag further down is known to be the effect
    // of the declaration.
    ASSERT_TRUE(x->hasFlag(kFlagAnyType));
    const int declare = op(OcDeclType, VTInteger);
    // The variable is attached to the instruction directly instead of being pushed. As the record
    // takes no reference, x has to outlive the run.
    at(declare)->operand = x.get();  // not owned by the record
    // Gives the program an instruction beyond the limit. The empty stack after the run shows that
    // it was not executed.
    pushInt(1);
    ASSERT_EQ(run(0, 1), 1);
    EXPECT_EQ(pcOut, 1) << "the check point stopped the run at its limit";
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(static_cast<VariableValue*>(x.get())->declType, VTInteger);
    EXPECT_FALSE(x->hasFlag(kFlagAnyType));
}

TEST_F(AssignOps, BindPushesACopyOfTheFunctionBoundToTheValue) {
    auto* function = new UserFunctionValue(0, VunString("f"));
    ValueRef fn(function);
    ValueRef object(new IntValue(3));
    // The value to bind goes first and the function on top.
    pushValue(object.get());
    pushValue(function);
    op(OcBind);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    // A result of another class gives null here and stops the test at the next check instead of
    // reading a wrong object.
    auto* bound = dynamic_cast<RunableObjectValue*>(top());
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound, function) << "a copy";
    // The function is copied but the bound object is not: the link points to the very value that
    // was pushed.
    EXPECT_EQ(bound->linkedValue, object.get());
    EXPECT_EQ(function->linkedValue, nullptr) << "the original stays unbound";
    clearStack();
}

// Operands the compiler never produces fail the operation's check: the
// loop reports it with the operation number and the error action follows.
TEST_F(AssignOps, OperandsTheCompilerNeverMakesAreFailedChecks) {
    // Each row leaves out one thing its instruction relies on: an entry on the temporary stack, a
    // callable on top, a variable attached to the record, or the marker beneath the indexes.
    struct Row {
        const char* name;
        OpCode code;
        int arg;
        int operands;  // integers pushed before the operation
    } rows[] = {
        {"37 without a temporary", OcTempItem, 1, 0},
        {"67 with a value that is not callable", OcBind, kNoAddr, 2},
        {"104 without a variable", OcDeclType, VTInteger, 0},
        {"75 without an argument marker", OcMultiIndexAssign, kNoAddr, 3},
        {"81 without an argument marker", OcMultiIndexAssignExpr, kNoAddr, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        const int from = next();
        // Pushes 0, 1 and so on. With three integers and no marker, a multi-index store has
        // operands but no place where the list of indexes ends.
        for (int k = 0; k < row.operands; ++k) pushInt(k);
        op(row.code, row.arg);
        ASSERT_EQ(run(from), 0);
        EXPECT_EQ(depth(), 0) << "cut back";
        EXPECT_THAT(out, HasSubstr("assertion failed: opCode=" + std::to_string(row.code)));
    }
}

// ---- indexed assignment ----

TEST_F(AssignOps, IndexedAssignStoresIntoAVariablesElement) {
    // Positions count from 1, so storing 9 at index 2 turns 1, 2, 3 into 1, 9, 3.
    const int numbers[] = {1, 2, 3};
    ValueRef x = global("x", new IarrayValue(numbers, 3));
    pushValue(x.get());
    pushInt(2);
    pushInt(9);
    op(OcIndexAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(itemOf(x->getValue(I), 2), 9);
}

TEST_F(AssignOps, IndexedAssignStoresIntoALocalVariablesElement) {
    const int numbers[] = {1, 2};
    Value* array = new IarrayValue(numbers, 2);
    // The array is pushed on the local stack before the run and gets a reference for that place.
    // The local variable finds its value there, so the entry must stay until the last read; the
    // final pop hands the reference back.
    array->addRef();
    I->localStack->push(array);
    ValueRef local(new LocalVariableValue("v", 0, -1));
    pushValue(local.get());
    pushInt(1);
    pushInt(5);
    op(OcIndexAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(itemOf(local->getValue(I), 1), 5);
    I->localStack->pop()->release();
}

// Which containers take an indexed assignment: one nobody else holds is
// refused, since the change would be lost. The operands are put on the
// stack before the run, so that the stack entry can be the only holder.
TEST_F(AssignOps, IndexedAssignIntoAnUnsharedTemporaryIsRefused) {
    // The last row shows that the flag makes a container acceptable even though the stack entry is
    // its sole holder.
    struct Row {
        const char* name;
        unsigned flags;
        bool alsoHeld;  // the test holds the container besides the stack
        bool accepted;
    } rows[] = {
        {"unshared", kOrdinaryFlags, false, false},
        {"held elsewhere too", kOrdinaryFlags, true, true},
        {"flag 0x8000", kOrdinaryFlags | 0x8000, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        auto* container = new Probe(row.flags);
        // The counter lives in the test because the run may destroy the probe: when the stack was
        // its sole holder, the probe's own counters can't be read afterwards.
        int stores = 0;
        container->onCall = [&stores](const char* what) {
            if (std::string(what) == "setIndValue") ++stores;
        };
        // With a null pointer this holds nothing, which leaves the stack entry as the sole holder
        // of the container.
        ValueRef hold(row.alsoHeld ? container : nullptr);
        // A pushValue instruction would keep a reference of its own in the program and make the
        // container look shared. Pushing directly avoids that, so the program of a row consists of
        // the store alone.
        I->push(container);
        I->push(new IntValue(1));
        I->push(new IntValue(9));
        const int from = op(OcIndexAssign);
        ASSERT_EQ(run(from), row.accepted ? 1 : 0);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(stores, row.accepted ? 1 : 0);
        if (row.accepted)
            EXPECT_THAT(out, IsEmpty());
        else
            EXPECT_THAT(out,
                        HasSubstr("wrong assignment: test[" + shownInt(1) + "]=" + shownInt(9)));
    }
}

TEST_F(AssignOps, IndexedAssignIntoAnUnsharedCollectionIsRefused) {
    Value* list = new CollectionValue(2, nullptr);
    // The expected text is built before the run, since the list may be gone once the failing
    // instruction has dropped its operands.
    const std::string expected = "wrong assignment: " + std::string(rvalue(list).cs()) + "[" +
                                 shownInt(1) + "]=" + shownInt(9);
    I->push(list);
    I->push(new IntValue(1));
    I->push(new IntValue(9));
    ASSERT_EQ(run(op(OcIndexAssign)), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_THAT(out, HasSubstr(expected));
}

TEST_F(AssignOps, IndexedAssignStoresAPrivateCopyOfASharedContainer) {
    auto* inner = new CollectionValue(1, nullptr);
    // This second holder is what makes the inner list shared. Stored as it is, a later change
    // through y would also appear inside x.
    ValueRef y = global("y", inner);  // holds the inner list besides the stack
    ValueRef x = global("x", new CollectionValue(2, nullptr));
    pushValue(x.get());
    pushInt(1);
    pushValue(inner);
    op(OcIndexAssign);
    ASSERT_EQ(run(), 1);
    ValueRef stored = ValueRef::adopt(x->getValue(I)->at(1, I));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored.get(), inner) << "a private copy";
    EXPECT_EQ(stored->type(), VTCollection);
}

TEST_F(AssignOps, AnItemChangeVetoSkipsIndexedStoresWithoutAnError) {
    struct Row {
        OpCode code;
        bool pushesValue;
    } rows[] = {{OcIndexAssign, false}, {OcIndexAssignExpr, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const int numbers[] = {1, 2};
        auto* array = new IarrayValue(numbers, 2);
        ValueRef x = global("x", array);
        ValueRef hook(new Hook(false));
        onItemChange(x.get(), static_cast<Hook*>(hook.get()));
        const int from = next();
        // The expression form takes value, container, index; the statement form takes container,
        // index, value. The store asked for is the same: 9 into element 2.
        if (row.pushesValue) {
            pushInt(9);
            pushValue(x.get());
            pushInt(2);
        } else {
            pushValue(x.get());
            pushInt(2);
            pushInt(9);
        }
        op(row.code);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(depth(), row.pushesValue ? 1 : 0);
        EXPECT_EQ(static_cast<Hook*>(hook.get())->calls, 1);
        // Element 2 keeps its old value 2 although 9 was offered. In the expression form the 9 is
        // nevertheless left on the stack.
        EXPECT_EQ(itemOf(array, 2), 2);
        EXPECT_THAT(out, IsEmpty());
        clearStack();
    }
}

TEST_F(AssignOps, IndexedAssignInExpressionPushesTheValue) {
    const int numbers[] = {1, 2};
    ValueRef x = global("x", new IarrayValue(numbers, 2));
    // The value lies beneath the container and the index, so it can stay on the stack as the
    // result once those two are taken off.
    pushInt(7);
    pushValue(x.get());
    pushInt(1);
    op(OcIndexAssignExpr);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(topInt(), 7);
    EXPECT_EQ(itemOf(x->getValue(I), 1), 7);
}

TEST_F(AssignOps, IndexedAssignInExpressionReportsARefusedStore) {
    auto* container = new Probe;
    ValueRef hold(container);
    // The container is also held by the test, so it is not turned down as an unshared temporary;
    // the failure comes from the refused store itself.
    container->refuse("setIndValue");
    pushInt(7);
    pushValue(container);
    pushInt(1);
    op(OcIndexAssignExpr);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    // The message has the same container, index and value order as in the statement form, although
    // the operands were pushed in another order.
    EXPECT_THAT(out, HasSubstr("wrong assignment: test[" + shownInt(1) + "]=" + shownInt(7)));
}

// 82 stores only into an element that is null or still the class default,
// and never a value of unknown type.
TEST_F(AssignOps, AssignIfNullStoresOnlyIntoANullOrDefaultElement) {
    // The third row holds an ordinary 1 and is left alone, while the second holds an equal 1
    // marked as a default and is replaced. The last has a null element but offers an untyped
    // value, which is skipped without an error.
    struct Row {
        const char* name;
        Value* element;
        Value* value;
        bool stores;
    } rows[] = {
        {"null element", new NULLValue(VTUnknown), new IntValue(4), true},
        {"default element", new IntValue(1, kOrdinaryFlags | kFlagDefaultCopy), new IntValue(4),
         true},
        {"set element", new IntValue(1), new IntValue(4), false},
        {"value of unknown type", new NULLValue(VTUnknown), new Value(kOrdinaryFlags), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* container = new Probe;
        ValueRef hold(container), element(row.element);
        // This is the element the instruction reads before it decides. The test keeps it alive
        // through `element`.
        container->answers["At"] = row.element;
        const int from = next();
        pushValue(container);
        pushInt(1);
        pushValue(row.value);
        op(OcIndexAssignIfNull);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(container->count("setIndValue"), row.stores ? 1 : 0);
        if (row.stores) {
            // The integer is stored as the same object, not as a copy, although the test's program
            // holds it too. Arrays are treated differently, as the next test shows.
            EXPECT_EQ(container->given.get(), row.value);
        }
        EXPECT_THAT(out, IsEmpty());
        // Takes the pointer out of the probe before `element` is released at the end of the row.
        container->answers.clear();
    }
}

TEST_F(AssignOps, AssignIfNullStoresAPrivateCopyOfASharedArray) {
    auto* container = new Probe;
    ValueRef hold(container), element(new NULLValue(VTUnknown));
    container->answers["At"] = element.get();
    const int numbers[] = {1, 2};
    // Held by the test besides the stack, so it counts as shared and must be copied. A store of
    // the original would let later changes to the element reach this array.
    ValueRef array(new IarrayValue(numbers, 2));
    pushValue(container);
    pushInt(1);
    pushValue(array.get());
    op(OcIndexAssignIfNull);
    ASSERT_EQ(run(), 1);
    ASSERT_TRUE(container->given);
    EXPECT_NE(container->given.get(), array.get());
    EXPECT_EQ(container->given->type(), VTIarray);
    container->answers.clear();
}

TEST_F(AssignOps, AssignIfNullWithoutTheElementIsABadIndex) {
    // No answer is registered for the element read, so it gives null. That is a missing element,
    // which differs from an element that exists and holds a null value.
    auto* container = new Probe;
    ValueRef hold(container);
    pushValue(container);
    pushInt(3);
    pushInt(4);
    op(OcIndexAssignIfNull);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_THAT(out, HasSubstr("bad index expression: test[" + shownInt(3) + "]"));
}

// ---- multi-index assignment ----

TEST_F(AssignOps, MultiIndexAssignPassesTheIndexesInSourceOrder) {
    struct Row {
        OpCode code;
        bool pushesValue;
    } rows[] = {{OcMultiIndexAssign, false}, {OcMultiIndexAssignExpr, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        auto* container = new Probe;
        ValueRef hold(container);
        const int from = next();
        // The value is emitted at one of two places: beneath the container for the expression
        // form, above the last index for the statement form.
        if (row.pushesValue) pushInt(8);
        pushValue(container);
        pushMarker();
        pushInt(1);
        pushInt(2);
        pushInt(3);
        if (!row.pushesValue) pushInt(8);
        op(row.code);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(depth(), row.pushesValue ? 1 : 0);
        if (row.pushesValue) {
            EXPECT_EQ(topInt(), 8);
        }
        ASSERT_EQ(container->indexes.size(), 3u);
        // Taken from the top of the stack the indexes would read 3, 2, 1; the container must
        // receive them as 1, 2, 3.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(intOf(container->indexes[k].get()), k + 1);
        EXPECT_EQ(intOf(container->given.get()), 8);
        clearStack();
    }
}

TEST_F(AssignOps, MultiIndexAssignIntoANestedCollection) {
    // Starts empty, so both levels have to come from the store: a collection is made under "a",
    // and the 5 goes into it under "b".
    ValueRef x = global("x", new CollectionValue(0, nullptr));
    pushValue(x.get());
    pushMarker();
    pushString("a");
    pushString("b");
    pushInt(5);
    op(OcMultiIndexAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    ValueRef inner = ValueRef::adopt(x->getValue(I)->at("a"));
    ASSERT_TRUE(inner);
    ValueRef item = ValueRef::adopt(inner->at("b"));
    ASSERT_TRUE(item);
    EXPECT_EQ(intOf(item.get()), 5);
}

TEST_F(AssignOps, ARefusedMultiIndexAssignIsReportedAndCutBack) {
    struct Row {
        OpCode code;
    } rows[] = {{OcMultiIndexAssign}, {OcMultiIndexAssignExpr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        out.clear();
        auto* container = new Probe;
        ValueRef hold(container);
        // Covers the store with a list of indexes as well, since both overloads of the probe count
        // under this name.
        container->refuse("setIndValue");
        const int from = next();
        if (row.code == OcMultiIndexAssignExpr) pushInt(8);
        pushValue(container);
        pushMarker();
        pushInt(1);
        pushInt(2);
        if (row.code == OcMultiIndexAssign) pushInt(8);
        op(row.code);
        ASSERT_EQ(run(from), 0);
        EXPECT_EQ(depth(), 0);
        // The indexes appear in source order, separated by commas, with the same message for both
        // forms.
        EXPECT_THAT(out, HasSubstr("wrong assignment: test[" + shownInt(1) + "," + shownInt(2) +
                                   "]=" + shownInt(8)));
    }
}

// The index buffer holds 905 indexes; one more raises a stack overflow
// instead of writing past it.
TEST_F(AssignOps, MultiIndexAssignBeyondTheIndexBufferIsAStackOverflow) {
    // Tries the exact limit and one above it. The full buffer must work, so a bound that is off by
    // one in either direction fails one of the two passes.
    for (int n : {Interpreter::kIndexOperandRoom, Interpreter::kIndexOperandRoom + 1}) {
        SCOPED_TRACE(n);
        auto* container = new Probe;
        ValueRef hold(container);
        const int from = next();
        pushValue(container);
        pushMarker();
        // One index object is pushed n times, which keeps the test from creating hundreds of
        // values; only the number of entries matters here.
        ValueRef index(new IntValue(1));
        for (int k = 0; k < n; ++k) pushValue(index.get());
        pushInt(8);
        op(OcMultiIndexAssign);
        if (n > Interpreter::kIndexOperandRoom) {
            EXPECT_THROW(run(from), EStackOverflow);
            EXPECT_EQ(container->count("setIndValue"), 0);
            // The n indexes plus container, marker and value make n + 3 entries. For 906 indexes
            // that is 909, so the overflow was raised before the first operand was taken.
            EXPECT_EQ(depth(), n + 3) << "nothing popped";
        } else {
            ASSERT_EQ(run(from), 1);
            EXPECT_EQ(container->indexes.size(), static_cast<size_t>(n));
            EXPECT_EQ(depth(), 0);
        }
        // After the exception the operands are still on the stack, and this removes them while the
        // container is still held.
        clearStack();
    }
}

// ---- attribute assignment ----

TEST_F(AssignOps, AttributeAssignMakesTheListAndStoresTheAttribute) {
    ValueRef x = global("x", new IntValue(3));
    pushValue(x.get());
    pushString("unit");
    pushString("cm");
    op(OcAttributeAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    // The list belongs to the value held by x, not to the variable. It did not exist before: the
    // store made it.
    Value* list = x->getValue(I)->attlist();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->flags(), kFlagOrdinary);
    ValueRef unit = ValueRef::adopt(list->at("unit"));
    ASSERT_TRUE(unit);
    EXPECT_STREQ(unit->asString(nullptr, nullptr).cs(), "cm");
}

TEST_F(AssignOps, AttributeAssignUnsharesTheVariablesValue) {
    ValueRef shared(new IntValue(3));
    // The integer now has two holders, the test and x. An attribute put on it directly would also
    // be seen by the other holder, so x must get its own copy first.
    ValueRef x = global("x", shared.get());
    pushValue(x.get());
    pushString("unit");
    pushString("cm");
    op(OcAttributeAssign);
    ASSERT_EQ(run(), 1);
    EXPECT_NE(x->getValue(I), shared.get());
    EXPECT_EQ(shared->attlist(), nullptr) << "the other holder's value is untouched";
    EXPECT_NE(x->getValue(I)->attlist(), nullptr);
}

// A failed attribute store ends the run at once: no error action, even in a
// try block (whose message goes to `error.message`), and no cut-back.
TEST_F(AssignOps, AFailedAttributeAssignEndsTheRun) {
    // Gives the failure message a place to go, where the test can read it back.
    setting("error.message", new StringValue(""));
    struct Row {
        OpCode code;
    } rows[] = {{OcAttributeAssign}, {OcAttributeAssign2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ValueRef x = global("x", new IntValue(3));
        // The probe stands where the attribute name belongs. The operand orders differ, but in
        // both rows the object is followed directly by the name.
        ValueRef badName(new Probe);  // not a name: the list refuses it
        const int from = next();
        // This entry is not an operand. It is still there afterwards, while the operands of the
        // failed instruction are gone, hence the depth of 1.
        pushInt(1);
        if (row.code == OcAttributeAssign2) pushInt(2);
        pushValue(x.get());
        pushValue(badName.get());
        if (row.code == OcAttributeAssign) pushInt(2);
        const int failing = op(row.code);
        const int handler = pushInt(4);
        // A handler is set on purpose: a failure that took the error action would continue there
        // and push 4.
        setTargets(failing, {.tryAt = handler});
        ASSERT_EQ(run(from), 0);
        EXPECT_EQ(depth(), 1) << "the stack is not cut back";
        EXPECT_EQ(pcOut, -1) << "no try handler entered";
        // The attribute list has been made before the name is refused, so it exists but is empty.
        EXPECT_EQ(x->getValue(I)->attlist()->size(0, -1), 0);
        EXPECT_THAT(settingText("error.message"),
                    HasSubstr("type mismatch in: " + shownInt(3) + " :: test"));
        // Empties the message between rows. Otherwise the second row could pass on the text left
        // by the first.
        static_cast<StringValue*>(shell->objects->existObject("error.message", true)->getValue(I))
            ->setText(VunString(""));
        clearStack();
    }
}

TEST_F(AssignOps, AttributeAssignInExpressionCopiesASharedObject) {
    struct Row {
        const char* name;
        Value* object;
    } rows[] = {
        {"shared integer", new IntValue(3)},
        {"shared logical", sharedLogical(true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ValueRef object(row.object);
        const int from = next();
        pushString("cm");
        // The integer and the logical take the same path. For the logical the copy matters most:
        // its instance is shared, so an attribute set on it would turn up wherever that truth
        // value is used.
        pushValue(row.object);  // the record holds it besides the stack
        pushString("unit");
        op(OcAttributeAssign2);
        ASSERT_EQ(run(from), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_NE(top(), row.object) << "a private copy took the attribute";
        EXPECT_EQ(top()->type(), row.object->type());
        // The copy must keep the content as well as the type; the original, checked below, must
        // stay without an attribute list.
        EXPECT_EQ(intOf(top()), intOf(row.object));
        EXPECT_NE(top()->attlist(), nullptr);
        EXPECT_EQ(row.object->attlist(), nullptr);
        clearStack();
    }
}

TEST_F(AssignOps, AttributeAssignInExpressionPushesTheVariable) {
    ValueRef x = global("x", new IntValue(3));
    pushString("cm");
    pushValue(x.get());
    pushString("unit");
    op(OcAttributeAssign2);
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    // With a variable as the object, the variable itself is left on the stack, and the attribute
    // lands on the value it holds.
    EXPECT_EQ(top(), x.get());
    EXPECT_NE(x->getValue(I)->attlist(), nullptr);
}

// ---- compound assignment on a variable ----

TEST_F(AssignOps, CompoundAssignOnAnIntegerVariable) {
    // Each row starts again from 12. The division is an integer one: 12 / 5 gives 2.
    struct Row {
        OpCode code;
        int right;
        int expected;
    } rows[] = {
        {OcAddAssign, 5, 17},
        {OcSubAssign, 5, 7},
        {OcMulAssign, 2, 24},
        {OcDivAssign, 5, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        ValueRef x = global("x", new IntValue(12));
        const int from = next();
        pushValue(x.get());
        pushInt(row.right);
        op(row.code);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(intOf(x->getValue(I)), row.expected);
    }
}

// A property target (134 leaves its instance on the this-stack) is read
// through its read handler and written through its write handler; a
// refused operation leaves the value and takes the instance off as well.
TEST_F(AssignOps, CompoundAssignThroughAProperty) {
    struct Row {
        OpCode code;
        const char* right;  // null: the integer 5
        bool done;
        int expected;
        const char* refused;  // the end of the message when not done
    } rows[] = {
        {OcAddAssign, nullptr, true, 17, nullptr},
        {OcSubAssign, nullptr, true, 7, nullptr},
        {OcMulAssign, nullptr, true, 60, nullptr},
        {OcDivAssign, nullptr, true, 2, nullptr},
        {OcSubAssign, "a", false, 12, " -= (\"a\") \n"},
        {OcMatchAssign, nullptr, false, 12, " ~= (5) \n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const int numbers[] = {12};
        ValueRef instance(new IarrayValue(numbers, 1));
        ValueRef one(new IntValue(1));
        // Both handlers are the integer 1, which here stands for element 1 of the instance.
        // Reading the property gives 12, and "+=" with 5 writes 17 back to the same element.
        ValueRef property(new PropertyValue(one.get(), one.get(), false));
        I->thisStack->push(instance.get());
        // This reference belongs to the this-stack entry. The test does not pop it, since the
        // instruction has to take the instance off whether it succeeds or fails.
        instance->addRef();
        const int from = next();
        pushValue(property.get());
        if (row.right != nullptr)
            pushString(row.right);
        else
            pushInt(5);
        op(row.code);
        EXPECT_EQ(run(from), row.done ? 1 : 0);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(itemOf(instance.get(), 1), row.expected);
        // The property's own type name is the fixture's class table's.
        if (!row.done) {
            EXPECT_THAT(out, HasSubstr("type mismatch in: "));
            // Only the end of the message is compared, because the property's type name in front
            // of it is not fixed by this test.
            EXPECT_THAT(out, EndsWith(row.refused));
        }
        out.clear();
    }
}

TEST_F(AssignOps, ARefusedCompoundAssignNamesTheVariable) {
    ValueRef x = global("x", new IntValue(12));
    pushValue(x.get());
    pushString("a");
    // Dividing an integer by a string is refused. The message gives the name x rather than the
    // value 12, as the target was pushed as a variable.
    op(OcDivAssign);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(intOf(x->getValue(I)), 12);
    EXPECT_THAT(out, HasSubstr("type mismatch in: x /= " + shownString("a")));
}

// "//=" and "///=" append the value a variable operand stands for; "///="
// also passes the names of the right operand and of the target.
TEST_F(AssignOps, AppendFormsTakeTheValueAVariableStandsFor) {
    // The plain append passes no names, so its list stays empty; the other form must pass the
    // right operand's name before the target's.
    struct Row {
        OpCode code;
        const char* counted;
        std::vector<std::string> names;
    } rows[] = {
        {OcAppendAssign, "appendAssign", {}},
        {OcAppendColAssign, "appendAssignCol", {"y", "x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        auto* target = new Probe;
        ValueRef x = global("x", target);
        ValueRef y = global("y", new IntValue(4));
        const int from = next();
        pushValue(x.get());
        pushValue(y.get());
        op(row.code);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(target->count(row.counted), 1);
        // Compares addresses: the target must get the value held by y, not the variable y.
        EXPECT_EQ(target->given.get(), y->getValue(I));
        EXPECT_EQ(target->names, row.names);
    }
}

TEST_F(AssignOps, RefusedAppendFormsAreReported) {
    struct Row {
        OpCode code;
        const char* message;
    } rows[] = {
        {OcAppendAssign, "type mismatch in: x //= test"},
        {OcAppendColAssign, "type mismatch in: x ///= test"},
        {OcMatchAssign, "type mismatch in: x ~= test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        out.clear();
        auto* target = new Probe;
        // With the target refusing, its operation returns null, which the instruction reports as a
        // type mismatch. The right operand prints as "test" in the three messages.
        target->refuseAll = true;
        ValueRef x = global("x", target);
        ValueRef right(new Probe);
        const int from = next();
        pushValue(x.get());
        pushValue(right.get());
        op(row.code);
        ASSERT_EQ(run(from), 0);
        EXPECT_EQ(depth(), 0);
        EXPECT_THAT(out, HasSubstr(row.message));
    }
}

// ---- compound assignment on an indexed element ----

TEST_F(AssignOps, CompoundAssignOnAnIntegerArrayElement) {
    // Element 2 holds 12 at the start of each row. In binary it is 1100, so "and" with 4 (0100)
    // gives 4, and "or" with 3 (0011) gives 15.
    struct Row {
        OpCode code;
        int right;
        int expected;
    } rows[] = {
        {OcAddAssignInd, 4, 16}, {OcSubAssignInd, 4, 8},    {OcMulAssignInd, 4, 48},
        {OcDivAssignInd, 4, 3},  {OcBitAndAssignInd, 4, 4}, {OcBitOrAssignInd, 3, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const int numbers[] = {1, 12};
        ValueRef x = global("x", new IarrayValue(numbers, 2));
        const int from = next();
        pushValue(x.get());
        pushInt(2);
        pushInt(row.right);
        op(row.code);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(itemOf(x->getValue(I), 2), row.expected);
        // The neighbouring element must stay 1, which shows that the result went back to the index
        // it was read from.
        EXPECT_EQ(itemOf(x->getValue(I), 1), 1);
    }
}

// "//" of two strings makes a string array, which takes the element's place.
TEST_F(AssignOps, AppendAssignOnAStringElement) {
    auto* list = new CollectionValue(0, nullptr);
    ValueRef x = global("x", list);
    list->Insert(new StringValue("ab"), "", -1, false);
    pushValue(x.get());
    pushInt(1);
    pushString("c");
    op(OcAppendAssignInd);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    ValueRef now = ValueRef::adopt(x->getValue(I)->at(1, I));
    ASSERT_TRUE(now);
    // "ab" and "c" are not joined into "abc": the element becomes an array of two strings, so both
    // its type and its size change.
    EXPECT_EQ(now->type(), VTSarray);
    EXPECT_EQ(now->size(0, -1), 2);
}

TEST_F(AssignOps, AddAssignOnANullElementStoresTheRightOperandItself) {
    // Made with two elements that have no value yet. There is nothing to add to, so the right
    // operand becomes the element.
    ValueRef x = global("x", new CollectionValue(2, nullptr));
    ValueRef right(new StringValue("s"));
    pushValue(x.get());
    pushInt(2);
    pushValue(right.get());
    op(OcAddAssignInd);
    ASSERT_EQ(run(), 1);
    // The same string object is stored, without a copy, although the test holds it too.
    ValueRef stored = ValueRef::adopt(x->getValue(I)->at(2, I));
    EXPECT_EQ(stored.get(), right.get());
}

// An operator that refuses its operands fails the instruction and leaves the
// element as it was.
TEST_F(AssignOps, ARefusedOperatorLeavesTheElementUnchanged) {
    struct Row {
        OpCode code;
        const char* text;
    } rows[] = {
        {OcAddAssignInd, "+="},         {OcSubAssignInd, "-="},    {OcMulAssignInd, "*="},
        {OcDivAssignInd, "/="},         {OcAndAssignInd, "&="},    {OcOrAssignInd, "|="},
        {OcBitAndAssignInd, "&&="},     {OcBitOrAssignInd, "||="}, {OcAppendAssignInd, "//="},
        {OcAppendColAssignInd, "///="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        out.clear();
        auto* list = new CollectionValue(0, nullptr);
        ValueRef x = global("x", list);
        auto* element = new Probe;
        // Both operands refuse, so the operation can't succeed through the right operand either.
        element->refuseAll = true;
        list->Insert(element, "", -1, false);
        ValueRef right(new Probe);
        static_cast<Probe*>(right.get())->refuseAll = true;
        const int from = next();
        pushValue(x.get());
        pushInt(1);
        pushValue(right.get());
        op(row.code);
        ASSERT_EQ(run(from), 0);
        EXPECT_EQ(depth(), 0);
        ValueRef now = ValueRef::adopt(list->at(1, I));
        // Comparing addresses shows that the element was neither replaced by a null result nor by
        // a copy.
        EXPECT_EQ(now.get(), element) << "the element is kept";
        EXPECT_THAT(out,
                    HasSubstr("type mismatch in: x[" + shownInt(1) + "] " + row.text + " test"));
    }
}

// Unlike a failed attribute store, a failed compound assignment takes the
// error action: inside a try block the stack is cut back and the handler
// runs.
TEST_F(AssignOps, AFailedCompoundAssignEntersTheTryHandler) {
    setting("error.message", new StringValue(""));
    ValueRef x = global("x", new IntValue(12));
    // At the failure the stack holds 1, x and "a". It is cut back to the empty entry state, and
    // then the handler pushes 3.
    pushInt(1);  // dropped by the cut-back
    pushValue(x.get());
    pushString("a");
    const int failing = op(OcDivAssign);
    pushInt(2);  // skipped
    const int handler = pushInt(3);
    setTargets(failing, {.tryAt = handler});
    // The run answers 1, because the failure was handled and execution went on to the end of the
    // program.
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(pcOut, handler);
    EXPECT_EQ(ints(), (std::vector<long>{3}));
    EXPECT_EQ(intOf(x->getValue(I)), 12);
    EXPECT_THAT(settingText("error.message"), HasSubstr("type mismatch in: x /= "));
}

TEST_F(AssignOps, OnlyAddAssignOnAnElementAsksTheItemChangeFunction) {
    struct Row {
        OpCode code;
        bool asks;
    } rows[] = {{OcAddAssignInd, true}, {OcSubAssignInd, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const int numbers[] = {10};
        ValueRef x = global("x", new IarrayValue(numbers, 1));
        ValueRef hook(new Hook(false));
        onItemChange(x.get(), static_cast<Hook*>(hook.get()));
        const int from = next();
        pushValue(x.get());
        pushInt(1);
        pushInt(3);
        op(row.code);
        ASSERT_EQ(run(from), 1);
        EXPECT_EQ(static_cast<Hook*>(hook.get())->calls, row.asks ? 1 : 0);
        // The refusing hook keeps "+=" from storing 13, so 10 remains. The subtraction does not
        // ask it and stores 10 - 3 = 7.
        EXPECT_EQ(itemOf(x->getValue(I), 1), row.asks ? 10 : 7);
    }
}

TEST_F(AssignOps, CompoundAssignOnAMissingElementIsABadIndex) {
    const int numbers[] = {10};
    ValueRef x = global("x", new IarrayValue(numbers, 1));
    pushValue(x.get());
    // An integer array has no element under this name, so the read before the subtraction already
    // fails and nothing is computed.
    pushString("nowhere");
    pushInt(3);
    op(OcSubAssignInd);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_THAT(out, HasSubstr("bad index expression: x[" + shownString("nowhere") + "]"));
}

// ---- compound assignment on an attribute ----

TEST_F(AssignOps, CompoundAssignOnAnAttribute) {
    ValueRef x = global("x", new IntValue(3));
    pushValue(x.get());
    pushString("n");
    pushInt(5);
    // Both steps belong to one run: this store creates the attribute n with 5, and the addition
    // below then finds it and makes it 7.
    op(OcAttributeAssign);
    pushValue(x.get());
    pushString("n");
    pushInt(2);
    op(OcAddAssignAttr);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    ValueRef n = ValueRef::adopt(x->getValue(I)->attlist()->at("n"));
    ASSERT_TRUE(n);
    EXPECT_EQ(intOf(n.get()), 7);
}

TEST_F(AssignOps, CompoundAssignOnAMissingAttributeMakesTheListAndFails) {
    // The forms listed behave alike when the attribute is missing: there is no left operand, so
    // the operation is reported as a type mismatch and the attribute is not created.
    struct Row {
        OpCode code;
        const char* text;
    } rows[] = {
        {OcAddAssignAttr, "+="},     {OcSubAssignAttr, "-="}, {OcMulAssignAttr, "*="},
        {OcDivAssignAttr, "/="},     {OcAndAssignAttr, "&="}, {OcOrAssignAttr, "|="},
        {OcAppendAssignAttr, "//="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        out.clear();
        ValueRef x = global("x", new IntValue(3));
        const int from = next();
        pushValue(x.get());
        pushString("n");
        pushInt(2);
        op(row.code);
        ASSERT_EQ(run(from), 0);
        EXPECT_EQ(depth(), 0);
        Value* list = x->getValue(I)->attlist();
        // The list is made on the way to reading the attribute and stays after the failure, so a
        // failed compound form still leaves this trace on the value.
        ASSERT_NE(list, nullptr) << "an empty list is made first";
        EXPECT_EQ(list->flags(), kFlagOrdinary);
        EXPECT_EQ(list->size(0, -1), 0);
        EXPECT_THAT(out, HasSubstr("type mismatch in: x::" + shownString("n") + " " + row.text +
                                   " " + shownInt(2)));
    }
}

}  // namespace

}  // namespace assignops_test
