// The shell commands of the built-in catalogue, with the function `Sprintf`
// that sits among them, as one registration table in registration order.
#include "shell/catalogsteps.h"

#include <iterator>

#include "values/values.h"

namespace {

using namespace cat;

// The 28 commands, `Sprintf` between `sprintf` and `write`.
constexpr CatStep kCommandSteps[] = {
    declaredCommand("show {format='' delimiter='' header=no all=no names='' output=null}", 0,
                    ShellRef::ShowCommand),
    localWords("stack version history index object class directory", "405 406 407 408 411 435 460"),
    templ("", "cmdShow"),
    templ("w_=stack", "cmdShow_stk"),
    templ("w_=version", "cmdShow_ver"),
    templ("w_=history", "cmdShowHistory"),
    templ("w_=index", "cmdShow_ind"),
    templ("w_=object s_file", "cmdListObjects"),
    templ("w_=class", "cmdShowClass"),
    templ("w_=directory", "cmdShowDir"),
    searchPath("shell", "more"),
    option("style", tableStyle()),
    searchPath("table.options.style"),
    searchPath("table.options"),

    declaredCommand("print"),
    searchPath("shell", "more"),
    templ("", "cmdPrint"),
    flagBits(kFlagHereDoc),

    declaredCommand("printf"),
    templ("s_format", "cmdPrintf"),

    declaredCommand("fprintf {append=no file=''}"),
    templ("s_file s_format", "cmdfPrintf"),

    declaredCommand("sprintf {append=no}"),
    templ("s_format", "cmdsPrintf"),

    declaredFunction(nullptr, "Sprintf"),
    templ("s_format", "fSprintf"),

    declaredCommand("write {name='' file='' format='' delimiter='' output='' append=no "
                    "confirm=no all=no header=no recursive=no only=no names='' gzip=no}",
                    kReorder, ShellRef::WriteCommand),
    localWords("session history", "409 407"),
    templ("", "cmdWriteBinary"),
    templ("w_=history", "cmdWriteHistory"),
    templ("w_=session", "cmdWriteHistory"),
    searchPath("table.options.style"),
    templ("x_ _obj [p_style] [s_]", "cmdWriteText"),
    templ("_obj p_style [s_]", "cmdWriteText", kExact),
    searchPath("table.options"),

    declaredCommand("web {name='' format='' names=''}"),
    templ("T_", "cmdViewInBrowser"),
    option("style", preference("html|xml", 0, 13)),
    searchPath("web.options.style"),

    declaredCommand("read {name='' object='' input=null delimiter=\"\" format='' types=null all=no "
                    "confirm=no header=no unzip=yes}",
                    kReorder, ShellRef::ReadCommand),
    flagBits(kFlagHereDoc),
    hereDoc("input"),
    templ("", "cmdReadBinary"),
    searchPath("table.options.style"),
    searchPath("table.options"),
    templ("x_ [p_style] [s_file]", "cmdReadText"),
    templ("p_style s_file", "cmdReadText", kExact),

    declaredCommand("list {output=null}"),
    localWords("mute object classtree", "410 411 487"),
    templ("", "cmdList"),
    templ("w_=object s_file", "cmdListObjects"),
    templ("w_=classtree", "cmdListClassTree"),
    searchPath("shell", "more"),

    // Made even without a handler: the delete statement needs the object.
    command("delete", nullptr, nullptr, ShellRef::DeleteCommand, kAlwaysMade),
    localWords("index", "408"),
    templ("w_=index", "cmdDelete_ind"),

    command("quit", "[s_message=''] [i_returnValue=0]", "cmdQuit", ShellRef::QuitCommand),

    command("unix", nullptr, nullptr, ShellRef::UnixCommand),
    templ("s_cmd", "cmdUnix"),

    command("rename", "", "cmdRename"),

    command("edit", "", "cmdEdit"),

    command("sort", "_array", "cmdSort"),
    flagBits(kFlagUndeclaredAsVariables),
    option("compare", typedNull(VTFunction)),
    localWords("number unique reverse icase", "412 413 414 486"),
    templ("T_ _key", "cmdSortKey"),

    declaredCommand("history {number=no}"),
    templ("", "cmdHistory"),
    localWords("unique reverse", "413 414"),

    declaredCommand("help", 0, ShellRef::HelpCommand),
    templ("[s_='']", "cmdHelp"),

    declaredCommand("test", kReorder),
    localWords("diff", "496"),
    templ("l_value", "cmdTest"),
    templ("w_=diff r_x r_y", "cmdTest"),
    templ("w_=diff R_x R_y", "cmdTest"),
    templ("w_=diff M_x M_y", "cmdTest"),

    command("set", nullptr, nullptr, ShellRef::SetCommand),
    localWords("path directory", "432 460"),
    templ("w_=directory s_path", "cmdSetDir"),

    declaredCommand("pause", kReorder),
    templ("[s_message] [i_nSeconds]", "cmdPause"),

    command("make"),
    localWords("link index", "415 408"),
    templ("w_=link", "cmdMakeLink"),
    templ("w_=link b_left b_right", "cmdMakeLink_db"),
    templ("w_=index", "cmdMakeIndex"),

    command("mkdir", "", "cmdMkdir", ShellRef::MkdirCommand),

    command("connect", "", "cmdConnect"),

    command("disconnect", "", "cmdDisconnect"),

    command("disable"),
    localWords("remote command get put func", "416 417 418 419 436"),
    templ("w_=remote [w_] [w_] [w_] [w_]", "cmdDisable"),

    command("enable"),
    localWords("remote command get put func", "416 417 418 419 436"),
    templ("w_=remote [w_] [w_] [w_] [w_]", "cmdEnable"),

    command("register"),
    localWords("for read write", "437 422 423"),
    templ("", "cmdRegister"),

    command("clear", "", "cmdClear"),
};

// Steps are packed at compile time, and both template arguments come from `kCommandSteps` itself,
// so a row added or removed resizes the pack without a number to edit here. Row order is part of
// the data: a template, word list, option or search path names no command and so belongs to the
// nearest command row above it. In the run that starts with `fprintf`, the template `s_file
// s_format` goes to `fprintf`; moved below the next command row it would go to `sprintf`. Each
// word list must hold as many numbers as words, as the seven of `show` do, from `stack` 405 to
// `directory` 460.
constexpr CatPack<std::size(kCommandSteps), poolSize(kCommandSteps)> kCommands{kCommandSteps};

}  // namespace

// Gives other source files their way in to the command table, since `kCommands` has internal
// linkage. The pack is a namespace-scope constant, so anything the returned table refers to inside
// it lasts until the program ends, and the caller has nothing to release. As a `constexpr` object
// it is initialised before any dynamic initialisation runs, so a call made from another file's
// static initialiser already finds it complete. The call changes no state and can be repeated.
// Whoever walks the table has to keep the row order, because that order ties the templates to
// their commands.
CatTable commandCatalogue() { return kCommands.table(); }
