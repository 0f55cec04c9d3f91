// Script functions: the call protocol (a frame on the interpreter's
// local-variable stack, argument binding with type checks, the body run
// through the code list, reference write-back and frame take-down),
// nested functions with their captured values, macros and external
// functions.
#include <cstring>

#include "base/hooks.h"
#include "base/modulelibrary.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/functionvalues.h"
#include "values/logvalues.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunstack.h"

// Holds what a script function consists of: a body position in the code list, records for
// parameters and locals, a range of source text and links to nested functions. The cached frame
// facts are derived from the records and the parent, so code here that changes either calls
// forgetFrameFacts. Running calls may hold addresses into the records, so clearData and
// replaceWith pass the old ones to retireRecords before touching them. A nested function depends
// on its parent until detachFromParent gives it copies of the parent's values. The external
// variant manages a module library but refuses to be called.
UserFunctionValue::UserFunctionValue(int bodyStart, const VunString& name, unsigned flags,
                                     VType type)
    : RunableObjectValue(name, flags, type), bodyStart(bodyStart) {
    params.reserve(10);
    locals.reserve(10);
}

UserFunctionValue::~UserFunctionValue() {
    if (captured != nullptr) {
        // Each entry holds one reference, taken in detachFromParent, the shared noValue included.
        for (Value* v : *captured) v->release();
        delete captured;
    }
    delete children;
    delete retired;
}

namespace {

// Whether a call of `f` runs in the running interpreter: every running call
// has its function on the call stack until its frame is taken down.
bool runsNow(const UserFunctionValue* f) {
    if (Current_Interpreter == nullptr) return false;
    const VunStack<Value*>* running = valueContext(Current_Interpreter)->callStack;
    if (running == nullptr) return false;
    for (int k = running->count - 1; k >= 0; --k) {
        if (running->items[k] == f) return true;
    }
    return false;
}

}  // namespace

// Must run before the caller clears or overwrites `records`. If the function is running, their
// storage is parked in `retired`; otherwise the sets parked earlier are freed, since no call can
// still point into them, and `records` is left for the caller to change.
void UserFunctionValue::retireRecords(std::vector<FunctionParam>& records) {
    if (!runsNow(this)) {
        delete retired;
        retired = nullptr;
        return;
    }
    // A vector without storage has no element whose address a call could hold.
    if (records.capacity() == 0) return;
    if (retired == nullptr) retired = new std::vector<std::vector<FunctionParam>>;
    // The storage moves: the addresses the running calls hold stay valid.
    retired->push_back(std::move(records));
    // A moved-from vector has no specified content, so a fresh empty one is put in its place.
    records = std::vector<FunctionParam>();
}

bool UserFunctionValue::isExternal() { return false; }

// Counts the leading parameters that are untyped and passed by value, up to the first that is
// typed or a reference. With untyped a and b, a typed c and an untyped d the result is 2. A nested
// function, or one with captured values, gives -1, which differs from 0, where the very first
// parameter already needs more work or there is none.
int UserFunctionValue::readFrameFacts() const {
    int lead = -1;
    if (parent == nullptr && captured == nullptr) {
        lead = 0;
        while (lead < paramCount() && params[lead].type == VTUnknown &&
               (params[lead].flags & kParamReference) == 0) {
            ++lead;
        }
    }
    frameParams = paramCount();
    frameLocals = static_cast<int>(locals.size());
    frameLead = lead;
    return lead;
}

// Adds the conditions that can change without the records changing: a bound object, a deleted
// parent or a missing body give -1. Otherwise the cached lead is used, and readFrameFacts runs
// only when it is still unread.
int UserFunctionValue::readLoopLead() const {
    const bool plain = linkedValue == nullptr && !parentDeleted && bodyStart != kNoBody;
    const int lead = !plain ? -1 : frameLead != kFrameUnread ? frameLead : readFrameFacts();
    frameSlots = frameParams + frameLocals;
    loopLead = lead;
    return lead;
}

bool UserFunctionValue::addLocal(const VunString& name, LocalVariableValue* variable, int level) {
    locals.emplace_back(name, variable, 0, VTUnknown, level);
    forgetFrameFacts();
    return true;
}

namespace {

bool nameMatches(const FunctionParam& p, const char* name) {
    return name == nullptr ? p.name.length() == 0 : p.name == name;
}

}  // namespace

// Searches backwards so that the latest declaration visible at `level` wins, and locals hide
// parameters. If x was added at level 1 and then at level 2, a lookup at level 2 finds the second
// and one at level 1 the first.
LocalVariableValue* UserFunctionValue::getVar(const char* name, int level) {
    for (int k = static_cast<int>(locals.size()) - 1; k >= 0; --k) {
        if (locals[k].level <= level && nameMatches(locals[k], name)) return locals[k].variable;
    }
    for (int k = paramCount() - 1; k >= 0; --k) {
        if (nameMatches(params[k], name)) return params[k].variable;
    }
    return nullptr;
}

// Unlike getVar, a local must sit at exactly `level`, so one of an enclosing block is not found.
// Parameters match at every level.
LocalVariableValue* UserFunctionValue::getBlockVar(const char* name, int level) {
    for (int k = static_cast<int>(locals.size()) - 1; k >= 0; --k) {
        if (locals[k].level == level && nameMatches(locals[k], name)) return locals[k].variable;
    }
    for (int k = paramCount() - 1; k >= 0; --k) {
        if (nameMatches(params[k], name)) return params[k].variable;
    }
    return nullptr;
}

TCollection* UserFunctionValue::LocalList() {
    TCollection* list = new TCollection(10, 5);
    for (FunctionParam& p : params) list->Insert(p.variable);
    for (FunctionParam& p : locals) list->Insert(p.variable);
    return list;
}

void UserFunctionValue::setParent(UserFunctionValue* parentFunction) {
    parent = parentFunction;
    forgetFrameFacts();
    if (parent == nullptr) return;
    if (parent->children == nullptr) parent->children = new TCollection(4, 4);
    // An unnamed function gets its parent link but is not listed, so getChild cannot find it.
    if (name.length() > 0) parent->children->Insert(this);
}

UserFunctionValue* UserFunctionValue::getChild(const char* childName) {
    if (children == nullptr) return nullptr;
    for (int k = 0; k < children->count; ++k) {
        auto* child = static_cast<UserFunctionValue*>(children->items[k]);
        if (child->name == childName) return child;
    }
    return nullptr;
}

// Call this while the parent's variables still have their values, because they are read here
// through `I`. The copies are stored parameters first, then locals: with 2 parameters and 3 locals
// the first local is entry 2. A second call does nothing, as the parent is gone by then.
void UserFunctionValue::detachFromParent(Interpreter* I) {
    if (parent == nullptr) return;
    captured = new std::vector<Value*>;
    captured->reserve(10);
    ValueContext* context = valueContext(I);
    auto capture = [&](const FunctionParam& p) {
        Value* current = p.variable != nullptr ? p.variable->getValue(I) : nullptr;
        // A variable without a value still gets an entry, so the positions of those after it do
        // not shift.
        Value* copy = current != nullptr ? current->makeCopy() : context->noValue;
        // The vector must own one reference per entry. A copy that already arrives counted is not
        // counted again, while a new one with count 0 and the shared noValue are.
        if (copy == context->noValue || copy->refCount() == 0) copy->addRef();
        captured->push_back(copy);
    };
    for (const FunctionParam& p : parent->params) capture(p);
    for (const FunctionParam& p : parent->locals) capture(p);
    parent = nullptr;
    forgetFrameFacts();
    VunStack<Value*>* self = context->thisStack;
    setLinkedValue(self->isEmpty() ? nullptr : self->top(), true);
}

// Builds the path from the outermost function inwards: c inside b inside a gives "a&b&c".
VunString UserFunctionValue::full_name() {
    if (parent == nullptr) return name;
    VunString full = parent->full_name();
    full += "&";
    full += name;
    return full;
}

void UserFunctionValue::clearData(bool clearLocals, bool keepParams) {
    if (!keepParams) {
        retireRecords(params);
        params.clear();
    }
    if (clearLocals) {
        retireRecords(locals);
        locals.clear();
    }
    forgetFrameFacts();
}

// Makes a separate function object, whereas makeCopy returns this one with another reference. Both
// share the source text by pointer, so that text must outlive them. The bound object is not
// carried over; makeInstanceFieldCopy sets it afterwards.
Value* UserFunctionValue::MakeCopy() {
    auto* copy = new UserFunctionValue(bodyStart, name, kOrdinaryFlags, VTFunction);
    copy->bodyEnd = bodyEnd;
    copy->sourceStart = sourceStart;
    copy->sourceEnd = sourceEnd;
    copy->params = params;
    copy->locals = locals;
    copy->parent = parent;
    return copy;
}

Value* UserFunctionValue::makeCopy() {
    addRef();
    return this;
}

Value* UserFunctionValue::makeInstanceFieldCopy(ClassInstanceValue* instance) {
    // The cast does not adjust the address, so it relies on the Value part lying at the start of
    // the instance.
    Value* bound = reinterpret_cast<Value*>(instance);
    // A function bound to another object is duplicated, since relinking it in place would take it
    // away from that object.
    if (linkedValue != nullptr && linkedValue != bound) {
        auto* copy = static_cast<UserFunctionValue*>(MakeCopy());
        copy->setLinkedValue(bound, true);
        return copy;
    }
    addRef();
    return this;
}

bool UserFunctionValue::isUser() { return true; }
bool UserFunctionValue::pushResult() { return true; }

int UserFunctionValue::name2index(const char* pname, int) {
    for (int k = 0; k < paramCount(); ++k) {
        if (params[k].name == pname) return k + 1;
    }
    for (size_t k = 0; k < locals.size(); ++k) {
        if (locals[k].name == pname) return static_cast<int>(k);
    }
    return -1;
}

int UserFunctionValue::numArgs() { return paramCount(); }

Value* UserFunctionValue::At(Value* index, Interpreter*) {
    const VunString* text = indexText(index);
    return text != nullptr && *text == "attlist" ? Value::at("attlist") : nullptr;
}

bool UserFunctionValue::setIndValue(Value* index, Value* v, Interpreter*) {
    const VunString* text = indexText(index);
    return text != nullptr && *text == "attlist" && Value::set_at("attlist", v);
}

// Takes the first local of that name in declaration order, whatever its level, and turns to the
// parameters only when no local matches. Null also results when the record has no variable.
Value* UserFunctionValue::getLocalValue(const char* pname, Interpreter* I, bool variableWanted) {
    const FunctionParam* found = nullptr;
    for (const FunctionParam& p : locals) {
        if (p.name == pname) {
            found = &p;
            break;
        }
    }
    for (size_t k = 0; found == nullptr && k < params.size(); ++k) {
        if (params[k].name == pname) found = &params[k];
    }
    if (found == nullptr || found->variable == nullptr) return nullptr;
    if (variableWanted) return found->variable;
    return found->variable->getValue(I);
}

// Takes over the other function's body and records while this object keeps its address and name,
// so existing pointers to it reach the new body.
bool UserFunctionValue::replaceWith(Value* v) {
    if (v == nullptr || v->type() != type() || !v->isUser()) return false;
    auto* other = static_cast<UserFunctionValue*>(v);
    // Without this test, replacing a running function with itself would move its records away and
    // then copy the emptied vectors back.
    if (other == this) return true;
    bodyStart = other->bodyStart;
    bodyEnd = other->bodyEnd;
    sourceStart = other->sourceStart;
    sourceEnd = other->sourceEnd;
    retireRecords(locals);
    locals = other->locals;
    retireRecords(params);
    params = other->params;
    parent = other->parent;
    forgetFrameFacts();
    return true;
}

bool UserFunctionValue::setValue(Value* v, Interpreter*) {
    if (v != nullptr && v->type() == VTNull) {
        bodyStart = kNoBody;
        // Losing the body affects only the loop lead; the parameter and local counts stay valid.
        forgetLoopLead();
        return true;
    }
    return v != nullptr && v->type() == VTFunction;
}

// Comparing with null asks whether the body is missing. Two script functions are equal when their
// bodies start at the same place, so a copy made by MakeCopy equals its source.
Value* UserFunctionValue::eq(Value* x) {
    if (x->type() == VTNull) return sharedLogical(bodyStart == kNoBody);
    if (x->type() == VTFunction && x->isUser())
        return sharedLogical(static_cast<UserFunctionValue*>(x)->bodyStart == bodyStart);
    return sharedLogical(false);
}

VunString UserFunctionValue::getTypePrefix() { return "#>f"; }

VunString UserFunctionValue::asString(const char*, const char*) {
    VunString text = Type(0);
    if (sourceStart != nullptr && sourceEnd > sourceStart) {
        text += VunString(sourceStart, static_cast<int>(sourceEnd - sourceStart));
    }
    return text;
}

// Parameters a and b of f are written as "f( a b );" after the type name, and an empty list as
// "f();".
VunString UserFunctionValue::asShortString(char*) {
    VunString text = Type(0);
    text += " ";
    text += name;
    text += "(";
    for (const FunctionParam& p : params) {
        text += " ";
        text += p.name;
    }
    if (!params.empty()) text += " ";
    text += ");";
    return text;
}

Value* UserFunctionValue::asLogicalValue(Interpreter*) {
    return sharedLogical(bodyStart != kNoBody);
}

bool UserFunctionValue::isBinWritable() { return true; }
bool UserFunctionValue::isTextWritable() { return true; }

// Hides nested functions and names that begin with a digit; an unnamed function is shown.
bool UserFunctionValue::showInList() {
    if (parent != nullptr) return false;
    if (name.length() == 0) return true;
    return !(name[0] >= '0' && name[0] <= '9');
}

// Starts below the top entry and skips callables that are not script functions. With A, a built-in
// and B on the stack, B on top, the result is A's body start. Fewer than two entries give kNoBody.
int TOPNN(VunStack<Value*>* running) {
    for (int k = running->count - 2; k >= 0; --k) {
        Value* f = running->items[k];
        if (f->isUser()) return static_cast<UserFunctionValue*>(f)->bodyStart;
    }
    return UserFunctionValue::kNoBody;
}

bool UserMacroValue::pushResult() { return false; }

// ---- external functions ------------------------------------------------------------------------

ExternalFunctionValue::ExternalFunctionValue(int bodyStart, const VunString& name)
    : UserFunctionValue(bodyStart, name), symbol(name) {}

// May be called again: the previous library is closed before the new one is opened. When opening
// fails, the new path, symbol, number and result type remain set and `library` is null.
bool ExternalFunctionValue::set_module(const VunString& path, const VunString& symbolName,
                                       int moduleNumber, VType result) {
    modulePath = path;
    symbol = symbolName;
    number = static_cast<short>(moduleNumber);
    resultType = result;
    closeModuleLibrary(library);
    VunString reason;
    library = openModuleLibrary(path, reason);
    if (library == nullptr)
        return vun_wrer("can not open module '%s'. Reason : %s\n", path.cs(), reason.cs());
    return true;
}

ExternalFunctionValue::~ExternalFunctionValue() { closeModuleLibrary(library); }

bool ExternalFunctionValue::isExternal() { return true; }

Value* ExternalFunctionValue::run(int, Value**, Interpreter*) {
    vun_wrer("this feature is not supported in this release\n");
    return nullptr;
}

int ExternalFunctionValue::get_packet_size() { return 0; }
void ExternalFunctionValue::get_as_packet(char*) {}
int ExternalFunctionValue::from_bin_packet(char*, int, int, int) { return 0; }
