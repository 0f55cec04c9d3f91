// Nodes, tree roots, the records and entry order of a clustering, its
// navigation, integrity check, removal and tree installation.
#include "module/cluster/indextree.h"

#include <vector>

#include "base/debug_env.h"
#include "containers/vunsort.h"
#include "module/cluster/dmatrixexport.h"
#include "module/cluster/treewalk.h"

// Implements binary trees whose nodes own their children, and a clustering that keeps one flat
// record per node index beside such a tree. Records are indexed by node, leaves 0 .. n-1 first and
// internal nodes after them. setNewTree sizes the records, buildRecords fills parent links, sides
// and sizes from the leaves up, setOrder then derives positions from the sizes, and
// rebuildEntryOrder copies the leaf positions into the entry mapping. Navigation climbs through
// the records and descends through the nodes, so tree, records and mapping must change together;
// deleteTree does so, and checkIntegrity compares them.
const char* const IndexTreeTypeName[5] = {"unknown", "index", "cluster", "evolution", "kcluster"};

namespace {

// Frees the children of `self` and everything below them as `Node`s, with a
// stack of its own; `self` is left a leaf.
template <class Node>
void destroyChildren(Node* self) {
    // Each node is detached from its children before it is deleted, so its own destructor finds
    // nothing below it. A long chain of nodes therefore costs heap space for the stack, not call
    // depth.
    std::vector<Node*> stack;
    auto take = [&stack](Node* n) {
        if (n->left_ != nullptr) stack.push_back(static_cast<Node*>(n->left_));
        if (n->right_ != nullptr) stack.push_back(static_cast<Node*>(n->right_));
        n->left_ = n->right_ = nullptr;
    };
    take(self);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        take(n);
        delete n;
    }
}

}  // namespace

// ---- nodes

IndexTree::~IndexTree() { destroyChildren(this); }
// The derived destructor runs before the base one and empties the node, so descendants are deleted
// as their own type and ~IndexTree finds no children left.
ClusterTree::~ClusterTree() { destroyChildren(this); }
EvolTree::~EvolTree() { destroyChildren(this); }

// The size of a tree is its number of leaves, not of nodes: a tree with 4 leaves and 3 internal
// nodes gives 4.
int IndexTree::calcSize() const {
    int leaves = 0;
    treewalk::preorder(const_cast<IndexTree*>(this), [&leaves](IndexTree* n) {
        if (n->isLeaf()) ++leaves;
    });
    return leaves;
}

int IndexTree::calcMaxDepth() const {
    int deepest = 0;
    treewalk::withDepth(const_cast<IndexTree*>(this), 0, [&deepest](IndexTree*, int d) {
        if (d > deepest) deepest = d;
    });
    return deepest;
}

IndexTree* IndexTree::leftMost(IndexTree* t) {
    VUN_CHECK(t);
    while (!t->isLeaf()) t = t->left_;
    return t;
}

// Looks at all nodes because a child may lie higher than its parent; setNewTree uses the result to
// check that the root is the highest.
double ClusterTree::findMaxDistance() const {
    double most = dist_;
    treewalk::preorder(const_cast<ClusterTree*>(this), [&most](ClusterTree* n) {
        if (n->dist_ > most) most = n->dist_;
    });
    return most;
}

double ClusterTree::modifyDistance(double (*fn)(double)) {
    treewalk::postorder(this, [fn](ClusterTree* n) {
        VUN_CHECK_TEXT(n->dist_ >= 0., "dist_>=0.");
        n->dist_ = fn(n->dist_);
    });
    return dist_;
}

// Splits the leaves in two, the larger part to the left: count 5 from first 0 gives leaves 0 .. 2
// and 3 .. 4, with heights 2*step and step, and a top at 3*step. Internal nodes all get index 0
// and need numbering before records can be built. A count below 1 still gives one leaf.
ClusterTree* ClusterTree::makeCompleteTree(int count, int first, double step) {
    // Balanced: the recursion is as deep as log2(count).
    if (count <= 1) return new ClusterTree(first, 0.0);
    const int right = count / 2;
    ClusterTree* l = makeCompleteTree(count - right, first, step);
    ClusterTree* r = makeCompleteTree(right, first + count - right, step);
    const double top = l->dist_ > r->dist_ ? l->dist_ : r->dist_;
    return new ClusterTree(l, r, 0, top + step);
}

// Renumbers the internal nodes by height and leaves the leaf indices alone. With 4 leaves the
// numbers are 4 .. 6: ascending gives the lowest node 4 and the highest 6, descending the reverse.
// A treeSize of -1 means count the leaves here.
void ClusterTree::sortNodeIndicesByDistance(ClusterTree* t, int treeSize, bool descending) {
    if (treeSize == -1)
        treeSize = t->calcSize();
    else
        VUN_CHECK_TEXT(treeSize == t->calcSize(), "treeSize == t->calcSize()");
    if (treeSize < 2) return;
    GVector<ClusterTreeElement> nodes(treeSize - 1);
    const int count = ClusterTreeElement::listNodes(t, nodes, 0);
    if (count > 1) vunSort(nodes.refData(), 0, count - 1, VunAscendingOrder);
    for (int j = 0; j < count; ++j)
        nodes[j].t->index_ = descending ? treeSize + (treeSize - 2 - j) : treeSize + j;
}

bool ClusterTreeElement::operator<(const ClusterTreeElement& e) const {
    VUN_CHECK_TEXT(t && e.t, "t && e.t");
    return t->dist_ < e.t->dist_;
}

// Overwrites existing slots from `pos` on and appends once they run out. The result is the number
// of internal nodes written, not the new size of `out`.
int ClusterTreeElement::listNodes(ClusterTree* t, GVector<ClusterTreeElement>& out, int pos) {
    int written = 0;
    treewalk::preorder(t, [&](ClusterTree* n) {
        if (n->isLeaf()) return;
        ClusterTreeElement e;
        e.t = n;
        if (pos + written < out.size())
            out.setAt(pos + written, e);
        else
            out.append(e);
        ++written;
    });
    return written;
}

// ---- records

ClusterRecord::ClusterRecord(const ClusterRecord& r)
    : size_(r.size_),
      parentNode_(r.parentNode_),
      recFlags_(r.recFlags_),
      order_(r.order_),
      spare_(r.spare_),
      style_(r.style_ ? std::make_unique<ClusterStyle>(*r.style_) : nullptr) {}

// The copy, with its own ClusterStyle, is complete before this record changes. std::move selects
// the move assignment; assigning `copy` plainly would call this operator again without end.
ClusterRecord& ClusterRecord::operator=(const ClusterRecord& r) {
    if (this != &r) {
        ClusterRecord copy(r);
        *this = std::move(copy);
    }
    return *this;
}

void ClusterRecord::reset() { *this = ClusterRecord(); }

// ---- the plain root

IndexTreeRoot::IndexTreeRoot(Type type) : type_(type), name_("") {
    NewDynamicObject("clustertree");
}

IndexTreeRoot::~IndexTreeRoot() {
    killRoot();
    DeleteDynamicObject("clustertree");
}

// The root is deleted through a pointer of the node type that belongs to type_, so that the
// matching destructor runs. Clearing root_ makes a second call do nothing.
void IndexTreeRoot::killRoot() {
    if (root_ == nullptr) return;
    switch (type_) {
    case tyCluster:
    case tyKCluster: delete static_cast<ClusterTree*>(root_); break;
    case tyEvolution: delete static_cast<EvolTree*>(root_); break;
    default: delete root_; break;
    }
    root_ = nullptr;
}

// The plain root has no centroids and no body to write or read, so these answer false without
// touching their arguments.
bool IndexTreeRoot::canFindCentroid() const { return false; }
bool IndexTreeRoot::writeBody(UOStream*, WriteFormat) const { return false; }
bool IndexTreeRoot::writeBinaryBody(OBinStream*) const { return false; }
bool IndexTreeRoot::initFromBinary(IBinStream*, unsigned, int) { return false; }

// ---- the clustering

DMatrixCluster::DMatrixCluster(Type type) : IndexTreeRoot(type) {
    binVer_ = 1;
    extraStrings_.append(VunString());
}

// The records go first and the base destructor frees the tree afterwards. That order works because
// node destructors never look at records, and records do not own the nodes they point to.
DMatrixCluster::~DMatrixCluster() {
    info_.destroy();
    pInfos_ = nullptr;
    mapEntryOrder_ = Mapping();
    centroidSource_.reset();
    precalcMinixV.destroy();
    freeUpperMatrix(dmx_);
    dmx_ = nullptr;
}

bool DMatrixCluster::canFindCentroid() const { return centroidSource_ != nullptr; }

// n_ must be set before this call. A binary tree with n leaves has n - 1 internal nodes, so 4
// leaves need 7 records. pInfos_ points into the array and has to be taken again whenever info_ is
// replaced.
void DMatrixCluster::makeRecords() {
    info_ = GVector<ClusterRecord>(2 * n_ - 1);
    pInfos_ = info_.refData();
}

// A level of 2 or more keeps the current settings. Otherwise they are reset and the cut is placed
// relative to the root's height: a root at 10 gives a cut at 6.3.
bool DMatrixCluster::initMisc(int level) {
    if (level >= 2) return true;
    display3_ = display4_ = 20;
    display1_ = 0;
    display2_ = 10;
    display5_ = 0;
    pen_ = VunPen(0x00010001);
    cutDist_ = root() != nullptr ? 0.63 * root()->dist_ : 0.0;
    return true;
}

// Children come before parents, so both sizes are ready when they are added. With leaves of size
// 1, node 3 over leaves 0 and 1 gets 2, and node 4 over 3 and leaf 2 gets 3. Leaf sizes are read
// as they stand, and the parent link and side of `t` itself are left to the caller.
int DMatrixCluster::buildRecords(ClusterTree* t, int first) {
    treewalk::postorder(t, [this](ClusterTree* n) {
        if (n->isLeaf()) return;
        ClusterRecord& l = pInfos_[n->l()->index_];
        ClusterRecord& r = pInfos_[n->r()->index_];
        l.recFlags_ = (unsigned short)setBit_f(l.recFlags_, ClusterRecord::kLeftChild);
        l.parentNode_ = n;
        r.recFlags_ = (unsigned short)clearBit_f(r.recFlags_, ClusterRecord::kLeftChild);
        r.parentNode_ = n;
        pInfos_[n->index_].size_ = l.size_ + r.size_;
    });
    // Positions are computed from the sizes, so this has to follow the walk above.
    setOrder(t, first);
    return pInfos_[t->index_].size_;
}

void DMatrixCluster::rebuildRecords() {
    VUN_CHECK(root_);
    buildRecords(root(), 0);
    nodeCentres_.destroy();
}

// A node's position is that of its first leaf. The left child inherits it and the right child
// starts after the left one's size: a node at 2 whose left child has size 3 puts its right child
// at 5.
void DMatrixCluster::setOrder(ClusterTree* t, int first) {
    if (t == nullptr) return;
    std::vector<std::pair<ClusterTree*, int>> stack{{t, first}};
    while (!stack.empty()) {
        auto [n, at] = stack.back();
        stack.pop_back();
        pInfos_[n->index_].order_ = at;
        if (n->isLeaf()) continue;
        stack.push_back({n->r(), at + pInfos_[n->l()->index_].size_});
        stack.push_back({n->l(), at});
    }
}

// Recomputes sizes and positions but keeps parent links and side flags, which must already be
// right. Leaf sizes are not changed.
int DMatrixCluster::setOrderAndSize(ClusterTree* t, int first) {
    treewalk::postorder(t, [this](ClusterTree* n) {
        if (!n->isLeaf()) pInfos_[n->index_].size_ = clu_size(n->l()) + clu_size(n->r());
    });
    setOrder(t, first);
    return clu_size(t);
}

// Marks the records of a subtree as unused: no parent and order -1 is what makes treeByIndex
// answer null. The walk reads the nodes, so this must run before they are freed.
void DMatrixCluster::setOrderNA(ClusterTree* t) {
    treewalk::preorder(t, [this](ClusterTree* n) {
        ClusterRecord& rec = pInfos_[n->index_];
        rec.order_ = -1;
        rec.spare_ = -1;
        rec.parentNode_ = nullptr;
        rec.style_.reset();
    });
}

// Reads the positions left by setOrder, so it must run after it. The argument is not used.
void DMatrixCluster::rebuildEntryOrder(ClusterTree*) {
    NumVector<int> orders(n_);
    for (int i = 0; i < n_; ++i) orders(i) = pInfos_[i].order_;
    mapEntryOrder_ = Mapping(orders, 0);
}

bool DMatrixCluster::setEntriesByOrder() {
    // Leaves of this type have size 1, so their positions are exactly 0 .. n-1 and can serve as
    // new indices. Larger leaves would leave gaps.
    VUN_CHECK_TEXT(type_ == tyCluster, "type_==tyCluster");
    std::vector<ClusterTree*> leaves(static_cast<size_t>(n_));
    for (int i = 0; i < n_; ++i) leaves[size_t(i)] = treeByIndex(i);
    std::vector<int> positions(static_cast<size_t>(n_));
    for (int i = 0; i < n_; ++i) positions[size_t(i)] = pInfos_[i].order_;
    // A leaf takes its position as its index: leaves 0, 1, 2 at positions 2, 0, 1 become 2, 0, 1.
    // Until the rebuild below, the records still describe the old numbering.
    for (int i = 0; i < n_; ++i) leaves[size_t(i)]->index_ = positions[size_t(i)];
    rebuildRecords();
    setOrder(root(), 0);
    rebuildEntryOrder(nullptr);
    VUN_CHECK_TEXT(testIntegrity(), "testIntegrity()");
    return true;
}

// No table leads from index to node; the node is found as the left or right child of its recorded
// parent. Without a parent it is the root, or, when the order is -1, a removed node and the answer
// is null. The index is not range-checked.
ClusterTree* DMatrixCluster::treeByIndex(int i) const {
    const ClusterRecord& rec = pInfos_[i];
    if (rec.parentNode_ != nullptr)
        return rec.isLeftChild() ? rec.parentNode_->l() : rec.parentNode_->r();
    return rec.order_ != -1 ? root() : nullptr;
}

bool DMatrixCluster::checkIntegrity(const char** failed) const {
    const char* what = nullptr;
    // Returns true when the condition is broken, so the || chains below stop at the first failure.
    // This keeps a null `t` from being dereferenced by the tests after it. The first text is kept.
    auto fails = [&what](bool holds, const char* text) {
        if (!holds && what == nullptr) what = text;
        return !holds;
    };
    auto sizeOf = [this](const ClusterTree* t) { return clu_size(t); };
    auto orderOf = [this](const ClusterTree* t) { return order(t); };
    // If the record array itself has the wrong size or address, the loops that index it are
    // skipped.
    if (fails(n_ + n_ - 1 == info_.size(), "(n_+n_-1 == info_.size())") ||
        fails(pInfos_ == info_.getData(), "(pInfos_ == info_.getData())")) {
    } else {
        for (int i = 0; i < n_ && what == nullptr; ++i) {
            const ClusterTree* t = treeByIndex(i);
            const ClusterRecord& cr = pInfos_[i];
            if (fails(t != nullptr, "(t)") || fails(t->index_ == i, "(t->index_ == i)") ||
                fails(t->isLeaf(), "(t->isLeaf())") ||
                fails(type_ != tyCluster || cr.size_ == 1, "(type_!=tyCluster || cr.size_==1)"))
                break;
            // The bound is tested first so that a mapping shorter than n_ is not read past its
            // end.
            const bool placed = i < mapEntryOrder_.dimA() && cr.order_ == mapEntryOrder_.AtoB(i);
            if (fails(type_ != tyCluster || placed,
                      "(type_!=tyCluster || cr.order_==mapEntryOrder_.AtoB(i))"))
                break;
        }
        for (int i = n_; i < 2 * n_ - 1 && what == nullptr; ++i) {
            const ClusterTree* t = treeByIndex(i);
            const ClusterRecord& cr = pInfos_[i];
            if (fails(t != nullptr, "(t)") || fails(t->index_ == i, "(t->index_ == i)") ||
                fails(!t->isLeaf(), "(!t->isLeaf())") ||
                fails(cr.size_ == sizeOf(t->l()) + sizeOf(t->r()),
                      "(cr.size_ == clu_size(t->l()) + clu_size(t->r()))") ||
                fails(cr.order_ == orderOf(t->l()), "(cr.order_ == order(t->l()))") ||
                fails(cr.order_ + sizeOf(t->l()) == orderOf(t->r()),
                      "(cr.order_+clu_size(t->l()) == order(t->r()))"))
                break;
        }
    }
    if (failed != nullptr) *failed = what;
    return what == nullptr;
}

// Never answers false: a broken condition goes to VUN_FAIL with its text. Call checkIntegrity to
// get an answer instead.
bool DMatrixCluster::testIntegrity() const {
    const char* failed = nullptr;
    if (!checkIntegrity(&failed)) VUN_FAIL("Failed", failed);
    return true;
}

// ---- entries and navigation

int DMatrixCluster::nEnt() const {
    // The number of entries comes from the mapping, not from n_; for tyCluster both must agree.
    VUN_CHECK_TEXT(type_ != tyCluster || mapEntryOrder_.dimA() == n_,
                   "type_!=tyCluster||mapEntryOrder_.dimA()==n_");
    return mapEntryOrder_.dimA();
}

ClusterTree* DMatrixCluster::treeByEntry(int ei) const {
    VUN_CHECK_TEXT(ei < nEnt(), "ei<nEnt()");
    return treeByIndex(ei);
}

ClusterTree* DMatrixCluster::firstTreeForEntry(int ei) const {
    VUN_CHECK(isGoodEntry(ei));
    return treeByEntry(ei);
}

int DMatrixCluster::orderByEntry(int ei) const {
    // A leaf's position is held twice, in the mapping and in its record. The check catches a
    // change made to one of them alone.
    const int pos = mapEntryOrder_.AtoB(ei);
    VUN_CHECK_TEXT(type_ != tyCluster || pos == pInfos_[ei].order_,
                   "type_!=tyCluster||mapEntryOrder_.AtoB(ei)==pInfos_[ei].order_");
    return pos;
}

// In this class a leaf's index and its entry number are the same.
int DMatrixCluster::entryByInner(int i) const {
    VUN_CHECK_TEXT(i < nLeaves(), "i<nLeaves()");
    return i;
}

int DMatrixCluster::leafEntry(ClusterTree* t) const {
    VUN_CHECK(t->isLeaf());
    return entryByInner(t->index_);
}

ClusterTree* DMatrixCluster::first(ClusterTree* t) const {
    if (t == nullptr) t = root();
    return t == nullptr ? nullptr : static_cast<ClusterTree*>(IndexTree::leftMost(t));
}

ClusterTree* DMatrixCluster::last(ClusterTree* t) const {
    if (t == nullptr) t = root();
    if (t == nullptr) return nullptr;
    while (!t->isLeaf()) t = t->r();
    return t;
}

// Climbs while the node is a right child, then goes to the first leaf of the sibling on the right.
// In ((0,1),2), leaf 1 climbs to its parent, a left child, and the answer is leaf 2. From an
// internal node it gives the first leaf after its subtree. The parent is tested before the side
// because the root's record also carries the left flag.
ClusterTree* DMatrixCluster::next(ClusterTree* t) const {
    for (ClusterTree* n = t; n != nullptr;) {
        const ClusterRecord& rec = pInfos_[n->index_];
        if (rec.parentNode_ == nullptr) return nullptr;
        if (rec.isLeftChild()) return first(rec.parentNode_->r());
        n = rec.parentNode_;
    }
    return nullptr;
}

// The mirror of next: climbs while the node is a left child, then takes the last leaf of the left
// sibling; null before the first leaf.
ClusterTree* DMatrixCluster::prev(ClusterTree* t) const {
    for (ClusterTree* n = t; n != nullptr;) {
        const ClusterRecord& rec = pInfos_[n->index_];
        if (rec.parentNode_ == nullptr) return nullptr;
        if (!rec.isLeftChild()) return last(rec.parentNode_->l());
        n = rec.parentNode_;
    }
    return nullptr;
}

// Flag 0x2 visits children before their parent, 0x8 takes the right child first. With 0x4 the walk
// stops with 0 at the first answer of 0 and otherwise returns 1, also for a null tree; without it
// the answers are summed. `fn` must not free the node it is given, which is read again after the
// call.
int DMatrixCluster::forEachNode(ClusterTree* t, int (*fn)(ClusterTree*, void*), unsigned flags,
                                void* data) {
    if (t == nullptr) return (flags & 0x4) ? 1 : 0;
    const bool post = (flags & 0x2) != 0;
    const bool allOrNothing = (flags & 0x4) != 0;
    const bool rightFirst = (flags & 0x8) != 0;
    int sum = 0;
    // Internal nodes are visited when expanded (preorder) or when met again
    // after their children (postorder).
    std::vector<std::pair<ClusterTree*, bool>> stack{{t, false}};
    while (!stack.empty()) {
        auto [n, expanded] = stack.back();
        stack.pop_back();
        const bool visitNow = n->isLeaf() || expanded || !post;
        if (visitNow) {
            const int answer = fn(n, data);
            if (allOrNothing && answer == 0) return 0;
            sum += answer;
        }
        if (n->isLeaf() || expanded) continue;
        if (post) stack.push_back({n, true});
        // The child pushed last is popped first, so the one to visit first goes on the stack
        // second.
        stack.push_back({rightFirst ? n->l() : n->r(), false});
        stack.push_back({rightFirst ? n->r() : n->l(), false});
    }
    return allOrNothing ? 1 : sum;
}

VunBitSet DMatrixCluster::getClosedNodes() const {
    // Bit i stands for internal node n_ + i: with 4 leaves, bits 0 .. 2 are nodes 4 .. 6.
    // getSelectedTrees instead uses the node index itself as the bit.
    VunBitSet bits(n_ > 0 ? n_ - 1 : 0);
    for (int i = 0; i + 1 < n_; ++i)
        if (pInfos_[n_ + i].recFlags_ & ClusterRecord::kClosed) bits.qSetBit(i);
    return bits;
}

VunBitSet DMatrixCluster::getSelectedTrees() const {
    VunBitSet bits(n_ > 0 ? 2 * n_ - 1 : 0);
    for (int i = 0; i < 2 * n_ - 1; ++i)
        if (pInfos_[i].recFlags_ & ClusterRecord::kSelected) bits.qSetBit(i);
    return bits;
}

VunBitSet DMatrixCluster::getSelectedEntries() const {
    const int count = nEnt();
    VunBitSet bits(count);
    for (int e = 0; e < count; ++e) {
        // A deleted entry has no tree, and its bit stays clear.
        const ClusterTree* t = firstTreeForEntry(e);
        if (t != nullptr && (pInfos_[t->index_].recFlags_ & ClusterRecord::kSelected))
            bits.qSetBit(e);
    }
    return bits;
}

// ---- removal

void DMatrixCluster::deleteTree(ClusterTree* t) {
    if (t == nullptr) return;
    // The list holds the entry at each position, and the subtree occupies one unbroken run of it.
    // Removing positions 1 and 2 from 2, 0, 3, 1 leaves 2, 1: entry 1 moves up to position 1,
    // while entries keep their numbers. This has to happen while the records still give the old
    // order and size of `t`.
    NumVector<int> list = mapEntryOrder_.BtoAVector();
    list.remove(order(t), clu_size(t));
    const Mapping byPosition(list, nEnt(), true, 0);
    const NumVector<int>& entryToPosition = byPosition.BtoAVector();
    const NumVector<int>& positionToEntry = byPosition.AtoBVector();
    VUN_CHECK_TEXT(Mapping::checkCorrectAtoB(entryToPosition, positionToEntry) &&
                       Mapping::checkCorrectAtoB(positionToEntry, entryToPosition),
                   "isCorrect()");
    mapEntryOrder_ = Mapping(entryToPosition, positionToEntry);

    auto freeNode = [this](ClusterTree* n) {
        if (type_ == tyEvolution)
            delete static_cast<EvolTree*>(n);
        else
            delete n;
    };
    if (t == root()) {
        root_ = nullptr;
        setOrderNA(t);
        freeNode(t);
        return;
    }
    // Without `t` its parent `p` would have a single child, so `p` goes too and the sibling `s`
    // takes its place under the grandparent `g`, or as the root.
    ClusterRecord& pr = pInfos_[t->index_];
    ClusterTree* p = pr.parentNode_;
    ClusterTree* s = pr.isLeftChild() ? p->r() : p->l();
    ClusterRecord& parentRec = pInfos_[p->index_];
    ClusterTree* g = parentRec.parentNode_;
    ClusterRecord& sr = pInfos_[s->index_];
    if (g != nullptr) {
        if (parentRec.isLeftChild())
            g->left_ = s;
        else
            g->right_ = s;
        sr.parentNode_ = g;
        // `s` may have been on the other side under `p`; it takes over the side of `p`, or
        // treeByIndex would return the wrong child of `g`.
        sr.recFlags_ = (unsigned short)((sr.recFlags_ & ~ClusterRecord::kLeftChild) |
                                        (parentRec.recFlags_ & ClusterRecord::kLeftChild));
    } else {
        root_ = s;
        sr.parentNode_ = nullptr;
        sr.recFlags_ = (unsigned short)setBit_f(sr.recFlags_, ClusterRecord::kLeftChild);
    }
    // Cleared by hand, because setOrderNA would walk on into `s`, which stays in the tree.
    parentRec.order_ = -1;
    parentRec.spare_ = -1;
    parentRec.parentNode_ = nullptr;
    parentRec.style_.reset();
    // Deleting a node frees everything below it, so `p` must let go of both children first.
    p->left_ = p->right_ = nullptr;
    freeNode(p);
    setOrderNA(t);
    freeNode(t);
    // Sizes above the gap shrink and later positions move up. This brings the records back in line
    // with the mapping built at the start.
    setOrderAndSize(root(), 0);
}

void DMatrixCluster::deleteEntry(int ei) {
    VUN_CHECK(isGoodEntry(ei));
    deleteTree(treeByEntry(ei));
}

// ---- installing a tree

bool DMatrixCluster::setNewTree(ClusterTree* r, int size, const NumVector<int>& leafSizes) {
    // Either there is no tree yet and `r` is installed, to be owned from now on, or `r` is the
    // present root and is taken in again with new records and numbers.
    VUN_CHECK_TEXT(!root() || r == root(), "(!root() || r==root())");
    if (size == -1)
        size = r->calcSize();
    else
        VUN_CHECK_TEXT(size == r->calcSize(), "size==r->calcSize()");
    n_ = size;
    if (root() == nullptr) {
        // A first installation keeps the indices in the tree, so leaves must already be 0 .. n-1
        // and internal nodes n .. 2n-2; they index the records directly.
        makeRecords();
        root_ = r;
        // buildRecords writes links and sides for children alone, so the root's are set here. The
        // root counts as a left child by convention, as in deleteTree.
        ClusterRecord& top = pInfos_[r->index_];
        top.parentNode_ = nullptr;
        top.recFlags_ = (unsigned short)setBit_f(top.recFlags_, ClusterRecord::kLeftChild);
        // Given leaf sizes must be in place before rebuildRecords, which adds them up towards the
        // root.
        if (!leafSizes.isEmpty()) {
            VUN_CHECK_TEXT(leafSizes.size() == n_, "leafSizes.size() == n_");
            for (int i = 0; i < n_; ++i) {
                pInfos_[i].size_ = leafSizes[i];
                VUN_CHECK_TEXT(pInfos_[i].size_ > 0, "pInfos_[i].size_ > 0");
            }
        }
        rebuildRecords();
        setOrder(root(), 0);
        rebuildEntryOrder(nullptr);
        initMisc(0);
    } else {
        makeRecords();
        // Numbers are handed out by height below, so no node may lie above the root.
        VUN_CHECK_TEXT(r->findMaxDistance() <= r->dist_, "r->findMaxDistance() <= r->dist_");
        ClusterTree::sortNodeIndicesByDistance(r, n_, false);
        ClusterRecord& top = pInfos_[r->index_];
        top.parentNode_ = nullptr;
        top.recFlags_ = (unsigned short)setBit_f(top.recFlags_, ClusterRecord::kLeftChild);
        rebuildRecords();
        // Each index must lead to a node; a gap or a duplicate in the numbering would leave a
        // record without a parent.
        for (int i = 0; i < 2 * n_ - 1; ++i) VUN_CHECK_TEXT(treeByIndex(i), "treeByIndex(i)");
        rebuildEntryOrder(nullptr);
    }
    VUN_CHECK_TEXT(testIntegrity(), "testIntegrity()");
    return true;
}

bool DMatrixCluster::modifyDistance(double (*fn)(double)) {
    // The cut is measured on the scale of the node heights, so it goes through the same function:
    // under a square root, a cut at 4 moves to 2 along with the nodes at 4.
    cutDist_ = fn(cutDist_);
    if (root() != nullptr) root()->modifyDistance(fn);
    return true;
}
