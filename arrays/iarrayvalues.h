// IarrayValue: the script type "iarray" (type 'I'), an ordered list of
// 32-bit integers with per-element null marks; the commonest index and
// result type of the language.
#pragma once

#include "arrays/basearrayvalues.h"
#include "containers/array.h"

template <class T>
class NumVector;
class RarrayValue;
class StringArray;

class IarrayValue : public OrdinaryArrayValue {
public:
    using Element = int;

    // `n` elements, all `value`; -1 gives an array without an element block.
    IarrayValue(int n, int value, unsigned flags = kOrdinaryFlags);
    // A copy of the `n` values at `values` (capacity exactly n).
    IarrayValue(const int* values, int n, unsigned flags = kOrdinaryFlags);
    // Adopts `adopted` (owned from now on); no mask is taken.
    IarrayValue(Array<int>* adopted, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // A copy of `source` (its capacity) and of `mask` when given.
    IarrayValue(const Array<int>& source, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // Adopts the caller's block of `n` values as it is (capacity n), freeing
    // it on destruction when `owns`.
    IarrayValue(int* values, int n, bool owns, unsigned flags = kOrdinaryFlags);
    // Each real rounded half up, floor(x + 0.5); a NaN, an infinity or a
    // real beyond the 32-bit range gives a null element (stored 0). A copy
    // of `mask`.
    IarrayValue(const Array<double>& source, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // The elements v[i] + `offset`.
    IarrayValue(const NumVector<int>& v, int offset, unsigned flags = kOrdinaryFlags);
    // A copy of `mask`, then each text read as a base-10 integer (a real
    // text rounded); a text that does not read gives a null element.
    IarrayValue(const StringArray& texts, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    ~IarrayValue() override;

    // The stored value of element `i` (0-based, inside the array).
    int item(int i) const { return elements->data[i]; }
    const Array<int>& storage() const { return *elements; }
    // Appends `v` as a new last element (not null).
    void appendItem(int v) { appendStored(*elements, v); }
    // Set by the interpreter's negated index: the array then selects the
    // positions it does not list.
    bool isExcluding() const { return excluding != 0; }
    void setExcluding(bool on) { excluding = on ? 1 : 0; }

    Value* makeCopy() override;
    Value* makeEmpty() override;
    VType getType(int level) override;
    int size(int dimension, int part) override;
    // A new integer (from `I`'s pool when given), a null carrying 'i' for a
    // null element, or null after the range error.
    Value* at(int pos, Interpreter* I) override;
    // "{ ", each element by `format` when it fits the element type (else
    // the type's default), "null" for a null one, separated by `format2`
    // ("," when null or empty), " }".
    VunString asString(const char* format, const char* format2) override;
    // An integer beyond 32 bits is never cut to its low bits: a table
    // column widens to a long array inside its table and takes it there;
    // any other array refuses it with a message (a variable widens the
    // array it holds before it stores, see `needsLongs`).
    bool set_at(int pos, Value* v) override;
    // The array base's assignment; a value that `needsLongs` on a table
    // column first widens the column in its table, which then takes it.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using BaseArrayValue::setIndValue;
    // Appends `x` in place; a value that `needsLongs` answers a new long
    // array of the elements with `x` appended (a table column refuses it).
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    void reorder(const int* order, int n) override;
    int Insert(Value* v, const char* name, int at, bool flag) override;
    bool Delete(int pos, int count, int rows) override;
    VunString getTypePrefix() override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    Value* asLarrayValue(Interpreter* I) override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: the typed-array body (sorted mark, count, optional null mask,
    // the 32-bit elements).
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;
    void appendNull() override;
    bool InsertFrom(BaseArrayValue* source, int sourcePos, int at) override;
    bool appendRows(BaseArrayValue* source, const int* rows, int n) override;
    int compareKey(int i, Value* key) override;
    int compareKey(int i, BaseArrayValue* other, int j) override;
    void AbsItem(int i) override;
    // The Euclidean norm of the stored elements (nulls count with their
    // stored value) as a new real value.
    Value* length() override;
    VunString itemAsString(int position, const char* format, int style) override;

    // Range and position reads have fast paths (a range copies one block);
    // every other index goes to the array base.
    Value* At(Value* index, Interpreter* I) override;
    // Integer arrays and integers combine over the raw blocks: an unheld
    // left operand (count below 2) changes in place, a held one is copied;
    // a real operand gives a real array. Null marks of two arrays unite;
    // the result keeps the left operand's count. Results are exact: when
    // one does not fit 32 bits, the answer is a new long array (an array
    // of 64-bit integers) and an unheld left operand may have changed.
    // `sub` by anything but an integer or integer array takes the general
    // path (an integer result).
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    // As `mul`; a zero divisor reports "division be zero" and fails before
    // anything is divided. Quotients truncate toward zero.
    Value* div(Value* x) override;
    // Every element negated (exact, as `add`).
    Value* neg() override;
    // With an integer array: true when both have one count and every
    // element is at least its counterpart.
    Value* match(Value* x) override;
    // Element sums in place with an integer array (its null marks added) or
    // an integer; anything else through the general in-place operation. A
    // sum beyond 32 bits answers a new long array (this array then holds
    // part of the sums).
    Value* addAssign(Value* x, Interpreter* I) override;
    bool UpdateFrom(int pos, BaseArrayValue* source, int sourcePos, ElementOp op) override;
    // The text picture of the elements over `translate` (see textPicture);
    // an empty `translate` reports "empty s_translateString" and gives null.
    Value* convertToString(const VunString& translate);

    // Whether storing `v` into an integer array needs 64-bit elements: an
    // integer beyond 32 bits, or a collection or array of values holding
    // one (a long array).
    static bool needsLongs(Value* v);
    // A new long array (an array of 64-bit integers) of the elements, with
    // their null marks; no reference held.
    Value* widened();

    // The 1-based position of the first element equal to `v`; 0 when none.
    int index(int v);
    // Appends from, from + 1, ..., to when from <= to; nothing when `to` is
    // 0 or below `from`.
    void make_count(int from, int to);

protected:
    bool sortStorage(bool descending, bool nocase) override;

private:
    // The common body of add, sub, mul and div with an integer array, a
    // real array, an integer or a real (`wideOp` the integer operation in
    // 64 bits); null for other operands.
    template <class WideOp, class RealOp>
    Value* arithmetic(Value* x, WideOp wideOp, RealOp realOp);
    // The elements combined by `op` with `right(i)` over the first `count`
    // positions, in this array or its copy when it is held; the null marks
    // of `other` (when given) added; a long array when a result does not
    // fit 32 bits.
    template <class Right, class Op>
    Value* combinedInts(IarrayValue* other, int count, Right right, Op op);
    // A new real array of the elements with the null mask.
    RarrayValue* asReals();
    // Reports the integer division by zero; null.
    static Value* divisionByZero();
    // The column this table column becomes: its long array, put in its
    // place in the owning table; null when it is no table column.
    BaseArrayValue* widenInTable();
    // Inserts one stored value at `pos` (0-based, inside 0..count), shifting
    // the mask, and marks it null when `null`.
    void insertOne(int pos, int v, bool null);

    Array<int>* elements;
    unsigned char excluding = 0;
};
