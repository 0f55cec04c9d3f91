// Identifiers of live values: handed out once, found while the value lives,
// gone with it, and no other text ever finds a value.
#include "values/valueids.h"

#include <gtest/gtest.h>

#include <cstring>

#include "values/intvalues.h"

namespace {

TEST(ValueIdsTest, AnIdentifierFindsItsValueWhileItLives) {
    auto* v = new IntValue(5);
    // A new value starts with count 0. This makes the single reference whose release destroys the
    // value.
    v->addRef();
    const VunString id = valueIdOf(v);
    EXPECT_EQ(valueById(id.cs()), v);
    EXPECT_STREQ(valueIdOf(v).cs(), id.cs());  // asked again: the same text
    for (const char* p = id.cs(); *p != '\0'; ++p)
        EXPECT_TRUE(std::strchr("0123456789abcdef", *p) != nullptr) << id.cs();
    v->release();
    EXPECT_EQ(valueById(id.cs()), nullptr);
}

// The second integer may be placed at the address the first has just left, so an identifier must
// not depend on the address alone.
TEST(ValueIdsTest, AnIdentifierIsNeverHandedOutTwice) {
    auto* first = new IntValue(1);
    first->addRef();
    const VunString gone = valueIdOf(first);
    first->release();
    auto* second = new IntValue(2);
    second->addRef();
    const VunString id = valueIdOf(second);
    EXPECT_STRNE(id.cs(), gone.cs());
    EXPECT_EQ(valueById(gone.cs()), nullptr);
    EXPECT_EQ(valueById(id.cs()), second);
    second->release();
}

TEST(ValueIdsTest, TextsOfAnyOtherFormFindNothing) {
    auto* v = new IntValue(3);
    v->addRef();
    const VunString id = valueIdOf(v);
    // A leading zero keeps the number the same but changes the text, so lookup must compare the
    // exact form handed out.
    const VunString upper = VunString("0") + id;
    const char* rows[] = {
        "", "zz", "0", "-1", "0x1", "1 ", " 1", "FFFFFFFF", "11111111111111111", upper.cs()};
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(valueById(text), nullptr);
    }
    EXPECT_EQ(valueById(nullptr), nullptr);
    v->release();
}

TEST(ValueIdsTest, FlagChangesKeepTheWithdrawalOnDestruction) {
    auto* v = new IntValue(4);
    v->addRef();
    const VunString id = valueIdOf(v);
    v->setFlags(kOrdinaryFlags);
    // Asks for all flags to be cleared at once. The identifier flag has to survive, or destruction
    // would leave a dead value in the lookup.
    v->clearFlag(~0u);
    EXPECT_TRUE(v->hasFlag(kFlagHasId));
    v->release();
    EXPECT_EQ(valueById(id.cs()), nullptr);
}

}  // namespace
