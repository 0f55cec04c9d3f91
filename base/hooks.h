// The hooks through which the base library reaches the interpreter and the
// shell. They exist because base/, containers/ and variant/ sit below the
// values that make up the interpreter's face (values/valuecontext.h) and
// cannot name it: what they need of the running system is a function
// pointer here. The floors from values/ up read the interpreter's fields
// through ValueContext; the shell's services listed here (class table,
// session streams, conversions, ...) they still call through these hooks.
// The base library may be used without either: every hook has a
// default that works alone, the shell installs its own at start-up, and
// tests install fakes (HooksGuard puts the previous ones back).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class VunString;

// The on/off system variables that the message writers consult at every call.
enum class ShellSwitch { Error, Warn, Info, Bug };

// What reading a named input whole came to (`readNamedInput`).
enum class NamedInput { Read, Missing, NotRegular, TooLarge };

// What the crash report shows of the running interpreter and its shell at the
// moment of a fault. Texts are NUL-terminated; null means "not set". The
// view is filled from inside a fault handler, so whoever fills it only reads
// memory that is already there.
struct CrashView {
    // The interpreter has a shell; the next four fields are read only then.
    bool hasShell = false;
    const char* programHome = nullptr;
    const char* currentDir = nullptr;
    const char* inputFile = nullptr;  // the script named on the command line
    bool webMode = false;             // the shell runs in web (CGI) mode

    // The interpreter has a current instruction; the next three fields are
    // read only then. `line` counts from 0.
    bool hasInstruction = false;
    int line = 0;
    const char* sourceName = nullptr;
    const char* sourceText = nullptr;

    // Entries on the value stack, bottom first; -1 when there is no stack.
    int stackCount = -1;
    // Writes the type name (`FullType()`) and the name (`obj_name(true)`) of
    // stack entry `index` (0 = bottom) into the buffers, each cut to fit and
    // NUL-terminated. False for an empty slot.
    bool (*stackEntry)(int index, char* type, size_t typeSize, char* name,
                       size_t nameSize) = nullptr;

    // Lines typed at the prompt, oldest first; -1 when there is no history.
    int historyCount = -1;
    const char* (*historyLine)(int index) = nullptr;
};

// The default of `VunHooks::muteErrors`.
bool defaultMuteErrors(bool on);

struct VunHooks {
    // The running interpreter's script error writer: formats `format` with
    // `args`, adds the source position of `instr` (an instruction of the
    // interpreter, null for the current one) and writes it. Returns 0.
    // Default: the formatted text on standard error.
    int (*errorWriter)(const void* instr, const char* format, va_list args);

    // The session output stream (`vunout`): append bytes, and push them out.
    // Default: standard output.
    void (*outWrite)(const char* bytes, size_t length);
    void (*outFlush)();

    // Current state of a `shell.*` switch. Default: error, warn and info on,
    // bug off.
    bool (*switchOn)(ShellSwitch which);

    // Current integer value of the system variable `randomSeed`. Default: 0.
    int (*randomSeed)();

    // The bytes the session output stream holds and has not written yet;
    // `*bytes` receives where they start. The quit signal writes them out
    // before the process ends, so this only reads memory. Default: none (0).
    size_t (*outPending)(const char** bytes);

    // Fills `view` with the state of the running interpreter for the crash
    // report; false when there is no interpreter (the history fields are
    // read either way). Called from inside a fault handler. Default: false.
    bool (*crashView)(CrashView& view);

    // Script values for the regular-expression replacement by a script
    // function. Values are opaque pointers to the value layer's objects.
    // The defaults are null: without a value layer such a replacement finds
    // no function result (error 9).
    //
    // A new string value holding `text`, reference count 0.
    void* (*makeStringValue)(const VunString& text) = nullptr;
    // Replaces the text of the string value `value`.
    void (*setStringValueText)(void* value, const VunString& text) = nullptr;
    // Adds one reference to `value`.
    void (*holdValue)(void* value) = nullptr;
    // The release idiom: detaches a value held in a table column, lowers the
    // count and deletes the value when it was 1 or less.
    void (*releaseValue)(void* value) = nullptr;
    // Runs the function value `func` with `argc` arguments through
    // `interp`; the result (count 0 when new) or null when the call failed.
    void* (*callFunction)(void* func, int argc, void** argv, void* interp) = nullptr;
    // The kind of `value`: its VType code, 'h' for a character.
    int (*valueKind)(const void* value) = nullptr;
    // The text of a string value; the character of a character value.
    VunString (*valueText)(const void* value) = nullptr;
    char (*valueChar)(const void* value) = nullptr;
    // The element count and element `i` (0-based) of a string array value.
    int (*stringArraySize)(const void* value) = nullptr;
    VunString (*stringArrayElement)(const void* value, int i) = nullptr;

    // The shell's class table as the value layer reads it: 900 class
    // objects (opaque pointers) by type code, a free entry null. `interp` is
    // an interpreter whose shell's table is wanted; null means the running
    // interpreter's (`Current_Interpreter`). Default: null (no shell, so no
    // class is known).
    void** (*classTable)(void* interp) = nullptr;
    // The shell's own class table (`Current_Shell`'s). Default: null.
    void** (*shellClassTable)() = nullptr;
    // What the value layer reads of a class object of that table: its name
    // and its method names in list order (count, then name `i`). Its display
    // format is the attribute "format" (`classAttributeText`).
    VunString (*className)(const void* cls) = nullptr;
    int (*classMethodCount)(const void* cls) = nullptr;
    VunString (*classMethodName)(const void* cls, int i) = nullptr;
    // An empty value of the class `cls` with `subtype` for the packet reader
    // to fill (the class's built-in empty value, its default constructor, or
    // the class run with no arguments); an opaque Value pointer, null when
    // the class gives none. Default: null (no class makes values).
    void* (*classMakeInstance)(const void* cls, void* interp, int subtype) = nullptr;

    // The session output stream object (`vunout`, opaque) and writing bytes
    // to such a stream object. Defaults: null; values then write their text
    // through `outWrite`.
    void* (*sessionStream)() = nullptr;
    void (*streamWrite)(void* stream, const char* bytes, size_t length) = nullptr;

    // The shell as the object tables see it. Defaults: null (no shell).
    // The root folder and the current folder (opaque FolderValue pointers).
    void* (*rootFolder)() = nullptr;
    void* (*currentFolder)() = nullptr;
    // The shell's registration mask: 13 while the shell is built, 5 while
    // the built-in catalogue registers, 0 afterwards. Null: no shell.
    unsigned (*registrationMask)() = nullptr;
    // The automatic conversion of an assignment (`VUNShell::ConvertValue`):
    // `value` converted to `type`, or null. Values are opaque.
    void* (*convertValue)(void* value, int type, void* interp) = nullptr;
    // The shell's date input formats (an array of date format items of the
    // array layer) and their count. Default: none.
    const void* (*shellDateFormats)(void* interp, int* count) = nullptr;
    // Parses `format` into the current date format of `interp`'s shell
    // (the date format language of the array layer). Default: null.
    void (*setShellDateFormat)(void* interp, const char* format) = nullptr;
    // Class services on a class object of the class table: link a named
    // object into its current-object chain, unlink it, the class's current
    // object (null when none), its short name, and the text of one of its
    // string attributes ("format"), owned by the attribute (null when
    // absent or not a string).
    void (*classInsertObj)(void* cls, void* object, void* interp) = nullptr;
    void (*classDeleteObj)(void* cls, void* object, void* interp) = nullptr;
    void* (*classGetCurrent)(void* cls, void* interp) = nullptr;
    VunString (*classShortName)(const void* cls) = nullptr;
    const char* (*classAttributeText)(const void* cls, const char* attribute) = nullptr;
    // The running interpreter's printf format of reals turned into texts
    // (empty or null when it sets none). Default: null.
    const char* (*realFormatOverride)() = nullptr;
    // The first value that the substitution parser of `interp` (the
    // running one for null) reads from the expression list `text`, holding
    // one reference; null when it reads none. Default: null.
    void* (*evaluateText)(const char* text, void* interp) = nullptr;
    // The interpreter's local variable `name` of the running script
    // functions, innermost first (only the innermost one with `innermost`);
    // `flag` goes to each function's own lookup. Default: null (no
    // function runs).
    void* (*localValue)(void* interp, const char* name, bool flag, bool innermost) = nullptr;
    // Runs the instructions `from` to `to` of the code list with the
    // interpreter `interp` (`Interpreter::runSubCode`); non-zero when the
    // range ran to its end, 0 when an error abandoned it. Default: null
    // (no code list: a script function's body cannot run).
    int (*runSubCode)(void* interp, int from, int to, int pc) = nullptr;
    // Makes the field initialisers of a class, instructions `from` to `to`
    // of the code list of `interp`, on `instance` (an opaque Value pointer,
    // the running `this`) without running the instructions, where they
    // allow it; non-zero when made, 0 when the instructions are to run
    // (`Interpreter::constantFieldInitialisers`). Default: null (they run).
    int (*constantFieldInitialisers)(void* interp, int from, int to, void* instance) = nullptr;
    // The callable on top of the call stack of `interp` (null: the running
    // interpreter), an opaque Value pointer; null when none runs. Built-ins
    // read the options and the name of their own call through it. Default:
    // null (nothing runs).
    void* (*runningCallable)(void* interp) = nullptr;
    // The object of the running method call of `interp` (null: the running
    // interpreter), an opaque Value pointer; null when there is none.
    // Methods of the built-in classes run on it. Default: null.
    void* (*methodObject)(void* interp) = nullptr;
    // Runs the shell command "sort" on the `argc` values at `argv` (opaque
    // Value pointers, sorted in place) in `interp`; its answer (an opaque
    // Value pointer), null when it fails. Default: null (no shell).
    void* (*sortCommand)(int argc, void** argv, void* interp) = nullptr;
    // The slot of instruction `pc` in the code list of `interp`, null when
    // `pc` is past its end. Default: null (no code list).
    void** (*codeSlot)(void* interp, int pc) = nullptr;
    // The class (opaque ClassValue) whose short name is `name`, null when
    // none (`VUNShell::getClassByShortName`). Default: null (no shell).
    void* (*classByShortName)(const char* name) = nullptr;
    // True when the session output is paging and the user has quit the
    // pager, so a long listing stops. Default: null (never quit).
    bool (*pagerQuit)() = nullptr;
    // Compiles `text` (`length` bytes) as one declaration and nothing else:
    // a script function ('f'), a macro ('z') or a script class ('x'), as
    // `expectedKind` says, named `expectedName` (null: any name). Statements,
    // commands and other declarations are refused, so reading a packet or a
    // text back can only define what it claims to. Returns the object made
    // (opaque Value pointer, owned by the object table), null when refused.
    // Default: null (nothing is compiled; every such read fails).
    void* (*compileDeclaration)(const char* text, int length, int expectedKind,
                                const char* expectedName, void* interp) = nullptr;
    // True when the instruction `interp` is running was compiled as part
    // of an assignment target, so that a container read on the way may
    // build or unshare what the assignment will change. Default: null
    // (never).
    bool (*inAssignTarget)(void* interp) = nullptr;
    // Reads what is left of the input stream `stream` (an opaque `VunIn`), at
    // most up to the size of its file, into `text`; false when nothing can be
    // read. Default: null (no console streams, so nothing is read).
    bool (*readRestOfInput)(void* stream, VunString& text) = nullptr;
    // The bytes left in the file behind the input stream `stream` (an
    // opaque `VunIn`): its size past the current position, 0 when unknown.
    // Default: null (unknown).
    int64_t (*inputLeft)(void* stream) = nullptr;
    // Reads the whole input named `path` ("stdin": standard input) into
    // `text`, a compressed file decompressed when `unzip`. Any answer but
    // Read leaves `text` empty: Missing when it cannot be opened or
    // decompressed, NotRegular for a FIFO, device or folder (not opened for
    // waiting), TooLarge past `limit` bytes (after decompression). Default:
    // null (nothing is read).
    NamedInput (*readNamedInput)(const char* path, bool unzip, int64_t limit,
                                 VunString& text) = nullptr;
    // One line of the input stream `stream` (an opaque `VunIn`) into `line`,
    // as `VunIn::readString` reads it (`quoted`: the CSV mode, in which a
    // double quote opens a section only at the start of a field, after a
    // character of `delimiters`). False at the end of the input, or at a
    // "#>" line left unread with `peekHeader`. Default: null (no line).
    bool (*readLine)(void* stream, VunString& line, bool peekHeader, bool skipBlank, bool quoted,
                     const char* delimiters) = nullptr;
    // Switches the '#' comment dropping of the input stream `stream` on or
    // off; answers the previous state. Default: null (no change).
    bool (*setInputComments)(void* stream, bool on) = nullptr;
    // Whether the input stream `stream` is the session's standard input.
    // Default: null (never).
    bool (*isConsoleInput)(void* stream) = nullptr;
    // Every byte left in the input stream `stream`, read until its end
    // (whatever size the descriptor reports: pipes report none). False with
    // the system's error text in `error` when a read fails. Default: null.
    bool (*readRawInput)(void* stream, VunString& text, VunString& error) = nullptr;
    // Fills the value `value` (an opaque `Value`) from `text` through its
    // text reader on a string input stream named "buffer"; the reader's
    // answer. Default: null (nothing is read).
    bool (*readValueText)(void* value, const VunString& text, VunString& error) = nullptr;
    // The name of the input stream `stream` (an opaque `VunIn`): the path it
    // was opened with; "" when it has none. Default: null (no name).
    VunString (*inputPath)(void* stream) = nullptr;
    // A new, empty document class (an opaque class value without name,
    // parent or methods) of the interpreter `interp`'s shell, for a class
    // read in the xml style, which its reader then fills with a DTD.
    // Installed by the XML module. Default: null (no such class is made).
    void* (*makeXmlClass)(void* interp) = nullptr;
    // Mutes (true) or unmutes (false) the script error messages written
    // through `errorWriter`; answers whether they were muted before. The
    // compiler mutes them while it folds constants. Default: a silent
    // writer stands in for `errorWriter` while muted.
    bool (*muteErrors)(bool on) = defaultMuteErrors;
    // Makes a new, empty profile table in the interpreter `interp` when the
    // shell's profiling is on (`Interpreter::init_profile_info`). Default:
    // null (no profile table is kept).
    void (*initProfileInfo)(void* interp) = nullptr;
    // Loaders of compiled code and native modules, which the compiler calls
    // while it compiles "call" and "read module". Folders, name lists and
    // values are opaque (FolderValue, StringArray, Value). Defaults: null,
    // and a null loader refuses (nothing is loaded).
    //
    // Reads the compiled-code file `path` into the code list, filing its
    // objects in `folder` and importing `names` (may be null) into the
    // root folder; false after the loader's own message.
    bool (*readCompiledCode)(const char* path, void* folder, void* names, bool flag) = nullptr;
    // The same from the open descriptor `fd`, already recognised by its
    // magic; `version` is its sixth byte. The caller closes `fd`.
    bool (*readCompiledCodeFd)(int fd, char version, void* folder, void* names,
                               bool flag) = nullptr;
    // The handle of the native module `name` as the loader's own search
    // finds it (".so" added, "lib" tried in front); null when none.
    void* (*tryOpenModule)(const char* name) = nullptr;
    // Makes the module value of `file` (an absolute path when the compiler
    // found the file, else the name as written) over `handle` (may be null;
    // taken over either way) for the object table `table`, and reads it
    // (runs its init routine). The new value (count 0), null on failure.
    void* (*readNativeModule)(const char* file, void* handle, void* table) = nullptr;
    // Closes a module handle that `tryOpenModule` gave and that no module
    // value took over.
    void (*closeModule)(void* handle) = nullptr;
    // Asks one question through the line editor: `prompt`, the character
    // echoed for every typed one (0: the typed ones), the initial line, the
    // keys that answer at once on an empty line, the answer choices (an
    // opaque StringArray of the array layer, null for none) and whether only
    // those choices are accepted. The line is never stored in the history.
    // Default: null (no terminal: no answer can be asked).
    VunString (*askLine)(const char* prompt, char hidden, const VunString& initial,
                         const char* okChars, void* answers, bool only) = nullptr;
    // `text` with its "$" substitutions replaced by the display texts of
    // their values for the interpreter `interp` (`evalString`); inside
    // single quotes too when `singleQuote`. Default: null (the text is
    // taken as it is).
    VunString (*expandText)(const char* text, bool singleQuote, void* interp) = nullptr;
    // Runs `command` through the system shell (`System`): its output and
    // wait status; false, after a message, when it cannot be started.
    // Default: null (no command can be run).
    bool (*runCommand)(const VunString& command, int& status, VunString& output,
                       bool mergeStderr) = nullptr;
    // Sets the error flag of `interp`, so that its error action follows the
    // running call although the call returns a value. Default: null.
    void (*raiseError)(void* interp) = nullptr;
    // Sets the shell's state (`VUNShell::setShellState`) to `state`, a
    // `shellState` code. Default: null (no shell, nothing to set).
    void (*setShellState)(int state) = nullptr;
    // The object named `name` in the object table of `interp` (opaque Value
    // pointer, no reference added); null when none. Default: null.
    void* (*namedObject)(void* interp, const char* name) = nullptr;
    // The words of the optional modules of the build, joined by ",".
    // Default: null (none).
    VunString (*moduleWords)() = nullptr;
};

// The installed hooks. Write fields to install; read them to call.
VunHooks& vunHooks();

// The hooks a process starts with.
const VunHooks& defaultVunHooks();

// Saves the installed hooks and restores them when it goes out of scope.
class HooksGuard {
public:
    HooksGuard();
    ~HooksGuard();
    HooksGuard(const HooksGuard&) = delete;
    HooksGuard& operator=(const HooksGuard&) = delete;

private:
    VunHooks saved_;
};

// Convenience wrappers over the installed hooks.
void vunOutWrite(const char* bytes, size_t length);
void vunOutFlush();
bool vunSwitchOn(ShellSwitch which);
