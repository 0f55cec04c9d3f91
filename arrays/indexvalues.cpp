// Selections: construction, resolving into a fresh copy, writing through,
// deleting the selected part, and the operations that work on the resolved
// data.
#include "arrays/indexvalues.h"

#include "arrays/larrayvalues.h"
#include "base/vunmessages.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"

namespace {

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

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
        container_->setFlag(kFlagInPlace);
    }
}

bool SelectionValue::updateSlice(int kind, Value* index) {
    if (kind == SliceSeparator && levelCount_ == 0) return true;
    if (levelCount_ >= kMaxLevels) return false;
    Level& level = levels_[levelCount_++];
    level.kind = kind;
    level.index = kind == SliceSeparator ? nullptr : index;
    if (level.index != nullptr) level.index->addRef();
    return true;
}

RangeValue* SelectionValue::firstRange() const {
    if (levelCount_ == 0 || levels_[0].kind != SliceIndex || levels_[0].index == nullptr)
        return nullptr;
    Value* index = levels_[0].index;
    return index->type() == VTRange ? static_cast<RangeValue*>(index) : nullptr;
}

bool SelectionValue::isEmptySelection() const {
    const RangeValue* range = firstRange();
    return range != nullptr && range->start() == 0 && range->end() == -1;
}

bool SelectionValue::makeIndex(Value** values, int& count) {
    // One index level on a container of one dimension; several levels and
    // the dimensions of tables and matrices are folded by the index-set
    // algebra, which selections do not use yet.
    if (container_ == nullptr || levelCount_ != 1 || levels_[0].kind != SliceIndex) return false;
    values[0] = levels_[0].index->makeCopy();
    values[0]->addRef();
    count = 0;
    return true;
}

Value* SelectionValue::MakeCopy(Interpreter* I) {
    if (container_ == nullptr) return nullptr;
    if (levelCount_ == 0) return container_->makeCopy();
    if (isEmptySelection()) return makeTypedNull(container_->type());
    Value* values[kMaxLevels] = {};
    int count = 0;
    if (!makeIndex(values, count)) return nullptr;
    Value* result = container_->At(count + 1, values, I);
    for (int k = 0; k <= count; ++k) values[k]->release();
    if (result == nullptr) return nullptr;
    Value* list = attlist() != nullptr ? attlist()->makeCopy() : nullptr;
    if (list != nullptr) list->addRef();
    result->adoptAttlist(list);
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
    for (int k = 0; k <= count; ++k) values[k]->release();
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
        done = container_->setIndValue(count + 1, values, v, I);
        RangeValue* range = firstRange();
        if (done && range != nullptr && values[0]->type() == VTRange &&
            v->type() == container_->type()) {
            // The selection covers what was written.
            const int length = range->size(0, -1);
            auto* widened =
                new RangeValue(range->start(), range->end() + v->size(0, -1) - length);
            widened->addRef();
            range->release();
            levels_[0].index = widened;
        }
        for (int k = 0; k <= count; ++k) values[k]->release();
    }
    if (!done) {
        const VunString container = container_ != nullptr ? container_->Type(0) : VunString("");
        vun_wrer("can not assign '%s' to '%s %s'\n", v->Type(0).cs(), container.cs(),
                 Type(0).cs());
    }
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
    auto* copy = new SelectionValue(container_, flags() & ~kFlagSelectionState);
    for (int k = 0; k < levelCount_; ++k) {
        Value* index = levels_[k].index;
        ValueRef held(index != nullptr ? index->makeCopy() : nullptr);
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

Value* SelectionValue::asLogicalValue(Interpreter* I) {
    if (const RangeValue* range = firstRange()) return sharedLogical(range->end() >= range->start());
    if (levelCount_ > 0 && levels_[0].index != nullptr && levels_[0].index->type() == VTLarray) {
        auto* mask = static_cast<LarrayValue*>(levels_[0].index);
        for (int i = 0; i < mask->size(0, -1); ++i) {
            if (mask->bitsPerElement() == 1 && mask->bit(i)) return sharedLogical(true);
        }
        return sharedLogical(false);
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

void SelectionValue::show(const char* name, const char* format, const char* format2,
                          bool header) {
    ValueRef data = resolved(nullptr);
    if (data) {
        data->show(name, format, format2, header);
    } else {
        Value::show(name, format, format2, header);
    }
}

bool SelectionValue::write(VunOut& out, const char* name, const char* format,
                           const char* format2, bool header, RWStyle style) {
    ValueRef data = resolved(nullptr);
    if (!data) return Value::write(out, name, format, format2, header, style);
    return data->write(out, name, format, format2, header, style);
}

// ---- iteration ---------------------------------------------------------------------------

Value* SelectionValue::getFirstItem(Interpreter* I) {
    if (container_ == nullptr || iterDepth_ >= kMaxIterations) return nullptr;
    Value* data = MakeCopy(I);
    if (data == nullptr) return nullptr;
    data->addRef();
    iterStack_[iterDepth_++] = data;
    Value* first = data->getFirstItem(I);
    if (first == nullptr) iterStack_[--iterDepth_]->release();
    return first;
}

Value* SelectionValue::getNextItem(Interpreter* I) {
    return iterDepth_ > 0 ? iterStack_[iterDepth_ - 1]->getNextItem(I) : nullptr;
}

Value* SelectionValue::getCurrentItem(Interpreter* I) {
    return iterDepth_ > 0 ? iterStack_[iterDepth_ - 1]->getCurrentItem(I) : nullptr;
}

int SelectionValue::getCurrentIndex() {
    return iterDepth_ > 0 ? iterStack_[iterDepth_ - 1]->getCurrentIndex() : 0;
}

void SelectionValue::upLevel() {
    if (iterDepth_ == 0) return;
    Value* inner = iterStack_[--iterDepth_];
    inner->upLevel();
    inner->release();
}
