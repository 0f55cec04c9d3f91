// VunRegex: the system's own regular-expression engine. Patterns compile to a
// tree of RegexNodes taken from one shared node pool; matching walks the tree
// with one continuation node per step and records the last match of every
// node, so one expression object serves one match at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/vunstring.h"
#include "containers/ugvector.h"

template <class T>
class Array;
class UserFunctionValue;
class Interpreter;

// Compile flags, also kept in the option byte of pattern strings.
enum RegexFlag : int {
    RegexCaseBlind = 1,   // i: literals and back-references ignore letter case
    RegexDotNewline = 2,  // n: '.' also matches carriage return and line feed
    RegexSkipQuotes = 8,  // q: text inside double quotes is skipped when matching
    RegexPlainText = 16,  // the pattern is matched literally, not parsed
    RegexSkipCCode = 32,  // c: quotes and C comments are skipped when matching
};

// Error numbers; the texts are in RegMessages.
enum RegexError : int {
    RegexOk = 0,
    RegexBadSet = 1,          // set without its closing bracket
    RegexBadOperand = 2,      // quantifier without operand, bad count
    RegexBadBackref = 3,      // reference to a missing group
    RegexParentheses = 4,     // unbalanced ( ), misplaced look-around
    RegexBraces = 5,          // count without its closing brace
    RegexBadCount = 6,        // maximum below minimum
    RegexBadRange = 7,        // range end below its start
    RegexBadLookAround = 8,   // "(?<" not followed by = or !
    RegexFunctionFailed = 9,  // replacement function gave no value
    RegexBadField = 10,       // field number beyond the groups
    RegexBadFlag = 11,        // not raised by the engine
    RegexTooDeep = 12,        // groups nested beyond kMaxRegexNesting
};

// The number of error texts in RegMessages.
inline constexpr int kRegMessageCount = 13;
// Groups and look-arounds nested deeper than this are refused (error 12):
// compiling, matching and freeing walk the tree recursively, and a pattern
// taken from data must not be able to overflow the native stack.
inline constexpr int kMaxRegexNesting = 1000;

// ORs the flag of a pattern letter into `flags` ("i" 1, "n" 2, "q" 8: the
// suffix letters of pattern literals and the flag letters of Regexp);
// false for any other letter.
bool parse_regex_flag(char c, int& flags);

// The twelve error texts, indexed by error number.
extern const char* const RegMessages[kRegMessageCount];

// Writes "error in regular expression: '%s'\n" with the text of error `n`
// through the script error writer. Returns false.
bool RegError(int n);

// Node kinds; the codes of '*', '+', '.', '?' are those characters' codes.
enum RegexNodeType : int {
    RegLiteral = 1,
    RegLiteralCaseBlind = 2,
    RegSet = 3,
    RegCount = 5,
    RegSequence = 7,
    RegAlternation = 9,
    RegBackref = 10,
    RegBackrefCaseBlind = 11,
    RegPlainText = 17,
    RegStar = 42,
    RegPlus = 43,
    RegAnyButNewline = 46,
    RegAny = 47,
    RegOptional = 63,
};

// A set of byte codes: bit c of word c / 32.
struct CharSet {
    unsigned int bits[8];

    void Init();
    void Init(char c);
    void Init(char a, char b);
    void Init(const char* chars);
    void Init(const CharSet& other);
    // Adds the codes a to b inclusive, compared as unsigned bytes.
    void addChar(char a, char b);
    void addChar(const char* chars);
    void delChar(char c);
    void bor(const CharSet& other);
    void band(const CharSet& other);
    // Complement over all 256 codes.
    void nnot();
    bool has(unsigned char c) const { return (bits[c >> 5] >> (c & 31)) & 1u; }
    // The members with codes 0 to 126 in ascending order.
    VunString asLatin1CharVector() const;

    // True when the "]" at `pattern[pos]` closes a set: no later "]" (not
    // after a backslash) follows before the next "[" (not after a backslash).
    static bool isCloseSet(const char* pattern, int len, int pos);
    // Adds the class of `\d \D \s \S \w \W` for letter `c`; false for any
    // other letter.
    bool process_escape(char c);
    // Reads a set from just after its "[" at `pattern[pos]`; `pos` ends just
    // after the closing "]". Returns 0 or the error number (1 or 7).
    int processSet(const char* pattern, int len, int& pos);
};

// Attribute bits of a node.
enum RegexAttr : int {
    RegAttrBackref = 1,          // the subtree holds a back-reference
    RegAttrCanBeEmpty = 2,       // the subtree can match the empty text
    RegAttrNegative = 4,         // this look-around node is negative
    RegAttrWordBefore = 8,       // \b before
    RegAttrWordAfter = 16,       // \b after
    RegAttrLineBefore = 32,      // \l before
    RegAttrLineAfter = 64,       // \l after
    RegAttrNotWordBefore = 128,  // \B before
    RegAttrNotWordAfter = 256,   // \B after
    RegAttrHoldsGroup = 512,     // the subtree holds a group (engine-internal)
};

// One node of a compiled tree; see RegexNodeType for the kinds.
struct RegexNode {
    static constexpr int kMaxLiteral = 50;
    static constexpr int kUnbounded = 30000;

    RegexNode* link = nullptr;  // free-list link while the node is in the pool
    int type;
    union {
        char str[kMaxLiteral];  // literal characters, not terminated
        CharSet set;
        VunString* plain;  // plain-text node: owned copy of the pattern
    };
    int len = 0;               // literal length
    unsigned char greedy = 0;  // repetition: 1 greedy, 0 lazy
    short minCount = 0;        // counted repetition
    short maxCount = 0;
    unsigned char group = 0;  // back-reference number
    unsigned char startAnchor = 0;
    unsigned char endAnchor = 0;
    RegexNode* left = nullptr;
    RegexNode* right = nullptr;
    RegexNode* lookAhead = nullptr;
    RegexNode* lookBehind = nullptr;
    const char* mstart = nullptr;  // last match: start, null when none
    int mlen = -1;                 // last match: length, -1 when none
    int attr = 0;
    int minLen = 0;

    explicit RegexNode(int kind);
    RegexNode(int kind, const char* chars, int n);
    RegexNode(int kind, const CharSet& s);
    RegexNode(int kind, const VunString& pattern);
    RegexNode(int kind, int backrefGroup);
    ~RegexNode();

    // Frees the node and everything it owns back to the pool.
    static void freeTree(RegexNode* node);
    // Recomputes attribute bits 1, 2, 512 and the minimal length from the
    // operands.
    void complete();

    void clearRecord() {
        mstart = nullptr;
        mlen = -1;
    }

    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};

// A compiled regular expression.
class VunRegex {
public:
    // Keeps `pattern`; flags from its option byte; not compiled.
    explicit VunRegex(const VunString& pattern);
    // The same, then compile(flags); a compile error leaves no tree.
    VunRegex(const VunString& pattern, int flags);
    ~VunRegex();
    VunRegex(const VunRegex&) = delete;
    VunRegex& operator=(const VunRegex&) = delete;

    // Clears the tree, the parse position and the flags.
    void init();
    // Compiles the pattern; a non-zero `flags` replaces the flags. Returns 0
    // or an error number; after an error the expression has no tree.
    int compile(int flags);

    // The shared "^[a-zA-Z_][a-zA-Z0-9_]*$" (flags 0) and "\s+" (flags 2).
    static VunRegex& identifier();
    static VunRegex& whitespace();
    // The pattern of a shell wildcard: '.' escaped, '?' -> ".", '*' -> ".*",
    // framed by "^" and "$" when `anchored`.
    static VunString fromWildcard(const char* w, bool anchored);
    // The members 0 to 126 of a set written as `text` (with or without the
    // brackets); the null string and *err on a set error.
    static VunString parseLatin1CharSet(const VunString& text, RegexError* err);

    // Searches the `n` bytes at `text` (-1: up to the first NUL). On a match
    // (mstart, mlen) is the whole match and (from, len) the same or, for
    // `field` > 0, that group's span. `err` is 0, 3 or 10.
    bool match(const char* text, int& from, int& len, int& mstart, int& mlen, int& err, int n = -1,
               int field = 0) const;

    // Every match (or the first) replaced by the expansion of `tmpl`:
    // \1..\9 groups, \# the match number, \\ a backslash.
    VunString replace(const VunString& text, const char* tmpl, int& err, bool all, int field,
                      int* count) const;
    // Every match (or the first) replaced by the result of the script
    // function `func`, called through the value hooks with the match (or
    // the groups listed in `fields`, at most 30) as string arguments. `err`
    // is 0, 3, 9 or 10.
    VunString replace(const VunString& text, UserFunctionValue* func, int& err, Interpreter* interp,
                      bool all, int field, Array<int>* fields) const;

    // Whether the `n` bytes at `pattern`, compiled with `flags` (0 or
    // RegexPlainText), match exactly themselves and nothing else: every byte
    // ASCII and not NUL, and with flags 0 none an operator of the syntax.
    // Such a pattern's matches are those of a plain search for its bytes
    // (see replaceBytes).
    static bool isLiteral(const char* pattern, int n, int flags);
    // `text` with the first (or every) occurrence of the `m` bytes at `find`
    // (m >= 1) replaced by the `tlen` bytes at `to`, searched from the left
    // and resumed after each occurrence: what replace() gives for a literal
    // pattern (isLiteral) and a replacement without a backslash. Made in one
    // allocation of its size; `count` (when given) gets the number replaced.
    static VunString replaceBytes(const VunString& text, const char* find, int m, const char* to,
                                  int tlen, bool all, int* count = nullptr);

    const VunString& pattern() const { return pattern_; }
    int flags() const { return flags_; }
    int groupCount() const { return groups_.size(); }
    bool isCompiled() const { return root_ != nullptr; }
    const RegexNode* root() const { return root_; }
    // The node of group k (1-based).
    const RegexNode* groupNode(int k) const { return groups_[k - 1]; }

    // Switches the literal jump of the search on or off for every
    // expression; for tests and benchmarks that compare both ways.
    static void setLiteralJump(bool on);

    // Whether the matches are found by a plain scan of the bytes (one
    // literal byte, or a run of blanks): then plainMatch gives the same
    // first match as match() with field 0, without the matcher's set-up.
    bool hasPlainScan() const { return plainScan_ != ScanNone; }
    // The first match of a plain-scan expression in the `n` bytes at
    // `text`: [start, start + len). False when there is none. Inline: the
    // field and split loops call it once per separator.
    bool plainMatch(const char* text, int n, int& start, int& len) const {
        if (plainScan_ == ScanByte) {
            const void* at =
                n > 0 ? std::memchr(text, scanByte_, static_cast<std::size_t>(n)) : nullptr;
            if (at == nullptr) return false;
            start = static_cast<int>(static_cast<const char*>(at) - text);
            len = 1;
            return true;
        }
        const int p = firstBlank(text, n);
        if (p == n) return false;
        int e = p + 1;
        while (e < n && isBlankByte(text[e])) ++e;
        start = p;
        len = e - p;
        return true;
    }

private:
    friend class RegexParser;
    friend class RegexMatcher;

    void freeTree();
    // Finds the jump literal and the required literal of the tree, and
    // whether a plain scan finds the matches (plainScan_).
    void prepareSearch();

    VunString pattern_;
    RegexNode* root_ = nullptr;
    GVector<RegexNode*> groups_;  // entry k - 1 is the node of group k
    int flags_ = 0;
    // Search helpers found by prepareSearch.
    const RegexNode* jump_ = nullptr;      // literal every match begins with
    const RegexNode* jumpAlt_ = nullptr;   // second literal of an alternation
    int jumpOffset_ = 0;                   // 1 when one character precedes it
    const RegexNode* required_ = nullptr;  // literal every match contains
    // An expression that is one literal byte (ScanByte, the byte scanByte_)
    // or "\\s+" (ScanBlanks) is matched by a plain scan of the bytes: the
    // separators of splits and fields are mostly one of these.
    enum PlainScan : char { ScanNone, ScanByte, ScanBlanks };
    PlainScan plainScan_ = ScanNone;
    char scanByte_ = 0;

    // The bytes of "\\s": the blanks a run of ScanBlanks is made of.
    static bool isBlankByte(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    // The position of the first blank in the `n` bytes at `text`, `n` when
    // there is none. Eight bytes at a time: a word without a byte below
    // 0x21 holds no blank and is passed whole; in the others the lowest
    // such byte (the first in memory) is the candidate.
    static int firstBlank(const char* text, int n) {
        int p = 0;
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
            while (p + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, text + p, sizeof w);
                const std::uint64_t low = (w - kOnes * 0x21) & ~w & (kOnes * 0x80);
                if (low == 0) {
                    p += 8;
                    continue;
                }
                const int at = p + std::countr_zero(low) / 8;
                if (isBlankByte(text[at])) return at;
                p = at + 1;
            }
        }
        while (p < n && !isBlankByte(text[p])) ++p;
        return p;
    }
};

// The first occurrence of the `m` bytes at `find` (m >= 1) in the `n` bytes
// at `text`, null when none: strnstr, with one byte found by memchr in place
// (the loops that cut or replace at a literal pattern call it per piece).
inline const char* findBytes(const char* text, int n, const char* find, int m) {
    if (m != 1) return strnstr(text, n, find, m);
    if (n <= 0) return nullptr;
    return static_cast<const char*>(
        std::memchr(text, static_cast<unsigned char>(*find), static_cast<std::size_t>(n)));
}

// A compiled expression shared with the cache of recent patterns.
using SharedRegex = std::shared_ptr<const VunRegex>;

// `pattern` compiled with exactly `flags` (its option byte not consulted),
// taken from a small cache of the patterns compiled last, keyed by the
// bytes and option byte of the text and by the flags, so that a built-in
// called again and again with the same pattern compiles it once. An
// expression still held by an earlier caller is not handed out again (one
// expression serves one match at a time): that caller's pattern is
// compiled anew. Null and the error number in *error after a compile error
// (errors are not cached).
SharedRegex cachedRegex(const VunString& pattern, int flags, int* error);

// Compiles `pattern` with `flags` and matches `text`: true on a clean match.
bool check_match(const char* text, const char* pattern, int flags);
bool check_n_match(const char* text, int n, const char* pattern, int plen, int flags);
// The whole of `text` matches the shell wildcard.
bool check_wildcard(const char* text, const char* wildcard);

// Toggles `state` at each double quote in [from, to) not after a backslash.
bool inQuotesState(bool state, const char* from, const char* to);
