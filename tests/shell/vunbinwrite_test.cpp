// Binary object files written: new files, adding objects in update and
// rewrite modes, reading objects back, refused names and values, failing
// writes (through the fault hook) and damaged packets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "shell/binaryfile.h"
#include "shell/commandfixture.h"
#include "shell/commands.h"
#include "hex_bytes.h"
#include "shell/vunbinio.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "whole_file.h"

namespace {

// Writes object files through VunBinaryFile at one path in TMPDIR, then checks the raw bytes or
// reads the objects back. A file is complete only after flush() or the destructor, so many tests
// keep the writer in an inner block and look at the file once it has closed. Failures are staged
// with VunBinaryFile::writeFault, a static hook that is given the offset and length of a write and
// makes it fail by returning true. The hook outlives the file objects, so it has to be cleared
// before normal writing goes on.
std::string hex(const std::string& bytes) {
    return hexBytes(VunString(bytes.data(), static_cast<int>(bytes.size())));
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads four bytes, lowest first; i + 3 must lie inside s. The casts to unsigned char matter where
// char is signed: without them 0xA0 would widen to 0xFFFFFFA0 and spoil the upper bytes.
uint32_t at32(const std::string& s, size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[i])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[i + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[i + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[i + 3])) << 24;
}

// A typed value of a class without a packet form.
class Unpacked : public Value {
public:
    // It carries the type number of a table without being a TableValue, so a writer must not pick
    // the packet form by casting on that number alone.
    Unpacked() : Value(VTTable, kOrdinaryFlags) {}
};

class BinaryWriteTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        shell_->objects->addDefObjects(nullptr, nullptr);
        path_ = std::string(std::getenv("TMPDIR")) + "/objects.vxb";
        std::remove(path_.c_str());
    }
    void TearDown() override {
        // Some hooks capture locals of their test by reference. If an assertion leaves the test
        // early, this keeps such a hook from being called in the next one.
        VunBinaryFile::writeFault = nullptr;
        std::remove(path_.c_str());
        CommandFixture::TearDown();
    }

    // A string whose packet is exactly `size` bytes.
    ValueRef stringOfPacket(int size) {
        // Tries text lengths from 0 up, because the packet adds bytes of its own to the text. The
        // text is therefore shorter than the packet, and lengths from size on need no try.
        for (int length = 0; length < size; ++length) {
            ValueRef s(new StringValue(std::string(static_cast<size_t>(length), 'x').c_str()));
            if (binfile::packetOf(s.get()).size() == static_cast<size_t>(size)) return s;
        }
        ADD_FAILURE() << "no string has a packet of " << size << " bytes";
        return ValueRef(new StringValue(""));
    }

    // The file holding "a" with a 20-byte packet (104 bytes).
    void writeFileOfA() {
        VunBinaryFile file(path_.c_str(), kBinaryRewrite, I);
        ASSERT_GE(file.descriptor, 0);
        ValueRef a = stringOfPacket(20);
        ASSERT_EQ(file.writeObject(a.get(), "a"), 1);
        ASSERT_TRUE(file.flush());
        // The sum is 12 bytes of header, 20 of packet and one directory entry of 72.
        ASSERT_EQ(readWhole(path_).size(), 104u);
    }

    std::string path_;
};

TEST_F(BinaryWriteTest, ANewFileIsTwelveBytes) {
    { VunBinaryFile file(path_.c_str(), kBinaryRewrite, I); }
    EXPECT_EQ(hex(readWhole(path_)), "A0 7F C0 03 04 00 00 00 0C 00 00 00");
    struct stat st;
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Update mode makes a missing file the same way.
    std::remove(path_.c_str());
    { VunBinaryFile file(path_.c_str(), kBinaryUpdate, I); }
    EXPECT_EQ(hex(readWhole(path_)), "A0 7F C0 03 04 00 00 00 0C 00 00 00");
    EXPECT_EQ(out, "");
}

TEST_F(BinaryWriteTest, TwoObjectsLieBeforeADirectoryInDescendingNameOrder) {
    ValueRef a = stringOfPacket(20);
    ValueRef b = stringOfPacket(30);
    {
        VunBinaryFile file(path_.c_str(), kBinaryRewrite, I);
        ASSERT_EQ(file.writeObject(a.get(), "a"), 1);
        ASSERT_EQ(file.writeObject(b.get(), "b"), 1);
    }
    const std::string bytes = readWhole(path_);
    // The packets lie in the order of writing, a at 12 and b at 12 + 20 = 32, and the directory
    // starts at 32 + 30 = 62. Two entries of 72 bytes bring the file to 206.
    ASSERT_EQ(bytes.size(), 206u);
    EXPECT_EQ(at32(bytes, 8), 62u);
    EXPECT_EQ(bytes.substr(12, 20), binfile::packetOf(a.get()));
    EXPECT_EQ(bytes.substr(32, 30), binfile::packetOf(b.get()));
    const struct {
        size_t at;
        const char* name;
        uint32_t sequence, size, offset;
    } entries[] = {{62, "b", 1, 30, 32}, {134, "a", 0, 20, 12}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        // The name is padded with zeros to 50 bytes. Behind it lie the sequence at 50, the size at
        // 56, the type at 60 and the offset at 62, and the last 6 of the 72 bytes are zero. The
        // sequence counts the order of writing from 0, so b, first in the directory, has 1.
        EXPECT_EQ(bytes.substr(e.at, 50), std::string(e.name) + std::string(49, '\0'));
        EXPECT_EQ(at32(bytes, e.at + 50), e.sequence);
        EXPECT_EQ(at32(bytes, e.at + 56), e.size);
        EXPECT_EQ(static_cast<unsigned char>(bytes[e.at + 60]), VTString);
        EXPECT_EQ(at32(bytes, e.at + 62), e.offset);
        EXPECT_EQ(bytes.substr(e.at + 66, 6), std::string(6, '\0'));
    }
    // Read back by name, in a new opening.
    VunBinaryFile file(path_.c_str(), kBinaryReadOnly, I);
    for (auto [name, value] : {std::pair{"a", a.get()}, std::pair{"b", b.get()}}) {
        ValueRef back(file.readObject(name));
        ASSERT_TRUE(back);
        EXPECT_EQ(static_cast<StringValue*>(back.get())->text(),
                  static_cast<StringValue*>(value)->text());
    }
    EXPECT_EQ(out, "");
}

TEST_F(BinaryWriteTest, UpdateAddsBehindTheObjectsAlreadyThere) {
    writeFileOfA();
    {
        VunBinaryFile file(path_.c_str(), kBinaryUpdate, I);
        ASSERT_GE(file.descriptor, 0);
        ValueRef seven(new IntValue(7));
        ASSERT_EQ(file.writeObject(seven.get(), "z"), 1);
    }
    VunBinaryFile file(path_.c_str(), kBinaryReadOnly, I);
    ASSERT_EQ(file.directory.count, 2);
    EXPECT_STREQ(file.directory.entry(0).name, "z");
    // Behind the old file (104 bytes) and the block that ended its
    // directory while the new packet went in.
    EXPECT_EQ(file.directory.entry(0).offset, 104 + kDirEntrySize);
    EXPECT_EQ(file.directory.entry(0).sequence, 1);
    ValueRef z(file.readObject("z"));
    ASSERT_TRUE(z);
    EXPECT_EQ(static_cast<IntValue*>(z.get())->value(), 7);
}

// Objects that cannot be added leave the file byte for byte as it was.
TEST_F(BinaryWriteTest, RefusedObjectsLeaveTheFileUnchanged) {
    writeFileOfA();
    const std::string before = readWhole(path_);
    ValueRef five(new IntValue(5));
    ValueRef command(new Unpacked);
    // The name shares a 50-byte field with its terminator, so 50 characters are one too many.
    const std::string longName(50, 'n');
    const struct {
        Value* value;
        std::string name;
        std::string message;
    } rows[] = {
        {five.get(), "a", "object with name 'a' already exists in the file"},
        {command.get(), "f", "binary representation for object 'f' is not yet implemented"},
        {five.get(), longName, "object name '" + longName + "' is too long for a binary file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        {
            // The file object ends before the bytes are compared, so its destructor must not
            // change the file either.
            VunBinaryFile file(path_.c_str(), kBinaryUpdate, I);
            ASSERT_GE(file.descriptor, 0);
            EXPECT_EQ(file.writeObject(row.value, row.name.c_str()), 0);
        }
        EXPECT_NE(out.find(row.message), std::string::npos) << out;
        EXPECT_EQ(readWhole(path_), before);
    }
    // A name of 49 bytes fits.
    VunBinaryFile file(path_.c_str(), kBinaryUpdate, I);
    EXPECT_EQ(file.writeObject(five.get(), std::string(49, 'n').c_str()), 1);
}

TEST_F(BinaryWriteTest, AFailingPacketWriteRestoresTheFile) {
    writeFileOfA();
    const std::string before = readWhole(path_);
    {
        VunBinaryFile file(path_.c_str(), kBinaryUpdate, I);
        // The packet is written behind the file's end and its end mark:
        // that write fails after half of it reached the file.
        VunBinaryFile::writeFault = [&](long offset, long length) {
            // Other writes pass. The offset is 104 + 72 = 176, and the 30-byte packet is longer
            // than 12.
            if (offset != 104 + kDirEntrySize || length <= 12) return false;
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(offset);
            // Half of 30 bytes leaves the file 191 bytes long, so restoring it includes cutting it
            // back to 104.
            f << std::string(static_cast<size_t>(length / 2), '\xEE');
            return true;
        };
        ValueRef b = stringOfPacket(30);
        EXPECT_EQ(file.writeObject(b.get(), "b"), 0);
        // Cleared inside the block, so that closing the file can write normally.
        VunBinaryFile::writeFault = nullptr;
        // The failed object must not stay in the directory in memory either, or closing could
        // write an entry that has no packet.
        EXPECT_EQ(file.directory.count, 1);
    }
    EXPECT_EQ(out, " Error> IO error \n");
    EXPECT_EQ(readWhole(path_), before);
}

TEST_F(BinaryWriteTest, FailingHeaderOrDirectoryWritesAreReported) {
    // 0 stands for the header. 32 is where the directory of the file with only a begins, and here
    // it just selects the second case, whose real offset is read from dirOffset.
    for (long failAt : {0L, 32L}) {
        SCOPED_TRACE(failAt);
        writeFileOfA();
        out.clear();
        VunBinaryFile file(path_.c_str(), kBinaryUpdate, I);
        ValueRef seven(new IntValue(7));
        ASSERT_EQ(file.writeObject(seven.get(), "z"), 1);
        // The directory now lies behind the new packet.
        const long directory = failAt == 0 ? 0 : file.dirOffset;
        VunBinaryFile::writeFault = [directory](long offset, long) { return offset == directory; };
        EXPECT_FALSE(file.flush());
        VunBinaryFile::writeFault = nullptr;
        EXPECT_EQ(out, " Error> IO error \n");
        EXPECT_TRUE(file.flushed);
    }
    // The destructor reports it as well.
    out.clear();
    {
        VunBinaryFile file(path_.c_str(), kBinaryRewrite, I);
        // The hook stays set across the closing brace, where the destructor writes the empty
        // directory at 12; TearDown clears it.
        VunBinaryFile::writeFault = [](long offset, long) { return offset == 12; };
    }
    EXPECT_EQ(out, " Error> IO error \n");
}

TEST_F(BinaryWriteTest, OpeningForUpdateRefusesOtherFiles) {
    ValueRef five(new IntValue(5));
    const std::string older = binfile::image(
        {{"a", binfile::packetOf(five.get()).substr(1), VTInteger}}, kBinaryFileOldMagic);
    // The older form can be read but not updated, so it gets a message of its own. In both cases
    // the file must keep its bytes, also after the destructor has run.
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } rows[] = {
        {"text", "plain text, no object file",
         " Error> '" + path_ + "' is not a vun binary file \n"},
        {"older form", older,
         " Error> '" + path_ + "' is an old vun binary file and can not be updated \n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        out.clear();
        writeAll(path_, row.bytes);
        {
            VunBinaryFile file(path_.c_str(), kBinaryUpdate, I);
            EXPECT_EQ(file.descriptor, -1);
        }
        EXPECT_EQ(out, row.message);
        EXPECT_EQ(readWhole(path_), row.bytes);
    }
}

TEST_F(BinaryWriteTest, OlderFilesReadBack) {
    ValueRef five(new IntValue(5));
    ValueRef text(new StringValue("xyz"));
    const std::string older =
        binfile::image({{"a", binfile::packetOf(five.get()).substr(1), VTInteger},
                        {"b", binfile::packetOf(text.get()).substr(1), VTString}},
                       kBinaryFileOldMagic);
    writeAll(path_, older);
    VunBinaryFile file(path_.c_str(), kBinaryReadOnly, I);
    ValueRef a(file.readObject("a"));
    ValueRef b(file.readObject("b"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(static_cast<IntValue*>(a.get())->value(), 5);
    EXPECT_EQ(static_cast<StringValue*>(b.get())->text(), "xyz");
    EXPECT_EQ(out, "");
}

TEST_F(BinaryWriteTest, PacketsOutsideTheirPlaceAreIOErrors) {
    writeFileOfA();
    const std::string good = readWhole(path_);
    // The entry of "a" starts at 32: its size field at 88, offset at 94.
    auto withField = [&](size_t at, uint32_t v) {
        std::string s = good;
        for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
        return s;
    };
    // The packet starts at 12 and the directory at 32, so 20 is the largest size that fits and 21
    // reaches one byte into the directory. Adding 12 to 0x7fffffff exceeds a signed 32-bit number,
    // so a range check must not wrap there. Offset 4 lies inside the 12-byte header, and 40 is
    // past 32.
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"packet into the directory", withField(88, 21)},
        {"huge packet", withField(88, 0x7fffffff)},
        {"packet in the header", withField(94, 4)},
        {"packet behind the directory", withField(94, 40)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        out.clear();
        VunBinaryFile memory(row.bytes.data(), static_cast<long>(row.bytes.size()), I);
        // The directory is still well formed, so such a file opens, and the bad place is found
        // only when the object is read.
        ASSERT_GE(memory.descriptor, 0);
        EXPECT_EQ(memory.readObject("a"), nullptr);
        EXPECT_EQ(out, " Error> IO error \n");
    }
    out.clear();
    // The file on disk still has its good bytes, since the rows were opened from memory. An
    // unknown name gets its own message, not an IO error.
    VunBinaryFile file(path_.c_str(), kBinaryReadOnly, I);
    EXPECT_EQ(file.readObject("c"), nullptr);
    EXPECT_EQ(out, " Error> object 'c' not found in file '" + path_ + "' \n");
}

// Seeded byte flips of a written file, every object read: an error or a
// value, never a crash (the sanitizer build checks reads and allocations).
TEST_F(BinaryWriteTest, MutatedFilesReadEveryObjectSafely) {
    {
        VunBinaryFile file(path_.c_str(), kBinaryRewrite, I);
        ValueRef five(new IntValue(5));
        ValueRef text(new StringValue("some text"));
        ASSERT_EQ(file.writeObject(five.get(), "a"), 1);
        ASSERT_EQ(file.writeObject(text.get(), "b"), 1);
    }
    const std::string good = readWhole(path_);
    std::mt19937 random(19);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        // The first rounds cut the file to 0, 1, 2 and so on bytes; from its full length on, the
        // rounds flip bytes instead.
        if (round < static_cast<int>(good.size())) {
            bytes.resize(static_cast<size_t>(round));
        } else {
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < flips; ++k)
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
        }
        VunBinaryFile binary(bytes.data(), static_cast<long>(bytes.size()), I);
        if (binary.descriptor < 0) continue;
        for (int i = 0; i < binary.directory.count; ++i)
            ValueRef value(binary.readObject(binary.directory.entry(i).name));
    }
    SUCCEED();
}

}  // namespace

namespace {

// The write command fails when the directory cannot be written at the end.
TEST_F(BinaryWriteTest, TheCommandFailsWhenTheDirectoryCannotBeWritten) {
    running("write");
    const std::string base = path_.substr(0, path_.size() - 4);  // without ".vxb"
    // Picks the directory write by its shape: the entry of one object is 72 bytes, a multiple of
    // kDirEntrySize. The offset must be above the header size, so a write directly behind the
    // header, where an empty directory lies, goes through.
    VunBinaryFile::writeFault = [](long offset, long length) {
        return offset > kBinaryHeaderSize && length % kDirEntrySize == 0;
    };
    Value* result = call(cmdWriteBinary, {new IntValue(5), new StringValue(base.c_str())});
    VunBinaryFile::writeFault = nullptr;
    // Null is the command's failure result, so an error that comes only with the directory must
    // still reach the caller.
    EXPECT_EQ(result, nullptr);
    EXPECT_NE(out.find("IO error"), std::string::npos) << out;
}

}  // namespace

namespace {

// The names a file lists, in directory order; empty when it does not open.
std::vector<std::string> namesIn(const std::string& path, Interpreter* I) {
    VunBinaryFile file(path.c_str(), kBinaryReadOnly, I);
    std::vector<std::string> names;
    // A file that does not open gives this one text and not an empty list. It matches neither
    // expected list, so the comparison fails and prints the reason.
    if (file.descriptor < 0) return {"(not a binary file)"};
    for (int i = 0; i < file.directory.count; ++i) {
        names.push_back(file.directory.entry(i).name);
        // Listing a name is not enough: the packet must be readable too, and the suffix makes the
        // comparison fail when it is not.
        ValueRef back(file.readObject(file.directory.entry(i).name));
        if (!back) names.back() += " (unreadable)";
    }
    return names;
}

// A write cut at any of its writes (half of that write reaching the disk,
// as a size limit or a full disk cuts it) leaves the file holding the old
// objects or the new ones, never neither.
TEST_F(BinaryWriteTest, AWriteCutAnywhereLeavesTheOldOrTheNewFile) {
    const std::vector<std::string> old = {"a"};
    for (int mode : {kBinaryRewrite, kBinaryUpdate}) {
        const std::vector<std::string> wanted = mode == kBinaryRewrite
                                                    ? std::vector<std::string>{"c", "b"}
                                                    : std::vector<std::string>{"c", "b", "a"};
        bool reachedTheEnd = false;
        // Each round fails the write after the one failed before, until cut equals the number of
        // writes and none is hit. The limit of 20 ends the loop if that does not happen.
        for (int cut = 0; !reachedTheEnd && cut < 20; ++cut) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", write " << cut);
            // Restores the starting file before the hook is set, so these writes are neither
            // counted nor failed.
            writeFileOfA();
            int calls = 0;
            VunBinaryFile::writeFault = [&](long offset, long length) {
                // Counts from 0 and fails only the write whose number is cut; writes after it go
                // through again.
                if (calls++ != cut) return false;
                // A rewrite writes into a file of its own, which a failure
                // drops: only an update writes into the file itself.
                const int fd = mode == kBinaryUpdate ? ::open(path_.c_str(), O_WRONLY) : -1;
                if (fd >= 0) {
                    const std::string half(static_cast<size_t>(length / 2), '\xEE');
                    [[maybe_unused]] const ssize_t put =
                        ::pwrite(fd, half.data(), half.size(), offset);
                    ::close(fd);
                }
                return true;
            };
            {
                VunBinaryFile file(path_.c_str(), mode, I);
                ValueRef b = stringOfPacket(30);
                ValueRef c = stringOfPacket(40);
                if (file.descriptor >= 0 && file.writeObject(b.get(), "b") == 1) {
                    [[maybe_unused]] const int added = file.writeObject(c.get(), "c");
                }
                [[maybe_unused]] const bool flushed = file.flush();
            }
            // Cleared after the block, so writes made by the destructor are still counted and can
            // be the one that is cut.
            VunBinaryFile::writeFault = nullptr;
            // With 5 writes, cut 4 gives calls 5 and the loop goes on, while cut 5 gives 5 <= 5,
            // which means that no write was failed.
            reachedTheEnd = calls <= cut;
            const std::vector<std::string> names = namesIn(path_, I);
            // A file with b but not c matches neither list, so a failure after b was added must
            // still end in the old objects.
            EXPECT_TRUE(names == old || names == wanted) << testing::PrintToString(names);
            if (reachedTheEnd) {
                EXPECT_EQ(names, wanted);
            }
        }
        // Ending at the limit instead would mean that some writes were not tried.
        EXPECT_TRUE(reachedTheEnd);
    }
}

}  // namespace
