// The calls of plain script functions that the instruction loop runs in
// place (shell/callprotocol.cpp has the rest of them): inline here for the
// loop, which starts and ends most of them itself.
#pragma once

#include <typeinfo>

#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/functionvalues.h"
#include "values/scriptframe.h"
#include "values/vunstack.h"

// The local stack as the frame finds it; nothing pushed yet.
inline void markPlainFrame(Interpreter& I, PlainFrameMark& m) {
    const VunStack<Value*>* locals = I.localStack;
    m.localsBase = locals->frameBase;
    m.localsTop = locals->entryCount;
    m.localsCount = locals->count;
    m.pushedThis = false;
}

inline UserFunctionValue* Interpreter::loopCallee(Value* function, int n, const VunInstr* instr) {
    // A result to resolve can still fail after the body ran: the general
    // path. A run as deep as runs may nest raises there too.
    if ((instr->flags & VunInstr::kResolveResult) != 0 || runDepth >= kMaxRunDepth) return nullptr;
    // A script function of its own class, neither a macro (which pushes no
    // result) nor a native module's function: told by one comparison
    // rather than by asking the value three times.
    if (function->type() != VTFunction || typeid(*function) != typeid(UserFunctionValue))
        return nullptr;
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

inline void Interpreter::beginLoopCall(RunFrame*& active, UserFunctionValue* f, Value* function,
                                       Value** args, int n, VunInstr* instr) {
    // The steps of `runFunction`, `invoke` and `enterPlainFrame`, none of
    // which can fail now.
    LoopCall& call = loopCalls[loopCallCount];
    call.function = function;
    call.f = f;
    call.instr = instr;
    call.nArgs = n;
    call.iteratorDepth = iteratorStack->count;
    call.tempDepth = tempStack->count;
    for (int k = 0; k < n; ++k) call.args[k] = args[k];
    // `inTryBlock` for the call instruction at `pc`.
    VunStack<Value*>* const running = callStack;
    call.markedHere = false;
    if ((instr->tryAddr != kNoAddr ||
         (running->count > 0 && running->top()->hasFlag(kInTryMark))) &&
        !f->hasFlag(kInTryMark)) {
        f->setFlag(kInTryMark);
        call.markedHere = true;
    }
    running->items[running->count++] = f;
    PlainFrameMark& m = call.mark;
    markPlainFrame(*this, m);
    const int nLocals = static_cast<int>(f->locals.size());
    m.nParams = f->paramCount();
    m.withLocals = nLocals > 0;
    ++loopCallCount;
    cursor = nullptr;
    // Known values bind as they are.
    VunStack<Value*>* const locals = localStack;
    const int firstParam = locals->count;
    for (int k = 0; k < n; ++k) {
        Value* v = args[k];
        v->addRef();
        locals->items[firstParam + k] = v;
        takeInterceptMark(f->params[k].variable, v);
    }
    locals->count = firstParam + n;
    if (n < m.nParams || nLocals > 0) pushUnboundSlots(f, this, n);
    locals->entryCount = locals->count;
    locals->frameBase = firstParam;
    m.callerPc = pc;
    m.valueCount = valueStack->count;

    // The body's run, as `runSubCode` starts one.
    ++runDepth;
    errorFlag = 0;
    inHandler = 0;
    call.pcOut = -1;
    call.frame = RunFrame{f->bodyEnd, &call.pcOut, valueStack->count};
    call.callerFrame = active;
    active = &call.frame;
    pc = f->bodyStart;
}

inline int Interpreter::finishLoopCall(Value* value) {
    LoopCall& record = loopCalls[loopCallCount - 1];
    VunStack<Value*>* const stack = valueStack;
    const PlainFrameMark& m = record.mark;
    --runDepth;

    // `leavePlainFrame` and `restorePlainFrame` for arguments that are no
    // variables, as bound by `enterLoopCall`.
    UserFunctionValue* const f = record.f;
    const int n = record.nArgs;
    pc = m.callerPc;
    VunStack<Value*>* const locals = localStack;
    locals->entryCount = locals->count;
    locals->frameBase = m.localsBase;
    if (m.withLocals) popLocalSlots(f, this, this);
    for (int k = m.nParams - 1; k >= 0; --k) {
        Value* v = locals->pop();
        if (k < n) leaveClassChain(f->params[k].variable, v, this, this);
        v->release();
    }
    cursor = pc >= 0 && pc < code->size() ? &code->items[pc] : nullptr;
    LocalStackMark::restore(locals, m.localsBase, m.localsTop, m.localsCount);

    // `deliverResult` and `endCall`.
    if (record.markedHere) f->clearFlag(kInTryMark);
    callStack->pop();
    Value* const function = record.function;
    const int notedPc = m.callerPc;
    const int iteratorDepth = record.iteratorDepth;
    const int tempDepth = record.tempDepth;
    // A destructor the releases run may make calls of its own: they take
    // the slots above this record, which goes once its arguments have.
    for (int k = n; k > 0;) record.args[--k]->release();
    --loopCallCount;
    // The function is of the class that pushes its result (`loopCallee`).
    if (pc != notedPc) {
        value->release();
    } else {
        if (value->type() == VTSelection) value->setFlag(kFlagReference);
        if (stack->count >= stack->capacity) {
            value->release();
            function->release();
            throw EStackOverflow();
        }
        stack->items[stack->count++] = value;
    }
    while (iteratorStack->count > iteratorDepth) iteratorStack->pop()->release();
    while (tempStack->count > tempDepth) tempStack->pop()->release();
    function->release();
    ++pc;
    cursor = pc >= 0 && pc < code->size() ? &code->items[pc] : nullptr;
    return 1;
}
