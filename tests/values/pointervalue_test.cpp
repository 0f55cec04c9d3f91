// The pointer value: equality, forwarding of compound assignments, text,
// resolving, and reference counts across retargeting.
#include "values/pointervalue.h"

#include <gtest/gtest.h>

#include "shell/interpreter.h"
#include "tests/values/scalar_fixture.h"
#include "values/variablevalues.h"

using namespace scalartest;

namespace {

class Pointers : public ScalarTest {};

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
    EXPECT_NE(p1->ls(q.get()), p1->gt(q.get()));
}

TEST_F(Pointers, RegistrationIsACountedReference) {
    ValueRef a = I(7);
    {
        ValueRef p(new PointerValue(a.get()));
        EXPECT_EQ(a->refCount(), 2);
        ValueRef copy(p->makeCopy());
        EXPECT_EQ(a->refCount(), 3);
        EXPECT_EQ(static_cast<PointerValue*>(copy.get())->callLevel(), -1);
    }
    EXPECT_EQ(a->refCount(), 1);
}

TEST_F(Pointers, AddAssignChangesTheVariable) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(1)));
    ValueRef p(new PointerValue(x.get()));
    ValueRef one = I(1);
    Value* answer = p->addAssign(one.get(), nullptr);
    ValueRef hold(answer);
    EXPECT_NE(answer, nullptr);
    EXPECT_EQ(describe(x->getValue(nullptr)), "i:2");
}

TEST_F(Pointers, TextNamesTheTarget) {
    ValueRef x(new GlobalVariableValue("x", new IntValue(1)));
    ValueRef a = I(3);
    ValueRef px(new PointerValue(x.get())), pa(new PointerValue(a.get()));
    EXPECT_EQ(std::string(px->asString(nullptr, nullptr).cs()), "pointer(x)");
    EXPECT_EQ(std::string(pa->asString(nullptr, nullptr).cs()), "pointer()");
    EXPECT_EQ(take(px->asStringValue(nullptr)), "s:pointer(x)");
}

TEST_F(Pointers, LocalVariableOutsideItsFunctionIsRefused) {
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    ValueRef local(new LocalVariableValue("v", 0, -1));
    ValueRef p(new PointerValue(local.get()));
    static_cast<PointerValue*>(p.get())->setCallLevel(2);
    interp.callDepth = 2;
    EXPECT_EQ(p->resolve_pointer(&interp), local.get());
    EXPECT_EQ(errors(), "");
    interp.callDepth = 1;
    EXPECT_EQ(p->resolve_pointer(&interp), nullptr);
    EXPECT_EQ(errors(), "resolving pointer to the local variable 'v' outside function\n");
}

TEST_F(Pointers, RetargetedOwningPointerKeepsCountsBalanced) {
    ValueRef a = I(1), b = I(2);
    {
        ValueRef p(new PointerValue(a.get()));
        // As the pointer instruction does for a target held by nothing else.
        p->setFlags(p->flags() | kFlagOwnsTarget);
        a->addRef();
        EXPECT_EQ(a->refCount(), 3);
        EXPECT_TRUE(p->setValue(b.get(), nullptr));
        EXPECT_EQ(a->refCount(), 1);
        EXPECT_EQ(b->refCount(), 3);
        EXPECT_TRUE(p->setValue(b.get(), nullptr));
        EXPECT_EQ(b->refCount(), 3);
    }
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_EQ(b->refCount(), 1);
}

TEST_F(Pointers, OwnedTargetDiesWithThePointer) {
    // A target held by the pointer alone: LSan reports it if it leaks.
    Value* lone = new IntValue(5);
    ValueRef p(new PointerValue(lone));
    p->setFlags(p->flags() | kFlagOwnsTarget);
    lone->addRef();
    EXPECT_EQ(lone->refCount(), 2);
}

}  // namespace
