// Tests of the regular-expression engine: compile errors, the match table,
// groups and fields, quote skipping, replacement by template and by a fake
// script function, and the literal jump against the plain search.
#include "base/vunregex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/hooks.h"
#include "containers/array.h"

namespace vunregex_test {

namespace {

struct CompileCase {
    const char* pattern;
    int err;
};

// Look-behind is accepted only in front and look-ahead only at the end; elsewhere they give 4 like
// unbalanced parentheses. A repetition needs something to repeat, hence 2 for "*a" and "a**",
// while one "?" after a star is allowed and a second is not. A count may be open on one side, but
// "a{,}" fails.
TEST(VunRegexCompile, ErrorNumbers) {
    const CompileCase cases[] = {
        {"a{}", 2},     {"a{x}", 2},   {"a{3,2}", 6},  {"a{2", 5},           {"*a", 2},
        {"a**", 2},     {"(a", 4},     {"a)", 4},      {"[a-", 1},           {"[z-a]", 7},
        {"(?<xa)b", 8}, {"(?=a)b", 4}, {"a(?<=b)", 4}, {"a{2,", 5},          {"a{,}", 2},
        {"abc*", 0},    {"a{2,3}", 0}, {"a{,2}", 0},   {"a{2,}", 0},         {"a{0x10}", 0},
        {"a(?x)b", 0},  {"", 0},       {"()", 0},      {"[]a]", 0},          {"(?<=a)b", 0},
        {"b(?=c)", 0},  {"a*?b", 0},   {"a*??", 2},    {"[\\x80-\\xff]", 0}, {"[a-\\xff]", 7},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        VunRegex re{VunString(c.pattern)};
        // The constructor without flags leaves the pattern uncompiled, so the error number can be
        // taken from compile.
        EXPECT_EQ(re.compile(0), c.err);
        if (c.err != 0) {
            EXPECT_FALSE(re.isCompiled());
        } else {
            EXPECT_TRUE(re.isCompiled());
        }
    }
}

std::string capturedError;

// Expands the message like the real writer and appends it, so a second message in one test would
// show as well.
int captureError(const void*, const char* format, va_list args) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    capturedError += buf;
    return 0;
}

TEST(VunRegexCompile, RegErrorWritesThroughTheErrorWriter) {
    HooksGuard guard;
    vunHooks().errorWriter = captureError;
    capturedError.clear();
    // Writes the message for the number and returns false, so a caller can report and fail in one
    // statement.
    EXPECT_FALSE(RegError(4));
    EXPECT_EQ(capturedError, "error in regular expression: 'parentheses ( ) not balanced'\n");
    // The table is indexed by error number, and 0, no error, has an empty text.
    EXPECT_STREQ(RegMessages[0], "");
    EXPECT_STREQ(RegMessages[11], "invalid flag in (?)");
    EXPECT_STREQ(RegMessages[12], "groups nested too deeply");
}

// Groups and look-arounds nested beyond the limit are refused with error
// 12 (a pattern of some ten thousand "(" used to overflow the stack while
// compiling, matching or freeing); nesting below it compiles and matches.
TEST(VunRegexCompile, GroupsNestedBeyondTheLimitAreRefused) {
    // The limit itself is already too deep: one level less compiles, and 20000 levels are refused
    // as quickly as the limit.
    struct Case {
        int depth;
        int err;
    } cases[] = {
        {kMaxRegexNesting - 1, 0},
        {kMaxRegexNesting, RegexTooDeep},
        {20000, RegexTooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        std::string pattern(static_cast<size_t>(c.depth), '(');
        pattern += "a";
        pattern += std::string(static_cast<size_t>(c.depth), ')');
        VunRegex re{VunString(pattern.c_str())};
        EXPECT_EQ(re.compile(0), c.err);
        // A refused pattern has no tree, so there is nothing to match.
        if (c.err != 0) continue;
        int from, len, ms, ml, err;
        EXPECT_TRUE(re.match("xa", from, len, ms, ml, err));
        EXPECT_EQ(ms, 1);
    }
}

// "*" becomes ".*", "?" becomes ".", and a dot is escaped, while parentheses pass through
// unchanged. The second argument adds the anchors that tie the pattern to the whole name.
TEST(VunRegexCompile, FromWildcard) {
    EXPECT_EQ(VunRegex::fromWildcard("*.txt", true), "^.*\\.txt$");
    EXPECT_EQ(VunRegex::fromWildcard("a(b)?", false), "a(b).");
    EXPECT_TRUE(check_wildcard("notes.txt", "*.txt"));
    // The end anchor rejects the longer name; in the next line the escaped dot rejects the X.
    EXPECT_FALSE(check_wildcard("notes.txt.gz", "*.txt"));
    EXPECT_FALSE(check_wildcard("notesXtxt", "*.txt"));
}

TEST(VunRegexCompile, Latin1CharSet) {
    RegexError err = RegexOk;
    // A reversed range returns null and sets the error number. The pointer may be null when the
    // number is not wanted, as in the calls below.
    EXPECT_EQ(VunRegex::parseLatin1CharSet(VunString("[c-a]"), &err), nullptr);
    EXPECT_EQ(err, RegexBadRange);
    // The brackets around a set are optional.
    EXPECT_EQ(VunRegex::parseLatin1CharSet(VunString("a-d"), nullptr), "abcd");
    EXPECT_EQ(VunRegex::parseLatin1CharSet(VunString("[\\d]"), nullptr), "0123456789");
    EXPECT_EQ(VunRegex::parseLatin1CharSet(VunString(""), nullptr), "");
}

TEST(VunRegexCompile, SharedExpressions) {
    EXPECT_TRUE(check_match("abc_1", "^[a-zA-Z_][a-zA-Z0-9_]*$", 0));
    int from, len, ms, ml, err;
    EXPECT_TRUE(VunRegex::identifier().match("_x9", from, len, ms, ml, err));
    EXPECT_FALSE(VunRegex::identifier().match("9x", from, len, ms, ml, err));
    // The run of blank, tab, newline and blank is taken as one match of four bytes starting at 1.
    EXPECT_TRUE(VunRegex::whitespace().match("a \t\n b", from, len, ms, ml, err));
    EXPECT_EQ(ms, 1);
    EXPECT_EQ(ml, 4);
}

// Init comes in several forms: a range of two characters, a string of members, another set, a
// single character. band keeps what both sets have, bor adds, and the listing comes out in byte
// order.
TEST(VunRegexCompile, CharSetOperations) {
    CharSet s;
    s.Init('a', 'e');
    s.delChar('c');
    EXPECT_EQ(s.asLatin1CharVector(), "abde");
    CharSet t;
    t.Init("bdxy");
    CharSet both;
    both.Init(s);
    both.band(t);
    EXPECT_EQ(both.asLatin1CharVector(), "bd");
    s.bor(t);
    EXPECT_EQ(s.asLatin1CharVector(), "abdexy");
    CharSet one;
    // As a plain char this may be negative, yet it has to land on member 255.
    one.Init('\xff');
    EXPECT_TRUE(one.has(255));
    one.nnot();
    EXPECT_FALSE(one.has(255));
    EXPECT_TRUE(one.has(0));
    // The complement still holds 255 bytes, among them 0, but the listing comes to just 127.
    EXPECT_EQ(one.asLatin1CharVector().length(), 127);
}

// The star binds only the "d", so the tree is the literal "abc" followed by a star. The shortest
// match is 3 because the star may take nothing.
TEST(VunRegexCompile, TreeShape) {
    VunRegex re(VunString("abcd*"), 0);
    ASSERT_TRUE(re.isCompiled());
    const RegexNode* root = re.root();
    ASSERT_EQ(root->type, RegSequence);
    EXPECT_EQ(root->left->type, RegLiteral);
    EXPECT_EQ(root->left->len, 3);
    EXPECT_EQ(root->right->type, RegStar);
    EXPECT_EQ(root->minLen, 3);
    VunRegex alt(VunString("a|b|c"), 0);
    EXPECT_EQ(alt.root()->type, RegAlternation);
    // Alternatives nest to the right: "a" or the pair of "b" and "c".
    EXPECT_EQ(alt.root()->right->type, RegAlternation);
    // Literal runs are cut at 50 characters.
    VunRegex longRun(VunString(std::string(120, 'x').c_str()), 0);
    // The 120 characters become several nodes, the first filled to the limit.
    EXPECT_EQ(longRun.root()->left->len, 50);
}

TEST(VunRegexCompile, FlagsFromThePatternString) {
    VunString pattern("abc");
    pattern.setOptionByte(RegexCaseBlind);
    VunRegex re(pattern);
    EXPECT_EQ(re.flags(), RegexCaseBlind);
    // Compiling with 0 does not erase the flags taken from the pattern string, as the case-blind
    // match below shows.
    EXPECT_EQ(re.compile(0), 0);
    int from, len, ms, ml, err;
    EXPECT_TRUE(re.match("xABC", from, len, ms, ml, err));
    // c and q set inside a group stay set for the whole match.
    VunRegex sticky(VunString("((?q)a)"), 0);
    EXPECT_NE(sticky.flags() & RegexSkipQuotes, 0);
    VunRegex scoped(VunString("(a(?i)b)c"), 0);
    // Case blindness belongs to its group alone, so it doesn't appear among the flags of the whole
    // expression.
    EXPECT_EQ(scoped.flags() & RegexCaseBlind, 0);
}

// One row of a match table. Position and length mean something only when found is true.
struct MatchCase {
    const char* pattern;
    int flags;
    // A std::string, matched with its explicit length, so that a NUL can be part of the text.
    std::string text;
    bool found;
    int pos;
    int len;
};

void expectMatches(const MatchCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const MatchCase& c = cases[i];
        SCOPED_TRACE(std::string(c.pattern) + " in \"" + c.text + "\"");
        VunRegex re{VunString(c.pattern)};
        ASSERT_EQ(re.compile(c.flags), 0);
        // Values that no match gives, so an output the matcher forgot to set is noticed.
        int from = -7, len = -7, ms = -7, ml = -7, err = -7;
        const bool found =
            re.match(c.text.data(), from, len, ms, ml, err, static_cast<int>(c.text.size()));
        EXPECT_EQ(found, c.found);
        // Not finding anything is no error; the number stays 0 for both outcomes.
        EXPECT_EQ(err, 0);
        if (found && c.found) {
            EXPECT_EQ(ms, c.pos);
            EXPECT_EQ(ml, c.len);
            // Without a field number, from and len repeat the whole match given by ms and ml.
            EXPECT_EQ(from, c.pos);
            EXPECT_EQ(len, c.len);
        }
    }
}

// Repetitions are greedy and take the leftmost start, but an empty match is passed over until the
// end of the text: "x*" in "abc" is found at 3, not at 0, unless "^" ties it to the start. Case
// blindness does not widen sets, so "(?i)[a-c]" misses "B". Counts may be hexadecimal, and {0x10}
// asks for 16.
TEST(VunRegexMatch, Table) {
    // Built with a count because the literal "\0" would turn into an empty string.
    const std::string nul(1, '\0');
    const MatchCase cases[] = {
        {"abc*", 0, "xabccc", true, 1, 5},
        {"abc*", 0, "ab", true, 0, 2},
        {"a{2,3}", 0, "aaaa", true, 0, 3},
        {"a{2,3}", 0, "a", false, 0, 0},
        {"a{,2}b", 0, "aaab", true, 1, 3},
        {"a{2,}", 0, "aaaaa", true, 0, 5},
        {"a{0x10}", 0, std::string(16, 'a'), true, 0, 16},
        {"a{0x10}", 0, std::string(15, 'a'), false, 0, 0},
        {"[]a]", 0, "x]", true, 1, 1},
        {"[]a]", 0, "xa", true, 1, 1},
        {"[]a]", 0, "xb", false, 0, 0},
        {"[a-]", 0, "x-", true, 1, 1},
        {"[a-]", 0, "xa", true, 1, 1},
        {"[^a]", 0, nul, true, 0, 1},
        {"[^a]", 0, "\xff", true, 0, 1},
        {"[^a]", 0, "aa", false, 0, 0},
        {"[\\b]", 0, "x\b", true, 1, 1},
        {"(?i)abc", 0, "ABC", true, 0, 3},
        {"(?i)[a-c]", 0, "B", false, 0, 0},
        {"(a(?i)b)c", 0, "aBc", true, 0, 3},
        {"(a(?i)b)c", 0, "aBC", false, 0, 0},
        {"a(?x)b", 0, "ac", true, 0, 1},
        {"a.b", RegexPlainText, "a.b", true, 0, 3},
        {"a.b", RegexPlainText, "axb", false, 0, 0},
        {"b*", 0, "abbb", true, 1, 3},
        {"x*", 0, "abc", true, 3, 0},
        {"^x*", 0, "abc", true, 0, 0},
        {"a.c", 0, "a\nc", false, 0, 0},
        {"a.c", RegexDotNewline, "a\nc", true, 0, 3},
        {"(?n)a.c", 0, "a\rc", true, 0, 3},
        {"(?<=a)b", 0, "ab", true, 1, 1},
        {"(?<!a)b", 0, "cb", true, 1, 1},
        {"(?<!a)b", 0, "ab", false, 0, 0},
        {"b(?=c)", 0, "abc", true, 1, 1},
        {"b(?!c)", 0, "abd", true, 1, 1},
        {"b(?!c)", 0, "abc", false, 0, 0},
        {"\\bcat", 0, "a cat", true, 2, 3},
        {"\\bcat", 0, "bobcat", false, 0, 0},
        {"cat\\b", 0, "cats cat", true, 5, 3},
        {"\\Bcat", 0, "bobcat", true, 3, 3},
        {"foo|bar", 0, "bar foo", true, 0, 3},
        {"^ab$|c", 0, "xab", false, 0, 0},
        {"^ab$|c", 0, "ab", true, 0, 2},
        {"a", RegexSkipQuotes, "\"a\"a", true, 3, 1},
        {"a", RegexSkipCCode, "/* a */ \"a\" a", true, 12, 1},
        {"a", RegexSkipCCode, "'\"a", true, 2, 1},
        {"(a)\\1", 0, "xaa", true, 1, 2},
        {"(a)\\1", RegexCaseBlind, "xaA", true, 1, 2},
        {"\\d+", 0, "ab123c", true, 2, 3},
        {"\\w+\\s\\w+", 0, "!ab cd!", true, 1, 5},
        // Laziness acts only against a continuation: alone, a+? takes all.
        {"a+?", 0, "aaa", true, 0, 3},
        {"a+?a", 0, "aaa", true, 0, 2},
        {"a*?b", 0, "aab", true, 0, 3},
        {"}", 0, "}", false, 0, 0},
        {"a*b", 0, "aaac", false, 0, 0},
        {"(a|b)*c", 0, "ababc", true, 0, 5},
        {"x*(?=b)", 0, "aab", true, 2, 0},
        {"$", 0, "abc", true, 3, 0},
        {"", 0, "abc", true, 3, 0},
        {"a\\.b", 0, "axb a.b", true, 4, 3},
        {"\\x41", 0, "zA", true, 1, 1},
        // \l: at a line start; alone it takes the character after the break.
        {"\\lb", 0, "ab\nb", true, 3, 1},
        {"a\\l", 0, "ab a\n", true, 3, 1},
        {"\\l", 0, "a\nb", true, 2, 1},
        {"\\Bb\\B", 0, "b ab abc", true, 6, 1},
        // A look-behind whose repetition tries its owner as continuation
        // tries the owner without its look-behind: no endless recursion.
        {"(?<=a*)b", 0, "aab", true, 2, 1},
        // Counts above the unbounded count are taken as unbounded, never
        // wrapped to negative 16-bit numbers.
        {"a{40000}", 0, "aaa", false, 0, 0},
        {"a{2,40000}", 0, "aaa", true, 0, 3},
    };
    expectMatches(cases, sizeof cases / sizeof cases[0]);
}

// Groups are numbered by their opening parenthesis: 1 is "a", 2 is "bc", 3 is the "c" inside it,
// and 0 means the whole match.
TEST(VunRegexMatch, GroupsAndFields) {
    VunRegex re(VunString("(a)(b(c))"), 0);
    ASSERT_EQ(re.groupCount(), 3);
    const char* text = "xabc";
    const struct {
        int field;
        int from;
        int len;
    } rows[] = {{0, 1, 3}, {1, 1, 1}, {2, 2, 2}, {3, 3, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        int from, len, ms, ml, err;
        // from and len describe the requested field, while ms and ml keep describing the whole
        // match whichever field was asked for. The -1 lets the text run up to its NUL.
        ASSERT_TRUE(re.match(text, from, len, ms, ml, err, -1, r.field));
        EXPECT_EQ(from, r.from);
        EXPECT_EQ(len, r.len);
        EXPECT_EQ(ms, 1);
        EXPECT_EQ(ml, 3);
    }
    VunRegex two(VunString("(a)(b)"), 0);
    int from, len, ms, ml, err;
    ASSERT_TRUE(two.match("xab", from, len, ms, ml, err, -1, 2));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(ms, 1);
    EXPECT_EQ(ml, 2);
    EXPECT_FALSE(two.match("xab", from, len, ms, ml, err, -1, 3));
    // A field number beyond the groups fails even though the text matches. from and len are then
    // set to 0 and -1, so a caller can't use stale values.
    EXPECT_EQ(err, RegexBadField);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(len, -1);
}

// The pattern compiles; the missing group is noticed while matching. check_match has no error
// output and just answers false.
TEST(VunRegexMatch, MissingBackreferenceIsError3) {
    VunRegex re(VunString("a\\5"), 0);
    int from, len, ms, ml, err;
    EXPECT_FALSE(re.match("aa", from, len, ms, ml, err));
    EXPECT_EQ(err, RegexBadBackref);
    EXPECT_FALSE(check_match("aa", "a\\5", 0));
}

TEST(VunRegexMatch, LongRepetitionDoesNotOverflowTheStack) {
    std::string text;
    // Half a million rounds of the group give a text of 1000001 bytes. One level of recursion per
    // round could use up the stack, so the matcher has to get through the repetition without it.
    for (int i = 0; i < 500000; ++i) text += "ab";
    text += "c";
    VunRegex re(VunString("(ab)*c"), 0);
    int from, len, ms, ml, err;
    ASSERT_TRUE(re.match(text.c_str(), from, len, ms, ml, err, static_cast<int>(text.size())));
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(ml, static_cast<int>(text.size()));
}

// Searches long enough that the matcher keeps the results of its
// continuation tries must find what the plain rules find.
TEST(VunRegexMatch, ManyContinuationTries) {
    // Two neighbouring stars can share 300 letters in very many ways, and none of them reaches a
    // "b" past the "x". Remembered failures must cut this work short without hiding the real
    // match, which starts at 301 in the first row, after the run and the "x".
    const std::string run(300, 'a');
    const MatchCase cases[] = {
        {"a*a*b", 0, run + "xab", true, 301, 2},
        {"a*a*b", 0, run + "b", true, 0, 301},
        {"a*a*b", 0, run + "x", false, 0, 0},
        {"(a|c)*a*b", 0, run + "cxcab", true, 302, 3},
        {"a*(a)*b", 0, run + "xab", true, 301, 2},
        {"a*[ab]*c", 0, run + "xbc", true, 301, 2},
        {"(?<=x)a*a*b", 0, run + "xaab", true, 301, 3},
    };
    expectMatches(cases, sizeof cases / sizeof cases[0]);
}

// Negative numbers are programming errors and end the process instead of setting err. The
// exception is a length of -1, which asks for the length up to the NUL; -2 is refused when the
// matcher is set up. The expected texts leave the line number open.
TEST(VunRegexMatchDeath, NegativeFieldAndLength) {
    VunRegex re(VunString("a"), 0);
    int from, len, ms, ml, err;
    EXPECT_DEATH(re.match("a", from, len, ms, ml, err, -1, -1),
                 "Failed: \"field >= 0\"\\(vunregexmatch\\.cpp:[0-9]+ in match\\)");
    EXPECT_DEATH(re.match("a", from, len, ms, ml, err, -2),
                 "Failed: \"len>=0\"\\(vunregexmatch\\.cpp:[0-9]+ in RegexMatcher\\)");
}

// With the plain-text flag operators are ordinary bytes. "ab" in "aab" needs a second try after
// the first "a" fails, and an empty pattern is found at the end of the text, as in the general
// matcher.
TEST(VunRegexMatch, PlainTextSearch) {
    const MatchCase cases[] = {
        {"a.b", RegexPlainText, "xxa.bxa.b", true, 2, 3},
        {"(", RegexPlainText, "a(b", true, 1, 1},
        {"", RegexPlainText, "ab", true, 2, 0},
        {"ab", RegexPlainText, "aab", true, 1, 2},
    };
    // The rows hold with and without the jump, since it may change the speed but not the result.
    for (bool jump : {true, false}) {
        SCOPED_TRACE(jump);
        VunRegex::setLiteralJump(jump);
        expectMatches(cases, sizeof cases / sizeof cases[0]);
    }
    // The switch is shared by all expressions. A failed assertion inside expectMatches leaves only
    // that helper, so this line still runs.
    VunRegex::setLiteralJump(true);
}

// Each unescaped quote between the two pointers flips the starting state, and the end pointer is
// exclusive. Up to 3 there is one quote, up to 5 there are two, and the one at 7 follows a
// backslash; the last, at 10, makes the count odd again.
TEST(VunRegexMatch, InQuotesState) {
    const char text[] = "a \"b\" \\\" c\"";
    EXPECT_TRUE(inQuotesState(false, text, text + 3));
    EXPECT_FALSE(inQuotesState(false, text, text + 5));
    EXPECT_FALSE(inQuotesState(false, text, text + 8));  // the escaped quote does not count
    EXPECT_TRUE(inQuotesState(false, text, text + 11));
    EXPECT_FALSE(inQuotesState(true, text + 2, text + 3));  // a quote at `from` counts
}

// The literal jump must find exactly what trying every position finds.
TEST(VunRegexMatch, LiteralJumpGivesTheSameResults) {
    // Besides plain words the list has patterns for which a jump to fixed text could go wrong:
    // case-blind ones, alternatives with different starts, anchors, look-behind, and patterns that
    // begin with a wildcard, a set or a repeated group.
    const char* patterns[] = {
        "abc",      "(?i)abc", "a",      "x+y",     ".bc",    "[ab]c",   "foo|bar",
        "foo|ba+r", "^ab|cd",  "\\bcat", "(?<=a)b", "aa",     "(ab)+c",  "abc|abd",
        "a.b",      "cat\\b",  "(?i)a",  "aba",     "b(?=c)", "x[0-9]+",
    };
    const char* texts[] = {
        "abc",     "xxabc",    "abcabc",     "ABCabc", "xxyy", "aaaa",  "bar foo",
        "baaar",   "zcd ab",   "bobcat cat", "ab",     "aaab", "ababc", "abd abc",
        "a.b axb", "cats cat", "",           "ababa",  "abc",  "x12 x", "zzzzzzzzc",
    };
    for (const char* p : patterns) {
        for (const char* t : texts) {
            SCOPED_TRACE(std::string(p) + " in " + t);
            // Compiled once for both runs, so a difference can come only from the search.
            VunRegex re(VunString(p), 0);
            int f1, l1, s1, m1, e1, f2, l2, s2, m2, e2;
            VunRegex::setLiteralJump(true);
            const bool a = re.match(t, f1, l1, s1, m1, e1);
            VunRegex::setLiteralJump(false);
            const bool b = re.match(t, f2, l2, s2, m2, e2);
            // Switched back before the assertion, which would leave the test and could leave the
            // jump off for later ones.
            VunRegex::setLiteralJump(true);
            ASSERT_EQ(a, b);
            EXPECT_EQ(e1, e2);
            // Positions are compared only after a match; a failed search promises nothing about
            // them.
            if (a) {
                EXPECT_EQ(s1, s2);
                EXPECT_EQ(m1, m2);
            }
        }
    }
}

// ---- Replacement ---------------------------------------------------------------

struct ReplaceCase {
    const char* pattern;
    // "\1" inserts a group, "\#" the running number of the replacement.
    const char* tmpl;
    bool all;
    // The group whose text is replaced inside each match; 0 replaces the whole match.
    int field;
    const char* text;
    const char* expected;
    int count;
    int err;
};

// With field 2 the "a" of each "ab" stays and just the "b" changes, so "abab" becomes "a[b]a[b]".
// A backslash before another letter stays in the result, as does one at the end. A bad group
// reference stops the work where it occurs: "b<" is the text before the match plus the template up
// to the reference, with a count of 0.
TEST(VunRegexReplace, ByTemplate) {
    const ReplaceCase cases[] = {
        {"(b+)", "\\1\\1", true, 0, "abba", "abbbba", 1, 0},
        {"a", "\\#", true, 0, "aaa", "123", 3, 0},
        {"a", "-", false, 0, "aaa", "-aa", 1, 0},
        {"x*", "-", true, 0, "ab", "ab-", 1, 0},
        {"^a", "X", true, 0, "aaa", "Xaa", 1, 0},
        {"(a)(b)", "[\\2]", true, 2, "abab", "a[b]a[b]", 2, 0},
        {"a", "\\\\\\q\\", true, 0, "xa", "x\\\\q\\", 1, 0},
        {"(a)", "<\\0>", true, 0, "bab", "b<", 0, 3},
        {"(a)", "<\\2>", true, 0, "bab", "b<", 0, 3},
        {"(a)", "z", true, 2, "bab", "bab", 0, 10},
        {"q", "z", true, 0, "bab", "bab", 0, 0},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.tmpl + " in " + c.text);
        VunRegex re(VunString(c.pattern), 0);
        // Both outputs start at -1, so a value that replace didn't write can't pass for a zero.
        int err = -1;
        int count = -1;
        VunString out = re.replace(VunString(c.text), c.tmpl, err, c.all, c.field, &count);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(err, c.err);
    }
}

// A tiny value model behind the value hooks.
struct FakeValue {
    // A new value has no owner yet; fakeHold adds one.
    int refs = 0;
    // The letters the tests use: 's' for text, 'S' for an array of texts, 'h' for a character. 'i'
    // stands for a kind that can't serve as a replacement.
    int kind = 's';
    VunString text;
    char ch = 0;
    std::vector<VunString> items;
};

// Values created minus values deleted. A reference kept too long or dropped twice leaves it
// different from 0.
int liveValues = 0;
// A std::function, so that a test can install a lambda with captures although the hook itself is a
// plain function.
std::function<FakeValue*(int, FakeValue**)> fakeFunction;

FakeValue* newValue() {
    ++liveValues;
    return new FakeValue;
}

// A new function result of `kind` with a text, a character or items.
FakeValue* newResult(int kind, const char* text = "", char ch = 0,
                     std::vector<VunString> items = {}) {
    FakeValue* r = newValue();
    r->kind = kind;
    r->text = text;
    r->ch = ch;
    r->items = std::move(items);
    return r;
}

// Returned without a reference, unlike the result of fakeCall; the engine takes its own through
// fakeHold.
void* fakeMakeString(const VunString& text) {
    FakeValue* v = newValue();
    v->text = text;
    return v;
}
void fakeSetText(void* v, const VunString& text) { static_cast<FakeValue*>(v)->text = text; }
void fakeHold(void* v) { ++static_cast<FakeValue*>(v)->refs; }
void fakeRelease(void* v) {
    FakeValue* f = static_cast<FakeValue*>(v);
    // Compares the count before the decrement, so a value that was never held also goes at its
    // first release instead of leaking.
    if (f->refs-- <= 1) {
        --liveValues;
        delete f;
    }
}
// A function's result carries one reference for its caller, as the
// interpreter's calls hand it over.
void* fakeCall(void*, int argc, void** argv, void*) {
    // The cast is sound because the arguments were made by fakeMakeString and are FakeValue
    // objects. A null result means a failed call and is passed on without a reference.
    FakeValue* result = fakeFunction(argc, reinterpret_cast<FakeValue**>(argv));
    if (result != nullptr) ++result->refs;
    return result;
}
int fakeKind(const void* v) { return static_cast<const FakeValue*>(v)->kind; }
VunString fakeText(const void* v) { return static_cast<const FakeValue*>(v)->text; }
char fakeChar(const void* v) { return static_cast<const FakeValue*>(v)->ch; }
int fakeSize(const void* v) {
    return static_cast<int>(static_cast<const FakeValue*>(v)->items.size());
}
VunString fakeElement(const void* v, int i) {
    // No range check here: the engine has to ask fakeSize first.
    return static_cast<const FakeValue*>(v)->items[static_cast<size_t>(i)];
}

std::string warnings;
// Catches the engine's messages, so a test can look for a warning text.
void captureOut(const char* bytes, size_t n) { warnings.append(bytes, n); }

class VunRegexFunction : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces the value model as a whole. The engine handles values only as untyped pointers,
        // so makers, readers and release function have to come from the same set.
        VunHooks& h = vunHooks();
        h.makeStringValue = fakeMakeString;
        h.setStringValueText = fakeSetText;
        h.holdValue = fakeHold;
        h.releaseValue = fakeRelease;
        h.callFunction = fakeCall;
        h.valueKind = fakeKind;
        h.valueText = fakeText;
        h.valueChar = fakeChar;
        h.stringArraySize = fakeSize;
        h.stringArrayElement = fakeElement;
        h.outWrite = captureOut;
        warnings.clear();
        liveValues = 0;
    }
    // Runs after each test of this fixture and checks that the engine gave back its arguments and
    // results, on the error paths too.
    void TearDown() override { EXPECT_EQ(liveValues, 0); }

    // Compiles the pattern and replaces by the fake function. An empty field list is passed as
    // null, and the function then gets the whole match as its one argument.
    VunString run(const char* pattern, const char* text, bool all, std::vector<int> fieldList,
                  int& err) {
        VunRegex re(VunString(pattern), 0);
        Array<int> fields(0);
        // Position -1 appends, so the arguments arrive in the order of the list.
        for (int f : fieldList) fields.insertAt(-1, f);
        return re.replace(VunString(text), nullptr, err, nullptr, all, 0,
                          fieldList.empty() ? nullptr : &fields);
    }

    HooksGuard guard_;
};

// The function appends "!" to its argument, so the runs "bb" and "b" are seen as two separate
// calls and the text between them is kept.
TEST_F(VunRegexFunction, UpperCasesEachMatch) {
    fakeFunction = [](int argc, FakeValue** argv) {
        EXPECT_EQ(argc, 1);
        FakeValue* r = newValue();
        r->text = argv[0]->text + "!";
        return r;
    };
    int err = -1;
    EXPECT_EQ(run("b+", "abbcb", true, {}, err), "abb!cb!");
    EXPECT_EQ(err, 0);
}

// The search goes on behind each replacement, but the next "a" must not be taken for the start of
// the text.
TEST_F(VunRegexFunction, StartAnchorReplacesOnlyTheFirst) {
    fakeFunction = [](int, FakeValue**) { return newResult('s', "X"); };
    int err = -1;
    EXPECT_EQ(run("^a", "aaa", true, {}, err), "Xaa");
}

TEST_F(VunRegexFunction, StringArrayResultFillsTheFields) {
    fakeFunction = [](int argc, FakeValue** argv) {
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(argv[0]->text, "a");
        EXPECT_EQ(argv[1]->text, "b");
        // Each element replaces the field at the same place in the list, so texts may differ in
        // length from what they replace.
        return newResult('S', "", 0, {VunString("X"), VunString("YY")});
    };
    int err = -1;
    EXPECT_EQ(run("(a)(b)", "ab", true, {1, 2}, err), "XYY");
    EXPECT_EQ(err, 0);
}

// The dashes between the groups belong to the match but to no field, so they are copied unchanged.
// The array is one element short: the third field becomes empty and a warning names the valid
// range.
TEST_F(VunRegexFunction, GroupsLandAtTheirPlaces) {
    fakeFunction = [](int argc, FakeValue**) {
        EXPECT_EQ(argc, 3);
        return newResult('S', "", 0, {VunString("1"), VunString("222")});
    };
    int err = -1;
    EXPECT_EQ(run("(a)-(b)-(c)", "a-b-c", true, {1, 2, 3}, err), "1-222-");
    EXPECT_NE(warnings.find("field 3 out of range [1:2]\n"), std::string::npos);
}

TEST_F(VunRegexFunction, CharacterResult) {
    fakeFunction = [](int, FakeValue**) { return newResult('h', "", '#'); };
    int err = -1;
    EXPECT_EQ(run("[0-9]", "a1b2", true, {}, err), "a#b#");
}

// A result that is neither text, array nor character ends the replacing without an error number,
// and the text from that match on is copied as it was.
TEST_F(VunRegexFunction, OtherResultStopsWithTheRestUnchanged) {
    fakeFunction = [](int, FakeValue**) { return newResult('i'); };
    int err = -1;
    EXPECT_EQ(run("b", "abab", true, {}, err), "abab");
    EXPECT_EQ(err, 0);
}

// A missing result counts as a failed call. The second "b" is not tried, which the call count
// proves, and the text comes back unchanged.
TEST_F(VunRegexFunction, NoResultIsError9) {
    int calls = 0;
    fakeFunction = [&calls](int, FakeValue**) -> FakeValue* {
        ++calls;
        return nullptr;
    };
    int err = -1;
    EXPECT_EQ(run("b", "abab", true, {}, err), "abab");
    EXPECT_EQ(err, RegexFunctionFailed);
    EXPECT_EQ(calls, 1);
}

TEST_F(VunRegexFunction, MissingFieldIsError3) {
    fakeFunction = [](int, FakeValue**) -> FakeValue* {
        // The field numbers are checked before the function runs, so a call here is already wrong.
        ADD_FAILURE() << "called";
        return nullptr;
    };
    int err = -1;
    EXPECT_EQ(run("(a)", "xa", true, {1, 2}, err), "xa");
    EXPECT_EQ(err, RegexBadBackref);
}

// ---- The plain scan of one-byte and blank-run patterns ----

// Every match of `re` in `text` from left to right, as (start, length)
// pairs, the search starting again after each match (one byte further
// after an empty one), as the splits search.
std::vector<std::pair<int, int>> allMatches(const VunRegex& re, const std::string& text) {
    std::vector<std::pair<int, int>> out;
    int pos = 0;
    const int n = static_cast<int>(text.size());
    // pos may equal n, so that an empty match at the very end is still tried.
    while (pos <= n) {
        int from = 0, len = 0, ms = 0, ml = 0, err = 0;
        // The search sees only the rest of the text, so the positions it returns are relative to
        // pos.
        if (!re.match(text.data() + pos, from, len, ms, ml, err, n - pos)) break;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(from, ms);
        EXPECT_EQ(len, ml);
        out.emplace_back(pos + ms, ml);
        // After an empty match the position has to move by one, or the loop would find the same
        // match forever.
        pos += ms + (ml > 0 ? ml : 1);
    }
    return out;
}

// The texts the scans are compared on: empty, separators at the ends,
// repeated, mixed blanks, multi-byte UTF-8, NUL bytes.
const std::vector<std::string>& scanTexts() {
    // Built once and shared. Texts with NULs are given their length, since a plain literal would
    // lose what follows the first one.
    static const std::vector<std::string> texts = {
        "",
        "a",
        "_",
        "__",
        "a_b",
        "_a_b_",
        "a__b___c",
        " ",
        "  a  b  ",
        "a\tb\nc\rd\fe\vf",
        "\xc3\xa9_\xe2\x82\xac_\xf0\x9f\x98\x80",
        "\xc3\xa9 \xe2\x82\xac\t\t\xf0\x9f\x98\x80 ",
        std::string("a\0_b\0 c", 7),
        std::string("\0\0", 2),
        "x,y,,z,",
        "aAbBa",
        "a.b.c",
        "10.0.1.2 - - [27/Dec/2026:10:00:01 +0000] \"GET /a1/x HTTP/1.1\" 200 512",
    };
    return texts;
}

struct ScanCase {
    const char* plain;    // the pattern a plain scan serves
    const char* general;  // the same language written for the general matcher
    // Used for both patterns, except that the general one is compiled without the plain-text flag.
    int flags;
};

// A case compiled: the plain-scan pattern with its flags, the general one
// without the plain-text flag; `ok` when both compiled.
struct CompiledCase {
    // Both patterns compile in the initializer list. Members are initialized in the order of their
    // declaration, so ok has to stay behind the two expressions it uses. Without masking the flag,
    // "[.]" would be searched as three ordinary bytes.
    explicit CompiledCase(const ScanCase& c)
        : plain(VunString(c.plain)),
          general(VunString(c.general)),
          ok(plain.compile(c.flags) == 0 && general.compile(c.flags & ~RegexPlainText) == 0) {}
    VunRegex plain;
    VunRegex general;
    bool ok;
};

// The general form wraps the byte in a set, so the plain scan doesn't apply to it. Sets ignore the
// case-blind flag, which is why "a" is paired with "[aA]" and not with "[a]".
TEST(VunRegexPlainScan, MatchesAsTheGeneralMatcher) {
    const ScanCase cases[] = {
        {"\\s+", "[ \\t\\n\\r\\f]+", 0},
        {"\\s+", "[ \\t\\n\\r\\f]+", RegexDotNewline},
        {"_", "[_]", 0},
        {",", "[,]", 0},
        {" ", "[ ]", 0},
        {"-", "[-]", RegexCaseBlind},
        {"a", "[a]", 0},
        {"a", "[aA]", RegexCaseBlind},
        {".", "[.]", RegexPlainText},
        {"_", "[_]", RegexPlainText},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(std::string(c.plain) + " flags " + std::to_string(c.flags));
        CompiledCase e(c);
        ASSERT_TRUE(e.ok);
        for (const std::string& text : scanTexts()) {
            SCOPED_TRACE(text);
            EXPECT_EQ(allMatches(e.plain, text), allMatches(e.general, text));
        }
    }
}

// Replacing by plain bytes (the result made at its size) gives what the
// general replacement gives: every match and the first, replacements
// shorter, longer and empty, NUL bytes in the text; a replacement with an
// escape still expands it.
TEST(VunRegexPlainScan, ReplacesAsTheGeneralMatcher) {
    const ScanCase cases[] = {
        {"\\s+", "[ \\t\\n\\r\\f]+", 0},
        {"_", "[_]", 0},
        {"a", "[aA]", RegexCaseBlind},
        {".", "[.]", RegexPlainText},
    };
    // The last one contains an escape and can't be copied as it stands; it has to turn into 1, 2,
    // 3 on both paths.
    const char* replacements[] = {"-", "", "<=>", "\\#"};
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(std::string(c.plain) + " flags " + std::to_string(c.flags));
        CompiledCase e(c);
        ASSERT_TRUE(e.ok);
        for (const std::string& text : scanTexts()) {
            const VunString subject(text.data(), static_cast<int>(text.size()));
            for (const char* r : replacements) {
                for (bool all : {true, false}) {
                    SCOPED_TRACE(text + " by " + r + (all ? " all" : " first"));
                    int plainErr = -1, generalErr = -1, plainCount = -1, generalCount = -1;
                    const VunString a = e.plain.replace(subject, r, plainErr, all, 0, &plainCount);
                    const VunString b =
                        e.general.replace(subject, r, generalErr, all, 0, &generalCount);
                    EXPECT_EQ(plainErr, generalErr);
                    EXPECT_EQ(plainCount, generalCount);
                    // Compared over the full length, so differences behind a NUL are not missed.
                    EXPECT_EQ(std::string(a.cs(), a.length()), std::string(b.cs(), b.length()));
                }
            }
        }
    }
    // The numbers outside: "a_b__c" by "-" is "a-b--c" (three matches).
    VunRegex under{VunString("_")};
    ASSERT_EQ(under.compile(0), 0);
    int err = -1, count = -1;
    EXPECT_STREQ(under.replace(VunString("a_b__c"), "-", err, true, 0, &count).cs(), "a-b--c");
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(under.replace(VunString("a_b__c"), "-", err, false, 0, &count).cs(), "a-b__c");
    EXPECT_EQ(count, 1);
}

TEST(VunRegexPlainScan, OperatorsAndGroupsKeepTheirMeaning) {
    // One-byte patterns that are operators, and field numbers, are not
    // plain bytes: "." still matches any byte, "^" only the start, and a
    // field of a pattern without groups is still refused.
    VunRegex dot{VunString(".")};
    ASSERT_EQ(dot.compile(0), 0);
    EXPECT_EQ(allMatches(dot, "ab"), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    VunRegex caret{VunString("^")};
    ASSERT_EQ(caret.compile(0), 0);
    int from = 0, len = 0, ms = -1, ml = -1, err = 0;
    // The "^" in the middle of the text is not looked for: the match is empty and stands at 0.
    EXPECT_TRUE(caret.match("a^b", from, len, ms, ml, err, 3));
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(ml, 0);
    VunRegex blank{VunString("\\s+")};
    ASSERT_EQ(blank.compile(0), 0);
    // The blank is there, but the pattern has no group 1, so the short path must refuse the field
    // like the general one.
    EXPECT_FALSE(blank.match("a b", from, len, ms, ml, err, 3, 1));
    EXPECT_EQ(err, RegexBadField);
    // Up to the first NUL when no length is given.
    EXPECT_FALSE(blank.match("ab\0 c", from, len, ms, ml, err));
    VunRegex quoted{VunString(" ")};
    ASSERT_EQ(quoted.compile(RegexSkipQuotes), 0);
    // Skipping quotes rules out a plain scan: the blank at 2 lies within quotes and only the one
    // at 5 counts.
    EXPECT_EQ(allMatches(quoted, "\"a b\" c"), (std::vector<std::pair<int, int>>{{5, 1}}));
}

// ---- Literal patterns ----

TEST(VunRegexLiteral, KnowsThePatternsThatMatchOnlyTheirBytes) {
    // The answer is about whether a byte search may stand in for the pattern. An operator, an
    // escape, a NUL, a byte beyond ASCII or an empty pattern rules it out. The plain-text flag
    // makes operators harmless, but each other flag in the table rules it out again, even for "_",
    // where case can't matter.
    const struct {
        std::string pattern;
        int flags;
        bool literal;
    } rows[] = {
        {"_", 0, true},
        {"ab c", 0, true},
        {"-,;:/<>=#&%@!~'\"", 0, true},
        {"GET /a", 0, true},
        {"", 0, false},
        {"", RegexPlainText, false},
        {".", 0, false},
        {"a.b", 0, false},
        {"a*", 0, false},
        {"\\s", 0, false},
        {"\\_", 0, false},
        {"(a)", 0, false},
        {"a|b", 0, false},
        {"^a", 0, false},
        {"a$", 0, false},
        {"]", 0, false},
        {"}", 0, false},
        {"\xc3\xa9", 0, false},
        {std::string("a\0b", 3), 0, false},
        {"a", RegexCaseBlind, false},
        {"_", RegexCaseBlind, false},
        {"_", RegexSkipQuotes, false},
        {"_", RegexDotNewline, false},
        {".", RegexPlainText, true},
        {"a.b*(c)\\", RegexPlainText, true},
        {"\xc3\xa9", RegexPlainText, false},
        {".", RegexPlainText | RegexCaseBlind, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern + " flags " + std::to_string(row.flags));
        EXPECT_EQ(VunRegex::isLiteral(row.pattern.data(), static_cast<int>(row.pattern.size()),
                                      row.flags),
                  row.literal);
    }
}

// The plain search of a literal gives what the compiled pattern gives: the
// same text and count for every match and the first, replacements shorter,
// of the same length, longer and empty, matches next to each other, more
// matches than are kept from the count (the text is searched again), NUL
// bytes in the text. One-byte patterns are compared with their set form,
// so that the general matcher (not the plain scan) answers.
TEST(VunRegexLiteral, ReplacesAsTheCompiledPattern) {
    const ScanCase cases[] = {
        {"_", "[_]", 0},
        {",", "[,]", 0},
        {"__", "__", 0},
        {"ab", "ab", 0},
        {"a b", "a b", 0},
        {"GET /a", "GET /a", 0},
        {".", "[.]", RegexPlainText},
        {"a.b", "a\\.b", RegexPlainText},
        {"aa", "aa", 0},
        {"-,;:/<>=#&%@!~'\"", "-,;:/<>=#&%@!~'\"", 0},
    };
    std::vector<std::string> texts = scanTexts();
    // Contains the punctuation pattern twice, with a single letter between the two.
    texts.push_back("x-,;:/<>=#&%@!~'\"y-,;:/<>=#&%@!~'\"");
    texts.push_back("aaaaa");
    texts.push_back("ab_abab__ab");
    texts.push_back("a.bxa.b.a.b");
    // One hundred matches without a gap for "_", and fifty for "__".
    texts.push_back(std::string(100, '_'));
    std::string many;
    // Seventy rounds, each with a match for "_", for "," and for "ab", and with other bytes
    // between them.
    for (int i = 0; i < 70; ++i) many += "ab_,a b.";
    texts.push_back(many);
    const char* replacements[] = {"", "-", "==", "<=>", "\xc3\xa9\xc3\xa9"};
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(std::string(c.plain) + " flags " + std::to_string(c.flags));
        CompiledCase e(c);
        ASSERT_TRUE(e.ok);
        // strlen is enough because no pattern in the table contains a NUL.
        const int m = static_cast<int>(std::strlen(c.plain));
        // replaceBytes compares bytes and knows no operators, so each row first has to qualify as
        // a literal.
        ASSERT_TRUE(VunRegex::isLiteral(c.plain, m, c.flags));
        for (const std::string& text : texts) {
            const VunString subject(text.data(), static_cast<int>(text.size()));
            for (const char* r : replacements) {
                for (bool all : {true, false}) {
                    SCOPED_TRACE(text + " by " + r + (all ? " all" : " first"));
                    int err = -1, count = -1, literalCount = -1;
                    // The replacement is copied as it is. None of the texts used here has a
                    // backslash, so the template form below must give the same.
                    const VunString a = VunRegex::replaceBytes(subject, c.plain, m, r,
                                                               static_cast<int>(std::strlen(r)),
                                                               all, &literalCount);
                    const VunString b = e.general.replace(subject, r, err, all, 0, &count);
                    EXPECT_EQ(err, 0);
                    EXPECT_EQ(literalCount, count);
                    EXPECT_EQ(std::string(a.cs(), a.length()), std::string(b.cs(), b.length()));
                    EXPECT_EQ(a.optionByte(), 0);
                }
            }
        }
    }
    // Fixed rows, checked with python3 str.replace (and count):
    // "a_b__c".replace("_", "-") and .replace("__", "=", 1), "aaaaa".replace("aa", "b").
    int count = -1;
    EXPECT_STREQ(VunRegex::replaceBytes(VunString("a_b__c"), "_", 1, "-", 1, true, &count).cs(),
                 "a-b--c");
    EXPECT_EQ(count, 3);
    // With all off, the single "_" at 1 is no match for "__"; the pair at 3 is replaced and the
    // count is 1.
    EXPECT_STREQ(VunRegex::replaceBytes(VunString("a_b__c"), "__", 2, "=", 1, false, &count).cs(),
                 "a_b=c");
    EXPECT_EQ(count, 1);
    // Matches don't overlap: they are taken from the left at 0 and 2, and the fifth "a" is left
    // over.
    EXPECT_STREQ(VunRegex::replaceBytes(VunString("aaaaa"), "aa", 2, "b", 1, true, &count).cs(),
                 "bba");
    EXPECT_EQ(count, 2);
    const VunString empty = VunRegex::replaceBytes(VunString(""), "_", 1, "-", 1, true, &count);
    // An empty text gives an empty string, not a null one, so callers can tell it from a missing
    // value.
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(count, 0);
}

// ---- The cache of compiled patterns ----

TEST(VunRegexCache, SameTextAndFlagsShareOneExpression) {
    int err = -1;
    // The shared pointer ends with this statement and the expression is free again. The raw
    // address is kept only for comparing.
    const VunRegex* first = cachedRegex(VunString("a+b"), 0, &err).get();
    EXPECT_EQ(err, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cachedRegex(VunString("a+b"), 0, &err).get(), first);
    // The flags belong to the key, so the same text with another flag is a different expression.
    EXPECT_NE(cachedRegex(VunString("a+b"), RegexCaseBlind, &err).get(), first);
    EXPECT_NE(cachedRegex(VunString("a+c"), 0, &err).get(), first);
    VunString optioned("a+b");
    // The option byte keeps the two strings apart in the cache even though their characters and
    // the flags asked for are equal.
    optioned.setOptionByte(RegexCaseBlind);
    SharedRegex other = cachedRegex(optioned, 0, &err);
    EXPECT_NE(other.get(), first);
    // The flags are the ones asked for, not those of the option byte.
    EXPECT_EQ(other->flags(), 0);
    EXPECT_EQ(cachedRegex(VunString("a+b"), RegexCaseBlind, &err)->flags(), RegexCaseBlind);
}

// While held is alive, a second request gets an expression of its own, so two users never work on
// the same object.
TEST(VunRegexCache, AnExpressionInUseIsNotHandedOutTwice) {
    int err = 0;
    SharedRegex held = cachedRegex(VunString("(x)y"), 0, &err);
    SharedRegex again = cachedRegex(VunString("(x)y"), 0, &err);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again.get(), held.get());
    EXPECT_EQ(again->groupCount(), 1);
    const VunRegex* kept = held.get();
    held.reset();
    again.reset();
    // With both released, the entry made first is handed out again, so the second one has not
    // taken its place.
    EXPECT_EQ(cachedRegex(VunString("(x)y"), 0, &err).get(), kept);
}

TEST(VunRegexCache, ErrorsAreReportedEveryTime) {
    // The second round shows that a failed pattern isn't remembered as a null result without its
    // error number. err starts at 0 in each round, so the number must come from that round's call.
    for (int round = 0; round < 2; ++round) {
        int err = 0;
        EXPECT_EQ(cachedRegex(VunString("(a"), 0, &err), nullptr);
        EXPECT_EQ(err, RegexParentheses);
    }
}

TEST(VunRegexCache, OldPatternsLeaveTheCache) {
    int err = 0;
    cachedRegex(VunString("first"), 0, &err);
    // Forty other patterns to push "first" out. Whether it is then compiled afresh or still found,
    // the caller must get a working expression.
    for (int k = 0; k < 40; ++k) cachedRegex(VunString(("p" + std::to_string(k)).c_str()), 0, &err);
    SharedRegex back = cachedRegex(VunString("first"), 0, &err);
    ASSERT_NE(back, nullptr);
    int from = 0, len = 0, ms = 0, ml = 0;
    EXPECT_TRUE(back->match("a first", from, len, ms, ml, err));
    EXPECT_EQ(ms, 2);
}

}  // namespace

}  // namespace vunregex_test
