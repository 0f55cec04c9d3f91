// Single linkage from a minimum spanning tree: Prim's algorithm over the
// stored triangle, then the tree's edges replayed level by level into the
// merges, in the order, with the heights and the cluster names of the merge
// loop.
#include "module/cluster/cluster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace clusterengine {

namespace {

// One edge of the spanning tree: entries `a` and `b` at `height`.
struct Edge {
    float height;
    int a, b;
};

// How many positions ahead Prim's column reads are prefetched: each of them
// lands in another row of the triangle, so each is a cache miss of its own.
constexpr int kPrefetchAhead = 24;

// The position of the first smallest key among `m`.
int firstSmallest(const float* key, int m) {
    int best = 0;
    for (int p = 1; p < m; ++p)
        if (key[p] < key[best]) best = p;
    return best;
}

// Prim's algorithm from entry 0 over the triangle. `rest` holds the entries
// outside the tree in ascending order, `key` their distance to the tree and
// `from` the tree entry at that distance; the entry joining the tree is
// taken out of the three (so the entries before its place are below it:
// their distances to it are read down its column, the others along its row)
// and each key is lowered in the same pass that finds the next entry. O(n^2)
// time, three tables of n values. Makes the "." call of merge k before the
// k-th entry joins; false, after the closing call, when a call asks to stop.
bool spanningTree(int n, const float* const* dmx, ClusterProgressFn progress,
                  std::vector<Edge>& edges) {
    const ProgressScale scale(pairCount(n));
    std::vector<int> rest(size_t(n - 1));
    std::vector<int> from(size_t(n - 1), 0);
    std::vector<float> key(size_t(n - 1));
    for (int c = 1; c < n; ++c) {
        rest[size_t(c - 1)] = c;
        key[size_t(c - 1)] = dmx[0][c];
    }
    int* const rs = rest.data();
    int* const fr = from.data();
    float* const ks = key.data();
    int m = n - 1;
    int next = firstSmallest(ks, m);
    edges.reserve(size_t(n - 1));
    for (int64_t k = 0; m > 0; ++k) {
        if (progress != nullptr && progress(".", scale.scaled(k * (2 * int64_t(n) - 1 - k) / 2))) {
            progress("\n", -1);
            return false;
        }
        const int v = rs[next];
        edges.push_back({ks[next], fr[next], v});
        --m;
        const size_t tail = size_t(m - next);
        std::memmove(rs + next, rs + next + 1, tail * sizeof(int));
        std::memmove(fr + next, fr + next + 1, tail * sizeof(int));
        std::memmove(ks + next, ks + next + 1, tail * sizeof(float));
        int best = 0;
        float bestD = INFINITY;
        // Position p is at d from v: its key is lowered when d is smaller,
        // and the first smallest key is kept.
        const auto relax = [&](int p, float d) {
            const bool closer = d < ks[p];
            ks[p] = closer ? d : ks[p];
            fr[p] = closer ? v : fr[p];
            if (ks[p] < bestD) {
                bestD = ks[p];
                best = p;
            }
        };
        int p = 0;
        for (; p < next; ++p) {
            if (p + kPrefetchAhead < next) __builtin_prefetch(dmx[rs[p + kPrefetchAhead]] + v);
            relax(p, dmx[rs[p]][v]);
        }
        // Entries above v exist only when v is not the last entry, which has
        // no row.
        const float* rowV = p < m ? dmx[v] : nullptr;
        for (; p < m; ++p) relax(p, rowV[rs[p]]);
        next = best;
    }
    return true;
}

// Replays the spanning tree's edges, lowest height first, into the merges
// of the merge loop. The loop's rules, seen level by level (a level being
// all merges at one height h, over the clusters that the lower heights
// made):
// - the clusters that edges of height h join fall into groups; the groups
//   are merged in the order of their lowest cluster name s (a cluster is
//   named by its lowest row), each completely before the next;
// - within a group, s takes the clusters one by one: first the one the
//   loop holds in its row-minimum cache for s, then each time the lowest
//   named cluster that lies at h from what s holds by then (after each
//   merge s's cache is rescanned, which finds that cluster);
// - s's cache names a cluster at h from s: the one that held, when s was
//   last rescanned (after its last merge, or at the start), the lowest name
//   among the clusters with an entry at h from s, followed through later
//   merges (a row whose cached cluster is absorbed by a higher one takes
//   that one). Later merges can give another cluster at h a lower name, so
//   it need not be the lowest named one now. (A row is also rescanned when
//   its cached cluster goes to a lower row; such a row is itself absorbed
//   by a lower one before it could take a cluster again.)
// Which clusters lie at h from each other is read from the matrix, each
// pair of entries at most once over the whole replay (a pair is looked at
// only on the level where its two clusters merge), so the replay adds at
// most one more pass over the triangle, and none where heights do not tie.
class Replay {
public:
    Replay(int n, const float* const* dmx, MergeSink& sink)
        : n_(n),
          dmx_(dmx),
          sink_(sink),
          parent_(size_t(n)),
          nextMember_(size_t(n), -1),
          lastMember_(size_t(n)),
          top_(size_t(n)),
          rescanned_(size_t(n), 0),
          nodeParent_(size_t(2 * n - 1), -1),
          nodeName_(size_t(n > 1 ? n - 1 : 1)),
          memoQuery_(size_t(2 * n - 1), -1),
          memo_(size_t(2 * n - 1)),
          seen_(size_t(n), -1),
          group_(size_t(n)),
          state_(size_t(n), kOutside) {
        for (int i = 0; i < n; ++i) {
            parent_[size_t(i)] = i;
            lastMember_[size_t(i)] = i;
            top_[size_t(i)] = i;
        }
    }

    // The merges of the edges [first, last), which share one height.
    void level(const Edge* first, const Edge* last);

private:
    enum : char { kOutside, kFrontier, kTaken };

    float distance(int p, int q) const { return p < q ? dmx_[p][q] : dmx_[q][p]; }
    // The cluster (its lowest row) of entry `p`.
    int find(int p);
    // The group of the cluster `c`, named by its lowest cluster.
    int findGroup(int c);
    // Joins the groups of the clusters `a` and `b`, the lower one naming both.
    void joinGroups(int a, int b);
    // Reports the merge of the clusters `s` < `x` and joins them.
    void merge(int s, int x, float height);
    // The merges of one group of more than two clusters, `clusters`
    // ascending, at `height`.
    void mergeGroup(const int* clusters, int count, float height);
    // Whether an entry of cluster `a` lies at `height` from one of `b`.
    bool touches(int a, int b, float height) const;
    // The name of the cluster that held entry `q` after the first `done`
    // merges; answers are remembered for the current query.
    int nameAfter(int q, int done);

    int n_;
    const float* const* dmx_;
    MergeSink& sink_;
    int merges_ = 0;
    std::vector<int> parent_;      // union-find forest; a root is its cluster's lowest row
    std::vector<int> nextMember_;  // the entries of a cluster, listed from its root
    std::vector<int> lastMember_;  // the last entry listed, for each root
    std::vector<int> top_;         // each root's node: a leaf 0 .. n-1 or n + merge number
    std::vector<int> rescanned_;   // merges done when each root last took a cluster
    std::vector<int> nodeParent_;  // the node above each node, -1 while there is none
    std::vector<int> nodeName_;    // the lower row of each merge
    std::vector<int> memoQuery_;   // the query that each memo_ answer belongs to
    std::vector<int> memo_;
    int query_ = 0;
    std::vector<int> path_;
    // The groups of one level: a group forest over cluster roots, valid for
    // the roots whose seen_ is the level's number.
    std::vector<int> seen_;
    std::vector<int> group_;
    int level_ = 0;
    std::vector<std::pair<int, int>> members_;  // (group, cluster)
    std::vector<int> groupClusters_;
    std::vector<char> state_;    // of each cluster in mergeGroup
    std::vector<int> frontier_;  // min-heap of cluster names
    std::vector<int> outside_;
};

int Replay::find(int p) {
    int root = p;
    while (parent_[size_t(root)] != root) root = parent_[size_t(root)];
    while (parent_[size_t(p)] != root) {
        const int up = parent_[size_t(p)];
        parent_[size_t(p)] = root;
        p = up;
    }
    return root;
}

int Replay::findGroup(int c) {
    while (group_[size_t(c)] != c) c = group_[size_t(c)];
    return c;
}

void Replay::joinGroups(int a, int b) {
    for (int c : {a, b}) {
        if (seen_[size_t(c)] != level_) {
            seen_[size_t(c)] = level_;
            group_[size_t(c)] = c;
            members_.push_back({0, c});
        }
    }
    a = findGroup(a);
    b = findGroup(b);
    if (a < b)
        group_[size_t(b)] = a;
    else if (b < a)
        group_[size_t(a)] = b;
}

void Replay::merge(int s, int x, float height) {
    const int node = n_ + merges_;
    nodeParent_[size_t(top_[size_t(s)])] = node;
    nodeParent_[size_t(top_[size_t(x)])] = node;
    nodeName_[size_t(merges_)] = s;
    top_[size_t(s)] = node;
    parent_[size_t(x)] = s;
    nextMember_[size_t(lastMember_[size_t(s)])] = x;
    lastMember_[size_t(s)] = lastMember_[size_t(x)];
    ++merges_;
    rescanned_[size_t(s)] = merges_;
    sink_.merge(s, x, double(height));
}

bool Replay::touches(int a, int b, float height) const {
    for (int p = a; p >= 0; p = nextMember_[size_t(p)])
        for (int q = b; q >= 0; q = nextMember_[size_t(q)])
            if (distance(p, q) == height) return true;
    return false;
}

int Replay::nameAfter(int q, int done) {
    path_.clear();
    int node = q;
    int name;
    for (;;) {
        if (memoQuery_[size_t(node)] == query_) {
            name = memo_[size_t(node)];
            break;
        }
        const int up = nodeParent_[size_t(node)];
        if (up < 0 || up - n_ >= done) {
            name = node < n_ ? node : nodeName_[size_t(node - n_)];
            path_.push_back(node);
            break;
        }
        path_.push_back(node);
        node = up;
    }
    for (int v : path_) {
        memoQuery_[size_t(v)] = query_;
        memo_[size_t(v)] = name;
    }
    return name;
}

void Replay::mergeGroup(const int* clusters, int count, float height) {
    const int s = clusters[0];
    ++query_;
    frontier_.clear();
    outside_.clear();
    // The clusters at `height` from s, and the one s's cache names: among
    // the clusters that held an entry at `height` from s when s was last
    // rescanned, the one then named lowest, as it has grown since. (s lies
    // at `height` from one at least: an edge of the level joins it.)
    int cached = -1;
    int cachedName = INT_MAX;
    for (int i = 1; i < count; ++i) {
        const int c = clusters[i];
        bool near = false;
        for (int p = s; p >= 0; p = nextMember_[size_t(p)])
            for (int q = c; q >= 0; q = nextMember_[size_t(q)]) {
                if (distance(p, q) != height) continue;
                near = true;
                const int name = nameAfter(q, rescanned_[size_t(s)]);
                if (name < cachedName) {
                    cachedName = name;
                    cached = c;
                }
            }
        if (near) {
            state_[size_t(c)] = kFrontier;
            frontier_.push_back(c);
        } else {
            state_[size_t(c)] = kOutside;
            outside_.push_back(c);
        }
    }
    std::make_heap(frontier_.begin(), frontier_.end(), std::greater<int>());
    // s takes `cached` first, then always the lowest named cluster at
    // `height` from what it holds.
    for (int x = cached; x >= 0;) {
        state_[size_t(x)] = kTaken;
        for (size_t i = 0; i < outside_.size();) {
            const int c = outside_[i];
            if (touches(x, c, height)) {
                state_[size_t(c)] = kFrontier;
                frontier_.push_back(c);
                std::push_heap(frontier_.begin(), frontier_.end(), std::greater<int>());
                outside_[i] = outside_.back();
                outside_.pop_back();
            } else {
                ++i;
            }
        }
        merge(s, x, height);
        x = -1;
        while (x < 0 && !frontier_.empty()) {
            std::pop_heap(frontier_.begin(), frontier_.end(), std::greater<int>());
            const int c = frontier_.back();
            frontier_.pop_back();
            if (state_[size_t(c)] == kFrontier) x = c;
        }
    }
}

void Replay::level(const Edge* first, const Edge* last) {
    const float height = first->height;
    if (last - first == 1) {
        const int a = find(first->a);
        const int b = find(first->b);
        merge(a < b ? a : b, a < b ? b : a, height);
        return;
    }
    ++level_;
    members_.clear();
    for (const Edge* e = first; e != last; ++e) joinGroups(find(e->a), find(e->b));
    for (auto& m : members_) m.first = findGroup(m.second);
    std::sort(members_.begin(), members_.end());
    for (size_t from = 0; from < members_.size();) {
        size_t to = from + 1;
        while (to < members_.size() && members_[to].first == members_[from].first) ++to;
        const int count = int(to - from);
        if (count == 2) {
            merge(members_[from].second, members_[from + 1].second, height);
        } else {
            groupClusters_.clear();
            for (size_t i = from; i < to; ++i) groupClusters_.push_back(members_[i].second);
            mergeGroup(groupClusters_.data(), count, height);
        }
        from = to;
    }
}

}  // namespace

bool hasUnorderedCells(int n, const float* const* dmx) {
    uint32_t awkward = 0;
    for (int r = 0; r + 1 < n; ++r) {
        const float* row = dmx[r];
        for (int c = r + 1; c < n; ++c) {
            uint32_t bits;
            std::memcpy(&bits, row + c, sizeof bits);
            awkward |= uint32_t(bits == 0x80000000u) | uint32_t((bits & 0x7fffffffu) > 0x7f800000u);
        }
        if (awkward != 0) return true;
    }
    return false;
}

bool singleLinkageByTree(int n, const float* const* dmx, ClusterProgressFn progress,
                         MergeSink& sink) {
    std::vector<Edge> edges;
    if (n > 1 && !spanningTree(n, dmx, progress, edges)) return false;
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& x, const Edge& y) { return x.height < y.height; });
    Replay replay(n, dmx, sink);
    for (size_t from = 0; from < edges.size();) {
        size_t to = from + 1;
        while (to < edges.size() && edges[to].height == edges[from].height) ++to;
        replay.level(edges.data() + from, edges.data() + to);
        from = to;
    }
    if (progress != nullptr) progress("\n", -1);
    return true;
}

}  // namespace clusterengine
