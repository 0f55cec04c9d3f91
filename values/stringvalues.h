// String values (type 's'): a byte string, NUL bytes allowed, shared
// copy-on-write with other strings. `FastStringValue` is the same value with
// its memory from the running interpreter's string pool. This file holds the
// text, the constructors, the copies and the display text; the operators of
// the language on strings build on it.
#pragma once

#include "arrays/basearrayvalues.h"
#include "values/values.h"

#include <new>

// Strings take over the element machinery of the array base, but are not
// arrays: `isArray` answers false and their elements are bytes.
class StringValue : public BaseArrayValue {
public:
    // Shares `text`; the literal-pattern flag starts at 0.
    explicit StringValue(const VunString& text, unsigned flags = kOrdinaryFlags);
    // Copies the C string; a null pointer gives the null string.
    explicit StringValue(const char* text, unsigned flags = kOrdinaryFlags);

    const VunString& text() const { return text_; }
    void setText(const VunString& text) { text_ = text; }
    // Appends `more` in place: amortised O(length of `more`) for a text no
    // other string shares.
    void appendText(const VunString& more) { text_ += more; }
    // 1 on a pattern string made from a quoted literal; copies keep it.
    unsigned char literalPattern() const { return literal_; }
    void setLiteralPattern(unsigned char flag) { literal_ = flag; }

    // The byte count (0 for the null string).
    int size(int dimension, int part) override;
    bool isArray() override;
    Value* makeCopy() override;
    Value* makeFastCopy(Interpreter* I) override;
    Value* makeEmpty() override;
    // A null format gives every byte; otherwise the format (or "%s" when it
    // is empty or does not fit strings) applied to the bytes up to the first
    // NUL.
    VunString asString(const char* format, const char* format2) override;
    Value* asStringValue(Interpreter* I) override;
    VunString getDefName() override;
    VunString getDefFileName() override;
    VunString getTypePrefix() override;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;

    // ==== The operators of the language on strings (values/stringops.cpp) ====
    // `add`, `mul` and `match` change this value when its count is 1 or
    // less and otherwise work on (and answer) `makeCopy()`; the in-place
    // forms always change this value.
    Value* add(Value* v) override;
    Value* addAssign(Value* v, Interpreter* I) override;
    Value* mul(Value* v) override;
    // Repetition by an integer count; a negative count repeats the reversed
    // text. Null for a count of -2147483648 or a result over 2147483647 bytes.
    Value* mulAssign(Value* v, Interpreter* I) override;
    Value* match(Value* v) override;
    // The text becomes the first match of the pattern `v`, "" without one;
    // null after the pattern error message.
    Value* matchAssign(Value* v, Interpreter* I) override;
    Value* nmatch(Value* v) override;
    Value* in(Value* v) override;
    // A new integer: the byte count, or the occurrences of a character,
    // pattern or text (an empty text occurs 0 times).
    Value* nof(Value* v) override;
    Value* length() override;
    Value* append(Value* v) override;
    Value* eq(Value* v) override;
    Value* neq(Value* v) override;
    // The element-wise operations of the array base do not apply to a
    // string's characters: these keep the root's answer (no value).
    Value* sub(Value* v) override;
    Value* div(Value* v) override;
    Value* power(Value* v) override;
    Value* subAssign(Value* v, Interpreter* I) override;
    Value* divAssign(Value* v, Interpreter* I) override;
    Value* andAssign(Value* v, Interpreter* I) override;
    Value* orAssign(Value* v, Interpreter* I) override;
    Value* Filter(Value* v, Interpreter* I) override;
    Value* ForEach(Value* v, Interpreter* I) override;
    Value* Collect(Value* v, Interpreter* I) override;
    Value* Each(Value* v, Interpreter* I) override;
    Value* asCollectionValue(Interpreter* I) override;
    Value* ls(Value* v) override;
    Value* lse(Value* v) override;
    Value* gt(Value* v) override;
    Value* gte(Value* v) override;
    Value* _add(Value* v) override;
    Value* _mul(Value* v) override;
    // A new character value (one reference for the caller) of byte `p`
    // (1-based, negative and end-relative forms).
    Value* at(int p, Interpreter* I) override;
    bool set_at(int p, Value* v) override;
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using Value::setIndValue;
    // Inserts the text of `v` before the 0-based byte `pos` (-1: the end).
    int Insert(Value* v, const char* name, int pos, bool flag) override;
    // Removes `n` bytes from the 0-based `pos`.
    bool Delete(int pos, int n, int x) override;
    int compareKey(int pos, Value* key) override;
    using BaseArrayValue::compareKey;
    Value* asLogicalValue(Interpreter* I) override;
    Value* asSmartLogicalValue(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    Value* asBigIntValue(Interpreter* I) override;
    Value* asDateValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asArray() override;
    Value* asEmptyArray() override;
    Value* asPointerValue(Interpreter* I) override;
    VunString objInfo() override;
    bool isBinWritable() override;
    // The text between double quotes (formatted when `format` is not null).
    VunString asShortString(char* format) override;
    // The text itself, to the session output.
    void print() override;
    // The "vun" style: the text escaped between double quotes, no header.
    // Other styles: with `header` the prefix line, then the bytes unchanged
    // and a line end; without it just the bytes. No format is applied.
    bool write(VunOut& out, const char* name, const char* format, const char* format2, bool header,
               RWStyle style) override;
    // Body: type (2), subtype (2), byte count (4), the bytes.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    // Added slot: true for a string that holds a compiled pattern.
    virtual bool isRegexp();

protected:
    // This value when nothing else holds it, else a copy (count 0).
    StringValue* workingCopy();

    // First, so that it takes the spare bytes at the end of the array base
    // and a string value stays a 104-byte block.
    unsigned char literal_ = 0;
    VunString text_;
};

// A string value whose block comes from an interpreter's string pool.
class FastStringValue : public StringValue {
public:
    FastStringValue(const VunString& text, Interpreter* I) : StringValue(text), interp_(I) {}

    static void* operator new(std::size_t size, Interpreter* I);
    // Constructor failure: the block goes back to `I`'s pool.
    static void operator delete(void* p, Interpreter* I);
    // Deletion: the block goes back to the pool of the recorded interpreter.
    static void operator delete(FastStringValue* p, std::destroying_delete_t);

    Interpreter* interpreter() const { return interp_; }

    Value* makeCopy() override;
    Value* makeEmpty() override;

private:
    Interpreter* interp_;
};

// A new pooled temporary string of `I` sharing `text` (a plain string value
// when `I` is null).
StringValue* newFastString(Interpreter* I, const VunString& text);
