// The cluster tree frame of the folder: the node classes (IndexTree,
// ClusterTree, EvolTree), the root class IndexTreeRoot with its kind, name
// and reference count, and DMatrixCluster, which every clustering is: its
// per-node records (ClusterRecord, each owning its ClusterStyle), its entry
// order, cutting and analysis, the two text forms and the binary record.
//
// Every walk whose length follows the depth of a tree is iterative: single
// linkage over chained data builds trees as deep as they have leaves.
//
// Map of the folder: ../README.md.
#pragma once

#include <memory>

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "sets/mapping.h"
#include "variant/vuncolor.h"

class DMatrixExport;
class IBinStream;
class OBinStream;
class UOStream;
class VectorSet;
template <class T>
class UMatrix;

// Progress of a long operation: an opening (title, total), (".", done) calls
// whose non-zero answer asks for a stop, and a closing ("\n", -1).
using ClusterProgressFn = int (*)(const char* text, int count);
// A message sink; the answer is ignored.
using ClusterMessageFn = int (*)(const char* text);

// A binary tree node: a node without a left child is a leaf, an internal
// node has both children. A node owns its children; destroying it destroys
// the subtree without recursion.
class IndexTree {
public:
    IndexTree() = default;
    IndexTree(IndexTree* left, IndexTree* right) : left_(left), right_(right) {}
    ~IndexTree();
    IndexTree(const IndexTree&) = delete;
    IndexTree& operator=(const IndexTree&) = delete;

    bool isLeaf() const { return left_ == nullptr; }
    IndexTree* l() const { return left_; }
    IndexTree* r() const { return right_; }
    // Leaves of the subtree (a leaf counts 1).
    int calcSize() const;
    // 0 for a leaf, else 1 + the larger depth of the children.
    int calcMaxDepth() const;
    // The leaf reached from `t` by left children; `t` must be present.
    static IndexTree* leftMost(IndexTree* t);

    IndexTree* left_ = nullptr;
    IndexTree* right_ = nullptr;
};

// A node of a clustering: its node index and the height at which its two
// children were joined (0 for a leaf). Children are ClusterTree nodes.
class ClusterTree : public IndexTree {
public:
    ClusterTree(int index, double dist) : index_(index), dist_(dist) {}
    ClusterTree(ClusterTree* left, ClusterTree* right, int index, double dist)
        : IndexTree(left, right), index_(index), dist_(dist) {}
    ~ClusterTree();

    ClusterTree* l() const { return static_cast<ClusterTree*>(left_); }
    ClusterTree* r() const { return static_cast<ClusterTree*>(right_); }

    // The largest dist_ in the subtree, the node itself included.
    double findMaxDistance() const;
    // dist_ of every node becomes fn(dist_), children before their parent;
    // each must be non-negative before. Returns the node's new dist_.
    double modifyDistance(double (*fn)(double));
    // A new balanced tree over the leaves first .. first + count - 1 whose
    // internal nodes have index 0 and dist_ = larger child dist_ + step.
    static ClusterTree* makeCompleteTree(int count, int first, double step);
    // Renumbers the internal nodes treeSize .. 2 treeSize - 2 by increasing
    // (descending: decreasing) dist_; treeSize -1 counts the leaves.
    static void sortNodeIndicesByDistance(ClusterTree* t, int treeSize, bool descending);

    int index_;
    double dist_;
};

// The node of a neighbour-joining tree: a ClusterTree node whose dist_ is
// its height, with the length of the edge above it and one more double.
class EvolTree : public ClusterTree {
public:
    EvolTree(int index, double dist, double branchLen, double aux)
        : ClusterTree(index, dist), branchLen_(branchLen), aux_(aux) {}
    EvolTree(EvolTree* left, EvolTree* right, int index, double dist, double branchLen, double aux)
        : ClusterTree(left, right, index, dist), branchLen_(branchLen), aux_(aux) {}
    ~EvolTree();

    EvolTree* l() const { return static_cast<EvolTree*>(left_); }
    EvolTree* r() const { return static_cast<EvolTree*>(right_); }

    double branchLen_;
    double aux_;
};

// A node pointer ordered by its node's dist_.
struct ClusterTreeElement {
    ClusterTree* t = nullptr;

    bool operator<(const ClusterTreeElement& e) const;
    // Writes the internal nodes of `t` into `out` from `pos` on in preorder
    // (node, left subtree, right subtree); returns how many.
    static int listNodes(ClusterTree* t, GVector<ClusterTreeElement>& out, int pos);
};

inline unsigned setBit_f(unsigned word, unsigned mask) { return word | mask; }
inline unsigned clearBit_f(unsigned word, unsigned mask) { return word & ~mask; }
inline unsigned invertBit_f(unsigned word, unsigned mask) { return word ^ mask; }

// The display style of one node; only the label has a meaning (the node's
// label in the text forms), key, colour and number are carried.
struct ClusterStyle {
    static constexpr unsigned kHasLabel = 0x1;
    static constexpr unsigned kHasColor = 0x2;
    static constexpr unsigned kHasNumber = 0x4;
    static constexpr unsigned kHasKey = 0x80000000u;

    unsigned styleKey_ = 0;
    unsigned styleFlags_ = 0;
    VunString styleLabel_;
    VunColor styleColor_ = VunColor(VunColor::kNoColor);
    int styleNumber_ = 0;

    // Bytes of the binary form after its size word; sets kHasKey exactly when
    // the key is non-zero.
    unsigned sizeBinary();
    bool writeBinary(OBinStream* o);
    // False on a short read or when more bytes than the size word names were
    // consumed; fewer are skipped.
    bool readBinary(IBinStream* in);
};

// The record of one node index. A record owns its style: copying a record
// copies the style.
struct ClusterRecord {
    static constexpr unsigned kLeftChild = 0x1;
    static constexpr unsigned kClosed = 0x40;
    static constexpr unsigned kSelected = 0x200;

    ClusterRecord() = default;
    ClusterRecord(const ClusterRecord& r);
    ClusterRecord& operator=(const ClusterRecord& r);
    ClusterRecord(ClusterRecord&&) noexcept = default;
    ClusterRecord& operator=(ClusterRecord&&) noexcept = default;
    ~ClusterRecord() = default;

    // Back to the state of a new record.
    void reset();
    bool isLeftChild() const { return (recFlags_ & kLeftChild) != 0; }

    int size_ = 1;
    ClusterTree* parentNode_ = nullptr;
    unsigned short recFlags_ = 0;
    int order_ = -1;
    int spare_ = -1;
    std::unique_ptr<ClusterStyle> style_;
};

// The root of a tree: its kind, reference count, name and root node. The
// plain root has no body: it cannot be written, and it copies only as a
// plain root of type 0.
class IndexTreeRoot {
public:
    enum Type : int { tyUnknown = 0, tyIndex = 1, tyCluster = 2, tyEvolution = 3, tyKCluster = 4 };
    enum WriteFormat : int { wfInternal = 0, wfNewick = 1 };

    explicit IndexTreeRoot(Type type = tyUnknown);
    virtual ~IndexTreeRoot();
    IndexTreeRoot(const IndexTreeRoot&) = delete;
    IndexTreeRoot& operator=(const IndexTreeRoot&) = delete;

    // A deep copy through the binary record; null when that cannot be
    // written or read back. The caller owns it (reference count 0).
    virtual IndexTreeRoot* makeCopy() const;
    virtual bool canFindCentroid() const;
    virtual bool writeBody(UOStream* out, WriteFormat format) const;
    virtual bool writeBinaryBody(OBinStream* o) const;
    virtual bool initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit);

    // The text forms: "{Tree: type=..." (wfInternal) or Newick (wfNewick).
    bool write(UOStream* out, WriteFormat format) const;
    // Appends the binary tree record.
    bool writeBinary(OBinStream* o) const;
    // A new root from a tree record, or null; never trusts the bytes.
    static IndexTreeRoot* createFromBinary(IBinStream* in);

    // Frees the tree by the node class of type_.
    void killRoot();
    IndexTree* root() const { return root_; }

    int type_;
    int nofRef_ = 0;
    VunString name_;
    IndexTree* root_ = nullptr;
    int binVer_ = 0;
};

// The type names in code order: "unknown", "index", "cluster", "evolution",
// "kcluster".
extern const char* const IndexTreeTypeName[5];

// A clustering: the tree with its per-node records and entry order.
class DMatrixCluster : public IndexTreeRoot {
public:
    // The linkage rules; 10 is the "no such type" answer of typeByName.
    enum MergeType : int {
        Unknown = 0,
        Single = 1,
        Complete = 2,
        WPGMA = 3,
        UPGMA = 4,
        WPGMC = 5,
        UPGMC = 6,
        Ward = 7,
        Farthest = 8,
        UPGMCcorr = 9,
    };
    static constexpr unsigned kBranchLengths = 0x20;  // options_: a tree with branch lengths

    explicit DMatrixCluster(Type type = tyCluster);
    ~DMatrixCluster() override;

    bool canFindCentroid() const override;
    bool writeBody(UOStream* out, WriteFormat format) const override;
    bool writeBinaryBody(OBinStream* o) const override;
    bool initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) override;
    virtual bool writeBinaryRoot(OBinStream* o) const;
    virtual bool readBinaryRoot(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                                int& leafCount);
    virtual void deleteEntry(int ei);
    virtual ClusterTree* firstTreeForEntry(int ei) const;
    virtual void rebuildEntryOrder(ClusterTree* unused);

    ClusterTree* root() const { return static_cast<ClusterTree*>(root_); }
    int nLeaves() const { return n_; }

    // Records and order.
    bool initMisc(int level);
    int buildRecords(ClusterTree* t, int first);
    void rebuildRecords();
    void setOrder(ClusterTree* t, int first);
    int setOrderAndSize(ClusterTree* t, int first);
    void setOrderNA(ClusterTree* t);
    bool setEntriesByOrder();
    // True, or a failed check naming the first condition that does not hold.
    bool testIntegrity() const;
    // The same checks without failing: false with the condition's text in
    // `failed` (when given). Run on every tree read from outside.
    bool checkIntegrity(const char** failed = nullptr) const;
    // The node of record i (through parent and left-child bit), or null.
    ClusterTree* treeByIndex(int i) const;
    int clu_size(const ClusterTree* t) const { return pInfos_[t->index_].size_; }
    int order(const ClusterTree* t) const { return pInfos_[t->index_].order_; }

    // Entries and navigation.
    int nEnt() const;
    bool isGoodEntry(int ei) const { return ei >= 0 && ei < nEnt(); }
    ClusterTree* treeByEntry(int ei) const;
    int orderByEntry(int ei) const;
    int leafEntry(ClusterTree* t) const;
    ClusterTree* first(ClusterTree* t) const;
    ClusterTree* last(ClusterTree* t) const;
    ClusterTree* next(ClusterTree* t) const;
    ClusterTree* prev(ClusterTree* t) const;
    // Flags: 0x2 postorder, 0x4 all-or-nothing, 0x8 right child first.
    int forEachNode(ClusterTree* t, int (*fn)(ClusterTree*, void*), unsigned flags, void* data);
    VunBitSet getClosedNodes() const;
    VunBitSet getSelectedTrees() const;
    VunBitSet getSelectedEntries() const;

    // Removal.
    void deleteTree(ClusterTree* t);

    // Cutting and analysis.
    GVector<ClusterTree*> splitInto(int nGroups) const;
    GVector<ClusterTree*> splitInto(ClusterTree* t, int nGroups) const;
    bool isAfter(ClusterTree* t, double& bound) const;
    void splitToBound_h(ClusterTree* t, double bound, GVector<ClusterTree*>& out) const;
    void assignGroupsToBound_h(ClusterTree* t, double bound, int& count, int* groupOfPosition,
                               bool inGroup) const;
    void getSplitLevels(double* out) const;
    NumVector<double> getSplitLevelsTStats() const;
    int autoCut() const;
    bool copheneticMatrix_h(ClusterTree* t, DMatrixExport* mx) const;
    void leafDepths_h(ClusterTree* t, int* depths, int depth) const;
    GVector<ClusterTree*> getLeaves(ClusterTree* t) const;
    static double findMaxDistance(const GVector<ClusterTree*>& trees);
    ClusterTree* findCenter(ClusterTree* t, bool useDistances) const;
    int taxonEntry(ClusterTree* t, bool useDistances) const;
    NumVector<int> taxonEntries(ClusterTree* t, int n, bool useDistances) const;
    GVector<int> findTaxonEntriesToBound(double bound) const;
    GVector<VunColor> averageColor(ClusterTree* t) const;
    GVector<VunColor> color(ClusterTree* t) const;

    // Text forms.
    bool writeTextTree(UOStream* out, ClusterTree* t, WriteFormat format) const;
    VunString label(ClusterTree* t) const;
    VunString labelByEntry(int e) const;

    // Binary form. The node form is written and read without recursion; the
    // reader trusts nothing: an index outside the records, an index met
    // twice, a leaf index not below n_, an internal index below n_ or not
    // above its children's gives null. With `countedLeaves` (the k-centre
    // form) a leaf carries its member count in place of its index, and the
    // leaves are numbered in reading order by `leafCount`.
    bool writeBinaryTree(OBinStream* o, ClusterTree* t, bool countedLeaves = false) const;
    ClusterTree* readBinaryTree(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                                int& leafCount, bool countedLeaves = false);

    // The matrix and the agglomeration.
    static float** allocUpperMatrix(int n);
    static void freeUpperMatrix(float** rows);
    void allocMatrix(int n);
    void freeMatrix();
    bool setMatrix(int n, const double* const* rows);
    bool setMatrix(int n, const float* const* rows);
    bool setMatrix(const UMatrix<double>& mx);
    bool setMatrix(const UMatrix<float>& mx);
    static VunString typeName(int t);
    static int typeByName(const VunString& name);
    static VunString linkageTypeNameList();
    bool clusterize(MergeType type, ClusterProgressFn progress);
    static ClusterTree* clusterize_h(MergeType type, int n, float** dmx,
                                     NumVector<int>& precalcMinixV, ClusterProgressFn progress,
                                     const NumVector<int>& leafIndices);
    // Installs `r` (owned from now on) as the root; `size` -1 counts the
    // leaves; `leafSizes` empty or one positive weight per leaf.
    bool setNewTree(ClusterTree* r, int size, const NumVector<int>& leafSizes);
    bool growRandomCluster(int n);
    bool modifyDistance(double (*fn)(double));
    double sortBy_h(ClusterTree* t, double* values);
    void swapBranches_h(ClusterTree* t);
    int entryByInner(int i) const;

    // The farthest-first traversal.
    static ClusterTree* clusterizeFarthestFirst(VectorSet* vs, ClusterProgressFn progress,
                                                ClusterMessageFn info, ClusterMessageFn trace,
                                                int Kclus, double distCutoff,
                                                GVector<ClusterTree*>* centreTrees,
                                                NumVector<int>* membership);
    bool clusterizeVS(VectorSet* vs, ClusterProgressFn progress, ClusterMessageFn info);

    int mergeType_ = Unknown;
    ClusterRecord* pInfos_ = nullptr;
    double cutDist_ = 0;
    unsigned options_ = 0;
    int auxOption_ = 1;
    VunPen pen_ = VunPen(0x00010001);
    int display1_ = 0;
    int display2_ = 10;
    int display3_ = 20;
    int display4_ = 20;
    int display5_ = 0;
    VunStringVector extraStrings_;
    GVector<VunString> entryLabels_;
    GVector<GVector<VunColor>> entryColors_;
    GVector<VunString> nodeLabels_;
    GVector<int> nodeCentres_;
    int n_ = 0;
    float** dmx_ = nullptr;
    NumVector<int> precalcMinixV;
    std::unique_ptr<DMatrixExport> centroidSource_;
    Mapping mapEntryOrder_;
    GVector<ClusterRecord> info_;

protected:
    // info_ becomes 2 n_ - 1 new records and pInfos_ its data.
    void makeRecords();
};

// A new empty k-centre clustering (tree type 4), for the binary reader.
DMatrixCluster* makeKCluster();

// Element-wise byte average of two colour vectors; `b` at least as long as
// `a`.
GVector<VunColor> blendColorVectors(const GVector<VunColor>& a, const GVector<VunColor>& b);
