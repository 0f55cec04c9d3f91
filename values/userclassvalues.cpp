// Script classes: construction into the class table, parents, fields, class
// fields, class methods and properties, calling the class to make an
// instance (field initialisers of the whole class chain, then the
// constructor or the positional default constructor), and the text forms.
#include "values/userclassvalues.h"

#include <vector>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classinstancevalues.h"
#include "values/classtable.h"
#include "values/propertyvalue.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunstack.h"

// Builds script classes and turns a call of a class into an instance of it. A class starts with
// containers taken from its parent, gets its own entries through the add methods, and is then
// called through `run`. `run` puts the new instance on the context's this-stack and `initInstance`
// picks it up from there, so the push has to come first. Inherited and own members lie in the same
// collections, and the `is_self_` tests tell them apart by comparing value pointers with the
// parent's. Positions from `name2index` count from 1 with anything below 1 meaning absent, while
// the field indexes taken by the class's accessors count from 0.
Value* memberAt(CollectionValue* items, int i) {
    Value* v = items->at(i + 1, nullptr);
    if (v != nullptr) v->release();  // the collection keeps its reference
    return v;
}

namespace {

// Most positional arguments a collection turns into when it becomes an
// instance.
constexpr int kMaxCollectionArgs = 30;

// The classes of the first-parent chain from `start` (included) upward,
// nearest first. The walk stops at a class already seen, so a chain that
// turns back on itself is walked once.
std::vector<UserClassValue*> classChain(UserClassValue* start) {
    std::vector<UserClassValue*> chain;
    for (UserClassValue* c = start; c != nullptr; c = c->parent) {
        // For parents that run A, B, A the third step finds A in the list and returns {A, B};
        // without this test the loop would not end.
        for (UserClassValue* seen : chain)
            if (seen == c) return chain;
        chain.push_back(c);
    }
    return chain;
}

Value* itemAt(CollectionValue* items, int i) { return memberAt(items, i); }

// The item named `name`, borrowed; null when absent.
Value* itemNamed(CollectionValue* items, const char* name) {
    // Position 3 becomes index 2 for `itemAt`, which adds the 1 back before it asks the
    // collection.
    const int pos = items->name2index(name, 0);
    return pos >= 1 ? itemAt(items, pos - 1) : nullptr;
}

bool isScriptFunction(Value* v) { return v != nullptr && v->type() == VTFunction && v->isUser(); }

// A script function that has been declared but has no body yet. The type test has to come first,
// because the cast holds only for script functions.
bool isForwardDeclaration(Value* v) {
    return isScriptFunction(v) &&
           static_cast<UserFunctionValue*>(v)->bodyStart == UserFunctionValue::kNoBody;
}

// A context-stack entry held for one scope: pushed with one reference and
// popped again at the end, unless a callee (a property) took it off itself.
class StackEntry {
public:
    StackEntry(VunStack<Value*>* stack, Value* v) : stack_(stack), base_(stack->count) {
        stack_->push(v);  // a full stack throws before the reference is taken
        v->addRef();
    }
    ~StackEntry() {
        // If the count was 2 before the push, the entry made it 3. When a callee has already
        // popped the entry the count is 2 again, and popping once more would take away an entry
        // that belongs to an outer scope.
        if (stack_->count > base_) stack_->pop()->release();
    }
    // A copy would pop and release the same entry a second time.
    StackEntry(const StackEntry&) = delete;
    StackEntry& operator=(const StackEntry&) = delete;

private:
    VunStack<Value*>* stack_;
    int base_;
};

// A callable on the interpreter's stack of running functions for one scope
// (no reference: the caller holds it).
class RunningEntry {
public:
    RunningEntry(VunStack<Value*>* stack, Value* f) : stack_(stack) { stack_->push(f); }
    ~RunningEntry() { stack_->pop(); }
    RunningEntry(const RunningEntry&) = delete;
    RunningEntry& operator=(const RunningEntry&) = delete;

private:
    VunStack<Value*>* stack_;
};

// The value an argument stands for (its getValue) for one scope; a
// temporary that getValue made is dropped at the end unless it was kept.
class ResolvedArgument {
public:
    ResolvedArgument(Value* argument, Interpreter* I)
        : argument_(argument), value_(argument->getValue(I)) {}
    ~ResolvedArgument() { dropTemporary(value_, argument_); }
    ResolvedArgument(const ResolvedArgument&) = delete;
    ResolvedArgument& operator=(const ResolvedArgument&) = delete;
    Value* get() const { return value_; }

private:
    Value* argument_;
    Value* value_;
};

// The wrong-arguments report of the running callable: "wrong arguments in
// '%s'" with the name of the callable on top of the call stack; nothing
// when none runs or it has no name. False.
bool wrongArguments(Interpreter* I) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->callStack == nullptr || context->callStack->isEmpty())
        return false;
    const VunString name = context->callStack->top()->obj_name(false);
    if (name.length() == 0) return false;
    return vun_wrer("wrong arguments in '%s'", name.cs());
}

// The script class a value stands for: a script class itself, or the class
// of an instance; null for anything else.
UserClassValue* scriptClassOf(Value* v) {
    if (v == nullptr) return nullptr;
    // Class values are settled here: one that is not a script class gives null and does not reach
    // the instance test.
    if (v->type() == VTClass) return v->isUser() ? static_cast<UserClassValue*>(v) : nullptr;
    if (v->isClassInstance()) return static_cast<ClassInstanceValue*>(v)->userClass;
    return nullptr;
}

// Runs the field-initialisation code of `cls` on `instance`; false when the
// run was abandoned.
bool runFieldInitialisers(UserClassValue* cls, Value* instance, Interpreter* I) {
    // Both marks mean that the class has no initialisation code, which counts as success.
    if (cls->initStart == -1 || cls->initStart == UserClassValue::kNoInit) return true;
    auto runner = vunHooks().runSubCode;
    // Without a code list, or without an instance for `this`, the code
    // cannot run.
    if (runner == nullptr || instance == nullptr) return false;
    ValueContext* context = valueContext(I);
    StackEntry self(context->thisStack, instance);
    // Constant initialisers are made without a nested run of their code.
    auto constants = vunHooks().constantFieldInitialisers;
    // A nonzero answer means the hook has dealt with the whole range, so the code itself is not
    // run.
    if (constants != nullptr && constants(I, cls->initStart, cls->initEnd, instance) != 0)
        return true;
    // The nested run works on the same context and may move its position. Both values are put back
    // even after a failed run, so that the surrounding code goes on from where it stood.
    const int savedPc = context->pc;
    void** savedCursor = context->cursor;
    const int ok = runner(I, cls->initStart, cls->initEnd, cls->initStart);
    context->pc = savedPc;
    context->cursor = savedCursor;
    return ok != 0;
}

// This class's member of the same name as a method handler, null for a
// field-position handler or when the class has no such member.
Value* reboundHandler(UserClassValue* cls, Value* handler) {
    if (handler == nullptr || handler->type() != VTFunction) return nullptr;
    // The temporary name lives until the end of the full expression, so the pointer from `cs()`
    // stays valid during the lookup.
    return cls->getMethod(handler->obj_name(false).cs());
}

}  // namespace

// ---- construction ---------------------------------------------------------

UserClassValue::UserClassValue(const VunString& name, UserClassValue* parent,
                               ClassValue** classTable, int typeCode, unsigned flags)
    : ClassValue(name, "", typeCode == 0 ? genvtype(0, classTable) : typeCode, classTable, flags) {
    // `this->typeCode` is the member, which may hold a code from `genvtype`; the parameter of the
    // same name may still be 0. `create` reads the flag to decide whether the class can be handed
    // out.
    registered_ = isTableCode(this->typeCode);
    // This must come before the two class methods are added: it replaces `classMethods`, so
    // entries made earlier would be lost. `IsParentOf` and `IsKidOf` then take the place of
    // inherited entries of the same names.
    setParent(parent);
    addClassMethod(
        BuildFunctionValue::withLiteralTemplate("", fClassIsParentOf, "_class", classTable),
        "IsParentOf");
    addClassMethod(BuildFunctionValue::withLiteralTemplate("", fClassIsKidOf, "_class", classTable),
                   "IsKidOf");
}

// Use this rather than the constructor where the class table may refuse the class: a constructor
// has no return value to report that with. A class without a table code is dropped here and the
// caller gets null.
UserClassValue* UserClassValue::create(const VunString& name, UserClassValue* parent,
                                       ClassValue** classTable, int typeCode, unsigned flags) {
    auto* cls = new UserClassValue(name, parent, classTable, typeCode, flags);
    if (cls->registered()) return cls;
    dropTemporary(cls);
    return nullptr;
}

// Gives back the references taken at the end of `setParent`. `parent` is a plain pointer:
// `setParent` takes no reference on it, and none is released here.
UserClassValue::~UserClassValue() {
    fields->release();
    fieldSizes.reset();
    classMethods->release();
    classFields->release();
    moreParents.reset();
    parentFieldStart.reset();
}

UserClassValue* UserClassValue::make_new_subclass(const VunString& name, ClassValue** classTable) {
    return create(name, this, classTable, 0, kOrdinaryFlags);
}

bool UserClassValue::require_make_new_subclass() { return false; }

// ---- parents --------------------------------------------------------------

void UserClassValue::setParent(UserClassValue* p) {
    parent = p;
    // The old containers are let go first because the pointers are overwritten below; they are
    // null for a class that has none yet. `p` must be another class, since its containers are read
    // after this loop.
    for (CollectionValue* c : {fields, classMethods, classFields})
        if (c != nullptr) c->release();
    if (p != nullptr) {
        // The self tests compare pointers, so an entry counts as inherited only while this class's
        // collection and the parent's hold the very same value under that name.
        fields = p->fields->makeIncRefCopy();
        fieldSizes = std::make_unique<Array<int>>(*p->fieldSizes);
        // Only a class with a parent gets a new member collection; in the other branch `members_`
        // stays as it is.
        members_->release();
        members_ = static_cast<CollectionValue*>(p->members()->makeCopy());
        members_->addRef();
        classMethods = static_cast<CollectionValue*>(p->classMethods->makeCopy());
        classFields = p->classFields->makeIncRefCopy();
    } else {
        fields = new CollectionValue(0, nullptr, kOrdinaryFlags);
        fieldSizes = std::make_unique<Array<int>>(0);
        classMethods = new CollectionValue(0, nullptr, kOrdinaryFlags);
        classFields = new CollectionValue(0, nullptr, kOrdinaryFlags);
    }
    // Both branches leave containers on which this class has no counted reference yet. These three
    // are the ones the destructor, or the next `setParent`, releases.
    fields->addRef();
    classMethods->addRef();
    classFields->addRef();
}

void UserClassValue::addParent(UserClassValue* p) {
    // Both tables are made together on first use and grow together, so entry k of one belongs to
    // entry k of the other.
    if (moreParents == nullptr) {
        moreParents = std::make_unique<Array<UserClassValue*>>(0);
        parentFieldStart = std::make_unique<Array<int>>(0);
    }
    moreParents->insertAt(-1, p);
    // Must run before the fields are appended: it records the 0-based index at which the fields of
    // `p` begin. With 3 fields so far it stores 3, and the first appended field lands at index 3.
    parentFieldStart->insertAt(-1, fieldCount());
    fields->appendAssign(p->fields, false, nullptr);
    // The appended fields have no declared size: they count as 0, and a
    // field added later keeps its size at its own position.
    while (fieldSizes->size < fieldCount()) fieldSizes->insertAt(-1, 0);
    members()->appendAssign(p->members(), false, nullptr);
    classFields->appendAssign(p->classFields, false, nullptr);
    classMethods->appendAssign(p->classMethods, false, nullptr);
}

// The walk starts at the parent of `cls`, so a class is not its own parent unless the chain turns
// back to it. It follows first parents only; a class joined through `addParent` is not found.
bool UserClassValue::isParentOf(UserClassValue* cls) {
    if (cls == nullptr) return false;
    for (UserClassValue* c : classChain(cls->parent))
        if (c == this) return true;
    return false;
}

// ---- fields ---------------------------------------------------------------

bool UserClassValue::addField(Value* v, const char* name, int size, bool isPrivate) {
    // A name that is already there, inherited ones included, keeps its value, size and flags. The
    // answer is still true, so a caller cannot tell this case from a new field.
    if (fields->name2index(name, 0) >= 1) return true;
    // The size goes to the end of its table just as the field goes to the end of its collection.
    // `declaredSize` depends on both having the same index.
    fieldSizes->insertAt(-1, size);
    if (isPrivate) v->setFlag(kFlagPrivateMember);
    // A class compiled from a script's text files it under the name the
    // compiler's member sites push.
    if (initStart != kNoInit && fields->type() == VTCollection) {
        fields->appendNamed(v, memberName(name));
    } else {
        fields->Insert(v, name, -1, false);
    }
    return true;
}

bool UserClassValue::addClassField(Value* v, const char* name) {
    if (classFields->name2index(name, 0) < 1) classFields->Insert(v, name, -1, false);
    return true;
}

// An unknown name and a field without a declared size both give 0.
int UserClassValue::fieldSize(const char* name) {
    const int pos = fields->name2index(name, 0);
    return pos >= 1 ? declaredSize(pos - 1) : 0;
}

int UserClassValue::declaredSize(int index) const {
    return index >= 0 && index < fieldSizes->size ? fieldSizes->data[index] : 0;
}

int UserClassValue::fieldCount() const { return fields->size(0, -1); }

// Borrowed from the collection: a caller that keeps the value must add a reference. An index
// outside the fields gives null.
Value* UserClassValue::fieldDefault(int index) const {
    return index >= 0 && index < fieldCount() ? itemAt(fields, index) : nullptr;
}

const char* UserClassValue::fieldName(int index) const {
    return index >= 0 && index < fieldCount() ? fields->nameAt(index) : "";
}

// Answers a 1-based position, unlike the 0-based index that `fieldName` and `fieldDefault` take.
// The second parameter is ignored.
int UserClassValue::name2index(const char* name, int) { return fields->name2index(name, 0); }

// A field is the class's own when the parent does not hold the very same value under that name, so
// a replaced value counts as own even though the name is inherited. A name that neither class has
// gives null on both sides and therefore false. Passing `v` saves the lookup.
bool UserClassValue::is_self_field(const char* name, Value* v) {
    if (parent == nullptr) return true;
    if (v == nullptr) v = itemNamed(fields, name);
    return itemNamed(parent->fields, name) != v;
}

bool UserClassValue::is_self_class_field(const char* name, Value* v) {
    if (parent == nullptr) return true;
    if (v == nullptr) v = itemNamed(classFields, name);
    return itemNamed(parent->classFields, name) != v;
}

// ---- methods --------------------------------------------------------------

bool UserClassValue::is_self_method(const char* name) {
    // An inherited method is the same object in both classes, while a redefined one differs. A
    // name unknown to both compares null with null and is not the class's own.
    return parent == nullptr || parent->getMethod(name) != getMethod(name);
}

bool UserClassValue::is_self_method(Value* member) {
    if (parent == nullptr) return true;
    VunObjectValue* named = asNamedObject(member);
    // The member is looked up in the parent under its own stored name, or under the empty name
    // when it is not a named object.
    return parent->getMethod(named != nullptr ? named->name.cs() : "") != member;
}

Value* UserClassValue::getClassMethod(const char* name) { return itemNamed(classMethods, name); }

int UserClassValue::addClassMethod(Value* function, const char* name) {
    // Of the flags the function arrives with, only the private mark survives.
    function->setFlags(kOrdinaryFlags | (function->flags() & kFlagPrivateMember));
    int result;
    const int pos = classMethods->name2index(name, 0);
    if (pos >= 1) {
        Value* existing = itemAt(classMethods, pos - 1);
        // A forward declaration that arrives after the real function must not replace it, so the
        // call reports success and changes nothing. In the other order, the function with the body
        // goes on to `set_at` and takes the place of the declaration.
        if (isForwardDeclaration(function) && isScriptFunction(existing) &&
            !isForwardDeclaration(existing)) {
            return 1;
        }
        result = classMethods->set_at(pos, function) ? 1 : 0;
    } else {
        result = classMethods->Insert(function, name, -1, false);
    }
    if (VunObjectValue* named = asNamedObject(function)) {
        named->name = name;
        named->classMethod = 1;
    }
    // The cast needs only the common base of functions, so this covers built-in ones too. Class
    // methods that come in through `setParent` or `addParent` do not pass here and keep the owner
    // they had.
    if (function->type() == VTFunction)
        static_cast<RunableObjectValue*>(function)->ownerClass = this;
    return result;
}

int UserClassValue::numSelfUserMethods() {
    int n = 0;
    for (int i = 0, count = members()->size(0, -1); i < count; ++i) {
        Value* m = itemAt(members(), i);
        if (isScriptFunction(m) && is_self_method(m)) ++n;
    }
    return n;
}

// Unlike the counts of self members, this one includes inherited class methods, because no test
// against the parent is made.
int UserClassValue::numUserClassMethods() {
    int n = 0;
    for (int i = 0, count = classMethods->size(0, -1); i < count; ++i)
        if (isScriptFunction(itemAt(classMethods, i))) ++n;
    return n;
}

int UserClassValue::numSelfUserFields() {
    int n = 0;
    for (int i = 0, count = fieldCount(); i < count; ++i)
        if (is_self_field(fields->nameAt(i), itemAt(fields, i))) ++n;
    return n;
}

int UserClassValue::numSelfUserClassFields() {
    int n = 0;
    for (int i = 0, count = classFields->size(0, -1); i < count; ++i)
        if (is_self_class_field(classFields->nameAt(i), itemAt(classFields, i))) ++n;
    return n;
}

// Inherited members are looked at as well, so a declaration left open in a parent can make this
// true for the subclass.
bool UserClassValue::has_forwards() {
    for (int i = 0, count = members()->size(0, -1); i < count; ++i)
        if (isForwardDeclaration(itemAt(members(), i))) return true;
    return false;
}

// ---- properties -----------------------------------------------------------

bool UserClassValue::addProperty(const char* readName, const char* writeName,
                                 const char* propertyName, bool indexed) {
    // A method is preferred to a field of the same name.
    ValueRef read(getMethod(readName));
    if (!read) {
        const int pos = fields->name2index(readName, 0);
        if (pos < 1) return vun_wrer("class '%s' has no member '%s'\n", name.cs(), readName);
        // A field is recorded by position, not by name: the second field becomes the integer 2.
        // Fields must therefore keep their positions afterwards, which holds as long as new ones
        // are added at the end.
        read = ValueRef(makeIntValue(pos));
    }
    Value* write = nullptr;
    // A null or empty write name makes a property without a write handler.
    if (writeName != nullptr && writeName[0] != '\0') {
        write = getMethod(writeName);
        if (write == nullptr)
            return vun_wrer("class '%s' has no method '%s'\n", name.cs(), writeName);
        // The flag is set on the method itself, not on a copy made for the property, so it also
        // holds for direct calls of that method.
        write->setFlag(kFlagNullFirstArgRuns);
    }
    ValueRef property(new PropertyValue(read.get(), write, indexed));
    // If the class already has a field of this name, `addField` keeps the old one and still
    // answers true; the new property then goes with its `ValueRef`.
    return addField(property.get(), propertyName, 0, false);
}

bool UserClassValue::addProperty(BuiltinHandler read, BuiltinHandler write,
                                 const char* propertyName, bool indexed) {
    // The handlers are named after the property: "size" gives "GetSize" and "SetSize".
    const VunString suffix = VunString(propertyName).asCapitalized();
    ValueRef getter, setter;
    if (read != nullptr) getter = ValueRef(new BuildFunctionValue(VunString("Get") + suffix, read));
    if (write != nullptr) {
        setter = ValueRef(new BuildFunctionValue(VunString("Set") + suffix, write));
        setter->setFlag(kFlagNullFirstArgRuns);
    }
    ValueRef property(new PropertyValue(getter.get(), setter.get(), indexed));
    return addField(property.get(), propertyName, 0, false);
}

// Points the properties at this class's own versions of their handlers. If the parent's property
// reads through `GetSize` and this class redefines `GetSize`, the property must call the new one.
// It has to run after the methods are in place, since the handlers are looked up by name at this
// moment.
void UserClassValue::correct_properties() {
    for (int i = 0, count = fieldCount(); i < count; ++i) {
        Value* field = itemAt(fields, i);
        if (field == nullptr || field->type() != VTProperty) continue;
        // The property may be the same object the parent holds, so the handlers are changed on a
        // copy and the parent keeps its own. The new pointer also makes the property count as a
        // self field.
        auto* fresh = static_cast<PropertyValue*>(field->makeCopy());
        fresh->setOnRead(reboundHandler(this, fresh->onRead()), true);
        fresh->setOnWrite(reboundHandler(this, fresh->onWrite()), true);
        fields->internal_set_at(i + 1, fresh);
    }
}

// ---- class-level access ---------------------------------------------------

bool UserClassValue::isUser() { return true; }

// Class methods come before whatever the base class finds. The lookup only borrows, so a reference
// is added for the caller.
Value* UserClassValue::at(const char* name) {
    Value* method = getClassMethod(name);
    if (method == nullptr) return ClassValue::at(name);
    method->addRef();
    return method;
}

Value* UserClassValue::At(Value* index, Interpreter* I) {
    const VunString* text = indexText(index);
    if (text == nullptr) return ClassValue::At(index, I);
    // The order decides which meaning a name has: "options" and "attlist" first, then class
    // fields, then class methods, and last an entry of the options. A class field called "options"
    // cannot be read this way.
    if (*text == "options") {
        options->addRef();
        return options;
    }
    if (*text == "attlist") return at("attlist");
    Value* found = itemNamed(classFields, text->cs());
    if (found == nullptr) found = getClassMethod(text->cs());
    if (found == nullptr) return options->At(index, I);
    found->addRef();
    return found;
}

bool UserClassValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    const VunString* text = indexText(index);
    if (text != nullptr) {
        const int pos = classFields->name2index(text->cs(), 0);
        // Only a class field that already exists is assigned here. An unknown name goes on to the
        // base class and does not create a class field.
        if (pos >= 1) return classFields->set_at(pos, v);
    }
    return ClassValue::setIndValue(index, v, I);
}

Value* UserClassValue::in(Value* x) {
    if (x->type() == typeCode) return sharedLogical(true);
    // An instance of another class is asked itself whether it belongs to this one, and no answer
    // counts as false. Class values are left out, so a class is not taken for an instance.
    if (x->hasFlag(kFlagClassInstance) && x->type() != VTClass) {
        Value* answer = x->in(this);
        return answer != nullptr ? answer : sharedLogical(false);
    }
    return sharedLogical(false);
}

// ---- making instances -----------------------------------------------------

Value* UserClassValue::makeInstance(Interpreter*, int, int) {
    return new ClassInstanceValue(this, kOrdinaryFlags);
}

// Calls the class and returns an instance with one reference for the caller, or null on failure. A
// single argument has two short ways: an instance of exactly this class is copied without running
// initialisers or a constructor, and a collection may be spread over the fields. An instance of a
// subclass has another type code and takes the ordinary way.
Value* UserClassValue::run(int n, Value** arguments, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (I == nullptr) return nullptr;
    if (n == 1) {
        ResolvedArgument resolved(arguments[0], I);
        Value* v = resolved.get();
        if (v == nullptr) return nullptr;
        if (v->isClassInstance() && v->type() == typeCode) {
            Value* copy = v->makeCopy();
            if (copy != nullptr) {
                copy->addRef();
                return copy;
            }
        } else if (v->type() == VTCollection && fieldCount() >= 2) {
            // With fewer than two fields a collection is not spread but stays an ordinary
            // argument. A conversion that fails also falls through, and the collection is then
            // passed as the first argument.
            Value* made = instanceFromCollection(v, this, I);
            if (made != nullptr) return made;
        }
    }
    // A failed instance goes with this hold.
    ValueRef instance(makeInstance(I, 0, 0));
    bool ok;
    {
        // `initInstance` takes the instance from the top of this stack. The inner scope removes
        // the entry before the hold is handed on or dropped.
        StackEntry self(valueContext(I)->thisStack, instance.get());
        // The constructor is the method named like the instance's type; null selects the
        // positional default constructor.
        Value* constructor = getMethod(instance->Type(0).cs());
        ok = initInstance(n, arguments, I, constructor) != nullptr;
    }
    return ok ? instance.detach() : nullptr;
}

// Initialises the instance on top of the this-stack. The returned value is only a sign of success,
// with null for failure; the instance itself stays with the caller.
Value* UserClassValue::initInstance(int n, Value** arguments, Interpreter* I, Value* constructor) {
    if (I == nullptr) I = Current_Interpreter;
    if (I == nullptr) return nullptr;
    ValueContext* context = valueContext(I);
    Value* instance = context->thisStack->isEmpty() ? nullptr : context->thisStack->top();
    // First pass: arguments for plain fields are stored before the initialisers run. Those for
    // properties wait for the second pass, so their handlers work on an initialised instance.
    if (constructor == nullptr && !defaultContructor(instance, n, arguments, I, false))
        return nullptr;
    // Every ancestor's initialisers run, the most distant first; a class
    // without a parent, the common one, needs no list of them.
    if (parent == nullptr) {
        if (!runFieldInitialisers(this, instance, I)) return nullptr;
    } else {
        const std::vector<UserClassValue*> chain = classChain(this);
        // The chain has the nearest class first, so it is walked backwards: for C under B under A
        // it is {C, B, A} and the initialisers run as A, B, C. The first failure ends the
        // construction.
        for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
            if (!runFieldInitialisers(*c, instance, I)) return nullptr;
        }
    }
    if (constructor == nullptr) {
        return defaultContructor(instance, n, arguments, I, true) ? sharedLogical(true) : nullptr;
    }
    // Held for the call, so redefining the class meanwhile cannot free it.
    ValueRef held(constructor);
    // While this entry is on top of the call stack, `wrongArguments` reports the constructor's
    // name.
    RunningEntry running(context->callStack, constructor);
    Value* result = constructor->run(n, arguments, I);
    if (result == nullptr) return nullptr;
    // What the constructor returns is thrown away; only null matters, as the sign of failure.
    result->release();
    return sharedLogical(true);
}

namespace {

// Whether a value of type `have` may go into a field whose type is `want`
// as it is: the same type, or a null field (which takes any type).
bool fitsField(VType want, VType have) { return want == VTNull || want == have; }

}  // namespace

bool UserClassValue::defaultContructor(Value* instance, int n, Value** arguments, Interpreter* I,
                                       bool propertyPass) {
    auto* self = instance != nullptr && instance->isClassInstance()
                     ? static_cast<ClassInstanceValue*>(instance)
                     : nullptr;
    // Argument i belongs to field i. With fields x, y and z where y is a property, the arguments
    // 1, 2, 3 store 1 and 3 in the first pass and give 2 to y in the second. Each pass resolves
    // every argument it reaches again, so `getValue` runs in both.
    for (int i = 0; i < n; ++i) {
        ResolvedArgument resolved(arguments[i], I);
        Value* v = resolved.get();
        if (v == nullptr || v->type() == VTUnknown) continue;  // an omitted argument
        Value* field = self != nullptr ? self->fieldAt(i) : nullptr;
        // There is no instance, or no field at this position. With n equal to 0 the loop does not
        // run, and even a null instance gives true.
        if (field == nullptr) return wrongArguments(I);
        if (field->type() == VTProperty) {
            if (!propertyPass) continue;
            bool stored;
            {
                StackEntry entry(valueContext(I)->thisStack, self);
                stored = field->setValue(v, I);
            }
            if (!stored) return false;
            self->set_at(i + 1, v);  // runs the write handler a second time
            continue;
        }
        if (propertyPass) continue;
        const VType want = field->getType(0);
        // Holds the value until it is stored. If a conversion follows, the assignment below moves
        // the hold to the converted value.
        ValueRef value(v);
        if (!fitsField(want, v->getType(0))) {
            void* converted =
                vunHooks().convertValue != nullptr ? vunHooks().convertValue(v, want, I) : nullptr;
            // A missing conversion hook ends here too, so without it only arguments that already
            // fit are accepted.
            if (converted == nullptr) {
                return vun_wrer("wrong argument type '%s' vs '%s'\n",
                                classNameAt(I, v->getType(0)).cs(), classNameAt(I, want).cs());
            }
            value = ValueRef(static_cast<Value*>(converted));
        }
        self->set_at(i + 1, value.get());
    }
    return true;
}

// Spreads the named items of a collection over the argument positions of the fields with the same
// names, then calls the class. For fields a, b, c and the items c=5, a=1 the slots are 1,
// `noValue`, 5 and the count is 3; the order of the items does not matter.
Value* instanceFromCollection(Value* collection, UserClassValue* cls, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (I == nullptr) return nullptr;
    Value* slots[kMaxCollectionArgs];
    for (Value*& slot : slots) {
        // Each slot holds one counted reference from the start, so gaps need no special case when
        // slots are replaced or released.
        slot = valueContext(I)->noValue;
        slot->addRef();
    }
    int count = 0;
    for (int i = 0, n = collection->size(0, -1); i < n; ++i) {
        const char* name = collection->nameAt(i);
        const int pos = name != nullptr && name[0] != '\0' ? cls->name2index(name, 0) : -1;
        // Items without a name, with a name the class does not have, or whose field lies beyond
        // position 30 are passed over without a message.
        if (pos < 1 || pos > kMaxCollectionArgs) continue;
        ValueRef item = ValueRef::adopt(collection->at(i + 1, I));
        if (!item) continue;
        Value* copy = item->makeCopy();
        // A named object comes back as itself, its reference already added.
        if (copy != item.get()) copy->addRef();
        // If two items lead to the same field, the later one wins and the earlier copy is released
        // here.
        slots[pos - 1]->release();
        slots[pos - 1] = copy;
        if (pos > count) count = pos;
    }
    // `count` is the highest filled position, not the number of items. If no item matched it is 0,
    // and the class is called without arguments.
    Value* result = cls->run(count, slots, I);
    for (Value* slot : slots) slot->release();
    return result;
}

// ---- IsParentOf and IsKidOf -----------------------------------------------

namespace {

// Answers IsKidOf (`kid`) or IsParentOf for the receiver atop the
// this-class stack and the one argument.
Value* classRelation(int n, Value** arguments, Interpreter* I, bool kid) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->thisClassStack->isEmpty() || n < 1) {
        wrongArguments(I);
        return nullptr;
    }
    UserClassValue* receiver = scriptClassOf(context->thisClassStack->top());
    // Has to live as long as `argument` is used, since its end may drop the value.
    ResolvedArgument resolved(arguments[0], I);
    Value* argument = resolved.get();
    UserClassValue* other = scriptClassOf(argument);
    if (receiver == nullptr || other == nullptr) {
        wrongArguments(I);
        return nullptr;
    }
    const bool instance = argument->type() != VTClass;
    if (kid) {
        // For a class B under A, B.IsKidOf(A) asks whether A is a parent of B. A class given as
        // its own argument counts as its kid, while an instance of the same class does not;
        // `IsParentOf` makes no such exception.
        return sharedLogical((!instance && other == receiver) || other->isParentOf(receiver));
    }
    return sharedLogical(receiver->isParentOf(other));
}

}  // namespace

Value* fClassIsParentOf(int n, Value** arguments, Interpreter* I) {
    return classRelation(n, arguments, I, false);
}

Value* fClassIsKidOf(int n, Value** arguments, Interpreter* I) {
    return classRelation(n, arguments, I, true);
}

// ---- text forms -----------------------------------------------------------

VunString UserClassValue::asString(const char*, const char*) {
    // The type name, followed by the declaration's source text when a range for it is recorded.
    // `textEnd` points one past the last byte, and the formats are ignored.
    VunString text = Type(0);
    if (textBegin != nullptr && textEnd > textBegin)
        text += VunString(textBegin, static_cast<int>(textEnd - textBegin));
    return text;
}

VunString UserClassValue::getTypePrefix() { return "#>u"; }

bool UserClassValue::isTextWritable() { return true; }

int UserClassValue::hasPlurals() { return plural ? 3 : 0; }

bool UserClassValue::fromText(Interpreter* I, VunIn& in, VunString&, const char*, bool, RWStyle,
                              bool) {
    const VunHooks& hooks = vunHooks();
    // Checked before anything is read, so a failure here leaves the input untouched. The read
    // below takes all the remaining input, so nothing else can follow a class in the same text.
    if (hooks.readRestOfInput == nullptr || hooks.compileDeclaration == nullptr) return false;
    VunString text;
    if (!hooks.readRestOfInput(&in, text)) return false;
    // Only a class declaration is compiled: reading a text back must not run
    // commands or define anything else.
    return hooks.compileDeclaration(text.cs(), text.length(), VTClass, nullptr, I) != nullptr;
}

namespace {

void writeOut(const VunString& text) { vunOutWrite(text.cs(), text.length()); }

}  // namespace

void UserClassValue::showing(bool withHeader) {
    if (withHeader) {
        VunString head("Class: ");
        head += obj_name(false);
        head += " ( id=U";
        if (parent != nullptr) {
            head += ", type=";
            head += obj_name(false);
            const std::vector<UserClassValue*> chain = classChain(this);
            // Starts at 1 because entry 0 is the class itself, already written. For C under B
            // under A the header reads "type=C<-B<-A".
            for (size_t k = 1; k < chain.size(); ++k) {
                head += "<-";
                head += chain[k]->obj_name(false);
            }
        }
        head += " )\n";
        writeOut(head);
    }
    const int count = fieldCount();
    if (count == 1) writeOut("  Member: ");
    if (count > 1) writeOut("  Members: \n");
    for (int i = 0; i < count; ++i) {
        Value* v = itemAt(fields, i);
        const char* fieldName = fields->nameAt(i);
        // Inherited fields are left out; `count` covers them as well.
        if (v == nullptr || !is_self_field(fieldName, v)) continue;
        VunString line(v->hasFlag(kFlagPrivateMember) ? "private " : "");
        if (v->type() == VTProperty) {
            line += "property ";
        } else if (v->type() != VTUnknown) {
            line += v->Type(0);
            line += " ";
        }
        if (fieldName[0] != '\0' && fieldName[0] != ' ') line += fieldName;
        // A null field shows its type and name but no value, and an unknown one shows its name
        // alone.
        if (v->type() != VTUnknown && v->type() != VTNull) {
            line += " = ";
            line += v->asShortString(nullptr);
        }
        // Fields with a known type get a line each. Unknown ones follow one another on a single
        // line, which is ended after the last field.
        if (v->type() != VTUnknown) {
            if (count > 1) writeOut("    ");
            writeOut(line + "\n");
        } else {
            if (i == 0 && count > 1) writeOut("    ");
            writeOut(line + " ");
            if (i == count - 1) writeOut("\n");
        }
    }
    // Passes false because the header has been dealt with above.
    ClassValue::showing(false);
}
