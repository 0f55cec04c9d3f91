// Evolution: a clustering of tree type 3 whose edges carry branch lengths
// (an evolutionary tree). It installs a tree handed over with its branch
// lengths, derives each node's height from them, numbers the internal nodes
// by height and writes the tree as text; it has no binary form.
#pragma once

#include "module/cluster/indextree.h"

// An internal node and its height, ordered by the height.
struct EvolSortLink {
    EvolTree* node = nullptr;
    double height = 0;
    bool operator<(const EvolSortLink& o) const { return height < o.height; }
    bool operator>(const EvolSortLink& o) const { return height > o.height; }
    bool operator==(const EvolSortLink& o) const { return height == o.height; }
};

class Evolution : public DMatrixCluster {
public:
    // The merge type of a finished neighbour-joining tree, named "unknown".
    static constexpr int kNeighbourJoining = 11;

    Evolution();
    // The arguments are not used.
    Evolution(int, float**);
    ~Evolution() override;

    // Both always fail: this clustering never reaches a file or packet.
    bool writeBinaryBody(OBinStream* o) const override;
    bool initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) override;

    // Installs `root` (owned from now on) with `n` leaves 0 .. n-1: node
    // heights from the branch lengths, internal nodes renumbered n .. 2n-2
    // by increasing height, records, name "evolution". Returns 1.
    int init(EvolTree* root, int n);
    // Finishes a tree installed by init for merge type 11: 1, else 0.
    int buildTree(int merge, ClusterProgressFn progress);
    // A new copy of the cluster subtree `node` whose branch lengths come
    // from halved merge distances; `parentHalf` is half the merge distance
    // above `node`. The caller owns the copy.
    static EvolTree* copyUPGMA_h(const ClusterTree* node, double parentHalf);
    // The branch lengths from `node` up to the root, the root's included;
    // 0.0 for null.
    double distToRoot(EvolTree* node) const;
    // The clustering's own body writer stays reachable beside this one.
    using DMatrixCluster::writeBody;
    // "; " and the tree in the form of writeTextTree; nothing without a
    // root.
    bool writeBody(UOStream* out) const;
    // " (", the node's index, the children's forms, "):" and the branch
    // length, for `node` and its subtree.
    bool writeTextTree(UOStream* out, EvolTree* node) const;

    EvolTree* evolRoot() const { return static_cast<EvolTree*>(root_); }

    // The height of the whole tree; 0 until init.
    double height_ = 0;
};

// Sets the height (dist_) of every internal node below `node` and fills
// links[index - n] with it; returns the node's height plus its own edge (at
// least 1e-9 above an internal node). No recursion.
double setClusterDistances(EvolTree* node, EvolSortLink* links, int n);
