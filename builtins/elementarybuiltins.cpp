// The elementary mathematical built-ins (see elementarybuiltins.h).
#include "builtins/elementarybuiltins.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/exceptions.h"
#include "base/vunmessages.h"
#include "builtins/statvalues.h"
#include "builtins/vunmath.h"
#include "containers/vunmath.h"
#include "containers/vunmatrix.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/valueoperators.h"

namespace {

// Degrees to radians as this 15-digit literal, and radians to degrees.
constexpr double kDegToRad = 0.017453292519943;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
constexpr double kBoltzmann = 0.001986717;
// The divider of Mod and Remainder when none is given.
constexpr int kDefaultDivider = 360;
// The reserved-word number of `reverse`, the local word of Erfc.
constexpr int kReverseWord = 414;

// ---- the walk over stored numbers ----------------------------------------------------

// Reports the refusal of an element: `refusal` through the error writer,
// or wrong arguments without one. Always null.
Value* refuse(const char* refusal) {
    if (refusal == nullptr) return wrarer("");
    vun_wrer("%s", refusal);
    return nullptr;
}

// The value an element-wise form works on, held: `content` itself when the
// call may change it in place, else its copy.
ValueRef workTarget(Value* passed, Value* content) {
    if (changeableInPlace(passed, content)) return ValueRef(content);
    return heldCopy(content, content->makeCopy());
}

// Applies `step` (false: the element is outside the domain) to the stored
// numbers of the typed array `array` (the first argument `passed`) or of
// its copy, in order. Null after the refusal at the first element refused;
// the elements before it stay replaced. With `skipNulls` a null element is
// not stepped and its stored number becomes 0.
template <class TypedArray, class Step>
Value* stepArray(Value* passed, Value* array, const char* refusal, Step step,
                 bool skipNulls = false) {
    // A shared real array is read once into its copy as it is stepped.
    const bool intoCopy =
        std::is_same_v<TypedArray, RarrayValue> && !changeableInPlace(passed, array);
    auto* source = static_cast<TypedArray*>(array);
    ValueRef target;
    if constexpr (std::is_same_v<TypedArray, RarrayValue>) {
        if (intoCopy) target = heldCopy(array, source->copyForWrite(source->storage().size));
    }
    if (!intoCopy) target = workTarget(passed, array);
    auto* typed = static_cast<TypedArray*>(target.get());
    typed->noteChange();
    typed->setSortedMark(0);
    auto* data = typed->storage().data;
    const auto* from = intoCopy ? source->storage().data : data;
    const int size = typed->storage().size;
    for (int i = 0; i < size; ++i) {
        data[i] = from[i];
        if (skipNulls && typed->isNull(i)) {
            data[i] = 0;
            continue;
        }
        if (!step(data[i])) return refuse(refusal);
    }
    return handOver(target);
}

// The same over the rows-by-columns numbers of a matrix, row by row.
template <class Step>
Value* stepMatrix(Value* passed, Value* matrix, const char* refusal, Step step) {
    ValueRef target = workTarget(passed, matrix);
    FloatMatrix& m = static_cast<MatrixValue*>(target.get())->floatMatrix();
    for (int r = 0; r < m.sizeRow; ++r)
        for (int c = 0; c < m.sizeCol; ++c)
            if (!step(m.data[r][c])) return refuse(refusal);
    return handOver(target);
}

// ---- one real function in its three shapes -----------------------------------------

using RealFunction = double (*)(double);
using RealDomain = bool (*)(double);

bool anyReal(double) { return true; }

// A step that replaces an element inside the domain `Ok` by `F` of it.
template <RealFunction F, RealDomain Ok>
bool applyStep(double& x) {
    if (!Ok(x)) return false;
    x = F(x);
    return true;
}

// The scalar form: a real argument inside `Ok` gives a new real `F`(x).
template <RealFunction F, RealDomain Ok = anyReal>
Value* realScalar(int n, Value** arguments, Interpreter* I, const char* refusal = nullptr) {
    double x = 0.0;
    if (!gefuar(0, arguments, n, I, "r", &x)) return wrarer("");
    if (!Ok(x)) return refuse(refusal);
    return newFastReal(I, F(x));
}

// `F` of each of the `n` numbers at `in` into `out` (a distinct block),
// with the domain `Ok` checked on the way: true when every number was
// inside. A loop without a branch, which the compiler turns into vector
// instructions where `F` allows (the square root does).
template <RealFunction F, RealDomain Ok>
bool mapInto(double* __restrict out, const double* __restrict in, int n) {
    // The flag is a double, so that it lives in vector lanes too.
    double refused = 0.0;
    for (int i = 0; i < n; ++i) {
        out[i] = F(in[i]);
        refused = Ok(in[i]) ? refused : 1.0;
    }
    return refused == 0.0;
}

// The same in place, where a number must stay as it was when it or one
// before it is refused: a chunk at a time that stays in the first-level
// cache, checked by one loop and then mapped by another; a chunk holding a
// refused number is mapped up to it. The count of numbers mapped.
template <RealFunction F, RealDomain Ok>
int mapInPlace(double* data, int n) {
    constexpr int kChunk = 512;
    for (int done = 0; done < n; done += kChunk) {
        double* chunk = data + done;
        const int m = std::min(kChunk, n - done);
        double refused = 0.0;
        for (int i = 0; i < m; ++i) refused = Ok(chunk[i]) ? refused : 1.0;
        int inside = m;
        if (refused != 0.0) {
            inside = 0;
            while (Ok(chunk[inside])) ++inside;
        }
        for (int i = 0; i < inside; ++i) chunk[i] = F(chunk[i]);
        if (inside < m) return done + inside;
    }
    return n;
}

// The real-array form of the same: as stepArray with `applyStep<F, Ok>`.
// On a copy every number is mapped in one pass and a refusal drops the
// copy; in place the numbers before the first refused one are replaced.
template <RealFunction F, RealDomain Ok = anyReal>
Value* realArray(int n, Value** arguments, Interpreter* I, const char* refusal = nullptr) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "R", &array)) return wrarer("");
    auto* source = static_cast<RarrayValue*>(array);
    const int size = source->storage().size;
    if (changeableInPlace(arguments[0], array)) {
        source->noteChange();
        source->setSortedMark(0);
        if (mapInPlace<F, Ok>(source->storage().data, size) < size) return refuse(refusal);
        return array;
    }
    ValueRef target = heldCopy(array, source->copyForWrite(size));
    auto* copy = static_cast<RarrayValue*>(target.get());
    copy->noteChange();
    copy->setSortedMark(0);
    if (!mapInto<F, Ok>(copy->storage().data, source->storage().data, size)) return refuse(refusal);
    return handOver(target);
}

// The matrix form of the same.
template <RealFunction F, RealDomain Ok = anyReal>
Value* realMatrix(int n, Value** arguments, Interpreter* I, const char* refusal = nullptr) {
    Value* matrix = nullptr;
    if (!gefuar(0, arguments, n, I, "M", &matrix)) return wrarer("");
    return stepMatrix(arguments[0], matrix, refusal, applyStep<F, Ok>);
}

// The functions and domains of the family. Every domain test is written so
// that a NaN fails it.
double sinDeg(double x) { return std::sin(x * kDegToRad); }
double cosDeg(double x) { return std::cos(x * kDegToRad); }
double tanDeg(double x) { return std::tan(x * kDegToRad); }
double asinDeg(double x) { return std::asin(x) * kRadToDeg; }
double acosDeg(double x) { return std::acos(x) * kRadToDeg; }
double atanDeg(double x) { return std::atan(x) * kRadToDeg; }
double square(double x) { return x * x; }
double expOf(double x) { return std::exp(x); }
double logOf(double x) { return std::log(x); }
double sqrtOf(double x) { return std::sqrt(x); }
double sinhOf(double x) { return std::sinh(x); }
double coshOf(double x) { return std::cosh(x); }
double tanhOf(double x) { return std::tanh(x); }
double asinhOf(double x) { return std::asinh(x); }
double acoshOf(double x) { return std::acosh(x); }
double atanhOf(double x) { return std::atanh(x); }
double erfcOf(double x) { return std::erfc(x); }

bool nonNegative(double x) { return x >= 0.0; }
bool positive(double x) { return x > 0.0; }
bool unitRange(double x) { return x >= -1.0 && x <= 1.0; }
bool atLeastOne(double x) { return x >= 1.0; }
bool insideUnit(double x) { return x > -1.0 && x < 1.0; }

// ---- signs, steps, modulo ----------------------------------------------------------

template <class T>
T signOf(T x) {
    return x > 0 ? T(1) : x == 0 ? T(0) : T(-1);  // a NaN gives -1
}

// Reads the first argument by `alone`, else the first and a second by
// `both`; `second` keeps its value when there is none.
template <class X, class D>
bool withSecond(int n, Value** arguments, Interpreter* I, const char* alone, const char* both,
                X* first, D* second) {
    return gefuar(0, arguments, n, I, alone, first) ||
           gefuar(0, arguments, n, I, both, first, second);
}

double floorStep(double x, double step) { return std::floor(x / step) * step; }
double ceilStep(double x, double step) { return std::ceil(x / step) * step; }

// A step form of Floor or Ceil over an array: `round`(x * (1 / step)) * step,
// the reciprocal taken once.
Value* roundedArray(int n, Value** arguments, Interpreter* I, RealFunction round) {
    Value* array = nullptr;
    double step = 1.0;
    if (!gefuar(0, arguments, n, I, "Rr", &array, &step)) return wrarer("");
    const double reciprocal = 1.0 / step;
    return stepArray<RarrayValue>(arguments[0], array, nullptr, [=](double& x) {
        x = round(x * reciprocal) * step;
        return true;
    });
}

// The scalar form with a step.
Value* roundedScalar(int n, Value** arguments, Interpreter* I, double (*rounded)(double, double)) {
    double x = 0.0, step = 1.0;
    if (!gefuar(0, arguments, n, I, "rr", &x, &step)) return wrarer("");
    return newFastReal(I, rounded(x, step));
}

double floorOf(double x) { return std::floor(x); }
double ceilOf(double x) { return std::ceil(x); }

// fmod(x, d), made non-negative by adding |d|.
double modulo(double x, double d) {
    const double m = std::fmod(x, d);
    return m < 0.0 ? m + std::fabs(d) : m;
}

// The remainder nearest to zero: x - d * floor(x / d + 0.5).
double nearestRemainder(double x, double d) { return x - d * std::floor(x / d + 0.5); }

using Reduction = double (*)(double, double);
using WholeReduction = long (*)(long, long);

// The integer forms of the two reductions, exact over 64 bits: doubles would
// lose the low digits of an integer beyond 2^53. For 32-bit operands they
// give the numbers the real forms give. `d` is not 0.

// x % d made non-negative by adding |d| (the smallest x by -1 cannot
// overflow: the remainder is 0).
long wholeModulo(long x, long d) {
    if (d == -1) return 0;
    const long m = x % d;
    if (m >= 0) return m;
    const unsigned long magnitude =
        d < 0 ? 0UL - static_cast<unsigned long>(d) : static_cast<unsigned long>(d);
    return static_cast<long>(static_cast<unsigned long>(m) + magnitude);
}

// x - d * floor(x / d + 1/2), with the floor of the exact quotient
// (2x + d) / 2d, in 128 bits.
long wholeNearestRemainder(long x, long d) {
    const __int128 numerator = __int128(2) * x + d;
    const __int128 denominator = __int128(2) * d;
    __int128 q = numerator / denominator;
    if (numerator % denominator != 0 && ((numerator < 0) != (denominator < 0))) --q;
    return static_cast<long>(x - q * d);
}

// The integer scalar form of Mod or Remainder: a divider of 0 is wrong
// arguments; a result beyond 32 bits is a 64-bit integer.
Value* reducedInt(int n, Value** arguments, Interpreter* I, WholeReduction reduce) {
    long x = 0, d = kDefaultDivider;
    if (!withSecond(n, arguments, I, "e", "ee", &x, &d) || d == 0) return wrarer("");
    return newWholeNumber(I, reduce(x, d));
}

Value* reducedReal(int n, Value** arguments, Interpreter* I, Reduction reduce) {
    double x = 0.0, d = kDefaultDivider;
    if (!withSecond(n, arguments, I, "r", "rr", &x, &d)) return wrarer("");
    return newFastReal(I, reduce(x, d));
}

// The integer-array form: the divider is checked before anything changes.
// An element whose result does not fit 32 bits (Mod of a negative element
// by a divider beyond 32 bits) is refused as wrong arguments.
Value* reducedInts(int n, Value** arguments, Interpreter* I, WholeReduction reduce) {
    Value* array = nullptr;
    long d = kDefaultDivider;
    if (!withSecond(n, arguments, I, "I", "Ie", &array, &d) || d == 0) return wrarer("");
    return stepArray<IarrayValue>(arguments[0], array, nullptr, [=](int& x) {
        const long r = reduce(x, d);
        if (r < INT_MIN || r > INT_MAX) return false;
        x = static_cast<int>(r);
        return true;
    });
}

Value* reducedReals(int n, Value** arguments, Interpreter* I, Reduction reduce) {
    Value* array = nullptr;
    double d = kDefaultDivider;
    if (!withSecond(n, arguments, I, "R", "Rr", &array, &d)) return wrarer("");
    return stepArray<RarrayValue>(arguments[0], array, nullptr, [=](double& x) {
        x = reduce(x, d);
        return true;
    });
}

// ---- Erfc ---------------------------------------------------------------------------

// Reads the optional word of Erfc into `inverse`: false for a word other
// than `reverse`.
template <class X>
bool erfcArguments(int n, Value** arguments, Interpreter* I, const char* alone,
                   const char* withWord, X* x, bool& inverse) {
    int word = 0;
    if (!withSecond(n, arguments, I, alone, withWord, x, &word)) return false;
    inverse = word == kReverseWord;
    return word == 0 || inverse;
}

// ---- Abs ----------------------------------------------------------------------------

Value* absOfInteger(Value* v, Interpreter* I) {
    if (v->subtype() == kSubtypeLong)
        return new BigIntValue(vunAbs(static_cast<BigIntValue*>(v)->value()));
    return newFastInt(I, vunAbs(static_cast<IntValue*>(v)->value()));
}

}  // namespace

// ---- constants and Abs ----------------------------------------------------------------

Value* fPi(int, Value**, Interpreter* I) { return newFastReal(I, kPi); }
Value* fBoltzmann(int, Value**, Interpreter* I) { return newFastReal(I, kBoltzmann); }

Value* fAbs(int n, Value** arguments, Interpreter* I) {
    Value* v = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &v)) return wrarer("");
    switch (v->type()) {
    case VTInteger: return absOfInteger(v, I);
    case VTReal: return newFastReal(I, std::fabs(static_cast<RealValue*>(v)->value()));
    case VTIarray:
    case VTRarray: {
        ValueRef copy = heldCopy(v, v->makeCopy());
        auto* array = static_cast<BaseArrayValue*>(copy.get());
        array->Abs();
        array->setSortedMark(0);
        return handOver(copy);
    }
    case VTMatrix: {
        ValueRef copy = heldCopy(v, v->makeCopy());
        static_cast<MatrixValue*>(copy.get())->Abs();
        return handOver(copy);
    }
    default: return wrarer("");
    }
}

// ---- Sign ---------------------------------------------------------------------------

Value* fSign_i(int n, Value** arguments, Interpreter* I) {
    int x = 0;
    if (!gefuar(0, arguments, n, I, "i", &x)) return wrarer("");
    return newFastInt(I, signOf(x));
}

Value* fSign_r(int n, Value** arguments, Interpreter* I) {
    double x = 0.0;
    if (!gefuar(0, arguments, n, I, "r", &x)) return wrarer("");
    return newFastInt(I, static_cast<int>(signOf(x)));
}

Value* fSign_I(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "I", &array)) return wrarer("");
    return stepArray<IarrayValue>(arguments[0], array, nullptr, [](int& x) {
        x = signOf(x);
        return true;
    });
}

Value* fSign_R(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "R", &array)) return wrarer("");
    return stepArray<RarrayValue>(arguments[0], array, nullptr, [](double& x) {
        x = signOf(x);
        return true;
    });
}

// ---- Floor and Ceil -----------------------------------------------------------------

Value* fFloor_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<floorOf>(n, arguments, I);
}
Value* fFloor_rr(int n, Value** arguments, Interpreter* I) {
    return roundedScalar(n, arguments, I, floorStep);
}
Value* fFloor_R(int n, Value** arguments, Interpreter* I) {
    return realArray<floorOf>(n, arguments, I);
}
Value* fFloor_Rr(int n, Value** arguments, Interpreter* I) {
    return roundedArray(n, arguments, I, floorOf);
}
Value* fCeil_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<ceilOf>(n, arguments, I);
}
Value* fCeil_rr(int n, Value** arguments, Interpreter* I) {
    return roundedScalar(n, arguments, I, ceilStep);
}
Value* fCeil_R(int n, Value** arguments, Interpreter* I) {
    return realArray<ceilOf>(n, arguments, I);
}
Value* fCeil_Rr(int n, Value** arguments, Interpreter* I) {
    return roundedArray(n, arguments, I, ceilOf);
}

// ---- Mod and Remainder --------------------------------------------------------------

Value* fMod_i(int n, Value** arguments, Interpreter* I) {
    return reducedInt(n, arguments, I, wholeModulo);
}
Value* fMod_r(int n, Value** arguments, Interpreter* I) {
    return reducedReal(n, arguments, I, modulo);
}
Value* fMod_I(int n, Value** arguments, Interpreter* I) {
    return reducedInts(n, arguments, I, wholeModulo);
}
Value* fMod_R(int n, Value** arguments, Interpreter* I) {
    return reducedReals(n, arguments, I, modulo);
}
Value* fRemainder_i(int n, Value** arguments, Interpreter* I) {
    return reducedInt(n, arguments, I, wholeNearestRemainder);
}
Value* fRemainder_r(int n, Value** arguments, Interpreter* I) {
    return reducedReal(n, arguments, I, nearestRemainder);
}
Value* fRemainder_I(int n, Value** arguments, Interpreter* I) {
    return reducedInts(n, arguments, I, wholeNearestRemainder);
}
Value* fRemainder_R(int n, Value** arguments, Interpreter* I) {
    return reducedReals(n, arguments, I, nearestRemainder);
}

// ---- Exp, Log, Sqrt, Square ---------------------------------------------------------

Value* fExp_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<expOf>(n, arguments, I);
}
Value* fExp_R(int n, Value** arguments, Interpreter* I) {
    return realArray<expOf>(n, arguments, I);
}
Value* fExp_M(int n, Value** arguments, Interpreter* I) {
    return realMatrix<expOf>(n, arguments, I);
}

Value* fLog_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<logOf, positive>(n, arguments, I);
}

Value* fLog_rr(int n, Value** arguments, Interpreter* I) {
    double x = 0.0, base = 0.0;
    if (!gefuar(0, arguments, n, I, "rr", &x, &base)) return wrarer("");
    if (!(x > 0.0 && base > 1.0)) return wrarer("");
    return newFastReal(I, std::log(x) / std::log(base));
}

Value* fLog_R(int n, Value** arguments, Interpreter* I) {
    return realArray<logOf, positive>(n, arguments, I);
}

Value* fLog_Rr(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    double base = 0.0;  // the letter "r" reads an integer base as well
    if (!gefuar(0, arguments, n, I, "Rr", &array, &base) || !(base >= 1.0)) return wrarer("");
    const double lnBase = std::log(base);
    return stepArray<RarrayValue>(arguments[0], array, "wrong elements in array\n", [=](double& x) {
        if (!(x > 0.0)) return false;
        x = std::log(x) / lnBase;
        return true;
    });
}

Value* fLog_M(int n, Value** arguments, Interpreter* I) {
    return realMatrix<logOf, positive>(n, arguments, I, "wrong matrix element(s)\n");
}

Value* fLog_Mr(int n, Value** arguments, Interpreter* I) {
    Value* matrix = nullptr;
    double base = 0.0;
    if (!gefuar(0, arguments, n, I, "Mr", &matrix, &base) || !(base >= 1.0)) return wrarer("");
    const double factor = 1.0 / std::log(base);
    return stepMatrix(arguments[0], matrix, "wrong matrix element(s)\n", [=](double& x) {
        if (!(x > 0.0)) return false;
        x = std::log(x) * factor;
        return true;
    });
}

Value* fSqrt_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<sqrtOf, nonNegative>(n, arguments, I, "negative number\n");
}
Value* fSqrt_R(int n, Value** arguments, Interpreter* I) {
    return realArray<sqrtOf, nonNegative>(n, arguments, I, "negative array element(s)\n");
}
Value* fSqrt_M(int n, Value** arguments, Interpreter* I) {
    return realMatrix<sqrtOf, nonNegative>(n, arguments, I, "negative matrix element(s)");
}

Value* fSquare_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<square>(n, arguments, I);
}
Value* fSquare_R(int n, Value** arguments, Interpreter* I) {
    return realArray<square>(n, arguments, I);
}
Value* fSquare_M(int n, Value** arguments, Interpreter* I) {
    return realMatrix<square>(n, arguments, I);
}

// ---- trigonometric functions in degrees ---------------------------------------------

Value* fSin_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<sinDeg>(n, arguments, I);
}
Value* fSin_R(int n, Value** arguments, Interpreter* I) {
    return realArray<sinDeg>(n, arguments, I);
}
Value* fCos_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<cosDeg>(n, arguments, I);
}
Value* fCos_R(int n, Value** arguments, Interpreter* I) {
    return realArray<cosDeg>(n, arguments, I);
}
Value* fTan_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<tanDeg>(n, arguments, I);
}
Value* fTan_R(int n, Value** arguments, Interpreter* I) {
    return realArray<tanDeg>(n, arguments, I);
}
Value* fAsin_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<asinDeg, unitRange>(n, arguments, I);
}
Value* fAsin_R(int n, Value** arguments, Interpreter* I) {
    return realArray<asinDeg, unitRange>(n, arguments, I);
}
Value* fAcos_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<acosDeg, unitRange>(n, arguments, I);
}
Value* fAcos_R(int n, Value** arguments, Interpreter* I) {
    return realArray<acosDeg, unitRange>(n, arguments, I);
}
Value* fAtan_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<atanDeg>(n, arguments, I);
}
Value* fAtan_R(int n, Value** arguments, Interpreter* I) {
    return realArray<atanDeg>(n, arguments, I);
}

Value* fAtan2_r(int n, Value** arguments, Interpreter* I) {
    double x = 0.0, y = 0.0;
    if (!gefuar(0, arguments, n, I, "rr", &x, &y)) return wrarer("");
    return newFastReal(I, std::atan2(x, y) * kRadToDeg);
}

Value* fAtan2_R(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    if (!gefuar(0, arguments, n, I, "RR", &first, &second)) return wrarer("");
    const Array<double>& x = static_cast<RarrayValue*>(first)->storage();
    const Array<double>& y = static_cast<RarrayValue*>(second)->storage();
    if (x.size != y.size) {
        vun_wrer("non-matching array sizes in Atan2 (%d vs. %d)\n", x.size, y.size);
        return nullptr;
    }
    auto* result = new RarrayValue(x.size, 0.0);
    double* out = result->storage().data;
    for (int k = 0; k < x.size; ++k) out[k] = std::atan2(x.data[k], y.data[k]) * kRadToDeg;
    return result;
}

// ---- hyperbolic functions -----------------------------------------------------------

Value* fSinh_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<sinhOf>(n, arguments, I);
}
Value* fSinh_R(int n, Value** arguments, Interpreter* I) {
    return realArray<sinhOf>(n, arguments, I);
}
Value* fCosh_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<coshOf>(n, arguments, I);
}
Value* fCosh_R(int n, Value** arguments, Interpreter* I) {
    return realArray<coshOf>(n, arguments, I);
}
Value* fTanh_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<tanhOf>(n, arguments, I);
}
Value* fTanh_R(int n, Value** arguments, Interpreter* I) {
    return realArray<tanhOf>(n, arguments, I);
}
Value* fAsinh_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<asinhOf>(n, arguments, I);
}
Value* fAsinh_R(int n, Value** arguments, Interpreter* I) {
    return realArray<asinhOf>(n, arguments, I);
}
Value* fAcosh_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<acoshOf, atLeastOne>(n, arguments, I);
}

Value* fAcosh_R(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "R", &array)) return wrarer("");
    return stepArray<RarrayValue>(arguments[0], array, nullptr, applyStep<acoshOf, atLeastOne>,
                                  true);
}

Value* fAtanh_r(int n, Value** arguments, Interpreter* I) {
    return realScalar<atanhOf, insideUnit>(n, arguments, I);
}
Value* fAtanh_R(int n, Value** arguments, Interpreter* I) {
    return realArray<atanhOf, insideUnit>(n, arguments, I);
}

// ---- Erfc ---------------------------------------------------------------------------

Value* fErfc_r(int n, Value** arguments, Interpreter* I) {
    double x = 0.0;
    bool inverse = false;
    if (!erfcArguments(n, arguments, I, "r", "rw", &x, inverse)) return wrarer("");
    return newFastReal(I, inverse ? ivErfc(x) : std::erfc(x));
}

Value* fErfc_R(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    bool inverse = false;
    if (!erfcArguments(n, arguments, I, "R", "Rw", &array, inverse)) return wrarer("");
    if (inverse)
        return stepArray<RarrayValue>(arguments[0], array, nullptr, applyStep<ivErfc, anyReal>);
    return stepArray<RarrayValue>(arguments[0], array, nullptr, applyStep<erfcOf, anyReal>);
}

// ---- Power --------------------------------------------------------------------------

Value* fPower(int n, Value** arguments, Interpreter* I) {
    Value* base = nullptr;
    Value* exponent = nullptr;
    if (!gefuar(0, arguments, n, I, "__", &base, &exponent)) return wrarer("");
    Value* result = pwr(base, exponent, I);
    return result != nullptr ? result : wrarer("");
}

Value* fPower_I(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "I", &array)) return wrarer("");
    const Array<int>& marks = static_cast<IarrayValue*>(array)->storage();
    const long cells = long(marks.size) * marks.size;
    if (cells > INT_MAX) throw EOutOfMemory();
    auto* result = new IarrayValue(static_cast<int>(cells), 0);
    int* out = result->storage().data;
    for (int i = 0; i < marks.size; ++i) {
        if (marks.data[i] == 0) continue;
        for (int j = 0; j < marks.size; ++j)
            if (j != i && marks.data[j] != 0) out[long(i) * marks.size + j] = 1;
    }
    return result;
}
