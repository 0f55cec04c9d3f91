// SarrayValue: the script type "sarray" (type 'S'), an ordered array of
// texts with per-element null marks, over StringArray, the growable list of
// VunString that is also the working list of texts of the built-ins.
#pragma once

#include "arrays/basearrayvalues.h"
#include "base/vunstring.h"
#include "containers/array.h"

// A growable list of strings that owns them (one reference each). A new
// list of n elements holds n null strings.
class StringArray : public Array<VunString> {
public:
    explicit StringArray(int n) : Array<VunString>(n) {}
    StringArray(const StringArray& other) : Array<VunString>(other) {}

    // Inserts `s` (shared) at `pos`; a `pos` outside 0..count does nothing
    // (no append).
    void insertAt(int pos, const VunString& s) override;

    // Every string loses its trailing, leading, or leading and trailing
    // white space.
    void TrimRight();
    void TrimLeft();
    void TrimSpaces();
    // The strings joined, each followed by `sep`, the last separator
    // removed; with `unique` a string equal to the one before it is left
    // out with its separator.
    VunString sumSep(bool unique, const char* sep = ",") const;
};

class SarrayValue : public OrdinaryArrayValue {
public:
    // `n` copies of `text`; with no text, `n` empty texts, all null. Count 0
    // gives an empty array.
    SarrayValue(int n, const char* text, unsigned flags = kOrdinaryFlags);
    // Takes `list` over (owned from now on).
    explicit SarrayValue(StringArray* list, unsigned flags = kOrdinaryFlags);
    // A copy of every text of `list` and of `mask` when given.
    SarrayValue(const StringArray& list, VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // Copies of the `n` texts at `texts`.
    SarrayValue(const VunString* texts, int n, unsigned flags = kOrdinaryFlags);
    ~SarrayValue() override;

    // The stored text of element `i` (0-based, inside the array).
    const VunString& text(int i) const { return elements->data[i]; }
    const StringArray& storage() const { return *elements; }
    // The element list itself, for routines that append texts to it (the
    // pattern split); texts appended this way are not null.
    StringArray& elementList() { return *elements; }

    Value* makeCopy() override;
    Value* makeEmpty() override;
    VType getType(int level) override;
    // k = 0: the element count; otherwise the byte length of text `i`
    // (0-based; 0 outside, 0x7fffffff for -1).
    int size(int k, int i) override;
    Value* at(int pos, Interpreter* I) override;
    bool set_at(int pos, Value* v) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    int Insert(Value* v, const char* name, int at, bool flag) override;
    bool Delete(int pos, int count, int rows) override;
    // Refusal reports "type mismatch\n".
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    VunString getTypePrefix() override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: sorted mark, count, then each text's length (-1: null) and bytes.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    bool isTextWritable() override;
    void appendNull() override;
    bool InsertFrom(BaseArrayValue* source, int sourcePos, int at) override;
    int compareKey(int i, Value* key) override;
    VunString itemAsString(int position, const char* format, int style) override;

    // The 1-based position of the first text equal to `text` byte for byte;
    // 0 when none.
    int index(const VunString& text);

protected:
    bool sortStorage(bool descending, bool nocase) override;

private:
    void insertOne(int pos, const VunString& s, bool null);

    StringArray* elements;
};
