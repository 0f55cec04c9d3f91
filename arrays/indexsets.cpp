// The algebra of index values: combining an index already held for one
// dimension of a container with a further index on it (`andIndex`), the
// union of two indexes (`orIndex`) and the complement of a selection
// (`SelectionValue::invert`). Index values are positions (integers), ranges,
// integer arrays of positions and one-bit logical masks; all 1-based.
#include "arrays/indexvalues.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "base/vunmessages.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"

namespace {

// The bits of a one-bit mask; null for a mask of several bits per element.
const VunBitSet* maskBits(LarrayValue* mask) {
    static const VunBitSet kEmpty(0, 0);
    if (mask->bitsPerElement() != 1) return nullptr;
    return mask->size(0, -1) == 0 ? &kEmpty : &mask->elementBits(0);
}

int plainPosition(Value* v) { return static_cast<int>(integerOperand(v)); }

Value* newPositions(const std::vector<int>& positions) {
    return new IarrayValue(positions.data(), static_cast<int>(positions.size()));
}

// ---- and ----

Value* andRi(RangeValue* r, int k) { return makeIntValue(r->start() + k - 1); }

Value* andIi(IarrayValue* list, int k) {
    ValueRef element = ValueRef::adopt(list->at(k, nullptr));
    return handOver(element);
}

Value* andII(IarrayValue* first, IarrayValue* second) {
    const Array<int>& outer = first->storage();
    const Array<int>& picks = second->storage();
    std::vector<int> positions;
    positions.reserve(static_cast<size_t>(picks.size));
    for (int k = 0; k < picks.size; ++k) {
        const int a = picks.data[k];
        if (a >= 1 && a <= outer.size) positions.push_back(outer.data[a - 1]);
    }
    return newPositions(positions);
}

Value* andIL(IarrayValue* list, LarrayValue* mask) {
    const VunBitSet* bits = maskBits(mask);
    if (bits == nullptr) return nullptr;
    const int n = bits->size();
    VunBitSet kept(n, 0);
    const Array<int>& positions = list->storage();
    for (int k = 0; k < positions.size; ++k) {
        const int p = positions.data[k];
        if (p >= 1 && p <= n && bits->at(p - 1)) kept.qSetBit(p - 1);
    }
    return new LarrayValue(kept);
}

Value* andLL(LarrayValue* first, LarrayValue* second) {
    const VunBitSet* a = maskBits(first);
    const VunBitSet* b = maskBits(second);
    if (a == nullptr || b == nullptr || a->size() != b->size()) return nullptr;
    return new LarrayValue(*a & *b);
}

// The set bits whose ordinal among the set bits lies in the range. The
// end -1 stands for the mask's length; the range itself is left as it is,
// since it may be a constant of the running code.
Value* andLR(LarrayValue* mask, RangeValue* r) {
    const VunBitSet* bits = maskBits(mask);
    if (bits == nullptr) return nullptr;
    const int n = bits->size();
    const int from = r->start();
    const int to = r->end() == -1 ? n : r->end();
    VunBitSet kept(n, 0);
    int ordinal = 0;
    for (int pos = -1; bits->nextSetBit(&pos);) {
        ++ordinal;
        if (ordinal > to) break;
        if (ordinal >= from) kept.qSetBit(pos);
    }
    return new LarrayValue(kept);
}

Value* andLi(LarrayValue* mask, int k) {
    const VunBitSet* bits = maskBits(mask);
    if (bits == nullptr) return nullptr;
    const int pos = k >= 1 ? bits->findSetBit(k) : -1;
    if (pos < 0) return new RangeValue(1, 0);
    return makeIntValue(pos + 1);
}

Value* andRR(RangeValue* a, RangeValue* b) {
    return new RangeValue(std::max(a->start(), b->start()), std::min(a->end(), b->end()));
}

// ---- picks among selected positions ----

// The positions `r2` counts among those of `r1` (r2 start is r1 start): a
// range inside r1, its end cut at r1's end; one that starts right after the
// last selected position is the empty range there, so that a write lands
// behind them. A start further out picks nothing (null), as such a range
// of a copy of the selected elements is refused.
Value* pickRR(RangeValue* r1, RangeValue* r2) {
    if (long{r2->start()} > long{r1->end()} - r1->start() + 2) return nullptr;
    const long first = long{r1->start()} + r2->start() - 1;
    const long last = long{r1->start()} + r2->end() - 1;
    const int from = static_cast<int>(std::min<long>(first, long{r1->end()} + 1));
    const int to = static_cast<int>(std::min<long>(last, r1->end()));
    return new RangeValue(from, std::max(to, from - 1));
}

// The elements of `list` at the positions r start .. r end that it has.
Value* pickIR(IarrayValue* list, RangeValue* r) {
    const Array<int>& outer = list->storage();
    std::vector<int> positions;
    for (int k = std::max(r->start(), 1); k <= r->end() && k <= outer.size; ++k)
        positions.push_back(outer.data[k - 1]);
    return newPositions(positions);
}

// The positions of `r` at the places `picks` lists, those inside it.
Value* pickRI(RangeValue* r, IarrayValue* picks) {
    const Array<int>& places = picks->storage();
    const long length = long{r->end()} - r->start() + 1;
    std::vector<int> positions;
    for (int k = 0; k < places.size; ++k) {
        const int a = places.data[k];
        if (a >= 1 && a <= length) positions.push_back(r->start() + a - 1);
    }
    return newPositions(positions);
}

// ---- or ----

bool holds(const Array<int>& list, int value) {
    return std::find(list.data, list.data + list.size, value) != list.data + list.size;
}

Value* orIi(IarrayValue* list, int i) {
    const Array<int>& elements = list->storage();
    std::vector<int> positions(elements.data, elements.data + elements.size);
    if (!holds(elements, i)) positions.push_back(i);
    return newPositions(positions);
}

Value* orII(IarrayValue* first, IarrayValue* second) {
    const Array<int>& a = first->storage();
    const Array<int>& b = second->storage();
    std::vector<int> positions(a.data, a.data + a.size);
    const std::unordered_set<int> present(a.data, a.data + a.size);
    for (int k = 0; k < b.size; ++k) {
        if (present.count(b.data[k]) == 0) positions.push_back(b.data[k]);
    }
    return newPositions(positions);
}

Value* orIR(IarrayValue* list, RangeValue* r) {
    const Array<int>& elements = list->storage();
    std::vector<int> positions(elements.data, elements.data + elements.size);
    const std::unordered_set<int> present(elements.data, elements.data + elements.size);
    for (int p = r->start(); p <= r->end(); ++p) {
        if (present.count(p) == 0) positions.push_back(p);
    }
    return newPositions(positions);
}

Value* orIL(IarrayValue* list, LarrayValue* mask) {
    const VunBitSet* bits = maskBits(mask);
    if (bits == nullptr) return nullptr;
    VunBitSet joined(*bits);
    const Array<int>& positions = list->storage();
    for (int k = 0; k < positions.size; ++k) {
        const int p = positions.data[k];
        if (p >= 1 && p <= joined.size()) joined.qSetBit(p - 1);
    }
    return new LarrayValue(joined);
}

Value* orLL(LarrayValue* first, LarrayValue* second) {
    const VunBitSet* a = maskBits(first);
    const VunBitSet* b = maskBits(second);
    if (a == nullptr || b == nullptr || a->size() != b->size()) return nullptr;
    return new LarrayValue(*a | *b);
}

// The letter of an index kind in the "not implemented" messages.
enum class IndexKind { Range, Positions, Mask, Position, Other };

IndexKind kindOf(Value* index) {
    switch (index->type()) {
    case VTRange: return IndexKind::Range;
    case VTIarray: return IndexKind::Positions;
    case VTLarray: return IndexKind::Mask;
    default: return isPositionIndex(index) ? IndexKind::Position : IndexKind::Other;
    }
}

}  // namespace

Value* andIndex(Value* previous, Value* next, Value* container) {
    if (previous == nullptr) return next->makeCopy();
    const IndexKind before = kindOf(previous);
    if (before == IndexKind::Position || before == IndexKind::Other) return nullptr;
    if (next->type() == VTString) {
        const VunString name = next->asString(nullptr, nullptr);
        const int pos = container != nullptr ? container->name2index(name.cs(), 0) : -1;
        return pos == -1 ? nullptr : makeIntValue(pos);
    }
    auto range = [previous] { return static_cast<RangeValue*>(previous); };
    auto list = [previous] { return static_cast<IarrayValue*>(previous); };
    auto mask = [previous] { return static_cast<LarrayValue*>(previous); };
    switch (kindOf(next)) {
    case IndexKind::Range: {
        auto* r2 = static_cast<RangeValue*>(next);
        if (before == IndexKind::Range) return andRR(range(), r2);
        return before == IndexKind::Mask ? andLR(mask(), r2) : nullptr;
    }
    case IndexKind::Positions: {
        auto* list2 = static_cast<IarrayValue*>(next);
        if (before == IndexKind::Positions) return andII(list(), list2);
        return before == IndexKind::Mask ? andIL(list2, mask()) : nullptr;
    }
    case IndexKind::Mask: {
        auto* mask2 = static_cast<LarrayValue*>(next);
        if (before == IndexKind::Range) return andLR(mask2, range());
        if (before == IndexKind::Positions) return andIL(list(), mask2);
        return andLL(mask(), mask2);
    }
    case IndexKind::Position: {
        const int k = plainPosition(next);
        if (before == IndexKind::Range) return andRi(range(), k);
        if (before == IndexKind::Positions) return andIi(list(), k);
        return andLi(mask(), k);
    }
    default: return nullptr;
    }
}

Value* pickIndex(Value* previous, Value* next, Value* container) {
    if (previous != nullptr && next->type() == VTRange) {
        auto* r2 = static_cast<RangeValue*>(next);
        if (previous->type() == VTRange) return pickRR(static_cast<RangeValue*>(previous), r2);
        if (previous->type() == VTIarray) return pickIR(static_cast<IarrayValue*>(previous), r2);
    }
    if (previous != nullptr && previous->type() == VTRange && next->type() == VTIarray)
        return pickRI(static_cast<RangeValue*>(previous), static_cast<IarrayValue*>(next));
    return andIndex(previous, next, container);
}

Value* orIndex(Value* previous, Value* next) {
    if (previous == nullptr) return next->makeCopy();
    const IndexKind a = kindOf(previous);
    const IndexKind b = kindOf(next);
    if (a == IndexKind::Other || b == IndexKind::Other || a == IndexKind::Position) return nullptr;
    // The pairs are symmetric: put an integer array first, then a mask.
    if (b == IndexKind::Positions && a != IndexKind::Positions) return orIndex(next, previous);
    if (a == IndexKind::Positions) {
        auto* list = static_cast<IarrayValue*>(previous);
        switch (b) {
        case IndexKind::Range: return orIR(list, static_cast<RangeValue*>(next));
        case IndexKind::Positions: return orII(list, static_cast<IarrayValue*>(next));
        case IndexKind::Mask: return orIL(list, static_cast<LarrayValue*>(next));
        default: return orIi(list, plainPosition(next));
        }
    }
    if (a == IndexKind::Mask && b == IndexKind::Mask) {
        return orLL(static_cast<LarrayValue*>(previous), static_cast<LarrayValue*>(next));
    }
    if (a == IndexKind::Range && b == IndexKind::Range) {
        vun_wrer("not implemented RR\n");
    } else if (b == IndexKind::Position) {
        vun_wrer(a == IndexKind::Range ? "not implemented Ri\n" : "not implemented Li\n");
    } else {
        vun_wrer("not implemented LR\n");
    }
    return nullptr;
}

bool SelectionValue::invert() {
    if (levelCount_ != 1 || levels_[0].kind != SliceIndex || container_ == nullptr) return false;
    Value* index = levels_[0].index;
    const int n = container_->size(0, -1);
    Value* inverted = nullptr;
    switch (index->type()) {
    case VTIarray: {
        const Array<int>& listed = static_cast<IarrayValue*>(index)->storage();
        std::vector<int> sorted(listed.data, listed.data + listed.size);
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> rest;
        auto next = sorted.begin();
        for (int p = 1; p <= n; ++p) {
            while (next != sorted.end() && *next < p) ++next;
            if (next == sorted.end() || *next != p) rest.push_back(p);
        }
        inverted = newPositions(rest);
        break;
    }
    case VTLarray: {
        const VunBitSet* bits = maskBits(static_cast<LarrayValue*>(index));
        if (bits == nullptr) return false;
        VunBitSet flipped(*bits);
        flipped.invert();
        inverted = new LarrayValue(flipped);
        break;
    }
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index);
        std::vector<int> rest;
        for (int p = 1; p < range->start() && p <= n; ++p) rest.push_back(p);
        // A range to the end of every array ends at the largest position:
        // the positions after it are counted in 64 bits.
        const long after = std::max(static_cast<long>(range->end()) + 1, 1L);
        for (long p = after; p <= n; ++p) rest.push_back(static_cast<int>(p));
        inverted = newPositions(rest);
        break;
    }
    default: return false;
    }
    inverted->addRef();
    index->release();
    levels_[0].index = inverted;
    return true;
}
