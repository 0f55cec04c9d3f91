// The call boundary: arguments off the value stack, the callee run, its
// result pushed, its exceptions turned into script errors; the calls the
// instruction loop runs in place (whose start and common end are inline in
// shell/loopcalls.h) end by the general steps and unwind here. Also the
// lookup of local variables of the running script functions, the count of
// a value's activations, the hooks through which the value layer runs
// function bodies, and the reset of every stack after a stack overflow.
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/vunregex.h"
#include "shell/interpreter.h"
#include "shell/loopcalls.h"
#include "shell/sortcommand.h"
#include "shell/secretargs.h"
#include "shell/valueprinters.h"
#include "shell/vuncode.h"
#include "values/classinstancevalues.h"
#include "values/functionvalues.h"
#include "values/scriptframe.h"
#include "values/wordvalues.h"

namespace {

inline bool isScriptFunction(Value* v) {
    return v != nullptr && v->type() == VTFunction && v->isUser();
}

// The argument array of one call: 32 slots in the call's own frame; a longer
// list moves to a heap buffer, so every argument reaches the callee in order.
// Each element holds one reference, released when the array is emptied.
class CallArguments {
public:
    static constexpr int kInline = 32;

    CallArguments() = default;
    ~CallArguments() { release(); }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    // Appends `v`, taking over the reference its holder gave up.
    void append(Value* v) {
        if (count_ == capacity_) grow();
        items_[count_++] = v;
    }
    Value** data() { return items_; }
    int count() const { return count_; }

    // Releases the arguments, the last one first.
    void release() {
        while (count_ > 0) items_[--count_]->release();
    }

private:
    void grow() {
        const int wanted = capacity_ * 2;
        auto bigger = std::make_unique<Value*[]>(static_cast<size_t>(wanted));
        std::memcpy(bigger.get(), items_, sizeof(Value*) * static_cast<size_t>(count_));
        spill_ = std::move(bigger);
        items_ = spill_.get();
        capacity_ = wanted;
    }

    Value* inline_[kInline];
    Value** items_ = inline_;
    int count_ = 0;
    int capacity_ = kInline;
    std::unique_ptr<Value*[]> spill_;
};

// One call in progress: what the failure path and an unwinding stack
// overflow must undo.
struct ActiveCall {
    Value* function;          // popped from the value stack; one reference
    Value* callee = nullptr;  // its resolution; borrowed
    // The resolution held while the call runs: a selection standing for
    // the function resolves into a new value, which goes with the call.
    ValueRef heldCallee{};
    bool onCallStack = false;   // the callee was pushed on the call stack
    bool markedHere = false;    // this call set the callee's in-try mark
    Value* unpushed = nullptr;  // a result not yet on the value stack; one reference
};

// The frame of a call that `UserFunctionValue::takesPlainCall` accepts: what
// `UserFunctionValue::run` builds for such a call (the parameters and
// locals on the local stack, the bound object on the this-stack), with the
// body run by the interpreter's own loop in a nested run. The arguments are
// bound and given back by the same steps as there. Its start and its end
// are apart, so that the end of a call the loop runs in place can take the
// general steps too (`leaveLoopCallFully`); `restorePlainFrame` puts back
// what the frame changed, on every way out.

void restorePlainFrame(Interpreter& I, const PlainFrameMark& m) {
    LocalStackMark::restore(&I, m.localsBase, m.localsTop, m.localsCount);
    if (m.pushedThis) I.thisStack->pop()->release();
}

// Starts the frame (marked by `markPlainFrame`) of `f` for the `n`
// `arguments`, with `f` on the call stack: false after the report of a
// missed argument.
bool enterPlainFrame(Interpreter& I, UserFunctionValue* f, int n, Value** arguments,
                     PlainFrameMark& m) {
    VunStack<Value*>* locals = I.localStack;
    I.cursor = nullptr;
    m.records = FrameRecords(f);
    const FrameRecords& records = m.records;
    locals->reserve(records.nParams + records.nLocals);
    // Room for the calls the body makes.
    I.callStack->reserve(2);
    locals->entryCount = locals->count;
    Value* bound = f->linkedValue;
    if (bound != nullptr && (I.thisStack->isEmpty() || I.thisStack->top() != bound)) {
        bound->addRef();
        I.thisStack->push(bound);
        m.pushedThis = true;
    }
    const int firstParam = locals->count;
    for (int k = 0; k < n; ++k) {
        const FunctionParam& param = records.params[k];
        Value* v = boundArgument(f, param, arguments[k], &I, &I);
        if (v == nullptr) return false;
        locals->push(v);
        takeInterceptMark(param.variable, v);
    }
    if (n < records.nParams || records.nLocals > 0) pushUnboundSlots(records, &I, n);
    locals->entryCount = locals->count;
    locals->frameBase = firstParam;
    m.callerPc = I.pc;
    m.valueCount = I.valueStack->count;
    return true;
}

// Ends the frame whose body's run ended with `ok`: the body's result with
// one reference, null when the body failed; the parameters and locals are
// popped, a variable given for a value passed by reference takes the final
// value back. `restorePlainFrame` comes after.
Value* leavePlainFrame(Interpreter& I, int n, Value** arguments, int ok, const PlainFrameMark& m) {
    I.pc = m.callerPc;
    Value* result = ok != 0 ? takeBodyResult(&I, &I, m.valueCount) : nullptr;
    VunStack<Value*>* locals = I.localStack;
    locals->entryCount = locals->count;
    locals->frameBase = m.localsBase;
    const FrameRecords& records = m.records;
    if (records.nLocals > 0) popLocalSlots(records.locals, records.nLocals, &I, &I);
    for (int k = records.nParams - 1; k >= 0; --k) {
        Value* v = locals->pop();
        if (k < n) {
            leaveClassChain(records.params[k].variable, v, &I, &I);
            // No parameter is by reference: only a variable given for a
            // value passed by reference takes the final value back.
            Value* argument = arguments[k];
            if (takesValueBack(argument, v, &I)) copyBackArgument(argument, v, &I);
        }
        v->release();
    }
    const int at = I.pc;
    I.cursor = at >= 0 && at < I.code->size() ? &I.code->items[at] : nullptr;
    return result;
}

// Restores a plain frame when it goes out of scope.
class PlainFrameGuard {
public:
    PlainFrameGuard(Interpreter& I, const PlainFrameMark& m) : I_(I), m_(m) {}
    ~PlainFrameGuard() { restorePlainFrame(I_, m_); }
    PlainFrameGuard(const PlainFrameGuard&) = delete;
    PlainFrameGuard& operator=(const PlainFrameGuard&) = delete;

private:
    Interpreter& I_;
    const PlainFrameMark& m_;
};

// Runs `f` on the `n` `arguments` in a plain frame and a nested run: its
// result with one reference, null when the body failed.
Value* runPlainFrame(Interpreter& I, UserFunctionValue* f, int n, Value** arguments) {
    PlainFrameMark m;
    markPlainFrame(I, m);
    PlainFrameGuard guard(I, m);
    if (!enterPlainFrame(I, f, n, arguments, m)) return nullptr;
    int pcOut;
    const int ok = I.runSubCode(f->bodyStart, f->bodyEnd, pcOut);
    return leavePlainFrame(I, n, arguments, ok, m);
}

// Pops the arguments down to the marker into `args` (the top one first, so
// it becomes element 0) and releases the marker.
void popArguments(Interpreter& I, CallArguments& args) {
    VunStack<Value*>* stack = I.valueStack;
    for (;;) {
        // A call without its marker is compiled code out of order.
        if (stack->count == 0) throw EAssert();
        Value* v = stack->pop();
        if (isArgMarker(v)) {
            v->release();
            return;
        }
        args.append(v);
    }
}

// Takes the callee off the call stack and its in-try mark back.
void leaveCall(Interpreter& I, ActiveCall& call) {
    if (call.markedHere) {
        call.callee->clearFlag(Interpreter::kInTryMark);
        call.markedHere = false;
    }
    if (call.onCallStack) {
        I.callStack->pop();
        call.onCallStack = false;
    }
}

// Marks the callee as called from a try block when the call is made in one
// and the callee has no mark yet.
void markInTry(Interpreter& I, ActiveCall& call) {
    if (I.inTryBlock() && !call.callee->hasFlag(Interpreter::kInTryMark)) {
        call.callee->setFlag(Interpreter::kInTryMark);
        call.markedHere = true;
    }
}

// Step 7 after the callee ran and gave `result` (`call.unpushed`): the
// callee leaves the call stack, the arguments go, and the result is pushed
// (resolved first when the instruction's `flags` ask) unless the callee
// pushes none or moved the program counter from `notedPc`.
[[gnu::always_inline]] inline void deliverResult(Interpreter& I, ActiveCall& call,
                                                 CallArguments& args, Value* result, int flags,
                                                 int notedPc) {
    leaveCall(I, call);
    args.release();
    if (!call.callee->pushResult() || I.pc != notedPc) {
        // `run` handed over one reference, which nothing takes.
        call.unpushed = nullptr;
        result->release();
        return;
    }
    if ((flags & VunInstr::kResolveResult) && result->hasFlag(kFlagReference)) {
        Value* resolved = result->getValue(&I);
        if (resolved == nullptr) throw ERunFunction();
        resolved->addRef();
        call.unpushed = resolved;
        result->release();
        result = resolved;
    }
    if (result->type() == VTSelection) result->setFlag(kFlagReference);
    I.valueStack->push(result);
    call.unpushed = nullptr;
}

// Step 8 of a call that went on: what the callee left on the iterator and
// temporaries stacks goes, the function goes, the program counter moves on.
[[gnu::always_inline]] inline void endCall(Interpreter& I, ActiveCall& call, int iteratorDepth,
                                           int tempDepth) {
    while (I.iteratorStack->count > iteratorDepth) I.iteratorStack->pop()->release();
    while (I.tempStack->count > tempDepth) I.tempStack->pop()->release();
    call.function->release();
    ++I.pc;
    I.cursor = I.pc >= 0 && I.pc < I.code->size() ? &I.code->items[I.pc] : nullptr;
}

// The call place of the call instruction at `callIndex` for the built-in
// `callee`, aimed at it when it was another's or none was made (it is made
// on the first call of a built-in there); null when `callee` is no built-in
// or the place cannot be made.
BuiltinCallSite* builtinSite(Interpreter& I, int callIndex, Value* callee) {
    if (callee->type() != VTFunction && callee->type() != VTCommand) return nullptr;
    auto* builtin = dynamic_cast<BuildFunctionValue*>(callee);
    if (builtin == nullptr || callIndex < 0 || callIndex >= I.code->size()) return nullptr;
    VunInstr* instr = I.code->at(callIndex);
    if (instr->callSite == nullptr) instr->callSite = new (std::nothrow) BuiltinCallSite;
    if (instr->callSite != nullptr) instr->callSite->aim(builtin);
    return instr->callSite;
}

// The call place of the call instruction at `callIndex`; null when none
// was made.
BuiltinCallSite* siteAt(const Interpreter& I, int callIndex) {
    return callIndex >= 0 && callIndex < I.code->size() ? I.code->at(callIndex)->callSite : nullptr;
}

// Runs the built-in `site` calls: with arguments of the kinds of the last
// call there, the overload chosen then, on the call's own argument array
// (a call place remembers calls of at most 8 arguments, which the array
// holds in its 32 slots of its own, room for every default); otherwise its
// `run`, remembering the choice at the call place.
static_assert(BuiltinCallSite::kArgs <= CallArguments::kInline &&
              kMaxCallArgs <= CallArguments::kInline);
Value* runAtSite(Interpreter& I, BuiltinCallSite& site, CallArguments& args) {
    return site.callee()->runAt(site, args.count(), args.data(), &I);
}

// Steps 3 to 7 of the call: resolve, mark, run, take the result. Throws
// ERunFunction / EUnknownFunction for a refused or unknown call.
void invoke(Interpreter& I, ActiveCall& call, CallArguments& args, int flags, int callIndex,
            bool baseConstructor) {
    Value* function = call.function;
    Value* callee = function->type() == VTFunction ? function : function->getValue(&I);
    if (callee != function) call.heldCallee = ValueRef(callee);
    // Nothing to put on the call stack: the message is written with the
    // caller's routing and the stack is left as it was.
    if (callee == nullptr) throw EUnknownFunction();
    call.callee = callee;
    markInTry(I, call);
    I.callStack->push(callee);
    call.onCallStack = true;
    if (callee->type() == VTUnknown || callee->type() == VTNull) throw EUnknownFunction();

    const int notedPc = I.pc;
    if (baseConstructor) {
        // A base-class constructor runs on the object of the running method.
        if (I.thisStack->isEmpty()) throw ERunFunction();
        Value* object = I.thisStack->top();
        Value* method =
            object->isClassInstance()
                ? static_cast<ClassInstanceValue*>(object)->getMethod(callee->obj_name(false).cs())
                : nullptr;
        if (callee->initInstance(args.count(), args.data(), &I, method) == nullptr)
            throw ERunFunction();
        leaveCall(I, call);
        args.release();
        return;
    }
    // The built-in of the call place, as the last time; a script function
    // whose call needs none of the rarer frame steps takes the plain frame.
    BuiltinCallSite* site = siteAt(I, callIndex);
    Value* result;
    if (site != nullptr && site->callee() == callee) {
        result = runAtSite(I, *site, args);
    } else if (isScriptFunction(callee)) {
        auto* script = static_cast<UserFunctionValue*>(callee);
        result = script->takesPlainCall(args.count())
                     ? runPlainFrame(I, script, args.count(), args.data())
                     : callee->run(args.count(), args.data(), &I);
    } else if ((site = builtinSite(I, callIndex, callee)) != nullptr) {
        result = runAtSite(I, *site, args);
    } else {
        result = callee->run(args.count(), args.data(), &I);
    }
    if (result == nullptr) throw ERunFunction();
    call.unpushed = result;
    deliverResult(I, call, args, result, flags, notedPc);
}

// Step 9 after the message: everything the failed call still holds goes.
void abandonCall(Interpreter& I, ActiveCall& call, CallArguments& args) {
    if (call.unpushed != nullptr) call.unpushed->release();
    call.unpushed = nullptr;
    args.release();
    leaveCall(I, call);
    call.function->release();
}

// "error while running ..." at the call instruction, with the arguments
// still held; secret arguments are not shown (shell/secretargs.h).
void reportRefusedCall(Interpreter& I, Value* function, Value* callee, CallArguments& args,
                       int callIndex) {
    const VunInstr* at =
        callIndex >= 0 && callIndex < I.code->size() ? I.code->at(callIndex) : nullptr;
    const VunString name = func_name(function);
    // The built-in's own name decides which arguments are secret, whatever
    // name the script called it by.
    const VunString builtin = callee != nullptr ? callee->obj_name(false) : name;
    const VunString list = shownArguments(builtin.cs(), args.count(), args.data());
    if (function->type() == VTCommand) {
        I.iwrer(at, "error while running '%s %s'\n", name.cs(), list.cs());
    } else {
        I.iwrer(at, "error while running '%s(%s)'\n", name.cs(), list.cs());
    }
}

// The exception in flight out of `call` (made by the instruction at
// `callIndex`): a stack overflow passes on once the call has let go of what
// it holds; the others are reported, the call lets go, and the answer is 0.
int failCall(Interpreter& I, ActiveCall& call, CallArguments& args, int callIndex) {
    try {
        throw;
    } catch (const EStackOverflow&) {
        // Passes on to the run-buffer routine; this frame leaves nothing behind.
        abandonCall(I, call, args);
        throw;
    } catch (const EUnknownFunction&) {
        I.vun_wrer("unknown function '%s()'\n", call.function->obj_name(false).cs());
    } catch (const ERunFunction&) {
        reportRefusedCall(I, call.function, call.callee, args, callIndex);
    } catch (const ERegexError& e) {
        const bool known = e.code >= 0 && e.code < kRegMessageCount;
        I.vun_wrer("error in regular expression: '%s'\n", known ? RegMessages[e.code] : "");
    } catch (const EAssert&) {
        I.vun_wrer("assertion failed\n");
    } catch (const EBadArguments&) {
        // The callee has said why already.
    } catch (const std::bad_alloc&) {
        I.outOfMemory(call.function);
    } catch (const EOutOfMemory&) {
        I.outOfMemory(call.function);
    }
    abandonCall(I, call, args);
    return 0;
}

}  // namespace

// ---- the call ----

// Here, beside the call that asks it once per call, so that the call has it
// inline.
bool Interpreter::inTryBlock() {
    if (pc < 0) return false;
    const VunInstr* instr = nullptr;
    if (code != nullptr && pc < code->size()) {
        cursor = &code->items[pc];
        instr = code->at(pc);
    } else {
        cursor = nullptr;
    }
    return inTryBlockAt(instr);
}

int Interpreter::runFunction(int flags, int callIndex, bool baseConstructor) {
    const int iteratorDepth = iteratorStack->count;
    const int tempDepth = tempStack->count;
    CallArguments args;
    popArguments(*this, args);
    if (valueStack->count == 0) throw EAssert();
    ActiveCall call{pop()};
    try {
        invoke(*this, call, args, flags, callIndex, baseConstructor);
        endCall(*this, call, iteratorDepth, tempDepth);
        return 1;
    } catch (...) {
        return failCall(*this, call, args, callIndex);
    }
}

// ---- calls run in the caller's loop ----

bool Interpreter::enterLoopCall(VunInstr* instr) {
    VunStack<Value*>* const stack = valueStack;
    Value** const items = stack->items;
    const int top = stack->count;
    int n = 0;
    for (;; ++n) {
        if (n > LoopCall::kArgs || top - n < 2) return false;
        if (isArgMarker(items[top - 1 - n])) break;
    }
    Value* function = items[top - 2 - n];
    if (!isPlainScriptFunction(function)) {
        instr->fusion = kCallNotInLoop;
        return false;
    }
    UserFunctionValue* f = loopCallee(function, n, instr);
    if (f == nullptr) return false;
    Value* args[LoopCall::kArgs];
    Value* bound[LoopCall::kArgs];
    for (int k = 0; k < n; ++k) {
        args[k] = items[top - 1 - k];
        bound[k] = loopCallArgument(args[k], f->params[k]);
        if (bound[k] == nullptr) return false;
    }
    // The arguments, the marker and the function leave the stack as
    // `runFunction` pops them.
    items[top - 1 - n]->release();
    stack->count = top - 2 - n;
    beginLoopCall(f, function, args, bound, n, instr);
    return true;
}

Value* Interpreter::heldLoopArgument(Value* argument, const FunctionParam& param) {
    Value* held = argument->getValue(this);
    if (held == nullptr || held->type() == VTUnknown) return nullptr;
    // A value another running call took by reference is bound as a copy
    // of its own, which the general path makes.
    if (held->hasFlag(kFlagCopyOnAssign) && !passedByKind(held) &&
        (param.flags & kParamReference) == 0) {
        return nullptr;
    }
    // The unlink of `variableArgumentValue` copies a value that others hold
    // too.
    const bool copied = unlinksWhenBound(held) && held->refCount() > 1;
    if (copied && held->type() != VTInteger && held->type() != VTReal && held->type() != VTString)
        return nullptr;
    try {
        Value* v = variableArgumentValue(argument, param, this, this);
        return v->type() != VTUnknown ? v : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Interpreter::makeLoopCallRoom(int slots) {
    try {
        if (loopCalls == nullptr) {
            loopCalls = new LoopCall[kMaxRunDepth];
            for (int k = 0; k < kMaxRunDepth; ++k) {
                loopCalls[k].pcOut = -1;
                loopCalls[k].frame.pcOut = &loopCalls[k].pcOut;
                loopCalls[k].mark.pushedThis = false;
            }
        }
        callStack->reserve(3);
        localStack->reserve(slots);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int Interpreter::leaveLoopCall(int result) { return leaveLoopCallHere(result); }

int Interpreter::leaveLoopCallFully(int result) {
    LoopCall& record = loopCalls[loopCallCount - 1];
    record.completeOneSlot();
    // From here the call's own objects hold what the record held, as they
    // do for a call run by `runFunction`, and the function in any case.
    if (!record.heldFunction) record.f->addRef();
    ActiveCall call{record.f};
    call.callee = record.f;
    call.onCallStack = true;
    call.markedHere = record.markedHere;
    CallArguments args;
    for (int k = 0; k < record.nArgs; ++k) args.append(record.args[k]);
    const PlainFrameMark mark = record.mark;
    const int iteratorDepth = record.iteratorDepth;
    const int tempDepth = record.tempDepth;
    const int flags = record.instr->flags;
    // The record's slot is free again: a destructor the releases below run
    // may make calls of its own.
    --loopCallCount;
    --runDepth;
    try {
        Value* value;
        {
            PlainFrameGuard guard(*this, mark);
            value = leavePlainFrame(*this, args.count(), args.data(), result, mark);
        }
        if (value == nullptr) throw ERunFunction();
        call.unpushed = value;
        deliverResult(*this, call, args, value, flags, mark.callerPc);
        endCall(*this, call, iteratorDepth, tempDepth);
        return 1;
    } catch (...) {
        return failCall(*this, call, args, mark.callerPc);
    }
}

int Interpreter::returnFromLoopCall(int result, int& current) {
    const VunInstr* instr = backToCaller(current);
    const bool failed = leaveLoopCall(result) == 0;
    return finishStep(*activeFrame, instr, failed);
}

void Interpreter::unwindLoopCalls(int callBase) {
    // What the frame's guard and `abandonCall` let go of in a nested run.
    while (loopCallCount > callBase) {
        LoopCall& record = loopCalls[--loopCallCount];
        record.completeOneSlot();
        --runDepth;
        restorePlainFrame(*this, record.mark);
        for (int k = record.nArgs; k > 0;) record.args[--k]->release();
        if (record.markedHere) record.f->clearFlag(kInTryMark);
        callStack->pop();
        if (record.heldFunction) record.f->release();
    }
}

// ---- names of the running functions ----

Value* Interpreter::getLocalValue(const char* name, bool variable, bool innermostOnly) {
    int i = callStack->count - 1;
    while (i >= 0 && !isScriptFunction(callStack->items[i])) --i;
    if (i < 0) return nullptr;
    // Each function's frame lies directly below the frame of the one it
    // called: step the frame base back while walking down, then restore it.
    const int savedBase = localStack->frameBase;
    UserFunctionValue* above = nullptr;
    Value* found = nullptr;
    for (; i >= 0; --i) {
        if (!isScriptFunction(callStack->items[i])) continue;
        auto* f = static_cast<UserFunctionValue*>(callStack->items[i]);
        if (above != nullptr) {
            const int captured =
                above->captured != nullptr ? static_cast<int>(above->captured->size()) : 0;
            localStack->frameBase -=
                f->paramCount() + static_cast<int>(f->locals.size()) + captured;
        }
        found = f->getLocalValue(name, this, variable);
        if (found != nullptr || innermostOnly) break;
        above = f;
    }
    localStack->frameBase = savedBase;
    return found;
}

int Interpreter::numRunning(Value* v) const {
    int n = 0;
    for (int i = 0; i < callStack->count; ++i) n += callStack->items[i] == v;
    return n;
}

// ---- hooks of the value layer ----

namespace {

// Code that the value layer runs for an instruction (the body of a
// property's read or write method, of an operator method, field
// initialisers) is inside the try block that instruction is in, as the body
// of a function the instruction calls is: while it runs, the function on
// top of the call stack carries the in-try mark when the instruction is in
// a try block or the function below it has the mark. Its failures then go
// to error.message and the block's onError branch, not to the session.
bool calledInTry(const Interpreter& I) {
    const VunInstr* at = I.pc >= 0 && I.pc < I.code->size() ? I.code->at(I.pc) : nullptr;
    if (at != nullptr && at->tryAddr != kNoAddr) return true;
    const VunStack<Value*>* calls = I.callStack;
    return calls->count > 1 && calls->items[calls->count - 2]->hasFlag(Interpreter::kInTryMark);
}

// Holds the in-try mark on `f` while it lives.
class InTryMark {
public:
    explicit InTryMark(Value* f) : f_(f) { f_->setFlag(Interpreter::kInTryMark); }
    ~InTryMark() { f_->clearFlag(Interpreter::kInTryMark); }
    InTryMark(const InTryMark&) = delete;
    InTryMark& operator=(const InTryMark&) = delete;

private:
    Value* f_;
};

}  // namespace

void Interpreter::installCallHooks(VunHooks& hooks) {
    hooks.runSubCode = [](void* interp, int from, int to, int) {
        auto* I = static_cast<Interpreter*>(interp);
        int pcOut;
        Value* running = I->callStack->count > 0 ? I->callStack->top() : nullptr;
        if (running == nullptr || running->hasFlag(kInTryMark) || !calledInTry(*I))
            return I->runSubCode(from, to, pcOut);
        const InTryMark inTry(running);
        return I->runSubCode(from, to, pcOut);
    };
    hooks.codeSlot = [](void* interp, int at) -> void** {
        auto* I = static_cast<Interpreter*>(interp);
        return at >= 0 && at < I->code->size() ? &I->code->items[at] : nullptr;
    };
    hooks.runningCallable = [](void* interp) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        if (I == nullptr || I->callStack == nullptr || I->callStack->isEmpty()) return nullptr;
        return I->callStack->top();
    };
    hooks.methodObject = [](void* interp) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        if (I == nullptr || I->thisStack == nullptr || I->thisStack->isEmpty()) return nullptr;
        return I->thisStack->top();
    };
    hooks.sortCommand = [](int argc, void** argv, void* interp) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        return cmdSort(argc, reinterpret_cast<Value**>(argv), I);
    };
    hooks.callFunction = [](void* func, int argc, void** argv, void* interp) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        if (I == nullptr) return nullptr;
        return static_cast<Value*>(func)->run(argc, reinterpret_cast<Value**>(argv), I);
    };
    hooks.inAssignTarget = [](void* interp) {
        const VunInstr* instr = static_cast<Interpreter*>(interp)->currentInstr();
        return instr != nullptr && (instr->flags & VunInstr::kAssignTarget) != 0;
    };
    hooks.localValue = [](void* interp, const char* name, bool flag, bool innermost) -> void* {
        if (interp == nullptr) return nullptr;
        return static_cast<Interpreter*>(interp)->getLocalValue(name, flag, innermost);
    };
}

// ---- after a stack overflow ----

namespace {

// The stacks of values that a run fills, in the order of
// `StackMarks::stacks`.
std::array<VunStack<Value*>*, 8> runStacks(const Interpreter& interp) {
    return std::array{interp.valueStack, interp.localStack,     interp.iteratorStack,
                      interp.thisStack,  interp.thisClassStack, interp.tempStack,
                      interp.pipeStack,  interp.dirStack};
}

}  // namespace

Interpreter::StackMarks Interpreter::stackMarks() const {
    StackMarks marks;
    const auto stacks = runStacks(*this);
    for (size_t i = 0; i < stacks.size(); ++i) {
        marks.stacks[i] = {stacks[i]->count, stacks[i]->frameBase, stacks[i]->entryCount};
    }
    marks.calls = callStack->count;
    marks.frameBases = frameBases->count;
    marks.contextKinds = contextKinds->count;
    marks.profiles = profileStack != nullptr ? profileStack->count : 0;
    marks.restores = restoreList->count;
    marks.substs = nSubsts;
    marks.errorFlag = errorFlag;
    marks.inHandler = inHandler;
    marks.muteErrors = muteErrors;
    return marks;
}

void Interpreter::resetAfterOverflow(const StackMarks& marks) {
    const auto stacks = runStacks(*this);
    for (size_t i = 0; i < stacks.size(); ++i) {
        VunStack<Value*>* stack = stacks[i];
        const StackMarks::Depth& depth = marks.stacks[i];
        if (stack == localStack && !cellViews.empty()) endFrameCells(this, depth.count);
        while (stack->count > depth.count) stack->pop()->release();
        stack->frameBase = depth.frameBase;
        stack->entryCount = depth.entryCount;
    }
    // The call stack holds no references; a mark left on a callable would
    // route its later errors as if a try block were open.
    while (callStack->count > marks.calls) {
        Value* running = callStack->pop();
        if (running != nullptr) running->clearFlag(kInTryMark);
    }
    if (frameBases->count > marks.frameBases) frameBases->count = marks.frameBases;
    if (contextKinds->count > marks.contextKinds) contextKinds->count = marks.contextKinds;
    if (profileStack != nullptr && profileStack->count > marks.profiles) {
        profileStack->count = marks.profiles;
    }
    undoAllSettings(marks.restores);
    releaseSubsts(marks.substs);
    errorFlag = marks.errorFlag;
    inHandler = marks.inHandler;
    muteErrors = marks.muteErrors;
}
