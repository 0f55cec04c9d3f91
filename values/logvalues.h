// Logical values (type 'l'): one bit, false or true ("no", "yes"), or a mask
// of up to 32 bits written as its bits followed by "L". Comparisons answer
// one of the two shared one-bit values of `LogicalValues`, which never die.
// Bits are addressed 1-based from the highest: position 1 is bit
// (count - 1), position count is bit 0.
#pragma once

#include "values/intvalues.h"
#include "values/valuemakers.h"

class LogicalValue : public IntValue {
public:
    // Most bits a logical value holds.
    static constexpr int kMaxBits = 32;

    LogicalValue(int bits, short count, unsigned flags = kOrdinaryFlags);
    // Reads `text` as `update` does.
    LogicalValue(const VunString& text, unsigned flags);

    // Logical values live on the C heap, not in the integer pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    int bits() const { return value_; }
    short count() const { return count_; }
    // The mask of 1-based position `p` (1..count) within the bits; 0 for a
    // position a count above 32 would put beyond them.
    unsigned positionMask(int p) const {
        int shift = count_ - p;
        return shift >= 0 && shift < kMaxBits ? 1u << shift : 0u;
    }
    // The bit at 1-based position `p` (1..count).
    bool bitAt(int p) const { return (static_cast<unsigned>(value_) & positionMask(p)) != 0; }

    // Sets the type to 'l' and reads `text`: exactly "yes" or "no" (up to the
    // first NUL) give one bit; otherwise a trailing "L" is dropped and each of
    // the first 32 bytes sets (any byte but "0") or clears one bit, highest
    // first. An empty or null text gives a value with no bits.
    void update(const VunString& text);

    Value* match(Value* x) override;
    Value* nmatch(Value* x) override;
    Value* nnot() override;
    Value* bit_nnot() override;
    Value* bit_and(Value* x) override;
    Value* bit_or(Value* x) override;
    Value* shift_left(Value* x) override;
    Value* shift_right(Value* x) override;
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    Value* andAssign(Value* x, Interpreter* I) override;
    Value* orAssign(Value* x, Interpreter* I) override;
    Value* eq(Value* x) override;
    Value* ls(Value* x) override;
    Value* lse(Value* x) override;
    Value* gt(Value* x) override;
    Value* gte(Value* x) override;
    Value* add(Value* x) override;
    Value* append(Value* x) override;
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    Value* at(int index, Interpreter* I) override;
    Value* At(Value* index, Interpreter* I) override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    Value* nof(Value* x) override;
    int size(int dimension, int part) override;
    Value* mul(Value* x) override;
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* inc(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    Value* asBigIntValue(Interpreter* I) override;
    Value* asStringValue(Interpreter* I) override;
    Value* asLogicalValue(Interpreter* I) override;
    Value* asLarrayValue(Interpreter* I) override;
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* makeCopy() override;
    Value* makeFastCopy(Interpreter* I) override;
    Value* makeEmpty() override;
    VunString asString(const char* format, const char* format2) override;
    VunString objInfo() override;
    VunString getDefName() override;
    VunString getDefFileName() override;
    VunString getTypePrefix() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;
    bool showExtraInList() override;
    // ---- value packet (bodies written and read in scalarpackets.cpp) ----
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

private:
    // The bits within the count (all 32 when the count is 32 or more).
    unsigned maskedBits() const;
    // A new value of this count holding `bits`.
    Value* withBits(unsigned bits) const;
    // The bits of this value in position order as a new one-bit-per-element
    // bit set of `count + extra` bits; the caller fills the rest.
    class VunBitSet* positionBits(int extra) const;
    // Ordering against `x`: bit words as signed numbers for a logical, the
    // type order for other typed kinds, null for an untyped value.
    template <class Cmp>
    Value* orderWith(Value* x, Cmp cmp, bool (*byWeight)(int self, int other));
    // A new value of the bits at the positions held by the integer array
    // `positions`; null after a message for a position outside 1..count.
    Value* pickPositions(Value* positions);

    short count_;
};

// The truth of a logical or integer operand: its bits (value) are not 0.
inline bool operandTruth(const Value* v) { return integerOperand(v) != 0; }
