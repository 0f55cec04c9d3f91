/*
 * Keeps a subset in two forms, a bit set for membership and a list for order, and rebuilds either
 * from the other. rebuildList scans the bits and so gives ascending order; rebuildBitSet clears
 * the bits and sets one per listed entry, leaving the list's order alone. Both end in isCorrect,
 * as does the constructor that takes both forms, while qAppend extends both forms by one element
 * and checks just that it is new.
 */
#include "sets/subset.h"

#include "base/debug_env.h"

#include <bit>

SubSet::SubSet(const VunBitSet& bits, const NumVector<int>& list) : bits_(bits), list_(list) {
    VUN_CHECK(isCorrect());
}

SubSet::SubSet(const VunBitSet& bits) : bits_(bits) {
    // A private copy: qAppend writes the bits without unsharing them, and
    // must not reach the caller's set.
    if (!bits_.isNull()) bits_.refData();
    rebuildList();
}

SubSet SubSet::fromList(const NumVector<int>& list, int n) {
    SubSet s;
    s.list_ = list;
    s.rebuildBitSet(n);
    return s;
}

SubSet SubSet::complement() const {
    VunBitSet inverted(bits_);
    inverted.invert();
    return SubSet(inverted);
}

void SubSet::qAppend(int el) {
    VUN_CHECK(!bits_[el]);
    bits_.qSetBit(el);
    list_.qAppend(el);
}

void SubSet::rebuildBitSet(int n) {
    VUN_CHECK(n>=0);
    if (bits_.isNull()) {
        bits_ = VunBitSet(n, 0);
    } else {
        if (bits_.size() != n) bits_.resizeDataSafe(n, false);
        bits_.setAll(false);
    }
    for (int index : list_) bits_.qSetBit(index);
    VUN_CHECK(isCorrect());
}

void SubSet::rebuildList() {
    const int m = bits_.bitWeight();
    if (list_.isNull()) list_.qCreate_h(m);
    list_.uResize(m);
    if (m > 0) {
        int* out = list_.refData();
        const unsigned* cells = bits_.getData();
        const int ncells = bits_.cellSize();
        for (int c = 0; c < ncells; ++c) {
            // v &= v - 1 drops the lowest set bit, so a cell holding binary 1010 yields offsets 1
            // and 3.
            for (unsigned v = cells[c]; v != 0; v &= v - 1)
                *out++ = c * VunBitSet::kBitsInCell + std::countr_zero(v);
        }
    }
    VUN_CHECK(isCorrect());
}

bool SubSet::isCorrect() const {
    const int n = bits_.size();
    if (list_.isEmpty()) return bits_.isNull() || bits_.findSetBit() == -1;
    if (bits_.isNull()) return false;
    // A private copy: each listed member is cleared as it is met, so a
    // repeated entry finds its bit clear.
    VunBitSet left(bits_);
    unsigned* cells = left.refData();
    for (int e : list_) {
        if (e < 0 || e >= n) return false;
        const unsigned bit = 1u << (e % VunBitSet::kBitsInCell);
        unsigned& cell = cells[e / VunBitSet::kBitsInCell];
        if ((cell & bit) == 0) return false;
        cell &= ~bit;
    }
    // A bit still set is a member the list lacks: bits {1, 4} with list {4} leave 1, so the answer
    // is false.
    return left.findSetBit() == -1;
}
