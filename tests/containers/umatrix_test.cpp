/*
 * Exercises UMatrix in its two layouts, the full one and the packed lower triangle, from storage
 * up to arithmetic and reductions. The helpers build small matrices and flatten them with stored,
 * so results are compared as plain lists in storage order. Many tests keep a second handle to the
 * same block, to show that a change unshares first and that a refused or needless operation leaves
 * the sharing alone. Misuse is tested in child processes, matching the text of the failed
 * condition and the function that reports it.
 */
#include "containers/umatrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "failed_check_pattern.h"
#include "hex_bytes.h"

namespace {

using IMatrix = UMatrix<int>;
using DMatrix = UMatrix<double>;

// A full matrix from rows of equal length.
template <class T = int>
UMatrix<T> mat(std::initializer_list<std::initializer_list<T>> rows) {
    // The column count comes from the first row, so the rows must have equal length: a longer one
    // would run into the position check of setAt. An empty list gives the 0 x 0 matrix, which is
    // not null.
    const int n = int(rows.size());
    const int m = n ? int(rows.begin()->size()) : 0;
    UMatrix<T> a(n, m);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (const T& x : row) a.setAt(i, j++, x);
        ++i;
    }
    return a;
}

// The packed matrix of order 2 with stored cells 1; 2, 3.
IMatrix packed123() {
    // Cells lie row by row without the part above the diagonal, so cell (r, c) has index r * (r +
    // 1) / 2 + c. Here (1, 1) is index 1 + 1 = 2.
    IMatrix p = IMatrix::makeLT(2);
    p.setAt(0, 0, 1);
    p.setAt(1, 0, 2);
    p.setAt(1, 1, 3);
    return p;
}

// Lists the cells in storage order. For a packed matrix these are just the triangle, three values
// for order 2.
template <class T>
std::vector<T> stored(const UMatrix<T>& a) {
    return std::vector<T>(a.begin(), a.end());
}

// The count is kept in the shared block, so the matrix passed in must not be null.
int refs(const IMatrix& a) { return a.dso()->nofRef_; }

}  // namespace

// ---- Storage block and handle ----------------------------------------------------

TEST(UMatrix, RowGrowthReservesAhead) {
    // 2 x 3 grown to 3 rows: the larger of 3 and 2 + 1 + 1.
    IMatrix a = mat({{1, 2, 3}, {4, 5, 6}});
    a.growRowsTo(3);
    EXPECT_EQ(a.dso()->allocN_, 4);
    EXPECT_EQ(a.dso()->alloc_, 12);
    EXPECT_EQ(a.getRow(1)[2], 6);
    EXPECT_EQ(a.at(2, 0), 0);  // storage never written reads 0

    // No storage yet, 3 columns, to 4 rows: 4 + 2 + 1.
    IMatrix b(0, 3);
    b.growRowsTo(4);
    EXPECT_EQ(b.dso()->allocN_, 7);
    EXPECT_EQ(b.dso()->alloc_, 21);

    // 10 rows lowered to 2, then 11: oldN is the row count, not the capacity.
    IMatrix c(10, 2, 7);
    c.growRowsTo(2);
    c.growRowsTo(11);
    // Growth from the row count 2 gives the larger of 11 and 2 + 1 + 1. Growth from the old
    // capacity of 10 would have given 16 rows.
    EXPECT_EQ(c.dso()->allocN_, 11);
    EXPECT_EQ(c.at(5, 1), 7);  // rows back within the old storage keep their values
}

TEST(UMatrix, RowsBackWithinCapacityShowOldContents) {
    IMatrix a = mat({{1, 2}, {3, 4}, {5, 6}});
    // Lowering the row count keeps the storage and the cells in it. Code that grows a matrix back
    // must not expect zeros there.
    a.growRowsTo(2);
    EXPECT_EQ(a.rows(), 2);
    a.growRowsTo(3);
    EXPECT_EQ(a.at(2, 1), 6);
    IMatrix zeroCols(2, 0);
    // Without columns there are no cells to store, so any row count is reached with a null data
    // pointer.
    zeroCols.growRowsTo(9);
    EXPECT_EQ(zeroCols.rows(), 9);
    EXPECT_EQ(zeroCols.getData(), nullptr);
}

TEST(UMatrix, CopyOnWrite) {
    IMatrix a = mat({{1, 2}, {3, 4}});
    IMatrix b(a);
    EXPECT_EQ(refs(a), 2);
    // The copy shares the block until this write, which gives b its own and brings both counts
    // back to 1.
    b.setAt(0, 0, 9);
    EXPECT_EQ(a.at(0, 0), 1);
    EXPECT_EQ(b.at(0, 0), 9);
    EXPECT_EQ(refs(a), 1);
    EXPECT_EQ(refs(b), 1);
    // Self-assignment must not release the block before taking it again, which would destroy the
    // only copy.
    b = b;
    a = a;
    EXPECT_EQ(refs(a), 1);
    // makeCopy reserves nothing.
    a.growRowsTo(3);
    // After growth a has room for max(3, 2 + 1 + 1) = 4 rows. The unshared copy gets the 3 rows in
    // use and 3 * 2 = 6 cells, so spare room is not passed on.
    IMatrix c(a);
    c.unlink();
    EXPECT_EQ(c.dso()->allocN_, 3);
    EXPECT_EQ(c.dso()->alloc_, 6);
    IMatrix p = packed123();
    IMatrix q(p);
    // The copy has to carry the packed layout along with the cells. Read as a full 2 x 2 matrix,
    // the three stored values would be one short.
    q.unlink();
    EXPECT_TRUE(q.isTriang());
    EXPECT_EQ(stored(q), (std::vector<int>{1, 2, 3}));
}

TEST(UMatrix, EmptyShapesAreNotNull) {
    const IMatrix a(0, 5);
    EXPECT_FALSE(a.isNull());
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.cols(), 5);
    EXPECT_EQ(a.elements(), 0);
    // Null begin and end pointers still form a valid empty range, so loops over the cells need no
    // special case.
    EXPECT_EQ(a.getData(), nullptr);
    EXPECT_EQ(a.end(), nullptr);
    // The null matrix has size 0 x 0, counts as full and square, and equals IMatrix(0, 0) in size.
    // Its diagonal step is cols + 1 = 1.
    const IMatrix n;
    EXPECT_TRUE(n.isEmpty() && n.isFull() && n.isSquare());
    EXPECT_FALSE(n.isTriang());
    EXPECT_EQ(n.diagStep(), 1);
    EXPECT_TRUE(n.hasSameSize(IMatrix(0, 0)));
    const int* rows[] = {nullptr, nullptr};
    // With zero columns nothing is read through the row pointers, so null entries are accepted.
    EXPECT_TRUE(IMatrix::copy(2, 0, rows).hasSize(2, 0));
}

TEST(UMatrix, SizesInSixtyFourBits) {
    // The packed count of order 50000 passes 46341 * 46342 / 2 and still
    // fits an int; a full 70000 x 70000 does not and is refused up front.
    EXPECT_EQ(MatrixSizes::stored(true, 50000, 50000), 1250025000L);
    // 50000 * 50001 is 2500050000, too large for an int before it is halved, although the result
    // 1250025000 fits. The count therefore has to be computed in 64 bits and checked at the end.
    EXPECT_EQ(MatrixSizes::checkedCount(1250025000L), 1250025000);
    EXPECT_THROW(DMatrix(70000, 70000), std::bad_alloc);
    // A packed matrix of order 70000 needs 70000 * 70001 / 2 = 2450035000 cells, which also passes
    // INT_MAX, so packing does not save it.
    EXPECT_THROW(IMatrix::makeLT(70000), std::bad_alloc);
    IMatrix a(1, 70000);
    // The size is checked before the matrix is touched, so a caller that catches the exception
    // still holds the single row.
    EXPECT_THROW(a.growRowsTo(70000), std::bad_alloc);
    EXPECT_EQ(a.rows(), 1);  // unchanged after the refusal
}

TEST(UMatrix, PackedAccess) {
    IMatrix p = IMatrix::makeLT(3);
    // area counts the positions of the 3 x 3 square, elements the 6 stored cells.
    EXPECT_EQ(p.area(), 9);
    EXPECT_EQ(p.elements(), 6);
    EXPECT_TRUE(p.isSquare());
    EXPECT_FALSE(p.isFull());
    EXPECT_EQ(p.memtype(), 1);
    p.setAt(2, 0, 7);
    p.setAt(2, 2, 8);
    // On a packed matrix value answers 0 for a position that is not stored, be it above the
    // diagonal or outside the matrix. tr reads the mirrored cell instead, so (0, 2) yields the 7
    // written at (2, 0).
    EXPECT_EQ(p.value(0, 2), 0);
    EXPECT_EQ(p.value(-1, 5), 0);
    EXPECT_EQ(p.tr(0, 2), 7);
    // Cell (2, 2) has index 2 * 3 / 2 + 2 = 5, the last one.
    EXPECT_EQ(p.el(5), 8);
    EXPECT_FALSE(p.hasSameSize(IMatrix(3, 3)));
}

TEST(UMatrixDeath, Checks) {
    IMatrix p = IMatrix::makeLT(3);
    // Position (0, 2) lies inside the square but above the diagonal, and at accepts stored cells
    // alone.
    EXPECT_DEATH(p.at(0, 2), failedCheck("isGoodPos(r,c)", "at"));
    EXPECT_DEATH(p.el(6), failedCheck("isGoodEl(i)", "el"));
    EXPECT_DEATH(p.diagStep(), failedCheck("isFull()", "diagStep"));
    EXPECT_DEATH(IMatrix().at(0, 0), failedCheck("isGoodPos(r,c)", "at"));
    // The same arguments give 0 on a packed matrix. A full matrix passes them on to at, which
    // rejects them.
    EXPECT_DEATH(mat({{1}}).value(-1, 5), failedCheck("isGoodPos(r,c)", "at"));
    EXPECT_DEATH(p.size(2), failedCheck("d==0 || d==1", "size"));
    EXPECT_DEATH(IMatrix().refData(), failedCheck("(data_)", "refData"));
    EXPECT_DEATH(IMatrix(1, 1).qCreate_h(1, 1), failedCheck("!data_", "qCreate_h"));
    EXPECT_DEATH(IMatrix(-1, 1), failedCheck("n>=0 && m>=0", "MatrixDSO"));
    // Each layout has its own growth call: growRowsTo refuses a packed matrix and growSquareTo a
    // full one.
    EXPECT_DEATH(p.growRowsTo(4), failedCheck("!isTriang()", "growRowsTo"));
    EXPECT_DEATH(IMatrix(2, 2).growSquareTo(3), failedCheck("isTriang()", "growSquareTo"));
    EXPECT_DEATH(IMatrix(2, 2).resize(-1, 2), failedCheck("isGoodSize(n,m)", "resize"));
    IMatrix a(2, 2);
    IMatrix shared(a);
    // The q calls write without unsharing, so they demand a private block. The check in qSwap is
    // reported by qSetAt, which does its writing.
    EXPECT_DEATH(a.q(0, 0), failedCheck("isUnlinked()", "q"));
    EXPECT_DEATH(a.qSwap(0, 0, 1, 1), failedCheck("isUnlinked()", "qSetAt"));
    a.unlink();
    // After unlink the direct write is allowed and must not show through the other handle.
    a.q(0, 0) = 4;
    EXPECT_EQ(shared.at(0, 0), 0);
}

TEST(UMatrix, ResizeKeepsOnlyTheSameShape) {
    IMatrix a = mat({{1, 2, 3}, {4, 5, 6}});
    IMatrix b(a);
    // Equal dimensions make this resize a no-op that keeps even the sharing. A different shape
    // gets a new block, and the other handle keeps its 2 x 3 contents.
    b.resize(2, 3);
    EXPECT_EQ(refs(a), 2);  // same shape: block and sharing kept
    b.resize(2, 5);
    EXPECT_EQ(a.cols(), 3);
    EXPECT_EQ(a.at(1, 2), 6);
    EXPECT_EQ(b.cols(), 5);
    IMatrix c(a);
    // With a fill value the cells are rewritten even when the shape stays the same, so this form
    // has to unshare first.
    c.resize(2, 3, 9);
    EXPECT_EQ(stored(c), std::vector<int>(6, 9));
    EXPECT_EQ(a.at(0, 0), 1);
    // On the null matrix the one-dimension resizes act as resize.
    IMatrix n;
    // The dimension that is not named counts as 0 on the null matrix, which gives 3 x 0 here and 0
    // x 4 below.
    n.resizeRows(3);
    EXPECT_TRUE(n.hasSize(3, 0));
    IMatrix m;
    m.resizeCols(4);
    EXPECT_TRUE(m.hasSize(0, 4));
    IMatrix g;
    g.growRowsTo(2);
    EXPECT_TRUE(g.hasSize(2, 0));
    IMatrix s = packed123();
    // In the packed layout a higher order just appends rows, so the three old cells stay at their
    // indexes and three zeros follow.
    s.growSquareTo(3);
    EXPECT_EQ(s.elements(), 6);
    EXPECT_EQ(s.at(1, 1), 3);
    EXPECT_EQ(s.at(2, 2), 0);
}

TEST(UMatrix, SetFieldsStrided) {
    int cells[9] = {};
    // Writes the value into 3 cells, 4 apart: indexes 0, 4 and 8. A step of one more than the
    // column count walks the diagonal of a 3 x 3 matrix.
    IMatrix::setFields_h(5, 3, cells, 4);
    EXPECT_EQ(std::vector<int>(cells, cells + 9), (std::vector<int>{5, 0, 0, 0, 5, 0, 0, 0, 5}));
}

// ---- Text forms -------------------------------------------------------------------

TEST(UMatrix, TextForms) {
    const IMatrix a = mat({{1, 2}, {3, 4}});
    EXPECT_STREQ(a.toString(3, "     ", " ", "\n").cs(), "   1   2 \n   3   4 \n");
    EXPECT_STREQ(a.toString(3, "{{ } }", " ", "\n").cs(), "{\n{   1   2 }\n{   3   4 }\n}");
    EXPECT_STREQ(IMatrix().toString(3, "{{ } }", " ", "\n").cs(), "{\n}");
    EXPECT_STREQ(IMatrix().toString(3, "     ", " ", "\n").cs(), "");
    // A packed matrix prints as a square with 0 above the diagonal, so the first row reads 1 0.
    EXPECT_STREQ(packed123().toString(1, "     ", "", ";").cs(), "10;23;");
    // The layout string is indexed by position and needs at least five characters; this one has
    // four.
    EXPECT_DEATH(a.toString(3, "{{}}", " ", "\n"),
                 failedCheck("wrong format", "strlen(fmt)>=5", "printTo"));
}

TEST(UMatrix, FromString) {
    struct Row {
        const char* text;
        bool ok;
        int rows, cols;
        std::vector<int> cells;
    } table[] = {
        {"(1 2 | 3 4)", true, 2, 2, {1, 2, 3, 4}},
        {"1 2 | 3 4 |", true, 2, 2, {1, 2, 3, 4}},
        {"(1 2 | 3 4 |)", true, 2, 2, {1, 2, 3, 4}},
        {"()", true, 0, 0, {}},
        {"", true, 0, 0, {}},
        {"(|)", true, 1, 0, {}},
        {"(1 2 |", true, 1, 2, {1, 2}},
        {"(1 2) 3", true, 1, 2, {1, 2}},
        {"1 2)", true, 1, 2, {1, 2}},  // a closing character never opened ends it
        {"(0x10 017)", true, 1, 2, {16, 15}},
        {"(1 2 | 3)", true, 2, 2, {1, 2, 3, 0}},  // short rows are filled with 0
        {"(1 2", false, 0, 0, {}},
        {"1 2", false, 0, 0, {}},
        {"(1 x)", false, 0, 0, {}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.text);
        // Starts from a known 1 x 1 matrix, because a failed parse must leave the target as it was
        // and not half filled.
        IMatrix a = mat({{7}});
        EXPECT_EQ(a.fromString(r.text), r.ok);
        if (!r.ok) {
            EXPECT_TRUE(a.hasSize(1, 1));
            EXPECT_EQ(a.at(0, 0), 7);
            continue;
        }
        // A successful parse never gives the null matrix, not even for the empty text, which
        // becomes 0 x 0.
        EXPECT_FALSE(a.isNull());
        EXPECT_TRUE(a.hasSize(r.rows, r.cols));
        EXPECT_EQ(stored(a), r.cells);
    }
    DMatrix d;
    EXPECT_TRUE(d.fromString("(1.5 -2e3)"));
    EXPECT_EQ(stored(d), (std::vector<double>{1.5, -2000}));
    IMatrix n;
    EXPECT_TRUE(n.fromString(VunString()));
    EXPECT_TRUE(n.hasSize(0, 0) && n.notNull());
}

TEST(UMatrix, ReaderStopsAtTheClosingCharacter) {
    UIStrStream in("(1 2) 3");
    IMatrix a;
    ASSERT_TRUE(a.readFrom(&in, "(   |)"));
    // An opened matrix consumes its closing character, so the stream stands at the blank before 3.
    EXPECT_EQ(in.peek(), ' ');
    UIStrStream unopened("1 2) 3");
    ASSERT_TRUE(a.readFrom(&unopened, "(   |)"));
    // Without an opening character the closing one belongs to the surrounding text and stays in
    // the stream for the caller.
    EXPECT_EQ(unopened.peek(), ')');
    EXPECT_DEATH(a.readFrom(&in, "(|)"), failedCheck("(strlen(fmt)>=5)", "readFrom"));
}

// ---- Binary form --------------------------------------------------------------------

TEST(UMatrix, BinaryForm) {
    OBinStream o;
    ASSERT_TRUE(mat({{5, 6}}).writeBinary(&o));
    // The first two bytes are the dimensions 1 and 2 as 0x80 + n, then two zero bytes precede the
    // elements, low byte first. The null matrix is the single byte F9.
    EXPECT_EQ(hexBytes(o.data()), "81 82 00 00 05 00 00 00 06 00 00 00");
    OBinStream on;
    ASSERT_TRUE(IMatrix().writeBinary(&on));
    EXPECT_EQ(hexBytes(on.data()), "F9");

    const DMatrix d = mat<double>({{1.5, -0.0, 3}, {NAN, 1e300, 2}});
    OBinStream od;
    ASSERT_TRUE(d.writeBinary(&od));
    DMatrix back;
    IBinStream in(od.data());
    ASSERT_TRUE(back.readBinary(&in));
    ASSERT_TRUE(back.hasSize(2, 3));
    // Compared as bytes, because == would reject the NaN and would take -0.0 for 0.0.
    EXPECT_EQ(std::memcmp(back.getData(), d.getData(), 6 * sizeof(double)), 0);

    IMatrix n = mat({{1}});
    IBinStream inNull(on.data());
    // Reading the null form has to drop the old 1 x 1 contents, so the target doesn't keep stale
    // cells.
    ASSERT_TRUE(n.readBinary(&inNull));
    EXPECT_TRUE(n.isNull());
    // The binary form covers full matrices alone, and writing a packed one is a failed check
    // rather than a false result.
    EXPECT_DEATH(packed123().writeBinary(&o), failedCheck("!data_->mask_", "writeBinary"));
}

TEST(UMatrix, DamagedBinaryFormLeavesTheMatrix) {
    const VunString good = [] {
        OBinStream o;
        mat({{5, 6}}).writeBinary(&o);
        return o.data();
    }();
    // Lengths are passed explicitly since the bytes contain zeros. The dimensions 65536 x 65536
    // multiply to 2^32, which cut to 32 bits is 0 and would seem to fit the 8 bytes of data. The
    // literal is split there because a hex escape would swallow the digits that follow it.
    struct Row {
        const char* name;
        VunString bytes;
    } table[] = {
        {"mask 1", VunString("\x81\x82\x01\x00\x05\x00\x00\x00\x06\x00\x00\x00", 12)},
        {"columns null", VunString("\x81\xF9", 2)},
        {"65536 x 65536 with 8 bytes", VunString("\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00"
                                                 "12345678",
                                                 18)},
        {"cut inside the elements", VunString(good.cs(), good.length() - 1)},
        {"bad first byte", VunString("\xFA", 1)},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        IMatrix a = mat({{7, 8, 9}});
        IBinStream in(r.bytes);
        // The target must come through unchanged, even when the fault shows up after both
        // dimensions have been read.
        EXPECT_FALSE(a.readBinary(&in));
        EXPECT_TRUE(a.hasSize(1, 3));
        EXPECT_EQ(stored(a), (std::vector<int>{7, 8, 9}));
    }
}

// ---- Arithmetic ---------------------------------------------------------------------

TEST(UMatrix, ScalarAndElementwise) {
    IMatrix a = mat({{7, -7}});
    IMatrix keep(a);
    // Integer division truncates toward zero, so -7 / 2 is -3. The second handle shows that the
    // operator unshares before it writes.
    a /= 2;
    EXPECT_EQ(stored(a), (std::vector<int>{3, -3}));
    EXPECT_EQ(stored(keep), (std::vector<int>{7, -7}));
    const IMatrix b = keep + 1;
    EXPECT_EQ(stored(b), (std::vector<int>{8, -6}));
    EXPECT_EQ(stored(keep), (std::vector<int>{7, -7}));
    IMatrix w = mat({{INT_MAX, INT_MIN}});
    w += 1;  // wraps
    EXPECT_EQ(stored(w), (std::vector<int>{INT_MIN, INT_MIN + 1}));
    IMatrix m = mat({{INT_MIN}});
    // The true quotient 2147483648 does not fit an int, and a plain division would be undefined.
    // The expected result is the wrapped value, INT_MIN itself.
    m /= -1;
    EXPECT_EQ(m.at(0, 0), INT_MIN);
    IMatrix p = packed123();
    p *= 2;
    EXPECT_EQ(stored(p), (std::vector<int>{2, 4, 6}));
    // Both operands are the same object here. Each cell has to be read and written in step, giving
    // 2 + 2 = 4 for the first one.
    p += p;
    EXPECT_EQ(stored(p), (std::vector<int>{4, 8, 12}));
    p -= p;
    EXPECT_EQ(stored(p), (std::vector<int>{0, 0, 0}));
    IMatrix nul;
    // Scalar operations find no cells on the null matrix and must not give it a block.
    nul += 3;
    nul *= 2;
    EXPECT_TRUE(nul.isNull());
    nul += IMatrix();
    EXPECT_TRUE(nul.isNull());
    EXPECT_DEATH(packed123() += 1, failedCheck("isFull()", "operator+="));
    // The divisor is checked even though a null matrix has no cells to divide.
    EXPECT_DEATH(nul /= 0, failedCheck("UMatrix<T>::/=(T)", "(c)", "operator/="));
    EXPECT_DEATH(IMatrix(3, 3) += IMatrix::makeLT(3), failedCheck("hasSameSize(v)", "operator+="));
}

TEST(UMatrix, Products) {
    const IMatrix a = mat({{1, 2, 3}, {4, 5, 6}});
    const IMatrix b = mat({{1}, {0}, {2}});
    // Row 0 gives 1 * 1 + 2 * 0 + 3 * 2 = 7 and row 1 gives 4 + 0 + 12 = 16.
    EXPECT_EQ(stored(IMatrix::mul(a, b)), (std::vector<int>{7, 16}));
    IMatrix c(a);
    c *= b;
    EXPECT_TRUE(c.hasSize(2, 1));
    // An inner dimension of 0 makes each cell an empty sum, so the outer dimensions survive and
    // the result is filled with zeros.
    const IMatrix zero = IMatrix::mul(IMatrix(2, 0), IMatrix(0, 3));
    EXPECT_TRUE(zero.hasSize(2, 3));
    EXPECT_EQ(stored(zero), std::vector<int>(6, 0));
    const IMatrix nn = IMatrix::mul(IMatrix(), IMatrix());
    EXPECT_TRUE(nn.hasSize(0, 0));
    EXPECT_FALSE(nn.isNull());
    // The vector acts as a column on the right, 1 + 4 + 9 = 14, and in the next check as a row on
    // the left, 1 * 1 + 2 * 4 = 9.
    EXPECT_EQ(IMatrix::mul(a, TIVector::arProgression(1, 3, 1))
                  .compareTo(TIVector::makeFromString("14 32")),
              0);
    EXPECT_EQ(IMatrix::mul(TIVector::arProgression(1, 2, 1), a)
                  .compareTo(TIVector::makeFromString("9 12 15")),
              0);
    EXPECT_EQ(IMatrix::mul(IMatrix(2, 0), TIVector(0)).compareTo(TIVector::makeFromString("0 0")),
              0);
    EXPECT_EQ(IMatrix::mul(TIVector(0), IMatrix(0, 2)).compareTo(TIVector::makeFromString("0 0")),
              0);
    const IMatrix outer =
        IMatrix::outerProduct(TIVector::makeFromString("1 2"), TIVector::makeFromString("3 4 5"));
    EXPECT_EQ(stored(outer), (std::vector<int>{3, 4, 5, 6, 8, 10}));
    IMatrix d = mat({{1, 2}, {3, 4}});
    // Takes from each column its component along t. With t = (1, 0) that is the whole of row 0,
    // and row 1 stays. The vector needs one entry per row.
    d.deflateBy(TIVector::makeFromString("1 0"));
    EXPECT_EQ(stored(d), (std::vector<int>{0, 0, 3, 4}));
    IMatrix e(0, 3);
    e.deflateBy(TIVector(0));
    EXPECT_TRUE(e.hasSize(0, 3));
    EXPECT_DEATH(IMatrix::mul(a, a), failedCheck("(a.cols()==b.rows())", "mul"));
    EXPECT_DEATH(IMatrix::mul(TIVector(3), IMatrix::makeLT(3)), failedCheck("A.isFull()", "mul"));
    EXPECT_DEATH(IMatrix().deflateBy(TIVector(0)), failedCheck("(data_)", "refData"));
    EXPECT_DEATH(d.deflateBy(TIVector(3)), failedCheck("rows() == t.size()", "deflateBy"));
}

// ---- Rows, columns, diagonals -----------------------------------------------------

TEST(UMatrix, RowsAndColumns) {
    IMatrix a(2, 3);
    IMatrix keep(a);
    // The source has to match the column count, and the write must not reach the second handle.
    a.setRow(1, TIVector::makeFromString("7 8 9"));
    EXPECT_EQ(stored(a), (std::vector<int>{0, 0, 0, 7, 8, 9}));
    EXPECT_EQ(stored(keep), std::vector<int>(6, 0));
    IMatrix s(3, 3);
    const int src[] = {1, 2, 3};
    s.setCol(2, src);
    EXPECT_EQ(stored(s), (std::vector<int>{0, 0, 1, 0, 0, 2, 0, 0, 3}));
    // The value comes first and the index second in these two calls. The row is written later, so
    // cell (1, 0) ends as 5 and column 0 reads 4 5 4.
    s.setColumnAll(4, 0);
    s.setRowAll(5, 1);
    EXPECT_EQ(s.getRow(1).compareTo(TIVector::makeFromString("5 5 5")), 0);
    EXPECT_EQ(s.getCol(0).compareTo(TIVector::makeFromString("4 5 4")), 0);
    IMatrix id(2, 3);
    id.setIdMatrix();
    EXPECT_EQ(stored(id), (std::vector<int>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(stored(IMatrix::idMatrix(2)), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_FALSE(IMatrix::idMatrix(0).isNull());
    IMatrix empty(3, 0);
    // The indexes are valid although the rows have no cells, so these calls pass their checks and
    // write nothing.
    empty.setRowAll(1, 2);
    empty.setRow(0, TIVector(0));
    empty.setAll(3);
    EXPECT_EQ(empty.getRow(2).size(), 0);
    EXPECT_EQ(IMatrix(0, 3).getCol(1).size(), 0);
    IMatrix line;
    line.assignRow(TIVector::makeFromString("1 2 3"));
    EXPECT_TRUE(line.hasSize(1, 3));
    EXPECT_TRUE(IMatrix::oneColumn(TIVector::makeFromString("1 2 3")).hasSize(3, 1));
    EXPECT_TRUE(IMatrix::oneRow(TIVector()).hasSize(1, 0));
    const IMatrix t = mat({{1, 2, 3}, {4, 5, 6}}).transposed();
    EXPECT_EQ(stored(t), (std::vector<int>{1, 4, 2, 5, 3, 6}));
    EXPECT_TRUE(IMatrix().transposed().hasSize(0, 0));
    IMatrix sw = mat({{1, 2}, {3, 4}});
    IMatrix swKeep(sw);
    // Swapping a row with itself returns without unsharing. The next swap does write, and swKeep
    // keeps the old order.
    sw.swapRows(1, 1);
    EXPECT_EQ(refs(sw), 2);
    sw.swapRows(0, 1);
    sw.swapColumns(0, 1);
    EXPECT_EQ(stored(sw), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(stored(swKeep), (std::vector<int>{1, 2, 3, 4}));
}

TEST(UMatrix, TriangleExpansion) {
    const IMatrix p = packed123();
    // The stored cells 1; 2, 3 can be mirrored, or placed above or below the diagonal with the
    // given value in the other half. fullMatrix fills with 0.
    EXPECT_EQ(stored(p.fullSymm()), (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(stored(p.fullUT(9)), (std::vector<int>{1, 2, 9, 3}));
    EXPECT_EQ(stored(p.fullLT(9)), (std::vector<int>{1, 9, 2, 3}));
    EXPECT_EQ(stored(p.fullMatrix()), (std::vector<int>{1, 0, 2, 3}));
    const IMatrix f(2, 2);
    // A full matrix needs no expansion, so the result shares the same block instead of copying it.
    EXPECT_EQ(f.fullMatrix().dso(), f.dso());
    EXPECT_DEATH(f.fullSymm(), failedCheck("isTriang()", "fullSymm"));
    EXPECT_DEATH(IMatrix().fullUT(0), failedCheck("isTriang()", "fullUT"));
}

TEST(UMatrixDeath, RowAndColumnWritersTakeTheElementChecks) {
    IMatrix a(2, 3);
    const int src[] = {1, 2, 3};
    EXPECT_DEATH(a.setAt(2, 0, 1), failedCheck("isGoodPos(r,c)", "setAt"));
    EXPECT_DEATH(IMatrix().setAt(0, 0, 1), failedCheck("isGoodPos(r,c)", "setAt"));
    // Single-row writers check the index in refRowData, where a null matrix is caught first, by
    // its absent block. The column writers test the index themselves.
    EXPECT_DEATH(a.setRow(2, src), failedCheck("isGoodRowIndex(r)", "refRowData"));
    EXPECT_DEATH(IMatrix().setRow(0, src), failedCheck("(data_)", "refRowData"));
    EXPECT_DEATH(IMatrix().setRowAll(1, 0), failedCheck("(data_)", "refRowData"));
    EXPECT_DEATH(a.setCol(3, src), failedCheck("isGoodColIndex(c)", "setCol"));
    EXPECT_DEATH(a.setColumnAll(1, -1), failedCheck("isGoodColIndex(c)", "setColumnAll"));
    EXPECT_DEATH(packed123().setRow(1, src), failedCheck("isFull()", "setRow"));
    EXPECT_DEATH(packed123().setCol(0, src), failedCheck("isFull()", "setCol"));
    EXPECT_DEATH(a.getRow(5), failedCheck("isGoodRowIndex(r)", "getRow"));
    EXPECT_DEATH(IMatrix().getCol(0), failedCheck("isGoodColIndex(c)", "getCol"));
    EXPECT_DEATH(packed123().getRow(1), failedCheck("isFull()", "getRow"));
    EXPECT_DEATH(packed123().getRowMax(1), failedCheck("isFull()", "getRowMax"));
    EXPECT_DEATH(a.setRow(1, TIVector(2)), failedCheck("v.size()==cols()", "setRow"));
    EXPECT_DEATH(packed123().setIdMatrix(), failedCheck("isFull()", "diagStep"));
    EXPECT_DEATH(IMatrix::idMatrix(-1), failedCheck("isGoodSize(size,size)", "idMatrix"));
    EXPECT_DEATH(a.swapRows(0, 2),
                 failedCheck("UMatrix<T>::swapRows", "(isGoodRowIndex(i1) && isGoodRowIndex(i2))",
                             "swapRows"));
    // Transposing reads the positions above the diagonal too, and a packed matrix has no cells
    // there, so the failure comes from at.
    EXPECT_DEATH(IMatrix::makeLT(3).transposed(), failedCheck("isGoodPos(r,c)", "at"));
}

// ---- Reductions ---------------------------------------------------------------------

TEST(UMatrix, Reductions) {
    const IMatrix p = packed123();
    EXPECT_EQ(p.sum(), 6);
    EXPECT_EQ(p.sumOfSquares(), 14);
    EXPECT_EQ(p.range(), 2);
    int pos = -1;
    // Positions are storage indexes: in the packed matrix the 3 at (1, 1) is reported as 2.
    EXPECT_EQ(p.getMax(&pos), 3);
    EXPECT_EQ(pos, 2);
    EXPECT_DEATH(p.trace(), failedCheck("isFull()", "diagStep"));
    const IMatrix n;
    EXPECT_EQ(n.sum() + n.sumAbs() + n.sumOfSquares() + n.range() + n.trace(), 0);
    // A full matrix need not be square: the diagonal of a 2 x 3 matrix is 1 and 5.
    EXPECT_EQ(mat({{1, 2, 3}, {4, 5, 6}}).trace(), 6);
    EXPECT_EQ(mat({{3, 1, 1}}).getMin(&pos), 1);
    EXPECT_EQ(pos, 1);
    // Of equal extremes the first in storage order is reported, so the 5 at (0, 1) wins over the
    // one at (1, 0). getColMin gives the row instead, here the first of the two rows holding 2.
    EXPECT_EQ(mat({{1, 5}, {5, 2}}).getMax(&pos), 5);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(mat({{4, 1}, {2, 1}, {2, 0}}).getColMin(0, &pos), 2);
    EXPECT_EQ(pos, 1);
    int lo = 11, hi = 12;
    // Without elements there are no extremes: the call returns false and leaves both outputs at 11
    // and 12.
    EXPECT_FALSE(IMatrix(0, 3).getMinMax(&lo, &hi));
    EXPECT_EQ(lo + hi, 23);
    const RRange r = mat({{-2, 7}, {0, 3}}).getRange();
    EXPECT_EQ(r.low(), -2.0);
    EXPECT_EQ(r.high(), 7.0);
    EXPECT_FALSE(mat<double>({{NAN, NAN}}).getRange().isValid());
    EXPECT_DEATH(IMatrix(0, 3).getMin(), failedCheck("!isEmpty()", "getMin"));
    EXPECT_DEATH(mat({{1}, {2}}).getRowMax(2), failedCheck("isGoodRowIndex(i)", "getRowMax"));
    // Row 0 exists, so the index check passes and the search itself rejects the empty range.
    EXPECT_DEATH(IMatrix(2, 0).getRowMax(0), failedCheck("n > 0", "vunFindMax"));
}

TEST(UMatrix, Equality) {
    EXPECT_TRUE(IMatrix() == IMatrix());
    EXPECT_TRUE(IMatrix() == IMatrix(0, 0));
    EXPECT_FALSE(IMatrix() == IMatrix(0, 3));
    // Both are all zero with order 2, yet the layouts differ, and that alone makes them unequal.
    EXPECT_FALSE(IMatrix::makeLT(2) == IMatrix(2, 2));
    EXPECT_TRUE(packed123() == packed123());
    const DMatrix nan = mat<double>({{NAN}});
    // Both sides are the same block and still unequal, so equality cannot be decided by comparing
    // handles or bytes. The zeros of different sign below are equal for the same reason.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_TRUE(mat<double>({{-0.0}}) == mat<double>({{0.0}}));
}

TEST(UMatrix, RandomInRange) {
    EXPECT_EQ(stored(IMatrix::randomInRange(2, 3, 5, 5)), std::vector<int>(6, 5));
    // Integer ranges include both ends, while the double range excludes its upper end.
    for (int x : stored(IMatrix::randomInRange(20, 20, 0, 1))) EXPECT_TRUE(x == 0 || x == 1);
    for (double x : stored(DMatrix::randomInRange(20, 20, 0, 1))) EXPECT_TRUE(x >= 0 && x < 1);
    // With INT_MAX as the upper end, the usual hi + 1 would overflow, so the draw must be computed
    // without it in int.
    for (int x : stored(IMatrix::randomInRange(10, 10, INT_MAX - 1, INT_MAX)))
        EXPECT_GE(x, INT_MAX - 1);
    EXPECT_TRUE(IMatrix::randomInRange(0, 3, 1, 2).hasSize(0, 3));
    EXPECT_DEATH(IMatrix::randomInRange(-1, 2, 0, 1),
                 failedCheck("isGoodSize(n,m)", "randomInRange"));
}

TEST(UMatrix, FloatMatrix) {
    UMatrix<float> f(2, 2, 1.5f);
    // Four times 1.5 is exact in float, so the sum can be compared without a tolerance.
    EXPECT_EQ(f.sum(), 6.0f);
    OBinStream o;
    ASSERT_TRUE(f.writeBinary(&o));
    UMatrix<float> g;
    IBinStream in(o.data());
    ASSERT_TRUE(g.readBinary(&in));
    EXPECT_TRUE(g == f);
}
