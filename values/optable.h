// The operator table of the language: `OpType` numbers are positions in
// `opStr`, and the compiler uses the same numbers for the arithmetic,
// logical and comparison instructions. The object tables consult it so that
// no variable takes an operator's text as its name; the scanner reads
// operators through it.
#pragma once

// An operator number: the position of its text in `opStr`.
enum OpType : int {
    OpAdd = 0,           // "+"
    OpSub = 1,           // "-"
    OpMul = 2,           // "*"
    OpDiv = 3,           // "/"
    OpAnd = 4,           // "&" logical and
    OpOr = 5,            // "|" logical or
    OpBitAnd = 6,        // "&&"
    OpBitOr = 7,         // "||"
    OpShl = 8,           // "shl"
    OpShr = 9,           // "shr"
    OpEq = 10,           // "=="
    OpLs = 11,           // "<"
    OpGt = 12,           // ">"
    OpLse = 13,          // "<="
    OpGte = 14,          // ">="
    OpNeg = 15,          // unary minus, given by the compiler only
    OpNot = 16,          // "!"
    OpBitNot = 17,       // "!!"
    OpNeq = 18,          // "!="
    OpAppend = 19,       // "//"
    OpAppendCol = 20,    // "///"
    OpMatch = 21,        // "~"
    OpNMatch = 22,       // "!~"
    OpAssign = 23,       // "=", also the kind of every op-assign token
    OpArrowAssign = 24,  // "=>"
    OpPower = 25,        // "**"
    OpIn = 26,           // "in"
    OpNotIn = 27,        // "!in", token only
    OpCompare = 28,      // "<->"
    OpArrow = 29,        // "->", token only
    OpPipe = 30,         // ">>"
    OpForEach = 31,      // "%"
    OpShiftIn = 32,      // "<<", token only
    OpIndexMark = 33,    // "[i]", internal
    OpSubstMark = 34,    // "[$]", internal
    OpForEachDeep = 35,  // "%%"
    OpAttribute = 36,    // "::"
    OpMatchAll = 37,     // "~~", token only
    OpNMatchAll = 38,    // "!~~", token only
    OpMatchStart = 39,   // "~^", token only
    OpNMatchStart = 40,  // "!~^", token only
    OpMatchEnd = 41,     // "~$", token only
    OpNMatchEnd = 42,    // "!~$", token only
    OpBraces = 43,       // "{}", internal
    OpCondition = 44,    // "?", internal
    OpBraces2 = 45,      // "{}", internal (second entry)
};

// The 46 operator texts by OpType, then an empty text.
inline constexpr int kOpStrCount = 47;
extern const char* const opStr[kOpStrCount];

// The OpType of an operator text of 1 to 3 characters, or -1. Every text
// beginning with "+" is 0; internal markers and "?" are not found.
int str2op(const char* text);
// op = str2op(text); true when it is an operator.
bool isOp(const char* text, OpType& op);
