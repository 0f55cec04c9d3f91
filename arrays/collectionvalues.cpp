// Collections, arrays of values and value lists: items with their names,
// insertion and storing by position and name, reads and assignments through
// names, positions and chains of indexes, appending, copies, order and the
// typed-array conversions.
#include "arrays/collectionvalues.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/memlimits.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/optable.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valueoperators.h"

namespace {

// A reserved name kept by the base Value rather than among the items. at(name) sends it there at
// once, while setIndValue does so when no item already bears it.
constexpr const char* kAttlistName = "attlist";
// Reads and stores under this name reach the change function when no item has the name; an item so
// named hides it.
constexpr const char* kItemChangeName = "onItemChange";
constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);

// The text of a string index, or the one-character name of a char index.
bool indexName(Value* index, VunString& name) {
    // When the answer is false, `name` is left untouched and the callers go on to treat the index
    // as a position, range, list or mask.
    if (index->type() == VTString) {
        name = index->asString(nullptr, nullptr);
        return true;
    }
    // A char is an integer with its own subtype, so callers ask here before they test for a
    // position: the index 'a' means the item named "a", not position 97.
    if (index->type() == VTInteger && index->subtype() == VTChar) {
        name = VunString::fromChar(static_cast<char>(integerOperand(index)));
        return true;
    }
    return false;
}

// The shared logical values never take flag bits from a container.
bool isSharedLogical(const Value* v) { return v == LogicalValues[0] || v == LogicalValues[1]; }

// A copy of `v` held once: makeCopy answers a new value (count 0), or a
// named object itself with one reference already added for the caller.
ValueRef heldCopyOf(Value* v) {
    Value* copy = v->makeCopy();
    // Adopting in the first case uses up the reference makeCopy already added; counting another
    // would leave one that nobody releases. A new value goes from 0 to 1.
    return copy == v ? ValueRef::adopt(copy) : ValueRef(copy);
}

// The items of a plain holder's copy: an array's are unnamed.
bool keepsNames(const Value* v) { return typeid(*v) != typeid(ArrayValue); }

// A plain holder's copy before its items: an array keeps its element type
// and sorted mark.
CollectionValue* emptyCopyOf(CollectionValue* source) {
    // Expects a plain holder, as copyTree passes: whatever is not exactly an ArrayValue gets an
    // ordinary collection here.
    if (keepsNames(source)) return new CollectionValue(0, nullptr);
    auto* array = static_cast<ArrayValue*>(source);
    auto* copy = new ArrayValue(array->getElementType());
    copy->setSortedMark(array->getSortedMark());
    return copy;
}

}  // namespace

// The exact class is compared, so a derived class answers false and copyTree leaves it to its own
// makeCopy, which may have more to copy than items. `v` must not be null.
bool isPlainHolder(const Value* v) {
    return typeid(*v) == typeid(CollectionValue) || typeid(*v) == typeid(ArrayValue);
}

// Copies nested plain holders with a stack of its own instead of recursion, so deep nesting does
// not use up the call stack. For 1, {2, 3}, 4 the outer level copies 1, pushes a level for the
// inner holder, which copies 2 and 3 and is popped, and then goes on with 4. `copy` comes in empty
// and is answered with no reference added.
Value* CollectionValue::copyTree(CollectionValue* source, CollectionValue* copy, bool names) {
    struct Level {
        // Plain pointers: the caller keeps the outermost pair alive, and each nested copy is held
        // by the copy it was added to.
        CollectionValue* source;
        CollectionValue* copy;
        bool names;
        // Index of the next source item. It is advanced before a nested level is pushed, so that
        // the outer level resumes after that holder instead of copying it again.
        int next;
    };
    std::vector<Level> levels;
    levels.push_back({source, copy, names, 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        CollectionValue* from = level.source;
        if (level.next == from->items->count) {
            // The level's items are done, so its attributes follow. The call names Value::set_at
            // because the collection's own version would file the list as an item called
            // "attlist".
            if (from->attlist() != nullptr)
                level.copy->Value::set_at(kAttlistName, from->attlist()->makeCopy());
            levels.pop_back();
            continue;
        }
        const int i = level.next++;
        Value* item = from->item(i);
        // A copy shares its source's item names.
        const VunString name = level.names ? from->items->entry(i)->key : VunString("");
        if (isPlainHolder(item)) {
            auto* held = static_cast<CollectionValue*>(item);
            // The child enters its parent before it is filled; once `child` goes out of scope, the
            // parent's reference keeps the pointer in the new level valid.
            ValueRef child(emptyCopyOf(held));
            level.copy->items->addHeld(child.get(), name, -1);
            // `level` is not used past this push, which may move it.
            levels.push_back(
                {held, static_cast<CollectionValue*>(child.get()), keepsNames(held), 0});
        } else {
            ValueRef itemCopy = heldCopyOf(item);
            level.copy->items->addHeld(itemCopy.get(), name, -1);
        }
    }
    return copy;
}

namespace {

// Appends `x` truncated toward zero to `ints`; a NaN or a real whose
// integer part does not fit 32 bits becomes a null element instead of an
// undefined conversion.
void appendTruncated(IarrayValue* ints, double x) {
    // Truncated before the range test, so 2147483647.9 still fits as 2147483647 and -2.7 becomes
    // -2. Infinities fail the range test and end as null too.
    const double whole = std::trunc(x);
    if (std::isnan(whole) || whole < static_cast<double>(INT32_MIN) ||
        whole > static_cast<double>(INT32_MAX)) {
        ints->appendNull();
        return;
    }
    ValueRef number(makeIntValue(static_cast<int>(whole)));
    ints->Insert(number.get(), "", -1, false);
}

}  // namespace

// ---- CollectionValues ------------------------------------------------------------------------

CollectionValues::~CollectionValues() {
    // Released here because, by the time a base destructor runs, a call to FreeItem no longer
    // reaches this class's version.
    for (int i = 0; i < count; ++i) FreeItem(entry(i)->value);
}

void CollectionValues::Delete(int i) {
    if (i < 0 || i >= count) return;
    Value* v = getAt(i);
    // A selection drops its slice while it is still in the list; the entry goes next and the
    // reference last.
    if (v != nullptr && v->type() == VTSelection) static_cast<SelectionValue*>(v)->deleteSlice();
    TDictionary::Delete(i);
    // Released after its entry is gone: if this ends the item's life, code run by its destructor
    // does not find it in the list.
    FreeItem(v);
}

void CollectionValues::Free(int i) { Delete(i); }

void CollectionValues::FreeItem(void* item) {
    if (item != nullptr) static_cast<Value*>(item)->release();
}

// The list takes a reference of its own, and a null name is passed on as a null string.
int CollectionValues::Add(void* item, const char* name, int pos) {
    return addHeld(static_cast<Value*>(item), name != nullptr ? VunString(name) : VunString(), pos);
}

int CollectionValues::addHeld(Value* v, const VunString& name, int pos) {
    if (limit == 0) reserve(kFirstRoom);
    if (v != nullptr) v->addRef();
    const int at = TDictionary::addShared(v, name, pos);
    // A refused add gives back the reference taken above, so a negative answer leaves nothing held
    // by the list.
    if (at < 0 && v != nullptr) v->release();
    return at;
}

void CollectionValues::Delete(const char* name) {
    const int i = KeyIndex(name);
    if (i >= 0) Delete(i);
}

Value* CollectionValues::getAt(int i) {
    return i >= 0 && i < count ? static_cast<Value*>(entry(i)->value) : nullptr;
}

// Tries the numbers from 1 upward until one is free: with "x" and "x1" in use, asking for "x"
// gives "x2". Each try is a lookup, so many items of one stem make this slower.
VunString CollectionValues::getNewName(const char* name) {
    for (int k = 1;; ++k) {
        VunString candidate = VunString::printf("%s%d", name, k);
        if (KeyIndex(candidate.cs()) < 0) return candidate;
    }
}

// Keeps names unique. An empty name is added as it is, a new name is used directly, and a name in
// use either gets a number or, with `replace`, drops its present holder.
bool CollectionValues::Insert(Value* v, const char* name, int pos, bool replace) {
    if (name == nullptr || name[0] == '\0') return Add(v, "", pos) >= 0;
    if (KeyIndex(name) < 0) return Add(v, name, pos) >= 0;
    if (!replace) return Add(v, getNewName(name).cs(), pos) >= 0;
    // The replaced item goes first; the new one takes the requested place
    // in the shortened list, appended when that lies beyond its end.
    const VunString kept(name);
    // `kept` holds the text by value, since `name` may point into the very entry that this
    // deletes.
    Delete(kept.cs());
    // With three items and position 3, the deletion leaves two, so 3 lies past the end and -1
    // appends instead.
    return Add(v, kept.cs(), pos > count ? -1 : pos) >= 0;
}

bool CollectionValues::Insert(Value* v, const VunString& name, int pos, bool replace) {
    // A name holding a zero byte, or one already used, goes the long way.
    if (name.isNull() || name.isEmpty() ||
        static_cast<int>(std::strlen(name.cs())) != name.length() || KeyIndex(name) >= 0)
        return Insert(v, name.isNull() ? "" : name.cs(), pos, replace);
    return addHeld(v, name, pos) >= 0;
}

// A name already in use is refused unless item `i` itself has it, which counts as success without
// a change. This keeps names unique.
bool CollectionValues::rename(int i, const char* name) {
    const int holder = KeyIndex(name);
    if (holder >= 0) return holder == i;
    if (i < 0 || i >= count) return false;
    rekey(i, name);
    return true;
}

bool CollectionValues::rename(const char* old, const char* name) {
    const int i = KeyIndex(old);
    return i >= 0 && rename(i, name);
}

// The entries change places with their names and values. Each entry also stores its own position,
// which must be rewritten, or the entry would go on reporting its old place. Both indexes must be
// valid.
void CollectionValues::exchange(int i, int j) {
    void* held = items[i];
    items[i] = items[j];
    items[j] = held;
    entry(i)->position = i;
    entry(j)->position = j;
}

// ---- CollectionValue: life -------------------------------------------------------------------

CollectionValue::CollectionValue(int n, Value* v, unsigned flags, VType type)
    : BaseArrayValue(type, flags | kFlagCollection), items(new CollectionValues) {
    // The destructor does not run for a constructor that throws: the items
    // made so far go here.
    try {
        appendCopies(v, n);
    } catch (...) {
        delete items;
        items = nullptr;
        throw;
    }
}

void CollectionValue::appendCopies(Value* v, int n) {
    // Each item is a value of its own and an entry: refused at once when
    // they cannot all fit, rather than after filling memory.
    constexpr size_t kItemBytes = 96;
    needBlock(n, kItemBytes);
    for (int i = 0; i < n; ++i) {
        // Each position is given its own copy, so that a later change to one item does not show in
        // the others; a null `v` fills the places with typed nulls.
        ValueRef item = v != nullptr ? heldCopyOf(v) : ValueRef(makeTypedNull(VTUnknown));
        Insert(item.get(), "", -1, false);
    }
}

CollectionValue::CollectionValue(const char* query, bool twice, unsigned flags)
    : BaseArrayValue(VTCollection, flags | kFlagCollection), items(new CollectionValues) {
    // Repeated keys gather in an array at the place of the first. The keys a, b, a with the texts
    // 1, 2, 3 give two items: a holding the strings 1 and 3, and b holding 2.
    forEachQueryPair(query, twice, [this](const VunString& key, const VunString& text) {
        ValueRef value(makeStringValue(text));
        // An empty key is not looked up: each such text becomes an unnamed item of its own.
        const int pos = key.isEmpty() ? -1 : name2index(key.cs(), -1);
        if (pos == -1) {
            Insert(value.get(), key.cs(), -1, false);
            return;
        }
        Value* present = item(pos - 1);
        // From a key's third text on, the item is already an array and grows in place.
        if (present->isArray()) {
            present->appendAssign(value.get(), false, nullptr);
            return;
        }
        // A string's array form is a one-element string array.
        ValueRef array(present->type() == VTString
                           ? makeStringArrayValue(&static_cast<StringValue*>(present)->text(), 1)
                           : present->asArray());
        array->appendAssign(value.get(), false, nullptr);
        // Stored by position, so the item keeps its name and place while the array takes over from
        // the single value.
        storeAt(pos, array.get());
    });
}

CollectionValue::~CollectionValue() { delete items; }

// An item that `takes` accepts passes to the taker together with this collection's reference: its
// slot is set to null without a release. The destructor passes over such a slot, but isSimple or
// compare would read through it, so call this when the collection is about to go.
void CollectionValue::handOverItems(bool (*takes)(Value*)) {
    for (int i = 0; i < items->count; ++i)
        if (takes(item(i))) items->setValueAt(i, nullptr);
}

unsigned CollectionValue::inheritedFlags() const {
    // A table column's link flag and the code's constant mark belong to the
    // collection alone.
    return flags() & ~(kFlagCollection | kFlagTableColumn | kFlagCodeConstant);
}

bool CollectionValue::isSimple() {
    for (int i = 0; i < items->count; ++i) {
        if (!item(i)->isSimple()) return false;
    }
    return true;
}

Value* CollectionValue::makeCopy() { return copyTree(this, new CollectionValue(0, nullptr), true); }

// A shallow copy: both collections hold the same item objects, so a change inside an item shows in
// both, while adding or removing items does not. The attributes are copied.
CollectionValue* CollectionValue::makeIncRefCopy() {
    auto* copy = new CollectionValue(0, nullptr);
    for (int i = 0; i < items->count; ++i) copy->items->addHeld(item(i), items->entry(i)->key, -1);
    if (attlist() != nullptr) copy->Value::set_at(kAttlistName, attlist()->makeCopy());
    return copy;
}

// Each item decides how it is copied for `instance`. One that gives no copy is left out, which
// moves the items after it one position down.
Value* CollectionValue::makeInstanceFieldCopy(ClassInstanceValue* instance) {
    auto* copy = new CollectionValue(0, nullptr);
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        ValueRef itemCopy = heldCopy(v, v->makeInstanceFieldCopy(instance));
        if (itemCopy) copy->items->addHeld(itemCopy.get(), items->entry(i)->key, -1);
    }
    if (attlist() != nullptr) copy->Value::set_at(kAttlistName, attlist()->makeCopy());
    return copy;
}

bool CollectionValue::rename(int i, const char* name) { return items->rename(i, name); }

Value* CollectionValue::makeEmpty() { return new CollectionValue(0, nullptr); }

// ---- size, names and items ---------------------------------------------------------------------

int CollectionValue::size(int, int) { return items->count; }

// Turns the list's index from 0 into a position from 1; -1 says that the name is absent.
int CollectionValue::name2index(const char* name, int) {
    const int i = items->KeyIndex(name);
    return i < 0 ? -1 : i + 1;
}

// `i` counts from 0 here, unlike the positions taken by at().
const char* CollectionValue::nameAt(int i) { return items->KeyAt(i); }

// The answer carries a reference for the caller. normPosition may rewrite `pos`, so the item is
// read after it; a position it rejects gives null.
Value* CollectionValue::at(int pos, Interpreter* I) {
    if (!normPosition(pos, items->count)) return nullptr;
    Value* v = item(pos - 1);
    // An item that takes the stores made to its slot (a preference, a
    // property) stays: its copy is its current reading, another kind of
    // value, which would take its place.
    if (!v->hasFlag(kFlagInterceptStore) && copyBeforeChange(v, I)) {
        ValueRef copy = heldCopyOf(v);
        // A named object is its own copy, so there is nothing to store back. Otherwise the private
        // copy takes the slot and is what the caller goes on to change.
        if (copy.get() != v) {
            internal_set_at(pos, copy.get());
            v = copy.get();
        }
    }
    v->addRef();
    return v;
}

// Unlike atName, this answers plain null for an absent name and builds nothing. A found item comes
// with a reference for the caller.
Value* CollectionValue::at(const char* name) {
    if (std::strcmp(name, kAttlistName) == 0) return Value::at(name);
    Value* v = static_cast<Value*>(items->ValueAt(name));
    if (v != nullptr) v->addRef();
    return v;
}

// Expects a position from 1 to the item count, already checked by the caller.
bool CollectionValue::storeAt(int pos, Value* v) {
    Value* old = item(pos - 1);
    if (old->hasFlag(kFlagInterceptStore)) return old->setValue(v, nullptr);
    // Storing an item over itself stops here, before the change is noted.
    if (old == v) return true;
    noteChange();
    // The new value is counted before the old one is released: when `v` lives inside the old item,
    // as in replacing a collection by one of its members, the other order could destroy it first.
    v->addRef();
    items->setValueAt(pos - 1, v);
    old->release();
    return true;
}

bool CollectionValue::set_at(int pos, Value* v) {
    const int n = items->count;
    // The position may be rewritten here, so the tests below judge the adjusted one; a result
    // under 1 is refused.
    normPosition(pos, n);
    if (pos < 1) return false;
    if (pos > n) {
        // Table columns share one length, so a column may not grow by a store to it alone.
        if (ownerTable() != nullptr) return false;
        // The positions before `pos` are padded with nulls; `v` itself is
        // appended as it is, without a null made first in its place, and is
        // not marked null.
        if (pos - 1 > n) appendNullUpTo(pos - 1);
        return appendStored(v);
    }
    return storeAt(pos, v);
}

bool CollectionValue::appendStored(Value* v) {
    // The count before the append is the new item's index from 0, the form the null mask uses.
    const int at = items->count;
    noteChange();
    // Added to the list directly, so `v` does not take on this collection's flags as it would
    // through Insert.
    if (items->addHeld(v, VunString(), -1) < 0) return false;
    // A mask that reaches past the end (left by a deletion) may mark the
    // new position.
    if (BaseArrayValue::isNull(at)) clearNull(at);
    return true;
}

bool CollectionValue::set_at(const char* name, Value* v) {
    const int pos = name2index(name, -1);
    if (pos != -1) return set_at(pos, v);
    return Insert(v, name, -1, false) > 0;
}

// Replaces the item even when it takes stores to its slot, which storeAt would respect. at() uses
// it to put a private copy in place; `pos` counts from 1 and must be valid.
bool CollectionValue::internal_set_at(int pos, Value* v) {
    noteChange();
    Value* old = item(pos - 1);
    v->addRef();
    items->setValueAt(pos - 1, v);
    old->release();
    return true;
}

bool CollectionValue::setInsertAt(char* name, Value* v) {
    set_at(name, v);
    return true;
}

int CollectionValue::Insert(Value* v, const char* name, int pos, bool replace) {
    // Here `pos` is the index from 0 at which the item goes in, so it may equal the count, and -1
    // stands for that end.
    if (pos == -1) pos = items->count;
    if (pos < 0 || pos > items->count) return rangeError(pos, false);
    // The two shared logicals are the same objects for every holder, so flags set for this
    // collection would show up in unrelated ones.
    if (!isSharedLogical(v)) v->setFlag(inheritedFlags());
    noteChange();
    return items->Insert(v, name, pos, replace) ? 1 : 0;
}

int CollectionValue::appendNamed(Value* v, const VunString& name) {
    return fileNamed(v, name, false);
}

int CollectionValue::fileNamed(Value* v, const VunString& name, bool replace) {
    if (!isSharedLogical(v)) v->setFlag(inheritedFlags());
    noteChange();
    // Asking for the end means that a replaced name moves there: with a, b, c, replacing a leaves
    // two items, and the new a is appended after c.
    return items->Insert(v, name, items->count, replace) ? 1 : 0;
}

int CollectionValue::appendUnder(Value* v, const VunString& name, bool replace) {
    // Other kinds go through the virtual Insert, so that an array still checks or converts the
    // value to its element type; fileNamed would bypass that.
    if (type() != VTCollection) return Insert(v, name.cs(), -1, replace);
    return fileNamed(v, name, replace);
}

bool CollectionValue::Delete(int pos, int count, int) {
    noteChange();
    // The index stays the same because the later items move down after each deletion. Of five
    // items, deleting ten from index 3 removes the last two and stops.
    for (int k = 0; k < count && pos >= 0 && pos < items->count; ++k) items->Delete(pos);
    return true;
}

// ---- order
// -----------------------------------------------------------------------------------------

int CollectionValue::compare(int i, int j, int descending, int, int) {
    Value* a = item(i);
    Value* b = item(j);
    const bool nullA = a->type() == VTNull;
    const bool nullB = b->type() == VTNull;
    int result;
    if (nullA || nullB) {
        // In ascending order a null ranks after every value and two nulls are equal. The sign is
        // turned at the end for descending order, which therefore puts nulls first.
        result = nullA == nullB ? 0 : nullA ? 1 : -1;
    } else if (eql(a, b, nullptr)) {
        result = 0;
    } else {
        // Equality was ruled out above, so whatever is not less counts as greater.
        result = lsl(a, b, nullptr) ? -1 : 1;
    }
    return descending ? -result : result;
}

void CollectionValue::swap(int i, int j, int rows, BaseArrayValue* other) {
    if (item(i) == nullptr || item(j) == nullptr) return;
    // A row move on a table column is passed to the table, so that this column does not change
    // order apart from its neighbours.
    if (rows && ownerTable() != nullptr) {
        ownerTable()->swap(i, j, rows, other);
        return;
    }
    noteChange();
    // The null marks go with their items, so that a moved value is not
    // read as null at its new place.
    swapMaskBits(i, j, items->count);
    items->exchange(i, j);
}

Value* CollectionValue::Name(const char* pattern, bool, Interpreter*) {
    auto* names = new StringArray(0);
    // Without a pattern every item gives an entry, an empty text when unnamed, so entries line up
    // with positions; with a pattern they do not.
    const bool all = pattern == nullptr || pattern[0] == '\0';
    for (int i = 0; i < items->count; ++i) {
        const char* name = items->KeyAt(i);
        if (all || check_wildcard(name, pattern)) names->insertAt(names->size, name);
    }
    return new SarrayValue(names);
}

Value* CollectionValue::in_name(Value* x) {
    if (x->type() != VTString) return sharedLogical(false);
    const VunString name = x->asString(nullptr, nullptr);
    return sharedLogical(items->KeyIndex(name.cs()) >= 0);
}

// Sets the values of the present items instead of putting new items in their places. The shorter
// length counts: three items given five values take the first three, and three given two leave the
// third as it was.
bool CollectionValue::setValue(Value* v, Interpreter* I) {
    if (!v->isArray()) return false;
    const int n = items->count < v->size(0, -1) ? items->count : v->size(0, -1);
    for (int i = 1; i <= n; ++i) {
        ValueRef element = ValueRef::adopt(v->at(i, I));
        if (element) item(i - 1)->setValue(element.get(), I);
    }
    return true;
}

// ---- comparison --------------------------------------------------------------------------------

bool CollectionValue::isNull(int index) {
    // A position is null either by a bit in the mask or because its item is itself a null value;
    // both ways occur, so both are asked.
    if (BaseArrayValue::isNull(index)) return true;
    return index >= 0 && index < items->count && item(index)->type() == VTNull;
}

Value* CollectionValue::eq(Value* x) {
    // Compared with something that is not an array, a free collection is simply unequal, while a
    // table column gives no value at all.
    if (!x->isArray()) return ownerTable() != nullptr ? nullptr : sharedLogical(false);
    return sharedLogical(allElementsCompare(x, OpEq));
}

Value* CollectionValue::neq(Value* x) {
    Value* equal = eq(x);
    if (equal == nullptr) return nullptr;
    // Logical results are shared objects, so comparing pointers is enough to turn the answer
    // round. A missing answer was passed on as missing above.
    return sharedLogical(equal == sharedLogical(false));
}

Value* ArrayValue::eq(Value* x) {
    // Two arrays compare as wholes and give one logical; any other operand goes to the base class,
    // where a collection would answer false.
    if (x->isArray()) return CollectionValue::eq(x);
    return BaseArrayValue::eq(x);
}

Value* ArrayValue::neq(Value* x) {
    if (x->isArray()) return CollectionValue::neq(x);
    return BaseArrayValue::neq(x);
}

Value* ArrayValue::neg() {
    ValueRef result(new ArrayValue(elementType));
    auto* negated = static_cast<ArrayValue*>(result.get());
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        // Nulls stay null at their positions, so the result is as long as the source; one item
        // without a negative fails the whole operation.
        if (v->type() == VTNull) {
            negated->appendNull();
            continue;
        }
        ValueRef n(v->neg());
        if (!n) return nullptr;
        negated->Insert(n.get(), "", -1, false);
    }
    return handOver(result);
}

// ---- appending
// ------------------------------------------------------------------------------------

bool CollectionValue::appendOwnedOrCopy(Value* v, const char* name, bool replace) {
    // More than one reference means that someone besides the caller holds the value, so the
    // collection takes a copy; a value held at most once goes in itself.
    if (v->refCount() > 1) {
        ValueRef copy = heldCopyOf(v);
        return Insert(copy.get(), name, -1, replace) > 0;
    }
    return Insert(v, name, -1, replace) > 0;
}

// A collection is joined item by item under its names, and anything else goes in as one item, an
// ArrayValue included, since its type is VTArray. Without `replace`, adding an item named a to a
// collection that has a files it as a1.
Value* CollectionValue::appendAssign(Value* x, bool replace, Interpreter*) {
    if (x->type() != VTCollection) {
        appendOwnedOrCopy(x, "", replace);
        return this;
    }
    auto* other = static_cast<CollectionValue*>(x);
    const int n = other->items->count;  // counted first: `x` may be this
    for (int i = 0; i < n; ++i) {
        ValueRef copy = heldCopyOf(other->item(i));
        // Held by value: replacing a name may drop the entry it came from.
        const VunString name = other->items->entry(i)->key;
        appendUnder(copy.get(), name, replace);
    }
    return this;
}

Value* CollectionValue::append(Value* x) {
    // Changes this collection in place unless someone else holds it too; the caller must therefore
    // go on with the answer, which may or may not be this object.
    Value* target = refCount() > 1 ? makeCopy() : this;
    target->appendAssign(x, false, nullptr);
    return target;
}

// ---- visiting every item
// ---------------------------------------------------------------------------

namespace {

// Visits the elements of the array `array` depth first, passing each one
// that is not an array to `fn` and appending its results of a type to
// `result`; false when `fn` gives no value.
bool visitDeep(Value* array, Value* fn, Interpreter* I, Value* result) {
    // The length is read once, so elements that `fn` adds to this array during the visit are not
    // reached.
    const int n = array->size(0, -1);
    for (int p = 1; p <= n; ++p) {
        ValueRef element = ValueRef::adopt(array->at(p, I));
        if (!element) continue;
        if (element->isArray()) {
            // Nested results go to the same list, so the shape is lost: doubling 1, {2, 3} gives
            // 2, 4, 6 in one row.
            if (!visitDeep(element.get(), fn, I, result)) return false;
            continue;
        }
        Value* args[] = {element.get()};
        ValueRef answer = ValueRef::adopt(callFunction(fn, 1, args, I));
        if (!answer) return false;
        // An answer of type VTUnknown counts as a call without a result: the visit goes on and
        // nothing is gathered.
        if (answer->type() != VTUnknown) result->Insert(answer.get(), "", -1, false);
    }
    return true;
}

}  // namespace

Value* CollectionValue::ForEachDeep(Value* fn, Interpreter* I) {
    ValueRef result(makeEmpty());
    if (!visitDeep(this, fn, I, result.get())) return nullptr;
    // Calls that all gave no result leave nothing to tell a type from; an empty source keeps its
    // own empty form instead.
    if (result->size(0, -1) == 0 && items->count > 0) return untypedEmpty(I);
    return handOver(result);
}

// ---- reads through index values
// -------------------------------------------------------------------

Value* CollectionValue::atName(const VunString& name, Interpreter* I) {
    // By position, so that a named item read on the way to a change inside
    // it is made private as a positional one is.
    const int pos = name == kAttlistName ? -1 : name2index(name.cs(), -1);
    // Both reads add the reference that the caller will release, so a found value is returned as
    // it is.
    Value* v = pos >= 1 ? at(pos, I) : at(name.cs());
    if (v != nullptr) return v;
    if (name == kItemChangeName && itemChangeFunction() != nullptr) {
        itemChangeFunction()->addRef();
        return itemChangeFunction();
    }
    // Read on the way to an assignment, a missing name becomes an empty
    // collection, so that assigning to a member of it builds the level.
    if (readForAssignment(I)) {
        ValueRef level(new CollectionValue(0, nullptr));
        if (!set_at(name.cs(), level.get())) return nullptr;
        // `level` drops its own reference on return and the collection keeps another; this one is
        // the caller's.
        level->addRef();
        return level.get();
    }
    Value* null = makeTypedNull(VTUnknown);
    // A new null starts without references, and the caller expects one as it does from the other
    // paths.
    null->addRef();
    return null;
}

Value* CollectionValue::At(Value* index, Interpreter* I) {
    VunString name;
    if (indexName(index, name)) return atName(name, I);
    if (isPositionIndex(index)) return at(static_cast<int>(integerOperand(index)), I);
    if (index->type() == VTSarray) {
        auto* names = static_cast<SarrayValue*>(index);
        auto* result = new CollectionValue(0, nullptr);
        for (int k = 0; k < names->size(0, -1); ++k) {
            const VunString& wanted = names->text(k);
            Value* v = static_cast<Value*>(items->ValueAt(wanted.cs()));
            // Names that are absent are skipped, so the result may be shorter than the list asked
            // for. The items are shared with this collection, not copied.
            if (v != nullptr) result->items->Add(v, wanted.cs(), -1);
        }
        result->addRef();
        return result;
    }
    return BaseArrayValue::At(index, I);
}

// Reads the listed items, by indexes from 0, into a holder of this object's own kind. With one
// index the items themselves are taken; with more, each item is read through the rest of the
// chain, and one that gives nothing fails the whole read.
Value* CollectionValue::gatherAt(const int* positions, int count, int n, Value** indexes,
                                 Interpreter* I) {
    ValueRef result(makeEmpty());
    auto* gathered = static_cast<CollectionValue*>(result.get());
    auto* array = result->type() == VTArray ? static_cast<ArrayValue*>(result.get()) : nullptr;
    for (int k = 0; k < count; ++k) {
        const int i = positions[k];
        ValueRef part =
            n == 1 ? ValueRef(item(i)) : ValueRef::adopt(item(i)->At(n - 1, indexes + 1, I));
        if (!part) return nullptr;
        // Set before each insert, so that the array takes the part as it is instead of converting
        // it to the type of an earlier one.
        if (array != nullptr) array->setElementType(part->type());
        gathered->Insert(part.get(), items->KeyAt(i), -1, false);
    }
    if (array != nullptr) {
        Value* typed = array->asOrdinaryArrayValue(I);
        // An element type without a typed form answers the same array, which is then already held.
        if (typed != array) result = ValueRef(typed);
    }
    if (result->isArray())
        static_cast<BaseArrayValue*>(result.get())->setOfTable(ownerTable(), tableColumn(), 0);
    // Gives the held reference to the caller instead of dropping it.
    return result.detach();
}

Value* CollectionValue::At(int n, Value** indexes, Interpreter* I) {
    Value* first = indexes[0];
    VunString name;
    if (indexName(first, name)) {
        // In a chain an absent name gives no value, at the last index too,
        // so that items gathered through a chain tell a missing name from
        // a null item.
        Value* v = static_cast<Value*>(items->ValueAt(name.cs()));
        // This is where a chain differs from the single At, which answers a missing name with a
        // null value.
        if (v == nullptr) return nullptr;
        return n == 1 ? At(first, I) : v->At(n - 1, indexes + 1, I);
    }
    if (n == 1) return At(first, I);
    if (isPositionIndex(first)) {
        const int pos = static_cast<int>(integerOperand(first));
        if (pos < 1 || pos > items->count) {
            rangeError(pos, false);
            return nullptr;
        }
        return item(pos - 1)->At(n - 1, indexes + 1, I);
    }
    if (first->type() == VTRange) {
        auto* range = static_cast<RangeValue*>(first);
        int from = range->start();
        int to = range->end();
        // checkRange takes both ends by reference and may adjust them, so the loop below uses its
        // results and not the range's own ends.
        if (!checkRange(from, to, items->count, false)) {
            rangeError(-1, false);
            return nullptr;
        }
        std::vector<int> positions;
        // Positions from 1 become indexes from 0: the range 2 to 4 gives 1, 2, 3.
        for (int p = from; p <= to; ++p) positions.push_back(p - 1);
        return gatherAt(positions.data(), static_cast<int>(positions.size()), n, indexes, I);
    }
    if (first->type() == VTIarray || first->type() == VTLarray) {
        std::vector<int> positions;
        if (!pickedPositions(first, positions)) return nullptr;
        return gatherAt(positions.data(), static_cast<int>(positions.size()), n, indexes, I);
    }
    // Any other kind of first index has no meaning in a chain and gives no value.
    return nullptr;
}

// Fills `positions` with indexes from 0. After a false answer the vector may hold the part read
// before the bad index, so it must not be used.
bool CollectionValue::pickedPositions(Value* index, std::vector<int>& positions) {
    const int n = items->count;
    if (index->type() == VTIarray) {
        const Array<int>& listed = static_cast<IarrayValue*>(index)->storage();
        positions.reserve(static_cast<size_t>(listed.size));
        for (int k = 0; k < listed.size; ++k) {
            const int p = listed.data[k];
            if (p < 1 || p > n) return vun_wrer("index of of range\n");
            // Order and repeats are kept: the list 3, 1, 1 gives 2, 0, 0, and the first item is
            // gathered twice.
            positions.push_back(p - 1);
        }
        return true;
    }
    auto* mask = static_cast<LarrayValue*>(index);
    const int bits = mask->size(0, -1);
    for (int i = 0; i < bits; ++i) {
        // A mask longer than the collection is refused even when its extra bits are off; a shorter
        // one leaves the remaining items unpicked.
        if (i >= n) return vun_wrer("index of of range\n");
        if (mask->bitsPerElement() == 1 && mask->bit(i)) positions.push_back(i);
    }
    return true;
}

// ---- assignments through index values
// --------------------------------------------------------------

bool CollectionValue::setName(const VunString& name, Value* v) {
    const int pos = name2index(name.cs(), -1);
    if (pos != -1) return set_at(pos, v);
    // The name is handed on as a VunString, and `replace` can be false because the lookup above
    // found no holder.
    return appendUnder(v, name, false) > 0;
}

bool CollectionValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    // A store may break the order, so the mark goes back to 0, unknown, before anything is
    // written.
    sortedMark = 0;
    noteChange();
    VunString name;
    if (!indexName(index, name)) return BaseArrayValue::setIndValue(index, v, I);
    // The special names apply when no item has them; a character index is left out, since one
    // letter can match neither.
    if (index->type() == VTString && name2index(name.cs(), -1) == -1) {
        if (name == kItemChangeName) {
            setItemChangeFunction(v);
            return true;
        }
        if (name == kAttlistName) return Value::set_at(kAttlistName, v);
    }
    return setName(name, v);
}

bool CollectionValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    if (n == 1) return setIndValue(indexes[0], v, I);
    sortedMark = 0;
    noteChange();
    Value* first = indexes[0];
    VunString name;
    if (indexName(first, name)) {
        Value* target = static_cast<Value*>(items->ValueAt(name.cs()));
        // A missing name on the way gets an empty collection, so storing through the names a and b
        // into an empty collection first makes a and then b inside it. Positions do not build
        // levels like this.
        if (target == nullptr) {
            ValueRef level(new CollectionValue(0, nullptr));
            if (Insert(level.get(), name.cs(), -1, false) <= 0) return false;
            // The pointer stays good after `level` goes out of scope, because the collection now
            // holds the new level too.
            target = level.get();
        }
        return target->setIndValue(n - 1, indexes + 1, v, I);
    }
    if (isPositionIndex(first)) {
        int pos = static_cast<int>(integerOperand(first));
        if (!normPosition(pos, items->count)) {
            // The index is read again because normPosition may have changed `pos`, and the message
            // should show the position that was asked for.
            return rangeError(static_cast<int>(integerOperand(first)), false);
        }
        return item(pos - 1)->setIndValue(n - 1, indexes + 1, v, I);
    }
    return false;
}

// ---- conversions and fixed texts
// ---------------------------------------------------------------------

// The array forms are held while they fill, so that one that runs out of
// memory on the way goes with the error.
Value* CollectionValue::asIarrayValue(Interpreter*) {
    ValueRef held(new IarrayValue(0, 0));
    auto* result = static_cast<IarrayValue*>(held.get());
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        if (v->type() == VTRange) {
            auto* range = static_cast<RangeValue*>(v);
            // The step follows the direction of the range: 5 to 3 runs downward as 5, 4, 3, and
            // the span works out as (3 - 5) * -1 + 1 = 3.
            const int step = range->start() <= range->end() ? 1 : -1;
            // A range of a few bytes may span billions of integers: the
            // whole block is checked before any of it is filled.
            const long span = (static_cast<long>(range->end()) - range->start()) * step + 1;
            needBlock(result->storage().nof() + span, sizeof(int));
            for (long k = range->start(); k != range->end() + step; k += step)
                result->appendItem(static_cast<int>(k));
        } else if (v->type() == VTReal) {
            appendTruncated(result, static_cast<RealValue*>(v)->value());
        } else if (IarrayValue::needsLongs(v)) {
            // An integer too wide for this array's elements becomes null and keeps its place.
            // asIntegerArray looks for such items first and picks the general array instead.
            result->appendNull();
        } else {
            result->Insert(v, "", -1, false);
        }
    }
    return handOver(held);
}

Value* CollectionValue::asIntegerArray(Interpreter* I) {
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        // One wide integer turns the whole result into an array of integer values, since the
        // 32-bit form would lose it.
        if (v->type() == VTInteger && IarrayValue::needsLongs(v)) return asArrayValue(I, VTInteger);
    }
    return asIarrayValue(I);
}

Value* CollectionValue::asRarrayValue(Interpreter*) {
    ValueRef result(new RarrayValue(0, 0.0));
    for (int i = 0; i < items->count; ++i) result->Insert(item(i), "", -1, false);
    return handOver(result);
}

Value* CollectionValue::asSarrayValue(Interpreter*) {
    ValueRef result(new SarrayValue(0, ""));
    for (int i = 0; i < items->count; ++i) result->Insert(item(i), "", -1, false);
    return handOver(result);
}

Value* CollectionValue::asLarrayValue(Interpreter*) {
    auto* result = new LarrayValue(0, 0, static_cast<short>(1));
    for (int i = 0; i < items->count; ++i) {
        ValueRef logical(item(i)->asLogicalValue(nullptr));
        if (!logical || logical->type() != VTLogical) {
            // An item without a logical form still takes up a place as null, so that the result
            // lines up with the collection.
            result->appendNull();
        } else {
            result->Insert(logical.get(), "", -1, false);
        }
    }
    return result;
}

Value* CollectionValue::asArrayValue_(Interpreter* I) { return asArrayValue(I, VTUnknown); }

Value* CollectionValue::asArrayValue(Interpreter* I, VType element) {
    // With no item to judge by, the element type is left open, and the first value inserted later
    // fixes it.
    if (items->count == 0) return new ArrayValue(VTNull);
    // VTUnknown asks for the type of the first item, so the order matters: the later items are
    // converted to match the first.
    const VType type = element != VTUnknown ? element : item(0)->type();
    ValueRef result(new ArrayValue(type));
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        // A null item stays null; an item whose conversion gives no value
        // of the element type (a null carrying it included) fails the whole
        // conversion. An element type not fixed (a null first item) takes
        // the items as they are.
        if (v->type() == type || v->type() == VTNull || type == VTNull) {
            result->Insert(v, "", -1, false);
            continue;
        }
        ValueRef converted = heldConversion(v, v->convert(type, I));
        if (!converted || converted->type() != type) return nullptr;
        result->Insert(converted.get(), "", -1, false);
    }
    return handOver(result);
}

Value* CollectionValue::asCollectionValue(Interpreter*) {
    // The collection is its own conversion and adds a reference for the caller, where the array's
    // version answers a new value without one.
    addRef();
    return this;
}

RWStyle CollectionValue::default_style() { return kVunStyle; }
VunString CollectionValue::getTypePrefix() { return "#>C"; }
VunString CollectionValue::getDefFileName() { return "collect"; }
VunString CollectionValue::getDefName() { return "C_out"; }
bool CollectionValue::isBinWritable() { return true; }
bool CollectionValue::isTextWritable() { return false; }

// ---- ArrayValue
// ------------------------------------------------------------------------------------

ArrayValue::ArrayValue(VType element, unsigned flags)
    : CollectionValue(0, nullptr, flags, VTArray), elementType(element) {}

bool ArrayValue::fitsElementType(Value* v) const {
    // An open element type takes anything. A null value does not pass here for a fixed type, which
    // is why the callers test for it separately.
    return elementType == VTNull || elementType == VTUnknown || v->type() == elementType;
}

// Fixes an open element type from the first value that is not null: storing 5 after two nulls
// makes the array one of integers. `pos` is left out of the scan because that item is either the
// new value itself or about to be replaced by it.
void ArrayValue::takeElementType(const Value* v, int pos) {
    if (v->type() == VTNull || (elementType != VTNull && elementType != VTUnknown)) return;
    // Only leading nulls are passed: the scan stops at the first other item.
    for (int i = 0; i < items->count; ++i)
        if (i != pos && item(i)->type() != VTNull) return;
    elementType = v->type();
}

Value* ArrayValue::makeCopy() {
    auto* copy = new ArrayValue(elementType);
    // The copy keeps the items in the same order, so the mark still holds for it.
    copy->sortedMark = sortedMark;
    return copyTree(this, copy, false);
}

Value* ArrayValue::makeEmpty() { return new ArrayValue(VTNull); }

// Level 0 is the array, level 1 its elements; deeper levels ask the first item, which stands for
// all the others.
VType ArrayValue::getType(int level) {
    if (level == 0) return VTArray;
    if (level == 1) return elementType;
    return items->count == 0 ? VTUnknown : item(0)->getType(level - 1);
}

// One index for this array plus those the first item needs; an empty array has no item to ask and
// counts 1.
int ArrayValue::numInd() { return items->count == 0 ? 1 : item(0)->numInd() + 1; }

// The name is dropped, since an array's items are unnamed. A value of another type is converted
// first, and when that fails the answer is 0 and the array is unchanged.
int ArrayValue::Insert(Value* v, const char*, int pos, bool replace) {
    if (elementType == VTNull || elementType == VTUnknown) {
        // An open type is settled before the item goes in; a null, or a value joining other items
        // that are not null, leaves it open.
        takeElementType(v);
        return CollectionValue::Insert(v, "", pos, replace);
    }
    if (v->type() == elementType || v->type() == VTNull) {
        return CollectionValue::Insert(v, "", pos, replace);
    }
    ValueRef converted = heldConversion(v, v->convert(elementType, nullptr));
    if (!converted || converted->type() != elementType) return 0;
    return CollectionValue::Insert(converted.get(), "", pos, replace);
}

bool ArrayValue::set_at(int pos, Value* v) {
    if (v->type() == VTNull || fitsElementType(v)) {
        takeElementType(v, pos - 1);  // positions count from 1
        return CollectionValue::set_at(pos, v);
    }
    ValueRef converted(v->asValue(elementType, nullptr));
    // A value that cannot become the element type is refused before the array is touched, so no
    // padding is left behind.
    if (!converted || converted->type() != elementType) return false;
    return CollectionValue::set_at(pos, converted.get());
}

Value* ArrayValue::At(Value* index, Interpreter* I) {
    Value* found = BaseArrayValue::At(index, I);
    if (found != nullptr || elementType != VTCollection) return found;
    ValueRef all(new RangeValue(1, kLastPosition));
    // An index that means nothing to an array of collections is tried on every item instead: for
    // items {a: 1} and {a: 2}, the index "a" gathers 1 and 2 into an integer array.
    Value* chain[] = {all.get(), index};
    return CollectionValue::At(2, chain, I);
}

// The array's own attribute comes first. Otherwise the attribute is gathered from the items, and
// the first item must have it, since its type decides the form of the result.
Value* ArrayValue::attlistAt(Value* name, Interpreter* I) {
    Value* own = Value::attlistAt(name, I);
    if (own != nullptr || items->count == 0) return own;
    ValueRef first = ValueRef::adopt(item(0)->attlistAt(name, I));
    if (!first) return nullptr;
    // The first attribute's array form holds its one entry; a form that
    // does not (an attribute that is itself an array) gives a general
    // array of the attribute's type instead.
    ValueRef result = heldConversion(first.get(), first->asArrayValue(I, first->type()));
    if (!result || !result->isArray() || result.get() == first.get() || result->size(0, -1) != 1) {
        result = ValueRef(new ArrayValue(first->type()));
        result->Insert(first.get(), "", -1, false);
    }
    auto* gathered = static_cast<BaseArrayValue*>(result.get());
    for (int i = 1; i < items->count; ++i) {
        ValueRef attribute = ValueRef::adopt(item(i)->attlistAt(name, I));
        if (!attribute || gathered->Insert(attribute.get(), "", -1, false) <= 0) {
            // A later item without the attribute, or with one that does not fit, gives a null, so
            // that entry i still belongs to item i.
            gathered->appendNull();
        }
    }
    return result.detach();
}

bool ArrayValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (v->type() == VTNull || fitsElementType(v)) return BaseArrayValue::setIndValue(index, v, I);
    // A value that does not fit the element type is appended under a string index if it can be
    // converted; the name itself is not kept.
    if (index->type() == VTString) return Insert(v, "", -1, false) > 0;
    return false;
}

// With more than one index the deletion happens inside the picked items, and this array keeps its
// own length.
bool ArrayValue::deleteIndValue(int n, Value** indexes) {
    if (n <= 1) return BaseArrayValue::deleteIndValue(n, indexes);
    Value* first = indexes[0];
    Value** rest = indexes + 1;
    const int count = items->count;
    switch (first->type()) {
    case VTRange: {
        int from = static_cast<RangeValue*>(first)->start();
        int to = static_cast<RangeValue*>(first)->end();
        if (!checkRange(from, to, count, false)) return false;
        for (int p = from; p <= to; ++p) {
            // Stops at the first item that refuses; deletions already made in earlier items stay
            // made.
            if (!item(p - 1)->deleteIndValue(n - 1, rest)) return false;
        }
        return true;
    }
    case VTIarray: {
        const Array<int>& listed = static_cast<IarrayValue*>(first)->storage();
        for (int k = 0; k < listed.size; ++k) {
            const int p = listed.data[k];
            // Unlike a range, a list skips positions outside the array and goes on after an item
            // that refuses.
            if (p >= 1 && p <= count) item(p - 1)->deleteIndValue(n - 1, rest);
        }
        return true;
    }
    case VTLarray: {
        auto* mask = static_cast<LarrayValue*>(first);
        // Only the part shared by mask and array is walked, so a longer mask does no harm here.
        const int bits = mask->size(0, -1) < count ? mask->size(0, -1) : count;
        for (int i = 0; i < bits; ++i) {
            if (mask->bitsPerElement() == 1 && mask->bit(i)) item(i)->deleteIndValue(n - 1, rest);
        }
        return true;
    }
    case VTInteger: {
        int pos = static_cast<int>(integerOperand(first));
        if (!normPosition(pos, count)) return rangeError(pos, false);
        return item(pos - 1)->deleteIndValue(n - 1, rest);
    }
    default: return false;
    }
}

bool ArrayValue::Delete(int pos, int count, int rows) {
    // Deleting rows from a table column goes to the table, since one column must not become
    // shorter than the others.
    if (rows && ownerTable() != nullptr) return ownerTable()->Delete(pos, count, rows);
    return CollectionValue::Delete(pos, count, rows);
}

// Takes a fitting value as one item, and joins an array of the same element type item by item;
// anything else gives null and no conversion is tried. The order of the tests matters: an array
// whose elements are arrays takes another array whole.
Value* ArrayValue::appendAssign(Value* x, bool, Interpreter*) {
    if (x->type() == elementType || x->type() == VTNull || elementType == VTNull ||
        elementType == VTUnknown) {
        if (CollectionValue::Insert(x, "", -1, false) <= 0) return nullptr;
        // Called after the insert, so the new item's own index is passed to keep it from counting
        // as an earlier value.
        takeElementType(x, items->count - 1);
        return this;
    }
    if (x->type() == VTArray && static_cast<ArrayValue*>(x)->elementType == elementType) {
        auto* other = static_cast<ArrayValue*>(x);
        // Counted before the loop, since `x` may be this array and would otherwise grow as it is
        // read. The items are shared, not copied.
        const int n = other->items->count;
        for (int i = 0; i < n; ++i) CollectionValue::Insert(other->item(i), "", -1, false);
        return this;
    }
    return nullptr;
}

Value* ArrayValue::append(Value* x) {
    if (refCount() <= 1) return appendAssign(x, false, nullptr);
    Value* copy = makeCopy();
    Value* result = copy->appendAssign(x, false, nullptr);
    // The copy has no holder yet, so a failed append must delete it directly; the original is
    // unchanged.
    if (result == nullptr) delete copy;
    return result;
}

// Integers, reals and strings have compact array forms. Any other type answers this very object,
// so the caller must compare pointers before treating the answer as new.
Value* ArrayValue::asOrdinaryArrayValue(Interpreter* I) {
    switch (elementType) {
    case VTInteger: return asIarrayValue(I);
    case VTReal: return asRarrayValue(I);
    case VTString: return asSarrayValue(I);
    default: return this;
    }
}

Value* ArrayValue::asArrayValue(Interpreter*, VType) { return makeCopy(); }

Value* ArrayValue::asCollectionValue(Interpreter*) {
    auto* result = new CollectionValue(0, nullptr);
    // The new collection shares the items with the array, and they stay unnamed.
    for (int i = 0; i < items->count; ++i) result->Insert(item(i), "", -1, false);
    return result;
}

bool ArrayValue::isBinWritable() { return true; }

// ---- Values
// ------------------------------------------------------------------------------------------

Values::Values(int n) : TCollection(n, 5) {}

Values::~Values() {
    // As in CollectionValues, the references are dropped here while this class's FreeItem can
    // still be called.
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
}

int Values::InsertAt(int i, void* item) {
    const int at = TCollection::InsertAt(i, item);
    // Counted after the list has accepted the item, so a refused one keeps its count.
    if (at >= 0 && item != nullptr) static_cast<Value*>(item)->addRef();
    return at;
}

void Values::Delete(int i) {
    if (i < 0 || i >= count) return;
    void* item = items[i];
    TCollection::Delete(i);
    // The pointer was saved above because the slot is gone by now; releasing last keeps a dying
    // item out of the list.
    FreeItem(item);
}

void Values::Free(int i) { Delete(i); }

void Values::FreeItem(void* item) {
    if (item != nullptr) static_cast<Value*>(item)->release();
}

Value* Values::getAt(int i) {
    return i >= 0 && i < count ? static_cast<Value*>(items[i]) : nullptr;
}

Values* Values::makeCopy() {
    auto* copy = new Values(10);
    for (int i = 0; i < count; ++i) {
        // Held while it is added, so that a copy is not lost if growing the list throws.
        ValueRef deep(static_cast<Value*>(items[i])->makeDeepCopy());
        copy->Insert(deep.get());
    }
    return copy;
}
