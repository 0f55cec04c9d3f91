// The bit set core: records, sharing, bit access, set algebra, counting,
// search, and insertion and removal of bit ranges. Whole 32-bit cells are
// processed wherever a range allows.
#include "base/vunbitset.h"

#include "base/debug_env.h"
#include "base/misc.h"
#include "containers/ugvector.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Stores a bit set as 32-bit cells in a reference-counted record, bit 0 being the lowest bit of
// cell 0. Copies of a VunBitSet share one record; a changing method first calls detach, which
// gives the handle its own copy when others hold the record too. The low-level writers such as
// qSetBit, qSetFromTo and qGrow do not detach, so their caller must have done so. Bits past the
// size in the last used cell have to be 0, because comparing, counting and searching work on whole
// cells; isCorrect tests this and qClearRem_h restores it.
constexpr int kCellBits = VunBitSet::kBitsInCell;

// Rounds up in long, so that sizes near the int limit do not overflow: 0 bits need 0 cells, 32
// need 1 and 33 need 2.
int cellsFor(int nbits) { return int((long(nbits) + kCellBits - 1) / kCellBits); }

unsigned* allocCells(int ncells) {
    // An empty set has a null cell pointer. Returning early also keeps a null result of malloc(0)
    // from being taken for a failure.
    if (ncells == 0) return nullptr;
    auto* cells = static_cast<unsigned*>(std::malloc(sizeof(unsigned) * size_t(ncells)));
    if (cells == nullptr) throw std::bad_alloc();
    return cells;
}

// The low `bits` bits set (bits from 0 to 32).
unsigned lowMask(int bits) { return bits >= kCellBits ? ~0u : (1u << bits) - 1u; }

// The 32 bits starting at bit `pos` of the `ncells` cells; bits past the
// cells read as 0.
unsigned bitsFrom(const unsigned* cells, int ncells, long pos) {
    const long c = pos / kCellBits;
    const int shift = int(pos % kCellBits);
    if (c >= ncells) return 0;
    // Two neighbouring cells are joined into one 64-bit window, so that a shift of 0 to 31 still
    // leaves 32 wanted bits. For pos 40 the window is cells 1 and 2, shifted by 8.
    unsigned long window = cells[c];
    if (c + 1 < ncells) window |= static_cast<unsigned long>(cells[c + 1]) << kCellBits;
    return static_cast<unsigned>(window >> shift);
}

int cellWeight(unsigned v) {
    // Adds the table's counts for the four bytes: 0x0107 gives 3 for the byte 07 and 1 for the
    // byte 01, together 4.
    return lookup_char_nbits[v & 0xFF] + lookup_char_nbits[(v >> 8) & 0xFF] +
           lookup_char_nbits[(v >> 16) & 0xFF] + lookup_char_nbits[v >> 24];
}

// Position of the k-th (from 1) set bit of `v`, which holds at least k.
int kthSetBit(unsigned v, int k) {
    // Counts k down at each set bit from the lowest: for binary 10110 and k = 2 it passes bit 1
    // and returns 2.
    for (int b = 0; b < kCellBits; ++b) {
        if ((v >> b) & 1u) {
            if (--k == 0) return b;
        }
    }
    return -1;
}

}  // namespace

// Entry i is the number of set bits in the byte i. Each macro level prefixes two more bits, which
// add 0, 1, 1 or 2 to the count, so four levels give the 256 entries; VUN_B2(0) is 0, 1, 1, 2 for
// the values 0 to 3.
const unsigned char lookup_char_nbits[256] = {
#define VUN_B2(n) n, n + 1, n + 1, n + 2
#define VUN_B4(n) VUN_B2(n), VUN_B2(n + 1), VUN_B2(n + 1), VUN_B2(n + 2)
#define VUN_B6(n) VUN_B4(n), VUN_B4(n + 1), VUN_B4(n + 1), VUN_B4(n + 2)
    VUN_B6(0), VUN_B6(1), VUN_B6(1), VUN_B6(2)
#undef VUN_B6
#undef VUN_B4
#undef VUN_B2
};

// ---- BitSetDSO ------------------------------------------------------------

BitSetDSO* BitSetDSO::make(int n) {
    VUN_CHECK(n>=0);
    // The cells come from malloc and hold arbitrary bits; the caller must fill or clear them
    // before they are read.
    return makeWithCapacity(n, cellsFor(n));
}

// The record and its cells are two malloc blocks, and no constructor runs, so each field is set by
// hand. The count starts at 1 for the handle that receives the record. The caller must pass enough
// cells for nbits, as this is not checked here.
BitSetDSO* BitSetDSO::makeWithCapacity(int nbits, int ncells) {
    auto* d = static_cast<BitSetDSO*>(std::malloc(sizeof(BitSetDSO)));
    if (d == nullptr) throw std::bad_alloc();
    try {
        d->cells_ = allocCells(ncells);
    } catch (...) {
        // Without this the record would leak when the cells cannot be allocated.
        std::free(d);
        throw;
    }
    d->size_ = nbits;
    d->alloc_ = ncells;
    d->flags_ = 0;
    d->nref_ = 1;
    NewDynamicObject(1, "bitset");
    return d;
}

// Does not look at the reference count: release calls it only for the last holder. The call to
// DeleteDynamicObject pairs with the NewDynamicObject made at creation.
void BitSetDSO::destroy(BitSetDSO* d) {
    DeleteDynamicObject(1, "bitset");
    std::free(d->cells_);
    std::free(d);
}

BitSetDSO* BitSetDSO::makeCopy() const {
    BitSetDSO* d = make(size_);
    // The copy has just the cells its size needs, so spare capacity of the source is not carried
    // over. The flags start at 0 again and the count at 1.
    if (d->alloc_ > 0) std::memcpy(d->cells_, cells_, sizeof(unsigned) * size_t(d->alloc_));
    return d;
}

// Raises the capacity only: it does not shrink, leaves size_ as it is and does not clear the added
// cells. Growing by at least half keeps repeated small growths cheap: with 4 cells and 130 bits
// wanted, 5 are needed but 4 + 2 + 1 = 7 are allocated.
void BitSetDSO::reallocate(int newsize) {
    VUN_CHECK(newsize >= 0);
    const int needed = cellsFor(newsize);
    if (alloc_ >= needed) return;
    const long grown = long(alloc_) + alloc_ / 2 + 1;
    const int ncells = needed > grown ? needed : int(grown);
    // The result goes to a local first, so that cells_ still points to the old block when realloc
    // fails and the exception leaves the record usable.
    auto* cells = static_cast<unsigned*>(std::realloc(cells_, sizeof(unsigned) * size_t(ncells)));
    if (cells == nullptr) throw std::bad_alloc();
    cells_ = cells;
    alloc_ = ncells;
}

// ---- Construction, sharing ------------------------------------------------

VunBitSet::VunBitSet(const VunBitSet& b) noexcept : data_(b.data_) {
    if (data_) {
        ++data_->nref_;
        PrintNofRefs(data_->nref_);
    }
}

// The bits are not initialised, apart from a partly used last cell, which is zeroed. With n = 40
// cell 1 is 0 and cell 0 is arbitrary until the caller writes it.
VunBitSet::VunBitSet(int n) : data_(nullptr) { qCreate_h(n); }

VunBitSet::VunBitSet(int n, int fillc) : data_(nullptr) {
    VUN_CHECK(fillc==0 || fillc==1);
    data_ = BitSetDSO::make(n);
    setAll(fillc == 1);
    VUN_CHECK(isUnlinked());
}

// The cells are copied as they stand, without clearing bits past n. They must already be 0 there,
// and ncells must cover n.
VunBitSet::VunBitSet(int n, int ncells, const unsigned* cells) : data_(nullptr) {
    unsigned* dst = qCreate_h(n, ncells);
    if (ncells > 0) std::memcpy(dst, cells, sizeof(unsigned) * size_t(ncells));
}

VunBitSet& VunBitSet::operator=(const VunBitSet& b) noexcept {
    // Covers self-assignment and also two handles that already share the record; in both cases the
    // count is right as it is.
    if (data_ == b.data_) return *this;
    release();
    data_ = b.data_;
    if (data_) {
        ++data_->nref_;
        PrintNofRefs(data_->nref_);
    }
    return *this;
}

VunBitSet& VunBitSet::operator=(VunBitSet&& b) noexcept {
    // Compares the handles, not the records. When both share one record with count 2, release
    // lowers it to 1 and b's share moves here, so the count stays right.
    if (this != &b) {
        release();
        data_ = b.data_;
        b.data_ = nullptr;
    }
    return *this;
}

void VunBitSet::release() {
    if (data_ == nullptr) return;
    if (data_->nref_ <= 1) {
        BitSetDSO::destroy(data_);
    } else {
        --data_->nref_;
        PrintNofRefs(data_->nref_);
    }
    data_ = nullptr;
}

// The copy is made before the old count is lowered, so an exception from the allocation leaves
// this handle's share intact. A cell pointer fetched before this call may belong to the other
// holders' record afterwards, so methods fetch it after detaching.
void VunBitSet::detach() {
    if (data_ == nullptr || data_->nref_ == 1) return;
    BitSetDSO* copy = data_->makeCopy();
    --data_->nref_;
    PrintNofRefs(data_->nref_);
    data_ = copy;
}

void VunBitSet::renew(int n) {
    // The new record is complete before the old one is released; if the allocation throws, the set
    // keeps its contents.
    BitSetDSO* d = BitSetDSO::make(n);
    if (d->alloc_ > 0) std::memset(d->cells_, 0, sizeof(unsigned) * size_t(d->alloc_));
    release();
    data_ = d;
}

VunBitSet VunBitSet::fromMask(int mask, short n, bool reverse) {
    // n = -1 stands for all 32 bits. Only one cell is passed on, so n may not exceed 32, and
    // without `reverse` the mask must have no bits at n or above.
    const int nbits = n == -1 ? kCellBits : n;
    unsigned cell = static_cast<unsigned>(mask);
    if (reverse) cell = rev_bits(cell, nbits);
    return VunBitSet(nbits, 1, &cell);
}

VunBitSet* VunBitSet::fromMaskNew(int mask, short n, bool reverse) {
    return new VunBitSet(fromMask(mask, n, reverse));
}

// Mirrors the low n bits, so bit 0 changes places with bit n - 1, and drops the bits above: the
// value 1 with n = 4 gives 8.
unsigned VunBitSet::rev_bits(unsigned value, int n) {
    unsigned r = 0;
    for (int i = 0; i < n && i < kCellBits; ++i) {
        if ((value >> (n - 1 - i)) & 1u) r |= 1u << i;
    }
    return r;
}

void VunBitSet::qCreate_h(int n) {
    VUN_CHECK(!data_);
    data_ = BitSetDSO::make(n);
    // Clears the bits past the size before anything is written. When n is a multiple of 32 there
    // is no cell n / 32, hence the test.
    if (n % kCellBits != 0) data_->cells_[n / kCellBits] = 0;
}

unsigned* VunBitSet::qCreate_h(int n, int ncells) {
    VUN_CHECK(!data_);
    data_ = BitSetDSO::makeWithCapacity(n, ncells);
    return data_->cells_;
}

unsigned* VunBitSet::refData() {
    VUN_CHECK((data_));
    // Detaching first keeps writes through the returned pointer from showing up in other sets. The
    // writer must leave the bits past the size at 0.
    detach();
    return data_->cells_;
}

bool VunBitSet::isCorrect() const {
    if (data_ == nullptr || data_->size_ % kCellBits == 0) return true;
    const unsigned last = data_->cells_[data_->size_ / kCellBits];
    return (last & ~lowMask(data_->size_ % kCellBits)) == 0;
}

void VunBitSet::qClearRem_h() {
    if (data_ == nullptr || data_->size_ % kCellBits == 0) return;
    // For a size of 40 this keeps the low 8 bits of cell 1.
    data_->cells_[data_->size_ / kCellBits] &= lowMask(data_->size_ % kCellBits);
}

void VunBitSet::qFillRem_h() {
    VUN_CHECK(data_);
    if (long(data_->size_) != long(kCellBits) * data_->alloc_) data_->cells_[data_->alloc_ - 1] = 0;
}

// Expects an unshared record and n not below the present size. Only cells allocated here are
// zeroed; resizeDataSafe writes the added bits afterwards.
void VunBitSet::qGrow(int n) {
    const int old = data_->alloc_;
    data_->reallocate(n);
    if (data_->alloc_ > old)
        std::memset(data_->cells_ + old, 0, sizeof(unsigned) * size_t(data_->alloc_ - old));
    data_->size_ = n;
    VUN_CHECK(isCorrect());
}

// Not for keeping contents: cells added by the reallocation stay uninitialised and the last
// allocated cell may be zeroed, so the bits are to be written after the call.
void VunBitSet::qResize(int n) {
    if (long(kCellBits) * data_->alloc_ < n) data_->reallocate(n);
    data_->size_ = n;
    if (data_->alloc_ > 0 && long(n) != long(kCellBits) * data_->alloc_)
        data_->cells_[data_->alloc_ - 1] = 0;
}

void VunBitSet::resizeDataSafe(int n, bool fill) {
    if (data_ && n == data_->size_) return;
    if (data_ == nullptr) {
        // A null set becomes a real one here, even for n = 0.
        data_ = BitSetDSO::make(n);
        setAll(fill);
        return;
    }
    detach();
    const int old = data_->size_;
    if (n > old) {
        qGrow(n);
        // Clears as well as sets, so the added bits have the wanted value whatever the cells held.
        qSetFromTo(fill, old, n - 1);
    } else {
        // Every dropped bit is cleared, also in cells that fall wholly past
        // the new size: a later growth takes those cells as they are.
        const int keptCells = (n + kCellBits - 1) / kCellBits;
        const int oldCells = (old + kCellBits - 1) / kCellBits;
        // Shrinking from 100 to 40 bits keeps 2 of 4 cells: cells 2 and 3 are zeroed here, and
        // qClearRem_h then cuts cell 1 to its low 8 bits.
        std::memset(data_->cells_ + keptCells, 0, sizeof(unsigned) * size_t(oldCells - keptCells));
        data_->size_ = n;
        qClearRem_h();
    }
    VUN_CHECK(isCorrect());
}

// ---- Single bits ------------------------------------------------------------

bool VunBitSet::at(int pos) const {
    VUN_CHECK(isGoodPos(pos));
    return (data_->cells_[pos / kCellBits] >> (pos % kCellBits)) & 1u;
}

// Writes into the record as it is, even when shared. Bit 37 is bit 5 of cell 1.
void VunBitSet::qSetBit(int index) {
    VUN_CHECK(isGoodPos(index));
    data_->cells_[index / kCellBits] |= 1u << (index % kCellBits);
}

void VunBitSet::qClearBit(int index) {
    VUN_CHECK(isGoodPos(index));
    data_->cells_[index / kCellBits] &= ~(1u << (index % kCellBits));
}

void VunBitSet::qWriteBit(int index, bool value) {
    if (value)
        qSetBit(index);
    else
        qClearBit(index);
}

void VunBitSet::swap(int n1, int n2) {
    detach();
    VUN_CHECK_TEXT(n1 < size() && n2 < size(), "n1 < D_SIZE && n2 < D_SIZE");
    // Both bits are read before either is written, otherwise the second read could see the first
    // write.
    const bool b1 = at(n1);
    const bool b2 = at(n2);
    qWriteBit(n1, b2);
    qWriteBit(n2, b1);
}

unsigned char VunBitSet::byteAt(int iby) const {
    VUN_CHECK(data_ && iby>=0 && iby<byteSize());
    // Byte 0 holds bits 0 to 7, whatever the byte order of the machine: byte 5 is taken from cell
    // 1 with a shift of 8.
    return static_cast<unsigned char>(data_->cells_[iby / 4] >> (8 * (iby % 4)));
}

int VunBitSet::hexAt(int i) const {
    VUN_CHECK(data_ && i>=0 && i<hexSize());
    return int((data_->cells_[i / 8] >> (4 * (i % 8))) & 0xFu);
}

// In the last byte, b must not have bits past the size, since nothing masks them here.
void VunBitSet::qSetByteAt(int iby, unsigned char b) {
    VUN_CHECK(data_ && iby>=0 && iby<byteSize());
    const int shift = 8 * (iby % 4);
    unsigned& cell = data_->cells_[iby / 4];
    cell = (cell & ~(0xFFu << shift)) | (unsigned(b) << shift);
}

unsigned VunBitSet::mid_int32(int pos, int len) const {
    VUN_CHECK(len<=32);
    unsigned r = 0;
    // Bit pos becomes bit 0 of the result; positions past the end read as 0.
    for (int k = 0; k < len && pos + k < size(); ++k) {
        if (at(pos + k)) r |= 1u << k;
    }
    return r;
}

void VunBitSet::setIntAt(int pos, unsigned value, int n) {
    VUN_CHECK(isGoodPos(pos));
    detach();
    const int count = n < kCellBits ? n : kCellBits;
    // The lowest bit of value goes to pos, the reverse of insertBitsAt. The set does not grow:
    // each position written must lie within the size.
    for (int k = 0; k < count; ++k) qWriteBit(pos + k, (value >> k) & 1u);
}

// ---- Whole set and ranges -------------------------------------------------

bool VunBitSet::setAll(bool value) {
    if (data_ == nullptr) return false;
    detach();
    if (data_->alloc_ > 0)
        std::memset(data_->cells_, value ? 0xFF : 0, sizeof(unsigned) * size_t(data_->alloc_));
    // Filling with ones also sets the bits past the size in the last used cell; with 40 bits cell
    // 1 must end up as 0xFF.
    qClearRem_h();
    VUN_CHECK(isCorrect());
    return true;
}

void VunBitSet::qSetFromTo(bool value, int fr, int to) {
    if (data_ == nullptr) return;
    VUN_CHECK(fr<=to);
    VUN_CHECK(isGoodPos(fr) && isGoodPos(to));
    unsigned* cells = data_->cells_;
    const int a = fr / kCellBits;
    // b is the cell of the first bit after the range. From 3 to 5 both cells are 0, low is 7 and
    // end is 63, so the range mask is 0x38.
    const int b = (to + 1) / kCellBits;
    const unsigned low = lowMask(fr % kCellBits);        // bits below fr in cell a
    const unsigned end = lowMask((to + 1) % kCellBits);  // bits up to to in cell b
    if (a == b) {
        const unsigned range = end & ~low;
        cells[a] = value ? (cells[a] | range) : (cells[a] & ~range);
        return;
    }
    cells[a] = value ? (cells[a] | ~low) : (cells[a] & low);
    for (int c = a + 1; c < b; ++c) cells[c] = value ? ~0u : 0u;
    // When the range ends on a cell boundary, cell b lies wholly after it and may not exist: from
    // 40 to 63, b is 2 and only cell 1 is touched.
    if ((to + 1) % kCellBits != 0) cells[b] = value ? (cells[b] | end) : (cells[b] & ~end);
}

void VunBitSet::invert() {
    detach();
    const int n = cellSize();
    for (int c = 0; c < n; ++c) data_->cells_[c] = ~data_->cells_[c];
    // The inversion has turned the zero bits past the size into ones.
    qClearRem_h();
    VUN_CHECK(isCorrect());
}

// Treats the first cell as a number and adds n to it, with no carry into the second cell. Below 32
// bits a result that does not fit is cut to the size and reported as false: 3 bits holding 7, plus
// 1, become 0.
bool VunBitSet::increase(int n) {
    if (size() == 0) return false;
    detach();
    unsigned& cell = data_->cells_[0];
    cell += static_cast<unsigned>(n);
    if (data_->size_ < kCellBits && (cell & ~lowMask(data_->size_)) != 0) {
        cell &= lowMask(data_->size_);
        return false;
    }
    VUN_CHECK(isCorrect());
    return true;
}

// ---- Set algebra --------------------------------------------------------------

VunBitSet& VunBitSet::operator|=(const VunBitSet& b) {
    detach();
    VUN_CHECK(hasSameSize(b));
    const int n = cellSize();
    // Both operands have zeros past their size, so the result has them too and needs no clearing.
    for (int c = 0; c < n; ++c) data_->cells_[c] |= b.data_->cells_[c];
    return *this;
}

VunBitSet& VunBitSet::operator&=(const VunBitSet& b) {
    detach();
    VUN_CHECK(hasSameSize(b));
    const int n = cellSize();
    for (int c = 0; c < n; ++c) data_->cells_[c] &= b.data_->cells_[c];
    return *this;
}

VunBitSet& VunBitSet::operator^=(const VunBitSet& b) {
    detach();
    VUN_CHECK(hasSameSize(b));
    const int n = cellSize();
    for (int c = 0; c < n; ++c) data_->cells_[c] ^= b.data_->cells_[c];
    return *this;
}

VunBitSet& VunBitSet::operator-=(const VunBitSet& b) {
    detach();
    VUN_CHECK(hasSameSize(b));
    const int n = cellSize();
    // The complement has ones past the size, but the zeros of this set's own cell mask them out.
    for (int c = 0; c < n; ++c) data_->cells_[c] &= ~b.data_->cells_[c];
    return *this;
}

VunBitSet VunBitSet::operator|(const VunBitSet& b) const {
    // The copy only shares the record; the compound operator detaches it, so this set stays
    // unchanged. Both sizes must be equal.
    VunBitSet r(*this);
    r |= b;
    return r;
}

VunBitSet VunBitSet::operator&(const VunBitSet& b) const {
    VunBitSet r(*this);
    r &= b;
    return r;
}

VunBitSet VunBitSet::operator-(const VunBitSet& b) const {
    VunBitSet r(*this);
    r -= b;
    return r;
}

// Unlike the other operators this one accepts different sizes and yields the shorter one.
VunBitSet VunBitSet::operator^(const VunBitSet& b) const {
    const int n = size() < b.size() ? size() : b.size();
    VunBitSet r(n);
    const int nc = r.cellSize();
    for (int c = 0; c < nc; ++c) r.data_->cells_[c] = data_->cells_[c] ^ b.data_->cells_[c];
    // The longer operand may have set bits beyond the common size in the last cell: with sizes 40
    // and 64, cell 1 must be cut to 8 bits.
    r.qClearRem_h();
    return r;
}

// ---- Comparisons ------------------------------------------------------------

bool VunBitSet::operator==(const VunBitSet& b) const {
    // A null set equals only another null set, not a set of size 0.
    if (isNull() || b.isNull()) return isNull() && b.isNull();
    if (size() != b.size()) return false;
    return size() == 0 ||
           std::memcmp(data_->cells_, b.data_->cells_, sizeof(unsigned) * size_t(cellSize())) == 0;
}

// The shorter set comes first. For equal sizes the lowest cell that differs decides, as an
// unsigned number, so this is a consistent order but not that of the sets read as one large
// number.
int VunBitSet::compareTo(const VunBitSet& b) const {
    if (size() != b.size()) return size() - b.size();
    const int n = cellSize();
    for (int c = 0; c < n; ++c) {
        const unsigned x = data_->cells_[c];
        const unsigned y = b.data_->cells_[c];
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

bool VunBitSet::isSuperSetOf(const VunBitSet& b) const {
    VUN_CHECK(b.size() == size());
    if (b.isNull()) return true;
    const int n = cellSize();
    for (int c = 0; c < n; ++c) {
        // A bit that b has and this set lacks settles the answer.
        if ((b.data_->cells_[c] & ~data_->cells_[c]) != 0) return false;
    }
    return true;
}

bool VunBitSet::isEmptySet() const {
    const int n = cellSize();
    for (int c = 0; c < n; ++c) {
        if (data_->cells_[c] != 0) return false;
    }
    return true;
}

bool VunBitSet::isFullSet() const {
    const int full = size() / kCellBits;
    for (int c = 0; c < full; ++c) {
        if (data_->cells_[c] != ~0u) return false;
    }
    const int rest = size() % kCellBits;
    // The partial cell must equal the mask exactly, which relies on zeros past the size. A set
    // without bits counts as full.
    return rest == 0 || data_->cells_[full] == lowMask(rest);
}

// ---- Counting and search ------------------------------------------------------

int VunBitSet::BitWeight(int ncells, const unsigned* cells) {
    int w = 0;
    for (int c = 0; c < ncells; ++c) w += cellWeight(cells[c]);
    return w;
}

int VunBitSet::BitWeightFromTo(int ncells, const unsigned* cells, int fr, int to) {
    const int sz = ncells;
    // A negative upper bound counts back from the end of the cells.
    if (to < 0) to += sz;
    VUN_CHECK_TEXT(fr >= 0 && to >= fr && to < long(sz) * kCellBits,
                   "fr >= 0 && to >= fr && to < sz*BITS_IN_CELL");
    const int a = fr / kCellBits;
    const int b = to / kCellBits;
    // Counts the whole cells a to b, then takes off what lies outside the range, whose end is
    // inclusive. From 5 to 40 cells 0 and 1 are counted, then bits 0 to 4 and 41 to 63 are
    // subtracted.
    int totw = BitWeight(b - a + 1, cells + a);
    totw -= cellWeight(cells[a] & lowMask(fr % kCellBits));
    totw -= cellWeight(cells[b] & ~lowMask(to % kCellBits + 1));
    VUN_CHECK(totw >= 0);
    return totw;
}

double VunBitSet::weight(int nw, const double* w) const {
    VUN_CHECK_TEXT(nw == size(), "nw == D_SIZE");
    double sum = 0.0;
    for (int pos = -1; nextSetBit(&pos);) sum += w[pos];
    return sum;
}

// k counts from 1. Cells with too few set bits are skipped by their weight: with weights 3 and 5
// and k = 6, cell 0 leaves k = 3 and the third set bit of cell 1 is the answer. The result is -1
// when there are fewer than k.
int VunBitSet::findSetBit(int k) const {
    const int n = cellSize();
    for (int c = 0; c < n; ++c) {
        const unsigned v = data_->cells_[c];
        const int w = cellWeight(v);
        if (w >= k) return c * kCellBits + kthSetBit(v, k);
        k -= w;
    }
    return -1;
}

int VunBitSet::findUnsetBit(int k) const {
    const int n = cellSize();
    for (int c = 0; c < n; ++c) {
        // Complementing makes the bits past the size look unset; the mask removes them from the
        // last cell.
        const int valid = c == n - 1 && size() % kCellBits ? size() % kCellBits : kCellBits;
        const unsigned v = ~data_->cells_[c] & lowMask(valid);
        const int w = cellWeight(v);
        if (w >= k) return c * kCellBits + kthSetBit(v, k);
        k -= w;
    }
    return -1;
}

bool VunBitSet::nextSetBit(int* pPos) const {
    VUN_CHECK(pPos);
    const int n = size();
    // The search starts after *pPos, so a loop begins with -1. On failure *pPos is -1 again, ready
    // for another pass.
    int i = *pPos + 1;
    while (i < n) {
        // The shift drops the bits before i. Testing for 0 is needed because __builtin_ctz is
        // undefined there.
        const unsigned v = data_->cells_[i / kCellBits] >> (i % kCellBits);
        if (v != 0) {
            *pPos = i + __builtin_ctz(v);
            return true;
        }
        i = (i / kCellBits + 1) * kCellBits;
    }
    *pPos = -1;
    return false;
}

bool VunBitSet::nextUnsetBit(int* pPos) const {
    VUN_CHECK(pPos);
    const int n = size();
    int i = *pPos + 1;
    while (i < n) {
        // The complement is taken before the shift, so the bits shifted in at the top are 0 and do
        // not pass for unset ones.
        const unsigned v = ~data_->cells_[i / kCellBits] >> (i % kCellBits);
        if (v != 0) {
            const int found = i + __builtin_ctz(v);
            // Here the bits past the size look unset, so a hit at n or beyond means that none is
            // left.
            if (found >= n) break;
            *pPos = found;
            return true;
        }
        i = (i / kCellBits + 1) * kCellBits;
    }
    *pPos = -1;
    return false;
}

// ---- Insertion, removal and selection -------------------------------------

VunBitSet& VunBitSet::remove(int fr, int n) {
    VUN_CHECK(n>= 0);
    VUN_CHECK(fr>=0 && fr+n<=size());
    if (n == 0) return *this;
    detach();
    unsigned* cells = data_->cells_;
    const int used = cellSize();
    const int newSize = data_->size_ - n;
    const int first = fr / kCellBits;
    const int last = (newSize + kCellBits - 1) / kCellBits;
    const unsigned keep = lowMask(fr % kCellBits);
    // Each destination cell takes the 32 source bits n places above it;
    // sources lie at or above their destinations, so one ascending pass
    // reads every cell before it is overwritten.
    for (int c = first; c < last; ++c) {
        const unsigned moved = bitsFrom(cells, used, long(c) * kCellBits + n);
        // The first cell keeps its bits below fr. Removing 8 bits at 4 from a 40-bit set moves old
        // bits 12 to 39 to 4 to 31, and bits 0 to 3 stay.
        cells[c] = c == first ? (cells[c] & keep) | (moved & ~keep) : moved;
    }
    // The cells past the new size drop their bits too: a later growth
    // takes them as they are.
    if (used > last) std::memset(cells + last, 0, sizeof(unsigned) * size_t(used - last));
    data_->size_ = newSize;
    qClearRem_h();
    VUN_CHECK(isCorrect());
    return *this;
}

void VunBitSet::shl(int fr, int n) {
    // A start at or past the end is ignored; otherwise the n bits must lie within the set, as
    // remove checks.
    if (fr < size()) remove(fr, n);
}

void VunBitSet::qShr(int pos, int n) {
    const int old = size();
    if (pos < 0 || pos > old) return;
    const int newSize = old + n > pos + 1 ? old + n : pos + 1;
    // Returns without detaching when the size does not change, which is why the callers detach
    // before qShr.
    resizeDataSafe(newSize, false);
    // Runs downward because each bit moves up, so a source is read before it is overwritten. With
    // 10 bits, pos 4 and n 3, bits 12 to 7 take 9 to 4, then 4 to 6 are cleared.
    for (int i = newSize - 1; i >= pos + n; --i) qWriteBit(i, at(i - n));
    for (int i = pos; i < pos + n; ++i) qClearBit(i);
}

void VunBitSet::insertAt(int pos, bool value, int times) {
    VUN_CHECK(times>=0);
    if (times == 0) return;
    detach();
    qShr(pos, times);
    // For a position outside the set qShr has done nothing, and this test then skips the fill as
    // well.
    if (pos >= 0 && pos <= size() - times) qSetFromTo(value, pos, pos + times - 1);
}

void VunBitSet::insertAt(int pos, const VunBitSet& b) {
    const VunBitSet source(b);  // `b` may be this very set
    detach();
    qShr(pos, source.size());
    for (int k = 0; k < source.size(); ++k) qWriteBit(pos + k, source.at(k));
}

void VunBitSet::insertBitsAt(int pos, int value, short n) {
    detach();
    qShr(pos, n);
    // The highest of the n bits goes first: value 6 with n = 3 writes 1, 1, 0 from pos on.
    for (int k = 0; k < n; ++k)
        qWriteBit(pos + k, (static_cast<unsigned>(value) >> (n - 1 - k)) & 1u);
}

VunBitSet VunBitSet::mid(int fr, int n) const {
    // The result has n bits even when fewer remain after fr; the rest stay 0.
    VunBitSet r(n, 0);
    for (int k = 0; k < n && fr + k < size(); ++k) {
        if (at(fr + k)) r.qSetBit(k);
    }
    return r;
}

VunBitSet VunBitSet::insertedAt(const VunBitSet& mask, bool fill) const {
    VunBitSet r(mask.size(), 0);
    int pos = 0;
    for (int i = 0; i < mask.size(); ++i) {
        // Positions set in the mask receive `fill`, the others take this set's bits in order: 1,
        // 0, 1 with the mask 0, 1, 0, 0 and fill 0 gives 1, 0, 0, 1. The set must have a bit for
        // each clear mask position.
        const bool bit = mask.at(i) ? fill : at(pos++);
        if (bit) r.qSetBit(i);
    }
    return r;
}

// Keeps the bits where the mask is clear and closes the gaps; `filtered` keeps the others. i runs
// over the source and k over the result, which is sized beforehand from the mask's weight.
VunBitSet VunBitSet::removed(const VunBitSet& mask) const {
    VunBitSet r(size() - BitWeight(mask.cellSize(), mask.getData()), 0);
    int k = 0;
    for (int i = 0; i < size(); ++i) {
        if (mask.at(i)) continue;
        if (at(i)) r.qSetBit(k);
        ++k;
    }
    return r;
}

VunBitSet VunBitSet::filtered(const VunBitSet& mask) const {
    VunBitSet r(BitWeight(mask.cellSize(), mask.getData()), 0);
    int k = 0;
    for (int i = 0; i < size(); ++i) {
        if (!mask.at(i)) continue;
        if (at(i)) r.qSetBit(k);
        ++k;
    }
    return r;
}

// ---- Distances ------------------------------------------------------------

double TanimotoDistance32(unsigned a, unsigned b) {
    // Differing bits divided by bits set in either: 0110 and 0011 differ in 2 of 3, giving 2/3.
    // Two empty cells have distance 0, which also avoids dividing by zero.
    const int u = cellWeight(a | b);
    return u == 0 ? 0.0 : double(cellWeight(a ^ b)) / u;
}

double TanimotoDistance(int ncells, const unsigned* x, const unsigned* y, int extra) {
    int xs = 0;
    int us = 0;
    for (int c = 0; c < ncells; ++c) {
        xs += cellWeight(x[c] ^ y[c]);
        us += cellWeight(x[c] | y[c]);
    }
    // `extra` enlarges only the denominator: 2 differing bits, a union of 3 and an extra of 1 give
    // 0.5.
    const int denominator = extra + us;
    return denominator == 0 ? 0.0 : double(xs) / denominator;
}

double TanimotoDistance(const VunBitSet& a, const VunBitSet& b, int extra) {
    // Only the cells that both sets have are compared; further cells of the longer set do not
    // count.
    const int n = a.cellSize() < b.cellSize() ? a.cellSize() : b.cellSize();
    return TanimotoDistance(n, a.getData(), b.getData(), extra);
}

double TanimotoDistanceWeighted(const VunBitSet& a, const VunBitSet& b, int, const double*) {
    VunBitSet x(a);
    // The compound operators check the sizes, so both sets must be equally long here. They also
    // detach x and u, leaving a unchanged.
    x ^= b;
    VunBitSet u(a);
    u |= b;
    const int us = u.bitWeight();
    return us == 0 ? 0.0 : double(x.bitWeight()) / us;
}

int XorDistance(const VunBitSet& a, const VunBitSet& b) {
    VunBitSet x(a);
    x ^= b;
    return x.isNull() ? 0 : x.bitWeight();
}

// ---- Construction from positions and random sets ----------------------------

VunBitSet::VunBitSet(const GVector<int>& indices, int n) : VunBitSet(n, 0) {
    // Duplicate indices do no harm, and one outside 0 to n - 1 is a failed check.
    for (int k = 0; k < indices.size(); ++k) qSetBit(indices[k]);
}

int VunBitSet::setBits(const GVector<int>& indices, bool value) {
    detach();
    for (int k = 0; k < indices.size(); ++k) qWriteBit(indices[k], value);
    // The number of indices given, duplicates included, not the number of bits that changed.
    return indices.size();
}

VunBitSet VunBitSet::bernoulli(int n, double probYes) {
    VUN_CHECK(isGoodSize(n));
    VUN_CHECK(probYes>=0. && probYes<=1.);
    VunBitSet r(n, 0);
    for (int i = 0; i < n; ++i) {
        // One random number is drawn for each position whatever probYes is, so the amount drawn
        // depends on n alone.
        if (probYes > dbrnnu_(0, 1)) r.qSetBit(i);
    }
    return r;
}
