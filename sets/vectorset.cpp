// The defaults of VectorSet, the medoid and row helpers, the pattern type
// names, the factory by type and the tagged and older binary forms.
#include "sets/vectorset.h"

#include "base/ubinstream.h"
#include "base/vunstring.h"
#include "sets/mixedvectorset.h"
#include "sets/patternset.h"

#include <limits>

namespace {

// The byte that opens the tagged binary form, and its only version.
constexpr unsigned char kTaggedFormMark = 0x6E;  // "n"
constexpr int kTaggedFormVersion = 1;

const char* const PatternTypeName[8] = {"Unknown", "SparseRVector", "SparseIVector", "BitVector",
                                        "RVector", "IVector",       "CharVector",    "MixedVector"};

}  // namespace

VectorSet::~VectorSet() = default;

PatternType VectorSet::type() const { VUN_FAIL("Failed", "0"); }

int VectorSet::vectorDim() const { VUN_FAIL("Failed", "0"); }

NumVector<double> VectorSet::colAsRVector(int) const { VUN_FAIL("Failed", "0"); }

bool VectorSet::asRVector(int, double*, int) const { VUN_FAIL("Failed", "0"); }

double VectorSet::ip(int, int) const { VUN_FAIL("Failed", "0 && isGoodPos(i) && isGoodPos(j)"); }

double VectorSet::ip(int, VectorSet*, int) const {
    VUN_FAIL("Failed", "0 && isGoodPos(i) && vs && vs->isGoodPos(j)");
}

double VectorSet::sqrNorm(int i) const { return ip(i, i); }

double VectorSet::sqrDist(int i, int j) const {
    // Expands the squared length of x - y into inner products: x = (1, 2) and y = (3, 0) give (5 +
    // 9) - 2 * 3 = 8, the same as 2 * 2 + 2 * 2. A subclass that supplies ip gets norms, distances
    // and dissimilarities through these defaults.
    return (sqrNorm(i) + sqrNorm(j)) + (-2.0 * ip(i, j));
}

double VectorSet::sqrDist(int i, VectorSet* vs, int j) const {
    return (sqrNorm(i) + vs->sqrNorm(j)) + (-2.0 * ip(i, vs, j));
}

double VectorSet::siml(int i, int j) const { return ip(i, j); }

double VectorSet::siml(int i, VectorSet* vs, int j) const { return ip(i, vs, j); }

double VectorSet::diss(int i, int j) const { return sqrDist(i, j); }

namespace {

template <class R>
void fillDissCells(const VectorSet* set, int i, R* row, int fr, int n) {
    VUN_CHECK_TEXT(fr >= 0 && n >= 0 && long(fr) + n <= set->size(),
                   "fr>=0 && n>=0 && fr+n<=size()");
    // diss is a virtual call, so a subclass that overrides it gets matching rows without
    // overriding fillDissRow. The row pointer is not shifted by fr: with fr = 3 and n = 2 the
    // cells written are row[3] and row[4].
    for (int j = fr; j < fr + n; ++j) row[j] = R(set->diss(i, j));
}

}  // namespace

void VectorSet::fillDissRow(int i, double* row, int fr, int n) const {
    fillDissCells(this, i, row, fr, n);
}

void VectorSet::fillDissRow(int i, float* row, int fr, int n) const {
    fillDissCells(this, i, row, fr, n);
}

void VectorSet::accelerateDiss(bool) {}

// Sums the dissimilarities from each candidate to the whole list, itself included. With squared
// distances between the points 0, 1 and 5 on a line the sums are 26, 17 and 41, so the item at 1
// is returned. The strict comparison keeps the earlier item on a tie, and a sum that is infinite
// or not a number cannot replace the starting value.
int VectorSet::findMean(const int* items, int n) const {
    double best = std::numeric_limits<double>::infinity();
    int result = -1;
    for (int k = 0; k < n; ++k) {
        const int candidate = items[k];
        double sum = 0.0;
        for (int m = 0; m < n; ++m) sum += diss(candidate, items[m]);
        if (sum < best) {
            best = sum;
            result = candidate;
        }
    }
    return result;
}

VectorSet* VectorSet::makeSubSet(const SubSet&, CopyMode) const { VUN_FAIL("Failed", "0"); }

VectorSet* VectorSet::makeCopy() const { VUN_FAIL("Failed", "0"); }

bool VectorSet::write(UOStream*) const { return false; }

bool VectorSet::writeBinaryVectorSet(OBinStream*) const { return false; }

bool VectorSet::readBinaryVectorSet(IBinStream*) { return false; }

void VectorSet::calculateNormSquares(bool) const {}

bool VectorSet::compatibleWith(VectorSet* vs) const {
    return type() == vs->type() && vectorDim() == vs->vectorDim();
}

Value* VectorSet::asValue() const { return nullptr; }

void VectorSet::resize(int n) {
    VUN_CHECK(isEmpty());
    size_ = n;
}

// ---- Binary forms --------------------------------------------------------------------------

bool VectorSet::writeBinary(OBinStream* b) const {
    BinSizeTag chunk;
    // The chunk is begun after the mark and the version, so a reader can judge those two before it
    // trusts any size. The reserved zero, the type and the body lie inside the chunk.
    if (!b->write1(kTaggedFormMark) || !b->write4(kTaggedFormVersion) ||
        !chunk.write8BeginChunk(b) || !b->write4(0u) || !b->write4(int(type())))
        return false;
    // A class that keeps the default writeBinaryVectorSet ends in this failed check, while a
    // failed write of the header above just returns false.
    VUN_CHECK_TEXT(writeBinaryVectorSet(b), "(writeBinaryVectorSet(bo))");
    return chunk.update8EndChunk(b);
}

VectorSet* VectorSet::createFromBinary(IBinStream* b) {
    unsigned char mark = 0;
    if (!b->read1(mark)) return nullptr;
    // The mark is 110 and the older form opens with a type from 1 to 7, so one byte is enough to
    // tell the two forms apart.
    if (mark != kTaggedFormMark) return createFromBinary_oldver(char(mark), b);
    int version = 0;
    if (!b->read4(version) || version != kTaggedFormVersion) return nullptr;
    // The chunk's end is compared with the bytes left, never added to the
    // position; the stream ends there whatever the body read.
    BinSectionReader chunk(b);
    unsigned reserved = 0;
    int type = 0;
    if (!chunk.isOpen() || !b->read4(reserved) || !b->read4(type)) return nullptr;
    // The unsigned comparison refuses negative types too, since -1 becomes the largest unsigned
    // value. Type 0 passes here and is refused by the null from createByPatternType.
    if (unsigned(type) > unsigned(PatternFVector)) return nullptr;
    VectorSet* set = createByPatternType(PatternType(type));
    if (set == nullptr) return nullptr;
    // The set has the count 0 and no holder yet, so a failed body or a failed chunk end must
    // delete it here.
    if (!set->readBinaryVectorSet(b) || !chunk.finish()) {
        delete set;
        return nullptr;
    }
    return set;
}

VectorSet* VectorSet::createFromBinary_oldver(char c, IBinStream* b) {
    // Plain char may be signed; going through unsigned char turns a byte such as 0xFF into 255,
    // which the range test refuses, rather than -1. PatternFVector lies above the limit, so the
    // older form cannot hold it.
    const unsigned char t = static_cast<unsigned char>(c);
    if (t > PatternMixedVector || t == PatternUnknown) return nullptr;
    if (t != PatternMixedVector) return readArrayPatternSetOld(PatternType(t), b);
    VectorSet* set = createByPatternType(PatternMixedVector);
    if (set->readBinaryVectorSet(b)) return set;
    delete set;
    return nullptr;
}

// ---- Names, types and text -----------------------------------------------------------------

VunString VectorSet::writePatternType(PatternType t) {
    if (int(t) < 0 || int(t) > int(PatternMixedVector)) return VunString("Error");
    return VunString(PatternTypeName[t]);
}

VectorSet* VectorSet::createByPatternType(PatternType t) {
    if (t == PatternMixedVector) return new MixedVectorSet();
    return makeArrayPatternSet(t, 0);
}

VectorSet* VectorSet::create(UIStream* s, PatternType t, int n) {
    VUN_CHECK(n >= 0);
    return readArrayPatternSetText(s, t, n);
}
