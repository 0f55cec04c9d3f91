// Tests of the JSON-like text of collections, element vectors and maps.
#include <gtest/gtest.h>

#include <string>

#include "failed_check_pattern.h"
#include "variant/vunabstractvector.h"
#include "variant/vunvariant.h"
#include "variant_test_values.h"
#include "vunstring_str.h"

using namespace testvalues;

namespace {

// Calls the writers directly because toString takes no level. Types other than map and element
// vector go to atVVector, so callers must pass a collection in that case.
std::string json(const VunVariant& v, int level) {
    VunString out;
    if (v.type() == vvMap) {
        v.atMap().toJSON(out, level);
    } else if (v.type() == vvVector) {
        VariantVectorHelper<VunVariant, VunString>::vectorToJSON(out, v.atVector(), level);
    } else {
        const VunVariantVector& c = v.atVVector();
        VariantVectorHelper<VunVariant, VunString>::toJSON(out, c.size(), c.getData(), level);
    }
    return str(out);
}

TEST(VariantJson, Arrays) {
    // Numbers and strings stay on one line, and the level is then ignored, as the empty array at
    // level 4 shows. A Null, a bool or a nested value puts each element on its own line, one space
    // deeper than the brackets. Nested collections are written two levels deeper: in the row with
    // the inner bool, the element's one space plus the inner level of two puts three spaces before
    // the inner bracket.
    const struct {
        VunVariant v;
        int level;
        const char* text;
    } rows[] = {
        {C({I(1), I(2)}), 0, "[ 1, 2 ]"},
        {C({}), 0, "[  ]"},
        {C({}), 4, "[  ]"},
        {C({S("a"), S("b")}), 0, "[ \"a\", \"b\" ]"},
        {C({I(1), VunVariant()}), 0, "[\n 1,\n null\n]"},
        {C({I(1), VunVariant()}), 2, "  [\n   1,\n   null\n  ]"},
        {C({C({I(1), I(2)})}), 0, "[\n [ 1, 2 ]\n]"},
        {C({C({B(true)})}), 0, "[\n   [\n   1\n  ]\n]"},
        {C({R(2.0), R(2.5)}), 0, "[ 2, 2.5 ]"},
        {C({R(0.5, DBSPEC_LESS), R(0, DBSPEC_ND)}), 0, "[ <0.5, ND ]"},
        {C({S("l\n\"q\"")}), 0, "[ \"l\\n\\\"q\\\"\" ]"},
        {C({B(true), B(false)}), 0, "[\n 1,\n 0\n]"},
        {C({M({{"a", I(1)}})}), 0, "[\n  {\n   \"a\": 1\n  }\n]"},
        {C({IV({1, 2})}), 0, "[\n {1,2}\n]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(json(r.v, r.level), r.text);
    }
    EXPECT_EQ(str(C({I(1), I(2)}).toString(nullptr)), "[ 1, 2 ]");
}

TEST(VariantJson, Maps) {
    // Map values differ from array elements: bools are words, a real keeps its decimal point,
    // typed vectors use square brackets, and the DBSPEC_ND mark is dropped, leaving 7.0. Keys come
    // out sorted, whatever order they were given in. A value that spans lines starts on a new line
    // after its key, at two levels deeper.
    const struct {
        VunVariant v;
        int level;
        const char* text;
    } rows[] = {
        {M({{"a", R(1.0)}}), 0, "{\n \"a\": 1.0\n}"},
        {M({}), 0, "{\n\n}"},
        {M({}), 2, "  {\n\n  }"},
        {M({{"v", IV({1, 2})}}), 0, "{\n \"v\": [1,2]\n}"},
        {M({{"v", RV({1.0, 2.5})}}), 0, "{\n \"v\": [1.0,2.5]\n}"},
        {M({{"v", SV({"a", "b\""})}}), 0, "{\n \"v\": [\"a\",\"b\\\"\"]\n}"},
        {M({{"r", R(2.0)}}), 0, "{\n \"r\": 2.0\n}"},
        {M({{"r", R(7.0, DBSPEC_ND)}}), 0, "{\n \"r\": 7.0\n}"},
        {M({{"n", VunVariant()}, {"t", B(true)}, {"f", B(false)}}), 0,
         "{\n \"f\": false,\n \"n\": null,\n \"t\": true\n}"},
        {M({{"b", I(2)}, {"a", S("x")}}), 0, "{\n \"a\": \"x\",\n \"b\": 2\n}"},
        {M({{"c", C({I(1), I(2)})}}), 0, "{\n \"c\": [ 1, 2 ]\n}"},
        {M({{"c", C({VunVariant()})}}), 0, "{\n \"c\": \n  [\n   null\n  ]\n}"},
        {M({{"m", M({{"k", I(1)}})}}), 0, "{\n \"m\": \n  {\n   \"k\": 1\n  }\n}"},
        {M({{"d", VunVariant(date(2024, 3, 7, 0, 0, 0))}}), 0, "{\n \"d\": 2024-03-07\n}"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(json(r.v, r.level), r.text);
    }
    EXPECT_EQ(str(M({{"a", R(1.0)}}).toString(nullptr)), "{\n \"a\": 1.0\n}");
}

TEST(VariantJson, ElementVectors) {
    // The int vector is repeated twice, giving an element vector whose elements print in their
    // plain form, {1,2}.
    VunVariant vec = IV({1, 2}).vectorize(vvVector, 2);
    EXPECT_EQ(json(vec, 0), "[\n {1,2},\n {1,2}\n]");
    EXPECT_EQ(json(C({vec}), 0), "[\n   [\n   {1,2},\n   {1,2}\n  ]\n]");
    EXPECT_EQ(json(M({{"v", vec}}), 0), "{\n \"v\": \n  [\n   {1,2},\n   {1,2}\n  ]\n}");
    using Helper = VariantVectorHelper<VunVariant, VunString>;
    VunString out;
    // The pointer must not be null; an element vector without a payload is a failed check, not an
    // empty array.
    EXPECT_DEATH(Helper::vectorToJSON(out, URefPointer<VunAbstractVector>(), 0),
                 failedCheck("p", "vectorToJSON"));
}

// Appending to a string that already holds text keeps it and grows it once
// for many pieces.
TEST(VariantJson, AppendsToExistingText) {
    VunString out("x=");
    VunVariant c = C({I(1), VunVariant()});
    VariantVectorHelper<VunVariant, VunString>::toJSON(out, c.atVVector().size(),
                                                       c.atVVector().getData(), 0);
    EXPECT_EQ(str(out), "x=[\n 1,\n null\n]");
    // This copy may share its buffer with out, so the next append must not write through to it.
    VunString shared = out;
    M({{"a", I(1)}}).atMap().toJSON(out, 0);
    EXPECT_EQ(str(shared), "x=[\n 1,\n null\n]");
    // The writers put no separator between old and new text; a caller that needs one has to add
    // it.
    EXPECT_EQ(str(out), "x=[\n 1,\n null\n]{\n \"a\": 1\n}");
}

}  // namespace
