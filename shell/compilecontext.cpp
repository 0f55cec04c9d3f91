// What the compiler reads of the shell and of a running interpreter
// (language/compilecontext.h), answered here where both classes are known.
#include "language/compilecontext.h"

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"

CompileContext* currentCompileContext() { return Current_Shell; }

VUNShell* CompileContext::asShell() { return static_cast<VUNShell*>(this); }

void followCodeList(VunCode* code) {
    Interpreter* I = Current_Interpreter;
    if (I != nullptr && I->code == code && I->cursor != nullptr)
        I->cursor = I->pc >= 0 && I->pc < code->count ? &code->items[I->pc] : nullptr;
}

IndexedVunObjects* globalObjects(Interpreter* I) { return I->objects; }

Value* currentThis(Interpreter* I) {
    return I->thisStack != nullptr && !I->thisStack->isEmpty() ? I->thisStack->top() : nullptr;
}

Value* runningCallable(Interpreter* I) {
    return I->callStack != nullptr && !I->callStack->isEmpty() ? I->callStack->top() : nullptr;
}

LiteParser* sharedLiteParser(Interpreter* I) { return I->liteParser; }
