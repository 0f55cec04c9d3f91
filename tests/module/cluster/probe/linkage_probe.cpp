// A small program for the linkage reference check: reads a distance matrix,
// clusters it with DMatrixCluster (setMatrix, clusterize) and prints every
// merge in merge order.
//
//   linkage_probe <linkage name>  < matrix
//
// Input: n, then the n x n matrix row by row (whitespace separated).
// Output: one line per internal node n .. 2n-2, "left right height size":
// the node indices of the two children (leaves are 0 .. n-1, the node of
// the k-th merge is n + k), the merge height with 9 significant digits and
// the number of entries below the node. Exit 2 on bad input or a failed
// clustering.
#include <cstdio>
#include <vector>

#include "module/cluster/indextree.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: linkage_probe <linkage name> < matrix\n");
        return 2;
    }
    const int type = DMatrixCluster::typeByName(VunString(argv[1]));
    if (type < DMatrixCluster::Single || type > DMatrixCluster::UPGMCcorr) {
        std::fprintf(stderr, "unknown linkage %s\n", argv[1]);
        return 2;
    }
    int n = 0;
    if (std::scanf("%d", &n) != 1 || n < 1) return 2;
    std::vector<double> cells(size_t(n) * size_t(n));
    std::vector<const double*> rows(static_cast<size_t>(n));
    for (size_t i = 0; i < cells.size(); ++i)
        if (std::scanf("%lf", &cells[i]) != 1) return 2;
    for (int r = 0; r < n; ++r) rows[size_t(r)] = cells.data() + size_t(r) * size_t(n);

    auto* c = new DMatrixCluster(IndexTreeRoot::tyCluster);
    bool ok = c->setMatrix(n, rows.data()) &&
              c->clusterize(DMatrixCluster::MergeType(type), nullptr);
    for (int i = n; ok && i < 2 * n - 1; ++i) {
        const ClusterTree* t = c->treeByIndex(i);
        std::printf("%d %d %.9g %d\n", t->l()->index_, t->r()->index_, t->dist_,
                    c->pInfos_[i].size_);
    }
    delete c;
    return ok ? 0 : 2;
}
