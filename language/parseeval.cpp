// Compile-time expansion of "$" strings: a string constant that would be
// expanded at run time (OpCode 124, into one new string; OpCode 125, each
// value kept apart from the text) is expanded while compiling instead. Each
// "$name" or "$( ... )" part is compiled as an ordinary expression; without
// keepApart the literal pieces and the values are joined by adds (which
// fold where both sides are constants), with keepApart each value is
// followed by a record of where its substitution stands in the text.
#include "language/parser.h"

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// The end (exclusive) of the substitution whose text starts at `from`
// (just after the "$"): a parenthesised expression to its matching ")", or
// a name. 0 when there is no substitution there; -1 when a "(" is never
// closed.
int substitutionEnd(const VunString& text, int from) {
    const char* s = text.cs();
    const int length = text.length();
    if (from >= length) return 0;
    if (s[from] == '(') {
        int depth = 0;
        for (int i = from; i < length; ++i) {
            if (s[i] == '(')
                ++depth;
            else if (s[i] == ')' && --depth == 0)
                return i + 1;
        }
        return -1;
    }
    if (!isNameStart(s[from])) return 0;
    int i = from;
    while (i < length && isNameChar(s[i])) ++i;
    return i;
}

// Puts the compiler's own scanner and read position back, whatever way the
// expansion ends.
class ScannerSwap {
public:
    ScannerSwap(Parser& parser, Scaner& replacement) : parser_(parser), own_(parser.scaner) {
        parser_.pushPos();
        parser_.scaner = &replacement;
    }
    ~ScannerSwap() {
        parser_.scaner = own_;
        parser_.popPos();
    }
    ScannerSwap(const ScannerSwap&) = delete;
    ScannerSwap& operator=(const ScannerSwap&) = delete;

private:
    Parser& parser_;
    Scaner* own_;
};

// The state of one expansion.
struct Expansion {
    Parser& parser;
    const VunString& text;
    Value* context;
    bool keepApart;
    Scaner& scanner;
    int pieceStart = 0;
    bool firstPiece = true;
    bool firstSubst = true;

    // Pushes text[pieceStart, end) and joins it to what came before.
    void pushPiece(int end) {
        parser.pushString(VunString(text.cs() + pieceStart, end - pieceStart));
        join();
    }
    void join() {
        if (!firstPiece) parser.addInstr(BcOperation, OcAdd);
        firstPiece = false;
    }

    // Compiles the substitution text[from, to) ("$" at from - 1).
    bool substitution(int from, int to, bool quoted) {
        if (!keepApart) pushPiece(from - 1);
        const VunString part(text.cs() + from, to - from);
        scanner.Reset(part.cs(), true);
        scanner.setCompiler(&parser);
        if (parser.getLexem() == nullptr) {
            parser.setError(EvalReported);
            return false;
        }
        int empty = 1;
        if (!parser.expression(empty, 1, 0, context)) return false;
        if (empty) {
            parser.setError(EvalReported);
            return false;
        }
        if (keepApart) {
            VunInstr* record = parser.addInstr(BcOperation, firstSubst ? OcSubstFirst : OcSubst);
            if (record != nullptr) {
                record->subst = VunInstr::SubstSpan{to - from + 1, from - 1};
                record->substFlag = quoted ? 1 : 0;
            }
            firstSubst = false;
        } else {
            join();
        }
        pieceStart = to;
        return true;
    }
};

}  // namespace

bool Parser::evalI(const VunString& text, Value* context, bool keepApart) {
    IndexedVunObjects* global = shell != nullptr ? shell->objects : objects;
    Scaner scanner("", global, true, ScriptSyntax);
    ScannerSwap swap(*this, scanner);
    Expansion x{*this, text, context, keepApart, scanner};
    const char* s = text.cs();
    const int length = text.length();
    char quote = 0;
    for (int i = 0; i < length; ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            if (quote == 0)
                quote = c;
            else if (quote == c)
                quote = 0;
        } else if (c == '\\' && !keepApart && i + 1 < length && s[i + 1] == '$') {
            x.pushPiece(i);
            pushString(VunString(""));
            x.join();
            x.pieceStart = i + 1;
            ++i;
        } else if (c == '$' && (i == 0 || s[i - 1] != '\\')) {
            const int end = substitutionEnd(text, i + 1);
            if (end < 0) {
                setError(EvalReported);
                vun_wrer("')' expected%s", "\n");
                return false;
            }
            if (end == 0) continue;
            if (!x.substitution(i + 1, end, quote != 0)) return false;
            i = end - 1;
        }
    }
    if (keepApart)
        pushString(text);
    else
        x.pushPiece(length);
    return true;
}
