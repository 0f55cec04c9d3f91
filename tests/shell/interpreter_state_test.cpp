// The interpreter state: the stacks and tables it makes, its start values,
// the small-integer cache, the shared values, the scratch arena and the
// current instruction.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/collect.h"
#include "interpreter_fixture.h"
#include "language/liteparser.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/stringvalues.h"

namespace {

// True when the address is a multiple of 8. The arena tests use it for blocks that hold pointers
// or other 8-byte values.
bool aligned8(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 8 == 0; }

// An interpreter built without a shell makes its own stacks. The rows copy plain numbers because
// the stacks hold different element types and could not share one array of pointers.
TEST(InterpreterState, MakesEveryRunTimeStackWithItsRoom) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    struct Row {
        const char* name;
        int capacity, count, frameBase, entryCount;
        int room;
    } rows[] = {
        {"this", I.thisStack->capacity, I.thisStack->count, I.thisStack->frameBase,
         I.thisStack->entryCount, 100},
        {"thisclass", I.thisClassStack->capacity, I.thisClassStack->count,
         I.thisClassStack->frameBase, I.thisClassStack->entryCount, 100},
        {"call", I.callStack->capacity, I.callStack->count, I.callStack->frameBase,
         I.callStack->entryCount, 1000},
        {"temp", I.tempStack->capacity, I.tempStack->count, I.tempStack->frameBase,
         I.tempStack->entryCount, 50},
        {"dir", I.dirStack->capacity, I.dirStack->count, I.dirStack->frameBase,
         I.dirStack->entryCount, 50},
        {"pipe", I.pipeStack->capacity, I.pipeStack->count, I.pipeStack->frameBase,
         I.pipeStack->entryCount, 100},
        {"frame bases", I.frameBases->capacity, I.frameBases->count, I.frameBases->frameBase,
         I.frameBases->entryCount, 10},
        {"context kinds", I.contextKinds->capacity, I.contextKinds->count,
         I.contextKinds->frameBase, I.contextKinds->entryCount, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.capacity, row.room);
        EXPECT_EQ(row.count, 0);
        EXPECT_EQ(row.frameBase, 0);
        EXPECT_EQ(row.entryCount, 0);
    }
    // The restore list is not one of the stacks above: its room is called `limit`, so it is
    // checked apart.
    ASSERT_NE(I.restoreList, nullptr);
    EXPECT_EQ(I.restoreList->limit, 10);
    EXPECT_EQ(I.restoreList->count, 0);
}

// The folders below the shell see the interpreter only through its value
// face: what they read there must be the state the shell built it with, and
// the class table its shell's.
TEST(InterpreterState, ItsValueFaceIsItsOwnState) {
    // With a shell, the interpreter must share the shell's objects and stacks, so pointers are
    // compared and not contents.
    VUNShell shell;
    Interpreter* I = shell.interpreter;
    ValueContext* face = valueContext(I);
    ASSERT_EQ(face, static_cast<ValueContext*>(I));
    EXPECT_EQ(face->objects, shell.objects);
    EXPECT_EQ(face->valueStack, shell.valueStack);
    EXPECT_EQ(face->localStack, shell.localStack);
    EXPECT_EQ(face->classTable(), shell.classes);
    // A small result comes from the cache: 7 must be the very object in slot 7, not a new integer
    // of equal value.
    EXPECT_EQ(face->intResult(7), I->smallInts[7]);
    EXPECT_EQ(valueContext(nullptr), nullptr);

    // Without a shell there is no class table to report, yet the value and local stacks exist
    // because the interpreter made its own.
    Interpreter alone(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(valueContext(&alone)->classTable(), nullptr);
    EXPECT_NE(valueContext(&alone)->valueStack, nullptr);
    EXPECT_NE(valueContext(&alone)->localStack, nullptr);
}

// Pins the start values, among them pc -1, which the other code takes as no current instruction,
// and the arena, which has a size but no memory yet.
TEST(InterpreterState, StartsClearedWithTheDefaultArenaSize) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(I.pc, -1);
    EXPECT_EQ(I.curFlags, 0);
    // Joining the fields with OR checks them together: the result is 0 only when no field has a
    // bit set.
    EXPECT_EQ(I.errorFlag | I.inHandler | I.stopFlag | I.traceMode | I.stepMode, 0);
    EXPECT_EQ(I.muteErrors | I.condition, 0);
    EXPECT_EQ(I.nDatabases, 0);
    EXPECT_EQ(I.nRelations, 0);
    EXPECT_EQ(I.cursor, nullptr);
    EXPECT_EQ(I.codeSources, nullptr);
    EXPECT_EQ(I.profileStack, nullptr);
    EXPECT_EQ(I.profileTable, nullptr);
    // A null string and an empty one differ here, so the text must be checked for being non-null
    // before it is compared with "".
    ASSERT_FALSE(I.lastShownLine.isNull());
    EXPECT_STREQ(I.lastShownLine.cs(), "");
    EXPECT_EQ(I.arenaSize, 65536);
    EXPECT_EQ(I.arena, nullptr) << "made at the first built-in call";
    ASSERT_NE(I.liteParser, nullptr);
    EXPECT_EQ(I.liteParser->interpreter, &I);
    EXPECT_EQ(I.nSubsts, 0);
    // The element counts are worked out from sizeof, which works only while these members are true
    // arrays and not pointers.
    EXPECT_EQ(sizeof I.substs / sizeof I.substs[0], 100u);
    EXPECT_EQ(sizeof I.indexOperands / sizeof I.indexOperands[0], 905u);
    EXPECT_STREQ(I.realFormat.cs(), "");
    for (int t = 0; t < Interpreter::kClassSlots; ++t) ASSERT_EQ(I.currentObjects[t], nullptr);
}

// A slot's index is its value, so slot 7 holds 7. Later tests rely on this and on the count of one
// reference per slot.
TEST(InterpreterState, SmallIntsAreTheSharedIntegersZeroTo499) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < Interpreter::kSmallInts; ++i) {
        SCOPED_TRACE(i);
        IntValue* v = I.smallInts[i];
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->value(), i);
        EXPECT_EQ(v->type(), VTInteger);
        EXPECT_EQ(v->subtype(), 0);
        EXPECT_EQ(v->flags(), kOrdinaryFlags);
        EXPECT_EQ(v->refCount(), 1) << "the interpreter's own reference";
        // Slot 0 has no neighbour below it, so the check for separate objects starts at 1.
        if (i > 0) {
            EXPECT_NE(v, I.smallInts[i - 1]);
        }
    }
}

// Freeing the cache only drops the interpreter's own reference. The count of the 7 goes from 2 to
// 1 and the object lives on, while the slots become null.
TEST(InterpreterState, FreeSmallIntsLeavesValuesOthersHold) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    IntValue* held = I.smallInts[7];
    held->addRef();
    I.FreeSmallInts();
    for (IntValue* slot : I.smallInts) ASSERT_EQ(slot, nullptr);
    EXPECT_EQ(held->refCount(), 1) << "the holder's reference is all that is left";
    EXPECT_EQ(held->value(), 7);
    // Drops the last reference, so `held` must not be used after this.
    held->release();
    I.AllocSmallInts();  // the destructor frees them again
}

// Runs the same steps with the exit flag off and on. Each integer has two references before the
// delete, and either one or two after it.
TEST(InterpreterState, AnInterpreterEndingWithTheProcessLeavesItsSmallInts) {
    // Destroyed at the end of the process, the interpreter keeps its
    // reference on each shared integer: a holder letting one go later
    // leaves it alive and whole. Otherwise the holder's is the last one.
    for (bool atExit : {false, true}) {
        SCOPED_TRACE(atExit ? "at the end of the process" : "during the process");
        // Made with new so that its destruction can be placed exactly between the two changes of
        // the flag.
        auto* I = new Interpreter(nullptr, nullptr, nullptr, nullptr);
        // The pointers are copied out because the smallInts array itself goes away with the
        // interpreter.
        std::vector<IntValue*> held(I->smallInts, I->smallInts + Interpreter::kSmallInts);
        for (IntValue* v : held) v->addRef();
        LeaveBuiltinsAtExit = atExit;
        delete I;
        // Reset straight after the delete, since the flag is global and would change how later
        // interpreters are destroyed.
        LeaveBuiltinsAtExit = false;
        for (int i = 0; i < Interpreter::kSmallInts; ++i) {
            ASSERT_EQ(held[i]->refCount(), atExit ? 2 : 1) << i;
            ASSERT_EQ(held[i]->value(), i);
        }
        // The test gives back what it holds, and at the end of the process
        // what the interpreter left.
        for (IntValue* v : held) {
            // At exit the count is still 2, so two releases are needed; otherwise the single one
            // below ends the integer.
            if (atExit) v->release();
            v->release();
        }
    }
}

// The interpreter keeps one reference on each shared value. A balanced addRef and release goes
// from 1 to 2 and back, never down to 0.
TEST(InterpreterState, SharedValuesSurviveEveryHoldersRelease) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(I.emptyString, nullptr);
    EXPECT_EQ(I.emptyString->type(), VTString);
    EXPECT_FALSE(I.emptyString->text().isNull());
    EXPECT_EQ(I.emptyString->text().length(), 0);
    EXPECT_EQ(I.emptyString->flags(), kOrdinaryFlags);
    // The three members have different pointer types, so the casts bring them to Value* for one
    // list.
    for (Value* shared :
         {I.noValue, static_cast<Value*>(I.nullValue), static_cast<Value*>(I.emptyString)}) {
        shared->addRef();
        shared->release();
        EXPECT_EQ(shared->refCount(), 1);
    }
}

TEST(InterpreterState, OwnStacksAndTablesGoWithTheInterpreter) {
    // Run under the leak checker: values left on the counted stacks are
    // released, the interpreter's own value stacks freed.
    auto* I = new Interpreter(nullptr, nullptr, nullptr, nullptr);
    for (VunStack<Value*>* stack : {I->tempStack, I->pipeStack, I->dirStack, I->thisStack,
                                    I->valueStack, I->localStack, I->iteratorStack}) {
        // Each stack gets its own string with one reference, which passes to the stack. If the
        // destructor missed one, the leak checker would report it.
        Value* v = makeStringValue("left over");
        v->addRef();
        stack->push(v);
    }
    // Allocated through the interpreter instead of the plain heap, and left on the value stack, so
    // the destructor has to deal with both kinds of value.
    Value* pooled = new (I) FastIntValue(1234, I);
    pooled->addRef();
    I->valueStack->push(pooled);
    I->contextKinds->push(2);
    I->frameBases->push(0);
    // Makes the arena block, so that the destructor also has one to free.
    ASSERT_TRUE(I->breset());
    delete I;
}

// A full stack throws and keeps its count, here 1000, instead of growing or writing past its end.
TEST(InterpreterState, FixedStacksRefuseAPushWhenFull) {
    Interpreter I(nullptr, nullptr, nullptr, nullptr);
    // noValue is pushed again and again without an addRef, so these entries must not be released
    // later.
    for (int k = 0; k < Interpreter::kValueStackRoom; ++k) I.valueStack->push(I.noValue);
    EXPECT_THROW(I.valueStack->push(I.noValue), EStackOverflow);
    EXPECT_EQ(I.valueStack->count, 1000);
    I.valueStack->count = 0;  // the entries held no references
    // The context stack has room for 100, so eight entries are far from its limit; the frame bases
    // are then filled to theirs.
    for (int k = 0; k < 8; ++k) I.contextKinds->push(k);
    for (int k = 0; k < Interpreter::kFrameBaseRoom; ++k) I.frameBases->push(k);
    EXPECT_THROW(I.frameBases->push(0), EStackOverflow);
}

// Building an interpreter does not make it the running one. Destroying the running one sets the
// global to null and does not bring back the earlier interpreter, so the test restores that by
// hand.
TEST(InterpreterState, MakeCurrentAndDestructionSetTheRunningInterpreter) {
    HooksGuard guard;
    Interpreter* saved = Current_Interpreter;
    {
        Interpreter I(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(Current_Interpreter, saved) << "construction alone changes nothing";
        I.makeCurrent();
        EXPECT_EQ(Current_Interpreter, &I);
    }
    EXPECT_EQ(Current_Interpreter, nullptr);
    Current_Interpreter = saved;
}

// ---- scratch arena ----

using Arena = InterpreterFixture;

// A request succeeds only if the used bytes plus the new ones stay below the size. With 1024, 1023
// fits; one more gives 1024 and fails, while a request for 0 stays at 1023 and succeeds.
TEST_F(Arena, RequestsStayStrictlyBelowTheSize) {
    // The size has to be set before breset, which makes the block from it.
    I->arenaSize = 1024;
    ASSERT_TRUE(I->breset());
    char* first = I->bunew(1023);
    ASSERT_EQ(first, I->arena);
    EXPECT_EQ(I->arenaNext - I->arena, 1023);
    EXPECT_EQ(out, "");
    EXPECT_EQ(I->bunew(1), nullptr);
    EXPECT_EQ(out, " Error> out of buffer memory. Hint: restart vun with -B2048 \n");
    EXPECT_EQ(I->arenaNext - I->arena, 1023) << "a failed request takes nothing";
    EXPECT_NE(I->bunew(0), nullptr);
}

// Every kind of request must fail the same way: a null result, the same hint however much was
// asked, and an arena pointer that has not moved. The extreme and negative sizes check that the
// sums are not fooled by int overflow. For bmnew(10, 10, 10) the need is 10 * 8 bytes of row
// pointers plus 1000 of data, 1080 in all.
TEST_F(Arena, FailedRequestsReportTheHint) {
    struct Row {
        const char* name;
        char* (*request)(Interpreter*);
    } rows[] = {
        {"bunew of the size", [](Interpreter* i) { return i->bunew(1024); }},
        {"bsnew needs one more byte", [](Interpreter* i) { return i->bsnew(1023); }},
        {"banew", [](Interpreter* i) { return i->banew(5000); }},
        {"bunew of INT_MAX", [](Interpreter* i) { return i->bunew(INT_MAX); }},
        {"bsnew of INT_MAX", [](Interpreter* i) { return i->bsnew(INT_MAX); }},
        {"negative bunew", [](Interpreter* i) { return i->bunew(-1); }},
        {"negative bsnew", [](Interpreter* i) { return i->bsnew(-2); }},
        {"bmnew beyond the size", [](Interpreter* i) { return i->bmnew(10, 10, 10); }},
        {"bmnew overflowing int",
         [](Interpreter* i) { return i->bmnew(INT_MAX, INT_MAX, INT_MAX); }},
        {"bmnew with a negative count", [](Interpreter* i) { return i->bmnew(2, -1, 4); }},
    };
    I->arenaSize = 1024;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rewinds the arena before each row, so a failure depends on that request alone.
        ASSERT_TRUE(I->breset());
        out.clear();
        EXPECT_EQ(row.request(I), nullptr);
        EXPECT_EQ(out, " Error> out of buffer memory. Hint: restart vun with -B2048 \n");
        EXPECT_EQ(I->arenaNext, I->arena);
    }
}

// Traces the offsets: the empty string takes byte 0, the two-character string bytes 1 to 3, and
// banew then moves from 4 up to 8. Its 16 bytes end at 24, a multiple of 8, so the next block
// starts right there.
TEST_F(Arena, BsnewEndsTheStringAndBanewAligns) {
    ASSERT_TRUE(I->breset());
    char* empty = I->bsnew(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(I->arenaNext - I->arena, 1) << "one byte for the terminator";
    char* text = I->bsnew(2);
    ASSERT_EQ(text, I->arena + 1);
    EXPECT_EQ(text[2], '\0');
    char* block = I->banew(16);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(aligned8(block));
    EXPECT_EQ(block, I->arena + 8);
    char* next = I->banew(1);
    EXPECT_EQ(next, block + 16) << "already aligned: unchanged";
}

// A failed banew is not free of effects. From 1021 the pointer is rounded up to 1024, the end of
// the block, and stays there, so that even a request for 0 bytes fails until the arena is given
// back.
TEST_F(Arena, BanewKeepsTheAlignmentStepWhenItFails) {
    I->arenaSize = 1024;
    ASSERT_TRUE(I->breset());
    ASSERT_NE(I->bunew(1021), nullptr);
    EXPECT_EQ(I->banew(1), nullptr);
    EXPECT_EQ(I->arenaNext, I->arena + 1024) << "moved up, kept within the block";
    EXPECT_EQ(I->bunew(0), nullptr);
}

// The table is one block: the row pointers come first, then the rows one after another. The 3
// bytes taken before it force the start up to offset 8.
TEST_F(Arena, BmnewLaysOutRowPointersThenRows) {
    ASSERT_TRUE(I->breset());
    ASSERT_NE(I->bunew(3), nullptr);
    char* p = I->bmnew(3, 4, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned8(p));
    char** rows = reinterpret_cast<char**>(p);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Three pointers of 8 bytes take 24, and a row is 4 * 2 = 8 bytes, so the rows start at p
        // + 24, p + 32 and p + 40.
        EXPECT_EQ(rows[i], p + 3 * 8 + i * 4 * 2);
    }
    EXPECT_EQ(I->arenaNext, p + 3 * 8 + 3 * 4 * 2);
    EXPECT_NE(I->bmnew(0, 5, 8), nullptr) << "no rows: an empty table";
}

// The arena is freed like a stack: giving back `b` sets the next free byte to `b`, and giving back
// the start also drops `a`, which was never freed by itself.
TEST_F(Arena, BffreeGivesBackEverythingFromItsPointer) {
    ASSERT_TRUE(I->breset());
    char* a = I->bunew(10);
    char* b = I->bunew(20);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(I->bffree(b));
    EXPECT_EQ(I->arenaNext, b);
    EXPECT_TRUE(I->bffree(I->arena));
    EXPECT_EQ(I->arenaNext, a);
    EXPECT_EQ(out, "");

    I->bunew(5);
    char* const before = I->arenaNext;
    // The address just past the block is not a valid thing to give back, even though it borders on
    // the arena.
    char* const pastTheEnd = I->arena + I->arenaSize;
    EXPECT_FALSE(I->bffree(pastTheEnd));
    EXPECT_EQ(out, " Error> absurd in bfree \n");
    EXPECT_EQ(I->arenaNext, before) << "the arena is unchanged";
    // An address on the C++ stack stands for a pointer that never came from the arena.
    char local = 0;
    EXPECT_FALSE(I->bffree(&local));
}

// The block's range includes its first byte and excludes the address one past its last. Before the
// first breset no address belongs to it.
TEST_F(Arena, IsbfcmCoversTheBlockOnly) {
    EXPECT_FALSE(I->isbfcm(out.data())) << "no block yet";
    ASSERT_TRUE(I->breset());
    struct Row {
        const char* name;
        void* p;
        bool inside;
    } rows[] = {
        {"start", I->arena, true},
        {"last byte", I->arena + I->arenaSize - 1, true},
        {"one past the end", I->arena + I->arenaSize, false},
        {"elsewhere", out.data(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(I->isbfcm(row.p), row.inside);
    }
}

// breset rewinds and keeps the block while the size is unchanged, so pointers from before a reset
// point into memory that will be handed out again.
TEST_F(Arena, BresetMakesTheBlockOnceAndFollowsANewSize) {
    ASSERT_TRUE(I->breset());
    char* block = I->arena;
    I->bunew(100);
    ASSERT_TRUE(I->breset());
    EXPECT_EQ(I->arena, block) << "kept";
    EXPECT_EQ(I->arenaNext, block);
    I->arenaSize = 2048;  // as "-B" sets it
    ASSERT_TRUE(I->breset());
    // The strict limit follows the new size: 2047 bytes fit in 2048, and one more does not.
    EXPECT_NE(I->bunew(2047), nullptr);
    EXPECT_EQ(I->bunew(1), nullptr);
}

// No breset is called here, so bunew itself has to make the block before it can return its start.
TEST_F(Arena, RequestBeforeTheFirstResetMakesTheBlock) {
    char* p = I->bunew(8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, I->arena);
}

TEST(InterpreterState, MemaliMovesUpToTheNextMultipleOfEight) {
    // Aligning the buffer makes offset 0 a multiple of 8, so the offsets in the rows behave as the
    // addresses do.
    alignas(8) char buffer[32];
    struct Row {
        int offset, expected;
    } rows[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        char* p = buffer + row.offset;
        // memali changes the pointer in place through its address. Offset 9 moves to 16, while 0
        // and 8 stay where they are.
        Interpreter::memali(&p);
        EXPECT_EQ(p - buffer, row.expected);
    }
}

// ---- current instruction ----

using CurrentInstr = InterpreterFixture;

// Three instructions fill indexes 0 to 2. A pc of 3 is just past the end and gives the one before
// it, index 2. For 4 the one before is missing too, so the result is null, as it is for -1.
TEST_F(CurrentInstr, IsAtPcElseTheOneBeforeElseNone) {
    for (int k = 0; k < 3; ++k) addInstr("c.vun", k);
    struct Row {
        int pc;
        int expected;  // index, -1 none
    } rows[] = {{0, 0}, {2, 2}, {3, 2}, {4, -1}, {-1, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pc);
        I->pc = row.pc;
        VunInstr* want = row.expected >= 0 ? shell->code->at(row.expected) : nullptr;
        EXPECT_EQ(I->currentInstr(), want);
    }
}

}  // namespace
