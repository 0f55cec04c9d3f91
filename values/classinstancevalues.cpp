// The class instance: construction from the class defaults, copying,
// field access, methods, the operator and conversion method table, text
// and destruction. Structure packing is in instancestruct.cpp.
#include "values/classinstancevalues.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/secretmask.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/pointervalue.h"
#include "values/realvalues.h"
#include "values/userclassvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunstack.h"

bool DestroyingShell = false;
bool LeaveBuiltinsAtExit = false;

namespace {

// The index that reaches the attribute list.
constexpr const char* kAttlistIndex = "attlist";

// A hold on an instance for the length of a call that may release it (a
// method, a property's write handler). An instance that nobody held when
// the call began (a temporary, count 0) goes back to count 0 without being
// destroyed: its maker still owns it. A held instance is released normally,
// so it dies here when its holders let it go during the call.
class CallHold {
public:
    explicit CallHold(Value* v) : v_(v), temporary_(v->refCount() <= 0) { v_->addRef(); }
    CallHold(const CallHold&) = delete;
    CallHold& operator=(const CallHold&) = delete;
    ~CallHold() {
        if (temporary_)
            v_->setRefCount(v_->refCount() - 1);
        else
            v_->release();
    }

private:
    Value* v_;
    bool temporary_;
};

// The instance on the interpreter's this-stack for the length of a scope.
// The entry holds its own reference; a callee may take the entry off and
// release it (a property's handler does), which the CallHold outlives. An
// entry still there on exit is taken off here.
class ThisEntry {
public:
    ThisEntry(Value* self, Interpreter* I)
        : hold_(self), stack_(I != nullptr ? valueContext(I)->thisStack : nullptr), self_(self) {
        if (stack_ == nullptr) return;
        self_->addRef();
        stack_->push(self_);
        depth_ = stack_->count;
    }
    ThisEntry(const ThisEntry&) = delete;
    ThisEntry& operator=(const ThisEntry&) = delete;
    ~ThisEntry() {
        if (stack_ == nullptr || stack_->count != depth_ || stack_->top() != self_) return;
        stack_->pop();
        self_->release();  // never the last reference: the hold outlives it
    }

private:
    CallHold hold_;
    VunStack<Value*>* stack_;
    Value* self_;
    int depth_ = 0;
};

// The callable on the interpreter's stack of running functions for the
// length of a scope (no reference).
class RunningEntry {
public:
    RunningEntry(Value* f, Interpreter* I)
        : stack_(I != nullptr ? valueContext(I)->callStack : nullptr) {
        if (stack_ != nullptr) stack_->push(f);
    }
    RunningEntry(const RunningEntry&) = delete;
    RunningEntry& operator=(const RunningEntry&) = delete;
    ~RunningEntry() {
        if (stack_ != nullptr) stack_->pop();
    }

private:
    VunStack<Value*>* stack_;
};

// A result of `run` turned into an operator result: it gives up the
// reference `run` handed over, without being destroyed (a new value goes
// back to count 0, the caller's temporary).
Value* asOperatorResult(Value* r) {
    if (r != nullptr && r->refCount() > 0) r->setRefCount(r->refCount() - 1);
    return r;
}

bool isTrue(Value* r) {
    return r != nullptr && r->type() == VTLogical && static_cast<IntValue*>(r)->value() != 0;
}

// Gives `to` a copy of `from`'s attribute list, when it has one.
void copyAttlist(const Value* from, Value* to) {
    if (from->attlist() == nullptr) return;
    to->adoptAttlist(heldCopy(from->attlist(), from->attlist()->makeCopy()).detach());
}

// The classes whose instances are being filled with their defaults, the
// innermost last. A default that is an instance of one of them is shared,
// not copied: copying it would make another instance of that class and so
// on without end.
thread_local std::vector<const UserClassValue*> classesBeingFilled;

class FillingClass {
public:
    explicit FillingClass(const UserClassValue* cls) { classesBeingFilled.push_back(cls); }
    FillingClass(const FillingClass&) = delete;
    FillingClass& operator=(const FillingClass&) = delete;
    ~FillingClass() { classesBeingFilled.pop_back(); }
};

bool isBeingFilled(Value* def) {
    if (!def->isClassInstance()) return false;
    const UserClassValue* cls = static_cast<ClassInstanceValue*>(def)->userClass;
    return std::find(classesBeingFilled.begin(), classesBeingFilled.end(), cls) !=
           classesBeingFilled.end();
}

}  // namespace

// ---- life ----------------------------------------------------------------

ClassInstanceValue::ClassInstanceValue(UserClassValue* cls, unsigned flags)
    : Value(static_cast<VType>(cls->typeCode), flags | kFlagClassInstance),
      userClass(cls),
      fieldCount(cls->fieldCount()) {
    if (fieldCount > 1) fieldBlock = new Value*[fieldCount]();
    userClass->addRef();
    Value** const fieldValues = fieldSlots();
    FillingClass filling(cls);
    try {
        for (int i = 0; i < fieldCount; ++i) {
            Value* def = cls->fieldDefault(i);
            if (def == nullptr) continue;
            ValueRef copy = isBeingFilled(def) ? ValueRef(def) : heldCopy(def, def->makeCopy());
            if (!copy) continue;
            copy->setFlag(kFlagDefaultCopy);
            fieldValues[i] = copy.detach();
        }
    } catch (...) {
        // No destructor runs for a constructor that throws (a copy out of
        // memory): what was taken so far goes here.
        for (int i = 0; i < fieldCount; ++i)
            if (fieldValues[i] != nullptr) fieldValues[i]->release();
        if (fieldCount > 1) delete[] fieldBlock;
        userClass->release();
        throw;
    }
}

ClassInstanceValue::ClassInstanceValue(const ClassInstanceValue& other)
    : ClassInstanceValue(other.userClass, 0) {
    interpreter = other.interpreter;
    copyFieldsFrom(other);
}

ClassInstanceValue::~ClassInstanceValue() {
    if (interpreter == nullptr) interpreter = Current_Interpreter;
    if (!DestroyingShell) runDestructors();
    detachSafePointers();
    Value** const fieldValues = fieldSlots();
    for (int i = 0; i < fieldCount; ++i) {
        if (fieldValues[i] != nullptr) fieldValues[i]->release();
    }
    if (fieldCount > 1) delete[] fieldBlock;
    userClass->release();
}

Interpreter* ClassInstanceValue::interp() {
    if (interpreter == nullptr) interpreter = Current_Interpreter;
    return interpreter;
}

void ClassInstanceValue::copyFieldsFrom(const ClassInstanceValue& source) {
    const int n = fieldCount < source.fieldCount ? fieldCount : source.fieldCount;
    for (int i = 0; i < n; ++i) {
        Value* f = source.fieldSlots()[i];
        // A property stays the copy's own (made from the class default).
        if (f == nullptr || f->type() == VTProperty) continue;
        Value* copy =
            f->type() == VTCollection ? collectionFieldCopy(f) : f->makeInstanceFieldCopy(this);
        if (copy != nullptr) collection_set_at(i + 1, heldCopy(f, copy).get());
    }
    copyAttlist(&source, this);
}

Value* ClassInstanceValue::collectionFieldCopy(Value* field) {
    auto* source = static_cast<CollectionValue*>(field);
    auto* copy = new CollectionValue(0, nullptr);
    for (int i = 0, n = source->size(0, -1); i < n; ++i) {
        ValueRef item = ValueRef::adopt(source->at(i + 1, nullptr));
        if (!item) continue;
        Value* c = item->makeInstanceFieldCopy(this);
        if (c != nullptr) copy->Insert(heldCopy(item.get(), c).get(), source->nameAt(i), -1, false);
    }
    copyAttlist(source, copy);
    return copy;
}

Value* ClassInstanceValue::makeCopy() {
    auto* copy = static_cast<ClassInstanceValue*>(makeEmpty());
    copy->copyFieldsFrom(*this);
    return copy;
}

Value* ClassInstanceValue::makeEmpty() { return new ClassInstanceValue(userClass, kOrdinaryFlags); }

// ---- destruction ---------------------------------------------------------

namespace {

// The member "~" + the name of `c`, as `getMethod` finds it under that
// text (a member list's names are unique), without making the text: every
// instance that goes asks it of each class of its chain. Null when none.
Value* destructorOf(UserClassValue* c) {
    const char* name = c->name.cs();
    const std::size_t length = std::strlen(name);
    CollectionValue* members = c->members();
    for (int i = members->size(0, -1) - 1; i >= 0; --i) {
        const char* key = members->nameAt(i);
        if (key[0] == '~' && std::strncmp(key + 1, name, length) == 0 && key[length + 1] == '\0')
            return members->item(i);
    }
    return nullptr;
}

}  // namespace

void ClassInstanceValue::runDestructors() {
    Interpreter* I = interpreter;
    // The classes met so far: a few in the instance's own frame, the rest
    // (a chain longer than any written by hand) in a list.
    constexpr int kChainHere = 8;
    const UserClassValue* chainHere[kChainHere];
    std::vector<const UserClassValue*> chainMore;
    int chainCount = 0;
    for (UserClassValue* c = userClass; c != nullptr; c = c->parent) {
        // A parent chain made to turn back on itself ends at a repeat.
        for (int k = 0; k < chainCount && k < kChainHere; ++k)
            if (chainHere[k] == c) return;
        for (const UserClassValue* s : chainMore)
            if (s == c) return;
        if (chainCount < kChainHere)
            chainHere[chainCount] = c;
        else
            chainMore.push_back(c);
        ++chainCount;
        Value* destructor = destructorOf(c);
        if (destructor == nullptr) continue;
        auto* builtin = dynamic_cast<BuildFunctionValue*>(destructor);
        if (builtin != nullptr) {
            const TemplateList& overloads = builtin->overloads();
            if (overloads.count == 0 || overloads.record(0)->handler == nullptr) continue;
            Value* self = this;
            dropTemporary(overloads.record(0)->handler(1, &self, nullptr));
            continue;
        }
        Value* result;
        {
            ThisEntry entry(this, I);
            result = destructor->run(0, nullptr, I);
        }
        if (result != nullptr) result->release();
    }
}

void ClassInstanceValue::detachSafePointers() {
    if (!safePointers) return;
    Value* null = interpreter != nullptr ? valueContext(interpreter)->nullValue : nullptr;
    for (Value* p : *safePointers) {
        if (p->type() == VTPointer) {
            auto* pointer = static_cast<PointerValue*>(p);
            // A reference it claims on this dying instance is void; it must
            // not be moved to (or later taken from) the null value.
            pointer->clearFlag(kFlagOwnsTarget);
            pointer->setLinkedValue(null, false);
        } else if (auto* f = dynamic_cast<RunableObjectValue*>(p)) {
            f->setLinkedValue(nullptr, false);
            f->markParentDeleted();
        }
    }
    safePointers.reset();
}

void ClassInstanceValue::addSafePointer(Value* pointer) {
    if (!safePointers) {
        safePointers = std::make_unique<std::vector<Value*>>();
        safePointers->reserve(10);
    }
    safePointers->push_back(pointer);
}

void ClassInstanceValue::delSafePointer(Value* pointer) {
    if (!safePointers) return;
    std::erase(*safePointers, pointer);
}

// ---- class services --------------------------------------------------------

Value* ClassInstanceValue::getMethod(const char* name) { return userClass->getMethod(name); }

Value* ClassInstanceValue::getClassMethod(const char* name) {
    return userClass->getClassMethod(name);
}

bool ClassInstanceValue::isSimple() { return false; }
bool ClassInstanceValue::isArray() { return false; }
bool ClassInstanceValue::isClassInstance() { return true; }

// ---- fields ----------------------------------------------------------------

int ClassInstanceValue::normalizePosition(int position) const {
    normPosition(position, fieldCount);
    return position;
}

int ClassInstanceValue::size(int, int) { return fieldCount; }

int ClassInstanceValue::name2index(const char* name, int) {
    int position = userClass->name2index(name, 0);
    return position >= 1 && position <= fieldCount ? position : -1;
}

const char* ClassInstanceValue::nameAt(int index) { return userClass->fieldName(index); }

Value* ClassInstanceValue::getAt(const char* name) {
    int position = name2index(name, 0);
    return position < 1 ? nullptr : fieldSlots()[position - 1];
}

Value* ClassInstanceValue::at(int position, Interpreter* I) {
    int p = position;
    if (!normPosition(p, fieldCount)) {
        rangeError(position, false);
        return nullptr;
    }
    return heldField(p - 1, I);
}

Value* ClassInstanceValue::heldField(int index, Interpreter* I) {
    Value*& slot = fieldSlots()[index];
    Value* v = slot;
    if (v == nullptr) return nullptr;
    if (v->refCount() > 1 && !v->hasFlag(kFlagInterceptStore) &&
        copyBeforeChange(v, I != nullptr ? I : interp())) {
        ValueRef copy = heldCopy(v, v->makeInstanceFieldCopy(this));
        if (copy && copy.get() != v) {
            v->release();
            slot = copy.detach();
            v = slot;
        }
    }
    v->addRef();
    return v;
}

Value* ClassInstanceValue::at(const char* name) {
    int position = name2index(name, 0);
    if (position >= 1) return at(position, nullptr);
    Value* method = getMethod(name);
    if (method != nullptr) method->addRef();
    return method;
}

bool ClassInstanceValue::storeIntercepted(Value* field, Value* v) {
    Interpreter* I = interp();
    if (field->type() != VTProperty) return field->setValue(v, I);
    if (I == nullptr || valueContext(I)->thisStack == nullptr) return false;
    // The property's handler takes the entry off itself.
    ThisEntry self(this, I);
    return field->setValue(v, I);
}

bool ClassInstanceValue::set_at(int position, Value* v) {
    int p = position;
    if (v == nullptr || !normPosition(p, fieldCount)) return false;
    return storeConverted(p - 1, v);
}

bool ClassInstanceValue::storeConverted(int index, Value* v) {
    Value* field = fieldSlots()[index];
    if (field != nullptr && field->hasFlag(kFlagInterceptStore)) return storeIntercepted(field, v);
    ValueRef converted;
    if (field != nullptr && field->type() != VTNull && v->getType(0) != field->type()) {
        const VunHooks& hooks = vunHooks();
        void* c = hooks.convertValue != nullptr ? hooks.convertValue(v, field->type(), interp())
                                                : nullptr;
        if (c == nullptr) return false;
        if (c != v) {
            converted = ValueRef(static_cast<Value*>(c));
            v = converted.get();
        }
    }
    v->clearFlag(kFlagDefaultCopy);
    return set_field_at(index, v);
}

bool ClassInstanceValue::set_at(const char* name, Value* v) {
    int position = name2index(name, 0);
    return position >= 1 && set_at(position, v);
}

bool ClassInstanceValue::collection_set_at(int position, Value* v) {
    if (!normPosition(position, fieldCount)) return false;
    return set_field_at(position - 1, v);
}

bool ClassInstanceValue::set_field_at(int index, Value* v) {
    if (index < 0 || index >= fieldCount) return false;
    Value*& slot = fieldSlots()[index];
    if (slot != nullptr && slot->hasFlag(kFlagInterceptStore)) return storeIntercepted(slot, v);
    if (slot == v) return true;
    if (v != nullptr) v->addRef();
    Value* old = slot;
    slot = v;
    if (old != nullptr) old->release();
    return true;
}

// ---- look-ups remembered per site --------------------------------------------

namespace {

// The 0-based position of `name` in `list`, one of the field or method lists
// of `owner`: the position `cache` remembers when the entry there still has
// the name, else the position a look-up finds (remembered); -1 when none.
// The entry found is left in `found` (null for -1).
int slotIn(const UserClassValue* owner, CollectionValue* list, const char* name,
           MemberSlotCache& cache, const TDictItem*& found) {
    if (cache.owner == owner) {
        const TDictItem* held = list->entryAt(cache.slot);
        if (held != nullptr) {
            const char* text = held->key.cs();
            if (text == name || std::strcmp(text, name) == 0) {
                found = held;
                return cache.slot;
            }
        }
    }
    const int position = list->name2index(name, 0);
    found = position >= 1 ? list->entryAt(position - 1) : nullptr;
    if (found == nullptr) return -1;
    cache.owner = owner;
    cache.slot = position - 1;
    return position - 1;
}

}  // namespace

bool ClassInstanceValue::hasPlainFields() const {
    return typeid(*this) == typeid(ClassInstanceValue);
}

Value* ClassInstanceValue::cachedField(const char* name, MemberSlotCache& cache) {
    if (name[0] == kAttlistIndex[0] && std::strcmp(name, kAttlistIndex) == 0) return nullptr;
    const TDictItem* entry;
    const int slot = slotIn(userClass, userClass->fields, name, cache, entry);
    if (slot < 0 || slot >= fieldCount) return nullptr;
    return heldField(slot, nullptr);
}

int ClassInstanceValue::storeCachedField(const char* name, Value* v, MemberSlotCache& cache) {
    const TDictItem* entry;
    const int slot = slotIn(userClass, userClass->fields, name, cache, entry);
    if (slot < 0 || slot >= fieldCount) return -1;
    return v != nullptr && storeConverted(slot, v) ? 1 : 0;
}

Value* ClassInstanceValue::cachedMethod(const char* name, MemberSlotCache& cache) {
    const TDictItem* entry;
    if (slotIn(userClass, userClass->members(), name, cache, entry) < 0) return nullptr;
    return static_cast<Value*>(entry->value);  // borrowed: the list keeps its reference
}

bool ClassInstanceValue::addToNumberField(const char* name, const Value* x, bool subtract,
                                          MemberSlotCache& cache) {
    if (name[0] == kAttlistIndex[0] && std::strcmp(name, kAttlistIndex) == 0) return false;
    const TDictItem* entry;
    const int slot = slotIn(userClass, userClass->fields, name, cache, entry);
    if (slot < 0 || slot >= fieldCount) return false;
    Value* field = fieldSlots()[slot];
    if (field == nullptr) return false;
    // The type code first: it spares the comparisons of class names that
    // a type_info of another class may take.
    const std::type_info& kind = typeid(*field);
    const bool real = field->type() == VTReal && kind == typeid(RealValue);
    if (!real &&
        (field->type() != VTInteger || (kind != typeid(IntValue) && kind != typeid(FastIntValue))))
        return false;
    double realSum = 0;
    int intSum = 0;
    if (real) {
        if (x->type() != VTReal && x->type() != VTInteger) return false;
        const double a = static_cast<RealValue*>(field)->value();
        const double b =
            x->type() == VTReal ? static_cast<const RealValue*>(x)->value() : numericOperand(x);
        realSum = subtract ? a - b : a + b;
    } else {
        if (field->subtype() != 0 || x->type() != VTInteger || x->subtype() != 0) return false;
        const int a = static_cast<IntValue*>(field)->value();
        const int b = static_cast<const IntValue*>(x)->value();
        // A sum that does not fit 32 bits widens to a 64-bit integer.
        if (subtract ? __builtin_sub_overflow(a, b, &intSum)
                     : __builtin_add_overflow(a, b, &intSum))
            return false;
    }
    // The store of a sum leaves a new ordinary number without attributes in
    // the field: a number only the field holds, and that looks like one,
    // changes in place; any other (shared with a variable, one of the shared
    // small integers, with attributes or marks of its own) is replaced.
    if (field->refCount() == 1 && (field->flags() & ~kFlagDefaultCopy) == kOrdinaryFlags &&
        field->attlist() == nullptr) {
        if (real) {
            static_cast<RealValue*>(field)->setReal(realSum);
        } else {
            static_cast<IntValue*>(field)->setInt(intSum);
        }
        field->clearFlag(kFlagDefaultCopy);
        return true;
    }
    const ValueRef sum(real ? static_cast<Value*>(new RealValue(realSum)) : new IntValue(intSum));
    return set_field_at(slot, sum.get());
}

// An integer index value's number; false for other index types.
static bool integerIndex(Value* index, int& position) {
    // The type first: a field name takes no cast, nor does a plain 32-bit
    // integer (always an IntValue), the position the compiler gives a field
    // of a known class.
    if (index->type() != VTInteger) return false;
    if (index->subtype() == 0) {
        position = static_cast<IntValue*>(index)->value();
        return true;
    }
    auto* integer = dynamic_cast<IntValue*>(index);
    if (integer == nullptr) return false;
    position = integer->value();
    return true;
}

Value* ClassInstanceValue::At(Value* index, Interpreter* I) {
    if (index == nullptr) return nullptr;
    int position;
    if (integerIndex(index, position)) return at(position, I);
    if (index->type() != VTString) return nullptr;
    VunString name = index->asString(nullptr, nullptr);
    if (name == kAttlistIndex) return Value::at(kAttlistIndex);
    int field = name2index(name.cs(), 0);
    if (field >= 1) return at(field, I);
    if (userClass->classFields->name2index(name.cs(), 0) >= 1)
        return userClass->classFields->at(name.cs());
    Value* method = getMethod(name.cs());
    if (method != nullptr) method->addRef();
    return method;
}

bool ClassInstanceValue::setIndValue(Value* index, Value* v, Interpreter*) {
    if (index == nullptr) return false;
    int position;
    if (integerIndex(index, position)) return set_at(position, v);
    if (index->type() != VTString) return false;
    VunString name = index->asString(nullptr, nullptr);
    if (name2index(name.cs(), 0) >= 1) return set_at(name.cs(), v);
    if (userClass->classFields->name2index(name.cs(), 0) >= 1)
        return userClass->classFields->set_at(name.cs(), v);
    return vun_wrer("class '%s' has no field '%s'\n", userClass->name.cs(), name.cs());
}

Value* ClassInstanceValue::Name(const char* pattern, bool flag, Interpreter* I) {
    auto* names = static_cast<SarrayValue*>(userClass->fields->Name(pattern, flag, I));
    VunString destructor("~");
    destructor += userClass->name;
    const bool all = pattern == nullptr || pattern[0] == '\0';
    CollectionValue* members = userClass->members();
    for (int i = 0, n = members->size(0, -1); i < n; ++i) {
        const char* member = members->nameAt(i);
        if (userClass->name == member || destructor == member) continue;
        if (all || check_wildcard(member, pattern)) {
            StringArray& list = names->elementList();
            list.insertAt(list.size, member);
        }
    }
    return names;
}

VunString ClassInstanceValue::obj_name(bool full) { return userClass->obj_name(full); }

Value* ClassInstanceValue::in(Value* x) {
    if (x == nullptr || x->type() != VTClass || !x->isUser()) return sharedLogical(false);
    int steps = 0;
    for (UserClassValue* c = userClass; c != nullptr && steps < UserClassValue::kMaxChain;
         c = c->parent, ++steps) {
        if (c == x) return sharedLogical(true);
    }
    return sharedLogical(false);
}

// ---- methods ---------------------------------------------------------------

Value* ClassInstanceValue::runMethod(Value* method, int n, Value** arguments) {
    if (method == nullptr) return nullptr;
    Interpreter* I = Current_Interpreter;
    ThisEntry self(this, I);
    RunningEntry running(method, I);
    return method->run(n, arguments, I);
}

Value* ClassInstanceValue::runMethod(const char* name, int n, Value** arguments) {
    return runMethod(getMethod(name), n, arguments);
}

Value* ClassInstanceValue::runMethod(const char* name) { return runMethod(name, 0, nullptr); }

Value* ClassInstanceValue::runMethod(const char* name, Value* a) { return runMethod(name, 1, &a); }

Value* ClassInstanceValue::runMethod(const char* name, Value* a, Value* b) {
    Value* arguments[2] = {a, b};
    return runMethod(name, 2, arguments);
}

// ---- operators and conversions through methods ------------------------------

Value* ClassInstanceValue::viaMethod(Value* method, Value* operand) {
    Value* result =
        operand != nullptr ? runMethod(method, 1, &operand) : runMethod(method, 0, nullptr);
    return asOperatorResult(result);
}

Value* ClassInstanceValue::viaMethodOrNull(const char* name, Value* operand) {
    Value* method = getMethod(name);
    return method != nullptr ? viaMethod(method, operand) : nullptr;
}

Value* ClassInstanceValue::add(Value* x) { return viaMethodOrNull("+", x); }
Value* ClassInstanceValue::sub(Value* x) { return viaMethodOrNull("-", x); }
Value* ClassInstanceValue::mul(Value* x) { return viaMethodOrNull("*", x); }
Value* ClassInstanceValue::div(Value* x) { return viaMethodOrNull("/", x); }
Value* ClassInstanceValue::power(Value* x) { return viaMethodOrNull("**", x); }
Value* ClassInstanceValue::match(Value* x) { return viaMethodOrNull("~", x); }
Value* ClassInstanceValue::nmatch(Value* x) { return viaMethodOrNull("!~", x); }

Value* ClassInstanceValue::append(Value* x) {
    return viaMethodOr("//", x, [&] { return Value::append(x); });
}

Value* ClassInstanceValue::land(Value* x) {
    return viaMethodOr("&", x, [&] { return Value::land(x); });
}

Value* ClassInstanceValue::lor(Value* x) {
    return viaMethodOr("|", x, [&] { return Value::lor(x); });
}

Value* ClassInstanceValue::ls(Value* x) {
    return viaMethodOr("<", x, [&] { return Value::ls(x); });
}

Value* ClassInstanceValue::gt(Value* x) {
    return viaMethodOr(">", x, [&] { return Value::gt(x); });
}

Value* ClassInstanceValue::lse(Value* x) {
    return viaMethodOr("<=", x, [&] { return Value::lse(x); });
}

Value* ClassInstanceValue::gte(Value* x) {
    return viaMethodOr(">=", x, [&] { return Value::gte(x); });
}

Value* ClassInstanceValue::eq(Value* x) {
    return viaMethodOr("==", x, [&] { return fieldwiseEq(x); });
}

Value* ClassInstanceValue::fieldwiseEq(Value* x) {
    if (x == nullptr || x->type() != type() || x->size(0, -1) != fieldCount)
        return sharedLogical(false);
    for (int i = 0; i < fieldCount; ++i) {
        Value* mine = fieldSlots()[i];
        ValueRef theirs = ValueRef::adopt(x->at(i + 1, nullptr));
        if (mine == nullptr || !theirs) return sharedLogical(false);
        Value* r = mine->eq(theirs.get());
        bool equal = isTrue(r);
        dropTemporary(r);
        if (!equal) return sharedLogical(false);
    }
    return sharedLogical(true);
}

Value* ClassInstanceValue::neq(Value* x) {
    Value* method = getMethod("!=");
    if (method != nullptr) return viaMethod(method, x);
    Value* e = eq(x);
    if (e == nullptr || e->type() != VTLogical) {
        dropTemporary(e);
        return sharedLogical(true);
    }
    bool equal = isTrue(e);
    dropTemporary(e);
    return sharedLogical(!equal);
}

Value* ClassInstanceValue::nof(Value*) {
    Value* method = getMethod("Nof");
    return method != nullptr ? viaMethod(method, nullptr) : makeIntValue(fieldCount);
}

Value* ClassInstanceValue::length() { return viaMethodOrNull("Length", nullptr); }

Value* ClassInstanceValue::asStringValue(Interpreter*) {
    return viaMethodOrNull("String", nullptr);
}
Value* ClassInstanceValue::asIntValue(Interpreter*) { return viaMethodOrNull("Integer", nullptr); }
Value* ClassInstanceValue::asRealValue(Interpreter*) { return viaMethodOrNull("Real", nullptr); }
Value* ClassInstanceValue::asLogicalValue(Interpreter*) {
    return viaMethodOrNull("Logical", nullptr);
}
Value* ClassInstanceValue::asDateValue(Interpreter*) { return viaMethodOrNull("Date", nullptr); }
Value* ClassInstanceValue::asIarrayValue(Interpreter*) {
    return viaMethodOrNull("Iarray", nullptr);
}
Value* ClassInstanceValue::asRarrayValue(Interpreter*) {
    return viaMethodOrNull("Rarray", nullptr);
}
Value* ClassInstanceValue::asSarrayValue(Interpreter*) {
    return viaMethodOrNull("Sarray", nullptr);
}
Value* ClassInstanceValue::asLarrayValue(Interpreter*) {
    return viaMethodOrNull("Larray", nullptr);
}
Value* ClassInstanceValue::asArrayValue(Interpreter*, VType) { return nullptr; }
Value* ClassInstanceValue::asCollectionValue(Interpreter*) { return this; }
Value* ClassInstanceValue::asMatrixValue(Interpreter*) { return nullptr; }
Value* ClassInstanceValue::asTableValue(Interpreter*) { return nullptr; }
Value* ClassInstanceValue::asFolderValue(Interpreter*) { return nullptr; }

Value* ClassInstanceValue::getFirstItem(Interpreter*) { return nullptr; }
Value* ClassInstanceValue::getNextItem(Interpreter*) { return nullptr; }
Value* ClassInstanceValue::getCurrentItem(Interpreter*) { return nullptr; }

// ---- text ----------------------------------------------------------------

VunString ClassInstanceValue::asString(const char*, const char*) {
    ThisEntry self(this, interp());
    VunString text("{");
    for (int i = 0; i < fieldCount; ++i) {
        if (i > 0) text += ",";
        text += userClass->fieldName(i);
        text += " = ";
        if (Value* f = fieldSlots()[i]) text += f->asString(nullptr, nullptr);
    }
    text += "}";
    return text;
}

void ClassInstanceValue::print() {
    Value* method = getMethod("print");
    if (method != nullptr) {
        Value* r = runMethod(method, 0, nullptr);
        if (r != nullptr) r->release();
        return;
    }
    // Shown, not converted: a password in a field (a file named by an
    // address with its login) is masked, while the field keeps its text.
    const VunString text = maskSecrets(asString(nullptr, nullptr));
    vunOutWrite(text.cs(), text.length());
}

void ClassInstanceValue::show(const char*, const char*, const char*, bool) {
    Value* method = getMethod("show");
    if (method == nullptr) {
        print();
        return;
    }
    Value* r = runMethod(method, 0, nullptr);
    if (r != nullptr) r->release();
}
