// The shell's construction and destruction, the hooks through which the lower
// layers reach it, its class table look-ups and its prefix list.
#include "shell/vunsh.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/date_misc.h"
#include "arrays/replacehooks.h"
#include "arrays/sarrayvalues.h"
#include "base/debug_env.h"
#include "base/hooks.h"
#include "language/declcompile.h"
#include "language/liteparser.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/modulevalues.h"
#include "shell/sessionhooks.h"
#include "shell/sources.h"
#include "shell/system.h"
#include "shell/vuncode.h"
#include "shell/vuncodefile.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

// Points at the running shell for code that holds no shell of its own. `buildSession` sets it
// before the parser is made, the hooks below read it on each call, and the destructor clears it
// last, so hooks called during the teardown still find the shell.
VUNShell* Current_Shell = nullptr;
int QuitShell = 0;

namespace {

constexpr int kCodeRoom = 100;

// The process's current directory; "" when it cannot be read.
VunString processDirectory() {
    // With a null buffer and size 0, `getcwd` allocates a block as long as the path needs, so no
    // length limit applies here. The block comes from `malloc`, hence `free` as the deleter rather
    // than `delete`.
    std::unique_ptr<char, decltype(&std::free)> dir(getcwd(nullptr, 0), &std::free);
    return dir != nullptr ? VunString(dir.get()) : VunString("");
}

}  // namespace

// The fields come first because `buildSession` hands `this` to the object table and the
// interpreter, which may then look at them. The hooks are not installed here; that is the separate
// step `installHooks`.
VUNShell::VUNShell() {
    initFields();
    buildSession();
    QuitShell = 0;
}

void VUNShell::initFields() {
    setShellState(kShellBuilding);
    options = 0;
    parseStatus = 0;
    dateFormatCount = 0;
    homeDir = "";
    // Nothing the constructors do before the session is built changes it.
    currentDir = processDirectory();
    commandString = "";
    scriptFile = "";
    moduleList = "";
    objectFlags = 13;
    // `new[]` leaves the pointers unset, so `InitClasses` must null them before anything searches
    // the table: the look-ups and `DoneClasses` take a non-null slot for a live class.
    classes = new ClassValue*[kClassCount];
    InitClasses();
    dateFormat = new TDateFormatItem[kDateFormatRoom];
    blankValue = new Value(kOrdinaryFlags);
    // The shell's own reference on each of the three shared values keeps the count above zero when
    // a borrower adds and releases its own. The destructor deletes them outright instead of
    // releasing this reference.
    blankValue->addRef();
    zeroValue = new IntValue(0, kOrdinaryFlags);
    zeroValue->addRef();
    blankObject = new VunObjectValue("", VTUnknown, kOrdinaryFlags);
    blankObject->addRef();
    searchPath = std::make_unique<StringArray>(0);
}

// Builds the session from the inside out: the object table, the folder over it, then the code,
// stacks and sources, all of which the interpreter's constructor takes. The interpreter and parser
// share the same `code` and `objects`, so neither of these may be replaced alone later.
void VUNShell::buildSession() {
    objects = new IndexedVunObjects(this);
    rootFolder = new FolderValue("", objects, objects);
    rootFolder->addRef();
    // No second reference is taken for the current folder. Only the root folder's single reference
    // is counted here.
    currentFolder = rootFolder;
    // The table and its folder point at each other. The destructor deletes the table first and
    // therefore has to cut the folder's pointer to it before the folder goes.
    objects->ownerFolder = rootFolder;
    code = new VunCode(kCodeRoom);
    valueStack = new VunStack<Value*>(Interpreter::kValueStackRoom);
    localStack = new VunStack<Value*>(Interpreter::kLocalStackRoom);
    iteratorStack = new VunStack<Value*>(Interpreter::kIteratorStackRoom);
    sources = new Sources;
    interpreter =
        new Interpreter(code, objects, valueStack, localStack, iteratorStack, sources, this);
    Current_Shell = this;
    Current_Interpreter = interpreter;
    // The compiler reads the shell's current folder through `Current_Shell`.
    parser = new Parser(nullptr, nullptr, code, objects, false);
    parser->strict = strict();
}

// Needs the interpreter, so it can run only after `buildSession`. The first three routines belong
// to this one interpreter, while the table from `vunHooks()` is shared by the lower layers.
void VUNShell::installHooks() {
    interpreter->runBuffer = std_run_buffer_routine;
    interpreter->runScriptFile = shellRunScriptFile;
    interpreter->readDebugAnswer = shellReadDebugAnswer;
    // The error writer, switches, console and call hooks follow the
    // interpreter; the rest answer from the shell and the value layer.
    interpreter->makeCurrent();
    installSessionHooks(vunHooks());
}

// The two installers defined in this file only assign entries. Their lambdas capture nothing and
// look up the shell or interpreter when called, so the entries need no renewal when another shell
// becomes current.
void installSessionHooks(VunHooks& hooks) {
    installShellClassHooks(hooks);
    installClassHooks(hooks);
    installCompilerHooks(hooks);
    installShellHooks(hooks);
    installModuleHooks(hooks);
    installCodeFileHooks(hooks);
    installReplaceValueHooks(hooks);
}

// The order matters: the session log is written while the sources, objects and interpreter still
// exist, and the class table outlives the objects, stacks and root folder. A new owned field has
// to be placed after everything that may still use it in its own destructor.
VUNShell::~VUNShell() {
    searchPath.reset();
    if (logSession) writeSessionLog();
    setShellState(kShellDestroying);
    // Nothing waiting is made while the shell goes.
    delete lateCatalogue;
    lateCatalogue = nullptr;
    delete sources;
    delete code;
    // Raised before the first values are deleted and lowered only after the shared blank and zero
    // values are gone, so code run by any of these deletions can tell a teardown from an ordinary
    // release.
    DestroyingShell = true;
    delete objects;
    // Values left on the stacks hold references; the stacks are the shell's.
    for (VunStack<Value*>* stack : {valueStack, localStack, iteratorStack}) {
        releaseAll(*stack);
        delete stack;
    }
    delete interpreter;
    delete parser;
    // The table is gone already; the root folder goes whatever its count.
    rootFolder->table = nullptr;
    delete rootFolder;
    // Has to run before `classes` is freed, since it walks that array to give up the table's
    // references.
    DoneClasses();
    delete lateMembers;
    lateMembers = nullptr;
    delete[] classes;
    delete blankValue;
    delete zeroValue;
    delete blankObject;
    delete[] dateFormat;
    DestroyingShell = false;
    // Cleared only when it still names this shell: one built later has put itself and its
    // interpreter into these globals, and they must survive this destruction.
    if (Current_Shell == this) Current_Shell = nullptr;
    if (Current_Interpreter == interpreter) Current_Interpreter = nullptr;
}

void VUNShell::InitClasses() { std::fill(classes, classes + kClassCount, nullptr); }

// Gives up the table's reference to each class, from the highest type number down. A class with
// count 1 goes and its slot becomes null; one with count 2 drops to 1, lives on with its other
// holder, and stays in its slot.
void VUNShell::DoneClasses() {
    for (int i = kClassCount - 1; i >= 0; --i) {
        ClassValue* cls = classes[i];
        if (cls == nullptr) continue;
        // Read before `release`, because after the last release `cls` may no longer be touched.
        const bool last = cls->refCount() <= 1;
        // A built-in class that holds only memory stays with the ending
        // process, as the plain built-ins do.
        if (last && LeaveBuiltinsAtExit && leaveClassAtExit(cls)) {
            classes[i] = nullptr;
            continue;
        }
        cls->release();
        if (last) classes[i] = nullptr;
    }
}

ClassValue* VUNShell::getClassByName(const char* name) const { return classByName(classes, name); }

// Compares case-sensitively and returns the match with the lowest type number. Null slots are
// skipped, but `shortName` itself must not be null, as `strcmp` reads it. The class is returned
// without an added reference.
ClassValue* VUNShell::getClassByShortName(const char* shortName) const {
    for (int i = 0; i < kClassCount; ++i) {
        ClassValue* cls = classes[i];
        if (cls != nullptr && std::strcmp(cls->shortName, shortName) == 0) return cls;
    }
    return nullptr;
}

namespace {

// The text of the string option `name` of `cls`, owned by the option: ""
// for the null string; null when the class has no such option or it holds
// no string.
const char* classOptionText(const ClassValue* cls, const char* name) {
    Value* options = cls->options;
    if (options == nullptr) return nullptr;
    // `adopt` takes over the reference that `at` returned, so it is dropped on every way out of
    // the function.
    ValueRef option = ValueRef::adopt(options->at(name));
    // The collection keeps its own reference, so the text outlives `option`.
    if (!option || option->type() != VTString) return nullptr;
    // cs() gives "" for the null string.
    return static_cast<StringValue*>(option.get())->text().cs();
}

// The shell of the interpreter `interp`, else the running one.
VUNShell* shellOf(void* interp) {
    // An interpreter given by the caller wins over the global, so a hook called for one that is
    // not current still reaches that interpreter's own shell.
    if (interp == nullptr) return Current_Shell;
    return static_cast<Interpreter*>(interp)->shell;
}

}  // namespace

// Both bounds are tested before the slot is read, so a negative type or `kClassCount` itself gives
// null, just as an empty slot or a class without a "format" string does.
const char* VUNShell::getClassFormat(VType type) const {
    if (type < 0 || type >= kClassCount || classes[type] == nullptr) return nullptr;
    return classOptionText(classes[type], "format");
}

void installShellClassHooks(VunHooks& hooks) {
    // Hands out the live array, not a copy: a slot emptied by `DoneClasses` is seen as null at
    // once, and the pointer is good only as long as the shell.
    hooks.shellClassTable = []() -> void** {
        return Current_Shell != nullptr ? reinterpret_cast<void**>(Current_Shell->classes)
                                        : nullptr;
    };
    hooks.classByShortName = [](const char* name) -> void* {
        return Current_Shell != nullptr ? Current_Shell->getClassByShortName(name) : nullptr;
    };
    hooks.classTable = [](void* interp) -> void** {
        VUNShell* shell = shellOf(interp);
        return shell != nullptr ? reinterpret_cast<void**>(shell->classes) : nullptr;
    };
    hooks.classAttributeText = [](const void* cls, const char* attribute) -> const char* {
        return classOptionText(static_cast<const ClassValue*>(cls), attribute);
    };
    // The pointer leads into the interpreter's own string, so it must be used before `realFormat`
    // changes. Null means that there is no interpreter; an unset format comes back as "".
    hooks.realFormatOverride = []() -> const char* {
        return Current_Interpreter != nullptr ? Current_Interpreter->realFormat.cs() : nullptr;
    };
    // Only the first result is handed back, and the caller must release it. Null stands for a
    // missing interpreter, a missing text or a text that gave no value.
    hooks.evaluateText = [](const char* text, void* interp) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        if (I == nullptr || text == nullptr) return nullptr;
        // A parser of its own: the interpreter's may be in the middle of a text.
        LiteParser parser(text, I, false, nullptr);
        Value** results = parser.eval();
        if (results == nullptr || results[0] == nullptr) return nullptr;
        results[0]->addRef();  // the parser releases its own results
        return results[0];
    };
}

void installShellHooks(VunHooks& hooks) {
    // A null `interp` is passed on as it is; unlike `evaluateText`, this hook does not put the
    // current interpreter in its place.
    hooks.expandText = [](const char* text, bool singleQuote, void* interp) -> VunString {
        VunString result;
        evalString(text, result, singleQuote, static_cast<Interpreter*>(interp));
        return result;
    };
    hooks.runCommand = System;
    // Only sets the flag: no message is written and control returns to the caller, which has to
    // leave its own work itself.
    hooks.raiseError = [](void* interp) {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        if (I != nullptr) I->errorFlag = 1;
    };
    hooks.setShellState = [](int state) {
        if (Current_Shell != nullptr) Current_Shell->setShellState(static_cast<shellState>(state));
    };
    hooks.namedObject = [](void* interp, const char* name) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        if (I == nullptr || I->objects == nullptr || name == nullptr) return nullptr;
        return I->objects->atObj(name, true);
    };
    hooks.moduleWords = []() -> VunString {
        return Current_Shell != nullptr ? Current_Shell->moduleList : VunString("");
    };
    // Like `currentFolder` below, lends the folder without adding a reference, so a caller that
    // keeps it must add one.
    hooks.rootFolder = []() -> void* {
        return Current_Shell != nullptr ? Current_Shell->rootFolder : nullptr;
    };
    hooks.currentFolder = []() -> void* {
        return Current_Shell != nullptr ? Current_Shell->currentFolder : nullptr;
    };
    // The mask is a 16-bit field; its bits, not its sign, matter.
    hooks.registrationMask = []() -> unsigned {
        // Going through `unsigned short` stops sign extension: a field holding -32768 gives 32768,
        // where a direct conversion to a 32-bit unsigned would give 4294934528.
        return Current_Shell != nullptr ? static_cast<unsigned short>(Current_Shell->objectFlags)
                                        : 0u;
    };
    // The conversion is always the current shell's, even when `interp` belongs to another one;
    // `interp` is merely passed along.
    hooks.convertValue = [](void* value, int type, void* interp) -> void* {
        if (Current_Shell == nullptr) return nullptr;
        return Current_Shell->ConvertValue(static_cast<Value*>(value), static_cast<VType>(type),
                                           static_cast<Interpreter*>(interp));
    };
    hooks.shellDateFormats = [](void* interp, int* count) -> const void* {
        VUNShell* shell = shellOf(interp);
        *count = shell != nullptr ? shell->dateFormatCount : 0;
        return shell != nullptr ? shell->dateFormat : nullptr;
    };
    hooks.setShellDateFormat = [](void* interp, const char* format) {
        VUNShell* shell = shellOf(interp);
        if (shell != nullptr && shell->dateFormat != nullptr)
            parse_date_format(shell->dateFormat, shell->dateFormatCount, format);
    };
    hooks.crashView = shellCrashView;
    // The variable is null until its field is filled, which `catalogueRef` allows by reference. A
    // value of another type is not converted: a string "5" gives 0, the same answer as no variable
    // at all.
    hooks.randomSeed = []() -> int {
        if (Current_Shell == nullptr || Current_Shell->randomSeedVar == nullptr) return 0;
        auto* variable = static_cast<VunObjectValue*>(Current_Shell->randomSeedVar);
        const Value* seed = variable->getValue(Current_Shell->interpreter);
        return seed != nullptr && seed->type() == VTInteger ? static_cast<int>(integerOperand(seed))
                                                            : 0;
    };
}

// The shortcut compares plain text and relies on `currentDir` matching the process. A `chdir` made
// elsewhere would leave it stale, and a request for the old directory would then answer true
// without moving.
bool VUNShell::chDir(const VunString& path) {
    if (path == currentDir) return true;
    if (chdir(path.cs()) != 0) return false;
    // Read back rather than copied from `path`, which may be relative: ".." from /home/a stores
    // "/home". If the directory cannot be read, "" is stored and the answer is still true, since
    // the move itself succeeded.
    currentDir = processDirectory();
    return true;
}

// The list owns the new prefix once `Insert` answers with an index of 0 or more. A negative answer
// means it was not taken, so it is deleted here. No reference is added to `value` in either case.
bool VUNShell::addUserPrefix(const char* name, Value* value, const char* text) {
    auto* prefix = new Prefix{name, value, text};
    if (prefixes.Insert(prefix) >= 0) return true;
    delete prefix;
    return false;
}

// Returns the field itself, so the caller can fill it as well as read it. The destructor releases
// none of these fields. A new enumerator needs its own case, or it ends in the failure below.
Value*& VUNShell::catalogueRef(ShellRef which) {
    switch (which) {
    case ShellRef::DelimiterVar: return delimiterVar;
    case ShellRef::PromptVar: return promptVar;
    case ShellRef::ErrorFormatVar: return errorFormatVar;
    case ShellRef::ErrorActionVar: return errorActionVar;
    case ShellRef::VarStringLengthVar: return varStringLengthVar;
    case ShellRef::ErrorMessageVar: return errorMessageVar;
    case ShellRef::EditorVar: return editorVar;
    case ShellRef::TranslateStringVar: return translateStringVar;
    case ShellRef::RandomSeedVar: return randomSeedVar;
    case ShellRef::BrowserVar: return browserVar;
    case ShellRef::SelectionMethod: return selectionMethod;
    case ShellRef::DeleteCommand: return deleteCommand;
    case ShellRef::QuitCommand: return quitCommand;
    case ShellRef::ReadCommand: return readCommand;
    case ShellRef::UnixCommand: return unixCommand;
    case ShellRef::MkdirCommand: return mkdirCommand;
    case ShellRef::SetCommand: return setCommand;
    case ShellRef::HelpCommand: return helpCommand;
    case ShellRef::WriteCommand: return writeCommand;
    case ShellRef::ShowCommand: return showCommand;
    case ShellRef::UnixFunction: return unixFunction;
    case ShellRef::ExecSqlFunction: return execSqlFunction;
    case ShellRef::OutFolder: return outFolder;
    case ShellRef::ErrorFolder: return errorFolder;
    case ShellRef::MiscFolder: return miscFolder;
    case ShellRef::ShellFolder: return shellFolder;
    case ShellRef::SocketClass: return socketClass;
    case ShellRef::None: break;
    }
    // Every caller names a field; `None` stands for "keep nothing".
    VUN_FAIL("Failed", "which != ShellRef::None");
}

int& VUNShell::switchLink(ShellLink which) {
    switch (which) {
    case ShellLink::Commands: return commandsLink;
    case ShellLink::Info: return infoLink;
    case ShellLink::Warn: return warnLink;
    case ShellLink::Bug: return bugLink;
    case ShellLink::Error: return errorLink;
    // `More` leaves the switch and shares the final return, so a value outside the list also gets
    // `moreLink` instead of failing as in `catalogueRef`.
    case ShellLink::More: break;
    }
    return moreLink;
}
