// Tests of GVector: sharing and unsharing, the capacity rules, every size
// change and editing operation over each storage shape (null, empty, private,
// shared) and several element types, the failed checks, and the binary form.
#include "containers/ugvector.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vunstring.h"

#include "containers/gvector_suite.h"

// Explicit specializations of val have to stand before the suite is instantiated below, because
// that is where the suite's typed tests first use them. The int form returns k itself, so distinct
// k give distinct elements.
template <>
int val<int>(int k) {
    return k;
}
// The factor 1.5 gives odd k a fractional part that binary doubles hold exactly, such as 4.5 for k
// = 3. An element that passed through an integer on its way would therefore compare unequal.
template <>
double val<double>(int k) {
    return k * 1.5;
}

namespace ugvector_test {

// The element types with owning cells and the type descriptors run in
// ugvector_owned_test.cpp and ugvector_typedesc_test.cpp, so the three
// instantiations compile side by side.
using ElementTypes = testing::Types<int, double>;
// Runs the shared typed suite once for int and once for double. The tests below it cover what
// depends on exact numbers or on one element type.
INSTANTIATE_TYPED_TEST_SUITE_P(Containers, GVectorTest, ElementTypes);

namespace {

// ---- Capacity rules ---------------------------------------------------------------

TEST(GVectorCapacity, FirstBlockForARequest) {
    // A first block gets request + request / 2 + 1 cells in integer arithmetic: 3 gives 3 + 1 + 1
    // = 5 and 100 gives 100 + 50 + 1 = 151. Even a request of 0 yields one cell.
    const struct {
        int request, capacity;
    } rows[] = {{0, 1}, {1, 2}, {2, 4}, {3, 5}, {4, 7}, {10, 16}, {100, 151}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        GVector<int> v;
        // qCreate_h needs a null vector, so each row starts from a new one. It makes the block but
        // no elements, hence the size of 0 whatever was requested.
        EXPECT_TRUE(v.qCreate_h(row.request));
        EXPECT_EQ(v.size(), 0);
        EXPECT_EQ(capacity(v), row.capacity);
    }
}

// An existing block grows to the larger of the request and alloc + alloc / 2 + 1. From 10 cells a
// request of 11 gives 16, while a request of 40 gives exactly 40. A request that already fits, as
// 10 in a block of 20, changes nothing.
TEST(GVectorCapacity, Growth) {
    const struct {
        int alloc, request, capacity;
    } rows[] = {{0, 1, 1},   {2, 3, 4},    {10, 11, 16}, {10, 40, 40},
                {8, 10, 13}, {20, 10, 20}, {5, 5, 5},    {0, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.alloc) + " -> " + std::to_string(row.request));
        VectorDSO<int> block(row.alloc);
        // Half of the cells count as elements, so the last check can tell that reallocate changes
        // the capacity and leaves the element count alone.
        block.N_ = row.alloc / 2;
        EXPECT_TRUE(block.reallocate(row.request));
        EXPECT_EQ(block.alloc_, row.capacity);
        EXPECT_EQ(block.N_, row.alloc / 2);
    }
}

TEST(GVectorCapacity, Reserve) {
    GVector<int> null;
    // On the null vector reserve takes the request literally and gives 10 cells, where qCreate_h
    // would give 16 for the same number.
    null.reserve(10);
    EXPECT_EQ(capacity(null), 10);
    const struct {
        int alloc, request, capacity;
    } rows[] = {{8, 10, 13}, {20, 10, 20}, {0, 10, 10}};
    // A vector that has a block follows the growth rule instead: 8 cells asked for 10 become 8 + 4
    // + 1 = 13. The size stays at the constructed count throughout.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alloc);
        GVector<int> v(row.alloc);
        v.reserve(row.request);
        EXPECT_EQ(capacity(v), row.capacity);
        EXPECT_EQ(v.size(), row.alloc);
    }
}

TEST(GVectorCapacity, NearTheLimitGrowthStaysInRange) {
    // Both rules would pass the int range here: 2000000000 + 1000000000 + 1 is above INT_MAX,
    // which is 2147483647. The result has to be held at INT_MAX rather than wrap to a negative
    // capacity.
    EXPECT_EQ(VectorCapacity::first(INT_MAX), INT_MAX);
    EXPECT_EQ(VectorCapacity::grown(2000000000, 2000000001), INT_MAX);
}

// The fresh positions of mid hold 0 for numbers, not leftover memory.
TEST(GVectorCells, MidPastTheEndHoldsZero) {
    const GVector<int> v = GVector<int>::make(7, 8, 9);
    // Position 2 is the last element, so a length of 3 takes the 9 and then needs two cells with
    // no source.
    GVector<int> m = v.mid(2, 3);
    expectContents(m, {9, 0, 0});
    GVector<double> grown;
    grown.resize(4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(grown[k], 0.0);
}

// Inserting a vector grows the capacity as inserting its elements one by
// one would.
TEST(GVectorCells, InsertVectorCapacity) {
    // With 2 full cells and 3 more elements, single inserts grow 2 to 4 and then 4 to 4 + 2 + 1 =
    // 7. One jump straight to 5 elements would stop at 5 cells, so the first row tells the two
    // ways apart.
    const struct {
        int alloc, size, m, capacity;
    } rows[] = {{2, 2, 3, 7}, {0, 0, 2, 2}, {10, 4, 3, 10}, {10, 9, 3, 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(&row - rows);
        GVector<int> v(row.alloc);
        // Lowers the size without giving up cells, which yields a vector with spare capacity, such
        // as 4 elements in 10 cells.
        v.qShrinkGreedy(row.size);
        v.insertAt(0, GVector<int>(row.m, 1));
        EXPECT_EQ(capacity(v), row.capacity);
        EXPECT_EQ(v.size(), row.size + row.m);
    }
    // The null vector ends at 4 cells for 3 elements, again the result of stepwise growth and not
    // of one request for 3.
    GVector<int> null;
    null.insertAt(0, GVector<int>(3, 1));
    EXPECT_EQ(capacity(null), 4);
}

// ---- Vectors of vectors ------------------------------------------------------------------

TEST(GVectorNested, CopyingSharesTheElementBlocks) {
    // The count of live blocks is taken before the inner scope and compared after it. An element
    // block that is leaked, or released twice, while cells are copied, removed and appended would
    // show as a difference.
    const int blocks = nofDynamicObjects;
    {
        GVector<GVector<int>> outer;
        outer.reserve(4);
        outer.append(GVector<int>::make(1, 2));
        outer.append(GVector<int>::make(3, 4));
        EXPECT_TRUE(outer.dataRef()->items_[2].isNull()) << "a new cell is the null vector";
        GVector<GVector<int>> other = outer;
        // Unsharing the outer vector copies its cells, and each copied cell is a handle to the
        // same inner block. That is why the inner count becomes 2 and the data pointers still
        // agree.
        outer.unlink();
        EXPECT_EQ(refCount(outer.refAt(0)), 2);
        EXPECT_EQ(outer[0].getData(), other[0].getData());
        // The write unshares just this inner vector: other[0] keeps 1, 2, and the second pair of
        // elements goes on sharing its block.
        outer.refAt(0).setAt(0, 9);
        EXPECT_EQ(outer[0], GVector<int>::make(9, 2));
        EXPECT_EQ(other[0], GVector<int>::make(1, 2));
        EXPECT_EQ(outer[1].getData(), other[1].getData());
        // The element {3, 4} moves down to cell 0. Cell 1 now lies past the end, and a handle left
        // behind there would keep a reference to a block the vector no longer lists.
        outer.remove(0, 1);
        EXPECT_TRUE(outer.dataRef()->items_[1].isNull()) << "a vacated cell is reset";
        outer.append(outer[0]);  // the element's block is shared, not copied
        EXPECT_EQ(outer[1].getData(), outer[0].getData());
        // The three holders are outer[0], outer[1] and other[1], which was never changed.
        EXPECT_EQ(refCount(outer.refAt(0)), 3);
    }
    EXPECT_EQ(nofDynamicObjects, blocks);
}

// ---- Failed checks -------------------------------------------------------------------------

std::string escapeRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The texts of the checks are full of brackets and operators that a regular expression
        // would interpret. The backslash makes them literal, so isGoodPos(i) is matched with its
        // parentheses.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The failed-check line of `text` reported by `function` in this header.
std::string failedLine(const std::string& text, const std::string& function) {
    // The line number is left open as [0-9]+, so edits to the header don't disturb the tests. The
    // function name is escaped too, since operator[] and operator() contain special characters.
    return "Failed: \"" + escapeRegex(text) + "\"\\(ugvector\\.h:[0-9]+ in " +
           escapeRegex(function) + "\\)";
}

// Receives values read in death tests, so that the reads are kept.
int gSink = 0;

// Each call gives the operation under test a vector of its own. Rows that need a shared block copy
// the result into a second handle first.
GVector<int> three() { return GVector<int>::make(1, 2, 3); }

// One misuse: the label for the trace, the operation, the text of the condition that must fail and
// the function that must report it. The function is often an inner one, because many methods leave
// the check to the method they call.
struct DeathRow {
    const char* name;
    std::function<void()> op;
    const char* text;
    const char* function;
};

void expectDeaths(const DeathRow* rows, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        const DeathRow& row = rows[k];
        SCOPED_TRACE(row.name);
        // The operation runs in a child process, which must end with exactly kFailedCheckStatus
        // and print the expected line. A crash by signal or a normal return therefore fails the
        // row, and changes the operation makes do not reach later rows.
        EXPECT_EXIT(row.op(), testing::ExitedWithCode(kFailedCheckStatus),
                    failedLine(row.text, row.function));
    }
}

TEST(GVectorDeathTest, PositionChecks) {
    // The reporting function shows the call path: first, last and getIfExists end in at, refFirst
    // and refLast in refAt, and resizeSetAt in setAt. For copyMidTo(2, 2) the sum 2 + 2 = 4 passes
    // the size of 3, although the start alone is valid.
    const DeathRow rows[] = {
        {"at(5) on 3 elements", [&] { gSink = three().at(5); }, "isGoodPos(i)", "at"},
        {"at(0) on empty", [&] { gSink = GVector<int>(0).at(0); }, "isGoodPos(i)", "at"},
        {"first() on null", [&] { gSink = GVector<int>().first(); }, "isGoodPos(i)", "at"},
        {"last() on null", [&] { gSink = GVector<int>().last(); }, "isGoodPos(i)", "at"},
        {"getIfExists(-1, d)", [&] { gSink = three().getIfExists(-1, 0); }, "isGoodPos(i)", "at"},
        {"[3]", [&] { gSink = three()[3]; }, "isGoodPos(pos)", "operator[]"},
        {"(-1)", [&] { three()(-1) = 0; }, "isGoodPos(pos)", "operator()"},
        {"r(3)", [&] { three().r(3) = 0; }, "isGoodPos(pos)", "r"},
        {"refAt(3)", [&] { three().refAt(3) = 0; }, "isGoodPos(i)", "refAt"},
        {"refFirst() on null", [&] { GVector<int>().refFirst() = 0; }, "isGoodPos(i)", "refAt"},
        {"refLast() on empty", [&] { GVector<int>(0).refLast() = 0; }, "isGoodPos(i)", "refAt"},
        {"setAt(3, x)", [&] { three().setAt(3, 0); }, "isGoodPos(i)", "setAt"},
        {"resizeSetAt(-1, x, f)", [&] { three().resizeSetAt(-1, 0, 0); }, "isGoodPos(i)", "setAt"},
        {"only() on 3",
         [&] {
             const GVector<int> v = three();
             gSink = v.only();
         },
         "size() == 1", "only"},
        {"only() on null", [&] { GVector<int>().only() = 0; }, "size() == 1", "only"},
        {"exists(-1)", [&] { gSink = three().exists(-1); }, "pos>=0", "exists"},
        {"q(0) on a shared vector",
         [&] {
             // The second handle makes the block shared. Position 0 is valid, so it is the
             // isUnlinked() half of the condition that fails here.
             const GVector<int> v = three(), w = v;
             gSink = v.q(0);
         },
         "isUnlinked() && isGoodPos(n)", "q"},
        {"q(3)", [&] { three().q(3) = 0; }, "isUnlinked() && isGoodPos(n)", "q"},
        {"qRefAt(0) on null", [&] { GVector<int>().qRefAt(0) = 0; }, "isUnlinked() && isGoodPos(n)",
         "qRefAt"},
        {"qSetAt(0) on a shared vector",
         [&] {
             GVector<int> v = three(), w = v;
             v.qSetAt(0, 1);
         },
         "isUnlinked() && isGoodPos(n)", "qSetAt"},
        {"copyMidTo(2, 2)",
         [&] {
             // The buffer is larger than the two elements asked for, so the range in the vector is
             // the only thing wrong with the call.
             int out[4];
             three().copyMidTo(2, 2, out);
         },
         "fr>=0 && n>=0 && fr+n<=size()", "copyMidTo"},
        {"setMid(1, 3)",
         [&] {
             const int in[3] = {};
             three().setMid(1, 3, in);
         },
         "fr>=0 && n>=0 && fr+n<=size()", "setMid"},
        {"setMid(0, 0) on null", [&] { GVector<int>().setMid(0, 0, nullptr); }, "(data_)",
         "refData"},
        {"copyElements([0,1,2,0])", [&] { three().copyElements(GVector<int>(4, 0)); },
         "elements.size() <= v.size()", "copyElements"},
        {"copyElements([5])", [&] { three().copyElements(GVector<int>(1, 5)); }, "isGoodPos(pos)",
         "operator[]"},
    };
    expectDeaths(rows, std::size(rows));
}

TEST(GVectorDeathTest, EditingChecks) {
    // move is a removal followed by an insertion. With 3 elements, move(0, 3) passes the removal
    // and then fails in insertAt, since just 2 elements are left and 3 is past the end. swap on
    // the null vector fails isUnlinked(), which does not hold without a block.
    const DeathRow rows[] = {
        {"append(x, -1)", [] { three().append(1, -1); }, "times>=0", "append"},
        {"insertAt(0, x, -1)", [] { three().insertAt(0, 1, -1); }, "times>=0", "insertAt"},
        {"insertAt(4, x, 1) on 3", [] { three().insertAt(4, 1, 1); }, "pos>=0 && pos<=size()",
         "insertAt"},
        {"insertAt(-1, w)", [] { three().insertAt(-1, three()); }, "pos>=0 && pos<=size()",
         "insertAt"},
        {"insertAt(1, x, 1) on null", [] { GVector<int>().insertAt(1, 1, 1); },
         "pos>=0 && pos<=size()", "insertAt"},
        {"remove(0, -1)", [] { three().remove(0, -1); }, "n>= 0", "remove"},
        {"remove(2, 2) on 3", [] { three().remove(2, 2); }, "fr>=0 && fr+n<=size()", "remove"},
        {"remove(-1, 1)", [] { three().remove(-1, 1); }, "fr>=0 && fr+n<=size()", "remove"},
        {"removeLast(1) on null", [] { GVector<int>().removeLast(1); }, "fr>=0 && fr+n<=size()",
         "remove"},
        {"move(5, 0)", [] { three().move(5, 0); }, "fr>=0 && fr+n<=size()", "remove"},
        {"move(0, 3) on 3", [] { three().move(0, 3); }, "pos>=0 && pos<=size()", "insertAt"},
        {"qSwap on a shared vector",
         [] {
             GVector<int> v = three(), w = v;
             v.qSwap(0, 1);
         },
         "isUnlinked()", "qSwap"},
        {"qSwap(0, 3)", [] { three().qSwap(0, 3); }, "isGoodPos(i1) && isGoodPos(i2)", "qSwap"},
        {"swap(0, 1) on null", [] { GVector<int>().swap(0, 1); }, "isUnlinked()", "qSwap"},
    };
    expectDeaths(rows, std::size(rows));
}

TEST(GVectorDeathTest, StorageChecks) {
    // The same bad reserve(-1) is caught in two places: by reallocate when a block exists, shared
    // or private, and by the VectorDSO constructor when the vector is null and needs a first
    // block.
    const DeathRow rows[] = {
        {"reserve(-1) on a private vector", [] { three().reserve(-1); }, "nnew >= 0", "reallocate"},
        {"reserve(-1) on a shared vector",
         [] {
             GVector<int> v = three(), w = v;
             v.reserve(-1);
         },
         "nnew >= 0", "reallocate"},
        {"reserve(-1) on null", [] { GVector<int>().reserve(-1); }, "nalloc>=0", "VectorDSO"},
        {"makeCopy of a broken block",
         [] {
             GVector<int> v = three(), w = v;
             // Raises the element count past the 3 allocated cells behind the vector's back. The
             // block is shared, so unlink has to copy it, and makeCopy must notice the bad count
             // before it copies cells.
             v.dataRef()->N_ = 4;
             v.unlink();
         },
         "N_ <= alloc_", "makeCopy"},
        {"qCreate_h on empty", [] { GVector<int>(0).qCreate_h(1); }, "!data_", "qCreate_h"},
        {"refData on null", [] { GVector<int>().refData(); }, "(data_)", "refData"},
        {"refBegin on null", [] { GVector<int>().refBegin(); }, "(data_)", "refData"},
        {"drainData on null", [] { GVector<int>().drainData(); }, "(data_)", "drainData"},
        {"qShrinkGreedy on a shared vector",
         [] {
             GVector<int> v = three(), w = v;
             v.qShrinkGreedy(1);
         },
         "isUnlinked()", "qShrinkGreedy"},
        {"qShrinkGreedy on null", [] { GVector<int>().qShrinkGreedy(0); }, "isUnlinked()",
         "qShrinkGreedy"},
        {"qShrinkGreedy(2) on 1", [] { GVector<int>(1).qShrinkGreedy(2); }, "N<=D_N",
         "qShrinkGreedy"},
    };
    expectDeaths(rows, std::size(rows));
}

TEST(GVectorDeathTest, NegativeSizes) {
    // A real array stands behind the pointer arguments, which leaves the negative count as the one
    // fault in those calls.
    const int items[1] = {};
    // growBy turns its argument into a target size first, so growBy(-4) on 3 elements reaches
    // growTo as -1, and on the null vector -1 is already enough. copy reports through init in the
    // same way.
    const DeathRow rows[] = {
        {"GVector(-1)", [] { GVector<int> v(-1); }, "isGoodSize(n)", "GVector"},
        {"GVector(-1, x)", [] { GVector<int> v(-1, 0); }, "isGoodSize(n)", "GVector"},
        {"GVector(p, -1)", [&] { GVector<int> v(items, -1); }, "isGoodSize(n)", "GVector"},
        {"VectorDSO(-1)", [] { VectorDSO<int> b(-1); }, "n>=0", "VectorDSO"},
        {"init(-1, p)", [&] { three().init(-1, items); }, "isGoodSize(n)", "init"},
        {"copy(-1, p)", [&] { GVector<int>().copy(-1, items); }, "isGoodSize(n)", "init"},
        {"resize(-1)", [] { three().resize(-1); }, "isGoodSize(n)", "resize"},
        {"uResize(-1)", [] { three().uResize(-1); }, "isGoodSize(n)", "uResize"},
        {"resizeDataSafe(-1, x)", [] { three().resizeDataSafe(-1, 0); }, "isGoodSize(n)",
         "resizeDataSafe"},
        {"uResizeDataSafe(-1, x)", [] { three().uResizeDataSafe(-1, 0); }, "isGoodSize(n)",
         "uResizeDataSafe"},
        {"resizeExact(-1)", [] { three().resizeExact(-1); }, "isGoodSize(n)", "resizeExact"},
        {"resizeExactDataSafe(-1, x)", [] { three().resizeExactDataSafe(-1, 0); }, "isGoodSize(n)",
         "resizeExactDataSafe"},
        {"growTo(-1)", [] { three().growTo(-1); }, "isGoodSize(n)", "growTo"},
        {"growBy(-4) on 3", [] { three().growBy(-4); }, "isGoodSize(n)", "growTo"},
        {"growBy(-1) on null", [] { GVector<int>().growBy(-1); }, "isGoodSize(n)", "growTo"},
        {"qShrinkGreedy(-1)", [] { three().qShrinkGreedy(-1); }, "isGoodSize(n)", "qShrinkGreedy"},
        {"qCreate_h(-1)", [] { GVector<int>().qCreate_h(-1); }, "isGoodSize(n)", "qCreate_h"},
        {"mid(0, -2)", [] { three().mid(0, -2); }, "isGoodSize(n)", "mid"},
    };
    expectDeaths(rows, std::size(rows));
}

// The failed check of a class-type vector reads the same.
TEST(GVectorDeathTest, CountedElements) {
    EXPECT_EXIT(GVector<Counted>(2).at(2), testing::ExitedWithCode(kFailedCheckStatus),
                failedLine("isGoodPos(i)", "at"));
}

}  // namespace

namespace {

// ---- Binary form ----------------------------------------------------------------------

std::string bytesOf(std::initializer_list<int> bytes) {
    std::string s;
    // Appending char by char keeps zero bytes, which a conversion from a C string would take as
    // the end.
    for (int b : bytes) s += char(b);
    return s;
}

template <class T>
std::string written(const GVector<T>& v) {
    OBinStream o;
    EXPECT_TRUE(writeBinaryGVector(&o, v));
    // The length comes from the stream's own count, because the written form contains zero bytes.
    return std::string(o.data().cs(), size_t(o.nofWrittenBytes()));
}

TEST(GVectorBinary, Write) {
    GVector<long> big;
    big.append(4294967297L);  // 2^32 + 1: the high half is not written
    // A length n up to 120 is the single byte 0x80 + n, and 0xF9 marks the null vector, so null
    // and empty stay distinct. Elements follow with the low byte first. A long takes four bytes,
    // which is why -2 becomes FE FF FF FF.
    const struct {
        const char* name;
        std::string bytes, want;
    } rows[] = {
        {"null int", written(GVector<int>()), bytesOf({0xF9})},
        {"empty int", written(GVector<int>(0)), bytesOf({0x80})},
        {"ints [1, 2]", written(GVector<int>::make(1, 2)), bytesOf({0x82, 1, 0, 0, 0, 2, 0, 0, 0})},
        {"long 2^32 + 1", written(big), bytesOf({0x81, 1, 0, 0, 0})},
        {"long -2", written(GVector<long>(1, -2L)), bytesOf({0x81, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"float 1", written(GVector<float>(1, 1.0f)), bytesOf({0x81, 0, 0, 0x80, 0x3F})},
        {"double 1", written(GVector<double>(1, 1.0)),
         bytesOf({0x81, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"signed char -1", written(GVector<signed char>(1, -1)), bytesOf({0x81, 0xFF})},
        {"unsigned char 200", written(GVector<unsigned char>(1, 200)), bytesOf({0x81, 0xC8})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bytes, row.want);
    }
}

TEST(GVectorBinary, HeaderLengths) {
    // 120 is the last length with a one-byte header, 0x80 + 120 = 0xF8, since the next value
    // already means null. From 121 on the length takes four bytes, high byte first. An int length
    // leaves the top bit of the first byte clear, which tells the two forms apart.
    const struct {
        int n;
        std::string header;
    } rows[] = {{120, bytesOf({0xF8})}, {121, bytesOf({0, 0, 0, 0x79})}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        const std::string bytes = written(GVector<int>(row.n, 7));
        EXPECT_EQ(bytes.substr(0, row.header.size()), row.header);
        EXPECT_EQ(bytes.size(), row.header.size() + 4 * size_t(row.n));
    }
    const std::string doubles = written(GVector<double>(200, 0.5));
    EXPECT_EQ(doubles.substr(0, 4), bytesOf({0, 0, 0, 0xC8}));
    EXPECT_EQ(doubles.size(), 4u + 1600u);
    OBinStream o;
    // The header function writes the length alone: 3 elements give one byte and no element data.
    EXPECT_TRUE(writeBinaryGVectorHeader(&o, GVector<int>(3, 1)));
    EXPECT_EQ(o.nofWrittenBytes(), 1);
}

// Reads the header of `bytes` into a vector of one shape; `other` keeps
// the shared block, `made` counts the blocks the read made.
struct HeaderRead {
    bool result = false;
    GVector<int> v, other;
    int made = 0;
};

// The states of the target before the read. All but the null one start with five elements of 5;
// kReadFive has no spare cells and no second handle.
enum ReadShape { kReadNull, kReadPrivate10, kReadShared, kReadFive };

HeaderRead readHeader(const std::string& bytes, ReadShape shape) {
    HeaderRead r;
    if (shape != kReadNull) r.v = GVector<int>(5, 5);
    if (shape == kReadPrivate10) r.v.reserve(10);
    if (shape == kReadShared) r.other = r.v;
    IBinStream in(bytes.data(), long(bytes.size()));
    // Counted after the target is set up, so that its own blocks are left out and made covers the
    // read alone.
    const int made = nofCallsNew;
    r.result = readBinaryGVectorHeader(&in, r.v);
    r.made = nofCallsNew - made;
    return r;
}

TEST(GVectorBinary, ReadHeader) {
    // The twelve bytes stand for three ints. The header reader needs them to be present, but
    // leaves reading them to the caller.
    const std::string three = bytesOf({0x83}) + std::string(12, '\x01');
    // A length is accepted only if the rest of the input can hold that many elements: 0x83 needs 3
    // * 4 = 12 bytes, so 11 are refused. A null target follows the first-block rule, 5 + 2 + 1 = 8
    // cells for five elements. The capacity -1 stands for a vector without a block.
    const struct {
        const char* name;
        std::string bytes;
        ReadShape shape;
        bool result, isNull;
        int size, capacity;
    } rows[] = {
        {"F9 into 5 elements", bytesOf({0xF9}), kReadFive, true, true, 0, -1},
        {"83 into a private vector of capacity 10", three, kReadPrivate10, true, false, 3, 10},
        {"83 into a shared vector of 5", three, kReadShared, true, false, 3, 5},
        {"83 into the null vector", three, kReadNull, true, false, 3, 5},
        {"00 00 00 05 into the null vector", bytesOf({0, 0, 0, 5}) + std::string(20, '\0'),
         kReadNull, true, false, 5, 8},
        {"85 into 5 elements", bytesOf({0x85}) + std::string(20, '\0'), kReadFive, true, false, 5,
         5},
        {"FA", bytesOf({0xFA}) + std::string(12, '\0'), kReadFive, false, false, 5, 5},
        {"FF into null", bytesOf({0xFF}), kReadNull, false, true, 0, -1},
        {"empty input", "", kReadFive, false, false, 5, 5},
        {"cut four-byte length", bytesOf({0, 0, 1}), kReadFive, false, false, 5, 5},
        {"83 with 11 item bytes", bytesOf({0x83}) + std::string(11, '\0'), kReadFive, false, false,
         5, 5},
        {"7F FF FF FF with 4 item bytes", bytesOf({0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}), kReadFive,
         false, false, 5, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeaderRead r = readHeader(row.bytes, row.shape);
        EXPECT_EQ(r.result, row.result);
        EXPECT_EQ(r.v.isNull(), row.isNull);
        EXPECT_EQ(r.v.size(), row.size);
        EXPECT_EQ(capacity(r.v), row.capacity);
        // The read must give the target a private block and leave the five old elements with the
        // other handle.
        if (row.shape == kReadShared) {
            EXPECT_TRUE(r.v.isUnlinked());
            EXPECT_EQ(r.other, GVector<int>(5, 5));
        }
        if (!row.result) {
            EXPECT_EQ(r.made, 0) << "a refused header must allocate nothing";
            if (row.shape == kReadFive) {
                EXPECT_EQ(r.v, GVector<int>(5, 5));
            }
        }
    }
}

// A refused length leaves even a shared vector shared.
TEST(GVectorBinary, RefusedLengthChangesNothing) {
    // The length 0x7FFFFFFF comes with four bytes of data. The check against the remaining input
    // has to precede both unsharing and allocation, so the two handles must still point to one
    // block.
    GVector<double> v(2, 1.5), other = v;
    const std::string bytes = bytesOf({0x7F, 0xFF, 0xFF, 0xFF}) + std::string(4, '\0');
    IBinStream in(bytes.data(), long(bytes.size()));
    const int made = nofCallsNew;
    EXPECT_FALSE(readBinaryGVectorHeader(&in, v));
    EXPECT_EQ(nofCallsNew, made);
    EXPECT_EQ(v.dataRef(), other.dataRef());
    // Element types without an item count one byte each.
    GVector<Counted> counted;
    // Three bytes after the header suffice for three elements at one byte each, and two bytes, as
    // below, do not.
    const std::string three = bytesOf({0x83, 0, 0, 0});
    IBinStream in3(three.data(), long(three.size()));
    EXPECT_TRUE(readBinaryGVectorHeader(&in3, counted));
    EXPECT_EQ(counted.size(), 3);
    const std::string short3 = bytesOf({0x83, 0, 0});
    IBinStream inShort(short3.data(), long(short3.size()));
    EXPECT_FALSE(readBinaryGVectorHeader(&inShort, counted));
}

template <class T>
class GVectorBinaryTest : public testing::Test {};
using NumberTypes = testing::Types<int, long, float, double, signed char, unsigned char>;
TYPED_TEST_SUITE(GVectorBinaryTest, NumberTypes);

template <class T>
bool readItem(IBinStream& in, T& x) {
    // long has to be tested before the general size cases. It is written as four bytes even where
    // it occupies eight in memory, so picking read8 by its size would consume two elements at
    // once.
    if constexpr (sizeof(T) == 1)
        return in.read1(x);
    else if constexpr (std::is_same_v<T, long>)
        return in.read(x);
    else if constexpr (sizeof(T) == 4)
        return in.read4(x);
    else
        return in.read8(x);
}

TYPED_TEST(GVectorBinaryTest, RoundTrip) {
    using T = TypeParam;
    // The rows cover both header forms and the null marker. T(-2) wraps to 254 for unsigned char,
    // which still has to come back unchanged.
    const struct {
        const char* name;
        GVector<T> v;
    } rows[] = {
        {"null", GVector<T>()},
        {"empty", GVector<T>(0)},
        {"three", GVector<T>::make(T(1), T(-2), T(100))},
        {"130 elements", GVector<T>(130, T(7))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OBinStream o;
        ASSERT_TRUE(writeBinaryGVector(&o, row.v));
        // For int the 130 elements take 4 + 130 * 4 = 524 bytes and the three elements 1 + 12 =
        // 13.
        EXPECT_EQ(o.nofWrittenBytes(),
                  (row.v.size() > 120 ? 4 : 1) + long(row.v.size()) * binaryItemSize<T>());
        const VunString bytes = o.data();
        IBinStream in(bytes);
        // The target starts with two elements, so reading a null or empty vector has to replace
        // contents and cannot pass by doing nothing.
        GVector<T> back = GVector<T>::make(T(5), T(5));
        ASSERT_TRUE(readBinaryGVectorHeader(&in, back));
        // The header read sets the size and leaves a private block, which q requires. For a null
        // result the size is 0 and q is never called.
        for (int k = 0; k < back.size(); ++k) ASSERT_TRUE(readItem(in, back.q(k)));
        EXPECT_EQ(back, row.v);
        // The read must end exactly at the end of the input, so an element read with the wrong
        // width is noticed even if the values happen to agree.
        EXPECT_EQ(in.nofReadBytes(), in.length());
    }
}

}  // namespace

}  // namespace ugvector_test
