// LiteParser: expands the "$" substitutions inside strings at run time
// without compiling. A small recursive-descent parser that evaluates as it
// reads: names (with members and indexes), function calls, constructions,
// constant arrays and the four arithmetic operators. Comparisons are read
// but give no value, so an expression that holds one fails and its
// substitution stays in the text.
//
// Every grammar level answers a value holding one reference for the
// caller, or null for a failure; a failure anywhere fails the evaluation.
// What a level holds while it calls on is released when an operation
// throws as well.
#pragma once

#include <cstdint>

#include "base/vunstring.h"
#include "values/lexem.h"
#include "values/scaner.h"
#include "values/substinfo.h"

class FolderValue;
class IndexedVunObjects;
class Interpreter;
class Value;
class ValueRef;

class LiteParser {
public:
    // Limits: arguments of one call, expressions of one index, values of
    // one list evaluation (the slot after the last holds null).
    static constexpr int kMaxArgs = 100;
    static constexpr int kMaxIndexes = 5;
    static constexpr int kMaxResults = 100;
    static constexpr int kMaxListValues = kMaxResults - 1;
    // Substitutions recorded per text by the expanding form, and by the
    // interpreter's own table.
    static constexpr int kMaxSubsts = 500;
    static constexpr int kInterpreterSubsts = kSubstTableRoom;

    // Scans `text` (borrowed) with the interpreter's object table.
    LiteParser(const char* text, Interpreter* interpreter, bool createVariables, Value* context);
    ~LiteParser();
    LiteParser(const LiteParser&) = delete;
    LiteParser& operator=(const LiteParser&) = delete;

    // Restarts on another text (borrowed).
    void Reset(const char* text, bool createVariables, Value* context);

    // Reads the next classified token into `token`.
    Lexem* getLexem();
    // One substitution whose text begins at `start` (just after the "$");
    // `end` receives where the token after it begins (before any blanks),
    // or the text's length at its end. The value, or null.
    Value* eval(int& end, int start);
    // A comma-separated list from the start of the text: the null-ended
    // results, or null when an expression fails or reads nothing, or when
    // there are more than 99 values.
    Value** eval();

    // ---- grammar levels ----
    Value* expression(bool& noProgress);
    Value* E();
    Value* T();
    Value* F1();
    Value* F2(bool suffixes);
    Value* variableI(const char* name, IndexedVunObjects* table);
    Value* memberI(Value* value);
    Value* indexI(Value* value);
    Value* argsI(Value* callable);
    Value* constArrayI();
    Value* folderI(FolderValue* folder);
    bool testExpr() { return false; }

    // "+", "-", "*" and "/" of the current values of `left` and `right`
    // (both released); null for any other operator. One reference.
    static Value* makeOp(int op, Value* left, Value* right, Interpreter* interpreter);

    // ---- fields, in order ----
    Scaner scanner;
    Lexem* current = &token;
    Lexem token;
    Lexem token2;
    Value* results[kMaxResults] = {};
    uint8_t createVariables = 0;
    uint8_t lookUp = 1;
    Value* context = nullptr;
    int32_t errorCode = 0;
    int32_t errorPosition = 0;
    Interpreter* interpreter;

private:
    bool atChar(char c) const { return token.kind == LexChar && token.ch == c; }
    bool atEnd() const { return token.kind == LexEnd; }
    // The first `count` values of `items`, each holding one reference,
    // released when the holder goes.
    struct HeldItems {
        explicit HeldItems(Value** items) : items(items) {}
        ~HeldItems();
        HeldItems(const HeldItems&) = delete;
        HeldItems& operator=(const HeldItems&) = delete;
        Value** items;
        int count = 0;
    };

    // Records the first real error.
    void setError(int code);
    // Reads the expressions of a list up to `closing` into `items` (room
    // `room`); their number, or -1 after a failure. The items read stay
    // with `items`.
    int listI(char closing, HeldItems& items, int room);
    // `left` (`op`) the next operand, read by the grammar level `level`,
    // combined by `makeOp`; `left` stays held while that operand is read.
    ValueRef operation(int op, ValueRef left, Value* (LiteParser::*level)());
    Value* suffixesI(Value* value);
    Value* classI(Value* cls);
    void releaseResults();

    Value* heldConstant_ = nullptr;  // the constant of the current token
};

// The substitutions of `text`, at most `room` of them recorded in `table`;
// their number. A null interpreter means the current one.
int evalString(const char* text, SubstInfo* table, int room, bool singleQuote,
               Interpreter* interpreter);
// `text` with every substitution replaced by the display text of its
// value; the result's length.
int evalString(const char* text, VunString& result, bool singleQuote, Interpreter* interpreter);
// The value of the substitution expression at the start of `text` for the
// current interpreter; unknown names become global variables.
Value* Eval(const char* text);
