// The interpreter state as far as it is built: its own stacks, the pools of
// fast temporaries and the shared values it holds.
#include "shell/interpreter.h"

#include <gtest/gtest.h>

#include "arrays/datevalues.h"
#include "base/memmanager.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// A value that counts its destructions.
struct Counted : Value {
    // One counter serves all Counted objects and keeps its value between tests, so a test has to
    // zero it before it counts.
    static inline int destroyed = 0;
    Counted() : Value(VTCollection, kOrdinaryFlags) {}
    ~Counted() override { ++destroyed; }
};

TEST(Interpreter, MakesItsOwnStacks) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    struct Row {
        const char* name;
        VunStack<Value*>* stack;
        int room;
    } rows[] = {
        {"values", I.valueStack, 1000},
        {"locals", I.localStack, 2000},
        {"iterators", I.iteratorStack, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ASSERT rather than EXPECT: a null stack must end the test here, since the next lines
        // dereference it.
        ASSERT_NE(row.stack, nullptr);
        EXPECT_EQ(row.stack->capacity, row.room);
        EXPECT_EQ(row.stack->count, 0);
        EXPECT_EQ(row.stack->frameBase, 0);
        EXPECT_EQ(row.stack->entryCount, 0);
    }
}

TEST(Interpreter, ShellStacksAreTheShells) {
    // Declared outside the inner block so that they outlive the interpreter and can still be read
    // once it is gone.
    VunStack<Value*> values(10), locals(10), iterators(10);
    {
        Interpreter I(nullptr, nullptr, &values, &locals, &iterators, nullptr, nullptr);
        EXPECT_EQ(I.valueStack, &values);
        EXPECT_EQ(I.localStack, &locals);
        EXPECT_EQ(I.iteratorStack, &iterators);
    }
    EXPECT_EQ(values.capacity, 10) << "still alive after the interpreter";
}

TEST(Interpreter, OwnStacksReleaseWhatIsLeftOnThem) {
    Counted::destroyed = 0;
    {
        Interpreter I(nullptr, nullptr, nullptr, nullptr);
        auto* v = new Counted();
        // The test never gives this reference back, so a destruction counted below can only come
        // from the interpreter's teardown.
        v->addRef();
        I.valueStack->push(v);
        auto* w = new Counted();
        w->addRef();
        I.localStack->push(w);
    }
    EXPECT_EQ(Counted::destroyed, 2);
}

TEST(Interpreter, PoolsServeTheFastTemporaries) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    struct Row {
        const char* name;
        MemoryManager* pool;
        int blockSize;
    } rows[] = {
        {"integers", I.intPool, static_cast<int>(sizeof(FastIntValue))},
        {"reals", I.realPool, static_cast<int>(sizeof(FastRealValue))},
        {"strings", I.stringPool, static_cast<int>(sizeof(FastStringValue))},
        {"dates", I.datePool, static_cast<int>(sizeof(FastDateValue))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.pool, nullptr);
        EXPECT_EQ(row.pool->blocksPerChunk(), 1024);
        // A lower bound, because a block may be larger than the object placed in it.
        EXPECT_GE(row.pool->blockSize(), row.blockSize);
    }
    EXPECT_EQ(valueContext(&I), static_cast<ValueContext*>(&I));

    Value* i = new (&I) FastIntValue(7, &I);
    const void* chunk = I.intPool->lastChunk();
    EXPECT_NE(chunk, nullptr) << "the block came from the interpreter's pool";
    // The count goes from 0 to 1 and back to 0, which deletes the value and returns its block to
    // the pool.
    i->addRef();
    i->release();
    Value* again = new (&I) FastIntValue(8, &I);
    // The value behind i is gone by now; only its old address is compared, and it must not be
    // dereferenced.
    EXPECT_EQ(again, i) << "the freed block is reused first";
    again->addRef();
    again->release();
}

TEST(Interpreter, SharedValuesHoldTheirOwnReference) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(I.noValue, nullptr);
    EXPECT_EQ(I.noValue->type(), VTUnknown);
    EXPECT_EQ(I.noValue->flags(), kOrdinaryFlags);
    EXPECT_EQ(I.noValue->refCount(), 1);
    ASSERT_NE(I.nullValue, nullptr);
    EXPECT_EQ(I.nullValue->type(), VTNull);
    EXPECT_EQ(I.nullValue->carriedType(), VTUnknown);
    EXPECT_EQ(I.nullValue->refCount(), 1);
    // Here the count goes 1, 2, 1: the interpreter's own reference keeps it from reaching 0, where
    // the value would be deleted.
    I.noValue->addRef();
    I.noValue->release();
    EXPECT_EQ(I.noValue->refCount(), 1) << "a holder's release never deletes it";
}

TEST(VunStack, AFullFixedStackRaisesStackOverflow) {
    VunStack<int> stack(2);
    stack.push(1);
    stack.push(2);
    EXPECT_THROW(stack.push(3), EStackOverflow);
    // The refused push leaves the stack as it was: count is still 2, and the 3 was not stored.
    EXPECT_EQ(stack.count, 2);
    EXPECT_EQ(stack.pop(), 2);
    EXPECT_EQ(stack.top(), 1);
}

// The new capacity is the larger of one and a half times the old and count + more + 1. With
// capacity 10 and count 5, asking for 5 reaches 10, so 15 beats 11; asking for 20 needs 26, which
// beats 15.
TEST(VunStack, ReserveGrowsByHalfWhenTheRoomWouldBeReached) {
    struct Row {
        int capacity, count, more, grown;
    } rows[] = {
        {10, 0, 5, 10},   // room enough: unchanged
        {10, 5, 5, 15},   // would reach the capacity: one and a half
        {10, 5, 20, 26},  // more than half again: what is needed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.more);
        VunStack<int> stack(row.capacity);
        // Each item equals its index, so the loop after the growth notices a lost or displaced
        // one.
        for (int k = 0; k < row.count; ++k) stack.push(k);
        stack.reserve(row.more);
        EXPECT_EQ(stack.capacity, row.grown);
        for (int k = 0; k < row.count; ++k) EXPECT_EQ(stack.items[k], k) << "kept on growth";
    }
}

}  // namespace
