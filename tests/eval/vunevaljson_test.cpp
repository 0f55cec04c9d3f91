// The JSON-like readers of variants and maps, and their replay over damaged
// texts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "eval/vuneval.h"
#include "eval_run.h"
#include "variant/vunvariant.h"

using namespace evaltest;

namespace {

// A call can stand inside another's list, which is how the samples below get collections within
// collections; collectionOf({}) runs the loop zero times and wraps an empty vector.
VunVariant collectionOf(std::initializer_list<VunVariant> items) {
    VunVariantVector v;
    for (const VunVariant& item : items) v.append(item);
    return VunVariant(v);
}

VunVariant realOfKind(double x, E_DBSPEC kind) {
    VunVariant v(x);
    v.setXrealSpec(kind);
    return v;
}

// Integers and whole reals are both present on purpose (1L in the list, 1.0 under "one"), so a
// text form that drops the difference is caught. The text entry holds both quote characters and a
// line break, so whichever quote the writer uses, it has to escape something.
VunVariantMap sampleMap() {
    VunVariantMap m;
    m.insert("list", collectionOf({VunVariant(1L), collectionOf({VunVariant("x"), VunVariant()}),
                                   collectionOf({})}));
    m.insert("text", VunVariant("it's \"quoted\"\nand on two lines"));
    m.insert("one", VunVariant(1.0));
    m.insert("half", VunVariant(2.5));
    m.insert("yes", VunVariant(true));
    m.insert("no", VunVariant(false));
    m.insert("nothing", VunVariant());
    VunVariantMap inner;
    inner.insert("n", VunVariant(-3L));
    m.insert("inner", VunVariant(inner));
    return m;
}

}  // namespace

TEST(VariantJsonReader, MapsReadBackTheirOwnText) {
    const VunVariantMap m = sampleMap();
    const VunString text = m.toString();
    VunVariantMap back;
    VunString error;
    // Stops the test on failure, since everything after it looks into the map that was read.
    ASSERT_TRUE(back.fromString(text, &error)) << shown(text) << shown(error);
    EXPECT_EQ(VunVariant(back).compareTo(VunVariant(m)), 0);
    EXPECT_EQ(shown(back.toString()), shown(text));
    // The types are checked apart from compareTo, so 1.0 coming back as the integer 1 fails here
    // however the comparison treats the two.
    EXPECT_EQ(back.value("one").type(), vvReal);
    EXPECT_EQ(back.value("yes").type(), vvBool);
    EXPECT_EQ(back.value("nothing").type(), vvNull);
    EXPECT_EQ(shown(back.value("text").atString()), "it's \"quoted\"\nand on two lines");
}

TEST(VariantJsonReader, EvaluatorTextsReadBack) {
    const VunVariant values[] = {
        VunVariant(),
        VunVariant("it's"),
        VunVariant(9L),
        VunVariant(9.0),
        realOfKind(0.0, DBSPEC_ND),
        realOfKind(5.0, DBSPEC_LESS),
        realOfKind(1.0, DBSPEC_P_INFTY),
        // Infinities as numbers (an overflow, a division by zero).
        VunVariant(HUGE_VAL),
        VunVariant(-HUGE_VAL),
        VunVariant(true),
        collectionOf(
            {VunVariant(1L), VunVariant("a"), collectionOf({VunVariant(2.0), VunVariant()})}),
    };
    // Each value goes to text, back to a value and to text again. Type and kind byte are compared
    // besides the value: 9L and 9.0 must both keep their own type, and a marked real its mark.
    for (const VunVariant& v : values) {
        const VunString text = v.toEvalString(nullptr);
        SCOPED_TRACE(shown(text));
        VunString error;
        const VunVariant back = VunVariant::fromJSON(text, &error);
        EXPECT_EQ(back.type(), v.type()) << shown(error);
        EXPECT_EQ(back.kindByte(), v.kindByte());
        EXPECT_EQ(back.compareTo(v), 0);
        EXPECT_EQ(shown(back.toEvalString(nullptr)), shown(text));
    }
}

TEST(VariantJsonReader, RefusedTexts) {
    VunString error;
    EXPECT_TRUE(VunVariant::fromJSON("{", &error).isNull());
    EXPECT_EQ(shown(error), "Syntax error");
    EXPECT_TRUE(VunVariant::fromJSON(VunString(), &error).isNull());
    EXPECT_EQ(shown(error), "Syntax error");
    // The error pointer is optional: a refusal without one still gives a null variant.
    EXPECT_TRUE(VunVariant::fromJSON("{1", nullptr).isNull());

    VunVariantMap m = sampleMap();
    const VunString before = m.toString();
    // Clears the "Syntax error" left by the reads above; otherwise the isNull check below would
    // fail.
    error = VunString();
    // "5" is readable but is no map, so the call returns false with no message: callers must test
    // the result, not the error text. A refused read also leaves the map's old entries in place.
    EXPECT_FALSE(m.fromString("5", &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(shown(m.toString()), shown(before));
    EXPECT_FALSE(m.fromString("{'a':", &error));
    EXPECT_EQ(shown(error), "Syntax error");
    EXPECT_EQ(shown(m.toString()), shown(before));
}

TEST(VariantJsonReader, DeeplyNestedListsAreRefused) {
    VunString error;
    // The brackets balance, so the refusal can only come from the depth.
    const std::string deep = repeat("[", 100000) + repeat("]", 100000);
    EXPECT_TRUE(VunVariant::fromJSON(deep.c_str(), &error).isNull());
    EXPECT_EQ(shown(error), "expression nested too deeply");
    VunVariantMap m;
    // One outer brace and 5000 repeated ones make 5001 to close.
    const std::string deepMap = "{'a': " + repeat("{'a': ", 5000) + "1" + repeat("}", 5001);
    EXPECT_FALSE(m.fromString(deepMap.c_str(), &error));
    EXPECT_EQ(shown(error), "expression nested too deeply");
}

// Every cut and seeded byte flips of good texts: a value or an error, never
// a crash.
TEST(VariantJsonReader, DamagedTextsFailCleanly) {
    VunVariantMap m = sampleMap();
    const std::string texts[] = {
        shown(m.toString()),
        shown(collectionOf({VunVariant(1L), VunVariant("a'b"), realOfKind(5.0, DBSPEC_GREATER),
                            collectionOf({VunVariant(2.5), VunVariant()})})
                  .toEvalString(nullptr)),
        "{'k': [1, 2, {3: 'x'}], 'm': Max(1, 2) ? Sum({1}) : Split('a,b', ',')}",
    };
    // The fixed seed and plain modulo give the same damage on every run. The generator is shared
    // by all the texts, so changing one text or the round count changes the damage done after it.
    std::mt19937 gen(20261218);
    for (const std::string& good : texts) {
        // Runs from the empty text up to and including the whole one.
        for (size_t len = 0; len <= good.size(); ++len) {
            const std::string cut = good.substr(0, len);
            VunString error;
            VunVariant::fromJSON(VunString(cut.c_str()), &error);
            // A new map for each cut, so no entries carry over from an earlier read.
            VunVariantMap target;
            target.fromString(VunString(cut.c_str()), &error);
        }
        for (int round = 0; round < 300; ++round) {
            std::string s = good;
            const int flips = 1 + int(gen() % 3);
            // The new byte lies in 1..255: a zero would end the text early, as it is passed on
            // through c_str(). It may equal the old byte, or hit the same place twice, so a round
            // can change fewer bytes than drawn.
            for (int f = 0; f < flips; ++f) s[gen() % s.size()] = char(1 + gen() % 255);
            VunString error;
            VunVariant::fromJSON(VunString(s.c_str()), &error);
        }
    }
    // Drops the messages the failed reads left behind, so that later tests do not start with them.
    VunEval::resetErrorCount(nullptr);
}
