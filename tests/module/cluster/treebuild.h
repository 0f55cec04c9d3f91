// Small trees for the cluster tree tests, installed through setNewTree.
#pragma once

#include <memory>
#include <vector>

#include "module/cluster/indextree.h"

// A chain: leaves 0 .. n-1 with n = heights.size() + 1; node n joins leaves
// 0 and 1 at heights[0], node n + i joins node n + i - 1 and leaf i + 1 at
// heights[i]. Built without recursion, so it serves for deep trees too.
inline ClusterTree* chainTree(const std::vector<double>& heights) {
    const int n = int(heights.size()) + 1;
    ClusterTree* top = new ClusterTree(0, 0.0);
    for (int i = 0; i + 1 < n; ++i)
        top = new ClusterTree(top, new ClusterTree(i + 1, 0.0), n + i, heights[size_t(i)]);
    return top;
}

inline std::unique_ptr<DMatrixCluster> installed(ClusterTree* root, const char* name = "abc") {
    auto c = std::make_unique<DMatrixCluster>(IndexTreeRoot::tyCluster);
    c->setNewTree(root, -1, NumVector<int>());
    c->name_ = VunString(name);
    return c;
}

// Leaves 0 and 1 merged at 1 as node 3, then node 3 and leaf 2 at 3.
inline std::unique_ptr<DMatrixCluster> threeLeaves() { return installed(chainTree({1.0, 3.0})); }
