// Tokens: constructors, texts and precedence groups; the operator lookup as
// the scanner relies on it.
#include "values/lexem.h"

#include <gtest/gtest.h>

#include <string>

#include "values/intvalues.h"
#include "values/rwords.h"

// Builds tokens directly through their constructors and checks what they store, which of their two
// texts they answer, and how tightly they bind as operators. Lookup from text to number is tested
// apart from the text table, because the table holds repeated and empty texts that the lookup does
// not answer. Table-driven tests trace the current row, so a failure names its input.
TEST(LexemTest, DefaultTokenIsTheEndWithAnEmptyText) {
    Lexem end;
    EXPECT_EQ(end.kind, LexEnd);
    EXPECT_EQ(std::string(end.asString().cs()), "");
    EXPECT_EQ(std::string(end.AsString().cs()), "");
}

// Lookup is not a plain search of the table. `++` and `+=` answer 0 just as `+` does, yet `--`
// answers -1 and does not fall back to the 1 of `-`. `{}`, `?` and the empty text stand in the
// table but are refused.
TEST(LexemTest, OperatorLookup) {
    struct Row {
        const char* text;
        int op;
    } rows[] = {
        {"shl", 8},  {"shr", 9}, {"sh", -1}, {"<->", 28},  {"!in", 27}, {"++", 0},
        {"+=", 0},   {"+", 0},   {"--", -1}, {"-", 1},     {"->", 29},  {"[i]", -1},
        {"[$]", -1}, {"{}", -1}, {"?", -1},  {"<<<>", -1}, {"", -1},    {"///", 20},
        {"!~$", 42}, {"::", 36}, {"in", 26}, {"=>", 24},   {"%%", 35},  {"!~~", 38},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(str2op(row.text), row.op);
        OpType op;
        EXPECT_EQ(isOp(row.text, op), row.op != -1);
    }
}

// A text does not identify one operator: `-` stands at 1 and 15, `{}` at 43 and 45. Reordering the
// table would shift the numbers that the lookup answers.
TEST(LexemTest, OperatorTableHasItsFortySevenTexts) {
    EXPECT_STREQ(opStr[1], "-");
    EXPECT_STREQ(opStr[15], "-");
    EXPECT_STREQ(opStr[43], "{}");
    EXPECT_STREQ(opStr[45], "{}");
    EXPECT_STREQ(opStr[44], "?");
    EXPECT_STREQ(opStr[46], "");
}

// A 150-byte name keeps its first 99 bytes, and both the stored text and the answered one end
// there.
TEST(LexemTest, NameTextIsCutToNinetyNineBytes) {
    const std::string longName(150, 'n');
    Lexem name(LexName, longName.c_str());
    EXPECT_EQ(std::string(name.text), longName.substr(0, 99));
    EXPECT_EQ(name.asString().length(), 99);
}

// `asString` stays empty for operators and characters, while `AsString` spells them. An operator
// pair shows its first half only, so OpAssign with OpAdd gives `=`. A constant without a value
// gives empty texts.
TEST(LexemTest, TextsByKind) {
    IntValue* seven = new IntValue(7);
    // The test's own reference keeps the integer alive until every row has been read.
    seven->addRef();
    struct Row {
        Lexem token;
        const char* asString;
        const char* AsString;
    } rows[] = {
        {Lexem(LexOperator, OpAssign, OpAdd), "", "="},
        {Lexem(LexOperator, OpLse, -1), "", "<="},
        {Lexem(LexChar, '('), "", "("},
        {Lexem(LexRword, RwEndwhile, -1), "endwhile", "endwhile"},
        {Lexem(LexName, "abc"), "abc", "abc"},
        {Lexem(LexConstant, static_cast<Value*>(seven)), "7", "7"},
        {Lexem(LexConstant, static_cast<Value*>(nullptr)), "", ""},
        {Lexem(LexEol), "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.AsString);
        EXPECT_EQ(std::string(row.token.asString().cs()), row.asString);
        EXPECT_EQ(std::string(row.token.AsString().cs()), row.AsString);
    }
    seven->release();
}

// The kind decides whether the third argument is kept: an operator stores OpAppend, a reserved
// word drops the 5 and holds -1.
TEST(LexemTest, OperatorConstructorStoresBySecondKind) {
    Lexem assign(LexOperator, OpAssign, OpAppend);
    EXPECT_EQ(assign.op, OpAssign);
    EXPECT_EQ(assign.op2, OpAppend);
    Lexem word(LexRword, RwFor, 5);
    EXPECT_EQ(word.op, RwFor);
    EXPECT_EQ(word.op2, -1);
}

// Levels are cumulative: OpAdd, with 2, counts at 0, 1 and 2 but not at 3.
TEST(LexemTest, PrecedenceGroups) {
    struct Row {
        int op;
        int tightest;  // the largest level at which the operator counts, -1 none
    } rows[] = {
        {OpMul, 3},    {OpDiv, 3},    {OpShl, 3},    {OpShr, 3},       {OpPower, 3},
        {OpAdd, 2},    {OpSub, 2},    {OpAppend, 2}, {OpAppendCol, 2}, {OpEq, 1},
        {OpLs, 1},     {OpGt, 1},     {OpLse, 1},    {OpGte, 1},       {OpNeq, 1},
        {OpMatch, 1},  {OpNMatch, 1}, {OpIn, 1},     {OpCompare, 1},   {OpAnd, 0},
        {OpBitAnd, 0}, {OpOr, -1},    {OpBitOr, -1}, {OpAssign, -1},   {OpNotIn, -1},
        {OpPipe, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        Lexem token(LexOperator, row.op, -1);
        // Levels -1 and 4 probe both ends. Without the test for `level >= 0`, an operator marked
        // -1 would be expected to count at level -1.
        for (int level = -1; level <= 4; ++level)
            EXPECT_EQ(token.isCompOp(level), level >= 0 && level <= 3 && level <= row.tightest)
                << "level " << level;
    }
    // The kind matters too: a character token `*` is no operator at a level where OpMul counts.
    EXPECT_FALSE(Lexem(LexChar, '*').isCompOp(3));
}
