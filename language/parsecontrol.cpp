// Control statements: if, while, the counting for in both forms, for ... in,
// switch with its jump table, try ... onError ... endtry, goto and labels,
// and remote blocks. Each routine starts on the statement's word, appends
// its instructions, patches their jump targets and leaves the current token
// on the first token after the statement. Loops and switch push a block
// record (the shared break and continue jumps) and a loop kind while their
// body is compiled.
#include <cstring>

#include "base/hooks.h"
#include "containers/array.h"
#include "language/parser.h"
#include "values/intvalues.h"
#include "values/scaner.h"
#include "values/variablevalues.h"

namespace {

// Case values 0 .. kJumpTableSize - 1 can go through the jump table.
constexpr int kJumpTableSize = 500;

// Holds one reference on an instruction that may stand at several places
// (or at none) while a statement is compiled.
class HeldInstr {
public:
    explicit HeldInstr(VunInstr* instr = nullptr) : instr_(instr) {
        if (instr_ != nullptr) instr_->addRef();
    }
    ~HeldInstr() {
        if (instr_ != nullptr) instr_->release();
    }
    HeldInstr(const HeldInstr&) = delete;
    HeldInstr& operator=(const HeldInstr&) = delete;
    // Holds `instr` instead, releasing the one held.
    void reset(VunInstr* instr) {
        if (instr != nullptr) instr->addRef();
        if (instr_ != nullptr) instr_->release();
        instr_ = instr;
    }
    VunInstr* get() const { return instr_; }

private:
    VunInstr* instr_;
};

// Marks the comparison `compare` of a counting loop's test: at run time a
// limit or step that is not a number fails there instead of comparing as
// text (a string limit would never be passed).
void markLoopLimit(VunInstr* compare) {
    if (compare != nullptr && compare->kind == BcOperation) compare->flags |= VunInstr::kLoopLimit;
}

// Sets a jump's target; no jump exists while code generation is off.
void setTarget(VunInstr* jump, int target) {
    if (jump != nullptr) jump->arg = target;
}

bool atRword(const Parser& p, int word) { return p.lexem.kind == LexRword && p.lexem.op == word; }

// Sets `code` and writes `message`; 0.
int fail(Parser& p, EvalError code, const char* message) {
    p.setError(code);
    p.vun_wrer("%s", message);
    return 0;
}

// The text ended inside an open statement: the open-construct status when
// incomplete statements are accepted, else status 1 and `message`; 0.
int openEnd(Parser& p, EvalError open, const char* message) {
    if (p.incompleteAllowed) {
        p.setError(open);
        return 0;
    }
    return fail(p, EvalReported, message);
}

// A loop body up to its end word, which is taken: the end of the text
// leaves the loop open (`open`), another word is refused with `message`.
int loopBodyI(Parser& p, int endWord, EvalError open, const char* message) {
    if (!p.vun()) return 0;
    if (p.atEnd()) return openEnd(p, open, message);
    if (!atRword(p, endWord)) return fail(p, EvalReported, message);
    return p.nextToken() ? 1 : 0;
}

// A condition: an expression that compiles something.
bool conditionI(Parser& p) {
    int empty = 0;
    return p.expression(empty, 1, 0, nullptr) != 0 && !empty;
}

// The jump taken when the condition just compiled is false: 59 after a
// comparison turned into its flag form, else 49.
VunInstr* falseJump(Parser& p) {
    if (!p.codeGeneration) return nullptr;
    return p.addInstr(p.testLastInstr() != nullptr ? OcJumpIfNotCond : OcPopJumpIfFalse, kNoAddr);
}

// Pushes a block record and the loop kind ORed into the enclosing one.
void pushBlock(Parser& p, int kind) {
    p.blocks.emplace_back(kind);
    p.loopKinds.push_back((p.loopKinds.empty() ? 0 : p.loopKinds.back()) | kind);
}

void popBlock(Parser& p) {
    p.blocks.pop_back();
    p.loopKinds.pop_back();
}

// In [from, to): an unset continue target becomes `target`, and with
// `onError` an unset onError target too.
void fillUnsetTargets(Parser& p, int from, int to, int target, bool onError) {
    for (int i = from; i < to; ++i) {
        VunInstr* instr = p.code->at(i);
        if (instr->contAddr == kNoAddr) instr->contAddr = target;
        if (onError && instr->errorAddr == kNoAddr) instr->errorAddr = target;
    }
}

// The loop variable at the current token, pushed as a variable (an
// assignment target); false when it is no name or does not compile.
bool loopVariableI(Parser& p, VariableValue*& variable) {
    variable = nullptr;
    if (p.lexem.kind != LexName) return false;
    const bool savedTarget = p.assignTarget;
    p.assignTarget = true;
    p.loopVariable = true;
    short flags = 0;
    const int ok = p.variableI(variable, flags, false, nullptr);
    p.assignTarget = savedTarget;
    p.loopVariable = false;
    return ok != 0;
}

// The label record `name` of the current level, or null.
LabelRecord* labelNamed(Parser& p, const char* name) {
    Labels* labels = p.levels.back()->labels.get();
    int i = 0;
    if (!labels->Search(const_cast<char*>(name), i)) return nullptr;
    return static_cast<LabelRecord*>(labels->items[i]);
}

LabelRecord* fileLabel(Parser& p, const char* name, int position, VunInstr* jump) {
    auto* record = new LabelRecord;
    record->name = VunString(name);
    record->position = position;
    record->gotoInstr = jump;
    p.levels.back()->labels->Insert(record);
    return record;
}

// The jump table of a switch while every case value so far can use it:
// entry v is the match jump of the first case with the value v.
class SwitchTable {
public:
    explicit SwitchTable(bool usable) {
        if (!usable) return;
        table_ = new Array<VunInstr*>(kJumpTableSize);
        for (int i = 0; i < kJumpTableSize; ++i) table_->data[i] = nullptr;
    }
    ~SwitchTable() { discard(); }
    SwitchTable(const SwitchTable&) = delete;
    SwitchTable& operator=(const SwitchTable&) = delete;

    bool usable() const { return table_ != nullptr; }

    // A case value compiled to the instructions [from, to) of `code`: a
    // single push of an integer constant 0 .. 499 gets `match` as its
    // entry unless an earlier case has that value; anything else makes
    // the table unusable.
    void addValue(const VunCode* code, int from, int to, VunInstr* match) {
        if (!usable()) return;
        const int value = constantOf(code, from, to);
        if (value < 0) {
            discard();
            return;
        }
        VunInstr*& entry = table_->data[value];
        if (entry != nullptr) return;  // the earlier case keeps the value
        entry = match;
        match->addRef();
    }

    // Gives the table away (the jump-table instruction owns it then).
    Array<VunInstr*>* release() {
        Array<VunInstr*>* table = table_;
        table_ = nullptr;
        return table;
    }

private:
    // The integer 0 .. 499 pushed by [from, to), or -1.
    static int constantOf(const VunCode* code, int from, int to) {
        if (to - from != 1) return -1;
        const VunInstr* instr = code->at(from);
        // A folded constant may come as a push of its value.
        if (instr->kind > BcPushValue || instr->operand == nullptr ||
            isVariableValue(instr->operand))
            return -1;
        const Value* v = instr->operand;
        if (v->type() != VTInteger || v->subtype() != 0) return -1;
        const auto* i = dynamic_cast<const IntValue*>(v);
        if (i == nullptr || i->value() < 0 || i->value() >= kJumpTableSize) return -1;
        return i->value();
    }

    void discard() {
        if (table_ == nullptr) return;
        for (int i = 0; i < kJumpTableSize; ++i)
            if (table_->data[i] != nullptr) table_->data[i]->release();
        delete table_;
        table_ = nullptr;
    }

    Array<VunInstr*>* table_ = nullptr;
};

}  // namespace

// ---- if ----

int Parser::ifI() {
    ++openDepth;
    if (!nextToken()) return 0;
    if (atEnd()) return fail(*this, EvalExpression, "truncated or wrong 'if' statement\n");
    if (!conditionI(*this))
        return fail(*this, EvalExpression, "wrong condition in an 'if(<cond>)' statement\n");
    VunInstr* pending = falseJump(*this);

    if (!atRword(*this, RwThen)) {
        int empty = 1;
        bool produced = false;
        if (!instruction(empty, produced, false) || empty)
            return fail(*this, EvalExpression, "wrong 'if(<expr>) ..' statement\n");
        setTarget(pending, codeCount());
        --openDepth;
        return 1;
    }

    // The end of the text where a body or "endif" is due.
    auto endOfText = [this](bool inElseif) {
        return openEnd(*this, EvalOpenIf, inElseif ? "'endif' expected\n" : "'endif' expected");
    };
    if (!nextToken()) return 0;
    if (atEnd()) return endOfText(false);
    if (!vun()) return 0;

    // Each branch ends with a jump to the end of the next branch's body,
    // where that branch's own jump stands: the chain reaches the end.
    bool inElseif = false;
    while (atRword(*this, RwElseif)) {
        VunInstr* jump = addInstr(OcJump, kNoAddr);
        setTarget(pending, codeCount());
        if (!nextToken()) return 0;
        if (atEnd() || !conditionI(*this))
            return fail(*this, EvalReported, "wrong condition in 'elseif(cond)..'\n");
        if (!atRword(*this, RwThen))
            return fail(*this, EvalReported, "truncated 'elseif(cond) then': missing 'then'\n");
        pending = falseJump(*this);
        if (!nextToken()) return 0;
        if (atEnd()) return endOfText(true);
        if (!vun()) return 0;
        setTarget(jump, codeCount());
        inElseif = true;
    }
    if (atRword(*this, RwElse)) {
        VunInstr* jump = addInstr(OcJump, kNoAddr);
        setTarget(pending, codeCount());
        pending = nullptr;
        if (!nextToken()) return 0;
        if (atEnd()) return endOfText(false);
        if (!vun()) return 0;
        setTarget(jump, codeCount());
        inElseif = false;
    }
    if (atEnd()) return endOfText(inElseif);
    if (!atRword(*this, RwEndif)) return fail(*this, EvalReported, "'endif' expected");
    setTarget(pending, codeCount());
    if (!nextToken()) return 0;
    --openDepth;
    return 1;
}

// ---- while ----

int Parser::whileI() {
    pushBlock(*this, CodeBlock::kWhile);
    ++openDepth;
    if (!nextToken()) return 0;
    if (atEnd()) return fail(*this, EvalExpression, "truncated 'while' statement\n");
    const int loopStart = codeCount();
    if (!conditionI(*this)) {
        return fail(*this, EvalExpression,
                    "missing or wrong expression in a 'while( <expression> )' statement\n");
    }
    VunInstr* exit = falseJump(*this);
    if (!loopBodyI(*this, RwEndwhile, EvalOpenWhile, "'endwhile' expected")) return 0;

    addInstr(OcJump, loopStart);
    const int end = codeCount();
    setTarget(exit, end);
    fillUnsetTargets(*this, loopStart, end, end, false);
    blocks.back().setAddr(end, loopStart);
    popBlock(*this);
    --openDepth;
    return 1;
}

// ---- counting for ----

int Parser::forI() {
    if (!nextToken()) return 0;
    if (atEnd()) return fail(*this, EvalAssignment, "truncated 'for' statement\n");
    const Lexem next = scaner->lookForward(1);
    if (next.kind == LexOperator && next.op == OpIn) return forInI();

    ++openDepth;
    const int first = codeCount();
    VariableValue* variable = nullptr;
    if (!loopVariableI(*this, variable) || !atOperator(OpAssign) || lexem.op2 != -1)
        return fail(*this, EvalAssignment, "wrong 'for' statement\n");
    if (variable == nullptr && codeGeneration)
        return fail(*this, EvalReported, "can not use class members as loop variables\n");

    // x = from
    if (!nextToken()) return 0;
    if (!conditionI(*this)) return fail(*this, EvalAssignment, "wrong 'for' statement\n");
    addInstr(BcOperation, OcAssign);
    if (!atChar(','))
        return fail(*this, EvalComma, "missing comma in a 'for <x>=<from> , <to>' statement\n");

    // The test: x against the limit, <= (or >= for a negative step).
    if (!nextToken()) return 0;
    const int test = codeCount();
    if (codeGeneration) addInstr(BcPushOperand, variable, true);
    if (!conditionI(*this))
        return fail(*this, EvalExpression, "wrong limit(s) in a 'for' statement\n");
    const bool stepped = atChar(',');
    VunInstr* exit = nullptr;
    if (!stepped) {
        pushBlock(*this, CodeBlock::kForNoStep);
        markLoopLimit(addInstr(BcOperation, OcCondLse));
        exit = addInstr(OcJumpIfNotCond, kNoAddr);
    } else {
        if (!nextToken()) return 0;
        if (!conditionI(*this)) {
            return fail(*this, EvalExpression,
                        "wrong <step> in a 'for <x>=<from>,<to>,<step>' statement x\n");
        }
        pushBlock(*this, CodeBlock::kForStep);
        addInstr(BcOperation, OcTempMove);
        addInstr(BcOperation, OcTempPush);
        pushInt(0);
        markLoopLimit(addInstr(BcOperation, OcCondLs));
        addInstr(OcJumpIfCond, codeCount() + 3);
        markLoopLimit(addInstr(BcOperation, OcCondLse));
        addInstr(OcJump, codeCount() + 2);
        markLoopLimit(addInstr(BcOperation, OcCondGte));
        exit = addInstr(OcJumpIfNotCond, kNoAddr);
    }

    if (!loopBodyI(*this, RwEndfor, EvalOpenFor, "'endfor' expected")) return 0;

    // The increment step, where `continue` goes.
    const int increment = codeCount();
    if (codeGeneration) addInstr(BcPushOperand, variable);
    if (!stepped) {
        addInstr(BcOperation, OcLoopStep);
    } else {
        addInstr(BcOperation, OcTempPush);
        addInstr(BcOperation, OcAddAssign);
        addInstr(BcOperation, OcTempDrop);
        addInstr(BcOperation, OcEndGuard);
    }
    addInstr(OcJump, test);
    const int end = codeCount();
    setTarget(exit, end);
    blocks.back().setAddr(end, increment);
    popBlock(*this);
    if (stepped) {
        // The exit and every break drop the step kept on the temporaries.
        addInstr(BcOperation, OcTempDrop);
        addInstr(BcOperation, OcEndGuard);
    }
    fillUnsetTargets(*this, first, end, end, stepped);
    --openDepth;
    return 1;
}

// ---- for ... in ----

int Parser::forInI() {
    pushBlock(*this, CodeBlock::kForIn);
    ++openDepth;
    const int first = codeCount();
    if (lexem.kind != LexName)
        return fail(*this, EvalReported, "wrong argument type in a 'for x in set' statement\n");
    VariableValue* item = nullptr;
    if (!loopVariableI(*this, item)) return 0;
    if (!nextToken()) return 0;  // over "in"

    const int setStart = codeCount();
    if (!conditionI(*this))
        return fail(*this, EvalReported, "wrong set in a 'for x in set' statement\n");
    // An indexed set is iterated as a selection of its container, not a copy.
    if (VunInstr* last = codeGeneration ? getInstr(0) : nullptr;
        last != nullptr && last->kind == BcOperation) {
        if (last->opCode == OcIndex)
            last->opCode = OcSelect;
        else if (last->opCode == OcMultiIndex)
            last->opCode = OcMultiSelect;
    }

    const int setEnd = codeCount();
    VariableValue* index = nullptr;
    if (atChar(',')) {
        if (!nextToken()) return 0;
        if (!loopVariableI(*this, index)) {
            return fail(*this, EvalReported,
                        "loop variable name expected after comman in a 'for x in set[,index_var]' "
                        "statement ");
        }
        pushInt(1);
        addInstr(BcOperation, OcAssign);
    }

    const int firstAt = codeCount();
    VunInstr* start = addInstr(OcForInFirst, kNoAddr);
    const int body = codeCount();
    if (index != nullptr && codeGeneration) {
        addInstr(BcPushOperand, index);
        addInstr(BcOperation, OcLoopPosStore);
    }
    loopVars.push_back(item);
    loopWrites.push_back(0);
    const int ok = loopBodyI(*this, RwEndfor, EvalOpenFor, "'endfor' expected");
    const bool writes = loopWrites.back() != 0;
    loopVars.pop_back();
    loopWrites.pop_back();
    if (!ok) return 0;
    if (writes && codeGeneration) unshareLoopSet(setStart, setEnd, firstAt);

    const int nextStep = codeCount();
    if (codeGeneration) addInstr(BcPushOperand, item);
    addInstr(OcForInNext, body);
    const int end = codeCount();
    fillUnsetTargets(*this, first, end, end, true);
    addInstr(BcOperation, OcIteratorDrop);
    addInstr(BcOperation, OcEndGuard);
    // An empty set never made an iterator: it skips the clean-up.
    setTarget(start, codeCount());
    blocks.back().setAddr(end, nextStep);
    popBlock(*this);
    --openDepth;
    return 1;
}

// A store into the loop variable writes into the set itself, which must
// then be the loop's own, as an element store makes a variable's value its
// own first: the variable the set is read from (or the root of the path it
// is read through, `c.a`, `b[2:3]`) is unlinked before it is read, so that
// a value shared with another variable or held by the code as a constant
// is copied, and one held only by it is not. A set read from an enclosing
// loop's variable is that loop's current item, which is written in place:
// the enclosing loop's set becomes its own instead. Any other set (a
// constant, a call's result) is copied by the first step when someone else
// holds it.
void Parser::unshareLoopSet(int setStart, int setEnd, int firstAt) {
    // The last instruction of the set's code, past the no-ops that follow
    // the push of a loop variable (the index variable's start follows it).
    int lastAt = setEnd - 1;
    while (lastAt > setStart && code->at(lastAt)->kind == BcOperation &&
           code->at(lastAt)->opCode == OcNop)
        --lastAt;
    VunInstr* root = setStart < setEnd ? code->at(setStart) : nullptr;
    const VunInstr* last = root != nullptr ? code->at(lastAt) : nullptr;
    // The set is the variable's value itself, or a selection of it (the
    // last read of an indexed set selects).
    const bool readsRoot =
        last != nullptr &&
        (lastAt == setStart || (last->kind == BcOperation &&
                                (last->opCode == OcSelect || last->opCode == OcMultiSelect)));
    if (!readsRoot || !isPushInstr(root) || !isVariableValue(root->operand)) {
        code->at(firstAt)->flags |= VunInstr::kUnlink;
        return;
    }
    for (size_t i = loopVars.size(); i-- > 0;) {
        if (loopVars[i] == root->operand) {
            loopWrites[i] = 1;
            return;
        }
    }
    root->flags |= VunInstr::kUnlink;
}

// ---- switch ----

int Parser::switchI() {
    if (!nextToken()) return 0;
    ++openDepth;
    if (!conditionI(*this))
        return fail(*this, EvalReported, "expression expected after 'switch'\n");

    // Every case body ends with the one shared jump to the end.
    HeldInstr endJump(new VunInstr(OcJump, kNoAddr));
    pushBlock(*this, CodeBlock::kSwitch);
    VunInstr* placeholder = addInstr(BcOperation, OcNop);
    SwitchTable table(codeGeneration != 0);
    int defaultTarget = kNoAddr;
    HeldInstr skip;  // the pending jump past the last case's body

    for (;;) {
        if (atRword(*this, RwCase)) {
            HeldInstr match(new VunInstr(OcPopJumpIfTrue, kNoAddr));
            if (!nextToken()) return 0;
            setTarget(skip.get(), codeCount());
            skip.reset(new VunInstr(OcJump, kNoAddr));
            for (;;) {
                const int valueStart = codeCount();
                if (!conditionI(*this) || (!atChar(':') && !atChar(',')))
                    return fail(*this, EvalExpression, "wrong 'case' statement\n");
                if (codeGeneration) table.addValue(code, valueStart, codeCount(), match.get());
                addInstr(BcOperation, OcSwitchCompare);
                addInstr(match.get());
                const bool more = atChar(',');
                if (!nextToken()) return 0;
                if (!more) break;
            }
            addInstr(skip.get());
            setTarget(match.get(), codeCount());
            if (!vun()) return 0;
            addInstr(endJump.get());
        } else if (atRword(*this, RwDefault)) {
            if (!nextToken()) return 0;
            if (atChar(':') && !nextToken()) return 0;
            setTarget(skip.get(), codeCount());
            skip.reset(nullptr);
            defaultTarget = codeCount();
            if (!vun()) return 0;
            addInstr(endJump.get());
        } else if (atRword(*this, RwEndswitch)) {
            break;
        } else if (atEnd()) {
            return openEnd(*this, EvalOpenSwitch, "'endswitch' expected");
        } else {
            setError(EvalReported);
            if (lexem.kind == LexRword)
                vun_wrer("unexpected keyword '%s'", lexem.AsString().cs());
            else
                vun_wrer("unexpected token '%s'", lexem.AsString().cs());
            return 0;
        }
    }

    if (!nextToken()) return 0;
    const int end = codeCount();
    setTarget(skip.get(), end);
    endJump.get()->arg = end;
    addInstr(BcOperation, OcDrop);
    if (table.usable() && placeholder != nullptr) {
        placeholder->opCode = OcJumpTable;
        placeholder->jumpTable = table.release();
        placeholder->arg = defaultTarget != kNoAddr ? defaultTarget : end;
    }
    blocks.back().setAddr(end, kNoAddr);
    popBlock(*this);
    --openDepth;
    return 1;
}

// ---- try ----

int Parser::tryI() {
    ++openDepth;
    if (!nextToken()) return 0;
    const int first = codeCount();
    addInstr(BcOperation, OcTryStart);

    // After the body or the handler: the end of the text leaves the block
    // open, any word but the expected ones is an error.
    auto checkEnd = [this](bool handlerAllowed) {
        if (atEnd()) {
            setError(EvalOpenTry);
            return 0;
        }
        if (atRword(*this, RwEndtry) || (handlerAllowed && atRword(*this, RwOnError))) return 1;
        return fail(*this, EvalReported, "'endtry' expected\n");
    };
    if (!vun() || !checkEnd(true)) return 0;

    VunInstr* skip = nullptr;
    if (atRword(*this, RwOnError)) {
        skip = addInstr(OcJump, kNoAddr);
        const int last = codeCount() - 1;  // the skip jump
        if (!nextToken()) return 0;
        // A failure in the body goes to the handler, unless the instruction
        // already has its own handling (the body of a function defined here).
        const int handler = codeCount();
        for (int i = first; i <= last; ++i) {
            VunInstr* instr = code->at(i);
            if (instr->tryAddr == kNoAddr && instr->exitAddr == kNoAddr) instr->tryAddr = handler;
        }
        addInstr(BcOperation, OcClearError);
        if (!vun() || !checkEnd(false)) return 0;
    }
    if (!nextToken()) return 0;
    setTarget(skip, codeCount());
    --openDepth;
    return 1;
}

// ---- goto and labels ----

int Parser::gotoI() {
    if (!nextToken()) return 0;
    if (lexem.kind != LexName) {
        setError(EvalReported);
        return 0;
    }
    if (codeGeneration) {
        LabelRecord* label = labelNamed(*this, lexem.text);
        if (label != nullptr && label->gotoInstr != nullptr) {
            addInstr(label->gotoInstr);
        } else {
            // The label is still ahead, or was defined before any goto
            // named it (its jump is made on first use).
            VunInstr* jump = addInstr(OcJump, label != nullptr ? label->position : kNoAddr);
            if (label != nullptr)
                label->gotoInstr = jump;
            else
                fileLabel(*this, lexem.text, -1, jump);
        }
    }
    return nextToken() ? 1 : 0;
}

int Parser::labelI(const char* name) {
    if (!nextToken()) return 0;  // over ":"
    if (!codeGeneration) return 1;
    LabelRecord* label = labelNamed(*this, name);
    const int here = codeCount();
    if (label == nullptr) {
        // The shared jump is made by the first goto: a label that no goto
        // names leaves nothing behind.
        fileLabel(*this, name, here, nullptr);
        return 1;
    }
    if (label->position != -1) {
        setError(EvalDuplicateLabel);
        setError(EvalReported);
        vun_wrer("name '%s' is busy: use different label name\n", name);
        return 0;
    }
    label->position = here;
    setTarget(label->gotoInstr, here);
    return 1;
}

// ---- remote ----

int Parser::remoteI() {
    ++openDepth;
    scaner->setLineMode(true);
    // Status 1 after "bad syntax", with line mode switched back off.
    auto badSyntax = [this]() {
        scaner->setLineMode(false);
        return fail(*this, EvalReported, "bad syntax in 'remote'\n");
    };
    if (!nextToken()) {
        scaner->setLineMode(false);
        return 0;
    }
    pushArgMarker();
    for (;;) {
        if (atEnd()) {
            scaner->setLineMode(false);
            setError(EvalOpenRemote);
            return 0;
        }
        VariableValue* variable = nullptr;
        short flags = 0;
        if (lexem.kind != LexName || !variableI(variable, flags, false, nullptr))
            return badSyntax();
        if (!atChar(',')) break;
        if (!nextToken()) {
            scaner->setLineMode(false);
            return 0;
        }
    }
    if (atEnd()) {
        scaner->setLineMode(false);
        setError(EvalOpenRemote);
        return 0;
    }
    if (lexem.kind != LexEol) return badSyntax();
    scaner->setLineMode(false);
    const int bodyStart = scaner->position();
    if (!nextToken()) return 0;

    // The body is only checked: its text is what the block produces.
    const int savedGeneration = codeGeneration;
    codeGeneration = 0;
    const int ok = vun();
    codeGeneration = savedGeneration;
    if (!ok) return 0;
    if (atEnd()) {
        setError(EvalOpenRemote);
        return 0;
    }
    const int bodyEnd = scaner->tokenStart();
    if (!nextToken()) return 0;
    VunString text = scannerText(bodyStart, bodyEnd);
    text += "\n";
    vunOutWrite(text.cs(), static_cast<size_t>(text.length()));
    vunOutFlush();
    --openDepth;
    return 1;
}
