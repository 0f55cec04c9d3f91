// The agglomerative engine (upper-triangle storage, the row-minimum cache,
// the merge loop instantiated once per linkage rule) and the members of
// DMatrixCluster that hold the matrix, name the linkages and run the
// clustering.
#include "module/cluster/cluster.h"

#include "base/debug_env.h"
#include "base/vunstring.h"
#include "containers/umatrix.h"
#include "module/cluster/inc_ftc.h"
#include "module/cluster/treewalk.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace clusterengine {

// ---- Upper-triangle matrix ---------------------------------------------

int64_t pairCount(int n) { return int64_t(n) * int64_t(n - 1) / 2; }

namespace {

template <class T>
void fillFrom(int n, const T* const* rows, float** dmx) {
    for (int r = 0; r + 1 < n; ++r) {
        const T* in = rows[r];
        float* out = dmx[r];
        for (int c = r + 1; c < n; ++c) out[c] = float(in[c]);
    }
}

// The first column of the smallest value among the active columns after
// position `q` of `iix` (m active rows); there must be one.
inline int rescanRow(const float* row, const int* iix, int q, int m) {
    int best = iix[q + 1];
    float bestD = row[best];
    for (int p = q + 2; p < m; ++p) {
        const int c = iix[p];
        if (bestD > row[c]) {
            bestD = row[c];
            best = c;
        }
    }
    return best;
}

}  // namespace

// fillFrom and computeRowMinima in one pass, so that the stored rows are
// not read a second time.
template <class T>
void fillWithMinimaFrom(int n, const T* const* rows, float** dmx, int* minix) {
    for (int r = 0; r + 1 < n; ++r) {
        const T* in = rows[r];
        float* out = dmx[r];
        int best = r + 1;
        float bestD = out[best] = float(in[best]);
        for (int c = r + 2; c < n; ++c) {
            const float d = float(in[c]);
            out[c] = d;
            if (d < bestD) {
                bestD = d;
                best = c;
            }
        }
        minix[r] = best;
    }
}

void fillUpperMatrix(int n, const double* const* rows, float** dmx) { fillFrom(n, rows, dmx); }
void fillUpperMatrix(int n, const float* const* rows, float** dmx) { fillFrom(n, rows, dmx); }
void fillUpperMatrix(int n, const double* const* rows, float** dmx, int* minix) {
    fillWithMinimaFrom(n, rows, dmx, minix);
}
void fillUpperMatrix(int n, const float* const* rows, float** dmx, int* minix) {
    fillWithMinimaFrom(n, rows, dmx, minix);
}

void computeRowMinima(int n, float* const* dmx, int* minix) {
    for (int r = 0; r + 1 < n; ++r) {
        const float* row = dmx[r];
        int best = r + 1;
        float bestD = row[best];
        for (int c = r + 2; c < n; ++c) {
            if (row[c] < bestD) {
                bestD = row[c];
                best = c;
            }
        }
        minix[r] = best;
    }
}

// ---- Progress counts -----------------------------------------------------

ProgressScale::ProgressScale(int64_t total) : total_(total) {
    while ((total_ >> shift_) > INT_MAX) ++shift_;
}

// ---- The merge loop ------------------------------------------------------

namespace {

// How the row-minimum cache is repaired after a merge.
enum class Repair {
    // Rows that had X cached: those before S take S, the others rescan.
    Single,
    // Rows that had S or X cached rescan.
    Monotone,
    // As Monotone; besides, rows before S take S when it is now strictly
    // nearer than their cached column (the new distances may shrink).
    Shrinking,
};

// Sizes of the clusters at rows S, X and r, as doubles.
struct Sizes {
    double s, x, r;
};

// The update rules, each with the rounding its linkage prescribes. `a` =
// d(r, S), `b` = d(r, X), `dsx` = d(S, X).
struct SingleRule {
    static constexpr Repair repair = Repair::Single;
    static float update(float a, float b, float, const Sizes&) { return a > b ? b : a; }
};
struct CompleteRule {
    static constexpr Repair repair = Repair::Monotone;
    static float update(float a, float b, float, const Sizes&) { return b > a ? b : a; }
};
struct WpgmaRule {
    static constexpr Repair repair = Repair::Monotone;
    static float update(float a, float b, float, const Sizes&) {
        const float sum = a + b;
        return sum * 0.5f;
    }
};
struct UpgmaRule {
    static constexpr Repair repair = Repair::Monotone;
    static float update(float a, float b, float, const Sizes& n) {
        const double ws = n.s / (n.s + n.x);
        const double wx = 1.0 - ws;
        return float(ws * a + wx * b);
    }
};
struct WpgmcRule {
    static constexpr Repair repair = Repair::Shrinking;
    static float update(float a, float b, float dsx, const Sizes&) {
        const float sum = a + b;
        return float(double(sum) * 0.5 - 0.25 * dsx);
    }
};
struct UpgmcRule {
    static constexpr Repair repair = Repair::Shrinking;
    static float update(float a, float b, float dsx, const Sizes& n) {
        const double ws = n.s / (n.s + n.x);
        const double wx = 1.0 - ws;
        return float(ws * a + wx * b - ws * wx * dsx);
    }
};
struct WardRule {
    static constexpr Repair repair = Repair::Shrinking;
    static float update(float a, float b, float dsx, const Sizes& n) {
        return float(((n.s + n.r) * a + (n.x + n.r) * b - n.r * dsx) / (n.s + n.x + n.r));
    }
};
// UPGMC, never below the smaller of the two distances it replaces.
struct UpgmcCorrRule {
    static constexpr Repair repair = Repair::Shrinking;
    static float update(float a, float b, float dsx, const Sizes& n) {
        const float centroid = UpgmcRule::update(a, b, dsx, n);
        const float smaller = a > b ? b : a;
        return centroid < smaller ? smaller : centroid;
    }
};

// The working tables of one run, allocated together.
struct Work {
    explicit Work(int n)
        : iix(std::make_unique<int[]>(size_t(n))),
          pos(std::make_unique<int[]>(size_t(n))),
          size(std::make_unique<double[]>(size_t(n))) {
        for (int i = 0; i < n; ++i) {
            iix[i] = i;
            pos[i] = i;
            size[i] = 1.0;
        }
    }
    std::unique_ptr<int[]> iix;      // active rows, ascending
    std::unique_ptr<int[]> pos;      // position of each row in iix, -1 once absorbed
    std::unique_ptr<double[]> size;  // entries in each row's cluster
};

// One merge loop per rule: the rule's update and repair are inlined, so no
// choice is made per cell.
template <class Rule>
bool mergeLoopOf(int n, float* const* dmx, int* minix, ClusterProgressFn progress,
                 MergeSink& sink) {
    Work w(n);
    int* const iix = w.iix.get();
    int* const pos = w.pos.get();
    double* const size = w.size.get();
    const ProgressScale scale(pairCount(n));
    int m = n;
    for (int64_t k = 0; m > 1; ++k) {
        if (progress != nullptr && progress(".", scale.scaled(k * (2 * int64_t(n) - 1 - k) / 2))) {
            progress("\n", -1);
            return false;
        }
        // The closest pair: each active row offers its cached minimum; a
        // later row wins only when strictly closer.
        VUN_CHECK_TEXT(iix[0] == 0, "iix[0]==0");
        int s = iix[0];
        int x = minix[s];
        float best = dmx[s][x];
        for (int p = 1; p + 1 < m; ++p) {
            const int r = iix[p];
            const int c = minix[r];
            if (best > dmx[r][c]) {
                s = r;
                x = c;
                best = dmx[r][c];
            }
        }
        const int proi = pos[s];
        const int proj = pos[x];
        VUN_CHECK(proj >= 0);
        VUN_CHECK_TEXT(s < x, "mini < minj");
        VUN_CHECK(proi < proj);

        // New distances of the merged cluster, kept in row/column S.
        Sizes sz{size[s], size[x], 0.0};
        const float dsx = dmx[s][x];
        for (int p = 0; p < proi; ++p) {
            const int r = iix[p];
            float* row = dmx[r];
            sz.r = size[r];
            row[s] = Rule::update(row[s], row[x], dsx, sz);
        }
        float* rowS = dmx[s];
        for (int p = proi + 1; p < proj; ++p) {
            const int r = iix[p];
            sz.r = size[r];
            rowS[r] = Rule::update(rowS[r], dmx[r][x], dsx, sz);
        }
        // The last row has no pointer; X has columns after it only when
        // rows follow it.
        const float* rowX = proj + 1 < m ? dmx[x] : nullptr;
        for (int p = proj + 1; p < m; ++p) {
            const int r = iix[p];
            sz.r = size[r];
            rowS[r] = Rule::update(rowS[r], rowX[r], dsx, sz);
        }

        // X leaves play.
        pos[x] = -1;
        for (int p = proj + 1; p < m; ++p) {
            iix[p - 1] = iix[p];
            pos[iix[p - 1]] = p - 1;
        }
        --m;

        // Cache repair over every row that still has an active column after it.
        for (int q = 0; q + 1 < m; ++q) {
            const int at = iix[q];
            const int c = minix[at];
            if constexpr (Rule::repair == Repair::Single) {
                if (c == x) minix[at] = at < s ? s : rescanRow(dmx[at], iix, q, m);
            } else {
                if (c == s || c == x)
                    minix[at] = rescanRow(dmx[at], iix, q, m);
                else if (Rule::repair == Repair::Shrinking && at < s && dmx[at][s] < dmx[at][c])
                    minix[at] = s;
            }
        }

        sink.merge(s, x, double(best));
        size[s] += size[x];
    }
    if (progress != nullptr) progress("\n", -1);
    return true;
}

}  // namespace

bool mergeLoop(int linkage, int n, float* const* dmx, int* minix, ClusterProgressFn progress,
               MergeSink& sink) {
    using M = DMatrixCluster::MergeType;
    switch (linkage) {
    case M::Single: return mergeLoopOf<SingleRule>(n, dmx, minix, progress, sink);
    case M::Complete: return mergeLoopOf<CompleteRule>(n, dmx, minix, progress, sink);
    case M::WPGMA: return mergeLoopOf<WpgmaRule>(n, dmx, minix, progress, sink);
    case M::UPGMA: return mergeLoopOf<UpgmaRule>(n, dmx, minix, progress, sink);
    case M::WPGMC: return mergeLoopOf<WpgmcRule>(n, dmx, minix, progress, sink);
    case M::UPGMC: return mergeLoopOf<UpgmcRule>(n, dmx, minix, progress, sink);
    case M::Ward: return mergeLoopOf<WardRule>(n, dmx, minix, progress, sink);
    case M::UPGMCcorr: return mergeLoopOf<UpgmcCorrRule>(n, dmx, minix, progress, sink);
    default: return false;
    }
}

bool agglomerate(int linkage, int n, float* const* dmx, int* minix, ClusterProgressFn progress,
                 MergeSink& sink) {
    if (linkage == DMatrixCluster::Single && !hasUnorderedCells(n, dmx))
        return singleLinkageByTree(n, dmx, progress, sink);
    return mergeLoop(linkage, n, dmx, minix, progress, sink);
}

}  // namespace clusterengine

// ---- Linkage names -------------------------------------------------------

namespace {

constexpr const char* kNames[] = {"Unknown", "Single", "Complete", "WPGMA",    "UPGMA",
                                  "WPGMC",   "UPGMC",  "Ward",     "Farthest", "UPGMC-corr"};
// The aliases of 0 .. 6; "ave" names 3 and "weighted" 4, as scripts know them.
constexpr const char* kAliases[] = {"unknown",  "min",    "max",     "ave",
                                    "weighted", "median", "centroid"};
constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);
constexpr int kAliasCount = int(sizeof kAliases / sizeof kAliases[0]);

bool equalsIgnoringCase(const char* lowered, int len, const char* name) {
    if (int(std::strlen(name)) != len) return false;
    for (int i = 0; i < len; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lowered[i]) return false;
    }
    return true;
}

}  // namespace

VunString DMatrixCluster::typeName(int t) {
    if (t < 0 || t >= kNameCount) return VunString("unknown");
    return VunString(kNames[t]);
}

int DMatrixCluster::typeByName(const VunString& name) {
    if (name.isNull()) return clusterengine::kNoSuchLinkage;
    const int len = name.length();
    std::unique_ptr<char[]> lowered(new char[size_t(len) + 1]);
    std::memcpy(lowered.get(), name.cs(), size_t(len));
    VunString::makeLower(lowered.get(), len);
    for (int i = 0; i < kNameCount; ++i) {
        if (equalsIgnoringCase(lowered.get(), len, kNames[i])) return i;
        if (i < kAliasCount && equalsIgnoringCase(lowered.get(), len, kAliases[i])) return i;
    }
    return clusterengine::kNoSuchLinkage;
}

VunString DMatrixCluster::linkageTypeNameList() {
    static constexpr int kOrder[] = {UPGMA, UPGMCcorr, Farthest, Ward,  UPGMC,
                                     WPGMC, WPGMA,     Complete, Single};
    std::string list;
    for (int t : kOrder) {
        if (!list.empty()) list += '|';
        list += kNames[t];
    }
    return VunString(list.c_str(), int(list.size()));
}

// ---- The matrix ----------------------------------------------------------

float** DMatrixCluster::allocUpperMatrix(int n) {
    VUN_CHECK_TEXT(n > 0, "(n > 0)");
    if (n == 1) {
        auto rows = std::make_unique<float*[]>(1);
        rows[0] = new float[1];
        return rows.release();
    }
    auto rows = std::make_unique<float*[]>(size_t(n - 1));
    // One spare cell in front of the pairs: row 0, which starts one cell
    // before its first pair, then points at the block's own start, and every
    // row pointer stays inside the block.
    float* block = new float[size_t(clusterengine::pairCount(n)) + 1];
    float* row = block;
    for (int r = 0; r < n - 1; ++r) {
        rows[r] = row;
        row += n - 2 - r;
    }
    return rows.release();
}

void DMatrixCluster::freeUpperMatrix(float** rows) {
    if (rows == nullptr) return;
    delete[] rows[0];
    delete[] rows;
}

void DMatrixCluster::allocMatrix(int n) {
    VUN_CHECK(!dmx_);
    dmx_ = allocUpperMatrix(n);
    n_ = n;
}

void DMatrixCluster::freeMatrix() {
    freeUpperMatrix(dmx_);
    dmx_ = nullptr;
}

namespace {

template <class T>
bool setMatrixFrom(DMatrixCluster& c, int n, const T* const* rows) {
    // No entries, no matrix: the clustering needs at least one.
    if (n < 1) return false;
    c.allocMatrix(n);
    c.precalcMinixV = NumVector<int>(n - 1);
    if (n > 1) clusterengine::fillUpperMatrix(n, rows, c.dmx_, c.precalcMinixV.refData());
    return true;
}

template <class T>
bool setMatrixFrom(DMatrixCluster& c, const UMatrix<T>& mx) {
    VUN_CHECK_TEXT(mx.isSquare(), "(mx.isSquare())");
    VUN_CHECK(mx.isFull());
    std::vector<const T*> rows(size_t(mx.rows()));
    for (int r = 0; r < mx.rows(); ++r) rows[size_t(r)] = mx[r];
    return setMatrixFrom(c, mx.rows(), rows.data());
}

}  // namespace

bool DMatrixCluster::setMatrix(int n, const double* const* rows) {
    return setMatrixFrom(*this, n, rows);
}
bool DMatrixCluster::setMatrix(int n, const float* const* rows) {
    return setMatrixFrom(*this, n, rows);
}
bool DMatrixCluster::setMatrix(const UMatrix<double>& mx) { return setMatrixFrom(*this, mx); }
bool DMatrixCluster::setMatrix(const UMatrix<float>& mx) { return setMatrixFrom(*this, mx); }

// ---- Clustering ----------------------------------------------------------

namespace {

// Turns the merges into nodes: each row holds the node of its cluster. The
// nodes of an unfinished run are freed with the table.
class TreeBuilder : public clusterengine::MergeSink {
public:
    TreeBuilder(int n, const NumVector<int>& leafIndices)
        : n_(n), next_(n), table_(std::make_unique<ClusterTree*[]>(size_t(n))) {
        const int* ix = leafIndices.size() != 0 ? leafIndices.getData() : nullptr;
        for (int i = 0; i < n; ++i) table_[i] = nullptr;
        for (int i = 0; i < n; ++i) table_[i] = new ClusterTree(ix != nullptr ? ix[i] : i, 0.0);
    }
    ~TreeBuilder() override {
        for (int i = 0; i < n_; ++i) delete table_[i];
    }
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    void merge(int s, int x, double height) override {
        table_[s] = new ClusterTree(table_[s], table_[x], next_++, height);
        table_[x] = nullptr;
    }
    // The root, which the caller now owns.
    ClusterTree* release() { return std::exchange(table_[0], nullptr); }

private:
    int n_;
    int next_;
    std::unique_ptr<ClusterTree*[]> table_;
};

}  // namespace

ClusterTree* DMatrixCluster::clusterize_h(MergeType type, int n, float** dmx,
                                          NumVector<int>& precalcMinixV, ClusterProgressFn progress,
                                          const NumVector<int>& leafIndices) {
    VUN_CHECK_TEXT(n > 0, "(n > 0)");
    VUN_CHECK_TEXT(n == 1 || dmx, "(n==1 || dmx)");
    if (type == Farthest) {
        UpperDimtVectorSet<float> view(n, dmx);
        return clusterizeFarthestFirst(&view, progress, nullptr, nullptr, 0, -1.0, nullptr,
                                       nullptr);
    }
    if (precalcMinixV.size() != 0) {
        VUN_CHECK_TEXT(precalcMinixV.size() == n - 1, "(precalcMinixV.size()==n-1)");
    } else {
        precalcMinixV = NumVector<int>(n - 1);
        if (n > 1) clusterengine::computeRowMinima(n, dmx, precalcMinixV.refData());
    }
    const clusterengine::ProgressScale scale(clusterengine::pairCount(n));
    if (progress != nullptr) progress("Clustering", scale.total());
    if (type < Single || type > UPGMCcorr) return nullptr;
    if (leafIndices.size() != 0) VUN_CHECK_TEXT(leafIndices.size() == n, "leafIndices.size()==n");

    TreeBuilder builder(n, leafIndices);
    int* minix = n > 1 ? precalcMinixV.refData() : nullptr;
    if (!clusterengine::agglomerate(type, n, dmx, minix, progress, builder)) return nullptr;
    return builder.release();
}

bool DMatrixCluster::clusterize(MergeType type, ClusterProgressFn progress) {
    mergeType_ = type;
    ClusterTree* tree = clusterize_h(type, n_, dmx_, precalcMinixV, progress, NumVector<int>());
    freeMatrix();
    precalcMinixV = NumVector<int>();
    if (tree == nullptr) return false;
    makeRecords();
    root_ = tree;
    ClusterRecord& top = pInfos_[tree->index_];
    top.parentNode_ = nullptr;
    top.recFlags_ = static_cast<unsigned short>(setBit_f(top.recFlags_, ClusterRecord::kLeftChild));
    rebuildRecords();
    setOrder(root(), 0);
    rebuildEntryOrder(nullptr);
    name_ = typeName(type);
    initMisc(0);
    VUN_CHECK_TEXT(testIntegrity(), "testIntegrity()");
    return true;
}

// ---- Tree utilities --------------------------------------------------------

bool DMatrixCluster::growRandomCluster(int n) {
    if (n == n_) return true;
    VUN_CHECK_TEXT(n >= n_, "(n >= n_)");
    // Growing needs a tree to grow from.
    if (root() == nullptr) return false;
    ClusterTree* leaf = treeByIndex(n_ - 1);
    const ClusterTree* parent = pInfos_[n_ - 1].parentNode_;
    const double above = parent != nullptr ? parent->dist_ : 1.0;
    const double step = above / (std::floor(std::log2(double(n - n_))) + 2);
    // A balanced tree over the entries n_-1 .. n-1 takes the leaf's place:
    // the leaf takes over its top node's children, index and distance.
    ClusterTree* top = ClusterTree::makeCompleteTree(n - n_ + 1, n_ - 1, step);
    leaf->left_ = std::exchange(top->left_, nullptr);
    leaf->right_ = std::exchange(top->right_, nullptr);
    leaf->index_ = top->index_;
    leaf->dist_ = top->dist_;
    delete top;
    return setNewTree(root(), n, NumVector<int>());
}

namespace {

// Exchanges t's children and their left-child flags.
void exchangeChildren(ClusterRecord* records, ClusterTree* t) {
    std::swap(t->left_, t->right_);
    for (ClusterTree* c : {t->l(), t->r()})
        records[c->index_].recFlags_ =
            (unsigned short)invertBit_f(records[c->index_].recFlags_, ClusterRecord::kLeftChild);
}

}  // namespace

double DMatrixCluster::sortBy_h(ClusterTree* t, double* values) {
    // Children's values wait on a stack until their parent is visited; the
    // order is brought in step once, after every exchange.
    std::vector<double> results;
    treewalk::postorder(t, [&](ClusterTree* node) {
        if (node->isLeaf()) {
            results.push_back(values[pInfos_[node->index_].order_]);
            return;
        }
        const double c = results.back();
        results.pop_back();
        const double b = results.back();
        results.pop_back();
        const double nb = clu_size(node->l());
        const double nc = clu_size(node->r());
        if (b > c) exchangeChildren(pInfos_, node);
        results.push_back((b * nb + c * nc) / clu_size(node));
    });
    if (!t->isLeaf()) {
        setOrder(t, order(t));
        rebuildEntryOrder(nullptr);
    }
    return results.back();
}

void DMatrixCluster::swapBranches_h(ClusterTree* t) {
    exchangeChildren(pInfos_, t);
    // The positions below t follow the new layout, records and entry order
    // alike, so that the two stay in step.
    setOrder(t, order(t));
    rebuildEntryOrder(nullptr);
}
