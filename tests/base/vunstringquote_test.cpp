// Quoted forms of strings: C and single-quoted literals, CSV fields, and the
// TeX and HTML markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// Passes the size explicitly, so the bytes of the std::string go over without a search for a
// terminating zero. The cast assumes texts whose size fits an int.
VunString vs(const std::string& s) { return VunString(s.data(), static_cast<int>(s.size())); }

// Turns a field list into standard types so that one EXPECT_EQ compares it whole and prints both
// lists on a mismatch. The result cannot tell a null vector from an empty one, so tests that care
// ask isNull() themselves.
std::vector<std::string> list(const GVector<VunString>& v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.size(); ++i) out.push_back(str(v[i]));
    return out;
}

// ---- C literals ----------------------------------------------------------------

TEST(CString, ReadsALiteralWithItsEscapes) {
    struct Row {
        std::string text;
        int start;
        bool ok;
        std::string value;
        // Expected position after the call, on failure too. Success leaves it one past the closing
        // quote: in the first row the literal opens at 1 and closes at 12, which gives 13. Without
        // an opening quote the position stays put, and an unterminated literal moves it to the end
        // of the text.
        int end;
    } rows[] = {
        {R"(x"a\tb\"c\\d"y)", 1, true, "a\tb\"c\\d", 13},
        {R"("\a\b\n\v\f\r")", 0, true, "\a\b\n\v\f\r", 14},
        {R"("a\qb")", 0, true, "ab", 6},  // an unknown escape drops both
        {R"("\101")", 0, true, "01", 6},  // no octal escapes: "\1" drops both
        {R"(x"a")", 0, false, "", 0},     // no quote at the position
        {R"("abc)", 0, false, "", 4},     // unterminated
        {R"("ab\)", 0, false, "", 4},     // ends after a backslash
        {R"("")", 2, false, "", 2},       // at the end
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int j = r.start;
        // The marker text proves that a failed read leaves the output string alone.
        VunString out("untouched");
        EXPECT_EQ(vs(r.text).readCString(j, &out), r.ok);
        EXPECT_EQ(j, r.end);
        EXPECT_EQ(str(out), r.ok ? r.value : "untouched");
    }
}

TEST(CStringDeathTest, APositionOutsideIsAFailedCheck) {
    // Position 5 lies beyond the two-byte text. A position equal to the length is still accepted:
    // the row above that starts at 2 just gets false back.
    int j = 5;
    EXPECT_DEATH(VunString("ab").readCString(j, nullptr),
                 failedCheck("isGoodPos(j)", "readCString"));
}

TEST(CString, UnescapedDecodesTheWholeString) {
    // The text needs no surrounding quotes here. The unknown escape \x loses both its bytes, as it
    // does in readCString.
    EXPECT_EQ(str(VunString(R"(a\n\"b\x)").unescaped()), "a\n\"b");
    EXPECT_EQ(str(VunString("").unescaped()), "");
    // A null source gives a string that is not null, so a null result marks failure, as for the
    // lone backslash at the end in the next check.
    EXPECT_FALSE(VunString().unescaped().isNull());
    EXPECT_TRUE(VunString(R"(ab\)").unescaped().isNull());
}

TEST(CString, DressWritesEscapesAndOctalBytes) {
    struct Row {
        const char* text;
        // Chooses the surrounding quotes; backslash escapes are written in both cases. A null text
        // counts as empty, so it becomes a bare pair of quotes or nothing.
        bool quoted;
        const char* dressed;
    } rows[] = {
        {"a\tb\"c\\", true, R"("a\tb\"c\\")"},
        {"\a\b\n\v\f\r", false, R"(\a\b\n\v\f\r)"},
        {"\xE9t\xE9", true, R"("\351t\351")"},
        {"\x01\x1b", false, "\x01\x1b"},  // other control bytes stay
        {nullptr, true, "\"\""},
        {nullptr, false, ""},
    };
    for (const Row& r : rows) {
        // The expected text names the row because the input is null in two of them.
        SCOPED_TRACE(r.dressed);
        EXPECT_EQ(str(VunString::dress(r.text, r.quoted)), r.dressed);
    }
}

// The round trip holds for bytes whose escapes both sides know: tab, quote, backslash and newline.
// A byte such as \xE9 would not survive, since dress() writes it as \351 and readCString() has no
// octal escapes.
TEST(CString, DressAndReadAreInverseForPlainBytes) {
    const char* text = "tab\there \"quoted\" back\\slash\nnew";
    // With quotes requested, dress() puts the opening quote at 0, where readCString() needs to
    // find it.
    int j = 0;
    VunString back;
    ASSERT_TRUE(VunString::dress(text, true).readCString(j, &back));
    EXPECT_EQ(str(back), text);
}

TEST(CString, Char2octGivesTheOctalDigitsAsADecimal) {
    // Where char is signed, 233 becomes -23 and so meets the function's c < 0 condition. The
    // result is a decimal number whose digits are the octal ones: 233 = 3*64 + 5*8 + 1 gives 351.
    EXPECT_EQ(char2oct(static_cast<char>(233)), 351);
    EXPECT_EQ(char2oct(static_cast<char>(128)), 200);
    EXPECT_EQ(char2oct(static_cast<char>(255)), 377);
}

TEST(CStringDeathTest, Char2octOfAnAsciiByteIsAFailedCheck) {
    EXPECT_DEATH(char2oct('a'), failedCheck("c < 0", "char2oct"));
}

// ---- Single-quoted literals ------------------------------------------------------

TEST(SingleQuote, DoubledQuotesStandForOne) {
    struct Row {
        std::string text;
        bool ok;
        std::string value;
        // One past the closing quote on success: 7 in the first row, so " rest" is left for the
        // caller. An unterminated literal moves the position to the end of the text, while a text
        // that does not open with a quote leaves it at 0.
        int end;
    } rows[] = {
        {"'it''s' rest", true, "it's", 7},
        {"'a\\n'", true, "a\\n", 5},  // no backslash escapes
        {"''", true, "", 2},
        {"'open", false, "", 5},
        {"x'", false, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int j = 0;
        VunString out("untouched");
        EXPECT_EQ(vs(r.text).readSingleQuoteString(j, &out), r.ok);
        EXPECT_EQ(j, r.end);
        EXPECT_EQ(str(out), r.ok ? r.value : "untouched");
    }
}

TEST(SingleQuote, DressDoublesEveryQuote) {
    EXPECT_EQ(str(VunString::dressSingleQuote("it's", true)), "'it''s'");
    // Doubling does not depend on the surrounding quotes: two quotes become four here with none
    // added around them.
    EXPECT_EQ(str(VunString::dressSingleQuote("''", false)), "''''");
    EXPECT_EQ(str(VunString::dressSingleQuote("", true)), "''");
}

// ---- CSV --------------------------------------------------------------------------

TEST(Csv, EscapedForCsvQuotesOnlyWhenNeeded) {
    // A field is quoted when it holds the separator, a double quote or a newline, or when it
    // begins or ends with white space. Blanks inside it do not matter. Quotes within a quoted
    // field are doubled, so a text of two quotes grows to six.
    struct Row {
        std::string text;
        char separator;
        std::string field;
    } rows[] = {
        {"100", ',', "100"},
        {"-1.8", ',', "-1.8"},
        {"-1.8e-2", ',', "-1.8e-2"},
        {"Once", ',', "Once"},
        {"Once upon", ',', "Once upon"},
        {" ", ',', "\" \""},
        {"Once upon ", ',', "\"Once upon \""},
        {" Once \t ", ',', "\" Once \t \""},
        {"Once\nupon", ',', "\"Once\nupon\""},
        {"\"\"", ',', "\"\"\"\"\"\""},
        {"rapping, rapping at my chamber door", ',', "\"rapping, rapping at my chamber door\""},
        {"\"'Tis some visitor,\" I muttered", ',', "\"\"\"'Tis some visitor,\"\" I muttered\""},
        {"rapping, rapping", ';', "rapping, rapping"},
        {"rapping; rapping", ';', "\"rapping; rapping\""},
        {"a\rb", ',', "a\rb"},  // a carriage return alone does not quote
        {"", ',', ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(str(vs(r.text).escapedForCsv(r.separator)), r.field);
    }
    // Null stays null, whereas the empty text above gives an empty field without quotes.
    EXPECT_TRUE(VunString().escapedForCsv(',').isNull());
}

TEST(Csv, JoinedAndParsedAgainGivesTheListBack) {
    // The fields cover a comma, a leading blank, an inner blank and a lone quote.
    const std::vector<std::string> fields = {"a,b", " x", "b c", "\""};
    // Blank and 'b' are ordinary text in these fields, so joining works only if escapedForCsv()
    // and parseCsv() are given the same separator.
    for (char separator : {',', ';', ' ', 'b'}) {
        SCOPED_TRACE(std::string(1, separator));
        VunString line("");
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) line.append(separator);
            line += vs(fields[i]).escapedForCsv(separator);
        }
        bool ok = false;
        // A single char has no terminating zero, so its address is passed along with the length 1.
        EXPECT_EQ(list(line.parseCsv(1, &separator, 4, &ok)), fields);
        EXPECT_TRUE(ok);
    }
}

TEST(Csv, ParseCsvFields) {
    using Fields = std::vector<std::string>;
    struct Row {
        std::string text;
        std::string separator;
        // An empty field between two separators counts, but a separator or line end that closes
        // the text adds none after it.
        Fields fields;
        // False does not mean an empty result: the fields parsed so far are still returned. Text
        // after a closing quote keeps that field raw, quotes included, and a field that is never
        // closed is left out.
        bool ok;
    } rows[] = {
        {"a,,b", ",", {"a", "", "b"}, true},
        {"a,b,", ",", {"a", "b"}, true},
        {"a,b\r\n", ",", {"a", "b"}, true},
        {"\"x\"\r\n\"y\"", ",", {"x", "y"}, true},  // a line end after a quote
        {"a::b::\"c::d\"", "::", {"a", "b", "c::d"}, true},
        {"\"ab\"c,d", ",", {"\"ab\"c", "d"}, false},  // text after the closing quote
        {"a,\"open", ",", {"a"}, false},              // never closed
        {"", ",", {}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Starts as the opposite of the expected value, so the row fails if parseCsv() does not
        // set it.
        bool ok = !r.ok;
        const GVector<VunString> fields =
            vs(r.text).parseCsv(static_cast<int>(r.separator.size()), r.separator.data(), -1, &ok);
        EXPECT_FALSE(fields.isNull());
        EXPECT_EQ(list(fields), r.fields);
        EXPECT_EQ(ok, r.ok);
    }
    EXPECT_TRUE(VunString().parseCsv(',').isNull());
    EXPECT_EQ(list(VunString("p;q").parseCsv(';')), (Fields{"p", "q"}));
    EXPECT_EQ(list(VunString("p<>q").parseCsv(VunString("<>"))), (Fields{"p", "q"}));
}

TEST(Csv, ReadCsvFieldReadsOneFieldAtATime) {
    const VunString text("one,\"two\"\nthree");
    int j = 0;
    VunString field;
    bool ok = false;
    ASSERT_TRUE(text.readCsvField(j, 1, ",", &field, &ok));
    EXPECT_EQ(str(field), "one");
    EXPECT_EQ(j, 4);
    ASSERT_TRUE(text.readCsvField(j, 1, ",", &field, &ok));
    EXPECT_EQ(str(field), "two");
    // The quoted field spans 4 to 8 and the newline at 9 is consumed as its end, which leaves the
    // position at the next field.
    EXPECT_EQ(j, 10);
    ASSERT_TRUE(text.readCsvField(j, 1, ",", &field, &ok));
    EXPECT_EQ(str(field), "three");
    EXPECT_TRUE(ok);
    // False at the end of the text is what stops a reading loop.
    EXPECT_FALSE(text.readCsvField(j, 1, ",", &field, &ok));
}

TEST(CsvDeathTest, ASeparatorLengthBelowOneIsAFailedCheck) {
    EXPECT_DEATH(VunString("a").parseCsv(0, ",", -1, nullptr),
                 failedCheck("separatorLength >= 1", "parseCsv"));
}

// ---- Markup ---------------------------------------------------------------------------

// Every character TeX gives a meaning is written so that it is set as
// itself; once & split a cell and backslashes and carets were dropped.
TEST(Markup, EscapedForTex) {
    struct Row {
        const char* text;
        // The empty braces end the command name. Without them TeX would read \textbackslashdir as
        // one unknown command.
        const char* tex;
    } rows[] = {
        {"a_b$c%d{e}f#g&h", "a\\_b\\$c\\%d\\{e\\}f\\#g\\&h"},
        {"C:\\dir", "C:\\textbackslash{}dir"},
        {"x^2 ~y", "x\\textasciicircum{}2 \\textasciitilde{}y"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(str(VunString(r.text).escapedForTex()), r.tex);
    }
}

TEST(Markup, AsHtml) {
    EXPECT_EQ(str(VunString("a<b>\n&\"").asHtml()), "a&lt;b&gt;<br>&amp;&quot;");
    EXPECT_EQ(str(VunString("Bill & Ted <b>").asHtml()), "Bill &amp; Ted &lt;b&gt;");
}

TEST(Markup, AsHtmlLink) {
    EXPECT_EQ(str(VunString("Top").asHtmlLink("t1", "#top")), "<a id=\"t1\" href=\"#top\">Top</a>");
    EXPECT_EQ(str(VunString("Top").asHtmlLink("t1", "")),
              "<a id=\"t1\" href=\"#dummy_Top\">Top</a>");
}

TEST(Markup, StrippedOfHtml) {
    struct Row {
        const char* html;
        // White space runs shrink to one blank and are trimmed at both ends, yet blanks on either
        // side of a tag are not merged. Entity names ignore case and unknown ones vanish. An
        // ampersand or a "<" that is never closed drops the rest of the text. Decoded &lt; and
        // &gt; are not taken for a tag.
        const char* text;
    } rows[] = {
        {"Cats &AMP;  dogs.", "Cats & dogs."},
        {"   \n  hello\t\nworld", "hello world"},
        {"  &WRONG; ", ""},
        {"&amp;", "&"},
        {"&quot;&lt;word&gt;&quot;", "\"<word>\""},
        {"a <b>bold</b> c", "a bold c"},
        {"one <br> two", "one  two"},
        {"x&apos;y&nbsp;z", "x'y z"},
        {"a&;b", "a;b"},
        {"a&b", "a"},
        {"open <tag", "open"},
        {"caf\xE9 ", "caf\xE9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.html);
        EXPECT_EQ(str(VunString(r.html).strippedOfHtml()), r.text);
    }
}

}  // namespace
