// Interpreter: the state one running script needs besides the compiled code:
// the run-time stacks, the program counter and control flags, the shared
// values it hands out, the small-integer cache and the block pools of its
// fast temporaries, the scratch arena of built-in functions, and the message
// writers every script-level failure ends in. One per shell, reachable
// through `Current_Interpreter`.
#pragma once

#include <cstdarg>

#include "base/hooks.h"
#include "base/vunstring.h"
#include "language/liteparser.h"
#include "shell/vunstack.h"
#include "values/valuecontext.h"
#include "values/values.h"

class VunCode;
class VunInstr;
class IndexedVunObjects;
class IntValue;
class Sources;
class StringValue;
class TCollection;
class TDatabase;
class TRelation;
class TableValue;
class VUNShell;
class NULLValue;

// One open "profile" block: the value profiled and the time of day at the
// start of the block, as gettimeofday gives it.
struct ProfileEntry {
    Value* value;
    long seconds;
    long microseconds;
};

class Interpreter : public ValueContext {
public:
    // Blocks a chunk of each fast-value pool.
    static constexpr int kPoolChunk = 1024;
    // Room of the stacks the interpreter makes itself.
    static constexpr int kValueStackRoom = 1000;
    static constexpr int kLocalStackRoom = 2000;
    static constexpr int kIteratorStackRoom = 50;
    static constexpr int kFrameBaseRoom = 10;
    static constexpr int kThisStackRoom = 100;
    static constexpr int kCallStackRoom = 1000;
    static constexpr int kTempStackRoom = 50;
    static constexpr int kPipeStackRoom = 100;
    static constexpr int kDirStackRoom = 50;
    static constexpr int kContextKindRoom = 100;
    static constexpr int kRestoreListRoom = 10;
    // Fixed tables.
    static constexpr int kMaxDatabases = 50;
    static constexpr int kMaxRelations = 100;
    static constexpr int kClassSlots = 900;
    static constexpr int kIndexOperandRoom = 905;
    static constexpr int kSubstRoom = LiteParser::kInterpreterSubsts;
    // The shared integers 0 .. kSmallInts - 1.
    static constexpr int kSmallInts = 500;
    // Scratch arena size unless "-B" says otherwise.
    static constexpr int kDefaultArenaSize = 65536;
    // Room of a formatted error message and of its decorated line (with the
    // terminator), and of a warning, information or debugging message.
    static constexpr int kErrorRoom = 2048;
    static constexpr int kNoteRoom = 1008;
    // The flag bit the call boundary sets on a callable while a call made
    // inside a try block runs it.
    static constexpr unsigned kInTryMark = kFlagRunning;

    // The form the shell uses: the three stacks are the shell's and are not
    // freed by the interpreter.
    Interpreter(VunCode* code, IndexedVunObjects* objects, VunStack<Value*>* values,
                VunStack<Value*>* locals, VunStack<Value*>* iterators, Sources* sources,
                VUNShell* shell);
    // Makes the value (1000 slots), local (2000) and iterator (50) stacks
    // itself, and frees them (releasing the values left) when destroyed.
    Interpreter(VunCode* code, IndexedVunObjects* objects, Sources* sources, VUNShell* shell);
    // Frees what the interpreter made; stops being `Current_Interpreter`.
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Makes this the running interpreter (`Current_Interpreter`) and routes
    // the base library's hooks through it: the script error writer to
    // `vwrer`, the `shell.*` switches to this shell's variables, muting to
    // `muteErrors`, and the session output to the console (`vunout`). The
    // installed hooks follow `Current_Interpreter`, so they fall back to the
    // base defaults once no interpreter runs.
    void makeCurrent();

    // ---- small integers ----
    // Fills `smallInts` with the integers 0 to 499 (flags 13), one
    // reference each.
    void AllocSmallInts();
    // Releases the 500 shared integers and clears their slots.
    void FreeSmallInts();

    // ---- scratch arena ----
    // Built-in functions take scratch memory from one block of `arenaSize`
    // bytes with a bump pointer; every built-in call resets it. A request
    // of n bytes succeeds only while the used length after it stays below
    // `arenaSize`. A failed request reports "out of buffer memory. Hint:
    // restart vun with -B%d\n" (twice the size) and answers null.
    //
    // Makes the block when there is none (again when `arenaSize` changed)
    // and gives back everything; false after "BAD NEWS: buffer allocation
    // failed\n" when the block cannot be made.
    bool breset();
    // Room for a string of `n` characters (n + 1 bytes, NUL at the end).
    char* bsnew(int n);
    // `n` bytes, no alignment.
    char* bunew(int n);
    // `n` bytes at a multiple of 8 (the alignment step stays on failure).
    char* banew(int n);
    // A table of `rows` row pointers followed by the rows of `cols` items of
    // `size` bytes, in one aligned request; the table, or null.
    char* bmnew(int rows, int cols, int size);
    // Gives back everything handed out from `p` on; false after "absurd in
    // bfree\n" when `p` is not inside the block (the arena unchanged).
    bool bffree(char* p);
    // True when `p` lies inside the block.
    bool isbfcm(void* p) const;
    // Moves `*p` up to the next multiple of 8.
    static void memali(char** p);

    // The instruction at `pc`; else the one before it; else null.
    VunInstr* currentInstr() const;

    // True when the code now running is covered by a try block: the
    // instruction at `pc` has a try target, or the innermost running
    // callable was called inside a try block. Moves `cursor` to `pc`.
    bool inTryBlock();

    // ---- messages ----
    // Formats one error message, decorates it with `error.format` and the
    // position of `instr` (null: the current instruction) and appends it to
    // `error.message` inside a try block, else prints it when `shell.error`
    // is on. Nothing while `muteErrors` is set. Returns 0.
    long vwrer(const VunInstr* instr, const char* format, va_list args);
    // `vwrer` with an explicit instruction; 0.
    int iwrer(const VunInstr* instr, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // `vwrer` for the current instruction; 0, so that a caller reports and
    // fails in one statement.
    int vun_wrer(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // " Warning> ", " Info> ", " Bug> " and the message, unchanged, when
    // `shell.warn`, `shell.info`, `shell.bug` is on; true either way.
    bool warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool wrin(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool wrbug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The source name and 1-based line shown for `instr` (null: the current
    // instruction); "" and -1 when there is none or its text is "stdin".
    void errorLocation(VunString& file, int& line, const VunInstr* instr) const;
    // Does nothing: the position is part of every error line.
    static void showErrorLocation() {}
    // The current state of a switch as the writers read it: `shell.error` is
    // on only while it holds the shared true value; the others while their
    // integer payload is not zero. A switch not registered yet counts as its
    // start-up default (error, warn and info on, bug off).
    bool isSwitchOn(ShellSwitch which);

    // ---- fields ----
    TDatabase* databases[kMaxDatabases] = {};  // open SQL connections
    int nDatabases = 0;
    TRelation* relations[kMaxRelations] = {};  // join relations, in registration order
    int nRelations = 0;
    VunStack<Value*>* localStack;
    VunStack<Value*>* valueStack;
    VunStack<Value*>* iteratorStack;
    // The objects `this` refers to: a method's or bound callable's object is
    // pushed for the call and popped after it; each entry holds one reference.
    VunStack<Value*>* thisStack = nullptr;
    // The current classes that `thisclass` reads (classes, or values entered
    // as a class context), innermost on top; each entry holds one reference.
    VunStack<Value*>* thisClassStack = nullptr;
    // The callables now running, innermost on top; no references.
    VunStack<Value*>* callStack = nullptr;
    // Temporaries of the temporary-value operations, values in the pipe
    // between statements, directories saved by "cd" blocks; each entry holds
    // one reference.
    VunStack<Value*>* tempStack = nullptr;
    VunStack<Value*>* pipeStack = nullptr;
    VunStack<Value*>* dirStack = nullptr;
    VunCode* code;
    // Frame bases of enclosing script-function frames that functions
    // defined inside them refer to (10 slots); a local variable of level k
    // finds its frame at entry count - k.
    VunStack<int>* frameBases = nullptr;
    // Per open method context: 0 a class pushed, 1 an object, 2 both.
    VunStack<int>* contextKinds = nullptr;
    // Open "profile" blocks; absent until profiling starts.
    VunStack<ProfileEntry>* profileStack = nullptr;
    // The current object of each class by type code (the last used table,
    // file, ...); not reference counted.
    Value* currentObjects[kClassSlots] = {};
    // The slot of the current instruction in the code list; null when none.
    void** cursor = nullptr;
    IndexedVunObjects* objects;
    // Values to restore when a block ends.
    TCollection* restoreList = nullptr;
    int pc = 0;
    unsigned char errorFlag = 0;
    unsigned char inHandler = 0;
    unsigned char stopFlag = 0;
    unsigned char traceMode = 0;
    unsigned char stepMode = 0;
    Sources* sources;
    // Source names read from compiled-code files; absent until needed.
    Sources* codeSources = nullptr;
    // The scratch arena: the block, its next free byte and its size.
    char* arena = nullptr;
    char* arenaNext = nullptr;
    int arenaSize = kDefaultArenaSize;
    int curFlags = 0;
    unsigned char condition = 0;
    unsigned char muteErrors = 0;
    VunString lastShownLine;
    VUNShell* shell;
    // The shared value meaning "done, no result": type 0, flags 13.
    Value* noValue = nullptr;
    // The shared null of no particular type (flags 13).
    NULLValue* nullValue = nullptr;
    // The shared empty string "" (flags 13).
    StringValue* emptyString = nullptr;
    // Index operands of multi-index operations and delete argument lists.
    Value* indexOperands[kIndexOperandRoom] = {};
    // The "$" substitutions found in the string being expanded.
    SubstInfo substs[kSubstRoom];
    int nSubsts = 0;
    // When not empty, the printf format of reals turned into strings.
    VunString realFormat;
    // The substitution parser over this interpreter.
    LiteParser* liteParser = nullptr;
    // The profiling table "prof_info" (owned by the object table).
    TableValue* profileTable = nullptr;
    // The shared integers 0 to 499, one reference each.
    IntValue* smallInts[kSmallInts] = {};
    // The number of script-function calls now running; a pointer to a
    // local variable records it and refuses to resolve below it.
    int callDepth = 0;

private:
    // Steps shared by both constructors, after the stacks are stored.
    void init();
    // The arena request of `n` bytes (used length strictly below the
    // size); null after the hint message.
    char* takeArena(long n);
    // The current value of the system variable at the dotted `path`; null
    // when it is not registered. Borrowed.
    Value* settingValue(const char* path);
    // Appends `line` to the string in `error.message`.
    void collectError(const VunString& line);
    // The gated one-line writers.
    bool writeNote(ShellSwitch which, const char* prefix, const char* format, va_list args);

    bool ownsStacks_ = false;
    int arenaBlockSize_ = 0;  // bytes of the block `arena` points to
};

// The running interpreter; null before the shell makes one.
extern Interpreter* Current_Interpreter;
