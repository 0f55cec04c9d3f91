// Preferences and their instances: assignment by name, code and position,
// indexing by position, comparisons, text and the packet body.
#include "values/preferencevalue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/values/scalar_fixture.h"
#include "arrays/iarrayvalues.h"
#include "values/variablevalues.h"

using namespace scalartest;

namespace {

class Preferences : public ScalarTest {};

TEST_F(Preferences, StartsAtFirstChoiceWhenCurrentIsOutOfRange) {
    ValueRef p(new PreferenceValue("aa|bb|cc", 5, 0, nullptr));
    ValueRef holder(new GlobalVariableValue("opt", p.get()));
    static_cast<PreferenceValue*>(p.get())->setClassHolder(
        static_cast<GlobalVariableValue*>(holder.get()));
    EXPECT_EQ(static_cast<PreferenceValue*>(p.get())->current(), 0);
    EXPECT_EQ(p->size(0, -1), 3);
    EXPECT_EQ(std::string(p->asString(nullptr, nullptr).cs()), "opt.aa");
}

TEST_F(Preferences, AssignmentByNameCodeAndPosition) {
    ValueRef p(new PreferenceValue("aa|bb|cc", 0, 0, nullptr));
    auto* pref = static_cast<PreferenceValue*>(p.get());
    EXPECT_TRUE(p->setValue(S("cc").get(), nullptr));
    EXPECT_EQ(pref->current(), 2);
    EXPECT_FALSE(p->setValue(I(4).get(), nullptr));
    EXPECT_EQ(errors(), "index 4 out of range [1:3]\n");
    EXPECT_EQ(pref->current(), 2);
    EXPECT_FALSE(p->setValue(R(1.0).get(), nullptr));
    pref->addChoice("dd", 10);
    clearMessages();
    EXPECT_TRUE(p->setValue(I(10).get(), nullptr));
    EXPECT_EQ(pref->current(), 3);
    EXPECT_EQ(p->At(I(10).get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 10 out of range [1:4]\n");
    clearMessages();
    EXPECT_EQ(p->At(S("zz").get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index -1 out of range [1:4]\n");
    ValueRef second = ValueRef::adopt(p->At(I(2).get(), nullptr));
    EXPECT_EQ(std::string(second->asString(nullptr, nullptr).cs()), ".bb");
}

TEST_F(Preferences, InstanceKeepsItsOwnChoice) {
    ValueRef p(new PreferenceValue("aa|bb|cc", 0, 0, nullptr));
    ValueRef inst(p->getValue(nullptr));
    EXPECT_TRUE(inst->isPreferenceInstance());
    EXPECT_TRUE(p->setValue(S("bb").get(), nullptr));
    EXPECT_EQ(std::string(inst->asString(nullptr, nullptr).cs()), ".aa");
    EXPECT_EQ(inst->eq(S("aa").get()), sharedLogical(true));
    EXPECT_EQ(inst->eq(S("bb").get()), sharedLogical(false));
    EXPECT_EQ(p->eq(S("bb").get()), sharedLogical(true));
    EXPECT_EQ(p->eq(I(2).get()), sharedLogical(true));
    EXPECT_EQ(p->eq(inst.get()), sharedLogical(false));
    EXPECT_EQ(p->eq(R(2.0).get()), nullptr);
    EXPECT_TRUE(inst->setValue(I(3).get(), nullptr));
    EXPECT_EQ(std::string(inst->asString(nullptr, nullptr).cs()), ".cc");
    EXPECT_EQ(static_cast<PreferenceValue*>(p.get())->current(), 1);
}

TEST_F(Preferences, PacketBody) {
    ValueRef p(new PreferenceValue("a|bc", 1, 0, nullptr));
    ASSERT_EQ(p->get_packet_size(), 17);
    char bytes[17];
    p->get_as_packet(bytes);
    const unsigned char expected[17] = {'p', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                                        'a', 0, 'b', 'c', 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 17), 0);
    ValueRef back(new PreferenceValue("", 0, 0, nullptr));
    EXPECT_EQ(back->from_bin_packet(bytes, 17, 0, 0), 17);
    EXPECT_EQ(back->size(0, -1), 2);
    EXPECT_EQ(back->eq(S("bc").get()), sharedLogical(true));
}

TEST_F(Preferences, IntegerArrayIndexGivesASet) {
    ValueRef p(new PreferenceValue("aa|bb|cc", 0, 0, nullptr));
    const int good[] = {1, 3};
    ValueRef positions(new IarrayValue(good, 2));
    ValueRef set = ValueRef::adopt(p->At(positions.get(), nullptr));
    ASSERT_NE(set.get(), nullptr);
    EXPECT_EQ(set->type(), VTPreference);
    EXPECT_EQ(set->size(0, -1), 3);
    EXPECT_FALSE(set->setValue(I(1).get(), nullptr));
    EXPECT_EQ(set->nnot(), nullptr);
    ValueRef names(set->asSarrayValue(nullptr));
    EXPECT_EQ(elements(names.get()), "s:aa,s:cc");
    const int bad[] = {1, 4};
    ValueRef outside(new IarrayValue(bad, 2));
    EXPECT_EQ(p->At(outside.get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 4 out of range [1:3]\n");
}

}  // namespace
