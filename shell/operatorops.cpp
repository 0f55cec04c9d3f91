// Operators off the integer fast path: the binary operators through the
// value model's operator functions (membership and join ask the right
// operand first, the column append passes both operands' names), the unary
// operators, and the minus inside an index, which marks an index value as
// excluding instead of negating it.
#include "arrays/iarrayvalues.h"
#include "shell/interpreter.h"
#include "shell/runerrors.h"
#include "shell/vuncode.h"
#include "values/miscobjects.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"

namespace {

using OpStep = Interpreter::OpStep;
using OperatorFunction = Value* (*)(Value* left, Value* right, Interpreter* I);

// An operator as the loop runs it: its text in messages and the function
// that computes it from (left, right).
struct Operator {
    const char* text;
    OperatorFunction compute;
};

// The name an operand gives the column append: a table column's name, a
// variable's own name, else "".
VunString columnName(Value* v) {
    if (Value* table = v->OfTable()) {
        const char* name = table->nameAt(v->IndInTable() - 1);
        return VunString(name != nullptr ? name : "");
    }
    if (v->type() == VTLocalVariable || v->type() == VTGlobalVariable) return v->obj_name(false);
    return VunString("");
}

// The script's `a in c` asks the container c about a.
Value* containerHas(Value* left, Value* right, Interpreter* I) { return in(right, left, I); }
Value* joinRightFirst(Value* left, Value* right, Interpreter* I) { return join(right, left, I); }
Value* nameIn(Value* left, Value* right, Interpreter*) { return right->in_name(left); }
Value* appendColumns(Value* left, Value* right, Interpreter* I) {
    const VunString rightName = columnName(right);
    const VunString leftName = columnName(left);
    return appendCol(left, right, rightName.cs(), leftName.cs(), I);
}

// The binary operators by operation number; {nullptr, nullptr} for others.
Operator binaryOperator(int opCode) {
    switch (opCode) {
    case OcAdd: return {"+", add};
    case OcSub: return {"-", sub};
    case OcMul: return {"*", mul};
    case OcDiv: return {"/", dv};
    case OcAnd: return {"&", land};
    case OcOr: return {"|", lor};
    case OcBitAnd: return {"&&", bit_and};
    case OcBitOr: return {"||", bit_or};
    case OcShl: return {"shl", shift_left};
    case OcShr: return {"shr", shift_right};
    case OcEq: return {"==", eq};
    case OcLs: return {"<", ls};
    case OcGt: return {">", gt};
    case OcLse: return {"<=", lse};
    case OcGte: return {">=", gte};
    case OcNeq: return {"!=", neq};
    case OcAppend: return {"//", append};
    case OcAppendCol: return {"///", appendColumns};
    case OcMatch: return {"~", match};
    case OcNMatch: return {"!~", nmatch};
    case OcPower: return {"**", pwr};
    case OcIn: return {"in", containerHas};
    case OcJoin: return {"->", joinRightFirst};
    case OcInName: return {"in", nameIn};
    default: return {nullptr, nullptr};
    }
}

// The unary operators; the operand is passed alone.
Operator unaryOperator(int opCode) {
    switch (opCode) {
    case OcNeg: return {"-", uminus};
    case OcNot: return {"!", lnot};
    case OcBitNot: return {"!!", bit_not};
    default: return {"-", uminus};  // OcIndexNeg on an operand it cannot mark
    }
}

// Marks an integer array or a range as excluding; false for any other value.
bool markExcluding(Value* v) {
    if (v->type() == VTIarray) {
        if (auto* array = dynamic_cast<IarrayValue*>(v)) {
            array->setExcluding(true);
            return true;
        }
    } else if (v->type() == VTRange) {
        if (auto* range = dynamic_cast<RangeValue*>(v)) {
            range->setExcluding(true);
            return true;
        }
    }
    return false;
}

bool isIndexValue(const Value* v) { return v->type() == VTIarray || v->type() == VTRange; }

// The value pushed for `result`: with the resolve-result flag, a result
// that stands for another value is replaced by it (null when it stands for
// nothing); otherwise the result itself.
Value* resolvedResult(const VunInstr* instr, Value* result, Interpreter* I) {
    if ((instr->flags & VunInstr::kResolveResult) == 0 || !result->hasFlag(kFlagReference))
        return result;
    return result->getValue(I);
}

// Pushes what `result` resolves to, then drops the result when it was only
// a step on the way; false (nothing pushed, the result dropped) when it
// resolves to nothing.
bool pushOperatorResult(Interpreter& interp, const VunInstr* instr, Value* result) {
    Value* pushed = resolvedResult(instr, result, &interp);
    if (pushed != nullptr) interp.push(pushed);
    dropTemporary(result, pushed);
    return pushed != nullptr;
}

// Operation 106 on an integer array or a range: pushes it marked as
// excluding, a private copy when it is shared. False when the operand is
// of another kind. The operand stays with the caller.
bool pushExcluding(Interpreter& interp, Value* operand) {
    if (!isIndexValue(operand)) return false;
    // The mark changes the value itself, so a shared one is copied.
    Value* marked = operand->refCount() > 1 ? operand->makeCopy() : operand;
    if (marked == nullptr || !markExcluding(marked)) {
        dropTemporary(marked, operand);
        return false;
    }
    interp.push(marked);
    return true;
}

// Operands are held while the operator runs, so that an exception of the
// operator function (caught by the loop) releases them; on success they
// are released after the push, the left one first.

// The unary operators 15, 16, 17 and 106. A refused operand ends the run
// with no error action: try blocks and onError handlers do not see it.
OpStep unaryOp(Interpreter& interp, const VunInstr* instr) {
    ValueRef operand = ValueRef::adopt(interp.pop());
    if (instr->opCode == OcIndexNeg && pushExcluding(interp, operand.get())) return OpStep::Next;
    const Operator unary = unaryOperator(instr->opCode);
    Value* result = unary.compute(operand.get(), nullptr, nullptr);
    if (result == nullptr || !pushOperatorResult(interp, instr, result)) {
        UnaryOpError(unary.text, operand.detach());
        return OpStep::Abort;
    }
    return OpStep::Next;
}

// A binary operator: right operand on top. A refusal reports both operands
// and takes the failure continuation.
OpStep binaryOp(Interpreter& interp, const VunInstr* instr, const Operator& binary) {
    ValueRef right = ValueRef::adopt(interp.pop());
    ValueRef left = ValueRef::adopt(interp.pop());
    // The same object on both sides of "==" is equal, whatever eq says.
    Value* result = instr->opCode == OcEq && left.get() == right.get()
                        ? sharedLogical(true)
                        : binary.compute(left.get(), right.get(), &interp);
    if (result == nullptr || !pushOperatorResult(interp, instr, result)) {
        Value* l = left.detach();
        Value* r = right.detach();
        BinaryOpError(binary.text, l, r);
        return OpStep::Fail;
    }
    return OpStep::Next;  // `left`, then `right`, released here
}

}  // namespace

Interpreter::OpStep Interpreter::operatorOp(VunInstr* instr) {
    switch (instr->opCode) {
    case OcNeg:
    case OcNot:
    case OcBitNot:
    case OcIndexNeg: return unaryOp(*this, instr);
    default: break;
    }
    const Operator binary = binaryOperator(instr->opCode);
    if (binary.compute == nullptr) {
        vun_wrer("illegal instruction code %d\n", static_cast<int>(instr->opCode));
        return OpStep::Fail;
    }
    return binaryOp(*this, instr, binary);
}
