// CompileContext: what the compiler reads of the shell it compiles for, and
// the few things it asks of a running interpreter. `VUNShell` (shell/)
// derives from it, so these are the shell's own fields, read in place; the
// compiler sees them through this header alone. The functions at the end
// are called while compiling and by the "$" parser as it expands a string;
// the interpreter loop reaches nothing through them.
#pragma once

#include <memory>

#include "base/collect.h"
#include "base/vunstring.h"

class ClassValue;
class FolderValue;
class IndexedVunObjects;
class Interpreter;
class LiteParser;
class StringArray;
class Value;
class VunCode;
class VUNShell;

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

struct CompileContext {
    // Bits of `options` the compiler reads and sets (the shell's other
    // option bits are listed with `VUNShell`).
    static constexpr unsigned kOptionProfile = 0x40;  // profiling on (set by the compiler)
    static constexpr unsigned kOptionStrict = 0x80;   // strict compilation ("-S")
    static constexpr int kClassCount = 900;

    bool strict() const { return (options & kOptionStrict) != 0; }
    bool profiling() const { return (options & kOptionProfile) != 0; }
    void setProfiling(bool on) {
        options = on ? options | kOptionProfile : options & ~kOptionProfile;
    }

    // Makes in `to` an alias (flags 13) for every object of `from` whose
    // name matches one of the wildcards `names`, named like the object and
    // standing for its full dotted name. Nothing when the two folders are
    // the same or `names` is empty.
    void import_symbols(const StringArray& names, FolderValue* from, FolderValue* to);

    // This context as the shell it is part of, for the object tables the
    // compiler makes (they record their shell).
    VUNShell* asShell();

    unsigned options = 0;
    // The folders searched for scripts after the usual places, in order;
    // null when there are none.
    std::unique_ptr<StringArray> searchPath;
    // The process's current directory as last set through the shell.
    VunString currentDir;
    // The script named on the command line; "" when none.
    VunString scriptFile;
    IndexedVunObjects* objects = nullptr;  // owned
    VunCode* code = nullptr;               // owned
    FolderValue* rootFolder = nullptr;     // one reference
    FolderValue* currentFolder = nullptr;  // the root at start
    Prefixes prefixes;
    Interpreter* interpreter = nullptr;  // owned

    // Objects the catalogue registers; null until they are registered. Not
    // owned (the object table holds them).
    Value* errorFormatVar = nullptr;  // error.format
    Value* errorActionVar = nullptr;  // error.action
    Value* deleteCommand = nullptr;
    Value* readCommand = nullptr;
    Value* unixCommand = nullptr;
    Value* mkdirCommand = nullptr;
    Value* helpCommand = nullptr;
    Value* showCommand = nullptr;

    // The class table: 900 classes by type code, a free entry null.
    ClassValue** classes = nullptr;

protected:
    CompileContext() = default;
    ~CompileContext() = default;
};

// The context of the one shell (`Current_Shell`); null before it is made.
CompileContext* currentCompileContext();

// Non-zero once the session is to end (a failed compile sets it when
// `error.action` is "quit").
extern int QuitShell;

// The running interpreter; null before the shell makes one.
extern Interpreter* Current_Interpreter;

// The code list `code` has moved in memory as it grew: when the running
// interpreter runs it, its cursor is set again from its program counter.
void followCodeList(VunCode* code);

// What the run-time "$" parser reads of interpreter `I` (not null): its
// global object table, the object `this` refers to and the callable running
// now (null when none), and the parser it keeps for reuse (null when none).
IndexedVunObjects* globalObjects(Interpreter* I);
Value* currentThis(Interpreter* I);
Value* runningCallable(Interpreter* I);
LiteParser* sharedLiteParser(Interpreter* I);
