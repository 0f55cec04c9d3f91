// Indexed access to arrays: reading, assigning and deleting through one
// index value (a range, a list of positions, a logical mask, a logical bit
// mask, a function, a position or a name; a selection stands for the
// index it folds into), over the element interface.
#include "arrays/basearrayvalues.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "base/exceptions.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"

namespace {

// Lists of at least this many excluded positions are searched by halving.
constexpr int kLinearExclusions = 10;

// The name an index names, for string indexes.
VunString indexName(Value* index) { return index->asString(nullptr, nullptr); }

// A selection used as an index stands for the one index it folds into, so
// a[a > 1] reads or assigns through the mask of the elements above 1;
// nothing when it folds into several indexes (or into a selection).
ValueRef selectionIndex(Value* index) { return static_cast<SelectionValue*>(index)->foldedIndex(); }

// Whether the sorted list `sorted`, or the unsorted `list` when short,
// holds `pos`.
bool listed(const std::vector<int>& list, const std::vector<int>& sorted, int pos) {
    // An empty `sorted` is the sign that the list is short enough to search directly;
    // readPositions fills it from eleven positions up. An empty list also lands here and holds
    // nothing.
    if (sorted.empty()) return std::find(list.begin(), list.end(), pos) != list.end();
    return std::binary_search(sorted.begin(), sorted.end(), pos);
}

}  // namespace

// ---- reading --------------------------------------------------------------------------

Value* BaseArrayValue::gathered(const std::vector<int>& rows) {
    // The hold keeps the new array alive while the zero-based `rows` are appended. handOver then
    // takes that reference back, so the result leaves with count 0 and At adds the one its caller
    // owns.
    ValueRef result(makeEmpty());
    // An element that does not copy is left out, as the reads always did.
    static_cast<BaseArrayValue*>(result.get())
        ->appendRows(this, rows.data(), static_cast<int>(rows.size()));
    return handOver(result);
}

Value* BaseArrayValue::readRange(RangeValue* range) {
    const int n = size(0, -1);
    int from = range->start();
    int to = range->end();
    // A full range over an empty array, 1 to kLastPosition, gets an empty array here, before
    // checkRange has a say.
    if (n == 0 && from == 1 && to == kLastPosition) return gathered({});
    if (!checkRange(from, to, n, true)) {
        rangeError(range->end(), false);
        return nullptr;
    }
    std::vector<int> rows;
    if (!range->isExcluding()) {
        for (int p = from; p <= to; ++p) rows.push_back(p - 1);
    } else {
        // An excluding range keeps what lies outside it, in array order: with 8 elements and 3 to
        // 5 excluded, the first loop gives rows 0 and 1, the second rows 5, 6 and 7. The max keeps
        // the second loop from starting below position 1.
        for (int p = 1; p < from; ++p) rows.push_back(p - 1);
        for (int p = std::max(to + 1, 1); p <= n; ++p) rows.push_back(p - 1);
    }
    auto* result = static_cast<BaseArrayValue*>(gathered(rows));
    // The length comes from the result itself, not from rows.size(), because gathered leaves out
    // an element that does not copy.
    result->resizeMask(result->size(0, -1));
    return result;
}

// A plain list keeps its own order and repeats, so 3, 1, 3 asks for three elements, and one
// position outside 1 to n makes the whole read null. An excluding list gives the remaining
// elements in array order; repeats in it, or positions outside the array, change nothing.
Value* BaseArrayValue::readPositions(IarrayValue* list) {
    const int n = size(0, -1);
    const Array<int>& positions = list->storage();
    std::vector<int> rows;
    if (!list->isExcluding()) {
        rows.reserve(positions.size);
        for (int k = 0; k < positions.size; ++k) {
            const int p = positions.data[k];
            if (p < 1 || p > n) {
                vun_wrer("index %d of of range [1:%d]\n", p, n);
                return nullptr;
            }
            rows.push_back(p - 1);
        }
        return gathered(rows);
    }
    std::vector<int> unsorted(positions.data, positions.data + positions.size);
    std::vector<int> sorted;
    if (positions.size > kLinearExclusions) {
        sorted = unsorted;
        std::sort(sorted.begin(), sorted.end());
    }
    for (int p = 1; p <= n; ++p) {
        if (!listed(unsorted, sorted, p)) rows.push_back(p - 1);
    }
    return gathered(rows);
}

Value* BaseArrayValue::readMask(LarrayValue* mask) {
    const int n = size(0, -1);
    const int bits = mask->size(0, -1);
    // A mask shorter than the array is accepted and leaves the tail unselected; a longer one is
    // refused even when its extra bits are clear.
    if (bits > n) {
        vun_wrer("index of of range\n");
        return nullptr;
    }
    std::vector<int> rows;
    // A logical array that does not store one bit per element selects nothing, so the read gives
    // an empty array.
    if (mask->bitsPerElement() == 1) mask->appendSetPositions(rows, bits);
    return gathered(rows);
}

Value* BaseArrayValue::readBits(LogicalValue* bits) {
    // Unlike readMask, this cuts the bits to the array's length instead of refusing extra ones.
    // bitAt counts from 1, the rows from 0.
    const int n = std::min(size(0, -1), static_cast<int>(bits->count()));
    std::vector<int> rows;
    for (int i = 1; i <= n; ++i) {
        if (bits->bitAt(i)) rows.push_back(i - 1);
    }
    return gathered(rows);
}

// Element names are looked up first, so an element called "loop_ind" hides the built-in name. A
// name that matches nothing gives null without a message.
Value* BaseArrayValue::readName(Value* index, Interpreter* I) {
    const VunString name = indexName(index);
    const int pos = name2index(name.cs(), 0);
    if (pos > 0) return at(pos, I);
    if (name == "onItemChange") {
        // The array keeps its own reference to the function, so the caller needs a separate one;
        // with no function set the answer is null.
        if (itemChangeFunction() != nullptr) itemChangeFunction()->addRef();
        return itemChangeFunction();
    }
    if (name == "loop_ind") {
        Value* v = makeIntValue(getCurrentIndex() + 1);
        v->addRef();
        return v;
    }
    if (name == "attlist") return Value::At(index, I);
    return nullptr;
}

// The cases that break leave a new container with count 0, or null after a failed read, and share
// the addRef at the end. The cases that return directly skip it, because their results already
// carry the caller's reference and a second one would leak.
Value* BaseArrayValue::At(Value* index, Interpreter* I) {
    Value* result = nullptr;
    switch (index->type()) {
    case VTRange: result = readRange(static_cast<RangeValue*>(index)); break;
    case VTIarray: result = readPositions(static_cast<IarrayValue*>(index)); break;
    case VTLarray: result = readMask(static_cast<LarrayValue*>(index)); break;
    case VTLogical: result = readBits(static_cast<LogicalValue*>(index)); break;
    case VTFunction: result = Filter(index, I); break;
    case VTInteger: return atScriptPosition(integerOperand(index), I);
    case VTString: return readName(index, I);
    case VTSelection: {
        // The hold keeps the folded index alive until the nested At has finished with it.
        const ValueRef folded = selectionIndex(index);
        return folded ? At(folded.get(), I) : Value::At(index, I);
    }
    default: return Value::At(index, I);
    }
    // New containers carry one reference for the caller.
    if (result != nullptr) result->addRef();
    return result;
}

// ---- assigning -------------------------------------------------------------------------

bool BaseArrayValue::assignRange(RangeValue* range, Value* v) {
    int from = range->start();
    int to = range->end();
    if (!checkRange(from, to, size(0, -1), true)) return rangeError(from, false);
    // The old elements go first and the new ones are inserted in their place, so the length can
    // change: another array of three elements assigned to 2 to 3 of five leaves six. When `to` is
    // below `from` nothing is deleted and the assignment is a pure insertion.
    if (to >= from && !Delete(from - 1, to - from + 1, 0)) return false;
    if (!v->isArray()) {
        ValueRef copy(v->makeCopy());
        return Insert(copy.get(), "", from - 1, false) >= 0;
    }
    const ValueRef source(v);  // `v` may be this array
    const int count = v->size(0, -1);
    for (int k = 1; k <= count; ++k) {
        ValueRef element = ValueRef::adopt(v->at(k, nullptr));
        if (!element) return false;
        const char* name = v->nameAt(k - 1);
        // Insert takes a zero-based place: with `from` 2, the first element goes to 1 and the
        // second to 2, which keeps the source order.
        Insert(element.get(), name != nullptr ? name : "", from - 2 + k, false);
    }
    return true;
}

bool BaseArrayValue::assignPositions(IarrayValue* list, Value* v) {
    const Array<int>& positions = list->storage();
    const int n = size(0, -1);
    // An array is dealt out by place in the list: positions 4, 1 with values 10, 20 put 10 at 4
    // and 20 at 1. Positions beyond the end of `v` keep their elements. A value that is not an
    // array goes to each listed position.
    const bool byElement = v->isArray();
    for (int k = 0; k < positions.size; ++k) {
        const int p = positions.data[k];
        if (p < 1 || p > n) return vun_wrer("index of of range\n");
        if (!byElement) {
            if (!set_at(p, v)) return false;
        } else if (k < v->size(0, -1)) {
            if (!UpdateFrom(p, static_cast<BaseArrayValue*>(v), k + 1, nullptr)) return false;
        }
    }
    return true;
}

bool BaseArrayValue::assignMask(LarrayValue* mask, Value* v) {
    const int n = size(0, -1);
    const int bits = mask->size(0, -1);
    if (bits > n) return vun_wrer("index %d of of range [1:%d]\n", bits, n);
    const bool byElement = v->isArray();
    // `next` moves on set bits alone, so bits 0, 1, 0, 1 with values 10, 20 put 10 at position 2
    // and 20 at position 4. Once `v` runs out, further set bits change nothing.
    int next = 1;
    for (int j = 1; j <= bits; ++j) {
        if (mask->bitsPerElement() != 1 || !mask->bit(j - 1)) continue;
        if (!byElement) {
            if (!set_at(j, v)) return false;
        } else if (next <= v->size(0, -1)) {
            if (!UpdateFrom(j, static_cast<BaseArrayValue*>(v), next++, nullptr)) return false;
        }
    }
    return true;
}

// Turns a position as written into the form at and set_at take. Below kFromEndPosition it passes
// unchanged, zero and negatives included. From there up it would be misread as a code, so it is
// restated from the end: the last element becomes kLastPosition, the one before it -1. The answer
// 0 stands for a position past the end in that upper zone, or below INT_MIN.
int scriptPosition(long pos, int len) {
    if (pos < kFromEndPosition) return pos >= INT_MIN ? static_cast<int>(pos) : 0;
    if (pos > len) return 0;
    return pos == len ? kLastPosition : static_cast<int>(pos - len);
}

namespace {

// The range error of a position beyond 32 bits, named as written; false.
bool wideRangeError(long pos, int len) {
    return vun_wrer("index %ld out of range [1:%d]\n", pos, len);
}

}  // namespace

Value* BaseArrayValue::atScriptPosition(long pos, Interpreter* I) {
    const int len = size(0, -1);
    // This test must precede the casts to int, which could turn an oversized position into a
    // different, valid one.
    if (pos != static_cast<int>(pos)) {
        wideRangeError(pos, len);
        return nullptr;
    }
    // scriptPosition would answer 0 here and lose the written number, so the error is reported
    // first.
    if (pos >= kFromEndPosition && pos > len) {
        rangeError(static_cast<int>(pos), false);
        return nullptr;
    }
    return at(scriptPosition(pos, len), I);
}

bool BaseArrayValue::assignPosition(long pos, Value* v) {
    const int len = size(0, -1);
    if (pos < INT_MIN) return wideRangeError(pos, len);
    if (pos < kFromEndPosition || pos <= len) return set_at(scriptPosition(pos, len), v);
    // Past the end at a position the codes would misread: the array grows
    // with nulls up to it first (refused when memory cannot hold it; no
    // array holds 2^31 elements), then the last element takes the value.
    if (pos > INT_MAX) throw EOutOfMemory();
    appendNullUpTo(static_cast<int>(pos));
    // The last element now is position `pos`, which set_at could not be given directly.
    if (set_at(kLastPosition, v)) return true;
    // Removes the nulls just added, from zero-based `len` on, so a refused value leaves the array
    // at its earlier length.
    Delete(len, size(0, -1) - len, 1);
    return false;
}

bool BaseArrayValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    // Cleared before the dispatch, so an assignment that stops partway cannot leave the mark
    // standing over changed elements.
    sortedMark = 0;
    noteChange();
    switch (index->type()) {
    case VTRange: return assignRange(static_cast<RangeValue*>(index), v);
    case VTIarray: return assignPositions(static_cast<IarrayValue*>(index), v);
    case VTLarray: return assignMask(static_cast<LarrayValue*>(index), v);
    case VTFunction: {
        ValueRef selection(Filter(index, I));
        return selection && selection->setValue(v, I);
    }
    case VTInteger: return assignPosition(integerOperand(index), v);
    case VTString: {
        const VunString name = indexName(index);
        const int pos = name2index(name.cs(), 0);
        // Assigning by name reaches existing elements; an unknown name answers false and adds
        // nothing.
        if (pos > 0) return set_at(pos, v);
        if (name == "onItemChange") {
            setItemChangeFunction(v);
            return true;
        }
        if (name == "attlist") return Value::set_at("attlist", v);
        return false;
    }
    case VTSelection: {
        const ValueRef folded = selectionIndex(index);
        return folded && setIndValue(folded.get(), v, I);
    }
    default: return false;
    }
}

// ---- deleting ---------------------------------------------------------------------------

bool BaseArrayValue::deleteIndValue(Value* index) {
    Value* indexes[] = {index};
    return deleteIndValue(1, indexes);
}

bool BaseArrayValue::deleteIndValue(int n, Value** indexes) {
    if (n != 1) return false;
    Value* index = indexes[0];
    switch (index->type()) {
    case VTRange: {
        int from = static_cast<RangeValue*>(index)->start();
        int to = static_cast<RangeValue*>(index)->end();
        if (!checkRange(from, to, size(0, -1), true)) return false;
        // An empty range becomes a count of 0, not a negative one.
        return Delete(from - 1, to < from ? 0 : to - from + 1, 1);
    }
    case VTIarray: {
        const Array<int>& list = static_cast<IarrayValue*>(index)->storage();
        std::vector<int> positions(list.data, list.data + list.size);
        // From the highest down, so that lower positions keep their meaning.
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        // Sorting has put repeats side by side. Left in, 2, 5, 2 would delete at position 2 twice,
        // the second time taking what had been the third element.
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int p : positions) {
            if (!Delete(p - 1, 1, 1)) return false;
        }
        return true;
    }
    case VTLarray: {
        auto* mask = static_cast<LarrayValue*>(index);
        // `c` is the position in the shrinking array and advances past kept elements only. With
        // bits 1, 0, 1 the first deletion is at 1, the kept element moves `c` to 2, and the second
        // deletion takes the original third element, now at 2.
        int c = 1;
        for (int i = 0; i < mask->size(0, -1); ++i) {
            if (mask->bitsPerElement() != 1 || !mask->bit(i)) {
                ++c;
            } else if (!Delete(c - 1, 1, 1)) {
                return false;
            }
        }
        return true;
    }
    case VTFunction: {
        ValueRef selection(Filter(index, nullptr));
        return selection && static_cast<SelectionValue*>(selection.get())->deleteSlice();
    }
    case VTInteger: {
        const long written = integerOperand(index);
        if (written != static_cast<int>(written)) return wideRangeError(written, size(0, -1));
        int pos = scriptPosition(written, size(0, -1));
        // Past the end at a position the codes would misread: named as written.
        if (pos == 0 && written > 0) return rangeError(static_cast<int>(written), false);
        // normPosition resolves kLastPosition and the codes from the end, so that `pos - 1` below
        // is a real zero-based place.
        if (!normPosition(pos, size(0, -1))) return rangeError(pos, false);
        return Delete(pos - 1, 1, 1);
    }
    case VTString: {
        // Names are matched against elements alone; "onItemChange" and "attlist", which
        // setIndValue accepts, have no special meaning here.
        const int pos = name2index(indexName(index).cs(), 0);
        return pos > 0 && Delete(pos - 1, 1, 1);
    }
    case VTSelection: {
        const ValueRef folded = selectionIndex(index);
        return folded && deleteIndValue(folded.get());
    }
    default: return false;
    }
}

// Sets one element from an element of `source`, for the list and mask assignments. A null `op` is
// plain assignment; otherwise the present element is the left operand and the source's the right.
// A null from either read or from `op` answers false before set_at is reached.
bool BaseArrayValue::UpdateFrom(int pos, BaseArrayValue* source, int sourcePos, ElementOp op) {
    sortedMark = 0;
    noteChange();
    // at answers with a reference for its caller, hence adopt; the result of `op` carries none, so
    // it is held the ordinary way.
    ValueRef element = ValueRef::adopt(source->at(sourcePos, nullptr));
    if (!element) return false;
    if (op == nullptr) return set_at(pos, element.get());
    ValueRef current = ValueRef::adopt(at(pos, nullptr));
    if (!current) return false;
    ValueRef combined(op(current.get(), element.get(), nullptr));
    return combined && set_at(pos, combined.get());
}
