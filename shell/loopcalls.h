// The steps of the calls the instruction loop runs in place that the loop
// and the call boundary take on every such call, inline here for both:
// whether a call can run there, whether it is made in a try block, the
// call's start, its common end and the way back to its caller.
// shell/callprotocol.cpp has the rest of such calls.
#pragma once

#include <typeinfo>

#include "base/vunsignal.h"
#include "shell/interpreter.h"
#include "shell/loopvalues.h"
#include "shell/vuncode.h"
#include "values/classinstancevalues.h"
#include "values/functionvalues.h"
#include "values/scriptframe.h"
#include "values/userclassvalues.h"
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

inline void Interpreter::markEndOfCallBody(const VunInstr* end) {
    pc = kNoAddr;
    cursor = nullptr;
    errorFlag = 0;
    curFlags = static_cast<short>(end->flags);
    pendingCutBack = -1;
    pendingPcOut = kNoPcOut;
}

inline bool Interpreter::quietAfterQuietEnd() const {
    // `pc` is an index here; a frame's `to` of -1 (none) is the largest
    // unsigned number.
    return sigQuit == 0 && static_cast<unsigned>(pc) < static_cast<unsigned>(activeFrame->to);
}

inline VunInstr* Interpreter::backToCaller(int& current) {
    return backToCaller(loopCalls[loopCallCount - 1], current);
}

inline VunInstr* Interpreter::backToCaller(const LoopCall& call, int& current) {
    activeFrame = call.callerFrame;
    current = call.mark.callerPc;
    return call.instr;
}

inline UserFunctionValue* Interpreter::loopCallee(Value* function, int n, const VunInstr* instr) {
    // A result to resolve can still fail after the body ran: the general
    // path. A run as deep as runs may nest raises there too.
    if ((instr->flags & VunInstr::kResolveResult) != 0 || runDepth >= kMaxRunDepth) return nullptr;
    auto* f = static_cast<UserFunctionValue*>(function);
    // A method's bound object goes on the this-stack, which may be full:
    // `hasLoopFrame` is false for it.
    if (!f->hasLoopFrame(n)) return nullptr;
    // The frame's size, kept with the test's answer.
    const int slots = f->frameSlots;
    // Room first, so that nothing has changed when memory runs out.
    if (loopCalls == nullptr || callStack->count + 3 >= callStack->capacity ||
        localStack->count + slots >= localStack->capacity) {
        if (!makeLoopCallRoom(slots)) return nullptr;
    }
    return f;
}

inline Value* Interpreter::loopCallArgument(Value* argument, const FunctionParam& param) {
    if (!isVariableArgument(argument)) return argument->type() != VTUnknown ? argument : nullptr;
    // The common variable, a global or a local of the calling frame holding
    // a number that nothing else holds: the general binding would find
    // nothing to copy (no other holder) and no mark to set or clear (a
    // number passes by value), and bind the number itself.
    Value* direct = directValue(this, argument);
    if (direct != nullptr && direct->refCount() == 1 &&
        (direct->type() == VTInteger || direct->type() == VTReal) &&
        !direct->hasFlag(kFlagCopyOnAssign | kFlagCollection | kFlagClassInstance) &&
        (param.flags & kParamReference) == 0) {
        return direct;
    }
    return heldLoopArgument(argument, param);
}

// The local stack as a frame finds it.
inline void markFrameLocals(const Interpreter& I, PlainFrameMark& m) {
    const VunStack<Value*>* locals = I.localStack;
    m.localsBase = locals->frameBase;
    m.localsTop = locals->entryCount;
    m.localsCount = locals->count;
}

// The local stack as a plain frame finds it; nothing pushed yet.
inline void markPlainFrame(Interpreter& I, PlainFrameMark& m) {
    markFrameLocals(I, m);
    m.pushedThis = false;
}

inline void Interpreter::beginLoopCall(UserFunctionValue* f, Value* function, Value** args,
                                       Value** bound, int n, VunInstr* instr, bool withRoom) {
    // The steps of `runFunction`, `invoke` and `enterPlainFrame`, none of
    // which can fail now.
    LoopCall& call = loopCalls[loopCallCount];
    call.f = f;
    call.heldFunction = function != nullptr;
    call.instr = instr;
    call.iteratorDepth = iteratorStack->count;
    call.tempDepth = tempStack->count;
    for (int k = 0; k < n; ++k) call.args[k] = args[k];
    call.markedHere = inTryBlockAt(instr) && !f->hasFlag(kInTryMark);
    if (call.markedHere) f->setFlag(kInTryMark);
    VunStack<Value*>* const running = callStack;
    running->items[running->count++] = f;
    // A call made in the loop pushes no bound object (`loopCallee`): its
    // record's mark says so from its making (`makeLoopCallRoom`).
    PlainFrameMark& m = call.mark;
    markFrameLocals(*this, m);
    // The frame's records, which the end reads, and its counts, read by
    // `loopCallee`. Slots left unbound: parameters past `n` or locals. `n`
    // is at most the parameters' count (`loopCallee`), so there are none
    // when it is the frame's size; a frame of one such slot needs no more
    // than the parameters' records (`completeOneSlot`).
    const FunctionParam* const params = f->params.data();
    FrameRecords& records = m.records;
    records.params = params;
    const bool unbound = n != f->frameSlots;
    const bool oneSlot = n == 1 && !unbound;
    call.oneSlot = oneSlot;
    if (!oneSlot) {
        call.nArgs = n;
        records.locals = f->locals.data();
        records.nParams = f->frameParams;
        records.nLocals = f->frameLocals;
    }
    ++loopCallCount;
    cursor = nullptr;
    VunStack<Value*>* const locals = localStack;
    const int firstParam = m.localsCount;
    for (int k = 0; k < n; ++k) {
        Value* v = bound[k];
        v->addRef();
        locals->items[firstParam + k] = v;
        takeInterceptMark(params[k].variable, v);
    }
    locals->count = firstParam + n;
    if (unbound) pushUnboundSlots(records, this, n);
    locals->entryCount = locals->count;
    locals->frameBase = firstParam;
    m.callerPc = pc;
    const int valueCount = valueStack->count;
    m.valueCount = valueCount;

    // The body's run, as `runSubCode` starts one; the frame's `pcOut` is
    // the record's own from its making (`makeLoopCallRoom`).
    ++runDepth;
    errorFlag = 0;
    inHandler = 0;
    call.frame.to = f->bodyEnd;
    call.frame.cutBackDepth = valueCount;
    call.callerFrame = activeFrame;
    activeFrame = &call.frame;
    pc = f->bodyStart;
    // The first parameter's default goes on at once in the loop's own case
    // when the parameter has a value of a known type and the value stack
    // has room for the default's two pushes: once that sequence is read,
    // the body starts after it.
    if (n > 0 && (withRoom || valueStack->capacity - valueStack->count >= 2))
        pc += firstParamSkip(f);
}

inline int Interpreter::firstParamSkip(const UserFunctionValue* f) {
    if (f->bodySkip >= 0) return f->bodySkip;
    const int at = f->bodyStart;
    if (static_cast<unsigned>(at) + 2ul >= static_cast<unsigned long>(code->count)) return 0;
    // The loop reads the record's sequence when it first runs it; until
    // then the body starts at its first record. Once read, the sequence
    // is the same whenever it is read again (the records decide it), so
    // it is kept with the function's frame facts.
    const uint8_t fusion = code->at(at)->fusion;
    if (fusion == kFusionUnread) return 0;
    f->bodySkip = fusion == kFusionFirstParam ? 3 : 0;
    return f->bodySkip;
}

inline int Interpreter::leaveLoopCallHere(int result) {
    LoopCall& record = loopCalls[loopCallCount - 1];
    VunStack<Value*>* const stack = valueStack;
    const PlainFrameMark& m = record.mark;
    // The common end, told first: the body pushed a value that is neither a
    // variable nor a function. Every other end takes the general steps.
    Value* value =
        result != 0 && stopFlag == 0 && stack->count > m.valueCount ? stack->top() : nullptr;
    if (value == nullptr || value->type() == VTLocalVariable || value->type() == VTFunction)
        return leaveLoopCallFully(result);
    --stack->count;
    return finishLoopCall(value, record);
}

__attribute__((always_inline)) inline int Interpreter::finishLoopCall(Value* value,
                                                                      LoopCall& record,
                                                                      bool plainInt) {
    VunStack<Value*>* const stack = valueStack;
    const PlainFrameMark& m = record.mark;
    const FrameRecords& records = m.records;
    --runDepth;

    // `leavePlainFrame` and `restorePlainFrame`.
    pc = m.callerPc;
    VunStack<Value*>* const locals = localStack;
    // `deliverResult` and `endCall`, once the frame and the record are gone
    // (what the record held is read before it goes: a call a destructor
    // makes may take its slot): the result pushed (released when a
    // destructor the frame's end ran moved `pc` from `notedPc`), what the
    // body left on the iterator and temporaries stacks released, then the
    // function `f` when the call held it; the index of the record after the
    // call. `quiet` as below. Whatever code a release here runs finds the
    // cursor at the call instruction: set before the first such release
    // when `atCall` is false (the frame's end ran none).
    const auto deliver = [&](bool quiet, bool atCall, UserFunctionValue* f, bool heldFunction,
                             int notedPc, int iteratorDepth, int tempDepth)
        __attribute__((always_inline)) {
        // Only code that ran may have moved `pc`.
        if (atCall && pc != notedPc) {
            value->release();
            quiet = false;
        } else if (plainInt) {
            stack->items[stack->count++] = value;
        } else {
            if (value->type() == VTSelection) value->setFlag(kFlagReference);
            if (stack->count >= stack->capacity) {
                if (!atCall) cursor = &code->items[pc];
                value->release();
                if (heldFunction) f->release();
                throw EStackOverflow();
            }
            stack->items[stack->count++] = value;
        }
        if (iteratorStack->count > iteratorDepth || tempStack->count > tempDepth) {
            if (!atCall) cursor = &code->items[pc];
            atCall = true;
            while (iteratorStack->count > iteratorDepth) iteratorStack->pop()->release();
            while (tempStack->count > tempDepth) tempStack->pop()->release();
            quiet = false;
        }
        if (heldFunction) {
            if (!atCall && (f->refCount() <= 1 || f->hasFlag(kFlagTableColumn)))
                cursor = &code->items[pc];
            quiet &= f->releaseQuietly();
        }
        ++pc;
        cursor = static_cast<unsigned>(pc) < static_cast<unsigned>(code->count) ? &code->items[pc]
                                                                                : nullptr;
        return quiet ? kQuietCallEnd : 1;
    };
    // The common frame, told first: one parameter whose value takes
    // nothing back (no reference marks) and is in no class chain, no
    // local, nothing above the frame, no pointer to a frame cell; its value
    // (the argument itself, a constant or a sum, or the number a variable
    // given holds) and the argument are held by others too. Its end then
    // changes counts only, so no code runs before the result is delivered,
    // and the steps below come down to putting the local stack back.
    if (record.oneSlot && locals->count == m.localsCount + 1 && cellViews.empty()) {
        Value* const v = locals->items[m.localsCount];
        Value* const argument = record.args[0];
        const bool same = v == argument;
        if (!v->hasFlag(kFlagTableColumn | kFlagCopyOnAssign) &&
            (same ? v->refCount() > 2
                  : v->refCount() > 1 && argument->refCount() > 1 &&
                        !argument->hasFlag(kFlagTableColumn)) &&
            !hasClassChain(records.params[0].variable, v, this)) {
            // The frame's reference and the record's (two of one value
            // when the argument is the slot's value).
            v->setRefCount(v->refCount() - 1);
            argument->setRefCount(argument->refCount() - 1);
            locals->count = m.localsCount;
            locals->entryCount = m.localsTop;
            locals->frameBase = m.localsBase;
            UserFunctionValue* const f = record.f;
            if (record.markedHere) f->clearFlag(kInTryMark);
            callStack->pop();
            const bool heldFunction = record.heldFunction;
            const int iteratorDepth = record.iteratorDepth;
            const int tempDepth = record.tempDepth;
            --loopCallCount;
            return deliver(true, false, f, heldFunction, m.callerPc, iteratorDepth, tempDepth);
        }
    }
    UserFunctionValue* const f = record.f;
    record.completeOneSlot();
    const int n = record.nArgs;
    locals->entryCount = locals->count;
    locals->frameBase = m.localsBase;
    // Whether only these steps ran: no value went (its destructor may run
    // the script's code), no variable left a class chain, no argument took
    // a value back. The caller then needs no full check point.
    bool quiet = records.nLocals == 0 || popLocalSlots(records.locals, records.nLocals, this, this);
    // The parameter's value leaves the frame (its release follows).
    const auto leaveParam = [&](int k) __attribute__((always_inline)) {
        Value* v = locals->pop();
        if (k < n) {
            quiet &= leaveClassChain(records.params[k].variable, v, this, this);
            // No parameter is by reference: only a variable given for a
            // value passed by reference takes the final value back.
            Value* argument = record.args[k];
            if (takesValueBack(argument, v, this)) {
                copyBackArgument(argument, v, this);
                quiet = false;
            }
        }
        return v;
    };
    // Whether the record still holds its arguments.
    bool argumentsHeld = true;
    // One parameter, the common frame, without the loop. Its value is mostly
    // the argument itself (a constant, a sum): the frame's reference and the
    // record's go at once when neither is the last, a change of the count
    // alone.
    if (records.nParams == 1) {
        Value* const v = leaveParam(0);
        if (n == 1 && v == record.args[0] && !v->hasFlag(kFlagTableColumn) && v->refCount() > 2) {
            v->setRefCount(v->refCount() - 2);
            argumentsHeld = false;
        } else {
            quiet &= v->releaseQuietly();
        }
    } else {
        for (int k = records.nParams - 1; k >= 0; --k) quiet &= leaveParam(k)->releaseQuietly();
    }
    // The call instruction, which the code list holds while its code runs.
    cursor = &code->items[pc];
    // Whatever the body left above the frame goes too, by plain releases.
    if (locals->count > m.localsCount) quiet = false;
    LocalStackMark::restore(this, m.localsBase, m.localsTop, m.localsCount);

    if (record.markedHere) f->clearFlag(kInTryMark);
    callStack->pop();
    const bool heldFunction = record.heldFunction;
    const int notedPc = m.callerPc;
    const int iteratorDepth = record.iteratorDepth;
    const int tempDepth = record.tempDepth;
    // A destructor the releases run may make calls of its own: they take
    // the slots above this record, which goes once its arguments have.
    // One argument, the common call, without the loop.
    if (argumentsHeld) {
        if (n == 1) {
            quiet &= record.args[0]->releaseQuietly();
        } else {
            for (int k = n; k > 0;) quiet &= record.args[--k]->releaseQuietly();
        }
    }
    --loopCallCount;
    // The function is of the class that pushes its result (`loopCallee`).
    return deliver(quiet, true, f, heldFunction, notedPc, iteratorDepth, tempDepth);
}

inline void Interpreter::pushInstanceContext(ClassInstanceValue* instance) {
    thisStack->push(instance);
    instance->addRef();
    Value* const cls = instance->userClass;
    thisClassStack->push(cls);
    cls->addRef();
    contextKinds->push(kContextInstance);
}
