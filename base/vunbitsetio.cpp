// The external forms of a bit set: the '0'/'1' mask and hexadecimal
// literals, the bracketed text form, the current and old binary forms and
// the fixed-layout packet. Readers of data that may come from files check
// every size against the input before they change the set.
#include "base/vunbitset.h"

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/ustream.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"

#include <bit>
#include <cctype>
#include <cstring>

namespace {

constexpr int kCellBits = VunBitSet::kBitsInCell;
// Selects at compile time between moving cell memory as raw bytes and going value by value; both
// branches give the same little-endian stream.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Rounds up: 0 bits need 0 cells, 32 need 1, 33 need 2. The parameter is long so that, where long
// is wider than int, adding 31 to a size near the int limit cannot overflow.
int cellsFor(long nbits) { return int((nbits + kCellBits - 1) / kCellBits); }

// Valid only for hexadecimal digits: any other character falls through to the last line and yields
// a meaningless number, so callers test with isxdigit first.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

void putLE32(char* p, unsigned v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(v >> (8 * k));
}

// Each byte goes through unsigned char before widening; where char is signed, a byte such as 0x80
// would otherwise sign-extend and set all the higher bits.
unsigned getLE32(const char* p) {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) v |= unsigned(static_cast<unsigned char>(p[k])) << (8 * k);
    return v;
}

// Reads `ncells` little-endian cells into `cells`; false when the input ends.
bool readCells(IBinStream* in, unsigned* cells, int ncells) {
    if constexpr (kLittleEndian) {
        const long bytes = 4L * ncells;
        return in->sgetn(reinterpret_cast<char*>(cells), bytes) == bytes;
    } else {
        for (int c = 0; c < ncells; ++c) {
            if (!in->read4(cells[c])) return false;
        }
        return true;
    }
}

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

const char* const kWhiteSpace = " \t\n\r\f\v";

}  // namespace

// ---- Literal texts ---------------------------------------------------------

VunBitSet VunBitSet::mask(const VunString& m) {
    int n = m.length();
    if (n > 0 && m[n - 1] == 'L') --n;
    VunBitSet r(n, 0);
    for (int i = 0; i < n; ++i) {
        if (m[i] == '0') continue;
        r.qSetBit(i);
        VUN_CHECK(m[i]=='0' || m[i]=='1');
    }
    return r;
}

VunBitSet* VunBitSet::fromMaskNew(const VunString& m) { return new VunBitSet(mask(m)); }

// "1F" gives 8 bits: F fills bits 0 to 3 and 1 sets bit 4, so cell 0 is 0x1F. Writing straight to
// the cells is allowed because r was just made and nobody shares its record, and OR-ing relies on
// the cells starting at zero.
VunBitSet VunBitSet::hex(const VunString& m) {
    const int len = m.length();
    VunBitSet r(4 * len, 0);
    const char* text = m.cs();
    // Nibble k is the k-th character from the end.
    int k = 0;
    for (int i = len - 1; i >= 0; --i, ++k) {
        VUN_CHECK_TEXT(std::isxdigit(static_cast<unsigned char>(text[i])), "isxdigit(*p)");
        r.data_->cells_[k / 8] |= unsigned(hexDigitValue(text[i])) << (4 * (k % 8));
    }
    VUN_CHECK_TEXT(k == len, "p==m.c_str()-1");
    return r;
}

// The digit order is the opposite of what hex() reads: the set made from "1F" comes out as "F1".
VunString VunBitSet::toHexString(int group, const VunString& sep) const {
    VUN_CHECK(group > 0);
    static const char kDigits[] = "0123456789ABCDEF";
    VunString s("");
    const int n = hexSize();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && i % group == 0) s += sep;
        s.append(kDigits[hexAt(i)]);
    }
    return s;
}

// ---- Bracketed text form -----------------------------------------------------

bool VunBitSet::printTo(UOStream* s, const char* sep, const char* opts) const {
    if (sep == nullptr) sep = "";
    bool brackets = true;
    bool withSize = true;
    readTextFormOptions(opts, brackets, withSize);
    if (brackets) {
        s->write("(");
        s->write(sep);
    }
    if (withSize) {
        s->write("[");
        s->write(size());
        s->write("]");
        s->write(sep);
    }
    // The stream belongs to the caller, so its number format is saved here and put back after the
    // cells. The size is written before the switch to hexadecimal.
    const int savedFlags = s->flags_;
    const char savedFill = s->fill_;
    s->flags_ = (savedFlags & ~UIOS::kBaseField) | UIOS::kHex | UIOS::kUpperDigits;
    s->fill_ = '0';
    const int n = cellSize();
    for (int c = 0; c < n; ++c) {
        s->width_ = 8;
        s->write(data_->cells_[c]);
        s->write(sep);
    }
    s->flags_ = savedFlags;
    s->fill_ = savedFill;
    if (brackets) s->write(")");
    return true;
}

VunString VunBitSet::toString(const char* sep, const char* opts) const {
    UOStrStream out;
    printTo(&out, sep, opts);
    return out.str_;
}

// A text without the bracketed size gets 32 bits for every word that
// received a digit, so that printTo with the 's' option reads back whole.
bool VunBitSet::readFrom(UIStream* s) {
    s->eatChars(kWhiteSpace);
    int c = s->get();
    if (c == '(') {
        s->eatChars(kWhiteSpace);
        c = s->get();
    }
    int n = 0;
    const bool sized = c == '[';
    if (sized) {
        s->ok_ = s->read(n);
        s->get();
    } else if (c != -1) {
        // Without a size part this character is already the first digit or the closing bracket, so
        // it goes back for the loop below. The end marker -1 is no character and cannot be put
        // back.
        s->putback(char(c));
    }
    s->eatChars(kWhiteSpace);
    GVector<unsigned int> words;
    unsigned word = 0;
    int digits = 0;
    int totalDigits = 0;
    for (c = s->get(); c != -1 && c != ')'; c = s->get()) {
        if (isBlank(c)) continue;
        if (!std::isxdigit(c)) return false;
        // The first digit of a word is its highest nibble, as printTo writes it. "00000005" gives
        // 5, while a short last word "5" gives 0x50000000.
        word |= unsigned(hexDigitValue(char(c))) << (4 * (7 - digits));
        ++totalDigits;
        if (++digits == 8) {
            words.append(word);
            word = 0;
            digits = 0;
        }
    }
    // Keeps a last word of fewer than 8 digits. After a complete word this adds a zero word, which
    // the copy below leaves out when the size does not reach it.
    words.append(word);
    // Nine digits are 36 bits, which round up to 2 cells and so to a size of 64.
    if (!sized) n = kCellBits * cellsFor(4L * totalDigits);
    if (n < 0 || cellsFor(n) > words.size()) return false;
    // The old contents are given up only here, after the last test that can fail, so bad text
    // leaves the set as it was. The characters read from the stream stay consumed.
    renew(n);
    const int used = cellSize();
    for (int i = 0; i < used; ++i) data_->cells_[i] = words[i];
    qClearRem_h();
    return true;
}

bool VunBitSet::fromString(const VunString& text) {
    UIStrStream in(text);
    return readFrom(&in);
}

// ---- Binary forms --------------------------------------------------------------

int VunBitSet::sizeBinary() const {
    if (isNull()) return 1;
    return byteSize() + (size() < 121 ? 1 : 4);
}

// Null and empty stay distinct here: null has its own mark, while an empty set is a packed length
// of 0 with no bytes after it.
bool VunBitSet::writeBinary(OBinStream* o) const {
    if (isNull()) return o->writePackedNull();
    return o->writePackedLength(size()) && writeDataAsBytes(o);
}

bool VunBitSet::writeDataAsBytes(OBinStream* o) const {
    const int nbytes = byteSize();
    if constexpr (kLittleEndian) {
        // Byte k of the set is byte k % 4 of cell k / 4 from the low end:
        // on a little-endian host that is the cells' own memory.
        return nbytes == 0 || o->writeBytes(nbytes, reinterpret_cast<const char*>(data_->cells_));
    } else {
        for (int k = 0; k < nbytes; ++k) {
            if (!o->write1(byteAt(k))) return false;
        }
        return true;
    }
}

// Overwrites the cells in place, so the caller must already have a private record whose size
// matches `nbytes`.
bool VunBitSet::readDataBytesInto(IBinStream* i, int nbytes) {
    if constexpr (kLittleEndian) {
        if (nbytes > 0 && i->sgetn(reinterpret_cast<char*>(data_->cells_), nbytes) != nbytes)
            return false;
    } else {
        for (int k = 0; k < nbytes; ++k) {
            unsigned char b = 0;
            if (!i->read1(b)) return false;
            qSetByteAt(k, b);
        }
    }
    // For 10 bits only 2 bytes are read, and the other 2 bytes of the cell may hold leftovers from
    // a new or resized record. They must be cleared to keep the bits above the size at 0.
    qClearRem_h();
    return true;
}

bool VunBitSet::readBinary(IBinStream* i) {
    int n = 0;
    bool isNullForm = false;
    if (!i->readPackedLength(n, &isNullForm)) return false;
    if (isNullForm) {
        release();
        return true;
    }
    const long nbytes = (long(n) + 7) / 8;
    // The claimed size is compared with the bytes left before anything is allocated or resized, so
    // a damaged length neither causes a huge allocation nor touches the set.
    if (n < 0 || nbytes > i->length() - i->nofReadBytes()) return false;
    if (data_ == nullptr) {
        data_ = BitSetDSO::make(n);
    } else {
        detach();
        if (n != data_->size_) qResize(n);
    }
    return readDataBytesInto(i, int(nbytes));
}

// The form carries no size, so the set must already have the size that was written. A null set
// reads nothing and succeeds.
bool VunBitSet::readDataAsBytes(IBinStream* i) {
    const int nbytes = byteSize();
    if (nbytes > i->length() - i->nofReadBytes()) return false;
    detach();
    return data_ == nullptr || readDataBytesInto(i, nbytes);
}

VunString VunBitSet::asBinString() const {
    OBinStream o;
    if (!writeBinary(&o)) return VunString();
    return o.data();
}

// The buffer must hold exactly one set: the second check rejects bytes left over after it.
bool VunBitSet::fromBinString(const VunString& buf) {
    IBinStream i(buf);
    const long fr = i.nofReadBytes();
    const bool ok = readBinary(&i);
    VUN_CHECK_TEXT(ok, "(readBinary(&i))");
    VUN_CHECK_TEXT(i.nofReadBytes() - fr == buf.length(), "(i.nofReadBytes()-fr==buf.length())");
    return true;
}

// A null set is written as size 0 with 0 cells, just like an empty one, so it reads back as an
// empty set that is not null.
bool VunBitSet::writeBinary_old(OBinStream* o) const {
    const int ncells = cellSize();
    if (!o->write4(size()) || !o->write4(ncells)) return false;
    for (int c = 0; c < ncells; ++c) {
        if (!o->write4(data_->cells_[c])) return false;
    }
    return true;
}

bool VunBitSet::readBinary_old(IBinStream* i) {
    int n = 0;
    int ncells = 0;
    if (!i->read4(n) || !i->read4(ncells)) return false;
    // More cells than the size needs are accepted and kept as capacity. Since cellsFor(n) is not
    // negative, the middle test also rules out a negative cell count.
    if (n < 0 || ncells < cellsFor(n) || 4L * ncells > i->length() - i->nofReadBytes())
        return false;
    BitSetDSO* d = BitSetDSO::makeWithCapacity(n, ncells);
    if (ncells > 0) std::memset(d->cells_, 0, 4 * size_t(ncells));
    VunBitSet fresh;
    // `fresh` owns the record from here on, so the early return on a short read frees it and
    // leaves this set untouched.
    fresh.data_ = d;
    if (!readCells(i, d->cells_, ncells)) return false;
    fresh.qClearRem_h();
    *this = std::move(fresh);
    return true;
}

// ---- Packet ---------------------------------------------------------------------

int VunBitSet::get_packet_size() const { return 8 + 4 * cellSize(); }

// `buf` must have room for get_packet_size() bytes; 40 bits take 8 + 2 * 4 = 16.
void VunBitSet::get_as_packet(char* buf) const {
    const int ncells = cellSize();
    putLE32(buf, unsigned(size()));
    putLE32(buf + 4, unsigned(ncells));
    for (int c = 0; c < ncells; ++c) putLE32(buf + 8 + 4 * c, data_->cells_[c]);
}

// `len` may exceed the packet, so packets can lie one after another: the returned count tells the
// caller where the next one starts.
int VunBitSet::from_bin_packet(const char* buf, int len) {
    if (len < 8) return -1;
    const int n = int(getLE32(buf));
    const int ncells = int(getLE32(buf + 4));
    if (n < 0 || ncells < cellsFor(n) || 8L + 4L * ncells > len) return -1;
    VunBitSet fresh;
    // These cells come uninitialised, so the loop has to fill all `ncells` of them, including any
    // beyond what the size needs.
    unsigned* cells = fresh.qCreate_h(n, ncells);
    for (int c = 0; c < ncells; ++c) cells[c] = getLE32(buf + 8 + 4 * c);
    fresh.qClearRem_h();
    *this = std::move(fresh);
    return 8 + 4 * ncells;
}
