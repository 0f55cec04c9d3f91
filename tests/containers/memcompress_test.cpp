/*
 * Checks that packing fixed-size items and unpacking them gives the same bytes back, and that
 * damaged packed strings are refused. The packed form opens with a method byte: 0 for items stored
 * as they are, 1 for a table of distinct items followed by a bit stream. It does not hold the item
 * count, so a caller of decompress must bring the count along with the item size and endian group.
 * Items that cannot be packed give a null string, while zero items give an empty one.
 */
#include "containers/memcompress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "failed_check_pattern.h"
#include "hex_bytes.h"

namespace {

// The length is passed explicitly because many rows hold zero bytes, which would otherwise end the
// text early.
VunString bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += char(x);
    return VunString(s.data(), int(s.size()));
}

VunString compressBytes(const std::vector<unsigned char>& v) {
    return MemCompress::compress(int(v.size()), v.data(), 1, 0, 1);
}

// Items of `itemSize` bytes drawn from `distinct` patterns, seeded.
std::vector<unsigned char> seededItems(int n, size_t itemSize, int distinct, unsigned seed) {
    // The standard fixes the engine's numbers but not those of geometric_distribution, so the
    // picks may differ between libraries and no test may expect exact packed bytes from them.
    std::mt19937 gen(seed);
    std::vector<unsigned char> patterns(size_t(distinct) * itemSize);
    for (auto& b : patterns) b = static_cast<unsigned char>(gen());
    std::vector<unsigned char> out(size_t(n) * itemSize);
    std::geometric_distribution<int> pick(0.05);  // skewed counts
    for (int i = 0; i < n; ++i) {
        // The distribution has no upper bound, so the modulo folds its tail back onto the
        // patterns.
        const int k = pick(gen) % distinct;
        std::memcpy(&out[i * itemSize], &patterns[k * itemSize], itemSize);
    }
    return out;
}

}  // namespace

TEST(MemCompress, Examples) {
    EXPECT_EQ(hexBytes(compressBytes({0x61, 0x61, 0x62})), "00 61 61 62");
    // Method 1, longest code 1 bit, two codes of that length, then the items 01 and 00. Item 01
    // gets bit 0 and item 00 gets bit 1, so nine zeros and a one become nine 1 bits, a 0 bit and
    // padding: FF 80.
    EXPECT_EQ(hexBytes(compressBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1})), "01 01 02 01 00 FF 80");
    EXPECT_EQ(hexBytes(compressBytes({7, 7})), "00 07 07");  // method 1 would not be smaller
    const uint32_t five[] = {0xA1B2C3D4, 0xA1B2C3D4, 0xA1B2C3D4, 0xA1B2C3D4, 0xA1B2C3D4};
    // A single distinct item has code length 0: it is written once and no bits follow, whatever
    // the count.
    EXPECT_EQ(hexBytes(MemCompress::compress(5, five, 4, 0, 4)), "01 00 D4 C3 B2 A1");
    const VunString empty = MemCompress::compress(0, nullptr, 4, 0, 1);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    int dst = 42;
    EXPECT_TRUE(MemCompress::decompress(empty, 0, &dst, 4, 0, 1));
    EXPECT_EQ(dst, 42);
}

TEST(MemCompress, TooManyDistinctItems) {
    std::vector<uint32_t> items(20001);
    // Multiplying by an odd number is one-to-one modulo 2^32, so all 20001 items differ, one more
    // than compress accepts.
    for (uint32_t i = 0; i < items.size(); ++i) items[i] = i * 2654435761u;
    EXPECT_TRUE(MemCompress::compress(20001, items.data(), 4, 0, 4).isNull());
    EXPECT_FALSE(MemCompress::compress(20000, items.data(), 4, 0, 4).isNull());
}

TEST(MemCompress, RoundTripsAtItemSizes) {
    for (size_t itemSize : {1, 2, 4, 8, 12}) {
        for (int distinct : {1, 2, 3, 40, 300}) {
            SCOPED_TRACE(testing::Message() << itemSize << " bytes, " << distinct << " distinct");
            const int n = 2000;
            const auto in =
                seededItems(n, itemSize, distinct, unsigned(itemSize * 1000 + distinct));
            // The largest of 8, 4, 2 and 1 that divides the item size: 12 gives 4.
            const size_t group = itemSize % 8 == 0   ? 8
                                 : itemSize % 4 == 0 ? 4
                                 : itemSize % 2 == 0 ? 2
                                                     : 1;
            const VunString packed = MemCompress::compress(n, in.data(), itemSize, 0, group);
            ASSERT_FALSE(packed.isNull());
            // The stored form is the upper limit: the method byte plus the raw items.
            EXPECT_LE(packed.length(), int(n * itemSize) + 1);
            std::vector<unsigned char> out(in.size());
            ASSERT_TRUE(MemCompress::decompress(packed, n, out.data(), itemSize, 0, group));
            EXPECT_EQ(out, in);
            // One byte cut off the end is refused.
            const VunString cut(packed.cs(), packed.length() - 1);
            EXPECT_FALSE(MemCompress::decompress(cut, n, out.data(), itemSize, 0, group));
        }
    }
}

TEST(MemCompress, StepAboveItemSizeBothWays) {
    // Items of 2 bytes at a stride of 3.
    const unsigned char strided[] = {1, 2, 0xEE, 1, 2, 0xEE, 3, 4, 0xEE, 1, 2, 0xEE};
    // The step is not part of the packed form, so the same string can be unpacked at step 0, items
    // side by side, or at step 3.
    const VunString packed = MemCompress::compress(4, strided, 2, 3, 1);
    unsigned char plain[8];
    ASSERT_TRUE(MemCompress::decompress(packed, 4, plain, 2, 0, 1));
    EXPECT_EQ(std::vector<unsigned char>(plain, plain + 8),
              (std::vector<unsigned char>{1, 2, 1, 2, 3, 4, 1, 2}));
    unsigned char back[12];
    std::memset(back, 0x55, sizeof back);
    ASSERT_TRUE(MemCompress::decompress(packed, 4, back, 2, 3, 1));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[3 * i], strided[3 * i]);
        EXPECT_EQ(back[3 * i + 1], strided[3 * i + 1]);
        EXPECT_EQ(back[3 * i + 2], 0x55);  // the gaps are not written
    }
}

// The most items a packed form can describe, read from its method bytes,
// so that a caller refuses an impossible count before allocating room.
TEST(MemCompress, DescribedItems) {
    struct Row {
        const char* name;
        std::string bytes;
        size_t itemSize;
        int64_t items;
    };
    // Stored: 6 bytes after the method byte make 3 items of 2. Coded: 5 bytes after the two
    // leading ones hold 40 bits, so at most 40 items. Code length 0 uses no bits and sets no
    // limit. The literals are split so that "ab" is not read as part of the hex escape.
    const Row rows[] = {
        {"stored", std::string("\0abcdef", 7), 2, 3},
        {"one item repeats",
         std::string("\x01\x00"
                     "ab",
                     4),
         2, INT64_MAX},
        {"coded: a bit per item at least",
         std::string("\x01\x01\x01\x01"
                     "ab\x05",
                     7),
         1, 40},
        {"code too long",
         std::string("\x01\x19"
                     "ab",
                     4),
         1, 0},
        {"unknown method", std::string("\x02\x00", 2), 1, 0},
        {"too short", std::string("\0", 1), 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(MemCompress::describedItems(r.bytes.data(), int64_t(r.bytes.size()), r.itemSize),
                  r.items);
    }
}

TEST(MemCompress, DamagedHeadersAreRefused) {
    unsigned char out[16];
    // Each row breaks one rule. One code of one bit leaves the other bit value without an item,
    // three such codes cannot exist, and ten 1-bit codes fill two bytes, so a third is too many.
    struct Row {
        const char* name;
        VunString packed;
        int n;
    } table[] = {
        {"maxCodeLen 25", bytes({1, 25, 0, 0, 0, 0}), 2},
        {"unclosed code set", bytes({1, 1, 1, 7, 0x80}), 1},
        {"three codes of one bit", bytes({1, 1, 3, 1, 2, 3, 0}), 3},
        {"more distinct items than n", bytes({1, 1, 2, 1, 0, 0x40}), 1},
        {"unknown method", bytes({2, 1, 2}), 2},
        {"stored form too long", bytes({0, 1, 2, 3}), 2},
        {"stored form too short", bytes({0, 1}), 2},
        {"single item too long", bytes({1, 0, 5, 5}), 3},
        {"stream longer than the codes", bytes({1, 1, 2, 1, 0, 0xFF, 0x80, 0}), 10},
        {"one byte", bytes({1}), 1},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(MemCompress::decompress(r.packed, r.n, out, 1, 0, 1));
    }
}

TEST(MemCompress, ChecksAndStatistics) {
    const unsigned char b[] = {1, 2};
    EXPECT_DEATH(MemCompress::compress(2, b, 0, 0, 1), failedCheck("itemSize > 0", "compress"));
    EXPECT_DEATH(MemCompress::compress(2, b, 1, 0, 3),
                 failedCheck("MemCompress::isSupportedEndianGroup(unifyEndianBy)", "compress"));
    MemCompress mc;
    // With this flag set, statistics knows the entropy; the plain object below reports it as
    // unknown.
    mc.flags_ = 1;
    const unsigned char nine[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(mc.setData(10, nine, 1, 0, 1));
    EXPECT_EQ(mc.compressedSize(), 7);
    EXPECT_EQ(mc.uncompressedSize(), 11);
    // Shares of 0.9 and 0.1 give an entropy of 0.469 bits, and 1 / 0.469 is 2.1322, hence 113.22%
    // above the minimum.
    EXPECT_STREQ(mc.statistics().cs(),
                 "Entropy                 = 0.47 bits.\n"
                 "Minimum-redundancy code = 1.00 bits.\n"
                 "Inefficency             = 113.22%.\n");
    MemCompress plain;
    ASSERT_TRUE(plain.setData(10, nine, 1, 0, 1));
    EXPECT_STREQ(plain.statistics().cs(),
                 "Entropy unknown.\nMinimum-redundancy code = 1.00 bits.\n");
    // From 7 to 15 the size grows by 16, two bytes per added length; from 15 to 24 by 36, four per
    // length.
    EXPECT_EQ(MemCompress::sizeBinaryLengthHeaderUniqs24(7), 9);
    EXPECT_EQ(MemCompress::sizeBinaryLengthHeaderUniqs24(15), 25);
    EXPECT_EQ(MemCompress::sizeBinaryLengthHeaderUniqs24(24), 61);
}

// Every method-1 string cut at every length and with every byte flipped
// decodes to true or false, never reading past its end (checked under the
// sanitizer build: the input is copied into a buffer of exactly its size).
TEST(MemCompress, MutatedInputsNeverReadPastTheEnd) {
    const auto in = seededItems(300, 4, 20, 7);
    const VunString packed = MemCompress::compress(300, in.data(), 4, 0, 4);
    // Makes sure that the mutations reach the code table and bit stream and not just the stored
    // form.
    ASSERT_EQ(packed.cs()[0], 1);
    std::vector<unsigned char> out(in.size());
    auto tryBytes = [&](const std::string& s) {
        std::vector<char> exact(s.begin(), s.end());
        MemCompress::decompress(exact.data(), 300, out.data(), 4, 0, 4, int64_t(exact.size()));
    };
    const std::string whole(packed.cs(), size_t(packed.length()));
    for (size_t len = 0; len < whole.size(); ++len) tryBytes(whole.substr(0, len));
    std::mt19937 gen(11);
    // Each position gets one flipped bit and then one random byte. The answer is ignored because
    // some changes still decode.
    for (size_t k = 0; k < whole.size(); ++k) {
        std::string s = whole;
        s[k] = char(s[k] ^ (1 << (gen() % 8)));
        tryBytes(s);
        s[k] = char(gen());
        tryBytes(s);
    }
}
