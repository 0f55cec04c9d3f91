// Compiled-code files as a whole: the magic, the order of the sections, the
// writer of the code list and the readers of a file by path, by descriptor
// and as an image in memory.
#include "shell/vuncodefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "base/descriptorcloser.h"
#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/replacingfile.h"
#include "base/ubinstream.h"
#include "base/vunbitset.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "language/parser.h"
#include "shell/coderecords.h"
#include "shell/codeverifier.h"
#include "shell/interpreter.h"
#include "shell/modulevalues.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/objectlisting.h"
#include "values/userclassvalues.h"
#include "values/vunobjects.h"

namespace {

constexpr int kHeaderBytes = kCodeMagicBytes;
// Smallest records of the sections, for counts checked against the image.
constexpr int kMinModule = 8;
constexpr int kMinAlias = 12;

}  // namespace

VunString makeVunCodeMagic() {
    VunString magic(VUN_CODE_PREFIX);
    magic.qSetAt(kHeaderBytes - 1, kCodeVersion);
    return magic;
}

// ---- writing ----

namespace {

// The objects of the interpreter's table whose type codes are `types`,
// collected by `visit` in the table's name order (hidden ones included).
void collect(Interpreter* I, std::initializer_list<int> types, FilterVisit visit,
             TCollection& into) {
    VunBitSet mask(kCodeTypeCount, 0);
    for (int type : types) mask.qSetBit(type);
    filter(*I->objects, visit, &into, mask, nullptr, nullptr, 0, false, true);
}

void writeSources(Interpreter* I, OBinStream& out) {
    const bool withSources =
        I->shell != nullptr && (I->shell->options & VUNShell::kOptionNoCodeLines) != 0;
    const int n = withSources && I->sources != nullptr ? I->sources->count : 0;
    out.write2(static_cast<unsigned short>(n));
    for (int i = 0; i < n; ++i) writeString(static_cast<Source*>(I->sources->items[i])->name, out);
}

void writeModules(Interpreter* I, OBinStream& out) {
    TModuleList modules;
    collect(I, {VTModule}, add_vun_module, modules);
    out.write4(modules.count);
    for (int i = 0; i < modules.count; ++i) {
        auto* module = static_cast<ModuleValue*>(modules.items[i]);
        writeString(module->name, out);
        writeString(module->path, out);
    }
}

// Collects the script functions of `table` and of the folders below it
// into `into`; `depth` bounds the walk.
void collectFunctions(IndexedVunObjects& table, TCollection& into, int depth) {
    VunBitSet mask(kCodeTypeCount, 0);
    for (int type : {VTFunction, VTGlobalVariable, VTMacro}) mask.qSetBit(type);
    filter(table, add_user_function, &into, mask, nullptr, nullptr, 0, false, true);
    if (depth >= kCodeMaxDepth) return;
    TCollection folders(10, 10);
    VunBitSet folderMask(kCodeTypeCount, 0);
    folderMask.qSetBit(VTFolder);
    filter(table, add_node, &folders, folderMask, nullptr, nullptr, 0, false, true);
    for (int i = 0; i < folders.count; ++i) {
        auto* folder = static_cast<FolderValue*>(folders.items[i]);
        if (folder->table != nullptr && folder->table != &table)
            collectFunctions(*folder->table, into, depth + 1);
    }
}

void writeFunctions(Interpreter* I, OBinStream& out) {
    TCollection functions(100, 100);
    collectFunctions(*I->objects, functions, 0);
    out.write4(functions.count);
    // A function of a folder below the target is stored by its dotted name,
    // so that it is filed in that folder again.
    for (int i = 0; i < functions.count; ++i) {
        auto* f = static_cast<UserFunctionValue*>(functions.items[i]);
        const VunString dotted = f->obj_name(true);
        write_user_function(f, out, dotted.isEmpty() ? nullptr : &dotted);
    }
}

// False after a message.
bool writeClasses(Interpreter* I, OBinStream& out) {
    TCollection classes(100, 100);
    collect(I, {VTClass}, add_user_class, classes);
    out.write4(classes.count);
    std::vector<char> marks(kCodeTypeCount, 0);
    bool* written = reinterpret_cast<bool*>(marks.data());
    for (int k = 0; k < classes.count; ++k) {
        auto* cls = static_cast<UserClassValue*>(classes.items[k]);
        if (ClassValue::isTableCode(cls->typeCode) && written[cls->typeCode]) continue;
        if (write_user_class(cls, out, written) == 0) return false;
        out.write2(static_cast<unsigned short>(is_last_class(&classes, k, written) ? 0 : 1));
    }
    return true;
}

void writeAliases(Interpreter* I, OBinStream& out) {
    TCollection aliases(100, 100);
    collect(I, {VTAlias}, add_node, aliases);
    out.write4(aliases.count);
    for (int i = 0; i < aliases.count; ++i)
        write_alias(static_cast<AliasValue*>(aliases.items[i]), out);
}

}  // namespace

int VunCode::write(VunString& body, Interpreter* I) {
    OBinStream out;
    writeSources(I, out);
    writeModules(I, out);
    writeFunctions(I, out);
    if (!writeClasses(I, out)) return 0;
    writeAliases(I, out);
    for (int i = 0; i < count; ++i)
        if (at(i)->write(out, I) == 0) return 0;
    body += out.data();
    return out.data().length();
}

int VunCode::write(const char* path, Interpreter* I) {
    // The code is made before the file is touched, and the file takes the
    // place of an older one only when it is whole.
    VunString file = makeVunCodeMagic();
    const int body = write(file, I);
    if (body == 0) return 0;
    ReplacingFile out(path, 0644);
    if (out.fd() < 0) return vun_wrer("can not open file '%s' for writing\n", path);
    if (!out.write(file.cs(), static_cast<size_t>(file.length())) || !out.commit())
        return vun_wrer("can not write to file '%s'. %s.\n", path, std::strerror(out.error()));
    return body;
}

// ---- reading ----

namespace {

// The sections before the instructions; false after a message.
bool readSources(CodeImage& in) {
    const int n = static_cast<int>(in.u16());
    if (static_cast<long>(n) * 4 > in.left()) CodeImage::damaged();
    Interpreter* I = in.interp;
    if (n > 0 && I->codeSources == nullptr) I->codeSources = new Sources();
    if (n > 0) in.sourceFirst = I->codeSources->count;
    for (int i = 0; i < n; ++i) {
        auto* source = new Source(nullptr, in.string());
        if (I->codeSources->Insert(source) < 0)
            delete source;
        else
            ++in.sourceCount;
    }
    return true;
}

bool readModules(CodeImage& in) {
    if (in.version <= '6') return true;
    for (int i = in.count32(kMinModule); i > 0; --i) {
        in.string();
        const VunString path = in.string();
        VUNShell* shell = in.interp->shell;
        if (shell == nullptr || !shell->readModule(path.cs())) return false;
    }
    return true;
}

// Files one function read from the image; false after a message. A dotted
// name files it in its folder (made when missing) under its last part.
bool fileFunction(CodeImage& in, UserFunctionValue* f) {
    IndexedVunObjects* table = in.folder->table;
    if (f->name.index('.', 0) >= 0) {
        VunString last;
        VunObjects* folderTable = nullptr;
        if (!table->create_folders(f->name.cs(), last, folderTable, false)) return false;
        auto* indexed = dynamic_cast<IndexedVunObjects*>(folderTable);
        if (indexed == nullptr) return vun_wrer("Can not add object '%s'\n", f->name.cs());
        table = indexed;
        f->name = last;
    }
    VunObjectValue* existing = table->atObj(f->name.cs(), false);
    if (existing == nullptr) {
        if (table->Insert(f) >= 0) return true;
        return vun_wrer("Can not add object '%s'\n", f->name.cs());
    }
    // A script function replaces a script function, a macro a macro.
    if (existing->type() != f->type() || !existing->isUser()) {
        return vun_wrer("object with name '%s'('%s') already exist. Can not load object\n",
                        f->name.cs(), existing->Type(0).cs());
    }
    auto* old = static_cast<UserFunctionValue*>(existing);
    if (!check_prototype(old, f))
        return vun_wrer("function '%s' declaration mismatch\n", f->name.cs());
    if (f->bodyStart != kCodeNoIndex) {
        old->replaceWith(f);
        in.touched.emplace_back(old);
    }
    return true;
}

bool readFunctions(CodeImage& in) {
    for (int i = in.count32(1); i > 0; --i) {
        ValueRef f = read_user_function(in);
        if (!f || !fileFunction(in, static_cast<UserFunctionValue*>(f.get()))) return false;
    }
    return true;
}

bool readClasses(CodeImage& in) {
    if (in.count32(0) == 0) return true;
    for (;;) {
        VunString parentName;
        bool existed = false;
        ValueRef cls = read_user_class(in, parentName, existed);
        if (!cls) return false;
        if (!existed && in.folder->table->Insert(cls.get()) < 0) {
            return vun_wrer("Can not add object '%s'\n",
                            static_cast<UserClassValue*>(cls.get())->name.cs());
        }
        if (in.u16() == 0) return true;
    }
}

void readAliases(CodeImage& in) {
    for (int i = in.count32(kMinAlias); i > 0; --i) {
        ValueRef alias = read_alias(in);
        // An alias whose name the folder has already (the modules' aliases,
        // written into every code file, at each run of it) is a refused
        // insert and is ignored; inserting it listed it once more per run.
        if (in.folder->table->atObj(alias->obj_name(false).cs(), false) != nullptr) continue;
        in.folder->table->Insert(alias.get());
    }
}

// Appends the instruction records up to the last byte but one.
bool readInstructions(CodeImage& in, VunCode& code) {
    while (in.pos() < in.size() - 1) {
        auto* instr = new VunInstr();
        instr->addRef();
        int length = 0;
        try {
            length = instr->read(in);
        } catch (...) {
            instr->release();
            throw;
        }
        if (length > 0) code.append(instr);
        instr->release();
        if (length == 0) return false;
    }
    return true;
}

// What a failed read leaves: no instruction of its own, and no function or
// class with a body among the instructions taken away.
void undoRead(CodeImage& in, VunCode& code) {
    code.truncate(in.base);
    for (ValueRef& held : in.touched) {
        Value* v = held.get();
        if (isScriptFunction(v)) {
            auto* f = static_cast<UserFunctionValue*>(v);
            if (f->bodyStart != kCodeNoIndex && f->bodyStart >= in.base) {
                f->bodyStart = kCodeNoIndex;
                f->bodyEnd = kCodeNoIndex;
                f->forgetLoopLead();
            }
        } else if (isScriptClass(v)) {
            auto* cls = static_cast<UserClassValue*>(v);
            if (cls->initStart != kCodeNoIndex && cls->initStart >= in.base) {
                cls->initStart = kCodeNoIndex;
                cls->initEnd = kCodeNoIndex;
            }
        }
    }
}

// One body of the image: it lies among the instructions read and passes
// the verifier; damage otherwise.
void verifyBody(const CodeImage& in, const VunCode& code, int start, int end) {
    if (start == kCodeNoIndex && end == kCodeNoIndex) return;
    if (start < in.base || end < start || end > code.size()) CodeImage::damaged();
    if (!verifyCodeBody(code, start, end, nullptr)) CodeImage::damaged();
}

// Every body the image gave, and its own top-level code, checked once
// before anything of it can run.
void verifyImage(const CodeImage& in, const VunCode& code) {
    verifyBody(in, code, in.base, code.size());
    for (const ValueRef& held : in.touched) {
        Value* v = held.get();
        if (isScriptFunction(v)) {
            auto* f = static_cast<UserFunctionValue*>(v);
            if (!f->isExternal()) verifyBody(in, code, f->bodyStart, f->bodyEnd);
        } else if (isScriptClass(v)) {
            auto* cls = static_cast<UserClassValue*>(v);
            verifyBody(in, code, cls->initStart, cls->initEnd);
        }
    }
}

bool readImage(CodeImage& in, VunCode& code, bool addReturn) {
    in.skip(kHeaderBytes);
    if (!readSources(in) || !readModules(in) || !readFunctions(in) || !readClasses(in))
        return false;
    readAliases(in);
    if (!readInstructions(in, code)) return false;
    verifyImage(in, code);
    if (addReturn) {
        auto* end = new VunInstr(BcOperation, OcEndOfText);
        code.append(end);
    }
    return true;
}

}  // namespace

int VunCode::read(const char* data, int size, char version, FolderValue* folder, StringArray* names,
                  bool addReturn) {
    Interpreter* I = Current_Interpreter;
    if (data == nullptr || I == nullptr) return 0;
    CodeImage in(data, size, version, folder, I, count);
    bool done = false;
    try {
        done = readImage(in, *this, addReturn);
    } catch (const EReadCode&) {
        vun_wrer("error reading code\n");
    }
    if (!done) {
        undoRead(in, *this);
        return 0;
    }
    VUNShell* shell = I->shell;
    if (names != nullptr && shell != nullptr)
        shell->import_symbols(*names, folder, shell->rootFolder);
    return in.pos();
}

int VunCode::read(int fd, char version, FolderValue* folder, StringArray* names, bool addReturn) {
    if (version != kCodeVersion)
        return vun_wrer("can not read vun code version '%c' (need recompilation)\n", version);
    const long size = VunDir::fileSize(fd);
    if (size < kHeaderBytes || size > 0x7ffffffeL) return vun_wrer("error reading code\n");
    std::vector<char> image(static_cast<size_t>(size));
    long got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, image.data() + got, static_cast<size_t>(size - got), got);
        if (n <= 0) break;
        got += n;
    }
    if (got != size) return vun_wrer("error reading code\n");
    return read(image.data(), static_cast<int>(size), kCodeVersion, folder, names, addReturn);
}

int VunCode::read(const char* path, FolderValue* folder, StringArray* names, bool addReturn) {
    char version = 0;
    if (!isVunCodeFile(path, version))
        return vun_wrer("file '%s' is not Vun Compiled Code file\n", path);
    if (version != kCodeVersion)
        return vun_wrer("can not read vun code version '%c' (need recompilation)\n", version);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return vun_wrer("can not open file '%s' for reading\n", path);
    const DescriptorCloser closer(fd);
    return read(fd, version, folder, names, addReturn);
}

void installCodeFileHooks(VunHooks& hooks) {
    hooks.readCompiledCode = [](const char* path, void* folder, void* names, bool flag) {
        Interpreter* I = Current_Interpreter;
        return I != nullptr && I->code->read(path, static_cast<FolderValue*>(folder),
                                             static_cast<StringArray*>(names), flag) != 0;
    };
    hooks.readCompiledCodeFd = [](int fd, char version, void* folder, void* names, bool flag) {
        Interpreter* I = Current_Interpreter;
        return I != nullptr && I->code->read(fd, version, static_cast<FolderValue*>(folder),
                                             static_cast<StringArray*>(names), flag) != 0;
    };
}
