// Hierarchical clustering of seeded points in 10 dimensions, per linkage, at
// 2 000 and 5 000 entries: the distance matrix is computed outside the
// timing; each run stores it (setMatrix) and clusters it (clusterize).
//
// The full distance matrix of 2 000 and 4 000 seeded points in 10
// dimensions (Distance(full, x) without the call).
//
// Farthest-first traversal of 50 000 seeded points in 10 dimensions (a
// real-vector pattern set) to 100 centres, from a fixed first pattern.
#include "base/ustream.h"
#include "builtins/distancebuiltins.h"
#include "module/cluster/inc_ftc.h"
#include "module/cluster/indextree.h"
#include "containers/urefpointer.h"
#include "sets/vectorset.h"
#include "values/values.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kDims = 10;

std::vector<double> seededPoints(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 10.0);
    std::vector<double> x(size_t(n) * kDims);
    for (double& v : x) v = coordinate(rng);
    return x;
}

// The full Euclidean distance matrix of the points, with row pointers.
struct DistanceMatrix {
    explicit DistanceMatrix(int n) : n(n), cells(size_t(n) * size_t(n)), rows(size_t(n)) {
        const std::vector<double> x = seededPoints(n, 17);
        for (int i = 0; i < n; ++i) {
            rows[size_t(i)] = cells.data() + size_t(i) * size_t(n);
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int k = 0; k < kDims; ++k) {
                    const double d = x[size_t(i) * kDims + k] - x[size_t(j) * kDims + k];
                    s += d * d;
                }
                cells[size_t(i) * size_t(n) + size_t(j)] = std::sqrt(s);
            }
        }
    }
    int n;
    std::vector<double> cells;
    std::vector<const double*> rows;
};

const DistanceMatrix& matrixOf(int n) {
    static std::unique_ptr<DistanceMatrix> small, large;
    std::unique_ptr<DistanceMatrix>& m = n <= 2000 ? small : large;
    if (!m || m->n != n) m = std::make_unique<DistanceMatrix>(n);
    return *m;
}

void BM_Linkage(benchmark::State& state) {
    const auto type = DMatrixCluster::MergeType(state.range(0));
    const DistanceMatrix& m = matrixOf(int(state.range(1)));
    for (auto _ : state) {
        DMatrixCluster c;
        c.setMatrix(m.n, m.rows.data());
        if (!c.clusterize(type, nullptr)) state.SkipWithError("no tree");
        benchmark::DoNotOptimize(c.root());
    }
    state.SetLabel(DMatrixCluster::typeName(type).cs());
}
BENCHMARK(BM_Linkage)
    ->ArgsProduct({{DMatrixCluster::Single, DMatrixCluster::Complete, DMatrixCluster::WPGMA,
                    DMatrixCluster::UPGMA, DMatrixCluster::WPGMC, DMatrixCluster::UPGMC,
                    DMatrixCluster::Ward, DMatrixCluster::Farthest, DMatrixCluster::UPGMCcorr},
                   {2000, 5000}})
    ->Unit(benchmark::kMillisecond);

// A real-vector pattern set of n seeded points.
VectorSet* seededSet(int n, unsigned seed) {
    const std::vector<double> x = seededPoints(n, seed);
    VunString text("");
    for (int i = 0; i < n; ++i) {
        text += "|(";
        for (int k = 0; k < kDims; ++k)
            text += VunString::printf("%.6f ", x[size_t(i) * kDims + k]);
        text += ")\n";
    }
    UIStrStream in(text);
    return VectorSet::create(&in, PatternRVector, n);
}

void BM_DistanceFull(benchmark::State& state) {
    URefPointer<VectorSet> set(seededSet(int(state.range(0)), 31));
    for (auto _ : state) {
        ValueRef matrix(fullDistanceMatrix(set.ptr()));
        benchmark::DoNotOptimize(matrix.get());
    }
}
BENCHMARK(BM_DistanceFull)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_FarthestFirst(benchmark::State& state) {
    const int n = 50000;
    URefPointer<VectorSet> set(seededSet(n, 23));
    gFarthestFirstStartDraw = [](int) { return 0; };
    for (auto _ : state) {
        std::unique_ptr<ClusterTree> root(DMatrixCluster::clusterizeFarthestFirst(
            set.ptr(), nullptr, nullptr, nullptr, 100, -1.0, nullptr, nullptr));
        benchmark::DoNotOptimize(root.get());
    }
    gFarthestFirstStartDraw = nullptr;
}
BENCHMARK(BM_FarthestFirst)->Unit(benchmark::kMillisecond);

}  // namespace
