// The operations on the interpreter's auxiliary stacks, run through the
// instruction loop: method look-ups, contexts for `this` and `thisclass`,
// object elements, pointers, temporaries, the pipe, local shadowing, the
// "$" substitution records, and the room of every fixed table.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exceptions.h"
#include "shell/interpreter.h"
#include "tests/shell/contextfixture.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/pointervalue.h"
#include "values/propertyvalue.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// A callable whose answer is made by a test lambda; the answer carries one
// reference for the caller, as every `run` answer does.
struct Method : Value {
    using Body = std::function<Value*()>;
    // `kOrdinaryFlags` and the type code `VTFunction` are all the base needs. The lambda may
    // capture locals of the test by reference, so a `Method` whose body is run must not outlive
    // them.
    explicit Method(Body body) : Value(VTFunction, kOrdinaryFlags), body(std::move(body)) {}
    // Count, arguments and interpreter are ignored, and the lambda's answer goes out untouched. A
    // body that makes a new value therefore has to call `addRef` itself before returning it, as
    // the getter of the field "pm" does further down. Tests that only look a method up give a body
    // returning null.
    Value* run(int, Value**, Interpreter*) override { return body(); }
    using Value::run;
    Body body;
};

// Helpers for tests that all follow one course: put operands on the value stack, append
// instructions with `op` or `pushOperand`, call `run`, then look at the stacks and reference
// counts. A result of 1 means the code list ran through, 0 that it ended with an error. What a
// test leaves on the stacks must be let go before the fixture's tear-down demands that no `Probe`
// is alive.
class ContextOps : public ContextFixture {
protected:
    // ---- the value stack ----
    // Puts `v` on the value stack with one reference; `v`.
    Value* onStack(Value* v) {
        // `Interpreter::push` adds the reference for the stack entry. A value fresh from `new`
        // starts without one, so after this call the stack is its only holder and popping it
        // destroys it. Pushing directly on a `VunStack` adds none, which is why other places here
        // call `addRef` first.
        I->push(v);
        return v;
    }
    Value* top() const { return I->valueStack->top(); }
    int depth() const { return I->valueStack->count; }

    // ---- classes ----
    // A script class "Point" with the fields x = 5 and y = 6.
    UserClassValue* point(const char* name = "Point") {
        // The class is entered in the shell's own class table, and the returned pointer is
        // borrowed from there. Tests compare its reference count with an earlier reading instead
        // of a fixed number.
        UserClassValue* cls = UserClassValue::create(name, nullptr, shell->classes);
        // Element positions start at 1 in the order of the `addField` calls: "x" is 1 and "y" is
        // 2, so the first field a test adds itself gets position 3. The element tests depend on
        // this numbering.
        cls->addField(new IntValue(5), "x", 0, false);
        cls->addField(new IntValue(6), "y", 0, false);
        // The templates of the class methods every script class gets warn
        // while the catalogue's classes are missing: not this test's subject.
        out.clear();
        return cls;
    }
    // A new instance held by the value stack.
    Value* instanceOnStack(UserClassValue* cls) {
        return onStack(new ClassInstanceValue(cls, kOrdinaryFlags));
    }
    // The built-in class "probe" of the probes' type code.
    ClassValue* probeClass() {
        // `VTMatrix` is also the default type of a `Probe`, so a look-up by type leads from a
        // probe to this class, and messages about a probe call it 'probe'. The constructor enters
        // the class in the table it is given; callers may drop the returned pointer.
        return new ClassValue(VunString("probe"), "pr", VTMatrix, shell->classes);
    }

    // Empties every stack this family uses, releasing what they hold.
    void emptyStacks() {
        // Each entry of these stacks owns one reference, so the entries have to be released, not
        // just forgotten. `localStack` is left alone; a test that fills it has to empty it as
        // well.
        releaseAll(*I->valueStack);
        releaseAll(*I->tempStack);
        releaseAll(*I->pipeStack);
        releaseAll(*I->thisStack);
        releaseAll(*I->thisClassStack);
        // The kinds are plain integers with nothing to release, so resetting the count is enough.
        // It must happen together with the two context stacks, since a leftover kind would
        // describe entries that are gone.
        I->contextKinds->count = 0;
        I->releaseSubsts();
    }
};

// ---- this and thisclass ----

TEST_F(ContextOps, ThisOutsideAMethodFails) {
    op(OcThis);
    // The failing instruction pushes nothing, so the value stack is as empty as before.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, " Error> can not use 'this' outside method \n");
    EXPECT_EQ(depth(), 0);
}

TEST_F(ContextOps, ThisInsideAContextIsTheEnteredObject) {
    // Count of references: 1 for the entry made here, 2 once the context is entered, 3 when
    // `OcThis` pushes the object, and back to 2 when the context is left. Both that remain belong
    // to the value stack.
    Value* object = onStack(new Probe);
    op(OcEnterContext);
    op(OcThis);
    op(OcLeaveContext);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 2);
    EXPECT_EQ(top(), object);
    EXPECT_EQ(I->thisStack->count, 0);
    EXPECT_EQ(object->refCount(), 2) << "two stack entries";
    emptyStacks();
}

TEST_F(ContextOps, ThisClassFollowsTheKindOfTheInnermostContext) {
    UserClassValue* cls = point();
    struct Row {
        const char* name;
        // It has to run before the code list does, because `OcEnterContext` and `OcEnterPlain`
        // take the value they find on top of the stack. In the rows that fail, the returned null
        // is not compared with anything.
        std::function<Value*()> enter;  // pushes the context value; the expected answer
        OpCode enterOp;
        bool found;
    } rows[] = {
        {"no context", [] { return nullptr; }, OcNop, false},
        {"object of no class",
         [&] {
             onStack(new Probe);
             return nullptr;
         },
         OcEnterContext, false},
        {"class", [&] { return onStack(cls); }, OcEnterContext, true},
        {"instance",
         [&] {
             instanceOnStack(cls);
             return cls;
         },
         OcEnterContext, true},
        {"plain value", [&] { return onStack(new Probe); }, OcEnterPlain, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        shell->code->truncate(0);
        Value* expected = row.enter();
        // The row without a context uses `OcNop` here, so that all rows run a list of the same
        // shape.
        op(row.enterOp);
        op(OcThisClass);
        // Read after the context value is in place. Entering leaves that value on the stack, so
        // the one entry more that is expected below can only come from `OcThisClass`.
        const int depthBefore = depth();
        const int result = run();
        if (row.found) {
            EXPECT_EQ(result, 1);
            ASSERT_EQ(depth(), depthBefore + 1);
            // For an entered instance the answer is its class, not the instance; for a class, or a
            // value entered with `OcEnterPlain`, it is the entered value itself.
            EXPECT_EQ(top(), expected);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out, " Error> can not use 'thisclass' outside class method \n");
        }
        // No row leaves its context by an instruction. Without this call the next row would start
        // inside the context of the one before and, for example, find a class where none is
        // expected.
        emptyStacks();
    }
}

TEST_F(ContextOps, LeavingAnInstanceContextPopsObjectAndClass) {
    UserClassValue* cls = point();
    Value* instance = instanceOnStack(cls);
    // Both counts are read while the instance is already on the value stack but not yet entered,
    // so leaving has to bring back exactly these numbers.
    const int instanceRefs = instance->refCount();
    const int classRefs = cls->refCount();
    op(OcEnterContext);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->thisStack->count, 1);
    EXPECT_EQ(I->thisClassStack->count, 1);
    EXPECT_EQ(I->thisClassStack->top(), cls);
    ASSERT_EQ(I->contextKinds->count, 1);
    // The kind tells the leaving instruction what to pop: 0 for an entry on the class stack only,
    // 1 for the object stack only, 2 for both. An instance needs 2, since its object and its class
    // were pushed together.
    EXPECT_EQ(I->contextKinds->top(), 2);

    // Emptying the code list does not touch the interpreter's stacks, so the context entered by
    // the first run is still open for the second one to leave.
    shell->code->truncate(0);
    op(OcLeaveContext);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->thisStack->count, 0);
    EXPECT_EQ(I->thisClassStack->count, 0);
    EXPECT_EQ(I->contextKinds->count, 0);
    EXPECT_EQ(instance->refCount(), instanceRefs);
    EXPECT_EQ(cls->refCount(), classRefs);
    EXPECT_EQ(depth(), 1) << "the entered value stays on the value stack";
    emptyStacks();
}

TEST_F(ContextOps, EnteringAndLeavingTouchOnlyTheirStacks) {
    UserClassValue* cls = point();
    struct Row {
        const char* name;
        std::function<Value*()> value;
        OpCode enter, leave;
        // The counts expected after entering and the kind recorded for it. A class and a plainly
        // entered value give the same picture, 0 objects, 1 class and kind 0, while an object of
        // no script class gives 1, 0 and 1.
        int thisCount, classCount, kind;
    } rows[] = {
        {"class", [&] { return onStack(cls); }, OcEnterContext, OcLeaveContext, 0, 1, 0},
        {"object", [&] { return onStack(new Probe); }, OcEnterContext, OcLeaveContext, 1, 0, 1},
        {"instance", [&] { return instanceOnStack(cls); }, OcEnterContext, OcLeaveContext, 1, 1, 2},
        {"plain", [&] { return onStack(new Probe); }, OcEnterPlain, OcLeavePlain, 0, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        Value* v = row.value();
        // Taken after the push and before the entering, so the comparison at the end covers just
        // the reference the context took and gave back.
        const int refs = v->refCount();
        op(row.enter);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(I->thisStack->count, row.thisCount);
        EXPECT_EQ(I->thisClassStack->count, row.classCount);
        ASSERT_EQ(I->contextKinds->count, 1);
        EXPECT_EQ(I->contextKinds->top(), row.kind);
        // Entering and leaving run as separate lists, which lets the counts be checked while the
        // context is open. The new list must hold the leaving instruction alone, or the value
        // would be entered a second time.
        shell->code->truncate(0);
        op(row.leave);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(I->thisStack->count, 0);
        EXPECT_EQ(I->thisClassStack->count, 0);
        EXPECT_EQ(I->contextKinds->count, 0);
        EXPECT_EQ(v->refCount(), refs);
        emptyStacks();
    }
}

TEST_F(ContextOps, AVariableIsEnteredThroughItsValue) {
    Value* object = new Probe;
    // The variable holds the probe and the value stack holds the variable, so the probe needs no
    // reference from the test and goes when the stacks are emptied.
    auto* variable = new GlobalVariableValue("obj", object);
    onStack(variable);
    op(OcEnterContext);
    op(OcThis);
    op(OcLeaveContext);
    EXPECT_EQ(run(), 1);
    // The context records the variable's value: `OcThis` yields the probe, not the variable that
    // was on the stack.
    EXPECT_EQ(top(), object);
    emptyStacks();
}

TEST_F(ContextOps, LeavingAContextThatWasNeverEnteredIsAFailedCheck) {
    // The three instructions pop from stacks that are empty here. The check has to come before the
    // pop, so that the counts stay at 0 instead of falling below it. The message carries the
    // number of the instruction, which is why the expected text is built from `code`.
    for (OpCode code : {OcLeaveContext, OcLeavePlain, OcTempDrop}) {
        SCOPED_TRACE(static_cast<int>(code));
        out.clear();
        shell->code->truncate(0);
        op(code);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(out, " Error> assertion failed: opCode=" + std::to_string(code) + " \n");
        EXPECT_EQ(I->contextKinds->count, 0);
        EXPECT_EQ(I->tempStack->count, 0);
    }
}

// ---- method look-ups ----

TEST_F(ContextOps, MethodOfAnInstanceComesFromItsClass) {
    UserClassValue* cls = point();
    auto* method = new Method([] { return nullptr; });
    cls->addMethod(method, "move", 0, false, false);
    struct Row {
        const char* name;
        Value* expected;  // null: the field value 5 is expected
    } rows[] = {{"move", method}, {"x", nullptr}};
    // Methods and fields are found by the same instruction: "move" gives the callable itself and
    // is not run, while "x" gives the value of the field, 5.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        instanceOnStack(cls);
        pushOperand(new StringValue(row.name));
        op(OcMethod);
        EXPECT_EQ(run(), 1);
        // The instance and the name are both taken and one answer is left, so the depth goes from
        // 2 to 1.
        ASSERT_EQ(depth(), 1);
        if (row.expected != nullptr) {
            EXPECT_EQ(top(), row.expected);
        } else {
            ASSERT_EQ(top()->type(), VTInteger);
            EXPECT_EQ(integerOperand(top()), 5);
        }
        emptyStacks();
    }
}

TEST_F(ContextOps, MethodOfAPlainValueComesFromTheClassOfItsType) {
    // A probe has no class of its own to ask. The look-up goes through its type code to the class
    // registered for `VTMatrix`, so the method has to be added there.
    ClassValue* cls = probeClass();
    auto* method = new Method([] { return nullptr; });
    cls->addMethod(method, "size", 0, false, false);
    onStack(new Probe);
    pushOperand(new StringValue("size"));
    op(OcMethod);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), method);
    emptyStacks();
}

TEST_F(ContextOps, AMissingMethodNamesTheTypeAndTheName) {
    // Called only for its effect on the class table: it supplies the type name 'probe' that the
    // message quotes. It has no methods, so the look-up of 'nothing' fails.
    probeClass();
    onStack(new Probe);
    pushOperand(new StringValue("nothing"));
    op(OcMethod);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, " Error> 'probe' has no method 'nothing' \n");
    // Object and name are taken off the stack even though the look-up fails.
    EXPECT_EQ(depth(), 0);
}

TEST_F(ContextOps, ClassMethodComesFromTheMethodList) {
    UserClassValue* cls = point();
    auto* method = new Method([] { return nullptr; });
    cls->addMethod(method, "create", 0, false, false);
    // Unlike `OcMethod`, which starts from an instance or a plain value, `OcClassMethod` expects
    // the class itself below the name.
    pushOperand(cls);
    pushOperand(new StringValue("create"));
    op(OcClassMethod);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), method);
    emptyStacks();

    shell->code->truncate(0);
    pushOperand(cls);
    pushOperand(new StringValue("none"));
    op(OcClassMethod);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, " Error> 'Point' has no method 'none' \n");
    EXPECT_EQ(depth(), 0);
}

TEST_F(ContextOps, ClassMethodOfAnythingButAScriptClassIsAFailedCheck) {
    ClassValue* builtin = probeClass();
    // The first is a class, but a built-in one; the second is no class at all. Both must be turned
    // down before a method list is read from them, and both operands still leave the stack.
    for (Value* v : {static_cast<Value*>(builtin), static_cast<Value*>(new Probe)}) {
        SCOPED_TRACE(v->type());
        out.clear();
        shell->code->truncate(0);
        pushOperand(v);
        pushOperand(new StringValue("m"));
        op(OcClassMethod);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(out, " Error> assertion failed: opCode=66 \n");
        EXPECT_EQ(depth(), 0);
    }
}

// ---- elements of objects ----

TEST_F(ContextOps, ObjectItemReadsTheElementWithTheObjectAsThis) {
    UserClassValue* cls = point();
    // The getter given as an integer is the position of the field to read: 2 means "y", so reading
    // this property at position 3 yields 6. The getter of the next field, at position 4, is a
    // callable that is run for each read.
    cls->addField(new PropertyValue(new IntValue(2), nullptr, false), "py", 0, false);
    cls->addField(new PropertyValue(new Method([] {
                                        Value* v = new Probe;
                                        // This is the reference handed over with the answer. If it
                                        // were left out, the value would have one holder too few
                                        // on its way to the value stack; a second one would keep
                                        // the probe alive past the check at the end of the loop.
                                        v->addRef();
                                        return v;
                                    }),
                                    nullptr, false),
                  "pm", 0, false);
    struct Row {
        int position;
        VType type;
        int number;
    } rows[] = {
        {1, VTInteger, 5},  // a plain field
        {3, VTInteger, 6},  // a property reading field 2
        {4, VTMatrix, 0},   // a property reading through a method
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        shell->code->truncate(0);
        instanceOnStack(cls);
        pushOperand(new IntValue(row.position));
        op(OcObjectItem);
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top()->type(), row.type);
        // The row for the method's answer gives a probe, which has no number to compare; its type
        // alone shows that the getter ran.
        if (row.type == VTInteger) {
            EXPECT_EQ(integerOperand(top()), row.number);
        }
        // The object is `this` only while the element is read. With a plain field or a property
        // already resolved to its value, nothing afterwards needs it, so the entry must be gone
        // again.
        EXPECT_EQ(I->thisStack->count, 0);
        emptyStacks();
        EXPECT_EQ(Probe::live, 0) << "the method's answer is released with its last holder";
    }
}

TEST_F(ContextOps, ObjectItemKeepsTheObjectForIndexPropertiesAndItsSecondForm) {
    UserClassValue* cls = point();
    // The last argument makes this an index property. It cannot be read before its index is known,
    // so `OcObjectItem` pushes the property itself and keeps the object as `this` for the later
    // access.
    cls->addField(new PropertyValue(new IntValue(1), nullptr, true), "ix", 0, false);
    struct Row {
        const char* name;
        OpCode code;
        int position;
        VType pushed;
    } rows[] = {
        {"index property", OcObjectItem, 3, VTProperty},
        {"second form, field", OcObjectItemThis, 1, VTInteger},
        {"second form, property", OcObjectItemThis, 3, VTProperty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        Value* instance = instanceOnStack(cls);
        pushOperand(new IntValue(row.position));
        op(row.code);
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top()->type(), row.pushed);
        // In all three rows the object outlasts the run on the `this` stack. `OcObjectItemThis`
        // keeps it even for the plain field at position 1, whose value is pushed as usual.
        // `emptyStacks` then drops the entry.
        ASSERT_EQ(I->thisStack->count, 1);
        EXPECT_EQ(I->thisStack->top(), instance);
        emptyStacks();
    }
}

TEST_F(ContextOps, ObjectItemWithoutAnElementFails) {
    UserClassValue* cls = point();
    instanceOnStack(cls);
    // The class has two fields, so position 9 names none. Besides the error, the test requires
    // that the object does not stay behind as `this`.
    pushOperand(new IntValue(9));
    op(OcObjectItem);
    EXPECT_EQ(run(), 0);
    EXPECT_NE(out.find("bad index expression: "), std::string::npos) << out;
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(I->thisStack->count, 0);
}

// ---- pointers ----

// A value that counts a pointer's registration as a holder needs nothing
// more; one that does not (an instance keeps a list of its pointers) gets a
// reference owned by the pointer.
TEST_F(ContextOps, APointerKeepsAValueNothingElseHoldsAlive) {
    UserClassValue* cls = point();
    // Read before any instance exists. An instance that outlived its pointer would still hold the
    // class and show up as a higher count at the end of its row.
    const int classRefs = cls->refCount();
    struct Row {
        const char* name;
        std::function<Value*()> make;
        bool owns;
    } rows[] = {
        {"plain value", [] { return new Probe; }, false},
        {"instance", [&] { return new ClassInstanceValue(cls, kOrdinaryFlags); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        Value* v = onStack(row.make());  // the value stack's entry is its only holder
        op(OcPointer);
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(depth(), 1);
        ASSERT_EQ(top()->type(), VTPointer);
        auto* pointer = static_cast<PointerValue*>(top());
        // The flag tells whether the pointer has to give back a reference of its own when it dies.
        // It is set for the instance, whose list of pointers does not count as holding it, and not
        // for the probe, where the registration already counts.
        EXPECT_EQ(pointer->hasFlag(kFlagOwnsTarget), row.owns);
        EXPECT_EQ(pointer->target(), v);
        // `OcPointer` takes the value off the stack, which was its only holder. The count of 1
        // shows that the pointer took hold before that entry let go; in the other order the value
        // would already be destroyed.
        EXPECT_EQ(v->refCount(), 1) << "held through the pointer alone";
        emptyStacks();
        EXPECT_EQ(Probe::live, 0) << "the value goes with the pointer";
        EXPECT_EQ(cls->refCount(), classRefs) << "the instance goes with the pointer";
    }
}

TEST_F(ContextOps, APointerToAHeldValueTakesNoReferenceOfItsOwn) {
    auto* variable = new GlobalVariableValue("g", makeIntValue(3));
    // The test's own reference. With the stack entry the count is 2, and it stays 2 after
    // `OcPointer`, because the pointer's registration takes the place of the stack entry. Emptying
    // the stacks leaves 1, which is released at the end.
    variable->addRef();
    onStack(variable);
    op(OcPointer);
    EXPECT_EQ(run(), 1);
    auto* pointer = static_cast<PointerValue*>(top());
    EXPECT_FALSE(pointer->hasFlag(kFlagOwnsTarget));
    EXPECT_EQ(pointer->frameCell(), nullptr) << "only a pointer to a local acts on a cell";
    EXPECT_EQ(variable->refCount(), 2) << "the test's and the pointer's registration";
    emptyStacks();
    EXPECT_EQ(variable->refCount(), 1);
    variable->release();
}

TEST_F(ContextOps, APointerToALocalActsOnTheCellOfItsFrame) {
    Value* cellValue = makeIntValue(1);
    cellValue->addRef();
    // The local stack takes over the reference added just above. Slot 0 of this stack is what the
    // local variable made next refers to.
    I->localStack->push(cellValue);
    auto* local = new LocalVariableValue("a", 0, -1);
    local->addRef();
    onStack(local);
    op(OcPointer);
    EXPECT_EQ(run(), 1);
    // The pointer works on a cell that names the place on the local stack, not on the value found
    // there. Reading through the cell therefore leads to slot 0 and gives `cellValue`.
    LocalVariableValue* cell = static_cast<PointerValue*>(top())->frameCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->slot, 0);
    EXPECT_EQ(cell->frameLevel, LocalVariableValue::kStackCell);
    EXPECT_EQ(cell->getValue(I), cellValue);
    emptyStacks();
    local->release();
    // `emptyStacks` does not cover the local stack, so the entry pushed by this test is released
    // here.
    releaseAll(*I->localStack);
}

TEST_F(ContextOps, DereferencingAsValueOrVariable) {
    Value* held = new Probe;
    auto* variable = new GlobalVariableValue("g", held);
    variable->addRef();
    Value* plain = new Probe;
    plain->addRef();
    struct Row {
        const char* name;
        Value* target;
        OpCode code;
        Value* expected;  // null: the pointer itself
    } rows[] = {
        {"value of a variable", variable, OcDerefValue, held},
        {"variable itself", variable, OcDerefVariable, variable},
        {"plain value", plain, OcDerefValue, plain},
        {"plain value as variable", plain, OcDerefVariable, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        // The pointer is built directly, without `OcPointer`. The targets outlive each row because
        // the test holds a reference to the variable and to the plain probe; the variable in turn
        // holds `held`.
        Value* pointer = onStack(new PointerValue(row.target));
        op(row.code);
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(depth(), 1);
        // Asked for a variable, a pointer to a plain value has none to give, so `OcDerefVariable`
        // leaves the pointer in place and the run still succeeds.
        EXPECT_EQ(top(), row.expected != nullptr ? row.expected : pointer);
        emptyStacks();
    }
    variable->release();
    plain->release();
}

TEST_F(ContextOps, DereferencingNothingEndsTheRunWithoutAnErrorAction) {
    for (OpCode code : {OcDerefValue, OcDerefVariable}) {
        SCOPED_TRACE(static_cast<int>(code));
        shell->code->truncate(0);
        // This probe lies below the null pointer as a marker. The failing instruction takes the
        // pointer, and the remaining depth of 1 shows that the rest of the stack was not cut away.
        pushOperand(new Probe);
        pushOperand(new PointerValue(nullptr));
        const int failing = op(code);
        // A "break" action would continue here and cut the stack back.
        shell->code->at(failing)->contAddr = op(OcNop);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(out, " Error> type mismatch in: * \n");
        out.clear();
        EXPECT_EQ(depth(), 1) << "no cut-back";
        // The two pushes come first in the list, at 0 and 1, and the dereference is at 2. The
        // program counter stays there and does not move on to the `OcNop`.
        EXPECT_EQ(I->pc, failing);
        emptyStacks();
    }
}

// ---- temporaries and the value stack ----

TEST_F(ContextOps, TemporariesMoveCopyAndPushBack) {
    // Values and temporaries step by step: [a, b] and []; after the move [a] and [b]; after the
    // copy [a] and [b, a]; after the push [a, a] and [b, a]; after the drop [a, a] and [b]; after
    // the last push [a, a, b] and [b]. `OcTempPush` leaves the temporary where it is, so a is held
    // twice by the values and b once by each stack.
    Value* a = onStack(new Probe);
    Value* b = onStack(new Probe);
    op(OcTempMove);  // b to the temporaries
    op(OcTempCopy);  // a copied to them
    op(OcTempPush);  // a again
    op(OcTempDrop);
    op(OcTempPush);  // b
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 3);
    EXPECT_EQ(I->valueStack->items[0], a);
    EXPECT_EQ(I->valueStack->items[1], a);
    EXPECT_EQ(I->valueStack->items[2], b);
    ASSERT_EQ(I->tempStack->count, 1);
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_EQ(b->refCount(), 2);
    emptyStacks();
}

TEST_F(ContextOps, PrivateTemporaryCopiesValuesAndReadsVariables) {
    Value* held = new Probe;
    auto* variable = new GlobalVariableValue("g", held);
    variable->addRef();
    Value* plain = onStack(new Probe);
    op(OcTempPrivate);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(I->tempStack->count, 1);
    EXPECT_NE(I->tempStack->top(), plain) << "a copy";
    EXPECT_EQ(I->tempStack->top()->refCount(), 1);
    EXPECT_EQ(depth(), 0);
    // The two are the value of the variable, created at the start, and the private copy. The
    // original had only its stack entry and went with it.
    EXPECT_EQ(Probe::live, 2) << "the popped original is released";

    onStack(variable);
    // The same one-instruction list runs again, now with a variable on top. The first temporary is
    // still there, hence the count of 2. What is stored this time is the variable's own value, not
    // a copy.
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(I->tempStack->count, 2);
    EXPECT_EQ(I->tempStack->top(), held) << "the variable's value itself";
    emptyStacks();
    variable->release();
}

TEST_F(ContextOps, TempPushWithoutATemporaryIsAFailedCheck) {
    op(OcTempPush);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, " Error> assertion failed: opCode=83 \n");
}

TEST_F(ContextOps, SwapAndDrop) {
    Value* a = onStack(new Probe);
    Value* b = onStack(new Probe);
    op(OcSwap);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->valueStack->items[0], b);
    EXPECT_EQ(I->valueStack->items[1], a);
    shell->code->truncate(0);
    // Two values are on the stack, so the third instruction meets an empty one. It is accepted
    // silently and the run still gives 1, unlike `OcTempDrop`, which fails without an entry.
    op(OcDrop);
    op(OcDrop);
    op(OcDrop);  // on an empty stack: nothing
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(Probe::live, 0);
}

TEST_F(ContextOps, LinksOfLocalsShadowAndRestore) {
    auto* global = new GlobalVariableValue("v", makeIntValue(1));
    shell->objects->Insert(global);
    // The slot in the link table through which code reaches the variable named "v". Shadowing
    // replaces the entry in this slot and leaves the global itself untouched.
    const int slot = shell->objects->storeLink(global);
    auto* local = new LocalVariableValue("v", 0, -1);
    local->addRef();
    // The local carries what both instructions need: the slot to change and the variable to put
    // back. `OcRestoreLink` finds the global again through `linkTarget`, so both must be set
    // before the first run.
    local->linkTarget = global;
    local->linkSlot = slot;
    pushOperand(local);
    op(OcSetLink);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(shell->objects->links->items[slot], local);
    EXPECT_EQ(depth(), 0);

    shell->code->truncate(0);
    pushOperand(local);
    op(OcRestoreLink);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(shell->objects->links->items[slot], global);
    EXPECT_EQ(depth(), 0);
    local->release();
}

// ---- the pipe ----

TEST_F(ContextOps, PipeInOnAnEmptyStackSendsAPlainValue) {
    // With nothing to send, the pipe still gets an entry: a value of type `VTUnknown`. The reader
    // then finds something to take and does not report an empty pipe.
    op(OcPipeIn);
    op(OcPipeOut);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top()->type(), VTUnknown);
    EXPECT_EQ(top()->refCount(), 1);
    EXPECT_EQ(I->pipeStack->count, 0);
    emptyStacks();
}

TEST_F(ContextOps, PipeCarriesTheValueAndItsReference) {
    Value* v = onStack(new Probe);
    op(OcPipeIn);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(depth(), 0);
    ASSERT_EQ(I->pipeStack->count, 1);
    // The count stays 1 on the way in and on the way out: the reference moves with the value
    // between the two stacks.
    EXPECT_EQ(v->refCount(), 1);
    shell->code->truncate(0);
    op(OcPipeOut);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(top(), v);
    EXPECT_EQ(v->refCount(), 1);
    emptyStacks();
}

TEST_F(ContextOps, PipeOutOfAnEmptyPipeFails) {
    op(OcPipeOut);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, " Error> pipe is empty \n");
}

// ---- "$" substitution records ----

TEST_F(ContextOps, SubstitutionRecordsHoldTheirValues) {
    Value* first = new Probe;
    Value* second = new Probe;
    pushOperand(first);
    int at = op(OcSubstFirst);
    // The span gives the length first and then the start, so {4, 7} becomes a record with start 7
    // and length 4. `substFlag` becomes `inQuotes`; the second instruction leaves it alone and its
    // record says false.
    shell->code->at(at)->subst = VunInstr::SubstSpan{4, 7};
    shell->code->at(at)->substFlag = 1;
    pushOperand(second);
    at = op(OcSubst);
    shell->code->at(at)->subst = VunInstr::SubstSpan{2, 12};
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(I->nSubsts, 2);
    EXPECT_EQ(I->substs[0].start, 7);
    EXPECT_EQ(I->substs[0].length, 4);
    EXPECT_TRUE(I->substs[0].inQuotes);
    EXPECT_EQ(I->substs[0].value, first);
    EXPECT_EQ(I->substs[1].start, 12);
    EXPECT_EQ(I->substs[1].length, 2);
    EXPECT_FALSE(I->substs[1].inQuotes);
    EXPECT_EQ(first->refCount(), 2) << "the instruction's and the record's";

    // The same list runs a second time. `OcSubstFirst` lets both old records go before it adds its
    // own, so there are 2 records again and not 4, and the reference counts do not grow.
    EXPECT_EQ(run(), 1) << "the first record of a string empties the old ones";
    EXPECT_EQ(I->nSubsts, 2);
    EXPECT_EQ(first->refCount(), 2);
    EXPECT_EQ(second->refCount(), 2);
    EXPECT_EQ(depth(), 0);
}

// A reference past the room of the records is not recorded: its value is
// released and the overflow is marked, so that the statement reading the
// records can refuse its text; the next first record clears the mark.
TEST_F(ContextOps, SubstitutionPastTheRoomIsMarkedAndReleased) {
    Value* filler = I->noValue;
    while (I->nSubsts < Interpreter::kSubstRoom) {
        // The records are written past the instructions, so the reference each one owns is added
        // by hand. `releaseSubsts` gives back one for each record.
        filler->addRef();
        I->substs[I->nSubsts++] = SubstInfo{0, 0, false, filler};
    }
    onStack(new Probe);
    const int valueDepth = depth();
    // It has to be `OcSubst`: `OcSubstFirst` would empty the full table first and find room. The
    // run still gives 1, so the mark is the only sign that a reference was dropped.
    op(OcSubst);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->nSubsts, Interpreter::kSubstRoom);
    EXPECT_TRUE(I->substOverflow);
    EXPECT_EQ(depth(), valueDepth - 1) << "the operand was taken";
    EXPECT_EQ(Probe::live, 0) << "and released";

    shell->code->truncate(0);
    pushOperand(new Probe);
    op(OcSubstFirst);
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(I->substOverflow);
    EXPECT_EQ(I->nSubsts, 1);
    emptyStacks();
    I->releaseSubsts();
}

TEST_F(ContextOps, ApplyingSubstitutionsReplacesTheRecordsAndKeepsTheString) {
    // The name after each "$" is looked up among the shell's objects, so the variable must be
    // there before the string is scanned.
    shell->objects->Insert(new GlobalVariableValue("who", makeIntValue(42)));
    Value* old = new Probe;
    pushOperand(old);
    op(OcSubstFirst);
    Value* text = new StringValue("hello $who and $who");
    pushOperand(text);
    op(OcSubstApply);
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), text);
    ASSERT_EQ(I->nSubsts, 2);
    // Counted from 0, "hello " fills the places 0 to 5, which puts the first "$" at 6; " and "
    // fills 10 to 14 and puts the second at 15.
    EXPECT_EQ(I->substs[0].start, 6);
    EXPECT_EQ(I->substs[1].start, 15);
    // The one reference left belongs to the instruction that pushed the probe.
    EXPECT_EQ(old->refCount(), 1) << "the replaced record let its value go";

    shell->code->truncate(0);
    pushOperand(makeIntValue(5));
    op(OcSubstApply);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(I->nSubsts, 2) << "a value that is no string leaves the records";
    emptyStacks();
}

// ---- the room of the fixed tables ----

// Each row fills one table to its room, puts the operands of one operation
// on the value stack and runs it: the overflow is raised before anything
// moved, so every stack keeps its count and no value is lost.
TEST_F(ContextOps, EveryFixedTableRefusesAnEntryBeyondItsRoom) {
    UserClassValue* cls = point();
    Value* filler = I->noValue;
    // One shared filler value stands in every entry, with a reference added for each, because
    // `emptyStacks` releases it once for each entry.
    auto fill = [&](VunStack<Value*>* stack) {
        while (stack->count < stack->capacity) {
            filler->addRef();
            stack->push(filler);
        }
    };
    auto fillKinds = [&] {
        while (I->contextKinds->count < I->contextKinds->capacity) I->contextKinds->push(0);
    };
    auto object = [&] { onStack(new Probe); };
    auto instance = [&] { instanceOnStack(cls); };
    // The operands of the element instructions: an instance and position 1, the field "x". The
    // element exists, so the full table is the only reason left to refuse.
    auto instanceAndPosition = [&] {
        instanceOnStack(cls);
        onStack(makeIntValue(1));
    };
    struct Row {
        const char* name;
        std::function<void()> fillTable;
        std::function<void()> operands;
        OpCode code;
        // Written as a number and not read from `capacity`, so that a table whose size changes
        // fails this test.
        int room;
        // Where one operation writes two tables, both counts are added. With the class stack full
        // and the object stack empty the sum is 100; an object pushed before the overflow was
        // noticed would make it 101.
        std::function<int()> count;
    } rows[] = {
        {"this via 130", [&] { fill(I->thisStack); }, object, OcEnterContext, 100,
         [&] { return I->thisStack->count; }},
        {"this via 133", [&] { fill(I->thisStack); }, instanceAndPosition, OcObjectItem, 100,
         [&] { return I->thisStack->count; }},
        {"this via 134", [&] { fill(I->thisStack); }, instanceAndPosition, OcObjectItemThis, 100,
         [&] { return I->thisStack->count; }},
        {"class via 130 (class)", [&] { fill(I->thisClassStack); }, [&] { onStack(cls); },
         OcEnterContext, 100, [&] { return I->thisClassStack->count; }},
        {"class via 130 (instance)", [&] { fill(I->thisClassStack); }, instance, OcEnterContext,
         100, [&] { return I->thisClassStack->count + I->thisStack->count; }},
        {"class via 135", [&] { fill(I->thisClassStack); }, object, OcEnterPlain, 100,
         [&] { return I->thisClassStack->count; }},
        {"context kinds via 130", fillKinds, object, OcEnterContext, 100,
         [&] { return I->contextKinds->count + I->thisStack->count; }},
        {"context kinds via 135", fillKinds, object, OcEnterPlain, 100,
         [&] { return I->contextKinds->count + I->thisClassStack->count; }},
        {"temps via 84", [&] { fill(I->tempStack); }, object, OcTempMove, 50,
         [&] { return I->tempStack->count; }},
        {"temps via 85", [&] { fill(I->tempStack); }, object, OcTempCopy, 50,
         [&] { return I->tempStack->count; }},
        {"temps via 86", [&] { fill(I->tempStack); }, object, OcTempPrivate, 50,
         [&] { return I->tempStack->count; }},
        {"pipe via 101", [&] { fill(I->pipeStack); }, object, OcPipeIn, 100,
         [&] { return I->pipeStack->count; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        row.fillTable();
        row.operands();
        // Read after the operands are placed and before the operation runs, so it covers one
        // operand or two alike.
        const int valueDepth = depth();
        op(row.code);
        // A full table leaves the run as an exception, unlike the errors above, which print a
        // message and give 0.
        EXPECT_THROW(run(), EStackOverflow);
        EXPECT_EQ(row.count(), row.room);
        EXPECT_EQ(depth(), valueDepth) << "the operands stay where they were";
        emptyStacks();
        EXPECT_EQ(Probe::live, 0);
    }
}

// The run-buffer routine's reset after an overflow empties the context
// stacks by releasing every entry: each entry, the class of an entered
// instance included, holds a reference of its own.
TEST_F(ContextOps, AResetAfterAContextOverflowReleasesEveryEntry) {
    UserClassValue* cls = point();
    const int classRefs = cls->refCount();
    instanceOnStack(cls);
    // The bound is included, so there is one entering more than the room allows, and the last one
    // overflows. One instance on the value stack serves them all, because entering does not take
    // it off. Each success adds an entry for the instance and another for its class.
    for (int k = 0; k <= Interpreter::kThisStackRoom; ++k) op(OcEnterContext);
    EXPECT_THROW(run(), EStackOverflow);
    EXPECT_EQ(I->thisStack->count, Interpreter::kThisStackRoom);
    EXPECT_EQ(I->thisClassStack->count, Interpreter::kThisStackRoom);
    // The value stack is emptied as well, which drops the last reference to the instance. Its hold
    // on the class goes with it, and the class is back at the count read before the instance was
    // made.
    I->resetAfterOverflow();
    EXPECT_EQ(I->thisStack->count, 0);
    EXPECT_EQ(I->thisClassStack->count, 0);
    EXPECT_EQ(I->contextKinds->count, 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(cls->refCount(), classRefs)
        << "instance gone, class neither leaked nor over-released";
}

TEST_F(ContextOps, TablesTakeEntriesUpToTheirRoom) {
    struct Row {
        const char* name;
        OpCode code;
        VunStack<Value*>* stack;
    } rows[] = {
        {"this", OcEnterContext, I->thisStack},
        {"temps", OcTempCopy, I->tempStack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shell->code->truncate(0);
        onStack(new Probe);
        // The counterpart to the overflow tests: exactly `capacity` entries must fit, so a limit
        // drawn one too early shows here. Both instructions leave their operand on the value
        // stack, so a single probe is enough for the whole list.
        for (int k = 0; k < row.stack->capacity; ++k) op(row.code);
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(row.stack->count, row.stack->capacity);
        emptyStacks();
    }
}

}  // namespace
