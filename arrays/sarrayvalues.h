// SarrayValue: the script type "sarray" (type 'S'), an ordered array of
// texts with per-element null marks, over StringArray, the growable list of
// VunString that is also the working list of texts of the built-ins.
#pragma once

#include "arrays/basearrayvalues.h"
#include "base/vunstring.h"
#include "containers/array.h"

class VunRegex;
class VunStringVector;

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
    SarrayValue(const char* const* texts, int n, unsigned flags = kOrdinaryFlags);
    // A copy of every text of `list`; no null marks.
    explicit SarrayValue(const VunStringVector& list, unsigned flags = kOrdinaryFlags);
    // The decimal text of each integer, with a copy of `mask` when given.
    SarrayValue(const Array<int>& numbers, const VunBitSet* mask, unsigned flags = kOrdinaryFlags);
    // Each real in the real format (see realFormat), with a copy of `mask`.
    SarrayValue(const Array<double>& numbers, const VunBitSet* mask,
                unsigned flags = kOrdinaryFlags);
    ~SarrayValue() override;

    // The stored text of element `i` (0-based, inside the array).
    const VunString& text(int i) const { return elements->data[i]; }
    const StringArray& storage() const { return *elements; }
    // Appends `text` as a new last element (not null).
    void appendItem(const VunString& text) { appendStored<VunString>(*elements, text); }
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
    using BaseArrayValue::At;
    using BaseArrayValue::setIndValue;
    // Two indexes: elements (a position, positions or a range) by the
    // string indexing of each element's text, messages muted for the
    // latter. Results carry one reference.
    Value* At(int n, Value** indexes, Interpreter* I) override;
    // Two integer indexes: one character of one element's text takes a
    // character code, one byte, or a whole text in its place.
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // The byte lengths of the texts as a new integer array.
    Value* length() override;
    // Regular-expression matching of the stored texts (a string pattern;
    // other patterns element by element): a selection of the matching,
    // or of the not matching, elements; null after a pattern error.
    Value* match(Value* x) override;
    Value* nmatch(Value* x) override;
    // Keeps the matching elements in place; null for a non-string pattern,
    // a pattern error, or a table column (whose rows would lose step).
    Value* matchAssign(Value* x, Interpreter* I) override;
    // Whether text `i` matches the string pattern `key` (own option flags).
    int matchKey(int i, Value* key, int flag) override;
    // Concatenation element by element with a string array, an integer
    // array or one string; `sub` has no string form.
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    void reorder(const int* order, int n) override;
    int Insert(Value* v, const char* name, int at, bool flag) override;
    bool Delete(int pos, int count, int rows) override;
    // Refusal reports "type mismatch\n".
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    VunString getTypePrefix() override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    // Each text read as a mask text, one element each; the last text fixes
    // the bits per element (others cut or padded to it); one text gives a
    // one-bit array of its bits. Null when the last text has no bit.
    Value* asLarrayValue(Interpreter* I) override;
    // By element type: 0 or 's' a string array, 'd' dates, 'e' 64-bit
    // integers, another class code the class's constructor on each element.
    Value* asArrayValue(Interpreter* I, VType element) override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: sorted mark, count, then each text's length (-1: null) and bytes.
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
    VunString itemAsString(int position, const char* format, int style) override;

    // The 1-based position of the first text equal to `text` byte for byte;
    // 0 when none.
    int index(const VunString& text);
    // A copy of the texts.
    VunStringVector asStringVector() const;
    // An array of values of element type `element`: each text evaluated as
    // an expression; a result of another type gives a null of that type.
    Value* asParsedArrayValue(VType element, Interpreter* I);

    // The printf format of reals turned into texts: "%g", the real class's
    // "format" when it is a string, "%f" when that does not fit reals; a
    // non-empty real format of the running interpreter wins.
    static VunString realFormat();

protected:
    bool sortStorage(bool descending, bool nocase) override;

private:
    void insertOne(int pos, const VunString& s, bool null);
    // The matching bits of the texts against `re` (`invert`: not matching).
    VunBitSet matchMask(const VunRegex& re, bool invert) const;
    // The selection of match (`invert` false) or nmatch of a string pattern.
    Value* matchSelection(Value* pattern, bool invert);
    // The element texts from..to (1-based) indexed by `second`, muted.
    Value* indexEach(const int* positions, int count, Value* second, Interpreter* I);

    StringArray* elements;
};
