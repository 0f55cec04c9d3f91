// The row order of a sort: integer and real keys by a least-significant-
// byte radix sort of codes whose unsigned order is the key order, other
// keys by a bottom-up merge sort; several keys compose by sorting stably
// by the last key first. Then each array moves once by the order.
#include "arrays/roworder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "arrays/arraysort.h"
#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"

namespace {

// The null marks of an array read straight from its mask's cells, as
// isNull reads them.
class NullMarks {
public:
    explicit NullMarks(const VunBitSet* mask)
        : cells_(mask != nullptr ? mask->getData() : nullptr),
          size_(mask != nullptr ? mask->size() : 0) {}
    bool at(int i) const {
        return i < size_ &&
               ((cells_[i / VunBitSet::kBitsInCell] >> (i % VunBitSet::kBitsInCell)) & 1u) != 0;
    }

private:
    const unsigned* cells_;
    int size_;
};

// Codes: a null is 0, below every element.
constexpr std::uint64_t kNullCode = 0;
// The largest integer code, that of the largest int.
constexpr std::uint64_t kIntegerTop = std::uint64_t{1} << 32;

std::uint64_t integerCode(int v) {
    return std::uint64_t{static_cast<std::uint32_t>(v) ^ 0x80000000u} + 1;
}

// The bits of a real made to order as unsigned integers: negative reals
// have all their bits inverted, the others their sign bit set. -0 and +0
// are one number, as the element comparison has them; every NaN is the
// positive quiet one, after the infinity. The smallest code (-infinity's)
// is above kNullCode.
std::uint64_t realCode(double x) {
    if (std::isnan(x)) x = std::numeric_limits<double>::quiet_NaN();
    const std::uint64_t bits = RarrayValue::keyBits(x);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Work space kept across the keys of one sort.
struct Scratch {
    std::vector<std::uint64_t> codes;  // codes[k] belongs to order[k]
    std::vector<std::uint64_t> spareCodes;
    std::vector<int> spareOrder;
};

// Sorts `order` stably by `scratch.codes`, one counting pass per byte of the
// codes; a byte that every code shares is passed over.
void radixSort(std::vector<int>& order, Scratch& scratch) {
    std::vector<std::uint64_t>& codes = scratch.codes;
    const std::size_t n = codes.size();
    if (n < 2) return;
    std::vector<std::array<std::uint32_t, 256>> counts(8);
    for (auto& count : counts) count.fill(0);
    for (const std::uint64_t code : codes)
        for (int b = 0; b < 8; ++b) ++counts[std::size_t(b)][(code >> (8 * b)) & 255];
    scratch.spareCodes.resize(n);
    scratch.spareOrder.resize(n);
    for (int b = 0; b < 8; ++b) {
        auto& count = counts[std::size_t(b)];
        const int shift = 8 * b;
        if (count[(codes[0] >> shift) & 255] == n) continue;
        std::array<std::uint32_t, 256> place{};
        std::uint32_t sum = 0;
        for (int d = 0; d < 256; ++d) {
            place[std::size_t(d)] = sum;
            sum += count[std::size_t(d)];
        }
        std::uint64_t* toCodes = scratch.spareCodes.data();
        int* toOrder = scratch.spareOrder.data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t to = place[(codes[i] >> shift) & 255]++;
            toCodes[to] = codes[i];
            toOrder[to] = order[i];
        }
        codes.swap(scratch.spareCodes);
        order.swap(scratch.spareOrder);
    }
}

// Sorts `order` stably by `less`, a strict order of positions: insertion
// sorts of short runs, then merges between `order` and a buffer. Every
// index stays within the runs whatever `less` answers.
template <class Less>
void mergeSort(std::vector<int>& order, Less less) {
    constexpr std::ptrdiff_t kRun = 16;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(order.size());
    int* a = order.data();
    for (std::ptrdiff_t lo = 0; lo < n; lo += kRun) {
        const std::ptrdiff_t hi = std::min(lo + kRun, n);
        for (std::ptrdiff_t i = lo + 1; i < hi; ++i) {
            const int x = a[i];
            std::ptrdiff_t j = i;
            for (; j > lo && less(x, a[j - 1]); --j) a[j] = a[j - 1];
            a[j] = x;
        }
    }
    if (n <= kRun) return;
    std::vector<int> buffer(order.size());
    int* from = a;
    int* to = buffer.data();
    for (std::ptrdiff_t width = kRun; width < n; width *= 2) {
        for (std::ptrdiff_t lo = 0; lo < n; lo += 2 * width) {
            const std::ptrdiff_t mid = std::min(lo + width, n);
            const std::ptrdiff_t hi = std::min(lo + 2 * width, n);
            // Runs already in order (common in sorted data) are copied.
            if (mid >= hi || !less(from[mid], from[mid - 1])) {
                std::copy(from + lo, from + hi, to + lo);
                continue;
            }
            std::ptrdiff_t i = lo;
            std::ptrdiff_t j = mid;
            std::ptrdiff_t k = lo;
            while (i < mid && j < hi) to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[k++] = from[i++];
            while (j < hi) to[k++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != a) std::copy(from, from + n, a);
}

int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// The null order every typed comparison shares: null first.
int nullOrder(bool nullA, bool nullB) { return nullA == nullB ? 0 : nullA ? -1 : 1; }

// Sorts `order` by the codes `code(element, reverse)` of the elements
// `data` of the key, a null's code being `code` of none.
template <class T, class Code>
void sortByCodes(const KeyAttr& key, const T* data, Code code, std::vector<int>& order,
                 Scratch& scratch) {
    const NullMarks nulls(key.array->getNullMask());
    const bool reverse = key.reverse != 0;
    scratch.codes.resize(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int p = order[k];
        scratch.codes[k] = code(nulls.at(p) ? nullptr : &data[p], reverse);
    }
    radixSort(order, scratch);
}

std::uint64_t integerKeyCode(const int* v, bool reverse) {
    const std::uint64_t code = v == nullptr ? kNullCode : integerCode(*v);
    return reverse ? kIntegerTop - code : code;
}

std::uint64_t realKeyCode(const double* v, bool reverse) {
    const std::uint64_t code = v == nullptr ? kNullCode : realCode(*v);
    return reverse ? ~code : code;
}

// Texts as the string array compares them, without the number flag.
void sortByTexts(const KeyAttr& key, std::vector<int>& order) {
    const VunString* texts = static_cast<SarrayValue*>(key.array)->storage().data;
    const NullMarks nulls(key.array->getNullMask());
    const StringCmpMode mode = key.icase ? CaseInsensitive : CaseSensitive;
    const bool reverse = key.reverse != 0;
    mergeSort(order, [&](int a, int b) {
        const bool nullA = nulls.at(a);
        const bool nullB = nulls.at(b);
        const int c =
            nullA || nullB ? nullOrder(nullA, nullB) : sign(texts[a].compare(texts[b], mode));
        return reverse ? c > 0 : c < 0;
    });
}

void sortByKey(const KeyAttr& key, std::vector<int>& order, Scratch& scratch) {
    switch (key.array->type()) {
    case VTIarray:
        sortByCodes(key, static_cast<IarrayValue*>(key.array)->storage().data, integerKeyCode,
                    order, scratch);
        return;
    case VTRarray:
        sortByCodes(key, static_cast<RarrayValue*>(key.array)->storage().data, realKeyCode, order,
                    scratch);
        return;
    case VTSarray:
        if (!key.number) {
            sortByTexts(key, order);
            return;
        }
        break;
    default: break;
    }
    BaseArrayValue* array = key.array;
    mergeSort(order, [&](int a, int b) {
        return array->compare(a, b, key.reverse, key.number, key.icase) < 0;
    });
}

}  // namespace

std::vector<int> keyOrder(const KeyAttr* keys, int first, int count) {
    std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(order.begin(), order.end(), first);
    int keyCount = 0;
    while (keys[keyCount].array != nullptr) ++keyCount;
    Scratch scratch;
    // Sorting stably by each key from the last to the first orders by the
    // first key, ties by the second, and so on.
    for (int k = keyCount - 1; k >= 0; --k) sortByKey(keys[k], order, scratch);
    return order;
}

bool stableOrder(std::vector<int>& order, const PositionCompare& compare) {
    const std::vector<int> original(order);
    bool failed = false;
    mergeSort(order, [&](int a, int b) {
        if (failed) return false;
        bool ok = true;
        const int c = compare(a, b, ok);
        if (!ok) failed = true;
        return ok && c < 0;
    });
    if (failed) order = original;
    return !failed;
}

BaseArrayValue* rowHolder(BaseArrayValue* array) {
    Value* table = array->OfTable();
    if (table != nullptr && table->type() == VTTable) return static_cast<TableValue*>(table);
    return array;
}

void moveByOrder(const std::vector<BaseArrayValue*>& targets, const std::vector<int>& order,
                 int keep) {
    const int n = static_cast<int>(order.size());
    std::vector<BaseArrayValue*> moved;
    for (BaseArrayValue* target : targets) {
        if (target == nullptr) continue;
        BaseArrayValue* holder = rowHolder(target);
        if (std::find(moved.begin(), moved.end(), holder) != moved.end()) continue;
        moved.push_back(holder);
        if (holder->size(0, -1) != n) continue;
        holder->reorder(order.data(), n);
        // A table deletes whole rows here, an array its own elements.
        if (keep >= 0 && keep < n) holder->Delete(keep, n - keep, 1);
    }
}
