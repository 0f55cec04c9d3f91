// The instruction loop: one switch over the instruction kinds and the
// operation numbers, with pushes, the integer fast path and the plain jumps
// inline; the check point after calls and rarer operations; the path a
// failing instruction takes through the error actions.
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "base/exceptions.h"
#include "base/vunsignal.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"

namespace {

using OpStep = Interpreter::OpStep;

// A plain 32-bit integer: type 'i', subtype 0 (not 64-bit, not a character).
inline bool isPlainInt(const Value* v) { return v->type() == VTInteger && v->subtype() == 0; }
inline int plainInt(const Value* v) { return static_cast<const IntValue*>(v)->value(); }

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
    case OcAdd: {
        int sum;
        if (__builtin_add_overflow(a, b, &sum)) return false;
        number = sum;
        return true;
    }
    case OcSub:
        number = static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
        return true;
    case OcBitAnd: number = a & b; return true;
    case OcBitOr: number = a | b; return true;
    case OcShl:
        number = static_cast<int>(static_cast<unsigned>(a) << (static_cast<unsigned>(b) & 31u));
        return true;
    case OcShr: number = a >> (static_cast<unsigned>(b) & 31u); return true;
    case OcEq: logical = true; number = a == b; return true;
    case OcLs: logical = true; number = a < b; return true;
    case OcGt: logical = true; number = a > b; return true;
    case OcLse: logical = true; number = a <= b; return true;
    case OcGte: logical = true; number = a >= b; return true;
    case OcNeq: logical = true; number = a != b; return true;
    default: return false;
    }
}

// The condition of the compare-and-set operations 30..34 on two integers.
inline bool fastCondition(int op, int a, int b) {
    switch (op) {
    case OcCondEq: return a == b;
    case OcCondLs: return a < b;
    case OcCondGt: return a > b;
    case OcCondLse: return a <= b;
    default: return a >= b;
    }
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

// Puts the program counter and the cursor back on the instruction
// `current` whose operation threw: its handler may have moved them (a
// nested run does), and its message and error action belong to it.
void backTo(Interpreter& I, int current) {
    I.pc = current;
    I.cursor = &I.code->items[current];
}

}  // namespace

// ---- helpers of the loop ----

Value* Interpreter::newInt(int n) { return new (this) FastIntValue(n, this); }

Value* Interpreter::intResult(int n) {
    if (n >= 0 && n < kSmallInts) return smallInts[n];
    return newInt(n);
}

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

// ---- the loop ----

int Interpreter::runSubCode(int from, int to, int& pcOut) {
    RunDepth depth(*this);
    errorFlag = 0;
    inHandler = 0;
    RunFrame frame{to, pcOut, valueStack->count};
    pc = from;
    pcOut = -1;
    // One try region: an exception of an operation ends `runLoop`, is
    // reported here, and the failing instruction takes its error action.
    for (;;) {
        int current = pc;
        try {
            return runLoop(frame, current);
        } catch (const std::bad_alloc&) {
            backTo(*this, current);
            vun_wrer("out of memory\n");
        } catch (const EOutOfMemory&) {
            backTo(*this, current);
            vun_wrer("out of memory\n");
        } catch (const EAssert&) {
            backTo(*this, current);
            vun_wrer("assertion failed: opCode=%d\n", static_cast<int>(code->at(current)->opCode));
        }
        errorFlag = 1;
        inHandler = 0;
        const int result = afterFailure(frame, code->at(current));
        if (result >= 0) return result;
    }
}

// `current` follows the instruction being run, so that an exception is
// reported for it and its error action chosen for it.
int Interpreter::runLoop(RunFrame& frame, int& current) {
    for (;;) {
        if (static_cast<unsigned>(pc) >= static_cast<unsigned>(code->count)) {
            cursor = nullptr;
            return 1;
        }
        if (stopFlag) return 1;
        current = pc;
        cursor = &code->items[pc];
        VunInstr* instr = static_cast<VunInstr*>(*cursor);
        switch (instr->kind) {
        case BcPushOperand:
            if (instr->flags & VunInstr::kUnlink) instr->operand->Unlink(this);
            push(instr->operand);
            ++pc;
            continue;
        case BcPushValue:
        case BcPushVariable:
            pushVariable(instr);
            ++pc;
            continue;
        case BcOperation:
            break;
        default:
            vun_wrer("unknown instruction type '%d'\n", static_cast<int>(instr->kind));
            return 0;
        }

        errorFlag = 0;
        curFlags = static_cast<short>(instr->flags);
        const int opCode = instr->opCode;
        OpStep step;
        switch (opCode) {
        // ---- operators with the integer fast path ----
        case OcEq:
            if (valueStack->items[valueStack->count - 1] ==
                valueStack->items[valueStack->count - 2]) {
                replaceOperands(sharedLogical(true));
                ++pc;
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
            Value* right = valueStack->items[valueStack->count - 1];
            Value* left = valueStack->items[valueStack->count - 2];
            long number;
            bool logical;
            if (isPlainInt(left) && isPlainInt(right) &&
                fastBinary(opCode, plainInt(left), plainInt(right), number, logical)) {
                replaceOperands(logical ? sharedLogical(number != 0)
                                        : intResult(static_cast<int>(number)));
                ++pc;
                continue;
            }
            step = operatorOp(instr);
            break;
        }
        // ---- the other operators ----
        case OcMul:
        case OcDiv:
        case OcAnd:
        case OcOr:
        case OcNeg:
        case OcNot:
        case OcBitNot:
        case OcAppend:
        case OcAppendCol:
        case OcMatch:
        case OcNMatch:
        case OcPower:
        case OcIn:
        case OcJoin:
        case OcInName:
        case OcIndexNeg:
            step = operatorOp(instr);
            break;

        // ---- compare and set the condition ----
        case OcCondEq:
        case OcCondLs:
        case OcCondGt:
        case OcCondLse:
        case OcCondGte: {
            Value* right = valueStack->items[valueStack->count - 1];
            Value* left = valueStack->items[valueStack->count - 2];
            if (isPlainInt(left) && isPlainInt(right)) {
                condition = fastCondition(opCode, plainInt(left), plainInt(right));
                valueStack->count -= 2;
                left->release();
                right->release();
                ++pc;
                continue;
            }
            step = controlOp(instr);
            break;
        }

        // ---- jumps ----
        case OcJump:
            pc = instr->arg;
            if (stepMode & kStepBudget) spendOperation();
            continue;
        case OcPopJumpIfTrue:
        case OcPopJumpIfFalse: {
            // Popped after the test, so that a test that throws leaves the
            // value to the cut-back.
            Value* v = valueStack->top();
            const bool jump = isTrue(v, this) == (opCode == OcPopJumpIfTrue);
            --valueStack->count;
            v->release();
            pc = jump ? instr->arg : pc + 1;
            if (stepMode & kStepBudget) spendOperation();
            continue;
        }
        case OcJumpIfTrue:
        case OcJumpIfFalse:
            pc = topSays(valueStack->top(), opCode == OcJumpIfTrue) ? instr->arg : pc + 1;
            continue;
        case OcJumpIfCond:
            pc = condition ? instr->arg : pc + 1;
            continue;
        case OcJumpIfNotCond:
            pc = condition ? pc + 1 : instr->arg;
            continue;

        // ---- no operations ----
        case OcNop102:
        case OcNop:
        case OcNop120:
        case OcNop121:
            ++pc;
            continue;

        // ---- assignments ----
        case OcAssignExpr:
        case OcArrowAssign:
        case OcTempItem:
        case OcAssign:
        case OcAssignIfUnknown:
        case OcAttributeAssign:
        case OcAttributeAssign2:
        case OcBind:
        case OcIndexAssign:
        case OcMultiIndexAssign:
        case OcIndexAssignExpr:
        case OcMultiIndexAssignExpr:
        case OcIndexAssignIfNull:
        case OcDeclType:
        case OcAddAssign:
        case OcSubAssign:
        case OcMulAssign:
        case OcDivAssign:
        case OcAndAssign:
        case OcOrAssign:
        case OcBitAndAssign:
        case OcBitOrAssign:
        case OcAppendAssign:
        case OcAppendColAssign:
        case OcMatchAssign:
        case OcAddAssignInd:
        case OcSubAssignInd:
        case OcMulAssignInd:
        case OcDivAssignInd:
        case OcAndAssignInd:
        case OcOrAssignInd:
        case OcBitAndAssignInd:
        case OcBitOrAssignInd:
        case OcAppendAssignInd:
        case OcAppendColAssignInd:
        case OcAddAssignAttr:
        case OcSubAssignAttr:
        case OcMulAssignAttr:
        case OcDivAssignAttr:
        case OcAndAssignAttr:
        case OcOrAssignAttr:
        case OcAppendAssignAttr:
            step = assignOp(instr);
            break;

        // ---- indexes, attributes, sizes, inline conversions ----
        case OcAttribute:
        case OcIndex:
        case OcSelect:
        case OcIndexApart:
        case OcMultiIndex:
        case OcDeleteItem:
        case OcDeleteMultiItem:
        case OcCurrentObject:
        case OcSize:
        case OcNof:
        case OcToInt:
        case OcToReal:
        case OcToString:
        case OcToChar:
        case OcOrd:
        case OcIndexOf:
        case OcIndexInverted:
            step = indexOp(instr);
            break;

        // ---- control flow, loops, blocks ----
        case OcSwitchCompare:
        case OcRestore:
        case OcJumpTable:
        case OcEnd:
        case OcReturnValue:
        case OcForEach:
        case OcForEachDeep:
        case OcIteratorDrop:
        case OcLoopStep:
        case OcTryStart:
        case OcClearError:
        case OcForInFirst:
        case OcForInNext:
        case OcForInCurrent:
        case OcLoopPosStore:
        case OcLoopPos:
        case OcLoopIterator:
        case OcEndOfText:
        case OcEndGuard:
        case OcQuit:
            step = controlOp(instr);
            break;

        // ---- calls ----
        case OcCall:
        case OcCall2:
        case OcCallBase:
            step = runFunction(curFlags, pc, pc, opCode == OcCallBase) ? OpStep::CheckAt
                                                                        : OpStep::Fail;
            break;

        // ---- contexts, temporaries, pointers, the pipe ----
        case OcMethod:
        case OcClassMethod:
        case OcTempPush:
        case OcTempMove:
        case OcTempCopy:
        case OcTempPrivate:
        case OcTempDrop:
        case OcSwap:
        case OcDrop:
        case OcSetLink:
        case OcRestoreLink:
        case OcPipeOut:
        case OcPipeIn:
        case OcSubst:
        case OcSubstFirst:
        case OcSubstApply:
        case OcEnterContext:
        case OcLeaveContext:
        case OcThis:
        case OcObjectItem:
        case OcObjectItemThis:
        case OcEnterPlain:
        case OcLeavePlain:
        case OcThisClass:
        case OcDerefValue:
        case OcDerefVariable:
        case OcPointer:
            step = contextOp(instr);
            break;

        // ---- everything else: the rare-operation dispatcher ----
        default:
            step = performInstr(opCode, curFlags, pc) ? OpStep::CheckAt : OpStep::Fail;
            break;
        }

        switch (step) {
        case OpStep::Next:
            ++pc;
            continue;
        case OpStep::Jump:
            if (stepMode & kStepBudget) spendOperation();
            continue;
        case OpStep::Check:
            ++pc;
            break;
        case OpStep::CheckAt:
            break;
        case OpStep::Fail: {
            errorFlag = 1;
            inHandler = 0;
            const int result = afterFailure(frame, instr);
            if (result >= 0) return result;
            continue;
        }
        case OpStep::Abort:
            return 0;
        case OpStep::End:
            return 1;
        }
        // A try block's start and the ends of bodies change the run's frame.
        if (pendingCutBack >= 0) frame.cutBackDepth = std::exchange(pendingCutBack, -1);
        if (pendingPcOut != kNoPcOut) frame.pcOut = std::exchange(pendingPcOut, kNoPcOut);
        const int result = checkPoint(frame, instr);
        if (result >= 0) return result;
    }
}

// Steps 1 to 3 of the check point, then the error state; -1 to go on.
int Interpreter::checkPoint(RunFrame& frame, const VunInstr* instr) {
    if (pc == -1 || stopFlag) return 1;
    if (frame.to != -1 && pc >= frame.to) {
        frame.pcOut = pc;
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
    case kActionExit:
        pc = instr->exitAddr == kNoAddr ? -1 : instr->exitAddr;
        return 0;
    case kActionQuit:
        stopFlag = 1;
        return 0;
    case kActionTry:
        pc = instr->tryAddr;
        if (pc == kNoAddr) return 0;
        frame.pcOut = pc;
        errorFlag = 0;
        inHandler = 1;
        return -1;
    case kActionOnError:
        pc = instr->errorAddr;
        errorFlag = 0;
        inHandler = 1;
        return -1;
    default:
        return 0;
    }
}
