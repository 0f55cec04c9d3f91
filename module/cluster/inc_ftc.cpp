// The farthest-first traversal: centres chosen one by one, each the pattern
// farthest from the centres before it, joined into a tree from the top down.
#include "module/cluster/inc_ftc.h"

#include "base/debug_env.h"
#include "base/misc.h"
#include "module/cluster/cluster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

int (*gFarthestFirstStartDraw)(int n) = nullptr;

// ---- The matrix view -----------------------------------------------------

template <class T>
double UpperDimtVectorSet<T>::diss(int i, int j) const {
    VUN_CHECK_TEXT(i >= 0 && i < n_ && j >= 0 && j < n_, "i>=0 && i<n_ && j>=0 && j<n_");
    if (i < j) return rows_[i][j];
    if (i > j) return rows_[j][i];
    return 0.0;
}

template <class T>
template <class R>
void UpperDimtVectorSet<T>::fillRow(int i, R* out, int fr, int n) const {
    VUN_CHECK_TEXT(fr >= 0 && n >= 0 && long(fr) + n <= n_, "fr>=0 && n>=0 && fr+n<=n_");
    VUN_CHECK(i >= 0 && i < n_);
    const int end = fr + n;
    int k = fr;
    // The column above the diagonal, then the diagonal, then row i itself.
    for (; k < end && k < i; ++k) out[k] = R(rows_[k][i]);
    if (k < end && k == i) out[k++] = R(0);
    for (; k < end; ++k) out[k] = R(rows_[i][k]);
}

template <class T>
void UpperDimtVectorSet<T>::fillDissRow(int i, double* out, int fr, int n) const {
    fillRow(i, out, fr, n);
}

template <class T>
void UpperDimtVectorSet<T>::fillDissRow(int i, float* out, int fr, int n) const {
    fillRow(i, out, fr, n);
}

template class UpperDimtVectorSet<float>;

// ---- The traversal -------------------------------------------------------

namespace {

// The first position of the largest value; -1 when every value is NaN.
int firstLargest(const double* d, int n) {
    int at = -1;
    double best = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
        if (d[i] > best || (at < 0 && d[i] == best)) {
            best = d[i];
            at = i;
        }
    return at;
}

void sendMessage(ClusterMessageFn fn, const char* text) {
    if (fn != nullptr) fn(text);
}

// The state of one traversal over n patterns.
struct Traversal {
    explicit Traversal(int n)
        : preclus(size_t(n), nullptr),
          parent(size_t(n), nullptr),
          dist(size_t(n)),
          owner(size_t(n)) {}
    // Frees the tree built so far, or the first centre's leaf before any.
    void discard(int firstCentre) {
        if (root != nullptr)
            delete root;
        else
            delete preclus[size_t(firstCentre)];
        root = nullptr;
    }

    std::vector<ClusterTree*> preclus;  // the leaf of each centre
    std::vector<ClusterTree*> parent;   // the node above each centre's leaf
    std::vector<double> dist;           // distance to the nearest centre
    std::vector<int> owner;             // the nearest centre
    std::vector<int> rest;              // patterns not yet centres, ascending
    ClusterTree* root = nullptr;
    long visits = 0;
    long saved = 0;
};

// Hangs the node of a new centre `kj`, split from `ki` at `g`, into the tree.
void joinCentre(Traversal& t, int ki, int kj, int index, double g) {
    ClusterTree* leafI = t.preclus[size_t(ki)];
    t.preclus[size_t(kj)] = new ClusterTree(kj, 0.0);
    auto* node = new ClusterTree(leafI, t.preclus[size_t(kj)], index, g);
    VUN_CHECK_TEXT(t.parent[size_t(kj)] == nullptr, "parent[kj] == NULL");
    if (t.root == nullptr) {
        t.root = node;
    } else {
        ClusterTree* p = t.parent[size_t(ki)];
        if (p->l() == leafI) {
            p->left_ = node;
        } else {
            VUN_CHECK_TEXT(p->r() == leafI, "parent[ki]->r()==preclus[ki]");
            p->right_ = node;
        }
    }
    t.parent[size_t(ki)] = node;
    t.parent[size_t(kj)] = node;
}

}  // namespace

ClusterTree* DMatrixCluster::clusterizeFarthestFirst(VectorSet* vs, ClusterProgressFn progress,
                                                     ClusterMessageFn info, ClusterMessageFn trace,
                                                     int Kclus, double distCutoff,
                                                     GVector<ClusterTree*>* centreTrees,
                                                     NumVector<int>* membership) {
    VUN_CHECK_TEXT(vs, "(vs)");
    const int n = vs->size();
    // No pattern, no centre: nothing to traverse.
    if (n == 0) return nullptr;
    if (Kclus != 0) VUN_CHECK_TEXT(Kclus > 0 && Kclus <= n, "(Kclus>0 && Kclus<=n)");
    const int K = Kclus != 0 ? Kclus : n;
    if (n == 1) {
        auto* leaf = new ClusterTree(0, 0.0);
        if (centreTrees != nullptr) *centreTrees = GVector<ClusterTree*>(1, leaf);
        if (membership != nullptr) *membership = NumVector<int>(1, 0);
        return leaf;
    }

    Traversal t(n);
    const bool squared = vs->dissIsSquared();
    vs->accelerateDiss(true);
    const int start =
        gFarthestFirstStartDraw != nullptr ? gFarthestFirstStartDraw(n) : iirnnu_(0, n);
    vs->fillDissRow(start, t.dist.data(), 0, n);
    int ki = firstLargest(t.dist.data(), n);
    if (ki < 0) ki = start;
    vs->fillDissRow(ki, t.dist.data(), 0, n);
    int kj = firstLargest(t.dist.data(), n);
    double g = kj >= 0 ? t.dist[size_t(kj)] : 0.0;
    if (kj < 0 || kj == ki) {
        // Nothing lies away from the first centre: the second is the first
        // other pattern at distance 0; without one (NaN distances) the
        // traversal ends as a cut-off ends it.
        kj = -1;
        for (int p = 0; p < n && kj < 0; ++p)
            if (p != ki && t.dist[size_t(p)] == 0.0) kj = p;
        g = kj >= 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    }
    t.rest.reserve(size_t(n - 1));
    for (int p = 0; p < n; ++p)
        if (p != ki) t.rest.push_back(p);

    const std::clock_t started = std::clock();
    const int shift = K >= 1000 ? 8 : 0;
    const int64_t k64 = K;
    const clusterengine::ProgressScale scale((k64 * (k64 - 1)) >> shift);
    if (progress != nullptr) progress("Clustering", scale.total());

    for (int& o : t.owner) o = ki;
    t.preclus[size_t(ki)] = new ClusterTree(ki, 0.0);

    int j = 2;
    int centres = 1;
    bool ranDry = false;  // a pass found no next centre among NaN distances
    while (j <= K && g > distCutoff) {
        if (progress != nullptr &&
            progress(".", scale.scaled(((2 * k64 - j) * (j - 1)) >> shift)) != 0) {
            t.discard(ki);
            return nullptr;
        }
        if (trace != nullptr) {
            char line[200];
            std::snprintf(line, sizeof line,
                          " clusterizeFarthestFirst> iter=%d (of %d) maxdist=%.2f (cutoff=%.2f)",
                          j - 1, K, g, distCutoff);
            trace(line);
        }
        joinCentre(t, ki, kj, 2 * n - j, g);
        centres = j;
        // kj leaves the patterns still to choose (rest is ascending).
        auto it = std::lower_bound(t.rest.begin(), t.rest.end(), kj);
        VUN_CHECK_TEXT(it != t.rest.end() && *it == kj, "bs[kj]");
        t.rest.erase(it);

        // Update pass: a pattern within g/2 of its centre cannot be nearer
        // to kj (triangle inequality: every centre lies at least g from kj)
        // and is not measured. For squared distances the same bound is g/4.
        const double bound = squared ? g / 4 : g / 2;
        double far = -std::numeric_limits<double>::infinity();
        int w = -1;
        for (int p : t.rest) {
            double& f = t.dist[size_t(p)];
            ++t.visits;
            if (f > bound) {
                const double a = vs->diss(kj, p);
                if (a < f) {
                    t.owner[size_t(p)] = kj;
                    f = a;
                }
            } else {
                ++t.saved;
            }
            if (f > far) {
                far = f;
                w = p;
            }
        }
        if (w < 0) {
            if (!t.rest.empty()) {
                ranDry = true;
                break;
            }
            VUN_CHECK_TEXT(j == K, "iter==nIter");
            break;
        }
        kj = w;
        ki = t.owner[size_t(w)];
        g = far;
        ++j;
    }
    const bool complete = centres == K;
    if (!ranDry && !std::isnan(g))
        VUN_CHECK_TEXT(distCutoff >= 0. || complete, "distCutoff >= 0. || iter==nIter");

    char line[200];
    std::snprintf(line, sizeof line, "Clustering Time = %g sec",
                  double(std::clock() - started) / CLOCKS_PER_SEC);
    sendMessage(info, line);
    const double compression = t.visits > 0 ? 1.0 - double(t.saved) / double(t.visits) : 0.0;
    std::snprintf(line, sizeof line, "Total: %ld. Saved hits: %ld. Compression: %.2lg", t.visits,
                  t.saved, compression);
    sendMessage(info, line);
    if (progress != nullptr) progress("\n", -1);
    vs->accelerateDiss(false);

    if (t.root == nullptr) {
        // No node: the lone first centre's leaf has no tree to belong to.
        t.discard(ki);
        t.preclus.assign(size_t(n), nullptr);
    }
    if (centreTrees != nullptr) *centreTrees = GVector<ClusterTree*>(t.preclus.data(), n);
    if (membership != nullptr) {
        for (int c = 0; c < n; ++c)
            if (t.preclus[size_t(c)] != nullptr) t.owner[size_t(c)] = c;
        *membership = NumVector<int>(n);
        std::copy(t.owner.begin(), t.owner.end(), membership->refData());
    }
    return t.root;
}

bool DMatrixCluster::clusterizeVS(VectorSet* vs, ClusterProgressFn progress,
                                  ClusterMessageFn info) {
    mergeType_ = Farthest;
    ClusterTree* tree =
        clusterizeFarthestFirst(vs, progress, info, nullptr, 0, -1.0, nullptr, nullptr);
    if (tree == nullptr) return false;
    name_ = VunString("");
    return setNewTree(tree, -1, NumVector<int>());
}
