// Value: the root of every script value. It fixes the header every value
// carries (reference count, type code, subtype, flag word, attribute list),
// the release idiom that every holder follows, and the one set of virtual
// operations through which the interpreter, the built-ins and the operator
// functions reach any value without knowing its class. An operation a class
// does not support keeps the root's default, which as a rule answers null.
//
// Results: a new value is handed over with count 0; `at` and `At` results
// carry one reference for the caller; the results of operators and
// conversions carry none, and whoever keeps one adds a reference.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/vtype.h"
#include "base/vunstring.h"

class Value;
class Interpreter;
class CollectionValue;
class ClassInstanceValue;
class UserClassValue;
class BaseArrayValue;
class VunOut;
class VunIn;
class TCollection;
class RangeValue;

// How a value is read or written as text; the positions in the keyword list
// "default|vun|text|column|data|html|xml|csv|excel|dbf|tex". Defined by the
// text input and output layer with this underlying type.
enum RWStyle : int;

// Flag bits of the flag word, the same word for every class.
// The user may delete the named object.
inline constexpr unsigned kFlagUserDelete = 0x1;
// By-reference value: its local copies every store.
inline constexpr unsigned kFlagCopyOnAssign = 0x2;
// Variable takes values of any type.
inline constexpr unsigned kFlagAnyType = 0x4;
// Every ordinary value.
inline constexpr unsigned kFlagOrdinary = 0x8;
// Stores go through the value's setValue.
inline constexpr unsigned kFlagInterceptStore = 0x10;
// Changed in place, never privately copied.
inline constexpr unsigned kFlagInPlace = 0x20;
// The same bit on a command: names its arguments do not declare are
// compiled as variables (assignment targets).
inline constexpr unsigned kFlagUndeclaredAsVariables = kFlagInPlace;
// Selection state bits.
inline constexpr unsigned kFlagSelectionState = 0xC0;
// Selection whose assignment stores.
inline constexpr unsigned kFlagSelectionStores = 0x40;
// Field still the class default / assigned variable.
inline constexpr unsigned kFlagDefaultCopy = 0x100;
// The same bit on a variable: it is given a value somewhere in the code (a
// never-assigned global that is called or piped into becomes a function).
inline constexpr unsigned kFlagAssigned = kFlagDefaultCopy;
// A value that stands for another (links, selections): readers may take
// its getValue instead.
inline constexpr unsigned kFlagReference = 0x80;
// Callable that takes a here-document after "<<".
inline constexpr unsigned kFlagHereDoc = 0x200;
// Every collection value.
inline constexpr unsigned kFlagCollection = 0x400;
// A callable value is running.
inline constexpr unsigned kFlagRunning = 0x800;
// The next show of this value prints nothing and clears the mark (a built-in
// whose result the prompt's automatic display passes over once).
inline constexpr unsigned kShowOnceMark = 0x1000;
// Built-in: selections passed unresolved.
inline constexpr unsigned kFlagKeepSelections = 0x2000;
// Built-in: null first argument still runs.
inline constexpr unsigned kFlagNullFirstArgRuns = 0x4000;
// Private member of a class.
inline constexpr unsigned kFlagPrivateMember = 0x10000;
// Class instance.
inline constexpr unsigned kFlagClassInstance = 0x20000;
// Column holding one reference on its table.
inline constexpr unsigned kFlagTableColumn = 0x80000;
// An identifier has been handed out for the value (values/valueids.h); the
// destructor withdraws it. `setFlags` keeps this bit.
inline constexpr unsigned kFlagHasId = 1u << 30;
// Pointer owns a reference on its target.
inline constexpr unsigned kFlagOwnsTarget = 1u << 20;
// As kFlagInPlace.
inline constexpr unsigned kFlagInPlaceAlways = 1u << 21;
// A constant the compiled code holds (a literal, a constant collection):
// a store into it through a temporary changes a private copy instead, so
// the code reads the same value every time it runs.
inline constexpr unsigned kFlagCodeConstant = 1u << 22;
// Operator result replaced by getValue.
inline constexpr unsigned kFlagResolveResult = 1u << 31;

// The flag word of an ordinary value (user-deletable, ordinary, any type).
inline constexpr unsigned kOrdinaryFlags = 13;

// Drops the table link of a value that carries kFlagTableColumn. By default
// `unlinkTableColumn` of the array layer (`BaseArrayValue::setOfTable(nullptr,
// -1, 0)`), which the root cannot name; tests may put a probe in its place.
extern void (*ValueTableUnlinker)(Value* column);

// Writes `n` bytes of `bytes` to the text stream `out` through the stream
// hook, or to the session output when no stream layer is installed.
void writeToStream(VunOut& out, const char* bytes, int n);

class Value {
public:
    // An untyped value (type 0) with the given flags.
    explicit Value(unsigned flags);
    // A value of type `type`; count 0, subtype 0, no attribute list.
    Value(VType type, unsigned flags);
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    // ---- header ----
    int refCount() const { return refCount_; }
    VType type() const { return type_; }
    int subtype() const { return subtype_; }
    // Whether the value is of type `type` with subtype 0: the type and the
    // subtype lie side by side (`type_`, `subtype_`), read as one word in
    // one comparison, as the hot paths of the loop test their integers.
    bool hasPlainType(VType type) const {
        static_assert(
            sizeof(VType) == 4 && sizeof(int) == 4 && std::endian::native == std::endian::little,
            "the type is the word's low half");
        uint64_t both;
        std::memcpy(&both, &type_, sizeof both);
        return both == static_cast<uint32_t>(type);
    }
    unsigned flags() const { return flags_; }
    void setFlags(unsigned flags) { flags_ = (flags & ~kFlagHasId) | (flags_ & kFlagHasId); }
    void setFlag(unsigned bits) { flags_ |= bits; }
    void clearFlag(unsigned bits) { flags_ &= ~(bits & ~kFlagHasId); }
    bool hasFlag(unsigned bits) const { return (flags_ & bits) != 0; }
    void setSubtype(int subtype) { subtype_ = subtype; }
    // The attribute list (a collection value, type 'c'), null when absent.
    // A value that keeps its attributes in a form of its own makes the list
    // here, on the first call (makeDeferredAttlist).
    Value* attlist() const {
        return attlist_ != deferredMark() ? attlist_
                                          : const_cast<Value*>(this)->makeDeferredAttlist();
    }

    // ---- reference counting ----
    // One more holder.
    void addRef() { ++refCount_; }
    // The release idiom: drops the table link of a table column first, then
    // counts down and destroys the value when the count is 0 or less.
    void release() {
        if (flags_ & kFlagTableColumn) unlinkFromTable();
        if (--refCount_ <= 0) destroy();
    }
    // `release` telling whether only the count changed: false when the
    // value left a table's column or went, which may have run code of the
    // script's (a destructor). Inline wherever it is used: the common case is
    // two instructions, which a call would double.
    __attribute__((always_inline)) bool releaseQuietly() {
        if ((flags_ & kFlagTableColumn) != 0 || refCount_ <= 1) {
            release();
            return false;
        }
        --refCount_;
        return true;
    }
    // Deletes this value, whose count has reached 0. A value freed while
    // more than `kMaxNestedFrees` others are being freed around it (a
    // collection nested a hundred thousand deep) waits in a list that the
    // outermost free empties, so freeing never runs out of native stack.
    static constexpr int kMaxNestedFrees = 256;
    void destroy();
    // Sets the count directly: shared values that must never die start at 1;
    // readers of packets reset a made value to 0.
    void setRefCount(int count) { refCount_ = count; }

    // ---- the virtual operations, in slot order ----
    virtual ~Value();
    virtual bool isSimple();
    virtual bool ReorderByType();
    virtual void Unlink(Interpreter* I);
    virtual VunString Type(int level);
    virtual VunString declaredType();
    virtual VunString FullType();
    virtual Value* makeCopy();
    virtual Value* makeInstanceFieldCopy(ClassInstanceValue* instance);
    virtual Value* makeFastCopy(Interpreter* I);
    virtual Value* makeDeepCopy();
    virtual bool needToCopy();
    virtual Value* OfTable();
    virtual int IndInTable();
    virtual Value* makeEmpty();
    virtual bool isArray();
    virtual bool isUser();
    virtual bool isVunObject();
    virtual bool isPreferenceInstance();
    virtual bool isClassInstance();
    virtual bool pushResult();
    virtual VType getType(int level);
    virtual int name2index(const char* name, int start);
    virtual void addSafePointer(Value* pointer);
    virtual void delSafePointer(Value* pointer);
    virtual void setNull(int index);
    virtual void clearNull(int index);
    virtual bool isNull(int index);
    virtual int size(int dimension, int part);
    virtual int numArgs();
    virtual Value* at(int index, Interpreter* I);
    virtual Value* at(const char* name);
    virtual bool set_at(int index, Value* v);
    virtual bool set_at(const char* name, Value* v);
    virtual Value* atCell(int row, int column);
    virtual bool setAtCell(int row, int column, Value* v);
    virtual Value* At(Value* index, Interpreter* I);
    virtual Value* At(int n, Value** indexes, Interpreter* I);
    virtual Value* At(Interpreter* I, int n, Value* first, ...);
    virtual Value* attlistAt(Value* index, Interpreter* I);
    virtual int numInd();
    virtual Value* makeSelection(int n, Value** indexes);
    virtual bool setIndValue(Value* index, Value* v, Interpreter* I);
    virtual bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I);
    virtual bool deleteIndValue(Value* index);
    virtual bool deleteIndValue(int n, Value** indexes);
    virtual Value* headerAt(Value* index);
    virtual bool headerSetAt(Value* index, Value* v);
    virtual int isLocalRword(const char* word);
    virtual int isOptionWord(const char* word);
    virtual int isInSearchPath(const char* name, Value*& found, int& position, VunString* path,
                               bool flag);
    virtual bool isNamedObject();
    virtual Value* getOptWord(char* word);
    virtual Value* getOptWord(int index);
    virtual Value* getLocalValue(const char* name, Interpreter* I, bool flag);
    virtual const char* nameAt(int index);
    virtual bool replaceWith(Value* v);
    virtual int compare(int i, int j, int a, int b, int c);
    virtual void swap(int i, int j, int k, BaseArrayValue* companion);
    // The length of the value as a new value (a string its byte count, a
    // numeric array its Euclidean norm); the root has none (null).
    virtual Value* length();
    virtual Value* nof(Value* x);
    virtual Value* Name(const char* pattern, bool flag, Interpreter* I);
    virtual VunString obj_name(bool full);
    virtual Value* asArray();
    virtual int Insert(Value* item, const char* name, int position, bool flag);
    virtual Value* getValue(Interpreter* I);
    virtual bool setValue(Value* v, Interpreter* I);
    virtual bool Delete(int from, int to, int step);
    virtual Value* make_query();
    virtual bool writeDB(int mode);
    virtual Value* eq(Value* x);
    virtual Value* neq(Value* x);
    virtual Value* gte(Value* x);
    virtual Value* lse(Value* x);
    virtual Value* ls(Value* x);
    virtual Value* gt(Value* x);
    virtual Value* add(Value* x);
    virtual Value* sub(Value* x);
    virtual Value* mul(Value* x);
    virtual Value* div(Value* x);
    virtual Value* land(Value* x);
    virtual Value* shift_left(Value* x);
    virtual Value* shift_right(Value* x);
    virtual Value* bit_and(Value* x);
    virtual Value* bit_or(Value* x);
    virtual Value* in(Value* x);
    virtual Value* in_name(Value* x);
    virtual Value* join(Value* x, int op, CollectionValue* keys, Interpreter* I, bool flag);
    virtual Value* lor(Value* x);
    virtual Value* append(Value* x);
    virtual Value* appendCol(Value* x, const char* name, const char* format);
    virtual Value* match(Value* x);
    virtual Value* nmatch(Value* x);
    virtual Value* power(Value* x);
    virtual Value* _add(Value* x);
    virtual Value* _sub(Value* x);
    virtual Value* _mul(Value* x);
    virtual Value* _div(Value* x);
    virtual Value* _and(Value* x);
    virtual Value* _or(Value* x);
    virtual Value* _power(Value* x);
    virtual Value* neg();
    virtual Value* nnot();
    virtual Value* bit_nnot();
    virtual Value* addAssign(Value* x, Interpreter* I);
    virtual Value* subAssign(Value* x, Interpreter* I);
    virtual Value* mulAssign(Value* x, Interpreter* I);
    virtual Value* divAssign(Value* x, Interpreter* I);
    virtual Value* andAssign(Value* x, Interpreter* I);
    virtual Value* orAssign(Value* x, Interpreter* I);
    virtual Value* matchAssign(Value* x, Interpreter* I);
    virtual Value* bit_andAssign(Value* x, Interpreter* I);
    virtual Value* bit_orAssign(Value* x, Interpreter* I);
    virtual Value* appendAssign(Value* x, bool flag, Interpreter* I);
    virtual Value* appendAssignCol(Value* x, const char* name, const char* format, Interpreter* I);
    virtual Value* addAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* subAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* mulAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* divAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* andAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* orAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* appendAssignInd(Value* x, Value* index, Interpreter* I);
    virtual Value* convert(VType target, Interpreter* I);
    virtual Value* resolve_pointer(Interpreter* I);
    virtual Value* getFirstItem(Interpreter* I);
    virtual Value* getNextItem(Interpreter* I);
    virtual Value* getCurrentItem(Interpreter* I);
    virtual int getCurrentIndex();
    // For a value that loops nest over more than once: the 0-based position
    // of the open loop over it `levelsOut` loops out from the innermost one
    // (0: the innermost, as getCurrentIndex), -1 when there is no such
    // loop; and that loop's item with one reference for the caller, null
    // when there is none. The defaults answer the innermost loop alone.
    virtual int outerLoopIndex(int levelsOut);
    virtual Value* outerLoopItem(int levelsOut, Interpreter* I);
    virtual void upLevel();
    virtual Value* inc(Interpreter* I);
    virtual Value* run(int n, Value** arguments, Interpreter* I);
    virtual Value* initInstance(int n, Value** arguments, Interpreter* I, Value* instance);
    virtual Value* run(Value* a, Interpreter* I);
    virtual Value* run(Value* a, Value* b, Interpreter* I);
    virtual Value* run(Value* a, Value* b, Value* c, Interpreter* I);
    virtual Value* run(Value* a, Value* b, Value* c, Value* d, Interpreter* I);
    virtual Value* runRemoteCommand(char* command);
    virtual Value* ForEach(Value* x, Interpreter* I);
    virtual Value* ForEachDeep(Value* x, Interpreter* I);
    virtual Value* Each(Value* x, Interpreter* I);
    virtual Value* Filter(Value* x, Interpreter* I);
    virtual Value* Collect(Value* x, Interpreter* I);
    virtual VunString asString(const char* format, const char* format2);
    virtual VunString asPrintString(const char* format, const char* format2);
    virtual VunString objInfo();
    virtual RWStyle default_style();
    virtual RWStyle default_write_style();
    virtual VunString get_text_file_ext(int style);
    virtual VunString asShortString(char* format);
    virtual void print();
    virtual void show(const char* name, const char* format, const char* format2, bool header);
    virtual bool write(VunOut& out, const char* name, const char* format, const char* format2,
                       bool header, RWStyle style);
    virtual VunString HintString();
    virtual VunString getTypePrefix();
    virtual Value* asStringValue(Interpreter* I);
    virtual Value* asPointerValue(Interpreter* I);
    virtual Value* asIntValue(Interpreter* I);
    virtual Value* asBigIntValue(Interpreter* I);
    virtual Value* asRealValue(Interpreter* I);
    virtual Value* asLogicalValue(Interpreter* I);
    virtual Value* asSmartLogicalValue(Interpreter* I);
    virtual Value* asDateValue(Interpreter* I);
    virtual Value* asIarrayValue(Interpreter* I);
    virtual Value* asRarrayValue(Interpreter* I);
    virtual Value* asSarrayValue(Interpreter* I);
    virtual Value* asLarrayValue(Interpreter* I);
    virtual Value* asArrayValue_(Interpreter* I);
    virtual Value* asArrayValue(Interpreter* I, VType element);
    virtual Value* asCollectionValue(Interpreter* I);
    virtual Value* asEmptyArray();
    virtual Value* asValue(VType target, Interpreter* I);
    virtual Value* asClassInstanceValue(UserClassValue* cls, Interpreter* I);
    virtual Value* asMatrixValue(Interpreter* I);
    virtual Value* asTableValue(Interpreter* I);
    virtual Value* asDBTableValue(char* name, Interpreter* I);
    virtual Value* asFolderValue(Interpreter* I);
    virtual VunString asSQLString();
    virtual int get_packet_size();
    virtual void get_as_packet(char* out);
    virtual int get_packet_size_str(VunString& frame);
    virtual int from_bin_packet(char* in, int left, int magic, int version);
    virtual bool fromText(Interpreter* I, VunIn& in, VunString& error, const char* name, bool flag,
                          RWStyle style, bool flag2);
    virtual bool fromTextReg(Interpreter* I, VunIn& in, VunString& error, const char* name,
                             bool flag, RWStyle style, bool flag2);
    // Fills this value in place from `text` through its own `fromText` (on a
    // string input named "buffer", several objects allowed, the text style,
    // header on); `error`, when given, receives a name the text declares.
    // The reader's answer.
    bool fromString(const VunString& text, VunString* error);
    virtual VunString getDefFileName();
    virtual VunString getDefName();
    virtual bool rangeError(int index, bool flag);
    virtual bool isBinWritable();
    virtual bool isTextWritable();
    virtual void showing(bool on);
    virtual bool showExtraInList();
    virtual bool OnChange(Value* v, void* compute);
    virtual bool OnItemChange(Value* index, Value* v, void* compute);
    virtual bool OnDelete();

    // ---- compound assignment on an attribute-list element ----
    // The attribute list's `addAssignInd` (and so on) with the same
    // arguments. The caller makes sure the list exists.
    Value* addAssignAtt(Value* x, Value* index, Interpreter* I);
    Value* subAssignAtt(Value* x, Value* index, Interpreter* I);
    Value* mulAssignAtt(Value* x, Value* index, Interpreter* I);
    Value* divAssignAtt(Value* x, Value* index, Interpreter* I);
    Value* andAssignAtt(Value* x, Value* index, Interpreter* I);
    Value* orAssignAtt(Value* x, Value* index, Interpreter* I);
    Value* appendAssignAtt(Value* x, Value* index, Interpreter* I);

    // ---- attribute list in packets ----
    // 1 without an attribute list, else 1 + the list's packet size.
    int get_attlist_size();
    // Writes 0, or 1 followed by the list's packet.
    void get_attlist_as_packet(char* out);
    // Reads the attribute part of `left` bytes at `in` (defined with the
    // packet reader): a first byte 0 answers 1 and changes nothing; else the
    // collection frame that follows replaces the present list, and the
    // answer is that frame's length + 1. 0 for a corrupt part.
    int attlist_from_bin_packet(char* in, int left, int magic, int version);
    // Makes `list` (its reference handed over; null: none) the attribute
    // list, releasing the present one.
    void adoptAttlist(Value* list);

protected:
    // For subclasses whose type is settled after construction (a typed
    // null carrying a code, arrays taking their element's kind).
    void setType(VType type) { type_ = type; }
    // Marks a value without attribute list as keeping its attributes in a
    // form of its own: attlist() then calls makeDeferredAttlist, which makes
    // the list and adopts it (adoptAttlist). A value with many attributes
    // that scripts seldom ask for (the nodes of a document) so saves the
    // collection, its dictionary and a value per attribute.
    void deferAttlist() {
        if (attlist_ == nullptr) attlist_ = deferredMark();
    }
    // Whether the attribute list is still to be made.
    bool attlistDeferred() const { return attlist_ == deferredMark(); }
    // Makes and adopts the deferred attribute list; the list (null: none).
    // This one makes none and leaves the value without a list.
    virtual Value* makeDeferredAttlist();

private:
    // Root typed conversions: makeCopy() (itself with one reference) when
    // this value has type `code`, else a typed null carrying `code`.
    Value* copyOrTypedNull(VType code);
    Value* selfOrTypedNull(VType code);
    // Calls ValueTableUnlinker; out of line to keep `release` small.
    void unlinkFromTable();
    // The text `write` produces for these arguments.
    VunString writeText(const char* name, const char* format, const char* format2, bool header,
                        RWStyle style);
    // The shared body of the seven `...AssignInd` operations.
    template <class Op>
    Value* assignOnElement(Value* index, Interpreter* I, Op op);

    // Sets the type and a zero subtype with one store of the width at which
    // `hasPlainType` reads them back: a read that spans two narrower stores
    // still on their way to memory cannot take its bytes from them and
    // waits, and the loop tests the integers it has just made.
    void initTypeWord(VType type) {
        const uint64_t both = static_cast<uint32_t>(type);
        std::memcpy(&type_, &both, sizeof both);
    }

    // What `attlist_` holds while a list is deferred: an address no value has.
    static Value* deferredMark() { return reinterpret_cast<Value*>(&deferredAttlistMark); }
    static char deferredAttlistMark;

    int refCount_ = 0;
    // The type and the subtype side by side, in this order: `hasPlainType`
    // reads them as one word, which `initTypeWord` writes.
    VType type_;
    int subtype_;
    unsigned flags_;
    // A collection value, held with one reference; deferredMark() while the
    // value keeps its attributes itself.
    Value* attlist_ = nullptr;
};

// A counted hold on a value for C++ code: adds a reference when it takes a
// value or is copied, releases it when destroyed or reassigned. Null is
// allowed.
class ValueRef {
public:
    ValueRef() = default;
    // Holds `v` with one added reference (for new values and operator results).
    explicit ValueRef(Value* v) : v_(v) {
        if (v_) v_->addRef();
    }
    // Takes over a reference the caller already owns (an `at` or `At` result).
    static ValueRef adopt(Value* v) {
        ValueRef r;
        r.v_ = v;
        return r;
    }
    ValueRef(const ValueRef& other) : ValueRef(other.v_) {}
    ValueRef(ValueRef&& other) noexcept : v_(other.v_) { other.v_ = nullptr; }
    ValueRef& operator=(ValueRef other) noexcept {
        Value* old = v_;
        v_ = other.v_;
        other.v_ = old;
        return *this;
    }
    ~ValueRef() {
        if (v_) v_->release();
    }

    Value* get() const { return v_; }
    Value* operator->() const { return v_; }
    explicit operator bool() const { return v_ != nullptr; }
    // Gives up the hold without releasing; the caller owns that reference.
    [[nodiscard]] Value* detach() {
        Value* v = v_;
        v_ = nullptr;
        return v;
    }

private:
    Value* v_ = nullptr;
};

// A copy of `original` (makeCopy, makeFastCopy) held once: a new value comes with no
// reference, a named object answers itself with one added. Null when there
// is no copy.
inline ValueRef heldCopy(Value* original, Value* copy) {
    if (copy == nullptr) return ValueRef();
    return copy == original ? ValueRef::adopt(copy) : ValueRef(copy);
}

// A private copy of `v` (makeCopy), without the code's constant mark; `v`
// itself when it cannot be copied.
inline ValueRef privateCopy(Value* v) {
    ValueRef copy = heldCopy(v, v->makeCopy());
    if (!copy) return ValueRef(v);
    if (copy.get() != v) copy->clearFlag(kFlagCodeConstant);
    return copy;
}

// True when `I` runs an instruction compiled as part of an assignment target.
bool readForAssignment(Interpreter* I);

// True when `v`, an element or field that a container holds, is read on the
// way to a change inside it (part of an assignment target) and must first be
// replaced in its container by a private copy: someone else holds it too and
// it is not a value that changes in place (passed by reference, a
// selection). Without it `s = r.items; r.items[2] = 0` would change `s`. A
// value only its container holds costs one count test.
inline bool copyBeforeChange(const Value* v, Interpreter* I) {
    return v->refCount() > 1 && !v->hasFlag(kFlagInPlace | kFlagInPlaceAlways) &&
           readForAssignment(I);
}

// Drops an intermediate result that is not the answer `keep`: it is deleted
// when nobody holds it (a new value, count 0) and left alone when it is
// shared (the shared logicals included). Null does nothing.
inline void dropTemporary(Value* temp, Value* keep = nullptr) {
    if (temp == nullptr || temp == keep) return;
    temp->addRef();
    temp->release();
}

// What `operand` stands for (its `getValue`), held while an operation runs
// on it. A variable answers its value, which the variable holds; a
// selection answers a new value (count 0) that only its resolver holds,
// and must not outlive the operation unless the operation kept it. The
// answer, when it differs from the operand, carries one reference of the
// holder's while the operation runs (an operation may take and drop
// references of its own, which would destroy a new value in its hands) and
// is released when the holder goes, which destroys a new value nobody
// took. `keep` gives the hold up without that release when the answer is
// the operation's result, which then goes out with the count the
// operation gave it.
class ResolvedOperand {
public:
    ResolvedOperand(Value* operand, Interpreter* I)
        : resolved_(operand != nullptr ? operand->getValue(I) : nullptr),
          held_(resolved_ != operand ? resolved_ : nullptr) {
        if (held_ != nullptr) held_->addRef();
    }
    ~ResolvedOperand() {
        if (held_ != nullptr) held_->release();
    }
    ResolvedOperand(const ResolvedOperand&) = delete;
    ResolvedOperand& operator=(const ResolvedOperand&) = delete;

    // The resolved value; null when the operand stands for nothing.
    Value* get() const { return resolved_; }
    Value* operator->() const { return resolved_; }
    explicit operator bool() const { return resolved_ != nullptr; }
    // `result`, after the hold on it is given up when it is the resolved
    // value.
    Value* keep(Value* result) {
        if (held_ != nullptr && held_ == result) {
            held_->setRefCount(held_->refCount() - 1);
            held_ = nullptr;
        }
        return result;
    }

private:
    Value* resolved_;
    Value* held_;
};

// The free functions of the deletion statement: resolve through getValue and
// ask the container's `deleteIndValue`.
bool del_at(Value* container, Value* index, Interpreter* I);
bool del_at(Value* container, int n, Value** indexes, Interpreter* I);

// The range statement's value: null when either operand is missing; both
// resolved through getValue; a new range from `from` to `to` when both are
// integers (a 64-bit one contributes its low 32 bits), else null.
RangeValue* make_range(Value* from, Value* to, Interpreter* I);
