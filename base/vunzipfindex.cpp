// The member directory of a PKZIP archive.
#include "base/vunzipfindex.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Adjacent literals would run together here: "PK\5\6" as a string also carries a terminating zero,
// so the signatures are plain four-byte arrays compared with memcmp.
constexpr char kEndSignature[4] = {'P', 'K', 5, 6};
constexpr char kEntrySignature[4] = {'P', 'K', 1, 2};
// Counts the bytes readECD takes before the comment, without the signature: five 2-byte fields and
// two 4-byte ones, 10 + 8 = 18.
constexpr long kEndFixed = 18;
// Counts the bytes readCDE takes before the three texts, again without the signature: eleven
// 2-byte fields and five 4-byte ones, 22 + 20 = 42.
constexpr long kEntryFixed = 42;
// Unlike the two sizes above, this one includes the record's own four signature bytes.
constexpr long kLocalHeaderFixed = 30;
// The end record with the longest comment: signature, fixed part, 65535.
constexpr long kEndSearch = 4 + kEndFixed + 65535;

// A text of `n` bytes from `in`; false when fewer are left.
bool readText(IBinStream& in, int n, VunString& text) {
    // The length comes from the archive, so it is checked against what the stream still holds
    // before a buffer of that size is made.
    if (n > in.length() - in.nofReadBytes()) return false;
    text = VunString("");
    if (n == 0) return true;
    text = VunString(n, '\0');
    return in.sgetn(text.chars(), n) == n;
}

// `n` bytes of `f` from `offset` into `out`; false when fewer came.
bool readAt(FILE* f, long offset, long n, VunString& out) {
    // The string takes an int length, so a larger `n` is refused before the cast below could cut
    // it short.
    if (n > INT_MAX || fseeko(f, offset, SEEK_SET) != 0) return false;
    out = VunString(static_cast<int>(n), '\0');
    return n == 0 || static_cast<long>(std::fread(out.chars(), 1, n, f)) == n;
}

// Sends the closing progress report however makeIndex ends.
class ProgressEnd {
public:
    explicit ProgressEnd(VunProgressCallback progress) : progress_(progress) {}
    ~ProgressEnd() {
        // The -1 sets this call apart from the opening and step reports, whose counts are never
        // negative.
        if (progress_ != nullptr) progress_("\n", -1);
    }
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;

private:
    VunProgressCallback progress_;
};

}  // namespace

bool VunZipFindex::Impl::readECD(IBinStream& in, EndOfCentralDir& ecd, long* bytesRead) {
    // The reads follow the record's layout and stop at the first failure; changing their order
    // would put bytes into the wrong fields. The comment length comes last, directly before the
    // text it measures.
    const bool fixed = in.read2(ecd.diskNum) && in.read2(ecd.diskNumWithStartOfCentDir) &&
                       in.read2(ecd.numEntriesInCentDirDisk) && in.read2(ecd.numEntriesInCentDir) &&
                       in.read4(ecd.sizeOfCentDir) && in.read4(ecd.offsetOfCentDir) &&
                       in.read2(ecd.fileCommentLength);
    if (!fixed || !readText(in, ecd.fileCommentLength, ecd.fileComment)) return false;
    // Written on success only, so a caller must not use the count after a false return.
    if (bytesRead != nullptr) *bytesRead = kEndFixed + ecd.fileCommentLength;
    return true;
}

bool VunZipFindex::Impl::readCDE(IBinStream& in, CentralDirEntry& cde, long* bytesRead) {
    const bool fixed = in.read2(cde.versionMadeBy) && in.read2(cde.versionNeededToExtract) &&
                       in.read2(cde.genBitFlag) && in.read2(cde.comprMethod) &&
                       in.read2(cde.lastModFileTime) && in.read2(cde.lastModFileDate) &&
                       in.read4(cde.crc32) && in.read4(cde.comprSize) &&
                       in.read4(cde.uncomprSize) && in.read2(cde.fileNameLength) &&
                       in.read2(cde.extraFieldLength) && in.read2(cde.fileCommentLength) &&
                       in.read2(cde.diskNumStart) && in.read2(cde.interFileAttrs) &&
                       in.read4(cde.exterFileAttrs) && in.read4(cde.offsetOfLocalHeader);
    // All three lengths sit in the fixed part, while the texts follow it in this order: name,
    // extra field, comment. With a name of 8 bytes and nothing else, `*bytesRead` becomes 42 + 8 =
    // 50.
    if (!fixed || !readText(in, cde.fileNameLength, cde.fileName) ||
        !readText(in, cde.extraFieldLength, cde.extraField) ||
        !readText(in, cde.fileCommentLength, cde.fileComment)) {
        return false;
    }
    if (bytesRead != nullptr)
        *bytesRead =
            kEntryFixed + cde.fileNameLength + cde.extraFieldLength + cde.fileCommentLength;
    return true;
}

VunZipFindex::VunZipFindex() : impl_(std::make_unique<Impl>()) {}

VunZipFindex::~VunZipFindex() = default;

// Works from the back of the file: the tail yields the end record, that record yields the place of
// the directory, and each directory entry yields one member. A false return during the walk leaves
// the members gathered so far in the vectors.
bool VunZipFindex::makeIndex(FILE* f, VunProgressCallback progress) {
    file_ = f;
    current = -1;
    const long size = VunDir::fileSize(f);
    if (size < 0) return false;
    // Progress counts in units of 65536 bytes, so a smaller file would report a total of 0. The
    // pointer must be cleared before ProgressEnd copies it, or a closing report would follow
    // without an opening one.
    if (size < 65536) progress = nullptr;
    if (progress != nullptr) progress("Indexing archive", static_cast<int>(size / 65536));
    ProgressEnd end(progress);

    // The end record lies within the last bytes of the file: one read, then
    // the search for its signature from the end backwards.
    const long tailLength = std::min(size, kEndSearch);
    VunString tail;
    if (!readAt(f, size - tailLength, tailLength, tail)) return false;
    // The last place where four bytes still fit. In a 100-byte archive without a comment the
    // search starts at 96 and stops at 78, as the end record takes 22 bytes. A file shorter than
    // four bytes starts below zero and counts as having no directory.
    long at = tailLength - 4;
    while (at >= 0 && std::memcmp(tail.cs() + at, kEndSignature, 4) != 0) --at;
    if (at < 0) return true;  // no archive directory: no members
    // The stream ends where the file ends, which makes readECD fail on a comment length that
    // reaches further.
    IBinStream endIn(tail.cs() + at + 4, tailLength - at - 4);
    EndOfCentralDir ecd;
    if (!impl_->readECD(endIn, ecd, nullptr)) return false;
    if (ecd.diskNum != ecd.diskNumWithStartOfCentDir ||
        ecd.numEntriesInCentDir != ecd.numEntriesInCentDirDisk) {
        return false;  // only single-disk archives
    }
    if (ecd.numEntriesInCentDir == 0) return true;

    // The directory, read in one piece and walked in memory.
    const long dirOffset = ecd.offsetOfCentDir;
    const long dirSize = ecd.sizeOfCentDir;
    VunString dir;
    // The range is compared with the file size first, so that a bad size in the end record causes
    // no allocation.
    if (dirOffset + dirSize > size || !readAt(f, dirOffset, dirSize, dir)) return false;
    // The walk is bounded by the directory's size, not by the entry count in the end record. Bytes
    // that do not start an entry are stepped over one at a time.
    for (long pos = 0; pos < dirSize;) {
        if (dirSize - pos < 4 || std::memcmp(dir.cs() + pos, kEntrySignature, 4) != 0) {
            ++pos;
            continue;
        }
        IBinStream in(dir.cs() + pos + 4, dirSize - pos - 4);
        CentralDirEntry cde;
        long bytesRead = 0;
        if (!impl_->readCDE(in, cde, &bytesRead)) return false;
        // The end of the member's data, estimated with the name and extra lengths of the directory
        // entry. Offset 0, a 5-byte name, no extra field and 100 compressed bytes give 0 + 30 + 5
        // + 0 + 100 = 135.
        const long dataEnd = static_cast<long>(cde.offsetOfLocalHeader) + kLocalHeaderFixed +
                             cde.fileNameLength + cde.extraFieldLength + cde.comprSize;
        if (dataEnd > size) return false;  // a member reaching past the file
        // These five appends belong together: one index must address the same member in each
        // vector. They come after the checks, so a refused entry adds to none of them.
        names.append(cde.fileName);
        comprSizes.append(cde.comprSize);
        uncomprSizes.append(cde.uncomprSize);
        crc32s.append(cde.crc32);
        data8_.append(cde.offsetOfLocalHeader);
        // Directory order need not be offset order; the maximum keeps the reported position from
        // going backwards.
        total = std::max(total, dataEnd);
        if (progress != nullptr && progress(".", static_cast<int>(total / 65536)) != 0)
            return false;
        // `bytesRead` leaves out the signature, so this stops three bytes before the entry's end
        // and the bytewise steps above cover the rest. For a count of 47 the entry takes 51 bytes
        // and `pos` moves by 48.
        pos += bytesRead + 1;
    }
    return true;
}

VunString VunZipFindex::getFirstFileName(const VunString& path) {
    FILE* f = std::fopen(path.cs(), "rb");
    if (f == nullptr) return VunString();
    VunZipFindex index;
    const bool ok = index.makeIndex(f, nullptr);
    std::fclose(f);
    // The names are held in memory and can be read after the file is closed. A directory that
    // fails part way gives null even if its first name was read.
    return ok && !index.names.isEmpty() ? index.names[0] : VunString();
}
