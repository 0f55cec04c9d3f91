// The cluster value, its packet form, its two constructors and the
// routines of its methods.
#include "module/cluster/vuncluster.h"

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/debug_env.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunmessages.h"
#include "containers/urefpointer.h"
#include "containers/vunmath.h"
#include "containers/vunmatrix.h"
#include "module/cluster/dmatrixexport.h"
#include "module/cluster/indextree.h"
#include "module/cluster/kcluster.h"
#include "sets/vectorset.h"
#include "sets/vunvectorset.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/scalarops.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// Wraps a finished clustering tree as a script value and answers the script calls made on it. A
// constructor routine parses its arguments, builds a DMatrixCluster or KCluster under a unique_ptr
// and hands it to a ClusterValue, which shares it with its copies through the count nofRef_. A
// method routine finds its value through the interpreter hook, asks the clustering for nodes,
// levels or distances, and packs the answer into a fresh value. Failures write a message first and
// then travel up as null, so a caller that receives null or false adds no second message.
constexpr int kFrameHead = 4;  // type code and subtype of the packet frame
// Results of the methods: ordinary values, but the level arrays carry 1.
constexpr unsigned kLevelFlags = 1;

// Returns null as a Value* so that a caller can report and leave in one expression; the
// constructors cast it to ClusterValue*, which keeps it null. The message goes through "%s\n", so
// a percent sign inside it would be printed as it stands.
Value* refuse(const char* message) {
    vun_wrer("%s\n", message);
    return nullptr;
}

// The cluster value on which the running method was called; null when the
// method runs on anything else.
ClusterValue* methodCluster(Interpreter* I) {
    // The hook table may have no methodObject entry, and getValue may yield null, so each stage is
    // tested before the next one uses its result. The dynamic_cast then turns a value of another
    // class into null.
    const VunHooks& hooks = vunHooks();
    auto* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    if (object != nullptr) object = object->getValue(I);
    return object != nullptr ? dynamic_cast<ClusterValue*>(object) : nullptr;
}

// The clustering of the running method's object; null after the message
// when there is none.
DMatrixCluster* methodClustering(Interpreter* I) {
    // Two failures are told apart here: no cluster value behind the call gives the general
    // argument error, while a cluster value that is blank or holds another kind of tree gets its
    // own message.
    ClusterValue* v = methodCluster(I);
    if (v == nullptr) {
        wrarer("");
        return nullptr;
    }
    DMatrixCluster* c = v->clustering();
    if (c == nullptr) refuse("cluster value holds no clustering");
    return c;
}

// A method without arguments: its clustering, null after the message.
DMatrixCluster* noArgumentMethod(int n, Value** arguments, Interpreter* I) {
    // The empty format admits an empty argument list. It is tested before the object is looked up,
    // so a call with surplus arguments reports that error even on a blank value.
    if (!gefuar(0, arguments, n, I, "")) {
        wrarer("");
        return nullptr;
    }
    return methodClustering(I);
}

// The node of index `i` through its record; null without a tree.
ClusterTree* nodeByIndex(const DMatrixCluster& c, int i) {
    // A binary tree with L leaves has 2L - 1 nodes, indexed 0 to 2L - 2. With 5 leaves the last
    // valid index is 8; with one leaf it is 0, so index 1 already gives null.
    if (c.root() == nullptr || i < 0 || i > 2 * c.nLeaves() - 2) return nullptr;
    return c.treeByIndex(i);
}

// The entries of `group` in tree order, 1-based, as an integer array.
Value* groupEntries(const DMatrixCluster& c, const ClusterTree* group) {
    // The entries below a node stand side by side in tree order, so its record needs just a start
    // and a length. With order_ 2 and size_ 3 the loop copies positions 2, 3 and 4 of the map; the
    // map's values are already 1-based and are taken unchanged.
    const ClusterRecord& rec = c.pInfos_[group->index_];
    const NumVector<int>& entryAt = c.mapEntryOrder_.BtoAVector();
    NumVector<int> entries(rec.size_);
    for (int k = 0; k < rec.size_; ++k) entries.refData()[k] = entryAt[rec.order_ + k];
    return new IarrayValue(entries, 1, kOrdinaryFlags);
}

// The cophenetic distances of the clustering above the diagonal, in row
// order; false without a tree.
bool copheneticVector(const DMatrixCluster& c, NumVector<double>& out) {
    if (c.root() == nullptr) return false;
    const int n = c.nEnt();
    // n entries have n(n-1)/2 pairs: 4 entries give 6 values, 0 or 1 entry gives none. The product
    // is formed in long because the vector's size is an int: 65536 entries still fit with
    // 2147450880 pairs, 65537 do not and throw.
    const long count = n > 1 ? long(n) * (n - 1) / 2 : 0;
    if (count > INT_MAX) throw EOutOfMemory();
    out = NumVector<double>(int(count), 0.0);
    DMatrixExport_AboveDiagV sink(count > 0 ? out.refData() : nullptr, n);
    return c.copheneticMatrix_h(c.root(), &sink);
}

// The one cluster of every pattern of a set of n >= 2 patterns, its
// centre the first centre of a farthest-first traversal.
KCluster* singleCluster(VectorSet* set) {
    const int n = set->size();
    NumVector<int> owner;
    ClusterTree* tree = DMatrixCluster::clusterizeFarthestFirst(set, vun_rdots, nullptr, nullptr, 1,
                                                                -1.0, nullptr, &owner);
    // One centre makes no node: the traversal hands back nothing to own,
    // and with no step to stop at it always runs to its end.
    VUN_CHECK(tree == nullptr);
    VUN_CHECK_TEXT(owner.size() == n, "membership_.size()==n");
    // The result is a tree of one leaf that stands for all n patterns: each pattern is a member of
    // leaf 0, the leaf's size is n, and the centre is the owner recorded for pattern 0. So nLeaves
    // is 1 while the entry count is n, and Split can then give one group at most.
    auto k = std::make_unique<KCluster>();
    k->membership_ = NumVector<int>(n, 0);
    k->name_ = VunString("kcenters");
    VUN_CHECK(k->setNewTree(new ClusterTree(0, 0.0), 1, NumVector<int>(1, n)));
    k->nodeCentres_ = GVector<int>(1, owner[0]);
    return k.release();
}

}  // namespace

// ---- the value --------------------------------------------------------------

ClusterValue::ClusterValue(int type) : Value(VType(type), kOrdinaryFlags) {}

ClusterValue::ClusterValue(IndexTreeRoot* clustering, int type)
    : Value(VType(type), kOrdinaryFlags) {
    hold(clustering);
}

ClusterValue::~ClusterValue() { drop(); }

KClusterValue::~KClusterValue() = default;

// Overwrites clus_ without letting go of an earlier tree, so it may run only on a value that holds
// none: in a constructor, or right after drop(). Null is accepted and leaves the value blank.
void ClusterValue::hold(IndexTreeRoot* clustering) {
    clus_ = clustering;
    if (clus_ != nullptr) ++clus_->nofRef_;
}

// Whoever takes the count to zero deletes the tree. Clearing clus_ afterwards makes a second call
// harmless, which the destructor relies on when from_bin_packet has dropped a tree and read no new
// one.
void ClusterValue::drop() {
    if (clus_ == nullptr) return;
    VUN_CHECK_TEXT(clus_->nofRef_ > 0, "(clus_)->nofRef_ >0");
    if (--clus_->nofRef_ == 0) delete clus_;
    clus_ = nullptr;
}

// The type code is tested before the cast, so a root of another tree type gives null here even
// though the value still holds it, and can still print it and send it in a packet.
DMatrixCluster* ClusterValue::clustering() const {
    if (clus_ == nullptr) return nullptr;
    if (clus_->type_ != IndexTreeRoot::tyCluster && clus_->type_ != IndexTreeRoot::tyKCluster)
        return nullptr;
    return dynamic_cast<DMatrixCluster*>(clus_);
}

// Copying costs no tree work, since the new value only adds a reference. The type code is left at
// its default, so a copy of a type 86 value has type 85.
Value* ClusterValue::makeCopy() { return copyAttlist(this, new ClusterValue(clus_)); }

int ClusterValue::size(int, int) {
    const DMatrixCluster* c = clustering();
    return c != nullptr ? c->nEnt() : 0;
}

// Writes through the root itself rather than clustering(), so a held tree of another type has a
// text too.
VunString ClusterValue::asString(const char*, const char*) {
    if (clus_ == nullptr) return VunString("");
    UOStrStream out;
    clus_->write(&out, IndexTreeRoot::wfInternal);
    return out.str_;
}

// The record is written to memory first, because its length is needed for the frame and a failed
// write must leave `frame` alone. The type code fills bytes 0 and 1, the subtype bytes 2 and 3,
// and the record follows: a 100-byte record makes a frame of 104.
int ClusterValue::get_packet_size_str(VunString& frame) {
    if (clus_ == nullptr) return 0;
    OBinStream record;
    if (!clus_->writeBinary(&record)) return 0;
    const VunString& body = record.data();
    std::vector<char> bytes(size_t(kFrameHead) + size_t(body.length()));
    putPacket16(bytes.data(), type());
    putPacket16(bytes.data() + 2, subtype());
    if (body.length() > 0) std::copy(body.cs(), body.cs() + body.length(), bytes.data() + 4);
    frame = VunString(bytes.data(), int(bytes.size()));
    return frame.length();
}

// The old tree goes before the length is tested, so a packet too short for its head leaves the
// value blank. With `left` at 104 the stream sees 100 bytes; if the record uses 90 of them, the
// result is 94 and the caller can go on from there.
int ClusterValue::from_bin_packet(char* in, int left, int, int) {
    drop();
    if (left < kFrameHead) return 0;
    // The record is read only within the packet's own bytes.
    IBinStream record(in + kFrameHead, left - kFrameHead);
    hold(IndexTreeRoot::createFromBinary(&record));
    return kFrameHead + int(record.nofReadBytes());
}

// ---- groups and centres -------------------------------------------------------

namespace {

// The groups that the arguments ask for: a number of groups (exact
// integer) or a distance bound (exact real). False after the message.
bool readGroups(const DMatrixCluster& c, int n, Value** arguments, Interpreter* I,
                GVector<ClusterTree*>& groups) {
    // The kind of number decides its meaning: 3 asks for three groups, 3.0 for the groups that a
    // cut at distance 3.0 leaves. The integer form is tried first. Its limit is the number of
    // leaves, not of entries, so a clustering around 4 centres of 100 patterns splits into 4
    // groups at most.
    groups = GVector<ClusterTree*>(0);
    int count = 0;
    double bound = 0.0;
    if (gefuar(0, arguments, n, I, "z", &count)) {
        if (count < 1 || count > c.nLeaves()) {
            refuse("wrong number of groups for split");
            return false;
        }
        groups = c.splitInto(count);
        return true;
    }
    if (gefuar(0, arguments, n, I, "Z", &bound)) {
        c.splitToBound_h(c.root(), bound, groups);
        return true;
    }
    wrarer("");
    return false;
}

}  // namespace

// The array is made after readGroups has succeeded, so a refused argument leaves no half-built
// value behind. Its elements follow the order of `groups`, the same order that Centers uses, so
// for equal arguments element i of both results belongs to the same group.
Value* ClusterValue::Split(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = clustering();
    if (c == nullptr) return refuse("cluster value holds no clustering");
    GVector<ClusterTree*> groups;
    if (!readGroups(*c, n, arguments, I, groups)) return nullptr;
    Value* result = makeArrayValue(VTIarray);
    for (const ClusterTree* g : groups) result->Insert(groupEntries(*c, g), "", -1, false);
    return result;
}

Value* ClusterValue::Centers(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = clustering();
    if (c == nullptr) return refuse("cluster value holds no clustering");
    GVector<ClusterTree*> groups;
    if (!readGroups(*c, n, arguments, I, groups)) return nullptr;
    NumVector<int> centres(groups.size());
    // The flag true asks for the entry number as scripts count it, from 1; DMatrixCluster::label
    // passes false because it uses the entry as an index.
    for (int i = 0; i < groups.size(); ++i) centres.refData()[i] = c->taxonEntry(groups[i], true);
    return new IarrayValue(centres, 1, kOrdinaryFlags);
}

// ---- constructors -------------------------------------------------------------

ClusterValue* clusterMatrix(MatrixValue* m, const VunString& linkage) {
    const FloatMatrix& rows = m->floatMatrix();
    if (rows.sizeRow != rows.sizeCol)
        return static_cast<ClusterValue*>(refuse("square (symmetric) matrix required"));
    // A name that is not a linkage is caught by the range test, which depends on Single and
    // UPGMCcorr staying the first and last of the accepted enumerators.
    const int type = DMatrixCluster::typeByName(linkage);
    if (type < DMatrixCluster::Single || type > DMatrixCluster::UPGMCcorr)
        return static_cast<ClusterValue*>(refuse("unknown linkage type"));
    // The unique_ptr frees the clustering on the early returns below; release() gives it up once
    // the work is done, and the new value's reference then keeps it alive.
    auto c = std::make_unique<DMatrixCluster>(IndexTreeRoot::tyCluster);
    if (!c->setMatrix(rows.sizeRow, rows.data))
        return static_cast<ClusterValue*>(refuse("empty data set"));
    // Nothing but the user's interrupt stops a clustering of a good matrix.
    if (!c->clusterize(DMatrixCluster::MergeType(type), vun_rdots))
        return static_cast<ClusterValue*>(refuse("clustering interrupted"));
    return new ClusterValue(c.release());
}

// The order of the tests picks the message: an empty set with K = 3 is told that K exceeds the
// data size, and only K = 0 reaches "empty data set". One cluster over several patterns takes its
// own path because a traversal with one centre builds no tree node; a single pattern goes the
// general way.
ClusterValue* clusterSet(VectorSet* set, int K) {
    const int n = set->size();
    if (K < 0) return static_cast<ClusterValue*>(refuse("negative number of clusters"));
    if (K > n)
        return static_cast<ClusterValue*>(refuse("requested number of clusters exceeds data size"));
    if (n == 0) return static_cast<ClusterValue*>(refuse("empty data set"));
    if (K == 1 && n > 1) return new ClusterValue(singleCluster(set));
    auto k = std::make_unique<KCluster>();
    if (!k->clusterizeFarthestFirst(set, K == 0 ? n : K, -1.0, vun_rdots, nullptr, nullptr)) {
        // An interrupted traversal leaves out its closing call; it is made
        // here, so the interrupt ends with this clustering.
        vun_rdots("\n", -1);
        return static_cast<ClusterValue*>(refuse("clustering interrupted"));
    }
    return new ClusterValue(k.release());
}

// ---- method routines ------------------------------------------------------------

Value* fCluster_set(int n, Value** arguments, Interpreter* I) {
    Value* data = nullptr;
    // These initial values are the defaults: an empty distance name and K = 0, which clusterSet
    // reads as one centre per pattern.
    VunString dist("");
    int K = 0;
    if (!gefuar(0, arguments, n, I, "_si", &data, &dist, &K)) return wrarer("");
    // The reference pointer keeps the pattern set alive while clusterSet works on it and lets go
    // of it on either return.
    URefPointer<VectorSet> set(makeNewVectorSetFromValue(data, dist));
    if (set.ptr() == nullptr) return refuse("unsupported data type");
    return clusterSet(set.ptr(), K);
}

Value* fCluster_Ms(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    VunString linkage("upgma");
    if (!gefuar(0, arguments, n, I, "Ms", &matrix, &linkage)) return wrarer("");
    return clusterMatrix(static_cast<MatrixValue*>(matrix), linkage);
}

Value* fClusterMin(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    // The first merge: the node of the lowest internal index.
    const ClusterTree* first = nodeByIndex(*c, c->nLeaves());
    return newFastReal(I, first != nullptr && c->nLeaves() > 1 ? first->dist_ : 0.0);
}

Value* fClusterMax(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    return newFastReal(I, c->root() != nullptr ? c->root()->dist_ : 0.0);
}

Value* fClusterLevels(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    // L leaves are joined by L - 1 merges, and getSplitLevels writes into the buffer without being
    // told its size, so the count must match. A tree of 4 leaves gives 3 levels; one leaf or no
    // tree gives an empty array.
    const int count = c->root() != nullptr && c->nLeaves() > 1 ? c->nLeaves() - 1 : 0;
    NumVector<double> levels(count, 0.0);
    if (count > 0) c->getSplitLevels(levels.refData());
    return new RarrayValue(levels, true, kLevelFlags);
}

Value* fClusterDepths(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    if (c->root() == nullptr) return new IarrayValue(0, 0, kOrdinaryFlags);
    // Sized by entries, not leaves, since a leaf of a k-centre tree can stand for several entries.
    // The root counts as depth 0.
    NumVector<int> depths(c->nEnt(), 0);
    if (depths.size() > 0) c->leafDepths_h(c->root(), depths.refData(), 0);
    return new IarrayValue(depths, 0, kOrdinaryFlags);
}

Value* fClusterTLevels(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    NumVector<double> levels = c->getSplitLevelsTStats();
    return new RarrayValue(levels, true, kLevelFlags);
}

Value* fClusterAutoCut(int n, Value** arguments, Interpreter* I) {
    VunString type("");
    if (!gefuar(0, arguments, n, I, "s", &type)) return wrarer("");
    const DMatrixCluster* c = methodClustering(I);
    if (c == nullptr) return nullptr;
    // Without a tree the answer is 1, and autoCut is not called.
    return newFastInt(I, c->root() != nullptr ? c->autoCut() : 1);
}

// Leaves the arguments and the test for a blank value to ClusterValue::Split, which the global
// form fSplit_U shares.
Value* fClusterSplit(int n, Value** arguments, Interpreter* I) {
    ClusterValue* v = methodCluster(I);
    return v != nullptr ? v->Split(n, arguments, I) : wrarer("");
}

Value* fClusterCenters(int n, Value** arguments, Interpreter* I) {
    ClusterValue* v = methodCluster(I);
    return v != nullptr ? v->Centers(n, arguments, I) : wrarer("");
}

Value* fClusterCopheneticMatrix(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    if (c->root() == nullptr) return new MatrixValue(0, 0, kOrdinaryFlags);
    const int entries = c->nEnt();
    // The sink writes straight into the cells of the result. When the export fails, that partly
    // filled matrix is released and an empty one is returned in its place.
    auto* m = new MatrixValue(entries, entries, kOrdinaryFlags);
    DMatrixExport_D sink(m->floatMatrix().data, entries, entries);
    if (c->copheneticMatrix_h(c->root(), &sink)) return m;
    m->release();
    return new MatrixValue(0, 0, kOrdinaryFlags);
}

Value* fClusterCopheneticVector(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    NumVector<double> v;
    if (!copheneticVector(*c, v)) return new RarrayValue(0, 0.0, kOrdinaryFlags);
    return new RarrayValue(v, true, kOrdinaryFlags);
}

namespace {

// The two cophenetic vectors that DistanceTo and Corr compare: this
// clustering's and the argument's (another clustering's, or a square
// matrix's cells above the diagonal). False after the message.
bool comparedVectors(int n, Value** arguments, Interpreter* I, NumVector<double>& own,
                     NumVector<double>& other) {
    // The cluster form is tried before the matrix form. Both fill `other` with cells above the
    // diagonal in the same row order as `own`, so equal indexes mean the same pair of entries; for
    // 4 entries these are 1-2, 1-3, 1-4, 2-3, 2-4 and 3-4.
    Value* arg = nullptr;
    bool hasOther = false;
    if (gefuar(0, arguments, n, I, "U", &arg)) {
        const DMatrixCluster* c = static_cast<ClusterValue*>(arg)->clustering();
        if (c == nullptr) return refuse("cluster value holds no clustering"), false;
        hasOther = copheneticVector(*c, other);
    } else if (gefuar(0, arguments, n, I, "M", &arg)) {
        const FloatMatrix& m = static_cast<MatrixValue*>(arg)->floatMatrix();
        if (m.sizeRow != m.sizeCol) return wrarer(""), false;
        other = NumVector<double>::aboveDiag(m.sizeRow, m.data);
        hasOther = true;
    } else {
        return wrarer(""), false;
    }
    const DMatrixCluster* c = methodClustering(I);
    if (c == nullptr) return false;
    const bool hasOwn = copheneticVector(*c, own);
    // Two clusterings without a tree pass as equal and empty, which makes their distance 0. One
    // with a tree and one without are refused even if both vectors are empty.
    if (hasOwn != hasOther || own.size() != other.size()) return refuse("size mismatch"), false;
    return true;
}

}  // namespace

Value* fClusterDistanceTo(int n, Value** arguments, Interpreter* I) {
    NumVector<double> own, other;
    if (!comparedVectors(n, arguments, I, own, other)) return nullptr;
    // The Euclidean distance between the two vectors: differences of 3 and 4 give 5.
    // comparedVectors has made sure that the sizes agree, so one index serves both.
    double sum = 0.0;
    for (int i = 0; i < own.size(); ++i) {
        const double d = own[i] - other[i];
        sum += d * d;
    }
    return newFastReal(I, std::sqrt(sum));
}

Value* fClusterCorr(int n, Value** arguments, Interpreter* I) {
    NumVector<double> own, other;
    if (!comparedVectors(n, arguments, I, own, other)) return nullptr;
    bool defined = true;
    const double r = vunCorr(own.size(), own.getData(), other.getData(), true, nullptr, &defined);
    // A correlation can be undefined, as for a vector whose values are all equal; the script then
    // gets 0 instead of an unusable number.
    return newFastReal(I, defined ? r : 0.0);
}

Value* fClusterGKGamma(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    return refuse("Not suppoorted in this version");
}

Value* fClusterExportNewick(int n, Value** arguments, Interpreter* I) {
    const DMatrixCluster* c = noArgumentMethod(n, arguments, I);
    if (c == nullptr) return nullptr;
    UOStrStream out;
    // A clustering without a tree still gives the closing ";", since its body writes nothing and
    // reports success.
    c->write(&out, IndexTreeRoot::wfNewick);
    return new StringValue(out.str_, kOrdinaryFlags);
}

Value* fSplit_U(int n, Value** arguments, Interpreter* I) {
    Value* value = nullptr;
    if (!gefuar(0, arguments, n, I, "U?", &value)) return wrarer("");
    // Steps over the cluster itself, so Split sees what a method call would give it: for the
    // arguments (c, 3), n is 2 here and Split receives 1 argument, the 3.
    return static_cast<ClusterValue*>(value)->Split(n - 1, arguments + 1, I);
}
