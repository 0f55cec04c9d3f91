// VUNShell: the shell driver, one per process, reachable through
// `Current_Shell`. It owns what a session needs: the global object table
// with its root folder, the one code list, the value stacks, the list of
// compiled sources, the interpreter and the class table; what the compiler
// reads of it comes from `CompileContext` (language/compilecontext.h).
// Options, start-up, run buffers and the catalogue: the other constructor.
#pragma once

#include <cstddef>
#include <memory>

#include "base/collect.h"
#include "base/vtype.h"
#include "base/vunstring.h"
#include "language/compilecontext.h"
#include "values/functionvalues.h"
#include "values/vunstack.h"

class ClassValue;
class FolderValue;
class IndexedVunObjects;
class PendingMembers;
class PendingObjects;
class Interpreter;
class Sources;
class StringArray;
class Value;
class VunCode;
class Parser;
class TCollection;
struct TDateFormatItem;
struct VunHooks;
struct CrashView;

// What the shell is doing (`VUNShell::state`).
enum shellState : int {
    kShellBuilding = 0,     // the constructor runs
    kShellReady = 1,        // the built-in catalogue is registered
    kShellPeerGoodbye = 4,  // a remote-shell session was ended by the peer
    kShellDestroying = 6,   // the destructor runs
};

// The objects the catalogue registers and the shell reaches without a name
// lookup (`VUNShell::catalogueRef`), in field order.
enum class ShellRef : unsigned char {
    None,
    DelimiterVar,
    PromptVar,
    ErrorFormatVar,
    ErrorActionVar,
    VarStringLengthVar,
    ErrorMessageVar,
    EditorVar,
    TranslateStringVar,
    RandomSeedVar,
    BrowserVar,
    SelectionMethod,
    DeleteCommand,
    QuitCommand,
    ReadCommand,
    UnixCommand,
    MkdirCommand,
    SetCommand,
    HelpCommand,
    WriteCommand,
    ShowCommand,
    UnixFunction,
    ExecSqlFunction,
    OutFolder,
    ErrorFolder,
    MiscFolder,
    ShellFolder,
    SocketClass,
};

// The six switches whose link numbers the shell keeps
// (`VUNShell::switchLink`).
enum class ShellLink : unsigned char { Commands, Info, Warn, Bug, Error, More };

class VUNShell : public CompileContext {
public:
    // Bits of `options` (profiling and strict compilation: `CompileContext`).
    static constexpr unsigned kOptionNoStartup = 0x1;      // "-n"
    static constexpr unsigned kOptionSilent = 0x2;         // "-s", also "-e"
    static constexpr unsigned kOptionNoCommands = 0x4;     // set by no option
    static constexpr unsigned kOptionWeb = 0x8;            // "-w"
    static constexpr unsigned kOptionNoPager = 0x10;       // "-b"
    static constexpr unsigned kOptionNoCodeLines = 0x100;  // set by no option
    static constexpr unsigned kOptionDebug = 0x200;        // "-d", no effect
    static constexpr unsigned kOptionHelpEarly = 0x400;    // "-t"
    static constexpr int kDateFormatRoom = 200;
    static constexpr int kMaxModules = 20;

    // A shell without options and without the built-in catalogue: an empty
    // global table with its root folder (named "", current), an empty code
    // list (room 100), the value, local-variable and iterator stacks (1000,
    // 2000 and 50), an empty source list, the interpreter and an empty
    // class table. Becomes `Current_Shell`, its interpreter
    // `Current_Interpreter`; `QuitShell` is cleared.
    VUNShell();
    // The program's shell: reads the command line (options that print the
    // version or the usage text end the process here), builds everything the
    // session needs and, with `registerCatalogue`, registers the built-in
    // catalogue. Unknown options end the process with the usage text unless
    // `ignoreUnknownOptions`.
    VUNShell(int argc, char** argv, bool registerCatalogue, bool ignoreUnknownOptions);
    // Writes the session log ("-l") and frees everything it owns: sources,
    // code list, object table, stacks, interpreter, compiler, root folder,
    // class table, shared values; clears `Current_Shell` and
    // `Current_Interpreter` when they are this shell's.
    ~VUNShell();
    VUNShell(const VUNShell&) = delete;
    VUNShell& operator=(const VUNShell&) = delete;

    // "-s" or "-w": the silent defaults of the switches and `error.action`.
    bool silentDefaults() const { return (options & (kOptionSilent | kOptionWeb)) != 0; }

    // ---- class table ----
    // Empties the class table: all 900 entries null.
    void InitClasses();
    // Releases the class in every entry, from 899 down to 0. A class that
    // loses its last reference is deleted and its entry cleared; a class
    // another holder keeps stays in its entry.
    void DoneClasses();
    // The first class in entry order whose name is `name` byte for byte; a
    // null `name` finds the first class whose name is the null string.
    // Null when none.
    ClassValue* getClassByName(const char* name) const;
    // The first class in entry order whose short name is `shortName` byte
    // for byte (case matters); null when none.
    ClassValue* getClassByShortName(const char* shortName) const;
    // The text of the option "format" of the class of `type`, owned by the
    // option: "" for an option holding the null string; null when the entry
    // is free, the class has no such option or the option is not a string.
    const char* getClassFormat(VType type) const;
    // A block of `size` bytes from the C allocator.
    static void* VUNshellMalloc(size_t size);

    // ---- command line and services (shelloptions.cpp) ----
    // Writes the usage text and ends the process with exit code 1.
    [[noreturn]] void showCmdLineHelp();
    // Appends the ';'-separated folders to `searchPath` (an empty first and
    // last piece are dropped, empty pieces between two ';' kept).
    void add_search_path(const VunString& folders);
    // One alias per "-D" text: "name" stands for "1", "name=value" for value.
    void add_defines(const StringArray& defines);
    // Builds the prompt help text of every built-in function of the global
    // table.
    void buildInlineHelp();
    // Adds a prefix; false when `name` is present already.
    bool addUserPrefix(const char* name, Value* value, const char* text);

    // ---- start-up, scripts and run buffers (startup.cpp) ----
    // The start-up sequence: the command string, the per-user start-up
    // script, the script file or all of standard input.
    int startup(bool runCommandString);
    // Runs `text` (a C-allocated block the new source takes over) through
    // the interpreter's run-buffer routine; its status.
    int runBuffer(Interpreter* interp, Parser* parser, char* name, char* text, int unused, int show,
                  char* folder);
    // Finds and runs a script file; 0, 1 (not found), 34, 35 or the status
    // of its run.
    int runScript(const char* path, bool changeDir, bool quietIfMissing, bool allowChangeDir);
    // Runs all that can be read from `fd` as one buffer named "stdin".
    int runScript(int fd);
    // The exit status after a script file, a command string or standard
    // input ran, and at the end of the session: 1 when one of them reported
    // an error outside a try block and `quit` gave no code of its own, else
    // `exitStatus` as it is.
    int scriptExitStatus() const;
    // Runs compiled code held in memory; 0, 1, 34 or 35.
    int runCompiledBuffer(char* data, int length);
    // Compiles `text` onto the code list without running it; its status.
    int compileBuffer(const char* name, char* text, bool announce);
    // Reads and compiles a script file without running it.
    int compileScript(const char* path);
    // Loads compiled code onto the code list (root folder, no module list).
    int readCode(int fd, char version, bool flag);
    int readCode(char* path);
    int readCode(char* data, int length, char version);
    int writeCode(char* path, int unused);
    // Loads the plug-in module `name` unless it is loaded; true when it is.
    bool readModule(const char* name);
    // Changes the process's directory to `path` and sets `currentDir` to
    // the directory the system then reports; nothing at all when `path` is
    // `currentDir` already. False, nothing changed, when the change fails.
    bool chDir(const VunString& path);

    // ---- session end and states (startup.cpp) ----
    void shutdown();
    // "-l": writes the command history to "seslog.vun" in the per-user
    // folder (nothing when the history is empty). The destructor calls it.
    void writeSessionLog();
    shellState getShellState() const { return state; }
    void setShellState(shellState s) { state = s; }
    void freeSources() {}

    // ---- the prompt (promptloop.cpp) ----
    // Reads and runs statements until the session is to end.
    void promptMode(bool defineAliases);
    // The prompt text from `shell.prompt` and the open-block depth.
    VunString vunPrompt();
    // The local-variable records of every running script function,
    // innermost first; the caller owns the collection.
    TCollection* LocalList();
    // Writes every reserved word with its number to the session output.
    void listLocalWords();

    // ---- automatic conversions (autoconvert.cpp) ----
    // The automatic conversion of a typed store: `value` converted to
    // `target` through the automatic conversion table; else a collection
    // becomes an instance of the script class of `target`, and a null a
    // null carrying `target`. A new value (count 0) or null; the caller
    // keeps `value` and reports a failure.
    Value* ConvertValue(Value* value, VType target, Interpreter* interpreter);

    // ---- catalogue references ----
    Value*& catalogueRef(ShellRef which);
    int& switchLink(ShellLink which);

    shellState state = kShellBuilding;
    TDateFormatItem* dateFormat = nullptr;  // kDateFormatRoom items, owned
    int dateFormatCount = 0;
    VunString homeDir;
    VunString commandString;
    // The command string came with "-e": the session ends after it, also
    // when its run fails before the "quit" appended to it.
    bool quitAfterCommand = false;
    VunStack<Value*>* valueStack = nullptr;
    VunStack<Value*>* localStack = nullptr;
    VunStack<Value*>* iteratorStack = nullptr;
    Sources* sources = nullptr;  // owned
    // Open-block depth and parse status of the last compiled text.
    int openLevel = 0;
    int parseStatus = 0;
    // Flag bits the object tables apply to every named object they insert:
    // 13 while the shell is built, 5 while the catalogue registers, 0 after.
    short objectFlags = 13;
    int exitStatus = 0;
    // `quit` was given an exit code: it stands whatever errors came before.
    bool quitCodeGiven = false;
    // "-l": the command history is written to "seslog.vun" at the end.
    bool logSession = false;
    Parser* parser = nullptr;  // owned; the prompt's compiler
    // The built-ins of the catalogue not made yet (owned; made by
    // `registerCatalogue`, stopped before the tables go).
    PendingObjects* lateCatalogue = nullptr;
    // The members of built-in classes not made yet (owned; made by
    // `registerCatalogue`, kept until the classes are gone).
    PendingMembers* lateMembers = nullptr;

    // Objects the catalogue registers; null until they are registered. Not
    // owned (the object table holds them).
    Value* delimiterVar = nullptr;
    Value* promptVar = nullptr;
    Value* varStringLengthVar = nullptr;
    Value* errorMessageVar = nullptr;
    Value* editorVar = nullptr;
    Value* translateStringVar = nullptr;
    Value* randomSeedVar = nullptr;
    Value* browserVar = nullptr;
    Value* selectionMethod = nullptr;
    int commandsLink = 0;
    int infoLink = 0;
    int warnLink = 0;
    int bugLink = 0;
    int errorLink = 0;
    int moreLink = 0;
    // Comma-separated names of the compiled-in modules.
    VunString moduleList;
    Value* quitCommand = nullptr;
    Value* setCommand = nullptr;
    Value* writeCommand = nullptr;
    Value* unixFunction = nullptr;
    Value* execSqlFunction = nullptr;
    Value* outFolder = nullptr;
    Value* errorFolder = nullptr;
    Value* miscFolder = nullptr;
    Value* shellFolder = nullptr;
    Value* socketClass = nullptr;

    // Shared values, one reference each: the substitute for a missing
    // operand (flags 13), the integer 0 and an empty named object.
    Value* blankValue = nullptr;
    Value* zeroValue = nullptr;
    Value* blankObject = nullptr;

private:
    struct CommandLine;
    // What both constructors make before and after the command line is
    // read: the fields' starting values with the class table, the shared
    // values and the empty search path; then the object table with its root
    // folder, the code list, the stacks, the source list, the interpreter
    // (made current) and the prompt's compiler.
    void initFields();
    void buildSession();
    // The option loop over `line.args` from position 1; the position of the
    // first argument that is not an option. Options that print the version
    // or the usage text end the process.
    int readOptions(CommandLine& line, bool ignoreUnknownOptions);
    // One word option at `line.args[i]`; `i` advances past a taken value.
    void readWordOption(CommandLine& line, int& i, bool ignoreUnknownOptions);
    // Appends the ','-separated names of a "-m" value to the module list.
    static void addModuleNames(CommandLine& line, const VunString& names);
    // Routes the interpreter's run-buffer, script and debugger hooks and
    // the base library's hooks to this shell.
    void installHooks();
};

// Installs in `hooks` the class look-ups that the lower layers reach
// through base/hooks.h and `Current_Shell` answers: its class table
// (`shellClassTable`) and the class of a short name (`classByShortName`).
// Both answer null while there is no shell.
void installShellClassHooks(VunHooks& hooks);

// Installs in `hooks` what the lower layers reach of the one shell through
// base/hooks.h, each answering from `Current_Shell` (the null answer while
// there is none): the root and current folders, the registration mask
// (`objectFlags`), the automatic conversion (`ConvertValue`), the date
// formats (`dateFormat`), the class table of an interpreter's shell, a
// class's string attribute, the crash report's view and `randomSeed`'s value.
void installShellHooks(VunHooks& hooks);

// The crash report's view of the running shell (`VunHooks::crashView`):
// home, directory, script, web mode, the instruction being run, the value
// stack and the typed lines; false when there is no shell (the typed lines
// are filled either way).
bool shellCrashView(CrashView& view);

// The scratch size of a "-B" option from the text after "-B": a decimal
// number, multiplied by 1024, 1048576 or 1073741824 when the character
// right after it is K, M or G (either case), rounded down; 1024 when no
// number is read or the result is below 1024 or past a 32-bit int.
int scratchSizeOption(const char* text);

// "VUN version 1.71 built <date> <time>\n": what "-v" and "show version"
// print.
VunString versionLine();

// The one shell; null before it is made.
extern VUNShell* Current_Shell;
// Non-zero once the session is to end.
extern int QuitShell;

// The run-buffer routine the shell installs as the interpreter's
// `runBuffer`: records `text` as a source, compiles it onto the code list
// and runs it; 0, 1 (the run failed), 34 (stack overflow) or the compile
// status.
int std_run_buffer_routine(Interpreter* interp, Parser* parser, char* name, char* text, int unused,
                           int show, char* folder);
// The per-user start-up script's path in `path`; true when it exists or
// could be made with its two comment lines.
bool checkCreateStartup(VunString& path);
// True when data can be read from `fd` now.
bool checkForRead(int fd);
// Replaces element `index` of `args` by its blank-separated pieces.
void split_argv(int index, StringArray& args);

// The interpreter's script runner (`Interpreter::runScriptFile`): runs the
// script file `path` the way `VUNShell::runScript` does; its status.
int shellRunScriptFile(Interpreter* interp, const char* path, bool changeDir, bool quietIfMissing,
                       bool allowChangeDir);
// The stepping debugger's question read with the line editor
// (`Interpreter::readDebugAnswer`); false at the end of input.
bool shellReadDebugAnswer(const char* prompt, const char* initial, const char* keys,
                          VunString& answer);

// What one program of the family adds to the shared entry point.
struct VunBuild {
    const char* name;      // "vun", "vun_my", "vun_lite"
    const char* options;   // the build's option list, shown in crash reports
    void (*clientInit)();  // set-up of a database client before the shell; may be null
    void (*initModules)(VUNShell* shell);  // the build's module initialisers, in order; may be null
    // The handlers of the folders above the shell (the self-test suite), by
    // name, for the catalogue rows the shell's own table does not bind; may
    // be null.
    BuiltinHandler (*aboveHandler)(const char* name);
};
// The running program's build; null (no modules, no client) in tests.
extern const VunBuild* Current_Build;
// The program: runs a session from the command line and returns the exit
// code.
int vunMain(int argc, char** argv, const VunBuild& build);
