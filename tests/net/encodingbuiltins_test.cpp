// The byte forms behind Transform and the text ciphers behind Crypt and
// Decrypt: hexadecimal digits, the item compressor's size checks, both GOST
// layouts and the password cipher with its default from the environment.
// Damaged enciphered and compressed inputs are replayed cut and flipped.
#include "net/encodingbuiltins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base/ciphers.h"
#include "base/vunbitset.h"
#include "hex_bytes.h"

namespace {

// Checks the encoding functions by known answers, by round trips and by inputs damaged on purpose.
// Strings that hold NUL bytes are built here from a pointer and a count, so the NUL stays part of
// the text. `replayDamaged` hands cut and changed copies of a good input to a check that accepts
// either a refusal or a result within bounds. The two fixtures carry the shared state: `GostText`
// makes one key before each cipher test, and `PasswordVariable` clears the environment's password
// for a test and puts it back.
VunString bytes(const char* s, int n) { return VunString(s, n); }

// Runs `check` over every cut of `good` and over seeded byte flips of it.
template <class Check>
void replayDamaged(const VunString& good, Check check) {
    const std::string whole(good.cs(), size_t(good.length()));
    // The bound is inclusive: the first cut is the empty input and the last is the whole,
    // undamaged one, so a check must also accept success.
    for (size_t len = 0; len <= whole.size(); ++len) check(bytes(whole.data(), int(len)));
    // The seed is fixed, so a failing round comes back with the same bytes on the next run.
    std::mt19937 gen(20261218);
    for (int round = 0; round < 400; ++round) {
        std::string s = whole;
        // One to three bytes are replaced. Two picks may hit one position, and a new byte may
        // equal the old one, so a round can leave the input as it was.
        const int flips = 1 + int(gen() % 3);
        // The test for an empty string keeps the modulus from being zero.
        for (int f = 0; f < flips && !s.empty(); ++f) s[gen() % s.size()] = char(gen());
        check(bytes(s.data(), int(s.size())));
    }
}

class GostText : public ::testing::Test {
protected:
    void SetUp() override {
        kboxinit();
        // The 64 digits come in both letter cases. A failed ASSERT in SetUp keeps the test body
        // from running with an unfilled key.
        ASSERT_TRUE(gostKeyOfHex(VunString("0123456789ABCDEF0123456789ABCDEF"
                                           "0123456789abcdef0123456789abcdef"),
                                 key_));
    }
    // Eight 32-bit words hold the 256 bits that 64 hexadecimal digits give.
    unsigned key_[8];
};

TEST(HexForms, BytesAndDigits) {
    struct Row {
        VunString bytes;
        const char* hex;
    };
    // Inside `Row` the name `bytes` is a field; here it is the helper function again. Each row is
    // checked in both directions.
    const Row rows[] = {
        {bytes("\x00\xAB", 2), "00AB"},
        {VunString(""), ""},
        {bytes("a\0b", 3), "610062"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hex);
        EXPECT_EQ(hexOfBytes(r.bytes), VunString(r.hex));
        EXPECT_EQ(bytesOfHex(VunString(r.hex)), r.bytes);
    }
    // An odd last digit is ignored; any non-digit counts as 0; either case.
    EXPECT_EQ(hexBytes(bytesOfHex(VunString("abc"))), "AB");
    // The pair "zz" counts as two zero digits and gives 00; "4a" gives 4A.
    EXPECT_EQ(hexBytes(bytesOfHex(VunString("zz4a"))), "00 4A");
}

TEST(HexForms, BitsByWholeBytes) {
    // Of twelve set bits the first eight make one whole byte, FF; the last four are dropped. By
    // the same rule seven bits give no digits.
    VunBitSet bits(12, 1);
    EXPECT_EQ(hexOfBits(bits), VunString("FF"));
    VunBitSet low(16, 0);
    low.qSetBit(0);
    low.qSetBit(9);
    // Bit 0 is the lowest bit of the first byte, giving 01; bit 9 is bit 1 of the second byte,
    // giving 02.
    EXPECT_EQ(hexOfBits(low), VunString("0102"));
    EXPECT_EQ(hexOfBits(VunBitSet(7, 1)), VunString(""));
}

TEST(ItemCodec, SizesAndErrors) {
    VunString packed;
    // Ten bytes do not divide into items of three, so the count is refused; items of five give
    // two.
    EXPECT_EQ(compressItems(VunString("0123456789"), 3, packed), ItemCodecError::ItemCount);
    EXPECT_EQ(compressItems(VunString("ab"), 0, packed), ItemCodecError::ItemSize);
    ASSERT_EQ(compressItems(VunString("0123456789"), 5, packed), ItemCodecError::None);
    VunString items;
    ASSERT_EQ(decompressItems(packed, 5, 2, items), ItemCodecError::None);
    EXPECT_EQ(items, VunString("0123456789"));
    // A zero count or size is reported as a wrong argument, apart from `Damaged`, which speaks of
    // the packed bytes.
    EXPECT_EQ(decompressItems(packed, 5, 0, items), ItemCodecError::SizeAndNumber);
    EXPECT_EQ(decompressItems(packed, 0, 2, items), ItemCodecError::SizeAndNumber);
    // Three items of five would need 15 bytes, but the packed text holds ten.
    EXPECT_EQ(decompressItems(packed, 5, 3, items), ItemCodecError::Damaged);
}

// The size of a decompressed text is worked in 64 bits and checked before
// anything is allocated: 2 x 1073741825 bytes passes the largest string,
// and a stored form cannot hold more items than its bytes.
TEST(ItemCodec, HugeCountsFailBeforeAllocating) {
    VunString repeated;
    ASSERT_EQ(compressItems(VunString("abababab"), 2, repeated), ItemCodecError::None);
    VunString items;
    // The product is 2147483650, three more than the largest signed 32-bit number.
    EXPECT_EQ(decompressItems(repeated, 2, 1073741825, items), ItemCodecError::Damaged);
    // 65536 x 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic and look like a small
    // size.
    EXPECT_EQ(decompressItems(repeated, 65536, 65536, items), ItemCodecError::Damaged);
    VunString stored;
    ASSERT_EQ(compressItems(VunString("aab"), 1, stored), ItemCodecError::None);
    EXPECT_EQ(hexBytes(stored), "00 61 61 62");
    // A billion bytes would still fit a signed 32-bit length, so here the refusal rests on the
    // three stored bytes.
    EXPECT_EQ(decompressItems(stored, 1, 1000000000, items), ItemCodecError::Damaged);
}

TEST(ItemCodec, DamagedInputFailsCleanly) {
    VunString packed;
    // 21 bytes make seven items of three, the numbers the check below asks for.
    ASSERT_EQ(compressItems(VunString("abcabcabdabcabcxyzabc"), 3, packed), ItemCodecError::None);
    replayDamaged(packed, [](const VunString& damaged) {
        VunString items;
        const ItemCodecError e = decompressItems(damaged, 3, 7, items);
        // Damage may still leave a readable form, so success is allowed, but then the length must
        // be exactly 7 x 3.
        EXPECT_TRUE(e == ItemCodecError::None || e == ItemCodecError::Damaged);
        if (e == ItemCodecError::None) {
            EXPECT_EQ(items.length(), 21);
        }
    });
}

TEST_F(GostText, LengthsAndRoundTrip) {
    struct Row {
        const char* text;
        int length;
    };
    // Byte 0, the 8-byte synchro, then whole blocks; the empty text stays
    // one byte.
    const Row rows[] = {{"12345678", 17}, {"123456789", 25}, {"", 1}, {"hello world", 25}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        VunString sealed;
        ASSERT_TRUE(gostEncipherRandom(VunString(r.text), key_, sealed));
        // For "123456789" that is 1 + 8 + 16 = 25, since nine bytes need two blocks; eight bytes
        // fill one block exactly and give 17.
        EXPECT_EQ(sealed.length(), r.length);
        VunString plain;
        ASSERT_TRUE(gostDecipher(sealed, key_, plain));
        EXPECT_EQ(plain, VunString(r.text));
    }
}

TEST_F(GostText, SynchroIsFreshAndCarried) {
    VunString a;
    VunString b;
    ASSERT_TRUE(gostEncipherRandom(VunString("same text"), key_, a));
    ASSERT_TRUE(gostEncipherRandom(VunString("same text"), key_, b));
    EXPECT_NE(a, b);
    const unsigned synchro[2] = {0x01020304u, 0x05060708u};
    const VunString fixed = gostEncipher(VunString("abc"), key_, synchro);
    // Three bytes of text leave a pad of 5, and the high bit marks the layout that carries its
    // synchro: 0x80 + 5 = 0x85. Each synchro word follows with its lowest byte first.
    EXPECT_EQ(hexBytes(fixed.at(0, 9)), "85 04 03 02 01 08 07 06 05");
}

// Texts in the older layout (pad count, then blocks under the fixed
// synchro) still decipher.
TEST_F(GostText, FixedSynchroLayoutStillReads) {
    const char plain[] = "a fixed text";  // 12 bytes: two blocks, pad 4
    // Zeroed first, so the four bytes after the text are defined padding.
    unsigned char block[16] = {};
    std::memcpy(block, plain, 12);
    unsigned words[4];
    std::memcpy(words, block, 16);
    // Enciphers in place; the count 2 is in blocks of eight bytes, which are the four words.
    gostofb(words, words, 2, kGostFixedSynchro, key_);
    VunString old(1, char(4));
    old += VunString(reinterpret_cast<const char*>(words), 16);
    VunString back;
    ASSERT_TRUE(gostDecipher(old, key_, back));
    EXPECT_EQ(back, VunString(plain));
    VunString empty;
    ASSERT_TRUE(gostDecipher(VunString("", 1), key_, empty));
    EXPECT_EQ(empty.length(), 0);
}

TEST_F(GostText, WrongLayoutsAreRefused) {
    // The literals are split after the first byte because a hexadecimal escape would otherwise
    // take the following digits into itself. "xy" is refused too: one byte after the first is no
    // whole block.
    const VunString rows[] = {
        VunString("xy"),
        bytes("\x09"
              "12345678",
              9),  // pad beyond the blocks
        bytes("\x88"
              "1234567812345678",
              17),  // random layout, pad 8
        bytes("\x80"
              "1234567",
              8),  // random layout cut in its synchro
    };
    for (const VunString& r : rows) {
        SCOPED_TRACE(hexBytes(r));
        VunString plain;
        EXPECT_FALSE(gostDecipher(r, key_, plain));
    }
}

TEST_F(GostText, DamagedInputFailsCleanly) {
    VunString sealed;
    ASSERT_TRUE(gostEncipherRandom(VunString("a text of several blocks"), key_, sealed));
    replayDamaged(sealed, [this](const VunString& damaged) {
        VunString plain;
        // Changed bytes can still decipher to some other text, so the check limits the length and
        // does not demand a refusal.
        if (gostDecipher(damaged, key_, plain)) {
            EXPECT_LE(plain.length(), damaged.length());
        }
    });
}

TEST(GostKey, ExactlySixtyFourDigits) {
    unsigned key[8];
    EXPECT_FALSE(gostKeyOfHex(VunString(std::string(63, 'A').c_str()), key));
    EXPECT_FALSE(gostKeyOfHex(VunString(std::string(65, 'A').c_str()), key));
    // The first digit pair fills the lowest byte of the first word, so "01000000" reads as 1 and
    // not as 0x01000000.
    ASSERT_TRUE(gostKeyOfHex(VunString(("01000000" + std::string(56, '0')).c_str()), key));
    EXPECT_EQ(key[0], 1u);
    EXPECT_EQ(key[7], 0u);
}

// Restores the password variable after a test that sets it.
class PasswordVariable : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kCryptPasswordVariable);
        // Keeps an unset variable apart from one set to an empty text, so that TearDown restores
        // the right state.
        had_ = old != nullptr;
        // The text is copied because the pointer from getenv may not outlast the unsetenv below.
        if (had_) old_ = old;
        unsetenv(kCryptPasswordVariable);
    }
    void TearDown() override {
        if (had_)
            setenv(kCryptPasswordVariable, old_.c_str(), 1);
        else
            unsetenv(kCryptPasswordVariable);
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(PasswordVariable, ReadAtEachUse) {
    const VunString text("hello");
    EXPECT_EQ(defaultCryptPassword(), VunString("jarvelo"));
    EXPECT_EQ(textCipher(text, VunString("")), textCipher(text, VunString("jarvelo")));
    // The next call must follow the new value with no reset in between, which a password stored at
    // first use would fail.
    setenv(kCryptPasswordVariable, "other", 1);
    EXPECT_EQ(textCipher(text, VunString("")), textCipher(text, VunString("other")));
    setenv(kCryptPasswordVariable, "", 1);
    EXPECT_EQ(defaultCryptPassword(), VunString("jarvelo"));
}

TEST_F(PasswordVariable, EveryByteGoesThrough) {
    const VunString text = bytes("a\0b\0c d", 7);
    const VunString sealed = textCipher(text, VunString("pw"));
    ASSERT_EQ(sealed.length(), 7);
    // A NUL in the text stays a NUL at its place in the sealed form.
    EXPECT_EQ(sealed.cs()[1], '\0');
    EXPECT_EQ(sealed.cs()[3], '\0');
    // The bytes after the second NUL must change, which shows that the cipher does not stop at a
    // NUL.
    EXPECT_NE(sealed.at(4, 3), VunString("c d"));
    // The same call with the same password undoes itself, so there is no separate deciphering
    // function.
    EXPECT_EQ(textCipher(sealed, VunString("pw")), text);
}

}  // namespace
