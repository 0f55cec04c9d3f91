// Interpreter: the state one running script needs besides the compiled code:
// the run-time stacks, the program counter and control flags, the shared
// values it hands out, and the block pools of its fast temporaries. One per
// shell, reachable through `Current_Interpreter`.
#pragma once

#include "shell/vunstack.h"
#include "values/valuecontext.h"
#include "values/values.h"

class VunCode;
class IndexedVunObjects;
class Sources;
class VUNShell;
class NULLValue;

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
    static constexpr int kCallStackRoom = 100;

    // The form the shell uses: the three stacks are the shell's and are not
    // freed by the interpreter.
    Interpreter(VunCode* code, IndexedVunObjects* objects, VunStack<Value*>* values,
                VunStack<Value*>* locals, VunStack<Value*>* iterators, Sources* sources,
                VUNShell* shell);
    // Makes the value (1000 slots), local (2000) and iterator (50) stacks
    // itself, and frees them (releasing the values left) when destroyed.
    Interpreter(VunCode* code, IndexedVunObjects* objects, Sources* sources, VUNShell* shell);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    VunStack<Value*>* localStack;
    VunStack<Value*>* valueStack;
    VunStack<Value*>* iteratorStack;
    VunCode* code;
    IndexedVunObjects* objects;
    int pc = 0;
    unsigned char errorFlag = 0;
    unsigned char inHandler = 0;
    unsigned char stopFlag = 0;
    unsigned char traceMode = 0;
    unsigned char stepMode = 0;
    Sources* sources;
    int curFlags = 0;
    unsigned char muteErrors = 0;
    VUNShell* shell;
    // The shared value meaning "done, no result": type 0, flags 13.
    Value* noValue = nullptr;
    // The shared null of no particular type (flags 13).
    NULLValue* nullValue = nullptr;
    // Frame bases of enclosing script-function frames that functions
    // defined inside them refer to (10 slots); a local variable of level k
    // finds its frame at entry count - k.
    VunStack<int>* frameBases = nullptr;
    // The current object of each class by type code (the last used table,
    // file, ...); not reference counted.
    static constexpr int kClassSlots = 900;
    Value* currentObjects[kClassSlots] = {};
    // The objects `this` refers to: a method's or bound callable's object is
    // pushed for the call and popped after it; each entry holds one reference.
    VunStack<Value*>* thisStack = nullptr;
    // The current classes that `thisclass` reads (classes, or values entered
    // as a class context), innermost on top; each entry holds one reference.
    VunStack<Value*>* thisClassStack = nullptr;
    // The number of script-function calls now running; a pointer to a
    // local variable records it and refuses to resolve below it.
    int callDepth = 0;
    // The callables now running, innermost on top; no references.
    VunStack<Value*>* callStack = nullptr;
    // The slot of the current instruction in the code list; null when none.
    void** cursor = nullptr;
    // Resets the temporary buffer arena that built-in handlers write into;
    // false when the arena cannot be allocated.
    bool breset();
    // The temporary buffer arena (`arenaSize` bytes, made on first reset).
    char* arena = nullptr;
    int arenaSize = 65536;
    int arenaUsed = 0;

private:
    // Steps shared by both constructors, after the stacks are stored.
    void init();

    bool ownsStacks_ = false;
};

// The running interpreter; null before the shell makes one.
extern Interpreter* Current_Interpreter;
