// BaseArrayValue: the base of every array-like script value (typed arrays,
// collections, arrays, tables). It holds what they all share: the loop
// levels of `for` over the value, the sorted mark, the per-element null
// mask, the link to the table that holds the array as a column, the
// item-change function; and it implements, against the element interface of
// Value only (size, at, set_at, Insert, Delete, compare, compareKey,
// makeEmpty, makeCopy), whatever does not depend on how elements are stored.
// OrdinaryArrayValue is the common base of the four typed arrays.
//
// Positions: script-facing operations take 1-based positions; Delete,
// isNull, setNull, clearNull, compare, compareKey, swap, nameAt take 0-based.
#pragma once

#include <memory>
#include <utility>

#include "base/vunbitset.h"
#include "containers/array.h"
#include "values/values.h"

#include <memory>
#include <vector>

// Position codes of script indexes besides a negative -k (length minus k).
inline constexpr int kLastPosition = 0x7fffffff;     // the last element
inline constexpr int kFromEndPosition = 0x40000000;  // bit: counted from the end

// Normalises a `from`:`to` range against `len` (negative, last and
// end-relative forms; with `clamp` a `to` beyond `len` becomes `len`) and
// tells whether it is usable: an empty range (`to` < `from`) is usable when
// `from` <= len + 1, any other when 1 <= from <= len and to <= len. `from`
// and `to` keep their normalised values in every case.
bool checkRange(int& from, int& to, int len, bool clamp);

// Normalises a range cyclically (matrix rows, query tables): 0 stands for
// `len`, positions wrap modulo `len`. False only for `len` 0.
bool normRange(int& from, int& to, int len);

// Normalises one 1-based position against `len` (negative, last and
// end-relative forms); true when it then lies in 1..len.
bool normPosition(int& pos, int len);

// The position code naming element `pos` of `len` that a script's integer
// index gives. Positions from 0x40000000 up are what they say, not the
// codes of the last and the end-relative positions: inside the array they
// are given as the code of the same element; past the end (or beyond 32
// bits) as 0, which names no element. Below that, the position itself.
int scriptPosition(long pos, int len);

class ColumnIndex;
class IarrayValue;
class LarrayValue;
class LogicalValue;

// The operator functions of element-wise operations.
using ElementOp = Value* (*)(Value*, Value*, Interpreter*);
// Called at every exchange of a sort with the two positions and its data.
using SwapCallback = void (*)(int i, int j, void* data);

class BaseArrayValue : public Value {
public:
    // Levels of nested `for` loops one value keeps.
    static constexpr int kLoopLevels = 10;

    // No mask, no table link, no item-change function, sorted mark 0.
    BaseArrayValue(VType type, unsigned flags);
    ~BaseArrayValue() override;

    // ---- state shared by every array ----
    int getSortedMark() const { return sortedMark; }
    // Counts the changes to the elements, their null marks and their order,
    // so that a table's column index can tell it is out of date.
    unsigned changeCount() const { return changeCount_; }
    void noteChange() { ++changeCount_; }
    void setSortedMark(int mark) { sortedMark = static_cast<unsigned char>(mark); }
    // The null mask (bit i: element i is null); null before the first null.
    const VunBitSet* getNullMask() const { return nullMask; }
    // Replaces the mask by a copy of `mask` (none for null).
    void setNullMask(const VunBitSet* mask);
    Value* itemChangeFunction() const { return rare_ != nullptr ? rare_->itemChangeFn : nullptr; }
    // Holds `fn` (one reference) as the item-change function; null drops it.
    void setItemChangeFunction(Value* fn);

    // Links the array as column `column` (1-based) of `table`, or unlinks it
    // when `table` is null. The array holds one reference on the table, and
    // carries flag 0x80000, only when nothing else holds the table (its count
    // is 0 or 1), so that no reference cycle arises. `tag` is stored only.
    void setOfTable(Value* table, int column, int tag);
    int getTableTag() const { return rare_ != nullptr ? rare_->tag : 0; }

    // Makes this array's mask the `n` bits of `mask` from `from` (a slice
    // read from another array's mask).
    void takeMaskSlice(const VunBitSet& mask, int from, int n);
    // Marks null every element among the first `count` that `other` marks
    // null (the union of the masks over the common positions).
    void uniteNulls(BaseArrayValue* other, int count);
    // The byte length of the text (asString) of element `pos` (1-based); 0
    // for an empty array or an element that cannot be read.
    int itemWidth(int pos);
    // Appends null elements until the array has `n`; a table column pads
    // every other column of its table the same way.
    void appendNullUpTo(int n);

    // ---- Value operations every array overrides ----
    Value* OfTable() override;
    int IndInTable() override;
    int numInd() override;
    bool isArray() override;
    Value* asArray() override;
    Value* getValue(Interpreter* I) override;
    void setNull(int index) override;
    void clearNull(int index) override;
    bool isNull(int index) override;
    const char* nameAt(int index) override;
    // Reading, assigning and deleting through one index value: a range
    // `from:to` (or outside it, when excluding), an integer array of
    // positions (or the positions it does not list, when excluding), a
    // logical array mask, a logical value's bits (the first element with
    // the highest bit), a function (the elements `Filter` selects), an
    // integer position (1-based, position codes allowed) or a name (an
    // element's, "onItemChange", "loop_ind", "attlist"). Read results carry
    // one reference for the caller.
    Value* At(Value* index, Interpreter* I) override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool deleteIndValue(Value* index) override;
    bool deleteIndValue(int n, Value** indexes) override;
    // The null ordering shared by the typed compares: both null 0, a null
    // first element -1, else 1; negated when `descending`.
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    // Without a key the element count; else how many elements equal `key`.
    Value* nof(Value* key) override;
    bool Delete(int from, int count, int rows) override;
    // A selection of the elements for which `fn` answers true (a value
    // converted by asLogicalValue otherwise); null when `fn` answers none.
    Value* Filter(Value* fn, Interpreter* I) override;
    // The answers of `fn` for every element in a new array whose kind the
    // first answer fixes (integer, logical, real, string; else a general
    // array); untyped answers are left out; null when `fn` answers none.
    Value* ForEach(Value* fn, Interpreter* I) override;
    Value* Collect(Value* fn, Interpreter* I) override;
    // Runs `fn` on every element: the shared true, or null when `fn`
    // answers none.
    Value* Each(Value* fn, Interpreter* I) override;
    // Membership, this array being the receiver: a single value gives the
    // shared true when an element equals `x`, else the shared false; an
    // array `x` gives a selection of the elements of `x` this array holds
    // (one walk when both are sorted ascending).
    Value* in(Value* x) override;
    // Element-wise arithmetic through the operator functions (make_op);
    // the typed arrays give their common cases fast paths.
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    Value* power(Value* x) override;
    // Comparisons (make_comp_op): with an array, the shared true or false;
    // with one value, a selection of the elements that compare so.
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* lse(Value* x) override;
    Value* gte(Value* x) override;
    Value* match(Value* x) override;
    // In-place element-wise operations (make_inplace_op); this array.
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* andAssign(Value* x, Interpreter* I) override;
    Value* orAssign(Value* x, Interpreter* I) override;
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    int getCurrentIndex() override;
    int outerLoopIndex(int levelsOut) override;
    Value* outerLoopItem(int levelsOut, Interpreter* I) override;
    void upLevel() override;
    Value* asLogicalValue(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    Value* asStringValue(Interpreter* I) override;
    // A new collection holding the elements in order, without names.
    Value* asCollectionValue(Interpreter* I) override;
    // A new table whose one column "A" is this array (a copy when anything
    // else holds it, so that the table never changes the array).
    Value* asTableValue(Interpreter* I) override;
    VunString objInfo() override;
    bool showExtraInList() override;
    // "{ ", each element (fetched by position) as its asString(format,
    // null), separated by `format2` ("," when null or empty), " }".
    VunString asString(const char* format, const char* format2) override;
    // "{ ", the first element ("name=" before it when it has a name) as its
    // asShortString(format), then " }" for at most one element, else ", ...}".
    VunString asShortString(char* format) override;
    // show with the empty name, no format, no separator, no header.
    void print() override;
    // The brace form: "{", each element (its name and "=" first when it
    // has one) written in style 1, "," between, "}". Styles other than 1
    // and 2 are refused with a message.
    bool write(VunOut& out, const char* name, const char* format, const char* separator,
               bool header, RWStyle style) override;
    // Runs the item-change function before an element store: without one,
    // or for a null `v` without `op`, the change is allowed; otherwise the
    // function gets (this array, v or op(this, v), index) and vetoes the
    // change only by answering the shared false value. `op` is an operator
    // function `Value* (*)(Value*, Value*, Interpreter*)` or null.
    bool OnItemChange(Value* index, Value* v, void* op) override;
    // Two table columns: the join of their tables on them (`op` the join
    // kind's word number, `keys` the optional result columns, `flag` only
    // the left rows without partner). A table operand: "not implemented".
    Value* join(Value* x, int op, CollectionValue* keys, Interpreter* I, bool flag) override;
    // This array and `x` (an array of the same count, or a table of that
    // many rows) side by side as a new table; this column is named
    // `format`, the other `name` (an empty name: the first free column
    // name).
    Value* appendCol(Value* x, const char* name, const char* format) override;
    // The owning table's index on this column, or null.
    ColumnIndex* getTableIndex();

    // ---- operations added by the array base, in slot order ----
    // The owning table's name of this column; "" without a table.
    virtual VunString column_name();
    // A new array of this array's kind holding f(element p, operand p) for
    // p = 1.. while both have one (the operand is element p of an array
    // `other`, else `other`); null when an element operation gives none.
    virtual Value* make_op(Value* other, ElementOp f);
    // The same walk storing each result back into this array; this array,
    // or null at the first failing element (earlier stores stay).
    virtual Value* make_inplace_op(Value* other, ElementOp f);
    // Comparison `op` (OpEq, OpLs, OpGt, OpLse, OpGte, OpMatch): an array
    // `other` of the same count compares true unless one element pair
    // compares false (other counts: false; a match needs every pair to
    // match, an empty matched text is no match); one value gives a selection of
    // the elements that compare so, by halving when the array is sorted.
    virtual Value* make_comp_op(Value* other, int op);
    // The array-with-array case of make_comp_op: whether `other` has as
    // many elements and no element pair compares false by `op`. Collections
    // held inside both are compared by a walk with a stack of its own rather
    // than by recursion, so values nested 100,000 deep compare.
    bool allElementsCompare(Value* other, int op);
    // Appends one null element.
    virtual void appendNull();
    // Keep the owning table's index on this column exact after element
    // `row` (0-based) changed or is about to be deleted: the index is
    // rebuilt at its next use.
    virtual void updateIndex(int row);
    virtual void deleteIndex(int row);
    // 0 when the elements are not in one order, 2 when they descend, else
    // 1 (all equal, empty and one element included).
    virtual int guessSort();
    // Sorts in place and answers the new sorted mark (2 descending, else
    // 1; 0 for an empty array, or when `compareFn` gave no integer, which
    // leaves the array partly sorted). Nulls come first ascending. Each
    // array or table in the null-terminated `companions` is permuted alike,
    // `onSwap` (may be null) hears every exchange. `compareFn` (a script
    // function of two elements answering an integer) replaces the order.
    // Plain integer, real and string arrays sort their storage directly.
    virtual int Sort(int descending, int numeric, int nocase, Value** companions, Interpreter* I,
                     Value* compareFn, SwapCallback onSwap, void* onSwapData);
    // Removes each element equal to the one before it, in place, and the
    // same positions of every array among `companions`.
    virtual void Unique(int flag, int flag2, Value** companions, Interpreter* I);
    // The first element of every run (sorted) or the first occurrences
    // (unsorted) as a new array; a table column gives its table's rows.
    virtual Value* Unique(Interpreter* I);
    // Inserts element `sourcePos` (1-based) of `source` at `at` (0-based,
    // -1 appends) through Insert; resets the sorted mark.
    virtual bool InsertFrom(BaseArrayValue* source, int sourcePos, int at);
    // Appends the elements of `source` at the 0-based `rows` (`n` of them,
    // in that order; -1 appends a null element) with their null marks, the
    // same as InsertFrom (and appendNull for -1) row by row would: an
    // element that does not copy (a row outside `source`) is left out and
    // the answer is false, the others are appended. The
    // typed arrays copy a source of their own kind in one pass (strings by
    // reference count): the gather that makes selections, joins and
    // permuted columns. O(n).
    virtual bool appendRows(BaseArrayValue* source, const int* rows, int n);
    // Replaces element `pos` by element `sourcePos` of `source` (both
    // 1-based) through set_at; with `op` by op(current element, source
    // element), a failing `op` failing the update. Resets the sorted mark.
    virtual bool UpdateFrom(int pos, BaseArrayValue* source, int sourcePos, ElementOp op);
    // Element `i` (0-based) against `key`: 0 equal, -1 less, 1 otherwise.
    virtual int compareKey(int i, Value* key);
    virtual int matchKey(int i, Value* key, int flag);
    // Element `i` of this array against element `j` (0-based) of `other`.
    virtual int compareKey(int i, BaseArrayValue* other, int j);
    // 1-based positions of the first smallest and largest elements that are
    // not null (0 when there is none); Min and Max give those elements
    // (count 0), or an untyped null when there is none.
    virtual int minInd();
    virtual int maxInd();
    virtual Value* Min();
    virtual Value* Max();
    // Replaces element `i` (0-based) by its absolute value: nothing here.
    virtual void AbsItem(int i);
    virtual void Abs();
    // True when an element equals `key`; `pos` receives its 0-based place.
    // A linear scan when the array is not sorted and `binary` is false
    // (`pos` unchanged when absent); otherwise halving in the sort order,
    // giving the first equal element, or the place where `key` would stand.
    virtual bool Search(Value* key, int& pos, bool binary);
    // Rearranges the elements, with their null marks, so that element k
    // (0-based) becomes the old element order[k]; `order` is a permutation
    // of 0..n-1 and `n` the element count (any other `n` changes nothing).
    // A table rearranges its rows. The typed arrays move their storage
    // once; the default goes through `swap` along the cycles of `order`.
    virtual void reorder(const int* order, int n);
    // `at` of the position `pos` a script's integer index gives (see
    // `scriptPosition`); past the end, the range error names `pos`.
    Value* atScriptPosition(long pos, Interpreter* I);

protected:
    // Sorts the element storage directly (integer, real and string arrays);
    // false when the array has no such storage.
    virtual bool sortStorage(bool descending, bool nocase);
    // The index kinds of At and setIndValue; read results are new values
    // (count 0), null after the message of the failure.
    Value* readRange(RangeValue* range);
    // A new array of this kind (makeEmpty) holding the elements at the
    // 0-based `rows` that copy (count 0).
    Value* gathered(const std::vector<int>& rows);
    Value* readPositions(IarrayValue* list);
    Value* readMask(LarrayValue* mask);
    Value* readBits(LogicalValue* bits);
    Value* readName(Value* index, Interpreter* I);
    // `set_at` of the position `pos` a script's integer index gives (see
    // `scriptPosition`); one from 0x40000000 up past the end grows the
    // array to it; EOutOfMemory when it cannot.
    bool assignPosition(long pos, Value* v);
    bool assignRange(RangeValue* range, Value* v);
    bool assignPositions(IarrayValue* list, Value* v);
    bool assignMask(LarrayValue* mask, Value* v);
    // Sets in `mask` the bits of the elements of this sorted array that
    // compare with `key` by `op`, from the place `Search` finds.
    void selectSorted(Value* key, int op, VunBitSet& mask);
    // Gives `copy` this array's null mask, sorted mark and a copy of the
    // attribute list: the state every makeCopy carries over.
    void copyArrayStateTo(BaseArrayValue* copy);
    // Moves mask bits from `pos` up by `n` (an insertion at `pos`).
    void shiftMaskUp(int pos, int n);
    // Removes `n` mask bits at `pos` (a deletion).
    void removeMaskBits(int pos, int n);
    // Grows the mask to `n` bits when there is one.
    void resizeMask(int n);
    // Swaps mask bits i and j when there is a mask (sized to `count` first).
    void swapMaskBits(int i, int j, int count);
    // Rearranges the mask bits of `n` elements by `order` (see reorder).
    void reorderMask(const int* order, int n);

    // The position step of every typed `at`: normalises `pos`; outside
    // 1..count the range error and false.
    bool checkElementPosition(int& pos);
    // The common steps of a typed `set_at`: resets the sorted mark,
    // normalises `pos` (below 1: the range error), extends with nulls beyond
    // the end only for a value of the array's element type `own`, marks a
    // null value null (its stored value kept). Any other value is first
    // made typed by `typed(v)` (a new value or null). `store(value, i)`
    // stores a value of type `own` at 0-based `i`; its null mark is cleared.
    template <class Convert, class Store>
    bool storeElement(int pos, Value* v, VType own, Convert typed, Store store) {
        sortedMark = 0;
        noteChange();
        normPosition(pos, size(0, -1));
        if (pos < 1) return rangeError(pos, false);
        if (pos > size(0, -1)) {
            if (v->type() != own) return rangeError(pos, false);
            appendNullUpTo(pos);
        }
        if (v->type() == VTNull) {
            setNull(pos - 1);
            return true;
        }
        ValueRef value = v->type() == own ? ValueRef(v) : ValueRef(typed(v));
        if (!value || value->type() != own) return false;
        store(value.get(), pos - 1);
        clearNull(pos - 1);
        return true;
    }

    // Element storage steps shared by the typed arrays over an Array<T>.
    // Inserts `v` at `pos` (0..count), moving the mask along; marks it null.
    template <class T>
    void insertStored(Array<T>& storage, int pos, const T& v, bool null) {
        noteChange();
        shiftMaskUp(pos, 1);
        storage.insertAt(pos, v);
        if (null) setNull(pos);
    }
    // Appends `v` after the last element, not null. Without a null mask
    // there is no bit to make room for: the value goes straight in.
    template <class T>
    void appendStored(Array<T>& storage, const T& v) {
        if (nullMask != nullptr) {
            insertStored(storage, storage.size, v, false);
            return;
        }
        noteChange();
        storage.append(T(v));
    }
    // InsertFrom between two arrays of one kind: element `sourcePos`
    // (1-based) of `source` (the storage of `from`) with its null mark at
    // `at` (0-based, -1 appends).
    template <class T>
    bool insertFromStored(Array<T>& storage, const Array<T>& source, BaseArrayValue* from,
                          int sourcePos, int at) {
        if (at == -1) at = storage.size;
        if (at < 0 || at > storage.size) return false;
        if (sourcePos < 1 || sourcePos > source.size) return false;
        sortedMark = 0;
        insertStored(storage, at, source.data[sourcePos - 1], from->isNull(sourcePos - 1));
        return true;
    }
    // appendRows between two arrays of one kind: `source` is the storage of
    // `from` (which may be this array), `nullValue` the stored value of an
    // appended null. Anything the one pass cannot copy exactly (a row
    // outside, a mask of another length than the elements) goes element by
    // element.
    // `ahead(element)` is told of each source element a few rows before it
    // is copied (strings prefetch their shared header, whose count the copy
    // raises).
    struct NothingAhead {
        template <class T>
        void operator()(const T&) const {}
    };
    template <class T, class Ahead = NothingAhead>
    bool appendStoredRows(Array<T>& storage, const Array<T>& source, BaseArrayValue* from,
                          const int* rows, int n, const T& nullValue, Ahead ahead = {}) {
        for (int k = 0; k < n; ++k) {
            if (rows[k] < -1 || rows[k] >= source.size)
                return BaseArrayValue::appendRows(from, rows, n);
        }
        if (nullMask != nullptr && nullMask->size() != storage.size)
            return BaseArrayValue::appendRows(from, rows, n);
        sortedMark = 0;
        noteChange();
        const int base = storage.size;
        storage.reserve(base + n);
        const VunBitSet* marks = from->getNullMask();
        const int marked = marks != nullptr ? marks->size() : 0;
        const unsigned* cells = marks != nullptr ? marks->getData() : nullptr;
        auto isNullRow = [&](int r) {
            constexpr int kBits = VunBitSet::kBitsInCell;
            return r < 0 || (r < marked && ((cells[r / kBits] >> (r % kBits)) & 1u) != 0);
        };
        bool anyNull = false;
        constexpr int kAhead = 16;
        for (int k = 0; k < n; ++k) {
            if (k + kAhead < n && rows[k + kAhead] >= 0) ahead(source.data[rows[k + kAhead]]);
            const int r = rows[k];
            storage.data[base + k] = r < 0 ? nullValue : source.data[r];
            anyNull = anyNull || isNullRow(r);
        }
        storage.size = base + n;
        if (nullMask == nullptr && !anyNull) return true;
        // One element by one would make the mask at the first null and grow
        // it with every element after: it ends as long as the elements.
        if (nullMask == nullptr) nullMask = new VunBitSet(base + n, 0);
        nullMask->resizeDataSafe(base + n, false);
        nullMask->refData();
        // The source may be this array: its mask has just been resized.
        if (marks != nullptr) cells = marks->getData();
        for (int k = 0; k < n; ++k) {
            if (isNullRow(rows[k])) nullMask->qSetBit(base + k);
        }
        return true;
    }
    // Inserts every element of `source` (the storage of `from`, which may be
    // this array) at `at`; a null element is stored as `nullValue`.
    template <class T>
    void insertAllStored(Array<T>& storage, const Array<T>& source, BaseArrayValue* from, int at,
                         const T& nullValue) {
        const Array<T> items(source);  // a fixed copy: `source` may be `storage`
        for (int k = 0; k < items.size; ++k) {
            const bool null = from->isNull(k);
            insertStored(storage, at + k, null ? nullValue : items.data[k], null);
        }
    }
    // Removes `count` elements from `pos`, or whole table rows for a table
    // column when `rows` is set.
    template <class T>
    bool deleteStored(Array<T>& storage, int pos, int count, int rows) {
        if (count == 0) return true;
        if (rows && ownerTable() != nullptr) return ownerTable()->Delete(pos, count, rows);
        if (!storage.Delete(pos, count)) return false;
        noteChange();
        removeMaskBits(pos, count);
        return true;
    }
    // Exchanges elements i and j with their null marks, or whole table rows
    // for a table column when `rows` is set.
    template <class T>
    void swapStored(Array<T>& storage, int i, int j, int rows, BaseArrayValue* other) {
        if (rows && ownerTable() != nullptr) {
            ownerTable()->swap(i, j, rows, other);
            return;
        }
        noteChange();
        swapMaskBits(i, j, storage.size);
        T held = storage.data[i];
        storage.data[i] = storage.data[j];
        storage.data[j] = held;
    }

    // Rearranges the `n` stored elements and their null marks by `order`
    // (see reorder): each element is moved once.
    template <class T>
    void reorderStored(Array<T>& storage, const int* order, int n) {
        if (n != storage.size || n < 2) return;
        noteChange();
        reorderMask(order, n);
        const auto held = std::make_unique<T[]>(std::size_t(n));
        for (int k = 0; k < n; ++k) held[std::size_t(k)] = std::move(storage.data[k]);
        for (int k = 0; k < n; ++k) storage.data[k] = std::move(held[std::size_t(order[k])]);
    }

    // What only a table's column, an array with an item-change function or
    // a value in nested loops over itself has, in a block made when first
    // needed: plain strings and collections, the most numerous arrays, do
    // not carry it.
    struct RareState {
        Value* table = nullptr;         // the table holding this array as a column
        Value* itemChangeFn = nullptr;  // held with one reference
        // The outer loop levels' positions, outermost first (kLoopLevels - 1).
        std::unique_ptr<int[]> outerLoopPos;
        int column = 0;              // 1-based column in `table`
        int tag = 0;                 // third argument of setOfTable, stored only
        bool holdsTableRef = false;  // one reference held on `table`
    };

    // The table holding this array as a column, or null.
    Value* ownerTable() const { return rare_ != nullptr ? rare_->table : nullptr; }
    // The 1-based column in ownerTable(); 0 when not a column.
    int tableColumn() const { return rare_ != nullptr ? rare_->column : 0; }

    // The loop state is kept small, as every string and collection carries
    // it: the innermost level's position inline, the outer levels' in the
    // rare state. The small fields come last, so that a subclass may place
    // a byte of its own in the tail padding.
    VunBitSet* nullMask = nullptr;     // owned; bit i: element i is null
    std::unique_ptr<RareState> rare_;  // null until first needed (see RareState)
    int loopPos_ = 0;                  // 0-based position of the innermost open loop
    unsigned changeCount_ = 0;         // see changeCount
    unsigned char loopDepth = 0;       // open loop levels (at most kLoopLevels)
    unsigned char sortedMark = 0;      // 0 unknown, 1 ascending, 2 descending

private:
    // Drops the reference on the owning table (unlinking the table first
    // when it is itself a referencing column).
    void dropTableRef();
    // The link block, made at the first call.
    RareState& rareState();
};

// Unlinks `array` from its table when the table is alive (count above 0)
// and nothing but the table and one holder keep the array (count at most
// 2): the callback of a column's reference drop.
void onDecRefCallBack(BaseArrayValue* array);

// The common base of the integer, real, string and logical arrays.
class OrdinaryArrayValue : public BaseArrayValue {
public:
    OrdinaryArrayValue(VType type, unsigned flags) : BaseArrayValue(type, flags) {}

    // Insert at the end, into this array when nothing else holds it, else
    // into a copy; the receiver, or null when the insertion is refused.
    Value* append(Value* x) override;
    // Insert at the end of this array; this array, or null when refused.
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;

    // The "vun" style.
    RWStyle default_style() override;
    // The typed text writer: with an array `format` (see
    // parse_array_format) its prefix, each element by its conversion with
    // lead and separator parts between, its suffix; a conversion that does
    // not fit the element type warns and takes the element type's default.
    // Without a format, style 1 writes "{", the elements by the default
    // conversion separated by ",", "}"; other styles separate by
    // `separator` (a line feed when empty) and end with a line feed; with
    // `header` the type prefix, a blank and `name` come first on a line.
    bool write(VunOut& out, const char* name, const char* format, const char* separator,
               bool header, RWStyle style) override;
    // An element read from a typed array is a new value, so an in-place
    // operation on it cannot reach the array: all answer failure.
    Value* addAssignInd(Value* x, Value* index, Interpreter* I) override;
    Value* subAssignInd(Value* x, Value* index, Interpreter* I) override;
    Value* mulAssignInd(Value* x, Value* index, Interpreter* I) override;
    Value* divAssignInd(Value* x, Value* index, Interpreter* I) override;
    Value* andAssignInd(Value* x, Value* index, Interpreter* I) override;
    Value* orAssignInd(Value* x, Value* index, Interpreter* I) override;
    Value* appendAssignInd(Value* x, Value* index, Interpreter* I) override;

    // The text of element `position` (0-based); "null" for a null element.
    virtual VunString itemAsString(int position, const char* format, int style) = 0;
};

// -1, 0 or 1 as `a` is below, equal to or above `b` (0 when unordered).
template <class T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}
