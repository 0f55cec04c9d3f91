// What the value layer needs of an interpreter without naming the shell:
// the block pools of the fast temporaries. `Interpreter` (shell/) derives
// from ValueContext and owns the pools.
#pragma once

class Interpreter;
class MemoryManager;

// The per-interpreter pools of fast temporary values (1024 blocks a chunk
// each, each block the size of the value class it serves). A value made
// from one records its interpreter and gives its block back on deletion.
class ValueContext {
public:
    MemoryManager* stringPool = nullptr;  // FastStringValue blocks
    MemoryManager* intPool = nullptr;     // FastIntValue blocks
    MemoryManager* realPool = nullptr;    // FastRealValue blocks
    MemoryManager* datePool = nullptr;    // FastDateValue blocks

protected:
    ValueContext() = default;
    ~ValueContext() = default;
};

// The value context of `I` (every interpreter is one); null for null.
ValueContext* valueContext(Interpreter* I);

// The untyped empty value `I` owns (type 0): handlers that have nothing to
// return return it; nobody releases it. Null for null.
class Value;
Value* untypedEmpty(Interpreter* I);

// Set while the shell itself is being destroyed: instances then run no
// destructor methods. Defined with the class instances.
extern bool DestroyingShell;
