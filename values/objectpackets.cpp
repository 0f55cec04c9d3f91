// Packet bodies of the values that refer to other values or to the object
// table: pointers (the target's whole packet), class values (a type code),
// global and local variables (a name, and the value or the slot), script
// functions (the declaration text, compiled back through the
// declaration-only hook) and class instances (named field packets).
#include <cstring>

#include "base/hooks.h"
#include "values/classinstancevalues.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/packetbytes.h"
#include "values/pointervalue.h"
#include "values/valuecontext.h"
#include "values/valuepacket.h"
#include "values/variablevalues.h"

namespace {

constexpr int kFrameHead = 4;  // type code and subtype

char* putFrameHead(char* out, const Value& v) {
    putPacket16(out, v.type());
    putPacket16(out + 2, v.subtype());
    return out + kFrameHead;
}

// A name as a 32-bit length and its bytes.
char* putName(char* out, const VunString& name) {
    putPacket32(out, name.length());
    if (name.length() > 0) std::memcpy(out + 4, name.cs(), name.length());
    return out + 4 + name.length();
}

// Takes a 32-bit length and that many bytes; false (cursor failed) when
// the length is negative or the bytes are not there.
bool takeName(PacketReader& r, VunString& name) {
    int n = r.get32();
    const char* bytes = n >= 0 ? r.take(n) : r.fail();
    if (bytes == nullptr) return false;
    name = VunString(bytes, n);
    return true;
}

}  // namespace

// ---- pointer: the target's attribute part and frame after the pointer's head ----

int PointerValue::get_packet_size() {
    int target = target_ != nullptr ? nestedPacketSize(target_) : 0;
    return target > 0 ? kFrameHead + target : 0;
}

void PointerValue::get_as_packet(char* out) { putNestedPacket(putFrameHead(out, *this), target_); }

int PointerValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    Value* target = takeNestedPacket(r, magic, version);
    // No target: the pointer is not handed out (its reader releases it).
    if (target == nullptr) return 0;
    setLinkedValue(target, true);
    // As the interpreter does for a fresh target held by nothing else: the
    // pointer owns one reference, so the target lives as long as it does.
    if (!hasFlag(kFlagOwnsTarget) && target->refCount() < 2) {
        setFlag(kFlagOwnsTarget);
        target->addRef();
    }
    return r.used();
}

// ---- class value: its type code; the reader maps it back to the table ----

static constexpr int kClassPacketSize = 6;

int ClassValue::get_packet_size() { return kClassPacketSize; }

void ClassValue::get_as_packet(char* out) { putPacket16(putFrameHead(out, *this), typeCode); }

int ClassValue::get_packet_size_str(VunString& frame) {
    char bytes[kClassPacketSize];
    get_as_packet(bytes);
    frame = VunString(bytes, kClassPacketSize);
    return frame.length();
}

// ---- global variable: name, then the held value's whole packet ----

int GlobalVariableValue::get_packet_size() {
    int held = value_ != nullptr ? nestedPacketSize(value_) : 0;
    return held > 0 ? kFrameHead + 4 + name.length() + held : 0;
}

void GlobalVariableValue::get_as_packet(char* out) {
    putNestedPacket(putName(putFrameHead(out, *this), name), value_);
}

int GlobalVariableValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    VunString read;
    if (!takeName(r, read)) return 0;
    // A variable whose value cannot be read is not made at all.
    Value* held = takeNestedPacket(r, magic, version);
    if (held == nullptr) return 0;
    held->addRef();
    if (value_ != nullptr) value_->release();
    value_ = held;
    name = read;
    return r.used();
}

// ---- local variable: name and slot ----

int LocalVariableValue::get_packet_size() { return kFrameHead + 4 + name.length() + 4; }

void LocalVariableValue::get_as_packet(char* out) {
    putPacket32(putName(putFrameHead(out, *this), name), slot);
}

int LocalVariableValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    VunString read;
    takeName(r, read);
    int place = r.get32();
    if (!r.ok()) return 0;
    name = read;
    slot = place;
    return r.used();
}

// ---- script function: the declaration text, compiled back on reading ----

namespace {

constexpr char kFunctionWord[] = "function";
constexpr int kFunctionWordLength = 8;

// Whether `v` is a named object called `name`.
bool isNamed(Value* v, const VunString& name) {
    return v != nullptr && v->isNamedObject() && static_cast<VunObjectValue*>(v)->name == name;
}

}  // namespace

int UserFunctionValue::get_packet_size() {
    if (sourceStart == nullptr || sourceEnd < sourceStart) return 0;
    int text = static_cast<int>(sourceEnd - sourceStart);
    return text + name.length() + 21;
}

void UserFunctionValue::get_as_packet(char* out) {
    int text = static_cast<int>(sourceEnd - sourceStart);
    char* p = putFrameHead(out, *this);
    putPacket32(p, text + 9);
    std::memcpy(p + 4, kFunctionWord, kFunctionWordLength);
    std::memcpy(p + 4 + kFunctionWordLength, sourceStart, text);
    p[4 + kFunctionWordLength + text] = 0;
    putName(p + 5 + kFunctionWordLength + text, name);
}

int UserFunctionValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    // The word, the declaration and its NUL; the text is all but the NUL.
    int stored = r.get32();
    int textLength = stored > kFunctionWordLength ? stored - 1 : -1;
    const char* text = textLength >= kFunctionWordLength ? r.take(textLength + 1) : r.fail();
    VunString read;
    if (text == nullptr || !takeName(r, read)) return 0;
    if (std::memcmp(text, kFunctionWord, kFunctionWordLength) != 0 || text[textLength] != 0)
        return 0;
    // Only a declaration of a function of that name is compiled; no other
    // statement of the text runs, and what it made must bear that name.
    auto compile = vunHooks().compileDeclaration;
    void* made = compile != nullptr
                     ? compile(text, textLength, type(), read.cs(), Current_Interpreter)
                     : nullptr;
    if (!isNamed(static_cast<Value*>(made), read)) return 0;
    name = read;
    return r.used();
}

bool UserFunctionValue::fromText(Interpreter* I, VunIn& in, VunString&, const char*, bool, RWStyle,
                                 bool) {
    VunString text;
    auto readRest = vunHooks().readRestOfInput;
    auto compile = vunHooks().compileDeclaration;
    if (readRest == nullptr || compile == nullptr || !readRest(&in, text)) return false;
    return compile(text.cs(), text.length(), type(), nullptr,
                   I != nullptr ? I : Current_Interpreter) != nullptr;
}

// ---- class instance: an entry count, then named field packets ----

int ClassInstanceValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    int count = r.get32();
    // Each entry takes at least a NUL and a packet frame head.
    if (count > 0 && !r.has(count)) return 0;
    for (int i = 0; i < count && r.ok(); ++i) {
        int length = 0;
        const char* field = r.text(length);
        Value* v = takeNestedPacket(r, magic, version);
        if (v == nullptr) return 0;
        v->addRef();
        set_at(field, v);  // names that are not fields are passed over
        v->release();
    }
    return r.used();
}
