// Group numbers of rows by their keys: typed arrays by their values (a
// direct table or a hash, then the few distinct keys sorted), other arrays
// by a stable sort of row numbers; several keys by combining the numbers.
#include "builtins/groupindex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"

namespace {

// The numbers of one key: for each row a number in 0..count-1, in
// ascending order of the key, and the first row of each number.
struct KeyCodes {
    std::vector<int> code;
    std::vector<int> first;
    int count = 0;
};

// A table whose number range is at most this much above the row count is
// numbered through a direct table rather than a hash.
constexpr int64_t kDirectSlack = 4096;

uint64_t mixBits(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Numbers the distinct keys of rows 0..n-1 in the order they first come,
// by an open-addressing hash: `hash(i)` of row i, `same(i, j)` of two rows.
// Fills `code` (one number per row) and `first` (the first row of each
// number).
template <class Hash, class Same>
void numberDistinct(int n, Hash hash, Same same, std::vector<int>& code, std::vector<int>& first) {
    size_t capacity = 1024;
    std::vector<int> slots(capacity, -1);
    std::vector<uint64_t> hashes;
    code.resize(size_t(n));
    first.clear();
    for (int i = 0; i < n; ++i) {
        const uint64_t h = hash(i);
        size_t s = h & (capacity - 1);
        for (;;) {
            const int k = slots[s];
            if (k < 0) {
                slots[s] = static_cast<int>(first.size());
                code[size_t(i)] = static_cast<int>(first.size());
                first.push_back(i);
                hashes.push_back(h);
                break;
            }
            if (hashes[size_t(k)] == h && same(first[size_t(k)], i)) {
                code[size_t(i)] = k;
                break;
            }
            s = (s + 1) & (capacity - 1);
        }
        if (first.size() * 2 <= capacity) continue;
        capacity *= 2;
        slots.assign(capacity, -1);
        for (size_t k = 0; k < hashes.size(); ++k) {
            size_t t = hashes[k] & (capacity - 1);
            while (slots[t] >= 0) t = (t + 1) & (capacity - 1);
            slots[t] = static_cast<int>(k);
        }
    }
}

// Renumbers the first-come numbers of `keys` in ascending key order:
// `less(i, j)` orders two rows; `first` holds each number's first row.
template <class Less>
void rankDistinct(KeyCodes& keys, const std::vector<int>& first, Less less) {
    const size_t distinct = first.size();
    std::vector<int> order(distinct);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return less(first[size_t(a)], first[size_t(b)]); });
    std::vector<int> rank(distinct);
    keys.first.resize(distinct);
    for (size_t r = 0; r < distinct; ++r) {
        rank[size_t(order[r])] = static_cast<int>(r);
        keys.first[r] = first[size_t(order[r])];
    }
    for (int& c : keys.code) c = rank[size_t(c)];
    keys.count = static_cast<int>(distinct);
}

// The numbers of rows whose keys are the integers `slot(i)` in 0..span-1,
// ordered as those integers.
template <class Slot>
KeyCodes slotCodes(int n, int64_t span, Slot slot) {
    KeyCodes keys;
    if (span <= int64_t(n) * 2 + kDirectSlack) {
        // The first row of each slot, then the slots in use ranked.
        std::vector<int> rank(size_t(span), -1);
        for (int i = n - 1; i >= 0; --i) rank[size_t(slot(i))] = i;
        for (int& r : rank) {
            if (r < 0) continue;
            keys.first.push_back(r);
            r = keys.count++;
        }
        keys.code.resize(size_t(n));
        for (int i = 0; i < n; ++i) keys.code[size_t(i)] = rank[size_t(slot(i))];
        return keys;
    }
    std::vector<int> first;
    numberDistinct(
        n, [&](int i) { return mixBits(uint64_t(slot(i))); },
        [&](int a, int b) { return slot(a) == slot(b); }, keys.code, first);
    rankDistinct(keys, first, [&](int a, int b) { return slot(a) < slot(b); });
    return keys;
}

// Integers: a null first (slot 0), then the values from the smallest.
KeyCodes integerCodes(IarrayValue* array, int n) {
    const int* values = array->storage().data;
    const NullBits nulls(array);
    int64_t low = 0;
    int64_t high = -1;
    for (int i = 0; i < n; ++i) {
        if (nulls(i)) continue;
        if (high < low) {
            low = high = values[i];
        } else {
            low = std::min<int64_t>(low, values[i]);
            high = std::max<int64_t>(high, values[i]);
        }
    }
    const int64_t span = high - low + 2;
    return slotCodes(n, span, [&](int i) { return nulls(i) ? 0 : values[i] - low + 1; });
}

// Reals: a null first, then the numbers in ascending order (0 and -0
// alike), every not-a-number last as one key.
KeyCodes realCodes(RarrayValue* array, int n) {
    const double* values = array->storage().data;
    const NullBits nulls(array);
    // 0: null, 1: a number, 2: not a number.
    auto kind = [&](int i) { return nulls(i) ? 0 : std::isnan(values[i]) ? 2 : 1; };
    auto bits = [&](int i) { return RarrayValue::keyBits(values[i]); };
    KeyCodes keys;
    std::vector<int> first;
    numberDistinct(
        n, [&](int i) { return kind(i) == 1 ? mixBits(bits(i)) : uint64_t(kind(i)); },
        [&](int a, int b) {
            return kind(a) == kind(b) && (kind(a) != 1 || values[a] == values[b]);
        },
        keys.code, first);
    rankDistinct(keys, first, [&](int a, int b) {
        if (kind(a) != kind(b)) return kind(a) < kind(b);
        return kind(a) == 1 && values[a] < values[b];
    });
    return keys;
}

// Texts: a null first, then the texts in the order of the string
// comparison of string arrays.
KeyCodes textCodes(SarrayValue* array, int n) {
    const VunString* texts = array->storage().data;
    const NullBits nulls(array);
    auto view = [&](int i) { return std::string_view(texts[i].cs(), size_t(texts[i].length())); };
    KeyCodes keys;
    std::vector<int> first;
    numberDistinct(
        n,
        [&](int i) {
            return nulls(i) ? uint64_t(1) : mixBits(std::hash<std::string_view>()(view(i)));
        },
        [&](int a, int b) { return nulls(a) == nulls(b) && (nulls(a) || view(a) == view(b)); },
        keys.code, first);
    rankDistinct(keys, first, [&](int a, int b) {
        if (nulls(a) || nulls(b)) return nulls(a) && !nulls(b);
        return texts[a].compare(texts[b], CaseSensitive) < 0;
    });
    return keys;
}

// Any other array: row numbers sorted, stably, by the array's own
// comparison; rows that compare equal share a number.
KeyCodes generalCodes(BaseArrayValue* array, int n) {
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return array->compare(a, b, 0, 0, 0) < 0; });
    // The stable sort puts the first row of each run of equal keys first.
    KeyCodes keys;
    keys.code.resize(size_t(n));
    for (int r = 0; r < n; ++r) {
        const int row = order[size_t(r)];
        if (r == 0 || array->compare(order[size_t(r - 1)], row, 0, 0, 0) != 0)
            keys.first.push_back(row);
        keys.code[size_t(row)] = static_cast<int>(keys.first.size()) - 1;
    }
    keys.count = static_cast<int>(keys.first.size());
    return keys;
}

KeyCodes codesOf(BaseArrayValue* array, int n) {
    switch (array->type()) {
    case VTIarray: return integerCodes(static_cast<IarrayValue*>(array), n);
    case VTRarray: return realCodes(static_cast<RarrayValue*>(array), n);
    case VTSarray: return textCodes(static_cast<SarrayValue*>(array), n);
    default: return generalCodes(array, n);
    }
}

}  // namespace

NullBits::NullBits(const BaseArrayValue* array) {
    const VunBitSet* mask = array->getNullMask();
    if (mask == nullptr) return;
    cells_ = mask->getData();
    bits_ = mask->size();
}

GroupIndex::GroupIndex(const std::vector<BaseArrayValue*>& keys, int rows) {
    if (rows <= 0 || keys.empty()) return;
    KeyCodes combined = codesOf(keys[0], rows);
    for (size_t k = 1; k < keys.size(); ++k) {
        const KeyCodes next = codesOf(keys[k], rows);
        // The pair of numbers as one integer keeps the order of the pairs.
        const int64_t width = next.count;
        combined = slotCodes(rows, int64_t(combined.count) * width, [&](int i) {
            return combined.code[size_t(i)] * width + next.code[size_t(i)];
        });
    }
    groupOfRow_ = std::move(combined.code);
    firstRow_ = std::move(combined.first);
    groups_ = combined.count;
}

void GroupIndex::numberByFirstRow() {
    std::vector<int> renumbered(size_t(groups_), -1);
    std::vector<int> firstRows;
    firstRows.reserve(size_t(groups_));
    for (int& g : groupOfRow_) {
        int& to = renumbered[size_t(g)];
        if (to < 0) {
            to = static_cast<int>(firstRows.size());
            firstRows.push_back(firstRow_[size_t(g)]);
        }
        g = to;
    }
    firstRow_ = std::move(firstRows);
}
