// The expression levels of the compiler, loosest first: the comma sequence,
// the arrow assignment "=>", the pipe and for-each operators, logical or,
// logical and, comparison, additive, multiplicative, power, and the prefix
// operators with the conditional "?" ":". Each level compiles its operands
// with the next tighter one and appends the operation; the operands
// themselves are compiled in parseoperand.cpp.
#include <cstdarg>
#include <cstdio>

#include "language/parser.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/scaner.h"
#include "values/variablevalues.h"

namespace {

using Level = int (Parser::*)(int, Value*);

// The infix levels of the shared chain, loosest first.
enum InfixLevel : int { kOrLevel, kAndLevel, kCmpLevel, kAddLevel, kMulLevel, kPowLevel };

// The level that compiles the operands of each infix level.
constexpr Level kOperandLevel[] = {&Parser::E0, &Parser::E1, &Parser::E,
                                   &Parser::T,  &Parser::T1, &Parser::F1};
// The precedence number of the composition check, -1 for none.
constexpr int kCompositionLevel[] = {-1, 0, 1, 2, 3, 3};

// Whether `op` is an operator of the infix level `level`. The operator
// table groups "**" with the multiplicative operators; here it has a level
// of its own.
bool isLevelOperator(int level, int op) {
    const Lexem token(LexOperator, op, -1);
    switch (level) {
    case kOrLevel: return op == OpOr || op == OpBitOr;
    case kAndLevel: return token.isCompOp(0) && !token.isCompOp(1);
    case kCmpLevel: return token.isCompOp(1) && !token.isCompOp(2);
    case kAddLevel: return token.isCompOp(2) && !token.isCompOp(3);
    case kMulLevel: return token.isCompOp(3) && op != OpPower;
    case kPowLevel: return op == OpPower;
    default: return false;
    }
}

// The infix level of `op`, or -1 when it is none.
int levelOf(int op) {
    for (int level = kOrLevel; level <= kPowLevel; ++level)
        if (isLevelOperator(level, op)) return level;
    return -1;
}

// The level that compiles the right side of "value >> op right": the one
// just tighter than the operator's own (multiplication and power both take
// a prefix expression).
Level pipedOperandLevel(int level) {
    return level >= kMulLevel ? &Parser::F1 : kOperandLevel[level];
}

// A push becomes one of the variable unresolved (the bitwise operators).
void pushUnresolved(VunInstr* instr) {
    if (isPushInstr(instr)) instr->kind = BcPushVariable;
}

// The type binding an arrow assignment gives its target: that of a
// variable, or the type code of a class, pushed first.
VType bindingOf(const VunInstr* first) {
    if (!isPushInstr(first) || first->operand == nullptr) return VType(0);
    const Value* v = first->operand;
    if (isVariableValue(v)) return VType(static_cast<const VariableValue*>(v)->typeBinding);
    if (v->type() == VTClass) return VType(static_cast<const ClassValue*>(v)->typeCode);
    return VType(0);
}

// One short-circuit jump shared by every operand of an "&" (or "|") chain:
// appended after each left operand, its target set past the chain.
class SharedJump {
public:
    SharedJump() = default;
    SharedJump(const SharedJump&) = delete;
    SharedJump& operator=(const SharedJump&) = delete;
    ~SharedJump() {
        if (jump_ != nullptr) jump_->release();
    }

    void append(Parser& parser, OpCode op) {
        if (!parser.codeGeneration) return;
        if (jump_ == nullptr) {
            jump_ = new VunInstr(op, kNoAddr);
            jump_->addRef();  // held here until the chain is patched
        }
        parser.addInstr(jump_);
    }
    void patch(int target) {
        if (jump_ != nullptr) jump_->arg = target;
    }

private:
    VunInstr* jump_ = nullptr;
};

}  // namespace

// ---- helpers shared with the operand level ----

bool Parser::nextToken() {
    if (getLexem() != nullptr) return true;
    setError(EvalReported);
    return false;
}

int Parser::syntaxError(const char* format, ...) {
    setError(EvalReported);
    va_list args;
    va_start(args, format);
    vun_vwrer(format, args);
    va_end(args);
    return 0;
}

int Parser::unexpectedToken() {
    return syntaxError("unexpected token '%s'\n", lexem.AsString().cs());
}

int Parser::failedOperand() { return status == EvalNone ? unexpectedToken() : 0; }

int Parser::endAfterOperator(bool alwaysOpen) {
    if (alwaysOpen || incompleteAllowed) {
        setError(EvalOpenOther);
        return 0;
    }
    return syntaxError("unexpected end of file");
}

bool Parser::consumedSince(int position) const { return scaner->position() != position; }

VunInstr* Parser::lastEmitted() { return codeGeneration ? getInstr(0) : nullptr; }

VunInstr* Parser::leftOperandPush() {
    VunInstr* last = lastEmitted();
    if (last == nullptr || codeCount() < 3) return last;
    VunInstr* push = getInstr(2);
    const auto isMarker = [](const VunInstr* instr) {
        return instr->kind == BcOperation && instr->opCode == OcNop;
    };
    if (!isMarker(last) || !isMarker(getInstr(1)) || !isPushInstr(push) ||
        !is_loop_index_var(push->operand, loopVars)) {
        return last;
    }
    dropLast(2);
    return push;
}

Parser::EmptyProbe Parser::probeEmpty() const {
    return EmptyProbe{scaner->position(), lexem.kind, lexem.kind == LexChar ? lexem.ch : '\0',
                      lexem.kind == LexEnd};
}

int Parser::isEmpty(const EmptyProbe& probe) const {
    if (probe.atEnd) return 1;
    if (scaner->position() != probe.position || lexem.kind != probe.kind) return 0;
    switch (lexem.kind) {
    case LexChar: return lexem.ch == probe.ch ? 1 : 0;
    case LexFolder:
    case LexShellCommand:
    case LexName: return 0;
    default: return 1;
    }
}

// ---- sequence and arrow assignment ----

// Expression := expression { "," expression }; every value but the last is
// discarded. An empty item next to a comma is refused: the sequence would
// drop a value that is not there, or leave none.
int Parser::Expression(int& empty, int valueFlag, int unused, Value* context) {
    const EmptyProbe probe = probeEmpty();
    int itemEmpty = 0;
    int ok = expression(itemEmpty, valueFlag, unused, context);
    while (ok && atChar(',')) {
        if (itemEmpty) return unexpectedToken();
        addInstr(OcDrop, kNoAddr);
        ok = nextToken() ? expression(itemEmpty, valueFlag, unused, context) : 0;
        if (ok && itemEmpty) return unexpectedToken();
    }
    empty = isEmpty(probe);
    return ok;
}

// expression := pipe { "=>" pipe }; "value => target", left to right, one
// marker 121 after the last assignment.
int Parser::expression(int& empty, int valueFlag, int, Value* context) {
    const EmptyProbe probe = probeEmpty();
    const int first = codeCount();
    int ok = pipe_expression(valueFlag, context);
    // An arrow with no value before it would store what the stack holds.
    if (ok && atOperator(OpArrowAssign) && isEmpty(probe)) return unexpectedToken();
    bool assigned = false;
    while (ok && atOperator(OpArrowAssign)) {
        ok = arrowTargetI(first, valueFlag, context);
        assigned = true;
    }
    if (ok && assigned) addInstr(BcOperation, OcNop121);
    empty = isEmpty(probe);
    return ok;
}

// The target after "=>" (the current token) and its store.
int Parser::arrowTargetI(int first, int valueFlag, Value* context) {
    const VType binding =
        codeGeneration && first < codeCount() ? bindingOf(code->at(first)) : VType(0);
    if (!nextToken()) return 0;
    if (atEnd()) return endAfterOperator(false);
    const int start = scaner->position();
    const bool savedTarget = assignTarget;
    assignTarget = true;
    const int ok = pipe_expression(0, context);
    assignTarget = savedTarget;
    if (!ok) return 0;
    // An arrow with no target would store into whatever was compiled last.
    if (codeGeneration && !consumedSince(start) && !atEnd()) return unexpectedToken();
    if (codeGeneration) storeArrowTarget(binding, valueFlag);
    return 1;
}

void Parser::storeArrowTarget(VType binding, int valueFlag) {
    VunInstr* target = getInstr(0);
    if (target == nullptr) return;
    const OpCode assign = valueFlag != 0 ? OcArrowAssign : OcAssignExpr;
    if (isPushInstr(target)) {
        if (isVariableValue(target->operand))
            static_cast<VariableValue*>(target->operand)->typeBinding = binding;
        if (target->kind == BcPushValue) target->kind = BcPushOperand;
        addInstr(assign, valueFlag);
        return;
    }
    switch (target->opCode) {
    case OcAttribute: target->opCode = OcAttributeAssign2; return;
    case OcIndex: target->opCode = OcIndexAssignExpr; return;
    case OcMultiIndex: target->opCode = OcMultiIndexAssignExpr; return;
    case OcDerefValue: target->opCode = OcDerefVariable; return;
    case OcCollection: target->opCode = OcTargetList; break;
    case OcSubstValue: target->opCode = OcSubstValue2; break;
    default: break;
    }
    addInstr(assign, valueFlag);
}

// ---- pipe and for-each ----

// pipe := or { ("%" | "%%" | ">>") right }, left to right. The pipe balance
// counts piped values not yet taken. Each level counts from 0, so that its
// own pipes must balance; a "@" that a nested expression takes (an
// argument of the callee after ">>") still counts for the enclosing level.
int Parser::pipe_expression(int valueFlag, Value* context) {
    const int savedBalance = pipeBalance;
    pipeBalance = 0;
    const int ok = pipeChain(valueFlag, context);
    pipeBalance += savedBalance;
    return ok;
}

int Parser::pipeChain(int valueFlag, Value* context) {
    const int start = scaner->position();
    if (!E00(valueFlag, context)) return 0;
    while (atOperator(OpForEach) || atOperator(OpForEachDeep) || atOperator(OpPipe)) {
        const int op = lexem.op;
        if (codeGeneration && !consumedSince(start)) return unexpectedToken();
        if (op == OpPipe) {
            if (!pipeI(valueFlag, context)) return 0;
            continue;
        }
        if (!nextToken()) return 0;
        if (atEnd()) return endAfterOperator(false);
        const int right = scaner->position();
        if (!E00(1, context)) return failedOperand();
        if (codeGeneration && !consumedSince(right) && !atEnd()) return unexpectedToken();
        addInstr(op == OpForEach ? OcForEach : OcForEachDeep, valueFlag);
    }
    return 1;
}

// "left >> right": the left value goes to the pipe stack, where the right
// side takes it ("@", an operator, a member or index, or a callee).
int Parser::pipeI(int valueFlag, Value* context) {
    VunInstr* left = leftOperandPush();
    if (left != nullptr) {
        makePushValue(codeCount() - 1);
        clearFlags(left);
    }
    if (!nextToken()) return 0;
    if (atEnd()) {
        setError(EvalOpenOther);
        return 0;
    }
    if (lexem.kind == LexFunction && lexem.object != nullptr &&
        lexem.object == builtinNamed("ExecSql"))
        addInstr(BcOperation, OcSubstApply);
    addInstr(BcOperation, OcPipeIn);

    int ok = 0;
    if (atChar('[')) {
        ok = pipeIndexI(valueFlag);
    } else if (lexem.kind == LexRword && lexem.op == RwReturn) {
        ok = pipeReturnI();
    } else if (lexem.kind == LexOperator && (lexem.op == OpNot || lexem.op == OpBitNot)) {
        if (lexem.op == OpBitNot && left != nullptr) {
            if (isPushInstr(left))
                left->kind = BcPushVariable;
            else if (left->opCode == OcIndex)
                left->opCode = OcIndexApart;
        }
        ok = F1(valueFlag, context);
    } else if (lexem.kind == LexOperator && levelOf(lexem.op) >= 0) {
        ok = pipeOperatorI(lexem.op, context);
    } else {
        ok = pipeTargetI(valueFlag, context, left);
    }
    if (!ok) return 0;
    if (codeGeneration) pipeCallI(left);
    if (codeGeneration && pipeBalance != 0) {
        return syntaxError("unbalanced pipe\n");
    }
    return 1;
}

// "value >> [i]" and "value >> .m": the suffix works on the piped value.
int Parser::pipeIndexI(int valueFlag) {
    VunInstr* marker = addInstr(BcOperation, OcNop);
    if (!indmbrI(valueFlag)) return 0;
    if (!codeGeneration) return 1;
    if (pipeBalance != 1) {
        return syntaxError("unbalanced pipe\n");
    }
    if (marker != nullptr) marker->opCode = OcPipeOut;
    pipeBalance = 0;
    return 1;
}

// "value >> return": returns the piped value, leaving the loops around.
int Parser::pipeReturnI() {
    if (functions.empty()) {
        setError(EvalReturn);
        vun_wrer("can not 'return' outside a function or a macro");
        return 0;
    }
    addInstr(BcOperation, OcPipeOut);
    addReturnCleanups(true);
    if (!nextToken()) return 0;
    restoreLinks();
    addInstr(BcOperation, OcReturnValue);
    return 1;
}

// "value >> op right": the piped value is the left operand of `op`. For
// "-" a right side that takes the piped value itself is negated instead.
int Parser::pipeOperatorI(int op, Value* context) {
    if (!nextToken()) return 0;
    if (atEnd()) return endAfterOperator(false);
    VunInstr* marker = addInstr(BcOperation, op == OpSub ? OcNop : OcPipeOut);
    const int right = scaner->position();
    if (!(this->*pipedOperandLevel(levelOf(op)))(1, context)) return failedOperand();
    if (codeGeneration && !consumedSince(right) && !atEnd()) return unexpectedToken();
    if (op == OpSub) {
        if (pipeBalance == 0) {
            addInstr(BcOperation, OcNeg);
            return 1;
        }
        --pipeBalance;
        if (marker != nullptr) marker->opCode = OcPipeOut;
    }
    addInstr(OpCode(op), kNoAddr);
    return 1;
}

// "value >> target": any other right side, compiled at the or level.
int Parser::pipeTargetI(int valueFlag, Value* context, VunInstr* left) {
    if (lexem.kind == LexFunction && lexem.object != nullptr && lexem.object->name == "Index" &&
        left != nullptr && left->kind == BcOperation && left->opCode == OcIndex)
        left->opCode = OcIndexApart;
    const int start = scaner->position();
    if (!E00(valueFlag, context)) return 0;
    return !codeGeneration || consumedSince(start) || atEnd() ? 1 : 0;
}

// After the right side of ">>": a callee pushed there is called with the
// piped value as its only argument, and a name never assigned becomes a
// function to be defined later.
void Parser::pipeCallI(VunInstr* left) {
    VunInstr* target = getInstr(0);
    bool call = isCallablePush(target);
    if (!call && !strict && isUnassignedGlobalPush(target)) {
        turnIntoFunction(target);
        call = true;
    }
    if (!call) {
        clearFlags(target);
        return;
    }
    pushArgMarker();
    addInstr(BcOperation, OcPipeOut);
    addInstr(BcOperation, OcCall);
    if (isPushInstr(left)) left->kind = BcPushOperand;
}

bool Parser::isCallablePush(const VunInstr* instr) const {
    if (!isPushInstr(instr) || instr->operand == nullptr) return false;
    const Value* v = instr->operand;
    if (v->type() == VTFunction || v->type() == VTClass) return true;
    if (!isVariableValue(v)) return false;
    const VType declared = static_cast<const VariableValue*>(v)->declType;
    return declared == VTFunction || declared == VTClass;
}

// ---- the infix levels ----

int Parser::E00(int valueFlag, Value* context) { return infixLevel(kOrLevel, valueFlag, context); }

int Parser::E0(int valueFlag, Value* context) { return infixLevel(kAndLevel, valueFlag, context); }

int Parser::E1(int valueFlag, Value* context) { return infixLevel(kCmpLevel, valueFlag, context); }

int Parser::E(int valueFlag, Value* context) { return infixLevel(kAddLevel, valueFlag, context); }

int Parser::T(int valueFlag, Value* context) { return infixLevel(kMulLevel, valueFlag, context); }

int Parser::T1(int valueFlag, Value* context) { return infixLevel(kPowLevel, valueFlag, context); }

// A level that starts with a function or class followed by an operator of
// the level (or by a call holding "@") is compiled as the body of an
// implicit one-parameter function, whose value is the level's result.
int Parser::infixLevel(int level, int valueFlag, Value* context) {
    const int composition = kCompositionLevel[level];
    if (composition < 0) return infixChain(level, valueFlag, context);
    if (check_composition(composition)) {
        UserFunctionValue* f = nullptr;
        UserFunctionValue* parent = nullptr;
        VunInstr* jump = nullptr;
        int start = 0;
        int ok = start_composition(f, parent, jump, start);
        if (ok) ok = infixChain(level, valueFlag, context);
        end_composition(f, parent, jump, start);
        return ok;
    }
    if (status != EvalNone) return 0;
    return infixChain(level, valueFlag, context);
}

// level := operand { op operand }, left to right.
int Parser::infixChain(int level, int valueFlag, Value* context) {
    const int start = scaner->position();
    if (!(this->*kOperandLevel[level])(valueFlag, context)) return 0;
    SharedJump jump;
    while (lexem.kind == LexOperator && isLevelOperator(level, lexem.op)) {
        const int op = lexem.op;
        // A command after a comparison operator ends the level there.
        if (level == kCmpLevel && scaner->lookForward(1).kind == LexCommand) break;
        if (codeGeneration && !consumedSince(start)) return unexpectedToken();
        VunInstr* left = leftOperandPush();
        if (left != nullptr) makePushValue(codeCount() - 1);
        if (level == kAndLevel) clearFlags(left);
        if (op == OpAnd) jump.append(*this, OcJumpIfFalse);
        if (op == OpOr) jump.append(*this, OcJumpIfTrue);
        if (level == kOrLevel) addInstr(BcOperation, OcNop);
        if (op == OpBitAnd || op == OpBitOr) pushUnresolved(left);
        if (op == OpAppendCol) appendColumnOperand();
        if (!nextToken()) return 0;
        if (atEnd()) return endAfterOperator(level == kOrLevel);
        if (!rightOperandI(level, op, valueFlag, context)) return 0;
    }
    jump.patch(codeCount());
    return 1;
}

// The right operand of `op` and the operation.
int Parser::rightOperandI(int level, int op, int valueFlag, Value* context) {
    if (op == OpIn && lexem.kind == LexFunction && lexem.object != nullptr &&
        lexem.object->name == "Name" && isCharToken(scaner->lookForward(1), '('))
        return inNameI(valueFlag);
    const int start = scaner->position();
    const int rightFlag = level == kOrLevel ? valueFlag : (op == OpAppendCol ? 0 : 1);
    if (!(this->*kOperandLevel[level])(rightFlag, context)) return failedOperand();
    if (codeGeneration && !consumedSince(start) && !atEnd()) return unexpectedToken();
    if (op == OpBitAnd || op == OpBitOr) pushUnresolved(lastEmitted());
    if (op == OpAppendCol) appendColumnOperand();
    addInstr(OpCode(op), level == kAddLevel ? 0 : valueFlag);
    return 1;
}

// "x in Name(v)": one inline argument gives the name test 105, else the
// call of "Name" and the membership test 26.
int Parser::inNameI(int valueFlag) {
    Value* nameFunction = lexem.object;
    if (!nextToken()) return 0;
    if (inlineArgsI(nameFunction, 1)) {
        addInstr(OcInName, valueFlag);
        return 1;
    }
    addInstr(BcPushOperand, nameFunction);
    if (!funcI(nameFunction, valueFlag, true)) return failedOperand();
    addInstr(OcIn, valueFlag);
    return 1;
}

// An operand of "///" is passed as the object itself (its column name
// counts), also through the marker of an arrow assignment.
void Parser::appendColumnOperand() {
    VunInstr* last = lastEmitted();
    if (last == nullptr) return;
    const2var(last);
    if (last->kind == BcOperation && last->opCode == OcNop121) const2var(getInstr(1));
}

// ---- prefix operators and the conditional ----

// F1 := ("-" | "*" | "&" | "!" | "!!") F1-or-operand | operand [ "?" x ":" y ]
int Parser::F1(int valueFlag, Value* context) {
    const int start = scaner->position();
    if (lexem.kind != LexOperator || !isPrefixOperator(lexem.op)) {
        if (!F2(valueFlag, context, 1, 1)) return 0;
    } else if (!prefixI(valueFlag, context)) {
        return 0;
    }
    if (!atChar('?')) return 1;
    // A "?" with no operand before it would test what the stack holds.
    if (!consumedSince(start)) return unexpectedToken();
    return testExpr(context);
}

bool Parser::isPrefixOperator(int op) {
    return op == OpSub || op == OpMul || op == OpAnd || op == OpNot || op == OpBitNot;
}

int Parser::prefixI(int valueFlag, Value* context) {
    const int op = lexem.op;
    OpCode code = OcNeg;
    switch (op) {
    case OpSub: code = indexExpression ? OcIndexNeg : OcNeg; break;
    case OpMul: code = OcDerefValue; break;
    case OpAnd: code = OcPointer; break;
    case OpNot: code = OcNot; break;
    default: code = OcBitNot; break;
    }
    if (!nextToken()) return 0;
    if (atEnd()) return 0;
    const int start = scaner->position();
    const bool stacked = lexem.kind == LexOperator &&
                         (lexem.op == OpSub || lexem.op == OpNot || lexem.op == OpBitNot);
    if (!(stacked ? F1(1, context) : F2(1, context, 1, 1))) return 0;
    if (!codeGeneration) return 1;
    if (!consumedSince(start) && !atEnd()) return 0;
    VunInstr* operand = getInstr(0);
    clearFlags(operand);
    if (code == OcBitNot) {
        if (isPushInstr(operand))
            operand->kind = BcPushVariable;
        else if (operand != nullptr && operand->opCode == OcIndex)
            operand->opCode = OcIndexApart;
    }
    if (code == OcPointer && isPushInstr(operand)) operand->kind = BcPushOperand;
    addInstr(code, valueFlag);
    return 1;
}

// cond "?" x ":" y, bound to the operand just compiled: its second branch
// is a whole or-level expression.
int Parser::testExpr(Value* context) {
    if (codeGeneration) makePushValue(codeCount() - 1);
    if (!atChar('?')) return 1;
    if (!nextToken()) return 0;
    VunInstr* test = nullptr;
    if (codeGeneration)
        test = addInstr(testLastInstr() != nullptr ? OcJumpIfNotCond : OcPopJumpIfFalse, kNoAddr);
    int empty = 0;
    if (!expression(empty, 1, 0, nullptr) || empty) {
        setError(EvalExpression);
        vun_wrer("wrong '(..)?x:y' expression\n");
        return 0;
    }
    if (!atChar(':')) {
        setError(EvalColumn);
        vun_wrer("colon expected in '(expr)?x:y' expression\n");
        return 0;
    }
    if (!nextToken()) return 0;
    VunInstr* skip = addInstr(OcJump, kNoAddr);
    if (test != nullptr) test->arg = codeCount();
    if (!E00(1, context)) return 0;
    if (codeGeneration) {
        // Another value can arrive where the second branch ends: never fold it.
        VunInstr* last = getInstr(0);
        if (isPushInstr(last)) last->flags |= VunInstr::kTestEnd;
    }
    if (skip != nullptr) skip->arg = codeCount();
    return 1;
}

// ---- constant expressions ----

// One expression that reduces to a single push; its value, with the count
// it had before the push held it, or null (the instructions stay).
Value* Parser::constant_expression() {
    const int before = codeCount();
    int empty = 0;
    if (!expression(empty, 1, 0, nullptr) || codeCount() != before + 1) return nullptr;
    VunInstr* push = getInstr(0);
    if (!isPushInstr(push) || push->operand == nullptr) return nullptr;
    Value* v = push->operand;
    push->operand = nullptr;
    dropLast(1);
    // The push's reference is given up without destroying a value that the
    // push alone held: the caller takes it over with its former count.
    v->setRefCount(v->refCount() - 1);
    return v;
}
