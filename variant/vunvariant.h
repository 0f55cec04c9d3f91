// VunVariant: the self-describing value of the system (type code, payload
// word, extended-real kind), its type names, empty values, accessors and
// copy rules; the element-vector interface VunAbstractVector,
// NullVectorVariant and the containers VunVariantVector and VunVariantMap.
// Map of the folder: README.md beside this file.
#pragma once

#include <cstdint>
#include <new>

#include "base/extreal.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/urefpointer.h"
#include "containers/vunmap.h"
#include "variant/vundate.h"

class IBinStream;
class OBinStream;
class VunColor;
class VunImage;
class VunRegex;
class VunStringVector;
class VunVariantMap;
class VunVariantVector;
class VunVariantVectorFilter;
template <class T>
class NumVector;
template <class I, class V>
class SparseVector;
template <class T>
class UMatrix;

// The type codes of a variant, one byte. Codes 6, 7, 8 and 23 are reserved:
// they keep their numbers and names but no variant of them is made.
enum VunVariantType : unsigned char {
    vvNull = 0,            // no value
    vvString = 1,          // VunString, shared
    vvInt = 2,             // signed 64-bit integer
    vvReal = 3,            // double with its E_DBSPEC in the kind byte
    vvVVector = 4,         // Collection: VunVariantVector, shared
    vvBitVector = 5,       // VunBitSet, shared
    vvRegex = 9,           // VunRegex owned by the variant
    vvBool = 10,           // 0 or 1
    vvSVector = 11,        // VunStringVector, shared
    vvIVector = 12,        // NumVector<int>, shared
    vvRVector = 13,        // NumVector<double>, shared
    vvSparseIVector = 14,  // SparseVector<int, int>, shared
    vvSparseRVector = 15,  // SparseVector<int, double>, shared
    vvIMatrix = 16,        // UMatrix<int>, shared
    vvRMatrix = 17,        // UMatrix<double>, shared
    vvEnum = 18,           // 32-bit enumeration value in the low half
    vvVariant = 19,        // element type of a Collection only; never made
    vvChar = 20,           // one signed 8-bit character
    vvVector = 21,         // URefPointer<VunAbstractVector>, shared object
    vvType = 22,           // a code only; never made
    vvColor = 24,          // VunColor, ARGB in the low half
    vvNullVector = 25,     // count of Null elements (NullVectorVariant)
    vvImage = 26,          // VunImage owned by the variant
    vvXRVector = 27,       // a code only; never made
    vvDate = 28,           // VunDate in place
    vvDateVector = 29,     // VunDateVector, shared
    vvMap = 30,            // VunVariantMap, shared tree
    vvWord = 31,           // signed 64-bit integer
    vvEND = 32,            // the number of codes
};

// Short names (messages, name lookup) and full names (for people) of the
// 32 codes, in code order, each table ended by a null entry.
extern const char* const VunVariantTypeName[vvEND + 1];
extern const char* const VunVariantTypeNameFull[vvEND + 1];

class VunVariant;

// An element vector: the object a Vector variant holds through a
// URefPointer. Its elements are vector-like values, images or dates, read
// and written as variants. Counted for URefPointer through `nofRef_`.
class VunAbstractVector {
public:
    explicit VunAbstractVector(VunVariantType elementType) : elementType_(elementType) {}
    // Releases the marks.
    virtual ~VunAbstractVector() = default;

    // A new object of the same kind sharing the element storage, count 0.
    virtual VunAbstractVector* makeCopy() const = 0;
    // Makes the element storage private; nothing here.
    virtual void unlink() {}
    virtual VunVariant at(int i) const = 0;
    virtual VunVariant mid(int fr, int n) const = 0;
    virtual void qSetAt(int i, const VunVariant& v) = 0;
    virtual void setAll(const VunVariant& v) = 0;
    virtual void resizeSetAt(int i, const VunVariant& v) = 0;
    virtual void insertAt(int pos, const VunVariant& v) = 0;
    // insertAt at the end.
    virtual void append(const VunVariant& v);
    virtual int size() const = 0;
    virtual void remove(int fr, int n) = 0;

    // A new element vector of `n` elements of `elementType`, count 0.
    static VunAbstractVector* create(int n, VunVariantType elementType);
    // Order of two element vectors: negative, zero or positive.
    static int compare(VunAbstractVector* a, VunAbstractVector* b);

    // The type of every element as `at` returns it.
    VunVariantType elementType() const { return VunVariantType(elementType_); }

    int elementType_;  // a VunVariantType
    VunBitSet marks_;  // optional mark bit per position; empty when made or copied
    int nofRef_ = 0;   // holders, for URefPointer
};

// The element count laid over the payload word of a NullVector variant;
// -1 marks an empty null vector and reads as size 0.
class NullVectorVariant {
public:
    int64_t count_ = -1;

    int size() const { return count_ < 0 ? 0 : int(count_); }
    bool isGoodPos(int pos) const { return pos >= 0 && pos < size(); }

    // Null; `pos` must lie in the vector.
    VunVariant at(int pos) const;
    // Checks that `pos` lies in the vector and that `v` is Null.
    void setAt(int pos, const VunVariant& v);
    // Grows to pos + 1 elements when needed; `v` must be Null.
    void resizeSetAt(int pos, const VunVariant& v);
    // Inserts `times` Nulls before `pos` (0..size()); `v` must be Null.
    void insertAt(int pos, const VunVariant& v, int times);
    void append(const VunVariant& v);
    void resize(int n);
};

// The self-describing value: payload word, type code and extended-real kind
// in 16 bytes. Accessors check the type and never convert; wrong use is a
// failed internal check naming the required type.
class VunVariant {
public:
    // The payload: a value in place, or the handle of shared or owned data
    // placed into its bytes.
    union Payload {
        int64_t int_val;
        double real_val;
        void* ptr_val;
        unsigned char bytes[8];
    };

    // ---- Construction, copy and release ---------------------------------
    VunVariant() noexcept : type_(vvNull), kind_(DBSPEC_NUMBER) { val.int_val = 0; }
    VunVariant(int v) noexcept : VunVariant(int64_t(v)) {}
    VunVariant(long v) noexcept : type_(vvInt), kind_(DBSPEC_NUMBER) { val.int_val = v; }
    VunVariant(long long v) noexcept : VunVariant(long(v)) {}
    VunVariant(double v) noexcept : type_(vvReal), kind_(DBSPEC_NUMBER) { val.real_val = v; }
    VunVariant(bool v) noexcept : type_(vvBool), kind_(DBSPEC_NUMBER) { val.int_val = v ? 1 : 0; }
    // String sharing the text; a null C string gives the null text.
    VunVariant(const VunString& s) noexcept;
    VunVariant(const char* s);
    VunVariant(const VunDate& d) noexcept;
    // Collection sharing `v`'s block.
    VunVariant(const VunVariantVector& v) noexcept;
    // Vector holding `p`'s object (its count raised); a null `p` gives Null.
    VunVariant(const URefPointer<VunAbstractVector>& p) noexcept;
    // Image holding a new image with `im`'s type and vectors (shared).
    VunVariant(const VunImage& im);

    VunVariant(const VunVariant& v) : type_(vvNull), kind_(DBSPEC_NUMBER) {
        val.int_val = 0;
        copyToEmptyFrom(v);
    }
    // Takes `v`'s payload; `v` becomes Null.
    VunVariant(VunVariant&& v) noexcept : val(v.val), type_(v.type_), kind_(v.kind_) {
        v.forgetPayload();
    }
    // Releases this value, then copies `v` (which may live inside it).
    VunVariant& operator=(const VunVariant& v);
    VunVariant& operator=(VunVariant&& v) noexcept;
    ~VunVariant() { destroy(); }

    // Releases the payload and sets the payload word to 0; the type byte
    // stays. Afterwards the variant is only copied into or dropped.
    void destroy();
    // Makes this variant, whose payload was released or never set, a copy
    // of `v`.
    void copyToEmptyFrom(const VunVariant& v);

    // The empty value of `t`: the null text, 0, 0.0, false, the null
    // container, a new empty regular expression or image, the all-zero date,
    // a NullVector of count -1. Codes that cannot be made are a failed check.
    static VunVariant createEmpty(VunVariantType t);
    // The Real 0.0 of kind ND for Real; createEmpty(t) otherwise.
    static VunVariant createEmptyND(VunVariantType t);

    // ---- Type codes and names --------------------------------------------
    static VunString typeName(VunVariantType t);
    static VunString typeFullName(VunVariantType t);
    // The code of a short name, letter case ignored; Null when none.
    static VunVariantType typeFromName(const VunString& name);
    // The code of a full name, exactly; any other text is a failed check.
    static VunVariantType typeFromFullName(const VunString& name);
    // String, Collection, LVector, SVector, IVector, RVector, Vector,
    // NullVector and DateVector.
    static bool isVectorType(const VunVariantType& t);
    // The vector type of elements of `elementType`; Vector when none fits.
    static VunVariantType vectorType(const VunVariantType& elementType);

    // ---- Queries ---------------------------------------------------------------
    VunVariantType type() const { return VunVariantType(type_); }
    bool isNull() const { return type_ == vvNull; }
    // The element type of a vector type; Null for the others.
    VunVariantType elementType() const;
    // False for Null, a null or empty String, a Real of kind ND, an image
    // without type and the all-zero date; true otherwise.
    bool defined() const;

    // ---- Typed accessors (the type must match) ---------------------------------
    // The accessors of payloads whose classes are only declared here are
    // templates with the payload class as their one default argument, so
    // that their bodies are made only where they are called, where the
    // class is complete (clang checks std::launder's type at the end of
    // every file that includes this one, called or not).
    const VunString& atString() const {
        VUN_CHECK_TEXT(type_ == vvString, "type()==vvString");
        return as<VunString>();
    }
    VunString& qString() {
        VUN_CHECK_TEXT(type_ == vvString, "type()==vvString");
        return as<VunString>();
    }
    int64_t atInt() const {
        VUN_CHECK_TEXT(type_ == vvInt, "type()==vvInt");
        return val.int_val;
    }
    int64_t& qInt() {
        VUN_CHECK_TEXT(type_ == vvInt, "type()==vvInt");
        return val.int_val;
    }
    double atReal() const {
        VUN_CHECK_TEXT(type_ == vvReal, "type()==vvReal");
        return val.real_val;
    }
    double& qReal() {
        VUN_CHECK_TEXT(type_ == vvReal, "type()==vvReal");
        return val.real_val;
    }
    bool atBool() const {
        VUN_CHECK_TEXT(type_ == vvBool, "type()==vvBool");
        VUN_CHECK_TEXT(val.int_val == 0 || val.int_val == 1, "val.int_val==0 || val.int_val==1");
        return val.int_val == 1;
    }
    int atEnumValue() const {
        VUN_CHECK_TEXT(type_ == vvEnum, "type()==vvEnum");
        return int(val.int_val);
    }
    VunColor atColor() const;
    const VunRegex& atRegex() const {
        VUN_CHECK_TEXT(type_ == vvRegex, "type()==vvRegex");
        return *static_cast<const VunRegex*>(val.ptr_val);
    }
    VunRegex& qRegex() {
        VUN_CHECK_TEXT(type_ == vvRegex, "type()==vvRegex");
        return *static_cast<VunRegex*>(val.ptr_val);
    }
    const VunImage& atImage() const {
        VUN_CHECK_TEXT(type_ == vvImage, "type()==vvImage");
        return *static_cast<const VunImage*>(val.ptr_val);
    }
    VunImage& qImage() {
        VUN_CHECK_TEXT(type_ == vvImage, "type()==vvImage");
        return *static_cast<VunImage*>(val.ptr_val);
    }
    template <class T = VunVariantVector>
    const T& atVVector() const {
        VUN_CHECK_TEXT(type_ == vvVVector, "type()==vvVVector");
        return as<T>();
    }
    template <class T = VunVariantVector>
    T& qVVector() {
        VUN_CHECK_TEXT(type_ == vvVVector, "type()==vvVVector");
        return as<T>();
    }
    const VunBitSet& atBitVector() const {
        VUN_CHECK_TEXT(type_ == vvBitVector, "type()==vvBitVector");
        return as<VunBitSet>();
    }
    VunBitSet& qBitVector() {
        VUN_CHECK_TEXT(type_ == vvBitVector, "type()==vvBitVector");
        return as<VunBitSet>();
    }
    template <class T = VunStringVector>
    const T& atSVector() const {
        VUN_CHECK_TEXT(type_ == vvSVector, "type()==vvSVector");
        return as<T>();
    }
    template <class T = VunStringVector>
    T& qSVector() {
        VUN_CHECK_TEXT(type_ == vvSVector, "type()==vvSVector");
        return as<T>();
    }
    template <class T = NumVector<int>>
    const T& atIVector() const {
        VUN_CHECK_TEXT(type_ == vvIVector, "type()==vvIVector");
        return as<T>();
    }
    template <class T = NumVector<int>>
    T& qIVector() {
        VUN_CHECK_TEXT(type_ == vvIVector, "type()==vvIVector");
        return as<T>();
    }
    template <class T = NumVector<double>>
    const T& atRVector() const {
        VUN_CHECK_TEXT(type_ == vvRVector, "type()==vvRVector");
        return as<T>();
    }
    template <class T = NumVector<double>>
    T& qRVector() {
        VUN_CHECK_TEXT(type_ == vvRVector, "type()==vvRVector");
        return as<T>();
    }
    template <class T = SparseVector<int, int>>
    const T& atSparseIVector() const {
        VUN_CHECK_TEXT(type_ == vvSparseIVector, "type()==vvSparseIVector");
        return as<T>();
    }
    template <class T = SparseVector<int, int>>
    T& qSparseIVector() {
        VUN_CHECK_TEXT(type_ == vvSparseIVector, "type()==vvSparseIVector");
        return as<T>();
    }
    template <class T = SparseVector<int, double>>
    const T& atSparseRVector() const {
        VUN_CHECK_TEXT(type_ == vvSparseRVector, "type()==vvSparseRVector");
        return as<T>();
    }
    template <class T = SparseVector<int, double>>
    T& qSparseRVector() {
        VUN_CHECK_TEXT(type_ == vvSparseRVector, "type()==vvSparseRVector");
        return as<T>();
    }
    template <class T = UMatrix<int>>
    const T& atIMatrix() const {
        VUN_CHECK_TEXT(type_ == vvIMatrix, "type()==vvIMatrix");
        return as<T>();
    }
    template <class T = UMatrix<int>>
    T& qIMatrix() {
        VUN_CHECK_TEXT(type_ == vvIMatrix, "type()==vvIMatrix");
        return as<T>();
    }
    template <class T = UMatrix<double>>
    const T& atRMatrix() const {
        VUN_CHECK_TEXT(type_ == vvRMatrix, "type()==vvRMatrix");
        return as<T>();
    }
    template <class T = UMatrix<double>>
    T& qRMatrix() {
        VUN_CHECK_TEXT(type_ == vvRMatrix, "type()==vvRMatrix");
        return as<T>();
    }
    const URefPointer<VunAbstractVector>& atVector() const {
        VUN_CHECK_TEXT(type_ == vvVector, "type()==vvVector");
        return as<URefPointer<VunAbstractVector>>();
    }
    // The element vector made private first: a shared one is left to its
    // other holders and replaced by its copy.
    URefPointer<VunAbstractVector>& qVector();
    const NullVectorVariant& atNullVector() const {
        VUN_CHECK_TEXT(type_ == vvNullVector, "type()==vvNullVector");
        return as<NullVectorVariant>();
    }
    NullVectorVariant& qNullVector() {
        VUN_CHECK_TEXT(type_ == vvNullVector, "type()==vvNullVector");
        return as<NullVectorVariant>();
    }
    const VunDate& atDate() const {
        VUN_CHECK_TEXT(type_ == vvDate, "type()==vvDate");
        return as<VunDate>();
    }
    VunDate& qDate() {
        VUN_CHECK_TEXT(type_ == vvDate, "type()==vvDate");
        return as<VunDate>();
    }
    const VunDateVector& atDateVector() const {
        VUN_CHECK_TEXT(type_ == vvDateVector, "type()==vvDateVector");
        return as<VunDateVector>();
    }
    VunDateVector& qDateVector() {
        VUN_CHECK_TEXT(type_ == vvDateVector, "type()==vvDateVector");
        return as<VunDateVector>();
    }
    template <class T = VunVariantMap>
    const T& atMap() const {
        VUN_CHECK_TEXT(type_ == vvMap, "type()==vvMap");
        return as<T>();
    }
    template <class T = VunVariantMap>
    T& qMap() {
        VUN_CHECK_TEXT(type_ == vvMap, "type()==vvMap");
        return as<T>();
    }

    // The kind of a Real.
    E_DBSPEC xrealSpec() const {
        VUN_CHECK_TEXT(type_ == vvReal, "type()==vvReal");
        return E_DBSPEC(kind_);
    }
    void setXrealSpec(E_DBSPEC kind) {
        VUN_CHECK_TEXT(type_ == vvReal, "type()==vvReal");
        kind_ = static_cast<unsigned char>(kind);
    }

    // ---- Binary forms (vunvariantbinary.cpp) --------------------------------------
    // Full form: header byte (class in the high nibble, version in the low
    // one), for class 15 the type code, for version 15 and above the version
    // byte, then the data of that version.

    // The header byte of this value.
    unsigned char headerBinary() const;
    // The version of the data form of `type`: of the value `v` (of that
    // type) when given, else the one that fits every value of the type.
    static unsigned char versionBinary_h(VunVariantType type, const VunVariant* v);
    // The type of header classes 0 to 5 (Null, String, Int, Real, Logical,
    // Char); Null for the others.
    static VunVariantType typeFromHeader(unsigned char h);
    // Int data: none (version 0, the value 0) or 1, 2, 4 or 8 bytes
    // (versions 1 to 4), two's complement.
    static bool writeBinaryInt(OBinStream* o, unsigned char version, int64_t value);
    static bool readBinaryInt(IBinStream* i, unsigned char version, int64_t& value);
    // Real data: none (version 0, the value 0.0), the double (1), the double
    // and the kind byte (2).
    static bool writeBinaryReal(OBinStream* o, unsigned char version, double value);
    static bool readBinaryReal(IBinStream* i, unsigned char version, double& value);
    // The data of `v` in `version`, alone; the reader fills `v`, which the
    // caller made with the right type (createEmpty).
    static bool writeBinaryData(OBinStream* o, unsigned char version, const VunVariant& v);
    static bool readBinaryData(IBinStream* i, unsigned char version, VunVariant& v);
    // The full form of this value; false when the input is damaged.
    bool writeBinary(OBinStream* o) const;
    bool readBinary(IBinStream* i);

    // ---- Values of the other payloads (vunvariantconvert.cpp) --------------------
    // Each shares the container's storage; kind 0.
    VunVariant(const VunBitSet& v) noexcept;
    VunVariant(const VunStringVector& v) noexcept;
    VunVariant(const NumVector<int>& v) noexcept;
    VunVariant(const NumVector<double>& v) noexcept;
    VunVariant(const VunDateVector& v) noexcept;
    VunVariant(const VunVariantMap& m) noexcept;
    VunVariant(const UMatrix<int>& m) noexcept;
    VunVariant(const UMatrix<double>& m) noexcept;
    VunVariant(const VunColor& c) noexcept;
    static VunVariant fromChar(char c);
    // A NullVector of `count` Nulls (-1: the empty null vector).
    static VunVariant nullVectorOf(int64_t count);
    char atChar() const {
        VUN_CHECK_TEXT(type_ == vvChar, "type()==vvChar");
        return static_cast<char>(val.int_val);
    }

    // ---- Conversions (vunvariantconvert.cpp) ---------------------------------------
    // `ok` (null allowed) is set to true on entry and to false when this
    // type has no conversion to the target or a text does not parse; the
    // result is then the target's empty value. A conversion to the own type
    // shares the storage.

    // Texts by strtol (whole text, not empty); a Real rounded half up
    // (floor(x + 0.5)), beyond the 64-bit range the nearest end, NaN 0 with
    // `ok` false; Int, Logical, Type, Word, Enum their integer.
    int64_t toInt(bool* ok) const;
    double toReal(bool* ok) const;
    bool toBool(bool* ok) const;
    char toChar(bool* ok) const;
    VunDate toDate(bool* ok) const;
    VunColor toColor(bool* ok) const;
    // The expression of a text (its option byte the flags) or of a Regexp,
    // compiled; `ok` false on a compile error. Other sources: an empty
    // expression, not compiled.
    VunRegex toRegex(bool* ok) const;
    VunImage toImage(bool* ok) const;
    VunVariantMap toMap(bool* ok) const;
    URefPointer<VunAbstractVector> toVector(bool* ok) const;
    SparseVector<int, int> toSparseIVector(bool* ok) const;
    SparseVector<int, double> toSparseRVector(bool* ok) const;
    VunBitSet toBitVector(bool* ok) const;
    VunDateVector toDateVector(bool* ok) const;
    NumVector<int> toIVector(bool* ok) const;
    NumVector<double> toRVector(bool* ok) const;
    VunStringVector toSVector(bool* ok) const;
    // Any source that is no vector of its own gives a vector of one copy.
    VunVariantVector toVVector(bool* ok) const;
    UMatrix<int> toIMatrix(bool* ok) const;
    UMatrix<double> toRMatrix(bool* ok) const;
    // Store toDate, toSVector or toImage; return the flag.
    bool copyTo(VunDate& d) const;
    bool copyTo(VunStringVector& v) const;
    bool copyTo(VunImage& im) const;

    // This value as type `t`: a copy for the own type; a text becomes a Real
    // as an extended real (value and kind), Null the Real ND. Types that
    // cannot be made give Null with `ok` false.
    VunVariant convertTo(VunVariantType t, bool* ok) const;
    // convertTo that throws VunError 4968 "Cannot convert value from <type>
    // to <t>" when the conversion fails.
    VunVariant convertThrow(VunVariantType newType) const;
    // A vector of `vectorType` of `n` elements made from this scalar; a type
    // that is no such vector is a failed check.
    VunVariant vectorize(VunVariantType vectorType, int n) const;
    // This value's elements as the vector type of `elementType`.
    VunVariant convertToVectorOf(VunVariantType elementType) const;
    // A vector of the vector type of `elementType` with `n` cleared
    // positions (Nulls in a Collection), in a block for n + n/2 + 1.
    static VunVariant createDefaultVectorOf(VunVariantType elementType, int n, bool fill);

    // ---- Elements (vunvariantvector.cpp) -------------------------------------------
    // The element count of a vector type (a String's length, a NullVector's
    // count); 0 for every other type.
    int vectorSize() const;
    // Element `pos` (0-based, inside the vector) as a variant.
    VunVariant elementAt(int pos) const;

    // ---- Indexing and editing (vunvariantedit.cpp) ---------------------------------
    // The evaluator's indexing, positions from 1: a Map gives the value
    // under the plain text of `index` (Null when missing); a Collection with
    // a String index the field of that name of every element (Null where
    // the element is no Map or lacks it); any other value element `index`
    // - 1 by toInt. A bad position gives Null and sets `ok` (null allowed,
    // set to true on entry) to false.
    VunVariant indexAt(const VunVariant& index, bool* ok) const;
    // The `n` elements from position `fr` as a value of this type; the range
    // must lie in the vector.
    VunVariant vectorMid(int fr, int n) const;
    // Replace element `pos` (inside the vector) by `v` converted to the
    // element type, unsharing the payload first. A NullVector given a value
    // that is not Null first becomes the default vector of that value's
    // type. Types without elements are a failed check; true otherwise.
    bool setElementAt(int pos, const VunVariant& v);
    // setElementAt after growing the vector to pos + 1 elements when `pos`
    // (not negative) lies past its end; new elements are cleared.
    bool resizeSetElementAt(int pos, const VunVariant& v);
    // Inserts `v`, converted, before `pos` (0..size); a NullVector grows by
    // one Null whatever `v` is.
    bool insertElementAt(int pos, const VunVariant& v);
    // Appends `v`, converted; a NullVector grows by one Null.
    bool appendElement(const VunVariant& v);

    // ---- Arithmetic and matching (vunvariantarith.cpp) -----------------------------
    // This value promoted for a binary operation with `other`: a scalar
    // converted to the other's scalar type or repeated into a vector of the
    // other's length, a number vector converted to a string or real vector;
    // an unchanged copy for every other pairing.
    VunVariant numBinOpConvert(const VunVariant& other) const;
    // The compound assignments; `v` is converted to this value's type.
    // Integers wrap on 64 bits, an integer vector takes `v` as a 32-bit
    // integer. A pairing without a meaning, an integer division by zero or
    // of the most negative integer by -1, and element-wise operations on
    // vectors of different sizes make this value Null.
    VunVariant& operator+=(const VunVariant& v);
    VunVariant& operator-=(const VunVariant& v);
    VunVariant& operator*=(const VunVariant& v);
    VunVariant& operator/=(const VunVariant& v);
    // An Int negated (wrapping); any other value the negated real of its
    // value as a Real of kind NUMBER.
    VunVariant operator-() const;
    // This value to the power `exponent`: an Int by square-and-multiply on
    // the low 32 bits of the exponent (wrapping), a Real by pow (ND when
    // either side is ND), Null for every other type.
    VunVariant toPower(const VunVariant& exponent) const;
    // The pattern test: numbers by compareTo, texts by a regular expression
    // searched in this value's plain text (an expression that does not
    // compile and an empty text match nothing), maps field by field or by
    // any of their values.
    bool matches(const VunVariant& pattern) const;

    // ---- Comparison (vunvariantvector.cpp) -----------------------------------------
    // Three-way order of this and `other`, the left operand deciding:
    // negative, zero or positive.
    int compareTo(const VunVariant& other) const;
    // The order the sorting and searching templates use: compareTo.
    friend bool operator<(const VunVariant& a, const VunVariant& b) { return a.compareTo(b) < 0; }
    friend bool operator==(const VunVariant& a, const VunVariant& b) { return a.compareTo(b) == 0; }

    // ---- Text forms (vunvarianttext.cpp) -------------------------------------------
    // `ok` (null allowed) is false for a type without that form; the text
    // is then empty.

    // The plain text: numbers, a Real with its kind ("<0.5", "ND"), vectors
    // in braces, collections and maps in the JSON form.
    VunString toString(bool* ok) const;
    // As toString, strings and string lists as double-quoted C literals.
    VunString toDressedString(bool* ok) const;
    // The evaluator's syntax: null, 'text', 5., Real('<5.'), yes, {…}.
    VunString toEvalString(bool* ok) const;
    // A CSV field with the separator `sep`, which must not be part of a
    // number (letters, digits, "+", "-", "."); numbers unquoted.
    VunString toCsvEscapedString(char sep, bool* ok) const;

    // ---- Reading text (createvariant.cpp) ------------------------------------------
    // An empty String for an empty text, an Int for a whole integer text, a
    // Real for a whole real text, else a String.
    static VunVariant createFromString(const VunString& text);
    // An Int (hint Null or Int), a Real (hint Null, Int or Real) when the
    // whole text reads as one, Null for an empty text with hint Null, else
    // a String.
    static VunVariant fromStringGuessSimpleType(const VunString& text, VunVariantType hint);
    // As fromStringGuessSimpleType, an empty text with hint Null an empty
    // String.
    static VunVariant fromStringGuessExtendedType(const VunString& text, VunVariantType hint);
    // The type that holds every text, widening from `hint`.
    static VunVariantType guessSimpleType(const VunStringVector& texts, VunVariantType hint);
    // The type of a column of type `column` after one more value of type
    // `value`; a pairing outside the table is a failed check.
    static VunVariantType guessColumnType(VunVariantType column, VunVariantType value);
    // The value of `text` read by the expression evaluator (the literal
    // syntax toEvalString and the JSON form write; a null text is empty).
    // A text it refuses gives Null and its message in `error` (when given).
    // Defined with the evaluator (eval/).
    static VunVariant fromJSON(const VunString& text, VunString* error);

    // The kind byte as it is: the kind of a Real, an error mark on a Null.
    unsigned char kindByte() const { return kind_; }

private:
    friend class VunVariantBinaryReader;

    Payload val;
    unsigned char type_;  // a VunVariantType
    unsigned char kind_;  // an E_DBSPEC: the kind of a Real, an error mark on a Null

    template <class T>
    T& as() {
        return *std::launder(reinterpret_cast<T*>(val.bytes));
    }
    template <class T>
    const T& as() const {
        return *std::launder(reinterpret_cast<const T*>(val.bytes));
    }
    // Puts a copy of `x` into the payload of a variant of type `t`.
    template <class T>
    void place(VunVariantType t, const T& x) {
        type_ = t;
        new (val.bytes) T(x);
    }
    // Makes this a Null without releasing anything (the payload moved away).
    void forgetPayload() noexcept {
        type_ = vvNull;
        kind_ = DBSPEC_NUMBER;
        val.int_val = 0;
    }
    // Replaces this by a Char or Logical of the value `x`.
    void setScalar(VunVariantType t, int64_t x);
    // convertTo with the target Real and Regexp.
    VunVariant toRealVariant(bool* ok) const;
    VunVariant toRegexVariant(bool* ok) const;
};

static_assert(sizeof(VunVariant) == 16, "a variant is a payload word and two code bytes");

// The payload of a Collection: a vector of variants shared copy-on-write.
class VunVariantVector : public GVector<VunVariant> {
public:
    VunVariantVector() noexcept = default;
    VunVariantVector(const GVector<VunVariant>& v) noexcept : GVector<VunVariant>(v) {}
    // `n` Null elements in an exact block.
    explicit VunVariantVector(int n) : GVector<VunVariant>(n) {}

    // The empty (null) vector.
    static const VunVariantVector null;

    // Element i through toInt, clamped to the 32-bit range.
    NumVector<int> toIVector() const;
    // Element i through toReal (0.0 where it fails); with `kinds`, which
    // must hold as many entries, the kind of each Real lands at its position.
    NumVector<double> toRVector(GVector<E_DBSPEC>* kinds) const;
    // The plain text of each element.
    VunStringVector toSVector() const;

    // The JSON form at level 0.
    VunString toString() const;
    // "{", the evaluator texts of the elements separated by ",", "}".
    VunString toEvalString() const;

    // The type of element 0; Null for an empty vector.
    VunVariantType elementType() const;
    // Every element has type `t` (true for an empty vector).
    bool allType(VunVariantType t) const;
    // Null elements that carry an error mark in their kind byte.
    int countErrors() const;
    // The elements counted into collections and maps, a vector counting
    // its elements and any other value 1.
    int countDeep() const;
    // SVector when any element is a String, else RVector when any is a
    // Real, else IVector for Ints and Logicals; Collection for an empty
    // vector or any other element type.
    VunVariantType guessSimpleArrayType() const;

    // Element by element with compareTo, then by size.
    int compareTo(const VunVariantVector& other) const;
    // The same size, and pairwise the same type code, the same kind byte
    // and compareTo 0.
    bool equal(const VunVariantVector& other) const;
    // The elements that are Maps holding the key `name` whose value there
    // gives `test` different from `invert`, in order, sharing their payloads.
    VunVariantVector filter(const VunString& name, const VunVariantVectorFilter& test,
                            bool invert) const;
};

// A predicate on one variant for VunVariantVector::filter; the base class
// answers false. Filters live on the stack for one selection.
class VunVariantVectorFilter {
public:
    virtual bool operator()(const VunVariant& v) const;
};

// The payload of a Map: variants under string keys in ascending key order,
// one shared tree (a null tree is the empty map).
class VunVariantMap : public VunMap<VunString, VunVariant> {
public:
    // Chunk size (8 bytes), packed entry count, then per entry the key in
    // the string form and the value in the full form.
    bool writeBinary(OBinStream* o) const;
    // Adds the entries read to those present, replacing equal keys.
    bool readBinary(IBinStream* i);

    // Appends the JSON object of the map at `level` (vunvariantjson.cpp).
    void toJSON(VunString& out, int level) const;
    // The JSON form at level 0.
    VunString toString() const;
    // countDeep over the values, in key order.
    int countDeep() const;
    // Becomes the map of `text` read by the expression evaluator and answers
    // true; a text whose value is no Map leaves the map as it is (false), a
    // text the evaluator refuses also gives its message in `error`.
    // Defined with the evaluator (eval/).
    bool fromString(const VunString& text, VunString* error);
};

// The JSON-like writers of arrays of variants; only the instance over
// VunVariant and VunString exists. At level L an array's opening line is
// indented by L blanks, its items by L + 1, and nested blocks are written at
// L + 2; everything is appended to `out`.
template <class V, class S>
class VariantVectorHelper {
public:
    // The array of the `n` `elements`: "[ a, b ]" on one line when all are
    // Strings, Ints or Reals, else one item per line.
    static void toJSON(S& out, int n, const V* elements, int level);
    // The array of an element vector's elements in their plain texts.
    static void vectorToJSON(S& out, const URefPointer<VunAbstractVector>& v, int level);
};

extern template class VariantVectorHelper<VunVariant, VunString>;

// ---- SQL literals (vunvarianttext.cpp) ------------------------------------------

// How quoted texts are escaped: standard SQL doubles single quotes; the
// backslash form also escapes as the MySQL client's escaping routine does
// (NUL, line feed, carriage return, backslash, quotes, Ctrl-Z), for servers
// that read backslash escapes.
enum class SqlEscaping { Standard, Backslash };

// The SQL text of `v`: NULL, a number, the text of a String or the pattern
// of a Regexp (`quote` true), or for every other type the hexadecimal
// literal X'…' of its SQL blob (`blob` true, `quote` false).
VunString variantToSqlString(const VunVariant& v, bool& quote, bool& blob);
// variantToSqlString, quoted texts between single quotes and escaped.
VunString variantToEscapedSqlString(const VunVariant& v,
                                    SqlEscaping escaping = SqlEscaping::Standard);
// As variantToEscapedSqlString; a Real of kind ND is NULL, other Reals their
// number, a Date its day as 'YYYY-MM-DD'.
VunString variantToEscapedSqlStringEx(const VunVariant& v,
                                      SqlEscaping escaping = SqlEscaping::Standard);

// The full form of `v`.
bool writeBinary(OBinStream* o, const VunVariant& v);
bool readBinary(IBinStream* i, VunVariant& v);
// The collection form: form version (2 bytes, 1), chunk size (8 bytes),
// packed count (the packed null for the null vector), the elements.
bool writeBinary(OBinStream* o, const VunVariantVector& v);
bool readBinary(IBinStream* i, VunVariantVector& v);

// The SQL blob: marker 220, version byte, type code in 2 bytes, the data.
VunString variantToSqlBlob(const VunVariant& v);
// The variant of a blob, of a point block (after the 4-byte magic
// 0x3903B3C2) or, for anything else, a String of all `length` bytes; never
// fails. `plain` (when given) is true for non-empty bytes that are neither
// a blob nor a point block.
VunVariant variantFromSqlBlob(int length, const char* data, bool* plain);
// The bytes begin with a blob header of type `t`.
bool checkSqlBlobHeader(int length, const char* data, VunVariantType t);
// An RVector of 3n values from a count n and n points of three floats;
// Null when the input is short or n is negative.
VunVariant variantFromBinConf(IBinStream* s);
