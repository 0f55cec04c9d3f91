// File values: reading by delimiter and by count, positioning by byte and by
// line, writing after a read, copying one file into another, closing, and
// the messages of failures.
#include "io/filevalues.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/arrays/array_test_support.h"

namespace {

// A file in a private temporary folder, removed with the fixture.
class FileValues : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vun_filevalues_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    // Writes `bytes` to a new file and opens it with `flags`.
    int open(const std::string& bytes, int flags = O_RDWR) {
        const std::string path = dir_ + "/f" + std::to_string(files_.size());
        files_.push_back(path);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return ::open(path.c_str(), flags | O_CLOEXEC);
    }
    std::string contents(int which) {
        FILE* f = std::fopen(files_[size_t(which)].c_str(), "rb");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
        return out;
    }
    // Every text a value gives with `delimiter` until the end, then the end's -1.
    static std::vector<std::string> lines(FileValue& v, const char* delimiter) {
        std::vector<std::string> out;
        for (;;) {
            VunString text("");
            const int64_t r = v.Read(VunString(delimiter), text);
            if (r < 0) break;
            EXPECT_EQ(r, text.length());
            out.emplace_back(text.cs(), size_t(text.length()));
        }
        return out;
    }

    ErrorSink sink_;
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(FileValues, ReadByDelimiter) {
    struct Row {
        std::string bytes;
        const char* delimiter;
        std::vector<std::string> texts;
    };
    const std::vector<Row> rows = {
        {"a\nb", "\n", {"a", "b"}},
        {"a\n\nb\n", "\n", {"a", "", "b"}},
        {"x\r\ny\r", "\r\n", {"x", "y\r"}},
        // an occurrence that overlaps a partial match is still found
        {"aaab", "aab", {"a"}},
        {"abababc", "ababc", {"ab"}},
        {"ab", "", {"a", "b"}},
        {"", "\n", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes + " / " + r.delimiter);
        FileValue v(open(r.bytes));
        EXPECT_EQ(lines(v, r.delimiter), r.texts);
        v.Close();
    }
    // A line longer than the buffer arrives whole.
    const std::string longLine(3 * FileValue::kBufferSize + 5, 'q');
    FileValue big(open(longLine + "\nz"));
    EXPECT_EQ(lines(big, "\n"), (std::vector<std::string>{longLine, "z"}));
    big.Close();
    // A line that begins near the end of the first buffer and ends in the
    // second, read into a null text, into an empty one and appended to a
    // text that holds bytes already: each gets the whole line, an empty
    // line is an empty text (never the null one), NUL bytes stay.
    const int k = FileValue::kBufferSize;
    const std::string head(size_t(k - 4), 'h');
    const std::string bytes = head + std::string("\nab\0cdef\n\nlast", 14);
    // Each read gets a text of its own (null, empty, or holding "<<").
    const char* starts[] = {nullptr, "", "<<"};
    for (const char* start : starts) {
        const std::string before = start != nullptr ? start : "";
        SCOPED_TRACE(start != nullptr ? "\"" + before + "\"" : "null");
        FileValue v(open(bytes));
        const std::string expected[] = {head, std::string("ab\0cdef", 7), "", "last"};
        for (const std::string& line : expected) {
            VunString text(start);
            const int64_t r = v.Read(VunString("\n"), text);
            EXPECT_EQ(r, int64_t(before.size() + line.size()));
            ASSERT_FALSE(text.isNull());
            EXPECT_EQ(std::string(text.cs(), size_t(text.length())), before + line);
        }
        VunString after(start);
        EXPECT_EQ(v.Read(VunString("\n"), after), -1);
        v.Close();
    }
    // A delimiter longer than any fixed hold.
    const std::string longDelimiter(3000, '-');
    FileValue d(open("a" + longDelimiter + "b"));
    EXPECT_EQ(lines(d, longDelimiter.c_str()), (std::vector<std::string>{"a", "b"}));
    d.Close();
}

TEST_F(FileValues, ReadByCount) {
    FileValue v(open("abcdefgh"));
    VunString text("");
    EXPECT_EQ(v.Read(text, 5), 5);
    EXPECT_STREQ(text.cs(), "abcde");
    VunString rest("");
    EXPECT_EQ(v.Read(rest, 5), 3);
    EXPECT_STREQ(rest.cs(), "fgh");
    VunString none("");
    EXPECT_EQ(v.Read(none, 5), -1);
    EXPECT_EQ(v.Read(none, 0), -1);
    EXPECT_EQ(v.Read(none, -3), -1);
    v.Close();
}

TEST_F(FileValues, SeekAndPosition) {
    FileValue v(open("a\nb\nc"));
    EXPECT_EQ(v.Seek(3, FileValue::kToLine), 4);
    VunString text("");
    EXPECT_EQ(v.Read(VunString("\n"), text), 1);
    EXPECT_STREQ(text.cs(), "c");
    EXPECT_EQ(v.Seek(1, FileValue::kToLine), 0);
    EXPECT_EQ(v.Seek(9, FileValue::kToLine), -1);
    EXPECT_EQ(sink_.text, "Seek: string not found");
    EXPECT_EQ(v.Seek(0, FileValue::kFromEnd), 5);
    EXPECT_EQ(v.Seek(-2, FileValue::kFromEnd), 3);
    EXPECT_EQ(v.Seek(1, FileValue::kFromStart), 1);
    EXPECT_EQ(v.Position(), 1);
    EXPECT_EQ(v.Length(), 5);
    sink_.text.clear();
    EXPECT_EQ(v.Seek(0, 7), -1);
    EXPECT_EQ(sink_.text.rfind("Seek: I/O Error. ", 0), 0u);
    v.Close();
}

TEST_F(FileValues, WriteLandsAtTheLogicalPosition) {
    FileValue v(open("line1\nline2\nline3\n"));
    VunString text("");
    ASSERT_EQ(v.Read(VunString("\n"), text), 5);
    const int64_t before = v.Position();
    EXPECT_EQ(before, 6);
    EXPECT_EQ(v.Write("XY", 2), 2);
    EXPECT_EQ(v.Position(), before + 2);
    v.Close();
    EXPECT_EQ(contents(0), "line1\nXYne2\nline3\n");
}

TEST_F(FileValues, CopyTheRestOfAnotherFile) {
    std::string big;
    for (int i = 0; big.size() < 200000; ++i) big += "row " + std::to_string(i) + "\n";
    FileValue source(open(big, O_RDONLY));
    VunString first("");
    ASSERT_EQ(source.Read(VunString("\n"), first), 5);  // "row 0"
    FileValue target(open("head:"));
    ASSERT_EQ(target.Seek(0, FileValue::kFromEnd), 5);
    const int64_t copied = target.Write(&source);
    EXPECT_EQ(copied, int64_t(big.size()) - 6);
    source.Close();
    target.Close();
    EXPECT_EQ(contents(1), "head:" + big.substr(6));
}

TEST_F(FileValues, ClosingDatesCopiesAndMessages) {
    FileValue out(1);
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(out.descriptor(), 1);
    EXPECT_NE(fcntl(1, F_GETFD), -1);

    FileValue v(open("abc"));
    Value* date = v.FileDate();
    EXPECT_EQ(date->type(), VTDate);
    delete date;
    VunString text("");
    ASSERT_EQ(v.Read(text, 1), 1);
    Value* copy = v.makeCopy();
    VunString rest("");
    EXPECT_EQ(static_cast<FileValue*>(copy)->Read(rest, 10), 2);
    EXPECT_STREQ(rest.cs(), "bc");
    static_cast<FileValue*>(copy)->Close();
    delete copy;
    EXPECT_STREQ(v.asString(nullptr, nullptr).cs(), "\"private member\"");
    EXPECT_EQ(v.Close(), 0);
    EXPECT_FALSE(v.Opened());

    FileValue closed(-1);
    EXPECT_TRUE(closed.WrongDescriptor("Read"));
    EXPECT_EQ(sink_.text, "Read: bad file descriptor");
    Value* none = closed.FileDate();
    EXPECT_EQ(none->type(), VTNull);
    delete none;
    sink_.text.clear();
    closed.setReportErrors(false);
    EXPECT_TRUE(closed.WrongDescriptor("Read"));
    EXPECT_EQ(closed.Length(), -1);
    EXPECT_EQ(sink_.text, "");

    // A write to a file opened read-only says so.
    FileValue readOnly(open("r", O_RDONLY));
    EXPECT_EQ(readOnly.Write("x", 1), -1);
    EXPECT_EQ(sink_.text, "Write: I/O Error. Bad file descriptor (file may be R/O).");
    readOnly.Close();
}

}  // namespace
