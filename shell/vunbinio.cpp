// Binary object files opened for reading: header, directory and listing.
#include "shell/vunbinio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "io/vununzip.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// ---- DirCollection ----

DirCollection::DirCollection() : TCollection(20, 20) {
    sorted = 1;
    duplicates = 0;
}

DirCollection::~DirCollection() { FreeAll(); }

void* DirCollection::KeyOf(void* item) { return item; }

int DirCollection::Compare(void* key1, void* key2) {
    // The name is the first field of an entry.
    const auto* a = reinterpret_cast<const unsigned char*>(static_cast<DirEntry*>(key1)->name);
    const auto* b = reinterpret_cast<const unsigned char*>(static_cast<DirEntry*>(key2)->name);
    return std::strcmp(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(a));
}

void DirCollection::FreeItem(void* item) { delete static_cast<DirEntry*>(item); }

// ---- VunBinaryFile ----

VunBinaryFile::VunBinaryFile(const char* file, int openMode, Interpreter* I)
    : path(file), mode(openMode), interpreter(I) {
    descriptor = ::open(file, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        interpreter->vun_wrer("file '%s' not found\n", file);
        return;
    }
    // A compressed object file is read through its decompressed copy; one
    // that fails to decompress fails here, after the decoder's message.
    descriptor = checkUnzip(file, descriptor, tempName);
    if (descriptor < 0) return;
    if (readDirectory() == -1) {
        ::close(descriptor);
        descriptor = -1;
        interpreter->vun_wrer(" '%s' is not a vun binary file\n", file);
    }
}

VunBinaryFile::VunBinaryFile(const char* bytes, long length, Interpreter* I)
    : path("buffer"), interpreter(I), memory_(bytes), memoryLength_(length < 0 ? 0 : length) {
    // No descriptor: a non-negative mark says the bytes are usable.
    descriptor = 0;
    if (readDirectory() == -1) {
        descriptor = -1;
        interpreter->vun_wrer(" '%s' is not a vun binary file\n", path.cs());
    }
}

VunBinaryFile::~VunBinaryFile() {
    if (memory_ == nullptr && descriptor >= 0) ::close(descriptor);
    if (!tempName.isEmpty()) ::unlink(tempName.cs());
}

long VunBinaryFile::fileSize() {
    if (memory_ != nullptr) return memoryLength_;
    struct stat st;
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

bool VunBinaryFile::readAt(long offset, void* dst, long n) {
    if (offset < 0 || n < 0) return false;
    if (memory_ != nullptr) {
        if (offset > memoryLength_ || n > memoryLength_ - offset) return false;
        std::memcpy(dst, memory_ + offset, static_cast<size_t>(n));
        return true;
    }
    auto* out = static_cast<char*>(dst);
    while (n > 0) {
        const ssize_t got = ::pread(descriptor, out, static_cast<size_t>(n), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += got;
        n -= got;
    }
    return true;
}

bool VunBinaryFile::readHeader() {
    unsigned char header[kBinaryHeaderSize];
    if (!readAt(0, header, kBinaryHeaderSize)) return false;
    magic = le32(header);
    version = static_cast<int16_t>(le16(header + 4));
    reserved = le16(header + 6);
    dirOffset = static_cast<int32_t>(le32(header + 8));
    return (magic == kBinaryFileMagic || magic == kBinaryFileOldMagic) &&
           version < kBinaryFileVersionLimit;
}

long VunBinaryFile::directoryOfs() {
    if (!readHeader()) return -1;
    // A directory that does not lie inside the file marks a file that is
    // not an object file (or a damaged one).
    const long size = fileSize();
    if (dirOffset < kBinaryHeaderSize || dirOffset > size) return -1;
    return dirOffset;
}

int VunBinaryFile::getObjectType(long offset) {
    unsigned char bytes[2];
    if (!readAt(offset, bytes, 2)) {
        interpreter->vun_wrer("IO error\n");
        return -1;
    }
    return le16(bytes);
}

bool VunBinaryFile::decodeEntry(const unsigned char* bytes, int n, DirEntry& entry) {
    // The name never runs past its field: one without its terminator there
    // ends the directory.
    const void* end = std::memchr(bytes, 0, kDirNameField);
    if (end == nullptr) return false;
    std::memcpy(entry.name, bytes,
                static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes));
    entry.sequence = static_cast<int32_t>(le32(bytes + 50));
    entry.reserved = static_cast<int16_t>(le16(bytes + 54));
    entry.size = static_cast<int32_t>(le32(bytes + 56));
    if (n == kDirEntrySize) {
        entry.type = static_cast<int16_t>(le16(bytes + 60));
        entry.offset = static_cast<int32_t>(le32(bytes + 62));
        return true;
    }
    entry.offset = static_cast<int32_t>(le32(bytes + 60));
    const int type = getObjectType(entry.offset);
    if (type < 0) return false;
    entry.type = static_cast<int16_t>(type);
    return true;
}

int VunBinaryFile::readDirectory() {
    const long start = directoryOfs();
    if (start < 0) return -1;
    const int entrySize = magic == kBinaryFileOldMagic ? kOldDirEntrySize : kDirEntrySize;
    const long end = fileSize();
    unsigned char bytes[kDirEntrySize];
    for (long at = start; at < end; at += entrySize) {
        // Only whole entries are read: a cut one ends the directory.
        if (end - at < entrySize || !readAt(at, bytes, entrySize)) return -2;
        auto entry = std::make_unique<DirEntry>();
        if (!decodeEntry(bytes, entrySize, *entry)) return -2;
        if (directory.Insert(entry.get()) >= 0) entry.release();
    }
    return 1;
}

namespace {

// The type name of a type code: the `Type` text of an empty value of its
// class, else the class's name; empty when the code has no class.
bool typeName(Interpreter* I, int code, VunString& name) {
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (!ClassValue::isTableCode(code) || shell == nullptr || shell->classes == nullptr)
        return false;
    ClassValue* cls = shell->classes[code];
    if (cls == nullptr) return false;
    Value* instance = cls->makeInstance(I, 0, 0);
    if (instance == nullptr) {
        name = cls->name;
        return true;
    }
    ValueRef held(instance);
    name = instance->Type(0);
    return true;
}

}  // namespace

Value* VunBinaryFile::list(char*) {
    ValueRef names(new SarrayValue(0, ""));
    ValueRef sizes(new IarrayValue(0, 0));
    ValueRef types(new SarrayValue(0, ""));
    for (int i = 0; i < directory.count; ++i) {
        const DirEntry& entry = directory.entry(i);
        VunString type;
        if (!typeName(interpreter, static_cast<uint16_t>(entry.type), type)) {
            interpreter->vun_wrer("unknown object id %d\n", static_cast<uint16_t>(entry.type));
            return nullptr;
        }
        ValueRef name(new StringValue(entry.name));
        ValueRef size(new IntValue(entry.size));
        ValueRef typeText(new StringValue(type));
        names->Insert(name.get(), "", -1, false);
        sizes->Insert(size.get(), "", -1, false);
        types->Insert(typeText.get(), "", -1, false);
    }
    auto* columns = new CollectionValue(0, nullptr);
    columns->Insert(names.get(), "name", -1, false);
    columns->Insert(sizes.get(), "size", -1, false);
    columns->Insert(types.get(), "type", -1, false);
    return columns;
}
