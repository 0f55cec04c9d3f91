// RarrayValue: the script type "rarray" (type 'R'), an ordered list of
// doubles with per-element null marks, built like the integer array.
#pragma once

#include <cstdint>
#include <cstring>

#include "arrays/basearrayvalues.h"
#include "containers/array.h"

template <class T>
class NumVector;
class StringArray;

class RarrayValue : public OrdinaryArrayValue {
public:
    using Element = double;

    // The bits of `x` as a key that tells reals apart as the element
    // comparison does: -0 and +0 are one key.
    static std::uint64_t keyBits(double x) {
        if (x == 0.0) x = 0.0;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    }

    // `n` elements, all `value`; -1 gives an array without an element block.
    RarrayValue(int n, double value, unsigned flags = kOrdinaryFlags);
    // `n` evenly spaced values from `from` to `to`, both ends included.
    RarrayValue(int n, double from, double to, unsigned flags);
    // A copy of the `n` values at `values` (capacity exactly n).
    RarrayValue(const double* values, int n, unsigned flags = kOrdinaryFlags);
    // Adopts the caller's block of `n` values (capacity n), freeing it on
    // destruction when `owns`.
    RarrayValue(double* values, int n, bool owns, unsigned flags = kOrdinaryFlags);
    // A copy of `v`.
    explicit RarrayValue(const NumVector<double>& v, unsigned flags = kOrdinaryFlags);
    // With `take`, the element block of `v` is taken over and `v` left
    // empty; otherwise a copy.
    RarrayValue(NumVector<double>& v, bool take, unsigned flags = kOrdinaryFlags);
    // A copy of `mask`, then each text read as a decimal real (the longest
    // leading number); a text without one gives a null element.
    RarrayValue(const StringArray& texts, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // Adopts `adopted` (owned from now on); no mask is taken.
    RarrayValue(Array<double>* adopted, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // A copy of the elements (capacity 2n, 10 for none) and of `mask`.
    RarrayValue(const Array<double>& source, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // The integers as reals; a copy of `mask`.
    RarrayValue(const Array<int>& source, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    ~RarrayValue() override;

    // The stored value of element `i` (0-based, inside the array).
    double item(int i) const { return elements->data[i]; }
    const Array<double>& storage() const { return *elements; }
    // Appends `v` as a new last element (not null).
    void appendItem(double v) { appendStored(*elements, v); }
    // Replaces the stored value of element `i` (0-based, inside the array).
    void setItem(int i, double v) { elements->data[i] = v; }
    // The stored double of element `i` for code working on the storage; a
    // position outside the array fails the internal check.
    double& q(int i);

    Value* makeCopy() override;
    // makeCopy without copying elements 0 .. `fresh` - 1, which the caller
    // writes next (their null marks are copied): one pass over the block
    // instead of a copy and a rewrite.
    RarrayValue* copyForWrite(int fresh);
    Value* makeEmpty() override;
    VType getType(int level) override;
    int size(int dimension, int part) override;
    // A new real, a null carrying 'r' for a null element, or null after the
    // range error.
    Value* at(int pos, Interpreter* I) override;
    // "{ ", each element by `format` when it fits the element type (else
    // the type's default), "null" for a null one, separated by `format2`
    // ("," when null or empty), " }".
    VunString asString(const char* format, const char* format2) override;
    bool set_at(int pos, Value* v) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    void reorder(const int* order, int n) override;
    int Insert(Value* v, const char* name, int at, bool flag) override;
    bool Delete(int pos, int count, int rows) override;
    VunString getTypePrefix() override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    // A matrix of one row holding the elements.
    Value* asMatrixValue(Interpreter* I) override;
    // With a matrix: a new matrix of this array as its first column and the
    // matrix's columns behind it ("wrong dimension" when the row counts
    // differ); anything else as the array base.
    Value* appendCol(Value* x, const char* name, const char* format) override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: the typed-array body with 8-byte IEEE doubles.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;
    void appendNull() override;
    bool InsertFrom(BaseArrayValue* source, int sourcePos, int at) override;
    bool appendRows(BaseArrayValue* source, const int* rows, int n) override;
    int compareKey(int i, Value* key) override;
    int compareKey(int i, BaseArrayValue* other, int j) override;
    void AbsItem(int i) override;
    // The Euclidean norm of the stored elements (nulls count with their
    // stored value) as a new real value.
    Value* length() override;
    VunString itemAsString(int position, const char* format, int style) override;

    // Range and position reads have fast paths; every other index goes to
    // the array base.
    Value* At(Value* index, Interpreter* I) override;
    // Real and integer arrays, integers and reals combine over the raw
    // blocks, in place when the left operand is unheld, else on a copy;
    // null marks unite. `add` with an integer gives what the general path
    // gives, a new array of the sums, in one loop when no element is null
    // and by the general path otherwise.
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    // A matrix operand: this array as a row vector times the matrix, a new
    // array of one element per matrix column ("Non-matching vector-matrix
    // dimensions" unless the array has one element per matrix row).
    Value* mul(Value* x) override;
    // An integer or real divisor: 0 reports "division by zero" and fails;
    // array divisors take the general path.
    Value* div(Value* x) override;
    // The other operand's own multiplication; null for a matrix.
    Value* _mul(Value* x) override;
    // Every sign flipped (0 becomes -0).
    Value* neg() override;
    bool UpdateFrom(int pos, BaseArrayValue* source, int sourcePos, ElementOp op) override;
    // The text picture of the elements over `translate` (see textPicture).
    Value* convertToString(const VunString& translate);

    // The 1-based position of the first element equal to `v`; 0 when none.
    int index(double v);

    // Element-wise steps over the raw block, used by the arithmetic of both
    // numeric arrays; each clears the sorted mark.
    template <class Op>
    void combineWith(const Array<double>& other, Op op);
    template <class Op>
    void combineWith(const Array<int>& other, Op op);
    template <class Op>
    void applyEach(Op op);

protected:
    bool sortStorage(bool descending, bool nocase) override;

private:
    template <class Op>
    Value* arithmetic(Value* x, Op op);
    void insertOne(int pos, double v, bool null);

    Array<double>* elements;
};
