// The system folders and variables of the built-in catalogue, with the two
// functions of the folder "shell", as one registration table in
// registration order.
#include <iterator>

#include "shell/catalogue.h"

namespace {

// ---- step makers ----

constexpr CatEntry folder(const char* name, ShellRef ref) {
    return {.op = CatOp::Folder, .name = name, .ref = ref};
}

// A variable made with the shell's registration flags, or with the ordinary
// flags when `bits` is cat::kFlags13.
constexpr CatEntry variable(const char* name, CatValue value, unsigned bits = 0,
                            ShellRef ref = ShellRef::None) {
    return {.op = CatOp::Variable, .name = name, .bits = bits, .ref = ref, .value = value};
}

constexpr CatEntry switchVariable(const char* name, CatValue value, ShellLink link) {
    return {.op = CatOp::Switch, .name = name, .link = link, .value = value};
}

constexpr CatEntry shellFunction(const char* name, const char* text, const char* handler) {
    return {.op = CatOp::Function, .name = name, .text = text, .handler = handler,
            .bits = cat::kInShell};
}

constexpr CatEntry overload(const char* text, const char* handler) {
    return {.op = CatOp::Template, .text = text, .handler = handler};
}

constexpr CatValue integer(long long n) { return {.kind = CatValueKind::Integer, .integer = n}; }
constexpr CatValue string(const char* text) { return {.kind = CatValueKind::String, .text = text}; }
constexpr CatValue logical(bool on) { return {.kind = CatValueKind::Logical, .integer = on}; }
constexpr CatValue kSilentOff = {.kind = CatValueKind::SilentOff};

constexpr unsigned kFlags13 = cat::kFlags13;

constexpr CatEntry kSettings[] = {
    folder("misc", ShellRef::MiscFolder),
    variable("misc.tcp_transfer_timeout", integer(30)),
    variable("misc.mail_transfer_timeout", integer(30)),

    folder("shell", ShellRef::ShellFolder),
    variable("shell.prompt", string("%p/%c> "), 0, ShellRef::PromptVar),
    variable("shell.editor", string("vi"), 0, ShellRef::EditorVar),
    variable("shell.browser", string("/usr/bin/x-www-browser"), 0, ShellRef::BrowserVar),
    shellFunction("ParseArgs", "s_shortOptions S_longOptions", "fParseArgs"),
    shellFunction("GetArg", nullptr, nullptr),
    overload("s_name", "fGetArg"),
    overload("s_name _default", "fGetArg"),
    overload("s_name x_requiredType", "fGetArg"),
    switchVariable("shell.error", logical(true), ShellLink::Error),
    switchVariable("shell.more", kSilentOff, ShellLink::More),
    switchVariable("shell.commands", logical(false), ShellLink::Commands),
    switchVariable("shell.info", kSilentOff, ShellLink::Info),
    switchVariable("shell.warn", kSilentOff, ShellLink::Warn),
    switchVariable("shell.bug", logical(false), ShellLink::Bug),
    variable("shell.vunArgs", {.kind = CatValueKind::ProgramArgs, .integer = 0}, kFlags13),
    variable("shell.scriptArgs", {.kind = CatValueKind::ProgramArgs, .integer = 1}, kFlags13),

    folder("error", ShellRef::ErrorFolder),
    variable("error.format", {.kind = CatValueKind::ErrorFormat}, kFlags13,
             ShellRef::ErrorFormatVar),
    // The preference itself is made with flags 5, its variable with 13.
    variable("error.action", {.kind = CatValueKind::ErrorAction, .flags = 5}, kFlags13,
             ShellRef::ErrorActionVar),
    variable("error.message", string(""), kFlags13, ShellRef::ErrorMessageVar),
    variable("error.varStringLength", integer(30), kFlags13, ShellRef::VarStringLengthVar),

    folder("out", ShellRef::OutFolder),

    variable("s_out", string("")),
    variable("randomSeed", integer(0), kFlags13, ShellRef::RandomSeedVar),
    {.op = CatOp::VariableChange, .handler = "InitRandomSeedOnChange"},
    variable("delimiter", string(" \t"), kFlags13, ShellRef::DelimiterVar),
    variable("translateString", string(".:*#"), kFlags13, ShellRef::TranslateStringVar),
};

}  // namespace

CatTable settingsCatalogue() { return {kSettings, static_cast<int>(std::size(kSettings))}; }
