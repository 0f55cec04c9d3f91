// Display texts of tables and of chosen-preference sets: a table's text
// lists its columns under their names, its print is its show, and a set of
// chosen choices gives the text of its chosen names and the short text of
// a logical array.
#include <gtest/gtest.h>

#include <string>

#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "table_test_support.h"
#include "values/logvalues.h"
#include "values/preferencevalue.h"
#include "vunstring_str.h"

namespace {

// What the session output stream received.
std::string* streamed = nullptr;

class DisplayTexts : public testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        saved_ = vunHooks();
        streamed = &out_;
        static int stream;
        vunHooks().sessionStream = [] { return static_cast<void*>(&stream); };
        vunHooks().streamWrite = [](void*, const char* b, size_t n) { streamed->append(b, n); };
        vunHooks().outWrite = [](const char* b, size_t n) { streamed->append(b, n); };
    }
    void TearDown() override {
        vunHooks() = saved_;
        streamed = nullptr;
    }

    VunHooks saved_{};
    std::string out_;
};

ValueRef sampleTable() {
    ValueRef t = intTable({{"a", {1, 2}}, {"b", {3, 4}}});
    addTextColumn(asTable(t), "s", {"x", "y"});
    ValueRef reals(new RarrayValue(2, 0.5));
    asTable(t)->addColumn(static_cast<BaseArrayValue*>(reals.get()), "r", -1);
    return t;
}

TEST_F(DisplayTexts, TableTextListsColumnsUnderTheirNames) {
    ValueRef t = sampleTable();
    ValueRef empty(new TableValue());
    const struct {
        Value* table;
        const char* format;
        const char* separator;
        const char* expected;
    } cases[] = {
        {t.get(), nullptr, nullptr, "{ a={ 1,2 },b={ 3,4 },s={ x,y },r={ 0.500000,0.500000 } }"},
        // The format and the separator reach the columns; a format that
        // does not fit a column's type gives way to its default.
        {t.get(), "%03d", "; ",
         "{ a={ 001; 002 }; b={ 003; 004 }; s={ x; y }; r={ 0.500000; 0.500000 } }"},
        {t.get(), "%.1f", "", "{ a={ 1,2 },b={ 3,4 },s={ x,y },r={ 0.5,0.5 } }"},
        {empty.get(), nullptr, nullptr, "{  }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(str(c.table->asString(c.format, c.separator)), c.expected);
    }
    // The string of a table is the same text.
    ValueRef asText(t->asStringValue(nullptr));
    EXPECT_EQ(str(asText->asString(nullptr, nullptr)), str(t->asString(nullptr, nullptr)));
}

TEST_F(DisplayTexts, TablePrintIsItsShow) {
    ValueRef t = sampleTable();
    t->show("", nullptr, nullptr, false);
    const std::string shown = out_;
    out_.clear();
    t->print();
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(out_, shown);
}

TEST_F(DisplayTexts, ChosenSetTextsAreThoseOfTheChosenNamesAndOfItsBits) {
    ValueRef three(new PreferenceValue("aa|bb|cc", 0, 0, nullptr));
    ValueRef one(new PreferenceValue("only", 0, 0, nullptr));
    auto chosen = [](Value* preference, std::initializer_list<int> bits) {
        auto* set = new VunBitSet(preference->size(0, -1));
        for (int b : bits) set->qSetBit(b);
        return ValueRef(new MultiPreferenceInstanceValue(static_cast<PreferenceValue*>(preference),
                                                         set, kOrdinaryFlags));
    };
    const struct {
        ValueRef set;
        const char* full;
        const char* brief;
    } cases[] = {
        {chosen(three.get(), {1, 2}), "{ bb,cc }", "{ no, ...}"},
        {chosen(three.get(), {0}), "{ aa }", "{ yes, ...}"},
        {chosen(one.get(), {0}), "{ only }", "{ yes }"},
        {chosen(one.get(), {}), "{  }", "{ no }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(str(c.set->asString(nullptr, nullptr)), c.full);
        EXPECT_EQ(str(c.set->asShortString(nullptr)), c.brief);
        // print and show are those of the array of chosen names.
        out_.clear();
        ValueRef names(c.set->asSarrayValue(nullptr));
        names->print();
        const std::string namesPrinted = out_;
        out_.clear();
        c.set->print();
        EXPECT_EQ(out_, namesPrinted);
        out_.clear();
        c.set->show("", nullptr, nullptr, false);
        EXPECT_EQ(out_, namesPrinted);
    }
}

}  // namespace
