// One "$" substitution found in a text, and the room of the table an
// interpreter keeps of them. The run-time "$" parser (language/liteparser.h)
// fills such tables; the interpreter holds one for the string it is
// expanding, so the record sits here, below both.
#pragma once

class Value;

// One substitution found in a text.
struct SubstInfo {
    int start = 0;           // position of the "$"
    int length = 0;          // from the "$" to the end of the expression, blanks excluded
    bool inQuotes = false;   // the "$" stood between double quotes
    Value* value = nullptr;  // one reference
};

// Substitutions recorded per text in an interpreter's own table.
constexpr int kSubstTableRoom = 100;
