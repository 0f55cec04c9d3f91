// VunBinaryFile: a binary object file, a 12-byte header, the value packets
// of named objects and a directory of fixed-size entries at the end that
// names each object and says where its packet lies. This form opens files
// read-only (mode 0) and lists their objects.
#pragma once

#include <cstdint>

#include "base/collect.h"
#include "base/vunstring.h"

class Interpreter;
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

class VunBinaryFile {
public:
    // Opens `path` in `mode` (0: read-only) and reads its directory; a
    // compressed file is read through its decompressed copy. On failure the
    // descriptor is -1 after "file '%s' not found\n", the decoder's message
    // or " '%s' is not a vun binary file\n".
    VunBinaryFile(const char* path, int mode, Interpreter* I);
    // The same over `length` bytes of an object file held in memory (not
    // copied; they must outlive the object), named "buffer" in messages.
    VunBinaryFile(const char* bytes, long length, Interpreter* I);
    // Closes the descriptor.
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

    VunString path;
    int descriptor = -1;
    int mode = 0;
    uint32_t magic = 0;
    int16_t version = 0;
    uint16_t reserved = 0;
    int32_t dirOffset = 0;
    DirCollection directory;
    Interpreter* interpreter;
    // The decompressed copy of a compressed file, removed on destruction;
    // empty: none.
    VunString tempName;

private:
    // `n` bytes at `offset` into `dst`; false when they are not all there.
    bool readAt(long offset, void* dst, long n);
    long fileSize();
    // The entry of `n` bytes at `bytes` into `entry`; false for a name
    // without its terminator or an older entry whose type cannot be read.
    bool decodeEntry(const unsigned char* bytes, int n, DirEntry& entry);

    const char* memory_ = nullptr;  // the bytes of an in-memory file
    long memoryLength_ = 0;
};
