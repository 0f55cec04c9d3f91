// The operand level of the compiler: constants, names, calls, literal
// arrays, parenthesised expressions, reserved-word values, "$"
// substitutions and the special forms, each followed by its chain of
// suffixes ("::" attributes, "." members and method calls, "->" members
// through a pointer, "[...]" indexes, a call of the value). It decides for
// every name which object it denotes and how it is pushed.
#include "arrays/collectionvalues.h"
#include "language/parser.h"
#include "shell/sources.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/scaner.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// Room for the components of a preference search path.
constexpr int kMaxPathParts = 32;
// Entries of the shell's class table.
constexpr int kClassTableSize = 900;

bool isNamed(const Value* v, const char* name) {
    const VunObjectValue* object = asNamedObject(const_cast<Value*>(v));
    return object != nullptr && object->name == name;
}

// The script class that `v` is, or null.
UserClassValue* asScriptClass(Value* v) {
    return v != nullptr && v->type() == VTClass && v->isUser() ? static_cast<UserClassValue*>(v)
                                                               : nullptr;
}

// The 1-based position of `name` in `list`, or -1.
int positionIn(CollectionValue* list, const char* name) {
    return list != nullptr ? list->name2index(name, -1) : -1;
}

// Restores the scanner's reading of ">>" as one operator when it ends.
class PipeRecognitionOff {
public:
    explicit PipeRecognitionOff(Scaner* scaner) : scaner_(scaner), was_(scaner->pipeRecognition()) {
        scaner_->setPipeRecognition(false);
    }
    ~PipeRecognitionOff() { scaner_->setPipeRecognition(was_); }
    PipeRecognitionOff(const PipeRecognitionOff&) = delete;
    PipeRecognitionOff& operator=(const PipeRecognitionOff&) = delete;

private:
    Scaner* scaner_;
    bool was_;
};

}  // namespace

// ---- the shell's parts the operand level reads ----

ClassValue* Parser::classOfType(int type) const {
    if (shell == nullptr || type <= 0 || type >= kClassTableSize) return nullptr;
    return shell->classes[type];
}

Value* Parser::runTimeCallee() { return untypedEmpty(interpreter()); }

Value* Parser::builtinNamed(const char* name) const {
    if (shell == nullptr || shell->objects == nullptr) return nullptr;
    Value* found = shell->objects->atObj(name, false);
    return found != nullptr && found->type() == VTFunction && !found->isUser() ? found : nullptr;
}

// ---- operands ----

// F2 := constant | "(" Expression ")" | name | call | "{" list "}" | ...
// followed by its suffixes; parsed by `operand` within the nesting limit.
int Parser::F2(int valueFlag, Value* context, int suffixes, int callable) {
    if (operandDepth >= kMaxOperandNesting) return syntaxError("expression nested too deeply\n");
    ++operandDepth;
    const int ok = operand(valueFlag, context, suffixes, callable);
    --operandDepth;
    return ok;
}

int Parser::operand(int valueFlag, Value* context, int suffixes, int callable) {
    switch (lexem.kind) {
    case LexConstant:
        addInstr(BcPushOperand, lexem.value);
        if (!nextToken()) return 0;
        return suffixI(valueFlag, suffixes, callable);
    case LexChar: return charOperandI(valueFlag, suffixes, callable);
    case LexName: return nameOperandI(valueFlag, context, suffixes, callable);
    case LexOperator: return operatorOperandI(valueFlag, context, suffixes, callable);
    case LexCommand: return commandOperandI(valueFlag, suffixes, callable);
    case LexRword: return rwordOperandI(valueFlag, suffixes, callable);
    case LexFunction: return functionOperandI(valueFlag, context, suffixes, callable);
    case LexClass: return classOperandI(valueFlag, suffixes, callable);
    case LexAlias:
        if (!aliasI() || !E(valueFlag, context)) return 0;
        return suffixI(valueFlag, suffixes, callable);
    case LexFolder:
        if (!folderI(static_cast<FolderValue*>(lexem.object), valueFlag)) return 0;
        return suffixI(valueFlag, suffixes, callable);
    case LexShellCommand: return shellCommandI(valueFlag, suffixes, callable);
    default: return 1;
    }
}

int Parser::charOperandI(int valueFlag, int suffixes, int callable) {
    switch (lexem.ch) {
    case '(': {
        const int line = scaner->line();
        if (!nextToken()) return 0;
        int empty = 0;
        if (atEnd() || !Expression(empty, valueFlag, 0, nullptr) || empty) {
            setError(EvalExpression);
            return 0;
        }
        if (!atChar(')')) return RBracketMissingError(line);
        if (!nextToken()) return 0;
        break;
    }
    case '.':
        if (!folderI(shell->rootFolder, valueFlag)) return 0;
        break;
    case '$':
        if (!dollarI(valueFlag)) return 0;
        break;
    case '@':
        if (!nextToken()) return 0;
        if (!compositions.empty() && compositions.back() != nullptr)
            addInstr(BcPushOperand, compositions.back());
        else
            addInstr(BcOperation, OcPipeOut);
        break;
    case '{': {
        ParamCollection items;
        if (!constArrayI(valueFlag, items, true)) return 0;
        break;
    }
    default: return 1;
    }
    return suffixI(valueFlag, suffixes, callable);
}

// "$name", "$(...)", "${...}", "$constant": the object named by a value's
// text; a bare "$" inside brackets: the size of the container indexed.
int Parser::dollarI(int valueFlag) {
    if (!nextToken()) return 0;
    int ok = 1;
    if (lexem.kind == LexName) {
        VariableValue* variable = nullptr;
        short flags = 0;
        ok = variableI(variable, flags, false, nullptr);
    } else if (atChar('(') || atChar('{') || lexem.kind == LexConstant) {
        ok = F2(valueFlag, nullptr, 1, 0);
    } else if (indexExpression) {
        addInstr(OcSize, indexPosition);
        dollarUsed = true;
        return 1;
    } else {
        return syntaxError("can not use '$' outside index expression\n");
    }
    if (!ok) {
        return syntaxError("wrong 'var' in '$var' substitution\n");
    }
    addInstr(BcOperation, OcSubstValue);
    return 1;
}

int Parser::nameOperandI(int valueFlag, Value* context, int suffixes, int callable) {
    const VunString name(lexem.text);
    if (name.length() > 4 && name.cs()[0] == '_' && name.cs()[1] == '_') {
        if (Value* special = specialName(name)) {
            addInstr(BcPushOperand, special);
            return nextToken() ? 1 : 0;
        }
    }
    if (ClassValue* cls = pluralClass(name)) {
        lexem = Lexem(LexClass, static_cast<VunObjectValue*>(cls));
        return F2(valueFlag, context, suffixes, callable);
    }
    if (scaner->charAt(scaner->position()) == '(') {
        if (currentClass != nullptr) return classCallI(name, valueFlag, suffixes, callable);
        if (UserFunctionValue* local = getLocalFunc(name.cs())) {
            addInstr(BcPushOperand, local);
            if (!nextToken() || !funcI(local, 1, true)) return 0;
            return 1;
        }
    }
    VariableValue* variable = nullptr;
    short flags = 0;
    if (!variableI(variable, flags, valueFlag != 0, context)) return 0;
    return suffixI(valueFlag, suffixes, callable);
}

// The value of "__FILE__", "__LINE__", "__FUNCTION__" or "__CLASS__"; null
// for any other name.
Value* Parser::specialName(const VunString& name) {
    if (name == "__FILE__")
        return new StringValue(source != nullptr ? source->name : VunString(""));
    if (name == "__LINE__") return new IntValue(scaner->line() + 1);
    if (name == "__FUNCTION__")
        return new StringValue(functions.empty() ? VunString("no function")
                                                 : functions.back()->name);
    if (name == "__CLASS__")
        return new StringValue(currentClass == nullptr ? VunString("no class")
                                                       : currentClass->name);
    return nullptr;
}

// The class `name` stands for as a plural: the class of the plural entry
// the object table files under that name ("Integer" for integer), else the
// first class of the class table whose English plural `name` is; null when
// neither. The English plurals run for every name that denotes no object,
// so classes are passed over cheaply first: a plural ends in "s", begins
// like the class name and is one or two bytes longer.
ClassValue* Parser::pluralClass(const VunString& name) const {
    VunObjectValue* target = nullptr;
    if (scaner != nullptr && scaner->isPlur(name.cs(), target) && target != nullptr &&
        target->type() == VTClass)
        return static_cast<ClassValue*>(target);
    const int n = name.length();
    if (shell == nullptr || shell->classes == nullptr || n < 2 || name.cs()[n - 1] != 's')
        return nullptr;
    for (int type = 0; type < kClassTableSize; ++type) {
        ClassValue* cls = shell->classes[type];
        if (cls == nullptr) continue;
        const int extra = n - cls->name.length();
        if (extra < 1 || extra > 2 || cls->name.cs()[0] != name.cs()[0]) continue;
        if (plural(cls->name) == name) return cls;
    }
    return nullptr;
}

// "name(...)" inside a class where the name is no function: a method of
// the class, a static method, a local function or an object found.
int Parser::classCallI(const VunString& name, int valueFlag, int suffixes, int callable) {
    if (Value* method = currentClass->getMethod(name.cs())) {
        if (!nextToken()) return 0;
        addInstr(BcOperation, OcThis);
        pushString(name);
        addInstr(OcIndex, 1);
        if (!funcI(method, 1, true)) return 0;
        return suffixI(valueFlag, suffixes, callable);
    }
    if (Value* method = currentClass->getClassMethod(name.cs())) {
        if (!nextToken()) return 0;
        return staticClassMethodI(currentClass, name, false, true, method);
    }
    Value* callee = getLocalFunc(name.cs());
    if (callee == nullptr && objects != nullptr) callee = objects->atObj(name.cs(), true);
    if (callee == nullptr) {
        return syntaxError("unknown function '%s()'\n", name.cs());
    }
    addInstr(BcPushOperand, callee);
    if (!nextToken() || !funcI(callee, 1, true)) return 0;
    return suffixI(valueFlag, suffixes, callable);
}

int Parser::operatorOperandI(int valueFlag, Value* context, int suffixes, int callable) {
    if (lexem.op == OpLs) return attributeFormI(valueFlag, suffixes, callable);
    // In the arguments of a callable that takes a here-document, "<<" is
    // left to its argument list.
    if (lexem.op == OpShiftIn && (context == nullptr || !context->hasFlag(kFlagHereDoc))) {
        int start = 0;
        int end = 0;
        return stringUntilLabel(start, end, VunString(""), true);
    }
    // "::" and "->" need a value before them to read from.
    if (lexem.op == OpAttribute || lexem.op == OpArrow) return unexpectedToken();
    return suffixI(valueFlag, suffixes, callable);
}

// "<object, name=value, ...>": sets attributes of the object, which is the
// result.
int Parser::attributeFormI(int valueFlag, int suffixes, int callable) {
    {
        PipeRecognitionOff noPipe(scaner);
        if (!nextToken() || !E(0, nullptr)) return 0;
        addInstr(BcOperation, OcTempPrivate);
        while (!atOperator(OpGt)) {
            if (atChar(',')) {
                if (!nextToken()) return 0;
                continue;
            }
            if (!attributeSettingI()) return 0;
        }
        if (!nextToken()) return 0;
    }
    addInstr(BcOperation, OcTempPush);
    addInstr(BcOperation, OcTempDrop);
    return suffixI(valueFlag, suffixes, callable);
}

// One "name=value" of the attribute form.
int Parser::attributeSettingI() {
    if (atEnd()) {
        return syntaxError("'%s' expected\n", ">");
    }
    const VunString name = lexem.asString();
    if (name.isEmpty()) {
        return syntaxError("wrong attribute name in <object, name=value> expression\n");
    }
    if (!nextToken()) return 0;
    if (!atOperator(OpAssign) || lexem.op2 != -1) {
        return syntaxError("'%s' expected\n", "=");
    }
    if (!nextToken()) return 0;
    addInstr(BcOperation, OcTempPush);
    pushString(name);
    if (!E(1, nullptr)) return 0;
    addInstr(BcOperation, name == "attlist" ? OcIndexAssign : OcAttributeAssign);
    return 1;
}

// A command as a value: only before ";", "." or the end of the text.
int Parser::commandOperandI(int valueFlag, int suffixes, int callable) {
    const Lexem next = scaner->lookForward(1);
    const bool alone = next.kind == LexEnd || isCharToken(next, ';') || isCharToken(next, '.');
    if (!alone) {
        return syntaxError("wrong usage of '%s' command\n", lexem.asString().cs());
    }
    addInstr(BcPushOperand, lexem.object);
    if (!nextToken()) return 0;
    return suffixI(valueFlag, suffixes, callable);
}

int Parser::rwordOperandI(int valueFlag, int suffixes, int callable) {
    switch (lexem.op) {
    case RwThis: addInstr(BcOperation, OcThis); break;
    case RwSuperclass:
        if (currentClass == nullptr) {
            return syntaxError("can not user 'super' keyword outside class method\n");
        }
        if (currentClass->parent != nullptr)
            addInstr(BcPushOperand, currentClass->parent);
        else
            addInstr(BcPushOperand, makeTypedNull(VType(0)));
        break;
    case RwThisclass: addInstr(BcOperation, OcThisClass); break;
    case RwNull: addInstr(BcPushOperand, makeTypedNull(VType(0))); break;
    default: return 1;
    }
    if (!nextToken()) return 0;
    return suffixI(valueFlag, suffixes, callable);
}

int Parser::functionOperandI(int valueFlag, Value* context, int suffixes, int callable) {
    Value* function = lexem.object;
    if (UserFunctionValue* local = getLocalFunc(lexem.object->name.cs())) function = local;
    int ok = 1;
    if (isCharToken(scaner->lookForward(1), '(')) {
        if (!nextToken()) return 0;
        ok = functionCallI(function, valueFlag);
    } else {
        ok = functionValueI(function, valueFlag, context);
    }
    if (!ok) return 0;
    return suffixI(valueFlag, suffixes, callable);
}

// A function followed by "(" (the current token): the inline forms of
// "Index", "Nof", "Ord" and "Eval", else the call.
int Parser::functionCallI(Value* function, int valueFlag) {
    if (isNamed(function, "Index") && inlineArgsI(function, 1)) {
        VunInstr* argument = lastEmitted();
        if (isPushInstr(argument)) {
            argument->kind = BcPushVariable;
            return 1;
        }
        if (argument != nullptr) {
            argument->flags &= static_cast<unsigned short>(~VunInstr::kResolveResult);
            if (argument->opCode == OcIndex) argument->opCode = OcSelect;
        }
        addInstr(BcOperation, OcIndexOf);
        return 1;
    }
    if (isNamed(function, "Nof") && inlineArgsI(function, 1)) {
        addInstr(BcOperation, OcNof);
        return 1;
    }
    if (isNamed(function, "Ord") && inlineArgsI(function, 1)) {
        addInstr(BcOperation, OcOrd);
        return 1;
    }
    if (isNamed(function, "Eval")) return evalCallI(function);
    addInstr(BcPushOperand, function);
    return funcI(function, valueFlag, true);
}

// "Eval(text)": the "$" substitutions of the string are expanded.
int Parser::evalCallI(Value* function) {
    if (!nextToken()) return 0;
    int empty = 0;
    if (!expression(empty, 1, 0, function) || empty) return failedOperand();
    if (!atChar(')')) {
        return syntaxError("'%c' expected\n", ')');
    }
    if (!nextToken()) return 0;
    if (addInstr(BcOperation, OcEval) == nullptr && codeGeneration) return failedOperand();
    return 1;
}

// A function without "(": a local variable or class field of the same
// name wins; inside a composition the function is applied to its
// parameter.
int Parser::functionValueI(Value* function, int valueFlag, Value* context) {
    VariableValue* variable = nullptr;
    short flags = 0;
    if (checkLocalVariableI(variable, flags, context)) {
        if (variable != nullptr) addInstr(BcPushOperand, variable, valueFlag != 0, flags);
        return nextToken() ? 1 : 0;
    }
    if (status != EvalNone) return 0;
    addInstr(BcPushOperand, function);
    if (!nextToken()) return 0;
    applyToComposition(VType(0));
    return 1;
}

// Inside an implicit composition a pushed callee is called with the
// composition's parameter.
void Parser::applyToComposition(VType type) {
    if (compositions.empty() || compositions.back() == nullptr) return;
    pushArgMarker();
    addInstr(BcPushOperand, compositions.back());
    addInstr(BcOperation, OcCall, 0, type);
}

int Parser::classOperandI(int valueFlag, int suffixes, int callable) {
    auto* cls = static_cast<ClassValue*>(lexem.object);
    const bool call = isCharToken(scaner->lookForward(1), '(');
    if (call && cls->typeCode == VTFunction) {
        if (!lambdaI()) return 0;
        return suffixI(valueFlag, suffixes, callable);
    }
    if (!call) {
        addInstr(BcPushOperand, cls);
        applyToComposition(VType(cls->typeCode));
        if (!nextToken()) return 0;
        return suffixI(valueFlag, suffixes, callable);
    }
    if (!nextToken()) return 0;
    if (!conversionI(cls)) {
        if (!nextToken()) return 0;
        addInstr(BcPushOperand, cls);
        Value* constructor = cls->getConstructor();
        Lexem closing(LexChar, ')');
        if (!argsI(constructor != nullptr ? constructor : cls, closing, false, true, valueFlag != 0,
                   false, false, false) ||
            !nextToken())
            return 0;
    }
    return suffixI(valueFlag, suffixes, callable);
}

// "int(x)", "real(x)", "string(x)", "char(x)" with one argument: the
// inline conversions.
bool Parser::conversionI(ClassValue* cls) {
    OpCode op = OcToInt;
    switch (cls->typeCode) {
    case VTInteger: op = OcToInt; break;
    case VTReal: op = OcToReal; break;
    case VTString: op = OcToString; break;
    case VTChar: op = OcToChar; break;
    default: return false;
    }
    if (!inlineArgsI(cls, 1)) return false;
    addInstr(BcOperation, op);
    return true;
}

// `command`: the built-in "Unix" called with the text, its "$"
// substitutions expanded.
int Parser::shellCommandI(int valueFlag, int suffixes, int callable) {
    Value* unixFunction = builtinNamed("Unix");
    if (unixFunction == nullptr) {
        return syntaxError("unknown function '%s()'\n", "Unix");
    }
    addInstr(BcPushOperand, unixFunction);
    pushArgMarker();
    addInstr(BcPushOperand, lexem.value);
    if (addInstr(BcOperation, OcEval) == nullptr && codeGeneration) return failedOperand();
    addInstr(BcOperation, OcCall);
    if (!nextToken()) return 0;
    return suffixI(valueFlag, suffixes, callable);
}

// ---- suffixes ----

bool Parser::atSuffix() const { return atChar('[') || atChar('.') || atOperator(OpArrow); }

// The suffixes after an operand: attributes, members and indexes, then a
// call of the value (a "(" written directly after it).
int Parser::suffixI(int valueFlag, int suffixes, int callable) {
    VunInstr* const outerRoot = suffixRoot;
    suffixRoot = lastEmitted();
    const int ok = suffixChainI(valueFlag, suffixes, callable);
    suffixRoot = outerRoot;
    return ok;
}

int Parser::suffixChainI(int valueFlag, int suffixes, int callable) {
    for (;;) {
        if (atOperator(OpAttribute)) {
            if (!attributeI()) return 0;
            continue;
        }
        if (suffixes && atSuffix()) {
            if (!indmbrI(valueFlag)) return 0;
            continue;
        }
        break;
    }
    if (!callable || !atChar('(') || scaner->charAt(scaner->tokenStart()) != '(') return 1;
    if (!callValueI(valueFlag)) return 0;
    if (suffixes && atSuffix()) return indmbrI(valueFlag);
    return 1;
}

// "::name" or "::$expr": an attribute read.
int Parser::attributeI() {
    if (!nextToken()) return 0;
    if (atChar('$')) {
        if (!nextToken()) return 0;
        int empty = 0;
        if (!expression(empty, 1, 0, nullptr)) return 0;
        // The name is the text of the value, computed at run time.
        addInstr(BcOperation, OcToText);
    } else {
        const VunString name = lexem.asString();
        if (name.isEmpty()) {
            return syntaxError("'attlist' member expected\n");
        }
        // Emitted before the next token is read, which may lie on the next
        // line: a failed read names the line it is on.
        pushString(name);
        addInstr(BcOperation, OcAttribute);
        return nextToken() ? 1 : 0;
    }
    addInstr(BcOperation, OcAttribute);
    return 1;
}

// "value(...)": a call of the value compiled so far. A global never
// assigned becomes a function to be defined later (refused when strict).
int Parser::callValueI(int valueFlag) {
    VunInstr* last = lastEmitted();
    Value* callee = isPushInstr(last) ? last->operand : runTimeCallee();
    if (isUnassignedGlobalPush(last)) {
        if (strict) {
            return syntaxError("unknown function '%s'\n",
                               static_cast<VunObjectValue*>(last->operand)->name.cs());
        }
        turnIntoFunction(last);
        callee = last->operand;
    }
    if (isPushInstr(last)) last->kind = BcPushOperand;
    return funcI(callee, valueFlag, true);
}

bool Parser::isUnassignedGlobalPush(const VunInstr* instr) const {
    if (!codeGeneration || !isPushInstr(instr) || instr->operand == nullptr ||
        instr->operand->type() != VTGlobalVariable || instr->operand->hasFlag(kFlagAssigned))
        return false;
    Value* value = instr->operand->getValue(nullptr);
    return value == nullptr || value->type() == VTUnknown;
}

// The pushed global is replaced in its table by a global of the same name
// holding a new script function without a body.
void Parser::turnIntoFunction(VunInstr* push) {
    auto* old = static_cast<GlobalVariableValue*>(push->operand);
    const VunString name = old->name;
    VunObjects* table = old->owner != nullptr ? static_cast<VunObjects*>(old->owner) : objects;
    auto* function =
        new UserFunctionValue(UserFunctionValue::kNoBody, name, kOrdinaryFlags, VTFunction);
    auto* replacement = new GlobalVariableValue(name, function, kOrdinaryFlags);
    ValueRef hold(replacement);
    if (table != nullptr) {
        table->removeFromList(name.cs());
        table->Insert(replacement);
    }
    set_new_operand(push, replacement);
    push->declType = VType(replacement->typeBinding);
}

// ---- names ----

// A plain name: a path of the context's search path, a local variable, a
// member of the class being compiled, or an object of the folders (a new
// local inside an assignment target, else a new global).
int Parser::variableI(VariableValue*& variable, short& flags, bool valueFlag, Value* context) {
    variable = nullptr;
    flags = 0;
    const VunString name(lexem.asString());
    if (context != nullptr && searchPathI(name, context, valueFlag)) return nextToken() ? 1 : 0;

    bool outer = false;
    Value* object = getLocalVar(name.cs(), outer);
    if (object == nullptr && currentClass != nullptr) {
        int handled = 0;
        if (!classNameI(name, handled)) return 0;
        if (handled) return nextToken() ? 1 : 0;
    }
    if (object == nullptr && codeGeneration) {
        int handled = 0;
        if (!globalNameI(name, object, handled)) return 0;
        if (handled) return nextToken() ? 1 : 0;
    }
    if (object != nullptr) {
        addInstr(BcPushOperand, object, valueFlag, outer ? VunInstr::kStoredLocal : 0);
        flags = 16;
        if (isVariableValue(object)) variable = static_cast<VariableValue*>(object);
        if (is_loop_index_var(object, loopVars)) {
            addInstr(BcOperation, OcNop);
            addInstr(BcOperation, OcNop);
        }
    }
    return nextToken() ? 1 : 0;
}

// A name of the context's preference search path: the object found and
// its path components as member reads.
bool Parser::searchPathI(const VunString& name, Value* context, bool valueFlag) {
    Value* found = nullptr;
    int count = 0;
    VunString parts[kMaxPathParts];
    if (context->isInSearchPath(name.cs(), found, count, parts, false) < 0 || found == nullptr)
        return false;
    addInstr(BcPushOperand, found);
    for (int i = 0; i < count && i < kMaxPathParts; ++i) {
        pushString(parts[i]);
        addInstr(OcIndex, valueFlag ? 1 : 0);
    }
    return true;
}

// Inside a class: an instance field reads the field of `this`, a static
// field the class member, a static method the method by name. `handled`
// when one of them compiled the name.
int Parser::classNameI(const VunString& name, int& handled) {
    handled = 1;
    if (currentClass->name2index(name.cs(), -1) > 0) return classMemberI(currentClass, name, true);
    if (positionIn(currentClass->classFields, name.cs()) > 0)
        return staticClassMemberI(currentClass, name, true);
    if (Value* method = currentClass->getClassMethod(name.cs()))
        return staticClassMethodI(currentClass, name, false, false, method);
    handled = 0;
    return 1;
}

// A name that is no local variable (code generation on): a new local in
// an assignment target inside a function, a local function, a method of
// the class being compiled, else the object of the folders or a new
// global. `handled` when a method read was compiled instead; 0 after an
// error.
int Parser::globalNameI(const VunString& name, Value*& object, int& handled) {
    handled = 0;
    Value* found = objects != nullptr ? objects->atObj(name.cs(), true) : nullptr;
    if (found == nullptr && assignTarget && !functions.empty()) {
        object = newLocalVariable(name);
        return 1;
    }
    if (UserFunctionValue* local = getLocalFunc(name.cs())) {
        object = local;
        return 1;
    }
    if (currentClass != nullptr) {
        if (Value* method = currentClass->getMethod(name.cs())) {
            addInstr(BcOperation, OcThis);
            addInstr(BcPushOperand, method);
            addInstr(BcOperation, OcBind);
            handled = 1;
            return 1;
        }
    }
    if (found == nullptr && strict && !assignTarget && !inlineArgs) {
        return syntaxError("unknown or undeclared identifier '%s' used in expression\n", name.cs());
    }
    object = found != nullptr ? found
                              : (objects != nullptr ? objects->getAddVariable(name.cs()) : nullptr);
    return 1;
}

// A new local variable of the function being compiled, placed after its
// parameters and locals, linked and recorded in the innermost level. Filed
// at the body's level, so that a read after the block that assigned it
// first finds it instead of making a global of that name.
LocalVariableValue* Parser::newLocalVariable(const VunString& name) {
    UserFunctionValue* function = functions.back();
    const int slot = function->paramCount() + static_cast<int>(function->locals.size());
    auto* variable = new LocalVariableValue(name, slot, -1, kOrdinaryFlags);
    updateLinks(variable);
    recordInLevel(variable);
    const int level = loopVariable || levels.empty() ? blockLevel : levels.back()->bodyLevel;
    function->addLocal(name, variable, level);
    return variable;
}

void Parser::recordInLevel(VariableValue* variable) {
    if (levels.empty()) return;
    TCollection* linked = levels.back()->collection.get();
    for (int i = 0; i < linked->count; ++i)
        if (linked->items[i] == variable) return;
    linked->Insert(variable);
}

int Parser::checkLocalVariableI(VariableValue*& variable, short& flags, Value*) {
    variable = nullptr;
    flags = 0;
    const VunString name = lexem.asString();
    bool outer = false;
    if (LocalVariableValue* local = getLocalVar(name.cs(), outer)) {
        variable = local;
        flags = 16;
        return 1;
    }
    if (currentClass == nullptr) return 0;
    const int field = currentClass->name2index(name.cs(), -1);
    if (field <= 0) return 0;
    addInstr(BcOperation, OcThis);
    pushInt(field);
    addInstr(BcOperation, OcIndex);
    return 1;
}

// ---- members and indexes ----

// indmbr := { "->" member | "." member | "[" indexes "]" }
int Parser::indmbrI(int valueFlag) {
    for (;;) {
        if (atOperator(OpArrow)) {
            addInstr(BcOperation, OcDerefValue);
            if (!memberI(valueFlag)) return 0;
        } else if (atChar('.')) {
            if (!memberI(valueFlag)) return 0;
        } else if (atChar('[')) {
            if (!indexSuffixI(valueFlag)) return 0;
        } else {
            return 1;
        }
    }
}

// One "[...]": a "$" inside makes the container available to the size
// operation 123 through the temporaries.
int Parser::indexSuffixI(int valueFlag) {
    const bool savedDollar = dollarUsed;
    dollarUsed = false;
    VunInstr* marker = addInstr(BcOperation, OcNop);
    int count = 0;
    const int ok = indexI(valueFlag, count);
    if (ok) {
        if (dollarUsed) {
            addInstr(BcOperation, OcTempDrop);
            if (marker != nullptr) marker->opCode = OcTempCopy;
        }
        if (count > 1)
            addInstr(OcMultiIndex, 0);
        else
            addInstr(OcIndex, valueFlag);
    }
    dollarUsed = savedDollar;
    return ok;
}

// indexes := [ item ] { ("," | blank) [ item ] }, item := expr [ ":" [ expr ] ]
// | ":" [ expr ]; an empty item stands for all positions.
int Parser::indexI(int valueFlag, int& count) {
    (void)valueFlag;
    count = 0;
    if (!nextToken()) return 0;
    const bool savedIndex = indexExpression;
    const int savedPosition = indexPosition;
    const bool savedTarget = assignTarget;
    indexExpression = true;
    indexPosition = 0;
    assignTarget = false;
    VunInstr* marker = addInstr(BcOperation, OcNop);
    const int ok = indexListI(count);
    indexExpression = savedIndex;
    assignTarget = savedTarget;
    indexPosition = savedPosition != 0 ? 1 : 0;
    if (!ok) return 0;
    if (count > 1 && marker != nullptr) {
        marker->kind = BcPushOperand;
        set_new_operand(marker, newArgMarker());
        marker->declType = VTRword;
    }
    return 1;
}

int Parser::indexListI(int& count) {
    for (;;) {
        if (atEnd()) return bracketExpected();
        int empty = 0;
        if (!indexItemI(empty)) return 0;
        if (!empty) ++count;
        if (atChar(',')) {
            if (empty) pushAll(count);
            if (!nextToken()) return 0;
        } else if (atChar(']')) {
            if (empty || count == 0) pushAll(count);
            return nextToken() ? 1 : 0;
        } else if (lexem.kind == LexChar || empty) {
            return syntaxError("invalid index expression in '[ .. ]'\n");
        }
        indexPosition = count;
    }
}

// One index item, a range when ":" stands in it.
int Parser::indexItemI(int& empty) {
    empty = 0;
    if (atChar(':')) {
        pushInt(1);
        if (!nextToken()) return 0;
        return rangeEndI();
    }
    if (!expression(empty, 1, 0, nullptr)) return 0;
    if (empty || !atChar(':')) return 1;
    if (!nextToken()) return 0;
    return rangeEndI();
}

// The end of an index range, open when empty.
int Parser::rangeEndI() {
    int empty = 0;
    if (!expression(empty, 1, 0, nullptr)) return 0;
    if (empty) pushInt(kNoAddr);
    addInstr(BcOperation, OcRange);
    return 1;
}

void Parser::pushAll(int& count) {
    if (codeGeneration) addInstr(BcPushOperand, new RangeValue(1, kNoAddr));
    ++count;
}

int Parser::bracketExpected() { return syntaxError("']' expected"); }

// member := "." ( name | "$" operand | operand ) [ "(" args ")" ]
int Parser::memberI(int valueFlag) {
    (void)valueFlag;
    if (!nextToken()) return 0;
    if (atEnd()) return memberExpected();
    VunInstr* object = lastEmitted();
    if (atChar('$')) {
        if (!nextToken()) return 0;
        if (!F2(1, nullptr, 1, 0)) {
            return syntaxError("wrong 'var' in '$var' substitution\n");
        }
        addInstr(BcOperation, OcSubstExpr);
        addInstr(OcIndex, 0);
        return 1;
    }
    VunString name = lexem.asString();
    if (name.isEmpty()) {
        const int start = scaner->position();
        if (!F2(1, nullptr, 0, 1) || (codeGeneration && !consumedSince(start) && !atEnd()))
            return memberExpected();
        addInstr(OcIndex, 1);
        return 1;
    }
    if (object != nullptr) markMemberObject(object, name);
    if (!nextToken()) return 0;

    Value* target = isPushInstr(object) ? object->operand : nullptr;
    if (UserClassValue* cls = asScriptClass(target)) {
        if (positionIn(cls->classFields, name.cs()) > 0)
            return staticClassMemberI(cls, name, false);
    }
    ClassValue* cls = classOfType(memberObjectType(object));
    ValueRef held;
    Value* method = cls != nullptr ? cls->getMethod(name.cs()) : nullptr;
    if (method == nullptr && cls != nullptr) {
        held = ValueRef::adopt(cls->at(name.cs()));
        method = held.get();
    }
    if (method == nullptr) method = runTimeCallee();

    if (!atChar('(')) {
        if (target != nullptr && target->type() == VTClass && name == "current") {
            addInstr(BcOperation, OcCurrentObject);
            return 1;
        }
        if (cls != nullptr && cls->isUser() && static_cast<UserClassValue*>(cls)->compileMembers)
            return classMemberI(static_cast<UserClassValue*>(cls), name, false);
        pushMemberName(name);
        addInstr(OcIndex, 1);
        return 1;
    }
    if (object != suffixRoot) unshareReceiverPath(name, cls);
    // The name is the member as written, also when it names a class
    // ("f.file()" is the method file of FILE).
    return methodCall(method, name, target, false, true, true);
}

int Parser::memberExpected() { return syntaxError("'.member' field expected\n"); }

bool Parser::mayChangeObject(const VunString& name, ClassValue* cls) const {
    const auto changes = [&](ClassValue* c) {
        const Value* method = c != nullptr ? c->getMethod(name.cs()) : nullptr;
        return method != nullptr && changesMethodObject(method);
    };
    if (cls != nullptr) return changes(cls);
    if (shell == nullptr) return false;
    for (int type = 1; type < kClassTableSize; ++type)
        if (changes(shell->classes[type])) return true;
    return false;
}

void Parser::unshareReceiverPath(const VunString& name, ClassValue* cls) {
    VunInstr* root = suffixRoot;
    if (!isPushInstr(root) || !isVariableValue(root->operand) || !mayChangeObject(name, cls))
        return;
    // The variable itself is pushed, so that its push can unlink it.
    if (root->kind == BcPushValue) root->kind = BcPushOperand;
    root->flags |= VunInstr::kUnlink;
}

// ".from" and ".to" of a selection, ".onChange" and ".onItemChange" of a
// variable work on the object itself, not on its value.
void Parser::markMemberObject(VunInstr* object, const VunString& name) {
    if (!isPushInstr(object) || object->operand == nullptr) return;
    if (name == "onChange" || name == "onItemChange") {
        object->kind = BcPushOperand;
        return;
    }
    if (!(name == "from") && !(name == "to")) return;
    const Value* v = object->operand;
    const bool selection =
        v->type() == VTSelection ||
        (isVariableValue(v) && static_cast<const VariableValue*>(v)->declType == VTSelection);
    if (selection) object->kind = BcPushOperand;
}

// The type code of the object of a member: an operation's type (0 for
// `this` inside a class), a variable's binding (a global without one: its
// value's type), a class's own code, or the value's type.
int Parser::memberObjectType(const VunInstr* object) const {
    if (object == nullptr) return 0;
    if (object->kind == BcOperation)
        return object->opCode == OcThis && currentClass != nullptr ? 0 : object->declType;
    const Value* v = object->operand;
    if (v == nullptr) return 0;
    if (isVariableValue(v)) {
        const int binding = static_cast<const VariableValue*>(v)->typeBinding;
        if (binding != 0 || v->type() != VTGlobalVariable) return binding;
        Value* value = const_cast<Value*>(v)->getValue(nullptr);
        return value != nullptr ? value->type() : 0;
    }
    if (v->type() == VTClass) return static_cast<const ClassValue*>(v)->typeCode;
    return v->type();
}

// A method call once the method is known; the current token is "(".
int Parser::methodCall(Value* method, const VunString& name, Value* object, bool insideClass,
                       bool discardObject, bool classContext) {
    if (!insideClass && method != nullptr && method->hasFlag(kFlagPrivateMember)) {
        return syntaxError("method '%s' is private\n", name.cs());
    }
    const VunObjectValue* named = asNamedObject(method);
    const bool bound = named != nullptr && named->classMethod != 0;
    UserClassValue* objectClass = asScriptClass(object);
    const bool isStatic =
        objectClass != nullptr && currentClass != nullptr && objectClass->isParentOf(currentClass);
    const bool byName = !bound && !isStatic && !insideClass;
    const bool context = bound && !isStatic && classContext;

    if (insideClass && !bound) addInstr(BcOperation, OcThis);
    if (byName) {
        // A variable object is pushed as itself, so that a method that
        // changes its object can give the variable a private copy of a
        // shared value first (the look-up reads the value it holds).
        VunInstr* receiver = lastEmitted();
        if (receiver != nullptr && receiver->kind == BcPushValue &&
            isVariableValue(receiver->operand))
            receiver->kind = BcPushOperand;
        addInstr(BcOperation, OcTempCopy);
        pushMemberName(name);
        addInstr(BcOperation, OcMethod);
    } else {
        if (context) addInstr(BcOperation, OcTempCopy);
        if (discardObject) addInstr(BcOperation, OcDrop);
        addInstr(BcPushOperand, method);
    }
    if (!nextToken()) return 0;
    const Lexem closing(LexChar, ')');
    if (!argsI(method, closing, false, true, true, byName, false, context)) return 0;
    if (VunInstr* call = lastEmitted()) {
        // The clean-up below also runs when the call fails.
        call->flags |= VunInstr::kCleanupCall;
        call->errorAddr = codeCount();
    }
    if (!nextToken()) return 0;
    if (byName) addInstr(BcOperation, OcLeaveContext);
    if (context) addInstr(BcOperation, OcLeavePlain);
    addInstr(BcOperation, OcEndGuard);
    return 1;
}

// thisclass.name: a static method of the class being compiled, called now
// when `callNow` (the current token is then the one after "(").
int Parser::staticClassMethodI(UserClassValue*, const VunString& name, bool, bool callNow,
                               Value* method) {
    addInstr(BcOperation, OcThisClass);
    pushString(name);
    addInstr(BcOperation, OcClassMethod);
    if (!callNow) return 1;
    if (!nextToken()) return 0;
    const Lexem closing(LexChar, ')');
    if (!argsI(method, closing, false, true, true, false, false, false)) return 0;
    return nextToken() ? 1 : 0;
}

// ---- links of local variables ----

// A new local shadows a visible variable of the same name that carries a
// link slot: it takes over the slot (at run time through OpCode 91 when the
// variable is a global one).
void Parser::updateLinks(VariableValue* variable) {
    if (levels.empty()) return;
    TCollection* linked = levels.back()->collection.get();
    for (int i = linked->count - 1; i >= 0; --i) {
        auto* other = static_cast<VariableValue*>(linked->items[i]);
        if (other != variable && other->name == variable->name && other->linkSlot != -1) {
            variable->linkTarget = other;
            variable->linkSlot = other->linkSlot;
            return;
        }
    }
    if (objects == nullptr) return;
    Value* visible = objects->atObj(variable->name.cs(), false);
    if (!isVariableValue(visible) || static_cast<VariableValue*>(visible)->linkSlot == -1) return;
    auto* target = static_cast<VariableValue*>(visible);
    variable->linkTarget = target;
    variable->linkSlot = target->linkSlot;
    addInstr(BcPushOperand, variable);
    addInstr(BcOperation, OcSetLink);
    recordInLevel(variable);
}

// Before a return: every variable recorded in the innermost level gives
// its link slot back.
void Parser::restoreLinks() {
    if (levels.empty()) return;
    TCollection* linked = levels.back()->collection.get();
    for (int i = 0; i < linked->count; ++i) {
        addInstr(BcPushOperand, static_cast<Value*>(linked->items[i]));
        addInstr(BcOperation, OcRestoreLink);
    }
}
