// The built-in catalogue: everything the language knows before a script
// runs, as ordered registration tables. Each table is a list of steps that
// `IndexedVunObjects::addDefObjects` applies in order; the order matters,
// because the first object registered under a name keeps that name and the
// object table lists its objects in insertion order.
//
// A step names its handler by text. The handlers that are part of the
// program are bound by name in one place (`catalogueHandler`); a template
// whose handler is not bound is skipped, and a callable that ends up with no
// template is not made (unless its entry says it is always made). Binding a
// new handler therefore never reorders a table.
#pragma once

#include "shell/vunsh.h"
#include "values/functionvalues.h"

// What a step does. "The callable" is the one the last callable-making step
// made (skipped steps included: the steps after a skipped callable are
// skipped with it, up to the next making step); "the class" is the one the
// last `Class` step made.
enum class CatOp : unsigned char {
    // ---- making objects ----
    // A class object: `name`, `text` its short name, `extra` the name of
    // its base class (null: none), `bits` its type code (kCodeMask) and
    // kInTable / kFlags13.
    Class,
    // The constructor function of the class, added with `addMethod` under
    // the class's name: `text` its first template (null: made without
    // templates, the `Template` steps after it give them), `handler`. With
    // `name`, the constructor of that class, made earlier: a constructor
    // whose templates name a class made after its own waits for it.
    Constructor,
    // A method of the class named `name`; `text` and `handler` as above.
    Method,
    // A class method of the class (callable on the class itself).
    ClassMethod,
    // A global function `name` (into the folder "shell" with kInShell);
    // `text` its first template (null: made without templates).
    Function,
    // A function made from the declaration text `text` (`addFunction`).
    DeclaredFunction,
    // A command `name` made directly: with the template `text` and
    // `handler`, or with its name only when `text` is null.
    Command,
    // A command made from the declaration text `text` (`addCommand`);
    // kReorder sets its `reorderArgs`.
    DeclaredCommand,
    // The change function (empty template, `handler`) of the class's
    // options collection, and the class's own change function.
    OptionsChange,
    ClassChange,
    // A folder `name` under the root folder, inserted, flag word 8.
    Folder,
    // A script-like class `name` (short name `text`, "" none) on the next
    // free code counting down from 899: kKindNFile, kKindFile or a plain
    // script class; kInTable, kFlags13 as for `Class`.
    ScriptClass,
    // A global variable `name` (dotted: in that folder) holding `value`;
    // kFlags13 or the shell's `objectFlags`.
    Variable,
    // A switch `name` holding `value`, also entered with `storeLink`; the
    // shell keeps its link number in `link`.
    Switch,

    // ---- adding to the callable ----
    // A template: `text` (the empty text: no parameters), `handler`,
    // attributes kExact, kStrict, kObjects.
    Template,
    // A template added to the constructor of the class `name`, made
    // earlier. It belongs to that constructor, not to the callable before
    // it: it is applied even when that callable was skipped, and it counts
    // among the constructor's templates when deciding whether the
    // constructor is made.
    LateTemplate,
    // Local reserved words: the blank-separated words of `name` with the
    // blank-separated numbers of `extra`, in the same order. With `text`
    // set they go to the constructor of the class `text` instead (words of
    // a constructor given among later steps, like its late templates).
    LocalWords,
    // A search path: `name` the blank-separated object paths, `extra` the
    // '|'-separated names it is restricted to (null: every name).
    SearchPath,
    // An option `name` with the default `value`.
    Option,
    // Flag bits `bits` ORed into the callable's flag word.
    Flags,
    // The callable's `reorderArgs` set directly.
    Reorder,
    // The callable's here-document option name `name`.
    HereDoc,
    // What the callable changes in place, `bits` ORed into its `changes`
    // (`BuildFunctionValue::kChangesObject`, `changesArgument(k)`).
    Changes,

    // ---- adding to the class ----
    // A class option `name` with the default `value`.
    ClassOption,
    // A field `name` of the script-like class with the default `value` and
    // the binary size `bits`.
    Field,

    // ---- added later ----
    // The change function (empty template, `handler`) of the variable the
    // last `Variable` step made; a callable like the others.
    VariableChange,
};

// Steps that make something: a callable's steps run up to the next of
// these.
inline bool catMakes(CatOp op) {
    switch (op) {
    case CatOp::Class:
    case CatOp::Constructor:
    case CatOp::Method:
    case CatOp::ClassMethod:
    case CatOp::Function:
    case CatOp::DeclaredFunction:
    case CatOp::Command:
    case CatOp::DeclaredCommand:
    case CatOp::OptionsChange:
    case CatOp::ClassChange:
    case CatOp::Folder:
    case CatOp::ScriptClass:
    case CatOp::Variable:
    case CatOp::Switch:
    case CatOp::VariableChange: return true;
    default: return false;
    }
}

// Steps that make a callable (made only when one of its templates has a
// bound handler, or with `cat::kAlwaysMade`).
inline bool catMakesCallable(CatOp op) {
    return catMakes(op) && op != CatOp::Class && op != CatOp::Folder && op != CatOp::ScriptClass &&
           op != CatOp::Variable && op != CatOp::Switch;
}

// How the default value of an option is made.
enum class CatValueKind : unsigned char {
    None,         // no value
    Integer,      // `integer`
    Real,         // `real`
    String,       // `text`
    Regexp,       // a regular-expression string `text` (flags 13)
    Logical,      // the shared true (`integer` 1) or false value
    Preference,   // choices `text` ("a|b|c"), current choice `integer`, flags `flags`
    TypedNull,    // a null value of type `integer`
    Bare,         // a bare value of type code 0
    TableStyle,   // the preference of the table class's option "style"
    File,         // a file value holding no open file
    SilentOff,    // logical: false when started with "-s" or "-w", else true
    ErrorAction,  // the preference "none|break|exit|quit": 3 with "-s"/"-w", else 1
    ErrorFormat,  // the error line: the HTML form with "-w"
    ProgramArgs,  // a string array of the program arguments (`integer` 0) or
                  // the script arguments (1)
};

// The tables hold no address: a text of an entry is kept as its distance
// from the structure that holds it to its place in the table's pool of
// texts (0: none), so the tables are plain read-only data that the loader
// neither relocates nor copies at start. Such a structure is only read
// where its table put it; it cannot be copied.
class CatPlaced {
public:
    constexpr CatPlaced() = default;
    CatPlaced(const CatPlaced&) = delete;
    CatPlaced& operator=(const CatPlaced&) = delete;

protected:
    // The text `distance` bytes past this structure; null for 0.
    const char* textAt(int distance) const {
        return distance == 0 ? nullptr : reinterpret_cast<const char*>(this) + distance;
    }
};

struct CatValue : CatPlaced {
    CatValueKind kind = CatValueKind::None;
    long long integer = 0;
    double real = 0;
    unsigned flags = 13;
    int textDistance = 0;
    const char* text() const { return textAt(textDistance); }
};

// Bits of `CatEntry::bits`.
namespace cat {
// Template attributes.
constexpr unsigned kExact = 0x1;    // surplus arguments make the template fail
constexpr unsigned kStrict = 0x2;   // integers and reals do not stand for each other
constexpr unsigned kObjects = 0x4;  // parsed with the object table at hand
// Making steps.
constexpr unsigned kAlwaysMade = 0x8;  // made even when no template has a handler
constexpr unsigned kInShell = 0x10;    // a function of the folder "shell"
constexpr unsigned kReorder = 0x20;    // `reorderArgs` of a declared command
// Class steps: the type code in the low 16 bits.
constexpr unsigned kCodeMask = 0xffff;
constexpr unsigned kInTable = 0x10000;    // inserted into the object table
constexpr unsigned kFlags13 = 0x20000;    // made with flags 13, not `objectFlags`
constexpr unsigned kKindNFile = 0x40000;  // script-like class "FILE"
constexpr unsigned kKindFile = 0x80000;   // script-like class "file"
}  // namespace cat

// One registration step, as the tables hold it (`cat::CatPack` makes them
// from the steps the tables spell).
struct CatEntry : CatPlaced {
    CatOp op = CatOp::Class;
    // The shell field that keeps the object the step makes.
    ShellRef ref = ShellRef::None;
    // The switch whose link number the shell keeps (`Switch` steps).
    ShellLink link = ShellLink::Commands;
    unsigned bits = 0;
    CatValue value;
    // Distances of the texts below (see `CatPlaced`).
    int nameDistance = 0;
    int textDistance = 0;
    int extraDistance = 0;
    int handlerDistance = 0;
    // The handler's row among the program's handlers plus one, found when
    // the table was compiled (`catalogueHandlerAt`); 0: the program has no
    // handler of that name, or the step names none.
    unsigned short handlerRow = 0;

    const char* name() const { return textAt(nameDistance); }
    const char* text() const { return textAt(textDistance); }
    const char* extra() const { return textAt(extraDistance); }
    // The handler's name; null: none.
    const char* handler() const { return textAt(handlerDistance); }
};

// A table: its steps and their number.
struct CatTable {
    const CatEntry* entries;
    int count;
};

// The built-in classes (44 class objects with their constructors, methods
// and options, in registration order).
CatTable classCatalogue();
// The global functions in registration order, the folder "math" among them.
CatTable functionCatalogue();
// The commands in registration order, the function `Sprintf` among them.
CatTable commandCatalogue();
// The system folders and variables, the functions of the folder "shell"
// among them.
CatTable settingsCatalogue();

// The handler bound to `name`; null when the program has none (yet).
BuiltinHandler catalogueHandler(const char* name);
// The handler of `CatEntry::handlerRow` `row`; null for 0. Binds what
// `catalogueHandler` binds to the entry's handler name.
BuiltinHandler catalogueHandlerAt(int row);

// Looks a handler up by name: `catalogueHandler`, or a stand-in.
using CatalogueBinding = BuiltinHandler (*)(const char* name);
// What `IndexedVunObjects::addDefObjects` does for `shell`, with the
// handlers `binding` gives (tests bind every name to a stand-in).
void registerCatalogue(VUNShell& shell, StringArray* programArgs, StringArray* scriptArgs,
                       CatalogueBinding binding);
