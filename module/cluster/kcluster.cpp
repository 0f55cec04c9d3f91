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

constexpr unsigned kInternalBit = 0x1;
constexpr unsigned kStyleBit = 0x2;
constexpr unsigned kLeafForm = 6;   // flags, member count
constexpr unsigned kNodeForm = 14;  // flags, index, distance

// Skips the bytes a newer writer added to a node form; the position stays
// when they would pass the end.
void skipExtra(IBinStream* in, unsigned formSize, unsigned known) {
    in->skip(long(formSize) - long(known));
}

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
    return o->write4(unsigned(nEnt())) &&
           ::writeBinary_old(o, mapEntryOrder_.BtoAVector()) && DMatrixCluster::writeBinaryBody(o);
}

bool KCluster::writeBinaryRoot(OBinStream* o) const { return writeBinaryTree(o, root()); }

bool KCluster::writeBinaryTree(OBinStream* o, ClusterTree* t) const {
    // Each internal node is met twice: for its head, and after its subtrees
    // for its distance and style. No recursion: trees may be as deep as
    // they are wide.
    std::vector<std::pair<ClusterTree*, bool>> stack{{t, false}};
    while (!stack.empty()) {
        auto [node, tail] = stack.back();
        stack.pop_back();
        const ClusterRecord& rec = pInfos_[node->index_];
        if (!tail) {
            unsigned flags = clearBit_f(rec.recFlags_, kInternalBit | kStyleBit);
            if (!node->isLeaf()) flags |= kInternalBit;
            if (rec.style_) flags |= kStyleBit;
            // A leaf carries its member count in place of its index.
            const int field = node->isLeaf() ? rec.size_ : node->index_;
            if (!(o->write2((unsigned short)flags) && o->write4(field))) return false;
            if (!node->isLeaf()) {
                stack.push_back({node, true});
                stack.push_back({node->r(), false});
                stack.push_back({node->l(), false});
                continue;
            }
        } else if (!o->write8(node->dist_)) {
            return false;
        }
        if (rec.style_ && !rec.style_->writeBinary(o)) return false;
    }
    return true;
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
    // An internal node waiting for its subtrees, with its left one once read.
    struct Pending {
        int index;
        std::unique_ptr<ClusterTree> left;
    };
    const int nRecords = 2 * n_ - 1;
    if (nRecords < 1 || info_.size() != nRecords) return nullptr;
    std::vector<bool> seen(size_t(nRecords), false);
    std::vector<Pending> stack;
    std::unique_ptr<ClusterTree> done;

    // Reads a node's head and prepares its record: a leaf (numbered by the
    // reading order, holding at least one entry) is read whole into `done`,
    // an internal node (above the leaves, each index once) waits.
    auto readHead = [&]() -> bool {
        unsigned short flags = 0;
        int field = 0;
        if (!(in->read2(flags) && in->read4(field))) return false;
        const bool internal = (flags & kInternalBit) != 0;
        const int index = internal ? field : leafCount;
        if (index < 0 || index >= nRecords || seen[size_t(index)]) return false;
        if (internal ? index < n_ : index >= n_) return false;
        seen[size_t(index)] = true;
        ClusterRecord& rec = pInfos_[index];
        rec.style_.reset((flags & kStyleBit) != 0 ? new ClusterStyle() : nullptr);
        rec.recFlags_ = (unsigned short)clearBit_f(flags, kInternalBit | kStyleBit);
        if (internal) {
            stack.push_back({index, nullptr});
            return true;
        }
        if (field < 1 || leafSize < kLeafForm) return false;
        rec.size_ = field;
        skipExtra(in, leafSize, kLeafForm);
        done = std::make_unique<ClusterTree>(index, 0.0);
        ++leafCount;
        return !rec.style_ || rec.style_->readBinary(in);
    };

    if (!readHead()) return nullptr;
    for (;;) {
        if (!done) {
            if (!readHead()) return nullptr;
            continue;
        }
        if (stack.empty()) return done.release();
        Pending& top = stack.back();
        if (!top.left) {
            top.left = std::move(done);
            continue;
        }
        double dist = 0;
        if (!in->read8(dist) || nodeSize < kNodeForm) return nullptr;
        skipExtra(in, nodeSize, kNodeForm);
        ClusterRecord& lr = pInfos_[top.left->index_];
        ClusterRecord& rr = pInfos_[done->index_];
        if (top.index <= top.left->index_ || top.index <= done->index_) return nullptr;
        if (long(lr.size_) + rr.size_ > INT_MAX) return nullptr;
        auto node = std::make_unique<ClusterTree>(top.left.release(), done.release(), top.index,
                                                  dist);
        stack.pop_back();
        lr.parentNode_ = node.get();
        lr.recFlags_ = (unsigned short)setBit_f(lr.recFlags_, ClusterRecord::kLeftChild);
        rr.parentNode_ = node.get();
        rr.recFlags_ = (unsigned short)clearBit_f(rr.recFlags_, ClusterRecord::kLeftChild);
        ClusterRecord& rec = pInfos_[node->index_];
        rec.size_ = lr.size_ + rr.size_;
        if (rec.style_ && !rec.style_->readBinary(in)) return nullptr;
        done = std::move(node);
    }
}

bool KCluster::initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) {
    const long start = in->nofReadBytes();
    unsigned count = 0;
    NumVector<int> positions;
    if (!in->read4(count)) return false;
    // Each entry takes 4 bytes of the entry order: a count the bytes left
    // cannot hold is refused before anything is sized by it.
    if (long(count) > in->bytesLeft() / 4 || !::readBinary_old(in, positions)) return false;
    // Positions name distinct entries: there cannot be more of them than
    // the count allows.
    if (positions.size() > int(count)) return false;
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
