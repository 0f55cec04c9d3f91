// The binary reader and writer and the skippable sections: every item is
// assembled or taken apart byte by byte in its byte order, so the encoding
// does not depend on the host's.
#include "base/ubinstream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/debug_env.h"

namespace {

template <int W>
std::uint64_t loadLE(const unsigned char* b) {
    std::uint64_t v = 0;
    for (int i = W - 1; i >= 0; --i) v = v << 8 | b[i];
    return v;
}

template <int W>
std::uint64_t loadBE(const unsigned char* b) {
    std::uint64_t v = 0;
    for (int i = 0; i < W; ++i) v = v << 8 | b[i];
    return v;
}

template <int W>
void storeLE(char* b, std::uint64_t v) {
    for (int i = 0; i < W; ++i) b[i] = static_cast<char>(v >> (8 * i));
}

template <int W>
void storeBE(char* b, std::uint64_t v) {
    for (int i = 0; i < W; ++i) b[i] = static_cast<char>(v >> (8 * (W - 1 - i)));
}

constexpr unsigned char kPackedNull = 0xF9;
constexpr int kLargestShortPacked = 120;

}  // namespace

// ---- IBinStream -----------------------------------------------------------

template <int W>
const unsigned char* IBinStream::take() {
    if (bytesLeft() < W) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(cursor_);
    cursor_ += W;
    return b;
}

template <int W, typename T>
bool IBinStream::readItem(T& v, bool bigEndian) {
    static_assert(W == sizeof(T));
    const unsigned char* b = take<W>();
    if (b == nullptr) return false;
    const std::uint64_t raw = bigEndian ? loadBE<W>(b) : loadLE<W>(b);
    if constexpr (std::is_floating_point_v<T>) {
        using Bits = std::conditional_t<W == 4, std::uint32_t, std::uint64_t>;
        v = std::bit_cast<T>(static_cast<Bits>(raw));
    } else {
        v = static_cast<T>(raw);  // the low W bytes, two's complement
    }
    return true;
}

bool IBinStream::read(bool& v) {
    unsigned char b;
    if (!read1(b)) return false;
    v = b != 0;
    return true;
}

bool IBinStream::read(long& v) {
    std::int32_t low;
    if (!readItem<4>(low, false)) return false;
    v = low;
    return true;
}

bool IBinStream::read(unsigned long& v) {
    std::uint32_t low;
    if (!readItem<4>(low, false)) return false;
    v = low;
    return true;
}

bool IBinStream::read1(signed char& v) { return readItem<1>(v, false); }
bool IBinStream::read1(unsigned char& v) { return readItem<1>(v, false); }
bool IBinStream::read2(short& v) { return readItem<2>(v, false); }
bool IBinStream::read2(unsigned short& v) { return readItem<2>(v, false); }
bool IBinStream::read4(int& v) { return readItem<4>(v, false); }
bool IBinStream::read4(unsigned int& v) { return readItem<4>(v, false); }
bool IBinStream::read4(float& v) { return readItem<4>(v, false); }
bool IBinStream::read8(long& v) { return readItem<8>(v, false); }
bool IBinStream::read8(unsigned long& v) { return readItem<8>(v, false); }
bool IBinStream::read8(double& v) { return readItem<8>(v, false); }
bool IBinStream::read4BE(int& v) { return readItem<4>(v, true); }
bool IBinStream::read4BE(unsigned int& v) { return readItem<4>(v, true); }

bool IBinStream::read3MoreBE(unsigned int& v) {
    VUN_CHECK_TEXT(nofReadBytes() - 1 >= 0, "nofReadBytes()>=0");
    --cursor_;
    return read4BE(v);
}

bool IBinStream::readPackedLength(int& n, bool* isNull) {
    unsigned char first;
    if (!read1(first)) return false;
    if (first > kPackedNull) return false;
    bool null = first == kPackedNull;
    if (null) {
        n = 0;
    } else if (first >= 0x80) {
        n = first & 0x7F;
    } else {
        unsigned int v;
        if (!read3MoreBE(v)) return false;
        n = static_cast<int>(v);  // below 2^31: the first byte is at most 0x7F
    }
    if (isNull != nullptr) *isNull = null;
    return true;
}

long IBinStream::sgetn(char* p, long n) {
    VUN_CHECK(n >= 0);
    long k = std::min(n, bytesLeft());
    if (k > 0) std::memcpy(p, cursor_, static_cast<size_t>(k));
    cursor_ += k;
    return k;
}

bool IBinStream::skip(long n) {
    if (n < 0 || n > bytesLeft()) return false;
    cursor_ += n;
    return true;
}

void IBinStream::endSectionAt(const char* p) {
    if (p < cursor_) spent_ = std::max(spent_, cursor_);
    cursor_ = p;
    end_ = p < spent_ ? p : start_ + length_;
}

// ---- OBinStream -----------------------------------------------------------

char OBinStream::buff_[16];

OBinStream::OBinStream() : data_(""), owned_(true) {}

OBinStream::OBinStream(char* buffer, int capacity) : owned_(false) {
    VUN_CHECK(capacity >= 0 && (buffer || !capacity));
    // A header of our own over the caller's memory; the destructor takes the
    // memory back out of it before the header is released.
    StrData* h = new StrData;
    h->buffer = buffer;
    h->refcount = 0;
    h->allocated = capacity;
    h->len = 0;
    h->option = 0;
    h->flags = 0;
    data_ = VunString(h);
}

OBinStream::~OBinStream() {
    if (owned_) return;
    VUN_CHECK_TEXT(data_.p->refcount == 1, "data_.p->numRef==1");
    data_.p->buffer = nullptr;
}

bool OBinStream::fitsFixedBuffer(long n) const {
    return data_.isUnlinked() && n <= data_.allocated() - nofWrittenBytes();
}

bool OBinStream::appendScratch(int n) {
    VUN_CHECK(owned_ || fitsFixedBuffer(n));
    data_.qAddBinary(buff_, n);
    return true;
}

template <int W>
bool OBinStream::appendLE(unsigned long v) {
    storeLE<W>(buff_, v);
    return appendScratch(W);
}

template <int W>
bool OBinStream::appendBE(unsigned long v) {
    storeBE<W>(buff_, v);
    return appendScratch(W);
}

bool OBinStream::write(bool v) {
    if (!owned_) {
        // The fixed buffer has no room for the terminator that append keeps.
        buff_[0] = v ? 1 : 0;
        return appendScratch(1);
    }
    data_.append(static_cast<char>(v ? 1 : 0));
    return true;
}

bool OBinStream::write(long v) { return appendLE<4>(static_cast<unsigned long>(v)); }
bool OBinStream::write(unsigned long v) { return appendLE<4>(v); }
bool OBinStream::write1(signed char v) { return appendLE<1>(static_cast<unsigned char>(v)); }
bool OBinStream::write1(unsigned char v) { return appendLE<1>(v); }
bool OBinStream::write2(short v) { return appendLE<2>(static_cast<unsigned short>(v)); }
bool OBinStream::write2(unsigned short v) { return appendLE<2>(v); }
bool OBinStream::write4(int v) { return appendLE<4>(static_cast<unsigned int>(v)); }
bool OBinStream::write4(unsigned int v) { return appendLE<4>(v); }
bool OBinStream::write4(float v) { return appendLE<4>(std::bit_cast<std::uint32_t>(v)); }
bool OBinStream::write8(long v) { return appendLE<8>(static_cast<unsigned long>(v)); }
bool OBinStream::write8(unsigned long v) { return appendLE<8>(v); }
bool OBinStream::write8(double v) { return appendLE<8>(std::bit_cast<std::uint64_t>(v)); }
bool OBinStream::write2BE(short v) { return appendBE<2>(static_cast<unsigned short>(v)); }
bool OBinStream::write4BE(int v) { return appendBE<4>(static_cast<unsigned int>(v)); }
bool OBinStream::write4BE(unsigned int v) { return appendBE<4>(v); }
bool OBinStream::write4BE(float v) { return appendBE<4>(std::bit_cast<std::uint32_t>(v)); }
bool OBinStream::write8BE(long v) { return appendBE<8>(static_cast<unsigned long>(v)); }
bool OBinStream::write8BE(double v) { return appendBE<8>(std::bit_cast<std::uint64_t>(v)); }

bool OBinStream::writePackedLength(int n) {
    VUN_CHECK(n >= 0);
    if (n <= kLargestShortPacked) return write1(static_cast<unsigned char>(0x80 | n));
    return write4BE(n);
}

bool OBinStream::writePackedNull() { return write1(kPackedNull); }

bool OBinStream::writeBytes(int n, const char* v) {
    VUN_CHECK(v || !n);
    VUN_CHECK(n >= 0);
    VUN_CHECK(owned_ || fitsFixedBuffer(n));
    data_.qAddBinary(v, n);
    return true;
}

bool OBinStream::writeCountedStringZ(const VunString& s) {
    // The NUL is written on its own: a string filled by the q forms (this
    // stream's own data among them) keeps no terminator.
    const int n = s.length();
    static const char nul = 0;
    return write4BE(n + 1) && writeBytes(n, s.cs()) && writeBytes(1, &nul);
}

template <int W>
bool OBinStream::modify(long pos, unsigned long v, bool bigEndian) {
    VUN_CHECK(pos >= 0 && pos + W <= nofWrittenBytes());
    // Unsharing would move a fixed buffer's bytes away from the caller.
    VUN_CHECK(owned_ || data_.isUnlinked());
    char* b = data_.chars() + pos;
    if (bigEndian) {
        storeBE<W>(b, v);
    } else {
        storeLE<W>(b, v);
    }
    return true;
}

bool OBinStream::modify1(long pos, unsigned char v) { return modify<1>(pos, v, false); }
bool OBinStream::modify2(long pos, unsigned short v) { return modify<2>(pos, v, false); }
bool OBinStream::modify4(long pos, unsigned int v) { return modify<4>(pos, v, false); }
bool OBinStream::modify8(long pos, unsigned long v) { return modify<8>(pos, v, false); }
bool OBinStream::modify4BE(long pos, unsigned int v) { return modify<4>(pos, v, true); }

// ---- Skippable sections -----------------------------------------------------

bool BinSizeTag::write8BeginChunk(OBinStream* o) {
    sizePos = o->nofWrittenBytes();
    if (!o->write8(0UL)) return false;
    fr = static_cast<unsigned long>(o->nofWrittenBytes());
    VUN_CHECK_TEXT(static_cast<unsigned long>(sizePos) + 8 == fr, "sizePos+8==fr");
    return true;
}

bool BinSizeTag::update8EndChunk(OBinStream* o) {
    const auto to = static_cast<unsigned long>(o->nofWrittenBytes());
    VUN_CHECK((to >= fr));
    return o->modify8(sizePos, to - fr);
}

BinSectionReader::BinSectionReader(IBinStream* in) : in_(in) {
    open_ = in->read8(size_);
    bodyStart_ = in->nofReadBytes();
}

bool BinSectionReader::fits() const {
    return open_ && size_ <= static_cast<unsigned long>(in_->length_ - bodyStart_);
}

bool BinSectionReader::finish() {
    const bool ok = fits();
    if (ok && !finished_) in_->endSectionAt(in_->start_ + bodyStart_ + size_);
    finished_ = true;
    return ok;
}
