// The small steps of the calls the instruction loop runs in place, inline
// here for the loop and the call boundary: whether a call can run there,
// whether it is made in a try block, and the way back to its caller.
// shell/callprotocol.cpp has the rest of such calls.
#pragma once

#include <typeinfo>

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/functionvalues.h"
#include "values/vunstack.h"

// Whether `function` is a script function of its own class, neither a macro
// (which pushes no result) nor a native module's function: told by comparing
// the names of the classes by address, one comparison where comparing the
// class records compares the texts of two different names. (Two copies of
// one name would only send the call the general way.)
inline bool isPlainScriptFunction(Value* function) {
    return function->type() == VTFunction &&
           typeid(*function).name() == typeid(UserFunctionValue).name();
}

inline bool Interpreter::inTryBlockAt(const VunInstr* instr) const {
    if (instr != nullptr && instr->tryAddr != kNoAddr) return true;
    return callStack->count > 0 && callStack->top()->hasFlag(kInTryMark);
}

inline VunInstr* Interpreter::backToCaller(int& current) {
    const LoopCall& call = loopCalls[loopCallCount - 1];
    activeFrame = call.callerFrame;
    current = call.mark.callerPc;
    return call.instr;
}

inline UserFunctionValue* Interpreter::loopCallee(Value* function, int n, const VunInstr* instr) {
    // A result to resolve can still fail after the body ran: the general
    // path. A run as deep as runs may nest raises there too.
    if ((instr->flags & VunInstr::kResolveResult) != 0 || runDepth >= kMaxRunDepth) return nullptr;
    if (!isPlainScriptFunction(function)) return nullptr;
    auto* f = static_cast<UserFunctionValue*>(function);
    // A method's bound object goes on the this-stack, which may be full.
    if (f->linkedValue != nullptr || !f->hasPlainFrame(n)) return nullptr;
    const int slots = f->paramCount() + static_cast<int>(f->locals.size());
    // Room first, so that nothing has changed when memory runs out.
    if (loopCalls == nullptr || callStack->count + 3 >= callStack->capacity ||
        localStack->count + slots >= localStack->capacity) {
        if (!makeLoopCallRoom(slots)) return nullptr;
    }
    return f;
}
