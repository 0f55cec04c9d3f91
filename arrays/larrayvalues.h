// LarrayValue: the script type "larray" (type 'L'), an array of logical
// elements kept as bits. With one bit per element the whole array is one
// bit set (element i is bit i): the logical mask that comparisons and
// filters produce. With `nBits` above 1 every element is a bit vector of its
// own. Bit order with logical values: element bit 0 takes the value's
// highest bit, so that both read the same as text.
#pragma once

#include "arrays/basearrayvalues.h"
#include "containers/array.h"

#include <vector>

class IarrayValue;
class LogicalValue;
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
    // `nBits` is the bit count of `v`; one bit: a set of `n` bits all equal
    // to v; more: `n` elements each holding v's bits (none for n = -1).
    LarrayValue(int n, LogicalValue* v, unsigned flags = kOrdinaryFlags);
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
    // Appends to `rows` the 0-based positions of the set elements among the
    // first `n` of a one-bit array, ascending: a walk over its words.
    void appendSetPositions(std::vector<int>& rows, int n) const;
    // Appends a copy of `bits` as one new element (arrays of more bits).
    void appendElement(const VunBitSet& bits);
    // Appends the `nBits` bits of one element (`bits`); with one bit per
    // element its single bit is appended to the set.
    void addElementBits(const VunBitSet& bits);
    // Frees every bit set and empties the store (`nBits` stays).
    void clear();
    // The bits of element `i` (0-based, inside the array) as a vector of
    // `nBits` bits; with one bit per element a one-bit vector, so that the
    // operations that address bits read no further than the stored set.
    VunBitSet elementVector(int i) const;
    // In-place exclusive or, with the operand shapes of andAssign; null
    // when the shape does not fit. `lxor` works on a copy when shared.
    Value* xorAssign(Value* x);
    Value* lxor(Value* x);
    // The names list (`nBits` empty texts when there is none yet).
    SarrayValue* namesList();

    Value* makeCopy() override;
    Value* makeEmpty() override;
    VType getType(int level) override;
    // k other than 0: `nBits`; k = 0: the element count.
    int size(int k, int part) override;
    // A shared logical (one bit), a logical value of `nBits` bits (2..32) or
    // a one-bit array copy (more), a null carrying 'l' for a null element.
    Value* at(int pos, Interpreter* I) override;
    // The names list for "names"; for a known bit name a one-bit array of
    // that bit of every element; else null. Makes the names list.
    Value* at(const char* name) override;
    bool set_at(int pos, Value* v) override;
    // The 1-based position of `name` in the names list, -1 when absent.
    int name2index(const char* name, int start) override;
    // One index: the string "names" (the names list), "attlist", a bit
    // name (that bit of every element); else the array base's forms.
    Value* At(Value* index, Interpreter* I) override;
    // Two indexes: elements (a position or a range) by bits (a number, a
    // name, a range, positions or names). Results carry one reference.
    Value* At(int n, Value** indexes, Interpreter* I) override;
    // "names" with a string array of `nBits` names replaces the names list.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    // Element (position) by bit (number or name) from an integer or logical.
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // The element count as a new integer value.
    Value* length() override;
    // A selection of the elements that hold every bit of a logical value or
    // of a logical array's first set; other patterns element by element.
    Value* match(Value* x) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    void reorder(const int* order, int n) override;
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
    // A matrix of one row per element and one column per bit (1.0 for a
    // set bit); one bit per element is refused with a message.
    Value* asMatrixValue(Interpreter* I) override;
    VunString objInfo() override;
    VunString getTypePrefix() override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: bits per element, the bit sets, then the optional names list.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;
    VunString itemAsString(int position, const char* format, int style) override;
    // Styles vun and text write a one-bit array as one text: "0110L" (a
    // line feed after it in style text); else the typed text writer.
    bool write(VunOut& out, const char* name, const char* format, const char* separator,
               bool header, RWStyle style) override;
    // Appends to `out` the name2index of each text of `names`.
    virtual void names2index(SarrayValue* names, IarrayValue* out);

private:
    // A new array of `bits` bits per element from bit positions
    // `positions` (0-based) of elements from..to (1-based).
    LarrayValue* pickBits(int from, int to, const int* positions, int count, short bits);
    // The bit number of a bit index (an integer, or a name through the
    // names list); 0 after "larray has now column '%s'\n" for an unknown name,
    // -1 for an index of another type.
    int bitNumber(Value* index);
    // Two-index reads with an element position `f` or a range of elements.
    Value* atElementBits(int f, Value* second, Interpreter* I);
    Value* atRangeBits(RangeValue* elements, Value* second);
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
