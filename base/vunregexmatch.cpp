// Matching and replacement of the regular-expression engine: the search over
// candidate positions (with the literal jump and the quote and comment
// skipping of the flags c and q), the walk of the tree with one continuation
// node, and the replacement by template and by script function.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/debug_env.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "containers/array.h"

namespace {

bool literalJumpOn = true;

constexpr int kBeforeMask = RegAttrWordBefore | RegAttrNotWordBefore | RegAttrLineBefore;
constexpr int kAfterMask = RegAttrWordAfter | RegAttrNotWordAfter | RegAttrLineAfter;
constexpr int kMaxFunctionFields = 30;

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

bool isPlainLiteral(const RegexNode* n) {
    return n != nullptr && (n->type == RegLiteral || n->type == RegLiteralCaseBlind) &&
           n->len > 0 && n->lookBehind == nullptr;
}

// The literal a match of `n` must begin with: `n` itself, or through
// sequences (left operands) and '+' nodes. Look-behind stops the descent.
const RegexNode* leadingLiteral(const RegexNode* n) {
    while (n != nullptr && n->lookBehind == nullptr) {
        if (isPlainLiteral(n)) return n;
        if (n->type != RegSequence && n->type != RegPlus) return nullptr;
        n = n->left;
    }
    return nullptr;
}

// A literal every match of `n` must contain (the longest found through
// sequences, '+' nodes and counted repetitions with a minimum).
const RegexNode* requiredLiteral(const RegexNode* n) {
    if (n == nullptr) return nullptr;
    if (isPlainLiteral(n) || (n->type == RegLiteral || n->type == RegLiteralCaseBlind))
        return n->len > 0 ? n : nullptr;
    if (n->type == RegPlus || (n->type == RegCount && n->minCount > 0))
        return requiredLiteral(n->left);
    if (n->type != RegSequence) return nullptr;
    const RegexNode* a = requiredLiteral(n->left);
    const RegexNode* b = requiredLiteral(n->right);
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    return b->len > a->len ? b : a;
}

// The first occurrence of literal `lit` (a literal or plain-text node) in
// [from, end), or null.
const char* findLiteral(const RegexNode* lit, const char* from, const char* end) {
    const bool plain = lit->type == RegPlainText;
    const char* bytes = plain ? lit->plain->cs() : lit->str;
    const int m = plain ? lit->plain->length() : lit->len;
    const int n = static_cast<int>(end - from);
    if (n < m) return nullptr;
    if (lit->type == RegLiteralCaseBlind) return strnistr(from, n, bytes, m);
    if (m == 1)
        return static_cast<const char*>(std::memchr(from, bytes[0], static_cast<size_t>(n)));
    return strnstr(from, n, bytes, m);
}

bool sameBytes(const char* a, const char* b, int n, bool caseBlind) {
    if (!caseBlind) return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
    for (int i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A pattern of one byte that stands for itself: ASCII, not NUL, not an
// operator of the pattern syntax, and not a letter under the case-blind
// flag (which would also match its other case).
bool isPlainByte(char c, int flags, bool plainText) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0 || u >= 0x80) return false;
    if ((flags & RegexCaseBlind) != 0 && std::isalpha(u)) return false;
    if (plainText) return true;
    // The operators, by a switch: VunRegex::isLiteral asks this for every
    // byte of the delimiter of each Split and Replace call.
    switch (c) {
    case '.':
    case '[':
    case ']':
    case '(':
    case ')':
    case '*':
    case '+':
    case '?':
    case '{':
    case '}':
    case '|':
    case '^':
    case '$':
    case '\\': return false;
    default: return true;
    }
}

}  // namespace

void VunRegex::setLiteralJump(bool on) { literalJumpOn = on; }

void VunRegex::prepareSearch() {
    jump_ = jumpAlt_ = required_ = nullptr;
    jumpOffset_ = 0;
    plainScan_ = ScanNone;
    if ((flags_ & (RegexSkipQuotes | RegexSkipCCode)) == 0 && root_ != nullptr) {
        if (pattern_.length() == 1 &&
            isPlainByte(pattern_.cs()[0], flags_, (flags_ & RegexPlainText) != 0)) {
            plainScan_ = ScanByte;
            scanByte_ = pattern_.cs()[0];
        } else if ((flags_ & RegexPlainText) == 0 && pattern_.length() == 3 &&
                   std::memcmp(pattern_.cs(), "\\s+", 3) == 0) {
            plainScan_ = ScanBlanks;
        }
    }
    const RegexNode* r = root_;
    if (r == nullptr) return;
    if ((r->attr & RegAttrBackref) == 0) required_ = requiredLiteral(r);
    if (r->type == RegPlainText) {
        if (!r->plain->isEmpty()) jump_ = required_ = r;
        return;
    }
    if (r->startAnchor || r->lookBehind != nullptr) return;
    jump_ = leadingLiteral(r);
    if (jump_ != nullptr) return;
    if (r->type == RegSequence && r->left->lookBehind == nullptr && r->left->lookAhead == nullptr &&
        (r->left->attr & kBeforeMask) == 0 &&
        (r->left->type == RegAnyButNewline || r->left->type == RegAny || r->left->type == RegSet)) {
        // One character and then a literal: candidates lie just before it.
        const RegexNode* next = r->right;
        if ((next->attr & kBeforeMask) == 0 && next->lookBehind == nullptr) {
            const RegexNode* lit = isPlainLiteral(next) ? next
                                   : next->type == RegSequence && isPlainLiteral(next->left)
                                       ? next->left
                                       : nullptr;
            if (lit != nullptr && (lit->attr & kBeforeMask) == 0) {
                jump_ = lit;
                jumpOffset_ = 1;
            }
        }
        return;
    }
    if (r->type == RegAlternation && isPlainLiteral(r->left)) {
        const RegexNode* right = r->right;
        const RegexNode* lit = isPlainLiteral(right) ? right
                               : right->type == RegSequence && right->lookBehind == nullptr &&
                                       isPlainLiteral(right->left)
                                   ? right->left
                                   : nullptr;
        if (lit != nullptr) {
            jump_ = r->left;
            jumpAlt_ = lit;
        }
    }
}

// ---- Matcher -----------------------------------------------------------------

// One matching run over one text: the text bounds, the quote and comment
// state of the flags c and q, and the error target. Node records of the
// expression are written as it goes.
class RegexMatcher {
public:
    RegexMatcher(const VunRegex& re, const char* text, int len, int& err)
        : re_(re), start_(text), end_(text + len), len_(len), err_(err) {
        VUN_CHECK(len>=0);
    }

    // The first match at or after offset `from`: (pos, len) as the search
    // reports it (look-around of the root taken off).
    bool search(int from, int& mpos, int& mlen);
    const char* start() const { return start_; }
    // The byte that an expression of one literal byte finds; -1 for any
    // other expression.
    int plainByte() const {
        return re_.plainScan_ == VunRegex::ScanByte ? static_cast<unsigned char>(re_.scanByte_)
                                                    : -1;
    }

private:
    // A continuation: the node to try next; `skipLookBehind` when it is the
    // owner of the look-behind being matched (its look-behind is not tried
    // again from inside itself).
    struct Cont {
        RegexNode* node;
        bool skipLookBehind;
    };
    static constexpr Cont kNone{nullptr, false};

    int matchNode(RegexNode* n, const char* p, Cont k, bool skipLookBehind = false);
    int matchOwn(RegexNode* n, const char* q, Cont k, Cont next);
    int matchBackref(const RegexNode* n, const char* q);
    int repeat(RegexNode* n, const char* p, int m, int k, Cont c);
    // The continuation's match at `p` with no continuation of its own.
    int tryCont(Cont c, const char* p);
    bool assertBefore(int attr, const char* q) const;
    bool assertAfter(int attr, const char* e) const;
    bool anchorsHold(const RegexNode* n, const char* q, int len) const;
    // Updates the quote and comment state at `p`; true when no match may
    // start there.
    bool skipPosition(int p);
    // The next candidate position at or after `p` by the literal jump, -1
    // when there is none.
    int nextCandidate(int p);
    bool requiredLiteralAbsent(int p);

    const VunRegex& re_;
    const char* start_;
    const char* end_;
    int len_;
    int& err_;
    bool inQuotes_ = false;
    bool inBlockComment_ = false;
    bool inLineComment_ = false;
    const char* jumpAt_ = nullptr;  // last occurrences found by the jump
    const char* jumpAltAt_ = nullptr;
    const char* requiredAt_ = nullptr;

    // Results of continuation tries, kept once a search has made many of
    // them. A continuation without back-references or groups matches the
    // same way wherever and whenever it is tried at one position, and its
    // node records are written again by the real match that follows every
    // try, so a kept result changes nothing but the time: repetitions in
    // sequence ("a*a*b") stay quadratic instead of cubic.
    struct MemoEntry {
        const RegexNode* node;
        int key;
        int result;
    };
    static constexpr int kMemoAfterTries = 4096;
    static constexpr int kMemoMaxBits = 18;
    std::unique_ptr<MemoEntry[]> memo_;
    int memoBits_ = 0;
    int tries_ = 0;
};

int RegexMatcher::tryCont(Cont c, const char* p) {
    const RegexNode* n = c.node;
    if ((n->attr & (RegAttrBackref | RegAttrHoldsGroup)) != 0 ||
        (memo_ == nullptr && ++tries_ < kMemoAfterTries))
        return matchNode(c.node, p, kNone, c.skipLookBehind);
    if (memo_ == nullptr) {
        // Room for a few continuations at every position, within bounds.
        memoBits_ = 10;
        while (memoBits_ < kMemoMaxBits && (1 << memoBits_) < 8 * (len_ + 1)) ++memoBits_;
        memo_.reset(new MemoEntry[size_t{1} << memoBits_]());
    }
    const int key = static_cast<int>(p - start_) * 2 + (c.skipLookBehind ? 1 : 0);
    const uint64_t mixed = (static_cast<uint64_t>(static_cast<unsigned>(key)) +
                            (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n)) << 20)) *
                           0x9E3779B97F4A7C15ull;
    MemoEntry& e = memo_[mixed >> (64 - memoBits_)];
    if (e.node == n && e.key == key) return e.result;
    const int r = matchNode(c.node, p, kNone, c.skipLookBehind);
    e = MemoEntry{n, key, r};
    return r;
}

bool RegexMatcher::assertBefore(int attr, const char* q) const {
    const bool atStart = q == start_;
    if ((attr & RegAttrWordBefore) && !atStart && isWordChar(q[-1])) return false;
    if ((attr & RegAttrNotWordBefore) && (atStart || !isWordChar(q[-1]))) return false;
    if ((attr & RegAttrLineBefore) && !atStart && !isLineBreak(q[-1])) return false;
    return true;
}

bool RegexMatcher::assertAfter(int attr, const char* e) const {
    const bool atEnd = e >= end_;
    if ((attr & RegAttrWordAfter) && !atEnd && isWordChar(*e)) return false;
    if ((attr & RegAttrNotWordAfter) && (atEnd || !isWordChar(*e))) return false;
    if ((attr & RegAttrLineAfter) && !atEnd && !isLineBreak(*e)) return false;
    return true;
}

bool RegexMatcher::anchorsHold(const RegexNode* n, const char* q, int len) const {
    if (n->startAnchor && q != start_) return false;
    if (n->endAnchor && q + len != end_ && q[len] != '\0') return false;
    return true;
}

int RegexMatcher::matchNode(RegexNode* n, const char* p, Cont k, bool skipLookBehind) {
    int moved = 0;
    if (n->lookBehind != nullptr && !skipLookBehind) {
        RegexNode* lb = n->lookBehind;
        const int r = matchNode(lb, p, Cont{n, true});
        if ((lb->attr & RegAttrNegative) == 0) {
            if (r < 0) return -1;
            moved = r;
        } else {
            if (r >= 0 || lb->minLen > end_ - p) return -1;
            lb->mstart = p;
            lb->mlen = lb->minLen;
            moved = lb->minLen;
        }
    }
    const char* q = p + moved;
    if ((n->attr & kBeforeMask) != 0 && !assertBefore(n->attr, q)) return -1;
    const Cont next = n->lookAhead != nullptr ? Cont{n->lookAhead, false} : k;
    const int own = matchOwn(n, q, k, next);
    if (own < 0) return -1;
    const char* e = q + own;
    int ahead = 0;
    if (n->lookAhead != nullptr) {
        const int r = matchNode(n->lookAhead, e, k);
        if ((n->lookAhead->attr & RegAttrNegative) != 0) {
            if (r >= 0) return -1;
        } else {
            if (r < 0) return -1;
            ahead = r;
        }
    }
    if ((n->attr & kAfterMask) != 0 && !assertAfter(n->attr, e)) return -1;
    return moved + own + ahead;
}

int RegexMatcher::matchBackref(const RegexNode* n, const char* q) {
    if (n->group > re_.groupCount()) {
        err_ = RegexBadBackref;
        return -1;
    }
    const RegexNode* g = re_.groupNode(n->group);
    if (g->mstart == nullptr || g->mlen < 0) return -1;
    if (g->mlen == 0) return 0;
    if (end_ - q < g->mlen) return -1;
    return sameBytes(q, g->mstart, g->mlen, n->type == RegBackrefCaseBlind) ? g->mlen : -1;
}

// The node's own match at `q`: `k` is the continuation given to the node,
// `next` its look-ahead or else `k`.
int RegexMatcher::matchOwn(RegexNode* n, const char* q, Cont k, Cont next) {
    const bool atEnd = q >= end_;
    int len = -1;
    switch (n->type) {
    case RegLiteral:
    case RegLiteralCaseBlind:
        if (n->len == 0) {
            // An empty literal after \l takes the character after the break.
            len = ((n->attr & RegAttrLineBefore) && q != start_) ? (atEnd ? -1 : 1) : 0;
        } else if (end_ - q >= n->len &&
                   sameBytes(q, n->str, n->len, n->type == RegLiteralCaseBlind)) {
            len = n->len;
        }
        break;
    case RegSet: len = !atEnd && n->set.has(static_cast<unsigned char>(*q)) ? 1 : -1; break;
    case RegAnyButNewline: len = !atEnd && !isLineBreak(*q) ? 1 : -1; break;
    case RegAny: len = !atEnd ? 1 : -1; break;
    case RegBackref:
    case RegBackrefCaseBlind: return matchBackref(n, q);
    case RegPlainText: {
        const int m = n->plain->length();
        len = end_ - q >= m && std::memcmp(q, n->plain->cs(), static_cast<size_t>(m)) == 0 ? m : -1;
        break;
    }
    case RegSequence: {
        n->right->clearRecord();
        const int l = matchNode(n->left, q, Cont{n->right, false});
        if (l < 0) return -1;
        const int r = matchNode(n->right, q + l, next);
        if (r < 0) return -1;
        len = l + r;
        break;
    }
    case RegAlternation: {
        const int l = matchNode(n->left, q, kNone);
        if (l >= 0 && anchorsHold(n->left, q, l) && (k.node == nullptr || tryCont(k, q + l) >= 0)) {
            len = l;
        } else {
            const int r = matchNode(n->right, q, next);
            if (r < 0 || !anchorsHold(n->right, q, r)) return -1;
            len = r;
        }
        break;
    }
    case RegStar:
        if (atEnd) return 0;
        len = repeat(n, q, 0, -1, next);
        break;
    case RegPlus: len = repeat(n, q, 1, -1, next); break;
    case RegOptional:
        if (atEnd) return 0;
        len = repeat(n, q, 0, 1, next);
        break;
    case RegCount:
        if (atEnd && n->minCount > 0) return -1;
        len = n->minCount == 0 && n->maxCount == 0
                  ? 0
                  : repeat(n, q, n->minCount, n->maxCount - n->minCount, next);
        break;
    default: vun_wrer("unknown reg_code = %d", n->type); return -1;
    }
    if (len < 0) return -1;
    n->mstart = q;
    n->mlen = len;
    return len;
}

// Repetition of n->left at `p`: `m` mandatory times, then at most `k` more
// (-1: no limit), choosing the count with one look at the continuation `c`.
int RegexMatcher::repeat(RegexNode* n, const char* p, int m, int k, Cont c) {
    RegexNode* x = n->left;
    if (p >= end_) return (m > 0 || (k >= 0 && k < 1)) ? -1 : 0;
    int len = 0;
    for (int i = 0; i < m; ++i) {
        const int r = matchNode(x, p + len, kNone);
        if (r < 0) return -1;
        if (r == 0) break;
        len += r;
    }
    if (k == 0) return len;
    int count = 0;
    if (c.node == nullptr) {
        while (k < 0 || count < k) {
            const int r = matchNode(x, p + len, kNone);
            if (r <= 0) break;
            len += r;
            ++count;
        }
        return len;
    }
    // A continuation that can match the empty text counts as matching
    // everywhere with length 0 and is never tried.
    const bool contEmpty = (c.node->attr & RegAttrCanBeEmpty) != 0;
    const bool stopEarly = n->greedy == 0 || c.node->lookAhead != nullptr;
    int best = -1;
    int bestReps = 0;
    int bestCont = 0;
    int cl = contEmpty ? 0 : tryCont(c, p + len);
    if (cl >= 0) {
        if (stopEarly) return len;
        best = len + cl;
        bestReps = len;
        bestCont = cl;
    }
    while (k < 0 || count < k) {
        if (best >= 0 && p + best == end_) return best - bestCont;
        int r = matchNode(x, p + len, contEmpty ? kNone : c);
        if (r < 0 && !contEmpty) r = matchNode(x, p + len, kNone);
        // An empty repetition would not move on: the extension ends.
        if (r <= 0) break;
        len += r;
        ++count;
        cl = contEmpty ? 0 : tryCont(c, p + len);
        if (cl >= 0 && len + cl >= best) {
            if (stopEarly) return len;
            best = len + cl;
            bestReps = len;
            bestCont = cl;
        }
    }
    if (cl < 0 || len + cl < best) return best < 0 ? -1 : bestReps;
    return len;
}

bool RegexMatcher::skipPosition(int p) {
    const int flags = re_.flags();
    const bool cMode = (flags & RegexSkipCCode) != 0;
    const bool qMode = (flags & RegexSkipQuotes) != 0;
    if (p < len_) {
        const char ch = start_[p];
        const char prev = p > 0 ? start_[p - 1] : '\0';
        if (cMode && !inQuotes_) {
            if (!inBlockComment_ && !inLineComment_ && prev == '/' && ch == '*')
                inBlockComment_ = true;
            else if (inBlockComment_ && prev == '*' && ch == '/')
                inBlockComment_ = false;
            else if (!inBlockComment_ && prev == '/' && ch == '/')
                inLineComment_ = true;
            if (ch == '\n') inLineComment_ = false;
        }
        if (ch == '"') {
            if (qMode) {
                inQuotes_ = !inQuotes_;
            } else if (!inBlockComment_ && !inLineComment_) {
                int backslashes = 0;
                while (p - backslashes > 0 && start_[p - backslashes - 1] == '\\') ++backslashes;
                if (backslashes % 2 == 0) {
                    if (inQuotes_)
                        inQuotes_ = false;
                    else if (prev != '\'')
                        inQuotes_ = true;
                }
            }
        }
    }
    return inQuotes_ || (cMode && inBlockComment_);
}

int RegexMatcher::nextCandidate(int p) {
    const RegexNode* lit = re_.jump_;
    const int off = re_.jumpOffset_;
    const char* from = start_ + p + off;
    if (from > end_) return -1;
    if (jumpAt_ == nullptr || jumpAt_ < from) {
        jumpAt_ = findLiteral(lit, from, end_);
        if (jumpAt_ == nullptr) jumpAt_ = end_ + 1;  // none left
    }
    const char* best = jumpAt_;
    if (re_.jumpAlt_ != nullptr) {
        if (jumpAltAt_ == nullptr || jumpAltAt_ < from) {
            jumpAltAt_ = findLiteral(re_.jumpAlt_, from, end_);
            if (jumpAltAt_ == nullptr) jumpAltAt_ = end_ + 1;
        }
        if (jumpAltAt_ < best) best = jumpAltAt_;
    }
    if (best > end_) return -1;
    return static_cast<int>(best - start_) - off;
}

bool RegexMatcher::requiredLiteralAbsent(int p) {
    const char* from = start_ + p;
    if (requiredAt_ == nullptr || requiredAt_ < from) {
        requiredAt_ = findLiteral(re_.required_, from, end_);
        if (requiredAt_ == nullptr) return true;
    }
    return false;
}

bool RegexMatcher::search(int from, int& mpos, int& mlen) {
    RegexNode* root = re_.root_;
    if (root == nullptr) return false;
    if (re_.plainScan_ != VunRegex::ScanNone) {
        // One literal byte or a blank run: the plain scan finds the match
        // the general search would.
        if (from > len_ || !re_.plainMatch(start_ + from, len_ - from, mpos, mlen)) return false;
        mpos += from;
        return true;
    }
    const bool quoteMode = (re_.flags() & (RegexSkipCCode | RegexSkipQuotes)) != 0;
    const bool jump = literalJumpOn && !quoteMode && re_.jump_ != nullptr;
    for (int p = from; p <= len_; ++p) {
        if (jump) {
            p = nextCandidate(p);
            if (p < 0) return false;
        }
        if (re_.required_ != nullptr && requiredLiteralAbsent(p)) return false;
        if (quoteMode && skipPosition(p)) {
            if (root->startAnchor) return false;
            continue;
        }
        const int r = matchNode(root, start_ + p, kNone);
        bool found = false;
        if (r >= 0) {
            if (root->endAnchor)
                found = p + r == len_;
            else
                found = root->startAnchor || r > 0 || root->minLen > 0 || p == len_;
        }
        if (found) {
            mpos = p;
            mlen = r;
            if (root->lookBehind != nullptr) {
                mpos += root->lookBehind->mlen;
                mlen -= root->lookBehind->mlen;
            }
            if (root->lookAhead != nullptr && (root->lookAhead->attr & RegAttrNegative) == 0)
                mlen -= root->lookAhead->mlen;
            return true;
        }
        if (root->startAnchor) return false;
    }
    return false;
}

// ---- Matching ----------------------------------------------------------------

namespace {

// The span of group `field` as offsets from `start`; (0, -1) when the group
// has no recorded match.
void groupSpan(const VunRegex& re, int field, const char* start, int& from, int& len) {
    const RegexNode* g = re.groupNode(field);
    if (g->mstart == nullptr || g->mlen < 0) {
        from = 0;
        len = -1;
        return;
    }
    from = static_cast<int>(g->mstart - start);
    len = g->mlen;
}

VunString groupText(const VunRegex& re, int k) {
    const RegexNode* g = re.groupNode(k);
    if (g->mstart == nullptr || g->mlen <= 0) return VunString("");
    return VunString(g->mstart, g->mlen);
}

}  // namespace

bool VunRegex::match(const char* text, int& from, int& len, int& mstart, int& mlen, int& err, int n,
                     int field) const {
    VUN_CHECK(field >= 0);
    err = 0;
    if (field > groupCount()) {
        err = RegexBadField;
        from = 0;
        len = -1;
        return false;
    }
    if (n == -1) n = static_cast<int>(std::strlen(text));
    // A negative length is left to the matcher's own check.
    if (plainScan_ != ScanNone && field == 0 && n >= 0) {
        if (!plainMatch(text, n, mstart, mlen)) return false;
        from = mstart;
        len = mlen;
        return true;
    }
    RegexMatcher m(*this, text, n, err);
    if (!m.search(0, mstart, mlen)) return false;
    from = mstart;
    len = mlen;
    if (field > 0) groupSpan(*this, field, text, from, len);
    return true;
}

bool check_match(const char* text, const char* pattern, int flags) {
    return check_n_match(text, -1, pattern, -1, flags);
}

bool check_n_match(const char* text, int n, const char* pattern, int plen, int flags) {
    VunRegex re(plen < 0 ? VunString(pattern) : VunString(pattern, plen));
    if (re.compile(flags) != 0) return false;
    int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
    return re.match(text, from, len, mstart, mlen, err, n) && err == 0;
}

bool check_wildcard(const char* text, const char* wildcard) {
    return check_match(text, VunRegex::fromWildcard(wildcard, true).cs(), 0);
}

// ---- Replacement -------------------------------------------------------------

namespace {

// One match of a replacement run: the whole match and the replaced span.
struct ReplaceStep {
    int mstart = 0;
    int mlen = 0;
    int spanStart = 0;
    int spanLen = 0;
};

// Walks the matches of a replacement run: the first, then (when the caller
// goes on) the next from where the previous whole match ended.
class ReplaceRun {
public:
    ReplaceRun(const VunRegex& re, const VunString& text, int field, int& err)
        : re_(re), text_(text), field_(field), matcher_(re, text.cs(), text.length(), err) {}

    bool next(ReplaceStep& s) {
        if (!matcher_.search(pos_, s.mstart, s.mlen)) return false;
        s.spanStart = s.mstart;
        s.spanLen = s.mlen;
        if (field_ > 0) {
            groupSpan(re_, field_, matcher_.start(), s.spanStart, s.spanLen);
            if (s.spanLen < 0) {
                s.spanStart = s.mstart;
                s.spanLen = 0;
            }
        }
        return true;
    }
    // Copies the text from the end of the previous match to `to`.
    void copyUpTo(VunString& out, int to) const {
        if (to > pos_) out.quickAdd(text_.cs() + pos_, to - pos_);
    }
    void copyRestOfMatch(VunString& out, const ReplaceStep& s) const {
        const int from = s.spanStart + s.spanLen;
        const int to = s.mstart + s.mlen;
        if (field_ > 0 && to > from) out.quickAdd(text_.cs() + from, to - from);
    }
    // Marks the step handled; true when the run goes on.
    bool advance(const ReplaceStep& s, bool all) {
        pos_ = s.mstart + s.mlen;
        return all && s.spanLen > 0 && !re_.root()->startAnchor;
    }
    void copyRest(VunString& out) const { copyUpTo(out, text_.length()); }

private:
    const VunRegex& re_;
    const VunString& text_;
    int field_;
    RegexMatcher matcher_;
    int pos_ = 0;
};

// Appends the expansion of `tmpl` for match number `number`; false (error
// 3) at a reference to group 0 or to a missing group.
bool expandTemplate(const VunRegex& re, const char* tmpl, int number, VunString& out, int& err) {
    for (const char* t = tmpl; *t != '\0'; ++t) {
        if (*t != '\\' || t[1] == '\0') {
            // The bytes up to the next escape in one piece.
            const char* run = t;
            while (t[1] != '\0' && (t[1] != '\\' || t[2] == '\0')) ++t;
            out.quickAdd(run, static_cast<int>(t - run) + 1);
            continue;
        }
        const char c = t[1];
        if (c >= '0' && c <= '9') {
            const int g = c - '0';
            if (g == 0 || g > re.groupCount()) {
                err = RegexBadBackref;
                return false;
            }
            out += groupText(re, g);
            ++t;
        } else if (c == '#') {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d", number);
            out += buf;
            ++t;
        } else if (c == '\\') {
            out.append('\\');
            ++t;
        } else {
            out.append('\\');
        }
    }
    return true;
}

// The `n` bytes at `bytes` with the first (or every) match that
// `next(pos, start, len)` finds from `pos` on (len >= 1) replaced by the
// `tlen` bytes at `tmpl`, into `out`: the matches are counted first, so that
// the result is made once at its size; the first ones are kept from the
// count, so that only a text of many matches is searched twice. The number
// of matches.
template <class Next>
int replaceMatches(const char* bytes, int n, const char* tmpl, int tlen, bool all, VunString& out,
                   Next next) {
    constexpr int kKept = 32;
    int starts[kKept];
    int lens[kKept];
    int matches = 0;
    long long size = n;
    for (int pos = 0, start = 0, len = 0; next(pos, start, len); pos = start + len) {
        if (matches < kKept) {
            starts[matches] = start;
            lens[matches] = len;
        }
        ++matches;
        size += tlen - len;
        if (!all) break;
    }
    if (size >= INT_MAX) throw EOutOfMemory();
    out = VunString::reserved(static_cast<int>(size));
    char* to = out.chars();
    int pos = 0;
    for (int k = 0, start = 0, len = 0; k < matches; ++k, pos = start + len) {
        if (k < kKept) {
            start = starts[k];
            len = lens[k];
        } else {
            next(pos, start, len);
        }
        std::memcpy(to, bytes + pos, static_cast<std::size_t>(start - pos));
        to += start - pos;
        std::memcpy(to, tmpl, static_cast<std::size_t>(tlen));
        to += tlen;
    }
    std::memcpy(to, bytes + pos, static_cast<std::size_t>(n - pos));
    out.qAssignLength(static_cast<int>(size));
    return matches;
}

// The next occurrence of the `m` bytes at `find` in the `n` bytes at
// `bytes`, at or after `pos`.
bool nextBytes(const char* bytes, int n, const char* find, int m, int pos, int& start) {
    const char* at = findBytes(bytes + pos, n - pos, find, m);
    if (at == nullptr) return false;
    start = static_cast<int>(at - bytes);
    return true;
}

// The replacement of every match (or the first) of the plain-scan
// expression `re` in `text` by the `tlen` bytes at `tmpl`. The number of
// matches.
int plainReplace(const VunRegex& re, const VunString& text, const char* tmpl, int tlen, bool all,
                 VunString& out) {
    const char* bytes = text.cs();
    const int n = text.length();
    int err = 0;
    RegexMatcher matcher(re, bytes, n, err);
    // One byte is found by memchr itself, a blank run by the plain search.
    const int byte = matcher.plainByte();
    const char literal = static_cast<char>(byte);
    return replaceMatches(bytes, n, tmpl, tlen, all, out, [&](int pos, int& start, int& len) {
        if (byte < 0) return matcher.search(pos, start, len);
        len = 1;
        return nextBytes(bytes, n, &literal, 1, pos, start);
    });
}

}  // namespace

VunString VunRegex::replace(const VunString& text, const char* tmpl, int& err, bool all, int field,
                            int* count) const {
    VUN_CHECK(field >= 0);
    err = 0;
    int done = 0;
    VunString out;
    if (plainScan_ != ScanNone && field == 0 && !text.isNull() &&
        std::strchr(tmpl, '\\') == nullptr) {
        // A literal byte or blank run replaced by plain bytes.
        done = plainReplace(*this, text, tmpl, static_cast<int>(std::strlen(tmpl)), all, out);
        if (count != nullptr) *count = done;
        return out;
    }
    out = "";
    if (field > groupCount()) {
        err = RegexBadField;
        out += text;
    } else {
        ReplaceRun run(*this, text, field, err);
        ReplaceStep s;
        bool goOn = true;
        while (goOn && run.next(s)) {
            run.copyUpTo(out, s.spanStart);
            if (!expandTemplate(*this, tmpl, done + 1, out, err)) {
                if (count != nullptr) *count = done;
                return out;
            }
            run.copyRestOfMatch(out, s);
            ++done;
            goOn = run.advance(s, all);
        }
        run.copyRest(out);
    }
    if (count != nullptr) *count = done;
    return out;
}

bool VunRegex::isLiteral(const char* pattern, int n, int flags) {
    if (n < 1 || (flags & ~RegexPlainText) != 0) return false;
    const bool plainText = (flags & RegexPlainText) != 0;
    for (int i = 0; i < n; ++i)
        if (!isPlainByte(pattern[i], 0, plainText)) return false;
    return true;
}

VunString VunRegex::replaceBytes(const VunString& text, const char* find, int m, const char* to,
                                 int tlen, bool all, int* count) {
    VUN_CHECK(m >= 1 && tlen >= 0);
    const char* bytes = text.cs();
    const int n = text.length();
    VunString out;
    int done = 0;
    if (m == tlen) {
        // Same length: the text copied once, each occurrence written over.
        out = VunString::reserved(n);
        char* into = out.chars();
        std::memcpy(into, bytes, static_cast<std::size_t>(n));
        for (int pos = 0, start = 0; nextBytes(bytes, n, find, m, pos, start); pos = start + m) {
            std::memcpy(into + start, to, static_cast<std::size_t>(m));
            ++done;
            if (!all) break;
        }
        out.qAssignLength(n);
    } else {
        done = replaceMatches(bytes, n, to, tlen, all, out, [&](int pos, int& start, int& len) {
            len = m;
            return nextBytes(bytes, n, find, m, pos, start);
        });
    }
    if (count != nullptr) *count = done;
    return out;
}

namespace {

// Holds one script value through the value hooks for the lifetime of the
// handle.
class HeldValue {
public:
    HeldValue() = default;
    explicit HeldValue(void* v) : v_(v) {
        if (v_ != nullptr) vunHooks().holdValue(v_);
    }
    // Takes over the one reference that `v` already carries for its holder
    // (a function's result).
    static HeldValue adopt(void* v) {
        HeldValue held;
        held.v_ = v;
        return held;
    }
    HeldValue(HeldValue&& other) noexcept : v_(other.v_) { other.v_ = nullptr; }
    ~HeldValue() {
        if (v_ != nullptr) vunHooks().releaseValue(v_);
    }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    void* get() const { return v_; }

private:
    void* v_ = nullptr;
};

bool valueHooksInstalled() {
    const VunHooks& h = vunHooks();
    return h.makeStringValue && h.setStringValueText && h.holdValue && h.releaseValue &&
           h.callFunction && h.valueKind && h.valueText && h.valueChar && h.stringArraySize &&
           h.stringArrayElement;
}

// What a function result inserts for listed field `i`; false when the
// result is of a kind that inserts nothing.
VunString insertionOf(void* result, int i) {
    const VunHooks& h = vunHooks();
    switch (h.valueKind(result)) {
    case 's': return h.valueText(result);
    case 'h': return VunString::fromChar(h.valueChar(result));
    case 'S': {
        const int n = h.stringArraySize(result);
        if (i < n) return h.stringArrayElement(result, i);
        warn("field %d out of range [1:%d]\n", i + 1, n);
        return VunString("");
    }
    default: return VunString("");
    }
}

// Replaces each listed group inside the matched text by what the result
// gives for it.
VunString rebuildMatch(const VunRegex& re, const VunString& text, const ReplaceStep& s,
                       const Array<int>& fields, void* result) {
    VunString copy = text.at(s.mstart, s.mlen);
    int shift = 0;
    for (int i = 0; i < fields.size; ++i) {
        int from = 0;
        int len = 0;
        groupSpan(re, fields.data[i], text.cs(), from, len);
        VunString ins = insertionOf(result, i);
        if (len < 0) continue;
        const int at = from - s.mstart + shift;
        copy.remove(at, len);
        copy.insert(at, ins.length(), ins.cs());
        shift += ins.length() - len;
    }
    return copy;
}

}  // namespace

VunString VunRegex::replace(const VunString& text, UserFunctionValue* func, int& err,
                            Interpreter* interp, bool all, int field, Array<int>* fields) const {
    VUN_CHECK(field >= 0);
    err = 0;
    VunString out("");
    if (field > groupCount()) {
        err = RegexBadField;
        return out += text;
    }
    if (fields != nullptr && fields->size > kMaxFunctionFields) {
        err = RegexBadBackref;
        return out += text;
    }
    const VunHooks& h = vunHooks();
    const bool hooksReady = valueHooksInstalled();
    HeldValue first(hooksReady ? h.makeStringValue(VunString("")) : nullptr);
    ReplaceRun run(*this, text, field, err);
    ReplaceStep s;
    bool goOn = true;
    while (goOn && run.next(s)) {
        void* args[kMaxFunctionFields];
        void* result = nullptr;
        if (fields == nullptr || fields->size == 0) {
            if (hooksReady) {
                h.setStringValueText(first.get(), text.at(s.spanStart, s.spanLen));
                args[0] = first.get();
                result = h.callFunction(func, 1, args, interp);
            }
        } else {
            for (int i = 0; i < fields->size; ++i)
                if (fields->data[i] < 1 || fields->data[i] > groupCount()) err = RegexBadBackref;
            if (err != 0) break;
            if (hooksReady) {
                h.setStringValueText(first.get(), groupText(*this, fields->data[0]));
                args[0] = first.get();
                for (int i = 1; i < fields->size; ++i) {
                    args[i] = h.makeStringValue(groupText(*this, fields->data[i]));
                    h.holdValue(args[i]);
                }
                result = h.callFunction(func, fields->size, args, interp);
                for (int i = 1; i < fields->size; ++i) h.releaseValue(args[i]);
            }
        }
        if (result == nullptr) {
            err = RegexFunctionFailed;
            break;
        }
        // The result carries one reference for this caller.
        const HeldValue held = HeldValue::adopt(result);
        if (fields == nullptr || fields->size == 0) {
            const int kind = h.valueKind(result);
            if (kind != 's' && kind != 'h') break;
            run.copyUpTo(out, s.spanStart);
            out += insertionOf(result, 0);
            run.copyRestOfMatch(out, s);
        } else {
            run.copyUpTo(out, s.mstart);
            out += rebuildMatch(*this, text, s, *fields, result);
        }
        goOn = run.advance(s, all);
    }
    run.copyRest(out);
    return out;
}
