// The binary tree record of clusterings: the frame, the body, node forms
// of other sizes, styles, the deep copy, damaged records and deep trees.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/ubinstream.h"
#include "base/ustream.h"
#include "hex_bytes.h"
#include "module/cluster/indextree.h"
#include "mutation_replay.h"
#include "treebuild.h"

namespace treebinary_test {

namespace {

std::string text(const IndexTreeRoot& root, IndexTreeRoot::WriteFormat format) {
    UOStrStream out;
    root.write(&out, format);
    // The length is passed along so that the string takes the whole output and does not end at a
    // zero byte.
    return std::string(out.str_.cs(), size_t(out.str_.length()));
}

VunString recordOf(const IndexTreeRoot& root) {
    OBinStream o;
    EXPECT_TRUE(root.writeBinary(&o));
    return o.data();
}

// Gives null when the record is refused. `used` is set in that case too, and it tells how far the
// reader went, which shows whether trailing bytes were left alone.
std::unique_ptr<IndexTreeRoot> readRecord(const VunString& bytes, long* used = nullptr) {
    IBinStream in(bytes);
    std::unique_ptr<IndexTreeRoot> root(IndexTreeRoot::createFromBinary(&in));
    if (used != nullptr) *used = in.nofReadBytes();
    return root;
}

// Null stands both for a refused record and for a root that is not a clustering. The pointer is
// only borrowed, so `r` has to outlive its use.
DMatrixCluster* asCluster(const std::unique_ptr<IndexTreeRoot>& r) {
    return dynamic_cast<DMatrixCluster*>(r.get());
}

// The nodes of the three-leaf tree in preorder (root, node 3, leaf 0, leaf 1,
// leaf 2) with the given indices and `leafPad` / `nodePad` extra bytes.
void writeThreeNodes(OBinStream& o, std::array<int, 5> idx, int leafPad, int nodePad) {
    auto pad = [&o](int n) {
        for (int i = 0; i < n; ++i) o.write1((unsigned char)0xEE);
    };
    // A leaf takes 2 bytes for the kind 0 and 4 for the index, 6 in all, plus the padding. A
    // negative pad writes nothing.
    auto leaf = [&](int index) {
        o.write2((unsigned short)0);
        o.write4(index);
        pad(leafPad);
    };
    // An internal node is split around its children: the kind 1 and the index come first, then
    // both subtrees, then the distance and the padding. Its own part is 2 + 4 + 8 = 14 bytes.
    o.write2((unsigned short)1);
    o.write4(idx[0]);
    o.write2((unsigned short)1);
    o.write4(idx[1]);
    leaf(idx[2]);
    leaf(idx[3]);
    o.write8(1.0);
    pad(nodePad);
    leaf(idx[4]);
    o.write8(3.0);
    pad(nodePad);
}

// The defaults describe a sound record, so a test changes just the field it is about. `n` is only
// the count that gets written; the body has the same five nodes for any `n` above 0.
struct BodyOptions {
    int n = 3;
    unsigned mergeType = 1;
    std::array<int, 5> idx = {4, 3, 0, 1, 2};
    int leafPad = 0;
    int nodePad = 0;
    bool display = true;
    int extraStrings = 1;
};

// A whole tree record of type `type` over a hand-written body.
VunString handRecord(unsigned type, const BodyOptions& b) {
    OBinStream o;
    o.write4(type);
    BinSizeTag tag;
    // The 8-byte length is reserved here and filled in by `update8EndChunk`, so everything that
    // belongs to the record must be written between the two calls.
    tag.write8BeginChunk(&o);
    o.write4(1u);
    VunString("hand").writeBinary_old(&o);
    o.write4(b.n);
    o.write4(b.mergeType);
    o.write4(0u);
    o.write4(1u);
    if (b.n > 0) {
        // The form sizes are stored ahead of the nodes, 6 and 14 without padding, so a reader can
        // step over bytes it does not know. They are written only when there is a tree.
        o.write4(unsigned(6 + b.leafPad));
        o.write4(unsigned(14 + b.nodePad));
        writeThreeNodes(o, b.idx, b.leafPad, b.nodePad);
    }
    if (b.display) {
        VunPen(7).writeBinary(&o);
        // The five values are not in the order of the field numbers: the first is read back as
        // `display5_` and the last as `display2_`. Distinct values make a swap visible.
        for (int v : {5, 3, 4, 1, 2}) o.write4(v);
        o.write8(0.25);
        VunStringVector extra;
        for (int i = 0; i < b.extraStrings; ++i) extra.append(VunString(i == 0 ? "x" : "y"));
        extra.writeBinary_old(&o);
    }
    tag.update8EndChunk(&o);
    return o.data();
}

TEST(TreeBinary, PlainRootOfTypeZero) {
    IndexTreeRoot plain;
    // A root of type 0 is its type word alone, without a length or a body. A bare root of another
    // type cannot be written, and then it cannot be copied either.
    EXPECT_EQ(hexBytes(recordOf(plain)), "00 00 00 00");
    auto back = readRecord(recordOf(plain));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type_, 0);
    std::unique_ptr<IndexTreeRoot> copy(plain.makeCopy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->type_, 0);
    IndexTreeRoot typed(IndexTreeRoot::tyIndex);
    OBinStream o;
    EXPECT_FALSE(typed.writeBinary(&o));
    EXPECT_EQ(typed.makeCopy(), nullptr);
}

TEST(TreeBinary, RoundTripKeepsTreeRecordsAndSettings) {
    auto c = threeLeaves();
    // The settings get values that differ from one another and mostly from the defaults, so a
    // field that is lost or swapped shows up.
    c->mergeType_ = DMatrixCluster::Ward;
    c->options_ = 0x5;
    c->auxOption_ = 9;
    c->display1_ = 11;
    c->display5_ = 55;
    c->cutDist_ = 0.75;
    c->pen_ = VunPen(42);
    c->extraStrings_.setAt(0, VunString("extra"));
    c->pInfos_[3].recFlags_ |= ClusterRecord::kSelected;
    c->pInfos_[2].style_ = std::make_unique<ClusterStyle>();
    ClusterStyle& style = *c->pInfos_[2].style_;
    style.styleKey_ = 17;
    style.styleFlags_ =
        ClusterStyle::kHasLabel | ClusterStyle::kHasColor | ClusterStyle::kHasNumber;
    style.styleLabel_ = VunString("two words");
    style.styleColor_ = VunColor(0x00FF0000u);
    style.styleNumber_ = -3;

    const VunString bytes = recordOf(*c);
    long used = 0;
    auto back = readRecord(bytes, &used);
    EXPECT_EQ(used, bytes.length());
    DMatrixCluster* d = asCluster(back);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->testIntegrity());
    EXPECT_EQ(d->type_, IndexTreeRoot::tyCluster);
    EXPECT_EQ(text(*d, IndexTreeRoot::wfInternal), text(*c, IndexTreeRoot::wfInternal));
    // Newick heights are half the merge distances: the root at 3 stands at 1.5 and node 3 at 0.5,
    // so the branch between them is 1. The style's label replaces the number of leaf 2 and is put
    // in quotes.
    EXPECT_EQ(text(*d, IndexTreeRoot::wfNewick),
              "((0:0.50000, 1:0.50000):1.00000, 'two words':1.50000):1.50000;");
    EXPECT_EQ(d->mergeType_, DMatrixCluster::Ward);
    EXPECT_EQ(d->options_, 0x5u);
    EXPECT_EQ(d->auxOption_, 9);
    EXPECT_EQ(d->display1_, 11);
    EXPECT_EQ(d->display5_, 55);
    EXPECT_EQ(d->cutDist_, 0.75);
    EXPECT_EQ(d->pen_.penWord, 42);
    ASSERT_EQ(d->extraStrings_.size(), 1);
    EXPECT_TRUE(d->extraStrings_[0] == VunString("extra"));
    EXPECT_TRUE(d->pInfos_[3].recFlags_ & ClusterRecord::kSelected);
    ASSERT_TRUE(d->pInfos_[2].style_);
    EXPECT_EQ(d->pInfos_[2].style_->styleKey_, 17u);
    EXPECT_EQ(d->pInfos_[2].style_->styleColor_.word(), 0x00FF0000u);
    EXPECT_EQ(d->pInfos_[2].style_->styleNumber_, -3);
    // Writing the tree that was read must give the same bytes, which also covers stored fields
    // that are not checked one by one above.
    EXPECT_EQ(hexBytes(recordOf(*d)), hexBytes(bytes));

    std::unique_ptr<IndexTreeRoot> copy(c->makeCopy());
    ASSERT_NE(dynamic_cast<DMatrixCluster*>(copy.get()), nullptr);
    EXPECT_EQ(hexBytes(recordOf(*copy)), hexBytes(bytes));
}

TEST(TreeBinary, OneLeafAndAStoredBranchLengthOption) {
    auto one = installed(new ClusterTree(0, 0.0));
    auto back = readRecord(recordOf(*one));
    ASSERT_NE(asCluster(back), nullptr);
    EXPECT_EQ(text(*back, IndexTreeRoot::wfInternal), "{Tree: type=cluster, name=abc; #0}");
    // A stored record may carry the branch-length option on a tree whose
    // nodes have no branch lengths: bounds then compare merge distances.
    auto c = threeLeaves();
    c->options_ = DMatrixCluster::kBranchLengths;
    auto flagged = readRecord(recordOf(*c));
    DMatrixCluster* d = asCluster(flagged);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->options_, DMatrixCluster::kBranchLengths);
    GVector<ClusterTree*> groups(0);
    // The root merges at 3, above the bound, and is split. Node 3 merges at exactly 1, which still
    // counts as within it, so the groups are that node and leaf 2.
    d->splitToBound_h(d->root(), 1.0, groups);
    EXPECT_EQ(groups.size(), 2);
}

TEST(TreeBinary, ClusteringWithoutTree) {
    DMatrixCluster none;
    none.mergeType_ = 3;
    const VunString bytes = recordOf(none);
    // Type, L, then the version, the name "" (0x80), n_ 0 and the merge type.
    EXPECT_EQ(hexBytes(bytes).substr(0, 11), "02 00 00 00");
    // Each byte takes three characters in the hex text, so position 36 is byte 12, right after the
    // type and the length, and 38 characters are 13 bytes.
    EXPECT_EQ(hexBytes(bytes).substr(36, 38), "01 00 00 00 80 00 00 00 00 03 00 00 00");
    IBinStream in(bytes);
    unsigned type = 0;
    unsigned long length = 0;
    ASSERT_TRUE(in.read4(type) && in.read8(length));
    // The length counts only what follows it, which is the total less 4 bytes of type and 8 of
    // length.
    EXPECT_EQ(long(length), bytes.length() - 12);
    auto back = readRecord(bytes);
    DMatrixCluster* d = asCluster(back);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->root(), nullptr);
    EXPECT_EQ(d->n_, 0);
    EXPECT_EQ(d->mergeType_, 3);
}

TEST(TreeBinary, UnknownTypesAndEmptyLengthGivePlainRoots) {
    for (unsigned type : {1u, 3u, 7u}) {
        SCOPED_TRACE(type);
        const VunString record = handRecord(type, BodyOptions());
        VunString bytes = record;
        // Bytes after the record show that the reader goes by the stored length: it takes the
        // name, skips the rest of the body and stops exactly before the tail.
        bytes += "TAIL";
        long used = 0;
        auto back = readRecord(bytes, &used);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type_, 0);
        EXPECT_TRUE(back->name_ == VunString("hand"));
        EXPECT_EQ(used, record.length());
    }
    OBinStream o;
    // Type 2 with a length of 0 has no body at all. The reader must stop after 12 bytes and leave
    // the next word unread, although that word could pass for the start of a body.
    o.write4(2u);
    o.write8(0ul);
    o.write4(1u);
    long used = 0;
    auto back = readRecord(o.data(), &used);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type_, 0);
    EXPECT_EQ(used, 12);
}

TEST(TreeBinary, BodyVariants) {
    struct Case {
        const char* what;
        BodyOptions body;
    };
    // The stored sizes become 6 + 4 = 10 and 14 + 6 = 20. The reader has to skip the extra bytes
    // after each node, or it would take them for the next one.
    BodyOptions wide;
    wide.leafPad = 4;
    wide.nodePad = 6;
    BodyOptions shortBody;
    shortBody.display = false;
    BodyOptions badType;
    badType.mergeType = 12;
    BodyOptions threeStrings;
    threeStrings.extraStrings = 3;
    const Case cases[] = {{"sizes 10 and 20", wide},
                          {"no display part", shortBody},
                          {"merge type 12", badType},
                          {"three extra strings", threeStrings}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const VunString bytes = handRecord(2, k.body);
        long used = 0;
        auto back = readRecord(bytes, &used);
        DMatrixCluster* d = asCluster(back);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(used, bytes.length());
        EXPECT_TRUE(d->testIntegrity());
        EXPECT_EQ(text(*d, IndexTreeRoot::wfInternal),
                  "{Tree: type=cluster, name=hand; ((#0, #1):1.00 , #2):3.00 }");
        // A merge type outside the known range is read as 0 and does not make the record fail.
        EXPECT_EQ(d->mergeType_, k.body.mergeType < 10 ? int(k.body.mergeType) : 0);
        if (k.body.display) {
            EXPECT_EQ(d->pen_.penWord, 7);
            EXPECT_EQ(d->display5_, 5);
            EXPECT_EQ(d->display2_, 2);
            EXPECT_EQ(d->cutDist_, 0.25);
            // However many extra strings are stored, just the first is kept.
            ASSERT_EQ(d->extraStrings_.size(), 1);
            EXPECT_TRUE(d->extraStrings_[0] == VunString("x"));
        } else {
            // A body that ends before the display part is accepted, and the fields keep their
            // defaults. The cut distance is then derived from the tree, 0.63 times the root's
            // distance of 3, which is 1.89.
            EXPECT_EQ(d->pen_.penWord, 0x00010001);
            EXPECT_EQ(std::vector<int>(
                          {d->display1_, d->display2_, d->display3_, d->display4_, d->display5_}),
                      (std::vector<int>{0, 10, 20, 20, 0}));
            EXPECT_DOUBLE_EQ(d->cutDist_, 0.63 * 3.0);
        }
    }
}

TEST(TreeBinary, UntrustworthyTreesAreRefused) {
    struct Case {
        const char* what;
        int n;
        std::array<int, 5> idx;
    };
    // The indices are in preorder: root, inner node, its two leaves, last leaf. For n = 3 the
    // leaves must be 0 to 2 and the internal nodes 3 and 4, each used once, with every node above
    // its children. The last case needs the count checked against the bytes at hand, since 2n - 1
    // records would not even fit an int.
    const Case cases[] = {
        {"a repeated leaf index", 3, {4, 3, 0, 0, 2}},
        {"a repeated internal index", 3, {4, 4, 0, 1, 2}},
        {"a leaf index above the leaves", 3, {4, 3, 0, 1, 3}},
        {"an internal index among the leaves", 3, {4, 2, 0, 1, 3}},
        {"an internal index below a child's", 3, {3, 4, 0, 1, 2}},
        {"an index outside the records", 3, {4, 3, 0, 1, 9}},
        {"a negative index", 3, {4, 3, 0, -1, 2}},
        {"fewer leaves than n_", 4, {6, 5, 0, 1, 2}},
        {"more leaves than the bytes can hold", 0x7FFFFFFF, {4, 3, 0, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BodyOptions body;
        body.n = k.n;
        body.idx = k.idx;
        // A bad tree gives null and not a plain root, unlike an unknown type, so a caller can tell
        // damage from a kind of record it does not know.
        EXPECT_EQ(readRecord(handRecord(2, body)), nullptr);
    }
    BodyOptions tooShort;
    // Only the stored size is wrong here. The leaves are still written with 6 bytes each, so the
    // size word alone has to cause the refusal.
    tooShort.leafPad = -1;  // a leaf form size of 5
    EXPECT_EQ(readRecord(handRecord(2, tooShort)), nullptr);
}

TEST(TreeBinary, StyleSizes) {
    struct Case {
        int labelLength;
        unsigned size;
    };
    // The size is 4 bytes of flags, the label and 4 bytes of number. A label of 120 characters has
    // one length byte in front, and from 121 on it has four, so the size jumps from 129 to 133.
    for (const Case& k : {Case{120, 4 + 121 + 4}, Case{121, 4 + 125 + 4}}) {
        SCOPED_TRACE(k.labelLength);
        ClusterStyle s;
        s.styleFlags_ = ClusterStyle::kHasLabel | ClusterStyle::kHasNumber;
        s.styleLabel_ = VunString(std::string(size_t(k.labelLength), 'q').c_str());
        s.styleNumber_ = 5;
        EXPECT_EQ(s.sizeBinary(), k.size);
        OBinStream o;
        ASSERT_TRUE(s.writeBinary(&o));
        // The size word does not count itself, hence the 4 extra bytes.
        EXPECT_EQ(o.nofWrittenBytes(), long(k.size) + 4);
        ClusterStyle back;
        IBinStream in(o.data());
        ASSERT_TRUE(back.readBinary(&in));
        EXPECT_EQ(back.styleLabel_.length(), k.labelLength);
        EXPECT_EQ(back.styleNumber_, 5);
    }
    // A size word above what the flags name is skipped; one below fails.
    struct Stored {
        unsigned size;
        bool read;
        long used;
    };
    // Flags and number need 8 bytes. A size of 14 makes the reader pass over the six filler bytes
    // as well, 8 leaves them unread, and 4 has no room for the number that the flags announce.
    for (const Stored& k : {Stored{14, true, 14}, Stored{8, true, 8}, Stored{4, false, 0}}) {
        SCOPED_TRACE(k.size);
        OBinStream o;
        o.write4(k.size);
        o.write4(ClusterStyle::kHasNumber);
        o.write4(9);
        for (int i = 0; i < 6; ++i) o.write1((unsigned char)0xAB);
        IBinStream in(o.data());
        ClusterStyle s;
        EXPECT_EQ(s.readBinary(&in), k.read);
        if (k.read) {
            EXPECT_EQ(in.nofReadBytes(), k.used + 4);
        }
    }
    ClusterStyle keyed;
    keyed.styleKey_ = 3;
    // `sizeBinary` also brings the key flag in line with `styleKey_`, setting it for a nonzero key
    // and clearing it for 0. It therefore has to run before the flags are looked at.
    EXPECT_EQ(keyed.sizeBinary(), 8u);
    EXPECT_TRUE(keyed.styleFlags_ & ClusterStyle::kHasKey);
    keyed.styleKey_ = 0;
    EXPECT_EQ(keyed.sizeBinary(), 4u);
    EXPECT_FALSE(keyed.styleFlags_ & ClusterStyle::kHasKey);
}

// Every cut and seeded mutations of a record with styles: no crash, and a
// tree that is handed out is whole.
TEST(TreeBinary, DamagedRecordsGiveNullOrAWholeTree) {
    // Five heights make six leaves and the nodes 6 to 10, so the styles below sit on a leaf and on
    // two internal nodes. The repeated height 2 puts equal merge distances into the record.
    auto c = installed(chainTree({1.0, 2.0, 2.0, 5.0, 8.0}));
    for (int i : {0, 6, 9}) {
        c->pInfos_[i].style_ = std::make_unique<ClusterStyle>();
        c->pInfos_[i].style_->styleFlags_ = ClusterStyle::kHasLabel;
        c->pInfos_[i].style_->styleLabel_ = VunString("s");
    }
    replayMutations(recordOf(*c), [](IBinStream& in, long) {
        std::unique_ptr<IndexTreeRoot> r(IndexTreeRoot::createFromBinary(&in));
        DMatrixCluster* d = dynamic_cast<DMatrixCluster*>(r.get());
        // A refused record, a plain root and a clustering without a tree are all valid outcomes,
        // and there is nothing further to check in them.
        if (d == nullptr || d->root() == nullptr) return;
        EXPECT_TRUE(d->checkIntegrity());
        UOStrStream out;
        // Writing and copying walk the whole tree, so a bad link that the integrity check let
        // through would show here.
        d->write(&out, IndexTreeRoot::wfNewick);
        std::unique_ptr<IndexTreeRoot> copy(d->makeCopy());
        EXPECT_NE(copy, nullptr);
    });
}

// Damaged counts and sizes: the record length, n_ and both node form sizes.
TEST(TreeBinary, DamagedCountsGiveNullOrAWholeTree) {
    auto c = threeLeaves();
    const VunString good = recordOf(*c);
    // Pins the layout on which the offsets below depend: the name starts at byte 16 and takes 4
    // bytes, so n_ is at 20 and the two form sizes are at 36 and 40. Another name length would
    // shift them.
    ASSERT_EQ(hexBytes(good).substr(48, 11), "83 61 62 63");  // the name "abc"
    const std::vector<CountField> fields = {{CountField::Int64, 4},
                                            {CountField::Int32, 20},
                                            {CountField::Int32, 36},
                                            {CountField::Int32, 40}};
    replayCountValues(good, fields, [](IBinStream& in, long) {
        std::unique_ptr<IndexTreeRoot> r(IndexTreeRoot::createFromBinary(&in));
        DMatrixCluster* d = dynamic_cast<DMatrixCluster*>(r.get());
        if (d != nullptr && d->root() != nullptr) {
            EXPECT_TRUE(d->checkIntegrity());
        }
    });
}

// Records kept in a vector own their styles: growth and unsharing copy
// each style with its record, and resetting a record releases its style.
TEST(TreeBinary, RecordVectorsKeepEachStyleWithItsRecord) {
    GVector<ClusterRecord> records(2);
    records.refData()[1].style_ = std::make_unique<ClusterStyle>();
    records.refData()[1].style_->styleLabel_ = VunString("kept");
    // The copy may share its storage with `records` until one of them changes; the append that
    // follows must leave `shared` as it was.
    GVector<ClusterRecord> shared = records;
    records.append(ClusterRecord());
    // The argument refers to an element of the vector that is growing, so the append must still
    // read it correctly when the storage is replaced.
    for (int i = 0; i < 40; ++i) records.append(records[1]);
    ASSERT_TRUE(shared[1].style_);
    EXPECT_NE(shared[1].style_.get(), records[1].style_.get());
    // 2 records, 1 default and 40 copies make 43, so index 42 is the last copy. Index 2 is the
    // default record.
    EXPECT_TRUE(records[42].style_->styleLabel_ == VunString("kept"));
    EXPECT_EQ(records[2].size_, 1);
    EXPECT_EQ(records[2].order_, -1);
    records.setAll(ClusterRecord());
    EXPECT_FALSE(records[1].style_);
    EXPECT_TRUE(shared[1].style_);
}

// A caterpillar of 100 000 leaves: every walk over it must be iterative.
TEST(TreeBinary, DeepTreeThroughEveryWalk) {
    const int n = 100000;
    std::vector<double> heights(size_t(n - 1));
    // Merge i creates node n + i at height i + 1 and adds one more leaf to the chain, so the depth
    // grows with every merge.
    for (int i = 0; i + 1 < n; ++i) heights[size_t(i)] = i + 1;
    auto c = installed(chainTree(heights), "deep");
    EXPECT_TRUE(c->testIntegrity());
    EXPECT_EQ(c->root()->calcMaxDepth(), n - 1);

    const std::string internal = text(*c, IndexTreeRoot::wfInternal);
    const std::string head = "{Tree: type=cluster, name=deep; ";
    EXPECT_EQ(internal.substr(0, head.size() + 3), head + "(((");
    const std::string tail = "#99999):99999.00 }";
    EXPECT_EQ(internal.substr(internal.size() - tail.size()), tail);
    const std::string newick = text(*c, IndexTreeRoot::wfNewick);
    // The root stands at 99999 / 2, and the last leaf hangs directly from it, so both lengths are
    // the same.
    const std::string newickTail = ", 99999:49999.50000):49999.50000;";
    EXPECT_EQ(newick.substr(newick.size() - newickTail.size()), newickTail);

    const VunString bytes = recordOf(*c);
    auto back = readRecord(bytes);
    DMatrixCluster* d = asCluster(back);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->testIntegrity());
    EXPECT_EQ(text(*d, IndexTreeRoot::wfInternal).size(), internal.size());
    std::unique_ptr<IndexTreeRoot> copy(c->makeCopy());
    ASSERT_NE(dynamic_cast<DMatrixCluster*>(copy.get()), nullptr);

    std::vector<int> depths(size_t(n), -1);
    c->leafDepths_h(c->root(), depths.data(), 0);
    // Leaves 0 and 1 meet in the first merge and lie deepest; the last leaf joins at the root and
    // has depth 1.
    EXPECT_EQ(depths[0], n - 1);
    EXPECT_EQ(depths[1], n - 1);
    EXPECT_EQ(depths[size_t(n - 1)], 1);
    GVector<ClusterTree*> groups(0);
    c->splitToBound_h(c->root(), 10.5, groups);
    // The merges at 1 to 10 are within the bound and join 11 leaves under node n + 9. The other n
    // - 11 leaves stand alone, which makes n - 10 groups.
    EXPECT_EQ(groups.size(), n - 10);
    EXPECT_EQ(groups[0]->index_, n + 9);
    EXPECT_EQ(c->splitInto(c->root(), 3).size(), 3);
}

}  // namespace

}  // namespace treebinary_test
