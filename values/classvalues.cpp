// The class object of a value type: construction into the class table,
// members and options, and calling the class.
#include "values/classvalues.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <typeinfo>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/objectlisting.h"
#include "values/pointervalue.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valueconversions.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

// Implements the class object that stands for one value type. It registers itself in a class table
// under its type code, keeps the type's methods in a member collection and its settings in
// `options`, and makes blank instances. Methods are filed by addMethod and found by name: the
// constructor is the member named after the class, the destructor has "~" before that name, and
// calling the class runs the constructor. The current object of the type lives in a slot of the
// interpreter's context, indexed by the same type code. Indexing the class by name reaches its
// options and the interpreter's variables of that type.
ClassValue::ClassValue(const VunString& name, const char* shortName, int typeCode,
                       ClassValue** classTable, unsigned flags, ClassValue* parent)
    : VunObjectValue(name, VTClass, flags), typeCode(typeCode), classTable(classTable) {
    // `classTable` is used only for a code inside the table, so it may be null only when the code
    // lies outside.
    const bool inTable = isTableCode(typeCode);
    if (inTable && classTable[typeCode] != nullptr) WRER("letter '%c' is already used\n", typeCode);
    // strncpy leaves a text of three or more characters without a terminator, which is why the
    // fourth byte is set by hand: "integer" becomes "int".
    std::strncpy(this->shortName, shortName != nullptr ? shortName : "", 3);
    this->shortName[3] = '\0';
    if (parent != nullptr) {
        members_ = parent->members()->makeIncRefCopy();
    } else {
        members_ = new CollectionValue(0, nullptr, kOrdinaryFlags);
    }
    members_->addRef();
    // The slot takes one reference; the previous holder of an occupied slot
    // keeps its own reference. A code outside the table stores nothing.
    if (inTable) {
        classTable[typeCode] = this;
        addRef();
    }
    options = new CollectionValue(0, nullptr, kFlagOrdinary);
    options->addRef();
}

ClassValue::~ClassValue() {
    // A maker that still waits holds work for this class, so it is told of the end before anything
    // else is taken down.
    if (pendingMembers_ != nullptr) pendingMembers_->classGone(*this);
    void** table = vunHooks().shellClassTable != nullptr ? vunHooks().shellClassTable() : nullptr;
    // The slot is cleared only while it still points to this object; another class that has taken
    // over the code stays registered.
    if (table != nullptr && isTableCode(typeCode) && table[typeCode] == this)
        table[typeCode] = nullptr;
    // The built-in methods that hold only memory stay with the ending
    // process.
    if (LeaveBuiltinsAtExit && members_->refCount() == 1)
        members_->handOverItems(leaveBuiltinAtExit);
    members_->release();
}

// Lets the waiting maker fill in the members. There must be one, as the pointer is used without a
// test.
void ClassValue::makePendingMembers() {
    PendingMembers* maker = pendingMembers_;
    // The field is cleared before the maker runs, because adding methods goes through members()
    // again and must not find the same maker still waiting.
    pendingMembers_ = nullptr;
    maker->makeMembers(*this);
}

namespace {

// An option value that holds nothing but memory (see leaveClassAtExit).
bool optionHoldsOnlyMemory(Value* v) {
    if (v == nullptr || v == sharedLogical(true) || v == sharedLogical(false)) return true;
    // An attribute list or an id links the value to more than its own memory, so such a value has
    // to be destroyed in the normal way.
    if (v->attlist() != nullptr || v->hasFlag(kFlagHasId)) return false;
    // The exact dynamic type is compared, so a derived kind whose destructor might do more is not
    // mistaken for its base.
    const std::type_info& kind = typeid(*v);
    return kind == typeid(IntValue) || kind == typeid(RealValue) || kind == typeid(StringValue) ||
           kind == typeid(RegexpStringValue);
}

}  // namespace

// Decides whether a class can be left to the ending process without running its destructor. True
// needs a sole reference, exactly the type ClassValue, no header or handlers, options that are
// plain memory, and members that could all be handed over. On false the caller still has a class
// to release normally.
bool leaveClassAtExit(Value* v) {
    if (v == nullptr || v->refCount() != 1 || v->type() != VTClass ||
        typeid(*v) != typeid(ClassValue))
        return false;
    auto* cls = static_cast<ClassValue*>(v);
    if (cls->header != nullptr || cls->changeHandler != nullptr ||
        cls->itemChangeHandler != nullptr || cls->attlist() != nullptr || cls->hasFlag(kFlagHasId))
        return false;
    if (cls->options != nullptr) {
        auto* options = static_cast<CollectionValue*>(cls->options);
        if (options->refCount() != 1 || options->attlist() != nullptr) return false;
        for (int i = 0, n = options->size(0, 0); i < n; ++i)
            if (!optionHoldsOnlyMemory(options->item(i))) return false;
    }
    // Members that still wait are never made for the end.
    CollectionValue* members = cls->membersMade();
    if (members->refCount() != 1 || members->attlist() != nullptr) return false;
    // This step changes the collection, so it comes after the other tests have passed. An item
    // still present afterwards was not taken over and makes the answer false.
    members->handOverItems(leaveBuiltinAtExit);
    for (int i = 0, n = members->size(0, 0); i < n; ++i)
        if (members->item(i) != nullptr) return false;
    return true;
}

// The same bound serves the class table, the current-object slots and the type masks, so this test
// must precede any indexing by type code.
bool ClassValue::isTableCode(int code) { return code >= 0 && code < ValueContext::kClassSlots; }

bool ClassValue::is_self_method(const char*) { return true; }

// Takes the name from whichever class now holds this type code's slot and falls back to its own
// name when there is none. Constructor and destructor look-ups therefore follow the registered
// class.
VunString ClassValue::InstanceType() {
    ClassValue* own = isTableCode(typeCode) ? classTable[typeCode] : nullptr;
    return own != nullptr ? own->name : name;
}

void ClassValue::addOptionalArg(const char* name, Value* v) {
    static_cast<CollectionValue*>(options)->Insert(v, name, -1, false);
}

// Returns a borrowed pointer: the caller must not release it, and it is good only as long as the
// member stays in the collection. Positions count from 1, so anything below means not found.
Value* ClassValue::getMethod(const char* name) {
    int pos = members()->name2index(name, 0);
    if (pos < 1) return nullptr;
    Value* m = members()->at(pos, nullptr);
    if (m != nullptr) m->release();  // borrowed: the collection keeps its reference
    return m;
}

Value* ClassValue::getClassMethod(const char*) { return nullptr; }

Value* ClassValue::getConstructor() { return getMethod(InstanceType().cs()); }

// For a class named "point" this looks up the member "~point"; null when the class has none.
Value* ClassValue::getDestructor() {
    VunString destructor("~");
    destructor += InstanceType();
    return getMethod(destructor.cs());
}

namespace {

bool isBodilessScriptFunction(Value* v) {
    // The type and isUser() tests come first because the cast to UserFunctionValue is valid only
    // when both hold.
    return v->type() == VTFunction && v->isUser() &&
           static_cast<UserFunctionValue*>(v)->bodyStart == UserFunctionValue::kNoBody;
}

}  // namespace

// Gives equal names one shared text, so that a name used by many classes is stored once. The first
// request for a name adds it to the map and later ones get the stored string.
VunString memberName(const char* name) {
    // Once 65536 names are held, a new name is still returned correctly but no longer remembered,
    // which bounds memory that is not given back.
    constexpr std::size_t kMostNames = 1u << 16;
    // Held for the process's life; each key views the text of its string,
    // which nobody else can change (a holder's write copies a shared text).
    static auto* const names = new std::unordered_map<std::string_view, VunString>();
    // This key views the caller's characters and serves the look-up alone. The stored key must
    // view the kept string instead, since the caller's buffer may be gone by the next call.
    const std::string_view key(name);
    const auto found = names->find(key);
    if (found != names->end()) return found->second;
    VunString text(name);
    if (names->size() < kMostNames) names->emplace(std::string_view(text.cs(), key.size()), text);
    return text;
}

// Files `function` under `name`, replacing a member of that name or adding a new one. Zero means
// that it was not stored. The method's flags are rewritten, and its own name is brought into line
// with the name it is filed under.
int ClassValue::addMethod(Value* function, const char* name, unsigned flags, bool classMethod,
                          bool isPrivate) {
    if (isPrivate) function->setFlag(kFlagPrivateMember);
    // Class methods leave here before the instance-method flags are set; the addClassMethod of
    // this class refuses them with 0.
    if (classMethod) return addClassMethod(function, name);
    // The new flags replace the old ones, so the private mark, set just above or already present,
    // has to be carried over explicitly.
    function->setFlags(flags | 0x400d | (function->flags() & kFlagPrivateMember));
    VunObjectValue* named = asNamedObject(function);
    int result;
    int pos = members()->name2index(name, 0);
    if (pos >= 1) {
        Value* existing = getMethod(name);
        // A script declaration without a body doesn't displace a method that has one: the call
        // reports success and leaves the existing method in place. In the opposite order, the
        // definition replaces the declaration through set_at.
        if (function->type() == VTFunction && function->isUser() && existing != nullptr &&
            existing->type() == VTFunction && existing->isUser() &&
            isBodilessScriptFunction(function) && !isBodilessScriptFunction(existing)) {
            return 1;
        }
        result = members()->set_at(pos, function) ? 1 : 0;
    } else if (named != nullptr) {
        // The member's key shares the method's own name (registration adds
        // a few hundred methods; each copy of a name is an allocation).
        if (named->name != name) named->name = name;
        result = members()->appendNamed(function, named->name);
    } else {
        result = members()->Insert(function, name, -1, false);
    }
    // This matters for a method that replaced an existing member, which can still carry another
    // name here; one that was appended was renamed above.
    if (named != nullptr && named->name != name) named->name = name;
    // `this->name` is the class's name, which the parameter hides. The mark thus goes to a method
    // named like its class, that is, to a constructor.
    if (this->name == name) function->setFlag(kFlagNullFirstArgRuns);
    // Only functions of a script class learn their owner. The pointer is stored without adding a
    // reference, so a method doesn't keep its class alive.
    if (function->type() == VTFunction && isUser() && named != nullptr)
        static_cast<RunableObjectValue*>(function)->ownerClass = this;
    return result;
}

int ClassValue::addClassMethod(Value*, const char*) { return 0; }

int ClassValue::addConstructor(Value* function) {
    return addMethod(function, InstanceType().cs(), 0, false, false);
}

// A class is shared, not duplicated: the copy is the same object with one more reference. As eq
// compares addresses, a class still equals its copy.
Value* ClassValue::makeCopy() {
    addRef();
    return this;
}

Value* ClassValue::makeDeepCopy() { return makeCopy(); }

int ClassValue::isOptionWord(const char* word) { return options->name2index(word, 0); }

// A class equals a string that spells its name and a class that is the very same object. Null,
// unlike a false result, says that no comparison with the other type exists.
Value* ClassValue::eq(Value* x) {
    if (x->type() == VTString) {
        return sharedLogical(static_cast<StringValue*>(x)->text() == name);
    }
    if (x->type() == VTClass) return sharedLogical(x == this);
    return nullptr;
}

// The type codes must be identical, so an instance of a derived script class, which carries that
// class's own code, is not `in` the parent.
Value* ClassValue::in(Value* x) { return sharedLogical(x->type() == typeCode); }

// Calling a class is calling its constructor; the result keeps whatever reference the
// constructor's run gives. Without a constructor the call ends in a message and null.
Value* ClassValue::run(int n, Value** arguments, Interpreter* I) {
    Value* constructor = getConstructor();
    if (constructor == nullptr) {
        vun_wrer("can not find any suitable constructor\n");
        return nullptr;
    }
    return constructor->run(n, arguments, I);
}

Value* ClassValue::asStringValue(Interpreter*) { return new StringValue(name); }

int ClassValue::hasPlurals() { return 3; }

bool ClassValue::showInList() { return typeCode != VTRword && typeCode != 0; }

bool ClassValue::is_self_method(Value*) { return true; }

namespace {

// The member at 0-based `i` of `members`, borrowed.
Value* memberAt(CollectionValue* members, int i) {
    Value* m = members->at(i + 1, nullptr);
    if (m != nullptr) m->release();  // the collection keeps its reference
    return m;
}

// The parameter list of a script function: " name" per parameter, a blank
// after the last, then ");".
void appendScriptParams(VunString& line, RunableObjectValue* function) {
    // The caller has already written the name and "(", so parameters x and y turn "f(" into "f( x
    // y );", and an empty list gives "f();".
    for (const FunctionParam& p : function->params) {
        line += " ";
        if (p.name.length() > 0) line += p.name;
    }
    if (!function->params.empty()) line += " ";
    line += ");";
}

// One overload of a built-in: "name( [x=int] str );".
VunString overloadLine(const VunString& head, const FuncTemplate& t) {
    VunString line = head;
    line += "(";
    for (int j = 0; j < t.nParams; ++j) {
        const bool optional = (t.flags[j] & FuncTemplate::kOptional) != 0;
        // The slot decides what is printed: a class gives its short name, a reserved word stands
        // for itself when the parameter has no name, and another value appears as a quoted
        // literal.
        Value* slot = t.types[j];
        const bool word = slot != nullptr && slot->type() == VTRword;
        line += optional ? " [" : " ";
        if (t.names[j].length() > 0) {
            line += t.names[j];
            line += "=";
        } else if (word) {
            line += slot->asString(nullptr, nullptr);
        }
        if (slot != nullptr && !word) {
            if (slot->type() == VTClass) {
                line += static_cast<ClassValue*>(slot)->shortName;
            } else {
                line += "'";
                line += slot->asString(nullptr, nullptr);
                line += "'";
            }
        }
        if (optional) line += "]";
    }
    if (t.nParams > 0) line += " ";
    line += ");";
    return line;
}

// " # Options: [a=1] [b=2]" of a function's options.
void appendOptions(VunString& line, CollectionValue* options) {
    line += " # Options: ";
    for (int i = 0, n = options->size(0, -1); i < n; ++i) {
        if (i > 0) line += " ";
        line += "[";
        line += options->nameAt(i);
        line += "=";
        line += memberAt(options, i)->asShortString(nullptr);
        line += "]";
    }
}

// The lines of one group of members and their count.
struct MemberGroup {
    VunString text;
    int lines = 0;
    void print(const char* singular, const char* plural) const {
        // An empty group prints nothing, not even its heading.
        if (lines == 0) return;
        const char* heading = lines == 1 ? singular : plural;
        vunOutWrite(heading, std::strlen(heading));
        vunOutWrite(text.cs(), text.length());
    }
};

// The zero character is excluded first because strchr also finds the terminator, which would make
// an empty name count as an operator.
bool isOperatorStart(char c) { return c != '\0' && std::strchr("+-*/=!^&[<>%|,(", c) != nullptr; }

}  // namespace

// Lists the members by kind. Lines are first collected in four groups and printed at the end, so
// constructors, functions, operators and destructors come out in that order however the members
// are stored. A class without members prints nothing, even when a header is asked for.
void ClassValue::showing(bool withHeader) {
    if (members()->size(0, -1) == 0) return;
    if (withHeader) {
        VunString head("Class: ");
        head += obj_name(false);
        head += "\n";
        auto* opts = static_cast<CollectionValue*>(options);
        if (opts->size(0, -1) > 0) {
            head += "  Options:\n    { ";
            for (int i = 0, n = opts->size(0, -1); i < n; ++i) {
                head += opts->nameAt(i);
                head += "=";
                head += memberAt(opts, i)->asShortString(nullptr);
                head += " ";
            }
            head += "}\n";
        }
        vunOutWrite(head.cs(), head.length());
    }
    MemberGroup constructors, functions, operators, destructors;
    auto file = [&](const char* memberName, const VunString& line) {
        if (line.length() == 0) return;
        MemberGroup* group = &functions;
        const char* prefix = "    ";
        // The first matching test wins. "~" is not among the operator characters, so a destructor
        // gets past this test to its own. The operator prefix has no blank at its end, which makes
        // a member "+" read "operator+".
        if (isOperatorStart(memberName[0])) {
            group = &operators;
            prefix = "    operator";
        } else if (name == memberName) {
            group = &constructors;
        } else if (memberName[0] == '~') {
            group = &destructors;
        }
        group->text += prefix;
        group->text += line;
        group->text += "\n";
        ++group->lines;
    };
    for (int i = 0, n = members()->size(0, -1); i < n; ++i) {
        Value* member = memberAt(members(), i);
        if (member == nullptr || !is_self_method(member)) continue;
        const char* memberName = members()->nameAt(i);
        if (memberName == nullptr) memberName = "";
        VunString head(member->hasFlag(kFlagPrivateMember) ? "private " : "");
        const bool function = member->type() == VTFunction;
        if (memberName[0] == '\0' || memberName[0] == ' ') {
            file(memberName, head);
        } else if (!function || member->isUser()) {
            head += memberName;
            if (function) {
                head += "(";
                appendScriptParams(head, static_cast<RunableObjectValue*>(member));
            }
            file(memberName, head);
        } else {
            head += memberName;
            auto* builtin = static_cast<BuildFunctionValue*>(member);
            auto* opts = static_cast<CollectionValue*>(builtin->options);
            const TemplateList& overloads = builtin->overloads();
            // Each overload is a line of its own and counts as one, so a single built-in with two
            // overloads already gets the plural heading.
            for (int k = 0; k < overloads.count; ++k) {
                VunString line = overloadLine(head, *overloads.record(k));
                // The options belong to the whole function, so they are shown once, after its
                // first overload.
                if (k == 0 && opts != nullptr && opts->size(0, -1) > 0) appendOptions(line, opts);
                file(memberName, line);
            }
        }
    }
    constructors.print("  Constructor:\n", "  Constructors:\n");
    functions.print("  Function:\n", "  Functions:\n");
    operators.print("  Operator:\n", "  Operators:\n");
    destructors.print("  Destructor:\n", "  Destructors:\n");
}

// A class outside the table has no current-object slot: it never has a
// current object and keeps none.
VunObjectValue* ClassValue::getCurrent(Interpreter* I) {
    if (!isTableCode(typeCode)) return nullptr;
    // The interpreter must have a context, as it is used here without a test; makeSelection and
    // the hooks check for a null interpreter before they call.
    return static_cast<VunObjectValue*>(valueContext(I)->currentObjects[typeCode]);
}

// Makes `object` the current one of this type, or clears the slot when it is null. An object whose
// value has another type is refused and the slot is left as it was.
bool ClassValue::setCurrent(VunObjectValue* object, Interpreter* I) {
    if (!isTableCode(typeCode)) return object == nullptr;
    if (object == nullptr) {
        valueContext(I)->currentObjects[typeCode] = nullptr;
        return true;
    }
    Value* v = object->getValue(nullptr);
    if (v == nullptr || v->type() != typeCode) return false;
    // A local variable is linked into the chain of earlier current objects, so that DeleteObj can
    // bring the previous one back. Other objects just take the slot, with their links untouched.
    if (object->type() == VTLocalVariable) {
        InsertObj(object, I);
    } else {
        valueContext(I)->currentObjects[typeCode] = object;
    }
    return true;
}

void ClassValue::InsertObj(VunObjectValue* object, Interpreter* I) {
    if (!isTableCode(typeCode)) return;
    VunObjectValue* old = getCurrent(I);
    // With A current and C after it, inserting B gives A, B, C and makes B current. An object that
    // is already current is left out, since it would be linked to itself.
    if (old != nullptr && old != object) {
        object->prevObject = old;
        object->nextObject = old->nextObject;
        // The old successor must be redirected before the next line overwrites the pointer through
        // which it is reached.
        if (old->nextObject != nullptr) old->nextObject->prevObject = object;
        old->nextObject = object;
    }
    valueContext(I)->currentObjects[typeCode] = object;
}

// Takes `object` out of the chain. If it was current, its predecessor becomes current again, or
// nothing when there is none. When no object is current, the call returns without touching the
// links.
void ClassValue::DeleteObj(VunObjectValue* object, Interpreter* I) {
    VunObjectValue* current = getCurrent(I);
    // This test also covers a code outside the table, for which getCurrent gives null, so the slot
    // below is indexed only with a valid code.
    if (current == nullptr) return;
    if (current == object) valueContext(I)->currentObjects[typeCode] = object->prevObject;
    if (object->prevObject != nullptr) object->prevObject->nextObject = object->nextObject;
    if (object->nextObject != nullptr) object->nextObject->prevObject = object->prevObject;
    // Cleared links let the object be inserted again later without leading to its former
    // neighbours.
    object->prevObject = nullptr;
    object->nextObject = nullptr;
}

bool ClassValue::setValue(Value* v, Interpreter* I) {
    // Besides rejecting constants, this test makes the cast below valid, because both kinds of
    // variable are named objects.
    if (v == nullptr || (v->type() != VTLocalVariable && v->type() != VTGlobalVariable)) {
        vun_wrer("can assign current object to a constant expression\n");
        return false;
    }
    return setCurrent(static_cast<VunObjectValue*>(v), I != nullptr ? I : Current_Interpreter);
}

// Without arguments the class stands for its current object, which is returned with no reference
// added; with arguments, or without a running interpreter, the result is null.
Value* ClassValue::makeSelection(int n, Value**) {
    return n == 0 && Current_Interpreter != nullptr ? getCurrent(Current_Interpreter) : nullptr;
}

Value* ClassValue::makeEmpty() { return new CollectionValue(0, nullptr, kOrdinaryFlags); }

// Looks up `name` in three steps: the word "options", then a variable holding a value of this
// type, then a single option. A result other than null carries a reference that the caller must
// release.
Value* ClassValue::at(const char* name) {
    if (std::strcmp(name, "options") == 0) {
        options->addRef();
        return options;
    }
    ValueContext* context = valueContext(Current_Interpreter);
    if (context != nullptr && context->objects != nullptr) {
        VunObjectValue* object = context->objects->atObj(name, false);
        Value* v = object != nullptr ? object->getValue(nullptr) : nullptr;
        // A variable of another type is passed over, so it doesn't hide an option with the same
        // name.
        if (v != nullptr && v->type() == typeCode) {
            v->addRef();
            return v;
        }
    }
    const int pos = options->name2index(name, 0);
    return pos >= 1 ? options->at(pos, nullptr) : nullptr;
}

// A string index gives one value; a string array gives a collection with one entry per name, in
// the order of the names. One unknown name makes the whole read fail with null.
Value* ClassValue::At(Value* index, Interpreter*) {
    if (index->type() == VTString) return at(static_cast<StringValue*>(index)->text().cs());
    if (index->type() != VTSarray) {
        vun_wrer("type mismatch in index, use class['name'] or class[{'name1', 'name2', ...} ]\n");
        return nullptr;
    }
    auto* names = static_cast<SarrayValue*>(index);
    auto* result = new CollectionValue(0, nullptr, kOrdinaryFlags);
    // This is the reference that the caller receives, and it is also what lets the release on
    // failure free the collection.
    result->addRef();
    for (int i = 0, n = names->size(0, -1); i < n; ++i) {
        const char* name = names->text(i).cs();
        Value* v = at(name);
        if (v == nullptr) {
            vun_wrer("class '%s' has no instance named '%s'\n", this->name.cs(), name);
            result->release();  // the half-built collection is not handed out
            return nullptr;
        }
        result->Insert(v, name, -1, false);
        // Gives back the reference that `at` added; the collection holds its own.
        v->release();
    }
    return result;
}

namespace {

constexpr int kXmlStyle = 6;  // the xml position in the style keyword list

// The empty integer of a subtype: 0, 'e' 64-bit, 'h' char, 300 count.
Value* emptyInteger(int subtype) {
    switch (subtype) {
    case 0: return new IntValue(0);
    case 'e': return new BigIntValue(0L);
    case 'h': return new CharValue(0);
    case 300: return new NofIntValue(0x7fffffff);
    default: return nullptr;
    }
}

// A pointer to the interpreter's shared untyped value; null without an
// interpreter, since a pointer without a target must not be handed out.
Value* sharedUntypedPointer(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->noValue == nullptr) return nullptr;
    return new PointerValue(context->noValue);
}

}  // namespace

// Makes a blank value of this class's type. Common types are built directly, others by a
// registered default constructor, and what remains by running the class without arguments.
// `subtype` chooses among the integer and string kinds; an unknown integer subtype gives null.
Value* ClassValue::makeInstance(Interpreter* I, int subtype, int style) {
    switch (typeCode) {
    case VTIarray: return new IarrayValue(0, 0);
    case VTRarray: return new RarrayValue(0, 0.0);
    case VTSarray: return new SarrayValue(0, "");
    case VTCollection: return new CollectionValue(0, nullptr, kOrdinaryFlags);
    case VTTable: return new TableValue(kOrdinaryFlags);
    case VTMatrix: return new MatrixValue(0, 0);
    case VTInteger: return emptyInteger(subtype);
    case VTLogical: return new LogicalValue(1, 1);
    case VTReal: return new RealValue(0.0);
    case VTString:
        if (subtype == 301) return new RegexpStringValue("", 0);
        return new StringValue("");
    case VTClass: {
        // A class read in the xml style is a document class that takes
        // a DTD; its module makes it. No other style makes a class.
        const auto make = vunHooks().makeXmlClass;
        return style == kXmlStyle && make != nullptr ? static_cast<Value*>(make(I)) : nullptr;
    }
    case VTPointer: return sharedUntypedPointer(I);
    // Clusters (85 and 86) come with their module, which registers
    // their blank makers among the default constructors.
    default: break;
    }
    DefaultConstructor make = DefaultConstructors.value(typeCode, nullptr);
    if (make != nullptr) return make(I);
    Value* made = run(0, nullptr, I);
    // The count is lowered directly because release() would destroy the value when its last
    // reference went, just before it is returned.
    if (made != nullptr) made->setRefCount(made->refCount() - 1);  // handed over with count 0
    return made;
}

void ClassValue::show(const char*, const char*, const char*, bool) { showing(true); }

void ClassValue::print() { vunOutWrite(name.cs(), name.length()); }

// One style writes only the class's name. Every other style writes the variables of this type,
// gathered into a temporary collection that `instances` frees on return.
bool ClassValue::write(VunOut& out, const char* objName, const char* format, const char* format2,
                       bool header, RWStyle style) {
    constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);
    if (style == kVunStyle) {
        writeToStream(out, name.cs(), name.length());
        return true;
    }
    ValueRef instances(asCollectionValue(nullptr));
    instances->write(out, objName, format, format2, header, style);
    return true;
}

// A class is called through its constructor, so this and the next three look-ups are passed on to
// it, and a class without one answers with an empty text or -1.
VunString ClassValue::HintString() {
    Value* constructor = getConstructor();
    return constructor != nullptr ? constructor->HintString() : VunString("");
}

int ClassValue::name2index(const char* name, int) {
    Value* constructor = getConstructor();
    return constructor != nullptr ? constructor->name2index(name, -1) : -1;
}

int ClassValue::isLocalRword(const char* word) {
    Value* constructor = getConstructor();
    return constructor != nullptr ? constructor->isLocalRword(word) : -1;
}

int ClassValue::isInSearchPath(const char* name, Value*& found, int& position, VunString* path,
                               bool) {
    Value* constructor = getConstructor();
    return constructor != nullptr ? constructor->isInSearchPath(name, found, position, path, false)
                                  : -1;
}

// Collects the variables of this type from the interpreter's object table, keyed by variable name.
// Without an interpreter or a table the result is an empty collection rather than null, and it is
// returned with no reference added for the caller.
Value* ClassValue::asCollectionValue(Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    auto* result = new CollectionValue(0, nullptr, kOrdinaryFlags);
    VunObjects* table = I != nullptr ? valueContext(I)->objects : nullptr;
    if (table != nullptr) table->complete();
    for (int i = 0; table != nullptr && i < table->count; ++i) {
        VunObjectValue* object = table->atObj(i);
        Value* v = object != nullptr ? object->getValue(nullptr) : nullptr;
        if (v != nullptr && v->type() == typeCode) result->Insert(v, object->name.cs(), -1, false);
    }
    return result;
}

bool ClassValue::set_at(const char* name, Value* v) {
    // An existing option takes the store before any variable is considered, whereas `at` looks at
    // variables first.
    const int pos = options->name2index(name, 0);
    if (pos >= 1) return options->set_at(pos, v);
    Interpreter* I = Current_Interpreter;
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->objects == nullptr) return false;
    VunObjectValue* object = context->objects->atObj(name, false);
    if (object != nullptr) {
        Value* old = object->getValue(nullptr);
        // A variable that already holds a value of another type is not overwritten; one that is
        // still untyped may be filled.
        if (old != nullptr && old->type() != typeCode && old->type() != VTUnknown) return false;
    }
    if (v->type() != typeCode && v->type() != VTNull) return false;
    // The variable is created after the type checks, so a refused store leaves no empty variable
    // behind.
    if (object == nullptr) {
        object = new GlobalVariableValue(name, new Value(VTUnknown, kOrdinaryFlags));
        context->objects->Insert(object);
    }
    return object->setValue(v, I);
}

// Applies the first index to the class and the remaining ones to the value found, so class['a', 2]
// reads element 2 of the variable a. `n` must be at least 1, because the first index is read
// without a test.
Value* ClassValue::At(int n, Value** indexes, Interpreter* I) {
    if (n == 1) return At(indexes[0], I);
    Value* first = At(indexes[0], I);
    if (first == nullptr) return nullptr;
    Value* result = first->At(n - 1, indexes + 1, I);
    // The intermediate value is released only after the inner read has finished with it.
    first->release();
    return result;
}

bool ClassValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (index->type() == VTString) {
        if (VunObjectValue::setIndValue(index, v, I)) return true;
        return set_at(static_cast<StringValue*>(index)->text().cs(), v);
    }
    if (index->type() != VTSarray) {
        vun_wrer("type mismatch in index, use class['name'] or class[{'name1', 'name2', ...} ]\n");
        return false;
    }
    if (!v->isArray()) return false;
    auto* names = static_cast<SarrayValue*>(index);
    // The shorter side sets the number of stores: three names with two values assign the first
    // two.
    for (int i = 0, n = std::min(names->size(0, -1), v->size(0, -1)); i < n; ++i) {
        Value* element = v->at(i + 1, I);
        const bool ok = element != nullptr && set_at(names->text(i).cs(), element);
        if (element != nullptr) element->release();
        // The first failure ends the loop, and the stores made before it remain.
        if (!ok) return false;
    }
    return true;
}

bool ClassValue::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    if (n == 1) return setIndValue(indexes[0], v, I);
    Value* first = At(indexes[0], I);
    if (first == nullptr) return false;
    const bool ok = first->setIndValue(n - 1, indexes + 1, v, I);
    first->release();
    return ok;
}

// Returns the names of the objects of this type that match `pattern`. The search covers the table
// that owns this class object, not the interpreter's table that ForEach uses; a class without an
// owner gives an empty array.
Value* ClassValue::Name(const char* pattern, bool, Interpreter*) {
    IndexedVunObjects* table = owner;
    if (table == nullptr) return new SarrayValue(0, "");
    VunBitSet mask(ValueContext::kClassSlots, 0);
    // A single bit is set, so the filter is asked for this type alone.
    if (isTableCode(typeCode)) mask.qSetBit(typeCode);
    TCollection* found = filter(*table, mask, pattern, nullptr, 0, false, false);
    auto* names = new SarrayValue(found->count, "");
    for (int i = 0; i < found->count; ++i) {
        names->set_at(i + 1, new StringValue(static_cast<VunObjectValue*>(found->items[i])->name));
    }
    delete found;
    return names;
}

// Runs `function` once for each object of this type in the interpreter's table and collects the
// results in order. The argument passed is the variable itself, not its value.
Value* ClassValue::ForEach(Value* function, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    ValueContext* context = valueContext(I);
    if (function == nullptr || context == nullptr || context->objects == nullptr) return nullptr;
    VunBitSet mask(ValueContext::kClassSlots, 0);
    if (isTableCode(typeCode)) mask.qSetBit(typeCode);
    std::unique_ptr<TCollection> found(
        filter(*context->objects, mask, nullptr, nullptr, 0, false, false));
    Value* results = makeArrayValue(VTUnknown);
    for (int i = 0; i < found->count; ++i) {
        Value* object = static_cast<VunObjectValue*>(found->items[i]);
        // adopt takes over the reference that run already gave, so each result is released once at
        // the end of its pass.
        ValueRef result = ValueRef::adopt(function->run(1, &object, I));
        // A call without a result ends the whole loop: the results gathered so far are dropped and
        // the caller gets null.
        if (!result) {
            dropTemporary(results);
            return nullptr;
        }
        results->Insert(result.get(), nullptr, -1, false);
    }
    return results;
}

namespace {

// The hooks carry classes as untyped pointers, so each one must have started out as a ClassValue
// pointer. The const is removed because even read-only hooks call methods that are not const.
ClassValue* asClass(const void* cls) { return static_cast<ClassValue*>(const_cast<void*>(cls)); }

// The interpreter a hook is given, else the running one; may be null.
Interpreter* interpreterOr(void* interp) {
    return interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
}

}  // namespace

// Fills in the hooks through which lower layers use classes without knowing their type. The
// functions for current objects fall back to the running interpreter and do nothing, or return
// null, when there is none.
void installClassHooks(VunHooks& hooks) {
    hooks.classMakeInstance = [](const void* cls, void* interp, int subtype) -> void* {
        // The style passed is 0, so for the class of classes, which needs the xml style, this hook
        // gives null.
        return asClass(cls)->makeInstance(static_cast<Interpreter*>(interp), subtype, 0);
    };
    // Without an interpreter there is no current-object slot to keep.
    hooks.classInsertObj = [](void* cls, void* object, void* interp) {
        Interpreter* I = interpreterOr(interp);
        if (I != nullptr) asClass(cls)->InsertObj(static_cast<VunObjectValue*>(object), I);
    };
    hooks.classDeleteObj = [](void* cls, void* object, void* interp) {
        Interpreter* I = interpreterOr(interp);
        if (I != nullptr) asClass(cls)->DeleteObj(static_cast<VunObjectValue*>(object), I);
    };
    hooks.classGetCurrent = [](void* cls, void* interp) -> void* {
        Interpreter* I = interpreterOr(interp);
        return I != nullptr ? asClass(cls)->getCurrent(I) : nullptr;
    };
    hooks.className = [](const void* cls) { return asClass(cls)->name; };
    hooks.classShortName = [](const void* cls) { return VunString(asClass(cls)->shortName); };
    hooks.classMethodCount = [](const void* cls) { return asClass(cls)->members()->size(0, -1); };
    hooks.classMethodName = [](const void* cls, int i) {
        // A member without a name can come back as null, which is turned into an empty text before
        // the string is built.
        const char* name = asClass(cls)->members()->nameAt(i);
        return VunString(name != nullptr ? name : "");
    };
}
