// The hexadecimal helpers and the GOST 28147-89 cipher in its four modes.
#include "base/ciphers.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// The S-boxes: k1 substitutes bits 0-3 of a word, k8 bits 28-31.
constexpr unsigned char kSbox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},  // k1
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},  // k2
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},  // k3
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},  // k4
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},  // k5
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},  // k6
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},  // k7
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},  // k8
};

// The expanded tables: one byte of a word through two S-boxes at once.
unsigned char k87[256], k65[256], k43[256], k21[256];

// Needs the tables from kboxinit: until they are filled they hold zeros and every result is 0.
// Each byte of the word is replaced on its own, so only the rotation carries bits from one byte to
// another.
inline uint32_t f(uint32_t x) {
    x = uint32_t(k87[x >> 24 & 255]) << 24 | uint32_t(k65[x >> 16 & 255]) << 16 |
        uint32_t(k43[x >> 8 & 255]) << 8 | k21[x & 255];
    // Rotates left by 11: the top 11 bits come back at the bottom, so 0x80000000 becomes
    // 0x00000400.
    return x << 11 | x >> 21;
}

// The 32 rounds of a block: `order` lists the key word of each round.
inline void rounds32(uint32_t& n1, uint32_t& n2, const unsigned key[8], const uint8_t* order) {
    // Each pass does two rounds with the halves in exchanged roles, which saves a swap after every
    // round. The key addition wraps modulo 2^32.
    for (int r = 0; r < 32; r += 2) {
        n2 ^= f(n1 + key[order[r]]);
        n1 ^= f(n2 + key[order[r + 1]]);
    }
}

constexpr uint8_t kEncryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                       0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
// Exactly kEncryptOrder read backwards, so that deciphering undoes the last round first. A change
// to one table needs the mirrored change in the other.
constexpr uint8_t kDecryptOrder[32] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                       7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

inline void cryptBlock(const unsigned in[2], unsigned out[2], const unsigned key[8],
                       const uint8_t* order) {
    // Both words are copied before anything is written, which lets `in` and `out` be the same
    // array.
    uint32_t n1 = in[0], n2 = in[1];
    rounds32(n1, n2, key, order);
    // The halves go out exchanged, so the same round loop with the reversed key order takes them
    // back to the input.
    out[0] = n2;
    out[1] = n1;
}

// Whole words of a byte buffer that need not be aligned; the buffers hold
// words in the machine's (little-endian) order.
inline uint32_t loadWord(const unsigned char* p) {
    uint32_t w;
    // Copying the bytes avoids a word access through a pointer that may not be aligned for it.
    std::memcpy(&w, p, 4);
    return w;
}
inline void storeWord(unsigned char* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

// ---- Hexadecimal helpers ------------------------------------------------------

char get_char_from_int(char n) { return n < 10 ? char('0' + n) : char('A' + n - 10); }

int get_int_from_char(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

void hex_to_bin(const char* hex, int len, char* out, bool reverse) {
    // Rounds up for an odd length: "ABC" gives the two bytes AB C0, or C0 AB with `reverse`.
    const int bytes = (len + 1) / 2;
    for (int i = 0; i < bytes; ++i) {
        const int high = get_int_from_char(hex[2 * i]);
        // A lone last digit gets a low nibble of 0: nothing after the text
        // is read.
        const int low = 2 * i + 1 < len ? get_int_from_char(hex[2 * i + 1]) : 0;
        out[reverse ? bytes - 1 - i : i] = char(high << 4 | low);
    }
}

void bin_to_hex(const char* data, int count, char* out, int group, char separator) {
    int digits = 0;
    for (int i = 0; i < count; ++i) {
        // Without the unsigned type a byte from 0x80 up could be negative, and its shifted high
        // nibble would fall outside 0 to 15.
        const unsigned char b = static_cast<unsigned char>(data[i]);
        for (int nibble : {b >> 4, b & 15}) {
            *out++ = get_char_from_int(char(nibble));
            ++digits;
            // With `group` 4 the bytes 12 34 56 become "1234", the separator and "56". `out` needs
            // room for two characters per byte plus the separators.
            if (group != 0 && digits % group == 0 && i + 1 < count) *out++ = separator;
        }
    }
}

// ---- GOST 28147-89 ------------------------------------------------------------

void kboxinit() {
    // The high nibble goes through the higher-numbered box of each pair: k87[0x12] takes 15 from
    // k8 and 4 from k7, giving 0xF4.
    for (int x = 0; x < 256; ++x) {
        const int hi = x >> 4, lo = x & 15;
        k87[x] = static_cast<unsigned char>(kSbox[7][hi] << 4 | kSbox[6][lo]);
        k65[x] = static_cast<unsigned char>(kSbox[5][hi] << 4 | kSbox[4][lo]);
        k43[x] = static_cast<unsigned char>(kSbox[3][hi] << 4 | kSbox[2][lo]);
        k21[x] = static_cast<unsigned char>(kSbox[1][hi] << 4 | kSbox[0][lo]);
    }
}

void gostcrypt(const unsigned in[2], unsigned out[2], const unsigned key[8]) {
    cryptBlock(in, out, key, kEncryptOrder);
}

// Only simple substitution needs this direction; the feedback modes below run gostcrypt both ways.
void gostdecrypt(const unsigned in[2], unsigned out[2], const unsigned key[8]) {
    cryptBlock(in, out, key, kDecryptOrder);
}

void gostcfbencrypt(const unsigned*, unsigned* data, int blocks, unsigned iv[2],
                    const unsigned key[8]) {
    for (int b = 0; b < blocks; ++b, data += 2) {
        gostcrypt(iv, iv, key);
        data[0] ^= iv[0];
        data[1] ^= iv[1];
        // The ciphertext just made is the input for the next block's mask.
        iv[0] = data[0];
        iv[1] = data[1];
    }
}

void gostcfbdecrypt(const unsigned*, unsigned* data, int blocks, unsigned iv[2],
                    const unsigned key[8]) {
    for (int b = 0; b < blocks; ++b, data += 2) {
        gostcrypt(iv, iv, key);
        // Keeps the ciphertext before it is overwritten in place, since it, not the plaintext,
        // must feed the next block.
        const unsigned c0 = data[0], c1 = data[1];
        data[0] ^= iv[0];
        data[1] ^= iv[1];
        iv[0] = c0;
        iv[1] = c1;
    }
}

unsigned gostAddCarry(unsigned word, unsigned addend) {
    const unsigned sum = word + addend;
    // A sum below `word` means it wrapped: 0xFFFFFFFF plus 2 gives 1, returned as 2. An exact
    // 0xFFFFFFFF is left as it is.
    return sum < word ? sum + 1 : sum;
}

void gostofb(const unsigned* in, unsigned* out, int blocks, const unsigned iv[2],
             const unsigned key[8]) {
    unsigned counter[2];
    gostcrypt(iv, counter, key);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    for (int b = 0; b < blocks; ++b, src += 8, dst += 8) {
        // The counter steps before its first use, so the enciphered `iv` itself never makes a
        // gamma block.
        counter[0] = gostAddCarry(counter[0], 0x01010101u);
        counter[1] = gostAddCarry(counter[1], 0x01010104u);
        unsigned gamma[2];
        gostcrypt(counter, gamma, key);
        // Both input words are read before an output word is written.
        const uint32_t w0 = loadWord(src), w1 = loadWord(src + 4);
        storeWord(dst, w0 ^ gamma[0]);
        storeWord(dst + 4, w1 ^ gamma[1]);
    }
}

void gostmac(const unsigned* in, int blocks, unsigned out[2], const unsigned key[8]) {
    uint32_t n1 = 0, n2 = 0;
    for (int b = 0; b < blocks; ++b, in += 2) {
        n1 ^= in[0];
        n2 ^= in[1];
        // Sixteen rounds, the key words 0 to 7 twice over. The halves carry over into the next
        // block, so the result depends on every block and on their order.
        for (int r = 0; r < 16; r += 2) {
            n2 ^= f(n1 + key[r & 7]);
            n1 ^= f(n2 + key[(r + 1) & 7]);
        }
    }
    // Unlike cryptBlock, the halves are stored without an exchange.
    out[0] = n1;
    out[1] = n2;
}
