// UserClassValue: a class whose members come from script text (or from a
// module that builds a class the same way). Beside the members of a class
// object it has instance fields with default values and declared sizes,
// class fields shared by the whole class, class methods, properties, one
// parent plus further parents, and the field-initialisation code of the
// class body that runs for every new instance. Calling the class makes a
// ClassInstanceValue.
#pragma once

#include <memory>

#include "containers/array.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"

class CollectionValue;
class ClassInstanceValue;

class UserClassValue : public ClassValue {
public:
    // No field-initialisation code: the value of `initStart` and `initEnd`.
    static constexpr int kNoInit = 0x7fffffff;
    // Most steps a walk up the `parent` links needs: the class table cannot
    // hold more distinct classes, so a longer walk has met a cycle.
    static constexpr int kMaxChain = 900;

    // A class named `name` in the slot `typeCode` of `classTable`; code 0
    // takes the highest free code. When the table is full ("max number of
    // classes exeeded\n") the class is built outside the table and
    // `registered()` is false: use `create` where that can happen.
    // `parent` (may be null) gives the starting fields and members. The
    // class methods "IsParentOf" and "IsKidOf" are added.
    UserClassValue(const VunString& name, UserClassValue* parent, ClassValue** classTable,
                   int typeCode = 0, unsigned flags = kOrdinaryFlags);
    // As the constructor, but null (nothing kept, nothing stored) when the
    // class table has no free code. The table holds the class's one
    // reference.
    static UserClassValue* create(const VunString& name, UserClassValue* parent,
                                  ClassValue** classTable, int typeCode = 0,
                                  unsigned flags = kOrdinaryFlags);
    ~UserClassValue() override;

    // True when the class holds a slot of its class table.
    bool registered() const { return registered_; }

    // ---- operations added ----
    // A new class named `name` with this class as parent, a new type code
    // and flags 13; null when the class table is full.
    virtual UserClassValue* make_new_subclass(const VunString& name, ClassValue** classTable);
    // False: a script class is subclassed as it is.
    virtual bool require_make_new_subclass();
    // Appends `v` under `name` to the class fields unless the name is
    // there; true.
    virtual bool addClassField(Value* v, const char* name);

    // ---- parents ----
    // Makes `parent` the first parent: fields, sizes, members, class
    // methods and class fields start from its own (shared values); null
    // starts empty.
    void setParent(UserClassValue* parent);
    // Appends the fields, members, class fields and class methods of a
    // further parent; its fields have no declared size and count as 0.
    void addParent(UserClassValue* parent);
    // True when this class lies on the first-parent chain above `cls` (not
    // `cls` itself).
    bool isParentOf(UserClassValue* cls);

    // ---- fields ----
    // Appends field `name` with default `v` and declared `size` (0: the
    // type's natural size), private when `isPrivate`; an existing name
    // changes nothing. True.
    bool addField(Value* v, const char* name, int size, bool isPrivate);
    // The declared size of field `name`; 0 when there is none.
    int fieldSize(const char* name);
    // The declared size of the field at 0-based `index`; 0 for a field a
    // further parent brought, and outside.
    int declaredSize(int index) const;
    // The number of instance fields.
    int fieldCount() const;
    // The default value of the field at 0-based `index`, no reference
    // added; null outside.
    Value* fieldDefault(int index) const;
    // The name of the field at 0-based `index`; "" outside.
    const char* fieldName(int index) const;
    // Whether field `name` (default `v`, or this class's when null) differs
    // from the parent's; true without a parent.
    bool is_self_field(const char* name, Value* v);
    bool is_self_class_field(const char* name, Value* v);

    // ---- counts for the compiled-code writer ----
    int numSelfUserMethods();
    int numUserClassMethods();
    int numSelfUserFields();
    int numSelfUserClassFields();
    // True when some member is a script function without a body.
    bool has_forwards();

    // ---- properties ----
    // A property field `propertyName` read through the method or field
    // `readName` and written through the method `writeName` (may be
    // empty); false after "class '%s' has no member '%s'\n" or "class '%s'
    // has no method '%s'\n".
    bool addProperty(const char* readName, const char* writeName, const char* propertyName,
                     bool indexed);
    // A property read and written by built-in routines (either may be
    // null), filed as the built-ins "Get..." and "Set...".
    bool addProperty(BuiltinHandler read, BuiltinHandler write, const char* propertyName,
                     bool indexed);
    // Re-binds every property's method handlers to this class's members of
    // the same names, so a subclass's properties call its overriding methods.
    void correct_properties();

    // ---- construction of instances ----
    // Assigns the positional arguments to the fields of `instance` in
    // declaration order: plain fields on the first pass (converted to the
    // field's type), property fields on the property pass. False after a
    // message.
    bool defaultContructor(Value* instance, int n, Value** arguments, Interpreter* I,
                           bool propertyPass);

    // ---- overrides of ClassValue ----
    bool is_self_method(const char* name) override;
    bool is_self_method(Value* member) override;
    Value* getClassMethod(const char* name) override;
    int addClassMethod(Value* function, const char* name) override;
    // A new instance (flags 13, count 0) with the default fields.
    Value* makeInstance(Interpreter* I, int subtype, int style) override;

    // ---- overrides of Value ----
    bool isUser() override;
    // The 1-based position of `name` among the fields; -1 when absent.
    int name2index(const char* name, int start) override;
    // A class method, else as ClassValue::at; one reference.
    Value* at(const char* name) override;
    using ClassValue::at;
    Value* At(Value* index, Interpreter* I) override;
    using ClassValue::At;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using ClassValue::setIndValue;
    // True for a value of this type or an instance of a subclass.
    Value* in(Value* x) override;
    // Calling the class: a copy of an instance of it, a collection
    // converted, or a new instance initialised and constructed; one
    // reference, null on failure.
    Value* run(int n, Value** arguments, Interpreter* I) override;
    using ClassValue::run;
    // Runs the field initialisers of the class chain (most distant first)
    // on the instance atop the this-stack, then `constructor` (or the
    // default constructor). The shared true on success, null on failure.
    Value* initInstance(int n, Value** arguments, Interpreter* I, Value* constructor) override;
    // The type name of classes followed by the kept declaration text.
    VunString asString(const char* format, const char* format2) override;
    VunString getTypePrefix() override;
    // Compiles the rest of `in` as declarations only, through the
    // declaration compile hook; false without the hook or on refusal.
    bool fromText(Interpreter* I, VunIn& in, VunString& error, const char* name, bool flag,
                  RWStyle style, bool flag2) override;
    bool isTextWritable() override;
    // "Class: name ( id=U, type=name<-parent... )", the own fields, then
    // the own methods.
    void showing(bool withHeader) override;
    int hasPlurals() override;

    // ---- fields, in order ----
    CollectionValue* classMethods = nullptr;  // owned
    CollectionValue* classFields = nullptr;   // owned
    CollectionValue* fields = nullptr;        // owned; name -> default value
    std::unique_ptr<Array<int>> fieldSizes;   // declared size per field, in field order
    int initStart = kNoInit;                  // field-initialisation code, inclusive
    int initEnd = kNoInit;                    // exclusive
    const char* textBegin = nullptr;          // kept declaration text
    const char* textEnd = nullptr;
    unsigned char plural = 1;
    unsigned char compileMembers = 1;
    UserClassValue* parent = nullptr;                     // not owned
    std::unique_ptr<Array<UserClassValue*>> moreParents;  // not owning the classes
    std::unique_ptr<Array<int>> parentFieldStart;

private:
    bool registered_ = true;
};

// The item at 0-based `i` of a member collection (methods, fields, class
// methods, class fields), borrowed; null outside.
Value* memberAt(CollectionValue* items, int i);

// The class methods "IsParentOf" and "IsKidOf": the receiver is the top of
// the interpreter's this-class stack (an instance stands for its class), the
// argument a script class or an instance. The shared true or false; null
// after "wrong arguments in '%s'".
Value* fClassIsParentOf(int n, Value** arguments, Interpreter* I);
Value* fClassIsKidOf(int n, Value** arguments, Interpreter* I);

// A collection converted to an instance of `cls`: each item named like a
// field goes, as a copy, to that field's position, the others stay omitted,
// and the class is called with them. The call's result (one reference), or
// null.
Value* instanceFromCollection(Value* collection, UserClassValue* cls, Interpreter* I);
