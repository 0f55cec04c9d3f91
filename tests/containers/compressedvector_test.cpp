/*
 * Compresses byte vectors, expands them again and compares the result with the input, both
 * directly and after a trip through the binary streams. The same group size has to be passed to
 * both directions. Reading is also tried on a null marker, a cut string and a damaged one.
 */
#include "containers/compressedvector.h"

#include <gtest/gtest.h>

#include "failed_check_pattern.h"

namespace {

using ByteVector = GVector<unsigned char>;
using CByteVector = CompressedVector<unsigned char>;

}  // namespace

TEST(CompressedVector, RoundTrips) {
    const CByteVector empty = CByteVector::compress(ByteVector(), 1);
    EXPECT_EQ(empty.nOrig(), 0);
    EXPECT_FALSE(empty.bytes().isNull());
    EXPECT_EQ(empty.bytes().length(), 0);
    // An empty result is a real vector of size 0; the null vector is kept for damaged input.
    const ByteVector none = CByteVector::decompress(empty, 1);
    EXPECT_TRUE(none.notNull());
    EXPECT_EQ(none.size(), 0);

    const ByteVector same(1000, 'x');
    const CByteVector cv = CByteVector::compress(same, 1);
    EXPECT_EQ(cv.nOrig(), 1000);
    EXPECT_EQ(cv.bytes().length(), 3);  // 01 00 'x'
    EXPECT_TRUE(CByteVector::decompress(cv, 1) == same);

    // Through the binary form into a second object.
    OBinStream o;
    ASSERT_TRUE(cv.writeBinary(&o));
    CByteVector back;
    IBinStream in(o.data());
    ASSERT_TRUE(back.readBinary(&in));
    EXPECT_TRUE(CByteVector::decompress(back, 1) == same);

    // 300 bytes form 75 groups of four. The letters shift by one after 40 bytes, so ten equal
    // groups (abcd) are followed by ten others (bcde).
    ByteVector records;
    for (int i = 0; i < 300; ++i)
        records.append(static_cast<unsigned char>("abcd"[i % 4] + i / 40 % 2));
    const CByteVector grouped = CByteVector::compress(records, 4);
    EXPECT_TRUE(CByteVector::decompress(grouped, 4) == records);
}

TEST(CompressedVector, BinaryReading) {
    CByteVector cv = CByteVector::compress(ByteVector(10, 'a'), 1);
    const VunString nullOnly("\xF9", 1);
    IBinStream in(nullOnly);
    EXPECT_TRUE(cv.readBinary(&in));
    EXPECT_EQ(cv.nOrig(), 10);  // unchanged
    // 8A carries the count 10 and 83 announces three bytes, but two follow. The failed read must
    // leave the old value whole.
    const VunString cut("\x8A\x83\x01\x00", 4);
    IBinStream inCut(cut);
    EXPECT_FALSE(cv.readBinary(&inCut));
    EXPECT_EQ(cv.nOrig(), 10);
    // A damaged string decompresses to the null vector.
    CByteVector bad;
    const VunString wrong("\x8A\x83\x01\x00\x62", 5);  // 10 bytes claimed, one item stored
    IBinStream inWrong(wrong);
    ASSERT_TRUE(bad.readBinary(&inWrong));
    EXPECT_TRUE(CByteVector::decompress(bad, 2).isNull());
}

TEST(CompressedVectorDeath, GroupsMustDivide) {
    // Ten bytes hold two whole groups of four, and 2 * 4 = 8 differs from 10.
    EXPECT_DEATH(CByteVector::compress(ByteVector(10, 1), 4),
                 failedCheck("nGr * groupBy == v.size()", "compress"));
    const CByteVector cv = CByteVector::compress(ByteVector(10, 1), 1);
    EXPECT_DEATH(CByteVector::decompress(cv, 4),
                 failedCheck("nGr * groupBy == v.size()", "decompress"));
}
