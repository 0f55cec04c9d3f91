// Hierarchical clustering through DMatrixCluster (setMatrix, clusterize:
// the tree, its progress protocol, interrupts and the calling order) and
// the farthest-first traversal over pattern sets.
#include "module/cluster/cluster.h"
#include "module/cluster/inc_ftc.h"

#include "containers/umatrix.h"
#include "failed_check_pattern.h"

#include <gtest/gtest.h>

#include "lineset.h"
#include "tests/sets/patternset_support.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Calls = std::vector<std::pair<std::string, int>>;
using M = DMatrixCluster::MergeType;

// Records every progress call; answers non-zero at the dot call numbered
// `stopAtDot` (from 0).
Calls gCalls;
// Dots are numbered from 0, so -1 matches no dot and the run is not interrupted.
int gStopAtDot = -1;
int gDots = 0;
// The call is stored before the answer is worked out, so the dot that interrupts a run is itself
// in gCalls. Texts other than a dot answer 0 and leave the dot counter alone.
int recordProgress(const char* text, int count) {
    gCalls.emplace_back(text, count);
    if (std::string(text) != ".") return 0;
    // The counter is compared before it goes up: with gStopAtDot 2 the first two dots answer 0 and
    // the third answers 1.
    return gDots++ == gStopAtDot;
}
// The recorder's state is global and outlives a test, so this must run before each recorded
// clustering. Otherwise calls pile up and the dot numbers go on from the previous run.
void resetProgress(int stopAtDot = -1) {
    gCalls.clear();
    gDots = 0;
    gStopAtDot = stopAtDot;
}

// Traversal passes recordMessage for both of its message callbacks, so this list shows the order
// of the lines across the two.
std::vector<std::string> gMessages;
int recordMessage(const char* text) {
    gMessages.emplace_back(text);
    return 0;
}

// A symmetric matrix of doubles with its row pointers.
struct Matrix {
    // The row pointers point into `cells`, which must not be resized afterwards. Moving a Matrix
    // keeps the heap buffer and so the pointers; a copy would have rows that point into the
    // source's cells.
    explicit Matrix(int n) : n(n), cells(size_t(n) * size_t(n), 0.0) {
        for (int i = 0; i < n; ++i) rows.push_back(cells.data() + size_t(i) * size_t(n));
    }
    // Writes both mirror cells, so the matrix stays symmetric whichever index is larger.
    void set(int i, int j, double d) {
        cells[size_t(i) * size_t(n) + size_t(j)] = d;
        cells[size_t(j) * size_t(n) + size_t(i)] = d;
    }
    // |x_i - x_j| for points on a line.
    static Matrix onLine(const std::vector<double>& x) {
        // The diagonal keeps the 0.0 of the constructor, since the loop below starts at j = i + 1.
        // Returning by value is fine for `rows`, because at most a move happens.
        Matrix m(int(x.size()));
        for (int i = 0; i < m.n; ++i)
            for (int j = i + 1; j < m.n; ++j) m.set(i, j, std::fabs(x[size_t(i)] - x[size_t(j)]));
        return m;
    }
    int n;
    std::vector<double> cells;
    std::vector<const double*> rows;
};

// Owns the cluster through a plain pointer and deletes it at the end of the scope, also when an
// ASSERT leaves the test early. It must not be copied, as both copies would delete the same
// object.
struct ClusterHolder {
    ClusterHolder() : c(new DMatrixCluster(IndexTreeRoot::tyCluster)) {}
    ~ClusterHolder() { delete c; }
    DMatrixCluster* operator->() const { return c; }
    DMatrixCluster* c;
};

// The children's indices and the height of internal node `i`.
struct NodeView {
    int left, right;
    double height;
    // Heights are compared exactly, with no tolerance, so tests that use it choose distances whose
    // results are exact or come from identical arithmetic.
    bool operator==(const NodeView&) const = default;
};
// `i` must be an internal node, as both children are dereferenced. With n entries the leaves are 0
// .. n-1 and a full tree's internal nodes are n .. 2n-2.
NodeView node(const DMatrixCluster& c, int i) {
    const ClusterTree* t = c.treeByIndex(i);
    return {t->l()->index_, t->r()->index_, t->dist_};
}

TEST(Clusterize, BuildsTheTreeOfTheMerges) {
    // Two pairs tie at distance 1, (0 3) and (1 2), and the first in row order becomes node 4.
    // Complete linkage then takes the largest distance between the groups {0, 3} and {1, 2}: the
    // maximum of 5, 6, 7 and 8, which is the root's height 8.
    Matrix m(4);
    m.set(0, 1, 5), m.set(0, 2, 6), m.set(0, 3, 1);
    m.set(1, 2, 1), m.set(1, 3, 7), m.set(2, 3, 8);
    ClusterHolder c;
    ASSERT_TRUE(c->setMatrix(4, m.rows.data()));
    ASSERT_TRUE(c->clusterize(M::Complete, nullptr));
    EXPECT_EQ(node(*c.c, 4), (NodeView{0, 3, 1}));
    EXPECT_EQ(node(*c.c, 5), (NodeView{1, 2, 1}));
    EXPECT_EQ(node(*c.c, 6), (NodeView{4, 5, 8}));
    EXPECT_EQ(c->root()->index_, 6);
    EXPECT_EQ(c->pInfos_[6].size_, 4);
    EXPECT_STREQ(c->name_.cs(), "Complete");
    EXPECT_EQ(c->mergeType_, M::Complete);
    // Clustering uses up the matrix and its helper vector. A second run therefore needs a new
    // setMatrix, as the CallingOrder test shows.
    EXPECT_EQ(c->dmx_, nullptr);
    EXPECT_EQ(c->precalcMinixV.size(), 0);
    EXPECT_TRUE(c->testIntegrity());
    // The default cut lies at 0.63 of the root's height, here 5.04, so it falls between the two
    // merges at 1 and the root at 8.
    EXPECT_EQ(c->cutDist_, 0.63 * 8);
}

TEST(Clusterize, ChainLevels) {
    Matrix m(3);
    // Entries 0 and 1 merge first at 1. Entry 2 is then 2 from one member and 5 from the other, so
    // the root is at 2 for Single and at 5 for Complete.
    m.set(0, 1, 1), m.set(1, 2, 2), m.set(0, 2, 5);
    struct Row {
        M type;
        double root;
    } rows[] = {{M::Single, 2}, {M::Complete, 5}};
    for (const Row& row : rows) {
        ClusterHolder c;
        ASSERT_TRUE(c->setMatrix(3, m.rows.data()));
        ASSERT_TRUE(c->clusterize(row.type, nullptr));
        EXPECT_EQ(node(*c.c, 3), (NodeView{0, 1, 1}));
        EXPECT_EQ(node(*c.c, 4), (NodeView{3, 2, row.root}));
    }
}

TEST(Clusterize, ProgressProtocol) {
    // The opening count is the number of pairs, n(n-1)/2. One dot precedes each merge and carries
    // the pairs already dealt with: for n = 4 there are 6 pairs, then 3 are left with three
    // clusters and 1 with two, which gives 0, 3 and 5. A single entry has no merge and so no dot.
    struct Row {
        int n;
        Calls calls;
    } rows[] = {{1, {{"Clustering", 0}, {"\n", -1}}},
                {2, {{"Clustering", 1}, {".", 0}, {"\n", -1}}},
                {4, {{"Clustering", 6}, {".", 0}, {".", 3}, {".", 5}, {"\n", -1}}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        Matrix m = Matrix::onLine({0, 1, 3, 7});
        ClusterHolder c;
        // The matrix has four rows in every case; a smaller n makes the cluster use the leading n
        // points of it.
        ASSERT_TRUE(c->setMatrix(row.n, m.rows.data()));
        resetProgress();
        ASSERT_TRUE(c->clusterize(M::UPGMA, recordProgress));
        EXPECT_EQ(gCalls, row.calls);
        EXPECT_EQ(c->root()->calcSize(), row.n);
    }
}

TEST(Clusterize, OneEntryIsASingleLeaf) {
    const double zero = 0;
    const double* rows[] = {&zero};
    ClusterHolder c;
    ASSERT_TRUE(c->setMatrix(1, rows));
    ASSERT_TRUE(c->clusterize(M::Ward, nullptr));
    ASSERT_TRUE(c->root()->isLeaf());
    EXPECT_EQ(c->root()->index_, 0);
    EXPECT_EQ(c->root()->dist_, 0.0);
}

TEST(Clusterize, AnInterruptLeavesNoTreeAndNoMatrix) {
    const Matrix m = Matrix::onLine({0, 1, 3, 7, 15, 31});
    // Six entries need five merges and so give five dots, 0 .. 4; the loop interrupts at each of
    // them in turn.
    for (int stop = 0; stop < 5; ++stop) {
        SCOPED_TRACE(stop);
        ClusterHolder c;
        ASSERT_TRUE(c->setMatrix(m.n, m.rows.data()));
        resetProgress(stop);
        EXPECT_FALSE(c->clusterize(M::Single, recordProgress));
        EXPECT_EQ(c->root(), nullptr);
        EXPECT_EQ(c->dmx_, nullptr);
        EXPECT_EQ(c->precalcMinixV.size(), 0);
        // The merge type is set even though the run failed, so it can't be used to tell whether a
        // tree exists; root() can.
        EXPECT_EQ(c->mergeType_, M::Single);
        // The calls are the opening one, stop + 1 dots including the interrupting one, and the
        // closing newline, which is sent after an interrupt as well.
        ASSERT_EQ(gCalls.size(), size_t(stop) + 3);
        EXPECT_EQ(gCalls.back(), std::make_pair(std::string("\n"), -1));
    }
}

TEST(Clusterize, UnknownTypesMakeTheOpeningCallOnly) {
    const Matrix m = Matrix::onLine({0, 1, 3});
    for (int type : {0, 10, 11, -3}) {
        SCOPED_TRACE(type);
        ClusterHolder c;
        ASSERT_TRUE(c->setMatrix(3, m.rows.data()));
        resetProgress();
        EXPECT_FALSE(c->clusterize(M(type), recordProgress));
        // The opening call has gone out with its 3 pairs before the type is refused, and no
        // closing newline follows. The matrix is released all the same.
        EXPECT_EQ(gCalls, (Calls{{"Clustering", 3}}));
        EXPECT_EQ(c->root(), nullptr);
        EXPECT_EQ(c->dmx_, nullptr);
    }
}

TEST(Clusterize, OnlyTheUpperTriangleIsRead) {
    Matrix m = Matrix::onLine({0, 2, 3, 7, 8.5});
    ClusterHolder a;
    ASSERT_TRUE(a->setMatrix(m.n, m.rows.data()));
    ASSERT_TRUE(a->clusterize(M::UPGMA, nullptr));
    // The diagonal and everything below it become large negative numbers. Had clusterize or
    // setMatrix read one of them, it would count as the closest pair and change the tree, so equal
    // nodes prove that these cells are ignored.
    for (int i = 0; i < m.n; ++i)
        for (int j = 0; j <= i; ++j) m.cells[size_t(i * m.n + j)] = -100.0 - i;
    ClusterHolder b;
    ASSERT_TRUE(b->setMatrix(m.n, m.rows.data()));
    ASSERT_TRUE(b->clusterize(M::UPGMA, nullptr));
    for (int i = m.n; i < 2 * m.n - 1; ++i) EXPECT_EQ(node(*a.c, i), node(*b.c, i));
}

TEST(Clusterize, FloatAndMatrixInputsAgree) {
    // All the differences, such as 2.5, 0.25 and 4.75, are exact in float as well as in double.
    // The float inputs therefore lose nothing and the trees can be compared without a tolerance.
    const Matrix m = Matrix::onLine({0, 1.5, 4, 4.25, 9});
    std::vector<float> fcells(m.cells.begin(), m.cells.end());
    std::vector<const float*> frows;
    // These pointers lead into `fcells`, which has to stay alive and unchanged in size until the
    // inputs have been read.
    for (int i = 0; i < m.n; ++i) frows.push_back(fcells.data() + i * m.n);
    UMatrix<double> dm = UMatrix<double>::copy(m.n, m.n, m.rows.data());
    UMatrix<float> fm = UMatrix<float>::copy(m.n, m.n, frows.data());
    ClusterHolder a, b, c, d;
    ASSERT_TRUE(a->setMatrix(m.n, m.rows.data()));
    ASSERT_TRUE(b->setMatrix(m.n, frows.data()));
    ASSERT_TRUE(c->setMatrix(dm));
    ASSERT_TRUE(d->setMatrix(fm));
    for (auto* x : {a.c, b.c, c.c, d.c}) ASSERT_TRUE(x->clusterize(M::Ward, nullptr));
    for (int i = m.n; i < 2 * m.n - 1; ++i) {
        EXPECT_EQ(node(*a.c, i), node(*b.c, i));
        EXPECT_EQ(node(*a.c, i), node(*c.c, i));
        EXPECT_EQ(node(*a.c, i), node(*d.c, i));
    }
}

TEST(Clusterize, NoEntriesNoMatrix) {
    ClusterHolder c;
    // The cast says which element type is meant; a bare nullptr carries none.
    EXPECT_FALSE(c->setMatrix(0, static_cast<const double* const*>(nullptr)));
    EXPECT_FALSE(c->setMatrix(UMatrix<double>()));
    EXPECT_EQ(c->dmx_, nullptr);
}

TEST(ClusterizeDeathTest, CallingOrder) {
    const Matrix m = Matrix::onLine({0, 1, 3});
    // A matrix that has been set must be clustered before the next one is set: the second
    // setMatrix finds dmx_ still filled and stops the process.
    EXPECT_DEATH(
        {
            DMatrixCluster c;
            c.setMatrix(3, m.rows.data());
            c.setMatrix(3, m.rows.data());
        },
        failedCheck("!dmx_", "allocMatrix"));
    // The first clusterize used up the matrix, so the second has no distances. The check exempts n
    // == 1, because a single leaf needs none.
    EXPECT_DEATH(
        {
            DMatrixCluster c;
            c.setMatrix(3, m.rows.data());
            c.clusterize(M::Single, nullptr);
            c.clusterize(M::Single, nullptr);
        },
        failedCheck("(n==1 || dmx)", "clusterize_h"));
    EXPECT_DEATH(
        {
            DMatrixCluster c;
            c.setMatrix(UMatrix<double>(2, 3));
        },
        failedCheck("(mx.isSquare())", "setMatrixFrom"));
}

// Single linkage over points whose gaps grow along a line chains every
// point onto one cluster: a tree as deep as it has leaves.
TEST(Clusterize, ChainedDataGiveADeepTree) {
    const int n = 3000;
    std::vector<double> x(static_cast<size_t>(n));
    // The gap before point i is 1 + i/1000, so each gap is wider than the one before. The nearest
    // neighbour of the growing cluster is then the next point, and the depth becomes n - 1 = 2999.
    for (int i = 1; i < n; ++i) x[size_t(i)] = x[size_t(i - 1)] + 1.0 + i * 1e-3;
    ClusterHolder c;
    {
        // The 3000 x 3000 doubles take 72 MB and are freed at the end of this block, before
        // clusterize runs. The cluster thus has to work from its own storage and not from the
        // caller's rows.
        const Matrix m = Matrix::onLine(x);
        ASSERT_TRUE(c->setMatrix(n, m.rows.data()));
    }
    ASSERT_TRUE(c->clusterize(M::Single, nullptr));
    EXPECT_EQ(c->root()->calcMaxDepth(), n - 1);
    EXPECT_TRUE(c->testIntegrity());
}

TEST(Clusterize, FarthestTypeRunsTheTraversal) {
    const Matrix m = Matrix::onLine({0, 1, 2, 10});
    // Fixes the otherwise drawn start at pattern 0. The start is not itself the first centre: the
    // pattern farthest from it is, here 3. The tests set the hook back to nullptr afterwards so
    // that it doesn't affect later ones.
    gFarthestFirstStartDraw = [](int) { return 0; };
    ClusterHolder c;
    ASSERT_TRUE(c->setMatrix(4, m.rows.data()));
    ASSERT_TRUE(c->clusterize(M::Farthest, nullptr));
    gFarthestFirstStartDraw = nullptr;
    // Splits are numbered from the top down, the first one getting 2n-2 = 6. Centre 3 is split
    // from 0 at distance 10, then 2 leaves the group of 0 at 2, and last 1 leaves it at 1. The
    // older centre's branch is on the left.
    EXPECT_EQ(node(*c.c, 6), (NodeView{3, 5, 10}));
    EXPECT_EQ(node(*c.c, 5), (NodeView{4, 2, 2}));
    EXPECT_EQ(node(*c.c, 4), (NodeView{0, 1, 1}));
    EXPECT_STREQ(c->name_.cs(), "Farthest");
}

// ---- Tree utilities ----------------------------------------------------------

// Entries 0 .. 3 on a line with growing gaps: Single links them as a chain,
// (((0 1)4@1 2)5@2 3)6@3.
std::unique_ptr<DMatrixCluster> fourChain() {
    auto c = std::make_unique<DMatrixCluster>(IndexTreeRoot::tyCluster);
    // The gaps are 1, 2 and 3, which become the heights of nodes 4, 5 and 6.
    const Matrix m = Matrix::onLine({0, 1, 3, 6});
    c->setMatrix(4, m.rows.data());
    c->clusterize(M::Single, nullptr);
    return c;
}

// Reads the map from position to entry, that is, the entries as they stand from left to right in
// the tree.
std::vector<int> entryOrder(const DMatrixCluster& c) {
    std::vector<int> out;
    for (int p = 0; p < c.nEnt(); ++p) out.push_back(c.mapEntryOrder_.BtoA(p));
    return out;
}

TEST(TreeUtilities, GrowingPutsABalancedTreeInPlaceOfTheLastLeaf) {
    auto c = fourChain();
    // Three leaves are added to the four, and the last leaf gives way to a subtree of four: itself
    // and the new 3, 4, 5 and 6 minus one, namely leaves 3 .. 6.
    ASSERT_TRUE(c->growRandomCluster(7));
    EXPECT_EQ(c->nLeaves(), 7);
    EXPECT_TRUE(c->testIntegrity());
    // Leaf 3 hung under the root at 3: its place now holds 3 .. 6 in two
    // levels of step 3 / 3.
    const ClusterTree* grown = c->root()->r();
    EXPECT_EQ(grown->dist_, 2.0);
    EXPECT_EQ(grown->l()->dist_, 1.0);
    EXPECT_EQ(grown->r()->dist_, 1.0);
    EXPECT_EQ(grown->l()->l()->index_, 3);
    EXPECT_EQ(grown->r()->r()->index_, 6);
    EXPECT_EQ(entryOrder(*c), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // Asking for the size the tree already has succeeds; a cluster without a tree can't grow and
    // answers false.
    EXPECT_TRUE(c->growRandomCluster(7));
    DMatrixCluster empty;
    EXPECT_FALSE(empty.growRandomCluster(3));
}

TEST(TreeUtilities, SortingByValuesPutsTheSmallerBranchFirst) {
    auto c = fourChain();
    // Values by position: leaf 0 outweighs leaf 1, and (0 1) outweighs 2.
    double values[] = {5, 1, 0, 9};
    // Branches are ordered by the mean over their leaves: (0 1) has mean 3 against 0 for leaf 2,
    // so 2 goes first, and the three together have mean 2 against 9 for leaf 3, so they stay
    // first. The result is weighted by leaves, 15 / 4 = 3.75, not the mean of the two branches,
    // 5.5.
    const double mean = c->sortBy_h(c->root(), values);
    EXPECT_DOUBLE_EQ(mean, (5 + 1 + 0 + 9) / 4.0);
    EXPECT_EQ(entryOrder(*c), (std::vector<int>{2, 1, 0, 3}));
    EXPECT_TRUE(c->testIntegrity());
}

TEST(TreeUtilities, SwappingBranchesKeepsTheOrderInStep) {
    auto c = fourChain();
    // A swap moves whole blocks of positions and keeps the order inside each. Node 4 turns 0 1
    // into 1 0; the root then puts 3 before the block 1 0 2.
    c->swapBranches_h(c->treeByIndex(4));
    EXPECT_EQ(entryOrder(*c), (std::vector<int>{1, 0, 2, 3}));
    EXPECT_TRUE(c->testIntegrity());
    c->swapBranches_h(c->root());
    EXPECT_EQ(entryOrder(*c), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_TRUE(c->testIntegrity());
    // The reverse lookup, from entry to position: after both swaps entry 2 stands last, at
    // position 3.
    EXPECT_EQ(c->orderByEntry(2), 3);
}

// ---- Farthest-first --------------------------------------------------------

struct Traversal {
    // Runs one complete traversal with a fixed start, which is pattern 0 for `start` 0 and pattern
    // 1 for every other value. The global recorders are cleared first, so afterwards they hold the
    // calls of this run alone.
    Traversal(VectorSet* vs, int k, double cutoff, int start = 0) {
        gFarthestFirstStartDraw = start == 0 ? [](int) { return 0; } : [](int) { return 1; };
        resetProgress();
        gMessages.clear();
        root.reset(DMatrixCluster::clusterizeFarthestFirst(
            vs, recordProgress, recordMessage, recordMessage, k, cutoff, &centres, &membership));
        gFarthestFirstStartDraw = nullptr;
    }
    // Owns the whole tree. `centres` holds plain pointers to nodes inside it, indexed by pattern,
    // so they are valid no longer than the root and must not be deleted.
    std::unique_ptr<ClusterTree> root;
    GVector<ClusterTree*> centres;
    NumVector<int> membership;
};

// Writes a tree as "(left right)index@height" and a leaf as its bare index: leaves 1 and 0 joined
// in node 2 at height 3 give "(1 0)2@3". A missing tree is "none".
std::string shape(const ClusterTree* t) {
    if (t == nullptr) return "none";
    if (t->isLeaf()) return std::to_string(t->index_);
    char h[32];
    std::snprintf(h, sizeof h, "%g", t->dist_);
    return "(" + shape(t->l()) + " " + shape(t->r()) + ")" + std::to_string(t->index_) + "@" + h;
}

std::vector<int> members(const NumVector<int>& v) {
    return std::vector<int>(v.getData(), v.getData() + v.size());
}

TEST(FarthestFirst, FourPointsOnALine) {
    LineSet s({0, 1, 2, 10});
    // With k = 0 the number of centres has no limit, and a cut-off of -1 lies below every
    // distance, so the traversal goes on until each pattern is a centre.
    Traversal t(&s.view, 0, -1.0);
    EXPECT_EQ(shape(t.root.get()), "(3 ((0 1)4@1 2)5@2)6@10");
    // The counts run to n(n-1) = 12. With m patterns still without a centre of their own a dot
    // shows 12 - m(m+1), for m = 2, 1 and 0 that is 6, 10 and 12.
    EXPECT_EQ(gCalls, (Calls{{"Clustering", 12}, {".", 6}, {".", 10}, {".", 12}, {"\n", -1}}));
    ASSERT_EQ(gMessages.size(), 5u);
    EXPECT_EQ(gMessages[0], " clusterizeFarthestFirst> iter=1 (of 4) maxdist=10.00 (cutoff=-1.00)");
    EXPECT_EQ(gMessages[2], " clusterizeFarthestFirst> iter=3 (of 4) maxdist=1.00 (cutoff=-1.00)");
    // rfind with position 0 tests for a prefix; the rest of the line is a measured time and
    // differs from run to run.
    EXPECT_EQ(gMessages[3].rfind("Clustering Time = ", 0), 0u);
    EXPECT_EQ(gMessages[4], "Total: 3. Saved hits: 1. Compression: 0.67");
    EXPECT_EQ(members(t.membership), (std::vector<int>{0, 1, 2, 3}));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.centres[c]->index_, c);
}

TEST(FarthestFirst, OnePatternIsALeafWithoutCalls) {
    LineSet s({5});
    Traversal t(&s.view, 0, -1.0);
    EXPECT_EQ(shape(t.root.get()), "0");
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(t.centres.size(), 1);
    // The single leaf is both the tree and its own centre, so the vector points at the node that
    // the unique_ptr owns.
    EXPECT_EQ(t.centres[0], t.root.get());
    EXPECT_EQ(members(t.membership), std::vector<int>{0});
}

TEST(FarthestFirst, TwoPatternsFollowTheStart) {
    LineSet s({0, 3});
    // From start 0 the farthest pattern, 1, becomes the first centre and stands on the left; from
    // start 1 it is 0. The temporary Traversal lives until shape has returned its string.
    EXPECT_EQ(shape(Traversal(&s.view, 0, -1.0).root.get()), "(1 0)2@3");
    EXPECT_EQ(shape(Traversal(&s.view, 0, -1.0, 1).root.get()), "(0 1)2@3");
}

TEST(FarthestFirst, TwoCentresOwnByNearestDistance) {
    // From start 0 the centres are 4 and 0; 2 lies halfway and stays with 4.
    LineSet s({0, 1, 2, 3, 4});
    Traversal t(&s.view, 2, -1.0);
    // The root is numbered 2n-2 = 8 for five patterns, although K = 2 leaves just two leaves in
    // the tree. The patterns that are no centres appear in `membership` and have a null entry in
    // `centres`.
    EXPECT_EQ(shape(t.root.get()), "(4 0)8@4");
    EXPECT_EQ(members(t.membership), (std::vector<int>{0, 0, 4, 4, 4}));
    EXPECT_EQ(t.centres[1], nullptr);
    EXPECT_EQ(gCalls.back(), std::make_pair(std::string("\n"), -1));
}

TEST(FarthestFirst, ACutOffAtTheLargestDistanceMakesNoNode) {
    LineSet s({0, 1, 7});
    // From start 0 the first centre is pattern 2, and the largest distance to it is 7. A further
    // centre needs a distance above the cut-off, so 7 against 7 ends the run: all patterns belong
    // to 2, but no tree exists.
    Traversal t(&s.view, 0, 7.0);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(members(t.membership), (std::vector<int>{2, 2, 2}));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t.centres[c], nullptr);
}

TEST(FarthestFirst, EqualLargestDistancesPickTheLowerPattern) {
    // Centres 1 and 0 first; 2 and 3 are then both 3 away: 2 is next.
    LineSet s({0, 10, 3, 7});
    Traversal t(&s.view, 3, -1.0);
    EXPECT_EQ(shape(t.root.get()), "(1 (0 2)5@3)6@10");
}

TEST(FarthestFirst, AnInterruptReturnsNothingAtOnce) {
    LineSet s({0, 1, 2, 10});
    for (int stop = 0; stop < 3; ++stop) {
        gFarthestFirstStartDraw = [](int) { return 0; };
        resetProgress(stop);
        gMessages.clear();
        NumVector<int> membership;
        // The second message callback and the centres are null here, which the call accepts.
        EXPECT_EQ(DMatrixCluster::clusterizeFarthestFirst(&s.view, recordProgress, recordMessage,
                                                          nullptr, 0, -1.0, nullptr, &membership),
                  nullptr);
        gFarthestFirstStartDraw = nullptr;
        // The opening call and stop + 1 dots. Unlike clusterize, an interrupted traversal sends no
        // closing newline, and it leaves `membership` empty.
        EXPECT_EQ(gCalls.size(), size_t(stop) + 2);
        EXPECT_EQ(gCalls.back().first, ".");
        EXPECT_TRUE(gMessages.empty());
        EXPECT_EQ(membership.size(), 0);
    }
}

TEST(FarthestFirst, IdenticalPatternsStillGiveDistinctCentres) {
    LineSet s({4, 4, 4});
    Traversal all(&s.view, 0, -1.0);
    // All distances are 0, which still exceeds the cut-off of -1, so the run goes on. Ties go to
    // the lowest pattern that is not yet a centre, hence 0, then 1, then 2.
    EXPECT_EQ(shape(all.root.get()), "((0 2)3@0 1)4@0");
    Traversal two(&s.view, 2, -1.0);
    EXPECT_EQ(shape(two.root.get()), "(0 1)4@0");
    // Pattern 2 is 0 away from both centres and stays with the first, since a new centre takes
    // over a pattern just when it is strictly nearer.
    EXPECT_EQ(members(two.membership), (std::vector<int>{0, 1, 0}));
}

TEST(FarthestFirst, NaNDistancesEndTheTraversalAsACutOff) {
    LineSet s({0, 1, 2, 3});
    // Together with the next line this blanks all six cells above the diagonal, so no two patterns
    // have a known distance.
    for (int j = 1; j < 4; ++j) s.rows[0][j] = NAN;
    s.rows[1][2] = s.rows[1][3] = s.rows[2][3] = NAN;
    Traversal t(&s.view, 0, -1.0);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(gCalls.back(), std::make_pair(std::string("\n"), -1));

    // A pattern at an unknown distance from every centre is never the
    // next one: the pass finds none and the traversal ends.
    LineSet p({0, 1, 5});
    p.rows[1][2] = NAN;
    Traversal u(&p.view, 0, -1.0);
    EXPECT_EQ(shape(u.root.get()), "(2 0)4@5");
    // Pattern 1 keeps its first owner, 2: its distance to that centre is NaN, and the known
    // distance 1 to centre 0 does not compare as less than NaN.
    EXPECT_EQ(members(u.membership), (std::vector<int>{0, 2, 2}));
}

TEST(FarthestFirst, AnEmptySetGivesNothing) {
    LineSet s({});
    resetProgress();
    EXPECT_EQ(DMatrixCluster::clusterizeFarthestFirst(&s.view, recordProgress, nullptr, nullptr, 0,
                                                      -1.0, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(gCalls.empty());
}

TEST(FarthestFirst, ClusterizeVSInstallsTheTree) {
    LineSet s({0, 1, 2, 10});
    gFarthestFirstStartDraw = [](int) { return 0; };
    ClusterHolder c;
    ASSERT_TRUE(c->clusterizeVS(&s.view, nullptr, nullptr));
    gFarthestFirstStartDraw = nullptr;
    EXPECT_EQ(c->mergeType_, M::Farthest);
    EXPECT_STREQ(c->name_.cs(), "");
    EXPECT_EQ(node(*c.c, 6), (NodeView{3, 5, 10}));
    EXPECT_TRUE(c->testIntegrity());
}

// The pattern sets below use squared Euclidean distances, for which the
// pruning bound of the update pass is g/4, not g/2: with g/2 patterns
// ended in the group of a centre farther than another (13 of the 50
// scaled USArrests rows with four centres).
namespace {

// USArrests (R's datasets): Murder, Assault, UrbanPop, Rape per state.
const double kUSArrests[50][4] = {
    {13.2, 236, 58, 21.2}, {10, 263, 48, 44.5},   {8.1, 294, 80, 31},    {8.8, 190, 50, 19.5},
    {9, 276, 91, 40.6},    {7.9, 204, 78, 38.7},  {3.3, 110, 77, 11.1},  {5.9, 238, 72, 15.8},
    {15.4, 335, 80, 31.9}, {17.4, 211, 60, 25.8}, {5.3, 46, 83, 20.2},   {2.6, 120, 54, 14.2},
    {10.4, 249, 83, 24},   {7.2, 113, 65, 21},    {2.2, 56, 57, 11.3},   {6, 115, 66, 18},
    {9.7, 109, 52, 16.3},  {15.4, 249, 66, 22.2}, {2.1, 83, 51, 7.8},    {11.3, 300, 67, 27.8},
    {4.4, 149, 85, 16.3},  {12.1, 255, 74, 35.1}, {2.7, 72, 66, 14.9},   {16.1, 259, 44, 17.1},
    {9, 178, 70, 28.2},    {6, 109, 53, 16.4},    {4.3, 102, 62, 16.5},  {12.2, 252, 81, 46},
    {2.1, 57, 56, 9.5},    {7.4, 159, 89, 18.8},  {11.4, 285, 70, 32.1}, {11.1, 254, 86, 26.1},
    {13, 337, 45, 16.1},   {0.8, 45, 44, 7.3},    {7.3, 120, 75, 21.4},  {6.6, 151, 68, 20},
    {4.9, 159, 67, 29.3},  {6.3, 106, 72, 14.9},  {3.4, 174, 87, 8.3},   {14.4, 279, 48, 22.5},
    {3.8, 86, 45, 12.8},   {13.2, 188, 59, 26.9}, {12.7, 201, 80, 25.5}, {3.2, 120, 80, 22.9},
    {2.2, 48, 32, 11.2},   {8.5, 156, 63, 20.7},  {4, 145, 73, 26.2},    {5.7, 81, 39, 9.3},
    {2.6, 53, 66, 10.8},   {6.8, 161, 60, 15.6}};

// The rows with every column centred and divided by its sample standard
// deviation, as R's scale() gives them.
std::vector<NumVector<double>> scaledUSArrests() {
    std::vector<std::vector<double>> rows(50, std::vector<double>(4));
    for (int c = 0; c < 4; ++c) {
        double mean = 0;
        for (const auto& r : kUSArrests) mean += r[c] / 50;
        double squares = 0;
        for (const auto& r : kUSArrests) squares += (r[c] - mean) * (r[c] - mean);
        // Divides by 49, one less than the number of rows, for the sample standard deviation.
        const double sd = std::sqrt(squares / 49);
        for (int i = 0; i < 50; ++i) rows[size_t(i)][size_t(c)] = (kUSArrests[i][c] - mean) / sd;
    }
    std::vector<NumVector<double>> out;
    for (const auto& r : rows) out.push_back(NumVector<double>(GVector<double>(r.data(), 4)));
    return out;
}

// `count` points in `dim` dimensions around a few random clouds.
std::vector<NumVector<double>> clouds(unsigned seed, int count, int dim) {
    // A fixed seed gives the same points on each run with a given standard library; the
    // distributions may yield other values with another library.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> place(-6.0, 6.0);
    std::vector<std::vector<double>> centres(4, std::vector<double>(size_t(dim)));
    for (auto& c : centres)
        for (double& x : c) x = place(rng);
    std::vector<NumVector<double>> out;
    for (int i = 0; i < count; ++i) {
        // The points go round the four clouds in turn, so each cloud gets its share for any count.
        // `p` is a copy, and the noise leaves the centre itself as it was.
        std::vector<double> p = centres[size_t(i) % centres.size()];
        for (double& x : p) x += noise(rng);
        out.push_back(NumVector<double>(GVector<double>(p.data(), dim)));
    }
    return out;
}

// The patterns whose centre is farther than another centre.
int misassigned(const VectorSet& set, const GVector<ClusterTree*>& centres,
                const NumVector<int>& owners) {
    // Compares by brute force with every centre, without any pruning, so it can serve as a check
    // on the traversal. A non-null entry in `centres` marks pattern c as a centre, and a pattern
    // as near to its owner as to the nearest centre is not counted.
    int wrong = 0;
    for (int p = 0; p < set.size(); ++p) {
        double nearest = INFINITY;
        for (int c = 0; c < set.size(); ++c)
            if (centres[c] != nullptr) nearest = std::min(nearest, set.diss(p, c));
        if (set.diss(p, owners[p]) > nearest) ++wrong;
    }
    return wrong;
}

}  // namespace

TEST(FarthestFirst, EveryPatternJoinsItsNearestCentre) {
    struct Case {
        const char* name;
        std::vector<NumVector<double>> patterns;
    };
    const Case cases[] = {{"USArrests scaled", scaledUSArrests()},
                          {"clouds 2-d", clouds(1, 60, 2)},
                          {"clouds 3-d", clouds(2, 80, 3)},
                          {"clouds 5-d", clouds(3, 120, 5)}};
    for (const Case& c : cases) {
        ListPatternSet<NumVector<double>> set(c.patterns);
        // The set must use squared distances, or the bound g/4 would not be tested. Take centres 2
        // apart, g = 4, and a pattern 1.2 from its owner and 0.8 from the new centre: its 1.44 is
        // below g/2 = 2, which would skip it wrongly, but not below g/4 = 1.
        ASSERT_TRUE(set.dissIsSquared());
        for (int start : {0, 6, 17, 33, 49}) {
            for (int K : {2, 3, 4, 7, 12}) {
                SCOPED_TRACE(std::string(c.name) + " start " + std::to_string(start) + " K " +
                             std::to_string(K));
                static int first;
                // A static initialiser would run once, so the value is assigned on each pass.
                // Static storage lets the lambda read it without a capture.
                first = start;
                gFarthestFirstStartDraw = [](int) { return first; };
                GVector<ClusterTree*> centres;
                NumVector<int> owners;
                std::unique_ptr<ClusterTree> root(DMatrixCluster::clusterizeFarthestFirst(
                    &set, nullptr, nullptr, nullptr, K, -1.0, &centres, &owners));
                // Cleared before the assertions, as a failing ASSERT leaves the test at once and
                // would keep the hook set for later tests.
                gFarthestFirstStartDraw = nullptr;
                ASSERT_NE(root, nullptr);
                EXPECT_EQ(misassigned(set, centres, owners), 0);
            }
        }
    }
}

TEST(MatrixView, DissimilaritiesAndRows) {
    LineSet s({0, 1, 3, 6, 10, 15});
    EXPECT_EQ(s.view.diss(2, 2), 0.0);
    EXPECT_EQ(s.view.diss(4, 1), 9.0);
    EXPECT_EQ(s.view.diss(1, 4), 9.0);
    double out[6] = {-1, -1, -1, -1, -1, -1};
    // The cells are addressed by column, not from the start of the buffer: columns 1 .. 4 are
    // written to out[1] .. out[4], while out[0] and out[5] keep their -1.
    s.view.fillDissRow(3, out, 1, 4);
    EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{-1, 5, 3, 0, 4, -1}));
    float fout[6] = {-1, -1, -1, -1, -1, -1};
    s.view.fillDissRow(0, fout, 0, 6);
    EXPECT_EQ(std::vector<float>(fout, fout + 6), (std::vector<float>{0, 1, 3, 6, 10, 15}));
}

TEST(MatrixViewDeathTest, PositionsOutsideTheSet) {
    LineSet s({0, 1, 3});
    EXPECT_DEATH(s.view.diss(0, 3), failedCheck("i>=0 && i<n_ && j>=0 && j<n_", "diss"));
    double out[4];
    // The range is 1 .. 3 in a set of three: fr + n = 4 exceeds n_, although fr itself is a valid
    // column.
    EXPECT_DEATH(s.view.fillDissRow(0, out, 1, 3),
                 failedCheck("fr>=0 && n>=0 && fr+n<=n_", "fillRow"));
}

}  // namespace
