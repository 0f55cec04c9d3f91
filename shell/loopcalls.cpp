// The calls the instruction loop's call sequences start and its return
// sequences end, out of the loop's body, so that the loop keeps its
// registers for itself (and, in the profile-guided build, the layout of
// its own code). Once a call has started here, the records that follow
// run here too for as long as they are calls, returns or what the bodies
// of small recursive functions hold between them (`runCalls`): a recursion
// goes down and back up without going back to the loop, in one function
// whose registers hold what the calls need.
#include "arrays/collectionvalues.h"
#include "shell/interpreter.h"
#include "shell/loopcalls.h"
#include "shell/loopvalues.h"
#include "shell/vuncode.h"
#include "values/classinstancevalues.h"
#include "values/functionvalues.h"
#include "values/stringvalues.h"

namespace {

// The method `name` of `object`'s class, borrowed, as `cachedMethod` finds
// it: read here without a call when the site's cache names the class and
// the entry there is filed under the very text the site pushes (member
// names are one text, `memberName`), else by `cachedMethod`.
__attribute__((always_inline)) inline Value* siteMethod(ClassInstanceValue* object,
                                                        const char* name, MemberSlotCache& cache) {
    UserClassValue* const cls = object->userClass;
    if (cache.owner == cls) {
        // A method look-up's cache names a class only once `cachedMethod`
        // has asked for (and so made) its members.
        const TDictItem* const held = cls->membersMade()->entryAt(cache.slot);
        if (held != nullptr && held->key.cs() == name) return static_cast<Value*>(held->value);
    }
    return object->cachedMethod(name, cache);
}

}  // namespace

__attribute__((always_inline)) inline bool Interpreter::quietCheckPoint(int past) const {
    return stepMode == 0 && !inHandler && stopFlag == 0 && sigQuit == 0 && past <= code->count &&
           pendingCutBack < 0 && pendingPcOut == kNoPcOut &&
           (activeFrame->to == -1 || past < activeFrame->to);
}

template <int kAt, bool kLocal>
__attribute__((always_inline)) inline bool Interpreter::startCallSequence(VunInstr* instr, int ip,
                                                                          int& current,
                                                                          Value* known) {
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
        Value* a = !kLocal            ? inlinePushed(this, record(2))
                   : known != nullptr ? known
                                      : frameLocalInt(this, record(2));
        Value* b = kLocal         ? record(3)->operand
                   : a != nullptr ? inlinePushed(this, record(3))
                                  : nullptr;
        if (a == nullptr || (!kLocal && (!isPlainInt(a) || b == nullptr || !isPlainInt(b))) ||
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
        // failure, reported at it, with nothing else done. A small one is
        // always there.
        const int sum = static_cast<int>(number);
        if (sum >= 0 && sum < kSmallInts) {
            arg = smallInts[sum];
        } else {
            current = ip + 4;
            arg = newInt(sum);
        }
        bound = arg;
    }
    // The reference the argument's push would give the stack goes to the
    // call; the function's push record holds the function while its code
    // runs, which is at least as long as the call. (Both ways above give
    // an argument or fail.)
    if constexpr (kAt != 2) arg->addRef();
    // The call's own state, as the general path sets it for the call
    // instruction; its start clears the cursor and the error flag.
    current = ip + kAt;
    pc = ip + kAt;
    curFlags = static_cast<short>(call->flags);
    // The stack has the room its pushes would have taken (two at least).
    beginLoopCall(f, nullptr, &arg, &bound, n, call, true);
    return true;
}

__attribute__((always_inline)) inline bool Interpreter::beginMethodCall(Value* held, int at,
                                                                        bool onTop, int& current,
                                                                        Value* target) {
    // The records from `at` (`isMethodCallTail`): copy the object to the
    // temporaries, push the method's name, look the method up, push the
    // argument marker, push the arguments (none to three), then the
    // temporary back, the context entered, the temporary and the object
    // dropped, and the call.
    if (!held->hasFlag(kFlagClassInstance) || typeid(*held) != typeid(ClassInstanceValue))
        return false;
    void* const* const items = code->items;
    const auto record = [&](int k) { return static_cast<VunInstr*>(items[at + k]); };
    auto* const object = static_cast<ClassInstanceValue*>(held);
    VunInstr* const look = record(2);
    const char* const name = static_cast<StringValue*>(record(1)->operand)->text().cs();
    Value* const method = siteMethod(object, name, look->memberCache);
    // A method that changes its object would first give the variable a
    // private copy of a shared value: the records do that.
    if (method == nullptr || !isPlainScriptFunction(method) || changesMethodObject(method))
        return false;
    // The rest, made for each count of arguments (a loop over a count
    // known only here costs more than the call's own steps for one).
    const auto begin = [&]<int n>() __attribute__((always_inline)) {
        VunInstr* const call = record(8 + n);
        // The pushes the records make (the target given, the object unless
        // it is on the stack, the name, then the marker, the arguments and
        // the temporary) and the context need room; without it the records
        // run and fail as ever.
        if (valueStack->capacity - valueStack->count <
                (onTop ? 2 : 3) + n + (target != nullptr ? 1 : 0) ||
            tempStack->count >= tempStack->capacity || thisStack->count >= thisStack->capacity ||
            thisClassStack->count >= thisClassStack->capacity ||
            contextKinds->count >= contextKinds->capacity) {
            return false;
        }
        // In parameter order: the last push is the first parameter's.
        Value* args[n > 0 ? n : 1];
        Value* bound[n > 0 ? n : 1];
        for (int k = 0; k < n; ++k) {
            args[k] = inlinePushed(this, record(3 + n - k));
            if (args[k] == nullptr) return false;
        }
        UserFunctionValue* const f = loopCallee(method, n, call);
        if (f == nullptr) return false;
        for (int k = 0; k < n; ++k) {
            bound[k] = loopCallArgument(args[k], f->params[k]);
            if (bound[k] == nullptr) return false;
        }
        // A body that only updates a number field of the instance by the
        // argument or a constant runs here, without a frame or a context,
        // when the run goes on past the call's clean-up at once (and the
        // argument is bound as it is, held elsewhere): the instance, the
        // stacks and the result as the call leaves them for the store that
        // follows.
        if constexpr (n <= 1) {
            const int leave = at + 9 + n;
            Value* const argument = n == 1 ? bound[0] : nullptr;
            // (The records after an assigned call's were read with it.)
            if ((n == 0 || argument == args[0] || argument == directValue(this, args[0])) &&
                (!onTop || object->refCount() > 1) &&
                (target != nullptr
                     ? quietCheckPoint(leave + 2)
                     : leave + 1 < code->count && code->at(leave)->kind == BcOperation &&
                           code->at(leave)->opCode == OcLeaveContext &&
                           leavesContextQuietly(leave))) {
                if (Value* const result = fieldUpdateBody(f, object, argument)) {
                    VunStack<Value*>* const stack = valueStack;
                    if (onTop) {
                        --stack->count;
                        object->releaseQuietly();
                    }
                    // The state the context's end leaves.
                    cursor = &code->items[leave];
                    errorFlag = 0;
                    curFlags = static_cast<short>(code->at(leave + 1)->flags);
                    // `r = o.M(x)`: the assignment's inline store of the
                    // result into the global given or pushed below, made
                    // here as its record would make it; any other store,
                    // or none, at its own record, with the target (when
                    // given) and the result pushed for it.
                    const int next = leave + 2;
                    bool stored;
                    if (target != nullptr) {
                        stored =
                            static_cast<GlobalVariableValue*>(target)->storeSameType(result, this);
                        if (!stored) {
                            target->addRef();
                            stack->items[stack->count++] = target;
                        }
                    } else {
                        Value* const below =
                            stack->count > 0 ? stack->items[stack->count - 1] : nullptr;
                        stored =
                            next < code->count && code->at(next)->kind == BcOperation &&
                            code->at(next)->opCode == OcAssign && below != nullptr &&
                            below->type() == VTGlobalVariable &&
                            static_cast<GlobalVariableValue*>(below)->storeSameType(result, this);
                        if (stored) {
                            --stack->count;
                            below->release();
                        }
                    }
                    if (stored) {
                        pc = next + 1;
                    } else {
                        result->addRef();
                        stack->items[stack->count++] = result;
                        pc = next;
                    }
                    current = pc;
                    return true;
                }
            }
        }
        // The references the pushes and the look-up would give the stack
        // go to the call; the context holds the instance and its class as
        // entering it does. An object on the stack leaves it: its
        // reference goes with the drop, once the context holds it.
        method->addRef();
        for (int k = 0; k < n; ++k) args[k]->addRef();
        // The target's push, below what the call leaves for its assignment.
        if (target != nullptr) {
            target->addRef();
            valueStack->items[valueStack->count++] = target;
        }
        pushInstanceContext(object);
        if (onTop) {
            --valueStack->count;
            object->releaseQuietly();
        }
        // The call's own state, as the general path sets it for the call
        // instruction; its start clears the cursor and the error flag.
        current = at + 8 + n;
        pc = current;
        curFlags = static_cast<short>(call->flags);
        beginLoopCall(f, method, args, bound, n, call);
        return true;
    };
    static_assert(kMethodCallArgs == 3, "one case per count of arguments");
    if (record(4)->kind == BcOperation) return begin.template operator()<0>();
    if (record(5)->kind == BcOperation) return begin.template operator()<1>();
    if (record(6)->kind == BcOperation) return begin.template operator()<2>();
    return begin.template operator()<3>();
}

bool Interpreter::startMethodCall(VunInstr* instr, int ip, int& current) {
    // What the variable holds, itself a plain instance of a script class
    // (no link or reference to follow, no fields of a native kind).
    Value* const held = plainValueOf(this, instr->operand);
    return held != nullptr && beginMethodCall(held, ip + 1, false, current, nullptr);
}

bool Interpreter::startMethodCallOnTop(int ip, int& current) {
    return beginMethodCall(valueStack->top(), ip, true, current, nullptr);
}

bool Interpreter::startAssignedMethodCall(VunInstr* instr, int ip, int& current) {
    // The object as `startMethodCall` reads it from the push after the
    // target's.
    Value* const held = plainValueOf(this, code->at(ip + 1)->operand);
    // The sequence's reading found the global's push (its own copy of the
    // call's start, made for a target).
    Value* const target = instr->operand;
    if (target == nullptr) __builtin_unreachable();
    return held != nullptr && beginMethodCall(held, ip + 2, false, current, target);
}

bool Interpreter::leavesContextQuietly(int ip) const {
    // The check point that the clean-up block's end takes must have nothing
    // to do.
    if (!quietCheckPoint(ip + 2)) return false;
    const VunInstr* const guard = code->at(ip + 1);
    return guard->kind == BcOperation && guard->opCode == OcEndGuard;
}

int Interpreter::leaveMethodContext(int ip) {
    VunStack<int>* const kinds = contextKinds;
    if (!leavesContextQuietly(ip) || kinds->count == 0 || kinds->top() != kContextInstance ||
        thisStack->count == 0 || thisClassStack->count == 0) {
        return -1;
    }
    const VunInstr* const guard = code->at(ip + 1);
    // The state the general steps run the releases in (a destructor they
    // run may look at it), and leave for the check point.
    pc = ip;
    cursor = &code->items[ip];
    errorFlag = 0;
    curFlags = static_cast<short>(guard->flags);
    --kinds->count;
    bool quiet = thisStack->pop()->releaseQuietly();
    quiet &= thisClassStack->pop()->releaseQuietly();
    return quiet ? 1 : 0;
}

template <bool kLocal>
__attribute__((always_inline)) inline int Interpreter::returnInLoop(
    const VunInstr* push, const VunInstr* end, int& current, VunInstr*& callInstr, Value* known) {
    // A plain integer, the common base case, is told by one test of its
    // type word (or was, by the record before).
    Value* v = !kLocal ? nullptr : known != nullptr ? known : frameLocalInt(this, push);
    const bool plainInt = v != nullptr;
    if (v == nullptr) {
        v = kLocal ? frameLocalPushed(this, push) : inlinePushed(this, push);
        // The untyped value is warned about; a variable or a function takes
        // the general end.
        if (v == nullptr || v->type() == VTUnknown || v->type() == VTLocalVariable ||
            v->type() == VTFunction) {
            return -1;
        }
    }
    // A full stack raises on the general path.
    if (valueStack->count >= valueStack->capacity) return -1;
    v->addRef();
    markEndOfCallBody(end);
    LoopCall& record = loopCalls[loopCallCount - 1];
    callInstr = backToCaller(record, current);
    return finishLoopCall(v, record, plainInt);
}

Interpreter::CallsEnd Interpreter::runCalls(int ip, int& current, int& ended,
                                            VunInstr*& callInstr) {
    void* const* const items = code->items;
    const unsigned size = static_cast<unsigned>(code->count);
    VunStack<Value*>* const stack = valueStack;
    const auto record = [&](int k) __attribute__((always_inline)) {
        return static_cast<VunInstr*>(items[ip + k]);
    };
    // Whether the end of a call went on so quietly that the caller's check
    // point has nothing to do (else the loop's check point follows).
    const auto goesOn = [&]() __attribute__((always_inline)) {
        return ended == kQuietCallEnd && quietAfterQuietEnd();
    };
    // The record at `at` when it is no operation (its `fusion` tells its
    // sequence), or the operation `op`; else null. A case that knows what
    // mostly follows it goes on there without the dispatch.
    const auto sequenceAt = [&](int at) __attribute__((always_inline))->VunInstr* {
        if (static_cast<unsigned>(at) >= size) return nullptr;
        VunInstr* const next = static_cast<VunInstr*>(items[at]);
        return next->kind != BcOperation ? next : nullptr;
    };
    const auto operationAt = [&](int at, int op) __attribute__((always_inline))->VunInstr* {
        if (static_cast<unsigned>(at) >= size) return nullptr;
        VunInstr* const next = static_cast<VunInstr*>(items[at]);
        return next->kind == BcOperation && next->opCode == op ? next : nullptr;
    };
    // The record the run is at.
    VunInstr* instr = nullptr;
    // What the return sequence's push reads, when the record before read it
    // (`returnInLoop`); null when it is to be read.
    Value* known = nullptr;
    // The decoded entry of a test of a local (`kDecodedCallTest`).
    DecodedInstr* test;
    // A sum just made, a plain integer, is mostly returned at once by the
    // record after it: it goes to the call's end with the reference the
    // stack would hold, without the push, the pop and the tests of its
    // type, when the body's end would take it as the call's result (see
    // `leaveLoopCallHere`: a call of this loop runs, no stop, and with the
    // sum in place `count` values are on the stack, above those the frame
    // found). The call's record then; null otherwise.
    const auto takesSumAtOnce = [&](int count) __attribute__((always_inline))->LoopCall* {
        if (loopCallCount == loopCallBase || stopFlag != 0) return nullptr;
        LoopCall* const call = &loopCalls[loopCallCount - 1];
        return count > call->mark.valueCount ? call : nullptr;
    };
    // That end, by the return `instr` at `ip`; whether the run goes on here.
    // (Formatted by hand: the tool takes the pointers for products.)
    // clang-format off
    const auto returnSum = [&](LoopCall* call, Value* sum) __attribute__((always_inline)) {
        // clang-format on
        current = ip;
        markEndOfCallBody(instr);
        callInstr = backToCaller(*call, current);
        ended = finishLoopCall(sum, *call, true);
        if (!goesOn()) return false;
        ip = pc;
        return true;
    };
#define VUN_CALLS_OTHER8 &&other, &&other, &&other, &&other, &&other, &&other, &&other, &&other
#define VUN_CALLS_OTHER32 VUN_CALLS_OTHER8, VUN_CALLS_OTHER8, VUN_CALLS_OTHER8, VUN_CALLS_OTHER8
    // The case of each sequence a record that is no operation starts, by
    // its `fusion`: one jump through a table of every value the field can
    // hold; the values no case here runs go back to the loop.
    // clang-format off
    static void* const kCases[256] = {
        &&other, &&other,                       // unread, none
        &&other, &&other, &&other, &&other, &&other,  // compare and jump
        // the same of a local and a constant integer, by comparison
        &&compareEqLocal, &&compareLsLocal, &&compareGtLocal, &&compareLseLocal, &&compareGteLocal,
        &&other, &&sumLocal,                    // sums
        &&other, &&other,                       // counting steps
        &&other, &&other,                       // parameters' defaults
        &&other,                                // add-assign
        &&call0, &&call1, &&callSum, &&callSumLocalRead,
        &&returnPlain, &&returnLocal,
        // method calls, add-assign of a local, element reads, built-in
        // calls, `for in`, assigned method calls, decoded entries
        &&other, &&other, &&other, &&other, &&other, &&other, &&other,
        VUN_CALLS_OTHER32, VUN_CALLS_OTHER32, VUN_CALLS_OTHER32, VUN_CALLS_OTHER32,
        VUN_CALLS_OTHER32, VUN_CALLS_OTHER32, VUN_CALLS_OTHER32,
    };
    // clang-format on
#undef VUN_CALLS_OTHER32
#undef VUN_CALLS_OTHER8
    static_assert(kFusionCompareJumpLocal == 7 && kFusionSumLocal == 13 && kFusionCall0 == 19 &&
                      kFusionReturnLocal == 24 && kFusionDecoded == 31,
                  "the table above names each sequence at its value");
    // A local compared with a constant right after a call began: the call's
    // start found the value stack's room for its own pushes (two at least),
    // which the compare's two pushes would take; nothing was pushed since.
    static void* const kComparesWithRoom[] = {
        &&compareEqLocalWithRoom,  &&compareLsLocalWithRoom,  &&compareGtLocalWithRoom,
        &&compareLseLocalWithRoom, &&compareGteLocalWithRoom,
    };
    for (;;) {
        if (static_cast<unsigned>(ip) >= size) return {ip, CallsEnd::kGoOn};
        instr = static_cast<VunInstr*>(items[ip]);
        current = ip;
        if (instr->kind != BcOperation) {
            bool started;
            goto* kCases[instr->fusion];
        call0:
            started = startCallSequence<2, false>(instr, ip, current, nullptr);
            goto callBegun;
        call1:
            started = startCallSequence<3, false>(instr, ip, current, nullptr);
            goto callBegun;
        callSum:
            started = startCallSequence<5, false>(instr, ip, current, nullptr);
            goto callBegun;
        callSumLocalRead:
            known = nullptr;
        callSumLocal:
            started = startCallSequence<5, true>(instr, ip, current, known);
            goto callBegun;
        returnPlain:
            if (loopCallCount == loopCallBase) return {ip, CallsEnd::kUnfit};
            ended = returnInLoop<false>(instr, record(1), current, callInstr, nullptr);
            goto returnEnded;
        returnLocal:
            known = nullptr;
        returnLocalKnown:
            if (loopCallCount == loopCallBase) return {ip, CallsEnd::kUnfit};
            ended = returnInLoop<true>(instr, record(1), current, callInstr, known);
        returnEnded:
            if (ended < 0) return {ip, CallsEnd::kUnfit};
            if (!goesOn()) return {pc, CallsEnd::kCallEnded};
            ip = pc;
            continue;
            // The local and the constant integer, compared; a jump back is
            // the loop's, which tests for an interrupt there.
#define VUN_COMPARE_LOCAL_JUMP(label, cmp)                                                        \
    label:                                                                                        \
    if (stack->capacity - stack->count < 2) return {ip, CallsEnd::kUnfit};                        \
    label##WithRoom : {                                                                           \
        /* The test's decoded entry, read once (nothing here adds records). */                    \
        test = code->decoded(size) + ip;                                                          \
        if (test->op == kDecodedCallTest) [[likely]]                                              \
            goto label##Decoded;                                                                  \
        if (test->op == kDecodedUnread) {                                                         \
            *test = decodeCallTest(items, ip, size);                                              \
            if (test->op == kDecodedCallTest) goto label##Decoded;                                \
        }                                                                                         \
        Value* const a = frameLocalInt(this, instr);                                              \
        if (a == nullptr) return {ip, CallsEnd::kUnfit};                                          \
        const bool holds = fastCondition(cmp, plainInt(a), plainInt(record(1)->operand));         \
        const VunInstr* jump = record(3);                                                         \
        const int to = holds == (jump->opCode == OcJumpIfCond) ? jump->arg : ip + 4;              \
        if (to <= ip + 3) return {ip, CallsEnd::kGoOn};                                           \
        condition = holds;                                                                        \
        current = ip + 3;                                                                         \
        ip = to;                                                                                  \
        /* A base case mostly returns a local at once, and the other case calls */                \
        /* with a sum of one. When that local is the one just compared, it */                     \
        /* holds the value read: nothing ran since, and a local's slot and */                     \
        /* level never change. */                                                                 \
        Value* const compared = instr->operand;                                                   \
        instr = sequenceAt(ip);                                                                   \
        if (instr == nullptr) continue;                                                           \
        if (instr->fusion == kFusionReturnLocal) {                                                \
            current = ip;                                                                         \
            known = instr->operand == compared ? a : nullptr;                                     \
            goto returnLocalKnown;                                                                \
        }                                                                                         \
        if (instr->fusion != kFusionCallSumLocal || record(2)->operand != compared) continue;     \
        current = ip;                                                                             \
        known = a;                                                                                \
        goto callSumLocal;                                                                        \
    }                                                                                             \
    /* The same from the decoded entry, which read the records once: the */                       \
    /* jump's targets, and what the records there do with the local. */                           \
    label##Decoded : {                                                                            \
        Value* const a = frameCellInt(this, test->aSlot);                                         \
        if (a == nullptr) return {ip, CallsEnd::kUnfit};                                          \
        const bool holds = fastCondition(cmp, plainInt(a), plainInt(test->b));                    \
        condition = holds;                                                                        \
        current = ip + 3;                                                                         \
        ip = holds ? test->body : test->exit;                                                     \
        if ((test->flags &                                                                        \
             (holds ? DecodedInstr::kBodyReturnsLocal : DecodedInstr::kExitCallsWithLocal)) == 0) \
            continue;                                                                             \
        instr = static_cast<VunInstr*>(items[ip]);                                                \
        current = ip;                                                                             \
        known = a;                                                                                \
        if (holds) goto returnLocalKnown;                                                         \
        goto callSumLocal;                                                                        \
    }
            VUN_COMPARE_LOCAL_JUMP(compareEqLocal, OcCondEq)
            VUN_COMPARE_LOCAL_JUMP(compareLsLocal, OcCondLs)
            VUN_COMPARE_LOCAL_JUMP(compareGtLocal, OcCondGt)
            VUN_COMPARE_LOCAL_JUMP(compareLseLocal, OcCondLse)
            VUN_COMPARE_LOCAL_JUMP(compareGteLocal, OcCondGte)
#undef VUN_COMPARE_LOCAL_JUMP
        sumLocal : {
            Value* const a = frameLocalInt(this, instr);
            long number;
            if (a == nullptr || stack->capacity - stack->count < 2 ||
                !fastSum(record(2)->opCode, plainInt(a), plainInt(record(1)->operand), number)) {
                return {ip, CallsEnd::kUnfit};
            }
            // A new integer may fail to be made: that is the operator's
            // failure, reported at it.
            current = ip + 2;
            Value* const v = intResultHere(static_cast<int>(number));
            v->addRef();
            ip += 3;
            // (The stack has room for the push.)
            instr = operationAt(ip, OcReturnValue);
            if (instr != nullptr) {
                if (LoopCall* const call = takesSumAtOnce(stack->count + 1)) {
                    if (!returnSum(call, v)) return {pc, CallsEnd::kCallEnded};
                    continue;
                }
            }
            stack->items[stack->count++] = v;
            continue;
        }
        other:
            return {ip, CallsEnd::kGoOn};
        callBegun:
            if (!started) return {ip, CallsEnd::kUnfit};
            ip = pc;
            // Under a budget each call spends one operation as it begins,
            // so that an endless or exponential recursion ends too.
            if ((stepMode & kStepBudget) != 0) {
                spendOperation();
                if (stopFlag) return {ip, CallsEnd::kStopped};
            }
            // A body mostly begins with a test of its parameter.
            instr = sequenceAt(ip);
            if (instr == nullptr) continue;
            current = ip;
            const unsigned compare = instr->fusion - static_cast<unsigned>(kFusionCompareJumpLocal);
            if (compare >
                static_cast<unsigned>(kFusionCompareGteJumpLocal - kFusionCompareJumpLocal))
                goto* kCases[instr->fusion];
            goto* kComparesWithRoom[compare];
        }
        switch (instr->opCode) {
        case OcAdd:
        case OcSub: {
            // Two plain integers whose sum fits, as the loop's number case
            // adds them.
            if (stack->count < 2) return {ip, CallsEnd::kGoOn};
            Value* const right = stack->items[stack->count - 1];
            Value* const left = stack->items[stack->count - 2];
            long number;
            if (!isPlainInt(left) || !isPlainInt(right) ||
                !fastSum(instr->opCode, plainInt(left), plainInt(right), number)) {
                return {ip, CallsEnd::kGoOn};
            }
            Value* const result = intResultHere(static_cast<int>(number));
            result->addRef();
            ++ip;
            // (Two values go: the sum has their room.)
            instr = operationAt(ip, OcReturnValue);
            if (instr != nullptr) {
                if (LoopCall* const call = takesSumAtOnce(stack->count - 1)) {
                    stack->count -= 2;
                    // Plain integers: their releases run no code.
                    left->releaseQuietly();
                    right->releaseQuietly();
                    if (!returnSum(call, result)) return {pc, CallsEnd::kCallEnded};
                    continue;
                }
            }
            --stack->count;
            stack->items[stack->count - 1] = result;
            left->releaseQuietly();
            right->releaseQuietly();
            if (instr == nullptr) continue;
            current = ip;
            [[fallthrough]];
        }
        case OcReturnValue:
            // A value of no known type is warned about on the general path.
            if (stack->count == 0 || stack->items[stack->count - 1]->type() == VTUnknown)
                return {ip, CallsEnd::kGoOn};
            [[fallthrough]];
        case OcEnd:
            // The end of the body of a call made in this loop ends the call.
            if (loopCallCount == loopCallBase) return {ip, CallsEnd::kGoOn};
            markEndOfCallBody(instr);
            callInstr = backToCaller(current);
            ended = leaveLoopCallHere(1);
            if (!goesOn()) return {pc, CallsEnd::kCallEnded};
            ip = pc;
            continue;
        default: return {ip, CallsEnd::kGoOn};
        }
    }
}
