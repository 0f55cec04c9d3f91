// The declaration-only compile and the refusal of compile-time actions in
// a declaration read back.
#include "language/declcompile.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "base/hooks.h"
#include "language/parser.h"
#include "shell/sources.h"
#include "values/classvalues.h"
#include "values/vunobjects.h"

int Parser::refuseInReadBack(const char* word) {
    return syntaxError("'%s' can not be used in a declaration that is read back\n", word);
}

namespace {

// What the shell held before the compile, so that a refused compile can
// take back everything it filed.
class FilingSnapshot {
public:
    // Built-ins still waiting are made first: made during the compile, they
    // would count as filed by it.
    FilingSnapshot(VunObjects* table, ClassValue** classes) : table_(table), classes_(classes) {
        table_->complete();
        for (int i = 0; i < table_->count; ++i) objects_.insert(table_->atObj(i));
        if (classes_ != nullptr) slots_.assign(classes_, classes_ + CompileContext::kClassCount);
    }

    // The number of objects filed since the snapshot.
    int filedSince() const {
        int n = 0;
        for (int i = 0; i < table_->count; ++i) n += objects_.count(table_->atObj(i)) == 0 ? 1 : 0;
        return n;
    }

    // Takes every object filed since out of the table and frees every
    // class-table slot taken since.
    void rollBack() {
        std::vector<ClassValue*> newClasses;
        for (int code = 0; classes_ != nullptr && code < CompileContext::kClassCount; ++code)
            if (classes_[code] != nullptr && slots_[code] == nullptr)
                newClasses.push_back(classes_[code]);
        for (int i = table_->count - 1; i >= 0; --i) {
            VunObjectValue* object = table_->atObj(i);
            if (objects_.count(object) != 0) continue;
            if (table_->atObj(object->name.cs(), false) == object)
                table_->Delete(object->name.cs());
            table_->VunObjects::Delete(i);  // the list entry itself
            object->release();
        }
        for (ClassValue* cls : newClasses) {
            classes_[cls->typeCode] = nullptr;
            cls->release();
        }
    }

private:
    VunObjects* table_;
    ClassValue** classes_;
    std::unordered_set<VunObjectValue*> objects_;
    std::vector<ClassValue*> slots_;
};

// The object a declaration of `kind` filed under its name: `object` itself,
// or, for a function that code compiled earlier already calls, the function
// its global variable holds (the declaration filled it in). Null when it is
// of another kind.
Value* declaredObject(Value* object, int kind) {
    if (object == nullptr) return nullptr;
    if (kind == VTClass) return object->type() == VTClass && object->isUser() ? object : nullptr;
    if (kind == VTFunction && object->type() == VTGlobalVariable) {
        Value* held = object->getValue(nullptr);
        return held != nullptr && held->type() == VTFunction && held->isUser() ? held : nullptr;
    }
    return object->type() == kind ? object : nullptr;
}

// Whether the current token is the class word that starts a declaration of
// `kind`.
bool startsDeclaration(const Lexem& token, int kind) {
    return token.kind == LexClass && token.object != nullptr &&
           static_cast<ClassValue*>(token.object)->typeCode == kind;
}

int compileOne(Parser& parser, int kind) {
    switch (kind) {
    case VTClass: return parser.classI();
    case VTMacro: return parser.macro();
    default: return parser.function(false, false);
    }
}

// Compiles the declaration; the object it filed, or null.
// `name` receives the name written after the declaration word.
Value* compileAlone(Parser& parser, int kind, const char* expectedName, VunString& name) {
    if (parser.getLexem() == nullptr) return nullptr;
    name = parser.scaner->lookForward(1).asString();
    if (!startsDeclaration(parser.lexem, kind)) return nullptr;
    if (name.isEmpty() || (expectedName != nullptr && name != expectedName)) return nullptr;
    if (!compileOne(parser, kind)) return nullptr;
    while (parser.atChar(';') || parser.lexem.kind == LexEol)
        if (parser.getLexem() == nullptr) return nullptr;
    if (!parser.atEnd() || parser.status != EvalNone) return nullptr;
    Value* object = parser.objects != nullptr ? parser.objects->atObj(name.cs(), false) : nullptr;
    return declaredObject(object, kind);
}

}  // namespace

void* compileDeclaration(const char* text, int length, int expectedKind, const char* expectedName,
                         void*) {
    CompileContext* shell = currentCompileContext();
    if (shell == nullptr || text == nullptr || length < 0) return nullptr;
    const std::string copy(text, static_cast<size_t>(length));
    Parser parser(Source::copyOf(copy.c_str(), VunString("declaration")), nullptr, shell->code,
                  shell->objects, false);
    if (parser.objects == nullptr) return nullptr;
    parser.readBack = true;
    FilingSnapshot snapshot(parser.objects, shell->classes);
    VunString name;
    Value* object = compileAlone(parser, expectedKind, expectedName, name);
    if (object != nullptr && snapshot.filedSince() <= 1) return object;
    if (parser.status == EvalNone) {
        parser.syntaxError("expected the declaration of '%s' only\n",
                           expectedName != nullptr ? expectedName : name.cs());
    }
    snapshot.rollBack();
    return nullptr;
}

void installCompilerHooks(VunHooks& hooks) { hooks.compileDeclaration = compileDeclaration; }
