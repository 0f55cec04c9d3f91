// The pointer value: equality, forwarding of compound assignments, text,
// resolving, and reference counts across retargeting.
#include "values/pointervalue.h"

#include <gtest/gtest.h>

#include "shell/interpreter.h"
#include "tests/values/scalar_fixture.h"
#include "values/intvalues.h"
#include "values/variablevalues.h"
#include "values/vunstack.h"

using namespace scalartest;

namespace {

// Makes pointers to plain values, to global variables and to a local variable's cell, then acts
// through the pointer and looks at the target. Two things are followed throughout: which object an
// operation reaches, and how many references the pointer holds on its target.
class Pointers : public ScalarTest {};

// Pointers are equal when they share one target object; two separate integers 1 are not enough. A
// null on the right is the special case, which asks whether the target itself is null. The results
// are shared logicals, so they are compared by address.
TEST_F(Pointers, EqualityFollowsTheTarget) {
    ValueRef a = I(1), b = I(1), nul = N(VTInteger);
    ValueRef p1(new PointerValue(a.get())), p2(new PointerValue(a.get()));
    ValueRef q(new PointerValue(b.get())), pn(new PointerValue(nul.get()));
    const struct {
        const char* what;
        Value *left, *right;
        bool equal;
    } rows[] = {
        {"same target", p1.get(), p2.get(), true},
        {"equal but distinct targets", p1.get(), q.get(), false},
        {"to a null compared with null", pn.get(), nul.get(), true},
        {"to an integer compared with null", p1.get(), nul.get(), false},
        {"with a plain integer", p1.get(), a.get(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.left->eq(row.right), sharedLogical(row.equal));
    }
    EXPECT_EQ(p1->ls(p2.get()), sharedLogical(false));
    EXPECT_EQ(p1->gt(p2.get()), sharedLogical(false));
    // Which of two separate targets counts as lower is not fixed, so the test only asks that
    // "less" and "greater" give different answers.
    EXPECT_NE(p1->ls(q.get()), p1->gt(q.get()));
}

// One reference is the test's own and each pointer adds one: 2 with p, 3 with its copy. Leaving
// the block drops both. The copy of a pointer without a frame cell has none either.
TEST_F(Pointers, RegistrationIsACountedReference) {
    ValueRef a = I(7);
    {
        ValueRef p(new PointerValue(a.get()));
        EXPECT_EQ(a->refCount(), 2);
        ValueRef copy(p->makeCopy());
        EXPECT_EQ(a->refCount(), 3);
        EXPECT_EQ(static_cast<PointerValue*>(copy.get())->frameCell(), nullptr);
    }
    EXPECT_EQ(a->refCount(), 1);
}

TEST_F(Pointers, AddAssignChangesTheVariable) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(1)));
    ValueRef p(new PointerValue(x.get()));
    ValueRef one = I(1);
    // The sum goes into the variable behind the pointer: x turns from 1 into 2, and the pointer
    // still leads to x.
    Value* answer = p->addAssign(one.get(), nullptr);
    ValueRef hold(answer);
    EXPECT_NE(answer, nullptr);
    EXPECT_EQ(describe(x->getValue(nullptr)), "i:2");
}

// A variable has a name to show; a bare integer has none, so the parentheses stay empty.
TEST_F(Pointers, TextNamesTheTarget) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(1)));
    ValueRef a = I(3);
    ValueRef px(new PointerValue(x.get())), pa(new PointerValue(a.get()));
    EXPECT_EQ(std::string(px->asString(nullptr, nullptr).cs()), "pointer(x)");
    EXPECT_EQ(std::string(pa->asString(nullptr, nullptr).cs()), "pointer()");
    EXPECT_EQ(take(px->asStringValue(nullptr)), "s:pointer(x)");
}

// A pointer to a local acts on the cell of the frame it was made in, also
// while another frame runs, and refuses once that frame has ended.
TEST_F(Pointers, LocalVariableActsOnItsFrameUntilTheFrameEnds) {
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    VunStack<Value*>* locals = interp.localStack;
    // Two cells on one stack stand for slot 0 of two frames: 5 at base 0 and 9 at base 1.
    for (int n : {5, 9}) {
        Value* v = new IntValue(n);
        v->addRef();
        locals->push(v);
    }
    ValueRef local(new LocalVariableValue("v", 0, -1));
    ValueRef p(new PointerValue(local.get()));
    auto* pointer = static_cast<PointerValue*>(p.get());
    // Must run while the frame base is still 0, because the cell is found through the current
    // base. Done after the change below, it would bind the pointer to the 9.
    pointer->actOnCell(static_cast<LocalVariableValue*>(local.get())->cellView(&interp));
    // A call's frame: the same slot is another cell.
    locals->frameBase = 1;
    ValueRef one = I(1);
    ValueRef hold(p->addAssign(one.get(), &interp));
    // The assignment reached the cell the pointer was bound to, 5 + 1 = 6, and left the running
    // frame's slot 0 alone.
    EXPECT_EQ(describe(locals->items[0]), "i:6");
    EXPECT_EQ(describe(locals->items[1]), "i:9");
    EXPECT_EQ(p->resolve_pointer(&interp), pointer->frameCell());
    EXPECT_EQ(errors(), "");
    locals->frameBase = 0;
    // Ends the cells from index 0 up. The values remain on the stack, but the pointer no longer
    // resolves to one: it reports the error and answers null.
    endFrameCells(&interp, 0);  // the frame of the first cell ends
    EXPECT_EQ(p->resolve_pointer(&interp), nullptr);
    EXPECT_EQ(errors(), "resolving pointer to the local variable 'v' outside function\n");
    EXPECT_EQ(p->addAssign(one.get(), &interp), nullptr);
    // Still 6: the refused assignment must not touch the old cell.
    EXPECT_EQ(describe(locals->items[0]), "i:6");
    releaseAll(*locals);
}

TEST_F(Pointers, RetargetedOwningPointerKeepsCountsBalanced) {
    ValueRef a = I(1), b = I(2);
    {
        ValueRef p(new PointerValue(a.get()));
        // As the pointer instruction does for a target held by nothing else.
        p->setFlags(p->flags() | kFlagOwnsTarget);
        // The ownership flag stands for a second reference that the pointer will give back, so it
        // has to be taken by hand here. The count of 3 is the test's own, the registration and the
        // ownership.
        a->addRef();
        EXPECT_EQ(a->refCount(), 3);
        // Retargeting moves both of the pointer's references: a falls from 3 to 1 and b rises from
        // 1 to 3.
        EXPECT_TRUE(p->setValue(b.get(), nullptr));
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(b->refCount(), 3);
        // Storing the same target again must neither add nor lose a reference.
        EXPECT_TRUE(p->setValue(b.get(), nullptr));
        EXPECT_EQ(b->refCount(), 3);
    }
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 1);
}

TEST_F(Pointers, OwnedTargetDiesWithThePointer) {
    // A target held by the pointer alone: LSan reports it if it leaks.
    Value* lone = new IntValue(5);
    // The value starts with count 0 and the test keeps no reference, so the 2 counted below both
    // belong to the pointer and must both go when it is destroyed.
    ValueRef p(new PointerValue(lone));
    p->setFlags(p->flags() | kFlagOwnsTarget);
    lone->addRef();
    EXPECT_EQ(lone->refCount(), 2);
}

}  // namespace
