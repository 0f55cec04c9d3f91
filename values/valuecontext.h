// ValueContext: the running interpreter as the floors from values/ up to
// db/, net/ and module/ see it. `Interpreter` (shell/) derives from it, so
// the data below are the interpreter's own fields, read in place with no
// virtual call: the object table, the shared values, the run-time stacks,
// the program counter, the current object of each class, the open
// databases and join relations, the "$" records and the pools of fast
// temporaries. The few services that are not data are virtual functions
// the interpreter implements; none of them is called per instruction. Code
// from values/ up reads the interpreter through this header, never through
// shell/; the shell's services it calls are the hooks of base/hooks.h.
#pragma once

#include <vector>

#include "base/vunstring.h"
#include "values/substinfo.h"

class ClassValue;
class IndexedVunObjects;
class Interpreter;
class IntValue;
class LocalVariableValue;
class MemoryManager;
class NULLValue;
class TDatabase;
class TRelation;
class Value;
template <class T>
class VunStack;

class ValueContext {
public:
    // Fixed tables.
    static constexpr int kMaxDatabases = 50;
    static constexpr int kMaxRelations = 100;
    static constexpr int kClassSlots = 900;
    static constexpr int kSubstRoom = kSubstTableRoom;
    // The shared integers 0 .. kSmallInts - 1.
    static constexpr int kSmallInts = 500;

    // The per-interpreter pools of fast temporary values (1024 blocks a
    // chunk each, each block the size of the value class it serves). A value
    // made from one records its interpreter and gives its block back on
    // deletion.
    MemoryManager* stringPool = nullptr;  // FastStringValue blocks
    MemoryManager* intPool = nullptr;     // FastIntValue blocks
    MemoryManager* realPool = nullptr;    // FastRealValue blocks
    MemoryManager* datePool = nullptr;    // FastDateValue blocks

    // The global object table.
    IndexedVunObjects* objects = nullptr;
    // The shared value meaning "done, no result": type 0, flags 13.
    Value* noValue = nullptr;
    // The shared null of no particular type (flags 13).
    NULLValue* nullValue = nullptr;
    // The shared integers 0 to 499, one reference each.
    IntValue* smallInts[kSmallInts] = {};

    // The operands and results of the running code.
    VunStack<Value*>* valueStack = nullptr;
    // The local variables of the running script functions, frame by frame.
    VunStack<Value*>* localStack = nullptr;
    // The objects `this` refers to: a method's or bound callable's object is
    // pushed for the call and popped after it; each entry holds one reference.
    VunStack<Value*>* thisStack = nullptr;
    // The current classes that `thisclass` reads (classes, or values entered
    // as a class context), innermost on top; each entry holds one reference.
    VunStack<Value*>* thisClassStack = nullptr;
    // The callables now running, innermost on top; no references.
    VunStack<Value*>* callStack = nullptr;
    // Frame bases of enclosing script-function frames that functions
    // defined inside them refer to (10 slots); a local variable of level k
    // finds its frame at entry count - k.
    VunStack<int>* frameBases = nullptr;
    // The current object of each class by type code (the last used table,
    // file, ...); not reference counted.
    Value* currentObjects[kClassSlots] = {};
    // The slot of the current instruction in the code list; null when none.
    void** cursor = nullptr;
    // -1 while no code runs, so that nothing freshly read counts as running.
    int pc = -1;
    // Set to end the running code at the next check point.
    unsigned char stopFlag = 0;
    // The cells of running frames that pointers to local variables act
    // on, one view each (a variable of the level `kStackCell`, one
    // reference held here): when the frame of a cell ends, its view is
    // ended (`endFrameCells`), and the pointers refuse to resolve.
    std::vector<LocalVariableValue*> cellViews;

    TDatabase* databases[kMaxDatabases] = {};  // open SQL connections
    int nDatabases = 0;
    TRelation* relations[kMaxRelations] = {};  // join relations, in registration order
    int nRelations = 0;

    // The "$" substitutions found in the string being expanded.
    SubstInfo substs[kSubstRoom];
    int nSubsts = 0;
    // Set when a reference found no room among the records (its value is
    // released, not recorded), so that the statement that reads them can
    // refuse instead of running without it; cleared with the records.
    bool substOverflow = false;
    // When not empty, the printf format of reals turned into strings.
    VunString realFormat;

    // An integer result: the shared small integer for 0..499, else a new
    // pooled integer.
    virtual Value* intResult(int n) = 0;
    // Gives the whole scratch arena of built-in functions back (making its
    // block when there is none); false after a message when the block
    // cannot be made. Every built-in call starts with it.
    virtual bool breset() = 0;
    // Releases the values held by the "$" substitution records from `keep`
    // on and drops those records.
    virtual void releaseSubsts(int keep = 0) = 0;
    // The class table of the interpreter's shell (900 classes by type code,
    // a free entry null); null without a shell.
    virtual ClassValue** classTable() const = 0;

protected:
    ValueContext() = default;
    ~ValueContext() = default;
};

// The value context of `I` (every interpreter is one); null for null.
ValueContext* valueContext(Interpreter* I);

// The untyped empty value `I` owns (type 0): handlers that have nothing to
// return return it; nobody releases it. Null for null.
Value* untypedEmpty(Interpreter* I);

// The running interpreter; null before the shell makes one.
extern Interpreter* Current_Interpreter;

// Set while the shell itself is being destroyed: instances then run no
// destructor methods. Defined with the class instances.
extern bool DestroyingShell;

// Set by the program just before it destroys its shell at the end of the
// process (never in a build with the address sanitizer, whose leak report
// must see everything freed): the object tables then leave in memory the
// built-in functions and commands that hold nothing but memory, instead of
// freeing them one by one just before the process ends.
extern bool LeaveBuiltinsAtExit;
