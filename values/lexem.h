// Lexem: one token as the scanner hands it to the compiler and the other
// readers of script-like text, a kind (`LexType`) with a payload that
// depends on the kind. Operators are numbered by `OpType`, their position in
// the operator table `opStr` (values/optable.h).
#pragma once

#include "base/vunstring.h"
#include "values/optable.h"

class Value;
class VunObjectValue;

// The token kinds.
enum LexType : int {
    LexConstant = 0,       // Value*: a constant (null when values were not made)
    LexChar = 1,           // a character: a delimiter, or an unknown operator's first one
    LexName = 2,           // text: a name that denotes no registered object
    LexOperator = 3,       // OpType and the second operator (op-assign) or -1
    LexCommand = 4,        // object: a command
    LexRword = 6,          // RWord number
    LexFunction = 7,       // object: a script or built-in function
    LexMacro = 8,          // object: a macro
    LexClass = 9,          // object: a class (also of a plural name)
    LexAlias = 11,         // object: an alias
    LexEol = 12,           // end of line (line mode only)
    LexFolder = 13,        // object: a folder
    LexShellCommand = 14,  // Value*: a string holding the text between backquotes
    LexEnd = 17,           // end of text, a character that begins no token, or an error
};

// A plain record copied member-wise; it owns nothing. Values and objects
// are borrowed: constants live through the compiler's constant list (or
// belong to the reader when no compiler is attached), named objects belong
// to their object table.
class Lexem {
public:
    // Longest text a token keeps; longer texts are cut.
    static constexpr int kMaxText = 99;

    Lexem() : Lexem(LexEnd) {}
    explicit Lexem(LexType kind) : kind(kind) { text[0] = '\0'; }
    Lexem(LexType kind, Value* v) : kind(kind) { value = v; }
    Lexem(LexType kind, char c) : kind(kind) { ch = c; }
    // Copies at most 99 bytes of `s` and a NUL.
    Lexem(LexType kind, const char* s);
    // Stores `op` and `second` for an operator, `op` alone for a reserved
    // word, nothing for other kinds.
    Lexem(LexType kind, int op, int second);
    // A named object: command, function, macro, class, alias or folder.
    Lexem(LexType kind, VunObjectValue* obj) : kind(kind) { object = obj; }

    // The token's text for listings: a constant's text form ("" for a null
    // constant), a name's text, a named object's name, a reserved word;
    // "" for every other kind.
    VunString asString() const;
    // As asString, but a character gives itself and an operator its text
    // in `opStr` (an op-assign token gives "=").
    VunString AsString() const;
    // True for an operator of precedence `level` or a tighter one: 3
    // multiplicative, 2 additive, 1 comparison, 0 and.
    bool isCompOp(int level) const;

    LexType kind;
    union {
        Value* value;             // LexConstant, LexShellCommand
        VunObjectValue* object;   // the named-object kinds
        char ch;                  // LexChar
        int op;                   // LexOperator (OpType), LexRword (RWord)
        char text[kMaxText + 1];  // LexName
    };
    int op2 = -1;  // LexOperator: the operator combined with "=", else -1
};
