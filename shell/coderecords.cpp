// Reading and writing the object records of compiled-code files: strings,
// local variables, script functions, script classes and aliases.
#include "shell/coderecords.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "arrays/collectionvalues.h"
#include "base/exceptions.h"
#include "base/ubinstream.h"
#include "base/vunmessages.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/nullvalues.h"
#include "values/objectlisting.h"
#include "values/propertyvalue.h"
#include "values/userclassvalues.h"
#include "values/valuepacket.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

// ---- the bounded reader ----

CodeImage::CodeImage(const char* data, int size, char version, FolderValue* folder, Interpreter* I,
                     int base)
    : version(version), folder(folder), interp(I), base(base), data_(data), size_(size) {}

// Ends reading by throwing EReadCode, so the checks that call it need no return path of their own:
// the code after a failed check doesn't run.
void CodeImage::damaged() { throw EReadCode(); }

// The one place where the fixed-size reads check their bounds. They skip first and then pick up
// the bytes just behind `pos_`, so a read past the end throws before any byte is touched and
// leaves the position unchanged. A negative `n` is refused too, which keeps the position from
// moving backwards.
void CodeImage::skip(int n) {
    if (n < 0 || n > left()) damaged();
    pos_ += n;
}

int8_t CodeImage::s8() {
    skip(1);
    return static_cast<int8_t>(data_[pos_ - 1]);
}

// Puts the value together byte by byte, low byte first, so the result does not depend on the
// machine's byte order or on alignment: the bytes 0x34 0x12 give 0x1234. The cast to unsigned char
// keeps bytes above 0x7f from being sign-extended.
uint16_t CodeImage::u16() {
    skip(2);
    const auto* p = reinterpret_cast<const unsigned char*>(data_ + pos_ - 2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int16_t CodeImage::s16() { return static_cast<int16_t>(u16()); }

int32_t CodeImage::s32() {
    skip(4);
    const auto* p = reinterpret_cast<const unsigned char*>(data_ + pos_ - 4);
    // Each byte is widened to uint32_t before its shift; shifting a promoted int by 24 could run
    // into the sign bit.
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

// A string is a four-byte length followed by that many characters. The length is checked against
// the bytes left before the text is built, so a damaged length cannot cause a large allocation or
// a read past the end.
VunString CodeImage::string() {
    const int32_t n = s32();
    if (n < 0 || n > left()) damaged();
    VunString text(data_ + pos_, n);
    pos_ += n;
    return text;
}

// Reads a record count and refuses one that cannot fit. `recordBytes` is the smallest size of one
// record, so this is a lower bound: 3 locals of at least 14 bytes need 42 bytes left. It keeps
// loops and allocations in proportion to the data; the records still check their own reads.
int CodeImage::count16(int recordBytes) {
    const int n = s16();
    if (n < 0 || static_cast<long>(n) * recordBytes > left()) damaged();
    return n;
}

int CodeImage::count32(int recordBytes) {
    const int32_t n = s32();
    if (n < 0 || static_cast<long>(n) * recordBytes > left()) damaged();
    return n;
}

// A stored number becomes a VType only after this range check. Callers depend on it, as the class
// code read this way is later used as an index into the shell's class table.
VType CodeImage::typeCode(int stored) {
    if (stored < 0 || stored >= kCodeTypeCount) damaged();
    return static_cast<VType>(stored);
}

// Counts nested records, since functions hold functions and classes hold parent records, and
// recursion would otherwise be bounded only by the data. A level that is refused is taken off
// again before the throw, so the count stays at the levels really entered.
void CodeImage::enter() {
    if (++depth_ > kCodeMaxDepth) {
        --depth_;
        damaged();
    }
}

// ---- shared tests ----

bool isScriptFunction(Value* v) { return v != nullptr && v->type() == VTFunction && v->isUser(); }

// Null is accepted, so the result of a look-up by name can be passed in directly.
bool isScriptClass(Value* v) { return v != nullptr && v->type() == VTClass && v->isUser(); }

namespace {

// Smallest records, for the counts checked against the bytes left.
constexpr int kMinString = 4;
// An empty string (4), three 16-bit numbers (6) and the 32-bit flags (4). This must follow the
// layout in `writeLocalVariable`; a figure too large would make `count16` refuse good files.
constexpr int kMinLocal = 14;
constexpr int kMinParam = 4 + kMinLocal;
// Two body positions, an empty name and three zero counts, 18 bytes in all. The kind byte is left
// out because records of version '0' do not have one.
constexpr int kMinFunction = 4 + 4 + kMinString + 2 + 2 + 2;
constexpr int kMinField = 2 + kMinString + 4;
// A class field of type VTNull has no packet after it, so type, empty name and size make up the
// whole record.
constexpr int kMinClassField = 2 + kMinString + 4;
constexpr int kMinAliasParam = 2 * kMinString;

// Flag word of objects made from records.
constexpr unsigned kRecordFlags = kOrdinaryFlags;
// The first byte of a function record: what kind of function it holds.
constexpr unsigned char kRecordScript = 0;    // a script function
constexpr unsigned char kRecordExternal = 1;  // a function of a native module
constexpr unsigned char kRecordMacro = 2;     // a macro
// Flag bits that say how a value's memory is held (a table's column, a
// pointer owning its target): a file may not set them on a variable.
constexpr unsigned kHoldingFlags = kFlagTableColumn | kFlagOwnsTarget;

// Like the other writers here, returns the number of bytes written, so that callers can add up the
// size of a record.
int writeInt16(int v, OBinStream& out) {
    out.write2(static_cast<short>(v));
    return 2;
}

int writeInt32(int v, OBinStream& out) {
    out.write4(v);
    return 4;
}

}  // namespace

// ---- strings and local variables ----

int writeString(const char* chars, int n, OBinStream& out) {
    // The returned size includes the length word: "abc" counts as 7 bytes.
    out.write4(n);
    out.writeBytes(n, chars);
    return n + 4;
}

int writeString(const VunString& text, OBinStream& out) {
    return writeString(text.cs() != nullptr ? text.cs() : "", text.length(), out);
}

// Returns the length of the text alone, without the four bytes of the length word that
// `writeString` counts.
int readStringBuf(CodeImage& in, VunString& text) {
    text = in.string();
    return text.length();
}

int writeLocalVariable(LocalVariableValue* variable, OBinStream& out) {
    // A missing variable is written as an empty record of the full 14 bytes. The reader has no
    // mark for "no variable" and expects a record for each one counted.
    if (variable == nullptr) {
        const int n = writeString("", 0, out);
        return n + writeInt16(0, out) + writeInt16(0, out) + writeInt16(0, out) +
               writeInt32(0, out);
    }
    int n = writeString(variable->name, out);
    n += writeInt16(variable->slot, out);
    n += writeInt16(variable->frameLevel, out);
    n += writeInt16(variable->declType, out);
    // The flags go out as they are, holding bits included; `readLocalVariable` is where those bits
    // are removed.
    return n + writeInt32(static_cast<int>(variable->flags()), out);
}

ValueRef readLocalVariable(CodeImage& in) {
    const VunString name = in.string();
    const int slot = in.s16();
    const int level = in.s16();
    const VType declared = in.typeCode(in.s16());
    const unsigned flags = static_cast<unsigned>(in.s32());
    auto* variable = new LocalVariableValue(name, slot, level, kRecordFlags);
    // Held from here on, so the variable is released if a later step throws.
    ValueRef hold(variable);
    variable->declType = declared;
    variable->setFlags(flags & ~kHoldingFlags);
    return hold;
}

// ---- functions ----

int write_user_function(UserFunctionValue* f, OBinStream& out, const VunString* recordName) {
    const bool external = f->isExternal();
    const unsigned char kind = external               ? kRecordExternal
                               : f->type() == VTMacro ? kRecordMacro
                                                      : kRecordScript;
    out.write1(kind);
    int n = 1 + writeInt32(f->bodyStart, out) + writeInt32(f->bodyEnd, out);
    // `recordName` replaces the name of this function only; nested functions are written under
    // their own names.
    n += writeString(recordName != nullptr ? *recordName : f->name, out);
    n += writeInt16(static_cast<int>(f->locals.size()), out);
    for (FunctionParam& local : f->locals) n += writeLocalVariable(local.variable, out);
    n += writeInt16(f->paramCount(), out);
    for (FunctionParam& param : f->params) {
        n += writeInt16(param.flags, out) + writeInt16(param.type, out);
        n += writeLocalVariable(param.variable, out);
    }
    // A function without nested functions may have no `children` collection at all, and the count
    // must still be written because the reader expects it.
    const int nested = f->children != nullptr ? f->children->count : 0;
    n += writeInt16(nested, out);
    for (int i = 0; i < nested; ++i)
        n += write_user_function(static_cast<UserFunctionValue*>(f->children->items[i]), out);
    if (external) {
        // The cast rests on `isExternal()`, tested at the top. The reader looks for this tail only
        // when the kind byte says external, so the two must agree.
        auto* e = static_cast<ExternalFunctionValue*>(f);
        n += writeInt16(e->number, out) + writeInt16(e->resultType, out);
        n += writeString(e->modulePath, out) + writeString(e->symbol, out);
    }
    return n;
}

namespace {

// The locals, parameters and nested functions of a function record.
bool readFunctionParts(CodeImage& in, UserFunctionValue* f) {
    // The order of locals, parameters and nested functions is fixed by `write_user_function`.
    // Nothing in the record marks where one group ends except its count, so a change to one side
    // needs the same change to the other.
    for (int i = in.count16(kMinLocal); i > 0; --i) {
        ValueRef variable = readLocalVariable(in);
        auto* local = static_cast<LocalVariableValue*>(variable.get());
        f->addLocal(local->name, local, 0);
    }
    for (int i = in.count16(kMinParam); i > 0; --i) {
        const unsigned short flags = in.u16();
        const VType type = in.typeCode(in.s16());
        ValueRef variable = readLocalVariable(in);
        auto* param = static_cast<LocalVariableValue*>(variable.get());
        f->addParam(param->name, param, flags, type);
    }
    for (int i = in.count16(kMinFunction); i > 0; --i) {
        // Recursive: the child reads its own locals, parameters and children before it is attached
        // here. An empty result means a failure that was not thrown, and it is passed up to
        // abandon the enclosing function too.
        ValueRef child = read_user_function(in);
        if (!child) return false;
        auto* nested = static_cast<UserFunctionValue*>(child.get());
        nested->setParent(f);
        // The enclosing function finds a named child by name but holds no
        // reference: the code list keeps it for the session.
        if (nested->name.length() > 0) in.interp->code->keep(nested);
    }
    return true;
}

}  // namespace

// Fails in two ways: damaged data throws EReadCode, while a native function whose `set_module`
// fails gives an empty reference. Callers have to test for the second.
ValueRef read_user_function(CodeImage& in) {
    const CodeDepth level(in);
    // Version '0' has no kind byte, so nothing may be read for it; its records are taken as script
    // functions. Reading a byte there would shift everything that follows.
    const int kind = in.version > '0' ? static_cast<unsigned char>(in.s8()) : kRecordScript;
    // Every kind byte but those of a script function and a macro has always
    // meant an external function.
    const bool external = kind != kRecordScript && kind != kRecordMacro;
    const int start = in.index();
    const int end = in.index();
    const VunString name = in.string();
    // The object's real class is settled here from the kind byte, and the cast before `set_module`
    // below depends on it.
    UserFunctionValue* f = external ? new ExternalFunctionValue(start, name)
                           : kind == kRecordMacro
                               ? new UserMacroValue(start, name, kRecordFlags, VTMacro)
                               : new UserFunctionValue(start, name, kRecordFlags, VTFunction);
    ValueRef hold(f);
    f->bodyEnd = end;
    if (!readFunctionParts(in, f)) return ValueRef();
    if (external) {
        const int number = in.s16();
        const VType result = in.typeCode(in.u16());
        const VunString library = in.string();
        const VunString symbol = in.string();
        if (!static_cast<ExternalFunctionValue*>(f)->set_module(library, symbol, number, result))
            return ValueRef();
    }
    // Entered only once the record is complete, so nested functions stand in `touched` before the
    // function that encloses them, and a function that failed is not entered.
    in.touched.push_back(hold);
    return hold;
}

// ---- classes ----

namespace {

int writeClassFields(UserClassValue* cls, OBinStream& out) {
    // The count is written ahead of the records and comes from the class, not from the loop. It
    // has to equal the number of fields that pass the `is_self_field` test below, or the reader
    // loses its place.
    int n = writeInt16(cls->numSelfUserFields(), out);
    for (int i = 0, count = cls->fieldCount(); i < count; ++i) {
        const char* name = cls->fieldName(i);
        Value* v = cls->fieldDefault(i);
        // Inherited fields are left out, as they belong to the parent's record.
        if (v == nullptr || !cls->is_self_field(name, v)) continue;
        const bool property = v->type() == VTProperty;
        n += writeInt16(property ? VTProperty : v->getType(0), out);
        n += writeString(name, static_cast<int>(std::strlen(name)), out);
        n += writeInt32(cls->declaredSize(i), out);
        // Only a property is followed by two more strings, its read and write names; the type
        // written first tells the reader whether to expect them.
        if (property) {
            auto* p = static_cast<PropertyValue*>(v);
            n += writeString(p->onReadName(cls), out) + writeString(p->onWriteName(cls), out);
        }
    }
    return n;
}

// The class methods and the class fields; 0 after a message.
int writeClassMembers(UserClassValue* cls, OBinStream& out) {
    // As with the fields, both counts here must match what the loops under them let through.
    int n = writeInt16(cls->numUserClassMethods(), out);
    for (int i = 0, count = cls->classMethods->size(0, -1); i < count; ++i) {
        Value* m = memberAt(cls->classMethods, i);
        if (isScriptFunction(m)) n += write_user_function(static_cast<UserFunctionValue*>(m), out);
    }
    n += writeInt16(cls->numSelfUserClassFields(), out);
    for (int i = 0, count = cls->classFields->size(0, -1); i < count; ++i) {
        const char* name = cls->classFields->nameAt(i);
        Value* v = memberAt(cls->classFields, i);
        if (v == nullptr || !cls->is_self_class_field(name, v)) continue;
        const VType type = v->getType(0);
        n += writeInt16(type, out);
        n += writeString(name != nullptr ? name : "", name != nullptr ? std::strlen(name) : 0, out);
        // The place where an instance field has its declared size. Class fields store 0, and the
        // reader skips it.
        n += writeInt32(0, out);
        // Null is told by its type alone, so no packet is written and the reader must not look for
        // one.
        if (type == VTNull) continue;
        char* packet = nullptr;
        // `packet_from_value` allocates the buffer and gives its size; it is freed here after the
        // bytes are copied out. A size of 0 means the value could not be packed, which fails the
        // whole class.
        const int size = packet_from_value(packet, v);
        if (size == 0) return vun_wrer("error writing vun compiled code\n");
        out.writeBytes(size, packet);
        std::free(packet);
        n += size;
    }
    return n;
}

}  // namespace

// Returns the bytes written, or 0 on failure. A parent with a table code that is not yet in
// `written` is put in front of its child. If B and C both derive from A, B's record carries A
// inside it, while C's starts with a 0 and only names A.
int write_user_class(UserClassValue* cls, OBinStream& out, bool* written) {
    UserClassValue* parent = cls->parent;
    const bool withParent = parent != nullptr && parent->plural == 0 &&
                            ClassValue::isTableCode(parent->typeCode) && !written[parent->typeCode];
    int n = writeInt16(withParent ? 1 : 0, out);
    if (withParent) {
        const int inner = write_user_class(parent, out, written);
        if (inner == 0) return 0;
        n += inner;
    }
    // Marked after the parent has gone out and before the members, so later classes with this
    // parent do not write it again.
    if (ClassValue::isTableCode(cls->typeCode)) written[cls->typeCode] = true;
    n += writeInt16(cls->typeCode, out);
    n += writeInt32(cls->initStart, out) + writeInt32(cls->initEnd, out);
    n += writeString(cls->name, out);
    // The name is written even when the parent's record is not, since the reader finds the parent
    // by name.
    n += writeString(parent != nullptr ? parent->name : VunString(""), out);
    n += writeInt16(cls->numSelfUserMethods(), out);
    for (int i = 0, count = cls->members()->size(0, -1); i < count; ++i) {
        Value* m = memberAt(cls->members(), i);
        if (isScriptFunction(m) && cls->is_self_method(m))
            n += write_user_function(static_cast<UserFunctionValue*>(m), out);
    }
    n += writeClassFields(cls, out);
    n += writeInt16(cls->plural, out);
    // Even a class without class members writes two counts, 4 bytes, so 0 can only mean failure.
    const int members = writeClassMembers(cls, out);
    return members == 0 ? 0 : n + members;
}

// Tells whether nothing after position `k` is still to be written, because later classes may
// already have gone out as parents of earlier ones. With 4 classes and `k` = 1, items 2 and 3 are
// tested. A class without a table code cannot be marked, so it counts as unwritten.
bool is_last_class(TCollection* classes, int k, bool* written) {
    for (int i = k + 1; i < classes->count; ++i) {
        auto* cls = static_cast<UserClassValue*>(classes->items[i]);
        if (!ClassValue::isTableCode(cls->typeCode) || !written[cls->typeCode]) return false;
    }
    return true;
}

namespace {

IndexedVunObjects* tableOf(CodeImage& in) { return in.folder->table; }

// The class a record names: the existing script class of that name
// (`existed`), or a new one with the stored code when that is free.
UserClassValue* classFor(CodeImage& in, const VunString& name, int code, UserClassValue* parent,
                         bool& existed) {
    // A class already in the folder is used again: the stored code and `parent` are then ignored,
    // and the record's members are added to the existing object.
    VunObjectValue* found = tableOf(in)->atObj(name.cs(), false);
    if (found != nullptr) {
        if (!isScriptClass(found)) {
            vun_wrer("object with name '%s'('%s') already exist. Can not load object\n", name.cs(),
                     found->Type(0).cs());
            return nullptr;
        }
        existed = true;
        return static_cast<UserClassValue*>(found);
    }
    ClassValue** table = in.interp->shell->classes;
    // The stored code is kept only when its place in the table is free; otherwise 0 is passed on.
    // With a parent the code plays no part, as `make_new_subclass` is given just the name and the
    // table.
    if (code == 0 || table[code] != nullptr) code = 0;
    if (parent != nullptr) return parent->make_new_subclass(name, table);
    return UserClassValue::create(name, nullptr, table, code, kRecordFlags);
}

void readClassFields(CodeImage& in, UserClassValue* cls) {
    for (int i = in.count16(kMinField); i > 0; --i) {
        const VType type = in.typeCode(in.u16());
        const VunString name = in.string();
        const int size = in.s32();
        if (type != VTProperty) {
            // The record holds a type but no default value, so a null value of that type stands
            // for the field.
            ValueRef field(new NULLValue(type));
            cls->addField(field.get(), name.cs(), size, false);
            continue;
        }
        // Both names are read before the test for an existing field. Reading them only when the
        // property is added would leave them in the data to be taken for the next field. Indexes
        // count from 1, so anything below means the name is not there.
        const VunString readName = in.string();
        const VunString writeName = in.string();
        if (cls->fields->name2index(name.cs(), 0) < 1)
            cls->addProperty(readName.cs(), writeName.cs(), name.cs(), false);
    }
}

// The class methods and class fields; false after a message.
bool readClassMembers(CodeImage& in, UserClassValue* cls) {
    for (int i = in.count16(kMinFunction); i > 0; --i) {
        ValueRef method = read_user_function(in);
        if (!method) return false;
        // A copy: filing the method renames it from the text given.
        const VunString name = static_cast<UserFunctionValue*>(method.get())->name;
        cls->addClassMethod(method.get(), name.cs());
    }
    for (int i = in.count16(kMinClassField); i > 0; --i) {
        const VType type = in.typeCode(in.u16());
        const VunString name = in.string();
        // The size slot, which `writeClassMembers` fills with 0; read only to move past it.
        in.s32();
        ValueRef value;
        if (type == VTNull) {
            value = ValueRef(in.interp->nullValue);
        } else {
            // The packet's length is not stored in front of it. The decoder gets the bytes left as
            // its limit and reports in `used` how many it took, and `skip` then checks that number
            // before moving on.
            int used = 0;
            value = ValueRef(value_from_packet(in.here(), in.left(), used, in.interp, kPacketMagic,
                                               kPacketVersion));
            if (!value) return vun_wrer("error reading code\n");
            in.skip(used);
        }
        cls->addClassField(value.get(), name.cs());
    }
    return true;
}

// The members after the names of a class record; false after a message.
bool readClassBody(CodeImage& in, UserClassValue* cls) {
    for (int i = in.count16(kMinFunction); i > 0; --i) {
        ValueRef method = read_user_function(in);
        if (!method) return false;
        const VunString name = static_cast<UserFunctionValue*>(method.get())->name;
        cls->addMethod(method.get(), name.cs(), 0, false, false);
    }
    readClassFields(in, cls);
    // Any nonzero number becomes 1.
    cls->plural = in.u16() != 0 ? 1 : 0;
    // Class methods and class fields exist in records from version '2' on; for older ones the
    // record ends with the plural mark.
    if (in.version > '1' && !readClassMembers(in, cls)) return false;
    // Left until methods, fields and class members are all in place on the class.
    cls->correct_properties();
    return true;
}

// Reads the parent record that may come first; false after a message.
bool readParentRecord(CodeImage& in) {
    // Calls `read_user_class`, which calls back here, so a chain of parents unwinds from the top:
    // for C under B under A, A is finished and inserted first, then B.
    if (in.u16() == 0) return true;
    VunString grandParent;
    bool existed = false;
    ValueRef parent = read_user_class(in, grandParent, existed);
    if (!parent) return false;
    // The parent must be in the table before the child's record goes on, because the child looks
    // it up there by name. One that already existed is in the table and is not inserted twice.
    if (!existed && tableOf(in)->Insert(parent.get()) < 0) {
        return vun_wrer("Can not add object '%s'\n",
                        static_cast<UserClassValue*>(parent.get())->name.cs());
    }
    return true;
}

}  // namespace

// Does not insert the class itself: `existed` tells the caller whether that is still to be done.
// `parentName` is handed back as stored, even when no script class of that name was found and the
// class was made without a parent.
ValueRef read_user_class(CodeImage& in, VunString& parentName, bool& existed) {
    const CodeDepth level(in);
    existed = false;
    if (!readParentRecord(in)) return ValueRef();
    const int code = in.typeCode(in.s16());
    const int start = in.index();
    const int end = in.index();
    const VunString name = in.string();
    parentName = in.string();
    UserClassValue* parent = nullptr;
    if (!parentName.isEmpty()) {
        VunObjectValue* found = tableOf(in)->atObj(parentName.cs(), false);
        if (isScriptClass(found)) parent = static_cast<UserClassValue*>(found);
    }
    UserClassValue* cls = classFor(in, name, code, parent, existed);
    if (cls == nullptr) return ValueRef();
    ValueRef hold(cls);
    cls->initStart = start;
    cls->initEnd = end;
    // Unlike a function, a class is entered before its body is read, so it precedes its own
    // methods in `touched` and stays there if the body fails.
    in.touched.push_back(hold);
    if (!readClassBody(in, cls)) return ValueRef();
    return hold;
}

// ---- aliases ----

int write_alias(AliasValue* alias, OBinStream& out) {
    int n = writeString(alias->name, out) + writeString(alias->text, out);
    n += writeInt16(alias->nParams, out) + writeInt16(alias->named, out);
    // Without named parameters the record ends here; the count is stored all the same.
    if (alias->named == 0) return n;
    for (int i = 0; i < alias->nParams; ++i) {
        // Empty strings stand in for missing arrays, so that the reader finds two strings for each
        // parameter counted.
        n += writeString(alias->names ? alias->names[i] : VunString(""), out);
        n += writeString(alias->defaults ? alias->defaults[i] : VunString(""), out);
    }
    return n;
}

ValueRef read_alias(CodeImage& in) {
    const VunString name = in.string();
    const VunString text = in.string();
    const int count = in.s16();
    const int named = in.u16();
    auto* alias = new AliasValue(name, text, kRecordFlags);
    ValueRef hold(alias);
    // The count is checked against the bytes left only when names follow, as an unnamed alias has
    // no data behind its count. The test comes before the arrays are made: 100 named parameters
    // need at least 800 bytes left.
    if (count < 0 || (named != 0 && static_cast<long>(count) * kMinAliasParam > in.left()))
        CodeImage::damaged();
    alias->nParams = count;
    alias->named = named != 0 ? 1 : 0;
    if (named == 0) return hold;
    alias->names = std::make_unique<VunString[]>(count);
    alias->defaults = std::make_unique<VunString[]>(count);
    for (int i = 0; i < count; ++i) {
        alias->names[i] = in.string();
        alias->defaults[i] = in.string();
    }
    return hold;
}

// ---- collectors ----

namespace {

// `filter` must point to a FilterData with its collection set; the collectors below pass it
// through without a test.
void append(void* filter, Value* v) { static_cast<FilterData*>(filter)->collection->Insert(v); }

}  // namespace

bool add_vun_module(const char* const&, VunObjectValue*& object, void* filter) {
    // Takes each object it is given, without a test.
    append(filter, object);
    return true;
}

bool add_user_function(const char* const&, VunObjectValue*& object, void* filter) {
    if (object->type() == VTGlobalVariable) {
        // A function held by a global variable is collected itself, not the variable around it.
        Value* held = object->getValue(nullptr);
        if (isScriptFunction(held)) append(filter, held);
    } else if (object->isUser()) {
        append(filter, object);
    }
    return true;
}

bool add_user_class(const char* const&, VunObjectValue*& object, void* filter) {
    // Only `isUser()` is tested before the cast, so this collector must be given nothing but
    // classes. Classes marked plural are passed over.
    if (object->isUser() && static_cast<UserClassValue*>(object)->plural == 0)
        append(filter, object);
    return true;
}
