// KCluster: a k-centre clustering kept as a cluster tree (tree type 4). Its
// leaves are clusters holding one or more entries (patterns), the tree
// above them joins the centres; the binary body adds the entry order and a
// leaf form that carries member counts instead of indices.
#pragma once

#include "module/cluster/indextree.h"

class KCluster : public DMatrixCluster {
public:
    KCluster();
    ~KCluster() override;

    bool writeBinaryBody(OBinStream* o) const override;
    // Reads the entry count, the entry order and the clustering body; false
    // on any short read or inconsistency (the caller discards the tree).
    bool initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) override;
    bool writeBinaryRoot(OBinStream* o) const override;
    bool readBinaryRoot(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                        int& leafCount) override;
    void deleteEntry(int ei) override;
    // The leaf holding entry `ei`; null when it belongs to no leaf or the
    // leaf has no place in the tree.
    ClusterTree* firstTreeForEntry(int ei) const override;
    // The entry order from membership_: each leaf's entries in increasing
    // entry number from the leaf's first position.
    void rebuildEntryOrder(ClusterTree* unused) override;

    // Clusters the patterns of `vs` around `K` centres (1 <= K <= the
    // pattern count) chosen by farthest-first traversal; `radius` -1.0 sets
    // no distance bound. False when no tree results (an interrupt, K = 1
    // over several patterns, no pattern).
    bool clusterizeFarthestFirst(VectorSet* vs, int K, double radius, ClusterProgressFn progress,
                                 ClusterMessageFn info, ClusterMessageFn trace);
    // membership_ and the leaves' centres from the entry order, below `t`.
    void rebuildMembership(ClusterTree* t);
    // The node form with member counts at the leaves, `t` and its subtree.
    bool writeBinaryTree(OBinStream* o, ClusterTree* t) const;
    // Reads a subtree in that form, numbering leaves by `leafCount`; null on
    // failure (nothing read is kept).
    ClusterTree* readBinaryTree(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                                int& leafCount);
    // The leaf index of entry `ei`, or -1.
    int membByEntry(int ei) const;

    // The leaf of each entry, -1 for none.
    NumVector<int> membership_;
};

// Adds `offset` to the index of every internal node below `t`.
void correctNodeIndices(ClusterTree* t, int offset);
