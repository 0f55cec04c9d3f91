// The instruction loop: one switch over the instruction kinds and the
// operation numbers, with pushes, the integer fast path, the plain jumps and
// the calls of plain script functions inline; the check point after calls
// and rarer operations; the path a failing instruction takes through the
// error actions.
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "base/exceptions.h"
#include "base/vunsignal.h"
#include "shell/interpreter.h"
#include "shell/loopcalls.h"
#include "shell/loopvalues.h"
#include "shell/opcodes.h"
#include "shell/vuncode.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

using OpStep = Interpreter::OpStep;

inline bool isNumberOrLogical(const Value* v) {
    return v->type() == VTInteger || v->type() == VTLogical;
}

// Truth of a value for the conditional jumps: an integer or logical holds a
// number other than 0; any other value through its logical conversion (an
// answer that is no logical or integer counts as false).
bool isTrue(Value* v, Interpreter* I) {
    if (isNumberOrLogical(v)) return integerOperand(v) != 0;
    Value* truth = v->asLogicalValue(I);
    if (truth == nullptr) return false;
    const bool yes = isNumberOrLogical(truth) && integerOperand(truth) != 0;
    dropTemporary(truth, v);
    return yes;
}

// Whether the integer or logical on top says `want` (values of other types
// never jump through 48 and 50).
inline bool topSays(Value* v, bool want) {
    return isNumberOrLogical(v) && (integerOperand(v) != 0) == want;
}

// The fast integer forms of the binary operators; false when the operator
// has none or the addition overflows.
inline bool fastBinary(int op, int a, int b, long& number, bool& logical) {
    logical = false;
    switch (op) {
    case OcAdd:
    case OcSub: return fastSum(op, a, b, number);
    case OcBitAnd: number = a & b; return true;
    case OcBitOr: number = a | b; return true;
    case OcShl:
        number = static_cast<int>(static_cast<unsigned>(a) << (static_cast<unsigned>(b) & 31u));
        return true;
    case OcShr: number = a >> (static_cast<unsigned>(b) & 31u); return true;
    case OcEq:
        logical = true;
        number = a == b;
        return true;
    case OcLs:
        logical = true;
        number = a < b;
        return true;
    case OcGt:
        logical = true;
        number = a > b;
        return true;
    case OcLse:
        logical = true;
        number = a <= b;
        return true;
    case OcGte:
        logical = true;
        number = a >= b;
        return true;
    case OcNeq:
        logical = true;
        number = a != b;
        return true;
    default: return false;
    }
}

// The numbers the loop computes on itself besides two plain integers:
// 32-bit and 64-bit integers and reals. Characters and element counts keep
// their own operators.
enum class Number : unsigned char { Other, Int, Long, Real };

inline Number numberKind(const Value* v) {
    if (v->type() == VTInteger) {
        if (v->subtype() == 0) return Number::Int;
        return v->subtype() == kSubtypeLong ? Number::Long : Number::Other;
    }
    return v->type() == VTReal ? Number::Real : Number::Other;
}

inline bool isWholeNumber(Number n) { return n == Number::Int || n == Number::Long; }

// The number of a whole-number operand whose kind is known.
inline long wholeNumber(const Value* v, Number kind) {
    if (kind == Number::Long) return static_cast<const BigIntValue*>(v)->value();
    return plainInt(v);
}

// `+`, `-` and the comparisons on two numbers that are not both plain
// integers (or whose plain sum or difference overflows), computed exactly
// as the integer and real operators compute them: a sum or difference with
// a 64-bit operand wraps in 64 bits, a plain one that overflows widens to
// 64 bits, a real operand makes a real; integers of any width compare as
// 64-bit numbers. Comparisons with reals (tolerant equality, mirrored forms) stay
// with the operators. Null when the operands or the operation are others.
Value* numberResult(int op, Value* left, Value* right) {
    const Number l = numberKind(left);
    const Number r = numberKind(right);
    if (l == Number::Other || r == Number::Other) return nullptr;
    if (isWholeNumber(l) && isWholeNumber(r)) {
        const long a = wholeNumber(left, l);
        const long b = wholeNumber(right, r);
        const bool wide = l == Number::Long || r == Number::Long;
        switch (op) {
        case OcAdd:
            if (wide) {
                return new BigIntValue(static_cast<long>(static_cast<unsigned long>(a) +
                                                         static_cast<unsigned long>(b)));
            }
            return new BigIntValue(a + b);  // two 32-bit numbers: exact
        case OcSub:
            if (!wide) return new BigIntValue(a - b);
            return new BigIntValue(
                static_cast<long>(static_cast<unsigned long>(a) - static_cast<unsigned long>(b)));
        case OcEq: return sharedLogical(a == b);
        case OcLs: return sharedLogical(a < b);
        case OcGt: return sharedLogical(a > b);
        case OcLse: return sharedLogical(a <= b);
        case OcGte: return sharedLogical(a >= b);
        case OcNeq: return sharedLogical(a != b);
        default: return nullptr;
        }
    }
    if (op != OcAdd && op != OcSub) return nullptr;
    const double a = numericOperand(left);
    const double b = numericOperand(right);
    return new RealValue(op == OcAdd ? a + b : a - b);
}

// The native stack a nest of runs may take before EStackOverflow: half the
// soft stack limit, at most 64 MB (8 MB when the limit is unlimited or
// unknown).
// The run count alone does not bound it: between two runs, a script call
// takes a few kilobytes, but eval, "$" substitution and statements built at
// run time compile text there, with far larger frames.
std::size_t nativeStackBudget() {
    static const std::size_t budget = [] {
        constexpr std::size_t kFallback = std::size_t{8} << 20;
        constexpr std::size_t kMost = std::size_t{64} << 20;
        rlimit limit{};
        if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
            return kFallback;
        }
        return std::min<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, kMost);
    }();
    return budget;
}

// Counts one nested run for as long as it lasts; too deep a nesting, by
// count or by native stack used since the outermost run began, raises
// EStackOverflow before the native stack runs out (also under ASan, whose
// frames are several times larger).
class RunDepth {
public:
    explicit RunDepth(Interpreter& interp) : interp_(interp) {
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (interp_.runDepth == 0) outermost_ = here;
        if (interp_.runDepth >= Interpreter::kMaxRunDepth ||
            static_cast<std::size_t>(outermost_ - here) > nativeStackBudget()) {
            throw EStackOverflow();
        }
        ++interp_.runDepth;
    }
    ~RunDepth() { --interp_.runDepth; }
    RunDepth(const RunDepth&) = delete;
    RunDepth& operator=(const RunDepth&) = delete;

private:
    Interpreter& interp_;
    // The frame of the outermost run now active (the stack grows down).
    static inline const char* outermost_ = nullptr;
};

inline Value* plainHeldValue(Interpreter* I, const VunInstr* instr) {
    if (instr->flags & VunInstr::kUnlink) return nullptr;
    return plainValueOf(I, instr->operand);
}

// Operation 94 on a variable (a global, or a local of the running frame)
// holding `v`, a plain integer that nobody else holds: the integer steps in
// place, as the variable's `inc` does. The stepped integer; null when the
// variable's own `inc` must run (the largest integer, which steps to a
// 64-bit one, among them).
inline IntValue* stepHeldInt(Value* v) {
    if (v == nullptr || !isPlainInt(v) || v->refCount() != 1) return nullptr;
    auto* n = static_cast<IntValue*>(v);
    int stepped;
    if (__builtin_add_overflow(n->value(), 1, &stepped)) return nullptr;
    n->setInt(stepped);
    return n;
}
// The same for any variable: null unless it is a global.
inline IntValue* stepPlainCounter(Value* var) {
    if (var->type() != VTGlobalVariable) return nullptr;
    return stepHeldInt(static_cast<GlobalVariableValue*>(var)->heldValue());
}

// A push whose inline case may take it: no unlinking of its operand first.
inline bool isPlainPush(const VunInstr* instr) {
    return (instr->kind == BcPushOperand || instr->kind == BcPushValue ||
            instr->kind == BcPushVariable) &&
           (instr->flags & VunInstr::kUnlink) == 0;
}
inline bool isOperation(const VunInstr* instr, int op) {
    return instr->kind == BcOperation && instr->opCode == op;
}
inline bool isCallOperation(const VunInstr* instr) {
    return isOperation(instr, OcCall) || isOperation(instr, OcCall2);
}
inline bool isSumOperation(const VunInstr* instr) {
    return isOperation(instr, OcAdd) || isOperation(instr, OcSub);
}

// Whether the records of `items` from `to`, before `at`, are the test of a
// counting loop upwards whose counter `push` pushes: push the counter's
// value, a plain push, <= and a jump on the condition.
inline bool isCountingTestAt(void* const* items, int to, unsigned at, const VunInstr* push) {
    if (to < 0 || static_cast<unsigned>(to) + 3 >= at) return false;
    const auto record = [&](int k) { return static_cast<const VunInstr*>(items[to + k]); };
    return isPlainPush(record(0)) && record(0)->kind != BcPushOperand &&
           record(0)->operand == push->operand && isPlainPush(record(1)) &&
           isOperation(record(2), OcCondLse) &&
           (isOperation(record(3), OcJumpIfCond) || isOperation(record(3), OcJumpIfNotCond));
}

// The call sequence whose argument pushes start at record 2 of the `left`
// records `record` reads: no argument, one plain push, or the sum of two;
// none when those records are none of these.
template <class Record>
uint8_t callFusion(const Record& record, unsigned left) {
    if (left > 2 && isCallOperation(record(2))) return kFusionCall0;
    if (left > 3 && isPlainPush(record(2)) && isCallOperation(record(3))) return kFusionCall1;
    if (left > 5 && isPlainPush(record(2)) && isPlainPush(record(3)) && isSumOperation(record(4)) &&
        isCallOperation(record(5))) {
        return kFusionCallSum;
    }
    return kFusionNone;
}

// Whether the `left` records `record` reads are the end of a method call
// on the value pushed before them: copy it to the temporaries, push the
// method's name, look the method up, push the argument marker, push none
// to `kMethodCallArgs` arguments, push the temporary, enter its context,
// drop the temporary, drop, call.
template <class Record>
bool isMethodCallTail(const Record& record, unsigned left) {
    if (left < 9 || !isOperation(record(0), OcTempCopy) || !isOperation(record(2), OcMethod))
        return false;
    const VunInstr* name = record(1);
    const VunInstr* marker = record(3);
    if (name->kind != BcPushOperand || !isPlainPush(name) || name->operand->type() != VTString ||
        marker->kind != BcPushOperand || !isPlainPush(marker) || !isArgMarker(marker->operand)) {
        return false;
    }
    // The arguments' pushes, none to `kMethodCallArgs`.
    unsigned at = 4;
    while (at < 4 + kMethodCallArgs && at + 5 < left && isPlainPush(record(at))) ++at;
    return at + 5 <= left && isOperation(record(at), OcTempPush) &&
           isOperation(record(at + 1), OcEnterContext) && isOperation(record(at + 2), OcTempDrop) &&
           isOperation(record(at + 3), OcDrop) && isCallOperation(record(at + 4));
}

// Whether the `left` records `record` reads are a method call on the value
// of the variable the first pushes (`kFusionMethodCall`).
template <class Record>
bool isMethodCallSequence(const Record& record, unsigned left) {
    const VunInstr* first = record(0);
    // Only a push's operand is a value: the record's kind is read first.
    if (left < 10 || first->kind != BcPushOperand || first->operand == nullptr) return false;
    const VType held = first->operand->type();
    if (held != VTGlobalVariable && held != VTLocalVariable) return false;
    return isMethodCallTail([&](unsigned k) { return record(k + 1); }, left - 1);
}

// Whether the `left` records `record` reads push a global variable, as
// itself, then run a method call sequence on the value of a variable
// (`isMethodCallSequence`) whose call's context ends (`leave_context`,
// `end_guard`) before the assignment of the result (`assign`): the
// statement `r = a.M(x)` (`kFusionAssignMethodCall`).
template <class Record>
bool isAssignedMethodCallSequence(const Record& record, unsigned left) {
    const VunInstr* target = record(0);
    if (left < 14 || target->kind != BcPushOperand || !isPlainPush(target) ||
        target->operand == nullptr || target->operand->type() != VTGlobalVariable ||
        !isMethodCallSequence([&](unsigned k) { return record(k + 1); }, left - 1)) {
        return false;
    }
    // The call follows the arguments' pushes: the records from the
    // `temp_copy` (third) on, as `isMethodCallTail` reads them.
    unsigned call = 6;
    while (!isCallOperation(record(call + 4))) ++call;
    call += 4;
    return call + 3 < left && isOperation(record(call + 1), OcLeaveContext) &&
           isOperation(record(call + 2), OcEndGuard) && isOperation(record(call + 3), OcAssign);
}

// Whether the `left` records `record` reads are the assignment to a
// variable of an element read by one index from the value of a variable
// (`kFusionElementAssign`): the target's push, the push of the container's
// value, two no-ops or none, the index's push, the read and the assignment.
template <class Record>
bool isElementAssignSequence(const Record& record, unsigned left) {
    const auto isVariableOperand = [](const VunInstr* push) {
        const VType held = push->operand != nullptr ? push->operand->type() : VTUnknown;
        return held == VTGlobalVariable || held == VTLocalVariable;
    };
    const VunInstr* container = record(1);
    if (left < 5 || !isVariableOperand(record(0)) || container->kind != BcPushValue ||
        !isPlainPush(container) || !isVariableOperand(container)) {
        return false;
    }
    unsigned at = 2;
    if (isOperation(record(2), OcNop)) {
        if (left < 7 || !isOperation(record(3), OcNop)) return false;
        at = 4;
    }
    const VunInstr* read = record(at + 1);
    return isPlainPush(record(at)) && isOperation(read, OcIndex) &&
           (read->flags & (VunInstr::kUnlink | VunInstr::kAssignTarget)) == 0 &&
           isOperation(record(at + 2), OcAssign);
}

// The no-operations the loop's inline cases step over.
inline bool isInlineNop(const VunInstr* instr) {
    if (instr->kind != BcOperation) return false;
    const int op = instr->opCode;
    return op == OcNop || op == OcNop102 || op == OcNop120 || op == OcNop121;
}

// Whether the `left` records `record` reads are plain pushes and inline
// no-operations up to a call, at most `kFusionReach` records after the
// first, whose function, the push before the nearest argument marker, is a
// constant that no call runs in the loop (`kFusionBuiltinCall`): a
// built-in, a macro, a native module's function. The function a push of
// its operand pushes never changes, so the call always takes the general
// path (`runFunction`).
template <class Record>
bool isBuiltinCallSequence(const Record& record, unsigned left) {
    unsigned k = 0;
    unsigned marker = 0;
    for (; k < left && k <= static_cast<unsigned>(kFusionReach); ++k) {
        const VunInstr* r = record(k);
        if (r->kind == BcOperation) {
            if (isInlineNop(r)) continue;
            break;
        }
        if (!isPlainPush(r) || r->operand == nullptr) return false;
        if (r->kind == BcPushOperand && isArgMarker(r->operand)) marker = k;
    }
    if (k >= left || k > static_cast<unsigned>(kFusionReach) || marker == 0 ||
        !isCallOperation(record(k))) {
        return false;
    }
    const VunInstr* function = record(marker - 1);
    return function->kind == BcPushOperand && !isArgMarker(function->operand) &&
           !isPlainScriptFunction(function->operand);
}

// The sequence that starts at `at` among the `size` records of `items`.
// Its pushes are plain (`isPlainPush`): the flag is fixed when compiled.
uint8_t readFusion(void* const* items, unsigned at, unsigned size) {
    const auto record = [&](unsigned k) { return static_cast<const VunInstr*>(items[at + k]); };
    const unsigned left = size - at;
    const VunInstr* first = record(0);
    if (!isPlainPush(first)) return kFusionNone;
    if (left >= 4 && isPlainPush(record(1))) {
        const bool local = isFrameLocalPush(first) && isIntConstantPush(record(1));
        const VunInstr* compare = record(2);
        if (compare->kind == BcOperation && compare->opCode >= OcCondEq &&
            compare->opCode <= OcCondGte &&
            (isOperation(record(3), OcJumpIfCond) || isOperation(record(3), OcJumpIfNotCond))) {
            // One kind per comparison, so that the loop's case for each
            // compares without reading the operation.
            const int kind = (local ? kFusionCompareJumpLocal : kFusionCompareJump) +
                             (compare->opCode - OcCondEq);
            return static_cast<uint8_t>(kind);
        }
        if (left >= 3 && (isOperation(compare, OcAdd) || isOperation(compare, OcSub)))
            return local ? kFusionSumLocal : kFusionSum;
    }
    if (left >= 2 && isOperation(record(1), OcReturnValue))
        return isFrameLocalPush(first) ? kFusionReturnLocal : kFusionReturn;
    if (isBuiltinCallSequence(record, left)) return kFusionBuiltinCall;
    if (first->kind != BcPushOperand) return kFusionNone;
    if (left >= 2 && isOperation(record(1), OcForInNext)) return kFusionForInNext;
    if (isMethodCallSequence(record, left)) return kFusionMethodCall;
    if (isAssignedMethodCallSequence(record, left)) return kFusionAssignMethodCall;
    if (isElementAssignSequence(record, left)) return kFusionElementAssign;
    // The function a push names is fixed: one that no call can run in the
    // loop (a built-in, a macro) keeps its pushes.
    if (isPlainScriptFunction(first->operand) && left >= 3 && record(1)->kind == BcPushOperand &&
        isPlainPush(record(1)) && isArgMarker(record(1)->operand)) {
        const uint8_t kind = callFusion(record, left);
        if (kind == kFusionCallSum && isFrameLocalPush(record(2)) && isIntConstantPush(record(3)))
            return kFusionCallSumLocal;
        return kind;
    }
    if (left >= 3 && isOperation(record(1), OcLoopStep) && isOperation(record(2), OcJump))
        return isCountingTestAt(items, record(2)->arg, at, first) ? kFusionStepJumpUp
                                                                  : kFusionStepJump;
    if (left >= 3 && isPlainPush(record(1)) && isOperation(record(2), OcAssignIfUnknown)) {
        // A call made in the loop starts past the first parameter's test
        // (`beginLoopCall`).
        const Value* var = first->operand;
        const bool firstSlot = var->type() == VTLocalVariable &&
                               static_cast<const LocalVariableValue*>(var)->frameLevel == -1 &&
                               static_cast<const LocalVariableValue*>(var)->slot == 0 &&
                               record(1)->kind == BcPushOperand;
        return firstSlot ? kFusionFirstParam : kFusionKnownParam;
    }
    if (left >= 5 && record(1)->kind == BcPushValue && record(1)->operand == first->operand &&
        isPlainPush(record(2)) &&
        (isOperation(record(3), OcAdd) || isOperation(record(3), OcSub)) &&
        isOperation(record(4), OcAssign)) {
        if (first->operand->type() == VTGlobalVariable) return kFusionAddAssign;
        if (isFrameLocalPush(record(1))) return kFusionAddAssignLocal;
    }
    return kFusionNone;
}

// The frame cell of a variable that is a local of the running frame; -1 for
// any other value.
int frameSlot(const Value* var) {
    if (var == nullptr || var->type() != VTLocalVariable) return -1;
    const auto* local = static_cast<const LocalVariableValue*>(var);
    return local->frameLevel == -1 ? local->slot : -1;
}

// Whether the plain push `push` gives `b` of a decoded entry: a constant,
// the value of a global variable, or that of a local of the running frame
// (its cell in `slot`); `from` tells which.
bool decodePushed(const VunInstr* push, Value*& b, int32_t& slot, DecodedFrom& from) {
    b = push->operand;
    if (push->kind == BcPushOperand) {
        from = kFromConstant;
        return true;
    }
    if (b == nullptr) return false;
    from = kFromGlobal;
    if (b->type() == VTGlobalVariable) return true;
    from = kFromLocal;
    slot = frameSlot(b);
    return slot >= 0;
}

inline bool isAddAssign(uint8_t fusion) {
    return fusion == kFusionAddAssign || fusion == kFusionAddAssignLocal;
}

DecodedInstr decodeAt(void* const* items, unsigned at, unsigned size, uint8_t fusion);

// Whether the records of `items` from `from` to `to` are add-assign
// sequences that decode (`decodeAt`), one after another.
bool isDecodedBody(void* const* items, unsigned from, unsigned to, unsigned size) {
    while (from < to) {
        const uint8_t fusion = readFusion(items, from, size);
        if (!isAddAssign(fusion) || decodeAt(items, from, size, fusion).op == kDecodedRecord)
            return false;
        from += 5;
    }
    return from == to;
}

// The decoded entry for the records of `items` that start at `at`: a
// sequence the loop runs from the entry when `fusion` (the records'
// `readFusion`) is one it decodes and its operands are constants, globals
// or locals of the running frame; else the record's own case.
DecodedInstr decodeAt(void* const* items, unsigned at, unsigned size, uint8_t fusion) {
    const auto record = [&](unsigned k) { return static_cast<const VunInstr*>(items[k]); };
    DecodedInstr d{};
    d.op = kDecodedRecord;
    d.fusion = fusion;
    const VunInstr* first = record(at);
    if (first->operand == nullptr) return d;
    const bool global = first->operand->type() == VTGlobalVariable;
    d.aSlot = frameSlot(first->operand);
    if (!global && d.aSlot < 0) return d;
    Value* b;
    DecodedFrom from;
    // A constant compared keeps its kind: one that is no plain integer (or
    // that stands for another value) never takes the sequence's test.
    const auto plainConstant = [&] {
        return from != kFromConstant ||
               (b != nullptr && isPlainInt(b) && !b->hasFlag(kFlagReference));
    };
    if (isAddAssign(fusion)) {
        if (!decodePushed(record(at + 2), b, d.bSlot, from) || b == nullptr) return d;
        const bool subtract = record(at + 3)->opCode == OcSub;
        d.op = decodedForm(global ? (subtract ? kDecodedSubAssign : kDecodedAddAssign)
                                  : (subtract ? kDecodedSubAssignLocal : kDecodedAddAssignLocal),
                           from);
        d.a = first->operand;
        d.b = b;
        return d;
    }
    if (fusion == kFusionStepJumpUp) {
        // The test the jump leads back to: push the counter, push the
        // limit, <=, a jump on the condition (`isCountingTestAt`).
        const unsigned test = static_cast<unsigned>(record(at + 2)->arg);
        if (!decodePushed(record(test + 1), b, d.bSlot, from) || !plainConstant()) return d;
        const VunInstr* jump = record(test + 3);
        // The sequence that follows runs from its entry without a test of
        // the list's end: the exit may be the end, not beyond it.
        if (jump->arg < 0 || static_cast<unsigned>(jump->arg) > size) return d;
        const bool onCondition = jump->opCode == OcJumpIfCond;
        // Only a body that follows the test and is made of decoded sums
        // runs from the entries: another would go back to the loop's
        // records at each pass, which costs more than their own sequence.
        if (onCondition || !isDecodedBody(items, test + 4, at, size)) return d;
        d.op = decodedForm(global ? kDecodedStepUp : kDecodedStepUpLocal, from);
        d.target = static_cast<int32_t>(test);
        d.body = static_cast<int32_t>(test + 4);
        d.exit = jump->arg;
        if (jump->arg <= static_cast<int32_t>(test + 3)) d.flags |= DecodedInstr::kBackward;
        d.a = first->operand;
        d.b = b;
        return d;
    }
    if (isCompareJump(fusion) && first->kind != BcPushOperand) {
        // The test of a loop: the jump on the condition leads past the
        // body, which follows the test, is made of decoded sums and ends
        // with the jump back to the test.
        const VunInstr* jump = record(at + 3);
        const int end = jump->arg;
        if (!decodePushed(record(at + 1), b, d.bSlot, from) || !plainConstant() ||
            jump->opCode != OcJumpIfNotCond || end <= static_cast<int>(at) + 4 ||
            static_cast<unsigned>(end) > size || !isOperation(record(end - 1), OcJump) ||
            record(end - 1)->arg != static_cast<int>(at) ||
            !isDecodedBody(items, at + 4, static_cast<unsigned>(end - 1), size)) {
            return d;
        }
        d.op = decodedForm(global ? kDecodedCompare : kDecodedCompareLocal, from);
        d.compare = static_cast<uint8_t>(record(at + 2)->opCode);
        d.body = static_cast<int32_t>(at + 4);
        d.exit = end;
        d.a = first->operand;
        d.b = b;
    }
    return d;
}

// The entry of the jump back to the loop's test at `test`, which a
// compare-and-jump entry decoded.
DecodedInstr decodedJumpBack(int test) {
    DecodedInstr d{};
    d.op = kDecodedJumpBack;
    d.fusion = kFusionNone;
    d.target = test;
    return d;
}

// `v + x` (or `v - x`) into `v` itself, when the operator would make a
// number of `v`'s own kind, exactly as the integer and real operators
// compute it (`numberResult`). False, with nothing changed, when it would
// make a value of another kind: a plain sum that overflows (it widens), a
// whole number that meets a real, a value that is no number.
// Inline in the loop's sequences, which run it once per pass of a summing
// loop.
__attribute__((always_inline)) inline bool sumInPlace(Value* v, Value* x, bool subtract) {
    // A running sum past 32 bits and a plain addend (a counter) first.
    if (__builtin_expect(v->type() == VTInteger && v->subtype() == kSubtypeLong && isPlainInt(x),
                         1)) {
        const auto a = static_cast<unsigned long>(static_cast<BigIntValue*>(v)->value());
        const auto b = static_cast<unsigned long>(static_cast<long>(plainInt(x)));
        static_cast<BigIntValue*>(v)->setInt(static_cast<long>(subtract ? a - b : a + b));
        return true;
    }
    // A plain real and a real (a real step), as the general case below
    // adds them, without its conversions.
    if (v->hasPlainType(VTReal) && x->type() == VTReal) {
        const double a = static_cast<RealValue*>(v)->value();
        const double b = static_cast<RealValue*>(x)->value();
        static_cast<RealValue*>(v)->setReal(subtract ? a - b : a + b);
        return true;
    }
    const Number l = numberKind(v);
    const Number r = numberKind(x);
    if (l == Number::Other || r == Number::Other) return false;
    if (l == Number::Real) {
        // A real on the left makes a plain real whatever the right is.
        if (v->subtype() != 0) return false;
        const double a = numericOperand(v);
        const double b = numericOperand(x);
        static_cast<RealValue*>(v)->setReal(subtract ? a - b : a + b);
    } else if (r == Number::Real) {
        return false;  // a whole number that becomes a real
    } else if (l == Number::Int && r == Number::Int) {
        const int a = plainInt(v);
        const int b = plainInt(x);
        int n;
        if (subtract ? __builtin_sub_overflow(a, b, &n) : __builtin_add_overflow(a, b, &n))
            return false;
        static_cast<IntValue*>(v)->setInt(n);
    } else {
        // A plain number that the result widens keeps the general path.
        if (l != Number::Long) return false;
        const auto a = static_cast<unsigned long>(wholeNumber(v, l));
        const auto b = static_cast<unsigned long>(wholeNumber(x, r));
        static_cast<BigIntValue*>(v)->setInt(static_cast<long>(subtract ? a - b : a + b));
    }
    return true;
}

// Whether `v`, which a local variable holds, may take the sum assigned to
// that variable in place: nobody else holds it and, as a fresh result, it
// carries the ordinary flags only (with the in-place mark at most, which
// the assignment gives the result too).
inline bool takesSumInPlace(const Value* v) {
    return v->refCount() == 1 && (v->flags() & ~kFlagInPlace) == kOrdinaryFlags;
}

// `g = v + x` (or `v - x`) where `v` is the number the global `g` holds:
// when nobody else holds `v` and the operator would make a number of `v`'s
// own kind, `v` takes the result in place and is stored back as the
// assignment stores a number of the held type (`storeSameType`: the
// variable becomes the current object of its type). False, with nothing
// changed, otherwise.
__attribute__((always_inline)) inline bool addInPlace(GlobalVariableValue* g, Value* v, Value* x,
                                                      bool subtract, Interpreter* I) {
    // A number with the in-place mark takes the general path, which leaves
    // a fresh number without it.
    if (v->refCount() != 1 || v->flags() != kOrdinaryFlags || g->hasChangeHandler() ||
        !sumInPlace(v, x, subtract)) {
        return false;
    }
    I->currentObjects[v->type()] = g;
    return true;
}

// The assignment's inline store: the value on top of `stack` into the
// global below it when the global takes it as a value of the type it holds
// (`storeSameType`); both leave the stack. False, with nothing changed, for
// any other target or store.
__attribute__((always_inline)) inline bool storeOnTopSameType(VunStack<Value*>* stack,
                                                              Interpreter* I) {
    Value* const value = stack->items[stack->count - 1];
    Value* const target = stack->items[stack->count - 2];
    if (target->type() != VTGlobalVariable ||
        !static_cast<GlobalVariableValue*>(target)->storeSameType(value, I)) {
        return false;
    }
    stack->count -= 2;
    target->release();
    value->release();
    return true;
}

// Puts the program counter and the cursor back on the instruction
// `current` whose operation threw: its handler may have moved them (a
// nested run does), and its message and error action belong to it.
void backTo(Interpreter& I, int current) {
    I.pc = current;
    I.cursor = &I.code->items[current];
}

}  // namespace

DecodedInstr decodeCallTest(void* const* items, unsigned at, unsigned size) {
    const auto record = [&](unsigned k) { return static_cast<VunInstr*>(items[k]); };
    DecodedInstr d{};
    d.op = kDecodedRecord;
    const VunInstr* const first = record(at);
    d.fusion = first->fusion;
    // The sequence's reading found its four records: push the local, push
    // the constant, compare, jump on the condition.
    if (!isCompareJump(first->fusion) || first->fusion < kFusionCompareJumpLocal || at + 4 > size)
        return d;
    const VunInstr* const jump = record(at + 3);
    const int next = static_cast<int>(at) + 4;
    // A jump back is the loop's, which tests for an interrupt there.
    if (jump->arg < next) return d;
    const bool onCondition = jump->opCode == OcJumpIfCond;
    d.body = onCondition ? jump->arg : next;
    d.exit = onCondition ? next : jump->arg;
    d.compare = static_cast<uint8_t>(record(at + 2)->opCode);
    d.a = first->operand;
    d.aSlot = frameSlot(first->operand);
    d.b = record(at + 1)->operand;
    // The sequence that starts at `k` when it is `fusion`, read as the loop
    // reads it (these kinds are never decoded further).
    const auto startsAt = [&](int k, uint8_t fusion) {
        if (static_cast<unsigned>(k) >= size) return false;
        VunInstr* const there = record(static_cast<unsigned>(k));
        if (there->kind == BcOperation) return false;
        if (there->fusion == kFusionUnread && readFusion(items, k, size) == fusion)
            there->fusion = fusion;
        return there->fusion == fusion;
    };
    if (startsAt(d.body, kFusionReturnLocal) && record(d.body)->operand == d.a)
        d.flags |= DecodedInstr::kBodyReturnsLocal;
    if (startsAt(d.exit, kFusionCallSumLocal) && record(d.exit + 2)->operand == d.a)
        d.flags |= DecodedInstr::kExitCallsWithLocal;
    d.op = kDecodedCallTest;
    return d;
}

// ---- helpers of the loop ----

Value* Interpreter::newInt(int n) { return new (this) FastIntValue(n, this); }

Value* Interpreter::intResult(int n) { return intResultHere(n); }

void Interpreter::cutBack(int depth) {
    while (valueStack->count > depth) valueStack->pop()->release();
}

// Pushes what a variable operand (kinds 1 and 2) stands for.
void Interpreter::pushVariable(const VunInstr* instr) {
    Value* var = instr->operand;
    if (instr->flags & VunInstr::kUnlink) var->Unlink(this);
    Value* v;
    switch (var->type()) {
    case VTGlobalVariable: v = static_cast<GlobalVariableValue*>(var)->getValue(this); break;
    case VTLocalVariable: v = static_cast<LocalVariableValue*>(var)->cell(this); break;
    default: v = var->getValue(this); break;
    }
    // A variable without a value reads as the shared untyped value.
    if (v == nullptr) v = noValue;
    if (v->type() == VTLink) v->setFlag(kFlagReference);
    if (instr->kind == BcPushValue && v->hasFlag(kFlagReference)) {
        Value* resolved = v->getValue(this);
        if (resolved != nullptr) v = resolved;
    }
    push(v);
}

// Pops two operands and pushes `result`, then releases left and right.
void Interpreter::replaceOperands(Value* result) {
    Value* right = valueStack->pop();
    Value* left = valueStack->top();
    valueStack->top() = result;
    result->addRef();
    left->release();
    right->release();
}

void Interpreter::markEndOfBody(const VunInstr* end) {
    markEndOfCallBody(end);
    *activeFrame->pcOut = activeFrame->to != -1 ? kNoAddr : -1;
}

// ---- the loop ----

int Interpreter::runSubCode(int from, int to, int& pcOut) {
    RunDepth depth(*this);
    errorFlag = 0;
    inHandler = 0;
    RunFrame frame{to, &pcOut, valueStack->count};
    // The running body's frame is this run's own, or that of a call the
    // loop made above the calls already active; the outer run's come back
    // on every way out.
    const OuterRun outer(*this, &frame);
    pc = from;
    pcOut = -1;
    // -1 while the loop is to run; else the result of the running body.
    int result = -1;
    // One try region: an exception of an operation ends `runLoop`, is
    // reported here, and the failing instruction takes its error action.
    for (;;) {
        int current = pc;
        try {
            if (result < 0) result = runLoop(current);
            // A body run by a call the loop made ends that call: its caller
            // goes on, or ends in turn.
            while (result >= 0 && loopCallCount > loopCallBase) {
                result = returnFromLoopCall(result, current);
            }
            if (result >= 0) return result;
            continue;
        } catch (const std::bad_alloc&) {
            backTo(*this, current);
            outOfMemory();
        } catch (const EOutOfMemory&) {
            backTo(*this, current);
            outOfMemory();
        } catch (const EAssert&) {
            backTo(*this, current);
            vun_wrer("assertion failed: opCode=%d\n", static_cast<int>(code->at(current)->opCode));
        } catch (const EStackOverflow&) {
            unwindLoopCalls(loopCallBase);
            throw;
        }
        errorFlag = 1;
        inHandler = 0;
        result = afterFailure(*activeFrame, code->at(current));
    }
}

int Interpreter::finishStep(RunFrame& frame, const VunInstr* instr, bool failed) {
    int result;
    if (failed) {
        errorFlag = 1;
        inHandler = 0;
        result = afterFailure(frame, instr);
    } else {
        // A try block's start and the ends of bodies change the run's frame.
        if (pendingCutBack >= 0) frame.cutBackDepth = std::exchange(pendingCutBack, -1);
        if (pendingPcOut != kNoPcOut) *frame.pcOut = std::exchange(pendingPcOut, kNoPcOut);
        result = checkPoint(frame, instr);
    }
    if (result >= 0) return result;
    // The stepping debugger's "quit" stops the run before anything else.
    if (stopFlag) {
        if (static_cast<unsigned>(pc) >= static_cast<unsigned>(code->count)) cursor = nullptr;
        return 1;
    }
    return -1;
}

// The loop's helpers that run once per instruction stay in its body, however
// large the body grows.
#define VUN_LOOP_INLINE __attribute__((always_inline))

// The end of a sequence in `runLoop`: the next instruction, when it is a
// push, goes straight to its sequence's case; anything else goes back to the
// top of the loop.
#define VUN_NEXT_SEQUENCE()                            \
    {                                                  \
        if (static_cast<unsigned>(ip) < size) {        \
            instr = static_cast<VunInstr*>(items[ip]); \
            if (instr->kind != BcOperation) {          \
                current = ip;                          \
                goto* kSequences[instr->fusion];       \
            }                                          \
        }                                              \
        continue;                                      \
    }

// `current` follows the instruction being run, so that an exception is
// reported for it and its error action chosen for it.
//
// Each instruction goes first through the inline cases: a push that starts
// one of the common sequences runs it as one step when it fits, then
// pushes, then by operation number the number fast paths, plain jumps,
// no-ops, the assignment of a number to a global, a parameter's unwanted
// default, the counting-loop step and the end of a body. These cases cannot
// fail, set no flag and call nothing that reads the cursor, so they leave
// `cursor`, `errorFlag` and `curFlags` alone (the end of a body sets them
// as the general path would, and ends the run) and are not preceded by the
// stop-flag test: the stop flag is set only by the other operations, and
// the loop tests it after them. A full value stack points the cursor at the
// pushing instruction before it raises, as the rest of the loop would have.
// Everything else, and a fast path whose operands do not fit it, goes on to
// the general switch.
//
// Calls are inline cases too, when the debugger does not watch: a call of a
// plain script function (`enterLoopCall`, or a call sequence that hands its
// function and argument over without pushing them) makes the body's frame
// `activeFrame` and runs the body here, in place of a nested run; the end
// of such a body ends its call (`leaveLoopCall`) and the caller goes on at
// its check point, as after a call of its own. Any other end of the run of
// such a body returns to `runSubCode`, which ends the call the same way.
// Under an operation budget each call the inline cases begin spends one
// operation, the one the check point after the call would have spent.
int Interpreter::runLoop(int& current) {
    VunStack<Value*>* const stack = valueStack;
    // The inline cases count instructions in `ip` and read the code list
    // through `items` and `size`, held in registers: they append nothing and
    // call nothing that reads `pc`. `pc` is set from `ip` before anything
    // else runs and before every return.
    int ip = pc;
    const auto pushHere = [&](Value* v) VUN_LOOP_INLINE {
        if (stack->count >= stack->capacity) {
            pc = ip;
            cursor = &code->items[ip];
            throw EStackOverflow();
        }
        stack->items[stack->count++] = v;
        v->addRef();
    };
    // `replaceOperands` in the loop's own registers.
    const auto replaceTop = [&](Value* result) VUN_LOOP_INLINE {
        Value* right = stack->items[--stack->count];
        Value*& top = stack->items[stack->count - 1];
        Value* left = top;
        top = result;
        result->addRef();
        // The common release, of a value others still hold, inline.
        left->releaseQuietly();
        right->releaseQuietly();
    };
    // The end of a run on the stop flag, as the loop's head would make it.
    const auto stopped = [&] {
        if (static_cast<unsigned>(pc) >= static_cast<unsigned>(code->count)) cursor = nullptr;
        return 1;
    };
    // Under an operation budget every jump spends one operation; true when
    // that was the last, so that a loop of fast jumps stops too.
    const auto budgetEnds = [&] {
        if ((stepMode & kStepBudget) == 0) return false;
        spendOperation();
        return stopFlag != 0;
    };
    // An interrupt ends the run at a backward jump, so that a loop made only
    // of the inline cases stops too: one flag load, taken only on a jump back.
    const auto interruptedBack = [&](int from) { return ip <= from && sigQuit != 0; };
    // The same for a jump back that the general path would not count (a
    // compare-and-jump sequence's): under a budget it spends one operation
    // too, so that a loop closed by such a jump ends.
    const auto stopsBack = [&](int from) { return ip <= from && (sigQuit != 0 || budgetEnds()); };
    const auto stoppedAt = [&] {
        pc = ip;
        return stopped();
    };
    const auto belowBase = [&] {
        pc = ip;
        cursor = &code->items[pc];
        vun_wrer("damaged code: too few values on the value stack\n");
        return 0;
    };
    // `endOfBody` and the check point after it: the program counter goes
    // past every list, the frame's `pcOut` takes it when the run has an end.
    const auto endOfBodyHere = [&](const VunInstr* instr) {
        markEndOfBody(instr);
        return 1;
    };
    if (stopFlag) return stopped();
    for (;;) {
        void* const* const items = code->items;
        const unsigned size = static_cast<unsigned>(code->count);
        // Whether an interrupt or the end of the run's range stops the loop
        // after a call: all the check point has to do after the quiet end
        // of a call made in the loop, which ran no code besides its own
        // steps (`kQuietCallEnd`).
        const auto quietAfterQuietEnd = [&] { return Interpreter::quietAfterQuietEnd(); };
        // Whether the check point after a call that went on has nothing to
        // do: no error, stop, end of the run or frame change, no debugger
        // that the call started, and no code added to the list read here.
        // (A budget spent its operation for the call when the call began.)
        // The next instruction's case follows.
        const auto quietAfterCall = [&] {
            return errorFlag == 0 && stopFlag == 0 && (stepMode & kStepAsk) == 0 && pc != -1 &&
                   quietAfterQuietEnd() && pendingCutBack < 0 && pendingPcOut == kNoPcOut &&
                   code->items == items && static_cast<unsigned>(code->count) == size;
        };
        // The same after the end `ended` of a call made in the loop
        // (`leaveLoopCall`, `returnInLoop`).
        const auto quietAfterCallEnd = [&](int ended) {
            return ended == kQuietCallEnd ? quietAfterQuietEnd() : ended != 0 && quietAfterCall();
        };
        // The compare-and-jump sequence at `ip`, whose pushes give `a` and
        // `b` (null when their inline cases have none); false, with nothing
        // done, when a push or the comparison does not take its inline case.
        // `aIsInt` and `bIsInt` when a value is known to be a plain integer.
        // `op` is the comparison: a constant where the sequence's kind tells.
        const auto compareJump = [&](Value* a, bool aIsInt, Value* b, bool bIsInt,
                                     int op) VUN_LOOP_INLINE {
            if ((!aIsInt && (a == nullptr || !isPlainInt(a))) ||
                (!bIsInt && (b == nullptr || !isPlainInt(b))) ||
                stack->capacity - stack->count < 2) {
                return false;
            }
            condition = fastCondition(op, plainInt(a), plainInt(b));
            const VunInstr* jump = static_cast<const VunInstr*>(items[ip + 3]);
            current = ip + 3;
            ip = (condition != 0) == (jump->opCode == OcJumpIfCond) ? jump->arg : ip + 4;
            return true;
        };
        // The sum sequence at `ip`, whose pushes give `a` and `b` (null when
        // their inline cases have none; `bIsInt` when `b` is known to be a
        // plain integer); false, with nothing done, when a push or the
        // operator does not take its inline case.
        const auto sum = [&](Value* a, Value* b, bool bIsInt) VUN_LOOP_INLINE {
            long number;
            if (a == nullptr || !isPlainInt(a) || (!bIsInt && (b == nullptr || !isPlainInt(b))) ||
                stack->capacity - stack->count < 2 ||
                !fastSum(static_cast<const VunInstr*>(items[ip + 2])->opCode, plainInt(a),
                         plainInt(b), number)) {
                return false;
            }
            // A new integer may fail to be made: that is the operator's
            // failure, reported at it.
            current = ip + 2;
            pushHere(intResultHere(static_cast<int>(number)));
            ip += 3;
            return true;
        };
        // The counting step that `step` starts at `ip`: the counter, stepped,
        // and `ip` at the jump's target; null, with nothing done, when the
        // step does not take its inline case.
        const auto countingStep = [&](const VunInstr* step) VUN_LOOP_INLINE -> IntValue* {
            IntValue* counter =
                stack->count < stack->capacity ? stepPlainCounter(step->operand) : nullptr;
            if (counter == nullptr) return nullptr;
            current = ip + 2;
            ip = static_cast<const VunInstr*>(items[ip + 2])->arg;
            return counter;
        };
        ip = pc;
        VunInstr* instr;
        // What the general path ran and how the loop goes on after it;
        // calls made in the loop join it at `afterStep`.
        int opCode;
        OpStep step;
        // How the end of a call made in the loop went (`leaveLoopCall`,
        // `returnInLoop`), and a return sequence's call.
        int ended;
        VunInstr* callInstr;
        for (;;) {
            if (static_cast<unsigned>(ip) >= size) {
                pc = ip;
                cursor = nullptr;
                return 1;
            }
            current = ip;
            instr = static_cast<VunInstr*>(items[ip]);
            if (instr->kind != BcOperation) {
                {
                    const auto record = [&](int k) {
                        return static_cast<const VunInstr*>(items[ip + k]);
                    };
                    // Each sequence dispatches the next instruction's sequence
                    // itself: a jump of its own per sequence is foretold far
                    // better than one jump that all of them share. (The table
                    // is declared here, where the sequences are, so that the
                    // loop keeps its address in a register.)
                    static void* const kSequences[] = {
                        &&unread,
                        &&unfused,
                        &&compareEqJumpSeq,
                        &&compareLsJumpSeq,
                        &&compareGtJumpSeq,
                        &&compareLseJumpSeq,
                        &&compareGteJumpSeq,
                        &&compareEqJumpLocalSeq,
                        &&compareLsJumpLocalSeq,
                        &&compareGtJumpLocalSeq,
                        &&compareLseJumpLocalSeq,
                        &&compareGteJumpLocalSeq,
                        &&sumSeq,
                        &&sumLocalSeq,
                        &&stepJumpSeq,
                        &&stepJumpUpSeq,
                        &&knownParamSeq,
                        &&knownParamSeq,
                        &&addAssignSeq,
                        &&call0Seq,
                        &&call1Seq,
                        &&callSumSeq,
                        &&callSumLocalSeq,
                        &&returnSeq,
                        &&returnLocalSeq,
                        &&methodCallSeq,
                        &&unfused,
                        &&elementAssignSeq,
                        &&builtinCallSeq,
                        &&forInNextSeq,
                        &&assignedMethodCallSeq,
                        &&decodedSeq,
                    };
                    static_assert(sizeof(kSequences) / sizeof(kSequences[0]) == kFusionDecoded + 1);
                    goto* kSequences[instr->fusion];
                unread:
                    instr->fusion = readFusion(items, ip, size);
                    if (isAddAssign(instr->fusion) || instr->fusion == kFusionStepJumpUp ||
                        isCompareJump(instr->fusion)) {
                        const DecodedInstr d = decodeAt(items, ip, size, instr->fusion);
                        if (d.op != kDecodedRecord) {
                            DecodedInstr* const decoded = code->decoded(size);
                            decoded[ip] = d;
                            // A loop's test decodes the jump back with it.
                            if (d.op >= kDecodedCompare) decoded[d.exit - 1] = decodedJumpBack(ip);
                            instr->fusion = kFusionDecoded;
                        }
                    }
                    continue;  // the same instruction, read
                decodedSeq : {
                    // The sequence and those that follow it run from their
                    // decoded entries while the debugger does not watch;
                    // one that does not fit its operands runs as its
                    // records' sequence.
                    const DecodedInstr* decoded = code->decoded(size);
                    if ((stepMode & kStepAsk) == 0) {
                        const DecodedEnd end = runDecoded(decoded, ip, current);
                        ip = end.at;
                        if (end.how == DecodedEnd::kStopped) return stoppedAt();
                        if (end.how == DecodedEnd::kLeft) VUN_NEXT_SEQUENCE();
                        instr = static_cast<VunInstr*>(items[ip]);
                    }
                    goto* kSequences[decoded[ip].fusion];
                }
#define VUN_COMPARE_JUMP_SEQUENCE(op)                                                             \
    {                                                                                             \
        Value* const a = inlinePushed(this, instr);                                               \
        if (!compareJump(a, false, a != nullptr ? inlinePushed(this, record(1)) : nullptr, false, \
                         op)) {                                                                   \
            goto unfused;                                                                         \
        }                                                                                         \
        if (stopsBack(current)) return stoppedAt();                                               \
        VUN_NEXT_SEQUENCE();                                                                      \
    }
#define VUN_COMPARE_LOCAL_JUMP_SEQUENCE(op)                                                   \
    {                                                                                         \
        if (!compareJump(frameLocalPushed(this, instr), false, record(1)->operand, true, op)) \
            goto unfused;                                                                     \
        if (stopsBack(current)) return stoppedAt();                                           \
        VUN_NEXT_SEQUENCE();                                                                  \
    }
                // A sequence of a "local" kind reads its local and its
                // constant integer without asking what they are.
                compareEqJumpSeq:
                    VUN_COMPARE_JUMP_SEQUENCE(OcCondEq);
                compareLsJumpSeq:
                    VUN_COMPARE_JUMP_SEQUENCE(OcCondLs);
                compareGtJumpSeq:
                    VUN_COMPARE_JUMP_SEQUENCE(OcCondGt);
                compareLseJumpSeq:
                    VUN_COMPARE_JUMP_SEQUENCE(OcCondLse);
                compareGteJumpSeq:
                    VUN_COMPARE_JUMP_SEQUENCE(OcCondGte);
                compareEqJumpLocalSeq:
                    VUN_COMPARE_LOCAL_JUMP_SEQUENCE(OcCondEq);
                compareLsJumpLocalSeq:
                    VUN_COMPARE_LOCAL_JUMP_SEQUENCE(OcCondLs);
                compareGtJumpLocalSeq:
                    VUN_COMPARE_LOCAL_JUMP_SEQUENCE(OcCondGt);
                compareLseJumpLocalSeq:
                    VUN_COMPARE_LOCAL_JUMP_SEQUENCE(OcCondLse);
                compareGteJumpLocalSeq:
                    VUN_COMPARE_LOCAL_JUMP_SEQUENCE(OcCondGte);
#undef VUN_COMPARE_JUMP_SEQUENCE
#undef VUN_COMPARE_LOCAL_JUMP_SEQUENCE
                sumSeq : {
                    Value* const a = inlinePushed(this, instr);
                    if (!sum(a, a != nullptr ? inlinePushed(this, record(1)) : nullptr, false))
                        goto unfused;
                    VUN_NEXT_SEQUENCE();
                }
                sumLocalSeq:
                    if (!sum(frameLocalPushed(this, instr), record(1)->operand, true)) goto unfused;
                    VUN_NEXT_SEQUENCE();
                stepJumpSeq : {
                    IntValue* counter = countingStep(instr);
                    if (counter == nullptr) goto unfused;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    // A counting loop jumps back to its test: when that is
                    // a compare-and-jump sequence, it runs here, reading
                    // the counter it pushes first without a look-up when
                    // that is the counter just stepped.
                    if (static_cast<unsigned>(ip) >= static_cast<unsigned>(current))
                        VUN_NEXT_SEQUENCE();
                    const VunInstr* head = static_cast<const VunInstr*>(items[ip]);
                    if (!isCompareJump(head->fusion)) VUN_NEXT_SEQUENCE();
                    const bool same = head->kind != BcPushOperand &&
                                      head->operand == instr->operand &&
                                      !counter->hasFlag(kFlagReference);
                    current = ip;
                    Value* const a = same ? counter : inlinePushed(this, head);
                    Value* const b = a != nullptr ? inlinePushed(this, record(1)) : nullptr;
                    if (compareJump(a, same, b, false,
                                    static_cast<const VunInstr*>(items[ip + 2])->opCode) &&
                        stopsBack(current)) {
                        return stoppedAt();
                    }
                    VUN_NEXT_SEQUENCE();
                }
                stepJumpUpSeq : {
                    // The counting step of `stepJumpSeq`, and the loop's test
                    // read with it (`isCountingTestAt`): unless the counter
                    // is passed by reference, the test compares it, just
                    // stepped, without reading the variable again.
                    IntValue* counter = countingStep(instr);
                    if (counter == nullptr) goto unfused;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    if (counter->hasFlag(kFlagReference)) VUN_NEXT_SEQUENCE();
                    current = ip;
                    if (compareJump(counter, true, inlinePushed(this, record(1)), false,
                                    OcCondLse) &&
                        stopsBack(current)) {
                        return stoppedAt();
                    }
                    VUN_NEXT_SEQUENCE();
                }
                knownParamSeq : {
                    // The default is not wanted once the parameter has a
                    // value of a known type.
                    Value* now = directValue(this, instr->operand);
                    if (now == nullptr || now->type() == VTUnknown ||
                        inlinePushed(this, record(1)) == nullptr ||
                        stack->capacity - stack->count < 2) {
                        goto unfused;
                    }
                    ip += 3;
                    VUN_NEXT_SEQUENCE();
                }
                addAssignSeq : {
                    // The sequence pushes the value of its own global first.
                    Value* v =
                        plainValue(static_cast<GlobalVariableValue*>(instr->operand)->heldValue());
                    Value* x = v != nullptr ? inlinePushed(this, record(2)) : nullptr;
                    if (x == nullptr || stack->capacity - stack->count < 3 ||
                        !addInPlace(static_cast<GlobalVariableValue*>(instr->operand), v, x,
                                    record(3)->opCode == OcSub, this)) {
                        goto unfused;
                    }
                    ip += 5;
                    VUN_NEXT_SEQUENCE();
                }
                // A call the loop runs itself takes its function and its
                // argument straight from the pushes, which run only when it
                // is another call; a value the body of a call made in this
                // loop returns goes straight to the call's end. The calls
                // and returns that follow, and what lies between them in
                // their bodies, run there too (`runCalls`), under a budget
                // too: each call they begin spends one operation.
                call0Seq:
                call1Seq:
                callSumSeq:
                callSumLocalSeq:
                returnSeq:
                returnLocalSeq : {
                    if (stepMode & kStepAsk) goto unfused;
                    const CallsEnd end = runCalls(ip, current, ended, callInstr);
                    ip = end.at;
                    if (end.how == CallsEnd::kGoOn) VUN_NEXT_SEQUENCE();
                    if (end.how == CallsEnd::kStopped) return stoppedAt();
                    if (end.how == CallsEnd::kUnfit) {
                        instr = static_cast<VunInstr*>(items[ip]);
                        current = ip;
                        goto unfused;
                    }
                    instr = callInstr;
                    step = ended != 0 ? OpStep::CheckAt : OpStep::Fail;
                    if (quietAfterCallEnd(ended)) {
                        ip = pc;
                        VUN_NEXT_SEQUENCE();
                    }
                    goto afterStep;
                }
                // A method of a script class instance that a variable
                // holds: its context is entered and its call begun as the
                // call of a plain function in the loop, without the
                // records' pushes and look-up; the body runs here. Under a
                // budget the call spends one operation as it begins, as a
                // call the loop runs itself does.
                methodCallSeq:
                    if (stepMode != 0) {
                        if (stepMode & kStepAsk) goto unfused;
                        if (budgetEnds()) return stoppedAt();
                    }
                    if (!startMethodCall(instr, ip, current)) goto unfused;
                    ip = pc;
                    VUN_NEXT_SEQUENCE();
                // The same with the push of the global the result is
                // assigned to: the call's result goes straight into it when
                // the call runs no frame. Under a budget or the debugger,
                // and for any call that does not begin here, the push runs
                // as its record and the call's sequence follows.
                assignedMethodCallSeq:
                    if (stepMode != 0 || !startAssignedMethodCall(instr, ip, current)) goto unfused;
                    ip = pc;
                    VUN_NEXT_SEQUENCE();
                // An element of a plain collection that a variable holds,
                // read by an integer, into a variable: read and stored
                // without the records' pushes, or handed to the
                // assignment's own record.
                elementAssignSeq : {
                    if (stepMode & kStepAsk) goto unfused;
                    const int next = readElementInto(ip, current);
                    if (next < 0) goto unfused;
                    ip = next;
                    VUN_NEXT_SEQUENCE();
                }
                // Pushes up to a call of a built-in, and what follows a
                // quiet end of that call in the line: the records run
                // while the debugger or a budget watches, so that they see
                // every instruction and operation as ever.
                builtinCallSeq : {
                    if (stepMode != 0) goto unfused;
                    const BuiltinCallsEnd end = runBuiltinCalls(ip, current);
                    if (end.how == BuiltinCallsEnd::kUnfit) goto unfused;
                    ip = end.at;
                    if (end.how == BuiltinCallsEnd::kGoOn) VUN_NEXT_SEQUENCE();
                    instr = end.call;
                    step = end.step;
                    goto afterStep;
                }
                // The step of a `for x in set` loop: the variable's push
                // as its inline case makes it, then the general steps of
                // the operation; when the set gave its next item and
                // nothing waits (no stop, no interrupt, the same code
                // list), the next sequence follows at once, as after the
                // loop's own jumps.
                forInNextSeq:
                    if (stepMode != 0 || stack->count >= stack->capacity) goto unfused;
                    pushHere(instr->operand);
                    instr = static_cast<VunInstr*>(items[++ip]);
                    current = ip;
                    pc = ip;
                    cursor = &code->items[ip];
                    errorFlag = 0;
                    curFlags = static_cast<short>(instr->flags);
                    step = controlOp(instr);
                    if (stopFlag == 0 && sigQuit == 0 && code->items == items &&
                        static_cast<unsigned>(code->count) == size) {
                        if (step == OpStep::Jump) {
                            ip = pc;
                            VUN_NEXT_SEQUENCE();
                        }
                        if (step == OpStep::Next) {
                            ip = ++pc;
                            VUN_NEXT_SEQUENCE();
                        }
                    }
                    goto afterStep;
                }
            unfused:
                if (instr->kind == BcPushOperand) {
                    if ((instr->flags & VunInstr::kUnlink) == 0) {
                        pushHere(instr->operand);
                        ++ip;
                        continue;
                    }
                } else if (instr->kind == BcPushValue || instr->kind == BcPushVariable) {
                    if (Value* v = plainHeldValue(this, instr)) {
                        pushHere(v);
                        ++ip;
                        continue;
                    }
                }
            } else {
                // The verifier keeps code read from files balanced; code that
                // would still take values the stack does not hold is stopped.
                if (stack->count < opNeeds(instr->opCode)) return belowBase();
                switch (instr->opCode) {
                // ---- operators on numbers ----
                case OcEq:
                    if (stack->items[stack->count - 1] == stack->items[stack->count - 2]) {
                        replaceTop(sharedLogical(true));
                        ++ip;
                        continue;
                    }
                    [[fallthrough]];
                case OcAdd:
                case OcSub:
                case OcBitAnd:
                case OcBitOr:
                case OcShl:
                case OcShr:
                case OcLs:
                case OcGt:
                case OcLse:
                case OcGte:
                case OcNeq: {
                    const int opCode = instr->opCode;
                    Value* right = stack->items[stack->count - 1];
                    Value* left = stack->items[stack->count - 2];
                    long number;
                    bool logical;
                    if (isPlainInt(left) && isPlainInt(right) &&
                        fastBinary(opCode, plainInt(left), plainInt(right), number, logical)) {
                        replaceTop(logical ? sharedLogical(number != 0)
                                           : intResultHere(static_cast<int>(number)));
                        ++ip;
                        continue;
                    }
                    if (Value* result = numberResult(opCode, left, right)) {
                        replaceTop(result);
                        ++ip;
                        continue;
                    }
                    break;
                }
                case OcCondEq:
                case OcCondLs:
                case OcCondGt:
                case OcCondLse:
                case OcCondGte: {
                    Value* right = stack->items[stack->count - 1];
                    Value* left = stack->items[stack->count - 2];
                    if (isPlainInt(left) && isPlainInt(right)) {
                        condition = fastCondition(instr->opCode, plainInt(left), plainInt(right));
                    } else if (isWholeNumber(numberKind(left)) &&
                               isWholeNumber(numberKind(right))) {
                        condition = fastCondition(instr->opCode, integerOperand(left),
                                                  integerOperand(right));
                    } else {
                        break;
                    }
                    stack->count -= 2;
                    left->release();
                    right->release();
                    ++ip;
                    continue;
                }

                // ---- jumps ----
                case OcJump:
                    ip = instr->arg;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    continue;
                case OcPopJumpIfTrue:
                case OcPopJumpIfFalse: {
                    Value* v = stack->top();
                    if (!isNumberOrLogical(v)) break;
                    const bool jump =
                        (integerOperand(v) != 0) == (instr->opCode == OcPopJumpIfTrue);
                    --stack->count;
                    v->release();
                    ip = jump ? instr->arg : ip + 1;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    continue;
                }
                case OcJumpIfTrue:
                case OcJumpIfFalse:
                    ip = topSays(stack->top(), instr->opCode == OcJumpIfTrue) ? instr->arg : ip + 1;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    continue;
                case OcJumpIfCond:
                    ip = condition ? instr->arg : ip + 1;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    continue;
                case OcJumpIfNotCond:
                    ip = condition ? ip + 1 : instr->arg;
                    if (interruptedBack(current) || budgetEnds()) return stoppedAt();
                    continue;

                // ---- no operations ----
                case OcNop102:
                case OcNop:
                case OcNop120:
                case OcNop121: ++ip; continue;

                // ---- a number into a global variable, the counting step ----
                case OcAssign:
                    if (storeOnTopSameType(stack, this)) {
                        ++ip;
                        continue;
                    }
                    break;
                case OcAssignIfUnknown: {
                    // A parameter's default is not wanted once the parameter has a
                    // value of a known type.
                    Value* target = stack->items[stack->count - 2];
                    Value* now = directValue(this, target);
                    if (now != nullptr && now->type() != VTUnknown) {
                        Value* value = stack->items[stack->count - 1];
                        stack->count -= 2;
                        target->release();
                        value->release();
                        ++ip;
                        continue;
                    }
                    break;
                }
                // ---- the end of a body ----
                case OcReturnValue:
                    // A value of no known type is warned about on the general path.
                    if (stack->count == 0 || stack->items[stack->count - 1]->type() == VTUnknown) {
                        break;
                    }
                    [[fallthrough]];
                case OcEnd:
                    // The run ends past the list, as the general path and the
                    // check point end it, when no debugger watches.
                    if (stepMode & kStepAsk) break;
                    if (loopCallCount == loopCallBase) return endOfBodyHere(instr);
                    // The body of a call made in this loop: the call ends and
                    // its caller goes on.
                    markEndOfCallBody(instr);
                    instr = backToCaller(current);
                    ended = leaveLoopCall(1);
                    step = ended != 0 ? OpStep::CheckAt : OpStep::Fail;
                    if (quietAfterCallEnd(ended)) {
                        ip = pc;
                        continue;
                    }
                    goto afterStep;

                // ---- a call, when the debugger does not watch ----
                case OcCall:
                case OcCall2: {
                    // Under a budget a call spends one operation as it
                    // begins, where the general path spends it at the check
                    // point after the call: an endless recursion ends too.
                    if (stepMode != 0) {
                        if (stepMode & kStepAsk) break;
                        if (budgetEnds()) return stoppedAt();
                    }
                    // The general path's entry, with the stop flag known clear.
                    pc = ip;
                    cursor = &code->items[ip];
                    errorFlag = 0;
                    curFlags = static_cast<short>(instr->flags);
                    if (instr->fusion != kCallNotInLoop && enterLoopCall(instr)) {
                        // The body runs here, from its first instruction.
                        ip = pc;
                        continue;
                    }
                    step = runFunction(curFlags, pc, false) ? OpStep::CheckAt : OpStep::Fail;
                    if (step == OpStep::CheckAt && quietAfterCall()) {
                        ip = pc;
                        continue;
                    }
                    goto afterStep;
                }

                // ---- an element of a plain collection, a field by name ----
                case OcIndex: {
                    // A position, or a name on an instance: others (keys of
                    // a dictionary) go to the general read at once.
                    if ((stepMode & kStepAsk) != 0 ||
                        (!isPlainInt(stack->items[stack->count - 1]) &&
                         !stack->items[stack->count - 2]->hasFlag(kFlagClassInstance))) {
                        break;
                    }
                    const int read = indexInLoop(instr, ip);
                    if (read < 0) break;
                    if (read > 0) {
                        ++ip;
                        continue;
                    }
                    // A release may have run code: the general steps' end,
                    // from the state they ran it in (`pc` at the read).
                    step = OpStep::Next;
                    goto afterStep;
                }

                // ---- `this`, and the update of a field it starts ----
                case OcThis: {
                    if ((stepMode & kStepAsk) != 0 || instr->fusion == kFusionNone) break;
                    const int taken = thisFieldUpdate(instr, ip);
                    if (taken == 0) break;
                    ip += taken + 1;
                    continue;
                }

                // ---- a method call on the value an expression left ----
                case OcTempCopy: {
                    // Not under a budget or the debugger: the records' own
                    // steps count and show the call.
                    if (stepMode != 0 || instr->fusion == kFusionNone) break;
                    if (instr->fusion == kFusionUnread) {
                        const auto record = [&](unsigned k) {
                            return static_cast<const VunInstr*>(items[ip + k]);
                        };
                        instr->fusion = isMethodCallTail(record, size - static_cast<unsigned>(ip))
                                            ? kFusionMethodCall
                                            : kFusionNone;
                        if (instr->fusion == kFusionNone) break;
                    }
                    if (!startMethodCallOnTop(ip, current)) break;
                    ip = pc;
                    continue;
                }

                // ---- the end of a method call's context ----
                case OcLeaveContext: {
                    const int left = leaveMethodContext(ip);
                    if (left < 0) break;
                    if (left > 0) {
                        ip += 2;
                        // `r = o.M(...)`: the result's store into a global
                        // follows; its inline case runs here at once (any
                        // other store, at its own turn).
                        if (static_cast<unsigned>(ip) >= size) continue;
                        instr = static_cast<VunInstr*>(items[ip]);
                        if (instr->kind == BcOperation && instr->opCode == OcAssign &&
                            stack->count >= 2 && storeOnTopSameType(stack, this)) {
                            ++ip;
                        }
                        continue;
                    }
                    // A release may have run code: the check point after
                    // the clean-up block's end, as its general steps take it.
                    pc = ip + 2;
                    step = OpStep::CheckAt;
                    goto afterStep;
                }

                case OcLoopStep: {
                    Value* var = stack->top();
                    if (stepPlainCounter(var)) {
                        --stack->count;
                        var->release();
                        ++ip;
                        continue;
                    }
                    break;
                }
                default: break;
                }
            }

            // A fast path that does not fit goes on to the general switch.
            break;
        }
        pc = ip;

        if (stopFlag) return stopped();
        cursor = &code->items[pc];
        switch (instr->kind) {
        case BcPushOperand:
            if (instr->flags & VunInstr::kUnlink) instr->operand->Unlink(this);
            push(instr->operand);
            ++pc;
            if (stopFlag) return stopped();
            continue;
        case BcPushValue:
        case BcPushVariable:
            // Reading a property runs its method, which may quit.
            pushVariable(instr);
            ++pc;
            if (stopFlag) return stopped();
            continue;
        case BcOperation: break;
        default:
            vun_wrer("unknown instruction type '%d'\n", static_cast<int>(instr->kind));
            return 0;
        }

        errorFlag = 0;
        curFlags = static_cast<short>(instr->flags);
        opCode = instr->opCode;
        // Off the inline cases, an operation goes to the handler of its family.
        switch (opFamily(opCode)) {
        // ---- operators, off their fast paths ----
        case OpFamily::Operator: step = operatorOp(instr); break;

        // ---- jumps on values that are not numbers; the jump table ----
        case OpFamily::Jump: {
            // The other jumps always finish in the inline cases.
            if (opCode != OcPopJumpIfTrue && opCode != OcPopJumpIfFalse) {
                step = controlOp(instr);
                break;
            }
            // Popped after the test, so that a test that throws leaves the
            // value to the cut-back.
            Value* v = valueStack->top();
            const bool jump = isTrue(v, this) == (opCode == OcPopJumpIfTrue);
            --valueStack->count;
            v->release();
            pc = jump ? instr->arg : pc + 1;
            if (stepMode & kStepBudget) spendOperation();
            if (stopFlag || interruptedBack(current)) return stopped();
            continue;
        }

        // ---- assignments ----
        case OpFamily::Assign: step = assignOp(instr); break;

        // ---- indexes, attributes, sizes, inline conversions ----
        case OpFamily::Index: step = indexOp(instr); break;

        // ---- conditions, control flow, loops, blocks, ends of runs ----
        case OpFamily::Compare:
        case OpFamily::Control:
        case OpFamily::End: step = controlOp(instr); break;

        // ---- calls ----
        case OpFamily::Call:
            step = runFunction(curFlags, pc, opCode == OcCallBase) ? OpStep::CheckAt : OpStep::Fail;
            break;

        // ---- contexts, temporaries, pointers, the pipe ----
        case OpFamily::Context: step = contextOp(instr); break;

        // ---- a number without an operation ----
        case OpFamily::Unused:
            // It ends the run: its error action could lead back to it.
            vun_wrer("illegal instruction code %d\n", opCode);
            pc = -1;
            return 0;

        // ---- everything else: the rare-operation dispatcher ----
        default: step = performInstr(opCode, curFlags, pc) ? OpStep::CheckAt : OpStep::Fail; break;
        }

    afterStep:
        switch (step) {
        case OpStep::Next:
            ++pc;
            if (stopFlag) return stopped();
            continue;
        case OpStep::Jump:
            if (stepMode & kStepBudget) spendOperation();
            if (stopFlag || interruptedBack(current)) return stopped();
            continue;
        case OpStep::Check: ++pc; break;
        case OpStep::CheckAt: break;
        case OpStep::Fail: break;
        case OpStep::Abort: return 0;
        case OpStep::End: return 1;
        }
        const int result = finishStep(*activeFrame, instr, step == OpStep::Fail);
        if (result >= 0) return result;
    }
}

#undef VUN_NEXT_SEQUENCE

// Each decoded sequence does what its records' sequence in `runLoop` does
// (`addAssignSeq`, `stepJumpUpSeq`, and for locals the records' own cases),
// on operands and targets read once, and dispatches the next entry itself
// through the one table. It cannot fail and calls nothing that reads the
// cursor, so like the inline cases it leaves `pc` and `cursor` to the loop
// and sets `current` as they do. The loop calls it only while neither the
// debugger nor a budget watches.
Interpreter::DecodedEnd Interpreter::runDecoded(const DecodedInstr* decoded, int ip, int& current) {
    // The sequences push nothing: the room their pushes would need (three
    // at most) is measured once. Without it the records' sequence runs and
    // fails as ever.
    if (valueStack->capacity - valueStack->count < 3) {
        current = ip;
        return {ip, DecodedEnd::kUnfit};
    }
    // The running frame's cells, which nothing here adds or removes.
    const VunStack<Value*>* locals = localStack;
    Value* const* const frame = locals->items + locals->frameBase;
    const auto frameCells = static_cast<unsigned>(locals->count - locals->frameBase);
    // What the local in the frame cell `slot` holds (null without its cell).
    const auto local = [&](int32_t slot) -> Value* {
        return static_cast<unsigned>(slot) < frameCells ? frame[slot] : nullptr;
    };
    // An interrupt, or the end of an operation budget, stops the run at a
    // jump back (`jumpAt`, which becomes `current`): under a budget each
    // jump back spends one operation, as the records' jumps do, so that a
    // host running untrusted text under a budget runs these entries too.
    // Each pass reads one flag, as without a budget: the interrupt flag, or
    // under a budget a flag that is always set, which leads every jump back
    // to the budget.
    static const volatile sig_atomic_t kAlwaysSet = 1;
    const volatile sig_atomic_t* const stopWord =
        (stepMode & kStepBudget) != 0 ? &kAlwaysSet : &sigQuit;
    const auto stopsAtJumpBack = [&](int jumpAt) {
        if (*stopWord == 0) [[likely]]
            return false;
        current = jumpAt;
        if (sigQuit != 0) return true;
        spendOperation();
        return stopFlag != 0;
    };
    // A number compared, read from a variable: a plain integer that stands
    // for no other value, or none.
    const auto plainIntOf = [](Value* held) -> Value* {
        return held != nullptr && isPlainInt(held) && !held->hasFlag(kFlagReference) ? held
                                                                                     : nullptr;
    };
    // One label per sequence and form of its operand `b` (`DecodedFrom`).
#define VUN_DECODED_FORMS(label) &&label##Constant, &&label##Global, &&label##Local
    static void* const kDecoded[] = {
        &&left,
        &&left,
        &&jumpBack,
        VUN_DECODED_FORMS(addAssign),
        VUN_DECODED_FORMS(subAssign),
        VUN_DECODED_FORMS(addAssignLocal),
        VUN_DECODED_FORMS(subAssignLocal),
        VUN_DECODED_FORMS(stepUp),
        VUN_DECODED_FORMS(stepUpLocal),
        VUN_DECODED_FORMS(compare),
        VUN_DECODED_FORMS(compareLocal),
        &&left,
    };
#undef VUN_DECODED_FORMS
    static_assert(sizeof(kDecoded) / sizeof(kDecoded[0]) == kDecodedOps);
    // The entry being run; its index is worked out on the way out only.
    const DecodedInstr* d = decoded + ip;
    const auto at = [&](const DecodedInstr* e) { return static_cast<int>(e - decoded); };
    Value* v;
    Value* x;
    IntValue* counter;
    // The counting step this run last went on from to its body: when the
    // run comes back to it, each entry of the body ran its own tests once
    // (`repeatBody`).
    const DecodedInstr* bodyRan = nullptr;
    // The counting step whose body the run found it cannot repeat that way.
    const DecodedInstr* notRepeated = nullptr;
    // The entry at the end of the list is unread: it leads back to the loop,
    // which ends the run, without a test of its own here. `current` is set
    // on the way out.
#define VUN_NEXT_DECODED() \
    { goto* kDecoded[d->op]; }
    VUN_NEXT_DECODED();
left:
    current = at(d);
    return {current, DecodedEnd::kLeft};
unfit:
    current = at(d);
    return {current, DecodedEnd::kUnfit};
    // A number pushed takes neither a link nor a reference: the kinds the
    // sum takes leave out links, the flags of `v` references. A constant
    // is never null (`decodeAt`). The common case (a number nobody else
    // holds takes the sum) runs straight on to the next dispatch.
#define VUN_DECODED_GLOBAL_SUM(subtract)                                               \
    {                                                                                  \
        if (v != nullptr && !x->hasFlag(kFlagReference) &&                             \
            addInPlace(static_cast<GlobalVariableValue*>(d->a), v, x, subtract, this)) \
            [[likely]] {                                                               \
            d += 5;                                                                    \
            VUN_NEXT_DECODED();                                                        \
        }                                                                              \
        goto unfit;                                                                    \
    }
    // The assignment to a local of a number of the held kind, which nothing
    // watches, keeps the held number's marks on the result: the number
    // taking it in place keeps its own.
#define VUN_DECODED_LOCAL_SUM(subtract)                                               \
    {                                                                                 \
        if (v != nullptr && !x->hasFlag(kFlagReference) && takesSumInPlace(v) &&      \
            static_cast<const LocalVariableValue*>(d->a)->changeHandler == nullptr && \
            sumInPlace(v, x, subtract)) [[likely]] {                                  \
            d += 5;                                                                   \
            VUN_NEXT_DECODED();                                                       \
        }                                                                             \
        goto unfit;                                                                   \
    }
    // The counting step's end, once `counter` (null: the records' step
    // runs) and the limit `x` were read: the jump back and the test.
    // Unless the counter is passed by reference, the test compares it, just
    // stepped, without reading the variable again. The limit `x` was read
    // after the step, which may have been its own (a constant is a plain
    // integer, `decodeAt`); without one the test's records run. The body
    // follows the test. The targets are worked out only where the run goes.
#define VUN_DECODED_STEPPED()                                                             \
    {                                                                                     \
        if (counter == nullptr) [[unlikely]]                                              \
            goto unfit;                                                                   \
        const DecodedInstr* const step = d;                                               \
        const bool tested = x != nullptr && !counter->hasFlag(kFlagReference);            \
        const bool goesOn = tested && counter->value() <= plainInt(x);                    \
        if (stopsAtJumpBack(at(step) + 2)) [[unlikely]]                                   \
            return {step->target, DecodedEnd::kStopped};                                  \
        if (!tested) [[unlikely]] {                                                       \
            d = decoded + step->target;                                                   \
            VUN_NEXT_DECODED();                                                           \
        }                                                                                 \
        condition = goesOn;                                                               \
        if (goesOn) [[likely]] {                                                          \
            if (step == bodyRan) goto repeatBody;                                         \
            if (step != notRepeated) bodyRan = step;                                      \
            d = decoded + step->body;                                                     \
            VUN_NEXT_DECODED();                                                           \
        }                                                                                 \
        d = decoded + step->exit;                                                         \
        if ((step->flags & DecodedInstr::kBackward) && stopsAtJumpBack(step->target + 3)) \
            return {at(d), DecodedEnd::kStopped};                                         \
        VUN_NEXT_DECODED();                                                               \
    }
    // The three forms of a sequence each read `b` (into `into`) in their
    // own way after `read`, then run the rest of the sequence, `rest`, each
    // a copy of its own: a form that ran into a shared tail would take one
    // more jump per pass, and the tail's branches would be foretold for
    // all three forms at once. A variable's value goes through `held`,
    // whose null leads to `none`.
#define VUN_DECODED_OPERAND(label, read, into, held, rest, none)       \
    label##Constant : read;                                            \
    into = d->b;                                                       \
    if (into == nullptr) __builtin_unreachable();                      \
    rest;                                                              \
    label##Global : read;                                              \
    into = held(static_cast<GlobalVariableValue*>(d->b)->heldValue()); \
    if (into == nullptr) [[unlikely]]                                  \
        none;                                                          \
    rest;                                                              \
    label##Local : read;                                               \
    into = held(local(d->bSlot));                                      \
    if (into == nullptr) [[unlikely]]                                  \
        none;                                                          \
    rest;
    VUN_DECODED_OPERAND(addAssign, v = static_cast<GlobalVariableValue*>(d->a)->heldValue(), x, ,
                        VUN_DECODED_GLOBAL_SUM(false), goto unfit)
    VUN_DECODED_OPERAND(subAssign, v = static_cast<GlobalVariableValue*>(d->a)->heldValue(), x, ,
                        VUN_DECODED_GLOBAL_SUM(true), goto unfit)
    VUN_DECODED_OPERAND(addAssignLocal, v = local(d->aSlot), x, , VUN_DECODED_LOCAL_SUM(false),
                        goto unfit)
    VUN_DECODED_OPERAND(subAssignLocal, v = local(d->aSlot), x, , VUN_DECODED_LOCAL_SUM(true),
                        goto unfit)
    VUN_DECODED_OPERAND(stepUp,
                        counter = stepHeldInt(static_cast<GlobalVariableValue*>(d->a)->heldValue()),
                        x, plainIntOf, VUN_DECODED_STEPPED(), (void)0)
    VUN_DECODED_OPERAND(stepUpLocal, counter = stepHeldInt(local(d->aSlot)), x, plainIntOf,
                        VUN_DECODED_STEPPED(), (void)0)
    VUN_DECODED_OPERAND(compare,
                        v = plainIntOf(static_cast<GlobalVariableValue*>(d->a)->heldValue()), x,
                        plainIntOf, goto compared, goto unfit)
    VUN_DECODED_OPERAND(compareLocal, v = plainIntOf(local(d->aSlot)), x, plainIntOf, goto compared,
                        goto unfit)
#undef VUN_DECODED_OPERAND
#undef VUN_DECODED_GLOBAL_SUM
#undef VUN_DECODED_LOCAL_SUM
#undef VUN_DECODED_STEPPED
compared:
    // Both sides are plain integers (a constant is one, `decodeAt`); the
    // test's two targets follow it.
    if (v == nullptr) goto unfit;
    condition = fastCondition(d->compare, plainInt(v), plainInt(x));
    d = decoded + (condition ? d->body : d->exit);
    VUN_NEXT_DECODED();
    // The passes of a counting loop whose body ran once in this run, each
    // sum from its own entry, and came back to the step (`counter`, the
    // limit `x`, both just read, and the test passed). Nothing but these
    // entries runs here, and they change numbers in place only: what the
    // entries tested on the first pass (which value each variable holds,
    // that nobody else holds it, its flags, a change handler, the counter
    // and the limit) stays true, so the passes run the numbers alone, in the
    // entries' order. The variable last summed into is already the current
    // object of its type. A sum or a step that does not fit its number, a
    // stop at the jump back, or the end of the loop leave as the entries do.
repeatBody : {
    const DecodedInstr* const step = d;
    const DecodedInstr* const body = decoded + step->body;
    // The sums' numbers and signs, read once (a longer body, or one of
    // other entries, goes on from its entries).
    constexpr int kRepeatedSums = 4;
    Value* sums[kRepeatedSums];
    Value* added[kRepeatedSums];
    bool subtracts[kRepeatedSums];
    GlobalVariableValue* globals[kRepeatedSums];  // the global summed into, or null
    int n = 0;
    for (const DecodedInstr* e = body; e != step; e += 5, ++n) {
        if (n == kRepeatedSums || e > step || e->op < kDecodedAddAssign ||
            e->op >= kDecodedStepUp) {
            notRepeated = step;
            bodyRan = nullptr;
            d = body;
            VUN_NEXT_DECODED();
        }
        const int op = e->op;
        const int rel = op - kDecodedAddAssign;
        const int form = rel % kFromKinds;
        const int kind = rel / kFromKinds;
        globals[n] = kind >= 2 ? nullptr : static_cast<GlobalVariableValue*>(e->a);
        sums[n] = kind >= 2 ? local(e->aSlot) : globals[n]->heldValue();
        added[n] = form == kFromConstant ? e->b
                   : form == kFromGlobal ? static_cast<GlobalVariableValue*>(e->b)->heldValue()
                                         : local(e->bSlot);
        subtracts[n] = (kind & 1) != 0;
    }
    // The step and the test of one pass: false at the loop's end; the
    // step that does not fit and the stop leave from here.
#define VUN_REPEATED_STEP()                                               \
    {                                                                     \
        int stepped;                                                      \
        if (__builtin_add_overflow(counter->value(), 1, &stepped)) {      \
            d = step;                                                     \
            goto unfit;                                                   \
        }                                                                 \
        counter->setInt(stepped);                                         \
        if (*stopWord != 0 && stopsAtJumpBack(at(step) + 2)) [[unlikely]] \
            return {step->target, DecodedEnd::kStopped};                  \
        if (stepped > plainInt(x)) break;                                 \
    }
    if (n == 1) {
        // One sum, the common body, with its numbers held here.
        Value* const sum = sums[0];
        Value* const addend = added[0];
        const bool subtract = subtracts[0];
        for (;;) {
            if (!sumInPlace(sum, addend, subtract)) [[unlikely]] {
                d = body;
                goto unfit;
            }
            VUN_REPEATED_STEP()
        }
    } else {
        for (;;) {
            for (int k = 0; k < n; ++k) {
                if (!sumInPlace(sums[k], added[k], subtracts[k])) [[unlikely]] {
                    // The globals summed into on this pass are the current
                    // objects of their types, as their entries leave them.
                    for (int j = 0; j < k; ++j) {
                        if (globals[j] != nullptr) currentObjects[sums[j]->type()] = globals[j];
                    }
                    d = body + 5 * k;
                    goto unfit;
                }
            }
            VUN_REPEATED_STEP()
        }
    }
#undef VUN_REPEATED_STEP
    condition = 0;
    d = decoded + step->exit;
    if ((step->flags & DecodedInstr::kBackward) && stopsAtJumpBack(step->target + 3))
        return {at(d), DecodedEnd::kStopped};
    VUN_NEXT_DECODED();
}
jumpBack : {
    const DecodedInstr* const jump = d;
    d = decoded + jump->target;
    if (stopsAtJumpBack(at(jump))) return {at(d), DecodedEnd::kStopped};
    VUN_NEXT_DECODED();
}
#undef VUN_NEXT_DECODED
}

Interpreter::BuiltinCallsEnd Interpreter::runBuiltinCalls(int ip, int& current) {
    void* const* const items = code->items;
    const auto size = static_cast<unsigned>(code->count);
    VunStack<Value*>* const stack = valueStack;
    const auto record = [&](int k) { return static_cast<VunInstr*>(items[k]); };
    // The pushes, each read as its inline case reads it, go into the free
    // slots above the top and count only once all were read: a push that
    // its inline case does not take (a link, a reference, a variable
    // without a value) or a full stack leaves the whole line to the
    // records, with nothing done. The records up to the call are pushes
    // and no-operations (`isBuiltinCallSequence`).
    const int base = stack->count;
    int n = 0;
    int at = ip;
    for (;; ++at) {
        const VunInstr* r = record(at);
        if (r->kind == BcOperation) {
            if (isInlineNop(r)) continue;
            break;
        }
        Value* const v = inlinePushed(this, r);
        if (v == nullptr || base + n >= stack->capacity) {
            current = ip;
            return {ip, BuiltinCallsEnd::kUnfit, OpStep::Next, nullptr};
        }
        stack->items[base + n++] = v;
    }
    for (int k = 0; k < n; ++k) stack->items[base + k]->addRef();
    stack->count = base + n;
    // Whether the call's check point has nothing to do, as `runLoop`'s
    // `quietAfterCall` tells it: the records that follow run here too.
    const auto quiet = [&] {
        return errorFlag == 0 && stopFlag == 0 && (stepMode & kStepAsk) == 0 && pc != -1 &&
               quietAfterQuietEnd() && pendingCutBack < 0 && pendingPcOut == kNoPcOut &&
               code->items == items && static_cast<unsigned>(code->count) == size;
    };
    // Whether the call at the top of the stack takes the general path in
    // the loop's call case too: its function, below the nearest argument
    // marker, is no plain script function (`enterLoopCall`).
    const auto generalCall = [&] {
        const int top = stack->count;
        for (int k = 0; k <= LoopCall::kArgs && top - k >= 2; ++k) {
            if (isArgMarker(stack->items[top - 1 - k]))
                return !isPlainScriptFunction(stack->items[top - 2 - k]);
        }
        return true;
    };
    const auto goOn = [](int to) {
        return BuiltinCallsEnd{to, BuiltinCallsEnd::kGoOn, OpStep::Next, nullptr};
    };
    // The state the loop's general steps give an operation at `at`.
    const auto enterStep = [&](const VunInstr* op) {
        current = at;
        pc = at;
        cursor = &code->items[at];
        errorFlag = 0;
        curFlags = static_cast<short>(op->flags);
    };
    VunInstr* next = record(at);
    for (;;) {
        if (isCallOperation(next)) {
            // The loop's call case with neither debugger nor budget
            // watching; after the first, a call of which the last result
            // was an argument (`Replace(Field(l, 9), ...)`).
            enterStep(next);
            if (!runFunction(curFlags, pc, false))
                return {pc, BuiltinCallsEnd::kChecked, OpStep::Fail, next};
            if (!quiet()) return {pc, BuiltinCallsEnd::kChecked, OpStep::CheckAt, next};
        } else if (isOperation(next, OcNof) || isOperation(next, OcToInt) ||
                   isOperation(next, OcToReal) || isOperation(next, OcAssign)) {
            // `Nof`, `integer` and `real` of the result and its assignment:
            // the loop's inline case of the store into a global of a value
            // of the type it holds, else the loop's general steps for an
            // operation.
            current = at;
            const bool assign = next->opCode == OcAssign;
            if (assign && storeOnTopSameType(stack, this)) {
                pc = at + 1;
            } else {
                enterStep(next);
                const OpStep step = assign ? assignOp(next) : indexOp(next);
                // Anything but a plain step on, or a code list that
                // changed, goes back to the loop's own steps after the
                // operation.
                if (step != OpStep::Next || stopFlag != 0 || code->items != items ||
                    static_cast<unsigned>(code->count) != size) {
                    return {pc, BuiltinCallsEnd::kChecked, step, next};
                }
                ++pc;
            }
        } else {
            break;
        }
        at = pc;
        if (static_cast<unsigned>(at) >= size) return goOn(at);
        next = record(at);
        // The next step must be one the loop would take the same way: a
        // call whose function is no plain script function, with the
        // values it needs on the stack, and only while nothing watches.
        if (stepMode != 0 || (next->kind == BcOperation && stack->count < opNeeds(next->opCode)) ||
            (isCallOperation(next) && !generalCall())) {
            return goOn(at);
        }
    }
    const int count = stack->count;
    // `g = g + r` (or `-`) on the result `r`: the stack holds the variable,
    // the number it held when pushed and the result. When the variable
    // still holds that number, nobody else does and the sum keeps its kind,
    // the number takes the sum in place, as the loop's add-assign sequences
    // do: the records would make the sum and store it as a number of the
    // held type.
    if (isSumOperation(next) && static_cast<unsigned>(at) + 1 < size &&
        isOperation(record(at + 1), OcAssign) && count >= 3) {
        Value* const x = stack->items[count - 1];
        Value* const v = stack->items[count - 2];
        Value* const target = stack->items[count - 3];
        const bool subtract = next->opCode == OcSub;
        bool summed = false;
        if (v->refCount() == 2 && !x->hasFlag(kFlagReference)) {
            if (target->type() == VTGlobalVariable) {
                auto* const g = static_cast<GlobalVariableValue*>(target);
                summed = g->heldValue() == v && v->flags() == kOrdinaryFlags &&
                         !g->hasChangeHandler() && sumInPlace(v, x, subtract);
                if (summed) currentObjects[v->type()] = g;
            } else if (target->type() == VTLocalVariable) {
                // The assignment to a local of a number of the held kind,
                // which nothing watches, keeps the held number's marks.
                const auto* const local = static_cast<const LocalVariableValue*>(target);
                summed = local->frameLevel == -1 && frameLocalValue(this, local) == v &&
                         local->changeHandler == nullptr &&
                         (v->flags() & ~kFlagInPlace) == kOrdinaryFlags &&
                         sumInPlace(v, x, subtract);
            }
        }
        if (!summed) return goOn(at);
        stack->count = count - 3;
        x->releaseQuietly();
        v->releaseQuietly();
        target->releaseQuietly();
        current = at + 1;
        return goOn(at + 2);
    }
    // The result compared with a constant plain integer and a jump forward
    // on the condition (`if Length(l) > 3`): the push, the comparison and
    // the jump of their inline cases.
    if (next->kind == BcPushOperand && isPlainPush(next) && next->operand != nullptr &&
        isPlainInt(next->operand) && static_cast<unsigned>(at) + 2 < size && count >= 1 &&
        count < stack->capacity) {
        const VunInstr* const compare = record(at + 1);
        const VunInstr* const jump = record(at + 2);
        Value* const x = stack->items[count - 1];
        if (compare->kind == BcOperation && compare->opCode >= OcCondEq &&
            compare->opCode <= OcCondGte &&
            (isOperation(jump, OcJumpIfCond) || isOperation(jump, OcJumpIfNotCond)) &&
            jump->arg > at + 2 && isPlainInt(x)) {
            condition = fastCondition(compare->opCode, plainInt(x), plainInt(next->operand));
            stack->count = count - 1;
            x->release();
            current = at + 2;
            return goOn((condition != 0) == (jump->opCode == OcJumpIfCond) ? jump->arg : at + 3);
        }
    }
    return goOn(at);
}

#undef VUN_LOOP_INLINE

// Steps 1 to 3 of the check point, then the error state; -1 to go on.
int Interpreter::checkPoint(RunFrame& frame, const VunInstr* instr) {
    if (pc == -1 || stopFlag) return 1;
    if (frame.to != -1 && pc >= frame.to) {
        *frame.pcOut = pc;
        return 1;
    }
    if (stepMode) stepDebugger(instr);
    if (sigQuit) return 1;
    if (!errorFlag) return -1;
    return takeErrorAction(frame, instr);
}

int Interpreter::afterFailure(RunFrame& frame, const VunInstr* instr) {
    if (sigQuit) return 1;
    return takeErrorAction(frame, instr);
}

// Cuts the stack back and acts on the error action chosen for the failing
// `instr`; -1 to go on where the action put `pc`, else the run's result.
int Interpreter::takeErrorAction(RunFrame& frame, const VunInstr* instr) {
    // Under an operation budget an error action spends one operation, as a
    // jump does: damaged code whose error or continue target lies before
    // the failing instruction would otherwise fail in an endless loop.
    if (stepMode & kStepBudget) spendOperation();
    const unsigned action = chooseErrorAction(instr);
    cutBack(frame.cutBackDepth);
    switch (action) {
    case kActionNone:
    case kActionBreak:
        if (instr->contAddr == kNoAddr) {
            pc = -1;
            return 0;
        }
        if (instr->contAddr == -1) return 0;
        pc = instr->contAddr;
        errorFlag = 0;
        inHandler = 0;
        return -1;
    case kActionExit: pc = instr->exitAddr == kNoAddr ? -1 : instr->exitAddr; return 0;
    case kActionQuit: stopFlag = 1; return 0;
    case kActionTry:
        pc = instr->tryAddr;
        if (pc == kNoAddr) return 0;
        *frame.pcOut = pc;
        errorFlag = 0;
        inHandler = 1;
        return -1;
    case kActionOnError:
        pc = instr->errorAddr;
        errorFlag = 0;
        inHandler = 1;
        return -1;
    default: return 0;
    }
}
