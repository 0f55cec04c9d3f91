// The binary forms of pattern sets: the tagged form of every type, the
// older untagged form, the mixed-set body, type names and the factory, and
// replays of damaged forms.
#include "sets/vectorset.h"

#include "base/ubinstream.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "mutation_replay.h"
#include "patternset_support.h"
#include "sets/mixedvectorset.h"
#include "values/values.h"
#include "vunstring_str.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// A mixed set whose members the test gives.
class TestMixedSet : public MixedVectorSet {
public:
    // The first member fixes the pattern count of the whole set. Later members are not compared
    // with it, so the caller must give members of equal size. The member is held by counted
    // pointer, not copied, and the returned reference lets calls be chained.
    TestMixedSet& add(URefPointer<VectorSet> set, double weight) {
        if (members_.isEmpty()) size_ = set->size();
        members_.append(set);
        weights_.append(weight);
        return *this;
    }
};

// A failed write is recorded as a test failure but does not stop the caller, which then goes on
// with whatever bytes were written.
VunString bytesOf(const VectorSet& set) {
    OBinStream out;
    EXPECT_TRUE(set.writeBinary(&out));
    return out.data();
}

// The length is passed explicitly because the forms contain zero bytes, at which a plain C string
// would end.
VunString fromText(const std::string& s) { return VunString(s.data(), int(s.size())); }

// The bytes of a text of hexadecimal pairs; blanks are ignored.
VunString fromHex(const char* hex) {
    // Blanks may stand between pairs but not inside one, and the digits must come in full pairs:
    // each step takes two characters at once and moves on by two.
    std::string bytes;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += char(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return fromText(bytes);
}

// Reads the eight-byte chunk size at offset 5, after the leading 'n' and a four-byte version. It
// is copied out with memcpy because offset 5 is not aligned for an unsigned long. The chunk itself
// starts at 5 + 8 = 13.
unsigned long chunkSizeOf(const VunString& form) {
    unsigned long size = 0;
    std::memcpy(&size, form.cs() + 5, 8);
    return size;
}

// A set of each type with patterns; the mixed one has members of two types.
std::vector<URefPointer<VectorSet>> setsOfEveryType() {
    // The raw pointer is used just to fill the set; the counted pointer made from it in the
    // returned list takes over ownership.
    auto* mixed = new TestMixedSet();
    mixed->add(arraySet(Samples<NumVector<double>>::make()), 1.5)
        .add(arraySet(Samples<VunString>::make()), 2.0);
    return {arraySet(Samples<SparseVector<int, double>>::make()),
            arraySet(Samples<SparseVector<int, int>>::make()),
            arraySet(Samples<VunBitSet>::make()),
            arraySet(Samples<NumVector<double>>::make()),
            arraySet(Samples<NumVector<int>>::make()),
            arraySet(Samples<VunString>::make()),
            URefPointer<VectorSet>(mixed),
            arraySet(Samples<NumVector<float>>::make())};
}

// The caller owns the returned set, so the tests either wrap it in a counted pointer or expect
// null. When `used` is given it receives the number of bytes consumed, also when the form was
// refused.
VectorSet* readForm(const VunString& form, long* used = nullptr) {
    IBinStream in(form);
    VectorSet* set = VectorSet::createFromBinary(&in);
    if (used) *used = in.nofReadBytes();
    return set;
}

TEST(VectorSetBinary, EveryTypeRoundTrips) {
    for (const URefPointer<VectorSet>& set : setsOfEveryType()) {
        SCOPED_TRACE(int(set->type()));
        const VunString form = bytesOf(*set);
        EXPECT_EQ(form.cs()[0], 'n');
        // The size field counts what follows the 13 bytes of tag, version and size, so it must
        // equal the form's length less 13.
        EXPECT_EQ(chunkSizeOf(form), (unsigned long)(form.length() - 13));
        // Extra bytes behind the form show that the reader stops at the form's end and does not
        // run on to the end of the stream.
        VunString followed = form;
        followed += "tail";
        long used = 0;
        const URefPointer<VectorSet> back(readForm(followed, &used));
        ASSERT_TRUE(back.notNull());
        EXPECT_EQ(used, form.length());
        EXPECT_EQ(back->type(), set->type());
        ASSERT_EQ(back->size(), set->size());
        // The distances below are taken between the two sets, which asks that they be compatible.
        EXPECT_TRUE(back->compatibleWith(set.ptr()));
        for (int i = 0; i < set->size(); ++i) {
            EXPECT_EQ(back->sqrDist(i, set.ptr(), i), 0.0) << i;
            for (int j = 0; j < set->size(); ++j) EXPECT_EQ(back->diss(i, j), set->diss(i, j));
        }
        // Writing the set that was read must give the same bytes again, which also covers content
        // that the distances would not show.
        EXPECT_EQ(str(bytesOf(*back)), str(form));
    }
}

TEST(VectorSetBinary, BadTaggedForms) {
    const VunString good = bytesOf(*arraySet({numbers<int>({1, 2}), numbers<int>({3, 4})}));
    // Each damaged text changes one field of a good form: the version at offset 1, the type at 17,
    // or the chunk size at 5. Numbers are stored low byte first, so changing the first byte of a
    // field is enough. Four bytes of 0xFF make the type -1, and a size raised by one promises a
    // byte that is not there. The last text is empty.
    std::string version2 = str(good);
    version2[1] = 2;
    std::string type9 = str(good);
    type9[17] = 9;
    std::string negativeType = str(good);
    std::memset(negativeType.data() + 17, 0xFF, 4);
    std::string pastEnd = str(good);
    pastEnd[5] = char(pastEnd[5] + 1);
    for (const std::string& bad : {version2, type9, negativeType, pastEnd, std::string()}) {
        EXPECT_EQ(readForm(fromText(bad)), nullptr);
    }
    // Bytes behind the body inside the chunk are skipped.
    std::string padded = str(good) + "xyz";
    // The size grows by the three added bytes, so "xyz" lies inside the chunk while "after" lies
    // behind it. Just the low byte is changed, which is right as long as the addition does not
    // carry into the next byte.
    padded[5] = char(padded[5] + 3);
    long used = 0;
    const URefPointer<VectorSet> set(readForm(fromText(padded + "after"), &used));
    ASSERT_TRUE(set.notNull());
    EXPECT_EQ(set->size(), 2);
    EXPECT_EQ(used, long(padded.size()));
    // A chunk shorter than its body: the reader ends at the chunk's end.
    std::string shortChunk = str(good);
    // The form is short enough for its size to fit in the low byte, so clearing that byte makes
    // the size 0 and the chunk's end falls at 13 + 0.
    shortChunk[5] = 0;
    const URefPointer<VectorSet> cut(readForm(fromText(shortChunk), &used));
    ASSERT_TRUE(cut.notNull());
    EXPECT_EQ(used, 13);
}

TEST(VectorSetBinary, NestedShortBodiesAreReadOnce) {
    // Mixed sets in the older form nested 27 deep, each of two members and
    // a body that holds the count alone: every level's second member would
    // start where the level below moved the stream back to, reading the
    // levels below again (a million sets out of 1 KB). Those bytes
    // are now spent: the second member cannot be read and the whole form is
    // refused.
    std::string chain;
    // Each level is a mixed set of version 1 whose stated body length, 4, covers just the member
    // count, here 2. Eight zero bytes then stand between the count and the first member, which is
    // the next level.
    for (int level = 0; level < 27; ++level)
        chain += "07 01 0400000000000000 02000000 0000000000000000 ";
    // The innermost level gets two complete members, each an empty mixed set written as 07 00,
    // again with eight bytes between them. The levels around it are left without a second one.
    chain += "07 00 0000000000000000 07 00";
    long used = 0;
    const VunString form = fromHex(chain.c_str());
    EXPECT_EQ(readForm(form, &used), nullptr);
    EXPECT_LE(used, form.length());
}

TEST(VectorSetBinary, OlderForm) {
    // Type 5, two integer vectors in their older form (count, items).
    const VunString ints = fromHex("05 02000000 02000000 01000000 02000000 01000000 03000000");
    const URefPointer<VectorSet> set(readForm(ints));
    ASSERT_TRUE(set.notNull());
    EXPECT_EQ(set->type(), PatternIVector);
    EXPECT_EQ(set->size(), 2);
    // The older form starts directly with the type byte and has no tag or chunk size. The first
    // vector is (1, 2), so its product with itself is 1 + 4 = 5; the second is (3), with squared
    // norm 9.
    EXPECT_EQ(set->ip(0, 0), 5.0);
    EXPECT_EQ(set->sqrNorm(1), 9.0);
    // A count of zero or below is refused for plain sets, while a mixed set without members is
    // read. The last case announces two strings but holds bytes for one, so the whole set is
    // refused and no partial set is returned.
    struct Case {
        const char* bytes;
        bool read;
        PatternType type;
    } cases[] = {
        {"04 00000000", false, PatternUnknown},
        {"04 FFFFFFFF", false, PatternUnknown},
        {"00", false, PatternUnknown},
        {"08 01000000 00000000", false, PatternUnknown},
        {"FF", false, PatternUnknown},
        {"07 00", true, PatternMixedVector},
        {"07 01 0400000000000000 00000000", true, PatternMixedVector},
        {"06 01000000 83 616263", true, PatternCharVector},
        {"03 01000000 04000000 01000000 05000000", true, PatternBitVector},
        {"06 02000000 83 616263", false, PatternUnknown},
    };
    for (const Case& c : cases) {
        // Names the failing case by its hexadecimal text, since all cases share the same checks.
        SCOPED_TRACE(c.bytes);
        const URefPointer<VectorSet> read(readForm(fromHex(c.bytes)));
        ASSERT_EQ(read.notNull(), c.read);
        if (c.read) {
            EXPECT_EQ(read->type(), c.type);
        }
    }
}

TEST(VectorSetBinary, TypeNamesAndFactory) {
    // Numbers without a name, here 8, 9 and -1, give the text "Error" and do not fail. Number 0
    // has a name, yet the factory makes no set for it.
    const struct {
        int type;
        const char* name;
    } names[] = {{0, "Unknown"},     {1, "SparseRVector"}, {4, "RVector"}, {6, "CharVector"},
                 {7, "MixedVector"}, {8, "Error"},         {9, "Error"},   {-1, "Error"}};
    for (const auto& n : names)
        EXPECT_STREQ(VectorSet::writePatternType(PatternType(n.type)).cs(), n.name) << n.type;
    EXPECT_EQ(VectorSet::createByPatternType(PatternType(0)), nullptr);
    EXPECT_EQ(VectorSet::createByPatternType(PatternType(9)), nullptr);
    const URefPointer<VectorSet> mixed(VectorSet::createByPatternType(PatternMixedVector));
    // The checked cast has to stop the test on a wrong kind, because the next line casts without a
    // check.
    ASSERT_NE(dynamic_cast<MixedVectorSet*>(mixed.ptr()), nullptr);
    EXPECT_EQ(static_cast<MixedVectorSet*>(mixed.ptr())->memberCount(), 0);
    const URefPointer<VectorSet> floats(VectorSet::createByPatternType(PatternFVector));
    EXPECT_NE(dynamic_cast<CArrayPatternSet<NumVector<float>>*>(floats.ptr()), nullptr);
}

// A set without a body writer: writing its form is a caller's error.
TEST(VectorSetBinary, BodyThatCannotBeWrittenIsAFailedCheck) {
    // Overrides type() alone, so every other call below reaches what the base class supplies.
    class NoBody : public VectorSet {
    public:
        PatternType type() const override { return PatternRVector; }
    };
    const NoBody set;
    OBinStream out;
    EXPECT_DEATH((void)set.writeBinary(&out),
                 failedCheck("(writeBinaryVectorSet(bo))", "writeBinary"));
    // The condition begins with a literal 0, so it fails for every pair of positions, good ones
    // included.
    EXPECT_DEATH((void)set.ip(0, 0), failedCheck("0 && isGoodPos(i) && isGoodPos(j)", "ip"));
    EXPECT_DEATH((void)set.vectorDim(), failedCheck("0", "vectorDim"));
}

// ---- Mixed sets ---------------------------------------------------------------------------

TEST(MixedVectorSet, EmptyBodyAndVersions) {
    const MixedVectorSet empty;
    OBinStream body;
    ASSERT_TRUE(empty.writeBinaryVectorSet(&body));
    // One version byte, an eight-byte body length of 4 and a four-byte member count of 0 make 13
    // bytes.
    EXPECT_EQ(hexBytes(body.data()), "01 04 00 00 00 00 00 00 00 00 00 00 00");

    // Version 0 ends after its own byte, so the two bytes behind it stay unread. For version 2 the
    // body is skipped by its length: 1 + 8 + 2 = 11, leaving BB. If the length runs past the end,
    // the position stays at 9, just behind the length field. The refused cases have a negative
    // count, a member that is announced but absent, and a length field cut to seven bytes; -1
    // means that the position is not checked.
    const struct {
        const char* bytes;
        bool read;
        long used;
    } cases[] = {
        {"01 0400000000000000 00000000", true, 13},
        {"00 FFFF", true, 1},
        {"02 0200000000000000 AAAA BB", true, 11},
        {"02 0300000000000000 AAAA", true, 9},  // a length past the end: no move
        {"01 0400000000000000 FFFFFFFF", false, -1},
        {"01 0400000000000000 01000000", false, -1},
        {"01 04000000000000", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        MixedVectorSet set;
        const VunString bytes = fromHex(c.bytes);
        IBinStream in(bytes);
        EXPECT_EQ(set.readBinaryVectorSet(&in), c.read);
        if (c.used >= 0) {
            EXPECT_EQ(in.nofReadBytes(), c.used);
        }
        if (c.read) {
            EXPECT_EQ(set.memberCount(), 0);
        }
    }
}

TEST(MixedVectorSet, WeightsOneAndTwoOverThreeAndFive) {
    TestMixedSet mixed;
    mixed.add(arraySet({numbers<int>({0, 0, 0}), numbers<int>({1, 1, 1})}), 1.0)
        .add(arraySet({numbers<int>({0, 0}), numbers<int>({1, 2})}), 2.0);
    // The members give squared distances 3 and 1 + 4 = 5, so the weighted sum is 1 * 3 + 2 * 5 =
    // 13. Pattern 0 is all zeros, so the squared norm of pattern 1 is the same number.
    EXPECT_EQ(mixed.diss(0, 1), 13.0);
    EXPECT_EQ(mixed.sqrDist(0, 1), 13.0);
    EXPECT_EQ(mixed.ip(1, 1), 3.0 + 2.0 * 5.0);
    EXPECT_EQ(mixed.siml(1, &mixed, 1), 13.0);
    EXPECT_EQ(mixed.sqrNorm(1), 13.0);
    EXPECT_EQ(mixed.vectorDim(), 5);
    double out[5] = {};
    // The members' coordinates are laid end to end without their weights: columns 0 to 2 come from
    // the first member, 3 and 4 from the second. Column 4 of pattern 1 is therefore the plain 2.
    ASSERT_TRUE(mixed.asRVector(1, out, 5));
    EXPECT_EQ(std::vector<double>(out, out + 5), (std::vector<double>{1, 1, 1, 1, 2}));
    EXPECT_EQ(mixed.colAsRVector(4)[1], 2.0);
    EXPECT_EQ(mixed.colAsRVector(0)[1], 1.0);
    // The row is indexed by pattern number, and the last two arguments are the first index and the
    // count. Just row[1] is filled, so row[0] must keep its marker -1. Stored norms and the
    // accelerated path must not change the result.
    std::vector<double> row(2, -1.0);
    mixed.calculateNormSquares(true);
    mixed.accelerateDiss(true);
    mixed.fillDissRow(0, row.data(), 1, 1);
    EXPECT_EQ(row[1], 13.0);
    EXPECT_EQ(row[0], -1.0);
    const int both[] = {1, 0};
    EXPECT_EQ(mixed.findMean(both, 2), 1);
}

TEST(MixedVectorSet, NoMembersCopiesAndSubsets) {
    TestMixedSet none;
    // Every result is a sum over members, so without members it is zero, and the positions 0 and 1
    // are accepted although the set has no patterns.
    EXPECT_EQ(none.vectorDim(), 0);
    EXPECT_EQ(none.ip(0, 0), 0.0);
    EXPECT_EQ(none.diss(0, 1), 0.0);
    double out[1] = {-1};
    // Dimension 0 matches a buffer length of 0: the call succeeds and must leave the buffer
    // untouched.
    EXPECT_TRUE(none.asRVector(0, out, 0));
    EXPECT_EQ(out[0], -1);
    UOStrStream s;
    EXPECT_FALSE(none.write(&s));
    const ValueRef value(none.asValue());
    EXPECT_EQ(value->type(), '0');

    TestMixedSet mixed;
    mixed.add(arraySet({numbers<int>({1}), numbers<int>({2}), numbers<int>({4})}), 1.0)
        .add(arraySet({VunString("a"), VunString("b"), VunString("c")}), 3.0);
    const URefPointer<VectorSet> copy(mixed.makeCopy());
    EXPECT_EQ(copy->size(), 3);
    EXPECT_EQ(copy->diss(0, 2), mixed.diss(0, 2));
    // The list order decides the numbering in the subset: its pattern 0 is pattern 2 of the full
    // set, and its pattern 1 is pattern 0.
    SubSet sub{VunBitSet(3, 0)};
    sub.qAppend(2);
    sub.qAppend(0);
    const URefPointer<VectorSet> part(mixed.makeSubSet(sub, VectorSet::CopyVectors));
    EXPECT_EQ(part->size(), 2);
    EXPECT_EQ(part->diss(0, 1), mixed.diss(2, 0));
    // The subset names positions 2 and 0, which a set without members does not have; the result is
    // still an empty set and not a failed check.
    const URefPointer<VectorSet> noneSub(none.makeSubSet(sub, VectorSet::CopyVectors));
    EXPECT_EQ(noneSub->size(), 0);
    const URefPointer<VectorSet> noneCopy(none.makeCopy());
    EXPECT_EQ(noneCopy->size(), 0);
}

TEST(MixedVectorSet, Compatibility) {
    TestMixedSet two;
    two.add(arraySet({numbers<int>({1})}), 1.0).add(arraySet({VunString("a")}), 1.0);
    TestMixedSet one;
    one.add(arraySet({numbers<int>({5})}), 2.0);
    TestMixedSet otherKind;
    otherKind.add(arraySet({numbers<double>({1})}), 1.0);
    // Compatibility is not symmetric. The members of the set asked are matched in order with those
    // of the other, which may have more. The single integer member of `one` finds its partner in
    // `two`, but the string member of `two` has none in `one`.
    EXPECT_TRUE(one.compatibleWith(&two));
    EXPECT_FALSE(two.compatibleWith(&one));
    EXPECT_FALSE(one.compatibleWith(&otherKind));
    // A mixed set does not match a plain one, not even its own member.
    EXPECT_FALSE(one.compatibleWith(one.member(0)));
    EXPECT_EQ(two.ip(0, &two, 0), 2.0);
    // The weight comes from the set the call is made on: 2 * (5 - 1)^2 = 32, where `two` would
    // have given weight 1.
    EXPECT_EQ(one.sqrDist(0, &two, 0), 2.0 * 16.0);
}

// A chain of mixed sets, each the only member of the one around it.
VunString nestedForm(int depth) {
    // Depth counts the mixed sets around the plain integer set, so depth 0 is the plain set
    // itself. In each round the new outer set must take its reference to the inner one before
    // `set` is reassigned, or the inner set would be freed.
    URefPointer<VectorSet> set = arraySet({numbers<int>({1})});
    for (int d = 0; d < depth; ++d) {
        auto* outer = new TestMixedSet();
        outer->add(set, 1.0);
        set = outer;
    }
    return bytesOf(*set);
}

TEST(MixedVectorSet, NestingDepthIsBounded) {
    // The limit itself can still be read; one level more makes the whole form null, not a set cut
    // off at the limit.
    const URefPointer<VectorSet> deepest(readForm(nestedForm(MixedVectorSet::kMaxNesting)));
    ASSERT_TRUE(deepest.notNull());
    EXPECT_EQ(deepest->size(), 1);
    EXPECT_EQ(readForm(nestedForm(MixedVectorSet::kMaxNesting + 1)), nullptr);
}

// ---- Damaged forms --------------------------------------------------------------------------

void readAndDrop(IBinStream& in, long inputLength) {
    VectorSet* set = VectorSet::createFromBinary(&in);
    // Either outcome is accepted for damaged input. If a set does come back, its pattern count may
    // not exceed the number of input bytes, so a damaged count cannot claim more patterns than the
    // input could hold. Deleting null does nothing.
    if (set != nullptr) {
        EXPECT_LE(set->size(), inputLength);
    }
    delete set;
}

TEST(VectorSetBinary, DamagedFormsGiveASetOrNone) {
    for (const URefPointer<VectorSet>& set : setsOfEveryType()) {
        SCOPED_TRACE(int(set->type()));
        const VunString form = bytesOf(*set);
        replayMutations(form, readAndDrop);
        // The chunk size at 5 and the type at 17 have the same place in the tagged form of every
        // type; the fields behind them depend on the type.
        std::vector<CountField> fields = {{CountField::Int64, 5}, {CountField::Int32, 17}};
        // The body of a mixed set starts at 21 with its version byte, which puts the length at 22
        // and the count at 30. Eight more bytes follow the count, so the first member's own tagged
        // form starts at 42. Its chunk size is then at 42 + 5 = 47 and its pattern count at 42 +
        // 25 = 67.
        if (set->type() == PatternMixedVector) {
            fields.push_back({CountField::Int64, 22});  // body length
            fields.push_back({CountField::Int32, 30});  // member count
            fields.push_back({CountField::Int64, 47});  // first member's chunk
            fields.push_back({CountField::Int32, 67});  // its pattern count
        } else {
            fields.push_back({CountField::Int32, 25});   // pattern count
            fields.push_back({CountField::Packed, 29});  // first pattern's length
        }
        replayCountValues(form, fields, readAndDrop);
    }
    const VunString older = fromHex("05 02000000 02000000 01000000 02000000 01000000 03000000");
    replayMutations(older, readAndDrop);
    // In the older form the pattern count directly follows the type byte, and the first vector's
    // item count comes four bytes later.
    replayCountValues(older, {{CountField::Int32, 1}, {CountField::Int32, 5}}, readAndDrop);
    // Here a damaged byte can hit the header of an inner set, whose stated size may then disagree
    // with that of the set around it.
    const VunString nested = nestedForm(3);
    replayMutations(nested, readAndDrop);
}

}  // namespace
