// Packing an instance into a C structure and reading it back: fields in
// order, each as its type and declared size require, little-endian, and
// an offset above 4 raised to the next multiple of 4 after each field.
// Every write and read is checked against the buffer's length, padding and
// the unused tail of a string field are zero-filled, and an instance (or,
// when reading, a class) nested in itself is refused.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/vunmessages.h"
#include "values/classinstancevalues.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"

namespace {

// Natural sizes of the field kinds whose declared size is 0.
constexpr int kRealSize = 8;
constexpr int kIntSize = 4;
constexpr int kAddressSize = 8;

// The offset after a field: above 4 and not a multiple of 4, the next
// multiple of 4; offsets of 4 or less are never padded.
int aligned(int offset) { return offset > 4 && offset % 4 != 0 ? offset + 4 - offset % 4 : offset; }

// Writes the low n bytes of v, lowest first; higher bytes are dropped without notice. Going byte
// by byte makes the result independent of the machine's byte order and of how out is aligned.
void putLE(char* out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint64_t getLE(const char* in, int n) {
    uint64_t v = 0;
    // The step through unsigned char matters: a plain char of 0x80 or more could sign-extend and
    // set every higher bit of v.
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return v;
}

bool contains(const std::vector<const void*>& chain, const void* item) {
    return std::find(chain.begin(), chain.end(), item) != chain.end();
}

// The 32-bit integer of an integer value (a 64-bit one gives its low bits).
int32_t integerOf(Value* v) {
    if (auto* i = dynamic_cast<IntValue*>(v)) return i->value();
    if (auto* l = dynamic_cast<BigIntValue*>(v)) return static_cast<int32_t>(l->value());
    return 0;
}

// Callers drop the result of these reporters with a comma and return -1 themselves, so the message
// is issued first and -1 travels up the recursion.
bool wrongSize(const char* field) { return vun_wrer("wrong size of field '%s'\n", field); }
bool wrongType(const char* field) { return vun_wrer("wrong field '%s' type\n", field); }
bool tooShort(const char* field) {
    return vun_wrer("structure buffer too short for field '%s'\n", field);
}

// The bytes a real or integer field of declared size `size` takes; 0 for a
// size that kind does not allow.
int numberWidth(VType type, int size) {
    if (type == VTReal) return size == 0 || size == 8 ? kRealSize : size == 4 ? 4 : 0;
    return size == 0 || size == 4 ? kIntSize : size == 2 ? 2 : 0;
}

}  // namespace

int ClassInstanceValue::asStruct(char* buffer, int length) {
    std::vector<const void*> chain;
    return packInto(buffer, length, chain);
}

int ClassInstanceValue::structSize() {
    std::vector<const void*> chain;
    return sizeWithin(chain);
}

int ClassInstanceValue::fromStruct(const char* buffer, int length) {
    std::vector<const void*> chain;
    return unpackFrom(buffer, length, chain);
}

// The layout follows the value each field holds now, while unpackFrom follows the class's field
// defaults, so a round trip needs both to have the same types. Returns the bytes used, or -1 after
// a message; bytes written before a failure stay in the buffer.
int ClassInstanceValue::packInto(char* buffer, int length, std::vector<const void*>& chain) {
    chain.push_back(this);
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const char* name = userClass->fieldName(i);
        Value* v = fieldSlots()[i];
        const int size = userClass->declaredSize(i);
        const int room = length - offset;
        if (v != nullptr && v->isClassInstance()) {
            // The chain holds the instances still being packed, from the outermost down to this
            // one. Meeting one of them again would recurse without end.
            if (contains(chain, v)) return wrongType(name), -1;
            // The nested instance counts its offsets from 0, so its padding is relative to its own
            // start and not to that of the outer structure.
            int n = static_cast<ClassInstanceValue*>(v)->packInto(buffer + offset, room, chain);
            if (n < 0) return -1;
            offset += n;
        } else if (v != nullptr && (v->type() == VTReal || v->type() == VTInteger)) {
            const int width = numberWidth(v->type(), size);
            if (width == 0) return wrongSize(name), -1;
            if (width > room) return tooShort(name), -1;
            char* out = buffer + offset;
            if (v->type() == VTInteger) {
                // A 2-byte field keeps the low 16 bits: 70000 is 0x11170, is stored as 70 11 and
                // reads back as 4464.
                putLE(out, static_cast<uint32_t>(integerOf(v)), width);
            } else if (width == 4) {
                float f = static_cast<float>(static_cast<RealValue*>(v)->value());
                uint32_t bits;
                // The bits are copied, not converted: 1.0f becomes 0x3F800000 and is stored as 00
                // 00 80 3F.
                std::memcpy(&bits, &f, 4);
                putLE(out, bits, 4);
            } else {
                double d = static_cast<RealValue*>(v)->value();
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                putLE(out, bits, 8);
            }
            offset += width;
        } else if (v != nullptr && v->type() == VTString) {
            const VunString& text = static_cast<StringValue*>(v)->text();
            const int width = size == 0 ? kAddressSize : size;
            if (width > room) return tooShort(name), -1;
            if (size == 0) {
                // With no declared size the field holds the address of the string's own
                // characters, which is of use only as long as that string keeps them.
                putLE(buffer + offset, reinterpret_cast<uintptr_t>(text.cs()), kAddressSize);
            } else {
                // A longer text is cut to the declared size, and one that fills it has no zero at
                // the end. With size 8, "abc" gives 3 bytes and 5 zeros.
                const int n = std::min(size, static_cast<int>(text.length()));
                std::memcpy(buffer + offset, text.cs(), n);
                std::memset(buffer + offset + n, 0, size - n);
            }
            offset += width;
        } else {
            return wrongType(name), -1;
        }
        // Fields of 2 and 4 bytes end at offset 6, which becomes 8, so a buffer of 6 is refused
        // although the data fits. The check must come before the memset that writes the padding.
        const int next = aligned(offset);
        if (next > length) return tooShort(name), -1;
        std::memset(buffer + offset, 0, next - offset);
        offset = next;
    }
    // Leaving the chain lets one instance sit in two sibling fields. Failure paths skip this,
    // since -1 ends the whole walk and the chain with it.
    chain.pop_back();
    return offset;
}

// Repeats packInto's offset arithmetic without a buffer. Declared sizes are added as they are,
// without numberWidth's check, and a null field adds nothing, so a size returned here does not
// promise that packing succeeds.
int ClassInstanceValue::sizeWithin(std::vector<const void*>& chain) {
    chain.push_back(this);
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        Value* v = fieldSlots()[i];
        const int size = userClass->declaredSize(i);
        if (v == nullptr) {
        } else if (v->isClassInstance()) {
            if (contains(chain, v)) return wrongType(userClass->fieldName(i)), -1;
            int n = static_cast<ClassInstanceValue*>(v)->sizeWithin(chain);
            if (n < 0) return -1;
            offset += n;
        } else if (v->type() == VTReal || v->type() == VTString) {
            // A string with no declared size counts as an address, which takes the same 8 bytes as
            // a real.
            offset += size != 0 ? size : kRealSize;
        } else if (v->type() == VTInteger) {
            offset += size != 0 ? size : kIntSize;
        }
        offset = aligned(offset);
    }
    chain.pop_back();
    return offset;
}

int ClassInstanceValue::unpackFrom(const char* buffer, int length,
                                   std::vector<const void*>& chain) {
    // Classes are tracked here, not instances: each nested instance is newly made, so only a
    // repeated class can show endless nesting.
    chain.push_back(userClass);
    int offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const char* name = userClass->fieldName(i);
        Value* def = userClass->fieldDefault(i);
        const VType type = def != nullptr ? def->type() : VTUnknown;
        const int size = userClass->declaredSize(i);
        const int room = length - offset;
        const char* in = buffer + offset;
        ValueRef read;
        int width = 0;
        const int code = static_cast<int>(type);
        // A type code from 1 to 899 may name a class in the table; the range test keeps the index
        // within those bounds.
        ClassValue* cls = code > 0 && code < 900 ? userClass->classTable[code] : nullptr;
        if (type == VTReal || type == VTInteger) {
            width = numberWidth(type, size);
            if (width == 0) return wrongSize(name), -1;
            if (width > room) return tooShort(name), -1;
            uint64_t bits = getLE(in, width);
            if (type == VTInteger) {
                // The cast to int16_t restores the sign: bytes FF FF read as -1, not 65535.
                int value = width == 2 ? static_cast<int16_t>(bits) : static_cast<int32_t>(bits);
                read = ValueRef(makeIntValue(value));
            } else if (width == 4) {
                uint32_t b32 = static_cast<uint32_t>(bits);
                float f;
                std::memcpy(&f, &b32, 4);
                read = ValueRef(new RealValue(f));
            } else {
                double d;
                std::memcpy(&d, &bits, 8);
                read = ValueRef(new RealValue(d));
            }
        } else if (type == VTString) {
            // An 8-byte address in outside data is not followed.
            if (size == 0) return wrongType(name), -1;
            width = size;
            if (width > room) return tooShort(name), -1;
            read = ValueRef(makeStringValue(VunString(in, width)));
        } else if (cls != nullptr && cls->isUser()) {
            if (contains(chain, cls)) return wrongType(name), -1;
            auto* nested =
                new ClassInstanceValue(static_cast<UserClassValue*>(cls), kOrdinaryFlags);
            // Held before the recursion, so that a failed read gives the new instance up on
            // return.
            read = ValueRef(nested);
            width = nested->unpackFrom(in, room, chain);
            if (width < 0) return -1;
        } else {
            return wrongType(name), -1;
        }
        // Positions in set_at start at 1. Fields set before a later failure keep their new values.
        set_at(i + 1, read.get());
        offset = aligned(offset + width);
        if (offset > length) return tooShort(name), -1;
    }
    chain.pop_back();
    return offset;
}
