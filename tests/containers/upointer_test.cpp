/*
 * Checks a single-owner pointer by watching static counters that the destructors of its targets
 * raise. The counters outlive a test, so a test that reads one first sets it to 0. The count after
 * a scope ends or after an assignment then tells how many targets were deleted.
 */
#include "containers/upointer.h"

#include <gtest/gtest.h>

#include "failed_check_pattern.h"

namespace {

struct Owned {
    static int deleted;
    int value = 4;
    virtual ~Owned() { ++deleted; }
};
int Owned::deleted = 0;

struct Derived : Owned {
    static int derivedDeleted;
    ~Derived() override { ++derivedDeleted; }
};
int Derived::derivedDeleted = 0;

}  // namespace

TEST(UPointer, DeletesItsTargetWithItself) {
    Owned::deleted = 0;
    { UPointer<Owned, Owned> empty; }
    EXPECT_EQ(Owned::deleted, 0);
    {
        UPointer<Owned, Owned> p(new Owned);
        EXPECT_EQ(p->value, 4);
    }
    EXPECT_EQ(Owned::deleted, 1);
}

TEST(UPointer, DeletesThroughTheVirtualDestructor) {
    Derived::derivedDeleted = 0;
    { UPointer<Owned, Owned> p(new Derived); }
    EXPECT_EQ(Derived::derivedDeleted, 1);
}

TEST(UPointer, GivesItsTargetUp) {
    Owned::deleted = 0;
    Owned* kept = nullptr;
    {
        UPointer<Owned, Owned> p(new Owned);
        kept = p.release();
        EXPECT_TRUE(p.isNull());
        EXPECT_EQ(p.ptr(), nullptr);
    }
    EXPECT_EQ(Owned::deleted, 0);
    // After release() the test owns the object again, so it has to delete it here.
    delete kept;
}

TEST(UPointer, AssignmentReplacesTheTarget) {
    Owned::deleted = 0;
    UPointer<Owned, Owned> p;
    Owned* first = new Owned;
    // The pointer owns first from here on, so the test must not delete it.
    p = first;
    p = first;  // the same target stays
    EXPECT_EQ(Owned::deleted, 0);
    p = new Owned;
    EXPECT_EQ(Owned::deleted, 1);
    p = nullptr;
    EXPECT_EQ(Owned::deleted, 2);
    EXPECT_TRUE(p.isNull());
}

TEST(UPointerDeathTest, NullAccessFails) {
    UPointer<Owned, Owned> p;
    EXPECT_DEATH((void)p->value, failedCheck("p", "operator->"));
}
