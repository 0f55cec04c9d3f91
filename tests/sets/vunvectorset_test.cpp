// Pattern sets made from script values, the string similarity under a
// substitution matrix and the reader of the matrix text.
#include "sets/vunvectorset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/sparsevectorvalue.h"
#include "arrays/tablevalues.h"
#include "containers/vunmatrix.h"
#include "tests/sets/patternset_support.h"

namespace {

ValueRef strings(const std::vector<const char*>& texts) {
    std::vector<VunString> list(texts.begin(), texts.end());
    return ValueRef(new SarrayValue(list.data(), int(list.size())));
}

ValueRef reals(const std::vector<double>& v) {
    return ValueRef(new RarrayValue(v.data(), int(v.size())));
}

ValueRef ints(const std::vector<int>& v) {
    return ValueRef(new IarrayValue(v.data(), int(v.size())));
}

// The element type is passed in because an empty item list could not show it, and the tests for
// empty containers depend on it.
ValueRef arrayOf(VType element, const std::vector<ValueRef>& items) {
    ValueRef array(new ArrayValue(element));
    for (const ValueRef& item : items) array->Insert(item.get(), "", -1, false);
    return array;
}

// The first row sets the column count, so every other row must be at least that long. No rows at
// all give a 0 by 0 matrix.
ValueRef matrix(const std::vector<std::vector<double>>& rows) {
    const int n = int(rows.size());
    const int m = n > 0 ? int(rows[0].size()) : 0;
    ValueRef value(new MatrixValue(n, m));
    FloatMatrix& f = static_cast<MatrixValue*>(value.get())->floatMatrix();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) f.data[i][j] = rows[size_t(i)][size_t(j)];
    return value;
}

// A logical array of several bits per element, one element per mask text.
ValueRef bitArray(short bits, const std::vector<const char*>& masks) {
    ValueRef array(new LarrayValue(bits));
    for (const char* m : masks)
        static_cast<LarrayValue*>(array.get())->appendElement(VunBitSet::mask(VunString(m)));
    return array;
}

// The items are integer sparse vectors whatever `element` says, so the caller must pass a matching
// type.
ValueRef sparseArray(VType element, const std::vector<SparseVector<int, int>>& vectors) {
    std::vector<ValueRef> items;
    for (const auto& v : vectors) items.emplace_back(new SparseIVectorValue(v));
    return arrayOf(element, items);
}

// Neither cast is checked: the caller must pass a table value and an array value.
void addColumn(const ValueRef& table, const char* name, const ValueRef& column) {
    static_cast<TableValue*>(table.get())
        ->addColumn(static_cast<BaseArrayValue*>(column.get()), name, -1);
}

URefPointer<VectorSet> setOf(const ValueRef& v, const char* dist = "") {
    return URefPointer<VectorSet>(makeNewVectorSetFromValue(v.get(), VunString(dist)));
}

// Runs f at once and returns what it printed. The flush brings buffered text into the capture
// before it is closed. The test library allows one capture of standard output at a time, so f must
// not start another.
std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The built-in text with `tail` in place of its final newline.
std::string builtinWithTail(const char* tail) {
    // An empty tail leaves the text without its final newline, and two newlines add one blank
    // line; both are used as malformed input.
    std::string text = kBuiltinCmpMatrixText;
    text.pop_back();
    return text + tail;
}

}  // namespace

TEST(VunVectorSet, EmptyContainersGiveEmptySets) {
    struct Case {
        const char* name;
        ValueRef value;
        PatternType type;
    };
    // With no element to look at, the pattern type has to come from the container's kind or its
    // declared element type.
    const Case cases[] = {
        {"string array", strings({}), PatternCharVector},
        {"real array", reals({}), PatternRVector},
        {"matrix", ValueRef(new MatrixValue(0, 0)), PatternRVector},
        {"table", ValueRef(new TableValue()), PatternMixedVector},
        {"array of integer arrays", arrayOf(VTIarray, {}), PatternIVector},
        {"array of real arrays", arrayOf(VTRarray, {}), PatternRVector},
        {"array of sparse vectors", arrayOf(VTSparseIVector, {}), PatternSparseIVector},
        {"logical array", bitArray(4, {}), PatternBitVector},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const URefPointer<VectorSet> set = setOf(c.value);
        // Stops the test on a null set, because the next lines would read through the pointer.
        ASSERT_NE(set.ptr(), nullptr);
        EXPECT_EQ(set->size(), 0);
        EXPECT_EQ(set->type(), c.type);
    }
}

TEST(VunVectorSet, LogicalArraysNeedTheEmptyName) {
    const ValueRef bits = bitArray(4, {"1100", "1010", "0000"});
    const URefPointer<VectorSet> set = setOf(bits, "");
    ASSERT_NE(set.ptr(), nullptr);
    EXPECT_EQ(set->type(), PatternBitVector);
    EXPECT_EQ(set->size(), 3);
    // 1100 and 1010 differ at positions 1 and 2, which gives distance 2, and share the set bit at
    // position 0, which gives product 1.
    EXPECT_EQ(set->diss(0, 1), 2.0);
    EXPECT_EQ(set->ip(0, 1), 1.0);
    // Other distance names give no set for a logical array, in either letter case, and a single
    // blank counts as a name as well.
    for (const char* name : {"tanimoto", "TaniMoto", "L2", " "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(makeNewVectorSetFromValue(bits.get(), VunString(name)), nullptr);
    }
    EXPECT_EQ(makeNewVectorSetFromValue(bits.get(), VunString()), nullptr);
}

TEST(VunVectorSet, OneBitLogicalArrayGivesOneBitPatterns) {
    // With a width of one bit, each character of the text becomes a pattern of its own, so the set
    // has four patterns of dimension 1.
    ValueRef bits(new LarrayValue(VunString("1011"), 1));
    const URefPointer<VectorSet> set = setOf(bits);
    ASSERT_NE(set.ptr(), nullptr);
    ASSERT_EQ(set->size(), 4);
    EXPECT_EQ(set->vectorDim(), 1);
    double row[4] = {0, 0, 0, 0};
    // Fills three entries from index 1. Pattern 0 is a set bit, so just the cleared bit at index 1
    // is at distance 1; row[0] is not written.
    set->fillDissRow(0, row, 1, 3);
    EXPECT_EQ(std::vector<double>(row, row + 4), (std::vector<double>{0, 1, 0, 0}));
}

TEST(VunVectorSet, StringSetsUseTheCharacterSimilarity) {
    const URefPointer<VectorSet> set = setOf(strings({"ABCD", "AB"}));
    ASSERT_NE(set.ptr(), nullptr);
    EXPECT_EQ(set->type(), PatternCharVector);
    // Two characters agree by position, and that count is divided by the length of the first
    // string: 2 / 4 one way round, 2 / 2 the other. The similarity is therefore not symmetric.
    EXPECT_EQ(set->ip(0, 1), 0.5);
    EXPECT_EQ(set->ip(1, 0), 1.0);
    EXPECT_EQ(set->siml(1, 0), 1.0);
    // Distances stay the byte distances: 4 + 2 - 2 * 2.
    EXPECT_EQ(set->diss(0, 1), 2.0);
    double row[2] = {-1, -1};
    set->fillDissRow(0, row, 1, 1);
    EXPECT_EQ(row[1], 2.0);
}

TEST(VunVectorSet, StringSetWithTheBuiltinMatrix) {
    const ValueRef texts = strings({"AW", "aw", "A"});
    std::string out;
    URefPointer<VectorSet> set;
    // Building the set prints the minimum of the matrix text and then a block in braces, so it
    // runs inside the capture and `set` is assigned from within.
    out = captured(
        [&] { set = new VunSVArrayPatternSet(static_cast<SarrayValue*>(texts.get()), true); });
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    EXPECT_EQ(out.rfind("min=-5.2\n{", 0), 0u) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "}\n");
    const auto* withMatrix = static_cast<VunSVArrayPatternSet*>(set.ptr());
    const double aw = withMatrix->cmpMatrix()(0, 'W' - 'A');
    // Letter case is ignored, so "AW" against "aw" adds two diagonal entries of 1. Against "A"
    // just the one common position counts, and the sum is not divided by a length.
    EXPECT_DOUBLE_EQ(set->ip(0, 1), 2.0);
    EXPECT_DOUBLE_EQ(set->ip(0, 2), 1.0);
    EXPECT_DOUBLE_EQ(set->siml(2, 0), 1.0);
    const ValueRef pair = strings({"WA"});
    const URefPointer<VectorSet> other = setOf(pair);
    // Position by position this is A with W and then W with A, equal entries of a symmetric
    // matrix. The other set was made without asking for a matrix; the one of the set the call is
    // made on is used.
    EXPECT_DOUBLE_EQ(set->ip(0, other.ptr(), 0), 2.0 * aw);
}

TEST(VunVectorSet, NumericContainersAreCopiedByRows) {
    // Each row is one pattern: from (0, 0) to (3, 4) the squared distance is 9 + 16 = 25.
    const ValueRef m = matrix({{0, 0}, {3, 4}, {1, 1}});
    const URefPointer<VectorSet> rows = setOf(m);
    ASSERT_NE(rows.ptr(), nullptr);
    EXPECT_EQ(rows->size(), 3);
    EXPECT_EQ(rows->vectorDim(), 2);
    EXPECT_EQ(rows->diss(0, 1), 25.0);
    // A copy: later changes of the value are not seen.
    static_cast<MatrixValue*>(m.get())->floatMatrix().data[1][0] = 0;
    EXPECT_EQ(rows->diss(0, 1), 25.0);

    // A plain real array gives one pattern of dimension 1 per number, so the distance is (1.5 +
    // 0.5)^2 = 4.
    const URefPointer<VectorSet> singles = setOf(reals({1.5, -0.5}));
    ASSERT_NE(singles.ptr(), nullptr);
    EXPECT_EQ(singles->vectorDim(), 1);
    EXPECT_EQ(singles->diss(0, 1), 4.0);

    // An array of arrays gives one pattern per inner array. The differences are 3 and 4, so the
    // distance is 25, and the patterns keep their integer type.
    const URefPointer<VectorSet> iv = setOf(arrayOf(VTIarray, {ints({1, 2}), ints({4, 6})}));
    ASSERT_NE(iv.ptr(), nullptr);
    EXPECT_EQ(iv->type(), PatternIVector);
    EXPECT_EQ(iv->diss(0, 1), 25.0);

    const URefPointer<VectorSet> rv = setOf(arrayOf(VTRarray, {reals({1, 2}), reals({1, 4})}));
    ASSERT_NE(rv.ptr(), nullptr);
    EXPECT_EQ(rv->type(), PatternRVector);
    EXPECT_EQ(rv->diss(1, 0), 4.0);
}

// Items of unequal length would end in a failed check of the distances:
// they give no set.
TEST(VunVectorSet, ItemsOfUnequalLengthGiveNoSet) {
    const ValueRef table(new TableValue());
    addColumn(table, "a", arrayOf(VTRarray, {reals({1, 2}), reals({3})}));
    struct Case {
        const char* name;
        ValueRef value;
    };
    // The first four cases have items of different lengths or dimensions; in the table it is
    // enough that one column does. The last two are about the kind of value: an array of string
    // elements and a plain integer array give no set even when empty.
    const Case cases[] = {
        {"integer arrays", arrayOf(VTIarray, {ints({1, 2}), ints({3})})},
        {"real arrays", arrayOf(VTRarray, {reals({1.0, 2.0}), reals({3.0})})},
        {"sparse vectors",
         sparseArray(VTSparseIVector, {sparse<int>(3, {{1, 1}}), sparse<int>(4, {{1, 1}})})},
        {"table of real arrays", table},
        {"array of strings", arrayOf(VTString, {})},
        {"integer", ValueRef(new IarrayValue(nullptr, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeNewVectorSetFromValue(c.value.get(), VunString("")), nullptr);
    }
    // A null value is answered with null as well, without a failed check.
    EXPECT_EQ(makeNewVectorSetFromValue(nullptr, VunString("")), nullptr);
}

TEST(VunVectorSet, SparseVectorsAreReadInPlace) {
    const ValueRef array = sparseArray(
        VTSparseIVector, {sparse<int>(4, {{1, 2}}), sparse<int>(4, {{2, 3}}), sparse<int>(4, {})});
    const URefPointer<VectorSet> set = setOf(array);
    ASSERT_NE(set.ptr(), nullptr);
    EXPECT_EQ(set->type(), PatternSparseIVector);
    double row[3] = {0, 0, 0};
    set->fillDissRow(0, row, 1, 2);
    // The vectors have no position in common, so the squares add up: 2^2 + 3^2 = 13. Against the
    // vector without entries just 2^2 = 4 remains.
    EXPECT_EQ(row[1], 13.0);
    EXPECT_EQ(row[2], 4.0);
    float frow[3] = {0, 0, 0};
    // The same call for a float row, starting at index 2 with a count of 1: just frow[2] is
    // written, with 3^2 = 9.
    set->fillDissRow(1, frow, 2, 1);
    EXPECT_EQ(frow[2], 9.0f);
}

TEST(VunVectorSet, TablesMixRealAndStringColumns) {
    const ValueRef table(new TableValue());
    addColumn(table, "x", reals({0, 3}));
    addColumn(table, "s", strings({"abc", "abd"}));
    addColumn(table, "y", reals({0, 4}));
    addColumn(table, "v", arrayOf(VTRarray, {reals({1, 1}), reals({1, 2})}));
    const URefPointer<VectorSet> set = setOf(table);
    ASSERT_NE(set.ptr(), nullptr);
    auto* mixed = static_cast<MixedVectorSet*>(set.ptr());
    // Four columns give three members: the real columns x and y share one member of dimension 2
    // although the string column stands between them. The string column and the column of arrays
    // each have their own.
    ASSERT_EQ(mixed->memberCount(), 3);
    EXPECT_EQ(mixed->member(0)->vectorDim(), 2);
    EXPECT_EQ(mixed->member(1)->type(), PatternCharVector);
    EXPECT_EQ(mixed->member(2)->type(), PatternRVector);
    EXPECT_EQ(mixed->weight(2), 1.0);
    // 25 over the real columns, 2 over the strings, 1 over the arrays.
    EXPECT_EQ(set->diss(0, 1), 28.0);
}

// The members hold the table, so a column is never released on its own,
// which would cut it loose from the table.
TEST(VunVectorSet, ColumnsStayInTheirTable) {
    const ValueRef table(new TableValue());
    addColumn(table, "s", strings({"a", "b"}));
    auto* t = static_cast<TableValue*>(table.get());
    // Linked as the table hands a column out by name.
    t->AtCol(1)->setOfTable(t, 1, 0);
    ASSERT_TRUE(t->AtCol(1)->hasFlag(kFlagTableColumn));
    // Taken after the column was linked, since the link itself holds a reference to the table; an
    // earlier count would not match the one expected at the end.
    const int tableRefs = table->refCount();
    {
        // The inner scope drops the set before the counts are compared, so each reference it took
        // must have been given back by then.
        const URefPointer<VectorSet> set = setOf(table);
        ASSERT_NE(set.ptr(), nullptr);
        EXPECT_GT(table->refCount(), tableRefs);
    }
    EXPECT_EQ(table->refCount(), tableRefs);
    EXPECT_TRUE(t->AtCol(1)->hasFlag(kFlagTableColumn));
    // The link holds the table: cut it so that the table can go.
    t->AtCol(1)->setOfTable(nullptr, -1, 0);
}

TEST(VunVectorSet, TheSetHoldsItsValue) {
    URefPointer<VectorSet> set;
    {
        const ValueRef texts = strings({"ab", "b"});
        // The only named handle to the value ends with this block, so the distance below can be
        // computed just because the set keeps the value alive.
        set = makeNewVectorSetFromValue(texts.get(), VunString(""));
    }
    ASSERT_NE(set.ptr(), nullptr);
    // Characters are compared by position, and 'b' stands at position 1 in one string and 0 in the
    // other. Nothing matches, so the distance is 2 + 1 - 0 = 3.
    EXPECT_EQ(set->diss(0, 1), 3.0);
}

TEST(CmpSiml, WithoutAMatrix) {
    const UMatrix<double> none;
    struct Case {
        const char* a;
        const char* b;
        double expected;
    };
    // Without a matrix the result is the number of matching positions divided by the length of the
    // first string: 3 / 4 for "abcd" and "abxd", 2 / 2 for "ab" and "abcd", 2 / 4 the other way
    // round. A null string on either side gives 0.
    const Case cases[] = {
        {"abcd", "abxd", 0.75}, {"ab", "abcd", 1.0},  {"abcd", "ab", 0.5},
        {nullptr, "ab", 0.0},   {"ab", nullptr, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "null") + "/" + (c.b ? c.b : "null"));
        EXPECT_EQ(cmp_siml(VunString(c.a), VunString(c.b), none, 'A'), c.expected);
    }
    // An empty first string that is not null leads to 0 / 0. The result is not a number, which
    // compares unequal even to itself, so it needs its own test.
    EXPECT_TRUE(std::isnan(cmp_siml(VunString(""), VunString("ab"), none, 'A')));
}

TEST(CmpSiml, WithAMatrix) {
    UMatrix<double> m(26, 26);
    // Equal letters score 1 and different ones 0.25, so each expected sum shows how many pairs of
    // either kind were counted.
    for (int i = 0; i < 26; ++i)
        for (int j = 0; j < 26; ++j) m.setAt(i, j, i == j ? 1.0 : 0.25);
    struct Case {
        std::string a;
        std::string b;
        double expected;
    };
    // The scores are added over the shorter length and not divided: "ab" with "AC" gives 1 + 0.25,
    // and "ABC" with "A" gives 1. Characters that are no letters add nothing, so of the three
    // characters before the last two cases just 'Z' counts. An empty string gives 0 here, as no
    // division takes place.
    const Case cases[] = {
        {"AB", "AB", 2.0},
        {"ab", "AC", 1.25},
        {"ABC", "A", 1.0},
        // '[' to '`' lie 26 to 31 places after 'A'; none is in the matrix.
        {"[\\]^_`", "[\\]^_`", 0.0},
        {"\xC1\xE1Z", "\xC1\xE1Z", 1.0},
        {"", "A", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + "/" + c.b);
        EXPECT_EQ(cmp_siml(VunString(c.a.c_str()), VunString(c.b.c_str()), m, 'A'), c.expected);
    }
    EXPECT_EQ(cmp_siml(VunString(), VunString("A"), m, 'A'), 0.0);
    EXPECT_EQ(cmp_siml(VunString("A"), VunString(), m, 'A'), 0.0);
}

TEST(ReadCmpMatrix, TheBuiltinText) {
    UMatrix<double> m;
    const std::string out = captured([&] { m = readCmpMatrix(kBuiltinCmpMatrixText); });
    EXPECT_EQ(out, "min=-5.2\n");
    ASSERT_TRUE(m.hasSize(26, 26));
    for (int i = 0; i < 26; ++i) {
        // Each entry is shifted by the minimum and divided by the root of the two shifted diagonal
        // entries. On the diagonal that is a value divided by itself, hence exactly 1.
        EXPECT_EQ(m(i, i), 1.0) << i;
        for (int j = 0; j < 26; ++j) EXPECT_EQ(m(i, j), m(j, i)) << i << "," << j;
    }
    const int a = 0;
    const int w = 'W' - 'A';
    // The minimum is -5.2, so subtracting it adds 5.2: (-3.6 + 5.2) = 1.6, divided by the root of
    // 7.6 * 19.4.
    EXPECT_DOUBLE_EQ(m(a, w), (-3.6 + 5.2) / std::sqrt((2.4 + 5.2) * (14.2 + 5.2)));
    const int c = 'C' - 'A';
    EXPECT_DOUBLE_EQ(m(c, w), (-1.0 + 5.2) / std::sqrt((11.5 + 5.2) * (14.2 + 5.2)));
    // 'B' is no header letter: its identity entries are normalised too.
    const int b = 'B' - 'A';
    // A letter missing from the header starts with 1 on the diagonal and 0 elsewhere. The zero
    // becomes 5.2 after the shift, and the diagonal 1 becomes 6.2.
    EXPECT_DOUBLE_EQ(m(b, a), 5.2 / std::sqrt((1 + 5.2) * (2.4 + 5.2)));
}

TEST(ReadCmpMatrix, MalformedTextsGiveTheNullMatrix) {
    // The rows form a triangle, each one value shorter than the row before. Here 27 header letters
    // are followed by rows of 27 down to 1 values, so the shape is consistent and the number of
    // letters is what is wrong.
    std::string tooMany(27, 'A');
    tooMany += "\n";
    for (int r = 0; r < 27; ++r) tooMany += std::string(size_t(27 - r), '1') + "\n";
    const std::string blankLine = builtinWithTail("\n\n");
    const std::string noNewline = builtinWithTail("");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"one more blank line", blankLine},        {"no final newline", noNewline},
        {"no newline after the header", "A B"},    {"a short row", "A B\n1 2\n\n"},
        {"a long row", "A B\n1 2 3\n4\n"},         {"a row too few", "A B\n1 2\n"},
        {"a value after the last row", "A\n1\n2"}, {"more than 26 letters", tooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UMatrix<double> m;
        const std::string out = captured([&] { m = readCmpMatrix(c.text.c_str()); });
        EXPECT_TRUE(m.isNull());
        // The minimum is not printed for a refused text, so the whole text has to be accepted
        // before anything is written.
        EXPECT_EQ(out, "");
    }
}

TEST(ReadCmpMatrix, SmallTexts) {
    UMatrix<double> m;
    // 'Z' is skipped in the header, lower-case letters count, letters and
    // carriage returns in the rows are skipped.
    const std::string out = captured([&] { m = readCmpMatrix("a Z b\r\n3 1 a\r\n2 b\r\n"); });
    // The rows hold a with a = 3, a with b = 1 and b with b = 2. The minimum 1 is taken over the
    // values in the text, not over the zeros kept for letters outside the header. Shifting by it
    // turns the a and b entry into 0.
    EXPECT_EQ(out, "min=1\n");
    ASSERT_TRUE(m.hasSize(26, 26));
    EXPECT_DOUBLE_EQ(m(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(m(1, 0), 0.0);
    EXPECT_EQ(m(0, 0), 1.0);
    // A diagonal value below 0.01 is raised to it.
    captured([&] { m = readCmpMatrix("A B\n0 0\n-1\n"); });
    ASSERT_TRUE(m.notNull());
    // The diagonal values 0 and -1 are both raised to 0.01 before the shift, while the minimum
    // stays -1. After the shift the diagonals are 1.01 each and the entry between them is 0 + 1 =
    // 1.
    EXPECT_DOUBLE_EQ(m(0, 1), 1.0 / std::sqrt(1.01 * 1.01));
}

// The reader meets cut and damaged texts: a null matrix or a normalised
// one, never a read past the text's end (each text lies in a block of
// exactly its size).
TEST(ReadCmpMatrix, CutAndMutatedTexts) {
    const std::string whole = kBuiltinCmpMatrixText;
    // The vector holds the text and one closing zero byte and nothing more, so reading beyond the
    // terminator leaves the block, where a memory checker can see it.
    auto read = [](const std::string& text) {
        std::vector<char> exact(text.begin(), text.end());
        exact.push_back('\0');
        UMatrix<double> m;
        captured([&] { m = readCmpMatrix(exact.data()); });
        return m;
    };
    // Every proper prefix must be refused, down to the one that lacks just the last newline. The
    // complete text is left out, as it gives a matrix.
    for (size_t len = 0; len < whole.size(); ++len) {
        SCOPED_TRACE(len);
        EXPECT_TRUE(read(whole.substr(0, len)).isNull());
    }
    // The fixed seed gives the same texts on every run, so a failing round can be repeated. Adding
    // or reordering calls of gen changes all texts after that point.
    std::mt19937 gen(20261218);
    for (int round = 0; round < 300; ++round) {
        std::string text = whole;
        const int flips = 1 + int(gen() % 3);
        // The new byte may equal the old one, or be zero and so end the text early for the reader.
        // A changed text may therefore still be valid, which is why both outcomes are accepted
        // below.
        for (int f = 0; f < flips; ++f) text[gen() % text.size()] = char(gen());
        const UMatrix<double> m = read(text);
        // A refused text is fine. A matrix that does come back must have the full size and a
        // diagonal of exactly 1, whatever values the changed text held.
        if (m.isNull()) continue;
        ASSERT_TRUE(m.hasSize(26, 26));
        for (int i = 0; i < 26; ++i) EXPECT_EQ(m(i, i), 1.0);
    }
}
