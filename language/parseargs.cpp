// Argument lists of calls, commands, macros and constructors; literal arrays
// and collections in braces; here-documents; the name check of the "name"
// option; and the call wrappers of functions, commands, macros and class
// instances.
//
// An argument list is read twice. The scanning pass, with code generation
// off, records where each argument starts and emits the option settings at
// once; the emitting pass compiles the arguments again from their recorded
// places, the last one first, between the argument-list marker and the call.
// A list read while code generation is off emits nothing, so it is scanned
// only: nested calls then cost one pass per level instead of doubling.
#include "language/parser.h"

#include <algorithm>
#include <string>

#include "arrays/collectionvalues.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/nullvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// Stack entries of one group of a literal array before the group is closed.
constexpr int kArrayGroupLimit = 250;
// Room for the components of a preference search path.
constexpr int kPathParts = 16;

// The closing token of a list: the same character, or the same kind.
bool sameToken(const Lexem& a, const Lexem& b) {
    if (a.kind != b.kind) return false;
    return a.kind != LexChar || a.ch == b.ch;
}

// A plain "=" (not an op-assign form).
bool isPlainAssign(const Lexem& t) {
    return t.kind == LexOperator && t.op == OpAssign && t.op2 == -1;
}

// Tokens whose text is a word: a parameter name, option word or local
// reserved word can only be one of these.
bool isWordToken(const Lexem& t) {
    switch (t.kind) {
    case LexName:
    case LexCommand:
    case LexRword:
    case LexFunction:
    case LexMacro:
    case LexClass:
    case LexFolder: return true;
    default: return false;
    }
}

// Reserved words that compile as operands.
bool isOperandRword(int word) {
    return word == RwThis || word == RwSuperclass || word == RwThisclass || word == RwNull;
}

// Whether a token can begin the next argument without a comma.
bool startsOperand(const Lexem& t) {
    switch (t.kind) {
    case LexConstant:
    case LexName:
    case LexCommand:
    case LexFunction:
    case LexMacro:
    case LexClass:
    case LexAlias:
    case LexFolder:
    case LexShellCommand: return true;
    case LexRword: return isOperandRword(t.op);
    default: return false;
    }
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

const char* nameOf(Value* v) {
    return v != nullptr && v->isNamedObject() ? static_cast<VunObjectValue*>(v)->name.cs() : "";
}

// ---- file names typed without quotes ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isRunBlank(char c) { return c == ' ' || c == '\t'; }
// What ends an argument outside quotes and brackets.
bool endsArgument(char c) { return c == '\0' || c == ',' || c == ';' || c == '\n' || c == '\r'; }

// One blank-separated run of an argument's source.
struct SourceRun {
    int start = 0;
    int end = 0;
    int nameEnd = 0;         // the end of the name it begins with (`start`: none)
    bool quoted = false;     // holds a quote: an expression with a string
    bool bracketed = false;  // holds a bracket: a call, an index, a list
    bool separator = false;  // holds a '/' or ':'
    bool alnum = false;      // holds a letter or digit
    bool dotted = false;     // a name, then '.' or '-' and more
};

int skipBlanks(const Scaner& scanner, int pos) {
    while (isRunBlank(scanner.charAt(pos))) ++pos;
    return pos;
}

// The run that starts at `pos` of `scanner`'s text; a quoted part or a
// bracketed part is kept whole, blanks and commas inside it included.
SourceRun readRun(const Scaner& scanner, int pos) {
    SourceRun run;
    run.start = pos;
    int depth = 0;
    for (char c = scanner.charAt(pos); !endsArgument(c) || depth > 0; c = scanner.charAt(pos)) {
        if (c == '\0') break;
        if (depth == 0 && isRunBlank(c)) break;
        if (c == '"' || c == '\'') {
            run.quoted = true;
            const char quote = c;
            for (++pos; scanner.charAt(pos) != '\0' && scanner.charAt(pos) != quote; ++pos)
                if (scanner.charAt(pos) == '\\') ++pos;
            if (scanner.charAt(pos) == quote) ++pos;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            run.bracketed = true;
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        }
        run.separator = run.separator || c == '/' || c == ':';
        run.alnum = run.alnum || isWordChar(c);
        ++pos;
    }
    run.end = pos;
    run.nameEnd = run.start;
    if (!isDigit(scanner.charAt(run.start)))
        while (run.nameEnd < run.end && isWordChar(scanner.charAt(run.nameEnd))) ++run.nameEnd;
    const char after = scanner.charAt(run.nameEnd);
    run.dotted =
        run.nameEnd > run.start && run.nameEnd + 1 < run.end && (after == '.' || after == '-');
    return run;
}

// The local reserved word of `callee` that `t` spells, or -1.
int localWordOf(Value* callee, const Lexem& t) {
    if (!isWordToken(t)) return -1;
    return callee->isLocalRword(t.asString().cs());
}

// The class that a call of `callee` makes: a class value, or the class
// whose constructor it is; 0 for any other callee.
VType calleeClassType(Value* callee) {
    if (callee->type() == VTClass) return VType(static_cast<ClassValue*>(callee)->typeCode);
    auto* callable = dynamic_cast<RunableObjectValue*>(callee);
    if (callable != nullptr && callable->ownerClass != nullptr &&
        callable->ownerClass->getConstructor() == callee)
        return VType(callable->ownerClass->typeCode);
    return VTUnknown;
}

// Whether parameter `i` (0-based) of a script function is passed as a view.
bool isViewParameter(Value* callee, int i) {
    auto* function = dynamic_cast<UserFunctionValue*>(callee);
    if (function == nullptr || i >= function->paramCount()) return false;
    return (function->params[static_cast<size_t>(i)].flags & kParamReference) != 0;
}

// An index read becomes a selection of the container.
void readToSelection(VunInstr* last) {
    if (last == nullptr || last->kind != BcOperation) return;
    if (last->opCode == OcIndex)
        last->opCode = OcSelect;
    else if (last->opCode == OcMultiIndex)
        last->opCode = OcMultiSelect;
}

// Sets the code generation switch for a scope and restores it.
class CodeGeneration {
public:
    CodeGeneration(int& flag, bool on) : flag_(flag), saved_(flag) { flag_ = on ? 1 : 0; }
    ~CodeGeneration() { flag_ = saved_; }
    CodeGeneration(const CodeGeneration&) = delete;
    CodeGeneration& operator=(const CodeGeneration&) = delete;

private:
    int& flag_;
    int saved_;
};

}  // namespace

struct Parser::ArgList {
    Value* callee;
    const Lexem& closing;
    bool endAllowed;
    bool emitting;      // the code generation switch when the list began
    size_t base;        // the list's first slot in `argSlots`
    int given = 0;      // arguments given, named or not
    int next = 0;       // the next positional slot
    int used = 0;       // the highest slot used, plus one
    int settings = 0;   // option settings to undo after the call
    int codeStart = 0;  // the first instruction of the list
    int startLine = 0;  // the scanner's line where the list began
};

// ---- argument lists ----

Parser::ArgSlot& Parser::argSlot(ArgList& list, int i) {
    const size_t index = list.base + static_cast<size_t>(i);
    if (index >= argSlots.size()) argSlots.resize(index + 1);
    return argSlots[index];
}

void Parser::recordSlot(ArgSlot& slot) {
    slot.state = scaner->readState();
    slot.start = slot.state.pos;
    slot.end = -1;
    slot.rawText = false;
    slot.token = lexem;
}

// args := { argument [","] } closing
int Parser::argsI(Value* callee, Lexem closing, bool endAllowed, bool pushMarker, bool valueFlag,
                  bool byName, bool altCall, bool classContext) {
    if (callee == nullptr) callee = runTimeCallee();
    if (callee == nullptr) {
        setError(EvalReported);
        vun_wrer("internal compiler error\n");
        return 0;
    }
    if (callee->type() == VTGlobalVariable) {
        Value* held = callee->getValue(nullptr);
        if (held != nullptr && held->type() == VTFunction) callee = held;
    }
    ArgList list{callee, closing, endAllowed, codeGeneration != 0, argSlots.size()};
    list.codeStart = codeCount();
    list.startLine = scaner->line();

    codeGeneration = 0;
    int ok = scanArgumentsI(list);
    codeGeneration = list.emitting ? 1 : 0;
    // With code generation off the emitting pass would emit nothing.
    if (ok && list.emitting)
        ok = emitArgumentsI(list, pushMarker, valueFlag, byName, altCall, classContext);
    argSlots.resize(list.base);
    return ok;
}

int Parser::scanArgumentsI(ArgList& list) {
    while (!sameToken(lexem, list.closing)) {
        if (lexem.kind == LexAlias && aliasExpansion) {
            if (!aliasI()) return 0;
            continue;
        }
        if (atChar(';') || lexem.kind == LexEol) return 1;
        if (atEnd()) {
            if (list.endAllowed) return 1;
            return separatorI(list);
        }
        if (atReadFromUnix(list)) return readFromUnixI(list);

        int ok = 1;
        if (!atHereDoc(list)) {
            if (const int index = namedParameter(list)) {
                ok = namedArgumentI(list, index - 1);
            } else if (isWordToken(lexem) && list.callee->isOptionWord(lexem.asString().cs()) > 0) {
                ok = optionI(list);
            } else {
                ok = positionalI(list);
            }
        }
        if (ok && atHereDoc(list)) ok = hereDocI(list);
        if (!ok || !separatorI(list)) return 0;
    }
    return 1;
}

// The 1-based parameter that a "name =" at the current token names; 0 when
// it is no such form.
int Parser::namedParameter(const ArgList& list) {
    if (!isWordToken(lexem)) return 0;
    const VunString word = lexem.asString();
    const int index = list.callee->name2index(word.cs(), list.given + 1);
    if (index <= 0) return 0;
    // A script function answers the 0-based position of a local as well;
    // only its parameters can be named in a call.
    auto* function = dynamic_cast<UserFunctionValue*>(list.callee);
    if (function != nullptr && (index > function->paramCount() ||
                                !(function->params[static_cast<size_t>(index - 1)].name == word)))
        return 0;
    return isPlainAssign(scaner->lookForward(1)) ? index : 0;
}

int Parser::namedArgumentI(ArgList& list, int index) {
    if (!nextToken() || !nextToken()) return 0;
    if (lexem.kind == LexAlias && aliasExpansion && !aliasI()) return 0;
    if (argSlot(list, index).start != -1) {
        if (!list.callee->ReorderByType()) return wrongOrder(list);
        index = list.given;
    }
    recordSlot(argSlot(list, index));
    int empty = 0;
    if (!expression(empty, 0, 0, list.callee)) return 0;
    if (empty) {
        setError(EvalExpression);
        return 0;
    }
    if (index == list.given) ++list.next;
    ++list.given;
    list.used = std::max(list.used, index + 1);
    return 1;
}

// An option word, bare (true) or with "= value": set at once for the call.
int Parser::optionI(ArgList& list) {
    const VunString word = lexem.asString();
    const bool withValue = isPlainAssign(scaner->lookForward(1));
    if (!nextToken()) return 0;
    // Settings of a list that is only being looked at would never be undone.
    CodeGeneration generation(codeGeneration, list.emitting);
    addInstr(BcPushOperand, list.callee);
    pushString(VunString("options"));
    addInstr(OcIndex, 1);
    pushString(word);
    if (withValue) {
        if (!nextToken()) return 0;
        if (strict && word == "name" && !checkNameOption()) return 0;
        int empty = 0;
        if (!expression(empty, 1, 0, list.callee) || empty) {
            setError(EvalExpression);
            return 0;
        }
    } else {
        if (LogicalValues[1] == nullptr) InitLogicalValues();
        addInstr(BcPushOperand, LogicalValues[1]);
    }
    addInstr(BcOperation, OcTempIndexSet);
    ++list.settings;
    return 1;
}

// Strict mode: the value of the "name" option must name a variable (made
// when it is new). Only the check and the variable are wanted here, not the
// code that reads it.
int Parser::checkNameOption() {
    if (!isWordToken(lexem)) return 1;
    VunString name = lexem.asString();
    const int mark = codeCount();
    pushPos();
    VariableValue* variable = nullptr;
    bool outer = false;
    const int ok = processVariable(const_cast<char*>(name.cs()), variable, outer, true, nullptr);
    popPos();
    dropLast(codeCount() - mark);
    return ok;
}

int Parser::positionalI(ArgList& list) {
    if (shell != nullptr && list.callee == shell->readCommand) {
        const VunString typed = unquotedFileName(false);
        if (!typed.isEmpty()) return unquotedFileNameError(typed);
    }
    pushPos();
    int index = list.next;
    // A callee that takes its arguments in any order puts one whose place a
    // named argument took in the slot after the arguments given so far.
    if (argSlot(list, index).start != -1 && list.callee->ReorderByType()) index = list.given;
    const int previous = argSlot(list, index).start;
    recordSlot(argSlot(list, index));
    int empty = 0;
    if (localWordOf(list.callee, lexem) >= 0) {
        if (!nextToken()) {
            popPosDummy();
            return 0;
        }
    } else if (!expression(empty, 0, 0, list.callee)) {
        popPosDummy();
        return 0;
    }
    if (empty) {
        popPos();
        argSlot(list, index).start = previous;
    } else if (isPlainAssign(lexem)) {
        // "name = value" for a name that is neither parameter nor option.
        popPos();
        argSlot(list, index).start = previous;
        return settingI(list);
    } else {
        popPosDummy();
    }
    if (previous != -1) return wrongOrder(list);
    if (empty) {
        if (atEnd() || atHereDoc(list)) return 1;
        setError(EvalExpression);
        return 0;
    }
    ++list.given;
    list.next = index + 1;
    list.used = std::max(list.used, list.next);
    return 1;
}

// "name = value" inside a list: a preference of the callee's search path,
// or an assignment that holds for the call and is undone after it.
int Parser::settingI(ArgList& list) {
    CodeGeneration generation(codeGeneration, list.emitting);
    const VunString name = lexem.asString();
    Value* found = nullptr;
    int count = 0;
    VunString parts[kPathParts];
    if (!name.isEmpty() &&
        list.callee->isInSearchPath(name.cs(), found, count, parts, false) >= 0 &&
        found != nullptr && count > 0) {
        if (!preferenceSettingI(list, found, parts, count)) return 0;
    } else if (strict && lexem.kind == LexName && shell != nullptr && shell->objects != nullptr &&
               shell->objects->atObj(name.cs(), false) == nullptr) {
        setError(EvalReported);
        vun_wrer("unknown argument '%s'\n", name.cs());
        return 0;
    } else {
        int empty = 0;
        if (!assignI(empty, 1, 0, false)) {
            setError(EvalExpression);
            return 0;
        }
    }
    ++list.settings;
    return 1;
}

int Parser::preferenceSettingI(ArgList& list, Value* found, const VunString* parts, int count) {
    addInstr(BcPushOperand, found);
    for (int k = 0; k + 1 < count; ++k) {
        pushString(parts[k]);
        addInstr(OcIndex, 1);
    }
    pushString(parts[count - 1]);
    if (!nextToken() || !nextToken()) return 0;
    int empty = 0;
    if (!expression(empty, 1, 0, list.callee) || empty) {
        setError(EvalExpression);
        return 0;
    }
    addInstr(BcOperation, OcTempIndexSet);
    return 1;
}

bool Parser::atHereDoc(const ArgList& list) const {
    return lexem.kind == LexOperator && lexem.op == OpShiftIn && list.callee->hasFlag(kFlagHereDoc);
}

// "<< LABEL" body: an option of the callee set before the call, or one more
// argument of raw text.
int Parser::hereDocI(ArgList& list) {
    int start = 0;
    int end = 0;
    if (!stringUntilLabel(start, end, VunString(), false)) return 0;
    const VunString option = hereDocOption(list.callee);
    if (!option.isEmpty()) {
        CodeGeneration generation(codeGeneration, list.emitting);
        addInstr(BcPushOperand, list.callee);
        pushString(VunString("options"));
        addInstr(OcIndex, 1);
        pushString(option);
        pushString(scannerText(start + 1, end));
        addInstr(BcOperation, OcTempIndexSet);
        ++list.settings;
        return 1;
    }
    ArgSlot& slot = argSlot(list, list.next);
    slot.start = start;
    slot.end = end;
    slot.rawText = true;
    ++list.given;
    ++list.next;
    list.used = std::max(list.used, list.next);
    return 1;
}

bool Parser::atReadFromUnix(const ArgList& list) const {
    return shell != nullptr && list.callee == shell->readCommand && lexem.kind == LexCommand &&
           lexem.object == shell->unixCommand;
}

// "read ... unix command": the command's output becomes the option "input";
// the statement ends with the command.
int Parser::readFromUnixI(ArgList& list) {
    CodeGeneration generation(codeGeneration, list.emitting);
    Value* unixFunction = builtinNamed("Unix");
    if (unixFunction == nullptr) {
        setError(EvalReported);
        vun_wrer("unknown function '%s()'\n", "Unix");
        return 0;
    }
    addInstr(BcPushOperand, list.callee);
    pushString(VunString("input"));
    addInstr(BcPushOperand, unixFunction);
    pushArgMarker();
    if (!getUnixBody()) return 0;
    addInstr(OcCall, 1, calleeClassType(list.callee));
    addInstr(BcOperation, OcTempIndexSet);
    ++list.settings;
    return 1;
}

// What may stand between two arguments.
int Parser::separatorI(ArgList& list) {
    if (sameToken(lexem, list.closing) || atChar(';') || lexem.kind == LexEol) return 1;
    if (atChar(',')) return nextToken() ? 1 : 0;
    if (atChar('$') || atChar('(') || atChar('{')) return 1;
    if (startsOperand(lexem)) return 1;
    if (lexem.kind == LexRword && isWordToken(lexem)) {
        const VunString word = lexem.asString();
        if (list.callee->isOptionWord(word.cs()) > 0 || list.callee->isLocalRword(word.cs()) >= 0)
            return 1;
    }
    if (lexem.kind == LexOperator) {
        setError(EvalExpression);
        return 0;
    }
    if (lexem.kind == LexChar) {
        setError(EvalParameters);
        return 0;
    }
    if (atEnd() && list.endAllowed) return 1;
    setError(EvalReported);
    vun_wrer("unexpected token '%s'\n", lexem.AsString().cs());
    if (list.closing.kind == LexChar && list.closing.ch == ')')
        RBracketMissingError(list.startLine);
    return 0;
}

int Parser::wrongOrder(const ArgList& list) {
    setError(EvalReported);
    vun_wrer("wrong argument(s) order in %s\n", nameOf(list.callee));
    return 0;
}

int Parser::emitArgumentsI(ArgList& list, bool pushMarker, bool valueFlag, bool byName,
                           bool altCall, bool classContext) {
    pushPos();
    if (pushMarker) pushArgMarker();
    const int n = std::max({list.given, list.callee->numArgs(), list.used});
    if (n > 0) argSlot(list, n - 1);
    const bool execSql = isExecSql(list.callee);
    for (int i = n - 1; i >= 0; --i) {
        if (!emitSlotI(list, i)) {
            popPosDummy();
            return 0;
        }
        if (execSql && i == 0) addInstr(BcOperation, OcSubstApply);
    }
    if (n == 1 && isSelectionBuiltin(list.callee)) readToSelection(getInstr(0));
    popPos();
    if (byName || classContext) {
        addInstr(BcOperation, OcTempPush);
        addInstr(BcOperation, byName ? OcEnterContext : OcEnterPlain);
        addInstr(BcOperation, OcTempDrop);
        addInstr(BcOperation, OcDrop);
    }
    addInstr(altCall ? OcCallBase : OcCall, valueFlag ? 1 : 0, calleeClassType(list.callee));
    if (list.settings != 0) guardSettings(list);
    return 1;
}

int Parser::emitSlotI(ArgList& list, int i) {
    // A copy: compiling the argument may start nested lists.
    const ArgSlot slot = argSlot(list, i);
    if (slot.start < 0) {
        pushNoValue();
        return 1;
    }
    if (slot.rawText) {
        pushString(scannerText(slot.start + 1, slot.end));
        if (!isExecSql(list.callee) && addInstr(BcOperation, OcEval) == nullptr) return 0;
        return 1;
    }
    lexem = slot.token;
    scaner->setReadState(slot.state);
    const int word = localWordOf(list.callee, lexem);
    if (word >= 0) {
        addInstr(BcPushOperand, new RWordValue(VunString(), word));
        return nextToken() ? 1 : 0;
    }
    int empty = 0;
    if (!expression(empty, 0, 0, list.callee)) return 0;
    VunInstr* last = getInstr(0);
    if (last == nullptr) return 1;
    if (list.callee->hasFlag(kFlagKeepSelections)) {
        if (last->kind == BcPushValue)
            last->kind = BcPushOperand;
        else if (last->kind == BcOperation && last->opCode == OcSubstValue)
            last->opCode = OcSubstValue2;
    }
    if (isViewParameter(list.callee, i)) readToSelection(last);
    return 1;
}

// A failure anywhere in the call still reaches the undoing of its option
// settings. Instructions that already have a handler (a nested call's own
// clean-up, a profiled call) keep it: their handler ends in a block end that
// passes the error on to this one.
void Parser::guardSettings(const ArgList& list) {
    if (!codeGeneration) return;
    const int next = codeCount();
    for (int i = list.codeStart; i < next; ++i) {
        VunInstr* instr = code->at(i);
        instr->flags |= VunInstr::kCleanupCall;
        if (instr->errorAddr == kNoAddr) instr->errorAddr = next;
    }
    addInstr(OcRestore, list.settings);
    addInstr(BcOperation, OcEndGuard);
}

bool Parser::isExecSql(Value* callee) const {
    return callee != nullptr && callee == builtinNamed("ExecSql");
}

bool Parser::isSelectionBuiltin(Value* callee) const {
    if (shell == nullptr || shell->classes == nullptr) return false;
    ClassValue* selection = shell->classes[VTSelection];
    return selection != nullptr && (callee == selection || callee == selection->getConstructor());
}

VunString Parser::hereDocOption(Value* callee) const {
    return shell != nullptr && callee == shell->readCommand ? VunString("input") : VunString();
}

// ---- literal arrays and collections ----

// array := "{" { item [","] } "}"   item := [name "="] expression [":" expression]
int Parser::constArrayI(int, ParamCollection& items, bool emit) {
    const int saved = codeGeneration;
    codeGeneration = 0;
    std::vector<Scaner::ReadState> states;
    const int ok = scanArrayI(items, states);
    codeGeneration = saved;
    if (!ok) return 0;
    if (!emit || !saved) return 1;
    pushPos();
    const int emitted = emitArrayI(items, states);
    if (!emitted) {
        popPosDummy();
        return 0;
    }
    popPos();
    return 1;
}

// An empty item is recorded at the "," or "}" that stands in its place,
// so that whoever reads the records again meets that token.
int Parser::scanArrayI(ParamCollection& items, std::vector<Scaner::ReadState>& states) {
    auto record = [&]() {
        states.push_back(scaner->readState());
        items.Insert(new ParamRecord{states.back().pos, lexem});
    };
    if (!nextToken()) return 0;
    bool afterComma = false;
    while (!atChar('}')) {
        if (lexem.kind == LexAlias && aliasExpansion) {
            if (!aliasI()) return 0;
            continue;
        }
        if (atChar(',')) {
            record();
            afterComma = true;
            if (!nextToken()) return 0;
            continue;
        }
        record();
        if (!arrayItemI()) return 0;
        afterComma = atChar(',');
        if (afterComma && !nextToken()) return 0;
    }
    if (afterComma) record();
    return nextToken() ? 1 : 0;
}

int Parser::arrayItemI() {
    if (!lexem.asString().isEmpty() && isPlainAssign(scaner->lookForward(1))) {
        if (!nextToken() || !nextToken()) return 0;
    }
    int empty = 0;
    if (!expression(empty, 0, 0, nullptr) || empty) {
        setError(EvalReported);
        vun_wrer("truncated array expr.: '}' expected\n");
        return 0;
    }
    if (!atChar(':')) return 1;
    if (!nextToken()) return 0;
    if (!expression(empty, 0, 0, nullptr) || empty) {
        setError(EvalReported);
        vun_wrer("unfinished '{.. from:to ..}' expression\n");
        return 0;
    }
    return 1;
}

// The items last first, in groups of at most about 250 stack entries: the
// first group closed by 115, each later one by 116, which joins it to the
// value built so far.
int Parser::emitArrayI(const ParamCollection& items, const std::vector<Scaner::ReadState>& states) {
    pushArgMarker();
    int entries = 0;
    bool split = false;
    for (int i = items.count - 1; i >= 0; --i) {
        const auto* record = static_cast<const ParamRecord*>(items.items[i]);
        int pushed = 1;
        const Lexem& first = record->token;
        if (first.kind == LexChar && (first.ch == ',' || first.ch == '}')) {
            addInstr(BcPushOperand, new NULLValue(VTUnknown));
        } else {
            lexem = record->token;
            scaner->setReadState(states[static_cast<size_t>(i)]);
            if (!emitArrayItemI(pushed)) return 0;
        }
        entries += pushed;
        if (entries > kArrayGroupLimit) {
            addInstr(BcOperation, split ? OcCollectionAppend : OcCollection);
            split = true;
            pushArgMarker();
            entries = 0;
        }
    }
    addInstr(split ? OcCollectionAppend : OcCollection, kNoAddr);
    return 1;
}

int Parser::emitArrayItemI(int& pushed) {
    pushed = 1;
    int empty = 0;
    const VunString name = lexem.asString();
    if (!name.isEmpty() && isPlainAssign(scaner->lookForward(1))) {
        if (!nextToken() || !nextToken()) return 0;
        if (!expression(empty, 0, 0, nullptr)) return 0;
        pushString(name);
        pushSetNameMarker();
        pushed = 3;
        return 1;
    }
    if (!expression(empty, 0, 0, nullptr)) return 0;
    if (!atChar(':')) return 1;
    if (!nextToken() || !expression(empty, 0, 0, nullptr)) return 0;
    addInstr(BcOperation, OcRange);
    return 1;
}

// ---- here-documents ----

// heredoc := "<<" LABEL newline { line } LABEL
int Parser::stringUntilLabel(int& start, int& end, const VunString& prefix, bool expand) {
    if (getLexem(true, false) == nullptr) return readFailed();
    const VunString label = lexem.asString();
    if (label.isEmpty()) {
        setError(EvalReported);
        vun_wrer("label expected after <<\n");
        return 0;
    }
    start = end = scaner->position();
    const int found = findLabel(label, start);
    if (found < 0) {
        if (incompleteAllowed) {
            setError(EvalOpenOther);
            return 0;
        }
        setError(EvalReported);
        vun_wrer("end of <<LABEL not found");
        return 0;
    }
    moveScannerTo(found + label.length());
    end = found;
    if (!nextToken()) return 0;
    // Neither the line end after the opening label nor the one before the
    // closing label belongs to the body.
    VunString body = scannerText(start + 1, std::max(start + 1, end - 1));
    if (!prefix.isEmpty()) {
        VunString joined = prefix;
        joined += "\n";
        joined += body;
        body = joined;
    }
    pushString(body);
    if (expand && addInstr(BcOperation, OcEval) == nullptr && codeGeneration) return 0;
    return 1;
}

VunString Parser::scannerText(int from, int to) const {
    std::string text;
    for (int i = from; i < to; ++i) text += scaner->charAt(i);
    return VunString(text.data(), static_cast<int>(text.size()));
}

int Parser::findLabel(const VunString& label, int from) const {
    const int n = label.length();
    const char* text = label.cs();
    for (int i = from; i + n <= scaner->length(); ++i) {
        if (isWordChar(scaner->charAt(i - 1)) || isWordChar(scaner->charAt(i + n))) continue;
        int k = 0;
        while (k < n && scaner->charAt(i + k) == text[k]) ++k;
        if (k == n) return i;
    }
    return -1;
}

// Moves the read position forward, keeping line and column as reading
// would.
void Parser::moveScannerTo(int position) {
    Scaner::ReadState state = scaner->readState();
    for (; state.pos < position; ++state.pos) {
        if (scaner->charAt(state.pos) == '\n') {
            ++state.line;
            state.column = 0;
            state.prevLineStart = state.lineStart;
            state.lineStart = scaner->source() + state.pos + 1;
        }
        ++state.column;
    }
    scaner->setReadState(state);
}

// ---- the "name" option ----

int Parser::processVariable(char* name, VariableValue*& variable, bool& outer, bool valueFlag,
                            Value*) {
    variable = nullptr;
    outer = false;
    if (LocalVariableValue* local = getLocalVar(name, outer)) {
        variable = local;
        return 1;
    }
    if (currentClass != nullptr) {
        const int field = currentClass->name2index(name, -1);
        if (field > 0) {
            addInstr(BcOperation, OcThis);
            pushInt(field);
            addInstr(OcIndex, valueFlag ? 1 : 0);
            return nextToken() ? 1 : 0;
        }
        const int classField = currentClass->classFields != nullptr
                                   ? currentClass->classFields->name2index(name, -1)
                                   : -1;
        if (classField > 0) {
            addInstr(BcPushOperand, currentClass);
            pushInt(classField);
            addInstr(BcOperation, OcIndex);
            return 1;
        }
    }
    if (!codeGeneration) return 1;
    Value* found = objects != nullptr ? objects->atObj(name, true) : nullptr;
    if (found == nullptr && strict && !assignTarget && !inlineArgs) {
        setError(EvalReported);
        vun_wrer("unknown or undeclared variable '%s' used in expression\n", name);
        return 0;
    }
    if (found == nullptr && assignTarget && !functions.empty()) {
        variable = newLocalVariable(VunString(name));
        return 1;
    }
    if (found == nullptr && objects != nullptr) found = objects->getAddVariable(name);
    variable = dynamic_cast<VariableValue*>(found);
    return variable != nullptr ? 1 : 0;
}

// ---- calls as statements and in expressions ----

int Parser::macroI(Value* macro) {
    scaner->setLineMode(true);
    if (!checkFuncCall(macro)) return 0;
    if (!argsI(macro, Lexem(LexEol), true, true, true, false, false, false)) return 0;
    scaner->setLineMode(false);
    return nextToken() ? 1 : 0;
}

int Parser::commandI(Value* command) {
    scaner->setLineMode(true);
    if (!nextToken()) return 0;
    const bool savedTarget = assignTarget;
    if (command->hasFlag(kFlagUndeclaredAsVariables)) assignTarget = true;
    const int ok = argsI(command, Lexem(LexEol), true, true, true, false, false, false);
    assignTarget = savedTarget;
    if (!ok) return 0;
    scaner->setLineMode(false);
    return nextToken() ? 1 : 0;
}

int Parser::funcI(Value* function, int valueFlag, bool pushMarker) {
    if (!nextToken()) return 0;
    if (!argsI(function, Lexem(LexChar, ')'), false, pushMarker, valueFlag != 0, false, false,
               false))
        return 0;
    return nextToken() ? 1 : 0;
}

int Parser::classInstanceI(Value* instance) {
    if (!nextToken()) return 0;
    if (!argsI(instance, Lexem(LexChar, ')'), false, true, true, false, false, false)) return 0;
    return nextToken() ? 1 : 0;
}

// ---- file names typed without quotes ----

VunString Parser::unquotedFileName(bool nameForm) {
    if (atEnd() || lexem.kind == LexEol) return VunString();
    // The token's start counts the blanks before it.
    int pos = skipBlanks(*scaner, scaner->tokenStart());
    while (!endsArgument(scaner->charAt(pos))) {
        const SourceRun run = readRun(*scaner, pos);
        const VunString text = scannerText(run.start, run.end);
        const bool plain = !run.quoted && !run.bracketed;
        if (nameForm) return plain && text != lexem.asString() ? text : VunString();
        if (plain && run.separator && run.alnum) return text;
        // In a function body the name may be a global made later.
        if (plain && run.dotted && functions.empty() &&
            !namesObjectOrLocal(scannerText(run.start, run.nameEnd).cs()))
            return text;
        pos = skipBlanks(*scaner, run.end);
    }
    return VunString();
}

int Parser::unquotedFileNameError(const VunString& text) {
    return syntaxError("file name expected in double quotes: \"%s\"\n", text.cs());
}
