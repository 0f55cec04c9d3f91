// The record-offset index of multi-record files.
#include "base/vunfindex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "io/io_test_files.h"

namespace {

using iotest::str;
using iotest::writeFile;
using Offsets = std::vector<long>;

// Copies the raw start offsets into a vector, which the tests can compare with a literal list.
Offsets offsetsOf(const VunFindex& index) {
    return Offsets(index.data8_.begin(), index.data8_.end());
}

// What the callbacks were told, in order.
std::vector<std::pair<std::string, int>> calls;
// Global because the callback has no argument for a test object. Nothing clears it between tests
// by itself, so a test that causes warnings has to empty it.
std::vector<std::string> warnings;
int cancelAt = -1;  // the "." call (0-based) that cancels, -1 none
// Number of "." calls since the last reset; record compares it with cancelAt.
int dots = 0;

// Returns nonzero, which asks the scan to stop, at just one dot. With cancelAt 0 that is the first
// one; title and end calls are logged but never cancel.
int record(const char* text, int value) {
    calls.emplace_back(text, value);
    if (std::string(text) == ".") return dots++ == cancelAt ? 1 : 0;
    return 0;
}

int warn(const char* text) {
    warnings.emplace_back(text);
    return 0;
}

// The default -1 can't equal a count that starts at 0, so a plain reset also switches cancelling
// off.
void resetCallbacks(int cancel = -1) {
    calls.clear();
    warnings.clear();
    cancelAt = cancel;
    dots = 0;
}

// An index of `content` in format `format`, kept with its file.
class Indexed {
public:
    // The warning callback is set before buildIndex because warnings arise during the build. The
    // result goes into ok instead of being asserted, since some tests expect a refusal. A
    // maxRecords of -1 means no limit.
    Indexed(const std::string& content, VunFileFormat format, int maxRecords = -1,
            VunProgressCallback progress = nullptr) {
        writeFile(dir / "data", content);
        f = std::fopen((dir / "data").c_str(), "rb");
        index.warnCallback = warn;
        ok = index.buildIndex(format, f, progress, maxRecords);
    }
    // The body runs before the members are destroyed, so the file is closed while its directory
    // object still exists.
    ~Indexed() { std::fclose(f); }
    // A copy would close the same FILE a second time.
    Indexed(const Indexed&) = delete;
    Indexed& operator=(const Indexed&) = delete;

    // Reads from record 0 until readRecord reports the end. An empty index already fails at begin
    // and yields an empty list; a second call starts over.
    std::vector<std::string> records() {
        std::vector<std::string> out;
        if (!index.begin(0)) return out;
        while (index.readRecord()) out.push_back(str(index.record));
        return out;
    }

    // Declared first and so destroyed last, after the index.
    iotest::TempDir dir;
    FILE* f = nullptr;
    VunFindex index;
    bool ok = false;
};

using Texts = std::vector<std::string>;

// A FASTA record runs from a ">" at a line start to the next one, so leading junk belongs to no
// record. An SD record ends with its "$$$$" line including trailing blanks: 8, 13 and 8 bytes make
// the total of 29. "ID  X" with two blanks starts no SWISS-PROT record.
TEST(VunFindex, RecordsOfEachPatternFormat) {
    struct Row {
        VunFileFormat format;
        std::string content;
        Texts records;
        // End position of the last record. It equals the file size here, even for the text without
        // entries, where it is 11.
        long total;
    } rows[] = {
        {FormatFasta, ">a\nAC\n>b\nGT\n", {">a\nAC\n", ">b\nGT\n"}, 12},
        {FormatFasta, "junk\n>a\nAC\n>b", {">a\nAC\n", ">b"}, 13},
        {FormatFasta, "no entries\n", {}, 11},
        {FormatSwissProt,
         "ID   P1\nSQ\n//\nID   P2\n//\n",
         {"ID   P1\nSQ\n//\n", "ID   P2\n//\n"},
         25},
        {FormatSwissProt, "ID  X\nID   Y\n", {"ID   Y\n"}, 13},
        {FormatGenBank, "LOCUS a\n//\nLOCUS b\n//\n", {"LOCUS a\n//\n", "LOCUS b\n//\n"}, 22},
        {FormatMmcif, "data_1\n_x 1\ndata_2\n", {"data_1\n_x 1\n", "data_2\n"}, 19},
        {FormatSmiles, "C\nCC\nCCC\n", {"C\n", "CC\n", "CCC\n"}, 9},
        {FormatSdf,
         "m1\n$$$$\nm2\nx\n$$$$ \t\r\nm3\n$$$$\n",
         {"m1\n$$$$\n", "m2\nx\n$$$$ \t\r\n", "m3\n$$$$\n"},
         29},
        {FormatCsv, "a,b\n1,2\n", {"a,b\n", "1,2\n"}, 8},
        {FormatCsvWithHeader, "a,b\n1,2", {"a,b\n", "1,2"}, 7},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.content);
        Indexed x(r.content, r.format);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(x.records(), r.records);
        EXPECT_EQ(x.index.total, r.total);
        EXPECT_TRUE(warnings.empty() || r.format == FormatSmiles);
        // The list outlives the row, and the check above would otherwise see warnings of an
        // earlier one.
        warnings.clear();
    }
}

// Walks the format numbers from FormatSwissProt to FormatCsvWithHeader, so it relies on each
// number in between being an indexable format. An empty file is a success with no records, not a
// failure.
TEST(VunFindex, AnEmptyFileGivesAnEmptyIndexInEveryFormat) {
    for (int format = FormatSwissProt; format <= FormatCsvWithHeader; ++format) {
        SCOPED_TRACE(format);
        Indexed x("", static_cast<VunFileFormat>(format));
        EXPECT_TRUE(x.ok);
        EXPECT_EQ(x.index.recordCount(), 0);
        EXPECT_EQ(x.index.total, 0);
        EXPECT_FALSE(x.index.begin(0));
        EXPECT_FALSE(x.index.readRecord());
    }
}

TEST(VunFindex, OtherFormatsAndEmptySeparatorsAreRefused) {
    for (VunFileFormat format : {FormatUnknown, FormatKml, static_cast<VunFileFormat>(50)}) {
        Indexed x(">a\n", format);
        EXPECT_FALSE(x.ok);
    }
    iotest::TempDir dir;
    writeFile(dir / "f", "abc\n");
    FILE* f = std::fopen((dir / "f").c_str(), "rb");
    VunFindex index;
    // Without any separator text there is nothing to search for, so the call fails instead of
    // returning an empty index.
    EXPECT_FALSE(index.makePatternIndex(f, "", "", nullptr, -1, ""));
    // With head "b" and tail "a" a record starts where "b" directly follows "a". The offset is
    // that of the head, 1 in "abc", not that of the tail before it.
    EXPECT_TRUE(index.makePatternIndex(f, "b", "a", nullptr, -1, ""));
    EXPECT_EQ(offsetsOf(index), Offsets({1}));
    std::fclose(f);
}

TEST(VunFindex, ASeparatorSplitAcrossTwoBlocksIsFound) {
    // The newline is the last byte of the first block, ">" the first of
    // the second.
    std::string content = ">a\n" + std::string(65532, 'A') + "\n>b\nC\n";
    // 3 + 65532 bytes come before this newline. The two checks guard that sum: with one byte more
    // or less the separator would lie within a single block and the test would prove nothing.
    ASSERT_EQ(content[65535], '\n');
    ASSERT_EQ(content[65536], '>');
    Indexed x(content, FormatFasta);
    ASSERT_TRUE(x.ok);
    EXPECT_EQ(offsetsOf(x.index), Offsets({0, 65536}));
    EXPECT_EQ(x.index.total, static_cast<long>(content.size()));
}

TEST(VunFindex, AnSdSkipRunAcrossTwoBlocks) {
    // "$$$$" ends at byte 65530; its blanks run on into the second block.
    std::string content = "m1\n" + std::string(65523, 'x') + "\n$$$$";
    // 3 + 65523 + 5 bytes. Of the ten blanks added next, five still fit into the first block of
    // 65536 bytes and five fall into the second.
    ASSERT_EQ(content.size(), 65531u);
    content += std::string(10, ' ') + "\nm2\n$$$$\n";
    Indexed x(content, FormatSdf);
    ASSERT_TRUE(x.ok);
    // The second record starts after the blanks and their newline: 65531 + 10 + 1 = 65542.
    EXPECT_EQ(offsetsOf(x.index), Offsets({0, 65542}));
    EXPECT_EQ(x.records().back(), "m2\n$$$$\n");
}

TEST(VunFindex, IncompleteLastRecordsAreDroppedWithAWarning) {
    {
        // "CCC" starts at 5 and has no newline, so it is dropped and the total falls back to 5,
        // the end of "CC". FASTA and CSV, in contrast, keep a last record without a newline.
        Indexed x("C\nCC\nCCC", FormatSmiles);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(offsetsOf(x.index), Offsets({0, 2}));
        EXPECT_EQ(x.index.total, 5);
        EXPECT_EQ(warnings, Texts({"ignoring incomplete last entry number 3 at position 5"}));
    }
    resetCallbacks();
    {
        // The final "$$$$" lacks its newline, which is part of the SD separator, so the record at
        // 8 counts as incomplete.
        Indexed x("m1\n$$$$\nm2\n$$$$", FormatSdf);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(offsetsOf(x.index), Offsets({0}));
        EXPECT_EQ(x.index.total, 8);
        EXPECT_EQ(warnings, Texts({"ignoring incomplete last entry number 2 at position 8"}));
    }
    resetCallbacks();
}

// In closed mode a record needs both its head and its tail. Each complete one has 9 bytes, so two
// give a total of 18; the "<r>2" without a newline is left out and the total stays at 9.
TEST(VunFindex, ClosedRecordsWithAHeadEndWithTheTail) {
    iotest::TempDir dir;
    for (const auto& [content, count] : std::vector<std::pair<std::string, int>>{
             {"<r>1</r>\n<r>2</r>\n", 2}, {"<r>1</r>\n<r>2", 1}}) {
        SCOPED_TRACE(content);
        writeFile(dir / "f", content);
        FILE* f = std::fopen((dir / "f").c_str(), "rb");
        NumVector<long> entries;
        // A starting value that no scan of these texts gives, so a total left unset would show.
        long total = -1;
        EXPECT_TRUE(VunFindex::makeFilePatternIndex(f, "<r>", "\n", &entries, &total, nullptr,
                                                    nullptr, -1, "", true));
        EXPECT_EQ(entries.size(), count);
        EXPECT_EQ(total, count == 2 ? 18 : 9);
        std::fclose(f);
    }
}

TEST(VunFindex, RecordLimits) {
    const std::string fasta = ">1\nA\n>2\nC\n>3\nG\n>4\nT\n>5\nU\n";
    {
        // The scan has to find the third start as well, because that is where the second record
        // ends.
        Indexed x(fasta, FormatFasta, 2);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(offsetsOf(x.index), Offsets({0, 5}));
        EXPECT_EQ(x.index.total, 10);  // the third entry
        EXPECT_EQ(x.records(), Texts({">1\nA\n", ">2\nC\n"}));
    }
    {
        Indexed x(fasta, FormatFasta, 0);
        EXPECT_TRUE(x.ok);
        EXPECT_EQ(x.index.recordCount(), 0);
    }
    const std::string csv = "h1,h2\n1,2\n3,4\n5,6\n";
    {
        // The header line does not count against the limit: two data lines are kept beside it,
        // giving three offsets and the end at 6 + 4 + 4 = 14.
        Indexed x(csv, FormatCsvWithHeader, 2);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(offsetsOf(x.index), Offsets({0, 6, 10}));
        EXPECT_EQ(x.index.total, 14);
    }
    {
        // Without a header the first line is an ordinary record, so the same limit ends one line
        // earlier, at 10.
        Indexed x(csv, FormatCsv, 2);
        EXPECT_EQ(offsetsOf(x.index), Offsets({0, 6}));
        EXPECT_EQ(x.index.total, 10);
    }
    {
        // A limit of zero is valid and differs from -1: it succeeds with no records and a total of
        // 0.
        Indexed x(csv, FormatCsv, 0);
        EXPECT_TRUE(x.ok);
        EXPECT_EQ(x.index.recordCount(), 0);
        EXPECT_EQ(x.index.total, 0);
    }
}

// A quote opens a section only at the start of a field, and newlines inside the section do not end
// the record. In a,"x\ny" the first record therefore has 8 bytes, while the quote in a,b"c follows
// a letter and the line ends at 6. A doubled quote leaves the section open.
TEST(VunFindex, CsvQuoting) {
    struct Row {
        const char* what;
        std::string content;
        Offsets offsets;
    } rows[] = {
        {"quoted newline", "a,\"x\ny\"\nb,c\n", {0, 8}},
        {"doubled quotes", "a,\"x\"\"\ny\"\nb\n", {0, 10}},
        {"quote after a letter", "a,b\"c\nd\n", {0, 6}},
        {"quoted first field of the file", "\"x\ny\",1\n2\n", {0, 8}},
        {"quoted first field of a later line", "1\n\"x\ny\"\n2\n", {0, 2, 8}},
        {"no final newline", "a\nb", {0, 2}},
        {"carriage returns", "a\r\nb\r\n", {0, 3}},
        {"quoted section across two blocks",
         "a,\"" + std::string(65540, 'x') + "\ny\"\nb\n",
         {0, 65547}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Indexed x(r.content, FormatCsv);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(offsetsOf(x.index), r.offsets);
        // Holds for the row without a final newline too, whose last line is kept.
        EXPECT_EQ(x.index.total, static_cast<long>(r.content.size()));
    }
    iotest::TempDir dir;
    writeFile(dir / "semi", "a;\"b\nc\";d\ne\n");
    FILE* f = std::fopen((dir / "semi").c_str(), "rb");
    VunFindex index;
    // The quote counts as the start of a field because it follows the separator given here. The
    // newline inside it is passed over, and the next record starts at 10.
    EXPECT_TRUE(index.buildCsvIndex(f, ';', nullptr, -1));
    EXPECT_EQ(offsetsOf(index), Offsets({0, 10}));
    std::fclose(f);
}

using Calls = std::vector<std::pair<std::string, int>>;

TEST(VunFindex, ProgressOfThePatternScan) {
    const std::string content = ">a\n" + std::string(150000, 'A') + "\n";  // three blocks
    // The call log is global, so leftovers of another test would break the exact comparison below.
    resetCallbacks();
    {
        Indexed x(content, FormatFasta, -1, record);
        EXPECT_TRUE(x.ok);
    }
    // Title with the size in blocks, a dot from the second block on, end.
    EXPECT_EQ(calls, Calls({{"Creating file index", 2}, {".", 2}, {".", 2}, {"\n", -1}}));
    // Cancels at the first dot, after the second block. The pattern scan still sends its end call
    // but leaves an index without records.
    resetCallbacks(0);
    {
        Indexed x(content, FormatFasta, -1, record);
        EXPECT_FALSE(x.ok);
        EXPECT_EQ(x.index.recordCount(), 0);
    }
    EXPECT_EQ(calls, Calls({{"Creating file index", 2}, {".", 2}, {"\n", -1}}));
    resetCallbacks();
}

// Unlike the pattern scan, this one reports a dot after the first block too, so three blocks give
// three dots. Their values stop at the 2 announced in the title.
TEST(VunFindex, ProgressOfTheCsvScan) {
    const std::string content = std::string(150000, 'x') + "\n";
    resetCallbacks();
    {
        Indexed x(content, FormatCsv, -1, record);
        EXPECT_TRUE(x.ok);
    }
    EXPECT_EQ(
        calls,
        Calls({{"Indexing delimited text file", 2}, {".", 1}, {".", 2}, {".", 2}, {"\n", -1}}));
    // Counted from 0, so the second dot cancels.
    resetCallbacks(1);
    {
        Indexed x(content, FormatCsv, -1, record);
        EXPECT_FALSE(x.ok);
        EXPECT_EQ(x.index.recordCount(), 0);
    }
    // A cancelled CSV scan sends no end report.
    EXPECT_EQ(calls, Calls({{"Indexing delimited text file", 2}, {".", 1}, {".", 2}}));
    resetCallbacks();
}

// A file cut short while it is scanned: the bytes read are not its size.
FILE* shrinking = nullptr;
// Cuts the file to 1000 bytes while the scan is running. Clearing the pointer makes it happen
// once, and later dots just let the scan continue.
int shrinkOnFirstDot(const char* text, int) {
    if (std::string(text) == "." && shrinking != nullptr) {
        if (ftruncate(fileno(shrinking), 1000) != 0) return 1;
        shrinking = nullptr;
    }
    return 0;
}

TEST(VunFindex, AFileThatChangesWhileScannedGivesNoIndex) {
    for (VunFileFormat format : {FormatFasta, FormatCsv}) {
        SCOPED_TRACE(format);
        iotest::TempDir dir;
        // Over 200000 bytes take several blocks, so data is still unread when the first dot
        // arrives.
        writeFile(dir / "f", ">a\n" + std::string(200000, 'A') + "\n");
        // Opened for update because ftruncate needs a descriptor with write access.
        FILE* f = std::fopen((dir / "f").c_str(), "r+b");
        shrinking = f;
        VunFindex index;
        EXPECT_FALSE(index.buildIndex(format, f, shrinkOnFirstDot, -1));
        std::fclose(f);
    }
}

TEST(VunFindex, ReadingRecords) {
    Indexed x(">a\nA\n>b\nCC\n>c\nGGG\n", FormatFasta);
    ASSERT_TRUE(x.ok);
    // The records have 5, 6 and 7 bytes, so they start at 0, 5 and 11.
    EXPECT_EQ(x.index.recAbsPos(1), 5);
    EXPECT_EQ(x.index.recPosDiff(1), 6);
    // The last record has no following offset; its length is measured to the total, 18 - 11.
    EXPECT_EQ(x.index.recPosDiff(2), 7);
    EXPECT_FALSE(x.index.readRecord());  // no begin yet
    ASSERT_TRUE(x.index.begin(1));
    EXPECT_TRUE(x.index.readRecord());
    EXPECT_EQ(str(x.index.record), ">b\nCC\n");
    EXPECT_TRUE(x.index.readRecord());
    EXPECT_EQ(str(x.index.record), ">c\nGGG\n");
    // Reading the last record already moves current to -1, which makes the next readRecord fail
    // until begin is called again.
    EXPECT_EQ(x.index.current, -1);
    EXPECT_FALSE(x.index.readRecord());
    EXPECT_FALSE(x.index.begin(3));
    EXPECT_EQ(x.index.current, -1);
}

TEST(VunFindex, RecordsTooLongOrBeyondTheFileAreNotRead) {
    Indexed x(">a\nA\n", FormatFasta);
    // The single record's length is total minus its offset 0, so changing total is enough to fake
    // an impossible length.
    x.index.total = INT_MAX;  // a record of 2147483647 bytes
    ASSERT_TRUE(x.index.begin(0));
    EXPECT_FALSE(x.index.readRecord());
    x.index.total = 100;  // past the end of the 5-byte file
    ASSERT_TRUE(x.index.begin(0));
    EXPECT_FALSE(x.index.readRecord());
    // With the true size back, the same record can be read: the two refusals did no lasting harm
    // to the index.
    x.index.total = 5;
    ASSERT_TRUE(x.index.begin(0));
    EXPECT_TRUE(x.index.readRecord());
}

// The skip text is split at its slash: the part before it is compiled as a pattern for bytes that
// may follow the separator, and the part after it is the fixed ending. sepSkip is the separator
// joined to that ending.
TEST(BufferedRegexMatcher, SkipSpecification) {
    BufferedRegexMatcher m("", "\n$$$$", "[ \\t\\r]*/\\n", 3);
    EXPECT_EQ(str(m.sep), "\n$$$$");
    EXPECT_EQ(str(m.sepSkip), "\n$$$$\n");
    EXPECT_EQ(str(m.skipPostfix), "\n");
    EXPECT_TRUE(m.skiprx.isCompiled());
    m.search("\n$$$$\nx\n$$$$  \ny\n$$$$ ", 0);
    // The second separator stands at 7 but is noted at 9, moved on by its two blanks. Adding the
    // six bytes of sepSkip then gives the next record's start, 15, just as 0 + 6 does for the
    // first.
    EXPECT_EQ(Offsets(m.offsets.begin(), m.offsets.end()), Offsets({0, 9}));
    // The last "$$$$ " has no newline yet, so the match stays open until more text arrives.
    EXPECT_TRUE(m.pending);
    // Without a skip text no pattern is compiled and sepSkip is just the separator.
    BufferedRegexMatcher plain(">", "\n", "", -1);
    EXPECT_FALSE(plain.skiprx.isCompiled());
    EXPECT_EQ(str(plain.sepSkip), "\n");
}

}  // namespace
