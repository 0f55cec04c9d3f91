// The array pattern sets: the generic operations of PatternSet<T>, the
// owning CArrayPatternSet<T> with its readers, the PatternSubSet<T> view,
// and the makers by pattern type that VectorSet's factories call.
#include "sets/patternset.h"

#include "arrays/sarrayvalues.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "sets/patternelements.h"
#include "values/values.h"

#include <climits>
#include <type_traits>

// The position check of the pattern accessors and the cache.
#define VUN_CHECK_POS(pos) VUN_CHECK_TEXT(this->isGoodPos(pos), "isGoodPos(pos)")

namespace {

// Carries an element type as an empty value, so a generic lambda can recover it with
// decltype(tag)::type without an element being constructed.
template <class T>
struct ElementTag {
    using type = T;
};

// Calls `f` with the ElementTag of the element type of pattern type `t`;
// null for 0, 7 and unknown types.
template <class F>
VectorSet* withElementType(int t, F f) {
    // Turns a runtime type code into a compile-time type: f is instantiated once per case, so its
    // body has to compile for all seven element types.
    switch (t) {
    case PatternSparseRVector: return f(ElementTag<SparseVector<int, double>>{});
    case PatternSparseIVector: return f(ElementTag<SparseVector<int, int>>{});
    case PatternBitVector: return f(ElementTag<VunBitSet>{});
    case PatternRVector: return f(ElementTag<NumVector<double>>{});
    case PatternIVector: return f(ElementTag<NumVector<int>>{});
    case PatternCharVector: return f(ElementTag<VunString>{});
    case PatternFVector: return f(ElementTag<NumVector<float>>{});
    default: return nullptr;
    }
}

}  // namespace

// ---- PatternSet --------------------------------------------------------------------------

template <class T>
PatternSet<T>::~PatternSet() = default;

template <class T>
PatternType PatternSet<T>::type() const {
    return PatternElement<T>::kType;
}

// Pattern 0 speaks for the whole set. Lengths of other patterns are not compared here, which is
// why colAsRVector and asRVector test the pattern they read.
template <class T>
int PatternSet<T>::vectorDim() const {
    return size_ == 0 ? 0 : PatternElement<T>::dim(getVector(0));
}

template <class T>
NumVector<double> PatternSet<T>::colAsRVector(int k) const {
    using E = PatternElement<T>;
    NumVector<double> column(size_);
    double* out = size_ > 0 ? column.refData() : nullptr;
    for (int i = 0; i < size_; ++i) {
        const T& p = getVector(i);
        // Tested per pattern, since lengths may differ: k = 3 fails at the first pattern of only
        // three elements. For sparse vectors hasCoord is true for any k, and coord itself throws
        // for a bad one.
        if (!E::hasCoord(p, k)) VUN_FAIL("Failed", "k>=0 && k<vectorDim()");
        out[i] = E::coord(p, k);
    }
    return column;
}

// n has to equal the pattern's dimension exactly; otherwise out stays untouched and the result is
// false. A mixed set passes the dimension of pattern 0, so an item of another length makes its
// asRVector fail as well.
template <class T>
bool PatternSet<T>::asRVector(int i, double* out, int n) const {
    using E = PatternElement<T>;
    const T& p = getVector(i);
    if (E::dim(p) != n) return false;
    for (int k = 0; k < n; ++k) out[k] = E::coord(p, k);
    return true;
}

template <class T>
double PatternSet<T>::ip(int i, int j) const {
    return PatternElement<T>::ip(getVector(i), getVector(j));
}

namespace {

// `vs` as a set of the same element type as `self`, position `j` checked.
template <class T>
const PatternSet<T>* sameKind(const PatternSet<T>* self, int i, VectorSet* vs, int j) {
    VUN_CHECK_TEXT(self->isGoodPos(i) && vs && vs->isGoodPos(j),
                   "isGoodPos(i) && vs && vs->isGoodPos(j)");
    // The static_cast below rests on this comparison of type codes: equal codes stand for the same
    // element type T.
    VUN_CHECK_TEXT(vs->type() == self->type(), "compatibleWith(vs)");
    return static_cast<const PatternSet<T>*>(vs);
}

}  // namespace

template <class T>
double PatternSet<T>::ip(int i, VectorSet* vs, int j) const {
    const PatternSet<T>* other = sameKind(this, i, vs, j);
    return PatternElement<T>::ip(getVector(i), other->getVector(j));
}

// Without a cache getVector checks the position. The cached branch reads the array directly and
// therefore needs a check of its own.
template <class T>
double PatternSet<T>::sqrNorm(int i) const {
    if (normSquares_.isNull()) return PatternElement<T>::norm(getVector(i));
    VUN_CHECK_POS(i);
    return normSquares_.getData()[i];
}

// With cached norms the distance is |a|² + |b|² - 2ab, which needs only one inner product. For a =
// (1, 2) and b = (3, 5) that is 5 + 34 - 26 = 13, the same as 4 + 9 computed directly. For reals
// the two ways can round differently, so building the cache may change the last digits.
template <class T>
double PatternSet<T>::sqrDist(int i, int j) const {
    using E = PatternElement<T>;
    if (normSquares_.isNull()) return E::dist(getVector(i), getVector(j));
    VUN_CHECK_POS(i);
    VUN_CHECK_POS(j);
    const double* norms = normSquares_.getData();
    return E::cachedDist(norms[i], norms[j], getVector(i), getVector(j));
}

template <class T>
double PatternSet<T>::sqrDist(int i, VectorSet* vs, int j) const {
    using E = PatternElement<T>;
    const PatternSet<T>* other = sameKind(this, i, vs, j);
    // Both sets must have their norms cached; one cache alone is ignored and the distance is
    // computed directly. The raw reads below are covered by the position checks in sameKind.
    if (normSquares_.isNull() || other->normSquares_.isNull())
        return E::dist(getVector(i), other->getVector(j));
    return E::cachedDist(normSquares_.getData()[i], other->normSquares_.getData()[j], getVector(i),
                         other->getVector(j));
}

namespace {

// Lets fillRowFrom choose the grouped loop at compile time. For other element types that branch is
// discarded and never instantiated.
template <class T>
constexpr bool kIsNumVector = false;
template <class N>
constexpr bool kIsNumVector<NumVector<N>> = true;

// Patterns whose squared distances are summed side by side.
constexpr int kSideBySide = 8;

// Sixteen bytes of reals, for the vector instructions of the processor.
typedef double DoubleLanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(16)));
// The general template has no definition, so lanes exist for double and float only. Integers never
// ask for one, because the use sits inside the floating-point branch.
template <class N>
struct LanesOf;
template <>
struct LanesOf<double> {
    using type = DoubleLanes;
};
template <>
struct LanesOf<float> {
    using type = FloatLanes;
};

// sum[q] = the squared distance of the `dim` elements `x` to those of
// y[q], q < kSideBySide, each summed as NumVector::sqrDistOf sums it. Reals
// go one pattern per vector lane: a lane does what the plain loop does.
template <class N>
void sqrDistsSideBySide(int dim, const N* x, const N* const* y, N* sum) {
    if constexpr (std::is_floating_point_v<N>) {
        // Two lanes for double, four for float, so eight sums fill four or two groups. Pattern 5
        // is lane 1 of group 2 for double and lane 1 of group 1 for float; the final loop undoes
        // this mapping with q / kLanes and q % kLanes.
        constexpr int kLanes = int(16 / sizeof(N));
        using Lanes = typename LanesOf<N>::type;
        Lanes s[kSideBySide / kLanes] = {};
        for (int k = 0; k < dim; ++k) {
            const N xk = x[k];
            for (int g = 0; g < kSideBySide / kLanes; ++g) {
                Lanes yk;
                // The patterns lie in separate arrays, so element k of each one is gathered into
                // its lane by hand. In the next step the single value xk is spread over all lanes.
                for (int l = 0; l < kLanes; ++l) yk[l] = y[g * kLanes + l][k];
                const Lanes d = xk - yk;
                s[g] = s[g] + d * d;
            }
        }
        for (int q = 0; q < kSideBySide; ++q) sum[q] = s[q / kLanes][q % kLanes];
    } else {
        // Integers go through the wrapping helpers, since an overflow in plain int arithmetic
        // would be undefined behaviour.
        for (int q = 0; q < kSideBySide; ++q) sum[q] = N(0);
        for (int k = 0; k < dim; ++k) {
            const N xk = x[k];
            for (int q = 0; q < kSideBySide; ++q) {
                const N d = vunSub(xk, y[q][k]);
                sum[q] = vunAdd(sum[q], vunMul(d, d));
            }
        }
    }
}

// row[j] = the squared distance of `a` to pattern(j), j = fr .. fr+n-1, for
// numeric vectors. Each sum is NumVector::sqrDistOf's, term by term in the
// same order, so every value is the same; the sums of kSideBySide patterns
// advance together, so that they do not wait on one another. A group with a
// pattern of another length goes through sqrDist itself, and its check.
template <class N, class R, class Pattern>
void fillSqrDistRow(const NumVector<N>& a, R* row, int fr, int n, Pattern pattern) {
    using E = PatternElement<NumVector<N>>;
    const int dim = a.size();
    const N* x = a.getData();
    int j = fr;
    // Takes full groups of eight and leaves the rest to the loop at the end. For fr = 3 and n = 20
    // the groups are 3..10 and 11..18, and patterns 19..22 are done one by one.
    for (const int end = fr + n; j + kSideBySide <= end; j += kSideBySide) {
        const N* y[kSideBySide];
        bool sameLength = true;
        for (int q = 0; q < kSideBySide; ++q) {
            const NumVector<N>& b = pattern(j + q);
            sameLength = sameLength && b.size() == dim;
            y[q] = b.getData();
        }
        if (!sameLength) {
            for (int q = 0; q < kSideBySide; ++q) row[j + q] = R(E::dist(a, pattern(j + q)));
            continue;
        }
        N sum[kSideBySide];
        sqrDistsSideBySide(dim, x, y, sum);
        // Passes through double before R, as the result of E::dist does, so grouped and single
        // cells are converted alike.
        for (int q = 0; q < kSideBySide; ++q) row[j + q] = R(double(sum[q]));
    }
    for (; j < fr + n; ++j) row[j] = R(E::dist(a, pattern(j)));
}

}  // namespace

// The loop of diss over one row with the arithmetic of sqrDist(i, j),
// pattern j read as pattern(j): no virtual call per cell for an array.
template <class T>
template <class R, class Pattern>
void PatternSet<T>::fillRowFrom(int i, R* row, int fr, int n, Pattern pattern) const {
    using E = PatternElement<T>;
    // An empty range returns before i is checked, so it is accepted for any i, even on an empty
    // set.
    if (n == 0) return;
    VUN_CHECK_POS(i);
    // Pattern i comes from the same accessor as the others, so that accessor must work for i even
    // when i lies outside fr .. fr+n-1.
    const T& a = pattern(i);
    if (normSquares_.isNull()) {
        if constexpr (kIsNumVector<T>)
            fillSqrDistRow(a, row, fr, n, pattern);
        else
            for (int j = fr; j < fr + n; ++j) row[j] = R(E::dist(a, pattern(j)));
        return;
    }
    const double* norms = normSquares_.getData();
    const double ni = norms[i];
    for (int j = fr; j < fr + n; ++j) row[j] = R(E::cachedDist(ni, norms[j], a, pattern(j)));
}

template <class T>
template <class R>
void PatternSet<T>::fillRow(int i, R* row, int fr, int n) const {
    // The sum is formed in long so that two large int values cannot overflow int and slip under
    // size(). Cells are written at row[j], not row[j - fr], so the buffer has to reach index
    // fr+n-1.
    VUN_CHECK_TEXT(fr >= 0 && n >= 0 && long(fr) + n <= size(), "fr>=0 && n>=0 && fr+n<=size()");
    // With an array the cells are computed here without calling diss; without one each cell is a
    // diss call. A class that overrides diss with another measure must therefore not take the
    // array branch.
    if (const T* all = patternArray())
        fillRowFrom(i, row, fr, n, [all](int j) -> const T& { return all[j]; });
    else
        for (int j = fr; j < fr + n; ++j) row[j] = R(diss(i, j));
}

// list is indexed by item number, like row: its entries at i and at fr .. fr+n-1 are dereferenced
// and must point to patterns.
template <class T>
void PatternSet<T>::fillRowFromList(int i, double* row, int fr, int n, const T* const* list) const {
    VUN_CHECK_TEXT(fr >= 0 && n >= 0 && long(fr) + n <= size(), "fr>=0 && n>=0 && fr+n<=size()");
    fillRowFrom(i, row, fr, n, [list](int j) -> const T& { return *list[j]; });
}

template <class T>
void PatternSet<T>::fillRowFromList(int i, float* row, int fr, int n, const T* const* list) const {
    VUN_CHECK_TEXT(fr >= 0 && n >= 0 && long(fr) + n <= size(), "fr>=0 && n>=0 && fr+n<=size()");
    fillRowFrom(i, row, fr, n, [list](int j) -> const T& { return *list[j]; });
}

template <class T>
void PatternSet<T>::fillDissRow(int i, double* row, int fr, int n) const {
    fillRow(i, row, fr, n);
}

template <class T>
void PatternSet<T>::fillDissRow(int i, float* row, int fr, int n) const {
    fillRow(i, row, fr, n);
}

// ShareVectors gives a view that fetches its patterns from this set at each access and starts with
// the norms cached here. CopyVectors gives a set with its own array and without those norms. Any
// other mode ends in the failure.
template <class T>
VectorSet* PatternSet<T>::makeSubSet(const SubSet& sub, CopyMode mode) const {
    if (mode == ShareVectors) return new PatternSubSet<T>(this, sub);
    if (mode == CopyVectors) return new CArrayPatternSet<T>(this, sub);
    VUN_FAIL("Error", "makeSubSet");
}

template <class T>
VectorSet* PatternSet<T>::makeCopy() const {
    return new CArrayPatternSet<T>(*this);
}

template <class T>
bool PatternSet<T>::write(UOStream* s) const {
    for (int i = 0; i < size_; ++i) {
        // The bar is the mark readVectors searches for, and the newline is skipped there as filler
        // before the next bar. No count is written, so whoever reads the text has to know it.
        if (!s->write("|") || !PatternElement<T>::writeText(s, getVector(i)) || !s->ok_ ||
            !s->write("\n"))
            return false;
    }
    return true;
}

// The leading 1 is the version that readBinaryVectorSet insists on; the count and the patterns
// follow in index order.
template <class T>
bool PatternSet<T>::writeBinaryVectorSet(OBinStream* b) const {
    if (!b->write4(1) || !b->write4(size_)) return false;
    for (int i = 0; i < size_; ++i)
        if (!PatternElement<T>::writeBinary(b, getVector(i))) return false;
    return true;
}

// False drops the cache, and distances are computed directly again. True builds it only if there
// is none: an existing cache is kept as it is, so after a change of patterns it has to be dropped
// first.
template <class T>
void PatternSet<T>::calculateNormSquares(bool build) const {
    if (!build) {
        normSquares_.destroy();
        return;
    }
    if (normSquares_.isNull()) {
        GVector<double> norms(size_);
        double* out = size_ > 0 ? norms.refData() : nullptr;
        for (int i = 0; i < size_; ++i) out[i] = PatternElement<T>::norm(getVector(i));
        // The norms are completed in a local vector and only then moved in, because a non-null
        // normSquares_ is what switches sqrNorm and the distances to the cached branch.
        normSquares_ = std::move(norms);
    }
    VUN_CHECK_TEXT(normSquares_.size() == size_, "normSquares_.size()==size_");
}

// Uses the element's text(), which can differ from what write() produces: numeric vectors appear
// here as {1,2,3}, but there with blanks between the numbers.
template <class T>
Value* PatternSet<T>::asValue() const {
    auto* texts = new SarrayValue(size_, "", kOrdinaryFlags);
    VunString* cells = texts->elementList().data;
    for (int i = 0; i < size_; ++i) cells[i] = PatternElement<T>::text(getVector(i));
    return texts;
}

// ---- CArrayPatternSet ----------------------------------------------------------------------

template <class T>
CArrayPatternSet<T>::CArrayPatternSet(int n) {
    // The array length and the set's size must agree, since getVector checks i against the set and
    // then reads the array unchecked. The other constructors and both binary readers keep the same
    // pairing.
    VUN_CHECK(n >= 0);
    vectors_ = GVector<T>(n);
    this->resize(n);
}

// Takes the patterns through src.getVector, so a view is flattened into an array. Norms cached in
// src are not taken over.
template <class T>
CArrayPatternSet<T>::CArrayPatternSet(const PatternSet<T>& src) {
    const int n = src.size();
    vectors_ = GVector<T>(n);
    T* cells = n > 0 ? vectors_.refData() : nullptr;
    for (int i = 0; i < n; ++i) cells[i] = src.getVector(i);
    this->resize(n);
}

template <class T>
CArrayPatternSet<T>::CArrayPatternSet(const PatternSet<T>* src, const SubSet& sub) {
    // The selection has to be made over a set of src's size, since its entries are positions in
    // src: a selection (4, 1) puts src's pattern 4 at 0 and pattern 1 at 1.
    VUN_CHECK_TEXT(sub.setSize() == src->size(), "sub.setSize()==set->size()");
    const int n = sub.size();
    vectors_ = GVector<T>(n);
    T* cells = n > 0 ? vectors_.refData() : nullptr;
    for (int k = 0; k < n; ++k) cells[k] = src->getVector(sub[k]);
    this->resize(n);
}

template <class T>
CArrayPatternSet<T>::~CArrayPatternSet() {
    vectors_.destroy();
}

template <class T>
const T& CArrayPatternSet<T>::getVector(int i) const {
    VUN_CHECK_POS(i);
    return vectors_.getData()[i];
}

template <class T>
bool CArrayPatternSet<T>::readBinaryVectorSet(IBinStream* b) {
    using E = PatternElement<T>;
    int version = 0;
    int count = 0;
    // Dividing the bytes left, instead of multiplying the count, also avoids overflow. Sparse
    // vectors of double need at least 16 bytes each, so 40 bytes left allow a count of 2. A
    // pattern that fails later leaves the set at full size but only partly read.
    if (!b->read4(version) || version != 1 || !b->read4(count)) return false;
    // A damaged count must not size anything the input cannot fill.
    if (count < 0 || count > b->bytesLeft() / E::kMinBinaryBytes) return false;
    this->resize(count);
    vectors_ = GVector<T>(count);
    T* cells = count > 0 ? vectors_.refData() : nullptr;
    for (int i = 0; i < count; ++i)
        if (!E::readBinary(b, cells[i])) return false;
    return true;
}

template <class T>
bool CArrayPatternSet<T>::readOldForm(IBinStream* b) {
    using E = PatternElement<T>;
    unsigned count = 0;
    // This form has no version number, and an empty set is refused, which is why refData below
    // needs no test for zero. The INT_MAX bound comes before the conversion to int. For float
    // vectors the result is false for any count, as readOld has no such form.
    if (!b->read4(count) || count == 0 || count > unsigned(INT_MAX) ||
        long(count) > b->bytesLeft() / E::kMinOldBytes)
        return false;
    const int n = int(count);
    this->resize(n);
    vectors_ = GVector<T>(n);
    T* cells = vectors_.refData();
    for (int i = 0; i < n; ++i)
        if (!E::readOld(b, cells[i])) return false;
    return true;
}

template <class T>
bool CArrayPatternSet<T>::readVectors(UIStream* s) {
    vectors_.unlink();
    T* cells = this->size_ > 0 ? vectors_.refData() : nullptr;
    for (int i = 0; i < this->size_; ++i) {
        // Everything before the next bar is skipped, including the newline left by the previous
        // pattern. The end of the input inside this search marks the stream as ended and fails the
        // read.
        for (int c = s->get(); c != '|'; c = s->get()) {
            if (c == -1) {
                s->eof_ = true;
                return false;
            }
        }
        if (!PatternElement<T>::readText(s, cells[i])) return false;
    }
    return true;
}

// ---- PatternSubSet -----------------------------------------------------------------------

template <class T>
PatternSubSet<T>::PatternSubSet(const PatternSet<T>* parent, const SubSet& sub)
    : parent_(parent), sub_(sub) {
    VUN_CHECK_TEXT(sub.setSize() == parent->size(), "sub.setSize()==set->size()");
    const int n = sub_.size();
    this->size_ = n;
    const GVector<double>& parentNorms = parent->normSquares();
    // Without norms in the parent the view starts without them as well; calculateNormSquares on
    // the view can still build its own.
    if (parentNorms.isNull()) return;
    GVector<double> norms(n);
    double* out = n > 0 ? norms.refData() : nullptr;
    // Picks the parent's norms by position: norms (5, 34, 2) and the selection (2, 0) give (2, 5).
    // This is a snapshot, so building or dropping the parent's cache later does not change the
    // view's.
    for (int i = 0; i < n; ++i) {
        const int pos = sub_[i];
        VUN_CHECK_TEXT(pos >= 0 && pos < parentNorms.size(), "isGoodPos(pos)");
        out[i] = parentNorms.getData()[pos];
    }
    this->normSquares_ = std::move(norms);
}

template <class T>
PatternSubSet<T>::~PatternSubSet() = default;

// A view computes with the generic operations of its element type whatever
// its parent overrides, so its rows always take the direct loop.
template <class T>
template <class R>
void PatternSubSet<T>::fillViewRow(int i, R* row, int fr, int n) const {
    // This check also covers the raw reads of list[j] in the lambda; position i is checked in
    // fillRowFrom before it is looked up.
    VUN_CHECK_TEXT(fr >= 0 && n >= 0 && long(fr) + n <= this->size(),
                   "fr>=0 && n>=0 && fr+n<=size()");
    const PatternSet<T>* parent = parent_.ptr();
    const int* list = sub_.list().getData();
    this->fillRowFrom(i, row, fr, n,
                      [parent, list](int j) -> const T& { return parent->getVector(list[j]); });
}

template <class T>
void PatternSubSet<T>::fillDissRow(int i, double* row, int fr, int n) const {
    fillViewRow(i, row, fr, n);
}

template <class T>
void PatternSubSet<T>::fillDissRow(int i, float* row, int fr, int n) const {
    fillViewRow(i, row, fr, n);
}

// The parent may itself be a view, since makeSubSet works on any set of this kind; the position is
// then translated once per level until an array is reached.
template <class T>
const T& PatternSubSet<T>::getVector(int i) const {
    VUN_CHECK_POS(i);
    return parent_.ptr()->getVector(sub_[i]);
}

// ---- Makers by pattern type ------------------------------------------------------------------

VectorSet* makeArrayPatternSet(PatternType t, int n) {
    return withElementType(t, [n](auto tag) -> VectorSet* {
        return new CArrayPatternSet<typename decltype(tag)::type>(n);
    });
}

// A failed read deletes the set and returns null, the same answer as for an unknown pattern type,
// so the caller cannot tell the two apart.
VectorSet* readArrayPatternSetOld(PatternType t, IBinStream* b) {
    return withElementType(t, [b](auto tag) -> VectorSet* {
        auto* set = new CArrayPatternSet<typename decltype(tag)::type>();
        if (set->readOldForm(b)) return set;
        delete set;
        return nullptr;
    });
}

VectorSet* readArrayPatternSetText(UIStream* s, PatternType t, int n) {
    // The return type is spelled out because the lambda returns both a set pointer and nullptr,
    // from which no common type can be deduced.
    return withElementType(t, [s, n](auto tag) -> VectorSet* {
        auto* set = new CArrayPatternSet<typename decltype(tag)::type>(n);
        if (set->readVectors(s)) return set;
        delete set;
        return nullptr;
    });
}

// The member definitions live in this file, so other files can link only against the types
// instantiated here. A new element type needs a PatternElement, a case in withElementType and its
// three lines in this list.
template class PatternSet<VunString>;
template class PatternSet<NumVector<int>>;
template class PatternSet<NumVector<float>>;
template class PatternSet<NumVector<double>>;
template class PatternSet<VunBitSet>;
template class PatternSet<SparseVector<int, int>>;
template class PatternSet<SparseVector<int, double>>;
template class CArrayPatternSet<VunString>;
template class CArrayPatternSet<NumVector<int>>;
template class CArrayPatternSet<NumVector<float>>;
template class CArrayPatternSet<NumVector<double>>;
template class CArrayPatternSet<VunBitSet>;
template class CArrayPatternSet<SparseVector<int, int>>;
template class CArrayPatternSet<SparseVector<int, double>>;
template class PatternSubSet<VunString>;
template class PatternSubSet<NumVector<int>>;
template class PatternSubSet<NumVector<float>>;
template class PatternSubSet<NumVector<double>>;
template class PatternSubSet<VunBitSet>;
template class PatternSubSet<SparseVector<int, int>>;
template class PatternSubSet<SparseVector<int, double>>;
