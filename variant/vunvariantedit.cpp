// Element access and editing of the vector-like variants: the evaluator's
// 1-based indexing, sub-vectors, setting with and without growth, insertion
// and appending, and the filter of a collection of maps by one field.
#include <climits>
#include <cstdint>

#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "variant/vunvariant.h"

namespace {

// An integer for an integer vector: values beyond the 32-bit range are
// stored as its nearest end.
int toIntElement(const VunVariant& v) {
    // A value that cannot be converted is stored as 0, since no flag is asked for; 5000000000 is
    // stored as 2147483647.
    const int64_t x = v.toInt(nullptr);
    if (x > INT_MAX) return INT_MAX;
    if (x < INT_MIN) return INT_MIN;
    return int(x);
}

}  // namespace

VunVariant VunVariant::indexAt(const VunVariant& index, bool* ok) const {
    if (ok) *ok = true;
    // A key that is not in the map gives Null with ok still true, so a missing key cannot be told
    // from a stored Null.
    if (type() == vvMap) return atMap().value(index.toString(nullptr), VunVariant());
    if (type() == vvVVector && index.type() == vvString) {
        const VunString& key = index.atString();
        const VunVariantVector& elements = atVVector();
        // Collects one field from a vector of maps. The result is as long as the source and keeps
        // its order, so position i belongs to element i even where that element is no map and its
        // place is left as it was created.
        VunVariantVector fields(elements.size());
        for (int i = 0; i < elements.size(); ++i) {
            const VunVariant& e = elements[i];
            if (e.type() == vvMap) fields.setAt(i, e.atMap().value(key, VunVariant()));
        }
        return VunVariant(fields);
    }
    bool converted = false;
    // The index may be any type toInt accepts: the text "3" and the real 2.5 both select the third
    // element.
    const int64_t i = index.toInt(&converted);
    // The range is tested in 64 bits before narrowing, so a huge index cannot wrap into a valid
    // one. Index 1 reads element 0; 0 and size + 1 give Null with ok false.
    if (converted && i >= 1 && i <= vectorSize()) return elementAt(int(i - 1));
    if (ok) *ok = false;
    return VunVariant();
}

VunVariant VunVariant::vectorMid(int fr, int n) const {
    // Positions count from 0 here, unlike in indexAt. The sum is formed in 64 bits so that it
    // cannot overflow. With five elements, fr 3 and n 2 pass, fr 4 and n 2 do not, and fr 5 with n
    // 0 gives an empty part.
    VUN_CHECK_TEXT(n >= 0 && fr >= 0 && int64_t(fr) + n <= vectorSize(),
                   "n>=0 && fr>=0 && fr+n<=vectorSize()");
    switch (type()) {
    case vvString: return VunVariant(atString().mid(fr, n));
    case vvVVector: return VunVariant(VunVariantVector(atVVector().mid(fr, n)));
    case vvBitVector: return VunVariant(atBitVector().mid(fr, n));
    case vvSVector: return VunVariant(VunStringVector(atSVector().mid(fr, n)));
    case vvIVector: return VunVariant(NumVector<int>(atIVector().mid(fr, n)));
    case vvRVector: return VunVariant(NumVector<double>(atRVector().mid(fr, n)));
    case vvDateVector: return VunVariant(VunDateVector(atDateVector().mid(fr, n)));
    case vvVector: return atVector()->mid(fr, n);
    case vvNullVector: return nullVectorOf(n);
    default: VUN_FAIL("Failed", "0");
    }
}

// ---- Setting ------------------------------------------------------------------------

bool VunVariant::setElementAt(int pos, const VunVariant& v) {
    // `v` may be an element of this value: keep it alive through the change.
    const VunVariant x(v);
    // A null vector takes the type of the first value that is not Null and keeps its size; the
    // switch below then works on the new type. If that type maps to a real vector, setting 2.5 at
    // position 1 of three gives 0.0, 2.5, 0.0.
    if (type() == vvNullVector && !x.isNull())
        *this = createDefaultVectorOf(x.type(), atNullVector().size(), true);
    switch (type()) {
    case vvString:
        VUN_CHECK(pos >= 0 && pos < vectorSize());
        qString()(pos) = x.toChar(nullptr);
        break;
    case vvVVector: qVVector().setAt(pos, x); break;
    case vvBitVector: {
        VUN_CHECK(atBitVector().isGoodPos(pos));
        VunBitSet& bits = qBitVector();
        bits.refData();
        if (x.toBool(nullptr))
            bits.qSetBit(pos);
        else
            bits.qClearBit(pos);
        break;
    }
    case vvSVector: qSVector().setAt(pos, x.toString(nullptr)); break;
    case vvIVector: qIVector().setAt(pos, toIntElement(x)); break;
    case vvRVector: qRVector().setAt(pos, x.toReal(nullptr)); break;
    case vvDateVector: qDateVector().setAt(pos, x.toDate(nullptr)); break;
    case vvVector: {
        URefPointer<VunAbstractVector>& p = qVector();
        // The generic vector sits behind a pointer that others may hold too, since toVector hands
        // out copies of it. unlink must therefore come before the write, as in the other edits
        // below.
        p->unlink();
        VUN_CHECK(pos >= 0 && pos < p->size());
        p->qSetAt(pos, x);
        break;
    }
    case vvNullVector: qNullVector().setAt(pos, x); break;
    default: VUN_FAIL("Failed", "0");
    }
    return true;
}

bool VunVariant::resizeSetElementAt(int pos, const VunVariant& v) {
    VUN_CHECK(pos >= 0);
    const VunVariant x(v);
    if (type() == vvNullVector && !x.isNull())
        *this = createDefaultVectorOf(x.type(), atNullVector().size(), true);
    // A position inside the present size needs no growth. This test follows the change of a null
    // vector above, so the size is that of the typed vector.
    if (pos < vectorSize()) return setElementAt(pos, x);
    // Grows just far enough for the position: with size 2 and position 5 the new size is 6,
    // positions 2 to 4 keep the filler of their type, and position 5 is set at the end.
    const int n = pos + 1;
    switch (type()) {
    case vvString: qString().resizeDataSafe(n, '\0'); break;
    case vvVVector: qVVector().resizeDataSafe(n, VunVariant()); break;
    case vvBitVector: qBitVector().resizeDataSafe(n, false); break;
    case vvSVector: qSVector().resizeDataSafe(n, VunString("")); break;
    case vvIVector: qIVector().resizeDataSafe(n, 0); break;
    case vvRVector: qRVector().resizeDataSafe(n, 0.0); break;
    case vvDateVector: qDateVector().resizeDataSafe(n, VunDate()); break;
    case vvVector: {
        URefPointer<VunAbstractVector>& p = qVector();
        p->unlink();
        // Growing and setting are one call here, so this case returns at once instead of going on
        // to setElementAt.
        p->resizeSetAt(pos, x);
        return true;
    }
    // Only a Null can arrive here, because any other value has already turned the null vector into
    // a typed one.
    case vvNullVector: qNullVector().resizeSetAt(pos, x); return true;
    default: VUN_FAIL("Failed", "0");
    }
    return setElementAt(pos, x);
}

// ---- Inserting and appending ----------------------------------------------------------

bool VunVariant::insertElementAt(int pos, const VunVariant& v) {
    // Copied first because the value may be an element of this very vector, which the insertion
    // moves.
    const VunVariant x(v);
    switch (type()) {
    case vvString:
        // Strings and bit sets do not check the position themselves.
        VUN_CHECK(pos >= 0 && pos <= vectorSize());
        qString().insert(pos, x.toChar(nullptr));
        break;
    case vvVVector: qVVector().insertAt(pos, x, 1); break;
    case vvBitVector:
        VUN_CHECK(pos >= 0 && pos <= vectorSize());
        qBitVector().insertAt(pos, x.toBool(nullptr), 1);
        break;
    case vvSVector: qSVector().insertAt(pos, x.toString(nullptr), 1); break;
    case vvIVector: qIVector().insertAt(pos, toIntElement(x), 1); break;
    case vvRVector: qRVector().insertAt(pos, x.toReal(nullptr), 1); break;
    case vvDateVector: qDateVector().insertAt(pos, x.toDate(nullptr), 1); break;
    case vvVector: {
        URefPointer<VunAbstractVector>& p = qVector();
        p->unlink();
        p->insertAt(pos, x);
        break;
    }
    // Unlike setting, inserting does not give a null vector a type: it grows by one Null whatever
    // value was passed. appendElement does the same.
    case vvNullVector: qNullVector().insertAt(pos, VunVariant(), 1); break;
    default: VUN_FAIL("Failed", "0");
    }
    return true;
}

bool VunVariant::appendElement(const VunVariant& v) {
    const VunVariant x(v);
    switch (type()) {
    case vvString: qString().append(x.toChar(nullptr)); break;
    case vvVVector: qVVector().append(x); break;
    case vvBitVector: {
        VunBitSet& bits = qBitVector();
        // Inserting at the current size, which is one past the last bit, appends.
        bits.insertAt(bits.size(), x.toBool(nullptr), 1);
        break;
    }
    case vvSVector: qSVector().append(x.toString(nullptr)); break;
    case vvIVector: qIVector().append(toIntElement(x)); break;
    case vvRVector: qRVector().append(x.toReal(nullptr)); break;
    case vvDateVector: qDateVector().append(x.toDate(nullptr)); break;
    case vvVector: {
        URefPointer<VunAbstractVector>& p = qVector();
        p->unlink();
        p->append(x);
        break;
    }
    case vvNullVector: qNullVector().append(VunVariant()); break;
    default: VUN_FAIL("Failed", "0");
    }
    return true;
}

// ---- Filtering ------------------------------------------------------------------------

bool VunVariantVectorFilter::operator()(const VunVariant&) const { return false; }

// Keeps whole maps in their order and judges each by the one named field.
VunVariantVector VunVariantVector::filter(const VunString& name, const VunVariantVectorFilter& test,
                                          bool invert) const {
    VunVariantVector kept;
    for (const VunVariant& e : *this) {
        // Elements that are no maps, and maps without the field, are dropped whatever invert says.
        // The plain and the inverted result together may thus be shorter than the source.
        if (e.type() != vvMap) continue;
        auto it = e.atMap().find(name);
        if (it == e.atMap().end()) continue;
        // The comparison flips the verdict when invert is set. A field that is present but Null is
        // still tested. The base filter always answers false, so with invert it keeps each map
        // that has the field.
        if (test(it.value()) != invert) kept.append(e);
    }
    return kept;
}
