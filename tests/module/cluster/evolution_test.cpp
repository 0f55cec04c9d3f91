// Trees with branch lengths: heights and numbering, finishing, copies of
// cluster trees, the text form, and the refused binary form.
#include "module/cluster/evolution.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ubinstream.h"
#include "base/ustream.h"
#include "failed_check_pattern.h"
#include "treebuild.h"

namespace evolution_test {

namespace {

using Calls = std::vector<std::pair<std::string, int>>;
Calls gCalls;
int recordProgress(const char* text, int count) {
    gCalls.emplace_back(text, count);
    return 0;
}

// Leaves and joined nodes are made with height 0.0; Evolution::init works out the real heights
// from the branch lengths.
EvolTree* leaf(int i, double branch) { return new EvolTree(i, 0.0, branch, -1.0); }
EvolTree* join(EvolTree* l, EvolTree* r, int i, double branch) {
    return new EvolTree(l, r, i, 0.0, branch, 0.0);
}

// Takes the length from the stream and does not rely on a terminating zero.
std::string body(const Evolution& e) {
    UOStrStream out;
    EXPECT_TRUE(e.writeBody(&out));
    return std::string(out.str_.cs(), size_t(out.str_.length()));
}

TEST(Evolution, ZeroBranchLengthsCountAMinimalEdge) {
    Evolution two;
    EXPECT_EQ(two.init(join(leaf(0, 0), leaf(1, 0), 2, 0), 2), 1);
    EXPECT_EQ(two.evolRoot()->dist_, 0.0);
    // height_ is the root's height plus 1e-9, so it stays above zero when all branches are 0. A
    // lone leaf gets 1.0 instead.
    EXPECT_EQ(two.height_, 1e-9);
    Evolution one;
    EXPECT_EQ(one.init(leaf(0, 0), 1), 1);
    EXPECT_EQ(one.height_, 1.0);
}

TEST(Evolution, InternalNodesAreNumberedByHeight) {
    // The node given index 4 is higher than the one given 5.
    Evolution e;
    EvolTree* high = join(leaf(0, 2.0), leaf(1, 1.0), 4, 0.5);
    EvolTree* low = join(leaf(2, 0.25), leaf(3, 0.5), 5, 2.0);
    // A node's height is its longest path down to a leaf: max(0.25, 0.5) = 0.5 for `low`, max(2,
    // 1) = 2 for `high`, and 2 + 0.5 = 0.5 + 2 = 2.5 for the root. init renumbers the nodes in
    // place by rising height, so both pointers stay usable while their indices swap.
    e.init(join(high, low, 6, 0.0), 4);
    EXPECT_EQ(low->index_, 4);
    EXPECT_EQ(low->dist_, 0.5);
    EXPECT_EQ(high->index_, 5);
    EXPECT_EQ(high->dist_, 2.0);
    EXPECT_EQ(e.evolRoot()->index_, 6);
    EXPECT_EQ(e.evolRoot()->dist_, 2.5);
    EXPECT_EQ(e.height_, 2.5 + 1e-9);
    EXPECT_STREQ(e.name_.cs(), "evolution");
    EXPECT_EQ(e.options_ & DMatrixCluster::kBranchLengths, DMatrixCluster::kBranchLengths);
    EXPECT_EQ(e.treeByIndex(4), low);
    EXPECT_EQ(e.distToRoot(e.evolRoot()), 0.0);
    // Adds up the branch lengths from the leaf to the root, the root's own included, which is 0
    // here.
    EXPECT_EQ(e.distToRoot(static_cast<EvolTree*>(low->l())), 0.25 + 2.0 + 0.0);
    EXPECT_EQ(e.distToRoot(nullptr), 0.0);
}

TEST(Evolution, BuildTreeFinishesOnlyNeighbourJoining) {
    Evolution e;
    e.init(join(leaf(0, 1), join(leaf(1, 1), leaf(2, 1), 3, 1), 4, 0), 3);
    gCalls.clear();
    // Other merge types are turned down before any progress call, with the tree left as it is.
    EXPECT_EQ(e.buildTree(DMatrixCluster::UPGMA, recordProgress), 0);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(e.buildTree(Evolution::kNeighbourJoining, recordProgress), 1);
    EXPECT_EQ(gCalls, (Calls{{"Building NJ-tree", 3}, {"\n", -1}}));
    EXPECT_EQ(e.mergeType_, 11);
    EXPECT_STREQ(e.name_.cs(), "unknown");
    EXPECT_EQ(e.pInfos_[0].order_, 0);
    EXPECT_EQ(e.pInfos_[2].order_, 2);

    Evolution empty;
    gCalls.clear();
    // Without a tree the call fails, but the opening and closing progress calls are made and the
    // merge type is set.
    EXPECT_EQ(empty.buildTree(Evolution::kNeighbourJoining, recordProgress), 0);
    EXPECT_EQ(gCalls, (Calls{{"Building NJ-tree", 0}, {"\n", -1}}));
    EXPECT_EQ(empty.mergeType_, 11);
}

TEST(Evolution, CopiesOfClusterTreesHalveMergeDistances) {
    std::unique_ptr<ClusterTree> two(chainTree({2.0}));
    // The second argument is the height of the parent's end of the branch. Each branch is that
    // height minus half the node's merge distance: 1 - 2/2 = 0 for the root and 1 - 0 = 1 for the
    // leaves.
    std::unique_ptr<EvolTree> copy(Evolution::copyUPGMA_h(two.get(), 1.0));
    EXPECT_EQ(copy->branchLen_, 0.0);
    EXPECT_EQ(copy->index_, 2);
    EXPECT_EQ(copy->l()->branchLen_, 1.0);
    EXPECT_EQ(copy->r()->branchLen_, 1.0);
    EXPECT_EQ(copy->l()->aux_, -1.0);

    // Every leaf lies as far from the root as half the root's distance.
    std::unique_ptr<ClusterTree> chain(chainTree({1.0, 3.0, 4.0}));
    Evolution e;
    // Half the merge distances are 0.5, 1.5 and 2. The deepest leaf gets 0.5 + 1 + 0.5 = 2 and the
    // one joined last gets 2 in a single branch. Passing half the root's distance makes the root's
    // own branch 0.
    e.init(Evolution::copyUPGMA_h(chain.get(), 2.0), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(e.distToRoot(static_cast<EvolTree*>(e.treeByIndex(i))), 2.0);
}

TEST(Evolution, TextForm) {
    Evolution e;
    EXPECT_EQ(body(e), "");
    e.init(join(leaf(0, 0.5), leaf(1, 1.5), 2, 0.0), 2);
    // "; " and then the root's " (": two blanks.
    EXPECT_EQ(body(e), ";  (2 (0):0.5 (1):1.5):0");
}

TEST(Evolution, NoBinaryForm) {
    Evolution e;
    e.init(join(leaf(0, 0.5), leaf(1, 1.5), 2, 0.0), 2);
    OBinStream o;
    EXPECT_FALSE(e.writeBinaryBody(&o));
    EXPECT_EQ(e.makeCopy(), nullptr);
    IBinStream in("", 0);
    EXPECT_FALSE(e.initFromBinary(&in, 0, 0));
}

TEST(EvolutionDeathTest, BinaryFormNeedsItsArguments) {
    Evolution e;
    EXPECT_DEATH(e.writeBinaryBody(nullptr), failedCheck("(ostr)", "writeBinaryBody"));
    IBinStream in("", 0);
    // The stream and the size limit are acceptable here; version 1 alone breaks the condition,
    // which demands version 0.
    EXPECT_DEATH(e.initFromBinary(&in, 1, 0),
                 failedCheck("(istr && (!binVer) && (sizeLimit>=0))", "initFromBinary"));
}

// A chain as deep as it has leaves, copied, installed, finished and written.
TEST(Evolution, DeepTrees) {
    // The chain is 49 999 levels deep, so code that recursed once per level would need as many
    // nested calls. The test takes copying, init, buildTree and the text writer through that
    // depth.
    const int n = 50000;
    std::vector<double> heights(size_t(n - 1));
    for (int i = 0; i < n - 1; ++i) heights[size_t(i)] = 1.0 + i;
    std::unique_ptr<ClusterTree> chain(chainTree(heights));
    Evolution e;
    e.init(Evolution::copyUPGMA_h(chain.get(), chain->dist_ / 2), n);
    EXPECT_EQ(e.buildTree(Evolution::kNeighbourJoining, nullptr), 1);
    // A binary tree with n leaves has n - 1 internal nodes, so the highest index is 2n - 2 = 99
    // 998, and the root holds it as the highest node.
    EXPECT_EQ(e.evolRoot()->index_, 2 * n - 2);
    EXPECT_FALSE(body(e).empty());
}

}  // namespace

}  // namespace evolution_test
