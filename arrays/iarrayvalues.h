// IarrayValue: the script type "iarray" (type 'I'), an ordered list of
// 32-bit integers with per-element null marks; the commonest index and
// result type of the language.
#pragma once

#include "arrays/basearrayvalues.h"
#include "containers/array.h"

class IarrayValue : public OrdinaryArrayValue {
public:
    // `n` elements, all `value`; -1 gives an array without an element block.
    IarrayValue(int n, int value, unsigned flags = kOrdinaryFlags);
    // A copy of the `n` values at `values` (capacity exactly n).
    IarrayValue(const int* values, int n, unsigned flags = kOrdinaryFlags);
    // Adopts `adopted` (owned from now on); no mask is taken.
    IarrayValue(Array<int>* adopted, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // A copy of `source` (its capacity) and of `mask` when given.
    IarrayValue(const Array<int>& source, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // Each real rounded half up, floor(x + 0.5); a copy of `mask`.
    IarrayValue(const Array<double>& source, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    ~IarrayValue() override;

    // The stored value of element `i` (0-based, inside the array).
    int item(int i) const { return elements->data[i]; }
    const Array<int>& storage() const { return *elements; }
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
    bool set_at(int pos, Value* v) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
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
    bool isTextWritable() override;
    void appendNull() override;
    bool InsertFrom(BaseArrayValue* source, int sourcePos, int at) override;
    int compareKey(int i, Value* key) override;
    int compareKey(int i, BaseArrayValue* other, int j) override;
    void AbsItem(int i) override;
    VunString itemAsString(int position, const char* format, int style) override;

    // The 1-based position of the first element equal to `v`; 0 when none.
    int index(int v);
    // Appends from, from + 1, ..., to when from <= to; nothing when `to` is
    // 0 or below `from`.
    void make_count(int from, int to);

private:
    // Inserts one stored value at `pos` (0-based, inside 0..count), shifting
    // the mask, and marks it null when `null`.
    void insertOne(int pos, int v, bool null);

    Array<int>* elements;
    unsigned char excluding = 0;
};
