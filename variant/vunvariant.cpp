// The variant value: type names and their lookup, construction, release and
// copy of every payload, the empty values and the type classification.
#include "variant/vunvariant.h"

#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/sparsevector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "containers/vunfind.h"
#include "variant/vuncolor.h"
#include "variant/vunimage.h"

#include <ctime>
#include <utility>

// Every handle a payload holds is one pointer: a variant stays two words.
static_assert(sizeof(VunString) == 8 && sizeof(VunVariantVector) == 8 && sizeof(VunBitSet) == 8 &&
                  sizeof(VunStringVector) == 8 && sizeof(NumVector<int>) == 8 &&
                  sizeof(NumVector<double>) == 8 && sizeof(SparseVector<int, int>) == 8 &&
                  sizeof(SparseVector<int, double>) == 8 && sizeof(UMatrix<int>) == 8 &&
                  sizeof(UMatrix<double>) == 8 && sizeof(URefPointer<VunAbstractVector>) == 8 &&
                  sizeof(NullVectorVariant) == 8 && sizeof(VunDate) <= 8 &&
                  sizeof(VunDateVector) == 8 && sizeof(VunVariantMap) == 8,
              "payload handles fit the payload word");

// Indexed by type code, so the entries must stand in the order of the codes. The closing null ends
// the walks over the table. typeFromName searches these names in lower case, so no two may differ
// in case only.
const char* const VunVariantTypeName[vvEND + 1] = {
    "Null",          "String",        "Int",     "Real",    "Collection", "LVector", "Spare6",
    "Spare7",        "Spare8",        "Regexp",  "Logical", "SVector",    "IVector", "RVector",
    "SparseIVector", "SparseRVector", "IMatrix", "RMatrix", "Enum",       "Variant", "Char",
    "Vector",        "Type",          "Spare23", "Color",   "NullVector", "Image",   "XRVector",
    "Date",          "DateVector",    "Map",     "Word",    nullptr};

// Ordered by type code like the short names, but typeFromFullName compares these exactly, upper
// and lower case included.
const char* const VunVariantTypeNameFull[vvEND + 1] = {"Null",
                                                       "String",
                                                       "Integer",
                                                       "Real",
                                                       "Collection",
                                                       "Logical Vector",
                                                       "Spare Code 6",
                                                       "Spare Code 7",
                                                       "Spare Code 8",
                                                       "Regular Expression",
                                                       "Logical",
                                                       "String Vector",
                                                       "Integer Vector",
                                                       "Real Vector",
                                                       "Sparse Integer Vector",
                                                       "Sparse Real Vector",
                                                       "Integer Matrix",
                                                       "Real Matrix",
                                                       "Enumeration",
                                                       "Variant",
                                                       "Character",
                                                       "Vector",
                                                       "Type",
                                                       "Spare Code 23",
                                                       "Color",
                                                       "Null Vector",
                                                       "Image",
                                                       "Extended Real Vector",
                                                       "Date and Time",
                                                       "Date and Time Vector",
                                                       "Map",
                                                       "Word",
                                                       nullptr};

const VunVariantVector VunVariantVector::null;

// Appending is insertion at the end, so a vector class that implements size and insertAt needs no
// code of its own for it.
void VunAbstractVector::append(const VunVariant& v) { insertAt(size(), v); }

namespace {

// Names in a table up to its null entry.
int countNames(const char* const* table) {
    int n = 0;
    while (table[n] != nullptr) ++n;
    return n;
}

// The name of code `t` from `table`, whose size is checked first.
VunString nameFromTable(const char* const* table, VunVariantType t) {
    const int n = countNames(table);
    // An array with a fixed size fills missing initializers with null. A code added without its
    // name would make the count stop short of vvEND and fail here, instead of giving a null name.
    VUN_CHECK_TEXT(n == vvEND, "vv.size()==vvEND");
    return VunString(table[t]);
}

// The names of a table, lower-cased when asked, sorted, with the code of
// each sorted name; built once per table.
struct SortedNames {
    // The two arrays run in parallel: the name at position i has the type code codes[i].
    VunStringVector names;
    NumVector<int> codes;

    SortedNames(const char* const* table, bool lower)
        : names(VunStringVector::copyFromList(const_cast<const char**>(table))) {
        // Lower-casing has to come before the sort, because find relies on the order of the names
        // as they are compared.
        if (lower) names.makeAllLower();
        // The sort reports where each name stood before. As the tables are ordered by type code,
        // that old position is the code.
        codes = names.sortTellOrder(VunAscendingOrder);
    }

    // The position of `name` among the sorted names, or -1.
    int find(const VunString& name) const {
        return vunFind<VunString>(names, name, 0, names.size() - 1, VunAscendingOrder);
    }
};

VunString lowerCase(const VunString& s) {
    // No type has an empty name, so a null string becomes a text that is simply not found.
    if (s.isNull()) return VunString("");
    // Built from the bytes as a string of its own, because makeLower changes the characters in
    // place and `s` must keep its case.
    VunString lower(s.cs(), s.length());
    VunString::makeLower(lower.chars(), lower.length());
    return lower;
}

// The calendar time of a date's fields in local time, by the C library.
time_t calendarTime(const VunDate& d) {
    tm fields;
    d.to_tm(&fields, 0);
    // A negative value leaves it to mktime to find out whether daylight saving time applies on
    // that day.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

}  // namespace

// ---- Type codes and names --------------------------------------------------------------

VunString VunVariant::typeName(VunVariantType t) { return nameFromTable(VunVariantTypeName, t); }

VunString VunVariant::typeFullName(VunVariantType t) {
    return nameFromTable(VunVariantTypeNameFull, t);
}

VunVariantType VunVariant::typeFromName(const VunString& name) {
    // The sorted table is built at the first call and kept for the life of the process.
    static const SortedNames sorted(VunVariantTypeName, true);
    const int pos = sorted.find(lowerCase(name));
    // An unknown name gives vvNull, the same result as the name "null", so a caller that must tell
    // them apart has to look at the text.
    return pos == -1 ? vvNull : VunVariantType(sorted.codes[pos]);
}

VunVariantType VunVariant::typeFromFullName(const VunString& name) {
    static const SortedNames sorted(VunVariantTypeNameFull, false);
    // Unlike typeFromName, this lookup treats an unknown name as a failed check. A null string is
    // looked up as an empty one and fails in the same way.
    const int pos = sorted.find(name.isNull() ? VunString("") : name);
    VUN_CHECK_TEXT(pos != -1, "pos!=-1");
    return VunVariantType(sorted.codes[pos]);
}

// A String counts as a vector, with Char elements. Sparse vectors, matrices and maps do not count.
bool VunVariant::isVectorType(const VunVariantType& t) {
    switch (t) {
    case vvString:
    case vvVVector:
    case vvBitVector:
    case vvSVector:
    case vvIVector:
    case vvRVector:
    case vvVector:
    case vvNullVector:
    case vvDateVector: return true;
    default: return false;
    }
}

// The counterpart of elementType: Int leads to IVector and back to Int. Element types without a
// vector type of their own, such as Color, share the general vvVector, whose object knows what it
// holds.
VunVariantType VunVariant::vectorType(const VunVariantType& elementType) {
    switch (elementType) {
    case vvNull: return vvNullVector;
    case vvString: return vvSVector;
    case vvInt: return vvIVector;
    case vvReal: return vvRVector;
    case vvBool: return vvBitVector;
    case vvVariant: return vvVVector;
    case vvChar: return vvString;
    case vvDate: return vvDateVector;
    default: return vvVector;
    }
}

VunVariantType VunVariant::elementType() const {
    switch (type_) {
    case vvString: return vvChar;
    case vvVVector: return vvVariant;
    case vvBitVector: return vvBool;
    case vvSVector: return vvString;
    case vvIVector: return vvInt;
    case vvRVector: return vvReal;
    case vvDateVector: return vvDate;
    // The type code does not tell the element type of a general vector, so the object is asked.
    // The pointer must not be null here.
    case vvVector: {
        const URefPointer<VunAbstractVector>& p = as<URefPointer<VunAbstractVector>>();
        VUN_CHECK_TEXT(p.notNull(), "p");
        return p->elementType();
    }
    // This covers NullVector, whose elements are Null, as well as the types that are no vectors.
    default: return vvNull;
    }
}

bool VunVariant::defined() const {
    switch (type_) {
    case vvNull: return false;
    case vvString: return !as<VunString>().isEmpty();
    // The number itself does not matter: a Real is undefined only through its kind, which
    // createEmptyND sets.
    case vvReal: return kind_ != DBSPEC_ND;
    case vvImage: return !atImage().isNull();
    // A date equal to the default VunDate counts as not set. Both go through mktime, so the
    // comparison is made in whole seconds of local time.
    case vvDate: return calendarTime(as<VunDate>()) != calendarTime(VunDate());
    // Everything else is defined whatever it holds, so an Int of 0 and an empty collection are
    // too.
    default: return true;
    }
}

VunColor VunVariant::atColor() const {
    // The word is an integer only for the types that store one, so the type is checked before it
    // is read and cut to 32 bits.
    VUN_CHECK_TEXT(type_ == vvColor, "type()==vvColor");
    return VunColor(static_cast<unsigned int>(val.int_val));
}

// ---- Construction ------------------------------------------------------------------------

VunVariant::VunVariant(const VunString& s) noexcept : type_(vvNull), kind_(DBSPEC_NUMBER) {
    // The value starts as a Null with a cleared word; place then puts the payload into the word
    // and gives the variant its type. The other constructors for payloads held in the word follow
    // the same steps.
    val.int_val = 0;
    place(vvString, s);
}

VunVariant::VunVariant(const char* s) : VunVariant(VunString(s)) {}

VunVariant::VunVariant(const VunDate& d) noexcept : type_(vvNull), kind_(DBSPEC_NUMBER) {
    val.int_val = 0;
    place(vvDate, d);
}

VunVariant::VunVariant(const VunVariantVector& v) noexcept : type_(vvNull), kind_(DBSPEC_NUMBER) {
    val.int_val = 0;
    place(vvVVector, v);
}

VunVariant::VunVariant(const URefPointer<VunAbstractVector>& p) noexcept
    : type_(vvNull), kind_(DBSPEC_NUMBER) {
    val.int_val = 0;
    // A null pointer leaves a Null variant, so a vvVector made here has an object behind it, as
    // elementType requires.
    if (p.notNull()) place(vvVector, p);
}

VunVariant::VunVariant(const VunImage& im) : type_(vvNull), kind_(DBSPEC_NUMBER) {
    // An image does not live in the payload word but on the heap. The variant owns this copy, and
    // destroy deletes it.
    val.ptr_val = new VunImage(im);
    type_ = vvImage;
}

VunVariant& VunVariant::operator=(const VunVariant& v) {
    if (this == &v) return *this;
    // `v` may be held inside this value (an element of its collection):
    // copy it before anything is released.
    VunVariant copy(v);
    // The old payload goes only after the copy is complete, so a copy that throws leaves this
    // value as it was.
    destroy();
    val = copy.val;
    type_ = copy.type_;
    kind_ = copy.kind_;
    // The payload now belongs to this value. Without this call the destructor of `copy` would
    // release it a second time.
    copy.forgetPayload();
    return *this;
}

VunVariant& VunVariant::operator=(VunVariant&& v) noexcept {
    if (this == &v) return *this;
    // The payload is taken out of `v` before destroy, because `v` may be an element of the
    // collection this value holds and would vanish with it.
    VunVariant taken(std::move(v));
    destroy();
    val = taken.val;
    type_ = taken.type_;
    kind_ = taken.kind_;
    taken.forgetPayload();
    return *this;
}

// `t` must be a type whose payload is the plain integer word. With any other, destroy would later
// take `x` for a handle or a pointer and release it.
void VunVariant::setScalar(VunVariantType t, int64_t x) {
    destroy();
    type_ = t;
    kind_ = DBSPEC_NUMBER;
    val.int_val = x;
}

// ---- Release and copy -------------------------------------------------------------------

void VunVariant::destroy() {
    // These first types keep plain data in the word and have nothing to release. A new type code
    // must be added here and in copyToEmptyFrom, as both end in a failed check for a code they do
    // not know.
    switch (type_) {
    case vvNull:
    case vvInt:
    case vvReal:
    case vvBool:
    case vvChar:
    case vvEnum:
    case vvType:
    case vvColor:
    case vvNullVector:
    case vvDate:
    case vvWord: break;
    // The handles are constructed inside the payload word, so their destructors are called by hand
    // and no memory of the variant itself is freed.
    case vvString: as<VunString>().~VunString(); break;
    case vvVVector: as<VunVariantVector>().~VunVariantVector(); break;
    case vvBitVector: as<VunBitSet>().~VunBitSet(); break;
    case vvSVector: as<VunStringVector>().~VunStringVector(); break;
    case vvIVector: as<NumVector<int>>().~NumVector<int>(); break;
    case vvRVector: as<NumVector<double>>().~NumVector<double>(); break;
    case vvSparseIVector: as<SparseVector<int, int>>().~SparseVector<int, int>(); break;
    case vvSparseRVector: as<SparseVector<int, double>>().~SparseVector<int, double>(); break;
    case vvIMatrix: as<UMatrix<int>>().~UMatrix<int>(); break;
    case vvRMatrix: as<UMatrix<double>>().~UMatrix<double>(); break;
    case vvVector: as<URefPointer<VunAbstractVector>>().~URefPointer<VunAbstractVector>(); break;
    case vvDateVector: as<VunDateVector>().~VunDateVector(); break;
    case vvMap: as<VunVariantMap>().~VunVariantMap(); break;
    // Regular expressions and images are separate heap objects. The cast names the real type, so
    // that delete runs its destructor.
    case vvRegex: delete static_cast<VunRegex*>(val.ptr_val); break;
    case vvImage: delete static_cast<VunImage*>(val.ptr_val); break;
    default: VUN_FAIL("Failed", "0");
    }
    // Only the word is cleared; type_ keeps its old value. Every caller that goes on using the
    // variant must set a new type at once, or the next destroy would treat the cleared word as a
    // live payload.
    val.int_val = 0;
}

void VunVariant::copyToEmptyFrom(const VunVariant& v) {
    // This value must hold no payload on entry: the word is overwritten without a release.
    type_ = v.type_;
    // The kind falls back to a plain number; only Null, Real and String carry over that of the
    // source. This is how an undefined Real stays undefined when copied.
    kind_ = DBSPEC_NUMBER;
    switch (v.type_) {
    case vvNull:
        kind_ = v.kind_;
        val.int_val = 0;
        break;
    case vvReal:
        kind_ = v.kind_;
        val.real_val = v.val.real_val;
        break;
    case vvInt:
    case vvBool:
    case vvEnum:
    case vvChar:
    case vvColor:
    case vvNullVector:
    case vvWord:
    // These payloads lie wholly in the word, so copying the word copies the value.
    case vvDate: val = v.val; break;
    case vvString:
        kind_ = v.kind_;
        place(vvString, v.as<VunString>());
        break;
    // Each handle is copied through its own copy constructor, not bit by bit, because both
    // variants will later run its destructor.
    case vvVVector: place(vvVVector, v.as<VunVariantVector>()); break;
    case vvBitVector: place(vvBitVector, v.as<VunBitSet>()); break;
    case vvSVector: place(vvSVector, v.as<VunStringVector>()); break;
    case vvIVector: place(vvIVector, v.as<NumVector<int>>()); break;
    case vvRVector: place(vvRVector, v.as<NumVector<double>>()); break;
    case vvSparseIVector: place(vvSparseIVector, v.as<SparseVector<int, int>>()); break;
    case vvSparseRVector: place(vvSparseRVector, v.as<SparseVector<int, double>>()); break;
    case vvIMatrix: place(vvIMatrix, v.as<UMatrix<int>>()); break;
    case vvRMatrix: place(vvRMatrix, v.as<UMatrix<double>>()); break;
    case vvVector: place(vvVector, v.as<URefPointer<VunAbstractVector>>()); break;
    case vvDateVector: place(vvDateVector, v.as<VunDateVector>()); break;
    case vvMap: place(vvMap, v.as<VunVariantMap>()); break;
    case vvRegex: {
        const VunRegex& re = v.atRegex();
        // The copy is rebuilt from pattern and flags. Each variant needs an object of its own,
        // since each deletes the one it points to.
        val.ptr_val = new VunRegex(re.pattern(), re.flags());
        break;
    }
    case vvImage: val.ptr_val = new VunImage(v.atImage()); break;
    default: VUN_FAIL("Failed", "0");
    }
}

URefPointer<VunAbstractVector>& VunVariant::qVector() {
    // The check has to come first, since as() reads the word as a pointer. unlink then runs on
    // every call, before the reference is handed out for changes.
    VUN_CHECK_TEXT(type_ == vvVector, "type()==vvVector");
    URefPointer<VunAbstractVector>& p = as<URefPointer<VunAbstractVector>>();
    p.unlink();
    return p;
}

// ---- Empty values -------------------------------------------------------------------------

VunVariant VunVariant::createEmpty(VunVariantType t) {
    // Starts from a Null, so nothing has to be released before a payload is placed.
    VunVariant v;
    switch (t) {
    case vvNull: break;
    case vvString: v.place(vvString, VunString()); break;
    // Scalars have no empty state and start at 0, which defined() reports as a defined value.
    case vvInt: v.setScalar(vvInt, 0); break;
    case vvReal: v = VunVariant(0.0); break;
    case vvBool: v.setScalar(vvBool, 0); break;
    case vvChar: v.setScalar(vvChar, 0); break;
    case vvVVector: v.place(vvVVector, VunVariantVector()); break;
    case vvSVector: v.place(vvSVector, VunStringVector()); break;
    case vvIVector: v.place(vvIVector, NumVector<int>()); break;
    case vvRVector: v.place(vvRVector, NumVector<double>()); break;
    case vvDateVector: v.place(vvDateVector, VunDateVector()); break;
    case vvBitVector: v.place(vvBitVector, VunBitSet()); break;
    case vvSparseIVector: v.place(vvSparseIVector, SparseVector<int, int>()); break;
    case vvSparseRVector: v.place(vvSparseRVector, SparseVector<int, double>()); break;
    case vvIMatrix: v.place(vvIMatrix, UMatrix<int>()); break;
    case vvRMatrix: v.place(vvRMatrix, UMatrix<double>()); break;
    case vvRegex:
        v.val.ptr_val = new VunRegex(VunString(), 0);
        // The type is set only after the allocation. Should new throw, `v` is still a Null and its
        // destructor has no pointer to delete. The image below follows the same order.
        v.type_ = vvRegex;
        break;
    case vvNullVector: v.place(vvNullVector, NullVectorVariant()); break;
    case vvImage:
        v.val.ptr_val = new VunImage();
        v.type_ = vvImage;
        break;
    // This is the date that defined() compares with, so an empty Date is an undefined one.
    case vvDate: v.place(vvDate, VunDate()); break;
    case vvMap: v.place(vvMap, VunVariantMap()); break;
    // General vectors, enumerations, type codes, colors and words have no empty value here and
    // fail, as do the spare codes.
    default: VUN_FAIL("Failed", "0");
    }
    return v;
}

VunVariant VunVariant::createEmptyND(VunVariantType t) {
    // Only a Real can carry the mark for undefined; for every other type this is the same as
    // createEmpty.
    if (t != vvReal) return createEmpty(t);
    VunVariant v(0.0);
    // The number stays 0.0, so code that reads it without asking defined() sees a plain zero.
    v.kind_ = DBSPEC_ND;
    return v;
}
