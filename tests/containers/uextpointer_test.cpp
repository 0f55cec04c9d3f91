/*
 * Checks that a UExtPointer reads and writes straight through to an object it does not own, that a
 * copy reaches the same object, and that dereferencing a default-constructed one dies.
 */
#include "containers/uextpointer.h"

#include <gtest/gtest.h>

#include "failed_check_pattern.h"

namespace uextpointer_test {

namespace {

struct Table {
    int rows = 3;
};

}  // namespace

TEST(UExtPointer, BorrowsWithoutOwning) {
    Table table;
    {
        UExtPointer<Table> p(&table);
        EXPECT_EQ(p->rows, 3);
        EXPECT_EQ(p.ptr(), &table);
        UExtPointer<Table> copy = p;
        copy->rows = 5;
    }
    EXPECT_EQ(table.rows, 5);  // still ours, and alive
}

TEST(UExtPointerDeathTest, NullAccessFails) {
    UExtPointer<Table> p;
    EXPECT_DEATH((void)p->rows, failedCheck("p", "operator->"));
}

}  // namespace uextpointer_test
