// Distance of two arrays, strings, sparse integer vectors or logical
// values, the Tanimoto matrix of a logical array, and the element-wise
// Equal(array, ...). Every handler gives a new value, or null after its
// message; none changes its arguments.
#pragma once

#include "containers/uvector.h"

class Interpreter;
class Value;
class VectorSet;

// Distance(full, objects): the symmetric n-by-n matrix of the Euclidean
// distances (square roots of the set's dissimilarities) between the n
// elements of a container that makes a pattern set (logical arrays as bit
// sets, matrices by rows, real arrays, string arrays, tables, arrays of
// integer, real or sparse vectors); zero diagonal. Any other container, or
// one whose items differ in length, reports wrong arguments.
Value* fDistance_full(int n, Value** arguments, Interpreter* I);
// The matrix of Distance(full, ...) for the elements of `set`, a new value
// (count 0) the caller owns. O(n^2) dissimilarities, each computed once.
Value* fullDistanceMatrix(VectorSet* set);

// Writes diss(i, j) of `set` into rows[i][j] for every pair i < j of the
// positions 0 .. count - 1: over the set's own patterns (accelerated, a row
// per fillDissRow) when `indices` is empty, else over the patterns
// indices[i] and indices[j]. `progress` (may be null) hears a title and the
// pair count, "." and the pairs done after each row, and "\n" at the end; a
// non-zero answer to "." ends the fill with false. Cells on and below the
// diagonal are not written. O(count^2) dissimilarities.
bool fillDissMatrixUpper(VectorSet* set, double** rows,
                         int (*progress)(const char* text, int amount),
                         const NumVector<int>& indices);

// Distance(larray [, weights]): the symmetric n-by-n matrix of the Tanimoto
// distances between the n elements of a logical array (one bit per element:
// each element a set of one bit), zero diagonal. With a real array of one
// weight per element the weighted distance; another count reports
// "weight array dimension mismatch [%d vs %d]\n".
Value* fDistance_L(int n, Value** arguments, Interpreter* I);
// Distance(a, b [, L2|L1]) of two integer or two real arrays: L2 the real
// Euclidean distance over the shorter length; L1 the summed absolute
// differences (an integer for integer arrays), the lengths equal or
// "size mismatch".
Value* fDistance_II(int n, Value** arguments, Interpreter* I);
Value* fDistance_RR(int n, Value** arguments, Interpreter* I);
// Distance(x, y [, tanimoto]) of logical values and logical arrays: a real,
// or a real array of the distances of every element of the array of
// several bits to its partner. Unequal bit counts report
// "wrong array dimensions [%d vs %d]\n", another word
// "unsupported distance type".
Value* fDistance_LL(int n, Value** arguments, Interpreter* I);
// Distance(s, t) of two strings: the squared byte-vector distance, a real.
Value* fDistance_ss(int n, Value** arguments, Interpreter* I);
// Distance(x, y [, L2|L1|tanimoto]) of two integer sparse vectors: a real.
Value* fDistance_siv(int n, Value** arguments, Interpreter* I);
// Equal(array, a, b): a one-bit logical array as long as `a`, bit i set
// when element i of `a` equals element i of `b` (an array as long as `a`,
// else "size mismatch %d vs %d") or `b` itself.
Value* fEqual_N(int n, Value** arguments, Interpreter* I);
