// Sorting, uniqueness, search and mapping of arrays: the direct block sort,
// the sorts through a row order (roworder.h: one key, several keys, a
// script comparison), the order guess, the two uniqueness forms, Filter,
// ForEach (Collect) and Each.
#include "arrays/arraysort.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <strings.h>
#include <utility>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/roworder.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

namespace {

// The order of two texts as the direct sort has it.
int textOrder(const VunString& a, const VunString& b, bool nocase) {
    const char* x = a.isNull() ? "" : a.cs();
    const char* y = b.isNull() ? "" : b.cs();
    if (nocase) return strcasecmp(x, y);
    const signed char fx = static_cast<signed char>(x[0]);
    const signed char fy = static_cast<signed char>(y[0]);
    if (fx != fy) return fx < fy ? -1 : 1;
    return std::strcmp(x, y);
}

struct NumberLess {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        return a < b;
    }
};

struct TextLess {
    bool nocase;
    bool operator()(const VunString& a, const VunString& b) const {
        return textOrder(a, b, nocase) < 0;
    }
};

template <class T, class Less>
void blockSort(T* data, int lo, int hi, bool descending, VunBitSet* companion, Less less) {
    auto before = [&](const T& a, const T& b) { return descending ? less(b, a) : less(a, b); };
    while (lo < hi) {
        const T pivot = data[lo + (hi - lo) / 2];
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (before(data[i], pivot)) ++i;
            while (before(pivot, data[j])) --j;
            if (i < j) {
                std::swap(data[i], data[j]);
                if (companion != nullptr) companion->swap(i, j);
            }
            if (i <= j) {
                ++i;
                --j;
            }
        }
        // The parts lo..j and i..hi are disjoint: sorting the smaller by
        // recursion and the larger by the loop gives the same result.
        if (j - lo < hi - i) {
            blockSort(data, lo, j, descending, companion, less);
            lo = i;
        } else {
            blockSort(data, i, hi, descending, companion, less);
            hi = j;
        }
    }
}

// Applies `order` (element k takes the old element order[k]) to `n`
// positions by exchanges along its cycles: at most n - 1 calls of
// `exchange(i, j)`.
template <class Exchange>
void exchangeByOrder(const int* order, int n, Exchange exchange) {
    std::vector<char> placed(static_cast<std::size_t>(n), 0);
    for (int start = 0; start < n; ++start) {
        if (placed[std::size_t(start)] != 0) continue;
        placed[std::size_t(start)] = 1;
        // Position `at` holds the cycle's first element until it reaches
        // the place whose order names `start`.
        for (int at = start; order[at] != start; at = order[at]) {
            exchange(at, order[at]);
            placed[std::size_t(order[at])] = 1;
        }
    }
}

// Moves `array` and each array or table among `companions` by `order`;
// with `onSwap`, by exchanges along the cycles of `order`, each one heard.
void moveAlong(BaseArrayValue* array, const std::vector<int>& order, Value** companions,
               Interpreter* I, SwapCallback onSwap, void* onSwapData) {
    std::vector<BaseArrayValue*> targets{array};
    for (Value** c = companions; c != nullptr && *c != nullptr; ++c) {
        Value* companion = (*c)->getValue(I);
        if (companion != nullptr && (companion->isArray() || companion->type() == VTTable))
            targets.push_back(dynamic_cast<BaseArrayValue*>(companion));
    }
    if (onSwap == nullptr) {
        moveByOrder(targets, order);
        return;
    }
    // Whoever listens to the exchanges hears each of them.
    const int n = static_cast<int>(order.size());
    for (BaseArrayValue*& target : targets)
        if (target != nullptr && target->size(0, -1) != n) target = nullptr;
    exchangeByOrder(order.data(), n, [&](int i, int j) {
        array->swap(i, j, 1, nullptr);
        onSwap(i, j, onSwapData);
        for (std::size_t t = 1; t < targets.size(); ++t)
            if (targets[t] != nullptr) targets[t]->swap(i, j, 1, nullptr);
    });
}

// The array ForEach collects results of type `first` in.
Value* makeCollector(VType first) {
    switch (first) {
    case VTInteger: return new IarrayValue(0, 0);
    case VTLogical: return new LarrayValue(static_cast<short>(1));
    case VTReal: return new RarrayValue(0, 0.0);
    case VTString: return new SarrayValue(0, nullptr);
    default: return makeArrayValue(VTUnknown);
    }
}

}  // namespace

void hsort(int* data, int lo, int hi, bool descending, bool, VunBitSet* companion) {
    blockSort(data, lo, hi, descending, companion, NumberLess());
}

void hsort(double* data, int lo, int hi, bool descending, bool, VunBitSet* companion) {
    blockSort(data, lo, hi, descending, companion, NumberLess());
}

void hsort(VunString* data, int lo, int hi, bool descending, bool nocase, VunBitSet* companion) {
    if (companion != nullptr) {
        blockSort(data, lo, hi, descending, companion, TextLess{nocase});
        return;
    }
    // Texts equal without regard to case keep their order.
    if (lo >= hi) return;
    const TextLess less{nocase};
    std::stable_sort(data + lo, data + hi + 1, [&](const VunString& a, const VunString& b) {
        return descending ? less(b, a) : less(a, b);
    });
}

int keysCompare(const KeyAttr* keys, int a, int b) {
    for (const KeyAttr* key = keys; key->array != nullptr; ++key) {
        const int c = key->array->compare(a, b, key->reverse, key->number, key->icase);
        if (c != 0) return c;
    }
    return 0;
}

void keysSwap(const KeyAttr* keys, int a, int b) { keys[0].array->swap(a, b, 1, nullptr); }

void MultyKeyQuickSort(const KeyAttr* keys, int lo, int hi) {
    if (keys[0].array == nullptr || hi <= lo) return;
    // The whole rows move through the first key, as keysSwap moves them.
    BaseArrayValue* holder = rowHolder(keys[0].array);
    const int n = holder->size(0, -1);
    if (lo < 0 || hi >= n) return;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.begin() + lo, 0);
    const std::vector<int> part = keyOrder(keys, lo, hi - lo + 1);
    std::copy(part.begin(), part.end(), order.begin() + lo);
    std::iota(order.begin() + hi + 1, order.end(), hi + 1);
    moveByOrder({holder}, order);
}

// ---- sorting ---------------------------------------------------------------------------

bool BaseArrayValue::sortStorage(bool, bool) { return false; }

int BaseArrayValue::Sort(int descending, int numeric, int nocase, Value** companions,
                         Interpreter* I, Value* compareFn, SwapCallback onSwap, void* onSwapData) {
    if (ownerTable() != nullptr && ownerTable()->type() == VTTable)
        static_cast<TableValue*>(ownerTable())->clearSortFlag();
    const int n = size(0, -1);
    if (n == 0) return 0;
    const bool hasCompanions = companions != nullptr && companions[0] != nullptr;
    const bool direct = ownerTable() == nullptr && nullMask == nullptr && onSwap == nullptr &&
                        compareFn == nullptr && !hasCompanions && !numeric;
    if (direct && sortStorage(descending != 0, nocase != 0)) {
        sortedMark = descending ? 2 : 1;
        return sortedMark;
    }
    std::vector<int> order;
    bool complete = true;
    if (compareFn == nullptr) {
        const KeyAttr keys[] = {KeyAttr{this, static_cast<unsigned char>(descending != 0),
                                        static_cast<unsigned char>(numeric != 0), 0,
                                        static_cast<unsigned char>(nocase != 0)},
                                KeyAttr{}};
        order = keyOrder(keys, 0, n);
    } else {
        order.resize(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        complete = stableOrder(order, [&](int i, int j, bool& ok) {
            ValueRef a = ValueRef::adopt(at(i + 1, I));
            ValueRef b = ValueRef::adopt(at(j + 1, I));
            Value* args[] = {a.get(), b.get()};
            ValueRef answer =
                ValueRef::adopt(a && b ? callFunction(compareFn, 2, args, I) : nullptr);
            if (!answer || answer->type() != VTInteger) {
                ok = false;
                return 0;
            }
            return static_cast<int>(integerOperand(answer.get()));
        });
    }
    // The comparison function may have changed the array: an order for
    // another count is not applied.
    if (complete && size(0, -1) == n) moveAlong(this, order, companions, I, onSwap, onSwapData);
    // A comparison function that gave no integer leaves the array unsorted.
    sortedMark = !complete ? 0 : descending ? 2 : 1;
    return sortedMark;
}

void BaseArrayValue::reorder(const int* order, int n) {
    if (n != size(0, -1)) return;
    exchangeByOrder(order, n, [this](int i, int j) { swap(i, j, 0, nullptr); });
}

int BaseArrayValue::guessSort() {
    const int n = size(0, -1);
    int direction = 0;
    for (int p = 0; p + 1 < n; ++p) {
        const int c = compare(p, p + 1, 0, 0, 0);
        if (c == 0) continue;
        const int sign = c > 0 ? 1 : -1;
        if (direction == 0) {
            direction = sign;
        } else if (direction != sign) {
            return 0;
        }
    }
    return direction > 0 ? 2 : 1;
}

// ---- uniqueness ---------------------------------------------------------------------------

void BaseArrayValue::Unique(int, int, Value** companions, Interpreter* I) {
    const int n = size(0, -1);
    // Each element is compared with the last one kept; the kept ones move to
    // the front in one rearrangement and the rest go in one deletion, which
    // keeps the work linear however many repeats there are.
    std::vector<int> order;
    std::vector<int> repeats;
    order.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int p = 0; p < n; ++p) {
        if (p == 0 || compare(order.back(), p, 0, 0, 0) != 0) {
            order.push_back(p);
        } else {
            repeats.push_back(p);
        }
    }
    if (repeats.empty()) return;
    const int kept = static_cast<int>(order.size());
    order.insert(order.end(), repeats.begin(), repeats.end());
    std::vector<BaseArrayValue*> targets{this};
    for (Value** c = companions; c != nullptr && *c != nullptr; ++c) {
        Value* companion = (*c)->getValue(I);
        if (companion != nullptr && companion->isArray())
            targets.push_back(dynamic_cast<BaseArrayValue*>(companion));
    }
    moveByOrder(targets, order, kept);
}

Value* BaseArrayValue::Unique(Interpreter* I) {
    // A table column gives the whole rows of its table's first occurrences.
    if (ownerTable() != nullptr && ownerTable()->type() == VTTable) {
        ValueRef result(static_cast<TableValue*>(ownerTable())->Unique(tableColumn()));
        if (!result) return nullptr;
        BaseArrayValue* column = static_cast<TableValue*>(result.get())->AtCol(tableColumn());
        if (column != nullptr) column->sortedMark = sortedMark;
        return handOver(result);
    }
    ValueRef result(makeEmpty());
    if (!result) return nullptr;
    const int n = size(0, -1);
    auto* target = static_cast<BaseArrayValue*>(result.get());
    for (int p = 1; p <= n; ++p) {
        bool copy = true;
        if (sortedMark != 0) {
            copy = p == 1 || compare(p - 2, p - 1, 0, 0, 0) != 0;
        } else {
            ValueRef element = ValueRef::adopt(at(p, I));
            int pos = 0;
            copy = element && !target->Search(element.get(), pos, false);
        }
        if (copy) target->InsertFrom(this, p, -1);
    }
    target->sortedMark = sortedMark;
    return handOver(result);
}

// ---- mapping ----------------------------------------------------------------------------

Value* BaseArrayValue::Filter(Value* fn, Interpreter* I) {
    const int n = size(0, -1);
    VunBitSet mask(n, 0);
    for (int p = 1; p <= n && p <= size(0, -1); ++p) {
        ValueRef element = ValueRef::adopt(at(p, I));
        Value* args[] = {element.get()};
        ValueRef answer = ValueRef::adopt(element ? callFunction(fn, 1, args, I) : nullptr);
        if (!answer) return nullptr;
        bool selected = false;
        if (answer->type() == VTLogical) {
            selected = integerOperand(answer.get()) != 0;
        } else {
            ValueRef truth(answer->asLogicalValue(I));
            selected = truth && truth->type() == VTLogical && integerOperand(truth.get()) != 0;
        }
        if (selected) mask.qSetBit(p - 1);
    }
    ValueRef index(new LarrayValue(mask));
    return new SelectionValue(this, SelectionValue::SliceIndex, index.get(), kOrdinaryFlags);
}

Value* BaseArrayValue::ForEach(Value* fn, Interpreter* I) {
    const int n = size(0, -1);
    ValueRef result;
    for (int p = 1; p <= n; ++p) {
        ValueRef element = ValueRef::adopt(at(p, I));
        Value* args[] = {element.get()};
        ValueRef answer = ValueRef::adopt(element ? callFunction(fn, 1, args, I) : nullptr);
        if (!answer) return nullptr;
        if (!result) result = ValueRef(makeCollector(answer->type()));
        if (answer->type() == VTUnknown) continue;
        result->Insert(answer.get(), "", -1, false);
    }
    if (!result) result = ValueRef(makeArrayValue(VTUnknown));
    return handOver(result);
}

Value* BaseArrayValue::Collect(Value* fn, Interpreter* I) { return ForEach(fn, I); }

Value* BaseArrayValue::Each(Value* fn, Interpreter* I) {
    for (int p = 1; p <= size(0, -1); ++p) {
        ValueRef element = ValueRef::adopt(at(p, I));
        Value* args[] = {element.get()};
        ValueRef answer = ValueRef::adopt(element ? callFunction(fn, 1, args, I) : nullptr);
        if (!answer) return nullptr;
    }
    return sharedLogical(true);
}
