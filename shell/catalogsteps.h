// The makers the catalogue tables write their steps with: one constexpr
// function per kind of step and per kind of option default, each setting
// the fields that kind uses (see `CatOp` and `CatValueKind`) and leaving
// the others at their defaults.
#pragma once

#include "base/vtype.h"
#include "shell/catalogue.h"

namespace cat {

// ---- option, field and variable defaults ----

constexpr CatValue integer(long long n) { return {.kind = CatValueKind::Integer, .integer = n}; }

constexpr CatValue real(double x) { return {.kind = CatValueKind::Real, .real = x}; }

constexpr CatValue text(const char* s) { return {.kind = CatValueKind::String, .text = s}; }

constexpr CatValue regexp(const char* pattern) {
    return {.kind = CatValueKind::Regexp, .text = pattern};
}

constexpr CatValue logical(bool on) {
    return {.kind = CatValueKind::Logical, .integer = on ? 1 : 0};
}

// The choices `choices` ("a|b|c") with `current` chosen, made with `flags`.
constexpr CatValue preference(const char* choices, long long current, unsigned flags) {
    return {.kind = CatValueKind::Preference, .integer = current, .text = choices, .flags = flags};
}

constexpr CatValue typedNull(VType type) {
    return {.kind = CatValueKind::TypedNull, .integer = type};
}

constexpr CatValue tableStyle() { return {.kind = CatValueKind::TableStyle}; }

constexpr CatValue noOpenFile() { return {.kind = CatValueKind::File}; }

constexpr CatValue silentOff() { return {.kind = CatValueKind::SilentOff}; }

// The preference of the error action, made with `flags`.
constexpr CatValue errorAction(unsigned flags) {
    return {.kind = CatValueKind::ErrorAction, .flags = flags};
}

constexpr CatValue errorFormat() { return {.kind = CatValueKind::ErrorFormat}; }

// The program arguments (`which` 0) or the script arguments (1).
constexpr CatValue programArgs(int which) {
    return {.kind = CatValueKind::ProgramArgs, .integer = which};
}

// ---- steps ----

// A step with the fields most kinds use.
constexpr CatEntry step(CatOp op, const char* name, const char* text = nullptr,
                        const char* handler = nullptr, unsigned bits = 0,
                        ShellRef ref = ShellRef::None) {
    CatEntry e{op};
    e.name = name;
    e.text = text;
    e.handler = handler;
    e.bits = bits;
    e.ref = ref;
    return e;
}

// A step that carries a value: an option, a field or a variable.
constexpr CatEntry valued(CatOp op, const char* name, CatValue value, unsigned bits = 0,
                          ShellRef ref = ShellRef::None) {
    CatEntry e = step(op, name, nullptr, nullptr, bits, ref);
    e.value = value;
    return e;
}

// ---- making objects ----

// A class object of code `code` with the bits `bits` (kInTable, kFlags13);
// `base` names the class whose methods it starts with.
constexpr CatEntry classObject(const char* name, const char* shortName, VType code,
                               unsigned bits = 0, const char* base = nullptr) {
    CatEntry e = step(CatOp::Class, name, shortName, nullptr, static_cast<unsigned>(code) | bits);
    e.extra = base;
    return e;
}

// A script-like class on the next free code counting down from 899.
constexpr CatEntry scriptClass(const char* name, const char* shortName, unsigned bits,
                               ShellRef ref = ShellRef::None) {
    return step(CatOp::ScriptClass, name, shortName, nullptr, bits, ref);
}

// The class's constructor function with its first template `first`.
constexpr CatEntry constructor(const char* first, const char* handler,
                               ShellRef ref = ShellRef::None) {
    return step(CatOp::Constructor, nullptr, first, handler, 0, ref);
}

// The constructor of the class `owner`, made earlier, for a constructor
// whose templates name a class made after `owner`.
constexpr CatEntry lateConstructor(const char* owner, const char* first, const char* handler) {
    return step(CatOp::Constructor, owner, first, handler, 0, ShellRef::None);
}

// A method with its first template, or, with no arguments past the name, a
// method made without templates (the `Template` steps after it give them).
constexpr CatEntry method(const char* name, const char* first = nullptr,
                          const char* handler = nullptr) {
    return step(CatOp::Method, name, first, handler);
}

constexpr CatEntry classMethod(const char* name, const char* first, const char* handler) {
    return step(CatOp::ClassMethod, name, first, handler);
}

// A global function `name` with its first template `first` (null: made
// without templates); `bits` kAlwaysMade, kInShell.
constexpr CatEntry function(const char* name, const char* first = nullptr,
                            const char* handler = nullptr, unsigned bits = 0,
                            ShellRef ref = ShellRef::None) {
    return step(CatOp::Function, name, first, handler, bits, ref);
}

// A function made from its declaration text; `name`, when given, is the
// declaration's first word.
constexpr CatEntry declaredFunction(const char* name, const char* declaration) {
    return step(CatOp::DeclaredFunction, name, declaration);
}

// A command made directly: with its first template and handler, or with its
// name only (`first` null); `bits` kAlwaysMade.
constexpr CatEntry command(const char* name, const char* first = nullptr,
                           const char* handler = nullptr, ShellRef ref = ShellRef::None,
                           unsigned bits = 0) {
    return step(CatOp::Command, name, first, handler, bits, ref);
}

// A command made from its declaration text; `bits` kReorder when the
// templates are tried against every order of the arguments.
constexpr CatEntry declaredCommand(const char* declaration, unsigned bits = 0,
                                   ShellRef ref = ShellRef::None) {
    return step(CatOp::DeclaredCommand, nullptr, declaration, nullptr, bits, ref);
}

// The change functions of the class's options collection and of the class.
constexpr CatEntry optionsChange(const char* handler) {
    return step(CatOp::OptionsChange, nullptr, "", handler);
}

constexpr CatEntry classChange(const char* handler) {
    return step(CatOp::ClassChange, nullptr, "", handler);
}

constexpr CatEntry folder(const char* name, ShellRef ref = ShellRef::None) {
    return step(CatOp::Folder, name, nullptr, nullptr, 0, ref);
}

// A variable made with the shell's registration flags, or with the ordinary
// flags when `bits` is kFlags13.
constexpr CatEntry variable(const char* name, CatValue value, unsigned bits = 0,
                            ShellRef ref = ShellRef::None) {
    return valued(CatOp::Variable, name, value, bits, ref);
}

// A switch whose link number the shell keeps in `link`.
constexpr CatEntry switchVariable(const char* name, CatValue value, ShellLink link) {
    CatEntry e = valued(CatOp::Switch, name, value);
    e.link = link;
    return e;
}

// The change function of the variable made last.
constexpr CatEntry variableChange(const char* handler) {
    return step(CatOp::VariableChange, nullptr, nullptr, handler);
}

// ---- adding to the callable ----

// A template with the attributes `attributes` (kExact, kStrict, kObjects).
constexpr CatEntry templ(const char* text, const char* handler, unsigned attributes = 0) {
    return step(CatOp::Template, nullptr, text, handler, attributes);
}

// A template for the constructor of the class `owner`, made earlier; it
// waits for the class its parameters name.
constexpr CatEntry lateTemplate(const char* owner, const char* text, const char* handler) {
    return step(CatOp::LateTemplate, owner, text, handler);
}

// Local reserved words `words` with the numbers `numbers` in the same order;
// `owner` names the class whose constructor takes them when they come late,
// after other callables were made.
constexpr CatEntry localWords(const char* words, const char* numbers, const char* owner = nullptr) {
    CatEntry e = step(CatOp::LocalWords, words, owner);
    e.extra = numbers;
    return e;
}

// Object paths searched for option names, restricted to the '|'-separated
// `names` when given.
constexpr CatEntry searchPath(const char* paths, const char* names = nullptr) {
    CatEntry e = step(CatOp::SearchPath, paths);
    e.extra = names;
    return e;
}

constexpr CatEntry option(const char* name, CatValue value) {
    return valued(CatOp::Option, name, value);
}

// Flag bits (values/values.h) ORed into the callable's flag word.
constexpr CatEntry flagBits(unsigned bits) {
    return step(CatOp::Flags, nullptr, nullptr, nullptr, bits);
}

// Sets the callable's `reorderArgs`: its templates are tried against every
// order of the arguments.
constexpr CatEntry reorder() { return step(CatOp::Reorder, nullptr); }

// The callable changes its first argument in place (a variable given there
// gets a private copy of a shared value first).
constexpr CatEntry changesFirstArgument() {
    return step(CatOp::Changes, nullptr, nullptr, nullptr, BuildFunctionValue::changesArgument(0));
}

// The method changes the object it is called on.
constexpr CatEntry changesObject() {
    return step(CatOp::Changes, nullptr, nullptr, nullptr, BuildFunctionValue::kChangesObject);
}

// The option that receives the callable's here-document.
constexpr CatEntry hereDoc(const char* optionName) { return step(CatOp::HereDoc, optionName); }

// ---- adding to the class ----

constexpr CatEntry classOption(const char* name, CatValue value) {
    return valued(CatOp::ClassOption, name, value);
}

// A field of the script-like class with its binary size `size`.
constexpr CatEntry field(const char* name, CatValue value, unsigned size = 0) {
    return valued(CatOp::Field, name, value, size);
}

}  // namespace cat
