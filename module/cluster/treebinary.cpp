// The binary tree record: the record frame of IndexTreeRoot, the body of a
// clustering, the node forms and the style form, and the deep copy made
// through them. The reader trusts no count, index or length it finds.
#include <climits>
#include <memory>
#include <vector>

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "module/cluster/indextree.h"

namespace {

// Moves past `n` bytes when they lie inside the buffer; otherwise stays.
void skipWithin(IBinStream* in, unsigned long n) {
    // A count above LONG_MAX would turn negative in the cast, so it is dropped here and the stream
    // stays put.
    if (n <= (unsigned long)LONG_MAX) in->skip(long(n));
}

// A leaf takes 2 bytes of flags and 4 of index, 6 in all; an internal node adds an 8-byte
// distance, giving 14. Styles are counted in neither.
constexpr unsigned kLeafFormSize = 6;
constexpr unsigned kNodeFormSize = 14;

}  // namespace

// ---- styles

unsigned ClusterStyle::sizeBinary() {
    // The key bit is derived from styleKey_ here, while the label, colour and number bits are
    // taken as they stand. The call therefore changes styleFlags_ besides returning a size.
    styleFlags_ =
        styleKey_ != 0 ? setBit_f(styleFlags_, kHasKey) : clearBit_f(styleFlags_, kHasKey);
    // The 4 is the flags word; the size word in front of it is not counted. A style with just a
    // key and a number gives 4 + 4 + 4 = 12.
    unsigned size = 4;
    if (styleFlags_ & kHasKey) size += 4;
    if (styleFlags_ & kHasLabel) size += unsigned(OBinStream::sizeOf(styleLabel_));
    if (styleFlags_ & kHasColor) size += 4;
    if (styleFlags_ & kHasNumber) size += 4;
    return size;
}

bool ClusterStyle::writeBinary(OBinStream* o) {
    // Has to run before the flags are written, since it may still flip kHasKey and the flags must
    // match the fields that follow.
    const unsigned size = sizeBinary();
    if (!(o->write4(size) && o->write4(styleFlags_))) return false;
    if ((styleFlags_ & kHasKey) && !o->write4(styleKey_)) return false;
    if ((styleFlags_ & kHasLabel) && !styleLabel_.writeBinary(o)) return false;
    if ((styleFlags_ & kHasColor) && !styleColor_.writeBinary_old(o)) return false;
    if ((styleFlags_ & kHasNumber) && !o->write4(styleNumber_)) return false;
    return true;
}

bool ClusterStyle::readBinary(IBinStream* in) {
    unsigned size = 0;
    if (!in->read4(size)) return false;
    // Taken after the size word, because the stored size leaves that word out.
    const long start = in->nofReadBytes();
    if (!in->read4(styleFlags_)) return false;
    // The fields carry no tags, so the flags alone tell which ones follow, in this fixed order. A
    // field whose bit is clear keeps its present value.
    if ((styleFlags_ & kHasKey) && !in->read4(styleKey_)) return false;
    if ((styleFlags_ & kHasLabel) && !styleLabel_.readBinary(in)) return false;
    if ((styleFlags_ & kHasColor) && !styleColor_.readBinary_old(in)) return false;
    if ((styleFlags_ & kHasNumber) && !in->read4(styleNumber_)) return false;
    const long used = in->nofReadBytes() - start;
    // Using more than the announced size fails. Using less is accepted: with size 20 and 12 bytes
    // used, the 8 left over are skipped, so a longer style form still reads.
    if (used > long(size)) return false;
    skipWithin(in, size - (unsigned long)used);
    return true;
}

// ---- the record frame

bool IndexTreeRoot::writeBinary(OBinStream* o) const {
    if (!o->write4((unsigned)type_)) return false;
    // A tyUnknown record is the type word alone; createFromBinary stops at the same point.
    if (type_ == tyUnknown) return true;
    BinSizeTag tag;
    // The chunk length spans version, name and body, so it can be filled in only after the body
    // has been written.
    return tag.write8BeginChunk(o) && o->write4((unsigned)binVer_) && name_.writeBinary_old(o) &&
           writeBinaryBody(o) && tag.update8EndChunk(o);
}

// The caller owns the result; null means the record was cut short or broke a rule. A framed record
// of a type other than tyCluster and tyKCluster is no error: its body is skipped by length and a
// tyUnknown object with the stored name comes back.
IndexTreeRoot* IndexTreeRoot::createFromBinary(IBinStream* in) {
    unsigned type = 0;
    if (!in->read4(type)) return nullptr;
    if (type == tyUnknown) return new IndexTreeRoot(tyUnknown);
    unsigned long length = 0;
    if (!in->read8(length)) return nullptr;
    if (length == 0) return new IndexTreeRoot(tyUnknown);
    const long start = in->nofReadBytes();
    unsigned version = 0;
    VunString name;
    if (!(in->read4(version) && name.readBinary_old(in))) return nullptr;

    std::unique_ptr<IndexTreeRoot> made;
    if (type == tyCluster || type == tyKCluster) {
        std::unique_ptr<DMatrixCluster> cluster(type == tyCluster ? new DMatrixCluster(tyCluster)
                                                                  : makeKCluster());
        if (!cluster) return nullptr;
        const unsigned long used = (unsigned long)(in->nofReadBytes() - start);
        // With length 100 and 12 bytes used, the body gets 88. The unsigned subtraction would wrap
        // if used exceeded length, so that case comes first and passes -1, which initFromBinary
        // refuses.
        const long rest = used > length                            ? -1
                          : length - used > (unsigned long)INT_MAX ? INT_MAX
                                                                   : long(length - used);
        if (!cluster->initFromBinary(in, version, int(rest))) return nullptr;
        // A tree read from outside is handed out only when it is whole.
        if (cluster->root() != nullptr && !cluster->checkIntegrity()) return nullptr;
        made = std::move(cluster);
    } else {
        made = std::make_unique<IndexTreeRoot>(tyUnknown);
    }
    made->name_ = name;
    const unsigned long used = (unsigned long)(in->nofReadBytes() - start);
    // The limit given to initFromBinary does not bound its single reads, so a body that ran past
    // its frame is caught here. Skipping the rest leaves the stream at the end of the record.
    if (used > length) return nullptr;
    skipWithin(in, length - used);
    return made.release();
}

IndexTreeRoot* IndexTreeRoot::makeCopy() const {
    // Going through the record means the copy passes the same checks as a stored tree and shares
    // no nodes with this one.
    OBinStream o;
    if (!writeBinary(&o)) return nullptr;
    const VunString bytes = o.data();
    IBinStream in(bytes);
    return createFromBinary(&in);
}

// ---- the clustering body

bool DMatrixCluster::writeBinaryBody(OBinStream* o) const {
    if (!(o->write4(n_) && o->write4((unsigned)mergeType_) && o->write4(options_) &&
          o->write4((unsigned)auxOption_)))
        return false;
    if (root() != nullptr) {
        // Both form sizes are stored so that a reader can step over bytes added to either form
        // later.
        if (!(o->write4(kLeafFormSize) && o->write4(kNodeFormSize) && writeBinaryRoot(o)))
            return false;
    } else {
        // The reader takes n_ > 0 as the sign that sizes and nodes follow, so a missing tree has
        // to go with n_ of 0.
        VUN_CHECK_TEXT(n_ == 0, "n_==0");
    }
    return pen_.writeBinary(o) && o->write4(display5_) && o->write4(display3_) &&
           o->write4(display4_) && o->write4(display1_) && o->write4(display2_) &&
           o->write8(cutDist_) && extraStrings_.writeBinary_old(o);
}

bool DMatrixCluster::initFromBinary(IBinStream* in, unsigned binVer, int sizeLimit) {
    if (sizeLimit < 0) return false;
    const long start = in->nofReadBytes();
    // Version 0 has no body to read: nothing is taken from the stream, and an existing tree just
    // gets its positions set.
    if (binVer == 0) {
        if (root() != nullptr) setOrder(root(), 0);
        return true;
    }
    unsigned mergeType = 0, options = 0, auxOption = 0;
    if (!(in->read4(n_) && in->read4(mergeType) && in->read4(options) && in->read4(auxOption)))
        return false;
    mergeType_ = mergeType < 10 ? int(mergeType) : Unknown;
    options_ = options;
    auxOption_ = int(auxOption);
    if (n_ < 0) return false;
    if (n_ > 0) {
        unsigned leafSize = 0, nodeSize = 0;
        if (!(in->read4(leafSize) && in->read4(nodeSize))) return false;
        // n leaves take at least 6n + 14(n - 1) bytes: a count the buffer
        // cannot hold is refused before the records are made.
        const long needed = long(kLeafFormSize) * n_ + long(kNodeFormSize) * (n_ - 1);
        if (needed > in->bytesLeft()) return false;
        // Must precede readBinaryRoot, which refuses to run unless there are exactly 2n - 1
        // records to fill.
        makeRecords();
        int leafCount = 0;
        if (!readBinaryRoot(in, leafSize, nodeSize, leafCount)) return false;
    }
    // Positions depend on the leaf sizes and the final shape, so they are set once the whole tree
    // is linked, and the entry order after them.
    if (root() != nullptr) {
        setOrder(root(), 0);
        rebuildEntryOrder(nullptr);
    }
    // A body may end right after the tree. The display fields, cutDist_ and strings then keep
    // their values, and initMisc gets 1 instead of 2.
    if (in->nofReadBytes() - start >= sizeLimit) return initMisc(1);
    VunStringVector extra;
    if (!(pen_.readBinary(in) && in->read4(display5_) && in->read4(display3_) &&
          in->read4(display4_) && in->read4(display1_) && in->read4(display2_) &&
          in->read8(cutDist_) && extra.readBinary_old(in)))
        return false;
    // Only the first stored string is kept; an empty list still yields one element.
    extraStrings_ = VunStringVector();
    extraStrings_.append(extra.size() > 0 ? extra[0] : VunString(""));
    return initMisc(2);
}

bool DMatrixCluster::writeBinaryRoot(OBinStream* o) const { return writeBinaryTree(o, root()); }

bool DMatrixCluster::readBinaryRoot(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                                    int& leafCount) {
    ClusterTree* tree = readBinaryTree(in, leafSize, nodeSize, leafCount);
    // A well-formed tree with too few leaves would leave records unfilled, so it is freed and
    // root_ becomes null.
    if (tree != nullptr && leafCount != n_) {
        delete tree;
        tree = nullptr;
    }
    root_ = tree;
    return root_ != nullptr;
}

// ---- the node form

bool DMatrixCluster::writeBinaryTree(OBinStream* o, ClusterTree* t, bool countedLeaves) const {
    // An internal node is met twice: for its head, and after its subtrees
    // for its distance and style.
    std::vector<std::pair<ClusterTree*, bool>> stack{{t, false}};
    // For leaves 0, 1, 2 with node 3 = (0, 1) and node 4 = (3, 2), the stream holds head 4, head
    // 3, leaf 0, leaf 1, tail 3, leaf 2, tail 4.
    while (!stack.empty()) {
        auto [n, tail] = stack.back();
        stack.pop_back();
        ClusterRecord& rec = pInfos_[n->index_];
        if (!tail) {
            // The two low bits are borrowed for the stream: 0x1 marks an internal node, 0x2 a
            // style. They are cleared first so that the record's own bits cannot pass for them.
            unsigned flags = clearBit_f(rec.recFlags_, 0x3);
            if (!n->isLeaf()) flags |= 0x1;
            if (rec.style_) flags |= 0x2;
            // With countedLeaves a leaf stores its entry count in place of its index; the reader
            // then numbers the leaves in the order it meets them.
            const int field = countedLeaves && n->isLeaf() ? rec.size_ : n->index_;
            if (!(o->write2((unsigned short)flags) && o->write4(field))) return false;
            if (!n->isLeaf()) {
                // Pushed in reverse: the left subtree pops first, then the right, then the tail.
                stack.push_back({n, true});
                stack.push_back({n->r(), false});
                stack.push_back({n->l(), false});
                continue;
            }
        } else if (!o->write8(n->dist_)) {
            return false;
        }
        if (rec.style_ && !rec.style_->writeBinary(o)) return false;
    }
    return true;
}

ClusterTree* DMatrixCluster::readBinaryTree(IBinStream* in, unsigned leafSize, unsigned nodeSize,
                                            int& leafCount, bool countedLeaves) {
    struct Pending {
        int index;
        // Owning pointers here and in `done` free the finished subtrees on every early return.
        std::unique_ptr<ClusterTree> left;
    };
    const int nRecords = 2 * n_ - 1;
    // Leaves use indices 0 to n - 1 and internal nodes n to 2n - 2, so n = 3 needs 5 records. Each
    // index is accepted once, which also bounds the number of heads read.
    if (nRecords < 1 || info_.size() != nRecords) return nullptr;
    std::vector<bool> seen(static_cast<size_t>(nRecords), false);
    std::vector<Pending> stack;
    std::unique_ptr<ClusterTree> done;

    // Reads a node's flags and index field and prepares its record. A leaf
    // is read whole into `done`; an internal node waits on the stack.
    auto readHead = [&]() -> bool {
        unsigned short flags = 0;
        int field = 0;
        if (!(in->read2(flags) && in->read4(field))) return false;
        const bool internal = (flags & 0x1) != 0;
        const int index = countedLeaves && !internal ? leafCount : field;
        if (index < 0 || index >= nRecords || seen[size_t(index)]) return false;
        if (internal ? index < n_ : index >= n_) return false;
        seen[size_t(index)] = true;
        ClusterRecord& rec = pInfos_[index];
        // The style is created empty here and filled later: right after the head for a leaf, after
        // the distance for an internal node.
        if (flags & 0x2) rec.style_ = std::make_unique<ClusterStyle>();
        rec.recFlags_ = (unsigned short)clearBit_f(flags, 0x3);
        if (internal) {
            stack.push_back({index, nullptr});
            return true;
        }
        // A counted leaf holds at least one entry.
        if (countedLeaves && field < 1) return false;
        rec.size_ = countedLeaves ? field : 1;
        if (leafSize < kLeafFormSize) return false;
        skipWithin(in, leafSize - kLeafFormSize);
        done = std::make_unique<ClusterTree>(index, 0.0);
        ++leafCount;
        return !rec.style_ || rec.style_->readBinary(in);
    };

    if (!readHead()) return nullptr;
    while (true) {
        // No finished subtree is at hand, so the next bytes must be a head. Otherwise the finished
        // one is the whole tree, a left child or a right child, tested in that order.
        if (!done) {
            if (!readHead()) return nullptr;
            continue;
        }
        if (stack.empty()) return done.release();
        Pending& top = stack.back();
        // Moving `done` away empties it, which makes the next round read the right subtree.
        if (!top.left) {
            top.left = std::move(done);
            continue;
        }
        double dist = 0;
        if (!in->read8(dist) || nodeSize < kNodeFormSize) return nullptr;
        skipWithin(in, nodeSize - kNodeFormSize);
        const int index = top.index;
        // Plain pointers are taken now because the owners are emptied when the node is built;
        // index is copied because the pop ends the life of `top`.
        ClusterTree* left = top.left.get();
        ClusterTree* right = done.get();
        // A parent's index must exceed those of both children; splitInto relies on this order.
        if (index <= left->index_ || index <= right->index_) return nullptr;
        auto node = std::make_unique<ClusterTree>(top.left.release(), done.release(), index, dist);
        stack.pop_back();
        ClusterRecord& lr = pInfos_[left->index_];
        ClusterRecord& rr = pInfos_[right->index_];
        lr.parentNode_ = node.get();
        lr.recFlags_ = (unsigned short)setBit_f(lr.recFlags_, ClusterRecord::kLeftChild);
        rr.parentNode_ = node.get();
        rr.recFlags_ = (unsigned short)clearBit_f(rr.recFlags_, ClusterRecord::kLeftChild);
        ClusterRecord& rec = pInfos_[index];
        if (long(lr.size_) + rr.size_ > INT_MAX) return nullptr;
        rec.size_ = lr.size_ + rr.size_;
        if (rec.style_ && !rec.style_->readBinary(in)) return nullptr;
        done = std::move(node);
    }
}
