// Logical arrays: the bit-set store, element access and assignment,
// insertion and deletion, the logical operators, counting and conversions.
#include "arrays/larrayvalues.h"

#include <cstring>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/arraytexts.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/miscobjects.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

bool isLogical(const Value* v) { return v->type() == VTLogical; }

// The two styles in which write() prints a one-bit array itself, as a run of 0 and 1; the second
// one also ends the text with a line break.
constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);
constexpr RWStyle kTextStyle = static_cast<RWStyle>(2);

// Reports a bit number outside 1..`bits`; false.
bool bitRangeError(int bit, int bits) {
    vun_wrer("index %d out of range [1:%d]\n", bit, bits);
    return false;
}

// Hands a new value out with one reference (the reads of At).
Value* held(Value* v) {
    if (v != nullptr) v->addRef();
    return v;
}

}  // namespace

// ---- life ------------------------------------------------------------------------

LarrayValue::LarrayValue(short bits, unsigned flags)
    : OrdinaryArrayValue(VTLarray, flags), store(0), nBits(bits) {}

// Two layouts are used throughout. With one bit per element the store holds a single set for the
// whole array, element i being bit i; with more bits it holds one set per element, each `nBits`
// long. So n = 5 makes one set of 5 bits for width 1, but five sets of 3 bits for width 3. Code
// that touches `store` has to branch on `nBits` first.
LarrayValue::LarrayValue(int n, int fill, short bits, unsigned flags)
    : OrdinaryArrayValue(VTLarray, flags), store(0), nBits(bits) {
    // A negative n counts as 0 here; in the wider layout the loop below simply makes no pass.
    if (nBits == 1) {
        store.insertAt(0, new VunBitSet(n > 0 ? n : 0, fill != 0 ? 1 : 0));
        return;
    }
    for (int i = 0; i < n; ++i) store.insertAt(store.size, new VunBitSet(nBits, fill != 0 ? 1 : 0));
}

// Takes ownership of `bits`: the pointer goes into the store as it is, and clear() deletes it
// later. A null pointer leaves the store empty, a state other methods test for. For width 1 the
// set is the whole array, otherwise it is the first element.
LarrayValue::LarrayValue(VunBitSet* bits, short nBitsPerElement, unsigned flags)
    : OrdinaryArrayValue(VTLarray, flags), store(0), nBits(nBitsPerElement) {
    if (bits != nullptr) store.insertAt(0, bits);
}

// Copies the set, unlike the pointer form above, and reads its bits as elements of width 1. at()
// relies on this to hand out a wide element as an array of its own.
LarrayValue::LarrayValue(const VunBitSet& bits, unsigned flags)
    : OrdinaryArrayValue(VTLarray, flags), store(0), nBits(1) {
    store.insertAt(0, new VunBitSet(bits));
}

// The width comes from the logical value, and all n elements repeat it. A 3-bit value with n = 4
// gives four separate sets of 3 bits; a 1-bit value gives one set of 4 bits.
LarrayValue::LarrayValue(int n, LogicalValue* v, unsigned flags)
    : OrdinaryArrayValue(VTLarray, flags), store(0), nBits(v->count()) {
    if (nBits == 1) {
        store.insertAt(0, new VunBitSet(n > 0 ? n : 0, v->bits() != 0 ? 1 : 0));
        return;
    }
    const VunBitSet bits = logicalBits(v);
    for (int i = 0; i < n; ++i) appendElement(bits);
}

// One element per character: '0' is false and any other character is true, so "0110" sets bits 1
// and 2. The unnamed width argument is ignored.
LarrayValue::LarrayValue(const VunString& mask, short, unsigned flags)
    : OrdinaryArrayValue(VTLarray, flags), store(0), nBits(1) {
    auto* bits = new VunBitSet(mask.length(), 0);
    for (int i = 0; i < mask.length(); ++i) {
        if (mask.cs()[i] != '0') bits->qSetBit(i);
    }
    store.insertAt(0, bits);
}

LarrayValue::~LarrayValue() {
    clear();
    if (names != nullptr) names->release();
}

// Collects the zero-based positions of the set bits below n, in ascending order, from the first
// set of the store; this is the whole array when elements are one bit wide. It works a cell at a
// time, so a cell of zeros costs one test.
void LarrayValue::appendSetPositions(std::vector<int>& rows, int n) const {
    if (store.size == 0) return;
    const VunBitSet& bits = *store.data[0];
    const unsigned* cells = bits.getData();
    const int limit = n < bits.size() ? n : bits.size();
    for (int base = 0; base < limit; base += VunBitSet::kBitsInCell) {
        unsigned word = cells[base / VunBitSet::kBitsInCell];
        while (word != 0) {
            // __builtin_ctz gives the lowest set bit, and `word &= word - 1` below removes it. A
            // first cell of binary 10100 yields 2, then 4. The zero test of the loop is needed
            // because ctz is undefined for 0.
            const int p = base + __builtin_ctz(word);
            // The last cell can hold bits at or beyond the limit. Positions rise within a cell, so
            // the first one too high ends the scan.
            if (p >= limit) break;
            rows.push_back(p);
            word &= word - 1;
        }
    }
}

// The store holds raw pointers that this array owns, so the sets are deleted before the size is
// reset. The width and the names stay.
void LarrayValue::clear() {
    for (int i = 0; i < store.size; ++i) delete store.data[i];
    store.size = 0;
}

// The single set of the one-bit layout, made on first use. A one-bit array can therefore have an
// empty store, and code that reads data[0] without this method must allow for that.
VunBitSet& LarrayValue::oneBitSet() {
    if (store.size == 0) store.insertAt(0, new VunBitSet(0, 0));
    return *store.data[0];
}

void LarrayValue::appendElement(const VunBitSet& bits) {
    store.insertAt(store.size, new VunBitSet(bits));
}

// Adds one element in whichever layout is in use. For width 1 just the first bit of `bits` is
// taken, with an empty vector counting as false.
void LarrayValue::addElementBits(const VunBitSet& bits) {
    if (nBits != 1) {
        appendElement(bits);
        return;
    }
    VunBitSet& set = oneBitSet();
    set.insertAt(set.size(), bits.size() > 0 && bits.at(0), 1);
}

// Gives an element as a vector in both layouts, so that pickBits() and match() need no branch of
// their own. `i` counts from 0.
VunBitSet LarrayValue::elementVector(int i) const {
    if (nBits == 1) return VunBitSet(1, bit(i) ? 1 : 0);
    return *store.data[i];
}

// The list of bit names is made on demand, with one empty text per bit, and this array keeps a
// reference to it. The pointer is returned without a further reference, so methods that hand it
// out pass it through held().
SarrayValue* LarrayValue::namesList() {
    if (names == nullptr) {
        names = new SarrayValue(nBits > 0 ? nBits : 0, "");
        names->addRef();
    }
    return static_cast<SarrayValue*>(names);
}

// The one-based number of the first bit with this name, or -1 when no list exists or no name fits.
// Lengths are compared before bytes. A null name counts as empty and so matches the first unnamed
// bit of a list that has one.
int LarrayValue::name2index(const char* name, int) {
    if (names == nullptr) return -1;
    auto* list = static_cast<SarrayValue*>(names);
    const int length = name != nullptr ? static_cast<int>(std::strlen(name)) : 0;
    const int n = list->size(0, -1);
    for (int i = 0; i < n; ++i) {
        const VunString& text = list->text(i);
        if (text.length() == length && (length == 0 || std::memcmp(text.cs(), name, length) == 0))
            return i + 1;
    }
    return -1;
}

// An unknown name goes into `out` as -1 and is not skipped, so the list keeps its length and
// atRangeBits() can reject the bad entry.
void LarrayValue::names2index(SarrayValue* list, IarrayValue* out) {
    const int n = list->size(0, -1);
    for (int i = 0; i < n; ++i) {
        ValueRef position(makeIntValue(name2index(list->text(i).cs(), 0)));
        out->Insert(position.get(), "", -1, false);
    }
}

// Turns a logical value into a bit vector. bitAt() counts from 1 and the vector from 0, so bit 1
// of the value lands at position 0. A negative count gives an empty vector.
VunBitSet LarrayValue::logicalBits(Value* logical) {
    auto* v = static_cast<LogicalValue*>(logical);
    const int n = v->count() > 0 ? v->count() : 0;
    VunBitSet bits(n, 0);
    for (int p = 1; p <= n; ++p) {
        if (v->bitAt(p)) bits.qSetBit(p - 1);
    }
    return bits;
}

// Copying set by set works for both layouts, as the single set of a one-bit array is also just one
// entry of the store. The names are copied too, so renaming bits in the copy leaves this array's
// list alone.
Value* LarrayValue::makeCopy() {
    auto* copy = new LarrayValue(nBits, kOrdinaryFlags);
    for (int i = 0; i < store.size; ++i) copy->appendElement(*store.data[i]);
    if (names != nullptr) {
        copy->names = names->makeCopy();
        copy->names->addRef();
    }
    copyArrayStateTo(copy);
    return copy;
}

// Keeps the width but not the names. A one-bit result gets its empty set at once, which also fixes
// its width: Insert() adopts the width of a logical value just while the store has no set.
Value* LarrayValue::makeEmpty() {
    auto* empty = new LarrayValue(nBits, kOrdinaryFlags);
    if (nBits == 1) empty->oneBitSet();
    return empty;
}

VType LarrayValue::getType(int level) {
    if (level == 0) return VTLarray;
    return level == 1 ? VTLogical : VTUnknown;
}

int LarrayValue::size(int k, int) {
    // Dimension 0 is the number of elements; any other dimension asks for the bits per element.
    if (k != 0) return nBits;
    // For width 1 the count is the length of the single set; store.size would say 0 or 1 whatever
    // the number of elements.
    if (nBits == 1) return store.size == 0 ? 0 : store.data[0]->size();
    return store.size;
}

// ---- access ----------------------------------------------------------------------

Value* LarrayValue::at(int pos, Interpreter*) {
    // Positions count from 1 here and from 0 in the store and the null mask, hence the `pos - 1`
    // below.
    const int n = size(0, -1);
    if (!normPosition(pos, n)) {
        rangeError(pos, false);
        return nullptr;
    }
    Value* v;
    // Nulls are tested before the bits are read, because a null element has ordinary zero bits in
    // the store as a placeholder.
    if (isNull(pos - 1)) {
        v = makeTypedNull(VTLogical);
    } else if (nBits == 1) {
        v = sharedLogical(bit(pos - 1));
    } else if (nBits <= LogicalValue::kMaxBits) {
        const VunBitSet& bits = *store.data[pos - 1];
        unsigned word = 0;
        for (int k = 0; k < nBits; ++k) {
            // Bit 0 of the element becomes the highest bit of the number. With 3 bits, of which 0
            // and 2 are set, the word is 4 + 1 = 5. Insert() splits integers in the same order, so
            // a number put in comes out the same.
            if (bits.at(k)) word |= 1u << (nBits - 1 - k);
        }
        v = new LogicalValue(static_cast<int>(word), nBits);
    } else {
        // An element too wide for a logical value is returned as a one-bit array over a copy of
        // its bits; changing the result does not reach this array.
        v = new LarrayValue(*store.data[pos - 1]);
    }
    v->addRef();
    return v;
}

// Replaces an existing element and never lengthens the array. A wider element accepts a logical
// value or a larray of exactly its width; integers are accepted for one-bit elements alone.
bool LarrayValue::set_at(int pos, Value* v) {
    const int n = size(0, -1);
    if (pos < 1 || pos > n) return rangeError(pos, false);
    if (v->type() == VTLarray) {
        // The operand's first set must be one element of this array's
        // width: every element keeps `nBits` bits (one bit: a one-bit vector).
        auto* other = static_cast<LarrayValue*>(v);
        if (other->store.size == 0 || other->store.data[0]->size() != nBits) return false;
        if (nBits == 1) {
            VunBitSet& bits = oneBitSet();
            // On a set already in the store, refData() is called before qSetBit() or qClearBit();
            // sets just built in a method skip it. Keep the two calls in this order.
            bits.refData();
            if (other->store.data[0]->at(0))
                bits.qSetBit(pos - 1);
            else
                bits.qClearBit(pos - 1);
        } else {
            *store.data[pos - 1] = *other->store.data[0];
        }
    } else if ((v->type() == VTInteger || isLogical(v)) && nBits == 1) {
        VunBitSet& bits = oneBitSet();
        bits.refData();
        if (integerOperand(v) != 0)
            bits.qSetBit(pos - 1);
        else
            bits.qClearBit(pos - 1);
    } else if (isLogical(v)) {
        VunBitSet bits = logicalBits(v);
        if (bits.size() != nBits) return false;
        *store.data[pos - 1] = bits;
    } else {
        return false;
    }
    // Reached when a value was stored, so a position that was null stops being null. The refusals
    // above return earlier and leave the mark as it was.
    clearNull(pos - 1);
    return true;
}

// "names" gives the name list; any other name gives that bit of all elements as a one-bit array
// with one entry per element. An unknown name gives null without a message.
Value* LarrayValue::at(const char* name) {
    SarrayValue* list = namesList();
    if (name != nullptr && std::strcmp(name, "names") == 0) return held(list);
    const int b = name2index(name, 0);
    if (b < 1 || b > nBits) return nullptr;
    const int n = size(0, -1);
    const int position = b - 1;
    return held(pickBits(1, n, &position, 1, 1));
}

// A name selects a bit across the whole array, so it is rewritten as the two-index form [1:size,
// name]. "names" and "attlist" are caught first and therefore cannot select a bit of that name
// this way.
Value* LarrayValue::At(Value* index, Interpreter* I) {
    if (index->type() != VTString) return BaseArrayValue::At(index, I);
    const VunString& text = static_cast<StringValue*>(index)->text();
    if (text == "names") return held(namesList());
    if (text == "attlist") return BaseArrayValue::At(index, I);
    ValueRef all(new RangeValue(1, size(0, -1)));
    Value* both[2] = {all.get(), index};
    return At(2, both, I);
}

// The result has three kinds: a number given by position is passed on unchecked, -1 means an index
// that is neither position nor text, and 0 for a text means an unknown name already reported here.
// Callers test that last case first, to avoid a second message about the range.
int LarrayValue::bitNumber(Value* index) {
    if (isPositionIndex(index)) return static_cast<int>(integerOperand(index));
    if (index->type() != VTString) return -1;
    const VunString& name = static_cast<StringValue*>(index)->text();
    const int b = name2index(name.cs(), 0);
    if (b == -1) vun_wrer("larray has now column '%s'\n", name.cs());
    return b == -1 ? 0 : b;
}

// Builds a new array from the chosen bits of elements `from` to `to`, both counted from 1 and
// included, while `positions` counts from 0. Picked bits follow the order of `positions`, repeats
// included: element 1011 with positions 3, 1 gives 10. `bits` is the width of the result and has
// to agree with `count`. The caller checks all ranges beforehand.
LarrayValue* LarrayValue::pickBits(int from, int to, const int* positions, int count, short bits) {
    auto* result = new LarrayValue(bits);
    // An empty selection still leaves a one-bit result with its set in place.
    if (bits == 1) result->oneBitSet();
    for (int e = from - 1; e < to; ++e) {
        const VunBitSet element = elementVector(e);
        VunBitSet picked(count, 0);
        for (int k = 0; k < count; ++k) {
            if (element.at(positions[k])) picked.qSetBit(k);
        }
        result->addElementBits(picked);
    }
    return result;
}

// Reads one or several bits of element f. A single position or name is answered directly with a
// shared logical value; other indexes are applied to the element itself, fetched through at().
Value* LarrayValue::atElementBits(int f, Value* second, Interpreter* I) {
    const int n = size(0, -1);
    if (isPositionIndex(second) || second->type() == VTString) {
        const int b = bitNumber(second);
        if (b == 0 && second->type() == VTString) return nullptr;
        if (f < 1 || f > n) return rangeError(f, false), nullptr;
        if (b < 1 || b > nBits) return bitRangeError(b, nBits), nullptr;
        return held(sharedLogical(elementVector(f - 1).at(b - 1)));
    }
    if (f < 1 || f > n) return rangeError(f, false), nullptr;
    ValueRef element = ValueRef::adopt(at(f, I));
    if (!element) return nullptr;
    // Names are turned into numbers here because the element made by at() does not carry this
    // array's name list.
    if (second->type() == VTSarray) {
        ValueRef positions(new IarrayValue(0, 0));
        names2index(static_cast<SarrayValue*>(second), static_cast<IarrayValue*>(positions.get()));
        return element->At(positions.get(), I);
    }
    if (second->type() == VTRange) {
        auto* range = static_cast<RangeValue*>(second);
        // The full range asks for the element as it is, so the reference obtained from at() passes
        // to the caller without another indexing step.
        if (range->start() == 1 && range->end() == kLastPosition && !range->isExcluding())
            return element.detach();
    }
    return element->At(second, I);
}

Value* LarrayValue::atRangeBits(RangeValue* elements, Value* second) {
    int from = elements->start();
    int to = elements->end();
    if (!checkRange(from, to, size(0, -1), true)) return rangeError(-1, false), nullptr;
    // A reversed range becomes an empty one: 5 to 2 turns into 5 to 4, for which pickBits() makes
    // no pass.
    if (to < from) to = from - 1;
    std::vector<int> positions;
    if (second->type() == VTRange) {
        auto* bits = static_cast<RangeValue*>(second);
        int first = bits->start();
        int last = bits->end();
        if (!checkRange(first, last, nBits, true)) {
            vun_wrer("index out of range [1:%d]\n", nBits);
            return nullptr;
        }
        for (int b = first; b <= last; ++b) positions.push_back(b - 1);
    } else if (second->type() == VTIarray || second->type() == VTSarray) {
        // Numbers and names both end up in one fresh list, so a single loop checks them. An
        // unknown name arrives as -1 and fails the range test.
        ValueRef list(new IarrayValue(0, 0));
        auto* numbers = static_cast<IarrayValue*>(list.get());
        if (second->type() == VTSarray) {
            names2index(static_cast<SarrayValue*>(second), numbers);
        } else {
            numbers->Insert(second, "", -1, false);
        }
        for (int k = 0; k < numbers->storage().size; ++k) {
            const int b = numbers->storage().data[k];
            if (b < 1 || b > nBits) return bitRangeError(b, nBits), nullptr;
            positions.push_back(b - 1);
        }
    } else if (isPositionIndex(second) || second->type() == VTString) {
        // A single bit gives a one-bit array with one entry per selected element, not a list of
        // one-bit vectors.
        const int b = bitNumber(second);
        if (b == 0 && second->type() == VTString) return nullptr;
        if (b < 1 || b > nBits) return bitRangeError(b, nBits), nullptr;
        const int position = b - 1;
        return held(pickBits(from, to, &position, 1, 1));
    } else {
        return nullptr;
    }
    const int count = static_cast<int>(positions.size());
    // The width of the result is the number of bits picked, so a list with a single entry also
    // yields the one-bit layout.
    return held(pickBits(from, to, positions.data(), count, static_cast<short>(count)));
}

// Two indexes are read as element, then bit. The element index may be a position or a range;
// anything else in first place, or more than two indexes, gives null.
Value* LarrayValue::At(int n, Value** indexes, Interpreter* I) {
    if (n == 1) return At(indexes[0], I);
    if (n != 2) return nullptr;
    if (isPositionIndex(indexes[0]))
        return atElementBits(static_cast<int>(integerOperand(indexes[0])), indexes[1], I);
    if (indexes[0]->type() == VTRange)
        return atRangeBits(static_cast<RangeValue*>(indexes[0]), indexes[1]);
    return nullptr;
}

bool LarrayValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (index->type() != VTString || static_cast<StringValue*>(index)->text() != "names")
        return BaseArrayValue::setIndValue(index, v, I);
    if (v->type() != VTSarray) return false;
    // One name per bit is required, as names are looked up by their place in the list.
    if (v->size(0, -1) != nBits) {
        vun_wrer("wrong sarray dimension, should be %d\n", nBits);
        return false;
    }
    // The new list is referenced before the old one is released; otherwise assigning the array's
    // own list back to it could free the list in between.
    v->addRef();
    if (names != nullptr) names->release();
    names = v;
    return true;
}

// Writes a single bit. All checks, including the type of the value, come before the change, so a
// refused assignment leaves the bits untouched.
bool LarrayValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    if (n == 1) return setIndValue(indexes[0], v, I);
    if (n != 2 || !isPositionIndex(indexes[0])) return false;
    const int f = static_cast<int>(integerOperand(indexes[0]));
    const int b = bitNumber(indexes[1]);
    if (b == 0 && indexes[1]->type() == VTString) return false;
    if (b == -1) return false;
    if (f < 1 || f > size(0, -1)) return rangeError(f, false);
    if (b < 1 || b > nBits) return bitRangeError(b, nBits);
    if (v->type() != VTInteger && !isLogical(v)) return false;
    const bool on = integerOperand(v) != 0;
    // The element number chooses the bit in one layout and the set in the other. Element 5, bit 1
    // is bit 4 of data[0] for width 1, but bit 0 of data[4] for a wider array.
    VunBitSet& bits = nBits == 1 ? *store.data[0] : *store.data[f - 1];
    const int position = nBits == 1 ? f - 1 : b - 1;
    bits.refData();
    if (on)
        bits.qSetBit(position);
    else
        bits.qClearBit(position);
    return true;
}

Value* LarrayValue::length() { return makeIntValue(size(0, -1)); }

// Order of two elements, counted from 0. The result is reduced to -1, 0 or 1 before the sign is
// turned for descending order.
int LarrayValue::compare(int i, int j, int descending, int, int) {
    int result = nBits == 1 ? threeWay(bit(i), bit(j)) : store.data[i]->compareTo(*store.data[j]);
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    return descending ? -result : result;
}

// When whole rows are meant and the array belongs to a table, the table does the swap, as its
// other columns have to move along.
void LarrayValue::swap(int i, int j, int rows, BaseArrayValue* other) {
    if (rows && ownerTable() != nullptr) {
        ownerTable()->swap(i, j, rows, other);
        return;
    }
    noteChange();
    // The null marks travel with their elements. For wider elements the set pointers are exchanged
    // below and no bits are copied.
    swapMaskBits(i, j, size(0, -1));
    if (nBits == 1) {
        store.data[0]->swap(i, j);
    } else {
        std::swap(store.data[i], store.data[j]);
    }
}

// order[k] is the old place of the element that moves to place k. With order 2, 0, 1 and bits 100,
// place 1 receives old element 0 and the result is 010.
void LarrayValue::reorder(const int* order, int n) {
    if (nBits != 1) {
        reorderStored(store, order, n);
        return;
    }
    if (n != size(0, -1) || n < 2) return;
    noteChange();
    // The null mask gets the same order as the bits, or nulls would stick to the wrong elements.
    reorderMask(order, n);
    // The bits are gathered in a second set because writing in place would overwrite ones still to
    // be read.
    VunBitSet& bits = *store.data[0];
    VunBitSet moved(n, 0);
    for (int k = 0; k < n; ++k)
        if (bits.at(order[k])) moved.qSetBit(k);
    bits = std::move(moved);
}

// ---- change ----------------------------------------------------------------------

void LarrayValue::insertBits(int pos, const VunBitSet& bits) {
    shiftMaskUp(pos, bits.size());
    oneBitSet().insertAt(pos, bits);
}

// Returns 1 when something was added and 0 when refused. `at` counts from 0, and -1 stands for the
// end.
int LarrayValue::Insert(Value* v, const char*, int at, bool) {
    const int n = size(0, -1);
    if (at == -1) at = n;
    if (at < 0 || at > n) return 0;
    // An insertion can break the order of a sorted array, so the mark is dropped.
    sortedMark = 0;
    noteChange();
    if (v->type() == VTInteger) {
        if (nBits == 1) {
            insertBits(at, VunBitSet(1, integerOperand(v) != 0 ? 1 : 0));
        } else {
            // The low nBits bits, element bit 0 taking the highest of them.
            VunBitSet bits(nBits, 0);
            // The highest of the low nBits bits goes to element bit 0. Width 3 and the number 6
            // (binary 110) set bits 0 and 1 and leave bit 2 clear.
            const unsigned long word = static_cast<unsigned long>(integerOperand(v));
            for (int k = 0; k < nBits && nBits - 1 - k < 64; ++k) {
                if ((word >> (nBits - 1 - k)) & 1u) bits.qSetBit(k);
            }
            appendElement(bits);
        }
        return 1;
    }
    if (isLogical(v)) {
        const VunBitSet bits = logicalBits(v);
        // The first logical value sets the width, provided the store has no set yet. A one-bit
        // array that already has its empty set keeps width 1 and takes the bits as separate
        // elements: a 3-bit value then adds three elements, not one.
        if (n == 0 && store.size == 0) nBits = static_cast<short>(bits.size());
        if (nBits == 1) {
            insertBits(at, bits);
            return 1;
        }
        if (bits.size() != nBits) {
            vun_wrer("bits number mismatch [%d vs %d]\n", nBits, bits.size());
            return 0;
        }
        appendElement(bits);
        return 1;
    }
    if (v->type() == VTLarray) {
        auto* other = static_cast<LarrayValue*>(v);
        if (nBits == 1 && other->nBits == 1) {
            if (other->store.size > 0) insertBits(at, VunBitSet(*other->store.data[0]));
            return 1;
        }
        // A mask as long as an element applies to every element; masks of
        // unequal length do not combine.
        if (nBits > 1 && other->nBits == 1 && other->size(0, -1) == nBits) {
            appendElement(*other->store.data[0]);
            return 1;
        }
        if (other->nBits != nBits && n > 0) {
            vun_wrer("bits number mismatch [%d vs %d]\n", nBits, other->nBits);
            return 0;
        }
        // An empty array takes over the width of the other one. clear() is needed because an empty
        // one-bit array may still hold its zero-length set, which would otherwise count as the
        // first element in the wider layout.
        if (n == 0) {
            clear();
            nBits = other->nBits;
        }
        for (int i = 0; i < other->store.size; ++i) appendElement(*other->store.data[i]);
        return 1;
    }
    // Values of other types are not converted but leave nulls: one for a scalar, and as many as
    // there are elements for an array.
    if (v->isArray()) {
        appendNullUpTo(n + v->size(0, -1));
    } else {
        appendNull();
    }
    return 1;
}

// `pos` counts from 0. A count reaching past the end is cut: 10 elements from position 3 of 5
// removes 2. With `rows` set, an array inside a table leaves the work to the table.
bool LarrayValue::Delete(int pos, int count, int rows) {
    if (count == 0) return true;
    if (rows && ownerTable() != nullptr) return ownerTable()->Delete(pos, count, rows);
    const int n = size(0, -1);
    if (pos < 0 || pos >= n) return false;
    if (count > n - pos) count = n - pos;
    if (nBits == 1) {
        store.data[0]->shl(pos, count);
    } else {
        // The store holds plain pointers, so the sets are deleted before their entries are
        // removed.
        for (int i = pos; i < pos + count; ++i) delete store.data[i];
        store.Delete(pos, count);
    }
    noteChange();
    // Removes the same stretch from the null mask, keeping later marks in step with their
    // elements.
    removeMaskBits(pos, count);
    return true;
}

void LarrayValue::appendNull() {
    // Read before anything is appended: it is the zero-based place of the new element, which
    // setNull() marks at the end. The zero bits stored meanwhile keep the element count right.
    const int n = size(0, -1);
    if (nBits == 1) {
        oneBitSet().insertAt(n, false, 1);
    } else {
        appendElement(VunBitSet(nBits, 0));
    }
    setNull(n);
}

// With fewer than two references the array itself is changed, otherwise a copy. Callers must go on
// with the returned pointer, which may or may not be this array.
LarrayValue* LarrayValue::ownOrCopy() {
    return refCount() < 2 ? this : static_cast<LarrayValue*>(makeCopy());
}

Value* LarrayValue::append(Value* x) {
    // Other types are refused here, since Insert() would take them and add nulls.
    if (!isLogical(x) && x->type() != VTLarray) return nullptr;
    LarrayValue* target = ownOrCopy();
    target->Insert(x, "", -1, false);
    return target;
}

Value* LarrayValue::appendAssign(Value* x, bool, Interpreter*) {
    return Insert(x, "", -1, false) > 0 ? this : nullptr;
}

// ---- counting and comparison ---------------------------------------------------------

Value* LarrayValue::nof(Value* key) {
    if (key == nullptr) return makeIntValue(size(0, -1));
    if (!isLogical(key)) return nullptr;
    const bool wanted = operandTruth(key);
    if (nBits == 1) {
        const int n = size(0, -1);
        // The test for 0 comes first because an empty one-bit array may have no set to ask.
        const int set = n == 0 ? 0 : store.data[0]->bitWeight();
        return makeIntValue(wanted ? set : n - set);
    }
    auto* counts = new IarrayValue(store.size, 0);
    for (int i = 0; i < store.size; ++i) {
        const int set = store.data[i]->bitWeight();
        ValueRef count(makeIntValue(wanted ? set : nBits - set));
        counts->set_at(i + 1, count.get());
    }
    return counts;
}

// Compares whole arrays and answers one logical value; a different width or length is simply
// unequal. For a table column or an operand it does not handle, it returns null, which neq()
// passes on.
Value* LarrayValue::eq(Value* x) {
    if (ownerTable() == nullptr && x->type() == VTLarray) {
        auto* other = static_cast<LarrayValue*>(x);
        if (other->nBits != nBits) return sharedLogical(false);
        const int n = size(0, -1);
        if (other->size(0, -1) != n) return sharedLogical(false);
        if (nBits == 1) return sharedLogical(n == 0 || *store.data[0] == *other->store.data[0]);
        for (int i = 0; i < n; ++i) {
            if (*store.data[i] != *other->store.data[i]) return sharedLogical(false);
        }
        return sharedLogical(true);
    }
    // A logical value with as many bits as this array has elements is compared as if it were a
    // one-bit array.
    if (ownerTable() == nullptr && isLogical(x) && nBits == 1) {
        auto* v = static_cast<LogicalValue*>(x);
        if (v->count() == size(0, -1)) return sharedLogical(logicalBits(x) == oneBitSet());
    }
    return nullptr;
}

Value* LarrayValue::neq(Value* x) {
    Value* equal = eq(x);
    if (equal == nullptr) return nullptr;
    // Comparing pointers is enough, as eq() answers with the shared true or false value and not
    // with a new object.
    return sharedLogical(equal == sharedLogical(false));
}

// ---- logical operators ---------------------------------------------------------------

template <class Op>
Value* LarrayValue::combineInPlace(Value* x, Op op) {
    const int n = size(0, -1);
    if (x->type() == VTLarray) {
        auto* other = static_cast<LarrayValue*>(x);
        if (other->nBits == nBits && other->size(0, -1) == n) {
            for (int i = 0; i < store.size; ++i) op(*store.data[i], *other->store.data[i]);
            return this;
        }
        // A mask as long as an element applies to every element; masks of
        // unequal length do not combine.
        if (nBits > 1 && other->nBits == 1 && other->size(0, -1) == nBits) {
            for (int i = 0; i < store.size; ++i) op(*store.data[i], *other->store.data[0]);
            return this;
        }
        if (store.size > 0 && other->store.size > 0 &&
            store.data[0]->size() == other->store.data[0]->size()) {
            op(*store.data[0], *other->store.data[0]);
            return this;
        }
        return nullptr;
    }
    if (!isLogical(x)) return nullptr;
    if (nBits == 1) {
        // The truth of the operand is spread over n bits, so that one set operation treats all
        // elements.
        if (store.size > 0) op(*store.data[0], VunBitSet(n, operandTruth(x) ? 1 : 0));
        return this;
    }
    // A wider array applies the logical value to each element bit by bit and therefore needs one
    // of exactly its own width.
    const VunBitSet bits = logicalBits(x);
    if (bits.size() != nBits) return nullptr;
    for (int i = 0; i < store.size; ++i) op(*store.data[i], bits);
    return this;
}

Value* LarrayValue::andAssign(Value* x, Interpreter*) {
    return combineInPlace(x, [](VunBitSet& a, const VunBitSet& b) { a &= b; });
}

Value* LarrayValue::orAssign(Value* x, Interpreter*) {
    return combineInPlace(x, [](VunBitSet& a, const VunBitSet& b) { a |= b; });
}

// The in-place forms on this array, or on a copy when it is held elsewhere;
// a refused copy is dropped.
static Value* onOwnOrCopy(LarrayValue* target, LarrayValue* self, Value* result) {
    if (result == nullptr && target != self) delete target;
    return result;
}

Value* LarrayValue::xorAssign(Value* x) {
    return combineInPlace(x, [](VunBitSet& a, const VunBitSet& b) { a ^= b; });
}

// The result is this array when no one else holds it, otherwise a changed copy. A null result
// means that this array still has its old bits, whichever of the two was used.
Value* LarrayValue::land(Value* x) {
    LarrayValue* target = ownOrCopy();
    return onOwnOrCopy(target, this, target->andAssign(x, nullptr));
}

Value* LarrayValue::lor(Value* x) {
    LarrayValue* target = ownOrCopy();
    return onOwnOrCopy(target, this, target->orAssign(x, nullptr));
}

Value* LarrayValue::lxor(Value* x) {
    LarrayValue* target = ownOrCopy();
    return onOwnOrCopy(target, this, target->xorAssign(x));
}

// Inverting each stored set covers both layouts: all elements at once for width 1, element by
// element otherwise.
Value* LarrayValue::nnot() {
    LarrayValue* target = ownOrCopy();
    for (int i = 0; i < target->store.size; ++i) target->store.data[i]->invert();
    return target;
}

// Selects the elements that have all bits of the pattern set; further bits do not matter. Pattern
// 101 matches 111 and 101 but not 100. Elements of another length never match, and a pattern of
// zeros matches any element of its length.
Value* LarrayValue::match(Value* x) {
    VunBitSet pattern;
    if (isLogical(x)) {
        pattern = logicalBits(x);
    } else if (x->type() == VTLarray) {
        auto* other = static_cast<LarrayValue*>(x);
        pattern = other->store.size > 0 ? *other->store.data[0] : VunBitSet(0, 0);
    } else {
        return BaseArrayValue::match(x);
    }
    const int n = size(0, -1);
    VunBitSet mask(n, 0);
    for (int i = 0; i < n; ++i) {
        const VunBitSet element = elementVector(i);
        if (element.size() == pattern.size() && (element & pattern) == pattern) mask.qSetBit(i);
    }
    return maskSelection(this, mask);
}

// Concatenation of bits: one-bit operands and logical values append
// elements to a one-bit array, or their bits to every element of a wider
// array.
Value* LarrayValue::add(Value* x) {
    const bool logicalOperand = isLogical(x);
    auto* other = x->type() == VTLarray ? static_cast<LarrayValue*>(x) : nullptr;
    if (!logicalOperand && other == nullptr) return nullptr;
    if (other != nullptr && other->nBits > 1) {
        // Elements of many bits do not fit onto an array of one bit each.
        if (nBits == 1) return nullptr;
        // The elements are joined in pairs, so both arrays need the same number of them. Widths
        // add up: 2 bits and 3 bits give elements of 5.
        if (other->size(0, -1) != size(0, -1)) {
            vun_wrer("wrong dimensions [%d vs %d]\n", size(0, -1), other->size(0, -1));
            return nullptr;
        }
        LarrayValue* target = ownOrCopy();
        for (int i = 0; i < target->store.size; ++i) {
            VunBitSet& bits = *target->store.data[i];
            bits.insertAt(bits.size(), *other->store.data[i]);
        }
        target->nBits = static_cast<short>(nBits + other->nBits);
        return target;
    }
    // The operand's bits are copied out before the target is chosen and changed.
    const VunBitSet bits = other != nullptr
                               ? (other->store.size > 0 ? *other->store.data[0] : VunBitSet(0, 0))
                               : logicalBits(x);
    LarrayValue* target = ownOrCopy();
    // The same 3-bit operand lengthens a one-bit array of 4 elements to 7, but widens an array of
    // 8-bit elements to 11 bits while its length stays the same.
    if (nBits == 1) {
        target->insertBits(target->size(0, -1), bits);
    } else {
        // The sets grow first and the width is updated after the loop, so that `nBits` again
        // states the length of each stored element.
        for (int i = 0; i < target->store.size; ++i) {
            VunBitSet& element = *target->store.data[i];
            element.insertAt(element.size(), bits);
        }
        target->nBits = static_cast<short>(nBits + bits.size());
    }
    return target;
}

// ---- conversions and texts -----------------------------------------------------------

Value* LarrayValue::asIarrayValue(Interpreter*) {
    const int n = size(0, -1);
    auto* numbers = new Array<int>(n);
    for (int i = 0; i < n; ++i) {
        numbers->data[i] =
            nBits == 1 ? (bit(i) ? 1 : 0) : static_cast<int>(store.data[i]->mid_int32(0, 32));
    }
    return new IarrayValue(numbers, nullptr);
}

// One row per element and one column per bit, holding 1.0 or 0.0. A one-bit array is refused with
// a message.
Value* LarrayValue::asMatrixValue(Interpreter*) {
    if (nBits == 1) {
        vun_wrer("can not transform one-dimesional larray to the matrix\n");
        return nullptr;
    }
    const int n = size(0, -1);
    auto* result = new MatrixValue(n, nBits);
    for (int i = 0; i < n; ++i) {
        const VunBitSet& bits = *store.data[i];
        for (int k = 0; k < nBits && k < bits.size(); ++k) result->q(i, k) = bits.at(k) ? 1.0 : 0.0;
    }
    return result;
}

Value* LarrayValue::asSarrayValue(Interpreter*) {
    const int n = size(0, -1);
    auto* texts = new StringArray(n);
    for (int i = 0; i < n; ++i) texts->data[i] = itemAsString(i, nullptr, 0);
    return new SarrayValue(texts);
}

// `position` counts from 0. Nulls are tested first, as their stored bits are zeros. A wider
// element is written from bit 0 on, so bits 0 and 2 of three read "101L".
VunString LarrayValue::itemAsString(int position, const char*, int) {
    if (isNull(position)) return "null";
    if (nBits == 1) return bit(position) ? "yes" : "no";
    const VunBitSet& bits = *store.data[position];
    VunString text;
    for (int k = 0; k < bits.size(); ++k) text += bits.at(k) ? "1" : "0";
    text += "L";
    return text;
}

// A one-bit array in the two styles above is written as one run of digits: elements true, false,
// true give "101L". All other cases go to the general array writer.
bool LarrayValue::write(VunOut& out, const char* name, const char* format, const char* separator,
                        bool header, RWStyle style) {
    if ((style != kVunStyle && style != kTextStyle) || nBits != 1)
        return OrdinaryArrayValue::write(out, name, format, separator, header, style);
    const int n = size(0, -1);
    VunString text = VunString::reserved(n + 2);
    // The optional header line is the type prefix, a space and the name, with a null name written
    // as empty.
    if (header) {
        text += getTypePrefix();
        text += " ";
        text += name != nullptr ? name : "";
        text += "\n";
    }
    for (int i = 0; i < n; ++i) text.append(bit(i) ? '1' : '0');
    text += style == kTextStyle ? "L\n" : "L";
    writePiece(out, text);
    return true;
}

VunString LarrayValue::objInfo() {
    return VunString::printf("(%d elements of %d bits each)", size(0, -1), nBits);
}

VunString LarrayValue::getTypePrefix() { return "#>L"; }
VunString LarrayValue::getDefFileName() { return "larray"; }
VunString LarrayValue::getDefName() { return "L_out"; }
bool LarrayValue::isBinWritable() { return true; }
bool LarrayValue::isTextWritable() { return true; }

// Lists where the mask is true, as positions counted from 1 while the loop counts from 0. The mask
// is read through bit(), which the methods above use just for arrays of one bit per element.
IarrayValue* L2I(LarrayValue* mask) {
    auto* positions = new IarrayValue(0, 0);
    const int n = mask->size(0, -1);
    for (int i = 0; i < n; ++i) {
        if (mask->bit(i)) positions->make_count(i + 1, i + 1);
    }
    return positions;
}
