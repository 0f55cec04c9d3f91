// Reserved words, parse status texts and the compiler's small collections.
#include "values/rwords.h"

#include <gtest/gtest.h>

#include <string>

#include "values/vunobjects.h"
#include "values/wordvalues.h"

// Spot-checks a few ids and pins the end of the table. The {44, ""} row and the loop below go
// together: ids 0 to 43 hold words and id 44 holds an empty string, so adding or removing a word
// means changing both places.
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

// Codes 0 and 1 both have an empty text, and 13 and 20 share one text, so a code cannot be
// recovered from its message.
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

// Top and pop on an empty stack return null instead of failing. The items are addresses of locals,
// so pop must hand the pointer back without deleting it.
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
    // A second label named "loop" is refused with -1 and stays with the caller, which is why the
    // test deletes it itself.
    EXPECT_EQ(labels.Insert(duplicate), -1);
    delete duplicate;
    ASSERT_EQ(labels.count, 3);
    // The order is descending by name whatever the insertion order: end, again, loop is stored as
    // loop, end, again.
    EXPECT_EQ(std::string(static_cast<LabelRecord*>(labels.items[0])->name.cs()), "loop");
    EXPECT_EQ(std::string(static_cast<LabelRecord*>(labels.items[2])->name.cs()), "again");
    EXPECT_EQ(static_cast<LabelRecord*>(labels.items[0])->position, -1);
}

TEST(RwordsTest, ScopeLevelOwnsItsParts) {
    VunObjects shared(nullptr, true);
    {
        // The level takes over the two collections created here, since nothing else deletes them.
        // The shared table is only pointed to and must outlive the level, hence the inner block
        // that ends first.
        LocalData level(&shared, new Labels, new VunObjects(nullptr, true));
        EXPECT_EQ(level.shared, &shared);
        EXPECT_EQ(level.collection->count, 0);
        EXPECT_EQ(level.collection->limit, 10);
    }
    EXPECT_EQ(shared.count, 0);
}

// The records are never deleted here because the collection frees them when it goes out of scope.
TEST(RwordsTest, ParamCollectionOwnsItsRecords) {
    ParamCollection params;
    params.Insert(new ParamRecord{3, Lexem(LexName, "x")});
    params.Insert(new ParamRecord{5, Lexem(LexChar, ',')});
    EXPECT_EQ(static_cast<ParamRecord*>(params.items[0])->position, 3);
    EXPECT_STREQ(static_cast<ParamRecord*>(params.items[0])->token.text, "x");
}
