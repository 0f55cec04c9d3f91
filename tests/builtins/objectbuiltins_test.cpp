// The constructor of "function": an empty script function that a text
// reader fills.
#include <gtest/gtest.h>

#include "builtins/builtins.h"
#include "values/functionvalues.h"

namespace {

TEST(FunctionConstructor, MakesAnUnnamedFunctionWithoutABody) {
    Value* made = fUserFunction(0, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    ValueRef held(made);
    EXPECT_EQ(made->type(), VTFunction);
    EXPECT_TRUE(made->isUser());
    auto* f = static_cast<UserFunctionValue*>(made);
    EXPECT_EQ(f->bodyStart, UserFunctionValue::kNoBody);
    EXPECT_TRUE(f->name.isEmpty());
    EXPECT_EQ(held->refCount(), 1);
}

}  // namespace
