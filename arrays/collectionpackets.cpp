// Packet bodies of the containers: collections and arrays of values (named
// item packets), integer and real arrays (the typed-array body with its
// optional null mask), string arrays (per-text lengths, -1 for null) and
// logical arrays (bit sets and an optional names list). Every reader
// checks each count against the bytes left before it allocates.
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/vunbitset.h"
#include "values/classtable.h"
#include "values/packetbytes.h"
#include "values/valuepacket.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrameHead = 4;      // type code and subtype
constexpr int kMaxSortedMark = 2;  // 0 unknown, 1 ascending, 2 descending
constexpr int kBitsInCell = 32;

char* putFrameHead(char* out, const Value& v) {
    putPacket16(out, v.type());
    putPacket16(out + 2, v.subtype());
    return out + kFrameHead;
}

// The head of every list body: type, subtype, sorted mark and count.
char* putListHead(char* out, const BaseArrayValue& a, int count) {
    out = putFrameHead(out, a);
    out[0] = static_cast<char>(a.getSortedMark());
    putPacket32(out + 1, count);
    return out + 5;
}

// The sorted mark, present from format version 2 on; 0 before.
int takeSortedMark(PacketReader& r, int version) {
    if (version < 2) return 0;
    int mark = r.get8();
    if (mark > kMaxSortedMark) r.fail();
    return mark;
}

// True when `n` items of at least `each` bytes can still be in the frame.
bool countFits(PacketReader& r, int n, int each) {
    if (n < 0 || static_cast<long long>(n) * each > r.remaining()) {
        r.fail();
        return false;
    }
    return true;
}

// Counted wide: a bit count read from a packet may be close to the int limit.
int cellsFor(int bits) {
    return static_cast<int>((static_cast<long long>(bits) + kBitsInCell - 1) / kBitsInCell);
}

// ---- the typed-array body shared by integer and real arrays ----

int typedArraySize(const BaseArrayValue& a, int n, int elementSize) {
    const VunBitSet* mask = a.getNullMask();
    int maskSize = mask != nullptr ? 4 + 4 * cellsFor(mask->size()) : 0;
    return 10 + maskSize + elementSize * n;
}

// Writes the head up to the elements; answers where they start.
char* putTypedArrayHead(char* out, const BaseArrayValue& a, int n) {
    out = putListHead(out, a, n);
    const VunBitSet* mask = a.getNullMask();
    *out++ = mask != nullptr ? 1 : 0;
    if (mask == nullptr) return out;
    putPacket32(out, mask->size());
    out += 4;
    const unsigned* cells = mask->getData();
    for (int c = 0; c < cellsFor(mask->size()); ++c, out += 4)
        putPacket32(out, static_cast<int>(cells[c]));
    return out;
}

// What the head of a typed array holds.
struct TypedArrayHead {
    int sorted = 0;
    int count = 0;
    bool hasMask = false;
    VunBitSet mask;
};

// Reads the head; false when it is damaged or the elements cannot all be
// there.
bool takeTypedArrayHead(PacketReader& r, int version, int elementSize, TypedArrayHead& head) {
    r.take(kFrameHead);
    head.sorted = takeSortedMark(r, version);
    head.count = r.get32();
    int flag = r.get8();
    if (flag > 1) r.fail();
    head.hasMask = flag == 1;
    if (head.hasMask) {
        int bits = r.get32();
        int ncells = bits >= 0 ? cellsFor(bits) : -1;
        if (!countFits(r, ncells, 4)) return false;
        std::vector<unsigned> cells(ncells);
        for (int c = 0; c < ncells; ++c) cells[c] = static_cast<unsigned>(r.get32());
        // Bits past the end of the last cell are cleared.
        if (bits % kBitsInCell != 0) cells[ncells - 1] &= (1u << (bits % kBitsInCell)) - 1;
        head.mask = VunBitSet(bits, ncells, cells.data());
    }
    return r.ok() && countFits(r, head.count, elementSize);
}

}  // namespace

// ---- collection: named item packets ----

int CollectionValue::get_packet_size() {
    int size = 9;
    for (int i = 0; i < items->count; ++i) {
        int itemSize = nestedPacketSize(item(i));
        // An item without a packet form leaves the collection without one.
        if (itemSize == 0) return 0;
        size += static_cast<int>(std::strlen(nameAt(i))) + 1 + itemSize;
    }
    return size;
}

void CollectionValue::get_as_packet(char* out) {
    out = putListHead(out, *this, items->count);
    for (int i = 0; i < items->count; ++i) {
        const char* name = nameAt(i);
        size_t n = std::strlen(name) + 1;
        std::memcpy(out, name, n);
        out = putNestedPacket(out + n, item(i));
    }
}

int CollectionValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    int sorted = takeSortedMark(r, version);
    int count = r.get32();
    // Each item takes at least its name's NUL and a frame head.
    if (count > 0 && !countFits(r, count, 1 + kFrameHead)) return 0;
    for (int i = 0; i < count && r.ok(); ++i) {
        int length = 0;
        const char* name = r.text(length);
        ValueRef item(takeNestedPacket(r, magic, version));
        if (item.get() == nullptr || !holdsAsRead(item.get()) ||
            Insert(item.get(), name, -1, false) == 0)
            return 0;
    }
    if (!r.ok()) return 0;
    sortedMark = sorted;
    return r.used();
}

// ---- array of values: the element type, then the collection frame ----

bool CollectionValue::holdsAsRead(Value*) const { return true; }

bool ArrayValue::holdsAsRead(Value* item) const {
    return item->type() == VTNull || fitsElementType(item);
}

int ArrayValue::get_packet_size() {
    int body = CollectionValue::get_packet_size();
    return body > 0 ? kFrameHead + 4 + body : 0;
}

void ArrayValue::get_as_packet(char* out) {
    out = putFrameHead(out, *this);
    putPacket32(out, elementType);
    CollectionValue::get_as_packet(out + 4);
}

int ArrayValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    int element = r.get32();
    if (!r.ok() || element < 0 || element >= kClassTableSize) return 0;
    // The element type comes first, so the items are inserted as that type.
    elementType = static_cast<VType>(element);
    int body = CollectionValue::from_bin_packet(r.here(), r.remaining(), magic, version);
    if (body == 0 || r.take(body) == nullptr) return 0;
    return r.used();
}

// ---- integer array ----

int IarrayValue::get_packet_size() { return typedArraySize(*this, elements->size, 4); }

void IarrayValue::get_as_packet(char* out) {
    out = putTypedArrayHead(out, *this, elements->size);
    for (int i = 0; i < elements->size; ++i, out += 4) putPacket32(out, elements->data[i]);
}

int IarrayValue::from_bin_packet(char* in, int left, int, int version) {
    PacketReader r(in, left);
    TypedArrayHead head;
    if (!takeTypedArrayHead(r, version, 4, head)) return 0;
    auto* read = new Array<int>(head.count);
    for (int i = 0; i < head.count; ++i) read->data[i] = r.get32();
    delete elements;
    elements = read;
    setNullMask(head.hasMask ? &head.mask : nullptr);
    sortedMark = head.sorted;
    return r.used();
}

// ---- real array ----

int RarrayValue::get_packet_size() { return typedArraySize(*this, elements->size, 8); }

void RarrayValue::get_as_packet(char* out) {
    out = putTypedArrayHead(out, *this, elements->size);
    for (int i = 0; i < elements->size; ++i, out += 8) {
        uint64_t bits;
        std::memcpy(&bits, &elements->data[i], sizeof bits);
        putPacket64(out, bits);
    }
}

int RarrayValue::from_bin_packet(char* in, int left, int, int version) {
    PacketReader r(in, left);
    TypedArrayHead head;
    if (!takeTypedArrayHead(r, version, 8, head)) return 0;
    auto* read = new Array<double>(head.count);
    for (int i = 0; i < head.count; ++i) {
        uint64_t bits = r.get64();
        std::memcpy(&read->data[i], &bits, sizeof bits);
    }
    delete elements;
    elements = read;
    setNullMask(head.hasMask ? &head.mask : nullptr);
    sortedMark = head.sorted;
    return r.used();
}

// ---- string array: each text's length (-1 for null) and bytes ----

int SarrayValue::get_packet_size() {
    int size = 9;
    for (int i = 0; i < elements->size; ++i)
        size += 4 + (isNull(i) ? 0 : elements->data[i].length());
    return size;
}

void SarrayValue::get_as_packet(char* out) {
    out = putListHead(out, *this, elements->size);
    for (int i = 0; i < elements->size; ++i) {
        if (isNull(i)) {
            putPacket32(out, -1);
            out += 4;
            continue;
        }
        const VunString& text = elements->data[i];
        putPacket32(out, text.length());
        if (text.length() > 0) std::memcpy(out + 4, text.cs(), text.length());
        out += 4 + text.length();
    }
}

int SarrayValue::from_bin_packet(char* in, int left, int, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    int sorted = takeSortedMark(r, version);
    int count = r.get32();
    if (!countFits(r, count, 4)) return 0;
    auto read = std::make_unique<StringArray>(count);
    VunBitSet mask;
    for (int i = 0; i < count && r.ok(); ++i) {
        int n = r.get32();
        if (n == -1) {
            if (mask.isNull()) mask = VunBitSet(count, 0);
            mask.qSetBit(i);
            read->data[i] = VunString("");
            continue;
        }
        const char* bytes = n >= 0 ? r.take(n) : r.fail();
        if (bytes != nullptr) read->data[i] = VunString(bytes, n);
    }
    if (!r.ok()) return 0;
    delete elements;
    elements = read.release();
    setNullMask(mask.isNull() ? nullptr : &mask);
    sortedMark = sorted;
    return r.used();
}

// ---- logical array: bits per element, the bit sets, the names list ----

int LarrayValue::get_packet_size() {
    int size = 10;
    for (int i = 0; i < store.size; ++i) size += store.data[i]->get_packet_size();
    return size + 2 + (names != nullptr ? names->get_packet_size() : 0);
}

void LarrayValue::get_as_packet(char* out) {
    out = putFrameHead(out, *this);
    putPacket16(out, nBits);
    putPacket32(out + 2, store.size);
    out += 6;
    for (int i = 0; i < store.size; ++i) {
        store.data[i]->get_as_packet(out);
        out += store.data[i]->get_packet_size();
    }
    out[0] = names != nullptr ? 1 : 0;
    out[1] = 0;
    if (names != nullptr) names->get_as_packet(out + 2);
}

int LarrayValue::from_bin_packet(char* in, int left, int magic, int version) {
    PacketReader r(in, left);
    r.take(kFrameHead);
    int bits = r.get16();
    int sets = r.get32();
    // A one-bit array keeps at most one set; each set takes 8 bytes at least.
    if (bits < 1 || (bits == 1 && sets > 1) || !countFits(r, sets, 8)) return 0;
    std::vector<std::unique_ptr<VunBitSet>> read;
    read.reserve(sets);
    for (int i = 0; i < sets && r.ok(); ++i) {
        auto set = std::make_unique<VunBitSet>();
        int n = set->from_bin_packet(r.here(), r.remaining());
        if (n < 0 || (bits > 1 && set->size() != bits)) return 0;
        r.take(n);
        read.push_back(std::move(set));
    }
    ValueRef readNames;
    if (version >= 3) {
        const char* flag = r.take(2);
        if (flag != nullptr && (flag[0] != 0 || flag[1] != 0)) {
            // The names list is a string array frame naming every bit.
            if (r.has(2) && getPacket16(r.here()) != VTSarray) return 0;
            readNames = ValueRef(new SarrayValue(0, nullptr));
            int n = readNames.get()->from_bin_packet(r.here(), r.remaining(), magic, version);
            if (n == 0 || readNames.get()->size(0, 0) != bits) return 0;
            r.take(n);
        }
    }
    if (!r.ok()) return 0;
    clear();
    for (auto& set : read) store.insertAt(store.size, set.release());
    nBits = static_cast<short>(bits);
    if (readNames.get() != nullptr) {
        if (names != nullptr) names->release();
        names = readNames.get();
        names->addRef();
    }
    return r.used();
}
