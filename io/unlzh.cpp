// The decoder of LZH data (the static-Huffman method with a 13-bit
// dictionary, "lh5"): blocks of codes, each with its own code tables.
#include "io/unzipstate.h"

namespace unzip {

namespace {

// Decodes a stream of blocks, each made of a 16-bit code count, three sets of code lengths and the
// codes themselves. unlzh pulls codes through decodeC, which reads new tables whenever a block is
// used up, and calls decodeP for the distance of each match. Both look up the next bits of a
// 16-bit look-ahead kept full by fillbuf, then drop as many bits as the code was long. The tables
// and the bit position live in lz, while the dictionary is the start of gz.window and doubles as
// the output buffer. A bad table ends the decoding through fail.
constexpr int kDicBits = 13;
constexpr unsigned kDicSize = 1u << kDicBits;
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;
// This gives 510 codes: 0 to 255 are literal bytes, and 256 to 509 are match lengths 3 to 256.
constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold;  // literal/length codes
constexpr int kCBits = 9;
constexpr int kNP = kDicBits + 1;  // position codes
constexpr int kNT = 16 + 3;        // pre-codes
constexpr int kPBits = 4;
constexpr int kTBits = 5;
constexpr int kNPT = kNT;
constexpr int kBitBufSize = 16;

struct LzhState {
    unsigned bitbuf = 0;  // 16 bits
    unsigned subbitbuf = 0;
    int bitcount = 0;
    unsigned blocksize = 0;
    // Both lookup tables keep their tree nodes here. A complete code of n symbols needs at most n
    // - 1 nodes, numbered from n: the literal/length tree stays within 510 to 1018, the smaller
    // trees far below 510, so building one leaves the other intact.
    uint16_t left[2 * kNC - 1] = {};
    uint16_t right[2 * kNC - 1] = {};
    unsigned char cLen[kNC] = {};
    unsigned char ptLen[kNPT] = {};
    // The sizes are 2^12 and 2^8, and must agree with the table bits given to makeTable and with
    // the shifts at each lookup.
    uint16_t cTable[4096] = {};
    uint16_t ptTable[256] = {};
};

LzhState lz;

[[noreturn]] void badTable() { fail("Bad table\n"); }

// Shifts `n` bits out of the bit buffer; zero bits past the input's end.
void fillbuf(int n) {
    // The top bits are the next ones to decode. With 3 bits left over and n = 5, those 3 go in
    // above the last 2 places, and the top 2 bits of a new byte fill the rest.
    lz.bitbuf = (lz.bitbuf << n) & 0xFFFF;
    while (n > lz.bitcount) {
        n -= lz.bitcount;
        lz.bitbuf |= (lz.subbitbuf << n) & 0xFFFF;
        const int c = tryByte();
        // The look-ahead runs past the last code, so the end of input must not fail here.
        lz.subbitbuf = c < 0 ? 0 : unsigned(c);
        lz.bitcount = 8;
    }
    lz.bitcount -= n;
    lz.bitbuf |= lz.subbitbuf >> lz.bitcount;
    lz.subbitbuf &= (1u << lz.bitcount) - 1;
}

unsigned getbits(int n) {
    // For n = 0 the shift by 16 leaves 0, which decodeP relies on for code 1.
    const unsigned x = lz.bitbuf >> (kBitBufSize - n);
    fillbuf(n);
    return x;
}

// The lookup table of `tableBits` bits for the code lengths `bitLen` of
// `nchar` codes; longer codes continue in a tree of `left`/`right` nodes.
void makeTable(int nchar, const unsigned char* bitLen, int tableBits, uint16_t* table) {
    unsigned count[17] = {}, weight[17], start[18];
    for (int i = 0; i < nchar; ++i) {
        if (bitLen[i] > 16) badTable();
        count[bitLen[i]]++;
    }
    start[1] = 0;
    // Start codes are left-justified in 16 bits. Lengths 1, 2, 2 give start[1] = 0, start[2] =
    // 0x8000 and start[3] = 0x10000, a complete code.
    for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
    // Complete (2^16) or empty; anything else over- or under-subscribes.
    if (start[17] != (1u << 16) && start[17] != 0) badTable();
    const int jutbits = 16 - tableBits;
    int i = 1;
    for (; i <= tableBits; ++i) {
        // Short lengths switch to table indexes, and weight becomes the number of entries a code
        // fills: 64 for a 2-bit code in an 8-bit table. Longer lengths keep 16-bit units.
        start[i] >>= jutbits;
        weight[i] = 1u << (tableBits - i);
    }
    for (; i <= 16; ++i) weight[i] = 1u << (16 - i);
    const unsigned tableSize = 1u << tableBits;
    // Entries no short code fills start empty (tree roots, or all of an
    // empty table), never left from an earlier block.
    for (unsigned k = start[tableBits + 1] >> jutbits; k < tableSize; ++k) table[k] = 0;
    // Nodes are numbered after the symbols, so a value below nchar is a symbol and any other is a
    // node; walkTree's limit must therefore equal the nchar used here.
    unsigned avail = unsigned(nchar);
    // Selects the first bit after the table index; k is shifted left below, so the mask stays put.
    const unsigned mask = 1u << (15 - tableBits);
    for (int ch = 0; ch < nchar; ++ch) {
        const unsigned len = bitLen[ch];
        if (len == 0) continue;
        const unsigned nextcode = start[len] + weight[len];
        if (len <= unsigned(tableBits)) {
            if (nextcode > tableSize) badTable();
            for (unsigned k = start[len]; k < nextcode; ++k) table[k] = uint16_t(ch);
        } else {
            unsigned k = start[len];
            if ((k >> jutbits) >= tableSize) badTable();
            uint16_t* p = &table[k >> jutbits];
            for (unsigned n = len - tableBits; n != 0; --n) {
                if (*p == 0) {
                    if (avail >= 2 * kNC - 1) badTable();
                    lz.right[avail] = lz.left[avail] = 0;
                    *p = uint16_t(avail++);
                }
                p = (k & mask) ? &lz.right[*p] : &lz.left[*p];
                k <<= 1;
            }
            *p = uint16_t(ch);
        }
        start[len] = nextcode;
    }
}

// Follows the tree below a table entry `c` (a node when `c` >= `limit`)
// with the bits after the table's `tableBits`.
unsigned walkTree(unsigned c, unsigned limit, int tableBits) {
    unsigned mask = 1u << (kBitBufSize - 1 - tableBits);
    while (c >= limit) {
        // The mask runs out after 16 bits, the longest code, which also bounds the walk.
        if (mask == 0 || c >= 2 * kNC - 1) badTable();
        c = (lz.bitbuf & mask) ? lz.right[c] : lz.left[c];
        mask >>= 1;
    }
    return c;
}

// Fills ptLen and ptTable, for the pre-codes first and later for the position codes. A count of 0
// means a single symbol for the whole block: its lengths stay 0, so decoding it takes no bits.
void readPtLen(int nn, int nbit, int special) {
    const int n = int(getbits(nbit));
    if (n == 0) {
        const unsigned c = getbits(nbit);
        if (c >= unsigned(nn)) badTable();
        for (int i = 0; i < nn; ++i) lz.ptLen[i] = 0;
        for (uint16_t& t : lz.ptTable) t = uint16_t(c);
        return;
    }
    if (n > nn) badTable();
    int i = 0;
    while (i < n) {
        // Lengths 0 to 6 take 3 bits. From 7 on, each further 1 bit adds one and a 0 bit ends it:
        // 1110 is 7 in 4 bits, 11110 is 8 in 5 bits. Values above 16 are rejected by makeTable.
        unsigned c = lz.bitbuf >> (kBitBufSize - 3);
        if (c == 7) {
            unsigned mask = 1u << (kBitBufSize - 1 - 3);
            while (mask & lz.bitbuf) {
                mask >>= 1;
                ++c;
            }
        }
        fillbuf(c < 7 ? 3 : int(c) - 3);
        lz.ptLen[i++] = static_cast<unsigned char>(c);
        // After the third pre-code length, 2 bits tell how many of the next lengths are zero; the
        // position codes pass -1, which never matches.
        if (i == special) {
            for (int zeros = int(getbits(2)); zeros > 0; --zeros) {
                if (i >= nn) badTable();
                lz.ptLen[i++] = 0;
            }
        }
    }
    while (i < nn) lz.ptLen[i++] = 0;
    makeTable(nn, lz.ptLen, 8, lz.ptTable);
}

// Needs ptTable to hold the pre-codes, since the literal/length code lengths are themselves coded
// with them.
void readCLen() {
    const int n = int(getbits(kCBits));
    if (n == 0) {
        const unsigned c = getbits(kCBits);
        if (c >= unsigned(kNC)) badTable();
        for (unsigned char& l : lz.cLen) l = 0;
        for (uint16_t& t : lz.cTable) t = uint16_t(c);
        return;
    }
    if (n > kNC) badTable();
    int i = 0;
    while (i < n) {
        unsigned c = walkTree(lz.ptTable[lz.bitbuf >> (kBitBufSize - 8)], kNT, 8);
        fillbuf(lz.ptLen[c]);
        if (c <= 2) {
            // Pre-code 0 is one zero length, 1 is a run of 3 to 18, and 2 a run of 20 to 531. The
            // others stand for the length c - 2, so 3 means 1 and 18 means 16.
            int zeros = c == 0 ? 1 : c == 1 ? int(getbits(4)) + 3 : int(getbits(kCBits)) + 20;
            for (; zeros > 0; --zeros) {
                if (i >= kNC) badTable();
                lz.cLen[i++] = 0;
            }
        } else {
            lz.cLen[i++] = static_cast<unsigned char>(c - 2);
        }
    }
    while (i < kNC) lz.cLen[i++] = 0;
    makeTable(kNC, lz.cLen, 12, lz.cTable);
}

// The next literal/length code; kNC at the end of the stream.
unsigned decodeC() {
    // The order of the three reads matters: the last one overwrites the pre-codes in ptTable with
    // the position codes that decodeP uses.
    if (lz.blocksize == 0) {
        lz.blocksize = getbits(16);
        if (lz.blocksize == 0) return kNC;
        readPtLen(kNT, kTBits, 3);
        readCLen();
        readPtLen(kNP, kPBits, -1);
    }
    --lz.blocksize;
    const unsigned j = walkTree(lz.cTable[lz.bitbuf >> (kBitBufSize - 12)], kNC, 12);
    fillbuf(lz.cLen[j]);
    return j;
}

// Code 0 is distance 0; code j otherwise has j - 1 extra bits. Code 5 covers 16 to 31, and code 13
// reaches 8191, the last value the dictionary can hold.
unsigned decodeP() {
    unsigned j = walkTree(lz.ptTable[lz.bitbuf >> (kBitBufSize - 8)], kNP, 8);
    fillbuf(lz.ptLen[j]);
    if (j != 0) j = (1u << (j - 1)) + getbits(int(j - 1));
    return j;
}

}  // namespace

void unlzh() {
    lz = LzhState{};
    // Primes the look-ahead with 16 bits, which must come before the first getbits.
    fillbuf(kBitBufSize);
    unsigned char* const dic = gz.window;
    unsigned r = 0;
    for (;;) {
        const unsigned c = decodeC();
        if (c == unsigned(kNC)) break;
        if (c < 256) {
            dic[r++] = static_cast<unsigned char>(c);
        } else {
            // Distance 0 is the byte just written. The mask wraps around the dictionary: r = 2
            // with distance 4 gives 8189.
            unsigned from = (r - decodeP() - 1) & (kDicSize - 1);
            // Copying byte by byte lets a match overlap its own output, so distance 0 repeats the
            // last byte. Code 256 gives 3 bytes, 509 gives 256.
            for (unsigned n = c - (256 - kThreshold); n > 0; --n) {
                dic[r++] = dic[from];
                from = (from + 1) & (kDicSize - 1);
                // A match may cross the dictionary's end. Writing it out leaves the bytes in
                // place, so later matches can still refer to them.
                if (r == kDicSize) {
                    writeOut(dic, r);
                    r = 0;
                }
            }
            continue;
        }
        if (r == kDicSize) {
            writeOut(dic, r);
            r = 0;
        }
    }
    if (r > 0) writeOut(dic, r);
}

}  // namespace unzip
