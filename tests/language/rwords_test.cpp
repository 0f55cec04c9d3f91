// Reserved words, parse status texts, the option-word registry and the
// compiler's small collections.
#include "language/rwords.h"

#include <gtest/gtest.h>

#include <string>

#include "values/vunobjects.h"
#include "values/wordvalues.h"

TEST(RwordsTest, ReservedWordTable) {
    struct Row {
        int id;
        const char* word;
    } rows[] = {
        {RwWhile, "while"},
        {RwIf, "if"},
        {RwOnError, "onError"},
        {RwEndfunction, "endfunction"},
        {RwThisclass, "thisclass"},
        {RwNull, "null"},
        {RwIfdef, "IFDEF"},
        {RwElseDirective, "ELSE"},
        {RwEndifDirective, "ENDIF"},
        {RwPrivate, "private"},
        {44, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_STREQ(rwdStr[row.id], row.word);
    }
    for (int i = 0; i < 44; ++i) EXPECT_STRNE(rwdStr[i], "") << i;
}

TEST(RwordsTest, StatusTexts) {
    struct Row {
        int code;
        const char* text;
    } rows[] = {
        {0, ""},
        {1, ""},
        {2, "';' expected"},
        {5, "for"},
        {6, "if "},
        {13, "')' expected"},
        {20, "')' expected"},
        {21, "fun"},
        {25, "got"},
        {23, "'return' used outside a function or macro"},
        {35, "can not execute system command"},
        {36, "srv"},
        {37, "try"},
        {38, "..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(errMessages[row.code], row.text);
    }
    // The open codes carry the three-character prompt labels.
    for (int code : {5, 6, 8, 9, 10, 21, 22, 25, 36, 37, 38})
        EXPECT_EQ(std::string(errMessages[code]).size(), 3u) << code;
}

TEST(RwordsTest, StringCollectionSortsInverted) {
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

TEST(RwordsTest, OptionWordsGetNumbersFrom400) {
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

TEST(RwordsTest, ExplicitNumberThenNext) {
    Rwords words;
    EXPECT_EQ(words.addRword("five", 5), 5);
    EXPECT_EQ(words.addRword("six"), 6);
}

TEST(RwordsTest, PluralSharesTheNumber) {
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

TEST(RwordsTest, DeleteOutsideLeavesBothOrders) {
    Rwords words;
    words.addRword("a");
    words.addRword("b");
    words.Delete(2);
    words.Delete(-1);
    EXPECT_EQ(words.count, 2);
    EXPECT_EQ(words.byId().count, 2);
}

TEST(RwordsTest, DeleteTakesTheItemOutOfBothOrders) {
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
TEST(RwordsTest, DeletingAPluralKeepsTheWordsNumber) {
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
TEST(RwordsTest, RefusedInsertLeavesTheNumberIndex) {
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
TEST(RwordsTest, RegistryHoldsAReferenceOnEachWord) {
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

TEST(RwordsTest, ProcessRegistryIsOne) { EXPECT_EQ(&rwords(), &rwords()); }

TEST(RwordsTest, StackPushPopTop) {
    TStack stack;
    int a = 1, b = 2;
    EXPECT_EQ(stack.top(), nullptr);
    EXPECT_EQ(stack.pop(), nullptr);
    stack.push(&a);
    stack.push(&b);
    EXPECT_EQ(stack.top(), &b);
    EXPECT_EQ(stack.pop(), &b);
    EXPECT_EQ(stack.pop(), &a);
    EXPECT_EQ(stack.count, 0);
}

TEST(RwordsTest, LabelsAreSortedInvertedAndOwned) {
    Labels labels;
    for (const char* name : {"end", "again", "loop"}) {
        LabelRecord* label = new LabelRecord;
        label->name = name;
        labels.Insert(label);
    }
    LabelRecord* duplicate = new LabelRecord;
    duplicate->name = "loop";
    EXPECT_EQ(labels.Insert(duplicate), -1);
    delete duplicate;
    ASSERT_EQ(labels.count, 3);
    EXPECT_EQ(std::string(static_cast<LabelRecord*>(labels.items[0])->name.cs()), "loop");
    EXPECT_EQ(std::string(static_cast<LabelRecord*>(labels.items[2])->name.cs()), "again");
    EXPECT_EQ(static_cast<LabelRecord*>(labels.items[0])->position, -1);
}

TEST(RwordsTest, ScopeLevelOwnsItsParts) {
    VunObjects shared(nullptr, true);
    {
        LocalData level(&shared, new Labels, new VunObjects(nullptr, true));
        EXPECT_EQ(level.shared, &shared);
        EXPECT_EQ(level.collection->count, 0);
        EXPECT_EQ(level.collection->limit, 10);
    }
    EXPECT_EQ(shared.count, 0);
}

TEST(RwordsTest, ParamCollectionOwnsItsRecords) {
    ParamCollection params;
    params.Insert(new ParamRecord{3, Lexem(LexName, "x")});
    params.Insert(new ParamRecord{5, Lexem(LexChar, ',')});
    EXPECT_EQ(static_cast<ParamRecord*>(params.items[0])->position, 3);
    EXPECT_STREQ(static_cast<ParamRecord*>(params.items[0])->token.text, "x");
}
