// The built-ins that describe how the values of an array are distributed or
// how two arrays relate: Histogram, Norm, Normalize, Corr, Score, the
// numeric forms of Trim and Find, and Indexx (position of a regular
// expression match in a text). Arguments are never changed: Trim and
// Normalize give new arrays.
#pragma once

#include <memory>

#include "containers/vunmatrix.h"

class Interpreter;
class Value;

Value* fHistogram_I(int n, Value** arguments, Interpreter* I);
Value* fHistogram_Ri(int n, Value** arguments, Interpreter* I);
Value* fHistogram_Rr(int n, Value** arguments, Interpreter* I);
Value* fHistogram_Rrrr(int n, Value** arguments, Interpreter* I);
Value* fHistogram_RR(int n, Value** arguments, Interpreter* I);
Value* fNorm_R(int n, Value** arguments, Interpreter* I);
Value* fNorm_sv(int n, Value** arguments, Interpreter* I);
Value* fNormalize_R(int n, Value** arguments, Interpreter* I);
Value* fNormalize_Rcenter(int n, Value** arguments, Interpreter* I);
Value* fCorr(int n, Value** arguments, Interpreter* I);
Value* fScore_RR(int n, Value** arguments, Interpreter* I);
Value* fTrim_IRM(int n, Value** arguments, Interpreter* I);
Value* fFind_Rr(int n, Value** arguments, Interpreter* I);
Value* fFind_Ii(int n, Value** arguments, Interpreter* I);
Value* fIndexx(int n, Value** arguments, Interpreter* I);

// ---- routines on plain data ----

// The bins of a histogram, held as the rows x 2 matrix the built-ins
// give: column 1 the value each row stands for, column 2 its count.
class HistogramBins {
public:
    // `rows` rows of width `width` from `from` (values (i + 0.5) * width +
    // from), every count 0.
    HistogramBins(int rows, double from, double width);
    int rows() const { return bins_->sizeRow; }
    double value(int row) const { return bins_->data[row][0]; }
    double count(int row) const { return bins_->data[row][1]; }
    void setValue(int row, double v) { bins_->data[row][0] = v; }
    // Counts one value in row `row` when that row exists.
    void countIn(long row);
    // Hands the matrix over; the bins are empty afterwards.
    std::unique_ptr<FloatMatrix> take() { return std::move(bins_); }

private:
    std::unique_ptr<FloatMatrix> bins_;
};

// The probability of zero correlation for a coefficient `r` over `n`
// values: erfc(|sqrt(n - 1) * 0.5 * ln((r + 1.00001) / (1.00001 - r))| /
// sqrt(2)).
double zeroCorrelationProbability(double r, int n);
// The weighted correlation of `n` pairs; false with `zeroWeight` set for
// no values or a weight sum of 0, false with it clear when either variance
// is 0.
bool weightedCorrelation(const double* x, const double* y, const double* w, int n, double& r,
                         bool& zeroWeight);
