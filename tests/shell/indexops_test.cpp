// Tests of the index, attribute, deletion, size and inline conversion
// operations run by the instruction loop: the element each one reads, what
// it leaves on the value stack and the this-stack, the messages of its
// failures, and the references it leaves behind.
#include "shell/interpreter.h"

#include <gtest/gtest.h>

#include "arrays/indexvalues.h"

#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "shell/valueprinters.h"
#include "values/vunstack.h"
#include "tests/shell/runfixture.h"
#include "values/classvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/propertyvalue.h"
#include "values/realvalues.h"
#include "values/wordvalues.h"

namespace {

// A container for the index operations: it records the positions, index
// lists and size questions it is asked, answers elements from its tables
// (with the one reference `at` and `At` hand over) and refuses what a test
// tells it to. Elements are borrowed from the test.
class Box : public TestValue {
public:
    // The type is the same for each box; the flags vary, because kFlagCollection decides whether
    // the index instruction treats the box as positional.
    explicit Box(unsigned flags = kOrdinaryFlags) : TestValue(kType, 0, flags) {}

    // The read by position, taken for a plain integer index on a positional container. It has its
    // own answer and its own record, so a test can tell which read was used.
    Value* at(int position, Interpreter*) override {
        positions.push_back(position);
        return handOut(positionAnswer);
    }
    // The read by an index value. `lastIndex` is stored without a reference and is meant for
    // comparison while the test still holds the index.
    Value* At(Value* index, Interpreter*) override {
        ++oneIndexReads;
        lastIndex = index;
        return handOut(indexAnswer);
    }
    // The read by a list of indexes. The numbers are copied during the call, so the record stays
    // valid after the instruction has released its operands.
    Value* At(int n, Value** indexes, Interpreter*) override {
        indexLists.push_back(numbersOf(n, indexes));
        return handOut(listAnswer);
    }
    using Value::At;
    // Both arguments are recorded as they come. The tests below see {0, -1} when the whole
    // container is asked for and a dimension and part for "$" in a later index.
    int size(int dimension, int part) override {
        sizeQuestions.push_back({dimension, part});
        return sizeAnswer;
    }
    int numInd() override { return dimensions; }
    // The name is kept as text, so the record does not depend on the index value living on.
    Value* attlistAt(Value* index, Interpreter*) override {
        attributeNames.push_back(index->asString(nullptr, nullptr).cs());
        return handOut(attributeAnswer);
    }
    // False means refused, which the instruction must turn into an error. A refused deletion is
    // counted as well.
    bool deleteIndValue(Value* index) override {
        lastIndex = index;
        ++deletions;
        return !refuseDelete;
    }
    // The form with a list also serves a deletion by one index, which arrives here with n = 1; see
    // DeleteByIndexAsksTheContainer.
    bool deleteIndValue(int n, Value** indexes) override {
        indexLists.push_back(numbersOf(n, indexes));
        ++deletions;
        return !refuseDelete;
    }
    // The three conversions share one answer, handed back without an added reference, unlike the
    // element reads. Null, the default, means that the box refuses to be converted.
    Value* asIntValue(Interpreter*) override { return conversionAnswer; }
    Value* asRealValue(Interpreter*) override { return conversionAnswer; }
    Value* asStringValue(Interpreter*) override { return conversionAnswer; }

    // Turns an index list into numbers that can be compared. An index that is no integer is
    // recorded as -1, so the list {"k"} becomes {-1}.
    static std::vector<long> numbersOf(int n, Value** indexes) {
        std::vector<long> numbers;
        for (int k = 0; k < n; ++k)
            numbers.push_back(indexes[k]->type() == VTInteger ? integerOperand(indexes[k]) : -1);
        return numbers;
    }

    // These answers are borrowed from the test. One left null makes the matching read find no
    // element, which is how the failure tests provoke their errors.
    Value* positionAnswer = nullptr;
    Value* indexAnswer = nullptr;
    Value* listAnswer = nullptr;
    Value* attributeAnswer = nullptr;
    Value* conversionAnswer = nullptr;
    int sizeAnswer = 0;
    int dimensions = 1;
    bool refuseDelete = false;

    std::vector<int> positions;
    int oneIndexReads = 0;
    Value* lastIndex = nullptr;
    std::vector<std::vector<long>> indexLists;
    std::vector<std::pair<int, int>> sizeQuestions;
    std::vector<std::string> attributeNames;
    int deletions = 0;

private:
    // Adds the one reference that the reader is expected to take over or release; the test's own
    // hold on the element is not touched. Null passes through as "no element".
    static Value* handOut(Value* v) {
        if (v != nullptr) v->addRef();
        return v;
    }
};

// The argument marker the compiler pushes before a list of indexes.
Value* newMarker() { return new RWordValue(VunString("term"), 300); }

// Adds to the run fixture a list of held values, so that reference counts can be checked after a
// run has dropped its own references.
class IndexOpsTest : public RunFixture {
protected:
    // Messages of the value layer and of the error functions reach the
    // interpreter's error writer; its lines stay in the fixture's sink.
    void SetUp() override {
        RunFixture::SetUp();
        makeCurrentKeepingOutput();
    }
    // Drops the test's holds while the interpreter still runs.
    void TearDown() override {
        // The stack is emptied before the holds are dropped, and both come before the base class
        // takes the interpreter down.
        clearStack();
        kept_.clear();
        RunFixture::TearDown();
    }
    // Keeps `v` alive for the whole test (one reference).
    template <class T>
    T* keep(T* v) {
        // The new value's count is then 1, the base of the counts expected below: a second
        // reference usually belongs to the instruction that pushes the value, to a variable or to
        // the stack.
        kept_.emplace_back(v);
        return v;
    }
    // Pushes the argument marker and the integers `indexes` in source order.
    void pushIndexes(const std::vector<int>& indexes) {
        pushValue(newMarker());
        for (int n : indexes) pushInt(n);
    }
    std::vector<ValueRef> kept_;
};

// ---- 68: index read ----

// A plain integer reads through the string's `at`: a negative position p
// stands for length + p, as `at` defines it.
TEST_F(IndexOpsTest, IntegerIndexOnStringReadsByPositionFromEitherEnd) {
    // Positions count from 1. With length 5, index -1 stands for 5 - 1 = 4, the second 'l', and -4
    // stands for 1, the 'h'.
    struct Row {
        int index;
        char expected;
    } rows[] = {{1, 'h'}, {2, 'e'}, {5, 'o'}, {-1, 'l'}, {-4, 'h'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        clearStack();
        const int first = pushString("hello");
        pushInt(row.index);
        op(OcIndex);
        // The run starts at this row's first instruction; the code of earlier rows is still in the
        // list and is not run again.
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top()->type(), VTInteger);
        // A character is an integer value with the subtype VTChar, so type and subtype are both
        // needed to tell it from a plain number.
        EXPECT_EQ(top()->subtype(), VTChar);
        EXPECT_EQ(integerOperand(top()), row.expected);
    }
}

TEST_F(IndexOpsTest, RangeIndexOnStringGoesToItsAtAndMakesNoSelection) {
    const int first = pushString("hello");
    pushValue(new RangeValue(2, 4));
    op(OcIndex);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    ASSERT_EQ(top()->type(), VTString);
    // The range includes both ends: positions 2 to 4 of "hello" are 'e', 'l' and 'l'. The result
    // is a new string and not a selection of the old one.
    EXPECT_STREQ(static_cast<StringValue*>(top())->text().cs(), "ell");
}

TEST_F(IndexOpsTest, OnlyPlainIntegerOnPositionalContainerReadsWithAt) {
    struct Row {
        const char* name;
        unsigned flags;
        Value* index;
        bool byPosition;
    } rows[] = {
        {"positional, plain integer", kOrdinaryFlags | kFlagCollection, new IntValue(3), true},
        {"positional, 64-bit integer", kOrdinaryFlags | kFlagCollection, new BigIntValue(3), false},
        {"positional, string", kOrdinaryFlags | kFlagCollection, new StringValue("a"), false},
        {"not positional, plain integer", kOrdinaryFlags, new IntValue(3), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        Box* box = keep(new Box(row.flags));
        IntValue* element = keep(new IntValue(77));
        // Both reads answer the same element, so the result does not show which was used; the
        // records of the box do.
        box->positionAnswer = element;
        box->indexAnswer = element;
        const int first = pushValue(box);
        pushValue(row.index);
        op(OcIndex);
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top(), element);
        // Exactly one of the two reads takes place. The positional one needs the collection flag
        // and a plain integer together; a 64-bit integer with the same value 3 does not qualify.
        EXPECT_EQ(box->positions.size(), row.byPosition ? 1u : 0u);
        EXPECT_EQ(box->oneIndexReads, row.byPosition ? 0 : 1);
        if (row.byPosition) {
            EXPECT_EQ(box->positions[0], 3);
        }
    }
}

TEST_F(IndexOpsTest, ElementReferenceMovesToTheStack) {
    Box* box = keep(new Box);
    IntValue* element = keep(new IntValue(1000));
    box->indexAnswer = element;
    const int first = pushValue(box);
    pushString("k");
    op(OcIndex);
    // Taken before the run, when the test and the push instruction hold the box. The same count
    // afterwards shows that the container's place on the stack was released.
    const int boxRefs = box->refCount();
    EXPECT_EQ(run(first), 1);
    // The reference added by the box goes to the stack as it is. One more here would be a leak,
    // one fewer would leave the stack with an element it does not own.
    EXPECT_EQ(element->refCount(), 2);  // the test's and the stack's
    EXPECT_EQ(box->refCount(), boxRefs);
    clearStack();
    EXPECT_EQ(element->refCount(), 1);
}

TEST_F(IndexOpsTest, VariableContainerIsReadThroughItsValue) {
    Box* box = keep(new Box);
    IntValue* element = keep(new IntValue(5));
    box->indexAnswer = element;
    auto* variable = keep(new GlobalVariableValue(VunString("g"), box));
    const int first = pushValue(variable);
    pushString("k");
    op(OcIndex);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    // The variable is the operand, but the box inside it is read; the result is the element
    // itself.
    EXPECT_EQ(top(), element);
    EXPECT_EQ(box->oneIndexReads, 1);
}

TEST_F(IndexOpsTest, UnlinkFlagUnlinksAVariableContainerFirst) {
    Box* box = keep(new Box);
    // The box answers itself as the element, so the read succeeds without another value; the calls
    // made on the variable are what matters here.
    box->indexAnswer = box;
    for (bool flagged : {false, true}) {
        SCOPED_TRACE(flagged);
        clearStack();
        auto* variable = keep(new TestValue(VTGlobalVariable));
        // The variable is a TestValue with the type of a global variable: it answers getValue with
        // the box and counts the calls made on it.
        variable->answers["getValue"] = box;
        const int first = pushValue(variable);
        pushString("k");
        const int read = op(OcIndex);
        if (flagged) at(read)->flags |= VunInstr::kUnlink;
        EXPECT_EQ(run(first), 1);
        // Reading does not unlink by itself; the flag on the instruction asks for it. The value is
        // fetched once in both cases.
        EXPECT_EQ(variable->count("Unlink"), flagged ? 1 : 0);
        EXPECT_EQ(variable->count("getValue"), 1);
    }
}

TEST_F(IndexOpsTest, MissingElementFailsWithGetIndexError) {
    StringValue* text = keep(new StringValue("hello"));
    IntValue* index = keep(new IntValue(9));
    const std::string expected =
        std::string("bad index expression: ") + lvalue(text).cs() + "[" + rvalue(index).cs() + "]";
    // This integer lies below the operands and belongs to the run, so the cut-back after the error
    // removes it too and the depth ends at 0.
    const int first = pushInt(1);
    pushValue(text);
    pushValue(index);
    op(OcIndex);
    EXPECT_EQ(run(first), 0);
    EXPECT_EQ(depth(), 0);  // cut back to the run's entry depth
    // Two lines are expected: the string first reports the range itself, then the instruction
    // reports the whole expression.
    EXPECT_EQ(out, errorLine("index 9 out of range [1:5]") + errorLine(expected));
    EXPECT_EQ(text->refCount(), 2);  // the test's and the instruction's
    EXPECT_EQ(index->refCount(), 2);
}

TEST_F(IndexOpsTest, FailedReadOfVariableNamesTheVariable) {
    Box* box = keep(new Box);
    auto* variable = keep(new GlobalVariableValue(VunString("table1"), box));
    StringValue* index = keep(new StringValue("nothere"));
    // The text is built from the variable and not from the box it holds, since the variable is the
    // operand the instruction has to name.
    const std::string expected = std::string("bad index expression: ") + lvalue(variable).cs() +
                                 "[" + rvalue(index).cs() + "]";
    const int first = pushValue(variable);
    pushValue(index);
    op(OcIndex);
    EXPECT_EQ(run(first), 0);
    // There is one line here because the box, unlike a string, prints nothing of its own when an
    // element is missing.
    EXPECT_EQ(out, errorLine(expected));
    EXPECT_EQ(box->refCount(), 2);  // the test's and the variable's
}

// ---- 68: properties ----

TEST_F(IndexOpsTest, PlainPropertyIsEvaluatedForItsContainerAndThisStackRestored) {
    Box* instance = keep(new Box);
    IntValue* field = keep(new IntValue(42));
    instance->positionAnswer = field;
    // The reader is the integer 1, so the property stands for field 1 of its container: evaluating
    // it calls `at(1)` on the instance, which answers `field`.
    auto* property = keep(new PropertyValue(new IntValue(1), nullptr, false));
    instance->indexAnswer = property;
    const int thisDepth = I->thisStack->count;
    const int first = pushValue(instance);
    pushString("p");
    op(OcIndex);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), field);
    EXPECT_EQ(instance->positions, std::vector<int>{1});
    // The container is needed on the this-stack while the property is evaluated and must be taken
    // off again afterwards.
    EXPECT_EQ(I->thisStack->count, thisDepth);
    // The box handed the property over with an added reference. The property is replaced by its
    // value on the stack, so that reference has to be released.
    EXPECT_EQ(property->refCount(), 1);  // only the test holds it again
    clearStack();
    EXPECT_EQ(field->refCount(), 1);
    EXPECT_EQ(instance->refCount(), 2);  // the test's and the instruction's
}

TEST_F(IndexOpsTest, PropertyReadThroughMethodPassesTheMethodsReference) {
    Box* instance = keep(new Box);
    IntValue* computed = keep(new IntValue(9000));
    auto* reader = keep(new TestValue);
    // Here the reader is a callable instead of a field number. The property runs it and pushes
    // what it returns.
    reader->answers["run"] = computed;
    // A method hands its result over with one reference.
    reader->onCall = [computed](const char* name) {
        // The reference is added at the moment of the call. The instruction must pass it on to the
        // stack without adding another, so the count is 1 once the stack is cleared.
        if (std::string(name) == "run") computed->addRef();
    };
    auto* property = keep(new PropertyValue(reader, nullptr, false));
    instance->indexAnswer = property;
    const int first = pushValue(instance);
    pushString("p");
    op(OcIndex);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), computed);
    clearStack();
    EXPECT_EQ(computed->refCount(), 1);
    EXPECT_EQ(I->thisStack->count, 0);
}

TEST_F(IndexOpsTest, PropertyWithoutValueFailsAndLeavesThisStackAlone) {
    Box* instance = keep(new Box);
    // With a null reader the property has no value to give, so reading it is an error even though
    // the index itself was found.
    auto* property = keep(new PropertyValue(nullptr, nullptr, false));
    instance->indexAnswer = property;
    const int first = pushValue(instance);
    pushString("p");
    op(OcIndex);
    EXPECT_EQ(run(first), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(I->thisStack->count, 0);
    // The failure path must release the property and its container just as the successful one
    // does.
    EXPECT_EQ(property->refCount(), 1);
    EXPECT_EQ(instance->refCount(), 2);
}

TEST_F(IndexOpsTest, IndexPropertyStaysWithItsContainerOnThisStackForTheNextIndex) {
    Box* instance = keep(new Box);
    Box* field = keep(new Box);
    IntValue* element = keep(new IntValue(31));
    field->indexAnswer = element;
    instance->positionAnswer = field;
    // The last argument makes this an index property: it is not evaluated when it is read, but
    // waits for an index of its own.
    auto* property = keep(new PropertyValue(new IntValue(1), nullptr, true));
    instance->indexAnswer = property;

    const int first = pushValue(instance);
    pushString("p");
    const int firstRead = op(OcIndex);
    // The run stops just after the first read, so that the state between the two index operations
    // can be looked at.
    EXPECT_EQ(run(first, firstRead + 1), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), property);
    ASSERT_EQ(I->thisStack->count, 1);
    // The property alone does not know whose it is, so its container waits here for the next index
    // operation.
    EXPECT_EQ(I->thisStack->top(), instance);
    // The property's own index operation takes the container off again.
    pushString("k");
    op(OcIndex);
    // This run goes on with the stacks as the first one left them. The property reads field 1 of
    // the instance, which is the box `field`, and "k" then selects `element` from it.
    EXPECT_EQ(run(firstRead + 1), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), element);
    EXPECT_EQ(I->thisStack->count, 0);
    clearStack();
    // The test and the push instruction are left as holders: the reference that went with the
    // container to the this-stack is released.
    EXPECT_EQ(instance->refCount(), 2);
    EXPECT_EQ(property->refCount(), 1);
}

// ---- 69, 70: selections and index reads that keep names apart ----

TEST_F(IndexOpsTest, IndexApartReadsIntegerAndStringIndexes) {
    struct Row {
        const char* name;
        Value* index;
        bool byPosition;
    } rows[] = {
        {"plain integer", new IntValue(2), true},
        {"string", new StringValue("b"), false},
        {"64-bit integer", new BigIntValue(2), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        Box* box = keep(new Box(kOrdinaryFlags | kFlagCollection));
        IntValue* element = keep(new IntValue(8));
        box->positionAnswer = element;
        box->indexAnswer = element;
        // The operand is a variable, yet for these index types the element itself is pushed and no
        // selection is made; a range behaves differently, as SelectionOfOneIndex shows.
        auto* variable = keep(new GlobalVariableValue(VunString("g"), box));
        const int first = pushValue(variable);
        pushValue(row.index);
        op(OcIndexApart);
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top(), element);
        // The choice between the two reads is the same as for OcIndex: position for the plain
        // integer, index value for the string and the 64-bit integer.
        EXPECT_EQ(box->positions.size(), row.byPosition ? 1u : 0u);
    }
}

// ---- failures with one index ----

// A refused deletion (77) fails with its message; both operands are
// released.
TEST_F(IndexOpsTest, OneIndexFailuresShowContainerAndIndex) {
    struct Row {
        const char* name;
        OpCode op;
        Value* index;
        const char* message;  // up to the container
    } rows[] = {
        {"refused delete", OcDeleteItem, new IntValue(3), "error in: delete "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        out.clear();
        Box* box = keep(new Box);
        box->refuseDelete = true;
        // The index is held by the test so that its count can still be read after the run.
        Value* index = keep(row.index);
        // The expected text is built before the run, from the same operands that the instruction
        // will see.
        const std::string expected =
            std::string(row.message) + lvalue(box).cs() + "[" + rvalue(index).cs() + "]";
        const int first = pushValue(box);
        pushValue(index);
        op(row.op);
        EXPECT_EQ(run(first), 0);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(out, errorLine(expected));
        // The deletion asks the container directly; it must not read the element first.
        EXPECT_EQ(box->oneIndexReads, 0);
        EXPECT_EQ(box->refCount(), 2);  // the test's and the instruction's
        EXPECT_EQ(index->refCount(), 2);
    }
}

// A selection (69) and an index read keeping names apart by a range (70)
// push a selection of the container by the index, which holds both.
TEST_F(IndexOpsTest, SelectionOfOneIndex) {
    for (OpCode code : {OcSelect, OcIndexApart}) {
        SCOPED_TRACE(static_cast<int>(code));
        clearStack();
        out.clear();
        Box* box = keep(new Box);
        Value* index = keep(new RangeValue(1, 2));
        const int first = pushValue(box);
        pushValue(index);
        op(code);
        run(first);
        ASSERT_EQ(depth(), 1);
        Value* made = I->valueStack->top();
        ASSERT_EQ(made->type(), VTSelection);
        // The selection refers to the very container and index that were pushed, not to copies.
        // Nothing is read from the box yet.
        EXPECT_EQ(static_cast<SelectionValue*>(made)->container(), box);
        EXPECT_EQ(static_cast<SelectionValue*>(made)->levelIndex(0), index);
        EXPECT_EQ(out, "");
        clearStack();
    }
}

// ---- 71: multi-index read ----

TEST_F(IndexOpsTest, MultiIndexReadGivesIndexesInSourceOrderAndReleasesMarker) {
    struct Row {
        std::vector<int> indexes;
    } rows[] = {{{4, 7}}, {{1, 2, 3}}, {{9, 8, 7, 6}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.indexes.size());
        clearStack();
        Box* box = keep(new Box);
        IntValue* element = keep(new IntValue(600));
        box->listAnswer = element;
        // The marker is held too, so its count can show that the instruction took it off the stack
        // and released it.
        Value* marker = keep(newMarker());
        const int first = pushValue(box);
        pushValue(marker);
        for (int n : row.indexes) pushInt(n);
        op(OcMultiIndex);
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(top(), element);
        ASSERT_EQ(box->indexLists.size(), 1u);
        // The indexes come off the stack last first, so the instruction has to turn them round:
        // after pushing 4 and 7 the container must see {4, 7}.
        EXPECT_EQ(box->indexLists[0], std::vector<long>(row.indexes.begin(), row.indexes.end()));
        EXPECT_EQ(marker->refCount(), 2);  // the test's and the instruction's
    }
}

TEST_F(IndexOpsTest, MultiIndexReadFailureReportsEveryIndex) {
    Box* box = keep(new Box);
    IntValue* i1 = keep(new IntValue(1));
    StringValue* i2 = keep(new StringValue("x"));
    Value* list[] = {i1, i2};
    // The index text lists the indexes in source order, as the container is given them.
    const std::string expected = std::string("bad index expression: ") + lvalue(box).cs() + "[" +
                                 index2str(2, list).cs() + "]";
    const int first = pushValue(box);
    pushValue(newMarker());
    pushValue(i1);
    pushValue(i2);
    op(OcMultiIndex);
    EXPECT_EQ(run(first), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(out, errorLine(expected));
    // All operands must be released on the failure path too, which leaves the test and the push
    // instruction as holders.
    EXPECT_EQ(i1->refCount(), 2);
    EXPECT_EQ(i2->refCount(), 2);
    EXPECT_EQ(box->refCount(), 2);
}

TEST_F(IndexOpsTest, MultiIndexReadOnGlobalVariableWithoutValueFails) {
    // A variable that holds no value at all has no container to ask. The instruction must end in
    // an ordinary failure here and not read through the null.
    auto* variable = keep(new GlobalVariableValue(VunString("empty"), nullptr));
    const int first = pushValue(variable);
    pushIndexes({1, 2});
    op(OcMultiIndex);
    EXPECT_EQ(run(first), 0);
    EXPECT_EQ(depth(), 0);
}

TEST_F(IndexOpsTest, MultiIndexReadTakes905IndexesAndOverflowsAt906) {
    // 905 is the last count that fits the argument buffer, the same limit as for the delete
    // statements; one more must be refused.
    for (int n : {905, 906}) {
        SCOPED_TRACE(n);
        clearStack();
        Box* box = keep(new Box);
        // Answering itself gives the read a result to push without another value.
        box->listAnswer = box;
        const int first = pushValue(box);
        pushIndexes(std::vector<int>(n, 1));
        op(OcMultiIndex);
        if (n == 905) {
            EXPECT_EQ(run(first), 1);
            ASSERT_EQ(box->indexLists.size(), 1u);
            EXPECT_EQ(box->indexLists[0].size(), 905u);
            EXPECT_EQ(depth(), 1);
        } else {
            // The indexes popped so far are released; the run-buffer routine
            // empties the rest of the stack.
            EXPECT_THROW(run(first), EStackOverflow);
            // The overflow is found while the indexes are collected, before the container is asked
            // for an element.
            EXPECT_TRUE(box->indexLists.empty());
            EXPECT_EQ(box->refCount(), 3);  // the test's, the instruction's, the stack's
        }
    }
}

// ---- 77, 78: deletion ----

TEST_F(IndexOpsTest, DeleteByIndexAsksTheContainer) {
    Box* box = keep(new Box);
    IntValue* index = keep(new IntValue(3));
    const int first = pushValue(box);
    pushValue(index);
    op(OcDeleteItem);
    EXPECT_EQ(run(first), 1);
    // A deletion pushes no result: both operands go and nothing takes their place.
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(box->deletions, 1);
    // The single index arrives through the list form of deleteIndValue, with one entry.
    EXPECT_EQ(box->indexLists, (std::vector<std::vector<long>>{{3}}));
    EXPECT_EQ(index->refCount(), 2);
}

TEST_F(IndexOpsTest, DeleteUnlinksVariableUnlessItsValueChangesInPlace) {
    struct Row {
        const char* name;
        unsigned valueFlags;
        int unlinks;
    } rows[] = {
        {"ordinary value", kOrdinaryFlags, 1},
        {"changed in place", kOrdinaryFlags | kFlagInPlace, 0},
        {"always in place", kOrdinaryFlags | kFlagInPlaceAlways, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        // The flags sit on the value and not on the variable, so the instruction has to fetch the
        // value before it can decide whether to unlink.
        Box* box = keep(new Box(row.valueFlags));
        auto* variable = keep(new TestValue(VTGlobalVariable));
        variable->answers["getValue"] = box;
        const int first = pushValue(variable);
        pushInt(1);
        op(OcDeleteItem);
        EXPECT_EQ(run(first), 1);
        // An ordinary value is unlinked from the variable before it is changed; one marked as
        // changed in place, by either flag, is left as it is.
        EXPECT_EQ(variable->count("Unlink"), row.unlinks);
        EXPECT_EQ(box->deletions, 1);
    }
}

TEST_F(IndexOpsTest, DeleteByMultiIndexGivesSourceOrderAndReleasesIndexes) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        clearStack();
        Box* box = keep(new Box);
        // Both passes run the same code, so the operands are shown to be released whether the
        // container agrees or refuses.
        box->refuseDelete = refused;
        IntValue* i1 = keep(new IntValue(5));
        IntValue* i2 = keep(new IntValue(6));
        Value* list[] = {i1, i2};
        const std::string expected = std::string("error in: delete ") + lvalue(box).cs() + "[" +
                                     index2str(2, list).cs() + "]";
        const int first = pushValue(box);
        pushValue(newMarker());
        pushValue(i1);
        pushValue(i2);
        op(OcDeleteMultiItem);
        EXPECT_EQ(run(first), refused ? 0 : 1);
        EXPECT_EQ(depth(), 0);
        // The container is asked once in either case; the refusal is its answer, not something
        // decided beforehand.
        ASSERT_EQ(box->indexLists.size(), 1u);
        EXPECT_EQ(box->indexLists[0], (std::vector<long>{5, 6}));
        if (refused) {
            EXPECT_EQ(out, errorLine(expected));
        }
        EXPECT_EQ(i1->refCount(), 2);
        EXPECT_EQ(i2->refCount(), 2);
        EXPECT_EQ(box->refCount(), 2);
    }
}

// ---- 79: the current object of a class ----

class CurrentObjectTest : public IndexOpsTest {
protected:
    // This code is the position of the class both in the class table and among the interpreter's
    // current objects, so it must be smaller than kClassSlots.
    static constexpr int kCode = 850;
    void SetUp() override {
        IndexOpsTest::SetUp();
        // The constructor also enters the class at table[kCode] and counts a reference for that
        // slot, in addition to the one `keep` holds.
        cls = keep(new ClassValue(VunString("thing"), "thi", kCode, table));
    }
    void TearDown() override {
        // The slot was filled without a reference, and the object is released with the other holds
        // further down, so the pointer is cleared first.
        I->currentObjects[kCode] = nullptr;
        // The slot's reference: the class table here is the test's own.
        table[kCode] = nullptr;
        // This gives back the reference of the table slot. The one taken by `keep` goes in the
        // base TearDown.
        cls->release();
        IndexOpsTest::TearDown();
    }
    // Using a table of its own keeps the test class out of the one the shell uses.
    ClassValue* table[Interpreter::kClassSlots] = {};
    ClassValue* cls = nullptr;
};

TEST_F(CurrentObjectTest, PushesTheValueOfTheCurrentObject) {
    Box* box = keep(new Box);
    auto* object = keep(new GlobalVariableValue(VunString("t1"), box));
    I->currentObjects[kCode] = object;
    const int first = pushValue(cls);
    op(OcCurrentObject);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    // The current object is a variable, but its value is what gets pushed.
    EXPECT_EQ(top(), box);
    clearStack();
    // The remaining references are the test's and the variable's; the one for the stack went with
    // clearStack.
    EXPECT_EQ(box->refCount(), 2);
}

TEST_F(CurrentObjectTest, ClassWithoutCurrentObjectPushesNull) {
    const int first = pushValue(cls);
    op(OcCurrentObject);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    // The result is the interpreter's null value, a real object, so the instructions that follow
    // have something on the stack to read.
    EXPECT_EQ(top(), static_cast<Value*>(I->nullValue));
}

TEST_F(CurrentObjectTest, NonClassOperandIsAFailedCheck) {
    const int first = pushInt(3);
    op(OcCurrentObject);
    EXPECT_EQ(run(first), 0);
    // The operand is checked before it is used as a class, and the message carries the number of
    // the instruction, 79.
    EXPECT_EQ(out, errorLine("assertion failed: opCode=79"));
}

// ---- 60: attribute read ----

TEST_F(IndexOpsTest, AttributeReadPushesTheAttribute) {
    StringValue* object = keep(new StringValue("x"));
    IntValue* colour = keep(new IntValue(1234));
    // The qualified call reaches the base version of `at`, which answers the attribute list by
    // name, where the string's own `at` reads characters. It hands over a reference, released two
    // lines below.
    Value* list = object->Value::at("attlist");
    // The list takes a reference of its own to the value, so `colour` outlives the release of
    // `list`.
    static_cast<CollectionValue*>(list)->Insert(colour, "colour", -1, false);
    list->release();
    const int first = pushValue(object);
    pushString("colour");
    op(OcAttribute);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), colour);
    clearStack();
    EXPECT_EQ(colour->refCount(), 2);  // the test's and the list's
}

TEST_F(IndexOpsTest, AttributeReadOfVariableUnlinksAndReadsItsValue) {
    Box* box = keep(new Box);
    box->attributeAnswer = box;
    auto* variable = keep(new TestValue(VTGlobalVariable));
    variable->answers["getValue"] = box;
    const int first = pushValue(variable);
    pushString("size");
    op(OcAttribute);
    EXPECT_EQ(run(first), 1);
    // No flag is set on the instruction: unlike the index read, the attribute read unlinks a
    // variable by itself.
    EXPECT_EQ(variable->count("Unlink"), 1);
    // The name is asked of the value inside the variable, and once.
    EXPECT_EQ(box->attributeNames, std::vector<std::string>{"size"});
}

TEST_F(IndexOpsTest, MissingAttributeEndsTheRunEvenInsideATryBlockAndShowsWhy) {
    setting("error.message", new StringValue(""));
    Box* box = keep(new Box);
    const int first = pushInt(600);  // below the operands: no cut-back
    pushValue(box);
    pushString("colour");
    const int read = op(OcAttribute);
    const int handler = pushInt(1);
    // The instruction lies inside a try block with a valid handler, so an ordinary failure would
    // jump there and set pcOut.
    setTargets(read, {.tryAt = handler});
    EXPECT_EQ(run(first), 0);
    // The program counter stays on the failing instruction instead of moving to the handler.
    EXPECT_EQ(I->pc, read);
    EXPECT_EQ(pcOut, -1);
    ASSERT_EQ(depth(), 1);
    // The two operands are popped by the instruction itself. The 600 stays because this way out
    // does not cut the stack back.
    EXPECT_EQ(topInt(), 600);
    // The handler is not entered: the message is printed as well as
    // collected, or nothing would say why the run ended.
    EXPECT_EQ(settingText("error.message"), errorLine("attlist has no member 'colour'"));
    EXPECT_EQ(out, errorLine("attlist has no member 'colour'"));
    EXPECT_EQ(box->refCount(), 2);
}

// ---- 123: the size "$" stands for ----

TEST_F(IndexOpsTest, SizeOfWholeContainerForFirstIndex) {
    StringValue* text = keep(new StringValue("hello"));
    // The container that "$" refers to lies on the stack of temporaries and not among the
    // operands, so the test puts it there by hand.
    I->tempStack->push(text);
    // Pushing takes no reference, so one is added for the temporaries; the pop at the end releases
    // it.
    text->addRef();
    // The argument tells how many indexes come before the "$". With 0 the size of the whole
    // container is asked, here the 5 characters of "hello".
    const int first = op(OcSize, 0);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(topInt(), 5);
    EXPECT_NE(top(), static_cast<Value*>(I->smallInts[5]));  // always a new integer
    EXPECT_EQ(I->tempStack->count, 1);                       // the container stays
    I->tempStack->pop()->release();
}

TEST_F(IndexOpsTest, SizeForLaterIndex) {
    struct Row {
        const char* name;
        int dimensions;
        int arg;
        std::vector<Value*> above;              // above the marker, bottom first
        // An integer index on a container of one dimension is asked as {dimension, part} with the
        // part counted from zero: index 3 gives {1, 2}. With two dimensions the question is {1,
        // -1}, whatever the index.
        std::pair<int, int> containerQuestion;  // {-9, -9}: none asked
        std::vector<long> indexList;            // the At list; empty: none
    };
    Row rows[] = {
        {"two dimensions", 2, 1, {new IntValue(2)}, {1, -1}, {}},
        {"integer index", 1, 1, {new IntValue(3)}, {1, 2}, {}},
        {"integer index below a partial operand",
         1,
         1,
         {new IntValue(3), new IntValue(7)},
         {1, 2},
         {}},
        {"string index", 1, 1, {new StringValue("k")}, {-9, -9}, {-1}},
        {"second index", 1, 2, {new IntValue(4), new IntValue(5)}, {-9, -9}, {4, 5}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        Box* container = keep(new Box);
        container->dimensions = row.dimensions;
        // The container answers 11 and the element 22, so the number pushed tells which of the two
        // was asked.
        container->sizeAnswer = 11;
        Box* element = keep(new Box);
        element->sizeAnswer = 22;
        container->listAnswer = element;
        I->tempStack->push(container);
        container->addRef();
        const int first = pushValue(newMarker());
        // In the row with 3 and 7 and argument 1, the 7 belongs to an expression still being
        // computed. The indexes are counted from the marker upwards, so 3 is used and 7 is left
        // alone.
        for (Value* v : row.above) pushValue(v);
        op(OcSize, row.arg);
        EXPECT_EQ(run(first), 1);
        // The marker and the values above it stay for the read that follows, and the size is
        // added: one value above the marker gives 1 + 2 = 3.
        ASSERT_EQ(depth(), static_cast<int>(row.above.size()) + 2);
        if (row.containerQuestion.first != -9) {
            ASSERT_EQ(container->sizeQuestions.size(), 1u);
            EXPECT_EQ(container->sizeQuestions[0], row.containerQuestion);
            EXPECT_EQ(topInt(), 11);
        } else {
            ASSERT_EQ(container->indexLists.size(), 1u);
            EXPECT_EQ(container->indexLists[0], row.indexList);
            // When the indexes so far select an element, that element is asked for its whole size.
            EXPECT_EQ(element->sizeQuestions, (std::vector<std::pair<int, int>>{{0, -1}}));
            EXPECT_EQ(topInt(), 22);
            // The element came with a reference of its own, which has to be released after its
            // size is known.
            EXPECT_EQ(element->refCount(), 1);
        }
        I->tempStack->pop()->release();
    }
}

// The code the compiler emits for "s[2, $]": the container copied to the
// temporaries, the marker, the first index, the size of the element that
// index selects, the temporary dropped (the multi-index read that follows
// is tested above).
TEST_F(IndexOpsTest, DollarInSecondIndexIsTheSizeOfTheElementTheFirstSelects) {
    const VunString texts[] = {VunString("ab"), VunString("cdefg")};
    auto* strings = keep(new SarrayValue(texts, 2));
    Box* box = keep(new Box);
    box->sizeAnswer = 44;
    struct Row {
        const char* name;
        Value* container;
        int expectedSize;
    } rows[] = {{"string array", strings, 5}, {"box", box, 44}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        const int first = pushValue(row.container);
        // This puts the container on the stack of temporaries and leaves it on the value stack,
        // where the later read needs it.
        op(OcTempCopy);
        pushValue(newMarker());
        pushInt(2);
        const int size = op(OcSize, 1);
        EXPECT_EQ(run(first, size + 1), 1);
        // The four entries are the container, the marker, the index 2 and the size. For the string
        // array the size is the length of "cdefg", 5.
        ASSERT_EQ(depth(), 4);
        EXPECT_EQ(topInt(), row.expectedSize);
        EXPECT_EQ(I->tempStack->count, 1);
        // The temporary is dropped only after the size has been taken, because OcSize leaves it in
        // place.
        op(OcTempDrop);
        EXPECT_EQ(run(size + 1), 1);
        EXPECT_EQ(I->tempStack->count, 0);
    }
    // The box was asked once for dimension 1, part 1, which is index 2 counted from zero.
    EXPECT_EQ(box->sizeQuestions, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST_F(IndexOpsTest, SizeOfStringArrayElement) {
    const VunString texts[] = {VunString("ab"), VunString("cde")};
    auto* strings = keep(new SarrayValue(texts, 2));
    I->tempStack->push(strings);
    strings->addRef();
    const int first = pushValue(newMarker());
    pushInt(2);
    op(OcSize, 1);
    EXPECT_EQ(run(first), 1);
    // Index 2 selects "cde", and the size is its length, not the number of strings in the array.
    EXPECT_EQ(topInt(), 3);
    I->tempStack->pop()->release();
}

TEST_F(IndexOpsTest, SizeWithTooFewIndexesFailsAndKeepsItsOperands) {
    Box* container = keep(new Box);
    I->tempStack->push(container);
    container->addRef();
    IntValue* index = keep(new IntValue(1));
    Value* list[] = {index};
    const std::string expected = std::string("bad index expression: ") + lvalue(container).cs() +
                                 "[" + index2str(1, list).cs() + "]";
    const int first = pushValue(newMarker());
    pushValue(index);
    // Argument 2 asks for two indexes above the marker, but there is one, so no element can be
    // selected and the expression is reported as bad.
    op(OcSize, 2);
    EXPECT_EQ(run(first), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(out, errorLine(expected));
    // The failure does not touch the temporaries: the container is still there and is popped by
    // the test.
    EXPECT_EQ(container->refCount(), 2);  // the test's and the temporaries'
    EXPECT_EQ(index->refCount(), 2);
    I->tempStack->pop()->release();
}

TEST_F(IndexOpsTest, SizeOfMissingElementFails) {
    Box* container = keep(new Box);
    I->tempStack->push(container);
    container->addRef();
    // A string index cannot be asked as a part of the container, so the element is read first; the
    // box has no answer for it and the read fails.
    StringValue* index = keep(new StringValue("k"));
    Value* list[] = {index};
    const std::string expected = std::string("bad index expression: ") + lvalue(container).cs() +
                                 "[" + index2str(1, list).cs() + "]";
    const int first = pushValue(newMarker());
    pushValue(index);
    op(OcSize, 1);
    EXPECT_EQ(run(first), 0);
    EXPECT_EQ(out, errorLine(expected));
    EXPECT_EQ(container->refCount(), 2);
    I->tempStack->pop()->release();
}

// ---- 149: Nof ----

TEST_F(IndexOpsTest, NofPushesANewIntegerForEverySize) {
    for (int size : {0, 3, 499, 500, 70000}) {
        SCOPED_TRACE(size);
        clearStack();
        Box* box = keep(new Box);
        box->sizeAnswer = size;
        const int first = pushValue(box);
        op(OcNof);
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        EXPECT_EQ(topInt(), size);
        // The comparison with the shared integers makes sense just for sizes inside their table.
        // Even there the instruction must make a new value.
        if (size < Interpreter::kSmallInts) {
            EXPECT_NE(top(), static_cast<Value*>(I->smallInts[size]));
        }
        // The stack alone holds the new integer.
        EXPECT_EQ(top()->refCount(), 1);
        // The size is asked once, as {0, -1}, the question for the whole container.
        EXPECT_EQ(box->sizeQuestions, (std::vector<std::pair<int, int>>{{0, -1}}));
    }
}

// ---- 150 to 154: inline conversions ----

TEST_F(IndexOpsTest, IntegerAndRealConversions) {
    const int first = pushValue(new RealValue(7.4));
    op(OcToInt);
    pushInt(3);
    op(OcToReal);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 2);
    // The first result lies one below the top: 7.4 loses its fraction and becomes 7, and the
    // integer 3 above it becomes 3.0.
    EXPECT_EQ(topInt(1), 7);
    ASSERT_EQ(top()->type(), VTReal);
    EXPECT_DOUBLE_EQ(static_cast<RealValue*>(top())->value(), 3.0);
}

TEST_F(IndexOpsTest, RefusedConversionsNameTheirFunction) {
    struct Row {
        OpCode op;
        const char* name;
    } rows[] = {
        {OcToInt, "Integer"}, {OcToReal, "Real"},   {OcToString, "VunString"},  {OcToChar, "Char"},
        {OcOrd, "Ord"},       {OcIndexOf, "Index"}, {OcIndexInverted, "Index"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        out.clear();
        // A box without a conversion answer refuses, and it is neither text nor a character, so
        // each of the seven instructions has to fail on it.
        Box* box = keep(new Box);
        const std::string expected =
            std::string("error while running: ") + row.name + "(" + rvalue(box).cs() + ")";
        const int first = pushValue(box);
        op(row.op);
        EXPECT_EQ(run(first), 0);
        EXPECT_EQ(depth(), 0);
        // The message names the function and not the instruction: both OcIndexOf and
        // OcIndexInverted report "Index".
        EXPECT_EQ(out, errorLine(expected));
        EXPECT_EQ(box->refCount(), 2);
    }
}

TEST_F(IndexOpsTest, StringConversionByType) {
    const VunString two[] = {VunString("first"), VunString("second")};
    Box* box = keep(new Box);
    StringValue* boxText = keep(new StringValue("from the box"));
    // The last row relies on this answer: a value that is neither a string array nor an integer is
    // asked to convert itself.
    box->conversionAnswer = boxText;
    struct Row {
        const char* name;
        Value* value;
        const char* expected;
    } rows[] = {
        {"string array", new SarrayValue(two, 2), "first"},
        {"empty string array", new SarrayValue(0, nullptr), ""},
        {"integer", new IntValue(-42), "-42"},
        {"other value", box, "from the box"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        const int first = pushValue(row.value);
        op(OcToString);
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        // Each row must end in a string value. A string array gives its first string, and an empty
        // one gives the empty string instead of an error.
        ASSERT_EQ(top()->type(), VTString);
        EXPECT_STREQ(static_cast<StringValue*>(top())->text().cs(), row.expected);
    }
}

TEST_F(IndexOpsTest, CharacterOfIntegerKeepsItsLowByte) {
    const int first = pushInt(0x141);
    op(OcToChar);
    EXPECT_EQ(run(first), 1);
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top()->subtype(), VTChar);
    // 0x141 is 321; without its higher bits 0x41, or 65, remains, the letter 'A'.
    EXPECT_EQ(integerOperand(top()), 0x41);
}

TEST_F(IndexOpsTest, OrdOfCharactersAndOneByteStrings) {
    struct Row {
        const char* name;
        Value* value;
        int expected;
    } rows[] = {
        {"byte 0xE9", new StringValue("\xE9"), -23},
        {"letter", new StringValue("A"), 65},
        {"character", new CharValue(0xE9), 0xE9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearStack();
        const int first = pushValue(row.value);
        op(OcOrd);
        EXPECT_EQ(run(first), 1);
        ASSERT_EQ(depth(), 1);
        // A byte of a string is read as a signed number, so 0xE9 gives 233 - 256 = -23, while the
        // character value made from 0xE9 gives 233. Code that compares the two has to allow for
        // this.
        EXPECT_EQ(topInt(), row.expected);
    }
}

TEST_F(IndexOpsTest, OrdRefusesOtherValues) {
    // Ord takes a character or a string of exactly one byte. "ab" is too long, "" too short, and
    // 65 is an integer without the character subtype.
    for (Value* v : std::initializer_list<Value*>{new StringValue("ab"), new StringValue(""),
                                                  new IntValue(65)}) {
        SCOPED_TRACE(v->asString(nullptr, nullptr).cs());
        clearStack();
        out.clear();
        // The text is built while the value is certainly alive; the test itself takes no hold on
        // it.
        const std::string expected =
            std::string("error while running: Ord(") + rvalue(v).cs() + ")";
        const int first = pushValue(v);
        op(OcOrd);
        EXPECT_EQ(run(first), 0);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(out, errorLine(expected));
    }
}

}  // namespace
