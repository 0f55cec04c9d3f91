// Type descriptors and signatures of the evaluator's function catalogue:
// TypeDesc (the variant types one argument or result may have, as a single
// value, a vector or either), TypeSignature (an argument list with names,
// counts and defaults), FuncSignature (arguments and result), TableSignature
// (an argument list with two extra members), and the character-scanning
// helpers of UCharStream that the signature parsers use.
//
// Text forms: a descriptor is a run of type letters (s String, i Int,
// r Real, l Logical, w Enum, q Variant; upper case or '*' allows a vector,
// '1' allows only a vector); a signature reads like "(ir s:format='')->s".
#pragma once

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "variant/vunvariant.h"

// Static scanners over a character buffer `data` of `n` characters; each
// advances the position `*pos`.
template <class S, class C>
class UCharStream {
public:
    // Skips characters for which isspace is true; true when characters
    // remain.
    static bool eatWhite(const C* data, int n, int* pos);
    // Skips characters found in the NUL-terminated `set` (a NUL character
    // of the data counts as found); true when characters remain.
    static bool eatChars(const C* data, int n, int* pos, const C* set);
    // Scans from `*pos` for the first of the `count` characters `stop`
    // (count -1: the length of `stop`). On a hit `out` receives the
    // characters before it, `*pos` is left on it and the result is its index
    // in `stop`; otherwise `out` receives the rest, `*pos` becomes `n` and
    // the result is -1.
    static int readUntilChars(const C* data, int n, int* pos, S& out, const C* stop, int count);
};

extern template class UCharStream<VunString, char>;

// The set of variant types one argument or result allows: 34 bits, bit k
// for variant type code k (0..31), bit 32 a single value, bit 33 a vector.
// A value class; copies share the bit block copy-on-write.
class TypeDesc {
public:
    static constexpr int kElementBit = 32;
    static constexpr int kArrayBit = 33;
    static constexpr int kBits = 34;

    // 34 clear bits.
    TypeDesc();
    // 34 clear bits, then initFromString.
    explicit TypeDesc(const VunString& text);
    // As above over `length` characters (-1: up to the terminating NUL).
    TypeDesc(const char* text, int length);

    // Adds the bits of a run of type letters; a null text or a length of 0
    // or less adds nothing. Never fails: unknown characters only count for
    // the element and case rules, and a '{' without '}' ends the reading.
    void initFromString(const char* text, int length);
    // Replaces all bits by those of the letters from `*pos` (0 when `pos` is
    // null) up to the first blank, comma or ')' (or the end); the stop
    // position goes to `*pos`. Always true.
    bool fromString(const VunString& s, int* pos);
    // The letters of the set type bits in the order i r l s w q, then "*"
    // when both the vector and the element bit are set, or the whole text in
    // upper case when only the vector bit is.
    VunString toString() const;

    // Copies with bit 32 set and 33 clear, 32 clear and 33 set, or both set.
    TypeDesc asElement() const;
    TypeDesc asArray() const;
    TypeDesc asArrayOrElement() const;

    bool has(int bit) const { return bits_.at(bit); }
    // Set and clear unshare the bit block first.
    void set(int bit);
    void clear(int bit);
    // The variant type `t` is allowed.
    bool allows(VunVariantType t) const { return has(int(t)); }
    // Every bit of `d` is also set here.
    bool contains(const TypeDesc& d) const { return bits_.isSuperSetOf(d.bits_); }
    // Adds every bit of `d`.
    void add(const TypeDesc& d) { bits_ |= d.bits_; }
    const VunBitSet& bits() const { return bits_; }

    bool operator==(const TypeDesc& d) const { return bits_ == d.bits_; }
    bool operator!=(const TypeDesc& d) const { return !(*this == d); }

private:
    // Bit 32, and 33 for an upper-case `c`, unless `vectorOnly`.
    void applyCase(char c, bool vectorOnly);

    VunBitSet bits_;
};

extern template class GVector<TypeDesc>;

// An argument list: per argument a descriptor, and optionally a name, a
// count (written "[n]") and a default text. `names`, `counts` and
// `defaults` may be shorter than the list: a missing or empty name is no
// name, a missing count is 1, a missing or null default is no default.
class TypeSignature {
public:
    TypeSignature() = default;
    // One descriptor per code with only that code's bit (Null sets none);
    // `names` as given, of the same length (a failed check otherwise).
    TypeSignature(const GVector<VunVariantType>& types, const VunStringVector& names);

    int size() const { return types_.size(); }
    bool hasAllNames() const { return names_.size() == size(); }

    // The four lists.
    const GVector<TypeDesc>& types() const { return types_; }
    const VunStringVector& argNames() const { return names_; }
    const GVector<int>& counts() const { return counts_; }
    const VunStringVector& defaults() const { return defaults_; }
    // Descriptor, name (empty when none), count (1 when none) of argument i.
    const TypeDesc& typeAt(int i) const { return types_[i]; }
    VunString nameAt(int i) const;
    int countAt(int i) const;
    // Arguments with a default (non-null entries of `defaults`).
    int nofDefaults() const;

    // Appends an argument; `name` is stored when not empty, `count` when 2
    // or more (padding the shorter lists). Always true.
    bool addType(const TypeDesc& t, const VunString& name, int count);
    // Reads an argument list: "(" items ")" with items of the form
    // letters["[" count "]"][":" name]["=" default]. With `pos` the reading
    // starts there and may stop after the ')' with the position of what
    // follows; without it nothing may follow the ')'. False for a missing
    // closing quote, a missing ')' after '(', text after ')' when `pos` is
    // null, or a '[' without a later ']'; the lists then hold what was read.
    bool fromString(const VunString& s, int* pos);
    // "(" then the arguments separated by blanks, each its letters, "[n]"
    // for a count other than 1, ":name", "=default"; then ")".
    VunString toString() const;

    // The default text of argument i, null when none (0 <= i < size()).
    VunString defaultAsString(int i) const;
    // As defaultAsString; for an argument that allows String the default in
    // single quotes with quotes doubled.
    VunString defaultAsSingleQuoteString(int i) const;
    // Bit i set when every bit of argument i's descriptor is set in `d`.
    VunBitSet descThatAre(const TypeDesc& d) const;
    // The names of the arguments of the set bits of `mask`, null for none.
    VunStringVector names(const VunBitSet& mask) const;
    // `templ` with "%1" replaced by the name of each argument of `cols`
    // (size() bits), joined with `sep`.
    VunString nameList(const VunBitSet& cols, const VunString& sep, const VunString& templ) const;
    // The arguments of the set bits of `bs` (size() bits), in order.
    TypeSignature subset(const VunBitSet& bs) const;
    // For each argument of `s` (which has all names): the position of the
    // argument of this list of the same name whose descriptor `s`'s contains
    // and whose count is the same, else -1.
    NumVector<int> matchNamesAndTypesIn(const TypeSignature& s) const;
    // Every descriptor becomes its asArray().
    void vectorizeTypes();

protected:
    // Empties the four lists.
    void clearLists();
    // Adds one item of the list text (without its separators).
    bool addItem(const VunString& item);

    GVector<TypeDesc> types_;
    VunStringVector names_;
    GVector<int> counts_;
    VunStringVector defaults_;
};

// An argument list and a result descriptor: "(ir s:format='')->s".
class FuncSignature : public TypeSignature {
public:
    FuncSignature() = default;

    // Reads "arguments->result"; false without "->" or when either part
    // fails. No blank may follow the arrow.
    bool fromString(const VunString& s);
    // The argument list's text, "->", the result's text.
    VunString toString() const;
    // Arguments without a default become asArrayOrElement(), the result
    // asArray().
    FuncSignature vectorizedNonDef() const;

    const TypeDesc& result() const { return result_; }
    TypeDesc& result() { return result_; }

private:
    TypeDesc result_;
};

// An argument list with a text and a bit set that only the constructors
// and copies touch.
class TableSignature : public TypeSignature {
public:
    TableSignature() = default;
    // The lists of `s`; the text and the bit set null.
    explicit TableSignature(const TypeSignature& s) : TypeSignature(s) {}

private:
    VunString text_;
    VunBitSet bits_;
};
