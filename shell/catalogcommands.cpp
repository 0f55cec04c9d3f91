// The shell commands of the built-in catalogue, with the function `Sprintf`
// that sits among them, as one registration table in registration order.
#include "shell/catalogue.h"

#include <iterator>

namespace {

// ---- step makers (the fields each kind of step uses) ----

// A command made from its declaration text; `bits` kReorder when the
// templates are tried against every order of the arguments.
constexpr CatEntry declared(const char* declaration, unsigned bits = 0,
                            ShellRef ref = ShellRef::None) {
    return {.op = CatOp::DeclaredCommand, .text = declaration, .bits = bits, .ref = ref};
}

// A command made directly: with its first template and handler, or with its
// name only (`text` null).
constexpr CatEntry command(const char* name, const char* text = nullptr,
                           const char* handler = nullptr, ShellRef ref = ShellRef::None,
                           unsigned bits = 0) {
    return {.op = CatOp::Command, .name = name, .text = text, .handler = handler, .bits = bits,
            .ref = ref};
}

// The local reserved words of the callable with their numbers.
constexpr CatEntry words(const char* list, const char* numbers) {
    return {.op = CatOp::LocalWords, .name = list, .extra = numbers};
}

constexpr CatEntry overload(const char* text, const char* handler, unsigned bits = 0) {
    return {.op = CatOp::Template, .text = text, .handler = handler, .bits = bits};
}

// Object paths searched for option names, restricted to `names` when given.
constexpr CatEntry searchPath(const char* paths, const char* names = nullptr) {
    return {.op = CatOp::SearchPath, .name = paths, .extra = names};
}

constexpr CatEntry option(const char* name, CatValue value) {
    return {.op = CatOp::Option, .name = name, .value = value};
}

constexpr CatEntry flags(unsigned bits) { return {.op = CatOp::Flags, .bits = bits}; }

// Flag bits of a callable.
constexpr unsigned kHereDocument = 0x200;  // takes "<<" text
constexpr unsigned kUndeclaredAsVariables = 0x20;  // arguments compiled leniently

// The 28 commands, `Sprintf` between `sprintf` and `write`.
constexpr CatEntry kCommands[] = {
    declared("show {format='' delimiter='' header=no all=no names='' output=null}", 0,
             ShellRef::ShowCommand),
    words("stack version history index object class directory", "405 406 407 408 411 435 460"),
    overload("", "cmdShow"),
    overload("w_=stack", "cmdShow_stk"),
    overload("w_=version", "cmdShow_ver"),
    overload("w_=history", "cmdShowHistory"),
    overload("w_=index", "cmdShow_ind"),
    overload("w_=object s_file", "cmdListObjects"),
    overload("w_=class", "cmdShowClass"),
    overload("w_=directory", "cmdShowDir"),
    searchPath("shell", "more"),
    option("style", {.kind = CatValueKind::TableStyle}),
    searchPath("table.options.style"),
    searchPath("table.options"),

    declared("print"),
    searchPath("shell", "more"),
    overload("", "cmdPrint"),
    flags(kHereDocument),

    declared("printf"),
    overload("s_format", "cmdPrintf"),

    declared("fprintf {append=no file=''}"),
    overload("s_file s_format", "cmdfPrintf"),

    declared("sprintf {append=no}"),
    overload("s_format", "cmdsPrintf"),

    {.op = CatOp::DeclaredFunction, .text = "Sprintf"},
    overload("s_format", "fSprintf"),

    declared("write {name='' file='' format='' delimiter='' output='' append=no confirm=no "
             "all=no header=no recursive=no only=no names='' gzip=no}",
             cat::kReorder, ShellRef::WriteCommand),
    words("session history", "409 407"),
    overload("", "cmdWriteBinary"),
    overload("w_=history", "cmdWriteHistory"),
    overload("w_=session", "cmdWriteHistory"),
    searchPath("table.options.style"),
    overload("x_ _obj [p_style] [s_]", "cmdWriteText"),
    overload("_obj p_style [s_]", "cmdWriteText", cat::kExact),
    searchPath("table.options"),

    declared("web {name='' format='' names=''}"),
    overload("T_", "cmdViewInBrowser"),
    option("style", {.kind = CatValueKind::Preference, .integer = 0, .text = "html|xml",
                     .flags = 13}),
    searchPath("web.options.style"),

    declared("read {name='' object='' input=null delimiter=\"\" format='' types=null all=no "
             "confirm=no header=no unzip=yes}",
             cat::kReorder, ShellRef::ReadCommand),
    flags(kHereDocument),
    {.op = CatOp::HereDoc, .name = "input"},
    overload("", "cmdReadBinary"),
    searchPath("table.options.style"),
    searchPath("table.options"),
    overload("x_ [p_style] [s_file]", "cmdReadText"),
    overload("p_style s_file", "cmdReadText", cat::kExact),

    declared("list {output=null}"),
    words("mute object classtree", "410 411 487"),
    overload("", "cmdList"),
    overload("w_=object s_file", "cmdListObjects"),
    overload("w_=classtree", "cmdListClassTree"),
    searchPath("shell", "more"),

    // Made even without a handler: the delete statement needs the object.
    command("delete", nullptr, nullptr, ShellRef::DeleteCommand, cat::kAlwaysMade),
    words("index", "408"),
    overload("w_=index", "cmdDelete_ind"),

    command("quit", "[s_message=''] [i_returnValue=0]", "cmdQuit", ShellRef::QuitCommand),

    command("unix", nullptr, nullptr, ShellRef::UnixCommand),
    overload("s_cmd", "cmdUnix"),

    command("rename", "", "cmdRename"),

    command("edit", "", "cmdEdit"),

    command("sort", "_array", "cmdSort"),
    flags(kUndeclaredAsVariables),
    option("compare", {.kind = CatValueKind::TypedNull, .integer = VTFunction}),
    words("number unique reverse icase", "412 413 414 486"),
    overload("T_ _key", "cmdSortKey"),

    declared("history {number=no}"),
    overload("", "cmdHistory"),
    words("unique reverse", "413 414"),

    declared("help", 0, ShellRef::HelpCommand),
    overload("[s_='']", "cmdHelp"),

    declared("test", cat::kReorder),
    words("diff", "496"),
    overload("l_value", "cmdTest"),
    overload("w_=diff r_x r_y", "cmdTest"),
    overload("w_=diff R_x R_y", "cmdTest"),
    overload("w_=diff M_x M_y", "cmdTest"),

    command("set", nullptr, nullptr, ShellRef::SetCommand),
    words("path directory", "432 460"),
    overload("w_=directory s_path", "cmdSetDir"),

    declared("pause", cat::kReorder),
    overload("[s_message] [i_nSeconds]", "cmdPause"),

    command("make"),
    words("link index", "415 408"),
    overload("w_=link", "cmdMakeLink"),
    overload("w_=link b_left b_right", "cmdMakeLink_db"),
    overload("w_=index", "cmdMakeIndex"),

    command("mkdir", "", "cmdMkdir", ShellRef::MkdirCommand),

    command("connect", "", "cmdConnect"),

    command("disconnect", "", "cmdDisconnect"),

    command("disable"),
    words("remote command get put func", "416 417 418 419 436"),
    overload("w_=remote [w_] [w_] [w_] [w_]", "cmdDisable"),

    command("enable"),
    words("remote command get put func", "416 417 418 419 436"),
    overload("w_=remote [w_] [w_] [w_] [w_]", "cmdEnable"),

    command("register"),
    words("for read write", "437 422 423"),
    overload("", "cmdRegister"),

    command("clear", "", "cmdClear"),
};

}  // namespace

CatTable commandCatalogue() {
    return {kCommands, static_cast<int>(std::size(kCommands))};
}
