// Preferences and their instances: assignment by name, code and position,
// indexing by position, comparisons, text and the packet body.
#include "values/preferencevalue.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/values/scalar_fixture.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "values/variablevalues.h"

using namespace scalartest;

namespace {

// Works on choice lists written as "aa|bb|cc". A choice can be given by name, by code or by
// position; positions count from 1, while current() counts from 0, so "cc" is position 3 and
// current 2. From a preference come instances, which keep a choice of their own, and sets, which
// hold several choices.
class Preferences : public ScalarTest {};

// Index 5 lies outside the three choices and falls back to 0. The name before the dot comes from
// the class holder; a preference without one shows only ".aa".
TEST_F(Preferences, StartsAtFirstChoiceWhenCurrentIsOutOfRange) {
    ValueRef p(new PreferenceValue("aa|bb|cc", 5, 0, nullptr));
    ValueRef holder(new GlobalVariableValue("opt", p.get()));
    static_cast<PreferenceValue*>(p.get())->setClassHolder(
        static_cast<GlobalVariableValue*>(holder.get()));
    EXPECT_EQ(static_cast<PreferenceValue*>(p.get())->current(), 0);
    EXPECT_EQ(p->size(0, -1), 3);
    EXPECT_EQ(std::string(p->asString(nullptr, nullptr).cs()), "opt.aa");
}

// Whatever its own flags, a preference carries the bits 0x14, so that the
// collection slot holding it (a class option such as date.options.part,
// made with flags 13) assigns through it. Adding the bits to flags 13
// used to carry out of 0x4 and lose 0x10.
TEST_F(Preferences, EveryPreferenceInterceptsTheStoreOfItsHolder) {
    for (unsigned flags : {0u, 5u, 8u, 13u}) {
        SCOPED_TRACE(flags);
        ValueRef p(new PreferenceValue("year|month|day", 2, flags, nullptr));
        // For 13 (0xd) the result is 0x1d, for 0 just 0x14.
        EXPECT_EQ(p->flags(), flags | 0x14u);
        ValueRef options(new CollectionValue(0, nullptr));
        options->Insert(p.get(), "part", -1, false);
        ValueRef name(S("part"));
        // The store has to pass through the slot into the preference: its choice moves from "day"
        // (2) to "month" (1), and the slot must not end up holding the string instead.
        EXPECT_TRUE(options->setIndValue(name.get(), S("month").get(), nullptr));
        ValueRef held = ValueRef::adopt(options->At(name.get(), nullptr));
        EXPECT_EQ(held.get(), p.get()) << "the slot keeps the preference";
        EXPECT_EQ(static_cast<PreferenceValue*>(p.get())->current(), 1);
    }
}

// Assignment takes a name, a position or a code, whereas indexing with an integer takes positions
// only. A refused value leaves the current choice as it was.
TEST_F(Preferences, AssignmentByNameCodeAndPosition) {
    ValueRef p(new PreferenceValue("aa|bb|cc", 0, 0, nullptr));
    auto* pref = static_cast<PreferenceValue*>(p.get());
    EXPECT_TRUE(p->setValue(S("cc").get(), nullptr));
    EXPECT_EQ(pref->current(), 2);
    EXPECT_FALSE(p->setValue(I(4).get(), nullptr));
    EXPECT_EQ(errors(), "index 4 out of range [1:3]\n");
    EXPECT_EQ(pref->current(), 2);
    EXPECT_FALSE(p->setValue(R(1.0).get(), nullptr));
    // The new choice is the fourth, but its code is 10, which lets the next lines tell codes from
    // positions.
    pref->addChoice("dd", 10);
    clearMessages();
    EXPECT_TRUE(p->setValue(I(10).get(), nullptr));
    EXPECT_EQ(pref->current(), 3);
    // Code 10 worked for assignment, but as an index it is read as a position, and there are only
    // four.
    EXPECT_EQ(p->At(I(10).get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 10 out of range [1:4]\n");
    clearMessages();
    EXPECT_EQ(p->At(S("zz").get(), nullptr), nullptr);
    // An unknown name is reported as position -1.
    EXPECT_EQ(errors(), "index -1 out of range [1:4]\n");
    // Results of At are wrapped with adopt, those of getValue, Name and asSarrayValue with the
    // plain constructor. Keep to this pairing, since the reference counts depend on it.
    ValueRef second = ValueRef::adopt(p->At(I(2).get(), nullptr));
    EXPECT_EQ(std::string(second->asString(nullptr, nullptr).cs()), ".bb");
}

// The instance takes the choice current at the time it is made, and from then on the two change
// separately: moving the preference to "bb" leaves the instance at "aa", and moving the instance
// to position 3 leaves the preference at index 1.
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
    // A real is not comparable with a choice, and the answer is a null pointer, which differs from
    // the shared false value.
    EXPECT_EQ(p->eq(R(2.0).get()), nullptr);
    EXPECT_TRUE(inst->setValue(I(3).get(), nullptr));
    EXPECT_EQ(std::string(inst->asString(nullptr, nullptr).cs()), ".cc");
    EXPECT_EQ(static_cast<PreferenceValue*>(p.get())->current(), 1);
}

// Three little-endian 4-byte fields come first: the code 'p', the current index 1 and the number
// of choices 2. The names follow, each with its closing zero, so the size is 12 + 2 + 3 = 17.
TEST_F(Preferences, PacketBody) {
    ValueRef p(new PreferenceValue("a|bc", 1, 0, nullptr));
    ASSERT_EQ(p->get_packet_size(), 17);
    char bytes[17];
    p->get_as_packet(bytes);
    const unsigned char expected[17] = {'p', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 'c', 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 17), 0);
    // Starts without the two names, so the size and choice checked below must have been read from
    // the bytes.
    ValueRef back(new PreferenceValue("", 0, 0, nullptr));
    EXPECT_EQ(back->from_bin_packet(bytes, 17, 0, 0), 17);
    EXPECT_EQ(back->size(0, -1), 2);
    EXPECT_EQ(back->eq(S("bc").get()), sharedLogical(true));
}

// Positions 1 and 3 give a set holding "aa" and "cc". Its size is still 3, the number of choices
// in the preference and not of those chosen. A set refuses assignment and has no negation.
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
    // One position out of range refuses the whole index, even though position 1 is valid.
    EXPECT_EQ(p->At(outside.get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "index 4 out of range [1:3]\n");
}

}  // namespace

namespace {

// Each test gets a fresh preference standing at "bb" (index 1) and held by one reference, which
// matters where counts or changes in place are checked.
class PreferenceSets : public ScalarTest {
protected:
    PreferenceValue* pref() { return static_cast<PreferenceValue*>(p_.get()); }
    ValueRef p_{new PreferenceValue("aa|bb|cc", 1, 0, nullptr)};
};

// A row without an expected text marks the instance, which is asked for its names in the loop and
// must answer with the choices of its preference, not just its own.
TEST_F(PreferenceSets, NamesAndStringArrays) {
    const struct {
        const char* what;
        Value* v;
        const char* expected;
    } rows[] = {
        {"choices of the preference", p_->asSarrayValue(nullptr), "s:aa,s:bb,s:cc"},
        {"names matching a wildcard", p_->Name("?b", false, nullptr), "s:bb"},
        {"all names for an empty pattern", p_->Name("", false, nullptr), "s:aa,s:bb,s:cc"},
        {"an instance answers its preference's", p_->getValue(nullptr), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The row values are made before the loop starts; each is taken over here so that it is
        // released after its row.
        ValueRef hold(row.v);
        if (row.expected != nullptr) {
            EXPECT_EQ(hold->type(), VTSarray);
            EXPECT_EQ(elements(hold.get()), row.expected);
        } else {
            ValueRef names(hold->asSarrayValue(nullptr));
            EXPECT_EQ(elements(names.get()), "s:aa,s:bb,s:cc");
            ValueRef some(hold->Name("c*", false, nullptr));
            EXPECT_EQ(elements(some.get()), "s:cc");
        }
    }
}

// The answer is the preference itself and not a copy, so the added choice is visible through p_.
// As the fourth choice it gets code 4, and assigning 4 selects index 3.
TEST_F(PreferenceSets, OrWithATextAddsAChoiceInPlace) {
    EXPECT_EQ(p_->lor(S("dd").get()), p_.get());
    EXPECT_EQ(p_->size(0, -1), 4);
    EXPECT_EQ(p_->name2index("dd", 0), 4);
    EXPECT_TRUE(p_->setValue(I(4).get(), nullptr));  // its code is its position
    EXPECT_EQ(pref()->current(), 3);
}

// Printing gives the holder's name and the choice. Showing gives a text with all the choices and
// the current position counted from 1, so index 1 appears as 2.
TEST_F(PreferenceSets, PrintAndShow) {
    ValueRef holder(new GlobalVariableValue("opt", p_.get()));
    pref()->setClassHolder(static_cast<GlobalVariableValue*>(holder.get()));
    ValueRef inst(p_->getValue(nullptr));
    // Moves the instance away from "bb" so that its rows cannot pass by showing the preference's
    // choice.
    EXPECT_TRUE(inst->setValue(I(3).get(), nullptr));
    const struct {
        const char* what;
        Value* v;
        bool show;
        const char* expected;
    } rows[] = {
        {"print of the preference", p_.get(), false, "opt.bb"},
        {"show of the preference", p_.get(), true, "preference(\"aa\", \"bb\", \"cc\", 2)"},
        {"print of an instance", inst.get(), false, "opt.cc"},
        {"show of an instance", inst.get(), true, "preference(\"aa\", \"bb\", \"cc\", 3)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        clearMessages();
        if (row.show) {
            row.v->show("x", "%d", ";", true);
        } else {
            row.v->print();
        }
        EXPECT_EQ(out(), row.expected);
    }
}

// Bits count from 0 and choices from 1: 0x5 has bits 0 and 2 set, which picks choices 1 and 3. The
// array "011" starts at index 1, so its elements 2 and 3 pick "bb" and "cc". An empty array still
// gives a set, one without names.
TEST_F(PreferenceSets, LogicalIndexesGiveSets) {
    const struct {
        const char* what;
        ValueRef index;
        const char* names;
    } rows[] = {
        {"logical value: bit i chooses choice i + 1", B(0x5, 3), "s:aa,s:cc"},
        {"logical array: element i chooses choice i",
         ValueRef(new LarrayValue(VunString("011"), 1)), "s:bb,s:cc"},
        {"empty logical array chooses none", ValueRef(new LarrayValue(short(1))), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ValueRef set = ValueRef::adopt(p_->At(row.index.get(), nullptr));
        ASSERT_TRUE(set);
        EXPECT_EQ(set->type(), VTPreference);
        ValueRef names(set->asSarrayValue(nullptr));
        EXPECT_EQ(elements(names.get()), row.names);
    }
    // An index of an unsuitable type is refused without a message, unlike a position out of range.
    EXPECT_EQ(p_->At(R(1.0).get(), nullptr), nullptr);
    EXPECT_EQ(errors(), "");
}

// Sound behaviour: an integer-array position outside 1..n is refused.
TEST_F(PreferenceSets, IntegerArrayIndexOutsideTheChoices) {
    const struct {
        int positions[2];
        const char* message;
    } rows[] = {
        {{0, 1}, "index 0 out of range [1:3]\n"},
        {{2, 4}, "index 4 out of range [1:3]\n"},
        {{-1, 2}, "index -1 out of range [1:3]\n"},
    };
    // The message names the offending position wherever it stands: 0 is the first element of its
    // row, 4 the second.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        clearMessages();
        ValueRef positions(new IarrayValue(row.positions, 2));
        EXPECT_EQ(p_->At(positions.get(), nullptr), nullptr);  // LSan: no set left behind
        EXPECT_EQ(errors(), row.message);
    }
}

// Builds two one-element sets and passes them through comparison, copying, "|" and "&". What
// matters is when an operation changes its set and when it works on a copy.
TEST_F(PreferenceSets, SetOperations) {
    const int first[] = {1};
    const int last[] = {3};
    ValueRef a = ValueRef::adopt(p_->At(ValueRef(new IarrayValue(first, 1)).get(), nullptr));
    ValueRef c = ValueRef::adopt(p_->At(ValueRef(new IarrayValue(last, 1)).get(), nullptr));
    ASSERT_TRUE(a && c);
    // Two sets compare equal whatever they hold; an untyped value gives null.
    EXPECT_EQ(a->eq(c.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(I(1).get()), sharedLogical(false));
    ValueRef untyped(new Value(VTUnknown, kOrdinaryFlags));
    EXPECT_EQ(a->eq(untyped.get()), nullptr);
    // The copy is a set of the same preference that keeps it alive.
    ValueRef copy(a->makeCopy());
    EXPECT_EQ(copy->type(), VTPreference);
    // One reference is the fixture's; the sets a and c and the copy hold one each.
    EXPECT_EQ(p_->refCount(), 4);
    ValueRef copyNames(copy->asSarrayValue(nullptr));
    EXPECT_EQ(elements(copyNames.get()), "s:aa");
    // "|" with a logical mask: a set held elsewhere is copied first.
    ValueRef mask(new LarrayValue(VunString("001"), 1));
    // A second holder of the same set, so that "|" may not change it in place.
    ValueRef alsoA = a;
    Value* both = a->lor(mask.get());
    ASSERT_NE(both, nullptr);
    ValueRef keep(both);
    EXPECT_NE(both, a.get());
    EXPECT_EQ(both->type(), VTPreference);
    ValueRef bothNames(both->asSarrayValue(nullptr));
    // The mask "001" adds the third choice to "aa". The check of a below shows that the original
    // kept its single name.
    EXPECT_EQ(elements(bothNames.get()), "s:aa,s:cc");
    ValueRef aNames(a->asSarrayValue(nullptr));
    EXPECT_EQ(elements(aNames.get()), "s:aa");
    // The set holds choices 1 and 3 and the mask only 2, so nothing is left.
    Value* none = both->land(ValueRef(new LarrayValue(VunString("010"), 1)).get());
    EXPECT_EQ(none, both);  // held once here: changed in place
    ValueRef noneNames(both->asSarrayValue(nullptr));
    EXPECT_EQ(elements(noneNames.get()), "");
}

// The text of a set is that of its string array. The format and separator passed here make no
// difference, and print and show both write what the array prints.
TEST_F(PreferenceSets, SetTextIsItsNames) {
    const int positions[] = {1, 3};
    ValueRef set = ValueRef::adopt(p_->At(ValueRef(new IarrayValue(positions, 2)).get(), nullptr));
    ValueRef names(set->asSarrayValue(nullptr));
    EXPECT_EQ(std::string(set->asString("%d", ";").cs()),
              std::string(names->asString(nullptr, nullptr).cs()));
    clearMessages();
    names->print();
    // Saved before the loop, because clearMessages empties the output in each round.
    const std::string printed = out();
    for (bool show : {false, true}) {
        SCOPED_TRACE(show ? "show" : "print");
        clearMessages();
        if (show) {
            set->show("x", nullptr, nullptr, true);
        } else {
            set->print();
        }
        EXPECT_EQ(out(), printed);
    }
}

// A set shares the type code 'p' with preferences and instances but names
// no single choice: comparing with it answers null, assigning it is refused.
TEST_F(PreferenceSets, ASetIsNoSingleChoice) {
    const int positions[] = {2};
    ValueRef set = ValueRef::adopt(p_->At(ValueRef(new IarrayValue(positions, 1)).get(), nullptr));
    ValueRef inst(p_->getValue(nullptr));
    // The answer is a null pointer and not the shared false value, even though the set holds just
    // "bb", the current choice.
    EXPECT_EQ(p_->eq(set.get()), nullptr);
    EXPECT_EQ(inst->eq(set.get()), nullptr);
    EXPECT_FALSE(p_->setValue(set.get(), nullptr));
    EXPECT_FALSE(inst->setValue(set.get(), nullptr));
    EXPECT_EQ(errors(), "");
    // The refused assignments left the choice at "bb", and they wrote no message.
    EXPECT_EQ(pref()->current(), 1);
    // Another preference's current choice and an instance's choice are
    // positions.
    ValueRef other(new PreferenceValue("x|y|z", 2, 0, nullptr));
    EXPECT_TRUE(p_->setValue(other.get(), nullptr));
    EXPECT_EQ(pref()->current(), 2);
    // The two have no name in common, "cc" against "z"; they are equal because both stand at index
    // 2.
    EXPECT_EQ(p_->eq(other.get()), sharedLogical(true));
}

// Integers of every width are positions and codes by their value.
TEST_F(PreferenceSets, WideAndCharacterIntegers) {
    EXPECT_TRUE(p_->setValue(L(3).get(), nullptr));
    EXPECT_EQ(pref()->current(), 2);
    EXPECT_EQ(p_->eq(L(3).get()), sharedLogical(true));
    // This is 2^32 + 1, which would become the valid position 1 if it were cut to 32 bits. It is
    // limited to the largest int instead, and that is the number the message shows.
    EXPECT_FALSE(p_->setValue(L(4294967297L).get(), nullptr));
    EXPECT_EQ(errors(), "index 2147483647 out of range [1:3]\n");
    clearMessages();
    // The character counts by its value 1, so it selects the first choice and is not looked up as
    // a name.
    ValueRef first = ValueRef::adopt(p_->At(C(1).get(), nullptr));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->eq(S("aa").get()), sharedLogical(true));
}

}  // namespace
