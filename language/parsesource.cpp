// Script files for the compiler: finding them (open_file, read_file), telling
// what a module name denotes (get_module_type), compiling a script in place
// (parse_file, the statement `call`), the anonymous function literal and the
// check of a definition against its earlier declaration.
#include "language/parser.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "arrays/sarrayvalues.h"
#include "base/descriptorcloser.h"
#include "base/hooks.h"
#include "base/misc.h"
#include "base/vundir.h"
#include "language/codefilemagic.h"
#include "shell/sources.h"
#include "values/functionvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

namespace {

// The file `folder` + "/" + `name` when it exists; `foundDir` then names
// the folder. -1 otherwise.
int openIn(const VunString& folder, const char* name, VunString& foundDir) {
    const VunString path = normPath(folder + "/" + name);
    if (!VunDir::fileExists(path.cs())) return -1;
    foundDir = folder;
    return open(path.cs(), O_RDONLY);
}

// The folder part of `path` without its trailing separator ("/" for a file
// at the root); "." when `path` names no folder.
VunString folderOf(const VunString& path) {
    VunString dir;
    VunDir::fileNameSplit(path, &dir);
    if (dir.isNull()) return VunString(".");
    return dir.length() > 1 ? dir.mid(0, dir.length() - 1) : dir;
}

// The path a file is known by, for telling whether two paths name one file:
// the resolved absolute path when the file exists, else the text itself.
VunString canonicalPath(const VunString& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.cs(), nullptr), &std::free);
    return real != nullptr ? VunString(real.get()) : path;
}

}  // namespace

// ---- finding files ----

int open_file(const char* name, const VunString& dir, const VunString&, StringArray* searchPath,
              VunString& foundDir, CompileContext* shell) {
    // An empty folder would turn the first candidate into a file at the root.
    if (!dir.isEmpty()) {
        const int fd = openIn(dir, name, foundDir);
        if (fd >= 0) return fd;
    }
    if (VunDir::fileExists(name)) {
        foundDir = ".";
        return open(name, O_RDONLY);
    }
    if (shell != nullptr && !shell->scriptFile.isEmpty()) {
        const int fd = openIn(folderOf(shell->scriptFile), name, foundDir);
        if (fd >= 0) return fd;
    }
    if (searchPath != nullptr) {
        for (int i = 0; i < searchPath->size; ++i) {
            const int fd = openIn(searchPath->data[i], name, foundDir);
            if (fd >= 0) return fd;
        }
    }
    return -1;
}

char* read_file(const char* name, const VunString& dir, const VunString& unused,
                StringArray* searchPath, VunString& foundDir, CompileContext* shell) {
    const int fd = open_file(name, dir, unused, searchPath, foundDir, shell);
    if (fd < 1) return nullptr;
    DescriptorCloser closer(fd);
    return readFile(fd);
}

int get_module_type(const VunString& name, VunString& path, void*& module, CompileContext*) {
    path = name;
    module = nullptr;
    VunString extension = VunDir::fileExtension(name);
    if (extension.isNull()) {
        const VunString library = name + ".so";
        if (VunDir::fileExists(library.cs())) {
            extension = "so";
            path = library;
        } else if (vunHooks().tryOpenModule != nullptr) {
            module = vunHooks().tryOpenModule(name.cs());
        }
    }
    if (extension.equals("so") || module != nullptr) return 3;
    char version = 0;
    return isVunCodeFile(path.cs(), version) ? 2 : 1;
}

// ---- declarations ----

bool check_prototype(UserFunctionValue* declared, UserFunctionValue* defined) {
    if (declared == nullptr || declared->paramCount() == 0) return true;
    if (defined == nullptr || declared->paramCount() != defined->paramCount()) return false;
    for (int i = 0; i < declared->paramCount(); ++i) {
        const FunctionParam& a = declared->params[i];
        const FunctionParam& b = defined->params[i];
        if (a.name.isNull() != b.name.isNull()) return false;
        if (!a.name.isNull() && !a.name.equals(b.name)) return false;
        if (a.type != b.type) return false;
    }
    return true;
}

VunString getTmpLambdaName(IndexedVunObjects* table) {
    for (int n = 1;; ++n) {
        VunString name = VunString::printf("%d~func~", n);
        if (table == nullptr || table->atObj(name.cs(), false) == nullptr) return name;
    }
}

// ---- compiling a script in place ----

bool Parser::isScriptOpen(const VunString& path) const {
    const VunString wanted = canonicalPath(path);
    for (const Parser* p = this; p != nullptr; p = p->callerParser) {
        if (p->source == nullptr) continue;
        if (p->source->name.equals(path) || canonicalPath(p->source->name).equals(wanted))
            return true;
    }
    return false;
}

int Parser::scriptNesting() const {
    int n = 0;
    for (const Parser* p = this; p != nullptr; p = p->callerParser) ++n;
    return n;
}

int Parser::parse_file(const VunString& name, int fd, VunString& foundDir, FolderValue* target,
                       bool local, StringArray* imports) {
    VunString path = name;
    VunString scriptFolder = folderOf(VunDir::isAbsolutePath(name) ? name : scriptDir + "/" + name);
    char* text =
        fd < 0 ? read_file(name.cs(), scriptDir, VunString(),
                           shell != nullptr ? shell->searchPath.get() : nullptr, foundDir, shell)
               : readFile(fd);
    if (text == nullptr) {
        setError(EvalReported);
        return vun_wrer("error reading file '%s'\n", path.cs());
    }
    if (!foundDir.equals(".")) {
        path = foundDir + "/" + name;
        scriptFolder = folderOf(path);
    }
    // Any cycle through the scripts being compiled would never end; so would
    // a chain that only grows.
    const char* refusal = nullptr;
    if (isScriptOpen(path))
        refusal = "recursive script calls\n";
    else if (scriptNesting() >= kMaxScriptNesting)
        refusal = "script calls nested too deeply\n";
    if (refusal != nullptr) {
        std::free(text);
        setError(EvalReported);
        return vun_wrer("%s", refusal);
    }
    auto* nestedSource = new Source(text, path);
    if (sources != nullptr) sources->Insert(nestedSource);

    const VunString setAside = scriptDir;
    if (local) {
        scriptDir =
            VunDir::isAbsolutePath(scriptFolder) ? scriptFolder : scriptDir + "/" + scriptFolder;
        if (changeDir && !scriptDir.equals(setAside)) {
            pushString(scriptDir);
            addInstr(BcOperation, OcChDir);
        }
    }
    const int ok = compileNested(nestedSource, target, imports);
    if (local) {
        if (changeDir && !setAside.equals(scriptDir)) {
            pushString(setAside);
            addInstr(BcOperation, OcChDir);
        }
        scriptDir = setAside;
    }
    return ok;
}

int Parser::compileNested(Source* nestedSource, FolderValue* target, StringArray* imports) {
    // Without a source list the nested parser owns the source.
    Parser nested(nestedSource, sources, code, objects, false);
    nested.strict = strict;
    nested.changeDir = changeDir;
    nested.callerParser = this;
    nested.scriptDir = scriptDir;
    if (target != nullptr) nested.ch_parser_dir(target);
    int start = 0;
    if (!nested.parse(start, 0)) {
        // The script's status becomes this compile's; a construct left open
        // in the script is an error here (the error status replaces it).
        status = EvalNone;
        setError(nested.status != EvalNone ? nested.status : EvalReported);
        setError(EvalReported);
        errorPosition = nested.errorPosition;
        return 0;
    }
    if (imports != nullptr && shell != nullptr && target != nullptr)
        shell->import_symbols(*imports, target, shell->rootFolder);
    return 1;
}

// call [local] name | call [local] $expression
int Parser::callI() {
    if (getLexem(true, false) == nullptr) return readFailed();
    if (lexem.kind == LexAlias && !aliasI()) return 0;
    bool local = false;
    if (lexem.kind == LexRword && lexem.op == RwLocal) {
        local = true;
        if (getLexem(true, false) == nullptr) return readFailed();
    }
    if (isCharToken(lexem, '$')) return callDollarI(local);
    const VunString typed = unquotedFileName(true);
    if (!typed.isEmpty()) return unquotedFileNameError(typed);
    const VunString name = lexem.asString();
    if (name.isEmpty()) return syntaxError("script name expected\n");
    return callFileI(name, local);
}

int Parser::callDollarI(bool local) {
    const int before = codeCount();
    if (!F2(1, nullptr, 1, 0) || (codeGeneration && codeCount() == before))
        return syntaxError("error in call $<expression>\n");
    if (VunInstr* last = lastEmitted()) last->opCode = OcToText;
    addInstr(BcOperation, local ? OcRunScriptLocal : OcRunScript);
    return 1;
}

int Parser::callFileI(const VunString& name, bool local) {
    VunString foundDir;
    const int fd = open_file(name.cs(), scriptDir, VunString(),
                             shell != nullptr ? shell->searchPath.get() : nullptr, foundDir, shell);
    if (fd < 0) return syntaxError("file '%s' not found\n", name.cs());
    bool loaded = false;
    {
        DescriptorCloser closer(fd);
        FolderValue* current = shell != nullptr ? shell->currentFolder : folder;
        char version = 0;
        if (isVunCodeFile(fd, version)) {
            const auto reader = vunHooks().readCompiledCodeFd;
            loaded = reader != nullptr && reader(fd, version, current, nullptr, false);
        } else {
            loaded = parse_file(name, fd, foundDir, current, local, nullptr) != 0;
        }
    }
    if (!loaded) return syntaxError("syntax error in file '%s'\n", name.cs());
    if (getLexem(true, false) == nullptr) return readFailed();
    return getLexem(true, true, false) != nullptr ? 1 : readFailed();
}

// ---- the anonymous function literal ----

// function ( parameters ) expression
int Parser::lambdaI() {
    const int start = codeCount();
    VunInstr* jump = addInstr(BcOperation, OcJump);
    downLocalLevel();
    const char* literalStart = scaner->source() + scaner->tokenStart() + offsetCorrection;
    if (getLexem() == nullptr) {
        upLocalLevel();
        return readFailed();
    }
    if (!atChar('(')) {
        upLocalLevel();
        return syntaxError("'(' expected, ex: function(a,b) a+b;\n");
    }
    const int bodyStart = codeCount();
    auto* f = new UserFunctionValue(bodyStart, VunString::printf("%d", bodyStart));
    f->addRef();  // the function stack's hold
    // The parent learns of its child only once the child exists for good, so
    // that a failed literal leaves no pointer behind in the parent.
    UserFunctionValue* parent = codeGeneration && !functions.empty() ? functions.back() : nullptr;
    const int namesBefore = localNames->count;
    int count = 0;
    int ok = getLexem() != nullptr ? functionArgs(f, 0, count, false) : readFailed();
    if (ok) {
        functions.push_back(f);
        loopKinds.push_back(0);
        blocks.emplace_back(CodeBlock::kBody);
        ok = lambdaBodyI();
        loopKinds.pop_back();
        blocks.pop_back();
        functions.pop_back();
    }
    upLocalLevel();
    if (ok && codeGeneration) {
        f->setParent(parent);
        if (parent != nullptr)
            levels.back()->own->Insert(f);
        else if (objects != nullptr)
            objects->Insert(f);
    }
    for (int i = localNames->count - 1; i >= namesBefore; --i) localNames->Free(i);
    if (!ok || !codeGeneration) {
        f->release();
        return ok;
    }
    const int end = codeCount();
    if (jump != nullptr) jump->arg = end;
    f->bodyEnd = end;
    f->sourceStart = literalStart;
    f->sourceEnd = scaner->source() + scaner->position() + offsetCorrection;
    for (int i = start; i < end; ++i)
        if (code->at(i)->exitAddr == kNoAddr) code->at(i)->exitAddr = end;
    addInstr(BcPushOperand, f);
    f->release();
    return 1;
}

// The one statement of the literal. Its value is the function's result: the
// statement is compiled with the show instruction, which then becomes a
// no-op, so the value stays whether or not this compile shows values.
int Parser::lambdaBodyI() {
    const bool savedShow = showFlag;
    showFlag = true;
    int empty = 1;
    bool produced = false;
    const int ok = instruction(empty, produced, true);
    showFlag = savedShow;
    if (!ok || empty)
        return syntaxError("expression expected in lambda form, e.g.: function (x) x*x");
    if (!codeGeneration) return 1;
    VunInstr* last = getInstr(0);
    if (produced && last != nullptr && last->kind == BcOperation && last->opCode == OcShow)
        last->opCode = OcNop;
    else
        pushNoValue();
    addInstr(BcOperation, OcEnd);
    return 1;
}
