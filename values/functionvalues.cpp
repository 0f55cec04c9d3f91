// Callables: parameter records, the callable base, built-in functions and
// commands (options, local reserved words, search paths, the call of a
// built-in, its description) and their registration from declaration text.
#include "values/functionvalues.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classvalues.h"
#include "values/lexem.h"
#include "values/scaner.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/vunstack.h"
#include "values/wordvalues.h"

// ---- FunctionParam -----------------------------------------------------------------------------

FunctionParam::FunctionParam(const VunString& name, LocalVariableValue* variable,
                             unsigned short flags, VType type, int level)
    : name(name), variable(variable), flags(flags), type(type), level(level) {
    // The record holds a counted reference on its variable for as long as it lives. The copy
    // constructor delegates here, so each copy takes its own reference and each destructor gives
    // one back. A null variable is allowed and counts nothing.
    if (variable != nullptr) variable->addRef();
}

FunctionParam::FunctionParam(const FunctionParam& other)
    : FunctionParam(other.name, other.variable, other.flags, other.type, other.level) {}

FunctionParam& FunctionParam::operator=(const FunctionParam& other) {
    // The new variable is retained before the old one is released. In self-assignment, or when
    // both records name the same variable, releasing first could drop the count to zero and
    // destroy the variable that is about to be stored.
    if (other.variable != nullptr) other.variable->addRef();
    if (variable != nullptr) variable->release();
    name = other.name;
    variable = other.variable;
    flags = other.flags;
    type = other.type;
    level = other.level;
    return *this;
}

FunctionParam::~FunctionParam() {
    if (variable != nullptr) variable->release();
}

// ---- RunableObjectValue ------------------------------------------------------------------------

RunableObjectValue::RunableObjectValue(const VunString& name, unsigned flags, VType type)
    : VunObjectValue(name, type, flags) {}

// linkedValue is not reference counted. The callable registers itself with that value, which
// reports back through delSafePointer, so the registration must be withdrawn here or the value
// would keep a pointer to a destroyed callable.
RunableObjectValue::~RunableObjectValue() {
    if (linkedValue != nullptr) linkedValue->delSafePointer(this);
}

// Joins owner class and name with "&": a method run of class Box gives "Box&run", and a callable
// without an owner gives "&run", so the separator is present in both cases.
VunString RunableObjectValue::full_name() {
    VunString full = ownerClass != nullptr ? ownerClass->name : VunString("");
    full += "&";
    full += name;
    return full;
}

void RunableObjectValue::clearData(bool, bool keepParams) {
    // Both this and the calls that add or hand out a parameter end in forgetFrameFacts, because
    // facts derived from the parameter list go stale once a record may have changed. New code that
    // alters params has to do the same.
    if (!keepParams) params.clear();
    forgetFrameFacts();
}

Value* RunableObjectValue::MakeCopy() { return makeCopy(); }

// The index is 0-based here, while name2index answers 1-based positions, so subtract one when
// combining them. The pointer leads into the params vector and dangles once addParam makes it grow
// or clearData empties it.
FunctionParam* RunableObjectValue::getParam(int i) {
    if (i < 0 || i >= paramCount()) return nullptr;
    // The caller may change the parameter.
    forgetFrameFacts();
    return &params[i];
}

// Looks the name up among the parameters only and uses the 0-based position,
// so the answer is the named parameter itself.
FunctionParam* RunableObjectValue::getParam(const char* name) {
    for (FunctionParam& p : params) {
        if (p.name == name) {
            forgetFrameFacts();
            return &p;
        }
    }
    return nullptr;
}

bool RunableObjectValue::addParam(const VunString& name, LocalVariableValue* variable,
                                  unsigned short flags, VType type) {
    // A name already present is refused with false and the list stays as it was. Names therefore
    // stay unique among the parameters added here, which lets the lookup by name stop at its first
    // match.
    if (name2index(name.cs(), -1) != -1) return false;
    // The first parameter reserves room for ten, so short lists are built without moving records,
    // each move of which would cost reference counting on the variable.
    if (params.capacity() == 0) params.reserve(10);
    params.emplace_back(name, variable, flags, type, 0);
    forgetFrameFacts();
    return true;
}

void RunableObjectValue::setLinkedValue(Value* v, bool unregister) {
    // Setting the same value again must end here: going on would register this callable a second
    // time, or withdraw a registration that is still wanted.
    if (v == linkedValue) return;
    // With unregister false the former value is not touched at all, which is the form to use when
    // that value is already going away or has dropped the registration itself. The new value is
    // stored before it is told about this callable.
    if (unregister && linkedValue != nullptr) linkedValue->delSafePointer(this);
    linkedValue = v;
    forgetLoopLead();
    if (v != nullptr) v->addSafePointer(this);
}

void RunableObjectValue::delSafePointer(Value* pointer) {
    // The linked value announces that it is going, so the link is only cleared. Calling
    // setLinkedValue(nullptr, true) instead would call back into a value that is in the middle of
    // removing its registrations.
    if (pointer == linkedValue) {
        linkedValue = nullptr;
        forgetLoopLead();
        return;
    }
    // A pointer to this callable registered as a counted reference.
    Value::delSafePointer(pointer);
}

bool RunableObjectValue::pushResult() { return false; }

// Positions are 1-based and -1 means absent: with parameters a and b, "b" gives 2. The second
// argument matters only to the override in BuildFunctionValue, where one name may stand at several
// positions.
int RunableObjectValue::name2index(const char* name, int) {
    for (int i = 0; i < paramCount(); ++i) {
        if (params[i].name == name) return i + 1;
    }
    return -1;
}

int RunableObjectValue::size(int, int) { return paramCount(); }

// ---- FuncTemplate ------------------------------------------------------------------------------

FuncTemplate::FuncTemplate(int room) { allocate(room); }

FuncTemplate::FuncTemplate(const FuncTemplate& other)
    : handler(other.handler),
      nParams(other.nParams),
      strictCount(other.strictCount),
      intRealMix(other.intRealMix),
      text(other.text) {
    // Room is made for the parameters in use, not for the spare room of the source, so a copy is
    // full from the start and needs widen before another parameter can be appended.
    allocate(other.nParams);
    std::copy(other.types, other.types + nParams, types);
    std::copy(other.names, other.names + nParams, names);
    std::copy(other.flags, other.flags + nParams, flags);
}

// One allocation carries three parallel arrays. For room 4 with 8-byte pointers, types take bytes
// 0 to 31, names start at byte 32, and flags follow the four strings. A room of zero or less
// allocates nothing, and the destructor recognises that state by the null types pointer.
void FuncTemplate::allocate(int room) {
    if (room <= 0) return;
    // Types, then names, then flags: each part's alignment divides the
    // size of the parts before it.
    static_assert(alignof(VunString) <= sizeof(Value*));
    const size_t n = static_cast<size_t>(room);
    char* block =
        static_cast<char*>(::operator new(n*(sizeof(Value*) + sizeof(VunString) + sizeof(short))));
    types = reinterpret_cast<Value**>(block);
    std::fill(types, types + n, nullptr);
    names = reinterpret_cast<VunString*>(block + n * sizeof(Value*));
    // The block is raw memory, so the strings must be constructed before anything is assigned to
    // them. All n are constructed, not just those that will be used, and the destructor relies on
    // that by destroying room_ of them.
    std::uninitialized_default_construct(names, names + n);
    flags = reinterpret_cast<unsigned short*>(block + n * (sizeof(Value*) + sizeof(VunString)));
    std::fill(flags, flags + n, 0);
    room_ = room;
}

void FuncTemplate::widen(int room) {
    if (room <= room_) return;
    // The larger block is filled first and then swapped in, so the temporary leaves with the old
    // block and frees it. room_ has to be swapped along with the pointers, since the temporary
    // destroys as many strings as its room_ says.
    FuncTemplate wider(room);
    std::copy(types, types + nParams, wider.types);
    std::move(names, names + nParams, wider.names);
    std::copy(flags, flags + nParams, wider.flags);
    std::swap(types, wider.types);
    std::swap(names, wider.names);
    std::swap(flags, wider.flags);
    std::swap(room_, wider.room_);
}

FuncTemplate::~FuncTemplate() {
    if (types == nullptr) return;
    // The strings need explicit destruction because the block was obtained without constructors.
    // types points at the start of that block, so the single delete that follows returns all three
    // arrays.
    std::destroy(names, names + room_);
    ::operator delete(static_cast<void*>(types));
}

// ---- TemplateList ------------------------------------------------------------------------------

TemplateList::~TemplateList() { FreeAll(); }

// The list stores untyped pointers; without the cast the FuncTemplate destructor would not run and
// the parameter block would be lost.
void TemplateList::FreeItem(void* item) { delete static_cast<FuncTemplate*>(item); }

// ---- BuildFunctionValue ------------------------------------------------------------------------

BuildFunctionValue::BuildFunctionValue(const VunString& name, BuiltinHandler handler,
                                       const char* templateText, ClassValue** classes,
                                       IndexedVunObjects* objects, unsigned flags, VType type)
    : BuildFunctionValue(name, nullptr, flags, type) {
    addTemplate(handler, templateText, classes, objects, false, true);
}

BuildFunctionValue* BuildFunctionValue::withLiteralTemplate(const VunString& name,
                                                            BuiltinHandler handler,
                                                            const char* templateText,
                                                            ClassValue** classes,
                                                            IndexedVunObjects* objects) {
    // A null handler makes the constructor add no template, so the only one is the text handed
    // over on the next line, which is kept for parsing on first use. No reference is taken on the
    // returned object.
    auto* made = new BuildFunctionValue(name, nullptr);
    made->addTemplateWhenUsed(handler, templateText, classes, objects, false, true);
    return made;
}

BuildFunctionValue::BuildFunctionValue(const VunString& name, BuiltinHandler handler,
                                       unsigned flags, VType type)
    : RunableObjectValue(name, flags, type) {
    if (handler != nullptr) addTemplate(handler, "", nullptr, nullptr, false, true);
}

BuildFunctionValue::~BuildFunctionValue() { releaseHeldTypes(); }

void BuildFunctionValue::releaseHeldTypes() {
    for (int r = 0; r < templates.count; ++r) {
        FuncTemplate* t = templates.record(r);
        for (int j = 0; j < t->nParams; ++j) {
            // Only slots marked kHeld own a reference; the others are borrowed. The mark is
            // cleared before the release, so a second pass, as when leaveAtExit is followed by the
            // destructor, finds nothing left to release.
            if ((t->flags[j] & FuncTemplate::kHeld) == 0) continue;
            t->flags[j] &= ~FuncTemplate::kHeld;
            t->types[j]->release();
        }
    }
}

// Refuses as soon as the built-in has anything beyond its templates that needs real destruction or
// unregistering, such as options, a linked value or parameters. A refusal changes nothing. On true
// the held template types have already been released, so the built-in must not be called
// afterwards.
bool BuildFunctionValue::leaveAtExit() {
    if (options != nullptr || header != nullptr || changeHandler != nullptr ||
        itemChangeHandler != nullptr || attlist() != nullptr || hasFlag(kFlagHasId) ||
        linkedValue != nullptr || !params.empty())
        return false;
    releaseHeldTypes();
    return true;
}

int BuildFunctionValue::numLocalRwords() { return static_cast<int>(localRwords.size()); }

int BuildFunctionValue::addLocalRword(const char* word, int id) {
    int given = rwords().addRword(word, id, true);
    if (given < 0) return given;
    // The ids are kept sorted and without duplicates because isLocalRword uses a binary search.
    // With 3 and 9 present, 5 goes in at index 1, and adding 5 again changes nothing. A negative
    // id from the word table is passed back as the failure and not stored.
    auto at = std::lower_bound(localRwords.begin(), localRwords.end(), given);
    if (at == localRwords.end() || *at != given) localRwords.insert(at, given);
    return given;
}

void BuildFunctionValue::addLocalRwords(const char* text) {
    Scaner scanner(text, nullptr, true);
    for (;;) {
        Lexem token = scanner.getLexem(false);
        if (token.kind == LexEnd) break;
        addLocalRword(token.AsString().cs(), -1);
    }
}

void BuildFunctionValue::_addLocalRwords_(const char* text, ...) {
    va_list ids;
    va_start(ids, text);
    Scaner scanner(text, nullptr, true);
    for (;;) {
        Lexem token = scanner.getLexem(false);
        if (token.kind == LexEnd) break;
        // One int is taken from the variable arguments for each lexeme of the text, whatever its
        // kind. A text that scans to three lexemes needs three ints after it; with fewer the
        // behaviour is undefined, and the compiler cannot check it.
        addLocalRword(token.AsString().cs(), va_arg(ids, int));
    }
    va_end(ids);
}

CollectionValue* BuildFunctionValue::optionCollection() {
    // The collection is created on first demand and held by one reference. Even reading an unknown
    // key through At creates it, whereas isOptionWord and the text functions test options for null
    // and leave it uncreated.
    if (options == nullptr) {
        options = new CollectionValue(0, nullptr, kOrdinaryFlags);
        options->addRef();
    }
    return static_cast<CollectionValue*>(options);
}

void BuildFunctionValue::addOptionalArg(const char* name, Value* v) {
    optionCollection()->Insert(v, name, -1, false);
}

namespace {

// Splits `text` at the byte `separator` (blank: runs of blanks) into words.
std::vector<VunString> splitWords(const char* text, char separator) {
    // Blank-separated text yields no empty words: "a  b " gives a and b, and an empty text gives
    // none. Any other separator keeps empty words, so "x||y" split at the bar gives x, an empty
    // word and y, and an empty text gives one empty word.
    std::vector<VunString> words;
    const char* p = text;
    for (;;) {
        if (separator == ' ') {
            while (*p == ' ') ++p;
            if (*p == '\0') break;
        }
        const char* end = std::strchr(p, separator);
        if (end == nullptr) end = p + std::strlen(p);
        words.emplace_back(p, static_cast<int>(end - p));
        if (*end == '\0') break;
        p = end + 1;
    }
    return words;
}

}  // namespace

bool BuildFunctionValue::addSearchPath(const char* paths, const char* from) {
    std::vector<VunString> added = splitWords(paths, ' ');
    searchPaths.insert(searchPaths.end(), added.begin(), added.end());
    if (from == nullptr) return true;
    std::vector<VunString> texts = splitWords(from, '|');
    // Each added path gets the text at the same position, and the last text serves the paths left
    // over: three paths with "x|y" get x, y, y. An empty last text ends the assignment instead, so
    // "x|" describes the first path alone. Empty texts further forward are stored to keep the
    // positions in step.
    for (size_t k = 0; k < added.size() && !texts.empty(); ++k) {
        const VunString& text = texts[std::min(k, texts.size() - 1)];
        if (k >= texts.size() - 1 && text.length() == 0) break;
        searchFrom.push_back(text);
    }
    return true;
}

Value* BuildFunctionValue::getDefArg(int) { return nullptr; }

// Records still kept as text hold no defaults yet, so only the parsed ones
// are looked at.
bool BuildFunctionValue::isDefaultArgument(const Value* v) const {
    for (int r = 0; r < templates.count; ++r) {
        const FuncTemplate* t = templates.record(r);
        // Defaults are recognised by identity, not by content: a caller's value that merely equals
        // a default is not taken for one.
        for (int j = 0; j < t->nParams; ++j)
            if ((t->flags[j] & FuncTemplate::kHasDefault) != 0 && t->types[j] == v) return true;
    }
    return false;
}

bool BuildFunctionValue::ReorderByType() { return reorder; }

// Built-in functions leave a result, unlike the base callable, and CommandValue turns the answer
// back to false.
bool BuildFunctionValue::pushResult() { return true; }

int BuildFunctionValue::name2index(const char* name, int ambiguous) {
    // Templates still held as text have no names yet, so they must be parsed before the search or
    // their parameters would be missed.
    parseKeptTemplates();
    int found = -1;
    for (int r = 0; r < templates.count; ++r) {
        FuncTemplate* t = templates.record(r);
        for (int j = 0; j < t->nParams; ++j) {
            if (!(t->names[j] == name)) continue;
            // The same name may recur in several templates as long as its position agrees. With
            // templates (a,b) and (b,c), "a" gives 1 and "c" gives 2, but "b" stands at 2 and at
            // 1, so the caller's ambiguous value is returned.
            if (found != -1 && found != j + 1) return ambiguous;
            found = j + 1;
        }
    }
    return found;
}

int BuildFunctionValue::size(int, int) { return -1; }

Value* BuildFunctionValue::At(Value* index, Interpreter* I) {
    const VunString* text = indexText(index);
    if (text == nullptr) return nullptr;
    if (*text == "options") {
        CollectionValue* collection = optionCollection();
        // The caller receives a reference of its own, separate from the one the built-in keeps, so
        // releasing the result does not destroy the options.
        collection->addRef();
        return collection;
    }
    if (*text == "attlist") return Value::at("attlist");
    return optionCollection()->At(index, I);
}

bool BuildFunctionValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    const VunString* text = indexText(index);
    if (text != nullptr && *text == "attlist") return Value::set_at("attlist", v);
    return optionCollection()->setIndValue(index, v, I);
}

int BuildFunctionValue::isLocalRword(const char* word) {
    // The shared word table supplies the id, and the list of this built-in decides whether it
    // counts here. A word known elsewhere but not registered for this built-in gives -1, just like
    // an unknown one.
    int id = rwords().getRWordID(word);
    if (id < 0) return -1;
    return std::binary_search(localRwords.begin(), localRwords.end(), id) ? id : -1;
}

int BuildFunctionValue::isOptionWord(const char* word) {
    return options != nullptr ? options->name2index(word, 0) : -1;
}

// Tries the paths in order and returns the 0-based index of the first whose value lists the word
// among its names, or -1. found and count are written only on a match. If a path was reached
// through two parts, the word becomes parts[2] and count becomes 3, so the caller's array needs
// room for one more entry than the path.
int BuildFunctionValue::isInSearchPath(const char* word, Value*& found, int& count,
                                       VunString* parts, bool) {
    Interpreter* I = Current_Interpreter;
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->objects == nullptr) return -1;
    for (size_t p = 0; p < searchPaths.size(); ++p) {
        Value* object = nullptr;
        int n = 0;
        Value* v = context->objects->atVar(searchPaths[p].cs(), object, n, parts);
        if (v == nullptr) continue;
        ValueRef names(v->Name("", false, I));
        if (!names || names->type() != VTSarray) continue;
        const StringArray& list = static_cast<SarrayValue*>(names.get())->storage();
        for (int k = 0; k < list.size; ++k) {
            if (!(list.data[k] == word)) continue;
            // The parts lead from the path's first object, not from the
            // value they reach.
            found = object;
            count = n;
            if (parts != nullptr) parts[count] = word;
            ++count;
            return static_cast<int>(p);
        }
    }
    return -1;
}

Value* BuildFunctionValue::Name(const char* pattern, bool, Interpreter*) {
    return optionCollection()->Name(pattern, false, nullptr);
}

namespace {

// Pushes a bound object on the this-stack for the length of one call.
class ThisBinding {
public:
    ThisBinding(Value* object, Interpreter* I) : stack_(valueContext(I)->thisStack) {
        // Nothing is pushed for a null object or for one already on top, and pushed_ then stays
        // false so that the destructor leaves the stack alone. Otherwise the added reference keeps
        // the object alive through the call, even if the handler drops every other one.
        if (object == nullptr || (!stack_->isEmpty() && stack_->top() == object)) return;
        object->addRef();
        stack_->push(object);
        pushed_ = true;
    }
    ~ThisBinding() {
        if (pushed_) stack_->pop()->release();
    }
    ThisBinding(const ThisBinding&) = delete;
    ThisBinding& operator=(const ThisBinding&) = delete;
    bool pushed() const { return pushed_; }

private:
    VunStack<Value*>* stack_;
    bool pushed_ = false;
};

bool isVariable(Value* v) { return v->type() == VTLocalVariable || v->type() == VTGlobalVariable; }

// The argument list a built-in works on: a copy of the caller's entries
// with room for the defaults that the template search appends. The caller's
// array is never written, so a caller may pass exactly its n entries, held
// or borrowed. The entries are borrowed too, but for the containers made in
// place of selections, whose references the list keeps until the call ends.
class CallList {
public:
    CallList(int n, Value** arguments) : count_(n) {
        if (n > FuncTemplate::kMaxParams) {
            // Beyond the inline limit a single heap array serves both purposes: the first n places
            // hold the arguments and the next n the containers made from selections. At most one
            // container is made per argument, so the second half cannot overflow.
            spill_ = std::make_unique<Value*[]>(2 * static_cast<size_t>(n));
            items_ = spill_.get();
            made_ = items_ + n;
        }
        std::copy(arguments, arguments + n, items_);
    }
    ~CallList() {
        while (nMade_ > 0) made_[--nMade_]->release();
    }
    CallList(const CallList&) = delete;
    CallList& operator=(const CallList&) = delete;

    Value** data() { return items_; }
    // The number of entries; the template search raises it.
    int& count() { return count_; }

    // Replaces selection arguments (given directly or held by a variable) by
    // the containers they select; false when one selects nothing.
    bool materialiseSelections(int n, Interpreter* I) {
        for (int k = 0; k < n; ++k) {
            Value* selection = items_[k];
            // A variable is looked through to find a selection inside it, but the variable itself
            // is not changed; only the list entry is replaced. Entries must not be null, since
            // their type is read without a test.
            if (isVariable(selection)) selection = selection->getValue(I);
            if (selection == nullptr || selection->type() != VTSelection) continue;
            Value* made = selection->getValue(I);
            if (made == nullptr) return false;
            made->addRef();
            made_[nMade_++] = made;
            items_[k] = made;
        }
        return true;
    }

private:
    Value* inline_[FuncTemplate::kMaxParams];
    Value* inlineMade_[FuncTemplate::kMaxParams];
    Value** items_ = inline_;
    Value** made_ = inlineMade_;
    int count_;
    int nMade_ = 0;
    std::unique_ptr<Value*[]> spill_;
};

// Gives every variable at a position of `changes` a private copy of a value
// it shares, before the handler changes that value in place.
void unshareChanged(unsigned changes, int n, Value** arguments, Interpreter* I) {
    // The mask is consulted for positions 0 to 30 only, so a handler that changes a later argument
    // in place gets no private copy from here.
    const int last = std::min(n, 31);
    for (int k = 0; k < last; ++k) {
        if ((changes & BuildFunctionValue::changesArgument(k)) != 0 && isVariable(arguments[k]))
            arguments[k]->Unlink(I);
    }
}

}  // namespace

Value* BuildFunctionValue::run(int n, Value** callerArguments, Interpreter* I) {
    return runCall(n, callerArguments, I, nullptr);
}

Value* BuildFunctionValue::runRecorded(int n, Value** callerArguments, Interpreter* I,
                                       BuiltinCallSite& site) {
    return runCall(n, callerArguments, I, &site);
}

Value* BuildFunctionValue::runCall(int n, Value** callerArguments, Interpreter* I,
                                   BuiltinCallSite* site) {
    // The binding and the argument list are locals of the whole call, so the linked object stays
    // on the this-stack and the replaced selections stay alive until the handler has returned and
    // its result has been retained.
    ThisBinding binding(linkedValue, I);
    CallList list(n, callerArguments);
    Value** arguments = list.data();
    if (!hasFlag(kFlagKeepSelections) && !list.materialiseSelections(n, I)) return nullptr;
    // Unless the built-in opts out, a null first argument becomes the result at once, with a
    // reference for the caller, and neither the template search nor the handler runs. A first
    // argument that yields no value at all fails the call instead.
    if (!hasFlag(kFlagNullFirstArgRuns) && n > 0) {
        Value* first = arguments[0]->getValue(I);
        if (first == nullptr) return nullptr;
        if (first->type() == VTNull) {
            first->addRef();
            return first;
        }
        // A value made by getValue (a kept selection's) is not kept.
        dropTemporary(first, arguments[0]);
    }
    // This is a reference into the list: the search appends defaults behind the caller's arguments
    // and raises the count, so the handler sees the completed number. Two arguments and one
    // default make it 3.
    int& count = list.count();
    // Stays false when the reordering search is used, so such calls are not remembered at their
    // call place.
    bool byTypes = false;
    BuiltinHandler handler = reorder ? searchTemplateReorder(count, arguments, I)
                                     : chooseTemplate(count, arguments, I, byTypes);
    if (handler == nullptr) {
        vun_wrer("can not find suitable function template\n");
        return nullptr;
    }
    if (site != nullptr && byTypes)
        rememberAtSite(*site, handler, n, callerArguments, count, arguments, I);
    return runHandler(handler, count, arguments, I);
}

Value* BuildFunctionValue::runHandler(BuiltinHandler handler, int count, Value** arguments,
                                      Interpreter* I) {
    if (!valueContext(I)->breset()) {
        vun_wrer("buffer allocation failed\n");
        return nullptr;
    }
    // This must come after the template search and before the handler, because the positions are
    // those of the final argument list and the handler writes straight into the values.
    if (changes != 0) unshareChanged(changes, count, arguments, I);
    Value* result = handler(count, arguments, I);
    // The reference is added before the caller's argument list lets go of its containers. A
    // handler may thus return one of its own arguments, and the caller of run owns one reference
    // on any non-null result.
    if (result != nullptr) result->addRef();
    return result;
}

void BuildFunctionValue::rememberAtSite(BuiltinCallSite& site, BuiltinHandler handler, int n,
                                        Value** callerArguments, int count, Value** chosen,
                                        Interpreter* I) {
    // The record is invalid while its generation is 0. It is cleared first and set last, so each
    // early return, even one after some types have been stored, leaves a record that is not taken
    // for a complete one.
    site.generation_ = 0;
    // A linked value rules out remembering because runAt goes straight to the handler and does not
    // bind anything on the this-stack.
    if (site.callee_ != this || linkedValue != nullptr || n > BuiltinCallSite::kArgs) return;
    for (int k = 0; k < n; ++k) {
        // The search saw what each argument stands for, which the call
        // place compares.
        const VType held = BuiltinCallSite::siteKind(callerArguments[k], I);
        // An entry that differs from what the caller passed was replaced during this call, for
        // example by the container of a selection. The replacement belongs to this call alone and
        // says nothing about the next one.
        if (held == VTUnknown || chosen[k] != callerArguments[k]) return;
        site.passed_[k] = callerArguments[k]->type();
        site.held_[k] = held;
    }
    // Only the entries the search appended are kept. With n = 2 and count = 4, chosen[2] and
    // chosen[3] become the two stored defaults.
    std::copy(chosen + n, chosen + count, site.defaults_);
    site.n_ = n;
    site.count_ = count;
    site.handler_ = handler;
    site.generation_ = templateGeneration_;
}

Value* BuildFunctionValue::runAt(BuiltinCallSite& site, int n, Value** arguments, Interpreter* I) {
    // The short way omits the selection and null-first-argument steps of runCall. That holds
    // because siteKind remembers neither nulls nor selections, so an argument of such a kind fails
    // the comparison and takes the full call, which also refreshes the record.
    if (!takesSiteChoice(site) || !site.fits(n, arguments, I))
        return runCall(n, arguments, I, &site);
    // Unlike run, this writes into the caller's array: defaults go in from arguments[n] on, so the
    // array needs room beyond its n entries. For n = 2 and count_ = 4, places 2 and 3 are
    // overwritten.
    std::copy(site.defaults_, site.defaults_ + (site.count_ - n), arguments + n);
    return runHandler(site.handler_, site.count_, arguments, I);
}

// ---- BuiltinCallSite ---------------------------------------------------------------------------

BuiltinCallSite::~BuiltinCallSite() {
    if (callee_ != nullptr) callee_->release();
}

void BuiltinCallSite::aim(BuildFunctionValue* b) {
    // The remembered choice is dropped even when the callee stays the same. The new callee is
    // retained and stored before the former is released, so a destruction set off by that release
    // already finds the site pointing at the new one.
    generation_ = 0;
    if (b == callee_) return;
    if (b != nullptr) b->addRef();
    BuildFunctionValue* former = callee_;
    callee_ = b;
    if (former != nullptr) former->release();
}

bool BuiltinCallSite::fits(int n, Value** arguments, Interpreter* I) const {
    if (n != n_) return false;
    for (int k = 0; k < n; ++k) {
        Value* a = arguments[k];
        // Both the argument's own type and that of the value behind it must match. A local
        // variable that held an integer when remembered no longer fits once it holds a string,
        // although its own type is unchanged.
        if (a->type() != passed_[k]) return false;
        // The kinds remembered are those `siteKind` gives, so the same type
        // is one of them.
        const Value* v = argumentValue(a, I);
        if (v == nullptr || v->type() != held_[k] || v->hasFlag(kFlagReference)) return false;
    }
    return true;
}

VType BuiltinCallSite::siteKind(Value* argument, Interpreter* I) {
    const Value* v = argumentValue(argument, I);
    if (v == nullptr || v->hasFlag(kFlagReference)) return VTUnknown;
    // The types whose every value reads as itself (no `getValue` of their
    // own) and is never a selection, a link or a view.
    switch (const VType type = v->type()) {
    case VTInteger:
    case VTLong:
    case VTReal:
    case VTString:
    case VTLogical:
    case VTDate:
    case VTRword:
    case VTIarray:
    case VTRarray:
    case VTSarray:
    case VTLarray:
    case VTMatrix:
    case VTTable:
    case VTCollection: return type;
    default: return VTUnknown;
    }
}

namespace {

// Appends "name=default,..." of the options collection `options` (the
// defaults as short texts) followed by `tail`, behind `head`; nothing when
// there are no options (`options` null or empty).
void appendOptionList(VunString& text, Value* options, const char* head, const char* tail) {
    if (options == nullptr) return;
    CollectionValue* opts = static_cast<CollectionValue*>(options);
    int nOptions = opts->size(0, 0);
    if (nOptions <= 0) return;
    text += head;
    for (int k = 1; k <= nOptions; ++k) {
        if (k > 1) text += ",";
        // nameAt counts from 0 while at counts from 1, so for k = 1 the pair is nameAt(0) and
        // at(1). The item is adopted, which means its reference is given back at the end of each
        // round.
        text += opts->nameAt(k - 1);
        text += "=";
        ValueRef item = ValueRef::adopt(opts->at(k, nullptr));
        if (item) text += item->asShortString(nullptr);
    }
    text += tail;
}

// The short text of one template parameter: an option-word default as the
// word, a class as its type code ("_" for the class of any type, and for a
// class the table did not know), any other default between single quotes.
void appendTemplateParam(VunString& text, const FuncTemplate& t, int j) {
    const bool optional = (t.flags[j] & FuncTemplate::kOptional) != 0;
    if (optional) text += "[";
    Value* slot = t.types[j];
    // The null test has to come first, since the other branches read the slot's type. An optional
    // parameter of any type comes out as "[_]".
    if (slot == nullptr) {
        text += "_";
    } else if (slot->type() == VTRword) {
        text += static_cast<RWordValue*>(slot)->name;
    } else if (slot->type() == VTClass) {
        const char code = static_cast<char>(static_cast<ClassValue*>(slot)->typeCode);
        text += code == 0 ? VunString("_") : VunString(&code, 1);
    } else {
        text += "'";
        text += slot->asString(nullptr, nullptr);
        text += "'";
    }
    if (optional) text += "]";
}

// The built-ins whose short text is being made, innermost last. A script
// may store a built-in among the options of itself or of another built-in
// whose options lead back to it: such a built-in is then shown by its name
// alone instead of being expanded again without end.
class ShownNow {
public:
    explicit ShownNow(const BuildFunctionValue* shown) : open_(!isOpen(shown)) {
        // Only the outermost guard for a built-in adds an entry, and only that one removes it. If
        // A has option b = B and B has option a = A, the inner A finds itself listed and returns
        // just "A", leaving the outer entry in place.
        if (open_) stack().push_back(shown);
    }
    ~ShownNow() {
        if (open_) stack().pop_back();
    }
    ShownNow(const ShownNow&) = delete;
    ShownNow& operator=(const ShownNow&) = delete;
    // False when the built-in's text is being made further out.
    bool open() const { return open_; }

private:
    static std::vector<const BuildFunctionValue*>& stack() {
        // The list is separate for each thread, so text being made on one thread does not shorten
        // the text of the same built-in on another.
        thread_local std::vector<const BuildFunctionValue*> shown;
        return shown;
    }
    static bool isOpen(const BuildFunctionValue* shown) {
        const auto& now = stack();
        return std::find(now.begin(), now.end(), shown) != now.end();
    }
    bool open_;
};

}  // namespace

VunString BuildFunctionValue::asShortString(char*) {
    const ShownNow shown(this);
    if (!shown.open()) return name;
    parseKeptTemplates();
    VunString text = name;
    text += "(";
    // Templates follow each other as bracketed groups. A function f whose first template has a
    // required and an optional parameter of any type, and whose second has one required, reads
    // "f(_,[_])(_);", while one without templates reads "f();".
    for (int r = 0; r < templates.count; ++r) {
        if (r > 0) text += ")(";
        const FuncTemplate* t = templates.record(r);
        for (int j = 0; j < t->nParams; ++j) {
            if (j > 0) text += ",";
            appendTemplateParam(text, *t, j);
        }
    }
    text += ");";
    appendOptionList(text, options, " # Options: [", "]");
    return text;
}

VunString BuildFunctionValue::HintString() {
    VunString hint;
    appendOptionList(hint, options, "  Options: [", "]\n");
    hint += helpText;
    VunString lines;
    for (size_t p = 0; p < searchPaths.size(); ++p) {
        // Paths that contain the built-in's own name are left out of the list. The heading is
        // added only if some line remains, so a built-in with none but such paths shows no
        // redefinition section.
        if (std::strstr(searchPaths[p].cs(), name.cs()) != nullptr) continue;
        lines += "  ";
        if (p < searchFrom.size()) {
            lines += "'";
            lines += searchFrom[p];
            lines += "' from ";
        }
        lines += searchPaths[p];
        if (p + 1 < searchPaths.size()) lines += "\n";
    }
    if (lines.length() > 0) {
        hint += "\nRedefinition:\n";
        hint += lines;
    }
    return hint;
}

void BuildFunctionValue::show(const char*, const char*, const char*, bool) {
    VunString hint = HintString();
    vunOutWrite(hint.cs(), hint.length());
}

// ---- CommandValue ------------------------------------------------------------------------------

CommandValue::CommandValue(const VunString& name, BuiltinHandler handler, const char* templateText,
                           ClassValue** classes, IndexedVunObjects* objects, unsigned flags)
    : BuildFunctionValue(name, handler, templateText, classes, objects, flags, VTCommand) {}

CommandValue::CommandValue(const VunString& name, unsigned flags)
    : BuildFunctionValue(name, nullptr, flags, VTCommand) {}

bool CommandValue::pushResult() { return false; }

bool leaveBuiltinAtExit(Value* v) {
    if (v == nullptr || v->refCount() != 1 || (v->type() != VTFunction && v->type() != VTCommand))
        return false;
    // The exact class is compared, not just the type code, because a derived class could own more
    // than leaveAtExit checks. It also makes the static_cast below valid. A count other than 1
    // means someone else still holds the built-in, which must then go the ordinary way.
    const std::type_info& kind = typeid(*v);
    if (kind != typeid(BuildFunctionValue) && kind != typeid(CommandValue)) return false;
    return static_cast<BuildFunctionValue*>(v)->leaveAtExit();
}

// ---- registration from declaration text --------------------------------------------------------

BuildFunctionValue* addCommandFunction(VunObjects* table, const char* declaration, VType kind,
                                       IndexedVunObjects* scope) {
    Scaner scanner(declaration, scope, true);
    Lexem first = scanner.getLexem();
    VunString name = first.kind == LexEnd ? VunString("") : first.AsString();
    // A name written as a constant brings a value with it. The text has been copied into name by
    // now, so that value can be dropped.
    if (first.kind == LexConstant) dropTemporary(first.value);
    if (name.length() == 0) {
        vun_wrer("no function name\n");
        return nullptr;
    }
    BuildFunctionValue* builtin =
        kind == VTFunction ? new BuildFunctionValue(name, nullptr) : new CommandValue(name);
    Lexem next = scanner.getLexem();
    // Options are optional. In "f { width = 80 }" the lexemes after the brace give the name width,
    // the discarded sign and the constant 80, and the closing brace ends the loop, as does the end
    // of the text. Any other lexeme after the name is ignored.
    if (next.AsString() == "{") {
        for (;;) {
            Lexem option = scanner.getLexem();
            if (option.kind == LexEnd) break;
            VunString optionName = option.AsString();
            if (optionName == "}") break;
            scanner.getLexem();  // the "="
            Lexem def = scanner.getLexem();
            Value* v;
            if (def.kind == LexConstant && def.value != nullptr) {
                v = def.value;
            } else if (def.kind == LexClass) {
                v = def.object;
            } else {
                // A default that is neither a constant nor a class, or that is missing because the
                // text ended, still gets a fresh plain value, so the option exists under its name.
                v = new Value(kOrdinaryFlags);
            }
            builtin->addOptionalArg(optionName.cs(), v);
        }
    }
    // The built-in enters the table with its options but with no template, so a handler has to be
    // added to the returned object before it can be called.
    table->Insert(builtin);
    return builtin;
}

BuildFunctionValue* addFunction(VunObjects* table, const char* declaration,
                                IndexedVunObjects* scope) {
    return addCommandFunction(table, declaration, VTFunction, scope);
}

BuildFunctionValue* addCommand(VunObjects* table, const char* declaration, bool reorder,
                               IndexedVunObjects* scope) {
    BuildFunctionValue* command = addCommandFunction(table, declaration, VTCommand, scope);
    // The pointer is null when the declaration had no name; otherwise the flag set here makes
    // runCall use the reordering template search.
    if (command != nullptr) command->reorder = reorder;
    return command;
}
