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
#include "values/scriptframe.h"
#include "values/valuecontext.h"
#include "values/values.h"
#include "values/vunstack.h"

class VunCode;
class VunInstr;
struct DecodedInstr;
class UserFunctionValue;
class ClassInstanceValue;
struct FunctionParam;
class ClassValue;
class IndexedVunObjects;
class Sources;
class StringValue;
class SelectionValue;
class TCollection;
class TableValue;
class VUNShell;
class LiteParser;
class Parser;

// The stacks as a plain script function's frame found them, and what the
// frame's end needs to know of its start (shell/callprotocol.cpp).
struct PlainFrameMark {
    int localsBase;   // the local stack's frame base,
    int localsTop;    // entry count
    int localsCount;  // and count
    // The function's parameter and local records when the call began, which
    // the frame's end reads whatever the function became meanwhile (the
    // function keeps them while the call runs).
    FrameRecords records;
    bool pushedThis;  // the frame pushed the bound object
    int callerPc;     // `pc` when the frame began
    int valueCount;   // the value-stack count when the body began
};

// One open "profile" block: the value profiled and the time of day at the
// start of the block, as gettimeofday gives it.
struct ProfileEntry {
    Value* value;
    long seconds;
    long microseconds;
};

// Implements the value layer's face (`ValueContext`): the fields lower
// folders read are the base's, so they and the loop read the same memory;
// final, so the loop's calls of the overriding functions stay direct.
class Interpreter final : public ValueContext {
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
    static constexpr int kIndexOperandRoom = 905;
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
    // `muteErrors`, the session output to the console (`vunout`), the bodies
    // of script functions to `runSubCode` and the start of profiling to
    // `init_profile_info`. The installed hooks follow `Current_Interpreter`,
    // so they fall back to the base defaults once no interpreter runs.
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
    bool breset() override;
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
    // `inTryBlock` for `instr`, the instruction at `pc` (null for none),
    // without moving `cursor` (shell/loopcalls.h).
    bool inTryBlockAt(const VunInstr* instr) const;

    // ---- messages ----
    // Formats one error message, decorates it with `error.format` and the
    // position of `instr` (null: the current instruction) and appends it to
    // `error.message` inside a try block, else prints it when `shell.error`
    // is on. Nothing while `muteErrors` is set. Returns 0. A message outside
    // a try block sets `scriptErrorReported` while `countScriptErrors` is
    // on.
    // With `showInTry` the message is printed inside a try block of the
    // running code as well (besides being appended): for a failure that
    // ends the run at once, whose onError branch never runs to read it.
    long vwrer(const VunInstr* instr, const char* format, va_list args, bool showInTry = false);
    // `vwrer` with an explicit instruction; 0.
    int iwrer(const VunInstr* instr, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // `vwrer` for the current instruction; 0, so that a caller reports and
    // fails in one statement.
    int vun_wrer(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // `vun_wrer` for a failure that ends the run at once, also inside a try
    // block: the message is printed there too when the block is in the
    // running code (a try block around a call takes the failed call).
    int runEndingError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "out of memory\n", or "out of memory in '%s()'\n" with the name of
    // `function` when it is not null, written on the memory reserve (given
    // back for the report and taken again after it); when even that finds
    // no memory, the plain line goes to the standard error unformatted.
    void outOfMemory(Value* function = nullptr);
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

    // ---- the instruction loop ----
    // What the loop does after an operation handler returns.
    enum class OpStep : unsigned char {
        Next,     // straight on with the instruction after this one
        Jump,     // straight on at `pc`, which the handler set
        Check,    // through the check point, then the instruction after this one
        CheckAt,  // through the check point, then `pc`, which the handler set
        Fail,     // the failure continuation: the error action decides
        Abort,    // end the run with 0 at once: no error action, no cut-back
        End,      // end the run with 1 at once
    };
    // Error-action codes of `chooseErrorAction`.
    static constexpr unsigned kActionNone = 1;
    static constexpr unsigned kActionBreak = 2;
    static constexpr unsigned kActionExit = 3;
    static constexpr unsigned kActionQuit = 4;
    static constexpr unsigned kActionTry = 5;
    static constexpr unsigned kActionOnError = 6;
    // Nested runs allowed before EStackOverflow (script calls nest runs).
    static constexpr int kMaxRunDepth = 1000;

    // Runs the code list from `from` until its end, `pc` -1, the stop flag,
    // a return, or the first check point at or after `to` (-1: no limit).
    // `pcOut` is -1 unless the run stopped at `to` or entered a try handler
    // (then that index). 1 for a normal end, 0 when the run was abandoned.
    // EStackOverflow passes through to the run-buffer routine.
    int runSubCode(int from, int to, int& pcOut);
    // The error action for the failing `instr`: its onError target (6),
    // unless a smaller try target comes first (5); an enclosing try block
    // (5); else `error.action` + 1.
    unsigned chooseErrorAction(const VunInstr* instr);
    // The action `error.action` names (its position + 1); "break" until it is
    // registered.
    unsigned errorActionSetting();
    // The rarer operations the loop hands on. Clears `errorFlag`, runs the
    // case and on success advances `pc` and `cursor` by one; 1, or 0 after a
    // message ("illegal instruction code %d\n" for a number without a case).
    int performInstr(int opCode, int flags, int& pc);
    // The call boundary of operations 53, 54 and 55: 1 (pc advanced) or 0.
    int runFunction(int flags, int callIndex, bool baseConstructor);

    // Operation families run by the loop; each pops its operands, pushes
    // its result and tells the loop how to go on. `Next` and `Check` leave
    // `pc` on the instruction; the loop advances it.
    OpStep operatorOp(VunInstr* instr);  // operators off the integer fast path
    OpStep assignOp(VunInstr* instr);    // assignments and compound assignments
    OpStep indexOp(VunInstr* instr);     // index, attribute, size and inline conversions
    OpStep controlOp(VunInstr* instr);   // control flow, loops, blocks
    OpStep contextOp(VunInstr* instr);   // calls' neighbours: contexts, temporaries, pointers

    // Pushes `v` with one more reference; EStackOverflow when the stack is full.
    void push(Value* v) {
        valueStack->push(v);
        v->addRef();
    }
    // Pops the top value; its reference passes to the caller.
    Value* pop() { return valueStack->pop(); }
    // An integer result: the shared small integer for 0..499, else a new
    // pooled integer.
    Value* intResult(int n) override;
    // `intResult` without the virtual call, inline where the loop and the
    // calls it runs in place make numbers (shell/loopvalues.h).
    Value* intResultHere(int n);
    // A new pooled integer (sizes and loop positions are never shared).
    Value* newInt(int n);
    // Pops and releases values down to `depth`.
    void cutBack(int depth);

    // ---- fields ----
    // (The object table, the shared no-value and null, the small integers,
    // the local, this, this-class and call stacks, the frame bases, the
    // current objects, the value stack, `cursor`, `pc`, `stopFlag`,
    // the views of pointed-to cells (`cellViews`), `realFormat`, the database and
    // relation lists and the "$" records are `ValueContext`'s.)
    VunStack<Value*>* iteratorStack;
    // Temporaries of the temporary-value operations, values in the pipe
    // between statements, directories saved by "cd" blocks; each entry holds
    // one reference.
    VunStack<Value*>* tempStack = nullptr;
    VunStack<Value*>* pipeStack = nullptr;
    VunStack<Value*>* dirStack = nullptr;
    VunCode* code;
    // Per open method context: 0 a class pushed, 1 an object, 2 both.
    static constexpr int kContextClass = 0;
    static constexpr int kContextObject = 1;
    static constexpr int kContextInstance = 2;
    VunStack<int>* contextKinds = nullptr;
    // The context of a method call on `instance` (shell/loopcalls.h), with
    // room for it known: the instance on the this-stack and its class on
    // the class-context stack, each with a reference of its own.
    void pushInstanceContext(ClassInstanceValue* instance);
    // `this` at `ip` (its record `instr`): when it starts the update of a
    // number field of the running instance (see `fieldUpdate` in
    // shell/contextops.cpp), the update is made; the number of records
    // after `this` it stood for, 0 when the records are to run. The form
    // is read from the records once and kept in `instr->fusion`.
    int thisFieldUpdate(VunInstr* instr, int ip);
    // The body of the method `f` called on `object` (with `argument` the
    // value its first parameter would take, or null), when the body is
    // nothing but the update of a number field of `this` by that parameter
    // or by a constant (`this.x = this.x + p`, `this.x += p`) and the null
    // every body returns at its end: the update made as its records make it,
    // without a frame; the null it returns (borrowed). Null, with nothing
    // changed, when the body is to run.
    Value* fieldUpdateBody(const UserFunctionValue* f, Value* object, Value* argument);
    // A class's field initialisers, records `from` to `to` (the class body:
    // constant initialisers, jumps over the methods' bodies, the end), on
    // `instance`, the running `this`: when every initialiser is a constant
    // one (`kThisFieldInit`) and no budget or debugger watches, each is
    // made as its records make it, without a nested run of the records;
    // true then. False when the records are to run: a store-if-empty that
    // was made already is then one the records leave as it is.
    bool constantFieldInitialisers(int from, int to, Value* instance);
    // Open "profile" blocks; absent until profiling starts.
    VunStack<ProfileEntry>* profileStack = nullptr;
    // Values to restore when a block ends.
    TCollection* restoreList = nullptr;
    unsigned char errorFlag = 0;
    unsigned char inHandler = 0;
    unsigned char traceMode = 0;
    // Bits of what the loop does before each operation (`kStepAsk`,
    // `kStepBudget`); 0 for nothing.
    unsigned char stepMode = 0;
    static constexpr unsigned char kStepAsk = 1;     // the step debugger asks
    static constexpr unsigned char kStepBudget = 2;  // `opBudget` counts down
    // Operations left while `stepMode` has `kStepBudget` (jumps and check
    // points count): at 0 the stop flag is set, so a host running untrusted
    // text ends endless loops.
    long opBudget = 0;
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
    // On while a script file, a command string or standard input runs (not
    // the prompt); an error reported then outside a try block sets
    // `scriptErrorReported`, which makes the session's exit status 1.
    bool countScriptErrors = false;
    bool scriptErrorReported = false;
    VunString lastShownLine;
    VUNShell* shell;
    // The shared empty string "" (flags 13).
    StringValue* emptyString = nullptr;
    // The shared empty selection: a selection of a plain type-0 value by
    // the range 0:-1 (flags 13); it reads as a null.
    SelectionValue* emptySelection = nullptr;
    // Index operands of multi-index operations and delete argument lists.
    Value* indexOperands[kIndexOperandRoom] = {};
    // The substitution parser over this interpreter.
    LiteParser* liteParser = nullptr;
    // The profiling table "prof_info" (owned by the object table).
    TableValue* profileTable = nullptr;
    // The run-buffer routine: records `text` as a source named `name`,
    // compiles it onto the code list and runs it; its status. Installed by
    // the shell; tests set their own.
    int (*runBuffer)(Interpreter* interp, Parser* parser, char* name, char* text, int unused,
                     int show, char* folder) = nullptr;
    // Nested runs of `runSubCode` and calls made in the loop now active.
    int runDepth = 0;
    // Reads the stepping debugger's answer: `prompt`, the initial text and
    // the keys that answer at once; false at the end of input. Null: a line
    // from the console input.
    bool (*readDebugAnswer)(const char* prompt, const char* initial, const char* keys,
                            VunString& answer) = nullptr;

    // ---- the rarer operations, by family (performInstr's cases) ----
    // Each pops its operands and answers 1, or 0 after a message; the
    // dispatcher advances `pc` on success.
    int deleteOp(int opCode);           // 42, 43, 44
    int settingOp(int opCode);          // 39, 74
    int collectionOp(int opCode);       // 72, 115 to 118, 205 to 208
    int showOp(int opCode, int flags);  // 122, 124, 126 to 129
    int scriptOp(int opCode, int& pc);  // 51, 52, 97 to 99, 103, 144 to 148
    // Undoes the temporary settings that operation 41 `instr` stands for.
    void undoSettings(const VunInstr* instr);

    // ---- calls (callprotocol.cpp) ----
    // The local variable `name` of the running script functions, innermost
    // first (only the innermost with `innermostOnly`): with `variable` the
    // variable object itself, else its current value; null when none.
    Value* getLocalValue(const char* name, bool variable, bool innermostOnly);
    // How many entries of the call stack are `v`.
    int numRunning(Value* v) const;
    // Points the value layer's hooks at the interpreter passed to them: the
    // body runner (`runSubCode`), the code-list slot of an index, the
    // lookup of local variables of running functions and the callable on
    // top of the call stack.
    static void installCallHooks(VunHooks& hooks);
    // How far a run has filled the interpreter's stacks and records, taken
    // before a run so that a stack overflow can cut back to it. The default
    // marks are all empty.
    struct StackMarks {
        struct Depth {
            int count = 0;
            int frameBase = 0;
            int entryCount = 0;
        };
        // The value, local, iterator, this, this-class, temporaries, pipe and
        // directory stacks, in that order.
        Depth stacks[8];
        int calls = 0;
        int frameBases = 0;
        int contextKinds = 0;
        int profiles = 0;
        int restores = 0;
        int substs = 0;
        unsigned char errorFlag = 0;
        unsigned char inHandler = 0;
        unsigned char muteErrors = 0;
    };
    // The marks of the stacks and records as they are now.
    StackMarks stackMarks() const;
    // After a stack overflow ended a run, or a stop (quit, an interrupt,
    // the end of a budget) left it: cuts every stack back to `marks`
    // (releasing the values above them), undoes and drops the restore
    // records and the "$" records made since, and puts the error state back
    // as it was. A nested buffer's overflow so leaves the runs around it
    // intact.
    void resetAfterOverflow(const StackMarks& marks);
    // The same down to empty stacks and a clear error state.
    void resetAfterOverflow() { resetAfterOverflow(StackMarks{}); }

    // ---- contexts, temporaries, pointers, deletion (contextops.cpp, deleteops.cpp) ----
    // Releases the values held by the "$" substitution records from `keep`
    // on and drops those records.
    void releaseSubsts(int keep = 0) override;
    // The class table of `shell`; null without a shell.
    ClassValue** classTable() const override;

    // ---- temporary settings (settingops.cpp) ----
    // Undoes every record of the restore list past the first `keep`, newest
    // first, and drops it; for a reset of the interpreter after an
    // abandoned run.
    void undoAllSettings(int keep = 0);
    // Run-frame changes a control operation asks of the loop, which applies
    // and clears them before the check point: the value-stack depth error
    // actions cut back to (start of a try block; -1 none) and the run's
    // `pcOut` (kNoPcOut none).
    static constexpr int kNoPcOut = -2;
    int pendingCutBack = -1;
    int pendingPcOut = kNoPcOut;

    // ---- collections, show, eval, "$", listing, profiling (collectionops.cpp,
    //      showops.cpp, codelisting.cpp) ----
    // The number of values between the innermost argument marker of the
    // value stack and the `above` values on top of them. Nothing is popped:
    // EAssert when there is no marker (compiled code always pushes one),
    // EStackOverflow when they are more than `indexOperands` holds.
    int argumentsAboveMarker(int above = 0) const;
    // Pops the entries above the argument marker into `indexOperands` (the
    // top one first), releases the marker and puts two to four indices back
    // into source order; their count. Raises as `argumentsAboveMarker`,
    // before anything is popped.
    int popIndexOperands();
    // Releases the first `n` entries of `indexOperands`, the last first.
    void releaseIndexOperands(int n);
    // Starts a fresh "prof_info" when the shell's profiling switch is on:
    // the global variable holds a new collection of the empty columns
    // "func" (strings), "time" (integers, milliseconds) and "parent"
    // (strings), and `profileStack` is a new empty stack of 2000 entries.
    // With the switch off both are dropped.
    void init_profile_info();
    // Appends the row `function` ("main" when empty), `milliseconds`,
    // `caller` to the columns of "prof_info"; nothing when it holds none.
    void add_profile_info(const VunString& function, long milliseconds, const VunString& caller);
    // Pushes the value of the plain or dotted `name` ("a.b.c": the value of
    // a indexed by the field name "bc"): a local of the running script
    // functions, else an object of the object table. False, nothing pushed,
    // for a name that is not letters, digits, '_' and '.' after a leading
    // letter or '_', or that names nothing.
    bool directSubst(const char* name);

    // ---- printers (valueprinters.cpp) ----
    // The longest text a value shows in a message: `error.varStringLength`,
    // 30 while it is not registered or holds no integer.
    int varStringLength();

    // ---- scripts, directories, folders (scriptops.cpp) ----
    // Finds and runs the script file `path` the way `VUNShell::runScript`
    // does (with `changeDir` in the script's own directory); 0 when it ran
    // without error. Installed by the shell; tests set their own. Null: no
    // script can be run.
    int (*runScriptFile)(Interpreter* interp, const char* path, bool changeDir, bool quietIfMissing,
                         bool allowChangeDir) = nullptr;
    // Operations 51 and 52: pops the script name and runs the script; the
    // run goes on after the call whatever the script did with `pc`.
    int runScriptOp(int opCode, int& pc);

private:
    // What one run of `runSubCode` keeps besides the interpreter state.
    struct RunFrame {
        int to;            // stop at the first check point at or after it; -1 none
        int* pcOut;        // where the run stopped at `to` or entered a try handler
        int cutBackDepth;  // value-stack depth error actions cut back to
    };
    // A call of a plain script function run in its caller's loop rather than
    // in a nested run (`enterLoopCall`): everything the call holds until its
    // body ends, and the caller's frame to go back to.
    struct LoopCall {
        static constexpr int kArgs = 8;
        // The function called; one reference when `heldFunction`, else
        // none: a function a record of the running code pushes (the code
        // list holds the record, and its operand, for as long as that code
        // runs).
        UserFunctionValue* f;
        VunInstr* instr;     // the call instruction
        Value* args[kArgs];  // in parameter order (the stack's top first); a reference each
        int nArgs;
        bool heldFunction;
        bool markedHere;  // the call set the function's in-try mark
        // One argument, bound to the frame's only slot. The start of such a
        // call leaves `nArgs` and the records' locals and counts as they
        // were (one argument, one parameter, no local): every end but the
        // short one writes them first (`completeOneSlot`).
        bool oneSlot;
        void completeOneSlot() {
            if (!oneSlot) return;
            nArgs = 1;
            mark.records.locals = nullptr;
            mark.records.nParams = 1;
            mark.records.nLocals = 0;
        }
        int iteratorDepth;  // the iterator and temporaries stacks when the
        int tempDepth;      // call began
        int pcOut;          // the stop index of `frame` (never read)
        PlainFrameMark mark;
        RunFrame frame;         // the body's run frame
        RunFrame* callerFrame;  // the caller's
    };
    // The calls made in the loop now active (`kMaxRunDepth` records, made
    // at the first such call) and their count.
    LoopCall* loopCalls = nullptr;
    int loopCallCount = 0;
    // The frame of the running body: the innermost run's own, or that of a
    // call made in its loop; and the calls made before that run began.
    RunFrame* activeFrame = nullptr;
    int loopCallBase = 0;
    // A run's `activeFrame` and `loopCallBase` while it lasts; the outer
    // run's after it.
    class OuterRun {
    public:
        OuterRun(Interpreter& I, RunFrame* frame)
            : I_(I), frame_(I.activeFrame), base_(I.loopCallBase) {
            I.activeFrame = frame;
            I.loopCallBase = I.loopCallCount;
        }
        ~OuterRun() {
            I_.activeFrame = frame_;
            I_.loopCallBase = base_;
        }
        OuterRun(const OuterRun&) = delete;
        OuterRun& operator=(const OuterRun&) = delete;

    private:
        Interpreter& I_;
        RunFrame* frame_;
        int base_;
    };
    // The body of `runSubCode`, in `activeFrame`; `current` follows the
    // index of the instruction being run, for an exception's report and
    // error action. The three loops below start on a cache line of their
    // own, so that their hot paths keep one layout whatever code the
    // linker puts before them (a shift of a few bytes changed the add
    // loop's speed by a tenth).
    [[gnu::aligned(64)]] int runLoop(int& current);
    // Where `runDecoded` left off: at the entry `at`, which is no decoded
    // sequence (`kLeft`: the loop goes on there), or whose sequence does
    // not fit its operands (`kUnfit`: its records run), or where the run
    // stops (`kStopped`: an interrupt, the end of a budget).
    struct DecodedEnd {
        enum How : int { kLeft, kUnfit, kStopped };
        int at;
        How how;
    };
    // Runs the decoded sequences of `decoded` (the code list's, shell/vuncode.h)
    // from the entry `ip` for as long as each takes its inline form, as
    // `runLoop`'s cases would; `current` follows them.
    [[gnu::aligned(64)]] DecodedEnd runDecoded(const DecodedInstr* decoded, int ip, int& current);
    // Where `runBuiltinCalls` left off: nothing done (`kUnfit`: the records
    // run), every call ended quietly and the loop goes on at the record
    // `at` (`kGoOn`), or the call `call` ended with `step` (CheckAt or
    // Fail) and the loop's check point or failure path follows (`kChecked`).
    // Sixteen bytes, so that it comes back in registers.
    struct BuiltinCallsEnd {
        enum How : unsigned char { kUnfit, kGoOn, kChecked };
        int at;
        How how;
        OpStep step;
        VunInstr* call;
    };
    static_assert(sizeof(BuiltinCallsEnd) == 16);
    // The sequence of pushes and a call of a built-in that starts at `ip`
    // (`kFusionBuiltinCall`), while neither the debugger nor a budget
    // watches: the pushes made at once, the call made through
    // `runFunction` as the loop's call case makes it, and after a quiet end
    // what commonly follows it in a line, each as its records' inline cases
    // do it: another call of a function no call runs in the loop, `g = g +`
    // (or `-`) the result on a number nobody else holds (a global or a local
    // of the running frame), and the comparison of the result with a
    // constant plain integer with its jump forward. `current` follows the
    // records run.
    [[gnu::noinline]] BuiltinCallsEnd runBuiltinCalls(int ip, int& current);
    // The check point after an operation that went on (`failed` false) or the
    // failure path of one that failed: -1 to go on at `pc`, else the run's
    // result.
    int finishStep(RunFrame& frame, const VunInstr* instr, bool failed);
    // Starts the call at `pc` (stack: function, argument marker, arguments)
    // of a plain script function with up to `LoopCall::kArgs` arguments
    // (`loopCallArgument`), in the running loop: its body's frame becomes
    // `activeFrame` and `pc` its first instruction. False, with nothing
    // changed, for any other call.
    bool enterLoopCall(VunInstr* instr);
    // The script function `function` (`isPlainScriptFunction`) when its
    // call by `instr` with `n` arguments that are values of a known type can
    // run in the loop (room made for it); null when it takes the general
    // path.
    UserFunctionValue* loopCallee(Value* function, int n, const VunInstr* instr);
    // The value `argument` gives `param` in a call made in the loop, bound
    // as the general path binds it (a variable's value made its own first);
    // null when the call takes the general path: for an untyped value,
    // which may be a missed argument, and for a variable whose value would
    // be copied by anything but a number or a string, which may run script
    // code before the call has begun.
    // Inline in shell/loopcalls.h for a value and for a variable holding a
    // number that nothing else holds; `heldLoopArgument` for the rest.
    Value* loopCallArgument(Value* argument, const FunctionParam& param);
    Value* heldLoopArgument(Value* argument, const FunctionParam& param);
    // The call by `instr` of `f` (`loopCallee`, whose reading of the frame's
    // counts it takes: `frameParams`, `frameLocals`), which holds `function`
    // (`f` itself) with one reference, or holds no reference to `f` when
    // `function` is null (`f` is the operand of a push record of the
    // running code, which holds it), on the `n` `args` (in parameter order), each
    // with one reference, all off the value stack, whose values for the
    // parameters are `bound` (`loopCallArgument`): as `enterLoopCall` after
    // its checks. `withRoom` when the value stack is known to have room
    // for two more values.
    void beginLoopCall(UserFunctionValue* f, Value* function, Value** args, Value** bound, int n,
                       VunInstr* instr, bool withRoom = false);
    // The records at the start of the body of `f` in the running code that
    // a call whose first parameter has a value of a known type passes over:
    // 3 when the body starts with the first parameter's default sequence
    // (`kFusionFirstParam`), else 0 (also while that record is unread).
    int firstParamSkip(const UserFunctionValue* f);

    // Ends the innermost call made in the loop, whose body's run ended with
    // `result` (1 or 0), after `backToCaller`; then the caller's check point
    // (after a result pushed) or failure path (after "error while running
    // ..."): -1 to go on at `pc`, else the caller's run's result.
    int returnFromLoopCall(int result, int& current);
    // The caller of the innermost call made in the loop goes on: its frame
    // becomes `activeFrame` again and `current` its call instruction, which
    // is the answer.
    VunInstr* backToCaller(int& current);
    // The same for `call`, the innermost record.
    VunInstr* backToCaller(const LoopCall& call, int& current);
    // The state the loop's end of a body leaves (`end` the instruction that
    // ended it): past every list, no error, the frame's stop index taken.
    void markEndOfBody(const VunInstr* end);
    // `markEndOfBody` for the body of a call made in the loop, whose run
    // frame's stop index nothing reads.
    void markEndOfCallBody(const VunInstr* end);
    // The call sequence whose function `instr` pushes, at `ip`, started in
    // the loop when it can run there (`pc` then the body's first
    // instruction); false, with nothing changed, when its pushes are to run.
    // `current` follows the instruction that may fail. `kAt` is where the
    // call lies after `instr`: 2 with no argument, 3 with one pushed, 5 with
    // one made by two pushes and + or - (each length has its own copy of
    // the call's start, made for its count of arguments); `kLocal` when the
    // first push of the sum reads a local of the running frame
    // (`isFrameLocalPush`); `known` what it reads when the record just
    // before read that local (null when not).
    template <int kAt, bool kLocal>
    bool startCallSequence(VunInstr* instr, int ip, int& current, Value* known);
    // The call sequence of a method of a script class instance that a
    // variable holds (`a.M(x, y)`, up to three arguments), whose
    // first record `instr`, at `ip`, pushes the variable: when the method
    // the look-up's site cache finds is a plain script function whose call
    // can run in the loop, the instance's context is entered and the call
    // begun as the sequence's records would begin it, without their pushes
    // (`pc` then the body's first instruction, `current` the call). False,
    // with nothing changed, when the records are to run.
    bool startMethodCall(VunInstr* instr, int ip, int& current);
    // The same for an object that an expression left on top of the value
    // stack (`c[i].M(x)`, `f().M()`): the records from the `temp_copy` at
    // `ip` on; the object leaves the stack for the context.
    bool startMethodCallOnTop(int ip, int& current);
    // The same for the call sequence whose result is assigned to a global
    // (`kFusionAssignMethodCall`), whose first record `instr`, at `ip`,
    // pushes the global: the call's records from the push of the variable
    // after it; the global is pushed when its call runs a frame, and the
    // result stored into it as its assignment stores it when the call
    // needs none.
    bool startAssignedMethodCall(VunInstr* instr, int ip, int& current);
    // The call of all three: `held` the object, `at` the `temp_copy`
    // record, `onTop` when the object is the value on top of the stack,
    // `target` the global assigned the result (null when the records push
    // it, or there is none).
    bool beginMethodCall(Value* held, int at, bool onTop, int& current, Value* target);
    // `leave_context` at `ip` followed by `end_guard`, reached in order with
    // no debugger or budget watching, when the context left is an
    // instance's: -1, with nothing changed, when the general steps must run
    // it (any other context, or a check point with something to do); 1 when
    // the context was left and the check point after the clean-up block has
    // nothing to do; 0 when the context was left but a release may have run
    // code, so that the check point must follow.
    int leaveMethodContext(int ip);
    // Whether the `leave_context` record at `ip` (with the end of the
    // clean-up block after it) ends a method call's context with a check
    // point that has nothing to do: no debugger or budget watching, no
    // handler running, no stop, interrupt or frame change waiting, the run
    // going on past the block.
    bool leavesContextQuietly(int ip) const;
    // Whether the check point that the end of a clean-up block, at `past`,
    // takes has nothing to do: no debugger or budget watching, no handler
    // running, no stop, interrupt, cut-back or frame change waiting, the run
    // going on past it (`checkPoint` after the general steps of the two).
    bool quietCheckPoint(int past) const;
    // The element-assignment sequence (`kFusionElementAssign`) at `ip`:
    // when the container is a plain collection and the index a plain
    // integer, the element is read as the read's record reads it and, when
    // the variable can take it without its general steps (`storeSameType`),
    // stored; the index of the record to go on at (past the sequence, or
    // the assignment's own record with the target and the element pushed
    // for it). -1, with nothing changed, when the records are to run.
    // `current` follows the record that may fail.
    int readElementInto(int ip, int& current);
    // `index` at `ip` (its record `instr`) on a plain collection and a plain
    // integer, or on a script class instance and a field name, read as the
    // general read reads them: 1 when the element took the operands'
    // place, 0 when it did but their release may have run code, -1 with
    // nothing changed when the general read is to run.
    int indexInLoop(VunInstr* instr, int ip);
    // The end of the innermost call made in the loop by the return `end` of
    // the value `push` pushes: -1, with nothing changed, when the general end
    // must take it; else `callInstr` and `current` follow the caller's call,
    // and 1 (or `kQuietCallEnd`) when it went on, 0 when it failed.
    // `kLocal` when `push` reads a local of the running frame; `known` what
    // it reads when the record just before read that local (null when not).
    template <bool kLocal>
    int returnInLoop(const VunInstr* push, const VunInstr* end, int& current, VunInstr*& callInstr,
                     Value* known);
    // Where `runCalls` left off: at `at`, a record it does not run (`kGoOn`:
    // the loop goes on there as after any of its own sequences), or one
    // whose sequence does not fit its operands (`kUnfit`: the loop runs it
    // off its inline cases), or after the end of a call that the caller's
    // check point must see (`kCallEnded`: `ended` and `callInstr` as
    // `returnInLoop` gives them; `pc` is where the caller goes on), or when
    // an operation budget ran out as a call began (`kStopped`: the stop
    // flag is set, the call's body is the running one, at its start).
    struct CallsEnd {
        enum How : int { kGoOn, kUnfit, kCallEnded, kStopped };
        int at;
        How how;
    };
    // Runs the call and return sequences of calls made in the loop from the
    // sequence at `ip`, one of them, together with what the bodies of such
    // calls mostly hold between them (a comparison of a local with a
    // constant and a jump forward on it, a sum of a local and a constant,
    // + or - of two integers, the end of a body), for as long as each takes
    // the loop's inline case and every call ends quietly: the steps and the
    // state of the loop's own cases, without going back to the loop between
    // them. `current` follows them.
    [[gnu::aligned(64)]] CallsEnd runCalls(int ip, int& current, int& ended, VunInstr*& callInstr);
    // Whether the check point after the quiet end of a call made in the loop
    // (`kQuietCallEnd`) has nothing to do: no interrupt, and the caller's
    // run goes on.
    bool quietAfterQuietEnd() const;
    // 1 after the result of the innermost call made in the loop is pushed,
    // 0 after its failure was reported; the call and its frame are gone.
    // `kQuietCallEnd` in place of 1 when the end ran nothing but its own
    // steps (`finishLoopCall`).
    int leaveLoopCall(int result);
    // `leaveLoopCall`, inline where the calls made in the loop end
    // (shell/loopcalls.h).
    int leaveLoopCallHere(int result);
    // `leaveLoopCall` after a body that ended well with `value` (one
    // reference, off the value stack), a value that is neither a variable
    // nor a function: 1, or `kQuietCallEnd` when no value went, no variable
    // left a class chain and no argument took a value back, so that no
    // code of the script's ran and no flag, frame or code list changed.
    static constexpr int kQuietCallEnd = 2;
    // `record` is the innermost call's, which the caller has at hand.
    // `plainInt` when `value` is a plain integer and the value stack has
    // room for it.
    int finishLoopCall(Value* value, LoopCall& record, bool plainInt = false);
    // `leaveLoopCall` by the general steps, for any end of the body.
    int leaveLoopCallFully(int result);
    // Room for a call made in the loop: its record, its entry on the call
    // stack and `slots` on the local stack; false when memory ran out.
    bool makeLoopCallRoom(int slots);
    // After a stack overflow: the calls made in the loop above `callBase`,
    // the innermost first, let go of what they hold.
    void unwindLoopCalls(int callBase);
    // The check point after `instr`; -1 to go on, else the run's result.
    int checkPoint(RunFrame& frame, const VunInstr* instr);
    // The failure path of the failing `instr`; -1 to go on, else the result.
    int afterFailure(RunFrame& frame, const VunInstr* instr);
    int takeErrorAction(RunFrame& frame, const VunInstr* instr);
    // Counts the operation budget down (`kStepBudget`), then with `kStepAsk`
    // shows the line before `instr` once and asks what to do next.
    void stepDebugger(const VunInstr* instr);
    // One operation of `opBudget` spent (jumps and check points count); the
    // stop flag is set when none is left.
    void spendOperation();
    // Pushes what the variable operand of a kind 1 or 2 instruction holds.
    void pushVariable(const VunInstr* instr);
    // Replaces the two top operands by `result` (one more reference), then
    // releases the left and the right operand.
    void replaceOperands(Value* result);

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
