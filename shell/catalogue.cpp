// Registration of the built-in catalogue: the walker that applies the
// tables of catalogue.h with the value model's registration operations, and
// `IndexedVunObjects::addDefObjects`, which runs them in order.
#include "shell/catalogue.h"

#include <cstring>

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

// Whether the callable made by `table.entries[at]` gets a template with a
// bound handler: its own first template, a `Template` step before the next
// making step, or (for a constructor) a late template of its class anywhere
// in `lateSource`.
bool callableHasHandler(const CatTable& table, int at, const CatTable& lateSource,
                        const char* className, CatalogueBinding bind) {
    auto bound = [bind](const char* handler) {
        return handler != nullptr && bind(handler) != nullptr;
    };
    const CatEntry& step = table.entries[at];
    const bool ownTemplate = step.op != CatOp::DeclaredFunction &&
                             step.op != CatOp::DeclaredCommand &&
                             (step.text != nullptr || step.op == CatOp::OptionsChange ||
                              step.op == CatOp::ClassChange || step.op == CatOp::VariableChange);
    if (ownTemplate && bound(step.handler)) return true;
    for (int i = at + 1; i < table.count && !catMakes(table.entries[i].op); ++i) {
        const CatEntry& next = table.entries[i];
        if (next.op == CatOp::Template && bound(next.handler)) return true;
    }
    if (step.op != CatOp::Constructor || className == nullptr) return false;
    for (int i = 0; i < lateSource.count; ++i) {
        const CatEntry& late = lateSource.entries[i];
        if (late.op == CatOp::LateTemplate && std::strcmp(late.name, className) == 0 &&
            bound(late.handler))
            return true;
    }
    return false;
}

// Applies the steps of the tables to one shell.
class CatalogueWalker {
public:
    CatalogueWalker(VUNShell& shell, StringArray* programArgs, StringArray* scriptArgs,
                    CatalogueBinding binding)
        : shell_(shell), programArgs_(programArgs), scriptArgs_(scriptArgs), bind_(binding) {}

    // Applies the steps [from, to) of `table`; `lateSource` is the table
    // holding the late templates of its constructors.
    void walk(const CatTable& table, int from, int to, const CatTable& lateSource) {
        for (int i = from; i < to; ++i) {
            const CatEntry& step = table.entries[i];
            if (catMakesCallable(step.op)) {
                const char* className = step.op == CatOp::Constructor && step.name != nullptr
                                            ? step.name
                                        : class_ != nullptr ? class_->name.cs()
                                                            : nullptr;
                skipping_ = (step.bits & cat::kAlwaysMade) == 0 &&
                            !callableHasHandler(table, i, lateSource, className, bind_);
                callable_ = nullptr;
                if (skipping_) continue;
            } else if (catMakes(step.op)) {
                skipping_ = false;
                callable_ = nullptr;
            } else if (skipping_ && belongsToCallable(step)) {
                continue;
            }
            apply(step);
        }
    }

private:
    // Steps that add to "the callable" (skipped with it).
    static bool belongsToCallable(const CatEntry& step) {
        switch (step.op) {
        case CatOp::Template:
        case CatOp::SearchPath:
        case CatOp::Option:
        case CatOp::Flags:
        case CatOp::Reorder:
        case CatOp::HereDoc:
        case CatOp::Changes: return true;
        case CatOp::LocalWords: return step.text == nullptr;
        default: return false;
        }
    }

    void apply(const CatEntry& step);
    void makeClass(const CatEntry& step);
    // A script-like class on the next free code from 899 down.
    void makeScriptClass(const CatEntry& step);
    void makeMethod(const CatEntry& step, const char* name, bool classMethod);
    // The constructor of the class, or of the earlier class `step.name`.
    void makeConstructor(const CatEntry& step);
    void addMethodTo(ClassValue* owner, const CatEntry& step, const char* name, bool classMethod);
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
    BuildFunctionValue* newFunction(const char* name, const CatEntry& step) const;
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

    // The handler of `name`; null for none.
    BuiltinHandler handler(const char* name) const {
        return name != nullptr ? bind_(name) : nullptr;
    }

    VUNShell& shell_;
    StringArray* programArgs_;
    StringArray* scriptArgs_;
    CatalogueBinding bind_;
    ClassValue* class_ = nullptr;
    BuildFunctionValue* callable_ = nullptr;
    VunObjectValue* variable_ = nullptr;
    bool skipping_ = false;
};

void CatalogueWalker::apply(const CatEntry& step) {
    switch (step.op) {
    case CatOp::Class: makeClass(step); break;
    case CatOp::Constructor: makeConstructor(step); break;
    case CatOp::Method: makeMethod(step, step.name, false); break;
    case CatOp::ClassMethod: makeMethod(step, step.name, true); break;
    case CatOp::Function: makeFunction(step); break;
    case CatOp::DeclaredFunction:
        callable_ = addFunction(shell_.objects, step.text, nullptr);
        keep(step, callable_);
        break;
    case CatOp::Command: makeCommand(step); break;
    case CatOp::DeclaredCommand:
        callable_ =
            addCommand(shell_.objects, step.text, (step.bits & cat::kReorder) != 0, nullptr);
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
            if (v != nullptr) cls->addField(v, step.name, static_cast<int>(step.bits), false);
        }
        break;
    case CatOp::Variable: makeVariable(step, false); break;
    case CatOp::Switch: makeVariable(step, true); break;
    case CatOp::Template:
        if (callable_ != nullptr && handler(step.handler) != nullptr)
            callable_->addTemplateWhenUsed(handler(step.handler), step.text, shell_.classes,
                                           scopeOf(step), (step.bits & cat::kExact) != 0,
                                           (step.bits & cat::kStrict) == 0);
        break;
    case CatOp::LateTemplate: addLateTemplate(step); break;
    case CatOp::LocalWords: addLocalWords(step); break;
    case CatOp::SearchPath:
        if (callable_ != nullptr) callable_->addSearchPath(step.name, step.extra);
        break;
    case CatOp::Option:
        if (callable_ != nullptr) {
            Value* v = makeValue(step.value);
            if (v != nullptr) callable_->addOptionalArg(step.name, v);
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
            if (v != nullptr) class_->addOptionalArg(step.name, v);
        }
        break;
    }
}

void CatalogueWalker::makeClass(const CatEntry& step) {
    ClassValue* base = step.extra != nullptr ? shell_.getClassByName(step.extra) : nullptr;
    const unsigned flags = (step.bits & cat::kFlags13) != 0
                               ? kOrdinaryFlags
                               : static_cast<unsigned short>(shell_.objectFlags);
    class_ =
        new ClassValue(step.name, step.text != nullptr ? step.text : "",
                       static_cast<int>(step.bits & cat::kCodeMask), shell_.classes, flags, base);
    if ((step.bits & cat::kInTable) != 0) shell_.objects->Insert(class_);
    keep(step, class_);
}

void CatalogueWalker::makeScriptClass(const CatEntry& step) {
    const unsigned flags = (step.bits & cat::kFlags13) != 0
                               ? kOrdinaryFlags
                               : static_cast<unsigned short>(shell_.objectFlags);
    const VunString name(step.name);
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
    if (step.text != nullptr) {
        std::strncpy(made->shortName, step.text, sizeof made->shortName - 1);
        made->shortName[sizeof made->shortName - 1] = '\0';
    }
    made->setFlags(flags);
    if ((step.bits & cat::kInTable) != 0) shell_.objects->Insert(made);
    keep(step, made);
}

BuildFunctionValue* CatalogueWalker::newFunction(const char* name, const CatEntry& step) const {
    auto* made = new BuildFunctionValue(name, nullptr, kOrdinaryFlags, VTFunction);
    addFirstTemplate(made, step);
    return made;
}

void CatalogueWalker::addFirstTemplate(BuildFunctionValue* callable, const CatEntry& step) const {
    // No first template, or one whose handler is not built: the templates
    // come with the steps after it.
    BuiltinHandler first = handler(step.handler);
    if (step.text != nullptr && first != nullptr)
        callable->addTemplateWhenUsed(first, step.text, shell_.classes, scopeOf(step), false, true);
}

void CatalogueWalker::makeMethod(const CatEntry& step, const char* name, bool classMethod) {
    addMethodTo(class_, step, name, classMethod);
}

void CatalogueWalker::makeConstructor(const CatEntry& step) {
    ClassValue* owner = step.name != nullptr ? shell_.getClassByName(step.name) : class_;
    if (owner != nullptr) addMethodTo(owner, step, owner->name.cs(), false);
}

void CatalogueWalker::addMethodTo(ClassValue* owner, const CatEntry& step, const char* name,
                                  bool classMethod) {
    if (owner == nullptr) return;
    callable_ = newFunction("", step);
    owner->addMethod(callable_, name, 0, classMethod, false);
    keep(step, callable_);
}

void CatalogueWalker::makeFunction(const CatEntry& step) {
    IndexedVunObjects* table = shell_.objects;
    if ((step.bits & cat::kInShell) != 0) {
        auto* folder = static_cast<FolderValue*>(shell_.catalogueRef(ShellRef::ShellFolder));
        if (folder != nullptr) table = folder->table;
    }
    callable_ = newFunction(step.name, step);
    table->Insert(callable_);
    keep(step, callable_);
}

void CatalogueWalker::makeCommand(const CatEntry& step) {
    callable_ = new CommandValue(step.name, kOrdinaryFlags);
    addFirstTemplate(callable_, step);
    shell_.objects->Insert(callable_);
    keep(step, callable_);
}

void CatalogueWalker::makeChangeFunction(const CatEntry& step) {
    VunObjectValue* holder = step.op == CatOp::VariableChange ? variable_ : class_;
    if (holder == nullptr) return;
    auto* function = new BuildFunctionValue("", handler(step.handler), kOrdinaryFlags, VTFunction);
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
    auto* folder = new FolderValue(step.name, shell_.rootFolder, true);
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
    IndexedVunObjects* table = tableOf(step.name, name);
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
    BuiltinHandler late = handler(step.handler);
    BuildFunctionValue* constructor = constructorOf(step.name);
    if (late == nullptr || constructor == nullptr) return;
    constructor->addTemplate(late, step.text, shell_.classes, scopeOf(step),
                             (step.bits & cat::kExact) != 0, (step.bits & cat::kStrict) == 0);
}

void CatalogueWalker::addLocalWords(const CatEntry& step) {
    BuildFunctionValue* target = step.text != nullptr ? constructorOf(step.text) : callable_;
    if (target == nullptr || step.name == nullptr || step.extra == nullptr) return;
    // Word k takes number k; the same pairing `_addLocalRwords_` makes.
    const char* word = step.name;
    const char* number = step.extra;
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
    case CatValueKind::String: return new StringValue(value.text);
    case CatValueKind::Regexp: return new RegexpStringValue(value.text, 0, value.flags);
    case CatValueKind::Logical: return sharedLogical(value.integer != 0);
    case CatValueKind::Preference:
        return new PreferenceValue(value.text, static_cast<int>(value.integer), value.flags,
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
    const int scriptClasses = scriptClassStart(classes);
    walker.walk(classes, 0, scriptClasses, classes);
    parseDefaultDateFormat(shell);
    const CatTable settings = settingsCatalogue();
    walker.walk(settings, 0, settings.count, classes);
    const CatTable functions = functionCatalogue();
    walker.walk(functions, 0, functions.count, classes);
    const CatTable commands = commandCatalogue();
    walker.walk(commands, 0, commands.count, classes);
    // The script-like classes take the codes from 899 down.
    walker.walk(classes, scriptClasses, classes.count, classes);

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
