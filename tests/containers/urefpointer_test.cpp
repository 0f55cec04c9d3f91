/*
 * Checks a reference-counting pointer whose count is kept in the target itself, and a second
 * pointer type that takes part in the count without deleting. The tests read the target's count
 * and a static deletion counter after each step of copying, assigning, killing or leaving a scope.
 * The death tests force a wrong count by hand and expect the check in the named method to stop the
 * program.
 */
#include "containers/urefpointer.h"

#include <gtest/gtest.h>

#include "failed_check_pattern.h"

namespace urefpointer_test {

namespace {

// A counted target that records how often it was deleted and copied.
struct Target {
    static int deleted;
    // The pointers raise and lower this count directly. It starts at 0, so the first holder brings
    // it to 1.
    int nofRef_ = 0;
    int value = 0;
    explicit Target(int v = 0) : value(v) {}
    virtual ~Target() { ++deleted; }
    // The copy takes over the value but not the count: it starts at 0 again, whatever the count of
    // the source.
    Target* makeCopy() const { return new Target(value); }
};
int Target::deleted = 0;

// An evaluator-like node: deleting it releases its children.
struct Node {
    int nofRef_ = 0;
    int id;
    URefPointer<Node> left;
    URefPointer<Node> right;
    explicit Node(int i) : id(i) {}
};

class URefPointerTest : public testing::Test {
protected:
    void SetUp() override { Target::deleted = 0; }
};

TEST_F(URefPointerTest, CountsReferencesAndDeletesOnce) {
    Target* t = new Target(5);
    {
        URefPointer<Target> a(t);
        EXPECT_EQ(t->nofRef_, 1);
        {
            URefPointer<Target> b(a);
            EXPECT_EQ(t->nofRef_, 2);
            URefPointer<Target> c(t);  // a raw pointer may become a further reference
            EXPECT_EQ(t->nofRef_, 3);
        }
        EXPECT_EQ(t->nofRef_, 1);
        EXPECT_EQ(Target::deleted, 0);
    }
    EXPECT_EQ(Target::deleted, 1);
}

TEST_F(URefPointerTest, CountersFollowReferences) {
    // The counter is global and may already be above 0, so the test compares with its starting
    // value. Two references to one target add 2: it counts references, not targets.
    const int before = nofDynamicObjects;
    URefPointer<Target> a(new Target);
    URefPointer<Target> b(a);
    EXPECT_EQ(nofDynamicObjects, before + 2);
    b.kill();
    a.kill();
    EXPECT_EQ(nofDynamicObjects, before);
}

TEST_F(URefPointerTest, SelfAssignmentAtCountOneKeepsTheTarget) {
    URefPointer<Target> a(new Target(3));
    URefPointer<Target>& same = a;
    // With a count of 1, an assignment that released the old target before counting the new one
    // would delete the very object it is about to keep. The raw pointer assignment below runs the
    // same risk.
    a = same;
    EXPECT_EQ(Target::deleted, 0);
    EXPECT_EQ(a->nofRef_, 1);
    a = a.ptr();
    EXPECT_EQ(Target::deleted, 0);
    EXPECT_EQ(a->nofRef_, 1);
    EXPECT_EQ(a->value, 3);
}

TEST_F(URefPointerTest, AssignmentMovesTheReference) {
    Target* t1 = new Target(1);
    Target* t2 = new Target(2);
    URefPointer<Target> a(t1);
    URefPointer<Target> b(t2);
    a = b;
    EXPECT_EQ(Target::deleted, 1);  // t1 had no other holder
    EXPECT_EQ(t2->nofRef_, 2);
    a = static_cast<Target*>(nullptr);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(t2->nofRef_, 1);
    URefPointer<Target> empty;
    empty = static_cast<Target*>(nullptr);  // nothing to count
    EXPECT_TRUE(empty.isNull());
}

TEST_F(URefPointerTest, AssigningNullToOnlyPointerDeletes) {
    URefPointer<Target> a(new Target);
    // The right side is a null temporary, so the assignment only gives up the old reference; the
    // count falls from 1 to 0 and the target is deleted.
    a = URefPointer<Target>();
    EXPECT_TRUE(a.isNull());
    EXPECT_FALSE(a);
    EXPECT_TRUE(!a);
    EXPECT_EQ(Target::deleted, 1);
}

TEST_F(URefPointerTest, Kill) {
    URefPointer<Target> none;
    none.kill();
    EXPECT_TRUE(none.isNull());
    Target* t = new Target;
    URefPointer<Target> a(t);
    URefPointer<Target> b(a);
    a.kill();
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(t->nofRef_, 1);
    EXPECT_EQ(Target::deleted, 0);
    b.kill();
    EXPECT_EQ(Target::deleted, 1);
}

TEST_F(URefPointerTest, UnlinkCopiesOnlyASharedTarget) {
    Target* t = new Target(8);
    URefPointer<Target> a(t);
    EXPECT_EQ(a.unlink(), t);  // sole holder: no copy
    // Now a and b share t with a count of 2, so unlink() has to give b its own copy. Both objects
    // end with a count of 1.
    URefPointer<Target> b(a);
    Target* own = b.unlink();
    EXPECT_NE(own, t);
    EXPECT_EQ(own->value, 8);
    EXPECT_EQ(own->nofRef_, 1);
    EXPECT_EQ(t->nofRef_, 1);
    EXPECT_EQ(a.ptr(), t);
    // The new reference makes t shared once more; without it unlinked() would have no reason to
    // copy.
    URefPointer<Target> c(a);
    EXPECT_NE(c.unlinked().ptr(), t);
    URefPointer<Target> none;
    EXPECT_EQ(none.unlink(), nullptr);
}

TEST_F(URefPointerTest, IdentityComparison) {
    URefPointer<Target> a(new Target(1));
    URefPointer<Target> b(new Target(1));
    URefPointer<Target> c(a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == c);
    EXPECT_EQ(a.ptr(), a.cptr());
    EXPECT_EQ(static_cast<Target*>(a), a.ptr());
    EXPECT_TRUE(a.notNull());
    EXPECT_EQ((*a).value, 1);
}

TEST_F(URefPointerTest, NullPointerReadsWithoutCheck) {
    URefPointer<Target> none;
    EXPECT_EQ(none.ptr(), nullptr);
    EXPECT_EQ(none.cptr(), nullptr);
}

TEST(URefPointer, AssigningOwnChildToOnlyPointerKeepsTheChild) {
    URefPointer<Node> root(new Node(1));
    root->left = new Node(2);
    root->right = new Node(3);
    Node* child = root->left.ptr();
    // The right side lives inside the node that the assignment deletes. The child must be counted
    // for root before node 1 goes, since node 1 held its only reference. The count runs from 1 to
    // 2 and back to 1 when left is destroyed.
    root = root->left;
    EXPECT_EQ(root.ptr(), child);
    EXPECT_EQ(child->nofRef_, 1);
    EXPECT_EQ(root->id, 2);
}

TEST(URefPointer, DroppingTheRootFreesTheSubtree) {
    // LeakSanitizer reports any node left behind.
    URefPointer<Node> root(new Node(1));
    root->left = new Node(2);
    root->left->right = new Node(4);
    root.kill();
}

TEST(URefPointerDeathTest, FailedChecks) {
    URefPointer<Target> none;
    EXPECT_DEATH(none->value = 1, failedCheck("p", "operator->"));
    // A const pointer goes through the const operator->, which must make the same check.
    const URefPointer<Target> constNone;
    EXPECT_DEATH((void)constNone->value, failedCheck("p", "operator->"));
    // A target whose count was already given up elsewhere.
    EXPECT_DEATH(
        {
            Target t;
            URefPointer<Target> a(&t);
            t.nofRef_ = 0;
            a.kill();
        },
        failedCheck("(p)->nofRef_ >0", "kill"));
    // The pointer is created on the heap so that delete runs its destructor inside the death test
    // statement, after the count was set to 0.
    EXPECT_DEATH(
        {
            Target t;
            URefPointer<Target>* a = new URefPointer<Target>(&t);
            t.nofRef_ = 0;
            delete a;
        },
        failedCheck("(p)->nofRef_ >0", "~URefPointer"));
    EXPECT_DEATH(
        {
            Target t;
            URefPointer<Target> a(&t);
            t.nofRef_ = 0;
            a = static_cast<Target*>(nullptr);
        },
        failedCheck("(p)->nofRef_ >0", "operator="));
}

TEST(UConstRefPointer, KeepsTheTargetAliveAndNeverDeletes) {
    // This test does not use the fixture, so it has to reset the counter itself.
    Target::deleted = 0;
    URefPointer<Target> owner(new Target(6));
    {
        UConstRefPointer<const Target> view(owner.ptr());
        EXPECT_EQ(owner->nofRef_, 2);
        EXPECT_EQ(view.ptr()->value, 6);
    }
    EXPECT_EQ(owner->nofRef_, 1);
    EXPECT_EQ(Target::deleted, 0);
    UConstRefPointer<const Target> none(nullptr);
    EXPECT_EQ(none.ptr(), nullptr);
}

TEST(UConstRefPointerDeathTest, LastHolderFails) {
    // The view is the sole holder, so the count is 1 when its destructor runs. As it does not
    // delete, it demands that another holder remains, that is a count above 1.
    EXPECT_DEATH(
        {
            Target t;
            UConstRefPointer<const Target> view(&t);
        },
        failedCheck("(p)->nofRef_ >1", "~UConstRefPointer"));
}

}  // namespace

}  // namespace urefpointer_test
