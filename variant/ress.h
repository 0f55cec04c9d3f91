// RawEssence: the schema and row-header codec of the compact row-record
// files. It writes and reads the file header and the header of each row and
// indexes the row offsets of a file; the bodies of the rows belong to its
// owner (the table file of idb.h). All integers are little-endian.
//
// File: signature 0x68B7A919, version 1 (4 bytes), the column count n
// (8 bytes), n type bytes, the never-null bits (ceil(n/8) bytes), the fixed
// lengths of the fixed-length string columns, the 8-byte size E of the
// owner's extra header, the extra header, then the rows. Row: signature
// 0x78B2A909, the 8-byte length L of what follows, the presence bits of the
// nullable columns, the lengths of the present variable-length columns, and
// the values of the present columns.
#pragma once

#include <cstdio>

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"

class IBinStream;
class OBinStream;
class VunFindex;

using Word64 = unsigned long;

// Storage type of a column, one byte in the file.
enum RESS_FIELD_TYPE : int {
    RESS_NULL = 0,   // no value
    RESS_UINT8 = 1,  // unsigned integers of 1, 2, 4 and 8 bytes
    RESS_UINT16 = 2,
    RESS_UINT32 = 3,
    RESS_UINT64 = 4,
    RESS_INT8 = 5,  // signed integers of 1, 2, 4 and 8 bytes
    RESS_INT16 = 6,
    RESS_INT32 = 7,
    RESS_INT64 = 8,
    RESS_FLOAT = 9,      // 4-byte IEEE float
    RESS_DOUBLE = 10,    // 8-byte IEEE double
    RESS_FIXSTR1 = 41,   // fixed-length string, length in the header in 1 byte
    RESS_FIXSTR8 = 42,   // fixed-length string, length in the header in 8 bytes
    RESS_VARSTR1 = 101,  // variable-length string, length per row in 1 byte
    RESS_VARSTR2 = 102,  // ... in 2 bytes
    RESS_VARSTR4 = 103,  // ... in 4 bytes
    RESS_VARSTR8 = 104,  // ... in 8 bytes
};

class RawEssence {
public:
    // Read results; every reader returns one of them as a plain integer.
    enum ReadError : int {
        ReadOk = 0,
        ShortRead = 1,  // the data ended before an item, or a read failed
        SeekFailed = 2,
        BadSignature = 3,     // the file signature is not 0x68B7A919
        BadRowSignature = 4,  // a row signature is not 0x78B2A909
        BadVersion = 5,       // the format version is not 1
        TooManyColumns = 6,   // a column count of 2^31 or more
        NegativeLength = 7,   // a stored 64-bit length negative as signed
        BadFieldType = 8,     // a type byte outside 1-10, 41, 42, 101-104
        BadPresenceBits = 9,  // presence bits that do not give one bit per column
        NoIndexVector = 10,   // an index without a vector to receive it
        Cancelled = 11,       // the progress callback cancelled an index
        BadRowLength = 12,    // a row length that disagrees with its field lengths
    };

    static constexpr unsigned kFileSignature = 0x68B7A919u;
    static constexpr unsigned kRowSignature = 0x78B2A909u;
    static constexpr int kVersion = 1;

    // ---- Column types (static) ----------------------------------------
    // Value width in a row body of the numeric types, 0 for the others.
    static Word64 dfieldLen(RESS_FIELD_TYPE type);
    // Width of the stored length of the string types, 0 for the others.
    static int dfieldLenLen(RESS_FIELD_TYPE type);
    static bool isFixedLen(RESS_FIELD_TYPE type) {
        return type == RESS_FIXSTR1 || type == RESS_FIXSTR8;
    }
    static bool isVarLen(RESS_FIELD_TYPE type) {
        return type >= RESS_VARSTR1 && type <= RESS_VARSTR8;
    }
    // True for the codes a file may hold: 1 to 10, 41, 42, 101 to 104.
    static bool isKnownType(int type);
    // "uint4", "float8", "string1", "vstring4", "null0", "unknown0"...
    static VunString fieldTypeAsString(RESS_FIELD_TYPE type);

    // ---- Schema --------------------------------------------------------
    // `n` columns of type 0; all present, none never-null. True.
    bool resize(int n);
    // Appends a column of a numeric or variable-length `type`, never-null
    // unless `canBeNull`. True.
    bool addColumn(RESS_FIELD_TYPE type, bool canBeNull);
    // Appends a nullable fixed-length column (type 41 or 42) of `length`.
    bool addFixedColumn(RESS_FIELD_TYPE type, Word64 length);
    // Same column count and, column by column, same type and never-null bit.
    bool isCompatibleWith(const RawEssence& other) const;
    // "!" for a never-null column, the type text, and "[length]" for a
    // fixed-length column or "[?]" for a string one.
    VunString fieldAsString(int i) const;

    int size() const { return field_.size(); }
    RESS_FIELD_TYPE fieldType(int i) const { return field_[i]; }
    Word64 fieldLen(int i) const { return fieldLen_[i]; }
    bool isNeverNull(int i) const { return neverNull_.at(i); }
    bool isActual(int i) const { return isActual_.at(i); }
    Word64 fixedRowLen() const { return fixedRowLen_; }
    Word64 curRowLen() const { return curRowLen_; }

    // ---- Current row, writing side ----------------------------------------
    // Every column present, variable lengths 0.
    void newRow();
    // Column `i` (not never-null) has no value in this row.
    void setNull(int i);
    // The data length of variable-length column `i`, once per row.
    void setVarColumnLen(int i, Word64 length);
    // The sum of the lengths of the present columns.
    Word64 calcRowDataSize() const;
    // The length of column `i` in this row, 0 when it is null.
    Word64 actualFieldLen(int i) const { return isActual_.at(i) ? fieldLen_[i] : 0; }
    // L of the current row: presence bytes, length fields and body.
    Word64 rowBodySize() const;
    // Signature, L, presence bytes and length fields.
    Word64 rowHeaderSize() const;

    // ---- Writing --------------------------------------------------------
    // The file header up to and excluding E.
    bool writeHeader(OBinStream* bo) const;
    // The row header of the current row.
    bool writeRowHeader(OBinStream* bo) const;

    // ---- Reading (each returns 0 or a ReadError code) ---------------------
    // Signature, version and column count; the columns are reset to that
    // count. A count larger than what the stream still holds is a short
    // read: nothing is sized for columns whose type bytes are not there.
    int readSignature(IBinStream* bi);
    // Type bytes, never-null bits, fixed lengths and E (through `extraSize`
    // when not null).
    int readHeaderBody(IBinStream* bi, Word64* extraSize);
    // The whole header from the start of `f` (not null); `f` is left at the
    // first byte of the extra header.
    int readHeader(FILE* f, Word64* extraSize);
    // The row signature and L (also into the current row length).
    int readRowSignature(IBinStream* bi, Word64* rowLength);
    // The next 12 bytes of `f` as a row signature and L: true when they
    // came and are sound. False at the end of the file (`*error` 0, also
    // after 1 to 11 stray bytes) or on a failure (`*error` its code).
    bool readNextRowSignature(FILE* f, Word64* rowLength, ReadError* error);
    // The presence bits and the lengths after readRowSignature; a row whose
    // L disagrees with its field lengths gives BadRowLength.
    int readRowHeaderBody(IBinStream* bi);
    // Every read error of this class passes here.
    int readError(ReadError code) const { return code; }

    // ---- Index ------------------------------------------------------------
    // The offsets of the rows of `f` into `*entries` (must be given) and the
    // offset after the last row into `*dataEnd` (when given). `progress`
    // (may be null) gets "Creating file index" with the file size / 65536,
    // "." with the offset / 65536 after each row (non-zero cancels: 11),
    // and "\n" with -1 at the end. Rows are found from their lengths alone;
    // a row that runs past the end of the file is a short read.
    int createIndex(FILE* f, GVector<long>* entries, long* dataEnd,
                    int (*progress)(const char* text, int value));
    // Fills the record index `index` for `f`; the callback is not called.
    int createIndex(FILE* f, VunFindex& index, int (*progress)(const char*, int));

private:
    // Bytes of presence bits of a row: ceil(m / 8), m the nullable columns.
    int presenceBytes() const;
    // The sum of the length widths of the present variable-length columns.
    Word64 presentLengthWidths() const;
    // Signature, version and count, without resizing.
    int parseSignature(IBinStream* bi, long* count) const;

    GVector<RESS_FIELD_TYPE> field_;
    GVector<Word64> fieldLen_;
    VunBitSet neverNull_;
    VunBitSet isActual_;
    Word64 fixedRowLen_ = 0;
    Word64 curRowLen_ = 0;
};
