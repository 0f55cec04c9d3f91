// The built-ins of the arrays: the constructors of "iarray", "rarray",
// "sarray" and "array", the text pictures of the "string" constructor, and
// the methods every array-like value has (Each, Collect, Filter, Insert).
#pragma once

class Interpreter;
class Value;

// iarray(): no argument an empty array, one argument its asIarrayValue.
Value* fIarray_(int n, Value** arguments, Interpreter* I);
// iarray(n, value = 0): n copies of the value (n not below 0).
Value* fIarray_ii(int n, Value** arguments, Interpreter* I);
// rarray(): no argument an empty array, one argument its asRarrayValue.
Value* fRarray_(int n, Value** arguments, Interpreter* I);
// rarray(n [, value]): n copies of the real (0.0 when absent).
Value* fRarray_ir(int n, Value** arguments, Interpreter* I);
// rarray(n, from, to): n evenly spaced reals, both bounds included.
Value* fRarray_irr(int n, Value** arguments, Interpreter* I);
// rarray(from, to, step): from, from + step, ... while not above `to`; a
// first bound above the second, or a step not above 0, is wrong arguments.
Value* fRarray_rrr(int n, Value** arguments, Interpreter* I);
// sarray(): no argument an empty array, one argument its asSarrayValue.
Value* fSarray_(int n, Value** arguments, Interpreter* I);
// sarray(n [, text]): n copies of the text (the empty text when absent).
Value* fSarray_is(int n, Value** arguments, Interpreter* I);
// string(I_ [s_translate]), string(R_ [s_translate]): the text picture of
// the array over `translate`, by default the system variable
// "translateString".
Value* fString_I(int n, Value** arguments, Interpreter* I);
Value* fString_R(int n, Value** arguments, Interpreter* I);
// string(M_ [s_translate]): the character picture of the matrix, one line
// a row, over `translate` (by default "translateString").
Value* fString_M(int n, Value** arguments, Interpreter* I);
// matrix(): a 0 x 0 matrix; matrix(text): the matrix the text holds, one
// row a line, as a matrix file holds it; matrix(value): a copy of a matrix,
// else the value's asMatrixValue.
Value* fMatrix_(int n, Value** arguments, Interpreter* I);
// matrix(n): the n x n identity.
Value* fMatrix_i(int n, Value** arguments, Interpreter* I);
// matrix(a, b): the outer product of two real arrays, (i, j) = a[i] * b[j].
Value* fMatrix_RR(int n, Value** arguments, Interpreter* I);
// matrix(rows, columns [, value]): every element the value (0.0 when
// absent).
Value* fMatrix_iir(int n, Value** arguments, Interpreter* I);
// array(): an empty array whose element type is not fixed.
Value* fArray_(int n, Value** arguments, Interpreter* I);
// array(value): the value's array form (asArrayValue, no element type).
Value* fArray_v(int n, Value** arguments, Interpreter* I);
// array(value, n): n copies of the value: an integer, logical, real or
// string gives the typed array, any other value an array of its type.
Value* fArray_vi(int n, Value** arguments, Interpreter* I);
// array(class, values): the class's constructor run on each element of the
// array-like `values`, the results in an array of the class's type.
Value* fArray_c_(int n, Value** arguments, Interpreter* I);
// array(class, n = 0): n instances of the class (its default instance and
// copies of it).
Value* fArray_ci(int n, Value** arguments, Interpreter* I);
// Methods of "basearray" on the object of the method call: Each (the
// untyped empty value, or null when the function answers none), Collect,
// Filter, and Insert(item, pos = 0) (position 0 appends).
Value* fArrayEach(int n, Value** arguments, Interpreter* I);
Value* fArrayCollect(int n, Value** arguments, Interpreter* I);
Value* fArrayFilter(int n, Value** arguments, Interpreter* I);
Value* fArrayInsert(int n, Value** arguments, Interpreter* I);
// CloseConsole(): does nothing; the untyped empty value.
Value* fCloseConsole(int n, Value** arguments, Interpreter* I);
