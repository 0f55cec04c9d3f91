// The hexadecimal helpers, GOST 28147-89 in its four modes (known vectors
// and, where libgcrypt is present, agreement with it on random keys and
// data) and the password text cipher.
#include "base/ciphers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef VUN_HAVE_GCRYPT
#include <gcrypt.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;

// Builds n bytes in arithmetic progression from first. The sum is formed as int and cut to a byte,
// so a run past 255 wraps to 0. With delta -1 it counts down: counting(9, 8, -1) gives 9, 8, 7 and
// so on to 2.
Bytes counting(unsigned char first, int n, int delta = 1) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(first + i * delta));
    return b;
}

// Byte buffers to and from the cipher's words (little-endian).
std::vector<unsigned> words(const Bytes& b) {
    // Only whole words are taken: a tail of one to three bytes would be dropped, so callers pass
    // lengths that divide by four.
    std::vector<unsigned> w(b.size() / 4);
    // A plain copy keeps the bytes in memory order, so the word values follow the host's byte
    // order and bytesOf gives back the same bytes.
    std::memcpy(w.data(), b.data(), w.size() * 4);
    return w;
}
// n counts words, not bytes or cipher blocks. A block is two words, so three blocks are read back
// with n = 6.
Bytes bytesOf(const unsigned* w, int n) {
    Bytes b(size_t(n) * 4);
    std::memcpy(b.data(), w, b.size());
    return b;
}

class Ciphers : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a test run alone or in another order still has
    // kboxinit called before its first cipher call.
    void SetUp() override { kboxinit(); }
    // Eight words made of the bytes 0x00 to 0x1F. The known vectors below were taken under this
    // key, so changing it invalidates all of them.
    const std::vector<unsigned> key = words(counting(0, 32));
};

TEST(HexHelpers, DigitsBothWays) {
    for (int n = 0; n < 16; ++n) {
        const char d = get_char_from_int(char(n));
        // Digits are written in upper case, while reading takes both cases.
        EXPECT_EQ(d, "0123456789ABCDEF"[n]);
        EXPECT_EQ(get_int_from_char(d), n);
    }
    EXPECT_EQ(get_int_from_char('f'), 15);
    // A character that is no hexadecimal digit reads as 0, with no error, so a caller cannot tell
    // 'G' from '0' by the result.
    EXPECT_EQ(get_int_from_char('G'), 0);
}

// The group length counts hexadecimal digits, not bytes: 4 puts a separator after every two bytes,
// so three bytes give "0102 03". Group 0 means no separators. None follows the last group, as two
// bytes with group 4 give "0102", and a count of zero or below writes nothing.
TEST(HexHelpers, BinToHexGroups) {
    const char data[] = {1, 2, 3};
    struct Row {
        int count, group;
        std::string expected;
    } rows[] = {{3, 4, "0102 03"},  {3, 0, "010203"}, {2, 4, "0102"},
                {3, 2, "01 02 03"}, {0, 2, ""},       {-1, 0, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        char out[16];
        // The filler shows where writing stopped. The check after the text expects '#' still
        // there, which proves that neither a trailing separator nor a terminating zero is written;
        // callers must end the string themselves.
        std::memset(out, '#', sizeof out);
        bin_to_hex(data, r.count, out, r.group, ' ');
        EXPECT_EQ(std::string(out, r.expected.size()), r.expected);
        EXPECT_EQ(out[r.expected.size()], '#');
    }
}

// An odd digit count leaves the last byte's low half zero, so "ABC" gives AB C0. In "1G" the bad
// digit counts as 0 and gives 0x10. The reverse flag turns round the order of the bytes but not of
// the two digits within one.
TEST(HexHelpers, HexToBin) {
    struct Row {
        std::string hex;
        bool reverse;
        Bytes expected;
    } rows[] = {{"1G", false, {0x10}},
                {"ABC", false, {0xAB, 0xC0}},
                {"0a1B2c", false, {0x0A, 0x1B, 0x2C}},
                {"0a1B2c", true, {0x2C, 0x1B, 0x0A}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        // The text in a block of exactly its length: an odd count must not
        // read past it.
        std::vector<char> text(r.hex.begin(), r.hex.end());
        // Sized to the exact result, which is half the digit count rounded up, so hex_to_bin has
        // no spare room behind its output.
        std::vector<char> out(r.expected.size());
        hex_to_bin(text.data(), int(text.size()), out.data(), r.reverse);
        EXPECT_EQ(Bytes(out.begin(), out.end()), r.expected);
    }
}

TEST_F(Ciphers, KnownBlockAndRoundTrip) {
    const std::vector<unsigned> plain = words(counting(1, 8));
    // One block is two words; gostcrypt and gostdecrypt take exactly one block per call.
    unsigned out[2], back[2];
    gostcrypt(plain.data(), out, key.data());
    EXPECT_EQ(bytesOf(out, 2), (Bytes{0x1B, 0xE9, 0x64, 0x89, 0xDC, 0x52, 0x8C, 0x43}));
    gostdecrypt(out, back, key.data());
    EXPECT_EQ(bytesOf(back, 2), counting(1, 8));
    // In place.
    gostcrypt(back, back, key.data());
    // Input and output may be the same buffer. The libgcrypt comparison relies on this when it
    // enciphers its data in place.
    EXPECT_EQ(bytesOf(back, 2), bytesOf(out, 2));
}

// Three blocks go through cipher feedback in place, are deciphered again, and the same plaintext
// is then used for the MAC.
TEST_F(Ciphers, FeedbackKnownVectorAndMac) {
    const Bytes plain = counting(0x64, 24);
    std::vector<unsigned> data = words(plain);
    const std::vector<unsigned> iv0 = words(counting(9, 8, -1));
    // A writable copy, because the call advances the register. iv0 stays untouched so that
    // deciphering can start from the same value.
    unsigned iv[2] = {iv0[0], iv0[1]};
    gostcfbencrypt(nullptr, data.data(), 3, iv, key.data());
    EXPECT_EQ(bytesOf(data.data(), 6),
              (Bytes{0x7D, 0xA8, 0xA0, 0xB0, 0x26, 0xB7, 0xC4, 0xFA, 0x57, 0x4D, 0x97, 0x41,
                     0x18, 0xB3, 0xDB, 0x34, 0x80, 0x89, 0x34, 0x7A, 0x92, 0x25, 0x49, 0xFB}));
    // The register now holds the last ciphertext block.
    EXPECT_EQ(iv[0], data[4]);
    // Three blocks are six words, so the last block is words 4 and 5. Keeping it in the register
    // is what lets a later call carry on the stream.
    EXPECT_EQ(iv[1], data[5]);

    // Deciphering in two calls continues one stream.
    unsigned div[2] = {iv0[0], iv0[1]};
    gostcfbdecrypt(nullptr, data.data(), 1, div, key.data());
    // The data pointer moves on by two words, one block, and div is passed on as the first call
    // left it. Resetting it here would garble the second block.
    gostcfbdecrypt(nullptr, data.data() + 2, 2, div, key.data());
    EXPECT_EQ(bytesOf(data.data(), 6), plain);

    unsigned mac[2];
    gostmac(words(plain).data(), 3, mac, key.data());
    EXPECT_EQ(bytesOf(mac, 2), (Bytes{0x9F, 0xB7, 0x05, 0x22, 0x61, 0xE1, 0xE4, 0x74}));
    // With no blocks the data pointer may be null. The array still holds the previous MAC, so the
    // zeros below prove that the result is written even for empty input.
    gostmac(nullptr, 0, mac, key.data());
    EXPECT_EQ(mac[0], 0u);
    EXPECT_EQ(mac[1], 0u);
}

TEST_F(Ciphers, GammaKnownVector) {
    const std::vector<unsigned> synchro = words(counting(0, 8));
    std::vector<unsigned> in(4, 0), out(4, 0);
    // The input is all zero, so the output is the gamma itself and the vector pins the generator
    // without any plaintext mixed in.
    gostofb(in.data(), out.data(), 2, synchro.data(), key.data());
    EXPECT_EQ(bytesOf(out.data(), 4), (Bytes{0x0D, 0x2E, 0xE8, 0x0A, 0x5A, 0xD3, 0x36, 0x34, 0xE1,
                                             0xDF, 0x1D, 0xB3, 0xB0, 0xA9, 0x91, 0x57}));
}

TEST_F(Ciphers, GammaCounterCarriesAroundOnBothWords) {
    // The carry out of 32 bits is added back at the bottom. 0xFEFEFF00 + 0x01010101 is
    // 0x100000001: the low word 1 plus the carry 1 gives 2. The last case has no carry and is a
    // plain sum.
    EXPECT_EQ(gostAddCarry(0xFEFEFF00u, 0x01010101u), 0x00000002u);
    EXPECT_EQ(gostAddCarry(0xFEFEFF00u, 0x01010104u), 0x00000005u);
    EXPECT_EQ(gostAddCarry(1u, 0x01010101u), 0x01010102u);
}

TEST_F(Ciphers, GammaZeroBlocksAndUnalignedInPlace) {
    const unsigned synchro[2] = {0x12345678u, 0x9ABCDEF0u};
    // Five blocks plus one leading byte. Starting at buf + 1 gives the cipher an address off by
    // one from the array's start, and the spare byte shows any write before the range.
    unsigned char buf[8 * 5 + 1];
    std::memset(buf, 0xAA, sizeof buf);
    gostofb(reinterpret_cast<unsigned*>(buf + 1), reinterpret_cast<unsigned*>(buf + 1), 0, synchro,
            key.data());
    // Zero blocks must leave the buffer as it was, the byte in front included.
    for (unsigned char c : buf) ASSERT_EQ(c, 0xAA);

    for (size_t i = 0; i < sizeof buf; ++i) buf[i] = static_cast<unsigned char>(i * 7);
    const Bytes original(buf, buf + sizeof buf);
    unsigned* odd = reinterpret_cast<unsigned*>(buf + 1);
    gostofb(odd, odd, 5, synchro, key.data());
    EXPECT_NE(Bytes(buf, buf + sizeof buf), original);
    EXPECT_EQ(buf[0], original[0]);
    // The gamma depends only on the key and synchro, which the first call does not change, so a
    // second pass produces the same gamma and cancels the first.
    gostofb(odd, odd, 5, synchro, key.data());
    EXPECT_EQ(Bytes(buf, buf + sizeof buf), original);
}

#ifdef VUN_HAVE_GCRYPT
// libgcrypt's GOST 28147-89 with the same S-boxes, one mode at a time.
Bytes gcryptCipher(int mode, const Bytes& key, const Bytes& iv, const Bytes& data) {
    gcry_cipher_hd_t h;
    // Failures are reported with EXPECT because ASSERT returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, mode, 0), 0u);
    // The S-box set must be the one kboxinit prepares, or every comparison would differ. The cast
    // is needed because the control call takes a non-const pointer.
    EXPECT_EQ(gcry_cipher_ctl(h, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.2.2.30.0"), 0), 0u);
    EXPECT_EQ(gcry_cipher_setkey(h, key.data(), key.size()), 0u);
    // ECB has no initial vector; its caller passes an empty one and the step is skipped.
    if (!iv.empty()) {
        EXPECT_EQ(gcry_cipher_setiv(h, iv.data(), iv.size()), 0u);
    }
    Bytes out(data.size());
    EXPECT_EQ(gcry_cipher_encrypt(h, out.data(), out.size(), data.data(), data.size()), 0u);
    gcry_cipher_close(h);
    return out;
}

Bytes gcryptMac(const Bytes& key, const Bytes& data) {
    gcry_mac_hd_t h;
    EXPECT_EQ(gcry_mac_open(&h, GCRY_MAC_GOST28147_IMIT, 0, nullptr), 0u);
    EXPECT_EQ(gcry_mac_ctl(h, GCRYCTL_SET_SBOX, const_cast<char*>("1.2.643.2.2.30.0"), 0), 0u);
    EXPECT_EQ(gcry_mac_setkey(h, key.data(), key.size()), 0u);
    EXPECT_EQ(gcry_mac_write(h, data.data(), data.size()), 0u);
    Bytes out(8);
    // In and out: the room offered on entry, the length delivered afterwards. All eight bytes are
    // asked for because gostmac fills two words.
    size_t len = out.size();
    EXPECT_EQ(gcry_mac_read(h, out.data(), &len), 0u);
    out.resize(len);
    gcry_mac_close(h);
    return out;
}

TEST_F(Ciphers, AgreeWithLibgcrypt) {
    // libgcrypt requires this call before its other functions, as it also initialises the library.
    ASSERT_NE(gcry_check_version(nullptr), nullptr);
    // A fixed seed gives the same keys and data on each run, so a failing round number can be
    // reproduced.
    std::mt19937 gen(20261217);
    auto random = [&](size_t n) {
        Bytes b(n);
        for (auto& c : b) c = static_cast<unsigned char>(gen());
        return b;
    };
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const Bytes keyBytes = random(32), ivBytes = random(8);
        // Two to nine whole blocks; no padding is involved in any of the modes.
        const int blocks = 2 + int(gen() % 8);
        const Bytes plain = random(size_t(blocks) * 8);
        const std::vector<unsigned> k = words(keyBytes);

        std::vector<unsigned> data = words(plain);
        // gostcrypt knows only single blocks, so enciphering each one independently is what makes
        // this ECB.
        for (int b = 0; b < blocks; ++b) gostcrypt(&data[2 * b], &data[2 * b], k.data());
        EXPECT_EQ(bytesOf(data.data(), 2 * blocks),
                  gcryptCipher(GCRY_CIPHER_MODE_ECB, keyBytes, {}, plain));

        // The ECB pass overwrote data, so the plaintext is loaded again.
        data = words(plain);
        std::vector<unsigned> iv = words(ivBytes);
        gostcfbencrypt(nullptr, data.data(), blocks, iv.data(), k.data());
        EXPECT_EQ(bytesOf(data.data(), 2 * blocks),
                  gcryptCipher(GCRY_CIPHER_MODE_CFB, keyBytes, ivBytes, plain));

        unsigned mac[2];
        gostmac(words(plain).data(), blocks, mac, k.data());
        EXPECT_EQ(bytesOf(mac, 2), gcryptMac(keyBytes, plain));
    }
}
#endif

// ---- The password text cipher ---------------------------------------------------

struct TextKey {
    unsigned char marks[256];
    unsigned char pairing[94];
    int start = 0, step = 0;
    explicit TextKey(const char* password) {
        // crit fills both tables and both numbers from the password; crbf needs all four.
        EXPECT_TRUE(crit(marks, pairing, password, start, step));
    }
    std::string run(std::string text) const {
        // Works on a copy of start, since crbf advances the number it is given. Each run therefore
        // begins at the same place, and running a result again deciphers it.
        int running = start;
        crbf(text.data(), int(text.size()), running, step, marks, pairing);
        return text;
    }
};

TEST(TextCipher, KeyRangesAndInvolution) {
    for (const char* password : {"", "jarvelo", "\xE9t\xE9", "a", "0123456789abcdef0123"}) {
        SCOPED_TRACE(password);
        const TextKey k(password);
        EXPECT_GE(k.start, 0);
        EXPECT_LE(k.start, 93);
        EXPECT_GE(k.step, 1);
        EXPECT_LE(k.step, 93);
        for (int i = 0; i < 94; ++i) {
            // Entries are stored with 94 added, so a valid one lies between 94 and 187.
            const int partner = k.pairing[i] - 94;
            ASSERT_GE(partner, 0);
            ASSERT_LT(partner, 94);
            // Pairs point at each other. This symmetry is what lets one routine both encipher and
            // decipher.
            EXPECT_EQ(k.pairing[partner] - 94, i);
            // Partners differ in parity, so no index is ever paired with itself.
            EXPECT_NE(partner % 2, i % 2);
        }
        // The marks are unsigned, so a sum of zero means each is zero. These are the neighbours
        // just outside the two marked ranges; the next line takes their end points, 32 to 125 and
        // 160 to 253, each 94 values wide like the pairing table.
        EXPECT_EQ(k.marks[31] + k.marks['~'] + k.marks[127] + k.marks[159] + k.marks[254], 0);
        EXPECT_EQ(k.marks[' '] + k.marks['}'] + k.marks[160] + k.marks[253], 4);
    }
    // A password starting above 127 is hashed like any other.
    EXPECT_NE(TextKey("\xE9t\xE9").run("same text"), TextKey("\x69t\xE9").run("same text"));
}

TEST(TextCipher, UnmarkedBytesAreLeftAlone) {
    const TextKey k("jarvelo");
    std::string text = "\t\n~~\x7F\r\xFF";
    int running = k.start;
    crbf(text.data(), int(text.size()), running, k.step, k.marks, k.pairing);
    EXPECT_EQ(text, "\t\n~~\x7F\r\xFF");
    // Unmarked bytes do not advance the running number either, so line breaks have no influence on
    // how the text after them is enciphered.
    EXPECT_EQ(running, k.start);
}

TEST(TextCipher, RoundTripKeepsClasses) {
    std::string text;
    for (int c = 0; c < 256; ++c) text += char(c);
    text += "The quick brown fox, 1234567890 times {over} [the] lazy dog!";
    for (const char* password : {"jarvelo", "", "\xC3\xA9l\xC3\xA8ve", "x"}) {
        SCOPED_TRACE(password);
        const TextKey k(password);
        const std::string cipher = k.run(text);
        EXPECT_NE(cipher, text);
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char p = static_cast<unsigned char>(text[i]);
            const unsigned char c = static_cast<unsigned char>(cipher[i]);
            ASSERT_EQ(k.marks[p], k.marks[c]) << i;
            // A byte stays in its half of the code table: ASCII text never turns into high bytes,
            // nor the reverse.
            ASSERT_EQ(p & 0x80, c & 0x80) << i;
            if (k.marks[p] == 0) {
                ASSERT_EQ(p, c) << i;
            }
        }
        EXPECT_EQ(k.run(cipher), text);
        // In pieces, the running number carried over.
        std::string pieces = text;
        int running = k.start;
        crbf(pieces.data(), 100, running, k.step, k.marks, k.pairing);
        // The cut at 100 falls among marked bytes, so the second call matches only if it goes on
        // from the number the first one left.
        crbf(pieces.data() + 100, int(pieces.size()) - 100, running, k.step, k.marks, k.pairing);
        EXPECT_EQ(pieces, cipher);
    }
}

// Pins the key derivation: a change of its constants makes every text
// enciphered before unreadable.
TEST(TextCipher, GoldenVector) {
    // The '~' stays at its place, and the two equal \xE9 bytes come out as \xCC and \xC2 because
    // the running number moves between them.
    EXPECT_EQ(TextKey("jarvelo").run("Hello, World! 0123 ~\xE9t\xE9"),
              std::string("O:e3<1axjs=WL9qX?&%~\xCC"
                          "'\xC2"));
}

}  // namespace
