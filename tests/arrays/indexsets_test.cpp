// Index sets and selections: the combination of index values (and, or,
// invert), the folding of selection levels, writing through a selection
// with its widening, deletion, the selection operators, the limits of levels
// and nested iterations, and that every index and level is released.
#include "arrays/indexvalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "array_test_support.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace indexsets_test {

namespace {

// Both bounds are one-based and inclusive, so range(3, 8) covers six positions. An end below the
// start, such as range(2, 1), is an empty range, and a negative end is counted against the size of
// whatever the range is applied to.
ValueRef range(int from, int to) { return ValueRef(new RangeValue(from, to)); }
ValueRef position(int k) { return ValueRef(makeIntValue(k)); }
// The vector is a parameter and dies on return, so the tests rely on the array not keeping the
// pointer it is built from.
ValueRef positions(std::vector<int> list) {
    return ValueRef(new IarrayValue(list.data(), static_cast<int>(list.size())));
}
// One character stands for one element, with the first character for position 1. Thus "0110"
// selects positions 2 and 3, and describe() gives the same digits back after "L:".
ValueRef mask(const char* bits) { return ValueRef(new LarrayValue(VunString(bits), 1)); }
ValueRef name(const char* text) { return ValueRef(makeStringValue(text)); }

// An index value as text: "3:8", "4", "I:5 7", "L:0110", "none".
std::string describe(Value* v) {
    // Null must be caught before type() is called. It is also a regular outcome: an index
    // operation that refuses its operands returns null, and the tables expect "none" for it.
    if (v == nullptr) return "none";
    switch (v->type()) {
    case VTRange: {
        auto* r = static_cast<RangeValue*>(v);
        return std::to_string(r->start()) + ":" + std::to_string(r->end());
    }
    case VTInteger: return std::to_string(integerOperand(v));
    case VTIarray: {
        auto* list = static_cast<IarrayValue*>(v);
        std::string out = "I:";
        // item() and bit() count from 0, while the index values held in the list count from 1. An
        // empty list gives just "I:".
        for (int i = 0; i < list->size(0, -1); ++i) {
            if (i > 0) out += " ";
            out += std::to_string(list->item(i));
        }
        return out;
    }
    case VTLarray: {
        auto* bits = static_cast<LarrayValue*>(v);
        std::string out = "L:";
        for (int i = 0; i < bits->size(0, -1); ++i) out += bits->bit(i) ? "1" : "0";
        return out;
    }
    // No table expects "?", so a result of an unforeseen type fails its comparison instead of
    // passing unnoticed.
    default: return "?";
    }
}

// The result of an index operation (a new value or null) as text; the value
// is released.
std::string taken(Value* v) {
    // held lives until the return, after describe() has built its string, so v is still valid
    // while it is read.
    ValueRef held(v);
    return describe(v);
}

// The integers 10, 20, ... 10 * n.
ValueRef tens(int n) {
    // Element k holds 10 * k, so the text of a result tells which positions were picked: "40" can
    // only have come from position 4.
    std::vector<int> values;
    for (int i = 1; i <= n; ++i) values.push_back(10 * i);
    return ValueRef(new IarrayValue(values.data(), n));
}

// Only an integer array reaches the last line, so the text is sure to begin with "I:" and
// substr(2) leaves the bare numbers. An empty array gives "", which stays distinct from "none" for
// null.
std::string elements(Value* v) {
    if (v == nullptr) return "none";
    if (v->type() == VTInteger) return std::to_string(integerOperand(v));
    if (v->type() != VTIarray) return "?";
    return describe(v).substr(2);
}

// The data a selection resolves to, as text.
std::string resolvedText(SelectionValue* s) {
    // The copy is a new value holding the selected data, not another selection, which is why
    // elements() can read it. When nothing can be resolved the copy is null and the text is
    // "none".
    ValueRef data(s->MakeCopy(nullptr));
    return elements(data.get());
}

// The cast is unchecked: the caller must already know that v holds a selection. Where that is in
// question, as with newSelectionValue, the test asserts the type first.
SelectionValue* asSelection(const ValueRef& v) { return static_cast<SelectionValue*>(v.get()); }

// Builds a selection with exactly one level, at level index 0. Calling the constructor directly
// leaves out the handling of containers that are selections themselves, which newSelectionValue is
// tested for further down.
ValueRef select(Value* container, Value* index) {
    return ValueRef(
        new SelectionValue(container, SelectionValue::SliceIndex, index, kOrdinaryFlags));
}

// ---- andIndex --------------------------------------------------------------------------

// One combination of two index values and the index it gives.
struct IndexPair {
    const char* what;
    // The index already in force; an empty reference stands for no index so far and is passed as
    // null.
    ValueRef previous;
    // The index applied on top of the previous one.
    ValueRef next;
    // The text describe() gives for the result, "none" when the operation returns null.
    const char* expected;
};

// Each pair combined by `combine` for the integers 10, 20, ... 100, with no
// message written.
template <size_t N>
void expectCombined(Value* (*combine)(Value*, Value*, Value*), const IndexPair (&cases)[N]) {
    // The sink is opened before any row runs and is checked once after the last, so a message from
    // any pair fails the table. Pairs that ought to write a message therefore need a test of their
    // own.
    ErrorSink sink;
    ValueRef container = tens(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(taken(combine(c.previous.get(), c.next.get(), container.get())), c.expected);
    }
    EXPECT_EQ(sink.text, "");
}

// A position counts among the elements already selected, but two ranges, or a list or mask
// combined with a mask, are intersected by container position. The pair of ranges is where
// andIndex and pickIndex part: 3:8 with 5:20 gives 5:8 here, not the fifth selected element
// onwards.
TEST(AndIndex, CombinesEachPairOfIndexKinds) {
    // The set bits are at positions 2, 3, 5, 7 and 8, so position 3 gives 5 and the range 2:3
    // picks positions 3 and 5, which is the mask 00101000.
    ValueRef m = mask("01101011");
    // Positions that fall outside are treated differently by kind. In 3:8, position 9 gives 3 + 9
    // - 1 = 11, unclipped. A mask with too few set bits gives the empty range 1:0. A list indexed
    // by {3, 0, 1, 4} drops 0 and 4 and keeps the order asked for, 9 then 5.
    const IndexPair cases[] = {
        {"range, position", range(3, 8), position(2), "4"},
        {"range, range", range(3, 8), range(5, 20), "5:8"},
        {"range, position past its end", range(3, 8), position(9), "11"},
        {"range, disjoint range", range(3, 4), range(6, 9), "6:4"},
        {"range, integer array", range(3, 8), positions({1}), "none"},
        {"range, mask", range(2, 3), m, "L:00101000"},
        {"integer array, position", positions({5, 7, 9}), position(2), "7"},
        {"integer array, integer array", positions({5, 7, 9}), positions({3, 0, 1, 4}), "I:9 5"},
        {"integer array, mask", positions({2, 4, 9}), m, "L:01000000"},
        {"integer array, range", positions({5, 7}), range(1, 2), "none"},
        {"mask, position", m, position(3), "5"},
        {"mask, position beyond the set bits", m, position(9), "1:0"},
        {"mask, range", m, range(2, 3), "L:00101000"},
        {"mask, range to the end", m, range(4, -1), "L:00000011"},
        {"mask, integer array", m, positions({3, 4, 8}), "L:00100001"},
        {"mask, mask", m, mask("11110000"), "L:01100000"},
        {"masks of unequal length", m, mask("111"), "none"},
        {"position, anything", position(3), position(1), "none"},
        {"no previous index", ValueRef(), range(2, 4), "2:4"},
        {"next of another type", range(1, 3), ValueRef(new RealValue(1.0)), "none"},
    };
    expectCombined(andIndex, cases);
}

// Here a following range or list counts within the previous index instead of being intersected
// with it. Position and mask pairs behave as in andIndex, as the two marked rows show.
TEST(PickIndex, CountsRangesAndListsAmongTheSelectedPositions) {
    // For 2:5 the pick 2:3 gives 2 + 2 - 1 = 3 up to 2 + 3 - 1 = 4. An end that is too large is
    // cut to the previous end, so 3:9 gives 4:5. A pick starting just after the last element gives
    // an empty range, 4:3 for 2:3, while one starting further out gives null. In a list of picks,
    // entries past the end are dropped: {1, 3, 7} gives 2 and 4.
    const IndexPair cases[] = {
        {"range, range", range(2, 5), range(2, 3), "3:4"},
        {"range, range past its end", range(2, 5), range(3, 9), "4:5"},
        {"range, range right after it", range(2, 3), range(3, 4), "4:3"},
        {"range, range further out", range(2, 3), range(5, 6), "none"},
        {"range, empty range", range(2, 5), range(2, 1), "3:2"},
        {"integer array, range", positions({1, 3, 5, 6}), range(2, 3), "I:3 5"},
        {"integer array, range past its end", positions({5, 7}), range(2, 9), "I:7"},
        {"range, integer array", range(2, 5), positions({1, 3, 7}), "I:2 4"},
        {"range, position (as andIndex)", range(3, 8), position(2), "4"},
        {"mask, range (as andIndex)", mask("01101011"), range(2, 3), "L:00101000"},
        {"no previous index", ValueRef(), range(2, 4), "2:4"},
    };
    expectCombined(pickIndex, cases);
}

// The list has three entries, so position 4 is refused with a message that names the valid
// positions. This differs from a list of positions, whose outside entries are dropped silently,
// and from a range, which lets the position run past its end.
TEST(AndIndex, IntegerArrayPositionOutsideReportsItsRangeError) {
    ErrorSink sink;
    ValueRef container = tens(10);
    ValueRef list = positions({5, 7, 9});
    EXPECT_EQ(taken(andIndex(list.get(), position(4).get(), container.get())), "none");
    EXPECT_EQ(sink.text, "index 4 out of range [1:3]\n");
}

// The name is looked up in the container, which is why the combining functions take it as third
// argument. Both previous indexes cover all three elements, so a position in the container and one
// counted among the selected are the same number here. An unknown name gives null.
TEST(AndIndex, NameGivesItsPositionInTheContainer) {
    ErrorSink sink;
    ValueRef c(new CollectionValue(0, nullptr));
    // The elements end up in the order inserted, so "b" stands at 2 and "c" at 3.
    for (const char* n : {"a", "b", "c"}) c->Insert(position(1).get(), n, -1, false);
    EXPECT_EQ(taken(andIndex(range(1, 3).get(), name("c").get(), c.get())), "3");
    EXPECT_EQ(taken(andIndex(mask("111").get(), name("b").get(), c.get())), "2");
    EXPECT_EQ(taken(andIndex(range(1, 3).get(), name("z").get(), c.get())), "none");
}

// ---- orIndex ---------------------------------------------------------------------------

TEST(OrIndex, JoinsIndexesKeepingTheFirstOrder) {
    ErrorSink sink;
    // Two rows use this same array and its content is checked again after the loop: a join that
    // appended to its operand in place would spoil the second row and that last check.
    ValueRef first = positions({1, 2});
    // With a list and a range the list comes first whichever side it is on, so both orders of {1,
    // 5} and 4:6 give 1 5 4 6, with 5 not repeated. Only values the first list already holds are
    // skipped: 4 4 in the second list stays doubled. Joining with a mask gives a mask of that
    // mask's length, so position 6 is lost against four bits.
    const struct {
        const char* what;
        ValueRef previous;
        ValueRef next;
        const char* expected;
    } cases[] = {
        {"integer array, held position", first, position(2), "I:1 2"},
        {"integer array, new position", first, position(3), "I:1 2 3"},
        {"integer array, range", positions({1, 5}), range(4, 6), "I:1 5 4 6"},
        {"range, integer array", range(4, 6), positions({1, 5}), "I:1 5 4 6"},
        {"integer arrays", positions({3, 1}), positions({1, 4, 4, 2}), "I:3 1 4 4 2"},
        {"integer array, mask", positions({1, 6}), mask("0010"), "L:1010"},
        {"mask, integer array", mask("0010"), positions({2}), "L:0110"},
        {"masks", mask("0011"), mask("1001"), "L:1011"},
        {"masks of unequal length", mask("0011"), mask("1"), "none"},
        {"no previous index", ValueRef(), position(7), "7"},
        {"position first", position(1), positions({2}), "none"},
        {"other type", positions({1}), name("a"), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(taken(orIndex(c.previous.get(), c.next.get())), c.expected);
    }
    EXPECT_EQ(describe(first.get()), "I:1 2");  // the first operand stays
    EXPECT_EQ(sink.text, "");
}

// These pairs return null and write a message, unlike the refused pairs of the table above, which
// return null silently. A mask and a range give the same text in either order.
TEST(OrIndex, UnsupportedPairsSayNotImplemented) {
    const struct {
        ValueRef previous;
        ValueRef next;
        const char* message;
    } cases[] = {
        {range(1, 2), range(3, 4), "not implemented RR\n"},
        {range(1, 2), mask("11"), "not implemented LR\n"},
        {mask("11"), range(1, 2), "not implemented LR\n"},
        {range(1, 2), position(3), "not implemented Ri\n"},
        {mask("11"), position(1), "not implemented Li\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new sink for each row, because the whole text is compared and earlier messages must
        // not add up.
        ErrorSink sink;
        EXPECT_EQ(taken(orIndex(c.previous.get(), c.next.get())), "none");
        EXPECT_EQ(sink.text, c.message);
    }
}

// ---- invert ----------------------------------------------------------------------------

TEST(Invert, SelectsTheOtherElements) {
    ErrorSink sink;
    // A range becomes a list, since what remains on its two sides need not be one run: 2:3 of five
    // leaves 1, 4 and 5. Positions outside the container, such as 0 and 9 of three, exclude
    // nothing, and a repeated position counts once. A mask stays a mask.
    const struct {
        const char* what;
        int size;
        ValueRef index;
        const char* expected;
    } cases[] = {
        {"integer array with a repeat", 6, positions({2, 2, 5}), "I:1 3 4 6"},
        {"integer array beyond the size", 3, positions({0, 3, 9}), "I:1 2"},
        {"range", 5, range(2, 3), "I:1 4 5"},
        {"empty range", 3, range(2, 1), "I:1 2 3"},
        {"mask", 4, mask("0110"), "L:1001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The container is a temporary whose reference goes at the end of this statement, so the
        // selection has to hold it for invert() to know the size.
        ValueRef s = select(tens(c.size).get(), c.index.get());
        // invert() replaces the index of the level in place, which is why level 0 of the same
        // selection is read next.
        ASSERT_TRUE(asSelection(s)->invert());
        EXPECT_EQ(describe(asSelection(s)->levelIndex(0)), c.expected);
    }
}

// invert() works on one level only and does not fold two levels first, even where, as here, they
// come down to a single element.
TEST(Invert, RefusesOtherIndexesAndSeveralLevels) {
    ErrorSink sink;
    ValueRef container = tens(5);
    ValueRef byPosition = select(container.get(), position(2).get());
    EXPECT_FALSE(asSelection(byPosition)->invert());
    ValueRef twoLevels = select(container.get(), range(1, 4).get());
    // Adds position 2 as a second level on top of the range 1:4.
    asSelection(twoLevels)->updateSlice(SelectionValue::SliceIndex, position(2).get());
    EXPECT_FALSE(asSelection(twoLevels)->invert());
}

// ---- resolving and writing through --------------------------------------------------

TEST(Selection, SuccessiveIndexesPickAmongTheSelected) {
    ErrorSink sink;
    ValueRef x = tens(10);
    // Levels are folded the way pickIndex counts: 2:9 then 4:20 starts at 2 + 4 - 1 = 5 and stops
    // at 9, giving 50 to 90, where an intersection would have started at 40. A mask with too few
    // set bits resolves to empty data, whereas a position on top of a position resolves to nothing
    // at all.
    const struct {
        const char* what;
        ValueRef first;
        ValueRef second;
        const char* expected;
    } cases[] = {
        {"range then position", range(2, 9), position(3), "40"},
        {"positions then position", positions({5, 7, 9}), position(2), "70"},
        {"mask then position", mask("0110101100"), position(3), "50"},
        {"mask with too few set bits", mask("0100000000"), position(2), ""},
        {"range then range", range(2, 9), range(4, 20), "50 60 70 80 90"},
        {"positions then range", positions({5, 7, 9}), range(2, 3), "70 90"},
        {"range then positions", range(2, 9), positions({1, 3}), "20 40"},
        {"range with negative end", range(2, -1), position(8), "90"},
        {"position then position", position(3), position(1), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef s = select(x.get(), c.first.get());
        ValueRef extended = ValueRef::adopt(s->At(c.second.get(), nullptr));
        ASSERT_EQ(extended.get(), s.get());  // indexing extends the selection itself
        EXPECT_EQ(resolvedText(asSelection(s)), c.expected);
    }
}

// A write through further indexes adds them as levels, folds them, writes to the container and
// takes the levels off again. If they stayed, the next use of the selection would count from the
// wrong place.
TEST(Selection, WritesThroughTheFoldedIndex) {
    ErrorSink sink;
    ValueRef x = tens(10);
    ValueRef s = select(x.get(), range(2, 9).get());
    // The index comes first and the value second. Position 3 of 2:9 is element 4, so 40 becomes 0.
    EXPECT_TRUE(s->setIndValue(position(3).get(), position(0).get(), nullptr));
    EXPECT_EQ(elements(x.get()), "10 20 30 0 50 60 70 80 90 100");
    EXPECT_EQ(asSelection(s)->levelCount(), 1);  // the added level is gone again
    ValueRef second = select(x.get(), positions({5, 7, 9}).get());
    // The picks {2, 3} of {5, 7, 9} give 7 and 9, and the first of those is element 7, so 70
    // becomes 1.
    ValueRef picks = positions({2, 3});
    ValueRef first = position(1);
    // The chain holds raw pointers, so the two indexes are named variables that keep their values
    // alive during the call.
    Value* chain[] = {picks.get(), first.get()};
    EXPECT_TRUE(second->setIndValue(2, chain, position(1).get(), nullptr));
    EXPECT_EQ(asSelection(second)->levelCount(), 1);
    EXPECT_EQ(elements(x.get()), "10 20 30 0 50 60 1 80 90 100");
}

TEST(Selection, AssigningMoreElementsWidensTheRange) {
    ErrorSink sink;
    // The elements of the range are replaced as a block, so the array grows or shrinks, and the
    // level is rewritten to cover what was written: start 2 with four values ends at 2 + 4 - 1 =
    // 5. The stored end -2 stands for 3 in an array of five, since 4 and 5 survive, and the level
    // holds a plain end afterwards.
    const struct {
        const char* what;
        ValueRef index;
        std::vector<int> written;
        const char* content;
        const char* range;
    } cases[] = {
        {"four into two", range(2, 3), {7, 8, 9, 6}, "1 7 8 9 6 4 5", "2:5"},
        {"one into three", range(2, 4), {7}, "1 7 5", "2:2"},
        {"stored with a negative end", range(2, -2), {7, 8, 9, 6}, "1 7 8 9 6 4 5", "2:5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new array for each row, because every write changes its length.
        std::vector<int> start = {1, 2, 3, 4, 5};
        ValueRef x(new IarrayValue(start.data(), 5));
        ValueRef s = select(x.get(), c.index.get());
        ValueRef value = positions(c.written);
        EXPECT_TRUE(s->setValue(value.get(), nullptr));
        EXPECT_EQ(elements(x.get()), c.content);
        EXPECT_EQ(describe(asSelection(s)->levelIndex(0)), c.range);
    }
}

TEST(Selection, RefusedWriteNamesTheClasses) {
    ErrorSink sink;
    ValueRef x = tens(3);
    ValueRef s = select(x.get(), positions({5}).get());
    ValueRef value(new RealValue(1.5));
    EXPECT_FALSE(s->setValue(value.get(), nullptr));
    // The class names come from the shell's class table, which a unit test
    // lacks; the shell's tests check the whole text.
    EXPECT_NE(sink.text.find("can not assign '"), std::string::npos) << sink.text;
    // A refused assignment must leave the container as it was, without a partial write or an added
    // element.
    EXPECT_EQ(elements(x.get()), "10 20 30");
}

TEST(Selection, DeletingLeavesASelectionOfNothing) {
    ErrorSink sink;
    ValueRef x = tens(5);
    ValueRef s = select(x.get(), range(2, 3).get());
    EXPECT_TRUE(asSelection(s)->deleteSlice());
    EXPECT_EQ(elements(x.get()), "10 40 50");
    // After the deletion, positions 2 and 3 hold 40 and 50. Keeping the range would make the
    // selection point at these, so its index becomes a mask of the new length with no bit set.
    EXPECT_EQ(describe(asSelection(s)->levelIndex(0)), "L:000");
    EXPECT_EQ(resolvedText(asSelection(s)), "");
}

// delete x[sel][k]: the k-th selected element leaves the container (the
// deletion went to a copy of the selected data). The selection keeps its
// own levels.
TEST(Selection, DeletingByAFurtherIndexDeletesAmongTheSelected) {
    ErrorSink sink;
    struct Case {
        const char* name;
        ValueRef first;
        ValueRef second;
        const char* content;
    };
    // Further indexes count in the order of the selection, not of the container: position 3 of {6,
    // 1, 3} is element 3, so 30 goes. In the mask 011011 the set positions are 2, 3, 5 and 6, and
    // the picks 2:3 remove elements 3 and 5.
    const Case cases[] = {
        {"range", range(2, 5), position(2), "10 20 40 50 60"},
        {"positions", positions({6, 1, 3}), position(3), "10 20 40 50 60"},
        {"mask", mask("100110"), position(2), "10 20 30 50 60"},
        {"range then range", range(2, 5), range(2, 3), "10 20 50 60"},
        {"positions then range", positions({1, 3, 5, 6}), range(2, 3), "10 20 40 60"},
        {"mask then range", mask("011011"), range(2, 3), "10 20 40 60"},
        {"range then positions", range(2, 5), positions({1, 3}), "10 30 50 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each deletion shortens the array, so every row starts from a new one.
        ValueRef x = tens(6);
        ValueRef s = select(x.get(), c.first.get());
        Value* indexes[] = {c.second.get()};
        EXPECT_TRUE(s->deleteIndValue(1, indexes));
        EXPECT_EQ(elements(x.get()), c.content);
        EXPECT_EQ(asSelection(s)->levelCount(), 1);
    }
    EXPECT_EQ(sink.text, "");
}

// delete x[sel]: a selection used as the index deletes the elements it
// selects, in whichever array it was made (the deletion took the selected
// values for positions). The values 3 1 2 are all valid positions, so
// taking them for positions would delete other elements without a word.
TEST(Selection, DeletingThroughASelectionIndexDeletesTheSelected) {
    ErrorSink sink;
    ValueRef other = positions({7, 8, 9});
    // In the first row the mask 101 selects the values 3 and 2 at positions 1 and 3, and 1
    // remains. Read as positions, these values would remove elements 3 and 2 and leave 3, so the
    // expected text tells the two readings apart.
    const struct {
        const char* name;
        ValueRef container;  // the array the selection is made in; null: x itself
        ValueRef index;
        const char* content;
    } cases[] = {
        {"mask of the array itself", ValueRef(), mask("101"), "1"},
        {"positions", ValueRef(), positions({1, 3}), "1"},
        {"range", ValueRef(), range(2, 3), "3"},
        {"mask that selects nothing", ValueRef(), mask("000"), "3 1 2"},
        {"mask that selects everything", ValueRef(), mask("111"), ""},
        {"mask made in another array", other, mask("011"), "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValueRef x = positions({3, 1, 2});
        // For the last row the selection belongs to another array. Its positions 2 and 3 are what
        // counts, not the values 8 and 9 found there.
        ValueRef s = select(c.container ? c.container.get() : x.get(), c.index.get());
        EXPECT_TRUE(del_at(x.get(), s.get(), nullptr));
        EXPECT_EQ(elements(x.get()), c.content);
    }
    // The array the index was made in is only read; the deletion touches the first argument of
    // del_at alone.
    EXPECT_EQ(elements(other.get()), "7 8 9");
    EXPECT_EQ(sink.text, "");
}

// The two names are answered from the bounds of the range itself. They are not added as a level,
// so the selection can be used on unchanged.
TEST(Selection, FromAndToOfARange) {
    ErrorSink sink;
    ValueRef x = tens(10);
    ValueRef s = select(x.get(), range(3, 7).get());
    EXPECT_EQ(taken(s->At(name("from").get(), nullptr)), "3");
    EXPECT_EQ(taken(s->At(name("to").get(), nullptr)), "7");
    EXPECT_EQ(asSelection(s)->levelCount(), 1);
}

TEST(Selection, LogicalAnswerWithoutResolving) {
    ErrorSink sink;
    ValueRef x = tens(3);
    // The index alone decides the answer. The range 5:4 is empty and lies past the three elements,
    // yet it gives false and not an error. The value of the selected element plays no part in it.
    const struct {
        ValueRef index;
        bool expected;
    } cases[] = {
        {range(5, 4), false},  // beyond the container: never resolved
        {range(1, 1), true},
        {mask("000"), false},
        {mask("010"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.index.get()));
        ValueRef s = select(x.get(), c.index.get());
        EXPECT_EQ(s->asLogicalValue(nullptr), sharedLogical(c.expected));
    }
}

// ---- operators -------------------------------------------------------------------------

TEST(Selection, NotAndOrMakeSelectionsOfTheSameContainer) {
    // a selects 20 and 30, b selects 30 and 40. Their masks combine bit by bit to 0010 for land
    // and 0111 for lor, and nnot turns 0110 into 1001.
    ErrorSink sink;
    ValueRef x = tens(4);
    ValueRef a = select(x.get(), mask("0110").get());
    ValueRef b = select(x.get(), mask("0011").get());
    ValueRef inverted(a->nnot());
    ASSERT_TRUE(inverted);
    EXPECT_EQ(resolvedText(asSelection(inverted)), "10 40");
    ValueRef both(a->land(b.get()));
    ASSERT_TRUE(both);
    EXPECT_EQ(resolvedText(asSelection(both)), "30");
    ValueRef either(a->lor(b.get()));
    ASSERT_TRUE(either);
    EXPECT_EQ(resolvedText(asSelection(either)), "20 30 40");

    // The contents are equal but the array is a different object, and land refuses it: both
    // selections must be made in the same container. A plain array as operand is refused as well.
    ValueRef other = tens(4);
    ValueRef elsewhere = select(other.get(), mask("0011").get());
    EXPECT_EQ(a->land(elsewhere.get()), nullptr);
    EXPECT_EQ(a->land(x.get()), nullptr);
    ValueRef byRange = select(x.get(), range(1, 2).get());
    // nnot refuses a selection by range, although bit_nnot accepts one, as the next test shows.
    EXPECT_EQ(byRange->nnot(), nullptr);
}

TEST(Selection, BitNotInvertsACopyWhenShared) {
    ErrorSink sink;
    ValueRef x = tens(5);
    ValueRef s = select(x.get(), range(2, 3).get());
    // The second reference makes the selection shared. Changing it in place would change what the
    // other holder sees, so the result must be another object while s keeps its range 2:3.
    ValueRef alsoHeld(s.get());
    ValueRef inverted(s->bit_nnot());
    ASSERT_TRUE(inverted);
    EXPECT_NE(inverted.get(), s.get());
    EXPECT_EQ(describe(asSelection(s)->levelIndex(0)), "2:3");
    EXPECT_EQ(resolvedText(asSelection(inverted)), "10 40 50");
}

TEST(Selection, InPlaceArithmeticWritesBack) {
    ErrorSink sink;
    ValueRef x = tens(4);
    ValueRef s = select(x.get(), range(2, 3).get());
    ValueRef one = position(1);
    // The sum is written through to elements 2 and 3 and the selection itself comes back, not a
    // new array.
    EXPECT_EQ(s->addAssign(one.get(), nullptr), s.get());
    EXPECT_EQ(elements(x.get()), "10 21 31 40");
    // Position 9 does not exist in an array of four, so there is nothing to add to and the result
    // is null.
    ValueRef nothing = select(x.get(), positions({9}).get());
    EXPECT_EQ(nothing->addAssign(one.get(), nullptr), nullptr);
}

// Given a plain container, newSelectionValue makes a selection with one level; given a selection,
// it adds a level. A shared selection is copied first, so made keeps its single level while the
// copy resolves 2:9 and then position 3 to element 4.
TEST(Selection, NewSelectionExtendsAShareOnlyThroughACopy) {
    ErrorSink sink;
    ValueRef x = tens(10);
    ValueRef made(
        newSelectionValue(x.get(), SelectionValue::SliceIndex, range(2, 9).get(), kOrdinaryFlags));
    ASSERT_EQ(made->type(), VTSelection);
    // Held only so that the selection has a second holder; without it the test would no longer
    // exercise the shared case.
    ValueRef shared(made.get());
    ValueRef extended(newSelectionValue(made.get(), SelectionValue::SliceIndex, position(3).get(),
                                        kOrdinaryFlags));
    EXPECT_NE(extended.get(), made.get());
    EXPECT_EQ(asSelection(made)->levelCount(), 1);
    EXPECT_EQ(resolvedText(asSelection(extended)), "40");
}

// ---- limits and holding ------------------------------------------------------------------

TEST(Selection, ASixthLevelIsRefused) {
    ErrorSink sink;
    ValueRef x = tens(10);
    ValueRef s = select(x.get(), range(1, 10).get());
    // Counting starts at 2 because select() has already used the first level. The sink is checked
    // right after the loop, so the later message must come from the level beyond the limit.
    for (int k = 2; k <= SelectionValue::kMaxLevels; ++k) {
        EXPECT_TRUE(asSelection(s)->updateSlice(SelectionValue::SliceIndex, range(1, 9).get()));
    }
    EXPECT_EQ(sink.text, "");
    EXPECT_FALSE(asSelection(s)->updateSlice(SelectionValue::SliceIndex, position(1).get()));
    // Indexing meets the same limit as updateSlice and gives null. The refused attempts leave the
    // levels at the maximum, neither adding nor removing one.
    EXPECT_EQ(s->At(position(1).get(), nullptr), nullptr);
    EXPECT_EQ(asSelection(s)->levelCount(), SelectionValue::kMaxLevels);
    EXPECT_NE(sink.text.find("too many indexes"), std::string::npos);
}

TEST(Selection, AnEleventhNestedIterationIsRefused) {
    ErrorSink sink;
    ValueRef x = tens(3);
    ValueRef s = select(x.get(), range(1, 3).get());
    // Each getFirstItem opens an iteration that is not run to its end, so they nest on the one
    // selection. The item is dropped at once, since it is the open iteration that counts towards
    // the limit.
    for (int k = 0; k < SelectionValue::kMaxIterations; ++k) {
        Value* first = s->getFirstItem(nullptr);
        ASSERT_NE(first, nullptr);
        dropTemporary(first);
    }
    EXPECT_EQ(s->getFirstItem(nullptr), nullptr);
    EXPECT_NE(sink.text.find("too many nested loops"), std::string::npos);
    // One upLevel for each iteration that was opened. The refused call opened none, so it needs no
    // closing.
    for (int k = 0; k < SelectionValue::kMaxIterations; ++k) s->upLevel();
}

TEST(Selection, ReleasesContainerAndIndexes) {
    ErrorSink sink;
    // Compared with the count at the start instead of zero, so that objects alive for other
    // reasons do not matter.
    const int before = CountedValue::live();
    {
        ValueRef c(new CollectionValue(0, nullptr));
        for (int i = 0; i < 4; ++i) {
            ValueRef item(new CountedValue());
            c->Insert(item.get(), "", -1, false);
        }
        ValueRef s = select(c.get(), positions({1, 2, 3}).get());
        // The picks {1, 2} of {1, 2, 3} fold to the first two items, so the copy has two elements
        // and the deletion leaves two of four.
        ValueRef extended = ValueRef::adopt(s->At(positions({1, 2}).get(), nullptr));
        ValueRef data(asSelection(s)->MakeCopy(nullptr));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->size(0, -1), 2);
        EXPECT_TRUE(asSelection(s)->deleteSlice());
        EXPECT_EQ(c->size(0, -1), 2);
    }
    EXPECT_EQ(CountedValue::live(), before);
}

}  // namespace

}  // namespace indexsets_test
