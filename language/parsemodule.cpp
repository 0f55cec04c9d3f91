// Module, folder and shell statements: `read module`, `import`, `cd`,
// `mkdir`, `delete`, folder paths in operands and the shell text of `unix`.
// Several act while they are compiled (a module is read, folders made, the
// compiler's folder changed, an alias removed, names imported); those
// effects stay when the rest of the text fails.
#include "language/parser.h"

#include <cctype>

#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vundir.h"
#include "values/foldervalue.h"
#include "values/valuecontext.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// Flag word of a module filed in the object table.
constexpr unsigned kModuleFlags = 8;

// Appends the pieces of `text` between runs of blanks and commas.
void appendNames(const VunString& text, StringArray& names) {
    const int n = text.length();
    int i = 0;
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == ',')) ++i;
        const int start = i;
        while (i < n && text[i] != ' ' && text[i] != ',') ++i;
        if (i > start) names.insertAt(names.size, text.mid(start, i - start));
    }
}

// Whether `text` holds a here-document marker: "<<", blanks, a letter. The
// position of the "<<", or -1.
int hereDocMarker(const VunString& text) {
    for (int i = 0; i + 1 < text.length(); ++i) {
        if (text[i] != '<' || text[i + 1] != '<') continue;
        int j = i + 2;
        while (j < text.length() && text[j] == ' ') ++j;
        if (j < text.length() && std::isalpha(static_cast<unsigned char>(text[j]))) return i;
    }
    return -1;
}

bool isStatementEnd(const Lexem& token) {
    return isCharToken(token, ';') || token.kind == LexEol || token.kind == LexEnd;
}

// The module handle the loader opened, closed unless it is handed on.
class ModuleHandle {
public:
    explicit ModuleHandle(void* handle) : handle_(handle) {}
    ~ModuleHandle() {
        if (handle_ != nullptr && vunHooks().closeModule != nullptr)
            vunHooks().closeModule(handle_);
    }
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;
    void* release() {
        void* h = handle_;
        handle_ = nullptr;
        return h;
    }

private:
    void* handle_;
};

}  // namespace

// ---- read module ----

// read module file [name = module] [import names ...]
int Parser::readModuleI() {
    if (!nextToken() || !nextToken()) return 0;
    const VunString typed = unquotedFileName(true);
    if (!typed.isEmpty()) return unquotedFileNameError(typed);
    const VunString file = lexem.asString();
    if (file.isEmpty()) {
        setError(EvalExpression);
        setError(EvalReported, 1);
        return vun_wrer("wrong 'read module ..' command\n");
    }
    VunString path;
    void* opened = nullptr;
    const int kind = get_module_type(file, path, opened, shell);
    ModuleHandle handle(opened);
    VunString moduleName = VunDir::fileNameSplit(path);
    StringArray imports(0);
    if (!nextToken() || !moduleOptionsI(moduleName, imports)) return 0;
    const auto load = [&]() -> int {
        switch (kind) {
        case 2: {
            FolderValue* target = moduleFolder(moduleName);
            if (target == nullptr) return 0;
            const auto reader = vunHooks().readCompiledCode;
            return reader != nullptr && reader(path.cs(), target, &imports, false) ? 1 : 0;
        }
        case 3: return readNativeModuleI(file, path, handle.release());
        case 1: {
            FolderValue* target = moduleFolder(moduleName);
            if (target == nullptr) return 0;
            VunString foundDir(".");
            return parse_file(path, -1, foundDir, target, false, &imports);
        }
        default: return 0;
        }
    };
    return load() != 0 ? rereadToken() : 0;
}

int Parser::rereadToken() {
    // The token after the statement was read before the module made its
    // folder and names: a name is classified again, so that the module's
    // folder on the next line is that folder, not a new name.
    if (lexem.kind != LexName) return 1;
    const VunString text(lexem.text);
    lexem = scaner->classifiedName(text.cs());
    if (getLexem(true, true, false) != nullptr) return 1;
    setError(EvalReported);
    return 0;
}

int Parser::moduleOptionsI(VunString& moduleName, StringArray& imports) {
    if (lexem.kind == LexName && VunString(lexem.text).equals("name")) {
        if (!nextToken()) return 0;
        if (!atOperator(OpAssign) || lexem.op2 != -1) return syntaxError("'%s' expected\n", "=");
        if (!nextToken()) return 0;
        moduleName = lexem.asString();
        if (moduleName.isEmpty()) return syntaxError("wrong or missed module name\n");
        if (!nextToken()) return 0;
    }
    if (lexem.kind == LexRword && lexem.op == RwImport) {
        appendNames(scaner->getUnixBody(), imports);
        if (!nextToken()) return 0;
    }
    return 1;
}

FolderValue* Parser::moduleFolder(const VunString& name) {
    VunObjectValue* found = objects->atObj(name.cs(), false);
    if (found == nullptr) {
        auto* made = new FolderValue(name.cs(), folder, true);
        objects->Insert(made);
        return made;
    }
    if (found->type() != VTFolder) {
        syntaxError("name '%s' is busy\n", name.cs());
        return nullptr;
    }
    return static_cast<FolderValue*>(found);
}

int Parser::readNativeModuleI(const VunString& file, const VunString& path, void* handle) {
    // A file the compiler found goes to the loader by its absolute path: the
    // loader's own search could otherwise load another file of that name.
    const VunString forLoader =
        VunDir::fileExists(path.cs()) ? VunDir::makeAbsolutePath(path) : file;
    const auto reader = vunHooks().readNativeModule;
    Value* module =
        reader != nullptr ? static_cast<Value*>(reader(forLoader.cs(), handle, objects)) : nullptr;
    if (reader == nullptr && handle != nullptr && vunHooks().closeModule != nullptr)
        vunHooks().closeModule(handle);
    if (module == nullptr) return syntaxError("can not read module\n");
    module->setFlags(kModuleFlags);
    objects->Insert(module);
    return 1;
}

// ---- import ----

// import folder . names {, folder . names}
int Parser::importI() {
    if (!nextToken()) return 0;
    scaner->setLineMode(true);
    // The list is kept across groups: a later group imports the earlier
    // groups' names as well.
    StringArray names(0);
    int ok = 1;
    do {
        ok = importGroupI(names);
    } while (ok && !isStatementEnd(lexem));
    scaner->setLineMode(false);
    return ok && nextToken() ? 1 : 0;
}

int Parser::importGroupI(StringArray& names) {
    if (lexem.kind != LexFolder) return syntaxError("folder expected after 'import' keyword\n");
    auto* from = static_cast<FolderValue*>(lexem.object);
    if (!nextToken()) return 0;
    if (!atChar('.')) return syntaxError("'.' expected\n");
    appendNames(scaner->getUntilChar(" ,;\n\r", -1), names);
    if (names.size == 0) return syntaxError("no objects to import specified\n");
    if (!nextToken()) return 0;
    if (atChar(',') && !nextToken()) return 0;
    if (shell != nullptr) shell->import_symbols(names, from, shell->rootFolder);
    return 1;
}

// ---- cd ----

// cd [folder | .. | .]
int Parser::cdI() {
    scaner->setLineMode(true);
    if (!nextToken()) return 0;
    FolderValue* root = shell != nullptr ? shell->rootFolder : folder;
    FolderValue* target = nullptr;
    if (lexem.kind == LexFolder) {
        target = static_cast<FolderValue*>(lexem.object);
    } else if (atChar('.')) {
        target = folder;
        if (isCharToken(scaner->lookForward(1), '.')) {
            target = folder->parent != nullptr ? folder->parent : root;
            if (!nextToken()) return 0;
        }
    } else if (lexem.kind == LexEol || atEnd()) {
        target = root;
    } else {
        scaner->setLineMode(false);
        return syntaxError("folder name expected in 'cd'\n");
    }
    addInstr(BcPushOperand, target);
    addInstr(BcOperation, OcSetFolder);
    ch_parser_dir(target);
    scaner->setLineMode(false);
    return nextToken() ? 1 : 0;
}

// ---- mkdir ----

// mkdir name {. name}
int Parser::mkDirI() {
    if (!nextToken()) return 0;
    FolderValue* parentFolder = folder;
    IndexedVunObjects* table = objects;
    for (;;) {
        const VunString name = lexem.asString();
        if (name.isEmpty()) return syntaxError("folder name expected\n");
        VunObjectValue* found = table->atObj(name.cs(), false);
        FolderValue* made = nullptr;
        if (found == nullptr) {
            made = new FolderValue(name.cs(), parentFolder, false);
            table->Insert(made);
        } else if (found->type() == VTFolder) {
            made = static_cast<FolderValue*>(found);
        } else {
            return syntaxError("wrong arguments in 'mkdir'\n");
        }
        addInstr(BcPushOperand, shell->mkdirCommand);
        pushArgMarker();
        addInstr(BcPushOperand, made);
        addInstr(BcOperation, OcCall);
        if (!nextToken()) return 0;
        if (!atChar('.')) return 1;
        if (!nextToken()) return 0;
        parentFolder = made;
        table = made->table;
    }
}

// ---- delete ----

// delete [selection | class] target {[,] target} | delete alias | delete word ...
int Parser::deleteI() {
    scaner->setLineMode(true);
    Value* command = lexem.object;
    const Lexem next = scaner->lookForward(1);
    if (next.kind == LexName && command->isLocalRword(next.text) >= 0) {
        addInstr(BcPushOperand, command);
        return commandI(command);
    }
    if (getLexem(true, false) == nullptr) return readFailed();
    int kind = 0;
    if (isClassOf(lexem, VTSelection))
        kind = 1;
    else if (isClassOf(lexem, VTClass))
        kind = 2;
    if (kind != 0 && getLexem(true, false) == nullptr) return readFailed();
    if (lexem.kind == LexAlias) {
        objects->remove(lexem.object->name.cs(), interpreter(), true);
        return nextToken() ? 1 : 0;
    }
    pushArgMarker();
    const int first = codeCount();
    do {
        if (!deleteTargetI(kind, first)) return 0;
        if (atChar(',')) {
            addInstr(BcOperation, OcDelete);
            pushArgMarker();
            if (!nextToken()) return 0;
        }
    } while (!isStatementEnd(lexem));
    addInstr(BcOperation, static_cast<OpCode>(OcDelete + kind));
    return 1;
}

int Parser::deleteTargetI(int kind, int first) {
    int empty = 0;
    const int start = codeCount();
    if (!expression(empty, 0, 0, nullptr)) return 0;
    if (empty) return syntaxError("expression expected\n");
    if (!codeGeneration) return 1;
    VunInstr* target = first < codeCount() ? code->at(first) : nullptr;
    if (kind == 0 && isPushInstr(target)) target->flags |= 0x40;
    VunInstr* last = getInstr(0);
    if (last == nullptr || last->kind != BcOperation) return 1;
    // The indexes before the last one select, as in an assignment target,
    // so that delete x[sel][k] deletes from x, not from a copy of x[sel].
    for (int k = start; k < codeCount() - 1; ++k) {
        VunInstr* instr = code->at(k);
        if (instr->kind == BcOperation && instr->opCode == OcIndex)
            instr->flags |= VunInstr::kAssignTarget;
    }
    switch (last->opCode) {
    case OcIndex: last->opCode = OcDeleteItem; break;
    case OcMultiIndex: last->opCode = OcDeleteMultiItem; break;
    case OcSubstValue: last->opCode = OcSubstValue2; break;
    default: break;
    }
    return 1;
}

// ---- folder paths ----

// folder {. name}
int Parser::folderI(FolderValue* start, int pushKind) {
    if (!atChar('.')) {
        if (!nextToken()) return 0;
        if (!atChar('.')) {
            addInstr(BcPushOperand, start, pushKind != 0);
            return 1;
        }
    }
    if (!memberNameToken()) return 0;
    for (FolderValue* inside = start;;) {
        const VunString name = lexem.asString();
        if (name.isEmpty())
            return syntaxError("object or folder name expected after '.' in %s\n", name.cs());
        VunObjectValue* found = inside->table->atObj(name.cs(), false);
        if (found == nullptr) {
            Value* none = untypedEmpty(interpreter());
            if (none == nullptr) none = new Value(kOrdinaryFlags);
            found = new GlobalVariableValue(name, none);
            inside->table->Insert(found);
        }
        if (found == nullptr || found->type() != VTFolder) {
            if (!nextToken()) return 0;
            addInstr(BcPushOperand, found, pushKind != 0);
            return 1;
        }
        inside = static_cast<FolderValue*>(found);
        if (!nextToken()) return 0;
        if (!atChar('.')) {
            addInstr(BcPushOperand, inside, pushKind != 0);
            return 1;
        }
        if (!memberNameToken()) return 0;
    }
}

bool Parser::memberNameToken() {
    // The name is looked up in the folder's own table: an alias of the
    // same name elsewhere (one "import" made for this very object) does not
    // stand for it.
    if (getLexem(true, false) != nullptr) return true;
    setError(EvalReported);
    return false;
}

// ---- shell text ----

// unix-body := "<<" here-document | rest of the line
int Parser::getUnixBody() {
    const Lexem next = scaner->lookForward(1);
    if (next.kind == LexOperator && next.op == OpShiftIn) {
        if (!nextToken()) return 0;
        return F2(1, nullptr, 0, 0);
    }
    pushPos();
    const VunString body = scaner->getUnixBody();
    const int marker = hereDocMarker(body);
    if (marker < 0) {
        popPosDummy();
        if (!nextToken()) return 0;
        pushString(body);
        // Expanded once, here or at run time; the text goes to the command
        // as it stands, its "$" values not quoted.
        return addInstr(BcOperation, OcEval) != nullptr || !codeGeneration ? 1 : 0;
    }
    popPos();
    do {
        if (!nextToken()) return 0;
    } while (!atOperator(OpShiftIn) && !atEnd());
    if (atEnd()) return syntaxError("unexpected end of file");
    int start = 0;
    int end = 0;
    return stringUntilLabel(start, end, body.mid(0, marker), true);
}

// ---- routines without a caller ----

int Parser::prefixI(const VunString& prefix, int position, const VunString& text) {
    const Prefix* entry = nullptr;
    for (int i = 0; shell != nullptr && i < shell->prefixes.count; ++i) {
        const auto* candidate = static_cast<const Prefix*>(shell->prefixes.items[i]);
        if (candidate->name.equals(prefix)) entry = candidate;
    }
    if (entry == nullptr) return readFailed();
    VunString argument = text.mid(0, position);
    argument += scaner->getUntilChar(entry->text.cs(), -1);
    if (!nextToken()) return 0;
    addInstr(BcPushOperand, entry->value);
    pushArgMarker();
    pushString(argument);
    addInstr(BcOperation, OcCall);
    return 1;
}

int Parser::setDirI() {
    if (!nextToken()) return 0;
    Value* set = objects->atObj("set", true);
    if (set == nullptr) return readFailed();
    addInstr(BcPushOperand, set);
    return commandI(set);
}
