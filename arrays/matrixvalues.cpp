// The matrix value: construction, copies, measures, arithmetic, growth,
// conversions and the packet.
#include "arrays/matrixvalues.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "containers/matrixmisc.h"
#include "containers/umatrix.h"
#include "containers/vunmatrix.h"
#include "values/intvalues.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"

namespace {

// A scalar operand of the arithmetic: an integer (any width) or a real.
bool isScalar(const Value* x) { return isNumericValue(x); }

// A zero divisor (of either sign) is refused with a message; a NaN divides.
bool refusesDivisor(Value* x) {
    if (numericOperand(x) != 0.0) return false;
    vun_wrer("division by zero\n");
    return true;
}

// A zero matrix whose rows, columns and elements take `fill`.
FloatMatrix* filledMatrix(int rows, int cols, double fill) {
    // The false leaves out the zeroing that identityMatrix and fromCollection ask for with true;
    // initM writes every element straight afterwards, so nothing is read before it is set.
    auto* m = new FloatMatrix(rows, cols, false);
    initM(m->data, fill, m->sizeRow, m->sizeCol);
    return m;
}

FloatMatrix* identityMatrix(int n) {
    auto* m = new FloatMatrix(n, n, true);
    // Only the diagonal is written, so the zeros asked for in the constructor call are what make
    // up the rest of the identity.
    for (int i = 0; i < m->sizeRow; ++i) m->data[i][i] = 1.0;
    return m;
}

// The first array gives the rows and the second the columns, so swapping them transposes the
// result: [1,2] with [3,4,5] gives the 2 x 3 rows 3 4 5 and 6 8 10.
FloatMatrix* outerProduct(RarrayValue* a, RarrayValue* b) {
    const int n = a->size(0, -1);
    const int k = b->size(0, -1);
    auto* m = new FloatMatrix(n, k, false);
    for (int i = 0; i < m->sizeRow; ++i)
        for (int j = 0; j < m->sizeCol; ++j) m->data[i][j] = a->item(i) * b->item(j);
    return m;
}

FloatMatrix* fromUMatrix(const UMatrix<double>& u) {
    auto* m = new FloatMatrix(u.rows(), u.cols(), false);
    for (int i = 0; i < m->sizeRow; ++i)
        for (int j = 0; j < m->sizeCol; ++j) m->data[i][j] = u(i, j);
    return m;
}

// Element `j` (0-based) of the array `item` as a real; 0 when it gives none.
double itemElement(Value* item, int j) {
    // Script positions start at 1, hence j + 1. The reference that comes back from `at` is
    // adopted, so it is dropped on both ways out.
    ValueRef element = ValueRef::adopt(item->at(j + 1, nullptr));
    double v = 0.0;
    if (element && realOfValue(element.get(), v)) return v;
    return 0.0;
}

// The first item alone fixes the column count, and the matrix starts as zeros so that whatever an
// item does not supply stays 0. An empty collection, or one whose first item is missing, gives no
// columns.
FloatMatrix* fromCollection(CollectionValue* c) {
    const int rows = c->size(0, -1);
    Value* first = rows > 0 ? c->at(1, nullptr) : nullptr;
    const int cols = first != nullptr ? first->size(0, -1) : 0;
    // The first item was fetched only for its size. Its reference is given back here because the
    // loop below fetches item 1 again along with the others.
    if (first != nullptr) first->release();
    auto* m = new FloatMatrix(rows, cols, true);
    for (int i = 0; i < m->sizeRow; ++i) {
        ValueRef item = ValueRef::adopt(c->at(i + 1, nullptr));
        if (!item || !item->isArray()) continue;
        // Items of other lengths are fitted to the first one: with 3 columns, an item of 5
        // elements loses its last two and an item of 2 leaves a 0 in the third column.
        const int n = item->size(0, -1) < cols ? item->size(0, -1) : cols;
        for (int j = 0; j < n; ++j) m->data[i][j] = itemElement(item.get(), j);
    }
    return m;
}

bool sameShape(const FloatMatrix& a, const FloatMatrix& b) {
    // Both counts must agree, even for matrices without elements: 0 x 3 and 0 x 5 are different
    // shapes.
    return a.sizeRow == b.sizeRow && a.sizeCol == b.sizeCol;
}

bool isEmptyMatrix(const FloatMatrix& m) { return m.sizeRow == 0 || m.sizeCol == 0; }

// A new real array adopting `n` values written by `fill` into its block.
template <class Fill>
RarrayValue* filledArray(int n, Fill fill) {
    // At least one double is allocated, so an array of length 0 also has a block to adopt. The
    // block starts uninitialised, so `fill` has to write all `n` values.
    auto* block = new double[n > 0 ? n : 1];
    fill(block);
    return new RarrayValue(block, n, true);
}

// Column minima or maxima by `columnWise` (minM, maxM) as a new real array;
// null for an empty matrix.
Value* columnExtremes(const FloatMatrix& m, bool (*columnWise)(double**, double*, int, int)) {
    // A column without rows has no minimum or maximum, so empty matrices leave before the routine
    // runs. Otherwise there is one result per column: the rows 1 5 and 3 2 have the minima [1,2]
    // and the maxima [3,5].
    if (isEmptyMatrix(m)) return nullptr;
    return filledArray(m.sizeCol, [&](double* v) { columnWise(m.data, v, m.sizeRow, m.sizeCol); });
}

// The elements of a real array as the Array the FloatMatrix appends take
// (a view of the array's own block, nothing copied).
Array<double> viewOf(RarrayValue* a) {
    // The view has no storage of its own and must not outlive the array. In grow the array is
    // either the operand or the converted form held there until the append is done. The const_cast
    // only satisfies the Array constructor; callers should not write through the view.
    return Array<double>(const_cast<double*>(a->storage().data), a->size(0, -1), false);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

MatrixValue::MatrixValue(FloatMatrix* m, unsigned flags) : Value(VTMatrix, flags), matrix(m) {}

MatrixValue::MatrixValue(int rows, int cols, unsigned flags)
    : Value(VTMatrix, flags), matrix(new FloatMatrix(rows, cols, true)) {}

MatrixValue::MatrixValue(int rows, int cols, double v, unsigned flags)
    : Value(VTMatrix, flags), matrix(filledMatrix(rows, cols, v)) {}

MatrixValue::MatrixValue(int n, unsigned flags)
    : Value(VTMatrix, flags), matrix(identityMatrix(n)) {}

MatrixValue::MatrixValue(Array<double>& a, int orientation, unsigned flags)
    : Value(VTMatrix, flags), matrix(new FloatMatrix(a, orientation)) {}

MatrixValue::MatrixValue(const FloatMatrix& m, unsigned flags)
    : Value(VTMatrix, flags), matrix(new FloatMatrix(m)) {}

MatrixValue::MatrixValue(const UMatrix<double>& u, unsigned flags)
    : Value(VTMatrix, flags), matrix(fromUMatrix(u)) {}

MatrixValue::MatrixValue(RarrayValue* a, RarrayValue* b, unsigned flags)
    : Value(VTMatrix, flags), matrix(outerProduct(a, b)) {}

MatrixValue::MatrixValue(CollectionValue* c, unsigned flags)
    : Value(VTMatrix, flags), matrix(fromCollection(c)) {}

MatrixValue::~MatrixValue() { delete matrix; }

void MatrixValue::replaceMatrix(FloatMatrix* m) {
    // Handing back the present matrix must do nothing: without this test it would be deleted and
    // then kept as a dangling pointer. `m` must not be null, since the other methods dereference
    // `matrix` unchecked.
    if (m == matrix) return;
    delete matrix;
    matrix = m;
}

double& MatrixValue::q(int i, int j) { return matrix->at(i, j); }

UMatrix<double> MatrixValue::asMatrix() const {
    return UMatrix<double>::copy(matrix->sizeRow, matrix->sizeCol, matrix->data);
}

Value* MatrixValue::makeCopy() {
    // The elements are duplicated through the FloatMatrix copy, and the new value gets the
    // ordinary flags whatever flags this one carries.
    auto* copy = new MatrixValue(*matrix, kOrdinaryFlags);
    // The attribute list is copied too rather than shared, so that the copy does not hang on to
    // the original's list. A matrix without one leaves the copy without one.
    if (attlist() != nullptr) copy->Value::set_at("attlist", attlist()->makeCopy());
    return copy;
}

Value* MatrixValue::makeEmpty() { return new MatrixValue(matrix->sizeRow, matrix->sizeCol); }

MatrixValue* MatrixValue::ownOrCopy() {
    // A count of 0 or 1 means that no other holder can notice a change. Callers must go on with
    // the returned pointer, not with `this`, because after a copy the two differ.
    return refCount() > 1 ? static_cast<MatrixValue*>(makeCopy()) : this;
}

// ---- shape and fixed answers --------------------------------------------------------------

int MatrixValue::sizeRow() { return matrix->sizeRow; }
int MatrixValue::sizeCol() { return matrix->sizeCol; }

VType MatrixValue::getType(int level) {
    // Level 0 is the container and level 1 its elements; anything deeper, or a negative level, is
    // unknown.
    if (level == 0) return VTMatrix;
    return level == 1 ? VTReal : VTUnknown;
}

int MatrixValue::size(int dimension, int) {
    // Rows come first here, but length() answers with columns: a 2 x 3 matrix has size 2 in
    // dimension 0, size 3 in dimension 1 and length 3.
    if (dimension == 0) return matrix->sizeRow;
    return dimension == 1 ? matrix->sizeCol : 0;
}

int MatrixValue::numInd() { return 2; }
Value* MatrixValue::length() { return makeIntValue(matrix->sizeCol); }
VunString MatrixValue::getTypePrefix() { return "#>M"; }
VunString MatrixValue::getDefFileName() { return "matrix"; }
VunString MatrixValue::getDefName() { return "M_out"; }
bool MatrixValue::isBinWritable() { return true; }
bool MatrixValue::isTextWritable() { return true; }
bool MatrixValue::showExtraInList() { return true; }

VunString MatrixValue::objInfo() {
    return VunString::printf("(%d rows, %d columns)", matrix->sizeRow, matrix->sizeCol);
}

bool MatrixValue::rangeRowError(int i) {
    if (i == -1) return vun_wrer("row index out of range [1:%d]\n", matrix->sizeRow);
    return vun_wrer("row index %d out of range [1:%d]\n", i, matrix->sizeRow);
}

bool MatrixValue::rangeColError(int i) {
    if (i == -1) return vun_wrer("column index out of range [1:%d]\n", matrix->sizeCol);
    return vun_wrer("column index %d out of range [1:%d]\n", i, matrix->sizeCol);
}

bool MatrixValue::rangeError(int index, bool row) {
    return row ? rangeRowError(index) : rangeColError(index);
}

// ---- measures and comparison -----------------------------------------------------------

Value* MatrixValue::nof(Value* x) {
    if (x == nullptr) return makeIntValue(matrix->sizeRow);
    double v = 0.0;
    // An operand with no real value cannot equal any element, so the answer is 0 rather than an
    // error.
    if (!realOfValue(x, v)) return makeIntValue(0);
    int equal = 0;
    // The comparison is exact, without the tolerance that eq allows between two matrices. A NaN
    // equals nothing, so counting NaN gives 0 even when the matrix contains some.
    for (int i = 0; i < matrix->sizeRow; ++i)
        for (int j = 0; j < matrix->sizeCol; ++j) equal += matrix->data[i][j] == v ? 1 : 0;
    return makeIntValue(equal);
}

// The comparison itself is left to the real array: the elements are copied into a flat one, its
// own operator is called through the member pointer, and the resulting selection is resolved into
// the chosen elements. For the rows 1 5 and 3 2, `gt` with 2 gives [5,3].
Value* MatrixValue::selectedBy(Value* x, Value* (Value::*compare)(Value*)) {
    if (x->type() != VTInteger && x->type() != VTReal) return nullptr;
    const int rows = matrix->sizeRow;
    const int cols = matrix->sizeCol;
    ValueRef flat(new RarrayValue(rows * cols, 0.0));
    auto* elements = static_cast<RarrayValue*>(flat.get());
    for (int r = 0; r < rows; ++r) {
        // Row-major position: in a 2 x 3 matrix, row 1 and column 2 (0-based) land at 1 * 3 + 2 =
        // 5, the last place. This order decides the order of the selected elements.
        for (int c = 0; c < cols; ++c) elements->setItem(r * cols + c, matrix->data[r][c]);
    }
    ValueRef chosen((elements->*compare)(x));
    // Only a selection can be resolved; a null or any other kind of answer is passed on as it
    // came.
    if (!chosen || chosen->type() != VTSelection) return handOver(chosen);
    ValueRef picked =
        ValueRef::adopt(static_cast<SelectionValue*>(chosen.get())->resolve_selection(nullptr));
    return handOver(picked);
}

Value* MatrixValue::neq(Value* x) { return selectedBy(x, &Value::neq); }
Value* MatrixValue::ls(Value* x) { return selectedBy(x, &Value::ls); }
Value* MatrixValue::gt(Value* x) { return selectedBy(x, &Value::gt); }
Value* MatrixValue::lse(Value* x) { return selectedBy(x, &Value::lse); }
Value* MatrixValue::gte(Value* x) { return selectedBy(x, &Value::gte); }

Value* MatrixValue::eq(Value* x) {
    if (x->type() == VTInteger || x->type() == VTReal) return selectedBy(x, &Value::eq);
    if (x->type() != VTMatrix) return sharedLogical(false);
    const FloatMatrix& other = *static_cast<MatrixValue*>(x)->matrix;
    // The shape test has to come first, because equalM walks both blocks with this matrix's
    // dimensions and would run past a smaller operand.
    return sharedLogical(sameShape(*matrix, other) &&
                         equalM(matrix->data, other.data, matrix->sizeRow, matrix->sizeCol));
}

Value* MatrixValue::Min() { return columnExtremes(*matrix, minM); }
Value* MatrixValue::Max() { return columnExtremes(*matrix, maxM); }

Value* MatrixValue::Abs() {
    absM(matrix->data, matrix->sizeRow, matrix->sizeCol);
    return this;
}

// ---- arithmetic ------------------------------------------------------------------------

MatrixValue* MatrixValue::scalarStep(Value* x, ScalarRoutine step, bool inPlace) {
    // With `inPlace` the reference count is not consulted, so every holder of this matrix sees the
    // change; otherwise a shared matrix is copied first. The sizes of `this` serve for the target
    // too, since a copy has the same shape.
    MatrixValue* target = inPlace ? this : ownOrCopy();
    step(target->matrix->data, matrix->sizeRow, matrix->sizeCol, numericOperand(x));
    return target;
}

MatrixValue* MatrixValue::sameShapeOperand(Value* x) {
    if (x->type() != VTMatrix) return nullptr;
    auto* other = static_cast<MatrixValue*>(x);
    return sameShape(*matrix, *other->matrix) ? other : nullptr;
}

Value* MatrixValue::add(Value* x) {
    if (isScalar(x)) return scalarStep(x, addMr, false);
    MatrixValue* other = sameShapeOperand(x);
    if (other == nullptr) return nullptr;
    const int n = matrix->sizeRow;
    const int m = matrix->sizeCol;
    // An operand nobody else holds is reused for the sum, which saves an allocation. The result
    // may therefore be this matrix, the operand or a new value, and a caller must not expect its
    // operands to be unchanged.
    if (refCount() <= 1) {
        addM(matrix->data, other->matrix->data, matrix->data, n, m);
        return this;
    }
    // This matrix is shared but the operand is not, so the operand takes the sum. Swapping the two
    // terms is allowed because addition commutes.
    if (other->refCount() <= 1) {
        addM(other->matrix->data, matrix->data, other->matrix->data, n, m);
        return other;
    }
    auto* sum = new MatrixValue(n, m);
    addM(matrix->data, other->matrix->data, sum->matrix->data, n, m);
    return sum;
}

Value* MatrixValue::sub(Value* x) {
    if (isScalar(x)) return scalarStep(x, subMr, false);
    MatrixValue* other = sameShapeOperand(x);
    if (other == nullptr) return nullptr;
    const int n = matrix->sizeRow;
    const int m = matrix->sizeCol;
    // Only this matrix is considered for reuse here, unlike in add; the operand keeps its elements
    // even when nobody else holds it. The order of the terms matters: this matrix minus the
    // operand.
    MatrixValue* target = refCount() <= 1 ? this : new MatrixValue(n, m);
    subM(matrix->data, other->matrix->data, target->matrix->data, n, m);
    return target;
}

Value* MatrixValue::mul(Value* x) {
    if (isScalar(x)) return scalarStep(x, mulMr, false);
    if (x->type() == VTMatrix) {
        const FloatMatrix& other = *static_cast<MatrixValue*>(x)->matrix;
        // The inner dimensions must agree: 2 x 3 times 3 x 4 gives 2 x 4, while 2 x 3 times 2 x 3
        // is refused.
        if (matrix->sizeCol != other.sizeRow) {
            vun_wrer("wrong dimensions\n");
            return nullptr;
        }
        // The product always gets a matrix of its own. Its shape can differ from both operands,
        // and their elements are still needed while it is being filled.
        auto* product = new MatrixValue(matrix->sizeRow, other.sizeCol);
        if (!isEmptyMatrix(*product->matrix))
            mulM(matrix->data, other.data, product->matrix->data, matrix->sizeRow, matrix->sizeCol,
                 other.sizeCol);
        return product;
    }
    if (x->type() == VTRarray) {
        auto* vector = static_cast<RarrayValue*>(x);
        // The array acts as a column vector with one element per matrix column, and the result has
        // one per row: the rows 1 2 3 and 4 5 6 times [1,0,1] give [4,10].
        if (matrix->sizeCol != vector->size(0, -1)) {
            vun_wrer("wrong dimensions\n");
            return nullptr;
        }
        return filledArray(matrix->sizeRow, [&](double* y) {
            mulMVec(matrix->data, vector->storage().data, y, matrix->sizeRow, matrix->sizeCol);
        });
    }
    return nullptr;
}

Value* MatrixValue::_mul(Value* x) {
    if (x->type() == VTMatrix || x->type() == VTRarray) return nullptr;
    return Value::_mul(x);
}

Value* MatrixValue::div(Value* x) {
    // The order of the tests matters: the divisor is read as a number only once it is known to be
    // one. A non-number fails silently, a zero after a message.
    if (!isScalar(x) || refusesDivisor(x)) return nullptr;
    return scalarStep(x, divMr, false);
}

Value* MatrixValue::power(Value* x) {
    // A real exponent is refused without a message, even one with a whole value such as 2.0 if it
    // is held as a real.
    if (!isIntegerValue(x)) return nullptr;
    if (matrix->sizeRow != matrix->sizeCol) {
        vun_wrer("Matrix is not square\n");
        return nullptr;
    }
    const long k = integerOperand(x);
    const int n = matrix->sizeRow;
    // The result is held by a ValueRef from the start, so the error return below frees it. A 0 x 0
    // matrix skips powerM and comes back as a new empty matrix.
    ValueRef result(new MatrixValue(n, n));
    auto* r = static_cast<MatrixValue*>(result.get());
    // powerM takes a 32-bit count; a wider one cannot be a power worth
    // computing and fails like a power powerM refuses.
    if (k < INT_MIN || k > INT_MAX ||
        (n > 0 && !powerM(matrix->data, r->matrix->data, static_cast<int>(k), n))) {
        vun_wrer("Error in Power\n");
        return nullptr;
    }
    return handOver(result);
}

Value* MatrixValue::neg() {
    MatrixValue* target = ownOrCopy();
    FloatMatrix& m = *target->matrix;
    for (int i = 0; i < m.sizeRow; ++i)
        for (int j = 0; j < m.sizeCol; ++j) m.data[i][j] = -m.data[i][j];
    return target;
}

// Only scalars are handled in place; a matrix operand gives null here, although add accepts one.
Value* MatrixValue::addAssign(Value* x, Interpreter*) {
    return isScalar(x) ? scalarStep(x, addMr, true) : nullptr;
}

Value* MatrixValue::subAssign(Value* x, Interpreter*) {
    return isScalar(x) ? scalarStep(x, subMr, true) : nullptr;
}

Value* MatrixValue::mulAssign(Value* x, Interpreter*) {
    return isScalar(x) ? scalarStep(x, mulMr, true) : nullptr;
}

Value* MatrixValue::divAssign(Value* x, Interpreter*) {
    if (!isScalar(x) || refusesDivisor(x)) return nullptr;
    return scalarStep(x, divMr, true);
}

// ---- growth ---------------------------------------------------------------------------

Value* MatrixValue::grow(Value* x, bool columns, bool inPlace) {
    // What must match: the column count when rows are appended, the row
    // count when columns are.
    const int own = columns ? matrix->sizeRow : matrix->sizeCol;
    // The message is chosen once for both operand kinds. Appending a row of 4 to a 2 x 3 matrix
    // reports "wrong column dimensions [3 vs 4]".
    const char* message =
        columns ? "wrong row dimensions [%d vs %d]\n" : "wrong column dimensions [%d vs %d]\n";
    if (x->type() == VTMatrix) {
        const FloatMatrix& other = *static_cast<MatrixValue*>(x)->matrix;
        const int theirs = columns ? other.sizeRow : other.sizeCol;
        // An empty matrix has no shape to defend and skips the test, so a matrix can be built up
        // from nothing and take its other dimension from the first piece.
        if (!isEmptyMatrix(*matrix) && own != theirs) {
            vun_wrer(message, own, theirs);
            return nullptr;
        }
        // The target is picked only after the shape test, so a refused append neither makes a copy
        // nor touches this matrix.
        MatrixValue* target = inPlace ? this : ownOrCopy();
        if (columns) {
            target->matrix->appendCol(&other);
        } else {
            target->matrix->append(&other);
        }
        return target;
    }
    if (x->type() != VTRarray && x->type() != VTIarray) return nullptr;
    // An integer array takes part through its real form, held here.
    ValueRef converted(x->type() == VTIarray ? x->asRarrayValue(nullptr) : nullptr);
    auto* vector = static_cast<RarrayValue*>(converted ? converted.get() : x);
    // An array is appended as a single row or a single column, so its length has to equal the
    // column count or the row count respectively.
    const int theirs = vector->size(0, -1);
    if (!isEmptyMatrix(*matrix) && own != theirs) {
        vun_wrer(message, own, theirs);
        return nullptr;
    }
    MatrixValue* target = inPlace ? this : ownOrCopy();
    const Array<double> elements = viewOf(vector);
    if (columns) {
        target->matrix->appendCol(&elements);
    } else {
        target->matrix->append(&elements);
    }
    return target;
}

Value* MatrixValue::append(Value* x) { return grow(x, false, false); }

Value* MatrixValue::appendCol(Value* x, const char*, const char*) { return grow(x, true, false); }

Value* MatrixValue::appendAssign(Value* x, bool, Interpreter*) { return grow(x, false, true); }

Value* MatrixValue::appendAssignCol(Value* x, const char*, const char*, Interpreter*) {
    return grow(x, true, true);
}

// ---- conversions ------------------------------------------------------------------------

bool realOfValue(Value* v, double& out) {
    // Numbers are read directly; other values go through asRealValue, whose result is held only
    // while it is read. On false `out` is left untouched, so callers must test the answer or set a
    // default beforehand.
    if (isNumericValue(v)) {
        out = numericOperand(v);
        return true;
    }
    ValueRef real = heldConversion(v, v->asRealValue(nullptr));
    if (!real || real->type() != VTReal) return false;
    out = numericOperand(real.get());
    return true;
}

Value* MatrixValue::asTableValue(Interpreter*) {
    auto* table = new TableValue();
    for (int j = 0; j < matrix->sizeCol; ++j) {
        // Matrix columns are counted from 0 but default column names from 1, hence j + 1 below:
        // column 0 gets the first name, A.
        const Array<double> column = matrix->atCol(j);
        ValueRef array(new RarrayValue(column, nullptr));
        table->addColumn(static_cast<BaseArrayValue*>(array.get()),
                         table->getDefColumnName(j + 1, false).cs(), -1);
    }
    return table;
}

void raiseMatrix(double base, Value* matrix) {
    // The cast is unchecked, so the caller must pass a MatrixValue. The work is done on its own
    // FloatMatrix without ownOrCopy, so other holders see the result.
    static_cast<MatrixValue*>(matrix)->floatMatrix().power(base);
}

// ---- packet --------------------------------------------------------------------------

namespace {
// 2 + 2 + 4 + 4 bytes. The offsets in get_as_packet and the reads in from_bin_packet follow the
// same layout and have to change together with it.
constexpr int kPacketHead = 12;  // type, subtype, rows, columns
constexpr int kElementBytes = 8;
}  // namespace

// Counted in 64 bits: a matrix of no columns may have any number of rows,
// and a packet beyond the int range cannot be made (0: no packet form).
int MatrixValue::get_packet_size() {
    // A 2 x 3 matrix takes 12 + 8 * 6 = 60 bytes.
    const long long size =
        kPacketHead + kElementBytes * (static_cast<long long>(matrix->sizeRow) * matrix->sizeCol);
    return size <= INT_MAX ? static_cast<int>(size) : 0;
}

void MatrixValue::get_as_packet(char* out) {
    // `out` must have room for get_packet_size() bytes, and a size of 0 means that this must not
    // be called. Nothing here checks the space.
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, matrix->sizeRow);
    putPacket32(out + 8, matrix->sizeCol);
    char* at = out + kPacketHead;
    // A matrix without columns may have very many rows and no element.
    for (int i = 0; matrix->sizeCol > 0 && i < matrix->sizeRow; ++i) {
        for (int j = 0; j < matrix->sizeCol; ++j) {
            uint64_t bits = 0;
            // The double's bit pattern is moved through an integer, not converted, so signed zeros
            // and NaNs keep their bits. from_bin_packet does the reverse.
            std::memcpy(&bits, &matrix->data[i][j], sizeof bits);
            putPacket64(at, bits);
            at += kElementBytes;
        }
    }
}

int MatrixValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);  // type and subtype, read by the packet layer
    const int rows = r.get32();
    const int cols = r.get32();
    // The element count is taken in 64 bits and held against the bytes
    // there before anything is allocated: damaged counts must neither
    // allocate nor overrun.
    if (!r.ok() || rows < 0 || cols < 0) return 0;
    const long long cells = static_cast<long long>(rows) * cols;
    // Dividing the bytes left avoids multiplying the count: with 20 bytes left at most 2 elements
    // fit, so a 1 x 3 header is refused. Surplus bytes are accepted and not counted as used.
    if (cells > r.remaining() / kElementBytes) return 0;
    auto* read = new FloatMatrix(rows, cols, false);
    // Without columns the count above is 0 whatever `rows` says, so the test on `cols` spares a
    // long empty loop.
    for (int i = 0; cols > 0 && i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            const uint64_t bits = r.get64();
            std::memcpy(&read->data[i][j], &bits, sizeof bits);
        }
    }
    // The present matrix is given up only now, so each refusal above returns 0 and leaves the
    // value as it was.
    replaceMatrix(read);
    return r.used();
}
