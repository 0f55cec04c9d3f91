// The makers the catalogue tables write their steps with: one constexpr
// function per kind of step and per kind of option default, each setting
// the fields that kind uses (see `CatOp` and `CatValueKind`) and leaving
// the others at their defaults.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "base/vtype.h"
#include "shell/catalogue.h"
#include "shell/cataloguehandlernames.h"

namespace cat {

// A step as the tables spell it, with its texts as literals; `CatPack`
// turns a table of them into `CatEntry` rows at compile time.
struct CatStepValue {
    CatValueKind kind = CatValueKind::None;
    long long integer = 0;
    double real = 0;
    const char* text = nullptr;
    unsigned flags = 13;
};

struct CatStep {
    CatOp op;
    const char* name = nullptr;
    const char* text = nullptr;
    const char* extra = nullptr;
    const char* handler = nullptr;
    unsigned bits = 0;
    ShellRef ref = ShellRef::None;
    ShellLink link = ShellLink::Commands;
    CatStepValue value = {};
};

// The names of the program's handlers in their sorted order.
constexpr const char* kHandlerNames[] = {
#define VUN_HANDLER_NAME(name) #name,
    VUN_CATALOGUE_HANDLERS(VUN_HANDLER_NAME)
#undef VUN_HANDLER_NAME
};

constexpr int compareNames(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// The row of the handler `name` among `kHandlerNames` plus one; 0 for none.
constexpr unsigned short handlerRowOf(const char* name) {
    if (name == nullptr) return 0;
    std::size_t low = 0;
    std::size_t high = std::size(kHandlerNames);
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        const int order = compareNames(kHandlerNames[mid], name);
        if (order == 0) return static_cast<unsigned short>(mid + 1);
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return 0;
}

// The room the texts of `steps` take in a pool, each with its end byte.
template <std::size_t N>
constexpr std::size_t poolSize(const CatStep (&steps)[N]) {
    std::size_t size = 0;
    auto add = [&size](const char* s) {
        if (s != nullptr) size += std::char_traits<char>::length(s) + 1;
    };
    for (const CatStep& s : steps) {
        add(s.name);
        add(s.text);
        add(s.extra);
        add(s.handler);
        add(s.value.text);
    }
    return size;
}

// A table as the program keeps it: the rows, then the pool of their texts,
// in one object of plain numbers and characters, made at compile time.
template <std::size_t N, std::size_t PoolSize>
struct CatPack {
    CatEntry entries[N];
    char pool[PoolSize] = {};

    constexpr explicit CatPack(const CatStep (&steps)[N]) {
        std::size_t used = 0;
        // Puts `s` into the pool and gives its distance from the structure
        // `holderAt` bytes into this object (0 for no text).
        auto place = [this, &used](const char* s, std::size_t holderAt) -> int {
            if (s == nullptr) return 0;
            const std::size_t at = offsetof(CatPack, pool) + used;
            for (std::size_t i = 0;; ++i) {
                pool[used++] = s[i];
                if (s[i] == '\0') break;
            }
            return static_cast<int>(at - holderAt);
        };
        for (std::size_t i = 0; i < N; ++i) {
            const CatStep& s = steps[i];
            CatEntry& e = entries[i];
            const std::size_t entryAt = offsetof(CatPack, entries) + i * sizeof(CatEntry);
            e.op = s.op;
            e.ref = s.ref;
            e.link = s.link;
            e.bits = s.bits;
            e.value.kind = s.value.kind;
            e.value.integer = s.value.integer;
            e.value.real = s.value.real;
            e.value.flags = s.value.flags;
            e.value.textDistance = place(s.value.text, entryAt + offsetof(CatEntry, value));
            e.nameDistance = place(s.name, entryAt);
            e.textDistance = place(s.text, entryAt);
            e.extraDistance = place(s.extra, entryAt);
            e.handlerDistance = place(s.handler, entryAt);
            e.handlerRow = handlerRowOf(s.handler);
        }
    }

    CatTable table() const { return {entries, static_cast<int>(N)}; }
};

// ---- option, field and variable defaults ----

constexpr CatStepValue integer(long long n) {
    return {.kind = CatValueKind::Integer, .integer = n};
}

constexpr CatStepValue real(double x) { return {.kind = CatValueKind::Real, .real = x}; }

constexpr CatStepValue text(const char* s) { return {.kind = CatValueKind::String, .text = s}; }

constexpr CatStepValue regexp(const char* pattern) {
    return {.kind = CatValueKind::Regexp, .text = pattern};
}

constexpr CatStepValue logical(bool on) {
    return {.kind = CatValueKind::Logical, .integer = on ? 1 : 0};
}

// The choices `choices` ("a|b|c") with `current` chosen, made with `flags`.
constexpr CatStepValue preference(const char* choices, long long current, unsigned flags) {
    return {.kind = CatValueKind::Preference, .integer = current, .text = choices, .flags = flags};
}

constexpr CatStepValue typedNull(VType type) {
    return {.kind = CatValueKind::TypedNull, .integer = type};
}

constexpr CatStepValue tableStyle() { return {.kind = CatValueKind::TableStyle}; }

constexpr CatStepValue noOpenFile() { return {.kind = CatValueKind::File}; }

constexpr CatStepValue silentOff() { return {.kind = CatValueKind::SilentOff}; }

// The preference of the error action, made with `flags`.
constexpr CatStepValue errorAction(unsigned flags) {
    return {.kind = CatValueKind::ErrorAction, .flags = flags};
}

constexpr CatStepValue errorFormat() { return {.kind = CatValueKind::ErrorFormat}; }

// The program arguments (`which` 0) or the script arguments (1).
constexpr CatStepValue programArgs(int which) {
    return {.kind = CatValueKind::ProgramArgs, .integer = which};
}

// ---- steps ----

// A step with the fields most kinds use.
constexpr CatStep step(CatOp op, const char* name, const char* text = nullptr,
                       const char* handler = nullptr, unsigned bits = 0,
                       ShellRef ref = ShellRef::None) {
    CatStep e{op};
    e.name = name;
    e.text = text;
    e.handler = handler;
    e.bits = bits;
    e.ref = ref;
    return e;
}

// A step that carries a value: an option, a field or a variable.
constexpr CatStep valued(CatOp op, const char* name, CatStepValue value, unsigned bits = 0,
                         ShellRef ref = ShellRef::None) {
    CatStep e = step(op, name, nullptr, nullptr, bits, ref);
    e.value = value;
    return e;
}

// ---- making objects ----

// A class object of code `code` with the bits `bits` (kInTable, kFlags13);
// `base` names the class whose methods it starts with.
constexpr CatStep classObject(const char* name, const char* shortName, VType code,
                              unsigned bits = 0, const char* base = nullptr) {
    CatStep e = step(CatOp::Class, name, shortName, nullptr, static_cast<unsigned>(code) | bits);
    e.extra = base;
    return e;
}

// A script-like class on the next free code counting down from 899.
constexpr CatStep scriptClass(const char* name, const char* shortName, unsigned bits,
                              ShellRef ref = ShellRef::None) {
    return step(CatOp::ScriptClass, name, shortName, nullptr, bits, ref);
}

// The class's constructor function with its first template `first`.
constexpr CatStep constructor(const char* first, const char* handler,
                              ShellRef ref = ShellRef::None) {
    return step(CatOp::Constructor, nullptr, first, handler, 0, ref);
}

// The constructor of the class `owner`, made earlier, for a constructor
// whose templates name a class made after `owner`.
constexpr CatStep lateConstructor(const char* owner, const char* first, const char* handler) {
    return step(CatOp::Constructor, owner, first, handler, 0, ShellRef::None);
}

// A method with its first template, or, with no arguments past the name, a
// method made without templates (the `Template` steps after it give them).
constexpr CatStep method(const char* name, const char* first = nullptr,
                         const char* handler = nullptr) {
    return step(CatOp::Method, name, first, handler);
}

constexpr CatStep classMethod(const char* name, const char* first, const char* handler) {
    return step(CatOp::ClassMethod, name, first, handler);
}

// A global function `name` with its first template `first` (null: made
// without templates); `bits` kAlwaysMade, kInShell.
constexpr CatStep function(const char* name, const char* first = nullptr,
                           const char* handler = nullptr, unsigned bits = 0,
                           ShellRef ref = ShellRef::None) {
    return step(CatOp::Function, name, first, handler, bits, ref);
}

// A function made from its declaration text; `name`, when given, is the
// declaration's first word.
constexpr CatStep declaredFunction(const char* name, const char* declaration) {
    return step(CatOp::DeclaredFunction, name, declaration);
}

// A command made directly: with its first template and handler, or with its
// name only (`first` null); `bits` kAlwaysMade.
constexpr CatStep command(const char* name, const char* first = nullptr,
                          const char* handler = nullptr, ShellRef ref = ShellRef::None,
                          unsigned bits = 0) {
    return step(CatOp::Command, name, first, handler, bits, ref);
}

// A command made from its declaration text; `bits` kReorder when the
// templates are tried against every order of the arguments.
constexpr CatStep declaredCommand(const char* declaration, unsigned bits = 0,
                                  ShellRef ref = ShellRef::None) {
    return step(CatOp::DeclaredCommand, nullptr, declaration, nullptr, bits, ref);
}

// The change functions of the class's options collection and of the class.
constexpr CatStep optionsChange(const char* handler) {
    return step(CatOp::OptionsChange, nullptr, "", handler);
}

constexpr CatStep classChange(const char* handler) {
    return step(CatOp::ClassChange, nullptr, "", handler);
}

constexpr CatStep folder(const char* name, ShellRef ref = ShellRef::None) {
    return step(CatOp::Folder, name, nullptr, nullptr, 0, ref);
}

// A variable made with the shell's registration flags, or with the ordinary
// flags when `bits` is kFlags13.
constexpr CatStep variable(const char* name, CatStepValue value, unsigned bits = 0,
                           ShellRef ref = ShellRef::None) {
    return valued(CatOp::Variable, name, value, bits, ref);
}

// A switch whose link number the shell keeps in `link`.
constexpr CatStep switchVariable(const char* name, CatStepValue value, ShellLink link) {
    CatStep e = valued(CatOp::Switch, name, value);
    e.link = link;
    return e;
}

// The change function of the variable made last.
constexpr CatStep variableChange(const char* handler) {
    return step(CatOp::VariableChange, nullptr, nullptr, handler);
}

// ---- adding to the callable ----

// A template with the attributes `attributes` (kExact, kStrict, kObjects).
constexpr CatStep templ(const char* text, const char* handler, unsigned attributes = 0) {
    return step(CatOp::Template, nullptr, text, handler, attributes);
}

// A template for the constructor of the class `owner`, made earlier; it
// waits for the class its parameters name.
constexpr CatStep lateTemplate(const char* owner, const char* text, const char* handler) {
    return step(CatOp::LateTemplate, owner, text, handler);
}

// Local reserved words `words` with the numbers `numbers` in the same order;
// `owner` names the class whose constructor takes them when they come late,
// after other callables were made.
constexpr CatStep localWords(const char* words, const char* numbers, const char* owner = nullptr) {
    CatStep e = step(CatOp::LocalWords, words, owner);
    e.extra = numbers;
    return e;
}

// Object paths searched for option names, restricted to the '|'-separated
// `names` when given.
constexpr CatStep searchPath(const char* paths, const char* names = nullptr) {
    CatStep e = step(CatOp::SearchPath, paths);
    e.extra = names;
    return e;
}

constexpr CatStep option(const char* name, CatStepValue value) {
    return valued(CatOp::Option, name, value);
}

// Flag bits (values/values.h) ORed into the callable's flag word.
constexpr CatStep flagBits(unsigned bits) {
    return step(CatOp::Flags, nullptr, nullptr, nullptr, bits);
}

// Sets the callable's `reorderArgs`: its templates are tried against every
// order of the arguments.
constexpr CatStep reorder() { return step(CatOp::Reorder, nullptr); }

// The callable changes its first argument in place (a variable given there
// gets a private copy of a shared value first).
constexpr CatStep changesFirstArgument() {
    return step(CatOp::Changes, nullptr, nullptr, nullptr, BuildFunctionValue::changesArgument(0));
}

// The method changes the object it is called on.
constexpr CatStep changesObject() {
    return step(CatOp::Changes, nullptr, nullptr, nullptr, BuildFunctionValue::kChangesObject);
}

// The option that receives the callable's here-document.
constexpr CatStep hereDoc(const char* optionName) { return step(CatOp::HereDoc, optionName); }

// ---- adding to the class ----

constexpr CatStep classOption(const char* name, CatStepValue value) {
    return valued(CatOp::ClassOption, name, value);
}

// A field of the script-like class with its binary size `size`.
constexpr CatStep field(const char* name, CatStepValue value, unsigned size = 0) {
    return valued(CatOp::Field, name, value, size);
}

}  // namespace cat
