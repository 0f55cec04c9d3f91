// The array base: ranges and positions, null marks, the table link, the
// item-change hook, loop iteration, membership and the order helpers that
// work through the element interface alone.
#include "arrays/basearrayvalues.h"

#include "arrays/arrayhelpers.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/memlimits.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);

// The operator functions an item-change check may combine with.
using OperatorFunction = Value* (*)(Value*, Value*, Interpreter*);

// The negative, last and end-relative forms of one position.
int normalisedPosition(int pos, int len) {
    if (pos < 0) return len + pos;
    if (pos == kLastPosition) return len;
    // The end-relative form carries its distance in the remaining bits: with len 5 and distance 2
    // the position is 3. Negative numbers must be handled before this test, because their high
    // bits are set as well.
    if (pos & kFromEndPosition) return len + (pos & ~kFromEndPosition);
    return pos;
}

}  // namespace

// Rewrites both ends in place, even when the answer is false. With len 5 and clamp, -2..10 becomes
// 3..5 and passes.
bool checkRange(int& from, int& to, int len, bool clamp) {
    if (to < 0) to = len + to;
    if (from < 0) from = len + from;
    if (to == kLastPosition) to = len;
    if (from == kLastPosition) from = len;
    if (from & kFromEndPosition) from = len + (from & ~kFromEndPosition);
    if (to & kFromEndPosition) to = len + (to & ~kFromEndPosition);
    // Only the upper end is clamped. With len 5, 6..10 becomes 6..5, which the next test accepts
    // as an empty range, while 7..10 becomes 7..5 and fails.
    if (clamp && to > len) to = len;
    // An empty range is accepted up to one position past the end.
    if (from > to) return from <= len + 1;
    return from >= 1 && from <= len && to <= len;
}

// Unlike checkRange, this wraps positions beyond the end around instead of refusing them; only an
// empty array fails, which also keeps the modulo below from dividing by zero.
bool normRange(int& from, int& to, int len) {
    if (len == 0) return false;
    if (to < 0) to = len + to;
    if (to == kLastPosition) to = len;
    if (from == 0) from = len;
    if (to == 0) to = len;
    // A range already reversed at this point is returned as it is, without wrapping, so the ends
    // may still lie outside 1..len.
    if (to < from) return true;
    const int modulus = len < 0 ? -len : len;
    // Maps onto 1..len rather than 0..len - 1: with len 5, 7 gives 2, 10 gives 5 and -1 gives 4.
    // Each end is wrapped by itself, so 4..6 comes out as 4..1 and callers must expect a lower end
    // above the upper.
    auto wrap = [&](int v) {
        int r = v % len;
        if (r < 0) r += modulus;
        return r == 0 ? len : r;
    };
    from = wrap(from);
    to = wrap(to);
    return true;
}

// The position is rewritten even when it is out of range, so a caller that needs the original must
// keep it.
bool normPosition(int& pos, int len) {
    pos = normalisedPosition(pos, len);
    return pos >= 1 && pos <= len;
}

// ---- life ------------------------------------------------------------------------

BaseArrayValue::BaseArrayValue(VType type, unsigned flags) : Value(type, flags) {}

BaseArrayValue::~BaseArrayValue() {
    delete nullMask;
    nullMask = nullptr;
    // Most of the links live in the rare state, so an array that never had one is finished here.
    if (rare_ == nullptr) return;
    // The table is released only when this array holds a count on it; otherwise the pointer is
    // merely borrowed. The item-change function, by contrast, is always counted.
    if (rare_->holdsTableRef && rare_->table != nullptr) dropTableRef();
    if (rare_->itemChangeFn != nullptr) rare_->itemChangeFn->release();
}

// Creates the state on first use, so code that only wants to look should test rare_ instead of
// calling this.
BaseArrayValue::RareState& BaseArrayValue::rareState() {
    if (rare_ == nullptr) rare_ = std::make_unique<RareState>();
    return *rare_;
}

void BaseArrayValue::setNullMask(const VunBitSet* mask) {
    delete nullMask;
    nullMask = mask != nullptr ? new VunBitSet(*mask) : nullptr;
}

void BaseArrayValue::setItemChangeFunction(Value* fn) {
    if (fn == itemChangeFunction()) return;
    // The new function is counted and stored before the old one is released, so the link never
    // points at a function whose count has been given up.
    if (fn != nullptr) fn->addRef();
    RareState& link = rareState();
    Value* old = link.itemChangeFn;
    link.itemChangeFn = fn;
    if (old != nullptr) old->release();
}

// ---- table link --------------------------------------------------------------------

void BaseArrayValue::dropTableRef() {
    Value* table = rare_->table;
    // A table that is itself a referencing column lets go of its own table
    // first, as the release idiom does.
    if (table->hasFlag(kFlagTableColumn)) unlinkTableColumn(table);
    // With a count of 1 the release below is the last one, so the pointer is cleared first and
    // cannot be left pointing at a table that is gone. The flag holdsTableRef is left to the
    // caller.
    if (table->refCount() <= 1) rare_->table = nullptr;
    table->release();
}

void BaseArrayValue::setOfTable(Value* table, int column, int tag) {
    // The flag is cleared first and set again only together with holdsTableRef, so the two agree
    // when the call ends.
    clearFlag(kFlagTableColumn);
    // Unlinking an array that was never linked makes no rare state.
    if (rare_ == nullptr && table == nullptr && column == 0 && tag == 0) return;
    RareState& link = rareState();
    if (link.holdsTableRef && link.table != nullptr) dropTableRef();
    link.holdsTableRef = false;
    // A table with at most one reference is counted by the column and so kept alive by it; one
    // with more holders is stored as a borrowed pointer.
    if (table != nullptr && table->refCount() <= 1) {
        setFlag(kFlagTableColumn);
        link.holdsTableRef = true;
        table->addRef();
    }
    link.table = table;
    link.column = column;
    link.tag = tag;
}

Value* BaseArrayValue::OfTable() { return ownerTable(); }
int BaseArrayValue::IndInTable() { return tableColumn(); }

VunString BaseArrayValue::column_name() {
    Value* table = ownerTable();
    if (table == nullptr) return "";
    // Table columns are numbered from 1, names from 0.
    const char* name = table->nameAt(tableColumn() - 1);
    return name != nullptr ? VunString(name) : VunString("");
}

// ---- nulls -----------------------------------------------------------------------------

void BaseArrayValue::setNull(int index) {
    noteChange();
    // The mask is made only when a first null appears, so no mask means no nulls. It may also be
    // shorter than the array, and is lengthened here just far enough for the index.
    if (nullMask == nullptr) nullMask = new VunBitSet(size(0, -1), 0);
    if (index >= nullMask->size()) nullMask->resizeDataSafe(index + 1, false);
    nullMask->refData();
    nullMask->qSetBit(index);
}

void BaseArrayValue::clearNull(int index) {
    noteChange();
    // A position beyond the mask already counts as not null, so there is nothing to clear and no
    // reason to lengthen the mask.
    if (nullMask == nullptr || index >= nullMask->size()) return;
    nullMask->refData();
    nullMask->qClearBit(index);
}

// Positions without a bit, whether negative, past the end of the mask or in an array without one,
// read as not null; the other mask methods rely on this.
bool BaseArrayValue::isNull(int index) {
    return nullMask != nullptr && index >= 0 && index < nullMask->size() && nullMask->at(index);
}

void BaseArrayValue::shiftMaskUp(int pos, int n) {
    // When the insertion lies past the last bit, no mark has to move and the new elements read as
    // not null anyway.
    if (nullMask == nullptr || pos > nullMask->size()) return;
    nullMask->insertAt(pos, false, n);
}

void BaseArrayValue::removeMaskBits(int pos, int n) {
    if (nullMask == nullptr || pos >= nullMask->size()) return;
    // The mask may end before the removed elements do: with 4 bits, pos 3 and n 5, only one bit is
    // removed.
    if (n > nullMask->size() - pos) n = nullMask->size() - pos;
    nullMask->remove(pos, n);
}

void BaseArrayValue::resizeMask(int n) {
    if (nullMask != nullptr && nullMask->size() < n) nullMask->resizeDataSafe(n, false);
}

void BaseArrayValue::swapMaskBits(int i, int j, int count) {
    if (nullMask == nullptr) return;
    // Both positions need a real bit to be exchanged, so a mask of another length is first brought
    // to the element count.
    if (nullMask->size() != count) nullMask->resizeDataSafe(count, false);
    nullMask->swap(i, j);
}

void BaseArrayValue::reorderMask(const int* order, int n) {
    if (nullMask == nullptr) return;
    // order[k] is the old position of the element that goes to k: with order 2, 0, 1 and a null at
    // 2, the mark moves to 0. The marks are gathered in a second set because writing in place
    // would overwrite bits still to be read.
    VunBitSet moved(n, 0);
    for (int k = 0; k < n; ++k)
        if (isNull(order[k])) moved.qSetBit(k);
    *nullMask = std::move(moved);
}

bool BaseArrayValue::checkElementPosition(int& pos) {
    if (normPosition(pos, size(0, -1))) return true;
    // pos has been normalised by now, so for -7 in an array of 5 the position reported is -2.
    rangeError(pos, false);
    return false;
}

Value* OrdinaryArrayValue::append(Value* x) {
    // A shared array is copied first so that its other holders do not see the new element; callers
    // must go on with the returned value, which may not be this one. When the insertion fails the
    // copy is dropped and null returned.
    Value* target = refCount() < 2 ? this : makeCopy();
    if (target->Insert(x, "", -1, false) > 0) return target;
    if (target != this) delete target;
    return nullptr;
}

void BaseArrayValue::appendNull() {
    ValueRef null(makeTypedNull(VTUnknown));
    Insert(null.get(), "", -1, false);
    // The mark is set after the insertion because it belongs to the new last position, which does
    // not exist before.
    setNull(size(0, -1) - 1);
}

void BaseArrayValue::appendNullUpTo(int n) {
    // Refused at once when the nulls cannot fit, rather than after filling
    // memory one by one; a collection's null is a value of its own.
    constexpr size_t kCollectionItemBytes = 96;
    constexpr size_t kElementBytes = 16;
    // The difference is taken in 64 bits so that a large n with a negative product of the
    // subtraction cannot overflow.
    needBlock(static_cast<int64_t>(n) - size(0, -1),
              hasFlag(kFlagCollection) ? kCollectionItemBytes : kElementBytes);
    while (size(0, -1) < n) appendNull();
    // In a table the other columns are filled to the same length as well, so that lengthening one
    // column does not leave the rows uneven.
    if (ownerTable() == nullptr || ownerTable()->type() != VTTable) return;
    auto* table = static_cast<TableValue*>(ownerTable());
    const int columns = table->numCols();
    for (int c = 1; c <= columns; ++c) {
        BaseArrayValue* array = table->AtCol(c);
        if (array == nullptr || array == this) continue;
        while (array->size(0, -1) < n) array->appendNull();
    }
}

// The table link, the item-change function and the loop position are not carried over, so the copy
// starts unlinked. The attributes are copied rather than shared, and the qualified call goes
// straight to Value's own set_at, past any override.
void BaseArrayValue::copyArrayStateTo(BaseArrayValue* copy) {
    copy->setNullMask(nullMask);
    copy->sortedMark = sortedMark;
    if (attlist() != nullptr) copy->Value::set_at("attlist", attlist()->makeCopy());
}

int BaseArrayValue::itemWidth(int pos) {
    if (!normPosition(pos, size(0, -1))) return 0;
    ValueRef element = ValueRef::adopt(at(pos, nullptr));
    return element ? element->asString(nullptr, nullptr).length() : 0;
}

Value* BaseArrayValue::asCollectionValue(Interpreter* I) {
    ValueRef collection(makeCollectionValue());
    const int n = size(0, -1);
    for (int p = 1; p <= n; ++p) {
        ValueRef element = ValueRef::adopt(at(p, I));
        // Elements go in without names, and a position that yields no element is left out, so
        // later ones move up.
        if (element) collection->Insert(element.get(), "", -1, false);
    }
    return handOver(collection);
}

void onDecRefCallBack(BaseArrayValue* array) {
    Value* table = array->OfTable();
    if (table != nullptr && table->refCount() > 0 && array->refCount() <= 2)
        array->setOfTable(nullptr, 0, 0);
}

// ---- plain answers ---------------------------------------------------------------------

int BaseArrayValue::numInd() { return 1; }
bool BaseArrayValue::isArray() { return true; }
Value* BaseArrayValue::asArray() { return makeCopy(); }
Value* BaseArrayValue::getValue(Interpreter*) { return this; }
const char* BaseArrayValue::nameAt(int) { return nullptr; }
void BaseArrayValue::swap(int, int, int, BaseArrayValue*) {}

bool BaseArrayValue::Delete(int, int, int) { return false; }
bool BaseArrayValue::showExtraInList() { return true; }
int BaseArrayValue::matchKey(int, Value*, int) { return 0; }
void BaseArrayValue::AbsItem(int) {}

void BaseArrayValue::Abs() {
    const int n = size(0, -1);
    for (int i = 0; i < n; ++i) AbsItem(i);
}

int BaseArrayValue::compare(int i, int j, int descending, int, int) {
    const bool nullI = isNull(i);
    const bool nullJ = isNull(j);
    // Only the null marks are looked at here: a null goes before a value, and after it when
    // descending, since the result is negated. With two values the answer is 1 whatever they hold,
    // so an order by value needs a class's own compare.
    int result = nullI && nullJ ? 0 : nullI ? -1 : 1;
    return descending ? -result : result;
}

Value* BaseArrayValue::asLogicalValue(Interpreter*) { return sharedLogical(size(0, -1) >= 1); }
Value* BaseArrayValue::asIntValue(Interpreter* I) { return asIarrayValue(I); }
Value* BaseArrayValue::asRealValue(Interpreter* I) { return asRarrayValue(I); }
Value* BaseArrayValue::asStringValue(Interpreter* I) { return asSarrayValue(I); }

VunString BaseArrayValue::objInfo() { return VunString::printf("(%d elements)", size(0, -1)); }

// ---- keys, search and membership -------------------------------------------------------

int BaseArrayValue::compareKey(int i, Value* key) {
    ValueRef element = ValueRef::adopt(at(i + 1, nullptr));
    if (!element) return 1;
    if (eql(element.get(), key, nullptr)) return 0;
    return lsl(element.get(), key, nullptr) ? -1 : 1;
}

int BaseArrayValue::compareKey(int i, BaseArrayValue* other, int j) {
    ValueRef element = ValueRef::adopt(other->at(j + 1, nullptr));
    if (!element) return 0;
    return compareKey(i, element.get());
}

// A linear search leaves pos untouched on a miss, while the halving search sets it to the place
// where the key would be inserted. With binary set and no sort mark, the array is taken to be
// ascending.
bool BaseArrayValue::Search(Value* key, int& pos, bool binary) {
    const int n = size(0, -1);
    if (sortedMark == 0 && !binary) {
        for (int i = 0; i < n; ++i) {
            if (compareKey(i, key) == 0) {
                pos = i;
                return true;
            }
        }
        return false;
    }
    // Halving as if ascending; a hit goes on to the left for the first one.
    const int direction = sortedMark == 2 ? -1 : 1;
    int lo = 0;
    int hi = n - 1;
    int hit = -1;
    // For 10, 20, 20, 30 and key 20, mid 1 hits, the search goes on in 0..0, and pos ends as 1,
    // the first 20. For key 25, lo passes both 20s and ends at 3, the insertion place.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = direction * compareKey(mid, key);
        if (c < 0) {
            lo = mid + 1;
        } else if (c == 0) {
            hit = mid;
            hi = mid - 1;
        } else {
            hi = mid - 1;
        }
    }
    pos = hit >= 0 ? hit : lo;
    return hit >= 0;
}

Value* BaseArrayValue::nof(Value* key) {
    if (key == nullptr) return Value::nof(key);
    const int n = size(0, -1);
    int equal = 0;
    for (int i = 0; i < n; ++i) {
        if (compareKey(i, key) == 0) ++equal;
    }
    return makeIntValue(equal);
}

bool BaseArrayValue::InsertFrom(BaseArrayValue* source, int sourcePos, int at) {
    // The sort mark is dropped before the insertion, since the new element may break the order; it
    // stays dropped if the insertion fails.
    sortedMark = 0;
    ValueRef element = ValueRef::adopt(source->at(sourcePos, nullptr));
    if (!element) return false;
    return Insert(element.get(), "", at, false) >= 0;
}

bool BaseArrayValue::appendRows(BaseArrayValue* source, const int* rows, int n) {
    bool all = true;
    for (int k = 0; k < n; ++k) {
        // A negative row asks for a null. Other rows are 0-based and InsertFrom wants 1-based,
        // hence the + 1. A failed row does not stop the rest, so on false the array may have grown
        // by fewer than n.
        if (rows[k] < 0) {
            sortedMark = 0;
            appendNull();
        } else if (!InsertFrom(source, rows[k] + 1, -1)) {
            all = false;
        }
    }
    return all;
}

// ---- smallest and largest ----------------------------------------------------------------

// The 0-based position of the first extreme element that is not null by
// `before` (true when the first element goes before the second); -1 when
// every element is null or there is none. Null elements take part in no
// statistic.
template <class Before>
static int extremePosition(BaseArrayValue* array, Before before) {
    const int n = array->size(0, -1);
    int m = -1;
    for (int p = 0; p < n; ++p) {
        if (array->isNull(p)) continue;
        // The comparison must be strict for the first of several equal elements to win.
        if (m < 0 || before(p, m)) m = p;
    }
    return m;
}

int BaseArrayValue::minInd() {
    // Adding 1 turns the position into a 1-based one and the -1 for "no element" into 0, which
    // elementOrNull tests for.
    return extremePosition(this, [this](int p, int m) { return compare(m, p, 0, 0, 0) > 0; }) + 1;
}

int BaseArrayValue::maxInd() {
    return extremePosition(this, [this](int p, int m) { return compare(m, p, 0, 0, 0) < 0; }) + 1;
}

// The element at a 1-based position handed over with count 0, or an untyped
// null for an empty array.
static Value* elementOrNull(BaseArrayValue* array, int pos) {
    if (pos == 0) return makeTypedNull(VTUnknown);
    Value* element = array->at(pos, nullptr);
    // The count is lowered directly, because release() would end a value that has no other holder
    // before the caller could take it.
    if (element != nullptr) element->setRefCount(element->refCount() - 1);
    return element;
}

Value* BaseArrayValue::Min() { return elementOrNull(this, minInd()); }
Value* BaseArrayValue::Max() { return elementOrNull(this, maxInd()); }

// ---- loop iteration -------------------------------------------------------------------------

Value* BaseArrayValue::getFirstItem(Interpreter* I) {
    // Deeper nesting over one value than its levels is refused.
    if (loopDepth >= kLoopLevels) return nullptr;
    // The position of the enclosing loop is put aside before it is reset. With the outer loop at
    // 3, slot 0 keeps 3 while the inner loop counts from 0, and upLevel brings the 3 back. The
    // slots are allocated only when loops first nest.
    if (loopDepth > 0) {
        RareState& rare = rareState();
        if (rare.outerLoopPos == nullptr)
            rare.outerLoopPos = std::make_unique<int[]>(kLoopLevels - 1);
        rare.outerLoopPos[loopDepth - 1] = loopPos_;
    }
    loopPos_ = 0;
    ++loopDepth;
    // An empty array closes its level at once, so the caller has no level to leave after this
    // null.
    if (size(0, -1) == 0) {
        upLevel();
        return nullptr;
    }
    return at(1, I);
}

Value* BaseArrayValue::getNextItem(Interpreter* I) {
    if (loopDepth == 0) return nullptr;
    // Running past the end returns null but leaves the level open; upLevel has to be called to
    // restore the outer loop's position.
    const int pos = ++loopPos_;
    return pos < size(0, -1) ? at(pos + 1, I) : nullptr;
}

Value* BaseArrayValue::getCurrentItem(Interpreter* I) {
    if (loopDepth == 0) return nullptr;
    return at(loopPos_ + 1, I);
}

int BaseArrayValue::getCurrentIndex() { return loopDepth == 0 ? 0 : loopPos_; }

int BaseArrayValue::outerLoopIndex(int levelsOut) {
    if (levelsOut < 0 || levelsOut >= loopDepth) return -1;
    // Level k (counted from 1, the outermost) keeps its position in
    // outerLoopPos[k - 1] while loops inside it run.
    return levelsOut == 0 ? loopPos_ : rare_->outerLoopPos[loopDepth - 1 - levelsOut];
}

Value* BaseArrayValue::outerLoopItem(int levelsOut, Interpreter* I) {
    const int position = outerLoopIndex(levelsOut);
    return position < 0 ? nullptr : at(position + 1, I);
}

void BaseArrayValue::upLevel() {
    if (loopDepth == 0) return;
    --loopDepth;
    // The depth is lowered first, so it then indexes the slot that getFirstItem filled when this
    // level began.
    loopPos_ = loopDepth > 0 ? rare_->outerLoopPos[loopDepth - 1] : 0;
}

// ---- item-change hook -------------------------------------------------------------------------

bool BaseArrayValue::OnItemChange(Value* index, Value* v, void* op) {
    Value* itemChangeFn = itemChangeFunction();
    if (itemChangeFn == nullptr) return true;
    // With neither a value nor an operator there is nothing to judge, and the change passes
    // without a call.
    if (op == nullptr && v == nullptr) return true;
    ValueRef combined;
    Value* argument = v;
    // For a compound assignment the function is shown the result and not the operand: the operator
    // is applied to this array and v first. The ValueRef keeps that result alive during the call.
    if (op != nullptr) {
        combined = ValueRef(reinterpret_cast<OperatorFunction>(op)(this, v, nullptr));
        argument = combined.get();
    }
    Value* args[] = {this, argument, index};
    Value* answer = callFunction(itemChangeFn, 3, args, nullptr);
    if (answer == nullptr) return true;
    // Only the shared false object is a veto, compared by identity; a missing answer or any other
    // value lets the change through.
    const bool veto = answer == sharedLogical(false);
    answer->release();
    return !veto;
}

// ---- typed arrays ---------------------------------------------------------------------------

RWStyle OrdinaryArrayValue::default_style() { return kVunStyle; }

Value* OrdinaryArrayValue::appendAssign(Value* x, bool, Interpreter*) {
    // Appends to this very array even when it is shared, where append() would work on a copy.
    return Insert(x, "", -1, false) > 0 ? this : nullptr;
}
Value* OrdinaryArrayValue::addAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
Value* OrdinaryArrayValue::subAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
Value* OrdinaryArrayValue::mulAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
Value* OrdinaryArrayValue::divAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
Value* OrdinaryArrayValue::andAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
Value* OrdinaryArrayValue::orAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
Value* OrdinaryArrayValue::appendAssignInd(Value*, Value*, Interpreter*) { return nullptr; }
