// RawEssence: the header and row-header codec of the row-record files and
// the index of their row offsets.
#include "variant/ress.h"

#include <climits>

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vundir.h"
#include "base/vunfindex.h"
#include "base/vunstringrep.h"

namespace {

// Header bytes before the type bytes: signature, version, column count.
constexpr int kSignatureBytes = 16;
// Row bytes before the presence bits: signature and L.
constexpr int kRowSignatureBytes = 12;
// The most header bytes read into memory at once: a header beyond it does
// not fit a string and is taken for a short read.
constexpr long kLargestHeader = INT_MAX / 16;

// True when a stored 64-bit length reads as negative.
bool isNegative(Word64 v) { return static_cast<long>(v) < 0; }

// Bytes that a bit set of `n` bits takes.
long bytesForBits(long n) { return (n + 7) / 8; }

// Reads an unsigned little-endian item of `width` bytes (1, 2, 4 or 8).
bool readWidth(IBinStream* bi, int width, Word64* out) {
    // Each case reads into an unsigned variable of exactly the item's width and then widens it, so
    // a one-byte length of 200 stays 200 and is not sign-extended. Any width other than 1, 2 or 4
    // is read as 8 bytes, and `*out` keeps its old value when the read fails.
    switch (width) {
    case 1: {
        unsigned char v = 0;
        if (!bi->read1(v)) return false;
        *out = v;
        return true;
    }
    case 2: {
        unsigned short v = 0;
        if (!bi->read2(v)) return false;
        *out = v;
        return true;
    }
    case 4: {
        unsigned int v = 0;
        if (!bi->read4(v)) return false;
        *out = v;
        return true;
    }
    default: {
        unsigned long v = 0;
        if (!bi->read8(v)) return false;
        *out = v;
        return true;
    }
    }
}

// Moves `f` forward by `n` >= 0 bytes. A seek costs a system call even
// inside the stream's buffer, so steps up to kSkipByReading are read
// through the buffer instead; longer ones seek.
constexpr long kSkipByReading = 65536;

// The two ways differ at the end of the file: fread reports missing bytes, while a seek past the
// end can succeed. The caller therefore has to compare `n` with the file size first, as
// createIndex does.
bool skipForward(FILE* f, long n) {
    if (n > kSkipByReading) return std::fseek(f, n, SEEK_CUR) == 0;
    char scratch[4096];
    while (n > 0) {
        // The last piece is cut to what remains: 10000 bytes are read as 4096, 4096 and 1808.
        const size_t k = size_t(n < long(sizeof scratch) ? n : long(sizeof scratch));
        if (std::fread(scratch, 1, k, f) != k) return false;
        n -= long(k);
    }
    return true;
}

// The bytes of `f` after its current position, -1 when unknown.
long bytesLeftInFile(FILE* f) {
    const long size = VunDir::fileSize(f);
    const long pos = std::ftell(f);
    if (size < 0 || pos < 0) return -1;
    return size > pos ? size - pos : 0;
}

}  // namespace

// ---- Column types ------------------------------------------------------------

Word64 RawEssence::dfieldLen(RESS_FIELD_TYPE type) {
    // String types give 0 here, so a string column adds nothing to the row length until its own
    // length is stored in fieldLen_.
    switch (type) {
    case RESS_UINT8:
    case RESS_INT8: return 1;
    case RESS_UINT16:
    case RESS_INT16: return 2;
    case RESS_UINT32:
    case RESS_INT32:
    case RESS_FLOAT: return 4;
    case RESS_UINT64:
    case RESS_INT64:
    case RESS_DOUBLE: return 8;
    default: return 0;
    }
}

// For the fixed-length types this is the width of a length stored once in the file header; for the
// variable ones it is the width of a length stored in each row where the column is present.
int RawEssence::dfieldLenLen(RESS_FIELD_TYPE type) {
    switch (type) {
    case RESS_FIXSTR1:
    case RESS_VARSTR1: return 1;
    case RESS_VARSTR2: return 2;
    case RESS_VARSTR4: return 4;
    case RESS_FIXSTR8:
    case RESS_VARSTR8: return 8;
    default: return 0;
    }
}

// RESS_NULL is refused although resize gives it to new columns, so a column read from a file
// always ends up with a real type. The range tests rely on the codes 1 to 10 and 101 to 104 having
// no gaps.
bool RawEssence::isKnownType(int type) {
    return (type >= RESS_UINT8 && type <= RESS_DOUBLE) || type == RESS_FIXSTR1 ||
           type == RESS_FIXSTR8 || (type >= RESS_VARSTR1 && type <= RESS_VARSTR8);
}

VunString RawEssence::fieldTypeAsString(RESS_FIELD_TYPE type) {
    const char* word = "unknown";
    if (type == RESS_NULL)
        word = "null";
    else if (type >= RESS_UINT8 && type <= RESS_UINT64)
        word = "uint";
    else if (type >= RESS_INT8 && type <= RESS_INT64)
        word = "int";
    else if (type == RESS_FLOAT || type == RESS_DOUBLE)
        word = "float";
    else if (isFixedLen(type))
        word = "string";
    else if (isVarLen(type))
        word = "vstring";
    // The number in the text counts bytes, not bits: RESS_INT64 becomes "int8". For strings it is
    // the width of the stored length, so RESS_VARSTR2 becomes "vstring2".
    const bool numeric = type >= RESS_UINT8 && type <= RESS_DOUBLE;
    const long width = numeric ? long(dfieldLen(type)) : long(dfieldLenLen(type));
    return VunString::printf("%s%ld", word, width);
}

// ---- Schema ------------------------------------------------------------------

bool RawEssence::resize(int n) {
    // The old schema is dropped whole. The bit sets get their size here, which readHeaderBody
    // needs, since it reads the never-null bits without passing a count.
    field_ = GVector<RESS_FIELD_TYPE>(n, RESS_NULL);
    fieldLen_ = GVector<Word64>(n, 0);
    isActual_ = VunBitSet(n, 1);
    neverNull_ = VunBitSet(n, 0);
    fixedRowLen_ = 0;
    curRowLen_ = 0;
    return true;
}

bool RawEssence::addColumn(RESS_FIELD_TYPE type, bool canBeNull) {
    // The count is taken before the append because size() follows field_; taken later, the bit
    // sets would grow one bit too far.
    const int n = size();
    const Word64 length = dfieldLen(type);
    field_.append(type);
    fieldLen_.append(length);
    // Only the fixed length grows here, not curRowLen_, so newRow must run after the last column
    // is added and before a row is written. A variable-length column adds 0.
    fixedRowLen_ += length;
    isActual_.resizeDataSafe(n + 1, true);
    neverNull_.resizeDataSafe(n + 1, !canBeNull);
    return true;
}

bool RawEssence::addFixedColumn(RESS_FIELD_TYPE type, Word64 length) {
    VUN_CHECK_TEXT(isFixedLen(type), "(isFixedLen(ty))");
    const int n = size();
    field_.append(type);
    fieldLen_.append(length);
    fixedRowLen_ += length;
    isActual_.resizeDataSafe(n + 1, true);
    neverNull_.resizeDataSafe(n + 1, false);
    return true;
}

bool RawEssence::isCompatibleWith(const RawEssence& other) const {
    // The counts are compared first because the loop indexes both schemas with one count. Lengths
    // of fixed columns are not compared: two type 41 columns of 4 and 8 bytes still match.
    if (size() != other.size()) return false;
    for (int i = 0; i < size(); ++i) {
        if (field_[i] != other.field_[i] || neverNull_.at(i) != other.neverNull_.at(i))
            return false;
    }
    return true;
}

VunString RawEssence::fieldAsString(int i) const {
    const RESS_FIELD_TYPE type = field_[i];
    // A never-null RESS_UINT32 column gives "!uint4", and a nullable type 41 column of 12 bytes
    // gives "string1[12]".
    VunString s = neverNull_.at(i) ? VunString("!") : VunString("");
    s += fieldTypeAsString(type);
    if (type >= RESS_UINT8 && type <= RESS_DOUBLE) return s;
    if (isFixedLen(type))
        s += VunStringRep("[%1]").arg(static_cast<unsigned long>(fieldLen_[i])).s();
    else
        s += VunStringRep("[%1]").arg('?').s();
    return s;
}

// ---- Current row -------------------------------------------------------------

void RawEssence::newRow() {
    // Variable lengths go back to 0 because setVarColumnLen adds to the row length and does not
    // replace an earlier value. With all columns present and those lengths 0, the row length is
    // exactly fixedRowLen_. For a 4-byte integer and a text it starts at 4, and a text of 10 bytes
    // makes it 14.
    if (size() > 0) {
        Word64* lengths = fieldLen_.refData();
        const RESS_FIELD_TYPE* types = field_.getData();
        for (int i = 0; i < size(); ++i)
            if (isVarLen(types[i])) lengths[i] = 0;
    }
    if (!isActual_.isFullSet()) isActual_.setAll(true);
    curRowLen_ = fixedRowLen_;
}

void RawEssence::setNull(int i) {
    // Call this at most once per column and row, since a second call would subtract the length
    // again. A variable length set earlier is taken back here, but one set afterwards would be
    // added for an absent column, and the running total would no longer match calcRowDataSize.
    isActual_.qClearBit(i);
    VUN_CHECK_TEXT(curRowLen_ >= fieldLen_[i], "curRowLen_ >= fieldLen_[i]");
    curRowLen_ -= fieldLen_[i];
}

void RawEssence::setVarColumnLen(int i, Word64 length) {
    VUN_CHECK_TEXT(isVarLen(field_[i]), "(isVarLen(field_[i]))");
    // The length is stored unchecked against the column's width; writeRowHeader makes that check
    // when it writes the length field.
    fieldLen_.refAt(i) = length;
    curRowLen_ += length;
}

Word64 RawEssence::calcRowDataSize() const {
    // This recomputes from scratch what curRowLen_ tracks step by step, so the checks that compare
    // the two catch a column set twice or in the wrong order.
    const Word64* lengths = fieldLen_.getData();
    Word64 sum = 0;
    for (int i = 0; i < size(); ++i)
        if (isActual_.at(i)) sum += lengths[i];
    return sum;
}

// Never-null columns take no presence bit: 12 columns of which 3 are never-null need 9 bits, hence
// 2 bytes.
int RawEssence::presenceBytes() const { return int(bytesForBits(size() - neverNull_.bitWeight())); }

Word64 RawEssence::presentLengthWidths() const {
    const RESS_FIELD_TYPE* types = field_.getData();
    Word64 sum = 0;
    for (int i = 0; i < size(); ++i)
        if (isVarLen(types[i]) && isActual_.at(i)) sum += Word64(dfieldLenLen(types[i]));
    return sum;
}

Word64 RawEssence::rowBodySize() const {
    // The result leaves out the 12 bytes of signature and L. With a nullable 4-byte integer and a
    // nullable type 103 text of 10 bytes, both present, it is 14 value bytes + 1 presence byte + 4
    // length bytes = 19.
    VUN_CHECK_TEXT(curRowLen_ == calcRowDataSize(), "curRowLen_==calcRowDataSize()");
    return curRowLen_ + Word64(presenceBytes()) + presentLengthWidths();
}

Word64 RawEssence::rowHeaderSize() const {
    // The header size plus curRowLen_ equals 12 plus L. In a row with 14 value bytes, 1 presence
    // byte and 4 length bytes, 17 + 14 = 31 = 12 + 19.
    VUN_CHECK_TEXT(curRowLen_ == calcRowDataSize(), "curRowLen_==calcRowDataSize()");
    return kRowSignatureBytes + Word64(presenceBytes()) + presentLengthWidths();
}

// ---- Writing -----------------------------------------------------------------

bool RawEssence::writeHeader(OBinStream* bo) const {
    const int n = size();
    if (!bo->write4(kFileSignature) || !bo->write4(kVersion) || !bo->write8(long(n))) return false;
    for (int i = 0; i < n; ++i)
        if (!bo->write1(static_cast<unsigned char>(field_[i]))) return false;
    // These bits cover all columns and come before the fixed lengths, the order in which
    // readHeaderBody takes them.
    if (!neverNull_.writeDataAsBytes(bo)) return false;
    for (int i = 0; i < n; ++i) {
        if (field_[i] == RESS_FIXSTR1) {
            VUN_CHECK_TEXT(fieldLen_[i] < Word64(1) << 8, "(fieldLen_[i] < Word64(1)<<8)");
            if (!bo->write1(static_cast<unsigned char>(fieldLen_[i]))) return false;
        } else if (field_[i] == RESS_FIXSTR8) {
            if (!bo->write8(static_cast<unsigned long>(fieldLen_[i]))) return false;
        }
    }
    return true;
}

bool RawEssence::writeRowHeader(OBinStream* bo) const {
    const long start = bo->nofWrittenBytes();
    if (!bo->write4(kRowSignature)) return false;
    VUN_CHECK_TEXT(curRowLen_ == calcRowDataSize(), "curRowLen_==calcRowDataSize()");
    // L precedes the presence bits and lengths in the file, so all nulls and variable lengths of
    // the row must be set before this method is called.
    if (!bo->write8(static_cast<unsigned long>(rowBodySize()))) return false;
    // A never-null column has no presence bit and the reader takes it as present, so marking one
    // null would shift the values behind it. For three present, never-null and null columns in
    // that order, only the bits 1 and 0 are written.
    VUN_CHECK_TEXT(isActual_.isSuperSetOf(neverNull_), "(isActual_.isSuperSetOf( neverNull_ ))");
    // Without never-null columns the presence bits are the row's own bits.
    const bool written = neverNull_.isEmptySet()
                             ? isActual_.writeDataAsBytes(bo)
                             : isActual_.removed(neverNull_).writeDataAsBytes(bo);
    if (!written) return false;
    const RESS_FIELD_TYPE* types = field_.getData();
    const Word64* lengths = fieldLen_.getData();
    // Lengths follow in column order, and a null column leaves no length field at all;
    // readRowHeaderBody walks the columns by the same rule.
    for (int i = 0; i < size(); ++i) {
        if (!isVarLen(types[i]) || !isActual_.at(i)) continue;
        const Word64 len = lengths[i];
        bool ok = true;
        switch (types[i]) {
        case RESS_VARSTR1:
            // The cast below would drop the high bits, so 255 is the longest value this type can
            // hold; the next two cases have the same kind of limit.
            VUN_CHECK_TEXT(len < Word64(1) << 8, "(fieldLen_[i] < Word64(1)<<8)");
            ok = bo->write1(static_cast<unsigned char>(len));
            break;
        case RESS_VARSTR2:
            VUN_CHECK_TEXT(len < Word64(1) << 16, "(fieldLen_[i] < Word64(1)<<16)");
            ok = bo->write2(static_cast<unsigned short>(len));
            break;
        case RESS_VARSTR4:
            VUN_CHECK_TEXT(len < Word64(1) << 32, "(fieldLen_[i] < Word64(1)<<32)");
            ok = bo->write4(static_cast<unsigned int>(len));
            break;
        default: ok = bo->write8(static_cast<unsigned long>(len)); break;
        }
        if (!ok) return false;
    }
    // This ties the bytes really written to the size formula, so a change to the row header layout
    // must be made in both places.
    VUN_CHECK_TEXT(Word64(bo->nofWrittenBytes() - start) == rowHeaderSize(),
                   "bo->nofWrittenBytes()-start == rowHeaderSize()");
    return true;
}

// ---- Reading -----------------------------------------------------------------

int RawEssence::parseSignature(IBinStream* bi, long* count) const {
    unsigned int signature = 0;
    unsigned int version = 0;
    unsigned long n = 0;
    if (!bi->read4(signature)) return readError(ShortRead);
    if (signature != kFileSignature) return readError(BadSignature);
    if (!bi->read4(version)) return readError(ShortRead);
    if (version != unsigned(kVersion)) return readError(BadVersion);
    if (!bi->read8(n)) return readError(ShortRead);
    // The limit lets callers turn the count into an int without loss. `*count` is set only when
    // all three items are sound.
    if (n >= (1UL << 31)) return readError(TooManyColumns);
    *count = long(n);
    return ReadOk;
}

int RawEssence::readSignature(IBinStream* bi) {
    long n = 0;
    if (const int code = parseSignature(bi, &n)) return code;
    // Each column has its type byte in the header.
    if (n > bi->bytesLeft()) return readError(ShortRead);
    // Whatever schema the object had is lost here, but a bad signature, version or count returns
    // earlier and leaves it as it was.
    resize(int(n));
    return ReadOk;
}

int RawEssence::readHeaderBody(IBinStream* bi, Word64* extraSize) {
    const int n = size();
    // The column count comes from readSignature, which must have run on the same stream just
    // before.
    if (n > bi->bytesLeft()) return readError(ShortRead);
    RESS_FIELD_TYPE* types = n > 0 ? field_.refData() : nullptr;
    Word64* lengths = n > 0 ? fieldLen_.refData() : nullptr;
    for (int i = 0; i < n; ++i) {
        unsigned char t = 0;
        if (!bi->read1(t)) return readError(ShortRead);
        if (!isKnownType(t)) return readError(BadFieldType);
        types[i] = static_cast<RESS_FIELD_TYPE>(t);
        // Numeric columns get their final length now. String columns get 0, and the loop after the
        // never-null bits fills in the fixed-length ones.
        lengths[i] = dfieldLen(types[i]);
    }
    if (!neverNull_.readDataAsBytes(bi)) return readError(ShortRead);
    for (int i = 0; i < n; ++i) {
        if (!isFixedLen(types[i])) continue;
        if (!readWidth(bi, dfieldLenLen(types[i]), &lengths[i])) return readError(ShortRead);
        if (isNegative(lengths[i])) return readError(NegativeLength);
    }
    // Variable-length columns count as 0 here. A sum that overflows 64 bits is reported with the
    // same code as a single negative length.
    Word64 sum = 0;
    for (int i = 0; i < n; ++i)
        if (__builtin_add_overflow(sum, lengths[i], &sum)) return readError(NegativeLength);
    fixedRowLen_ = sum;
    unsigned long extra = 0;
    if (!bi->read8(extra)) return readError(ShortRead);
    // Refusing a value with the top bit set lets callers convert E to a signed file offset.
    if (isNegative(extra)) return readError(NegativeLength);
    if (extraSize != nullptr) *extraSize = extra;
    return ReadOk;
}

int RawEssence::readHeader(FILE* f, Word64* extraSize) {
    VUN_CHECK_TEXT(f, "f");
    // The header is read in three exact pieces, so that `f` stops right at the extra header: 16
    // bytes, then type and never-null bytes, then fixed lengths and E. With the column types 7, 41
    // and 103 that is 16 + 4 + 9 = 29 bytes.
    std::rewind(f);
    char head[kSignatureBytes];
    if (std::fread(head, 1, kSignatureBytes, f) != size_t(kSignatureBytes))
        return readError(ShortRead);
    long n = 0;
    {
        IBinStream in(head, kSignatureBytes);
        if (const int code = parseSignature(&in, &n)) return code;
    }
    // The type and never-null bytes must be in the file before anything is
    // sized for them.
    const long typeBytes = n + bytesForBits(n);
    const long left = bytesLeftInFile(f);
    if (left < 0 || typeBytes > left || typeBytes > kLargestHeader) return readError(ShortRead);
    VunString header(head, kSignatureBytes);
    VunString part;
    if (typeBytes > 0 && !part.readBytesGreedy(f, int(typeBytes))) return readError(ShortRead);
    long fixedBytes = 0;
    // This pass only measures how many length bytes follow. Unknown type codes go by unnoticed and
    // are refused later by readHeaderBody.
    for (long i = 0; i < n; ++i) {
        const unsigned char t = static_cast<unsigned char>(part.cs()[i]);
        if (t == RESS_FIXSTR1) fixedBytes += 1;
        if (t == RESS_FIXSTR8) fixedBytes += 8;
    }
    header += part;
    if (fixedBytes + 8 > left - typeBytes) return readError(ShortRead);
    // The cast to int cannot overflow: the check against kLargestHeader keeps the column count at
    // INT_MAX / 16 or less, and each column adds at most 8 bytes.
    if (!part.readBytesGreedy(f, int(fixedBytes + 8))) return readError(ShortRead);
    header += part;
    // The joined pieces are parsed again from the signature on, so the stream and file readers
    // share one set of header checks.
    IBinStream in(header);
    if (const int code = readSignature(&in)) return code;
    Word64 extra = 0;
    if (const int code = readHeaderBody(&in, &extra)) return code;
    if (extraSize != nullptr) *extraSize = extra;
    return ReadOk;
}

int RawEssence::readRowSignature(IBinStream* bi, Word64* rowLength) {
    unsigned int signature = 0;
    unsigned long length = 0;
    if (!bi->read4(signature)) return readError(ShortRead);
    if (signature != kRowSignature) return readError(BadRowSignature);
    if (!bi->read8(length)) return readError(ShortRead);
    // For now the current row length holds L, which includes presence and length bytes. It becomes
    // the length of the values only in readRowHeaderBody, so the size methods do not hold in
    // between.
    curRowLen_ = length;
    if (rowLength != nullptr) *rowLength = length;
    return ReadOk;
}

bool RawEssence::readNextRowSignature(FILE* f, Word64* rowLength, ReadError* error) {
    char bytes[kRowSignatureBytes];
    const size_t got = std::fread(bytes, 1, kRowSignatureBytes, f);
    if (got != size_t(kRowSignatureBytes)) {
        // Fewer than a row signature before the end is the end of the data.
        if (error != nullptr) *error = std::feof(f) ? ReadOk : ShortRead;
        return false;
    }
    IBinStream in(bytes, kRowSignatureBytes);
    const int code = readRowSignature(&in, rowLength);
    if (error != nullptr) *error = static_cast<ReadError>(code);
    return code == ReadOk;
}

int RawEssence::readRowHeaderBody(IBinStream* bi) {
    const int n = size();
    const int nullable = n - neverNull_.bitWeight();
    const long presence = bytesForBits(nullable);
    if (nullable == n) {
        // No never-null columns: the bits read are the row's bits, read into
        // the set kept from the last row.
        if (!isActual_.readDataAsBytes(bi)) return readError(ShortRead);
    } else {
        // The file holds bits for the nullable columns only, and the never-null ones are put back
        // as present. With the middle of three columns never-null, the stored bits 1, 0 become 1,
        // 1, 0.
        VunBitSet bits(nullable, 0);
        if (!bits.readDataAsBytes(bi)) return readError(ShortRead);
        isActual_ = bits.insertedAt(neverNull_, true);
    }
    // The loops below index the set by column, so its size has to be right before they start.
    if (isActual_.size() != n) return readError(BadPresenceBits);
    const RESS_FIELD_TYPE* types = field_.getData();
    Word64* lengths = n > 0 ? fieldLen_.refData() : nullptr;
    Word64 widths = 0;
    for (int i = 0; i < n; ++i) {
        if (!isVarLen(types[i])) continue;
        if (!isActual_.at(i)) {
            // The length left from the row before must not survive in a null column. Fixed lengths
            // are schema and stay, which is why the sum below asks isActual_ first.
            lengths[i] = 0;
            continue;
        }
        const int width = dfieldLenLen(types[i]);
        if (!readWidth(bi, width, &lengths[i])) return readError(ShortRead);
        widths += Word64(width);
    }
    const Word64 stored = curRowLen_;
    // The lengths are unsigned, so without this test the subtraction below would wrap to a huge
    // value. With L = 19, 1 presence byte and 4 length bytes, 14 bytes of values remain.
    if (stored < Word64(presence) + widths) return readError(BadRowLength);
    curRowLen_ = stored - Word64(presence) - widths;
    // The sum is taken with overflow checks: wrapped lengths must not add up
    // to the stored one.
    Word64 sum = 0;
    for (int i = 0; i < n; ++i) {
        if (isActual_.at(i) && __builtin_add_overflow(sum, lengths[i], &sum))
            return readError(BadRowLength);
    }
    if (sum != curRowLen_) return readError(BadRowLength);
    return ReadOk;
}

// ---- Index -------------------------------------------------------------------

int RawEssence::createIndex(FILE* f, GVector<long>* entries, long* dataEnd,
                            int (*progress)(const char* text, int value)) {
    VUN_CHECK_TEXT(entries, "pEntries");
    Word64 extra = 0;
    if (const int code = readHeader(f, &extra)) return code;
    const long fileSize = VunDir::fileSize(f);
    if (progress != nullptr) progress("Creating file index", int(fileSize / 65536));
    long offset = std::ftell(f);
    if (fileSize < 0 || offset < 0) return readError(SeekFailed);
    // The extra header must lie inside the file.
    if (extra > Word64(fileSize - offset)) return readError(ShortRead);
    // The test above keeps this seek within the file; fseek itself would not report a target
    // beyond the end.
    if (std::fseek(f, long(extra), SEEK_CUR) != 0) return readError(SeekFailed);
    offset += long(extra);
    VUN_CHECK_TEXT(offset == std::ftell(f), "c==ftell(f)");
    // Offsets collect in a local list, so `*entries` keeps its old content when the scan fails or
    // is cancelled.
    GVector<long> list;
    for (;;) {
        Word64 length = 0;
        ReadError code = ReadOk;
        if (!readNextRowSignature(f, &length, &code)) {
            if (code != ReadOk) return code;
            break;
        }
        // The entry is the offset of the row signature, not of the row's values, so a reader that
        // seeks there starts with readRowSignature.
        list.append(offset);
        if (isNegative(length)) return readError(NegativeLength);
        // A row that runs past the end of the file is not there.
        if (length > Word64(fileSize - offset - kRowSignatureBytes)) return readError(ShortRead);
        if (!skipForward(f, long(length))) return readError(SeekFailed);
        // L does not count the signature and itself, hence the extra 12: a row at offset 100 with
        // L = 19 is followed by one at 131.
        offset += kRowSignatureBytes + long(length);
        VUN_CHECK_TEXT(offset == std::ftell(f), "c==ftell(f)");
        if (progress != nullptr && progress(".", int(offset / 65536)) != 0)
            return readError(Cancelled);
    }
    if (progress != nullptr) progress("\n", -1);
    *entries = list;
    // Stray bytes too few for a row signature are not counted, so this can be less than the file
    // size.
    if (dataEnd != nullptr) *dataEnd = offset;
    return ReadOk;
}

int RawEssence::createIndex(FILE* f, VunFindex& index, int (*)(const char*, int)) {
    // The index keeps the caller's file pointer. These three members are set before the scan,
    // while the offsets and the total change only if it succeeds, so after an error the index must
    // not be used with its old offsets.
    index.file_ = f;
    index.current = -1;
    index.record = VunString("");
    return createIndex(f, &index.data8_, &index.total, nullptr);
}
