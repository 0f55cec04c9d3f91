// MatrixValue: the script type "matrix" (type 'M'), a dense rows-by-columns
// matrix of doubles. It owns one FloatMatrix and never shares it: copies
// copy the elements. Script positions are 1-based (row, column); inside the
// value they are 0-based.
//
// The text forms (asString, asShortString, print, show, write) and the
// character picture live in arrays/matrixtexts.cpp; indexing in
// arrays/matrixindex.cpp; the rest in arrays/matrixvalues.cpp.
#pragma once

#include "containers/array.h"
#include "values/values.h"

class FloatMatrix;
class RarrayValue;
class CollectionValue;
template <class T>
class UMatrix;

class MatrixValue : public Value {
public:
    // Takes ownership of `m`.
    explicit MatrixValue(FloatMatrix* m, unsigned flags = kOrdinaryFlags);
    // `rows` x `cols` zeros.
    MatrixValue(int rows, int cols, unsigned flags = kOrdinaryFlags);
    // `rows` x `cols`, every element `v`.
    MatrixValue(int rows, int cols, double v, unsigned flags = kOrdinaryFlags);
    // The `n` x `n` identity.
    explicit MatrixValue(int n, unsigned flags = kOrdinaryFlags);
    // One row (`orientation` 0) or one column (1) holding `a`.
    MatrixValue(Array<double>& a, int orientation, unsigned flags = kOrdinaryFlags);
    // A copy of `m`.
    MatrixValue(const FloatMatrix& m, unsigned flags);
    // A copy of `u`'s rows and columns (0 x 0 for an empty `u`).
    MatrixValue(const UMatrix<double>& u, unsigned flags = kOrdinaryFlags);
    // The outer product: size(a) x size(b), element (i, j) = a[i] * b[j].
    MatrixValue(RarrayValue* a, RarrayValue* b, unsigned flags = kOrdinaryFlags);
    // One row per item of `c`, as many columns as the first item has
    // elements; element (i, j) is element j of item i through asRealValue
    // (0 when that gives no real); an item that is not an array leaves its
    // row 0.
    MatrixValue(CollectionValue* c, unsigned flags = kOrdinaryFlags);
    ~MatrixValue() override;

    // ---- the matrix itself ----
    FloatMatrix& floatMatrix() { return *matrix; }
    const FloatMatrix& floatMatrix() const { return *matrix; }
    // Makes `m` (owned from now on) the matrix, destroying the present one.
    void replaceMatrix(FloatMatrix* m);
    // The element at 0-based (`i`, `j`); a position outside the matrix is a
    // failed internal check.
    double& q(int i, int j);
    // A UMatrix<double> copy of the elements.
    UMatrix<double> asMatrix() const;

    // ---- its own virtual operations, in slot order ----
    virtual int sizeRow();
    virtual int sizeCol();
    // "row index %d out of range [1:%d]\n" (for -1 without the index)
    // through the script error writer; false.
    virtual bool rangeRowError(int i);
    // The same for columns.
    virtual bool rangeColError(int i);
    // A new real array of the column minima (maxima); null for an empty
    // matrix.
    virtual Value* Min();
    virtual Value* Max();
    // Every element replaced by its absolute value, in place even when
    // the matrix is shared; answers this matrix.
    virtual Value* Abs();

    // ---- inherited operations ----
    Value* makeCopy() override;
    // A zero matrix of the same shape.
    Value* makeEmpty() override;
    VType getType(int level) override;
    // Level 0 the row count, level 1 the column count, others 0.
    int size(int dimension, int part) override;
    // Element, row or column vector, sub-matrix or attribute list by the
    // index forms (see getResType); the result carries one reference.
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    int numInd() override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // A new integer holding the column count.
    Value* length() override;
    // The number of elements equal to `x`; the row count without `x`.
    Value* nof(Value* x) override;
    // The shared true when `x` is a matrix of the same shape whose elements
    // differ by at most 2^-23, else the shared false. With a number, as the
    // other comparisons below.
    Value* eq(Value* x) override;
    // With a number `x`: the elements, row by row, for which the comparison
    // holds, as a new real array (the elements a real array of them would
    // select); null for any other operand (`neq` then negates `eq`).
    Value* neq(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* lse(Value* x) override;
    Value* gte(Value* x) override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    // The reverse form of `mul`: none for a matrix or real array operand
    // (their products do not commute, and `mul` has reported already),
    // else the other operand's own `mul`.
    Value* _mul(Value* x) override;
    // Rows (append) or columns (appendCol) of a matrix or a real or integer
    // array, on a copy when the matrix is held elsewhere.
    Value* append(Value* x) override;
    Value* appendCol(Value* x, const char* name, const char* format) override;
    // An integer power of a square matrix as a new matrix.
    Value* power(Value* x) override;
    // Every sign bit flipped, on a copy when held elsewhere.
    Value* neg() override;
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    Value* appendAssignCol(Value* x, const char* name, const char* format, Interpreter* I) override;
    // Column by column: "{" elements "}" joined by "///".
    VunString asString(const char* format, const char* format2) override;
    // "(" rows " rows, " columns " columns)".
    VunString objInfo() override;
    // "matrix(" rows "," columns ")".
    VunString asShortString(char* format) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    bool write(VunOut& out, const char* name, const char* format, const char* format2, bool header,
               RWStyle style) override;
    VunString getTypePrefix() override;
    // A new table with one real column per matrix column (A, B, C, ...).
    Value* asTableValue(Interpreter* I) override;
    // Packet: type, subtype, rows, columns (32-bit each) and the doubles
    // row by row.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    bool rangeError(int index, bool row) override;
    bool isBinWritable() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;
    bool showExtraInList() override;

    // The character picture: each element mapped onto a character of
    // `translate` by its place between the minimum and the maximum, one
    // line per row. A new string value, or null after a message.
    Value* convertToString(const VunString& translate);

private:
    // Which index form the pair (`r`, `c`) chooses: 1 element, 2 vector,
    // 3 sub-matrix, 4 attribute list. `c` is null when absent.
    int getResType(Value* r, Value* c);
    Value* At_item(Value* r, Value* c);
    Value* At_row(Value* r, Value* c);
    Value* At_matrix(Value* r, Value* c);
    bool setAt_item(Value* r, Value* c, Value* v);
    bool setAt_row(Value* r, Value* c, Value* v);
    bool setAt_matrix(Value* r, Value* c, Value* v);
    // The shared body of append, appendCol and their in-place forms.
    Value* grow(Value* x, bool columns, bool inPlace);
    // This matrix when nobody else holds it, else a new copy.
    MatrixValue* ownOrCopy();
    // The element-wise routine `step` (addMr, ...) with the scalar `x` on
    // this matrix (`inPlace`) or on ownOrCopy(); the matrix changed.
    using ScalarRoutine = void (*)(double**, int, int, double);
    MatrixValue* scalarStep(Value* x, ScalarRoutine step, bool inPlace);
    // `x` when it is a matrix of this one's shape, else null.
    MatrixValue* sameShapeOperand(Value* x);

    // The comparison `compare` of a real array of the elements (row by
    // row) with the number `x`, resolved to the elements it selects; null
    // when `x` is no number.
    Value* selectedBy(Value* x, Value* (Value::*compare)(Value*));

    FloatMatrix* matrix;  // owned, never null
};
