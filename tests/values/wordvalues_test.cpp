// The option-word registry and the plural of a word.
#include "values/wordvalues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "values/intvalues.h"
#include "values/valuecontext.h"

TEST(WordValuesTest, Plurals) {
    struct Row {
        const char* word;
        const char* plural;
    } rows[] = {
        {"matrix", "matrices"}, {"key", "keys"},     {"y", "ys"}, {"entry", "entries"},
        {"class", "classes"},   {"table", "tables"}, {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(std::string(plural(VunString(row.word)).cs()), row.plural);
    }
}

TEST(OptionWordsTest, StringCollectionSortsInverted) {
    TStringCollection texts(4, 4);
    texts.sorted = 1;
    const char* words[] = {"beta", "alpha", "gamma", "delta"};
    for (const char* w : words) texts.Insert(const_cast<char*>(w));
    ASSERT_EQ(texts.count, 4);
    EXPECT_STREQ(static_cast<const char*>(texts.items[0]), "gamma");
    EXPECT_STREQ(static_cast<const char*>(texts.items[1]), "delta");
    EXPECT_STREQ(static_cast<const char*>(texts.items[2]), "beta");
    EXPECT_STREQ(static_cast<const char*>(texts.items[3]), "alpha");
}

TEST(OptionWordsTest, OptionWordsGetNumbersFrom400) {
    Rwords words;
    EXPECT_EQ(words.addRword("global"), 400);
    EXPECT_EQ(words.addRword("all"), 401);
    EXPECT_EQ(words.addRword("global"), 400);
    EXPECT_EQ(words.count, 2);
    EXPECT_EQ(words.getRWordID("all"), 401);
    EXPECT_EQ(words.getRWordID("none"), -1);
    EXPECT_EQ(words.getRWord("none"), nullptr);
    ASSERT_NE(words.getRWord("global"), nullptr);
    EXPECT_EQ(words.getRWord("global")->id, 400);
}

TEST(OptionWordsTest, ExplicitNumberThenNext) {
    Rwords words;
    EXPECT_EQ(words.addRword("five", 5), 5);
    EXPECT_EQ(words.addRword("six"), 6);
}

TEST(OptionWordsTest, PluralSharesTheNumber) {
    Rwords words;
    EXPECT_EQ(words.addRword("matrix", 7, true), 7);
    EXPECT_EQ(words.getRWordID("matrices"), 7);
    EXPECT_EQ(words.count, 2);
    EXPECT_EQ(words.byId().count, 1);  // one object per number
    // A number that is taken refuses a new word with plurals.
    EXPECT_EQ(words.addRword("vertex", 7, true), -1);
    EXPECT_EQ(words.getRWordID("vertex"), -1);
    // Without plurals the same number may be given again.
    EXPECT_EQ(words.addRword("grid", 7), 7);
    // Registered again with plurals: the old number, the plural still there.
    EXPECT_EQ(words.addRword("matrix", -1, true), 7);
    EXPECT_EQ(words.count, 3);
}

TEST(OptionWordsTest, EveryPluralRuleIsRegistered) {
    // The plural a word is registered with is the one `plural` gives, for
    // each rule, for the longest word formed in place and for longer ones.
    const std::string longest(60, 'w');
    const std::string longer(200, 'q');
    struct Row {
        std::string word;
        std::string plural;
    } rows[] = {
        {"matrix", "matrices"},
        {"key", "keys"},
        {"y", "ys"},
        {"entry", "entries"},
        {"class", "classes"},
        {"table", "tables"},
        {longest, longest + "s"},
        {longer + "y", longer + "ies"},
    };
    Rwords words;
    int id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word.size());
        EXPECT_EQ(std::string(plural(VunString(row.word.c_str())).cs()), row.plural);
        EXPECT_EQ(words.addRword(row.word.c_str(), ++id, true), id);
        EXPECT_EQ(words.getRWordID(row.word.c_str()), id);
        EXPECT_EQ(words.getRWordID(row.plural.c_str()), id);
    }
    EXPECT_EQ(words.count, 16);
    EXPECT_EQ(words.byId().count, 8);
}

TEST(OptionWordsTest, SearchAgreesWithTheCollectionSearch) {
    // The registry's own search finds what the general search of the
    // collection finds, at the same place, for words present and absent
    // (before the first, between, after the last, empty, prefixes).
    Rwords words;
    for (const char* w : {"mid", "alpha", "zeta", "beta", "omega", "gamma", "b", "z"})
        words.addRword(w);
    for (const char* probe : {"mid", "alpha", "zeta", "beta", "omega", "gamma", "b", "z", "", "a",
                              "zz", "bet", "betas", "m", "n", "~", "Alpha"}) {
        SCOPED_TRACE(probe);
        int own = -7, general = -9;
        const bool found = words.Search(const_cast<char*>(probe), own);
        EXPECT_EQ(found, words.TCollection::Search(const_cast<char*>(probe), general));
        EXPECT_EQ(own, general);
    }
}

TEST(OptionWordsTest, DeleteOutsideLeavesBothOrders) {
    Rwords words;
    words.addRword("a");
    words.addRword("b");
    words.Delete(2);
    words.Delete(-1);
    EXPECT_EQ(words.count, 2);
    EXPECT_EQ(words.byId().count, 2);
}

TEST(OptionWordsTest, DeleteTakesTheItemOutOfBothOrders) {
    Rwords words;
    words.addRword("a");
    words.addRword("b");
    int at = 0;
    ASSERT_TRUE(words.Search(const_cast<char*>("b"), at));
    RWordValue* b = words.getRWord("b");
    words.Delete(at);
    EXPECT_EQ(words.count, 1);
    EXPECT_EQ(words.byId().count, 1);
    EXPECT_EQ(words.getRWord("b"), nullptr);
    // Taken out, not released: the registry's reference is the caller's now.
    EXPECT_EQ(b->refCount(), 1);
    b->release();
    EXPECT_EQ(words.addRword("c"), 401);
}

// Deleting a plural entry must not drop the number of the word it shares
// the number with: the next new word would get that number a second time.
TEST(OptionWordsTest, DeletingAPluralKeepsTheWordsNumber) {
    Rwords words;
    EXPECT_EQ(words.addRword("matrix", -1, true), 400);
    int at = 0;
    ASSERT_TRUE(words.Search(const_cast<char*>("matrices"), at));
    RWordValue* pluralEntry = words.getRWord("matrices");
    words.Delete(at);
    pluralEntry->release();
    EXPECT_EQ(words.byId().count, 1);
    EXPECT_EQ(words.addRword("next"), 401);
}

// A word refused for its text stays with the caller; the number index
// must not point at it once the caller has deleted it.
TEST(OptionWordsTest, RefusedInsertLeavesTheNumberIndex) {
    Rwords words;
    words.addRword("a", 3);
    RWordValue* second = new RWordValue("a", 9);
    EXPECT_EQ(words.Insert(second), -1);
    delete second;
    EXPECT_EQ(words.byId().count, 1);
    EXPECT_EQ(words.addRword("b"), 4);
}

// A registered word handed around as a value (held, then released by a
// call) used to be destroyed while the registry still listed it.
TEST(OptionWordsTest, RegistryHoldsAReferenceOnEachWord) {
    Rwords words;
    words.addRword("matrix", -1, true);
    RWordValue* word = words.getRWord("matrix");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->refCount(), 1);
    word->addRef();
    word->release();
    EXPECT_EQ(words.getRWord("matrix"), word);
    EXPECT_EQ(words.getRWordID("matrix"), 400);
}

TEST(OptionWordsTest, ProcessRegistryIsOne) { EXPECT_EQ(&rwords(), &rwords()); }

TEST(WordValuesTest, OnlyPlainWordsHeldByTheirTableAreLeftAtExit) {
    // A reserved word or a plural entry is left to the ending process only
    // while its table is its sole holder and it carries nothing of its own.
    struct Row {
        const char* what;
        std::function<VunObjectValue*()> make;
        std::function<void(VunObjectValue*, std::vector<ValueRef>&)> change;
        bool left;
    };
    auto word = [] { return new RWordValue("while", 12); };
    auto plural = [] { return new PluralValue("Integer", nullptr); };
    auto nothing = [](VunObjectValue*, std::vector<ValueRef>&) {};
    const Row rows[] = {
        {"a reserved word", word, nothing, true},
        {"a plural entry", plural, nothing, true},
        {"a word with a second holder", word,
         [](VunObjectValue* v, std::vector<ValueRef>& keep) { keep.emplace_back(v); }, false},
        {"a plural with a second holder", plural,
         [](VunObjectValue* v, std::vector<ValueRef>& keep) { keep.emplace_back(v); }, false},
        {"a word with options", word,
         [](VunObjectValue* v, std::vector<ValueRef>&) {
             v->options = new CollectionValue(0, nullptr, kOrdinaryFlags);
             v->options->addRef();
         },
         false},
        {"a word with a change function", word,
         [](VunObjectValue* v, std::vector<ValueRef>&) {
             v->changeHandler = new IntValue(1);
             v->changeHandler->addRef();
         },
         false},
        {"a word with an attribute list", word,
         [](VunObjectValue* v, std::vector<ValueRef>&) {
             ValueRef list(new CollectionValue(0, nullptr, kOrdinaryFlags));
             v->set_at("attlist", list.get());
             ASSERT_NE(v->attlist(), nullptr);
         },
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        VunObjectValue* v = r.make();
        v->addRef();
        std::vector<ValueRef> keep;
        r.change(v, keep);
        EXPECT_EQ(leaveWordAtExit(v), r.left);
        keep.clear();
        v->release();
    }
    ValueRef number(new IntValue(3));
    EXPECT_FALSE(leaveWordAtExit(number.get()));
    EXPECT_FALSE(leaveWordAtExit(nullptr));
}
