// Output redirection into `tmp_buf`, the extension rule and the file-name
// rules of the write options, and the private temporary files.
#include "shell/redirection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "shell/commandfixture.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"

namespace {

TEST(ExtensionRule, KeepsDropsOrAddsTheExtension) {
    // Only a dot in the last path component counts, with both kinds of slash as separators: in
    // "a.b/t" the dot belongs to the folder, so ".col" is added. A dot at the end is removed and
    // nothing added, and the leading dot of ".hidden" already counts as an extension.
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {
        {"t", "t.col"},
        {"t.txt", "t.txt"},
        {"t.", "t"},
        {"a.b/t", "a.b/t.col"},
        {"", ".col"},
        {"a.b\\t", "a.b\\t.col"},
        {"dir/.hidden", "dir/.hidden"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(withExtension(VunString(row.name), "col").cs(), row.expected);
    }
}

class WriteOptionsTest : public CommandFixture {};

TEST_F(WriteOptionsTest, FileNameFromOptionsVariableOrDefault) {
    // The rows below hold plain pointers, so these references must live as long as the table.
    ValueRef plain(new IntValue(3));
    ValueRef variable(new GlobalVariableValue("tbl", new IntValue(4)));
    // The file option wins over the name option, and the variable's own name is used when neither
    // is given. "f.txt" keeps its extension although "col" is asked for, and with a null `ext` the
    // name "x" stays bare.
    const struct {
        const char* what;
        const char* file;
        const char* name;
        Value* object;
        const char* ext;
        const char* expected;
    } rows[] = {
        {"name option", "", "x", plain.get(), nullptr, "x"},
        {"name option, extension", "", "x", plain.get(), "col", "x.col"},
        {"file before name", "f.txt", "x", plain.get(), "col", "f.txt"},
        {"variable's name", "", "", variable.get(), "col", "tbl.col"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        running("write", {{"name", new StringValue(row.name)},
                          {"file", new StringValue(row.file)},
                          {"format", new StringValue("%5d")},
                          {"delimiter", new StringValue(";")},
                          {"header", new LogicalValue(1, 1)}});
        VunString fileName("");
        VunString format;
        VunString delimiter;
        // Starts as the opposite of the option's value, so the check below proves that the call
        // wrote it.
        bool header = false;
        processWriteOptions(I, row.object, fileName, row.ext, &format, &delimiter, &header);
        EXPECT_STREQ(fileName.cs(), row.expected);
        EXPECT_STREQ(format.cs(), "%5d");
        EXPECT_STREQ(delimiter.cs(), ";");
        EXPECT_TRUE(header);
    }
}

TEST_F(WriteOptionsTest, AGivenFileNameStays) {
    running("write", {{"file", new StringValue("other")}});
    VunString fileName("given");
    // A name the caller already holds beats the file option, but the extension rule still applies
    // to it: "given" becomes "given.col". Null pointers for format, delimiter and header mean that
    // those are not wanted.
    processWriteOptions(I, nullptr, fileName, "col", nullptr, nullptr, nullptr);
    EXPECT_STREQ(fileName.cs(), "given.col");
}

class RedirectionTest : public CommandFixture {};

TEST_F(RedirectionTest, GatheredTextLandsInTheNamedVariable) {
    ValueRef name(new StringValue("s"));
    // Every `setVunout` is paired with a `resetVunout` on the same value: the first swaps the
    // write routine for the gathering one, the second puts the console routine back and stores the
    // text in the variable that the value names.
    setVunout(name.get());
    EXPECT_EQ(vunout.writeRoutine, &stub_write_to_buffer);
    vunout.write("abc", 3);
    vunout.write("de\n", 3);
    resetVunout(name.get(), I);
    EXPECT_EQ(vunout.writeRoutine, &stub_write);
    Value* s = global("s");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->type(), VTString);
    EXPECT_STREQ(static_cast<StringValue*>(s)->text().cs(), "abcde\n");
    // The gathered text went to the variable alone; none of it was also shown on the console.
    EXPECT_EQ(out, "");
}

TEST_F(RedirectionTest, NothingPrintedLeavesAnEmptyStringNotNull) {
    ValueRef name(new StringValue("s"));
    setVunout(name.get());
    resetVunout(name.get(), I);
    Value* s = global("s");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->type(), VTString);
    // A null string and an empty one are different states, so a length of 0 alone would not prove
    // this.
    EXPECT_FALSE(static_cast<StringValue*>(s)->text().isNull());
    EXPECT_EQ(static_cast<StringValue*>(s)->text().length(), 0);
}

TEST_F(RedirectionTest, ASecondRedirectionStartsAnEmptyBuffer) {
    ValueRef name(new StringValue("s"));
    setVunout(name.get());
    vunout.write("first", 5);
    resetVunout(name.get(), I);
    setVunout(name.get());
    vunout.write("second", 6);
    resetVunout(name.get(), I);
    // A buffer kept from the first round would give "firstsecond" here.
    EXPECT_STREQ(static_cast<StringValue*>(global("s"))->text().cs(), "second");
}

TEST_F(RedirectionTest, NoStringMeansNoRedirection) {
    ValueRef number(new IntValue(1));
    const VunWriteRoutine before = vunout.writeRoutine;
    // Covers a null pointer, a value of another type and the `noValue` marker. The cast gives the
    // braced list a single element type, which the bare `nullptr` would prevent.
    for (Value* output : {static_cast<Value*>(nullptr), number.get(), I->noValue}) {
        setVunout(output);
        EXPECT_EQ(vunout.writeRoutine, before);
        resetVunout(output, I);
        EXPECT_EQ(vunout.writeRoutine, before);
    }
    EXPECT_EQ(global("s"), nullptr);
}

TEST_F(RedirectionTest, AWriteThatThrowsLeavesTheConsoleRoutine) {
    ValueRef name(new StringValue("s"));
    // The inner block ends the guard's life during unwinding, so its destructor must restore the
    // console routine. The text gathered up to then is dropped, and the variable is not created.
    EXPECT_THROW(
        {
            OutputRedirection redirect(name.get(), I);
            vunout.write("partial", 7);
            throw std::runtime_error("write failed");
        },
        std::runtime_error);
    EXPECT_EQ(vunout.writeRoutine, &stub_write);
    EXPECT_EQ(global("s"), nullptr);
}

TEST_F(RedirectionTest, BufferGrowsOverManyWrites) {
    ValueRef name(new StringValue("big"));
    setVunout(name.get());
    std::string expected;
    // The pieces add up to 20 + 270 + 3600 + 20000 = 23890 bytes, written a few at a time, so the
    // buffer has to grow while keeping what it holds.
    for (int i = 0; i < 5000; ++i) {
        const std::string piece = std::to_string(i) + ",";
        expected += piece;
        // The routine is called directly to check its return value, which must be the number of
        // bytes taken, as for an ordinary write.
        EXPECT_EQ(stub_write_to_buffer(1, piece.data(), static_cast<int>(piece.size())),
                  static_cast<int>(piece.size()));
    }
    resetVunout(name.get(), I);
    const VunString& text = static_cast<StringValue*>(global("big"))->text();
    EXPECT_EQ(std::string(text.cs(), static_cast<size_t>(text.length())), expected);
}

TEST(TemporaryFiles, TwoCallsGiveTwoDistinctPrivateFiles) {
    const VunString first = getTmpFileName();
    const VunString second = getTmpFileName();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_STRNE(first.cs(), second.cs());
    const std::string tmp = std::getenv("TMPDIR");
    for (const VunString& name : {first, second}) {
        SCOPED_TRACE(name.cs());
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(name.cs()).rfind(tmp, 0), 0u);
        struct stat st;
        // The call creates the file and does not merely pick a name, so it must exist already.
        // `lstat` does not follow links, so a symbolic link would fail the regular-file check.
        ASSERT_EQ(lstat(name.cs(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask leaves only the permission bits; they must allow the owner to read and write
        // and nobody else anything.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The file belongs to whoever asked for the name, so the test removes it itself.
        unlink(name.cs());
    }
}

}  // namespace
