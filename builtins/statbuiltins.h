// The built-ins that summarise one array, matrix or list of values: Mean,
// Median, Percentile, Quantile, Sum, Min and Max. None of them changes its
// arguments: the order statistics select on a private copy, the clipping
// forms of Min and Max always return a copy.
#pragma once

class Interpreter;
class Value;

Value* fMean(int n, Value** arguments, Interpreter* I);
Value* fMean_R(int n, Value** arguments, Interpreter* I);
Value* fMean_M(int n, Value** arguments, Interpreter* I);
Value* fMedian(int n, Value** arguments, Interpreter* I);
Value* fPercentile(int n, Value** arguments, Interpreter* I);
Value* fQuantile(int n, Value** arguments, Interpreter* I);
Value* fSum(int n, Value** arguments, Interpreter* I);
Value* fMin(int n, Value** arguments, Interpreter* I);
Value* fMax(int n, Value** arguments, Interpreter* I);
// Mean, Median, Percentile, Quantile, Rmsd and Histogram of a general array of 64-bit
// integers (a column read with a value beyond 32 bits): the integer-array
// form when every element fits 32 bits, else the real-array form.
Value* fMean_Y(int n, Value** arguments, Interpreter* I);
Value* fMedian_Y(int n, Value** arguments, Interpreter* I);
Value* fPercentile_Y(int n, Value** arguments, Interpreter* I);
Value* fQuantile_Y(int n, Value** arguments, Interpreter* I);
Value* fRmsd_Y(int n, Value** arguments, Interpreter* I);
// The one-cell-per-value histogram needs values that fit 32 bits.
Value* fHistogram_Y(int n, Value** arguments, Interpreter* I);

// ---- routines on plain data ----

// The 64-bit sum of `n` integers: no wrap at 32 bits.
long sumOfIntegers(const int* x, int n);
// The weighted mean sum(w x) / sum(w) of `n` pairs; false, `mean`
// untouched, when n is 0 or the weights sum to 0.
bool weightedMean(const double* x, const double* w, int n, double& mean);
// The 1-based rank that Percentile reads for `percent` (0..100) among `n`
// elements: ((n - 1) * percent) * 0.01 + 1, truncated.
int percentileRank(int n, double percent);
