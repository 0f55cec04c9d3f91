// The binary forms of variants: the full form (header byte, type, version,
// data), the data form alone, the collection and map forms with their
// skippable chunks, the SQL blob and the point block.
#include "variant/vunvariant.h"

#include "base/ubinstream.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/sparsevector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "variant/vunimage.h"

#include <cstdlib>

namespace {

// Header classes of the scalar types; every other type is class 15.
constexpr unsigned char kClassNull = 0;
// These class numbers are the upper four bits of the header byte in stored data, and
// typeFromHeader maps them back, so changing one makes existing data unreadable. Classes 1 to 5
// save the separate type byte that class 15 needs.
constexpr unsigned char kClassString = 1;
constexpr unsigned char kClassInt = 2;
constexpr unsigned char kClassReal = 3;
constexpr unsigned char kClassBool = 4;
constexpr unsigned char kClassChar = 5;
constexpr unsigned char kClassOther = 15;
// A version nibble of this value is followed by the version in a byte.
constexpr unsigned char kVersionEscape = 15;

// The first byte of a SQL blob.
constexpr unsigned char kSqlBlobMarker = 220;
// The magic in front of a point block.
constexpr unsigned int kPointBlockMagic = 0x3903B3C2u;
// Bytes of one point: three 4-byte floats.
constexpr long kPointBytes = 12;
// Collections and maps nested deeper than this are refused: each level is
// a recursion of the reader.
constexpr int kMaxNesting = 1000;

// The Int magnitude limits of versions 1 to 3: one below the largest value
// of the signed item.
constexpr uint64_t kInt8Limit = 126;
constexpr uint64_t kInt16Limit = 32766;
constexpr uint64_t kInt32Limit = 2147483646;

// Enum, Variant and Word go to VUN_FAIL, since they have no binary form. Vectors, maps, dates and
// the rest share class 15, and writeBinary adds their type code as a second byte.
unsigned char classOf(VunVariantType t) {
    switch (t) {
    case vvNull: return kClassNull;
    case vvString: return kClassString;
    case vvInt: return kClassInt;
    case vvReal: return kClassReal;
    case vvBool: return kClassBool;
    case vvChar: return kClassChar;
    case vvEnum:
    case vvVariant:
    case vvWord: VUN_FAIL("Failed", "0");
    default: return kClassOther;
    }
}

// Whether the full-form reader can make a variant of code `t`.
bool isReadableType(unsigned t) {
    // Takes a raw number from the input rather than a VunVariantType, so a code outside the
    // enumeration can be refused before it is cast and handed to createEmpty. Both the full form
    // and the SQL blob go through this test.
    switch (t) {
    case vvVector:
    case vvEnum:
    case vvVariant:
    case vvType:
    case vvColor:
    case vvXRVector:
    case vvWord: return false;
    default: return t < vvEND && t != 6 && t != 7 && t != 8 && t != 23;
    }
}

// A date in its own 8-byte binary form.
bool writeDate(OBinStream* o, const VunDate& d) { return d.writeBinary(o); }

// Reads a date; false for a short input and for fields that form no date.
bool readDate(IBinStream* in, VunDate& d) { return d.readBinary(in); }

}  // namespace

// The readers, which carry the nesting level of collections and maps.
class VunVariantBinaryReader {
public:
    // The level is 0 at the public entry points. readFull hands it unchanged to readData, and
    // readCollection and readMap pass level + 1 for what they contain, so collections and maps
    // count towards the same limit.
    static bool readFull(IBinStream* in, VunVariant& v, int level);
    static bool readData(IBinStream* in, unsigned char version, VunVariant& v, int level);
    static bool readCollection(IBinStream* in, VunVariantVector& v, int level);
    static bool readMap(IBinStream* in, VunVariantMap& m, int level);

private:
    static bool readDateVector(IBinStream* in, VunDateVector& v);
    static bool readRegex(IBinStream* in, VunVariant& v);
};

// ---- Header and versions ---------------------------------------------------------------

unsigned char VunVariant::versionBinary_h(VunVariantType ty, const VunVariant* v) {
    // A null `v` asks for a version that suits any value of the type, as for a column whose values
    // share one version. With a value given, the smallest form that keeps it is chosen, and for
    // some types the version alone is the value.
    VUN_CHECK_TEXT(!v || v->type() == ty, "!v || v->type()==ty");
    switch (ty) {
    case vvNull: return 0;
    case vvInt: {
        if (v == nullptr) return 4;
        const int64_t x = v->val.int_val;
        // The magnitude is taken in unsigned arithmetic because negating the most negative integer
        // would overflow int64_t; here it gives 2^63 and so version 4. Examples: 126 takes version
        // 1, while 127 and -128 take version 2 because the limits lie one below the type's
        // maximum.
        const uint64_t m = x < 0 ? uint64_t(0) - uint64_t(x) : uint64_t(x);
        if (m == 0) return 0;
        if (m <= kInt8Limit) return 1;
        if (m <= kInt16Limit) return 2;
        if (m <= kInt32Limit) return 3;
        return 4;
    }
    case vvReal:
        // A kind other than a plain number is kept by version 2; a column
        // of any Real takes it too.
        if (v == nullptr || v->kind_ != DBSPEC_NUMBER) return 2;
        // Zero needs no data at all: version 0 tells the reader the value. Any other plain number
        // is written as eight bytes without a kind.
        return v->val.real_val == 0.0 ? 0 : 1;
    // For a single Bool the version is the value, 1 for true and 0 for false, and no data byte
    // follows. Only version 2, for a column, stores the value in a byte of its own.
    case vvBool: return v == nullptr ? 2 : (v->atBool() ? 1 : 0);
    // Character 0 is expressed by version 0 alone; any other character, or an unknown one, needs
    // version 1 and its data byte.
    case vvChar: return v != nullptr && v->val.int_val == 0 ? 0 : 1;
    case vvDateVector:
    case vvNullVector:
        // Version 2 keeps the dates and the count; version 1 kept neither.
        return 2;
    default: return 1;
    }
}

// Packs the class into the upper and the version into the lower four bits. Int 300 has class 2 and
// version 2, giving 0x22; true gives 0x41; a date has class 15 and version 1, giving 0xF1.
unsigned char VunVariant::headerBinary() const {
    const unsigned char cls = classOf(type());
    const unsigned char ver = versionBinary_h(type(), this);
    return static_cast<unsigned char>(cls << 4 | (ver < kVersionEscape ? ver : kVersionEscape));
}

// Null is returned for class 0, but also for class 15 and the unassigned classes, so the result
// alone does not identify a Null. readFull sorts those classes out before it calls this.
VunVariantType VunVariant::typeFromHeader(unsigned char h) {
    switch (h >> 4) {
    case kClassString: return vvString;
    case kClassInt: return vvInt;
    case kClassReal: return vvReal;
    case kClassBool: return vvBool;
    case kClassChar: return vvChar;
    default: return vvNull;
    }
}

// ---- Int and Real data --------------------------------------------------------------------

bool VunVariant::writeBinaryInt(OBinStream* o, unsigned char version, int64_t value) {
    // The value is narrowed without a range test, so the version must come from versionBinary_h
    // for this value, or be 4. Version 0 writes nothing and is valid for zero only.
    switch (version) {
    case 0: VUN_CHECK_TEXT(value == 0, "val==0"); return true;
    case 1: return o->write1(static_cast<signed char>(value));
    case 2: return o->write2(static_cast<short>(value));
    case 3: return o->write4(static_cast<int>(value));
    case 4: return o->write8(static_cast<long>(value));
    default: return false;
    }
}

// The signed temporaries extend the sign when widened: the single byte 0xFF of version 1 becomes
// -1, not 255. When the stream runs short or the version is unknown, `value` keeps what it had.
bool VunVariant::readBinaryInt(IBinStream* i, unsigned char version, int64_t& value) {
    switch (version) {
    case 0: value = 0; return true;
    case 1: {
        signed char x = 0;
        if (!i->read1(x)) return false;
        value = x;
        return true;
    }
    case 2: {
        short x = 0;
        if (!i->read2(x)) return false;
        value = x;
        return true;
    }
    case 3: {
        int x = 0;
        if (!i->read4(x)) return false;
        value = x;
        return true;
    }
    case 4: {
        long x = 0;
        if (!i->read8(x)) return false;
        value = x;
        return true;
    }
    default: return false;
    }
}

// Versions 1 and 2 write the same eight bytes here; the kind byte that sets version 2 apart is
// added by writeBinaryData and read back by readData.
bool VunVariant::writeBinaryReal(OBinStream* o, unsigned char version, double value) {
    switch (version) {
    case 0: VUN_CHECK_TEXT(value == 0, "val==0"); return true;
    case 1:
    case 2: return o->write8(value);
    default: return false;
    }
}

bool VunVariant::readBinaryReal(IBinStream* i, unsigned char version, double& value) {
    switch (version) {
    case 0: value = 0.0; return true;
    case 1:
    case 2: return i->read8(value);
    default: return false;
    }
}

// ---- Data form, writing -------------------------------------------------------------------

bool VunVariant::writeBinaryData(OBinStream* o, unsigned char version, const VunVariant& v) {
    // Neither the type nor the version is written here, so the caller has to store both or know
    // them when reading. The layout of each case must match the same case in readData.
    switch (v.type()) {
    case vvNull: return true;
    case vvString: return v.atString().writeBinary(o);
    case vvInt: return writeBinaryInt(o, version, v.val.int_val);
    case vvReal:
        if (!writeBinaryReal(o, version, v.val.real_val)) return false;
        // The kind follows the value, and only in version 2. Version 1 is chosen just for plain
        // numbers, which the reader assumes when no kind is stored.
        return version != 2 || o->write1(v.kind_);
    case vvBool: return version != 2 || o->write1(static_cast<unsigned char>(v.atBool() ? 1 : 0));
    case vvChar:
        VUN_CHECK_TEXT(version == 0 || version == 1, "ver==0 || ver==1");
        return version == 0 || o->write1(static_cast<signed char>(v.val.int_val));
    // The global qualifier is needed: inside the class the plain name would find the member
    // writeBinary, which hides the free function for collections.
    case vvVVector: return ::writeBinary(o, v.atVVector());
    case vvBitVector: return v.atBitVector().writeBinary(o);
    // Only the pattern text is stored, not the flags. readRegex takes the flags from the regex
    // already present in the variant being filled.
    case vvRegex: return v.atRegex().pattern().writeBinary(o);
    case vvSVector: return writeBinaryGVector(o, v.atSVector());
    case vvIVector: return v.atIVector().writeBinary(o);
    case vvRVector: return v.atRVector().writeBinary(o);
    case vvSparseIVector: return v.atSparseIVector().writeBinary(o);
    case vvSparseRVector: return v.atSparseRVector().writeBinary(o);
    case vvIMatrix: return v.atIMatrix().writeBinary(o);
    case vvRMatrix: return v.atRMatrix().writeBinary(o);
    case vvImage: return v.atImage().writeBinary(o);
    case vvDate: return writeDate(o, v.atDate());
    case vvMap: return v.atMap().writeBinary(o);
    case vvDateVector: {
        // Version 2 is the only one with data for this type; for any other nothing is written, and
        // readData likewise consumes nothing.
        if (version != 2) return true;
        const VunDateVector& dates = v.atDateVector();
        if (!writeBinaryGVectorHeader(o, dates)) return false;
        for (const VunDate& d : dates)
            if (!writeDate(o, d)) return false;
        return true;
    }
    case vvNullVector: return version != 2 || o->write8(static_cast<long>(v.atNullVector().count_));
    case vvEnum:
    case vvWord: VUN_FAIL("feature not implemented", "0");
    case vvVariant: VUN_FAIL("Failed", "0");
    default:
        // Vector, Type, Color, XRVector and the reserved codes: no data.
        return true;
    }
}

// ---- Data form, reading -------------------------------------------------------------------

bool VunVariant::readBinaryData(IBinStream* i, unsigned char version, VunVariant& v) {
    // Starts at nesting level 0. The variant must already have the type that was written, as the
    // data does not name it.
    return VunVariantBinaryReader::readData(i, version, v, 0);
}

bool VunVariantBinaryReader::readData(IBinStream* in, unsigned char version, VunVariant& v,
                                      int level) {
    // The type `v` already has decides how the bytes are read, and its value is filled in place. A
    // false result can leave `v` partly filled and the stream somewhere inside the data.
    const VunVariantType t = v.type();
    switch (t) {
    case vvInt: return VunVariant::readBinaryInt(in, version, v.qInt());
    case vvReal: {
        if (!VunVariant::readBinaryReal(in, version, v.qReal())) return false;
        unsigned char kind = DBSPEC_NUMBER;
        // The kind byte is checked against the highest kind before it is stored, so an
        // out-of-range number from the input never reaches kind_. Versions 0 and 1 have no such
        // byte and give a plain number.
        if (version == 2 && (!in->read1(kind) || kind > DBSPEC_P_INFTY)) return false;
        v.kind_ = kind;
        return true;
    }
    case vvBool: {
        // Versions 0 and 1 are the value itself, so the version number is passed straight on as
        // false or true and the stream is not touched.
        if (version == 0 || version == 1) {
            v.setScalar(vvBool, version);
            return true;
        }
        unsigned char b = 0;
        if (version != 2 || !in->read1(b)) return false;
        v.setScalar(vvBool, b != 0 ? 1 : 0);
        return true;
    }
    case vvChar: {
        signed char c = 0;
        // Version 0 reads nothing and leaves `c` at 0, the character it stands for. Version 1
        // takes one signed byte, and higher versions are refused.
        if (version > 1 || (version == 1 && !in->read1(c))) return false;
        v.setScalar(vvChar, c);
        return true;
    }
    case vvDateVector: return version != 2 || readDateVector(in, v.qDateVector());
    case vvNullVector: {
        if (version != 2) return true;
        long count = 0;
        // The lowest count accepted is -1; anything below it is treated as damaged input.
        if (!in->read8(count) || count < -1) return false;
        v.qNullVector().count_ = count;
        return true;
    }
    case vvNull:
    case vvVector:
    case vvType:
    case vvColor:
    case vvXRVector:
    case vvEnum:
    case vvVariant:
    case vvWord:
        // Enum, Variant and Word have no data form.
        return t != vvEnum && t != vvVariant && t != vvWord;
    default: break;
    }
    // Every other type has version 1 only.
    if (version != 1) return false;
    // Strings, regexes, matrices and the like read straight into the object the variant owns. Only
    // collections and maps receive the level, as they alone lead back into readFull.
    switch (t) {
    case vvString: return v.qString().readBinary(in);
    case vvVVector: return readCollection(in, v.qVVector(), level);
    case vvBitVector: return v.qBitVector().readBinary(in);
    case vvRegex: return readRegex(in, v);
    case vvSVector: {
        VunStringVector& list = v.qSVector();
        if (!readBinaryGVectorHeader(in, list)) return false;
        // The header has already given the list its size, so each string is read into its existing
        // place. The first one that fails ends the reading.
        for (int k = 0; k < list.size(); ++k)
            if (!list.r(k).readBinary(in)) return false;
        return true;
    }
    case vvIVector: return v.qIVector().readBinary(in);
    case vvRVector: return v.qRVector().readBinary(in);
    case vvSparseIVector: return v.qSparseIVector().readBinary(in);
    case vvSparseRVector: return v.qSparseRVector().readBinary(in);
    case vvIMatrix: return v.qIMatrix().readBinary(in);
    case vvRMatrix: return v.qRMatrix().readBinary(in);
    case vvImage: return v.qImage().readBinary(in);
    case vvDate: return readDate(in, v.qDate());
    case vvMap: return readMap(in, v.qMap(), level);
    default: return true;  // the reserved codes
    }
}

bool VunVariantBinaryReader::readDateVector(IBinStream* in, VunDateVector& v) {
    int n = 0;
    bool isNull = false;
    // The 8 is the size of one stored date, which lets the header reader refuse a count the
    // remaining input cannot hold before uResize allocates for it.
    if (!readBinaryVectorHeader(in, 8, n, isNull)) return false;
    // A null vector is kept apart from one with zero elements, so it is restored by destroy and
    // not by a resize to 0.
    if (isNull) {
        v.destroy();
        return true;
    }
    v.uResize(n);
    VunDate* dates = v.refData();
    for (int k = 0; k < n; ++k)
        if (!readDate(in, dates[k])) return false;
    return true;
}

bool VunVariantBinaryReader::readRegex(IBinStream* in, VunVariant& v) {
    VunString pattern;
    if (!pattern.readBinary(in)) return false;
    // `v` must already hold a regex, as createEmpty provides, since the pointer is cast without a
    // test and its flags are needed for the new one. The old object is deleted only after the new
    // one is built; if the pattern cannot be read, `v` stays unchanged.
    VunRegex* old = static_cast<VunRegex*>(v.val.ptr_val);
    VunRegex* fresh = new VunRegex(pattern, old->flags());
    delete old;
    v.val.ptr_val = fresh;
    return true;
}

// ---- Full form -------------------------------------------------------------------------------

bool writeBinary(OBinStream* o, const VunVariant& v) {
    // The order is header, type byte for class 15, version byte for an escaped version, then data.
    // Int 300 is the header 0x22 and two data bytes; a date is 0xF1, its type code and eight bytes
    // of data.
    const unsigned char h = v.headerBinary();
    if (!o->write1(h)) return false;
    if (h >> 4 == kClassOther && !o->write1(static_cast<unsigned char>(v.type()))) return false;
    const unsigned char version = VunVariant::versionBinary_h(v.type(), &v);
    // The version is computed again in full because the header nibble stops at 15. versionBinary_h
    // returns at most 4, so this extra byte is written only if a type ever gets a version of 15 or
    // more.
    if ((h & 0x0F) == kVersionEscape && !o->write1(version)) return false;
    return VunVariant::writeBinaryData(o, version, v);
}

bool readBinary(IBinStream* i, VunVariant& v) { return VunVariantBinaryReader::readFull(i, v, 0); }

// Mirrors the free writeBinary. Until the type has been accepted `v` keeps its old value; after
// that it is replaced by an empty variant of the new type, and a failure in the data leaves it in
// that state or partly filled.
bool VunVariantBinaryReader::readFull(IBinStream* in, VunVariant& v, int level) {
    unsigned char h = 0;
    if (!in->read1(h)) return false;
    unsigned char type = 0;
    if (h >> 4 == kClassOther) {
        if (!in->read1(type)) return false;
    } else if (h >> 4 > kClassChar) {
        // Classes 6 to 14 are not assigned, so such a header is refused instead of being taken for
        // a Null.
        return false;
    } else {
        type = h >> 4 == kClassNull ? vvNull : VunVariant::typeFromHeader(h);
    }
    unsigned char version = h & 0x0F;
    if (version == kVersionEscape && !in->read1(version)) return false;
    if (!isReadableType(type)) return false;
    // readData relies on the variant having its final type, so the empty value must be made first.
    // For a regex or a collection this also creates the object that is then filled.
    v = VunVariant::createEmpty(VunVariantType(type));
    return readData(in, version, v, level);
}

bool VunVariant::writeBinary(OBinStream* o) const { return ::writeBinary(o, *this); }

bool VunVariant::readBinary(IBinStream* i) { return ::readBinary(i, *this); }

// ---- Collections and maps --------------------------------------------------------------------

bool writeBinary(OBinStream* o, const VunVariantVector& v) {
    // The layout is a two-byte form number, which the reader requires to be 1, then a chunk with
    // the vector header and every element in full form. Elements carry their own type, so a
    // collection may mix types.
    BinSizeTag chunk;
    if (!o->write2(static_cast<unsigned short>(1)) || !chunk.write8BeginChunk(o)) return false;
    if (!writeBinaryGVectorHeader(o, v)) return false;
    for (const VunVariant& e : v)
        if (!writeBinary(o, e)) return false;
    // The chunk has to be closed after the last element, as only then is its length known.
    return chunk.update8EndChunk(o);
}

bool readBinary(IBinStream* i, VunVariantVector& v) {
    return VunVariantBinaryReader::readCollection(i, v, 0);
}

bool VunVariantBinaryReader::readCollection(IBinStream* in, VunVariantVector& v, int level) {
    // The outermost collection has level 0, so 1000 levels are accepted and the next is refused.
    // Scalars inside the deepest one are still read, because only collections and maps make this
    // test.
    if (level >= kMaxNesting) return false;
    unsigned short form = 0;
    if (!in->read2(form) || form != 1) return false;
    BinSectionReader chunk(in);
    if (!chunk.isOpen() || !chunk.fits()) return false;
    // Each element takes one byte at least: a count beyond the bytes left
    // is refused before the vector is sized.
    int n = 0;
    bool isNull = false;
    if (!readBinaryVectorHeader(in, 1, n, isNull)) return false;
    if (isNull) {
        v.destroy();
    } else {
        // The vector gets its full size first and each element is then replaced in place by
        // readFull. If one fails, the vector keeps its new size with the remaining elements
        // unread.
        v.uResize(n);
        VunVariant* items = v.refData();
        for (int k = 0; k < n; ++k)
            if (!readFull(in, items[k], level + 1)) return false;
    }
    return chunk.finish();
}

bool VunVariantMap::writeBinary(OBinStream* o) const {
    BinSizeTag chunk;
    // Unlike a collection, a map has no form number in front of its chunk. The packed count is
    // followed by key and value pairs in iteration order, the key as a bare string and the value
    // in full form.
    if (!chunk.write8BeginChunk(o) || !o->writePackedLength(size())) return false;
    for (iterator it = begin(); it != end(); it.inc())
        if (!it.key().writeBinary(o) || !::writeBinary(o, it.value())) return false;
    return chunk.update8EndChunk(o);
}

bool VunVariantMap::readBinary(IBinStream* i) {
    return VunVariantBinaryReader::readMap(i, *this, 0);
}

bool VunVariantBinaryReader::readMap(IBinStream* in, VunVariantMap& m, int level) {
    // The same limit as for collections, with a shared count: a map inside a collection inside a
    // map is read at level 2.
    if (level >= kMaxNesting) return false;
    BinSectionReader chunk(in);
    if (!chunk.isOpen() || !chunk.fits()) return false;
    int n = 0;
    bool isNull = false;
    if (!in->readPackedLength(n, &isNull)) return false;
    // A key and a value take one byte each at least.
    if (n < 0 || long(n) * 2 > in->bytesLeft()) return false;
    // Each pair is read completely before it is inserted, so a broken entry never gets into the
    // map, though those before it stay. Entries are added without clearing the map first, so the
    // caller passes an empty one if it wants only the stored entries.
    for (int k = 0; k < n; ++k) {
        VunString key;
        VunVariant value;
        if (!key.readBinary(in) || !readFull(in, value, level + 1)) return false;
        m.insert(key, value);
    }
    return chunk.finish();
}

// ---- SQL blob and point block ------------------------------------------------------------

VunString variantToSqlBlob(const VunVariant& v) {
    OBinStream o;
    // The blob is the marker, one version byte, the type in two bytes and the data from offset 4.
    // The type is stored whole here, so neither header classes nor the version escape are used.
    const unsigned char version = VunVariant::versionBinary_h(v.type(), &v);
    o.write1(kSqlBlobMarker);
    o.write1(version);
    o.write2(static_cast<unsigned short>(v.type()));
    VunVariant::writeBinaryData(&o, version, v);
    return o.data();
}

// Looks at the four header bytes only: the marker at offset 0 and the type at offsets 2 and 3,
// passing over the version at offset 1. A true result says nothing about whether the data behind
// them can be read.
bool checkSqlBlobHeader(int length, const char* data, VunVariantType t) {
    if (length < 4 || static_cast<unsigned char>(data[0]) != kSqlBlobMarker) return false;
    IBinStream in(data + 2, 2);
    unsigned short type = 0;
    return in.read2(type) && type < vvEND && type == t;
}

VunVariant variantFromSqlBlob(int length, const char* data, bool* plain) {
    if (plain != nullptr) *plain = false;
    // A missing pointer or a negative length is turned into an empty input, which ends up as an
    // empty String with `plain` false.
    if (length < 0 || data == nullptr) length = 0;
    // The fallback result: whenever the input cannot be decoded, the caller gets all of its bytes
    // as a String, marker and header included.
    const VunString bytes(length > 0 ? data : "", length);
    IBinStream in(data, length);
    unsigned char first = 0;
    // Input starting with the marker is never reported as plain, even when it cannot be decoded.
    // An unreadable type or broken data returns the raw bytes at once, while a short header or a
    // type code out of range goes on to the last return.
    if (in.read1(first) && first == kSqlBlobMarker) {
        unsigned char version = 0;
        unsigned short type = 0;
        if (in.read1(version) && in.read2(type) && type < vvEND) {
            if (!isReadableType(type)) return VunVariant(bytes);
            VunVariant v = VunVariant::createEmpty(VunVariantType(type));
            if (VunVariantBinaryReader::readData(&in, version, v, 0)) return v;
            return VunVariant(bytes);
        }
    } else if (length > 0 && plain != nullptr) {
        *plain = true;
    }
    // A second stream starts again at the first byte, because the first one has already consumed
    // part of the four bytes that may be the magic.
    IBinStream from(data, length);
    unsigned int magic = 0;
    if (from.read4(magic) && magic == kPointBlockMagic) {
        // `plain` was set above because the first byte was not the marker; a point block is a
        // recognised form, so it is taken back here.
        if (plain != nullptr) *plain = false;
        return variantFromBinConf(&from);
    }
    return VunVariant(bytes);
}

VunVariant variantFromBinConf(IBinStream* s) {
    // The stream must stand just behind the magic, at the point count. A negative count, or an
    // input too short for the points, gives Null, whereas a count of 0 gives a real vector without
    // elements.
    int n = 0;
    if (!s->read4(n) || n < 0) return VunVariant();
    // The points must be in the input before 3n doubles are made for them.
    if (long(n) > s->bytesLeft() / kPointBytes) return VunVariant();
    NumVector<double> points(3 * n);
    double* p = n > 0 ? points.refData() : nullptr;
    // The coordinates are stored as floats and widened to double, three in a row for each point. A
    // count of 2 needs 24 bytes of input and fills p[0] to p[5].
    for (long k = 0; k < 3L * n; ++k) {
        float x = 0;
        if (!s->read4(x)) return VunVariant();
        p[k] = x;
    }
    VunVariant v = VunVariant::createEmpty(vvRVector);
    v.qRVector() = points;
    return v;
}
