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
    bool isTextWritable() override;

protected:
    VunString text_;
    unsigned char literal_ = 0;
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
