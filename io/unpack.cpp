// The decoder of pack files: a static Huffman code stored as leaf counts
// per code length, decoded through a lookup table of up to 12 bits and bit
// by bit past it.
#include "io/unzipstate.h"

namespace unzip {

namespace {

constexpr int kMaxBitLength = 25;  // longest code the format allows
constexpr int kMaxPeek = 12;       // bits of the lookup table
constexpr int kLiterals = 256;

struct PackTree {
    int maxLength = 0;
    int leaves[kMaxBitLength + 1] = {};
    int parents[kMaxBitLength + 1] = {};
    int litBase[kMaxBitLength + 1] = {};
    unsigned char literal[kLiterals] = {};
    int peekBits = 0;
    long origLength = 0;
};

void readTree(PackTree& t) {
    for (int i = 0; i < 4; ++i) t.origLength = t.origLength << 8 | getByte();
    t.maxLength = getByte();
    if (t.maxLength > kMaxBitLength) fail("invalid compressed data -- Huffman code > 32 bits");
    if (t.maxLength == 0) fail("invalid compressed data--format violated");
    int n = 0, maxLeaves = 1;
    for (int len = 1; len <= t.maxLength; ++len) {
        t.leaves[len] = getByte();
        if (maxLeaves - (len == t.maxLength) < t.leaves[len])
            fail("too many leaves in Huffman tree");
        maxLeaves = (maxLeaves - t.leaves[len] + 1) * 2 - 1;
        n += t.leaves[len];
    }
    if (n >= kLiterals) fail("too many leaves in Huffman tree");
    // The stored count of the longest codes is one short of their literals.
    t.leaves[t.maxLength]++;
    int base = 0;
    for (int len = 1; len <= t.maxLength; ++len) {
        t.litBase[len] = base;
        for (int k = t.leaves[len]; k > 0; --k)
            t.literal[base++] = static_cast<unsigned char>(getByte());
    }
    // The end-of-block code follows them.
    t.leaves[t.maxLength]++;
}

// The parent counts per level and the lookup table of code lengths (in the
// output buffer) for the codes of up to `peekBits` bits.
void buildTree(PackTree& t) {
    int nodes = 0;
    for (int len = t.maxLength; len >= 1; --len) {
        nodes >>= 1;
        t.parents[len] = nodes;
        t.litBase[len] -= nodes;
        nodes += t.leaves[len];
    }
    t.peekBits = t.maxLength < kMaxPeek ? t.maxLength : kMaxPeek;
    unsigned char* prefixLen = gz.outbuf;
    unsigned char* p = prefixLen + (1 << t.peekBits);
    for (int len = 1; len <= t.peekBits; ++len) {
        // The leaf counts were checked against the free codes of each level,
        // so the table cannot be over-filled.
        for (int prefixes = t.leaves[len] << (t.peekBits - len); prefixes > 0; --prefixes)
            *--p = static_cast<unsigned char>(len);
    }
    while (p > prefixLen) *--p = 0;
}

}  // namespace

void unpack() {
    PackTree t;
    readTree(t);
    buildTree(t);
    const unsigned char* prefixLen = gz.outbuf;
    uint64_t bitbuf = 0;
    int valid = 0;
    auto look = [&](int bits) {
        while (valid < bits) {
            bitbuf = bitbuf << 8 | unsigned(getByte());
            valid += 8;
        }
        return unsigned(bitbuf >> (valid - bits)) & ((1u << bits) - 1);
    };
    const int eob = t.leaves[t.maxLength] - 1;
    unsigned outcnt = 0;
    for (;;) {
        unsigned peek = look(t.peekBits);
        int len = prefixLen[peek];
        if (len > 0) {
            peek >>= t.peekBits - len;
        } else {
            len = t.peekBits;
            do {
                // An incomplete code runs past the longest length.
                if (++len > t.maxLength) fail("invalid compressed data--format violated");
                peek = look(len);
            } while (peek < unsigned(t.parents[len]));
        }
        if (int(peek) == eob && len == t.maxLength) break;
        const long at = long(peek) + t.litBase[len];
        if (at < 0 || at >= kLiterals) fail("invalid compressed data--format violated");
        gz.window[outcnt++] = t.literal[at];
        if (outcnt == kWindowFlush) {
            flushWindow(outcnt);
            outcnt = 0;
        }
        valid -= len;
    }
    flushWindow(outcnt);
    if (t.origLength != (gz.bytesOut & 0xFFFFFFFFL)) fail("invalid compressed data--length error");
}

}  // namespace unzip
