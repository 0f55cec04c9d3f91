// Real arrays: construction, element access and assignment, insertion and
// deletion, order, conversions and the element texts.
#include "arrays/rarrayvalues.h"

#include <cmath>
#include <cstdlib>

#include "arrays/arrayhelpers.h"
#include "arrays/arraysort.h"
#include "arrays/arraytexts.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/blockcache.h"
#include "base/vunmessages.h"
#include "base/vunts.h"
#include "containers/vunmatrix.h"
#include "containers/uvector.h"
#include "base/validformat.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"
#include "values/realvalues.h"

namespace {

// The fill loop is bounded by the size the new storage reports, not by `n`, because `n` may be -1
// for an array without an element block.
Array<double>* filledStorage(int n, double value) {
    auto* storage = new Array<double>(n);
    for (int i = 0; i < storage->size; ++i) storage->data[i] = value;
    return storage;
}

// The number of a real or integer operand.
double numberOf(Value* v) {
    // Only the real case is tested; anything else goes to integerOperand, so callers must have
    // settled beforehand that `v` is a real or an integer.
    return v->type() == VTReal ? static_cast<RealValue*>(v)->value()
                               : static_cast<double>(integerOperand(v));
}

}  // namespace

RarrayValue::RarrayValue(int n, double value, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection), elements(filledStorage(n, value)) {}

RarrayValue::RarrayValue(int n, double from, double to, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(new Array<double>(n > 0 ? n : 0)) {
    for (int i = 0; i < elements->size; ++i) {
        // A single value is `from` itself, which also keeps the division by n - 1 away from zero.
        // The product is formed before the division: with n = 5 from 0 to 1, element 3 is 0 + 3 *
        // 1 / 4 = 0.75.
        elements->data[i] = n == 1 ? from : from + i * (to - from) / (n - 1);
    }
}

// A count of zero or less gives an empty array and never reads `values`, which may then be null.
RarrayValue::RarrayValue(const double* values, int n, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(n > 0 ? new Array<double>(values, n) : new Array<double>(0)) {}

RarrayValue::RarrayValue(double* values, int n, bool owns, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(new Array<double>(values, n, owns)) {}

RarrayValue::RarrayValue(const NumVector<double>& v, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(v.size() > 0 ? new Array<double>(v.getData(), v.size()) : new Array<double>(0)) {}

RarrayValue::RarrayValue(NumVector<double>& v, bool take, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection), elements(nullptr) {
    // The size is read before drainData empties `v`; taken afterwards, or inside the same argument
    // list, it could already be 0.
    const int n = v.size();
    if (take && n > 0) {
        elements = new Array<double>(v.drainData(), n, true);
    } else {
        elements = n > 0 ? new Array<double>(v.getData(), n) : new Array<double>(0);
    }
}

RarrayValue::RarrayValue(const StringArray& texts, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(new Array<double>(texts.size)) {
    // The given mask goes in first, so the loop adds its marks to it. An element marked by the
    // mask stays null even when its text holds a number.
    setNullMask(mask);
    for (int i = 0; i < texts.size; ++i) {
        const VunString& text = texts.data[i];
        char* end = nullptr;
        // A null text is read as an empty one, since strtod needs a valid pointer. When strtod
        // finds no number it leaves `end` at `start`: "12abc" gives 12, while "abc" gives a stored
        // 0.0 with a null mark.
        const char* start = text.isNull() ? "" : text.cs();
        const double v = std::strtod(start, &end);
        const bool read = end != start;
        elements->data[i] = read ? v : 0.0;
        if (!read) setNull(i);
    }
}

RarrayValue::RarrayValue(Array<double>* adopted, VunBitSet*, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection), elements(adopted) {}

RarrayValue::RarrayValue(const Array<double>& source, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(new Array<double>(source.size)) {
    for (int i = 0; i < source.size; ++i) elements->data[i] = source.data[i];
    setNullMask(mask);
}

RarrayValue::RarrayValue(const Array<int>& source, VunBitSet* mask, unsigned flags)
    : OrdinaryArrayValue(VTRarray, flags | kFlagCollection),
      elements(new Array<double>(source.size)) {
    // Each int fits a double exactly, so no value is rounded here.
    for (int i = 0; i < source.size; ++i) elements->data[i] = source.data[i];
    setNullMask(mask);
}

RarrayValue::~RarrayValue() { delete elements; }

Value* RarrayValue::makeCopy() {
    // No mask is passed because copyArrayStateTo brings over the state kept beside the elements.
    auto* copy = new RarrayValue(*elements, nullptr, kOrdinaryFlags);
    copyArrayStateTo(copy);
    return copy;
}

RarrayValue* RarrayValue::copyForWrite(int fresh) {
    const int n = elements->size;
    // `fresh` is clamped to 0 .. n, so the copy loop stays inside both blocks. With n = 5 and
    // fresh = 2, elements 2, 3 and 4 are copied, and the caller must write 0 and 1 before anything
    // reads them.
    if (fresh >= n) fresh = n;
    if (fresh < 0) fresh = 0;
    auto* block = newPlainBlock<double>(size_t(n > 0 ? n : 0));
    for (int i = fresh; i < n; ++i) block[i] = elements->data[i];
    auto* copy = new RarrayValue(block, n, true, kOrdinaryFlags);
    copyArrayStateTo(copy);
    return copy;
}

Value* RarrayValue::makeEmpty() { return new RarrayValue(0, 0.0); }

VType RarrayValue::getType(int level) {
    if (level == 0) return VTRarray;
    return level == 1 ? VTReal : VTUnknown;
}

int RarrayValue::size(int, int) { return elements->size; }

Value* RarrayValue::at(int pos, Interpreter*) {
    if (!checkElementPosition(pos)) return nullptr;
    // Positions count from 1 while the storage and the null marks count from 0, hence pos - 1.
    Value* v = isNull(pos - 1) ? makeTypedNull(VTReal) : new RealValue(elements->data[pos - 1]);
    // The caller receives the new value with one reference already counted and has to release it.
    v->addRef();
    return v;
}

bool RarrayValue::set_at(int pos, Value* v) {
    // storeElement does the shared work and is handed the two steps that depend on the element
    // type: the conversion to a real, and the write of the number at a 0-based index.
    return storeElement(
        pos, v, VTReal, [](Value* x) { return x->asRealValue(nullptr); },
        [this](Value* x, int i) { elements->data[i] = numberOf(x); });
}

int RarrayValue::compare(int i, int j, int descending, int numeric, int nocase) {
    // Without a null mask no element is null: the look-ups are spared.
    if (nullMask != nullptr && (isNull(i) || isNull(j)))
        return BaseArrayValue::compare(i, j, descending, numeric, nocase);
    // `numeric` and `nocase` have no bearing on two plain numbers; they are only passed on to the
    // base when a null is involved.
    const int result = threeWay(elements->data[i], elements->data[j]);
    return descending ? -result : result;
}

void RarrayValue::swap(int i, int j, int rows, BaseArrayValue* other) {
    swapStored(*elements, i, j, rows, other);
}

void RarrayValue::reorder(const int* order, int n) { reorderStored(*elements, order, n); }

void RarrayValue::insertOne(int pos, double v, bool null) { insertStored(*elements, pos, v, null); }

int RarrayValue::Insert(Value* v, const char*, int at, bool) {
    // `at` is a 0-based gap: 0 inserts in front, the size (or -1) appends. Any other position
    // outside that range returns 0 and changes nothing.
    if (at == -1) at = elements->size;
    if (at < 0 || at > elements->size) return 0;
    // The sorted mark is dropped before the value's type is looked at, so it is gone even when the
    // value is then refused.
    sortedMark = 0;
    switch (v->type()) {
    case VTRarray: {
        auto* source = static_cast<RarrayValue*>(v);
        insertAllStored(*elements, *source->elements, source, at, 0.0);
        return 1;
    }
    case VTReal:
    case VTInteger: insertOne(at, numberOf(v), false); return 1;
    case VTNull: insertOne(at, 0.0, true); return 1;
    default: break;
    }
    // Arrays of other types are refused before the conversion, so only single values reach it.
    if (v->isArray()) return 0;
    ValueRef converted = heldConversion(v, v->convert(VTReal, nullptr));
    // A conversion without a result inserts nothing and returns 0, unlike one that yields
    // something other than a real, which inserts a null element.
    if (!converted) return 0;
    if (converted->type() == VTReal) {
        insertOne(at, numberOf(converted.get()), false);
    } else {
        insertOne(at, 0.0, true);
    }
    return 1;
}

bool RarrayValue::Delete(int pos, int count, int rows) {
    return deleteStored(*elements, pos, count, rows);
}

void RarrayValue::appendNull() { insertOne(elements->size, 0.0, true); }

bool RarrayValue::InsertFrom(BaseArrayValue* source, int sourcePos, int at) {
    // The direct path reads the source's block as doubles, so it is open to real arrays only;
    // other types go element by element through the base or however it handles them.
    if (source->type() != VTRarray) return BaseArrayValue::InsertFrom(source, sourcePos, at);
    return insertFromStored(*elements, *static_cast<RarrayValue*>(source)->elements, source,
                            sourcePos, at);
}

bool RarrayValue::appendRows(BaseArrayValue* source, const int* rows, int n) {
    if (source->type() != VTRarray) return BaseArrayValue::appendRows(source, rows, n);
    return appendStoredRows<double>(*elements, *static_cast<RarrayValue*>(source)->elements, source,
                                    rows, n, 0.0);
}

int RarrayValue::compareKey(int i, Value* key) {
    switch (key->type()) {
    case VTInteger:
    case VTReal:
        // A null element ranks below every number, and two nulls are equal. Integer keys are
        // compared as doubles, so element 3.5 is weighed against 3.0 for the key 3. Keys of other
        // types are not converted and give -1.
        if (isNull(i)) return -1;
        return threeWay(elements->data[i], numberOf(key));
    case VTNull: return isNull(i) ? 0 : 1;
    default: return -1;
    }
}

int RarrayValue::compareKey(int i, BaseArrayValue* other, int j) {
    if (other->type() != VTRarray) return BaseArrayValue::compareKey(i, other, j);
    return threeWay(elements->data[i], static_cast<RarrayValue*>(other)->elements->data[j]);
}

Value* RarrayValue::length() {
    return new RealValue(euclideanNorm(elements->data, elements->size));
}

void RarrayValue::AbsItem(int i) {
    if (i < 0 || i >= elements->size) return;
    // The change is noted before the write; a position outside the array returns earlier and notes
    // nothing.
    noteChange();
    elements->data[i] = std::fabs(elements->data[i]);
}

VunString RarrayValue::itemAsString(int position, const char* format, int) {
    if (isNull(position)) return "null";
    // A format from a script that does not fit the element type would make
    // the formatter read what was never passed.
    const bool usable =
        format != nullptr && format[0] != '\0' && validFormat(format, VTReal, nullptr);
    // A usable format wins over the exact setting, which only replaces the default. That default,
    // "%g", keeps six significant digits: 1234567 becomes 1.23457e+06.
    if (!usable && exactRealsOn()) return roundTripText(elements->data[position]);
    return VunString::printf(usable ? format : "%g", elements->data[position]);
}

double& RarrayValue::q(int i) {
    VUN_CHECK(i >= 0 && i < size(0, -1));
    // The reference points into the element block, so it must not be kept across anything that may
    // replace the block. A write through it neither calls noteChange nor clears a null mark.
    return elements->data[i];
}

Value* RarrayValue::At(Value* index, Interpreter* I) { return numericAt(this, index, I); }

Value* RarrayValue::convertToString(const VunString& translate) {
    return textPictureValue(elements->data, elements->size, translate);
}

int RarrayValue::index(double v) {
    for (int i = 0; i < elements->size; ++i) {
        // The comparison is exact, without a tolerance: a NaN is never found, and 0.0 also matches
        // -0.0. In {4, 7, 7} a search for 7 returns 2.
        if (elements->data[i] == v) return i + 1;
    }
    return 0;
}

// ---- conversions and fixed texts --------------------------------------------------------------

Value* RarrayValue::asIarrayValue(Interpreter*) { return new IarrayValue(*elements, nullMask); }
// A new array is made although the type already fits, so the result is never this object itself.
Value* RarrayValue::asRarrayValue(Interpreter*) { return new RarrayValue(*elements, nullMask); }

Value* RarrayValue::asSarrayValue(Interpreter*) { return new SarrayValue(*elements, nullMask); }

Value* RarrayValue::asMatrixValue(Interpreter*) { return new MatrixValue(*elements, 0); }

Value* RarrayValue::appendCol(Value* x, const char* name, const char* format) {
    if (x->type() != VTMatrix) return BaseArrayValue::appendCol(x, name, format);
    const FloatMatrix& other = static_cast<MatrixValue*>(x)->floatMatrix();
    // The check comes before the new matrix is made, so the failing path has nothing to free.
    if (other.sizeRow != elements->size) {
        vun_wrer("wrong dimension\n");
        return nullptr;
    }
    // The 1 lays the elements out as a column, where the 0 in asMatrixValue makes a row. Three
    // elements joined with a 3 by 2 matrix give a 3 by 3 one.
    auto* joined = new MatrixValue(*elements, 1);
    joined->floatMatrix().appendCol(&other);
    return joined;
}

VunString RarrayValue::getTypePrefix() { return "#>R"; }
VunString RarrayValue::getDefFileName() { return "rarray"; }
VunString RarrayValue::getDefName() { return "R_out"; }
bool RarrayValue::isBinWritable() { return true; }
bool RarrayValue::isTextWritable() { return true; }

bool RarrayValue::sortStorage(bool descending, bool nocase) {
    noteChange();
    // The bounds are the first and last index, both included, so an empty array passes 0 and -1.
    hsort(elements->data, 0, elements->size - 1, descending, nocase, nullptr);
    return true;
}
