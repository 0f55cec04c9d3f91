// The evaluator's parser: the grammar levels from the whole expression down
// to the operands, over the script language's scanner made without an
// object table, so that every name stays a name. Evaluation is in
// vunevalnode.cpp.
#include "eval/vuneval.h"

#include <cstring>

#include "base/debug_env.h"
#include "base/vunregex.h"
#include "containers/vunsort.h"
#include "eval/vunevalfunctions.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/scaner.h"
#include "values/scanercompiler.h"
#include "values/stringvalues.h"

// What the scanner reports while the evaluator reads a text: its messages
// mark the token as failed (the parse then reports a syntax error) instead
// of reaching the script error writer; constants stay with the evaluator,
// which turns them into variants at once.
class VunEvalScanSink : public ScanerCompiler {
public:
    bool emitting() const override { return true; }
    void setEmitting(bool) override {}
    void setError(int) override { failed_ = true; }
    void writeError(const char*) override { failed_ = true; }
    void addConstant(Value*) override {}

    bool failed_ = false;
};

URefPointer<VunEvalFuncSearch>& VunEval::builtins = vunEvalBuiltins();

namespace {

const char kSyntaxError[] = "Syntax error";
const char kTooDeep[] = "expression nested too deeply";

// The variant of a constant the scanner made; false for a kind of constant
// the evaluator has no variant for.
bool constantVariant(Value* v, VunVariant& out) {
    switch (v->type()) {
    case VTInteger: out = VunVariant(int64_t(integerOperand(v))); return true;
    case VTLogical: out = VunVariant(static_cast<LogicalValue*>(v)->bits() != 0); return true;
    case VTReal: out = VunVariant(static_cast<RealValue*>(v)->value()); return true;
    case VTString:
        // Quoted patterns are strings too; their option byte (the
        // pattern flags) goes with the text.
        out = VunVariant(static_cast<StringValue*>(v)->text());
        return true;
    default: return false;
    }
}

bool isOrOp(int op) { return op == OpOr || op == OpBitOr; }
bool isAndOp(int op) { return op == OpAnd || op == OpBitAnd; }
bool isCompareOp(int op) {
    switch (op) {
    case OpEq:
    case OpLs:
    case OpGt:
    case OpLse:
    case OpGte:
    case OpNeq:
    case OpMatch:
    case OpNMatch:
    case OpIn:
    case OpNotIn:
    case OpCompare:
    case OpMatchAll:
    case OpNMatchAll:
    case OpMatchStart:
    case OpNMatchStart:
    case OpMatchEnd:
    case OpNMatchEnd: return true;
    default: return false;
    }
}
bool isAddOp(int op) { return op == OpAdd || op == OpSub || op == OpAppend || op == OpAppendCol; }
bool isMulOp(int op) {
    return op == OpMul || op == OpDiv || op == OpShl || op == OpShr || op == OpPower ||
           op == OpForEach;
}

URefPointer<VunEvalNode> constantNode(const VunVariant& v) {
    URefPointer<VunEvalNode> node(new VunEvalNode());
    node->value = v;
    return node;
}

}  // namespace

// ---- Nodes ----------------------------------------------------------------------

VunEvalNode::VunEvalNode(int op, const URefPointer<VunEvalNode>& a,
                         const URefPointer<VunEvalNode>& b)
    : op(op) {
    addChild(a);
    addChild(b);
}

VunEvalNode::VunEvalNode(int op, const URefPointer<VunEvalNode>& a,
                         const URefPointer<VunEvalNode>& b, const URefPointer<VunEvalNode>& c)
    : op(op) {
    addChild(a);
    addChild(b);
    addChild(c);
}

void VunEvalNode::addChild(const URefPointer<VunEvalNode>& child) {
    neib.append(child);
    if (child.notNull() && child->height_ + 1 > height_) height_ = child->height_ + 1;
}

void castRightByLeft(URefPointer<VunEvalNode>& left, URefPointer<VunEvalNode>& right) {
    if (left.isNull() || right.isNull() || !left->isConstant() || left->value.isNull()) return;
    if (right->op != -1) return;
    if (right->funcIndex < 0 && right->funcIndex != VunEvalNode::kUnresolved) return;
    const VunVariantType t = left->value.type();
    if (right->value.type() != t) right->value = right->value.convertTo(t, nullptr);
}

// ---- The evaluator object -------------------------------------------------------

VunEval::VunEval() : sink_(new VunEvalScanSink()) {}

VunEval::~VunEval() {
    errorText_ = VunString();
    root_ = nullptr;
    token_ = Lexem();
    scanner_ = nullptr;
}

VunString VunEval::opAsString(OpType op) {
    if (op < 0 || op >= kOpStrCount) return VunString();
    return VunString(opStr[op]);
}

void VunEval::setError(int code, const VunString& text) {
    if (errorCode_ != 0) return;
    errorCode_ = code;
    errorText_ = text;
    errorPos_ = scanner_.isNull() ? 0 : scanner_->position();
}

VunVariant VunEval::defaultArgument() const { return VunVariant(); }

VunBitSet VunEval::supportedFunctions() const { return VunBitSet(); }

VunVariant VunEval::funcI(int, const VunVariantVector&) const { return VunVariant(); }

int VunEval::funcHash(const VunString&, const VunString&, int, VunVariantType& type) {
    type = vvNull;
    return -2;
}

int VunEval::funcHash(const VunString& name, int nargs, VunVariantType& type) {
    return funcHash(name, VunString(""), nargs, type);
}

// ---- Parsing ---------------------------------------------------------------------

bool VunEval::setExpression(const char* text) {
    errorCode_ = 0;
    errorText_ = VunString();
    errorPos_ = 0;
    if (text == nullptr) text = "";
    if (scanner_.isNull()) {
        scanner_ = new Scaner(text, nullptr, false);
        scanner_->setCompiler(sink_.ptr());
    } else {
        scanner_->Reset(text, false);
        scanner_->setCompiler(sink_.ptr());
    }
    return parse();
}

bool VunEval::parse() {
    scanner_->setPosition(0);
    depth_ = 0;
    next();
    mode_ |= kParsing;
    bool empty = false;
    root_ = expression(empty);
    mode_ &= ~kParsing;
    if (errorCode_ != 0) {
        root_ = nullptr;
        return false;
    }
    if (root_.isNull() || empty || token_.kind != LexEnd) {
        setError(1, kSyntaxError);
        root_ = nullptr;
        return false;
    }
    return true;
}

// Reads the next token; a constant becomes a variant at once and the
// scanner's value is released. A token the scanner could not read ends the
// text.
void VunEval::next() {
    sink_->failed_ = false;
    token_ = scanner_->getLexem(true);
    if (sink_->failed_) {
        if (token_.kind == LexConstant && token_.value != nullptr) token_.value->release();
        token_ = Lexem(LexChar, '\0');
        return;
    }
    if (token_.kind == LexShellCommand) {
        if (token_.value != nullptr) token_.value->release();
        token_ = Lexem(LexChar, '\0');
        return;
    }
    if (token_.kind != LexConstant) return;
    Value* v = token_.value;
    const bool known = v != nullptr && constantVariant(v, tokenValue_);
    if (v != nullptr) v->release();
    token_ = known ? Lexem(LexConstant, static_cast<Value*>(nullptr)) : Lexem(LexChar, '\0');
}

bool VunEval::isChar(char c) const { return token_.kind == LexChar && token_.ch == c; }

bool VunEval::isOperator(int op) const {
    return token_.kind == LexOperator && token_.op == op && token_.op2 == -1;
}

bool VunEval::tooDeep() {
    setError(1, kTooDeep);
    return true;
}

URefPointer<VunEvalNode> VunEval::makeNode(int op, const URefPointer<VunEvalNode>& a,
                                           const URefPointer<VunEvalNode>& b,
                                           const URefPointer<VunEvalNode>& c) {
    URefPointer<VunEvalNode> node(c.notNull() ? new VunEvalNode(op, a, b, c)
                                              : new VunEvalNode(op, a, b));
    if (node->height() > kMaxDepth) {
        tooDeep();
        return nullptr;
    }
    return node;
}

// expression := E0 { ("|" | "||") E0 } [ "?" testExpr ]
URefPointer<VunEvalNode> VunEval::expression(bool& empty) {
    if (token_.kind == LexEnd) {
        empty = true;
        return nullptr;
    }
    empty = false;
    URefPointer<VunEvalNode> left = chain(&VunEval::E0, isOrOp);
    if (left.isNull()) return nullptr;
    if (isChar('?')) {
        next();
        return testExpr(left);
    }
    return left;
}

// testExpr := expression ":" expression, after the "?" of `condition`.
URefPointer<VunEvalNode> VunEval::testExpr(URefPointer<VunEvalNode>& condition) {
    // The else branch nests without passing through the primary level.
    if (depth_ >= kMaxDepth) {
        tooDeep();
        return nullptr;
    }
    ++depth_;
    const int saved = mode_;
    mode_ |= kBranches;
    bool empty = false;
    URefPointer<VunEvalNode> result;
    URefPointer<VunEvalNode> then = expression(empty);
    if (then.notNull()) {
        if (!isChar(':')) {
            setError(4, "':' exptected");
        } else {
            next();
            URefPointer<VunEvalNode> otherwise = expression(empty);
            if (otherwise.notNull()) result = makeNode(OpCondition, condition, then, otherwise);
        }
    }
    mode_ = saved;
    --depth_;
    return result;
}

// A left-associative chain: operand { operator operand }.
URefPointer<VunEvalNode> VunEval::chain(URefPointer<VunEvalNode> (VunEval::*tighter)(),
                                        bool (*takes)(int op)) {
    URefPointer<VunEvalNode> left = (this->*tighter)();
    if (left.isNull()) return nullptr;
    while (token_.kind == LexOperator && token_.op2 == -1 && takes(token_.op)) {
        const int op = token_.op;
        next();
        if (token_.kind == LexEnd) return nullptr;
        URefPointer<VunEvalNode> right = (this->*tighter)();
        if (right.isNull()) return nullptr;
        left = tighter == &VunEval::E ? comparison(op, left, right) : makeNode(op, left, right);
        if (left.isNull()) return nullptr;
    }
    return left;
}

// E0 := E1 { ("&" | "&&") E1 }
URefPointer<VunEvalNode> VunEval::E0() { return chain(&VunEval::E1, isAndOp); }

// E1 := E { comparison E }; a "->" node on the left makes the keyed form.
URefPointer<VunEvalNode> VunEval::E1() { return chain(&VunEval::E, isCompareOp); }

// The node of comparison `op`: the keyed form for a member access on the
// left, constant patterns compiled, constant membership lists sorted.
URefPointer<VunEvalNode> VunEval::comparison(int op, const URefPointer<VunEvalNode>& left,
                                             URefPointer<VunEvalNode> right) {
    const bool keyed = left->op == OpArrow && left->nneib() == 2;
    if (op == OpMatch || op == OpNMatch) {
        if (right->isConstant()) right = constantNode(right->value.convertTo(vvRegex, nullptr));
    } else if (!keyed) {
        URefPointer<VunEvalNode> l = left;
        castRightByLeft(l, right);
    }
    if ((op == OpIn || op == OpNotIn) && right->isConstant() && right->value.type() == vvVVector &&
        right->value.vectorSize() > 1) {
        VunVariantVector& list = right->value.qVVector();
        list.unlink();
        vunSort(list.refData(), 0, list.size() - 1, VunAscendingOrder);
    }
    if (keyed) return makeNode(op, left->neib[0], right, left->neib[1]);
    return makeNode(op, left, right);
}

// E := T { ("+" | "-" | "//" | "///") T }
URefPointer<VunEvalNode> VunEval::E() { return chain(&VunEval::T, isAddOp); }

// T := F { ("*" | "/" | "shl" | "shr" | "**" | "%") F }
URefPointer<VunEvalNode> VunEval::T() { return chain(&VunEval::F, isMulOp); }

// F := primary { "[" index "]" | "->" key }
URefPointer<VunEvalNode> VunEval::F() {
    if (++depth_ > kMaxDepth) {
        tooDeep();
        --depth_;
        return nullptr;
    }
    URefPointer<VunEvalNode> operand = primary();
    if (operand.notNull()) operand = postfix(operand);
    --depth_;
    return operand;
}

// primary := constant | name [ "(" arguments ")" ] | "(" expression ")"
//          | "-" F | "!" F | "$" | list | map
URefPointer<VunEvalNode> VunEval::primary() {
    switch (token_.kind) {
    case LexConstant: return constantOperand();
    case LexName: return nameOperand();
    case LexOperator:
        if (token_.op2 != -1) return nullptr;
        if (token_.op == OpSub || token_.op == OpNot) {
            const int op = token_.op;
            next();
            URefPointer<VunEvalNode> operand = F();
            if (operand.isNull()) return nullptr;
            URefPointer<VunEvalNode> unary(new VunEvalNode());
            unary->op = op;
            unary->addChild(operand);
            if (unary->height() > kMaxDepth) {
                tooDeep();
                return nullptr;
            }
            return unary;
        }
        return nullptr;
    case LexChar: break;
    default: return nullptr;
    }
    if (isChar('(')) {
        next();
        bool empty = false;
        URefPointer<VunEvalNode> inner = expression(empty);
        if (inner.isNull() || empty || !isChar(')')) return nullptr;
        next();
        return inner;
    }
    if (isChar('$')) {
        next();
        URefPointer<VunEvalNode> size(new VunEvalNode());
        size->op = OpSubstMark;
        return size;
    }
    if (isChar('{') || isChar('[')) return constArrayI();
    return nullptr;
}

URefPointer<VunEvalNode> VunEval::constantOperand() {
    URefPointer<VunEvalNode> node = constantNode(tokenValue_);
    tokenValue_ = VunVariant();
    next();
    return node;
}

// A name: true and false, a catalogue constant, a call of a catalogue
// function, an own function or column of the evaluator, or a name left
// unresolved.
URefPointer<VunEvalNode> VunEval::nameOperand() {
    const VunString name(token_.text);
    next();
    URefPointer<VunEvalNode> node(new VunEvalNode());
    if (isChar('(')) {
        next();
        if (!callArguments(*node)) return nullptr;
    } else if (name == "true" || name == "false") {
        node->value = VunVariant(name == "true");
        return node;
    }
    const int nargs = node->nneib();
    VunVariantType type = vvNull;
    const int own = funcHash(name, nargs, type);
    if (own >= 0 && own < EVAL_BUILTIN_START) {
        node->funcIndex = own;
        return node;
    }
    const int builtin = builtins.notNull() ? builtins->funcIndex(name) : -1;
    if (builtin >= 0) {
        const FuncDesc* fd = builtins->func(builtin);
        if (!fd->isEvalFunc()) {
            node->value = fd->constValue();
            return node;
        }
        node->funcIndex = EVAL_BUILTIN_START + builtin;
        return node;
    }
    node->funcIndex = VunEvalNode::kUnresolved;
    node->name = name;
    return node;
}

// arguments := [ expression { "," expression } ] ")"
bool VunEval::callArguments(VunEvalNode& call) {
    if (isChar(')')) {
        next();
        return true;
    }
    for (;;) {
        bool empty = false;
        URefPointer<VunEvalNode> arg = expression(empty);
        if (arg.isNull() || empty) return false;
        call.addChild(arg);
        if (call.height() > kMaxDepth) return !tooDeep();
        if (isChar(')')) {
            next();
            return true;
        }
        if (!isChar(',')) return false;
        next();
    }
}

// The postfix forms of an operand: "[" index "]", "[" a ":" b "]" and
// "->" key, where a bare name is the key's text.
URefPointer<VunEvalNode> VunEval::postfix(URefPointer<VunEvalNode> operand) {
    for (;;) {
        if (isChar('[')) {
            next();
            bool empty = false;
            URefPointer<VunEvalNode> from = expression(empty);
            if (from.isNull() || empty) return nullptr;
            URefPointer<VunEvalNode> to;
            if (isChar(':')) {
                next();
                to = expression(empty);
                if (to.isNull() || empty) return nullptr;
            }
            if (!isChar(']')) return nullptr;
            next();
            operand = makeNode(OpIndexMark, operand, from, to);
        } else if (isOperator(OpArrow)) {
            next();
            URefPointer<VunEvalNode> key;
            if (token_.kind == LexName) {
                key = constantNode(VunVariant(VunString(token_.text)));
                next();
            } else {
                if (++depth_ > kMaxDepth) {
                    --depth_;
                    tooDeep();
                    return nullptr;
                }
                key = primary();
                --depth_;
            }
            if (key.isNull()) return nullptr;
            operand = makeNode(OpArrow, operand, key);
        } else {
            return operand;
        }
        if (operand.isNull()) return nullptr;
    }
}

// list := "{" { expression [","] } "}" | "[" { expression [","] } "]"
// map  := "{" expression ":" expression { [","] expression ":" expression } "}"
// Each list is closed by the bracket matching its opening one. A list is
// evaluated at once; a Collection result replaces it by a constant.
URefPointer<VunEvalNode> VunEval::constArrayI() {
    const char close = isChar('{') ? '}' : ']';
    next();
    URefPointer<VunEvalNode> list(new VunEvalNode());
    list->op = OpBraces;
    bool isMap = false;
    while (!isChar(close)) {
        bool empty = false;
        URefPointer<VunEvalNode> item = expression(empty);
        if (item.isNull() || empty) return nullptr;
        list->addChild(item);
        if (close == '}' && (isMap || list->nneib() == 1) && isChar(':')) {
            isMap = true;
            list->op = OpBraces2;
            next();
            URefPointer<VunEvalNode> value = expression(empty);
            if (value.isNull() || empty) return nullptr;
            list->addChild(value);
        } else if (isMap) {
            return nullptr;
        }
        if (list->height() > kMaxDepth) {
            tooDeep();
            return nullptr;
        }
        if (isChar(',')) next();
    }
    next();
    if (isMap) return list;
    const VunVariant folded = evalNode(list, nullptr);
    if (folded.type() == vvVVector) return constantNode(folded);
    return list;
}

URefPointer<VunEvalNode> VunEval::jsonArrayI() { return nullptr; }
