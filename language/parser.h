// Parser: the compiler. It turns one source text into instruction records
// appended to the shell's one code list, which the interpreter runs. One
// parser belongs to the shell for its whole life and is retargeted to each
// new text; nested compiles (a called script, a module) use parsers of
// their own.
//
// The class is split over several files by concern:
//   parser.cpp          state, statement loop and dispatcher, emission with
//                       constant folding, blocks, positions, levels,
//                       composition, inline arguments, status and messages
//   parseexpr.cpp       the expression levels
//   parseoperand.cpp    operands: names, members, indexes
//   parseargs.cpp       argument lists, literal arrays, here-documents,
//                       the call wrappers and file names typed unquoted
//   parseassign.cpp     assignments and typed declarations
//   parsertokens.cpp    the token reader and conditional compilation
//   parsesource.cpp     source files, script calls, anonymous functions
//   parsecontrol.cpp    control statements
//   parsefunc.cpp       function and macro declarations
//   parseclass.cpp      class declarations and member access
//   parsemodule.cpp     module, folder and shell statements
//   parseeval.cpp       compile-time expansion of "$" strings
//   parsealias.cpp      alias declarations and expansion
//   parsedecl.cpp       local and global declarations
//   declcompile.cpp     the declaration-only compile of read-back text
// liteparser.cpp holds the run-time "$" substitution parser.
#pragma once

#include <cstdarg>
#include <functional>
#include <unordered_set>
#include <vector>

#include "base/vtype.h"
#include "base/vunstring.h"
#include "language/compilecontext.h"
#include "shell/vuncode.h"
#include "values/lexem.h"
#include "values/optable.h"
#include "values/rwords.h"
#include "values/scaner.h"
#include "values/scanercompiler.h"

class ClassValue;
class CollectionValue;
class FolderValue;
class IndexedVunObjects;
class Interpreter;
class LocalVariableValue;
class Source;
class Sources;
class StringArray;
class UserClassValue;
class UserFunctionValue;
class Value;
class Values;
class VariableValue;
class VunObjects;

// One open statement body that `break` and `continue` may leave. The two
// jumps are created on first use and shared by every position that jumps
// out; the loop that owns the block sets their targets when it ends.
struct CodeBlock {
    // Kinds, ORed on the loop-kind stack.
    static constexpr int kBody = 0;  // function, macro or composition body
    static constexpr int kSwitch = 1;
    static constexpr int kForIn = 2;
    static constexpr int kForStep = 4;  // counting loop with a step
    static constexpr int kWhile = 8;
    static constexpr int kForNoStep = 16;  // counting loop without a step

    explicit CodeBlock(int kind) : kind(kind) {}
    // Copies hold their own references to the jumps.
    CodeBlock(const CodeBlock& other);
    CodeBlock& operator=(const CodeBlock& other);
    CodeBlock(CodeBlock&& other) noexcept;
    CodeBlock& operator=(CodeBlock&& other) noexcept;
    ~CodeBlock();

    // Creates the missing jumps (OpCode 45, one reference held here) and
    // sets their targets.
    void setAddr(int breakTarget, int continueTarget);
    // The break (continue) jump, created unset when missing.
    VunInstr* breakJump();
    VunInstr* continueJump();

    int kind;
    VunInstr* breakInstr = nullptr;
    VunInstr* contInstr = nullptr;
};

// Keeps only the instruction flag bits 0x02 and 0x10.
void clearFlags(VunInstr* instr);
// Whether `v` is one of the loop variables on `stack`.
bool is_loop_index_var(const Value* v, const std::vector<Value*>& stack);
// How many for-in loops of `stack` (innermost last) lie inside the
// innermost one whose variable is `v`: 0 for the innermost loop; -1 when
// `v` is none of them.
int loopLevelsOut(const Value* v, const std::vector<Value*>& stack);
// `tmpl` for a message of `file` at `line` (counting from 1): every "%F"
// becomes the file name and every "%L" the line; line -1 removes every
// "%F", "%L", ":" and "()".
void set_file_line(VunString& tmpl, const char* file, int line);

// Whether `instr` pushes a value (kinds 0 to 2).
inline bool isPushInstr(const VunInstr* instr) {
    return instr != nullptr && instr->kind <= BcPushVariable;
}
// Whether `v` is a local or global variable.
bool isVariableValue(const Value* v);
// Whether `token` is the single character `c`.
inline bool isCharToken(const Lexem& token, char c) {
    return token.kind == LexChar && token.ch == c;
}

class Parser;
// The top block whose kind has a bit of `mask`, after skipping `skip`
// blocks; the blocks passed over get their clean-up emitted. Null when none.
CodeBlock* get_top_block(Parser* parser, std::vector<CodeBlock>& blocks, int mask, int skip);

class Parser : public ScanerCompiler {
public:
    // ---- lifecycle ----

    // The object table and folder are the shell's current folder's
    // (`objects` is not consulted). Without a source list the parser owns
    // `source`.
    Parser(Source* source, Sources* sources, VunCode* code, IndexedVunObjects* objects,
           bool incompleteAllowed);
    ~Parser() override;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Retargets to another source and code list; script functions whose
    // body was never set (left by a failed compile) leave the object table.
    void Reset(Source* source, Sources* sources, VunCode* code, VunObjects* objects);
    // After a failed compile, until the next `Reset`: whether it stopped
    // inside the definition of a function, macro or class.
    bool failedInDefinition() const {
        return definitionFailed || !functions.empty() || currentClass != nullptr;
    }

    // ---- statement loop and dispatcher ----

    // Compiles the whole source; `start` receives the index of the first
    // instruction emitted. Nonzero on success; the status says why not.
    int parse(int& start, int withEnd);
    int vun_source(int& start);
    // The statement list up to a closing word or the end of the text.
    int vun();
    // One statement; `empty` when it consumed nothing, `produced` when it
    // was an expression statement that compiled something. Statements
    // nested deeper than `kMaxStatementNesting` (blocks, bodies and
    // definitions inside one another) are refused: each level costs native
    // stack, and a text must not be able to overflow it.
    int instruction(int& empty, bool& produced, bool orLevel);
    static constexpr int kMaxStatementNesting = 1000;
    int statement(int& empty, bool& produced, bool orLevel);

    // ---- emission (nothing is emitted while code generation is off) ----

    // A push of `operand` (kind 0, or 1 when `valueWanted`), one reference
    // added. With code generation off the operand goes to the constant
    // list and null is returned.
    VunInstr* addInstr(ByteCodeType kind, Value* operand, bool valueWanted = false,
                       short flags = 0);
    // An operation, with constant folding; the instruction that stands for
    // it (maybe a folded push), or null (nothing emitted, or a failed fold
    // of a "$" string).
    VunInstr* addInstr(ByteCodeType kind, OpCode op, int flags = 0, VType type = VType(0));
    // An operation whose argument is set to `arg` afterwards.
    VunInstr* addInstr(OpCode op, int arg, VType type = VType(0));
    // Appends a shared instruction (a block's or a label's jump) once more.
    VunInstr* addInstr(VunInstr* instr);
    // Appends to the code list, keeping a running interpreter's cursor valid.
    void insertInstr(VunInstr* instr);
    // The n-th instruction from the end (0 = the last), or null.
    VunInstr* getInstr(int n);
    // The number of instructions in the code list: the index of the next one.
    int codeCount() const;
    // Turns the push at absolute `index` from kind 0 into kind 1.
    void makePushValue(int index, int = 0);
    // A last comparison 10..14 becomes its flag form 30..34 and is
    // returned; else null.
    VunInstr* testLastInstr();
    // Kind 1 to 0 and OpCode 24 to 23 (var2const: the reverse). Null-safe.
    static void const2var(VunInstr* instr);
    static void var2const(VunInstr* instr);
    // Replaces the operand of a push, releasing the old one.
    static void set_new_operand(VunInstr* instr, Value* operand);
    // Pushes a new argument-list marker ("term", 300) or named-item marker
    // ("set_name", 301).
    VunInstr* pushArgMarker();
    // A new argument-list marker value (the reserved word "term", number 300).
    static Value* newArgMarker();
    VunInstr* pushSetNameMarker();
    // Pushes the interpreter's shared untyped value (an argument not given).
    VunInstr* pushNoValue();
    // Pushes a new string constant.
    VunInstr* pushString(const VunString& text);
    // Pushes a member name after a dot, as the script class member lists
    // file it (`memberName`).
    VunInstr* pushMemberName(const VunString& name);
    // Pushes a new integer constant.
    VunInstr* pushInt(int n);

    // ---- blocks, break, continue, return, profile ----

    int breakContinueI(bool isBreak);
    int returnI();
    void addReturnCleanups(bool valueOnTop);
    int profileI();
    int endprofileI();
    // Brackets of a call while profiling is on: 145 before the call; after
    // it the call's onError target, 146 and 142.
    void startProfile();
    void endProfile(VunInstr* call);

    // ---- positions ----

    // Saves the current token and the scanner's read state.
    void pushPos();
    // Restores the last saved one and drops it.
    void popPos();
    // Drops the last saved one.
    void popPosDummy();

    // ---- local names ----

    void downLocalLevel();
    void upLocalLevel();
    // The local variable `name` of the function being compiled (outer
    // false), or a new one standing for a variable of an enclosing
    // function (outer true); null when none.
    LocalVariableValue* getLocalVar(const char* name, bool& outer);
    // The local function `name` of the levels, innermost first.
    UserFunctionValue* getLocalFunc(const char* name);
    // Makes `folder` current for the compile.
    void ch_parser_dir(FolderValue* folder);

    // ---- composition ----

    // Whether the current function or class token starts an implicit
    // one-parameter function at expression level `level`.
    bool check_composition(int level);
    // Opens the composition (jump over the body, level, function with the
    // parameter "x", stacks); 0 after "internal compiler error\n". Either
    // way end_composition closes it.
    int start_composition(UserFunctionValue*& f, UserFunctionValue*& parent, VunInstr*& jump,
                          int& start);
    void end_composition(UserFunctionValue* f, UserFunctionValue* parent, VunInstr* jump,
                         int start);

    // ---- inline arguments ----

    // Compiles exactly `count` arguments in parentheses as expressions;
    // any other outcome rolls everything back and answers false. A trial
    // that failed is not tried again at the same place of the same text:
    // the general call compiled after it compiles the arguments once more,
    // and nested calls would otherwise retry every inner trial, doubling
    // the work at each level.
    bool inlineArgsI(Value* callee, int count, bool = false);
    struct InlineTrial {
        const class Scaner* scanner;
        int position;
        int textLength;
        const Value* callee;
        bool operator==(const InlineTrial&) const = default;
    };
    struct InlineTrialHash {
        size_t operator()(const InlineTrial& t) const {
            return std::hash<const void*>()(t.scanner) ^ std::hash<const void*>()(t.callee) * 31 ^
                   (static_cast<size_t>(t.position) << 20) ^ static_cast<size_t>(t.textLength);
        }
    };
    std::unordered_set<InlineTrial, InlineTrialHash> failedInlineTrials;

    // ---- status and messages ----

    // Sets the status unless a real one is set already (`force` overrides);
    // an open-construct code never replaces another. Returns 1.
    int setError(EvalError code, int force = 0);
    // The compiler's message writer: the error format with the source name
    // and line, the message cut at 4000 bytes; always written. Returns 0.
    int vun_wrer(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int vun_vwrer(const char* format, va_list args);
    // Status 1 and "')' expected%s". Returns 0.
    int RBracketMissingError(int startLine);
    // Walking back from the last instruction to just after `from`, the
    // first one whose column is known, with its index; null when none.
    VunInstr* getErrorInstr(int from, int& index);
    // A nested function may be used only inside its parent (or itself).
    int checkFuncCall(Value* f);

    // Kept for completeness, no caller.
    void showErrorLocation() {}
    int hmemberI();
    int readClassI() { return 0; }
    // The innermost function being compiled named `name`, or null.
    UserFunctionValue* isFunc(const char* name);
    // The length of the longest name of the shell's prefix list that
    // `name` begins with; 0 when none.
    int isPrefix(const char* name);

    // ---- the scanner's view (ScanerCompiler) ----

    bool emitting() const override { return codeGeneration != 0; }
    void setEmitting(bool on) override { codeGeneration = on ? 1 : 0; }
    void setError(int status) override { setError(static_cast<EvalError>(status), 0); }
    void writeError(const char* message) override;
    void addConstant(Value* constant) override;

    // ---- token reader and conditional compilation ----

    // Reads (with `read`) and resolves (with `resolve`: aliases and the
    // conditional words) the current token; null on failure.
    Lexem* getLexem(bool makeValues = true, bool resolve = true, bool read = true);

    // ---- token reader: conditional words (parsertokens.cpp) ----
    // Entries of the conditional stack.
    static constexpr int kBranchCompiled = 2;  // the branch in force is compiled
    static constexpr int kBranchSkipped = 1;   // the first branch was skipped
    // Empties the conditional stack; every compile of a text ends with it.
    void clearConditionals();

private:
    // The current token is IFDEF, IFNDEF, ELSE or ENDIF: carries it out.
    int conditionalI(bool makeValues);
    int ifdefI(bool makeValues);
    int elseDirectiveI(bool makeValues);
    int endifDirectiveI(bool makeValues);
    int readConditionalToken(bool makeValues);
    int skipBranch(bool stopAtElse);
    // The conditional stack as the current pass sees it: passes without
    // code generation keep their blocks on `scanConditionals`.
    int openConditionals() const;
    void pushConditional(int entry);
    void popConditional();
    int topConditional() const;

    int scanConditionals[10] = {};  // room of kMaxConditionals, declared below
    int scanConditionalCount = 0;

public:
    // ---- expressions ----

    int Expression(int& empty, int valueFlag, int, Value* context);
    int expression(int& empty, int valueFlag, int, Value* context);
    int pipe_expression(int valueFlag, Value* context);
    int E00(int valueFlag, Value* context);
    int E0(int valueFlag, Value* context);
    int E1(int valueFlag, Value* context);
    int E(int valueFlag, Value* context);
    int T(int valueFlag, Value* context);
    int T1(int valueFlag, Value* context);
    int F1(int valueFlag, Value* context);
    int testExpr(Value* context);
    Value* constant_expression();

    // ---- operands ----

    // Operands nested deeper than this (parentheses, brackets, prefix
    // operators inside one another) are refused: each level costs native
    // stack, and a text must not be able to overflow it.
    static constexpr int kMaxOperandNesting = 256;
    int F2(int valueFlag, Value* context, int suffixes, int callable);
    int operand(int valueFlag, Value* context, int suffixes, int callable);
    int variableI(VariableValue*& variable, short& flags, bool valueFlag, Value* context);
    int checkLocalVariableI(VariableValue*& variable, short& flags, Value* context);
    int indmbrI(int valueFlag);
    int memberI(int valueFlag);
    int indexI(int valueFlag, int& count);
    int methodCall(Value* method, const VunString& name, Value* object, bool insideClass,
                   bool discardObject, bool classContext);
    int staticClassMethodI(UserClassValue* cls, const VunString& name, bool, bool callNow,
                           Value* method);
    void updateLinks(VariableValue* variable);
    void restoreLinks();

    // ---- expressions and operands ----
    // Helpers of the expression levels (parseexpr.cpp) and of the operand
    // level (parseoperand.cpp).

    // Tests of the current token.
    bool atChar(char c) const { return lexem.kind == LexChar && lexem.ch == c; }
    bool atOperator(int op) const { return lexem.kind == LexOperator && lexem.op == op; }
    bool atEnd() const { return lexem.kind == LexEnd; }
    // Reads the next token; status 1 when the read fails.
    bool nextToken();
    // The next token, read as a name inside a folder path: an alias is not
    // expanded there.
    bool memberNameToken();
    // Status 1 and the message through the message writer; 0.
    int syntaxError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Status 1 and "unexpected token '%s'\n" naming the current token; 0.
    int unexpectedToken();
    // After an operand failed: "unexpected token" unless a status already
    // says why; 0.
    int failedOperand();

private:
    // The text ended after an operator: status 38 when incomplete
    // statements are accepted (always with `alwaysOpen`), else status 1 and
    // "unexpected end of file"; 0.
    int endAfterOperator(bool alwaysOpen);
    // Whether the scanner read past `position`.
    bool consumedSince(int position) const;
    // The last instruction while code generation is on, else null.
    VunInstr* lastEmitted();
    // `lastEmitted` for the left operand of an operator: a loop variable's
    // push loses the two markers after it (they serve an assignment to the
    // variable, which the operator rules out), so that the push is last and
    // can be made a push of the variable's value like any other operand.
    VunInstr* leftOperandPush();
    // The read position and the current token on entry, from which an
    // expression's "empty" result is told.
    struct EmptyProbe {
        int position;
        LexType kind;
        char ch;
        bool atEnd;
    };
    EmptyProbe probeEmpty() const;
    int isEmpty(const EmptyProbe& probe) const;

    // Arrow assignment: the target after "=>" and its store.
    int arrowTargetI(int first, int valueFlag, Value* context);
    void storeArrowTarget(VType binding, int valueFlag);
    // Pipe level: the chain, one ">>" and its right-side forms.
    int pipeChain(int valueFlag, Value* context);
    int pipeI(int valueFlag, Value* context);
    int pipeIndexI(int valueFlag);
    int pipeReturnI();
    int pipeOperatorI(int op, Value* context);
    int pipeTargetI(int valueFlag, Value* context, VunInstr* left);
    void pipeCallI(VunInstr* left);
    bool isCallablePush(const VunInstr* instr) const;
    // The infix levels E00 .. T1, by their index (loosest first).
    int infixLevel(int level, int valueFlag, Value* context);
    int infixChain(int level, int valueFlag, Value* context);
    int rightOperandI(int level, int op, int valueFlag, Value* context);
    int inNameI(int valueFlag);
    void appendColumnOperand();
    // Prefix operators.
    static bool isPrefixOperator(int op);
    int prefixI(int valueFlag, Value* context);

    // The shell's class of type code `type`, or null.
    ClassValue* classOfType(int type) const;
    // The shell's plain value that stands for a callee known at run time.
    Value* runTimeCallee();
    // The built-in function `name` of the global table, or null.
    Value* builtinNamed(const char* name) const;
    // Operands by token kind.
    int charOperandI(int valueFlag, int suffixes, int callable);
    int dollarI(int valueFlag);
    int nameOperandI(int valueFlag, Value* context, int suffixes, int callable);
    // The new value of "__FILE__", "__LINE__", "__FUNCTION__", "__CLASS__".
    Value* specialName(const VunString& name);
    ClassValue* pluralClass(const VunString& name) const;
    int classCallI(const VunString& name, int valueFlag, int suffixes, int callable);
    int operatorOperandI(int valueFlag, Value* context, int suffixes, int callable);
    int attributeFormI(int valueFlag, int suffixes, int callable);
    int attributeSettingI();
    int commandOperandI(int valueFlag, int suffixes, int callable);
    int rwordOperandI(int valueFlag, int suffixes, int callable);
    int functionOperandI(int valueFlag, Value* context, int suffixes, int callable);
    int functionCallI(Value* function, int valueFlag);
    int evalCallI(Value* function);
    int functionValueI(Value* function, int valueFlag, Value* context);
    void applyToComposition(VType type);
    int classOperandI(int valueFlag, int suffixes, int callable);
    bool conversionI(ClassValue* cls);
    int shellCommandI(int valueFlag, int suffixes, int callable);
    // Suffixes.
    bool atSuffix() const;
    int suffixI(int valueFlag, int suffixes, int callable);
    int suffixChainI(int valueFlag, int suffixes, int callable);
    int attributeI();
    int callValueI(int valueFlag);
    // A push of a global variable never assigned and still untyped.
    bool isUnassignedGlobalPush(const VunInstr* instr) const;
    // Replaces that variable by one holding a new body-less function.
    void turnIntoFunction(VunInstr* push);
    // Names.
    bool searchPathI(const VunString& name, Value* context, bool valueFlag);
    int classNameI(const VunString& name, int& handled);
    int globalNameI(const VunString& name, Value*& object, int& handled);
    // A new local of the function being compiled, made by its first
    // assignment: it belongs to the whole function from here on (filed at
    // the body's level), a loop variable to the block its `for` stands in.
    LocalVariableValue* newLocalVariable(const VunString& name);
    void recordInLevel(VariableValue* variable);
    // Members and indexes.
    // Whether a method `name` may change the object it is called on: a
    // changing method of `cls`, or of any class when `cls` is null.
    bool mayChangeObject(const VunString& name, ClassValue* cls) const;
    // Before a method call by name on an element or member reached from a
    // variable: when the method may change its object, the variable's push
    // (`suffixRoot`) gets a private copy of a shared value first, as an
    // element assignment does, so that no other name sees the change.
    void unshareReceiverPath(const VunString& name, ClassValue* cls);
    int indexSuffixI(int valueFlag);
    int indexListI(int& count);
    int indexItemI(int& empty);
    int rangeEndI();
    void pushAll(int& count);
    int bracketExpected();
    int memberExpected();
    void markMemberObject(VunInstr* object, const VunString& name);
    int memberObjectType(const VunInstr* object) const;

public:
    // ---- argument lists, literal arrays, here-documents, calls ----

    int argsI(Value* callee, Lexem closing, bool endAllowed, bool pushMarker, bool valueFlag,
              bool byName, bool altCall, bool classContext);
    int constArrayI(int, ParamCollection& items, bool emit);
    int stringUntilLabel(int& start, int& end, const VunString& prefix, bool expand);
    int processVariable(char* name, VariableValue*& variable, bool& outer, bool valueFlag,
                        Value* context);
    int macroI(Value* macro);
    int commandI(Value* command);
    int funcI(Value* function, int valueFlag, bool pushMarker);
    int classInstanceI(Value* instance);

    // ---- argument lists and calls ----
    // Helpers of the argument lists, literal arrays and here-documents
    // (parseargs.cpp).
private:
    // One argument of a list being compiled: where it starts, so that the
    // emitting pass can read it again exactly.
    struct ArgSlot {
        int start = -1;        // read offset of its first token; -1 while empty
        int end = -1;          // a here-document body: where its closing label stands
        bool rawText = false;  // a here-document body instead of an expression
        Lexem token;           // the token at its start
        Scaner::ReadState state{};
    };
    // The counters of one argument list (defined in parseargs.cpp).
    struct ArgList;

    // The slot `i` of `list`, made when missing. Invalidated by any
    // compile that may start a nested list.
    ArgSlot& argSlot(ArgList& list, int i);
    void recordSlot(ArgSlot& slot);
    // Scanning pass: the loop over the arguments and its steps.
    int scanArgumentsI(ArgList& list);
    int namedParameter(const ArgList& list);
    int namedArgumentI(ArgList& list, int index);
    int optionI(ArgList& list);
    int checkNameOption();
    int positionalI(ArgList& list);
    int settingI(ArgList& list);
    int preferenceSettingI(ArgList& list, Value* found, const VunString* parts, int count);
    bool atHereDoc(const ArgList& list) const;
    int hereDocI(ArgList& list);
    bool atReadFromUnix(const ArgList& list) const;
    int readFromUnixI(ArgList& list);
    int separatorI(ArgList& list);
    int wrongOrder(const ArgList& list);
    // Emitting pass: the arguments last first, then the call.
    int emitArgumentsI(ArgList& list, bool pushMarker, bool valueFlag, bool byName, bool altCall,
                       bool classContext);
    int emitSlotI(ArgList& list, int i);
    void guardSettings(const ArgList& list);
    // What the compiler asks of a callee.
    bool isExecSql(Value* callee) const;
    bool isSelectionBuiltin(Value* callee) const;
    VunString hereDocOption(Value* callee) const;
    // Literal arrays: the scanning pass, one item, the emitting pass.
    int scanArrayI(ParamCollection& items, std::vector<Scaner::ReadState>& states);
    int arrayItemI();
    int emitArrayI(const ParamCollection& items, const std::vector<Scaner::ReadState>& states);
    int emitArrayItemI(int& pushed);
    // Here-documents: the scanner text between two offsets, and the
    // position of `label` standing alone from `from` on (-1 when none).
    VunString scannerText(int from, int to) const;
    int findLabel(const VunString& label, int from) const;
    void moveScannerTo(int position);

    // The slots of the argument lists being compiled, innermost last; a list
    // gives its slots back when it ends, so nesting costs no allocation.
    std::vector<ArgSlot> argSlots;

public:
    // ---- assignments ----

    int assignI(int& empty, int valueFlag, int, bool orLevel);
    int l_value(int& empty, int start, OpType op, int valueFlag, VType declared);
    int groupAssignI(int& empty, int, int);
    int explictDeclaration(ClassValue* cls, Value*);

    // ---- statements and declarations (one file per family, listed above) ----

    // Source files and modules.
    int parse_file(const VunString& name, int fd, VunString& foundDir, FolderValue* folder,
                   bool local, StringArray* imports);
    int callI();
    int lambdaI();
    // Control statements.
    int ifI();
    int whileI();
    int forI();
    int forInI();
    int switchI();
    int tryI();
    int gotoI();
    // A label definition: `name` has been read, the current token is the
    // ":" after it.
    int labelI(const char* name);
    int remoteI();
    // Function and macro declarations.
    int function(bool isStatic, bool isPrivate);
    int function_name(VunString& name, bool& isNew, Value*& existing, bool& isClassMethod);
    int functionArgs(UserFunctionValue* function, int base, int& count, bool macroForm);
    int macro();
    // Class declarations.
    int classI();
    int classBody(UserClassValue* cls, const Lexem& endToken);
    int lambdaClassI(UserClassValue*& result);
    int propertyI(UserClassValue* cls);
    int classMemberI(UserClassValue* cls, const VunString& name, bool pushThis);
    int staticClassMemberI(UserClassValue* cls, const VunString& name, bool pushThisClass);
    // Module, folder and shell statements.
    int readModuleI();
    // Classifies a name token again after a statement that made names at
    // compile time (an alias it now is expands); 0 when that fails.
    int rereadToken();
    int importI();
    int cdI();
    int mkDirI();
    int deleteI();
    int folderI(FolderValue* folder, int pushKind);
    int getUnixBody();
    int prefixI(const VunString& prefix, int position, const VunString& text);
    int setDirI();
    // Compile-time expansion of "$" strings (the 124/125 fold).
    bool evalI(const VunString& text, Value* context, bool keepApart);
    // Alias declarations and expansion.
    int alias();
    int aliasI();
    int showAliasI();
    // Parameters an alias may declare.
    static constexpr int kMaxAliasParams = 30;
    // Expansions nested in one another's text; past this the aliases
    // expand into each other endlessly.
    static constexpr int kMaxAliasChain = 100;
    // The declaration after its name when "(" follows directly.
    int aliasWithParams(const VunString& name);
    // Files a new alias (the reference passes); 0 after the message.
    int fileAlias(class AliasValue* made);
    // Reads the arguments of a use into the copy's working text; `useEnd`
    // moves past the ")" of a parenthesised use.
    int aliasArgumentsI(class AliasValue* found, class AliasValue* expansion, int& useEnd);
    // The text an expansion put into a scanner's text, while the scanner
    // has not read past it: a use inside it is a nested expansion.
    struct AliasRegion {
        const class Scaner* scanner;
        int start;
        int end;
    };
    std::vector<AliasRegion> aliasRegions;
    // Forgets the regions the scanner has read past; returns how many
    // still hold `position`.
    int openAliasRegions(int position);
    // Records an expansion that replaced [from, to) by `length` characters.
    void noteAliasRegion(int from, int to, int length);
    // Local and global declarations.
    int localI();
    int globalI();

    // ---- function, macro, local and global declarations: helpers ----
    // (parsefunc.cpp, parsedecl.cpp)
private:
    // What the steps of one function or macro definition share.
    struct Definition;
    void openDefinition(Definition& def);
    int functionDefinitionI(Definition& def, bool isStatic, bool isPrivate);
    int functionDeclarationI(Definition& def, const VunString& name, bool isNew, bool classMethod,
                             bool isPrivate);
    int fileFunction(const Definition& def, UserFunctionValue* f, bool classMethod, bool isPrivate);
    int fileTopLevelFunction(UserFunctionValue* f);
    int addMethodI(UserFunctionValue* f, bool classMethod, bool isPrivate);
    int prototypeEnd(Definition& def, UserFunctionValue* f);
    int functionBodyI(Definition& def, UserFunctionValue* f);
    int parentInitialiserI(UserFunctionValue* f);
    int failFunction(Definition& def, UserFunctionValue* f);
    int macroBodyI(Definition& def, UserFunctionValue* m);
    int failMacro(Definition& def, UserFunctionValue* m);
    // The implicit return and the body's bounds and exit targets.
    void closeBody(const Definition& def, UserFunctionValue* f);
    // Puts the stacks and levels back as the definition found them.
    void unwindDefinition(const Definition& def);
    void forgetChild(const Definition& def, UserFunctionValue* f);
    void dropJump(const Definition& def);
    const char* sourceHere() const;
    int nameOfToken(VunString& name, bool& isNew, Value*& existing);
    void findMethodToReuse(const VunString& name, bool& isNew, Value*& existing,
                           bool& isClassMethod);
    int parameterI(UserFunctionValue* function, int base, int& count, bool macroForm);
    int parameterDefaultI(VType declared, bool macroForm);
    int localDeclarationI(UserFunctionValue* function, bool& ended);
    // The class word of a typed declaration inside a function ("int n = 3"),
    // read before the local declarations take over: it types every name.
    ClassValue* localTypeWord = nullptr;
    int globalDeclarationI();
    // Whether the status is an error (set and not an open-construct code).
    bool hasRealError() const;

public:
    // ---- class declarations and the declaration-only compile ----
    // Helpers of parseclass.cpp and declcompile.cpp.

    // Set while compiling a declaration read back from text: statements
    // that act on the shell at compile time are refused there.
    bool readBack = false;
    // Status 1 and "'word' can not be used in a declaration that is read
    // back"; 0.
    int refuseInReadBack(const char* word);

    // The modifiers and declared type that apply to the next class member.
    struct MemberModifiers {
        bool isStatic = false;
        bool isPrivate = false;
        int type = 0;  // declared type code of the next field
        int size = 0;  // declared size of the next field
    };
    ClassValue** classTable() const;
    // Whether the current token is a plain "=".
    bool atAssign() const { return lexem.kind == LexOperator && lexem.op == OpAssign; }
    // A new script class (a subclass made by `parent` when given); null
    // with status 1 when the class table is full.
    UserClassValue* newScriptClass(const VunString& name, UserClassValue* parent);
    // Files `cls` in the object table, replacing an older class of its name.
    void fileClass(UserClassValue* cls);
    // The declared name: `reused` is the body-less class it names.
    int className(UserClassValue*& reused, VunString& name);
    int parentClassI(UserClassValue*& parent);
    int moreParentsI(UserClassValue* cls);
    int declareOnly(UserClassValue* reused, const VunString& name, VunInstr* jump);
    int closeBodyless(VunInstr* jump);
    int methodMemberI(const MemberModifiers& modifiers);
    int typeDeclarationI(int typeCode, MemberModifiers& modifiers);
    int instanceFieldI(UserClassValue* cls, const MemberModifiers& modifiers);
    int classFieldI(UserClassValue* cls, const MemberModifiers& modifiers);
    int memberReadI(UserClassValue* cls, const VunString& name, Value* member);
    // The item at 1-based `position` of `list`, borrowed.
    static Value* itemOf(CollectionValue* list, int position);

    // ---- source files and modules: helpers (parsesource.cpp, parsemodule.cpp) ----

    // How many script compiles may be open inside one another (a `call` or
    // `read module` of a script that calls the next one, ...).
    static constexpr int kMaxScriptNesting = 64;
    // The compiler whose `call` or `read module` started this nested one;
    // null for a compile started by the shell. The chain is the stack of the
    // scripts being compiled, which refuses every cycle, not only a direct
    // self-call.
    Parser* callerParser = nullptr;

private:
    // Whether `path` names the source of this compile or of one of its
    // callers (the same file, however its path is written).
    bool isScriptOpen(const VunString& path) const;
    // The number of compiles in the chain, this one included.
    int scriptNesting() const;
    // Compiles `source` with a nested parser into `target`; the outcome of
    // steps that parse_file shares between the plain and the local form.
    int compileNested(Source* source, FolderValue* target, StringArray* imports);
    // call: the run-time form "call $expr" and the file form.
    int callDollarI(bool local);
    int callFileI(const VunString& name, bool local);
    // The one statement of an anonymous function literal, then its end.
    int lambdaBodyI();
    // read module: the optional "name = module" and "import names" parts,
    // then the load by kind.
    int moduleOptionsI(VunString& moduleName, StringArray& imports);
    // The folder `name` of the object table, made when absent; null after
    // "name '%s' is busy\n" when the name holds something else.
    FolderValue* moduleFolder(const VunString& name);
    int readNativeModuleI(const VunString& file, const VunString& path, void* handle);
    // import: one group "folder . names".
    int importGroupI(StringArray& names);
    // delete: one target, with its rewrite into a deletion.
    int deleteTargetI(int kind, int first);

public:
    // ---- state ----

    // A saved parse position.
    struct SavedPos {
        Lexem token;
        Scaner::ReadState state;
    };

    Scaner* scaner = nullptr;
    Lexem lexem;  // the current token
    Lexem* curLexem = &lexem;
    Lexem lexem2;                 // the token reader's second slot
    EvalError status = EvalNone;  // parse status
    int errorPosition = 0;        // scanner offset when the status was last set
    int openDepth = 0;            // open-construct depth
    int operandDepth = 0;         // operands being compiled inside one another
    int statementDepth = 0;       // statements being compiled inside one another
    int codeGeneration = 1;       // 0 while tokens are only looked at

    VunCode* code = nullptr;          // not owned
    CompileContext* shell = nullptr;  // the shell compiled for, not owned
    Source* source = nullptr;
    Sources* sources = nullptr;
    bool ownsSource = false;
    IndexedVunObjects* objects = nullptr;  // the current folder's table, not owned
    FolderValue* folder = nullptr;         // the current folder

    bool showFlag = true;  // bare expressions get a show instruction
    bool incompleteAllowed = false;
    bool strict = false;

    std::vector<LocalData*> levels;    // levels of local names, innermost last
    VunObjects* localNames = nullptr;  // the table of local names shared by every level
    std::vector<CodeBlock> blocks;
    std::vector<int> loopKinds;                 // per open body, the OR of the loop kinds around it
    std::vector<UserFunctionValue*> functions;  // being compiled, innermost last
    std::vector<Value*> loopVars;               // variables of the enclosing for-in loops
    std::vector<char> loopWrites;      // per enclosing for-in loop: its body stores into its set
    std::vector<Value*> compositions;  // the parameter of each open composition
    std::vector<SavedPos> positions;

    static constexpr int kMaxConditionals = 10;
    std::vector<int> conditionals;  // open IFDEF/IFNDEF entries (2 or 1)

    UserClassValue* currentClass = nullptr;  // not owned
    bool aliasExpansion = true;
    bool aliasSuppression = false;
    int offsetCorrection = 0;      // source offset correction of alias expansion
    bool assignTarget = false;     // compiling an assignment target
    bool loopVariable = false;     // compiling the variable of a `for` statement
    bool inlineArgs = false;       // compiling an inline argument trial
    bool indexExpression = false;  // compiling inside "[...]"
    int indexPosition = 0;         // index items before the one being compiled
    bool dollarUsed = false;       // "$" stood for a size in the current index
    // An error unwound a definition since `Reset`.
    bool definitionFailed = false;
    // The push of the operand whose suffixes are being compiled.
    VunInstr* suffixRoot = nullptr;
    int pipeBalance = 0;
    int blockLevel = 0;   // open statement lists
    VunString scriptDir;  // folder against which script names are resolved
    bool loadReport = false;
    bool changeDir = false;

    Values* constants = nullptr;  // every constant made while compiling

private:
    // The shell's interpreter (the running one without a shell).
    Interpreter* interpreter() const;
    bool profiling() const;
    // Emission helpers.
    void setOwner(VunInstr* instr);
    VunInstr* emitOperation(ByteCodeType kind, OpCode op, int flags, VType type);
    void placeAtScanner(VunInstr* instr);
    bool isFoldablePush(const VunInstr* instr) const;
    // Removes the last `n` instructions of the code list, releasing them.
    void dropLast(int n);
    VunInstr* foldBinary(OpCode op);
    VunInstr* foldUnary(OpCode op);
    VunInstr* foldChar();
    VunInstr* foldEval(OpCode op, bool& failed);
    VunInstr* foldArray();
    // Dispatcher branches.
    int commandStatement(int& empty, bool& produced, bool orLevel);
    int rwordStatement(int& empty, bool& produced, bool orLevel);
    int classStatement(int& empty, bool& produced, bool orLevel);
    int expressionStatement(int& empty, bool& produced, bool orLevel);
    int markUsed(int& empty, int ok);
    static bool isClassOf(const Lexem& token, int typeCode);
    static int integerOf(Value* v);
    // Skips ";" tokens and one end of line after a statement.
    int skipSeparators();
    // Status 1 after a failed token read; 0.
    int readFailed();
    bool hasUndefinedLabels() const;
    void makeLevel();
    void clearLevels();
    void setScanner(Source* source);
    void ch_parser_dirFields(FolderValue* folder);
    void removeUnfinishedFunctions();
    void finishFailedParse();

    // Assignment helpers.
    // A name followed by ":" that names nothing: a label.
    bool startsLabel();
    // Whether `name` is an object of the current table or its folders, or
    // a local variable of the functions being compiled.
    bool namesObjectOrLocal(const char* name);

    // File names typed without double quotes (parseargs.cpp). The text of
    // the first one among the blank-separated runs of the source from the
    // current token to the end of its argument (a ',' or ';' outside
    // quotes and brackets, or the line end): a run with no quote or bracket
    // that holds a '/' or ':' beside letters or digits, or, outside function
    // bodies, that begins with a name this compile does not know followed by
    // '.' or '-'. With
    // `nameForm` (call, read module, which take a bare name as a file name)
    // only the current token's run is looked at, and any run longer than
    // the name counts. Empty when there is none.
    VunString unquotedFileName(bool nameForm);
    // "file name expected in double quotes: \"%s\"\n" for `text`; 0.
    int unquotedFileNameError(const VunString& text);
    // The or level with the "empty" report of the full expression.
    int orLevelExpression(int& empty, int valueFlag);
    int assignmentStatement(int valueFlag);
    // The target pushes the variable of the for-in loop `levelsOut` loops
    // out from the innermost one: rewritten to the current element of that
    // loop's container; the new last instruction of the target.
    VunInstr* rewriteLoopTarget(int start, VunInstr* last, int levelsOut);
    // A for-in loop whose body stores into its set, read by the code from
    // `setStart` up to `setEnd`, with its first step at `firstAt`, gets a
    // set of its own: see the definition.
    void unshareLoopSet(int setStart, int setEnd, int firstAt);
    // The value's type becomes the target variable's type binding; the
    // variable when a preference was assigned (it becomes its holder).
    Value* bindTargetType(VunInstr* target, VunInstr* value);
    void replaceByFolder(VunInstr* target);
    void emitStore(VunInstr* target, VunInstr* last, OpType op, int valueFlag, Value* preference);
    int indexOf(const VunInstr* instr) const;
    int groupTarget(const ParamRecord& record, int position);

    // Where each open composition's names begin in the shared table.
    std::vector<int> compositionMarks;
};

// ---- source files (parsesource.cpp) ----

// Opens the first of these that exists, read-only: `dir` + "/" + `name`,
// `name` itself, the folder of the shell's command-line script + "/" +
// `name`, then each folder of `searchPath` + "/" + `name`. The descriptor
// (-1 when none exists); `foundDir` receives the folder it came from ("."
// for the name itself). The third argument is not used.
int open_file(const char* name, const VunString& dir, const VunString&, StringArray* searchPath,
              VunString& foundDir, CompileContext* shell);
// open_file, then the whole file; null when nothing was opened. The caller
// frees the text (it comes from malloc).
char* read_file(const char* name, const VunString& dir, const VunString&, StringArray* searchPath,
                VunString& foundDir, CompileContext* shell);
// What `name` denotes as a module: 3 a native module, 2 a compiled-code
// file, 1 a script. `path` receives the file to load; `module` a handle the
// loader opened by its own search (null otherwise).
int get_module_type(const VunString& name, VunString& path, void*& module, CompileContext* shell);
// Whether `defined` may complete the earlier declaration `declared`.
bool check_prototype(UserFunctionValue* declared, UserFunctionValue* defined);
// "1~func~", "2~func~", ...: the first such name `table`'s own level lacks.
VunString getTmpLambdaName(IndexedVunObjects* table);
