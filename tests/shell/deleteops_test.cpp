// The delete statements run through the instruction loop: objects and local
// variables in push order, selections and classes in pop order, warnings for
// wrong arguments, and the bulk deletions of the object table.
#include <gtest/gtest.h>

#include <string>

#include "base/exceptions.h"
#include "shell/interpreter.h"
#include "tests/shell/contextfixture.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// A named object of no particular kind.
struct Named : VunObjectValue {
    // The type is the one SetUp enters the class "probe" for, so the first warning about such an
    // object shows 'probe' and the second the name given here.
    explicit Named(const char* name) : VunObjectValue(name, VTMatrix) {}
};

class DeleteOps : public ContextFixture {
protected:
    void SetUp() override {
        ContextFixture::SetUp();
        // The constructor files the class in the table under VTMatrix, so the pointer is not kept.
        // Warnings that show an object's class depend on this entry.
        new ClassValue(VunString("probe"), "pr", VTMatrix, shell->classes);
    }

    // A push of the argument marker.
    int marker() { return pushOperand(new RWordValue(VunString("term"), 300)); }

    // A global variable `name` of the object table holding `v`.
    GlobalVariableValue* global(const char* name, Value* v) {
        // The returned pointer is borrowed: no test releases it after the variable has been filed
        // in the object table.
        auto* variable = new GlobalVariableValue(name, v);
        shell->objects->Insert(variable);
        return variable;
    }
    Value* valueOf(const char* name) {
        VunObjectValue* object = shell->objects->atObj(name, false);
        // Null means that the name is not in the table. A variable emptied by a deletion is still
        // found and gives a value of type VTUnknown, so the tests can tell the two outcomes apart.
        return object != nullptr ? object->getValue(I) : nullptr;
    }
    // A script class named `name`, filed in the object table too.
    UserClassValue* scriptClass(const char* name) {
        UserClassValue* cls = UserClassValue::create(name, nullptr, shell->classes);
        // Filing the class here as well lets a test find it with atObj by name and see whether
        // 'delete class' took it out.
        shell->objects->Insert(cls);
        // The templates of the class methods every script class gets warn
        // while the catalogue's classes are missing: not this test's subject.
        out.clear();
        return cls;
    }
    // Each call makes a new instance whose type is the typeCode of `cls`; the tests compare
    // against that code to see whether a variable still holds it.
    Value* instance(UserClassValue* cls) { return new ClassInstanceValue(cls, kOrdinaryFlags); }
};

// ---- 42: objects ----

TEST_F(DeleteOps, ADeletedLocalHoldsTheNoValue) {
    Value* held = new Probe;
    // This reference belongs to the slot of the local stack, which takes none by itself. The
    // deletion has to release it, and Probe::live falls to 0 when it does.
    held->addRef();
    I->localStack->push(held);
    auto* local = new LocalVariableValue("a", 0, -1);
    local->setFlag(kFlagInterceptStore);
    marker();
    pushOperand(local);
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    // The slot must hold the interpreter's shared no-value object, not a null pointer, and the
    // intercept flag must go with the old value.
    EXPECT_EQ(local->cell(I), I->noValue);
    EXPECT_FALSE(local->hasFlag(kFlagInterceptStore));
    EXPECT_EQ(Probe::live, 0) << "the old value is released";
    EXPECT_EQ(I->valueStack->count, 0);
    EXPECT_EQ(out, "");
    // The slot is still on the local stack after the run, now holding the no value, so it is
    // released here before the fixture ends.
    releaseAll(*I->localStack);
}

TEST_F(DeleteOps, ADeletedGlobalLeavesTheTableOfItsFolder) {
    setting("box.g", makeIntValue(7));
    // The variable is looked up before the run because the test reads this same object again after
    // the deletion.
    VunObjectValue* variable = shell->objects->existObject("box.g", true);
    ASSERT_NE(variable, nullptr);
    marker();
    pushOperand(variable);
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(variable->getValue(I)->type(), VTUnknown);
    EXPECT_EQ(out, "");
}

TEST_F(DeleteOps, ALiteralGetsBothWarnings) {
    marker();
    pushOperand(new Probe);
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    // One argument gives two lines: the first shows the class name 'probe', the second the
    // object's own name, which is empty for a Probe.
    EXPECT_EQ(out, " Warning> cannot delete 'probe'\n Warning> permission denied for ''\n");
    EXPECT_EQ(I->valueStack->count, 0);
}

TEST_F(DeleteOps, ObjectsAreHandledInPushOrder) {
    marker();
    pushOperand(new Named("ghost1"));
    pushOperand(new Named("ghost2"));
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    // Popping alone would meet ghost2 first. The ghosts were not filed in the table, so both are
    // refused, and their warnings must come in the order of the pushes.
    EXPECT_EQ(out,
              " Warning> cannot delete 'probe'\n Warning> permission denied for 'ghost1'\n"
              " Warning> cannot delete 'probe'\n Warning> permission denied for 'ghost2'\n");
}

TEST_F(DeleteOps, ANamedObjectIsRemovedByName) {
    shell->objects->Insert(new Named("thing"));
    Named* locked = new Named("locked");
    shell->objects->Insert(locked);
    // Without this flag the object may not be deleted by a script, though it is in the table just
    // like "thing".
    locked->clearFlag(kFlagUserDelete);
    marker();
    pushOperand(shell->objects->atObj("thing", false));
    pushOperand(locked);
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(shell->objects->atObj("thing", false), nullptr);
    EXPECT_EQ(shell->objects->atObj("locked", false), locked);
    // "thing" is removed silently. For "locked" the first warning gives its own name and the
    // reason, unlike the one for an object that is not in the table.
    EXPECT_EQ(out,
              " Warning> cannot delete 'locked': permission denied\n"
              " Warning> permission denied for 'locked'\n");
}

TEST_F(DeleteOps, AStringAndAClassDeleteMatchingInstancesInOneBulkCall) {
    UserClassValue* point = scriptClass("Point");
    global("p1", instance(point));
    global("p2", instance(point));
    // "q1" holds a Point but does not match "p*", while "p3" matches but holds an integer. Each
    // fails one of the two conditions, so both must survive.
    global("q1", instance(point));
    global("p3", makeIntValue(3));
    marker();
    pushOperand(new StringValue("p*"));
    pushOperand(point);
    pushOperand(new Probe);  // handled before the bulk deletion
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    for (const char* name : {"p1", "p2"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(valueOf(name), nullptr);
        // A bulk deletion empties the variables and leaves them in the table, which is why valueOf
        // still finds them.
        EXPECT_EQ(valueOf(name)->type(), VTUnknown);
    }
    EXPECT_EQ(valueOf("q1")->type(), point->typeCode);
    EXPECT_EQ(valueOf("p3")->type(), VTInteger);
    // The probe was pushed last, yet its warnings come first: the string and the class are just
    // noted while the arguments are gone through, and the bulk deletion follows. The count 2 is p1
    // and p2.
    EXPECT_EQ(out,
              " Warning> cannot delete 'probe'\n Warning> permission denied for ''\n"
              " Info> 2 instances of class 'Point' deleted.\n"
              " Info> To delete the class itself, use 'delete class Point'\n");
}

TEST_F(DeleteOps, TheLastStringIsThePattern) {
    UserClassValue* point = scriptClass("Point");
    global("a1", instance(point));
    global("b1", instance(point));
    marker();
    pushOperand(new StringValue("a*"));
    pushOperand(point);
    // This pattern replaces "a*" noted earlier. One bulk deletion runs with "b*", so b1 is emptied
    // and a1 keeps its instance.
    pushOperand(new StringValue("b*"));
    op(OcDelete);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(valueOf("a1")->type(), point->typeCode);
    EXPECT_EQ(valueOf("b1")->type(), VTUnknown);
}

// ---- 43: selections ----

TEST_F(DeleteOps, ArgumentsThatAreNoSelectionsAreSkippedWithAWarning) {
    global("g", makeIntValue(4));
    marker();
    pushOperand(new Probe);
    // A variable is no selection either, whatever it holds: it gets the same warning, and its
    // value 4 stays.
    pushOperand(shell->objects->atObj("g", false));
    pushOperand(new RWordValue(VunString("word"), 12));
    op(OcDeleteSelection);
    EXPECT_EQ(run(), 1);
    std::string expected;
    for (int k = 0; k < 3; ++k)
        expected += " Warning> skiping wrong argument(s) in 'delete selection'\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(valueOf("g")->type(), VTInteger) << "nothing deleted";
    EXPECT_EQ(I->valueStack->count, 0);
}

// ---- 44: classes ----

TEST_F(DeleteOps, DeletingAClassDeletesItsInstancesThenTheClass) {
    UserClassValue* point = scriptClass("Point");
    global("p1", instance(point));
    global("p2", instance(point));
    global("n", makeIntValue(1));
    marker();
    pushOperand(point);
    pushOperand(makeIntValue(8));  // popped first
    op(OcDeleteClass);
    EXPECT_EQ(run(), 1);
    // The integer was pushed last, so its warning comes first; its name is empty. Then the two
    // instances are deleted, and the class itself goes last.
    EXPECT_EQ(out,
              " Warning> skiping wrong argument '' in 'delete class'\n"
              " Info> 2 instances of class 'Point' deleted.\n"
              " Info> class 'Point' deleted\n");
    // The class leaves the table altogether, while p1 stays there as a variable without a value.
    EXPECT_EQ(shell->objects->atObj("Point", false), nullptr);
    EXPECT_EQ(valueOf("p1")->type(), VTUnknown);
    EXPECT_EQ(valueOf("n")->type(), VTInteger);
    EXPECT_EQ(I->valueStack->count, 0);
}

TEST_F(DeleteOps, ClassesAreReportedInPopOrder) {
    scriptClass("First");
    scriptClass("Second");
    marker();
    pushOperand(shell->objects->atObj("First", false));
    pushOperand(shell->objects->atObj("Second", false));
    op(OcDeleteClass);
    EXPECT_EQ(run(), 1);
    // First was pushed before Second, so popping meets Second first, the reverse of the order in
    // which OcDelete handles its arguments. The search allows other lines around these two.
    EXPECT_NE(out.find(" Info> class 'Second' deleted\n Info> class 'First' deleted\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(shell->objects->atObj("First", false), nullptr);
    EXPECT_EQ(shell->objects->atObj("Second", false), nullptr);
}

// Regression: with no class among the arguments, the class deletion used
// an all-types mask without a list, which selects every object.
TEST_F(DeleteOps, NoClassAmongTheArgumentsDeletesNothing) {
    global("keep", makeIntValue(1));
    scriptClass("Kept");
    marker();
    // The string is the name of an existing variable, but 'delete class' takes no pattern: it is a
    // wrong argument like the integer in the test above.
    pushOperand(new StringValue("keep"));
    op(OcDeleteClass);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(out, " Warning> skiping wrong argument '' in 'delete class'\n");
    EXPECT_EQ(valueOf("keep")->type(), VTInteger);
    EXPECT_NE(shell->objects->atObj("Kept", false), nullptr);
}

// An empty entry (a null pointer on the value stack) is passed over, never
// read.
TEST_F(DeleteOps, AnEmptyEntryAmongTheArgumentsIsPassedOver) {
    // With warnings off, the result and the emptied stack are what is checked for the three
    // instructions.
    setting("shell.warn", sharedLogical(false));
    for (OpCode code : {OcDelete, OcDeleteSelection, OcDeleteClass}) {
        SCOPED_TRACE(static_cast<int>(code));
        shell->code->truncate(0);
        Value* term = new RWordValue(VunString("term"), 300);
        I->push(term);
        // The entries are put on the stack before the run, and the null goes in through the
        // stack's own push, so the code list holds the delete instruction alone.
        I->valueStack->push(nullptr);
        op(code);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(I->valueStack->count, 0);
    }
}

// ---- the argument marker and the argument buffer ----

TEST_F(DeleteOps, AMissingMarkerIsAFailedCheck) {
    for (OpCode code : {OcDelete, OcDeleteSelection, OcDeleteClass}) {
        SCOPED_TRACE(static_cast<int>(code));
        out.clear();
        // The code of the previous pass is dropped, so the run starts with this pass's push and
        // holds one delete instruction.
        shell->code->truncate(0);
        pushOperand(new Probe);
        op(code);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(out, " Error> assertion failed: opCode=" + std::to_string(code) + " \n");
        // The probe is taken off even though the check failed; nothing is left for the next pass.
        EXPECT_EQ(I->valueStack->count, 0);
    }
}

TEST_F(DeleteOps, TheArgumentBufferHolds905Arguments) {
    struct Row {
        OpCode code;
        int arguments;
        bool overflows;
    } rows[] = {
        {OcDelete, 905, false},
        {OcDelete, 906, true},
        {OcDeleteClass, 905, false},
        {OcDeleteClass, 906, true},
    };
    // Integers are wrong arguments for both instructions, so without this setting each of the 905
    // would print warnings.
    setting("shell.warn", sharedLogical(false));
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.code << " with " << row.arguments);
        shell->code->truncate(0);
        marker();
        Value* literal = makeIntValue(1);
        for (int k = 0; k < row.arguments; ++k) pushOperand(literal);
        op(row.code);
        if (row.overflows) {
            EXPECT_THROW(run(), EStackOverflow);
            // The stack still holds the 906 arguments and the marker, 907 entries: the overflow is
            // found before the first argument is popped.
            EXPECT_EQ(I->valueStack->count, row.arguments + 1) << "nothing popped";
            // The exception left the operands on the stack; they are released here so that the
            // next row starts from an empty one.
            releaseAll(*I->valueStack);
        } else {
            EXPECT_EQ(run(), 1);
            EXPECT_EQ(I->valueStack->count, 0);
        }
    }
}

}  // namespace
