// Local and global variable declarations: `local` adds variables to the
// function or macro being compiled, visible from the current block inwards;
// `global` files variables in the object table. Both may give a type and
// an initial value, stored when the statement runs.
#include "language/parser.h"

#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

const char* const kBadLocalName = "illegal 'local ..' statement: bad name '%s' for a variable\n";

// The declared type of a variable: its type code, the "any type" flag off.
void declareType(VariableValue* variable, VType type) {
    if (type == 0) return;
    variable->declType = type;
    variable->setFlags(variable->flags() & ~kFlagAnyType);
}

}  // namespace

// local := "local" decl { [","] decl } (";" | end of line)
// decl   := [class] name ["=" value]
int Parser::localI() {
    UserFunctionValue* function = functions.empty() ? nullptr : functions.back();
    if (function == nullptr) {
        setError(EvalLocal);
        setError(EvalReported, 1);
        vun_wrer("'local ..' declaration outside macro or function body\n");
        return 0;
    }
    scaner->setLineMode(true);
    bool ended = false;
    int ok = 1;
    for (;;) {
        if (!localDeclarationI(function, ended)) {
            ok = 0;
            break;
        }
        // A "," may end the line: the list goes on on the next one.
        if (atChar(',') && (!nextToken() || (lexem.kind == LexEol && !nextToken()))) {
            ok = 0;
            break;
        }
        if (ended || atChar(';') || lexem.kind == LexEol || atEnd()) break;
    }
    scaner->setLineMode(false);
    if (!ok) return 0;
    if (lexem.kind == LexEol && !nextToken()) return 0;
    if (atChar(';') && !nextToken()) return 0;
    return 1;
}

// One local; `ended` when its initial value ended the line.
int Parser::localDeclarationI(UserFunctionValue* function, bool& ended) {
    VType declared = VType(0);
    ClassValue* typeWord = localTypeWord;
    if (typeWord == nullptr && lexem.kind == LexClass) {
        typeWord = static_cast<ClassValue*>(lexem.object);
        if (!nextToken()) return 0;
    }
    if (typeWord != nullptr) {
        if (typeWord->typeCode == VTFunction) return syntaxError(kBadLocalName, "function");
        // A script class gives no declared type.
        if (dynamic_cast<UserClassValue*>(typeWord) == nullptr)
            declared = VType(typeWord->typeCode);
    }
    if (lexem.kind != LexName && lexem.kind != LexFunction && lexem.kind != LexMacro) {
        const VunString shown = typeWord != nullptr ? typeWord->name : lexem.AsString();
        return syntaxError(kBadLocalName, shown.cs());
    }
    const VunString name = lexem.asString();
    if (function->getBlockVar(name.cs(), blockLevel) != nullptr)
        return syntaxError("illegal 'local ..' statement: name '%s' is busy\n", name.cs());

    const int slot = function->paramCount() + static_cast<int>(function->locals.size());
    ValueRef hold(new LocalVariableValue(name, slot, -1, kOrdinaryFlags));
    auto* variable = static_cast<LocalVariableValue*>(hold.get());
    declareType(variable, declared);
    if (!nextToken()) return 0;
    if (atOperator(OpAssign) && lexem.op2 == -1) {
        addInstr(BcPushOperand, variable);
        scaner->setLineMode(false);
        if (!nextToken()) return 0;
        const int bound =
            lexem.kind == LexClass ? static_cast<ClassValue*>(lexem.object)->typeCode : 0;
        int empty = 0;
        // A declaration nested in the value (a function literal) has its own.
        ClassValue* const outerTypeWord = localTypeWord;
        localTypeWord = nullptr;
        const int compiled = expression(empty, 1, 0, nullptr);
        localTypeWord = outerTypeWord;
        if (!compiled && hasRealError()) return 0;
        if (!compiled || empty) {
            return syntaxError("wrong initialization of local variable: ex. local a=1\n");
        }
        scaner->setLineMode(true);
        addInstr(BcOperation, OcAssign);
        variable->typeBinding = bound;
        const char first = scaner->charAt(scaner->tokenStart());
        ended = first == '\n' || first == '\r';
    }
    updateLinks(variable);
    localNames->Insert(variable);
    function->addLocal(name, variable, blockLevel);
    return 1;
}

// global := "global" decl { "," decl }
// decl    := [script class] name ["=" value]
int Parser::globalI() {
    for (;;) {
        if (!globalDeclarationI()) return 0;
        if (!atChar(',')) return 1;
        if (!nextToken()) return 0;
    }
}

int Parser::globalDeclarationI() {
    VType declared = VType(0);
    if (lexem.kind == LexClass) {
        if (auto* cls = dynamic_cast<UserClassValue*>(lexem.object)) {
            declared = VType(cls->typeCode);
            if (!nextToken()) return 0;
        }
    }
    if (lexem.kind != LexName || objects == nullptr)
        return syntaxError("variable name expected in 'global' declaration\n");
    const VunString name(lexem.text);
    VunObjectValue* held = objects->atObj(name.cs(), false);
    if (held != nullptr) {
        Value* value = held->type() == VTGlobalVariable ? held->getValue(nullptr) : nullptr;
        const bool untyped =
            held->type() == VTGlobalVariable && (value == nullptr || value->type() == VTUnknown);
        if (!untyped) return syntaxError("variable name '%s' is busy\n", name.cs());
    }
    if (!nextToken()) return 0;
    VunObjectValue* variable = held != nullptr ? held : objects->getAddVariable(name.cs());
    addInstr(BcPushOperand, variable);
    declareType(static_cast<VariableValue*>(variable), declared);
    if (atOperator(OpAssign) && lexem.op2 == -1) {
        if (!nextToken()) return 0;
        int empty = 0;
        if (!expression(empty, 1, 0, nullptr) || empty) return 0;
    } else if (codeGeneration) {
        addInstr(BcPushOperand, makeTypedNull(declared));
    }
    addInstr(BcOperation, OcAssign);
    return 1;
}
