// Cluster trees: records, entry order, navigation, integrity, removal,
// cutting, statistics, centres, colours and the two text forms.
#include "module/cluster/indextree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/ustream.h"
#include "failed_check_pattern.h"
#include "module/cluster/dmatrixexport.h"
#include "treebuild.h"

namespace {

// Builds small cluster trees through the helpers of treebuild.h, reads or alters their public
// fields, and compares the results with values worked out by hand. The helpers below turn node
// lists into index lists and written trees into strings, so that an expectation can be a plain
// literal. The three-leaf tree, ((0, 1) at 1, 2) at 3, serves most tests; chains and hand-joined
// nodes supply ties, other leaf orders and equal sizes. Tests that damage or cut a tree make their
// own, so the one state shared between walks is the visit list, which has to be cleared before
// each walk.
std::vector<int> indices(const GVector<ClusterTree*>& nodes) {
    std::vector<int> out;
    for (ClusterTree* t : nodes) out.push_back(t->index_);
    return out;
}

// Returns whatever reached the stream even when the write reports false, so a test can compare the
// partial output of a failed write. A caller that needs the outcome passes ok.
std::string text(const IndexTreeRoot& root, IndexTreeRoot::WriteFormat format, bool* ok = nullptr) {
    UOStrStream out;
    const bool written = root.write(&out, format);
    if (ok != nullptr) *ok = written;
    return std::string(out.str_.cs(), size_t(out.str_.length()));
}

TEST(ClusterTree, RecordsAndOrderOfThreeLeaves) {
    auto c = threeLeaves();
    EXPECT_TRUE(c->testIntegrity());
    EXPECT_EQ(c->nLeaves(), 3);
    EXPECT_EQ(c->nEnt(), 3);
    struct Row {
        int index, size, order, parent;
        bool left;
    };
    // Leaves hold indices 0 to 2 and internal nodes follow from 3. An internal node's order is
    // that of its leftmost leaf, so nodes 3 and 4 both have 0, and its size counts leaves. The
    // root has no parent, written here as -1, and still answers true to isLeftChild.
    const Row rows[] = {{0, 1, 0, 3, true},
                        {1, 1, 1, 3, false},
                        {2, 1, 2, 4, false},
                        {3, 2, 0, 4, true},
                        {4, 3, 0, -1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const ClusterRecord& rec = c->pInfos_[row.index];
        EXPECT_EQ(rec.size_, row.size);
        EXPECT_EQ(rec.order_, row.order);
        EXPECT_EQ(rec.parentNode_ ? rec.parentNode_->index_ : -1, row.parent);
        EXPECT_EQ(rec.isLeftChild(), row.left);
        EXPECT_EQ(c->treeByIndex(row.index)->index_, row.index);
    }
    // The root lies at distance 3.0, and the expected cut distance is 0.63 of that, 1.89.
    EXPECT_DOUBLE_EQ(c->cutDist_, 0.63 * 3.0);
    EXPECT_EQ(c->root()->calcSize(), 3);
    // Depth counts steps below the root: 4 to 3 to 0 is two.
    EXPECT_EQ(c->root()->calcMaxDepth(), 2);
}

TEST(ClusterTree, LeafNeighbours) {
    auto c = threeLeaves();
    ClusterTree* leaf0 = c->first(nullptr);
    ASSERT_EQ(leaf0->index_, 0);
    EXPECT_EQ(c->next(leaf0)->index_, 1);
    EXPECT_EQ(c->next(c->next(leaf0))->index_, 2);
    EXPECT_EQ(c->next(c->last(nullptr)), nullptr);
    EXPECT_EQ(c->prev(leaf0), nullptr);
    EXPECT_EQ(c->prev(c->last(nullptr))->index_, 1);
    // Without a tree there is no first leaf, and the call must answer null, not fail.
    DMatrixCluster empty;
    EXPECT_EQ(empty.first(nullptr), nullptr);
}

// The callback ignores its void* argument and appends here, so the list keeps growing until a test
// clears it.
std::vector<int> visited;
// Answers 0 at index 4, the root of the three-leaf tree, and 1 elsewhere, so the cases can show
// when a zero ends the walk.
int record(ClusterTree* t, void*) {
    visited.push_back(t->index_);
    return t->index_ == 4 ? 0 : 1;
}

TEST(ClusterTree, ForEachNodeOrders) {
    auto c = threeLeaves();
    struct Case {
        unsigned flags;
        std::vector<int> order;
        int result;
    };
    // Bit 0x2 puts children before their parent and 0x8 takes the right child first; 0xA does
    // both, giving 2, 1, 0, 3, 4. Without 0x4 the root's 0 stops nothing, and the result 4 matches
    // four nodes answering 1. With 0x4 a zero ends the walk and becomes the result; in 0x6 the
    // root comes last, so all nodes have been visited by then.
    const Case cases[] = {
        {0x0, {4, 3, 0, 1, 2}, 4},
        {0x2, {0, 1, 3, 2, 4}, 4},
        {0x8, {4, 2, 3, 1, 0}, 4},
        {0xA, {2, 1, 0, 3, 4}, 4},
        {0x4, {4}, 0},  // the root answers 0: no child is visited
        {0x6, {0, 1, 3, 2, 4}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        visited.clear();
        EXPECT_EQ(c->forEachNode(c->root(), record, k.flags, nullptr), k.result);
        EXPECT_EQ(visited, k.order);
    }
}

TEST(ClusterTree, IntegrityNamesTheFirstBrokenCondition) {
    struct Case {
        void (*breakIt)(DMatrixCluster&);
        const char* text;
    };
    // Each row spoils one field of a fresh tree and expects the source text of the condition that
    // fails first. For instance, node 3 with size 5 disagrees with its leaves' 1 + 1, and n_ = 2
    // asks for 2 + 2 - 1 = 3 records where there are 5. Rewording a condition in the checker
    // therefore means changing its row.
    const Case cases[] = {
        {[](DMatrixCluster& c) { c.pInfos_[0].size_ = 2; }, "(type_!=tyCluster || cr.size_==1)"},
        {[](DMatrixCluster& c) { c.pInfos_[1].order_ = 2; },
         "(type_!=tyCluster || cr.order_==mapEntryOrder_.AtoB(i))"},
        {[](DMatrixCluster& c) { c.root()->l()->index_ = 2; }, "(t->index_ == i)"},
        {[](DMatrixCluster& c) { c.pInfos_[3].size_ = 5; },
         "(cr.size_ == clu_size(t->l()) + clu_size(t->r()))"},
        {[](DMatrixCluster& c) { c.pInfos_[3].order_ = 1; }, "(cr.order_ == order(t->l()))"},
        {[](DMatrixCluster& c) { c.pInfos_[4].order_ = -1; }, "(t)"},
        {[](DMatrixCluster& c) { c.n_ = 2; }, "(n_+n_-1 == info_.size())"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto c = threeLeaves();
        k.breakIt(*c);
        const char* failed = nullptr;
        EXPECT_FALSE(c->checkIntegrity(&failed));
        ASSERT_NE(failed, nullptr);
        EXPECT_STREQ(failed, k.text);
        // Compares pointers, which match in the first row alone, so the death test runs once.
        if (k.text == cases[0].text) {
            EXPECT_DEATH(c->testIntegrity(), failedCheck(k.text, "testIntegrity"));
        }
        // The last row left n_ at 2; the true count is put back before the tree is destroyed.
        c->n_ = 3;
    }
}

TEST(ClusterTree, ClosedAndSelectedNodes) {
    auto c = threeLeaves();
    c->pInfos_[4].recFlags_ |= ClusterRecord::kClosed;
    c->pInfos_[3].recFlags_ |= ClusterRecord::kSelected;
    c->pInfos_[2].recFlags_ |= ClusterRecord::kSelected;
    const VunBitSet closed = c->getClosedNodes();
    // This set covers internal nodes alone, with bit i standing for node n + i: bit 0 is node 3,
    // bit 1 the closed node 4.
    ASSERT_EQ(closed.size(), 2);
    EXPECT_FALSE(closed[0]);
    EXPECT_TRUE(closed[1]);
    const VunBitSet trees = c->getSelectedTrees();
    ASSERT_EQ(trees.size(), 5);
    EXPECT_EQ(std::vector<bool>({trees[0], trees[1], trees[2], trees[3], trees[4]}),
              (std::vector<bool>{false, false, true, true, false}));
    // Selecting node 3 does not select the entries under it; only leaf 2, flagged itself, appears.
    const VunBitSet entries = c->getSelectedEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(std::vector<bool>({entries[0], entries[1], entries[2]}),
              (std::vector<bool>{false, false, true}));
}

TEST(ClusterTree, SetEntriesByOrderNumbersLeavesLeftToRight) {
    // Leaf 2 first: ((2, 0), 1).
    ClusterTree* inner = new ClusterTree(new ClusterTree(2, 0.0), new ClusterTree(0, 0.0), 3, 1.0);
    auto c = installed(new ClusterTree(inner, new ClusterTree(1, 0.0), 4, 2.0));
    EXPECT_EQ(c->orderByEntry(2), 0);
    // Renumbers the entries by position, so entry and position agree afterwards and the leftmost
    // leaf, formerly 2, becomes 0.
    EXPECT_TRUE(c->setEntriesByOrder());
    for (int e = 0; e < 3; ++e) EXPECT_EQ(c->orderByEntry(e), e);
    EXPECT_EQ(c->first(nullptr)->index_, 0);
}

TEST(ClusterTree, DeleteTree) {
    auto c = threeLeaves();
    c->deleteTree(c->treeByIndex(1));
    // Leaf 0 takes the place of node 3; entry 1 has no position any more.
    EXPECT_EQ(c->root()->index_, 4);
    EXPECT_EQ(c->root()->l()->index_, 0);
    // The root's size drops from 3 to 2, and entry 2 moves from position 2 to 1 so that positions
    // stay without gaps.
    EXPECT_EQ(c->pInfos_[4].size_, 2);
    EXPECT_EQ(c->pInfos_[2].order_, 1);
    EXPECT_EQ(c->mapEntryOrder_.AtoB(1), -1);
    EXPECT_EQ(c->mapEntryOrder_.AtoB(2), 1);
    // Node 3's record stays in the table, marked unused by order -1. Indices are not packed and n_
    // remains 3, so n_ is not the number of leaves left after a deletion.
    EXPECT_EQ(c->pInfos_[3].order_, -1);
    EXPECT_EQ(c->n_, 3);

    auto d = threeLeaves();
    d->deleteTree(d->root());
    EXPECT_EQ(d->root(), nullptr);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(d->mapEntryOrder_.AtoB(e), -1);
    EXPECT_EQ(d->n_, 3);
}

TEST(ClusterTree, SortNodeIndicesByDistance) {
    ClusterTree single(0, 0.0);
    // A lone leaf has no internal node to number, so its index must survive even a start value of
    // -1.
    ClusterTree::sortNodeIndicesByDistance(&single, -1, false);
    EXPECT_EQ(single.index_, 0);
    // Two internal nodes of equal distance: both indices used once.
    ClusterTree* a = new ClusterTree(new ClusterTree(0, 0.0), new ClusterTree(1, 0.0), 0, 2.0);
    ClusterTree top(a, new ClusterTree(2, 0.0), 0, 2.0);
    ClusterTree::sortNodeIndicesByDistance(&top, 3, false);
    // Either of the tied nodes may get 3, so the test checks the sum 7 and that the two differ,
    // not who holds which.
    EXPECT_EQ(a->index_ + top.index_, 3 + 4);
    EXPECT_NE(a->index_, top.index_);
    ClusterTree::sortNodeIndicesByDistance(&top, 3, true);
    EXPECT_NE(a->index_, top.index_);
}

TEST(ClusterTree, MakeCompleteTreeAndModifyDistance) {
    // Four leaves numbered from 3 take indices 3 to 6, and each level adds 0.5: leaves at 0, their
    // parents at 0.5, the root at 1.0.
    std::unique_ptr<ClusterTree> t(ClusterTree::makeCompleteTree(4, 3, 0.5));
    EXPECT_EQ(t->calcSize(), 4);
    EXPECT_EQ(IndexTree::leftMost(t.get()), t->l()->l());
    EXPECT_EQ(t->l()->l()->index_, 3);
    EXPECT_EQ(t->r()->r()->index_, 6);
    EXPECT_DOUBLE_EQ(t->dist_, 1.0);
    EXPECT_DOUBLE_EQ(t->findMaxDistance(), 1.0);
    // The function is applied to leaves too: 0 becomes 1, 0.5 becomes 2, and the root's 1.0
    // becomes the returned 3.0.
    EXPECT_DOUBLE_EQ(t->modifyDistance([](double d) { return 2 * d + 1; }), 3.0);
    EXPECT_DOUBLE_EQ(t->l()->dist_, 2.0);
    EXPECT_DOUBLE_EQ(t->l()->l()->dist_, 1.0);
}

// ---- cutting

TEST(TreeCut, SplitIntoANumber) {
    auto c = threeLeaves();
    EXPECT_EQ(indices(c->splitInto(1)), (std::vector<int>{4}));
    EXPECT_EQ(indices(c->splitInto(2)), (std::vector<int>{3, 2}));
    // Node 3 of the previous result gives way to its children, which stand after 2. The overload
    // that takes a node yields the same groups in another order, so callers must not rely on the
    // two agreeing.
    EXPECT_EQ(indices(c->splitInto(3)), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(indices(c->splitInto(c->root(), 3)), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(indices(c->splitInto(c->root(), 1)), (std::vector<int>{4}));
    EXPECT_TRUE(c->splitInto(c->root(), 0).isEmpty());
    DMatrixCluster empty;
    EXPECT_TRUE(empty.splitInto(2).isNull());
    // Three leaves cannot make four groups; this is a failed check, not an empty result.
    EXPECT_DEATH(c->splitInto(4), failedCheck("nGroups<=nLeaves()", "splitInto"));
}

TEST(TreeCut, SplitToBound) {
    // ((0, 1) at 0, 2) at 1, then 3 at 4.
    auto c = installed(chainTree({0.0, 1.0, 4.0}));
    struct Case {
        double bound;
        std::vector<int> groups;
    };
    // A node whose distance equals the bound stays whole: bound 1.0 keeps node 5 and leaves 3
    // apart, and 0.0 keeps node 4. Only a negative bound separates leaves joined at 0.
    const Case cases[] = {
        {4.0, {6}}, {9.0, {6}}, {1.0, {5, 3}}, {0.0, {4, 2, 3}}, {-1.0, {0, 1, 2, 3}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bound);
        GVector<ClusterTree*> out(0);
        c->splitToBound_h(c->root(), k.bound, out);
        EXPECT_EQ(indices(out), k.groups);
    }
    int count = 0;
    int groupOf[4] = {};
    // Groups are numbered from 1, left to right, and stored by entry. Bound 0.0 gives nodes 4, 2
    // and 3, so entries 0 and 1 share group 1.
    c->assignGroupsToBound_h(c->root(), 0.0, count, groupOf, false);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(groupOf, groupOf + 4), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(c->findTaxonEntriesToBound(1.0).size(), 2);
}

TEST(TreeCut, SplitLevelStatisticsAndAutoCut) {
    struct Case {
        std::vector<double> heights;
        std::vector<double> stats;
        int cut;
    };
    const double r2 = 1.5 / std::sqrt(0.5);
    // Each statistic is a height less the mean of the heights before it, over their sample
    // deviation: for 10 after 1, 2, 3 that is (10 - 2) / 1 = 8. Fewer than two earlier heights, or
    // a deviation of zero, give 0. In these rows the cut is the index of the largest statistic
    // plus 2, so 8 at index 3 gives 5; when all are 0 it is 1.
    const Case cases[] = {
        {{1, 2, 3, 10}, {0, 0, r2, 8}, 5},
        {{1, 1, 1, 10}, {0, 0, 0, 0}, 1},
        {{1, 2, 3, 4, 5}, {0, 0, r2, 2, 1.9364916731037085}, 4},
        {{7}, {0}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heights.size());
        auto c = installed(chainTree(k.heights));
        const NumVector<double> r = c->getSplitLevelsTStats();
        ASSERT_EQ(r.size(), int(k.stats.size()));
        for (int i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], k.stats[size_t(i)], 1e-12) << i;
        EXPECT_EQ(c->autoCut(), k.cut);
    }
    // One leaf has no joins, hence no statistics, and the cut falls back to 1, as it does with no
    // tree.
    auto one = installed(new ClusterTree(0, 0.0));
    EXPECT_TRUE(one->getSplitLevelsTStats().isEmpty());
    EXPECT_EQ(one->autoCut(), 1);
    DMatrixCluster empty;
    EXPECT_EQ(empty.autoCut(), 1);
}

TEST(TreeCut, CopheneticMatrixAndDepths) {
    auto c = threeLeaves();
    // Filled with -1 first, so that a cell the walk misses shows up, the diagonal included.
    double cells[3][3];
    for (auto& row : cells)
        for (double& x : row) x = -1;
    double* rows[3] = {cells[0], cells[1], cells[2]};
    DMatrixExport_D sink(rows, 3, 3);
    EXPECT_TRUE(c->copheneticMatrix_h(c->root(), &sink));
    // A cell holds the distance at which two entries first share a node: 0 and 1 meet at 1, and
    // either meets 2 at 3.
    const double expected[3][3] = {{0, 1, 3}, {1, 0, 3}, {3, 3, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(cells[i][j], expected[i][j]) << i << j;
    int depths[3] = {-1, -1, -1};
    c->leafDepths_h(c->root(), depths, 0);
    EXPECT_EQ(std::vector<int>(depths, depths + 3), (std::vector<int>{2, 2, 1}));
}

TEST(TreeCut, Centres) {
    auto c = threeLeaves();
    EXPECT_EQ(c->findCenter(c->treeByIndex(2), false)->index_, 2);
    EXPECT_EQ(c->findCenter(c->root(), false)->index_, 0);  // the larger child, then left
    EXPECT_EQ(c->findCenter(nullptr, false), nullptr);
    EXPECT_EQ(c->taxonEntry(c->root(), false), 0);
    EXPECT_EQ(c->taxonEntries(c->root(), 2, false).size(), 2);
    // (0, 1) and (2, 3) at 1, joined at 2: equal sizes go left.
    ClusterTree* a = new ClusterTree(new ClusterTree(0, 0.0), new ClusterTree(1, 0.0), 4, 1.0);
    ClusterTree* b = new ClusterTree(new ClusterTree(2, 0.0), new ClusterTree(3, 0.0), 5, 1.0);
    auto d = installed(new ClusterTree(a, b, 6, 2.0));
    EXPECT_EQ(d->findCenter(d->root(), false)->index_, 0);
    // Medoid over a symmetric source with a zero diagonal: leaf 1 is nearest
    // to the others; a pair of two leaves gives its first.
    static double m[4][4] = {{0, 1, 5, 5}, {1, 0, 1, 1}, {5, 1, 0, 2}, {5, 1, 2, 0}};
    // The exporter works through these row pointers and is kept by the tree, so the storage is
    // static to outlive it.
    static double* rows[4] = {m[0], m[1], m[2], m[3]};
    d->centroidSource_ = std::make_unique<DMatrixExport_D>(rows, 4, 4);
    EXPECT_TRUE(d->canFindCentroid());
    // The row sums are 11, 3, 8 and 8, so leaf 1 is the medoid.
    EXPECT_EQ(d->findCenter(d->root(), true)->index_, 1);
    EXPECT_EQ(d->findCenter(b, true)->index_, 2);
    // A stored centre wins over a computed one: node 6 answers 3, not the medoid 1. Node 4 still
    // holds -1 and falls back to the search, which gives 0.
    d->nodeCentres_ = GVector<int>(7, -1);
    d->nodeCentres_.setAt(6, 3);
    EXPECT_EQ(d->taxonEntry(d->root(), true), 3);
    EXPECT_EQ(d->taxonEntry(a, true), 0);
    d->mergeType_ = DMatrixCluster::Farthest;  // the leftmost leaf, whatever the distances
    EXPECT_EQ(d->findCenter(d->root(), true)->index_, 0);
}

TEST(TreeCut, Colours) {
    const GVector<VunColor> a(1, VunColor(0xFF000000u));
    const GVector<VunColor> b(1, VunColor(0x00FFFFFFu));
    // Each byte is averaged by itself and rounded down: 0xFF with 0 gives 0x7F, and below 1 with 2
    // gives 1.
    EXPECT_EQ(blendColorVectors(a, b)[0].word(), 0x7F7F7F7Fu);
    EXPECT_EQ(blendColorVectors(GVector<VunColor>(1, VunColor(0x01010101u)),
                                GVector<VunColor>(1, VunColor(0x02020202u)))[0]
                  .word(),
              0x01010101u);
    auto c = threeLeaves();
    EXPECT_TRUE(c->color(c->root()).isNull());
    c->entryColors_ = GVector<GVector<VunColor>>(3);
    c->entryColors_.setAt(0, GVector<VunColor>(1, VunColor(0x00000000u)));
    c->entryColors_.setAt(2, GVector<VunColor>(1, VunColor(0x00000010u)));
    // Entry 1 has none: node 3 takes entry 0's vector, the root the blend.
    EXPECT_EQ(c->color(c->treeByIndex(3))[0].word(), 0u);
    // Node 3's 0x00 blended with leaf 2's 0x10 gives 0x08.
    EXPECT_EQ(c->color(c->root())[0].word(), 0x8u);
}

// ---- text forms

TEST(TreeText, BothFormsOfThreeLeaves) {
    auto c = threeLeaves();
    EXPECT_EQ(text(*c, IndexTreeRoot::wfInternal),
              "{Tree: type=cluster, name=abc; ((#0, #1):1.00 , #2):3.00 }");
    // A Newick length is half the drop from the parent's distance to the node's own: 1 / 2 for
    // leaf 0, (3 - 1) / 2 for node 3, 3 / 2 for leaf 2. The root has no parent and writes half its
    // own distance, 1.5.
    EXPECT_EQ(text(*c, IndexTreeRoot::wfNewick),
              "((0:0.50000, 1:0.50000):1.00000, 2:1.50000):1.50000;");
}

TEST(TreeText, NoTreeAndOneLeaf) {
    DMatrixCluster none;
    none.name_ = VunString("abc");
    EXPECT_EQ(text(none, IndexTreeRoot::wfInternal), "{Tree: type=cluster, name=abc}");
    EXPECT_EQ(text(none, IndexTreeRoot::wfNewick), ";");
    auto one = installed(new ClusterTree(0, 0.0));
    EXPECT_EQ(text(*one, IndexTreeRoot::wfInternal), "{Tree: type=cluster, name=abc; #0}");
    EXPECT_EQ(text(*one, IndexTreeRoot::wfNewick), "0:0.00000;");
    IndexTreeRoot plain;
    plain.name_ = VunString("p");
    bool ok = true;
    // The base type has a header but no body to write, so the text stops before the closing brace
    // and the write reports false. Its Newick form writes nothing, not even the semicolon that a
    // cluster without a tree gives.
    EXPECT_EQ(text(plain, IndexTreeRoot::wfInternal, &ok), "{Tree: type=unknown, name=p");
    EXPECT_FALSE(ok);
    EXPECT_EQ(text(plain, IndexTreeRoot::wfNewick, &ok), "");
    EXPECT_FALSE(ok);
}

TEST(TreeText, NumbersLabelsAndLeafOrderPositions) {
    auto c = installed(chainTree({0.5, 12.345}));
    EXPECT_EQ(text(*c, IndexTreeRoot::wfInternal),
              "{Tree: type=cluster, name=abc; ((#0, #1):0.50 , #2):12.35 }");
    // Newick labels are positions: entry 2 standing first is labelled 0.
    ClusterTree* inner = new ClusterTree(new ClusterTree(2, 0.0), new ClusterTree(0, 0.0), 3, 1.0);
    auto d = installed(new ClusterTree(inner, new ClusterTree(1, 0.0), 4, 2.0));
    EXPECT_EQ(text(*d, IndexTreeRoot::wfNewick),
              "((0:0.50000, 1:0.50000):0.50000, 2:1.00000):1.00000;");
    // The internal form prints entry numbers, not positions, so the same tree starts with #2.
    EXPECT_EQ(text(*d, IndexTreeRoot::wfInternal),
              "{Tree: type=cluster, name=abc; ((#2, #0):1.00 , #1):2.00 }");
    // Labels are looked up by entry, not position, so entry 2's label comes first. A label with an
    // apostrophe is quoted and the apostrophe doubled.
    d->entryLabels_ = GVector<VunString>(3);
    d->entryLabels_.setAt(0, VunString("abc"));
    d->entryLabels_.setAt(1, VunString("A1"));
    d->entryLabels_.setAt(2, VunString("it's a"));
    EXPECT_EQ(text(*d, IndexTreeRoot::wfNewick),
              "(('it''s a':0.50000, abc:0.50000):0.50000, A1:1.00000):1.00000;");
    // Node labels take precedence over entry labels. There is one for each of the five nodes, yet
    // only the leaves' are written.
    d->nodeLabels_ = GVector<VunString>(5, VunString("n"));
    EXPECT_EQ(text(*d, IndexTreeRoot::wfNewick),
              "((n:0.50000, n:0.50000):0.50000, n:1.00000):1.00000;");
    d->nodeLabels_.destroy();
    d->pInfos_[1].style_ = std::make_unique<ClusterStyle>();
    // The flag, not the text, decides that a style label exists: leaf 1 prints an empty label in
    // place of its entry label A1.
    d->pInfos_[1].style_->styleFlags_ = ClusterStyle::kHasLabel;
    d->pInfos_[1].style_->styleLabel_ = VunString("");
    EXPECT_EQ(text(*d, IndexTreeRoot::wfNewick),
              "(('it''s a':0.50000, abc:0.50000):0.50000, :1.00000):1.00000;");
}

}  // namespace
