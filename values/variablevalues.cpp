// Variables: reading, assignment with declared types and class chains, the
// unsharing of values before they change, forwarding of indexing, element
// and compound assignment, and the link slots.
#include "values/variablevalues.h"

#include <typeinfo>

#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "base/hooks.h"
#include "base/vunregex.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"
#include "values/vunstack.h"

namespace {

constexpr const char* kOnChange = "onChange";
constexpr const char* kOnItemChange = "onItemChange";

// A value with either mark is changed in place and never privately copied.
constexpr unsigned kInPlaceMarks = kFlagInPlace | kFlagInPlaceAlways;

bool changesInPlace(const Value* v) { return (v->flags() & kInPlaceMarks) != 0; }

// True when `v` must be replaced by a private copy before it changes.
bool needsPrivateCopy(const Value* v) {
    return v != nullptr && !changesInPlace(v) && v->refCount() > 1;
}

// Replaces the value in `slot` by `copy` (already holding one reference for
// the slot), releasing the one it held.
void replaceHeld(Value*& slot, Value* copy) {
    Value* old = slot;
    slot = copy;
    if (old != nullptr) old->release();
}

// Stores `v` in `slot` with one reference added; releases the previous value
// afterwards, so storing the held value itself is safe.
void storeHeld(Value*& slot, Value* v) {
    v->addRef();
    replaceHeld(slot, v);
}

// An integer array about to take `v`, which needs 64-bit elements, is
// replaced in `slot` by its long array first, as arithmetic widens it; a
// table column is left to widen inside its table.
void widenForStore(Value*& slot, Value* v) {
    if (slot == nullptr || v == nullptr || slot->type() != VTIarray) return;
    // A 32-bit integer, the common store, always fits.
    if (v->type() == VTInteger && v->subtype() != kSubtypeLong) return;
    if (slot->OfTable() != nullptr || !IarrayValue::needsLongs(v)) return;
    Value* longs = static_cast<IarrayValue*>(slot)->widened();
    longs->addRef();
    replaceHeld(slot, longs);
}

// An array value linked to a table as one of its columns.
bool isTableColumn(Value* v) { return v->hasFlag(kFlagCollection) && v->OfTable() != nullptr; }

// The shell's automatic conversion of `w` to the declared type `target`;
// null when there is none, it failed, or it gave a null value. The answer
// is held once by the caller.
ValueRef convertForDeclaredType(Value* w, VType target, Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    if (hooks.convertValue == nullptr) return ValueRef();
    auto* converted = static_cast<Value*>(hooks.convertValue(w, target, I));
    ValueRef held = converted == w ? ValueRef::adopt(converted) : ValueRef(converted);
    if (!held || held->type() == VTNull) return ValueRef();
    return held;
}

// The declared-type step of both assignments: whether `w` (type t) must be
// converted before it replaces a value of type `heldType`.
bool wantsConversion(const VariableValue& var, VType heldType, VType t) {
    return !var.hasFlag(kFlagAnyType) && heldType != t && var.declType != VTUnknown &&
           t != var.declType && t != VTNull;
}

VType typeOf(const Value* v) { return v != nullptr ? v->type() : VTUnknown; }

// The class object of type code `code` in `I`'s class table, or null.
void* classOf(Interpreter* I, int code) { return const_cast<void*>(classAt(I, code)); }

// The assignment's class chains: the same type makes the variable the
// current object of that type; another type moves it from the old class's
// chain into the new class's.
void updateClassChains(VunObjectValue* var, VType heldType, VType newType, Interpreter* I) {
    if (newType == heldType) {
        if (I != nullptr && newType >= 0 && newType < ValueContext::kClassSlots)
            valueContext(I)->currentObjects[newType] = var;
        return;
    }
    const VunHooks& hooks = vunHooks();
    void* oldClass = classOf(I, heldType);
    if (oldClass != nullptr && hooks.classDeleteObj != nullptr)
        hooks.classDeleteObj(oldClass, var, I);
    void* newClass = classOf(I, newType);
    if (newClass != nullptr && hooks.classInsertObj != nullptr)
        hooks.classInsertObj(newClass, var, I);
}

// The value a selection that stores what it selects stands for, else `v`.
// The selection's answer is a new value nobody holds: `made` holds it while
// the store runs, so that it goes when the store refuses it or stores a
// converted copy instead.
Value* assignedValue(Value* v, ValueRef& made) {
    if (!v->hasFlag(kFlagSelectionStores)) return v;
    Value* w = v->getValue(nullptr);
    if (w != v) made = ValueRef(w);
    return w;
}

// Appends `name` to the string array `names` when `pattern` is empty or
// matches it.
void appendHandlerName(Value* names, const char* pattern, const char* name) {
    if (pattern != nullptr && *pattern != '\0' && !check_wildcard(name, pattern)) return;
    ValueRef text(makeStringValue(VunString(name)));
    names->Insert(text.get(), "", -1, false);
}

// Whether a held value that intercepts stores takes the store of `v`
// itself: a value of another type code, or a chosen instance of the held
// preference's kind. An instance shares the preference's code but stands for
// one choice, so the preference selects that choice instead of being
// replaced (a setting restored after a call hands back such an instance).
bool heldTakesStore(Value* held, Value* v) {
    return held->type() != v->type() ||
           (!held->isPreferenceInstance() && v->isPreferenceInstance());
}

}  // namespace

// ---- VariableValue --------------------------------------------------------------

VariableValue::VariableValue(const VunString& name, VType type, unsigned flags)
    : VunObjectValue(name, type, flags) {}

VunString VariableValue::declaredType() {
    if (declType == VTUnknown) return "unknown";
    return classNameAt(Current_Interpreter, declType);
}

VunString VariableValue::FullType() {
    Value* v = getValue(nullptr);
    return v != nullptr ? v->FullType() : VunString("");
}

VType VariableValue::getType(int level) {
    Value* v = getValue(nullptr);
    return v != nullptr ? v->getType(level) : VTUnknown;
}

Value* VariableValue::Name(const char* pattern, bool withHandlers, Interpreter* I) {
    Value* v = getValue(I);
    Value* names = v != nullptr ? v->Name(pattern, false, nullptr) : nullptr;
    if (names == nullptr) names = makeStringArrayValue(nullptr, 0);
    if (withHandlers) {
        appendHandlerName(names, pattern, kOnChange);
        appendHandlerName(names, pattern, kOnItemChange);
    }
    return names;
}

Value* VariableValue::resolve_pointer(Interpreter* I) {
    Value* v = getValue(I);
    return v != nullptr ? v->resolve_pointer(I) : nullptr;
}

void VariableValue::setLink(Interpreter* I) {
    TCollection* links = valueContext(I)->objects->links;
    if (linkSlot < 0 || linkSlot >= links->count) return;
    links->items[linkSlot] = static_cast<VunObjectValue*>(this);
    Value* change = linkTarget != nullptr ? linkTarget->changeHandler : nullptr;
    Value* itemChange = linkTarget != nullptr ? linkTarget->itemChangeHandler : nullptr;
    if (change != nullptr) change->addRef();
    if (itemChange != nullptr) itemChange->addRef();
    replaceHeld(changeHandler, change);
    replaceHeld(itemChangeHandler, itemChange);
}

void VariableValue::restoreLink(Interpreter* I) {
    if (linkTarget == nullptr) return;
    TCollection* links = valueContext(I)->objects->links;
    if (linkSlot < 0 || linkSlot >= links->count) return;
    links->items[linkSlot] = static_cast<VunObjectValue*>(linkTarget);
}

// ---- GlobalVariableValue --------------------------------------------------------

GlobalVariableValue::GlobalVariableValue(unsigned flags)
    : VariableValue(VunString(""), VTGlobalVariable, flags) {}

GlobalVariableValue::GlobalVariableValue(const VunString& name, Value* v, unsigned flags)
    : VariableValue(name, VTGlobalVariable, flags), value_(v) {
    if (v == nullptr) return;
    v->addRef();
    setFlag(v->flags() & ~(kFlagCollection | kFlagCodeConstant));
}

GlobalVariableValue::GlobalVariableValue(const char* name, Value* v, unsigned flags)
    : GlobalVariableValue(VunString(name), v, flags) {}

GlobalVariableValue::~GlobalVariableValue() { replaceHeld(value_, nullptr); }

void GlobalVariableValue::unlink(Interpreter* I) {
    if (!needsPrivateCopy(value_)) return;
    Value* copy = I != nullptr ? value_->makeFastCopy(I) : value_->makeCopy();
    if (copy != nullptr) replaceHeld(value_, heldCopy(value_, copy).detach());
}

void GlobalVariableValue::Unlink(Interpreter* I) { unlink(I); }

Value* GlobalVariableValue::getValue(Interpreter*) { return value_; }

void GlobalVariableValue::holdUntyped(Value* untyped) { storeHeld(value_, untyped); }

bool GlobalVariableValue::setValue(Value* v, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (v == nullptr) return false;
    ValueRef made;
    Value* w = assignedValue(v, made);
    if (isTableColumn(v)) {
        if (auto* column = dynamic_cast<BaseArrayValue*>(v)) column->setOfTable(nullptr, 0, 0);
        w = v;
    }
    if (w == nullptr) return false;
    if (hasFlag(kFlagInterceptStore) && value_ != nullptr && heldTakesStore(value_, v))
        return value_->setValue(w, nullptr);
    ValueRef converted;
    VType heldType = typeOf(value_);
    if (wantsConversion(*this, heldType, w->type())) {
        converted = convertForDeclaredType(w, declType, I);
        if (!converted) return false;
        w = converted.get();
    }
    updateClassChains(this, heldType, w->type(), I);
    storeHeld(value_, w);
    if (w->type() != VTSelection) setFlag(w->flags() & kFlagInterceptStore);
    w->clearFlag(kFlagInPlace);
    return true;
}

namespace {

// A plain text whose freeing frees only its own bytes: a string value of
// the two plain kinds (no class instance, no pattern), no attributes, no
// table it belongs to, no change function, so nothing it lets go of can
// run code or change the code being run.
[[gnu::noinline]] bool freesQuietly(Value* v) {
    if (typeid(*v) != typeid(FastStringValue) && typeid(*v) != typeid(StringValue)) return false;
    auto* text = static_cast<StringValue*>(v);
    return text->attlist() == nullptr && text->OfTable() == nullptr &&
           text->itemChangeFunction() == nullptr;
}

}  // namespace

bool GlobalVariableValue::storeSameType(Value* w, ValueContext* context) {
    if (changeHandler != nullptr || value_ == nullptr || context == nullptr) return false;
    const VType t = w->type();
    // A selection's store and a table column go through setValue.
    if (value_->type() != t || w->hasFlag(kFlagSelectionStores | kFlagCollection)) return false;
    // A number, the common store, needs no more: it neither takes a store
    // itself nor runs code as it goes.
    if (t != VTInteger && t != VTReal) {
        // A value of no known type is refused; a held value may take the
        // store itself. The loop that calls this goes on as after a store
        // that ran no code: a value given up that others do not hold may
        // run a destructor as it goes, after which the general steps test
        // the stop flag and read the code list again; a plain text frees
        // only its bytes (a string result stored over the one before).
        if (t == VTUnknown || t == VTSelection || t < 0 || t >= ValueContext::kClassSlots ||
            (hasFlag(kFlagInterceptStore) && heldTakesStore(value_, w)) ||
            (value_ != w && ((value_->refCount() <= 1 && !freesQuietly(value_)) ||
                             value_->hasFlag(kFlagTableColumn)))) {
            return false;
        }
    }
    // What setValue does for a value of the held type: no conversion, the
    // variable becomes the current object of its type.
    context->currentObjects[t] = this;
    storeHeld(value_, w);
    setFlag(w->flags() & kFlagInterceptStore);
    w->clearFlag(kFlagInPlace);
    return true;
}

template <class Op>
Value* GlobalVariableValue::compound(Interpreter* I, Op op) {
    unlink(I);
    if (value_ == nullptr) return nullptr;
    Value* r = op(value_, I);
    if (r != nullptr && r != value_) setValue(r, I);
    return r;
}

Value* GlobalVariableValue::addAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->addAssign(x, in); });
}
Value* GlobalVariableValue::subAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->subAssign(x, in); });
}
Value* GlobalVariableValue::mulAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->mulAssign(x, in); });
}
Value* GlobalVariableValue::divAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->divAssign(x, in); });
}
Value* GlobalVariableValue::andAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->andAssign(x, in); });
}
Value* GlobalVariableValue::orAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->orAssign(x, in); });
}
Value* GlobalVariableValue::matchAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->matchAssign(x, in); });
}
Value* GlobalVariableValue::bit_andAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->bit_andAssign(x, in); });
}
Value* GlobalVariableValue::bit_orAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->bit_orAssign(x, in); });
}
Value* GlobalVariableValue::appendAssign(Value* x, bool flag, Interpreter* I) {
    return compound(I,
                    [x, flag](Value* v, Interpreter* in) { return v->appendAssign(x, flag, in); });
}

Value* GlobalVariableValue::inc(Interpreter* I) {
    unlink(I);
    if (value_ == nullptr) return this;
    // A value that cannot hold the step answers a new one (the largest
    // 32-bit integer steps to a 64-bit one).
    Value* stepped = value_->inc(nullptr);
    if (stepped != nullptr && stepped != value_) setValue(stepped, I);
    return this;
}

Value* GlobalVariableValue::At(Value* index, Interpreter* I) {
    if (value_ == nullptr) return nullptr;
    if (!changesInPlace(value_)) unlink(nullptr);
    return value_->At(index, I);
}

Value* GlobalVariableValue::At(int n, Value** indexes, Interpreter* I) {
    if (value_ == nullptr) return nullptr;
    if (!changesInPlace(value_)) unlink(nullptr);
    return value_->At(n, indexes, I);
}

bool GlobalVariableValue::SetIndValue(Value* index, Value* v, Interpreter* I) {
    unlink(nullptr);
    if (index->type() == VTString && VunObjectValue::setIndValue(index, v, I)) return true;
    if (value_ == nullptr) return false;
    widenForStore(value_, v);
    // The position codes from 0x40000000 up are not what a script means:
    // such a position takes the container's own index reading.
    if (index->type() == VTInteger && index->subtype() == 0 && value_->hasFlag(kFlagCollection) &&
        static_cast<IntValue*>(index)->value() < kFromEndPosition)
        return value_->set_at(static_cast<IntValue*>(index)->value(), v);
    return value_->setIndValue(index, v, I);
}

Value* GlobalVariableValue::fieldStoreTarget(Value* index) {
    if (namesHandler(index)) return nullptr;
    unlink(nullptr);
    return value_;
}

bool GlobalVariableValue::SetIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    unlink(nullptr);
    if (value_ == nullptr) return false;
    widenForStore(value_, v->getValue(I));
    if (value_->type() == VTTable) return value_->setIndValue(n, indexes, v, I);
    return value_->setIndValue(n, indexes, v->getValue(I), I);
}

VunString GlobalVariableValue::asString(const char*, const char*) {
    return value_ != nullptr ? value_->asString(nullptr, nullptr) : VunString("");
}

bool GlobalVariableValue::showInList() { return typeOf(value_) != VTUnknown; }

// ---- LocalVariableValue ---------------------------------------------------------

LocalVariableValue::LocalVariableValue(const VunString& name, int slot, int level, unsigned flags)
    : VariableValue(name, VTLocalVariable, flags), slot(slot), frameLevel(level) {}

LocalVariableValue::LocalVariableValue(const char* name, int slot, int level, unsigned flags)
    : LocalVariableValue(VunString(name), slot, level, flags) {}

LocalVariableValue::~LocalVariableValue() {
    if (ownCell_ != nullptr) ownCell_->release();
}

Value*& LocalVariableValue::cell(ValueContext* context) {
    const int at = cellIndex(context);
    return at < 0 ? ownCell_ : context->localStack->items[at];
}

int LocalVariableValue::cellIndex(const ValueContext* context) const {
    if (slot < 0) return -1;
    const VunStack<Value*>* locals = context->localStack;
    int base = locals->frameBase;
    if (frameLevel == kStackCell) {
        base = 0;
    } else if (frameLevel != -1) {
        // A level with no saved frame (a variable from a damaged code file,
        // or a nested function called from elsewhere) keeps its own cell.
        const VunStack<int>* bases = context->frameBases;
        if (frameLevel < 1 || frameLevel > bases->count) return -1;
        base = bases->items[bases->count - frameLevel];
    }
    // A slot past the stack (a variable read from a packet names any slot)
    // has no frame cell: it keeps its value in its own cell.
    if (slot >= locals->count - base) return -1;
    return base + slot;
}

LocalVariableValue* LocalVariableValue::cellView(ValueContext* context) {
    const int at = cellIndex(context);
    if (at < 0) return nullptr;
    std::vector<LocalVariableValue*>& views = context->cellViews;
    for (LocalVariableValue* view : views)
        if (view->slot == at) return view;
    auto* view = new LocalVariableValue(name, at, kStackCell, flags());
    view->declType = declType;
    view->typeBinding = typeBinding;
    view->addRef();
    views.push_back(view);
    return view;
}

void endFrameCells(ValueContext* context, int count) {
    std::vector<LocalVariableValue*>& views = context->cellViews;
    size_t kept = 0;
    for (LocalVariableValue* view : views) {
        if (view->slot < count) {
            views[kept++] = view;
            continue;
        }
        // From now on the view keeps an empty cell of its own, and its
        // pointers refuse to resolve.
        view->slot = -1;
        view->release();
    }
    views.resize(kept);
}

Value* LocalVariableValue::getValue(Interpreter* I) {
    return cell(valueContext(I != nullptr ? I : Current_Interpreter));
}

void LocalVariableValue::unlink(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    Value*& held = cell(valueContext(I));
    if (!needsPrivateCopy(held)) return;
    Value* copy = held->makeFastCopy(I);
    if (copy != nullptr) replaceHeld(held, heldCopy(held, copy).detach());
}

void LocalVariableValue::Unlink(Interpreter* I) { unlink(I); }

Value* LocalVariableValue::makeDeepCopy() {
    return new LocalVariableValue(name, slot, frameLevel, flags());
}

bool LocalVariableValue::setValue(Value* v, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (v == nullptr) return false;
    ValueRef made;
    Value* w = assignedValue(v, made);
    if (w == nullptr) return false;
    Value*& held = cell(valueContext(I));
    if (hasFlag(kFlagInterceptStore) && held != nullptr && heldTakesStore(held, w))
        return held->setValue(w, nullptr);
    // `keep` holds whichever new value replaced the one assigned.
    ValueRef keep;
    auto replaceByCopy = [&]() {
        Value* copy = heldCopy(w, w->makeCopy()).detach();
        if (copy == nullptr) return false;
        keep = ValueRef::adopt(copy);
        w = copy;
        return true;
    };
    if (w->hasFlag(kFlagInPlace) && !replaceByCopy()) return false;
    if (wantsConversion(*this, typeOf(held), w->type())) {
        keep = convertForDeclaredType(w, declType, I);
        if (!keep) return false;
        w = keep.get();
    }
    bool copyEveryStore = held != nullptr && held->hasFlag(kFlagCopyOnAssign);
    if ((copyEveryStore || isTableColumn(w)) && !replaceByCopy()) return false;
    if (w != valueContext(I)->noValue && held != nullptr)
        w->setFlag(held->flags() & (kFlagCopyOnAssign | kFlagInPlace));
    if (w == held) return true;
    storeHeld(held, w);
    setFlag(w->flags() & kFlagInterceptStore);
    return true;
}

template <class Op>
Value* LocalVariableValue::compound(Interpreter* I, Op op) {
    if (I == nullptr) I = Current_Interpreter;
    unlink(I);
    Value* held = cell(valueContext(I));
    if (held == nullptr) return nullptr;
    Value* r = op(held, I);
    if (r != nullptr && r != held) setValue(r, I);
    return r;
}

Value* LocalVariableValue::addAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->addAssign(x, in); });
}
Value* LocalVariableValue::subAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->subAssign(x, in); });
}
Value* LocalVariableValue::mulAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->mulAssign(x, in); });
}
Value* LocalVariableValue::divAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->divAssign(x, in); });
}
Value* LocalVariableValue::andAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->andAssign(x, in); });
}
Value* LocalVariableValue::orAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->orAssign(x, in); });
}
Value* LocalVariableValue::matchAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->matchAssign(x, in); });
}
Value* LocalVariableValue::bit_andAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->bit_andAssign(x, in); });
}
Value* LocalVariableValue::bit_orAssign(Value* x, Interpreter* I) {
    return compound(I, [x](Value* v, Interpreter* in) { return v->bit_orAssign(x, in); });
}
Value* LocalVariableValue::appendAssign(Value* x, bool flag, Interpreter* I) {
    return compound(I,
                    [x, flag](Value* v, Interpreter* in) { return v->appendAssign(x, flag, in); });
}

Value* LocalVariableValue::inc(Interpreter* I) {
    Interpreter* in = I != nullptr ? I : Current_Interpreter;
    Value*& held = cell(valueContext(in));
    // Unlike the other forms, the increment copies a shared value even when
    // it is marked to change in place.
    if (held != nullptr && held->refCount() > 1) {
        Value* copy = held->makeFastCopy(in);
        if (copy != nullptr) replaceHeld(held, heldCopy(held, copy).detach());
    }
    if (held == nullptr) return this;
    Value* stepped = held->inc(I);
    if (stepped != nullptr && stepped != held) setValue(stepped, I);
    return this;
}

Value* LocalVariableValue::privateForIndexing(Interpreter* I) {
    Value*& held = cell(valueContext(I));
    if (needsPrivateCopy(held)) {
        Value* copy = held->makeCopy();
        if (copy != nullptr) replaceHeld(held, heldCopy(held, copy).detach());
    }
    return held;
}

Value* LocalVariableValue::At(Value* index, Interpreter* I) {
    Value* held = privateForIndexing(I != nullptr ? I : Current_Interpreter);
    return held != nullptr ? held->At(index, I) : nullptr;
}

Value* LocalVariableValue::At(int n, Value** indexes, Interpreter* I) {
    Value* held = privateForIndexing(I != nullptr ? I : Current_Interpreter);
    return held != nullptr ? held->At(n, indexes, I) : nullptr;
}

bool LocalVariableValue::SetIndValue(Value* index, Value* v, Interpreter* I) {
    if (index->type() == VTString && VunObjectValue::setIndValue(index, v, I)) return true;
    Value* held = widenedForStore(I, v);
    return held != nullptr && held->setIndValue(index, v, I);
}

Value* LocalVariableValue::fieldStoreTarget(Value* index, Interpreter* I) {
    if (namesHandler(index)) return nullptr;
    return privateForIndexing(I);
}

bool LocalVariableValue::SetIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    Value* held = widenedForStore(I, v->getValue(I));
    return held != nullptr && held->setIndValue(n, indexes, v, I);
}

Value* LocalVariableValue::widenedForStore(Interpreter* I, Value* v) {
    privateForIndexing(I);
    Value*& held = cell(valueContext(I));
    widenForStore(held, v);
    return held;
}

VunString LocalVariableValue::asString(const char*, const char*) {
    Value* v = getValue(nullptr);
    return v != nullptr ? v->asString(nullptr, nullptr) : VunString("");
}
