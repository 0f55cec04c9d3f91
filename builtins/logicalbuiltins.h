// The constructors of "logical" and "larray": logical values from nothing,
// a conversion, an integer of a given bit count or a mask text, bin masks
// of reals, and logical arrays by size, by copies of a logical or from a
// mask text.
#pragma once

class Interpreter;
class Value;

// The 0-based bin of `x` among `bins` bins of equal width between `min`
// and `max`: 0 for x not above min, bins - 1 for x not below max, else the
// first bin whose closed interval holds x (a boundary goes to the lower
// bin). `bins` must be at least 1.
int binOfValue(double x, double min, double max, int bins);

// logical(): a one-bit true; logical(x): x's asLogicalValue.
Value* fLogical(int n, Value** arguments, Interpreter* I);
// logical(value, nBits): up to 32 bits a logical holding the integer; more
// bits a one-bit logical array of that many elements whose first 32 take
// the integer's bits (element 1 the lowest).
Value* fLogical_ii(int n, Value** arguments, Interpreter* I);
// logical(text): a text longer than 32 characters gives a one-bit logical
// array from the mask text, a shorter one a logical read from it.
Value* fLogical_s(int n, Value** arguments, Interpreter* I);
// logical(x, min, max, bins): a logical array of one element of `bins`
// bits with the bit of x's bin set; logical(R, min, max, bins) one such
// element per real. Fewer than one bin is wrong arguments.
Value* fLogical_rrri(int n, Value** arguments, Interpreter* I);
Value* fLogical_Rrri(int n, Value** arguments, Interpreter* I);
// larray(), larray(size [, nBits]), larray(size, logical), larray(mask),
// larray(x): the forms tried in that order (see the catalogue).
Value* fLarray(int n, Value** arguments, Interpreter* I);
