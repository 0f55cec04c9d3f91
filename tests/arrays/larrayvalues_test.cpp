// Logical arrays: mask texts, shapes of more bits per element, insertion of
// logical values, counting, the in-place logical operators and L2I.
#include "arrays/larrayvalues.h"

#include <gtest/gtest.h>

#include "arrays/iarrayvalues.h"
#include "array_test_support.h"
#include "values/intvalues.h"
#include "values/logvalues.h"

namespace {

// "0110"-style text of a one-bit array.
std::string bitsOf(Value* v) {
    auto* a = static_cast<LarrayValue*>(v);
    std::string text;
    for (int i = 0; i < a->size(0, -1); ++i) text += a->bit(i) ? '1' : '0';
    return text;
}

TEST(Larray, MaskTextGivesOneElementPerByte) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("0110"), 1));
    EXPECT_EQ(mask->size(0, -1), 4);
    EXPECT_EQ(mask->size(1, 0), 1);
    const bool want[] = {false, true, true, false};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        ValueRef item = ValueRef::adopt(mask->at(k, nullptr));
        EXPECT_EQ(item.get(), sharedLogical(want[k - 1]));
    }
    EXPECT_EQ(mask->objInfo(), "(4 elements of 1 bits each)");
}

TEST(Larray, CountsTrueAndFalse) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("0110"), 1));
    ValueRef yes = ValueRef(mask->nof(sharedLogical(true)));
    ValueRef no = ValueRef(mask->nof(sharedLogical(false)));
    EXPECT_EQ(integerOperand(yes.get()), 2);
    EXPECT_EQ(integerOperand(no.get()), 2);
}

TEST(Larray, LogicalValueInsertion) {
    ErrorSink sink;
    ValueRef bits(new LogicalValue(0b011, 3));
    ValueRef one(new LarrayValue(1, 0, 1));
    EXPECT_EQ(one->Insert(bits.get(), "", -1, false), 1);
    EXPECT_EQ(bitsOf(one.get()), "0011");

    ValueRef empty(new LarrayValue(static_cast<short>(1)));
    EXPECT_EQ(empty->Insert(bits.get(), "", -1, false), 1);
    EXPECT_EQ(empty->size(0, -1), 1);
    EXPECT_EQ(empty->size(1, 0), 3);

    ValueRef wide(new LarrayValue(static_cast<short>(3)));
    ValueRef number(makeIntValue(1));
    EXPECT_EQ(wide->Insert(number.get(), "", -1, false), 1);
    ValueRef element = ValueRef::adopt(wide->at(1, nullptr));
    EXPECT_EQ(element->asString(nullptr, nullptr), "001L");
    ValueRef asInts(wide->asIarrayValue(nullptr));
    EXPECT_EQ(static_cast<IarrayValue*>(asInts.get())->item(0), 4);

    ValueRef two(new LogicalValue(0b01, 2));
    EXPECT_EQ(wide->Insert(two.get(), "", -1, false), 0);
    EXPECT_EQ(sink.text, "bits number mismatch [3 vs 2]\n");
}

TEST(Larray, InPlaceLogicalOperators) {
    ErrorSink sink;
    struct Case {
        const char* what;
        bool useAnd;
        bool operand;
        const char* want;
    };
    const Case cases[] = {
        {"and true", true, true, "0110"},
        {"and false", true, false, "0000"},
        {"or true", false, true, "1111"},
        {"or false", false, false, "0110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef mask(new LarrayValue(VunString("0110"), 1));
        Value* operand = sharedLogical(c.operand);
        Value* result = c.useAnd ? mask->andAssign(operand, nullptr)
                                 : mask->orAssign(operand, nullptr);
        EXPECT_EQ(result, mask.get());
        EXPECT_EQ(bitsOf(mask.get()), c.want);
    }
    EXPECT_EQ(sharedLogical(true)->refCount(), 1);
}

TEST(Larray, WholeArrayEquality) {
    ValueRef a(new LarrayValue(VunString("0110"), 1));
    ValueRef b(new LarrayValue(VunString("0110"), 1));
    ValueRef c(new LarrayValue(VunString("0111"), 1));
    ValueRef wide(new LarrayValue(4, 0, 2));
    EXPECT_EQ(a->eq(b.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(c.get()), sharedLogical(false));
    EXPECT_EQ(a->neq(c.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(wide.get()), sharedLogical(false));
}

TEST(Larray, DeleteAndNullElements) {
    ValueRef mask(new LarrayValue(VunString("10110"), 1));
    mask->setNull(4);
    EXPECT_TRUE(mask->Delete(1, 2, 0));
    EXPECT_EQ(bitsOf(mask.get()), "110");
    EXPECT_TRUE(mask->isNull(2));
    ValueRef copy(mask->makeCopy());
    EXPECT_TRUE(copy->isNull(2));
    static_cast<LarrayValue*>(mask.get())->appendNull();
    EXPECT_EQ(bitsOf(mask.get()), "1100");
    EXPECT_TRUE(mask->isNull(3));
}

TEST(Larray, L2IListsTheSetPositions) {
    const struct {
        const char* mask;
        std::vector<int> want;
    } cases[] = {{"01101", {2, 3, 5}}, {"000", {}}, {"", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ValueRef mask(new LarrayValue(VunString(c.mask), 1));
        ValueRef positions(L2I(static_cast<LarrayValue*>(mask.get())));
        auto* p = static_cast<IarrayValue*>(positions.get());
        ASSERT_EQ(p->size(0, -1), static_cast<int>(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(p->item(static_cast<int>(i)), c.want[i]);
        EXPECT_EQ(positions->flags() & kOrdinaryFlags, kOrdinaryFlags);
    }
}

TEST(Larray, ConcatenationAppendsElements) {
    ErrorSink sink;
    ValueRef mask(new LarrayValue(VunString("110"), 1));
    Value* result = mask->add(sharedLogical(true));
    EXPECT_EQ(result, mask.get());  // unheld: changed in place
    EXPECT_EQ(bitsOf(mask.get()), "1101");
    ValueRef other(mask.get());
    ValueRef copy(mask->add(sharedLogical(false)));
    EXPECT_NE(copy.get(), mask.get());
    EXPECT_EQ(bitsOf(copy.get()), "11010");
    EXPECT_EQ(bitsOf(mask.get()), "1101");
}

}  // namespace
