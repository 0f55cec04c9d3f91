// Class declarations and member access.
//
// A class with a body compiles to a jump over the class code, then the
// field initialisers (132, the field's index, the value, 82) with the
// methods behind their own jumps, then 56. The class object is made and
// filed while compiling; its field-initialisation range runs for every new
// instance. Member names inside methods are resolved against the class here.
#include "language/parser.h"

#include "arrays/collectionvalues.h"
#include "values/functionvalues.h"
#include "values/propertyvalue.h"
#include "values/rwords.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// The script class a token names, or null.
UserClassValue* scriptClassOf(const Lexem& token) {
    if (token.kind != LexClass || token.object == nullptr || !token.object->isUser())
        return nullptr;
    return static_cast<UserClassValue*>(token.object);
}

bool isRword(const Lexem& token, int word) { return token.kind == LexRword && token.op == word; }

bool isSeparator(const Lexem& token) { return isCharToken(token, ',') || isCharToken(token, ';'); }

// The 1-based position of `name` among `list`'s items, or -1.
int positionOf(CollectionValue* list, const char* name) {
    return list != nullptr ? list->name2index(name, -1) : -1;
}

// The body-less script function a global variable named `name` of `table`
// holds (left by a call compiled before the declaration), or null.
GlobalVariableValue* forwardCallVariable(VunObjects* table, const char* name) {
    if (table == nullptr) return nullptr;
    Value* object = table->atObj(name, false);
    if (object == nullptr || object->type() != VTGlobalVariable) return nullptr;
    Value* value = object->getValue(nullptr);
    auto* f = dynamic_cast<UserFunctionValue*>(value);
    if (f == nullptr || f->bodyEnd != UserFunctionValue::kNoBody) return nullptr;
    return static_cast<GlobalVariableValue*>(object);
}

}  // namespace

// ---- class declarations ----

ClassValue** Parser::classTable() const { return shell != nullptr ? shell->classes : nullptr; }

UserClassValue* Parser::newScriptClass(const VunString& name, UserClassValue* parent) {
    UserClassValue* cls =
        parent != nullptr ? parent->make_new_subclass(name, classTable())
                          : UserClassValue::create(name, nullptr, classTable(), 0, kOrdinaryFlags);
    if (cls == nullptr) setError(EvalReported);
    return cls;
}

void Parser::fileClass(UserClassValue* cls) {
    if (objects == nullptr) return;
    Value* held = objects->atObj(cls->name.cs(), false);
    if (held == cls) return;
    if (held != nullptr && held->type() == VTClass) {
        // A new class of a name already declared with a body: the name
        // now finds the new one.
        objects->removeFromList(cls->name.cs());
    }
    objects->Insert(cls);
}

int Parser::className(UserClassValue*& reused, VunString& name) {
    reused = nullptr;
    if (UserClassValue* cls = scriptClassOf(lexem)) {
        name = cls->name;
        if (cls->initStart == UserClassValue::kNoInit) reused = cls;
        return 1;
    }
    if (lexem.kind == LexName) {
        name = lexem.asString();
        if (GlobalVariableValue* variable = forwardCallVariable(objects, name.cs())) {
            // Calls compiled before the declaration hold the variable; it
            // now holds the class.
            objects->removeFromList(name.cs());
            reused = newScriptClass(name, nullptr);
            if (reused == nullptr) return 0;
            fileClass(reused);
            variable->setValue(reused, nullptr);
            return 1;
        }
        if (objects != nullptr && !objects->checkObject(name.cs())) {
            setError(EvalNameExists);
            setError(EvalReported, 1);
            return vun_wrer("name '%s' is busy: use different class name\n", name.cs());
        }
        return 1;
    }
    if (atEnd() || lexem.kind == LexEol) {
        setError(EvalFunctionName);
        setError(EvalReported, 1);
        return vun_wrer("no class name specified\n");
    }
    return syntaxError("bad class name '%s'\n", lexem.AsString().cs());
}

int Parser::parentClassI(UserClassValue*& parent) {
    scaner->setPluralNames(true);
    const bool read = nextToken();
    scaner->setPluralNames(false);
    if (!read) return 0;
    parent = scriptClassOf(lexem);
    if (parent == nullptr)
        return syntaxError("incorrect parent class '%s'\n", lexem.AsString().cs());
    return nextToken() ? 1 : 0;
}

int Parser::classI() {
    ++openDepth;
    VunInstr* jump = addInstr(OcJump, kNoAddr);
    const char* textStart = scaner->source() + scaner->position() + offsetCorrection;
    if (!nextToken()) return 0;

    UserClassValue* reused = nullptr;
    VunString name;
    if (!className(reused, name)) return 0;
    if (!nextToken()) return 0;

    UserClassValue* parent = nullptr;
    if (atChar(';')) return declareOnly(reused, name, jump);
    if (atChar('(')) {
        if (!parentClassI(parent)) return 0;
        if (atChar(')')) {
            if (!nextToken()) return 0;
        } else if (!atChar(',')) {
            return syntaxError("')' expected\n");
        }
    }

    UserClassValue* cls = reused;
    if (cls != nullptr) {
        if (parent != nullptr && parent != cls->parent) {
            if (parent->require_make_new_subclass())
                return syntaxError("class '%s' was already declared without parent\n", name.cs());
            cls->setParent(parent);
        }
    } else {
        cls = newScriptClass(name, parent);
        if (cls == nullptr) return 0;
    }
    if (atChar(';')) {
        fileClass(cls);
        if (!nextToken()) return 0;
        return closeBodyless(jump);
    }

    UserClassValue* previous = currentClass;
    currentClass = cls;
    cls->plural = 0;
    if (!moreParentsI(cls)) return 0;
    fileClass(cls);
    cls->initStart = codeCount();
    if (!classBody(cls, Lexem(LexRword, RwEndclass, -1))) return 0;

    cls->correct_properties();
    addInstr(BcOperation, OcEnd);
    cls->textBegin = textStart;
    cls->textEnd = scaner->source() + scaner->position() + offsetCorrection;
    cls->initEnd = codeCount();
    if (jump != nullptr) jump->arg = codeCount();
    --openDepth;
    currentClass = previous;
    return 1;
}

int Parser::declareOnly(UserClassValue* reused, const VunString& name, VunInstr* jump) {
    if (!nextToken()) return 0;
    if (reused == nullptr) {
        UserClassValue* cls = newScriptClass(name, nullptr);
        if (cls == nullptr) return 0;
        fileClass(cls);
    }
    return closeBodyless(jump);
}

int Parser::closeBodyless(VunInstr* jump) {
    if (jump != nullptr) jump->opCode = OcNop;
    --openDepth;
    return 1;
}

int Parser::moreParentsI(UserClassValue* cls) {
    while (atChar(',')) {
        UserClassValue* parent = nullptr;
        if (!parentClassI(parent)) return 0;
        cls->addParent(parent);
        if (atChar(')')) return nextToken() ? 1 : 0;
        if (!atChar(',')) return syntaxError("unexprected token '%s'\n", lexem.AsString().cs());
    }
    return 1;
}

// ---- class bodies ----

int Parser::classBody(UserClassValue* cls, const Lexem& endToken) {
    MemberModifiers modifiers;
    bool afterProperty = false;
    for (;;) {
        const bool endWord = endToken.kind == LexRword && lexem.kind == LexRword;
        if (!afterProperty && isRword(lexem, RwStatic)) {
            modifiers.isStatic = true;
            if (!nextToken()) return 0;
            continue;
        }
        if (!afterProperty && isRword(lexem, RwPrivate)) {
            modifiers.isPrivate = true;
            if (!nextToken()) return 0;
            continue;
        }
        if (!afterProperty && isRword(lexem, RwProperty)) {
            if (!propertyI(cls)) return 0;
            afterProperty = true;
            continue;
        }
        if (endWord || (endToken.kind == LexChar && atChar(endToken.ch)))
            return nextToken() ? 1 : 0;

        int done = 0;
        if (lexem.kind == LexClass) {
            const int typeCode = static_cast<ClassValue*>(lexem.object)->typeCode;
            if (typeCode == VTFunction) {
                if (!methodMemberI(modifiers)) return 0;
            } else if (typeCode == VTAlias) {
                if (readBack) return refuseInReadBack("alias");
                if (!alias()) return 0;
            } else if (afterProperty) {
                return unexpectedToken();
            } else {
                if (!typeDeclarationI(typeCode, modifiers)) return 0;
                continue;
            }
            done = 1;
        } else if (lexem.kind == LexName) {
            done =
                modifiers.isStatic ? classFieldI(cls, modifiers) : instanceFieldI(cls, modifiers);
            if (!done) return 0;
        } else if (atChar('{') && !afterProperty) {
            // Attached to nothing: its class-table slot keeps it alive for
            // the shell's life.
            UserClassValue* anonymous = nullptr;
            if (!lambdaClassI(anonymous)) return 0;
            done = 1;
        } else if (isSeparator(lexem)) {
            done = 1;
        } else if (atEnd()) {
            if (incompleteAllowed) {
                setError(EvalOpenClass);
                return 0;
            }
            return syntaxError("'%s' expected", endToken.AsString().cs());
        } else {
            return unexpectedToken();
        }
        if (isSeparator(lexem) && !nextToken()) return 0;
        modifiers = MemberModifiers();
        afterProperty = false;
    }
}

int Parser::methodMemberI(const MemberModifiers& modifiers) {
    if (function(modifiers.isStatic, modifiers.isPrivate)) return 1;
    // A method compile that left a construct open: the class body goes on.
    if (isOpenEvalStatus(status)) return 1;
    return syntaxError("function or property expected\n");
}

int Parser::typeDeclarationI(int typeCode, MemberModifiers& modifiers) {
    modifiers.type = typeCode;
    if (!nextToken()) return 0;
    if (!atChar('(')) return 1;
    if (!nextToken()) return 0;
    Value* size = lexem.kind == LexConstant ? lexem.value : nullptr;
    if (size == nullptr || size->type() != VTInteger)
        return syntaxError("size expected in type declaration. E.g: integer(2)\n");
    modifiers.size = integerOf(size);
    if (!nextToken()) return 0;
    if (!atChar(')')) return syntaxError("')' expected in type declaration. E.g: integer(2)\n");
    return nextToken() ? 1 : 0;
}

int Parser::instanceFieldI(UserClassValue* cls, const MemberModifiers& modifiers) {
    const VunString name = lexem.asString();
    if (cls->name2index(name.cs(), -1) > 0)
        return syntaxError("field name '%s' is busy\n", name.cs());
    cls->addField(makeTypedNull(VType(modifiers.type)), name.cs(), modifiers.size,
                  modifiers.isPrivate);
    addInstr(BcOperation, OcThis);
    pushInt(cls->name2index(name.cs(), -1));
    if (!nextToken()) return 0;
    if (atAssign()) {
        if (!nextToken()) return 0;
        int empty = 0;
        if (!expression(empty, 1, 0, nullptr)) return failedOperand();
        if (empty) return failedOperand();
    } else {
        pushNoValue();
    }
    addInstr(BcOperation, OcIndexAssignIfNull);
    return 1;
}

int Parser::classFieldI(UserClassValue* cls, const MemberModifiers& modifiers) {
    const VunString name = lexem.asString();
    if (positionOf(cls->classFields, name.cs()) > 0)
        return syntaxError("field name '%s' is busy\n", name.cs());
    if (!nextToken()) return 0;
    if (!atAssign()) {
        cls->addClassField(makeTypedNull(VType(modifiers.type)), name.cs());
        return 1;
    }
    if (!nextToken()) return 0;
    Value* value = constant_expression();
    if (value == nullptr) {
        return syntaxError("constant expression expected in initialisation of static field '%s'\n",
                           name.cs());
    }
    ValueRef hold(value);
    cls->addClassField(value, name.cs());
    return 1;
}

// ---- properties ----

int Parser::propertyI(UserClassValue* cls) {
    if (!nextToken()) return 0;
    const VunString name = lexem.asString();
    if (name.isEmpty()) return syntaxError("property name expected in declaration\n");
    if (!nextToken()) return 0;
    bool indexed = false;
    if (atChar('[')) {
        if (!nextToken()) return 0;
        if (!atChar(']')) return syntaxError("wrong property declaration\n");
        if (!nextToken()) return 0;
        indexed = true;
    }
    if (lexem.asString() != "read") return syntaxError("'read' word expexted\n");
    if (!nextToken()) return 0;
    const VunString reader = lexem.asString();
    if (!nextToken()) return 0;
    VunString writer;
    if (lexem.asString() == "write") {
        if (!nextToken()) return 0;
        writer = lexem.asString();
        if (!nextToken()) return 0;
    }
    if (cls->addProperty(reader.cs(), writer.cs(), name.cs(), indexed)) return 1;
    setError(EvalReported);
    return 0;
}

// ---- anonymous classes ----

int Parser::lambdaClassI(UserClassValue*& result) {
    ++openDepth;
    VunInstr* jump = addInstr(OcJump, kNoAddr);
    if (!nextToken()) return 0;
    result = newScriptClass(VunString(""), nullptr);
    if (result == nullptr) return 0;
    UserClassValue* previous = currentClass;
    currentClass = result;
    result->plural = 0;
    result->initStart = codeCount();
    if (!classBody(result, Lexem(LexChar, '}'))) return 0;
    addInstr(BcOperation, OcEnd);
    currentClass = previous;
    result->initEnd = codeCount();
    if (jump != nullptr) jump->arg = codeCount();
    --openDepth;
    return 1;
}

// ---- member access ----

int Parser::classMemberI(UserClassValue* cls, const VunString& name, bool pushThis) {
    VunInstr* last = lastEmitted();
    const bool throughThis =
        pushThis || (last != nullptr && last->kind == BcOperation && last->opCode == OcThis);
    if (pushThis) addInstr(BcOperation, OcThis);
    if (name == "attlist") {
        pushString(name);
        addInstr(BcOperation, OcIndex);
        return 1;
    }
    const int field = cls->name2index(name.cs(), -1);
    Value* method = field > 0 ? nullptr : cls->getMethod(name.cs());
    if (field <= 0 && method == nullptr) method = cls->getClassMethod(name.cs());
    const int classField =
        field > 0 || method != nullptr ? -1 : positionOf(cls->classFields, name.cs());
    Value* member = field > 0           ? cls->fieldDefault(field - 1)
                    : method != nullptr ? method
                    : classField > 0    ? itemOf(cls->classFields, classField)
                                        : nullptr;
    if (member == nullptr) {
        if (cls->initStart != UserClassValue::kNoInit)
            return syntaxError("class '%s' has no member '%s'\n", cls->name.cs(), name.cs());
        pushString(name);
        addInstr(BcOperation, OcIndex);
        return 1;
    }
    if (member->hasFlag(kFlagPrivateMember) && !throughThis)
        return syntaxError("class member '%s.%s' is private\n", cls->name.cs(), name.cs());
    if (method != nullptr) {
        addInstr(BcPushOperand, method);
        addInstr(BcOperation, OcBind);
        return 1;
    }
    if (field > 0)
        pushInt(field);
    else
        pushString(name);
    return memberReadI(cls, name, member);
}

int Parser::memberReadI(UserClassValue* cls, const VunString& name, Value* member) {
    if (member->type() != VTProperty) {
        addInstr(BcOperation, OcIndex, 0, member->getType(0));
        return 1;
    }
    if (!assignTarget) {
        addInstr(BcOperation, OcObjectItem);
        return 1;
    }
    if (static_cast<PropertyValue*>(member)->onWrite() == nullptr)
        return syntaxError("property '%s.%s' is readonly\n", cls->name.cs(), name.cs());
    addInstr(BcOperation, OcObjectItemThis);
    return 1;
}

Value* Parser::itemOf(CollectionValue* list, int position) {
    Value* item = list->at(position, nullptr);
    if (item != nullptr) item->release();  // borrowed: the list keeps its reference
    return item;
}

int Parser::staticClassMemberI(UserClassValue*, const VunString& name, bool pushThisClass) {
    if (pushThisClass) addInstr(BcOperation, OcThisClass);
    pushString(name);
    addInstr(BcOperation, OcIndex);
    return 1;
}
