// The weighted sums, copies, subsets and the binary body of MixedVectorSet,
// and the vector of counted set pointers that holds its members.
#include "sets/mixedvectorset.h"

#include "base/ubinstream.h"
#include "values/nullvalues.h"

// Pairs with the extern template at the end of the header: files that include it do not
// instantiate this vector themselves and link to the code emitted here.
template class GVector<URefPointer<VectorSet>>;

namespace {

// Fewest bytes of one member in the body: its weight and the shortest form
// of a set (an older-form mixed set of version 0: two bytes).
constexpr long kMinMemberBytes = 8 + 2;

// Mixed sets being read, one inside the other. One thread reads at a time.
int readNesting = 0;

// Counts a level for as long as it lives, so each return of the reader, failed or not, gives the
// level back. Copying is deleted because a copy would decrement without having incremented.
struct NestingLevel {
    NestingLevel() { ++readNesting; }
    ~NestingLevel() { --readNesting; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

}  // namespace

MixedVectorSet::MixedVectorSet() : members_(0), weights_(0) {}

MixedVectorSet::~MixedVectorSet() {
    weights_.destroy();
    members_.destroy();
}

// f receives the member and its index; the two-set forms need the index to fetch the partner
// member of `other`. With weights 0.5 and 2 and member values 4 and 3 the sum is 2 + 6 = 8.
// Without members it is 0.
template <class F>
double MixedVectorSet::weighted(F f) const {
    double sum = 0.0;
    const URefPointer<VectorSet>* members = members_.getData();
    const double* weights = weights_.getData();
    for (int k = 0; k < members_.size(); ++k) sum += weights[k] * f(members[k].ptr(), k);
    return sum;
}

// Tests only that `other` is a mixed set long enough to have a member k. Whether the two members
// are of one kind is left to the member's own two-set operation.
VectorSet* MixedVectorSet::otherMember(VectorSet* other, int k) {
    VUN_CHECK_TEXT(other && other->type() == PatternMixedVector &&
                       k < static_cast<MixedVectorSet*>(other)->memberCount(),
                   "other->compatibleWith(this)");
    return static_cast<MixedVectorSet*>(other)->member(k);
}

int MixedVectorSet::calcVectorDim() const {
    int dim = 0;
    for (int k = 0; k < members_.size(); ++k) dim += member(k)->vectorDim();
    return dim;
}

// Walks the members until column c falls into one, then asks that member for the column counted
// from its own start. With dimensions 3 and 2, c = 4 becomes column 1 of the second member. A
// column past the end goes to the last member too, which gets the excess index and applies its own
// range check.
NumVector<double> MixedVectorSet::colAsRVector(int c) const {
    VUN_CHECK_TEXT(c >= 0 && members_.size() > 0, "c>=0 && members_.size()>0");
    const int last = members_.size() - 1;
    int start = 0;
    for (int k = 0;; ++k) {
        const int d = member(k)->vectorDim();
        if (c < start + d || k == last) return member(k)->colAsRVector(c - start);
        start += d;
    }
}

// vsize is an upper bound here: a longer buffer is accepted and its tail left untouched. On false,
// the coordinates of earlier members have already been written to out.
bool MixedVectorSet::asRVector(int i, double* out, int vsize) const {
    int n = 0;
    for (int k = 0; k < members_.size(); ++k) {
        const int d = member(k)->vectorDim();
        VUN_CHECK_TEXT(n + d <= vsize, "(n+d <= vsize)");
        if (!member(k)->asRVector(i, out + n, d)) return false;
        n += d;
    }
    return true;
}

double MixedVectorSet::ip(int i, int j) const {
    return weighted([i, j](VectorSet* m, int) { return m->ip(i, j); });
}

double MixedVectorSet::ip(int i, VectorSet* other, int j) const {
    return weighted([=](VectorSet* m, int k) { return m->ip(i, otherMember(other, k), j); });
}

double MixedVectorSet::sqrNorm(int i) const {
    return weighted([i](VectorSet* m, int) { return m->sqrNorm(i); });
}

double MixedVectorSet::sqrDist(int i, int j) const {
    return weighted([i, j](VectorSet* m, int) { return m->sqrDist(i, j); });
}

double MixedVectorSet::sqrDist(int i, VectorSet* other, int j) const {
    return weighted([=](VectorSet* m, int k) { return m->sqrDist(i, otherMember(other, k), j); });
}

double MixedVectorSet::siml(int i, int j) const {
    return weighted([i, j](VectorSet* m, int) { return m->siml(i, j); });
}

double MixedVectorSet::siml(int i, VectorSet* other, int j) const {
    return weighted([=](VectorSet* m, int k) { return m->siml(i, otherMember(other, k), j); });
}

double MixedVectorSet::diss(int i, int j) const {
    return weighted([i, j](VectorSet* m, int) { return m->diss(i, j); });
}

void MixedVectorSet::accelerateDiss(bool on) {
    members_.unlink();
    for (int k = 0; k < members_.size(); ++k) member(k)->accelerateDiss(on);
}

// Members are copied through their own makeCopy, not shared. If one cannot be copied, deleting the
// half-built set releases the copies made so far, and the caller gets null.
VectorSet* MixedVectorSet::makeCopy() const {
    const int n = members_.size();
    auto* copy = new MixedVectorSet();
    copy->size_ = size_;
    copy->members_ = GVector<URefPointer<VectorSet>>(n);
    copy->weights_ = GVector<double>(n);
    for (int k = 0; k < n; ++k) {
        VectorSet* m = member(k)->makeCopy();
        if (m == nullptr) {
            delete copy;
            return nullptr;
        }
        copy->members_.refData()[k] = m;
        copy->weights_.refData()[k] = weights_[k];
    }
    return copy;
}

// The same selection and mode go to every member, so position p of the subset still refers to one
// item in all of them. One member that refuses makes the whole call return null.
VectorSet* MixedVectorSet::makeSubSet(const SubSet& sub, CopyMode mode) const {
    const int n = members_.size();
    auto* subset = new MixedVectorSet();
    subset->members_ = GVector<URefPointer<VectorSet>>(n);
    subset->weights_ = GVector<double>(n);
    for (int k = 0; k < n; ++k) {
        VectorSet* m = member(k)->makeSubSet(sub, mode);
        if (m == nullptr) {
            delete subset;
            return nullptr;
        }
        subset->members_.refData()[k] = m;
        subset->weights_.refData()[k] = weights_[k];
        // The size comes from the first member's subset; the others are cut by the same selection
        // and need no second look.
        if (k == 0) subset->size_ = m->size();
    }
    return subset;
}

bool MixedVectorSet::write(UOStream*) const { return false; }

// The version byte stands before the length chunk because the reader decides on it before opening
// the section. Each weight precedes its member, the order in which the reader takes them.
bool MixedVectorSet::writeBinaryVectorSet(OBinStream* b) const {
    BinSizeTag body;
    if (!b->write1(static_cast<unsigned char>(1)) || !body.write8BeginChunk(b) ||
        !b->write4(members_.size()))
        return false;
    for (int k = 0; k < members_.size(); ++k)
        if (!b->write8(weights_[k]) || !member(k)->writeBinary(b)) return false;
    return body.update8EndChunk(b);
}

bool MixedVectorSet::readBinaryVectorSet(IBinStream* b) {
    // The outermost set counts as a level: with the limit at 32, readNesting runs from 0 to 31 for
    // accepted sets and a 33rd level is refused. The test precedes the guard, so a refused set is
    // never counted.
    if (readNesting >= kMaxNesting) return false;
    const NestingLevel level;
    unsigned char version = 0;
    if (!b->read1(version)) return false;
    if (version == 0) return true;
    // The body's end is compared with the bytes left; the stream moves
    // there when it lies inside the input, whatever the members read.
    BinSectionReader body(b);
    if (!body.isOpen()) return false;
    if (version != 1) return true;
    int count = 0;
    // Bounds the count before it sizes the vectors: with 45 bytes left at most 45 / 10 = 4 members
    // are believed, and a count of 5 fails.
    if (!b->read4(count) || count < 0 || count > b->bytesLeft() / kMinMemberBytes) return false;
    members_ = GVector<URefPointer<VectorSet>>(count);
    weights_ = GVector<double>(count, 1.0);
    for (int i = 0; i < count; ++i) {
        double w = 0.0;
        if (!b->read8(w)) return false;
        VectorSet* m = createFromBinary(b);
        if (m == nullptr) return false;
        members_.refData()[i] = m;
        weights_.refData()[i] = w;
        // The first member fixes the number of items. One index addresses all members, so a later
        // one of another size makes the read fail.
        if (i == 0)
            size_ = m->size();
        else if (m->size() != size_)
            return false;
    }
    return true;
}

// Norms are cached in the members only; the weighted sums pick them up through the members' own
// sqrNorm and sqrDist.
void MixedVectorSet::calculateNormSquares(bool build) const {
    for (int k = 0; k < members_.size(); ++k) member(k)->calculateNormSquares(build);
}

// An `other` with more members passes: only the first memberCount() of them are compared, and the
// two-set sums read no more than those.
bool MixedVectorSet::compatibleWith(VectorSet* other) const {
    if (other->type() != PatternMixedVector) return false;
    auto* mixed = static_cast<MixedVectorSet*>(other);
    for (int k = 0; k < members_.size(); ++k) {
        if (k >= mixed->memberCount()) return false;
        if (!member(k)->compatibleWith(mixed->member(k))) return false;
    }
    return true;
}

Value* MixedVectorSet::asValue() const { return new NULLValue(VType(0)); }
