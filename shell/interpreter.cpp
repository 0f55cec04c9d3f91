// Construction and destruction of the interpreter state.
#include "shell/interpreter.h"

#include <cstdlib>
#include <initializer_list>

#include "base/memmanager.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

Interpreter* Current_Interpreter = nullptr;

ValueContext* valueContext(Interpreter* I) {
    return I;
}

Interpreter::Interpreter(VunCode* code, IndexedVunObjects* objects, VunStack<Value*>* values,
                         VunStack<Value*>* locals, VunStack<Value*>* iterators, Sources* sources,
                         VUNShell* shell)
    : localStack(locals),
      valueStack(values),
      iteratorStack(iterators),
      code(code),
      objects(objects),
      sources(sources),
      shell(shell) {
    init();
}

Interpreter::Interpreter(VunCode* code, IndexedVunObjects* objects, Sources* sources,
                         VUNShell* shell)
    : localStack(new VunStack<Value*>(kLocalStackRoom)),
      valueStack(new VunStack<Value*>(kValueStackRoom)),
      iteratorStack(new VunStack<Value*>(kIteratorStackRoom)),
      code(code),
      objects(objects),
      sources(sources),
      shell(shell),
      ownsStacks_(true) {
    init();
}

void Interpreter::init() {
    frameBases = new VunStack<int>(kFrameBaseRoom);
    thisStack = new VunStack<Value*>(kThisStackRoom);
    thisClassStack = new VunStack<Value*>(kThisStackRoom);
    callStack = new VunStack<Value*>(kCallStackRoom);
    stringPool = new MemoryManager(kPoolChunk, sizeof(FastStringValue));
    intPool = new MemoryManager(kPoolChunk, sizeof(FastIntValue));
    realPool = new MemoryManager(kPoolChunk, sizeof(FastRealValue));
    noValue = new Value(kOrdinaryFlags);
    noValue->addRef();
    nullValue = new NULLValue(VTUnknown);
    nullValue->addRef();
}

Interpreter::~Interpreter() {
    if (ownsStacks_) {
        for (VunStack<Value*>* stack : {valueStack, localStack, iteratorStack}) {
            releaseAll(*stack);
            delete stack;
        }
    }
    // Values still holding pool blocks are gone by now: the pools go first
    // in the order integers, strings, reals.
    delete intPool;
    delete stringPool;
    delete realPool;
    delete frameBases;
    releaseAll(*thisStack);
    delete thisStack;
    releaseAll(*thisClassStack);
    delete thisClassStack;
    delete callStack;
    std::free(arena);
    noValue->release();
    nullValue->release();
}

bool Interpreter::breset() {
    if (arena == nullptr) arena = static_cast<char*>(std::malloc(arenaSize));
    arenaUsed = 0;
    return arena != nullptr;
}
