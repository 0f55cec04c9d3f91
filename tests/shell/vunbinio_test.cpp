// Binary object files read-only: header checks, the directory in both
// entry forms, the listing of the objects, and damaged files.
#include "shell/vunbinio.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "shell/binaryfile.h"
#include "shell/commandfixture.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

// Builds object files as byte strings with binfile::image and opens them with VunBinaryFile,
// mostly from memory and in a few tests from a path. A refused file shows as a negative
// descriptor; an accepted one is checked through its parsed directory, the table that list()
// returns or the messages collected in out. The fixture supplies an integer and a string to store,
// object() packs one of them under a name, and rows() flattens a listing so that one comparison
// covers all three columns.
class BinaryFileTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        shell_->objects->addDefObjects(nullptr, nullptr);
        integer_ = ValueRef(new IntValue(5));
        string_ = ValueRef(new StringValue("xyz"));
    }
    void TearDown() override {
        integer_ = ValueRef();
        string_ = ValueRef();
        CommandFixture::TearDown();
    }

    // The type is taken from the value and not from the packet, so it stays right when the first
    // byte is cut off for an older file.
    binfile::Object object(const char* name, Value* v, bool older = false) {
        std::string packet = binfile::packetOf(v);
        // Older packets have no attribute byte.
        if (older) packet.erase(0, 1);
        return {name, packet, static_cast<uint16_t>(v->type())};
    }

    // The listing's columns as texts: "name/size/type;" per row.
    std::string rows(Value* listing) {
        std::string text;
        auto* table = static_cast<TableValue*>(listing);
        // AtCol counts columns from 1, while nameAt counts from 0. The three references keep the
        // columns alive while n, s and t refer into them.
        ValueRef names(table->AtCol(1));
        ValueRef sizes(table->AtCol(2));
        ValueRef types(table->AtCol(3));
        const auto& n = static_cast<SarrayValue*>(names.get())->storage();
        auto* s = static_cast<IarrayValue*>(sizes.get());
        const auto& t = static_cast<SarrayValue*>(types.get())->storage();
        for (int i = 0; i < n.size; ++i)
            text += std::string(n.data[i].cs()) + "/" + std::to_string(s->item(i)) + "/" +
                    t.data[i].cs() + ";";
        return text;
    }

    ValueRef integer_;
    ValueRef string_;
};

TEST_F(BinaryFileTest, AnEmptyFileListsThreeEmptyColumns) {
    const std::string file = binfile::image({});
    ASSERT_EQ(file.size(), 12u);
    VunBinaryFile binary(file.data(), static_cast<long>(file.size()), I);
    ASSERT_GE(binary.descriptor, 0);
    ValueRef listing(binary.list(nullptr));
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->type(), VTTable);
    // size(1, 0) gives the columns and size(0, 0) the rows, so a file without objects still yields
    // three named columns, each of length 0.
    ASSERT_EQ(listing->size(1, 0), 3);
    EXPECT_EQ(listing->size(0, 0), 0);
    EXPECT_STREQ(listing->nameAt(0), "name");
    EXPECT_STREQ(listing->nameAt(1), "size");
    EXPECT_STREQ(listing->nameAt(2), "type");
    EXPECT_EQ(rows(listing.get()), "");
}

TEST_F(BinaryFileTest, TheDirectoryIsListedInDescendingNameOrder) {
    const binfile::Object a = object("a", integer_.get());
    const binfile::Object b = object("b", string_.get());
    const std::string file = binfile::image({a, b});
    VunBinaryFile binary(file.data(), static_cast<long>(file.size()), I);
    ASSERT_GE(binary.descriptor, 0);
    ASSERT_EQ(binary.directory.count, 2);
    // The packet of a was stored first and so lies at 12, right behind the header. b was stored
    // second, with sequence 1, but is entry 0 because names are ordered descending.
    EXPECT_STREQ(binary.directory.entry(0).name, "b");
    EXPECT_EQ(binary.directory.entry(0).sequence, 1);
    EXPECT_EQ(binary.directory.entry(1).offset, 12);
    ValueRef listing(binary.list(nullptr));
    ASSERT_TRUE(listing);
    const std::string expected = "b/" + std::to_string(b.packet.size()) + "/" +
                                 string_->Type(0).cs() + ";a/" + std::to_string(a.packet.size()) +
                                 "/" + integer_->Type(0).cs() + ";";
    EXPECT_EQ(rows(listing.get()), expected);
    EXPECT_EQ(out, "");
}

TEST_F(BinaryFileTest, VersionsBelowFiveAreRead) {
    for (uint16_t version : {0, 1, 2, 3, 4, 5, 0x8000}) {
        SCOPED_TRACE(version);
        // Without this the refusal of version 5 would still be in out when 0x8000 is checked, and
        // would count as a refusal of that version too.
        out.clear();
        const std::string file =
            binfile::image({object("a", integer_.get())}, kBinaryFileMagic, version);
        VunBinaryFile binary(file.data(), static_cast<long>(file.size()), I);
        // Version 0x8000 is negative as the signed field it is.
        const bool read = version < 5 || version == 0x8000;
        EXPECT_EQ(binary.descriptor >= 0, read);
        EXPECT_EQ(out.find("is not a vun binary file") != std::string::npos, !read);
    }
}

// object() cuts the first byte of both packets, and each type must still come out right. Entry 0
// is b, since the descending order holds for older directories too.
TEST_F(BinaryFileTest, OlderFilesTakeTheTypesFromThePackets) {
    const std::string file = binfile::image(
        {object("a", integer_.get(), true), object("b", string_.get(), true)}, kBinaryFileOldMagic);
    VunBinaryFile binary(file.data(), static_cast<long>(file.size()), I);
    ASSERT_GE(binary.descriptor, 0);
    ASSERT_EQ(binary.directory.count, 2);
    EXPECT_EQ(binary.directory.entry(0).type, VTString);
    EXPECT_EQ(binary.directory.entry(1).type, VTInteger);
}

// A type number is not checked on opening: the directory accepts 950, and only list(), which needs
// a type name for its third column, returns null and prints the message.
TEST_F(BinaryFileTest, ATypeWithoutClassFailsTheListing) {
    binfile::Object odd = object("a", integer_.get());
    odd.type = 950;
    const std::string file = binfile::image({odd});
    VunBinaryFile binary(file.data(), static_cast<long>(file.size()), I);
    ASSERT_GE(binary.descriptor, 0);
    EXPECT_EQ(binary.list(nullptr), nullptr);
    EXPECT_NE(out.find("unknown object id 950"), std::string::npos);
}

TEST_F(BinaryFileTest, MessagesOfFilesThatCannotBeRead) {
    VunBinaryFile missing("nosuch.vxb", 0, I);
    EXPECT_EQ(missing.descriptor, -1);
    EXPECT_NE(out.find("file 'nosuch.vxb' not found"), std::string::npos);
    out.clear();
    const std::string path = std::string(std::getenv("TMPDIR")) + "/plain.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The text has 25 bytes, more than the 12 of a header, so it is refused for its content and
    // not for being too short.
    std::fputs("not an object file at all", f);
    std::fclose(f);
    VunBinaryFile plain(path.c_str(), 0, I);
    EXPECT_EQ(plain.descriptor, -1);
    EXPECT_NE(out.find(" Error>  '" + path + "' is not a vun binary file"), std::string::npos);
}

TEST_F(BinaryFileTest, AFileOnDiskIsReadLikeTheSameBytes) {
    const std::string bytes =
        binfile::image({object("a", integer_.get()), object("b", string_.get())});
    const std::string path = std::string(std::getenv("TMPDIR")) + "/two.vxb";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    VunBinaryFile file(path.c_str(), 0, I);
    VunBinaryFile memory(bytes.data(), static_cast<long>(bytes.size()), I);
    ASSERT_GE(file.descriptor, 0);
    ValueRef fromFile(file.list(nullptr));
    ValueRef fromMemory(memory.list(nullptr));
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(rows(fromFile.get()), rows(fromMemory.get()));
}

// The gzip form of `bytes`, made by zlib.
std::string gzipped(const std::string& bytes) {
    z_stream zs{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own wrapper.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer has to hold the whole output, because deflate is called a single time with
    // Z_FINISH and returns Z_STREAM_END only if everything fitted.
    std::string out(deflateBound(&zs, uLong(bytes.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A compressed object file reads like the plain one, through a copy that
// goes with the file object; one that fails to decompress does not open.
TEST_F(BinaryFileTest, ACompressedFileIsReadThroughItsCopy) {
    const std::string bytes =
        binfile::image({object("a", integer_.get()), object("b", string_.get())});
    const std::string dir = std::getenv("TMPDIR");
    const std::string packed = gzipped(bytes);
    const std::string path = dir + "/two.vxb.gz", cut = dir + "/cut.vxb.gz";
    std::ofstream(path, std::ios::binary) << packed;
    // A gzip trailer is 8 bytes, a checksum and a length of 4 each. Dropping 5 leaves the
    // compressed data whole and the trailer incomplete, so the damage shows only at the very end.
    std::ofstream(cut, std::ios::binary) << packed.substr(0, packed.size() - 5);
    const std::filesystem::path old = std::filesystem::current_path();
    // The scan at the end looks into dir. Making dir the working directory as well means that a
    // temporary copy left in either place would be seen.
    std::filesystem::current_path(dir);
    {
        VunBinaryFile file(path.c_str(), 0, I);
        VunBinaryFile memory(bytes.data(), static_cast<long>(bytes.size()), I);
        ASSERT_GE(file.descriptor, 0);
        ValueRef fromFile(file.list(nullptr));
        ValueRef fromMemory(memory.list(nullptr));
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(rows(fromFile.get()), rows(fromMemory.get()));
    }
    {
        out.clear();
        VunBinaryFile broken(cut.c_str(), 0, I);
        EXPECT_EQ(broken.descriptor, -1);
        EXPECT_NE(out.find(cut + ": unexpected end of file"), std::string::npos) << out;
    }
    // rfind from position 0 can match only at the start, so this asks whether a name begins with
    // the prefix. Both file objects are gone by now, so neither the good opening nor the failed
    // one may have left a copy.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("vun_tmp_files_", 0), 0u) << e.path();
    std::filesystem::current_path(old);
}

// Regression cases of the directory reader, which trusts nothing in the
// file: where the directory lies, cut entries, names without terminator,
// older types outside the file, duplicate names.
TEST_F(BinaryFileTest, DamagedDirectoriesAreRefusedOrCutShort) {
    const std::string good =
        binfile::image({object("a", integer_.get()), object("b", string_.get())});
    const long directory = 12 + static_cast<long>(object("a", integer_.get()).packet.size() +
                                                  object("b", string_.get()).packet.size());
    // Bytes 8 to 11 of the header hold the directory's offset, lowest byte first.
    auto withOffset = [&](uint32_t offset) {
        std::string s = good;
        for (int k = 0; k < 4; ++k) s[8 + k] = static_cast<char>((offset >> (8 * k)) & 0xff);
        return s;
    };
    std::string unterminated = good;
    // Overwrites the whole name field of the first entry, terminator included. Reading stops
    // there, so the intact second entry is not listed either.
    std::memset(&unterminated[directory], 'x', kDirNameField);
    std::string duplicate = good;
    // This is the first byte of the second entry's name. Both entries are now called a, and only
    // one may stay in the directory.
    duplicate[directory + kDirEntrySize] = 'a';
    // The offset may lie anywhere from the header's end to the file's length: at exactly the
    // length the file opens with no entries, and one byte more refuses it. A last entry that is
    // one byte short is dropped, while the entry before it stays.
    const struct {
        const char* what;
        std::string bytes;
        bool isObjectFile;
        int entries;
    } rows[] = {
        {"directory before the header's end", withOffset(4), false, 0},
        {"directory past the end", withOffset(static_cast<uint32_t>(good.size() + 1)), false, 0},
        {"directory at the very end", withOffset(static_cast<uint32_t>(good.size())), true, 0},
        {"cut entry", good.substr(0, good.size() - 1), true, 1},
        {"name without terminator", unterminated, true, 0},
        {"duplicate name", duplicate, true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VunBinaryFile binary(row.bytes.data(), static_cast<long>(row.bytes.size()), I);
        EXPECT_EQ(binary.descriptor >= 0, row.isObjectFile);
        EXPECT_EQ(binary.directory.count, row.entries);
        for (int i = 0; i < binary.directory.count; ++i)
            EXPECT_LT(std::strlen(binary.directory.entry(i).name),
                      static_cast<size_t>(kDirNameField));
    }
    // An older entry whose packet lies outside the file.
    std::string older = binfile::image({object("a", integer_.get(), true)}, kBinaryFileOldMagic);
    const long entry = static_cast<long>(older.size()) - kOldDirEntrySize;
    for (int k = 0; k < 4; ++k) older[entry + 60 + k] = static_cast<char>(0x7f);
    out.clear();
    VunBinaryFile binary(older.data(), static_cast<long>(older.size()), I);
    // The type of an older entry comes from its packet, so a packet that cannot be reached already
    // fails while the directory is read, before any object is asked for.
    EXPECT_EQ(binary.directory.count, 0);
    EXPECT_NE(out.find("IO error"), std::string::npos);
}

// Every prefix of a good file and seeded byte flips of it: an error or a
// shorter directory, never a crash (the sanitizer build checks the reads).
TEST_F(BinaryFileTest, MutatedFilesNeverCrash) {
    for (bool older : {false, true}) {
        const std::string good =
            binfile::image({object("a", integer_.get(), older), object("b", string_.get(), older)},
                           older ? kBinaryFileOldMagic : kBinaryFileMagic);
        for (size_t cut = 0; cut <= good.size(); ++cut) {
            // With a copy of its own, a read past the cut leaves the buffer; inside good it would
            // still find valid bytes.
            const std::string prefix = good.substr(0, cut);
            VunBinaryFile binary(prefix.data(), static_cast<long>(prefix.size()), I);
            ValueRef listing(binary.descriptor >= 0 ? binary.list(nullptr) : nullptr);
        }
        // Fixed seeds give the same flips in each run, so a failing round can be repeated.
        std::mt19937 random(older ? 18 : 24);
        for (int round = 0; round < 2000; ++round) {
            std::string bytes = good;
            // From 1 to 4 flips are made per round. The XOR mask is 1 to 255 and never 0, so each
            // flip alters its byte, though two flips may hit the same one.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < flips; ++k)
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
            VunBinaryFile binary(bytes.data(), static_cast<long>(bytes.size()), I);
            ValueRef listing(binary.descriptor >= 0 ? binary.list(nullptr) : nullptr);
        }
    }
    // No result is checked in the loops: the test passes by getting here.
    SUCCEED();
}

}  // namespace
