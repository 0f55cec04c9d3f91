// The class object of a value type: construction into the class table,
// members and options, and calling the class.
#include "values/classvalues.h"

#include <cstring>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/functionvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"

ClassValue::ClassValue(const VunString& name, const char* shortName, int typeCode,
                       ClassValue** classTable, unsigned flags, ClassValue* parent)
    : VunObjectValue(name, VTClass, flags), typeCode(typeCode), classTable(classTable) {
    if (classTable[typeCode] != nullptr) WRER("letter '%c' is already used\n", typeCode);
    std::strncpy(this->shortName, shortName != nullptr ? shortName : "", 3);
    this->shortName[3] = '\0';
    if (parent != nullptr) {
        members = parent->members->makeIncRefCopy();
    } else {
        members = new CollectionValue(0, nullptr, kOrdinaryFlags);
    }
    members->addRef();
    // The slot takes one reference; the previous holder of an occupied slot
    // keeps its own reference.
    classTable[typeCode] = this;
    addRef();
    options = new CollectionValue(0, nullptr, kFlagOrdinary);
    options->addRef();
}

ClassValue::~ClassValue() {
    void** table = vunHooks().shellClassTable != nullptr ? vunHooks().shellClassTable() : nullptr;
    if (table != nullptr && table[typeCode] == this) table[typeCode] = nullptr;
    members->release();
}

bool ClassValue::is_self_method(const char*) { return true; }

VunString ClassValue::InstanceType() {
    ClassValue* own = classTable[typeCode];
    return own != nullptr ? own->name : name;
}

void ClassValue::addOptionalArg(const char* name, Value* v) {
    static_cast<CollectionValue*>(options)->Insert(v, name, -1, false);
}

Value* ClassValue::getMethod(const char* name) {
    int pos = members->name2index(name, 0);
    if (pos < 1) return nullptr;
    Value* m = members->at(pos, nullptr);
    if (m != nullptr) m->release();  // borrowed: the collection keeps its reference
    return m;
}

Value* ClassValue::getClassMethod(const char*) { return nullptr; }

Value* ClassValue::getConstructor() { return getMethod(InstanceType().cs()); }

Value* ClassValue::getDestructor() {
    VunString destructor("~");
    destructor += InstanceType();
    return getMethod(destructor.cs());
}

namespace {

bool isBodilessScriptFunction(Value* v) {
    return v->type() == VTFunction && v->isUser() &&
           static_cast<UserFunctionValue*>(v)->bodyStart == UserFunctionValue::kNoBody;
}

}  // namespace

int ClassValue::addMethod(Value* function, const char* name, unsigned flags, bool classMethod,
                          bool isPrivate) {
    if (isPrivate) function->setFlag(kFlagPrivateMember);
    if (classMethod) return addClassMethod(function, name);
    function->setFlags(flags | 0x400d | (function->flags() & kFlagPrivateMember));
    VunObjectValue* named = asNamedObject(function);
    int result;
    int pos = members->name2index(name, 0);
    if (pos >= 1) {
        Value* existing = getMethod(name);
        if (function->type() == VTFunction && function->isUser() && existing != nullptr &&
            existing->type() == VTFunction && existing->isUser() &&
            isBodilessScriptFunction(function) && !isBodilessScriptFunction(existing)) {
            return 1;
        }
        result = members->set_at(pos, function) ? 1 : 0;
    } else {
        result = members->Insert(function, name, -1, false);
    }
    if (named != nullptr) named->name = name;
    if (this->name == name) function->setFlag(kFlagNullFirstArgRuns);
    if (function->type() == VTFunction && isUser() && named != nullptr)
        static_cast<RunableObjectValue*>(function)->ownerClass = this;
    return result;
}

int ClassValue::addClassMethod(Value*, const char*) { return 0; }

int ClassValue::addConstructor(Value* function) {
    return addMethod(function, InstanceType().cs(), 0, false, false);
}

Value* ClassValue::makeCopy() {
    addRef();
    return this;
}

Value* ClassValue::makeDeepCopy() { return makeCopy(); }

int ClassValue::isOptionWord(const char* word) { return options->name2index(word, 0); }

Value* ClassValue::eq(Value* x) {
    if (x->type() == VTString) {
        return sharedLogical(static_cast<StringValue*>(x)->text() == name);
    }
    if (x->type() == VTClass) return sharedLogical(x == this);
    return nullptr;
}

Value* ClassValue::in(Value* x) { return sharedLogical(x->type() == typeCode); }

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
