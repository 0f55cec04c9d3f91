// The code listing, the profiling table "prof_info" and direct
// substitution of plain and dotted names.
#include "shell/codelisting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/tablevalues.h"
#include "tests/shell/rareopsfixture.h"

namespace {

// Checks what the code listing prints for a list of operand and operation records, how profiling
// rows collect in the variable "prof_info", and how a plain or dotted name is resolved straight
// onto the operand stack. The listing tests build records on the shell's code list and compare the
// captured console text. The profiling tests must switch profiling on before init_profile_info,
// which creates the table that add_profile_info then extends; the fixture's helpers read it back
// through the variable. The substitution tests compare the stack depth, the pushed object and its
// reference count.
class CodeListing : public RareOpsFixture {
protected:
    // The profiling collection now in "prof_info"; null when absent.
    Value* profile() {
        VunObjectValue* variable = shell->objects->atObj("prof_info", false);
        return variable != nullptr ? variable->getValue(I) : nullptr;
    }
    // The texts of column `name` of "prof_info".
    std::vector<std::string> column(const char* name) {
        std::vector<std::string> texts;
        // The adopted reference is released on return. profile() is dereferenced unchecked, so the
        // variable must hold a value before this is called.
        ValueRef cells = ValueRef::adopt(profile()->at(name));
        if (!cells) return texts;
        // Cells are numbered from 1, so the upper bound is inclusive.
        for (int i = 1; i <= cells->size(0, -1); ++i) {
            ValueRef cell = ValueRef::adopt(cells->at(i, nullptr));
            texts.push_back(cell ? cell->asString(nullptr, nullptr).cs() : "<none>");
        }
        return texts;
    }
};

using Texts = std::vector<std::string>;

TEST(LeadZero, OneCharacterGetsAZeroInFront) {
    struct Row {
        int n;
        // Length decides, not the digit count: -5 already takes two characters and stays as it is,
        // while 0 becomes 00.
        const char* expected;
    } rows[] = {{7, "07"}, {0, "00"}, {42, "42"}, {-5, "-5"}, {123, "123"}, {-12, "-12"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_STREQ(leadZero(row.n).cs(), row.expected);
    }
}

TEST_F(CodeListing, EmptyListPrintsOneNewline) {
    std::string console;
    ConsoleCapture capture(console);
    // The closing newline comes even when there are no records.
    showCode(shell->code);
    EXPECT_EQ(console, "\n");
}

TEST_F(CodeListing, ListsOperandsAndOperations) {
    pushInt(5);
    pushVar(global("x", new IntValue(1)));  // a push of a variable's value: no line
    op(OcAdd);
    pushString("hi");
    std::string console;
    ConsoleCapture capture(console);
    showCode(shell->code);
    // The numbers are positions in the code list. The variable push at 01 prints nothing but still
    // counts, so the addition shows as 02.
    EXPECT_EQ(console,
              "00 operand   = 5\n"
              "02 operation = 0\n"
              "03 operand   = hi\n"
              "\n");
}

TEST_F(CodeListing, ProfilingOffKeepsNoTable) {
    I->init_profile_info();
    EXPECT_EQ(profile(), nullptr);
    EXPECT_EQ(I->profileStack, nullptr);
    I->add_profile_info("f", 3, "");  // nothing to add to: no effect
    EXPECT_EQ(profile(), nullptr);
}

TEST_F(CodeListing, ProfileRowsGrowTogether) {
    shell->setProfiling(true);
    I->init_profile_info();
    ASSERT_NE(profile(), nullptr);
    ASSERT_NE(I->profileStack, nullptr);
    EXPECT_EQ(I->profileStack->capacity, 2000);
    EXPECT_EQ(I->profileStack->count, 0);
    EXPECT_EQ(column("func"), Texts{});
    I->add_profile_info("inner", 12, "outer");
    // An empty function name is stored as "main", while an empty parent stays empty.
    I->add_profile_info("", 30, "");  // a profile block at top level
    EXPECT_EQ(column("func"), (Texts{"inner", "main"}));
    EXPECT_EQ(column("time"), (Texts{"12", "30"}));
    EXPECT_EQ(column("parent"), (Texts{"outer", ""}));
    // A table of three columns with one row count.
    EXPECT_EQ(profile()->type(), VTTable);
    // The variable and the interpreter share one table object, so rows added through one show in
    // the other.
    EXPECT_EQ(profile(), static_cast<Value*>(I->profileTable));
    EXPECT_EQ(profile()->size(0, -1), 2);
    EXPECT_EQ(profile()->size(1, -1), 3);
}

TEST_F(CodeListing, AFurtherProfileBlockReplacesTheTable) {
    shell->setProfiling(true);
    I->init_profile_info();
    I->add_profile_info("f", 1, "");
    I->init_profile_info();
    EXPECT_EQ(column("func"), Texts{}) << "the earlier rows are gone";
    I->add_profile_info("g", 2, "");
    EXPECT_EQ(column("func"), Texts{"g"});
}

TEST_F(CodeListing, ReplacedProfileVariableTakesNoRows) {
    shell->setProfiling(true);
    I->init_profile_info();
    // The variable now holds an integer while profiling is still on, so adding a row has to notice
    // that the table is no longer there.
    ASSERT_NE(
        shell->objects->addUpdateVariable(I, "prof_info", new IntValue(3), false, false, true),
        nullptr);
    I->add_profile_info("f", 1, "");  // must not touch the integer
    EXPECT_EQ(integerOperand(profile()), 3);
}

TEST_F(CodeListing, DirectSubstPushesTheValueOfAName) {
    global("a", new IntValue(5));
    ASSERT_TRUE(I->directSubst("a"));
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top()->getValue(I)->type(), VTInteger);
    EXPECT_EQ(integerOperand(top()->getValue(I)), 5);
}

TEST_F(CodeListing, DirectSubstIndexesByTheFieldPart) {
    auto* c = new CollectionValue(0, nullptr);
    ValueRef seven(new IntValue(7));
    ValueRef eight(new IntValue(8));
    c->Insert(seven.get(), "bc", -1, false);
    c->Insert(eight.get(), "b", -1, false);
    global("a", c);
    // The name splits at its first dot and later dots drop out of the key: "a.b.c" looks up "bc"
    // in a.
    ASSERT_TRUE(I->directSubst("a.b.c"));
    ASSERT_EQ(depth(), 1);
    EXPECT_EQ(top(), seven.get()) << "a.b.c is a indexed by bc";
    ASSERT_TRUE(I->directSubst("a.b"));
    EXPECT_EQ(top(), eight.get());
    clearStack();
    // The two references left are the test's own and the collection's.
    EXPECT_EQ(seven->refCount(), 2) << "the push's reference went with the pop";
}

TEST_F(CodeListing, DirectSubstLooksAtLocalsFirst) {
    static Value* local = nullptr;
    ValueRef held(new IntValue(77));
    // The lambda captures nothing, so it reaches the value through a static pointer; held keeps
    // the object alive.
    local = held.get();
    global("a", new IntValue(5));
    vunHooks().localValue = [](void*, const char* name, bool variableWanted, bool innermost) {
        EXPECT_FALSE(variableWanted) << "the value is asked for";
        EXPECT_FALSE(innermost) << "every running function is searched";
        return std::string(name) == "a" ? static_cast<void*>(local) : nullptr;
    };
    ASSERT_TRUE(I->directSubst("a"));
    EXPECT_EQ(top(), local);
    clearStack();
    // Only held still refers to the value, so the push took its own reference and the pop gave it
    // back.
    EXPECT_EQ(held->refCount(), 1);
}

TEST_F(CodeListing, DirectSubstRefusesWithoutPushing) {
    global("a", new IntValue(5));
    global("_x9", new IntValue(6));
    struct Row {
        const char* name;
        // Only _x9 and a exist. The refused rows cover a leading digit, a hyphen, a space, an
        // empty name, an unknown variable and a field of an integer.
        bool expected;
    } rows[] = {
        {"_x9", true},  {"9a", false}, {"-a", false},     {"a-b", false},
        {"a b", false}, {"", false},   {"nosuch", false}, {"a.missing", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(I->directSubst(row.name), row.expected);
        EXPECT_EQ(depth(), row.expected ? 1 : 0);
        // Emptying the stack lets each row count its depth from zero.
        clearStack();
    }
}

}  // namespace
