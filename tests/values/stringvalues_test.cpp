// String values as begun here: construction, copies that share the text,
// the interpreter's string pool and the display text with formats.
#include "values/stringvalues.h"

#include <gtest/gtest.h>

#include "base/hooks.h"
#include "base/memmanager.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "tests/values/scalar_fixture.h"

using namespace scalartest;

namespace {

class StringValues : public ScalarTest {};

TEST_F(StringValues, ConstructionSharesOrCopiesTheText) {
    VunString text("abc");
    StringValue shared(text);
    // The two char pointers are compared as addresses, so equal text in separate buffers would
    // fail. A value made from a null pointer keeps its null text, though its size is 0 like that
    // of an empty one.
    EXPECT_EQ(shared.text().cs(), text.cs());  // one buffer
    StringValue fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.text().isNull());
    EXPECT_EQ(fromNull.size(0, -1), 0);
    EXPECT_EQ(shared.size(0, -1), 3);
    EXPECT_FALSE(shared.isArray());
    EXPECT_EQ(shared.refCount(), 0);
    EXPECT_EQ(shared.literalPattern(), 0);
}

TEST_F(StringValues, LengthIsANewIntegerOfTheByteCount) {
    // The explicit 5 keeps the bytes after the NUL, and length must count them; a null text counts
    // 0. The reference count of 1 shows that n is the only holder of the result.
    const struct {
        VunString text;
        int want;
    } cases[] = {{VunString("ab\0cd", 5), 5},
                 {VunString(""), 0},
                 {VunString(static_cast<const char*>(nullptr)), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        StringValue s(c.text);
        ValueRef n(s.length());
        ASSERT_TRUE(n);
        EXPECT_EQ(n->type(), VTInteger);
        EXPECT_EQ(integerOperand(n.get()), c.want);
        EXPECT_EQ(n->refCount(), 1);
    }
}

TEST_F(StringValues, DisplayText) {
    const VunString withNul("ab\0cd", 5);
    // Without a format the text comes back whole, NUL included. An empty format, or one that does
    // not suit strings, acts like %s and stops at the NUL. A width pads on the left: %5s makes
    // three spaces and "ab".
    const struct {
        const char* format;
        std::string expected;
    } rows[] = {
        {nullptr, std::string("ab\0cd", 5)},  // every byte
        {"%s", "ab"},                         // up to the first NUL
        {"", "ab"},
        {"%d", "ab"},  // does not fit strings
        {"[%5s]", "[   ab]"},
    };
    StringValue v(withNul);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format ? row.format : "(null)");
        VunString text = v.asString(row.format, nullptr);
        // The string is built with its length, since reading it as a C string would hide whatever
        // follows the NUL.
        EXPECT_EQ(std::string(text.cs(), static_cast<size_t>(text.length())), row.expected);
    }
    // Room for the text plus 10240 bytes: a wider field is cut, never overrun.
    VunString wide = StringValue("x").asString("%20000s", nullptr);
    EXPECT_EQ(wide.length(), 1 + 10240);
}

TEST_F(StringValues, CopiesShareTheTextAndKeepTheLiteralFlag) {
    ValueRef v = S("abc");
    static_cast<StringValue*>(v.get())->setLiteralPattern(1);
    // The list is asked for before the copy is made, because the copy has to come out with an
    // attribute list of its own to show.
    ValueRef list = ValueRef::adopt(v->at("attlist"));
    ValueRef copy(v->makeCopy());
    auto* c = static_cast<StringValue*>(copy.get());
    EXPECT_EQ(c->text().cs(), static_cast<StringValue*>(v.get())->text().cs());
    EXPECT_EQ(c->literalPattern(), 1);
    EXPECT_NE(copy->attlist(), nullptr);
    EXPECT_EQ(take(v->makeEmpty()), "s:");
    EXPECT_EQ(take(v->asStringValue(nullptr)), "s:abc");
    EXPECT_EQ(std::string(v->getDefName().cs()), "s_out");
    EXPECT_EQ(std::string(v->getDefFileName().cs()), "stdin");
    EXPECT_EQ(std::string(v->getTypePrefix().cs()), "#>s");
}

TEST_F(StringValues, FastStringsComeFromAndReturnToTheInterpreterPool) {
    // The interpreter owns the pool that the fast strings live in, so it has to outlive them: each
    // one is released before the test ends.
    Interpreter interp(nullptr, nullptr, nullptr, nullptr);
    Value* v = newFastString(&interp, "abc");
    ASSERT_NE(dynamic_cast<FastStringValue*>(v), nullptr);
    EXPECT_NE(interp.stringPool->lastChunk(), nullptr);
    // Copies and empties of a fast string are drawn from the pool without naming the interpreter
    // again, while a plain string reaches it only through makeFastCopy.
    Value* copy = v->makeCopy();
    EXPECT_NE(dynamic_cast<FastStringValue*>(copy), nullptr);
    Value* empty = v->makeEmpty();
    EXPECT_NE(dynamic_cast<FastStringValue*>(empty), nullptr);
    EXPECT_EQ(describe(empty), "s:");
    ValueRef plain = S("xyz");
    Value* fast = plain->makeFastCopy(&interp);
    EXPECT_NE(dynamic_cast<FastStringValue*>(fast), nullptr);
    EXPECT_EQ(describe(fast), "s:xyz");
    // These raw pointers have no holder yet, so taking and dropping a reference releases each.
    // They go before v, which makes the block of v the last one returned and so the first to be
    // reused. The call to get() on the next release matters: ValueRef(v); alone would declare a
    // variable named v.
    for (Value* x : {copy, empty, fast}) ValueRef discard(x);
    // The block of a released value is the next one handed out.
    ValueRef(v).get();
    Value* again = newFastString(&interp, "d");
    // v is already released here; only its address is compared.
    EXPECT_EQ(again, v);
    ValueRef discard(again);
}

TEST_F(StringValues, WithoutAnInterpreterCopiesArePlain) {
    // With no interpreter there is no pool to draw from, so the result is an ordinary string
    // value.
    Value* v = newFastString(nullptr, "abc");
    EXPECT_EQ(dynamic_cast<FastStringValue*>(v), nullptr);
    ValueRef discard(v);
}

}  // namespace

namespace {

// What the string writer hands to the output stream.
std::string& writtenText() {
    // The hook is a lambda without captures, so it can reach the collected bytes only through
    // something static like this.
    static std::string text;
    return text;
}

std::string writeString(const std::string& bytes, const char* name, const char* format, bool header,
                        int style) {
    // The guard comes before the hook is replaced and lives until the function returns.
    HooksGuard guard;
    writtenText().clear();
    vunHooks().streamWrite = [](void*, const char* b, size_t n) { writtenText().append(b, n); };
    StringValue s(VunString(bytes.data(), static_cast<int>(bytes.size())));
    VunOut out;
    EXPECT_TRUE(s.write(out, name, format, "", header, static_cast<RWStyle>(style)));
    // The text is copied out while the output object still exists, so write itself must have
    // passed on all its bytes by now.
    return writtenText();
}

}  // namespace

TEST(StringWrite, VunStyleEscapesAndOtherStylesWriteTheBytes) {
    struct Case {
        std::string bytes;
        const char* format;
        bool header;
        int style;
        std::string expected;
    };
    // Style 1 quotes the text and escapes tabs, newlines, quotes and NULs. The others write raw
    // bytes, and with a header they add the line "#>s s1" before them and a newline after. The
    // length 11 is 7 bytes of header line and 4 for x, NUL, y and the newline.
    const Case cases[] = {
        {"a\t\"b\"", "", false, 1, "\"a\\t\\\"b\\\"\""},
        {"a\nb", "", true, 1, "\"a\\nb\""},  // no header line in the vun style
        {std::string("x\0y", 3), "", false, 1, "\"x\\0y\""},
        {"a\t\"b\"", "", false, 2, "a\t\"b\""},
        {"a\nb", "", true, 2, "#>s s1\na\nb\n"},
        {std::string("x\0y", 3), "%s", true, 0, std::string("#>s s1\nx\0y\n", 11)},
        {"abc", "[%s]", false, 7, "abc"},  // no format is applied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(writeString(c.bytes, "s1", c.format, c.header, c.style), c.expected);
    }
}
