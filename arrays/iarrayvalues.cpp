// Integer arrays: construction, element access and assignment, insertion
// and deletion, order, conversions and the element texts.
#include "arrays/iarrayvalues.h"

#include <cmath>
#include <cstdlib>

#include "arrays/arrayhelpers.h"
#include "arrays/arraysort.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "arrays/arraytexts.h"
#include "containers/uvector.h"
#include "base/validformat.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/regexpstringvalues.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"

namespace {

// Narrowing and comparing again detects lost bits: with a 64-bit long, 2147483648 narrows to
// -2147483648, which differs, so it does not fit.
constexpr bool fitsInt(long v) { return v == static_cast<int>(v); }

// Whether `v` is an integer beyond 32 bits.
bool isWideInteger(const Value* v) {
    // The subtype is tested first, so only a long integer has its value examined; a long that
    // would fit, such as 5, does not count as wide.
    return v->type() == VTInteger && v->subtype() == kSubtypeLong && !fitsInt(integerOperand(v));
}

// The refusal of an integer no 32-bit element can hold; false.
bool refuseWide(const Value* v) {
    return vun_wrer("integer %ld does not fit the 32-bit elements of an iarray\n",
                    integerOperand(v));
}

// New element storage of `n` elements reserves room for 2n (10 for none).
Array<int>* filledStorage(int n, int value) {
    auto* storage = new Array<int>(n);
    for (int i = 0; i < storage->size; ++i) storage->data[i] = value;
    return storage;
}

}  // namespace

IarrayValue::IarrayValue(int n, int value, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection), elements(filledStorage(n, value)) {}

// The source block is read only when n is positive, so an empty std::vector, whose data() may be
// null, can be passed with a count of 0.
IarrayValue::IarrayValue(const int* values, int n, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection),
      elements(n > 0 ? new Array<int>(values, n) : new Array<int>(0)) {}

IarrayValue::IarrayValue(Array<int>* adopted, VunBitSet*, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection), elements(adopted) {}

IarrayValue::IarrayValue(const Array<int>& source, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection), elements(new Array<int>(source)) {
    setNullMask(mask);
}

IarrayValue::IarrayValue(int* values, int n, bool owns, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection),
      elements(new Array<int>(values, n, owns)) {}

IarrayValue::IarrayValue(const Array<double>& source, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection), elements(new Array<int>(source.size)) {
    // The mask goes in before the loop, so that the marks for unconvertible reals are added to the
    // caller's marks instead of being set on a mask that is then replaced.
    setNullMask(mask);
    for (int i = 0; i < source.size; ++i) {
        int v = 0;
        // A real without an integer counterpart would make the cast undefined.
        if (roundsToInt(source.data[i], v)) {
            // Halves go up, not away from zero: 2.5 is stored as 3 and -2.5 as -2.
            elements->data[i] = v;
        } else {
            elements->data[i] = 0;
            setNull(i);
        }
    }
}

IarrayValue::IarrayValue(const NumVector<int>& v, int offset, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection), elements(new Array<int>(v.size())) {
    const int* values = v.getData();
    for (int i = 0; i < elements->size; ++i) {
        // The sum is formed in unsigned arithmetic because signed overflow would be undefined;
        // 2147483647 with offset 1 wraps to -2147483648.
        elements->data[i] =
            static_cast<int>(static_cast<unsigned>(values[i]) + static_cast<unsigned>(offset));
    }
}

IarrayValue::IarrayValue(const StringArray& texts, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTIarray, flags | kFlagCollection), elements(new Array<int>(texts.size)) {
    setNullMask(mask);
    for (int i = 0; i < texts.size; ++i) {
        int v = 0;
        const VunString& text = texts.data[i];
        // The null test must come first, so that a null text is never handed to the parser.
        const bool read = !text.isNull() && str_to_int(text.cs(), v, 10);
        // A failed read still stores a definite 0, because code that works on the raw block, such
        // as the norm in length(), reads the stored value of null elements too.
        elements->data[i] = read ? v : 0;
        if (!read) setNull(i);
    }
}

IarrayValue::~IarrayValue() { delete elements; }

Value* IarrayValue::makeCopy() {
    // The constructor copies only the elements here, hence the null mask argument; the remaining
    // array state is left to copyArrayStateTo.
    auto* copy = new IarrayValue(*elements, nullptr, kOrdinaryFlags);
    copyArrayStateTo(copy);
    return copy;
}

Value* IarrayValue::makeEmpty() { return new IarrayValue(0, 0); }

// Level 0 asks for the type of the array itself and level 1 for that of its elements; there is
// nothing deeper.
VType IarrayValue::getType(int level) {
    if (level == 0) return VTIarray;
    return level == 1 ? VTInteger : VTUnknown;
}

int IarrayValue::size(int, int) { return elements->size; }

Value* IarrayValue::at(int pos, Interpreter* I) {
    // Script positions start at 1, so the check has to pass before pos - 1 may index the block.
    if (!checkElementPosition(pos)) return nullptr;
    Value* v = isNull(pos - 1) ? makeTypedNull(VTInteger) : newFastInt(I, elements->data[pos - 1]);
    // The caller receives one reference of its own and must release it, which is why needsLongs
    // adopts what at() returns.
    v->addRef();
    return v;
}

bool IarrayValue::set_at(int pos, Value* v) {
    if (isWideInteger(v)) {
        // The table's new column takes the store; this array may go with
        // the table's reference, so it is held until the store is done.
        ValueRef self(this);
        BaseArrayValue* column = widenInTable();
        // Outside a table there is no column to widen, so the store is refused with a message and
        // the element keeps its value.
        return column != nullptr ? column->set_at(pos, v) : refuseWide(v);
    }
    return storeElement(
        pos, v, VTInteger,
        [](Value* x) {
            // A real converts to an integer that may not fit either.
            Value* n = x->asIntValue(nullptr);
            // A null conversion result is passed on as the failure it is; only a result that
            // exists can be tested for width.
            if (n == nullptr || !isWideInteger(n)) return n;
            refuseWide(n);
            // The rejected conversion result is discarded here, since the null answer gives the
            // caller nothing to dispose of.
            dropTemporary(n);
            // Both return statements must have type Value*, or the lambda's return type could not
            // be deduced.
            return static_cast<Value*>(nullptr);
        },
        [this](Value* x, int i) { elements->data[i] = static_cast<int>(integerOperand(x)); });
}

bool IarrayValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (OfTable() != nullptr && needsLongs(v)) {
        // Widening replaces this array in its table, which may drop the last reference to it, so
        // it is held until the assignment returns.
        ValueRef self(this);
        BaseArrayValue* column = widenInTable();
        // When the widening fails, control falls through to the ordinary assignment on this array.
        if (column != nullptr) return column->setIndValue(index, v, I);
    }
    return BaseArrayValue::setIndValue(index, v, I);
}

Value* IarrayValue::appendAssign(Value* x, bool flag, Interpreter* I) {
    if (OfTable() != nullptr || !needsLongs(x)) return OrdinaryArrayValue::appendAssign(x, flag, I);
    // This array stays as it was: appending 3000000000 to {1, 2} leaves it at {1, 2} and builds a
    // separate long array, so the caller must go on with the returned value.
    Value* longs = widened();
    Value* result = longs->appendAssign(x, flag, I);
    // After a failed append nobody holds the new long array, so it is discarded; after success it
    // must be kept, as the result may be that very array.
    if (result == nullptr) dropTemporary(longs);
    return result;
}

bool IarrayValue::needsLongs(Value* v) {
    if (v->type() == VTInteger) return isWideInteger(v);
    if (v->type() != VTArray && v->type() != VTCollection) return false;
    const int n = v->size(0, -1);
    for (int k = 1; k <= n; ++k) {
        // Each element arrives with a reference that the adopting holder releases at the end of
        // the pass, also on the early return.
        ValueRef item = ValueRef::adopt(v->at(k, nullptr));
        if (item && isWideInteger(item.get())) return true;
    }
    return false;
}

BaseArrayValue* IarrayValue::widenInTable() {
    Value* owner = OfTable();
    if (owner == nullptr || owner->type() != VTTable) return nullptr;
    auto* table = static_cast<TableValue*>(owner);
    const int column = IndInTable();
    // The recorded column number is trusted only if the table really has this array there;
    // otherwise another column would be overwritten.
    if (table->AtCol(column) != this) return nullptr;
    Value* longs = widened();
    // Once the table takes the long array, this object may be gone unless the caller holds it, so
    // the code after this uses only local variables.
    if (!table->set_at(column, longs)) {
        dropTemporary(longs);
        return nullptr;
    }
    // The column is fetched again from the table, so the answer is the object the table now holds.
    return table->AtCol(column);
}

int IarrayValue::compare(int i, int j, int descending, int numeric, int nocase) {
    // Without a null mask no element is null: the look-ups are spared.
    if (nullMask != nullptr && (isNull(i) || isNull(j)))
        return BaseArrayValue::compare(i, j, descending, numeric, nocase);
    // A three-way comparison is used because a difference could overflow, as 2147483647 minus -1
    // would.
    const int result = threeWay(elements->data[i], elements->data[j]);
    return descending ? -result : result;
}

void IarrayValue::swap(int i, int j, int rows, BaseArrayValue* other) {
    swapStored(*elements, i, j, rows, other);
}

void IarrayValue::reorder(const int* order, int n) { reorderStored(*elements, order, n); }

void IarrayValue::insertOne(int pos, int v, bool null) { insertStored(*elements, pos, v, null); }

int IarrayValue::Insert(Value* v, const char*, int at, bool) {
    // -1 means append. Otherwise `at` is 0-based and may equal the count, so an array of 3 accepts
    // 0 to 3.
    if (at == -1) at = elements->size;
    if (at < 0 || at > elements->size) return 0;
    // An inserted value can break the order, so the sorted mark is cleared; this happens even when
    // the value is refused further down.
    sortedMark = 0;
    switch (v->type()) {
    case VTIarray: {
        auto* source = static_cast<IarrayValue*>(v);
        insertAllStored(*elements, *source->elements, source, at, 0);
        return 1;
    }
    case VTInteger:
        if (isWideInteger(v)) return refuseWide(v);
        insertOne(at, static_cast<int>(integerOperand(v)), false);
        return 1;
    case VTNull: insertOne(at, 0, true); return 1;
    default: break;
    }
    // Only an integer array is inserted as a whole; any other array is refused before a conversion
    // to a single integer is tried.
    if (v->isArray()) return 0;
    ValueRef converted = heldConversion(v, v->convert(VTInteger, nullptr));
    if (!converted) return 0;
    if (converted->type() == VTInteger) {
        if (isWideInteger(converted.get())) return refuseWide(converted.get());
        insertOne(at, static_cast<int>(integerOperand(converted.get())), false);
    } else {
        // A conversion that succeeds without giving an integer is inserted as a null element with
        // stored value 0.
        insertOne(at, 0, true);
    }
    return 1;
}

bool IarrayValue::Delete(int pos, int count, int rows) {
    return deleteStored(*elements, pos, count, rows);
}

void IarrayValue::appendNull() { insertOne(elements->size, 0, true); }

bool IarrayValue::InsertFrom(BaseArrayValue* source, int sourcePos, int at) {
    // The cast below is valid only for an integer array, so every other source type takes the base
    // class path.
    if (source->type() != VTIarray) return BaseArrayValue::InsertFrom(source, sourcePos, at);
    return insertFromStored(*elements, *static_cast<IarrayValue*>(source)->elements, source,
                            sourcePos, at);
}

bool IarrayValue::appendRows(BaseArrayValue* source, const int* rows, int n) {
    if (source->type() != VTIarray) return BaseArrayValue::appendRows(source, rows, n);
    return appendStoredRows<int>(*elements, *static_cast<IarrayValue*>(source)->elements, source,
                                 rows, n, 0);
}

// Nulls rank below every number: a null element against a number gives -1, a number against a null
// key gives 1, and two nulls are equal.
int IarrayValue::compareKey(int i, Value* key) {
    switch (key->type()) {
    case VTInteger: {
        if (isNull(i)) return -1;
        // The element is widened instead of the key being cut, so a key of 3000000000 compares
        // above every element.
        return threeWay(static_cast<long>(elements->data[i]), integerOperand(key));
    }
    case VTReal: {
        if (isNull(i)) return -1;
        // Comparing as doubles keeps the key's fraction: element 2 is below 2.5. Every 32-bit
        // integer is exact in a double.
        return threeWay(static_cast<double>(elements->data[i]),
                        static_cast<RealValue*>(key)->value());
    }
    case VTNull: return isNull(i) ? 0 : 1;
    default: return -1;
    }
}

int IarrayValue::compareKey(int i, BaseArrayValue* other, int j) {
    if (other->type() != VTIarray) return BaseArrayValue::compareKey(i, other, j);
    return threeWay(elements->data[i], static_cast<IarrayValue*>(other)->elements->data[j]);
}

Value* IarrayValue::length() {
    return new RealValue(euclideanNorm(elements->data, elements->size));
}

void IarrayValue::AbsItem(int i) {
    // A position outside the array is ignored, and no change is noted for it.
    if (i < 0 || i >= elements->size) return;
    noteChange();
    int& v = elements->data[i];
    // The most negative integer has no positive counterpart and stays.
    if (v < 0 && v != -2147483647 - 1) v = -v;
}

VunString IarrayValue::itemAsString(int position, const char* format, int) {
    if (isNull(position)) return "null";
    // A format from a script that does not fit the element type would make
    // the formatter read what was never passed.
    const bool usable =
        format != nullptr && format[0] != '\0' && validFormat(format, VTInteger, nullptr);
    return VunString::printf(usable ? format : "%d", elements->data[position]);
}

Value* IarrayValue::At(Value* index, Interpreter* I) { return numericAt(this, index, I); }

Value* IarrayValue::convertToString(const VunString& translate) {
    return textPictureValue(elements->data, elements->size, translate);
}

int IarrayValue::index(int v) {
    for (int i = 0; i < elements->size; ++i) {
        if (elements->data[i] == v) return i + 1;
    }
    return 0;
}

void IarrayValue::make_count(int from, int to) {
    if (to == 0 || to < from) return;
    // The counter is a long so that the loop can end when `to` is 2147483647; an int would
    // overflow on the last step. From 3 to 5 it appends 3, 4, 5.
    for (long v = from; v <= to; ++v) elements->insertAt(elements->size, static_cast<int>(v));
}

// ---- conversions and fixed texts --------------------------------------------------------------

Value* IarrayValue::asIarrayValue(Interpreter*) { return new IarrayValue(*elements, nullMask); }

Value* IarrayValue::asRarrayValue(Interpreter*) {
    auto* reals = new Array<double>(elements->size);
    for (int i = 0; i < elements->size; ++i) reals->data[i] = elements->data[i];
    auto* result = new RarrayValue(reals, nullptr);
    result->setNullMask(nullMask);
    return result;
}

Value* IarrayValue::asSarrayValue(Interpreter*) {
    auto* texts = new StringArray(elements->size);
    for (int i = 0; i < elements->size; ++i) {
        // Null elements get the text of their stored value as well; the mask set afterwards is
        // what marks them null.
        texts->data[i] = VunString::printf("%d", elements->data[i]);
    }
    auto* result = new SarrayValue(texts);
    result->setNullMask(nullMask);
    return result;
}

Value* IarrayValue::asLarrayValue(Interpreter*) {
    // 32 bits per element: element i holds the 32 bits of stored element i.
    auto* result = new LarrayValue(static_cast<short>(32));
    for (int i = 0; i < elements->size; ++i) {
        VunBitSet bits(32, 0);
        // The unsigned cast keeps the bit pattern, so -1 becomes 32 set bits.
        bits.setIntAt(0, static_cast<unsigned>(elements->data[i]), 32);
        result->appendElement(bits);
    }
    return result;
}

VunString IarrayValue::getTypePrefix() { return "#>I"; }
VunString IarrayValue::getDefFileName() { return "iarray"; }
VunString IarrayValue::getDefName() { return "I_out"; }
bool IarrayValue::isBinWritable() { return true; }
bool IarrayValue::isTextWritable() { return true; }

bool IarrayValue::sortStorage(bool descending, bool nocase) {
    noteChange();
    // The bounds are first and last index, so an empty array passes 0 and -1.
    hsort(elements->data, 0, elements->size - 1, descending, nocase, nullptr);
    return true;
}
