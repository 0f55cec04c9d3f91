// The agglomerative engine on its own: the merges it reports, its progress
// calls, its ties and rounding, the upper-triangle storage and the linkage
// names.
#include "module/cluster/cluster.h"

#include "base/vunstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace linkage_test {

using namespace clusterengine;
using M = DMatrixCluster::MergeType;

namespace {

// Cluster `x` is absorbed by cluster `s`, and `s` goes on as the name of the union. A cluster is
// named by a row of the matrix, so after 1 takes 3 the name 3 never comes back.
struct Merge {
    int s, x;
    double height;
};

// Keeps the merges in the order in which they are reported, so `merges[k]` is the k-th merge and
// the tests can compare runs index by index.
struct RecordingSink : MergeSink {
    std::vector<Merge> merges;
    void merge(int s, int x, double height) override { merges.push_back({s, x, height}); }
};

// A full n x n matrix of doubles with its row pointers.
struct FullMatrix {
    // `rows` holds raw pointers into `cells`. A move keeps them valid, because the vector's buffer
    // moves along, but a copied FullMatrix has rows that still point into the cells of its source.
    // Set the rows again before writing through a copy.
    explicit FullMatrix(int n) : n(n), cells(size_t(n) * size_t(n), 0.0), rows(size_t(n)) {
        for (int i = 0; i < n; ++i) rows[size_t(i)] = cells.data() + size_t(i) * size_t(n);
    }
    // Writes both halves, so the matrix stays symmetric, and the diagonal keeps its initial 0 as
    // long as i and j differ.
    void set(int i, int j, double d) {
        rows[size_t(i)][j] = d;
        rows[size_t(j)][i] = d;
    }
    int n;
    std::vector<double> cells;
    std::vector<double*> rows;
};

// SquaredL2 leaves out the root, so integer coordinates give exact integer distances and hence
// many exact ties.
enum class Metric { L1, SquaredL2, L2 };

// The distances of the `n` points of `dim` coordinates each in `pts`.
FullMatrix distancesOf(const std::vector<double>& pts, int n, int dim, Metric metric) {
    FullMatrix m(n);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < dim; ++k) {
                const double d = pts[size_t(i * dim + k)] - pts[size_t(j * dim + k)];
                // For the points (0, 0) and (1, 2) this sums to 3 under L1 and to 5 under both
                // other metrics; L2 then takes the root of the finished sum, about 2.236.
                s += metric == Metric::L1 ? std::fabs(d) : d * d;
            }
            m.set(i, j, metric == Metric::L2 ? std::sqrt(s) : s);
        }
    return m;
}

// Squared Euclidean distances of `n` seeded random points in `dim` dimensions.
FullMatrix randomSquaredDistances(int n, int dim, unsigned seed) {
    // The generator is seeded by the caller alone, so a failing case repeats with the same points
    // on the next run of the same build.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    std::vector<double> pts(size_t(n) * size_t(dim));
    for (double& x : pts) x = u(gen);
    return distancesOf(pts, n, dim, Metric::SquaredL2);
}

// The matrix stored, its cache built and every merge recorded.
struct LinkageRun {
    // Runs the whole sequence the engine needs: the matrix is filled first, the row minima are
    // computed from the filled cells, and only then does the merging start. The sink holds its own
    // copies of the merges, so the matrix can be freed before a test looks at them.
    LinkageRun(const FullMatrix& m, int linkage, ClusterProgressFn progress = nullptr) {
        float** dmx = DMatrixCluster::allocUpperMatrix(m.n);
        fillUpperMatrix(m.n, m.rows.data(), dmx);
        // One cached column per row that has cells to the right of the diagonal, which is n - 1
        // rows. For n = 1 there is none; the size of 1 keeps the vector from being empty.
        std::vector<int> minix(size_t(m.n > 1 ? m.n - 1 : 1));
        computeRowMinima(m.n, dmx, minix.data());
        completed = agglomerate(linkage, m.n, dmx, minix.data(), progress, sink);
        DMatrixCluster::freeUpperMatrix(dmx);
    }
    RecordingSink sink;
    bool completed;
};

// recordProgress receives only a text and a count, so its log and its stop point have to be
// globals. A test clears the log before each run and puts `gStopAt` back to -1, which no call
// index equals, so that later tests are not interrupted.
std::vector<std::pair<std::string, int>> gCalls;
int gStopAt = -1;
int recordProgress(const char* text, int count) {
    gCalls.emplace_back(text, count);
    // The index of the call just logged is the size less one, so `gStopAt` = 2 asks for the stop
    // at the third call. The closing newline call never asks for one, whatever its index.
    return std::string(text) == "." && int(gCalls.size()) - 1 == gStopAt;
}

TEST(UpperMatrix, RowPointersAddressEachPairOnce) {
    const int n = 7;
    float** dmx = DMatrixCluster::allocUpperMatrix(n);
    // Every pair gets its own cell, laid out row after row.
    float* first = &dmx[0][1];
    // `k` runs on across the rows and is not reset, so it is the number of pairs before the
    // current one. With n = 7 row 0 fills cells 0 to 5 and the pair (1, 2) must be at cell 6.
    int k = 0;
    for (int r = 0; r < n - 1; ++r)
        for (int c = r + 1; c < n; ++c, ++k) EXPECT_EQ(&dmx[r][c], first + k);
    EXPECT_EQ(k, n * (n - 1) / 2);
    DMatrixCluster::freeUpperMatrix(dmx);
    // Freeing null has to be harmless, because LineSet's destructor does it for an empty set. A
    // matrix of one entry has no pairs but must still be allocated and freed.
    DMatrixCluster::freeUpperMatrix(nullptr);
    float** one = DMatrixCluster::allocUpperMatrix(1);
    DMatrixCluster::freeUpperMatrix(one);
}

TEST(UpperMatrix, PairCountsStayExactBeyondTheIntRange) {
    EXPECT_EQ(pairCount(1), 0);
    EXPECT_EQ(pairCount(4), 6);
    // 100000 * 99999 / 2 is more than twice INT_MAX, so the count has to be computed in 64 bits
    // from the start; widening an int product afterwards would be too late.
    EXPECT_EQ(pairCount(100000), int64_t(4999950000));
    EXPECT_EQ(pairCount(INT_MAX), int64_t(INT_MAX) * (int64_t(INT_MAX) - 1) / 2);
}

TEST(UpperMatrix, RowMinimaNameTheFirstSmallestColumn) {
    FullMatrix m(4);
    m.set(0, 1, 3), m.set(0, 2, 1), m.set(0, 3, 1);
    m.set(1, 2, 2), m.set(1, 3, 2), m.set(2, 3, 5);
    float** dmx = DMatrixCluster::allocUpperMatrix(4);
    fillUpperMatrix(4, m.rows.data(), dmx);
    int minix[3];
    // Entries are column numbers of the full matrix, not offsets within the row. Row 0 holds 3, 1,
    // 1 and gives column 2, the first of the two ones; row 1 holds 2, 2 and gives column 2; row 2
    // has only column 3.
    computeRowMinima(4, dmx, minix);
    EXPECT_EQ(minix[0], 2);
    EXPECT_EQ(minix[1], 2);
    EXPECT_EQ(minix[2], 3);
    DMatrixCluster::freeUpperMatrix(dmx);
}

TEST(UpperMatrix, OnePassFillGivesTheMatrixAndItsMinima) {
    // One NaN is the first cell of row 0, where a search for the minimum starts, and another lies
    // in the middle of row 2. The second matrix contains just 0, 1 and 2, with row 0 all zeros, so
    // its minima depend on the rule for ties.
    FullMatrix withNaN = randomSquaredDistances(9, 2, 4);
    withNaN.set(0, 1, NAN), withNaN.set(2, 5, NAN), withNaN.set(3, 4, 0.0);
    FullMatrix tied(7);
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 7; ++j) tied.set(i, j, double((i * j) % 3));
    for (const FullMatrix* m : {&withNaN, &tied}) {
        const int n = m->n;
        std::vector<const float*> asFloat;
        std::vector<std::vector<float>> floatRows;
        for (int i = 0; i < n; ++i)
            floatRows.emplace_back(m->rows[size_t(i)], m->rows[size_t(i)] + n);
        for (auto& row : floatRows) asFloat.push_back(row.data());
        float** want = DMatrixCluster::allocUpperMatrix(n);
        fillUpperMatrix(n, m->rows.data(), want);
        std::vector<int> wantMinix(size_t(n - 1));
        computeRowMinima(n, want, wantMinix.data());
        // Both source types are tried: doubles that the fill narrows itself, and rows already
        // narrowed to float. Either way the result must match the separate fill and minima pass.
        for (bool fromFloats : {false, true}) {
            float** got = DMatrixCluster::allocUpperMatrix(n);
            // Starts from -1, which is no column, so an entry that the fill leaves unwritten shows
            // up in the comparison.
            std::vector<int> minix(size_t(n - 1), -1);
            if (fromFloats)
                fillUpperMatrix(n, asFloat.data(), got, minix.data());
            else
                fillUpperMatrix(n, m->rows.data(), got, minix.data());
            EXPECT_EQ(minix, wantMinix);
            // Bytes are compared because a NaN is unequal to itself under ==, which would fail
            // even for identical matrices.
            EXPECT_EQ(std::memcmp(&got[0][1], &want[0][1], sizeof(float) * pairCount(n)), 0);
            DMatrixCluster::freeUpperMatrix(got);
        }
        DMatrixCluster::freeUpperMatrix(want);
    }
}

TEST(ProgressCounts, ScaleByOnePowerOfTwoPastTheIntRange) {
    // 65536 entries have 2147450880 pairs, just under INT_MAX (2147483647), so this total must
    // stay unscaled.
    const ProgressScale small(pairCount(65536));
    EXPECT_EQ(small.total(), int(pairCount(65536)));
    const ProgressScale big(pairCount(100000));
    EXPECT_LE(big.total(), INT_MAX);
    // The divisor must be the smallest power of two that fits: 4999950000 pairs halved are still
    // 2499975000, too many, and a quarter is 1249987500. Doubling the scaled total therefore has
    // to leave the int range.
    EXPECT_GT(int64_t(big.total()) * 2, INT_MAX);
    EXPECT_EQ(big.scaled(pairCount(100000)), big.total());
    EXPECT_EQ(big.scaled(8), 2);  // divided by 4
}

TEST(Agglomerate, EqualSmallestPairsGoToTheLowerRow) {
    FullMatrix m(4);
    // The pairs (0, 3) and (1, 2) both lie at 1, and everything else is at 5 or more. Row 0 wins
    // the first merge, and (1, 2) is still the closest pair afterwards under each linkage, so two
    // merges can be checked without regard to the linkage.
    m.set(0, 1, 5), m.set(0, 2, 6), m.set(0, 3, 1);
    m.set(1, 2, 1), m.set(1, 3, 7), m.set(2, 3, 8);
    for (int linkage :
         {M::Single, M::Complete, M::WPGMA, M::UPGMA, M::WPGMC, M::UPGMC, M::Ward, M::UPGMCcorr}) {
        SCOPED_TRACE(linkage);
        LinkageRun run(m, linkage);
        ASSERT_TRUE(run.completed);
        ASSERT_EQ(run.sink.merges.size(), 3u);
        EXPECT_EQ(run.sink.merges[0].s, 0);
        EXPECT_EQ(run.sink.merges[0].x, 3);
        EXPECT_EQ(run.sink.merges[1].s, 1);
        EXPECT_EQ(run.sink.merges[1].x, 2);
    }
}

TEST(Agglomerate, EqualMinimaInOneRowGoToTheLowerColumn) {
    FullMatrix m(3);
    m.set(0, 1, 2), m.set(0, 2, 2), m.set(1, 2, 3);
    LinkageRun run(m, M::Single);
    EXPECT_EQ(run.sink.merges[0].x, 1);
}

TEST(Agglomerate, ChainLevelsBySingleAndComplete) {
    FullMatrix m(3);
    // After 0 and 1 join at 1, entry 2 lies at 5 from one member and 2 from the other. Single
    // takes 2, complete takes 5 and both averages take 3.5, since two clusters of one entry weigh
    // the same. All these values are exact in float, so equality is a fair test.
    m.set(0, 1, 1), m.set(1, 2, 2), m.set(0, 2, 5);
    struct Row {
        int linkage;
        double first, root;
    } rows[] = {{M::Single, 1, 2}, {M::Complete, 1, 5}, {M::WPGMA, 1, 3.5}, {M::UPGMA, 1, 3.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.linkage);
        LinkageRun run(m, row.linkage);
        ASSERT_EQ(run.sink.merges.size(), 2u);
        EXPECT_EQ(run.sink.merges[0].s, 0);
        EXPECT_EQ(run.sink.merges[0].x, 1);
        EXPECT_EQ(run.sink.merges[0].height, row.first);
        EXPECT_EQ(run.sink.merges[1].s, 0);
        EXPECT_EQ(run.sink.merges[1].x, 2);
        EXPECT_EQ(run.sink.merges[1].height, row.root);
    }
}

TEST(Agglomerate, UnknownLinkagesMergeNothing) {
    FullMatrix m(3);
    // A linkage the engine does not handle is refused before any progress call, so not even the
    // closing newline appears. An interrupted run, in contrast, does close with it.
    for (int linkage : {int(M::Unknown), int(M::Farthest), kNoSuchLinkage, -1}) {
        gCalls.clear();
        LinkageRun run(m, linkage, recordProgress);
        EXPECT_FALSE(run.completed);
        EXPECT_TRUE(run.sink.merges.empty());
        EXPECT_TRUE(gCalls.empty());
    }
}

TEST(Agglomerate, DotsCountThePairsDoneBeforeEachMerge) {
    // With k clusters left there are k(k - 1)/2 pairs still open. For n = 4 the six pairs shrink
    // to 3 and then to 1, so the dots report 0, 3 and 5 pairs done. One entry has no merge and
    // gives just the closing call.
    struct Row {
        int n;
        std::vector<std::pair<std::string, int>> calls;
    } rows[] = {{1, {{"\n", -1}}},
                {2, {{".", 0}, {"\n", -1}}},
                {4, {{".", 0}, {".", 3}, {".", 5}, {"\n", -1}}}};
    gStopAt = -1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        gCalls.clear();
        LinkageRun run(randomSquaredDistances(row.n, 2, 1), M::UPGMA, recordProgress);
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(gCalls, row.calls);
    }
}

TEST(Agglomerate, AnInterruptStopsBeforeTheMergeAndCloses) {
    // Six entries need five merges, so the stops 0 to 4 cover each dot. With a stop at 2 the third
    // dot ends the run: two merges are already reported, and the log holds three dots and the
    // newline, which is `stopAt` + 2 calls.
    for (int stopAt = 0; stopAt < 5; ++stopAt) {
        SCOPED_TRACE(stopAt);
        gCalls.clear();
        gStopAt = stopAt;
        LinkageRun run(randomSquaredDistances(6, 3, 2), M::Ward, recordProgress);
        EXPECT_FALSE(run.completed);
        EXPECT_EQ(run.sink.merges.size(), size_t(stopAt));
        ASSERT_EQ(gCalls.size(), size_t(stopAt) + 2);
        EXPECT_EQ(gCalls.back(), std::make_pair(std::string("\n"), -1));
    }
    gStopAt = -1;
}

TEST(Agglomerate, OnlyTheUpperTriangleIsRead) {
    const FullMatrix clean = randomSquaredDistances(25, 4, 3);
    FullMatrix dirty = clean;
    // The copied row pointers still lead into `clean`. Without this step the values below would be
    // written into the matrix that serves as the reference.
    for (int i = 0; i < dirty.n; ++i) dirty.rows[size_t(i)] = dirty.cells.data() + i * dirty.n;
    // Fills the diagonal and the lower half with values that would show if they were read: -1e30
    // would win any search for a minimum, and a NaN would spread through any arithmetic.
    for (int i = 0; i < dirty.n; ++i)
        for (int j = 0; j <= i; ++j) dirty.rows[size_t(i)][j] = (i + j) % 2 ? NAN : -1e30;
    for (int linkage :
         {M::Single, M::Complete, M::WPGMA, M::UPGMA, M::WPGMC, M::UPGMC, M::Ward, M::UPGMCcorr}) {
        SCOPED_TRACE(linkage);
        LinkageRun a(clean, linkage), b(dirty, linkage);
        ASSERT_EQ(a.sink.merges.size(), b.sink.merges.size());
        for (size_t k = 0; k < a.sink.merges.size(); ++k) {
            EXPECT_EQ(a.sink.merges[k].s, b.sink.merges[k].s);
            EXPECT_EQ(a.sink.merges[k].x, b.sink.merges[k].x);
            EXPECT_EQ(a.sink.merges[k].height, b.sink.merges[k].height);
        }
    }
}

TEST(Agglomerate, DistancesEqualInSinglePrecisionAreTies) {
    FullMatrix m(3);
    // Floats near 1 are about 1e-7 apart, so 1 + 1e-12 is stored as exactly 1 and ties with the
    // pair (1, 2). The lower row then wins. In double precision (1, 2) would be the smaller
    // distance and go first.
    m.set(0, 1, 1.0 + 1e-12), m.set(1, 2, 1.0), m.set(0, 2, 4);
    LinkageRun run(m, M::Single);
    EXPECT_EQ(run.sink.merges[0].s, 0);
    EXPECT_EQ(run.sink.merges[0].x, 1);
}

// Single linkage the slow way, over the float distances the engine stores:
// at each step the smallest distance between two clusters (each named by
// its lowest row), the pair whose lower row comes first, and in that row
// the first column at that distance.
std::vector<Merge> naiveSingle(const FullMatrix& m) {
    const int n = m.n;
    std::vector<int> of(static_cast<size_t>(n));
    // `of[i]` names the cluster that entry i is in. Each entry starts alone under its own row
    // number.
    for (int i = 0; i < n; ++i) of[size_t(i)] = i;
    std::vector<Merge> merges;
    for (int step = 1; step < n; ++step) {
        // The cluster distances are rebuilt from the original cells at each step, so no error can
        // carry over from one merge to the next. Names that have been absorbed keep infinity and
        // are passed over.
        std::vector<float> d(size_t(n) * size_t(n), INFINITY);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const int a = std::min(of[size_t(i)], of[size_t(j)]);
                const int b = std::max(of[size_t(i)], of[size_t(j)]);
                float& cell = d[size_t(a) * size_t(n) + size_t(b)];
                // Pairs inside one cluster are skipped. The narrowing to float comes before the
                // comparison, because the engine sees the same rounded values and would tie where
                // doubles differ.
                if (a != b) cell = std::min(cell, float(m.rows[size_t(i)][j]));
            }
        int s = -1, x = -1;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (s < 0 ||
                    d[size_t(a) * size_t(n) + size_t(b)] < d[size_t(s) * size_t(n) + size_t(x)])
                    s = a, x = b;
        merges.push_back({s, x, double(d[size_t(s) * size_t(n) + size_t(x)])});
        // `s` is below `x` here, so the union keeps the lower name and each cluster stays named by
        // its lowest row.
        for (int& c : of)
            if (c == x) c = s;
    }
    return merges;
}

TEST(Agglomerate, SingleLinkageMergesAsTheClosestPairRule) {
    // Seeded points (distinct distances) and points on a grid of integers,
    // whose equal distances are ties both between separate pairs and
    // around one cluster.
    struct Row {
        int n, dim;
        unsigned seed;
        bool grid;
    } rows[] = {{2, 3, 1, false},   {3, 2, 2, false}, {40, 4, 3, false},
                {90, 10, 4, false}, {12, 1, 5, true}, {30, 2, 6, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        FullMatrix m = randomSquaredDistances(row.n, row.dim, row.seed);
        // It is the squared distances that are rounded to integers here, which makes many of them
        // equal; `set` keeps both halves alike.
        if (row.grid)
            for (int i = 0; i < row.n; ++i)
                for (int j = i + 1; j < row.n; ++j) m.set(i, j, std::round(m.rows[size_t(i)][j]));
        LinkageRun run(m, M::Single);
        ASSERT_TRUE(run.completed);
        const std::vector<Merge> want = naiveSingle(m);
        ASSERT_EQ(run.sink.merges.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(run.sink.merges[k].s, want[k].s);
            EXPECT_EQ(run.sink.merges[k].x, want[k].x);
            EXPECT_EQ(run.sink.merges[k].height, want[k].height);
        }
    }
}

// Points on a small integer grid (some of them copies of earlier ones) and
// their distances: L1, squared L2 or L2, so that equal heights abound, both
// between separate pairs and around one cluster.
struct TieShape {
    // Coordinates are drawn from 0 to `range` - 1. A range of 1 puts all points in one place, so
    // that every distance is 0.
    int n, dim, range;
    Metric metric;
    bool copies;
};

FullMatrix tiedDistances(const TieShape& shape, unsigned seed) {
    std::mt19937 gen(seed);
    const int n = shape.n, dim = shape.dim;
    std::vector<double> pts(size_t(n) * size_t(dim));
    for (double& x : pts) x = double(gen() % unsigned(shape.range));
    // About one point in three is overwritten by an earlier one, which may be a copy itself, and
    // this gives distances of 0. Starting at i = 1 leaves an earlier point to choose from and
    // keeps the modulo below from dividing by 0.
    if (shape.copies)
        for (int i = 1; i < n; ++i)
            if (gen() % 3 == 0) {
                const int from = int(gen() % unsigned(i));
                for (int k = 0; k < dim; ++k)
                    pts[size_t(i * dim + k)] = pts[size_t(from * dim + k)];
            }
    return distancesOf(pts, n, dim, shape.metric);
}

// Single linkage by the merge loop alone and by the spanning tree alone,
// over one stored matrix each, with their progress calls.
struct SinglePaths {
    // Each path gets its own stored matrix, so nothing one path does to its cells can reach the
    // other. Both log into `gCalls`, which is why the log is saved and cleared between them, and
    // `gStopAt` must be -1 on entry or both would be cut short.
    explicit SinglePaths(const FullMatrix& m) {
        float** a = DMatrixCluster::allocUpperMatrix(m.n);
        float** b = DMatrixCluster::allocUpperMatrix(m.n);
        fillUpperMatrix(m.n, m.rows.data(), a);
        fillUpperMatrix(m.n, m.rows.data(), b);
        std::vector<int> minix(size_t(m.n > 1 ? m.n - 1 : 1));
        computeRowMinima(m.n, a, minix.data());
        gCalls.clear();
        // These checks are EXPECT and not ASSERT because gtest's fatal checks return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(mergeLoop(M::Single, m.n, a, minix.data(), recordProgress, loop));
        loopCalls = gCalls;
        gCalls.clear();
        EXPECT_TRUE(singleLinkageByTree(m.n, b, recordProgress, tree));
        treeCalls = gCalls;
        DMatrixCluster::freeUpperMatrix(a);
        DMatrixCluster::freeUpperMatrix(b);
    }
    RecordingSink loop, tree;
    std::vector<std::pair<std::string, int>> loopCalls, treeCalls;
};

// The ASSERT on the sizes protects the indexing below but leaves only this helper; the calling
// test goes on. Heights are compared with ==, so a NaN would always differ and -0 would pass for
// 0.
void expectSameMerges(const std::vector<Merge>& got, const std::vector<Merge>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].s, want[k].s);
        EXPECT_EQ(got[k].x, want[k].x);
        EXPECT_EQ(got[k].height, want[k].height);
    }
}

TEST(SingleByTree, MergesAsTheLoopDoesWhereHeightsTie) {
    constexpr Metric L1 = Metric::L1, Sq = Metric::SquaredL2, L2 = Metric::L2;
    const TieShape shapes[] = {{2, 1, 1, L1, false},  {5, 1, 2, L1, false},  {12, 1, 4, L1, true},
                               {30, 2, 3, L1, false}, {30, 2, 3, Sq, true},  {45, 3, 2, Sq, false},
                               {60, 2, 5, L2, true},  {70, 1, 6, Sq, false}, {150, 2, 6, L1, true},
                               {300, 3, 4, L2, false}};
    gStopAt = -1;
    for (const TieShape& shape : shapes) {
        for (unsigned seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(testing::Message() << "n " << shape.n << " seed " << seed);
            const SinglePaths run(tiedDistances(shape, seed));
            expectSameMerges(run.tree.merges, run.loop.merges);
            // The progress calls must agree as well, so a caller cannot tell from the dots which
            // of the two paths ran.
            EXPECT_EQ(run.treeCalls, run.loopCalls);
        }
    }
}

TEST(SingleByTree, MergesAsTheLoopDoesWithoutTies) {
    // A size of 1 has no merges, and both paths must still give the closing call.
    for (int n : {1, 2, 3, 40, 90}) {
        SCOPED_TRACE(n);
        const SinglePaths run(randomSquaredDistances(n, 4, unsigned(n)));
        expectSameMerges(run.tree.merges, run.loop.merges);
        EXPECT_EQ(run.treeCalls, run.loopCalls);
    }
}

TEST(SingleByTree, TheCachedClusterGoesFirstAmongEqualHeights) {
    // 1 takes 3 at 1; then 0 lies at 5 from both 2 and the cluster of 1 and
    // 3. Row 0 still caches 2, its first closest column before 1 took 3, so
    // 0 takes 2 first although the cluster of 1 now has the lower name.
    FullMatrix m(4);
    m.set(1, 3, 1), m.set(0, 2, 5), m.set(0, 3, 5);
    m.set(0, 1, 10), m.set(1, 2, 10), m.set(2, 3, 10);
    const SinglePaths run(m);
    // naiveSingle would join 0 and 1 in the second step, because it looks for the lowest column
    // afresh each time. The expected merges are therefore written out here.
    expectSameMerges(run.tree.merges, {{1, 3, 1}, {0, 2, 5}, {0, 1, 5}});
    expectSameMerges(run.loop.merges, run.tree.merges);
    LinkageRun viaEngine(m, M::Single);
    expectSameMerges(viaEngine.sink.merges, run.tree.merges);
}

TEST(SingleByTree, UnorderedCellsAreLeftToTheLoop) {
    // A NaN compares false with everything, and -0 equals 0 but has another sign, so which of the
    // two zeros becomes a height would depend on the order of the comparisons. Infinities are
    // ordered like other numbers. 1e-45 rounds to the smallest positive float and not to 0.
    struct Row {
        const char* name;
        double cell;
        bool unordered;
    } rows[] = {{"NaN", NAN, true},
                {"-0", -0.0, true},
                {"0", 0.0, false},
                {"infinity", INFINITY, false},
                {"-infinity", -INFINITY, false},
                {"smallest", 1e-45, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FullMatrix m = tiedDistances({9, 2, 3, Metric::SquaredL2, true}, 7);
        m.set(2, 6, row.cell);
        m.set(0, 8, row.cell);
        float** dmx = DMatrixCluster::allocUpperMatrix(m.n);
        fillUpperMatrix(m.n, m.rows.data(), dmx);
        EXPECT_EQ(hasUnorderedCells(m.n, dmx), row.unordered);
        DMatrixCluster::freeUpperMatrix(dmx);
        // Through the engine, either way, the merges are the loop's, the
        // sign of a zero height included.
        FullMatrix copy = m;
        float** a = DMatrixCluster::allocUpperMatrix(m.n);
        fillUpperMatrix(m.n, m.rows.data(), a);
        std::vector<int> minix(size_t(m.n - 1));
        computeRowMinima(m.n, a, minix.data());
        RecordingSink loop;
        ASSERT_TRUE(mergeLoop(M::Single, m.n, a, minix.data(), nullptr, loop));
        DMatrixCluster::freeUpperMatrix(a);
        // `agglomerate` chooses its own path for single linkage; the reference above comes
        // straight from `mergeLoop`, so the result must not depend on that choice.
        LinkageRun engine(copy, M::Single);
        ASSERT_EQ(engine.sink.merges.size(), loop.merges.size());
        for (size_t k = 0; k < loop.merges.size(); ++k) {
            EXPECT_EQ(engine.sink.merges[k].s, loop.merges[k].s);
            EXPECT_EQ(engine.sink.merges[k].x, loop.merges[k].x);
            const double got = engine.sink.merges[k].height, want = loop.merges[k].height;
            // A NaN height equals nothing, so it needs a test of its own. For the rest == cannot
            // tell -0 from 0, hence the extra look at the sign bit.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got));
            } else {
                EXPECT_EQ(got, want);
                EXPECT_EQ(std::signbit(got), std::signbit(want));
            }
        }
    }
}

TEST(SingleByTree, AnInterruptStopsWhileTheTreeGrows) {
    const FullMatrix m = tiedDistances({8, 2, 4, Metric::L1, true}, 3);
    float** dmx = DMatrixCluster::allocUpperMatrix(m.n);
    fillUpperMatrix(m.n, m.rows.data(), dmx);
    // The pairs lie in one block from `dmx[0][1]` on, 28 of them for 8 entries, so two pointers
    // are enough to copy them all.
    const std::vector<float> before(&dmx[0][1], &dmx[0][1] + pairCount(m.n));
    for (int stopAt = 0; stopAt < m.n - 1; ++stopAt) {
        SCOPED_TRACE(stopAt);
        gCalls.clear();
        gStopAt = stopAt;
        RecordingSink sink;
        EXPECT_FALSE(singleLinkageByTree(m.n, dmx, recordProgress, sink));
        // The dots come while the tree is being built, and the merges are reported only after
        // that. Even a stop at the last dot leaves the sink empty, whereas the merge loop has
        // already reported `stopAt` merges by then.
        EXPECT_TRUE(sink.merges.empty());
        ASSERT_EQ(gCalls.size(), size_t(stopAt) + 2);
        EXPECT_EQ(gCalls.back(), std::make_pair(std::string("\n"), -1));
    }
    gStopAt = -1;
    // The matrix is only read.
    RecordingSink sink;
    EXPECT_TRUE(singleLinkageByTree(m.n, dmx, nullptr, sink));
    EXPECT_EQ(std::vector<float>(&dmx[0][1], &dmx[0][1] + pairCount(m.n)), before);
    DMatrixCluster::freeUpperMatrix(dmx);
}

// Follows the matrix through the merges and checks, at each, the new
// distance of the merged cluster to every other against the smaller of the
// two it replaces.
struct FloorCheckingSink : MergeSink {
    // Borrows the engine's own matrix, so `dmx` must be the one passed to `agglomerate` and must
    // stay allocated during the run. `old` starts as a copy of the input distances and is kept up
    // to date by `merge`.
    FloorCheckingSink(const FullMatrix& m, float** dmx) : n(m.n), dmx(dmx), old(m.cells) {
        for (int i = 0; i < n; ++i) active.push_back(true);
    }
    double& at(int i, int j) { return old[size_t(i) * size_t(n) + size_t(j)]; }
    // Relies on the matrix already holding the new distances of `s` when the merge is reported.
    // `x` is retired first, so the loop looks only at clusters that still exist.
    void merge(int s, int x, double) override {
        active[size_t(x)] = false;
        for (int r = 0; r < n; ++r) {
            if (!active[size_t(r)] || r == s) continue;
            // Only cells with the row below the column are stored, so the lower name has to come
            // first.
            const double now = r < s ? dmx[r][s] : dmx[s][r];
            // The old values are rounded to float because the matrix holds floats; an unrounded
            // double could lie slightly above its own stored value and be counted wrongly. An
            // example that counts: with all three squared distances at 4, the plain centroid rule
            // gives (4 + 4)/2 - 4/4 = 3.
            if (now < std::min(float(at(s, r)), float(at(x, r)))) ++below;
            // Stored after the comparison, in both halves, so that the next merge compares with
            // the current distances and not with those of the input.
            at(s, r) = at(r, s) = now;
        }
    }
    int n;
    float** dmx;
    std::vector<double> old;
    std::vector<bool> active;
    int below = 0;
};

TEST(Agglomerate, CorrectedCentroidNeverFallsBelowTheSmallerDistance) {
    const FullMatrix m = randomSquaredDistances(60, 3, 4);
    for (int linkage : {M::UPGMC, M::UPGMCcorr}) {
        float** dmx = DMatrixCluster::allocUpperMatrix(m.n);
        fillUpperMatrix(m.n, m.rows.data(), dmx);
        std::vector<int> minix(size_t(m.n - 1));
        computeRowMinima(m.n, dmx, minix.data());
        FloorCheckingSink sink(m, dmx);
        ASSERT_TRUE(agglomerate(linkage, m.n, dmx, minix.data(), nullptr, sink));
        DMatrixCluster::freeUpperMatrix(dmx);
        // The plain rule must fall below at least once on these points. Otherwise a count of 0 for
        // the corrected rule would prove nothing.
        if (linkage == M::UPGMC)
            EXPECT_GT(sink.below, 0);  // the data do take the plain rule below
        else
            EXPECT_EQ(sink.below, 0);
    }
}

TEST(LinkageNames, ByNameIgnoresCaseAndKeepsTheAliases) {
    // The whole name has to match, apart from case: a trailing blank or an extra word gives 10,
    // the answer for no match. "Unknown" is a listed name with the value 0, so the two results are
    // different.
    struct Row {
        const char* name;
        int value;
    } rows[] = {{"WARD", 7},          {"ward", 7},     {"wArD", 7},     {"ave", 3},
                {"weighted", 4},      {"centroid", 6}, {"median", 5},   {"min", 1},
                {"MAX", 2},           {"Single", 1},   {"farthest", 8}, {"upgmc-CORR", 9},
                {"UPGMC-CORR", 9},    {"Unknown", 0},  {"unknown", 0},  {"", 10},
                {"Ward linkage", 10}, {"single ", 10}, {"UPGMA", 4},    {"wpgma", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DMatrixCluster::typeByName(VunString(row.name)), row.value);
    }
    EXPECT_EQ(DMatrixCluster::typeByName(VunString()), 10);
}

TEST(LinkageNames, NamesAndTheirList) {
    // Numbers outside the table give "unknown" in lower case, while 0 has its own entry,
    // "Unknown". The list of names leaves that entry out but includes Farthest, which the engine
    // itself refuses.
    EXPECT_STREQ(DMatrixCluster::typeName(12).cs(), "unknown");
    EXPECT_STREQ(DMatrixCluster::typeName(-1).cs(), "unknown");
    EXPECT_STREQ(DMatrixCluster::typeName(0).cs(), "Unknown");
    EXPECT_STREQ(DMatrixCluster::typeName(9).cs(), "UPGMC-corr");
    EXPECT_STREQ(DMatrixCluster::linkageTypeNameList().cs(),
                 "UPGMA|UPGMC-corr|Farthest|Ward|UPGMC|WPGMC|WPGMA|Complete|Single");
}

}  // namespace

}  // namespace linkage_test
