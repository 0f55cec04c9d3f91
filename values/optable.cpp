// The operator table and the lookup of operator texts.
#include "values/optable.h"

#include <cstring>

const char* const opStr[kOpStrCount] = {
    "+",  "-",  "*",   "/",   "&",   "|",  "&&",  "||", "shl", "shr", "==",  "<",
    ">",  "<=", ">=",  "-",   "!",   "!!", "!=",  "//", "///", "~",   "!~",  "=",
    "=>", "**", "in",  "!in", "<->", "->", ">>",  "%",  "<<",  "[i]", "[$]", "%%",
    "::", "~~", "!~~", "~^",  "!~^", "~$", "!~$", "{}", "?",   "{}",  "",
};

namespace {

// One searchable text per OpType; the texts that lookup never finds (the
// unary minus, the internal markers) are left out.
struct OpText {
    const char* text;
    int op;
};
constexpr OpText kLookup[] = {
    {"-", OpSub},
    {"->", OpArrow},
    {"*", OpMul},
    {"**", OpPower},
    {"/", OpDiv},
    {"//", OpAppend},
    {"///", OpAppendCol},
    {"&", OpAnd},
    {"&&", OpBitAnd},
    {"|", OpOr},
    {"||", OpBitOr},
    {"%", OpForEach},
    {"%%", OpForEachDeep},
    {"=", OpAssign},
    {"==", OpEq},
    {"=>", OpArrowAssign},
    {"<", OpLs},
    {"<=", OpLse},
    {"<<", OpShiftIn},
    {"<->", OpCompare},
    {">", OpGt},
    {">=", OpGte},
    {">>", OpPipe},
    {"!", OpNot},
    {"!!", OpBitNot},
    {"!=", OpNeq},
    {"!~", OpNMatch},
    {"!~~", OpNMatchAll},
    {"!~^", OpNMatchStart},
    {"!~$", OpNMatchEnd},
    {"!in", OpNotIn},
    {"~", OpMatch},
    {"~~", OpMatchAll},
    {"~^", OpMatchStart},
    {"~$", OpMatchEnd},
    {"::", OpAttribute},
    {"in", OpIn},
    {"shl", OpShl},
    {"shr", OpShr},
};

}  // namespace

int str2op(const char* text) {
    if (text == nullptr) return -1;
    const size_t n = strnlen(text, 4);
    if (n == 0 || n > 3) return -1;
    const char first = text[0];
    if (first == '+') return OpAdd;
    // Names are the usual question: only "in", "shl" and "shr" begin with
    // a letter.
    if (first != 'i' && first != 's' &&
        ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_'))
        return -1;
    // The scanner asks about every delimiter, most of which (",", "(",
    // ";") are no operator: the first byte settles most questions without
    // a call.
    for (const OpText& entry : kLookup)
        if (entry.text[0] == first && std::strcmp(entry.text, text) == 0) return entry.op;
    return -1;
}

bool isOp(const char* text, OpType& op) {
    op = static_cast<OpType>(str2op(text));
    return op != -1;
}
