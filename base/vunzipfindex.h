// VunZipFindex: the member directory of a PKZIP archive (name, sizes, CRC
// and local-header offset of every member), read from its central
// directory. Nothing is decompressed. As a record-offset index, each member
// from its local header to the next one's can be read as a record.
#pragma once

#include <memory>

#include "base/ubinstream.h"
#include "base/vunfindex.h"
#include "base/vunstringvector.h"

// The end-of-central-directory record, after its signature "PK\5\6".
struct EndOfCentralDir {
    Word16 diskNum = 0;
    Word16 diskNumWithStartOfCentDir = 0;
    Word16 numEntriesInCentDirDisk = 0;
    Word16 numEntriesInCentDir = 0;
    Word32 sizeOfCentDir = 0;
    Word32 offsetOfCentDir = 0;
    Word16 fileCommentLength = 0;
    VunString fileComment;
};

// A central directory entry, after its signature "PK\1\2".
struct CentralDirEntry {
    Word16 versionMadeBy = 0;
    Word16 versionNeededToExtract = 0;
    Word16 genBitFlag = 0;
    Word16 comprMethod = 0;
    Word16 lastModFileTime = 0;
    Word16 lastModFileDate = 0;
    Word32 crc32 = 0;
    Word32 comprSize = 0;
    Word32 uncomprSize = 0;
    Word16 fileNameLength = 0;
    Word16 extraFieldLength = 0;
    Word16 fileCommentLength = 0;
    Word16 diskNumStart = 0;
    Word16 interFileAttrs = 0;
    Word32 exterFileAttrs = 0;
    Word32 offsetOfLocalHeader = 0;
    VunString fileName;
    VunString extraField;
    VunString fileComment;
};

class VunZipFindex : public VunFindex {
public:
    VunZipFindex();
    ~VunZipFindex();

    // Reads the archive's directory into the index (appending: an index is
    // built once). True for an archive, and for a file without an archive
    // directory (no members); false for a multi-disk archive, a record that
    // cannot be read whole or lies outside the file, and a cancelled scan.
    // Progress is reported only for files of 65536 bytes or more.
    bool makeIndex(FILE* f, VunProgressCallback progress);

    // The name of the first member of the archive at `path`; null when it
    // has none or cannot be opened or read.
    static VunString getFirstFileName(const VunString& path);

    VunStringVector names;       // member names in directory order
    GVector<long> comprSizes;    // compressed sizes
    GVector<long> uncomprSizes;  // uncompressed sizes
    GVector<unsigned int> crc32s;

    // The two record readers, over archive bytes held in memory.
    class Impl {
    public:
        // The 18 fixed bytes after the signature and the comment; `bytesRead`
        // receives 18 + the comment length. False when the record is cut off.
        static bool readECD(IBinStream& in, EndOfCentralDir& ecd, long* bytesRead);
        // The 42 fixed bytes after the signature and the three texts;
        // `bytesRead` receives 42 + the text lengths. False when cut off.
        static bool readCDE(IBinStream& in, CentralDirEntry& cde, long* bytesRead);
    };

private:
    std::unique_ptr<Impl> impl_;
};
