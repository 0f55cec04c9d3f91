// Pairing the items of two collections: Align (the best correspondence
// between the groups of two partitions of the same items), Comp (the common and the separate
// elements of two sorted arrays, as selections) and Match(max, weights)
// (the maximum-weight assignment of the rows of a weight matrix to its
// columns by the Hungarian method), with the helpers of that method.
#pragma once

#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "sets/mapping.h"
#include "sets/subset.h"

class Interpreter;
class Value;

// Align(split1, split2): each argument a partition of the same items (an
// array of integer arrays of 1-based items, or an integer array of 1-based
// groups); gives the collection "AtoB" (for each group of the first its
// partner in the second, 1-based), "BtoA", "matched" (the items in paired
// groups) and "nice" (one line "%4d %2d %2d %c\n" per item). Partitions of
// different item or group counts, an item in no group, or a value that is
// no partition are wrong arguments.
Value* fAlign_splits(int n, Value** arguments, Interpreter* I);
// Comp(A, B [, compare]): walks two arrays taken as sorted ascending (by
// their own element comparison, or by `compare`, a script function of two
// elements giving an integer) and gives the collection of the selections
// "AB" (elements of A with an equal partner in B), "BA" (the same of B),
// "A" and "B" (those without one). The selections refer to the variables
// when the first argument is a variable, else to the arrays. A comparison
// result that is no integer ends the call with no value and no message.
// The arguments keep their sorted marks and table links.
Value* fComp(int n, Value** arguments, Interpreter* I);
// Match(max, weights): the collection "AtoB" (for each row its column,
// 1-based, 0 unmatched) and "BtoA" (for each column its row) of a
// maximum-weight assignment. More rows than columns, or a weight that is
// not finite, are wrong arguments.
Value* fMatch_graph(int n, Value** arguments, Interpreter* I);

// A maximum-weight assignment of every row of `w` (n rows, m columns,
// n <= m, finite weights) to a distinct column: AtoB the column of each
// row, BtoA the row of each column or -1. O(n * n * m).
Mapping matchHungarian(const UMatrix<double>& w);
// Flips the matching along the alternating path that ends at the free
// column `column`, following `predecessor` (the row that reached each
// column) back to a free row.
void augmentHungarian(NumVector<int>& rowMate, NumVector<int>& colMate,
                      const NumVector<int>& predecessor, int column);
// The positions of `values` whose value equals `x` exactly (a NaN never
// does), ascending.
SubSet selectEqualTo(const GVector<double>& values, const double& x);
