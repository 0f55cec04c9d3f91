// A small program for the linkage reference check and the peer timing:
// reads a distance matrix, clusters it with DMatrixCluster (setMatrix,
// clusterize) and prints every merge in merge order.
//
//   linkage_probe <linkage name>               < text matrix
//   linkage_probe <linkage name> --condensed   < binary condensed matrix
//
// Text input: n, then the n x n matrix row by row (whitespace separated).
// Binary input: n as a little-endian int32, then the n(n-1)/2 pairs (0,1),
// (0,2) .. (n-2,n-1) as little-endian float64.
// Output: one line per internal node n .. 2n-2, "left right height size":
// the node indices of the two children (leaves are 0 .. n-1, the node of
// the k-th merge is n + k), the merge height with 9 significant digits and
// the number of entries below the node. With --condensed, the seconds that
// setMatrix and clusterize took go to stderr as "seconds S". Exit 2 on bad
// input or a failed clustering.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "module/cluster/indextree.h"

namespace {

// Row pointers over a full matrix read as text.
bool readText(int& n, std::vector<double>& cells, std::vector<const double*>& rows) {
    if (std::scanf("%d", &n) != 1 || n < 1) return false;
    cells.resize(size_t(n) * size_t(n));
    for (double& x : cells)
        if (std::scanf("%lf", &x) != 1) return false;
    rows.resize(size_t(n));
    for (int r = 0; r < n; ++r) rows[size_t(r)] = cells.data() + size_t(r) * size_t(n);
    return true;
}

// Row pointers over the condensed pairs, so that rows[r][c] is d(r, c) for
// c > r: one cell of padding in front keeps every pointer in the block.
bool readCondensed(int& n, std::vector<double>& cells, std::vector<const double*>& rows) {
    if (std::fread(&n, 4, 1, stdin) != 1 || n < 1) return false;
    const size_t pairs = size_t(n) * size_t(n - 1) / 2;
    cells.resize(pairs + 1);
    if (std::fread(cells.data() + 1, sizeof(double), pairs, stdin) != pairs) return false;
    rows.resize(size_t(n));
    size_t offset = 0;  // first pair of row r
    for (int r = 0; r < n; ++r) {
        rows[size_t(r)] = cells.data() + 1 + offset - size_t(r) - 1;
        offset += size_t(n - 1 - r);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool condensed = argc == 3 && std::strcmp(argv[2], "--condensed") == 0;
    if (argc != 2 && !condensed) {
        std::fprintf(stderr, "usage: linkage_probe <linkage name> [--condensed] < matrix\n");
        return 2;
    }
    const int type = DMatrixCluster::typeByName(VunString(argv[1]));
    if (type < DMatrixCluster::Single || type > DMatrixCluster::UPGMCcorr) {
        std::fprintf(stderr, "unknown linkage %s\n", argv[1]);
        return 2;
    }
    int n = 0;
    std::vector<double> cells;
    std::vector<const double*> rows;
    if (!(condensed ? readCondensed(n, cells, rows) : readText(n, cells, rows))) return 2;

    auto c = std::make_unique<DMatrixCluster>(IndexTreeRoot::tyCluster);
    const auto started = std::chrono::steady_clock::now();
    const bool ok =
        c->setMatrix(n, rows.data()) && c->clusterize(DMatrixCluster::MergeType(type), nullptr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (condensed) std::fprintf(stderr, "seconds %.6f\n", took.count());
    for (int i = n; ok && i < 2 * n - 1; ++i) {
        const ClusterTree* t = c->treeByIndex(i);
        std::printf("%d %d %.9g %d\n", t->l()->index_, t->r()->index_, t->dist_,
                    c->pInfos_[i].size_);
    }
    return ok ? 0 : 2;
}
