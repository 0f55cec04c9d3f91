// The item compressor: analysis of the distinct items, code lengths, the
// writers of both methods and the bounded decoder.
#include "containers/memcompress.h"

#include "base/debug_env.h"
#include "containers/ugvector.h"
#include "containers/vunmap.h"
#include "containers/vunsort.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>

template class GVector<HuffNode>;
template class GVector<UniqRecord>;

// The private state of one analysis.
class MemCompressor {
public:
    VunMap<MemorySegment, int> map;  // item bytes -> index + 1 into uniq
    GVector<UniqRecord> uniq;        // distinct items in order of first appearance
    GVector<HuffNode> huff;          // (index, count) in symbol order
    GVector<int> lengths;            // code length of each symbol
    GVector<int> itemIndex;          // index into uniq of each input item
    size_t itemSize = 0;
    size_t step = 0;
    size_t endianGroup = 1;
    int n = 0;
    const char* data = nullptr;
    // On a big-endian host with groups of several bytes: the input with its
    // groups reordered to little-endian, which `data` then points to.
    std::vector<char> normalized;
    double entropy = -1;  // bits per item; negative when not computed
    int64_t totalBits = 0;
};

namespace {

constexpr bool kBigEndianHost = std::endian::native == std::endian::big;

// Copies one item; on a big-endian host the bytes of every group of
// `group` bytes are reversed (little-endian groups <-> host order).
void copyItem(char* dst, const char* src, size_t itemSize, size_t group) {
    if (!kBigEndianHost || group == 1) {
        std::memcpy(dst, src, itemSize);
        return;
    }
    size_t k = 0;
    for (; k + group <= itemSize; k += group)
        for (size_t b = 0; b < group; ++b) dst[k + b] = src[k + group - 1 - b];
    std::memcpy(dst + k, src + k, itemSize - k);
}

// Bytes of the count of codes of length `len` in the header.
int countWidth(int len) { return len <= 7 ? 1 : len <= 15 ? 2 : 4; }

// Minimum-redundancy code lengths in place (Moffat and Katajainen): `a`
// holds n weights in non-decreasing order and receives the code lengths,
// non-increasing. Ties between a leaf and an internal node go to the leaf.
void calcCodeLengths(int* a, int n) {
    if (n == 0) return;
    if (n == 1) {
        a[0] = 0;
        return;
    }
    // Phase 1: pair the two smallest, leaving parent pointers in place.
    a[0] += a[1];
    int root = 0;
    int leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = next;
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = next;
        } else {
            a[next] += a[leaf++];
        }
    }
    // Phase 2: parent pointers to internal depths.
    a[n - 2] = 0;
    for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    // Phase 3: internal depths to leaf depths.
    int avbl = 1;
    int used = 0;
    int depth = 0;
    root = n - 2;
    int next = n - 1;
    while (avbl > 0) {
        while (root >= 0 && a[root] == depth) {
            ++used;
            --root;
        }
        while (avbl > used) {
            a[next--] = depth;
            --avbl;
        }
        avbl = 2 * used;
        ++depth;
        used = 0;
    }
}

// Writes bits most significant first into a byte buffer.
class BitWriter {
public:
    explicit BitWriter(unsigned char* out) : out_(out) {}
    void put(unsigned code, int len) {
        acc_ = (acc_ << len) | code;
        bits_ += len;
        while (bits_ >= 8) {
            bits_ -= 8;
            *out_++ = static_cast<unsigned char>(acc_ >> bits_);
        }
    }
    // Pads the last byte with 0 bits; returns the end of the output.
    unsigned char* finish() {
        if (bits_ > 0) *out_++ = static_cast<unsigned char>(acc_ << (8 - bits_));
        bits_ = 0;
        return out_;
    }

private:
    unsigned char* out_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// The code tables of method 1 read from a header: for each length L the
// first code, the count and the symbols of longer codes.
struct CodeTable {
    int maxLen = 0;
    int64_t count[MemCompress::kMaxCodeLen + 1] = {};
    int64_t first[MemCompress::kMaxCodeLen + 1] = {};
    int64_t before[MemCompress::kMaxCodeLen + 1] = {};
    int64_t nUniq = 0;
    int minLen = 0;

    // Reads the counts from `p` (at most `left` bytes); false when they do
    // not fit or do not make a complete code set. `used` receives the bytes
    // read.
    bool read(const unsigned char* p, int64_t left, int64_t& used) {
        used = 0;
        int64_t code = 0;
        for (int len = maxLen; len >= 1; --len) {
            const int w = countWidth(len);
            if (left - used < w) return false;
            uint64_t c = 0;
            for (int b = 0; b < w; ++b) c |= uint64_t(p[used + b]) << (8 * b);
            used += w;
            count[len] = int64_t(c);
            before[len] = nUniq;
            first[len] = code;
            nUniq += count[len];
            if (count[len] > 0) minLen = len;
            // The codes of this length must fit in it, and the set must have
            // no hole: the next shorter length starts at half the end.
            if (code + count[len] > (int64_t(1) << len)) return false;
            if (((code + count[len]) & 1) != 0) return false;
            code = (code + count[len]) / 2;
        }
        return code == 1;
    }
};

// Reads codes most significant bit first from a bounded byte buffer.
class BitReader {
public:
    BitReader(const unsigned char* p, int64_t len) : p_(p), left_(len) {}
    // The next 32 bits, left-aligned; bits past the end read as 0.
    uint32_t window() {
        while (bits_ <= 24 && left_ > 0) {
            acc_ |= uint64_t(*p_++) << (56 - bits_);
            bits_ += 8;
            --left_;
        }
        return static_cast<uint32_t>(acc_ >> 32);
    }
    // Consumes `len` bits; false when they run past the end.
    bool skip(int len) {
        if (len > bits_) return false;
        acc_ <<= len;
        bits_ -= len;
        return true;
    }

private:
    const unsigned char* p_;
    int64_t left_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

bool sameItem(const char* a, const char* b, size_t itemSize) {
    return std::memcmp(a, b, itemSize) == 0;
}

// Method 1 after its first two bytes: `p` holds `left` bytes.
bool decodeCoded(const unsigned char* p, int64_t left, int maxLen, int n, char* dst,
                 size_t itemSize, size_t step, size_t group) {
    CodeTable t;
    t.maxLen = maxLen;
    int64_t used = 0;
    if (!t.read(p, left, used)) return false;
    if (t.nUniq < 1 || t.nUniq > n) return false;
    if (uint64_t(left - used) < uint64_t(t.nUniq) * itemSize) return false;
    GVector<void const*> items(int(t.nUniq));
    for (int k = 0; k < int(t.nUniq); ++k) items.qRefAt(k) = p + used + k * itemSize;
    used += t.nUniq * int64_t(itemSize);
    BitReader bits(p + used, left - used);
    int64_t totalBits = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t w = bits.window();
        int len = t.minLen;
        for (; len <= maxLen; ++len)
            if (t.count[len] > 0 && (w >> (32 - len)) >= uint64_t(t.first[len])) break;
        if (len > maxLen || !bits.skip(len)) return false;
        const int64_t symbol = t.before[len] + ((w >> (32 - len)) - t.first[len]);
        if (symbol >= t.nUniq) return false;
        copyItem(dst + i * step, static_cast<const char*>(items[int(symbol)]), itemSize, group);
        totalBits += len;
    }
    // The stream must end exactly after the byte of the last code.
    const int64_t streamBytes = (totalBits + 7) / 8;
    return streamBytes == left - used;
}

}  // namespace

// ---- Analysis -----------------------------------------------------------------------

MemCompress::MemCompress() = default;
MemCompress::~MemCompress() = default;

void MemCompress::clear() { c_.reset(); }

int MemCompress::sizeBinaryLengthHeaderUniqs24(int maxCodeLen) {
    int size = 2;
    for (int len = 1; len <= maxCodeLen; ++len) size += countWidth(len);
    return size;
}

int64_t MemCompress::uncompressedSize() const {
    return c_ ? int64_t(c_->n) * int64_t(c_->itemSize) + 1 : 0;
}

bool MemCompress::hasCodes() const { return c_ && maxCodeLen_ <= kMaxCodeLen; }

bool MemCompress::setData(int n, const void* data, size_t itemSize, size_t step,
                          size_t endianGroup) {
    VUN_CHECK(n > 0);
    VUN_CHECK(itemSize > 0);
    VUN_CHECK(MemCompress::isSupportedEndianGroup(endianGroup));
    c_ = std::make_unique<MemCompressor>();
    MemCompressor& c = *c_;
    c.n = n;
    c.itemSize = itemSize;
    c.step = step == 0 ? itemSize : step;
    c.endianGroup = endianGroup;
    c.data = static_cast<const char*>(data);
    if (kBigEndianHost && endianGroup > 1) {
        c.normalized.resize(size_t(n) * itemSize);
        for (int i = 0; i < n; ++i)
            copyItem(&c.normalized[i * itemSize], c.data + i * c.step, itemSize, endianGroup);
        c.data = c.normalized.data();
        c.step = itemSize;
    }

    // Distinct items, numbered in order of first appearance.
    c.itemIndex.uResize(n);
    int* index = c.itemIndex.refData();
    for (int i = 0; i < n; ++i) {
        const char* item = c.data + size_t(i) * c.step;
        int& slot = c.map[MemorySegment{item, itemSize}];
        if (slot == 0) {
            if (c.uniq.size() == kMaxUniq) return false;
            c.uniq.append(UniqRecord{1, item, 0, 0});
            slot = c.uniq.size();
        } else {
            ++c.uniq.r(slot - 1).count;
        }
        index[i] = slot - 1;
    }

    // Symbol order: map order, sorted by count.
    const int nUniq = c.uniq.size();
    c.huff.reserve(nUniq);
    for (auto it = c.map.begin(); it != c.map.end(); it.inc())
        c.huff.append(HuffNode{it.value() - 1, c.uniq[it.value() - 1].count});
    if (nUniq > 1) vunSort(c.huff.refData(), 0, nUniq - 1, VunAscendingOrder);

    if (flags_ & 1) {
        double e = 0;
        for (int k = 0; k < nUniq; ++k) {
            const double p = double(c.huff[k].count) / n;
            e -= p * std::log2(p);
        }
        c.entropy = e;
    }

    c.lengths.uResize(nUniq);
    int* len = c.lengths.refData();
    for (int k = 0; k < nUniq; ++k) len[k] = c.huff[k].count;
    calcCodeLengths(len, nUniq);
    maxCodeLen_ = len[0];
    c.totalBits = 0;
    for (int k = 0; k < nUniq; ++k) c.totalBits += int64_t(len[k]) * c.huff[k].count;
    headerSize_ = sizeBinaryLengthHeaderUniqs24(maxCodeLen_) + int64_t(nUniq) * int64_t(itemSize);
    compressedSize_ = headerSize_ + (c.totalBits + 7) / 8;

    // Self-check: the coded form decodes to the input.
    if (hasCodes()) {
        std::vector<char> scratch(static_cast<size_t>(compressedSize_));
        writeCompressed(scratch.data());
        std::vector<char> back(size_t(n - 1) * c.step + itemSize);
        VUN_CHECK(decompress(scratch.data(), n, back.data(), itemSize, c.step, 1,
                             int64_t(scratch.size()), c.data));
    }
    return true;
}

// ---- Writers --------------------------------------------------------------------------

bool MemCompress::writeUncompressed(char* km) const {
    const MemCompressor& c = *c_;
    *km++ = 0;
    for (int i = 0; i < c.n; ++i)
        copyItem(km + size_t(i) * c.itemSize, c.data + size_t(i) * c.step, c.itemSize, 1);
    return true;
}

bool MemCompress::writeCompressed(char* km) const {
    VUN_CHECK(hasCodes());
    MemCompressor& c = *c_;
    unsigned char* out = reinterpret_cast<unsigned char*>(km);
    unsigned char* const start = out;
    const int nUniq = c.uniq.size();
    *out++ = 1;
    *out++ = static_cast<unsigned char>(maxCodeLen_);
    // Canonical codes by symbol order; the counts of each length, longest
    // first, lengths without codes counting 0.
    unsigned code = 0;
    int k = 0;
    for (int len = maxCodeLen_; len >= 1; --len) {
        uint32_t count = 0;
        for (; k < nUniq && c.lengths[k] == len; ++k, ++count) {
            if (k > 0) code = (code + 1) >> (c.lengths[k - 1] - len);
            UniqRecord& u = c.uniq.r(c.huff[k].index);
            u.code = code;
            u.codeLen = len;
        }
        for (int b = 0; b < countWidth(len); ++b)
            *out++ = static_cast<unsigned char>(count >> (8 * b));
    }
    for (int s = 0; s < nUniq; ++s) {
        std::memcpy(out, c.uniq[c.huff[s].index].item, c.itemSize);
        out += c.itemSize;
    }
    if (maxCodeLen_ > 0) {
        BitWriter bits(out);
        const int* index = c.itemIndex.getData();
        for (int i = 0; i < c.n; ++i) {
            const UniqRecord& u = c.uniq[index[i]];
            bits.put(u.code, u.codeLen);
        }
        out = bits.finish();
    }
    VUN_CHECK(out - start == compressedSize_);
    return true;
}

VunString MemCompress::statistics() const {
    VunString s("");
    const double entropy = c_ ? c_->entropy : -1;
    if (entropy >= 0)
        s += VunString::printf("Entropy                 = %.2f bits.\n", entropy);
    else
        s += "Entropy unknown.\n";
    const double perItem = c_ && c_->n > 0 ? double(c_->totalBits) / c_->n : 0;
    s += VunString::printf("Minimum-redundancy code = %.2f bits.\n", perItem);
    if (entropy > 1e-10)
        s += VunString::printf("Inefficency             = %5.2f%%.\n",
                               (perItem / entropy - 1) * 100);
    return s;
}

// ---- The two entry points ----------------------------------------------------------------

VunString MemCompress::compress(int n, const void* data, size_t itemSize, size_t step,
                                size_t unifyEndianBy) {
    VUN_CHECK(itemSize > 0);
    VUN_CHECK(MemCompress::isSupportedEndianGroup(unifyEndianBy));
    if (n <= 0) return VunString("");
    MemCompress mc;
    mc.flags_ = 1;
    if (!mc.setData(n, data, itemSize, step, unifyEndianBy)) return VunString();
    const bool coded = mc.hasCodes() && mc.compressedSize() < mc.uncompressedSize();
    const int64_t size = coded ? mc.compressedSize() : mc.uncompressedSize();
    if (size > INT_MAX) return VunString();
    VunString out(int(size), '\0');
    char* km = out.chars();
    if (coded)
        mc.writeCompressed(km);
    else
        mc.writeUncompressed(km);
    return out;
}

int64_t MemCompress::describedItems(const void* src, int64_t srcLen, size_t itemSize) {
    if (srcLen < 2 || itemSize == 0) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(src);
    if (p[0] == 0) return (srcLen - 1) / int64_t(itemSize);
    if (p[0] != 1 || p[1] > kMaxCodeLen) return 0;
    if (p[1] == 0) return INT64_MAX;
    // Every coded item takes at least one bit of what follows the header.
    return 8 * (srcLen - 2);
}

bool MemCompress::decompress(const VunString& packed, int n, void* dst, size_t itemSize,
                             size_t step, size_t unifyEndianBy) {
    if (n == 0) return true;
    return decompress(packed.cs(), n, dst, itemSize, step, unifyEndianBy, packed.length());
}

bool MemCompress::decompress(const void* src, int n, void* dst, size_t itemSize, size_t step,
                             size_t unifyEndianBy, int64_t srcLen, const void* test) {
    VUN_CHECK(itemSize > 0);
    VUN_CHECK(MemCompress::isSupportedEndianGroup(unifyEndianBy));
    if (n == 0) return true;
    if (n < 0 || srcLen < 2) return false;
    if (step == 0) step = itemSize;
    const unsigned char* p = static_cast<const unsigned char*>(src);
    char* out = static_cast<char*>(dst);
    bool ok = false;
    if (p[0] == 0) {
        if (uint64_t(srcLen - 1) != uint64_t(n) * itemSize) return false;
        for (int i = 0; i < n; ++i)
            copyItem(out + size_t(i) * step,
                     reinterpret_cast<const char*>(p + 1) + size_t(i) * itemSize, itemSize,
                     unifyEndianBy);
        ok = true;
    } else if (p[0] == 1) {
        const int maxLen = p[1];
        if (maxLen > kMaxCodeLen) return false;
        if (maxLen == 0) {
            if (uint64_t(srcLen - 2) != itemSize) return false;
            for (int i = 0; i < n; ++i)
                copyItem(out + size_t(i) * step, reinterpret_cast<const char*>(p + 2), itemSize,
                         unifyEndianBy);
            ok = true;
        } else {
            ok = decodeCoded(p + 2, srcLen - 2, maxLen, n, out, itemSize, step, unifyEndianBy);
        }
    }
    if (!ok || test == nullptr) return ok;
    const char* t = static_cast<const char*>(test);
    for (int i = 0; i < n; ++i)
        if (!sameItem(out + size_t(i) * step, t + size_t(i) * step, itemSize)) return false;
    return step != itemSize || std::memcmp(out, t, size_t(n) * itemSize) == 0;
}
