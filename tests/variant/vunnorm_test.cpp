// Norm names of the scripts.
#include "variant/vunnorm.h"

#include "base/vunstring.h"

#include <gtest/gtest.h>

namespace {

TEST(NormTypeByName, WholeWordsInAnyCase) {
    struct Row {
        VunString name;
        int type;
    } rows[] = {
        {"range", 1},     {"RMSD", 2},      {"l1", 3},      {"CityBlock", 3}, {"manhattan", 3},
        {"L2", 4},        {"Euclidean", 4}, {"linf", 5},    {"LInfinity", 5}, {"L1", 3},
        {"l1 ", 0},       {" l1", 0},       {"", 0},        {VunString(), 0}, {"l", 0},
        {"euclid", 0},    {"maximum", 0},   {VunString("l1\0", 3), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.cs());
        EXPECT_EQ(normTypeByName(r.name), r.type);
    }
}

}  // namespace
