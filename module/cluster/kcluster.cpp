// KCluster: the k-centre clustering over a farthest-first traversal, its
// entry order and membership, and its binary body.
#include "module/cluster/kcluster.h"

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "module/cluster/treewalk.h"
#include "sets/vectorset.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

KCluster::KCluster() : DMatrixCluster(tyKCluster) {}

KCluster::~KCluster() = default;

DMatrixCluster* makeKCluster() { return new KCluster(); }

void correctNodeIndices(ClusterTree* t, int offset) {
    treewalk::preorder(t, [offset](ClusterTree* node) {
        if (!node->isLeaf()) node->index_ += offset;
    });
}

// ---- Clustering ----------------------------------------------------------

bool KCluster::clusterizeFarthestFirst(VectorSet* vs, int K, double radius,
                                       ClusterProgressFn progress, ClusterMessageFn info,
                                       ClusterMessageFn trace) {
    GVector<ClusterTree*> centreTrees;
    NumVector<int> memb;
    ClusterTree* r = DMatrixCluster::clusterizeFarthestFirst(vs, progress, info, trace, K, radius,
                                                             &centreTrees, &memb);
    if (r == nullptr) return false;
    const int n = vs->size();
    VUN_CHECK_TEXT(memb.size() == n, "membership_.size()==n");

    // Leaves numbered by their centre's pattern number.
    std::vector<int> centres(size_t(2 * K - 1), -1);
    int c = 0;
    for (int p = 0; p < n; ++p) {
        if (centreTrees[p] == nullptr) continue;
        centreTrees[p]->index_ = c;
        centres[size_t(c++)] = p;
    }
    const int C = c;
    centres.resize(size_t(2 * C - 1), -1);
    NumVector<int> sizes(C, 0);
    int* m = memb.refData();
    int* count = sizes.refData();
    for (int p = 0; p < n; ++p) {
        m[p] = centreTrees[m[p]]->index_;
        ++count[m[p]];
    }
    // The traversal numbered its nodes 2n - C .. 2n - 2.
    correctNodeIndices(r, 2 * C - 2 * n);
    name_ = VunString("kcenters");
    membership_ = memb;
    VUN_CHECK_TEXT(setNewTree(r, C, sizes), "setNewTree( r, K, sizes )");
    // An internal node's centre is that of its leftmost cluster.
    for (int i = C; i < 2 * C - 1; ++i)
        centres[size_t(i)] =
            centres[size_t(static_cast<ClusterTree*>(IndexTree::leftMost(treeByIndex(i)))->index_)];
    nodeCentres_ = GVector<int>(centres.data(), int(centres.size()));
    return true;
}

// ---- Entries -------------------------------------------------------------

int KCluster::membByEntry(int ei) const {
    VUN_CHECK(isGoodEntry(ei));
    return membership_[ei];
}

ClusterTree* KCluster::firstTreeForEntry(int ei) const {
    VUN_CHECK(isGoodEntry(ei));
    const int k = membership_[ei];
    return k == -1 ? nullptr : treeByIndex(k);
}

void KCluster::rebuildEntryOrder(ClusterTree*) {
    if (membership_.size() == 0) return;
    const int m = membership_.size();
    std::vector<int> running(size_t(n_), 0);
    NumVector<int> atob(m, -1);
    NumVector<int> btoa(m, -1);
    int* a = atob.refData();
    int* b = btoa.refData();
    for (int e = 0; e < m; ++e) {
        const int c = membership_[e];
        if (c == -1) continue;
        const int pos = pInfos_[c].order_ + running[size_t(c)]++;
        VUN_CHECK(pos >= 0 && pos < m);
        a[e] = pos;
        b[pos] = e;
    }
    VUN_CHECK_TEXT(Mapping::checkCorrectAtoB(atob, btoa) && Mapping::checkCorrectAtoB(btoa, atob),
                   "isCorrect()");
    mapEntryOrder_ = Mapping(atob, btoa);
}

void KCluster::rebuildMembership(ClusterTree* t) {
    const NumVector<int>& btoa = mapEntryOrder_.BtoAVector();
    int* memb = membership_.refData();
    treewalk::preorder(t, [&](ClusterTree* node) {
        if (!node->isLeaf()) return;
        const ClusterRecord& rec = pInfos_[node->index_];
        const int f = rec.order_;
        nodeCentres_.refData()[node->index_] = f == -1 ? -1 : btoa[f];
        if (f == -1) return;
        for (int p = f; p < f + rec.size_; ++p) memb[btoa[p]] = node->index_;
    });
}

void KCluster::deleteEntry(int ei) {
    const int pos = orderByEntry(ei);
    if (pos == -1) return;
    const int k = membership_[ei];
    membership_.refData()[ei] = -1;
    ClusterTree* leaf = treeByIndex(k);
    if (leaf == nullptr) return;
    if (taxonEntry(leaf, true) == ei) {
        // The centre goes with its whole cluster.
        deleteTree(leaf);
        return;
    }
    --pInfos_[k].size_;
    NumVector<int> btoa = mapEntryOrder_.BtoAVector();
    btoa.remove(pos, 1);
    const int nEntries = nEnt();
    NumVector<int> atob(nEntries, -1);
    int* a = atob.refData();
    for (int p = 0; p < btoa.size(); ++p) a[btoa[p]] = p;
    VUN_CHECK_TEXT(Mapping::checkCorrectAtoB(atob, btoa) && Mapping::checkCorrectAtoB(btoa, atob),
                   "isCorrect()");
    mapEntryOrder_ = Mapping(atob, btoa);
    setOrderAndSize(root(), 0);
}

// ---- Binary body ---------------------------------------------------------

namespace {

// The entry order read from a body: `count` entries, `positions` naming the
// entry at each position. Only a one-to-one order inside the count is
// taken.
bool orderFromPositions(int count, const NumVector<int>& positions, Mapping& out) {
    if (positions.size() > count) return false;
    NumVector<int> atob(count, -1);
    int* a = atob.refData();
    for (int p = 0; p < positions.size(); ++p) {
        const int e = positions[p];
        if (e < 0 || e >= count || a[e] != -1) return false;
        a[e] = p;
    }
    out = Mapping(atob, positions);
    return true;
}

}  // namespace

bool KCluster::writeBinaryBody(OBinStream* o) const {
    return o->write4(unsigned(nEnt())) && ::writeBinary_old(o, mapEntryOrder_.BtoAVector()) &&
           DMatrixCluster::writeBinaryBody(o);
}

bool KCluster::writeBinaryRoot(OBinStream* o) const { return writeBinaryTree(o, root()); }

bool KCluster::writeBinaryTree(OBinStream* o, ClusterTree* t) const {
    return DMatrixCluster::writeBinaryTree(o, t, true);
}

bool KCluster::readBinaryRoot(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                              int& leafCount) {
    root_ = readBinaryTree(in, leafSize, nodeSize, leafCount);
    // Every leaf record must belong to the tree.
    if (root_ != nullptr && leafCount != n_) killRoot();
    return root_ != nullptr;
}

ClusterTree* KCluster::readBinaryTree(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                                      int& leafCount) {
    return DMatrixCluster::readBinaryTree(in, leafSize, nodeSize, leafCount, true);
}

bool KCluster::initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) {
    const long start = in->nofReadBytes();
    unsigned count = 0;
    NumVector<int> positions;
    if (!in->read4(count)) return false;
    // Each entry takes 4 bytes of the entry order: a count the bytes left
    // cannot hold is refused before anything is sized by it.
    if (long(count) > in->bytesLeft() / 4 || !::readBinary_old(in, positions)) return false;
    // The entry order places every entry (the writer writes it whole): a
    // count beyond the positions would be written back as an entry order
    // the count cannot describe.
    if (positions.size() != int(count)) return false;
    const long used = in->nofReadBytes() - start;
    if (used > sizeLimit) return false;
    if (!DMatrixCluster::initFromBinary(in, binVer, int(sizeLimit - used))) return false;
    // The positions below come from the records: they must describe the
    // tree (repeated indices would make them overlap).
    if (root() != nullptr && !checkIntegrity()) return false;
    // Every positioned entry sits in exactly one leaf.
    const long held = root() != nullptr ? pInfos_[root()->index_].size_ : 0;
    if (held != positions.size()) return false;
    if (!orderFromPositions(int(count), positions, mapEntryOrder_)) return false;
    nodeCentres_ = GVector<int>(n_ > 0 ? 2 * n_ - 1 : 0, -1);
    membership_ = NumVector<int>(int(count), -1);
    rebuildMembership(root());
    return true;
}
