// The constructors and methods of "sparseIVector" and "sparseRVector", and
// the Distance of two real sparse vectors. Every failure reports wrong
// arguments and gives no value.
#pragma once

class Interpreter;
class Value;

// sparseIVector(...) / sparseRVector(...): every registered form goes to one
// handler, which tells the form by the arguments. No argument: an empty
// unlimited vector with room for one pair. One argument, tried in this
// order: a positive integer (room for that many pairs), an integer sparse
// vector (real class: converted), a one-bit logical array (its set bits, a
// wider one an empty vector without block), a text form (real class: a blob
// holds packed pairs instead). Integer class, dense array [and default]:
// the elements that differ from the default. Indices and values [,
// dimension [, default]]: the pairs, which must be strictly ascending, at
// least 1 and within a positive dimension not below the pair count.
Value* fSparseIVector(int n, Value** arguments, Interpreter* I);
Value* fSparseRVector(int n, Value** arguments, Interpreter* I);

// The methods, on the object of the method call. AddElement(index, value)
// and AppendArray(values) append (a vector without block first gets an
// empty unlimited one); SetZero(zero) sets the default; each gives the void
// value. GetZero() the default. InnerProduct, Dist1, SqrDist2 and
// TanimotoDist(other) with a vector of the same type and size kind; Norm1()
// and SqrNorm2() of a limited vector or one whose default is 0. Results of
// the integer class are integers (TanimotoDist a real), of the real class
// reals.
Value* fSparseIVectorAddElement(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorAppendArray(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorSetZero(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorGetZero(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorIP(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorDist1(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorSqrDist2(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorNorm1(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorSqrNorm2(int n, Value** arguments, Interpreter* I);
Value* fSparseIVectorTanimotoDist(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorAddElement(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorAppendArray(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorSetZero(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorGetZero(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorIP(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorDist1(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorSqrDist2(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorNorm1(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorSqrNorm2(int n, Value** arguments, Interpreter* I);
Value* fSparseRVectorTanimotoDist(int n, Value** arguments, Interpreter* I);

// Distance(v1, v2 [, L1 | L2 | tanimoto]) of two real sparse vectors of the
// same size kind: the city-block distance, the Euclidean distance (the
// default) or the Tanimoto distance, as a real. Any other word: wrong
// arguments.
Value* fDistance_srv(int n, Value** arguments, Interpreter* I);
