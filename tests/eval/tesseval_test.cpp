// Select queries over table files: the bits of the rows, limits, damaged
// files and the names of columns.
#include "eval/tesseval.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/ubinstream.h"
#include "eval_run.h"
#include "variant/column_files.h"
#include "variant/idb.h"

using namespace evaltest;

namespace {

// A table of an int column "x", a text column "s" and a second int column
// also named "x"; row r holds x = r % 2 (null in the rows of `nullRows`),
// s = "row<r>" and the second x = 1 - r % 2.
void addColumns(TableEssence& t) {
    t.addColumn(new ColumnPack(RESS_INT32), "x");
    t.addColumn(new ColumnPack_String(), "s");
    t.addColumn(new ColumnPack(RESS_INT32), "x");
}

// The bytes of such a file of `rows` rows; `rowEnds` receives the offset
// at which each row ends.
VunString tableFile(int rows, std::vector<long>* rowEnds = nullptr,
                    std::vector<int> nullRows = {}) {
    TableEssence t;
    addColumns(t);
    OBinStream o;
    EXPECT_TRUE(t.writeHeader(&o));
    if (rowEnds != nullptr) rowEnds->push_back(o.nofWrittenBytes());
    for (int r = 0; r < rows; ++r) {
        t.clearRowData();
        bool isNull = false;
        for (int n : nullRows) isNull = isNull || n == r;
        if (!isNull) t.column(0)->setInt(r % 2);
        static_cast<ColumnPack_String*>(t.column(1))->setText(VunString("row") + itoa(r));
        t.column(2)->setInt(1 - r % 2);
        EXPECT_TRUE(t.writeRow(&o));
        if (rowEnds != nullptr) rowEnds->push_back(o.nofWrittenBytes());
    }
    return o.data();
}

std::string bits(const VunBitSet& b) {
    if (b.isNull()) return "<null>";
    std::string out;
    for (int i = 0; i < b.size(); ++i) out += b.at(i) ? '1' : '0';
    return out;
}

// The query `expression` over the file of `bytes` with `limit`.
std::string query(const VunString& bytes, const char* expression, int limit) {
    BytesFile f(bytes);
    TableEssence t;
    if (!t.readHeader(f.file())) return "<no header>";
    TessEval eval(&t);
    if (!eval.setExpression(expression)) return "<parse: " + shown(eval.errorText()) + ">";
    return bits(eval.runSelectQuery(f.file(), limit));
}

}  // namespace

TEST(SelectQuery, BitsPerRowAndLimits) {
    const VunString five = tableFile(5);
    const struct {
        const char* expression;
        int limit;
        const char* bits;
    } rows[] = {
        {"x == 1", -1, "01010"},
        {"x == 1", 1, "01"},
        {"x == 1", 2, "0101"},
        {"x == 1", 0, ""},
        {"x == 1", 99, "01010"},
        {"s ~$ '3'", -1, "00010"},
        {"s in {'row0', 'row4'}", -1, "10001"},
        {"x + 1 == 2 & Nof(s) == 4", -1, "01010"},
        {"nosuch", -1, "00000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.expression) + " limit " + std::to_string(row.limit));
        EXPECT_EQ(query(five, row.expression, row.limit), row.bits);
    }
    // No rows: an empty set, not the null one.
    EXPECT_EQ(query(tableFile(0), "x == 1", -1), "");
}

TEST(SelectQuery, TheQueryRunsAgainOnTheSameFile) {
    BytesFile f(tableFile(5));
    TableEssence t;
    ASSERT_TRUE(t.readHeader(f.file()));
    TessEval eval(&t);
    ASSERT_TRUE(eval.setExpression("x == 0"));
    EXPECT_EQ(bits(eval.runSelectQuery(f.file(), -1)), "10101");
    EXPECT_EQ(bits(eval.runSelectQuery(f.file(), 2)), "101");
}

TEST(SelectQuery, NullColumnsReadAsNull) {
    const VunString file = tableFile(3, nullptr, {1});
    BytesFile f(file);
    TableEssence t;
    ASSERT_TRUE(t.readHeader(f.file()));
    TessEval eval(&t);
    ASSERT_TRUE(eval.setExpression("x"));
    VunString buffer;
    bool ok = false;
    const char* expected[] = {"0", "null", "0"};
    for (const char* text : expected) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(t.readNextRow(f.file(), &ok, buffer));
        EXPECT_EQ(shown(eval.eval().toEvalString(nullptr)), text);
    }
}

TEST(SelectQuery, CutFiles) {
    std::vector<long> ends;
    const VunString file = tableFile(5, &ends);
    const long third = ends[2];  // where the third row starts
    // Cut after the row's signature and length: a damaged row, no result.
    EXPECT_EQ(query(VunString(file.cs(), int(third + 12)), "x == 1", -1), "<null>");
    // Cut within those 12 bytes: the end of the file after two rows.
    EXPECT_EQ(query(VunString(file.cs(), int(third + 5)), "x == 1", -1), "01");
    EXPECT_EQ(query(VunString(file.cs(), int(third)), "x == 1", -1), "01");
}

TEST(SelectQuery, TheFirstOfTwoColumnsOfOneNameAnswers) {
    TableEssence t;
    addColumns(t);
    TessEval eval(&t);
    VunVariantType type = vvNull;
    EXPECT_EQ(eval.funcHash("x", 0, type), 0);
    EXPECT_EQ(type, vvInt);
    type = vvNull;
    EXPECT_EQ(eval.funcHash("s", 0, type), 1);
    EXPECT_EQ(type, vvString);
    type = vvReal;
    EXPECT_EQ(eval.funcHash("y", 0, type), -2);
    EXPECT_EQ(type, vvReal);
    EXPECT_EQ(query(tableFile(5), "x == 1", -1), "01010");
}

// A column numbered 2^20 or beyond cannot be addressed by the evaluator:
// its name stays unknown instead of ending the process.
TEST(SelectQuery, ColumnsBeyondTheEvaluatorsRangeAreUnknownNames) {
    TableEssence t;
    URefPointer<ColumnPack> filler(new ColumnPack(RESS_INT32));
    filler->name_ = "filler";
    for (int i = 0; i < EVAL_BUILTIN_START - 1; ++i) t.cols_.append(filler);
    URefPointer<ColumnPack> last(new ColumnPack(RESS_INT32));
    last->name_ = "last";
    t.cols_.append(last);
    URefPointer<ColumnPack> beyond(new ColumnPack(RESS_INT32));
    beyond->name_ = "beyond";
    t.cols_.append(beyond);
    ASSERT_EQ(t.size(), EVAL_BUILTIN_START + 1);

    TessEval eval(&t);
    VunVariantType type = vvNull;
    EXPECT_EQ(eval.funcHash("last", 0, type), EVAL_BUILTIN_START - 1);
    EXPECT_EQ(eval.funcHash("beyond", 0, type), -2);
    ASSERT_TRUE(eval.setExpression("beyond == 1"));
    VunVariant v;
    VunString error;
    EXPECT_FALSE(eval.eval(v, &error));
    EXPECT_EQ(shown(error), "unknown identifier 'beyond'");
    ASSERT_TRUE(eval.setExpression("last"));
    last->setInt(7);
    EXPECT_EQ(eval.eval().atInt(), 7);
}

// Queries over every cut of a good file and over seeded byte flips: a
// result or the null set, never a crash.
TEST(SelectQuery, DamagedFilesFailCleanly) {
    const std::string good = bytesOf(tableFile(5));
    auto runOne = [](const std::string& bytes) {
        BytesFile f(bytes.data(), long(bytes.size()));
        TableEssence t;
        if (!t.readHeader(f.file()) || !t.hasHeader()) return;
        TessEval eval(&t);
        if (!eval.setExpression("x == 1 | s ~^ 'row'")) return;
        eval.runSelectQuery(f.file(), -1);
    };
    for (size_t len = 0; len <= good.size(); ++len) runOne(good.substr(0, len));
    std::mt19937 gen(20261218);
    for (int round = 0; round < 300; ++round) {
        std::string s = good;
        const int flips = 1 + int(gen() % 3);
        for (int f = 0; f < flips; ++f) s[gen() % s.size()] = char(gen());
        runOne(s);
    }
}
