// The random built-ins (see randombuiltins.h).
#include "builtins/randombuiltins.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/misc.h"
#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "builtins/vunmath.h"
#include "containers/quantile.h"
#include "containers/vunmatrix.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// A uniform draw in [0, 1) rounded to single precision (so it may be 1).
double singlePrecisionDraw() { return static_cast<float>(dbrnnu_(0.0, 1.0)); }

// A uniform integer in [from, to]. The generator draws in [a, b), and
// to + 1 would overflow for the largest integer: the range is then shifted
// down by one and the draw up.
int closedDraw(int from, int to) {
    if (to < INT_MAX) return iirnnu_(from, to + 1);
    if (from > INT_MIN) return iirnnu_(from - 1, to) + 1;
    return iirnnu_(from, to);
}

// The permutation every Shuffle form draws: for i from `size` down to 2,
// one draw j in [0, i); positions i - 1 and j are exchanged by `exchange`
// when j < i - 1.
template <class Exchange>
void shuffleOrder(int size, Exchange exchange) {
    for (int i = size; i >= 2; --i) {
        const int j = iirnnu_(0, i);
        if (j < i - 1) exchange(i - 1, j);
    }
}

// Permutes the bytes of `text` in place (it becomes private).
void shuffleBytes(VunString& text) {
    const int length = text.length();
    if (length < 2) return;
    char* bytes = text.chars();
    shuffleOrder(length, [bytes](int a, int b) { std::swap(bytes[a], bytes[b]); });
}

// The value a Shuffle works on, held: `content` when nothing else holds
// it, else its copy.
ValueRef shuffleTarget(Value* content) {
    if (content->refCount() < 2) return ValueRef(content);
    return heldCopy(content, content->makeCopy());
}

// Shuffle of a logical of more than one bit: its bits in random order.
Value* shuffleBits(Value* logical) {
    ValueRef target = shuffleTarget(logical);
    auto* bits = static_cast<LogicalValue*>(target.get());
    unsigned mask = static_cast<unsigned>(bits->bits());
    shuffleOrder(bits->count(), [&mask](int a, int b) {
        const unsigned bitA = (mask >> a) & 1u;
        const unsigned bitB = (mask >> b) & 1u;
        if (bitA != bitB) mask ^= (1u << a) | (1u << b);
    });
    bits->setInt(static_cast<int>(mask));
    return handOver(target);
}

// Shuffle of an array or a table, by its own element (row) exchange. The
// exchanges leave the sorted marks alone, so they are cleared here: a stale
// mark would send searches and membership tests to a binary search.
Value* shuffleContainer(Value* container) {
    ValueRef target = shuffleTarget(container);
    auto* items = static_cast<BaseArrayValue*>(target.get());
    const int size = items->size(0, -1);
    if (size < 2) return handOver(target);
    shuffleOrder(size, [items](int a, int b) { items->swap(a, b, 0, nullptr); });
    items->setSortedMark(0);
    if (items->type() == VTTable) static_cast<TableValue*>(items)->clearSortFlag();
    return handOver(target);
}

// The running sums of the weights in `array` (integer or real); false for
// an empty array or a negative weight.
template <class TypedArray>
bool runningSums(Value* array, std::vector<double>& sums) {
    const auto& weights = static_cast<TypedArray*>(array)->storage();
    if (weights.size == 0) return false;
    sums.resize(weights.size);
    double total = 0.0;
    for (int k = 0; k < weights.size; ++k) {
        const double w = weights.data[k];
        if (w < 0.0) return false;
        total += w;
        sums[k] = total;
    }
    return true;
}

// A matrix of `rows` x `columns`, each element made by `draw`, row by row.
template <class Draw>
Value* drawnMatrix(int rows, int columns, Draw draw) {
    auto* matrix = new MatrixValue(rows, columns);
    FloatMatrix& m = matrix->floatMatrix();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) m.data[r][c] = draw();
    return matrix;
}

}  // namespace

// ---- Random ---------------------------------------------------------------------------

Value* fRandom_(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return newFastReal(I, singlePrecisionDraw());
    Value* v = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &v)) return wrarer("");
    if (v->type() == VTString) return fShuffle_s(n, arguments, I);
    const bool manyBits = v->type() == VTLogical && static_cast<LogicalValue*>(v)->count() > 1;
    if (v->isArray() || manyBits) {
        vun_wrer("template moved to Shuffle");
        return nullptr;
    }
    return wrarer("");
}

Value* fRandom_i(int n, Value** arguments, Interpreter* I) {
    int to = 0;
    if (!gefuar(0, arguments, n, I, "i", &to)) return wrarer("");
    return newFastInt(I, closedDraw(1, to));
}

Value* fRandom_rl(int n, Value** arguments, Interpreter* I) {
    double prob = 0.0;
    int of = 1, bits = 1, count = 0;
    if (gefuar(0, arguments, n, I, "rli", &prob, &of, &bits, &count)) {
        const double x = of ? prob : 1.0 - prob;
        if (count < 0 || !(x >= 0.0 && x <= 1.0)) return wrarer("");
        return new LarrayValue(VunBitSet::bernoulli(count, x));
    }
    if (!gefuar(0, arguments, n, I, "rl", &prob, &of, &bits)) return wrarer("");
    const double u = singlePrecisionDraw();
    return sharedLogical(of ? prob > u : prob <= u);
}

Value* fRandom_ii(int n, Value** arguments, Interpreter* I) {
    int from = 0, to = 0;
    if (!gefuar(0, arguments, n, I, "ii", &from, &to)) return wrarer("");
    return newFastInt(I, closedDraw(from, to));
}

Value* fRandom_rr(int n, Value** arguments, Interpreter* I) {
    double from = 0.0, to = 0.0;
    if (!gefuar(0, arguments, n, I, "rr", &from, &to)) return wrarer("");
    return newFastReal(I, dbrnnu_(from, to));
}

Value* fRandom_rri(int n, Value** arguments, Interpreter* I) {
    double from = 0.0, to = 0.0;
    int count = 0;
    if (!gefuar(0, arguments, n, I, "rri", &from, &to, &count) || count < 0) return wrarer("");
    auto* result = new RarrayValue(count, 0.0);
    double* out = result->storage().data;
    for (int k = 0; k < count; ++k) out[k] = dbrnnu_(from, to);
    return result;
}

Value* fRandom_iii(int n, Value** arguments, Interpreter* I) {
    int from = 0, to = 0, count = 0;
    if (!gefuar(0, arguments, n, I, "iii", &from, &to, &count) || count < 0) return wrarer("");
    auto* result = new IarrayValue(count, 0);
    int* out = result->storage().data;
    for (int k = 0; k < count; ++k) out[k] = closedDraw(from, to);
    return result;
}

Value* fRandom_freq(int n, Value** arguments, Interpreter* I) {
    Value* weights = nullptr;
    int count = 0;
    const bool integers = gefuar(0, arguments, n, I, "Ii", &weights, &count);
    if (!integers && !gefuar(0, arguments, n, I, "Ri", &weights, &count)) return wrarer("");
    if (count < 0) return wrarer("");
    if (count == 0) return new IarrayValue(0, 0);
    std::vector<double> sums;
    const bool usable = integers ? runningSums<IarrayValue>(weights, sums)
                                 : runningSums<RarrayValue>(weights, sums);
    if (!usable) return wrarer("");
    const int last = static_cast<int>(sums.size()) - 1;
    ArrayAccessHelper<const double> access(sums.data());
    auto* result = new IarrayValue(count, 0);
    int* out = result->storage().data;
    for (int k = 0; k < count; ++k) {
        const int at = maximumSearch(access, 0, last, dbrnnu_(0.0, sums[last]));
        out[k] = std::min(at, last) + 1;
    }
    return result;
}

Value* fRandom_rrii(int n, Value** arguments, Interpreter* I) {
    int from = 0, to = 0, rows = 0, columns = 0;
    if (gefuar(0, arguments, n, I, "zzii", &from, &to, &rows, &columns) && rows >= 0 &&
        columns >= 0)
        return drawnMatrix(rows, columns, [=] { return double(closedDraw(from, to)); });
    double low = 0.0, high = 0.0;
    if (gefuar(0, arguments, n, I, "rrii", &low, &high, &rows, &columns) && rows >= 0 &&
        columns >= 0)
        return drawnMatrix(rows, columns, [=] { return dbrnnu_(low, high); });
    if (gefuar(0, arguments, n, I, "uurr", &rows, &columns, &low, &high))
        return drawnMatrix(rows, columns, [=] { return dbrnnu_(low, high); });
    return wrarer("");
}

// ---- Shuffle --------------------------------------------------------------------------

Value* fShuffle_N(int n, Value** arguments, Interpreter* I) {
    Value* v = nullptr;
    if (gefuar(0, arguments, n, I, "T", &v) || gefuar(0, arguments, n, I, "N", &v))
        return shuffleContainer(v);
    int bits = 0, count = 0;
    if (gefuar(0, arguments, n, I, "l", &bits, &count) && count > 1 &&
        gefuar(0, arguments, n, I, "_", &v))
        return shuffleBits(v);
    return wrarer("");
}

Value* fShuffle_s(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    VunString shuffled(text.cs(), text.length());
    shuffleBytes(shuffled);
    return newFastString(I, shuffled);
}

Value* fShuffle_si(int n, Value** arguments, Interpreter* I) {
    VunString text;
    int count = 0;
    if (!gefuar(0, arguments, n, I, "si", &text, &count) || count < 0) return wrarer("");
    VunString work(text.cs(), text.length());
    auto list = std::make_unique<StringArray>(count);
    for (int k = 0; k < count; ++k) {
        shuffleBytes(work);
        list->data[k] = VunString(work.cs(), work.length());
    }
    return new SarrayValue(list.release());
}

// ---- Gauss ----------------------------------------------------------------------------

Value* fGaussDistribution(int n, Value** arguments, Interpreter* I) {
    int count = 0;
    if (!gefuar(0, arguments, n, I, "i", &count)) {
        if (gefuar(0, arguments, n, I, "")) return new RealValue(gasdev_());
        return wrarer("");
    }
    if (count < 1) {
        vun_wrer("wrong dimension %d. A value > 0 expected", count);
        return nullptr;
    }
    static PolarGaussian stream;
    auto* result = new RarrayValue(count, 0.0);
    double* out = result->storage().data;
    for (int k = 0; k < count; ++k) out[k] = stream.next();
    return result;
}
