// ClassInstanceValue: an object of a script class. Its type code is its
// class's code and it holds one value per instance field of the class. The
// interpreter reaches the fields by name or position and runs the class's
// methods with the instance as `this`; every operator and conversion on an
// instance first looks for a method of the class named after the operator
// or the target type. The built-in classes that keep their state in
// instance fields derive from it.
#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "values/memberslotcache.h"
#include "values/values.h"

class UserClassValue;

class ClassInstanceValue : public Value {
public:
    // The value part with the class's type code and `flags` | 0x20000; one
    // reference on the class; each field a copy of the class default at the
    // same position (one reference each) marked 0x100.
    ClassInstanceValue(UserClassValue* userClass, unsigned flags);
    // A copy of `other` with flags 0x20000 and `other`'s interpreter.
    ClassInstanceValue(const ClassInstanceValue& other);
    ClassInstanceValue& operator=(const ClassInstanceValue&) = delete;
    // Runs the destructor methods (own class first, none while the shell is
    // destroyed), detaches the safe pointers, releases fields and class.
    ~ClassInstanceValue() override;

    // ---- operations added ----
    // The class's instance method `name` (inherited ones included); no
    // reference added; null when none.
    virtual Value* getMethod(const char* name);
    // The class's class method `name`; no reference added; null when none.
    virtual Value* getClassMethod(const char* name);

    // ---- fields ----
    // The 1-based field position that `position` stands for (-k: count - k;
    // 0x7fffffff: the last; bit 0x40000000: count + the other bits); other
    // positions come back unchanged.
    int normalizePosition(int position) const;
    // The field value named `name` without a reference added; null when none.
    Value* getAt(const char* name);
    // The field value at 0-based `index` without a reference; null outside.
    Value* fieldAt(int index) const {
        return index >= 0 && index < fieldCount ? fieldSlots()[index] : nullptr;
    }
    // The `fieldCount` field slots, one reference per entry; entries may be
    // null. A class of one field (the common record of one value) keeps it
    // in the instance itself: no block of its own to allocate, free and
    // reach through one more cache line.
    Value** fieldSlots() { return fieldCount > 1 ? fieldBlock : &singleField; }
    Value* const* fieldSlots() const { return fieldCount > 1 ? fieldBlock : &singleField; }
    // The field value at 0-based `index` (inside the fields) with one
    // reference added; null when empty. Read on the way to a change inside
    // it (`I`, or the instance's interpreter when null, runs an assignment
    // target), a value others hold too is first replaced in the field by a
    // private copy, so that the change reaches no other holder.
    Value* heldField(int index, Interpreter* I);
    // Stores `v` at the (normalised) position without conversion; false
    // outside 1..fieldCount.
    bool collection_set_at(int position, Value* v);
    // Stores `v` at 0-based `index`: an intercepting field (0x10) takes it
    // through its setValue; otherwise the old value is replaced (true).
    // False outside the fields.
    bool set_field_at(int index, Value* v);
    // Stores `v` (not null) at 0-based `index` (inside the fields) as
    // `set_at` does: converted to the type of the value held there.
    bool storeConverted(int index, Value* v);

    // ---- look-ups remembered per site ----
    // True when this value is a plain instance of a script class (no derived
    // kind with field access of its own), whose fields the cached forms
    // below may read and write.
    bool hasPlainFields() const;
    // `container` as a plain instance whose field `index` (a string) the
    // cached forms below may read or write; null for any other pair. Inline:
    // every field read and store by name asks it first.
    static ClassInstanceValue* plainFieldSite(Value* container, const Value* index) {
        if (index->type() != VTString || !container->hasFlag(kFlagClassInstance)) return nullptr;
        // A value of exactly this type is a class instance with plain fields.
        return typeid(*container) == typeid(ClassInstanceValue)
                   ? static_cast<ClassInstanceValue*>(container)
                   : nullptr;
    }
    // The field `name` as `At` with a string index reads it, one reference
    // added; null when `name` is no field (or "attlist") or the field is
    // empty, for the caller to take the general path. `cache` remembers the
    // position.
    Value* cachedField(const char* name, MemberSlotCache& cache);
    // Stores `v` in the field `name` as `setIndValue` with a string index
    // does: 1 stored, 0 refused, -1 no such field (the caller takes the
    // general path). `cache` remembers the position.
    int storeCachedField(const char* name, Value* v, MemberSlotCache& cache);
    // getMethod(name) with the position remembered in `cache`; no reference
    // added; null when the class has no such method.
    Value* cachedMethod(const char* name, MemberSlotCache& cache);
    // `this.name = this.name + x` (or `- x`, or `+=`, `-=`) on the number
    // the field holds, as the general steps leave it but without their
    // operand pushes and look-ups: for a field found as `cachedField` finds
    // it that holds a plain real or 32-bit integer, and an `x` that is a
    // real or an integer (for an integer field a 32-bit one, and a result
    // that fits 32 bits). A number only the field holds, ordinary and
    // without attributes, changes in place (the class-default mark
    // cleared); any other is replaced by a new one. False, with nothing
    // changed, for anything else.
    bool addToNumberField(const char* name, const Value* x, bool subtract, MemberSlotCache& cache);

    // ---- methods ----
    // Runs `method` with this instance as `this` and the running
    // interpreter; the result holds the reference `run` gives its caller.
    Value* runMethod(Value* method, int n, Value** arguments);
    // getMethod(name) run as above; null when the class has no such method.
    Value* runMethod(const char* name, int n, Value** arguments);
    Value* runMethod(const char* name);
    Value* runMethod(const char* name, Value* a);
    Value* runMethod(const char* name, Value* a, Value* b);

    // ---- packing into a C structure ----
    // Writes the fields into `buffer` of `length` bytes in the C layout the
    // declared sizes give; the size written, or -1 after a message (a wrong
    // size or type, a buffer too short, an instance nested in itself).
    int asStruct(char* buffer, int length);
    // The size asStruct would use.
    int structSize();
    // Reads the same layout back from `length` bytes at `buffer`; the size
    // read, or -1 after a message.
    int fromStruct(const char* buffer, int length);

    // ---- overrides of Value ----
    bool isSimple() override;
    Value* makeCopy() override;
    Value* makeEmpty() override;
    bool isArray() override;
    bool isClassInstance() override;
    int name2index(const char* name, int start) override;
    void addSafePointer(Value* pointer) override;
    void delSafePointer(Value* pointer) override;
    int size(int dimension, int part) override;
    Value* at(int position, Interpreter* I) override;
    Value* at(const char* name) override;
    bool set_at(int position, Value* v) override;
    bool set_at(const char* name, Value* v) override;
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using Value::setIndValue;
    // The name of the field at 0-based `index`; "" outside.
    const char* nameAt(int index) override;
    Value* length() override;
    Value* nof(Value* x) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    VunString obj_name(bool full) override;
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    Value* add(Value* x) override;
    Value* sub(Value* x) override;
    Value* mul(Value* x) override;
    Value* div(Value* x) override;
    Value* land(Value* x) override;
    Value* in(Value* x) override;
    Value* lor(Value* x) override;
    Value* append(Value* x) override;
    Value* match(Value* x) override;
    Value* nmatch(Value* x) override;
    Value* power(Value* x) override;
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    Value* asStringValue(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    Value* asLogicalValue(Interpreter* I) override;
    Value* asDateValue(Interpreter* I) override;
    Value* asIarrayValue(Interpreter* I) override;
    Value* asRarrayValue(Interpreter* I) override;
    Value* asSarrayValue(Interpreter* I) override;
    Value* asLarrayValue(Interpreter* I) override;
    Value* asArrayValue(Interpreter* I, VType element) override;
    Value* asCollectionValue(Interpreter* I) override;
    Value* asMatrixValue(Interpreter* I) override;
    Value* asTableValue(Interpreter* I) override;
    Value* asFolderValue(Interpreter* I) override;
    // Reads the entry count and the named field packets (packet layer).
    int from_bin_packet(char* in, int left, int magic, int version) override;

    UserClassValue* userClass;  // one reference held
    int fieldCount;             // the class's field count when made
    int reserved = 0;           // not used by the instance itself
    // Pointer values and bound functions that refer to this instance (not
    // counted); made on first use.
    std::unique_ptr<std::vector<Value*>> safePointers;
    // The interpreter of assignments and destructors; set when first needed.
    Interpreter* interpreter = nullptr;

private:
    // The slots (fieldSlots): the one field itself, or the block of more.
    union {
        Value* singleField = nullptr;
        Value** fieldBlock;
    };
    // The running interpreter, recorded in `interpreter` on first use.
    Interpreter* interp();
    // Copies the fields and the attribute list of `source` into this new
    // instance (functions bound to `source` are re-bound to this one).
    void copyFieldsFrom(const ClassInstanceValue& source);
    // A copy of a collection field in which script functions bound to
    // another instance are re-bound to this one; other items are copied.
    Value* collectionFieldCopy(Value* field);
    // Stores into a field that intercepts assignment: a property runs its
    // write handler with this instance atop the this-stack.
    bool storeIntercepted(Value* field, Value* v);
    // An operator or conversion through `method` (`operand` its only
    // argument, none when null): the result without the reference `run`
    // gave it.
    Value* viaMethod(Value* method, Value* operand);
    // The same through the method `name`; null when the class has none.
    Value* viaMethodOrNull(const char* name, Value* operand);
    // The same, with `fallback()` when the class has no method `name`.
    template <class Fallback>
    Value* viaMethodOr(const char* name, Value* operand, Fallback fallback) {
        Value* method = getMethod(name);
        return method != nullptr ? viaMethod(method, operand) : fallback();
    }
    // Field-wise comparison with another instance of the same class.
    Value* fieldwiseEq(Value* x);
    // The destructor methods of the class chain, own class first.
    void runDestructors();
    // Re-links pointers to the shared null and unbinds bound functions.
    void detachSafePointers();
    // Structure packing with the chain of the instances (classes, when
    // reading) being worked on, to refuse one nested in itself.
    int packInto(char* buffer, int length, std::vector<const void*>& chain);
    int sizeWithin(std::vector<const void*>& chain);
    int unpackFrom(const char* buffer, int length, std::vector<const void*>& chain);
};
