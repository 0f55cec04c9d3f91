// The script types "sparseIVector" (type ',', short name "siv") and
// "sparseRVector" (type ';', short name "srv"): one copy-on-write
// SparseVector handle each, with element access, operators, conversions,
// text and packet. The container's exceptions never leave these values:
// every call that can throw is caught and reported as wrong arguments.
#pragma once

#include "containers/sparsevector.h"
#include "values/values.h"

using SparseIVector = SparseVector<int, int>;
using SparseRVector = SparseVector<int, double>;

// What the two types share; `V` is the element type (int or double).
template <class V>
class SparseVectorValue : public Value {
public:
    using Vector = SparseVector<int, V>;

    Vector& vector() { return vector_; }
    const Vector& vector() const { return vector_; }

    // The dimension of a limited vector; 0 when unlimited or without block.
    int size(int dimension, int part) override;
    // The element at a 1-based integer index, a new value with one reference
    // for the caller; null after the report for any other index, an index
    // below 1 or beyond the dimension of a limited vector.
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    // The container's equality with a vector of this type; the type order
    // with other values; null when either side has type 0.
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    // Elementwise with a vector of this type of the same size kind; a new
    // vector, or null after the report.
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    // A copy divided by the number.
    Value* div(Value* x) override;
    // With a number (on the default and every stored value) or a vector of
    // this type (elementwise); this value, or null after the report with
    // the vector unchanged.
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    // Appends a dense array of the element type after the dimension.
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    // The container's text: ":" between index and value, `separator` (a
    // blank when null or empty) after every part, the option letters
    // `options` (none when null).
    VunString asString(const char* options, const char* separator) override;
    Value* asStringValue(Interpreter* I) override;
    // Type code, subtype, then the container's binary form.
    // A sparse vector has a packet form, so a saved workspace keeps it.
    bool isBinWritable() override { return true; }
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    // Reads the container's form from the bytes left after the header; 0
    // (the vector unchanged) when it is cut or does not hold together.
    int from_bin_packet(char* in, int left, int magic, int version) override;

    // A number operand of the element type: an integer (and for reals also
    // a real); false for anything else.
    static bool numberOperand(Value* x, V& out);

protected:
    SparseVectorValue(VType type, const Vector& v, unsigned flags)
        : Value(type, flags), vector_(v) {}

    // A new value of the derived type holding `v`.
    virtual Value* made(const Vector& v) const = 0;
    // The same type as this value (a variable's content is not looked at).
    bool sameType(Value* x) const { return x != nullptr && x->type() == type(); }
    // The dense array of a limited vector; null after the report for an
    // unlimited one.
    V* denseCopy() const;

private:
    template <class Merge>
    Value* combined(Value* x, Merge merge);
    template <class Scalar, class Elementwise>
    Value* assigned(Value* x, Scalar scalar, Elementwise elementwise);

    Vector vector_;
};

class SparseIVectorValue final : public SparseVectorValue<int> {
public:
    // The empty vector (no block).
    explicit SparseIVectorValue(unsigned flags = kOrdinaryFlags);
    // Shares the block of `v`.
    explicit SparseIVectorValue(const SparseIVector& v, unsigned flags = kOrdinaryFlags);

    Value* makeCopy() override;
    Value* makeEmpty() override;
    // The dense integer array of a limited vector.
    Value* asIarrayValue(Interpreter* I) override;
    // Writes the text to the session output.
    void show(const char* name, const char* format, const char* format2, bool header) override;
    void print() override;

protected:
    Value* made(const SparseIVector& v) const override;
};

class SparseRVectorValue final : public SparseVectorValue<double> {
public:
    explicit SparseRVectorValue(unsigned flags = kOrdinaryFlags);
    explicit SparseRVectorValue(const SparseRVector& v, unsigned flags = kOrdinaryFlags);

    Value* makeCopy() override;
    Value* makeEmpty() override;
    // The dense real array of a limited vector.
    Value* asRarrayValue(Interpreter* I) override;

protected:
    Value* made(const SparseRVector& v) const override;
};

// A real vector with the pairs, dimension, unlimited state and default of
// `v`, the values converted.
SparseRVector convertSparseVectorType(const SparseIVector& v);

// A new integer or real value holding one element.
Value* newSparseElement(int v);
Value* newSparseElement(double v);
// The stored elements of a dense array of the element type (an integer
// array for int, a real array for double); the caller has checked its type.
const int* denseElements(Value* array, int);
const double* denseElements(Value* array, double);

// Builds a vector of the pairs (indices[k], values[k]): unlimited, or with
// `dim` >= 0 limited to that dimension with the default `zero`. False (and
// `out` untouched) when the indices are not strictly ascending, one is below
// 1 or beyond the dimension, or the dimension is below the pair count.
template <class V>
bool sparseFromPairs(int n, const int* indices, const V* values, int dim, V zero,
                     SparseVector<int, V>& out);

// Reads the packed pairs of a blob: an int32 count n, then n records of an
// int32 index and an int16 value. False when the count is negative, the
// records do not fit the bytes, or the indices break the invariant.
bool sparseFromBlob(const VunString& bytes, SparseRVector& out);
