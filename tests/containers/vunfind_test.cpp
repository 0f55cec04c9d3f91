// Tests of the searches over vectors of strings.
#include "containers/vunfind.h"

#include <gtest/gtest.h>

namespace {

GVector<VunString> strings(std::initializer_list<const char*> items) {
    GVector<VunString> v(0);
    for (const char* s : items) v.append(VunString(s));
    return v;
}

TEST(VunFind, BinaryAndLinear) {
    const GVector<VunString> sorted = strings({"a", "c", "e", "g"});
    const struct {
        const char* key;
        int expected;
    } rows[] = {{"a", 0}, {"e", 2}, {"g", 3}, {"b", -1}, {"z", -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        // Both bounds are positions inside the range: with four entries, 0 to 3 still reaches "g"
        // at 3. An absent key gives -1, whether it falls between entries, like "b", or after them,
        // like "z".
        EXPECT_EQ(vunBinarySearch(sorted, VunString(r.key), 0, 3), r.expected);
        EXPECT_EQ(vunFind<VunString>(sorted, VunString(r.key), 0, 3, VunAscendingOrder),
                  r.expected);
        EXPECT_EQ(vunFind<VunString>(sorted, VunString(r.key), 0, 3, VunSortOrder(0)), r.expected);
    }
    // A range whose first position lies after its last holds nothing, so "a" is not found although
    // the vector has it.
    EXPECT_EQ(vunBinarySearch(sorted, VunString("a"), 2, 1), -1);
    EXPECT_EQ(vunFind<VunString>(sorted, VunString("a"), 3, 2, VunSortOrder(0)), -1);
}

TEST(VunFind, NullEqualsOnlyNull) {
    GVector<VunString> v = strings({"", "x"});
    v.append(VunString());
    EXPECT_EQ(vunFind<VunString>(v, VunString(), 0, 2, VunSortOrder(0)), 2);
    EXPECT_EQ(vunFind<VunString>(v, VunString(""), 0, 2, VunSortOrder(0)), 0);
}

TEST(VunFindDeath, PositionOutsideTheVector) {
    GVector<VunString> v = strings({"a"});
    // The single entry differs from "b", so the scan moves on to position 1, which a vector of
    // size 1 lacks, and the position check ends the process.
    EXPECT_DEATH(vunFind<VunString>(v, VunString("b"), 0, 3, VunSortOrder(0)),
                 "Failed: \"isGoodPos\\(pos\\)\"");
}

}  // namespace
