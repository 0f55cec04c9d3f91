// VunBinaryFile: a binary object file, a 12-byte header, the value packets
// of named objects and a directory of fixed-size entries at the end that
// names each object and says where its packet lies. Files are opened
// read-only (mode 0), for update (2: objects are added) or for rewriting
// (514: the file starts empty); objects are added and read back by name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/collect.h"
#include "base/vunstring.h"

class Interpreter;
class ReplacingFile;
class Value;

// The header's magic of current files and of the older form (68-byte
// directory entries without the type code).
inline constexpr uint32_t kBinaryFileMagic = 0x03C07FA0;
inline constexpr uint32_t kBinaryFileOldMagic = 0x03C07F9F;
// Header versions below this are read.
inline constexpr int kBinaryFileVersionLimit = 5;
inline constexpr int kBinaryHeaderSize = 12;
inline constexpr int kDirEntrySize = 72;
inline constexpr int kOldDirEntrySize = 68;
// Bytes of the name field, terminator included.
inline constexpr int kDirNameField = 50;

// One directory entry as held in memory (the fields of the current form).
struct DirEntry {
    char name[kDirNameField] = {};  // terminated within the field
    int32_t sequence = 0;           // entries the directory held when it was added
    int16_t reserved = 0;
    int32_t size = 0;    // packet bytes
    int16_t type = 0;    // type code of the stored value
    int32_t offset = 0;  // packet offset
};

// The directory: entries sorted by name in descending byte order, no two
// with the same name. Owns its entries.
class DirCollection : public TCollection {
public:
    DirCollection();
    ~DirCollection() override;

    void* KeyOf(void* item) override;
    // Descending byte order of the names.
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;

    const DirEntry& entry(int i) const { return *static_cast<const DirEntry*>(items[i]); }
};

// The open modes.
inline constexpr int kBinaryReadOnly = 0;
inline constexpr int kBinaryUpdate = 2;
inline constexpr int kBinaryRewrite = 514;

class VunBinaryFile {
public:
    // Opens `path` in `mode` and reads its directory; the descriptor is -1
    // when that fails (`openError` then holds the system's error number).
    // - 0, read-only: "file '%s' not found\n" when it cannot be opened,
    //   the decoder's message when it is compressed and fails to decompress
    //   (a compressed file is read through its decompressed copy),
    //   " '%s' is not a vun binary file\n" when it is not an object file.
    // - 2, update: a missing file is made as a rewrite makes it; an
    //   existing one that is not an object file gives "'%s' is not a vun
    //   binary file\n", one of the older form "'%s' is an old vun binary
    //   file and can not be updated\n" (it is left as it is). New packets
    //   go behind the end of the file (after a block that ends the old
    //   directory there), the new directory behind them, and the header is
    //   written last: until that one write the file reads as it was.
    // - 514, rewrite: the objects go into a new file beside the old one
    //   (mode 0600 when there is none, else the old file's mode), which
    //   takes the old one's place when it is flushed whole.
    // A write that fails leaves the file as it was before.
    VunBinaryFile(const char* path, int mode, Interpreter* I);
    // The same over `length` bytes of an object file held in memory (not
    // copied; they must outlive the object), named "buffer" in messages.
    VunBinaryFile(const char* bytes, long length, Interpreter* I);
    // Unless flushed: in the writing modes commits the writes as `flush`
    // does ("IO error\n" when that fails); closes the descriptor.
    ~VunBinaryFile();
    VunBinaryFile(const VunBinaryFile&) = delete;
    VunBinaryFile& operator=(const VunBinaryFile&) = delete;

    // Reads the 12 header bytes into the fields; true when the magic is one
    // of the two and the version is below 5.
    bool readHeader();
    // The directory offset after a good header that places the directory
    // inside the file (12 to the file's size), else -1.
    long directoryOfs();
    // 1 when the whole directory was read; -1 for a bad header; -2 when an
    // entry could not be read (a cut entry, a name without its terminator,
    // an older entry whose packet type lies outside the file): the entries
    // read until then stay. Entries of a name already present are dropped.
    int readDirectory();
    // The 16-bit type code at `offset`; -1 after "IO error\n" when those two
    // bytes are not inside the file.
    int getObjectType(long offset);
    // A new listing of the directory (count 0): a collection of the columns
    // "name" (strings), "size" (integers) and "type" (type names), one row
    // per entry in directory order. Null after "unknown object id %d\n"
    // for a type code without a class.
    Value* list(char* unused);

    // Sets the header of a new file (current magic, version 4, directory at
    // 12) and writes it; false after "IO error\n" when the write fails.
    bool makeEmpty();
    // Writes the 12 header bytes from the fields at offset 0; true when all
    // were written.
    bool writeHeader();
    // Writes every entry (72 bytes each, in directory order) from the
    // directory offset on, in one write; the directory offset, or -2 when
    // the write failed.
    long writeDirectory();
    // Writes header and directory, makes the new contents the file's (see
    // the modes) and closes the descriptor; false after "IO error\n" when a
    // write fails, and false when a packet write failed before (it said so),
    // the file then left as it was when opened.
    bool flush();
    // Adds the object `value` (a variable: its value) under `name`: its
    // packet is written at the directory offset in one write and an entry
    // added. 1, or 0 after a message: a name of 50 bytes or more, a name
    // already in the file, a value without a packet form (the file is left
    // unchanged), or "IO error\n" when the packet cannot be written (every
    // write of this object is then abandoned: the file keeps what it held
    // when it was opened).
    int writeObject(Value* value, const char* name);
    // Makes `flush` leave the file as it was when opened.
    void abandon() { broken_ = true; }
    // The value stored under `name` (count 0, as `value_from_packet` hands
    // it over); null after "object '%s' not found in file '%s'\n" or a
    // read failure.
    Value* readObject(const char* name);
    // The value rebuilt from the `size` bytes at `offset`; null after "IO
    // error\n" when those bytes do not lie between the header and the
    // directory or cannot be read, or after the packet reader's message.
    // One read of exactly `size` bytes.
    Value* readObject(long offset, long size);

    // For tests: when set, every write asks it first (offset and length of
    // the write); true makes the write fail as with an I/O error.
    static std::function<bool(long offset, long length)> writeFault;

    VunString path;
    int descriptor = -1;
    int mode = 0;
    uint32_t magic = 0;
    int16_t version = 0;
    uint16_t reserved = 0;
    int32_t dirOffset = 0;
    DirCollection directory;
    // Header and directory written and the descriptor closed.
    bool flushed = false;
    Interpreter* interpreter;
    // The system's error number when opening failed.
    int openError = 0;

private:
    // The opening of `path` in `mode` (see the constructor).
    void open();
    void openForReading();
    void openForUpdate();
    void openForRewrite();
    // Makes the missing file of an update as a rewrite makes it (whole or
    // not at all) under the lock of its folder, which keeps another update
    // of the same name from making it too (whose rename would drop what this
    // one wrote). False when the file appeared meanwhile, or after
    // `reportLocked` when the folder stays locked.
    bool createUnderFolderLock();
    // The exclusive lock of the file a rewrite replaces, held until the new
    // one is in place; false after `reportLocked` when it stays locked.
    bool lockReplacedFile();
    // "file '%s' is locked by another process": the opening fails.
    void reportLocked();
    void releaseHeldLock();
    // Closes the descriptor and lets the held lock go.
    void closeDescriptor();
    // `n` bytes from `src` at `offset`, all of them; false when the write
    // fails (the fault hook included).
    bool writeAt(long offset, const void* src, long n);
    // Header and directory written, the file cut after the directory;
    // false when a write fails.
    bool writeLayout();
    // Before the first packet of an update: the block that ends the old
    // directory at the file's end; the packets go behind it. False when it
    // cannot be written.
    bool startAppend();
    // Commits what was written in either writing mode; false after "IO
    // error\n", or silently after a failed packet write.
    bool commitWrites();
    // Rewrite: the layout into the new file, which then replaces the old.
    bool commitReplacement();
    // Update: directory behind the new packets, to the disk, then header.
    bool commitAppend();
    // Update: the file cut back to where it ended when opened, and the old
    // header written again when `headerTouched`.
    void restoreAppend(bool headerTouched);
    // `n` bytes at `offset` into `dst`; false when they are not all there.
    bool readAt(long offset, void* dst, long n);
    long fileSize();
    // The entry of `n` bytes at `bytes` into `entry`; false for a name
    // without its terminator or an older entry whose type cannot be read.
    bool decodeEntry(const unsigned char* bytes, int n, DirEntry& entry);

    const char* memory_ = nullptr;  // the bytes of an in-memory file
    long memoryLength_ = 0;
    // Rewrite: the new file that replaces the old one when committed.
    std::unique_ptr<ReplacingFile> replacement_;
    // A descriptor kept for its lock alone: the file a rewrite replaces, or
    // the folder an update makes its file in; -1 when none.
    int heldLock_ = -1;
    // Update of an existing file: where it ended when opened (-1 otherwise),
    // its directory offset then, and whether the end mark and a packet went
    // in since.
    long appendFrom_ = -1;
    int32_t oldDirOffset_ = 0;
    bool markWritten_ = false;
    bool appended_ = false;
    // A packet write failed: nothing of this write is committed.
    bool broken_ = false;
};

class TableValue;

// The table writer of binary object files: tables are stored as ordinary
// objects, so it writes nothing.
class VunBinaryTableFile {
public:
    // Writes nothing; 0.
    int writeTable(TableValue* table, char* name);
};
