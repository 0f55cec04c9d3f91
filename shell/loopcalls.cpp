// The calls the instruction loop's call sequences start and its return
// sequences end, out of the loop's body, so that the loop keeps its
// registers for itself (and, in the profile-guided build, the layout of
// its own code).
#include "shell/interpreter.h"
#include "shell/loopcalls.h"
#include "shell/loopvalues.h"
#include "shell/vuncode.h"
#include "values/functionvalues.h"

template <int kAt, bool kLocal>
bool Interpreter::startCallSequence(VunInstr* instr, int ip, int& current) {
    void* const* const items = code->items;
    const auto record = [&](int k) { return static_cast<const VunInstr*>(items[ip + k]); };
    VunStack<Value*>* const stack = valueStack;
    if (stack->capacity - stack->count < kAt) return false;
    constexpr int n = kAt == 2 ? 0 : 1;
    Value* arg = nullptr;
    long number = 0;
    if constexpr (kAt == 3) {
        arg = inlinePushed(this, record(2));
        if (arg == nullptr) return false;
    } else if constexpr (kAt == 5) {
        // A "local" sum adds a constant integer to a local of the frame.
        Value* a = kLocal ? frameLocalPushed(this, record(2)) : inlinePushed(this, record(2));
        Value* b = kLocal         ? record(3)->operand
                   : a != nullptr ? inlinePushed(this, record(3))
                                  : nullptr;
        if (a == nullptr || !isPlainInt(a) || (!kLocal && (b == nullptr || !isPlainInt(b))) ||
            !fastSum(record(4)->opCode, plainInt(a), plainInt(b), number)) {
            return false;
        }
    }
    VunInstr* const call = static_cast<VunInstr*>(items[ip + kAt]);
    UserFunctionValue* const f = loopCallee(instr->operand, n, call);
    if (f == nullptr) return false;
    Value* bound = arg;
    if constexpr (kAt == 3) {
        bound = loopCallArgument(arg, f->params[0]);
        if (bound == nullptr) return false;
    } else if constexpr (kAt == 5) {
        // A new integer may fail to be made: that is the operator's
        // failure, reported at it, with nothing else done.
        current = ip + 4;
        arg = intResultHere(static_cast<int>(number));
        bound = arg;
    }
    // The references the pushes would give the stack go to the call.
    instr->operand->addRef();
    if (arg != nullptr) arg->addRef();
    // The call's own state, as the general path sets it for the call
    // instruction; its start clears the cursor and the error flag.
    current = ip + kAt;
    pc = ip + kAt;
    curFlags = static_cast<short>(call->flags);
    beginLoopCall(f, instr->operand, &arg, &bound, n, call);
    return true;
}

template bool Interpreter::startCallSequence<2, false>(VunInstr* instr, int ip, int& current);
template bool Interpreter::startCallSequence<3, false>(VunInstr* instr, int ip, int& current);
template bool Interpreter::startCallSequence<5, false>(VunInstr* instr, int ip, int& current);
template bool Interpreter::startCallSequence<5, true>(VunInstr* instr, int ip, int& current);

template <bool kLocal>
int Interpreter::returnInLoop(const VunInstr* push, const VunInstr* end, int& current,
                              VunInstr*& callInstr) {
    Value* v = kLocal ? frameLocalPushed(this, push) : inlinePushed(this, push);
    // The untyped value is warned about; a variable or a function takes the
    // general end; a full stack raises.
    if (v == nullptr || v->type() == VTUnknown || v->type() == VTLocalVariable ||
        v->type() == VTFunction || valueStack->count >= valueStack->capacity) {
        return -1;
    }
    v->addRef();
    markEndOfCallBody(end);
    LoopCall& record = loopCalls[loopCallCount - 1];
    callInstr = backToCaller(record, current);
    return finishLoopCall(v, record);
}

template int Interpreter::returnInLoop<false>(const VunInstr* push, const VunInstr* end,
                                              int& current, VunInstr*& callInstr);
template int Interpreter::returnInLoop<true>(const VunInstr* push, const VunInstr* end,
                                             int& current, VunInstr*& callInstr);
