// Reading a finished cluster tree: groups for a number or a distance bound,
// centre entries, merge heights and their jump statistic, cophenetic
// distances, leaf depths and colours. Nothing here changes the tree.
#include <cmath>
#include <set>
#include <vector>

#include "base/debug_env.h"
#include "module/cluster/dmatrixexport.h"
#include "module/cluster/indextree.h"
#include "module/cluster/treewalk.h"

// Groups come in the order their parent merges are expanded, not left to right. With n = 5, k = 3,
// 8 = (7, 4) and 7 = (6, 5), the limit is 7: node 8 gives 4, node 7 gives 6 and 5.
GVector<ClusterTree*> DMatrixCluster::splitInto(int nGroups) const {
    if (root() == nullptr) return GVector<ClusterTree*>();
    VUN_CHECK(nGroups >= 1);
    VUN_CHECK_TEXT(nGroups <= nLeaves(), "nGroups<=nLeaves()");
    GVector<ClusterTree*> groups(0);
    // The loop below would visit no node for one group, since its limit lies above the root's
    // index.
    if (nGroups == 1) {
        groups.append(root());
        return groups;
    }
    // The k - 1 highest merges are the nodes 2n - k .. 2n - 2; their children
    // below that range are the groups.
    const int limit = 2 * n_ - nGroups;
    for (int idx = 2 * n_ - 2; idx >= limit && groups.size() < nGroups; --idx) {
        const ClusterTree* node = treeByIndex(idx);
        if (node->l()->index_ < limit) groups.append(node->l());
        if (groups.size() < nGroups && node->r()->index_ < limit) groups.append(node->r());
    }
    return groups;
}

GVector<ClusterTree*> DMatrixCluster::splitInto(ClusterTree* t, int nGroups) const {
    VUN_CHECK(t);
    VUN_CHECK(nGroups >= 0);
    VUN_CHECK_TEXT(nGroups <= clu_size(t), "nGroups <= clu_size(t)");
    GVector<ClusterTree*> groups(0);
    if (nGroups == 0) return groups;
    // Larger index first: children have smaller indices than their parent,
    // so the cursor always stands on the highest merge not yet expanded.
    auto higherFirst = [](const ClusterTree* a, const ClusterTree* b) {
        return a->index_ > b->index_;
    };
    // Nodes before the cursor are already expanded; those from it onward are the current groups.
    // For t = 8 = (7, 4), 7 = (6, 5) and three groups, the cursor goes from 8 to 7 to 6, and 6, 5,
    // 4 remain.
    std::set<ClusterTree*, decltype(higherFirst)> nodes(higherFirst);
    auto cursor = nodes.insert(t).first;
    for (int i = 1; i < nGroups; ++i) {
        ClusterTree* n = *cursor;
        if (!n->isLeaf()) {
            // Both children sort after the cursor, and inserting into a set leaves its iterators
            // valid, so the cursor can simply step on.
            nodes.insert(n->l());
            nodes.insert(n->r());
        }
        ++cursor;
        VUN_CHECK_TEXT(cursor != nodes.end(), "i==nGroups");
    }
    for (; cursor != nodes.end(); ++cursor) groups.append(*cursor);
    VUN_CHECK_TEXT(groups.size() == nGroups, "i==nGroups");
    return groups;
}

// Tells whether the cut has been reached at t. On a neighbour-joining tree it also lowers `bound`
// by the branch length, so the caller must hand the changed value down: a bound of 5 with branches
// 2 and 3 leaves 3, then 0, which ends the path.
bool DMatrixCluster::isAfter(ClusterTree* t, double& bound) const {
    // Only the nodes of a neighbour-joining tree carry branch lengths; the
    // option bit alone, which a stored record may set on any tree, does not
    // make a node one.
    if ((options_ & kBranchLengths) && type_ == tyEvolution) {
        bound -= static_cast<EvolTree*>(t)->branchLen_;
        return bound < 1e-10;
    }
    // The margin makes a merge exactly at the bound count as inside it despite rounding. Here
    // `bound` stays unchanged.
    return t->dist_ < bound + 1e-10;
}

void DMatrixCluster::splitToBound_h(ClusterTree* t, double bound,
                                    GVector<ClusterTree*>& out) const {
    if (t == nullptr) return;
    // Each entry carries its own remaining bound, so two siblings both start from what their
    // parent left, whatever was used up elsewhere.
    std::vector<std::pair<ClusterTree*, double>> stack{{t, bound}};
    while (!stack.empty()) {
        auto [n, b] = stack.back();
        stack.pop_back();
        // The test comes first because it may lower b, and the children must get the lowered
        // value. A leaf is appended even when the bound is not used up, so no part of the tree is
        // lost.
        if (!isAfter(n, b) && !n->isLeaf()) {
            stack.push_back({n->r(), b});
            stack.push_back({n->l(), b});
        } else {
            out.append(n);
        }
    }
}

// Uses the same test as splitToBound_h but writes a group number for each position. `count` is
// raised before use, so a start of 0 numbers the first group 1, and it carries on between calls.
void DMatrixCluster::assignGroupsToBound_h(ClusterTree* t, double bound, int& count,
                                           int* groupOfPosition, bool inGroup) const {
    if (t == nullptr) return;
    struct Step {
        ClusterTree* node;
        double bound;
        bool inGroup;
    };
    std::vector<Step> stack{{t, bound, inGroup}};
    while (!stack.empty()) {
        Step s = stack.back();
        stack.pop_back();
        if (!s.inGroup && isAfter(s.node, s.bound)) {
            ++count;
            // Passed down to the whole subtree, so that no node below opens a second group.
            s.inGroup = true;
        }
        if (!s.node->isLeaf()) {
            stack.push_back({s.node->r(), s.bound, s.inGroup});
            stack.push_back({s.node->l(), s.bound, s.inGroup});
            continue;
        }
        const ClusterRecord& rec = pInfos_[s.node->index_];
        // A leaf covers size_ neighbouring positions from order_ on. The array is indexed by
        // position, not by entry.
        for (int p = rec.order_; p < rec.order_ + rec.size_; ++p) groupOfPosition[p] = count;
    }
}

// `out` needs room for n - 1 values, in order of node index: n = 5 reads nodes 5 to 8. Fewer than
// two leaves write nothing.
void DMatrixCluster::getSplitLevels(double* out) const {
    if (n_ < 2) return;
    for (int i = 0; i + 1 < n_; ++i) out[i] = treeByIndex(n_ + i)->dist_;
}

// Scores each height by its distance from the mean of the earlier heights, in their standard
// deviations. Heights 1, 2, 3 give 0, 0 and (3 - 1.5) / 0.7071, about 2.12.
NumVector<double> DMatrixCluster::getSplitLevelsTStats() const {
    if (root() == nullptr || n_ < 2) return NumVector<double>(0);
    const int m = n_ - 1;
    std::vector<double> x(static_cast<size_t>(m));
    getSplitLevels(x.data());
    NumVector<double> r(m);
    // A deviation this small counts as none: a height after a run of equal
    // heights scores 0, not an infinite value.
    const double tiny = 1.1920928955078125e-07;
    double mean = x[0];
    double squares = x[0] * x[0];
    double sd = 0;
    r(0) = 0;
    for (int i = 1; i < m; ++i) {
        const double xi = x[size_t(i)];
        r(i) = (std::fabs(sd) > tiny || std::isnan(sd)) ? (xi - mean) / sd : 0.0;
        // The score above must use the old mean and deviation; only now does height i join them,
        // or a jump would dampen its own score.
        mean = (i * mean + xi) / (i + 1);
        squares += xi * xi;
        // The sample variance of the i + 1 heights so far. For 1 and 2 it is 5 - 2.25 * 2 = 0.5.
        const double variance = squares / i - mean * mean * (i + 1) / i;
        // Rounding can push the variance of nearly equal heights just below 0, where a square root
        // would give NaN.
        sd = variance > 0 ? std::sqrt(variance) : 0.0;
    }
    return r;
}

int DMatrixCluster::autoCut() const {
    // A lower threshold is tried only after a higher one matched nowhere, so a strong late jump
    // wins over a weaker early one. The first two scores are 0 by construction and are passed
    // over.
    const NumVector<double> r = getSplitLevelsTStats();
    for (double threshold : {2.75, 2.0, 1.25})
        for (int i = 2; i < r.size(); ++i)
            if (r[i] > threshold) return i + 2;
    // Reached with fewer than three heights or when no score exceeds 1.25.
    return 1;
}

bool DMatrixCluster::copheneticMatrix_h(ClusterTree* t, DMatrixExport* mx) const {
    VUN_CHECK(t && mx);
    const NumVector<int>& entryAt = mapEntryOrder_.BtoAVector();
    // Two entries get the height of the node where their subtrees meet, one in its left range and
    // one in its right, so each pair is set at a single node. Ranges of 2 and 3 positions set 6
    // pairs.
    treewalk::preorder(t, [&](ClusterTree* n) {
        if (n->isLeaf()) {
            const int from = order(n);
            const int to = from + clu_size(n);
            for (int p = from; p < to; ++p) {
                mx->setAtDiag(entryAt[p], 0.0);
                for (int q = p + 1; q < to; ++q) mx->setSymmAt(entryAt[p], entryAt[q], 0.0);
            }
            return;
        }
        const int leftFrom = order(n->l()), leftTo = leftFrom + clu_size(n->l());
        const int rightFrom = order(n->r()), rightTo = rightFrom + clu_size(n->r());
        for (int p = leftFrom; p < leftTo; ++p)
            for (int q = rightFrom; q < rightTo; ++q)
                mx->setSymmAt(entryAt[p], entryAt[q], n->dist_);
    });
    return true;
}

// `depth` is the depth given to t itself. The array is indexed by entry, and all entries of one
// leaf get the same depth.
void DMatrixCluster::leafDepths_h(ClusterTree* t, int* depths, int depth) const {
    VUN_CHECK(t);
    const NumVector<int>& entryAt = mapEntryOrder_.BtoAVector();
    treewalk::withDepth(t, depth, [&](ClusterTree* n, int d) {
        if (!n->isLeaf()) return;
        const int from = order(n);
        for (int p = from; p < from + clu_size(n); ++p) {
            const int e = entryAt[p];
            // A negative value names no entry and would index before the array.
            if (e >= 0) depths[e] = d;
        }
    });
}

GVector<ClusterTree*> DMatrixCluster::getLeaves(ClusterTree* t) const {
    GVector<ClusterTree*> leaves(0);
    treewalk::preorder(t, [&leaves](ClusterTree* n) {
        if (n->isLeaf()) leaves.append(n);
    });
    return leaves;
}

double DMatrixCluster::findMaxDistance(const GVector<ClusterTree*>& trees) {
    // Starting from 0 makes an empty list return 0.
    double most = 0;
    for (ClusterTree* t : trees) {
        const double d = t->findMaxDistance();
        if (d > most) most = d;
    }
    return most;
}

// The cases are tried in order: Farthest takes the leftmost leaf even when distances are wanted,
// then the medoid if a source is set, then a descent into the larger child, the left one on a tie.
ClusterTree* DMatrixCluster::findCenter(ClusterTree* t, bool useDistances) const {
    if (t == nullptr) return nullptr;
    if (mergeType_ == Farthest) return static_cast<ClusterTree*>(IndexTree::leftMost(t));
    if (useDistances && centroidSource_ && !t->isLeaf()) {
        // The medoid: the first leaf with the smallest sum of distances to
        // the leaves of the group.
        const GVector<ClusterTree*> iv = getLeaves(t);
        VUN_CHECK((iv.size()));
        ClusterTree* best = iv[0];
        double bestSum = INFINITY;
        // Distances ab = 1, ac = 4, bc = 2 give the sums 5, 3 and 6, so b is chosen. The cost
        // grows with the square of the number of leaves.
        for (ClusterTree* a : iv) {
            double sum = 0;
            for (ClusterTree* b : iv) sum += centroidSource_->at(a->index_, b->index_);
            if (sum < bestSum) {
                bestSum = sum;
                best = a;
            }
        }
        return best;
    }
    while (!t->isLeaf()) t = clu_size(t->r()) > clu_size(t->l()) ? t->r() : t->l();
    return t;
}

int DMatrixCluster::taxonEntry(ClusterTree* t, bool useDistances) const {
    // A stored centre overrides the search; -1 marks a node without one.
    if (nodeCentres_.notNull()) {
        const int centre = nodeCentres_[t->index_];
        if (centre != -1) return centre;
    }
    const ClusterTree* c = findCenter(t, useDistances);
    VUN_CHECK_TEXT(c->isLeaf(), "t->isLeaf()");
    VUN_CHECK_TEXT(c->index_ < nLeaves(), "i<nLeaves()");
    return c->index_;
}

NumVector<int> DMatrixCluster::taxonEntries(ClusterTree* t, int n, bool useDistances) const {
    VUN_CHECK_TEXT(n >= 0 && n <= clu_size(t), "n>=0 && n<=clu_size(t)");
    NumVector<int> centres(0);
    if (n == 0) return centres;
    if (n == 1) {
        centres.append(taxonEntry(t, useDistances));
        return centres;
    }
    // Centres follow the order of splitInto, highest node index first.
    const GVector<ClusterTree*> groups = splitInto(t, n);
    VUN_CHECK_TEXT(groups.size() == n, "centers.size()==n");
    for (ClusterTree* g : groups) centres.append(taxonEntry(g, useDistances));
    return centres;
}

GVector<int> DMatrixCluster::findTaxonEntriesToBound(double bound) const {
    GVector<int> centres(0);
    if (root() == nullptr) return centres;
    GVector<ClusterTree*> groups(0);
    splitToBound_h(root(), bound, groups);
    for (ClusterTree* g : groups) centres.append(taxonEntry(g, true));
    return centres;
}

// Each blend gives both sides equal weight whatever their sizes: in ((x, y), z) the colour of z
// counts for half.
GVector<VunColor> DMatrixCluster::averageColor(ClusterTree* t) const {
    // Postorder over a stack of results: each internal node blends the two
    // results its subtrees left on top.
    std::vector<GVector<VunColor>> results;
    treewalk::postorder(t, [&](ClusterTree* n) {
        if (n->isLeaf()) {
            results.push_back(entryColors_.at(taxonEntry(n, true)));
            return;
        }
        // The right subtree was finished last, so its result is on top. The order matters because
        // blendColorVectors requires its second list to be at least as long as the first.
        GVector<VunColor> b = std::move(results.back());
        results.pop_back();
        GVector<VunColor> a = std::move(results.back());
        results.pop_back();
        if (a.isNull())
            results.push_back(std::move(b));
        else if (b.isNull())
            results.push_back(std::move(a));
        else
            results.push_back(blendColorVectors(a, b));
    });
    return results.empty() ? GVector<VunColor>() : results.back();
}

GVector<VunColor> DMatrixCluster::color(ClusterTree* t) const {
    if (entryColors_.isNull()) return GVector<VunColor>();
    VUN_CHECK_TEXT(entryColors_.isNull() || entryColors_.size() == nEnt(),
                   "entryColors_.isNull() || entryColors_.size()==nEnt()");
    return averageColor(t);
}

// The result has the length of `a`; further colours in `b` are ignored.
GVector<VunColor> blendColorVectors(const GVector<VunColor>& a, const GVector<VunColor>& b) {
    VUN_CHECK(b.size() >= a.size());
    GVector<VunColor> out(a.size());
    for (int i = 0; i < a.size(); ++i) {
        // Shared bits count in full and differing bits by half. For bytes 5 and 8 that is 0 + (12
        // >> 1) = 6. The mask drops the lowest bit of each byte, which the shift would otherwise
        // move into its neighbour.
        const unsigned x = a[i].word();
        const unsigned y = b[i].word();
        // Rounded-down average of each of the four bytes at once.
        out(i) = VunColor((x & y) + (((x ^ y) & 0xFEFEFEFEu) >> 1));
    }
    return out;
}
