// VunString codecs: MD5 digest, CRC-32, base 64, the own base-32 form,
// hexadecimal pairs, form (URL) encoding and Morse code.
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/debug_env.h"
#include "base/misc.h"
#include "base/vunstring.h"

namespace {

// ---- MD5 --------------------------------------------------------------------

constexpr std::array<uint32_t, 64> kMd5Sines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left rotations of the four rounds, four per round.
constexpr int kMd5Shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Needs n from 1 to 31, because a shift by 32 is undefined for a 32-bit value. The rotations in
// kMd5Shifts run from 4 to 23.
inline uint32_t rotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so the result depends on neither the host's byte order nor the
// alignment of `p`. Each byte is widened before its shift, which keeps the top byte out of the
// sign bit of an int.
inline uint32_t readLittle32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Folds the `blocks` 64-byte blocks at `data` into `state`.
void md5Blocks(uint32_t state[4], const unsigned char* data, size_t blocks) {
    // The state carries over from block to block, so a message may be fed in several calls as long
    // as its blocks stay in order. MD5() relies on this when it sends the padded tail separately.
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t words[16];
        for (int i = 0; i < 16; ++i) words[i] = readLittle32(data + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // Each run of 16 steps is one round with its own mixing function `f` and its own order
            // `g` of reading the words. As an example, step 16 reads word (5 * 16 + 1) % 16 = 1
            // and step 17 reads word 6. Within a round every word is used once.
            switch (i / 16) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
            }
            // Must be computed before the four variables shift along, since it uses their old
            // values. The unsigned sums wrap modulo 2^32, as MD5 requires.
            const uint32_t next =
                b + rotateLeft(a + f + kMd5Sines[i] + words[g], kMd5Shifts[i / 16][i % 4]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        // The block's result is added to the state it started from, not stored over it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
}

// ---- CRC-32 -----------------------------------------------------------------

constexpr std::array<uint32_t, 256> makeCrcTable() {
    // Entry n is the effect of pushing the byte n through the CRC one bit at a time, lowest bit
    // first. For n = 128, seven plain shifts bring the set bit down to 1, and the eighth step
    // yields 0xEDB88320.
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
// Computed at compile time, so no initialisation order has to be considered before CRC32() is
// called.
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// ---- Base 64 ----------------------------------------------------------------

constexpr const char* kBase64Standard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The character of `text` at `j` after skipping CR and LF, -1 at the end; `j`
// moves past it.
int nextBase64Char(const char* text, int n, int& j) {
    while (j < n && (text[j] == '\r' || text[j] == '\n')) ++j;
    // The byte is widened as unsigned so that 0xFF comes back as 255 and cannot be mistaken for
    // the end marker -1.
    return j < n ? static_cast<unsigned char>(text[j++]) : -1;
}

// ---- Morse ------------------------------------------------------------------

constexpr const char* kMorseLetters[26] = {".-",   "-...", "-.-.", "-..",  ".",    "..-.", "--.",
                                           "....", "..",   ".---", "-.-",  ".-..", "--",   "-.",
                                           "---",  ".--.", "--.-", ".-.",  "...",  "-",    "..-",
                                           "...-", ".--",  "-..-", "-.--", "--.."};
constexpr const char* kMorseDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                          ".....", "-....", "--...", "---..", "----."};

struct MorsePunctuation {
    char c;
    const char* code;  // "" for characters that stand as a blank alone
};
// A code may itself hold blanks when the character is sent as several letters, as for '&'. An
// empty code still differs from a null one: morseCode() adds its separating blank for the former
// and nothing for the latter.
constexpr MorsePunctuation kMorsePunctuation[] = {
    {'!', "..-."},   {'"', ".-..-."}, {'&', ".- -. -.."}, {'\'', ".----."}, {'(', "-.--."},
    {')', "-.--.-"}, {'+', ".-.-."},  {',', "--..--"},    {'-', "-....-"},  {'/', "-..-."},
    {':', "---..."}, {';', "-.-.-."}, {'=', "-...-"},     {'?', "..--.."},  {'@', ".- -"},
    {'.', ".-.-.-"}, {'#', ""},       {'$', ""},          {'%', ""},        {'*', ""},
    {'<', ""},       {'>', ""}};

// ASCII letters and digits only, whatever the locale says of other bytes.
bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool isAsciiAlnum(unsigned char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// The code of `c`, null for a character that has none.
const char* morseOf(unsigned char c) {
    // Setting bit 0x20 folds upper case onto lower case, so 'B' and 'b' both give index 1.
    if (isAsciiLetter(c)) return kMorseLetters[(c | 0x20) - 'a'];
    if (c >= '0' && c <= '9') return kMorseDigits[c - '0'];
    for (const MorsePunctuation& p : kMorsePunctuation) {
        if (p.c == static_cast<char>(c)) return p.code;
    }
    return nullptr;
}

// One pass of form decoding over a private string: the new length.
int decodeUrlPass(char* s, int n) {
    // Decoding in place works because each step reads at least as many bytes as it writes, so
    // `out` cannot overtake `i`.
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] == '+') {
            s[out++] = ' ';
        } else if (s[i] == '%') {
            // A digit missing at the end, or a NUL byte, counts as 0 like any
            // other non-digit.
            const char pair[2] = {i + 1 < n && s[i + 1] != '\0' ? s[i + 1] : '0',
                                  i + 2 < n && s[i + 2] != '\0' ? s[i + 2] : '0'};
            s[out++] = hex2bin_(pair);
            i += 2;
        } else {
            s[out++] = s[i];
        }
    }
    return out;
}

}  // namespace

// ---- Digests ------------------------------------------------------------------

VunString VunString::MD5() const {
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const auto* bytes = reinterpret_cast<const unsigned char*>(cs());
    const size_t n = static_cast<size_t>(length());
    md5Blocks(state, bytes, n / 64);

    // The tail, the 0x80 byte, zeros and the 64-bit bit length fill one or
    // two more blocks.
    unsigned char work[128] = {};
    // Only these 0 to 63 bytes are copied; the whole blocks before them were read straight from
    // the string.
    const size_t tail = n % 64;
    std::memcpy(work, bytes + n - tail, tail);
    work[tail] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 bytes after the tail. A tail of 55 just fits, 55
    // + 9 = 64, while a tail of 56 needs a second block.
    const size_t padded = tail < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    // The length counts bits, not bytes, and goes lowest byte first into the last 8 bytes of the
    // padding.
    for (int i = 0; i < 8; ++i) work[padded - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    md5Blocks(state, work, padded / 64);

    VunString out = VunString::reserved(16);
    for (uint32_t word : state) {
        // The digest is 16 raw bytes, each state word lowest byte first. It may contain NUL bytes;
        // toHex() gives the readable form.
        for (int i = 0; i < 4; ++i) out.qAdd(static_cast<char>(word >> (8 * i)));
    }
    out.qTerminate();
    return out;
}

// Takes one table step per byte in place of eight bit steps. The register starts with all bits set
// and is inverted at the end, so an empty string gives 0 and "123456789" gives 0xCBF43926.
unsigned int VunString::CRC32() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cs());
    const int n = length();
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}

// ---- Base 64 and base 32 -------------------------------------------------------

void ConvertToBase64(const char* bytes, int count, VunString& out, const char* alphabet,
                     int lineLength) {
    const char* abc = alphabet != nullptr ? alphabet : kBase64Standard;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    // Four characters per three bytes, and CR LF at most once per character.
    const long room = (static_cast<long>(count) + 2) / 3 * 4;
    // A group of three bytes, even a partial one, takes four characters, so 4 bytes give (4 + 2) /
    // 3 * 4 = 8. The extra 1 covers the remainder of the division.
    const long breaks = lineLength > 0 ? room / lineLength + 1 : room;
    out = VunString::reserved(static_cast<int>(room + 2 * breaks));
    int onLine = 0;
    int carry = 0;  // bits of the group's earlier byte that are not yet written
    for (int i = 0; i < count; ++i) {
        const int b = in[i];
        // Three bytes are cut into four 6-bit values, with `carry` already shifted to its place in
        // the next one. "Ma" goes 77 >> 2 = 19 (T), then 16 | 6 = 22 (W), and leaves 4 (E) for the
        // code after the loop, giving "TWE=".
        switch (i % 3) {
        case 0:
            out.qAdd(abc[b >> 2]);
            carry = (b & 3) << 4;
            onLine += 1;
            break;
        case 1:
            out.qAdd(abc[carry | b >> 4]);
            carry = (b & 15) << 2;
            onLine += 1;
            break;
        default:
            out.qAdd(abc[carry | b >> 6]);
            out.qAdd(abc[b & 63]);
            onLine += 2;
            break;
        }
        // Tested once per input byte: with a lineLength of 76 the break falls after 57 bytes. Text
        // that ends exactly there still gets its CR LF. The final carry and the = signs are
        // written later and are not counted.
        if (onLine >= lineLength) {
            out.qAdd('\r');
            out.qAdd('\n');
            onLine = 0;
        }
    }
    if (count % 3 != 0) {
        out.qAdd(abc[carry]);
        out.qAdd('=');
        if (count % 3 == 1) out.qAdd('=');
    }
    out.qTerminate();
}

// Letters and digits have fixed values, and only entries 62 and 63 are looked up in the alphabet.
// An alphabet that orders the others differently therefore will not decode here. Any other
// character, '=' included, counts as 0 and is not reported.
int base64CharToInt(char ch, const char* alphabet) {
    const char* abc = alphabet != nullptr ? alphabet : kBase64Standard;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == abc[62]) return 62;
    if (ch == abc[63]) return 63;
    return 0;
}

void Base64ToStr(const VunString& text, VunString& out, const char* alphabet) {
    const char* s = text.cs();
    const int n = text.length();
    // Whole groups give three bytes each, and the added 3 leaves room for a partial last group.
    out = VunString::reserved(n / 4 * 3 + 3);
    int j = 0;
    for (;;) {
        const int c1 = nextBase64Char(s, n, j);
        // An = sign in the first place of a group ends the decoding, whatever follows it.
        if (c1 < 0 || c1 == '=') break;
        const int c2 = nextBase64Char(s, n, j);
        if (c2 < 0) break;  // a lone last character gives nothing
        int c3 = nextBase64Char(s, n, j);
        int c4 = c3 < 0 ? -1 : nextBase64Char(s, n, j);
        // Missing padding is treated as if it were written, so "TWE" decodes like "TWE=".
        if (c3 < 0) c3 = '=';
        if (c4 < 0) c4 = '=';
        const int v1 = base64CharToInt(static_cast<char>(c1), alphabet);
        const int v2 = base64CharToInt(static_cast<char>(c2), alphabet);
        const int v3 = base64CharToInt(static_cast<char>(c3), alphabet);
        const int v4 = base64CharToInt(static_cast<char>(c4), alphabet);
        // For "TWE=" the values are 19, 22 and 4: 19 << 2 | 22 >> 4 is 77 (M), and 6 << 4 | 4 >> 2
        // is 97 (a). The fourth character is '=', so no third byte is added.
        out.qAdd(static_cast<char>(v1 << 2 | v2 >> 4));
        if (c3 != '=') out.qAdd(static_cast<char>((v2 & 15) << 4 | v3 >> 2));
        if (c4 != '=') out.qAdd(static_cast<char>((v3 & 3) << 6 | v4));
    }
    out.qTerminate();
}

VunString VunString::toBase64(const char* alphabet, int lineLength) const {
    VunString out;
    ConvertToBase64(cs(), length(), out, alphabet, lineLength);
    return out;
}

// Takes the bits lowest first, unlike base 64, and writes no padding characters. The byte 97 gives
// 97 & 31 = 1 and then the remaining 3, so "a" becomes "13". The alphabet leaves out l, u, y and
// z.
VunString VunString::toBase32() const {
    static const char kAlphabet[] = "0123456789abcdefghijkmnopqrstvwx";
    const auto* bytes = reinterpret_cast<const unsigned char*>(cs());
    const int n = length();
    VunString out = VunString::reserved(static_cast<int>((8L * n + 4) / 5));
    unsigned int bits = 0;  // unread bits, the next one lowest
    int held = 0;
    for (int i = 0; i < n; ++i) {
        // Fewer than 5 bits remain from the previous byte, so at most 12 are held at once.
        bits |= static_cast<unsigned int>(bytes[i]) << held;
        held += 8;
        for (; held >= 5; held -= 5, bits >>= 5) out.qAdd(kAlphabet[bits & 31]);
    }
    // The last 1 to 4 bits form a character of their own, with zeros in its upper places.
    if (held > 0) out.qAdd(kAlphabet[bits & 31]);
    out.qTerminate();
    return out;
}

// ---- Hexadecimal pairs ------------------------------------------------------------

VunString VunString::toHex() const {
    const int n = length();
    VunString out = VunString::reserved(2 * n);
    char pair[2];
    for (int i = 0; i < n; ++i) out.qAdd(2, bin2hex_(pair, cs()[i]));
    out.qTerminate();
    return out;
}

// ORs one digit into `target`, with nibble 1 as the high half and 0 as the low half. The half
// being filled must be zero beforehand, which is why fromHexPairs() starts each byte at 0.
void readHexCharTo(char h, char& target, int nibble) {
    VUN_CHECK_TEXT(std::isxdigit(static_cast<unsigned char>(h)) != 0, "isxdigit(h)");
    // Digits sort before letters in ASCII, so one comparison separates them. Bit 0x20 makes 'F'
    // and 'f' both 15.
    const int value = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
    target = static_cast<char>(target | value << (4 * nibble));
}

VunString VunString::fromHexPairs(const VunString& m, int delimiter_len) {
    const int unit = 2 + delimiter_len;
    // A remainder of 1 means that the last pair lacks its second digit. A missing delimiter after
    // the last pair is accepted: "ab cd" with a delimiter of 1 has 5 % 3 = 2 and gives (5 + 2) / 3
    // = 2 bytes. The delimiter characters themselves are not examined.
    VUN_CHECK_TEXT(m.length() % unit != 1, "m.length()%(2+delimiter_len) != 1");
    const int count = (m.length() + unit - 1) / unit;
    VunString out = VunString::reserved(count);
    for (int i = 0; i < count; ++i) {
        char byte = 0;
        readHexCharTo(m.cs()[i * unit], byte, 1);
        readHexCharTo(m.cs()[i * unit + 1], byte, 0);
        out.qAdd(byte);
    }
    out.qTerminate();
    return out;
}

// ---- Form encoding ----------------------------------------------------------------

VunString VunString::encodeURL() const {
    const int n = length();
    // The worst case is every byte becoming a percent sign and two digits. Punctuation such as '-'
    // and '.' is escaped too, and so is '+', which keeps it distinct from an encoded space.
    VunString out = VunString::reserved(3 * n);
    for (int i = 0; i < n; ++i) {
        const char c = cs()[i];
        if (c == ' ') {
            out.qAdd('+');
        } else if (isAsciiAlnum(static_cast<unsigned char>(c))) {
            out.qAdd(c);
        } else {
            char pair[2];
            out.qAdd('%');
            out.qAdd(2, bin2hex_(pair, c));
        }
    }
    out.qTerminate();
    return out;
}

// Decodes in place, and the length can only shrink or stay the same. With `twice` the second pass
// reads the output of the first, so "%2541" becomes "%41" and then "A".
void VunString::decodeURL(bool twice) {
    if (isEmpty()) return;
    char* s = chars();
    int n = decodeUrlPass(s, length());
    if (twice) n = decodeUrlPass(s, n);
    resize(n);
}

// ---- Morse code --------------------------------------------------------------------

VunString VunString::morseCode() const {
    const int n = length();
    VunString out("");
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(cs()[i]);
        // The two blanks added here join the one that follows each code, so words stand three
        // blanks apart: "a b" gives ".-   -...". Characters without a code are dropped.
        if (std::isspace(c)) {
            out += "  ";
        } else if (const char* code = morseOf(c)) {
            out += code;
            out.append(' ');
        }
    }
    // Removes the separator after the last code. The check covers texts in which no character
    // produced output.
    if (!out.isEmpty()) out.resize(out.length() - 1);
    return out;
}
