// Process-wide set-up and clean-up: the shared logical values and the
// conversion tables that every shell relies on.
#include "shell/vuninit.h"

#include <gtest/gtest.h>

#include "shell/autoconvert.h"
#include "values/logvalues.h"
#include "values/valuemakers.h"

namespace {

// Runs each test on its own shared logicals: the ones other tests made are
// put aside and come back afterwards.
class VunInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_[0] = LogicalValues[0];
        saved_[1] = LogicalValues[1];
        LogicalValues[0] = LogicalValues[1] = nullptr;
        TrueLogicalValue = FalseLogicalValue = nullptr;
    }
    void TearDown() override {
        LogicalValues[0] = saved_[0];
        LogicalValues[1] = saved_[1];
        TrueLogicalValue = FalseLogicalValue = nullptr;
    }

private:
    Value* saved_[2] = {};
};

TEST_F(VunInitTest, MakesTheSharedLogicalsWithOneReferenceForTheTable) {
    VunInit();
    ASSERT_NE(FalseLogicalValue, nullptr);
    ASSERT_NE(TrueLogicalValue, nullptr);
    EXPECT_EQ(LogicalValues[0], FalseLogicalValue);
    EXPECT_EQ(LogicalValues[1], TrueLogicalValue);
    const struct {
        Value* value;
        int bits;
    } rows[] = {{FalseLogicalValue, 0}, {TrueLogicalValue, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bits);
        EXPECT_EQ(row.value->type(), VTLogical);
        EXPECT_EQ(static_cast<LogicalValue*>(row.value)->bits(), row.bits);
        EXPECT_EQ(row.value->flags(), 8u);
        EXPECT_EQ(row.value->refCount(), 1);
    }
    EXPECT_EQ(AutoConvertors.size(), 20);
    VunDone();
}

TEST_F(VunInitTest, DoneDeletesTheLogicalsNothingElseHolds) {
    VunInit();
    VunDone();
    EXPECT_EQ(TrueLogicalValue, nullptr);
    EXPECT_EQ(FalseLogicalValue, nullptr);
    // No dangling entry is left for a later set-up to keep.
    EXPECT_EQ(LogicalValues[0], nullptr);
    EXPECT_EQ(LogicalValues[1], nullptr);
}

TEST_F(VunInitTest, DoneKeepsALogicalAnotherHolderStillHolds) {
    VunInit();
    Value* held = TrueLogicalValue;
    held->addRef();
    VunDone();
    EXPECT_EQ(TrueLogicalValue, held);
    EXPECT_EQ(LogicalValues[1], held);
    EXPECT_EQ(held->refCount(), 1);
    EXPECT_EQ(FalseLogicalValue, nullptr);
    held->release();
}

TEST_F(VunInitTest, InitAfterDoneMakesFreshLogicals) {
    VunInit();
    VunDone();
    VunInit();
    ASSERT_NE(TrueLogicalValue, nullptr);
    EXPECT_EQ(static_cast<LogicalValue*>(TrueLogicalValue)->bits(), 1);
    EXPECT_EQ(TrueLogicalValue->refCount(), 1);
    VunDone();
    EXPECT_EQ(TrueLogicalValue, nullptr);
}

}  // namespace
