// Table files: column headers and rows byte for byte, reading from memory
// and from files, the numeric text setter, and the refusal of damaged
// headers and rows.
#include "variant/idb.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "base/ubinstream.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "variant/column_files.h"
#include "variant/table_samples.h"
#include "variant/variant_samples.h"

namespace {

// The full binary form of `v`, to compare variants by their bytes.
std::string binaryOf(const VunVariant& v) {
    OBinStream o;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so compiles
    // only in functions returning void. A failed write marks the test as failed, and the caller
    // still gets whatever bytes the stream holds.
    EXPECT_TRUE(v.writeBinary(&o));
    return bytesOf(o.data());
}

// A table of a text column "t" and a type-7 column "n".
void addTextAndInt(TableEssence& t) {
    // The table holds its columns as URefPointer elements of cols_, so the objects made with new
    // are not deleted here. Byte offsets in the tests below depend on this order: the text is
    // column 0, the number column 1.
    t.addColumn(new ColumnPack_String(), "t");
    t.addColumn(new ColumnPack(RESS_INT32), "n");
}

// Gives the header without rows, so that tests can alter its bytes or append rows of their own.
VunString headerOf(const TableEssence& t) {
    OBinStream o;
    EXPECT_TRUE(t.writeHeader(&o));
    return o.data();
}

}  // namespace

// E counts the bytes that follow its own eight: 4 for the version, 9 for the text column, 7 for
// the plain one and 4 for the null lists make 24. In a column entry 81 74 is the packed name, one
// byte long, and F9 marks a null text. The type bytes 67 07 stand before E, apart from these
// entries.
TEST(TableEssence, HeaderBytes) {
    TableEssence t;
    addTextAndInt(t);
    EXPECT_EQ(hexBytes(headerOf(t)),
              "19 A9 B7 68 01 00 00 00 02 00 00 00 00 00 00 00 67 07 00 "
              "18 00 00 00 00 00 00 00 "     // E = 24
              "01 00 00 00 "                 // extra-header version
              "02 81 74 00 00 00 00 F9 F9 "  // text column: kind, name, tag, texts
              "01 81 6E 00 00 00 00 "        // plain column: kind, name, tag
              "F9 F9 F9 F9");                // the four lists, null
}

// A row is 4 signature bytes, the 8-byte length L, a mask with one bit for each column that has
// data, then the values in column order. With both columns set the mask is 03 and L is 1 + (4 + 3)
// + 4 = 12: the mask, the text behind its 4-byte length, and the number.
TEST(TableEssence, RowBytes) {
    TableEssence t;
    addTextAndInt(t);
    auto* text = static_cast<ColumnPack_String*>(t.column(0));
    text->setText("abc");
    t.column(1)->setInt(7);
    OBinStream o;
    ASSERT_TRUE(t.writeRow(&o));
    EXPECT_EQ(hexBytes(o.data()),
              "09 A9 B2 78 0C 00 00 00 00 00 00 00 03 03 00 00 00 61 62 63 07 00 00 00");
    // A column without data writes nothing and loses its mask bit: the mask drops from 03 to 02
    // and L from 12 to 5, one byte of mask and four of the number.
    text->hasData_ = false;
    OBinStream nullText;
    ASSERT_TRUE(t.writeRow(&nullText));
    EXPECT_EQ(hexBytes(nullText.data()), "09 A9 B2 78 05 00 00 00 00 00 00 00 02 07 00 00 00");
}

TEST(TableEssence, HeaderAndRowsReadBackFromMemory) {
    const VunString file = sampleTableFile();
    TableEssence in;
    // The one stream serves the header and then the rows, so readHeader must stop exactly at the
    // first row signature for the reads below to work.
    IBinStream bi(file);
    ASSERT_TRUE(in.readHeader(&bi));
    TableEssence expected;
    addEveryColumnKind(expected);
    // Must be fatal: the loops below index both tables with the same i.
    ASSERT_EQ(in.size(), expected.size());
    EXPECT_TRUE(in.isCompatibleWith(expected));
    for (int i = 0; i < in.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(in.column(i)->name().cs(), expected.column(i)->name().cs());
        EXPECT_EQ(in.column(i)->kind(), expected.column(i)->kind());
        EXPECT_EQ(in.column(i)->variantType(), expected.column(i)->variantType());
    }
    // The cast is unchecked and relies on addEveryColumnKind placing a text column at index 11; a
    // new kind added before it shifts this number.
    auto* text = static_cast<ColumnPack_String*>(in.column(11));
    EXPECT_EQ(text->tag_, 77u);
    EXPECT_STREQ(text->headerTextA_.cs(), "first");
    EXPECT_TRUE(text->headerTextB_.isNull());
    EXPECT_EQ(bytesOf(in.extraBits_.asBinString()), bytesOf(expected.extraBits_.asBinString()));
    EXPECT_EQ(in.extraInts_.size(), 2);
    EXPECT_EQ(in.extraInts_[1], -2);
    EXPECT_EQ(in.extraReals_[1], 1e300);
    ASSERT_EQ(in.extraTexts_.size(), 3);
    // A null text and an empty one are different values and must stay so through the file: element
    // 1 is null, element 2 is not.
    EXPECT_TRUE(in.extraTexts_[1].isNull());
    EXPECT_FALSE(in.extraTexts_[2].isNull());
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        ASSERT_TRUE(in.readRow(&bi));
        // The expected table is refilled for each row, while the other one is reused as it stands.
        // Comparing hasData_ as well as the value shows that a column that is null in this row
        // does not keep its state from the row before.
        setSampleRow(expected, r);
        for (int i = 0; i < in.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(in.column(i)->hasData_, expected.column(i)->hasData_);
            EXPECT_EQ(binaryOf(in.column(i)->getAsVariant()),
                      binaryOf(expected.column(i)->getAsVariant()));
        }
    }
    // Three rows use up the stream, and one more read reports failure instead of repeating the
    // last row.
    EXPECT_EQ(bi.bytesLeft(), 0);
    EXPECT_FALSE(in.readRow(&bi));
}

TEST(TableEssence, FloatColumnsKeepTheNearestFloat) {
    TableEssence out;
    out.addColumn(new ColumnPack(RESS_FLOAT), "f");
    out.addColumn(new ColumnPack(RESS_DOUBLE), "d");
    out.column(0)->setReal(0.1);
    out.column(1)->setReal(0.1);
    OBinStream o;
    ASSERT_TRUE(out.writeHeader(&o));
    ASSERT_TRUE(out.writeRow(&o));
    BytesFile f(o.data());
    TableEssence in;
    ASSERT_TRUE(in.readHeader(f.file()));
    VunString buffer;
    bool ok = false;
    ASSERT_TRUE(in.readNextRow(f.file(), &ok, buffer));
    // 0.1 has no exact binary form, and the nearest float, about 0.1000000015, differs from the
    // nearest double. The float column must return the former widened to double, the double column
    // the latter unchanged.
    EXPECT_EQ(in.column(0)->realValue(), double(0.1f));
    EXPECT_NE(in.column(0)->realValue(), 0.1);
    EXPECT_EQ(in.column(1)->realValue(), 0.1);
}

TEST(TableEssence, DateMapAndCollectionColumnsRoundTripThroughAFile) {
    const VunString file = sampleTableFile();
    BytesFile f(file);
    TableEssence in;
    ASSERT_TRUE(in.readHeader(f.file()));
    TableEssence expected;
    addEveryColumnKind(expected);
    VunString buffer;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "after the header" : "after begin");
        if (pass == 1) {
            // The first pass has left the file at its end, so begin has to return to the first
            // row; the columns read from the header stay in use.
            ASSERT_TRUE(in.begin(f.file()));
        }
        for (int r = 0; r < 3; ++r) {
            bool ok = false;
            ASSERT_TRUE(in.readNextRow(f.file(), &ok, buffer));
            EXPECT_TRUE(ok);
            setSampleRow(expected, r);
            for (int k : {in.findColumnByType(vvDate), in.findColumnByType(vvMap),
                          in.findColumnByType(vvVVector)}) {
                // A type that is not found gives -1, which this stops before it is used as an
                // index.
                ASSERT_GE(k, 12);
                EXPECT_EQ(binaryOf(in.column(k)->getAsVariant()),
                          binaryOf(expected.column(k)->getAsVariant()));
            }
        }
        bool ok = false;
        // The return value alone does not tell the end of the file from damage: at the end the
        // call returns false but leaves ok true.
        EXPECT_FALSE(in.readNextRow(f.file(), &ok, buffer));
        EXPECT_TRUE(ok);
    }
}

TEST(TableEssence, IndexOfRows) {
    const VunString file = sampleTableFile();
    BytesFile f(file);
    TableEssence in;
    // The index needs no readHeader before it; createIndex works from the file on a fresh table.
    ASSERT_TRUE(in.createIndex(f.file(), nullptr));
    ASSERT_EQ(in.findex().recordCount(), 3);
    EXPECT_EQ(in.findex().total, long(file.length()));
    TableEssence fromMemory;
    IBinStream bi(file);
    ASSERT_TRUE(fromMemory.readHeader(&bi));
    // The first record begins where the header ends, so the position at which a separate read of
    // the header stops in memory serves as the expected offset.
    EXPECT_EQ(in.findex().recAbsPos(0), bi.nofReadBytes());
}

TEST(TableEssence, ExtraHeaderSize) {
    TableEssence t;
    addTextAndInt(t);
    const std::string header = bytesOf(headerOf(t));
    // Offset of the lowest byte of E, which in HeaderBytes follows 19 other bytes. It belongs to
    // the table of addTextAndInt; other columns can move it.
    const size_t eAt = 19;
    struct Case {
        const char* what;
        unsigned char e;
        std::string appended;
        bool ok;
    } cases[] = {{"exact", 24, "", true},
                 {"longer, unknown fields skipped", 27, "\x01\x02\x03", true},
                 {"one past the data", 25, "", false},
                 {"shorter than its fields", 23, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = header + c.appended;
        // E is little-endian and its upper seven bytes are zero here, so changing one byte is
        // enough. With 27 the three appended bytes count as part of the extra header; with 25 it
        // claims one byte that is not there; with 23 it cuts off the last of the four lists.
        s[eAt] = char(c.e);
        TableEssence in;
        IBinStream bi(s.data(), long(s.size()));
        EXPECT_EQ(in.readHeader(&bi), c.ok);
        if (c.ok) {
            // Nothing may be left over: in the case of 27 this shows that the unknown bytes were
            // skipped and not left to be taken for a row.
            EXPECT_EQ(bi.bytesLeft(), 0);
        }
        BytesFile f(s.data(), long(s.size()));
        TableEssence fromFile;
        EXPECT_EQ(fromFile.readHeader(f.file()), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::ftell(f.file()), long(s.size()));
        }
    }
    // E at the limit of the format is refused before anything is read.
    std::string huge = header;
    // All eight bytes are replaced, giving 2^31 - 1 against the 24 bytes that really follow.
    huge.replace(eAt, 8, std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 8));
    BytesFile f(huge.data(), long(huge.size()));
    TableEssence in;
    EXPECT_FALSE(in.readHeader(f.file()));
    EXPECT_FALSE(in.begin(f.file()));
}

TEST(TableEssence, ColumnHeadersThatCannotBeRead) {
    // Each entry is the kind byte, the packed name and a 4-byte tag, then two texts for kind 2, or
    // for kind 3 four more bytes that start with the variant type. The storage type comes from
    // outside the entry and has to suit the kind: the same text entry is accepted over
    // RESS_VARSTR4 and refused over RESS_VARSTR1.
    struct Case {
        const char* what;
        RESS_FIELD_TYPE type;
        const char* header;
        bool ok;
    } cases[] = {
        {"text column", RESS_VARSTR4, "02 81 74 00 00 00 00 F9 F9", true},
        {"text column over type 101", RESS_VARSTR1, "02 81 74 00 00 00 00 F9 F9", false},
        {"variant column", RESS_VARSTR4, "03 F9 00 00 00 00 1C 00 01 00", true},
        {"variant type 32", RESS_VARSTR4, "03 F9 00 00 00 00 20 00 01 00", false},
        {"variant type Enum", RESS_VARSTR4, "03 F9 00 00 00 00 12 00 01 00", false},
        {"variant type Color", RESS_VARSTR4, "03 F9 00 00 00 00 18 00 01 00", false},
        {"variant column over type 7", RESS_INT32, "03 F9 00 00 00 00 1C 00 01 00", false},
        {"plain column", RESS_INT32, "01 F9 05 00 00 00", true},
        {"kind 0", RESS_INT32, "00 F9 05 00 00 00", false},
        {"kind 4", RESS_VARSTR4, "04 F9 00 00 00 00 F9 F9", false},
        {"kind 255", RESS_VARSTR4, "FF F9 00 00 00 00 F9 F9", false},
        {"no kind byte", RESS_INT32, "", false},
        {"cut tag", RESS_INT32, "01 F9 05 00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VunString bytes = hexToBytes(c.header);
        IBinStream bi(bytes);
        URefPointer<ColumnPack> cp = ColumnPack::createFromBinary(&bi, c.type);
        // Refusal is reported as a null pointer, so callers have to test the result before using
        // it.
        EXPECT_EQ(cp.notNull(), c.ok);
        if (c.ok) {
            EXPECT_EQ(bi.bytesLeft(), 0);
        }
    }
}

TEST(ColumnPack, DamagedVariantDataGivesNull) {
    ColumnPack_Object column(vvString, 1);
    ASSERT_TRUE(column.setValue(VunVariant("ab")));
    EXPECT_STREQ(column.getAsVariant().atString().cs(), "ab");
    const VunString good = column.dataBuf_;
    // The literal with \x85 is split in two because a and b are hex digits and would otherwise be
    // read as part of the escape. Its first byte announces five bytes of text where two follow.
    struct Case {
        const char* what;
        VunString data;
    } cases[] = {{"a byte left over", good + "x"},
                 {"cut", good.mid(0, good.length() - 1)},
                 {"length past the data", VunString("\x85"
                                                    "ab",
                                                    3)},
                 {"empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        column.dataBuf_ = c.data;
        // Length and buffer are changed together, since writeValue checks that they agree. That
        // leaves the content as the sole damage, and getAsVariant answers it with a null variant.
        column.dataLen_ = Word64(c.data.length());
        EXPECT_EQ(column.getAsVariant().type(), vvNull);
    }
}

// The given length bounds the text, not its terminator: "12x" is refused with length 3 and gives
// 12 with length 2. The largest unsigned 64-bit number is accepted, but its variant shows the same
// bits as signed, hence -1.
TEST(ColumnPack, SetValueFromString) {
    struct Case {
        RESS_FIELD_TYPE type;
        const char* text;
        Word64 length;
        bool ok;
        const char* value;  // the variant text after the call, "" for none
    } cases[] = {
        {RESS_INT32, "12x", 3, false, ""},
        {RESS_INT32, "12x", 2, true, "12"},
        {RESS_INT32, "", 0, false, ""},
        {RESS_INT32, nullptr, 0, true, ""},
        {RESS_INT32, "-5", 2, true, "-5"},
        {RESS_INT8, "1234", 2, true, "12"},
        {RESS_UINT64, "18446744073709551615", 20, true, "-1"},
        {RESS_DOUBLE, "2.5e3", 5, true, "2500"},
        {RESS_FLOAT, "0.25", 4, true, "0.25"},
        {RESS_DOUBLE, "1e", 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " " + std::to_string(c.length));
        for (bool before : {false, true}) {
            ColumnPack cp(c.type);
            cp.hasData_ = before;
            EXPECT_EQ(cp.setValueFromString(c.length, c.text), c.ok);
            // Only a successful call with a text sets the flag. A refused text, or a null one of
            // length 0, leaves it as it was, which is why each case runs with both starting
            // states.
            EXPECT_EQ(cp.hasData_, before || (c.ok && c.text != nullptr));
            if (c.ok && c.text != nullptr) {
                const VunVariant v = cp.getAsVariant();
                EXPECT_STREQ(v.toString(nullptr).cs(), c.value);
            }
        }
    }
}

// Each reader accepts a few storage types and refuses others even when enough bytes are present:
// readValueInt takes the signed types up to 32 bits but not RESS_INT64 or RESS_UINT8, and
// readValueDouble takes the two real types but not RESS_INT32. Bytes are little-endian, so FE FF
// as a signed 16-bit number is 65534 - 65536 = -2.
TEST(ColumnPack, ReadsOfSignedAndRealValues) {
    struct Case {
        RESS_FIELD_TYPE type;
        bool isInt;
        const char* bytes;
        bool ok;
        double value;
    } cases[] = {{RESS_INT8, true, "FE", true, -2},
                 {RESS_INT16, true, "FE FF", true, -2},
                 {RESS_INT32, true, "FE FF FF 7F", true, 2147483646},
                 {RESS_INT32, true, "FE FF FF", false, 0},
                 {RESS_INT64, true, "FE FF FF FF FF FF FF FF", false, 0},
                 {RESS_UINT8, true, "FE", false, 0},
                 {RESS_FLOAT, false, "00 00 80 BF", true, -1.0},
                 {RESS_DOUBLE, false, "00 00 00 00 00 00 F0 3F", true, 1.0},
                 {RESS_DOUBLE, false, "00 00 00 00 00 00 F0", false, 0},
                 {RESS_INT32, false, "00 00 80 3F", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(RawEssence::fieldTypeAsString(c.type).cs()) + " " + c.bytes);
        const VunString bytes = hexToBytes(c.bytes);
        ColumnPack cp(c.type);
        IBinStream bi(bytes);
        bool ok = false;
        double got = 0;
        if (c.isInt) {
            int v = 0;
            ok = cp.readValueInt(&bi, &v);
            got = v;
        } else {
            ok = cp.readValueDouble(&bi, &got);
        }
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(got, c.value);
        }
        // These reads hand the value to the caller and do not mark the column itself as holding
        // data.
        EXPECT_FALSE(cp.hasData_);
    }
}

TEST(TableEssence, FindColumns) {
    TableEssence t;
    t.addColumn(new ColumnPack(RESS_INT32), VunString());
    t.addColumn(new ColumnPack_String(), "");
    t.addColumn(new ColumnPack(RESS_DOUBLE), "x");
    t.addColumn(new ColumnPack_Object(vvDate, 1), "x");
    // A null name and an empty one are looked up as different names, letter case counts, and among
    // equal names the lowest index wins: "x" gives 2 although column 3 has it too.
    EXPECT_EQ(t.findColumnByName(VunString()), 0);
    EXPECT_EQ(t.findColumnByName(""), 1);
    EXPECT_EQ(t.findColumnByName("x"), 2);
    EXPECT_EQ(t.findColumnByName("X"), -1);
    EXPECT_EQ(t.findColumnByType(vvInt), 0);
    EXPECT_EQ(t.findColumnByType(vvString), 1);
    EXPECT_EQ(t.findColumnByType(vvReal), 2);
    EXPECT_EQ(t.findColumnByType(vvDate), 3);
    EXPECT_EQ(t.findColumnByType(vvMap), -1);
    TableEssence onlyNamed;
    onlyNamed.addColumn(new ColumnPack(RESS_INT32), "a");
    EXPECT_EQ(onlyNamed.findColumnByName(""), -1);
    EXPECT_FALSE(TableEssence().hasHeader());
    // Adding columns is enough for hasHeader to be true; no file has been read into this table.
    EXPECT_TRUE(t.hasHeader());
}

TEST(TableEssence, Compatibility) {
    TableEssence a;
    addTextAndInt(a);
    TableEssence b;
    addTextAndInt(b);
    EXPECT_TRUE(a.isCompatibleWith(b));
    TableEssence c;
    c.addColumn(new ColumnPack_Object(vvString, 1), "t");
    c.addColumn(new ColumnPack(RESS_INT32), "n");
    EXPECT_FALSE(a.isCompatibleWith(c));  // same storage, another kind
    // One column against two: a differing number gives a plain false here, not a failed check.
    TableEssence d;
    d.addColumn(new ColumnPack_String(), "t");
    EXPECT_FALSE(a.isCompatibleWith(d));
}

TEST(TableEssence, RowsFromAFileEndOrFail) {
    TableEssence out;
    addTextAndInt(out);
    const VunString header = headerOf(out);
    static_cast<ColumnPack_String*>(out.column(0))->setText("abc");
    out.column(1)->setInt(7);
    OBinStream o;
    ASSERT_TRUE(out.writeRow(&o));
    // The row is 24 bytes: signature at 0, L at 4, mask at 12, text length at 13, text at 17 and
    // number at 20. The cases cut and patch it at these offsets. With a text length of 4 the text
    // would swallow the first byte of the number and leave three bytes for a four-byte value.
    const std::string row = bytesOf(o.data());
    struct Case {
        const char* what;
        // Fewer bytes than a signature count as the end of the rows, so the three stray bytes
        // leave ok true. Once a whole signature is there, any mismatch must clear ok.
        std::string rows;
        bool ok;
    } cases[] = {
        {"no rows", "", true},
        {"stray bytes", std::string("\x09\xA9\xB2", 3), true},
        {"foreign signature", "\x08" + row.substr(1), false},
        {"L past the end", row.substr(0, 4) + std::string("\x0D", 1) + row.substr(5), false},
        {"L at the format limit",
         row.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 8) + row.substr(12),
         false},
        {"L larger than the fields",
         row.substr(0, 4) + "\x0D" + row.substr(5) + std::string(1, '\0'), false},
        {"text length larger", row.substr(0, 13) + "\x04" + row.substr(14), false},
        {"cut row", row.substr(0, row.size() - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The length is passed along because the rows contain zero bytes, at which a C string
        // would end.
        BytesFile f(header + VunString(c.rows.data(), int(c.rows.size())));
        TableEssence in;
        ASSERT_TRUE(in.readHeader(f.file()));
        VunString buffer;
        // Set to the wrong answer first, so that the check below fails if the call does not write
        // ok.
        bool ok = !c.ok;
        EXPECT_FALSE(in.readNextRow(f.file(), &ok, buffer));
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(TableEssence, ColumnsKeptByBeginMustFitTheFile) {
    TableEssence two;
    addTextAndInt(two);
    TableEssence one;
    one.addColumn(new ColumnPack(RESS_INT32), "n");
    one.column(0)->setInt(5);
    OBinStream o;
    ASSERT_TRUE(one.writeHeader(&o));
    ASSERT_TRUE(one.writeRow(&o));
    BytesFile f(o.data());
    // begin succeeds although the file describes a single column, as it does not compare the
    // table's columns with the header. The mismatch shows up when a row is read: taken as text and
    // number, the row 01 05 00 00 00 announces a text of five bytes with none left.
    ASSERT_TRUE(two.begin(f.file()));
    VunString buffer;
    bool ok = true;
    EXPECT_FALSE(two.readNextRow(f.file(), &ok, buffer));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(one.begin(f.file()));
    // Drops the 5 set before writing, so that the value checked below can come from the file
    // alone.
    one.clearRowData();
    ASSERT_TRUE(one.readNextRow(f.file(), &ok, buffer));
    EXPECT_EQ(one.column(0)->intValue(), 5);
}

TEST(TableEssenceDeathTest, MisuseIsAFailedCheck) {
    TableEssence t;
    // EXPECT_DEATH runs its statement in a child process, so the objects here stay unchanged and
    // can be used again afterwards. The patterns name the condition and function of the check, so
    // rewording either one in the library breaks these tests.
    EXPECT_DEATH(t.addColumn(nullptr, "x"), failedCheck("cp", "addColumn"));
    EXPECT_DEATH(t.addColumn(new ColumnPack(RESS_FIXSTR1), "x"),
                 failedCheck("(!RawEssence::isFixedLen(ressType()))", "addTo"));
    ColumnPack_String text;
    EXPECT_DEATH(text.setValueFromString(2, "12"),
                 failedCheck("feature not implemented", "0", "setValueFromString"));
    ColumnPack number(RESS_INT32);
    // Null text is accepted with length 0, as SetValueFromString shows; with any other length it
    // is a caller's error.
    EXPECT_DEATH(number.setValueFromString(2, nullptr), failedCheck("!len", "setValueFromString"));
    ColumnPack_Object object(vvString, 1);
    // The length now says 3 while the buffer is still empty, a state that the writer must not put
    // into a file.
    object.dataLen_ = 3;
    OBinStream o;
    EXPECT_DEATH(object.writeValue(&o),
                 failedCheck("ilength()==dataBuf_.length()", "writeValue_v"));
    TableEssence a;
    addTextAndInt(a);
    TableEssence b;
    addTextAndInt(b);
    // Appending to cols_ directly goes round addColumn and leaves the table inconsistent, which is
    // why the result is a failed check and not the false that Compatibility expects for differing
    // tables.
    b.cols_.append(URefPointer<ColumnPack>(new ColumnPack(RESS_INT8)));
    EXPECT_DEATH(a.isCompatibleWith(b), failedCheck("size()==tess.size()", "isCompatibleWith"));
    // A plain column of a text type has no value to write.
    TableEssence raw;
    raw.addColumn(new ColumnPack(RESS_VARSTR4), "raw");
    // Set by hand because a column without data is skipped by writeRow, and the failing writeValue
    // would not be reached.
    raw.column(0)->hasData_ = true;
    EXPECT_DEATH(raw.writeRow(&o), failedCheck("(cols_[i]->writeValue(bo))", "writeRow"));
}
