// RawEssence: the file and row headers byte for byte, the read codes, and
// the index of row offsets.
#include "variant/ress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ubinstream.h"
#include "base/vunfindex.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"
#include "variant/column_files.h"
#include "variant/variant_samples.h"

namespace {

// The header of `ress` followed by an extra header of `extra` bytes 0xEE.
VunString fileHeader(const RawEssence& ress, int extra = 0) {
    // writeHeader stops before the length of the extra header, so the helper adds that 8-byte
    // field itself, even when it is 0. With `extra` 2 the result ends in 02 00 00 00 00 00 00 00
    // EE EE.
    OBinStream o;
    EXPECT_TRUE(ress.writeHeader(&o));
    o.write8(long(extra));
    for (int i = 0; i < extra; ++i) o.write1(static_cast<unsigned char>(0xEE));
    return o.data();
}

// A row of `ress` whose columns listed in `nulls` are null and whose
// variable-length columns hold `varLen` bytes; the body is bytes 0xAB.
VunString row(RawEssence& ress, const std::vector<int>& nulls, Word64 varLen = 0) {
    // newRow starts from a row without nulls, so one schema object can make several rows in turn.
    // The nulls must be set before the lengths, because the loop below picks its columns by
    // isActual.
    ress.newRow();
    for (int i : nulls) ress.setNull(i);
    // Null variable-length columns are passed over: such a column takes neither a length field nor
    // data in the row.
    for (int i = 0; i < ress.size(); ++i)
        if (RawEssence::isVarLen(ress.fieldType(i)) && ress.isActual(i))
            ress.setVarColumnLen(i, varLen);
    OBinStream o;
    EXPECT_TRUE(ress.writeRowHeader(&o));
    // curRowLen counts the column data only. The signature, L, the presence bytes and the length
    // fields come from writeRowHeader, so both together give a complete row.
    for (Word64 k = 0; k < ress.curRowLen(); ++k) o.write1(static_cast<unsigned char>(0xAB));
    return o.data();
}

RawEssence schemaOf(const std::vector<RESS_FIELD_TYPE>& types, bool canBeNull = true) {
    RawEssence ress;
    for (RESS_FIELD_TYPE t : types) ress.addColumn(t, canBeNull);
    return ress;
}

// Both reads share one stream: readHeaderBody goes on where readSignature stopped and is not tried
// after a nonzero code. 0 means that the whole header was read. `extra` takes the length of the
// extra header, whose bytes stay in the stream.
int readWholeHeader(RawEssence& ress, const VunString& bytes, Word64* extra = nullptr) {
    IBinStream in(bytes);
    if (const int code = ress.readSignature(&in)) return code;
    return ress.readHeaderBody(&in, extra);
}

}  // namespace

TEST(RawEssence, ZeroColumnsHaveA24ByteHeaderAnd12ByteRows) {
    RawEssence ress;
    const VunString header = fileHeader(ress);
    // 4 bytes of signature, 4 of version 1, 8 of column count 0 and 8 of extra header length 0
    // make 24. The numbers are stored low byte first.
    EXPECT_EQ(hexBytes(header),
              "19 A9 B7 68 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    const VunString r = row(ress, {});
    // The signature is followed by the 8-byte L, the count of bytes after these 12. Without
    // columns there is no presence byte either, so L is 0.
    EXPECT_EQ(hexBytes(r), "09 A9 B2 78 00 00 00 00 00 00 00 00");
    EXPECT_EQ(ress.rowBodySize(), 0u);
    EXPECT_EQ(ress.rowHeaderSize(), 12u);
}

TEST(RawEssence, PresenceBytesCountTheNullableColumnsOnly) {
    struct Case {
        int columns;
        bool canBeNull;
        // There is one bit for each nullable column, rounded up to whole bytes: 8 columns fit in 1
        // byte, 9 need 2 and 17 need 3. Without nullable columns the bytes are left out.
        Word64 presence;
    } cases[] = {{9, true, 2}, {9, false, 0}, {8, true, 1}, {1, true, 1}, {17, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + (c.canBeNull ? " nullable" : " never-null"));
        RawEssence ress =
            schemaOf(std::vector<RESS_FIELD_TYPE>(size_t(c.columns), RESS_INT8), c.canBeNull);
        const VunString r = row(ress, {});
        EXPECT_EQ(ress.rowHeaderSize(), 12 + c.presence);
        // rowHeaderSize and rowBodySize both count the presence bytes, so their sum is not the
        // length of the row. For 9 nullable one-byte columns the header is 14, the body 2 + 9 = 11
        // and the row 12 + 11 = 23 bytes.
        EXPECT_EQ(ress.rowBodySize(), c.presence + Word64(c.columns));
        EXPECT_EQ(Word64(r.length()), 12 + ress.rowBodySize());
    }
}

TEST(RawEssence, PresenceBitsSkipNeverNullColumns) {
    RawEssence ress;
    ress.addColumn(RESS_INT32, false);
    ress.addColumn(RESS_INT16, true);
    ress.addColumn(RESS_DOUBLE, true);
    ress.addColumn(RESS_UINT8, false);
    // After the type codes 07 06 0A 01 comes one bit per column, set where the column is never
    // null: columns 0 and 3 give 1 + 8 = 09.
    EXPECT_EQ(hexBytes(fileHeader(ress)),
              "19 A9 B7 68 01 00 00 00 04 00 00 00 00 00 00 00 07 06 0A 01 09 "
              "00 00 00 00 00 00 00 00");
    // Column 2 null: the nullable columns 1 and 2 give the bits 1 and 0.
    const VunString r = row(ress, {2});
    // L is 8: one presence byte, 4 bytes for column 0, 2 for column 1 and 1 for column 3. The null
    // double adds nothing.
    EXPECT_EQ(hexBytes(r), "09 A9 B2 78 08 00 00 00 00 00 00 00 01 AB AB AB AB AB AB AB");
}

TEST(RawEssence, VariableLengthFieldsStoreTheirLengthsInTheirWidth) {
    struct Case {
        RESS_FIELD_TYPE type;
        Word64 length;
        const char* lengthBytes;
    } cases[] = {{RESS_VARSTR1, 255, "FF"},
                 {RESS_VARSTR2, 300, "2C 01"},
                 {RESS_VARSTR4, 70000, "70 11 01 00"},
                 {RESS_VARSTR8, 3, "03 00 00 00 00 00 00 00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(RawEssence::fieldTypeAsString(c.type).cs());
        RawEssence ress = schemaOf({c.type});
        const VunString r = row(ress, {}, c.length);
        const std::string hex = hexBytes(r);
        const int width = RawEssence::dfieldLenLen(c.type);
        // The hex text has three characters a byte, so offset 39 is byte 13, just behind the 12
        // fixed bytes and the presence byte. The length is stored low byte first: 300 is 0x012C
        // and gives 2C 01.
        EXPECT_EQ(hex.substr(39, size_t(3 * width - 1)), c.lengthBytes);
        EXPECT_EQ(ress.rowBodySize(), 1 + Word64(width) + c.length);
    }
    // A null variable-length column has no length field.
    RawEssence ress = schemaOf({RESS_VARSTR1, RESS_INT8});
    // L is 2, the presence byte and the one-byte integer. Presence 02 has bit 0 clear for the null
    // column and bit 1 set for column 1.
    EXPECT_EQ(hexBytes(row(ress, {0})), "09 A9 B2 78 02 00 00 00 00 00 00 00 02 AB");
}

TEST(RawEssence, FieldTexts) {
    RawEssence ress;
    ress.addColumn(RESS_UINT32, false);
    ress.addFixedColumn(RESS_FIXSTR1, 20);
    ress.addColumn(RESS_VARSTR4, true);
    ress.addFixedColumn(RESS_FIXSTR8, 7);
    ress.addColumn(RESS_DOUBLE, true);
    // An exclamation mark stands for a never-null column. Brackets hold the length of a
    // fixed-length text, or a question mark where the length varies by row.
    const char* expected[] = {"!uint4", "string1[20]", "vstring4[?]", "string8[7]", "float8"};
    for (int i = 0; i < ress.size(); ++i) EXPECT_STREQ(ress.fieldAsString(i).cs(), expected[i]);
    // Codes 11 and 100 lie in gaps between the valid codes and share one fallback text. The digit
    // in a numeric name is a width in bytes, so code 4, "uint8", is a 64-bit integer.
    struct TypeText {
        int code;
        const char* text;
    } types[] = {{0, "null0"},     {1, "uint1"},     {4, "uint8"},      {5, "int1"},
                 {9, "float4"},    {41, "string1"},  {101, "vstring1"}, {104, "vstring8"},
                 {11, "unknown0"}, {100, "unknown0"}};
    for (const TypeText& t : types)
        EXPECT_STREQ(RawEssence::fieldTypeAsString(RESS_FIELD_TYPE(t.code)).cs(), t.text);
}

TEST(RawEssence, HeaderAndRowsReadBack) {
    RawEssence out;
    out.addColumn(RESS_INT32, false);
    out.addColumn(RESS_VARSTR2, true);
    out.addFixedColumn(RESS_FIXSTR1, 5);
    out.addFixedColumn(RESS_FIXSTR8, 3);
    out.addColumn(RESS_FLOAT, true);
    VunString bytes = fileHeader(out, 2);
    // The second row nulls the variable-length column and the third keeps it with length 0. Both
    // read back with an actual length of 0, so only isActual tells them apart.
    const VunString rows[] = {row(out, {}, 6), row(out, {1, 2}), row(out, {4}, 0)};
    for (const VunString& r : rows) bytes += r;

    RawEssence in;
    IBinStream bi(bytes);
    Word64 extra = 0;
    ASSERT_EQ(in.readSignature(&bi), 0);
    ASSERT_EQ(in.readHeaderBody(&bi, &extra), 0);
    EXPECT_EQ(extra, 2u);
    EXPECT_TRUE(in.isCompatibleWith(out));
    EXPECT_EQ(in.fixedRowLen(), out.fixedRowLen());
    EXPECT_EQ(in.fieldLen(2), 5u);
    EXPECT_EQ(in.fieldLen(3), 3u);
    // readHeaderBody reports the length of the extra header but leaves its bytes unread. Without
    // this skip the first row signature would be read from the 0xEE bytes.
    ASSERT_TRUE(bi.skip(2));
    const struct {
        std::vector<bool> present;
        Word64 varLen;
    } expected[] = {{{true, true, true, true, true}, 6},
                    {{true, false, false, true, true}, 0},
                    {{true, true, true, true, false}, 0}};
    for (const auto& e : expected) {
        Word64 length = 0;
        ASSERT_EQ(in.readRowSignature(&bi, &length), 0);
        ASSERT_EQ(in.readRowHeaderBody(&bi), 0);
        for (int i = 0; i < in.size(); ++i) EXPECT_EQ(in.isActual(i), e.present[size_t(i)]);
        EXPECT_EQ(in.actualFieldLen(1), e.varLen);
        // `length` is L as stored, while rowBodySize follows from the schema and the row header
        // just read; the two must agree.
        EXPECT_EQ(length, in.rowBodySize());
        ASSERT_TRUE(bi.skip(long(in.curRowLen())));
    }
    EXPECT_EQ(bi.bytesLeft(), 0);
}

TEST(RawEssence, DamagedHeadersGiveTheirCodes) {
    RawEssence good = schemaOf({RESS_INT32, RESS_VARSTR1});
    const std::string whole = bytesOf(fileHeader(good));
    // The intact header has 27 bytes: signature at 0, version at 4, count at 8, types at 16 and
    // 17, never-null bits at 18 and the extra header length E at 19 to 26. The offsets below rely
    // on this, so another schema would move them. FF at 26 sets the sign bit of E. A count of 2^31
    // - 1 is still within the limit and fails only because the data ends, hence code 1.
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        int code;
    } cases[] = {
        {"signature", 0, std::string("\x19\xA9\xB7\x69", 4), 3},
        {"version 2", 4, std::string("\x02", 1), 5},
        {"count 2^31", 8, std::string("\x00\x00\x00\x80", 4), 6},
        {"count 2^63", 8, std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8), 6},
        {"count past the data", 8, std::string("\xFF\xFF\xFF\x7F", 4), 1},
        {"type 0", 16, std::string("\x00", 1), 8},
        {"type 11", 16, std::string("\x0B", 1), 8},
        {"type 100", 17, std::string("\x64", 1), 8},
        {"type 105", 17, std::string("\x69", 1), 8},
        {"negative E", 26, std::string("\xFF", 1), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = whole;
        s.replace(c.offset, c.bytes.size(), c.bytes);
        RawEssence ress;
        // The same bytes go through the stream reader and the file reader, which have to agree on
        // the code.
        EXPECT_EQ(readWholeHeader(ress, VunString(s.data(), int(s.size()))), c.code);
        BytesFile file(s.data(), long(s.size()));
        EXPECT_EQ(ress.readHeader(file.file(), nullptr), c.code);
    }
    // A cut inside the signature also counts as missing data, code 1, and not as a wrong
    // signature, code 3.
    for (size_t len = 0; len < whole.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        RawEssence ress;
        EXPECT_EQ(readWholeHeader(ress, VunString(whole.data(), int(len))), 1);
        BytesFile file(whole.data(), long(len));
        EXPECT_EQ(ress.readHeader(file.file(), nullptr), 1);
    }
}

TEST(RawEssence, ReadingAFileHeaderStopsAtTheExtraHeader) {
    RawEssence out;
    out.addFixedColumn(RESS_FIXSTR1, 20);
    out.addColumn(RESS_INT8, true);
    out.addFixedColumn(RESS_FIXSTR8, 9);
    const VunString bytes = fileHeader(out, 4);
    BytesFile file(bytes);
    RawEssence in;
    Word64 extra = 0;
    ASSERT_EQ(in.readHeader(file.file(), &extra), 0);
    EXPECT_EQ(extra, 4u);
    // 16 fixed bytes, 3 types, 1 byte of never-null bits, a 1-byte length for the first column, an
    // 8-byte length for the last and 8 bytes of extra header length: 37 in all.
    EXPECT_EQ(std::ftell(file.file()), 16 + 3 + 1 + 1 + 8 + 8);
    EXPECT_EQ(std::fgetc(file.file()), 0xEE);
    EXPECT_STREQ(in.fieldAsString(0).cs(), "string1[20]");
    EXPECT_STREQ(in.fieldAsString(2).cs(), "string8[9]");
}

TEST(RawEssence, RowSignaturesAndLengths) {
    RawEssence ress = schemaOf({RESS_INT16, RESS_VARSTR1});
    // L is 7: the presence byte, the length byte, 2 bytes of integer and 3 of text. The length
    // byte is at offset 13; raising it to 4 makes the columns need 8, which no longer matches L.
    const VunString good = row(ress, {}, 3);
    struct Case {
        const char* what;
        size_t offset;
        std::string bytes;
        int code;
    } cases[] = {
        {"foreign signature", 0, std::string("\x09\xA9\xB2\x79", 4), 4},
        {"L one more", 4, std::string("\x08", 1), 12},
        {"L one less", 4, std::string("\x06", 1), 12},
        {"L below the header", 4, std::string("\x01", 1), 12},
        {"length byte larger", 13, std::string("\x04", 1), 12},
        {"huge L", 4, std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string s = bytesOf(good);
        s.replace(c.offset, c.bytes.size(), c.bytes);
        IBinStream in(s.data(), long(s.size()));
        int code = ress.readRowSignature(&in, nullptr);
        if (code == 0) code = ress.readRowHeaderBody(&in);
        EXPECT_EQ(code, c.code);
    }
    const std::string whole = bytesOf(good);
    // 14 bytes are the complete row header: 12 fixed ones, the presence byte and the length byte.
    // A later cut would fall in the column data, which these two calls do not read.
    for (size_t len = 0; len < 14; ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        IBinStream in(whole.data(), long(len));
        int code = ress.readRowSignature(&in, nullptr);
        if (code == 0) code = ress.readRowHeaderBody(&in);
        EXPECT_EQ(code, 1);
    }
}

namespace {

std::vector<std::string>& progressLog() {
    // The callbacks get only a text and a number, so they report through this one shared log. A
    // test that checks it must clear it first.
    static std::vector<std::string> log;
    return log;
}

int recordProgress(const char* text, int value) {
    progressLog().push_back(std::string(text) + " " + std::to_string(value));
    return 0;
}

int cancelAtSecondRow(const char* text, int) {
    progressLog().push_back(text);
    // createIndex calls once at the start and then once per row, so the third entry belongs to the
    // second row. A nonzero result stops the indexing. The count is right only if the log was
    // empty before.
    return progressLog().size() == 3 ? 1 : 0;
}

}  // namespace

TEST(RawEssence, IndexOfAFileWithoutRowsIsEmpty) {
    RawEssence out = schemaOf({RESS_INT32});
    const VunString bytes = fileHeader(out, 7);
    BytesFile file(bytes);
    RawEssence in;
    // The stale entries show that a successful run replaces the caller's list instead of appending
    // to it.
    GVector<long> entries(3, 9L);
    long end = -1;
    EXPECT_EQ(in.createIndex(file.file(), &entries, &end, nullptr), 0);
    EXPECT_EQ(entries.size(), 0);
    EXPECT_EQ(end, long(bytes.length()));
}

TEST(RawEssence, IndexListsRowStartsAndStopsAtStrayBytes) {
    RawEssence out = schemaOf({RESS_INT32, RESS_VARSTR4});
    VunString bytes = fileHeader(out, 3);
    const long first = bytes.length();
    bytes += row(out, {}, 10);
    const long second = bytes.length();
    bytes += row(out, {1});
    const long end = bytes.length();
    // Fewer than 12 bytes cannot hold a signature and L, so they end the index without an error.
    // 09 is also the first byte of a row signature, so the tail starts like a row that was broken
    // off.
    for (int stray = 0; stray < 12; ++stray) {
        SCOPED_TRACE(std::to_string(stray) + " stray bytes");
        VunString withStray = bytes;
        for (int k = 0; k < stray; ++k) withStray += "\x09";
        BytesFile file(withStray);
        RawEssence in;
        GVector<long> entries;
        long dataEnd = -1;
        progressLog().clear();
        ASSERT_EQ(in.createIndex(file.file(), &entries, &dataEnd, recordProgress), 0);
        ASSERT_EQ(entries.size(), 2);
        // The header has 16 + 2 + 1 + 8 + 3 = 30 bytes, the first row 12 + 19 = 31 and the second
        // 12 + 5 = 17. The rows thus start at 30 and 61, and the data ends at 78, before the stray
        // bytes.
        EXPECT_EQ(entries[0], first);
        EXPECT_EQ(entries[1], second);
        EXPECT_EQ(dataEnd, end);
        EXPECT_EQ(progressLog(),
                  (std::vector<std::string>{"Creating file index 0", ". 0", ". 0", "\n -1"}));
    }
}

TEST(RawEssence, IndexStepsOverLongAndShortRows) {
    RawEssence out = schemaOf({RESS_VARSTR4});
    VunString bytes = fileHeader(out);
    std::vector<long> starts;
    // Each row takes 12 + 1 + 4 bytes plus its text, so the starts are 26, 70043, 70063 and
    // 135616. A wrong step over a long row would shift the starts after it.
    for (Word64 length : {Word64(70000), Word64(3), Word64(65536), Word64(0)}) {
        starts.push_back(bytes.length());
        bytes += row(out, {}, length);
    }
    BytesFile file(bytes);
    RawEssence in;
    GVector<long> entries;
    long end = -1;
    ASSERT_EQ(in.createIndex(file.file(), &entries, &end, nullptr), 0);
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i], starts[size_t(i)]);
    EXPECT_EQ(end, long(bytes.length()));
}

TEST(RawEssence, IndexFailures) {
    RawEssence out = schemaOf({RESS_INT32});
    const VunString header = fileHeader(out);
    const VunString r = row(out, {});
    // The first two cases begin with a good row, so they fail after a row start has been found. In
    // the second, L promises 9 bytes and 1 follows. In the extra header case the length is 16 with
    // nothing behind it.
    struct Case {
        const char* what;
        VunString bytes;
        int code;
    } cases[] = {
        {"foreign row signature", header + r + hexToBytes("09 A9 B2 77 00 00 00 00 00 00 00 00"),
         4},
        {"row past the end", header + r + hexToBytes("09 A9 B2 78 09 00 00 00 00 00 00 00 01"), 1},
        {"negative L", header + hexToBytes("09 A9 B2 78 00 00 00 00 00 00 00 80"), 7},
        {"extra header past the end",
         hexToBytes("19 A9 B7 68 01 00 00 00 00 00 00 00 00 00 00 "
                    "00 10 00 00 00 00 00 00 00"),
         1},
        {"bad file signature",
         hexToBytes("19 A9 B7 67 01 00 00 00 00 00 00 00 00 00 00 00 "
                    "00 00 00 00 00 00 00 00"),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytesFile file(c.bytes);
        RawEssence in;
        GVector<long> entries(2, 5L);
        long end = -1;
        EXPECT_EQ(in.createIndex(file.file(), &entries, &end, nullptr), c.code);
        // A failed run leaves both outputs as the caller passed them, with no partial list.
        EXPECT_EQ(entries.size(), 2);
        EXPECT_EQ(end, -1);
    }
}

TEST(RawEssence, ProgressCanCancelTheIndex) {
    RawEssence out = schemaOf({RESS_INT8});
    const VunString bytes = fileHeader(out) + row(out, {}) + row(out, {}) + row(out, {});
    BytesFile file(bytes);
    RawEssence in;
    GVector<long> entries;
    long end = -1;
    progressLog().clear();
    EXPECT_EQ(in.createIndex(file.file(), &entries, &end, cancelAtSecondRow), 11);
    // The first row had been passed when the callback cancelled, yet the list stays empty and
    // `end` unset, as after a failure.
    EXPECT_EQ(entries.size(), 0);
    EXPECT_EQ(end, -1);
}

TEST(RawEssence, IndexFillsARecordIndex) {
    RawEssence out = schemaOf({RESS_INT16, RESS_VARSTR1});
    const VunString header = fileHeader(out, 1);
    const VunString r1 = row(out, {}, 4);
    const VunString r2 = row(out, {0, 1});
    BytesFile file(header + r1 + r2);
    RawEssence in;
    VunFindex index;
    // A position other than -1 makes the reset by createIndex visible.
    index.current = 5;
    progressLog().clear();
    ASSERT_EQ(in.createIndex(file.file(), index, recordProgress), 0);
    // This overload takes a callback too, but a successful run makes no progress calls.
    EXPECT_TRUE(progressLog().empty());
    EXPECT_EQ(index.file_, file.file());
    EXPECT_EQ(index.current, -1);
    ASSERT_EQ(index.recordCount(), 2);
    EXPECT_EQ(index.recAbsPos(0), long(header.length()));
    EXPECT_EQ(index.recAbsPos(1), long(header.length() + r1.length()));
    EXPECT_EQ(index.total, long(header.length() + r1.length() + r2.length()));
    ASSERT_TRUE(index.begin(1));
    ASSERT_TRUE(index.readRecord());
    // A record is the whole row with its header. Here it has 13 bytes, the 12 fixed ones and a
    // presence byte, since both columns are null.
    EXPECT_EQ(bytesOf(index.record), bytesOf(r2));
}

TEST(RawEssenceDeathTest, MisuseIsAFailedCheck) {
    RawEssence ress = schemaOf({RESS_INT32, RESS_VARSTR1});
    // EXPECT_DEATH runs its statement in a child process, so the failing calls leave the objects
    // of this test unchanged.
    EXPECT_DEATH(ress.addFixedColumn(RESS_UINT32, 4),
                 failedCheck("(isFixedLen(ty))", "addFixedColumn"));
    EXPECT_DEATH(ress.setVarColumnLen(0, 4),
                 failedCheck("(isVarLen(field_[i]))", "setVarColumnLen"));
    ress.newRow();
    ress.setNull(0);
    // The first setNull took the column's 4 bytes off the current row length, so the second finds
    // fewer than 4 left.
    EXPECT_DEATH(ress.setNull(0), failedCheck("curRowLen_ >= fieldLen_[i]", "setNull"));
    ress.newRow();
    // A length of 256 is accepted here and caught only on writing, because the one-byte length
    // field holds at most 255.
    ress.setVarColumnLen(1, 256);
    OBinStream o;
    EXPECT_DEATH(ress.writeRowHeader(&o),
                 failedCheck("(fieldLen_[i] < Word64(1)<<8)", "writeRowHeader"));
    RawEssence fixed;
    fixed.addFixedColumn(RESS_FIXSTR1, 256);
    EXPECT_DEATH(fixed.writeHeader(&o),
                 failedCheck("(fieldLen_[i] < Word64(1)<<8)", "writeHeader"));
    BytesFile file(fileHeader(ress));
    EXPECT_DEATH(ress.createIndex(file.file(), nullptr, nullptr, nullptr),
                 failedCheck("pEntries", "createIndex"));
    EXPECT_DEATH(ress.readHeader(nullptr, nullptr), failedCheck("f", "readHeader"));
}
