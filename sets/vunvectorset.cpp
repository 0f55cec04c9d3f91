// The pattern sets over script values, the maker that picks one by the
// value's type, the substitution-matrix similarity of strings, its reader
// and the built-in matrix text.
#include "sets/vunvectorset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/sparsevectorvalue.h"
#include "arrays/tablevalues.h"
#include "base/ustream.h"
#include "containers/vunmatrix.h"

namespace {

// One row and one column per letter A to Z, so a letter's index is its distance from 'A'.
constexpr int kLetters = 26;

// The items of an array, each checked to have type `item`; false when one
// has another type (a null item among them).
bool collectItems(ArrayValue* arr, VType item, std::vector<Value*>& out) {
    // Array positions count from 1, while `out` is filled from 0. The pointers collected are not
    // counted references, so they may be used just as long as `arr` is alive and keeps its items.
    // After a false return `out` may hold the items that came before the bad one.
    const int n = arr->size(0, -1);
    out.clear();
    out.reserve(size_t(n));
    for (int pos = 1; pos <= n; ++pos) {
        // The array keeps holding the item after this reference goes.
        const ValueRef held = ValueRef::adopt(arr->at(pos, nullptr));
        if (!held || held->type() != item) return false;
        out.push_back(held.get());
    }
    return true;
}

// A copy of `count` numbers at `values`.
template <class N, class Source>
NumVector<N> copyNumbers(const Source* values, int count) {
    NumVector<N> v(count);
    // refData is asked for just when there is something to write; a zero count returns the vector
    // as constructed.
    N* out = count > 0 ? v.refData() : nullptr;
    for (int k = 0; k < count; ++k) out[k] = N(values[k]);
    return v;
}

// The table's columns that become members or coordinates.
bool isRealColumn(Value* column) { return column != nullptr && column->type() == VTRarray; }
bool isStringColumn(Value* column) { return column != nullptr && column->type() == VTSarray; }
bool isRealArrayColumn(Value* column) {
    // The order of the tests matters: the cast to ArrayValue is valid only once the type is known
    // to be VTArray.
    return column != nullptr && column->type() == VTArray &&
           static_cast<ArrayValue*>(column)->getElementType() == VTRarray;
}

// The maker's sets for arrays of arrays: null when an item is not of the
// element type or the items cannot be compared.
VectorSet* makeFromArray(ArrayValue* arr) {
    // The list itself is not used here; collecting it is the type test. The set constructors
    // collect the items again under a failed check, so testing first turns a wrong item into a
    // null result. The comparison of the items needs the finished set, which is why it comes after
    // construction and a refused set is deleted by hand.
    std::vector<Value*> items;
    switch (arr->getElementType()) {
    case VTSparseIVector: {
        if (!collectItems(arr, VTSparseIVector, items)) return nullptr;
        auto* set = new VunSIVArrayPatternSet(arr);
        if (set->hasComparableItems()) return set;
        delete set;
        return nullptr;
    }
    case VTSparseRVector: {
        if (!collectItems(arr, VTSparseRVector, items)) return nullptr;
        auto* set = new VunSRVArrayPatternSet(arr);
        if (set->hasComparableItems()) return set;
        delete set;
        return nullptr;
    }
    case VTIarray: {
        if (!collectItems(arr, VTIarray, items)) return nullptr;
        auto* set = new VunIVArrayPatternSet(arr);
        if (set->hasEqualLengths()) return set;
        delete set;
        return nullptr;
    }
    case VTRarray: {
        if (!collectItems(arr, VTRarray, items)) return nullptr;
        auto* set = new VunRVArrayPatternSet(arr);
        if (set->hasEqualLengths()) return set;
        delete set;
        return nullptr;
    }
    default: return nullptr;
    }
}

// Whether `dist` names the bit-set form of a logical array: the empty
// string only ("tanimoto", in any case, and every other name are refused).
bool isBitSetName(const VunString& dist) { return !dist.isNull() && dist.isEmpty(); }

}  // namespace

// The value's type picks the set class, and `dist` is looked at for logical arrays alone. A matrix
// gives one pattern per row, a real array one pattern per number, a string array one per string
// and a table one weighted mixture per row. The result is a new set for the caller to hold, or
// null when the value cannot be used.
VectorSet* makeNewVectorSetFromValue(Value* value, const VunString& dist) {
    if (value == nullptr) return nullptr;
    switch (value->type()) {
    case VTLarray:
        if (!isBitSetName(dist)) return nullptr;
        return new VunBVArrayPatternSet(static_cast<LarrayValue*>(value));
    case VTMatrix: return new VunRVArrayPatternSet(static_cast<MatrixValue*>(value));
    case VTRarray: return new VunRTablePatternSet(static_cast<RarrayValue*>(value));
    case VTSarray: return new VunSVArrayPatternSet(static_cast<SarrayValue*>(value), false);
    case VTTable: {
        auto* set = new VunTablePatternSet(static_cast<TableValue*>(value));
        // Building the members can fail on the table's contents, which a constructor could not
        // report by a return value, so init is a separate step that must succeed before the set is
        // handed out.
        if (set->init()) return set;
        delete set;
        return nullptr;
    }
    case VTArray: return makeFromArray(static_cast<ArrayValue*>(value));
    case VTCollection: {
        // The items as an array of the first item's type; the set holds
        // its own reference on that array.
        const ValueRef items(value->asArrayValue(nullptr, VTUnknown));
        // The conversion may give nothing or a value of another kind; the cast below needs a real
        // VTArray.
        if (!items || items->type() != VTArray) return nullptr;
        return makeFromArray(static_cast<ArrayValue*>(items.get()));
    }
    default: return nullptr;
    }
}

// ---- VunArrayPatternSet ------------------------------------------------------------------

template <class T>
VunArrayPatternSet<T>::VunArrayPatternSet(Value* arr, int n) : arr_(arr) {
    // Sets the pattern count, which resize allows just while the set is still empty, so derived
    // constructors must not call it a second time. They read size_ afterwards to fill their own
    // storage.
    this->resize(n);
}

template <class T>
VunArrayPatternSet<T>::~VunArrayPatternSet() = default;

// ---- Strings -----------------------------------------------------------------------------

VunSVArrayPatternSet::VunSVArrayPatternSet(SarrayValue* arr, bool withMatrix, Value* holder)
    : VunArrayPatternSet<VunString>(holder != nullptr ? holder : arr, arr->storage().size),
      strings_(arr) {
    // Without the matrix cmpMatrix_ stays null, and ip then takes the branch of cmp_siml that
    // needs none. With it the built-in text is parsed and the finished matrix is printed to Ucout,
    // so constructing such a set produces output.
    if (!withMatrix) return;
    cmpMatrix_ = readCmpMatrix(kBuiltinCmpMatrixText);
    cmpMatrix_.printTo(&Ucout, 10, "{{ } }", " ", "\n");
    Ucout.write("\n");
}

VunSVArrayPatternSet::~VunSVArrayPatternSet() { cmpMatrix_.destroy(); }

const VunString& VunSVArrayPatternSet::getVector(int i) const {
    VUN_CHECK_TEXT(isGoodPos(i), "isGoodPos(pos)");
    // The reference points into the string array's own storage. It stays valid because arr_ holds
    // either the array or the table that contains it.
    return strings_->storage().data[i];
}

const VunString* VunSVArrayPatternSet::patternArray() const {
    return size_ > 0 ? strings_->storage().data : nullptr;
}

double VunSVArrayPatternSet::ip(int i, int j) const {
    // The offset 'A' maps the letters to rows 0 to 25, the layout that readCmpMatrix builds.
    return cmp_siml(getVector(i), getVector(j), cmpMatrix_, 'A');
}

double VunSVArrayPatternSet::ip(int i, VectorSet* other, int j) const {
    // The type test is what makes the cast below valid. The comparison uses this set's matrix,
    // whatever matrix the other set may have.
    VUN_CHECK_TEXT(other != nullptr && other->type() == PatternCharVector, "compatibleWith(vs)");
    const auto* strings = static_cast<const PatternSet<VunString>*>(other);
    return cmp_siml(getVector(i), strings->getVector(j), cmpMatrix_, 'A');
}

// ---- Numeric copies ----------------------------------------------------------------------

template <class N>
VunNumArrayPatternSet<N>::VunNumArrayPatternSet(Value* arr, int n)
    : VunArrayPatternSet<NumVector<N>>(arr, n), data_(n) {}

template <class N>
VunNumArrayPatternSet<N>::~VunNumArrayPatternSet() {
    data_.destroy();
}

template <class N>
const NumVector<N>& VunNumArrayPatternSet<N>::getVector(int i) const {
    VUN_CHECK_TEXT(i >= 0 && i < data_.size(), "isGoodPos(pos)");
    return data_.getData()[i];
}

template <class N>
bool VunNumArrayPatternSet<N>::hasEqualLengths() const {
    const NumVector<N>* all = data_.getData();
    // Comparing with the first item is enough, as equality carries over. No items or a single one
    // give true without entering the loop.
    for (int i = 1; i < data_.size(); ++i)
        if (all[i].size() != all[0].size()) return false;
    return true;
}

VunIVArrayPatternSet::VunIVArrayPatternSet(ArrayValue* arr)
    : VunNumArrayPatternSet<int>(arr, arr->size(0, -1)) {
    std::vector<Value*> items;
    // makeFromArray has already made this test, so it fails here just for callers that construct
    // the set directly. It must come before the casts below, which rely on the item type.
    VUN_CHECK_TEXT(collectItems(arr, VTIarray, items), "integer array items");
    NumVector<int>* out = size_ > 0 ? data_.refData() : nullptr;
    for (int i = 0; i < size_; ++i) {
        const Array<int>& numbers = static_cast<IarrayValue*>(items[size_t(i)])->storage();
        // The numbers are copied, so later changes to the integer array do not reach the patterns.
        out[i] = copyNumbers<int>(numbers.data, numbers.size);
    }
}

VunRVArrayPatternSet::VunRVArrayPatternSet(ArrayValue* arr, Value* holder)
    : VunNumArrayPatternSet<double>(holder != nullptr ? holder : arr, arr->size(0, -1)) {
    std::vector<Value*> items;
    // When the array is a table column the table is passed as holder and kept alive in its place;
    // the items are still taken from the column.
    VUN_CHECK_TEXT(collectItems(arr, VTRarray, items), "real array items");
    NumVector<double>* out = size_ > 0 ? data_.refData() : nullptr;
    for (int i = 0; i < size_; ++i) {
        const Array<double>& numbers = static_cast<RarrayValue*>(items[size_t(i)])->storage();
        out[i] = copyNumbers<double>(numbers.data, numbers.size);
    }
}

VunRVArrayPatternSet::VunRVArrayPatternSet(MatrixValue* m)
    : VunNumArrayPatternSet<double>(m, m->floatMatrix().sizeRow) {
    const FloatMatrix& rows = m->floatMatrix();
    NumVector<double>* out = size_ > 0 ? data_.refData() : nullptr;
    // Each matrix row becomes a vector of sizeCol coordinates: a matrix of 3 rows and 2 columns
    // gives 3 patterns of dimension 2.
    for (int i = 0; i < size_; ++i) out[i] = copyNumbers<double>(rows.data[i], rows.sizeCol);
}

VunRTablePatternSet::VunRTablePatternSet(RarrayValue* arr)
    : VunNumArrayPatternSet<double>(arr, arr->storage().size) {
    const double* numbers = arr->storage().data;
    NumVector<double>* out = size_ > 0 ? data_.refData() : nullptr;
    // Every number becomes a vector with one coordinate, so the array {3, 7} gives the patterns
    // (3) and (7).
    for (int i = 0; i < size_; ++i) out[i] = NumVector<double>(1, numbers[i]);
}

VunRTablePatternSet::VunRTablePatternSet(TableValue* t)
    : VunNumArrayPatternSet<double>(t, t->numRows()) {
    std::vector<const Array<double>*> columns;
    // Columns count from 1. Columns that are not real arrays are passed over here; init turns
    // string columns and columns of real arrays into members of their own.
    for (int c = 1; c <= t->numCols(); ++c) {
        Value* column = t->AtCol(c);
        if (isRealColumn(column)) columns.push_back(&static_cast<RarrayValue*>(column)->storage());
    }
    const int dims = int(columns.size());
    NumVector<double>* out = size_ > 0 ? data_.refData() : nullptr;
    // The rows get their full width before any column is written, because the loop below fills one
    // coordinate of all rows at a time.
    for (int r = 0; r < size_; ++r) out[r] = NumVector<double>(dims, 0.0);
    // Turns columns into rows: real columns {1, 2} and {5, 6} with a string column between them
    // give the patterns (1, 5) and (2, 6). The size check keeps column.data[r] inside the column
    // for all rows.
    for (int k = 0; k < dims; ++k) {
        const Array<double>& column = *columns[size_t(k)];
        VUN_CHECK_TEXT(column.size == size_, "column size equals the row count");
        for (int r = 0; r < size_; ++r) out[r].refData()[k] = column.data[r];
    }
}

// ---- Bit sets ----------------------------------------------------------------------------

VunBVArrayPatternSet::VunBVArrayPatternSet(LarrayValue* arr)
    : VunArrayPatternSet<VunBitSet>(arr, arr->size(0, -1)) {
    items_.resize(size_t(size_));
    if (arr->bitsPerElement() == 1) {
        // The elements of a one-bit array share one set: each becomes its
        // own one-bit set.
        oneBit_.reserve(size_t(size_));
        // The vector is filled completely before any address is taken from it, since growing it
        // could move the sets and leave items_ with dangling pointers. For the same reason nothing
        // may be added to oneBit_ later.
        for (int i = 0; i < size_; ++i) oneBit_.push_back(arr->elementVector(i));
        for (int i = 0; i < size_; ++i) items_[size_t(i)] = &oneBit_[size_t(i)];
        return;
    }
    // With wider elements the pointers go straight to the array's own bit sets, which live as long
    // as the array held by arr_.
    for (int i = 0; i < size_; ++i) items_[size_t(i)] = &arr->elementBits(i);
}

VunBVArrayPatternSet::~VunBVArrayPatternSet() = default;

const VunBitSet& VunBVArrayPatternSet::getVector(int i) const {
    VUN_CHECK_TEXT(isGoodPos(i), "isGoodPos(pos)");
    return *items_[size_t(i)];
}

void VunBVArrayPatternSet::fillDissRow(int i, double* row, int fr, int n) const {
    // items_ gives both layouts the same form, so the row code need not know whether the bit sets
    // are the array's own or the one-bit copies.
    fillRowFromList(i, row, fr, n, items_.data());
}

void VunBVArrayPatternSet::fillDissRow(int i, float* row, int fr, int n) const {
    fillRowFromList(i, row, fr, n, items_.data());
}

// ---- Sparse vectors ----------------------------------------------------------------------

template <class V>
VunSparseArrayPatternSet<V>::VunSparseArrayPatternSet(ArrayValue* arr)
    : VunArrayPatternSet<SparseVector<int, V>>(arr, arr->size(0, -1)) {
    // Both the item type tested and the class cast to follow from V, so they cannot disagree: int
    // selects the integer sparse vectors and the other instantiation the real ones.
    constexpr VType kItem = std::is_same_v<V, int> ? VTSparseIVector : VTSparseRVector;
    using ItemValue =
        std::conditional_t<std::is_same_v<V, int>, SparseIVectorValue, SparseRVectorValue>;
    std::vector<Value*> items;
    VUN_CHECK_TEXT(collectItems(arr, kItem, items), "sparse vector items");
    items_.reserve(items.size());
    // Only addresses are kept, not copies. The array held by arr_ keeps the items, and the items
    // own the vectors.
    for (Value* item : items) items_.push_back(&static_cast<ItemValue*>(item)->vector());
}

template <class V>
VunSparseArrayPatternSet<V>::~VunSparseArrayPatternSet() = default;

template <class V>
const SparseVector<int, V>& VunSparseArrayPatternSet<V>::getVector(int i) const {
    VUN_CHECK_TEXT(this->isGoodPos(i), "isGoodPos(pos)");
    return *items_[size_t(i)];
}

template <class V>
bool VunSparseArrayPatternSet<V>::hasComparableItems() const {
    using S = SparseVector<int, V>;
    // The first item is also compared with itself, so a lone item goes through the test as well.
    // With no items the loop body, and with it front(), is not reached and the answer is true.
    for (const S* item : items_)
        if (!S::sizesMatchAndFinite(*items_.front(), *item)) return false;
    return true;
}

template <class V>
void VunSparseArrayPatternSet<V>::fillDissRow(int i, double* row, int fr, int n) const {
    this->fillRowFromList(i, row, fr, n, items_.data());
}

template <class V>
void VunSparseArrayPatternSet<V>::fillDissRow(int i, float* row, int fr, int n) const {
    this->fillRowFromList(i, row, fr, n, items_.data());
}

// ---- Tables ------------------------------------------------------------------------------

VunTablePatternSet::VunTablePatternSet(TableValue* t) : table_(t) { resize(t->numRows()); }

VunTablePatternSet::~VunTablePatternSet() = default;

// Collects the members in a local list and stores them at the end, so a refusal leaves members_
// and weights_ as they were. All real columns together form one member, placed first; each string
// column and each column of real arrays then adds its own, in column order. Columns real, string,
// real give two members: vectors of dimension 2 and strings. Columns of other types are passed
// over.
bool VunTablePatternSet::init() {
    auto* table = static_cast<TableValue*>(table_.get());
    std::vector<URefPointer<VectorSet>> members;
    URefPointer<VectorSet> reals(new VunRTablePatternSet(table));
    // A table without rows or without real columns gets no numeric member; the unused set goes
    // when `reals` is released.
    if (reals->size() > 0 && reals->vectorDim() > 0) members.push_back(reals);
    // The member sets hold the table, not the column: releasing a column
    // would cut it loose from its table.
    for (int c = 1; c <= table->numCols(); ++c) {
        Value* column = table->AtCol(c);
        if (isStringColumn(column)) {
            members.emplace_back(
                new VunSVArrayPatternSet(static_cast<SarrayValue*>(column), false, table));
        } else if (isRealArrayColumn(column)) {
            auto* arr = static_cast<ArrayValue*>(column);
            std::vector<Value*> items;
            // A column with an item of another type refuses the table here, before the constructor
            // below would meet it as a failed check.
            if (!collectItems(arr, VTRarray, items)) return false;
            auto* set = new VunRVArrayPatternSet(arr, table);
            // The set is given to a counted holder before its lengths are tested, so the early
            // return releases it together with the other members.
            members.emplace_back(set);
            if (!set->hasEqualLengths()) return false;
        }
    }
    const int n = int(members.size());
    members_ = GVector<URefPointer<VectorSet>>(n);
    // Each member starts with the weight 1, so none is preferred over another.
    weights_ = GVector<double>(n, 1.0);
    for (int k = 0; k < n; ++k) members_.refData()[k] = members[size_t(k)];
    return true;
}

// ---- Substitution matrices ---------------------------------------------------------------

double cmp_siml(const VunString& a, const VunString& b, UMatrix<double> m, char offset) {
    // A null string is similar to nothing, and testing it first keeps the lengths and characters
    // below from being read.
    if (a.isNull() || b.isNull()) return 0.0;
    if (m.isNull()) return VunString::ip(a, b) / double(a.length());
    // Characters are compared position by position without gaps, and those beyond the end of the
    // shorter string add nothing.
    const int n = std::min(a.length(), b.length());
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    double sum = 0.0;
    for (int p = 0; p < n; ++p) {
        // The cast to signed char gives the same index whether plain char is signed or not: bytes
        // from 128 up become negative. With the offset 'A', 'c' is raised to 'C' and gives 2,
        // while '-' gives -20 and is left out by the range test below.
        const int x = static_cast<signed char>(upper(a.cs()[p])) - offset;
        const int y = static_cast<signed char>(upper(b.cs()[p])) - offset;
        if (x >= 0 && x < m.rows() && y >= 0 && y < m.cols()) sum += m(x, y);
    }
    return sum;
}

namespace {

// The reader of a matrix text: a cursor over the NUL-ended text.
class CmpMatrixReader {
public:
    explicit CmpMatrixReader(const char* text) : at_(text) {}

    // The header letters up to the first newline (consumed); false at the
    // end of the text or with more than 26 letters.
    bool readHeader(std::vector<int>& letters) {
        for (;; ++at_) {
            const char c = *at_;
            if (c == '\0') return false;
            if (c == '\n') {
                ++at_;
                return true;
            }
            const char u = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
            // Blanks, dots, digits and the letter Z are passed over, so the two dots that end the
            // built-in header do no harm. Small letters have already been raised.
            if (u < 'A' || u > 'Y') continue;
            // Repeated letters are counted too, so this limit bounds the number of rows the body
            // may have.
            if (letters.size() == size_t(kLetters)) return false;
            // Letters are stored as matrix indices in header order: a header that begins X, C, S
            // gives 23, 2, 18.
            letters.push_back(u - 'A');
        }
    }

    // The rows of the upper triangle into `m`; false when the text does not
    // hold exactly one full row line per header letter.
    bool readBody(const std::vector<int>& letters, UMatrix<double>& m, double& least) {
        // r and c are positions in the header, not matrix indices. The row number goes up at a
        // newline alone, so the last row must end in one, and an extra empty line after it takes r
        // past h and makes the text fail.
        const int h = int(letters.size());
        int r = 0;
        int c = 0;
        for (;;) {
            while (*at_ == ' ' || *at_ == '\t' || *at_ == '\r') ++at_;
            const char ch = *at_;
            if (ch == '\0') return r == h;
            if (ch == '\n') {
                // A row must have reached the last column; a shorter line means that values are
                // missing.
                if (c != h) return false;
                ++at_;
                // The next row starts at its diagonal, since the cells to the left were filled by
                // symmetry from the rows above: row 2 begins with c = 2.
                c = ++r;
                continue;
            }
            // Row labels are skipped before strtod sees them, as it would accept words such as inf
            // or nan as numbers.
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
                ++at_;
                continue;
            }
            double v = 0.0;
            if (!readNumber(v)) {
                ++at_;
                continue;
            }
            // A value beyond the last column (or below the last row) can
            // never end a valid line.
            if (r >= h || c >= h) return false;
            // The header turns positions into letters. In the built-in text the second row starts
            // with 11.5 at r = 1, c = 1, which is the cell (C, C) or (2, 2); the 0.1 after it
            // belongs to C and S and goes to (2, 18) and (18, 2).
            store(m, letters[size_t(r)], letters[size_t(c)], v);
            // The least is taken from the value as read, before store raises a small diagonal.
            least = std::min(least, v);
            ++c;
        }
    }

private:
    // A number at the cursor (no leading white space is skipped, so a
    // newline is never read over); false with the cursor kept.
    bool readNumber(double& v) {
        const char ch = *at_;
        // strtod skips leading white space by itself, so a vertical tab or form feed before a
        // newline would let it run on into the next row.
        if (ch == '\n' || ch == '\v' || ch == '\f') return false;
        char* end = nullptr;
        v = std::strtod(at_, &end);
        if (end == at_) return false;
        at_ = end;
        return true;
    }

    static void store(UMatrix<double>& m, int a, int b, double v) {
        m.setAt(a, b, v);
        m.setAt(b, a, v);
        // A diagonal entry is kept at 0.01 or more. The built-in -0.2 for X becomes 0.01, which
        // with the least value -5.2 makes its factor under the root 5.21.
        if (a == b) m.setAt(a, a, std::max(v, 0.01));
    }

    const char* at_;
};

}  // namespace

UMatrix<double> readCmpMatrix(const char* text) {
    if (text == nullptr) return UMatrix<double>();
    // Letters that the header does not name keep the identity's values, 1 with themselves and 0
    // with others, until the scaling below.
    UMatrix<double> m = UMatrix<double>::idMatrix(kLetters);
    std::vector<int> letters;
    double least = std::numeric_limits<double>::infinity();
    CmpMatrixReader reader(text);
    if (!reader.readHeader(letters) || !reader.readBody(letters, m, least))
        return UMatrix<double>();
    Ucout.write("min=");
    Ucout.write(least);
    Ucout.write("\n");
    // Shifts the scores so that the least becomes 0, then divides by the geometric mean of the two
    // shifted diagonals. For C and S in the built-in text this is (0.1 + 5.2) / sqrt((11.5 + 5.2)
    // * (2.2 + 5.2)), about 0.48. The pair G and F, at the least value -5.2, gets 0.
    for (int i = 0; i < kLetters; ++i) {
        for (int j = i + 1; j < kLetters; ++j) {
            const double v = (m(i, j) - least) / std::sqrt((m(i, i) - least) * (m(j, j) - least));
            m.setAt(i, j, v);
            m.setAt(j, i, v);
        }
    }
    // The diagonal is set last because the loop above divides by its unscaled values; setting it
    // earlier would change the results of the remaining pairs.
    for (int i = 0; i < kLetters; ++i) m.setAt(i, i, 1.0);
    return m;
}

// The header names the 21 letters; line r holds the values of row letter r
// from the diagonal on and ends with that letter.
const char* const kBuiltinCmpMatrixText =
    "   X    C    S    T    P    A    G    N    D    E    Q    H    R    K    M    I    L    V"
    "    F    Y    W  ..\n"
    "-0.2 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1 -0.1"
    " -0.1 -0.1 -0.1 X\n"
    "11.5  0.1 -0.5 -3.1  0.5 -2.0 -1.8 -3.2 -3.0 -2.4 -1.3 -2.2 -2.8 -0.9 -1.1 -1.5  0.0 -0.8"
    " -0.5 -1.0 C\n"
    "2.2  1.5  0.4  1.1  0.4  0.9  0.5  0.2  0.2 -0.2 -0.2  0.1 -1.4 -1.8 -2.1 -1.0 -2.8 -1.9"
    " -3.3 S\n"
    "2.5  0.1  0.6 -1.1  0.5  0.0 -0.1  0.0 -0.3 -0.2  0.1 -0.6 -0.6 -1.3  0.0 -2.2 -1.9 -3.5 T\n"
    "7.6  0.3 -1.6 -0.9 -0.7 -0.5 -0.2 -1.1 -0.9 -0.6 -2.4 -2.6 -2.3 -1.8 -3.8 -3.1 -5.0 P\n"
    "2.4  0.5 -0.3 -0.3  0.0 -0.2 -0.8 -0.6 -0.4 -0.7 -0.8 -1.2  0.1 -2.3 -2.2 -3.6 A\n"
    "6.6  0.4  0.1 -0.8 -1.0 -1.4 -1.0 -1.1 -3.5 -4.5 -4.4 -3.3 -5.2 -4.0 -4.0 G\n"
    "3.8  2.2  0.9  0.7  1.2  0.3  0.8 -2.2 -2.8 -3.0 -2.2 -3.1 -1.4 -3.6 N\n"
    "4.7  2.7  0.9  0.4 -0.3  0.5 -3.0 -3.8 -4.0 -2.9 -4.5 -2.8 -5.2 D\n"
    "3.6  1.7  0.4  0.4  1.2 -2.0 -2.7 -2.8 -1.9 -3.9 -2.7 -4.3 E\n"
    "2.7  1.2  1.5  1.5 -1.0 -1.9 -1.6 -1.5 -2.6 -1.7 -2.7 Q\n"
    "6.0  0.6  0.6 -1.3 -2.2 -1.9 -2.0 -0.1  2.2 -0.8 H\n"
    "4.7  2.7 -1.7 -2.4 -2.2 -2.0 -3.2 -1.8 -1.6 R\n"
    "3.2 -1.4 -2.1 -2.1 -1.7 -3.3 -2.1 -3.5 K\n"
    "4.3  2.5  2.8  1.6  1.6 -0.2 -1.0 M\n"
    "4.0  2.8  3.1  1.0 -0.7 -1.8 I\n"
    "4.0  1.8  2.0  0.0 -0.7 L\n"
    "3.4  0.1 -1.1 -2.6 V\n"
    "7.0  5.1  3.6 F\n"
    "7.8  4.1 Y\n"
    "14.2 W\n";

// The member templates are defined in this source file, so other translation units can link only
// against the instantiations listed here. A further element type needs its own line.
template class VunArrayPatternSet<VunString>;
template class VunArrayPatternSet<NumVector<int>>;
template class VunArrayPatternSet<NumVector<double>>;
template class VunArrayPatternSet<VunBitSet>;
template class VunArrayPatternSet<SparseVector<int, int>>;
template class VunArrayPatternSet<SparseVector<int, double>>;
template class VunNumArrayPatternSet<int>;
template class VunNumArrayPatternSet<double>;
template class VunSparseArrayPatternSet<int>;
template class VunSparseArrayPatternSet<double>;
