// Selections: construction, resolving into a fresh copy, writing through,
// deleting the selected part, and the operations that work on the resolved
// data.
#include "arrays/indexvalues.h"

#include "arrays/arrayhelpers.h"
#include "arrays/larrayvalues.h"
#include "base/vunmessages.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"

namespace {

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

bool isTable(const Value* v) { return v->type() == VTTable; }

// Releases the folded index values of a resolution.
void releaseIndexes(Value** values) {
    for (int k = 0; k < SelectionValue::kMaxLevels; ++k) {
        if (values[k] != nullptr) values[k]->release();
        values[k] = nullptr;
    }
}

// The element count of dimension `k` (0-based) of a container taking `d`
// indexes.
int dimensionSize(Value* container, int k, int d) { return container->size(d == 1 ? 0 : k, -1); }

// A range normalised and clipped against `length` as a new value (count 0);
// null when it is unusable. Any other index is given back as it is.
Value* normalisedIndex(Value* index, int length, ValueRef& hold) {
    if (index->type() != VTRange) return index;
    auto* range = static_cast<RangeValue*>(index);
    int from = range->start();
    int to = range->end();
    if (!checkRange(from, to, length, true)) return nullptr;
    hold = ValueRef(new RangeValue(from, to));
    return hold.get();
}

// Whether `index` picks one element by its position or its name, so that
// an index after it reads inside that element.
bool picksOneElement(const Value* index) {
    return index != nullptr && (isPositionIndex(index) || index->type() == VTString);
}

// The index values of the dimensions (or of the levels of a path into
// nested elements) while they are folded: each filled entry holds one
// reference, released again unless `keep` is called.
class FoldedIndexes {
public:
    explicit FoldedIndexes(Value** values) : values_(values) {
        for (int k = 0; k < SelectionValue::kMaxLevels; ++k) values_[k] = nullptr;
    }
    ~FoldedIndexes() {
        if (!kept_) releaseIndexes(values_);
    }
    FoldedIndexes(const FoldedIndexes&) = delete;
    FoldedIndexes& operator=(const FoldedIndexes&) = delete;

    // Entry `k` becomes the value `v` holds.
    void put(int k, ValueRef v) {
        if (values_[k] != nullptr) values_[k]->release();
        values_[k] = v.detach();
    }
    // Entry `k` becomes a copy of `index`.
    void putCopy(int k, Value* index) { put(k, heldCopy(index, index->makeCopy())); }
    // Entry `k` becomes what `next` picks out of it, ranges normalised
    // against `length` first; false when they do not combine.
    bool combine(int k, Value* next, Value* container, int length) {
        ValueRef heldPrevious;
        ValueRef heldNext;
        Value* previous = normalisedIndex(values_[k], length, heldPrevious);
        Value* picked = normalisedIndex(next, length, heldNext);
        if (previous == nullptr || picked == nullptr) return false;
        ValueRef combined(pickIndex(previous, picked, container));
        if (!combined) return false;
        put(k, combined);
        return true;
    }
    // True when entries 0..`count` are all filled.
    bool filledUpTo(int count) const {
        for (int k = 0; k <= count; ++k) {
            if (values_[k] == nullptr) return false;
        }
        return true;
    }
    void keep() { kept_ = true; }

private:
    Value** values_;
    bool kept_ = false;
};

}  // namespace

SelectionValue::SelectionValue(Value* container, int kind, Value* index, unsigned flags,
                               Interpreter* I)
    : Value(VTSelection, flags | kFlagSelectionState) {
    attach(container, I);
    updateSlice(kind, index);
}

SelectionValue::SelectionValue(Value* container, unsigned flags)
    : Value(VTSelection, flags | kFlagSelectionState) {
    attach(container, nullptr);
}

SelectionValue::~SelectionValue() {
    while (iterDepth_ > 0) iterStack_[--iterDepth_]->release();
    for (int k = 0; k < levelCount_; ++k) {
        if (levels_[k].index != nullptr) levels_[k].index->release();
    }
    if (container_ != nullptr) container_->release();
}

void SelectionValue::attach(Value* container, Interpreter* I) {
    Value* viewed = container;
    if (viewed != nullptr && isVariable(viewed)) {
        Value* held = viewed->getValue(I);
        // A value changed in place anyway needs no private copy first.
        if (held == nullptr || !held->hasFlag(kFlagInPlace | kFlagInPlaceAlways)) {
            viewed->Unlink(I);
            held = viewed->getValue(I);
        }
        viewed = held;
    }
    if (viewed != nullptr && viewed->OfTable() != nullptr) viewed = viewed->OfTable();
    container_ = viewed;
    if (container_ != nullptr) {
        container_->addRef();
        // A constant of the code is never changed in place: a variable that
        // holds it still makes its own copy before a store.
        if (!container_->hasFlag(kFlagCodeConstant)) container_->setFlag(kFlagInPlace);
    }
}

bool SelectionValue::updateSlice(int kind, Value* index) {
    if (kind == SliceSeparator && levelCount_ == 0) return true;
    if (levelCount_ >= kMaxLevels)
        return vun_wrer("too many indexes in a selection (at most %d levels)\n", kMaxLevels);
    Level& level = levels_[levelCount_++];
    level.kind = kind;
    level.index = kind == SliceSeparator ? nullptr : index;
    if (level.index != nullptr) level.index->addRef();
    return true;
}

int SelectionValue::addByDimension(Value* index) {
    const int d = container_ != nullptr ? container_->numInd() : 0;
    // In a container of one index, an index after one that picks a single
    // element reads inside that element (see makeIndex).
    const bool intoElement = d == 1 && levelCount_ > 0 &&
                             levels_[levelCount_ - 1].kind == SliceIndex &&
                             picksOneElement(levels_[levelCount_ - 1].index);
    const bool nextDimension = intoElement || (d > 0 && levelCount_ % d != 0 &&
                                               (!isTable(container_) || index->type() == VTString));
    const int added = nextDimension ? 2 : 1;
    if (levelCount_ + added > kMaxLevels) {
        vun_wrer("too many indexes in a selection (at most %d levels)\n", kMaxLevels);
        return 0;
    }
    if (nextDimension) updateSlice(SliceSeparator, nullptr);
    updateSlice(SliceIndex, index);
    return added;
}

void SelectionValue::dropLevels(int n) {
    for (; n > 0 && levelCount_ > 0; --n) {
        Level& level = levels_[--levelCount_];
        if (level.index != nullptr) level.index->release();
        level = Level();
    }
}

RangeValue* SelectionValue::firstRange() const {
    if (levelCount_ == 0 || levels_[0].kind != SliceIndex || levels_[0].index == nullptr)
        return nullptr;
    Value* index = levels_[0].index;
    return index->type() == VTRange ? static_cast<RangeValue*>(index) : nullptr;
}

void SelectionValue::replaceFirstIndex(Value* index) {
    index->addRef();
    if (levels_[0].index != nullptr) levels_[0].index->release();
    levels_[0].index = index;
}

bool SelectionValue::isEmptySelection() const {
    const RangeValue* range = firstRange();
    return range != nullptr && range->start() == 0 && range->end() == -1;
}

bool SelectionValue::makeIndex(Value** values, int& count) {
    const int d = container_ != nullptr ? container_->numInd() : 0;
    int m = levelCount_;
    if (m > 0 && levels_[m - 1].kind == SliceSeparator) --m;
    if (d < 1 || d > kMaxLevels || m < 1 || levels_[0].index == nullptr) return false;
    FoldedIndexes folded(values);
    folded.putCopy(0, levels_[0].index);
    int c = 0;
    int j = 1;
    int i = 1;
    bool afterSeparator = false;
    while (i < m) {
        const Level& level = levels_[i];
        if (level.kind == SliceSeparator) {
            afterSeparator = true;
            if ((i + c) % d == 0 || j >= m) {
                ++i;
                continue;
            }
            // The level after the separator starts the next dimension.
            ++i;
            ++c;
            if (c >= d) return false;
            const Level& opening = levels_[i];
            if (opening.index != nullptr) folded.putCopy(c, opening.index);
            if (opening.kind == SliceIndex) ++j;
            ++i;
            continue;
        }
        // A table's row mask followed by a number, range or further mask
        // picks among the selected rows: it folds into the rows and leaves
        // the dimension counter alone, so that an index after it (t[m][2,
        // "x"], t[m][2]["x"]) still names the column.
        const bool rowsOfTable = isTable(container_) && values[c] != nullptr &&
                                 values[c]->type() == VTLarray && level.index->type() != VTString;
        // In a container of one index, an index that follows a separator
        // after one that picks a single element reads inside that element
        // (`d.a` then 1 is d["a", 1], as a store into the loop variable of
        // `for x in d.a` makes it): it opens the next level of the path.
        const bool intoElement = d == 1 && afterSeparator && picksOneElement(values[c]);
        afterSeparator = false;
        if (intoElement) {
            if (c + 1 >= kMaxLevels) return false;
            folded.putCopy(++c, level.index);
            ++i;
            continue;
        }
        const int k = rowsOfTable || d == 1 ? c : j % d;
        if (values[k] == nullptr) {
            folded.putCopy(k, level.index);
            ++c;
            if (c >= d) c = d - 1;
        } else if (!folded.combine(k, level.index, container_, dimensionSize(container_, k, d))) {
            return false;
        }
        if (!rowsOfTable) ++j;
        ++i;
    }
    if (!folded.filledUpTo(c)) return false;
    count = c;
    folded.keep();
    return true;
}

ValueRef SelectionValue::foldedIndex() {
    Value* values[kMaxLevels] = {};
    int count = 0;
    if (!makeIndex(values, count)) return ValueRef();
    // A selection folded into would only be folded again.
    Value* index = count == 0 && values[0] != nullptr && values[0]->type() != VTSelection
                       ? values[0]
                       : nullptr;
    if (index != nullptr) values[0] = nullptr;  // handed to the caller
    releaseIndexes(values);
    return ValueRef::adopt(index);
}

Value* SelectionValue::MakeCopy(Interpreter* I) {
    if (container_ == nullptr) return nullptr;
    if (levelCount_ == 0) return container_->makeCopy();
    if (isEmptySelection()) return makeTypedNull(container_->type());
    Value* values[kMaxLevels] = {};
    int count = 0;
    if (!makeIndex(values, count)) return nullptr;
    Value* result = container_->At(count + 1, values, I);
    releaseIndexes(values);
    if (result == nullptr) return nullptr;
    // A new value takes the selection's attributes; an item the container
    // holds (the read of one named item answers it) keeps its own.
    if (result->refCount() <= 1) {
        Value* list = attlist() != nullptr ? attlist()->makeCopy() : nullptr;
        if (list != nullptr) list->addRef();
        result->adoptAttlist(list);
    }
    // The read handed over one reference; the copy goes out without one.
    result->setRefCount(result->refCount() - 1);
    return result;
}

bool SelectionValue::deleteSlice() {
    if (levelCount_ == 0) return true;
    Value* values[kMaxLevels] = {};
    int count = 0;
    if (!makeIndex(values, count)) return false;
    const bool done = container_->deleteIndValue(count + 1, values);
    RangeValue* range = firstRange();
    if (range != nullptr && values[0]->type() == VTRange) {
        replaceFirstIndex(new RangeValue(range->start(), range->start() - 1));
    }
    releaseIndexes(values);
    if (done) clear();
    return done;
}

void SelectionValue::clear() {
    for (int k = 0; k < levelCount_; ++k) {
        if (levels_[k].index != nullptr) levels_[k].index->release();
        levels_[k] = Level();
    }
    levelCount_ = 0;
    const int n = container_ != nullptr ? container_->size(0, -1) : 0;
    updateSlice(SliceIndex, new LarrayValue(n, 0, 1));
}

bool SelectionValue::setValue(Value* v, Interpreter* I) {
    Value* values[kMaxLevels] = {};
    int count = 0;
    bool done = makeIndex(values, count);
    if (done) {
        // The stored range may hold negative or last-element forms: it is
        // read against the container as it was before the write.
        RangeValue* range = firstRange();
        int from = 0;
        int to = -1;
        const bool mayWiden =
            range != nullptr && values[0]->type() == VTRange && v->type() == container_->type();
        if (mayWiden) {
            from = range->start();
            to = range->end();
            checkRange(from, to, dimensionSize(container_, 0, container_->numInd()), true);
        }
        done = container_->setIndValue(count + 1, values, v, I);
        if (done && mayWiden) {
            // The selection covers what was written.
            const int length = to < from ? 0 : to - from + 1;
            replaceFirstIndex(new RangeValue(from, to + v->size(0, -1) - length));
        }
        releaseIndexes(values);
    }
    if (!done) {
        const VunString container = container_ != nullptr ? container_->Type(0) : VunString("");
        vun_wrer("can not assign '%s' to '%s %s'\n", v->Type(0).cs(), container.cs(), Type(0).cs());
    }
    return done;
}

Value* SelectionValue::resolve_selection(Interpreter* I) {
    // Containers read through an index without an interpreter as well.
    Value* data = MakeCopy(I);
    if (data != nullptr) data->addRef();
    return data;
}

// ---- indexing a selection ------------------------------------------------------------

Value* SelectionValue::At(Value* index, Interpreter*) {
    if (index->type() == VTString) {
        const RangeValue* range = firstRange();
        const VunString name = index->asString(nullptr, nullptr);
        if (range != nullptr && (name == "from" || name == "to")) {
            Value* bound = makeIntValue(name == "from" ? range->start() : range->end());
            bound->addRef();
            return bound;
        }
    }
    // A selection someone else holds (a loop running over it, a variable)
    // keeps its levels: the further index goes to a copy.
    SelectionValue* target = ownOrCopy();
    if (target->addByDimension(index) == 0) {
        if (target != this) delete target;
        return nullptr;
    }
    target->setFlag(kFlagReference);
    target->addRef();
    return target;
}

Value* SelectionValue::At(int n, Value** indexes, Interpreter* I) {
    ValueRef data = resolved(I);
    return data ? data->At(n, indexes, I) : nullptr;
}

int SelectionValue::addLevels(int n, Value** indexes) {
    if (n == 1) return addByDimension(indexes[0]);
    if (n < 1 || levelCount_ + n > kMaxLevels) {
        vun_wrer("too many indexes in a selection (at most %d levels)\n", kMaxLevels);
        return 0;
    }
    for (int k = 0; k < n; ++k) updateSlice(SliceIndex, indexes[k]);
    return n;
}

bool SelectionValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    return setIndValue(1, &index, v, I);
}

bool SelectionValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    const int added = addLevels(n, indexes);
    if (added == 0) return false;
    const bool done = setValue(v, I);
    dropLevels(added);
    return done;
}

bool SelectionValue::deleteIndValue(Value* index) { return deleteIndValue(1, &index); }

bool SelectionValue::deleteIndValue(int n, Value** indexes) {
    if (container_ == nullptr) return false;
    const int added = addLevels(n, indexes);
    if (added == 0) return false;
    Value* values[kMaxLevels] = {};
    int count = 0;
    const bool done = makeIndex(values, count) && container_->deleteIndValue(count + 1, values);
    releaseIndexes(values);
    dropLevels(added);
    return done;
}

// ---- plain answers ---------------------------------------------------------------------

bool SelectionValue::isSimple() { return false; }
bool SelectionValue::needToCopy() { return hasFlag(kFlagReference); }
bool SelectionValue::set_at(int, Value*) { return false; }
bool SelectionValue::showExtraInList() { return true; }
Value* SelectionValue::getValue(Interpreter* I) { return MakeCopy(I); }

Value* SelectionValue::makeCopy() {
    if (isEmptySelection()) return makeTypedNull(VTUnknown);
    if (hasFlag(kFlagReference)) return MakeCopy(nullptr);
    return copySelection();
}

SelectionValue* SelectionValue::copySelection() {
    auto* copy = new SelectionValue(container_, flags() & ~kFlagSelectionState);
    for (int k = 0; k < levelCount_; ++k) {
        Value* index = levels_[k].index;
        ValueRef held = index != nullptr ? heldCopy(index, index->makeCopy()) : ValueRef();
        copy->updateSlice(levels_[k].kind, held.get());
    }
    return copy;
}

VType SelectionValue::getType(int level) {
    if (level == 0) return VTSelection;
    return container_ != nullptr ? container_->getType(level - 1) : VTUnknown;
}

ValueRef SelectionValue::resolved(Interpreter* I) { return ValueRef(MakeCopy(I)); }

int SelectionValue::size(int dimension, int part) {
    ValueRef data = resolved(nullptr);
    return data ? data->size(dimension, part) : 0;
}

Value* SelectionValue::onResolved(Value* x, Value* (Value::*op)(Value*)) {
    ValueRef data = resolved(nullptr);
    if (!data) return nullptr;
    Value* answer = (data.get()->*op)(x);
    // The answer may be the resolved data itself: it must outlive `data`.
    if (answer == data.get()) data.detach()->setRefCount(0);
    return answer;
}

Value* SelectionValue::eq(Value* x) { return onResolved(x, &Value::eq); }
Value* SelectionValue::neq(Value* x) { return onResolved(x, &Value::neq); }
Value* SelectionValue::gte(Value* x) { return onResolved(x, &Value::gte); }
Value* SelectionValue::lse(Value* x) { return onResolved(x, &Value::lse); }
Value* SelectionValue::ls(Value* x) { return onResolved(x, &Value::ls); }
Value* SelectionValue::gt(Value* x) { return onResolved(x, &Value::gt); }

// ---- selection operators -------------------------------------------------------------

Value* SelectionValue::sameContainer(Value* index) {
    ValueRef held(index);
    return new SelectionValue(container_, SliceIndex, index, kOrdinaryFlags);
}

SelectionValue* SelectionValue::ownOrCopy() { return refCount() <= 1 ? this : copySelection(); }

Value* SelectionValue::nnot() {
    if (levelCount_ == 0 || levels_[0].index == nullptr || levels_[0].index->type() != VTLarray) {
        return nullptr;
    }
    auto* mask = static_cast<LarrayValue*>(levels_[0].index);
    if (mask->bitsPerElement() != 1) return nullptr;
    VunBitSet flipped = mask->size(0, -1) == 0 ? VunBitSet(0, 0) : mask->elementBits(0);
    flipped.invert();
    return sameContainer(new LarrayValue(flipped));
}

Value* SelectionValue::bit_nnot() {
    SelectionValue* target = ownOrCopy();
    if (target->invert()) return target;
    if (target != this) delete target;
    return nullptr;
}

Value* SelectionValue::land(Value* x) {
    if (x->type() != VTSelection || levelCount_ == 0) return nullptr;
    auto* other = static_cast<SelectionValue*>(x);
    if (other->levelCount_ == 0 || other->container_ != container_) return nullptr;
    Value* index = andIndex(levels_[0].index, other->levels_[0].index, container_);
    return index != nullptr ? sameContainer(index) : nullptr;
}

Value* SelectionValue::lor(Value* x) {
    if (x->type() != VTSelection || levelCount_ == 0) return nullptr;
    auto* other = static_cast<SelectionValue*>(x);
    if (other->levelCount_ == 0 || other->container_ != container_) return nullptr;
    Value* index = orIndex(levels_[0].index, other->levels_[0].index);
    return index != nullptr ? sameContainer(index) : nullptr;
}

// ---- in-place arithmetic -----------------------------------------------------------------

Value* SelectionValue::assignResolved(Value* x, Interpreter* I,
                                      Value* (Value::*op)(Value*, Interpreter*)) {
    ValueRef data = resolved(I);
    if (!data) return nullptr;
    Value* answer = (data.get()->*op)(x, I);
    if (answer == nullptr) return nullptr;
    ValueRef result = answer == data.get() ? data : ValueRef(answer);
    return setValue(result.get(), I) ? this : nullptr;
}

Value* SelectionValue::addAssign(Value* x, Interpreter* I) {
    return assignResolved(x, I, &Value::addAssign);
}

Value* SelectionValue::subAssign(Value* x, Interpreter* I) {
    return assignResolved(x, I, &Value::subAssign);
}

Value* SelectionValue::mulAssign(Value* x, Interpreter* I) {
    return assignResolved(x, I, &Value::mulAssign);
}

Value* SelectionValue::divAssign(Value* x, Interpreter* I) {
    return assignResolved(x, I, &Value::divAssign);
}

Value* SelectionValue::appendAssign(Value* x, bool replace, Interpreter* I) {
    ValueRef data = resolved(I);
    if (!data) return nullptr;
    Value* answer = data->appendAssign(x, replace, I);
    if (answer == nullptr) return nullptr;
    ValueRef result = answer == data.get() ? data : ValueRef(answer);
    return setValue(result.get(), I) ? this : nullptr;
}

// ---- conversions ---------------------------------------------------------------------

Value* SelectionValue::asStringValue(Interpreter* I) {
    ValueRef data = resolved(I);
    if (!data) return nullptr;
    if (data->type() == VTString) return data->makeCopy();
    if (data->type() == VTNull) return makeStringValue("");
    return data->asStringValue(I);
}

Value* SelectionValue::asIntValue(Interpreter* I) {
    ValueRef data = resolved(I);
    return data ? data->asIntValue(I) : nullptr;
}

Value* SelectionValue::asRealValue(Interpreter* I) {
    ValueRef data = resolved(I);
    return data ? data->asRealValue(I) : nullptr;
}

Value* SelectionValue::asCollectionValue(Interpreter* I) {
    ValueRef data = resolved(I);
    return data ? data->asCollectionValue(I) : nullptr;
}

Value* SelectionValue::asDateValue(Interpreter* I) {
    ValueRef data = resolved(I);
    return data ? data->asDateValue(I) : nullptr;
}

Value* SelectionValue::asLogicalValue(Interpreter* I) {
    if (const RangeValue* range = firstRange())
        return sharedLogical(range->end() >= range->start());
    if (levelCount_ > 0 && levels_[0].index != nullptr && levels_[0].index->type() == VTLarray) {
        auto* mask = static_cast<LarrayValue*>(levels_[0].index);
        const bool any = mask->bitsPerElement() == 1 && mask->size(0, -1) > 0 &&
                         !mask->elementBits(0).isEmptySet();
        return sharedLogical(any);
    }
    ValueRef data = resolved(I);
    return data ? data->asLogicalValue(I) : nullptr;
}

int SelectionValue::get_packet_size() {
    ValueRef data = resolved(nullptr);
    return data ? data->get_packet_size() : 0;
}

void SelectionValue::get_as_packet(char* out) {
    ValueRef data = resolved(nullptr);
    if (data) data->get_as_packet(out);
}

bool SelectionValue::isBinWritable() {
    return container_ != nullptr && container_->isBinWritable();
}

// ---- texts ------------------------------------------------------------------------------

VunString SelectionValue::asString(const char*, const char*) {
    ValueRef data = resolved(nullptr);
    if (data) return data->asString(nullptr, nullptr);
    VunString text = "selection(";
    if (container_ != nullptr) text += container_->Type(0);
    text += ")";
    return text;
}

void SelectionValue::print() {
    ValueRef data = resolved(nullptr);
    if (data) data->print();
}

void SelectionValue::show(const char* name, const char* format, const char* format2, bool header) {
    ValueRef data = resolved(nullptr);
    if (data) {
        data->show(name, format, format2, header);
    } else {
        Value::show(name, format, format2, header);
    }
}

bool SelectionValue::write(VunOut& out, const char* name, const char* format, const char* format2,
                           bool header, RWStyle style) {
    ValueRef data = resolved(nullptr);
    if (!data) return Value::write(out, name, format, format2, header, style);
    return data->write(out, name, format, format2, header, style);
}

// ---- iteration ---------------------------------------------------------------------------

Value* SelectionValue::getFirstItem(Interpreter* I) {
    if (container_ == nullptr) return nullptr;
    if (iterDepth_ >= kMaxIterations) {
        vun_wrer("too many nested loops over one selection (at most %d)\n", kMaxIterations);
        return nullptr;
    }
    Value* data = MakeCopy(I);
    if (data == nullptr) return nullptr;
    data->addRef();
    Value* first = data->getFirstItem(I);
    // The item the selection reads may be a value its container holds that
    // a loop already iterates (`for x in d.a` inside a loop over d.a): the
    // positions of that value's loops would mix, so this loop iterates a
    // copy of its own.
    if (first != nullptr && data->outerLoopIndex(1) >= 0) {
        first->release();
        data->upLevel();
        Value* copy = privateCopy(data).detach();
        data->release();
        data = copy;
        first = data->getFirstItem(I);
    }
    if (first == nullptr) {
        data->release();
        return nullptr;
    }
    iterStack_[iterDepth_++] = data;
    return first;
}

Value* SelectionValue::getNextItem(Interpreter* I) {
    return iterDepth_ > 0 ? iterStack_[iterDepth_ - 1]->getNextItem(I) : nullptr;
}

Value* SelectionValue::getCurrentItem(Interpreter* I) { return outerLoopItem(0, I); }

int SelectionValue::getCurrentIndex() {
    return iterDepth_ > 0 ? iterStack_[iterDepth_ - 1]->getCurrentIndex() : 0;
}

int SelectionValue::outerLoopIndex(int levelsOut) {
    if (levelsOut < 0 || levelsOut >= iterDepth_) return -1;
    return iterStack_[iterDepth_ - 1 - levelsOut]->getCurrentIndex();
}

Value* SelectionValue::outerLoopItem(int levelsOut, Interpreter* I) {
    if (levelsOut < 0 || levelsOut >= iterDepth_) return nullptr;
    Value* data = iterStack_[iterDepth_ - 1 - levelsOut];
    return itemNow(data, data->getCurrentIndex(), I);
}

Value* SelectionValue::itemNow(Value* data, int position, Interpreter* I) {
    if (container_ == nullptr || container_->numInd() != 1) return data->getCurrentItem(I);
    ValueRef index(makeIntValue(position + 1));
    const int added = addByDimension(index.get());
    if (added == 0) return nullptr;
    Value* values[kMaxLevels] = {};
    int count = 0;
    Value* item = makeIndex(values, count) ? container_->At(count + 1, values, I) : nullptr;
    releaseIndexes(values);
    dropLevels(added);
    return item;
}

void SelectionValue::upLevel() {
    if (iterDepth_ == 0) return;
    Value* inner = iterStack_[--iterDepth_];
    inner->upLevel();
    inner->release();
}

// ---- making selections -------------------------------------------------------------------

Value* newSelectionValue(Value* value, int kind, Value* index, unsigned flags) {
    if (value->type() != VTSelection) return new SelectionValue(value, kind, index, flags);
    auto* selection = static_cast<SelectionValue*>(value);
    if (selection->refCount() > 1) selection = selection->copySelection();
    const int last = selection->levelCount() - 1;
    Value* lastIndex = last >= 0 ? selection->levelIndex(last) : nullptr;
    if (kind != SelectionValue::SliceSeparator && lastIndex != nullptr &&
        (lastIndex->type() == VTInteger || lastIndex->type() == VTString)) {
        selection->updateSlice(SelectionValue::SliceSeparator, nullptr);
    }
    selection->updateSlice(kind, index);
    return selection;
}
