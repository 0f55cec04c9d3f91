// Callable values: the common base of everything a script can call
// (RunableObjectValue with its parameter records), the built-in functions
// and commands with their argument templates (FuncTemplate records parsed
// from template texts, chosen per call by the arguments), and the script
// functions whose bodies are ranges of the shell's code list, run in a frame
// of the interpreter's local-variable stack.
#pragma once

#include <vector>

#include "base/collect.h"
#include "values/vunobjectvalue.h"

class ClassValue;
class LocalVariableValue;
class VunObjects;
class IndexedVunObjects;
class StringArray;
class Lexem;
template <class T>
class VunStack;

// A built-in routine: (argument count, argument array, interpreter) to a new
// value or null.
using BuiltinHandler = Value* (*)(int n, Value** arguments, Interpreter* I);

// Parameter flag bits of a script function's records.
inline constexpr unsigned short kParamOptional = 1;
inline constexpr unsigned short kParamReference = 2;

// One parameter or local variable of a callable. Copies share the variable
// (one more reference each); destruction releases it.
struct FunctionParam {
    FunctionParam(const VunString& name, LocalVariableValue* variable, unsigned short flags,
                  VType type, int level);
    FunctionParam(const FunctionParam& other);
    FunctionParam& operator=(const FunctionParam& other);
    ~FunctionParam();

    VunString name;
    LocalVariableValue* variable;  // one reference held; may be null
    unsigned short flags;
    VType type;  // declared type code, 0 for any
    int level;   // block level of a local; 0 for parameters
};

// The base of every callable: parameters, the class it is a method of and
// the value it is bound to.
class RunableObjectValue : public VunObjectValue {
public:
    RunableObjectValue(const VunString& name, unsigned flags, VType type);
    // Unregisters from the bound value.
    ~RunableObjectValue() override;

    // ---- operations added ----
    // "class&name" (the class's name empty when there is none).
    virtual VunString full_name();
    // Unless `keepParams`, empties the parameter list.
    virtual void clearData(bool locals, bool keepParams);
    // A copy for a new binding: the callable itself with one more reference.
    virtual Value* MakeCopy();
    // The record at 0-based `i`; null outside.
    virtual FunctionParam* getParam(int i);
    // The parameter of that name; null when none.
    virtual FunctionParam* getParam(const char* name);

    // Appends a parameter unless `name2index` knows the name; true when added.
    bool addParam(const VunString& name, LocalVariableValue* variable, unsigned short flags,
                  VType type);
    // Binds `v` (not counted), registering on it as a safe pointer; with
    // `unregister` the old binding is unregistered first.
    void setLinkedValue(Value* v, bool unregister);
    int paramCount() const { return static_cast<int>(params.size()); }

    // ---- overrides of Value ----
    bool pushResult() override;
    // 1-based position of the parameter; -1 when absent.
    int name2index(const char* name, int start) override;
    // The number of parameters.
    int size(int dimension, int part) override;
    // Unbinds when the bound value goes away; any other pointer gives back
    // the reference it counted.
    void delSafePointer(Value* pointer) override;

    // What a call of a built-in changes in place, in `changes`: bit k (k
    // below 31) the handler's argument k, `kChangesObject` the object of a
    // method call. A variable given there first replaces a value it shares
    // by a private copy, as for an element assignment, so that no other
    // name sees the change; a value nothing else holds is changed where it
    // is. Script functions leave it 0: a by-reference parameter shares the
    // caller's value on purpose.
    static constexpr unsigned kChangesObject = 1u << 31;
    static constexpr unsigned changesArgument(int k) { return 1u << k; }

    std::vector<FunctionParam> params;
    ClassValue* ownerClass = nullptr;  // the class of a method; no reference
    Value* linkedValue = nullptr;      // the bound object; not counted
    unsigned changes = 0;
    unsigned char parentDeleted = 0;

    // What a call's frame needs to know of the parameters, the locals, the
    // parent and the captured cells (`UserFunctionValue::hasPlainFrame`),
    // decided when first asked and forgotten by every change of one of them:
    // each such change calls `forgetFrameFacts`.
    void forgetFrameFacts() {
        frameLead = kFrameUnread;
        bodySkip = kFrameUnread;
        loopLead = kFrameUnread;
    }
    static constexpr int kFrameUnread = -2;
    // The parameters from the first that are untyped and not passed by
    // reference; -1 for a function with a parent or captured cells;
    // `kFrameUnread` when not decided.
    mutable int frameLead = kFrameUnread;
    mutable int frameParams = 0;  // the parameters and
    mutable int frameLocals = 0;  // the locals, when `frameLead` was decided
    // The records at the start of the body that a call whose first
    // parameter has a value passes over (its default's sequence), decided
    // by the instruction loop from the body's first record and forgotten
    // with the facts above: the records of a body change only when the
    // function is defined again, which forgets them. `kFrameUnread` when
    // not decided.
    mutable int bodySkip = kFrameUnread;
    // For a call the instruction loop runs in place, in one test: the lead
    // above when nothing is bound (`linkedValue`), the parent is alive and
    // there is a body, else -1; `frameSlots` the parameters and locals
    // together. `kFrameUnread` when not decided; forgotten with the facts
    // above and by every change of the binding, the parent's life or the
    // body's start (`forgetLoopLead`).
    mutable int loopLead = kFrameUnread;
    mutable int frameSlots = 0;
    void forgetLoopLead() { loopLead = kFrameUnread; }
    // The function's parent (the object it was bound to) is gone.
    void markParentDeleted() {
        parentDeleted = 1;
        forgetLoopLead();
    }
};

// True when `method`, found for a method call, changes the object it is
// called on (every callable of type 'f' is a `RunableObjectValue`).
inline bool changesMethodObject(const Value* method) {
    return method->type() == VTFunction &&
           (static_cast<const RunableObjectValue*>(method)->changes &
            RunableObjectValue::kChangesObject) != 0;
}

// ---- argument templates ----

// One overload: a handler with the parameters of one expanded template.
struct FuncTemplate {
    static constexpr int kMaxParams = 30;
    // Parameter flags.
    static constexpr unsigned short kOptional = 1;
    static constexpr unsigned short kOwnsDefault = 2;
    static constexpr unsigned short kHasDefault = 4;
    // The record holds a reference on the slot (every resolved default).
    static constexpr unsigned short kHeld = 8;

    FuncTemplate() = default;
    // Room for `room` parameters (0 to `kMaxParams`), none of them used yet.
    explicit FuncTemplate(int room);
    int room() const { return room_; }
    // Gives the record room for `room` parameters, keeping those it has.
    void widen(int room);
    // A copy with room for just the parameters `other` uses.
    FuncTemplate(const FuncTemplate& other);
    FuncTemplate& operator=(const FuncTemplate&) = delete;
    ~FuncTemplate();

    BuiltinHandler handler = nullptr;
    int nParams = 0;
    bool strictCount = false;
    bool intRealMix = false;
    // The parameters 0 .. nParams-1, in one block the record owns with room
    // for `room_` (made at once, not as each parameter comes): a program
    // registers over a thousand records, most with a handful of parameters.
    Value** types = nullptr;  // ClassValue, or the default value
    VunString* names = nullptr;
    unsigned short* flags = nullptr;
    VunString text;  // the registered text, on one record per text

private:
    void allocate(int room);
    int room_ = 0;
};

// The overloads of a built-in; frees the records (the held slot values are
// released by the built-in).
class TemplateList : public TCollection {
public:
    TemplateList() : TCollection(4, 4) {}
    ~TemplateList() override;
    void FreeItem(void* item) override;
    FuncTemplate* record(int i) const { return static_cast<FuncTemplate*>(items[i]); }
};

// Room of the argument array a caller hands to a built-in.
inline constexpr int kMaxCallArgs = 30;

class BuildFunctionValue;

// What one call place of the program (a call instruction) remembers of the
// built-in it calls: the overload the search chose there for the kinds of
// the arguments, with the defaults that complete them, so that the next
// calls made there with arguments of the same kinds run that overload's
// handler on the caller's own argument array, without the search. Only
// calls whose choice the argument types decide alone are remembered, with
// at most `kArgs` arguments, each a plain value or a variable holding one
// (`siteKind`): no selection, link, view, absent argument or null. The
// choice holds while the built-in's overloads are those of `generation`.
class BuiltinCallSite {
public:
    static constexpr int kArgs = 8;

    BuiltinCallSite() = default;
    // Releases the callee.
    ~BuiltinCallSite();
    BuiltinCallSite(const BuiltinCallSite&) = delete;
    BuiltinCallSite& operator=(const BuiltinCallSite&) = delete;

    // Makes `b` the callee (one reference, the former one released) with
    // nothing chosen yet.
    void aim(BuildFunctionValue* b);
    // Whether the `n` arguments are of the kinds of the remembered choice.
    bool fits(int n, Value** arguments, Interpreter* I) const;
    // The type of the value `argument` stands for (itself, or what the
    // variable holds) when a call place may key its choice on it: a plain
    // value whose reading gives itself; VTUnknown for anything else.
    static VType siteKind(Value* argument, Interpreter* I);

    BuildFunctionValue* callee() const { return callee_; }

private:
    friend class BuildFunctionValue;

    BuildFunctionValue* callee_ = nullptr;  // one reference
    unsigned generation_ = 0;               // 0: nothing chosen
    int n_ = -1;                            // the arguments of the call
    int count_ = 0;                         // with the defaults
    BuiltinHandler handler_ = nullptr;
    VType passed_[kArgs] = {};  // each argument's own type
    VType held_[kArgs] = {};    // the type of what it stands for
    // The entries at n .. count-1, borrowed from the overload.
    Value* defaults_[FuncTemplate::kMaxParams] = {};
};
// Most brace groups and expansions of one template text.
inline constexpr int kMaxTemplateGroups = 10;
inline constexpr int kMaxTemplateExpansions = 10;

// Expands the "{a|b}" groups of `text` into at most 10 plain texts (the first
// group turning fastest); false when a "{" has no "}" or a limit is passed.
bool splitTemplate(const char* text, VunString* out, int& count);
// Advances the group counters like an odometer; false after the last.
bool get_next_alt(int* counters, const int* sizes, int groups);
// Whether `argument` fits a parameter with slot `slot` and `flags`;
// `useDefault` says the slot's default replaces the argument.
bool argsMatch(Value* slot, Value* argument, unsigned short flags, bool& useDefault, Interpreter* I,
               bool intRealMix);
// The next arrangement of `count` distinct positions out of 1..n
// (lexicographic); false after the last.
bool next_disposition(int* order, int count, int n);

class BuildFunctionValue : public RunableObjectValue {
public:
    // With one overload from `templateText`.
    BuildFunctionValue(const VunString& name, BuiltinHandler handler, const char* templateText,
                       ClassValue** classes, IndexedVunObjects* objects,
                       unsigned flags = kOrdinaryFlags, VType type = VTFunction);
    // With one overload of the empty template when `handler` is not null.
    BuildFunctionValue(const VunString& name, BuiltinHandler handler,
                       unsigned flags = kOrdinaryFlags, VType type = VTFunction);
    // As the first constructor (ordinary flags, a function) for a
    // `templateText` that lives as long as the built-in (a literal): the text
    // waits for the first use where addTemplateWhenUsed allows. The classes
    // and modules registered at start make their methods this way.
    static BuildFunctionValue* withLiteralTemplate(const VunString& name, BuiltinHandler handler,
                                                   const char* templateText, ClassValue** classes,
                                                   IndexedVunObjects* objects = nullptr);
    ~BuildFunctionValue() override;

    // ---- templates ----
    // Appends the overloads of `text`; false (nothing added) after a message.
    bool addTemplate(BuiltinHandler handler, const char* text, ClassValue** classes,
                     IndexedVunObjects* objects, bool strictCount, bool intRealMix);
    // The same at `position` among the parsed records.
    bool addTemplateAt(int position, BuiltinHandler handler, const char* text, ClassValue** classes,
                       IndexedVunObjects* objects, bool strictCount, bool intRealMix);
    // addTemplate for a `text` that lives as long as the built-in (a table's
    // literal). A text whose parse cannot warn and reads nothing that later
    // registrations or scripts change is kept as it is and parsed when the
    // overloads are first needed; any other is parsed now (false: refused,
    // after a message).
    bool addTemplateWhenUsed(BuiltinHandler handler, const char* text, ClassValue** classes,
                             IndexedVunObjects* objects, bool strictCount, bool intRealMix);
    // Parses the texts kept by addTemplateWhenUsed into `templates`, each
    // where it was added among the others; whatever reads `templates` calls
    // it first.
    void parseKeptTemplates() {
        if (!kept_.empty()) parseKept();
    }
    // How many texts wait for their parse.
    int keptTemplateCount() const { return static_cast<int>(kept_.size()); }
    // The handler of the first fitting overload (last record first), the
    // arguments completed with borrowed defaults; null when none fits.
    // `arguments` has room for 30.
    BuiltinHandler searchTemplate(int& n, Value** arguments, Interpreter* I);
    // The same, trying every order of the arguments (at most 30).
    BuiltinHandler searchTemplateReorder(int& n, Value** arguments, Interpreter* I);
    // Whether `v` is the default value of a parameter of an overload: an
    // argument the call left out and the search filled in.
    bool isDefaultArgument(const Value* v) const;
    // Appends the help line of every registered text to the help text.
    void buildPromptHelp();
    // Appends `other`'s local reserved words and copies of its overloads
    // (sharing their slot values, without texts), and its help text.
    void addTemplate(BuildFunctionValue* other);

    // ---- local reserved words, options, search paths ----
    virtual int numLocalRwords();
    virtual int addLocalRword(const char* word, int id);
    virtual void addLocalRwords(const char* text);
    // addLocalRword(word, id) for each word of `text`, the ids taken in
    // order from the further arguments (one int per word).
    virtual void _addLocalRwords_(const char* text, ...);
    virtual void addOptionalArg(const char* name, Value* v);
    // The options collection ('c'), made empty when first asked for: most
    // built-ins have no options, and `options` stays null until one is
    // added or a script reaches the collection.
    CollectionValue* optionCollection();
    virtual bool addSearchPath(const char* paths, const char* from);
    virtual Value* getDefArg(int i);

    // ---- overrides ----
    bool ReorderByType() override;
    bool pushResult() override;
    // Position of the parameter in the overloads; `ambiguous` when it
    // differs between them; -1 when none has it.
    int name2index(const char* name, int ambiguous) override;
    int size(int dimension, int part) override;
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using Value::setIndValue;
    int isLocalRword(const char* word) override;
    int isOptionWord(const char* word) override;
    int isInSearchPath(const char* word, Value*& found, int& count, VunString* parts,
                       bool flag) override;
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    Value* run(int n, Value** arguments, Interpreter* I) override;
    using Value::run;
    // `run` for a call made at `site`, whose callee this is: the same steps
    // and answer; when the call may take the short way next time, the site
    // remembers the overload chosen.
    Value* runRecorded(int n, Value** arguments, Interpreter* I, BuiltinCallSite& site);
    // Whether the site's remembered choice may run this call (the arguments
    // already seen to fit it): the site's callee is this built-in, the
    // choice was made for the overloads it has now, in argument order, and
    // it has no bound value.
    bool takesSiteChoice(const BuiltinCallSite& site) const {
        return site.callee_ == this && site.generation_ == templateGeneration_ &&
               linkedValue == nullptr && !reorder;
    }
    // The call at `site` of its callee, this built-in, on the caller's
    // `n` arguments (an array with room for 30): when the remembered choice
    // may run it (`takesSiteChoice` and `fits`), the choice's defaults are
    // put after the arguments and the steps of `run` that follow the choice
    // of the overload run; otherwise `runRecorded`.
    Value* runAt(BuiltinCallSite& site, int n, Value** arguments, Interpreter* I);
    VunString HintString() override;
    // The name, then the parameters of each overload in registration order:
    // "Foo(s)(i,[r]);" (see `appendTemplateParam`), then " # Options: [...]"
    // with every option and its default when there are options.
    VunString asShortString(char* format) override;
    void show(const char* name, const char* format, const char* format2, bool header) override;

    // At the end of the process (LeaveBuiltinsAtExit): when this built-in
    // holds nothing but its own memory — no options collection, header,
    // handlers, attribute list, value id, bound value or parameters — drops
    // the references its overloads hold on classes and defaults and answers
    // true: the caller then leaves the rest for the process's end instead
    // of destroying it. False, with nothing changed, otherwise.
    bool leaveAtExit();

    // The overloads, every kept text parsed.
    TemplateList& overloads() {
        parseKeptTemplates();
        return templates;
    }

    std::vector<int> localRwords;        // sorted ids, no duplicates
    std::vector<VunString> searchPaths;  // dotted preference names
    std::vector<VunString> searchFrom;   // texts parallel to searchPaths
    VunString helpText;
    bool reorder = false;

private:
    // The parsed overloads; the member functions that read them parse the
    // kept texts first, the rest of the program reads them by overloads().
    TemplateList templates;

    // A template text waiting for its parse, with what addTemplate takes.
    struct KeptTemplate {
        BuiltinHandler handler;
        const char* text;
        ClassValue** classes;
        int position;  // the count of parsed records when it was added
        bool strictCount;
        bool intRealMix;
    };
    void parseKept();
    std::vector<KeptTemplate> kept_;  // in registration order

    // Releases the classes and defaults the overloads hold, once.
    void releaseHeldTypes();

    // Parses one expansion into `record`; false after a message.
    bool parseExpansion(const VunString& text, FuncTemplate* record, ClassValue** classes,
                        IndexedVunObjects* objects);
    // The default of `word` for a parameter; null after the warning.
    Value* resolveDefault(const Lexem& token, const VunString& text, IndexedVunObjects* objects,
                          unsigned short& flags);
    // With `typesFit` the argument types are known to fit the record (a
    // choice remembered for them) and only the defaults are filled in.
    bool fitsInOrder(FuncTemplate* t, int n, Value** trial, int& count, Interpreter* I,
                     bool typesFit = false);
    bool fitsReordered(FuncTemplate* t, int n, Value** arguments, Value** trial, int& count,
                       Interpreter* I);

    // Calls with at most this many arguments remember their overload.
    static constexpr int kChoiceArgs = 8;
    // The types of a call's arguments as the overload search sees them
    // (each argument read through its variable).
    struct ArgumentTypes {
        int n = 0;
        VType types[kChoiceArgs] = {};
        bool operator==(const ArgumentTypes& o) const {
            if (n != o.n) return false;
            for (int k = 0; k < n; ++k)
                if (types[k] != o.types[k]) return false;
            return true;
        }
    };
    // The overload the search chose for one list of argument types; valid
    // while the overloads are those of `generation`.
    struct TemplateChoice {
        unsigned generation = 0;  // 0: empty
        ArgumentTypes key;
        FuncTemplate* record = nullptr;
        int position = -1;           // of the record in `templates`
        bool fillsDefaults = false;  // the arguments need the record's defaults
    };
    // The argument types of a call; false when the fit of an overload may
    // depend on more than the types (a selection, a class value, too many
    // arguments), so nothing is remembered for the call.
    static bool argumentTypes(int n, Value** arguments, Interpreter* I, ArgumentTypes& key);
    // `searchTemplate`, telling in `byTypes` whether the argument types
    // alone decided the choice.
    BuiltinHandler chooseTemplate(int& n, Value** arguments, Interpreter* I, bool& byTypes);
    // The steps of `run`, remembering the choice at `site` when there is
    // one; then the steps after the choice (`runHandler`).
    Value* runCall(int n, Value** arguments, Interpreter* I, BuiltinCallSite* site);
    Value* runHandler(BuiltinHandler handler, int count, Value** arguments, Interpreter* I);
    // Remembers at `site` the choice of `handler` for the caller's `n`
    // arguments, completed in `chosen` up to `count`, when the call may
    // take the short way.
    void rememberAtSite(BuiltinCallSite& site, BuiltinHandler handler, int n,
                        Value** callerArguments, int count, Value** chosen, Interpreter* I);
    // A number no other state of the overloads of any built-in has had.
    static unsigned newTemplateGeneration();
    // Changed whenever the overloads change, so that no remembered choice
    // outlives them; unique among all built-ins, so that a call place
    // never takes one built-in's choice for another's.
    unsigned templateGeneration_ = newTemplateGeneration();
    TemplateChoice choices_[2];
    int nextChoice_ = 0;
};

// Places the default of parameter `index` of overload `overload` at position
// `count` of `arguments` (the previous parameter's default when the argument
// before has that default's type code), with one reference; raises `count`
// and records it in `positions`.
void setDefaultArg(TemplateList& templates, Value** arguments, int& count, int& positions,
                   int overload, int index);

// The help line of one template text of `function`.
VunString template2helpString(const char* text, BuildFunctionValue* function);

// A built-in command (type '#'): the same as a built-in function, pushing
// no result.
class CommandValue : public BuildFunctionValue {
public:
    CommandValue(const VunString& name, BuiltinHandler handler, const char* templateText,
                 ClassValue** classes, IndexedVunObjects* objects, unsigned flags = kOrdinaryFlags);
    explicit CommandValue(const VunString& name, unsigned flags = kOrdinaryFlags);
    bool pushResult() override;
};

// At the end of the process (LeaveBuiltinsAtExit): true when `v` is a
// built-in function or command (of these two classes themselves: a class
// derived from them, a module's, may do more in its destructor) that only
// its caller holds and that leaveAtExit leaves; the caller then drops it
// without releasing it.
bool leaveBuiltinAtExit(Value* v);

// Registers a built-in function (`kind` 'f') or command from its declaration
// text "name {option=default ...}" into `table`, scanned with `scope`'s
// names; the built-in, or null after "no function name\n".
BuildFunctionValue* addCommandFunction(VunObjects* table, const char* declaration, VType kind,
                                       IndexedVunObjects* scope);
BuildFunctionValue* addFunction(VunObjects* table, const char* declaration,
                                IndexedVunObjects* scope);
BuildFunctionValue* addCommand(VunObjects* table, const char* declaration, bool reorder,
                               IndexedVunObjects* scope);

// ---- script functions ----

class Values;

class UserFunctionValue : public RunableObjectValue {
public:
    static constexpr int kNoBody = 0x7fffffff;

    UserFunctionValue(int bodyStart, const VunString& name, unsigned flags = kOrdinaryFlags,
                      VType type = VTFunction);
    ~UserFunctionValue() override;

    virtual bool isExternal();
    virtual bool addLocal(const VunString& name, LocalVariableValue* variable, int level);

    // The local (declared at a level not above `level`, last first), else
    // the parameter of that name; null when none.
    LocalVariableValue* getVar(const char* name, int level);
    LocalVariableValue* getBlockVar(const char* name, int level);
    // The variables of the parameters then the locals (the caller deletes
    // the collection, not its items).
    TCollection* LocalList();
    void setParent(UserFunctionValue* parent);
    UserFunctionValue* getChild(const char* name);
    // Copies the current values of the parent's parameters and locals, drops
    // the parent and binds to the top of the this-stack.
    void detachFromParent(Interpreter* I);

    // ---- overrides ----
    VunString full_name() override;
    void clearData(bool locals, bool keepParams) override;
    Value* MakeCopy() override;
    Value* makeCopy() override;
    Value* makeInstanceFieldCopy(ClassInstanceValue* instance) override;
    bool isUser() override;
    bool pushResult() override;
    // 1-based parameter position, else 0-based local position, else -1.
    int name2index(const char* name, int start) override;
    int numArgs() override;
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    using Value::setIndValue;
    Value* getLocalValue(const char* name, Interpreter* I, bool variableWanted) override;
    bool replaceWith(Value* v) override;
    bool setValue(Value* v, Interpreter* I) override;
    Value* eq(Value* x) override;
    Value* run(int n, Value** arguments, Interpreter* I) override;
    using Value::run;
    // Whether a call with `n` arguments needs none of the steps of `run`
    // that only some calls take: the function has a body and no enclosing
    // function or captured cells, and takes at least `n` parameters, each of
    // them untyped and not passed by reference; never for a native
    // module's function, whose `run` runs no script body. A few comparisons
    // per argument.
    bool takesPlainCall(int n) { return hasPlainFrame(n) && !isExternal(); }
    // `takesPlainCall` without asking whether this is a native module's
    // function, for a caller that knows it is not.
    bool hasPlainFrame(int n) const;
    // Decides `frameLead`, `frameParams` and `frameLocals`; the lead.
    int readFrameFacts() const;
    // Whether a call with `n` arguments made in the instruction loop can
    // take the plain frame: `hasPlainFrame(n)` with nothing bound, told by
    // `loopLead` (decided here when unread). `frameSlots` holds the frame's
    // size when true.
    bool hasLoopFrame(int n) const {
        return n <= loopLead || (loopLead == kFrameUnread && n <= readLoopLead());
    }
    // Decides `loopLead` (and `frameSlots`); the lead.
    int readLoopLead() const;
    VunString getTypePrefix() override;
    // The class name followed directly by the stored declaration text (the
    // script's text after the word `function` or `macro`); the class name
    // alone when no text is kept.
    VunString asString(const char* format, const char* format2) override;
    // The class name, " ", the name, "(", " " and the name of each parameter
    // (the blank alone for an unnamed one), one more " " when there are
    // parameters, ");": "function f( a b );".
    VunString asShortString(char* format) override;
    Value* asLogicalValue(Interpreter* I) override;
    bool isBinWritable() override;
    bool isTextWritable() override;
    bool showInList() override;
    // Packet: type, subtype, L + 9, "function", the L bytes of the
    // declaration text, 0, the name's length and the name; 0 (no packet
    // form) without a declaration text. Reading compiles the text through
    // the declaration-only compile hook, which must define a function of
    // this name; anything else fails the read.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    // Compiles the rest of `in` through the declaration-only compile hook:
    // one function or macro declaration, nothing else.
    bool fromText(Interpreter* I, VunIn& in, VunString& error, const char* name, bool flag,
                  RWStyle style, bool flag2) override;

    int bodyStart;
    int bodyEnd = kNoBody;
    std::vector<FunctionParam> locals;
    const char* sourceStart = nullptr;
    const char* sourceEnd = nullptr;
    UserFunctionValue* parent = nullptr;
    TCollection* children = nullptr;          // not owning
    std::vector<Value*>* captured = nullptr;  // one reference each

    // Lets `records` (`params` or `locals`, or the storage taken out of
    // them) change: the end of a call takes down the frame its start built,
    // reading the records the start read (their addresses kept with the
    // call), so while a call of this function runs they move to `retired`
    // and `records` is left empty; otherwise they stay, to change in place,
    // and the records retired before go. Called before every change of
    // the vectors' records or storage.
    void retireRecords(std::vector<FunctionParam>& records);
    // The records of definitions replaced while calls of the function ran;
    // null when none.
    std::vector<std::vector<FunctionParam>>* retired = nullptr;

private:
    friend class ScriptCall;
};

inline bool UserFunctionValue::hasPlainFrame(int n) const {
    if (parentDeleted || bodyStart == kNoBody) return false;
    const int lead = frameLead != kFrameUnread ? frameLead : readFrameFacts();
    return n <= lead;
}

// The bodyStart of the nearest script function below the top of the
// running-function stack; kNoBody when none.
int TOPNN(VunStack<Value*>* running);

class UserMacroValue : public UserFunctionValue {
public:
    using UserFunctionValue::UserFunctionValue;
    bool pushResult() override;
};

// A function of a native module named in compiled code: its library is
// opened, the function itself is never run.
class ExternalFunctionValue : public UserFunctionValue {
public:
    ExternalFunctionValue(int bodyStart, const VunString& name);
    // Closes the library when one is open.
    ~ExternalFunctionValue() override;

    // Records the four values and opens the library `path` with lazy
    // binding, resolved and checked as plug-in modules are; false after
    // "can not open module '%s'. Reason : %s\n".
    bool set_module(const VunString& path, const VunString& symbol, int number, VType result);
    bool isExternal() override;
    Value* run(int n, Value** arguments, Interpreter* I) override;
    using Value::run;
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

    short number = 0;
    void* library = nullptr;  // the opened library; null when none
    VType resultType = VTUnknown;
    VunString symbol;
    VunString modulePath;
};
