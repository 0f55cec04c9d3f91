// Splitting a text at the matches of a pattern and at a plain separator.
#include <gtest/gtest.h>

#include <string>

#include "arrays/sarrayvalues.h"
#include "arrays/stringsplit.h"
#include "base/vunregex.h"

namespace {

// Renders a list as its count, a colon and the pieces joined by a bar, so one comparison checks
// both number and text. The count is what separates an empty list, "0:", from a list holding one
// empty piece, "1:". Each piece is copied by its length, not up to a zero byte.
std::string joined(const StringArray& list) {
    std::string all;
    for (int i = 0; i < list.size; ++i) {
        if (i > 0) all += "|";
        all += std::string(list.data[i].cs(), static_cast<size_t>(list.data[i].length()));
    }
    return std::to_string(list.size) + ":" + all;
}

// The skipping of empty pieces concerns the ends only: without keepEmpty ",a," gives just "a", but
// "a,,b" still gives three pieces with the empty one in the middle. An empty text is one empty
// piece when empties are kept and no piece otherwise.
TEST(StringSplit, AtPatternMatches) {
    struct Row {
        const char* text;
        // A pattern that can match nothing at all, such as "x*" on "abc", is expected to yield no
        // pieces, not one per character.
        const char* pattern;
        bool keepEmpty;
        // The group whose span is cut out; 0 is the whole match. With "(-)1" and group 1 only the
        // "-" of "a-1b" goes, so the 1 stays at the head of the second piece: "a|1b".
        int group;
        std::string expected;
    } rows[] = {
        {"a,,b", ",", false, 0, "3:a||b"},
        {",a,", ",", false, 0, "1:a"},
        {",a,", ",", true, 0, "3:|a|"},
        {"", ",", true, 0, "1:"},
        {"", ",", false, 0, "0:"},
        {"abc", "x*", false, 0, "0:"},
        {"a-1b", "(-)1", false, 1, "2:a|1b"},
        {"a1b22c", "[0-9]+", false, 0, "3:a|b|c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.pattern);
        VunRegex re(VunString(row.pattern), 0);
        StringArray out(0);
        // The pattern form returns 0 however many pieces it stores; the separator form tested
        // further down returns their number.
        EXPECT_EQ(splitA(VunString(row.text), &out, re, row.keepEmpty, row.group), 0);
        EXPECT_EQ(joined(out), row.expected);
    }
}

// A literal byte and a run of blanks are cut by the plain scan of the
// bytes; the same language written so that the general matcher runs must
// give the same pieces. The two fixed rows were checked with python3
// ("_a__b_".split("_"), re.split(r"\s+", "\ta  b \n")).
TEST(StringSplit, PlainScanCutsAsTheMatcher) {
    const struct {
        const char* plain;
        const char* general;
    } languages[] = {{"_", "[_]"}, {"\\s+", "[ \t\n\r\f]+"}, {",", "[,]"}};
    // Covers texts made only of separators, separators at either end, doubled ones, mixed blanks
    // and a two-byte character on both sides of a cut.
    const char* texts[] = {"",       "_",       "__",       "a",
                           "a_b__c", "_a_",     "a,,b",     ",a,",
                           " a  b ", "\ta\n b", "x \r\f y", "\xc3\xa9_\xc3\xa9",
                           "  ",     "a_b,c d", "no-cuts!", ",_ _,"};
    for (const auto& language : languages) {
        VunRegex plain(VunString(language.plain), 0);
        VunRegex general(VunString(language.general), 0);
        // Both checks are needed: if the two patterns took the same path, the comparison below
        // would hold whatever that path did.
        ASSERT_TRUE(plain.hasPlainScan()) << language.plain;
        ASSERT_FALSE(general.hasPlainScan()) << language.general;
        for (const char* text : texts) {
            for (const bool keepEmpty : {false, true}) {
                SCOPED_TRACE(std::string(language.plain) + " / [" + text + "] " +
                             (keepEmpty ? "keep" : "skip"));
                StringArray byScan(0);
                StringArray byMatcher(0);
                splitA(VunString(text), &byScan, plain, keepEmpty, 0);
                splitA(VunString(text), &byMatcher, general, keepEmpty, 0);
                EXPECT_EQ(joined(byScan), joined(byMatcher));
            }
        }
    }
    // Agreement alone would not show an error common to both paths, so two results are also fixed
    // outright.
    VunRegex byte(VunString("_"), 0);
    VunRegex blanks(VunString("\\s+"), 0);
    StringArray out(0);
    splitA(VunString("_a__b_"), &out, byte, true, 0);
    // Each "_" cuts on its own: empty, a, empty between the doubled separators, b, empty.
    EXPECT_EQ(joined(out), "5:|a||b|");
    StringArray words(0);
    splitA(VunString("\ta  b \n"), &words, blanks, true, 0);
    // A run of blanks is a single cut, so the two spaces leave no empty piece between a and b;
    // only the ends add empty ones.
    EXPECT_EQ(joined(words), "4:|a|b|");
}

// A literal pattern is cut where a plain search finds its bytes; the
// compiled pattern (a one-byte one in its set form, so that the general
// matcher runs) must give the same pieces, with empty ends kept or not.
// Fixed rows checked with python3: "ab__cd__".split("__") and
// "aaaa".split("aa") (non-overlapping occurrences).
TEST(StringSplit, LiteralCutsAsThePattern) {
    const struct {
        const char* literal;
        // The longer literals need no set form, since as patterns they already have no plain scan,
        // which the assertion in the loop confirms.
        const char* general;
    } languages[] = {{"_", "[_]"}, {",", "[,]"}, {"__", "__"}, {"ab", "ab"}, {"a b", "a b"}};
    const char* texts[] = {
        "",         "_",     "__",   "___",  "a",  "a_b__c",  "_a_",
        "a,,b",     ",a,",   "abab", "xaby", "ab", "a b a b", "\xc3\xa9_\xc3\xa9",
        "no-cuts!", ",_ _,", "aab"};
    for (const auto& language : languages) {
        VunRegex general(VunString(language.general), 0);
        ASSERT_FALSE(general.hasPlainScan()) << language.general;
        // The literal is handed over with its byte count, which has to match the bytes exactly.
        const int m = static_cast<int>(std::string(language.literal).size());
        ASSERT_TRUE(VunRegex::isLiteral(language.literal, m, 0));
        for (const char* text : texts) {
            for (const bool keepEmpty : {false, true}) {
                SCOPED_TRACE(std::string(language.literal) + " / [" + text + "] " +
                             (keepEmpty ? "keep" : "skip"));
                StringArray byLiteral(0);
                StringArray byMatcher(0);
                EXPECT_EQ(splitA(VunString(text), &byLiteral, language.literal, m, keepEmpty), 0);
                splitA(VunString(text), &byMatcher, general, keepEmpty, 0);
                EXPECT_EQ(joined(byLiteral), joined(byMatcher));
            }
        }
    }
    StringArray out(0);
    splitA(VunString("ab__cd__"), &out, "__", 2, true);
    // The cuts fall at offsets 2 and 6, and the second ends the text, which leaves the empty third
    // piece.
    EXPECT_EQ(joined(out), "3:ab|cd|");
    StringArray halves(0);
    // Matches are taken at offsets 0 and 2. The one at offset 1 overlaps the first and is passed
    // over, so two cuts leave three empty pieces.
    splitA(VunString("aaaa"), &halves, "aa", 2, true);
    EXPECT_EQ(joined(halves), "3:||");
}

// This form drops the empty piece after a closing separator, so "a,b," and "a,b" give the same two
// pieces, while an inner empty piece stays. An empty separator cuts between the characters.
TEST(StringSplit, AtPlainSeparator) {
    struct Row {
        const char* text;
        const char* sep;
        // When set, a separator inside double quotes does not cut, and the quotes remain part of
        // the piece: "a,b" in quotes followed by ,c gives two pieces instead of three.
        bool quotes;
        int pieces;
        std::string expected;
    } rows[] = {
        {"a,b,", ",", false, 2, "2:a|b"},           {"a,b", ",", false, 2, "2:a|b"},
        {"a,,b", ",", false, 3, "3:a||b"},          {"abc", "", false, 3, "3:a|b|c"},
        {"\"a,b\",c", ",", true, 2, "2:\"a,b\"|c"}, {"\"a,b\",c", ",", false, 3, "3:\"a|b\"|c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.sep);
        StringArray out(0);
        EXPECT_EQ(splitA(VunString(row.text), &out, VunString(row.sep), row.quotes), row.pieces);
        EXPECT_EQ(joined(out), row.expected);
    }
}

TEST(StringList, TrimsJoinsAndFields) {
    auto list = [](std::initializer_list<const char*> texts) {
        StringArray out(0);
        for (const char* t : texts) out.insertAt(out.size, VunString(t));
        return out;
    };
    StringArray padded = list({"  a ", "b  ", "\tc"});
    // Every trim changes its list in place, so each one gets its own copy of the padded list.
    StringArray right(padded);
    right.TrimRight();
    EXPECT_EQ(joined(right), "3:  a|b|\tc");
    StringArray left(padded);
    left.TrimLeft();
    EXPECT_EQ(joined(left), "3:a |b  |c");
    StringArray both(padded);
    both.TrimSpaces();
    EXPECT_EQ(joined(both), "3:a|b|c");
    EXPECT_EQ(joined(padded), "3:  a |b  |\tc");  // the copies shared nothing they changed

    struct Row {
        std::initializer_list<const char*> texts;
        // When set, a repeated text is added once: a, a, b, b gives "a,b". In that row the repeats
        // stand next to each other.
        bool unique;
        const char* sep;
        const char* expected;
    } rows[] = {
        {{"a", "b", "c"}, false, ",", "a,b,c"},
        {{"a", "a", "b", "b"}, true, ",", "a,b"},
        {{"a", "a"}, false, "; ", "a; a"},
        {{"", "x"}, false, ",", ",x"},
        {{}, false, ",", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        // The text is copied into a std::string within this one expression, while the temporary
        // list still exists.
        EXPECT_EQ(std::string(list(row.texts).sumSep(row.unique, row.sep).cs()), row.expected);
    }

    VunRegex blanks(VunString(" +"), 0);
    // Fields count from 1 and are returned in the order asked for. The text has three, so 5 names
    // none and still fills its place with an empty piece.
    const int fields[] = {2, 1, 5};
    StringArray* picked = fieldA(VunString("one two three"), fields, 3, blanks, VunString(""));
    EXPECT_EQ(joined(*picked), "3:two|one|");
    // The list from fieldA belongs to the caller.
    delete picked;
}

}  // namespace
