// The loop statement's item steps.
#include "values/loopitems.h"

#include "tests/values/object_fixture.h"
#include "values/intvalues.h"
#include "values/variablevalues.h"

namespace {

// A container whose item steps answer `item` with one reference for the
// caller (null: no item).
class ItemSource : public Value {
public:
    // The item is kept as a plain pointer with no reference taken, so the test must hold it for as
    // long as the source is used.
    explicit ItemSource(Value* item) : Value(VTCollection, kOrdinaryFlags), item(item) {}
    Value* getFirstItem(Interpreter*) override { return handOut(); }
    Value* getNextItem(Interpreter*) override { return handOut(); }
    Value* getCurrentItem(Interpreter*) override { return handOut(); }
    Value* item;

private:
    // The reference is added before the item leaves, because the caller is expected to give one
    // back.
    Value* handOut() {
        if (item != nullptr) item->addRef();
        return item;
    }
};

class LoopItemsTest : public ObjectWorld {};

using Step = bool (*)(Value*, VariableValue*, Interpreter*);

TEST_F(LoopItemsTest, EmptyContainerLeavesTheLoopVariable) {
    ValueRef seven(makeIntValue(7));
    auto* loop = static_cast<VariableValue*>(globals->addVariable("i", interp, seven.get()));
    ValueRef empty(new ItemSource(nullptr));
    // All three steps share one signature and must fail alike, for no item, no container and no
    // variable. The pointer comparison shows that the variable still holds the very same 7.
    for (Step step : {&get_first, &get_next, &get_current}) {
        EXPECT_FALSE(step(empty.get(), loop, interp));
        EXPECT_EQ(loop->getValue(nullptr), seven.get());
        EXPECT_FALSE(step(nullptr, loop, interp));
        EXPECT_FALSE(step(empty.get(), nullptr, interp));
    }
}

TEST_F(LoopItemsTest, ItemIsStoredAndTheStepsReferenceGivenBack) {
    auto* loop = static_cast<VariableValue*>(globals->getAddVariable("i"));
    ValueRef item(makeIntValue(3));
    ValueRef source(new ItemSource(item.get()));
    for (Step step : {&get_first, &get_next, &get_current}) {
        EXPECT_TRUE(step(source.get(), loop, interp));
        EXPECT_EQ(loop->getValue(nullptr), item.get());
        // The count is 1 before the step, 2 when the source hands the item out and 3 once stored;
        // giving back the handed-out reference leaves 2. Later steps store the same item again, so
        // the count must not grow.
        EXPECT_EQ(item->refCount(), 2);  // ours and the variable's
    }
}

TEST_F(LoopItemsTest, SelectionItemsLoseTheirStateBits) {
    auto* loop = static_cast<VariableValue*>(globals->getAddVariable("i"));
    ValueRef selection(new Value(VTSelection, kOrdinaryFlags | kFlagSelectionState));
    ValueRef source(new ItemSource(selection.get()));
    EXPECT_TRUE(get_first(source.get(), loop, interp));
    // The flags are read from the original object, so the bits have to be cleared on the item
    // itself, not on a copy.
    EXPECT_EQ(selection->flags() & kFlagSelectionState, 0u);
}

}  // namespace
