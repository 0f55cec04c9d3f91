// Table files: TableEssence, a table of named, typed columns stored as a
// row-record file (ress.h), and its columns ColumnPack (numbers),
// ColumnPack_String (texts) and ColumnPack_Object (variants). The table holds
// one row at a time; rows are written from the column values and read back
// into them, from a stream in memory or straight from a file.
//
// After the row-record header comes the extra header (its size E first):
// version 1, the header of each column (kind byte, name, tag, then the
// kind's own fields), and four lists of table data (bits, integers, reals,
// texts); a reader skips whatever follows them inside E.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/vunbitset.h"
#include "base/vunfindex.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/urefpointer.h"
#include "variant/ress.h"
#include "variant/vunvariant.h"

class IBinStream;
class OBinStream;

// A column of a table file: the current row's value of one column.
// Reference counted through URefPointer; made with the count 0.
class ColumnPack {
public:
    // Column kinds, the first byte of a column header.
    enum Kind : int { KindPlain = 1, KindString = 2, KindObject = 3 };
    // Storage classes of the column types.
    enum MemType : int { MemNone = 0, MemSigned = 1, MemUnsigned = 2, MemReal = 3, MemBytes = 4 };

    // A plain column of storage type `type`, normally a numeric one.
    explicit ColumnPack(RESS_FIELD_TYPE type);
    virtual ~ColumnPack() = default;
    ColumnPack(const ColumnPack&) = delete;
    ColumnPack& operator=(const ColumnPack&) = delete;

    virtual bool writeHeader_v(OBinStream* bo) const;
    virtual bool readHeader_v(IBinStream* bi);
    virtual bool writeValue_v(OBinStream* bo) const;
    virtual VunVariant getAsVariant_v() const;
    virtual VunVariantType variantType() const;

    // Storage class of `type`: 2 unsigned (1-4), 1 signed (5-8), 3 real
    // (9, 10), 4 bytes (41, 42, 101-104), 0 any other.
    static int memStrorageType(RESS_FIELD_TYPE type);

    // The column header: kind byte, name, tag, then the kind's fields.
    bool writeHeader(OBinStream* bo) const;
    // Name, tag and the kind's fields (the kind byte has been read).
    bool readHeader(IBinStream* bi);
    // Reads a column header for a column of storage type `type`: a new
    // column (count 0) of the kind read, or null when the kind byte is not
    // 1, 2 or 3, the kind does not store `type`, or the header is damaged.
    static ColumnPack* createFromBinary(IBinStream* bi, RESS_FIELD_TYPE type);
    // Adds the storage type to `ress` as a column (not a fixed-length one).
    bool addTo(RawEssence* ress, bool canBeNull) const;

    // Reads the current value of `length` bytes (the length matters for the
    // byte types only); false on a short read or a type without values.
    bool readValue(Word64 length, IBinStream* bi);
    // A 1, 2 or 4-byte signed value (types 5-7) into `*out` (when given),
    // the column unchanged; false for other types and short reads.
    bool readValueInt(IBinStream* bi, int* out) const;
    // A float (type 9) or double (type 10) into `*out` (when given).
    bool readValueDouble(IBinStream* bi, double* out) const;
    bool writeValue(OBinStream* bo) const { return writeValue_v(bo); }
    // The null variant without data, else the column's own variant.
    VunVariant getAsVariant() const;
    // Parses `length` bytes of `text` as the number of a numeric column;
    // true, with the value set, only when all of them were its digits. A
    // null text (length 0) changes nothing and succeeds.
    bool setValueFromString(Word64 length, const char* text);
    // The current byte length as an int.
    int ilength() const;
    Word64 length() const { return dataLen_; }

    // The value of a numeric column as an integer or a real; setting one
    // marks the column as holding data.
    int64_t intValue() const { return static_cast<int64_t>(value_); }
    double realValue() const;
    void setInt(int64_t v) {
        value_ = static_cast<Word64>(v);
        hasData_ = true;
    }
    void setReal(double v);

    RESS_FIELD_TYPE ressType() const { return ressType_; }
    int kind() const { return kind_; }
    const VunString& name() const { return name_; }

    RESS_FIELD_TYPE ressType_;
    int kind_;
    VunString name_;
    uint32_t tag_ = 0;
    Word64 value_ = 0;  // the integer, or the bits of a double
    int memType_;
    Word64 dataLen_ = 0;
    VunString dataBuf_;
    bool hasData_ = false;
    uint32_t nofRef_ = 0;

protected:
    ColumnPack(RESS_FIELD_TYPE type, int kind);
    // Reads `length` bytes into dataBuf_, reusing its room.
    bool readBytes(Word64 length, IBinStream* bi);
};

// A text column: storage type 103, kind 2, two header texts of its own.
class ColumnPack_String : public ColumnPack {
public:
    ColumnPack_String();

    bool writeHeader_v(OBinStream* bo) const override;
    bool readHeader_v(IBinStream* bi) override;
    bool writeValue_v(OBinStream* bo) const override;
    VunVariant getAsVariant_v() const override;
    VunVariantType variantType() const override { return vvString; }

    // The current value: the `n` bytes at `text`, copied into the room
    // dataBuf_ already has; the column then holds data.
    void setText(const char* text, Word64 n);
    void setText(const VunString& text) { setText(text.cs(), Word64(text.length())); }
    // Reads dataLen_ bytes into `buffer`; true when all came.
    bool readValueDirect(IBinStream* bi, char* buffer) const;

    VunString headerTextA_;
    VunString headerTextB_;
};

// A variant column: storage type 103, kind 3; its values are variants of one
// type in their binary data form of version binVersion_.
class ColumnPack_Object : public ColumnPack {
public:
    ColumnPack_Object();
    ColumnPack_Object(VunVariantType type, uint16_t binVersion);

    bool writeHeader_v(OBinStream* bo) const override;
    bool readHeader_v(IBinStream* bi) override;
    bool writeValue_v(OBinStream* bo) const override;
    VunVariant getAsVariant_v() const override;
    VunVariantType variantType() const override { return variantType_; }

    // Stores the binary data of `v`; false, the column unchanged, when it
    // cannot be written.
    bool setValue(const VunVariant& v);

    VunVariantType variantType_ = vvNull;
    uint16_t binVersion_ = 0;
};

class TableEssence {
public:
    static constexpr int kExtraVersion = 1;

    TableEssence() = default;
    TableEssence(const TableEssence&) = delete;
    TableEssence& operator=(const TableEssence&) = delete;

    // Appends `cp` (not null) named `name` as a nullable column.
    bool addColumn(ColumnPack* cp, const VunString& name);
    bool hasHeader() const { return cols_.size() > 0; }
    int size() const { return cols_.size(); }
    ColumnPack* column(int i) const { return cols_[i].ptr(); }
    const RawEssence& ress() const { return ress_; }

    // The row-record header, E and the extra header.
    bool writeHeader(OBinStream* bo) const;
    // The whole header from a stream; the columns are made from it.
    bool readHeader(IBinStream* bi);
    // The whole header from the start of `f`, which is left at the first row.
    bool readHeader(FILE* f);
    // The extra header of `extraSize` bytes; the stream is left at its end.
    bool readHeaderExtra(IBinStream* bi, Word64 extraSize);

    // Writes the current row from the column values.
    bool writeRow(OBinStream* bo);
    // A row held in memory: signature, header and body.
    bool readRow(IBinStream* bi);
    // The values of the current row after its header.
    bool readRowBody(IBinStream* bi);
    // The row at the position of `f`, through `buffer` (kept by the caller
    // so that its room serves every row). False at the end of the file
    // (`*ok` true) or on a failure (`*ok` false).
    bool readNextRow(FILE* f, bool* ok, VunString& buffer);
    // Reads the header from the start of `f` and skips the extra header, so
    // that `f` stands at the first row; the columns are kept.
    bool begin(FILE* f);
    // No column holds data.
    void clearRowData();

    // The first column named `name` (byte for byte; a null name matches
    // only a null one), -1 when none.
    int findColumnByName(const VunString& name) const;
    // The first column whose values are variants of `type`, -1 when none.
    int findColumnByType(VunVariantType type) const;
    // Compatible row-record schemas and equal column kinds.
    bool isCompatibleWith(const TableEssence& tess) const;

    // Reads the header of `f` and indexes its rows into findex_.
    bool createIndex(FILE* f, int (*progress)(const char*, int));
    const VunFindex& findex() const { return findex_; }

    // Every read failure of the table passes here.
    bool readError() const { return false; }

    GVector<URefPointer<ColumnPack>> cols_;
    RawEssence ress_;
    VunBitSet extraBits_;
    GVector<int> extraInts_;
    GVector<double> extraReals_;
    GVector<VunString> extraTexts_;
    VunFindex findex_;

private:
    // The header of the row-record part of `f` and the size of the extra
    // header, checked against the rest of the file.
    bool readRessHeader(FILE* f, Word64* extraSize);
};
