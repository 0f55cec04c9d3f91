// Variants of every type that has a binary form, with the edge cases of
// each (zero, limits, null and empty containers, kinds, nesting), and the
// helpers that make the values no constructor makes.
#pragma once

#include "base/ubinstream.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/sparsevector.h"
#include "containers/umatrix.h"
#include "containers/uvector.h"
#include "variant/vunimage.h"
#include "variant/vunvariant.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

struct Sample {
    // A std::string, because some labels are put together at run time, such as "Int " with its
    // number, and must outlive that expression.
    std::string what;
    VunVariant v;
};

// The bytes of a text of hexadecimal pairs separated by blanks.
inline VunString hexToBytes(const char* hex) {
    // The digits must come in complete pairs with blanks only between them, since each step takes
    // two characters at once. "09 A9" gives the two bytes 0x09 and 0xA9.
    std::string bytes;
    for (const char* p = hex; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += char(std::strtoul(std::string(p, 2).c_str(), nullptr, 16));
        p += 2;
    }
    // The explicit length keeps zero bytes, where a plain C text would end at the first 00.
    return VunString(bytes.data(), int(bytes.size()));
}

// 2024-03-07 14:05:09.
inline VunDate sampleDate() {
    VunDate d;
    d.year = 2024;
    // Month and day are stored counting from 0, so 2 is March and the 6 below is the 7th.
    d.month = 2;
    d.day = 6;
    d.hour = 14;
    d.minute = 5;
    d.second = 9;
    return d;
}

// A Char variant, read from its full form.
inline VunVariant charVariant(char c) {
    // The type byte is followed by the character itself. The stream gets the length 2, so a '\0'
    // character is read like any other.
    const char bytes[2] = {0x51, c};
    IBinStream in(bytes, 2);
    VunVariant v;
    EXPECT_TRUE(v.readBinary(&in));
    return v;
}

// A Regexp variant of `pattern`, read from its full form.
inline VunVariant regexFromPattern(const char* pattern) {
    // The byte 0xF1 comes first, then the type code and the pattern in the binary form of a
    // string; readBinary needs them in this order.
    OBinStream o;
    o.write1(static_cast<unsigned char>(0xF1));
    o.write1(static_cast<unsigned char>(vvRegex));
    VunString(pattern).writeBinary(&o);
    IBinStream in(o.data());
    VunVariant v;
    EXPECT_TRUE(v.readBinary(&in));
    return v;
}

inline bool regexMatches(const VunRegex& re, const char* text) {
    // match wants variables for position, length and error; the caller gets only its yes or no.
    int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
    return re.match(text, from, len, mstart, mlen, err);
}

// `depth` collections (or maps, each holding the next under the key "k")
// nested in each other, the innermost holding the Int 1.
inline VunVariant nestedContainers(int depth, bool maps) {
    // Built from the inside out: each round wraps the value so far in a new container. Depth 0 is
    // the plain Int 1, and depth 2 with maps is {"k": {"k": 1}}.
    VunVariant v(1);
    for (int k = 0; k < depth; ++k) {
        if (maps) {
            VunVariant m = VunVariant::createEmpty(vvMap);
            m.qMap().insert("k", v);
            v = m;
        } else {
            VunVariantVector items;
            items.append(v);
            v = VunVariant(items);
        }
    }
    return v;
}

inline VunVariant realOfKindSample(double x, E_DBSPEC kind) {
    VunVariant v(x);
    // The kind is set on top of a value, so a sample can carry both, such as 0.5 with DBSPEC_LESS.
    v.setXrealSpec(kind);
    return v;
}

inline std::vector<Sample> variantSamples() {
    std::vector<Sample> s;
    auto add = [&](const char* what, const VunVariant& v) { s.push_back({what, v}); };
    add("Null", VunVariant());
    // The values include the largest signed 8-bit and 32-bit numbers and both 64-bit limits, where
    // a form of varying width would change size or overflow.
    for (int64_t x : {int64_t(0), int64_t(5), int64_t(-1), int64_t(127), int64_t(-32767),
                      int64_t(2147483647), int64_t(INT64_MIN), int64_t(INT64_MAX)})
        add(("Int " + std::to_string(x)).c_str(), VunVariant(x));
    add("Real 0", VunVariant(0.0));
    add("Real 1.5", VunVariant(1.5));
    add("Real NaN", VunVariant(std::nan("")));
    add("Real ND", realOfKindSample(0.0, DBSPEC_ND));
    add("Real below", realOfKindSample(0.5, DBSPEC_LESS));
    add("Real +INF", realOfKindSample(1.0, DBSPEC_P_INFTY));
    add("true", VunVariant(true));
    add("false", VunVariant(false));
    add("String", VunVariant("ab"));
    // createEmpty gives the null String, while the next sample holds a text of length 0. They are
    // separate samples because a binary form has to tell them apart.
    add("null String", VunVariant::createEmpty(vvString));
    add("empty String", VunVariant(""));
    // 300 characters are more than a single length byte could count.
    add("long String", VunVariant(VunString(300, 'q')));
    add("Char", charVariant('A'));
    add("Char 0", charVariant('\0'));
    add("Date", VunVariant(sampleDate()));
    VunVariant dates = VunVariant::createEmpty(vvDateVector);
    dates.qDateVector().append(sampleDate());
    dates.qDateVector().append(VunDate());
    add("DateVector", dates);
    add("null DateVector", VunVariant::createEmpty(vvDateVector));
    VunVariant nulls = VunVariant::createEmpty(vvNullVector);
    // A NullVector is described by its count alone; there are no elements to append.
    nulls.qNullVector().count_ = 5;
    add("NullVector", nulls);
    add("empty NullVector", VunVariant::createEmpty(vvNullVector));
    VunVariant bits = VunVariant::createEmpty(vvBitVector);
    // Seven bits do not fill a byte, so the exact bit count matters as well as the bits.
    bits.qBitVector() = VunBitSet::mask("1011001");
    add("LVector", bits);
    add("null LVector", VunVariant::createEmpty(vvBitVector));
    VunVariant strings = VunVariant::createEmpty(vvSVector);
    // A text, a null string and an empty string stand side by side, so a mix-up of the last two
    // shows.
    strings.qSVector().append("a");
    strings.qSVector().append(VunString());
    strings.qSVector().append("");
    add("SVector", strings);
    VunVariant ints = VunVariant::createEmpty(vvIVector);
    ints.qIVector() = NumVector<int>(GVector<int>::make(1, -2, 3));
    add("IVector", ints);
    VunVariant emptyInts = VunVariant::createEmpty(vvIVector);
    // Built from a vector of size 0, which gives an empty vector rather than a null one.
    emptyInts.qIVector() = NumVector<int>(GVector<int>(0));
    add("empty IVector", emptyInts);
    VunVariant reals = VunVariant::createEmpty(vvRVector);
    reals.qRVector() = NumVector<double>(GVector<double>::make(1.5, -0.25));
    add("RVector", reals);
    VunVariant sparseI = VunVariant::createEmpty(vvSparseIVector);
    sparseI.qSparseIVector() = SparseVector<int, int>(4);
    // The entries are appended in rising order of index, 1 before 3.
    sparseI.qSparseIVector().qAppend(1, 7);
    sparseI.qSparseIVector().qAppend(3, -7);
    add("SparseIVector", sparseI);
    VunVariant sparseR = VunVariant::createEmpty(vvSparseRVector);
    sparseR.qSparseRVector() = SparseVector<int, double>(10, 20, 0.5);
    sparseR.qSparseRVector().qAppend(2, 2.5);
    add("SparseRVector", sparseR);
    VunVariant imatrix = VunVariant::createEmpty(vvIMatrix);
    imatrix.qIMatrix() = UMatrix<int>(2, 3, 4);
    // With unequal sides and one odd cell, swapped rows and columns would show, which the 2 by 2
    // matrix below cannot reveal.
    imatrix.qIMatrix().setAt(1, 2, -9);
    add("IMatrix", imatrix);
    VunVariant rmatrix = VunVariant::createEmpty(vvRMatrix);
    rmatrix.qRMatrix() = UMatrix<double>(2, 2, 0.5);
    add("RMatrix", rmatrix);
    add("null IMatrix", VunVariant::createEmpty(vvIMatrix));
    VunImage image;
    // The data is the 8-byte PNG signature and 4 more bytes, hence the length 12. It is no
    // complete picture; the size 2 by 3 is passed in separately.
    image.setImage(VunImagePNG, 2, 3, VunString("\x89PNG\r\n\x1a\nrest", 12));
    add("Image", VunVariant(image));
    add("empty Image", VunVariant::createEmpty(vvImage));
    add("Regexp", regexFromPattern("a(b|c)*d"));
    add("null Collection", VunVariant(VunVariantVector()));
    VunVariantVector inner;
    inner.append(VunVariant(2.5));
    // The size argument 0 makes an empty collection, unlike the default-constructed null one
    // above.
    inner.append(VunVariant(VunVariantVector(0)));
    // The result is [1, "a", [2.5, []], Null], which mixes plain values, nesting and a Null
    // element.
    VunVariantVector outer;
    outer.append(VunVariant(1));
    outer.append(VunVariant("a"));
    outer.append(VunVariant(inner));
    outer.append(VunVariant());
    add("Collection", VunVariant(outer));
    add("empty Map", VunVariant::createEmpty(vvMap));
    VunVariant map = VunVariant::createEmpty(vvMap);
    map.qMap().insert("list", VunVariant(inner));
    // An empty key is a valid key and has to survive next to the named ones.
    map.qMap().insert("", VunVariant(7));
    map.qMap().insert("sub", nestedContainers(2, true));
    add("Map", map);
    add("deep Collection", nestedContainers(6, false));
    return s;
}
