// Collections, arrays of values and value lists: names, positions, reads and
// assignments through index values and chains, appending, copies, order,
// and that every item is released exactly once.
#include "arrays/collectionvalues.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "array_test_support.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace collectionvalues_test {

namespace {

// The names of a collection, "" for unnamed, joined with ",".
std::string names(Value* c) {
    // Unnamed items leave an empty place, so three of them give ",,". An empty collection and one
    // unnamed item both give "", which is why tests of such cases look at the size as well.
    std::string text;
    for (int i = 0; i < c->size(0, -1); ++i) {
        if (i > 0) text += ",";
        text += c->nameAt(i);
    }
    return text;
}

// Takes a position from 1 or a position code. The answer -1 stands for no item as well as for an
// item that is not an integer, so the tests store no -1 where this is used to read.
int intAt(Value* c, int pos) {
    ValueRef item = ValueRef::adopt(c->at(pos, nullptr));
    return item && item->type() == VTInteger ? static_cast<int>(integerOperand(item.get())) : -1;
}

// A collection of the integers 1..n, unnamed.
ValueRef numbers(int n) {
    ValueRef c(new CollectionValue(0, nullptr));
    for (int i = 1; i <= n; ++i) {
        ValueRef v(makeIntValue(i));
        // Position -1 appends. The collection takes its own reference, so v may let go at the end
        // of the turn.
        c->Insert(v.get(), "", -1, false);
    }
    return c;
}

// Freeing a collection nested far deeper than the native stack allows
// (each level's free frees the level inside it) frees every level: the
// frees beyond the nesting limit wait for the outermost one instead of
// recursing, where 200,000 levels used to overflow the stack.
TEST(Collection, ADeeplyNestedCollectionIsFreedWhole) {
    // The difference is taken instead of resetting the counters. The one counted value sits at the
    // very bottom, so its destruction shows that the chain was freed down to the last level.
    const int before = CountedValue::destroyed;
    {
        ValueRef inner(new CountedValue());
        for (int i = 0; i < 200000; ++i) {
            ValueRef outer(new CollectionValue(0, nullptr));
            outer->Insert(inner.get(), "", -1, false);
            // The collection just made already holds the former inner one, so moving our hold
            // outwards leaves each level held by the level around it alone. When the block ends,
            // one release starts the whole chain.
            inner = outer;
        }
    }
    EXPECT_EQ(CountedValue::destroyed, before + 1);
}

// Bytes taken from the C allocator and not given back.
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    // With the address sanitizer its own allocator replaces malloc, so the C library's figures
    // would not show these blocks.
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks is the glibc count of bytes in allocated blocks, including the allocator's
    // rounding, so the limits in the tests below apply to real block sizes and not to requested
    // ones.
    return mallinfo2().uordblks;
#endif
}

// The names of the records the heap tests build.
const VunString kRecordFields[] = {"id", "name", "v"};

// Builds `n` records (record r's items made by `items(r)`, filed under
// kRecordFields) into `records` and answers the heap bytes a record took.
template <class Items>
size_t heapPerRecord(int n, std::vector<ValueRef>& records, Items items) {
    // The room for the handles is taken before the first measurement, or the growth of this vector
    // would be charged to the records.
    records.reserve(static_cast<size_t>(n));
    const size_t before = heapInUse();
    for (int r = 0; r < n; ++r) {
        ValueRef record(new CollectionValue(0, nullptr));
        auto* c = static_cast<CollectionValue*>(record.get());
        // The builder also gets the collection, so that it can reserve room before anything is
        // appended. The vector is gone at the end of the turn; what remains on the heap is what
        // the record holds.
        const std::vector<ValueRef> values = items(r, c);
        // The items are filed by index under kRecordFields, so a builder must not return more than
        // three.
        for (size_t k = 0; k < values.size(); ++k)
            c->appendNamed(values[k].get(), kRecordFields[k]);
        records.push_back(record);
    }
    // Whole bytes, rounded down; the many records spread one-time costs of the allocator thinly.
    return (heapInUse() - before) / static_cast<size_t>(n);
}

// A record (a collection of three named items) costs a small block and its
// entries: no name index and no room for ten items, which took some 600
// bytes a record beside its items.
TEST(Collection, ARecordOfThreeNamedItemsIsSmall) {
    // One integer is shared by the 4000 records, so the figure covers the collection and its
    // entries but not the items.
    ValueRef item(makeIntValue(1));
    std::vector<ValueRef> records;
    const size_t bytes = heapPerRecord(4000, records, [&](int, CollectionValue*) {
        return std::vector<ValueRef>{item, item, item};
    });
    // The limit leaves some slack for allocators; 4000 records may take up to 1,440,000 bytes
    // together.
    EXPECT_LE(bytes, 360u);
    EXPECT_EQ(intAt(records.back().get(), 3), 1);
    EXPECT_EQ(names(records.front().get()), "id,name,v");
}

// A record as a script builds it, {id = i, name = "r" + string(i), v = i *
// 0.5}, with its own integer, string and real and room for just its items:
// the string and the collection carry no table-column state, and the pooled
// values and string headers no link beside them. It took some 500 bytes a
// record when they did.
TEST(Collection, ARecordWithItsOwnValuesIsSmall) {
    constexpr int kRecords = 20000;
    std::vector<ValueRef> records;
    const size_t bytes = heapPerRecord(kRecords, records, [](int r, CollectionValue* c) {
        // Room for exactly three entries is taken up front, so no growth step leaves unused places
        // in the measurement.
        c->reserve(3);
        return std::vector<ValueRef>{ValueRef(makeIntValue(r)),
                                     ValueRef(new StringValue(("r" + std::to_string(r)).c_str())),
                                     ValueRef(new RealValue(r * 0.5))};
    });
    // This limit includes the integer, the string and the real of the record, unlike the one
    // above, where the item was shared.
    EXPECT_LE(bytes, 480u);
    // The last record was built with r = 19999, so its text and its integer show that the compact
    // form still answers by name and by position.
    ValueRef last = ValueRef::adopt(records.back()->at("name"));
    EXPECT_EQ(last->asString(nullptr, nullptr), "r19999");
    EXPECT_EQ(intAt(records.back().get(), 1), kRecords - 1);
}

TEST(Collection, ClashingNamesAreNumberedOrReplaced) {
    ErrorSink sink;
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        ValueRef c(new CollectionValue(0, nullptr));
        for (int i = 1; i <= 3; ++i) {
            ValueRef v(makeIntValue(i));
            // The answer is 1 for success in both modes. With replace the second and third x take
            // the place of the first, so one item with the value 3 remains; without it they are
            // stored as x1 and x2.
            EXPECT_EQ(c->Insert(v.get(), "x", -1, replace), 1);
        }
        EXPECT_EQ(names(c.get()), replace ? "x" : "x,x1,x2");
        // The first item keeps the plain name, so looking up x finds position 1 in either mode.
        EXPECT_EQ(c->name2index("x", -1), 1);
        EXPECT_EQ(intAt(c.get(), 1), replace ? 3 : 1);
    }
}

TEST(Collection, InsertOutsideReportsTheRangeError) {
    ErrorSink sink;
    ValueRef c = numbers(2);
    ValueRef v(makeIntValue(9));
    EXPECT_EQ(c->Insert(v.get(), "", 3, false), 0);
    EXPECT_EQ(sink.text, "index 3 out of range [1:2]\n");
    // The count of 1 is our own hold: a refused insertion must not keep a reference.
    EXPECT_EQ(v->refCount(), 1);
}

TEST(Collection, ReadsByPositionCodes) {
    ValueRef c = numbers(3);
    const struct {
        int pos;
        // With three items -1 means 3 - 1 = 2, so the last item needs kLastPosition or the
        // from-end flag with offset 0. Positions 4 and 0 find nothing, which intAt turns into -1.
        int want;
    } cases[] = {{1, 1}, {-1, 2}, {kLastPosition, 3}, {kFromEndPosition | 0, 3}, {4, -1}, {0, -1}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pos);
        EXPECT_EQ(intAt(c.get(), row.pos), row.want);
    }
}

TEST(Collection, StoreBeyondTheEndPadsWithNulls) {
    ValueRef c = numbers(3);
    ValueRef v(makeIntValue(50));
    // Storing at 5 in a collection of three fills position 4 with a null value, so no slot is left
    // without an item. Position 0 is refused.
    EXPECT_TRUE(c->set_at(5, v.get()));
    EXPECT_EQ(c->size(0, -1), 5);
    ValueRef fourth = ValueRef::adopt(c->at(4, nullptr));
    EXPECT_EQ(fourth->type(), VTNull);
    EXPECT_EQ(intAt(c.get(), 5), 50);
    EXPECT_FALSE(c->set_at(0, v.get()));

    ValueRef table(new CollectionValue(0, nullptr, kOrdinaryFlags, VTTable));
    ValueRef column = numbers(3);
    // The second hold keeps the link below from taking a reference to the table.
    ValueRef hold(table.get());
    static_cast<BaseArrayValue*>(column.get())->setOfTable(table.get(), 1, 0);
    // The same store that padded the free collection is refused for a column linked to a table,
    // whose length is thus not changed from outside.
    EXPECT_FALSE(column->set_at(5, v.get()));
}

TEST(Collection, AStoreOnePastTheEndIsNotMarkedNull) {
    // {position stored, count before, positions marked null after}: one past
    // the end, with a gap of nulls before it, and at the end again.
    struct Case {
        int count;
        int at;
        std::vector<int> nulls;  // 0-based
    };
    const Case cases[] = {{0, 1, {}}, {3, 4, {}}, {1, 4, {1, 2}}, {2, 3, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at);
        ValueRef c = numbers(k.count);
        auto* array = static_cast<BaseArrayValue*>(c.get());
        ValueRef v(makeIntValue(50));
        // Anyone who remembers the change count can tell that the items have changed, so a store
        // past the end must move it too.
        const unsigned before = array->changeCount();
        const unsigned flags = v->flags();
        ASSERT_TRUE(c->set_at(k.at, v.get()));
        EXPECT_NE(array->changeCount(), before);
        ASSERT_EQ(c->size(0, -1), k.at);
        EXPECT_EQ(intAt(c.get(), k.at), 50);
        // One reference is ours and one the collection's. The flags of the stored value must stay
        // as they were, because it is the same object that we hold.
        EXPECT_EQ(v->refCount(), 2);
        EXPECT_EQ(v->flags(), flags);
        for (int i = 0; i < k.at; ++i) {
            const bool null = std::find(k.nulls.begin(), k.nulls.end(), i) != k.nulls.end();
            EXPECT_EQ(c->isNull(i), null) << i;
        }
    }
    // A mask left longer than the items by a deletion marks no new item.
    ValueRef c = numbers(3);
    // The mark is set on the third item, counted from 0. The deletion removes that item, but the
    // mark can stay behind in the mask; the next store at position 3 has to clear it, or the 7
    // would read as null.
    c->setNull(2);
    ASSERT_TRUE(c->Delete(2, 1, 1));  // 0-based: the third item
    ASSERT_EQ(c->size(0, -1), 2);
    ValueRef v(makeIntValue(7));
    ASSERT_TRUE(c->set_at(3, v.get()));
    EXPECT_FALSE(c->isNull(2));
    EXPECT_EQ(intAt(c.get(), 3), 7);
}

TEST(Collection, AttributeListIsNotAnItem) {
    ValueRef c = numbers(1);
    ValueRef list = ValueRef::adopt(c->at("attlist"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->flags(), kFlagOrdinary);
    EXPECT_EQ(list->type(), VTCollection);
    // The first read may create the list, so a second read must give the same object; attributes
    // put into it would be lost otherwise.
    ValueRef again = ValueRef::adopt(c->at("attlist"));
    EXPECT_EQ(again.get(), list.get());
    EXPECT_EQ(c->size(0, -1), 1);
    // The special name has to match as a whole. A longer name is looked up as an ordinary item
    // and, being absent, gives a null pointer.
    EXPECT_EQ(c->at("attlists"), nullptr);
}

TEST(Collection, ReadsByNameCharAndNameList) {
    ValueRef c(new CollectionValue(0, nullptr));
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    c->Insert(one.get(), "a", -1, false);
    c->Insert(two.get(), "b", -1, false);

    ValueRef a(makeStringValue("a"));
    ValueRef byName = ValueRef::adopt(c->At(a.get(), nullptr));
    // The pointers are equal: a read by name hands out the item itself, not a copy.
    EXPECT_EQ(byName.get(), one.get());

    ValueRef letter(new CharValue('b'));
    ValueRef byChar = ValueRef::adopt(c->At(letter.get(), nullptr));
    EXPECT_EQ(byChar.get(), two.get());

    ValueRef missing(makeStringValue("zz"));
    ValueRef none = ValueRef::adopt(c->At(missing.get(), nullptr));
    // A missing name read through an index value gives a null value, unlike the lookup by plain
    // text in the previous test, which gives no value at all.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type(), VTNull);

    const VunString wanted[] = {"b", "nope", "a"};
    ValueRef list(new SarrayValue(wanted, 3));
    ValueRef picked = ValueRef::adopt(c->At(list.get(), nullptr));
    // The result follows the order of the list asked for, not that of the collection, and leaves
    // out a name that is not there: "b", "nope", "a" gives b and a.
    EXPECT_EQ(names(picked.get()), "b,a");
    EXPECT_EQ(intAt(picked.get(), 1), 2);
}

TEST(Collection, AssignmentsByNameAndChain) {
    ErrorSink sink;
    ValueRef c(new CollectionValue(0, nullptr));
    ValueRef v(makeIntValue(7));
    ValueRef a(makeStringValue("a"));
    ValueRef two(makeIntValue(2));
    Value* chain[] = {a.get(), two.get()};
    // The chain means "a", then position 2. The missing "a" is made as a new collection, and
    // storing at its position 2 pads position 1 with a null value.
    EXPECT_TRUE(c->setIndValue(2, chain, v.get(), nullptr));
    ValueRef inner = ValueRef::adopt(c->at("a"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->type(), VTCollection);
    EXPECT_EQ(inner->size(0, -1), 2);
    ValueRef first = ValueRef::adopt(inner->at(1, nullptr));
    EXPECT_EQ(first->type(), VTNull);
    EXPECT_EQ(intAt(inner.get(), 2), 7);

    ValueRef five(makeIntValue(5));
    // A name can create a missing level but a position cannot: the collection has one item, so 5
    // is refused with a message and nothing is stored.
    Value* bad[] = {five.get(), two.get()};
    EXPECT_FALSE(c->setIndValue(2, bad, v.get(), nullptr));
    EXPECT_EQ(sink.text, "index 5 out of range [1:1]\n");

    ValueRef list(new CollectionValue(0, nullptr));
    ValueRef attlist(makeStringValue("attlist"));
    EXPECT_TRUE(c->setIndValue(attlist.get(), list.get(), nullptr));
    // Storing under this name replaces the attribute list with the very object given, and the
    // number of items stays at 1.
    EXPECT_EQ(c->attlist(), list.get());
    EXPECT_EQ(c->size(0, -1), 1);
}

TEST(Collection, ChainedReadThroughARange) {
    // The three inner arrays are {10, 11}, {20, 21} and {30, 31}. The range picks the second and
    // third, and the next index is applied to each of them, which gives 20 and 30.
    ValueRef outer(new ArrayValue(VTUnknown));
    for (int k = 1; k <= 3; ++k) {
        const int values[] = {10 * k, 10 * k + 1};
        ValueRef inner(new IarrayValue(values, 2));
        outer->Insert(inner.get(), "", -1, false);
    }
    ValueRef range(new RangeValue(2, 3));
    ValueRef one(makeIntValue(1));
    Value* chain[] = {range.get(), one.get()};
    ValueRef firsts = ValueRef::adopt(outer->At(2, chain, nullptr));
    ASSERT_TRUE(firsts);
    // The gathered integers come back as a plain integer array and not as an array of values.
    ASSERT_EQ(firsts->type(), VTIarray);
    EXPECT_EQ(firsts->size(0, -1), 2);
    EXPECT_EQ(intAt(firsts.get(), 1), 20);
    EXPECT_EQ(intAt(firsts.get(), 2), 30);
}

TEST(Collection, NullsSortLastAndNamesFollowTheirItems) {
    ValueRef c(new CollectionValue(0, nullptr));
    ValueRef null(makeTypedNull(VTUnknown));
    ValueRef one(makeIntValue(1));
    c->Insert(null.get(), "n", -1, false);
    c->Insert(one.get(), "o", -1, false);
    auto* col = static_cast<CollectionValue*>(c.get());
    // In a collection the null item compares as the larger one, so it goes last; a null element of
    // a plain integer array compares as the smaller. The third argument reverses the order.
    EXPECT_EQ(col->compare(0, 1, 0, 0, 0), 1);
    EXPECT_EQ(col->compare(0, 1, 1, 0, 0), -1);
    col->swap(0, 1, 0, nullptr);
    EXPECT_EQ(names(c.get()), "o,n");
    // The lookup by name counts from 1. After the swap it must follow the items, or "n" would
    // still lead to the place that now holds "o".
    EXPECT_EQ(c->name2index("n", -1), 2);
    ValueRef found = ValueRef::adopt(c->at("o"));
    EXPECT_EQ(found.get(), one.get());
}

TEST(Collection, EveryItemIsReleasedOnce) {
    CountedValue::made = CountedValue::destroyed = 0;
    {
        ValueRef c(new CollectionValue(3, nullptr));
        ValueRef model(new CountedValue);
        // The model is copied once for each of the four places, which with the model itself makes
        // five live values.
        ValueRef copies(new CollectionValue(4, model.get()));
        EXPECT_EQ(CountedValue::live(), 5);
        c->Insert(model.get(), "m", -1, false);
        ValueRef deep(copies->makeCopy());
        ValueRef shallow(static_cast<CollectionValue*>(copies.get())->makeIncRefCopy());
        // The deep copy adds four values and the shallow one none, since it takes further
        // references to the same items: 5 + 4 = 9. Inserting the model into c added a reference,
        // too, but no value.
        EXPECT_EQ(CountedValue::live(), 9);
        EXPECT_TRUE(c->Delete(0, 2, 0));
        ValueRef values(new CollectionValue(0, nullptr));
        // Appending a collection adds its four items one by one and not the collection as a single
        // item.
        values->appendAssign(copies.get(), false, nullptr);
        EXPECT_EQ(values->size(0, -1), 4);
    }
}

// A copy of collections and arrays held in one another keeps every name,
// element type and sorted mark and shares nothing; one nested 100,000 deep
// (once copied and compared by recursion, overflowing the native stack)
// copies and compares as a shallow one does.
TEST(Collection, NestedHoldersCopyAndCompareAtAnyDepth) {
    ValueRef inner(new ArrayValue(VTInteger));
    // The temporary holder lives until the end of the statement, by which time the array has taken
    // its own reference.
    for (int i = 1; i <= 3; ++i) inner->Insert(ValueRef(makeIntValue(i)).get(), "", -1, false);
    static_cast<ArrayValue*>(inner.get())->setSortedMark(1);
    ValueRef named = numbers(2);
    named->Insert(inner.get(), "in", -1, false);
    ValueRef top(new CollectionValue(0, nullptr));
    top->Insert(named.get(), "n", -1, false);
    top->Insert(ValueRef(makeIntValue(7)).get(), "seven", -1, false);

    ValueRef copy(top->makeCopy());
    EXPECT_EQ(names(copy.get()), "n,seven");
    EXPECT_EQ(copy->asString(nullptr, nullptr), top->asString(nullptr, nullptr));
    // The comparison answers a logical value that has to be held while it is compared; equality
    // gives the shared true object.
    EXPECT_EQ(ValueRef(copy->eq(top.get())).get(), sharedLogical(true));
    ValueRef n = ValueRef::adopt(copy->at("n"));
    // A level of the copy must be a new object. If it were shared, the store into the copy further
    // down would show in the original.
    ASSERT_NE(n.get(), named.get());
    EXPECT_EQ(names(n.get()), ",,in");
    ValueRef in = ValueRef::adopt(n->at(3, nullptr));
    ASSERT_NE(in.get(), inner.get());
    // The cast tells an array of values from any other holder; element type and sorted mark could
    // not be asked for otherwise.
    auto* array = dynamic_cast<ArrayValue*>(in.get());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getElementType(), VTInteger);
    EXPECT_EQ(array->getSortedMark(), 1);
    // Changing the deepest array of the copy makes the two unequal, while the text of the original
    // array stays as it was.
    in->set_at(1, ValueRef(makeIntValue(9)).get());
    EXPECT_EQ(ValueRef(copy->eq(top.get())).get(), sharedLogical(false));
    EXPECT_EQ(inner->asString(nullptr, nullptr), "{ 1,2,3 }");

    constexpr int kDepth = 100000;
    // Wraps a collection of `leaf` integers in 100,000 one-item arrays. Two such chains for 1 and
    // 2 differ at the bottom alone, as {1} and {1, 2}, so a comparison has to go all the way down
    // to tell them apart.
    const auto nested = [](int leaf) {
        ValueRef v = numbers(leaf);
        for (int i = 0; i < kDepth; ++i) {
            ValueRef holder(new ArrayValue(VTNull));
            holder->Insert(v.get(), "", -1, false);
            v = holder;
        }
        return v;
    };
    ValueRef deep = nested(1);
    ValueRef deepCopy(deep->makeCopy());
    ValueRef other = nested(2);
    EXPECT_EQ(ValueRef(deep->eq(deepCopy.get())).get(), sharedLogical(true));
    EXPECT_EQ(ValueRef(deep->eq(other.get())).get(), sharedLogical(false));
    EXPECT_EQ(ValueRef(deep->neq(other.get())).get(), sharedLogical(true));
    EXPECT_EQ(ValueRef(deep->lse(deepCopy.get())).get(), sharedLogical(true));
    EXPECT_EQ(ValueRef(deep->match(deepCopy.get())).get(), sharedLogical(true));
}

TEST(Collection, AppendCopiesWhatIsHeldElsewhere) {
    ValueRef c = numbers(1);
    ValueRef shared = numbers(2);
    // With this hold the collection is in use elsewhere, so its two items have to reach c without
    // being taken away from it: 1 + 2 = 3.
    ValueRef extra(shared.get());
    c->appendAssign(shared.get(), false, nullptr);  // items of a collection
    EXPECT_EQ(c->size(0, -1), 3);
    ValueRef array(new IarrayValue(1, 4));
    // An array that is no collection goes in as a single item, which makes four.
    c->appendAssign(array.get(), false, nullptr);  // one item
    EXPECT_EQ(c->size(0, -1), 4);
    // The extra hold decides the next step: append may not change a collection that others hold,
    // so it answers a copy with five items and c keeps its four.
    ValueRef held(c.get());
    Value* result = c->append(array.get());  // a copy receives it
    ValueRef resultHold(result);
    EXPECT_NE(result, c.get());
    EXPECT_EQ(c->size(0, -1), 4);
    EXPECT_EQ(result->size(0, -1), 5);
}

TEST(Collection, MembershipOfNames) {
    ValueRef c(new CollectionValue(0, nullptr));
    ValueRef one(makeIntValue(1));
    c->Insert(one.get(), "k", -1, false);
    ValueRef k(makeStringValue("k"));
    ValueRef q(makeStringValue("q"));
    EXPECT_EQ(c->in_name(k.get()), sharedLogical(true));
    EXPECT_EQ(c->in_name(q.get()), sharedLogical(false));
    // An index that is no string is not a name, although the collection holds exactly this value
    // as an item.
    EXPECT_EQ(c->in_name(one.get()), sharedLogical(false));
}

TEST(Collection, ConvertsToTypedArrays) {
    ValueRef c(new CollectionValue(0, nullptr));
    ValueRef one(makeIntValue(1));
    ValueRef range(new RangeValue(4, 2));
    ValueRef real(new RealValue(-2.7));
    c->Insert(one.get(), "", -1, false);
    c->Insert(range.get(), "", -1, false);
    c->Insert(real.get(), "", -1, false);
    ValueRef ints(c->asIarrayValue(nullptr));
    // The items flatten into one row: 1, then the range 4:2 written out downwards as 4, 3, 2, then
    // -2.7 cut to -2. That makes five elements from three items.
    ASSERT_EQ(ints->size(0, -1), 5);
    const int want[] = {1, 4, 3, 2, -2};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<IarrayValue*>(ints.get())->item(i), want[i]);
    }
    ValueRef bits(c->asLarrayValue(nullptr));
    // The logical form has one element per item and does not spread the range.
    EXPECT_EQ(bits->size(0, -1), 3);
}

TEST(Array, ElementTypeIsFixedByTheFirstItem) {
    // The shared logicals used here have to exist before the first call of sharedLogical.
    InitLogicalValues();
    ValueRef array(new ArrayValue(VTNull));
    ValueRef text(makeStringValue("t"));
    ValueRef number(makeIntValue(5));
    // The array starts without an element type and takes the type of this string. The name given
    // is dropped, since an array has no named items.
    EXPECT_EQ(array->Insert(text.get(), "name", -1, false), 1);
    EXPECT_EQ(array->getType(1), VTString);
    EXPECT_EQ(names(array.get()), "");
    EXPECT_FALSE(array->set_at(1, sharedLogical(true)) && array->size(0, -1) == 0);
    // The integer does not match the element type, so it is converted to a string on its way in
    // and not refused.
    EXPECT_EQ(array->Insert(number.get(), "", -1, false), 1);  // converted
    ValueRef second = ValueRef::adopt(array->at(2, nullptr));
    EXPECT_EQ(second->type(), VTString);

    ValueRef ints(new ArrayValue(VTInteger));
    ValueRef null(makeTypedNull(VTUnknown));
    // A null fits any element type and leaves the one that was set.
    EXPECT_EQ(ints->Insert(null.get(), "", -1, false), 1);
    EXPECT_EQ(ints->getType(1), VTInteger);
}

// An untyped item (type 0) leaves the element type open: an item of a type
// after it must not fix the type the untyped item does not have, or the
// array would hold an item its own packet could not read back.
// The one-item array of a named object (whose copy is the object itself)
// holds it once; the reference its copy added was once kept for ever.
TEST(Array, TheArrayFormOfANamedObjectHoldsItOnce) {
    InitLogicalValues();
    ValueRef variable(new LocalVariableValue(VunString(""), -1, -1));
    // The count is compared with this value, whatever holds the variable has at the start.
    const int before = variable->refCount();
    {
        ValueRef array(variable->asArray());
        ASSERT_NE(array.get(), nullptr);
        // The array accounts for exactly one reference, which goes with it at the end of the
        // block.
        EXPECT_EQ(variable->refCount(), before + 1);
    }
    EXPECT_EQ(variable->refCount(), before);
}

TEST(Array, AnUntypedItemKeepsTheElementTypeOpen) {
    InitLogicalValues();
    // This value has type 0, unlike the typed null beside it; the two are treated differently when
    // the element type is settled.
    ValueRef untyped(new Value(kOrdinaryFlags));
    ValueRef number(makeIntValue(5));
    ValueRef null(makeTypedNull(VTUnknown));
    // The rule has to hold for the three ways into an array: insertion, a store one past the end
    // and appending.
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        ValueRef array(new ArrayValue(VTUnknown));
        for (Value* v : {null.get(), untyped.get(), number.get()}) {
            if (way == 0) {
                EXPECT_EQ(array->Insert(v, "", -1, false), 1);
            } else if (way == 1) {
                // Positions count from 1, so the size plus 1 is the place just behind the last
                // item.
                EXPECT_TRUE(array->set_at(array->size(0, -1) + 1, v));
            } else {
                // The array is held once and can be changed in place, so appending answers the
                // array itself.
                EXPECT_EQ(static_cast<ArrayValue*>(array.get())->appendAssign(v, false, nullptr),
                          array.get());
            }
        }
        EXPECT_EQ(array->getType(1), VTUnknown);
        ValueRef third = ValueRef::adopt(array->at(3, nullptr));
        // With the element type open the integer keeps its own type and is not converted.
        EXPECT_EQ(third->type(), VTInteger);
    }
    // Leading nulls do not keep it open.
    ValueRef ints(new ArrayValue(VTUnknown));
    // The null is passed over when the type is settled, so the integer after it fixes the type.
    EXPECT_EQ(ints->Insert(null.get(), "", -1, false), 1);
    EXPECT_EQ(ints->Insert(number.get(), "", -1, false), 1);
    EXPECT_EQ(ints->getType(1), VTInteger);
}

TEST(Array, OrdinaryFormsAndAppends) {
    ValueRef reals(new ArrayValue(VTNull));
    for (double x : {1.5, 2.5}) {
        ValueRef v(new RealValue(x));
        // Appending fixes the element type as insertion does: the first real makes this an array
        // of reals.
        reals->appendAssign(v.get(), false, nullptr);
    }
    auto* array = static_cast<ArrayValue*>(reals.get());
    ValueRef typed(array->asOrdinaryArrayValue(nullptr));
    ASSERT_EQ(typed->type(), VTRarray);
    // The elements of the plain array count from 0, so index 1 is the second value, 2.5.
    EXPECT_EQ(static_cast<RarrayValue*>(typed.get())->item(1), 2.5);

    ValueRef collections(new ArrayValue(VTCollection));
    // Collections have no plain array form, so the array answers itself and no new value is made.
    EXPECT_EQ(static_cast<ArrayValue*>(collections.get())->asOrdinaryArrayValue(nullptr),
              collections.get());

    ValueRef text(makeStringValue("t"));
    // A text cannot become a real, so the append answers a null pointer and leaves the two items
    // alone. The caller must keep its own pointer to the array and not overwrite it with the
    // result.
    EXPECT_EQ(reals->appendAssign(text.get(), false, nullptr), nullptr);
    EXPECT_EQ(reals->size(0, -1), 2);
    ValueRef copy(reals->makeCopy());
    EXPECT_EQ(copy->getType(1), VTReal);
    EXPECT_EQ(copy->getType(2), VTUnknown);
}

TEST(Values, HoldsOneReferencePerValue) {
    CountedValue::made = CountedValue::destroyed = 0;
    {
        // Seven values go into a list set up for 2, so it must grow and keep the references
        // already taken.
        Values list(2);
        for (int i = 0; i < 7; ++i) {
            ValueRef v(new CountedValue);
            // The list takes its own reference; v gives up ours at the end of the turn, which
            // leaves the list as the sole holder.
            list.Insert(v.get());
        }
        EXPECT_EQ(CountedValue::live(), 7);
        list.Delete(0);
        EXPECT_EQ(CountedValue::live(), 6);
        // Positions count from 0, so with six values left 5 is the last one and 6 answers a null
        // pointer instead of reading past the end.
        EXPECT_EQ(list.getAt(6), nullptr);
        ASSERT_NE(list.getAt(5), nullptr);
        std::unique_ptr<Values> copy(list.makeCopy());
        // The copy makes six new values and does not share the old ones, so 6 + 6 are alive.
        EXPECT_EQ(CountedValue::live(), 12);
        // The copy still exists after this and is destroyed at the end of the block, so FreeAll
        // has to leave it empty.
        copy->FreeAll();  // each value released once, not twice
        EXPECT_EQ(CountedValue::live(), 6);
    }
}

}  // namespace

namespace {

// A collection that is a referencing table column carries flag 0x80000; its
// items must not take that flag over, or releasing an item would try to
// unlink a value that is no array from a table.
TEST(Collection, ItemsDoNotTakeTheTableColumnFlag) {
    CountedValue::made = CountedValue::destroyed = 0;
    auto* table = new CollectionValue(0, nullptr, kOrdinaryFlags, VTTable);
    auto* column = new CollectionValue(0, nullptr);
    table->Insert(column, "A", -1, false);
    // Nothing holds the table yet, so the link takes a reference and the column gets its flag.
    column->setOfTable(table, 1, 0);
    ASSERT_TRUE(column->hasFlag(kFlagTableColumn));
    ValueRef item(new CountedValue);
    column->Insert(item.get(), "", -1, false);
    EXPECT_FALSE(item->hasFlag(kFlagTableColumn));
    // The ordinary flags of the item must still be there: the table column flag is the one to be
    // kept out.
    EXPECT_TRUE(item->hasFlag(kOrdinaryFlags));
    // Our hold comes on top of the table's. The release that follows unlinks the column, which
    // ends the table, which lets go of the column in turn.
    column->addRef();
    column->release();  // the table goes, and with it the column
    // The column's reference to the item is gone as well, so our own is left.
    EXPECT_EQ(item->refCount(), 1);
}

TEST(Collection, SharedLogicalsKeepTheirFlagsInsideContainers) {
    InitLogicalValues();
    ValueRef c(new CollectionValue(0, nullptr));
    EXPECT_EQ(c->Insert(sharedLogical(true), "", -1, false), 1);
    // The shared logical is one object for the whole program, so a container must not write its
    // own flags into it.
    EXPECT_EQ(sharedLogical(true)->flags(), kFlagOrdinary);
    // Assigning an empty holder destroys the collection, and the count of the shared value has to
    // come back to 1.
    c = ValueRef();
    EXPECT_EQ(sharedLogical(true)->refCount(), 1);
}

// ---- query text ------------------------------------------------------------------------------

// An item as text: a string's text, a string array's texts in braces.
std::string itemText(Value* c, int pos) {
    // The fallbacks "none" and "?" keep a missing item and one of an unexpected type apart in a
    // failure message.
    ValueRef item = ValueRef::adopt(c->at(pos, nullptr));
    if (!item) return "none";
    if (item->type() == VTString) return item->asString(nullptr, nullptr).cs();
    if (item->type() != VTSarray) return "?";
    auto* texts = static_cast<SarrayValue*>(item.get());
    std::string out = "{";
    for (int i = 0; i < texts->size(0, -1); ++i) {
        if (i > 0) out += ",";
        out += texts->text(i).cs();
    }
    return out + "}";
}

// Repeated names gather their texts in one string array. An empty part between two & gives an
// unnamed empty item, a part without = an empty text, and a second = ends the value. Text is
// decoded once or twice: "%41%2542" gives "A%42" after the first pass and "AB" after the second.
TEST(Collection, ReadsQueryText) {
    ErrorSink sink;
    const struct {
        const char* query;
        bool twice;
        const char* names;
        std::vector<std::string> items;
    } cases[] = {
        {"a=1&a=2&b=3", false, "a,b", {"{1,2}", "3"}},
        {"a=1&a=2&a=x", false, "a", {"{1,2,x}"}},
        {"x=1&&y", false, "x,,y", {"1", "", ""}},
        {"k=a+b%21=c", false, "k", {"a b!"}},
        {"%41%2542=v", false, "A%42", {"v"}},
        {"%41%2542=v", true, "AB", {"v"}},
        {"", false, "", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        ValueRef made(new CollectionValue(c.query, c.twice));
        EXPECT_EQ(names(made.get()), c.names);
        // The size is compared before the items are read. It also tells the empty query, which has
        // one unnamed empty item, from a collection without items, since names() gives "" for
        // both.
        ASSERT_EQ(made->size(0, -1), static_cast<int>(c.items.size()));
        for (size_t k = 0; k < c.items.size(); ++k) {
            EXPECT_EQ(itemText(made.get(), static_cast<int>(k) + 1), c.items[k]);
        }
    }
}

TEST(Collection, DamagedQueryTextGivesStringItems) {
    ErrorSink sink;
    // The text mixes sound escapes with broken ones (%2x, %zz and a lone %), a repeated name,
    // empty parts and a double escape, so that cutting it anywhere leaves another kind of damage.
    const std::string good = "a=1&a=%41%2x&b=x+y&&=%&c=%zz%2542";
    auto check = [](const std::string& text) {
        std::vector<char> exact(text.begin(), text.end());
        // The constructor gets no length, so the text must end with a zero byte.
        exact.push_back('\0');
        for (bool twice : {false, true}) {
            ValueRef made(new CollectionValue(exact.data(), twice));
            for (int p = 1; p <= made->size(0, -1); ++p) {
                ValueRef item = ValueRef::adopt(made->at(p, nullptr));
                // This ends the lambda for the text at hand and not the whole test, so the
                // remaining texts are still tried.
                ASSERT_TRUE(item);
                EXPECT_TRUE(item->type() == VTString || item->type() == VTSarray);
            }
        }
    };
    // Cuts the text after every byte, from the empty text to the whole, so that an escape may end
    // after its % or after one digit.
    for (size_t len = 0; len <= good.size(); ++len) check(good.substr(0, len));
    // The fixed seed makes the damaged texts the same in every run, so a failure can be repeated.
    std::mt19937 gen(20261217);
    for (int round = 0; round < 400; ++round) {
        std::string text = good;
        const int flips = 1 + static_cast<int>(gen() % 3);
        // The new byte may have any value. A zero ends the text early, and one above 127 is
        // negative where char is signed.
        for (int f = 0; f < flips; ++f) text[gen() % text.size()] = static_cast<char>(gen());
        check(text);
    }
}

// ---- assignment targets ----------------------------------------------------------------------

// Installs an assignment-target mark that every instruction carries or none.
class TargetMark {
public:
    // The two lambdas capture nothing and can therefore be stored as plain function pointers; one
    // lambda that captured `on` could not. The hook is global, so it outlasts this object until
    // another mark replaces it.
    explicit TargetMark(bool on) {
        if (on) {
            vunHooks().inAssignTarget = [](void*) { return true; };
        } else {
            vunHooks().inAssignTarget = [](void*) { return false; };
        }
    }
    // A stand-in for the running interpreter, which the hook alone reads.
    Interpreter* interp() { return reinterpret_cast<Interpreter*>(&dummy_); }

private:
    int dummy_ = 0;
};

TEST(Collection, SharedItemReadForAnAssignmentIsCopiedIntoItsSlot) {
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        ErrorSink sink;
        TargetMark mark(marked);
        const int values[] = {1, 2};
        ValueRef shared(new IarrayValue(values, 2));
        ValueRef c(new CollectionValue(0, nullptr));
        c->Insert(shared.get(), "", -1, false);
        // The item is held by us and by the collection. Read for an assignment it must be copied
        // first, or the assignment would change our value as well.
        ValueRef read = ValueRef::adopt(c->at(1, mark.interp()));
        ASSERT_TRUE(read);
        EXPECT_EQ(read.get() != shared.get(), marked);
        ValueRef slot = ValueRef::adopt(c->at(1, nullptr));
        // The copy has replaced the item in its slot, so a change made through the read reaches
        // the collection.
        EXPECT_EQ(slot.get(), read.get());
        // Unmarked, the array is held four times: by shared, the collection, read and slot.
        // Marked, the collection let go of it and the others hold the copy, which leaves 1.
        EXPECT_EQ(shared->refCount(), marked ? 1 : 4);
        // Without an interpreter there is no instruction to be marked.
        ValueRef plain = ValueRef::adopt(c->at(1, nullptr));
        EXPECT_EQ(plain.get(), read.get());
    }
}

TEST(Collection, SharedNamedItemReadForAnAssignmentIsCopiedUnlessItChangesInPlace) {
    struct Case {
        bool marked;
        unsigned flags;  // added to the shared item
        bool copied;
    } cases[] = {
        {false, 0, false},
        {true, 0, true},
        {true, kFlagInPlace, false},
        {true, kFlagInPlaceAlways, false},
        // An item that takes its slot's stores is assigned through, not replaced.
        {true, kFlagInterceptStore, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.marked << " " << k.flags);
        ErrorSink sink;
        TargetMark mark(k.marked);
        const int values[] = {1, 2};
        ValueRef shared(new IarrayValue(values, 2));
        shared->setFlag(k.flags);
        ValueRef c(new CollectionValue(0, nullptr));
        c->Insert(shared.get(), "items", -1, false);
        ValueRef name(makeStringValue("items"));
        // This goes through the name, while the test before went through the position; both must
        // apply the same rule.
        ValueRef read = ValueRef::adopt(c->At(name.get(), mark.interp()));
        ASSERT_TRUE(read);
        EXPECT_EQ(read.get() != shared.get(), k.copied);
        // The collection holds what the read handed out; the other holder
        // keeps the value it had.
        ValueRef slot = ValueRef::adopt(c->at("items"));
        EXPECT_EQ(slot.get(), read.get());
        EXPECT_EQ(shared->refCount(), k.copied ? 1 : 4);
        // Copied or not, the value read has the same elements.
        EXPECT_EQ(intAt(read.get(), 2), 2);
    }
}

// A class option is a preference held by the options collection and by its
// readers. Its copy is an instance of its current choice, so copying it into
// its slot on the way to an assignment lost the option: the slot then held
// one chosen value, which no longer takes the stores made to the option.
TEST(Collection, SharedPreferenceReadForAnAssignmentStaysInItsSlot) {
    ErrorSink sink;
    TargetMark mark(true);
    // The choices count from 0, so the preference starts at "plain".
    ValueRef styles(new PreferenceValue("plain|csv|html", 0, kOrdinaryFlags, nullptr));
    ValueRef options(new CollectionValue(0, nullptr));
    options->Insert(styles.get(), "style", -1, false);
    ValueRef name(makeStringValue("style"));
    ValueRef read = ValueRef::adopt(options->At(name.get(), mark.interp()));
    ASSERT_TRUE(read);
    // The item is shared and the read is marked, which would call for a copy by the rule above; a
    // preference is exempt and the same object comes back.
    EXPECT_EQ(read.get(), styles.get());
    ValueRef slot = ValueRef::adopt(options->at("style"));
    EXPECT_EQ(slot.get(), styles.get());
    EXPECT_FALSE(slot->isPreferenceInstance());
    // A store into the slot still chooses through the preference.
    ValueRef csv(makeStringValue("csv"));
    // The store finds the preference in the slot and picks "csv", which is choice 1. The object in
    // the slot is still the same afterwards.
    EXPECT_TRUE(options->set_at("style", csv.get()));
    ValueRef after = ValueRef::adopt(options->at("style"));
    EXPECT_EQ(after.get(), styles.get());
    EXPECT_EQ(static_cast<PreferenceValue*>(styles.get())->current(), 1);
}

TEST(Collection, MissingNameReadForAnAssignmentMakesALevel) {
    ErrorSink sink;
    ValueRef c(new CollectionValue(0, nullptr));
    ValueRef a(makeStringValue("a"));
    {
        TargetMark mark(false);
        ValueRef read = ValueRef::adopt(c->At(a.get(), mark.interp()));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type(), VTNull);
        // An ordinary read of a missing name must leave the collection as it was, or merely
        // looking would add items.
        EXPECT_EQ(c->size(0, -1), 0);
    }
    // This mark replaces the hook set in the block above, so the next read counts as part of an
    // assignment.
    TargetMark mark(true);
    ValueRef level = ValueRef::adopt(c->At(a.get(), mark.interp()));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->type(), VTCollection);
    EXPECT_EQ(names(c.get()), "a");
    ValueRef b(makeStringValue("b"));
    ValueRef one(makeIntValue(1));
    // The level handed out is the object stored under "a" and not a copy, so the store shows when
    // the item is read again.
    EXPECT_TRUE(level->setIndValue(b.get(), one.get(), nullptr));
    ValueRef stored = ValueRef::adopt(c->at("a"));
    EXPECT_EQ(intAt(stored.get(), 1), 1);
}

// ---- chains through positions and masks ------------------------------------------------------

TEST(Collection, ChainedReadThroughPositionsAndMasks) {
    ErrorSink sink;
    ValueRef c(new CollectionValue(0, nullptr));
    for (int k = 1; k <= 2; ++k) {
        // The first round makes {1, 2} under "p" and the second {3, 4} under "q".
        const int values[] = {2 * k - 1, 2 * k};
        ValueRef inner(new IarrayValue(values, 2));
        c->Insert(inner.get(), k == 1 ? "p" : "q", -1, false);
    }
    ValueRef s(makeStringValue("s"));
    // The third item is a string, no array. The working cases do not select it, and it makes
    // position 4 of the longer mask the first one past the items.
    c->Insert(s.get(), "", -1, false);
    ValueRef two(makeIntValue(2));
    // Positions 2, 1 followed by 2 give the second elements of q and p, 4 and 2, in the order
    // asked for. The mask "11" gives them in the order of the collection, 2 and 4. A selector that
    // reaches outside yields no value and a message.
    const struct {
        const char* what;
        ValueRef first;
        const char* result;
        const char* message;
    } cases[] = {
        {"positions", ValueRef(new IarrayValue(std::vector<int>{2, 1}.data(), 2)), "4,2", ""},
        {"mask", ValueRef(new LarrayValue(VunString("11"), 1)), "2,4", ""},
        {"position 0", ValueRef(new IarrayValue(std::vector<int>{0}.data(), 1)), "none",
         "index of of range\n"},
        {"mask past the items", ValueRef(new LarrayValue(VunString("0001"), 1)), "none",
         "index of of range\n"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The sink is shared by the cases, so the text of the one before has to go.
        sink.text.clear();
        Value* chain[] = {t.first.get(), two.get()};
        ValueRef result = ValueRef::adopt(c->At(2, chain, nullptr));
        std::string text = "none";
        if (result) {
            text = std::to_string(intAt(result.get(), 1)) + "," +
                   std::to_string(intAt(result.get(), 2));
            // The names travel with the items they belong to, so they tell the order as well as
            // the values do.
            EXPECT_EQ(names(result.get()), t.first->type() == VTIarray ? "q,p" : "p,q");
        }
        EXPECT_EQ(text, t.result);
        EXPECT_EQ(sink.text, t.message);
    }
}

// ---- renames, deletion of selections, deep visits -------------------------------------------

TEST(Collection, RenameKeepsNamesUnique) {
    ErrorSink sink;
    // The collection starts as "a,b," with an unnamed third item, and positions count from 0. A
    // rename is refused when another item has the name or the position is outside, and then
    // nothing changes; giving an item its own name succeeds.
    const struct {
        const char* what;
        int i;
        const char* name;
        bool done;
        const char* names;
    } cases[] = {
        {"free name", 1, "z", true, "a,z,"},
        {"its own name", 0, "a", true, "a,b,"},
        {"another item's name", 2, "b", false, "a,b,"},
        {"an unnamed item", 2, "c", true, "a,b,c"},
        {"outside", 3, "d", false, "a,b,"},
        {"to no name", 0, "", true, ",b,"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        ValueRef c = numbers(3);
        auto* collection = static_cast<CollectionValue*>(c.get());
        collection->rename(0, "a");
        collection->rename(1, "b");
        EXPECT_EQ(collection->rename(t.i, t.name), t.done);
        EXPECT_EQ(names(c.get()), t.names);
        for (int k = 0; k < 3; ++k) {
            const char* n = c->nameAt(k);
            if (n[0] != '\0') {
                // The lookup by name must follow each rename, and refused ones must leave it
                // alone. It counts from 1, hence k + 1.
                EXPECT_EQ(c->name2index(n, -1), k + 1);
            }
        }
    }
}

// Appending under a shared name gives what inserting under its text gives:
// a name met again is numbered, a name holding a zero byte is cut there.
TEST(Collection, AppendingUnderASharedNameNumbersARepeatedName) {
    ValueRef c(new CollectionValue(0, nullptr));
    auto* collection = static_cast<CollectionValue*>(c.get());
    const VunString key("k");
    for (int i = 0; i < 3; ++i) {
        ValueRef item(new IntValue(i));
        // The answer is 1 although the name stored may differ from the key: the second and third
        // items become k1 and k2.
        EXPECT_EQ(collection->appendNamed(item.get(), key), 1);
    }
    ValueRef cut(new IntValue(7));
    // The length is given so that the zero byte and the y become part of the string; the stored
    // name ends in front of the zero.
    EXPECT_EQ(collection->appendNamed(cut.get(), VunString("z\0y", 3)), 1);
    ValueRef unnamed(new IntValue(8));
    // An empty name leaves the item unnamed, so it is neither numbered nor entered as a clash.
    EXPECT_EQ(collection->appendNamed(unnamed.get(), VunString("")), 1);
    EXPECT_EQ(names(c.get()), "k,k1,k2,z,");
    EXPECT_EQ(c->name2index("k2", -1), 3);
}

TEST(Collection, DeletingASelectionItemDeletesWhatItSelects) {
    ErrorSink sink;
    const int values[] = {1, 2, 3, 4};
    ValueRef x(new IarrayValue(values, 4));
    ValueRef c(new CollectionValue(0, nullptr));
    {
        ValueRef range(new RangeValue(2, 3));
        // The selection stands for elements 2 and 3 of x. The block drops our holds on it and on
        // its range, which leaves the collection as its holder when it is deleted.
        ValueRef s(
            new SelectionValue(x.get(), SelectionValue::SliceIndex, range.get(), kOrdinaryFlags));
        c->Insert(s.get(), "s", -1, false);
    }
    // Deleting the item works through to what it selects: the collection loses its item and x two
    // of its four elements.
    EXPECT_TRUE(c->Delete(0, 1, 0));
    EXPECT_EQ(c->size(0, -1), 0);
    EXPECT_EQ(x->size(0, -1), 2);
}

TEST(Collection, ForEachDeepVisitsNestedArrays) {
    ErrorSink sink;
    // Doubles an integer, gives nothing for 0, answers type 0 for 3.
    vunHooks().callFunction = [](void*, int, void** argv, void*) -> void* {
        const long k = integerOperand(static_cast<Value*>(argv[0]));
        if (k == 0) return nullptr;
        // The answer goes out with one reference, as the caller expects; a fresh value has count
        // 0, so it is added here.
        Value* answer = k == 3 ? new Value(VTUnknown, kOrdinaryFlags) : makeIntValue(2 * k);
        answer->addRef();
        return answer;
    };
    ValueRef fn(makeIntValue(0));  // the hook stands in for any function
    ValueRef c = numbers(1);
    const int values[] = {2, 3, 4};
    ValueRef inner(new IarrayValue(values, 3));
    c->Insert(inner.get(), "x", -1, false);
    // The visit goes into the array and gathers the answers in one flat collection: 1, 2, 3, 4
    // give 2, 4, an untyped answer that is left out, and 8.
    ValueRef result(c->ForEachDeep(fn.get(), nullptr));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->type(), VTCollection);
    EXPECT_EQ(result->size(0, -1), 3);
    EXPECT_EQ(intAt(result.get(), 1), 2);
    EXPECT_EQ(intAt(result.get(), 2), 4);
    EXPECT_EQ(intAt(result.get(), 3), 8);
    // For 0 the function gives no answer. That ends the visit and the result is a null pointer,
    // not the items gathered so far.
    ValueRef zero(makeIntValue(0));
    c->Insert(zero.get(), "", -1, false);
    EXPECT_EQ(c->ForEachDeep(fn.get(), nullptr), nullptr);
}

}  // namespace

// ---- arrays of values: reads, attributes, assignments, deletions ---------------------------

namespace {

// An integer array of `values`, held.
ValueRef ints(std::vector<int> values) {
    // The vector is gone when this returns, so the array has to hold its own elements.
    return ValueRef(new IarrayValue(values.data(), static_cast<int>(values.size())));
}

// The elements of an integer array as "1,2,3"; "none" for no value.
std::string intsText(Value* v) {
    // "none" is kept apart from the "" of an empty array, since some conversions answer no value
    // and others an empty one.
    if (v == nullptr) return "none";
    std::string text;
    for (int p = 1; p <= v->size(0, -1); ++p) {
        if (p > 1) text += ",";
        // Null marks count from 0 and positions from 1, hence the two indexes for the same
        // element.
        text += v->isNull(p - 1) ? std::string("null") : std::to_string(intAt(v, p));
    }
    return text;
}

// An array of collections, each holding the named integers of one row.
ValueRef arrayOfRecords(const std::vector<std::vector<std::pair<const char*, int>>>& rows) {
    // The element type is set here and not left to the first record, so that an array without rows
    // is still one of collections.
    ValueRef array(new ArrayValue(VTCollection));
    for (const auto& row : rows) {
        ValueRef record(new CollectionValue(0, nullptr));
        for (const auto& [name, value] : row) {
            ValueRef v(makeIntValue(value));
            record->Insert(v.get(), name, -1, false);
        }
        array->Insert(record.get(), "", -1, false);
    }
    return array;
}

}  // namespace

TEST(Array, AnIndexNoItemAnswersIsAppliedToEveryCollection) {
    // A name is no position in an array, so it is passed on to the records and the answers are
    // gathered: "a" gives 1 and 3. If one record lacks the name there is no result at all, while
    // an array without records gives an empty one.
    const struct {
        const char* what;
        std::vector<std::vector<std::pair<const char*, int>>> rows;
        const char* name;
        const char* result;
    } cases[] = {
        {"every record has it", {{{"a", 1}, {"b", 2}}, {{"a", 3}}}, "a", "1,3"},
        {"one record lacks it", {{{"a", 1}, {"b", 2}}, {{"a", 3}}}, "b", "none"},
        {"no records", {}, "a", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        ValueRef array = arrayOfRecords(t.rows);
        ValueRef name(makeStringValue(t.name));
        ValueRef read = ValueRef::adopt(array->At(name.get(), nullptr));
        EXPECT_EQ(intsText(read.get()), t.result);
    }
    // An array whose element type is not the collection's passes nothing
    // on; what the array itself answers neither: a position reads the item.
    ValueRef untyped(new ArrayValue(VTNull));
    ValueRef a(makeStringValue("a"));
    // No element type says that the items are collections, so the name has nowhere to go.
    EXPECT_EQ(untyped->At(a.get(), nullptr), nullptr);
    ValueRef array = arrayOfRecords({{{"a", 1}}, {{"a", 2}}});
    ValueRef two(makeIntValue(2));
    ValueRef second = ValueRef::adopt(array->At(two.get(), nullptr));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type(), VTCollection);
}

TEST(Array, AttributesOfTheItemsAreGathered) {
    ValueRef array(new ArrayValue(VTNull));
    // A 0 here means that the item gets no attribute list, which leaves a gap in the middle.
    const int units[] = {5, 0, 7};
    for (int unit : units) {
        ValueRef item(makeStringValue("x"));
        if (unit != 0) {
            ValueRef list(new CollectionValue(0, nullptr));
            ValueRef v(makeIntValue(unit));
            list->Insert(v.get(), "unit", -1, false);
            // The qualified call goes straight to the base class, passing over any override, to
            // set the attribute list of the item itself.
            item->Value::set_at("attlist", list.get());
        }
        array->Insert(item.get(), "", -1, false);
    }
    ValueRef unit(makeStringValue("unit"));
    ValueRef gathered = ValueRef::adopt(array->attlistAt(unit.get(), nullptr));
    ASSERT_TRUE(gathered);
    EXPECT_EQ(gathered->type(), VTIarray);
    // The item without the attribute keeps its place as a null element, so the result lines up
    // with the items.
    EXPECT_EQ(intsText(gathered.get()), "5,null,7");

    ValueRef other(makeStringValue("scale"));
    // If no item has the attribute, the answer is a null pointer and not an array of nulls.
    EXPECT_EQ(array->attlistAt(other.get(), nullptr), nullptr);

    // The array's own attribute comes first.
    ValueRef own(new CollectionValue(0, nullptr));
    ValueRef nine(makeIntValue(9));
    own->Insert(nine.get(), "unit", -1, false);
    array->Value::set_at("attlist", own.get());
    ValueRef mine = ValueRef::adopt(array->attlistAt(unit.get(), nullptr));
    // This is the very value from the array's own list, so nothing was gathered from the items.
    EXPECT_EQ(mine.get(), nine.get());
}

TEST(Array, AssignmentOfAnotherTypeAppendsOnlyThroughAName) {
    ValueRef text(makeStringValue("t"));
    ValueRef number(makeIntValue(5));
    ValueRef one(makeIntValue(1));
    ValueRef name(makeStringValue("any"));
    ValueRef null(makeTypedNull(VTUnknown));

    ValueRef array(new ArrayValue(VTNull));
    // Position 1 of an empty array is one past the end, so the store appends and settles the
    // element type.
    EXPECT_TRUE(array->setIndValue(one.get(), text.get(), nullptr));  // fixes the type
    EXPECT_EQ(array->getType(1), VTString);
    // A store by position does not convert: the integer is refused and the string at 1 stays.
    // Insertion in the test further up does convert.
    EXPECT_FALSE(array->setIndValue(one.get(), number.get(), nullptr));
    EXPECT_EQ(array->size(0, -1), 1);
    // The array has no names, so the name selects nothing and the value is appended, converted to
    // the element type.
    EXPECT_TRUE(array->setIndValue(name.get(), number.get(), nullptr));  // appended as "5"
    ASSERT_EQ(array->size(0, -1), 2);
    ValueRef second = ValueRef::adopt(array->at(2, nullptr));
    EXPECT_EQ(second->type(), VTString);
    EXPECT_EQ(second->asString(nullptr, nullptr), "5");
    // A null may replace an element of any type. It goes into the existing slot, so the size stays
    // at 2.
    EXPECT_TRUE(array->setIndValue(one.get(), null.get(), nullptr));
    EXPECT_EQ(array->size(0, -1), 2);
}

TEST(Array, DeletionThroughSeveralIndexesReachesTheItems) {
    ErrorSink sink;
    // The array holds {1,2,3}, {4,5,6} and {7,8,9}, and the second index deletes the first element
    // of the items selected. Positions and mask entries outside are passed over, and a single -1
    // means 3 - 1 = 2. A single position outside, a range that does not fit and a name are
    // refused, with nothing deleted.
    const struct {
        const char* what;
        ValueRef first;
        bool done;
        const char* items;  // the items afterwards, "|" between
        const char* message;
    } cases[] = {
        {"range", ValueRef(new RangeValue(1, 2)), true, "2,3|5,6|7,8,9", ""},
        {"positions, one outside", ints({3, 9}), true, "1,2,3|4,5,6|8,9", ""},
        {"mask", ValueRef(new LarrayValue(VunString("0101"), 1)), true, "1,2,3|5,6|7,8,9", ""},
        {"position counted from the end", ValueRef(makeIntValue(-1)), true, "1,2,3|5,6|7,8,9", ""},
        {"position outside", ValueRef(makeIntValue(4)), false, "1,2,3|4,5,6|7,8,9",
         "index 4 out of range [1:3]\n"},
        {"invalid range", ValueRef(new RangeValue(2, 5)), false, "1,2,3|4,5,6|7,8,9", ""},
        {"name", ValueRef(makeStringValue("a")), false, "1,2,3|4,5,6|7,8,9", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        sink.text.clear();
        // The array is built anew for each case, because a deletion that succeeds changes its
        // items.
        ValueRef array(new ArrayValue(VTNull));
        for (int k = 0; k < 3; ++k) {
            ValueRef item = ints({3 * k + 1, 3 * k + 2, 3 * k + 3});
            array->Insert(item.get(), "", -1, false);
        }
        ValueRef one(makeIntValue(1));
        Value* chain[] = {t.first.get(), one.get()};
        EXPECT_EQ(array->deleteIndValue(2, chain), t.done);
        std::string items;
        // The three items themselves remain in every case; the deletion works inside them.
        for (int p = 1; p <= 3; ++p) {
            ValueRef item = ValueRef::adopt(array->at(p, nullptr));
            items += (p > 1 ? "|" : "") + intsText(item.get());
        }
        EXPECT_EQ(items, t.items);
        EXPECT_EQ(sink.text, t.message);
    }
}

TEST(Collection, IntegerConversionTruncatesRealsTowardZero) {
    // The bounds apply after the fraction is cut: 2147483647.9 and -2147483648.5 still fit into 32
    // bits, while 2147483648.0 does not. Values outside, and one that is no number, become null
    // elements instead of some arbitrary integer.
    const struct {
        double real;
        const char* result;
    } cases[] = {
        {2.7, "2"},
        {-2.7, "-2"},
        {2147483647.9, "2147483647"},
        {-2147483648.5, "-2147483648"},
        {2147483648.0, "null"},
        {-3e9, "null"},
        {1e300, "null"},
        {std::nan(""), "null"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.real);
        ValueRef c(new CollectionValue(0, nullptr));
        ValueRef real(new RealValue(t.real));
        c->Insert(real.get(), "", -1, false);
        ValueRef converted(c->asIarrayValue(nullptr));
        EXPECT_EQ(intsText(converted.get()), t.result);
    }
    ValueRef mixed(new CollectionValue(0, nullptr));
    ValueRef one(makeIntValue(1));
    ValueRef real(new RealValue(2.7));
    ValueRef pair = ints({3, 4});
    // A range whose start is the larger number counts down, here 7, 6, 5. With the array spread
    // out as well, four items make seven elements.
    ValueRef down(new RangeValue(7, 5));
    for (Value* v : {one.get(), real.get(), pair.get(), down.get()})
        mixed->Insert(v, "", -1, false);
    ValueRef converted(mixed->asIarrayValue(nullptr));
    EXPECT_EQ(intsText(converted.get()), "1,2,3,4,7,6,5");
}

// ---- conversions into tables and folders -------------------------------------------------

namespace {

// The layout of a table: "name:rows" per column, "," between; "none" for
// no table.
std::string layout(Value* v) {
    if (v == nullptr) return "none";
    // The type is tested before the cast below, which would not notice a value of another class.
    if (v->type() != VTTable) return "not a table";
    auto* table = static_cast<TableValue*>(v);
    std::string text;
    // Columns count from 1. A table without columns gives "", which differs from the "none" of a
    // failed conversion.
    for (int c = 1; c <= table->numCols(); ++c) {
        if (c > 1) text += ",";
        text += std::string(table->colName(c)) + ":" + std::to_string(table->AtCol(c)->size(0, -1));
    }
    return text;
}

// A collection of `items` under `names` ("" unnamed).
ValueRef collectionOf(const std::vector<ValueRef>& items, const std::vector<const char*>& names) {
    ValueRef c(new CollectionValue(0, nullptr));
    // The two lists run in step, so `names` needs at least as many entries as there are items.
    for (size_t i = 0; i < items.size(); ++i) c->Insert(items[i].get(), names[i], -1, false);
    return c;
}

// `message` with its "%s" replaced by the full type name of `v`.
std::string withType(std::string message, Value* v) {
    // The type name is taken from the value, so the expected messages need not spell it out. A
    // message without the mark comes back unchanged, and a second mark would stay.
    const size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, v->FullType().cs());
    return message;
}

// Makes the row {a = integer, b = text}, with columns of two types, for the conversions by rows.
ValueRef record(int a, const char* b) {
    ValueRef va(makeIntValue(a));
    ValueRef vb(makeStringValue(b));
    return collectionOf({va, vb}, {"a", "b"});
}

}  // namespace

TEST(Collection, ConvertsToATableByColumnsOrByRows) {
    ErrorSink sink;
    // A name on any item makes the items columns, and an unnamed column is then called A. Without
    // names the items are rows, and then each has to be a record: one item that is not, first or
    // later, fails the conversion. Columns of different lengths fail too, and an empty collection
    // gives a table without columns.
    const struct {
        const char* what;
        ValueRef source;
        const char* layout;
        const char* message;
    } cases[] = {
        {"named equal arrays",
         collectionOf({ints({1, 2}), ints({3, 4}), ints({5, 6})}, {"x", "y", "z"}), "x:2,y:2,z:2",
         ""},
        {"named arrays of sizes 2, 2, 3",
         collectionOf({ints({1, 2}), ints({3, 4}), ints({5, 6, 7})}, {"x", "y", "z"}), "none",
         "can not convert %s to a table: non-matching array sizes (2 vs. 3)\n"},
        {"one name among unnamed columns", collectionOf({ints({1}), ints({2})}, {"", "k"}),
         "A:1,k:1", ""},
        {"named scalars", collectionOf({ValueRef(makeIntValue(1))}, {"n"}), "n:1", ""},
        {"records", collectionOf({record(1, "x"), record(2, "y"), record(3, "z")}, {"", "", ""}),
         "a:3,b:3", ""},
        {"first item not a record", collectionOf({ints({1}), record(1, "x")}, {"", ""}), "none",
         "can not convert %s to table\n"},
        {"later item not a record",
         collectionOf({record(1, "x"), ValueRef(makeIntValue(3))}, {"", ""}), "none",
         "can not convert %s to table\n"},
        {"empty", ValueRef(new CollectionValue(0, nullptr)), "", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        sink.text.clear();
        // The result may be a null pointer, which the holder accepts and layout() shows as "none".
        ValueRef table(t.source->asTableValue(nullptr));
        EXPECT_EQ(layout(table.get()), t.layout);
        EXPECT_EQ(sink.text, withType(t.message, t.source.get()));
    }
}

TEST(Collection, RowsKeepTheirCellsAndColumnsAreNotShared) {
    ValueRef rows = collectionOf({record(1, "x"), record(2, "y")}, {"", ""});
    ValueRef table(rows->asTableValue(nullptr));
    ASSERT_EQ(layout(table.get()), "a:2,b:2");
    auto* t = static_cast<TableValue*>(table.get());
    // The cells 1 and 2 of the two rows come together in a typed integer array, not in an array of
    // values.
    EXPECT_EQ(t->AtCol(1)->type(), VTIarray);
    EXPECT_EQ(intsText(t->AtCol(1)), "1,2");
    ValueRef cell = ValueRef::adopt(t->AtCol(2)->at(2, nullptr));
    EXPECT_EQ(cell->asString(nullptr, nullptr), "y");

    ValueRef source = ints({1, 2});
    ValueRef named = collectionOf({source}, {"k"});
    ValueRef byColumns(named->asTableValue(nullptr));
    ValueRef nine(makeIntValue(9));
    // The store goes into the first column of the table. If the conversion had taken over the
    // array itself, the source would now begin with 9.
    static_cast<TableValue*>(byColumns.get())->AtCol(1)->set_at(1, nine.get());
    EXPECT_EQ(intsText(source.get()), "1,2");
}

TEST(Array, ConvertsToATableOfItsItems) {
    ErrorSink sink;
    auto arrayOf = [](std::vector<ValueRef> items) {
        ValueRef array(new ArrayValue(VTNull));
        for (const ValueRef& item : items) array->Insert(item.get(), "", -1, false);
        return array;
    };
    ValueRef reals(new RarrayValue(2, 0.5));
    // Integer arrays of equal length become columns named A, B, C. Their mismatch has its own
    // message, "[2 vs 1]", worded differently from that of a collection. Other element types take
    // the way of the collection, where unnamed items have to be records.
    const struct {
        const char* what;
        ValueRef source;
        const char* layout;
        const char* message;
    } cases[] = {
        {"three one-element arrays", arrayOf({ints({1}), ints({2}), ints({3})}), "A:1,B:1,C:1", ""},
        {"differing sizes", arrayOf({ints({1, 2}), ints({3})}), "none",
         "non matching array dimensions [2 vs 1]\n"},
        {"real arrays follow the collection rules", arrayOf({reals}), "none",
         "can not convert %s to table\n"},
        {"records follow the collection rules", arrayOf({record(1, "x"), record(2, "y")}),
         "a:2,b:2", ""},
        {"empty", ValueRef(new ArrayValue(VTIarray)), "", ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        sink.text.clear();
        ValueRef table(t.source->asTableValue(nullptr));
        EXPECT_EQ(layout(table.get()), t.layout);
        EXPECT_EQ(sink.text, withType(t.message, t.source.get()));
    }
    ValueRef array = ints({4, 5, 6});
    ValueRef single(array->asTableValue(nullptr));
    EXPECT_EQ(layout(single.get()), "A:3");
    // A single array becomes a one-column table that holds a copy, so later changes to the table
    // do not reach the array.
    EXPECT_NE(static_cast<TableValue*>(single.get())->AtCol(1), array.get());
}

TEST(Collection, ConvertsToAFolderOfVariables) {
    ValueRef one(makeIntValue(1));
    ValueRef two(makeIntValue(2));
    ValueRef c = collectionOf({one, two}, {"a", "b.c"});
    ValueRef folder(c->asFolderValue(nullptr));
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->type(), VTFolder);
    auto* f = static_cast<FolderValue*>(folder.get());
    VunObjectValue* a = f->table->atObj("a", false);
    ASSERT_NE(a, nullptr);
    // The variable holds the item itself, as the equal pointers show; the conversion to a folder
    // does not copy.
    EXPECT_EQ(a->getValue(nullptr), one.get());
    // A dotted name stays one name of this folder.
    VunObjectValue* dotted = f->table->atObj("b.c", false);
    ASSERT_NE(dotted, nullptr);
    EXPECT_EQ(dotted->getValue(nullptr), two.get());
}

TEST(Collection, ArrayFormOfAnImposedTypeConvertsEveryItem) {
    // One text that is no integer is enough to fail the conversion as a whole: "1", "x" gives no
    // array and not one with a null in second place.
    const struct {
        std::vector<const char*> texts;
        const char* result;
    } cases[] = {
        {{"1", "2"}, "1,2"},
        {{"1", "x"}, "none"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.result);
        ValueRef c(new CollectionValue(0, nullptr));
        for (const char* text : t.texts) {
            ValueRef v(makeStringValue(text));
            c->Insert(v.get(), "", -1, false);
        }
        ValueRef converted(c->asArrayValue(nullptr, VTInteger));
        EXPECT_EQ(intsText(converted.get()), t.result);
        // For the failing case there is no value to ask for its element type.
        if (converted) {
            EXPECT_EQ(converted->getType(1), VTInteger);
        }
    }
}

}  // namespace collectionvalues_test
