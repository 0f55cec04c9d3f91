// Binary object files: opening in the three modes, header and directory,
// adding and reading objects, the listing.
#include "shell/vunbinio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/replacingfile.h"
#include "base/confine.h"
#include "io/vununzip.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuepacket.h"

namespace {

// How often an update opens the file again when another process made or
// replaced it meanwhile.
constexpr int kOpenAttempts = 100;

bool isRegular(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The folder that holds `path`, open for its lock alone; -1 when it cannot
// be opened.
int openFolderOf(const VunString& path) {
    const char* text = path.cs() != nullptr ? path.cs() : "";
    const char* slash = std::strrchr(text, '/');
    const std::string folder = slash == nullptr ? std::string(".")
                               : slash == text  ? std::string("/")
                                                : std::string(text, size_t(slash - text));
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put32(unsigned char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// An entry in the current 72-byte form.
void encodeEntry(const DirEntry& entry, unsigned char* p) {
    std::memset(p, 0, kDirEntrySize);
    std::memcpy(p, entry.name, kDirNameField);
    put32(p + 50, static_cast<uint32_t>(entry.sequence));
    put16(p + 54, static_cast<uint16_t>(entry.reserved));
    put32(p + 56, static_cast<uint32_t>(entry.size));
    put16(p + 60, static_cast<uint16_t>(entry.type));
    put32(p + 62, static_cast<uint32_t>(entry.offset));
}

}  // namespace

// ---- DirCollection ----

// Room for 20 entries at first, doubled when full, so that a directory of
// many entries is read in linear time.
DirCollection::DirCollection() : TCollection(20, 0) {
    sorted = 1;
    duplicates = 0;
}

DirCollection::~DirCollection() {
    // Freed from the end: removing the first entry each time would move
    // all the others, quadratic in the entries.
    while (count > 0) Free(count - 1);
}

void* DirCollection::KeyOf(void* item) { return item; }

int DirCollection::Compare(void* key1, void* key2) {
    // The name is the first field of an entry.
    const auto* a = reinterpret_cast<const unsigned char*>(static_cast<DirEntry*>(key1)->name);
    const auto* b = reinterpret_cast<const unsigned char*>(static_cast<DirEntry*>(key2)->name);
    return std::strcmp(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(a));
}

void DirCollection::FreeItem(void* item) { delete static_cast<DirEntry*>(item); }

// ---- VunBinaryFile ----

std::function<bool(long, long)> VunBinaryFile::writeFault;

VunBinaryFile::VunBinaryFile(const char* file, int openMode, Interpreter* I)
    : path(file), mode(openMode), interpreter(I) {
    open();
}

void VunBinaryFile::open() {
    if (mode == kBinaryRewrite)
        openForRewrite();
    else if (mode == kBinaryUpdate)
        openForUpdate();
    else
        openForReading();
}

void VunBinaryFile::openForReading() {
    descriptor = ::open(path.cs(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        openError = errno;
        interpreter->vun_wrer("file '%s' not found\n", path.cs());
        return;
    }
    // An update in another process holds the file's exclusive lock until its
    // header names what it wrote: the read waits for it.
    if (isRegular(descriptor) && !lockWithin(descriptor, false)) {
        reportLocked();
        return;
    }
    // A compressed object file is read through its decompressed copy; one
    // that fails to decompress fails here, after the decoder's message.
    descriptor = checkUnzip(path.cs(), descriptor);
    if (descriptor < 0) return;
    if (readDirectory() == -1) {
        closeDescriptor();
        interpreter->vun_wrer(" '%s' is not a vun binary file\n", path.cs());
    }
}

void VunBinaryFile::openForUpdate() {
    if (!writeAllowed(path.cs())) {
        openError = EACCES;
        return;
    }
    // Another process may update or replace the file at the same time: the
    // whole update holds the file's exclusive lock, and the header and the
    // directory are read under it.
    for (int attempt = 0;; ++attempt) {
        descriptor = ::open(path.cs(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0 && errno == ENOENT && attempt < kOpenAttempts) {
            if (createUnderFolderLock() || openError != 0) return;
            continue;  // made by another process meanwhile: added to
        }
        if (descriptor < 0) {
            openError = errno;
            return;
        }
        if (!lockWithin(descriptor, true)) {
            reportLocked();
            return;
        }
        if (stillAtPath(descriptor, path.cs()) || attempt >= kOpenAttempts) break;
        // Replaced while this one waited: the file now at the path is the one.
        ::close(descriptor);
        descriptor = -1;
    }
    if (readDirectory() == -1) {
        closeDescriptor();
        interpreter->vun_wrer("'%s' is not a vun binary file\n", path.cs());
        return;
    }
    // Older entries are 68 bytes: new ones after them would make a file
    // neither form can read.
    if (magic == kBinaryFileOldMagic) {
        closeDescriptor();
        interpreter->vun_wrer("'%s' is an old vun binary file and can not be updated\n", path.cs());
        return;
    }
    appendFrom_ = fileSize();
}

bool VunBinaryFile::createUnderFolderLock() {
    const int folder = openFolderOf(path);
    if (folder >= 0 && !lockWithin(folder, true)) {
        ::close(folder);
        reportLocked();
        return false;
    }
    if (::access(path.cs(), F_OK) == 0) {
        if (folder >= 0) ::close(folder);
        return false;
    }
    heldLock_ = folder;
    openForRewrite();
    return true;
}

bool VunBinaryFile::lockReplacedFile() {
    const int old = ::open(path.cs(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return true;
    if (!isRegular(old)) {
        ::close(old);
        return true;
    }
    if (!lockWithin(old, true)) {
        ::close(old);
        reportLocked();
        return false;
    }
    heldLock_ = old;
    return true;
}

void VunBinaryFile::reportLocked() {
    openError = EWOULDBLOCK;
    closeDescriptor();
    interpreter->vun_wrer("file '%s' is locked by another process\n", path.cs());
}

void VunBinaryFile::releaseHeldLock() {
    if (heldLock_ >= 0) ::close(heldLock_);
    heldLock_ = -1;
}

void VunBinaryFile::openForRewrite() {
    // A rewrite holds the lock of the file it replaces (or of the folder
    // that is to hold a new one) until the new file is in place, so that an
    // update in another process does not add to the file being replaced.
    if (heldLock_ < 0 && !lockReplacedFile()) return;
    replacement_ = std::make_unique<ReplacingFile>(path.cs(), 0600);
    descriptor = replacement_->fd();
    if (descriptor < 0) {
        openError = replacement_->error();
        replacement_.reset();
        return;
    }
    if (!makeEmpty()) {
        openError = errno != 0 ? errno : EIO;
        closeDescriptor();
    }
}

void VunBinaryFile::closeDescriptor() {
    // The replacement owns its descriptor; dropping it removes the
    // unfinished file.
    if (replacement_ != nullptr) {
        replacement_.reset();
    } else if (memory_ == nullptr && descriptor >= 0) {
        ::close(descriptor);
    }
    descriptor = -1;
    releaseHeldLock();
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
    if (!flushed && memory_ == nullptr && descriptor >= 0) {
        if (mode != kBinaryReadOnly) {
            [[maybe_unused]] const bool written = commitWrites();
        }
        closeDescriptor();
    }
}

bool VunBinaryFile::writeAt(long offset, const void* src, long n) {
    if (offset < 0 || n < 0 || memory_ != nullptr || descriptor < 0) return false;
    if (writeFault && writeFault(offset, n)) return false;
    return writeFullyAt(descriptor, src, static_cast<size_t>(n), static_cast<off_t>(offset));
}

bool VunBinaryFile::makeEmpty() {
    magic = kBinaryFileMagic;
    version = 4;
    reserved = 0;
    dirOffset = kBinaryHeaderSize;
    if (writeHeader()) return true;
    interpreter->vun_wrer("IO error\n");
    return false;
}

bool VunBinaryFile::writeHeader() {
    unsigned char header[kBinaryHeaderSize];
    put32(header, magic);
    put16(header + 4, static_cast<uint16_t>(version));
    put16(header + 6, reserved);
    put32(header + 8, static_cast<uint32_t>(dirOffset));
    return writeAt(0, header, kBinaryHeaderSize);
}

long VunBinaryFile::writeDirectory() {
    std::vector<unsigned char> bytes(static_cast<size_t>(directory.count) * kDirEntrySize);
    for (int i = 0; i < directory.count; ++i)
        encodeEntry(directory.entry(i), bytes.data() + static_cast<size_t>(i) * kDirEntrySize);
    if (!writeAt(dirOffset, bytes.data(), static_cast<long>(bytes.size()))) return -2;
    return dirOffset;
}

bool VunBinaryFile::writeLayout() {
    if (!writeHeader() || writeDirectory() < 0) return false;
    // The directory ends the file: nothing of an older, longer one stays
    // behind it to be read as entries.
    const off_t end =
        static_cast<off_t>(dirOffset) + static_cast<off_t>(directory.count) * kDirEntrySize;
    return ::ftruncate(descriptor, end) == 0;
}

bool VunBinaryFile::commitReplacement() {
    if (broken_) return false;
    if (writeLayout() && replacement_->commit()) return true;
    interpreter->vun_wrer("IO error\n");
    return false;
}

bool VunBinaryFile::commitAppend() {
    if (broken_ || !appended_) {
        restoreAppend(false);
        return !broken_;
    }
    // The new packets and the directory behind them are on the disk before
    // the header points at them: until that one write the header still
    // names the old directory, which nothing has touched.
    const off_t end =
        static_cast<off_t>(dirOffset) + static_cast<off_t>(directory.count) * kDirEntrySize;
    const bool placed =
        writeDirectory() >= 0 && ::ftruncate(descriptor, end) == 0 && ::fsync(descriptor) == 0;
    if (placed && writeHeader() && ::fsync(descriptor) == 0) return true;
    restoreAppend(placed);
    interpreter->vun_wrer("IO error\n");
    return false;
}

void VunBinaryFile::restoreAppend(bool headerTouched) {
    if (appendFrom_ < 0 || descriptor < 0) return;
    // Cutting the file back where it ended removes whatever was added; the
    // old header is written again in case the new one got in part-way.
    unsigned char header[kBinaryHeaderSize];
    put32(header, magic);
    put16(header + 4, static_cast<uint16_t>(version));
    put16(header + 6, reserved);
    put32(header + 8, static_cast<uint32_t>(oldDirOffset_));
    if (headerTouched) {
        [[maybe_unused]] const bool restored = writeFullyAt(descriptor, header, sizeof header, 0);
    }
    // Nothing written since the file was opened: nothing to cut.
    if (!markWritten_) return;
    [[maybe_unused]] const int cut = ::ftruncate(descriptor, static_cast<off_t>(appendFrom_));
}

bool VunBinaryFile::commitWrites() {
    if (replacement_ != nullptr) return commitReplacement();
    if (appendFrom_ >= 0) return commitAppend();
    return true;
}

bool VunBinaryFile::flush() {
    if (flushed) return true;
    bool written = true;
    if (memory_ == nullptr && descriptor >= 0) {
        if (mode != kBinaryReadOnly) written = commitWrites();
        if (replacement_ != nullptr) {
            replacement_.reset();
        } else if (::close(descriptor) != 0 && mode != kBinaryReadOnly && written) {
            interpreter->vun_wrer("IO error\n");
            written = false;
        }
        descriptor = -1;
    }
    releaseHeldLock();
    flushed = true;
    return written;
}

bool VunBinaryFile::startAppend() {
    if (appendFrom_ < 0 || markWritten_) return true;
    if (appendFrom_ + kDirEntrySize > INT32_MAX) return false;
    // A block that no directory entry can be read from ends the old
    // directory where the file ended, so that the packets written behind
    // it are never taken for entries while the header still names it.
    unsigned char mark[kDirEntrySize];
    std::memset(mark, 0xFF, sizeof mark);
    // Set first: a mark that goes in part-way is cut away all the same.
    markWritten_ = true;
    if (!writeAt(appendFrom_, mark, kDirEntrySize)) return false;
    oldDirOffset_ = dirOffset;
    dirOffset = static_cast<int32_t>(appendFrom_ + kDirEntrySize);
    return true;
}

int VunBinaryFile::writeObject(Value* value, const char* name) {
    if (std::strlen(name) >= static_cast<size_t>(kDirNameField)) {
        interpreter->vun_wrer("object name '%s' is too long for a binary file\n", name);
        return 0;
    }
    auto entry = std::make_unique<DirEntry>();
    std::memcpy(entry->name, name, std::strlen(name));
    int at = 0;
    if (directory.Search(entry.get(), at)) {
        interpreter->vun_wrer("object with name '%s' already exists in the file\n", name);
        return 0;
    }
    if (value->type() == VTLocalVariable || value->type() == VTGlobalVariable)
        value = value->getValue(interpreter);
    char* packet = nullptr;
    const int size = value != nullptr ? packet_from_value(packet, value) : 0;
    if (size <= 0) {
        interpreter->vun_wrer("binary representation for object '%s' is not yet implemented\n",
                              name);
        return 0;
    }
    std::unique_ptr<char, decltype(&std::free)> held(packet, &std::free);
    // A packet that fails to go in abandons the whole write: the file stays
    // as it was before this command.
    if (memory_ != nullptr || descriptor < 0 || mode == kBinaryReadOnly || broken_ ||
        !startAppend() || static_cast<long>(dirOffset) + size > INT32_MAX ||
        !writeAt(dirOffset, packet, size)) {
        broken_ = true;
        interpreter->vun_wrer("IO error\n");
        return 0;
    }
    appended_ = true;
    entry->sequence = directory.count;
    entry->size = size;
    entry->type = static_cast<int16_t>(value->type());
    entry->offset = dirOffset;
    directory.Insert(entry.release());
    dirOffset += size;
    return 1;
}

Value* VunBinaryFile::readObject(const char* name) {
    DirEntry key;
    const size_t length = std::strlen(name);
    if (length < static_cast<size_t>(kDirNameField)) {
        std::memcpy(key.name, name, length);
        int at = 0;
        if (directory.Search(&key, at)) {
            const DirEntry& found = directory.entry(at);
            return readObject(found.offset, found.size);
        }
    }
    interpreter->vun_wrer("object '%s' not found in file '%s'\n", name, path.cs());
    return nullptr;
}

Value* VunBinaryFile::readObject(long offset, long size) {
    // A packet lies between the header and the directory; anything else is
    // a damaged entry, and no buffer is made larger than the file allows.
    if (descriptor < 0 || offset < kBinaryHeaderSize || size <= 0 || offset > dirOffset ||
        size > dirOffset - offset || size > INT32_MAX) {
        interpreter->vun_wrer("IO error\n");
        return nullptr;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!buffer) {
        interpreter->vun_wrer("not enougth memory\n");
        return nullptr;
    }
    if (!readAt(offset, buffer.get(), size)) {
        interpreter->vun_wrer("IO error\n");
        return nullptr;
    }
    int used = 0;
    return value_from_packet(buffer.get(), static_cast<int>(size), used, interpreter,
                             static_cast<int>(magic), version);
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
    // Whole entries are read in blocks of up to 1024, one read each.
    constexpr long kBlockEntries = 1024;
    std::vector<unsigned char> block;
    for (long at = start; at < end;) {
        const long entries = std::min((end - at) / entrySize, kBlockEntries);
        // Only whole entries are read: a cut one ends the directory.
        if (entries == 0) return -2;
        block.resize(static_cast<size_t>(entries * entrySize));
        if (!readAt(at, block.data(), entries * entrySize)) return -2;
        for (long k = 0; k < entries; ++k, at += entrySize) {
            auto entry = std::make_unique<DirEntry>();
            if (!decodeEntry(block.data() + k * entrySize, entrySize, *entry)) return -2;
            if (directory.Insert(entry.get()) >= 0) entry.release();
        }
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
    auto* table = new TableValue(kOrdinaryFlags);
    table->addColumn(static_cast<BaseArrayValue*>(names.get()), "name", -1);
    table->addColumn(static_cast<BaseArrayValue*>(sizes.get()), "size", -1);
    table->addColumn(static_cast<BaseArrayValue*>(types.get()), "type", -1);
    return table;
}

int VunBinaryTableFile::writeTable(TableValue*, char*) { return 0; }
