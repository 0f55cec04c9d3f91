// The compiler core: state and lifecycle, the statement loop and the
// statement dispatcher, instruction emission with constant folding, the
// blocks that `break` and `continue` leave, saved positions, levels of
// local names, implicit composition, inline argument trials, the parse
// status and the message writer.
#include "language/parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "arrays/collectionvalues.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/secretmask.h"
#include "shell/sources.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/scaner.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valueoperators.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// The shell the compiler's own name tables record (none without a shell).
VUNShell* tableShell(CompileContext* context) {
    return context != nullptr ? context->asShell() : nullptr;
}

// Reserved numbers of the two list markers.
constexpr int kArgMarker = kArgMarkerWord;
constexpr int kSetNameMarker = kNameMarkerWord;

// The longest message the writer formats.
constexpr int kMessageRoom = 4000;

const char* const kDefaultErrorFormat = " Error> %s (%F:%L)";

// The number of a reserved-word push (a list marker), else -1.
int markerOf(const VunInstr* instr) {
    // The operand must be known to be a reserved word before the cast below. Operations and pushes
    // without an operand therefore also answer -1, and callers may pass any instruction of the
    // list.
    if (!isPushInstr(instr) || instr->operand == nullptr || instr->operand->type() != VTRword)
        return -1;
    return static_cast<const RWordValue*>(instr->operand)->id;
}

// The text of a string-valued system variable, or `fallback`.
VunString variableText(Value* var, const char* fallback) {
    if (var != nullptr) {
        // A variable that holds anything other than a string counts as not set, so a number stored
        // in it gives the fallback instead of an error.
        Value* v = var->getValue(nullptr);
        if (v != nullptr && v->type() == VTString) return static_cast<StringValue*>(v)->text();
    }
    return VunString(fallback);
}

// Mutes script error messages for as long as it lives.
class ErrorMute {
public:
    // The hook's answer is kept as the earlier setting and handed back by the destructor, so a
    // mute inside another mute does not switch the messages on again too early. Without a hook
    // nothing is switched.
    ErrorMute() : was_(vunHooks().muteErrors != nullptr && vunHooks().muteErrors(true)) {}
    ~ErrorMute() {
        if (vunHooks().muteErrors != nullptr) vunHooks().muteErrors(was_);
    }
    // A copy would restore the earlier setting a second time, at the end of its own life.
    ErrorMute(const ErrorMute&) = delete;
    ErrorMute& operator=(const ErrorMute&) = delete;

private:
    bool was_;
};

// The operator function of a foldable binary operation.
using BinaryOperator = Value* (*)(Value*, Value*, Interpreter*);
BinaryOperator binaryOperator(OpCode op) {
    // foldBinary calls the result without a null test, so the operations listed here must cover
    // those that addInstr sends to foldBinary. A new foldable operation needs a case in both
    // places.
    switch (op) {
    case OcAdd: return add;
    case OcSub: return sub;
    case OcMul: return mul;
    case OcDiv: return dv;
    case OcShl: return shift_left;
    case OcShr: return shift_right;
    default: return nullptr;
    }
}

// The element type that a literal item gives its list: ranges count as
// integers; null items give none (0).
VType itemElementType(const Value* v) {
    const VType t = v->type();
    if (t == VTRange) return VTInteger;
    if (t == VTNull) return VType(0);
    return t;
}

// The literal list as the typed array its element type asks for; the
// collection itself for mixed items.
Value* typedList(CollectionValue* list, VType element, bool mixed, Interpreter* I) {
    // An element type of 0 means that the list is empty or holds nothing but nulls, so there is no
    // type to convert to.
    if (mixed || element == 0) return list;
    Value* typed = nullptr;
    switch (element) {
    case VTInteger: typed = list->asIntegerArray(I); break;
    case VTLogical: typed = list->asLarrayValue(I); break;
    case VTReal: typed = list->asRarrayValue(I); break;
    case VTString: typed = list->asSarrayValue(I); break;
    default: typed = list->asArrayValue(I, element); break;
    }
    // A conversion that gives null leaves the plain collection in use, so the caller gets a list
    // in either case.
    return typed != nullptr ? typed : list;
}

}  // namespace

// ---- free helpers ----

bool isVariableValue(const Value* v) {
    // Two rules rest on this test: addInstr casts an operand to VariableValue only after it, and
    // the folding code uses it to leave variables to run time, when their values are known.
    return v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable);
}

void clearFlags(VunInstr* instr) {
    // Only the bits 0x02 and 0x10 survive; flags of 0x53 become 0x12.
    if (instr != nullptr) instr->flags &= 0x02 | 0x10;
}

bool is_loop_index_var(const Value* v, const std::vector<Value*>& stack) {
    return loopLevelsOut(v, stack) >= 0;
}

int loopLevelsOut(const Value* v, const std::vector<Value*>& stack) {
    // The back of the stack is the innermost loop and counts as 0. With the stack [i, j, k], k
    // gives 0 and i gives 2. The test comes before the decrement because an unsigned index can't
    // go below zero; a value found twice counts at its inner place.
    for (size_t i = stack.size(); i-- > 0;)
        if (stack[i] == v) return static_cast<int>(stack.size() - 1 - i);
    return -1;
}

void set_file_line(VunString& tmpl, const char* file, int line) {
    // A line of -1 means that there is no position to show. The order of the pieces matters: "()"
    // stands together only after the names and the colon between them are gone, so " Error> %s
    // (%F:%L)" shrinks to " Error> %s ".
    if (line == -1) {
        for (const char* piece : {"%F", "%L", ":", "()"})
            tmpl.replace(static_cast<int>(std::strlen(piece)), piece, 0, "");
        return;
    }
    const VunString name(file != nullptr ? file : "");
    const VunString number = VunString::printf("%d", line);
    tmpl.replace(2, "%F", name.length(), name.cs());
    tmpl.replace(2, "%L", number.length(), number.cs());
}

// ---- blocks ----

CodeBlock::CodeBlock(const CodeBlock& other)
    : kind(other.kind), breakInstr(other.breakInstr), contInstr(other.contInstr) {
    // Both blocks now point to the same jumps, and each destructor releases them once, so the copy
    // needs references of its own.
    if (breakInstr != nullptr) breakInstr->addRef();
    if (contInstr != nullptr) contInstr->addRef();
}

CodeBlock& CodeBlock::operator=(const CodeBlock& other) {
    if (this != &other) {
        // The copy takes its references before the old ones go. The move assignment swaps the
        // pointers, and the old jumps are released when `copy` leaves the scope.
        CodeBlock copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CodeBlock::CodeBlock(CodeBlock&& other) noexcept
    : kind(other.kind), breakInstr(other.breakInstr), contInstr(other.contInstr) {
    // The emptied pointers keep the destructor of `other` from releasing jumps that this block now
    // holds. Since the move can't throw, a growing vector of blocks moves its elements instead of
    // copying them.
    other.breakInstr = nullptr;
    other.contInstr = nullptr;
}

CodeBlock& CodeBlock::operator=(CodeBlock&& other) noexcept {
    // The old jumps pass to `other`, which releases them when it is destroyed.
    std::swap(kind, other.kind);
    std::swap(breakInstr, other.breakInstr);
    std::swap(contInstr, other.contInstr);
    return *this;
}

CodeBlock::~CodeBlock() {
    if (breakInstr != nullptr) breakInstr->release();
    if (contInstr != nullptr) contInstr->release();
}

namespace {

VunInstr* heldJump(VunInstr*& slot) {
    // One jump instruction per slot serves all the breaks (or continues) of a block. The same
    // object is appended to the code each time, so setting its target once settles them all. The
    // block's own reference keeps it alive until the target is known, even if the code that used
    // it is truncated.
    if (slot == nullptr) {
        slot = new VunInstr(OcJump, kNoAddr);
        slot->addRef();
    }
    return slot;
}

}  // namespace

VunInstr* CodeBlock::breakJump() { return heldJump(breakInstr); }

VunInstr* CodeBlock::continueJump() { return heldJump(contInstr); }

void CodeBlock::setAddr(int breakTarget, int continueTarget) {
    // The accessors make a jump that does not exist yet, so this also works for a block that no
    // `break` or `continue` has left.
    breakJump()->arg = breakTarget;
    continueJump()->arg = continueTarget;
}

// Walks from the innermost block outward and emits the cleanup for each block it passes, so it is
// more than a lookup: call it once, directly before emitting the jump. Nothing is emitted for the
// block it returns. The null answer may come after some cleanup was already emitted, so the caller
// must then fail.
CodeBlock* get_top_block(Parser* parser, std::vector<CodeBlock>& blocks, int mask, int skip) {
    for (int i = static_cast<int>(blocks.size()) - 1; i >= 0; --i) {
        CodeBlock& block = blocks[i];
        // A function body ends the walk: its code runs apart from the
        // loops around its definition.
        if (block.kind == CodeBlock::kBody) return nullptr;
        // A skipped level counts whatever its kind is; the mask matters only once `skip` has
        // reached 0. `break 2` in a for-in loop inside a stepped loop arrives with skip 1: the
        // for-in loop is passed with an OcIteratorDrop, and the stepped loop is returned.
        if (skip > 0) {
            --skip;
        } else if ((block.kind & mask) != 0) {
            return &block;
        }
        // A block that is left for good must give back what it keeps at run time: a switch its
        // subject, a stepped loop its temporary, a for-in loop its iterator. Without this the
        // outer code would find these on its stacks.
        if (block.kind == CodeBlock::kSwitch)
            parser->addInstr(BcOperation, OcDrop);
        else if (block.kind == CodeBlock::kForStep)
            parser->addInstr(BcOperation, OcTempDrop);
        else if (block.kind == CodeBlock::kForIn)
            parser->addInstr(BcOperation, OcIteratorDrop);
    }
    return nullptr;
}

// ---- lifecycle ----

Parser::Parser(Source* source, Sources* sources, VunCode* code, IndexedVunObjects*,
               bool incompleteAllowed)
    : code(code),
      shell(currentCompileContext()),
      source(source),
      sources(sources),
      ownsSource(sources == nullptr && source != nullptr),
      incompleteAllowed(incompleteAllowed) {
    // Without a compile context the folder, the object table and the strict setting keep their
    // default values.
    if (shell != nullptr) {
        ch_parser_dirFields(shell->currentFolder);
        strict = shell->strict();
        scriptDir = shell->currentDir;
    }
    constants = new Values(100);
    constants->delta = 0;  // doubles as it grows
    // This table is shared by the levels, so it must exist before makeLevel hands it to the first
    // of them.
    localNames = new VunObjects(tableShell(shell), true);
    makeLevel();
    // The scanner is given `objects`, so it is set up after the folder fields are filled in.
    setScanner(source);
}

Parser::~Parser() {
    // The levels refer to localNames, so they are cleared before that table is freed. The source
    // goes last, and only if the parser owns it, which is the case when it came without a list of
    // sources.
    delete scaner;
    clearLevels();
    if (localNames != nullptr) {
        localNames->FreeAll();
        delete localNames;
    }
    delete constants;
    if (ownsSource) delete source;
}

void Parser::Reset(Source* newSource, Sources* newSources, VunCode* newCode, VunObjects*) {
    // Compiling the same source again must not delete it first. Ownership is then worked out anew
    // from the new arguments.
    if (ownsSource && newSource != source) delete source;
    source = newSource;
    sources = newSources;
    ownsSource = newSources == nullptr && newSource != nullptr;
    code = newCode;
    if (shell != nullptr) ch_parser_dirFields(shell->currentFolder);

    // Levels go before the table they share, in the same order as in the destructor.
    clearLevels();
    if (localNames != nullptr) {
        localNames->FreeAll();
        delete localNames;
    }
    localNames = new VunObjects(tableShell(shell), true);
    makeLevel();

    setScanner(newSource);
    codeGeneration = 1;
    status = EvalNone;
    errorPosition = 0;
    openDepth = 0;
    definitionFailed = false;
    loopKinds.clear();
    compositions.clear();
    currentClass = nullptr;
    pipeBalance = 0;
    blockLevel = 0;
    offsetCorrection = 0;
    assignTarget = false;
    inlineArgs = false;
    indexExpression = false;
    indexPosition = 0;
    dollarUsed = false;
    // This searches `objects`, so it runs after the folder fields have been set above.
    removeUnfinishedFunctions();
}

// A compile that stopped inside a definition can leave the function's entry in the folder with its
// body end still at kNoBody. Removing it keeps later text from finding a function that has no
// complete code.
void Parser::removeUnfinishedFunctions() {
    if (objects == nullptr) return;
    for (int i = 0; i < objects->count; ++i) {
        VunObjectValue* object = objects->atObj(i);
        auto* f = dynamic_cast<UserFunctionValue*>(object);
        if (f == nullptr || f->bodyEnd != UserFunctionValue::kNoBody) continue;
        // Only the entry the name finds now: an object of the same name
        // made since stays.
        if (objects->atObj(f->name.cs(), false) == f) objects->removeFromList(f->name.cs());
    }
}

void Parser::setScanner(Source* newSource) {
    // A missing source or text is scanned as an empty string, so the scanner never gets a null
    // pointer.
    const char* text = newSource != nullptr && newSource->text != nullptr ? newSource->text : "";
    if (scaner == nullptr)
        scaner = new Scaner(text, objects, false, ScriptSyntax);
    else
        scaner->Reset(text, false);
    // Both records belong to the old text. A failed trial is known by its scanner, position,
    // length and callee, so with the scanner object reused an old entry could match a place in the
    // new text and refuse a trial that was never made.
    aliasRegions.clear();
    failedInlineTrials.clear();
    scaner->setObjects(objects);
    scaner->setCompiler(this);
    lexem = Lexem();
    curLexem = &lexem;
    // Saved positions hold read states of the old text and mean nothing in the new one.
    positions.clear();
}

void Parser::makeLevel() {
    // The level owns its labels and its own object list; localNames is only lent to it and
    // outlives it.
    levels.push_back(
        new LocalData(localNames, new Labels(), new VunObjects(tableShell(shell), true)));
}

void Parser::clearLevels() {
    while (!levels.empty()) upLocalLevel();
}

// ---- the shell's parts the compiler reads ----

Interpreter* Parser::interpreter() const {
    // A parser without a shell works with the interpreter that is current at the time of the call.
    return shell != nullptr ? shell->interpreter : Current_Interpreter;
}

bool Parser::profiling() const { return shell != nullptr && shell->profiling(); }

// ---- statement loop ----

int Parser::parse(int& start, int withEnd) {
    // Compiles the whole text and answers 1 or 0. `start` receives the index of the first
    // instruction made here, so a caller can run this text's code alone when the list already
    // holds earlier code.
    status = EvalNone;
    start = codeCount();
    int ok = 0;
    if (getLexem() == nullptr)
        setError(EvalReported);
    else
        ok = vun_source(start);
    // A `goto` may come before its label, so only the end of the text can show which targets are
    // still open.
    if (ok && hasUndefinedLabels()) {
        setError(EvalOpenGoto);
        ok = 0;
    }
    if (ok && withEnd) addInstr(BcOperation, OcEndOfText);
    clearConditionals();
    if (!ok) finishFailedParse();
    return ok;
}

bool Parser::hasUndefinedLabels() const {
    if (levels.empty()) return false;
    // Looks at the innermost level only. A label whose recorded goto still has kNoAddr was used
    // but never placed.
    const Labels* labels = levels.back()->labels.get();
    for (int i = 0; i < labels->count; ++i) {
        const auto* label = static_cast<const LabelRecord*>(labels->items[i]);
        if (label->gotoInstr != nullptr && label->gotoInstr->arg == kNoAddr) return true;
    }
    return false;
}

void Parser::finishFailedParse() {
    // An open-code status does not count as a failed parse here, so QuitShell keeps its value.
    // Otherwise it becomes 1 just when the error action reads "quit"; with no string in the
    // variable the action is "break", which gives 0.
    if (shell == nullptr || isOpenCode(status)) return;
    const VunString action = variableText(shell->errorActionVar, "break");
    QuitShell = action == VunString("quit") ? 1 : 0;
}

int Parser::vun_source(int& start) {
    start = codeCount();
    const int ok = vun();
    // The general message is written only when nothing else has set a status, so a precise error
    // is not followed by a vague one. vun can also end successfully in front of a token that
    // starts no statement; that leftover token is the syntax error reported here.
    if (status == EvalNone && (!ok || lexem.kind != LexEnd)) {
        setError(EvalReported);
        vun_wrer("syntax error near '%s'\n", lexem.AsString().cs());
        return 0;
    }
    return ok && lexem.kind == LexEnd;
}

int Parser::vun() {
    if (lexem.kind == LexEnd) return 1;
    // getLocalVar looks names up by this level. The failures below leave the loop with `break` and
    // not with `return`, so that the level is counted down again on each way out.
    ++blockLevel;
    int ok = 1;
    for (;;) {
        int empty = 1;
        bool produced = false;
        if (!instruction(empty, produced, false)) {
            ok = 0;
            break;
        }
        // An empty statement has consumed nothing, so going on would meet the same token forever.
        if (empty) break;
        if (!skipSeparators()) {
            ok = 0;
            break;
        }
        if (lexem.kind == LexEnd) break;
    }
    --blockLevel;
    return ok;
}

int Parser::skipSeparators() {
    // Takes any run of semicolons and then at most one line end. Line mode goes off before the
    // next read, so the token that starts the following statement is already read in the normal
    // mode.
    while (isCharToken(lexem, ';'))
        if (getLexem() == nullptr) return readFailed();
    if (lexem.kind == LexEol) {
        scaner->setLineMode(false);
        if (getLexem() == nullptr) return readFailed();
    }
    return 1;
}

int Parser::readFailed() {
    setError(EvalReported);
    return 0;
}

int Parser::instruction(int& empty, bool& produced, bool orLevel) {
    empty = 1;
    produced = false;
    // Nested blocks recurse through this method, so the limit bounds the use of the native stack.
    // The test stands before the count goes up, which lets the early return leave the depth as it
    // was.
    if (statementDepth >= kMaxStatementNesting) return syntaxError("blocks nested too deeply\n");
    ++statementDepth;
    const int ok = statement(empty, produced, orLevel);
    --statementDepth;
    return ok;
}

int Parser::statement(int& empty, bool& produced, bool orLevel) {
    switch (lexem.kind) {
    case LexChar:
        if (lexem.ch == ';') {
            empty = 0;
            return getLexem() != nullptr ? 1 : readFailed();
        }
        break;
    case LexCommand: return commandStatement(empty, produced, orLevel);
    case LexRword: return rwordStatement(empty, produced, orLevel);
    case LexMacro: {
        // The macro is taken from the lexem first, because getLexem overwrites it. Line mode is on
        // before that read, so that the end of the line is seen as a token when the arguments are
        // gathered.
        Value* m = lexem.object;
        scaner->setLineMode(true);
        if (getLexem() == nullptr) return readFailed();
        addInstr(BcPushOperand, m);
        empty = 0;
        return macroI(m);
    }
    case LexClass: return classStatement(empty, produced, orLevel);
    case LexAlias:
        // After the alias has been dealt with, the current token is dispatched from the start, so
        // an alias can stand for a command or a reserved word as well as for an expression.
        if (!aliasI()) return 0;
        return statement(empty, produced, orLevel);
    default: break;
    }
    return expressionStatement(empty, produced, orLevel);
}

int Parser::expressionStatement(int& empty, bool& produced, bool orLevel) {
    // `produced` becomes true here only, for an expression that is not empty. The command and
    // reserved-word statements leave it false, as instruction() set it.
    if (assignI(empty, 0, 0, orLevel)) {
        if (!empty) produced = true;
        return 1;
    }
    // An error that already has a status was dealt with where it arose; only a failure without one
    // gets the general message.
    if (status != EvalNone) return 0;
    setError(EvalReported);
    vun_wrer("unexpected token '%s'\n", lexem.AsString().cs());
    return 0;
}

int Parser::commandStatement(int& empty, bool& produced, bool orLevel) {
    Value* command = lexem.object;
    // Looking forward leaves the current lexem in place, so the handlers below still start at the
    // command word itself.
    const Lexem next = scaner->lookForward(1);
    if (shell != nullptr && command == shell->deleteCommand) {
        // Deleting an alias acts while compiling.
        if (readBack && (next.kind == LexAlias || isClassOf(next, VTAlias)))
            return refuseInReadBack("delete");
        return markUsed(empty, deleteI());
    }
    if (shell != nullptr) {
        if (command == shell->showCommand && isClassOf(next, VTAlias))
            return markUsed(empty, showAliasI());
        if (command == shell->mkdirCommand)
            return readBack ? refuseInReadBack("mkdir") : markUsed(empty, mkDirI());
        if (command == shell->readCommand && isClassOf(next, VTModule))
            return readBack ? refuseInReadBack("read module") : markUsed(empty, readModuleI());
        if (command == shell->unixCommand) {
            // A call is laid out as the callee, the argument marker, the arguments and then
            // OcCall. The marker tells where the arguments begin, so it must come between the
            // callee and the body.
            addInstr(BcPushOperand, command);
            pushArgMarker();
            if (!getUnixBody()) return 0;
            addInstr(BcOperation, OcCall);
            empty = 0;
            return 1;
        }
        if (command == shell->helpCommand) {
            addInstr(BcPushOperand, command);
            pushArgMarker();
            // The rest of the statement becomes one string argument as it is written, so it need
            // not be a valid expression. It must be taken before getLexem moves on.
            pushString(scaner->getStatementText());
            addInstr(BcOperation, OcCall);
            empty = 0;
            return getLexem() != nullptr ? 1 : readFailed();
        }
    }
    // A command word followed by a dot is the start of an expression, not a command call. Nothing
    // has been pushed yet at this point, so the expression code can begin afresh.
    if (isCharToken(next, '.')) return expressionStatement(empty, produced, orLevel);
    addInstr(BcPushOperand, command);
    return markUsed(empty, commandI(command));
}

int Parser::rwordStatement(int& empty, bool& produced, bool orLevel) {
    if (readBack) {
        // Statements that act on the shell while compiling.
        if (lexem.op == RwCall) return refuseInReadBack("call");
        if (lexem.op == RwImport) return refuseInReadBack("import");
        if (lexem.op == RwProfile) return refuseInReadBack("profile");
    }
    int ok = 0;
    switch (lexem.op) {
    case RwWhile: ok = whileI(); break;
    case RwIf: ok = ifI(); break;
    case RwFor: ok = forI(); break;
    case RwTry: ok = tryI(); break;
    case RwGoto: ok = gotoI(); break;
    case RwCall: ok = callI(); break;
    case RwImport: ok = importI(); break;
    // localI and globalI start at the token after the word, so it is read here; the other handlers
    // are called while the word is still current.
    case RwLocal: ok = getLexem() != nullptr ? localI() : readFailed(); break;
    case RwGlobal: ok = getLexem() != nullptr ? globalI() : readFailed(); break;
    case RwRemote: ok = remoteI(); break;
    case RwSwitch: ok = switchI(); break;
    case RwCd: ok = cdI(); break;
    case RwContinue: ok = breakContinueI(false); break;
    case RwBreak: ok = breakContinueI(true); break;
    case RwReturn: ok = returnI(); break;
    case RwProfile: ok = profileI(); break;
    case RwEndprofile: ok = endprofileI(); break;
    // A reserved word without a statement of its own may still begin an expression. That path sets
    // `empty` itself, so markUsed must not overrule it.
    default: return expressionStatement(empty, produced, orLevel);
    }
    return markUsed(empty, ok);
}

int Parser::classStatement(int& empty, bool& produced, bool orLevel) {
    auto* cls = static_cast<ClassValue*>(lexem.object);
    const Lexem next = scaner->lookForward(1);
    switch (cls->typeCode) {
    case VTAlias: return readBack ? refuseInReadBack("alias") : markUsed(empty, alias());
    case VTFunction: return markUsed(empty, function(false, false));
    case VTClass:
        // A class followed by "(" is a call and goes to the expression code; anything else after
        // it is a class definition.
        if (isCharToken(next, '(')) break;
        return markUsed(empty, classI());
    case VTMacro: return markUsed(empty, macro());
    default:
        // A type followed by a plain name is a declaration. A type in any other place, such as in
        // front of a parenthesis, is part of an expression.
        if (next.kind == LexName) {
            if (getLexem() == nullptr) return readFailed();
            return markUsed(empty, explictDeclaration(cls, nullptr));
        }
        break;
    }
    return expressionStatement(empty, produced, orLevel);
}

int Parser::markUsed(int& empty, int ok) {
    // The parse routine has run by now, since its result is the argument. `empty` is cleared even
    // when it failed, so a failed statement is not taken for an absent one.
    empty = 0;
    return ok;
}

bool Parser::isClassOf(const Lexem& token, int typeCode) {
    return token.kind == LexClass && token.object != nullptr &&
           static_cast<ClassValue*>(token.object)->typeCode == typeCode;
}

// ---- break, continue, return, profile ----

int Parser::breakContinueI(bool isBreak) {
    const char* word = isBreak ? "break" : "continue";
    // Only a number on the same line is a level. Without line mode, a statement on the next line
    // that starts with an integer would be read as part of the `break`.
    scaner->setLineMode(true);
    Lexem* token = getLexem();
    scaner->setLineMode(false);
    if (token == nullptr) return readFailed();
    int n = 1;
    if (lexem.kind == LexConstant && lexem.value != nullptr && lexem.value->type() == VTInteger) {
        n = integerOf(lexem.value);
        if (getLexem() == nullptr) return readFailed();
        if (n < 1) {
            setError(EvalReported);
            vun_wrer("wrong level '%d' specified in 'break' command\n", n - 1);
            return 0;
        }
    }
    if (lexem.kind == LexEol && getLexem() == nullptr) return readFailed();
    // The level counts from 1 and the walk from 0, so `break` skips nothing and `break 2` skips
    // one block. The two masks differ only in the lowest bit.
    CodeBlock* block = get_top_block(this, blocks, isBreak ? 31 : 30, n - 1);
    if (block == nullptr) {
        setError(EvalReported);
        if (isBreak)
            vun_wrer("can not '%s' outside a loop or switch", word);
        else
            vun_wrer("can not '%s' outside a loop", word);
        return 0;
    }
    // The block's shared jump is appended here without a target of its own; setAddr fills it in
    // for all of its uses at once.
    addInstr(isBreak ? block->breakJump() : block->continueJump());
    return 1;
}

int Parser::integerOf(Value* v) {
    if (auto* i = dynamic_cast<IntValue*>(v)) return i->value();
    if (auto* l = dynamic_cast<BigIntValue*>(v)) return static_cast<int>(l->value());
    return 0;
}

// What the blocks around a `return` keep on the run-time stacks goes: a
// switch's subject (under the returned value when that is on top), a for-in
// loop's iterator, a stepped loop's temporary.
void Parser::addReturnCleanups(bool valueOnTop) {
    // The entry covers only the function being compiled: start_composition, for one, pushes a
    // fresh 0, so a loop around a definition adds no cleanup to a return inside it.
    const int kinds = loopKinds.empty() ? 0 : loopKinds.back();
    if ((kinds & CodeBlock::kSwitch) != 0) {
        // With the stack holding subject and value, the swap gives value and subject, and the drop
        // then removes the subject. Without the swap the returned value would be lost.
        if (valueOnTop) addInstr(BcOperation, OcSwap);
        addInstr(BcOperation, OcDrop);
    }
    if ((kinds & CodeBlock::kForIn) != 0) addInstr(BcOperation, OcIteratorDrop);
    if ((kinds & CodeBlock::kForStep) != 0) addInstr(BcOperation, OcTempDrop);
}

// The value is computed before the loops' state goes: an error in it that
// the function survives (a try block inside the loop, an error action that
// goes on) must find the loop's iterator still there, and the value may
// read the loop's position.
int Parser::returnI() {
    if (functions.empty()) {
        setError(EvalReturn);
        vun_wrer("can not 'return' outside a function or a macro");
        return 0;
    }
    if (getLexem() == nullptr) return readFailed();
    restoreLinks();
    int empty = 0;
    if (!expression(empty, 1, 0, nullptr)) return 0;
    if (empty) {
        // With no value computed, the cleanup comes before the push of the empty value, so no swap
        // is needed.
        addReturnCleanups(false);
        if (codeGeneration) addInstr(BcPushOperand, new Value(kOrdinaryFlags));
        addInstr(BcOperation, OcEnd);
    } else {
        addReturnCleanups(true);
        addInstr(BcOperation, OcReturnValue);
    }
    return 1;
}

int Parser::profileI() {
    if (getLexem() == nullptr) return readFailed();
    // The switch acts while compiling: addInstr asks profiling() for each OcCall, so the calls
    // compiled from here on get the profiling instructions around them.
    if (shell != nullptr) shell->setProfiling(true);
    if (vunHooks().initProfileInfo != nullptr) vunHooks().initProfileInfo(interpreter());
    pushNoValue();
    pushArgMarker();
    addInstr(BcOperation, OcProfileStart);
    return 1;
}

int Parser::endprofileI() {
    addInstr(BcOperation, OcProfileEnd);
    return getLexem() != nullptr ? 1 : readFailed();
}

void Parser::startProfile() { addInstr(BcOperation, OcProfileStart); }

void Parser::endProfile(VunInstr* call) {
    if (call == nullptr) return;
    // The address is that of the OcProfileEnd appended next, so an error in the call can continue
    // there and the measurement is still closed. For a call at index 10 it is 11, and OcEndGuard
    // follows at 12.
    call->errorAddr = codeCount();
    addInstr(BcOperation, OcProfileEnd);
    addInstr(BcOperation, OcEndGuard);
}

// ---- emission ----

int Parser::codeCount() const { return code != nullptr ? code->size() : 0; }

VunInstr* Parser::getInstr(int n) {
    // Counts back from the end: 0 is the last instruction and 1 the one before it. An index beyond
    // either end gives null, which the folding code relies on in short code.
    const int index = codeCount() - 1 - n;
    return n >= 0 && index >= 0 ? code->at(index) : nullptr;
}

void Parser::insertInstr(VunInstr* instr) { code->append(instr); }

void Parser::placeAtScanner(VunInstr* instr) {
    instr->source = source;
    instr->line = scaner->line();
    instr->column = scaner->column();
    instr->lineStart = scaner->lineStart();
}

void Parser::setOwner(VunInstr* instr) {
    // The instruction holds a reference to the innermost function being compiled. An owner that is
    // already set stays, so the reference is not taken twice.
    if (functions.empty() || instr->function != nullptr) return;
    instr->function = functions.back();
    instr->function->addRef();
}

// The type a variable binds its pushes to. Out of line: where the operand
// is known to be another kind of value, the compiler would otherwise check
// the variable's layout against that value's.
__attribute__((noinline)) static int variableTypeBinding(Value* variable) {
    return static_cast<VariableValue*>(variable)->typeBinding;
}

VunInstr* Parser::addInstr(ByteCodeType kind, Value* operand, bool valueWanted, short flags) {
    // With code generation off no instruction takes the operand, so it is handed to `constants`.
    // Callers may thus pass a freshly made value without looking at the mode; the null answer
    // tells them that nothing was emitted.
    if (!codeGeneration) {
        if (operand != nullptr) constants->Insert(operand);
        return nullptr;
    }
    if (kind == BcPushOperand && valueWanted) kind = BcPushValue;
    // This reference is the instruction's own. set_new_operand releases it when the operand is
    // replaced.
    if (operand != nullptr) operand->addRef();
    if (kind == BcPushOperand || kind == BcPushValue) markCodeConstant(operand);
    auto* instr = new VunInstr(kind, operand);
    instr->flags |= static_cast<unsigned short>(flags);
    if (assignTarget) instr->flags |= VunInstr::kAssignTarget;
    if (operand != nullptr) {
        instr->declType =
            isVariableValue(operand) ? VType(variableTypeBinding(operand)) : operand->type();
    }
    placeAtScanner(instr);
    setOwner(instr);
    insertInstr(instr);
    return instr;
}

VunInstr* Parser::addInstr(ByteCodeType kind, OpCode op, int flags, VType type) {
    if (!codeGeneration) return nullptr;
    // Folding is tried first, because the operands already stand at the end of the code. For 2 + 3
    // the two pushes become one push of 5, and that push is returned in place of an operation.
    // Callers must not assume that the answer has the operation code they asked for.
    switch (op) {
    case OcAdd:
    case OcSub:
    case OcMul:
    case OcDiv:
    case OcShl:
    case OcShr:
        if (VunInstr* folded = foldBinary(op)) return folded;
        break;
    case OcNeg:
    case OcNot:
        if (VunInstr* folded = foldUnary(op)) return folded;
        break;
    case OcToChar:
        if (VunInstr* folded = foldChar()) return folded;
        break;
    case OcEval:
    case OcSubstApply: {
        // A null from foldEval has two meanings: either the operation is left to run time or the
        // expansion failed to compile. Only the first may go on to emit the operation.
        bool failed = false;
        VunInstr* folded = foldEval(op, failed);
        if (failed) return nullptr;
        if (folded != nullptr) return folded;
        break;
    }
    case OcCollection:
        if (VunInstr* folded = foldArray()) return folded;
        break;
    case OcCall:
        if (profiling()) {
            startProfile();
            // The call itself is returned, although OcProfileEnd and OcEndGuard now come after it.
            // The last instruction is therefore not the call while profiling is on.
            VunInstr* call = emitOperation(kind, op, flags, type);
            endProfile(call);
            return call;
        }
        break;
    case OcIndex:
    case OcMultiIndex:
        if (assignTarget) flags |= 0x40;
        break;
    // The balance follows the pipe operations that are really emitted. check_composition accepts
    // an "@" only when it is 0, and inlineArgsI restores it after a failed trial.
    case OcPipeOut: --pipeBalance; break;
    case OcPipeIn: ++pipeBalance; break;
    default: break;
    }
    return emitOperation(kind, op, flags, type);
}

VunInstr* Parser::addInstr(OpCode op, int arg, VType type) {
    VunInstr* instr = addInstr(BcOperation, op, 0, type);
    // After folding, the returned instruction is a push or belongs to other code, and its argument
    // must not be overwritten. The kind and the code are tested for that reason.
    if (instr != nullptr && instr->kind == BcOperation && instr->opCode == op) instr->arg = arg;
    return instr;
}

VunInstr* Parser::addInstr(VunInstr* instr) {
    if (!codeGeneration || instr == nullptr) return nullptr;
    placeAtScanner(instr);
    insertInstr(instr);
    return instr;
}

VunInstr* Parser::emitOperation(ByteCodeType kind, OpCode op, int flags, VType type) {
    auto* instr = new VunInstr(kind, op);
    instr->flags |= static_cast<unsigned short>(flags);
    if (assignTarget) instr->flags |= VunInstr::kAssignTarget;
    VunInstr* last = getInstr(0);
    // These operations pass on the type of what they work on, so the last instruction is read
    // before the new one is appended.
    if (op == OcDerefValue || op == OcDerefVariable || op == OcPointer)
        instr->declType = last != nullptr ? last->declType : VType(0);
    else
        instr->declType = type;
    // The position of the nearest earlier push: an operation belongs to the
    // operands it works on.
    VunInstr* anchor = nullptr;
    for (int i = codeCount() - 1; i >= 0 && anchor == nullptr; --i)
        if (code->at(i)->kind != BcOperation) anchor = code->at(i);
    if (anchor != nullptr) {
        instr->source = anchor->source;
        instr->line = anchor->line;
        instr->column = anchor->column;
        instr->lineStart = anchor->lineStart;
    } else {
        placeAtScanner(instr);
    }
    setOwner(instr);
    insertInstr(instr);
    return instr;
}

bool Parser::isFoldablePush(const VunInstr* instr) const {
    // A constant can be folded only when its value is fixed now, which rules out variables. A push
    // that carries kTestEnd is left alone as well.
    return isPushInstr(instr) && (instr->flags & VunInstr::kTestEnd) == 0 &&
           instr->operand != nullptr && !isVariableValue(instr->operand);
}

void Parser::dropLast(int n) {
    if (n > 0) code->truncate(codeCount() - n);
}

namespace {

// The value of an operation on constants, worked out while compiling, or
// null to leave the operation to run time. Messages are muted; memory that
// runs out (a text repeated a billion times) leaves the operation to run
// time too, where the error is reported and handled like any other instead
// of ending the program in the middle of the compiler.
template <class Operation>
Value* foldedValue(Operation&& operation) {
    ErrorMute mute;
    try {
        return operation();
    } catch (const std::bad_alloc&) {
    } catch (const EOutOfMemory&) {
    }
    return nullptr;
}

// The largest folded text, and the most elements of a folded array: the
// code list keeps a folded constant as long as the code, which for a
// top-level statement is the whole session, so a large result is left to
// run time, where it lives only as long as the script keeps it.
constexpr int kMaxFoldedBytes = 4096;
constexpr int kMaxFoldedElements = 512;

// Whether a text repeated by an integer (either way round) would be larger
// than a folded constant may be: such a product is not even worked out
// while compiling, since the code would not keep it.
bool repeatsPastTheFoldLimit(OpCode op, Value* left, Value* right) {
    if (op != OcMul) return false;
    // Afterwards the text is on the left and the count on the right, so one test serves both "ab"
    // * 3 and 3 * "ab".
    if (left->type() == VTInteger && right->type() == VTString) std::swap(left, right);
    if (left->type() != VTString || right->type() != VTInteger) return false;
    const long length = static_cast<StringValue*>(left)->text().length();
    const long count = integerOperand(right);
    // An empty text stays empty for any count, and its length would make the division below divide
    // by zero.
    if (length == 0) return false;
    // Compared by division: the product may pass the range of a long.
    const long limit = kMaxFoldedBytes / length;
    // For a text of 3 bytes the limit is 4096 / 3 = 1365. A count of 1365 gives 4095 bytes and may
    // fold; 1366 is left to run time. Negative counts are judged by their size in the same way.
    return count > limit || count < -limit;
}

// Whether a folded `result` is small enough to keep in the code; a large one
// is released.
bool keepsFolded(Value* result) {
    if (result == nullptr) return false;
    const bool small = result->type() == VTString
                           ? static_cast<StringValue*>(result)->text().length() <= kMaxFoldedBytes
                           : !result->isArray() || result->size(0, -1) <= kMaxFoldedElements;
    if (!small) {
        // A fresh result has no holder yet, so taking one reference and releasing it frees the
        // value. If the operator handed back a value that others hold, the pair leaves their count
        // unchanged.
        result->addRef();
        result->release();
    }
    return small;
}

}  // namespace

VunInstr* Parser::foldBinary(OpCode op) {
    VunInstr* newer = getInstr(0);
    VunInstr* older = getInstr(1);
    if (!isFoldablePush(newer) || !isFoldablePush(older)) return nullptr;
    if (repeatsPastTheFoldLimit(op, older->operand, newer->operand)) return nullptr;
    // The held operand makes the operator work on a copy: a result too large
    // to keep must leave the operand as it was.
    Value* left = older->operand;
    left->addRef();
    Value* result = foldedValue([&] { return binaryOperator(op)(left, newer->operand, nullptr); });
    left->release();
    if (!keepsFolded(result)) return nullptr;
    // The result goes into the older push before the newer one is dropped, so it has a holder even
    // if it is the right operand itself. The folded constant keeps the index and the source
    // position of the left operand.
    set_new_operand(older, result);
    older->declType = result->type();
    dropLast(1);
    return older;
}

VunInstr* Parser::foldUnary(OpCode op) {
    VunInstr* last = getInstr(0);
    if (!isFoldablePush(last)) return nullptr;
    Value* result = foldedValue([&] {
        return op == OcNeg ? uminus(last->operand, nullptr, interpreter())
                           : lnot(last->operand, nullptr, interpreter());
    });
    if (result == nullptr) return nullptr;
    set_new_operand(last, result);
    last->declType = result->type();
    return last;
}

VunInstr* Parser::foldChar() {
    VunInstr* last = getInstr(0);
    if (!isFoldablePush(last) || last->operand->type() != VTInteger) return nullptr;
    // Only the low eight bits count: 321 gives 65 and -1 gives 255. The new operand is a
    // CharValue, while the declared type stays integer.
    const int code = integerOf(last->operand) & 0xFF;
    set_new_operand(last, new CharValue(code));
    last->declType = VTInteger;
    return last;
}

VunInstr* Parser::foldEval(OpCode op, bool& failed) {
    VunInstr* push = getInstr(0);
    if (!isFoldablePush(push) || push->operand->type() != VTString) return nullptr;
    push->addRef();  // stays valid while the expansion appends
    // A second hold on the string itself, since its text is being read while the code list grows.
    ValueRef text(push->operand);
    const int first = codeCount();
    const bool ok =
        evalI(static_cast<StringValue*>(text.get())->text(), nullptr, op == OcSubstApply);
    // The expansion is compiled from a scanner of its own; its instructions
    // stand where the string stands, so that errors (and the call that takes
    // the expanded text) name the string's line.
    for (int i = first; i < codeCount(); ++i) {
        VunInstr* made = code->at(i);
        made->source = push->source;
        made->line = push->line;
        made->column = push->column;
        made->lineStart = push->lineStart;
    }
    if (ok) {
        push->operand->release();
        push->operand = nullptr;
        push->kind = BcOperation;
        // The push is turned into a no-op and not removed, because removal would shift the
        // instructions of the expansion and upset the addresses already taken in them.
        push->opCode = OcNop;
    }
    push->release();
    failed = !ok;
    // If the expansion made no code, the last instruction is the no-op itself, so success never
    // answers null.
    return ok ? getInstr(0) : nullptr;
}

VunInstr* Parser::foldArray() {
    // The gathered pushes run from the marker to the last instruction.
    int marker = -1;
    // Walks back until the marker that opened the list. One item that is not a plain constant push
    // ends the attempt, with the code untouched. An inner list that was folded earlier is a single
    // push by now and does not stop the walk.
    for (int i = codeCount() - 1; i >= 0; --i) {
        const VunInstr* instr = code->at(i);
        if (!isPushInstr(instr) || (instr->flags & VunInstr::kTestEnd) != 0 ||
            instr->operand == nullptr)
            return nullptr;
        if (markerOf(instr) == kArgMarker) {
            marker = i;
            break;
        }
        if (isVariableValue(instr->operand) || instr->operand->type() == VTFunction) return nullptr;
    }
    if (marker < 0) return nullptr;

    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    VType element = VType(0);
    bool mixed = false;
    for (int i = codeCount() - 1; i > marker; --i) {
        Value* item = code->at(i)->operand;
        const char* name = "";
        // A named item takes three pushes: the value, the name and the set-name marker. With the
        // list marker at 4 and these at 5, 6 and 7, i is 7, the name comes from 6 and the value
        // from 5; i becomes 5 and the loop ends at 4. A name also marks the list as mixed, which
        // keeps it a collection.
        if (markerOf(code->at(i)) == kSetNameMarker && i - 2 > marker &&
            code->at(i - 1)->operand->type() == VTString) {
            name = static_cast<StringValue*>(code->at(i - 1)->operand)->text().cs();
            item = code->at(i - 2)->operand;
            i -= 2;
            mixed = true;
        }
        items->Insert(item, name, -1, false);
        const VType t = itemElementType(item);
        // Nulls have no say in the element type, so 1, null, 2 is still an integer list, while 1,
        // 2.5 is mixed.
        if (t == 0) continue;
        if (element == 0)
            element = t;
        else if (t != element)
            mixed = true;
    }
    ValueRef folded(typedList(items, element, mixed, interpreter()));
    // The new list is complete before the pushes go, because dropping them releases their
    // operands. The marker goes too: with 8 instructions and the marker at 4, the four from 4 to 7
    // are removed.
    dropLast(codeCount() - marker);
    return addInstr(BcPushOperand, folded.get());
}

void Parser::makePushValue(int index, int) {
    // An index outside the code is ignored, and so is an instruction that is not a plain operand
    // push.
    if (index < 0 || index >= codeCount()) return;
    VunInstr* instr = code->at(index);
    if (instr->kind == BcPushOperand) instr->kind = BcPushValue;
}

VunInstr* Parser::testLastInstr() {
    VunInstr* last = getInstr(0);
    if (last == nullptr || last->kind != BcOperation || last->opCode < OcEq || last->opCode > OcGte)
        return nullptr;
    // The shift works because the comparison codes from OcEq to OcGte and their conditional forms
    // from OcCondEq stand in the same order. A change to one run of the enumeration needs the same
    // change in the other. A null answer above means that there was no comparison to turn into a
    // test.
    last->opCode = static_cast<OpCode>(last->opCode + (OcCondEq - OcEq));
    return last;
}

// The reverse of var2const: a push of a value becomes a push of the operand itself, and
// OcArrowAssign becomes OcAssignExpr. Other instructions and null are left alone.
void Parser::const2var(VunInstr* instr) {
    if (instr == nullptr) return;
    if (instr->kind == BcPushValue) instr->kind = BcPushOperand;
    if (instr->kind == BcOperation && instr->opCode == OcArrowAssign) instr->opCode = OcAssignExpr;
}

void Parser::var2const(VunInstr* instr) {
    if (instr == nullptr) return;
    if (instr->kind == BcPushOperand) instr->kind = BcPushValue;
    if (instr->kind == BcOperation && instr->opCode == OcAssignExpr) instr->opCode = OcArrowAssign;
}

void Parser::set_new_operand(VunInstr* instr, Value* operand) {
    if (instr == nullptr) return;
    // The new operand is held before the old one is released. In the other order, setting the same
    // value again could free it in between.
    if (operand != nullptr) operand->addRef();
    if (instr->operand != nullptr) instr->operand->release();
    instr->operand = operand;
    if (instr->kind == BcPushOperand || instr->kind == BcPushValue) markCodeConstant(operand);
}

Value* Parser::newArgMarker() { return new RWordValue(VunString("term"), kArgMarker); }

VunInstr* Parser::pushArgMarker() {
    // The mode is tested before the marker is made, so that with code generation off no value is
    // created just to be put aside. The push helpers below do the same.
    if (!codeGeneration) return nullptr;
    return addInstr(BcPushOperand, newArgMarker());
}

VunInstr* Parser::pushSetNameMarker() {
    if (!codeGeneration) return nullptr;
    return addInstr(BcPushOperand, new RWordValue(VunString("set_name"), kSetNameMarker));
}

VunInstr* Parser::pushNoValue() {
    if (!codeGeneration) return nullptr;
    Value* none = untypedEmpty(interpreter());
    if (none == nullptr) none = new Value(kOrdinaryFlags);
    return addInstr(BcPushOperand, none);
}

VunInstr* Parser::pushString(const VunString& text) {
    if (!codeGeneration) return nullptr;
    return addInstr(BcPushOperand, new StringValue(text));
}

VunInstr* Parser::pushMemberName(const VunString& name) {
    if (!codeGeneration) return nullptr;
    return addInstr(BcPushOperand, new StringValue(memberName(name.cs())));
}

VunInstr* Parser::pushInt(int n) {
    if (!codeGeneration) return nullptr;
    return addInstr(BcPushOperand, new IntValue(n));
}

// ---- positions ----

void Parser::pushPos() { positions.push_back(SavedPos{lexem, scaner->readState()}); }

// Token and scanner state go back together, because the scanner has already read beyond the
// current token. Each pushPos needs exactly one popPos or popPosDummy; they nest like a stack.
void Parser::popPos() {
    if (positions.empty()) return;
    lexem = positions.back().token;
    scaner->setReadState(positions.back().state);
    positions.pop_back();
}

// Forgets the saved position and stays where the scanner is now, for a trial that succeeded.
void Parser::popPosDummy() {
    if (!positions.empty()) positions.pop_back();
}

// ---- local names ----

void Parser::downLocalLevel() {
    levels.push_back(
        new LocalData(localNames, new Labels(), new VunObjects(tableShell(shell), true)));
    // A literal's or composition's one statement stands at this level; a
    // function or macro body raises it when it starts.
    levels.back()->bodyLevel = blockLevel;
}

void Parser::upLocalLevel() {
    if (levels.empty()) return;
    LocalData* level = levels.back();
    levels.pop_back();
    // Frees what this level alone owns. The names it added to the shared localNames stay there, so
    // the code that closes a body must remove them itself, as end_composition does.
    level->own->FreeAll();
    delete level;
}

LocalVariableValue* Parser::getLocalVar(const char* name, bool& outer) {
    outer = false;
    if (functions.empty()) return nullptr;
    if (LocalVariableValue* v = functions.back()->getVar(name, blockLevel)) return v;
    // The frame level counts the enclosing functions from 1 (the first one
    // out), as the variable reads it from the frame-base stack.
    int between = 1;
    // With f around g around h and h being compiled, a name of g gets level 1 and a name of f gets
    // level 2. A name of h itself was found above and is returned as the function's own variable.
    for (int i = static_cast<int>(functions.size()) - 2; i >= 0; --i, ++between) {
        if (LocalVariableValue* v = functions[i]->getVar(name, blockLevel)) {
            outer = true;
            // Each use from an inner function makes a new value with the same slot and its own
            // frame level, since the distance depends on where the name is used.
            return new LocalVariableValue(VunString(name), v->slot, between);
        }
    }
    return nullptr;
}

UserFunctionValue* Parser::getLocalFunc(const char* name) {
    // The innermost level comes first, and within a level the newest entry, so a later or inner
    // definition hides an older one of the same name.
    for (int l = static_cast<int>(levels.size()) - 1; l >= 0; --l) {
        VunObjects* own = levels[l]->own.get();
        for (int i = own->count - 1; i >= 0; --i) {
            auto* f = dynamic_cast<UserFunctionValue*>(own->atObj(i));
            if (f != nullptr && f->name == VunString(name)) return f;
        }
    }
    return nullptr;
}

void Parser::ch_parser_dir(FolderValue* newFolder) {
    // The running scanner must follow the folder change as well. The constructor and Reset use the
    // fields alone, because setScanner comes afterwards there.
    ch_parser_dirFields(newFolder);
    if (scaner != nullptr) scaner->setObjects(objects);
}

void Parser::ch_parser_dirFields(FolderValue* newFolder) {
    folder = newFolder;
    objects = newFolder != nullptr ? newFolder->table : nullptr;
}

// ---- composition ----

bool Parser::check_composition(int level) {
    if (!codeGeneration) return false;
    // Within a composition that is already open, its parts do not start another one.
    if (!compositions.empty() && compositions.back() != nullptr) return false;
    if (lexem.kind != LexFunction && lexem.kind != LexClass) return false;
    const Lexem next = scaner->lookForward(1);
    if (next.isCompOp(level)) return true;
    if (!isCharToken(next, '(')) return false;

    // A "@" inside the parentheses makes the call a composition.
    bool found = false;
    pushPos();
    // The code is only looked at ahead, so nothing may be emitted meanwhile. The mode can simply
    // be set back to 1 afterwards, because the first test has turned away the case where it was
    // off.
    codeGeneration = 0;
    scaner->getLexem(false);  // the "("
    for (;;) {
        const Lexem token = scaner->getLexem(false);
        if (token.kind == LexEnd || isCharToken(token, ')') ||
            (token.kind == LexOperator && token.op == OpShiftIn))
            break;
        if (isCharToken(token, '@')) {
            found = pipeBalance == 0;
            break;
        }
    }
    codeGeneration = 1;
    popPos();
    return found;
}

int Parser::start_composition(UserFunctionValue*& f, UserFunctionValue*& parent, VunInstr*& jump,
                              int& start) {
    // The body is compiled in the middle of the surrounding code, so a jump must lead around it.
    // It is emitted first, which makes `start` the index after it; end_composition fills in the
    // target.
    jump = addInstr(BcOperation, OcJump);
    downLocalLevel();
    start = codeCount();
    parent = functions.empty() ? nullptr : functions.back();
    // The function has no name in the script, so it is called after its start address: a body at
    // index 57 is named "57".
    f = new UserFunctionValue(start, VunString::printf("%d", start));
    f->addRef();  // the function stack's hold
    if (parent != nullptr) f->setParent(parent);
    auto* x = new LocalVariableValue("x", 0, -1);
    int ok = 1;
    if (!f->addParam(VunString("x"), x, 0, VType(0))) {
        setError(EvalReported);
        vun_wrer("internal compiler error\n");
        ok = 0;
    }
    // The mark is the table size before "x" goes in, and end_composition frees the names down to
    // it.
    compositionMarks.push_back(localNames->count);
    localNames->Insert(x);
    // These stacks grow even if adding the parameter failed, so that end_composition can take one
    // entry from each in either case. The kBody block keeps a `break` inside from reaching a loop
    // outside.
    functions.push_back(f);
    loopKinds.push_back(0);
    blocks.emplace_back(CodeBlock::kBody);
    compositions.push_back(x);
    return ok;
}

void Parser::end_composition(UserFunctionValue* f, UserFunctionValue* parent, VunInstr* jump,
                             int start) {
    addInstr(BcOperation, OcEnd);
    compositions.pop_back();
    const int mark = compositionMarks.back();
    compositionMarks.pop_back();
    loopKinds.pop_back();
    blocks.pop_back();
    // The composition's own level must be gone before the function is stored, since levels.back()
    // below has to be the level around it.
    upLocalLevel();
    functions.pop_back();
    if (codeGeneration) {
        if (parent != nullptr)
            levels.back()->own->Insert(f);
        else if (objects != nullptr)
            objects->Insert(f);
    }
    // The composition's names leave the shared table.
    for (int i = localNames->count - 1; i >= mark; --i) localNames->Free(i);
    const int end = codeCount();
    // For a jump at 56, a body from 57 and an end at 63, the jump goes to 63, where the push of
    // the finished function is emitted. Running the surrounding code thus skips the body and
    // leaves the function as a value.
    if (jump != nullptr) jump->arg = end;
    f->bodyStart = start;
    f->bodyEnd = end;
    f->forgetLoopLead();
    f->sourceStart = f->sourceEnd = scaner->source() + scaner->position() + offsetCorrection;
    // Instructions of the body that have no exit address yet get the end of the body; those that
    // were given one keep it.
    for (int i = start; i < end; ++i)
        if (code->at(i)->exitAddr == kNoAddr) code->at(i)->exitAddr = end;
    if (codeGeneration) addInstr(BcPushOperand, f);
    f->release();  // the function stack's hold
}

// ---- inline arguments ----

bool Parser::inlineArgsI(Value* callee, int count, bool) {
    const InlineTrial trial{scaner, scaner->position(), scaner->length(), callee};
    // Without this memory, each outer attempt that fails would try the inner calls again on the
    // second reading, and the work would double with each level of nesting.
    if (failedInlineTrials.count(trial) != 0) return false;
    const bool savedInline = inlineArgs;
    const int savedBalance = pipeBalance;
    inlineArgs = true;
    const int start = codeCount();
    pushPos();
    bool ok = false;
    if (getLexem() != nullptr) {
        int n = 0;
        for (;;) {
            if (isCharToken(lexem, '@')) break;
            int empty = 0;
            // An empty argument ends the trial as well as an error does, since each argument must
            // give a value.
            if (!expression(empty, 1, 0, callee) || empty) break;
            ++n;
            if (isCharToken(lexem, ',')) {
                if (getLexem() == nullptr) break;
                continue;
            }
            // The trial succeeds only when the list closes after exactly `count` arguments, and
            // the token after the parenthesis becomes current.
            if (isCharToken(lexem, ')')) ok = getLexem() != nullptr && n == count;
            break;
        }
    }
    if (ok) {
        popPosDummy();
    } else {
        // A failed trial must leave no trace: its instructions, its error status, the pipe balance
        // and the position all go back, and the caller can compile the same arguments in the
        // general way. A status left behind would make the next statement fail.
        dropLast(codeCount() - start);
        status = EvalNone;
        pipeBalance = savedBalance;
        popPos();
        failedInlineTrials.insert(trial);
    }
    inlineArgs = savedInline;
    return ok;
}

// ---- status and messages ----

int Parser::setError(EvalError code, int force) {
    // The first error stays, since later ones often follow from it. It is replaced when forced, or
    // when it only said that the text is incomplete and a real error turns up. The position moves
    // with each call.
    if (status == EvalNone || force != 0 || (isOpenCode(status) && !isOpenCode(code)))
        status = code;
    errorPosition = scaner != nullptr ? scaner->position() : 0;
    return 1;
}

// The answer is 0, the failure value of the parse methods.
int Parser::vun_wrer(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vun_vwrer(format, args);
    va_end(args);
    return 0;
}

int Parser::vun_vwrer(const char* format, va_list args) {
    char buffer[kMessageRoom + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // vsnprintf answers the length the full text would have had, which may exceed the buffer. A
    // message of 5000 characters is cut to 4000, and a format error gives an empty one.
    int length = n < 0 ? 0 : (n > kMessageRoom ? kMessageRoom : n);
    // One line end is taken off, because the format may go on after the message, with the file and
    // the line; the line end is added back at the close of the whole text.
    if (length > 0 && buffer[length - 1] == '\n') --length;
    const VunString message = maskSecrets(VunString(buffer, length));

    VunString text =
        variableText(shell != nullptr ? shell->errorFormatVar : nullptr, kDefaultErrorFormat);
    // File and line are filled in before the message, so that a "%F" or "%L" within the message
    // itself stays as it is. The scanner counts lines from 0, the reader from 1.
    set_file_line(text, source != nullptr ? source->name.cs() : "",
                  scaner != nullptr ? scaner->line() + 1 : 0);
    text.replace(2, "%s", message.length(), message.cs(), false);
    if (text.isEmpty() || text.last() != '\n') text += "\n";
    vunOutWrite(text.cs(), static_cast<size_t>(text.length()));
    vunOutFlush();
    return 0;
}

// The message goes through "%s" so that a percent sign in it is not read as a format.
void Parser::writeError(const char* message) { vun_wrer("%s", message); }

void Parser::addConstant(Value* constant) {
    if (constant != nullptr) constants->Insert(constant);
}

int Parser::RBracketMissingError(int startLine) {
    setError(EvalReported);
    if (scaner->line() == startLine) {
        vun_wrer("')' expected%s", "");
    } else {
        const VunString where = VunString::printf(". Expression started at line %d", startLine + 1);
        vun_wrer("')' expected%s", where.cs());
    }
    return 0;
}

VunInstr* Parser::getErrorInstr(int from, int& index) {
    // `from` itself is not looked at. Instructions with column -1 carry no position to report and
    // are passed over. `index` is set only when an instruction is found.
    for (int i = codeCount() - 1; i > from; --i) {
        if (code->at(i)->column != -1) {
            index = i;
            return code->at(i);
        }
    }
    return nullptr;
}

int Parser::checkFuncCall(Value* f) {
    auto* function = dynamic_cast<UserFunctionValue*>(f);
    if (function == nullptr || function->parent == nullptr) return 1;
    UserFunctionValue* top = functions.empty() ? nullptr : functions.back();
    // A function defined inside another may be used while its parent or the function itself, for
    // recursion, is the innermost one being compiled. A function without a parent and a value of
    // another kind have passed already.
    if (top == function->parent || top == function) return 1;
    setError(EvalReported);
    vun_wrer("can not use %s '%s' outside of %s '%s'\n", function->Type(0).cs(),
             function->name.cs(), function->parent->Type(0).cs(), function->parent->name.cs());
    return 0;
}

int Parser::hmemberI() {
    setError(EvalReported);
    return 0;
}

UserFunctionValue* Parser::isFunc(const char* name) {
    // Searches the functions still being compiled, the innermost first.
    for (auto it = functions.rbegin(); it != functions.rend(); ++it)
        if ((*it)->name == VunString(name)) return *it;
    return nullptr;
}

int Parser::isPrefix(const char* name) {
    if (shell == nullptr) return 0;
    const VunString text(name);
    int longest = 0;
    for (int i = 0; i < shell->prefixes.count; ++i) {
        const auto* prefix = static_cast<const Prefix*>(shell->prefixes.items[i]);
        const int length = prefix->name.length();
        // The longest match wins whatever the order of the list: with the prefixes "a" and "ab",
        // the name "abc" gives 2. No match gives 0.
        if (length > longest && text.startsWith(length, prefix->name.cs())) longest = length;
    }
    return longest;
}
