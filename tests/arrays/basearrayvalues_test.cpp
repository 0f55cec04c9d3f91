// The array base: range normalisation, null marks, the table link and the
// release idiom, loop levels, the item-change hook, membership and the
// smallest and largest elements.
#include "arrays/basearrayvalues.h"

#include <gtest/gtest.h>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "array_test_support.h"
#include "base/exceptions.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/valueoperators.h"

namespace {

// Both range tables use this row, though normRange takes no clamp argument, so the flag is filler
// there. wantFrom and wantTo are what the two in-out bounds hold after the call; they are compared
// for refused ranges too.
struct RangeCase {
    int from, to, len;
    bool clamp;
    int wantFrom, wantTo;
    bool usable;
};

// checkRange rewrites both bounds in place and answers whether they can be used. Negative bounds
// are added to the length, so -2:-1 of 5 becomes 3:4 and -1 names the last but one. Without
// clamping 7:8 of 5 is refused and left as it was; with clamping 6:7 of 5 becomes 6:5, an empty
// range that is accepted.
TEST(CheckRange, NormalisesAndJudges) {
    // This flag is combined with an offset that is added to the length: end | 1 for length 5
    // resolves to 6, one past the last element. That is refused as it stands, but clamping turns
    // it into the empty range 6:5.
    const int end = kFromEndPosition;
    const RangeCase cases[] = {
        {-2, -1, 5, false, 3, 4, true},
        {1, kLastPosition, 0, false, 1, 0, true},
        {6, 7, 5, true, 6, 5, true},
        {7, 8, 5, false, 7, 8, false},
        {0, 3, 5, false, 0, 3, false},
        {end | 1, end | 1, 5, false, 6, 6, false},
        {end | 1, end | 1, 5, true, 6, 5, true},
        {2, 4, 5, false, 2, 4, true},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ":" << c.to << " len " << c.len);
        // The bounds need writable copies, since the call changes its arguments and the case table
        // is const.
        int from = c.from;
        int to = c.to;
        EXPECT_EQ(checkRange(from, to, c.len, c.clamp), c.usable);
        EXPECT_EQ(from, c.wantFrom);
        EXPECT_EQ(to, c.wantTo);
    }
}

// Here positions outside the array come round instead of failing: 7:8 of 5 becomes 2:3, and 0
// becomes 5. An accepted range may run backwards, as 4:2 does. With length 0 there is nothing to
// wrap onto, so the range is refused and its bounds stay.
TEST(NormRange, WrapsCyclically) {
    const RangeCase cases[] = {
        {7, 8, 5, false, 2, 3, true},  {0, 0, 5, false, 5, 5, true},  {4, 2, 5, false, 4, 2, true},
        {1, 1, 0, false, 1, 1, false}, {2, -1, 5, false, 2, 4, true},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ":" << c.to << " len " << c.len);
        int from = c.from;
        int to = c.to;
        EXPECT_EQ(normRange(from, to, c.len), c.usable);
        EXPECT_EQ(from, c.wantFrom);
        EXPECT_EQ(to, c.wantTo);
    }
}

// A script's integer index names the element it says: positions from
// 0x40000000 up were read as the codes of the last and the end-relative
// elements (a[2147483647] = 9 changed the last element of three).
TEST(ScriptPosition, LargePositionsAreWhatTheySay) {
    // The position is a long because some cases lie outside the range of int; the literals above
    // 2^32 need a 64-bit long.
    struct Case {
        long pos;
        int len;
        int element;  // what normPosition makes of the code; 0: none
    };
    // 1073741825 is 0x40000001: it names nothing in an array of three, but names itself once the
    // array has 1073741830 elements. 4294967297 is 2^32 + 1, which cut to 32 bits would name
    // element 1, and its negative would become -1 and name element 2.
    const Case cases[] = {
        {1, 3, 1},
        {3, 3, 3},
        {-1, 3, 2},
        {4, 3, 0},
        {2147483647, 3, 0},
        {1073741825, 3, 0},
        {4294967297L, 3, 0},
        {-4294967297L, 3, 0},
        {1073741825, 1073741830, 1073741825},
        {2147483647, 2147483647, 2147483647},
        {2147483000, 2147483647, 2147483000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << " of " << c.len);
        // The script's number first becomes a position code that depends on the length;
        // normPosition then resolves that code in place, which is why it is not const.
        int code = scriptPosition(c.pos, c.len);
        const bool inside = normPosition(code, c.len);
        EXPECT_EQ(inside ? code : 0, c.element);
    }
}

// Three ways to miss the array end differently: the read gives no value and reports the range, the
// deletion answers false, and the store throws. The last lines make sure that none of them touched
// element 3 or the element count.
TEST(ScriptPosition, ReadsStoresAndDeletesByThePositionWritten) {
    ErrorSink sink;
    const int values[] = {1, 2, 3};
    ValueRef array(new IarrayValue(values, 3));
    ValueRef far(new IntValue(2147483647));
    EXPECT_EQ(array->At(far.get(), nullptr), nullptr);
    EXPECT_EQ(sink.text, "index 2147483647 out of range [1:3]\n");
    Value* indexes[] = {far.get()};
    EXPECT_FALSE(array->deleteIndValue(1, indexes));
    // Cut to 32 bits this index would be 1 and the store would overwrite the first element with 9.
    // Taken at its full value it asks for an array too large to make, hence the exception.
    ValueRef wide(new BigIntValue(4294967297L));
    ValueRef nine(new IntValue(9));
    EXPECT_THROW(array->setIndValue(wide.get(), nine.get(), nullptr), EOutOfMemory);
    ValueRef last(new IntValue(3));
    // The read hands over a reference of its own, so it is adopted; the plain ValueRef constructor
    // would add a second one and leak the element.
    ValueRef element = ValueRef::adopt(array->At(last.get(), nullptr));
    EXPECT_EQ(integerOperand(element.get()), 3);
    EXPECT_EQ(array->size(0, -1), 3);
}

TEST(BaseArray, RangeErrorTexts) {
    ErrorSink sink;
    ValueRef array(new IarrayValue(3, 0));
    // rangeError reports and answers false, so a caller can return its result directly. Index 0 is
    // named in the message, while for -1 the number is left out.
    EXPECT_FALSE(array->rangeError(0, false));
    EXPECT_FALSE(array->rangeError(-1, false));
    EXPECT_EQ(sink.text, "index 0 out of range [1:3]\nindex out of range [1:3]\n");
}

TEST(BaseArray, NullMaskGrowsOnDemand) {
    ValueRef array(new IarrayValue(3, 7));
    auto* a = static_cast<IarrayValue*>(array.get());
    EXPECT_EQ(a->getNullMask(), nullptr);
    EXPECT_FALSE(a->isNull(1));
    // Null marks count from 0 and may lie past the elements: marking 5 in an array of three
    // creates a mask of 6 entries. Before that there is no mask at all, which reads as nothing
    // being null.
    a->setNull(5);
    ASSERT_NE(a->getNullMask(), nullptr);
    EXPECT_EQ(a->getNullMask()->size(), 6);
    EXPECT_TRUE(a->isNull(5));
    EXPECT_FALSE(a->isNull(4));
    EXPECT_FALSE(a->isNull(40));
    a->clearNull(5);
    // Position 40 lies beyond the mask, so there is nothing to clear; reading it, as above,
    // answers false.
    a->clearNull(40);
    EXPECT_FALSE(a->isNull(5));
}

TEST(BaseArray, NewArrayStartsAtCountZeroAndOneReleaseDestroysIt) {
    // The counters are static and shared by the tests, so they are set back before live(), made
    // less destroyed, is used.
    CountedValue::made = CountedValue::destroyed = 0;
    Value* c = new CollectionValue(2, nullptr);
    EXPECT_EQ(c->refCount(), 0);
    ValueRef item(new CountedValue);
    c->Insert(item.get(), "a", -1, false);
    // A new value starts at count 0, so a release must be preceded by a hold. This pair takes the
    // count to 1 and back to 0, which destroys the collection and drops its reference to the item.
    c->addRef();
    c->release();
    EXPECT_EQ(CountedValue::live(), 1);  // only our own hold is left
}

TEST(BaseArray, ColumnOfATableHeldElsewhereHoldsNoReference) {
    ValueRef table(new CollectionValue(0, nullptr, kOrdinaryFlags, VTTable));
    // The second hold is what makes the table count as held elsewhere. With it, setOfTable records
    // the link but takes no reference and sets no column flag, so the count stays at 2.
    ValueRef other(table.get());
    ValueRef column(new IarrayValue(2, 1));
    auto* col = static_cast<BaseArrayValue*>(column.get());
    col->setOfTable(table.get(), 1, 0);
    EXPECT_FALSE(col->hasFlag(kFlagTableColumn));
    EXPECT_EQ(table->refCount(), 2);
    EXPECT_EQ(col->OfTable(), table.get());
    EXPECT_EQ(col->IndInTable(), 1);
    col->setOfTable(nullptr, -1, 0);
    EXPECT_EQ(col->OfTable(), nullptr);
}

// A column taken from a temporary table keeps the table alive until the
// column is released; the release idiom drops the link before the count.
TEST(BaseArray, ColumnKeepsTemporaryTableAliveUntilReleased) {
    CountedValue::made = CountedValue::destroyed = 0;
    auto* table = new CollectionValue(0, nullptr, kOrdinaryFlags, VTTable);
    ValueRef cell(new CountedValue);
    table->Insert(cell.get(), "cell", -1, false);
    // Dropping our own hold leaves the cell to the table alone, so live() now tells whether the
    // table still exists.
    cell = ValueRef();
    auto* column = new IarrayValue(2, 1);
    table->Insert(column, "A", -1, false);
    // At this point nothing holds the table, whose count is 0. The link therefore takes a
    // reference and flags the column. The index is 2 because the cell was inserted first.
    column->setOfTable(table, 2, 0);
    EXPECT_TRUE(column->hasFlag(kFlagTableColumn));
    EXPECT_EQ(table->refCount(), 1);

    column->addRef();  // the reader's hold; the table holds the other
    EXPECT_EQ(CountedValue::live(), 1);
    // The column goes from count 2 to 1, but being flagged it also gives up the table's one
    // reference. The dying table releases the cell and its own hold on the column, so neither raw
    // pointer may be used afterwards.
    column->release();  // unlinks, the table dies and releases its column
    EXPECT_EQ(CountedValue::live(), 0);
}

// The integer of an item a loop step handed over (which it lets go), -1
// for none.
int itemNumber(Value* item) {
    ValueRef held = ValueRef::adopt(item);
    return held ? static_cast<int>(integerOperand(held.get())) : -1;
}

// getFirstItem opens a new loop level, getNextItem moves the innermost one, and upLevel closes it
// and brings back the position of the level outside. The loop opened on line two of the trace
// stands at 1 while the inner one starts again at 0, and goes on to 30 afterwards.
TEST(BaseArray, LoopLevelsNestIndependently) {
    const int values[] = {10, 20, 30};
    ValueRef array(new IarrayValue(values, 3));
    EXPECT_EQ(itemNumber(array->getFirstItem(nullptr)), 10);
    EXPECT_EQ(itemNumber(array->getNextItem(nullptr)), 20);
    EXPECT_EQ(itemNumber(array->getFirstItem(nullptr)), 10);  // inner loop
    EXPECT_EQ(array->getCurrentIndex(), 0);
    array->upLevel();
    EXPECT_EQ(array->getCurrentIndex(), 1);
    EXPECT_EQ(itemNumber(array->getCurrentItem(nullptr)), 20);
    EXPECT_EQ(itemNumber(array->getNextItem(nullptr)), 30);
    // The end of the elements is told by a null pointer. The level is then closed with upLevel,
    // after which the index is back at 0.
    EXPECT_EQ(array->getNextItem(nullptr), nullptr);
    array->upLevel();
    EXPECT_EQ(array->getCurrentIndex(), 0);

    ValueRef empty(new IarrayValue(0, 0));
    EXPECT_EQ(empty->getFirstItem(nullptr), nullptr);
    EXPECT_EQ(empty->getCurrentIndex(), 0);
}

// A store into an outer loop's variable needs that loop's position while
// inner loops over the same array run.
TEST(BaseArray, OuterLoopLevelsTellTheirOwnPositionAndItem) {
    const int values[] = {10, 20, 30};
    ValueRef array(new IarrayValue(values, 3));
    EXPECT_EQ(array->outerLoopIndex(0), -1);  // no loop open
    // The adopted temporary releases the item at once; the call is made for the loop position it
    // leaves behind.
    ValueRef::adopt(array->getFirstItem(nullptr));
    ValueRef::adopt(array->getNextItem(nullptr));
    ValueRef::adopt(array->getNextItem(nullptr));  // outermost at 2
    ValueRef::adopt(array->getFirstItem(nullptr));
    ValueRef::adopt(array->getNextItem(nullptr));   // middle at 1
    ValueRef::adopt(array->getFirstItem(nullptr));  // innermost at 0
    struct Row {
        int levelsOut;
        int position;
        // Row 0 is the innermost loop and higher numbers go outwards, so 1 finds the middle loop
        // at 20 and 2 the outermost at 30. A level that is not open, 3 or -1, gives index -1 and
        // no item.
        int item;
    } rows[] = {{0, 0, 10}, {1, 1, 20}, {2, 2, 30}, {3, -1, -1}, {-1, -1, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.levelsOut);
        EXPECT_EQ(array->outerLoopIndex(row.levelsOut), row.position);
        EXPECT_EQ(itemNumber(array->outerLoopItem(row.levelsOut, nullptr)), row.item);
    }
    // Closing the innermost loop shifts the numbering: the middle loop becomes level 0 and the
    // outermost level 1.
    array->upLevel();
    EXPECT_EQ(array->outerLoopIndex(1), 2);
    EXPECT_EQ(array->outerLoopIndex(0), 1);
}

TEST(BaseArray, LoopLevelsBeyondTenAreRefused) {
    ValueRef array(new IarrayValue(1, 5));
    // No level is closed between the turns, so they pile up to the limit. The array has one
    // element, hence a null answer afterwards comes from the limit and not from an empty array.
    for (int level = 0; level < BaseArrayValue::kLoopLevels; ++level) {
        ValueRef item = ValueRef::adopt(array->getFirstItem(nullptr));
        ASSERT_TRUE(item);
    }
    EXPECT_EQ(array->getFirstItem(nullptr), nullptr);
}

// A callable that answers a fixed value (with one reference, as calls do)
// and remembers its arguments.
class HookFunction : public Value {
public:
    // The answer is kept as a bare pointer without a reference, so whoever builds the function
    // must keep that value alive for as long as it may be called.
    explicit HookFunction(Value* answer) : Value(VTFunction, kOrdinaryFlags), answer_(answer) {}
    Value* run(int n, Value** args, Interpreter*) override {
        ++calls;
        argc = n;
        second = args[1];
        // The caller releases what it is given. Without this reference each call would take one
        // from the shared logicals.
        if (answer_ != nullptr) answer_->addRef();
        return answer_;
    }
    int calls = 0;
    int argc = 0;
    Value* second = nullptr;

private:
    Value* answer_;
};

// The veto goes by identity with the shared false object: an integer 0 or a missing answer lets
// the change through.
TEST(BaseArray, ItemChangeHookVetoesOnlyWithSharedFalse) {
    ErrorSink sink;
    ValueRef number(makeIntValue(0));
    struct Case {
        const char* what;
        Value* answer;
        bool allowed;
    };
    const Case cases[] = {
        {"shared false", sharedLogical(false), false},
        {"shared true", sharedLogical(true), true},
        {"no value", nullptr, true},
        {"integer 0", number.get(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef array(new IarrayValue(2, 0));
        auto* a = static_cast<BaseArrayValue*>(array.get());
        ValueRef fn(new HookFunction(c.answer));
        a->setItemChangeFunction(fn.get());
        ValueRef v(makeIntValue(4));
        ValueRef index(makeIntValue(1));
        EXPECT_EQ(a->OnItemChange(index.get(), v.get(), nullptr), c.allowed);
        // The function is called with three arguments, of which run() reads the second.
        EXPECT_EQ(static_cast<HookFunction*>(fn.get())->argc, 3);
    }
    // The count is back at 1, so the reference added in run() was released by OnItemChange.
    EXPECT_EQ(sharedLogical(false)->refCount(), 1);
}

TEST(BaseArray, ItemChangeWithoutFunctionOrValueIsAllowed) {
    ValueRef array(new IarrayValue(2, 0));
    auto* a = static_cast<BaseArrayValue*>(array.get());
    EXPECT_TRUE(a->OnItemChange(nullptr, nullptr, nullptr));
    ValueRef fn(new HookFunction(sharedLogical(false)));
    a->setItemChangeFunction(fn.get());
    // The function would veto, but with no value to judge it is not called at all, as its call
    // count shows.
    EXPECT_TRUE(a->OnItemChange(nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<HookFunction*>(fn.get())->calls, 0);
}

// The table link, the item-change function and the outer loop positions are
// kept together apart from the array; each keeps its own state whatever the
// others do, and an array without any answers the defaults.
TEST(BaseArray, TableLinkItemChangeAndOuterLoopsKeepTheirOwnState) {
    const int values[] = {10, 20, 30};
    ValueRef plain(new IarrayValue(values, 3));
    auto* p = static_cast<BaseArrayValue*>(plain.get());
    EXPECT_EQ(p->OfTable(), nullptr);
    EXPECT_EQ(p->IndInTable(), 0);
    EXPECT_EQ(p->getTableTag(), 0);
    EXPECT_EQ(p->itemChangeFunction(), nullptr);
    // Clearing a link that was never set must be harmless and leave the defaults standing.
    p->setOfTable(nullptr, 0, 0);
    EXPECT_EQ(p->OfTable(), nullptr);

    ValueRef table(new CollectionValue(0, nullptr, kOrdinaryFlags, VTTable));
    ValueRef other(table.get());
    ValueRef array(new IarrayValue(values, 3));
    auto* a = static_cast<BaseArrayValue*>(array.get());
    ValueRef fn(new HookFunction(nullptr));
    ValueRef item = ValueRef::adopt(a->getFirstItem(nullptr));
    item = ValueRef::adopt(a->getNextItem(nullptr));
    // This opens an inner loop, so position 1 of the outer loop has to be stored beside the link
    // and the function set next.
    item = ValueRef::adopt(a->getFirstItem(nullptr));  // an inner loop keeps position 1
    EXPECT_EQ(integerOperand(item.get()), 10);
    a->setItemChangeFunction(fn.get());
    a->setOfTable(table.get(), 2, 7);
    EXPECT_EQ(a->OfTable(), table.get());
    EXPECT_EQ(a->IndInTable(), 2);
    EXPECT_EQ(a->getTableTag(), 7);
    EXPECT_EQ(a->itemChangeFunction(), fn.get());
    a->upLevel();
    EXPECT_EQ(a->getCurrentIndex(), 1);
    a->setOfTable(nullptr, 0, 0);
    EXPECT_EQ(a->OfTable(), nullptr);
    EXPECT_EQ(a->itemChangeFunction(), fn.get());
    // One hold is ours and one is the array's; clearing the link has not touched the latter.
    // Setting the function to null gives it up and brings the count to 1.
    EXPECT_EQ(fn->refCount(), 2);
    a->setItemChangeFunction(nullptr);
    EXPECT_EQ(fn->refCount(), 1);
    EXPECT_EQ(table->refCount(), 2);
}

TEST(BaseArray, MembershipOfSingleValues) {
    ErrorSink sink;
    const int unsorted[] = {3, 1, 2};
    const int sorted[] = {1, 2, 2, 5};
    ValueRef plain(new IarrayValue(unsorted, 3));
    ValueRef ordered(new IarrayValue(sorted, 4));
    // The mark is a promise about the order of the elements and sorts nothing, so the values given
    // must already ascend.
    static_cast<BaseArrayValue*>(ordered.get())->setSortedMark(1);
    ValueRef two(makeIntValue(2));
    ValueRef three(makeIntValue(3));
    ValueRef five(makeIntValue(5));
    ValueRef twoReal(new RealValue(2.0));
    struct Case {
        Value* array;
        Value* item;
        bool in;
    };
    const Case cases[] = {
        {plain.get(), two.get(), true},    {plain.get(), five.get(), false},
        {ordered.get(), five.get(), true}, {ordered.get(), three.get(), false},
        {ordered.get(), two.get(), true},  {plain.get(), twoReal.get(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item->asString(nullptr, nullptr).cs() << " sorted "
                                        << (c.array == ordered.get()));
        // The answer is one of the two shared logicals, so comparing pointers is enough. The real
        // 2.0 counts as a member because it equals the integer 2.
        EXPECT_EQ(c.array->in(c.item), sharedLogical(c.in));
    }
    // A switch case that is an array matches its members.
    EXPECT_EQ(sw_eq(plain.get(), two.get(), nullptr), sharedLogical(true));
    EXPECT_EQ(sw_eq(plain.get(), five.get(), nullptr), sharedLogical(false));
    int pos = -1;
    // A failed search still sets pos, counted from 0: in {1, 2, 2, 5} the value 3 belongs at index
    // 3, in front of the 5.
    EXPECT_FALSE(static_cast<BaseArrayValue*>(ordered.get())->Search(three.get(), pos, true));
    EXPECT_EQ(pos, 3);  // where 3 would stand
}

TEST(BaseArray, SmallestAndLargestTakeTheFirstOfEquals) {
    const int values[] = {3, 7, 7, 1, 1};
    ValueRef array(new IarrayValue(values, 5));
    auto* a = static_cast<BaseArrayValue*>(array.get());
    // Both indexes count from 1 and name the first of equal elements: 7 stands at 2 and 3, 1 at 4
    // and 5.
    EXPECT_EQ(a->maxInd(), 2);
    EXPECT_EQ(a->minInd(), 4);
    ValueRef max(a->Max());
    EXPECT_EQ(integerOperand(max.get()), 7);

    ValueRef empty(new IarrayValue(0, 0));
    // An empty array yields a null value and not a null pointer, so the result can be asked for
    // its type.
    ValueRef none(static_cast<BaseArrayValue*>(empty.get())->Min());
    EXPECT_EQ(none->type(), VTNull);
}

TEST(BaseArray, NullElementIsTheSmallest) {
    const int values[] = {3, 7, 1};
    ValueRef array(new IarrayValue(values, 3));
    auto* a = static_cast<BaseArrayValue*>(array.get());
    // The mark counts from 0 and hits the 7, while minInd counts from 1 and answers 3, the place
    // of the 1.
    a->setNull(1);
    // It sorts first, yet takes part in no minimum.
    EXPECT_EQ(a->minInd(), 3);
    EXPECT_EQ(a->compare(1, 0, 0, 0, 0), -1);
    // The third argument turns the order round, so the null element now compares as the larger
    // one.
    EXPECT_EQ(a->compare(1, 0, 1, 0, 0), 1);
}

}  // namespace
