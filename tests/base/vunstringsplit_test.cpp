// Tests of splitting, fields, shortening and the position scanners of
// VunString, and of its operations by regular expression.
#include <gtest/gtest.h>

#include <string>

#include "base/vunregex.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"

namespace {

// Empty parts show up as nothing between two commas. Null and empty parts look the same in this
// form, so tests that tell them apart check isNull() on the part itself.
std::string joined(const VunStringVector& v) {
    return std::string(v.join(VunString(""), VunString(","), VunString("")).cs());
}

// Holds 13 colons in runs of two, three, two, four and two, so that splitting at one colon and at
// a pair gives different parts.
const char kColons[] = "::ABCD:::CCC::AD::::AE::";

TEST(VunStringSplit, AtCharacterAndString) {
    const struct {
        bool byString;
        SplitBehavior b;
        // SkipEmptyEnds drops one empty part at each end, not the whole run: splitting at single
        // colons still leaves one there. Pairs are matched from the left without overlap, so ":::"
        // is one separator and its third colon begins the part ":CCC".
        const char* expected;
    } rows[] = {
        {false, KeepEmptyParts, ",,ABCD,,,CCC,,AD,,,,AE,,"},
        {false, SkipEmptyEnds, ",ABCD,,,CCC,,AD,,,,AE,"},
        {false, SkipEmptyParts, "ABCD,CCC,AD,AE"},
        {true, KeepEmptyParts, ",ABCD,:CCC,AD,,AE,"},
        {true, SkipEmptyEnds, "ABCD,:CCC,AD,,AE"},
        {true, SkipEmptyParts, "ABCD,:CCC,AD,AE"},
    };
    const VunString text(kColons);
    ASSERT_EQ(text.length(), 24);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        VunStringVector parts =
            r.byString ? text.split(VunString("::"), r.b) : text.split(':', r.b);
        EXPECT_EQ(joined(parts), r.expected);
    }
    // Without a behavior argument empty parts are kept, hence 13 colons give 14 parts.
    EXPECT_EQ(text.split(':').size(), 14);
}

TEST(VunStringSplit, EmptyAndNullTexts) {
    // Keeping empty parts yields one part even for a null text, while skipping them yields a null
    // vector. An empty text with SkipEmptyEnds gives a vector that has no parts but is not null.
    EXPECT_EQ(VunString().split(':', KeepEmptyParts).size(), 1);
    EXPECT_TRUE(VunString().split(':', SkipEmptyParts).isNull());
    EXPECT_EQ(VunString("").split(':', KeepEmptyParts).size(), 1);
    EXPECT_FALSE(VunString("").split(':', SkipEmptyEnds).isNull());
    EXPECT_EQ(VunString("").split(':', SkipEmptyEnds).size(), 0);
    EXPECT_TRUE(VunString("").split(VunString(":")).isNull());
    EXPECT_EQ(joined(VunString("abc").split(VunString(""))), "a,b,c");
    // A null separator cuts the text into single characters, just as an empty one does.
    EXPECT_EQ(joined(VunString("abc").split(VunString())), "a,b,c");
    EXPECT_FALSE(VunString("a::b").split(':')[1].isNull());
}

TEST(VunStringSplit, ByExpression) {
    // The last argument of split() picks the group that acts as the separator. Group 1 is the
    // blank alone, so the "A" stays in the parts; group 0 is the whole match and takes the "A"
    // away.
    VunRegex blankBeforeA(VunString("( )A"), 0);
    EXPECT_EQ(joined(VunString("x Ay Az").split(blankBeforeA, KeepEmptyParts, 1)), "x,Ay,Az");
    EXPECT_EQ(joined(VunString("x Ay Az").split(blankBeforeA, KeepEmptyParts, 0)), "x,y,z");
    int err = 0;
    // An expression that does not compile gives a null vector and reports the reason through err.
    EXPECT_TRUE(VunString("abc").splitRegex(VunString("(a"), KeepEmptyParts, 0, &err).isNull());
    EXPECT_EQ(err, RegexParentheses);
    EXPECT_EQ(joined(VunString("a1b22c").splitRegex(VunString("[0-9]+"))), "a,b,c");
}

// An expression that can match the empty text: every search moves on, and
// the parts keep every byte.
TEST(VunStringSplit, EmptyMatchesEndAndLoseNoText) {
    const char* texts[] = {"aabxb", "b", "", "xxb", "abc"};
    // Matches a run of x directly before a "b", or the empty text there.
    VunRegex re(VunString("x*(?=b)"), 0);
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        VunStringVector parts = VunString(t).split(re);
        std::string all;
        for (const VunString& p : parts) all += p.cs();
        std::string expected;
        // Leaving out each x is right only because every x in these texts stands in a run just
        // before a "b"; a new text must keep to that.
        for (const char* c = t; *c; ++c)
            if (*c != 'x') expected += *c;
        EXPECT_EQ(all, expected);
        // Checks mainly that counting comes to an end on empty matches.
        EXPECT_GE(VunString(t).count(re), 0);
    }
    EXPECT_EQ(VunString("aabxb").count(re), 3);  // "" before b, "x", "" before b
}

TEST(VunStringSplit, HierarchySplit) {
    const struct {
        const char* text;
        // Least number of parts to return. Parts come last component first, and shorter paths are
        // filled up at the end: "a.cc" with 3 gives cc, a and one filler. Longer paths keep all
        // their parts, so "T.s.a.cc" still gives four.
        int n;
        const char* expected;
    } rows[] = {{"Aa.b.g", 0, "g,b,Aa"},     {"Aa.b.g.", 0, ",g,b,Aa"}, {"Aa..g", 0, "g,,Aa"},
                {"..g", 0, "g,,"},           {"g", 3, "g,,"},           {"a.cc", 3, "cc,a,"},
                {"T.s.a.cc", 3, "cc,a,s,T"}, {nullptr, 3, ",,"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(null)");
        VunStringVector parts = VunString(r.text).hierarchySplit('.', r.n);
        EXPECT_EQ(joined(parts), r.expected);
    }
    VunStringVector padded = VunString("g").hierarchySplit('.', 3);
    EXPECT_FALSE(padded[0].isNull());
    // Fillers are null, which tells them from components that are present but empty.
    EXPECT_TRUE(padded[1].isNull());
}

TEST(VunStringSplit, FieldByCharacter) {
    // Four commas make five fields, valid as 0 to 4 and as -1 to -5.
    const VunString text(",k,good,,");
    const struct {
        // Negative numbers count from the end, so -3 is field 2, "good". A field that exists but
        // is empty is not null; null means the number is out of range.
        int n;
        const char* expected;  // null: the null string
    } rows[] = {{0, ""},  {1, "k"}, {2, "good"},  {3, ""},   {4, ""},  {5, nullptr},
                {-1, ""}, {-2, ""}, {-3, "good"}, {-4, "k"}, {-5, ""}, {-6, nullptr}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        VunString f = text.field(r.n, ',');
        if (r.expected == nullptr) {
            EXPECT_TRUE(f.isNull());
        } else {
            EXPECT_FALSE(f.isNull());
            EXPECT_EQ(f, r.expected);
        }
    }
    // A text without the separator is a single field, reachable as 0 and as -1.
    EXPECT_EQ(VunString("aaa").field(0, ','), "aaa");
    EXPECT_EQ(VunString("aaa").field(-1, ','), "aaa");
    EXPECT_TRUE(VunString("aaa").field(1, ',').isNull());
    EXPECT_TRUE(VunString("aaa").field(-2, ',').isNull());
}

TEST(VunStringSplit, FieldByExpression) {
    VunRegex blanks(VunString(" +"), 0);
    const VunString text("head: alpha  beta gamma");
    const struct {
        // Counted after the first occurrence of the start text, and a separator run right there is
        // skipped, so field 0 after ":" is "alpha". Negative numbers do not count from the end
        // here; they give an empty result.
        int n;
        const char* start;
        const char* expected;
    } rows[] = {{0, ":", "alpha"}, {1, ":", "beta"}, {2, ":", "gamma"}, {3, ":", ""},
                {0, "", "head:"},  {0, "zz", ""},    {-1, ":", ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(text.field(r.n, blanks, VunString(r.start)), r.expected);
    }
}

// Runs of blanks and one-byte delimiters are found by a scan of the bytes;
// every field they give is the one the matcher gives for the same
// language written as a set (which the scan does not take).
TEST(VunStringSplit, FieldByPlainScanAsByTheMatcher) {
    const struct {
        const char* scanned;
        const char* matched;
    } patterns[] = {{"\\s+", "[ \t\n\r\f]+"}, {",", "[,]"}, {"\t", "[\t]"}, {"_", "[_]"}};
    const std::string longLine = std::string(5000, 'x') + " y\t\tz";
    const std::string texts[] = {
        "",
        " ",
        " \t\r\n\f ",
        "a",
        "a b c",
        "  lead, two",
        "trail,two,,  ",
        ",a,,b,",
        "a,,,b",
        "\tk\tv\t\tw\t",
        "x\vy z",  // a vertical tab is no blank of \s
        "mult\xc3\xa9 \xc3\xbc,\xe2\x82\xac_x",
        std::string("nul\0 by,te\0_s", 13),
        "head: a_b c,d",
        longLine,
    };
    // "zz" occurs in none of the texts and so tests a start that is not found.
    const char* starts[] = {"", ":", "a", "zz"};
    for (const auto& pattern : patterns) {
        const VunRegex scanned(VunString(pattern.scanned), 0);
        const VunRegex matched(VunString(pattern.matched), 0);
        // Both assertions keep the comparison meaningful: if the two expressions took the same
        // path, the fields would agree without proving anything about the scan.
        ASSERT_TRUE(scanned.hasPlainScan()) << pattern.scanned;
        ASSERT_FALSE(matched.hasPlainScan()) << pattern.matched;
        for (const std::string& t : texts) {
            // The explicit size keeps the bytes after the zero in the "nul" text.
            const VunString text(t.data(), int(t.size()));
            for (const char* start : starts) {
                // The range covers negative numbers and numbers past the last field of the texts.
                for (int n = -2; n <= 8; ++n) {
                    SCOPED_TRACE(std::string(pattern.scanned) + " | " + t.substr(0, 40) + " | " +
                                 start + " | " + std::to_string(n));
                    const VunString a = text.field(n, scanned, VunString(start));
                    const VunString b = text.field(n, matched, VunString(start));
                    // Comparing with lengths makes bytes after an embedded zero count.
                    EXPECT_EQ(std::string(a.cs(), size_t(a.length())),
                              std::string(b.cs(), size_t(b.length())));
                    // A field that does not exist is empty but not null, unlike the result of
                    // field() by character.
                    EXPECT_FALSE(a.isNull());
                }
            }
        }
    }
    // The long line's fields past the buffer-sized first one.
    const VunRegex blanks(VunString("\\s+"), 0);
    const VunString text(longLine.c_str());
    EXPECT_EQ(text.field(0, blanks, VunString()).length(), 5000);
    // The two tabs form one separator run, so "z" is field 2, not 3.
    EXPECT_EQ(text.field(2, blanks, VunString()), "z");
    EXPECT_EQ(text.field(3, blanks, VunString()), "");
}

TEST(VunStringSplit, Truncated) {
    // The mark counts towards the limit: two bytes of text plus three dots make 5. A mark longer
    // than the limit is itself cut, and a text that just fits gets none.
    EXPECT_EQ(VunString("0123456789").truncated(5, VunString("...")), "01...");
    EXPECT_EQ(VunString("0123456789").truncated(5, VunString("1234567")), "12345");
    EXPECT_EQ(VunString("01234").truncated(5, VunString("...")), "01234");
    VunRegex re(VunString("needle"), 0);
    const VunString text("some words before the needle and after it");
    // The window is placed around the match: "the needle and" has 14 bytes and the mark fills it
    // up to 16. Without a match, as in the last check, the text is shortened from its start.
    VunString window = text.truncated(16, re, VunString(".."));
    EXPECT_LE(window.length(), 16);
    EXPECT_EQ(window, "the needle and..");
    EXPECT_EQ(VunString("abcdefgh").truncated(4, VunRegex(VunString("zz"), 0), VunString(".")),
              "abc.");
}

TEST(VunStringSplitDeath, TruncatedNegative) {
    EXPECT_DEATH(VunString("abc").truncated(-1, VunString("")),
                 "Failed: \"len>=0\"\\(vunstringsplit\\.cpp:[0-9]+ in truncated\\)");
}

TEST(VunStringSplit, Scanners) {
    const VunString text("  ab\tcd\n\r\rx");
    int j = 0;
    EXPECT_TRUE(text.eatWhite(j));
    EXPECT_EQ(j, 2);
    // The result tells whether anything was skipped, so a second call at the same place gives
    // false and leaves j at 2.
    EXPECT_FALSE(text.eatWhite(j));
    VunString out;
    EXPECT_TRUE(text.readUntil(j, '\t', &out));
    EXPECT_EQ(out, "ab");
    // Reading stops on the delimiter without consuming it.
    EXPECT_EQ(j, 4);
    int lineLen = -1;
    // The bytes "\n\r\r" at 7 to 9 are passed as one line end, so the next line starts at 10. The
    // last line returns -1 but still reports its length, which is 0 at the end of the text.
    EXPECT_EQ(text.nextLine(0, &lineLen), 10);
    EXPECT_EQ(lineLen, 7);
    EXPECT_EQ(text.nextLine(10, &lineLen), -1);
    EXPECT_EQ(lineLen, 1);
    EXPECT_EQ(text.nextLine(11, &lineLen), -1);
    EXPECT_EQ(lineLen, 0);
    EXPECT_EQ(text.findWhite(2), 4);
    EXPECT_EQ(text.findWhite(10), -1);
    EXPECT_TRUE(VunString().isAllSpace());
    EXPECT_TRUE(VunString(" \t\n").isAllSpace());
    EXPECT_FALSE(text.isAllSpace());
    int k = 0;
    // Carriage return and newline are both skipped before a character is returned, and k ends one
    // past the 'a' at 2.
    EXPECT_EQ(get_char(VunString("\r\nab"), k), 'a');
    EXPECT_EQ(k, 3);
    // The end of the text is a valid position for the scanners and gives false.
    j = text.length();
    EXPECT_FALSE(text.eatWhite(j));
    EXPECT_FALSE(text.readUntil(j, 'x', nullptr));
}

TEST(VunStringSplitDeath, ScannerPositions) {
    int j = 7;
    EXPECT_DEATH(VunString("abc").eatWhite(j),
                 "Failed: \"isGoodPos\\(j\\)\"\\(vunstringsplit\\.cpp:[0-9]+ in eatWhite\\)");
    int k = 0;
    // Nothing follows the skipped newline, so get_char() ends in the failed position check.
    EXPECT_DEATH(get_char(VunString("\n"), k), "isGoodPos\\(i\\)");
}

// ---- Operations by regular expression ---------------------------------------

TEST(VunStringRegex, IndexSubstrCount) {
    VunRegex re(VunString("(b+)c"), 0);
    const VunString text("abbc abc");
    int len = -1, err = -1;
    EXPECT_EQ(text.index(re, &len, 0, 0, &err), 1);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(err, 0);
    // The search starts inside the first run of b, so group 1 is the single b at 2. Position and
    // length describe the chosen group, not the whole match.
    EXPECT_EQ(text.index(re, &len, 2, 1, &err), 2);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(text.index(re, &len, 5, 0, &err), 6);
    EXPECT_EQ(text.index(re, &len, 8), -1);
    // The expression has one group, so asking for group 2 is reported as an error rather than as a
    // plain lack of a match.
    EXPECT_EQ(text.index(re, &len, 0, 2, &err), -1);
    EXPECT_EQ(err, RegexBadField);
    EXPECT_EQ(text.substr(re, 0, -1, 1), "bb");
    EXPECT_TRUE(text.substr(re, 0, 3).isNull());
    EXPECT_TRUE(text.substr(re, 4, 9).isNull());
    EXPECT_EQ(text.count(re), 2);
    EXPECT_EQ(VunString().count(re), 0);
    // The empty matches are not counted once per position here; the result is 1.
    EXPECT_EQ(VunString("abc").count(VunRegex(VunString("x*"), 0)), 1);
}

TEST(VunStringRegex, MatchReplaceSimplify) {
    VunString text("say hello");
    int len = 0, err = -1;
    char good[] = "l+o";
    EXPECT_EQ(text.match(good, len, err, 0), 6);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(err, 0);
    // The lower bound exceeds the upper one, which makes the repeat count invalid.
    char bad[] = "a{3,2}";
    EXPECT_EQ(text.match(bad, len, err, 0), -1);
    EXPECT_EQ(err, RegexBadCount);
    VunRegex vowels(VunString("[aeiou]"), 0);
    EXPECT_EQ(text.asReplaced(vowels, "_"), "s_y h_ll_");
    // A null replacement deletes the matches.
    EXPECT_EQ(text.asReplaced(vowels, VunString()), "sy hll");
    // asReplaced() left the text as it was; replace() changes it in place. With false it stops
    // after the first vowel, and "\#" is written as the number 1.
    EXPECT_EQ(text.replace(vowels, "<\\#>", false), 1);
    EXPECT_EQ(text, "s<1>y hello");
    // White space runs shrink to one blank, but those at the ends are kept, not trimmed.
    EXPECT_EQ(VunString(" a\t\tb\n c ").simplified(), " a b c ");
}

TEST(VunStringRegexDeath, NegativeStart) {
    VunRegex re(VunString("a"), 0);
    EXPECT_DEATH(VunString("a").index(re, nullptr, -1),
                 "Failed: \"startpos >= 0\"\\(vunstringregex\\.cpp:[0-9]+ in index\\)");
}

}  // namespace
