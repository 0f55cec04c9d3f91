// Control flow, loop and block operations the instruction loop does not
// finish inline: compares off the integer fast path, switch cases and jump
// tables, the ends of runs, try blocks and clean-up blocks, the steps of
// loops over sets and the iteration operators.
#include "base/exceptions.h"
#include "containers/array.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/runerrors.h"
#include "shell/vuncode.h"
#include "values/intvalues.h"
#include "values/loopitems.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

using OpStep = Interpreter::OpStep;
using Operator = Value* (*)(Value*, Value*, Interpreter*);

// The compare-and-set operations 30 to 34 in number order.
struct Compare {
    const char* text;
    Operator function;
};
constexpr Compare kCompares[] = {{"==", eq}, {"<", ls}, {">", gt}, {"<=", lse}, {">=", gte}};
static_assert(sizeof kCompares / sizeof kCompares[0] == OcCondGte - OcCondEq + 1);

// Truth of a compare's answer: a logical by its number, anything else by
// its logical conversion (false without one).
bool truthOf(Value* answer, Interpreter& I) {
    if (answer->type() == VTLogical) return integerOperand(answer) != 0;
    Value* truth = answer->asLogicalValue(&I);
    const bool yes = truth != nullptr && truth->type() == VTLogical && integerOperand(truth) != 0;
    dropTemporary(truth, answer);
    return yes;
}

// Whether `v` (a variable by its value) is a number a counting loop can
// count with: an integer of any width or a character, a real, a date.
bool isLoopNumber(Interpreter& I, Value* v) {
    if (isVariableValue(v)) v = v->getValue(&I);
    if (v == nullptr) return false;
    const VType type = v->type();
    return type == VTInteger || type == VTReal || type == VTChar || type == VTDate;
}

// 30 to 34 when an operand is not a plain integer. Stack: left, right.
OpStep compareOp(Interpreter& I, const VunInstr* instr) {
    const Compare& compare = kCompares[instr->opCode - OcCondEq];
    ValueRef right = ValueRef::adopt(I.pop());
    ValueRef left = ValueRef::adopt(I.pop());
    if ((instr->flags & VunInstr::kLoopLimit) != 0 &&
        (!isLoopNumber(I, left.get()) || !isLoopNumber(I, right.get()))) {
        I.vun_wrer("wrong limit(s) in a 'for' statement\n");
        return OpStep::Fail;
    }
    Value* answer = compare.function(left.get(), right.get(), nullptr);
    if (answer == nullptr) {
        BinaryOpError(compare.text, left.detach(), right.detach());
        return OpStep::Fail;
    }
    I.condition = truthOf(answer, I);
    dropTemporary(answer);
    return OpStep::Next;
}

// 35. Stack: subject, case value (top); the subject stays.
OpStep switchCompare(Interpreter& I) {
    ValueRef caseValue = ValueRef::adopt(I.pop());
    Value* answer = sw_eq(caseValue.get(), I.valueStack->top(), nullptr);
    if (answer == nullptr) {
        I.vun_wrer("type mismatch in 'switch compare'\n");
        return OpStep::Fail;
    }
    I.push(answer);
    return OpStep::Next;
}

// 46: entry v of the table for a plain integer v on top, the default
// target for any other number; other values fall through.
OpStep jumpTable(Interpreter& I, const VunInstr* instr) {
    const Value* subject = I.valueStack->top();
    if (subject->type() != VTInteger || subject->subtype() != 0) return OpStep::Next;
    const int v = static_cast<const IntValue*>(subject)->value();
    const Array<VunInstr*>* table = instr->jumpTable;
    const VunInstr* entry =
        table != nullptr && v >= 0 && v < table->size ? table->data[v] : nullptr;
    I.pc = entry != nullptr ? entry->arg : instr->arg;
    return OpStep::Jump;
}

// 56, and 57 after its test: the run ends at the check point.
OpStep endOfBody(Interpreter& I) {
    I.pc = kNoAddr;
    I.cursor = nullptr;
    I.pendingPcOut = -1;
    return OpStep::CheckAt;
}

// 57. The value returned is on top; one of no known type is warned about.
OpStep returnValue(Interpreter& I) {
    const VunStack<Value*>& values = *I.valueStack;
    if (values.count == 0 || values.items[values.count - 1]->type() == VTUnknown) {
        const VunString name =
            I.callStack->count > 0 ? I.callStack->top()->obj_name(false) : VunString("");
        I.warn("function '%s' returns unknown\n", name.cs());
    }
    return endOfBody(I);
}

// 95: errors inside the try block cut the stack back to this depth, and
// `error.message` starts empty.
OpStep tryStart(Interpreter& I) {
    I.pendingCutBack = I.valueStack->count;
    VunObjectValue* message =
        I.objects != nullptr ? I.objects->existObject("error.message", true) : nullptr;
    if (message != nullptr) {
        ValueRef empty(makeStringValue(""));
        message->setValue(empty.get(), &I);
    }
    return OpStep::Check;
}

// 142. Reached in order, the clean-up block is done; entered by an error
// action, the error goes on to the enclosing try handler or to this
// instruction's own error action. The program counter stays on this
// instruction while that action is chosen, so that a try block of a
// calling function is still seen.
OpStep endGuard(Interpreter& I, const VunInstr* instr) {
    if (!I.inHandler) return OpStep::Check;
    if (instr->tryAddr != kNoAddr) {
        I.pc = instr->tryAddr;
        I.pendingPcOut = instr->tryAddr;
        return OpStep::CheckAt;
    }
    I.cursor = nullptr;
    return OpStep::Fail;
}

// 94. Stack: the loop variable.
OpStep loopStep(Interpreter& I) {
    ValueRef variable = ValueRef::adopt(I.pop());
    Value* stepped = variable->inc(&I);
    if (stepped == nullptr) {
        I.vun_wrer(" wrong loop variable type\n");
        return OpStep::Fail;
    }
    dropTemporary(stepped, variable.get());
    return OpStep::Next;
}

// The loop variable of a set loop; null for anything else.
VariableValue* loopVariable(Value* v) {
    return isVariableValue(v) ? static_cast<VariableValue*>(v) : nullptr;
}

// The innermost set being iterated; null when there is none.
Value* innermostIterator(const Interpreter& I) {
    return I.iteratorStack->count > 0 ? I.iteratorStack->items[I.iteratorStack->count - 1]
                                      : nullptr;
}

// The set of the open for-in loop that a loop item operation names (its
// loop level), and how many loops over that same value run inside that
// loop, which is the value's own count of loops out from its innermost
// one. Malformed code naming no open loop fails the operation's check.
struct LoopSet {
    Value* set;
    int levelsOut;
};
[[gnu::noinline]] LoopSet outerLoopSet(const Interpreter& I, int level) {
    const VunStack<Value*>& iterators = *I.iteratorStack;
    if (level < 0 || level >= iterators.count) throw EAssert();
    const int at = iterators.count - 1 - level;
    LoopSet found{iterators.items[at], 0};
    for (int k = at + 1; k < iterators.count; ++k)
        if (iterators.items[k] == found.set) ++found.levelsOut;
    return found;
}
// The innermost set, which the loop position operations need; malformed
// code without one fails the operation's check.
Value* requiredIterator(const Interpreter& I) {
    Value* iterator = innermostIterator(I);
    if (iterator == nullptr) throw EAssert();
    return iterator;
}
inline LoopSet loopSetOf(const Interpreter& I, const VunInstr* instr) {
    if (loopLevelOf(instr) != 0) [[unlikely]]
        return outerLoopSet(I, loopLevelOf(instr));
    return {requiredIterator(I), 0};
}

// A loop over a value nested in another loop over it that the value cannot
// tell apart.
bool outerItemMissing(Interpreter& I) {
    return I.vun_wrer("can not reach the item of an outer loop over the same set\n");
}

// 109. Stack: variable, set (top).
OpStep forInFirst(Interpreter& I, const VunInstr* instr) {
    ValueRef set = ValueRef::adopt(I.pop());
    ValueRef variable = ValueRef::adopt(I.pop());
    VariableValue* target = loopVariable(variable.get());
    if (target == nullptr) {
        I.vun_wrer("non-variable in 'for x in set' loop\n");
        return OpStep::Abort;
    }
    // A body that stores into the set runs over a set of its own when the
    // code holds it as a constant or anyone else holds it too; the variable
    // a set is read from was made private by its push.
    if ((instr->flags & VunInstr::kUnlink) != 0 &&
        (set->refCount() > 1 || set->hasFlag(kFlagCodeConstant))) [[unlikely]]
        set = privateCopy(set.get());
    if (!get_first(set.get(), target, &I)) {
        I.pc = instr->arg;
        return OpStep::Jump;
    }
    I.iteratorStack->push(set.get());
    set->addRef();
    return OpStep::Next;
}

// 110. Stack: the loop variable; the next item jumps back to the body.
OpStep forInNext(Interpreter& I, const VunInstr* instr) {
    ValueRef variable = ValueRef::adopt(I.pop());
    if (!get_next(innermostIterator(I), loopVariable(variable.get()), &I)) return OpStep::Next;
    I.pc = instr->arg;
    return OpStep::Jump;
}

// 111. Stack: the loop variable, which receives the current item of its
// loop again.
OpStep forInCurrent(Interpreter& I, const VunInstr* instr) {
    ValueRef variable = ValueRef::adopt(I.pop());
    if (loopLevelOf(instr) == 0) {
        get_current(innermostIterator(I), loopVariable(variable.get()), &I);
        return OpStep::Next;
    }
    const LoopSet loop = loopSetOf(I, instr);
    get_outer_current(loop.set, loop.levelsOut, loopVariable(variable.get()), &I);
    return OpStep::Next;
}

// A new integer: the innermost loop's 1-based position.
ValueRef innermostPosition(Interpreter& I) {
    return ValueRef(I.newInt(requiredIterator(I)->getCurrentIndex() + 1));
}

// The same for the outer loop `instr` names; null after a message when its
// set cannot tell it.
[[gnu::noinline]] ValueRef outerPosition(Interpreter& I, const VunInstr* instr) {
    const LoopSet loop = loopSetOf(I, instr);
    const int position = loop.levelsOut == 0 ? loop.set->getCurrentIndex()
                                             : loop.set->outerLoopIndex(loop.levelsOut);
    if (position < 0) {
        outerItemMissing(I);
        return ValueRef();
    }
    return ValueRef(I.newInt(position + 1));
}

// 113: the position of the loop the operation names is pushed.
OpStep pushLoopPosition(Interpreter& I, const VunInstr* instr) {
    if (loopLevelOf(instr) == 0) [[likely]] {
        I.push(innermostPosition(I).get());
        return OpStep::Next;
    }
    const ValueRef position = outerPosition(I, instr);
    if (!position) return OpStep::Fail;
    I.push(position.get());
    return OpStep::Next;
}

// 112. Stack: a variable, which receives the innermost loop's position.
OpStep loopPosStore(Interpreter& I) {
    ValueRef variable = ValueRef::adopt(I.pop());
    const ValueRef position = innermostPosition(I);
    variable->setValue(position.get(), &I);
    return OpStep::Next;
}

// 88: the innermost iterator leaves the stack.
OpStep dropIterator(Interpreter& I) {
    if (I.iteratorStack->count == 0) return OpStep::Next;
    Value* iterator = I.iteratorStack->pop();
    iterator->upLevel();
    iterator->release();
    return OpStep::Next;
}

// 63 (%) and 64 (%%). Stack: container, function (top).
OpStep forEach(Interpreter& I, bool deep) {
    const char* text = deep ? "%%" : "%";
    ValueRef function = ValueRef::adopt(I.pop());
    ValueRef container;
    if (I.valueStack->count > 0) {
        ValueRef popped = ValueRef::adopt(I.pop());
        Value* v = isVariableValue(popped.get()) ? popped->getValue(&I) : popped.get();
        container = ValueRef(v);
    }
    if (!container) {
        I.noValue->addRef();
        BinaryOpError(text, I.noValue, function.detach());
        return OpStep::Fail;
    }
    Value* result =
        deep ? container->ForEachDeep(function.get(), &I) : container->ForEach(function.get(), &I);
    if (result == nullptr) {
        BinaryOpError(text, container.detach(), function.detach());
        return OpStep::Fail;
    }
    I.push(result);
    return OpStep::Next;
}

}  // namespace

Interpreter::OpStep Interpreter::controlOp(VunInstr* instr) {
    switch (instr->opCode) {
    case OcCondEq:
    case OcCondLs:
    case OcCondGt:
    case OcCondLse:
    case OcCondGte: return compareOp(*this, instr);
    case OcSwitchCompare: return switchCompare(*this);
    case OcJumpTable: return jumpTable(*this, instr);
    // ---- ends of runs ----
    case OcEnd: return endOfBody(*this);
    case OcReturnValue: return returnValue(*this);
    case OcEndOfText:
        pc = -1;
        cursor = nullptr;
        return OpStep::End;
    case OcQuit:
        pc = -1;
        stopFlag = 1;
        cursor = nullptr;
        return OpStep::End;
    // ---- blocks and the error state ----
    case OcRestore: undoSettings(instr); return OpStep::Check;
    case OcTryStart: return tryStart(*this);
    case OcClearError:
        errorFlag = 0;
        inHandler = 0;
        return OpStep::Check;
    case OcEndGuard: return endGuard(*this, instr);
    // ---- loops and iteration ----
    case OcLoopStep: return loopStep(*this);
    case OcForInFirst: return forInFirst(*this, instr);
    case OcForInNext: return forInNext(*this, instr);
    case OcForInCurrent: return forInCurrent(*this, instr);
    case OcLoopPosStore: return loopPosStore(*this);
    case OcLoopPos: return pushLoopPosition(*this, instr);
    case OcLoopIterator: push(loopSetOf(*this, instr).set); return OpStep::Next;
    case OcIteratorDrop: return dropIterator(*this);
    case OcForEach:
    case OcForEachDeep: return forEach(*this, instr->opCode == OcForEachDeep);
    default:
        vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
        return OpStep::Fail;
    }
}
