// The constructors and methods of the sparse vector classes, and Distance of
// two real sparse vectors.
#include "builtins/sparsebuiltins.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sparsevectorvalue.h"
#include "base/hooks.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"

namespace {

// The reserved words of Distance.
constexpr int kWordL1 = 491;
// Also the preset of `word` in fDistance_srv, so a call with two vectors only takes this branch.
constexpr int kWordL2 = 492;
constexpr int kWordTanimoto = 495;

// What differs between the two classes.
template <class V>
struct Kind;

// Both specializations must offer the same members, because the templates below use them without
// knowing the class. A member missing in one fails to compile where a template for that V uses it.
template <>
struct Kind<int> {
    using Value_ = SparseIVectorValue;
    // Used in two ways: methodVector compares it with the type of the object, and pairMeasure
    // casts it to char to make a one-letter argument template. Its value must therefore fit a
    // char.
    static constexpr VType type = VTSparseIVector;
    static constexpr const char* dense = "I";   // a dense array of values
    // fromPairs takes only the first character of this string, as the code of the default in its
    // longer template, while setZero passes it whole.
    static constexpr const char* number = "i";  // one value
};

// The out variables handed to gefuar under these codes are declared as V, so the letters and V
// have to stay in step: "r" goes with a double, "i" with an int.
template <>
struct Kind<double> {
    using Value_ = SparseRVectorValue;
    static constexpr VType type = VTSparseRVector;
    static constexpr const char* dense = "R";
    static constexpr const char* number = "r";
};

// A new value of the class holding `v`.
template <class V>
Value* madeOf(const SparseVector<int, V>& v) {
    // V is deduced from the vector, so callers write madeOf(v) and get the value class that
    // belongs to it.
    return new typename Kind<V>::Value_(v);
}

// The vector of the elements of a dense integer array that differ from
// `zero`, limited to its size.
SparseIVector denseOf(Value* array, int zero) {
    // With the elements 3 5 3 and `zero` 3 only the 5 is stored, and the size stays 3.
    return SparseIVector(array->size(0, -1), denseElements(array, 0), zero);
}

// The one-argument forms after the integer: an integer sparse vector (real
// class only), a logical array, a text or (real class) a blob.
template <class V>
Value* fromOneValue(Value* arg) {
    // Left as constructed, this is the vector without block that the wide logical arrays return
    // below.
    SparseVector<int, V> out;
    if constexpr (std::is_same_v<V, double>) {
        // Tested in the real class only. An integer sparse vector given to the integer class
        // matches none of the branches and ends as wrong arguments.
        if (arg->type() == VTSparseIVector) {
            out = convertSparseVectorType(static_cast<SparseIVectorValue*>(arg)->vector());
            return madeOf(out);
        }
    } else {
        // A dense array whose default was left out.
        if (arg->type() == VTIarray) return madeOf(denseOf(arg, 0));
    }
    if (arg->type() == VTLarray) {
        auto* bits = static_cast<LarrayValue*>(arg);
        // Several bits per element: an empty vector without block.
        if (bits->bitsPerElement() != 1) return madeOf(out);
        // An array of no elements gets an explicit vector of size 0, so elementBits is asked for
        // only when there is at least one element.
        if (bits->size(0, -1) == 0)
            out = SparseVector<int, V>(0, 0, V(0));
        else
            out = SparseVector<int, V>(bits->elementBits(0));
        return madeOf(out);
    }
    if (arg->type() == VTString) {
        auto* text = static_cast<StringValue*>(arg);
        if constexpr (std::is_same_v<V, double>) {
            // A blob is a VTString too, so its subtype has to be tested before the text is parsed;
            // otherwise packed pairs would be read as a text form.
            if (text->subtype() == kSubtypeBlob)
                return sparseFromBlob(text->text(), out) ? madeOf(out) : wrarer("");
        }
        return out.fromString(text->text()) ? madeOf(out) : wrarer("");
    }
    // Reached by every type not handled above, for example a dense real array given alone to the
    // real class.
    return wrarer("");
}

// The pair forms: indices and values [, dimension [, default]].
template <class V>
Value* fromPairs(int n, Value** arguments, Interpreter* I) {
    Value* indices = nullptr;
    Value* values = nullptr;
    int dim = -1;
    // The type must be V, since the fourth code is "i" or "r" according to the class and gefuar
    // writes through this pointer.
    V zero = V(0);
    // One letter per argument given: the template fills a left-out default.
    char codes[5] = {'I', std::is_same_v<V, int> ? 'I' : 'R', 'i', Kind<V>::number[0], '\0'};
    // This has to come before the next statement, which uses `n` as an index into the five
    // characters of `codes`.
    if (n < 2 || n > 4) return wrarer("");
    // Cuts the template to the arguments given. In the real class "IRir" becomes "IRi" for three
    // arguments and "IR" for two; `dim` and `zero` then keep their presets.
    codes[n] = '\0';
    if (!gefuar(0, arguments, n, I, codes, &indices, &values, &dim, &zero)) return wrarer("");
    const int count = indices->size(0, -1);
    // Each index needs its value: sparseFromPairs gets a single count for both element pointers.
    if (count != values->size(0, -1)) return wrarer("");
    // Only a dimension that was given is tested. With two arguments `dim` is still -1, which is
    // passed on below as the mark for no dimension.
    if (n > 2 && dim < 1) return wrarer("");
    SparseVector<int, V> v;
    if (!sparseFromPairs(count, denseElements(indices, 0), denseElements(values, V{}),
                         n > 2 ? dim : -1, zero, v))
        return wrarer("");
    return madeOf(v);
}

// Tells the forms apart by count first, then by type. One argument is tried as an integer before
// fromOneValue sees it, and two arguments in the integer class as array and default before they
// are read as pairs.
template <class V>
Value* construct(int n, Value** arguments, Interpreter* I) {
    SparseVector<int, V> v;
    if (n == 0) {
        v.init(1);
        return madeOf(v);
    }
    if (n == 1) {
        int capacity = 0;
        if (gefuar(0, arguments, n, I, "i", &capacity)) {
            // A capacity of 0 or less fails here at once; it is not tried as one of the other
            // forms.
            if (capacity < 1) return wrarer("");
            v.init(capacity);
            return madeOf(v);
        }
        Value* arg = nullptr;
        if (!gefuar(0, arguments, n, I, "_", &arg)) return wrarer("");
        return fromOneValue<V>(arg);
    }
    if constexpr (std::is_same_v<V, int>) {
        // A dense integer array and its default.
        Value* dense = nullptr;
        int zero = 0;
        // An integer in second place selects this form. Two integer arrays do not fit "Ii" and go
        // on to fromPairs, whose template for two arguments is "II".
        if (n == 2 && gefuar(0, arguments, n, I, "Ii", &dense, &zero))
            return madeOf(denseOf(dense, zero));
    }
    // Counts above 4 also arrive here and are refused by fromPairs.
    return fromPairs<V>(n, arguments, I);
}

// The vector the running method was called on; null when it is not of the
// class.
template <class V>
SparseVector<int, V>* methodVector(Interpreter* I) {
    // The hook may be unset, may give null, and getValue may give null as well, so the one null
    // test stands after all three steps.
    const VunHooks& hooks = vunHooks();
    auto* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    if (object != nullptr) object = object->getValue(I);
    // The cast below relies on this type test.
    if (object == nullptr || object->type() != Kind<V>::type) return nullptr;
    // Points into the value itself, so AddElement, AppendArray and SetZero change the object and
    // not a copy. The caller does not own the vector and must not keep the pointer beyond the life
    // of that value.
    return &static_cast<typename Kind<V>::Value_*>(object)->vector();
}

template <class V>
Value* addElement(int n, Value** arguments, Interpreter* I) {
    SparseVector<int, V>* v = methodVector<V>(I);
    int index = 0;
    V value = V(0);
    const char* codes = std::is_same_v<V, int> ? "ii" : "ir";
    // The null test comes first, so without a proper object the arguments are not read at all.
    if (v == nullptr || !gefuar(0, arguments, n, I, codes, &index, &value)) return wrarer("");
    if (!v->addElement(index, value)) return wrarer("");
    return untypedEmpty(I);
}

template <class V>
Value* appendArray(int n, Value** arguments, Interpreter* I) {
    SparseVector<int, V>* v = methodVector<V>(I);
    Value* dense = nullptr;
    if (v == nullptr || !gefuar(0, arguments, n, I, Kind<V>::dense, &dense)) return wrarer("");
    // V{} gives denseElements the element type, int or double, matching the array type that
    // Kind<V>::dense asked for.
    if (!v->appendArray(dense->size(0, -1), denseElements(dense, V{}))) return wrarer("");
    return untypedEmpty(I);
}

template <class V>
Value* setZero(int n, Value** arguments, Interpreter* I) {
    SparseVector<int, V>* v = methodVector<V>(I);
    V zero = V(0);
    if (v == nullptr || !gefuar(0, arguments, n, I, Kind<V>::number, &zero)) return wrarer("");
    v->setZero(zero);
    return untypedEmpty(I);
}

template <class V>
Value* getZero(int n, Interpreter* I) {
    SparseVector<int, V>* v = methodVector<V>(I);
    if (v == nullptr || n != 0) return wrarer("");
    // The overload for V makes the result an integer in the integer class and a real in the real
    // class.
    return newSparseElement(v->zero());
}

// The methods of two vectors: the object and the one argument of the class,
// both unlimited with default 0 or both limited of one dimension.
template <class V, class Measure>
Value* pairMeasure(int n, Value** arguments, Interpreter* I, Measure measure) {
    using Vector = SparseVector<int, V>;
    Vector* v = methodVector<V>(I);
    Value* other = nullptr;
    // A template of one letter, built from the type tag, that asks for an argument of the same
    // class as the object. The cast of `other` below depends on it.
    const char code[2] = {static_cast<char>(Kind<V>::type), '\0'};
    if (v == nullptr || n != 1 || !gefuar(0, arguments, n, I, code, &other)) return wrarer("");
    const Vector& w = static_cast<typename Kind<V>::Value_*>(other)->vector();
    // Must hold before `measure` runs, since the measures themselves return no failure that is
    // checked here.
    if (!Vector::sizesMatchAndFinite(*v, w)) return wrarer("");
    return measure(*v, w);
}

// The norms of the object; an unlimited vector whose default is not 0 has
// none.
template <class V, class Norm>
Value* norm(int n, Interpreter* I, Norm norm) {
    SparseVector<int, V>* v = methodVector<V>(I);
    if (v == nullptr || n != 0) return wrarer("");
    try {
        // `norm` is the parameter here, which hides the function template of the same name; this
        // calls the lambda and does not recurse.
        return newSparseElement(norm(*v));
    } catch (const ESparseVectorRTError&) {
        // Only this exception becomes wrong arguments; any other passes through to the caller.
        return wrarer("");
    }
}

template <class V>
Value* innerProduct(int n, Value** arguments, Interpreter* I) {
    // V has to be written out, because no argument of pairMeasure lets the compiler deduce it. The
    // lambda's own type is deduced as Measure.
    return pairMeasure<V>(n, arguments, I, [](const auto& x, const auto& y) {
        return newSparseElement(SparseVector<int, V>::ip(x, y));
    });
}

template <class V>
Value* dist1(int n, Value** arguments, Interpreter* I) {
    return pairMeasure<V>(n, arguments, I, [](const auto& x, const auto& y) {
        return newSparseElement(SparseVector<int, V>::dist1(x, y));
    });
}

template <class V>
Value* sqrDist2(int n, Value** arguments, Interpreter* I) {
    return pairMeasure<V>(n, arguments, I, [](const auto& x, const auto& y) {
        return newSparseElement(SparseVector<int, V>::sqrDist(x, y));
    });
}

template <class V>
Value* tanimoto(int n, Value** arguments, Interpreter* I) {
    return pairMeasure<V>(n, arguments, I, [](const auto& x, const auto& y) -> Value* {
        // A RealValue in both classes, unlike the other measures, so integer vectors give a real
        // here too.
        return new RealValue(SparseVector<int, V>::tanimotoDist(x, y));
    });
}

}  // namespace

// From here on each entry point only fixes V, int for the integer class and double for the real
// one. Behaviour changes belong in the templates above, where they reach both classes.
Value* fSparseIVector(int n, Value** arguments, Interpreter* I) {
    return construct<int>(n, arguments, I);
}
Value* fSparseRVector(int n, Value** arguments, Interpreter* I) {
    return construct<double>(n, arguments, I);
}

Value* fSparseIVectorAddElement(int n, Value** arguments, Interpreter* I) {
    return addElement<int>(n, arguments, I);
}
Value* fSparseIVectorAppendArray(int n, Value** arguments, Interpreter* I) {
    return appendArray<int>(n, arguments, I);
}
Value* fSparseIVectorSetZero(int n, Value** arguments, Interpreter* I) {
    return setZero<int>(n, arguments, I);
}
// The argument array is unnamed because getZero reads only the count, which must be 0. The norms
// do the same.
Value* fSparseIVectorGetZero(int n, Value**, Interpreter* I) { return getZero<int>(n, I); }
Value* fSparseIVectorIP(int n, Value** arguments, Interpreter* I) {
    return innerProduct<int>(n, arguments, I);
}
Value* fSparseIVectorDist1(int n, Value** arguments, Interpreter* I) {
    return dist1<int>(n, arguments, I);
}
Value* fSparseIVectorSqrDist2(int n, Value** arguments, Interpreter* I) {
    return sqrDist2<int>(n, arguments, I);
}
Value* fSparseIVectorNorm1(int n, Value**, Interpreter* I) {
    return norm<int>(n, I, [](const SparseIVector& v) { return v.norm1(); });
}
Value* fSparseIVectorSqrNorm2(int n, Value**, Interpreter* I) {
    return norm<int>(n, I, [](const SparseIVector& v) { return v.sqrNorm(); });
}
Value* fSparseIVectorTanimotoDist(int n, Value** arguments, Interpreter* I) {
    return tanimoto<int>(n, arguments, I);
}

Value* fSparseRVectorAddElement(int n, Value** arguments, Interpreter* I) {
    return addElement<double>(n, arguments, I);
}
Value* fSparseRVectorAppendArray(int n, Value** arguments, Interpreter* I) {
    return appendArray<double>(n, arguments, I);
}
Value* fSparseRVectorSetZero(int n, Value** arguments, Interpreter* I) {
    return setZero<double>(n, arguments, I);
}
Value* fSparseRVectorGetZero(int n, Value**, Interpreter* I) { return getZero<double>(n, I); }
Value* fSparseRVectorIP(int n, Value** arguments, Interpreter* I) {
    return innerProduct<double>(n, arguments, I);
}
Value* fSparseRVectorDist1(int n, Value** arguments, Interpreter* I) {
    return dist1<double>(n, arguments, I);
}
Value* fSparseRVectorSqrDist2(int n, Value** arguments, Interpreter* I) {
    return sqrDist2<double>(n, arguments, I);
}
Value* fSparseRVectorNorm1(int n, Value**, Interpreter* I) {
    return norm<double>(n, I, [](const SparseRVector& v) { return v.norm1(); });
}
Value* fSparseRVectorSqrNorm2(int n, Value**, Interpreter* I) {
    return norm<double>(n, I, [](const SparseRVector& v) { return v.sqrNorm(); });
}
Value* fSparseRVectorTanimotoDist(int n, Value** arguments, Interpreter* I) {
    return tanimoto<double>(n, arguments, I);
}

Value* fDistance_srv(int n, Value** arguments, Interpreter* I) {
    Value* first = nullptr;
    Value* second = nullptr;
    // Stays in force when `n` is 2, since the template ";;" then has no code that would write to
    // it.
    int word = kWordL2;
    // The word may be left out when called without the template's default.
    if (n < 2 || n > 3 ||
        !gefuar(0, arguments, n, I, n == 2 ? ";;" : ";;w", &first, &second, &word))
        return wrarer("");
    // The casts rely on the ';' codes having let through only real sparse vectors.
    const SparseRVector& x = static_cast<SparseRVectorValue*>(first)->vector();
    const SparseRVector& y = static_cast<SparseRVectorValue*>(second)->vector();
    // The same condition pairMeasure sets for the methods; here both vectors are arguments, so no
    // method object is needed.
    if (!SparseRVector::sizesMatchAndFinite(x, y)) return wrarer("");
    switch (word) {
    case kWordL1: return new RealValue(SparseRVector::dist1(x, y));
    // sqrDist gives the square, so the root is taken here: 25 becomes 5. The method SqrDist2
    // returns the square as it is.
    case kWordL2: return new RealValue(std::sqrt(SparseRVector::sqrDist(x, y)));
    case kWordTanimoto: return new RealValue(SparseRVector::tanimotoDist(x, y));
    default: return wrarer("");
    }
}
