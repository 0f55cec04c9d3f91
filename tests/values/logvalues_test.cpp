// Logical values: the shared true and false, reading bit texts, bitwise and
// logical operations, comparisons, joining, bit access by position, counting,
// and the guards that keep every position inside the value.
#include "values/logvalues.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/values/scalar_fixture.h"
#include "tests/values/scalar_ops.h"
#include "values/miscobjects.h"
#include "values/scalarops.h"
#include "values/valueoperators.h"

namespace logvalues_test {

using namespace scalartest;

namespace {

// Checks bit strings of up to 32 bits, where position 1 is the leftmost digit and a string of one
// bit reads as yes or no. Most operations run as table rows of left operand, operation name, right
// operand and expected description, with `-` for no answer. One-bit results often come from two
// shared objects, so the tests watch their counts and make sure that in-place operations leave
// them alone. Error messages accumulate, so a test clears them before it expects a new text or
// none.
class LogicalValues_ : public OpTableTest {};

// The cast is unchecked, so pass logical values only. The pointer is borrowed: it lasts as long as
// some reference to the value does.
LogicalValue* logical(const ValueRef& v) { return static_cast<LogicalValue*>(v.get()); }

TEST_F(LogicalValues_, SharedValuesAreMadeOnceWithCountOneAndFlagWordEight) {
    Value* f = LogicalValues[0];
    Value* t = LogicalValues[1];
    ASSERT_NE(f, nullptr);
    ASSERT_NE(t, nullptr);
    // A second call must keep both objects, or pointers taken earlier would no longer be the
    // shared values.
    InitLogicalValues();
    EXPECT_EQ(LogicalValues[0], f);
    EXPECT_EQ(LogicalValues[1], t);
    EXPECT_GE(t->refCount(), 1);
    EXPECT_EQ(t->flags(), 8u);
    EXPECT_EQ(describe(t), "l:yes");
    EXPECT_EQ(describe(f), "l:no");
}

TEST_F(LogicalValues_, SharedValuesSurviveReleasedResults) {
    Value* t = LogicalValues[1];
    Value* f = LogicalValues[0];
    // The counts are recorded rather than assumed to be 1, since other holders may exist.
    const int tCount = t->refCount();
    const int fCount = f->refCount();
    ValueRef mask = Bits("0101L");
    ValueRef one = I(1);
    // Every result is given back by its own convention: `at` and `At` results are adopted, the
    // others get a reference that is dropped again. A single reference too many or too few per
    // round would move the counts by thousands.
    for (int i = 0; i < 10000; ++i) {
        ValueRef(::eq(one.get(), one.get(), nullptr));
        ValueRef(::ls(one.get(), one.get(), nullptr));
        // Positions 1 to 4 of 0101 hand out both shared values in turn.
        ValueRef::adopt(mask->at(1 + i % 4, nullptr));
        ValueRef::adopt(mask->At(I(2).get(), nullptr));
        ValueRef(t->andAssign(f, nullptr));
        ValueRef(t->orAssign(f, nullptr));
        // Joining two bits needs a new object; the shared false must keep its count of one bit.
        ValueRef(f->appendAssign(t, false, nullptr));
    }
    EXPECT_EQ(t->refCount(), tCount);
    EXPECT_EQ(f->refCount(), fCount);
    EXPECT_EQ(logical(ValueRef(t))->bits(), 1);
    EXPECT_EQ(logical(ValueRef(t))->count(), 1);
    EXPECT_EQ(logical(ValueRef(f))->bits(), 0);
    EXPECT_EQ(logical(ValueRef(f))->count(), 1);
}

// The trailing L makes every character a bit, so `yesL` is three set bits, 7, while `yes` is one.
// Of 40 digits the first 32 are kept, and all of them set read as -1 in a signed int. An empty
// text and a lone L both give a value with no bits.
TEST_F(LogicalValues_, ReadsBitTexts) {
    const struct {
        const char* text;
        int bits;
        int count;
        const char* shown;
    } rows[] = {
        {"0101L", 5, 4, "0101L"},
        {"yes", 1, 1, "yes"},
        {"no", 0, 1, "no"},
        {"1L", 1, 1, "yes"},
        {"yesL", 7, 3, "111L"},
        {"L", 0, 0, "L"},
        {"1111111111111111111111111111111100000000L", -1, 32, "11111111111111111111111111111111L"},
        {"", 0, 0, "L"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ValueRef v = Bits(row.text);
        EXPECT_EQ(logical(v)->bits(), row.bits);
        EXPECT_EQ(logical(v)->count(), row.count);
        EXPECT_EQ(std::string(v->asString(nullptr, nullptr).cs()), row.shown);
    }
    ValueRef v = Bits("0101L");
    // Positions run from the left: the first digit of 0101 is 0, the second is 1.
    EXPECT_FALSE(logical(v)->bitAt(1));
    EXPECT_TRUE(logical(v)->bitAt(2));
}

// A shift moves the bits but keeps the count at 4. For `match`, sharing a bit is not enough: 0101
// and 0011 have the last one in common and still answer no.
TEST_F(LogicalValues_, BitwiseOperations) {
    runTable({
        {Bits("0101L"), "bit_and", Bits("0110L"), "l:0100L"},
        {Bits("0101L"), "bit_or", Bits("0110L"), "l:0111L"},
        {Bits("0101L"), "bit_or", I(1), "-"},
        {Bits("0101L"), "shl", I(1), "l:1010L"},
        {Bits("0101L"), "shl", I(33), "l:1010L"},  // counts use the low 5 bits
        {Bits("0100L"), "shr", I(2), "l:0001L"},
        {Bits("0101L"), "shl", Bits("1L"), "-"},
        {Bits("0101L"), "match", Bits("0001L"), "l:yes"},
        {Bits("0101L"), "match", Bits("0011L"), "l:no"},
        {Bits("0101L"), "nmatch", Bits("0011L"), "l:yes"},
        {Bits("0101L"), "match", I(1), "-"},
        {Bits("0101L"), "nmatch", I(1), "-"},
    });
    // The complement stays within the count, so 0101 becomes 1010 with no set bits above it,
    // whereas `nnot` answers one yes or no for the whole value.
    EXPECT_EQ(take(Bits("0101L")->bit_nnot()), "l:1010L");
    // Count 32 is the edge case: a mask built by shifting a 32-bit one by the count would be
    // undefined in C++.
    EXPECT_EQ(take(B(0, 32)->bit_nnot()), "l:11111111111111111111111111111111L");
    EXPECT_EQ(take(Bits("yes")->bit_nnot()), "l:no");
    EXPECT_EQ(take(Bits("0000L")->nnot()), "l:yes");
}

// Two masks combine bit by bit: 0110 and 0011 give 0010. A number counts as true when it is not
// zero, and with a number even a longer mask gives a single bit, so 0110 or 0.0 is yes.
TEST_F(LogicalValues_, LogicalAndOr) {
    runTable({
        {Bits("yes"), "land", Bits("no"), "l:no"},
        {Bits("yes"), "land", I(3), "l:yes"},
        {Bits("yes"), "lor", I(0), "l:yes"},
        {Bits("no"), "lor", Bits("no"), "l:no"},
        {Bits("0110L"), "land", Bits("0011L"), "l:0010L"},
        {Bits("0110L"), "lor", Bits("0011L"), "l:0111L"},
        {Bits("yes"), "land", R(0.0), "l:no"},
        {Bits("no"), "lor", R(2.0), "l:yes"},
        {Bits("0110L"), "lor", R(0.0), "l:yes"},
        // Without a logical form the operand has no answer (no endless
        // asking back and forth).
        {Bits("yes"), "lor", ValueRef(new Value(13u)), "-"},
        {Bits("0110L"), "lor", ValueRef(new Value(13u)), "-"},
        {Bits("yes"), "land", ValueRef(new Value(13u)), "-"},
    });
}

TEST_F(LogicalValues_, InPlaceAndOrNeverChangeOneBitValues) {
    ValueRef mask = Bits("0110L");
    // A longer mask is changed in place and answers itself: 0110 and 0011 leave 0010, then or with
    // 1000 gives 1010.
    EXPECT_EQ(mask->andAssign(Bits("0011L").get(), nullptr), mask.get());
    EXPECT_EQ(describe(mask.get()), "l:0010L");
    EXPECT_EQ(mask->orAssign(Bits("1000L").get(), nullptr), mask.get());
    EXPECT_EQ(describe(mask.get()), "l:1010L");
    // The in-place form is stricter than `lor`: an integer on the right gives null.
    EXPECT_EQ(mask->orAssign(I(1).get(), nullptr), nullptr);
    ValueRef one = Bits("yes");
    // A one-bit value may be the shared true or false, so the result is the other shared object
    // and the left side keeps its yes.
    EXPECT_EQ(one->andAssign(Bits("no").get(), nullptr), LogicalValues[0]);
    EXPECT_EQ(describe(one.get()), "l:yes");
}

// Equality needs the same bits and the same count, but order looks at the bits alone. 0101 and 101
// are both 5, so neither is smaller and `lse` holds although `eq` does not. Never conclude
// equality from two failed order tests.
TEST_F(LogicalValues_, Comparisons) {
    runTable({
        {Bits("0101L"), "eq", Bits("0101L"), "l:yes"},
        {Bits("0101L"), "eq", Bits("101L"), "l:no"},  // same bits, other count
        {Bits("0101L"), "ls", Bits("101L"), "l:no"},  // ... but neither smaller
        {Bits("0101L"), "gt", Bits("101L"), "l:no"},
        {Bits("0101L"), "lse", Bits("101L"), "l:yes"},
        {Bits("yes"), "eq", I(1), "l:no"},     // type order
        {Bits("yes"), "ls", S("a"), "l:yes"},  // logical before string
        {Bits("yes"), "gt", I(1), "l:yes"},    // after integer
        {Bits("yes"), "gte", R(1.0), "l:yes"},
        {Bits("yes"), "lse", R(1.0), "l:no"},
        {Bits("yes"), "eq", ValueRef(new Value(13u)), "-"},
        {Bits("yes"), "ls", ValueRef(new Value(13u)), "-"},
    });
}

// The right operand goes to the low end: 110 joined with 1 is 1101. Counts add up to 32 at most,
// so 30 + 2 fits and 30 + 3 has no answer.
TEST_F(LogicalValues_, AppendJoinsBitStringsUpToThirtyTwoBits) {
    EXPECT_EQ(take(Bits("110L")->append(Bits("yes").get())), "l:1101L");
    EXPECT_EQ(take(Bits("110L")->append(I(1).get())), "-");
    EXPECT_EQ(take(B(0, 30)->append(Bits("11L").get())), "l:" + std::string(30, '0') + "11L");
    EXPECT_EQ(take(B(0, 30)->append(Bits("111L").get())), "-");

    // In place on a shared value: a new value, the shared one unchanged.
    Value* r = LogicalValues[1]->appendAssign(Bits("0L").get(), false, nullptr);
    EXPECT_NE(r, LogicalValues[1]);
    EXPECT_EQ(take(r), "l:10L");
    EXPECT_EQ(describe(LogicalValues[1]), "l:yes");

    ValueRef mask = Bits("110L");
    // Five bits fit, so the mask grows in place and answers itself.
    EXPECT_EQ(mask->appendAssign(Bits("01L").get(), false, nullptr), mask.get());
    EXPECT_EQ(describe(mask.get()), "l:11001L");
    ValueRef wide = B(0, 31);
    // 31 + 2 would be 33 bits; the refusal leaves the count at 31.
    EXPECT_EQ(wide->appendAssign(Bits("01L").get(), false, nullptr), nullptr);
    EXPECT_EQ(logical(wide)->count(), 31);
}

TEST_F(LogicalValues_, BitAccessByPosition) {
    ValueRef mask = Bits("0101L");
    EXPECT_EQ(take(ValueRef::adopt(mask->at(2, nullptr)).get()), "l:yes");
    // `at` answers null outside 1 to 4 without a message, while `At` also reports the index.
    EXPECT_EQ(mask->at(0, nullptr), nullptr);
    EXPECT_EQ(mask->at(5, nullptr), nullptr);
    EXPECT_EQ(errors(), "");

    Value* bit = mask->At(I(4).get(), nullptr);
    EXPECT_EQ(bit, LogicalValues[1]);
    bit->release();  // `At` results carry one reference
    EXPECT_EQ(mask->At(I(5).get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 5 out of range [1:4]\n");

    clearMessages();
    // Ranges are clipped, not refused: 2 to 9 becomes 2 to 4 and picks 101.
    ValueRef range(new RangeValue(2, 9));
    ValueRef part = ValueRef::adopt(mask->At(range.get(), nullptr));
    EXPECT_EQ(describe(part.get()), "l:101L");
    // A range that ends before it starts selects nothing and gives null, with no message.
    ValueRef empty(new RangeValue(3, 2));
    EXPECT_EQ(mask->At(empty.get(), nullptr), nullptr);
    // From -3 to 1 only position 1 remains, and a single bit comes back as the shared object.
    ValueRef single(new RangeValue(-3, 1));
    Value* first = mask->At(single.get(), nullptr);
    EXPECT_EQ(first, LogicalValues[0]);
    first->release();
    EXPECT_EQ(errors(), "");
}

// An integer source is read as zero or not zero, so 7 sets just the one bit at position 3.
// Position 0 is reported and the mask stays as it was.
TEST_F(LogicalValues_, SetByIntegerPosition) {
    ValueRef mask = Bits("0000L");
    EXPECT_TRUE(mask->setIndValue(I(2).get(), Bits("yes").get(), nullptr));
    EXPECT_EQ(describe(mask.get()), "l:0100L");
    EXPECT_TRUE(mask->setIndValue(I(2).get(), I(0).get(), nullptr));
    EXPECT_EQ(describe(mask.get()), "l:0000L");
    EXPECT_TRUE(mask->setIndValue(I(3).get(), I(7).get(), nullptr));
    EXPECT_EQ(describe(mask.get()), "l:0010L");
    EXPECT_FALSE(mask->setIndValue(I(0).get(), I(1).get(), nullptr));
    EXPECT_EQ(errors(), "index 0 out of range [1:4]\n");
    EXPECT_EQ(describe(mask.get()), "l:0010L");
}

// Without an argument `nof` gives the number of bits; with one it counts the bits equal to it. An
// integer 1 or 0 works like yes or no, and a string matches nothing.
TEST_F(LogicalValues_, CountsBits) {
    ValueRef mask = Bits("0101L");
    EXPECT_EQ(take(mask->nof(nullptr)), "i:4");
    EXPECT_EQ(take(mask->nof(LogicalValues[0])), "i:2");
    EXPECT_EQ(take(mask->nof(LogicalValues[1])), "i:2");
    EXPECT_EQ(take(Bits("0111L")->nof(I(1).get())), "i:3");
    EXPECT_EQ(take(Bits("0111L")->nof(I(0).get())), "i:1");
    EXPECT_EQ(take(Bits("0111L")->nof(S("x").get())), "i:0");
    // Bits moved above the count by a shift are not counted.
    ValueRef shifted(Bits("1100L")->shift_left(I(2).get()));
    EXPECT_EQ(take(shifted->nof(I(1).get())), "i:0");
    EXPECT_EQ(mask->size(0, -1), 4);
}

TEST_F(LogicalValues_, ConversionsAndCopies) {
    ValueRef mask = Bits("1111L");
    EXPECT_EQ(take(mask->asIntValue(nullptr)), "i:15");
    EXPECT_EQ(take(mask->asRealValue(nullptr)), "r:15");
    // All 32 bits set convert as a signed number, hence -1.
    EXPECT_EQ(take(B(-1, 32)->asBigIntValue(nullptr)), "e:-1");
    EXPECT_EQ(take(mask->asStringValue(nullptr)), "s:1111L");
    EXPECT_EQ(take(mask->asLogicalValue(nullptr)), "l:1111L");
    EXPECT_EQ(Bits("yes")->asLogicalValue(nullptr), LogicalValues[1]);
    EXPECT_EQ(take(mask->makeCopy()), "l:1111L");
    EXPECT_EQ(take(mask->makeFastCopy(nullptr)), "l:1111L");
    // The empty form equals the shared false but must be a separate object.
    Value* empty = mask->makeEmpty();
    EXPECT_NE(empty, LogicalValues[0]);
    EXPECT_EQ(take(empty), "l:no");
    EXPECT_EQ(std::string(mask->objInfo().cs()), "(4 bits)");
    EXPECT_EQ(std::string(mask->getTypePrefix().cs()), "#>l");
    EXPECT_EQ(std::string(mask->getDefName().cs()), "l_out");
    EXPECT_EQ(std::string(mask->getDefFileName().cs()), "logical");
    EXPECT_EQ(take(mask->mul(I(2).get())), "-");
    EXPECT_EQ(mask->addAssign(I(2).get(), nullptr), nullptr);
    // `inc` answers the value itself and leaves its bits alone; it is not a refusal like the null
    // from `addAssign`.
    EXPECT_EQ(mask->inc(nullptr), mask.get());
    EXPECT_EQ(describe(mask.get()), "l:1111L");
}

// With an integer operand the bits act as a number: 0101 is 5, less 1 is 4, and yes counts as 1.
TEST_F(LogicalValues_, IntegerOperationsWorkOnTheBits) {
    EXPECT_EQ(take(Bits("0101L")->sub(I(1).get())), "i:4");
    EXPECT_EQ(take(::add(Bits("yes").get(), I(1).get(), nullptr)), "i:2");
}

// The count starts at 0, so the first reference taken is also the last: its release destroys the
// value, and `v` must not be used afterwards.
TEST_F(LogicalValues_, MadeWithCountZeroAndDestroyedByOneRelease) {
    Value* v = new LogicalValue(VunString("0101L"), 13);
    EXPECT_EQ(v->refCount(), 0);
    v->addRef();
    v->release();
}

// The temporary this returns lives to the end of the calling expression, long enough for the call
// that uses it. An empty list gives an array of length 0.
ValueRef positions(std::initializer_list<int> list) {
    return ValueRef(makeIntArray(list.begin(), static_cast<int>(list.size())));
}

// `add` between logical values does not do arithmetic and does not make a longer bit string as
// `append` does. It yields an array with one element per bit, the left operand's first.
TEST_F(LogicalValues_, AddingJoinsIntoALogicalArray) {
    ValueRef sum(Bits("110L")->add(LogicalValues[1]));
    EXPECT_EQ(sum->type(), VTLarray);
    EXPECT_EQ(elements(sum.get()), "l:yes,l:yes,l:no,l:yes");
    ValueRef pair(LogicalValues[1]->add(LogicalValues[0]));
    EXPECT_EQ(elements(pair.get()), "l:yes,l:no");
    ValueRef longer(Bits("01L")->add(sum.get()));
    EXPECT_EQ(elements(longer.get()), "l:no,l:yes,l:yes,l:yes,l:no,l:yes");
    ValueRef asArray(Bits("01L")->asLarrayValue(nullptr));
    EXPECT_EQ(elements(asArray.get()), "l:no,l:yes");
}

TEST_F(LogicalValues_, SetThroughIntegerArrayPositionsSkipsOutsidePositions) {
    ValueRef mask = Bits("0000L");
    EXPECT_TRUE(mask->setIndValue(positions({1, 4}).get(), LogicalValues[1], nullptr));
    EXPECT_EQ(describe(mask.get()), "l:1001L");
    // 5 and 0 lie outside and are passed over silently; only position 2 is set, so 1001 becomes
    // 1101.
    EXPECT_TRUE(mask->setIndValue(positions({5, 0, 2}).get(), I(1).get(), nullptr));
    EXPECT_EQ(describe(mask.get()), "l:1101L");
    // A mask source is spread over the positions in order: 1 takes the 0 and 3 takes the 1,
    // turning 1101 into 0111.
    EXPECT_TRUE(mask->setIndValue(positions({1, 3}).get(), Bits("01L").get(), nullptr));
    EXPECT_EQ(describe(mask.get()), "l:0111L");
    // No positions means nothing to do, which counts as success; a real number as source is
    // refused without a message.
    EXPECT_TRUE(mask->setIndValue(positions({}).get(), Bits("01L").get(), nullptr));
    EXPECT_FALSE(mask->setIndValue(positions({1}).get(), R(1.0).get(), nullptr));
    EXPECT_EQ(errors(), "");
    // A source with fewer bits than positions is refused before any change.
    EXPECT_FALSE(mask->setIndValue(positions({1, 2, 3}).get(), Bits("00L").get(), nullptr));
    // The range in the message is that of the two source bits, not of the mask.
    EXPECT_EQ(errors(), "index 3 out of range [1:2]\n");
    EXPECT_EQ(describe(mask.get()), "l:0111L");
}

// Reading is stricter than writing: one position outside fails the whole request, even next to a
// valid one. Bits come in the order asked for, so 4, 1, 2 of 0101 give 101.
TEST_F(LogicalValues_, ReadThroughIntegerArrayPositionsIsChecked) {
    ValueRef mask = Bits("0101L");
    ValueRef picked = ValueRef::adopt(mask->At(positions({4, 1, 2}).get(), nullptr));
    EXPECT_EQ(describe(picked.get()), "l:101L");
    Value* one = mask->At(positions({2}).get(), nullptr);
    EXPECT_EQ(one, LogicalValues[1]);
    one->release();
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(mask->At(positions({2, 7}).get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 7 out of range [1:4]\n");
    clearMessages();
    EXPECT_EQ(mask->At(positions({0}).get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 0 out of range [1:4]\n");
    clearMessages();
    // Each of the 33 positions is valid, but the result would need more than 32 bits, so the
    // message names the limit of the result.
    std::vector<int> many(33, 1);
    ValueRef tooMany(makeIntArray(many.data(), 33));
    EXPECT_EQ(mask->At(tooMany.get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 33 out of range [1:32]\n");
}

}  // namespace

}  // namespace logvalues_test
