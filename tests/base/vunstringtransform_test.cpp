// Whole-string transforms: case of the first letter, repetition, reversal,
// shuffling and random strings, appending with a separator, plurals and
// sequential replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/hooks.h"
#include "base/misc.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// Keeps the order of the literals, because asReplaced pairs its two lists by position.
GVector<VunString> strings(std::initializer_list<const char*> items) {
    GVector<VunString> v;
    for (const char* s : items) v.append(VunString(s));
    return v;
}

// The change looks at the first byte alone and does not search for the first letter, so "1ab"
// comes back as it is in both directions.
TEST(Transforms, FirstLetterCase) {
    struct Row {
        VunString text;
        const char* capitalized;
        const char* decapitalized;
    } rows[] = {
        {"abc", "Abc", "abc"},
        {"ABC", "ABC", "aBC"},
        {"1ab", "1ab", "1ab"},
        {"", "", ""},
        {"\xE9t\xE9", "\xE9t\xE9", "\xE9t\xE9"},  // only ASCII letters change
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.capitalized);
        EXPECT_EQ(str(r.text.asCapitalized()), r.capitalized);
        EXPECT_EQ(str(r.text.asDecapitalized()), r.decapitalized);
    }
    // Null stays null here and an empty string stays non-null, a difference that callers can see
    // through isNull().
    EXPECT_TRUE(VunString().asCapitalized().isNull());
    EXPECT_FALSE(VunString("").asDecapitalized().isNull());
}

// The capitalized text must be a separate value: writing the "W" into a buffer shared with the
// original would show up in the original too.
TEST(Transforms, CapitalizingACopyLeavesTheOriginal) {
    VunString original("word");
    VunString copy = original.asCapitalized();
    EXPECT_EQ(str(original), "word");
    EXPECT_EQ(str(copy), "Word");
}

TEST(Transforms, TimesAndReversed) {
    EXPECT_EQ(str(VunString("ABC").times(2)), "ABCABC");
    EXPECT_EQ(str(VunString("ABCD").times(1)), "ABCD");
    EXPECT_EQ(str(VunString("ABCD").times(0)), "");
    // A count of zero gives an empty string that is not null.
    EXPECT_FALSE(VunString("ABCD").times(0).isNull());
    // The lengths 3 and 6 are passed explicitly because a std::string built from the bare literal
    // would end at the first zero byte. The repeat has to go by length, not by a terminator.
    EXPECT_EQ(str(VunString("a\0b", 3).times(2)), std::string("a\0ba\0b", 6));
    EXPECT_EQ(str(VunString("").times(5)), "");
    // Counts that are not powers of two end with a part of the doubled text.
    for (int n : {3, 5, 7, 1000, 1025}) {
        SCOPED_TRACE(n);
        std::string expected;
        // The expected text grows by plain appends, so it does not depend on the doubling it
        // checks. By doubling, 1000 copies are 512 plus a part of 488, and 1025 are 1024 plus a
        // single copy.
        for (int i = 0; i < n; ++i) expected += "xyz";
        EXPECT_EQ(str(VunString("xyz").times(n)), expected);
    }
    EXPECT_EQ(str(VunString("ABCD").reversed()), "DCBA");
    EXPECT_EQ(str(VunString().reversed()), "");
    // Unlike asCapitalized, which keeps null as null, reversed turns a null string into an empty
    // one.
    EXPECT_FALSE(VunString().reversed().isNull());
}

TEST(TransformsDeathTest, NegativeCountsAreFailedChecks) {
    // The first argument of failedCheck is the text of the failing condition and the second the
    // function it sits in. The spelling has to follow the source, spaces included: "n >= 0" in
    // times but "n>=0" in engPlural.
    EXPECT_DEATH(VunString("a").times(-1), failedCheck("n >= 0", "times"));
    EXPECT_DEATH(VunString::randomString(-1, "ab"), failedCheck("len>0", "randomString"));
    EXPECT_DEATH(VunString::randomString(2, ""),
                 failedCheck("!alphabet.isEmpty()", "randomString"));
    EXPECT_DEATH(VunString::randomBytes(-1), failedCheck("len>=0", "randomBytes"));
    EXPECT_DEATH(VunString::engPlural(-1, "day", VunString(), " "),
                 failedCheck("n>=0", "engPlural"));
    EXPECT_DEATH(VunString::engPluralChoice(-1, "a", "b", " "),
                 failedCheck("n>=0", "engPluralChoice"));
}

// Random draws seed from `randomSeed`; a fixed seed makes them repeatable.
class RandomTransforms : public testing::Test {
protected:
    void SetUp() override {
        vunHooks().randomSeed = [] { return 11; };
        // Swallows what is written through this hook, so the tests below add nothing to the log.
        vunHooks().outWrite = [](const char*, size_t) {};
    }
    // As a member it is constructed before SetUp changes the hooks and destroyed after the test
    // body has finished.
    HooksGuard guard_;
};

TEST_F(RandomTransforms, ShuffleKeepsTheBytes) {
    VunString one("x");
    EXPECT_EQ(str(one.shuffle()), "x");
    VunString text("the quick brown fox");
    // Makes a second holder of the same text before the shuffle, which therefore has to work on
    // its own copy of the bytes.
    VunString shared = text;
    text.shuffle();
    std::string a = str(text);
    std::string b = str(shared);
    EXPECT_EQ(b, "the quick brown fox");  // the shared copy is untouched
    // Sorting both sides turns "the same bytes in some order" into a plain equality, so the test
    // does not depend on the order that the seed produces.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    VunString null;
    // Shuffling null leaves an empty, non-null string.
    null.shuffle();
    EXPECT_FALSE(null.isNull());
    EXPECT_EQ(null.length(), 0);
}

TEST_F(RandomTransforms, RandomStringDrawsFromTheAlphabet) {
    const VunString s = VunString::randomString(200, "ab");
    ASSERT_EQ(s.length(), 200);
    // The two counts adding up to the full length of 200 proves that no byte from outside the
    // alphabet got in.
    EXPECT_EQ(s.count('a') + s.count('b'), 200);
    EXPECT_GT(s.count('a'), 0);
    EXPECT_GT(s.count('b'), 0);
    // Zero is a valid length although the check that stops -1 reads "len>0", so zero must be dealt
    // with before that check is reached.
    EXPECT_EQ(str(VunString::randomString(0, "ab")), "");
}

TEST_F(RandomTransforms, RandomBytesCoverHighAndLowBytes) {
    const VunString s = VunString::randomBytes(2000);
    ASSERT_EQ(s.length(), 2000);
    bool high = false;
    bool low = false;
    for (int i = 0; i < s.length(); ++i) {
        // Without the cast a plain char may be signed, and then no byte would ever compare as 128
        // or more.
        high = high || static_cast<unsigned char>(s[i]) >= 128;
        low = low || static_cast<unsigned char>(s[i]) < 128;
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

// The first argument is the length of the separator. The separator goes in only when both sides
// have text: an empty target takes just "b", and an empty or null addition leaves "a, b" without a
// trailing ", ".
TEST(Transforms, AppendWithSep) {
    VunString empty("");
    EXPECT_EQ(str(empty.appendWithSep(2, ", ", "b")), "b");
    VunString a("a");
    EXPECT_EQ(str(a.appendWithSep(2, ", ", "b")), "a, b");
    EXPECT_EQ(str(a.appendWithSep(2, ", ", "")), "a, b");
    EXPECT_EQ(str(a.appendWithSep(2, ", ", VunString())), "a, b");
    VunString null;
    null.appendWithSep(1, ";", VunString());
    // Null plus null stays null, although a separator was given.
    EXPECT_TRUE(null.isNull());
    VunString glued("a");
    // With a separator length of 0 the pointer may be null, and the two texts are joined directly.
    EXPECT_EQ(str(glued.appendWithSep(0, nullptr, "b")), "ab");
}

// Null and empty arguments mean different things. A null suffix selects the plural by the word's
// ending ("box" gives "boxes", "city" gives "cities"), while an empty one adds nothing ("2
// sheep"). A null separator drops the number altogether ("cats"), while an empty one glues it on
// ("2cats"). Zero takes the plural, and 1 leaves the word alone.
TEST(Transforms, EngPlural) {
    struct Row {
        int n;
        const char* word;
        VunString suffix;
        VunString separator;
        const char* text;
    } rows[] = {
        {1, "file", VunString(), " ", "1 file"},
        {3, "file", VunString(), " ", "3 files"},
        {2, "box", VunString(), " ", "2 boxes"},
        {2, "city", VunString(), " ", "2 cities"},
        {2, "day", VunString(), " ", "2 daies"},
        {0, "match", VunString(), " ", "0 matches"},
        {2, "bush", VunString(), " ", "2 bushes"},
        {2, "bus", VunString(), " ", "2 buses"},
        {2, "buzz", VunString(), " ", "2 buzzes"},
        {2, "DAY", VunString(), " ", "2 DAYs"},  // endings compare byte for byte
        {2, "sheep", "", " ", "2 sheep"},
        {2, "ox", "en", " ", "2 oxen"},
        {2, "cat", VunString(), VunString(), "cats"},
        {2, "cat", VunString(), "", "2cats"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(str(VunString::engPlural(r.n, r.word, r.suffix, r.separator)), r.text);
    }
    EXPECT_EQ(str(VunString::engPluralChoice(2, "child", "children", " ")), "2 children");
    // Here a null separator keeps the number, unlike in engPlural, where it removes it.
    EXPECT_EQ(str(VunString::engPluralChoice(1, "child", "children", VunString())), "1child");
}

// Each pair works on the result of the one before: "ab" becomes "bb" by a to b, then "cc" by b to
// c. Within one pair the inserted text is not searched again, so "aaa" with a to "aa" ends at six
// letters.
TEST(Transforms, AsReplacedWorksPairByPair) {
    EXPECT_EQ(str(VunString("ab").asReplaced(strings({"a", "b"}), strings({"b", "c"}))), "cc");
    EXPECT_EQ(str(VunString("aaa").asReplaced(strings({"a"}), strings({"aa"}))), "aaaaaa");
    EXPECT_EQ(str(VunString("ab").asReplaced(GVector<VunString>(), GVector<VunString>())), "ab");
}

// The lists are matched by index, so a second "what" without a partner in "by" stops the program
// instead of being skipped.
TEST(TransformsDeathTest, AsReplacedNeedsListsOfOneSize) {
    EXPECT_DEATH(VunString("ab").asReplaced(strings({"a", "b"}), strings({"b"})),
                 failedCheck("by.hasSameSize( what )", "asReplaced"));
}

}  // namespace
