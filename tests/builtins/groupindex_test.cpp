// The group numbers of rows by key: the order of the groups for each kind
// of key array, the null keys, several keys, the renumbering by first row,
// and a comparison with a plain sorted map on random keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "builtins/groupindex.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

namespace {

BaseArrayValue* arrayOf(const ValueRef& v) { return static_cast<BaseArrayValue*>(v.get()); }

// An integer array of `values`, null where `kNull` stands.
constexpr long kNull = std::numeric_limits<long>::min();

ValueRef integers(const std::vector<long>& values) {
    ValueRef a(new IarrayValue(static_cast<int>(values.size()), 0));
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == kNull) {
            arrayOf(a)->setNull(static_cast<int>(i));
        } else {
            static_cast<IarrayValue*>(a.get())->storage().data[i] = static_cast<int>(values[i]);
        }
    }
    return a;
}

ValueRef reals(const std::vector<double>& values, const std::vector<int>& nulls) {
    ValueRef a(new RarrayValue(values.data(), static_cast<int>(values.size())));
    for (int i : nulls) arrayOf(a)->setNull(i);
    return a;
}

ValueRef texts(const std::vector<std::string>& values, const std::vector<int>& nulls) {
    ValueRef a(new SarrayValue(new StringArray(static_cast<int>(values.size()))));
    StringArray& list = static_cast<SarrayValue*>(a.get())->elementList();
    for (size_t i = 0; i < values.size(); ++i) list.data[i] = VunString(values[i].c_str());
    for (int i : nulls) arrayOf(a)->setNull(i);
    return a;
}

// A general array of 64-bit integers.
ValueRef longs(const std::vector<long>& values) {
    ValueRef a(new ArrayValue(VTInteger));
    for (long v : values) {
        if (v == kNull) {
            arrayOf(a)->appendNull();
        } else {
            ValueRef item(new BigIntValue(v));
            a->Insert(item.get(), "", -1, false);
        }
    }
    return a;
}

struct Case {
    const char* what;
    std::vector<ValueRef> keys;
    std::vector<int> groupOfRow;
    std::vector<int> firstRows;
};

TEST(GroupIndex, NumbersGroupsInKeyOrder) {
    InitLogicalValues();  // the general arrays compare through the operators
    const double nan = std::nan("");
    const Case cases[] = {
        // A narrow range goes through a direct table; nulls come first.
        {"integers", {integers({5, kNull, 3, 5, 3, kNull})}, {2, 0, 1, 2, 1, 0}, {1, 2, 0}},
        // A wide range goes through the hash.
        {"wide integers",
         {integers({2000000000, -2000000000, 7, 2000000000})},
         {2, 0, 1, 2},
         {1, 2, 0}},
        // 0 and -0 are one key; every NaN is one key, after the numbers.
        {"reals",
         {reals({0.5, -0.0, nan, 9.0, 0.0, -1.5, nan}, {3})},
         {3, 2, 4, 0, 2, 1, 4},
         {3, 5, 1, 0, 2}},
        // The first byte orders as a signed value, so a byte above 127
        // comes first; the empty text is a key of its own beside null.
        {"texts",
         {texts({"b", "", "x", "a", "\xc3x", "b", "ab"}, {2})},
         {5, 2, 0, 3, 1, 5, 4},
         {2, 4, 1, 3, 6, 0}},
        // General arrays order a null last.
        {"longs", {longs({3000000000, kNull, 4, 3000000000})}, {1, 2, 0, 1}, {2, 0, 1}},
        {"two keys",
         {integers({1, 1, 2, 2, 1}), texts({"b", "a", "a", "a", "b"}, {})},
         {1, 0, 2, 2, 1},
         {1, 0, 2}},
        {"no rows", {integers({})}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BaseArrayValue*> keys;
        for (const ValueRef& k : c.keys) keys.push_back(arrayOf(k));
        const GroupIndex index(keys, static_cast<int>(c.groupOfRow.size()));
        EXPECT_EQ(index.groupOfRow(), c.groupOfRow);
        EXPECT_EQ(index.firstRows(), c.firstRows);
        EXPECT_EQ(index.groups(), static_cast<int>(c.firstRows.size()));
    }
}

TEST(GroupIndex, RenumbersByFirstRow) {
    const ValueRef keys = integers({5, 3, 5, kNull, 1, 3});
    GroupIndex index({arrayOf(keys)}, 6);
    EXPECT_EQ(index.groupOfRow(), (std::vector<int>{3, 2, 3, 0, 1, 2}));
    index.numberByFirstRow();
    EXPECT_EQ(index.groupOfRow(), (std::vector<int>{0, 1, 0, 2, 3, 1}));
    EXPECT_EQ(index.firstRows(), (std::vector<int>{0, 1, 3, 4}));
}

// Random keys against a sorted map of the key tuples: more distinct keys
// than the hash starts with, and two keys whose pairs pass the direct
// table's range.
TEST(GroupIndex, AgreesWithASortedMap) {
    std::mt19937 random(78);
    const int n = 6000;
    std::vector<long> wide(n);
    std::vector<std::string> words(n);
    std::vector<double> numbers(n);
    for (int i = 0; i < n; ++i) {
        wide[size_t(i)] = static_cast<long>(random() % 2500) * 1000003 - 1000000000;
        words[size_t(i)] = "w" + std::to_string(random() % 1700);
        numbers[size_t(i)] = static_cast<double>(random() % 40) / 4.0;
    }
    const ValueRef a = integers(wide);
    const ValueRef b = texts(words, {});
    const ValueRef c = reals(numbers, {});
    const GroupIndex index({arrayOf(a), arrayOf(b), arrayOf(c)}, n);
    std::map<std::tuple<long, std::string, double>, std::vector<int>> rows;
    for (int i = 0; i < n; ++i)
        rows[{wide[size_t(i)], words[size_t(i)], numbers[size_t(i)]}].push_back(i);
    ASSERT_EQ(index.groups(), static_cast<int>(rows.size()));
    int g = 0;
    for (const auto& entry : rows) {
        ASSERT_EQ(index.firstRows()[size_t(g)], entry.second.front());
        for (int r : entry.second) ASSERT_EQ(index.groupOfRow()[size_t(r)], g);
        ++g;
    }
}

}  // namespace
