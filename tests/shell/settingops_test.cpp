// Temporary settings made inside a call's argument list (39 for an option,
// 74 for an element of an option collection) and their undoing by 41 after
// the call, whether the call succeeds or fails.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/collect.h"
#include "shell/restoredata.h"
#include "tests/shell/keptvalues.h"
#include "tests/shell/runfixture.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/variablevalues.h"

namespace settingops_test {

namespace {

// An option collection: elements by name. `At` answers an element with one
// reference; `setIndValue` replaces it unless `refuseSet`; the change hook
// answers `accept`.
class OptionBag : public Value {
public:
    OptionBag() : Value(static_cast<VType>('O'), kOrdinaryFlags) {}

    using Value::At;
    using Value::setIndValue;
    Value* At(Value* index, Interpreter*) override {
        auto it = items.find(key(index));
        if (it == items.end()) return nullptr;
        it->second->addRef();
        return it->second.get();
    }
    bool setIndValue(Value* index, Value* v, Interpreter*) override {
        ++sets;
        if (refuseSet) return false;
        items[key(index)] = ValueRef(v);
        return true;
    }
    bool OnItemChange(Value*, Value*, void*) override { return accept; }

    Value* item(const char* name) { return items[name].get(); }

    std::map<std::string, ValueRef> items;
    bool accept = true;
    bool refuseSet = false;
    int sets = 0;

private:
    static std::string key(Value* index) { return index->asString(nullptr, nullptr).cs(); }
};

// A global variable whose change hook answers `accept`.
class HookedOption : public GlobalVariableValue {
public:
    HookedOption(const char* name, Value* v) : GlobalVariableValue(name, v) {}
    bool OnChange(Value*, void*) override { return accept; }
    bool accept = true;
};

// The type code of the class set as an option, and of its objects' values.
constexpr VType kThingType = static_cast<VType>('K');

class SettingOps : public RunFixture, public KeptValues {
protected:
    void TearDown() override {
        EXPECT_EQ(I->restoreList->count, 0) << "records left on the restore list";
        I->undoAllSettings();
        releaseKept();
        RunFixture::TearDown();
    }

    // A new global variable `name` holding `v` (may be null), kept alive
    // by the test.
    template <class T = GlobalVariableValue>
    T* option(const char* name, Value* v = nullptr) {
        return keep(new T(name, v));
    }

    // 39: `target` set to `v` for the call whose undo is `undo`. Its first
    // index.
    int setOption(Value* target, Value* v, int undo) {
        const int start = pushValue(target);
        pushValue(v);
        setTargets(op(OcTempSet), {.onError = undo});
        return start;
    }
    // 74: element `name` of `bag` set to `v` for the call whose undo is
    // `undo`. Its first index.
    int setElement(Value* bag, const char* name, Value* v, int undo) {
        const int start = pushValue(bag);
        pushString(name);
        pushValue(v);
        setTargets(op(OcTempIndexSet), {.onError = undo});
        return start;
    }
    // A call's undo: 41 with `n`, then the end guard. Its first index.
    int undo(int n) {
        const int at41 = op(OcRestore, n);
        op(OcEndGuard);
        return at41;
    }
    // An instruction that fails (a switch compare of an untyped case),
    // guarded by the clean-up at `cleanUp`. Its first index.
    int failingCall(int cleanUp) {
        const int start = pushInt(1);
        pushValue(new Value(kOrdinaryFlags));
        const int call = op(OcSwitchCompare);
        setTargets(call, {.onError = cleanUp});
        at(call)->flags |= VunInstr::kCleanupCall;
        return start;
    }

    static constexpr int kSettingLength = 3;
};

long heldInt(Value* variable) {
    Value* v = variable->getValue(nullptr);
    return v != nullptr && v->type() == VTInteger ? integerOperand(v) : -1;
}

TEST_F(SettingOps, TwoSettingsAreUndoneInReverseAfterSuccessAndFailure) {
    struct Row {
        const char* name;
        bool callFails;
        int result;
        std::vector<long> stack;
    } rows[] = {
        {"success", false, 1, {7, 1}},
        {"failure", true, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GlobalVariableValue* opt = option("opt", new IntValue(1));
        // setting, setting, call, undo (41, 142), read back
        const int settings = 2 * kSettingLength;
        const int callLength = row.callFails ? 3 : 1;
        const int undoIndex = next() + settings + callLength;
        const int start = setOption(opt, new IntValue(5), undoIndex);
        setOption(opt, new IntValue(7), undoIndex);
        if (row.callFails) {
            failingCall(undoIndex);
        } else {
            pushVar(opt);
        }
        ASSERT_EQ(undo(2), undoIndex);
        pushVar(opt);
        EXPECT_EQ(run(start), row.result);
        EXPECT_EQ(ints(), row.stack);
        EXPECT_EQ(heldInt(opt), 1);
        EXPECT_EQ(I->restoreList->count, 0);
        clearStack();
    }
}

TEST_F(SettingOps, UndoTakesAtMostItsCountAndOnlyItsOwnRecords) {
    GlobalVariableValue* outer = option("outer", new IntValue(10));
    GlobalVariableValue* inner = option("inner", new IntValue(1));
    // The outer call's setting, then an inner call with two settings whose
    // undo asks for three.
    const int innerUndo = next() + 3 * kSettingLength;
    const int outerUndo = innerUndo + 2 + 2;
    const int start = setOption(outer, new IntValue(50), outerUndo);
    setOption(inner, new IntValue(5), innerUndo);
    setOption(inner, new IntValue(7), innerUndo);
    ASSERT_EQ(undo(3), innerUndo);
    pushVar(inner);
    pushVar(outer);
    ASSERT_EQ(undo(1), outerUndo);
    pushVar(outer);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(ints(), std::vector<long>({1, 50, 10}));
}

// An inner call whose second setting fails before it is recorded undoes
// only its own first setting: the outer call's setting survives it and
// goes with the outer call's undo.
TEST_F(SettingOps, OuterSettingSurvivesAnInnerCallWhoseSecondSettingFails) {
    GlobalVariableValue* outer = option("outer", new IntValue(10));
    GlobalVariableValue* inner = option("inner", new IntValue(1));
    auto* bag = keep(new OptionBag);
    bag->items["name"] = ValueRef(new IntValue(0));
    auto* wrongType = keep(new TestValue);
    // outer setting (3), inner setting (3), failing element setting (4),
    // then the inner undo (41, 142 passing on to the try handler), the
    // handler (96, two reads), the outer undo (41, 142) and a read.
    const int innerUndo = next() + 3 + 3 + 4;
    const int handler = innerUndo + 2;
    const int outerUndo = handler + 3;
    const int start = setOption(outer, new IntValue(50), outerUndo);
    setOption(inner, new IntValue(5), innerUndo);
    setElement(bag, "name", wrongType, innerUndo);
    ASSERT_EQ(undo(2), innerUndo);
    setTargets(innerUndo + 1, {.tryAt = handler});
    ASSERT_EQ(op(OcClearError), handler);
    pushVar(outer);
    pushVar(inner);
    ASSERT_EQ(undo(1), outerUndo);
    pushVar(outer);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(ints(), std::vector<long>({50, 1, 10}));
    EXPECT_EQ(bag->sets, 0);
}

// The same undo instruction run by a nested run of the same code (a
// recursive call) takes only the records of its own run.
TEST_F(SettingOps, UndoInANestedRunLeavesTheEnclosingRunsRecords) {
    GlobalVariableValue* opt = option("opt", new IntValue(1));
    auto* call = keep(new TestValue);
    const int undoIndex = next() + kSettingLength + 3;
    bool nested = false;
    call->onCall = [&](const char*) {
        if (nested) return;
        nested = true;
        const int pc = I->pc;
        void** cursor = I->cursor;
        int innerPcOut = 0;
        I->runSubCode(undoIndex, -1, innerPcOut);
        I->pc = pc;
        I->cursor = cursor;
    };
    const int start = setOption(opt, new IntValue(5), undoIndex);
    pushValue(call);
    op(OcLoopStep);
    pushVar(opt);
    ASSERT_EQ(undo(1), undoIndex);
    pushVar(opt);
    EXPECT_EQ(run(start), 1);
    // The nested run read 5 after its undo; the outer run 5, then 1.
    EXPECT_EQ(ints(), std::vector<long>({5, 5, 1}));
}

TEST_F(SettingOps, WrongElementTypeIsReportedAndChangesNothing) {
    auto* bag = keep(new OptionBag);
    auto* present = new TestValue;
    bag->items["name"] = ValueRef(present);
    auto* other = keep(new TestValue(static_cast<VType>('U')));
    other->typeName = "other";
    const int undoIndex = next() + 4;
    const int start = setElement(bag, "name", other, undoIndex);
    ASSERT_EQ(undo(1), undoIndex);
    EXPECT_EQ(run(start), 0);
    EXPECT_NE(out.find("wrong optional argument 'name' type ['other' vs 'test']"),
              std::string::npos)
        << out;
    EXPECT_EQ(bag->item("name"), present);
    EXPECT_EQ(bag->sets, 0);
    EXPECT_EQ(I->restoreList->count, 0);
    EXPECT_EQ(depth(), 0);
}

TEST_F(SettingOps, ElementSettingsThatFitAreMadeAndUndone) {
    struct Row {
        const char* name;
        Value* present;
        Value* v;
    } rows[] = {
        {"null element takes any type", makeTypedNull(VTInteger), new StringValue("s")},
        {"untyped element takes any type", new Value(kOrdinaryFlags), new IntValue(3)},
        {"same type", new IntValue(1), new IntValue(3)},
        {"the subtype names the element's type", new IntValue(1),
         new TestValue(static_cast<VType>('U'), VTInteger)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* bag = keep(new OptionBag);
        bag->items["name"] = ValueRef(row.present);
        const VType presentType = row.present->type();
        const int undoIndex = next() + 4;
        const int start = setElement(bag, "name", row.v, undoIndex);
        ASSERT_EQ(undo(1), undoIndex);
        EXPECT_EQ(run(start, undoIndex), 1);
        EXPECT_EQ(bag->item("name"), row.v);
        EXPECT_EQ(run(undoIndex), 1);
        ASSERT_NE(bag->item("name"), nullptr);
        EXPECT_EQ(bag->item("name")->type(), presentType);
        EXPECT_NE(bag->item("name"), row.v);
        EXPECT_EQ(I->restoreList->count, 0);
    }
}

TEST_F(SettingOps, MissingElementFailsWithoutRecord) {
    auto* bag = keep(new OptionBag);
    const int undoIndex = next() + 4;
    const int start = setElement(bag, "name", new IntValue(3), undoIndex);
    ASSERT_EQ(undo(1), undoIndex);
    EXPECT_EQ(run(start), 0);
    EXPECT_EQ(bag->sets, 0);
    EXPECT_EQ(I->restoreList->count, 0);
}

TEST_F(SettingOps, RefusedElementSetterFailsAndItsRecordIsStillUndone) {
    auto* bag = keep(new OptionBag);
    bag->items["name"] = ValueRef(new IntValue(1));
    bag->refuseSet = true;
    const int undoIndex = next() + 4;
    const int start = setElement(bag, "name", new IntValue(3), undoIndex);
    ASSERT_EQ(undo(1), undoIndex);
    EXPECT_EQ(run(start), 0);
    // The failed setting, then the undo through the onError target.
    EXPECT_EQ(bag->sets, 2);
    EXPECT_EQ(I->restoreList->count, 0);
}

TEST_F(SettingOps, RefusingHookKeepsTheValueAndRestoresNothing) {
    auto* opt = option<HookedOption>("opt", new IntValue(1));
    opt->accept = false;
    auto* bag = keep(new OptionBag);
    bag->items["name"] = ValueRef(new IntValue(1));
    bag->accept = false;
    const int undoIndex = next() + kSettingLength + 4;
    const int start = setOption(opt, new IntValue(5), undoIndex);
    setElement(bag, "name", new IntValue(3), undoIndex);
    ASSERT_EQ(undo(2), undoIndex);
    EXPECT_EQ(run(start), 1);
    EXPECT_EQ(heldInt(opt), 1);
    EXPECT_EQ(bag->sets, 0);
    EXPECT_EQ(I->restoreList->count, 0);
}

TEST_F(SettingOps, RefusedOptionSetterFailsAndItsRecordIsStillUndone) {
    auto* target = keep(new TestValue);
    target->refuse("setValue");
    const int undoIndex = next() + kSettingLength;
    const int start = setOption(target, new IntValue(5), undoIndex);
    ASSERT_EQ(undo(1), undoIndex);
    EXPECT_EQ(run(start), 0);
    EXPECT_EQ(target->count("setValue"), 2);
    EXPECT_EQ(I->restoreList->count, 0);
}

TEST_F(SettingOps, UnknownOptionWarnsAndIsStillSetAndRestored) {
    GlobalVariableValue* opt = option("nosuch");
    const int undoIndex = next() + kSettingLength + 1;
    const int start = setOption(opt, new IntValue(5), undoIndex);
    pushVar(opt);
    ASSERT_EQ(undo(1), undoIndex);
    pushVar(opt);
    EXPECT_EQ(run(start), 1);
    EXPECT_NE(out.find(" Warning> unknown option 'nosuch'\n"), std::string::npos) << out;
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(topInt(1), 5);
    EXPECT_EQ(top()->type(), VTUnknown);
}

class ClassOption : public SettingOps {
protected:
    void SetUp() override {
        SettingOps::SetUp();
        things = new ClassValue("things", "thg", kThingType, shell->classes);
        first = option("first", new TestValue(kThingType));
        second = option("second", new TestValue(kThingType));
    }

    ClassValue* things = nullptr;  // held by the class table
    GlobalVariableValue* first = nullptr;
    GlobalVariableValue* second = nullptr;
};

// The undo gives the class back the current object it had; a class that
// had none has none again, without a complaint about assigning nothing.
TEST_F(ClassOption, UndoingGivesTheClassItsCurrentObjectBack) {
    struct Row {
        const char* name;
        GlobalVariableValue* before;
    } rows[] = {{"with a current object", first}, {"without one", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(things->setCurrent(row.before, I));
        const int undoIndex = next() + kSettingLength;
        const int start = setOption(things, second, undoIndex);
        ASSERT_EQ(undo(1), undoIndex);
        EXPECT_EQ(run(start, undoIndex), 1);
        EXPECT_EQ(things->getCurrent(I), second);
        EXPECT_EQ(run(undoIndex), 1);
        EXPECT_EQ(things->getCurrent(I), row.before);
        EXPECT_EQ(out, "");
    }
}

TEST_F(SettingOps, ResetUndoesEveryRecordNewestFirst) {
    GlobalVariableValue* opt = option("opt", new IntValue(1));
    GlobalVariableValue* other = option("other", new IntValue(2));
    const int start = setOption(opt, new IntValue(5), kNoAddr);
    setOption(other, new IntValue(6), kNoAddr);
    const int end = setOption(opt, new IntValue(7), kNoAddr);
    EXPECT_EQ(run(start, end + kSettingLength), 1);
    EXPECT_EQ(heldInt(opt), 7);
    EXPECT_EQ(I->restoreList->count, 3);
    I->undoAllSettings();
    EXPECT_EQ(heldInt(opt), 1);
    EXPECT_EQ(heldInt(other), 2);
    EXPECT_EQ(I->restoreList->count, 0);
}

TEST_F(SettingOps, RecordKeepsItsReferencesUntilDestroyed) {
    auto* target = keep(new TestValue);
    auto* index = keep(new TestValue);
    auto* current = keep(new TestValue);
    {
        RestoreData record(target, current, index, I, true);
        EXPECT_EQ(target->refCount(), 2);
        EXPECT_EQ(index->refCount(), 2);
        ASSERT_NE(record.saved, nullptr);
        EXPECT_NE(record.saved, current);
        EXPECT_EQ(record.saved->refCount(), 1);
        EXPECT_EQ(current->refCount(), 1);
    }
    EXPECT_EQ(target->refCount(), 1);
    EXPECT_EQ(index->refCount(), 1);
}

}  // namespace

}  // namespace settingops_test
