// The matrix value: construction, the index forms and their errors,
// arithmetic with its in-place rules, growth, comparison, conversions, the
// texts and picture, and the packet body with its reader over damaged input.
#include "arrays/matrixvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "array_test_support.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "containers/vunmatrix.h"
#include "tests/hex_bytes.h"
#include "tests/mutation_replay.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace matrixvalues_test {

namespace {

// A new matrix of `rows` rows holding `values` row by row.
MatrixValue* matrixOf(int rows, int cols, const std::vector<double>& values) {
    // The result has no holder yet, so the caller must wrap it in a ValueRef or hand it to an
    // operator as a temporary. values needs at least rows * cols entries, as the index is not
    // checked: row 1, column 2 of a 3-column matrix reads entry 1 * 3 + 2 = 5.
    auto* m = new MatrixValue(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m->q(i, j) = values[static_cast<size_t>(i * cols + j)];
    return m;
}

// The elements of a matrix row by row, "r;r" with blanks between elements
// ("%g" each).
std::string elementsOf(Value* v) {
    // The cast is unchecked, so v must be a matrix. A matrix without rows gives an empty text,
    // whatever its number of columns.
    auto* m = static_cast<MatrixValue*>(v);
    std::string text;
    char buf[64];
    for (int i = 0; i < m->sizeRow(); ++i) {
        if (i > 0) text += ";";
        for (int j = 0; j < m->sizeCol(); ++j) {
            // %g drops trailing zeros, which keeps the expected texts short, and it shows a
            // negative zero as -0, which the negation test relies on.
            std::snprintf(buf, sizeof buf, j ? " %g" : "%g", m->q(i, j));
            text += buf;
        }
    }
    return text;
}

std::string realsOf(Value* v) {
    // The cast is unchecked: an integer array or a null must not be passed here.
    auto* a = static_cast<RarrayValue*>(v);
    std::string text;
    char buf[64];
    for (int i = 0; i < a->size(0, -1); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %g" : "%g", a->item(i));
        text += buf;
    }
    return text;
}

RarrayValue* reals(const std::vector<double>& values) {
    return new RarrayValue(values.data(), static_cast<int>(values.size()));
}

IarrayValue* ints(const std::vector<int>& values) {
    return new IarrayValue(values.data(), static_cast<int>(values.size()));
}

// The text of a string value, "<null>" for none.
std::string textOf(Value* v) {
    // Null is tested first so that a refused picture can stand in the same table as the drawn
    // ones.
    if (v == nullptr) return "<null>";
    return static_cast<StringValue*>(v)->text().cs();
}

class Matrices : public testing::Test {
protected:
    // The tests compare results with the shared logical objects by address, so the logical values
    // are set up before each of them.
    void SetUp() override { InitLogicalValues(); }

    // [[1, 2, 3], [4, 5, 6], [7, 8, 9]]
    ValueRef three() { return ValueRef(matrixOf(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9})); }

    // Messages pile up here for the length of one test. A test that checks single messages clears
    // the text first; the others compare the whole sum at the end.
    ErrorSink sink_;
};

// ---- construction -------------------------------------------------------------------------

TEST_F(Matrices, ConstructionForms) {
    ValueRef a(reals({1, 2}));
    ValueRef b(reals({3, 4, 5}));
    std::vector<double> row = {7, 8};
    // The second argument of the constructors fed from this array picks the shape: 0 lays the
    // values out as a row, 1 as a column.
    Array<double> rowArray(row.data(), 2);
    // Each array in the collection becomes one row, in the order of insertion.
    ValueRef items(new CollectionValue(0, nullptr));
    ValueRef first(reals({1, 2, 3}));
    ValueRef second(reals({4, 5, 6}));
    items->Insert(first.get(), "", -1, false);
    items->Insert(second.get(), "", -1, false);
    struct Row {
        const char* what;
        // The outer product multiplies each element of a by each of b: 1 and 2 times 3, 4, 5 give
        // the rows 3 4 5 and 6 8 10.
        Value* made;
        const char* elements;
    } rows[] = {
        {"zeros", new MatrixValue(2, 3), "0 0 0;0 0 0"},
        {"filled", new MatrixValue(1, 2, 2.5), "2.5 2.5"},
        {"identity", new MatrixValue(2, kOrdinaryFlags), "1 0;0 1"},
        {"outer",
         new MatrixValue(static_cast<RarrayValue*>(a.get()), static_cast<RarrayValue*>(b.get())),
         "3 4 5;6 8 10"},
        {"row", new MatrixValue(rowArray, 0), "7 8"},
        {"column", new MatrixValue(rowArray, 1), "7;8"},
        {"collection", new MatrixValue(static_cast<CollectionValue*>(items.get())), "1 2 3;4 5 6"},
        {"empty", new MatrixValue(0, 0), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The table holds bare pointers to new matrices; taking a reference here releases each of
        // them at the end of its turn.
        ValueRef held(r.made);
        EXPECT_EQ(elementsOf(held.get()), r.elements);
    }
}

TEST_F(Matrices, FixedAnswers) {
    ValueRef m(matrixOf(2, 3, {1, 2, 3, 4, 5, 6}));
    // The argument is a depth: 0 is the matrix itself, 1 its elements, and deeper levels have no
    // type.
    EXPECT_EQ(m->getType(0), VTMatrix);
    EXPECT_EQ(m->getType(1), VTReal);
    EXPECT_EQ(m->getType(2), VTUnknown);
    // Dimension 0 is the rows and dimension 1 the columns; a dimension the matrix does not have
    // answers 0 rather than an error.
    EXPECT_EQ(m->size(0, -1), 2);
    EXPECT_EQ(m->size(1, -1), 3);
    EXPECT_EQ(m->size(2, -1), 0);
    EXPECT_EQ(m->numInd(), 2);
    EXPECT_EQ(m->objInfo(), "(2 rows, 3 columns)");
    EXPECT_EQ(m->getTypePrefix(), "#>M");
    EXPECT_EQ(m->getDefName(), "M_out");
    EXPECT_EQ(m->getDefFileName(), "matrix");
    // length and nof(nullptr) differ: length gives the 3 columns, nof without an argument the 2
    // rows. With a number, nof counts the elements equal to it.
    ValueRef length(m->length());
    EXPECT_EQ(integerOperand(length.get()), 3);
    ValueRef rows(m->nof(nullptr));
    EXPECT_EQ(integerOperand(rows.get()), 2);
    ValueRef five(new IntValue(5));
    ValueRef fives(m->nof(five.get()));
    EXPECT_EQ(integerOperand(fives.get()), 1);
}

// ---- index forms ------------------------------------------------------------------------

// What one read of [[1,2,3],[4,5,6],[7,8,9]] gives: "r <value>" for a real,
// "R <elements>" for a real array, "M <elements>" for a matrix, "null".
std::string readOf(Value* result) {
    // At returns an added reference, which is taken over here, so callers can pass its result
    // straight in without a leak.
    ValueRef held = ValueRef::adopt(result);
    if (!held) return "null";
    switch (held->type()) {
    // The cast to int drops a fraction, which is enough because the matrix read here holds whole
    // numbers only.
    case VTReal: return "r " + std::to_string(static_cast<int>(numericOperand(held.get())));
    case VTRarray: return "R " + realsOf(held.get());
    case VTMatrix: return "M " + elementsOf(held.get());
    default: return "?";
    }
}

TEST_F(Matrices, ReadsByEveryIndexForm) {
    ValueRef m = three();
    auto integer = [](int v) { return ValueRef(new IntValue(v)); };
    auto range = [](int a, int b) { return ValueRef(new RangeValue(a, b)); };
    // One mask serves for rows and for columns: 101 selects positions 1 and 3. Together with the
    // rows 3 and 1, in that order, it gives 7 9;1 3.
    ValueRef mask(new LarrayValue(VunString("101"), 1));
    ValueRef text(new StringValue("x"));
    // The 64-bit row 0x100000002 has 2 in its low 32 bits, so plain truncation would read a valid
    // row. The index is limited to 2147483647 instead and fails the range check with that number
    // in the message.
    struct Row {
        const char* what;
        // An empty c stands for a read with one index, which means all columns.
        ValueRef r, c;
        // A range running backwards, such as 3 to 2, selects no rows and is no error: the result
        // is an empty matrix. A range reaching outside the matrix is refused as a whole.
        const char* expected;
        const char* error;
    } rows[] = {
        {"element", integer(2), integer(3), "r 6", ""},
        {"whole row", integer(2), ValueRef(), "R 4 5 6", ""},
        {"row at columns", integer(1), ValueRef(ints({3, 1})), "R 3 1", ""},
        {"row by column range", integer(3), range(2, 3), "R 8 9", ""},
        {"column by row range", range(1, 2), integer(2), "R 2 5", ""},
        {"column by row mask", mask, integer(1), "R 1 7", ""},
        {"rows, all columns", range(2, 3), ValueRef(), "M 4 5 6;7 8 9", ""},
        {"rows by columns", ValueRef(ints({3, 1})), mask, "M 7 9;1 3", ""},
        {"empty range", range(3, 2), ValueRef(), "M ", ""},
        {"row 0", integer(0), integer(1), "null", "row index 0 out of range [1:3]"},
        {"row -2 is refused", integer(-2), integer(1), "null", "row index -2 out of range [1:3]"},
        {"row -1 is refused", integer(-1), integer(1), "null", "row index out of range [1:3]"},
        {"column 4", integer(1), integer(4), "null", "column index 4 out of range [1:3]"},
        {"bad column range", integer(1), range(2, 5), "null", "column index out of range [1:3]"},
        {"bad row range", range(0, 1), ValueRef(), "null", "row index out of range [1:3]"},
        {"bad row in array", ValueRef(ints({1, 9})), integer(1), "null",
         "row index 9 out of range [1:3]"},
        {"64-bit row does not wrap", ValueRef(new BigIntValue(0x100000002L)), integer(1), "null",
         "row index 2147483647 out of range [1:3]"},
        {"string column", integer(1), text, "null", ""},
        {"string row", text, integer(1), "null", ""},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        sink_.text.clear();
        Value* indexes[2] = {r.r.get(), r.c.get()};
        // The count passed decides the form, so the null in the second slot is not offered as an
        // index when c is empty.
        EXPECT_EQ(readOf(m->At(r.c ? 2 : 1, indexes, nullptr)), r.expected);
        const std::string error = r.error;
        EXPECT_EQ(sink_.text, error.empty() ? "" : error + "\n");
    }
    // All rows of the table read one matrix, and no read may have changed it.
    EXPECT_EQ(elementsOf(m.get()), "1 2 3;4 5 6;7 8 9");
}

TEST_F(Matrices, AttributeListByName) {
    ValueRef m = three();
    ValueRef name(new StringValue("attlist"));
    ValueRef list(new CollectionValue(0, nullptr));
    ValueRef one(new IntValue(1));
    Value* indexes[2] = {name.get(), one.get()};
    EXPECT_TRUE(m->setIndValue(name.get(), list.get(), nullptr));
    // The list is held as it is, not copied, so the pointers are equal.
    EXPECT_EQ(m->attlist(), list.get());
    // The name in the first slot decides the read; the 1 behind it does not pick an item from the
    // list.
    ValueRef read = ValueRef::adopt(m->At(2, indexes, nullptr));
    EXPECT_EQ(read.get(), list.get());
    ValueRef copy(m->makeCopy());
    ASSERT_NE(copy->attlist(), nullptr);
    // A copy of the matrix gets a list of its own, so a change to one list does not show in the
    // other matrix.
    EXPECT_NE(copy->attlist(), list.get());
}

TEST_F(Matrices, AssignsByEveryIndexForm) {
    auto integer = [](int v) { return ValueRef(new IntValue(v)); };
    auto range = [](int a, int b) { return ValueRef(new RangeValue(a, b)); };
    struct Row {
        const char* what;
        // Sizes need not match: only the overlap is stored. A vector of 2 for a row of 3 leaves
        // the last element at 9, a third value for two rows is unused, and a 1 x 3 matrix put into
        // a 2 x 2 block changes only the first row of the block.
        ValueRef r, c, v;
        // A false answer does not always mean an untouched matrix. With the row positions 1, 5, 2
        // the first value is stored before 5 is found to be out of range, so the expected text
        // already shows -1 in row 1.
        bool stored;
        const char* after;
        const char* error;
    } rows[] = {
        {"element", integer(2), integer(2), integer(0), true, "1 2 3;4 0 6;7 8 9", ""},
        {"element from a text", integer(1), integer(1), ValueRef(new StringValue("2.5")), true,
         "2.5 2 3;4 5 6;7 8 9", ""},
        {"element of a non-number", integer(1), integer(1), ValueRef(reals({1})), false,
         "1 2 3;4 5 6;7 8 9", ""},
        {"column 5 of row 2", integer(2), integer(5), integer(1), false, "1 2 3;4 5 6;7 8 9",
         "column index 5 out of range [1:3]"},
        {"whole row, short vector", integer(3), ValueRef(), ValueRef(reals({0, -1})), true,
         "1 2 3;4 5 6;0 -1 9", ""},
        {"row at columns", integer(1), ValueRef(ints({3, 1})), ValueRef(reals({30, 10})), true,
         "10 2 30;4 5 6;7 8 9", ""},
        {"row range wraps", integer(1), range(3, 4), ValueRef(reals({30, 10})), true,
         "1 2 3;4 5 6;7 8 9", ""},
        {"column at rows", range(2, 3), integer(1), ValueRef(reals({40, 70, 99})), true,
         "1 2 3;40 5 6;70 8 9", ""},
        {"vector of integers refused", integer(1), ValueRef(), ValueRef(ints({5, 5, 5})), false,
         "1 2 3;4 5 6;7 8 9", ""},
        {"column outside", range(1, 2), integer(7), ValueRef(reals({1, 1})), false,
         "1 2 3;4 5 6;7 8 9", "index 7 out of range[1:3]"},
        {"row positions stop at the bad one", ValueRef(ints({1, 5, 2})), integer(3),
         ValueRef(reals({-1, -2, -3})), false, "1 2 -1;4 5 6;7 8 9",
         "row index 5 out of range [1:3]"},
        {"sub-matrix", range(2, 3), range(2, 3), ValueRef(matrixOf(1, 3, {0, 0, 0})), true,
         "1 2 3;4 0 0;7 8 9", ""},
        {"sub-matrix of a vector refused", range(2, 3), ValueRef(), ValueRef(reals({0})), false,
         "1 2 3;4 5 6;7 8 9", ""},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        sink_.text.clear();
        // Each row starts from a fresh matrix, because assignments stay in it.
        ValueRef m = three();
        Value* indexes[2] = {r.r.get(), r.c.get()};
        EXPECT_EQ(m->setIndValue(r.c ? 2 : 1, indexes, r.v.get(), nullptr), r.stored);
        EXPECT_EQ(elementsOf(m.get()), r.after);
        const std::string error = r.error;
        EXPECT_EQ(sink_.text, error.empty() ? "" : error + "\n");
    }
}

// ---- arithmetic ---------------------------------------------------------------------------

TEST_F(Matrices, ScalarArithmeticWorksInPlaceUnlessShared) {
    ValueRef m(matrixOf(1, 2, {1, 2}));
    ValueRef two(new IntValue(2));
    Value* r = m->add(two.get());
    EXPECT_EQ(r, m.get());  // held once: changed in place
    EXPECT_EQ(elementsOf(m.get()), "3 4");
    // From here on the matrix has two holders, so add, mul, div and sub must answer new matrices
    // and leave 3 4 in place.
    ValueRef second(m.get());  // now held twice
    ValueRef product(m->mul(two.get()));
    EXPECT_NE(product.get(), m.get());
    EXPECT_EQ(elementsOf(product.get()), "6 8");
    EXPECT_EQ(elementsOf(m.get()), "3 4");
    ValueRef half(new RealValue(0.5));
    // Each element is divided by 0.5: 3 and 4 become 6 and 8.
    ValueRef quotient(m->div(half.get()));
    EXPECT_EQ(elementsOf(quotient.get()), "6 8");
    ValueRef difference(m->sub(two.get()));
    EXPECT_EQ(elementsOf(difference.get()), "1 2");
    EXPECT_EQ(m->mulAssign(two.get(), nullptr), m.get());  // in place even when shared
    EXPECT_EQ(elementsOf(m.get()), "6 8");
}

TEST_F(Matrices, DivisionByZeroButNotByNaN) {
    ValueRef m(matrixOf(1, 2, {1, 2}));
    // Both an integer 0 and a real negative zero count as zero: the test is on the value, not on
    // its bits or type.
    for (Value* zero :
         {static_cast<Value*>(new IntValue(0)), static_cast<Value*>(new RealValue(-0.0))}) {
        ValueRef held(zero);
        sink_.text.clear();
        EXPECT_EQ(m->div(zero), nullptr);
        // The in-place form refuses as well, and each of the two calls writes its own message.
        EXPECT_EQ(m->divAssign(zero, nullptr), nullptr);
        EXPECT_EQ(sink_.text, "division by zero\ndivision by zero\n");
    }
    ValueRef nan(new RealValue(std::nan("")));
    sink_.text.clear();
    // NaN is not equal to zero, so the division goes ahead. The matrix has a single holder and is
    // changed in place, which turns its elements into NaN.
    EXPECT_EQ(m->div(nan.get()), m.get());
    EXPECT_EQ(sink_.text, "");
    EXPECT_TRUE(std::isnan(static_cast<MatrixValue*>(m.get())->q(0, 1)));
}

TEST_F(Matrices, MatrixSumsChangeAnUnheldOperand) {
    ValueRef shared(matrixOf(1, 2, {1, 2}));
    ValueRef again(shared.get());
    // The bare pointer is deliberate: without a holder the matrix counts as a temporary whose
    // storage the sum may reuse. A ValueRef around it would change which object add answers.
    auto* temporary = matrixOf(1, 2, {10, 20});
    // A shared left operand and a temporary right one: the temporary changes.
    Value* sum = shared->add(temporary);
    EXPECT_EQ(sum, temporary);
    // The reference is taken only after the sum, and it keeps the result alive for the checks
    // below.
    ValueRef heldSum(sum);
    EXPECT_EQ(elementsOf(sum), "11 22");
    EXPECT_EQ(elementsOf(shared.get()), "1 2");
    // Both shared: a new matrix.
    ValueRef fresh(shared->add(shared.get()));
    EXPECT_NE(fresh.get(), shared.get());
    EXPECT_EQ(elementsOf(fresh.get()), "2 4");
    // Another shape: no value, no message.
    ValueRef wide(matrixOf(1, 3, {1, 2, 3}));
    EXPECT_EQ(shared->add(wide.get()), nullptr);
    EXPECT_EQ(shared->sub(wide.get()), nullptr);
    EXPECT_EQ(sink_.text, "");
}

TEST_F(Matrices, ProductsAndPowers) {
    ValueRef m(matrixOf(2, 2, {1, 2, 3, 4}));
    // Row times column: 1*1 + 2*3 = 7 and 1*2 + 2*4 = 10 in the first row, 3*1 + 4*3 = 15 and 3*2
    // + 4*4 = 22 in the second.
    ValueRef square(m->mul(m.get()));
    EXPECT_EQ(elementsOf(square.get()), "7 10;15 22");
    ValueRef ones(reals({1, 1}));
    // On the right the vector acts as a column and gives the row sums 1+2 and 3+4; on the left,
    // below, it acts as a row and gives the column sums 1+3 and 2+4. Both answers are real arrays.
    ValueRef byVector(m->mul(ones.get()));
    EXPECT_EQ(realsOf(byVector.get()), "3 7");
    ValueRef vectorBy(ones->mul(m.get()));
    EXPECT_EQ(realsOf(vectorBy.get()), "4 6");
    ValueRef minusOne(new IntValue(-1));
    // The exponent -1 gives the inverse. The determinant is 1*4 - 2*3 = -2, so the first row is
    // 4/-2 and -2/-2, that is -2 and 1.
    ValueRef inverse(m->power(minusOne.get()));
    EXPECT_EQ(elementsOf(inverse.get()), "-2 1;1.5 -0.5");
    ValueRef zero(new IntValue(0));
    ValueRef identity(m->power(zero.get()));
    EXPECT_EQ(elementsOf(identity.get()), "1 0;0 1");
    // Products and powers build new matrices even though m has one holder, unlike arithmetic with
    // a number, which would work in place.
    EXPECT_EQ(elementsOf(m.get()), "1 2;3 4");
    EXPECT_EQ(sink_.text, "");

    ValueRef big(new MatrixValue(3, 3));
    ValueRef three(reals({1, 2, 3}));
    ValueRef wide(new MatrixValue(2, 3));
    ValueRef two(new IntValue(2));
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    ValueRef singular(matrixOf(2, 2, {1, 2, 2, 4}));
    struct Row {
        const char* what;
        // The operations run while the table is filled, from top to bottom, before the loop
        // starts. The messages therefore lie in the sink in the order of the rows.
        Value* result;
        const char* error;
    } rows[] = {
        {"matrix shapes", m->mul(big.get()), "wrong dimensions\n"},
        {"vector length", m->mul(three.get()), "wrong dimensions\n"},
        {"vector times matrix", three->mul(m.get()), "Non-matching vector-matrix dimensions\n"},
        {"power of a non-square", wide->power(two.get()), "Matrix is not square\n"},
        {"inverse of a singular", singular->power(minusOne.get()), "Error in Power\n"},
    };
    std::string errors;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.result, nullptr);
        // The expected messages are joined in table order and compared once after the loop, as the
        // sink holds them all by then.
        errors += r.error;
    }
    EXPECT_EQ(sink_.text, errors);
    // Products are not tried the other way round: a 3 x 2 matrix times the
    // 2 x 2 one would answer a product nobody asked for.
    ValueRef tall(new MatrixValue(3, 2));
    EXPECT_EQ(m->_mul(tall.get()), nullptr);
    EXPECT_EQ(m->_mul(three.get()), nullptr);
    // A real exponent is not a matrix power.
    ValueRef real(new RealValue(2.0));
    EXPECT_EQ(m->power(real.get()), nullptr);
}

TEST_F(Matrices, NegationFlipsTheSignBitAndAbsWorksInPlace) {
    ValueRef m(matrixOf(1, 3, {0, -1.5, 2}));
    ValueRef again(m.get());
    ValueRef negated(m->neg());
    EXPECT_NE(negated.get(), m.get());
    auto* n = static_cast<MatrixValue*>(negated.get());
    // Zero becomes negative zero, which equals 0 in a comparison, so only the sign bit shows it.
    // Subtracting from zero would give a positive zero here.
    EXPECT_TRUE(std::signbit(n->q(0, 0)));
    EXPECT_EQ(elementsOf(negated.get()), "-0 1.5 -2");
    // Abs answers the object it was called on, and it clears the sign of the negative zero too.
    EXPECT_EQ(n->Abs(), negated.get());
    EXPECT_EQ(elementsOf(negated.get()), "0 1.5 2");
    // Abs changes even a shared matrix.
    EXPECT_EQ(static_cast<MatrixValue*>(m.get())->Abs(), m.get());
    EXPECT_EQ(elementsOf(m.get()), "0 1.5 2");
}

TEST_F(Matrices, EqualityWithinTheTolerance) {
    ValueRef a(matrixOf(1, 2, {1, 2}));
    // The two steps lie on either side of the tolerance: a difference of 2^-23, about 1.2e-7,
    // still counts as equal, while 2^-22, about 2.4e-7, does not.
    ValueRef near(matrixOf(1, 2, {1 + std::ldexp(1.0, -23), 2}));
    ValueRef far(matrixOf(1, 2, {1 + std::ldexp(1.0, -22), 2}));
    // A NaN element does not make the matrices unequal: the comparison below answers true.
    ValueRef nan(matrixOf(1, 2, {std::nan(""), 2}));
    ValueRef other(matrixOf(2, 1, {1, 2}));
    ValueRef number(new IntValue(1));
    EXPECT_EQ(a->eq(near.get()), sharedLogical(true));
    EXPECT_EQ(a->eq(far.get()), sharedLogical(false));
    EXPECT_EQ(a->eq(nan.get()), sharedLogical(true));
    // Matrices of another shape are unequal, not an error, even when their elements are the same
    // in order.
    EXPECT_EQ(a->eq(other.get()), sharedLogical(false));
    ValueRef text(makeStringValue("1"));
    EXPECT_EQ(a->eq(text.get()), sharedLogical(false));
    // With a number: the elements equal to it, row by row.
    ValueRef equal(a->eq(number.get()));
    EXPECT_STREQ(equal->asString(nullptr, nullptr).cs(), "{ 1.000000 }");
}

TEST_F(Matrices, ComparisonWithANumberGivesTheElementsItHolds) {
    // The elements are picked row by row, so greater than 2 gives 3, 4, 5 in that order. Repeated
    // elements stay: less than 2 gives both zeros.
    ValueRef m(matrixOf(2, 3, {3, 0, 4, 2, 5, 0}));
    ValueRef two(new IntValue(2));
    const struct {
        const char* what;
        // A pointer to a member function of the base lets one loop run all five comparisons
        // through the same call.
        Value* (Value::*compare)(Value*);
        const char* expected;
    } cases[] = {
        {"gt", &Value::gt, "{ 3.000000,4.000000,5.000000 }"},
        {"gte", &Value::gte, "{ 3.000000,4.000000,2.000000,5.000000 }"},
        {"ls", &Value::ls, "{ 0.000000,0.000000 }"},
        {"lse", &Value::lse, "{ 0.000000,2.000000,0.000000 }"},
        {"neq", &Value::neq, "{ 3.000000,0.000000,4.000000,5.000000,0.000000 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ValueRef picked((m.get()->*c.compare)(two.get()));
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->type(), VTRarray);
        EXPECT_STREQ(picked->asString(nullptr, nullptr).cs(), c.expected);
    }
    // Order comparisons need a number on the right; two matrices have no order, so the answer is
    // null.
    EXPECT_EQ(m->gt(m.get()), nullptr);
}

TEST_F(Matrices, ColumnMinimaAndMaxima) {
    // The columns are 1, 3 and 8, -4, so the minima are 1 and -4 and the maxima 3 and 8.
    ValueRef m(matrixOf(2, 2, {1, 8, 3, -4}));
    auto* mv = static_cast<MatrixValue*>(m.get());
    ValueRef lo(mv->Min());
    ValueRef hi(mv->Max());
    EXPECT_EQ(realsOf(lo.get()), "1 -4");
    EXPECT_EQ(realsOf(hi.get()), "3 8");
    MatrixValue empty(0, 2);
    // Without rows a column has no smallest element, so the answer is null, even though the matrix
    // has 2 columns.
    EXPECT_EQ(empty.Min(), nullptr);
}

// ---- growth -------------------------------------------------------------------------------

TEST_F(Matrices, GrowthByRowsAndColumns) {
    ValueRef row3(reals({1, 2, 3}));
    ValueRef row2(reals({1, 2}));
    // A matrix of 0 by 0 takes its width from the first row appended; after that each row must
    // have 3 elements.
    ValueRef m(new MatrixValue(0, 0));
    EXPECT_EQ(m->appendAssign(row3.get(), false, nullptr), m.get());
    EXPECT_EQ(elementsOf(m.get()), "1 2 3");
    EXPECT_EQ(m->appendAssign(row2.get(), false, nullptr), nullptr);
    EXPECT_EQ(sink_.text, "wrong column dimensions [3 vs 2]\n");
    sink_.text.clear();
    // An appended column may be an array of integers, and it needs one element for each row: one
    // here, so the two elements of row2 are refused below.
    ValueRef column(ints({9}));
    EXPECT_EQ(m->appendAssignCol(column.get(), "", "", nullptr), m.get());
    EXPECT_EQ(elementsOf(m.get()), "1 2 3 9");
    EXPECT_EQ(m->appendAssignCol(row2.get(), "", "", nullptr), nullptr);
    EXPECT_EQ(sink_.text, "wrong row dimensions [1 vs 2]\n");
    sink_.text.clear();
    // A shared matrix grows on a copy.
    ValueRef again(m.get());
    ValueRef block(matrixOf(1, 4, {5, 6, 7, 8}));
    ValueRef taller(m->append(block.get()));
    EXPECT_EQ(elementsOf(taller.get()), "1 2 3 9;5 6 7 8");
    EXPECT_EQ(elementsOf(m.get()), "1 2 3 9");
    ValueRef wider(m->appendCol(block.get(), "", ""));
    EXPECT_EQ(elementsOf(wider.get()), "1 2 3 9 5 6 7 8");
    // A string can be neither a row nor a block, and it is refused without a message, unlike a
    // vector of the wrong length.
    ValueRef text(new StringValue("x"));
    EXPECT_EQ(m->append(text.get()), nullptr);
    EXPECT_EQ(sink_.text, "");
}

TEST_F(Matrices, RealArrayJoinsAMatrixAsItsFirstColumn) {
    ValueRef column(reals({1, 2}));
    ValueRef m(matrixOf(2, 2, {3, 4, 5, 6}));
    ValueRef joined(column->appendCol(m.get(), "", ""));
    EXPECT_EQ(elementsOf(joined.get()), "1 3 4;2 5 6");
    // The array has 2 elements and this matrix 3 rows, so the array cannot become its first
    // column.
    ValueRef tall(new MatrixValue(3, 1));
    EXPECT_EQ(column->appendCol(tall.get(), "", ""), nullptr);
    EXPECT_EQ(sink_.text, "wrong dimension\n");
}

// ---- conversions --------------------------------------------------------------------------

TEST_F(Matrices, ConversionsIntoAMatrix) {
    ValueRef vector(reals({1, 2, 3}));
    ValueRef fromVector(vector->asMatrixValue(nullptr));
    EXPECT_EQ(elementsOf(fromVector.get()), "1 2 3");

    ValueRef set(new LogicalValue(0b110, 3));
    // Each element gives one row and each bit one column, in text order: 0b110 becomes 1 1 0.
    ValueRef bits(new LarrayValue(2, static_cast<LogicalValue*>(set.get())));  // two of 3 bits
    ValueRef fromBits(bits->asMatrixValue(nullptr));
    ASSERT_TRUE(fromBits);
    EXPECT_EQ(elementsOf(fromBits.get()), "1 1 0;1 1 0");
    // With one bit per element there is no second dimension to fill, so the conversion is refused
    // with a message.
    ValueRef oneBit(new LarrayValue(VunString("01"), 1));
    EXPECT_EQ(oneBit->asMatrixValue(nullptr), nullptr);
    EXPECT_EQ(sink_.text, "can not transform one-dimesional larray to the matrix\n");
    sink_.text.clear();

    ValueRef items(new CollectionValue(0, nullptr));
    ValueRef a(reals({1, 2, 3}));
    // Texts are read as numbers, and one that is no number counts as 0: 4, x, 6 gives the row 4 0
    // 6.
    ValueRef b(new SarrayValue(0, ""));
    for (const char* t : {"4", "x", "6"}) {
        ValueRef s(new StringValue(t));
        b->Insert(s.get(), "", -1, false);
    }
    items->Insert(a.get(), "", -1, false);
    items->Insert(b.get(), "", -1, false);
    ValueRef fromItems(items->asMatrixValue(nullptr));
    EXPECT_EQ(elementsOf(fromItems.get()), "1 2 3;4 0 6");
    // The lengths are compared with the first array. One array of 2 after rows of 3 refuses the
    // whole conversion instead of padding the short row.
    ValueRef c(reals({1, 2}));
    items->Insert(c.get(), "", -1, false);
    EXPECT_EQ(items->asMatrixValue(nullptr), nullptr);
    EXPECT_EQ(sink_.text,
              "can not convert collection to a matrix: non-matching array sizes (3 vs. 2)\n");
}

TEST_F(Matrices, TableRoundTrip) {
    ValueRef m(matrixOf(2, 2, {1, 2, 3, 4}));
    ValueRef table(m->asTableValue(nullptr));
    auto* t = static_cast<TableValue*>(table.get());
    // The count must be right before the columns are asked for by number; colName and AtCol count
    // from 1.
    ASSERT_EQ(t->numCols(), 2);
    EXPECT_STREQ(t->colName(1), "A");
    EXPECT_STREQ(t->colName(2), "B");
    // A matrix column becomes a table column: the second elements of the rows 1 2 and 3 4 are 2
    // and 4.
    EXPECT_EQ(realsOf(t->AtCol(2)), "2 4");
    ValueRef back(table->asMatrixValue(nullptr));
    EXPECT_EQ(elementsOf(back.get()), "1 2;3 4");
}

TEST_F(Matrices, TableCellsBecomeReals) {
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    // The columns have different types, integers and texts. Both end as reals, and the text x
    // becomes 0, as it does in a collection.
    ValueRef whole(ints({1, 2}));
    ValueRef texts(new SarrayValue(0, ""));
    for (const char* text : {"2.5", "x"}) {
        ValueRef s(new StringValue(text));
        texts->Insert(s.get(), "", -1, false);
    }
    ASSERT_TRUE(t->addColumn(static_cast<BaseArrayValue*>(whole.get()), "n", -1));
    ASSERT_TRUE(t->addColumn(static_cast<BaseArrayValue*>(texts.get()), "s", -1));
    ValueRef m(table->asMatrixValue(nullptr));
    EXPECT_EQ(elementsOf(m.get()), "1 2.5;2 0");
}

TEST_F(Matrices, RealPowerOfAMatrixChangesOnlyAnUnheldOne) {
    ValueRef two(new RealValue(2.0));
    ValueRef m(matrixOf(1, 2, {0, 3}));
    ValueRef again(m.get());
    // The number is the base and each element an exponent, one by one: 2^0 = 1 and 2^3 = 8. It is
    // not a matrix power.
    ValueRef raised(two->power(m.get()));
    EXPECT_NE(raised.get(), m.get());
    EXPECT_EQ(elementsOf(raised.get()), "1 8");
    EXPECT_EQ(elementsOf(m.get()), "0 3");
    // Without a holder the exponent matrix is reused for the result, 2^2 = 4 in the same object.
    auto* temporary = matrixOf(1, 1, {2});
    Value* inPlace = two->power(temporary);
    EXPECT_EQ(inPlace, temporary);
    ValueRef held(inPlace);
    EXPECT_EQ(elementsOf(inPlace), "4");
}

// ---- texts --------------------------------------------------------------------------------

TEST_F(Matrices, Texts) {
    ValueRef m(matrixOf(2, 2, {1, 2, 3, 4}));
    // The text groups by column, not by row: 1 and 3 stand together, then 2 and 4. Without a
    // format, or with %s, the elements show six decimals.
    EXPECT_EQ(m->asString("%g", nullptr), "{1,3}///{2,4}");
    EXPECT_EQ(m->asString(nullptr, ";"), "{1.000000;3.000000}///{2.000000;4.000000}");
    EXPECT_EQ(m->asString("%s", nullptr), "{1.000000,3.000000}///{2.000000,4.000000}");
    EXPECT_EQ(m->asShortString(nullptr), "matrix(2,2)");
    OutputSink out;
    // print and show leave no line end after the last row; write, below, ends each row with one
    // and puts a blank after each element when the separator is empty.
    m->print();
    EXPECT_EQ(out.out, "1.000000 2.000000\n3.000000 4.000000");
    out.out.clear();
    m->show("m", "%g", ",", true);
    EXPECT_EQ(out.out, "#>M m\n1,2\n3,4");
    out.out.clear();
    // The format decides the decimals, one here, and the true before the style asks for the header
    // line.
    m->write(hookedStream(), "m", "%.1f", "", true, static_cast<RWStyle>(0));
    EXPECT_EQ(out.out, "#>M m\n1.0 2.0 \n3.0 4.0 \n");
}

TEST_F(Matrices, CharacterPicture) {
    struct Row {
        const char* what;
        MatrixValue* m;
        // The characters run from the smallest element to the largest. The scale is relative: 0 1
        // 2 3 and 1 2 3 4 draw the same picture, and a constant matrix uses only the first
        // character.
        const char* translate;
        const char* expected;
    } rows[] = {
        {"four levels", matrixOf(2, 2, {0, 1, 2, 3}), ".:*#", ".:\n*#"},
        {"constant", matrixOf(1, 3, {5, 5, 5}), ".:*#", "..."},
        {"issue matrix", matrixOf(2, 2, {1, 2, 3, 4}), ".:*#", ".:\n*#"},
        {"NaN takes the first", matrixOf(1, 3, {0, std::nan(""), 9}), "ab", "aab"},
        {"empty", new MatrixValue(0, 3), ".:", ""},
        {"empty translate", matrixOf(1, 1, {1}), "", "<null>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ValueRef held(r.m);
        ValueRef picture(r.m->convertToString(r.translate));
        // A matrix without rows gives an empty text, while an empty translate string gives no
        // value at all; the two must stay distinct.
        EXPECT_EQ(textOf(picture.get()), r.expected);
    }
    EXPECT_EQ(sink_.text, "empty s_translateString\n");
}

// ---- packet -------------------------------------------------------------------------------

// The body of [[1, 2, 3], [4, 5, 6]]: type 'M', subtype 0, 2 rows, 3
// columns, six little-endian doubles.
const char kTwoByThree[] =
    "4D 00 00 00 02 00 00 00 03 00 00 00 "
    "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 08 40 "
    "00 00 00 00 00 00 10 40 00 00 00 00 00 00 14 40 00 00 00 00 00 00 18 40";

VunString bodyOf(MatrixValue& m) {
    std::vector<char> bytes(static_cast<size_t>(m.get_packet_size()));
    m.get_as_packet(bytes.data());
    // The length is passed along because the body contains zero bytes, at which a plain C string
    // would end.
    return VunString(bytes.data(), static_cast<int>(bytes.size()));
}

TEST_F(Matrices, PacketOfTwoByThreeByteForByteAndBack) {
    ValueRef m(matrixOf(2, 3, {1, 2, 3, 4, 5, 6}));
    auto* mv = static_cast<MatrixValue*>(m.get());
    // The size is 12 bytes for the type, subtype and two counts plus 6 doubles of 8 bytes: 12 + 48
    // = 60.
    ASSERT_EQ(mv->get_packet_size(), 60);
    const VunString body = bodyOf(*mv);
    EXPECT_EQ(hexBytes(body), kTwoByThree);
    MatrixValue back(0, 0);
    // The reader takes a pointer to changeable bytes, so the body is copied into a vector first.
    std::vector<char> bytes(body.cs(), body.cs() + body.length());
    EXPECT_EQ(back.from_bin_packet(bytes.data(), 60, 0, 0), 60);
    EXPECT_EQ(elementsOf(&back), "1 2 3;4 5 6");
    // Writing the matrix again must give the same bytes, which checks the reader and the writer
    // against each other.
    EXPECT_EQ(hexBytes(bodyOf(back)), kTwoByThree);
}

TEST_F(Matrices, PacketReaderRefusesShortAndDamagedBodies) {
    ValueRef m(matrixOf(2, 3, {1, 2, 3, 4, 5, 6}));
    const VunString body = bodyOf(*static_cast<MatrixValue*>(m.get()));
    // Every proper prefix is refused and leaves the matrix as it was.
    for (int n = 0; n < body.length(); ++n) {
        SCOPED_TRACE(n);
        std::vector<char> cut(body.cs(), body.cs() + n);
        // The target holds one known element, so a reader that resized or overwrote it before
        // refusing would show up below.
        MatrixValue target(1, 1, 7.0);
        EXPECT_EQ(target.from_bin_packet(cut.data(), n, 0, 0), 0);
        EXPECT_EQ(elementsOf(&target), "7");
    }
    // Counts whose product overflows 32 bits, or that are negative, are
    // refused before anything is allocated.
    struct Counts {
        // 0x40000000 squared is 2^60, whose low 32 bits are 0, so a 32-bit product would look like
        // an empty matrix. 0x7fffffff times 2 would wrap to -2. The 3 x 3 pair is plausible but
        // needs 12 + 72 = 84 bytes where 60 are given.
        int rows, cols;
    } bad[] = {{0x40000000, 0x40000000}, {-1, 3}, {2, -1}, {0x7fffffff, 2}, {3, 3}};
    for (const Counts& c : bad) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        std::vector<char> bytes(body.cs(), body.cs() + body.length());
        // The counts lie behind the type and subtype: rows at byte 4, columns at byte 8. Only
        // these change, so the elements stay valid.
        putPacket32(bytes.data() + 4, c.rows);
        putPacket32(bytes.data() + 8, c.cols);
        MatrixValue target(0, 0);
        EXPECT_EQ(target.from_bin_packet(bytes.data(), 60, 0, 0), 0);
    }
    // Cuts, random damage and damaged counts: an answer within the bytes,
    // never a crash.
    const Reader readBody = [](IBinStream& in, long length) {
        std::vector<char> bytes(static_cast<size_t>(length));
        // The bytes are taken from the stream one by one, so the matrix reader gets exactly the
        // damaged body and its length.
        for (char& byte : bytes) in.read(reinterpret_cast<signed char&>(byte));
        MatrixValue target(0, 0);
        const int used = target.from_bin_packet(bytes.data(), static_cast<int>(length), 0, 0);
        EXPECT_GE(used, 0);
        EXPECT_LE(used, length);
        // 0 means refused. Any other answer must be the packet size of the matrix just read, so
        // the bytes used and the shape agree.
        if (used > 0) {
            EXPECT_EQ(used, target.get_packet_size());
        }
    };
    replayMutations(body, readBody);
    // The two 32-bit counts at offsets 4 and 8 are damaged on purpose here, since they decide how
    // much is allocated and read.
    replayCountValues(body, {{CountField::Int32, 4}, {CountField::Int32, 8}}, readBody);
}

}  // namespace

}  // namespace matrixvalues_test
