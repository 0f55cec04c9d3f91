// The whole-packet writer and reader, and the attribute part of a value.
#include "values/valuepacket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "arrays/infintvalue.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

constexpr int kFrameHead = 4;  // type code and subtype
constexpr int kClassIdLimit = 899;

// The state of one top-level read: how deep the nesting is, and whether a
// message has been given (a corrupt packet is reported once, however deep).
struct PacketReadState {
    int depth = 0;
    bool reported = false;
};
thread_local PacketReadState readState;

// Counts one nesting level for as long as it lives.
class DepthGuard {
public:
    DepthGuard() {
        if (readState.depth == 0) readState.reported = false;
        ++readState.depth;
    }
    ~DepthGuard() { --readState.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Reports a corrupt packet unless this read has reported already.
Value* corrupted() {
    if (!readState.reported) vun_wrer("corrupted value packet\n");
    readState.reported = true;
    return nullptr;
}

// Gives a message of the reader's own (it counts as this read's report).
template <class... Args>
Value* refuse(const char* format, Args... args) {
    vun_wrer(format, args...);
    readState.reported = true;
    return nullptr;
}

// A packet nested deeper than any writer makes (damaged, or made to exhaust
// the reader's stack): refused once, however deep.
Value* tooDeepToRead() {
    if (!readState.reported) vun_wrer("value nested too deeply to read\n");
    readState.reported = true;
    return nullptr;
}

// The empty values of the types this layer knows by heart; null for the
// others, which their class object makes.
Value* builtinEmptyValue(int code, int subtype) {
    switch (code) {
    case VTUnknown: return new Value(kOrdinaryFlags);
    case VTInteger:
        if (subtype == kSubtypeLong) return new BigIntValue(0);
        if (subtype == kSubtypeChar) return new CharValue(0);
        if (subtype == kSubtypeNof) return new NofIntValue(0);
        // Any other subtype names no integer form.
        return subtype == 0 ? new IntValue(0) : nullptr;
    case VTReal: return new RealValue(0.0);
    case VTInfint: return subtype == 0 ? new InfIntValue(0) : nullptr;
    case VTNull: return new NULLValue(VTUnknown);
    case VTLogical: return new LogicalValue(0, 0);
    case VTRword:
        // The body gives the number; the markers a compiled call pushes
        // travel this way in compiled code.
        return new RWordValue("", 0);
    default: return nullptr;
    }
}

// An empty value of type `code` for a body to fill; null after the
// message when the class gives none.
Value* emptyValueFor(Interpreter* I, int code, int subtype) {
    Value* v = builtinEmptyValue(code, subtype);
    if (v == nullptr && vunHooks().classMakeInstance != nullptr)
        v = static_cast<Value*>(vunHooks().classMakeInstance(classAt(I, code), I, subtype));
    if (v == nullptr) {
        refuse("can not find default constructor for '%s'\n", classNameAt(I, code).cs());
        return nullptr;
    }
    v->setSubtype(subtype);
    v->setRefCount(0);
    return v;
}

// Reads one frame (type code, subtype, body) from the `left` bytes at `in`;
// `used` receives its length. A shared or existing object may be answered
// (steps for logicals, classes and functions); `made` tells whether the
// value is new, so that an attribute list may be attached to it.
Value* frameFromPacket(const char* in, int left, int& used, Interpreter* I, int magic, int version,
                       bool& made) {
    made = false;
    if (left < kFrameHead) return corrupted();
    int code = getPacket16(in);
    int subtype = getPacket16(in + 2);
    if (code < 0 || code > kClassIdLimit || classAt(I, code) == nullptr)
        return refuse("unknown object id %d\n", code);

    if (code == VTClass) {
        if (left < kFrameHead + 2) return corrupted();
        int id = getPacket16(in + 4);
        const void* cls = id >= 0 && id <= kClassIdLimit ? classAt(I, id) : nullptr;
        if (cls == nullptr) return refuse("unknown object id %d\n", static_cast<int>(VTClass));
        used = kFrameHead + 2;
        return static_cast<Value*>(const_cast<void*>(cls));
    }

    if (code == VTFunction || readsBackByName(code)) {
        // A built-in function is written as a named object (its type and
        // name), a script function with its declaration: the named form is
        // the object of that name, when it is a function. The other named
        // references have no empty value to fill: this is their only way
        // back.
        PacketReader r(in, left);
        r.take(kFrameHead);
        const int length = r.get32();
        const char* name = length >= 0 ? r.take(length) : nullptr;
        IndexedVunObjects* objects = I != nullptr ? valueContext(I)->objects : nullptr;
        if (name != nullptr && objects != nullptr) {
            const VunString text(name, length);
            Value* found =
                code == VTFunction ? objects->atVar(text.cs()) : objects->atObj(text.cs(), false);
            if (found != nullptr && found->type() == code &&
                dynamic_cast<UserFunctionValue*>(found) == nullptr) {
                used = r.used();
                return found;
            }
        }
    }

    Value* v = emptyValueFor(I, code, subtype);
    if (v == nullptr) return nullptr;
    // Some classes make values of another type (the classes "long" and
    // "char" make integers). The writer never makes such a frame, and its
    // value would be written back under its own type and read as another
    // value, so it is refused.
    if (v->type() != code) {
        v->release();
        return corrupted();
    }
    // Every body reader checks its fields against `left` itself. A body that
    // asks for more memory than there is ends the statement ("out of
    // memory"): the half-made value goes first.
    int n = 0;
    try {
        n = v->from_bin_packet(const_cast<char*>(in), left, magic, version);
    } catch (...) {
        v->release();
        throw;
    }
    if (n <= 0 || n > left) {
        // A failed body leaves a half-made value: it is not handed out.
        v->release();
        return corrupted();
    }
    used = n;

    if (code == VTLogical && static_cast<LogicalValue*>(v)->count() == 1) {
        Value* shared = LogicalValues[static_cast<LogicalValue*>(v)->bits() != 0 ? 1 : 0];
        delete v;
        return shared;
    }
    if (code == VTFunction) {
        VunString name = static_cast<VunObjectValue*>(v)->name;
        delete v;
        IndexedVunObjects* objects = I != nullptr ? valueContext(I)->objects : nullptr;
        return objects != nullptr ? objects->atVar(name.cs()) : nullptr;
    }
    made = true;
    return v;
}

// Reads the attribute part at `in` of the `left` bytes: its length (1 when
// there is no list), the list in `list` with one reference; 0 when corrupt.
int attlistFromPacket(const char* in, int left, Interpreter* I, int magic, int version,
                      Value*& list) {
    list = nullptr;
    if (left < 1) return corrupted(), 0;
    if (in[0] == 0) return 1;
    if (in[0] != 1 || left < 1 + kFrameHead) return corrupted(), 0;
    if (getPacket16(in + 1) != VTCollection) return corrupted(), 0;
    int n = 0;
    bool made = false;
    Value* v = frameFromPacket(in + 1, left - 1, n, I, magic, version, made);
    if (v == nullptr) return 0;
    list = v;
    list->addRef();
    return n + 1;
}

// How deep the writer is in nested packets. A value nested deeper than a
// reader would take (or held in a cycle, a collection holding a pointer to
// itself) has no packet form, so the sizing stops instead of recursing on.
thread_local int writeDepth = 0;
// Whether the packet being written met that depth: it is refused as too
// deep rather than as a value without a packet form.
thread_local bool writeTooDeep = false;

class WriteDepthGuard {
public:
    WriteDepthGuard() { ++writeDepth; }
    ~WriteDepthGuard() { --writeDepth; }
    WriteDepthGuard(const WriteDepthGuard&) = delete;
    WriteDepthGuard& operator=(const WriteDepthGuard&) = delete;
    bool tooDeep() const {
        if (writeDepth < kMaxPacketDepth) return false;
        writeTooDeep = true;
        return true;
    }
};

// The sizes of the larger nested packets of the packet being written, by
// value, with the depth they were sized at. A holder's writer asks its
// items' sizes again to place them; with these its own sizing costs one
// step per item instead of a walk of every item's subtree.
struct SizeMemo {
    bool active = false;
    std::unordered_map<const Value*, std::pair<int, int>> sizes;  // depth, size
};
thread_local SizeMemo sizeMemo;

// The size of the attribute part of `v`; 0 when its attribute list has no
// packet form (an item of it has none), which leaves `v` without one too.
int attlistPartSize(Value* v) {
    const int size = v->get_attlist_size();
    return v->attlist() != nullptr && size <= 1 ? 0 : size;
}

// Smaller packets are sized again: that costs less than remembering them.
constexpr int kMemoMinSize = 64;

// Keeps the sizes for as long as one packet is being written.
class SizingScope {
public:
    SizingScope() { sizeMemo.active = true; }
    ~SizingScope() {
        sizeMemo.active = false;
        sizeMemo.sizes.clear();
    }
    SizingScope(const SizingScope&) = delete;
    SizingScope& operator=(const SizingScope&) = delete;
};

}  // namespace

int packet_from_value(char*& out, Value* v) {
    SizingScope sizing;
    writeTooDeep = false;
    VunString frame;
    int frameSize = v->get_packet_size_str(frame);
    const int attlistSize = frameSize > 0 ? attlistPartSize(v) : 0;
    if (frameSize <= 0 || attlistSize == 0) {
        // A class without a packet form, or a value nested deeper than a
        // reader takes (a cycle included): no packet may pass for whole.
        vun_wrer(writeTooDeep ? "value nested too deeply to write\n"
                              : "Binary representation not implemented for this object\n");
        return 0;
    }
    int size = frameSize + attlistSize;
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr) throw std::bad_alloc();
    v->get_attlist_as_packet(buffer);
    char* body = buffer + (size - frameSize);
    if (frame.length() > 0)
        std::memcpy(body, frame.cs(), frameSize);
    else
        v->get_as_packet(body);
    out = buffer;
    return size;
}

bool readsBackByName(int code) { return code == VTCommand || code == VTFolder || code == VTAlias; }

Value* value_from_packet(const char* in, int left, int& used, Interpreter* I, int magic,
                         int version) {
    used = 0;
    if (I == nullptr) I = Current_Interpreter;
    DepthGuard depth;
    if (in == nullptr) return corrupted();
    if (readState.depth > kMaxPacketDepth) return tooDeepToRead();

    int part = 0;
    Value* list = nullptr;
    if (magic > kPacketOldMagic) {
        part = attlistFromPacket(in, left, I, magic, version, list);
        if (part == 0) return nullptr;
    }
    int n = 0;
    bool made = false;
    Value* v = frameFromPacket(in + part, left - part, n, I, magic, version, made);
    if (v != nullptr && made) {
        v->adoptAttlist(list);
    } else if (list != nullptr) {
        // A shared or existing object keeps its own list; the one read goes.
        list->release();
    }
    if (v == nullptr) return nullptr;
    used = part + n;
    return v;
}

int Value::attlist_from_bin_packet(char* in, int left, int magic, int version) {
    DepthGuard depth;
    if (readState.depth > kMaxPacketDepth) return tooDeepToRead(), 0;
    Value* list = nullptr;
    int n = attlistFromPacket(in, left, nullptr, magic, version, list);
    if (n > 1) adoptAttlist(list);
    return n;
}

void Value::adoptAttlist(Value* list) {
    // A deferred list is dropped unmade.
    if (attlist_ != nullptr && attlist_ != deferredMark()) attlist_->release();
    attlist_ = list;
}

int nestedPacketSize(Value* v) {
    WriteDepthGuard depth;
    if (depth.tooDeep()) return 0;
    if (sizeMemo.active) {
        auto known = sizeMemo.sizes.find(v);
        if (known != sizeMemo.sizes.end() && known->second.first == writeDepth)
            return known->second.second;
    }
    // Sized as putNestedPacket writes it: a class that builds its frame to
    // know its size (a cluster) answers through the string form only.
    VunString built;
    int frame = v->get_packet_size_str(built);
    const int attlist = frame > 0 ? attlistPartSize(v) : 0;
    int size = attlist > 0 ? attlist + frame : 0;
    if (sizeMemo.active && size >= kMemoMinSize) sizeMemo.sizes[v] = {writeDepth, size};
    return size;
}

char* putNestedPacket(char* out, Value* v) {
    // The same depth as when the packet was sized, so that the sizes agree.
    WriteDepthGuard depth;
    v->get_attlist_as_packet(out);
    out += v->get_attlist_size();
    VunString frame;
    int n = v->get_packet_size_str(frame);
    if (frame.length() > 0)
        std::memcpy(out, frame.cs(), n);
    else
        v->get_as_packet(out);
    return out + n;
}

Value* takeNestedPacket(PacketReader& r, int magic, int version) {
    if (!r.ok()) return nullptr;
    int used = 0;
    Value* v = value_from_packet(r.here(), r.remaining(), used, nullptr, magic, version);
    if (v == nullptr || r.take(used) == nullptr) {
        r.fail();
        return nullptr;
    }
    return v;
}
