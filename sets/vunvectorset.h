// Pattern sets over script values: makeNewVectorSetFromValue turns a typed
// array, an array of arrays, a matrix or a table into a VectorSet through
// one adapter per kind of container, so that Distance and the clustering
// read distances between its elements. Also the character similarity of
// two strings under a letter substitution matrix, the reader of such a
// matrix and the built-in matrix text.
//
// Copying adapters (integer and real items, matrix rows, the real columns of
// a table) take the numbers once into contiguous vectors; viewing adapters
// (strings, bit sets, sparse vectors) read the value's storage in place and
// rely on the value keeping its elements while the set lives, which holds
// because every caller uses the set inside one built-in call.
#pragma once

#include <vector>

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/sparsevector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "sets/mixedvectorset.h"
#include "sets/patternset.h"
#include "values/values.h"

class ArrayValue;
class LarrayValue;
class MatrixValue;
class RarrayValue;
class SarrayValue;
class TableValue;

// A new pattern set (count 0) with one pattern per element of `value`, or
// null when the value has no pattern form: a logical array (as bit sets,
// only for `dist` the empty string), a matrix (by rows), a real array, a
// string array, a table, or an array (or a collection) of integer arrays,
// real arrays or sparse vectors. Arrays whose numeric items differ in
// length, and arrays of sparse vectors of different dimensions, give null
// as well. Prints nothing.
VectorSet* makeNewVectorSetFromValue(Value* value, const VunString& dist);

// The character similarity of `a` to `b`: 0 when either is null. Without a
// matrix (`m` null) the count of equal bytes at equal positions below the
// shorter length divided by the length of `a` (0/0 for an empty `a`).
// With one, the sum of m[x][y] over the positions below the shorter length,
// x and y the upper-cased bytes less `offset` (bytes taken as signed); a
// pair outside the matrix adds nothing.
double cmp_siml(const VunString& a, const VunString& b, UMatrix<double> m, char offset);

// The normalised 26 x 26 letter similarity matrix read from `text` (a
// header line of letters 'A'..'Y', then one line of upper-triangle values
// per header letter), after writing "min=" and the smallest value read to
// Ucout; the null matrix for a malformed text or more than 26 header letters.
UMatrix<double> readCmpMatrix(const char* text);

// The built-in substitution matrix text over 21 letters.
extern const char* const kBuiltinCmpMatrixText;

// The sets over one script value: hold one counted reference to it for the
// set's whole life.
template <class T>
class VunArrayPatternSet : public PatternSet<T> {
public:
    ~VunArrayPatternSet() override;

protected:
    // `n` patterns over `arr`.
    VunArrayPatternSet(Value* arr, int n);

    ValueRef arr_;
};

// The strings of a string array, read in place. With the matrix, the inner
// product (and so the similarity) is cmp_siml under the built-in matrix;
// distances stay the byte distances of the string sets.
class VunSVArrayPatternSet final : public VunArrayPatternSet<VunString> {
public:
    // `withMatrix` reads the built-in matrix and prints it to Ucout. The set
    // holds `holder` when given (the table of a column), else `arr`.
    VunSVArrayPatternSet(SarrayValue* arr, bool withMatrix, Value* holder = nullptr);
    ~VunSVArrayPatternSet() override;

    const VunString& getVector(int i) const override;
    double ip(int i, int j) const override;
    // `other` is a string pattern set.
    double ip(int i, VectorSet* other, int j) const override;

    const UMatrix<double>& cmpMatrix() const { return cmpMatrix_; }

protected:
    // The distances do not use the matrix, so rows read the storage directly.
    const VunString* patternArray() const override;

private:
    SarrayValue* strings_;
    UMatrix<double> cmpMatrix_;
};

// Copies of the numeric items of an array of integer (N = int) or real
// (N = double) arrays, of the rows of a matrix, of the elements of a real
// array (one-element vectors) or of the real columns of a table.
template <class N>
class VunNumArrayPatternSet : public VunArrayPatternSet<NumVector<N>> {
public:
    ~VunNumArrayPatternSet() override;

    const NumVector<N>& getVector(int i) const override;
    // Whether every pattern has the dimension of the first.
    bool hasEqualLengths() const;

protected:
    VunNumArrayPatternSet(Value* arr, int n);
    const NumVector<N>* patternArray() const override { return data_.getData(); }

    GVector<NumVector<N>> data_;
};

class VunIVArrayPatternSet final : public VunNumArrayPatternSet<int> {
public:
    // Every item of `arr` must be an integer array (checked by the maker).
    explicit VunIVArrayPatternSet(ArrayValue* arr);
};

class VunRVArrayPatternSet final : public VunNumArrayPatternSet<double> {
public:
    // Every item of `arr` must be a real array (checked by the maker). The
    // set holds `holder` when given (the table of a column), else `arr`.
    explicit VunRVArrayPatternSet(ArrayValue* arr, Value* holder = nullptr);
    explicit VunRVArrayPatternSet(MatrixValue* m);
};

class VunRTablePatternSet final : public VunNumArrayPatternSet<double> {
public:
    explicit VunRTablePatternSet(RarrayValue* arr);
    // One vector per row over the table's real columns in table order.
    explicit VunRTablePatternSet(TableValue* t);
};

// The bit set of each element of a logical array, read in place; a one-bit
// array (whose elements share one set) gives each element as a one-bit set.
class VunBVArrayPatternSet final : public VunArrayPatternSet<VunBitSet> {
public:
    explicit VunBVArrayPatternSet(LarrayValue* arr);
    ~VunBVArrayPatternSet() override;

    const VunBitSet& getVector(int i) const override;
    void fillDissRow(int i, double* row, int fr, int n) const override;
    void fillDissRow(int i, float* row, int fr, int n) const override;

private:
    std::vector<VunBitSet> oneBit_;
    std::vector<const VunBitSet*> items_;
};

// The sparse vector of each item of an array of sparse vectors, read in
// place. The items must be sparse vectors of one kind (checked by the maker).
template <class V>
class VunSparseArrayPatternSet : public VunArrayPatternSet<SparseVector<int, V>> {
public:
    explicit VunSparseArrayPatternSet(ArrayValue* arr);
    ~VunSparseArrayPatternSet() override;

    const SparseVector<int, V>& getVector(int i) const override;
    void fillDissRow(int i, double* row, int fr, int n) const override;
    void fillDissRow(int i, float* row, int fr, int n) const override;
    // Whether every pair of items can be compared: one dimension (or all
    // unlimited with default 0).
    bool hasComparableItems() const;

private:
    std::vector<const SparseVector<int, V>*> items_;
};

class VunSIVArrayPatternSet final : public VunSparseArrayPatternSet<int> {
public:
    using VunSparseArrayPatternSet<int>::VunSparseArrayPatternSet;
};

class VunSRVArrayPatternSet final : public VunSparseArrayPatternSet<double> {
public:
    using VunSparseArrayPatternSet<double>::VunSparseArrayPatternSet;
};

// A table as a mixed set of weight 1.0 members: its real columns as one
// real set, then each string column and each column of real arrays.
class VunTablePatternSet final : public MixedVectorSet {
public:
    // No members yet; init adds them.
    explicit VunTablePatternSet(TableValue* t);
    ~VunTablePatternSet() override;

    // Adds the members; false when a column of real arrays holds items of
    // different lengths or an item that is no real array.
    bool init();

private:
    ValueRef table_;
};

extern template class VunArrayPatternSet<VunString>;
extern template class VunArrayPatternSet<NumVector<int>>;
extern template class VunArrayPatternSet<NumVector<double>>;
extern template class VunArrayPatternSet<VunBitSet>;
extern template class VunArrayPatternSet<SparseVector<int, int>>;
extern template class VunArrayPatternSet<SparseVector<int, double>>;
extern template class VunNumArrayPatternSet<int>;
extern template class VunNumArrayPatternSet<double>;
extern template class VunSparseArrayPatternSet<int>;
extern template class VunSparseArrayPatternSet<double>;
