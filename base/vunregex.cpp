// The regular-expression compiler: node pool, character sets, the pattern
// parser, the error table and the shared ready-made expressions. Matching and
// replacement are in vunregexmatch.cpp.
#include "base/vunregex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/debug_env.h"
#include "base/memmanager.h"
#include "base/misc.h"
#include "base/vunmessages.h"

// Compiles pattern text into a tree of pooled nodes and keeps recently compiled patterns for
// reuse. VunRegex::compile drops the old tree and runs a recursive-descent RegexParser, whose
// functions share one position, one set of flags and one error number. They return subtrees that
// the caller owns, and the first error frees what was built and unwinds with null. Nodes are built
// bottom-up, because RegexNode::complete derives attributes and minimal length from operands that
// must already be finished. When the tree stands, prepareSearch sets up the search helpers, and
// cachedRegex lends whole expressions to callers.
const char* const RegMessages[kRegMessageCount] = {
    "",
    "invalid regular expression",
    "?, *, or + operand invalid",
    "invalid backreference number",
    "parentheses ( ) not balanced",
    "braces { } not balanced",
    "invalid repetition count(s) in { }",
    "invalid character range in [ ]",
    "invalid look ahead in (?=pattern) or (?!pattern)",
    "error in Replace( ..., func)",
    "invalid field number",
    "invalid flag in (?)",
    "groups nested too deeply",
};

// An unknown letter leaves `flags` untouched. The letter 'c' is refused here, although
// flagOfLetter accepts it inside a "(?c)" group of the pattern.
bool parse_regex_flag(char c, int& flags) {
    switch (c) {
    case 'i': flags |= RegexCaseBlind; return true;
    case 'n': flags |= RegexDotNewline; return true;
    case 'q': flags |= RegexSkipQuotes; return true;
    default: return false;
    }
}

bool RegError(int n) {
    // A number outside the table gives an empty text instead of an out-of-bounds read.
    const char* text = n >= 0 && n < kRegMessageCount ? RegMessages[n] : "";
    vun_wrer("error in regular expression: '%s'\n", text);
    return false;
}

namespace {

// The shared node pool: 34 nodes a chunk, never given back (the shared
// expressions live until the program ends).
MemoryManager& reg_data_list() {
    static MemoryManager* pool = new MemoryManager(34, sizeof(RegexNode));
    return *pool;
}

// Flags that outlive the sequence or alternative that sets them. Case blindness and dot-newline
// are built into the kind of each node as it is created, so they can be local; these two mark no
// node and reach the expression through its flags as a whole.
constexpr int kStickyFlags = RegexSkipQuotes | RegexSkipCCode;

// Returns 0 for an unknown letter, which makes flagGroupAt reject the whole group.
int flagOfLetter(char c) {
    switch (c) {
    case 'c': return RegexSkipCCode;
    case 'i': return RegexCaseBlind;
    case 'n': return RegexDotNewline;
    case 'q': return RegexSkipQuotes;
    default: return 0;
    }
}

// Decodes the C escape whose first character after the backslash is at
// pattern[pos]; `used` receives the characters it takes, never past `len`.
char decodeEscape(const char* pattern, int len, int pos, int& used) {
    // The fourth byte stays NUL, so escape2special gets a terminated string of at most three
    // characters even when the escape stands at the end of the pattern.
    char buf[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3 && pos + i < len; ++i) buf[i] = pattern[pos + i];
    char c = escape2special(buf, used);
    // Callers advance their position by `used`, so the cap keeps them from stepping past the
    // pattern.
    if (used > len - pos) used = len - pos;
    return c;
}

}  // namespace

// ---- Nodes -------------------------------------------------------------------

void* RegexNode::operator new(std::size_t) {
    void* p = reg_data_list().getmem();
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void RegexNode::operator delete(void* p) { reg_data_list().freemem(p); }

// The set shares its storage with the other union members and is not initialised, so it is cleared
// here. complete() is not run because operands are attached afterwards; join and parseQuantifier
// call it once they are in place.
RegexNode::RegexNode(int kind) : type(kind) {
    if (kind == RegSet) set.Init();
}

// `n` must not exceed kMaxLiteral, since the characters are copied into the fixed array without a
// check. Zero is allowed and makes the empty literal.
RegexNode::RegexNode(int kind, const char* chars, int n) : type(kind), len(n) {
    std::memcpy(str, chars, static_cast<size_t>(n));
    complete();
}

RegexNode::RegexNode(int kind, const CharSet& s) : type(kind) {
    set.Init(s);
    complete();
}

RegexNode::RegexNode(int kind, const VunString& pattern) : type(kind) {
    plain = new VunString(pattern);
}

RegexNode::RegexNode(int kind, int backrefGroup)
    : type(kind), group(static_cast<unsigned char>(backrefGroup)) {
    complete();
}

RegexNode::~RegexNode() {
    // The type decides which union member is live: in other kinds the same bytes hold characters
    // or set bits, so deleting `plain` there would free a garbage pointer.
    if (type == RegPlainText) delete plain;
}

// Look-around subtrees are owned like operands. The group list of a VunRegex points into the same
// tree without owning it, so it has to be emptied whenever the tree is freed.
void RegexNode::freeTree(RegexNode* node) {
    if (node == nullptr) return;
    freeTree(node->left);
    freeTree(node->right);
    freeTree(node->lookAhead);
    freeTree(node->lookBehind);
    delete node;
}

// Can be run again on the same node, as parseAssertedSequence does after hanging look-around on
// it. The back-reference and can-be-empty bits are computed afresh, while bits set from outside,
// such as the assertions, the negative mark and the group mark, are kept.
void RegexNode::complete() {
    const int inherited = RegAttrBackref | RegAttrHoldsGroup;
    int a = attr & ~(RegAttrBackref | RegAttrCanBeEmpty);
    if (type == RegBackref || type == RegBackrefCaseBlind) a |= RegAttrBackref;
    for (const RegexNode* op : {left, right, lookAhead, lookBehind})
        if (op != nullptr) a |= op->attr & inherited;
    switch (type) {
    case RegLiteral:
    case RegLiteralCaseBlind: minLen = len; break;
    case RegSet:
    case RegAnyButNewline:
    case RegAny: minLen = 1; break;
    case RegSequence:
        // Lengths add up along a sequence: "ab" followed by a one-character set gives 2 + 1 = 3.
        minLen = left->minLen + right->minLen;
        if ((left->attr & right->attr & RegAttrCanBeEmpty) != 0) a |= RegAttrCanBeEmpty;
        break;
    case RegAlternation:
        // Zero is a lower bound that holds whichever branch matches; the shorter branch is not
        // worked out.
        minLen = 0;
        if ((left->attr & right->attr & RegAttrCanBeEmpty) != 0) a |= RegAttrCanBeEmpty;
        break;
    case RegPlus: minLen = left->minLen; break;
    case RegStar:
        minLen = 0;
        a |= RegAttrCanBeEmpty;
        break;
    default: minLen = 0; break;
    }
    attr = a;
}

// ---- Character sets ----------------------------------------------------------

void CharSet::Init() { std::memset(bits, 0, sizeof bits); }

void CharSet::Init(char c) {
    Init();
    addChar(c, c);
}

void CharSet::Init(char a, char b) {
    Init();
    addChar(a, b);
}

void CharSet::Init(const char* chars) {
    Init();
    addChar(chars);
}

void CharSet::Init(const CharSet& other) { std::memcpy(bits, other.bits, sizeof bits); }

void CharSet::addChar(char a, char b) {
    // The counter is an int so that a range ending at 255 terminates; an unsigned char would wrap
    // to 0. A range whose start lies above its end adds nothing. For 'a' (97) the word is 97 >> 5
    // = 3 and the bit 97 & 31 = 1.
    for (int c = static_cast<unsigned char>(a); c <= static_cast<unsigned char>(b); ++c)
        bits[c >> 5] |= 1u << (c & 31);
}

void CharSet::addChar(const char* chars) {
    // The terminator ends the list, so code 0 cannot be added through this overload; addChar(0, 0)
    // does that.
    for (; *chars != '\0'; ++chars) addChar(*chars, *chars);
}

void CharSet::delChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    bits[u >> 5] &= ~(1u << (u & 31));
}

void CharSet::bor(const CharSet& other) {
    for (int i = 0; i < 8; ++i) bits[i] |= other.bits[i];
}

void CharSet::band(const CharSet& other) {
    for (int i = 0; i < 8; ++i) bits[i] &= other.bits[i];
}

void CharSet::nnot() {
    for (unsigned int& w : bits) w = ~w;
}

VunString CharSet::asLatin1CharVector() const {
    VunString out("");
    for (int c = 0; c <= 126; ++c)
        if (has(static_cast<unsigned char>(c))) out.append(static_cast<char>(c));
    return out;
}

// Lets a "]" be a member without a backslash. In "[]a]" the first "]" is followed by another
// before any "[", so it is a member and the last one closes. In "[a][b]" the "[" comes first, so
// the first "]" closes its set.
bool CharSet::isCloseSet(const char* pattern, int len, int pos) {
    for (int j = pos + 1; j < len; ++j) {
        if (pattern[j - 1] == '\\') continue;
        if (pattern[j] == '[') return true;
        if (pattern[j] == ']') return false;
    }
    return true;
}

bool CharSet::process_escape(char c) {
    CharSet cls;
    cls.Init();
    switch (c) {
    case 'd':
    case 'D': cls.addChar('0', '9'); break;
    case 's':
    case 'S': cls.addChar(" \r\t\n\f"); break;
    case 'w':
    case 'W':
        cls.addChar('0', '9');
        cls.addChar('a', 'z');
        cls.addChar('A', 'Z');
        cls.addChar('_', '_');
        break;
    default: return false;
    }
    // The complement is taken on the class alone before it is merged, so "[\Da]" keeps 'a' along
    // with all non-digits. The letter's own case selects it: 'D' fills the digits and then inverts
    // them.
    if (std::isupper(static_cast<unsigned char>(c))) cls.nnot();
    bor(cls);
    return true;
}

// Walks the members while remembering the last single character in `prev`, which becomes the start
// of a range if a dash follows. The "^" is only noted at the start and applied at the end, when
// all members are known.
int CharSet::processSet(const char* pattern, int len, int& pos) {
    Init();
    bool negate = false;
    if (pos < len && pattern[pos] == '^') {
        negate = true;
        ++pos;
    }
    bool first = true;
    bool havePrev = false;
    char prev = 0;
    for (;;) {
        // Running out of pattern before a closing "]" is the unclosed-set error, which also covers
        // an empty rest after "[" or "[^".
        if (pos >= len) return RegexBadSet;
        char ch = pattern[pos];
        if (ch == ']' && isCloseSet(pattern, len, pos)) {
            ++pos;
            break;
        }
        // A dash is an ordinary member when nothing can start a range, as in "[-a]" or after a
        // class in "[\d-x]", and when it stands last, as in "[a-]".
        const bool dashIsMember = first || !havePrev || (pos + 1 < len && pattern[pos + 1] == ']');
        if (ch == '-' && !dashIsMember) {
            if (++pos >= len) return RegexBadSet;
            char end = pattern[pos++];
            // The end of a range may be an escape; `pos` is already past the backslash here, so
            // decoding starts at the character after it.
            if (end == '\\' && pos < len) {
                int used = 1;
                end = decodeEscape(pattern, len, pos, used);
                pos += used;
            }
            // The range is checked on signed characters, filled on unsigned.
            if (static_cast<signed char>(end) < static_cast<signed char>(prev))
                return RegexBadRange;
            addChar(prev, end);
            // The end of a range can start the next one: "[a-c-e]" adds a to c, then c to e.
            prev = end;
        } else if (ch == '\\' && pos + 1 < len && process_escape(pattern[pos + 1])) {
            pos += 2;
            // A class has no single last character, so a following dash must not form a range from
            // an older `prev`.
            havePrev = false;
        } else {
            if (ch == '\\' && pos + 1 < len) {
                int used = 1;
                ch = decodeEscape(pattern, len, pos + 1, used);
                pos += 1 + used;
            } else {
                ++pos;
            }
            addChar(ch, ch);
            prev = ch;
            havePrev = true;
        }
        first = false;
    }
    if (negate) nnot();
    return RegexOk;
}

// ---- Parser ------------------------------------------------------------------

// Reads the pattern of a VunRegex into its tree. Each parse function returns
// its node (null for nothing) and leaves an error number in err_.
class RegexParser {
public:
    // `pat_` points into the pattern of `re`, which therefore must not change while the parser
    // lives. The flags are worked on as a copy and written back by run() when parsing succeeds.
    explicit RegexParser(VunRegex& re)
        : re_(re), pat_(re.pattern_.cs()), len_(re.pattern_.length()), flags_(re.flags_) {}

    int run();

private:
    enum TokenKind { TokEnd, TokSpecial, TokEscape, TokLiteral };
    struct Token {
        TokenKind kind = TokEnd;
        char c = 0;  // the special character or the letter/digit after '\'
        int n = 0;   // literal run length
        char chars[RegexNode::kMaxLiteral];
        // Characters and pattern offsets differ once a run holds escapes, so parseItem needs these
        // offsets to return to the last character of a run.
        int starts[RegexNode::kMaxLiteral];  // pattern offset of each character
        int end = 0;                         // pattern offset after the token
    };

    // strchr also finds the terminator of its list, so the test for 0 keeps a NUL in the pattern
    // from counting as an operator.
    static bool isSpecial(char c) { return std::strchr(")(*+?{}[].|^$", c) != nullptr && c != 0; }
    static bool isEscapeToken(char c) {
        // Digit 0 is left out: "\0" is no back-reference and goes to decodeEscape as a character.
        return (c >= '1' && c <= '9') || (c != 0 && std::strchr("dwsblDWSB", c) != nullptr);
    }

    void readToken(int at, Token& t) const;
    bool peekSpecial(char c) const;
    bool peekEscape(char c) const;
    // 1 flag group, 2 look-ahead, 3 look-behind, 0 none; -1 "(?<" gone wrong.
    int lookAroundAt(int at, bool& negative) const;
    bool flagGroupAt(int at, int& end, int& flags) const;
    void readFlagGroups();

    RegexNode* parseExpression();
    RegexNode* parseAlternative();
    RegexNode* parseAssertedSequence();
    RegexNode* parseSequence();
    RegexNode* parseItems();
    RegexNode* parseItem();
    RegexNode* parseAtom(bool& isRun, Token& run);
    RegexNode* parseQuantifier(RegexNode* atom);
    RegexNode* parseGroup();
    RegexNode* parseLookAround(int& kind, bool& negative);
    int readAssertions(bool before);
    bool readCount(int& minCount, int& maxCount);
    int readNumber(int& value);

    // Keeps the first error and frees the subtrees handed over, so a caller must not touch them
    // afterwards. Callers pass 0 when `err_` is already set and they just need the clean-up and
    // the null result.
    RegexNode* fail(int err, RegexNode* a = nullptr, RegexNode* b = nullptr) {
        if (err_ == 0) err_ = err;
        RegexNode::freeTree(a);
        RegexNode::freeTree(b);
        return nullptr;
    }
    RegexNode* emptyLiteral() { return new RegexNode(literalKind(), "", 0); }
    int literalKind() const { return (flags_ & RegexCaseBlind) ? RegLiteralCaseBlind : RegLiteral; }
    static RegexNode* join(int kind, RegexNode* a, RegexNode* b) {
        RegexNode* n = new RegexNode(kind);
        n->left = a;
        n->right = b;
        n->complete();
        return n;
    }

    VunRegex& re_;
    const char* pat_;
    int len_;
    int pos_ = 0;
    int flags_;
    int err_ = 0;
    int depth_ = 0;  // sequences being parsed inside one another
};

// Looks ahead without moving the parser; the caller takes the token by setting `pos_` to its end.
// A literal token holds at least one character, because operators and escape tokens are dealt with
// first, so taking one always makes progress.
void RegexParser::readToken(int at, Token& t) const {
    t.n = 0;
    if (at >= len_) {
        t.kind = TokEnd;
        t.end = at;
        return;
    }
    const char c = pat_[at];
    if (isSpecial(c)) {
        t.kind = TokSpecial;
        t.c = c;
        t.end = at + 1;
        return;
    }
    if (c == '\\' && at + 1 < len_ && isEscapeToken(pat_[at + 1])) {
        t.kind = TokEscape;
        t.c = pat_[at + 1];
        t.end = at + 2;
        return;
    }
    t.kind = TokLiteral;
    int i = at;
    // A run longer than kMaxLiteral is cut here, and the next token carries on with the rest: 120
    // plain characters become literals of 50, 50 and 20 joined in sequence.
    while (i < len_ && t.n < RegexNode::kMaxLiteral) {
        char ch = pat_[i];
        if (isSpecial(ch)) break;
        t.starts[t.n] = i;
        if (ch == '\\') {
            if (i + 1 >= len_) {
                ++i;  // a final backslash stands for itself
            } else if (isEscapeToken(pat_[i + 1])) {
                break;
            } else {
                int used = 1;
                ch = decodeEscape(pat_, len_, i + 1, used);
                i += 1 + used;
            }
        } else {
            ++i;
        }
        t.chars[t.n++] = ch;
    }
    t.end = i;
}

// Compares the raw byte, so it also serves for ',' in a count, which is not an operator elsewhere.
bool RegexParser::peekSpecial(char c) const { return pos_ < len_ && pat_[pos_] == c; }

bool RegexParser::peekEscape(char c) const {
    return pos_ + 1 < len_ && pat_[pos_] == '\\' && pat_[pos_ + 1] == c;
}

int RegexParser::lookAroundAt(int at, bool& negative) const {
    if (at + 2 >= len_ || pat_[at] != '(' || pat_[at + 1] != '?') return 0;
    char c = pat_[at + 2];
    if (c == '=' || c == '!') {
        negative = c == '!';
        return 2;
    }
    if (c != '<') return 0;
    if (at + 3 < len_ && (pat_[at + 3] == '=' || pat_[at + 3] == '!')) {
        negative = pat_[at + 3] == '!';
        return 3;
    }
    return -1;
}

// Works on a copy of the flags, so a group that turns out to be something else, such as "(?=x)",
// changes nothing and can still be read as look-around.
bool RegexParser::flagGroupAt(int at, int& end, int& flags) const {
    if (at + 1 >= len_ || pat_[at] != '(' || pat_[at + 1] != '?') return false;
    int f = flags;
    for (int i = at + 2; i < len_; ++i) {
        if (pat_[i] == ')') {
            end = i + 1;
            flags = f;
            return true;
        }
        // A minus applies to the one letter after it: "(?-in)" clears i and sets n.
        bool clear = pat_[i] == '-';
        if (clear) ++i;
        const int bit = i < len_ ? flagOfLetter(pat_[i]) : 0;
        if (bit == 0) return false;
        f = clear ? (f & ~bit) : (f | bit);
    }
    return false;
}

void RegexParser::readFlagGroups() {
    int end = 0;
    int f = flags_;
    // Adjacent groups add up: "(?i)(?n)" sets both flags.
    while (flagGroupAt(pos_, end, f)) {
        flags_ = f;
        pos_ = end;
    }
}

int RegexParser::run() {
    RegexNode* root = parseExpression();
    // An expression inside a group stops at its ")", which parseGroup takes, so a ")" left at the
    // top level has no partner. `root` takes the null that fail() returns, which keeps the next
    // block from freeing the tree twice.
    if (err_ == 0 && peekSpecial(')')) root = fail(RegexParentheses, root);
    if (err_ != 0) {
        RegexNode::freeTree(root);
        return err_;
    }
    // An empty pattern matches the empty text; other patterns that produce
    // nothing (a lone "}" or "\b") match nothing.
    if (root == nullptr && len_ == 0) root = emptyLiteral();
    re_.root_ = root;
    re_.flags_ = flags_;
    return 0;
}

// expression := alternative ( "|" alternative )*
RegexNode* RegexParser::parseExpression() {
    // Read before parseAlternative saves the flags, so a leading group holds for every
    // alternative: in "(?i)a|b" both letters ignore case, in "a|(?i)b|c" just the b does.
    readFlagGroups();
    RegexNode* first = parseAlternative();
    if (err_ != 0 || !peekSpecial('|')) return first;
    // An empty branch gets an empty literal, because an alternation needs both operands: "a||b"
    // has an empty middle branch.
    std::vector<RegexNode*> alts{first != nullptr ? first : emptyLiteral()};
    while (err_ == 0 && peekSpecial('|')) {
        ++pos_;
        RegexNode* alt = parseAlternative();
        alts.push_back(alt != nullptr ? alt : emptyLiteral());
    }
    if (err_ != 0) {
        for (RegexNode* a : alts) RegexNode::freeTree(a);
        return nullptr;
    }
    // Built from the back, so "a|b|c" becomes a | (b | c) and the leftmost branch is nearest the
    // root.
    RegexNode* chain = alts.back();
    for (int i = static_cast<int>(alts.size()) - 2; i >= 0; --i)
        chain = join(RegAlternation, alts[i], chain);
    return chain;
}

// alternative := [ "^" ] asserted-sequence [ "$" ]
RegexNode* RegexParser::parseAlternative() {
    const int saved = flags_;
    readFlagGroups();
    bool start = false;
    if (peekSpecial('^')) {
        start = true;
        ++pos_;
    }
    RegexNode* node = parseAssertedSequence();
    if (err_ != 0) return nullptr;
    bool end = false;
    if (peekSpecial('$')) {
        end = true;
        ++pos_;
    }
    // An anchor needs a node to sit on, so "^$" becomes an empty literal with both anchors.
    if (node == nullptr && (start || end)) node = emptyLiteral();
    if (node != nullptr) {
        node->startAnchor |= start;
        node->endAnchor |= end;
    }
    // Restores the flags for the next alternative but carries over the sticky ones set in this
    // one. The OR can add a sticky flag here but not remove one that was set at the start.
    flags_ = saved | (flags_ & kStickyFlags);
    return node;
}

// Reads \b, \B, \l (in that order, each optional); returns their bits.
int RegexParser::readAssertions(bool before) {
    int bits = 0;
    if (peekEscape('b')) {
        bits |= before ? RegAttrWordBefore : RegAttrWordAfter;
        pos_ += 2;
    }
    if (peekEscape('B')) {
        bits |= before ? RegAttrNotWordBefore : RegAttrNotWordAfter;
        pos_ += 2;
    }
    if (peekEscape('l')) {
        bits |= before ? RegAttrLineBefore : RegAttrLineAfter;
        pos_ += 2;
    }
    return bits;
}

// Reads "(?=X)", "(?!X)", "(?<=X)" or "(?<!X)" at the position; `kind` as
// lookAroundAt. Null with kind 0 when there is none.
RegexNode* RegexParser::parseLookAround(int& kind, bool& negative) {
    kind = lookAroundAt(pos_, negative);
    if (kind == -1) return fail(RegexBadLookAround);
    if (kind == 0) return nullptr;
    // Skips "(?=" or "(?!" (three characters), or "(?<=" or "(?<!" (four).
    pos_ += kind == 2 ? 3 : 4;
    // The body is a plain sequence, so "(?=a|b)" stops at the "|" and fails with RegexParentheses;
    // alternatives need a group of their own, as in "(?=(a|b))".
    RegexNode* x = parseSequence();
    if (err_ != 0) return nullptr;
    if (!peekSpecial(')')) return fail(RegexParentheses, x);
    ++pos_;
    if (x == nullptr) x = emptyLiteral();
    if (negative) x->attr |= RegAttrNegative;
    return x;
}

// asserted-sequence := assertions [ look-behind ] sequence assertions [ look-ahead ]
RegexNode* RegexParser::parseAssertedSequence() {
    const int before = readAssertions(true);
    int kind = 0;
    bool negative = false;
    RegexNode* behind = parseLookAround(kind, negative);
    if (err_ != 0) return nullptr;
    // A look-ahead has its place after the sequence, so "(?=x)a" is refused; the check on kind 3
    // below refuses "a(?<=x)" in the same way.
    if (kind == 2) return fail(RegexParentheses, behind);
    RegexNode* seq = parseSequence();
    if (err_ != 0) return fail(0, behind);
    const int after = readAssertions(false);
    RegexNode* ahead = parseLookAround(kind, negative);
    if (err_ != 0) return fail(0, behind, seq);
    if (kind == 3) {
        RegexNode::freeTree(ahead);
        return fail(RegexParentheses, behind, seq);
    }
    if (seq == nullptr) {
        // A \l or look-around standing alone needs a node to carry it, so "(?<=x)" becomes an
        // empty literal with x behind it. Word assertions alone give no node.
        if (((before | after) & (RegAttrLineBefore | RegAttrLineAfter)) == 0 && behind == nullptr &&
            ahead == nullptr)
            return nullptr;
        seq = emptyLiteral();
    }
    // A group's root may already carry look-around of its own: keep it and
    // hang the new one on a sequence around it.
    if ((behind != nullptr && seq->lookBehind != nullptr) ||
        (ahead != nullptr && seq->lookAhead != nullptr))
        seq = join(RegSequence, seq, emptyLiteral());
    seq->attr |= before | after;
    if (behind != nullptr) seq->lookBehind = behind;
    if (ahead != nullptr) seq->lookAhead = ahead;
    seq->complete();
    return seq;
}

// sequence := item*
RegexNode* RegexParser::parseSequence() {
    // Every group and look-around nests through here.
    if (depth_ >= kMaxRegexNesting) return fail(RegexTooDeep);
    ++depth_;
    RegexNode* chain = parseItems();
    --depth_;
    return chain;
}

// Collects items until parseItem returns null without an error, which happens at the end of the
// pattern or at something an outer function must read, such as ")", "|" or "$".
RegexNode* RegexParser::parseItems() {
    const int saved = flags_;
    std::vector<RegexNode*> items;
    for (;;) {
        readFlagGroups();
        RegexNode* item = parseItem();
        if (err_ != 0) {
            for (RegexNode* i : items) RegexNode::freeTree(i);
            return nullptr;
        }
        if (item == nullptr) break;
        items.push_back(item);
    }
    // Flags set between items end with the sequence: in "a(?i)b|c" the b ignores case and the c
    // does not.
    flags_ = saved | (flags_ & kStickyFlags);
    if (items.empty()) return nullptr;
    // Joined from the back into a right-leaning chain, so "a.b" becomes a, (., b). A single item
    // is returned as it is, without a sequence node.
    RegexNode* chain = items.back();
    for (int i = static_cast<int>(items.size()) - 2; i >= 0; --i)
        chain = join(RegSequence, items[i], chain);
    return chain;
}

// item := atom [ quantifier [ "?" ] ]
RegexNode* RegexParser::parseItem() {
    bool isRun = false;
    Token run;
    RegexNode* atom = parseAtom(isRun, run);
    if (atom == nullptr) return nullptr;
    if (pos_ >= len_ || std::strchr("*+?{", pat_[pos_]) == nullptr) return atom;
    if (isRun && run.n > 1) {
        // A quantifier takes only the last character of a literal run: the
        // run ends before it and that character is read again as an item.
        RegexNode::freeTree(atom);
        // For "abc*" the run is "abc": "ab" is returned now and the position goes back to "c". The
        // next call reads "c" as a run of one, which takes the star.
        pos_ = run.starts[run.n - 1];
        return new RegexNode(literalKind(), run.chars, run.n - 1);
    }
    return parseQuantifier(atom);
}

RegexNode* RegexParser::parseAtom(bool& isRun, Token& t) {
    readToken(pos_, t);
    switch (t.kind) {
    case TokEnd: return nullptr;
    case TokLiteral:
        pos_ = t.end;
        isRun = true;
        return new RegexNode(literalKind(), t.chars, t.n);
    case TokEscape:
        if (t.c >= '1' && t.c <= '9') {
            pos_ = t.end;
            int kind = (flags_ & RegexCaseBlind) ? RegBackrefCaseBlind : RegBackref;
            return new RegexNode(kind, t.c - '0');
        }
        if (std::strchr("dDsSwW", t.c) != nullptr) {
            pos_ = t.end;
            CharSet s;
            s.Init();
            s.process_escape(t.c);
            return new RegexNode(RegSet, s);
        }
        // The position is left on the escape, so parseAssertedSequence can read it as an assertion
        // after the sequence.
        return nullptr;  // \b \B \l cannot start an item
    case TokSpecial: break;
    }
    switch (t.c) {
    case '(': {
        bool negative = false;
        // Look-around likewise ends the sequence unread, and parseAssertedSequence picks it up.
        if (lookAroundAt(pos_, negative) != 0 || (pos_ + 1 < len_ && pat_[pos_ + 1] == '?'))
            return nullptr;
        return parseGroup();
    }
    case '.': ++pos_; return new RegexNode((flags_ & RegexDotNewline) ? RegAny : RegAnyButNewline);
    case '[': {
        int p = pos_ + 1;
        CharSet s;
        int err = s.processSet(pat_, len_, p);
        if (err != 0) return fail(err);
        pos_ = p;
        return new RegexNode(RegSet, s);
    }
    case ']':
    // A "^" that opens an alternative was already taken by parseAlternative, and a "]" that closes
    // a set by processSet, so one met here stands for itself.
    case '^': ++pos_; return new RegexNode(literalKind(), &t.c, 1);
    case '*':
    case '+':
    case '?':
    // Operators after an atom are taken by parseItem, so one found where an atom should start has
    // no operand, as in "*a" or "a**".
    case '{': return fail(RegexBadOperand);
    default: return nullptr;  // ) | $ } end the sequence
    }
}

// group := "(" expression ")"; numbered when its "(" is read.
RegexNode* RegexParser::parseGroup() {
    ++pos_;
    const int index = re_.groups_.size();
    // The slot is reserved before the contents are parsed, so groups are numbered by their opening
    // parenthesis: in "((a)b)" the outer is 1 and the inner 2.
    re_.groups_.append(nullptr);
    RegexNode* inner = parseExpression();
    if (err_ != 0) return nullptr;
    if (!peekSpecial(')')) return fail(RegexParentheses, inner);
    ++pos_;
    if (inner == nullptr) inner = emptyLiteral();
    // There is no node kind for groups; the root of the contents stands for the group, so in
    // "((a))" both entries point to the same node. The mark is set before any parent is built, so
    // that complete() passes it upwards.
    inner->attr |= RegAttrHoldsGroup;
    re_.groups_.setAt(index, inner);
    return inner;
}

RegexNode* RegexParser::parseQuantifier(RegexNode* atom) {
    const char q = pat_[pos_++];
    RegexNode* node = nullptr;
    if (q == '{') {
        int minCount = 0;
        int maxCount = 0;
        if (!readCount(minCount, maxCount)) return fail(0, atom);
        node = new RegexNode(RegCount);
        node->minCount = static_cast<short>(minCount);
        node->maxCount = static_cast<short>(maxCount);
    } else {
        node = new RegexNode(q == '*' ? RegStar : q == '+' ? RegPlus : RegOptional);
    }
    node->greedy = 1;
    if (peekSpecial('?')) {
        node->greedy = 0;
        ++pos_;
    }
    // The operand has to be attached before complete(), which reads its attributes and length.
    node->left = atom;
    node->complete();
    return node;
}

// Reads a C integer (any base) at the position; 0 when there is no digit.
// Values above the unbounded count are taken as unbounded.
int RegexParser::readNumber(int& value) {
    if (pos_ >= len_ || !std::isdigit(static_cast<unsigned char>(pat_[pos_]))) return 0;
    char buf[32];
    int n = 0;
    // Letters are copied too, so that strtol sees hexadecimal digits: "0x10" gives 16 and "010"
    // gives 8. Just the part strtol accepted is consumed, so "3a" gives 3 and leaves the "a" to be
    // refused as a missing brace.
    while (pos_ + n < len_ && n < 31 && std::isalnum(static_cast<unsigned char>(pat_[pos_ + n]))) {
        buf[n] = pat_[pos_ + n];
        ++n;
    }
    buf[n] = '\0';
    char* end = nullptr;
    long v = std::strtol(buf, &end, 0);
    pos_ += static_cast<int>(end - buf);
    // The cap of 30000 also ensures that the counts fit the short fields of the node.
    value = v > RegexNode::kUnbounded ? RegexNode::kUnbounded : static_cast<int>(v);
    return 1;
}

// count := "{" n "}" | "{" n "," [m] "}" | "{" "," m "}", after the "{".
bool RegexParser::readCount(int& minCount, int& maxCount) {
    const bool hasMin = readNumber(minCount) != 0;
    if (!hasMin) minCount = 0;
    if (peekSpecial('}') && hasMin) {
        ++pos_;
        maxCount = minCount;
    } else if (peekSpecial(',')) {
        ++pos_;
        const bool hasMax = readNumber(maxCount) != 0;
        if (!hasMin && !hasMax) return fail(RegexBadOperand), false;
        if (!hasMax) maxCount = RegexNode::kUnbounded;
        if (!peekSpecial('}')) return fail(RegexBraces), false;
        ++pos_;
    } else {
        return fail(hasMin ? RegexBraces : RegexBadOperand), false;
    }
    if (maxCount < minCount) return fail(RegexBadCount), false;
    return true;
}

// ---- VunRegex ----------------------------------------------------------------

VunRegex::VunRegex(const VunString& pattern) : pattern_(pattern), flags_(pattern.optionByte()) {}

// The result of compile is not returned from here; isCompiled() tells whether it succeeded.
VunRegex::VunRegex(const VunString& pattern, int flags) : VunRegex(pattern) { compile(flags); }

VunRegex::~VunRegex() { freeTree(); }

void VunRegex::freeTree() {
    RegexNode::freeTree(root_);
    root_ = nullptr;
    groups_.destroy();
    // These point to nodes of the tree just freed, and plainScan_ describes its matches, so
    // leaving them set would make a later search use a dead tree.
    jump_ = jumpAlt_ = required_ = nullptr;
    jumpOffset_ = 0;
    plainScan_ = ScanNone;
}

void VunRegex::init() {
    freeTree();
    flags_ = 0;
}

// With `flags` 0 the present flags stay in force: those of the option byte, or those a previous
// compile left, including flag groups read from the pattern. Call init() first to start from none.
int VunRegex::compile(int flags) {
    freeTree();
    if (flags != 0) flags_ = flags;
    if ((flags_ & RegexPlainText) != 0) {
        root_ = new RegexNode(RegPlainText, pattern_);
        prepareSearch();
        return 0;
    }
    RegexParser parser(*this);
    int err = parser.run();
    if (err != 0) {
        // The parser has freed its nodes and left root_ null, but the group list may still hold
        // pointers to them.
        groups_.destroy();
        return err;
    }
    prepareSearch();
    return 0;
}

VunRegex& VunRegex::identifier() {
    static VunRegex* re = new VunRegex(VunString("^[a-zA-Z_][a-zA-Z0-9_]*$"), 0);
    return *re;
}

VunRegex& VunRegex::whitespace() {
    static VunRegex* re = new VunRegex(VunString("\\s+"), RegexDotNewline);
    return *re;
}

namespace {

// The cache of cachedRegex: a few entries, the one used last first.
struct RegexCacheEntry {
    VunString pattern;
    int flags = 0;
    std::shared_ptr<VunRegex> regex;
};

constexpr int kRegexCacheSize = 8;

// Lengths are compared before the bytes, which keeps memcmp within both patterns and lets patterns
// with embedded NULs be told apart.
bool sameKey(const RegexCacheEntry& e, const VunString& pattern, int flags) {
    return e.flags == flags && e.pattern.length() == pattern.length() &&
           e.pattern.optionByte() == pattern.optionByte() &&
           std::memcmp(e.pattern.cs(), pattern.cs(), pattern.length()) == 0;
}

std::shared_ptr<VunRegex> compiledAnew(const VunString& pattern, int flags, int* error) {
    auto re = std::make_shared<VunRegex>(pattern);
    // The constructor takes flags from the option byte, and compile(0) would keep them; clearing
    // them first makes `flags` the whole truth.
    re->init();
    const int err = re->compile(flags);
    *error = err;
    return err == 0 ? re : nullptr;
}

}  // namespace

SharedRegex cachedRegex(const VunString& pattern, int flags, int* error) {
    // Never freed, like the node pool its expressions are made of.
    static auto* cache = new std::vector<RegexCacheEntry>();
    *error = 0;
    for (std::size_t i = 0; i < cache->size(); ++i) {
        RegexCacheEntry& e = (*cache)[i];
        if (!sameKey(e, pattern, flags)) continue;
        // The cache itself holds one reference, so a higher count means a caller is still using
        // the expression. The new one is not put in the cache and belongs to this caller alone.
        if (e.regex.use_count() > 1) return compiledAnew(pattern, flags, error);
        // Moves entry i to the front and shifts those before it back by one. The reference `e`
        // then names a different entry, which is why the result is read from front().
        std::rotate(cache->begin(), cache->begin() + static_cast<std::ptrdiff_t>(i),
                    cache->begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return cache->front().regex;
    }
    std::shared_ptr<VunRegex> re = compiledAnew(pattern, flags, error);
    if (re == nullptr) return nullptr;
    // The last entry is the one unused for longest. A caller still holding its expression keeps it
    // alive through the shared pointer.
    if (static_cast<int>(cache->size()) == kRegexCacheSize) cache->pop_back();
    cache->insert(cache->begin(), RegexCacheEntry{pattern, flags, re});
    return re;
}

// For example, "*.txt" anchored becomes "^.*\.txt$".
VunString VunRegex::fromWildcard(const char* w, bool anchored) {
    VunString out("");
    if (anchored) out.append('^');
    for (; *w != '\0'; ++w) {
        switch (*w) {
        case '.': out += "\\."; break;
        case '?': out.append('.'); break;
        case '*': out += ".*"; break;
        default: out.append(*w); break;
        }
    }
    if (anchored) out.append('$');
    return out;
}

VunString VunRegex::parseLatin1CharSet(const VunString& text, RegexError* err) {
    if (text.isEmpty()) return VunString("");
    // Without its brackets the text is framed so that one parser serves both.
    VunString framed = text.first() == '[' ? text : VunString("[") + text + "]";
    // Position 1 is just after the "[", where processSet expects to start. For example, "a-c" is
    // framed as "[a-c]" and yields "abc".
    int pos = 1;
    CharSet s;
    int e = s.processSet(framed.cs(), framed.length(), pos);
    if (e != 0) {
        // `*err` is written on failure alone, so a caller that tests it must set it to RegexOk
        // beforehand.
        if (err != nullptr) *err = static_cast<RegexError>(e);
        return VunString();
    }
    return s.asLatin1CharVector();
}

bool inQuotesState(bool state, const char* from, const char* to) {
    // The test for `from` avoids reading the byte before the range, so a quote in first place
    // counts whatever precedes it. Passing the result back in as `state` carries the count over
    // adjacent pieces of a text.
    for (const char* p = from; p < to; ++p)
        if (*p == '"' && (p == from || p[-1] != '\\')) state = !state;
    return state;
}
