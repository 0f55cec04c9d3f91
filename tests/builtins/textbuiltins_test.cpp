// The text built-ins called directly, and the money and split routines
// under them.
#include "builtins/textbuiltins.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "builtins/handlercall.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

using handlercall::call;
using handlercall::text;

std::string money(double amount, const char* format) {
    VunString out("unchanged");
    if (!moneyText(amount, VunString(format), out)) return "REFUSED";
    return std::string(out.cs(), size_t(out.length()));
}

TEST(MoneyText, PlaceholdersRoundingAndGrouping) {
    struct Row {
        double amount;
        const char* format;
        const char* text;
    } rows[] = {
        {0.5, "$%.m", "$0.50"},
        {1234567.891, "$%.m", "$1,234,567.89"},
        {999.999, "$%.m", "$1,000.00"},
        {1.999, "$%.m", "$2.00"},
        {1.999, "%m", "1"},
        {1234, "%m", "1,234"},
        {-1234.5, "%.M", "-1.234,50"},
        {-5, "%.M EUR", "-5,00 EUR"},
        {-1234567.5, "%M", "-1.234.567"},
        {0, "$%.m", "$0.00"},
        {12, "$%.m", "$12.00"},
        {123, "$%.m", "$123.00"},
        {123456, "$%.m", "$123,456.00"},
        {0.004, "$%.m", "$0.00"},
        {0.005, "$%.m", "$0.01"},
        // Without a placeholder the whole format comes first.
        {12345, "cost: ", "cost: 12,345.00"},
        {7, "", "7.00"},
        // The first placeholder in the search order wins; the others stay.
        {3, "%M or %.m", "%M or 3.00"},
        {3, "%m|%.M", "3|%.M"},
        // Amounts past 32 bits are written whole.
        {3000000000.0, "$%.m", "$3,000,000,000.00"},
        {-2147483648.0, "%m", "-2,147,483,648"},
        {1e20, "$%.m", "$100,000,000,000,000,000,000.00"},
        {1e20, "%M", "100.000.000.000.000.000.000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.amount));
        EXPECT_EQ(money(row.amount, row.format), row.text);
    }
}

TEST(MoneyText, LongFormatsAndHugeAmountsComeOutWhole) {
    const std::string prefix(100, 'x');
    EXPECT_EQ(money(1.0, (prefix + "%.m" + prefix).c_str()), prefix + "1.00" + prefix);
    const std::string max = money(std::numeric_limits<double>::max(), "%m");
    EXPECT_EQ(max.size(), 309u + 102);  // 309 digits, a separator after each group
    EXPECT_EQ(max.compare(0, 8, "179,769,"), 0);
}

TEST(MoneyText, NotANumberAndInfinitiesAreRefused) {
    for (double v :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        VunString out("kept");
        EXPECT_FALSE(moneyText(v, VunString("$%.m"), out));
        EXPECT_TRUE(out == "kept");
    }
}

std::vector<std::string> pieces(const StringArray& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.size; ++i)
        out.emplace_back(list.data[i].cs(), size_t(list.data[i].length()));
    return out;
}

TEST(SplitText, ExactDelimiterAndSingleBytes) {
    struct Row {
        VunString text;
        VunString delimiter;
        std::vector<std::string> expected;
    } rows[] = {
        {VunString("a,b,"), VunString(","), {"a", "b", ""}},
        {VunString("a,b"), VunString(","), {"a", "b"}},
        {VunString("a,,"), VunString(","), {"a", "", ""}},
        {VunString(",a"), VunString(","), {"", "a"}},
        {VunString("a::b::c"), VunString("::"), {"a", "b", "c"}},
        {VunString(""), VunString(","), {""}},
        {VunString(), VunString(","), {""}},
        {VunString("abc"), VunString("x"), {"abc"}},
        {VunString("a\0b\0", 4), VunString("\0", 1), {"a", "b", ""}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.text.cs());
        StringArray list(0);
        EXPECT_EQ(split_T(row.text, &list, row.delimiter), 0);
        EXPECT_EQ(pieces(list), row.expected);
    }
    StringArray bytes(0);
    split_empty(VunString("ab\0", 3), &bytes);
    EXPECT_EQ(pieces(bytes), (std::vector<std::string>{"a", "b", std::string("\0", 1)}));
    StringArray none(0);
    split_empty(VunString(), &none);
    split_empty(VunString(""), &none);
    EXPECT_EQ(none.size, 0);
}

// What the error writer was given.
std::string* errors = nullptr;

class TextHandlersTest : public testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        errors = &errors_;
        vunHooks().errorWriter = [](const void*, const char* format, va_list args) {
            char buf[512];
            std::vsnprintf(buf, sizeof buf, format, args);
            *errors += buf;
            return 0;
        };
    }
    void TearDown() override { errors = nullptr; }

    HooksGuard guard_;
    std::string errors_;
};

TEST_F(TextHandlersTest, MoneyInWordsKnowsThreeCurrencies) {
    for (int currency : {280, 810, 840}) {
        SCOPED_TRACE(currency);
        ValueRef one = call(fTRANSMoneyToStr, {new RealValue(12.5), new IntValue(currency)});
        ASSERT_TRUE(one);
        EXPECT_EQ(one->type(), VTString);
        const double amounts[] = {1.0, 2.0};
        ValueRef many =
            call(fTRANSMoneyToStr, {new RarrayValue(amounts, 2), new IntValue(currency)});
        ASSERT_TRUE(many);
        EXPECT_EQ(many->type(), VTSarray);
        EXPECT_EQ(static_cast<SarrayValue*>(many.get())->storage().size, 2);
    }
    EXPECT_TRUE(errors_.empty());
    EXPECT_FALSE(call(fTRANSMoneyToStr, {new RealValue(12.5), new IntValue(978)}));
    EXPECT_EQ(errors_, "Invalid currency code\n");
}

TEST_F(TextHandlersTest, UnregisteredExactSplit) {
    ValueRef parts = call(fSplit_ss, {new StringValue("a.b."), new StringValue(".")});
    ASSERT_TRUE(parts);
    EXPECT_EQ(pieces(static_cast<SarrayValue*>(parts.get())->storage()),
              (std::vector<std::string>{"a", "b", ""}));
    ValueRef bytes = call(fSplit_ss, {new StringValue("ab"), new StringValue("")});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(pieces(static_cast<SarrayValue*>(bytes.get())->storage()),
              (std::vector<std::string>{"a", "b"}));
}

TEST_F(TextHandlersTest, MoneyHandlerRefusesNotANumber) {
    ValueRef good = call(fMoney, {new RealValue(3000000000.0), new StringValue("$%.m")});
    ASSERT_TRUE(good);
    EXPECT_EQ(text(good), "$3,000,000,000.00");
    EXPECT_FALSE(call(fMoney, {new RealValue(std::numeric_limits<double>::quiet_NaN()),
                               new StringValue("$%.m")}));
}

// Case over UTF-8 text goes by characters: the Latin-1 byte rules broke
// the sequences (Tolower of "É", C3 89, gave E3 89; Toupper of "€" made its
// lead byte E2 into C2). The letters U+00C0..U+00FE change case as python's
// str.upper and str.lower do; characters without a one-to-one partner
// there stay; a text that is not UTF-8 keeps the byte rules.
TEST_F(TextHandlersTest, CaseOfUtf8TextKeepsEverySequence) {
    struct Row {
        const char* text;
        const char* upper;
        const char* lower;
    } rows[] = {
        {"ÀÖØÞàöøþ", "ÀÖØÞÀÖØÞ", "àöøþàöøþ"},
        {"Köln, ÉTÉ à", "KÖLN, ÉTÉ À", "köln, été à"},
        // ß and ÿ have no partner of one character; the signs are no letters.
        {"ß ÿ × ÷", "ß ÿ × ÷", "ß ÿ × ÷"},
        // Other scripts and signs are left whole.
        {"€ Жж 中 😀 x", "€ Жж 中 😀 X", "€ Жж 中 😀 x"},
        // Latin-1 bytes (not UTF-8): 0xE9 and 0xC9 are the two cases of é.
        {"\xe9t\xc9", "\xc9T\xc9", "\xe9t\xe9"},
        // A broken sequence makes the whole text Latin-1 bytes.
        {"\xc3\x89 \xc3", "\xc3\x89 \xc3", "\xe3\x89 \xe3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ValueRef upper =
            call(fToupper_s, {new StringValue(row.text), new Value(VTUnknown, kOrdinaryFlags)});
        ValueRef lower =
            call(fTolower_s, {new StringValue(row.text), new Value(VTUnknown, kOrdinaryFlags)});
        ASSERT_TRUE(upper && lower);
        EXPECT_EQ(text(upper), row.upper);
        EXPECT_EQ(text(lower), row.lower);
    }
    // The index form maps the character that begins at the byte; a byte
    // inside a character changes nothing.
    ValueRef second = call(fToupper_s, {new StringValue("aé"), new IntValue(2)});
    EXPECT_EQ(text(second), "aÉ");
    ValueRef inside = call(fToupper_s, {new StringValue("aé"), new IntValue(3)});
    EXPECT_EQ(text(inside), "aé");
}

}  // namespace
