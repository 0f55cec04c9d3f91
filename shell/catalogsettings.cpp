// The system folders and variables of the built-in catalogue, with the two
// functions of the folder "shell", as one registration table in
// registration order.
#include "shell/catalogsteps.h"

#include <iterator>

namespace {

using namespace cat;

constexpr CatStep kSettingSteps[] = {
    folder("misc", ShellRef::MiscFolder),
    variable("misc.tcp_transfer_timeout", integer(30)),
    variable("misc.mail_transfer_timeout", integer(30)),
    // The most MiB a decompressed copy or a download may take.
    variable("misc.max_unpacked_mb", integer(4096)),
    // The most bytes an XML document or DTD file may hold (0: no cap for a
    // document beyond the memory checks, 16 MiB for a DTD file), and
    // whether a document may name a DTD file outside its own folder.
    variable("misc.xml_max_size", integer(0)),
    variable("misc.xml_dtd_any_path", logical(false)),

    folder("shell", ShellRef::ShellFolder),
    variable("shell.prompt", text("%p/%c> "), 0, ShellRef::PromptVar),
    variable("shell.editor", text("vi"), 0, ShellRef::EditorVar),
    variable("shell.browser", text("/usr/bin/x-www-browser"), 0, ShellRef::BrowserVar),
    function("ParseArgs", "s_shortOptions S_longOptions", "fParseArgs", kInShell),
    function("GetArg", nullptr, nullptr, kInShell),
    templ("s_name", "fGetArg"),
    templ("s_name _default", "fGetArg"),
    templ("s_name x_requiredType", "fGetArg"),
    switchVariable("shell.error", logical(true), ShellLink::Error),
    switchVariable("shell.more", silentOff(), ShellLink::More),
    switchVariable("shell.commands", logical(false), ShellLink::Commands),
    switchVariable("shell.info", silentOff(), ShellLink::Info),
    switchVariable("shell.warn", silentOff(), ShellLink::Warn),
    switchVariable("shell.bug", logical(false), ShellLink::Bug),
    variable("shell.vunArgs", programArgs(0), kFlags13),
    variable("shell.scriptArgs", programArgs(1), kFlags13),

    folder("error", ShellRef::ErrorFolder),
    variable("error.format", errorFormat(), kFlags13, ShellRef::ErrorFormatVar),
    // The preference itself is made with flags 5, its variable with 13.
    variable("error.action", errorAction(5), kFlags13, ShellRef::ErrorActionVar),
    variable("error.message", text(""), kFlags13, ShellRef::ErrorMessageVar),
    variable("error.varStringLength", integer(30), kFlags13, ShellRef::VarStringLengthVar),

    folder("out", ShellRef::OutFolder),

    variable("s_out", text("")),
    variable("randomSeed", integer(0), kFlags13, ShellRef::RandomSeedVar),
    variableChange("InitRandomSeedOnChange"),
    variable("delimiter", text(" \t"), kFlags13, ShellRef::DelimiterVar),
    variable("translateString", text(".:*#"), kFlags13, ShellRef::TranslateStringVar),
};

constexpr CatPack<std::size(kSettingSteps), poolSize(kSettingSteps)> kSettings{kSettingSteps};

}  // namespace

CatTable settingsCatalogue() { return kSettings.table(); }
