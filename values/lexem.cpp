// The token record: construction, texts and precedence groups.
#include "values/lexem.h"

#include <cstring>

#include "values/rwords.h"
#include "values/vunobjectvalue.h"

// A null `s` gives the empty text. The cut at 99 bytes leaves index 99 of the 100-byte array free
// for the NUL, so `text` is terminated at any input length.
Lexem::Lexem(LexType kind, const char* s) : kind(kind) {
    const size_t n = s != nullptr ? strnlen(s, kMaxText) : 0;
    if (n > 0) std::memcpy(text, s, n);
    text[n] = '\0';
}

// `text` and `op` share storage in the union, so the text is emptied first and the number written
// over it afterwards; in the other order the NUL would damage the number.
Lexem::Lexem(LexType kind, int number, int second) : kind(kind) {
    text[0] = '\0';
    if (kind == LexOperator) {
        op = number;
        op2 = second;
    } else if (kind == LexRword) {
        op = number;
    }
}

VunString Lexem::asString() const {
    switch (kind) {
    case LexConstant: return value != nullptr ? value->asString(nullptr, nullptr) : VunString("");
    case LexName: return VunString(text);
    case LexCommand:
    case LexFunction:
    case LexClass: return object->obj_name(false);
    case LexRword: return VunString(op >= 0 && op < kRwdStrCount ? rwdStr[op] : "");
    case LexAlias:
    case LexFolder: return object->name;
    default: return VunString("");
    }
}

VunString Lexem::AsString() const {
    if (kind == LexChar) return VunString::fromChar(ch);
    if (kind == LexOperator) return VunString(op >= 0 && op < kOpStrCount ? opStr[op] : "");
    return asString();
}

// Levels are cumulative: `OpAdd` is accepted at levels 0 to 2 and refused at 3, where only the
// multiplicative group and `OpPower` remain. An operator outside these groups is refused at each
// level.
bool Lexem::isCompOp(int level) const {
    if (kind != LexOperator || level < 0 || level > 3) return false;
    switch (op) {
    case OpMul:
    case OpDiv:
    case OpShl:
    case OpShr:
    case OpPower: return true;
    case OpAdd:
    case OpSub:
    case OpAppend:
    case OpAppendCol: return level <= 2;
    case OpEq:
    case OpLs:
    case OpGt:
    case OpLse:
    case OpGte:
    case OpNeq:
    case OpMatch:
    case OpNMatch:
    case OpIn:
    case OpCompare: return level <= 1;
    case OpAnd:
    case OpBitAnd: return level == 0;
    default: return false;
    }
}
