// The k-centre clustering: leaves numbered by centre, memberships, centres,
// the entry order, its binary body read back, and damaged records.
#include "module/cluster/kcluster.h"
#include "module/cluster/inc_ftc.h"

#include <gtest/gtest.h>

#include "lineset.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/ubinstream.h"
#include "base/ustream.h"
#include "mutation_replay.h"

namespace kcluster_test {

namespace {

// Three groups: entries 0, 3, 7 near 0; 2, 5 near 50; 1, 4, 6 near 100.
const std::vector<double> kGroups = {0, 100, 50, 0.5, 100.3, 50.4, 99.8, 0.2};

std::unique_ptr<KCluster> clustered(const std::vector<double>& x, int K) {
    LineSet s(x);
    gFarthestFirstStartDraw = [](int) { return 0; };
    auto k = std::make_unique<KCluster>();
    const bool made = k->clusterizeFarthestFirst(&s.view, K, -1.0, nullptr, nullptr, nullptr);
    gFarthestFirstStartDraw = nullptr;
    if (!made) return nullptr;
    return k;
}

std::string text(const IndexTreeRoot& root) {
    UOStrStream out;
    root.write(&out, IndexTreeRoot::wfInternal);
    return std::string(out.str_.cs(), size_t(out.str_.length()));
}

std::vector<int> vec(const GVector<int>& v) {
    return std::vector<int>(v.getData(), v.getData() + v.size());
}

VunString recordOf(const IndexTreeRoot& root) {
    OBinStream o;
    EXPECT_TRUE(root.writeBinary(&o));
    return o.data();
}

std::unique_ptr<IndexTreeRoot> readRecord(const VunString& bytes) {
    IBinStream in(bytes);
    return std::unique_ptr<IndexTreeRoot>(IndexTreeRoot::createFromBinary(&in));
}

// The leaves' entries, left to right, as the entry order lists them.
std::vector<std::vector<int>> groups(const KCluster& k) {
    std::vector<std::vector<int>> out;
    for (ClusterTree* t = k.first(nullptr); t != nullptr; t = k.next(t)) {
        std::vector<int> g;
        const ClusterRecord& r = k.pInfos_[t->index_];
        for (int p = r.order_; p < r.order_ + r.size_; ++p) g.push_back(k.mapEntryOrder_.BtoA(p));
        out.push_back(g);
    }
    return out;
}

TEST(KCluster, LeavesAreClustersNumberedByCentre) {
    auto k = clustered(kGroups, 3);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->type_, IndexTreeRoot::tyKCluster);
    EXPECT_STREQ(k->name_.cs(), "kcenters");
    EXPECT_EQ(k->nLeaves(), 3);
    EXPECT_EQ(k->nEnt(), 8);
    // Centres 0, 2 and 4 give leaves 0, 1 and 2.
    EXPECT_EQ(vec(k->membership_), (std::vector<int>{0, 2, 1, 0, 2, 1, 2, 0}));
    EXPECT_EQ(vec(k->nodeCentres_), (std::vector<int>{0, 2, 4, 0, 4}));
    EXPECT_EQ(text(*k),
              "{Tree: type=kcluster, name=kcenters; (#1#4#6, (#0#3#7, #2#5):50.00 ):100.30 }");
    EXPECT_EQ(groups(*k), (std::vector<std::vector<int>>{{1, 4, 6}, {0, 3, 7}, {2, 5}}));
    for (int e = 0; e < 8; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(k->membByEntry(e), k->membership_[e]);
        EXPECT_EQ(k->firstTreeForEntry(e)->index_, k->membership_[e]);
    }
    EXPECT_TRUE(k->testIntegrity());
}

TEST(KCluster, OneCentrePerPattern) {
    auto k = clustered({3, 1, 4, 1.5, 9}, 5);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->nLeaves(), 5);
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(k->membByEntry(e), e);
        EXPECT_EQ(k->pInfos_[e].size_, 1);
    }
}

TEST(KCluster, OneCentreMakesATreeOnlyOverOnePattern) {
    EXPECT_EQ(clustered({1, 2, 3}, 1), nullptr);
    KCluster k;
    LineSet s({1, 2, 3});
    EXPECT_FALSE(k.clusterizeFarthestFirst(&s.view, 1, -1.0, nullptr, nullptr, nullptr));
    EXPECT_EQ(k.nLeaves(), 0);
    EXPECT_EQ(k.root(), nullptr);
    auto one = clustered({7}, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->nLeaves(), 1);
    EXPECT_EQ(one->membByEntry(0), 0);
}

TEST(KCluster, NoPatternsNoTree) {
    KCluster k;
    UpperDimtVectorSet<float> empty(0, nullptr);
    EXPECT_FALSE(k.clusterizeFarthestFirst(&empty, 0, -1.0, nullptr, nullptr, nullptr));
    EXPECT_EQ(k.root(), nullptr);
}

TEST(KCluster, ReadBackCentresAreTheLowestMembers) {
    auto k = clustered(kGroups, 3);
    ASSERT_NE(k, nullptr);
    const VunString bytes = recordOf(*k);
    auto back = readRecord(bytes);
    auto* r = dynamic_cast<KCluster*>(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->testIntegrity());
    EXPECT_STREQ(r->name_.cs(), "kcenters");
    // The same groups; leaves are numbered as read, left to right: 0 is
    // {1, 4, 6}, 1 is {0, 3, 7}, 2 is {2, 5}.
    EXPECT_EQ(groups(*r), groups(*k));
    EXPECT_EQ(vec(r->membership_), (std::vector<int>{1, 0, 2, 1, 0, 2, 0, 1}));
    EXPECT_EQ(vec(r->nodeCentres_), (std::vector<int>{1, 0, 2, -1, -1}));
    EXPECT_EQ(text(*r), text(*k));
    // Written again, it reads back the same.
    EXPECT_EQ(recordOf(*r), recordOf(*std::unique_ptr<IndexTreeRoot>(r->makeCopy())));
    std::unique_ptr<IndexTreeRoot> copy(k->makeCopy());
    ASSERT_NE(dynamic_cast<KCluster*>(copy.get()), nullptr);
}

// The offset of the stored entry order in a record: the count, the vector
// length and its first item.
long orderOffset(const VunString& bytes, int count) {
    const std::string s(bytes.cs(), size_t(bytes.length()));
    std::string want(8, '\0');
    for (int i = 0; i < 4; ++i) {
        want[size_t(i)] = char((count >> (8 * i)) & 0xFF);
        want[size_t(4 + i)] = want[size_t(i)];
    }
    return long(s.find(want));
}

TEST(KCluster, AnEntryOrderRepeatingAnEntryIsRefused) {
    auto k = clustered(kGroups, 3);
    VunString bytes = recordOf(*k);
    const long at = orderOffset(bytes, 8);
    ASSERT_GT(at, 0);
    std::string s(bytes.cs(), size_t(bytes.length()));
    // Position 1 names the entry of position 0.
    s.replace(size_t(at + 12), 4, s.substr(size_t(at + 8), 4));
    EXPECT_EQ(readRecord(VunString(s.data(), int(s.size()))), nullptr);
    // An entry beyond the count.
    std::string t(bytes.cs(), size_t(bytes.length()));
    t[size_t(at + 8)] = 8;
    EXPECT_EQ(readRecord(VunString(t.data(), int(t.size()))), nullptr);
}

// A type-4 record over a hand-written body: `count` entries at `positions`,
// three leaves, nodes in preorder given as (flags, index-or-count) pairs
// with the distances after each internal node's subtrees.
VunString handRecord(int count, const std::vector<int>& positions, int n,
                     const std::vector<int>& nodeWords) {
    OBinStream o;
    o.write4(4u);
    BinSizeTag tag;
    tag.write8BeginChunk(&o);
    o.write4(1u);
    VunString("hand").writeBinary_old(&o);
    o.write4(unsigned(count));
    o.write4(unsigned(positions.size()));
    for (int p : positions) o.write4(p);
    o.write4(n);
    o.write4(0u);
    o.write4(0u);
    o.write4(1u);
    o.write4(6u);
    o.write4(14u);
    // nodeWords: 1, index (internal) ... -1 closes an internal node with
    // its distance; 0, count (leaf).
    for (size_t i = 0; i < nodeWords.size(); ++i) {
        if (nodeWords[i] == -1) {
            o.write8(1.0 + double(i));
            continue;
        }
        o.write2((unsigned short)nodeWords[i]);
        o.write4(nodeWords[i + 1]);
        ++i;
    }
    tag.update8EndChunk(&o);
    return o.data();
}

TEST(KCluster, HandMadeRecords) {
    struct Row {
        const char* what;
        int count;
        std::vector<int> positions;
        int n;
        std::vector<int> nodes;
        bool good;
    } rows[] = {
        {"good", 4, {2, 0, 1, 3}, 3, {1, 4, 1, 3, 0, 1, 0, 2, -1, 0, 1, -1}, true},
        {"repeated internal index",
         4,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 4, 0, 1, 0, 2, -1, 0, 1, -1},
         false},
        {"internal index among the leaves",
         4,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 1, 0, 1, 0, 2, -1, 0, 1, -1},
         false},
        {"more leaves than n", 4, {2, 0, 1, 3}, 2, {1, 2, 1, 3, 0, 1, 0, 2, -1, 0, 1, -1}, false},
        {"fewer leaves than n", 4, {2, 0, 1, 3}, 4, {1, 4, 1, 3, 0, 1, 0, 2, -1, 0, 1, -1}, false},
        {"members beyond the entries",
         4,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 1, 0, 2, -1, 0, 2, -1},
         false},
        {"members short of the entries",
         4,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 1, 0, 1, -1, 0, 1, -1},
         false},
        {"a leaf without members",
         4,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 0, 0, 3, -1, 0, 1, -1},
         false},
        {"a huge member count",
         4,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 0x7FFFFFFF, 0, 0x7FFFFFFF, -1, 0, 1, -1},
         false},
        {"more positions than entries",
         3,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 1, 0, 2, -1, 0, 1, -1},
         false},
        {"fewer positions than entries",
         5,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 1, 0, 2, -1, 0, 1, -1},
         false},
        {"an entry count beyond the record",
         0x7FFFFFF0,
         {2, 0, 1, 3},
         3,
         {1, 4, 1, 3, 0, 1, 0, 2, -1, 0, 1, -1},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto r = readRecord(handRecord(row.count, row.positions, row.n, row.nodes));
        auto* k = dynamic_cast<KCluster*>(r.get());
        if (!row.good) {
            EXPECT_EQ(k, nullptr);
            continue;
        }
        ASSERT_NE(k, nullptr);
        EXPECT_TRUE(k->testIntegrity());
        EXPECT_EQ(groups(*k), (std::vector<std::vector<int>>{{2}, {0, 1}, {3}}));
        EXPECT_EQ(vec(k->membership_), (std::vector<int>{1, 1, 0, 2}));
    }
}

// A version-0 record carries the entry order but no clustering body. Entries
// without positions were once taken, and written back as a record whose
// entry count its own bytes could not hold, which then read as nothing.
TEST(KCluster, RecordWithoutBodyReadsBackAsWritten) {
    for (const int count : {0, 3}) {
        SCOPED_TRACE(count);
        OBinStream o;
        o.write4(4u);
        BinSizeTag tag;
        tag.write8BeginChunk(&o);
        o.write4(0u);
        VunString("v0").writeBinary_old(&o);
        o.write4(unsigned(count));
        o.write4(0u);
        tag.update8EndChunk(&o);
        for (int i = 0; i < 10; ++i) o.write4(0u);  // what follows the record
        auto r = readRecord(o.data());
        if (count != 0) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        auto back = readRecord(recordOf(*r));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(recordOf(*back), recordOf(*r));
    }
}

// Every cut and seeded mutations of a k-centre record: null, or a tree that
// is whole and whose entries all find their leaves.
TEST(KCluster, DamagedRecordsGiveNullOrAWholeTree) {
    auto k = clustered(kGroups, 3);
    k->pInfos_[1].style_ = std::make_unique<ClusterStyle>();
    k->pInfos_[1].style_->styleFlags_ = ClusterStyle::kHasLabel;
    k->pInfos_[1].style_->styleLabel_ = VunString("mid");
    replayMutations(recordOf(*k), [](IBinStream& in, long) {
        std::unique_ptr<IndexTreeRoot> r(IndexTreeRoot::createFromBinary(&in));
        auto* d = dynamic_cast<KCluster*>(r.get());
        if (d == nullptr || d->root() == nullptr) return;
        EXPECT_TRUE(d->checkIntegrity());
        for (int e = 0; e < d->nEnt(); ++e) {
            const int leaf = d->membByEntry(e);
            if (leaf != -1) {
                EXPECT_NE(d->firstTreeForEntry(e), nullptr);
            }
        }
        UOStrStream out;
        d->write(&out, IndexTreeRoot::wfInternal);
        d->write(&out, IndexTreeRoot::wfNewick);
        std::unique_ptr<IndexTreeRoot> copy(d->makeCopy());
        EXPECT_NE(copy, nullptr);
    });
}

TEST(KCluster, DeletingEntries) {
    auto k = clustered(kGroups, 3);
    // 3 is no centre: it leaves its cluster, which keeps 0 and 7.
    k->deleteEntry(3);
    EXPECT_EQ(k->membByEntry(3), -1);
    EXPECT_EQ(groups(*k), (std::vector<std::vector<int>>{{1, 4, 6}, {0, 7}, {2, 5}}));
    EXPECT_TRUE(k->testIntegrity());
    // 2 is the centre of {2, 5}: the whole cluster goes.
    k->deleteEntry(2);
    EXPECT_EQ(groups(*k), (std::vector<std::vector<int>>{{1, 4, 6}, {0, 7}}));
    EXPECT_EQ(k->firstTreeForEntry(5), nullptr);
}

TEST(KCluster, CorrectNodeIndicesShiftsInternalNodesOnly) {
    auto* t = new ClusterTree(new ClusterTree(new ClusterTree(0, 0), new ClusterTree(1, 0), 7, 1),
                              new ClusterTree(2, 0), 8, 2);
    correctNodeIndices(t, -4);
    EXPECT_EQ(t->index_, 4);
    EXPECT_EQ(t->l()->index_, 3);
    EXPECT_EQ(t->l()->l()->index_, 0);
    EXPECT_EQ(t->r()->index_, 2);
    delete t;
}

}  // namespace

namespace {

// A caterpillar of 100 000 clusters of one entry each: every walk of the
// k-centre body (write, read, membership) must be iterative.
TEST(KCluster, DeepTreeWrittenAndRead) {
    const int n = 100000;
    ClusterTree* top = new ClusterTree(0, 0.0);
    for (int i = 0; i + 1 < n; ++i)
        top = new ClusterTree(top, new ClusterTree(i + 1, 0.0), n + i, 1.0 + i);
    KCluster k;
    k.membership_ = NumVector<int>(n);
    for (int e = 0; e < n; ++e) k.membership_.refData()[e] = e;
    ASSERT_TRUE(k.setNewTree(top, n, NumVector<int>(n, 1)));
    auto back = readRecord(recordOf(k));
    auto* r = dynamic_cast<KCluster*>(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nLeaves(), n);
    EXPECT_EQ(r->membByEntry(n - 1), n - 1);
    EXPECT_EQ(r->root()->calcMaxDepth(), n - 1);
    std::unique_ptr<IndexTreeRoot> copy(r->makeCopy());
    EXPECT_NE(dynamic_cast<KCluster*>(copy.get()), nullptr);
}

}  // namespace

}  // namespace kcluster_test
