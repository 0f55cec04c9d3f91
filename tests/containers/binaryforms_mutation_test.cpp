// Every binary form of the matrices, range lists, compressed byte vectors
// and string vectors, cut at every length and with seeded bytes flipped: the
// readers answer true or false and never read past the input (the sanitizer
// build checks that: each input lies in a block of exactly its size) nor
// size anything beyond it.
#include "containers/compressedvector.h"
#include "containers/rangelist.h"
#include "containers/umatrix.h"

#include <gtest/gtest.h>

#include "mutation_replay.h"

namespace {

template <class T>
void matrixReader(IBinStream& in, long length) {
    UMatrix<T> m(2, 2, T(1));
    if (m.readBinary(&in)) {
        EXPECT_LE(long(m.elements()) * long(sizeof(T)), length);
    }
}

}  // namespace

TEST(BinaryFormMutations, Matrices) {
    UMatrix<int> a(3, 4);
    for (int k = 0; k < 12; ++k) a.qel(k) = k * 1000 - 5;
    OBinStream oi;
    a.writeBinary(&oi);
    replayMutations(oi.data(), matrixReader<int>);
    UMatrix<double> d(5, 2, 0.25);
    OBinStream od;
    d.writeBinary(&od);
    replayMutations(od.data(), matrixReader<double>);
}

TEST(BinaryFormMutations, RangeLists) {
    RangeList<int> l;
    ASSERT_TRUE(l.initFromString(":3,8:9,11,12:14,15:"));
    OBinStream o2;
    l.writeRangeList(&o2);
    replayMutations(o2.data(), [](IBinStream& in, long length) {
        RangeList<int> r = RangeList<int>::fromString("1:5");
        if (r.readRangeList(&in)) {
            EXPECT_LE(long(r.nData()) * 4, length);
            for (int i = 1; i < r.nData(); ++i) EXPECT_LE(r.points()[i - 1], r.points()[i]);
            (void)r.toString();
        } else {
            EXPECT_EQ(r.toString(), VunString("1:5"));
        }
    });
}

TEST(BinaryFormMutations, CompressedVectors) {
    GVector<unsigned char> v;
    for (int i = 0; i < 400; ++i) v.append(static_cast<unsigned char>((i * 7) % 5 + (i > 200)));
    for (int groupBy : {1, 4}) {
        OBinStream o;
        CompressedVector<unsigned char>::compress(v, groupBy).writeBinary(&o);
        replayMutations(o.data(), [groupBy](IBinStream& in, long length) {
            CompressedVector<unsigned char> cv;
            if (!cv.readBinary(&in)) return;
            EXPECT_LE(cv.bytes().length(), length);
            if (cv.nOrig() % groupBy != 0 || cv.nOrig() > 1 << 20) return;
            (void)CompressedVector<unsigned char>::decompress(cv, groupBy);
        });
    }
}

TEST(BinaryFormMutations, StringVectors) {
    GVector<VunString> v;
    for (const char* s : {"alpha", "", "b", "gamma delta"}) v.append(s);
    v.append(VunString());
    OBinStream o;
    writeBinaryGVector(&o, v);
    replayMutations(o.data(), [](IBinStream& in, long length) {
        GVector<VunString> back;
        if (!readBinaryGVectorHeader(&in, back)) return;
        EXPECT_LE(back.size(), length);
        for (int i = 0; i < back.size(); ++i)
            if (!back.r(i).readBinary(&in)) return;
    });
}
