// The table of known file formats and the format guesses.
#include <gtest/gtest.h>

#include <string>

#include "base/vundir.h"
#include "io/archive_fixtures.h"

namespace vunfileformat_test {

namespace {

using iotest::str;
using iotest::writeFile;

// Passes data and length separately, so a sample with NUL bytes inside, such as a RIFF header,
// reaches the guesser whole.
VunString bytes(const std::string& s) { return VunString(s.data(), static_cast<int>(s.size())); }

// Hits stand beside near misses that pin down each mark. "%!" alone gives 0 and a PostScript
// header 17; EPSF- raises that to 18 when it follows the header, not when it precedes it. ID needs
// three blanks for 42, and two give 0.
TEST(FileFormats, GuessesByFirstBytes) {
    // Four leading bytes and fourteen characters of two bytes each make 32. The length is spelled
    // out because the text is full of NULs, and the 31-byte cut in the table shows that the last
    // byte counts too.
    const std::string sketchUp("\xFF\xFE\xFF\x0ES\0k\0e\0t\0c\0h\0U\0p\0 \0M\0o\0d\0e\0l\0", 32);
    struct Row {
        const char* what;
        // A std::string lets rows with NULs state their length; a bare literal would end at its
        // first NUL.
        std::string bytes;
        int format;
    } rows[] = {
        {"empty", "", 0},
        {"%! alone", "%!", 0},
        {"PostScript", "%!PS-Adobe-3.0\n", 17},
        {"EPS", "%!PS-Adobe-3.0 EPSF-3.0\n", 18},
        {"EPSF- before the header", "%!EPSF- %!PS-Adobe-3.0", 17},
        {"RIFF of another kind", std::string("RIFF\0\0\0\0CDXAfmt ", 16), 0},
        {"AVI", std::string("RIFF\0\0\0\0AVI LIST", 16), 28},
        {"WAV", std::string("RIFF\0\0\0\0WAVEfmt ", 16), 34},
        {"legacy binary", "\x03\xC1\x1B\xEA", 1},
        {"second legacy binary", "\x03\xC1\x1B\xEB", 1},
        {"MPEG before a QuickTime atom", std::string("\0\0\1\0moov", 8), 27},
        {"QuickTime",
         std::string("\0\0\0\x20"
                     "ftypqt",
                     10),
         29},
        {"PNG", "\x89PNG\r\n\x1A\n....", 7},
        {"SQLite", "SQLite format 3", 6},
        {"JPEG with EXIF", "\xFF\xD8\xFF\xE1", 11},
        {"SketchUp", sketchUp, 35},
        {"SketchUp cut short", sketchUp.substr(0, 31), 0},
        {"PKZIP", "PK\x03\x04", 23},
        {"bzip2", "BZh91AY", 25},
        {"SWISS-PROT", "ID   P12345", 42},
        {"ID and two blanks", "ID  P12345", 0},
        {"GenBank", "LOCUS       X", 43},
        {"FASTA", ">seq\nACGT", 44},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(VunDir::guessTypeByFirstBytes(bytes(r.bytes)), r.format);
    }
}

// Codes outside the table, -1 and 50, give null strings and come back from simpleFormat unchanged.
// Variants fold into a basic code: 11 to 10, 13 to 12, 19 to 18.
TEST(FileFormats, TitlesExtensionsAndBasicCodes) {
    struct Row {
        int code;
        const char* title;  // null: the null string
        // Null and "" are different answers here: code 0 has an empty extension, while 35 has a
        // title but a null extension.
        const char* extension;
        int simple;
    } rows[] = {
        {0, "unknown format", "", 0},
        {2, nullptr, nullptr, 2},
        {11, "JPEG image with EXIF", "jpeg", 10},
        {13, "TIFF image", "tiff", 12},
        {18, "Adobe Encapsulated PostScript", "eps", 18},
        {19, "Adobe Encapsulated PostScript", "eps", 18},
        {35, "Google SketchUp document", nullptr, 35},
        {38, nullptr, nullptr, 38},
        {39, "Dassault 3DXML model", "3dxml", 39},
        {49, "comma separated values (with header) table", "csv", 49},
        {-1, nullptr, nullptr, -1},
        {50, nullptr, nullptr, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const auto code = static_cast<VunFileFormat>(r.code);
        const VunString title = VunDir::formatTitle(code);
        const VunString extension = VunDir::formatExtension(code);
        EXPECT_EQ(title.isNull(), r.title == nullptr);
        // A null expected text must not reach the string comparison, so those rows end with the
        // isNull check.
        if (r.title != nullptr) {
            EXPECT_EQ(str(title), r.title);
        }
        EXPECT_EQ(extension.isNull(), r.extension == nullptr);
        if (r.extension != nullptr) {
            EXPECT_EQ(str(extension), r.extension);
        }
        EXPECT_EQ(VunDir::simpleFormat(code), r.simple);
    }
}

// Letter case is ignored and one leading dot is dropped: "SDF" and ".mol" give 45, while "..csv"
// still has a dot left and gives 0.
TEST(FileFormats, GuessesByExtension) {
    struct Row {
        VunString ext;
        int format;
    } rows[] = {
        {VunString(), 0}, {"SDF", 45}, {".mol", 45}, {"rdf", 45},  {"smi", 46},
        {"CSV", 48},      {"qmt", 6},  {"txt", 0},   {"..csv", 0}, {"", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(str(r.ext));
        EXPECT_EQ(VunDir::guessTypeByExt(r.ext), r.format);
    }
}

TEST(FileFormats, GuessesOfNamedFiles) {
    iotest::TempDir dir;
    // The extension alone would give 45, but a file that cannot be found gets no guess.
    EXPECT_EQ(VunDir::guessType(VunString((dir / "x.sdf").c_str())),
              0);  // missing
    // Contents without a known mark leave the decision to the extension.
    writeFile(dir / "x.SDF", "no known contents");
    EXPECT_EQ(VunDir::guessType(VunString((dir / "x.SDF").c_str())), 45);
    // The header starts at byte 122, after "%!" and 120 blanks, and the extension "ps" offers no
    // fallback.
    writeFile(dir / "late.ps", "%!" + std::string(120, ' ') + "%!PS-Adobe-3.0\n");
    EXPECT_EQ(VunDir::guessType(VunString((dir / "late.ps").c_str())),
              0);  // beyond 100 bytes
    // The extension txt gives 0 by itself, so 44 has to come from the leading ">".
    writeFile(dir / "seq.txt", ">a\nACGT\n");
    EXPECT_EQ(VunDir::guessType(VunString((dir / "seq.txt").c_str())), 44);
}

TEST(FileFormats, ArchivesAreRefinedByTheirMembers) {
    if (!iotest::havePython()) GTEST_SKIP() << "python3 with zipfile is not installed";
    iotest::TempDir dir;
    struct Row {
        const char* archive;
        const char* members;
        int format;
    } rows[] = {
        {"earth.zip", "[('doc.kml', b'<kml/>', b''), ('img.png', b'x', b'')]", 37},
        {"model.zip", "[('parts/model.3dxml', b'<x/>', b'')]", 39},
        {"both.zip", "[('a.3dxml', b'', b''), ('doc.kml', b'', b'')]", 37},
        {"plain.zip", "[('doc.kml.txt', b'', b''), ('3dxml', b'', b'')]", 23},
    };
    // doc.kml wins over a .3dxml member even when it is listed later, and a .3dxml member counts
    // inside a folder too. "doc.kml.txt" and a bare "3dxml" count for nothing, so that archive
    // keeps the general code 23.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.archive);
        ASSERT_TRUE(iotest::makeArchive(dir, r.archive, r.members, "b''"));
        EXPECT_EQ(VunDir::guessType(VunString((dir / r.archive).c_str())), r.format);
    }
}

}  // namespace

}  // namespace vunfileformat_test
