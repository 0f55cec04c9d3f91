// The constructors of the classes without a conversion: the kind, the
// contents and the count of the objects they make.
#include "builtins/constructorbuiltins.h"

#include <gtest/gtest.h>

#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

// Calls the constructor handlers directly, with a null interpreter, and checks the type and
// initial contents of what they return. A handler returns an object that nobody holds yet, so each
// test puts it into a ValueRef, which owns it from then on.
TEST(EmptyObjectConstructors, MakeANewObjectOfTheirClassIgnoringArguments) {
    const struct {
        Value* (*handler)(int, Value**, Interpreter*);
        VType type;
    } cases[] = {
        {fGlobalVariable, VTGlobalVariable},
        {fLocalVariable, VTLocalVariable},
        {fRange, VTRange},
        {fValue, VTUnknown},
        {fNull, VTNull},
        {fRWord, VTRword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Whatever arguments there are, none is read.
        Value* made = c.handler(3, nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        // Read before the ValueRef below takes its own reference, which would raise the count.
        EXPECT_EQ(made->refCount(), 0);
        ValueRef held(made);
        EXPECT_EQ(made->type(), c.type);
        // The first object is still held here, so its address cannot be reused. A different
        // pointer therefore proves that a second object was made, not a shared one returned.
        Value* again = c.handler(0, nullptr, nullptr);
        ValueRef heldAgain(again);
        EXPECT_NE(again, made);
    }
}

TEST(EmptyObjectConstructors, HoldTheGivenContents) {
    // An empty construction gives the range from 1 to 1, not 0 to 0.
    ValueRef range(fRange(0, nullptr, nullptr));
    EXPECT_EQ(static_cast<RangeValue*>(range.get())->start(), 1);
    EXPECT_EQ(static_cast<RangeValue*>(range.get())->end(), 1);
    ValueRef null(fNull(0, nullptr, nullptr));
    EXPECT_EQ(static_cast<NULLValue*>(null.get())->carriedType(), VTUnknown);
    ValueRef word(fRWord(0, nullptr, nullptr));
    EXPECT_EQ(static_cast<RWordValue*>(word.get())->id, 0);
    ValueRef local(fLocalVariable(0, nullptr, nullptr));
    // -1 in both fields marks a variable not yet tied to a place, as 0 would be a usable index.
    EXPECT_EQ(static_cast<LocalVariableValue*>(local.get())->slot, -1);
    EXPECT_EQ(static_cast<LocalVariableValue*>(local.get())->frameLevel, -1);
    ValueRef global(fGlobalVariable(0, nullptr, nullptr));
    EXPECT_EQ(global->getValue(nullptr), nullptr);
}

TEST(ScalarConstructors, ZeroCharacterAndLongWithoutArguments) {
    ValueRef ch(fChar(0, nullptr, nullptr));
    // Characters and longs share the type VTInteger and differ only in subtype. The type is
    // checked fatally before the casts, which do no check of their own.
    ASSERT_EQ(ch->type(), VTInteger);
    EXPECT_EQ(ch->subtype(), kSubtypeChar);
    EXPECT_EQ(static_cast<IntValue*>(ch.get())->value(), 0);
    ValueRef big(fBigInteger(0, nullptr, nullptr));
    ASSERT_EQ(big->type(), VTInteger);
    EXPECT_EQ(big->subtype(), kSubtypeLong);
    EXPECT_EQ(static_cast<BigIntValue*>(big.get())->value(), 0L);
}

}  // namespace
