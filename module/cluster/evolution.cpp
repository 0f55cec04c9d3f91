// Evolution: trees with branch lengths, their heights, numbering and text.
#include "module/cluster/evolution.h"

#include "base/debug_env.h"
#include "base/ustream.h"
#include "containers/vunsort.h"
#include "module/cluster/cluster.h"
#include "module/cluster/treewalk.h"

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

Evolution::Evolution() : DMatrixCluster(tyEvolution) {}

Evolution::Evolution(int, float**) : DMatrixCluster(tyEvolution) {}

Evolution::~Evolution() = default;

bool Evolution::writeBinaryBody(OBinStream* o) const {
    VUN_CHECK_TEXT(o, "(ostr)");
    return false;
}

bool Evolution::initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) {
    VUN_CHECK_TEXT(in && !binVer && sizeLimit >= 0, "(istr && (!binVer) && (sizeLimit>=0))");
    return false;
}

// An internal node takes as dist_ the larger of its children's results and passes that up plus its
// own branch: leaves of 0.2 and 0.5 under a branch of 0.1 give dist_ 0.5 and result 0.6. A lone
// leaf returns its branch length and fills no link.
double setClusterDistances(EvolTree* node, EvolSortLink* links, int n) {
    // Children's results wait on a stack until their parent is visited.
    std::vector<double> results;
    treewalk::postorder(node, [&](EvolTree* t) {
        if (t->isLeaf()) {
            results.push_back(t->branchLen_);
            return;
        }
        const double right = results.back();
        results.pop_back();
        const double left = results.back();
        results.pop_back();
        const double h = left > right ? left : right;
        t->dist_ = h;
        // Internal indices must be distinct within n .. 2n - 2, as each picks its own slot in
        // links.
        VUN_CHECK(t->index_ >= n && t->index_ < 2 * n - 1);
        links[t->index_ - n] = {t, h};
        // The floor lifts a parent above its child even when the branch is zero or negative, so
        // that sorting by height can put children first.
        results.push_back(h + (t->branchLen_ > 1e-9 ? t->branchLen_ : 1e-9));
    });
    return results.back();
}

int Evolution::init(EvolTree* root, int n) {
    root_ = root;
    n_ = n;
    std::vector<EvolSortLink> links(size_t(n > 1 ? n - 1 : 0));
    height_ = setClusterDistances(root, links.data(), n);
    // The negated test also turns a NaN height into 1.0.
    if (!(height_ >= 1e-10)) height_ = 1.0;
    if (links.size() >= 2) vunSort(links.data(), 0, int(links.size()) - 1, VunAscendingOrder);
    // Must precede the record lookup by root->index_ below. With n = 4 the sorted nodes become 4,
    // 5 and 6.
    for (size_t i = 0; i < links.size(); ++i) links[i].node->index_ = n + int(i);
    makeRecords();
    ClusterRecord& top = pInfos_[root->index_];
    // The null parent is where distToRoot ends its climb.
    top.parentNode_ = nullptr;
    top.recFlags_ = (unsigned short)setBit_f(top.recFlags_, ClusterRecord::kLeftChild);
    rebuildRecords();
    name_ = VunString("evolution");
    initMisc(0);
    options_ = setBit_f(options_, kBranchLengths);
    return 1;
}

int Evolution::buildTree(int merge, ClusterProgressFn progress) {
    if (merge != kNeighbourJoining) return 0;
    // n leaves and n - 1 joins: 5 entries need 9 records.
    const int records = n_ > 0 ? 2 * n_ - 1 : 0;
    if (info_.isNull()) {
        info_ = GVector<ClusterRecord>(records);
    } else if (info_.size() != records) {
        info_.resize(records);
    }
    // Taken again here because a resize may move the records.
    pInfos_ = info_.size() > 0 ? info_.refData() : nullptr;
    mergeType_ = kNeighbourJoining;
    if (progress != nullptr) {
        const clusterengine::ProgressScale scale(clusterengine::pairCount(n_));
        progress("Building NJ-tree", scale.total());
        progress("\n", -1);
    }
    if (root() == nullptr) return 0;
    setOrder(root(), 0);
    name_ = typeName(kNeighbourJoining);
    initMisc(0);
    return 1;
}

// A branch is half the parent's distance less half the node's own. Under a root of distance 6,
// called with parentHalf 3, a child of distance 4 gets branch 3 - 2 = 1 and its leaves 2, so those
// leaves also lie 3 from the root.
EvolTree* Evolution::copyUPGMA_h(const ClusterTree* node, double parentHalf) {
    // Postorder over (node, half the distance above it); copies wait on a
    // stack until their parent is made.
    struct Item {
        const ClusterTree* t;
        double above;
        bool expanded;
    };
    std::vector<Item> stack{{node, parentHalf, false}};
    std::vector<EvolTree*> made;
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        if (it.t->isLeaf()) {
            made.push_back(new EvolTree(it.t->index_, 0.0, it.above, -1.0));
            continue;
        }
        const double half = it.t->dist_ / 2;
        if (!it.expanded) {
            // The node goes back below its children and the left child on top, so the right copy
            // is made last and popped first.
            stack.push_back({it.t, it.above, true});
            stack.push_back({it.t->r(), half, false});
            stack.push_back({it.t->l(), half, false});
            continue;
        }
        EvolTree* right = made.back();
        made.pop_back();
        EvolTree* left = made.back();
        made.pop_back();
        made.push_back(new EvolTree(left, right, it.t->index_, 0.0, it.above - half, 0.0));
    }
    return made.back();
}

// Includes the branches of both the node and the root. The parent records must match the current
// indices; a null node gives 0.
double Evolution::distToRoot(EvolTree* node) const {
    double sum = 0.0;
    for (ClusterTree* t = node; t != nullptr; t = pInfos_[t->index_].parentNode_)
        sum += static_cast<EvolTree*>(t)->branchLen_;
    return sum;
}

bool Evolution::writeBody(UOStream* out) const {
    if (root() == nullptr) return true;
    return out->write("; ") && writeTextTree(out, evolRoot());
}

bool Evolution::writeTextTree(UOStream* out, EvolTree* node) const {
    std::vector<std::pair<EvolTree*, bool>> stack{{node, false}};
    while (!stack.empty()) {
        auto [t, closing] = stack.back();
        stack.pop_back();
        if (!closing) {
            if (!(out->write(" (") && out->write(t->index_))) return false;
            // Lies under the children, so a node's branch length follows its whole subtree: leaves
            // 0 and 1 under node 2 give the shape (2 (0):a (1):b):c.
            stack.push_back({t, true});
            if (!t->isLeaf()) {
                stack.push_back({t->r(), false});
                stack.push_back({t->l(), false});
            }
            continue;
        }
        if (!(out->write("):") && out->write(t->branchLen_))) return false;
    }
    return true;
}
