// The table of known file formats and the guesses of a file's format from
// its first bytes, its archive members or its extension.
#include <cstring>

#include "base/vundir.h"
#include "base/vunstringvector.h"
#include "base/vunzipfindex.h"

namespace {

// One row of the format table: title and extension (null: none) and the
// leading bytes as blank-separated hexadecimal pairs (null: none).
struct FormatRow {
    // A row's position in kFormats is its code, so rows must stay in the order of VunFileFormat. A
    // null title makes formatTitle return the null string.
    const char* title;
    // Used only by formatExtension; guessTypeByExt has its own list, so a new extension here does
    // not make it recognised.
    const char* extension;
    // A null does not always mean that contents cannot identify the format: some codes are found
    // by settleCandidate, by the text tests in guessTypeByFirstBytes or by archive member names.
    const char* leadingBytes;
};

// clang-format off
constexpr FormatRow kFormats[kFileFormatCount] = {
    {"unknown format", "", nullptr},                                      // 0
    {"Vun legacy binary", "vlb", "03 C1 1B EA"},                          // 1
    {nullptr, nullptr, "03 C1 1B EB"},                                    // 2: reported as 1
    {"Vun IDB", "idb", "19 A9 B7 68"},                                    // 3
    {"Vun legacy object binary", "vlo", "00 01 30 4B"},                   // 4
    {"VUN binary", "vxb", "A0 7F C0 03"},                                 // 5
    {"Vun database (Sqlite)", "qmt", nullptr},                            // 6: "SQLite"
    {"PNG image", "png", "89 50 4E 47 0D 0A 1A 0A"},                      // 7
    {"MNG animation", "mng", "8A 4D 4E 47 0D 0A 1A 0A"},                  // 8
    {"JPEG NG animation/image", "jng", "8B 4A 4E 47 0D 0A 1A 0A"},        // 9
    {"JPEG/JFIF image", "jpeg", "FF D8 FF E0"},                           // 10
    {"JPEG image with EXIF", "jpeg", "FF D8 FF E1"},                      // 11
    {"TIFF image", "tiff", "49 49 2A 00"},                                // 12
    {"TIFF image", "tiff", "4D 4D 00 2A"},                                // 13
    {"GIF image", "gif", "47 49 46 38"},                                  // 14
    {"SGI RGB image", "rgb", "01 DA"},                                    // 15
    {"Adobe Photoshop", "psd", "38 42 50 53"},                            // 16
    {"Adobe PostScript", "ps", "25 21"},                                  // 17: "%!"
    {"Adobe Encapsulated PostScript", "eps", nullptr},                    // 18
    {"Adobe Encapsulated PostScript", "eps", "C5 D0 D3 C6"},              // 19
    {"Adobe PDF", "pdf", "25 50 44 46"},                                  // 20
    {"Windows metafile", "wmf", "D7 CD C6 9A"},                           // 21
    {"gzip compressed", "gz", "1F 8B 08"},                                // 22
    {"PKZIP archive", "zip", "50 4B 03 04"},                              // 23
    {"7-ZIP archive", "7z", "37 7A BC AF 27 1C"},                         // 24
    {"bzip2 compressed", "bz2", "42 5A"},                                 // 25
    {"RAR archive", "rar", "52 61 72 21 1A 07 00"},                       // 26
    {"MPEG-1 video", "mpeg", "00 00 01"},                                 // 27
    {"Windows AVI video", "avi", "52 49 46 46"},                          // 28: RIFF
    {"QuickTime video", "mov", nullptr},                                  // 29
    {"Windows Advanced Streaming Format audio/video", "asf",
     "30 26 B2 75 8E 66 CF 11 A6 D9 00 AA 00 62 CE 6C"},                  // 30
    {"Flash video", "flv", "46 4C 56"},                                   // 31
    {"Matroska video", "mkv", "1A 45 DF A3 93 42 82 88 6D 61 74 72 6F 73 6B 61"},  // 32
    {"MP3 audio", "mp3", "49 44 33"},                                     // 33
    {"Windows audio", "wav", nullptr},                                    // 34
    {"Google SketchUp document", nullptr,
     "FF FE FF 0E 53 00 6B 00 65 00 74 00 63 00 68 00 55 00 70 00 20 00 4D 00 6F 00 64 00 "
     "65 00 6C 00"},                                                      // 35
    {"Google Earth model", "kml", nullptr},                               // 36
    {"Google Earth model", "kmz", nullptr},                               // 37
    {nullptr, nullptr, nullptr},                                          // 38
    {"Dassault 3DXML model", "3dxml", nullptr},                           // 39
    {nullptr, nullptr, nullptr},                                          // 40
    {nullptr, nullptr, nullptr},                                          // 41
    {"SWISS-PROT sequence", "dat", nullptr},                              // 42
    {"GenBank sequence", "gbff", nullptr},                                // 43
    {"Fasta sequence", "fasta", nullptr},                                 // 44
    {"Structure Data Format chemical", "sdf", nullptr},                   // 45
    {"SMILES chemical", "smi", nullptr},                                  // 46
    {"MMCIF", "cif", nullptr},                                            // 47
    {"comma separated values table", "csv", nullptr},                     // 48
    {"comma separated values (with header) table", "csv", nullptr},       // 49
};
// clang-format on

// The leading bytes of every code, empty where a code has none; built on
// the first guess and kept for the life of the process.
const VunStringVector& formats() {
    // Initialisation of a local static runs once even when several threads make the first guess
    // together, and the table is only read afterwards.
    static const VunStringVector table = [] {
        VunStringVector t(kFileFormatCount);
        for (int code = 0; code < kFileFormatCount; ++code) {
            const char* hex = kFormats[code].leadingBytes;
            // The empty string marks a code without a pattern, and guessTypeByFirstBytes skips it.
            t.setAt(code, hex != nullptr ? VunString::fromHexPairs(hex, 1) : VunString(""));
        }
        // This must follow the loop, which stores an empty entry for this code because its row has
        // no hexadecimal bytes.
        t.setAt(FormatVunDatabase, VunString("SQLite"));
        return t;
    }();
    return table;
}

// The enum has int as its underlying type, so a cast can carry any number; callers test it here
// before indexing kFormats.
bool isFormatCode(int code) { return code >= 0 && code < kFileFormatCount; }

// True when `bytes` holds `text` at `pos`.
bool hasTextAt(const VunString& bytes, int pos, const char* text) {
    return bytes.hasAt(pos, static_cast<int>(std::strlen(text)), text);
}

// Settles a code that the leading bytes alone do not decide.
VunFileFormat settleCandidate(int code, const VunString& bytes) {
    switch (code) {
    case FormatVunLegacyBinary2: return FormatVunLegacyBinary;
    case FormatPostScript: {
        // The two bytes "%!" are too weak a sign alone, so the longer header must appear within
        // the bytes given. "EPSF-" is then searched from that header on, and finding it turns
        // PostScript into EPS.
        const int ps = bytes.index(11, "%!PS-Adobe-");
        if (ps < 0) return FormatUnknown;
        return bytes.index(5, "EPSF-", ps) >= 0 ? FormatEps : FormatPostScript;
    }
    case FormatAvi:
        // AVI and WAV files both start with "RIFF" and a four-byte size, so the kind of content
        // stands at byte 8. Another RIFF file, such as a WebP image, ends as unknown.
        if (hasTextAt(bytes, 8, "AVI LIST")) return FormatAvi;
        return hasTextAt(bytes, 8, "WAVEfmt ") ? FormatWav : FormatUnknown;
    default: return static_cast<VunFileFormat>(code);
    }
}

}  // namespace

VunString VunDir::formatTitle(VunFileFormat format) {
    // The range test comes first because the code is used directly as an array index.
    return isFormatCode(format) ? VunString(kFormats[format].title) : VunString();
}

VunString VunDir::formatExtension(VunFileFormat format) {
    return isFormatCode(format) ? VunString(kFormats[format].extension) : VunString();
}

VunFileFormat VunDir::simpleFormat(VunFileFormat format) {
    switch (format) {
    case FormatJpegExif: return FormatJpeg;
    case FormatTiffBigEndian: return FormatTiff;
    case FormatEpsBinary: return FormatEps;
    default: return format;
    }
}

VunFileFormat VunDir::guessTypeByFirstBytes(const VunString& bytes) {
    // The table is tried before the text tests, and its first match is final: when settleCandidate
    // answers unknown, the tests further down are not tried.
    const VunStringVector& table = formats();
    for (int code = 0; code < kFileFormatCount; ++code) {
        const VunString& lead = table[code];
        // The length is passed along because patterns may contain zero bytes; the one for code 4
        // even begins with one. No pattern is the start of another, so the order of codes does not
        // matter now, but a short pattern placed before a longer one with the same start would
        // hide it.
        if (!lead.isEmpty() && bytes.startsWith(lead.length(), lead.cs()))
            return settleCandidate(code, bytes);
    }
    if (hasTextAt(bytes, 0, "ID   ")) return FormatSwissProt;
    if (hasTextAt(bytes, 0, "LOCUS ")) return FormatGenBank;
    // One character is enough here, so this weak test has to stay behind the table.
    if (hasTextAt(bytes, 0, ">")) return FormatFasta;
    // A QuickTime file starts with a four-byte size followed by the atom's type, hence position 4.
    // MP4 files, which commonly begin with "ftyp", are reported as QuickTime too.
    for (const char* atom : {"moov", "mdat", "ftyp"})
        if (hasTextAt(bytes, 4, atom)) return FormatQuickTime;
    return FormatUnknown;
}

VunFileFormat VunDir::guessType(FILE* f) {
    // The guess needs the start of the file wherever the caller left the stream, so `f` must be
    // non-null and seekable.
    std::rewind(f);
    char head[100];
    const int got = static_cast<int>(std::fread(head, 1, sizeof head, f));
    // The count limits the string to the bytes really read; a 10-byte file gives 10 bytes and an
    // empty one none, so the rest of `head` is never looked at.
    const VunFileFormat guess = guessTypeByFirstBytes(VunString(head, got));
    // KMZ and 3DXML files are themselves PKZIP archives, so only this guess is worth the cost of
    // indexing.
    if (guess != FormatPkzip) return guess;
    std::rewind(f);
    VunZipFindex index;
    // An archive that cannot be indexed keeps the plain PKZIP answer, which its first bytes
    // already support.
    if (!index.makeIndex(f, nullptr)) return guess;
    // This comes before the 3DXML search, so an archive that satisfies both is reported as KMZ.
    if (index.names.find(VunString("doc.kml")) >= 0) return FormatKmz;
    // The text may stand anywhere in a member name, not only at its end.
    for (const VunString& name : index.names)
        if (name.index(6, ".3dxml") >= 0) return Format3dxml;
    return guess;
}

VunFileFormat VunDir::guessType(const VunString& path) {
    FILE* f = std::fopen(path.cs(), "rb");
    if (f == nullptr) return FormatUnknown;
    VunFileFormat guess = guessType(f);
    // Contents win over the name: a PNG image called "a.csv" is reported as PNG, while an empty
    // "a.sdf" falls back to its extension.
    if (guess == FormatUnknown) guess = guessTypeByExt(fileExtension(path));
    std::fclose(f);
    return guess;
}

VunFileFormat VunDir::guessTypeByExt(const VunString& ext) {
    if (ext.isNull()) return FormatUnknown;
    // makeLower works in place, so it is given a copy and the caller's text stays as it was.
    VunString e = ext;
    VunString::makeLower(e.chars(), e.length());
    // Only one leading dot is dropped, after lowering: ".CSV" becomes "csv".
    if (!e.isEmpty() && e[0] == '.') e = e.mid(1);
    for (const char* sdf : {"sdf", "mol", "rdf"})
        if (e == sdf) return FormatSdf;
    if (e == "smi") return FormatSmiles;
    // An extension cannot tell whether the first row is a header, so the answer is 48 and never
    // 49.
    if (e == "csv") return FormatCsv;
    if (e == "qmt") return FormatVunDatabase;
    // Other extensions, "png" among them, give unknown even though the table lists them.
    return FormatUnknown;
}
