// Tests of the text forms of variants and of variants read from text.
#include <gtest/gtest.h>

#include <string>

#include "failed_check_pattern.h"
#include "variant/vuncolor.h"
#include "variant/vunvariant.h"
#include "variant_test_values.h"
#include "vunstring_str.h"

using namespace testvalues;

namespace {

TEST(VariantText, PlainForm) {
    // A real alone drops its trailing point, 2.0 giving "2", but keeps it inside a real vector, as
    // in {1.5,2.}. Special marks show up in the text, as "<0.5", "ND" or "+INF".
    const struct {
        VunVariant v;
        const char* text;
    } rows[] = {
        {VunVariant(), ""},
        {S("a b"), "a b"},
        {I(-7), "-7"},
        {I(4000000000L), "4000000000"},
        {R(2.0), "2"},
        {R(2.5), "2.5"},
        {R(1e20), "1e+20"},
        {R(0.0, DBSPEC_ND), "ND"},
        {R(0.5, DBSPEC_LESS), "<0.5"},
        {R(0.0, DBSPEC_P_INFTY), "+INF"},
        {B(true), "1"},
        {B(false), "0"},
        {SV({"a", "b c"}), "{a,b c}"},
        {IV({1, -2, 3}), "{1,-2,3}"},
        {RV({1.5, 2.0}), "{1.5,2.}"},
        {IV({}), "{}"},
        {SV({}), "{}"},
        {RV({}), "{}"},
        {VunVariant(date(2024, 3, 7, 10, 20, 0)), "2024-03-07 10:20:00"},
        {C({I(1), I(2)}), "[ 1, 2 ]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        bool ok = false;
        EXPECT_EQ(str(r.v.toString(&ok)), r.text);
        EXPECT_TRUE(ok);
    }
    VunVariant bits = VunVariant::createEmpty(vvBitVector);
    bits.qBitVector() = VunBitSet(3, 0);
    // Bits print from index 0 on the left, so setting bit 1 of three gives 010.
    bits.qBitVector().qSetBit(1);
    EXPECT_EQ(str(bits.toString(nullptr)), "010");
    // The text has the lower six hex digits; the top byte FF is left out.
    VunVariant color = VunVariant(VunColor(0xFFFF8000u));
    EXPECT_EQ(str(color.toString(nullptr)), "#FF8000");
}

TEST(VariantText, TypesWithoutPlainForm) {
    VunVariant vector = IV({1}).vectorize(vvVector, 1);
    const VunVariant rows[] = {VunVariant::fromChar('a'), vector, NV(2),
                               VunVariant::createEmpty(vvDateVector),
                               VunVariant::createEmpty(vvSparseIVector)};
    for (const VunVariant& v : rows) {
        // The type is traced because these values have no text to identify a failing row.
        SCOPED_TRACE(v.type());
        bool ok = true;
        EXPECT_EQ(str(v.toString(&ok)), "");
        EXPECT_FALSE(ok);
        // Set back to true so that toEvalString has to clear the flag itself.
        ok = true;
        EXPECT_EQ(str(v.toEvalString(&ok)), "");
        EXPECT_FALSE(ok);
    }
}

TEST(VariantText, EvalForm) {
    // This form keeps types apart: the int 9 is "9", the real is "9." and the string is "'9'".
    // Quotes inside a string are doubled, and a real with a special mark is wrapped as
    // Real('...'). Collections use braces here, unlike the square brackets of the plain form.
    const struct {
        VunVariant v;
        const char* text;
    } rows[] = {
        {VunVariant(), "null"},
        {I(9), "9"},
        {R(9.0), "9."},
        {R(2.0), "2."},
        {R(0.25), "0.25"},
        {S("9"), "'9'"},
        {S("it's"), "'it''s'"},
        {R(0.5, DBSPEC_LESS), "Real('<0.5')"},
        {R(0.0, DBSPEC_ND), "Real('ND')"},
        {R(5.0, DBSPEC_LESS), "Real('<5.')"},
        {R(0.0, DBSPEC_P_INFTY), "Real('+INF')"},
        {B(true), "yes"},
        {B(false), "no"},
        {C({I(1), S("it's"), VunVariant(), B(true)}), "{1,'it''s',null,yes}"},
        {C({I(1), S("a"), C({R(2.0), VunVariant()})}), "{1,'a',{2.,null}}"},
        {SV({"a", "b"}), "{'a','b'}"},
        {IV({1, 2}), "{1,2}"},
        {RV({1.5, 2.0}), "{1.5,2.}"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        bool ok = false;
        EXPECT_EQ(str(r.v.toEvalString(&ok)), r.text);
        EXPECT_TRUE(ok);
    }
}

TEST(VariantText, DressedForm) {
    // Dressed strings take double quotes with backslash escapes, where the evaluation form takes
    // single quotes and doubles them.
    EXPECT_EQ(str(SV({"a", "b"}).toDressedString(nullptr)), "{\"a\",\"b\"}");
    EXPECT_EQ(str(S("a\"b\n").toDressedString(nullptr)), "\"a\\\"b\\n\"");
    bool ok = false;
    EXPECT_EQ(str(I(3).toDressedString(&ok)), "3");
    EXPECT_TRUE(ok);
    EXPECT_EQ(str(NV(1).toDressedString(&ok)), "");
    EXPECT_FALSE(ok);
}

TEST(VariantText, CsvForm) {
    bool ok = false;
    EXPECT_EQ(str(R(1.5).toCsvEscapedString(',', &ok)), "1.5");
    EXPECT_TRUE(ok);
    // Quoting depends on the separator: "a,b" is quoted for a comma and left alone for a
    // semicolon.
    EXPECT_EQ(str(S("a,b").toCsvEscapedString(',', &ok)), "\"a,b\"");
    EXPECT_EQ(str(S("a,b").toCsvEscapedString(';', &ok)), "a,b");
    EXPECT_EQ(str(NV(1).toCsvEscapedString(',', &ok)), "");
    EXPECT_FALSE(ok);
    // Numbers are written without quotes, so a separator that can occur in a number would split
    // the field. Such a character is refused before any text is built from it.
    for (char sep : {'.', '+', '-', 'a', '7'}) {
        SCOPED_TRACE(sep);
        EXPECT_DEATH(R(1.5).toCsvEscapedString(sep, nullptr),
                     failedCheck("!isNumberChar(sep)", "toCsvEscapedString"));
    }
}

TEST(VariantText, SqlForms) {
    VunVariant bits = VunVariant::createEmpty(vvBitVector);
    bits.qBitVector() = VunBitSet(2, 1);
    const struct {
        VunVariant v;
        const char* text;
        bool quote;
        bool blob;
    } rows[] = {
        {VunVariant(), "NULL", false, false},
        {S("O'Neil"), "O'Neil", true, false},
        {I(42), "42", false, false},
        {R(2.5, DBSPEC_LESS), "2.5", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Both flags start at the wrong value, so variantToSqlString must write each of them.
        bool quote = !r.quote;
        bool blob = true;
        EXPECT_EQ(str(variantToSqlString(r.v, quote, blob)), r.text);
        EXPECT_EQ(quote, r.quote);
        EXPECT_EQ(blob, r.blob);
    }
    bool quote = true;
    bool blob = false;
    const VunString blobText = variantToSqlString(bits, quote, blob);
    EXPECT_TRUE(blob);
    // The blob text already carries its own quotes in X'...', so the caller must not add more.
    EXPECT_FALSE(quote);
    EXPECT_EQ(str(blobText), "X'" + str(variantToSqlBlob(bits).toHex()) + "'");

    EXPECT_EQ(str(variantToEscapedSqlString(S("O'Neil"))), "'O''Neil'");
    EXPECT_EQ(str(variantToEscapedSqlString(I(42))), "42");
    EXPECT_EQ(str(variantToEscapedSqlString(VunVariant())), "NULL");
    EXPECT_EQ(str(variantToEscapedSqlString(bits)), str(blobText));
    // The Ex variant writes NULL for the DBSPEC_ND mark, drops DBSPEC_LESS and keeps the number,
    // and writes a date without its time: 10:20 does not appear below.
    EXPECT_EQ(str(variantToEscapedSqlStringEx(R(3.0, DBSPEC_ND))), "NULL");
    EXPECT_EQ(str(variantToEscapedSqlStringEx(R(3.0, DBSPEC_LESS))), "3.");
    EXPECT_EQ(str(variantToEscapedSqlStringEx(VunVariant(date(2024, 3, 7, 10, 20, 0)))),
              "'2024-03-07'");
    EXPECT_EQ(str(variantToEscapedSqlStringEx(S("O'Neil"))), "'O''Neil'");
}

// Texts that would end or escape a literal on a server that reads backslash
// escapes, and blob bytes that must not travel between quotes.
TEST(VariantText, SqlEscapingForms) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::string standard;
        std::string backslash;
    } rows[] = {
        {"a\\"s, "'a\\'"s, "'a\\\\'"s},
        {"x\\' OR 1=1"s, "'x\\'' OR 1=1'"s, "'x\\\\\\' OR 1=1'"s},
        {"\0'\\"s, "'\0''\\'"s, "'\\0\\'\\\\'"s},
        {"\"\n\r\x1a"s, "'\"\n\r\x1a'"s, "'\\\"\\n\\r\\Z'"s},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.backslash);
        // The explicit length carries the embedded NUL into the string.
        const VunVariant v(VunString(r.text.data(), int(r.text.size())));
        EXPECT_EQ(str(variantToEscapedSqlString(v)), r.standard);
        // The overload without a mode must equal Standard; a caller whose server reads backslash
        // escapes has to ask for Backslash.
        EXPECT_EQ(str(variantToEscapedSqlString(v, SqlEscaping::Standard)), r.standard);
        EXPECT_EQ(str(variantToEscapedSqlString(v, SqlEscaping::Backslash)), r.backslash);
        EXPECT_EQ(str(variantToEscapedSqlStringEx(v, SqlEscaping::Backslash)), r.backslash);
    }
    // A blob whose bytes hold 00, 27 and 5C is a hexadecimal literal in both
    // forms.
    const VunVariant blob = C({I(0x27), I(0x5C), I(0)});
    const std::string bytes = str(variantToSqlBlob(blob));
    // These three assertions confirm that the sample really contains the critical bytes; without
    // them the comparisons below would prove nothing about such bytes.
    ASSERT_NE(bytes.find('\0'), std::string::npos);
    ASSERT_NE(bytes.find('\x27'), std::string::npos);
    ASSERT_NE(bytes.find('\x5c'), std::string::npos);
    const std::string hex = "X'" + str(variantToSqlBlob(blob).toHex()) + "'";
    EXPECT_EQ(str(variantToEscapedSqlString(blob)), hex);
    EXPECT_EQ(str(variantToEscapedSqlString(blob, SqlEscaping::Backslash)), hex);
    EXPECT_EQ(hex.find_first_not_of("X'0123456789ABCDEFabcdef"), std::string::npos);
}

TEST(VariantText, CreateFromString) {
    // Leading blanks are accepted before a number but trailing ones are not, so " 12" is an int
    // and "12 " stays a string. An exponent makes a real, and -5000000000 shows that ints are
    // wider than 32 bits.
    const struct {
        const char* text;
        VunVariantType type;
        const char* plain;
    } rows[] = {
        {"", vvString, ""},
        {"12", vvInt, "12"},
        {" 12", vvInt, "12"},
        {"12 ", vvString, "12 "},
        {"-5000000000", vvInt, "-5000000000"},
        {"1e3", vvReal, "1000"},
        {"2.5", vvReal, "2.5"},
        {"abc", vvString, "abc"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        VunVariant v = VunVariant::createFromString(VunString(r.text));
        EXPECT_EQ(v.type(), r.type);
        EXPECT_EQ(str(v.toString(nullptr)), r.plain);
    }
    // Empty text must give an empty string that is not a null string.
    EXPECT_FALSE(VunVariant::createFromString(VunString("")).atString().isNull());
}

TEST(VariantText, GuessTypes) {
    // The hint is a lower bound for the result: "7" becomes a real under vvReal, and "2.5" widens
    // vvInt to vvReal. Empty text stays Null under a vvNull hint but turns vvInt into vvString.
    const struct {
        const char* text;
        VunVariantType hint;
        VunVariantType type;
    } rows[] = {
        {"", vvNull, vvNull},   {"7", vvNull, vvInt},      {"7", vvReal, vvReal},
        {"2.5", vvInt, vvReal}, {"7", vvString, vvString}, {"x", vvNull, vvString},
        {"", vvInt, vvString},  {"7", vvDate, vvString},   {" 7", vvInt, vvInt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(VunVariant::fromStringGuessSimpleType(VunString(r.text), r.hint).type(), r.type);
    }
    // A number too large for a long is limited to LONG_MAX instead of becoming a real or a string.
    EXPECT_EQ(VunVariant::fromStringGuessSimpleType("99999999999999999999", vvInt).atInt(),
              LONG_MAX);
    // The extended guess differs on empty text: it gives a string where the simple one gives Null.
    VunVariant ext = VunVariant::fromStringGuessExtendedType(VunString(""), vvNull);
    EXPECT_EQ(ext.type(), vvString);
    EXPECT_EQ(VunVariant::fromStringGuessExtendedType("3", vvNull).type(), vvInt);

    // The results match passing each guess on as the next hint: "1", "2", "3.5" goes int, int,
    // real. That is also why "1" followed by "" ends as a string, while two empty texts stay Null.
    const struct {
        VunStringVector texts;
        VunVariantType type;
    } lists[] = {
        {GVector<VunString>::make("1", "2", "3.5"), vvReal},
        {GVector<VunString>::make("1", "x"), vvString},
        {GVector<VunString>::make("", ""), vvNull},
        {GVector<VunString>::make("1", ""), vvString},
        {VunStringVector(), vvNull},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.type);
        EXPECT_EQ(VunVariant::guessSimpleType(l.texts, vvNull), l.type);
    }
    // With no texts to look at, the hint is returned unchanged.
    EXPECT_EQ(VunVariant::guessSimpleType(VunStringVector(), vvReal), vvReal);
}

TEST(VariantText, GuessColumnType) {
    const VunVariantType simple[] = {vvNull, vvString, vvInt, vvReal};
    // Rows are the column's type so far and columns the type of the next value, both in the order
    // of simple. Null gives way to the other type, a string absorbs what it meets, and int with
    // real gives real.
    const VunVariantType expected[4][4] = {{vvNull, vvString, vvInt, vvReal},
                                           {vvString, vvString, vvString, vvString},
                                           {vvInt, vvString, vvInt, vvReal},
                                           {vvReal, vvString, vvReal, vvReal}};
    for (int c = 0; c < 4; ++c)
        for (int v = 0; v < 4; ++v) {
            // The number encodes the pair: 6 means c = 1 and v = 2, a string column meeting an
            // int.
            SCOPED_TRACE(c * 4 + v);
            EXPECT_EQ(VunVariant::guessColumnType(simple[c], simple[v]), expected[c][v]);
        }
    EXPECT_EQ(VunVariant::guessColumnType(vvDate, vvDate), vvDate);
    EXPECT_EQ(VunVariant::guessColumnType(vvDate, vvNull), vvDate);
    // The order of arguments matters for dates: a date column accepts a Null, but a Null column
    // does not accept a date.
    EXPECT_DEATH(VunVariant::guessColumnType(vvNull, vvDate), failedCheck("0", "guessColumnType"));
    EXPECT_DEATH(VunVariant::guessColumnType(vvString, vvDate),
                 failedCheck("0", "guessColumnType"));
    EXPECT_DEATH(VunVariant::guessColumnType(vvDate, vvInt), failedCheck("0", "guessColumnType"));
    EXPECT_DEATH(VunVariant::guessColumnType(vvDate, vvMap), failedCheck("0", "guessColumnType"));
}

}  // namespace
