// The automatic conversions of typed stores.
#include "shell/autoconvert.h"

#include <gtest/gtest.h>

#include "arrays/collectionvalues.h"
#include "interpreter_fixture.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"

namespace {

// Tests pass a throwaway source to convert, and call ConvertValue directly when the source is a
// collection they built and hold themselves.
class AutoConvert : public InterpreterFixture {
protected:
    void SetUp() override {
        InterpreterFixture::SetUp();
        InitAutoConvertors();
    }
    // The conversion of `v` to `target`, held; null when there is none.
    ValueRef convert(Value* v, VType target) {
        // Holds the source only for this call: a value made with new in the argument list is let
        // go when convert returns, after the result has got its own ValueRef.
        ValueRef source(v);
        return ValueRef(shell->ConvertValue(source.get(), target, I));
    }
};

TEST_F(AutoConvert, TheTableHoldsTwentyEntriesAndNoneToItsOwnType) {
    EXPECT_EQ(AutoConvertors.size(), 20);
    for (auto it = AutoConvertors.begin(); it != AutoConvertors.end(); it.inc())
        EXPECT_NE(it.key() >> 16, it.key() & 0xffff);
}

TEST_F(AutoConvert, ScalarsConvertThroughTheirOwnOperations) {
    ValueRef fromString = convert(new StringValue("12"), VTInteger);
    ASSERT_TRUE(fromString);
    // The type is checked before the cast below, which does no check of its own.
    EXPECT_EQ(fromString->type(), VTInteger);
    EXPECT_EQ(static_cast<IntValue*>(fromString.get())->value(), 12);

    ValueRef fromInt = convert(new IntValue(7), VTReal);
    ASSERT_TRUE(fromInt);
    EXPECT_EQ(fromInt->type(), VTReal);
}

TEST_F(AutoConvert, AValueOfTheTargetTypeOrWithoutAnEntryGivesNull) {
    // Null means that no conversion was made, not that the value is unfit: 7 already is a
    // VTInteger.
    EXPECT_FALSE(convert(new IntValue(7), VTInteger));
    EXPECT_FALSE(convert(new StringValue("x"), VTDate));
}

TEST_F(AutoConvert, ANullBecomesANullOfAnyTargetType) {
    // VTDate is among the targets although a string finds no conversion to it, so a null does not
    // depend on what other sources can become.
    for (VType target : {VTInteger, VTDate, VTMatrix}) {
        ValueRef typed = convert(new NULLValue(VTUnknown), target);
        ASSERT_TRUE(typed);
        // The result stays a VTNull; the target is kept only as its carried type.
        EXPECT_EQ(typed->type(), VTNull);
        EXPECT_EQ(static_cast<NULLValue*>(typed.get())->carriedType(), target);
    }
}

TEST_F(AutoConvert, ACollectionWithoutAScriptClassAtTheTargetGivesNull) {
    ValueRef list(makeCollectionValue());
    EXPECT_EQ(shell->ConvertValue(list.get(), static_cast<VType>(880), I), nullptr);
}

TEST_F(AutoConvert, ACollectionBecomesAnInstanceOfTheScriptClassAtTheTarget) {
    makeCurrentKeepingOutput();
    UserClassValue* cls = UserClassValue::create("P", nullptr, shell->classes);
    ASSERT_NE(cls, nullptr);
    for (const char* field : {"x", "y", "z"}) {
        // This hold ends with each pass, so the 0 that y shows later must be kept by the class.
        ValueRef initial(new IntValue(0));
        cls->addField(initial.get(), field, 0, false);
    }
    ValueRef one(new IntValue(1));
    ValueRef two(new IntValue(2));
    ValueRef nine(new IntValue(9));
    ValueRef list(makeCollectionValue());
    // Items are matched to fields by name. By position, the 9 of w would land in y, the second
    // field.
    list->Insert(one.get(), "x", -1, false);
    list->Insert(nine.get(), "w", -1, false);  // no such field: left out
    list->Insert(two.get(), "z", -1, false);
    ValueRef instance(shell->ConvertValue(list.get(), static_cast<VType>(cls->typeCode), I));
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->isClassInstance());
    auto* made = static_cast<ClassInstanceValue*>(instance.get());
    const int want[] = {1, 0, 2};  // y keeps its default: its slot held the empty value
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Value* field = made->fieldAt(i);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(static_cast<IntValue*>(field)->value(), want[i]);
    }
    // The collection's items were copied, not shared.
    EXPECT_NE(made->fieldAt(0), one.get());
}

// The folder form of a collection lives with the other conversions of the
// value layer; it needs the shell's class table for the names of unnamed
// items.
TEST_F(AutoConvert, UnnamedItemsEnterAFolderUnderTheDefaultNamesOfTheirTypes) {
    // The classes with their short names, reached through the class hooks.
    HooksGuard restored;
    // Both installers fill the table vunHooks() gives out, so the guard has to be in place before
    // them.
    installShellClassHooks(vunHooks());
    installClassHooks(vunHooks());
    shell->objects->addDefObjects(nullptr, nullptr);
    makeCurrentKeepingOutput();
    ValueRef one(new IntValue(1));
    ValueRef two(new IntValue(2));
    ValueRef three(new IntValue(3));
    ValueRef list(makeCollectionValue());
    list->Insert(one.get(), "", -1, false);
    list->Insert(two.get(), "a", -1, false);
    list->Insert(three.get(), "", -1, false);
    ValueRef folder(list->asFolderValue(I));
    ASSERT_TRUE(folder);
    IndexedVunObjects* table = static_cast<FolderValue*>(folder.get())->table;
    // Only unnamed items use up a number: the third item is the second unnamed integer, hence int2
    // and not int3.
    const char* names[] = {"int1", "a", "int2"};
    Value* values[] = {one.get(), two.get(), three.get()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        VunObjectValue* variable = table->atObj(names[i], false);
        ASSERT_NE(variable, nullptr);
        // Compares pointers: the folder's variables hold the collection's own items, where the
        // conversion to a class instance makes copies.
        EXPECT_EQ(variable->getValue(I), values[i]);
    }
}

}  // namespace
