// The operator table and the lookup of operator texts.
#include "values/optable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks text lookup against literal operator numbers, with -1 for texts that name no operator.
// Some longer spellings share a number, such as "+", "++" and "+=", which all give 0, but this is
// no general rule: "--" gives -1 although "-" gives 1.
TEST(OperatorTableTest, LookupOfTexts) {
    struct Row {
        const char* text;
        int op;
    } rows[] = {
        {"+", 0},   {"++", 0},    {"+=", 0},   {"-", 1},    {"--", -1},  {"->", 29},  {"*", 2},
        {"**", 25}, {"/", 3},     {"//", 19},  {"///", 20}, {"&", 4},    {"&&", 6},   {"|", 5},
        {"||", 7},  {"%", 31},    {"%%", 35},  {"=", 23},   {"==", 10},  {"=>", 24},  {"<", 11},
        {"<=", 13}, {"<<", 32},   {"<->", 28}, {">", 12},   {">=", 14},  {">>", 30},  {"!", 16},
        {"!!", 17}, {"!=", 18},   {"!~", 22},  {"!~~", 38}, {"!~^", 40}, {"!~$", 42}, {"!in", 27},
        {"~", 21},  {"~~", 37},   {"~^", 39},  {"~$", 41},  {"::", 36},  {":", -1},   {"in", 26},
        {"shl", 8}, {"shr", 9},   {"sh", -1},  {"[i]", -1}, {"[$]", -1}, {"{}", -1},  {"?", -1},
        {"", -1},   {"<->>", -1}, {"x", -1},   {"int", -1}, {"_", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(str2op(row.text), row.op);
        // Left unset on purpose of the check below: isOp has to store a value even when it returns
        // false, namely -1.
        OpType op;
        EXPECT_EQ(isOp(row.text, op), row.op != -1);
        EXPECT_EQ(static_cast<int>(op), row.op);
    }
}

TEST(OperatorTableTest, TableTexts) {
    EXPECT_STREQ(opStr[OpShl], "shl");
    EXPECT_STREQ(opStr[OpNeg], "-");
    EXPECT_STREQ(opStr[OpBraces], "{}");
    EXPECT_STREQ(opStr[OpBraces2], "{}");
    EXPECT_STREQ(opStr[kOpStrCount - 1], "");
    // Every text that lookup finds leads back to its own entry.
    for (int op = 0; op < kOpStrCount - 1; ++op) {
        SCOPED_TRACE(op);
        int found = str2op(opStr[op]);
        // Entries such as "{}" cannot be looked up and are passed over. OpNeg is exempt because
        // its text "-" is shared and leads to operator 1.
        if (found != -1 && op != OpNeg) {
            EXPECT_EQ(found, op);
        }
    }
}

}  // namespace
