// Instruction records of compiled-code files: one per instruction, with its
// kind, flags, optional source position, operand or operation with its
// extra data, and its error-action targets. Named operands travel by name
// and are looked up again when the file is read.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/ubinstream.h"
#include "base/vunmessages.h"
#include "shell/coderecords.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/nullvalues.h"
#include "values/valuepacket.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// Bit of the flags field telling that a source position follows.
constexpr unsigned short kPositionFollows = 0x8;
// Bit of the operation field telling that an argument follows.
constexpr unsigned kArgumentFollows = 0x8000;
// The target mask: bit i tells that target i follows (in order the
// continue, exit, try and error targets).
// An empty entry of a stored jump table.
constexpr int32_t kEmptyEntry = -1;

// The stored name of the root folder.
constexpr const char* kRootFolderName = "/";

bool isNamedKind(int type) {
    return type == VTCommand || type == VTGlobalVariable || type == VTFolder ||
           type == VTFunction || type == VTClass || type == VTMacro;
}

// Whether the argument of operation `op` is an instruction index (the loop
// item operations keep a loop level there).
bool argIsIndex(int op) {
    return op != OcTempItem && op != OcRestore && op != OcSize && op != OcLoopIterator &&
           op != OcLoopPos && op != OcForInCurrent;
}

// The stored name of a script function: its class (for a method), its
// enclosing functions and its own name, joined with '&'.
VunString codePath(UserFunctionValue* f) {
    UserFunctionValue* outer = f;
    for (int steps = 0; outer->parent != nullptr && steps < kCodeMaxDepth; ++steps)
        outer = outer->parent;
    if (outer->ownerClass != nullptr) return outer->ownerClass->name + "&" + f->full_name();
    // A function of a folder is found by its dotted name.
    const VunString dotted = outer->obj_name(true);
    if (dotted.isEmpty() || dotted == outer->name) return f->full_name();
    return dotted + f->full_name().mid(outer->name.length(), -1);
}

// The name of a named operand, with the record of a function that has no
// name of its own; false after a message.
bool writeOperandName(Value* operand, OBinStream& out, Interpreter* I) {
    const VunString dotted = operand->obj_name(true);
    Value* named = operand;
    if (named->type() == VTGlobalVariable) {
        Value* held = named->getValue(I);
        if (held != nullptr && held->type() == VTFunction) named = held;
    }
    if (isScriptFunction(named)) {
        auto* f = static_cast<UserFunctionValue*>(named);
        writeString(codePath(f), out);
        if (dotted.isEmpty()) write_user_function(f, out);
        return true;
    }
    auto* callable = dynamic_cast<RunableObjectValue*>(named);
    if (callable != nullptr && named->type() == VTFunction && callable->ownerClass != nullptr) {
        writeString(callable->full_name(), out);
        return true;
    }
    // The root folder (the target of "cd .." in a folder below it) has no
    // name of its own: it travels as "/".
    if (dotted.isEmpty() && named->type() == VTFolder &&
        static_cast<FolderValue*>(named)->parent == nullptr) {
        writeString(VunString(kRootFolderName), out);
        return true;
    }
    if (dotted.isEmpty()) return vun_wrer("Internal error: error writing vun code\n");
    writeString(dotted, out);
    return true;
}

// The operand of kinds 0 to 2, and the value in the cell of kind 4; false
// after a message.
bool writeOperand(VunInstr& instr, Value* operand, OBinStream& out, Interpreter* I) {
    if (operand == nullptr) return vun_wrer("Internal error: error writing vun code\n");
    const int type = operand->type();
    out.write2(static_cast<unsigned short>(type));
    if (isNamedKind(type)) return writeOperandName(operand, out, I);
    if (type == VTLocalVariable) {
        auto* variable = static_cast<LocalVariableValue*>(operand);
        if ((instr.flags & VunInstr::kStoredLocal) != 0) {
            writeLocalVariable(variable, out);
            return true;
        }
        if (instr.function == nullptr) return vun_wrer("Internal error: error writing vun code\n");
        writeString(codePath(instr.function) + "&" + variable->name, out);
        return true;
    }
    char* packet = nullptr;
    const int size = packet_from_value(packet, operand);
    if (size == 0) return vun_wrer("error writing vun compiled code\n");
    out.writeBytes(size, packet);
    std::free(packet);
    return true;
}

// The operation with its argument and extra data.
void writeOperation(VunInstr& instr, OBinStream& out) {
    const bool withArg = instr.arg != kNoAddr;
    out.write2(static_cast<unsigned short>(instr.opCode | (withArg ? kArgumentFollows : 0)));
    if (withArg) out.write4(instr.arg);
    switch (instr.opCode) {
    case OcDeclType:
        writeString(instr.operand != nullptr ? instr.operand->obj_name(true) : VunString(""), out);
        return;
    case OcSubst:
    case OcSubstFirst:
        out.write4(instr.subst.start);
        out.write4(instr.subst.length);
        out.write2(static_cast<unsigned short>(instr.substFlag));
        return;
    case OcJumpTable: {
        const Array<VunInstr*>* table = instr.jumpTable;
        const int n = table != nullptr ? table->size : 0;
        out.write2(static_cast<unsigned short>(n));
        for (int i = 0; i < n; ++i)
            out.write4(table->data[i] != nullptr ? table->data[i]->arg : kEmptyEntry);
        return;
    }
    default: out.write2(static_cast<unsigned short>(0)); return;
    }
}

void writeTargets(const VunInstr& instr, OBinStream& out) {
    const int32_t targets[] = {instr.contAddr, instr.exitAddr, instr.tryAddr, instr.errorAddr};
    unsigned char mask = 0;
    for (int i = 0; i < 4; ++i)
        if (targets[i] != kNoAddr) mask |= static_cast<unsigned char>(1 << i);
    out.write1(mask);
    for (int32_t target : targets)
        if (target != kNoAddr) out.write4(target);
}

}  // namespace

int source_num(Source* source, Sources* sources) {
    if (source == nullptr || sources == nullptr) return 0;
    const int at = sources->IndexOf(source);
    return at < 0 ? 0 : at;
}

int numchr(const char* text, char c) {
    int n = 0;
    for (; *text != '\0'; ++text)
        if (*text == c) ++n;
    return n;
}

int no_name_error(const VunString& name) {
    vun_wrer("unresolved name '%s'\n", name.cs());
    return 0;
}

int VunInstr::write(OBinStream& out, Interpreter* I) {
    const long start = out.nofWrittenBytes();
    const bool withPosition =
        I->shell != nullptr && (I->shell->options & VUNShell::kOptionNoCodeLines) != 0;
    out.write1(static_cast<signed char>(kind));
    out.write2(static_cast<unsigned short>(flags | (withPosition ? kPositionFollows : 0)));
    if (withPosition) {
        out.write2(static_cast<short>(line));
        out.write2(static_cast<short>(source_num(source, I->sources)));
    }
    if (kind >= BcPushOperand && kind <= BcPushVariable) {
        if (!writeOperand(*this, operand, out, I)) return 0;
    } else if (kind == BcPushCell) {
        if (!writeOperand(*this, cell != nullptr ? *cell : nullptr, out, I)) return 0;
    } else if (kind == BcOperation) {
        writeOperation(*this, out);
    }
    writeTargets(*this, out);
    return static_cast<int>(out.nofWrittenBytes() - start);
}

// ---- reading ----

namespace {

// The parts of a stored '&' path.
std::vector<VunString> splitPath(const VunString& path) {
    std::vector<VunString> parts;
    const char* text = path.cs() != nullptr ? path.cs() : "";
    const int n = path.length();
    int from = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || text[i] == '&') {
            parts.emplace_back(text + from, i - from);
            from = i + 1;
        }
    }
    return parts;
}

// A script function or a macro: a body with locals and nested functions.
bool isScriptBody(Value* v) {
    return v != nullptr && (v->type() == VTFunction || v->type() == VTMacro) && v->isUser();
}

// The member `name` of a script class: its method, else its member, which
// the image holds until the read ends.
Value* classMember(ClassValue* cls, const VunString& name, CodeImage& in) {
    if (Value* method = cls->getMethod(name.cs())) return method;
    ValueRef member = ValueRef::adopt(cls->at(name.cs()));
    if (member) in.touched.push_back(member);
    return member.get();
}

// The local variable `name` in `f` or an enclosing function; `owner`
// receives the function it was found in.
Value* findLocal(UserFunctionValue* f, const VunString& name, UserFunctionValue*& owner,
                 Interpreter* I) {
    for (int steps = 0; f != nullptr && steps < kCodeMaxDepth; ++steps, f = f->parent) {
        if (Value* v = f->getLocalValue(name.cs(), I, true)) {
            owner = f;
            return v;
        }
    }
    return nullptr;
}

}  // namespace

Value* split_func(const VunString& path, UserFunctionValue*& owner, CodeImage& in,
                  bool isVariable) {
    owner = nullptr;
    const std::vector<VunString> parts = splitPath(path);
    const int k = static_cast<int>(parts.size()) - 1;
    Value* current = in.folder->getObj(parts[0].cs());
    if (current == nullptr) return nullptr;
    if (k == 0 && !isVariable) return current;
    int used = 1;
    if (isScriptClass(current) && k >= 1) {
        current = classMember(static_cast<ClassValue*>(current), parts[1], in);
        used = 2;
    } else if (current->type() == VTGlobalVariable) {
        current = current->getValue(in.interp);
    }
    const int wanted = isVariable ? k : k + 1;
    for (; used < wanted; ++used) {
        if (!isScriptBody(current)) return nullptr;
        auto* f = static_cast<UserFunctionValue*>(current);
        if (!parts[used].isEmpty()) {
            current = f->getChild(parts[used].cs());
            continue;
        }
        ValueRef child = read_user_function(in);
        if (!child) return nullptr;
        auto* nested = static_cast<UserFunctionValue*>(child.get());
        nested->setParent(f);
        in.interp->code->keep(nested);
        current = nested;
    }
    if (!isVariable) return current;
    if (!isScriptBody(current)) return nullptr;
    return findLocal(static_cast<UserFunctionValue*>(current), parts[k], owner, in.interp);
}

namespace {

// A global variable or folder the file names but no object holds yet: made
// as the compiler made it when it compiled the name, so that the program
// runs as its source does: a variable without a value (reading it reports
// the unknown word; a listing skips it) in its folders, or an empty folder
// of the target folder. Null when the name cannot be made.
Value* makeNamedObject(CodeImage& in, int type, const VunString& name) {
    if (name.isEmpty()) return nullptr;
    if (type == VTFolder) {
        if (name.index('.', 0) >= 0) return nullptr;
        auto* made = new FolderValue(name.cs(), in.folder, true);
        in.folder->table->Insert(made);
        return made;
    }
    VunString last;
    VunObjects* table = nullptr;
    if (!in.folder->table->create_folders(name.cs(), last, table, false)) return nullptr;
    return table->getAddVariable(last.cs());
}

// The class `name` when another object holds that name in the folders (the
// class "null" beside the word null): found through its plural entry, the
// name with its first letter upper-cased, as the compiler found it. Null
// when there is none.
Value* classByPlural(CodeImage& in, const VunString& name) {
    VunString plural = name;
    plural(0) = static_cast<char>(std::toupper(static_cast<unsigned char>(plural[0])));
    VunObjectValue* entry = in.folder->getObj(plural.cs());
    if (entry == nullptr || !entry->isPlural()) return nullptr;
    Value* target = static_cast<PluralValue*>(entry)->target;
    return target != nullptr && target->type() == VTClass ? target : nullptr;
}

// The operand named `name` of type `type`; null after a message.
Value* readNamedOperand(CodeImage& in, int type, const VunString& name) {
    UserFunctionValue* owner = nullptr;
    Value* found = nullptr;
    if (type == VTFunction && name.isEmpty()) {
        ValueRef f = read_user_function(in);
        if (!f) return nullptr;
        in.interp->code->keep(f.get());
        return f.get();
    }
    if (type == VTFunction) {
        found = split_func(name, owner, in, false);
    } else if (type == VTFolder && name == kRootFolderName) {
        FolderValue* root = in.folder;
        while (root->parent != nullptr) root = root->parent;
        found = root;
    } else {
        found = in.folder->getObj(name.cs());
    }
    if (type == VTClass && found != nullptr && found->type() != VTClass && !name.isEmpty())
        found = classByPlural(in, name);
    if (found != nullptr) return found;
    if (type == VTGlobalVariable || type == VTFolder) found = makeNamedObject(in, type, name);
    // A name no variable can be made for is unresolved as well.
    if (found == nullptr) no_name_error(name);
    return found;
}

// The body of kinds 0 to 2; false after a message.
bool readOperand(VunInstr& instr, CodeImage& in) {
    const VType type = in.typeCode(in.u16());
    Value* operand = nullptr;
    UserFunctionValue* owner = nullptr;
    ValueRef made;
    if (isNamedKind(type)) {
        operand = readNamedOperand(in, type, in.string());
    } else if (type == VTLocalVariable && (instr.flags & VunInstr::kStoredLocal) != 0) {
        made = readLocalVariable(in);
        operand = made.get();
    } else if (type == VTLocalVariable) {
        const VunString name = in.string();
        operand = split_func(name, owner, in, true);
        if (operand == nullptr) no_name_error(name);
    } else {
        int used = 0;
        made = ValueRef(
            value_from_packet(in.here(), in.left(), used, in.interp, kPacketMagic, kPacketVersion));
        if (!made) return vun_wrer("error reading code\n");
        in.skip(used);
        operand = made.get();
    }
    if (operand == nullptr) return false;
    operand->addRef();
    instr.operand = operand;
    // A constant read back is marked as the compiler marks it.
    if (made && (instr.kind == BcPushOperand || instr.kind == BcPushValue))
        markCodeConstant(operand);
    if (owner != nullptr) {
        owner->addRef();
        instr.function = owner;
    }
    return true;
}

// Fills the jump table of `instr` from `n` stored entries. The table is
// the record's before the first entry is read, so damage leaves it owned.
void readJumpTable(VunInstr& instr, CodeImage& in, int n) {
    instr.jumpTable = new Array<VunInstr*>(n);
    Array<VunInstr*>& table = *instr.jumpTable;
    for (int i = 0; i < n; ++i) table.data[i] = nullptr;
    for (int i = 0; i < n; ++i) {
        const int32_t target = in.s32();
        if (target == kEmptyEntry) continue;
        table.data[i] = new VunInstr(OcJump, in.relocate(target));
        table.data[i]->addRef();
    }
}

// The body of kind 3; false after a message.
bool readOperation(VunInstr& instr, CodeImage& in) {
    unsigned op = in.u16();
    if ((op & kArgumentFollows) != 0) {
        op &= ~kArgumentFollows;
        instr.arg = in.s32();
    }
    instr.opCode = static_cast<OpCode>(op);
    switch (op) {
    case OcDeclType: {
        const VunString name = in.string();
        Value* variable = in.folder->getObj(name.cs());
        if (variable == nullptr) variable = makeNamedObject(in, VTGlobalVariable, name);
        if (variable == nullptr) {
            no_name_error(name);
            return false;
        }
        instr.operand = variable;
        return true;
    }
    case OcSubst:
    case OcSubstFirst:
        instr.subst.start = in.s32();
        instr.subst.length = in.s32();
        instr.substFlag = in.u16() != 0 ? 1 : 0;
        return true;
    default: break;
    }
    if (argIsIndex(static_cast<int>(op))) instr.arg = in.relocate(instr.arg);
    const int n = in.u16();
    if (n == 0) return true;
    // Only the jump-table operation owns a table.
    if (op != OcJumpTable || static_cast<long>(n) * 4 > in.left()) CodeImage::damaged();
    readJumpTable(instr, in, n);
    return true;
}

void readTargets(VunInstr& instr, CodeImage& in) {
    const unsigned mask = static_cast<unsigned char>(in.s8());
    int32_t* targets[] = {&instr.contAddr, &instr.exitAddr, &instr.tryAddr, &instr.errorAddr};
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) != 0) *targets[i] = in.index();
}

// The source of a stored source index of this image; null outside it.
Source* sourceAt(CodeImage& in, int index) {
    Sources* list = in.interp->codeSources;
    if (list == nullptr || index < 0 || index >= in.sourceCount) return nullptr;
    return static_cast<Source*>(list->items[in.sourceFirst + index]);
}

}  // namespace

int VunInstr::read(CodeImage& in) {
    const int start = in.pos();
    const int k = in.s8();
    flags = in.u16();
    if ((flags & kPositionFollows) != 0) {
        flags &= static_cast<unsigned short>(~kPositionFollows);
        line = in.s16();
        source = sourceAt(in, in.s16());
    }
    if (k < BcPushOperand || k > BcPushCell) {
        vun_wrer("unknown instruction id %d\n", k);
        return 0;
    }
    // A record of kind 4 carries the value of its cell as a kind 0 record
    // carries its operand; it reads back as the same record.
    kind = k == BcPushCell ? BcPushOperand : static_cast<ByteCodeType>(k);
    if (kind == BcOperation ? !readOperation(*this, in) : !readOperand(*this, in)) return 0;
    if (k == BcPushCell) {
        Value* held = operand;
        kind = BcPushCell;
        cell = new Value*(held);
    }
    readTargets(*this, in);
    return in.pos() - start;
}
