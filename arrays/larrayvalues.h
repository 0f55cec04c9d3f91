// LarrayValue: the script type "larray" (type 'L'), an array of logical
// elements kept as bits. With one bit per element the whole array is one
// bit set (element i is bit i): the logical mask that comparisons and
// filters produce. With `nBits` above 1 every element is a bit vector of its
// own. Bit order with logical values: element bit 0 takes the value's
// highest bit, so that both read the same as text.
#pragma once

#include "arrays/basearrayvalues.h"
#include "containers/array.h"

class IarrayValue;
class SarrayValue;

class LarrayValue : public OrdinaryArrayValue {
public:
    // An empty array of `nBits` bits per element (no bit set in the store).
    explicit LarrayValue(short nBits, unsigned flags = kOrdinaryFlags);
    // `n` elements all `fill` (0 or 1); with `nBits` 1 one set of n bits;
    // n = -1 with more bits: no elements.
    LarrayValue(int n, int fill, short nBits, unsigned flags = kOrdinaryFlags);
    // Takes `bits` over as the store's only set, with `nBits` bits per
    // element (1: element k is bit k - 1).
    LarrayValue(VunBitSet* bits, short nBits, unsigned flags = kOrdinaryFlags);
    // One bit per element, a copy of `bits`.
    LarrayValue(const VunBitSet& bits, unsigned flags = kOrdinaryFlags);
    // One bit per element, one element per byte of `mask`: "0" false, any
    // other byte true. `nBits` must be 1.
    LarrayValue(const VunString& mask, short nBits, unsigned flags = kOrdinaryFlags);
    ~LarrayValue() override;

    short bitsPerElement() const { return nBits; }
    // The bits of element `i` (0-based, inside the array) with more than one
    // bit per element; with one bit, the array's whole set.
    const VunBitSet& elementBits(int i) const { return *store.data[nBits == 1 ? 0 : i]; }
    // Element `i` (0-based, inside the array) of a one-bit array.
    bool bit(int i) const { return store.data[0]->at(i); }
    // Appends a copy of `bits` as one new element (arrays of more bits).
    void appendElement(const VunBitSet& bits);
    // Frees every bit set and empties the store (`nBits` stays).
    void clear();

    Value* makeCopy() override;
    Value* makeEmpty() override;
    VType getType(int level) override;
    // k other than 0: `nBits`; k = 0: the element count.
    int size(int k, int part) override;
    // A shared logical (one bit), a logical value of `nBits` bits (2..32) or
    // a one-bit array copy (more), a null carrying 'l' for a null element.
    Value* at(int pos, Interpreter* I) override;
    bool set_at(int pos, Value* v) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    int Insert(Value* v, const char* name, int at, bool flag) override;
    bool Delete(int pos, int count, int rows) override;
    Value* append(Value* x) override;
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    void appendNull() override;
    // No key: the element count; a logical: how many elements are true
    // (false); per element set-bit counts for more bits.
    Value* nof(Value* key) override;
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* add(Value* x) override;
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    Value* nnot() override;
    Value* andAssign(Value* x, Interpreter* I) override;
    Value* orAssign(Value* x, Interpreter* I) override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    VunString objInfo() override;
    VunString getTypePrefix() override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: bits per element, the bit sets, then the optional names list.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    bool isTextWritable() override;
    VunString itemAsString(int position, const char* format, int style) override;

private:
    // The single set of a one-bit array, made (empty) when the store has none.
    VunBitSet& oneBitSet();
    // The bits of a logical value in element order (element bit 0 is the
    // value's highest bit).
    static VunBitSet logicalBits(Value* logical);
    // Inserts the bits of `bits` at `pos` of a one-bit array as elements.
    void insertBits(int pos, const VunBitSet& bits);
    // Combines this array in place with `x` by `op` on bit sets; null when
    // the operand shape does not fit.
    template <class Op>
    Value* combineInPlace(Value* x, Op op);
    // This array, or a copy when something else holds it.
    LarrayValue* ownOrCopy();

    Array<VunBitSet*> store;  // owned bit sets
    short nBits;              // bits per element
    Value* names = nullptr;   // string array of bit names, made on first use
};

// The 1-based positions of the set bits of the one-bit array `mask`, in
// ascending order, as a new integer array (count 0, flags 13).
IarrayValue* L2I(LarrayValue* mask);
