// The sparse vector values: element access, operators, conversions, text,
// packet, and the makers from pairs and from a blob.
#include "arrays/sparsevectorvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/ubinstream.h"
#include "tests/hex_bytes.h"
#include "tests/mutation_replay.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

class SparseValueTest : public testing::Test {
protected:
    // The shared logical values must exist before any comparison runs, since the tests compare
    // results with sharedLogical by pointer.
    void SetUp() override { InitLogicalValues(); }

    // Indices start at 1 and must ascend. A dim of -1 makes the vector unlimited, and zero is the
    // value of the positions that are not stored.
    static SparseIVector ints(std::initializer_list<int> indices, std::initializer_list<int> values,
                              int dim = -1, int zero = 0) {
        SparseIVector v;
        // A refused list marks the test as failed but does not stop it, and the helper then
        // returns a vector without block.
        EXPECT_TRUE(sparseFromPairs(int(indices.size()), std::data(indices), std::data(values), dim,
                                    zero, v));
        return v;
    }
    static SparseRVector reals(std::initializer_list<int> indices,
                               std::initializer_list<double> values, int dim = -1,
                               double zero = 0) {
        SparseRVector v;
        EXPECT_TRUE(sparseFromPairs(int(indices.size()), std::data(indices), std::data(values), dim,
                                    zero, v));
        return v;
    }
    static VunString text(Value* v) { return v->asString(nullptr, nullptr); }
    // The size is asked first and the buffer has exactly that many bytes, so a memory checker sees
    // a write past it. The length is passed on explicitly because packets contain zero bytes.
    static VunString packet(Value* v) {
        const int size = v->get_packet_size();
        std::unique_ptr<char[]> bytes(new char[size_t(size)]);
        v->get_as_packet(bytes.get());
        return VunString(bytes.get(), size);
    }
};

TEST_F(SparseValueTest, DenseArrayElementsAndSize) {
    // Elements equal to the zero value are not stored. Of four elements two entries remain, shown
    // as position:value after the zero value in <> and the dimension in [].
    const int dense[] = {0, 5, 0, 7};
    ValueRef v(new SparseIVectorValue(SparseIVector(4, dense, 0)));
    EXPECT_STREQ(text(v.get()).cs(), "( <0> [4] 2:5 4:7 )");
    EXPECT_EQ(v->size(0, -1), 4);
    struct Row {
        int index;
        int expected;  // -1: no value
    } rows[] = {{1, 0}, {2, 5}, {3, 0}, {4, 7}, {5, -1}, {0, -1}, {-3, -1}};
    // Positions 1 and 3 are not stored and answer the zero value, which differs from no value at
    // all. Negative positions do not count from the end, so -3 gives nothing.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        ValueRef index(new IntValue(row.index));
        ValueRef element = ValueRef::adopt(v->At(index.get(), nullptr));
        if (row.expected < 0) {
            EXPECT_EQ(element.get(), nullptr);
        } else {
            ASSERT_NE(element.get(), nullptr);
            EXPECT_EQ(static_cast<IntValue*>(element.get())->value(), row.expected);
        }
    }
    // A real index is refused even when it is a whole number.
    ValueRef real(new RealValue(2.0));
    EXPECT_EQ(v->At(real.get(), nullptr), nullptr);
    // An unlimited vector answers every position from 1 and has size 0.
    ValueRef e(new SparseRVectorValue(SparseRVector(1)));
    // With no dimension there is no upper bound, so a position far beyond the stored entries still
    // gives the zero value.
    ValueRef big(new IntValue(1000000));
    ValueRef element = ValueRef::adopt(e->At(big.get(), nullptr));
    ASSERT_NE(element.get(), nullptr);
    EXPECT_EQ(static_cast<RealValue*>(element.get())->value(), 0.0);
    EXPECT_EQ(e->size(0, -1), 0);
    // A vector without block has the same text and size as an unlimited one without entries.
    ValueRef none(new SparseIVectorValue());
    EXPECT_EQ(none->size(0, -1), 0);
    EXPECT_STREQ(text(none.get()).cs(), "( <0> [inf] )");
}

TEST_F(SparseValueTest, PairsAreRefusedOutOfOrderOrOutsideTheDimension) {
    // The refused rows cover descending indices, a repeated index, indices below 1 and an index
    // above the dimension. An empty list with dimension 0 is accepted.
    struct Row {
        std::vector<int> indices;
        int dim;
        bool ok;
    } rows[] = {
        {{1, 3}, -1, true},  {{1, 3}, 3, true},   {{}, 0, true},
        {{2, 1}, -1, false}, {{2, 2}, -1, false}, {{0, 1}, -1, false},
        {{-1}, -1, false},   {{1, 4}, 3, false},  {{1, 2, 3}, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.indices) + " dim " + std::to_string(row.dim));
        const std::vector<int> values(row.indices.size(), 7);
        // The capacity 5 is a marker: none of the accepted rows has five entries, so finding 5
        // afterwards shows that the vector was not replaced.
        SparseIVector v(5);
        const bool ok = sparseFromPairs(int(row.indices.size()), row.indices.data(), values.data(),
                                        row.dim, 1, v);
        EXPECT_EQ(ok, row.ok);
        // A refused form leaves the vector untouched.
        EXPECT_EQ(v.maxN(), ok ? int(row.indices.size()) : 5);
        EXPECT_TRUE(v.isWellFormed());
    }
    // The dimension may exceed the last index: 6 with entries at 1 and 3. The zero value -1 is
    // kept as given.
    SparseIVector limited = ints({1, 3}, {8, 9}, 6, -1);
    EXPECT_EQ(limited.nofInd(), 6);
    EXPECT_EQ(limited.zero(), -1);
    EXPECT_FALSE(limited.isUnlimited());
}

TEST_F(SparseValueTest, ComparisonByContentAndTypeOrder) {
    ValueRef a(new SparseIVectorValue(ints({1, 2}, {3, 4})));
    ValueRef same(new SparseIVectorValue(ints({1, 2}, {3, 4})));
    ValueRef other(new SparseIVectorValue(ints({2}, {3})));
    // The same numbers in the real class are a different type. That compares as not equal, which
    // is still an answer and not null.
    ValueRef real(new SparseRVectorValue(reals({1, 2}, {3, 4})));
    ValueRef five(new IntValue(5));
    // A plain value of no particular class cannot be compared: eq and neq both return null, so a
    // caller must not read a null from one as the opposite of the other.
    ValueRef untyped(new Value(kOrdinaryFlags));
    EXPECT_EQ(a->eq(same.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(other.get()), sharedLogical(false));
    EXPECT_EQ(a->neq(other.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(real.get()), sharedLogical(false));
    EXPECT_EQ(a->eq(five.get()), sharedLogical(false));
    EXPECT_EQ(a->eq(untyped.get()), nullptr);
    EXPECT_EQ(a->neq(untyped.get()), nullptr);
}

TEST_F(SparseValueTest, ElementwiseOperatorsNeedOneSizeKind) {
    ValueRef a(new SparseIVectorValue(ints({1, 2}, {3, 4})));
    ValueRef c(new SparseIVectorValue(ints({2, 3}, {1, 1})));
    // Stored like the others but with dimension 4. Mixing a limited with an unlimited vector has
    // no result, whatever the entries are.
    ValueRef limited(new SparseIVectorValue(ints({1}, {1}, 4)));
    ValueRef real(new SparseRVectorValue(reals({1}, {1.0})));
    // A position stored on one side is paired with the zero value of the other: 3+0 at 1, 4+1 at
    // 2, 0+1 at 3.
    ValueRef sum(a->add(c.get()));
    ASSERT_NE(sum.get(), nullptr);
    EXPECT_STREQ(text(sum.get()).cs(), "( <0> [inf] 1:3 2:5 3:1 )");
    // The capacity is the union of the stored indices.
    EXPECT_EQ(static_cast<SparseIVectorValue*>(sum.get())->vector().maxN(), 3);
    ValueRef difference(a->sub(c.get()));
    EXPECT_STREQ(text(difference.get()).cs(), "( <0> [inf] 1:3 2:3 3:-1 )");
    // Positions 1 and 3 multiply to 0 but stay as stored entries, since the result keeps the union
    // of the indices and does not drop zeros.
    ValueRef product(a->mul(c.get()));
    EXPECT_STREQ(text(product.get()).cs(), "( <0> [inf] 1:0 2:4 3:0 )");
    EXPECT_EQ(a->add(limited.get()), nullptr);
    EXPECT_EQ(a->sub(real.get()), nullptr);
    EXPECT_EQ(a->mul(nullptr), nullptr);
    // The operands are never changed.
    EXPECT_STREQ(text(a.get()).cs(), "( <0> [inf] 1:3 2:4 )");
}

TEST_F(SparseValueTest, DivisionByZeroLeavesTheVector) {
    ValueRef r(new SparseRVectorValue(reals({1}, {3.0})));
    ValueRef zero(new IntValue(0));
    ValueRef realZero(new RealValue(0.0));
    ValueRef two(new RealValue(2.0));
    // Integer and real zero are both refused with null before any entry is changed, and the text
    // below confirms that 3 is still there.
    EXPECT_EQ(r->divAssign(zero.get(), nullptr), nullptr);
    EXPECT_EQ(r->divAssign(realZero.get(), nullptr), nullptr);
    EXPECT_EQ(r->div(zero.get()), nullptr);
    EXPECT_STREQ(text(r.get()).cs(), "( <0> [inf] 1:3 )");
    // div builds a new vector and leaves r at 3, while divAssign below changes r in place and
    // returns r itself.
    ValueRef half(r->div(two.get()));
    EXPECT_STREQ(text(half.get()).cs(), "( <0> [inf] 1:1.5 )");
    EXPECT_STREQ(text(r.get()).cs(), "( <0> [inf] 1:3 )");
    EXPECT_EQ(r->divAssign(two.get(), nullptr), r.get());
    EXPECT_STREQ(text(r.get()).cs(), "( <0> [inf] 1:1.5 )");
    // The integer class divides by integers only.
    ValueRef v(new SparseIVectorValue(ints({1}, {7})));
    EXPECT_EQ(v->divAssign(two.get(), nullptr), nullptr);
    ValueRef intTwo(new IntValue(2));
    // Integer division drops the remainder: 7 / 2 gives 3.
    EXPECT_EQ(v->divAssign(intTwo.get(), nullptr), v.get());
    EXPECT_STREQ(text(v.get()).cs(), "( <0> [inf] 1:3 )");
}

TEST_F(SparseValueTest, CompoundAssignmentOperands) {
    ValueRef v(new SparseIVectorValue(ints({1, 3}, {2, 4}, 5)));
    ValueRef one(new IntValue(1));
    ValueRef real(new RealValue(1.5));
    ValueRef wide(new BigIntValue(5000000000L));
    ValueRef other(new SparseIVectorValue(ints({2}, {10}, 5)));
    ValueRef unlimited(new SparseIVectorValue(ints({2}, {10})));
    // A number is added to the zero value as well as to the entries, so the unstored positions
    // move too: <0> becomes <1>, 2 becomes 3 and 4 becomes 5.
    EXPECT_EQ(v->addAssign(one.get(), nullptr), v.get());
    EXPECT_STREQ(text(v.get()).cs(), "( <1> [5] 1:3 3:5 )");
    // Subtracting 1 undoes the addition, and multiplying by 1 changes nothing, so the next sum
    // starts from 2 and 4 again.
    EXPECT_EQ(v->subAssign(one.get(), nullptr), v.get());
    EXPECT_EQ(v->mulAssign(one.get(), nullptr), v.get());
    // Both vectors have dimension 5, so they can be added. Index 2 was not stored in v and is
    // inserted between 1 and 3 as 0 + 10.
    EXPECT_EQ(v->addAssign(other.get(), nullptr), v.get());
    EXPECT_STREQ(text(v.get()).cs(), "( <0> [5] 1:2 2:10 3:4 )");
    // Refused operands leave the vector as it was.
    EXPECT_EQ(v->addAssign(real.get(), nullptr), nullptr);
    // The integer vector does not take an operand of the wide integer class, while the real vector
    // below does.
    EXPECT_EQ(v->mulAssign(wide.get(), nullptr), nullptr);
    EXPECT_EQ(v->subAssign(unlimited.get(), nullptr), nullptr);
    EXPECT_STREQ(text(v.get()).cs(), "( <0> [5] 1:2 2:10 3:4 )");
    ValueRef r(new SparseRVectorValue(reals({1}, {1.0})));
    // The entry goes from 1 to 1.5 and then to 5000000001.5, which the short number format prints
    // as 5e+09. The zero value moves from 0 to 5e9 and prints the same.
    EXPECT_EQ(r->mulAssign(real.get(), nullptr), r.get());
    EXPECT_EQ(r->addAssign(wide.get(), nullptr), r.get());
    EXPECT_STREQ(text(r.get()).cs(), "( <5e+09> [inf] 1:5e+09 )");
}

TEST_F(SparseValueTest, AppendingDenseArrays) {
    const int dense[] = {0, 5};
    ValueRef b(new SparseIVectorValue(SparseIVector(2, dense, 0)));
    ValueRef tail(new IarrayValue(std::data({0, 9}), 2));
    ValueRef reals(new RarrayValue(std::data({0.0, 9.0}), 2));
    // The appended elements follow the old dimension: the 9 at position 2 of the tail lands at 2 +
    // 2 = 4. Its 0 is not stored but counts towards the new dimension 4.
    EXPECT_EQ(b->appendAssign(tail.get(), false, nullptr), b.get());
    EXPECT_STREQ(text(b.get()).cs(), "( <0> [4] 2:5 4:9 )");
    // Real elements are not narrowed to fit an integer vector; the operand is refused.
    EXPECT_EQ(b->appendAssign(reals.get(), false, nullptr), nullptr);
    // An unlimited vector with entries has no end to append after.
    ValueRef u(new SparseIVectorValue(ints({3}, {1})));
    EXPECT_EQ(u->appendAssign(tail.get(), false, nullptr), nullptr);
    // Without block: appended to an empty vector.
    ValueRef r(new SparseRVectorValue());
    // Appending turns the vector from unlimited into one of dimension 2, the length of the array.
    EXPECT_EQ(r->appendAssign(reals.get(), false, nullptr), r.get());
    EXPECT_STREQ(text(r.get()).cs(), "( <0> [2] 2:9 )");
}

TEST_F(SparseValueTest, DenseConversionsAndText) {
    // With a zero value of 1, the dense form has 1 and not 0 in the unstored positions 1, 3 and 5.
    ValueRef v(new SparseIVectorValue(ints({2, 4}, {5, 7}, 5, 1)));
    ValueRef dense(v->asIarrayValue(nullptr));
    ASSERT_NE(dense.get(), nullptr);
    EXPECT_STREQ(dense->asString(nullptr, nullptr).cs(), "{ 1,5,1,7,1 }");
    ValueRef r(new SparseRVectorValue(reals({1}, {2.5}, 2)));
    ValueRef rdense(r->asRarrayValue(nullptr));
    ASSERT_NE(rdense.get(), nullptr);
    EXPECT_EQ(rdense->size(0, -1), 2);
    EXPECT_EQ(static_cast<RarrayValue*>(rdense.get())->item(0), 2.5);
    // Without a dimension there is no length for a dense array, so both classes return null.
    ValueRef unlimited(new SparseIVectorValue(ints({1}, {1})));
    EXPECT_EQ(unlimited->asIarrayValue(nullptr), nullptr);
    ValueRef runlimited(new SparseRVectorValue());
    EXPECT_EQ(runlimited->asRarrayValue(nullptr), nullptr);
    // The format "zs" leaves out the zero value and the dimension, and the separator also stands
    // next to the brackets. An empty separator, as in the next call, acts like none given: a blank
    // is used.
    EXPECT_STREQ(v->asString("zs", ",").cs(), "(,2:5,4:7,)");
    EXPECT_STREQ(v->asString(nullptr, "").cs(), "( <1> [5] 2:5 4:7 )");
    ValueRef s(v->asStringValue(nullptr));
    EXPECT_STREQ(static_cast<StringValue*>(s.get())->text().cs(), "( <1> [5] 2:5 4:7 )");
    // The vector value is a temporary that ends with this statement, so the string value has to
    // hold its own text.
    ValueRef rs(SparseRVectorValue(reals({1, 3}, {2.5, 4.0}, 5)).asStringValue(nullptr));
    EXPECT_STREQ(static_cast<StringValue*>(rs.get())->text().cs(), "( <0> [5] 1:2.5 3:4 )");
}

TEST_F(SparseValueTest, CopiesShareUntilChanged) {
    ValueRef x(new SparseIVectorValue(ints({1}, {2})));
    ValueRef y(x->makeCopy());
    // vector() gives access to the vector inside y. The change must separate y from the block it
    // shares with x, or x would show the new zero value too.
    static_cast<SparseIVectorValue*>(y.get())->vector().setZero(3);
    EXPECT_EQ(static_cast<SparseIVectorValue*>(x.get())->vector().zero(), 0);
    EXPECT_EQ(static_cast<SparseIVectorValue*>(y.get())->vector().zero(), 3);
    EXPECT_STREQ(text(x.get()).cs(), "( <0> [inf] 1:2 )");
}

TEST_F(SparseValueTest, ConvertedToReals) {
    SparseIVector v = ints({2, 4}, {5, -7}, 6, 1);
    SparseRVector r = convertSparseVectorType(v);
    EXPECT_EQ(r.nofVal(), 2);
    EXPECT_EQ(r.nofInd(), 6);
    EXPECT_FALSE(r.isUnlimited());
    EXPECT_EQ(r.zero(), 1.0);
    // get counts from 0, so 3 is the position written as 4 in the pairs.
    EXPECT_EQ(r.get(3), -7.0);
    // A vector without block converts to one without block, not to an empty block.
    EXPECT_TRUE(convertSparseVectorType(SparseIVector()).isNull());
}

// ---- Packet ---------------------------------------------------------------------------------

TEST_F(SparseValueTest, PacketLayout) {
    ValueRef v(new SparseIVectorValue(ints({3}, {9})));
    // The size is 24: the leading word, the count, the dimension code and the zero value at 4
    // bytes each, then 4 + 4 for the single entry.
    ASSERT_EQ(v->get_packet_size(), 24);
    EXPECT_EQ(hexBytes(packet(v.get())),
              "2C 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 09 00 00 00");
    // Three dense elements with one that is not zero take as much room as the single pair above,
    // since unstored positions are not written.
    const int dense[] = {0, 0, 9};
    ValueRef d(new SparseIVectorValue(SparseIVector(3, dense, 0)));
    EXPECT_EQ(d->get_packet_size(), 24);
    ValueRef r(new SparseRVectorValue(reals({1, 2}, {1.0, 2.0})));
    // The real class writes 8 bytes for the zero value, so 4 + 16 bytes come before the entries,
    // and each entry is a 4-byte index with an 8-byte value.
    EXPECT_EQ(r->get_packet_size(), 4 + 16 + 2 * 12);
    // Without block: the empty vector's form, which reads back.
    ValueRef none(new SparseRVectorValue());
    EXPECT_EQ(none->get_packet_size(), 20);
}

TEST_F(SparseValueTest, PacketRoundTrips) {
    ValueRef v(new SparseIVectorValue(ints({2, 5}, {-3, 8}, 7, 4)));
    ValueRef r(new SparseRVectorValue(reals({1, 9}, {0.25, -1e300})));
    ValueRef none(new SparseRVectorValue());
    // The three originals cover a limited vector with its own zero value, an unlimited one with a
    // large exponent, and one without block.
    for (Value* original : {v.get(), r.get(), none.get()}) {
        SCOPED_TRACE(text(original).cs());
        VunString bytes = packet(original);
        ValueRef back(original->makeEmpty());
        // The reader returns the number of bytes it used, which must be the whole packet. The cast
        // is there because it takes a pointer to non-const bytes.
        EXPECT_EQ(back->from_bin_packet(const_cast<char*>(bytes.cs()), bytes.length(), 0, 0),
                  bytes.length());
        // A vector without block reads back as an empty block: same text.
        if (original != none.get()) {
            EXPECT_EQ(original->eq(back.get()), sharedLogical(true));
        }
        EXPECT_STREQ(text(back.get()).cs(), text(original).cs());
    }
}

TEST_F(SparseValueTest, CutPacketsFailAndLeaveTheValue) {
    ValueRef v(new SparseIVectorValue(ints({3}, {9})));
    const VunString bytes = packet(v.get());
    // Every shorter length is tried, from no bytes to one less than the full 24, so the cut falls
    // inside each field and between fields.
    for (int len = 0; len < bytes.length(); ++len) {
        SCOPED_TRACE(len);
        // A block of exactly the cut length: a read beyond it is caught.
        std::unique_ptr<char[]> cut(new char[size_t(len) + (len == 0 ? 1 : 0)]);
        std::memcpy(cut.get(), bytes.cs(), size_t(len));
        // The target starts with an entry of its own, so a reader that stored fields before
        // noticing the cut would change the text.
        SparseIVectorValue back(ints({1}, {1}));
        EXPECT_EQ(back.from_bin_packet(cut.get(), len, 0, 0), 0);
        EXPECT_STREQ(text(&back).cs(), "( <0> [inf] 1:1 )");
    }
}

TEST_F(SparseValueTest, PacketReadersSurviveDamage) {
    ValueRef v(new SparseIVectorValue(ints({2, 5}, {-3, 8}, 7, 4)));
    ValueRef r(new SparseRVectorValue(reals({1, 9}, {0.25, 3.0})));
    for (Value* original : {v.get(), r.get()}) {
        const VunString good = packet(original);
        // The original supplies the class to read into: makeEmpty gives a new value of the same
        // kind for each damaged packet.
        auto read = [original](IBinStream& in, long length) {
            std::unique_ptr<char[]> block(new char[size_t(length) + (length == 0 ? 1 : 0)]);
            in.sgetn(block.get(), length);
            ValueRef back(original->makeEmpty());
            const int used = back->from_bin_packet(block.get(), int(length), 0, 0);
            // A result of 0 means refused. A positive one is the number of bytes used, which must
            // not exceed the bytes that were given.
            EXPECT_GE(used, 0);
            EXPECT_LE(used, length);
            // What was accepted writes back to exactly the bytes it took.
            if (used > 0) {
                EXPECT_EQ(back->get_packet_size(), used);
            }
        };
        replayMutations(good, read);
        // The stored count at offset 4, the dimension code at 8.
        replayCountValues(good, {{CountField::Int32, 4}, {CountField::Int32, 8}}, read);
    }
}

// ---- Blob -----------------------------------------------------------------------------------

VunString blobOf(std::initializer_list<std::pair<int, short>> records, int count) {
    OBinStream out;
    // The count is passed separately from the records so that a test can write one that does not
    // match them. Each record is a 4-byte index and a 2-byte value, 6 bytes in all.
    out.write4(count);
    for (const auto& [index, value] : records) {
        out.write4(index);
        out.write2(value);
    }
    return out.data();
}

TEST_F(SparseValueTest, BlobOfPackedPairs) {
    SparseRVector v;
    ASSERT_TRUE(sparseFromBlob(blobOf({{3, 10}, {7, -2}}, 2), v));
    EXPECT_TRUE(v.isUnlimited());
    EXPECT_EQ(v.nofVal(), 2);
    // The blob's indices start at 1 and get counts from 0, so record 3 is read at 2 and record 7
    // at 6.
    EXPECT_EQ(v.get(2), 10.0);
    EXPECT_EQ(v.get(6), -2.0);
    EXPECT_EQ(v.get(4), 0.0);
    // The same vector is filled again: a blob with count 0 is valid and replaces the two earlier
    // entries.
    ASSERT_TRUE(sparseFromBlob(blobOf({}, 0), v));
    EXPECT_EQ(v.nofVal(), 0);
}

TEST_F(SparseValueTest, BlobCountIsTrustedOnlyAsFarAsTheBytes) {
    // The first row holds 4 + 2 * 6 = 16 bytes, while 1000 records would need 6004. The cut record
    // has 9 of its 10 bytes, and the cut count has 2 of 4.
    struct Row {
        const char* what;
        VunString bytes;
    } rows[] = {
        {"1000 records in 16 bytes", blobOf({{1, 1}, {2, 2}}, 1000)},
        {"negative count", blobOf({{1, 1}}, -1)},
        {"cut record", VunString(blobOf({{1, 1}}, 1).cs(), 9)},
        {"cut count", VunString("\x01\x00", 2)},
        {"empty", VunString("")},
        {"indices not ascending", blobOf({{3, 1}, {2, 2}}, 2)},
        {"index 0", blobOf({{0, 1}}, 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The capacity 3 serves as a marker, because a vector rebuilt from any of these blobs
        // would not have to keep it.
        SparseRVector v(3);
        EXPECT_FALSE(sparseFromBlob(row.bytes, v));
        EXPECT_EQ(v.maxN(), 3);  // untouched
    }
}

}  // namespace

namespace {

TEST(SparseBlob, ReaderSurvivesDamage) {
    // Three records make 4 + 3 * 6 = 22 bytes.
    const VunString good = blobOf({{3, 10}, {7, -2}, {9, 4}}, 3);
    auto read = [](IBinStream& in, long length) {
        std::unique_ptr<char[]> block(new char[size_t(length) + (length == 0 ? 1 : 0)]);
        in.sgetn(block.get(), length);
        SparseRVector v;
        // What is accepted keeps the invariant and fits the bytes.
        if (sparseFromBlob(VunString(block.get(), int(length)), v)) {
            EXPECT_TRUE(v.isWellFormed());
            // An accepted blob may be longer than its records need but not shorter, hence an upper
            // bound and not equality.
            EXPECT_LE(4 + 6L * v.nofVal(), length);
        }
    };
    replayMutations(good, read);
    // The blob has no leading word as the packet has, so its count stands at offset 0.
    replayCountValues(good, {{CountField::Int32, 0}}, read);
}

}  // namespace
