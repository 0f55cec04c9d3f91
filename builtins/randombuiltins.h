// The random built-ins: Random (uniform integers and reals, Bernoulli
// logicals and logical arrays, arrays and matrices of uniform numbers,
// categories drawn by weight), Shuffle (arrays, tables, strings and the bits
// of a logical) and Gauss. Every draw comes from the one process generator
// (base/misc.h), which seeds itself from `randomSeed` at its first draw.
#pragma once

class Interpreter;
class Value;

// No argument: a uniform real in [0, 1) rounded to single precision. One
// string: its Shuffle. One array, or one logical of more than one bit:
// "template moved to Shuffle". Anything else is wrong arguments.
Value* fRandom_(int n, Value** arguments, Interpreter* I);
// An integer in [1, n].
Value* fRandom_i(int n, Value** arguments, Interpreter* I);
// prob [of]: a logical, true when prob > u (with `of` false: prob <= u),
// u a uniform draw in [0, 1) in single precision. prob of n: a logical
// array of n one-bit elements, each true with the probability prob (1 -
// prob when `of` is false).
Value* fRandom_rl(int n, Value** arguments, Interpreter* I);
// An integer in [from, to]; `to` + 1 is never computed in 32 bits.
Value* fRandom_ii(int n, Value** arguments, Interpreter* I);
// A real in [from, to).
Value* fRandom_rr(int n, Value** arguments, Interpreter* I);
// n reals in [from, to), n integers in [from, to], drawn in order.
Value* fRandom_rri(int n, Value** arguments, Interpreter* I);
Value* fRandom_iii(int n, Value** arguments, Interpreter* I);
// n categories 1..k drawn with the probabilities weight / total of the k
// (integer or real) weights; a weight of 0 is never drawn.
Value* fRandom_freq(int n, Value** arguments, Interpreter* I);
// A rows-by-columns matrix of uniform numbers, filled row by row: integers
// in [from, to] for integer bounds, else reals in [from, to); non-negative
// numbers first and negative counts after them read as the older order
// rows, columns, from, to.
Value* fRandom_rrii(int n, Value** arguments, Interpreter* I);

// The array, the table (by rows) or the bits of a logical in random order:
// the value itself when nothing else holds it, else a copy.
Value* fShuffle_N(int n, Value** arguments, Interpreter* I);
// A new string with the bytes of the argument in random order.
Value* fShuffle_s(int n, Value** arguments, Interpreter* I);
// A string array of n independent permutations of the argument's bytes.
Value* fShuffle_si(int n, Value** arguments, Interpreter* I);

// No argument: one Gaussian deviate from `gasdev_`. n: a real array of n
// deviates from a stream of this function's own.
Value* fGaussDistribution(int n, Value** arguments, Interpreter* I);
