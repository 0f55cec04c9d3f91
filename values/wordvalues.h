// Two small named objects: the plural entry, the second name (first letter
// upper-cased) under which a class object is found, and the reserved-word
// value, the named object of one reserved word of the language; the
// process-wide registry of the option words of built-ins, which built-ins,
// the scanner and the compiler share; and the plural of a word.
#pragma once

#include "base/collect.h"
#include "base/vunstring.h"
#include "values/vunobjectvalue.h"

// Made only by an indexed table's insertion; type code 0. Holds no
// reference on its target.
class PluralValue : public VunObjectValue {
public:
    PluralValue(const VunString& name, VunObjectValue* target);

    bool isPlural() override;
    bool showInList() override;

    VunObjectValue* target;  // the object it stands for
};

// Type 'w': a reserved word with its number.
class RWordValue : public VunObjectValue {
public:
    RWordValue(const VunString& name, int id, unsigned flags = kOrdinaryFlags);

    // A new reserved-word value with the same name, flags and number.
    Value* makeDeepCopy() override;
    // True for a value of the same type code and number, else false.
    Value* eq(Value* x) override;
    // Body: type (2), subtype (2), number (4); 8 bytes.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool showInList() override;

    int id;  // the reserved-word number
};

// At the end of the process (LeaveBuiltinsAtExit): true when `v` is a plural
// entry or a reserved-word value that only its table holds and that carries
// nothing of its own (header, options, change functions, attribute list,
// value id). Such a value is only memory; the table leaves it to the ending
// process instead of destroying it.
bool leaveWordAtExit(Value* v);

// Reserved-word numbers of the two list markers the compiler pushes: the
// argument marker ("term") below a call's arguments and a list's items or
// indexes, and the name marker ("set_name") above a named item's name.
inline constexpr int kArgMarkerWord = 300;
inline constexpr int kNameMarkerWord = 301;

// True for the argument marker.
inline bool isArgMarker(const Value* v) {
    return v != nullptr && v->type() == VTRword &&
           static_cast<const RWordValue*>(v)->id == kArgMarkerWord;
}

// A collection keyed by C text, in inverted byte order: a sorted one runs
// from the greatest text to the smallest. Frees only its pointer array.
class TStringCollection : public TCollection {
public:
    TStringCollection(int aLimit, int aDelta) : TCollection(aLimit, aDelta) {}
    // The negated byte comparison of the two texts.
    int Compare(void* key1, void* key2) override;
};

// The option words of `Rwords` ordered by number (unsigned), one object per
// number: a second object with a number already present is refused. It
// only indexes the objects.
class RwordsByID : public TCollection {
public:
    RwordsByID();
    // The object's number as a pointer-sized key.
    void* KeyOf(void* item) override;
};

// The registry of option words: reserved-word objects (a name and a
// number) sorted by name without duplicates, plus the companion index by
// number. It holds one reference on each of its objects.
class Rwords : public TStringCollection {
public:
    Rwords();
    // Deletes every object.
    ~Rwords() override;

    // Registers `word` and answers its number: the old number when the text
    // is registered already; else `id`, or (id -1) one above the greatest
    // number, 400 for the first. With `withPlural` the plural of the word
    // is registered under the same number; then an `id` that is taken
    // already gives -1 and nothing is added.
    int addRword(const char* word, int id = -1, bool withPlural = false);
    // The object registered under `word`, or null.
    RWordValue* getRWord(const char* word);
    // Its number, or -1.
    int getRWordID(const char* word);

    // Into the name order and the number index, taking one reference on
    // the word; the result of the first.
    int Insert(void* item) override;
    // Takes the item at `index` out of both orders without releasing it
    // (the registry's reference passes to the caller); ignored outside the
    // collection.
    void Delete(int index) override;
    void* KeyOf(void* item) override;
    // As the collection's search, the texts compared directly (registration
    // and the compiler look option words up by the thousand).
    bool Search(void* key, int& i) override;
    void FreeItem(void* item) override;

    // The companion index by number.
    const RwordsByID& byId() const { return byId_; }

private:
    RwordsByID byId_;
};

// The process-wide registry of option words of built-ins, empty at start.
Rwords& rwords();

// The plural of an English word: "x" becomes "ces"; "y" after a vowel (or
// alone) takes "s", after another letter becomes "ies"; "s" takes "es";
// anything else takes "s". The empty word stays empty.
VunString plural(const VunString& word);
