// Function and macro declarations. A definition makes its callable and files
// it (object table, the enclosing function's levels or the class being
// compiled) while it is compiled, so that the body and later text can call
// it; the parameter code and the body go behind a jump that keeps them from
// running where they stand.
//
// Layout of a function: J (jump over it all), per parameter a push of its
// variable, its default (or null) and 40; a parent initialiser's call; the
// body; null and 56 (the implicit return); 120 with J's position. A macro
// has no initialiser and no 120.
#include "language/parser.h"

#include "base/vunmessages.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

struct Parser::Definition {
    VunInstr* jump = nullptr;          // J, held by the code list
    int jumpIndex = kNoAddr;           // J's position
    int bodyFrom = 0;                  // B: the first instruction after J
    const char* sourceFrom = nullptr;  // just after the word `function` or `macro`
    UserFunctionValue* enclosing = nullptr;
    UserClassValue* savedClass = nullptr;
    bool isNew = true;
    // Sizes of the stacks before the definition's own entries.
    size_t levelCount = 0;
    size_t functionCount = 0;
    size_t blockCount = 0;
    size_t loopKindCount = 0;
};

namespace {

const char* const kParenExpected = "'(' expected; ex. function f(a,b)\n";
const char* const kIllegalName = "illegal or missing name in 'function name( ... )' statement\n";

bool isRword(const Lexem& token, int word) { return token.kind == LexRword && token.op == word; }

// The type codes a name may hold and still give way to a new function.
bool isReplaceableType(int type) {
    return type == VTUnknown || type == VTNull || type == VTFunction;
}

// Whether a filed object may be replaced by a new top-level function: an
// untyped, null or function object, or a variable bound to one of those.
bool mayBeReplaced(VunObjectValue* object) {
    if (isReplaceableType(object->type())) return true;
    return isVariableValue(object) &&
           isReplaceableType(static_cast<VariableValue*>(object)->typeBinding);
}

// The body-less script function that a global variable holds (a call
// compiled before the definition made it), or null.
UserFunctionValue* pendingFunction(VunObjectValue* object) {
    if (object == nullptr || object->type() != VTGlobalVariable) return nullptr;
    auto* f = dynamic_cast<UserFunctionValue*>(object->getValue(nullptr));
    return f != nullptr && f->bodyStart == UserFunctionValue::kNoBody ? f : nullptr;
}

}  // namespace

// ---- shared by functions and macros ----

const char* Parser::sourceHere() const {
    return scaner->source() + scaner->position() + offsetCorrection;
}

bool Parser::hasRealError() const { return status != EvalNone && !isOpenCode(status); }

void Parser::openDefinition(Definition& def) {
    ++openDepth;
    def.jump = addInstr(BcOperation, OcJump);
    if (def.jump != nullptr) def.jumpIndex = codeCount() - 1;
    def.levelCount = levels.size();
    downLocalLevel();
    def.bodyFrom = codeCount();
    def.sourceFrom = sourceHere();
    def.enclosing = functions.empty() ? nullptr : functions.back();
    def.savedClass = currentClass;
    def.functionCount = functions.size();
    def.blockCount = blocks.size();
    def.loopKindCount = loopKinds.size();
}

void Parser::dropJump(const Definition& def) {
    if (def.jump != nullptr && getInstr(0) == def.jump) dropLast(1);
}

void Parser::closeBody(const Definition& def, UserFunctionValue* f) {
    const int nullPush = codeCount();
    if (codeGeneration) addInstr(BcPushOperand, makeTypedNull(VType(0)));
    addInstr(BcOperation, OcEnd);
    localNames->FreeAll();
    const int here = codeCount();
    if (def.jump != nullptr) def.jump->arg = here;
    f->bodyEnd = here;
    // An error with the action "exit" anywhere in the body returns null.
    for (int i = def.bodyFrom; i < here; ++i)
        if (code->at(i)->exitAddr == kNoAddr) code->at(i)->exitAddr = nullPush;
}

// A failed definition leaves no entry of its own on the compiler's stacks:
// the function stack would otherwise keep a pointer to a function that the
// failure may free.
void Parser::unwindDefinition(const Definition& def) {
    localNames->FreeAll();
    if (functions.size() > def.functionCount) functions.resize(def.functionCount);
    if (blocks.size() > def.blockCount) blocks.resize(def.blockCount, CodeBlock(0));
    if (loopKinds.size() > def.loopKindCount) loopKinds.resize(def.loopKindCount);
    while (levels.size() > def.levelCount) upLocalLevel();
}

// A new nested callable that failed leaves its parent's list of children,
// which does not own them: the failure may free it.
void Parser::forgetChild(const Definition& def, UserFunctionValue* f) {
    if (!def.isNew || def.enclosing == nullptr || def.enclosing->children == nullptr) return;
    TCollection* children = def.enclosing->children;
    const int at = children->IndexOf(f);
    if (at >= 0) children->Delete(at);
}

// ---- functions ----

int Parser::function(bool isStatic, bool isPrivate) {
    Definition def;
    openDefinition(def);
    const int ok = functionDefinitionI(def, isStatic, isPrivate);
    currentClass = def.savedClass;
    return ok;
}

int Parser::functionDefinitionI(Definition& def, bool isStatic, bool isPrivate) {
    // Plural class names count as class words: "function Points.f(...)".
    scaner->setPluralNames(true);
    Lexem* token = getLexem();
    scaner->setPluralNames(false);
    if (token == nullptr) return readFailed();

    VunString name;
    Value* existing = nullptr;
    bool foundAsClassMethod = false;
    if (!function_name(name, def.isNew, existing, foundAsClassMethod)) return 0;
    const bool classMethod = isStatic || foundAsClassMethod;
    if (lexem.kind != LexChar) return syntaxError("%s", kParenExpected);
    if (lexem.ch == ';') return functionDeclarationI(def, name, def.isNew, classMethod, isPrivate);
    if (lexem.ch != '(') return syntaxError("%s", kParenExpected);
    if (!nextToken()) return 0;

    auto* f = def.isNew ? new UserFunctionValue(def.bodyFrom, name, kOrdinaryFlags, VTFunction)
                        : static_cast<UserFunctionValue*>(existing);
    ValueRef hold(f);
    ValueRef previous;
    // A redefinition's old locals stay out of the way of the new parameter
    // names; a prototype gives them back, a body replaces them. Replaced,
    // they are kept while a call of the function runs (its frame's end
    // reads them).
    std::vector<FunctionParam> oldLocals;
    struct RetiredLocals {
        UserFunctionValue* f;
        std::vector<FunctionParam>& records;
        ~RetiredLocals() {
            if (!records.empty()) f->retireRecords(records);
        }
    } retiredLocals{f, oldLocals};
    if (!def.isNew) {
        previous = ValueRef(f->MakeCopy());
        f->clearData(false, false);
        oldLocals.swap(f->locals);
        f->forgetFrameFacts();
    }
    f->setParent(def.enclosing);

    int count = 0;
    if (!functionArgs(f, 0, count, false)) {
        f->locals.swap(oldLocals);
        f->forgetFrameFacts();
        return failFunction(def, f);
    }
    if (strict && !check_prototype(static_cast<UserFunctionValue*>(previous.get()), f)) {
        f->locals.swap(oldLocals);
        f->forgetFrameFacts();
        syntaxError("function '%s' declaration mismatch\n", name.cs());
        return failFunction(def, f);
    }
    previous = ValueRef();
    if (def.isNew && !fileFunction(def, f, classMethod, isPrivate)) return failFunction(def, f);
    // A placeholder taken over from the global table belongs to this
    // folder too.
    if (!def.isNew && def.enclosing == nullptr && currentClass == nullptr && objects != nullptr &&
        objects->atObj(name.cs(), false) == nullptr && !fileTopLevelFunction(f)) {
        return failFunction(def, f);
    }
    if (atChar(';')) {
        f->locals.swap(oldLocals);
        f->forgetFrameFacts();
        return prototypeEnd(def, f);
    }
    return functionBodyI(def, f);
}

// "function name;": a function without parameters and body.
int Parser::functionDeclarationI(Definition& def, const VunString& name, bool isNew,
                                 bool classMethod, bool isPrivate) {
    if (isNew) {
        ValueRef f(
            new UserFunctionValue(UserFunctionValue::kNoBody, name, kOrdinaryFlags, VTFunction));
        auto* declared = static_cast<UserFunctionValue*>(f.get());
        if (currentClass != nullptr) {
            if (!addMethodI(declared, classMethod, isPrivate)) return 0;
        } else if (!fileTopLevelFunction(declared)) {
            return 0;
        }
    }
    if (!nextToken()) return 0;
    dropJump(def);
    upLocalLevel();
    --openDepth;
    return 1;
}

int Parser::fileFunction(const Definition& def, UserFunctionValue* f, bool classMethod,
                         bool isPrivate) {
    if (def.enclosing != nullptr) {
        // Found by name inside the enclosing functions only.
        for (size_t l = 1; l < levels.size(); ++l) levels[l]->own->Insert(f);
        return 1;
    }
    if (currentClass != nullptr) return addMethodI(f, classMethod, isPrivate);
    return fileTopLevelFunction(f);
}

int Parser::fileTopLevelFunction(UserFunctionValue* f) {
    if (objects == nullptr) return 1;
    if (VunObjectValue* held = objects->atObj(f->name.cs(), false)) {
        if (!mayBeReplaced(held)) return syntaxError("name '%s' is busy\n", f->name.cs());
        objects->removeFromList(f->name.cs());
    }
    objects->Insert(f);
    return 1;
}

int Parser::addMethodI(UserFunctionValue* f, bool classMethod, bool isPrivate) {
    // The class files the method under its name's text, the one the method
    // call sites push.
    f->name = memberName(f->name.cs());
    if (currentClass->addMethod(f, f->name.cs(), 0, classMethod, isPrivate)) return 1;
    return syntaxError("can not add method '%s' to class '%s'\n", f->name.cs(),
                       currentClass->name.cs());
}

// "function name(...);": the parameter code stays behind J, no body.
int Parser::prototypeEnd(Definition& def, UserFunctionValue* f) {
    if (!nextToken()) return 0;
    if (def.isNew) {
        f->bodyStart = UserFunctionValue::kNoBody;
        f->forgetLoopLead();
    }
    if (def.jump != nullptr) def.jump->arg = codeCount();
    localNames->FreeAll();
    upLocalLevel();
    --openDepth;
    return 1;
}

int Parser::functionBodyI(Definition& def, UserFunctionValue* f) {
    f->clearData(true, true);
    f->bodyStart = def.bodyFrom;
    f->forgetLoopLead();
    functions.push_back(f);
    loopKinds.push_back(0);
    blocks.emplace_back(CodeBlock::kBody);
    levels.back()->bodyLevel = blockLevel + 1;  // the level `vun` gives the body
    if (atChar(':') && !parentInitialiserI(f)) return failFunction(def, f);
    if (!vun() || !isRword(lexem, RwEndfunction)) return failFunction(def, f);

    blocks.pop_back();
    loopKinds.pop_back();
    const char* sourceEnd = sourceHere();
    if (!nextToken()) return 0;
    restoreLinks();
    closeBody(def, f);
    f->sourceStart = def.sourceFrom;
    f->sourceEnd = sourceEnd;
    upLocalLevel();
    functions.pop_back();
    --openDepth;
    currentClass = def.savedClass;
    addInstr(OcNop120, def.jumpIndex);
    if (loadReport) wrin("function '%s' is loaded\n", f->name.cs());
    return 1;
}

// ": Parent(arguments)" after a constructor's parameters: the parent's
// constructor is called first.
int Parser::parentInitialiserI(UserFunctionValue* f) {
    if (currentClass == nullptr || !(f->name == currentClass->name))
        return syntaxError("can use ':' in constructors only\n");
    if (!nextToken()) return 0;
    UserClassValue* parent = currentClass->parent;
    if (lexem.kind != LexClass || parent == nullptr || lexem.object != parent)
        return syntaxError("'%s' is not parent class for '%s'\n", lexem.AsString().cs(),
                           f->name.cs());
    addInstr(BcPushOperand, parent);
    if (!nextToken()) return 0;
    if (!atChar('(')) return syntaxError("'%c' expected\n", '(');
    if (!nextToken()) return 0;
    if (!argsI(parent, Lexem(LexChar, ')'), false, true, true, false, true, false)) return 0;
    return nextToken() ? 1 : 0;
}

int Parser::failFunction(Definition& def, UserFunctionValue* f) {
    f->bodyEnd = codeCount();
    f->clearData(false, false);
    const bool topLevel = def.enclosing == nullptr && currentClass == nullptr;
    if (def.isNew && topLevel && objects != nullptr && objects->atObj(f->name.cs(), false) == f)
        objects->remove(f->name.cs(), interpreter(), true);
    forgetChild(def, f);
    unwindDefinition(def);
    definitionFailed = !atEnd() || !incompleteAllowed || hasRealError();
    if (hasRealError()) return 0;
    if (atEnd()) {
        if (incompleteAllowed) {
            setError(EvalOpenFunction);
            return 0;
        }
        return syntaxError("syntax error\n");
    }
    currentClass = def.savedClass;
    return unexpectedToken();
}

int Parser::function_name(VunString& name, bool& isNew, Value*& existing, bool& isClassMethod) {
    isNew = true;
    existing = nullptr;
    isClassMethod = false;
    if (atEnd()) return syntaxError("%s", kIllegalName);
    // "Class.name": a method defined outside its class body.
    if (currentClass == nullptr && lexem.kind == LexClass) {
        if (auto* cls = dynamic_cast<UserClassValue*>(lexem.object)) {
            currentClass = cls;
            if (!nextToken()) return 0;
            if (!atChar('.')) return syntaxError("'%c' expected\n", '.');
            if (!nextToken()) return 0;
        }
    }
    const bool destructor = atOperator(OpMatch);
    if (destructor && !nextToken()) return 0;
    if (!nameOfToken(name, isNew, existing)) return 0;
    if (destructor) {
        name = VunString("~") + name;
        isNew = true;
        existing = nullptr;
    }
    if (currentClass != nullptr) findMethodToReuse(name, isNew, existing, isClassMethod);
    return nextToken() ? 1 : 0;
}

// The name the current token gives a function, and the function it names
// that a top-level definition reuses.
int Parser::nameOfToken(VunString& name, bool& isNew, Value*& existing) {
    const bool topLevel = functions.empty() && currentClass == nullptr;
    switch (lexem.kind) {
    case LexFunction:
        if (auto* f = dynamic_cast<UserFunctionValue*>(lexem.object)) {
            name = f->name;
            if (!topLevel) return 1;
            if (strict && f->bodyStart != UserFunctionValue::kNoBody)
                return syntaxError("function '%s' is already defined\n", name.cs());
            isNew = false;
            existing = f;
            return 1;
        }
        if (currentClass == nullptr) break;
        name = lexem.object->name;
        return 1;
    case LexName:
        name = VunString(lexem.text);
        if (topLevel && objects != nullptr) {
            UserFunctionValue* pending = pendingFunction(objects->atObj(lexem.text, false));
            // A module's function takes over the placeholder that a call of
            // that name compiled before the module was read left in the
            // global table.
            if (pending == nullptr && shell != nullptr && shell->objects != objects)
                pending = pendingFunction(shell->objects->atObj(lexem.text, false));
            if (pending != nullptr) {
                isNew = false;
                existing = pending;
            }
        }
        return 1;
    case LexOperator:
        if (currentClass == nullptr) break;
        name = VunString(opStr[lexem.op]);
        return 1;
    case LexClass:
        if (currentClass == nullptr) break;
        name = lexem.object->name;
        if (static_cast<ClassValue*>(lexem.object)->hasPlurals()) name = name.asCapitalized();
        return 1;
    case LexCommand:
        if (currentClass == nullptr) break;
        name = lexem.object->name;
        return 1;
    default: break;
    }
    return syntaxError("%s", kIllegalName);
}

// Inside a class: a script method of that name is reused, unless the
// parent answers the name too (then a new method overrides the inherited
// one); the class methods are searched the same way after the methods.
void Parser::findMethodToReuse(const VunString& name, bool& isNew, Value*& existing,
                               bool& isClassMethod) {
    UserClassValue* parent = currentClass->parent;
    if (Value* method = currentClass->getMethod(name.cs())) {
        if (dynamic_cast<UserFunctionValue*>(method) != nullptr &&
            (parent == nullptr || parent->getMethod(name.cs()) == nullptr)) {
            isNew = false;
            existing = method;
        }
        return;
    }
    if (Value* method = currentClass->getClassMethod(name.cs())) {
        isClassMethod = true;
        if (dynamic_cast<UserFunctionValue*>(method) != nullptr &&
            (parent == nullptr || parent->getClassMethod(name.cs()) == nullptr)) {
            isNew = false;
            existing = method;
        }
    }
}

// ---- parameters ----

int Parser::functionArgs(UserFunctionValue* function, int base, int& count, bool macroForm) {
    functions.push_back(function);
    count = 0;
    int ok = 1;
    for (;;) {
        if (!macroForm && atChar(')')) {
            ok = nextToken() ? 1 : 0;
            break;
        }
        if (macroForm && lexem.kind == LexEol) {
            scaner->setLineMode(false);
            ok = nextToken() ? 1 : 0;
            break;
        }
        if (macroForm && atEnd()) break;
        if (!parameterI(function, base, count, macroForm)) {
            ok = 0;
            break;
        }
    }
    functions.pop_back();
    return ok;
}

// [class [*]] name [= default | (default)], then an optional ",".
int Parser::parameterI(UserFunctionValue* function, int base, int& count, bool macroForm) {
    VType declared = VType(0);
    unsigned short flags = 0;
    if (lexem.kind == LexClass) {
        declared = VType(static_cast<ClassValue*>(lexem.object)->typeCode);
        if (!nextToken()) return 0;
        if (lexem.kind == LexOperator) {
            if (lexem.op != OpMul || lexem.op2 != -1)
                return syntaxError("'%s' is wrong name for function argument",
                                   lexem.AsString().cs());
            flags |= kParamReference;
            if (!nextToken()) return 0;
        }
    }
    if (lexem.kind != LexName && lexem.kind != LexFunction && lexem.kind != LexMacro)
        return syntaxError("'%s' is wrong name for function argument", lexem.AsString().cs());
    const VunString name = lexem.asString();
    if (!nextToken()) return 0;
    const bool withDefault = macroForm ? atChar('(') : (atOperator(OpAssign) && lexem.op2 == -1);
    if (withDefault) flags |= kParamOptional;

    ValueRef variable(new LocalVariableValue(name, base + count, -1, kOrdinaryFlags));
    auto* local = static_cast<LocalVariableValue*>(variable.get());
    if (!function->addParam(name, local, flags, declared))
        return syntaxError("local name '%s' already exists\n", name.cs());
    localNames->Insert(local);
    ++count;
    addInstr(BcPushOperand, local);
    if (withDefault) {
        if (!parameterDefaultI(declared, macroForm)) return 0;
    } else if (codeGeneration) {
        addInstr(BcPushOperand, makeTypedNull(VType(0)));
    }
    addInstr(BcOperation, OcAssignIfUnknown);
    if (atChar(',')) return nextToken() ? 1 : 0;
    return 1;
}

// The default of a parameter: after "=", or the parenthesised expression
// of the macro form. A single push of a typed value must fit the declared
// type.
int Parser::parameterDefaultI(VType declared, bool macroForm) {
    if (!macroForm && !nextToken()) return 0;
    const int from = codeCount();
    int empty = 0;
    if (!expression(empty, 1, 0, nullptr) || empty) {
        setError(EvalReported);
        return 0;
    }
    if (declared == 0 || !codeGeneration || codeCount() != from + 1) return 1;
    const VunInstr* only = code->at(from);
    if (!isPushInstr(only) || only->operand == nullptr) return 1;
    Value* v = only->operand;
    const int type = isVariableValue(v) ? static_cast<VariableValue*>(v)->typeBinding : v->type();
    if (type == 0 || type == declared) return 1;
    ClassValue* given = classOfType(type);
    ClassValue* wanted = classOfType(declared);
    return syntaxError("default value type mismatch ['%s' vs '%s']",
                       given != nullptr ? given->name.cs() : "unknown",
                       wanted != nullptr ? wanted->name.cs() : "unknown");
}

// ---- macros ----

int Parser::macro() {
    Definition def;
    openDefinition(def);
    scaner->setLineMode(true);
    if (!nextToken()) return 0;

    UserFunctionValue* reused = nullptr;
    VunString name;
    if (lexem.kind == LexName) {
        name = VunString(lexem.text);
    } else if (lexem.kind == LexMacro &&
               (reused = dynamic_cast<UserMacroValue*>(lexem.object)) != nullptr) {
        name = reused->name;
        reused->clearData(true, false);
    } else {
        return syntaxError("no macro name specified\n");
    }
    def.isNew = reused == nullptr;
    if (!nextToken()) return 0;

    if (atChar(';')) {
        if (def.isNew) {
            ValueRef m(
                new UserMacroValue(UserFunctionValue::kNoBody, name, kOrdinaryFlags, VTMacro));
            if (objects == nullptr || !objects->Insert(m.get()))
                return syntaxError("illegal macro name: '%s' is busy\n", name.cs());
        }
        if (!nextToken()) return 0;
        dropJump(def);
        scaner->setLineMode(false);
        upLocalLevel();
        --openDepth;
        return 1;
    }

    UserFunctionValue* m =
        def.isNew ? new UserMacroValue(def.bodyFrom, name, kOrdinaryFlags, VTMacro) : reused;
    ValueRef hold(m);
    m->bodyStart = def.bodyFrom;
    m->setParent(def.enclosing);
    int count = 0;
    if (!functionArgs(m, 0, count, true)) return failMacro(def, m);
    if (def.isNew && objects != nullptr) objects->Insert(m);
    return macroBodyI(def, m);
}

int Parser::macroBodyI(Definition& def, UserFunctionValue* m) {
    functions.push_back(m);
    loopKinds.push_back(0);
    blocks.emplace_back(CodeBlock::kBody);
    levels.back()->bodyLevel = blockLevel + 1;
    if (!vun() || !isRword(lexem, RwEndmacro)) return failMacro(def, m);

    blocks.pop_back();
    loopKinds.pop_back();
    m->sourceEnd = sourceHere();
    if (!nextToken()) return 0;
    restoreLinks();
    closeBody(def, m);
    m->sourceStart = def.sourceFrom;
    upLocalLevel();
    functions.pop_back();
    --openDepth;
    return 1;
}

int Parser::failMacro(Definition& def, UserFunctionValue* m) {
    m->bodyEnd = codeCount();
    m->clearData(false, false);
    if (objects != nullptr && objects->atObj(m->name.cs(), false) == m)
        objects->removeFromList(m->name.cs());
    forgetChild(def, m);
    unwindDefinition(def);
    definitionFailed = hasRealError() || !atEnd();
    if (atEnd()) setError(EvalOpenMacro);
    return 0;
}
