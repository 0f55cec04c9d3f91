// VunStringVector: the library's list of strings, a copy-on-write
// GVector<VunString> with list operations on top.
#pragma once

#include "base/extreal.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"
#include "containers/vunsort.h"

class IBinStream;
class OBinStream;

// A list of strings; positions are 0-based, a null handle is the null list.
// Copies share the element block; every change first makes it the list's
// own. Operations that build a new list return it by value.
class VunStringVector : public GVector<VunString> {
public:
    VunStringVector() noexcept = default;
    VunStringVector(const GVector<VunString>& v) noexcept : GVector<VunString>(v) {}
    // `n` null strings in an exact block.
    explicit VunStringVector(int n) : GVector<VunString>(n) {}

    // ---- Building ---------------------------------------------------------
    // The list becomes the fields of one CSV line.
    VunStringVector& fromCsvString(const VunString& line, char sep);
    // The strings of a null-terminated array of C strings (an empty, not
    // null, list for an empty array).
    static VunStringVector copyFromList(const char** list);
    static VunStringVector copyFrom(int n, const char* const* argv);
    // `n` strings: `prefix` and first + i with leading zeros to the width
    // of the largest number ("x01" .. "x12").
    static VunStringVector enumerate(const VunString& prefix, int n, int first);
    // The list of the C strings given, in order.
    template <class... More>
    static VunStringVector list(const char* first, More... more) {
        VunStringVector v;
        v.append(VunString(first));
        (v.append(VunString(static_cast<const char*>(more))), ...);
        return v;
    }

    // ---- Editing (each makes the block private first) ---------------------
    VunStringVector& appendToAll(const VunString& s);
    VunStringVector& prependToAll(const VunString& s);
    // Appends element i of `c` to element i; the sizes must agree.
    VunStringVector& operator+=(const VunStringVector& c);
    // Removes the first `n` characters of every element.
    void removeFirst(int n);
    void makeAllLower();
    // Collapses runs of equal neighbours to their first element.
    VunStringVector& unique();
    // Sorts in place; the result gives for each sorted position the
    // position the element held before.
    NumVector<int> sortTellOrder(VunSortOrder order);

    // ---- Reading ----------------------------------------------------------
    // `base`, or the first of base1, base2 ... that is not in the list
    // (binary search when `order` is ascending, else a linear scan).
    VunString getUniqueName(const char* base, VunSortOrder order) const;
    // Smallest element length (2147483647 for an empty list); largest (0).
    int minLength() const;
    int maxLength() const;
    // The longest prefix of the first element that every element starts
    // with; null for a null or empty list.
    VunString maxCommonPrefix() const;
    // The elements `re` matches (or, with `invert`, does not); null when none.
    VunStringVector grep(const VunRegex& re, bool invert) const;
    // Position of the first element in which `pattern` is found; -1, and the
    // compile error in *err, when it does not compile.
    int findRegex(const VunString& pattern, int* err) const;
    // Positions of every such element; null when none or on an error.
    GVector<int> findRegexAll(const VunString& pattern, int* err) const;
    // Each element as a quoted C literal; in single quotes.
    VunStringVector dressed() const;
    VunStringVector dressedSingleQuote() const;
    // `prefix`, the elements separated by `sep`, then `suffix`.
    VunString join(const VunString& prefix, const VunString& sep, const VunString& suffix) const;
    // Appends the elements to `out` as one CSV line.
    void writeAsCsvTo(VunString& out, char sep) const;
    // The list as one CSV line: "" for an empty list.
    VunString asCsvString(char sep = ',') const {
        VunString line;
        writeAsCsvTo(line, sep);
        return line;
    }
    // Integer values in base 10; *ok true only when every element converted.
    NumVector<int> toIVector(bool* ok) const;
    // Real values by strtod (*ok: every element non-empty and converted
    // whole), or, with `kinds`, as extended reals whose kinds land in `kinds`.
    NumVector<double> toRVector(bool* ok, GVector<E_DBSPEC>* kinds = nullptr) const;
    // The decimal texts of integers; the shortest texts of reals, which
    // keep their point ("2.").
    static VunStringVector fromNumVector(const NumVector<int>& v);
    static VunStringVector fromNumVector(const NumVector<double>& v);

    // ---- Old binary form: a 4-byte count, then the old string forms -------
    bool writeBinary_old(OBinStream* o) const;
    // False when the count cannot be read, is 2^31 or more, or exceeds the
    // bytes left (the list is then unchanged), and at the first string that
    // cannot be read (the strings read so far stay).
    bool readBinary_old(IBinStream* in);
};
