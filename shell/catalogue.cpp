// Registration of the built-in catalogue: the walker that applies the
// tables of catalogue.h with the value model's registration operations, and
// `IndexedVunObjects::addDefObjects`, which runs them in order.
#include "shell/catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/date_misc.h"
#include "io/filevalues.h"
#include "io/vunfile.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/rwords.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// The plain and the web form of the error line.
constexpr const char* kErrorFormat = " Error> %s (%F:%L)";
constexpr const char* kWebErrorFormat =
    "Content-type: text/html\n\n<br><font color=red> Error> %s (%F:%L) </font>";
// The date class's default format, parsed once into the shell's items.
constexpr const char* kDefaultDateFormat = "%MM/%DD/%Y";

BuiltinHandler programHandler(const char* name);

// The handler of `step` under `bind`: with the program's own binding, the
// row the table found when it was compiled (a name with no row there is
// left to the handlers of the folders above); any other binding goes by the
// name.
BuiltinHandler handlerOf(const CatEntry& step, CatalogueBinding bind) {
    if (bind == programHandler && step.handlerRow != 0) return catalogueHandlerAt(step.handlerRow);
    const char* name = step.handler();
    return name != nullptr ? bind(name) : nullptr;
}

// Whether the callable made by `table.entries[at]` gets a template with a
// bound handler: its own first template, a `Template` step before the next
// making step, or (for a constructor) a late template of its class anywhere
// in `lateSource`.
bool callableHasHandler(const CatTable& table, int at, const CatTable& lateSource,
                        const char* className, CatalogueBinding bind) {
    auto bound = [bind](const CatEntry& step) { return handlerOf(step, bind) != nullptr; };
    const CatEntry& step = table.entries[at];
    const bool ownTemplate = step.op != CatOp::DeclaredFunction &&
                             step.op != CatOp::DeclaredCommand &&
                             (step.text() != nullptr || step.op == CatOp::OptionsChange ||
                              step.op == CatOp::ClassChange || step.op == CatOp::VariableChange);
    if (ownTemplate && bound(step)) return true;
    for (int i = at + 1; i < table.count && !catMakes(table.entries[i].op); ++i) {
        const CatEntry& next = table.entries[i];
        if (next.op == CatOp::Template && bound(next)) return true;
    }
    if (step.op != CatOp::Constructor || className == nullptr) return false;
    for (int i = 0; i < lateSource.count; ++i) {
        const CatEntry& late = lateSource.entries[i];
        if (late.op == CatOp::LateTemplate && std::strcmp(late.name(), className) == 0 &&
            bound(late))
            return true;
    }
    return false;
}

// Steps that add to "the callable" (skipped with it).
bool belongsToCallable(const CatEntry& step) {
    switch (step.op) {
    case CatOp::Template:
    case CatOp::SearchPath:
    case CatOp::Option:
    case CatOp::Flags:
    case CatOp::Reorder:
    case CatOp::HereDoc:
    case CatOp::Changes: return true;
    case CatOp::LocalWords: return step.text() == nullptr;
    default: return false;
    }
}

// Whether the making step `step` makes a member of the class named `name`:
// a constructor or method among the class's own steps (`own`), or a
// constructor named for that class anywhere. (A class method is filed
// apart from the members, and made at start.)
bool makesMemberOf(const CatEntry& step, bool own, const char* name) {
    switch (step.op) {
    case CatOp::Method: return own;
    case CatOp::Constructor:
        return step.name() == nullptr ? own : std::strcmp(step.name(), name) == 0;
    default: return false;
    }
}

// The class whose constructor the step `step` adds to from elsewhere (a
// late template, local words given for a class, a constructor named for
// a class); null for any other step.
const char* constructorTarget(const CatEntry& step) {
    switch (step.op) {
    case CatOp::LateTemplate: return step.name();
    case CatOp::LocalWords: return step.text();
    case CatOp::Constructor: return step.name();
    default: return nullptr;
    }
}

// Whether an option default is made the same whenever it is made: not from
// the state of the start (the table class's style, the start-up switches).
bool constantDefault(const CatValue& value) {
    switch (value.kind) {
    case CatValueKind::None:
    case CatValueKind::Integer:
    case CatValueKind::Real:
    case CatValueKind::String:
    case CatValueKind::Regexp:
    case CatValueKind::Logical:
    case CatValueKind::Preference:
    case CatValueKind::TypedNull:
    case CatValueKind::Bare: return true;
    default: return false;
    }
}

class LateCatalogue;
class LateMembers;

// Applies the steps of the tables to one shell.
class CatalogueWalker {
public:
    CatalogueWalker(VUNShell& shell, StringArray* programArgs, StringArray* scriptArgs,
                    CatalogueBinding binding)
        : shell_(shell), programArgs_(programArgs), scriptArgs_(scriptArgs), bind_(binding) {}

    // Applies the steps [from, to) of `table`; `lateSource` is the table
    // holding the late templates of its constructors. With `late`, the
    // callables it takes wait there instead of being made.
    void walk(const CatTable& table, int from, int to, const CatTable& lateSource,
              LateCatalogue* late = nullptr);

    // Makes the callable of the making step `at` of `table` with the steps
    // that add to it (the others were applied when the table was walked).
    void walkOne(const CatTable& table, int at) {
        const CatEntry& step = table.entries[at];
        callable_ = nullptr;
        skipping_ = (step.bits & cat::kAlwaysMade) == 0 &&
                    !callableHasHandler(table, at, table, nullptr, bind_);
        if (skipping_) return;
        apply(step);
        for (int i = at + 1; i < table.count && !catMakes(table.entries[i].op); ++i)
            if (belongsToCallable(table.entries[i])) apply(table.entries[i]);
        callable_ = nullptr;
    }

    // Makes the members of `cls`, made by the class step `at` of the class
    // table `table` whose own steps end before `end`: its member steps, and
    // the steps before `limit` elsewhere in the table that add to its
    // constructor, in table order (the order of a start that makes them).
    // `lateSteps` are the steps of the table that add to a constructor from
    // elsewhere, in table order.
    void walkMembers(const CatTable& table, int at, int end, int limit, ClassValue& cls,
                     const std::vector<int>& lateSteps);

    // With `late`, the class table's members wait there where they can.
    void setLateMembers(LateMembers* late) { lateMembers_ = late; }

    // The table a callable made by `step` goes into.
    IndexedVunObjects* destinationOf(const CatEntry& step) const {
        if ((step.bits & cat::kInShell) != 0) {
            auto* folder = static_cast<FolderValue*>(shell_.catalogueRef(ShellRef::ShellFolder));
            if (folder != nullptr) return folder->table;
        }
        return shell_.objects;
    }

    // Whether the callable of step `at` gets made (a template with a bound
    // handler, or made always).
    bool callableMade(const CatTable& table, int at) const {
        return (table.entries[at].bits & cat::kAlwaysMade) != 0 ||
               callableHasHandler(table, at, table, nullptr, bind_);
    }

private:
    // Applies step `i` of `table` (see `walk`).
    void walkStep(const CatTable& table, int i, const CatTable& lateSource, LateCatalogue* late) {
        const CatEntry& step = table.entries[i];
        if (lateMembers_ != nullptr && waitsWithMembers(table, i)) {
            if (catMakes(step.op)) {
                skipping_ = true;
                callable_ = nullptr;
            }
            return;
        }
        if (catMakesCallable(step.op)) {
            const char* className = step.op == CatOp::Constructor && step.name() != nullptr
                                        ? step.name()
                                    : class_ != nullptr ? class_->name.cs()
                                                        : nullptr;
            callable_ = nullptr;
            // A callable that waits is passed over like one without a
            // handler: only the steps that add to it wait with it.
            skipping_ = waits(late, table, i) ||
                        ((step.bits & cat::kAlwaysMade) == 0 &&
                         !callableHasHandler(table, i, lateSource, className, bind_));
            if (skipping_) return;
        } else if (catMakes(step.op)) {
            skipping_ = false;
            callable_ = nullptr;
        } else if (skipping_ && belongsToCallable(step)) {
            return;
        }
        apply(step);
    }

    // Whether `late` takes the callable of step `at` of `table`.
    bool waits(LateCatalogue* late, const CatTable& table, int at);
    // Whether step `at` of `table` adds to the members of a class that
    // waits for them (`lateMembers_` makes it with them).
    bool waitsWithMembers(const CatTable& table, int at) const;

    void apply(const CatEntry& step);
    void makeClass(const CatEntry& step);
    // Lets the members of the class `step` made wait when they can.
    void takeMembers(const CatEntry& step);
    // A script-like class on the next free code from 899 down.
    void makeScriptClass(const CatEntry& step);
    void makeMethod(const CatEntry& step, const char* name, bool classMethod);
    // The constructor of the class, or of the earlier class `step.name()`.
    void makeConstructor(const CatEntry& step);
    void addMethodTo(ClassValue* owner, const CatEntry& step, const VunString& name,
                     bool classMethod);
    void makeFunction(const CatEntry& step);
    void makeCommand(const CatEntry& step);
    void makeChangeFunction(const CatEntry& step);
    void makeFolder(const CatEntry& step);
    void makeVariable(const CatEntry& step, bool isSwitch);
    void addLateTemplate(const CatEntry& step);
    void addLocalWords(const CatEntry& step);
    void keep(const CatEntry& step, Value* made) {
        if (step.ref != ShellRef::None) shell_.catalogueRef(step.ref) = made;
    }

    // A callable with `step`'s first template (none when its text is null).
    BuildFunctionValue* newFunction(const VunString& name, const CatEntry& step) const;
    // Gives `callable` the first template of `step`, when it has one with a
    // built handler.
    void addFirstTemplate(BuildFunctionValue* callable, const CatEntry& step) const;
    IndexedVunObjects* scopeOf(const CatEntry& step) const {
        return (step.bits & cat::kObjects) != 0 ? shell_.objects : nullptr;
    }
    // The table that holds the dotted `path` and its last part.
    IndexedVunObjects* tableOf(const char* path, VunString& last) const;
    // A new value for `value` (count 0, or a shared value), or null.
    Value* makeValue(const CatValue& value) const;
    // The constructor of the class `name`; null when it has none.
    BuildFunctionValue* constructorOf(const char* name) const;

    // The handler of `step`; null for none.
    BuiltinHandler handler(const CatEntry& step) const { return handlerOf(step, bind_); }

    VUNShell& shell_;
    StringArray* programArgs_;
    StringArray* scriptArgs_;
    CatalogueBinding bind_;
    LateMembers* lateMembers_ = nullptr;
    ClassValue* class_ = nullptr;
    BuildFunctionValue* callable_ = nullptr;
    VunObjectValue* variable_ = nullptr;
    bool skipping_ = false;
};

void CatalogueWalker::apply(const CatEntry& step) {
    switch (step.op) {
    case CatOp::Class: makeClass(step); break;
    case CatOp::Constructor: makeConstructor(step); break;
    case CatOp::Method: makeMethod(step, step.name(), false); break;
    case CatOp::ClassMethod: makeMethod(step, step.name(), true); break;
    case CatOp::Function: makeFunction(step); break;
    case CatOp::DeclaredFunction:
        callable_ = addFunction(shell_.objects, step.text(), nullptr);
        keep(step, callable_);
        break;
    case CatOp::Command: makeCommand(step); break;
    case CatOp::DeclaredCommand:
        callable_ =
            addCommand(shell_.objects, step.text(), (step.bits & cat::kReorder) != 0, nullptr);
        keep(step, callable_);
        break;
    case CatOp::OptionsChange:
    case CatOp::ClassChange:
    case CatOp::VariableChange: makeChangeFunction(step); break;
    case CatOp::Folder: makeFolder(step); break;
    case CatOp::ScriptClass: makeScriptClass(step); break;
    case CatOp::Field:
        if (auto* cls = dynamic_cast<UserClassValue*>(class_)) {
            Value* v = makeValue(step.value);
            if (v != nullptr) cls->addField(v, step.name(), static_cast<int>(step.bits), false);
        }
        break;
    case CatOp::Variable: makeVariable(step, false); break;
    case CatOp::Switch: makeVariable(step, true); break;
    case CatOp::Template:
        if (callable_ != nullptr && handler(step) != nullptr)
            callable_->addTemplateWhenUsed(handler(step), step.text(), shell_.classes,
                                           scopeOf(step), (step.bits & cat::kExact) != 0,
                                           (step.bits & cat::kStrict) == 0);
        break;
    case CatOp::LateTemplate: addLateTemplate(step); break;
    case CatOp::LocalWords: addLocalWords(step); break;
    case CatOp::SearchPath:
        if (callable_ != nullptr) callable_->addSearchPath(step.name(), step.extra());
        break;
    case CatOp::Option:
        if (callable_ != nullptr) {
            Value* v = makeValue(step.value);
            if (v != nullptr) callable_->addOptionalArg(step.name(), v);
        }
        break;
    case CatOp::Flags:
        if (callable_ != nullptr) callable_->setFlag(step.bits);
        break;
    case CatOp::Reorder:
        if (callable_ != nullptr) callable_->reorder = true;
        break;
    case CatOp::Changes:
        if (callable_ != nullptr) callable_->changes |= step.bits;
        break;
    case CatOp::HereDoc:
        // The compiler knows the here-document option of the command it
        // keeps a reference to ("input" of `read`); nothing to store here.
        break;
    case CatOp::ClassOption:
        if (class_ != nullptr) {
            Value* v = makeValue(step.value);
            if (v != nullptr) class_->addOptionalArg(step.name(), v);
        }
        break;
    }
}

void CatalogueWalker::makeClass(const CatEntry& step) {
    ClassValue* base = step.extra() != nullptr ? shell_.getClassByName(step.extra()) : nullptr;
    const unsigned flags = (step.bits & cat::kFlags13) != 0
                               ? kOrdinaryFlags
                               : static_cast<unsigned short>(shell_.objectFlags);
    class_ =
        new ClassValue(step.name(), step.text() != nullptr ? step.text() : "",
                       static_cast<int>(step.bits & cat::kCodeMask), shell_.classes, flags, base);
    if ((step.bits & cat::kInTable) != 0) shell_.objects->Insert(class_);
    keep(step, class_);
    if (lateMembers_ != nullptr) takeMembers(step);
}

void CatalogueWalker::makeScriptClass(const CatEntry& step) {
    const unsigned flags = (step.bits & cat::kFlags13) != 0
                               ? kOrdinaryFlags
                               : static_cast<unsigned short>(shell_.objectFlags);
    const VunString name(step.name());
    UserClassValue* made = nullptr;
    if ((step.bits & cat::kKindNFile) != 0) {
        auto* nfile = new NFileClassValue(name, nullptr, shell_.classes, true);
        FileClass = nfile;
        made = nfile;
    } else if ((step.bits & cat::kKindFile) != 0) {
        made = new FileClassValue(name, nullptr, shell_.classes, 0, flags);
    } else {
        made = UserClassValue::create(name, nullptr, shell_.classes, 0, flags);
    }
    class_ = made;
    if (made == nullptr) return;
    if (step.text() != nullptr) {
        std::strncpy(made->shortName, step.text(), sizeof made->shortName - 1);
        made->shortName[sizeof made->shortName - 1] = '\0';
    }
    made->setFlags(flags);
    if ((step.bits & cat::kInTable) != 0) shell_.objects->Insert(made);
    keep(step, made);
    if (lateMembers_ != nullptr) takeMembers(step);
}

BuildFunctionValue* CatalogueWalker::newFunction(const VunString& name,
                                                 const CatEntry& step) const {
    auto* made = new BuildFunctionValue(name, nullptr, kOrdinaryFlags, VTFunction);
    addFirstTemplate(made, step);
    return made;
}

void CatalogueWalker::addFirstTemplate(BuildFunctionValue* callable, const CatEntry& step) const {
    // No first template, or one whose handler is not built: the templates
    // come with the steps after it.
    BuiltinHandler first = handler(step);
    if (step.text() != nullptr && first != nullptr)
        callable->addTemplateWhenUsed(first, step.text(), shell_.classes, scopeOf(step), false,
                                      true);
}

void CatalogueWalker::makeMethod(const CatEntry& step, const char* name, bool classMethod) {
    addMethodTo(class_, step, name, classMethod);
}

void CatalogueWalker::makeConstructor(const CatEntry& step) {
    ClassValue* owner = step.name() != nullptr ? shell_.getClassByName(step.name()) : class_;
    if (owner != nullptr) addMethodTo(owner, step, owner->name, false);
}

void CatalogueWalker::addMethodTo(ClassValue* owner, const CatEntry& step, const VunString& name,
                                  bool classMethod) {
    if (owner == nullptr) return;
    // A method is made with the name its class files it under, which
    // `addMethod` would otherwise give it as a second string; a class
    // method keeps the empty name it has always had.
    callable_ = newFunction(classMethod ? VunString("") : name, step);
    owner->addMethod(callable_, name.cs(), 0, classMethod, false);
    keep(step, callable_);
}

void CatalogueWalker::makeFunction(const CatEntry& step) {
    IndexedVunObjects* table = shell_.objects;
    if ((step.bits & cat::kInShell) != 0) {
        auto* folder = static_cast<FolderValue*>(shell_.catalogueRef(ShellRef::ShellFolder));
        if (folder != nullptr) table = folder->table;
    }
    callable_ = newFunction(step.name(), step);
    table->Insert(callable_);
    keep(step, callable_);
}

void CatalogueWalker::makeCommand(const CatEntry& step) {
    callable_ = new CommandValue(step.name(), kOrdinaryFlags);
    addFirstTemplate(callable_, step);
    shell_.objects->Insert(callable_);
    keep(step, callable_);
}

void CatalogueWalker::makeChangeFunction(const CatEntry& step) {
    VunObjectValue* holder = step.op == CatOp::VariableChange ? variable_ : class_;
    if (holder == nullptr) return;
    auto* function = new BuildFunctionValue("", handler(step), kOrdinaryFlags, VTFunction);
    callable_ = function;
    if (step.op == CatOp::OptionsChange) {
        // The item-change function of the options collection.
        auto* options = dynamic_cast<BaseArrayValue*>(holder->options);
        ValueRef hold(function);
        if (options != nullptr)
            options->setItemChangeFunction(function);
        else
            callable_ = nullptr;
        return;
    }
    // A class's change function runs when one of its items changes; a
    // variable's when its value does.
    Value*& slot =
        step.op == CatOp::ClassChange ? holder->itemChangeHandler : holder->changeHandler;
    function->addRef();
    if (slot != nullptr) slot->release();
    slot = function;
}

void CatalogueWalker::makeFolder(const CatEntry& step) {
    auto* folder = new FolderValue(step.name(), shell_.rootFolder, true);
    keep(step, folder);
    shell_.objects->Insert(folder);
    folder->setFlags(8);
}

IndexedVunObjects* CatalogueWalker::tableOf(const char* path, VunString& last) const {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr) {
        last = path;
        return shell_.objects;
    }
    last = dot + 1;
    VunString folderPath(path, static_cast<int>(dot - path));
    auto* folder = dynamic_cast<FolderValue*>(shell_.objects->existObject(folderPath.cs(), true));
    return folder != nullptr ? folder->table : shell_.objects;
}

void CatalogueWalker::makeVariable(const CatEntry& step, bool isSwitch) {
    VunString name;
    IndexedVunObjects* table = tableOf(step.name(), name);
    const unsigned flags = (step.bits & cat::kFlags13) != 0
                               ? kOrdinaryFlags
                               : static_cast<unsigned short>(shell_.objectFlags);
    auto* variable = new GlobalVariableValue(name, makeValue(step.value), flags);
    table->Insert(variable);
    variable_ = variable;
    keep(step, variable);
    if (isSwitch) shell_.switchLink(step.link) = table->storeLink(variable);
}

BuildFunctionValue* CatalogueWalker::constructorOf(const char* name) const {
    ClassValue* cls = shell_.getClassByName(name);
    Value* constructor = cls != nullptr ? cls->getMethod(name) : nullptr;
    return dynamic_cast<BuildFunctionValue*>(constructor);
}

void CatalogueWalker::addLateTemplate(const CatEntry& step) {
    BuiltinHandler late = handler(step);
    BuildFunctionValue* constructor = constructorOf(step.name());
    if (late == nullptr || constructor == nullptr) return;
    constructor->addTemplate(late, step.text(), shell_.classes, scopeOf(step),
                             (step.bits & cat::kExact) != 0, (step.bits & cat::kStrict) == 0);
}

void CatalogueWalker::addLocalWords(const CatEntry& step) {
    BuildFunctionValue* target = step.text() != nullptr ? constructorOf(step.text()) : callable_;
    if (target == nullptr || step.name() == nullptr || step.extra() == nullptr) return;
    // Word k takes number k; the same pairing `_addLocalRwords_` makes.
    const char* word = step.name();
    const char* number = step.extra();
    for (;;) {
        while (*word == ' ') ++word;
        while (*number == ' ') ++number;
        if (*word == '\0' || *number == '\0') break;
        const char* end = std::strchr(word, ' ');
        if (end == nullptr) end = word + std::strlen(word);
        char* after = nullptr;
        const long id = std::strtol(number, &after, 10);
        target->addLocalRword(VunString(word, static_cast<int>(end - word)).cs(),
                              static_cast<int>(id));
        word = end;
        number = after;
    }
}

Value* CatalogueWalker::makeValue(const CatValue& value) const {
    const bool silent = shell_.silentDefaults();
    switch (value.kind) {
    case CatValueKind::None: return nullptr;
    case CatValueKind::Integer: return new IntValue(static_cast<int>(value.integer));
    case CatValueKind::Real: return new RealValue(value.real);
    case CatValueKind::String: return new StringValue(value.text());
    case CatValueKind::Regexp: return new RegexpStringValue(value.text(), 0, value.flags);
    case CatValueKind::Logical: return sharedLogical(value.integer != 0);
    case CatValueKind::Preference:
        return new PreferenceValue(value.text(), static_cast<int>(value.integer), value.flags,
                                   nullptr);
    case CatValueKind::TypedNull: return new NULLValue(static_cast<VType>(value.integer));
    case CatValueKind::Bare: return new Value(kOrdinaryFlags);
    case CatValueKind::TableStyle: {
        ClassValue* table = shell_.getClassByName("table");
        char style[] = "style";
        return table != nullptr ? table->getOptWord(style) : nullptr;
    }
    case CatValueKind::File: return new FileValue(-1);
    case CatValueKind::SilentOff: return sharedLogical(!silent);
    case CatValueKind::ErrorAction:
        return new PreferenceValue("none|break|exit|quit", silent ? 3 : 1, value.flags, nullptr);
    case CatValueKind::ErrorFormat:
        return new StringValue((shell_.options & VUNShell::kOptionWeb) != 0 ? kWebErrorFormat
                                                                            : kErrorFormat);
    case CatValueKind::ProgramArgs: {
        StringArray* args = value.integer == 0 ? programArgs_ : scriptArgs_;
        return args != nullptr ? new SarrayValue(*args, nullptr) : new SarrayValue(0, "");
    }
    }
    return nullptr;
}

// The global functions and commands of the catalogue that are not made at
// start: each waits as its step in the static table, with its name, the
// table it goes into and the list position it would have taken, and is made
// when its name is first looked up, or with the rest of its table when the
// table is walked as a whole (listings, completion, `Name()`...). The
// callables the shell keeps references to (code and plug-in modules use
// them directly), those whose options need the state of the start, and the
// last made callable of each kind (which becomes its class's current
// object) are made at start as before.
class LateCatalogue final : public PendingObjects {
public:
    LateCatalogue(VUNShell& shell, CatalogueBinding binding, const CatTable& functions,
                  const CatTable& commands)
        : shell_(shell), walker_(shell, nullptr, nullptr, binding) {
        tables_[0] = functions;
        tables_[1] = commands;
        waiting_.reserve(static_cast<std::size_t>(functions.count + commands.count) / 2);
        std::fill(std::begin(slots_), std::end(slots_), -1);
        findLastMade();
    }
    ~LateCatalogue() override { detach(); }
    LateCatalogue(const LateCatalogue&) = delete;
    LateCatalogue& operator=(const LateCatalogue&) = delete;

    // Takes the callable of step `at` of the table `which` (0 functions, 1
    // commands) when it can wait; true when it does.
    bool take(const CatTable& table, int at) {
        const int which = table.entries == tables_[0].entries   ? 0
                          : table.entries == tables_[1].entries ? 1
                                                                : -1;
        if (which < 0) return false;
        const CatEntry& step = table.entries[at];
        if (step.ref != ShellRef::None || at == lastMade_[which][0] || at == lastMade_[which][1] ||
            !optionsAreConstant(table, at))
            return false;
        const char* name = step.op == CatOp::DeclaredCommand ? step.text() : step.name();
        if (name == nullptr) return false;
        int length = 0;
        while (name[length] != '\0' && name[length] != ' ' && name[length] != '{') ++length;
        if (length == 0) return false;
        IndexedVunObjects* into = walker_.destinationOf(step);
        Waiting entry;
        entry.which = static_cast<unsigned char>(which);
        entry.at = at;
        entry.name = name;
        entry.length = length;
        entry.into = into;
        entry.anchor = into->count;
        const std::size_t slot = hashOf(name, length) & (kSlots - 1);
        entry.next = slots_[slot];
        slots_[slot] = static_cast<int>(waiting_.size());
        waiting_.push_back(entry);
        ++left_;
        into->pending = this;
        return true;
    }

    bool makeNamed(IndexedVunObjects& table, const char* name) override {
        if (busy_ || name == nullptr) return false;
        const int length = static_cast<int>(std::strlen(name));
        bool made = false;
        // The chain runs from the latest entry back: gather first, then make
        // in registration order.
        int found[8];
        int n = 0;
        for (int k = slots_[hashOf(name, length) & (kSlots - 1)]; k >= 0;
             k = waiting_[static_cast<std::size_t>(k)].next) {
            const Waiting& entry = waiting_[static_cast<std::size_t>(k)];
            if (entry.into == &table && entry.added < 0 && entry.length == length &&
                std::memcmp(entry.name, name, static_cast<std::size_t>(length)) == 0 && n < 8)
                found[n++] = k;
        }
        for (int i = n - 1; i >= 0; --i) made |= make(found[i]);
        return made;
    }

    void makeAll(IndexedVunObjects& table) override {
        if (busy_) return;
        for (std::size_t k = 0; k < waiting_.size(); ++k)
            if (waiting_[k].into == &table && waiting_[k].added < 0) make(static_cast<int>(k));
    }

    void tableGone(IndexedVunObjects& table) override {
        for (Waiting& entry : waiting_)
            if (entry.into == &table) {
                if (entry.added < 0) --left_;
                entry.into = nullptr;
                entry.added = 0;
            }
    }

private:
    struct Waiting {
        const char* name;  // the name, `length` bytes (the start of a declaration)
        int length;
        int at;                   // the making step in its table
        int anchor;               // the list count of `into` when the step was reached
        int added = -1;           // the list entries its making added; -1 still waiting
        int next = -1;            // the previous entry of the same hash slot
        IndexedVunObjects* into;  // where it goes; null once that table is gone
        unsigned char which;      // 0 the function table, 1 the command table
    };
    static constexpr std::size_t kSlots = 1024;

    static std::uint32_t hashOf(const char* name, int length) {
        std::uint32_t h = 2166136261u;
        for (int i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
        return h;
    }

    // Options whose default is made from the state of the start (the
    // table class's style, the start-up switches) are made at start.
    static bool optionsAreConstant(const CatTable& table, int at) {
        for (int i = at + 1; i < table.count && !catMakes(table.entries[i].op); ++i) {
            const CatEntry& step = table.entries[i];
            if (step.op == CatOp::Option && !constantDefault(step.value)) return false;
        }
        return true;
    }

    // The last step of each kind (function, command) that makes a callable:
    // the object made last becomes its class's current object, so it is
    // made at start. Functions made after the function table (in the
    // command table) are the later ones.
    void findLastMade() {
        bool seenFunction = false;
        bool seenCommand = false;
        for (int which = 1; which >= 0; --which) {
            const CatTable& table = tables_[which];
            for (int i = table.count - 1; i >= 0 && !(seenFunction && seenCommand); --i) {
                const CatOp op = table.entries[i].op;
                const bool function = op == CatOp::Function || op == CatOp::DeclaredFunction;
                const bool command = op == CatOp::Command || op == CatOp::DeclaredCommand;
                if ((function && seenFunction) || (command && seenCommand) ||
                    !(function || command) || !walker_.callableMade(table, i))
                    continue;
                lastMade_[which][function ? 0 : 1] = i;
                (function ? seenFunction : seenCommand) = true;
            }
        }
    }

    // Makes entry `k` at its place in its table's list; true when it made
    // an object.
    bool make(int k) {
        Waiting& entry = waiting_[static_cast<std::size_t>(k)];
        IndexedVunObjects* into = entry.into;
        if (into == nullptr || entry.added >= 0) return false;
        entry.added = 0;
        int position = entry.anchor;
        for (int j = 0; j < k; ++j) {
            const Waiting& earlier = waiting_[static_cast<std::size_t>(j)];
            if (earlier.into == into && earlier.added > 0) position += earlier.added;
        }
        // Made as the registration makes it: this shell's registration
        // flags apply (the tables read them from the current shell).
        busy_ = true;
        const short flags = shell_.objectFlags;
        VUNShell* const current = Current_Shell;
        shell_.objectFlags = 5;
        Current_Shell = &shell_;
        const int before = into->count;
        walker_.walkOne(tables_[entry.which], entry.at);
        Current_Shell = current;
        shell_.objectFlags = flags;
        busy_ = false;
        entry.added = into->count - before;
        into->placeLate(before, std::min(position, before));
        if (--left_ == 0) detach();
        return entry.added > 0;
    }

    // Nothing more is made: the tables stop asking.
    void detach() {
        for (Waiting& entry : waiting_) {
            if (entry.into != nullptr && entry.into->pending == this) entry.into->pending = nullptr;
            entry.into = nullptr;
        }
        left_ = 0;
    }

    VUNShell& shell_;
    CatalogueWalker walker_;
    CatTable tables_[2] = {};
    int lastMade_[2][2] = {{-1, -1}, {-1, -1}};
    std::vector<Waiting> waiting_;
    int slots_[kSlots];
    int left_ = 0;
    bool busy_ = false;
};

bool CatalogueWalker::waits(LateCatalogue* late, const CatTable& table, int at) {
    if (late == nullptr) return false;
    const CatOp op = table.entries[at].op;
    if (op != CatOp::Function && op != CatOp::DeclaredFunction && op != CatOp::Command &&
        op != CatOp::DeclaredCommand)
        return false;
    return late->take(table, at);
}

// The members of the built-in classes that are not made at start. A class
// waits when the steps that make its members (and those elsewhere that add
// to its constructor) keep nothing in the shell, parse no template with the
// object table at hand and give their options constant defaults; its
// members are made when they are first asked for (`ClassValue::members`),
// in the order registering them at start gives. Members asked for while
// the class table is walked (a derived class copies its base's) are made
// with the steps walked so far, and the walk makes the rest as before. The
// shell keeps this until its classes are gone, so that members asked for
// while it is deleted are made too.
class LateMembers final : public PendingMembers {
public:
    LateMembers(VUNShell& shell, CatalogueBinding binding, const CatTable& classes)
        : shell_(shell), walker_(shell, nullptr, nullptr, binding), table_(classes) {
        for (int i = 0; i < classes.count; ++i)
            if (constructorTarget(classes.entries[i]) != nullptr) lateSteps_.push_back(i);
    }
    ~LateMembers() override {
        for (Waiting& entry : waiting_)
            if (entry.cls != nullptr) entry.cls->waitForMembers(nullptr);
    }
    LateMembers(const LateMembers&) = delete;
    LateMembers& operator=(const LateMembers&) = delete;

    const CatTable& table() const { return table_; }

    // The walk of the class table has applied the steps before `at`.
    void reach(int at) { reached_ = at; }

    // Lets the members of `cls`, made by the class step `step` of the
    // table, wait when they can.
    void take(ClassValue& cls, const CatEntry& step) {
        const auto at = static_cast<int>(&step - table_.entries);
        if (at < 0 || at >= table_.count ||
            (step.op != CatOp::Class && step.op != CatOp::ScriptClass))
            return;
        int end = at + 1;
        while (end < table_.count && table_.entries[end].op != CatOp::Class &&
               table_.entries[end].op != CatOp::ScriptClass)
            ++end;
        if (!canWait(at, end, cls.name.cs())) return;
        waiting_.push_back({&cls, at, end});
        cls.waitForMembers(this);
    }

    void makeMembers(ClassValue& cls) override {
        for (Waiting& entry : waiting_) {
            if (entry.cls != &cls) continue;
            entry.cls = nullptr;
            // Made as the registration makes them (see LateCatalogue::make).
            const short flags = shell_.objectFlags;
            VUNShell* const current = Current_Shell;
            shell_.objectFlags = 5;
            Current_Shell = &shell_;
            walker_.walkMembers(table_, entry.at, entry.end, reached_, cls, lateSteps_);
            Current_Shell = current;
            shell_.objectFlags = flags;
            return;
        }
    }

    void classGone(ClassValue& cls) override {
        for (Waiting& entry : waiting_)
            if (entry.cls == &cls) entry.cls = nullptr;
    }

private:
    struct Waiting {
        ClassValue* cls;  // null once made or gone
        int at;           // its class step
        int end;          // the step after its own steps
    };

    // Whether a step that adds to a member can be applied later alike.
    static bool madeAlikeLater(const CatEntry& step) {
        if (step.ref != ShellRef::None) return false;
        switch (step.op) {
        case CatOp::Constructor:
        case CatOp::Method:
        case CatOp::Template:
        case CatOp::LateTemplate: return (step.bits & cat::kObjects) == 0;
        case CatOp::Option: return constantDefault(step.value);
        default: return true;
        }
    }

    // Whether the members of the class `name` made by step `at` (its own
    // steps end before `end`) can wait.
    bool canWait(int at, int end, const char* name) const {
        bool member = false;
        for (int i = at + 1; i < end; ++i) {
            const CatEntry& step = table_.entries[i];
            if (catMakes(step.op)) member = makesMemberOf(step, true, name);
            const bool adds = member || addsToConstructorOf(step, name);
            if (adds && !madeAlikeLater(step)) return false;
        }
        for (int i : lateSteps_) {
            if (i < end) continue;
            const CatEntry& step = table_.entries[i];
            if (!addsToConstructorOf(step, name)) continue;
            if (!madeAlikeLater(step)) return false;
            if (!catMakes(step.op)) continue;
            for (int j = i + 1; j < table_.count && !catMakes(table_.entries[j].op); ++j)
                if (!madeAlikeLater(table_.entries[j])) return false;
        }
        return true;
    }

    // Whether `step` adds to the constructor of the class `name` from
    // elsewhere.
    static bool addsToConstructorOf(const CatEntry& step, const char* name) {
        const char* target = constructorTarget(step);
        return target != nullptr && std::strcmp(target, name) == 0;
    }

    VUNShell& shell_;
    CatalogueWalker walker_;
    CatTable table_;
    std::vector<int> lateSteps_;
    std::vector<Waiting> waiting_;
    int reached_ = 0;
};

void CatalogueWalker::walk(const CatTable& table, int from, int to, const CatTable& lateSource,
                           LateCatalogue* late) {
    const bool classes = lateMembers_ != nullptr && table.entries == lateMembers_->table().entries;
    for (int i = from; i < to; ++i) {
        if (classes) lateMembers_->reach(i);
        walkStep(table, i, lateSource, late);
    }
}

bool CatalogueWalker::waitsWithMembers(const CatTable& table, int at) const {
    if (table.entries != lateMembers_->table().entries) return false;
    const CatEntry& step = table.entries[at];
    if (step.op == CatOp::Method || (step.op == CatOp::Constructor && step.name() == nullptr))
        return class_ != nullptr && class_->membersWait();
    const char* target = constructorTarget(step);
    if (target == nullptr) return false;
    ClassValue* cls = shell_.getClassByName(target);
    return cls != nullptr && cls->membersWait();
}

void CatalogueWalker::takeMembers(const CatEntry& step) {
    if (class_ != nullptr) lateMembers_->take(*class_, step);
}

void CatalogueWalker::walkMembers(const CatTable& table, int at, int end, int limit,
                                  ClassValue& cls, const std::vector<int>& lateSteps) {
    const char* name = cls.name.cs();
    class_ = &cls;
    callable_ = nullptr;
    skipping_ = true;
    // Within the steps of a callable of `cls` (`skipping_` false once made).
    bool member = false;
    auto take = [&](int i) {
        const CatEntry& step = table.entries[i];
        if (catMakes(step.op)) {
            member = makesMemberOf(step, i < end, name);
            if (member) {
                walkStep(table, i, table, nullptr);
            } else {
                skipping_ = true;
                callable_ = nullptr;
            }
        } else if (belongsToCallable(step)) {
            if (member && !skipping_) apply(step);
        } else {
            const char* target = constructorTarget(step);
            if (target != nullptr && std::strcmp(target, name) == 0) apply(step);
        }
    };
    int done = std::min(end, limit);
    for (int i = at + 1; i < done; ++i) take(i);
    // The steps after the class's own that add to its constructor, each
    // with the steps after it up to the next making step (those of a
    // constructor it makes, and more that add to the constructor).
    for (int i : lateSteps) {
        if (i < done) continue;
        if (i >= limit) break;
        member = false;
        skipping_ = true;
        callable_ = nullptr;
        int j = i;
        do take(j++);
        while (j < limit && !catMakes(table.entries[j].op));
        done = j;
    }
    class_ = nullptr;
    callable_ = nullptr;
    skipping_ = false;
}

// The index of the first script-like class step of `table` (its count when
// there is none).
int scriptClassStart(const CatTable& table) {
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].op == CatOp::ScriptClass) return i;
    return table.count;
}

void addReservedWords(IndexedVunObjects& table) {
    for (int i = 0; i < kRwdStrCount - 1; ++i)
        table.Insert(new RWordValue(rwdStr[i], i, kOrdinaryFlags));
}

void parseDefaultDateFormat(VUNShell& shell) {
    if (shell.dateFormat == nullptr)
        shell.dateFormat = new TDateFormatItem[VUNShell::kDateFormatRoom];
    parse_date_format(shell.dateFormat, shell.dateFormatCount, kDefaultDateFormat);
}

}  // namespace

void registerCatalogue(VUNShell& shell, StringArray* programArgs, StringArray* scriptArgs,
                       CatalogueBinding binding) {
    shell.objectFlags = 5;
    addReservedWords(*shell.objects);

    CatalogueWalker walker(shell, programArgs, scriptArgs, binding);
    const CatTable classes = classCatalogue();
    // Most built-in classes' members wait for their first use.
    auto* lateMembers = new LateMembers(shell, binding, classes);
    delete shell.lateMembers;
    shell.lateMembers = lateMembers;
    walker.setLateMembers(lateMembers);
    const int scriptClasses = scriptClassStart(classes);
    walker.walk(classes, 0, scriptClasses, classes);
    parseDefaultDateFormat(shell);
    const CatTable settings = settingsCatalogue();
    walker.walk(settings, 0, settings.count, classes);
    const CatTable functions = functionCatalogue();
    const CatTable commands = commandCatalogue();
    // The global functions and commands wait for their first use.
    auto* late = new LateCatalogue(shell, binding, functions, commands);
    delete shell.lateCatalogue;
    shell.lateCatalogue = late;
    walker.walk(functions, 0, functions.count, classes, late);
    walker.walk(commands, 0, commands.count, classes, late);
    // The script-like classes take the codes from 899 down.
    walker.walk(classes, scriptClasses, classes.count, classes);
    lateMembers->reach(classes.count);

    if (Current_Build != nullptr && Current_Build->initModules != nullptr)
        Current_Build->initModules(&shell);
    shell.objectFlags = 0;
    shell.setShellState(kShellReady);
}

namespace {

// The shell's own handlers, then those the running program adds from the
// folders above it.
BuiltinHandler programHandler(const char* name) {
    if (BuiltinHandler handler = catalogueHandler(name)) return handler;
    if (Current_Build != nullptr && Current_Build->aboveHandler != nullptr)
        return Current_Build->aboveHandler(name);
    return nullptr;
}

}  // namespace

void IndexedVunObjects::addDefObjects(StringArray* programArgs, StringArray* scriptArgs) {
    registerCatalogue(*shell, programArgs, scriptArgs, programHandler);
}
