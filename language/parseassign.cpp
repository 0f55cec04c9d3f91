// Assignments: the statement that starts with an operand ("target = value",
// the compound forms "target op= value", the bare expression statement and
// labels), the storing instruction that fits each kind of target, the
// multi-assignment "{a b c} = value" and the typed declaration
// "classname a, b = value".
#include "language/parser.h"

#include "shell/vuncode.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/userclassvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// "=" or one of its compound forms.
bool isAssignToken(const Lexem& token) { return token.kind == LexOperator && token.op == OpAssign; }

// A null instruction gives false, so callers can hand over getInstr() results unchecked. The kind
// is compared as well as the opcode, so a push never matches.
bool isOperation(const VunInstr* instr, OpCode op) {
    return instr != nullptr && instr->kind == BcOperation && instr->opCode == op;
}

// Turns an instruction into the operation `op`, releasing a push's operand.
void makeOperation(VunInstr* instr, OpCode op) {
    // Both push tests come before the kind is overwritten, because they depend on it. The operand
    // is released and then nulled, so the operation keeps no pointer to it.
    if (isPushInstr(instr) && instr->operand != nullptr) instr->operand->release();
    if (isPushInstr(instr)) instr->operand = nullptr;
    instr->kind = BcOperation;
    instr->opCode = op;
}

// A kind-1 push becomes a push of the object itself.
void pushObject(VunInstr* instr) {
    if (instr != nullptr && instr->kind == BcPushValue) instr->kind = BcPushOperand;
}

}  // namespace

// ---- statement with a possible assignment ----

int Parser::assignI(int& empty, int valueFlag, int, bool orLevel) {
    // The statement is parsed twice: once without emitting code, to see whether an assignment
    // token follows, then again from the saved position with the path that fits. A return of 0
    // means failure; empty tells the caller whether a statement was there at all.
    empty = 1;
    if (lexem.kind == LexName && startsLabel()) {
        // The name is copied before getLexem() replaces the current token, since labelI() still
        // needs it.
        const VunString name(lexem.text);
        if (getLexem() == nullptr) return readFailed();
        empty = 0;
        return labelI(name.cs());
    }

    // A first look at the statement finds out what follows it.
    pushPos();
    // With codeGeneration at 0 the look-ahead leaves no instructions behind. The old value is put
    // back before any result is tested, so each exit below restores it.
    const int savedGeneration = codeGeneration;
    codeGeneration = 0;
    int scanEmpty = 0;
    const int scanned =
        orLevel ? orLevelExpression(scanEmpty, 0) : expression(scanEmpty, 0, 0, nullptr);
    codeGeneration = savedGeneration;
    if (!scanned) {
        popPosDummy();
        return 0;
    }
    // Nothing to parse is no error: the position is rewound and empty stays 1.
    if (scanEmpty) {
        popPos();
        return 1;
    }
    // Read before popPos(), which moves the parser back to the start of the statement and so away
    // from this token.
    const bool assignment = isAssignToken(lexem);
    popPos();
    empty = 0;
    if (assignment) return assignmentStatement(valueFlag);

    // An expression statement.
    int statementEmpty = 0;
    const int ok =
        orLevel ? orLevelExpression(statementEmpty, 0) : expression(statementEmpty, 1, 0, nullptr);
    if (!ok || statementEmpty) return 0;
    if (showFlag && codeGeneration) {
        pushObject(isPushInstr(getInstr(0)) ? getInstr(0) : nullptr);
        // Looked up before addInstr() appends OcShow, because getInstr(0) means the newest
        // instruction.
        const bool arrow = isOperation(getInstr(0), OcNop121);
        addInstr(OcShow, arrow ? 2 : 0);
    }
    return 1;
}

// A name followed by ':' is a label only if it is not already known, so an existing object or
// local variable in that place is still parsed as an expression.
bool Parser::startsLabel() {
    if (!isCharToken(scaner->lookForward(1), ':')) return false;
    return !namesObjectOrLocal(lexem.text);
}

bool Parser::namesObjectOrLocal(const char* name) {
    VunObjectValue* object = nullptr;
    if (scaner->isObject(name, object)) return true;
    bool outer = false;
    LocalVariableValue* local = getLocalVar(name, outer);
    if (local != nullptr && outer) {
        // An enclosing function's variable comes as a new stand-in.
        local->addRef();
        local->release();
    }
    return local != nullptr;
}

// E00 does not report an empty expression, so emptiness is worked out by comparing the scanner
// position and token before and after. At a ')' that E00 leaves alone, both are unchanged and
// empty becomes 1.
int Parser::orLevelExpression(int& empty, int valueFlag) {
    const int startPos = scaner->position();
    const LexType startKind = lexem.kind;
    const char startChar = lexem.kind == LexChar ? lexem.ch : '\0';
    const bool atEnd = lexem.kind == LexEnd;
    const int ok = E00(valueFlag, nullptr);
    const bool sameToken = lexem.kind == startKind &&
                           (startKind != LexChar || lexem.ch == startChar) &&
                           startKind != LexFolder && startKind != LexShellCommand;
    empty = atEnd || (scaner->position() == startPos && sameToken);
    return ok;
}

// Runs after assignI() has rewound, so the target is parsed again, this time with its code kept.
// start marks the target's first instruction, which l_value() needs to rewrite the target into a
// store.
int Parser::assignmentStatement(int valueFlag) {
    const int start = codeCount();
    int empty = 0;
    if (isCharToken(lexem, '{')) return groupAssignI(empty, 0, 0);

    // Saved and restored instead of simply cleared, so that an enclosing target keeps its own
    // setting.
    const bool savedTarget = assignTarget;
    assignTarget = true;
    const int ok = expression(empty, 0, 0, nullptr);
    assignTarget = savedTarget;
    if (!ok || empty) return 0;
    // Taken before getLexem() moves on to the value. A negative op2 is the plain "="; zero and
    // above selects a compound form.
    const OpType op = static_cast<OpType>(lexem.op2);
    if (getLexem() == nullptr) return readFailed();
    // The count check makes sure that getInstr(0) belongs to this target and not to earlier code.
    if (codeGeneration && codeCount() > start) {
        VunInstr* last = getInstr(0);
        if (isPushInstr(last) && isVariableValue(last->operand))
            last->operand->setFlags(last->operand->flags() | kFlagAssigned);
    }
    return l_value(empty, start, op, valueFlag, VType(0));
}

// ---- the target's store ----

int Parser::l_value(int& empty, int start, OpType op, int valueFlag, VType declared) {
    // T and L are the first and last instruction of the target and must be fetched before the
    // value's code is appended. For a target that is one push they are the same: with start 5 and
    // a count of 6, both are at index 5. When no code is made, the value is still parsed but
    // nothing is stored.
    const bool emitting = codeGeneration != 0 && start < codeCount();
    const int lastIndex = codeCount() - 1;
    VunInstr* target = emitting ? code->at(start) : nullptr;    // T
    VunInstr* last = emitting ? code->at(lastIndex) : nullptr;  // L
    bool classTarget = false;
    if (emitting) {
        if (isOperation(last, OcSubstValue)) last->opCode = OcSubstValue2;
        if (declared != 0 && target->kind == BcPushOperand && target->operand != nullptr)
            target->operand->setFlags(target->operand->flags() & ~kFlagAnyType);
        classTarget =
            isPushInstr(last) && last->operand != nullptr && last->operand->type() == VTClass;
    }

    // An enclosing for-in loop's variable stands for the current element
    // of the container that loop iterates (an outer loop's, when the
    // variable is an outer loop's, not the innermost one's).
    ValueRef loopVar;
    // Here 0 is the innermost loop, 1 the one around it, and -1 means the target is no loop
    // variable.
    const int levelsOut = emitting && isPushInstr(target) && target->operand != nullptr
                              ? loopLevelsOut(target->operand, loopVars)
                              : -1;
    if (levelsOut >= 0) {
        // Holds a reference, because rewriteLoopTarget() releases the push's operand while the
        // variable is pushed again after the store.
        loopVar = ValueRef(target->operand);
        last = rewriteLoopTarget(start, last, levelsOut);
        // The store goes into that loop's set (the loops' write marks lie
        // beside their variables).
        const size_t loop = loopVars.size() - 1 - static_cast<size_t>(levelsOut);
        // With three loops open and levelsOut 1 the index is 3 - 1 - 1 = 1, the middle loop.
        if (loop < loopWrites.size()) loopWrites[loop] = 1;
    }

    // The value.
    if (!expression(empty, 1, 0, nullptr) || empty) {
        setError(EvalReported);
        vun_wrer("right expression expected in assignment\n ");
        return 0;
    }
    if (!emitting) return 1;
    VunInstr* value = getInstr(0);
    if (op >= 0 && isOperation(getInstr(1), OcArrowAssign)) getInstr(1)->opCode = OcAssignExpr;

    // Type binding applies only where the target still ends in a push. An indexed, attribute or
    // loop target ends in an operation and is skipped.
    Value* preference = isPushInstr(last) ? bindTargetType(target, value) : nullptr;
    if (classTarget) pushObject(value);

    emitStore(target, last, op, valueFlag, preference);
    // After the store the loop variable is refreshed from the container, at the same loop level
    // that was written.
    if (loopVar) {
        addInstr(BcPushOperand, loopVar.get());
        setLoopLevel(addInstr(BcOperation, OcForInCurrent), levelsOut);
    }
    return 1;
}

// Turns the target's push into the loop's iterator and addresses the current element through
// OcLoopPos. Existing slots are reused where possible, and the returned instruction is the new L,
// from which emitStore() picks the store.
VunInstr* Parser::rewriteLoopTarget(int start, VunInstr* last, int levelsOut) {
    VunInstr* target = code->at(start);
    makeOperation(target, OcLoopIterator);
    setLoopLevel(target, levelsOut);
    if (isOperation(last, OcAttribute) && start + 2 < codeCount() &&
        isOperation(code->at(start + 1), OcNop) && isOperation(code->at(start + 2), OcNop)) {
        // v::name = x, v[i]::name = x: the attribute of the current element
        // (or of its element i), read by the two no-ops after the push.
        VunInstr* position = code->at(start + 1);
        position->opCode = OcLoopPos;
        setLoopLevel(position, levelsOut);
        code->at(start + 2)->opCode = OcIndex;
        return last;
    }
    if (isOperation(last, OcIndex) && start + 2 < codeCount()) {
        // v[i] = x: the element i of the current element.
        VunInstr* marker = code->at(start + 1);
        marker->kind = BcPushOperand;
        set_new_operand(marker, newArgMarker());
        VunInstr* position = code->at(start + 2);
        makeOperation(position, OcLoopPos);
        setLoopLevel(position, levelsOut);
        last->opCode = OcMultiIndex;
        // L was changed to OcMultiIndex first, so this sweep spares it and blanks only the
        // remaining single index steps.
        for (int i = start; i < codeCount(); ++i)
            if (isOperation(code->at(i), OcIndex)) code->at(i)->opCode = OcNop;
        return last;
    }
    // For plain v = x, position and index are appended, so emitStore() treats the target as an
    // indexed one.
    setLoopLevel(addInstr(BcOperation, OcLoopPos), levelsOut);
    return addInstr(BcOperation, OcIndex);
}

// Binds the variable to the type of the value: first the type noted on the value's instruction,
// then that of its operand. An unknown type (0) leaves the earlier binding alone. Only a
// preference yields a non-null result, which emitStore() pushes after the store.
Value* Parser::bindTargetType(VunInstr* target, VunInstr* value) {
    if (target == nullptr || target->kind != BcPushOperand || !isVariableValue(target->operand))
        return nullptr;
    VType bound = value->declType;
    if (bound == 0 && isPushInstr(value) && value->operand != nullptr) {
        bound = isVariableValue(value->operand)
                    ? VType(static_cast<VariableValue*>(value->operand)->typeBinding)
                    : value->operand->type();
    }
    if (bound == 0) return nullptr;
    auto* variable = static_cast<VariableValue*>(target->operand);
    variable->typeBinding = bound;
    if (bound == VTFolder) replaceByFolder(target);
    return bound == VTPreference ? target->operand : nullptr;
}

void Parser::replaceByFolder(VunInstr* target) {
    auto* variable = static_cast<VariableValue*>(target->operand);
    // Only a variable of the current folder's table is replaced there.
    if (objects == nullptr || objects->atObj(variable->name.cs(), false) != variable) return;
    // Copied because the variable may not outlive its removal from the table. The old entry goes
    // before the new one is inserted under the same name.
    const VunString name = variable->name;
    objects->removeFromList(name.cs());
    auto* made = new FolderValue(name.cs(), folder, true);
    objects->Insert(made);
    set_new_operand(target, made);
}

// Picks the store from the target's last instruction. Opcodes are computed by offset, so the enum
// order matters: a plain indexed store with valueFlag 1 is OcIndexAssign + 1, a compound one with
// op 2 is kOpAssignIndexBase + 2.
void Parser::emitStore(VunInstr* target, VunInstr* last, OpType op, int valueFlag,
                       Value* preference) {
    const bool plain = op < 0;
    const int k = plain ? 0 : op;
    if (last != nullptr && last->kind == BcOperation) {
        switch (last->opCode) {
        case OcIndex:
            // The read is blanked, not removed, so the element is not fetched and the instructions
            // behind it keep their indexes.
            last->opCode = OcNop;
            pushObject(target);
            addInstr(BcOperation, static_cast<OpCode>(plain ? OcIndexAssign + valueFlag
                                                            : kOpAssignIndexBase + k));
            return;
        case OcAttribute:
            last->opCode = OcNop;
            pushObject(target);
            addInstr(BcOperation,
                     static_cast<OpCode>(plain ? OcAttributeAssign : kOpAssignAttributeBase + k));
            return;
        case OcMultiIndex: {
            // The value's code already follows L, so its index has to be searched for to reach the
            // instruction before it.
            const int at = indexOf(last);
            if (plain && at > 0 && isOperation(code->at(at - 1), OcArrowAssign))
                code->at(at - 1)->opCode = OcAssignExpr;
            last->opCode = OcNop;
            pushObject(target);
            addInstr(BcOperation, static_cast<OpCode>(plain ? OcMultiIndexAssign + valueFlag
                                                            : kOpAssignMultiBase + k));
            return;
        }
        // Leaves the switch instead of returning: the general variable store below completes this
        // case.
        case OcDerefValue: last->opCode = OcDerefVariable; break;
        default: break;
        }
    }
    addInstr(BcOperation,
             static_cast<OpCode>(plain ? OcAssign + valueFlag : kOpAssignVariableBase + k));
    if (preference != nullptr) {
        addInstr(BcPushOperand, preference);
        addInstr(BcOperation, OcPrefHolder);
    }
}

int Parser::indexOf(const VunInstr* instr) const {
    for (int i = codeCount() - 1; i >= 0; --i)
        if (code->at(i) == instr) return i;
    return -1;
}

// ---- multi-assignment ----

int Parser::groupAssignI(int& empty, int, int) {
    // Targets are only recorded at first. The value is parsed next and moved to a temporary, and
    // then each target is parsed again from its recorded position to emit its store.
    empty = 0;
    const bool savedTarget = assignTarget;
    assignTarget = true;
    ParamCollection targets;
    const int recorded = constArrayI(0, targets, false);
    assignTarget = savedTarget;
    if (!recorded || !isAssignToken(lexem)) return 0;
    if (getLexem() == nullptr) return readFailed();

    int sourceEmpty = 0;
    if (!expression(sourceEmpty, 1, 0, nullptr) || sourceEmpty) return 0;
    addInstr(BcOperation, OcTempMove);

    const int first = codeCount();
    // groupTarget() moves the scanner back into the braces; the matching popPos() returns it to
    // the end of the value.
    pushPos();
    assignTarget = true;
    int ok = 1;
    // Runs from last to first, with item positions counted from 1: three targets are stored as
    // items 3, 2, 1.
    for (int i = targets.count - 1; i >= 0 && codeGeneration && ok; --i)
        ok = groupTarget(*static_cast<ParamRecord*>(targets.items[i]), i + 1);
    assignTarget = savedTarget;
    popPos();
    if (!ok) return 0;

    // A failing store still reaches the clean-up.
    const int next = codeCount();
    // Instructions that already have an error address keep it. The others jump to next, which is
    // the index of the OcTempDrop added below.
    for (int i = first; i < next; ++i)
        if (code->at(i)->errorAddr == kNoAddr) code->at(i)->errorAddr = next;
    addInstr(BcOperation, OcTempDrop);
    addInstr(BcOperation, OcEndGuard);
    return 1;
}

int Parser::groupTarget(const ParamRecord& record, int position) {
    // An empty item (position -1) names no target.
    int empty = 1;
    if (record.position >= 0) {
        // Token and scanner position are restored together, so that expression() starts exactly
        // where the target was recorded.
        lexem = record.token;
        Scaner::ReadState state = scaner->readState();
        state.pos = record.position;
        scaner->setReadState(state);
        if (!expression(empty, 0, 0, nullptr)) empty = 1;
    }
    if (empty) {
        setError(EvalReported);
        vun_wrer("truncated array expr.: '}' expected\n");
        return 0;
    }
    // Fetched before OcTempItem is appended, as it decides between an indexed and a plain store.
    VunInstr* last = getInstr(0);
    addInstr(OcTempItem, position);
    if (isOperation(last, OcIndex)) {
        last->opCode = OcNop;
        addInstr(OcIndexAssign, kNoAddr);
    } else {
        addInstr(OcAssign, kNoAddr);
    }
    return 1;
}

// ---- typed declaration at top level ----

int Parser::explictDeclaration(ClassValue* cls, Value*) {
    if (!functions.empty()) {
        // The class word is already read: it types each local declared.
        localTypeWord = cls;
        const int ok = localI();
        // Cleared on failure too, so that the class word does not type later locals.
        localTypeWord = nullptr;
        return ok;
    }
    // A user class gives 0 here, other classes their own type code.
    const VType declared =
        dynamic_cast<UserClassValue*>(cls) != nullptr ? VType(0) : VType(cls->typeCode);
    for (;;) {
        // A name that belongs to an object other than a variable fails the cast and is reported
        // like a missing name.
        VariableValue* variable =
            lexem.kind == LexName && objects != nullptr
                ? dynamic_cast<VariableValue*>(objects->getAddVariable(lexem.text))
                : nullptr;
        if (variable == nullptr) {
            setError(EvalReported);
            vun_wrer("variable expected in declaration. (e.g. integer a)\n");
            return 0;
        }
        variable->setFlags(variable->flags() & ~kFlagAnyType);
        variable->declType = declared;
        // The instruction names the variable without holding it.
        if (VunInstr* instr = addInstr(OcDeclType, declared)) instr->operand = variable;

        // Only looked at, not consumed: the current token must still be the name, since assignI()
        // parses "b = 3" as a whole statement.
        const Lexem next = scaner->lookForward(1);
        if (isAssignToken(next) && next.op2 < 0) {
            int empty = 0;
            if (!assignI(empty, 0, 0, false)) return 0;
        } else if (getLexem() == nullptr) {
            return readFailed();
        }
        // In "integer a, b = 3" the comma starts a second round for b. Any other token ends the
        // declaration and stays current for the caller.
        if (!isCharToken(lexem, ',')) return 1;
        if (getLexem() == nullptr) return readFailed();
    }
}
