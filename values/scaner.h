// Scaner: turns one text into tokens. `getNext` cuts the next raw token
// text out of the source (skipping blanks and comments, joining continued
// lines, reading quoted literals, numbers, names and delimiters) into one
// reused buffer; `getLexem` classifies it: constants, operators and their
// op-assign forms, reserved words, and names by the object they denote in
// the object table. Line and column of the read position are kept for the
// compiler's messages and instructions.
#pragma once

#include <cstdlib>
#include <memory>

#include "base/vunregex.h"
#include "base/vunstring.h"
#include "values/lexem.h"

class ClassValue;
class IndexedVunObjects;
class ScanerCompiler;
class VunObjectValue;

// Identifier style: 0 script text, 1 markup text.
enum SyntaxStyle : int { ScriptSyntax = 0, MarkupSyntax = 1 };

class Scaner {
public:
    // Scans `text` (up to its first NUL); `borrow` reads it in place, else
    // a private copy. `objects` may be null: then no name is an object.
    Scaner(const char* text, IndexedVunObjects* objects, bool borrow,
           SyntaxStyle style = ScriptSyntax);
    ~Scaner();
    Scaner(const Scaner&) = delete;
    Scaner& operator=(const Scaner&) = delete;

    // Retargets the scanner to `text` as the constructor does; object
    // table, style and token buffer stay, the compiler is detached.
    void Reset(const char* text, bool borrow);

    // The next raw token text in the scanner's buffer (overwritten by the
    // next call): empty at the end of the text or before a character that
    // begins no token, null after a scanning error (reported).
    const char* getNext();
    // The next token, classified. Without `makeValues` constants carry a
    // null value (the shared logicals excepted) and no literal flags are
    // read.
    Lexem getLexem(bool makeValues = true);
    // The n-th token ahead (from 1), read without values and without
    // emission; nothing is consumed. An end token for n < 1.
    Lexem lookForward(int n);

    // One step of blank skipping; 1 when something was skipped.
    int skipSpaces();
    // One comment skipped, 1 when there was one; `failed` is set when a
    // block comment runs to the end of the text (reported).
    int skipComments(bool& failed);
    // From `from` (unless -1) up to the first byte of `stops` (or NUL, or
    // the end); line and column are kept.
    VunString getUntilChar(const char* stops, int from);
    // The rest of the line; a backslash before the line end continues it
    // and stands for one newline.
    VunString getAliasBody();
    // The text of a command that takes the rest of its statement as it
    // stands (help): up to the end of the line or a ";" outside quotes,
    // which is left to end the statement.
    VunString getStatementText();
    // The rest of the line, unchanged.
    VunString getUnixBody();
    // Replaces the bytes [from, to) of the text being read by `with` (the
    // compiler's alias expansion). The text becomes the scanner's own copy,
    // edited in place; the caller's text stays as it was, and the line
    // starts recorded from then on stay inside it. The read position is
    // left to the caller.
    void replaceText(int from, int to, const VunString& with);

    // Kind tests on the object table's own level; each answers the object
    // (or the reserved word's number) when `name` denotes one.
    bool isRword(const char* name, int& id);
    bool isPlur(const char* name, VunObjectValue*& cls);
    bool isFunction(const char* name, VunObjectValue*& obj);
    bool isBuildFunction(const char* name, VunObjectValue*& obj);
    bool isCommand(const char* name, VunObjectValue*& obj);
    bool isMacro(const char* name, VunObjectValue*& obj);
    bool isAlias(const char* name, VunObjectValue*& obj);
    bool isClass(const char* name, VunObjectValue*& obj);
    // `name` in the table and then in the enclosing folders.
    bool isObject(const char* name, VunObjectValue*& obj);

    // The compiler that reads this scanner; null detaches.
    ScanerCompiler* compiler() const { return compiler_; }
    void setCompiler(ScanerCompiler* compiler) { compiler_ = compiler; }
    IndexedVunObjects* objects() const { return objects_; }

    // Read state.
    int position() const { return pos_; }
    void setPosition(int pos) { pos_ = pos; }
    int tokenStart() const { return tokenStart_; }
    int line() const { return line_; }
    int column() const { return column_; }
    const char* lineStart() const { return lineStart_; }
    const char* prevLineStart() const { return prevLineStart_; }
    // The caller's text.
    const char* source() const { return source_; }
    int length() const { return length_; }
    // Bytes of the last quoted token, both quotes included.
    int tokenLength() const { return tokenLength_; }
    // Kind of the last number: 2 integer, 3 real, 10 logical bit string.
    int numberKind() const { return numberKind_; }

    // The token a name read now gives: what the object table holds under
    // `text` at this moment (a name read before a statement made that
    // object is classified again).
    Lexem classifiedName(const char* text) { return classifyName(text); }

    // The read state as a whole, for a reader that saves a place and comes
    // back to it (the compiler's saved positions, argument re-reading).
    struct ReadState {
        int pos;
        int tokenStart;
        int line;
        int column;
        const char* lineStart;
        const char* prevLineStart;
    };
    ReadState readState() const {
        return {pos_, tokenStart_, line_, column_, lineStart_, prevLineStart_};
    }
    void setReadState(const ReadState& s) {
        pos_ = s.pos;
        tokenStart_ = s.tokenStart;
        line_ = s.line;
        column_ = s.column;
        lineStart_ = s.lineStart;
        prevLineStart_ = s.prevLineStart;
    }
    // The table in which names are looked up (the compiler's current folder).
    void setObjects(IndexedVunObjects* objects) { objects_ = objects; }
    // The byte of the text being read at `pos`; NUL outside the text. The
    // compiler asks whether a "(" follows a name directly.
    char charAt(int pos) const { return pos >= 0 && pos < length_ ? text_[pos] : '\0'; }

    // Switches set by the compiler around the constructs that need them.
    bool lineMode() const { return lineMode_ != 0; }
    void setLineMode(bool on) { lineMode_ = on ? 1 : 0; }
    bool pluralNames() const { return pluralNames_ != 0; }
    void setPluralNames(bool on) { pluralNames_ = on ? 1 : 0; }
    bool pipeRecognition() const { return pipeOn_ != 0; }
    void setPipeRecognition(bool on) { pipeOn_ = on ? 1 : 0; }
    SyntaxStyle style() const { return style_; }

    // Nonzero for each delimiter byte; filled once.
    static unsigned char singleDivsTab[256];
    static bool initsingleDivsTabReady;
    static void initsingleDivsTab();

private:
    struct FreeDeleter {
        void operator()(char* p) const { std::free(p); }
    };

    void setText(const char* text, bool borrow);
    // The offset in the caller's text that stands for `pos` of the text
    // read, kept inside the caller's text after replacements.
    int sourceOffset(int pos) const;
    bool atEnd() const { return pos_ >= length_; }
    char peek(int ahead = 0) const { return pos_ + ahead < length_ ? text_[pos_ + ahead] : '\0'; }
    // Consumes one character with the newline bookkeeping.
    void advance();
    // Appends to the token buffer, growing it; false when it cannot grow.
    bool put(char c) {
        if (n_ + 1 >= bufSize_ && !grow()) return false;
        buf_.get()[n_++] = c;
        return true;
    }
    bool grow();
    const char* finishToken();

    // Reports a scanning error through the compiler or the error writer.
    void scanError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // True while a compiler is attached and emitting.
    bool compilerEmitting() const;

    bool skipBlockComment(const char* open, const char* close, bool nests, bool& failed);
    bool skipContinuation();
    const char* readString();
    // A pattern or shell-command literal up to its closing `quote` (two in
    // a row stand for one when `doubling`); a line break inside is the
    // error `lineBreakError`, the end of the text closes it.
    const char* readQuoted(char quote, bool doubling, const char* lineBreakError);
    const char* readName();
    const char* readMarkupName();
    // Ends a name token; a name longer than a token keeps is an error.
    const char* finishName();
    const char* readNumber();

    Lexem classifyName(const char* text);
    Lexem classifyNumber(const char* text, bool makeValues);
    Lexem classifyPattern(const char* text, bool makeValues);
    // A string or shell-command token of the quoted text in the buffer.
    Lexem quotedText(LexType kind, const char* text, bool makeValues);
    Lexem classifyDelimiter(const char* text);
    // Keeps a made constant in the compiler's list.
    Value* keep(Value* v);

    const char* source_ = nullptr;  // the caller's text
    VunString copy_;                // the private copy when not borrowed
    const char* text_ = nullptr;    // the text being read
    int length_ = 0;
    int sourceLength_ = 0;  // length of the caller's text
    int sourceShift_ = 0;   // bytes the replacements added to the text read
    int pos_ = 0;
    int tokenStart_ = 0;
    int line_ = 0;
    int column_ = 0;
    const char* lineStart_ = nullptr;
    const char* prevLineStart_ = nullptr;
    std::unique_ptr<char, FreeDeleter> buf_;
    int bufSize_ = 0;
    int n_ = 0;  // bytes in the token buffer
    int tokenLength_ = 0;
    int numberKind_ = 0;
    int lineMode_ = 0;
    unsigned char pluralNames_ = 0;
    unsigned char pipeOn_ = 1;
    unsigned char lookingAhead_ = 0;  // inside lookForward
    SyntaxStyle style_;
    IndexedVunObjects* objects_;
    ScanerCompiler* compiler_ = nullptr;
};

// `text` after its leading "0" characters.
const char* pfnz(const char* text);
// A letter followed by letters and digits only.
bool isIdent(const char* text);
// The part of `word` before its first "|" (all of it when there is none).
VunString splitRword(const VunString& word);
// The first of the 900 classes of `classes` whose name's plural is `word`
// exactly; false when none.
bool isClassPlural(const VunString& word, ClassValue** classes, ClassValue*& found);
