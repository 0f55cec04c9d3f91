// Construction and destruction of the interpreter state, the small-integer
// cache and the scratch arena.
#include "shell/interpreter.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "arrays/datevalues.h"
#include "arrays/indexvalues.h"
#include "base/collect.h"
#include "base/memmanager.h"
#include "db/sqlbuilders.h"
#include "language/liteparser.h"
#include "shell/restoredata.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"

Interpreter* Current_Interpreter = nullptr;

Value* untypedEmpty(Interpreter* I) { return I != nullptr ? I->noValue : nullptr; }

ValueContext* valueContext(Interpreter* I) { return I; }

ClassValue** Interpreter::classTable() const { return shell != nullptr ? shell->classes : nullptr; }

namespace {

constexpr std::uintptr_t kArenaAlignment = 8;

// Releases every value left on a stack of counted entries, then frees it.
void freeValueStack(VunStack<Value*>* stack) {
    if (stack == nullptr) return;
    releaseAll(*stack);
    delete stack;
}

}  // namespace

Interpreter::Interpreter(VunCode* code, IndexedVunObjects* objects, VunStack<Value*>* values,
                         VunStack<Value*>* locals, VunStack<Value*>* iterators, Sources* sources,
                         VUNShell* shell)
    : iteratorStack(iterators), code(code), sources(sources), shell(shell) {
    this->objects = objects;
    valueStack = values;
    localStack = locals;
    init();
}

Interpreter::Interpreter(VunCode* code, IndexedVunObjects* objects, Sources* sources,
                         VUNShell* shell)
    : iteratorStack(new VunStack<Value*>(kIteratorStackRoom)),
      code(code),
      sources(sources),
      shell(shell),
      ownsStacks_(true) {
    this->objects = objects;
    valueStack = new VunStack<Value*>(kValueStackRoom);
    localStack = new VunStack<Value*>(kLocalStackRoom);
    init();
}

void Interpreter::init() {
    restoreList = new TCollection(kRestoreListRoom, kRestoreListRoom);
    thisStack = new VunStack<Value*>(kThisStackRoom);
    thisClassStack = new VunStack<Value*>(kThisStackRoom);
    callStack = new VunStack<Value*>(kCallStackRoom);
    tempStack = new VunStack<Value*>(kTempStackRoom);
    dirStack = new VunStack<Value*>(kDirStackRoom);
    pipeStack = new VunStack<Value*>(kPipeStackRoom);
    frameBases = new VunStack<int>(kFrameBaseRoom);
    contextKinds = new VunStack<int>(kContextKindRoom);
    lastShownLine = "";
    realFormat = "";
    AllocSmallInts();
    liteParser = new LiteParser("", this, false, nullptr);
    // A freed value is never read again, so each block keeps its free-list
    // link inside the freed object: a block is the object's size.
    stringPool =
        new MemoryManager(kPoolChunk, sizeof(FastStringValue), MemoryManager::Link::InObject);
    intPool = new MemoryManager(kPoolChunk, sizeof(FastIntValue), MemoryManager::Link::InObject);
    realPool = new MemoryManager(kPoolChunk, sizeof(FastRealValue), MemoryManager::Link::InObject);
    datePool = new MemoryManager(kPoolChunk, sizeof(FastDateValue), MemoryManager::Link::InObject);
    noValue = new Value(kOrdinaryFlags);
    noValue->addRef();
    nullValue = new NULLValue(VTUnknown);
    nullValue->addRef();
    emptyString = new StringValue("");
    emptyString->addRef();
    ValueRef nothing(new Value(kOrdinaryFlags));
    ValueRef empty(new RangeValue(0, -1));
    emptySelection =
        new SelectionValue(nothing.get(), SelectionValue::SliceIndex, empty.get(), kOrdinaryFlags);
    emptySelection->addRef();
}

Interpreter::~Interpreter() {
    if (Current_Interpreter == this) Current_Interpreter = nullptr;
    // Pointers that outlive the interpreter keep no view of its stack.
    endFrameCells(this, 0);
    // Values left on the stacks may hold blocks of this interpreter's pools:
    // every stack of counted entries is emptied before the pools go.
    if (ownsStacks_) {
        for (VunStack<Value*>* stack : {valueStack, localStack, iteratorStack})
            freeValueStack(stack);
    }
    freeValueStack(thisStack);
    freeValueStack(thisClassStack);
    releaseSubsts();
    for (int k = 0; k < nRelations; ++k) delete relations[k];
    nRelations = 0;
    // Settings whose undo never ran (an abandoned run) are dropped, not undone.
    while (restoreList->count > 0) {
        delete static_cast<RestoreData*>(restoreList->items[restoreList->count - 1]);
        restoreList->Delete(restoreList->count - 1);
    }
    delete restoreList;
    delete callStack;
    delete[] loopCalls;
    freeValueStack(tempStack);
    freeValueStack(dirStack);
    freeValueStack(pipeStack);
    delete frameBases;
    delete contextKinds;
    delete codeSources;
    // At the end of the process the shared integers, which are only memory,
    // stay with it; a holder that lets one go later leaves it counted.
    if (!LeaveBuiltinsAtExit) FreeSmallInts();
    // Values the substitution parser still holds may come from the pools.
    delete liteParser;
    delete intPool;
    delete stringPool;
    delete realPool;
    delete datePool;
    noValue->release();
    nullValue->release();
    emptyString->release();
    emptySelection->release();
    std::free(arena);
    delete profileStack;
}

// ---- small integers ----

void Interpreter::AllocSmallInts() {
    for (int i = 0; i < kSmallInts; ++i) {
        smallInts[i] = new IntValue(i, kOrdinaryFlags);
        smallInts[i]->addRef();
    }
}

void Interpreter::FreeSmallInts() {
    // A slot is cleared even when a holder keeps its value alive: the
    // interpreter's reference is gone, so it must not release it again.
    for (IntValue*& slot : smallInts) {
        if (slot == nullptr) continue;
        slot->release();
        slot = nullptr;
    }
}

// ---- scratch arena ----

bool Interpreter::breset() {
    if (arena != nullptr && arenaBlockSize_ != arenaSize) {
        std::free(arena);
        arena = nullptr;
    }
    if (arena == nullptr) {
        const int size = arenaSize > 0 ? arenaSize : 1;
        arena = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        if (arena == nullptr) {
            arenaNext = nullptr;
            arenaBlockSize_ = 0;
            vun_wrer("BAD NEWS: buffer allocation failed\n");
            return false;
        }
        arenaBlockSize_ = arenaSize;
    }
    arenaNext = arena;
    return true;
}

char* Interpreter::takeArena(long n) {
    // A request before the first reset makes the block first.
    if (arena == nullptr && !breset()) return nullptr;
    const long used = arenaNext - arena;
    if (n < 0 || n >= static_cast<long>(arenaBlockSize_) - used) {
        const long hint = 2L * arenaSize;
        vun_wrer("out of buffer memory. Hint: restart vun with -B%d\n",
                 hint > INT_MAX ? INT_MAX : static_cast<int>(hint));
        return nullptr;
    }
    char* start = arenaNext;
    arenaNext += n;
    return start;
}

char* Interpreter::bsnew(int n) {
    char* p = takeArena(n < 0 ? -1L : n + 1L);
    if (p != nullptr) p[n] = '\0';
    return p;
}

char* Interpreter::bunew(int n) { return takeArena(n); }

char* Interpreter::banew(int n) {
    if (arena == nullptr && !breset()) return nullptr;
    // The aligned position may lie past the block; it is kept at its end so
    // that the pointer never leaves the block.
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(arena) + arenaBlockSize_;
    std::uintptr_t next = reinterpret_cast<std::uintptr_t>(arenaNext);
    next = (next + kArenaAlignment - 1) & ~(kArenaAlignment - 1);
    arenaNext = next < end ? arena + (next - reinterpret_cast<std::uintptr_t>(arena))
                           : arena + arenaBlockSize_;
    return takeArena(n);
}

char* Interpreter::bmnew(int rows, int cols, int size) {
    long items = 0;
    long bytes = 0;
    const long table = static_cast<long>(rows) * static_cast<long>(sizeof(char*));
    const bool fits =
        rows >= 0 && cols >= 0 && size >= 0 &&
        !__builtin_mul_overflow(static_cast<long>(rows), static_cast<long>(cols), &items) &&
        !__builtin_mul_overflow(items, static_cast<long>(size), &bytes) && bytes <= INT_MAX - table;
    char* p = banew(fits ? static_cast<int>(table + bytes) : -1);
    if (p == nullptr) return nullptr;
    char** rowTable = reinterpret_cast<char**>(p);
    const long rowBytes = static_cast<long>(cols) * size;
    for (int i = 0; i < rows; ++i) rowTable[i] = p + table + i * rowBytes;
    return p;
}

bool Interpreter::isbfcm(void* p) const {
    if (arena == nullptr) return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(arena);
    return at >= start && at - start < static_cast<std::uintptr_t>(arenaBlockSize_);
}

bool Interpreter::bffree(char* p) {
    if (!isbfcm(p)) {
        vun_wrer("absurd in bfree\n");
        return false;
    }
    arenaNext = p;
    return true;
}

void Interpreter::memali(char** p) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(*p);
    *p += ((at + kArenaAlignment - 1) & ~(kArenaAlignment - 1)) - at;
}

// ---- instructions ----

VunInstr* Interpreter::currentInstr() const {
    if (code == nullptr) return nullptr;
    for (int at : {pc, pc - 1}) {
        if (at >= 0 && at < code->size() && code->at(at) != nullptr) return code->at(at);
    }
    return nullptr;
}
