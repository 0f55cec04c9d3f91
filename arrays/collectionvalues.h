// Collections: CollectionValue (type 'c'), the language's general container
// of items of any type with optional unique names, over its item dictionary
// CollectionValues; ArrayValue (type 'Y'), a collection of unnamed items of
// one element type; and Values, the reference-holding list of values of the
// compiler and script functions.
//
// Holding: a collection holds one reference on each item and releases it
// (unlinking a table column first) when the item leaves or the collection
// dies. Items read with `at` or `At` are handed out with one reference.
#pragma once

#include <vector>

#include "arrays/basearrayvalues.h"
#include "base/collect.h"
#include "base/vunstringvector.h"

// The items of a collection: entries {name, item, position} in order, with
// a name index of the non-empty names. Holds one reference per item.
class CollectionValues : public TDictionary {
public:
    // Room made at the first item, unless reserved before; doubles as
    // items come.
    static constexpr int kFirstRoom = 4;

    CollectionValues() : TDictionary(0) {}
    ~CollectionValues() override;

    using TDictionary::Delete;
    // Removes entry `i` (0-based) and releases its item; an item that is a
    // selection first deletes what it selects from its container.
    void Delete(int i) override;
    // The same as Delete(i): the item is released once, not by FreeItem and
    // again by Delete.
    void Free(int i) override;
    // Releases an item.
    void FreeItem(void* item) override;
    // Adds one reference on `item` and files it under `name` at `pos` (-1:
    // the end); the position, or -1 (nothing added, nothing held).
    int Add(void* item, const char* name, int pos) override;
    // Removes the named entry and releases its item; nothing when absent.
    void Delete(const char* name) override;
    // The item at 0-based `i`; null outside.
    virtual Value* getAt(int i);

    // The base's Insert of a bare item stays reachable beside this one.
    using TDictionary::Insert;
    // Files `v` at `pos` (0..count) under `name`: unnamed for an empty or
    // null name; a name already used is replaced (`replace`) or numbered
    // (getNewName). True when the entry was accepted.
    bool Insert(Value* v, const char* name, int pos, bool replace);
    // The same for a name given as a string, which a new entry shares.
    bool Insert(Value* v, const VunString& name, int pos, bool replace);
    // The first of name + "1", name + "2", ... that no item has.
    VunString getNewName(const char* name);
    // Entry `i` (0-based) takes the name `name`. A name another entry has
    // refuses (false); the entry's own name, or an `i` outside, as well
    // (true for its own name, nothing changing).
    bool rename(int i, const char* name);
    // The entry named `old` takes `name` by the same rule; false when absent.
    bool rename(const char* old, const char* name);
    // Exchanges entries `i` and `j` (names travel with their items).
    void exchange(int i, int j);
    Value* operator[](int i) { return getAt(i); }
    Value* operator[](const char* name) { return static_cast<Value*>(ValueAt(name)); }
    // Adds one reference on `v` and files it under `name` (shared) at `pos`
    // (-1: the end), as Add does; the position, or -1.
    int addHeld(Value* v, const VunString& name, int pos);
};

// Calls `pair(name, value)` for each part of a query text ("a=1&b=x%20y")
// split at '&': the text before the first '=' and the text up to a second
// '=' (empty when absent), both URL-decoded (twice when `twice`).
template <class Pair>
void forEachQueryPair(const char* text, bool twice, Pair pair) {
    const VunStringVector parts = VunString(text != nullptr ? text : "").split('&');
    for (int k = 0; k < parts.size(); ++k) {
        const VunStringVector pieces = parts[k].split('=');
        VunString name = pieces.size() > 0 ? pieces[0] : VunString("");
        VunString value = pieces.size() > 1 ? pieces[1] : VunString("");
        name.decodeURL(twice);
        value.decodeURL(twice);
        pair(name, value);
    }
}

class CollectionValue : public BaseArrayValue {
public:
    // `n` copies (makeCopy) of `v`, or `n` nulls when `v` is null, unnamed;
    // `type` is 'c' unless a subclass passes its own. Adds flag 0x400.
    CollectionValue(int n, Value* v, unsigned flags = kOrdinaryFlags, VType type = VTCollection);
    // String items named by the keys of the query text `query` (pairs
    // key=value joined by "&", URL-decoded, twice over when `twice`); a key
    // given again makes its item an array of the values.
    CollectionValue(const char* query, bool twice, unsigned flags = kOrdinaryFlags);
    ~CollectionValue() override;

    // ---- operations added by the collection ----
    // Replaces the item at 1-based `pos` (unchecked) without item-change
    // checks; true.
    virtual bool internal_set_at(int pos, Value* v);
    // As set_at(name, v); true.
    virtual bool setInsertAt(char* name, Value* v);

    // Item `i` (0-based) takes the name `name` (CollectionValues::rename).
    virtual bool rename(int i, const char* name);

    // Appends `n` unnamed copies (makeCopy) of `v`, or `n` nulls when `v`
    // is null.
    void appendCopies(Value* v, int n);
    // Room for `n` items at least, for a builder that knows their number.
    void reserve(int n) { items->reserve(n); }
    // The entry (name and item, no reference added) at 0-based `i`, read
    // without a virtual call: for a look-up that checks a remembered
    // position. Null outside.
    const TDictItem* entryAt(int i) const {
        return static_cast<unsigned>(i) < static_cast<unsigned>(items->count) ? items->entry(i)
                                                                              : nullptr;
    }

    // A shallow copy: the same items (one more reference each) under the
    // same names, and a copy of the attribute list.
    CollectionValue* makeIncRefCopy();

    // ---- Value operations ----
    bool isSimple() override;
    // A deep copy: each item's makeCopy under its name, a copy of the
    // attribute list; the sorted mark is not copied.
    Value* makeCopy() override;
    // As makeCopy, each item by its own makeInstanceFieldCopy (a script
    // function bound to another instance is bound to `instance`).
    Value* makeInstanceFieldCopy(ClassInstanceValue* instance) override;
    Value* makeEmpty() override;
    // "{ ", each item as name=text (just text when unnamed), the text being
    // the item's asString(format, format2); separated by `format2` (","
    // when null or empty); " }".
    VunString asString(const char* format, const char* format2) override;
    // 1-based position of the item named `name`; -1 when absent.
    int name2index(const char* name, int start) override;
    int size(int dimension, int part) override;
    // The item at `pos` (position rules) with one reference; null outside.
    // Read for an assignment target (`I` given), a shared item is first
    // replaced in its slot by a private copy, so that the change reaches
    // this collection only.
    Value* at(int pos, Interpreter* I) override;
    // The item at 0-based `i` (no reference added); null outside.
    Value* item(int i) const { return items->getAt(i); }
    // Empties, without releasing its item, every slot whose item `takes`
    // answers true for: the caller has taken over that reference.
    void handOverItems(bool (*takes)(Value*));
    // "attlist": the attribute list; else the named item; one reference.
    Value* at(const char* name) override;
    bool set_at(int pos, Value* v) override;
    // The named item's slot receives `v`; an absent name appends `v`.
    bool set_at(const char* name, Value* v) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // The name of item `i` (0-based); "" for an unnamed item or outside.
    const char* nameAt(int i) override;
    // A null item sorts after every other item; else eql/lsl order.
    int compare(int i, int j, int descending, int numeric, int nocase) override;
    void swap(int i, int j, int rows, BaseArrayValue* other) override;
    // The item names (matching `pattern` when it is not empty) as a new
    // string array, "" for unnamed items.
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    int Insert(Value* v, const char* name, int pos, bool replace) override;
    // Insert(v, name, -1, false) with the name shared by the new entry (no
    // copy of its bytes); for builders that add many items of few names.
    int appendNamed(Value* v, const VunString& name);
    bool setValue(Value* v, Interpreter* I) override;
    bool Delete(int pos, int count, int rows) override;
    // Marked null, or an item that is the null value.
    bool isNull(int index) override;
    // With an array operand: element-wise (counts differ: false); with any
    // other operand `eq` is false and `neq` true.
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* in_name(Value* x) override;
    Value* append(Value* x) override;
    Value* appendAssign(Value* x, bool replace, Interpreter* I) override;
    // The results of `fn` on the items, arrays among them visited item by
    // item, in a new container of this kind; results of type 0 are left
    // out. Null when `fn` gives none; the interpreter's untyped empty value
    // when nothing was collected from a collection that is not empty.
    Value* ForEachDeep(Value* fn, Interpreter* I) override;
    RWStyle default_style() override;
    VunString getTypePrefix() override;
    // The typed-array conversions flatten: an item that is an array of the
    // target kind gives all its elements. Integers: a real item truncated
    // toward zero (NaN, or beyond 32 bits: a null element, as an integer
    // item beyond 32 bits), a range every integer from its start to its end.
    Value* asIarrayValue(Interpreter* I) override;
    // The array a list of integers makes: `asIarrayValue`, or a long array
    // (an array of 64-bit integers) when an item does not fit 32 bits.
    Value* asIntegerArray(Interpreter* I);
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    Value* asLarrayValue(Interpreter* I) override;
    Value* asArrayValue_(Interpreter* I) override;
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* asCollectionValue(Interpreter* I) override;
    // A matrix of one row per item and one column per element of the
    // items, which must all have the first item's size ("can not convert
    // collection to a matrix: non-matching array sizes (%d vs. %d)");
    // elements that give no real stay 0.
    Value* asMatrixValue(Interpreter* I) override;
    // The conversions below answer a new value (count 0), or null.
    // A table: column-wise when an item is named (each item an equal-size
    // column under its name: an array item copied, any other item's array
    // form), else row-wise (the first item's fields make the columns, each
    // item one row). Messages: "can not convert %s to a table:
    // non-matching array sizes (%d vs. %d)\n", "can not convert %s to
    // table\n" (an item that is neither a collection nor a class
    // instance), "can not make a Table from an empty Array\n".
    Value* asTableValue(Interpreter* I) override;
    // A new unnamed folder holding a variable per item, under the item's
    // name or the folder's default object name for its type. A dotted item
    // name is entered as it is: the folder never walks into other folders.
    Value* asFolderValue(Interpreter* I) override;
    // An instance of the script class `cls`, made by running it with each
    // named item that is one of its fields (a copy) in that field's slot;
    // the other slots hold the interpreter's untyped empty value.
    Value* asClassInstanceValue(UserClassValue* cls, Interpreter* I) override;
    VunString getDefFileName() override;
    VunString getDefName() override;
    // Packet: type, subtype, sorted mark, item count, then each item's name
    // (NUL-ended) and whole packet; 0 (no packet form) when an item has none.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    // Whether an item read from a packet may be stored as it is: the reader
    // stores items only as the writer wrote them, never through a conversion.
    virtual bool holdsAsRead(Value* item) const;
    // The text reader (io/): see io/textreaders.h for the text forms.
    bool fromText(Interpreter* I, VunIn& in, VunString& name, const char* delimiter, bool several,
                  RWStyle style, bool header) override;
    bool isTextWritable() override;

protected:
    // The flag bits an item receives on insertion.
    unsigned inheritedFlags() const;
    // Fills `copy` (empty, no reference) with a deep copy of the items of
    // `source`, names kept when `names`, and of the attribute lists; answers
    // `copy`. Plain collections and arrays inside are copied by this walk
    // with a stack of its own, so that a value nested 100,000 deep is copied
    // (as when a shared one is changed) without recursion; any other item
    // copies itself.
    static Value* copyTree(CollectionValue* source, CollectionValue* copy, bool names);
    // Stores `v` in the slot of 1-based `pos` (inside), releasing the old
    // item; a slot holding a forwarding item writes through it instead.
    bool storeAt(int pos, Value* v);
    // Appends `v` (one reference added) as the item after the last, under
    // no name, as a store one past the end keeps it: its flags unchanged.
    bool appendStored(Value* v);
    // Appends a copy of `v` when something else holds it, else `v` itself.
    bool appendOwnedOrCopy(Value* v, const char* name, bool replace);
    // A chained read with a first index selecting several positions: the
    // item (n = 1) or its sub-result (n > 1) for each 0-based position,
    // handed out with one reference; null when a sub-result is missing.
    Value* gatherAt(const int* positions, int count, int n, Value** indexes, Interpreter* I);
    // The 0-based positions an integer array or a mask picks; false after
    // "index of of range\n" when one lies outside the collection.
    bool pickedPositions(Value* index, std::vector<int>& positions);

    CollectionValues* items;

private:
    Value* atName(const VunString& name, Interpreter* I);
    bool setName(const VunString& name, Value* v);
    // appendNamed with the rule `replace` of Insert.
    int fileNamed(Value* v, const VunString& name, bool replace);
    // Insert(v, name, -1, replace), the entry sharing `name` where this is
    // a plain collection (the kinds built on it insert by their own rules).
    int appendUnder(Value* v, const VunString& name, bool replace);
};

// An array of values: unnamed items sharing one element type, fixed by the
// first item that is not null; later items are converted to it.
class ArrayValue : public CollectionValue {
public:
    // An empty array of element type `element` ('0' or 0: not fixed).
    explicit ArrayValue(VType element, unsigned flags = kOrdinaryFlags);

    VType getElementType() const { return elementType; }
    void setElementType(VType element) { elementType = element; }

    // ---- operation added by the array ----
    // 'i', 'r', 's': the typed array form; else this array (no reference).
    virtual Value* asOrdinaryArrayValue(Interpreter* I);

    Value* makeCopy() override;
    Value* makeEmpty() override;
    VType getType(int level) override;
    bool set_at(int pos, Value* v) override;
    // The array base's read; when that gives nothing on an array of
    // collections, every item answers the index and the answers are
    // gathered (null when an item has none).
    Value* At(Value* index, Interpreter* I) override;
    // The array's own attribute `name`; else, when the first item has that
    // attribute, a new array (the attribute's array kind) of every item's
    // attribute, null elements where an item has none; one reference.
    Value* attlistAt(Value* name, Interpreter* I) override;
    // A value of the element type, a null, or any value while the type is
    // not fixed: the array base's assignment. Another type is appended
    // (converted) for a string index and refused for any other.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using CollectionValue::setIndValue;
    // One index: the array base's deletion. More: the first index (range,
    // position list, mask or position) picks items, and each picked item
    // deletes through the rest.
    bool deleteIndValue(int n, Value** indexes) override;
    using CollectionValue::deleteIndValue;
    int numInd() override;
    // With one value that is no array: the selection of the elements that
    // compare so, as the typed arrays give (`v != null` selects the
    // elements that are not null); with an array, the collection's answer.
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    // A new array of every item negated (a 64-bit integer by the scalar
    // rule, so the smallest one stays as it is), nulls kept; null when an
    // item has no negation.
    Value* neg() override;
    int Insert(Value* v, const char* name, int pos, bool replace) override;
    bool Delete(int pos, int count, int rows) override;
    Value* append(Value* x) override;
    Value* appendAssign(Value* x, bool replace, Interpreter* I) override;
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* asCollectionValue(Interpreter* I) override;
    // An array of integer, string or logical arrays or of arrays: a table
    // with a copy of each item as a column, named A, B, ...; items of
    // different sizes report "non matching array dimensions [%d vs %d]\n".
    // Any other array converts as a collection does.
    Value* asTableValue(Interpreter* I) override;
    // Packet: type, subtype, the element type (32 bits), then the whole
    // collection frame.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool isBinWritable() override;
    // A typed array holds as read only its element type and nulls: the
    // writer wrote nothing else, and converting an item as an insert does
    // could turn a few bytes into a huge value (a number into an array of
    // that many elements).
    bool holdsAsRead(Value* item) const override;

private:
    bool fitsElementType(Value* v) const;
    // While the element type is open, `v` (stored at the 0-based `pos`, or
    // about to be stored for -1) fixes it to its type, unless `v` is null or
    // another item than null is held already (an untyped value keeps it
    // open): once fixed, every item is of the element type or null.
    void takeElementType(const Value* v, int pos = -1);

    VType elementType;
};

// A list of values that holds one reference per value, for the compiler's
// and script functions' value lists.
class Values : public TCollection {
public:
    // Room for `n` values at first; grows by 5.
    explicit Values(int n);
    ~Values() override;

    // Inserts `item` (a Value*) at `i` with one reference added.
    int InsertAt(int i, void* item) override;
    // Removes the value at `i` and releases it.
    void Delete(int i) override;
    // The same as Delete(i): the value is released once.
    void Free(int i) override;
    void FreeItem(void* item) override;
    // The value at 0-based `i`; null outside.
    virtual Value* getAt(int i);

    // A new list (room 10) of deep copies of every value.
    Values* makeCopy();
};
