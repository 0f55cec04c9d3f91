// VUNShell: the shell driver, one per process, reachable through
// `Current_Shell`. It owns what a session needs: the global object table
// with its root folder, the one code list, the value stacks, the list of
// compiled sources, the interpreter and the class table. This form holds
// what the compiler reads of the shell; options, start-up, run buffers and
// the catalogue come with the command-line constructor.
#pragma once

#include <memory>

#include "base/collect.h"
#include "base/vtype.h"
#include "base/vunstring.h"
#include "shell/vunstack.h"

class ClassValue;
class FolderValue;
class IndexedVunObjects;
class Interpreter;
class Sources;
class StringArray;
class Value;
class VunCode;
struct VunHooks;

// One user prefix: a name, a value the record does not own, and a text.
struct Prefix {
    VunString name;
    Value* value;
    VunString text;
};

// The user prefix list: `Prefix` records sorted by name (byte order),
// duplicates refused; room 10, grows by 5. Owns its records.
class Prefixes : public TCollection {
public:
    Prefixes();
    ~Prefixes() override;

    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;
};

class VUNShell {
public:
    // Bits of `options`.
    static constexpr unsigned kOptionProfile = 0x40;  // profiling on (set by the compiler)
    static constexpr unsigned kOptionStrict = 0x80;   // strict compilation ("-S")
    static constexpr int kClassCount = 900;

    // A shell without options and without the built-in catalogue: an empty
    // global table with its root folder (named "", current), an empty code
    // list (room 100), the value, local-variable and iterator stacks (1000,
    // 2000 and 50), an empty source list, the interpreter and an empty
    // class table. Becomes `Current_Shell`, its interpreter
    // `Current_Interpreter`; `QuitShell` is cleared.
    VUNShell();
    // Frees everything it owns: sources, code list, object table, stacks,
    // interpreter, root folder, class table; clears `Current_Shell` and
    // `Current_Interpreter` when they are this shell's.
    ~VUNShell();
    VUNShell(const VUNShell&) = delete;
    VUNShell& operator=(const VUNShell&) = delete;

    bool strict() const { return (options & kOptionStrict) != 0; }
    bool profiling() const { return (options & kOptionProfile) != 0; }
    void setProfiling(bool on) {
        options = on ? options | kOptionProfile : options & ~kOptionProfile;
    }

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

    // Adds a prefix; false when `name` is present already.
    bool addUserPrefix(const char* name, Value* value, const char* text);

    // The automatic conversion of a typed store: `value` converted to
    // `target` through the automatic conversion table; else a collection
    // becomes an instance of the script class of `target`, and a null a
    // null carrying `target`. A new value (count 0) or null; the caller
    // keeps `value` and reports a failure.
    Value* ConvertValue(Value* value, VType target, Interpreter* interpreter);

    // Changes the process's directory to `path` and sets `currentDir` to
    // the directory the system then reports; nothing at all when `path` is
    // `currentDir` already. False, nothing changed, when the change fails.
    bool chDir(const VunString& path);

    // Makes in `to` an alias (flags 13) for every object of `from` whose
    // name matches one of the wildcards `names`, named like the object and
    // standing for its full dotted name. Nothing when the two folders are
    // the same or `names` is empty.
    void import_symbols(const StringArray& names, FolderValue* from, FolderValue* to);

    unsigned options = 0;
    // The process's current directory as last set through the shell.
    VunString currentDir;
    // The script named on the command line; "" when none.
    VunString scriptFile;
    // The folders searched for scripts after the usual places, in order;
    // null when there are none.
    std::unique_ptr<StringArray> searchPath;
    IndexedVunObjects* objects = nullptr;  // owned
    VunCode* code = nullptr;               // owned
    VunStack<Value*>* valueStack = nullptr;
    VunStack<Value*>* localStack = nullptr;
    VunStack<Value*>* iteratorStack = nullptr;
    Sources* sources = nullptr;            // owned
    // Open-block depth and parse status of the last compiled text.
    int openLevel = 0;
    int parseStatus = 0;
    FolderValue* rootFolder = nullptr;     // one reference
    FolderValue* currentFolder = nullptr;  // the root at start
    Prefixes prefixes;
    Interpreter* interpreter = nullptr;    // owned

    // Objects the catalogue registers and the compiler recognises; null
    // until they are registered. Not owned (the object table holds them).
    Value* errorFormatVar = nullptr;   // error.format
    Value* errorActionVar = nullptr;   // error.action
    Value* deleteCommand = nullptr;
    Value* readCommand = nullptr;
    Value* unixCommand = nullptr;
    Value* mkdirCommand = nullptr;
    Value* helpCommand = nullptr;
    Value* showCommand = nullptr;

    // The class table: 900 classes by type code, a free entry null.
    ClassValue** classes = nullptr;
};

// Installs in `hooks` the class look-ups that the lower layers reach
// through base/hooks.h and `Current_Shell` answers: its class table
// (`shellClassTable`) and the class of a short name (`classByShortName`).
// Both answer null while there is no shell.
void installShellClassHooks(VunHooks& hooks);

// The one shell; null before it is made.
extern VUNShell* Current_Shell;
// Non-zero once the session is to end.
extern int QuitShell;
