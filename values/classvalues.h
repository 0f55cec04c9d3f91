// ClassValue: the class object of a value type (type 'x'). It holds the
// type's name, the short name used in argument templates, its methods by
// name (constructor, destructor, operators and ordinary functions) and its
// options, occupies the slot of its type code in the shell's class table,
// and is called like a function to make an instance.
#pragma once

#include "values/vunobjectvalue.h"

class ClassValue;
class CollectionValue;
struct VunHooks;

// Makes the members of a class that waits for them: the built-in catalogue
// registers the members of most built-in classes when they are first asked
// for (`ClassValue::members`), not at every start.
class PendingMembers {
public:
    virtual ~PendingMembers() = default;
    // Files the waiting members of `cls`, in the order registering them at
    // start would have given them; called once per class.
    virtual void makeMembers(ClassValue& cls) = 0;
    // `cls` goes: nothing more is made for it.
    virtual void classGone(ClassValue& cls) = 0;
};

class ClassValue : public VunObjectValue {
public:
    // Takes the slot `typeCode` of `classTable` (one reference; "letter
    // '%c' is already used\n" when it was taken); members start as a copy
    // of `parent`'s.
    ClassValue(const VunString& name, const char* shortName, int typeCode, ClassValue** classTable,
               unsigned flags = kOrdinaryFlags, ClassValue* parent = nullptr);
    // Clears the slot of the running shell's class table, deletes members.
    ~ClassValue() override;

    // ---- operations added ----
    virtual bool is_self_method(const char* name);
    virtual bool is_self_method(Value* member);
    virtual VunString InstanceType();
    virtual void addOptionalArg(const char* name, Value* v);
    virtual Value* getMethod(const char* name);
    virtual Value* getClassMethod(const char* name);
    virtual Value* getConstructor();
    virtual Value* getDestructor();
    // Files `function` under `name` (replacing a member of that name, but a
    // body-less script function never replaces one with a body).
    virtual int addMethod(Value* function, const char* name, unsigned flags, bool classMethod,
                          bool isPrivate);
    virtual int addClassMethod(Value* function, const char* name);
    virtual int addConstructor(Value* function);
    // The type's default constructor: a new empty value (flags 13, count 0)
    // for `subtype`; null when the type has none for it.
    virtual Value* makeInstance(Interpreter* I, int subtype, int style);

    // ---- the current object of the type (the interpreter's slot) ----
    VunObjectValue* getCurrent(Interpreter* I);
    // Null clears the slot; an object whose value is of another type is
    // refused (false); a local variable is linked into the chain.
    bool setCurrent(VunObjectValue* object, Interpreter* I);
    // Links `object` after the slot's object and makes it the slot's.
    void InsertObj(VunObjectValue* object, Interpreter* I);
    // Unlinks `object`; the slot falls back to its predecessor.
    void DeleteObj(VunObjectValue* object, Interpreter* I);

    // ---- overrides ----
    // A variable becomes the current object ("can assign current object to
    // a constant expression\n" for anything else).
    bool setValue(Value* v, Interpreter* I) override;
    // The current object for an empty index, else null.
    Value* makeSelection(int n, Value** indexes) override;
    Value* makeEmpty() override;
    // "options", an object of this type by name, else an option; one
    // reference.
    Value* at(const char* name) override;
    using Value::at;
    // Replaces an option, else assigns the object `name` of this type (a
    // new global variable when there is none); false for a value of
    // another type or an object of another type.
    bool set_at(const char* name, Value* v) override;
    using Value::set_at;
    // A name gives at(name); a string array a new collection of at(name)
    // for each name, null after "class '%s' has no instance named '%s'\n"
    // when one yields nothing; anything else is a type mismatch.
    Value* At(Value* index, Interpreter* I) override;
    // More than one index: the first selects an object whose own At takes
    // the rest.
    Value* At(int n, Value** indexes, Interpreter* I) override;
    using Value::At;
    // Assignment through a name (or, with an array value, a list of names).
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    Value* makeCopy() override;
    Value* makeDeepCopy() override;
    int isOptionWord(const char* word) override;
    // The compiler's questions go to the constructor; -1 without one.
    int name2index(const char* name, int start) override;
    int isLocalRword(const char* word) override;
    int isInSearchPath(const char* name, Value*& found, int& position, VunString* path,
                       bool flag) override;
    Value* eq(Value* x) override;
    Value* in(Value* x) override;
    // Runs the constructor; "can not find any suitable constructor\n".
    Value* run(int n, Value** arguments, Interpreter* I) override;
    using Value::run;
    Value* asStringValue(Interpreter* I) override;
    // A new collection of the values of this type in the interpreter's
    // object table, each under its object's name, in table order.
    Value* asCollectionValue(Interpreter* I) override;
    // Runs `function` with each object of this type in `I`'s object table
    // (name order) as its one argument; a new array of the results, null
    // when one of them is null.
    Value* ForEach(Value* function, Interpreter* I) override;
    // The names of the objects of this type in the owner table that match
    // `pattern`, in name order.
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    // Prints the members grouped as constructors, functions, operators and
    // destructors ("Class: " header with `withHeader`); nothing when the
    // class has no members.
    void showing(bool withHeader) override;
    // showing(true).
    void show(const char* name, const char* format, const char* format2, bool header) override;
    // The class's name, to the session output.
    void print() override;
    // The "vun" style writes the class's name; every other style writes the
    // class as a collection of its instances (asCollectionValue). True.
    bool write(VunOut& out, const char* name, const char* format, const char* format2, bool header,
               RWStyle style) override;
    // The constructor's hint, else "".
    VunString HintString() override;
    int hasPlurals() override;
    bool showInList() override;
    // Packet: type 'x', subtype, the type code (16 bits each); 6 bytes.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int get_packet_size_str(VunString& frame) override;

    // Whether `code` names an entry of the class table (0 to 899); a class
    // made with any other code (-1 from a full table) takes no entry.
    static bool isTableCode(int code);

    // The members by name (constructor, destructor, operators, methods);
    // owned. Members that wait (`waitForMembers`) are made first.
    CollectionValue* members() {
        if (pendingMembers_ != nullptr) makePendingMembers();
        return members_;
    }
    // The members made so far, without making those that wait (the end of
    // the process, and a class's own registration).
    CollectionValue* membersMade() const { return members_; }
    // `maker` makes the members when they are first asked for; null: they
    // no longer wait.
    void waitForMembers(PendingMembers* maker) { pendingMembers_ = maker; }
    bool membersWait() const { return pendingMembers_ != nullptr; }

    int typeCode;
    char shortName[4] = {};
    ClassValue** classTable;

protected:
    CollectionValue* members_;  // owned; see `members`

private:
    void makePendingMembers();

    PendingMembers* pendingMembers_ = nullptr;
};

// At the end of the process (LeaveBuiltinsAtExit): true when `v` is the
// last reference on a built-in class (exactly ClassValue) that holds
// nothing but memory: no header, change handler, attribute list or value
// id; options that are numbers, texts or patterns of their own (no
// attribute list, no value id) or the shared logical values; members that
// are all plain built-ins (`leaveBuiltinAtExit`, which releases what their
// overloads hold). The caller then leaves the class to the process instead
// of destroying it. The members are handed over even when the answer is
// false; the class's destructor then destroys the rest as before.
bool leaveClassAtExit(Value* v);

// The one string of the member name `name` that a script class's member
// lists file it under and the compiler's member sites push: a site's cached
// look-up then finds its own name in the list's entry by the address of
// the text alone, without comparing bytes. A fresh string once very many
// names are held (a program that makes names without end).
VunString memberName(const char* name);

// Installs in `hooks` the class services that the lower layers reach
// through base/hooks.h and a class object answers: the empty value of a
// class (`makeInstance`), its current-object chain, its name, short name
// and method names.
void installClassHooks(VunHooks& hooks);
