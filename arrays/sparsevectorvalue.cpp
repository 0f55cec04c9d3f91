// The sparse vector values: element access, operators, conversions, text
// and packet of "sparseIVector" and "sparseRVector".
#include "arrays/sparsevectorvalue.h"

#include <climits>
#include <cstring>

#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/hooks.h"
#include "base/ubinstream.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/packetbytes.h"
#include "values/realvalues.h"
#include "values/runningcall.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"

namespace {

// Two 16-bit fields, so the container's bytes start at offset 4. get_packet_size, get_as_packet
// and from_bin_packet all count from this one constant and have to stay in step.
constexpr int kPacketHead = 4;  // type code and subtype

// The report of every failure of these values.
Value* wrongArguments() { return wrarer(""); }

// The stored type of a dense array operand of the element type.
constexpr VType denseType(int) { return VTIarray; }
// The parameter of these overloads is only a tag: a call such as denseType(V{}) picks the array
// type from the element type, and the value passed is ignored.
constexpr VType denseType(double) { return VTRarray; }

}  // namespace

// Neither maker adds a reference; At does that for its caller.
Value* newSparseElement(int v) { return new IntValue(v); }
Value* newSparseElement(double v) { return new RealValue(v); }

// The cast is unchecked, so the type test in appendAssign has to come first. The pointer leads
// into the array's own storage and must not be freed or kept beyond the array's life.
const int* denseElements(Value* array, int) {
    return static_cast<IarrayValue*>(array)->storage().data;
}
const double* denseElements(Value* array, double) {
    return static_cast<RarrayValue*>(array)->storage().data;
}

// ---- Operands ----------------------------------------------------------------------------------

template <>
bool SparseVectorValue<int>::numberOperand(Value* x, int& out) {
    // A real is refused here even when its value is whole, so an integer vector never takes a
    // fraction that would have to be cut.
    if (x == nullptr || x->type() != VTInteger) return false;
    const long v = integerOperand(x);
    // A 64-bit integer beyond the element range is refused, never cut.
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

template <>
bool SparseVectorValue<double>::numberOperand(Value* x, double& out) {
    if (x == nullptr) return false;
    // Unlike the integer version there is no range test: every integer is accepted, though one
    // beyond 2^53 in magnitude may be rounded by the conversion.
    if (x->type() == VTInteger) {
        out = static_cast<double>(integerOperand(x));
        return true;
    }
    if (x->type() == VTReal) {
        out = static_cast<RealValue*>(x)->value();
        return true;
    }
    // `out` is left as it was, so assigned can go on to try the operand as a vector.
    return false;
}

// ---- Access
// ---------------------------------------------------------------------------------------

template <class V>
int SparseVectorValue<V>::size(int, int) {
    return vector_.size();
}

template <class V>
Value* SparseVectorValue<V>::At(Value* index, Interpreter*) {
    if (index == nullptr || index->type() != VTInteger) return wrongArguments();
    const long k = integerOperand(index);
    // The upper bound is tested on the long, before the cast, so a 64-bit index can't wrap round
    // to a valid position. Index 1 becomes position 0 for the container, and INT_MAX becomes
    // INT_MAX - 1.
    if (k < 1 || k > INT_MAX) return wrongArguments();
    try {
        // The container is read before the new value is allocated, so an exception from get leaves
        // nothing to free.
        Value* element = newSparseElement(vector_.get(static_cast<int>(k - 1)));
        element->addRef();
        return element;
    } catch (const ESparseVectorRTError&) {
        return wrongArguments();
    }
}

// ---- Comparison
// ----------------------------------------------------------------------------------

template <class V>
Value* SparseVectorValue<V>::eq(Value* x) {
    if (x == nullptr || x->type() == VTUnknown || type() == VTUnknown) return nullptr;
    if (sameType(x))
        return sharedLogical(Vector::eq(vector_, static_cast<SparseVectorValue*>(x)->vector_));
    // Values of different types count as equal when their types have the same weight; their
    // contents are not compared.
    return sharedLogical(getVTypeWeight(type()) == getVTypeWeight(x->type()));
}

template <class V>
Value* SparseVectorValue<V>::neq(Value* x) {
    // Built on eq so that the two can't disagree. A null result is passed on as null, since
    // negating it would turn "not comparable" into an answer.
    Value* equal = eq(x);
    if (equal == nullptr) return nullptr;
    return sharedLogical(!operandTruth(equal));
}

// ---- Arithmetic
// ----------------------------------------------------------------------------------

template <class V>
template <class Merge>
Value* SparseVectorValue<V>::combined(Value* x, Merge merge) {
    // sameType also refuses null, and it makes the cast on the next line valid. The merge writes
    // into a fresh vector, so neither operand changes.
    if (!sameType(x)) return wrongArguments();
    const Vector& other = static_cast<SparseVectorValue*>(x)->vector_;
    // The container states equal size kinds as a precondition.
    if (!Vector::sizesMatch(vector_, other)) return wrongArguments();
    Vector result;
    merge(vector_, other, result);
    return made(result);
}

template <class V>
Value* SparseVectorValue<V>::add(Value* x) {
    return combined(x, [](const Vector& a, const Vector& b, Vector& r) { Vector::add(a, b, r); });
}

template <class V>
Value* SparseVectorValue<V>::sub(Value* x) {
    return combined(x, [](const Vector& a, const Vector& b, Vector& r) { Vector::sub(a, b, r); });
}

template <class V>
Value* SparseVectorValue<V>::mul(Value* x) {
    // Only vectors are accepted, as in add and sub: a number operand is reported here, whereas
    // mulAssign takes one.
    return combined(x, [](const Vector& a, const Vector& b, Vector& r) { Vector::mul(a, b, r); });
}

template <class V>
Value* SparseVectorValue<V>::div(Value* x) {
    V s{};
    if (!numberOperand(x, s)) return wrongArguments();
    // The division works in place, so it is done on a copy; when it throws, only that copy is lost
    // and the operand keeps its values.
    Vector copy = vector_;
    try {
        copy /= s;
    } catch (const ESparseVectorRTError&) {
        return wrongArguments();
    }
    return made(copy);
}

template <class V>
template <class Scalar, class Elementwise>
Value* SparseVectorValue<V>::assigned(Value* x, Scalar scalar, Elementwise elementwise) {
    // The number form is tried first, and only an operand that numberOperand refuses is looked at
    // as a vector. Success returns this value itself, without adding a reference. For `v += v` the
    // operand is this same object, so `other` and `vector_` are then one vector.
    V s{};
    if (numberOperand(x, s)) {
        try {
            scalar(vector_, s);
        } catch (const ESparseVectorRTError&) {
            return wrongArguments();
        }
        return this;
    }
    if (!sameType(x)) return wrongArguments();
    const Vector& other = static_cast<SparseVectorValue*>(x)->vector_;
    if (!Vector::sizesMatch(vector_, other)) return wrongArguments();
    elementwise(vector_, other);
    return this;
}

template <class V>
Value* SparseVectorValue<V>::addAssign(Value* x, Interpreter*) {
    return assigned(
        x, [](Vector& v, V s) { v += s; }, [](Vector& v, const Vector& o) { v += o; });
}

template <class V>
Value* SparseVectorValue<V>::subAssign(Value* x, Interpreter*) {
    return assigned(
        x, [](Vector& v, V s) { v -= s; }, [](Vector& v, const Vector& o) { v -= o; });
}

template <class V>
Value* SparseVectorValue<V>::mulAssign(Value* x, Interpreter*) {
    return assigned(
        x, [](Vector& v, V s) { v *= s; }, [](Vector& v, const Vector& o) { v *= o; });
}

template <class V>
Value* SparseVectorValue<V>::divAssign(Value* x, Interpreter*) {
    V s{};
    // There is no elementwise division: a vector operand fails this test and is reported.
    if (!numberOperand(x, s)) return wrongArguments();
    try {
        vector_ /= s;
    } catch (const ESparseVectorRTError&) {
        return wrongArguments();
    }
    return this;
}

template <class V>
Value* SparseVectorValue<V>::appendAssign(Value* x, bool, Interpreter*) {
    // The type must match exactly: an integer array is not converted for a real vector, and a
    // single number is refused too. The test also guards the unchecked cast in denseElements.
    if (x == nullptr || x->type() != denseType(V{})) return wrongArguments();
    const int n = x->size(0, -1);
    if (!vector_.appendArray(n, denseElements(x, V{}))) return wrongArguments();
    return this;
}

// ---- Conversions and text
// --------------------------------------------------------------------------

template <class V>
V* SparseVectorValue<V>::denseCopy() const {
    // Called for its report alone; its result is dropped because this method returns an element
    // pointer, not a Value. The array returned otherwise belongs to the caller.
    if (vector_.isUnlimited()) {
        wrongArguments();
        return nullptr;
    }
    return vector_.copyToNewArray();
}

template <class V>
VunString SparseVectorValue<V>::asString(const char* options, const char* separator) {
    // An empty separator is replaced as well as a null one, since otherwise the value of one pair
    // would run into the index of the next.
    const char* sep = separator != nullptr && *separator != '\0' ? separator : " ";
    return vector_.toString(":", sep, options);
}

template <class V>
Value* SparseVectorValue<V>::asStringValue(Interpreter*) {
    return makeStringValue(asString(nullptr, nullptr));
}

// ---- Packet
// --------------------------------------------------------------------------------------

template <class V>
int SparseVectorValue<V>::get_packet_size() {
    // The caller's buffer must hold this many bytes, because get_as_packet writes exactly the
    // header and this body.
    return kPacketHead + vector_.sizeBinary();
}

template <class V>
void SparseVectorValue<V>::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    // The stream is limited to the size the container announced, and the check below insists that
    // exactly this many bytes were written, so a size and a body that disagree are caught at once.
    const int body = vector_.sizeBinary();
    OBinStream stream(out + kPacketHead, body);
    const bool written = vector_.writeBinary(&stream);
    VUN_CHECK(written && stream.nofWrittenBytes() == body);
}

template <class V>
int SparseVectorValue<V>::from_bin_packet(char* in, int left, int, int) {
    if (in == nullptr || left < kPacketHead) return 0;
    // The container reads from the bytes of this packet that are left.
    IBinStream stream(in + kPacketHead, left - kPacketHead);
    // Reading goes into a separate vector that replaces the old one only after success. The result
    // counts the bytes consumed, header included, which may be fewer than `left`; 0 means failure.
    // The type code and subtype are skipped here, not compared.
    Vector incoming;
    if (!incoming.readBinary(&stream)) return 0;
    vector_ = std::move(incoming);
    return kPacketHead + static_cast<int>(stream.nofReadBytes());
}

// The member bodies stand in this source file, so other files link against these two
// instantiations. They follow the last template member because an explicit instantiation covers
// only the members defined by then.
template class SparseVectorValue<int>;
template class SparseVectorValue<double>;

// ---- The integer type
// ----------------------------------------------------------------------------

SparseIVectorValue::SparseIVectorValue(unsigned flags)
    : SparseVectorValue(VTSparseIVector, SparseIVector(), flags) {}

SparseIVectorValue::SparseIVectorValue(const SparseIVector& v, unsigned flags)
    : SparseVectorValue(VTSparseIVector, v, flags) {}

Value* SparseIVectorValue::made(const SparseIVector& v) const { return new SparseIVectorValue(v); }

// The copy shares the block of pairs with this value until one of them is changed, so copying a
// large vector is cheap.
Value* SparseIVectorValue::makeCopy() { return copyAttlist(this, made(vector())); }

// The result gets the ordinary flags, not the flags or attributes of this value.
Value* SparseIVectorValue::makeEmpty() { return new SparseIVectorValue(); }

Value* SparseIVectorValue::asIarrayValue(Interpreter*) {
    // This must come before the size test: an unlimited vector has size 0 and would otherwise pass
    // for an empty array instead of being reported.
    if (vector().isUnlimited()) return wrongArguments();
    const int n = vector().size();
    if (n == 0) return new IarrayValue(0, 0);
    // The dense array is adopted by the new value.
    return new IarrayValue(denseCopy(), n, true);
}

// All four parameters are ignored; the text is the one asString gives with default options and a
// blank as separator.
void SparseIVectorValue::show(const char*, const char*, const char*, bool) {
    const VunString text = asString(nullptr, nullptr);
    vunOutWrite(text.cs(), static_cast<size_t>(text.length()));
}

void SparseIVectorValue::print() { show(nullptr, nullptr, nullptr, false); }

// ---- The real type
// ---------------------------------------------------------------------------------

SparseRVectorValue::SparseRVectorValue(unsigned flags)
    : SparseVectorValue(VTSparseRVector, SparseRVector(), flags) {}

SparseRVectorValue::SparseRVectorValue(const SparseRVector& v, unsigned flags)
    : SparseVectorValue(VTSparseRVector, v, flags) {}

Value* SparseRVectorValue::made(const SparseRVector& v) const { return new SparseRVectorValue(v); }

Value* SparseRVectorValue::makeCopy() { return copyAttlist(this, made(vector())); }

Value* SparseRVectorValue::makeEmpty() { return new SparseRVectorValue(); }

Value* SparseRVectorValue::asRarrayValue(Interpreter*) {
    if (vector().isUnlimited()) return wrongArguments();
    const int n = vector().size();
    // A vector of dimension 0 gets an ordinary empty array, so denseCopy runs only when there are
    // elements to hand over. As in the integer type, `true` makes the new value adopt that array.
    if (n == 0) return new RarrayValue(0, 0.0);
    return new RarrayValue(denseCopy(), n, true);
}

// ---- Makers
// ------------------------------------------------------------------------------------------

SparseRVector convertSparseVectorType(const SparseIVector& v) {
    // A vector without a block has no pairs or dimension to carry over, so an empty real vector is
    // returned before its data is touched.
    if (v.isNull()) return SparseRVector();
    const int n = v.nofVal();
    SparseRVector r(n, v.maxN(), v.nofInd(), double(v.zero()), v.isUnlimited());
    if (n > 0) {
        int* ind = r.refIData();
        double* val = r.refVData();
        const int* from = v.getIData();
        const int* values = v.getVData();
        // The values are copied one by one because int and double differ in size; each int
        // converts to double exactly.
        for (int k = 0; k < n; ++k) {
            ind[k] = from[k];
            val[k] = values[k];
        }
    }
    return r;
}

template <class V>
bool sparseFromPairs(int n, const int* indices, const V* values, int dim, V zero,
                     SparseVector<int, V>& out) {
    // A negative `dim` asks for an unlimited vector; the dimension is then passed on as 0 and the
    // argument `zero` is ignored in favour of a default of 0.
    const bool unlimited = dim < 0;
    // Strictly ascending indices within 1..dim can number at most dim, so 4 pairs in dimension 3
    // are refused before the indices are read.
    if (n < 0 || (!unlimited && dim < n)) return false;
    if (!sparseIndicesValid(n, indices, unlimited ? 0 : dim, unlimited)) return false;
    SparseVector<int, V> v(n, n, unlimited ? 0 : dim, unlimited ? V(0) : zero, unlimited);
    if (n > 0) {
        std::memcpy(v.refIData(), indices, sizeof(int) * size_t(n));
        std::memcpy(v.refVData(), values, sizeof(V) * size_t(n));
    }
    // Assigned only after every check has passed, which keeps `out` untouched on failure.
    out = std::move(v);
    return true;
}

template bool sparseFromPairs<int>(int, const int*, const int*, int, int, SparseIVector&);
template bool sparseFromPairs<double>(int, const int*, const double*, int, double, SparseRVector&);

bool sparseFromBlob(const VunString& bytes, SparseRVector& out) {
    // Four bytes of index and two of value: a count of 3 needs 18 bytes after the count itself.
    // Bytes beyond the last record are tolerated.
    constexpr int kRecordBytes = 6;
    IBinStream in(bytes);
    int n = 0;
    if (!in.read4(n) || n < 0) return false;
    // The count is trusted only as far as the bytes left can hold it.
    if (in.bytesLeft() < static_cast<long>(n) * kRecordBytes) return false;
    // The blob carries no dimension or default, so the vector is unlimited with default 0. It is
    // allocated only after the count has been checked against the bytes present.
    SparseRVector v(n, n, 0, 0.0, true);
    if (n > 0) {
        int* ind = v.refIData();
        double* val = v.refVData();
        for (int k = 0; k < n; ++k) {
            short value = 0;
            if (!in.read4(ind[k]) || !in.read2(value)) return false;
            val[k] = value;
        }
    }
    // The indices were stored just as they were read, so their order and range are checked here,
    // before the vector reaches `out`.
    if (!v.isWellFormed()) return false;
    out = std::move(v);
    return true;
}
