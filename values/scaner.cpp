// The scanner: raw tokens cut from the text, then classified into tokens.
#include "values/scaner.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arrays/larrayvalues.h"
#include "base/hooks.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/rwords.h"
#include "values/scanercompiler.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

// Turns source text into tokens in two layers: getNext cuts a raw token into one reused buffer,
// and getLexem classifies it by its first character. Facts the raw text cannot carry, its length
// and the kind of number, travel in side fields that the classifier reads before the next token
// overwrites them. The cursor moves through advance, which keeps the line state in step with the
// position; lookForward saves and restores that state around a trial read. Text may be borrowed or
// copied, and replaceText can splice in new text while positions still map back to the original
// source.
unsigned char Scaner::singleDivsTab[256];
bool Scaner::initsingleDivsTabReady = false;

namespace {

// The token buffer's size when a scanner is made; it doubles for a longer
// token. Most tokens are short, and a small buffer comes and goes through
// the allocator's caches: the start-up makes a scanner for each of some six
// hundred argument templates.
constexpr int kInitialBuffer = 256;
// Longest logical bit string that makes one logical value.
constexpr int kMaxLogicalBits = 32;

// The bytes that make a token of their own or begin an operator. A backquote, and in script syntax
// a '#', never gets as far as the table, because getNext handles quotes and comments first.
const char kDelimiters[] = "+-*/{}()&|:;,=<>![].?~$\r\n\\@^%`#";
const char kHexDigits[] = "ABCDEFabcdef";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// strchr also finds the end mark of its string, so without the NUL test a NUL byte would count as
// a hex digit.
bool isHexDigit(char c) { return isDigit(c) || (c != '\0' && std::strchr(kHexDigits, c)); }
bool isRegexFlagLetter(char c) { return c == 'i' || c == 'n' || c == 'q'; }

// A quoted pattern literal: the compiled pattern with its flags, marked as
// made from a literal.
Value* makePatternLiteral(const VunString& pattern, int regexFlags) {
    RegexpStringValue* v = new RegexpStringValue(pattern, regexFlags, kOrdinaryFlags);
    v->setLiteralPattern(1);
    return v;
}

// The decimal digits of `text` (leading zeros dropped) as a new integer:
// 32-bit when it fits, else 64-bit; null when it does not fit 64 bits.
Value* makeDecimal(const char* text) {
    const char* digits = pfnz(text);
    // Unsigned 64-bit arithmetic with overflow checks lets the range be judged after the loop.
    // 2147483647 becomes an IntValue and 2147483648 a BigIntValue; 9223372036854775808 still fits
    // the accumulator but not a signed 64-bit value, so it answers null. For "0" no digits are
    // left after the zeros and the result is 0.
    uint64_t acc = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (!isDigit(*p) || __builtin_mul_overflow(acc, 10u, &acc) ||
            __builtin_add_overflow(acc, static_cast<unsigned>(*p - '0'), &acc))
            return nullptr;
    }
    if (acc <= INT32_MAX) return new IntValue(static_cast<int>(acc));
    if (acc <= INT64_MAX) return new BigIntValue(static_cast<long>(acc));
    return nullptr;
}

}  // namespace

// ---- construction ----

void Scaner::initsingleDivsTab() {
    std::memset(singleDivsTab, 0, sizeof singleDivsTab);
    // The index goes through unsigned char, since a plain char may be negative for bytes above 127
    // and would point before the table. Lookups must use the same cast.
    for (const char* c = kDelimiters; *c != '\0'; ++c)
        singleDivsTab[static_cast<unsigned char>(*c)] = 1;
    initsingleDivsTabReady = true;
}

Scaner::Scaner(const char* text, IndexedVunObjects* objects, bool borrow, SyntaxStyle style)
    : buf_(static_cast<char*>(std::malloc(kInitialBuffer))),
      bufSize_(kInitialBuffer),
      style_(style),
      objects_(objects) {
    // The table is shared by all scanners and filled by the first one made.
    if (!initsingleDivsTabReady) initsingleDivsTab();
    if (buf_ == nullptr) throw std::bad_alloc();
    buf_.get()[0] = '\0';
    setText(text, borrow);
}

Scaner::~Scaner() = default;

void Scaner::setText(const char* text, bool borrow) {
    // source_ and the line-start pointers refer to the caller's text even when it is copied, so
    // that text has to stay alive as long as they are used. A null text is scanned as an empty
    // one.
    source_ = text != nullptr ? text : "";
    if (borrow) {
        copy_ = VunString();
        text_ = source_;
    } else {
        copy_ = VunString(source_);
        text_ = copy_.cs();
    }
    length_ = static_cast<int>(std::strlen(source_));
    sourceLength_ = length_;
    sourceShift_ = 0;
    pos_ = tokenStart_ = line_ = column_ = 0;
    lineStart_ = source_;
    prevLineStart_ = nullptr;
}

// Besides taking new text this puts the modes back and detaches the compiler, so a caller that
// wants errors and constants to go to a compiler must attach it again afterwards.
void Scaner::Reset(const char* text, bool borrow) {
    setText(text, borrow);
    lineMode_ = 0;
    pluralNames_ = 0;
    numberKind_ = 0;
    pipeOn_ = 1;
    compiler_ = nullptr;
}

// ---- character level ----

void Scaner::advance() {
    // The character at pos_ is read unchecked, so callers first make sure one is left. The new
    // line start is mapped through sourceOffset, which keeps it inside the original source after
    // replaceText has changed the text's length.
    if (text_[pos_] == '\n') {
        ++line_;
        column_ = 0;
        prevLineStart_ = lineStart_;
        lineStart_ = source_ + sourceOffset(pos_ + 1);
    }
    ++pos_;
    ++column_;
}

bool Scaner::grow() {
    // Keeps the doubled size within an int: 1073741824 is the largest size reached, and a further
    // request fails.
    if (bufSize_ > INT32_MAX / 2) return false;
    // When realloc fails the old block is still valid and stays with buf_. When it succeeds the
    // old block is already gone, so the old pointer is released, not freed, before the new one is
    // stored.
    char* bigger = static_cast<char*>(std::realloc(buf_.get(), static_cast<size_t>(bufSize_) * 2));
    if (bigger == nullptr) return false;
    (void)buf_.release();
    buf_.reset(bigger);
    bufSize_ *= 2;
    return true;
}

const char* Scaner::finishToken() {
    // The end mark is not counted in n_. The returned pointer is the shared buffer itself, valid
    // until the next token is read or the buffer grows.
    buf_.get()[n_] = '\0';
    return buf_.get();
}

bool Scaner::compilerEmitting() const { return compiler_ != nullptr && compiler_->emitting(); }

void Scaner::scanError(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (compiler_ != nullptr) {
        // EvalReported tells the compiler that the text has already been written, so the status
        // needs no message of its own. Messages are cut to 511 bytes by the local buffer.
        compiler_->setError(EvalReported);
        compiler_->writeError(message);
    } else {
        vun_wrer("%s", message);
    }
}

// ---- blanks and comments ----

int Scaner::skipSpaces() {
    const int start = pos_;
    while (!atEnd()) {
        const char c = text_[pos_];
        // With lineMode_ on, line ends are not blanks; they stay in the text and classifyDelimiter
        // makes LexEol tokens of them.
        if (c == ' ' || c == '\t' || (lineMode_ == 0 && (c == '\n' || c == '\r')))
            advance();
        else
            break;
    }
    return pos_ != start ? 1 : 0;
}

int Scaner::skipComments(bool& failed) {
    failed = false;
    if (atEnd()) return 0;
    if (style_ == MarkupSyntax) {
        if (length_ - pos_ >= 4 && std::memcmp(text_ + pos_, "<!--", 4) == 0)
            return skipBlockComment("<!--", "-->", false, failed) ? 1 : 0;
        return 0;
    }
    // A '#' comment stops before its line feed, so in line mode the end of the line is still seen
    // as a token.
    if (peek() == '#') {
        if (peek(1) == '*') return skipBlockComment("#*", "*#", true, failed) ? 1 : 0;
        while (!atEnd() && text_[pos_] != '\n') advance();
        return 1;
    }
    if (peek() == '/' && peek(1) == '*') return skipBlockComment("/*", "*/", false, failed) ? 1 : 0;
    return 0;
}

bool Scaner::skipBlockComment(const char* open, const char* close, bool nests, bool& failed) {
    const int startLine = line_ + 1;
    const int openLength = static_cast<int>(std::strlen(open));
    const int closeLength = static_cast<int>(std::strlen(close));
    auto at = [this](const char* mark, int n) {
        return length_ - pos_ >= n && std::memcmp(text_ + pos_, mark, n) == 0;
    };
    for (int i = 0; i < openLength; ++i) advance();
    int depth = 1;
    while (!atEnd()) {
        // With nesting, "#* a #* b *# c *#" takes the depth through 1, 2, 1 and 0, and ends at the
        // last mark. Without it the first closing mark ends the comment.
        if (nests && at(open, openLength)) {
            for (int i = 0; i < openLength; ++i) advance();
            ++depth;
        } else if (at(close, closeLength)) {
            for (int i = 0; i < closeLength; ++i) advance();
            if (--depth == 0) return true;
        } else {
            advance();
        }
    }
    failed = true;
    scanError("unterminated comment block %s ... %s. Started at line %d\n", open, close, startLine);
    return true;
}

bool Scaner::skipContinuation() {
    if (peek() != '\\') return false;
    // The line end is consumed along with the backslash, so no LexEol arises even in line mode,
    // while advance still counts the line. Any other backslash is left for the token readers.
    if (peek(1) == '\n') {
        advance();
        advance();
        return true;
    }
    if (peek(1) == '\r' && peek(2) == '\n') {
        advance();
        advance();
        advance();
        return true;
    }
    return false;
}

// ---- raw tokens ----

const char* Scaner::getNext() {
    // The result has three forms: the token's text, an empty text when the stream ends, and null
    // when reading failed.
    n_ = 0;
    buf_.get()[0] = '\0';
    if (atEnd()) return buf_.get();
    // Blanks and comments, and blanks again after every line continuation.
    do {
        bool failed = false;
        for (;;) {
            const int spaces = skipSpaces();
            const int comment = skipComments(failed);
            if (failed) return nullptr;
            if (spaces == 0 && comment == 0) break;
        }
    } while (skipContinuation());
    if (atEnd()) return buf_.get();

    // Only the quoted readers set this length. Their text may hold NUL bytes, which strlen would
    // take for the end.
    tokenLength_ = 0;
    const char c = text_[pos_];
    if (c == '"') return readString();
    if (c == '\'') return readQuoted('\'', true, "unbalanced quotes\n");
    if (c == '`') return readQuoted('`', false, "unquoted shell command constant\n");
    if (style_ == ScriptSyntax) {
        if (isLetter(c) || c == '_') return readName();
    } else if (isLetter(c) || c == '_' || c == ':') {
        return readMarkupName();
    }
    if (isDigit(c)) return readNumber();
    // One byte is enough here; classifyDelimiter joins longer operators by reading on from the
    // cursor. The quote, name and number tests have to come first.
    if (singleDivsTab[static_cast<unsigned char>(c)] != 0) {
        put(c);
        advance();
        return finishToken();
    }
    // A byte that begins no token ends the stream; a compiler is told why,
    // so that the rest of the text is not silently dropped.
    if (compiler_ != nullptr && lookingAhead_ == 0) {
        scanError("unexpected character 0x%02X\n", static_cast<unsigned char>(c));
        return nullptr;
    }
    return buf_.get();
}

const char* Scaner::readString() {
    auto store = [this](char c) {
        if (put(c)) return true;
        vun_wrou("  Warning>cannot allocare %d byte for string constend\n", bufSize_ * 2);
        return false;
    };
    store('"');
    advance();
    for (;;) {
        if (atEnd()) {
            // A missing closing quote is an error only while the compiler is emitting. Otherwise,
            // as in lookForward, the token is closed as if the quote were there.
            if (compilerEmitting()) {
                scanError("unbalanced quotes\n");
                return nullptr;
            }
            break;
        }
        const char c = text_[pos_];
        if (c == '"') {
            advance();
            break;
        }
        if (c == '\n' && compilerEmitting()) {
            scanError("unbalanced quotes\n");
            return nullptr;
        }
        if (c != '\\') {
            if (!store(c)) return nullptr;
            advance();
            continue;
        }
        advance();
        // A backslash as the very last character goes back to the end-of-text handling at the top
        // of the loop.
        if (atEnd()) continue;
        // Decode from a padded copy: an escape cut by the end of the text
        // must not read past it.
        char escape[4] = {0, 0, 0, 0};
        const int available = std::min(3, length_ - pos_);
        std::memcpy(escape, text_ + pos_, static_cast<size_t>(available));
        int used = 1;
        const char decoded = escape2special(escape, used);
        // The cursor moves by what the escape used, but never past the bytes that were really
        // there; the padding of the copy is not text.
        for (int i = 0; i < std::min(used, available); ++i) advance();
        if (!store(decoded)) return nullptr;
    }
    if (!store('"')) return nullptr;
    // The count includes both quotes: "ab" gives 4, and quotedText takes the 2 bytes between them.
    tokenLength_ = n_;
    return finishToken();
}

const char* Scaner::readQuoted(char quote, bool doubling, const char* lineBreakError) {
    put(quote);
    advance();
    while (!atEnd()) {
        const char c = text_[pos_];
        if (c == '\n') {
            scanError("%s", lineBreakError);
            return nullptr;
        }
        advance();
        if (c == quote) {
            // The cursor is already past the quote, so peek sees what follows it. 'it''s' yields
            // it's: the second of the two quotes is skipped and one is stored. Without doubling,
            // the first quote ends the token.
            if (!doubling || peek() != quote) break;
            advance();  // a doubled quote stands for one
        }
        if (!put(c)) return nullptr;
    }
    // The closing quote is stored here whether it was found or the text simply ended, so the
    // classifiers can strip one byte at each end.
    if (!put(quote)) return nullptr;
    tokenLength_ = n_;
    return finishToken();
}

const char* Scaner::readName() {
    // An escaped character becomes part of the name whatever it is, so a\-b reads as the name a-b.
    // The first character gets no such help, since getNext comes here on a letter or an
    // underscore.
    while (!atEnd()) {
        const char c = text_[pos_];
        if (isLetter(c) || isDigit(c) || c == '_') {
            if (!put(c)) return nullptr;
            advance();
        } else if (c == '\\') {
            // The backslash is dropped and the next character taken as it
            // is; a backslash that ends the text ends the name.
            advance();
            if (atEnd()) break;
            if (!put(text_[pos_])) return nullptr;
            advance();
        } else {
            break;
        }
    }
    return finishName();
}

const char* Scaner::readMarkupName() {
    while (!atEnd()) {
        const char c = text_[pos_];
        if (!isLetter(c) && !isDigit(c) && c != '.' && c != ':' && c != '_' && c != '-') break;
        if (!put(c)) return nullptr;
        advance();
    }
    return finishName();
}

const char* Scaner::finishName() {
    // Tokens keep 99 bytes of a name: two longer names would collide.
    if (n_ > Lexem::kMaxText) {
        // Silent during look-ahead, because the same name is read again, and reported, when the
        // token is really taken.
        if (lookingAhead_ == 0) scanError("name is too long (more than 99 characters)\n");
        return nullptr;
    }
    return finishToken();
}

const char* Scaner::readNumber() {
    auto copyWhile = [this](bool (*accept)(char)) {
        while (!atEnd() && accept(text_[pos_])) {
            if (!put(text_[pos_])) return false;
            advance();
        }
        return true;
    };
    // numberKind_ tells classifyNumber how to read the text: 2 for an integer, 3 for a real, 10
    // for a string of logical bits with the suffix L.
    numberKind_ = 2;
    bool ok = true;
    if (peek(1) == 'x') {
        put(text_[pos_]);
        advance();
        put('x');
        advance();
        ok = copyWhile(isHexDigit);
    } else {
        ok = copyWhile(isDigit);
    }
    if (ok && peek() == 'L') {
        numberKind_ = 10;
        ok = put('L');
        advance();
        return ok ? finishToken() : nullptr;
    }
    // A point or an exponent is enough to make the number real, and digits after the point may be
    // missing: 2. and 1e5 are both kind 3. In 1.5e-3 the sign is taken only directly after the
    // exponent letter.
    if (ok && peek() == '.') {
        numberKind_ = 3;
        ok = put('.');
        advance();
        ok = ok && copyWhile(isDigit);
    }
    if (ok && (peek() == 'E' || peek() == 'e')) {
        numberKind_ = 3;
        ok = put(text_[pos_]);
        advance();
        if (ok && (peek() == '-' || peek() == '+')) {
            ok = put(text_[pos_]);
            advance();
        }
        ok = ok && copyWhile(isDigit);
    }
    return ok ? finishToken() : nullptr;
}

// ---- classified tokens ----

Lexem Scaner::getLexem(bool makeValues) {
    // Taken before getNext skips blanks and comments, so it marks where reading began and not the
    // token's first character.
    tokenStart_ = pos_;
    const char* text = getNext();
    // A failed read and the end of the text both answer an empty Lexem; a caller cannot tell them
    // apart from the token alone.
    if (text == nullptr || text[0] == '\0') return Lexem();
    const char first = text[0];
    if (isLetter(first) || first == '_') return classifyName(text);
    if (isDigit(first)) return classifyNumber(text, makeValues);
    if (first == '"') return quotedText(LexConstant, text, makeValues);
    if (first == '\'') return classifyPattern(text, makeValues);
    if (first == '`') return quotedText(LexShellCommand, text, makeValues);
    return classifyDelimiter(text);
}

Lexem Scaner::quotedText(LexType kind, const char* text, bool makeValues) {
    if (!makeValues) return Lexem(kind, static_cast<Value*>(nullptr));
    // The bytes between the quotes, NULs from escapes included.
    return Lexem(kind, keep(new StringValue(VunString(text + 1, tokenLength_ - 2))));
}

Value* Scaner::keep(Value* v) {
    // New constants pass through here so that an attached compiler has each one registered. The
    // shared logicals of classifyName do not; they take a reference instead.
    if (compiler_ != nullptr) compiler_->addConstant(v);
    return v;
}

Lexem Scaner::classifyName(const char* text) {
    VunObjectValue* obj = nullptr;
    // The object table is asked first, so an entry called yes or shl hides the logical or the
    // operator of that name. Kinds without a case of their own come out as plain names.
    if (isObject(text, obj)) {
        switch (obj->type()) {
        case VTFunction: return Lexem(LexFunction, obj);
        case VTFolder: return Lexem(LexFolder, obj);
        case VTAlias: return Lexem(LexAlias, obj);
        case VTCommand: return Lexem(LexCommand, obj);
        case VTClass: return Lexem(LexClass, obj);
        case VTMacro: return Lexem(LexMacro, obj);
        case VTRword: return Lexem(LexRword, static_cast<RWordValue*>(obj)->id, -1);
        default:
            // A plural name stands for its target class only while pluralNames_ is set; otherwise
            // it is an ordinary name.
            if (pluralNames_ != 0 && obj->isPlural())
                return Lexem(LexClass, static_cast<PluralValue*>(obj)->target);
            return Lexem(LexName, text);
        }
    }
    const bool yes = std::strcmp(text, "yes") == 0;
    if (yes || std::strcmp(text, "no") == 0) {
        if (LogicalValues[0] == nullptr) InitLogicalValues();
        Value* shared = sharedLogical(yes);
        // The value is one shared object, not a new one, so the token needs a reference of its
        // own.
        shared->addRef();
        return Lexem(LexConstant, shared);
    }
    OpType op;
    if (isOp(text, op)) return Lexem(LexOperator, op, -1);  // "shl", "shr", "in"
    return Lexem(LexName, text);
}

Lexem Scaner::classifyNumber(const char* text, bool makeValues) {
    if (!makeValues) return Lexem(LexConstant, static_cast<Value*>(nullptr));
    Value* v = nullptr;
    if (numberKind_ == 3) {
        v = new RealValue(text, kOrdinaryFlags);
    } else if (numberKind_ == 10) {
        // Drops the suffix L: 101L gives the three bits 101. Up to 32 bits make a single logical
        // value, more make a logical array.
        const VunString bits(text, static_cast<int>(std::strlen(text)) - 1);
        if (bits.length() <= kMaxLogicalBits)
            v = new LogicalValue(bits, kOrdinaryFlags);
        else
            v = new LarrayValue(bits, 1);
    } else if (text[0] == '0' && text[1] == 'x') {
        v = new IntValue(text, kOrdinaryFlags);
    } else {
        v = makeDecimal(text);
        if (v == nullptr) {
            scanError("number %s is too big for integer\n", text);
            return Lexem();
        }
    }
    return Lexem(LexConstant, keep(v));
}

Lexem Scaner::classifyPattern(const char* text, bool makeValues) {
    if (!makeValues) return Lexem(LexConstant, static_cast<Value*>(nullptr));
    const VunString pattern(text + 1, tokenLength_ - 2);
    int flags = 0;
    // The colon is consumed only when a flag letter follows, so 'abc':i takes a flag while any
    // other colon after a pattern remains a token of its own.
    if (peek() == ':' && isRegexFlagLetter(peek(1))) {
        advance();
        while (parse_regex_flag(peek(), flags)) advance();
    }
    return Lexem(LexConstant, keep(makePatternLiteral(pattern, flags)));
}

Lexem Scaner::classifyDelimiter(const char* text) {
    const char c = text[0];
    if (singleDivsTab[static_cast<unsigned char>(c)] == 0) return Lexem();
    if (c == '\n' || c == '\r') {
        // A second line-end character is swallowed with the first, so a carriage return and line
        // feed give one LexEol; two line feeds in a row do so too.
        if (peek() == '\n' || peek() == '\r') advance();
        return Lexem(LexEol);
    }
    // Room for four characters and the end mark. The longest spelling the cases below can build is
    // "==>:", which fills all four.
    char op[5] = {c, 0, 0, 0, 0};
    int k = 1;
    auto take = [&](char next) {
        if (atEnd() || text_[pos_] != next) return false;
        op[k++] = next;
        advance();
        return true;
    };
    switch (c) {
    case '!':
        if (take('=') || take('!')) break;
        if (peek() == 'i' && peek(1) == 'n') {
            take('i');
            take('n');
        } else if (take('~')) {
            // The chain stops at the first character that matches, so at most one is added.
            take('~') || take('^') || take('$');
        }
        break;
    case '%': take('%'); break;
    case '&': take('&'); break;
    case '*': take('*'); break;
    case '+': take('+'); break;
    case '-': take('>') || take('-'); break;
    case '/':
        if (take('/')) take('/');
        break;
    case ':': take(':'); break;
    case '<':
        if (take('=') || take('<')) break;
        // Both characters are checked before either is taken. In a<-1 the '<' therefore stands
        // alone and the minus is left for the next token.
        if (peek() == '-' && peek(1) == '>') {
            take('-');
            take('>');
        }
        break;
    case '=':
        // The three steps are independent, each adding its character if it comes next, so "=",
        // "==", "=>" and "==>" are all built here.
        take('=');
        take('>');
        take(':');
        break;
    // With pipeOn_ at 0, ">>" is read as two separate '>' tokens.
    case '>': take('=') || (pipeOn_ != 0 && take('>')); break;
    case '|': take('|'); break;
    case '~': take('~') || take('^') || take('$'); break;
    default: break;
    }
    const int found = str2op(op);
    if (found == -1) return Lexem(LexChar, c);
    // Compound assignment: for "+=" the token is OpAssign with the number of "+" beside it. The
    // test looks at the first character, so "**=" works the same way, while '<', '>', '!' and '='
    // are not in the list and never combine like this.
    if (peek() == '=' && std::strchr("+-*/&|~", c) != nullptr) {
        advance();
        return Lexem(LexOperator, OpAssign, found);
    }
    return Lexem(LexOperator, found, -1);
}

Lexem Scaner::lookForward(int n) {
    if (n < 1) return Lexem();
    const int pos = pos_;
    const int tokenStart = tokenStart_;
    const int line = line_;
    const int column = column_;
    const char* lineStart = lineStart_;
    const char* prevLineStart = prevLineStart_;
    const bool emitting = compiler_ != nullptr && compiler_->emitting();
    // Emitting is switched off so that a trial read does not raise the errors that depend on it,
    // and getLexem(false) makes no constants. The earlier setting is put back, not simply turned
    // on, since it may have been off already.
    if (compiler_ != nullptr) compiler_->setEmitting(false);
    ++lookingAhead_;
    Lexem token;
    for (int i = 0; i < n; ++i) token = getLexem(false);
    --lookingAhead_;
    if (compiler_ != nullptr) compiler_->setEmitting(emitting);
    // The position and line state return to where they were, but the token buffer, tokenLength_
    // and numberKind_ do not. A raw text from getNext must not be kept across this call.
    pos_ = pos;
    tokenStart_ = tokenStart;
    line_ = line;
    column_ = column;
    lineStart_ = lineStart;
    prevLineStart_ = prevLineStart;
    return token;
}

// ---- other readers ----

VunString Scaner::getUntilChar(const char* stops, int from) {
    // -1 means to go on from the current position; any other start is clamped to the text, so one
    // past the end gives an empty result. The stop character itself is left unread.
    if (from != -1) pos_ = std::clamp(from, 0, length_);
    const int start = pos_;
    while (!atEnd() && std::strchr(stops, text_[pos_]) == nullptr) advance();
    return VunString(text_ + start, pos_ - start);
}

VunString Scaner::getAliasBody() {
    VunString body;
    while (!atEnd()) {
        const char c = text_[pos_];
        if (c == '\n' || c == '\r') break;
        // A continued line goes on in the body as a plain line feed, without the backslash or a
        // carriage return. A line end without the backslash ends the body and is left unread.
        if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            advance();
            if (peek() == '\r') advance();
            advance();
            body.append('\n');
            continue;
        }
        body.append(c);
        advance();
    }
    return body;
}

VunString Scaner::getStatementText() {
    VunString text("");
    char quote = 0;
    while (!atEnd()) {
        const char c = text_[pos_];
        if (c == '\n' || c == '\r') break;
        if (quote == 0 && c == ';') break;
        // Remembers which quote is open, so the other kind inside it is plain text: in "it's; ok";
        // the first semicolon is kept and the second ends the statement. A line end stops the text
        // even inside quotes.
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        }
        text.append(c);
        advance();
    }
    return text;
}

void Scaner::replaceText(int from, int to, const VunString& with) {
    // Borrowed text belongs to the caller, so it is copied before the first change.
    if (copy_.isNull() || text_ != copy_.cs()) copy_ = VunString(text_, length_);
    copy_.replace(from, to - from, with.length(), with.cs());
    // The replacement may have moved the bytes, so the pointer and length are taken afresh.
    text_ = copy_.cs();
    length_ = copy_.length();
    // The shift adds up over all replacements. Putting 10 characters in place of 3 adds 7, and
    // position 20 of the new text then maps to 13 in the source.
    sourceShift_ += with.length() - (to - from);
}

int Scaner::sourceOffset(int pos) const {
    // Inserted text can push the mapped position outside the source, so it is held between 0 and
    // the source length.
    const int offset = pos - sourceShift_;
    return offset < 0 ? 0 : (offset > sourceLength_ ? sourceLength_ : offset);
}

VunString Scaner::getUnixBody() {
    // Unlike getAliasBody this gives a backslash no meaning; the body ends at the first line end.
    const int start = pos_;
    while (!atEnd() && text_[pos_] != '\n' && text_[pos_] != '\r') advance();
    return VunString(text_ + start, pos_ - start);
}

// ---- kind tests ----

namespace {

// The object `name` of `table`'s own level, when it has the type `type`.
VunObjectValue* ownOfType(IndexedVunObjects* table, const char* name, VType type) {
    if (table == nullptr) return nullptr;
    VunObjectValue* obj = table->atObj(name, false);
    return obj != nullptr && obj->type() == type ? obj : nullptr;
}

bool answer(VunObjectValue* found, VunObjectValue*& obj) {
    // On failure obj keeps its earlier value, so callers must go by the returned bool.
    if (found == nullptr) return false;
    obj = found;
    return true;
}

}  // namespace

bool Scaner::isRword(const char* name, int& id) {
    VunObjectValue* word = ownOfType(objects_, name, VTRword);
    if (word == nullptr) return false;
    id = static_cast<RWordValue*>(word)->id;
    return true;
}

bool Scaner::isPlur(const char* name, VunObjectValue*& cls) {
    VunObjectValue* obj = objects_ != nullptr ? objects_->atObj(name, false) : nullptr;
    if (obj == nullptr || !obj->isPlural()) return false;
    // Hands back the class the plural refers to, not the plural entry that was found.
    cls = static_cast<PluralValue*>(obj)->target;
    return true;
}

bool Scaner::isFunction(const char* name, VunObjectValue*& obj) {
    VunObjectValue* f = ownOfType(objects_, name, VTFunction);
    // User and built-in functions share the type VTFunction; isUser separates them, and
    // isBuildFunction takes the other half.
    return answer(f != nullptr && f->isUser() ? f : nullptr, obj);
}

bool Scaner::isBuildFunction(const char* name, VunObjectValue*& obj) {
    VunObjectValue* f = ownOfType(objects_, name, VTFunction);
    return answer(f != nullptr && !f->isUser() ? f : nullptr, obj);
}

bool Scaner::isCommand(const char* name, VunObjectValue*& obj) {
    return answer(ownOfType(objects_, name, VTCommand), obj);
}

bool Scaner::isMacro(const char* name, VunObjectValue*& obj) {
    return answer(ownOfType(objects_, name, VTMacro), obj);
}

bool Scaner::isAlias(const char* name, VunObjectValue*& obj) {
    return answer(ownOfType(objects_, name, VTAlias), obj);
}

bool Scaner::isClass(const char* name, VunObjectValue*& obj) {
    return answer(ownOfType(objects_, name, VTClass), obj);
}

bool Scaner::isObject(const char* name, VunObjectValue*& obj) {
    // Passes true where ownOfType passes false, so this search is not held to the table's own
    // level.
    return answer(objects_ != nullptr ? objects_->atObj(name, true) : nullptr, obj);
}

// ---- free helpers ----

const char* pfnz(const char* text) {
    while (*text == '0') ++text;
    // A text of zeros alone gives the empty text, not "0"; makeDecimal relies on its accumulator
    // starting at 0.
    return text;
}

bool isIdent(const char* text) {
    // Stricter than readName: underscores are refused, and so is an empty text.
    if (!isLetter(text[0])) return false;
    for (const char* c = text + 1; *c != '\0'; ++c)
        if (!isLetter(*c) && !isDigit(*c)) return false;
    return true;
}

VunString splitRword(const VunString& word) {
    const int bar = word.index('|');
    // Keeps what stands before the first bar, so "a|b" gives "a".
    return bar < 0 ? word : word.mid(0, bar);
}

bool isClassPlural(const VunString& word, ClassValue** classes, ClassValue*& found) {
    const VunHooks& hooks = vunHooks();
    if (classes == nullptr || hooks.className == nullptr) return false;
    for (int code = 0; code < kClassTableSize; ++code) {
        if (classes[code] == nullptr) continue;
        // Compares against the plural of each class name in turn; if two classes share a plural,
        // the lower type code wins. found is written only on a match.
        if (plural(hooks.className(classes[code])).equals(word)) {
            found = classes[code];
            return true;
        }
    }
    return false;
}
