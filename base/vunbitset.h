// VunBitSet: the copy-on-write bit vector of the system (logical arrays, null
// masks, bit-set patterns, index subsets). Bit i lies in 32-bit cell i / 32 at
// bit i % 32. Text, binary and packet forms and the distances between sets
// are declared here too and defined in vunbitsetio.cpp.
#pragma once

class VunString;
class UIStream;
class UOStream;
class IBinStream;
class OBinStream;
template <class T>
class GVector;

// The shared record of a bit set. Cells come from the C heap.
struct BitSetDSO {
    unsigned* cells_;      // null when the capacity is 0
    int size_;             // bits, never negative
    int alloc_;            // cells allocated
    unsigned char flags_;  // cleared when made; no operation sets it
    int nref_;             // holders; 1 when made

    // A record of `nbits` bits with capacity ceil(nbits / 32) cells, cells
    // not initialised. Counted as "bitset".
    static BitSetDSO* make(int nbits);
    // A record of size `nbits` and capacity `ncells` cells, not initialised.
    static BitSetDSO* makeWithCapacity(int nbits, int ncells);
    // Frees the cells and the record.
    static void destroy(BitSetDSO* d);
    // A private copy: same size, capacity ceil(size / 32), cells in use copied.
    BitSetDSO* makeCopy() const;
    // Grows the capacity for `newsize` bits to the larger of the need and
    // capacity + capacity / 2 + 1 cells, keeping the contents.
    void reallocate(int newsize);
};

class VunBitSet {
public:
    static constexpr int kBitsInCell = 32;

    // ---- Construction and storage -----------------------------------
    VunBitSet() noexcept : data_(nullptr) {}
    VunBitSet(const VunBitSet& b) noexcept;
    VunBitSet(VunBitSet&& b) noexcept : data_(b.data_) { b.data_ = nullptr; }
    // `n` bits; only the bits of a partly used last cell are zeroed, for
    // callers that then write every bit.
    explicit VunBitSet(int n);
    // `n` bits all equal to `fillc` (0 or 1).
    VunBitSet(int n, int fillc);
    // `n` cleared bits with the bits at `indices` set.
    VunBitSet(const GVector<int>& indices, int n);
    // Size `n`, capacity `ncells`, the cells copied from `cells`.
    VunBitSet(int n, int ncells, const unsigned* cells);
    ~VunBitSet() { release(); }

    VunBitSet& operator=(const VunBitSet& b) noexcept;
    VunBitSet& operator=(VunBitSet&& b) noexcept;

    // A one-cell set of `n` bits (-1: 32) holding `mask`, its low n bits
    // reversed first with `reverse`.
    static VunBitSet fromMask(int mask, short n, bool reverse);
    static VunBitSet* fromMaskNew(int mask, short n, bool reverse);
    // Bit i of the result is bit n - 1 - i of `value`, for i < n.
    static unsigned rev_bits(unsigned value, int n);
    // `n` bits, bit i set when `probYes` > a uniform draw in [0, 1).
    static VunBitSet bernoulli(int n, double probYes);

    // Make the record of a null set: `n` bits as VunBitSet(n); or size `n`
    // and capacity `ncells` uninitialised cells, returned for filling.
    void qCreate_h(int n);
    unsigned* qCreate_h(int n, int ncells);

    int size() const { return data_ ? data_->size_ : 0; }
    bool isNull() const { return data_ == nullptr; }
    int allocated() const { return data_ ? data_->alloc_ : 0; }
    // Cells in use, bytes and nibbles of the size.
    int cellSize() const { return (size() + kBitsInCell - 1) / kBitsInCell; }
    int byteSize() const { return (size() + 7) / 8; }
    int hexSize() const { return (size() + 3) / 4; }
    // The cells for reading; null for the null set.
    const unsigned* getData() const { return data_ ? data_->cells_ : nullptr; }
    // Makes the record private and returns its writable cells.
    unsigned* refData();
    bool isUnlinked() const { return data_ && data_->nref_ == 1; }
    bool isGoodPos(int pos) const { return data_ && pos >= 0 && pos < data_->size_; }
    static bool isGoodSize(int n) { return n >= 0; }
    // Both null, or both with records of equal size.
    bool hasSameSize(const VunBitSet& b) const {
        return isNull() == b.isNull() && size() == b.size();
    }
    // The bits at and above the size in the last cell in use are all 0.
    bool isCorrect() const;

    void qClearRem_h();
    void qFillRem_h();
    // Grows to `n` bits; cells past the old capacity are zeroed.
    void qGrow(int n);
    // Sets the size to `n` without clearing bits.
    void qResize(int n);
    // Resizes keeping the bits; new bits are `fill`.
    void resizeDataSafe(int n, bool fill);

    // ---- Single bits and small integers -----------------------------
    bool at(int pos) const;
    bool operator[](int pos) const { return at(pos); }
    void qSetBit(int index);
    void qClearBit(int index);
    void swap(int n1, int n2);
    unsigned char byteAt(int iby) const;
    int hexAt(int i) const;
    void qSetByteAt(int iby, unsigned char b);
    // Bit k of the result is bit pos + k, for k < len while inside the set.
    unsigned mid_int32(int pos, int len) const;
    // The bits from `pos` take the low min(n, 32) bits of `value`.
    void setIntAt(int pos, unsigned value, int n);

    // ---- Whole set and ranges ---------------------------------------
    bool setAll(bool value);
    void qSetFromTo(bool value, int fr, int to);
    int setBits(const GVector<int>& indices, bool value);
    void invert();
    // Adds `n` to cell 0 (wrapping); false when the sum overflows the size.
    bool increase(int n);

    // ---- Set algebra ------------------------------------------------
    VunBitSet& operator|=(const VunBitSet& b);
    VunBitSet& operator&=(const VunBitSet& b);
    VunBitSet& operator^=(const VunBitSet& b);
    VunBitSet& operator-=(const VunBitSet& b);
    VunBitSet operator|(const VunBitSet& b) const;
    VunBitSet operator&(const VunBitSet& b) const;
    VunBitSet operator-(const VunBitSet& b) const;
    // A set of the smaller size holding the XOR of the cells.
    VunBitSet operator^(const VunBitSet& b) const;

    // ---- Comparisons ------------------------------------------------
    bool operator==(const VunBitSet& b) const;
    bool operator!=(const VunBitSet& b) const { return !(*this == b); }
    int compareTo(const VunBitSet& b) const;
    bool isSuperSetOf(const VunBitSet& b) const;
    bool isEmptySet() const;
    bool isFullSet() const;

    // ---- Counting and search ----------------------------------------
    static int BitWeight(int ncells, const unsigned* cells);
    static int BitWeightFromTo(int ncells, const unsigned* cells, int fr, int to);
    // Set bits of the whole set.
    int bitWeight() const { return BitWeight(cellSize(), getData()); }
    // Sum of w[i] over the set bits i; `nw` must equal the size.
    double weight(int nw, const double* w) const;
    int findSetBit(int k = 1) const;
    int findUnsetBit(int k = 1) const;
    bool nextSetBit(int* pPos) const;
    bool nextUnsetBit(int* pPos) const;

    // ---- Insertion, removal and selection ---------------------------
    VunBitSet& remove(int fr, int n);
    void shl(int fr, int n);
    void qShr(int pos, int n);
    void insertAt(int pos, bool value, int times);
    void insertAt(int pos, const VunBitSet& b);
    void insertBitsAt(int pos, int value, short n);
    VunBitSet mid(int fr, int n) const;
    VunBitSet insertedAt(const VunBitSet& mask, bool fill) const;
    VunBitSet removed(const VunBitSet& mask) const;
    VunBitSet filtered(const VunBitSet& mask) const;

    // ---- Literal texts ----------------------------------------------
    // '0'/'1' per bit, bit 0 first; one trailing 'L' is not a bit.
    static VunBitSet mask(const VunString& m);
    static VunBitSet* fromMaskNew(const VunString& m);
    // Hexadecimal, most significant nibble first; 4 bits a digit.
    static VunBitSet hex(const VunString& m);
    // Uppercase digits, nibble 0 first, `sep` before every non-zero
    // multiple of `group`.
    VunString toHexString(int group, const VunString& sep) const;

    // ---- Bracketed text form ----------------------------------------
    // "(" sep "[" size "]" sep, each cell in use as 8 hex digits then sep,
    // ")"; options 'B'/'b' brackets, 'S'/'s' size.
    bool printTo(UOStream* s, const char* sep, const char* opts) const;
    VunString toString(const char* sep, const char* opts) const;
    // Reads the bracketed form; false, set unchanged, on bad text.
    bool readFrom(UIStream* s);
    bool fromString(const VunString& text);

    // ---- Binary forms -----------------------------------------------
    // Packed length (or packed null), then ceil(size / 8) bytes.
    bool writeBinary(OBinStream* o) const;
    // False, set unchanged, when the form does not fit the input.
    bool readBinary(IBinStream* i);
    int sizeBinary() const;
    bool writeDataAsBytes(OBinStream* o) const;
    bool readDataAsBytes(IBinStream* i);
    VunString asBinString() const;
    bool fromBinString(const VunString& buf);
    // Size, cell count, cells: 4-byte little-endian ints.
    bool writeBinary_old(OBinStream* o) const;
    bool readBinary_old(IBinStream* i);
    // The fixed-layout packet: size, cell count, cells (little-endian).
    int get_packet_size() const;
    void get_as_packet(char* buf) const;
    // Reads a packet of at most `len` bytes; the bytes consumed, or -1 (set
    // unchanged) for a damaged packet.
    int from_bin_packet(const char* buf, int len);

private:
    void release();
    // Makes the record private (copy on write).
    void detach();
    // Replaces the record by a new one of `n` bits, all cleared.
    void renew(int n);
    void qWriteBit(int index, bool value);
    bool readDataBytesInto(IBinStream* i, int nbytes);

    BitSetDSO* data_;
};

// Reads the option letters of the bracketed text forms of bit sets and
// numeric vectors, left to right: 'B'/'b' switch the brackets and 'S'/'s'
// the size part on and off; other letters are ignored; null reads as "".
inline void readTextFormOptions(const char* opts, bool& brackets, bool& withSize) {
    for (const char* o = opts; o && *o; ++o) {
        if (*o == 'B') brackets = true;
        if (*o == 'b') brackets = false;
        if (*o == 'S') withSize = true;
        if (*o == 's') withSize = false;
    }
}

// Set bits of each byte value.
extern const unsigned char lookup_char_nbits[256];

// popcount(a XOR b) / popcount(a OR b); 0 when a OR b is 0.
double TanimotoDistance32(unsigned a, unsigned b);
// X / (extra + U) over `ncells` cells; 0 when extra + U is 0.
double TanimotoDistance(int ncells, const unsigned* x, const unsigned* y, int extra);
// The cell form over the smaller number of cells in use.
double TanimotoDistance(const VunBitSet& a, const VunBitSet& b, int extra);
// X / U of the two sets; `n` and `w` do not enter the result.
double TanimotoDistanceWeighted(const VunBitSet& a, const VunBitSet& b, int n, const double* w);
// Number of differing bits.
int XorDistance(const VunBitSet& a, const VunBitSet& b);
