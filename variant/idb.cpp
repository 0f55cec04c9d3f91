// Table files: the columns ColumnPack, ColumnPack_String and
// ColumnPack_Object and the table TableEssence over a row-record file.
#include "variant/idb.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vundir.h"

namespace {

// Bytes of one row signature and its length L.
constexpr int kRowSignatureBytes = 12;
// The limit of an extra header and of a row in a file.
constexpr Word64 kFormatLimit = 2147483647;

// The bytes of `f` after its current position, -1 when unknown.
long bytesLeftInFile(FILE* f) {
    const long size = VunDir::fileSize(f);
    const long pos = std::ftell(f);
    if (size < 0 || pos < 0) return -1;
    return size > pos ? size - pos : 0;
}

// True for the variant types whose empty value can be made, so that a
// column of them can hand out its values.
bool isColumnVariantType(int type) {
    // ColumnPack_Object::readHeader_v accepts only these types, because getAsVariant_v starts from
    // VunVariant::createEmpty of the column's type. A type added here must be one that createEmpty
    // can make.
    switch (type) {
    case vvNull:
    case vvString:
    case vvInt:
    case vvReal:
    case vvBool:
    case vvChar:
    case vvVVector:
    case vvSVector:
    case vvIVector:
    case vvRVector:
    case vvDateVector:
    case vvBitVector:
    case vvSparseIVector:
    case vvSparseRVector:
    case vvIMatrix:
    case vvRMatrix:
    case vvRegex:
    case vvNullVector:
    case vvImage:
    case vvDate:
    case vvMap: return true;
    default: return false;
    }
}

// Reads the binary form of a list of ints, reals or texts into `v`.
bool readIntList(IBinStream* bi, GVector<int>& v) {
    if (!readBinaryGVectorHeader(bi, v)) return false;
    for (int k = 0; k < v.size(); ++k)
        if (!bi->read4(v.r(k))) return false;
    return true;
}

bool readRealList(IBinStream* bi, GVector<double>& v) {
    if (!readBinaryGVectorHeader(bi, v)) return false;
    for (int k = 0; k < v.size(); ++k)
        if (!bi->read8(v.r(k))) return false;
    return true;
}

bool readTextList(IBinStream* bi, GVector<VunString>& v) {
    if (!readBinaryGVectorHeader(bi, v)) return false;
    for (int k = 0; k < v.size(); ++k)
        if (!v.r(k).readBinary(bi)) return false;
    return true;
}

}  // namespace

// ---- ColumnPack --------------------------------------------------------------

ColumnPack::ColumnPack(RESS_FIELD_TYPE type) : ColumnPack(type, KindPlain) {}

ColumnPack::ColumnPack(RESS_FIELD_TYPE type, int kind)
    : ressType_(type), kind_(kind), memType_(memStrorageType(type)) {}

int ColumnPack::memStrorageType(RESS_FIELD_TYPE type) {
    // The range tests rely on the RESS_ constants of a group being numbered in a row; a constant
    // put inside a range would be taken for an integer of that group. The result decides how the
    // 64-bit `value_` is used: as an unsigned or signed integer, or as the bits of a double.
    if (type >= RESS_UINT8 && type <= RESS_UINT64) return MemUnsigned;
    if (type >= RESS_INT8 && type <= RESS_INT64) return MemSigned;
    if (type == RESS_FLOAT || type == RESS_DOUBLE) return MemReal;
    if (RawEssence::isFixedLen(type) || RawEssence::isVarLen(type)) return MemBytes;
    return MemNone;
}

VunVariantType ColumnPack::variantType() const {
    if (memType_ == MemSigned || memType_ == MemUnsigned) return vvInt;
    if (memType_ == MemReal) return vvReal;
    return vvNull;
}

bool ColumnPack::writeHeader_v(OBinStream*) const { return true; }

bool ColumnPack::readHeader_v(IBinStream*) { return true; }

bool ColumnPack::writeValue_v(OBinStream* bo) const {
    // Signed and unsigned types of one width share a case because narrowing keeps the low bits: -1
    // is held as 64 one bits and goes out as the byte 0xFF for RESS_INT8. Reals are held as
    // double, so RESS_FLOAT is narrowed on the way out. Variable-length types give false here; the
    // subclasses write them.
    switch (ressType_) {
    case RESS_UINT8:
    case RESS_INT8: return bo->write1(static_cast<unsigned char>(value_));
    case RESS_UINT16:
    case RESS_INT16: return bo->write2(static_cast<unsigned short>(value_));
    case RESS_UINT32:
    case RESS_INT32: return bo->write4(static_cast<unsigned int>(value_));
    case RESS_UINT64:
    case RESS_INT64: return bo->write8(static_cast<unsigned long>(value_));
    case RESS_FLOAT: return bo->write4(static_cast<float>(realValue()));
    case RESS_DOUBLE: return bo->write8(realValue());
    default: return false;
    }
}

VunVariant ColumnPack::getAsVariant_v() const {
    if (memType_ == MemSigned || memType_ == MemUnsigned) return VunVariant(intValue());
    if (memType_ == MemReal) return VunVariant(realValue());
    return VunVariant();
}

double ColumnPack::realValue() const {
    double d;
    // `value_` holds the bit pattern of the double, so it is copied and not converted: a cast
    // would turn the bits of 1.5 into a huge number.
    std::memcpy(&d, &value_, sizeof d);
    return d;
}

void ColumnPack::setReal(double v) {
    std::memcpy(&value_, &v, sizeof v);
    hasData_ = true;
}

bool ColumnPack::writeHeader(OBinStream* bo) const {
    // The kind byte goes first because createFromBinary must know the class before it can build
    // the object; readHeader therefore starts at the name.
    return bo->write1(static_cast<unsigned char>(kind_)) && name_.writeBinary(bo) &&
           bo->write4(tag_) && writeHeader_v(bo);
}

bool ColumnPack::readHeader(IBinStream* bi) {
    return name_.readBinary(bi) && bi->read4(tag_) && readHeader_v(bi);
}

ColumnPack* ColumnPack::createFromBinary(IBinStream* bi, RESS_FIELD_TYPE type) {
    unsigned char kind = 0;
    if (!bi->read1(kind)) return nullptr;
    std::unique_ptr<ColumnPack> cp;
    switch (kind) {
    case KindPlain: cp = std::make_unique<ColumnPack>(type); break;
    case KindString: cp = std::make_unique<ColumnPack_String>(); break;
    case KindObject: cp = std::make_unique<ColumnPack_Object>(); break;
    default: return nullptr;
    }
    // ColumnPack_String and ColumnPack_Object are always RESS_VARSTR4, so a stream that pairs one
    // of them with, say, a RESS_INT32 column is refused here. The unique_ptr deletes the column on
    // this return; on success the caller takes over the raw pointer.
    if (cp->ressType_ != type || !cp->readHeader(bi)) return nullptr;
    return cp.release();
}

bool ColumnPack::addTo(RawEssence* ress, bool canBeNull) const {
    VUN_CHECK_TEXT(!RawEssence::isFixedLen(ressType()), "(!RawEssence::isFixedLen(ressType()))");
    return ress->addColumn(ressType_, canBeNull);
}

bool ColumnPack::readBytes(Word64 length, IBinStream* bi) {
    // Both limits are tested before the resize, so a damaged length cannot ask for a huge buffer;
    // the first also keeps the length within an int for the casts below. A length of 0 succeeds
    // without reading from the stream.
    if (length >= kFormatLimit || long(length) > bi->bytesLeft()) return false;
    dataBuf_.resize(int(length));
    return length == 0 || bi->sgetn(dataBuf_.chars(), long(length)) == long(length);
}

bool ColumnPack::readValue(Word64 length, IBinStream* bi) {
    bool ok = false;
    switch (ressType_) {
    case RESS_UINT8: {
        unsigned char v = 0;
        ok = bi->read1(v);
        if (ok) value_ = v;
        break;
    }
    case RESS_UINT16: {
        unsigned short v = 0;
        ok = bi->read2(v);
        if (ok) value_ = v;
        break;
    }
    case RESS_UINT32: {
        unsigned int v = 0;
        ok = bi->read4(v);
        if (ok) value_ = v;
        break;
    }
    case RESS_UINT64: {
        unsigned long v = 0;
        ok = bi->read8(v);
        if (ok) value_ = v;
        break;
    }
    case RESS_INT8:
    case RESS_INT16:
    case RESS_INT32: {
        int v = 0;
        ok = readValueInt(bi, &v);
        // Widening through int64_t extends the sign: the byte 0xFF in a RESS_INT8 column becomes
        // -1 with all 64 bits set, whereas RESS_UINT8 stores 255.
        if (ok) value_ = static_cast<Word64>(static_cast<int64_t>(v));
        break;
    }
    case RESS_INT64: {
        long v = 0;
        ok = bi->read8(v);
        if (ok) value_ = static_cast<Word64>(v);
        break;
    }
    case RESS_FLOAT:
    case RESS_DOUBLE: {
        double v = 0;
        ok = readValueDouble(bi, &v);
        if (ok) std::memcpy(&value_, &v, sizeof v);
        break;
    }
    case RESS_VARSTR1:
    case RESS_VARSTR2:
    case RESS_VARSTR4:
    case RESS_VARSTR8:
        dataLen_ = length;
        hasData_ = true;
        return readBytes(length, bi);
    default: return false;
    }
    if (ok) hasData_ = true;
    return ok;
}

// `out` may be null, which consumes the value without handing it out. RESS_INT64 does not fit the
// int and is read by readValue itself.
bool ColumnPack::readValueInt(IBinStream* bi, int* out) const {
    int v = 0;
    switch (ressType_) {
    case RESS_INT8: {
        signed char c = 0;
        if (!bi->read1(c)) return false;
        v = c;
        break;
    }
    case RESS_INT16: {
        short s = 0;
        if (!bi->read2(s)) return false;
        v = s;
        break;
    }
    case RESS_INT32:
        if (!bi->read4(v)) return false;
        break;
    default: return false;
    }
    if (out != nullptr) *out = v;
    return true;
}

bool ColumnPack::readValueDouble(IBinStream* bi, double* out) const {
    double v = 0;
    if (ressType_ == RESS_FLOAT) {
        float f = 0;
        if (!bi->read4(f)) return false;
        v = f;
    } else if (ressType_ == RESS_DOUBLE) {
        if (!bi->read8(v)) return false;
    } else {
        return false;
    }
    if (out != nullptr) *out = v;
    return true;
}

VunVariant ColumnPack::getAsVariant() const {
    // A cleared hasData_ stands for a null field, whatever `value_` or dataBuf_ still hold from an
    // earlier row.
    if (!hasData_) return VunVariant();
    VunVariant res = getAsVariant_v();
    // A null result is let through because ColumnPack_Object returns one for damaged data.
    VUN_CHECK_TEXT(res.type() == vvNull || res.type() == variantType(),
                   "res.type()==vvNull || res.type()== variantType()");
    return res;
}

bool ColumnPack::setValueFromString(Word64 length, const char* text) {
    if (text == nullptr) {
        VUN_CHECK_TEXT(!length, "!len");
        return true;
    }
    VUN_CHECK_TEXT(length < kFormatLimit, "(len<2147483647)");
    // The conversions read up to a NUL: the text is cut at `length` first,
    // so that digits after it are not taken.
    char small[64];
    VunString large;
    char* buf = small;
    // The small buffer needs one place for the NUL: 63 characters still fit, 64 go to the
    // VunString.
    if (length >= sizeof small) {
        large = VunString(text, int(length));
        buf = large.chars();
    } else {
        std::memcpy(small, text, length);
        small[length] = 0;
    }
    char* end = buf;
    // An integer out of range is clamped by strtoul or strtol and still counts as taken. Byte
    // columns have no conversion from text here and end in the failed check.
    switch (memType_) {
    case MemUnsigned: value_ = std::strtoul(buf, &end, 10); break;
    case MemSigned: value_ = static_cast<Word64>(std::strtol(buf, &end, 10)); break;
    case MemReal: {
        const double d = std::strtod(buf, &end);
        std::memcpy(&value_, &d, sizeof d);
        break;
    }
    default: VUN_FAIL("feature not implemented", "0");
    }
    // The conversion must take the whole text: "12x" with length 3 stops after 2 and fails. Length
    // 0 is tested on its own, because an empty text stops after 0 characters and would otherwise
    // match. hasData_ is set only after this test.
    if (length == 0 || Word64(end - buf) != length) return false;
    hasData_ = true;
    return true;
}

int ColumnPack::ilength() const {
    VUN_CHECK_TEXT(dataLen_ < Word64(INT_MAX), "dataLen_<INT_MAX");
    return int(dataLen_);
}

// ---- ColumnPack_String -------------------------------------------------------

ColumnPack_String::ColumnPack_String() : ColumnPack(RESS_VARSTR4, KindString) {}

bool ColumnPack_String::writeHeader_v(OBinStream* bo) const {
    return headerTextA_.writeBinary(bo) && headerTextB_.writeBinary(bo);
}

bool ColumnPack_String::readHeader_v(IBinStream* bi) {
    return headerTextA_.readBinary(bi) && headerTextB_.readBinary(bi);
}

bool ColumnPack_String::writeValue_v(OBinStream* bo) const {
    const int n = ilength();
    // The buffer may be longer than the value: only the first dataLen_ bytes are written, the
    // count that writeRow gave to the row header.
    VUN_CHECK_TEXT(n <= dataBuf_.length(), "ilength()<=dataBuf_.length()");
    return bo->writeBytes(n, dataBuf_.cs());
}

VunVariant ColumnPack_String::getAsVariant_v() const { return VunVariant(dataBuf_); }

void ColumnPack_String::setText(const char* text, Word64 n) {
    VUN_CHECK_TEXT(n < kFormatLimit, "(len<2147483647)");
    dataBuf_.resize(int(n));
    // With n = 0 `text` may be null, as memcpy is not called. It must not point into this column's
    // own buffer, which has just been resized.
    if (n > 0) std::memcpy(dataBuf_.chars(), text, n);
    dataLen_ = n;
    hasData_ = true;
}

// Reads dataLen_ bytes straight into `buffer` and leaves dataBuf_ alone. The length must be set
// beforehand, the caller must provide room for length() bytes, and no NUL is added here.
bool ColumnPack_String::readValueDirect(IBinStream* bi, char* buffer) const {
    VUN_CHECK_TEXT(length() < kFormatLimit, "(length()<2147483647)");
    return bi->sgetn(buffer, long(dataLen_)) == long(dataLen_);
}

// ---- ColumnPack_Object -------------------------------------------------------

ColumnPack_Object::ColumnPack_Object() : ColumnPack(RESS_VARSTR4, KindObject) {}

ColumnPack_Object::ColumnPack_Object(VunVariantType type, uint16_t binVersion)
    : ColumnPack(RESS_VARSTR4, KindObject), variantType_(type), binVersion_(binVersion) {}

// Type and version are stored once for the column and not with each value; getAsVariant_v needs
// both to decode the bytes.
bool ColumnPack_Object::writeHeader_v(OBinStream* bo) const {
    return bo->write2(static_cast<unsigned short>(variantType_)) && bo->write2(binVersion_);
}

bool ColumnPack_Object::readHeader_v(IBinStream* bi) {
    unsigned short type = 0;
    unsigned short version = 0;
    if (!bi->read2(type) || !bi->read2(version)) return false;
    // Only a type whose values can be made: a column of any other could
    // not hand out what it reads.
    if (type >= 32 || !isColumnVariantType(type)) return false;
    variantType_ = static_cast<VunVariantType>(type);
    binVersion_ = version;
    return true;
}

bool ColumnPack_Object::writeValue_v(OBinStream* bo) const {
    VUN_CHECK_TEXT(ilength() == dataBuf_.length(), "ilength()==dataBuf_.length()");
    return bo->writeBytes(dataBuf_.length(), dataBuf_.cs());
}

VunVariant ColumnPack_Object::getAsVariant_v() const {
    VunVariant v = VunVariant::createEmpty(variantType_);
    IBinStream istr(dataBuf_);
    if (!VunVariant::readBinaryData(&istr, static_cast<unsigned char>(binVersion_), v))
        return VunVariant();
    // Data that does not fill the value exactly is damaged.
    if (istr.nofReadBytes() != dataBuf_.length()) return VunVariant();
    return v;
}

// The value is turned into bytes in a separate stream first, so a failure leaves the column's
// former value in place.
bool ColumnPack_Object::setValue(const VunVariant& v) {
    OBinStream o;
    if (!VunVariant::writeBinaryData(&o, static_cast<unsigned char>(binVersion_), v)) return false;
    dataBuf_ = o.data();
    dataLen_ = Word64(dataBuf_.length());
    hasData_ = true;
    return true;
}

// ---- TableEssence: columns ---------------------------------------------------

bool TableEssence::addColumn(ColumnPack* cp, const VunString& name) {
    VUN_CHECK_TEXT(cp, "cp");
    // `cols_` and the columns of `ress_` run in parallel: index i must mean the same column in
    // both, so a new column is added to both here. It is declared nullable because writeRow marks
    // a column without data as null.
    cols_.append(URefPointer<ColumnPack>(cp));
    cp->name_ = name;
    return cp->addTo(&ress_, true);
}

// Call this before filling the next row for writeRow: a column not set again would otherwise go
// out with the previous row's value. Only the flags are cleared; values and buffers stay.
void TableEssence::clearRowData() {
    for (int i = 0; i < cols_.size(); ++i) cols_[i]->hasData_ = false;
}

int TableEssence::findColumnByName(const VunString& name) const {
    for (int i = 0; i < cols_.size(); ++i) {
        const VunString& own = cols_[i]->name_;
        // A null name matches only a null name, and `equals` is reached only when both are
        // non-null. Where names repeat, the first column wins.
        if (own.isNull() != name.isNull()) continue;
        if (own.isNull() || own.equals(name)) return i;
    }
    return -1;
}

int TableEssence::findColumnByType(VunVariantType type) const {
    for (int i = 0; i < cols_.size(); ++i)
        if (cols_[i]->variantType() == type) return i;
    return -1;
}

bool TableEssence::isCompatibleWith(const TableEssence& tess) const {
    // The schemas are compared first, after which the sizes are expected to agree. The kind still
    // has to be compared, since String and Object columns are both RESS_VARSTR4 and their field
    // type cannot tell them apart. Names and tags are not compared here.
    if (!ress_.isCompatibleWith(tess.ress_)) return false;
    VUN_CHECK_TEXT(size() == tess.size(), "size()==tess.size()");
    for (int i = 0; i < size(); ++i)
        if (cols_[i]->kind_ != tess.cols_[i]->kind_) return false;
    return true;
}

// ---- TableEssence: header ----------------------------------------------------

bool TableEssence::writeHeader(OBinStream* bo) const {
    if (!ress_.writeHeader(bo)) return false;
    // The extra header is one chunk whose size is completed by update8EndChunk, after all its
    // fields are out. The order used here (version, column headers, bits, ints, reals, texts) is
    // the order in which readHeaderExtra reads them back, so the two must change together.
    BinSizeTag section;
    if (!section.write8BeginChunk(bo) || !bo->write4(kExtraVersion)) return false;
    // A column whose header fails to write does not stop the others.
    for (int i = 0; i < cols_.size(); ++i) cols_[i]->writeHeader(bo);
    if (!extraBits_.writeBinary(bo) || !writeBinaryGVector(bo, extraInts_) ||
        !writeBinaryGVector(bo, extraReals_) || !writeBinaryGVector(bo, extraTexts_))
        return false;
    return section.update8EndChunk(bo);
}

bool TableEssence::readHeaderExtra(IBinStream* bi, Word64 extraSize) {
    // The extra header must lie inside the stream before anything is read.
    if (extraSize > Word64(bi->bytesLeft())) return readError();
    // The former columns are dropped before the version is checked, so a header that fails from
    // here on does not leave them in place.
    cols_ = GVector<URefPointer<ColumnPack>>(ress_.size());
    const long start = bi->nofReadBytes();
    int version = 0;
    if (!bi->read4(version) || version != kExtraVersion) return readError();
    for (int i = 0; i < cols_.size(); ++i) {
        ColumnPack* cp = ColumnPack::createFromBinary(bi, ress_.fieldType(i));
        if (cp == nullptr) return readError();
        cols_.refAt(i) = cp;
    }
    if (!extraBits_.readBinary(bi) || !readIntList(bi, extraInts_) ||
        !readRealList(bi, extraReals_) || !readTextList(bi, extraTexts_))
        return readError();
    // Skip what this reader does not know; fields that ran past the size
    // make the header damaged.
    const long end = start + long(extraSize);
    // `extraSize` counts the version number too. With start = 100 and extraSize = 40 the extra
    // header ends at 140; if the known fields end at 132, 8 bytes are skipped.
    if (bi->length() < end || !bi->skip(end - bi->nofReadBytes())) return readError();
    return true;
}

bool TableEssence::readHeader(IBinStream* bi) {
    Word64 extra = 0;
    if (ress_.readSignature(bi) != 0 || ress_.readHeaderBody(bi, &extra) != 0) return readError();
    return readHeaderExtra(bi, extra);
}

// Leaves the file at the start of the extra header, with its size tested against the format limit
// and the file. readHeader can then read it and begin can skip it, casting the size to int or
// long.
bool TableEssence::readRessHeader(FILE* f, Word64* extraSize) {
    if (ress_.readHeader(f, extraSize) != 0) return readError();
    if (*extraSize >= kFormatLimit) return readError();
    const long left = bytesLeftInFile(f);
    if (left < 0 || *extraSize > Word64(left)) return readError();
    return true;
}

bool TableEssence::readHeader(FILE* f) {
    Word64 extra = 0;
    if (!readRessHeader(f, &extra)) return false;
    VunString bytes;
    if (extra > 0 && !bytes.readBytesGreedy(f, int(extra))) return readError();
    IBinStream in(bytes);
    return readHeaderExtra(&in, extra);
}

bool TableEssence::begin(FILE* f) {
    Word64 extra = 0;
    if (!readRessHeader(f, &extra)) return false;
    if (std::fseek(f, long(extra), SEEK_CUR) != 0) return readError();
    return true;
}

// ---- TableEssence: rows ------------------------------------------------------

bool TableEssence::writeRow(OBinStream* bo) {
    // Nulls and lengths must be set after newRow and before the row header is written, because
    // rowBodySize and the header depend on them.
    ress_.newRow();
    for (int i = 0; i < cols_.size(); ++i) {
        const ColumnPack* cp = cols_[i].ptr();
        if (!cp->hasData_)
            ress_.setNull(i);
        else if (RawEssence::isVarLen(cp->ressType_))
            ress_.setVarColumnLen(i, cp->dataLen_);
    }
    // The size is worked out before a byte is written: with rowBodySize() = 30 the row must take
    // 12 + 30 = 42 bytes. The last check compares this with the count written and so catches a
    // column that writes more or less than the header announced.
    const Word64 totsz = kRowSignatureBytes + ress_.rowBodySize();
    const long start = bo->nofWrittenBytes();
    VUN_CHECK_TEXT(ress_.writeRowHeader(bo), "(ress_.writeRowHeader(bo))");
    for (int i = 0; i < cols_.size(); ++i) {
        if (cols_[i]->hasData_)
            VUN_CHECK_TEXT(cols_[i]->writeValue(bo), "(cols_[i]->writeValue(bo))");
    }
    VUN_CHECK_TEXT(long(totsz) == bo->nofWrittenBytes() - start,
                   "(long(totsz) == bo->nofWrittenBytes() - start)");
    return true;
}

bool TableEssence::readRowBody(IBinStream* bi) {
    // Columns kept by begin() must match the file's schema.
    if (cols_.size() != ress_.size()) return readError();
    for (int i = 0; i < cols_.size(); ++i) {
        ColumnPack* cp = cols_[i].ptr();
        // A null field has no bytes in the row, as writeRow skips it, so only the flag is cleared
        // and the next column reads from the same place.
        if (!ress_.isActual(i)) {
            cp->hasData_ = false;
            continue;
        }
        const long before = bi->nofReadBytes();
        if (!cp->readValue(ress_.fieldLen(i), bi)) return readError();
        // The column must consume exactly the length the schema gives for the field; otherwise the
        // next column would start at a wrong byte.
        if (Word64(bi->nofReadBytes() - before) != ress_.actualFieldLen(i)) return readError();
    }
    return true;
}

bool TableEssence::readRow(IBinStream* bi) {
    const long start = bi->nofReadBytes();
    Word64 length = 0;
    if (ress_.readRowSignature(bi, &length) != 0) return readError();
    // `length` counts the bytes after the signature, which has already been read, so it is
    // compared with what is left from here.
    if (length > Word64(bi->bytesLeft())) return readError();
    if (ress_.readRowHeaderBody(bi) != 0) return readError();
    if (Word64(bi->nofReadBytes() - start) != ress_.rowHeaderSize()) return readError();
    if (!readRowBody(bi)) return false;
    if (Word64(bi->nofReadBytes() - start) != kRowSignatureBytes + ress_.rowBodySize())
        return readError();
    return true;
}

// There are three outcomes: true is a row, false with `*ok` true is the end of the file, and false
// with `*ok` false is an error. `*ok` is cleared first so that the error returns need not touch
// it.
bool TableEssence::readNextRow(FILE* f, bool* ok, VunString& buffer) {
    *ok = false;
    Word64 length = 0;
    RawEssence::ReadError code = RawEssence::ReadOk;
    if (!ress_.readNextRowSignature(f, &length, &code)) {
        *ok = code == RawEssence::ReadOk;
        return false;
    }
    if (length >= kFormatLimit) return readError();
    // Room beyond what the buffer has is taken only for a row the file holds.
    if (length >= Word64(buffer.allocated())) {
        // A buffer reused over many rows saves asking for the file size: with 4096 bytes
        // allocated, a row of 200 goes straight to the read, while one of 5000 is first compared
        // with what the file has left.
        const long left = bytesLeftInFile(f);
        if (left < 0 || length > Word64(left)) return readError();
    }
    if (length == 0)
        buffer.resize(0);
    else if (!buffer.readBytesGreedy(f, int(length)))
        return readError();
    IBinStream in(buffer);
    if (ress_.readRowHeaderBody(&in) != 0) return readError();
    if (!readRowBody(&in)) return false;
    // The buffer holds just the `length` bytes after the signature, so a row whose fields end
    // before the buffer does is damaged.
    if (in.bytesLeft() != 0) return readError();
    *ok = true;
    return true;
}

bool TableEssence::createIndex(FILE* f, int (*progress)(const char*, int)) {
    // `f` must stand at the start of the table header. Reading the header moves it past the extra
    // header, and `ress_` builds `findex_` from there.
    if (!readHeader(f)) return false;
    return ress_.createIndex(f, findex_, progress) == 0;
}
